// Link drawing speed: painting a design area's links in each style, the hit test of a mouse
// position over all links, and the first use of the designer's shared images.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "designer/widgets/znQBLinkPainters.h"
#include "designer/widgets/znQBResources.h"

namespace {

void EnsureApplication() {
    static int argc = 1;
    static char name[] = "bench_link_painters";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

struct BenchLink {
    TznLinkLayout Layout;
    TznLinkDrawInfo Info;
};

// 60 links between windows spread over a full-HD design area, with outer joins, cardinality
// marks, side-by-side, crossing and looping shapes.
std::vector<BenchLink> SixtyLinks() {
    std::vector<BenchLink> links;
    for (int i = 0; i < 60; ++i) {
        const int col = i % 6;
        const int row = i / 6;
        const int x = 20 + col * 310;
        const int y = 30 + row * 100 + (i % 3) * 12;
        const TznEdgeRect left{x, y, x + 150, y + 16};
        TznEdgeRect right;
        switch (i % 3) {
            case 0:
                right = {x + 200, y + 40, x + 300, y + 56};
                break;  // side by side
            case 1:
                right = {x + 160, y + 60, x + 260, y + 76};
                break;  // stubs cross
            default:
                right = {x + 4, y + 50, x + 140, y + 66};
                break;  // loop
        }
        TznLinkDrawInfo info;
        info.LeftAllRows = i % 4 == 1;
        info.RightAllRows = i % 5 == 2;
        info.LeftCardinality = static_cast<TznLinkCardinalityMark>(i % 3);
        info.RightCardinality = static_cast<TznLinkCardinalityMark>((i + 1) % 3);
        links.push_back({LayoutLink(left, right), info});
    }
    return links;
}

void PaintLinks(benchmark::State& state, const TznLinkPainterClass& cls, TznMarkStyle markStyle) {
    EnsureApplication();
    const auto painter = cls.Create(nullptr);
    if (auto* access = dynamic_cast<TznQueryBuilderLinkPainterAccess*>(painter.get())) {
        access->SetMarkStyle(markStyle);
    }
    const std::vector<BenchLink> links = SixtyLinks();
    QImage area(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    area.fill(Qt::white);
    (void)CardinalityOneMark();  // the first use is measured on its own
    for (auto _ : state) {
        QPainter canvas(&area);
        for (std::size_t i = 0; i < links.size(); ++i) {
            PaintLinkItem(canvas, *painter, links[i].Layout, i == 7, links[i].Info);
        }
        canvas.end();
        benchmark::DoNotOptimize(area.constBits());
    }
}

void BM_PaintSixtyLinks_Simple(benchmark::State& state) {
    PaintLinks(state, TznQueryBuilderLinkPainterSimple::Class(), msAccess);
}
void BM_PaintSixtyLinks_MSSQL(benchmark::State& state) {
    PaintLinks(state, TznQueryBuilderLinkPainterMSSQL::Class(), msAccess);
}
void BM_PaintSixtyLinks_Access(benchmark::State& state) {
    PaintLinks(state, TznQueryBuilderLinkPainterAccess::Class(), msAccess);
}
void BM_PaintSixtyLinks_AccessMiddleMarks(benchmark::State& state) {
    PaintLinks(state, TznQueryBuilderLinkPainterAccess::Class(), msEnterpriseManager);
}
BENCHMARK(BM_PaintSixtyLinks_Simple)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSixtyLinks_MSSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSixtyLinks_Access)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSixtyLinks_AccessMiddleMarks)->Unit(benchmark::kMillisecond);

// One mouse position tested against every link, as a press on the design area does.
void BM_HitSegmentSixtyLinks(benchmark::State& state) {
    const std::vector<BenchLink> links = SixtyLinks();
    const QPoint mouse(960, 540);
    for (auto _ : state) {
        int hits = 0;
        for (const BenchLink& link : links) {
            hits += HitSegment(link.Layout.Points, mouse - link.Layout.Place.Bounds.topLeft(),
                               LinkHitDistance) >= 0;
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_HitSegmentSixtyLinks)->Unit(benchmark::kMicrosecond);

// Everything made on first use: three backgrounds unpacked and loaded, marks and glyphs drawn.
void BM_FirstUseOfSharedResources(benchmark::State& state) {
    EnsureApplication();
    for (auto _ : state) {
        FreeDesignerResources();
        benchmark::DoNotOptimize(BackgroundImage(bgidWhite).constBits());
        benchmark::DoNotOptimize(CardinalityManyMark().constBits());
        (void)GetLinkPainters();
        (void)DefaultLinkPainter();
    }
}
BENCHMARK(BM_FirstUseOfSharedResources)->Unit(benchmark::kMillisecond);

}  // namespace
