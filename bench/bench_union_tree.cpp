// Loading and building the union structure of long unions: a statement of many UNION ALL
// members, flat and wrapped in brackets, should take time linear in its members.
#include <benchmark/benchmark.h>

#include <string>

#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znUnionTree.h"

namespace {

// Joins members SELECTs with " Union All "; when bracketed, each odd-indexed member is wrapped, so
// three members give "Select c0 ... Union All (Select c1 ...) Union All Select c2 ..." plus "
// Order By 1".
std::string LongUnion(int members, bool bracketed) {
    std::string text;
    for (int k = 0; k < members; ++k) {
        if (k > 0) text += " Union All ";
        if (bracketed && k % 2 == 1) text += "(";
        text += "Select c" + std::to_string(k) + ", d From t" + std::to_string(k) + " Where d > " +
                std::to_string(k);
        if (bracketed && k % 2 == 1) text += ")";
    }
    return text + " Order By 1";
}

void LoadAndBuild(benchmark::State& state, bool bracketed) {
    TznSQL92SyntaxProvider syntax;
    const std::string text = LongUnion(static_cast<int>(state.range(0)), bracketed);
    // Each timed pass parses the text anew, loads a union tree from it, builds the statement and
    // renders its SQL.
    for (auto _ : state) {
        TznUnionTree tree(syntax.ParseSelectStatement(text), &syntax, true);
        auto built = tree.BuildStatement();
        // Keeps the rendered text from being optimised away.
        benchmark::DoNotOptimize(built->GetSQL());
    }
    // Records the member count so the oN complexity fit has its N.
    state.SetComplexityN(state.range(0));
}

void BM_UnionTreeLoadBuild(benchmark::State& state) { LoadAndBuild(state, false); }
void BM_UnionTreeLoadBuildBracketed(benchmark::State& state) { LoadAndBuild(state, true); }

}  // namespace

// Multiplier 2 over 25 to 200 runs 25, 50, 100 and 200 members.
BENCHMARK(BM_UnionTreeLoadBuild)->RangeMultiplier(2)->Range(25, 200)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionTreeLoadBuildBracketed)->RangeMultiplier(2)->Range(25, 200)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
