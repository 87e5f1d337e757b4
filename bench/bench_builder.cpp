// Text builder throughput on a large generated statement (N select items and N conditions),
// one-line and piped. The cost must grow linearly with the output.
#include <benchmark/benchmark.h>

#include <string>

#include "sqlengine/znSQLBuilder.h"

namespace {

// Identifier rules for the benchmark: a non-empty name without a space is valid, and names are
// quoted with a double quote on both sides.
class BenchSyntax : public IznIdentifierSyntax {
public:
    bool IsValidIdentifier(std::string_view name) const override {
        return !name.empty() && name.find(' ') == std::string_view::npos;
    }
    std::string GetQuoteBegin() const override { return "\""; }
    std::string GetQuoteEnd() const override { return "\""; }
};

// One shared instance, passed to every WriteIdentifier call.
const BenchSyntax kSyntax;

// Writes Select tbl.column_0, …, From tbl, Where column_i = 'value i' for each i; the global
// indent is pushed first and popped last, and each part's own indent is popped before the break
// that starts the next part.
void WriteLarge(TSQLBuilder& b, int n) {
    const TSQLBuilderSelectFormat& f = b.MainQueryFormat();
    b.PushIndentDelta(f.IndentGlobal());
    b.WriteKeyword("Select");
    b.PushIndentDelta(f.IndentInPart());
    b.SoftBreak(3);
    for (int i = 0; i < n; ++i) {
        if (i) {
            b.WriteSymbol(",");
            b.Break(f.SelectListFormat().NewLineAfterItem(), 1);
        }
        b.WriteIdentifier("tbl", &kSyntax);
        b.WriteSymbol(".");
        b.WriteIdentifier("column_" + std::to_string(i), &kSyntax);
    }
    b.PopIndentDelta();
    b.Break(f.MainPartsFromNewLine(), 1);
    b.WriteKeyword("From");
    b.PushIndentDelta(f.IndentInPart());
    b.SoftBreak(3);
    b.WriteIdentifier("tbl", &kSyntax);
    b.PopIndentDelta();
    b.Break(f.MainPartsFromNewLine(), 1);
    b.WriteKeyword("Where");
    b.PushIndentDelta(f.IndentInPart());
    b.SoftBreak(3);
    for (int i = 0; i < n; ++i) {
        if (i) {
            b.SoftBreak(1);
            // Every seventh condition (i = 7, 14, …) is joined with Or and starts a new line; the
            // others are joined with And on a soft break.
            b.WriteKeyword(i % 7 ? "And" : "Or");
            if (i % 7 == 0) b.NewLine(); else b.SoftBreak(1);
        }
        b.WriteIdentifier("column_" + std::to_string(i), &kSyntax);
        b.SoftBreak(3);
        b.WriteSymbol("=");
        b.SoftBreak(3);
        b.WriteLiteral("'value " + std::to_string(i) + "'");
    }
    b.PopIndentDelta();
    b.PopIndentDelta();
}

template <class Builder>
void BM_Write(benchmark::State& state) {
    std::string out;
    Builder b(out);
    int n = int(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        b.BeginBuild();
        WriteLarge(b, n);
        b.EndBuild();
        // Summed after each build, so the bytes reported are the text written across all
        // iterations.
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.SetComplexityN(n);
}

// n runs through 256, 1024, 4096 and 16384, and the fitted growth is computed against O(n).
BENCHMARK_TEMPLATE(BM_Write, TSQLBuilderFast)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity(benchmark::oN);
BENCHMARK_TEMPLATE(BM_Write, TSQLBuilderPiped)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->Complexity(benchmark::oN);

}  // namespace
