// Join ordering of a FROM clause of 200 datasources (target: under 100 ms): 100 sources joined
// in a chain with 100 unlinked ones between them, which the reorder moves behind the chain;
// and 200 sources in one joined table, each right-joined to the ones before it, every other
// one by an ON that filters only its own table, which keep their places. The clause is loaded
// fresh for every pass, outside the timing.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/stand_in_part.h"

namespace {

using TPart = TStandInPart;

// t0, u0 inner join t1 on t0.id = t1.id, u1 inner join t2 on t1.id = t2.id, ...
std::string ChainWithLoneSources(int chain) {
    std::string text = "select * from t0";
    for (int i = 1; i < chain; ++i) {
        const std::string t = std::to_string(i), p = std::to_string(i - 1);
        // Appended piece by piece: g++ 12 warns falsely on chained literal + string.
        text.append(", u").append(p).append(" inner join t").append(t);
        text.append(" on t").append(p).append(".id = t").append(t).append(".id");
    }
    return text.append(", u").append(std::to_string(chain - 1));
}

// t0 right join t1 on t1.id > 0 right join t2 on t1.id = t2.id right join t3 on t3.id > 0 ...
std::string RightJoinsWithFilters(int tables) {
    std::string text = "select * from t0";
    for (int i = 1; i < tables; ++i) {
        const std::string t = std::to_string(i), p = std::to_string(i - 1);
        text.append(" right join t").append(t).append(" on t");
        if (i % 2)
            text.append(t).append(".id > 0");
        else
            text.append(p).append(".id = t").append(t).append(".id");
    }
    return text;
}

// Reorders the FROM clause of the text; the check gets the clause afterwards.
void ReorderFrom(benchmark::State& state, const std::string& text,
                 const std::function<bool(const TznFromClause&)>& laidOut) {
    TznSQL92SyntaxProvider syntax;
    TNoMetadata metadata;
    TznQueryBuilderBase control;
    control.SetSyntaxProvider(&syntax);
    control.SetMetadataProvider(&metadata);
    std::unique_ptr<TSQLSelectStatement> parsed = control.Parse(text);
    int items = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TSQLSelectStatement> statement = CloneNode(parsed.get());
        auto part = TznQueryBuilderControlOwner::CreateRoot<TPart>(&control);
        auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
        auto* from = TznQueryBuilderControlOwner::Create<TznFromClause>(part.get());
        from->LoadFromAST(std::move(block->FromClause));
        from->ExtractLinks();
        state.ResumeTiming();

        from->RequestReorder();

        state.PauseTiming();
        items = from->GetItemCount();
        if (!laidOut(*from)) state.SkipWithError("the clause was not laid out as expected");
        statement.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(part));
        state.ResumeTiming();
    }
    state.counters["datasources"] = items;
    control.SetSyntaxProvider(nullptr);
}

void BM_ReorderTwoHundredDatasources(benchmark::State& state) {
    ReorderFrom(state, ChainWithLoneSources(100), [](const TznFromClause& from) {
        return from.GetLinkCount() == 99 && from.GetItem(99)->GetJoinKind() != nullptr;
    });
}
BENCHMARK(BM_ReorderTwoHundredDatasources)->Unit(benchmark::kMillisecond);

void BM_ReorderTwoHundredRightJoins(benchmark::State& state) {
    const int n = int(state.range(0));
    ReorderFrom(state, RightJoinsWithFilters(n), [n](const TznFromClause& from) {
        for (int i = 1; i < from.GetItemCount(); ++i)
            if (!from.GetItem(i)->GetJoinKind()) return false;
        for (int i = 0; i < from.GetLinkCount(); ++i)
            if (from.GetLink(i)->IsInWhere()) return false;
        return from.GetItemCount() == n && from.GetLinkCount() == n - 1;
    });
}
BENCHMARK(BM_ReorderTwoHundredRightJoins)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
