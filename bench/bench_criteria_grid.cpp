// Criteria grid speed on a shown control with a select list of 500 rows and criteria in five
// OR columns: one cell edit (the row's setter, the model's refill of the grid and the view's
// repaint), scrolling the grid page by page from top to bottom (each page painted), and
// loading the statement into the visible grid (target: under 30 ms with the structure tree
// shown, tree:1).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <sstream>
#include <string>

#include "bench/offscreen_application.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSelectList.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQueryBuilder.h"
#include "tests/designer/widgets/control_window.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

// 500 rows t.a + i; OR column k holds a criterion for every fifth row from k, so each row has
// one criterion and the grid has five criteria columns (and the empty sixth).
std::string Statement(int variant) {
    std::ostringstream text;
    text << "Select ";
    for (int i = 0; i < 500; ++i) text << (i ? ", " : "") << "t.a + " << i;
    text << " From t Where ";
    for (int k = 0; k < 5; ++k) {
        text << (k ? " Or " : "") << "(";
        for (int i = k; i < 500; i += 5)
            text << (i == k ? "" : " And ") << "t.a + " << i << " > " << i + variant;
        text << ")";
    }
    return text.str();
}

struct TScene {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    QWidget Window;
    TznQueryBuilder* Control;

    explicit TScene(bool tree) {
        Metadata.Fields["select * from t"] = {"a", "b"};
        Control = PlaceQueryBuilder(Window, QSize(1280, 900), &Syntax, &Metadata);
        Control->GetTreeOptions().SetTreeVisible(tree);
        Window.show();
        Load(Statement(0));
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    void Load(const std::string& text) {
        Control->SetSQL(text);
        Control->LoadPendingSQL();
        Settle();
    }
    TznQueryBuilderSelectListControl* Grid() const {
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        return panel ? panel->findChild<TznQueryBuilderSelectListControl*>() : nullptr;
    }
};

// With the structure tree shown (the default) every change also rebuilds and repaints the
// tree; without it, the figures are the grid's and the model's alone.
TScene& Scene(bool tree) {
    // The application first: the scene's members are widgets.
    EnsureOffscreenApplication();
    static TScene* withTree = nullptr;
    static TScene* withoutTree = nullptr;
    TScene*& scene = tree ? withTree : withoutTree;
    if (!scene) scene = new TScene(tree);
    // Only the measured scene is shown, so no other window is painted.
    if (withTree) withTree->Window.setVisible(tree);
    if (withoutTree) withoutTree->Window.setVisible(!tree);
    scene->Settle();
    return *scene;
}

void BM_CriteriaGridCellEdit(benchmark::State& state) {
    TScene& s = Scene(state.range(0) != 0);
    TznQueryBuilderSelectListControl* grid = s.Grid();
    if (!grid || grid->model()->rowCount() != 501) {
        state.SkipWithError("the grid did not load");
        return;
    }
    // A criterion in the middle of the list, alternating so every commit is a change.
    const QModelIndex cell = grid->model()->index(250, sgcFirstCriterion + 1);
    grid->scrollTo(cell);
    s.Settle();
    int n = 0;
    // Where the time goes: the setter with the model's refill and its change notification,
    // the queued work after it, the repaint.
    QElapsedTimer clock;
    double commit = 0, events = 0, paint = 0;
    for (auto _ : state) {
        clock.start();
        grid->CommitEditText(cell, (n++ % 2) ? QStringLiteral("> 7") : QStringLiteral("< 9"));
        commit += double(clock.nsecsElapsed());
        clock.start();
        QApplication::processEvents();
        events += double(clock.nsecsElapsed());
        clock.start();
        grid->viewport()->repaint();
        paint += double(clock.nsecsElapsed());
    }
    const double runs = double(std::max<std::int64_t>(1, state.iterations())) * 1e6;
    state.counters["commit_ms"] = commit / runs;
    state.counters["events_ms"] = events / runs;
    state.counters["paint_ms"] = paint / runs;
}
BENCHMARK(BM_CriteriaGridCellEdit)->ArgName("tree")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CriteriaGridScrollPage(benchmark::State& state) {
    TScene& s = Scene(state.range(0) != 0);
    TznQueryBuilderSelectListControl* grid = s.Grid();
    if (!grid) {
        state.SkipWithError("no grid");
        return;
    }
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(0);
    int pages = 0;
    for (auto _ : state) {
        if (bar->value() >= bar->maximum()) {
            state.PauseTiming();
            bar->setValue(0);
            grid->viewport()->repaint();
            state.ResumeTiming();
        }
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        grid->viewport()->repaint();
        ++pages;
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_CriteriaGridScrollPage)->ArgName("tree")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_CriteriaGridLoad(benchmark::State& state) {
    TScene& s = Scene(state.range(0) != 0);
    int n = 0;
    for (auto _ : state) {
        s.Load(Statement(++n % 2));
        if (TznQueryBuilderSelectListControl* grid = s.Grid()) grid->viewport()->repaint();
    }
    if (!s.Grid() || s.Grid()->model()->rowCount() != 501)
        state.SkipWithError("the grid did not load");
}
BENCHMARK(BM_CriteriaGridLoad)->ArgName("tree")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
