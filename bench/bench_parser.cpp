// Parse speed and memory of the SQL-92 parser: every figure covers a whole ParseSelectStatement
// (scan, explore, replay, build) and freeing the tree. A corpus of realistic statements gives
// the throughput; generated statements that are large in one direction (long lists, many union
// members or joins, deep nesting) show how time and memory grow with length, each measured at
// a quarter, half and all of its size.
//
// Peak memory is the highest number of bytes held through operator new during one parse,
// counted by the replacement allocation functions below; peak_per_byte is that peak per byte
// of statement text.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/SQL92Pars.h"
#include "sqlengine/znExploreMemo.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/realistic_statements.h"

namespace {

std::atomic<long long> LiveBytes{0};
std::atomic<long long> PeakBytes{0};

void CountAllocation(std::size_t size) {
    const long long live = LiveBytes.fetch_add(static_cast<long long>(size)) +
                           static_cast<long long>(size);
    long long peak = PeakBytes.load();
    while (live > peak && !PeakBytes.compare_exchange_weak(peak, live)) {
    }
}

}  // namespace

// Each block carries its size in front, so that delete can count what it frees.
void* operator new(std::size_t size) {
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (!block) throw std::bad_alloc();
    *block = size;
    CountAllocation(size);
    return reinterpret_cast<char*>(block) + sizeof(std::max_align_t);
}

void operator delete(void* p) noexcept {
    if (!p) return;
    char* block = static_cast<char*>(p) - sizeof(std::max_align_t);
    LiveBytes.fetch_sub(static_cast<long long>(*reinterpret_cast<std::size_t*>(block)));
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

// The node pool takes its chunks aligned to their size; they are counted the same way.
void* operator new(std::size_t size, std::align_val_t align) {
    const auto alignment = static_cast<std::size_t>(align);
    const std::size_t front = alignment > sizeof(std::max_align_t) ? alignment : sizeof(std::max_align_t);
    auto* base = static_cast<char*>(std::aligned_alloc(alignment, front + size));
    if (!base) throw std::bad_alloc();
    char* p = base + front;
    reinterpret_cast<std::size_t*>(p)[-1] = size;
    reinterpret_cast<char**>(p)[-2] = base;
    CountAllocation(size);
    return p;
}

void operator delete(void* p, std::align_val_t) noexcept {
    if (!p) return;
    LiveBytes.fetch_sub(static_cast<long long>(reinterpret_cast<std::size_t*>(p)[-1]));
    std::free(reinterpret_cast<char**>(p)[-2]);
}

void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
    operator delete(p, align);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

TznSQL92SyntaxProvider& Dialect() {
    static TznSQL92SyntaxProvider provider;
    return provider;
}


// Parses the text once per iteration and reports bytes per second and the peak memory.
void RunParse(benchmark::State& state, const std::string& text) {
    long long peak = 0;
    for (auto _ : state) {
        PeakBytes = LiveBytes.load();
        const long long before = LiveBytes.load();
        {
            std::unique_ptr<TSQLSelectStatement> statement = Dialect().ParseSelectStatement(text);
            benchmark::DoNotOptimize(statement.get());
        }
        if (PeakBytes - before > peak) peak = PeakBytes - before;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.SetComplexityN(state.range(0));
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["text_KB"] = static_cast<double>(text.size()) / 1024.0;
    // What one byte of statement costs at the peak: it bounds the statement a program may take.
    state.counters["peak_per_byte"] =
        text.empty() ? 0.0 : static_cast<double>(peak) / static_cast<double>(text.size());
}

// The parser keeps what it explored by the shape of the tokens (per thread), so a thread
// that has parsed a few statements parses the next ones faster. The corpus is measured both
// in that steady state and with the memory emptied before every pass over it, where only
// what the statements of one pass share is found again.
void ParseCorpus(benchmark::State& state, bool forget) {
    long long peak = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        PeakBytes = LiveBytes.load();
        const long long before = LiveBytes.load();
        if (forget) TznExploreMemo::ForGrammar(typeid(SQL92Parser)).Clear();
        for (const std::string& text : sql92corpus::RealisticStatements()) {
            std::unique_ptr<TSQLSelectStatement> statement = Dialect().ParseSelectStatement(text);
            benchmark::DoNotOptimize(statement.get());
            bytes += text.size();
        }
        if (PeakBytes - before > peak) peak = PeakBytes - before;
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}

void BM_RealisticCorpus(benchmark::State& state) { ParseCorpus(state, false); }
BENCHMARK(BM_RealisticCorpus);

void BM_RealisticCorpusFirstSight(benchmark::State& state) { ParseCorpus(state, true); }
BENCHMARK(BM_RealisticCorpusFirstSight);

std::string Numbered(const std::string& before, int count, const std::string& after,
                     const std::string& separator) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += separator;
        text += before + std::to_string(i) + after;
    }
    return text;
}

std::string Repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

void BM_SelectItems(benchmark::State& state) {
    RunParse(state, "select " + Numbered("c", int(state.range(0)), "", ", ") + " from t");
}
BENCHMARK(BM_SelectItems)->Arg(1250)->Arg(2500)->Arg(5000)->Complexity(benchmark::oN);

void BM_InList(benchmark::State& state) {
    RunParse(state, "select a from t where a in (" + Numbered("", int(state.range(0)), "", ", ") +
                        ")");
}
BENCHMARK(BM_InList)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN);

void BM_UnionAllMembers(benchmark::State& state) {
    RunParse(state, Numbered("select a, b from t", int(state.range(0)), " where x = 1",
                             " union all "));
}
BENCHMARK(BM_UnionAllMembers)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN);

void BM_NestedSubqueries(benchmark::State& state) {
    const int n = int(state.range(0));
    RunParse(state, Repeated("select a from t where a in (", n) + "select 1" + Repeated(")", n));
}
BENCHMARK(BM_NestedSubqueries)->Arg(25)->Arg(50)->Arg(100)->Complexity(benchmark::oN);

void BM_ConditionBrackets(benchmark::State& state) {
    const int n = int(state.range(0));
    RunParse(state, "select a from t where " + Repeated("(", n) + "a = 1" + Repeated(")", n));
}
BENCHMARK(BM_ConditionBrackets)->Arg(12)->Arg(25)->Arg(50)->Complexity();

void BM_ChainedJoins(benchmark::State& state) {
    const int n = int(state.range(0));
    std::string text = "select * from t0";
    for (int i = 1; i <= n; ++i)
        text += " inner join t" + std::to_string(i) + " on t" + std::to_string(i - 1) + ".id = t" +
                std::to_string(i) + ".id";
    RunParse(state, text);
}
BENCHMARK(BM_ChainedJoins)->Arg(50)->Arg(100)->Arg(200)->Complexity(benchmark::oN);

void BM_CommaJoinedTables(benchmark::State& state) {
    RunParse(state, "select * from " + Numbered("t", int(state.range(0)), " x", ", "));
}
BENCHMARK(BM_CommaJoinedTables)->Arg(125)->Arg(250)->Arg(500)->Complexity(benchmark::oN);

void BM_NestedDerivedTables(benchmark::State& state) {
    const int n = int(state.range(0));
    RunParse(state, Repeated("select * from (", n) + "select 1 a" + Repeated(") q", n));
}
BENCHMARK(BM_NestedDerivedTables)->Arg(25)->Arg(50)->Arg(100)->Complexity(benchmark::oN);

}  // namespace
