// The shown query builder control on a large statement: the deferred load (controls made, tree
// rebuilt), a tree rebuild alone and a re-application of the options. The statement has 50
// datasources, 60 links and 500 select rows; each run checks that it loaded that shape.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidgetItemIterator>
#include <memory>
#include <string>

#include "bench/offscreen_application.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQueryBuilder.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

// 50 tables joined in a chain by ON conditions: 49 joins, 11 of them on two columns, so 60
// join conditions, each a link; 500 output columns spread over the tables.
std::string LargeStatement() {
    // Built by appending only (g++ 12 warns falsely on "literal" + temporary string).
    std::string sql = "select ";
    for (int i = 0; i < 500; ++i) {
        if (i) sql += ", ";
        sql.append("t").append(std::to_string(i % 50)).append(".c").append(std::to_string(i / 50));
    }
    sql += " from tab0 t0";
    for (int i = 1; i < 50; ++i) {
        const std::string n = std::to_string(i), prev = std::to_string(i - 1);
        sql.append(" inner join tab").append(n).append(" t").append(n);
        sql.append(" on t").append(n).append(".k0 = t").append(prev).append(".k0");
        if (i <= 11) sql.append(" and t").append(n).append(".k1 = t").append(prev).append(".k1");
    }
    return sql;
}

// Each table has its ten output columns and two key columns.
void AddSchema(TFakeMetadata& metadata) {
    for (int i = 0; i < 50; ++i) {
        std::vector<std::string> fields{"k0", "k1"};
        for (int c = 0; c < 10; ++c) fields.push_back(std::string("c").append(std::to_string(c)));
        const std::string n = std::to_string(i);
        metadata.Fields[std::string("select * from tab").append(n).append(" t").append(n)] = fields;
        metadata.Tables.push_back({"", std::string("tab").append(n)});
    }
}

struct TShown {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    std::unique_ptr<TznQueryBuilder> Control;
    TShown() {
        EnsureOffscreenApplication();
        AddSchema(Metadata);
        Control = std::make_unique<TznQueryBuilder>();
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
        Control->resize(1024, 768);
        Control->show();
    }
    void Load(const std::string& text) {
        Control->SetSQL(text);
        QApplication::processEvents();
    }
    // The loaded statement has the shape measured: windows, links and tree rows.
    bool CheckShape(benchmark::State& state) {
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        const size_t windows = panel ? panel->GetWorkArea()->Windows().size() : 0;
        const size_t links = panel ? panel->GetWorkArea()->LinkItems().size() : 0;
        int nodes = 0;
        for (QTreeWidgetItemIterator it(Control->GetTreeView()); *it; ++it) ++nodes;
        // Main, FIELDS with 500 rows, FROM with 50 sources.
        if (windows != 50 || links != 60 || nodes != 1 + 1 + 500 + 1 + 50) {
            state.SkipWithError(("unexpected shape: " + std::to_string(windows) + " windows, " +
                                 std::to_string(links) + " links, " + std::to_string(nodes) +
                                 " tree nodes")
                                    .c_str());
            return false;
        }
        return true;
    }
};

void BM_DeferredLoad(benchmark::State& state) {
    TShown shown;
    const std::string big = LargeStatement();
    for (auto _ : state) {
        state.PauseTiming();
        shown.Load("select 1 from t");
        shown.Control->SetSQL(big);
        state.ResumeTiming();
        QApplication::processEvents();
    }
    shown.CheckShape(state);
}
BENCHMARK(BM_DeferredLoad)->Unit(benchmark::kMillisecond);

// A rebuild that finds every node as it was (what most edits cause).
void BM_RebuildTree(benchmark::State& state) {
    TShown shown;
    shown.Load(LargeStatement());
    if (!shown.CheckShape(state)) return;
    for (auto _ : state) shown.Control->RebuildTree();
}
BENCHMARK(BM_RebuildTree)->Unit(benchmark::kMillisecond);

// Every node remade: the FROM nodes come and go, so no rebuild finds the tree as it was.
void BM_RebuildTreeRemade(benchmark::State& state) {
    TShown shown;
    shown.Load(LargeStatement());
    if (!shown.CheckShape(state)) return;
    TznTreeOptions& options = shown.Control->GetTreeOptions();
    const int before = shown.Control->GetTreeRebuildCount();
    for (auto _ : state) options.SetShowFrom(!options.ShowFrom());
    state.counters["rebuilds"] = double(shown.Control->GetTreeRebuildCount() - before) /
                                 double(state.iterations());
}
BENCHMARK(BM_RebuildTreeRemade)->Unit(benchmark::kMillisecond);

void BM_ApplyOptions(benchmark::State& state) {
    TShown shown;
    shown.Load(LargeStatement());
    if (!shown.CheckShape(state)) return;
    for (auto _ : state) shown.Control->ApplyOptions();
}
BENCHMARK(BM_ApplyOptions)->Unit(benchmark::kMillisecond);

}  // namespace
