// Join ordering of a FROM clause of 200 datasources (target: under 100 ms): 100 sources joined
// in a chain with 100 unlinked ones between them, which the reorder moves behind the chain.
// The clause is loaded fresh for every pass, outside the timing.
#include <benchmark/benchmark.h>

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

void BM_ReorderTwoHundredDatasources(benchmark::State& state) {
    TznSQL92SyntaxProvider syntax;
    TNoMetadata metadata;
    TznQueryBuilderBase control;
    control.SetSyntaxProvider(&syntax);
    control.SetMetadataProvider(&metadata);
    std::unique_ptr<TSQLSelectStatement> parsed = control.Parse(ChainWithLoneSources(100));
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
        if (from->GetLinkCount() != 99 || from->GetItem(99)->GetJoinKind() == nullptr)
            state.SkipWithError("the chain was not laid out first");
        statement.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(part));
        state.ResumeTiming();
    }
    state.counters["datasources"] = items;
    control.SetSyntaxProvider(nullptr);
}
BENCHMARK(BM_ReorderTwoHundredDatasources)->Unit(benchmark::kMillisecond);

}  // namespace
