// The union navigation bar of a large union: 200 parts with 50 bracketed groups of three. One
// layout of the whole bar, and one drop (a bracket moved over a button: the model's move and
// the single relayout that follows it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znUnionTree.h"
#include "designer/widgets/znUnionNavBar.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_union_nav_bar";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets and Qt's own statics may outlive main.
    [[maybe_unused]] static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
}

// 50 groups of three parts, each followed by one plain part: 200 parts in all.
std::string LargeUnion() {
    std::string sql;
    int part = 0;
    auto select = [&] {
        const std::string n = std::to_string(part++);
        return "select c" + n + " from t" + n;
    };
    for (int g = 0; g < 50; ++g) {
        if (g) sql += g % 2 ? " union all " : " union ";
        sql += "(" + select() + " union " + select() + " union all " + select() + ")";
        sql += " union " + select();
    }
    return sql;
}

struct TBar {
    // First member: the widgets below need the application.
    struct TApplication {
        TApplication() { EnsureApplication(); }
    } Application;
    TznSQL92SyntaxProvider Syntax;
    std::unique_ptr<TznUnionTree> Tree;
    std::unique_ptr<TznUnionTreeNavModel> Model;
    QWidget Window;
    TznUnionNavBar* Bar;
    TBar() {
        Tree = std::make_unique<TznUnionTree>(Syntax.ParseSelectStatement(LargeUnion()), &Syntax,
                                              true);
        Model = std::make_unique<TznUnionTreeNavModel>(*Tree, &Syntax);
        Bar = new TznUnionNavBar(&Window);
        Model->OnChanged = [this] {
            Bar->SyncControls();
            Bar->AlignControls();
        };
        Bar->SetModel(Model.get(), true);
        Window.show();
        QApplication::processEvents();
    }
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
    for (auto _ : state) {
        bar.Bar->Drop({TznNavItemKind::Button, part}, right);
    }
    state.counters["layouts"] = static_cast<double>(bar.Bar->GetLayoutCount());
}
BENCHMARK(BM_UnionNavBarDrop)->Unit(benchmark::kMillisecond);

}  // namespace
