// Where a link between two field rows lies and where its line runs: the bounds of its item in
// the design area, its four points, and the hit test on its three segments. Pure functions on
// plain values, so the link item, the painters' tests and the benchmarks share one copy.
#pragma once

#include <QPoint>
#include <QRect>
#include <array>

// A rectangle as the designer's window geometry gives it: Right and Bottom are the first
// column and row outside, so Right - Left is the width.
struct TznEdgeRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    friend bool operator==(const TznEdgeRect&, const TznEdgeRect&) = default;
};

TznEdgeRect OffsetEdgeRect(const TznEdgeRect& rect, QPoint by);

// The four points of a link, in its item's own coordinates: the left end on the left window's
// edge, 16 pixels out from it, 16 pixels out from the right window's edge, the right end.
using TznQueryBuilderPointArray = std::array<QPoint, 4>;

// How far a stub leaves a window before the line turns.
constexpr int LinkStubLength = 16;
// How near the mouse must come to the line for the link to take it.
constexpr int LinkHitDistance = 6;

// What a datasource window knows of one of its field rows. A name that is empty stands for the
// caption strip; a name the list does not hold gives no row.
struct TznFieldRowInput {
    bool CaptionStrip = false;
    bool Found = false;
    int ItemTop = 0;     // the item's row in the window's client coordinates
    int ItemBottom = 0;  // (may reach beyond the list when the list is scrolled)
    int ListBottom = 0;  // bottom of the list, which fills the client area
    int ClientWidth = 0;
    int CaptionHeight = 0;  // small caption height
    int FrameWidth = 0;     // width of the sizing frame
    bool IncludeFrame = false;
};

// The row rectangle of a field in the window's client coordinates: the row spanning the list,
// its top and bottom kept within the list; the caption strip above the client area for an
// empty name; all zero for a name not found. With the frame, the sides widen by its width.
TznEdgeRect FieldRowRect(const TznFieldRowInput& input);

// Where the link item goes and which way each end leaves its window.
struct TznLinkBounds {
    QRect Bounds;           // in design-area coordinates
    bool LeftOut = false;   // the left end leaves through its window's right edge
    bool RightOut = false;  // the right end leaves through its window's right edge
};

// Bounds from the two row rectangles (frame included) in design-area coordinates.
TznLinkBounds RecalcBounds(const TznEdgeRect& left, const TznEdgeRect& right);

// The end point on the row's edge at its vertical middle, and the point a stub further out.
void EndPoints(const TznEdgeRect& rect, bool out, QPoint& endPoint, QPoint& stubPoint);

// The four points from the two row rectangles in the item's own coordinates.
TznQueryBuilderPointArray ComputePoints(const TznEdgeRect& left, bool leftOut,
                                        const TznEdgeRect& right, bool rightOut);

// Bounds and points together, from row rectangles in design-area coordinates; the points are
// in the item's own coordinates, as painters and the hit test take them.
struct TznLinkLayout {
    TznLinkBounds Place;
    TznQueryBuilderPointArray Points;
};
TznLinkLayout LayoutLink(const TznEdgeRect& left, const TznEdgeRect& right);

// Index of the first of the three segments that passes within distance of point, or -1.
int HitSegment(const TznQueryBuilderPointArray& points, QPoint point, int distance);
