// Reading the registry store as it grows: one key holding 10 to 40,000 values, parsed from its
// text and read through a store call (every call reads the root file anew). The time per size
// shows how reading grows with the values of one key; it should grow in step with them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/Registry.h"

namespace {

namespace reg = tessaly::registry;

// The text of a root whose one key holds the given number of string values.
std::string OneKeyText(int values) {
    std::string text = "[Software\\Bench]\n";
    for (int i = 0; i < values; ++i)
        text += "\"Value " + std::to_string(i) + "\"=\"text " + std::to_string(i) + "\"\n";
    return text;
}

// 10, 40, 160, ... 40,000 values, with the growth the figures fit.
void GrowingSizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(4)->Range(10, 40000)->Unit(benchmark::kMillisecond)->Complexity();
}

void BM_ParseOneKey(benchmark::State& state) {
    const std::string text = OneKeyText(int(state.range(0)));
    for (auto _ : state) {
        reg::Hive hive = reg::Hive::Parse(text, "bench");
        benchmark::DoNotOptimize(hive);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseOneKey)->Apply(GrowingSizes);

void BM_GetStringFromALargeKey(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    {
        std::ofstream(std::filesystem::path(dir) / "HKEY_CURRENT_USER.reg")
            << OneKeyText(int(state.range(0)));
    }
    reg::Registry registry(dir);
    for (auto _ : state) {
        auto value = registry.GetString(reg::Root::CurrentUser, "Software\\Bench", "Value 7");
        benchmark::DoNotOptimize(value);
    }
    std::filesystem::remove_all(dir);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GetStringFromALargeKey)->Apply(GrowingSizes);

}  // namespace
