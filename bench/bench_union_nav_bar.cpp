// The union navigation bar of a large union in the shown control: 200 parts with 50 bracketed
// groups of three. One layout of the whole bar, and one drop (a bracket moved over a button:
// the model's move, the control's reaction to the change and the single relayout of the bar).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "bench/offscreen_application.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQueryBuilder.h"
#include "designer/widgets/znUnionNavBar.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

// 50 groups of three parts, each followed by one plain part: 200 parts in all.
std::string LargeUnion() {
    std::string sql;
    int part = 0;
    // Appends only: the parts are numbered in text order.
    auto select = [&] {
        const std::string n = std::to_string(part++);
        sql += "select c";
        sql += n;
        sql += " from t";
        sql += n;
    };
    for (int g = 0; g < 50; ++g) {
        if (g) sql += g % 2 ? " union all " : " union ";
        sql += "(";
        select();
        sql += " union ";
        select();
        sql += " union all ";
        select();
        sql += ") union ";
        select();
    }
    return sql;
}

struct TBar {
    // First member: the widgets below need the application.
    struct TApplication {
        TApplication() { EnsureOffscreenApplication(); }
    } Application;
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    std::unique_ptr<TznQueryBuilder> Control;
    TznUnionNavBar* Bar;
    IznUnionNavModel* Model;
    TBar() {
        Control = std::make_unique<TznQueryBuilder>();
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
        Control->resize(1024, 768);
        Control->show();
        Control->SetSQL(LargeUnion());
        QApplication::processEvents();
        Bar = Control->FindTab(Control->GetMainQuery())->GetUnionNavBar();
        Model = Bar->GetModel();
    }
    ~TBar() { Control->SetSyntaxProvider(nullptr); }
};

void BM_UnionNavBarLayout(benchmark::State& state) {
    TBar bar;
    for (auto _ : state) bar.Bar->AlignControls();
    state.counters["items"] = static_cast<double>(bar.Bar->VisibleItems().size());
}
BENCHMARK(BM_UnionNavBarLayout)->Unit(benchmark::kMillisecond);

void BM_UnionNavBarDrop(benchmark::State& state) {
    TBar bar;
    // The first group's "(" goes back and forth over the plain part that follows the group:
    // taken in at its end, then released again.
    const TznNavMember group = bar.Model->GetMember(bar.Model->GetRoot(), 0);
    const TznNavMember part = bar.Model->GetMember(bar.Model->GetRoot(), 1);
    QObject* right = bar.Bar->GetRightBracket(group);
    const int before = bar.Bar->GetLayoutCount();
    for (auto _ : state) {
        bar.Bar->Drop({TznNavItemKind::Button, part}, right);
        // The control's queued reactions belong to the drop.
        QApplication::processEvents();
    }
    // Layouts of the bar per drop: one is the aim.
    state.counters["layouts"] = benchmark::Counter(
        static_cast<double>(bar.Bar->GetLayoutCount() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UnionNavBarDrop)->Unit(benchmark::kMillisecond);

}  // namespace
