// Loading a FROM clause of 50 datasources and 60 links into the model and building it back
// (target: under 10 ms), the statement cloned fresh for every pass.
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

// t0 joined to t1 .. t49, each on its id; every fourth join up to t44 has a second condition: 60
// links.
std::string FiftyJoins() {
    std::string text = "select * from t0";
    for (int i = 1; i < 50; ++i) {
        const std::string t = "t" + std::to_string(i), p = "t" + std::to_string(i - 1);
        text += " inner join " + t + " on " + p + ".id = " + t + ".id";
        if (i % 4 == 0 && i <= 44) text += " and " + p + ".k = " + t + ".k";
    }
    return text;
}

void BM_LoadAndBuildFiftyDatasources(benchmark::State& state) {
    TznSQL92SyntaxProvider syntax;
    TNoMetadata metadata;
    TznQueryBuilderBase control;
    control.SetSyntaxProvider(&syntax);
    control.SetMetadataProvider(&metadata);
    std::unique_ptr<TSQLSelectStatement> parsed = control.Parse(FiftyJoins());
    int links = 0;
    for (auto _ : state) {
        std::unique_ptr<TSQLSelectStatement> statement = CloneNode(parsed.get());
        auto part = TznQueryBuilderControlOwner::CreateRoot<TPart>(&control);
        auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
        auto* from = TznQueryBuilderControlOwner::Create<TznFromClause>(part.get());
        from->LoadFromAST(std::move(block->FromClause));
        from->ExtractLinks();
        std::unique_ptr<TastNode> built = from->BuildAST();
        benchmark::DoNotOptimize(built.get());
        links = from->GetLinkCount();
        built.reset();
        statement.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(part));
    }
    state.counters["links"] = links;
    control.SetSyntaxProvider(nullptr);
}
BENCHMARK(BM_LoadAndBuildFiftyDatasources)->Unit(benchmark::kMillisecond);

}  // namespace
