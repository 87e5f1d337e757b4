// The control's object lists at the size of a large database: 10,000 tables and 2,000 views
// (schemas, user and system objects, given in shuffled order). One pass loads, sorts, filters
// through a host event and hands out both lists, then narrows them by a typed prefix; the
// typing step on its own is measured apart. Targets: a whole pass under 50 ms, a typing step
// under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "designer/model/znMetadataLists.h"
#include "designer/model/znSQL92SynProvider.h"

namespace {

struct BenchObject {
    std::string Schema, Name;
    bool System;
};

std::vector<BenchObject> MakeObjects(int count, const char* stem, unsigned seed) {
    static const char* const schemas[] = {"dbo", "sales", "hr", "ops", ""};
    static const char* const words[] = {"order",    "customer", "invoice", "stock",  "ledger",
                                        "shipment", "payment",  "audit",   "region", "product"};
    std::mt19937 random(seed);
    std::vector<BenchObject> objects;
    for (int i = 0; i < count; ++i) {
        std::string name = std::string(words[random() % 10]) + "_" + stem + std::to_string(i);
        if (random() % 3 == 0) name[0] = char(name[0] - 'a' + 'A');
        objects.push_back({schemas[random() % 5], name, i % 10 == 0});
    }
    std::shuffle(objects.begin(), objects.end(), random);
    return objects;
}

class BenchMetadata : public TznBaseMetadataProvider {
public:
    std::vector<BenchObject> Tables = MakeObjects(10000, "t", 1);
    std::vector<BenchObject> Views = MakeObjects(2000, "v", 2);

    void LoadTables(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                    TSQLDatabaseObjectsList& system) override {
        Fill(Tables, user, system);
    }
    void LoadViews(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                   TSQLDatabaseObjectsList& system) override {
        Fill(Views, user, system);
    }

private:
    static void Fill(const std::vector<BenchObject>& from, TSQLDatabaseObjectsList& user,
                     TSQLDatabaseObjectsList& system) {
        user.Clear();
        system.Clear();
        for (const BenchObject& o : from) {
            TSQLDatabaseObject* name = (o.System ? system : user).AddNew();
            name->AddInnerPart(o.Name);
            if (!o.Schema.empty()) name->AddOuterPart(o.Schema);
        }
    }
};

void BM_LoadSortFilterPrefix(benchmark::State& state) {
    TznSQL92SyntaxProvider syntax;
    BenchMetadata db;
    TznMetadataObjectLists lists;
    lists.SetSyntaxProvider(&syntax);
    lists.SetMetadataProvider(&db);
    // A host filter that hides the audit objects, as a host would.
    auto hideAudit = [](const std::string& name, bool& visible) {
        if (name.find("audit") != std::string::npos) visible = false;
    };
    lists.OnFilterTable = hideAudit;
    lists.OnFilderView = hideAudit;
    TznObjectNameList tables, views;
    size_t shown = 0;
    for (auto _ : state) {
        lists.RefreshMetadata();
        lists.GetTables(tables, true);
        lists.GetViews(views, true);
        TznObjectNamePrefixFilter typing(tables);
        shown = typing.Apply("ord").size();
        TznObjectNamePrefixFilter typingViews(views);
        shown += typingViews.Apply("ord").size();
        benchmark::DoNotOptimize(shown);
    }
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_LoadSortFilterPrefix)->Unit(benchmark::kMillisecond);

// The worst typing step: the first letter, which scans every table and view.
void BM_TypingStep(benchmark::State& state) {
    TznSQL92SyntaxProvider syntax;
    BenchMetadata db;
    TznMetadataObjectLists lists;
    lists.SetSyntaxProvider(&syntax);
    lists.SetMetadataProvider(&db);
    TznObjectNameList all, views;
    lists.GetTables(all, true);
    lists.GetViews(views, true);
    all.insert(all.end(), views.begin(), views.end());
    TznObjectNamePrefixFilter typing(all);
    bool flip = false;
    for (auto _ : state) {
        // Alternating letters never extend each other: every step starts from the whole list.
        benchmark::DoNotOptimize(typing.Apply((flip = !flip) ? "o" : "c").size());
    }
}
BENCHMARK(BM_TypingStep)->Unit(benchmark::kMicrosecond);

}  // namespace
