// The design area's pure geometry: automatic placement, the caption hit test and snapping, as
// tables of cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "designer/widgets/znQBWindowGeometry.h"
#include "tests/designer/widgets/placement_rules.h"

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

// Placement as a load meets it: windows of mixed sizes placed one after another, some moved
// by hand in between. Each new window stands in one of the columns, clear of every other with
// the room for link stubs and marks, at the top or right below a window.
TEST(FindFreePosition, EveryPlacedWindowIsClearOfTheOthersInAColumn) {
    std::mt19937 random(40);
    for (const bool snap : {false, true}) {
        const int grid = snap ? 8 : 0;
        const int gapY = std::max(PlacementGapY - (snap ? grid - 1 : 0), 0);
        const int available = 900, step = 140;
        std::vector<QRect> others;
        auto clearAt = [&](QPoint p, QSize w) {
            const QRect candidate(p, w);
            for (const QRect& r : others)
                if ((r.x() == p.x() && r.y() == p.y()) ||
                    candidate.intersects(r.adjusted(-PlacementGapX, -gapY, PlacementGapX, gapY)))
                    return false;
            return true;
        };
        for (int i = 0; i < 150; ++i) {
            const QSize w(std::uniform_int_distribution<>(64, 260)(random),
                          std::uniform_int_distribution<>(40, 220)(random));
            const QPoint p = FindFreePosition(w, others, available, step, snap, grid);
            ASSERT_TRUE(clearAt(p, w)) << "window " << i;
            ASSERT_EQ((p.x() - 10) % step, 0) << "window " << i;
            // The top of the area or, stepping down, right below a window (on the grid).
            bool belowAWindow = false;
            for (const QRect& r : others) belowAWindow |= p.y() == r.y() + r.height() + 20;
            if (snap)
                EXPECT_TRUE(p.y() == 10 || p.y() % grid == 0) << "window " << i;
            else
                EXPECT_TRUE(p.y() == 10 || belowAWindow) << "window " << i;
            others.push_back(QRect(p, w));
            // Now and then the user drags a window somewhere else.
            if (i % 7 == 3)
                others[std::uniform_int_distribution<std::size_t>(0, others.size() - 1)(random)]
                    .moveTo(std::uniform_int_distribution<>(0, 800)(random),
                            std::uniform_int_distribution<>(0, 2000)(random));
        }
    }
}

// The index a work area keeps between placements places every window where the rules say,
// over a layout that changes as a user changes it: windows of a few autofit sizes placed one
// after another, others dragged, closed, refitted, the navigation bar moving, the grid and the
// area's width changed. Each change drops only the remembered steps that could have seen it.
// Run with windows of a few sizes and with windows of many heights, the latter also with room
// for a few walks only, so walks are forgotten and new ones start from those of lower heights.
static void PlaceAsTheRulesSay(bool manyHeights, std::size_t walks) {
    std::mt19937 random(1040);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<>(low, high)(random); };
    TznPlacementIndex index(walks);
    std::vector<std::pair<int, QRect>> windows;  // id, geometry
    int nextId = 1;
    int bar = 0;  // the navigation bar's id while it stands
    const QSize sizes[] = {{100, 90}, {100, 126}, {130, 90}, {88, 54}, {210, 300}};
    struct {
        bool Snap;
        int Grid;
        int Available;
    } phases[] = {{false, 0, 900}, {true, 8, 900}, {true, 2, 1300}, {false, 0, 420},
                  {true, 1, 600},  {true, 30, 900}, {false, 0, 120}};
    for (const auto& phase : phases) {
        for (int i = 0; i < 120; ++i) {
            const QSize w = manyHeights  ? QSize(pick(0, 5) ? 100 : 130, pick(30, 300))
                            : pick(0, 5) ? sizes[pick(0, 4)]
                                         : QSize(pick(64, 260), pick(40, 220));
            std::vector<QRect> others;
            for (const auto& [id, r] : windows) others.push_back(r);
            const QRect barRect(phase.Available - 100, 0, 90, 24);
            if (bar) {
                others.push_back(barRect);
                index.Set(&bar, barRect);
            }
            const QPoint expected = placementrules::PlaceByTheRules(w, others, phase.Available,
                                                                    140, phase.Snap, phase.Grid);
            ASSERT_EQ(index.FindFreePosition(w, phase.Available, 140, phase.Snap, phase.Grid),
                      expected)
                << "window " << windows.size() << " grid " << phase.Grid;
            auto keyOf = [](int id) { return reinterpret_cast<const void*>(std::intptr_t(id)); };
            windows.emplace_back(nextId++, QRect(expected, w));
            index.Set(keyOf(windows.back().first), windows.back().second);
            const std::size_t k = std::size_t(pick(0, int(windows.size()) - 1));
            QRect& r = windows[k].second;
            switch (pick(0, 9)) {
            case 0:  // dragged somewhere else, maybe onto a column's top
                r.moveTo(pick(0, 3) ? pick(0, 900) : 10, pick(0, 3) ? pick(0, 2500) : 10);
                index.Set(keyOf(windows[k].first), r);
                break;
            case 1:  // closed
                index.Remove(keyOf(windows[k].first));
                windows.erase(windows.begin() + std::ptrdiff_t(k));
                break;
            case 2:  // refitted: collapsed, or widened by its texts
                r.setSize(pick(0, 1) ? QSize(r.width(), 30) : QSize(r.width() + 40, r.height()));
                index.Set(keyOf(windows[k].first), r);
                break;
            case 3:  // the navigation bar comes or goes
                if (bar)
                    index.Remove(&bar);
                else
                    index.Set(&bar, barRect);
                bar = bar ? 0 : 1;
                break;
            default:
                break;
            }
        }
        EXPECT_EQ(index.Size(), windows.size() + (bar ? 1u : 0u));
    }
}

TEST(PlacementIndex, PlacesAsTheRulesSayWhileTheLayoutChanges) {
    {
        SCOPED_TRACE("few sizes");
        PlaceAsTheRulesSay(false, 1024);
    }
    {
        SCOPED_TRACE("many heights");
        PlaceAsTheRulesSay(true, 1024);
    }
    {
        SCOPED_TRACE("many heights, room for five walks");
        PlaceAsTheRulesSay(true, 5);
    }
}

// Windows of 50 heights, as tables with different numbers of fields give, placed one after
// another on a wide area of 14 columns: placing one more looks at a few obstacles near the
// bottom of each column, never again at the whole stack above.
TEST(PlacementIndex, PlacingAmongManyHeightsLooksAtTheBottomOfTheColumnsOnly) {
    TznPlacementIndex index;
    std::vector<int> ids(3000);
    auto sizeOf = [](int i) { return QSize(80, 40 + 13 * ((i * 7) % 50)); };
    for (int i = 0; i < 2000; ++i) {
        const QPoint at = index.FindFreePosition(sizeOf(i), 1920, 140, true, 2);
        index.Set(&ids[std::size_t(i)], QRect(at, sizeOf(i)));
    }
    const std::size_t before = index.Looks();
    for (int i = 2000; i < 3000; ++i) {
        const QPoint at = index.FindFreePosition(sizeOf(i), 1920, 140, true, 2);
        index.Set(&ids[std::size_t(i)], QRect(at, sizeOf(i)));
    }
    // Fewer than the windows standing: a walk from the top of even one column would look at
    // about each of them.
    const std::size_t perWindow = (index.Looks() - before) / 1000;
    EXPECT_LT(perWindow, 2000u);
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
