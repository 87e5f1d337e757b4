// The shown query builder control on a large statement: the deferred load (controls made, tree
// rebuilt), a tree rebuild alone and a re-application of the options. The statement has 50
// datasources, 60 join conditions and 500 select rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQueryBuilder.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_query_builder";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets and Qt's own statics may outlive main.
    [[maybe_unused]] static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
}

std::string LargeStatement() {
    std::string sql = "select ";
    for (int i = 0; i < 500; ++i) {
        if (i) sql += ", ";
        sql += "t" + std::to_string(i % 50) + ".c" + std::to_string(i);
    }
    sql += " from ";
    for (int i = 0; i < 50; ++i) {
        if (i) sql += ", ";
        sql += "tab" + std::to_string(i) + " t" + std::to_string(i);
    }
    sql += " where ";
    for (int i = 0; i < 60; ++i) {
        if (i) sql += " and ";
        sql += "t" + std::to_string(i % 50) + ".k" + std::to_string(i) + " = t" +
               std::to_string((i + 1) % 50) + ".k" + std::to_string(i);
    }
    return sql;
}

struct TShown {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    std::unique_ptr<TznQueryBuilder> Control;
    TShown() {
        EnsureApplication();
        Control = std::make_unique<TznQueryBuilder>();
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
        Control->resize(1024, 768);
        Control->show();
    }
    void Load(const std::string& text) {
        Control->SetSQL(text);
        QApplication::processEvents();
    }
};

void BM_DeferredLoad(benchmark::State& state) {
    TShown shown;
    const std::string big = LargeStatement();
    for (auto _ : state) {
        state.PauseTiming();
        shown.Load("select 1 from t");
        shown.Control->SetSQL(big);
        state.ResumeTiming();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DeferredLoad)->Unit(benchmark::kMillisecond);

void BM_RebuildTree(benchmark::State& state) {
    TShown shown;
    shown.Load(LargeStatement());
    for (auto _ : state) shown.Control->RebuildTree();
}
BENCHMARK(BM_RebuildTree)->Unit(benchmark::kMillisecond);

void BM_ApplyOptions(benchmark::State& state) {
    TShown shown;
    shown.Load(LargeStatement());
    for (auto _ : state) shown.Control->ApplyOptions();
}
BENCHMARK(BM_ApplyOptions)->Unit(benchmark::kMillisecond);

}  // namespace
