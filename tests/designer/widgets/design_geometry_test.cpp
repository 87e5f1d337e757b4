// The design area's pure geometry: automatic placement, the caption hit test and snapping, as
// tables of cases.
#include <gtest/gtest.h>

#include <vector>

#include "designer/widgets/znQBWindowGeometry.h"

namespace {

TznDesignMetrics FixedMetrics() {
    TznDesignMetrics m;
    m.FrameWidth = 4;
    m.FrameHeight = 4;
    m.SmallCaptionHeight = 18;
    m.ButtonSize = 14;
    return m;
}

TEST(FindFreePosition, PlacesNewWindowsAsTheTableSays) {
    const QSize w(88, 100);
    const int step = 80 + 60;
    struct {
        const char* Id;
        std::vector<QRect> Others;
        int Available;
        bool Snap;
        int Grid;
        QPoint Expected;
    } cases[] = {
        {"empty-area", {}, 800, false, 0, {10, 10}},
        {"second-beside-first", {{10, 10, 88, 100}}, 800, false, 0, {10 + 80 + 60, 10}},
        // Two columns full: the first column's stack is lower, by height + 20 each.
        {"stacked-column",
         {{10, 10, 88, 100}, {10, 130, 88, 50}, {150, 10, 88, 300}},
         300,
         false,
         0,
         {10, 200}},
        {"grid-7-lowers-130-to-126", {{10, 10, 88, 100}}, 200, true, 7, {10, 126}},
        {"grid-0-does-not-divide", {{10, 10, 88, 100}}, 200, true, 0, {10, 130}},
        // A step larger than height + 20 would bring y back to 0 and to the window at (10, 0),
        // then to 10 again: y only grows, to the next multiple above it.
        {"grid-100-never-loops", {{10, 10, 88, 30}, {10, 0, 88, 30}}, 200, true, 100, {10, 100}},
        // A wide window of the first column reaches into the second: the second column's
        // place moves below it rather than onto its buttons.
        {"wide-neighbour-not-covered",
         {{10, 10, 200, 100}, {10, 130, 88, 100}, {10, 250, 88, 100}},
         300,
         false,
         0,
         {150, 130}},
        {"grid-100-next-step-free",
         {{10, 10, 88, 30}, {10, 100, 88, 30}},
         200,
         true,
         100,
         {10, 200}},
        {"no-column-fits", {{10, 10, 88, 100}}, 60, false, 0, {10, 130}},
        // A window widened by its caption leaves too little room for the links' stubs and
        // marks beside it: the next column is taken instead.
        {"link-room-beside-a-widened-window", {{10, 10, 126, 100}}, 800, false, 0, {290, 10}},
        // The union navigation bar, given as an obstacle, keeps captions from under it.
        {"clear-of-the-navigation-bar", {{90, 0, 30, 24}}, 200, false, 0, {10, 44}},
        {"tie-goes-left", {}, 2000, false, 0, {10, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFreePosition(w, c.Others, c.Available, step, c.Snap, c.Grid), c.Expected)
            << c.Id;
}

TEST(FindFreePosition, WalksDownALongStack) {
    // Each pass moves past exactly one window, given in reverse order.
    std::vector<QRect> others;
    for (int i = 199; i >= 0; --i) others.push_back(QRect(10, 10 + i * 20, 88, 0));
    EXPECT_EQ(FindFreePosition(QSize(88, 50), others, 120, 140, true, 1), QPoint(10, 4010));
}

TEST(CaptionHitTest, EachZoneOfTableAndDerivedTableWindows) {
    const TznDesignMetrics m = FixedMetrics();
    const QSize size(120, 100);
    const QRect caption = CaptionRect(size.width(), m);
    ASSERT_EQ(caption, QRect(4, 4, 112, 18));
    const QRect close = CaptionButtonRect(caption, 0, 14);
    const QRect collapse = CaptionButtonRect(caption, 1, 14);
    const QRect open = CaptionButtonRect(caption, 2, 14);
    EXPECT_EQ(close, QRect(116 - 14, 5, 14, 14));
    EXPECT_EQ(collapse, QRect(116 - 28, 5, 14, 14));
    EXPECT_EQ(open, QRect(116 - 2 - 42, 5, 14, 14));
    const QPoint icon = IconZoneRect(caption, 14).center();
    struct {
        const char* Id;
        QPoint P;
        bool Derived, Icon;
        int Expected;
    } cases[] = {
        {"close", close.center(), false, true, whClose},
        {"collapse", collapse.center(), false, true, whMinButton},
        {"open-derived", open.center(), true, true, whMaxButton},
        {"open-zone-of-a-table-moves", open.center(), false, true, whCaption},
        {"gap-before-open", QPoint(open.right() + 1, open.center().y()), true, true, whCaption},
        {"icon", icon, false, true, whSysMenu},
        {"no-icon-caption", icon, false, false, whCaption},
        {"caption-middle", QPoint(40, 12), true, true, whCaption},
        {"client", QPoint(60, 60), false, true, whClient},
        {"left-edge", QPoint(1, 60), false, true, whLeft},
        {"right-edge", QPoint(118, 60), false, true, whRight},
        {"top-edge", QPoint(60, 1), false, true, whTop},
        {"bottom-edge", QPoint(60, 98), false, true, whBottom},
        {"top-left", QPoint(1, 1), false, true, whTopLeft},
        {"top-right", QPoint(119, 2), false, true, whTopRight},
        {"bottom-left", QPoint(2, 99), false, true, whBottomLeft},
        {"bottom-right", QPoint(119, 99), false, true, whBottomRight},
        {"outside", QPoint(120, 50), false, true, whNowhere},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowHitTest(c.P, size, m, c.Derived, c.Icon), c.Expected) << c.Id;
}

TEST(SnapWindowGeometry, MovesAndSizesAsTheGridSays) {
    const QRect current(40, 20, 100, 80);
    struct {
        const char* Id;
        QRect Proposed;
        int Grid;
        QRect Expected;
    } cases[] = {
        {"move-37-grid-2", {37, 20, 100, 80}, 2, {36, 20, 100, 80}},
        {"move-grid-5", {43, 27, 100, 80}, 5, {40, 25, 100, 80}},
        {"no-grid", {43, 27, 100, 80}, 0, {43, 27, 100, 80}},
        // Sizing by the left edge: the right edge stays where the user put it.
        {"left-edge-keeps-right", {33, 20, 107, 80}, 5, {30, 20, 110, 80}},
        // Sizing by the right edge: the width is not snapped.
        {"right-edge-keeps-remainder", {40, 20, 107, 80}, 5, {40, 20, 107, 80}},
        {"top-edge-keeps-bottom", {40, 13, 100, 87}, 5, {40, 10, 100, 90}},
        {"far-left-clamps", {-53, 20, 100, 80}, 2, {0, 20, 100, 80}},
        {"far-up-clamps", {40, -7, 100, 80}, 5, {40, 0, 100, 80}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapWindowGeometry(c.Proposed, current, c.Grid), c.Expected) << c.Id;
}

TEST(SnapWindowGeometry, SizeConstraints) {
    EXPECT_EQ(ConstrainWindowSize(QSize(10, 10), 40), QSize(64, 40));
    EXPECT_EQ(ConstrainWindowSize(QSize(900, 900), 40), QSize(400, 500));
    EXPECT_EQ(ConstrainWindowSize(QSize(120, 90), 40), QSize(120, 90));
}

}  // namespace
