// Join ordering of a FROM clause. Targets: 200 datasources under 100 ms (100 sources joined in
// a chain with 100 unlinked ones between them, which the reorder moves behind the chain; 200
// sources right-joined in one joined table, every other one by an ON that filters only its own
// table, which keep their places); and every shape of join_order_scenes.h growing as n log n
// from 10 to 10,000 datasources, in the reorder and in building the clause's text afterwards
// (Google Benchmark fits the growth class of each: the "_BigO" lines). The clause is loaded
// fresh for every pass, outside the timing.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "bench/join_order_scenes.h"

namespace {

using joinscenes::TScene;
using joinscenes::TSceneControl;

void Reorder(benchmark::State& state, const TScene& scene, int n) {
    TSceneControl control(scene, n);
    for (auto _ : state) {
        state.PauseTiming();
        control.Load();
        state.ResumeTiming();

        control.Reorder();

        state.PauseTiming();
        if (!control.LaidOut()) state.SkipWithError("the clause was not laid out as expected");
        control.Free();
        state.ResumeTiming();
    }
    state.counters["datasources"] = n;
    state.SetComplexityN(n);
}

void BuildText(benchmark::State& state, const TScene& scene, int n) {
    TSceneControl control(scene, n);
    control.Load();
    control.Reorder();
    std::size_t length = 0;
    for (auto _ : state) length = control.BuildText().size();
    if (length == 0) state.SkipWithError("no text");
    state.counters["datasources"] = n;
    state.SetComplexityN(n);
}

const TScene& SceneNamed(const std::string& id) {
    for (const TScene& scene : joinscenes::Scenes())
        if (id == scene.Id) return scene;
    throw std::invalid_argument("no scene " + id);
}

void BM_ReorderTwoHundredDatasources(benchmark::State& state) {
    Reorder(state, SceneNamed("inner-chain"), 200);
}
BENCHMARK(BM_ReorderTwoHundredDatasources)->Unit(benchmark::kMillisecond);

void BM_ReorderTwoHundredRightJoins(benchmark::State& state) {
    Reorder(state, SceneNamed("right-filters"), int(state.range(0)));
}
BENCHMARK(BM_ReorderTwoHundredRightJoins)->Arg(200)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

// Each scene at 10 to 10,000 datasources; the large sizes run a few passes only, as each loads
// a clause of 10,000 sources outside the timing.
const bool Registered = [] {
    for (const TScene& scene : joinscenes::Scenes()) {
        auto* reorder = benchmark::RegisterBenchmark(
            (std::string("BM_Reorder/") + scene.Id).c_str(),
            [&scene](benchmark::State& state) { Reorder(state, scene, int(state.range(0))); });
        auto* text = benchmark::RegisterBenchmark(
            (std::string("BM_BuildFromText/") + scene.Id).c_str(),
            [&scene](benchmark::State& state) { BuildText(state, scene, int(state.range(0))); });
        for (auto* bench : {reorder, text})
            bench->RangeMultiplier(10)->Range(10, 10000)->Unit(benchmark::kMillisecond)
                ->Complexity();
    }
    return true;
}();

}  // namespace
