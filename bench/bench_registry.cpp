// Reading the registry store as it grows: one key holding 10 to 40,000 values, parsed from its
// text and read through a store call (every call reads the root file anew). The time per size
// shows how reading grows with the values of one key; it should grow in step with them.
// Deep keys: a registration (read, edit, write back) beside one key line 10 to 512 levels deep
// of 20-character names; its time and the file it leaves should grow in step with the file
// (target: exponent in the file size at most 1.2), and so should a read of the file it leaves.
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
    std::string text = std::string(reg::kStoreHeader) + "\n[Software\\Bench]\n";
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

// A root file holding one key line `depth` levels deep of 20-character names.
std::string DeepKeyText(int depth) {
    std::string key;
    for (int i = 0; i < depth; ++i) {
        if (i) key += '\\';
        std::string name = "Level" + std::to_string(i);
        key += name + std::string(20 - name.size(), 'x');
    }
    return std::string(reg::kStoreHeader) + "\n[" + key + "]\n\"Deep\"=\"value\"\n";
}

const char* const kRegisteredKey =
    "CLSID\\{78E954A5-5E1C-43A4-A16A-E3E507E747BE}\\InprocServer32";

std::filesystem::path TempFolder() {
    std::string dir = (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    return dir;
}

void PutRoot(const std::filesystem::path& dir, const std::string& text) {
    std::ofstream(dir / "HKEY_CLASSES_ROOT.reg", std::ios::binary | std::ios::trunc) << text;
}

void Register(const std::filesystem::path& dir) {
    reg::Registry(dir).SetString(reg::Root::ClassesRoot, kRegisteredKey, "", "/opt/tessaly/x.ocx");
}

// A registration (read, edit, write back, synced) beside the deep key line.
void BM_RegisterBesideADeepKey(benchmark::State& state) {
    const std::filesystem::path dir = TempFolder();
    const std::string text = DeepKeyText(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        PutRoot(dir, text);
        state.ResumeTiming();
        Register(dir);
    }
    state.counters["file_bytes"] = double(text.size());
    state.counters["left_bytes"] = double(std::filesystem::file_size(dir / "HKEY_CLASSES_ROOT.reg"));
    std::filesystem::remove_all(dir);
    state.SetComplexityN(std::int64_t(text.size()));
}

// What every later start does: one read of the file that registration left.
void BM_ReadAfterADeepRegistration(benchmark::State& state) {
    const std::filesystem::path dir = TempFolder();
    const std::string text = DeepKeyText(int(state.range(0)));
    PutRoot(dir, text);
    Register(dir);
    reg::Registry registry(dir);
    for (auto _ : state) {
        auto value = registry.GetString(reg::Root::ClassesRoot, kRegisteredKey, "");
        benchmark::DoNotOptimize(value);
    }
    state.counters["file_bytes"] = double(text.size());
    std::filesystem::remove_all(dir);
    state.SetComplexityN(std::int64_t(text.size()));
}

// Depth 10 to 512: key lines of 0.2 to 10.7 KB.
void Depths(benchmark::internal::Benchmark* b) {
    b->Arg(10)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)
        ->Complexity();
}
BENCHMARK(BM_RegisterBesideADeepKey)->Apply(Depths);
BENCHMARK(BM_ReadAfterADeepRegistration)->Apply(Depths);
}  // namespace
