// Design area speed on a full-HD area with 50 datasource windows and 60 links: a full paint of
// the area, one step of a window drag (snap, links re-laid, repaint of what changed) and the
// automatic placement of the 51st window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/offscreen_application.h"
#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBWindowGeometry.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/widgets/control_window.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

class TPart : public TznQueryBuilderControlOwner {
public:
    explicit TPart(TznQueryBuilderControlOwner* owner) : TznQueryBuilderControlOwner(owner) {}
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::UnionSubQuery;
    }

protected:
    int GetControlCount() override { return 1; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override {
        return CreateControlFromFactory(index);
    }
};

// 50 tables t0..t49 with five fields; t(i) joins t(i-1), and every fifth also t(i-5).
struct TScene {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    QWidget Window;
    TznQueryBuilder* Control;
    TPart* Part;
    TznFromClause* From;
    std::unique_ptr<TSQLSelectStatement> Statement;
    TznImageList KindImages{QSize(16, 16)};

    TScene() {
        std::ostringstream text;
        text << "select * from t0";
        int links = 0;
        for (int i = 0; i < 50; ++i) {
            std::ostringstream query;
            query << "select * from t" << i;
            Metadata.Fields[query.str()] = {"id", "a", "b", "c", "d"};
        }
        for (int i = 1; i < 50; ++i) {
            text << " inner join t" << i << " on t" << i << ".id = t" << i - 1 << ".a";
            ++links;
            if (i % 5 == 0 && links < 60) {
                text << " and t" << i << ".b = t" << i - 5 << ".c";
                ++links;
            }
        }
        for (int i = 2; links < 60; i += 4, ++links) text << " and t49.d = t" << i << ".d";
        Control = PlaceQueryBuilder(Window, QSize(1920 + 200, 1080 + 40), &Syntax, &Metadata);
        Control->GetTreeOptions().SetTreeVisible(false);
        Control->SetColumnsPaneVisible(false);
        // Kind icons in every caption, as a host shows them.
        QPixmap table(16, 16);
        table.fill(Qt::darkBlue);
        KindImages.Add(QIcon(table));
        Control->GetAddObjectFormOptions().SetImageListSmall(&KindImages);
        Control->GetAddObjectFormOptions().SetImageIndexTables(0);
        Window.show();
        Part = TznQueryBuilderControlOwner::Create<TPart>(Control->GetMainQuery());
        Part->CreateControls();
        Statement = Control->Parse(text.str());
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part);
        From->CreateControls();
        auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(Statement->GetItems(0));
        From->LoadFromAST(std::move(block->FromClause));
        From->ExtractLinks();
        // Spread over the area: ten columns of five.
        std::vector<TznDatasource*> all;
        From->GetDatasources(all);
        for (size_t i = 0; i < all.size(); ++i)
            Window_(all[i])->SetWindowGeometry(
                QRect(10 + int(i % 10) * 190, 10 + int(i / 10) * 210, 110, 130));
        QApplication::processEvents();
    }
    ~TScene() {
        Statement.reset();
        Part->Free();
        delete Control;
    }
    static TznQueryBuilderDataSourceControl* Window_(TznDatasource* d) {
        return dynamic_cast<TznDatasourceControlHandle*>(d->GetControl(0))->GetWindow();
    }
    TznQueryBuilderWorkArea* Area() const { return Control->GetActivePanel()->GetWorkArea(); }
};

TScene& Scene() {
    EnsureOffscreenApplication();
    static TScene* scene = new TScene();
    return *scene;
}

// The whole area: background, links, windows with their lists.
void BM_FullPaint(benchmark::State& state) {
    TScene& s = Scene();
    QWidget* viewport = s.Area()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewport->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["links"] = double(s.Area()->LinkItems().size());
    state.counters["windows"] = double(s.Area()->Windows().size());
}
BENCHMARK(BM_FullPaint)->Unit(benchmark::kMillisecond);

// One step of a drag: the window snaps, its links are laid out again, the changed area paints.
void BM_WindowDragStep(benchmark::State& state) {
    TScene& s = Scene();
    std::vector<TznDatasource*> all;
    s.From->GetDatasources(all);
    TznQueryBuilderDataSourceControl* w = TScene::Window_(all[22]);
    const QRect start = w->geometry();
    QImage image(s.Area()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        const QRect before = w->geometry();
        step = (step + 1) % 20;
        w->SetWindowGeometry(start.translated(step * 3 + 1, step));
        // What a repaint of the changed area costs: the old and new places with the links.
        const QRect changed = (before | w->geometry()).adjusted(-40, -40, 40, 40);
        s.Area()->GetContent()->render(&image, changed.topLeft(), QRegion(changed));
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_WindowDragStep)->Unit(benchmark::kMicrosecond);

// Where the 51st window goes among the fifty.
void BM_FindFreePosition51st(benchmark::State& state) {
    TScene& s = Scene();
    std::vector<TznDatasource*> all;
    s.From->GetDatasources(all);
    TznQueryBuilderDataSourceControl* w = TScene::Window_(all[0]);
    for (auto _ : state) benchmark::DoNotOptimize(s.Area()->FindFreePosition(w));
}
BENCHMARK(BM_FindFreePosition51st)->Unit(benchmark::kMicrosecond);

// The placement alone on plain rectangles: fifty windows stacked in one column.
void BM_FindFreePositionStacked(benchmark::State& state) {
    std::vector<QRect> others;
    for (int i = 0; i < 50; ++i) others.push_back(QRect(10, 10 + i * 150, 100, 130));
    for (auto _ : state)
        benchmark::DoNotOptimize(FindFreePosition(QSize(100, 130), others, 1920, 140, true, 2));
}
BENCHMARK(BM_FindFreePositionStacked)->Unit(benchmark::kMicrosecond);

}  // namespace
