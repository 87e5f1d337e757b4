// Criteria grid speed on a shown control with a select list of 500 rows and criteria in five
// OR columns: one cell edit (the row's setter, the model's refill of the grid and the view's
// repaint), scrolling the grid page by page from top to bottom (each page painted), and
// loading the statement into the visible grid.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <sstream>
#include <string>

#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSelectList.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQueryBuilder.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_criteria_grid";
    static char* argv[] = {name, nullptr};
    // Never destroyed: widgets and Qt's own statics may outlive main.
    [[maybe_unused]] static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
}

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

    TScene() {
        EnsureApplication();
        Metadata.Fields["select * from t"] = {"a", "b"};
        Window.resize(1280, 900);
        auto* layout = new QHBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        Control = new TznQueryBuilder(&Window);
        layout->addWidget(Control);
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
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

TScene& Scene() {
    static TScene* scene = new TScene();
    return *scene;
}

void BM_CriteriaGridCellEdit(benchmark::State& state) {
    TScene& s = Scene();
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
    for (auto _ : state) {
        grid->CommitEditText(cell, (n++ % 2) ? QStringLiteral("> 7") : QStringLiteral("< 9"));
        QApplication::processEvents();
        grid->viewport()->repaint();
    }
}
BENCHMARK(BM_CriteriaGridCellEdit)->Unit(benchmark::kMillisecond);

void BM_CriteriaGridScrollPage(benchmark::State& state) {
    TScene& s = Scene();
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
BENCHMARK(BM_CriteriaGridScrollPage)->Unit(benchmark::kMillisecond);

void BM_CriteriaGridLoad(benchmark::State& state) {
    TScene& s = Scene();
    int n = 0;
    for (auto _ : state) {
        s.Load(Statement(++n % 2));
        if (TznQueryBuilderSelectListControl* grid = s.Grid()) grid->viewport()->repaint();
    }
    if (!s.Grid() || s.Grid()->model()->rowCount() != 501)
        state.SkipWithError("the grid did not load");
}
BENCHMARK(BM_CriteriaGridLoad)->Unit(benchmark::kMillisecond);

}  // namespace
