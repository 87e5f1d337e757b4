// The link drawing styles as they paint: each style draws a table of links into an image, and
// the tests read back the pixels at the places the styles put their lines, bands, marks and
// flags, and check that nothing lands outside the link's item. One sheet of every style and
// state is saved as a screenshot.
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/widgets/znQBLinkPainters.h"
#include "designer/widgets/znQBResources.h"
#include "widgets_test_support.h"

namespace {

constexpr QRgb White = 0xFFFFFFFFu;
constexpr QRgb Black = 0xFF000000u;
constexpr TColor Red = TColor::FromRGB(255, 0, 0);
constexpr TColor Blue = TColor::FromRGB(0, 0, 255);
constexpr TColor Green = TColor::FromRGB(0, 160, 0);
constexpr TColor Yellow = TColor::FromRGB(255, 220, 0);
constexpr TColor Cyan = TColor::FromRGB(0, 200, 220);

QRgb Rgb(TColor c) { return ResolveColor(c).rgb() | 0xFF000000u; }

// Two field rows in design-area coordinates and the link laid out between them.
struct LinkScene {
    TznEdgeRect Left;
    TznEdgeRect Right;
    TznLinkLayout Layout;
};

LinkScene Scene(TznEdgeRect left, TznEdgeRect right) {
    return {left, right, LayoutLink(left, right)};
}

// Windows side by side on one row: the middle segment is level, so flags and the diamond
// stand clear of the line.
LinkScene SideBySide() { return Scene({20, 60, 120, 76}, {200, 60, 300, 76}); }
// The right window on the left: the left end leaves left, the right end leaves right.
LinkScene Mirrored() { return Scene({200, 60, 300, 76}, {20, 60, 120, 76}); }
// One window above the other: both ends leave left and the line loops.
LinkScene Stacked() { return Scene({60, 40, 160, 56}, {62, 120, 170, 136}); }

// Paints the link at its item's place in a white design-area image.
QImage PaintScene(const TznQueryBuilderLinkPainter& painter, const LinkScene& scene, bool focused,
                  const TznLinkDrawInfo& info, QSize size = {340, 200}) {
    QImage image = WhiteCanvas(size.width(), size.height());
    QPainter canvas(&image);
    canvas.translate(scene.Layout.Place.Bounds.topLeft());
    painter.Paint(canvas, scene.Layout.Points, focused, scene.Layout.Place.LeftOut,
                  scene.Layout.Place.RightOut, info);
    return image;
}

// A point of the link in design-area coordinates.
QPoint AreaPoint(const LinkScene& scene, int index) {
    return scene.Layout.Points[index] + scene.Layout.Place.Bounds.topLeft();
}

std::unique_ptr<TznQueryBuilderLinkPainter> MakePainter(const TznLinkPainterClass& cls) {
    return cls.Create(nullptr);
}

// ---- Simple ----

TEST(SimplePainter, ThinLineCirclesAndArrowheadsTouchTheWindows) {
    TznQueryBuilderLinkPainterSimple painter(nullptr);
    const LinkScene scene = SideBySide();
    const QPoint p0 = AreaPoint(scene, 0);  // (120, 68): leaves the left window to the right
    const QPoint p3 = AreaPoint(scene, 3);  // (200, 68): enters the right window from the left
    ASSERT_EQ(p0, QPoint(120, 68));
    ASSERT_EQ(p3, QPoint(200, 68));

    const QImage plain = PaintScene(painter, scene, false, {});
    // The line: one row, black, on the middle stretch.
    EXPECT_EQ(PixelAt(plain, 160, 68), Black);
    EXPECT_EQ(PixelAt(plain, 160, 67), White);
    EXPECT_EQ(PixelAt(plain, 160, 69), White);
    // Circles of 8 with white insides, touching the window edges from outside.
    EXPECT_EQ(PixelAt(plain, 120, 67), Black);
    EXPECT_EQ(PixelAt(plain, 124, 67), White);
    EXPECT_EQ(PixelAt(plain, 119, 67), White);
    EXPECT_EQ(PixelAt(plain, 199, 67), Black);
    EXPECT_EQ(PixelAt(plain, 196, 67), White);
    EXPECT_EQ(PixelAt(plain, 200, 67), White);

    // Focused: the line is two rows thick.
    const QImage focused = PaintScene(painter, scene, true, {});
    EXPECT_EQ(PixelAt(focused, 160, 68), Black);
    EXPECT_EQ(PixelAt(focused, 160, 69), Black);
    EXPECT_EQ(PixelAt(focused, 160, 67), White);

    // All rows: an arrowhead whose point touches the window.
    const QImage arrows = PaintScene(painter, scene, false, {true, true});
    EXPECT_EQ(PixelAt(arrows, 120, 68), Black);
    EXPECT_EQ(PixelAt(arrows, 128, 64), Black);
    EXPECT_EQ(PixelAt(arrows, 126, 68), White);  // white inside
    EXPECT_EQ(PixelAt(arrows, 200, 68), Black);
    EXPECT_EQ(PixelAt(arrows, 192, 72), Black);
}

TEST(SimplePainter, ColoursComeFromTheProperties) {
    TznQueryBuilderLinkPainterSimple painter(nullptr);
    painter.SetLinkColor(Red);
    painter.SetLinkShapesColor(Yellow);
    const QImage image = PaintScene(painter, SideBySide(), false, {});
    EXPECT_EQ(PixelAt(image, 160, 68), Rgb(Red));
    EXPECT_EQ(PixelAt(image, 124, 67), Rgb(Yellow));
}

// ---- MS SQL ----

TEST(MSSQLPainter, BandBetweenBordersAndMiddleMarks) {
    TznQueryBuilderLinkPainterMSSQL painter(nullptr);
    painter.SetLinkColor(Red);
    painter.SetLinkBorderColor(Blue);
    painter.SetLinkColorFocused(Green);
    const LinkScene scene = SideBySide();
    const QPoint m((AreaPoint(scene, 1).x() + AreaPoint(scene, 2).x()) / 2, 68);  // (160, 68)

    const QImage plain = PaintScene(painter, scene, false, {});
    const int x = 130;  // on the left stub
    EXPECT_EQ(PixelAt(plain, x, 65), White);
    EXPECT_EQ(PixelAt(plain, x, 66), Rgb(Blue));
    EXPECT_EQ(PixelAt(plain, x, 67), Rgb(Red));
    EXPECT_EQ(PixelAt(plain, x, 68), Rgb(Red));
    EXPECT_EQ(PixelAt(plain, x, 69), Rgb(Red));
    EXPECT_EQ(PixelAt(plain, x, 70), Rgb(Blue));
    EXPECT_EQ(PixelAt(plain, x, 71), White);
    // The diamond of size 7 at the middle, filled with the link colour, outlined in the border
    // colour; no flags without all rows.
    EXPECT_EQ(PixelAt(plain, m.x(), m.y() - 4), Rgb(Red));
    EXPECT_EQ(PixelAt(plain, m.x(), m.y() - 7), Rgb(Blue));
    EXPECT_EQ(PixelAt(plain, m.x(), m.y() - 8), White);
    EXPECT_EQ(PixelAt(plain, m.x() - 5, m.y() - 5), White);
    EXPECT_EQ(PixelAt(plain, m.x() + 5, m.y() - 5), White);

    // Focused: the lower border is two rows and the shapes take the focused colour.
    const QImage focused = PaintScene(painter, scene, true, {});
    EXPECT_EQ(PixelAt(focused, x, 70), Rgb(Blue));
    EXPECT_EQ(PixelAt(focused, x, 71), Rgb(Blue));
    EXPECT_EQ(PixelAt(focused, x, 69), Rgb(Red));
    EXPECT_EQ(PixelAt(focused, m.x(), m.y() - 4), Rgb(Green));

    // A left outer link: one flag on the left end's side; a full outer link: both flags.
    const QImage leftOuter = PaintScene(painter, scene, false, {true, false});
    EXPECT_EQ(PixelAt(leftOuter, m.x() - 5, m.y() - 5), Rgb(Red));
    EXPECT_EQ(PixelAt(leftOuter, m.x() - 7, m.y() - 7), Rgb(Blue));
    EXPECT_EQ(PixelAt(leftOuter, m.x() + 5, m.y() - 5), White);
    const QImage fullOuter = PaintScene(painter, scene, false, {true, true});
    EXPECT_EQ(PixelAt(fullOuter, m.x() - 5, m.y() - 5), Rgb(Red));
    EXPECT_EQ(PixelAt(fullOuter, m.x() + 5, m.y() - 5), Rgb(Red));
}

TEST(MSSQLPainter, FlagsFollowTheSideOfEachEnd) {
    // With the right window on the left, the left end's flag points right.
    TznQueryBuilderLinkPainterMSSQL painter(nullptr);
    painter.SetLinkBorderColor(Blue);
    painter.SetLinkColor(Red);
    const LinkScene scene = Mirrored();
    const QPoint m((AreaPoint(scene, 1).x() + AreaPoint(scene, 2).x()) / 2, 68);
    const QImage image = PaintScene(painter, scene, false, {true, false});
    EXPECT_EQ(PixelAt(image, m.x() + 5, m.y() - 5), Rgb(Red));
    EXPECT_EQ(PixelAt(image, m.x() - 5, m.y() - 5), White);
}

// ---- Access ----

TEST(AccessPainter, ThickStubsEndDotsAndArrowheads) {
    TznQueryBuilderLinkPainterAccess painter(nullptr);
    const LinkScene scene = SideBySide();
    const QImage plain = PaintScene(painter, scene, false, {});
    // The stubs are two rows, the middle one row unless focused.
    EXPECT_EQ(PixelAt(plain, 130, 68), Black);
    EXPECT_EQ(PixelAt(plain, 130, 69), Black);
    EXPECT_EQ(PixelAt(plain, 130, 67), White);
    EXPECT_EQ(PixelAt(plain, 160, 68), Black);
    EXPECT_EQ(PixelAt(plain, 160, 69), White);
    const QImage focused = PaintScene(painter, scene, true, {});
    EXPECT_EQ(PixelAt(focused, 160, 69), Black);
    // Solid dots of 6 touching the window edges from outside.
    EXPECT_EQ(PixelAt(plain, 120, 67), Black);
    EXPECT_EQ(PixelAt(plain, 122, 65), Black);
    EXPECT_EQ(PixelAt(plain, 119, 67), White);
    EXPECT_EQ(PixelAt(plain, 199, 67), Black);
    EXPECT_EQ(PixelAt(plain, 200, 67), White);
    EXPECT_EQ(PixelAt(plain, 122, 63), White);
    // All rows: small arrowheads, point on the window edge, 4 wide and 8 high.
    const QImage arrows = PaintScene(painter, scene, false, {true, true});
    EXPECT_EQ(PixelAt(arrows, 120, 68), Black);
    EXPECT_EQ(PixelAt(arrows, 119, 68), White);
    EXPECT_EQ(PixelAt(arrows, 124, 64), Black);
    EXPECT_EQ(PixelAt(arrows, 124, 71), Black);
    EXPECT_EQ(PixelAt(arrows, 125, 64), White);
    EXPECT_EQ(PixelAt(arrows, 120, 66), White);  // a point, not a dot
    EXPECT_EQ(PixelAt(arrows, 199, 68), Black);
    EXPECT_EQ(PixelAt(arrows, 196, 64), Black);
    EXPECT_EQ(PixelAt(arrows, 196, 72), Black);
}

TEST(AccessPainter, CardinalityMarksStandFourPixelsAboveTheStubs) {
    TznQueryBuilderLinkPainterAccess painter(nullptr);
    const LinkScene scene = SideBySide();
    const QImage image = PaintScene(painter, scene, false, {false, false, lcmOne, lcmMany});
    // The left stub runs 120..136 and the right one 184..200: each mark is centred on its stub,
    // its bottom row at 68 - 4 - 1.
    const QImage& one = CardinalityOneMark();
    const QImage& many = CardinalityManyMark();
    const QPoint oneAt(128 - one.width() / 2, 68 - one.height() - 4);
    const QPoint manyAt(192 - many.width() / 2, 68 - many.height() - 4);
    int checked = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            if (qAlpha(one.pixel(x, y)) == 255) {
                EXPECT_EQ(PixelAt(image, oneAt.x() + x, oneAt.y() + y), Black) << x << "," << y;
                ++checked;
            }
            if (qAlpha(many.pixel(x, y)) == 255) {
                EXPECT_EQ(PixelAt(image, manyAt.x() + x, manyAt.y() + y), Black) << x << "," << y;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20);
    // Transparent around the marks, and four clear rows between a mark and its stub.
    EXPECT_EQ(PixelAt(image, oneAt.x(), oneAt.y()), White);
    for (int y = 64; y < 68; ++y) {
        for (int x = 121; x < 136; ++x) {
            if (x >= 120 && x < 127 && y >= 65) continue;  // the end dot
            EXPECT_EQ(PixelAt(image, x, y), White) << x << "," << y;
        }
    }
    // No mark for lcmNone.
    const QImage none = PaintScene(painter, scene, false, {});
    for (int y = 40; y < 64; ++y) {
        for (int x = 110; x < 200; ++x) ASSERT_EQ(PixelAt(none, x, y), White) << x << "," << y;
    }
}

TEST(AccessPainter, EnterpriseManagerMarksSitInTheMiddle) {
    TznQueryBuilderLinkPainterAccess painter(nullptr);
    painter.SetMarkStyle(msEnterpriseManager);
    painter.SetMarkColor(Yellow);
    painter.SetMarkColorFocused(Cyan);
    const LinkScene scene = SideBySide();
    const QPoint m(160, 68);
    const QImage plain = PaintScene(painter, scene, false, {});
    EXPECT_EQ(PixelAt(plain, m.x(), m.y() - 4), Rgb(Yellow));
    EXPECT_EQ(PixelAt(plain, m.x(), m.y() - 7), Black);
    // No end marks: beside the ends only the stubs.
    EXPECT_EQ(PixelAt(plain, 122, 65), White);
    EXPECT_EQ(PixelAt(plain, 198, 65), White);
    const QImage focused = PaintScene(painter, scene, true, {});
    EXPECT_EQ(PixelAt(focused, m.x(), m.y() - 4), Rgb(Cyan));
    // A left outer link shows one flag and the diamond; a full outer link both flags.
    const QImage leftOuter = PaintScene(painter, scene, false, {true, false});
    EXPECT_EQ(PixelAt(leftOuter, m.x() - 5, m.y() - 5), Rgb(Yellow));
    EXPECT_EQ(PixelAt(leftOuter, m.x() + 5, m.y() - 5), White);
    const QImage fullOuter = PaintScene(painter, scene, false, {true, true});
    EXPECT_EQ(PixelAt(fullOuter, m.x() - 5, m.y() - 5), Rgb(Yellow));
    EXPECT_EQ(PixelAt(fullOuter, m.x() + 5, m.y() - 5), Rgb(Yellow));
}

// ---- every style, every state ----

struct StyleCase {
    const char* Id;
    std::function<std::unique_ptr<TznQueryBuilderLinkPainter>()> Make;
};

std::vector<StyleCase> Styles() {
    return {
        {"Simple", [] { return MakePainter(TznQueryBuilderLinkPainterSimple::Class()); }},
        {"MSSQL", [] { return MakePainter(TznQueryBuilderLinkPainterMSSQL::Class()); }},
        {"Access", [] { return MakePainter(TznQueryBuilderLinkPainterAccess::Class()); }},
        {"Access-middle",
         [] {
             auto p = std::make_unique<TznQueryBuilderLinkPainterAccess>(nullptr);
             p->SetMarkStyle(msEnterpriseManager);
             return std::unique_ptr<TznQueryBuilderLinkPainter>(std::move(p));
         }},
    };
}

struct StateCase {
    const char* Id;
    bool Focused;
    TznLinkDrawInfo Info;
};

const StateCase States[] = {
    {"plain", false, {}},
    {"focused", true, {}},
    {"left-all", false, {true, false}},
    {"right-all", true, {false, true}},
    {"full-outer", false, {true, true}},
    {"one-many", false, {false, false, lcmOne, lcmMany}},
    {"many-one-outer", true, {true, true, lcmMany, lcmOne}},
};

// Pixels drawn outside the item; fails the test if nothing was drawn inside.
int CountOutside(const QImage& image, const QRect& item) {
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (PixelAt(image, x, y) == White) continue;
            (item.contains(x, y) ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 0);
    return outside;
}

std::vector<std::pair<const char*, LinkScene>> Layouts() {
    return {
        {"side-by-side", SideBySide()},
        {"mirrored", Mirrored()},
        {"stacked", Stacked()},
        {"stubs-cross", Scene({20, 60, 120, 76}, {128, 110, 228, 126})},
        {"loop-right", Scene({60, 40, 160, 56}, {110, 120, 162, 136})},
    };
}

// The bounds leave room for everything a style draws when the ends leave on opposite sides:
// painted without any clip, nothing lands outside the item.
TEST(LinkPainters, NothingIsDrawnOutsideTheLinkItem) {
    for (const StyleCase& style : Styles()) {
        const auto painter = style.Make();
        for (const auto& [layoutId, scene] : Layouts()) {
            if (scene.Layout.Place.LeftOut == scene.Layout.Place.RightOut) continue;  // loops
            for (const StateCase& state : States) {
                const QImage image = PaintScene(*painter, scene, state.Focused, state.Info);
                EXPECT_EQ(CountOutside(image, scene.Layout.Place.Bounds), 0)
                    << style.Id << " " << layoutId << " " << state.Id;
            }
        }
    }
}

// A loop's middle segment runs 2 pixels inside the item's side, so the diamond and flags of
// size 7 reach past it. Painted as the item paints, they are cut at the item's edge.
TEST(LinkPainters, LoopsAreClippedToTheItem) {
    const auto mssql = MakePainter(TznQueryBuilderLinkPainterMSSQL::Class());
    for (const auto& [layoutId, scene] : Layouts()) {
        if (scene.Layout.Place.LeftOut != scene.Layout.Place.RightOut) continue;
        const TznLinkDrawInfo fullOuter{true, true};
        EXPECT_GT(
            CountOutside(PaintScene(*mssql, scene, false, fullOuter), scene.Layout.Place.Bounds), 0)
            << layoutId;
        for (const StyleCase& style : Styles()) {
            const auto painter = style.Make();
            for (const StateCase& state : States) {
                QImage image = WhiteCanvas(340, 200);
                QPainter canvas(&image);
                PaintLinkItem(canvas, *painter, scene.Layout, state.Focused, state.Info);
                canvas.end();
                EXPECT_EQ(CountOutside(image, scene.Layout.Place.Bounds), 0)
                    << style.Id << " " << layoutId << " " << state.Id;
                // The clip only cuts the overhang: the line still reaches both windows.
                EXPECT_NE(PixelAt(image, AreaPoint(scene, 1).x(), AreaPoint(scene, 1).y()), White);
            }
        }
    }
}

TEST(LinkPainters, SheetOfEveryStyleAndState) {
    // One cell per style and state, showing the two field rows as grey boxes under the link.
    const auto layouts = Layouts();
    const int cellW = 340;
    const int cellH = 180;
    const std::vector<StyleCase> styles = Styles();
    const int rows = static_cast<int>(styles.size() * layouts.size());
    const int cols = static_cast<int>(std::size(States));
    QImage sheet = WhiteCanvas(cols * cellW, rows * cellH);
    QPainter canvas(&sheet);
    int row = 0;
    for (const StyleCase& style : styles) {
        const auto painter = style.Make();
        for (const auto& [layoutId, scene] : layouts) {
            for (int col = 0; col < cols; ++col) {
                canvas.save();
                canvas.translate(col * cellW, row * cellH);
                canvas.setPen(QColor(150, 150, 150));
                canvas.setBrush(QColor(235, 235, 235));
                for (const TznEdgeRect& r : {scene.Left, scene.Right}) {
                    canvas.drawRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1);
                }
                canvas.setPen(QColor(220, 120, 120));
                canvas.setBrush(Qt::NoBrush);
                const QRect b = scene.Layout.Place.Bounds;
                canvas.drawRect(b.adjusted(-1, -1, 0, 0));
                canvas.setPen(Qt::black);
                canvas.drawText(4, cellH - 6,
                                QString::fromLatin1("%1 / %2 / %3")
                                    .arg(QLatin1String(style.Id), QLatin1String(layoutId),
                                         QLatin1String(States[col].Id)));
                PaintLinkItem(canvas, *painter, scene.Layout, States[col].Focused,
                              States[col].Info);
                canvas.restore();
            }
            ++row;
        }
    }
    canvas.end();
    const QString path = SaveScreenshot(sheet, QStringLiteral("link_painters_sheet"));
    EXPECT_FALSE(QImage(path).isNull());
}

}  // namespace
