// Loading a statement into the query model and building it back: a union of many UNION ALL
// members (flat and with every other member bracketed) and a chain of nested sub-queries should
// both take time linear in their size, each well under 50 ms at 200 members / 100 levels.
#include <benchmark/benchmark.h>

#include <string>

#include "designer/model/znQBBase.h"
#include "designer/model/znSQL92SynProvider.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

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

std::string NestedSubQueries(int levels) {
    std::string text = "Select a From t0";
    for (int i = 1; i <= levels; ++i)
        text = "Select a From t" + std::to_string(i) + " Where a In (" + text + ")";
    return text;
}

// Parse outside the timing; the load into the model and the one-line build inside it.
void LoadAndBuild(benchmark::State& state, const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    TFakeMetadata metadata;
    TznQueryBuilderBase control;
    control.SetSyntaxProvider(&syntax);
    control.SetMetadataProvider(&metadata);
    for (auto _ : state) {
        state.PauseTiming();
        control.ResetQuery();
        control.SetSQL(text);
        state.ResumeTiming();
        control.GetHeadlessServices().RunDeferred();
        benchmark::DoNotOptimize(control.GetSQL());
    }
    state.SetComplexityN(state.range(0));
    control.SetSyntaxProvider(nullptr);
}

void BM_ModelUnionAll(benchmark::State& state) {
    LoadAndBuild(state, LongUnion(int(state.range(0)), false));
}
void BM_ModelUnionAllBracketed(benchmark::State& state) {
    LoadAndBuild(state, LongUnion(int(state.range(0)), true));
}
void BM_ModelNestedSubQueries(benchmark::State& state) {
    LoadAndBuild(state, NestedSubQueries(int(state.range(0))));
}

}  // namespace

BENCHMARK(BM_ModelUnionAll)->RangeMultiplier(2)->Range(25, 200)->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelUnionAllBracketed)->RangeMultiplier(2)->Range(25, 200)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModelNestedSubQueries)->RangeMultiplier(2)->Range(12, 100)
    ->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
