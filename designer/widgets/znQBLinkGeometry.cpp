// Link geometry: bounds, points and the segment hit test of a link item.
#include "designer/widgets/znQBLinkGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

TznEdgeRect OffsetEdgeRect(const TznEdgeRect& rect, QPoint by) {
    return {rect.Left + by.x(), rect.Top + by.y(), rect.Right + by.x(), rect.Bottom + by.y()};
}

TznEdgeRect FieldRowRect(const TznFieldRowInput& input) {
    TznEdgeRect rect;
    if (input.CaptionStrip) {
        rect = {0, -input.CaptionHeight, input.ClientWidth, 0};
    } else if (input.Found) {
        const int bottom = std::max(input.ListBottom, 0);
        rect = {0, std::clamp(input.ItemTop, 0, bottom), input.ClientWidth,
                std::clamp(input.ItemBottom, 0, bottom)};
    } else {
        return rect;
    }
    if (input.IncludeFrame) {
        rect.Left -= input.FrameWidth;
        rect.Right += input.FrameWidth;
    }
    return rect;
}

TznLinkBounds RecalcBounds(const TznEdgeRect& l, const TznEdgeRect& r) {
    TznLinkBounds result;
    int x;
    int w;
    if (r.Left > l.Right) {
        result.LeftOut = true;
        result.RightOut = false;
        x = l.Right;
        w = r.Left - l.Right;
    } else if (l.Left > r.Right) {
        result.LeftOut = false;
        result.RightOut = true;
        x = r.Right;
        w = l.Left - r.Right;
    } else if (std::abs(l.Left - r.Left) <= std::abs(l.Right - r.Right)) {
        // Overlapping rows with closer left edges: the line loops round the left side.
        result.LeftOut = false;
        result.RightOut = false;
        x = std::min(l.Left, r.Left) - LinkStubLength;
        w = std::max(l.Left, r.Left) - x;
    } else {
        result.LeftOut = true;
        result.RightOut = true;
        x = std::min(l.Right, r.Right);
        w = std::max(l.Right, r.Right) + LinkStubLength - x;
    }
    const int y = std::min(l.Top, r.Top);
    const int h = std::max(l.Bottom, r.Bottom) - y;
    if (w < LinkStubLength) {
        // The windows are too close for both stubs: they cross each other.
        x = x + w - LinkStubLength;
        w = 2 * LinkStubLength - w;
    }
    // Room around the line for the end marks, the cardinality marks above it and the flags.
    result.Bounds = QRect(x - 2, y - 20, w + 4, h + 41);
    return result;
}

void EndPoints(const TznEdgeRect& rect, bool out, QPoint& endPoint, QPoint& stubPoint) {
    const int y = (rect.Top + rect.Bottom) / 2;
    const int x = out ? rect.Right : rect.Left;
    endPoint = QPoint(x, y);
    stubPoint = QPoint(out ? x + LinkStubLength : x - LinkStubLength, y);
}

TznQueryBuilderPointArray ComputePoints(const TznEdgeRect& left, bool leftOut,
                                        const TznEdgeRect& right, bool rightOut) {
    TznQueryBuilderPointArray points;
    EndPoints(left, leftOut, points[0], points[1]);
    EndPoints(right, rightOut, points[3], points[2]);
    return points;
}

TznLinkLayout LayoutLink(const TznEdgeRect& left, const TznEdgeRect& right) {
    TznLinkLayout layout;
    layout.Place = RecalcBounds(left, right);
    const QPoint toItem = -layout.Place.Bounds.topLeft();
    layout.Points = ComputePoints(OffsetEdgeRect(left, toItem), layout.Place.LeftOut,
                                  OffsetEdgeRect(right, toItem), layout.Place.RightOut);
    return layout;
}

namespace {

bool Between(int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Bisection along the longer axis of a slanted segment, on the Manhattan distance from the
// point to the segment's point at each coordinate. That distance is convex along the axis, so
// comparing t with t + 1 tells which half holds the nearest point. It is taken without rounding
// the other coordinate: rounded, it has level steps away from the nearest point, and the search
// then took the wrong half and missed points two pixels from a steep line.
bool HitSlanted(QPoint a, QPoint b, QPoint p, int distance) {
    const bool alongX = std::abs(b.x() - a.x()) >= std::abs(b.y() - a.y());
    const int a0 = alongX ? a.x() : a.y();
    const int a1 = alongX ? a.y() : a.x();
    const int b0 = alongX ? b.x() : b.y();
    const int b1 = alongX ? b.y() : b.x();
    const int p0 = alongX ? p.x() : p.y();
    const int p1 = alongX ? p.y() : p.x();
    // Distances are kept multiplied by the run along the axis, so they stay exact integers.
    const long long run = b0 - a0;
    const long long scale = run < 0 ? -run : run;
    auto distanceAt = [&](int t) {
        const long long across =
            (static_cast<long long>(a1 - p1) * run + static_cast<long long>(t - a0) * (b1 - a1)) *
            (run < 0 ? -1 : 1);
        return std::llabs(t - p0) * scale + std::llabs(across);
    };
    const long long limit = static_cast<long long>(distance) * scale;
    int lo = std::min(a0, b0);
    int hi = std::max(a0, b0);
    long long next = 0;
    for (;;) {
        const int t = lo + (hi - lo) / 2;
        const long long here = distanceAt(t);
        if (here <= limit) return true;
        next = distanceAt(t + 1);
        if (hi - lo <= 1) break;  // this was the probe after the last halving
        if (here <= next) {
            hi = t;
        } else {
            lo = t;
        }
    }
    return next <= limit;
}

}  // namespace

int HitSegment(const TznQueryBuilderPointArray& points, QPoint point, int distance) {
    for (int i = 0; i < 3; ++i) {
        const QPoint a = points[i];
        const QPoint b = points[i + 1];
        bool hit;
        if (a.x() == b.x()) {
            hit = Between(point.y(), a.y(), b.y()) && std::abs(point.x() - a.x()) <= distance;
        } else if (a.y() == b.y()) {
            hit = Between(point.x(), a.x(), b.x()) && std::abs(point.y() - a.y()) <= distance;
        } else {
            hit = HitSlanted(a, b, point, distance);
        }
        if (hit) return i;
    }
    return -1;
}
