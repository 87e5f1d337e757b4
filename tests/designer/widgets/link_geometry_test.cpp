// Link geometry: where a link item goes between two field rows, where its points lie, and
// which mouse points take the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "designer/widgets/znQBLinkGeometry.h"

namespace {

struct BoundsCase {
    const char* Id;
    TznEdgeRect Left;
    TznEdgeRect Right;
    QRect Bounds;
    bool LeftOut;
    bool RightOut;
};

// Rows 16 high; windows 100 wide unless said otherwise.
const BoundsCase BoundsCases[] = {
    // Gap of 40: the item spans the gap plus 2 on each side.
    {"side-by-side-gap-40", {100, 50, 200, 66}, {240, 80, 340, 96}, {198, 30, 44, 87}, true, false},
    // Gap of 10: the stubs cross, the item is 26 wide and starts 8 left of the left window's
    // right edge.
    {"stubs-cross-gap-10", {100, 50, 200, 66}, {210, 50, 300, 66}, {192, 30, 26, 57}, true, false},
    {"right-window-on-the-left",
     {300, 50, 400, 66},
     {100, 90, 260, 106},
     {258, 30, 44, 97},
     false,
     true},
    // Overlapping columns with nearly equal left edges: the line loops round the left side.
    {"above-equal-left-edges",
     {100, 50, 220, 66},
     {103, 150, 200, 166},
     {82, 30, 23, 157},
     false,
     false},
    // Nearly equal right edges: it loops round the right side.
    {"above-equal-right-edges",
     {100, 50, 220, 66},
     {150, 150, 222, 166},
     {218, 30, 22, 157},
     true,
     true},
    // Touching windows are not side by side: the left edges are further apart (100) than the
    // right edges (100 as well), so the loop goes left.
    {"touching", {100, 50, 200, 66}, {200, 50, 300, 66}, {82, 30, 120, 57}, false, false},
    // Equal left edges give a loop exactly one stub wide: no crossing.
    {"same-column", {100, 50, 200, 66}, {100, 150, 200, 166}, {82, 30, 20, 157}, false, false},
};

class RecalcBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(RecalcBoundsTest, PlacesTheItemAndChoosesTheSides) {
    const BoundsCase& c = GetParam();
    const TznLinkBounds b = RecalcBounds(c.Left, c.Right);
    EXPECT_EQ(b.Bounds, c.Bounds);
    EXPECT_EQ(b.LeftOut, c.LeftOut);
    EXPECT_EQ(b.RightOut, c.RightOut);
}

// The points lie in the item with room for a cardinality mark and its gap above the line (20)
// and a flag below it (8); the painter tests check the drawing itself stays inside.
TEST_P(RecalcBoundsTest, PointsLieInsideTheItem) {
    const BoundsCase& c = GetParam();
    const TznLinkLayout layout = LayoutLink(c.Left, c.Right);
    const QRect item(QPoint(0, 0), layout.Place.Bounds.size());
    for (const QPoint& p : layout.Points) {
        EXPECT_TRUE(item.contains(p)) << p.x() << "," << p.y();
        EXPECT_GE(p.y() - 20, 0);
        EXPECT_LT(p.y() + 8, item.height());
    }
    // The ends are the row middles on the chosen edges, moved into the item.
    const QPoint origin = layout.Place.Bounds.topLeft();
    EXPECT_EQ(layout.Points[0] + origin,
              QPoint(c.LeftOut ? c.Left.Right : c.Left.Left, (c.Left.Top + c.Left.Bottom) / 2));
    EXPECT_EQ(layout.Points[3] + origin, QPoint(c.RightOut ? c.Right.Right : c.Right.Left,
                                                (c.Right.Top + c.Right.Bottom) / 2));
    EXPECT_EQ(layout.Points[1].x() - layout.Points[0].x(), c.LeftOut ? 16 : -16);
    EXPECT_EQ(layout.Points[2].x() - layout.Points[3].x(), c.RightOut ? 16 : -16);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecalcBoundsTest, ::testing::ValuesIn(BoundsCases),
                         [](const auto& info) {
                             std::string name = info.param.Id;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(FieldRowRect, RowsCaptionStripAndMissingNames) {
    TznFieldRowInput row;
    row.Found = true;
    row.ItemTop = 32;
    row.ItemBottom = 48;
    row.ListBottom = 100;
    row.ClientWidth = 120;
    row.CaptionHeight = 16;
    row.FrameWidth = 4;
    EXPECT_EQ(FieldRowRect(row), (TznEdgeRect{0, 32, 120, 48}));
    row.IncludeFrame = true;
    EXPECT_EQ(FieldRowRect(row), (TznEdgeRect{-4, 32, 124, 48}));

    // A row scrolled out of the list is kept at the list's edge.
    TznFieldRowInput below = row;
    below.ItemTop = 96;
    below.ItemBottom = 112;
    EXPECT_EQ(FieldRowRect(below), (TznEdgeRect{-4, 96, 124, 100}));
    TznFieldRowInput above = row;
    above.ItemTop = -20;
    above.ItemBottom = -4;
    EXPECT_EQ(FieldRowRect(above), (TznEdgeRect{-4, 0, 124, 0}));

    TznFieldRowInput caption = row;
    caption.CaptionStrip = true;
    EXPECT_EQ(FieldRowRect(caption), (TznEdgeRect{-4, -16, 124, 0}));

    TznFieldRowInput missing = row;
    missing.Found = false;
    EXPECT_EQ(FieldRowRect(missing), (TznEdgeRect{}));
}

TEST(LayoutLink, CaptionStripEndAttachesToTheCaptionMiddle) {
    // A link whose fields are not simple: both ends on the caption strips. The left window's
    // client area starts at (100, 70), the right one's at (300, 200).
    TznFieldRowInput strip;
    strip.CaptionStrip = true;
    strip.ClientWidth = 120;
    strip.CaptionHeight = 16;
    strip.FrameWidth = 4;
    strip.IncludeFrame = true;
    const TznEdgeRect left = OffsetEdgeRect(FieldRowRect(strip), {100, 70});
    const TznEdgeRect right = OffsetEdgeRect(FieldRowRect(strip), {300, 200});
    EXPECT_EQ(left, (TznEdgeRect{96, 54, 224, 70}));
    const TznLinkLayout layout = LayoutLink(left, right);
    EXPECT_TRUE(layout.Place.LeftOut);
    EXPECT_FALSE(layout.Place.RightOut);
    const QPoint origin = layout.Place.Bounds.topLeft();
    EXPECT_EQ(layout.Points[0] + origin, QPoint(224, 62));
    EXPECT_EQ(layout.Points[3] + origin, QPoint(296, 192));
}

// ---- hit test ----

// The nearest Manhattan distance from p to the segment's points at each coordinate of its longer
// axis, found by trying them all; returned times the run along that axis, so it is exact.
long long NearestManhattanScaled(QPoint a, QPoint b, QPoint p, long long& scale) {
    const bool alongX = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y());
    const QPoint ta = alongX ? a : a.transposed();
    const QPoint tb = alongX ? b : b.transposed();
    const QPoint tp = alongX ? p : p.transposed();
    const long long run = std::abs(tb.x() - ta.x());
    scale = run;
    long long best = LLONG_MAX;
    for (int t = std::min(ta.x(), tb.x()); t <= std::max(ta.x(), tb.x()); ++t) {
        // other(t) * run, exactly, with the sign of the run folded in.
        const long long other =
            static_cast<long long>(ta.y()) * run +
            static_cast<long long>(t - ta.x()) * (tb.y() - ta.y()) * (tb.x() > ta.x() ? 1 : -1);
        const long long d = std::llabs(t - tp.x()) * run + std::llabs(other - tp.y() * run);
        best = std::min(best, d);
    }
    return best;
}

double NearestManhattan(QPoint a, QPoint b, QPoint p) {
    long long scale = 1;
    const long long scaled = NearestManhattanScaled(a, b, p, scale);
    return static_cast<double>(scaled) / scale;
}

bool WithinHitDistance(QPoint a, QPoint b, QPoint p) {
    long long scale = 1;
    return NearestManhattanScaled(a, b, p, scale) <= LinkHitDistance * scale;
}

TEST(HitSegment, SixPixelsFromAStraightStretchHitsSevenDoesNot) {
    // A loop round the left side: stub left, a vertical run, stub right.
    const TznQueryBuilderPointArray loop = {QPoint(40, 20), QPoint(24, 20), QPoint(24, 90),
                                            QPoint(40, 90)};
    struct Probe {
        QPoint Point;
        int Expected;
    };
    const Probe probes[] = {
        {{32, 14}, 0},  {{32, 26}, 0},  {{32, 13}, -1}, {{32, 27}, -1},  // horizontal, 6 and 7
        {{30, 55}, 1},  {{18, 55}, 1},  {{31, 55}, -1}, {{17, 55}, -1},  // vertical, 6 and 7
        {{24, 20}, 0},                                                   // a corner: first wins
        {{24, 10}, -1},                                                  // beyond the vertical run
        {{40, 96}, 2},  {{40, 97}, -1},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(HitSegment(loop, p.Point, LinkHitDistance), p.Expected)
            << p.Point.x() << "," << p.Point.y();
    }
}

// The bisection on a slanted segment finds exactly what trying every coordinate finds.
TEST(HitSegment, SlantedSegmentsInBothDirectionsAndSlopes) {
    struct Segment {
        const char* Id;
        QPoint A;
        QPoint B;
    };
    // Shallow ones are searched along x, steep ones along y; each drawn both ways.
    const Segment segments[] = {
        {"shallow-down", {20, 30}, {120, 70}}, {"shallow-down-reversed", {120, 70}, {20, 30}},
        {"shallow-up", {20, 70}, {120, 30}},   {"shallow-up-reversed", {120, 30}, {20, 70}},
        {"steep-down", {40, 10}, {70, 130}},   {"steep-down-reversed", {70, 130}, {40, 10}},
        {"steep-up", {40, 130}, {70, 10}},     {"steep-up-reversed", {70, 10}, {40, 130}},
        {"diagonal", {20, 20}, {80, 80}},      {"diagonal-up", {20, 80}, {80, 20}},
    };
    for (const Segment& s : segments) {
        // Stubs pointing away from the box probed, so only the slanted segment can answer.
        const TznQueryBuilderPointArray points = {QPoint(-500, s.A.y()), s.A, s.B,
                                                  QPoint(-500, s.B.y())};
        const int left = std::min(s.A.x(), s.B.x()) - 12;
        const int right = std::max(s.A.x(), s.B.x()) + 12;
        const int top = std::min(s.A.y(), s.B.y()) - 12;
        const int bottom = std::max(s.A.y(), s.B.y()) + 12;
        int hits = 0;
        int misses = 0;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                // Skip the rows of the stubs, which answer for points beside them.
                if (std::abs(y - s.A.y()) <= 6 || std::abs(y - s.B.y()) <= 6) continue;
                const int nearest = NearestManhattan(s.A, s.B, {x, y});
                const int got = HitSegment(points, {x, y}, LinkHitDistance);
                if (WithinHitDistance(s.A, s.B, {x, y})) {
                    ++hits;
                    EXPECT_EQ(got, 1) << s.Id << " at " << x << "," << y << " nearest " << nearest;
                } else {
                    ++misses;
                    EXPECT_EQ(got, -1) << s.Id << " at " << x << "," << y << " nearest " << nearest;
                }
            }
        }
        EXPECT_GT(hits, 0) << s.Id;
        EXPECT_GT(misses, 0) << s.Id;
    }
}

// Points where the distance with a rounded coordinate has level steps on the far side of the
// nearest point: searching on rounded distances missed them, 4 and 2 pixels from the line.
TEST(HitSegment, LevelStepsAwayFromTheLineDoNotMisleadTheSearch) {
    const TznQueryBuilderPointArray shallow = {QPoint(-500, 30), QPoint(20, 30), QPoint(120, 70),
                                               QPoint(-500, 70)};
    EXPECT_EQ(HitSegment(shallow, {68, 45}, LinkHitDistance), 1);
    const TznQueryBuilderPointArray steep = {QPoint(-500, 10), QPoint(40, 10), QPoint(70, 130),
                                             QPoint(-500, 130)};
    EXPECT_EQ(HitSegment(steep, {51, 62}, LinkHitDistance), 1);
}

}  // namespace
