// Geometry of the design area as pure functions: the metrics of a datasource window's frame
// and small caption, where its caption buttons and kind icon lie, what a point on the window
// hits, how a move or a resize snaps to the grid, and where automatic placement puts a new
// window. The widgets call these; tests and benchmarks call them directly.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class QFont;

// The few system metrics the window's frame is drawn with, taken from one place.
struct TznDesignMetrics {
    int FrameWidth = 4;   // sizing frame, left and right
    int FrameHeight = 4;  // sizing frame, top and bottom
    int SmallCaptionHeight = 16;
    int ScrollBarExtent = 16;
    int ButtonSize = 14;  // caption buttons and the kind icon zone
};

// The metrics of the running style: the frame is 4 pixels, the caption the title font's height
// plus 4 and at least 16, the scroll bar the style's extent. Needs a QGuiApplication.
TznDesignMetrics DesignMetrics();
// The font of the small caption.
QFont SmallCaptionFont();

// What a point of a datasource window hits, numbered as the window's hit test reports it.
enum TznWindowHit : int {
    whNowhere = 0,
    whClient = 1,
    whCaption = 2,
    whSysMenu = 5,    // the kind icon
    whMinButton = 8,  // collapse / expand
    whMaxButton = 9,  // open a derived table's tab
    whLeft = 10,
    whRight = 11,
    whTop = 12,
    whTopLeft = 13,
    whTopRight = 14,
    whBottom = 15,
    whBottomLeft = 16,
    whBottomRight = 17,
    whClose = 20,
};

// The caption band in window coordinates.
QRect CaptionRect(int windowWidth, const TznDesignMetrics& m);
// Button 0 close, 1 collapse/expand, 2 open: right-aligned in the caption, the open button one
// gap of 2 pixels further left.
QRect CaptionButtonRect(const QRect& caption, int index, int size);
// The kind icon's zone at the caption's left.
QRect IconZoneRect(const QRect& caption, int size);

// The hit test of a window of the given size: the frame's edges and corners for sizing, then
// within the caption the buttons (open only with a derived table), the icon (only when one is
// drawn), the rest of the caption, else the client area.
int WindowHitTest(QPoint p, QSize window, const TznDesignMetrics& m, bool derivedTable,
                  bool iconShown);

// A window's geometry after a move or resize to proposed, from current: with a grid above 0
// the position is lowered to a multiple of it and, on the sides that are resized, the
// remainder added to the size so the far edges stay where the user put them; then the
// position is kept at or right of and below the content origin.
QRect SnapWindowGeometry(const QRect& proposed, const QRect& current, int grid);

// Size constraints of a datasource window.
constexpr int DatasourceMinWidth = 64;
constexpr int DatasourceMaxWidth = 400;
constexpr int DatasourceMaxHeight = 500;
QSize ConstrainWindowSize(QSize size, int minHeight);

// The room automatic placement keeps around other windows: two link stubs and their marks
// side by side, the step between stacked windows above and below.
constexpr int PlacementGapX = 2 * 16 + 8;
constexpr int PlacementGapY = 20;

// Where automatic placement puts a window of size w among the others of the same area (and
// other obstacles, such as the union navigation bar, given as rectangles too). Columns start
// at x = 10 and step by columnStep while the window fits the available width; in a column y
// starts at 10 and moves below every window standing exactly there or that the new window
// would cover or come closer to than the gaps above (by its height + 20, lowered to the grid
// when snapping with a step of 1 or more, and never back to a y already passed). Stepping
// past a covered window goes beyond the literal rule, which only steps past a window standing
// exactly at the candidate's corner: kept on purpose, since windows widen past the default
// width where their texts need it and would otherwise be covered. The column with the
// smallest y wins, the leftmost on a tie; when no column fits, the first column at its y.
QPoint FindFreePosition(QSize w, const std::vector<QRect>& others, int availableWidth,
                        int columnStep, bool snapToGrid, int gridSize);

// The same placement over obstacles kept between placements, as a work area keeps its
// windows: placing each of n windows by sorting or scanning all the others made a load of n
// tables cost n squared. Obstacles are kept by the top of their kept rectangle, and the walk
// down each column is remembered per column and window size: a change of an obstacle drops
// only the steps of the walks that could have seen it (those whose candidate reaches its top),
// so placing one more window below the others resumes each walk at its last steps. Every
// place a walk passed is taken for every taller window too, so the first walk of a new height
// starts where the walk of the next lower height in its column stands; walks are forgotten
// least recently used first, so a mix of many heights never starts the walks from the top.
class TznPlacementIndex {
public:
    // At most walks remembered walks are kept.
    explicit TznPlacementIndex(std::size_t walks = 4096)
        : WalkCapacity(std::max<std::size_t>(walks, 1)) {}
    // Adds the obstacle id with rectangle r, or moves it there.
    void Set(const void* id, const QRect& r);
    void Remove(const void* id);
    bool Contains(const void* id) const { return Obstacles.count(id) > 0; }
    std::size_t Size() const { return Obstacles.size(); }
    // FindFreePosition above, over the obstacles kept here.
    QPoint FindFreePosition(QSize w, int availableWidth, int columnStep, bool snapToGrid,
                            int gridSize);
    // How many obstacles the walks have looked at so far: the work placing has done.
    std::size_t Looks() const { return LookCount; }

private:
    struct TKept {
        int Left, Right, Top, Bottom;  // inclusive, normalised
        int Next;                      // the y below the window: y + height + 20
    };
    struct TObstacle {
        QRect Rect;
        bool HasKept;  // a null kept rectangle intersects nothing
        std::multimap<int, TKept>::iterator ByTop;
        std::multimap<std::pair<int, int>, int>::iterator ByCorner;
    };
    // Where a column's walk stands before a step: the candidate y, the obstacles taken so far
    // (those whose top the earlier candidates reached) and the lowest of them in the column.
    struct TStep {
        int Y;
        int Through;  // tops up to here are taken
        bool Reached;
        int Lowest, LowestNext;
    };
    // The height comes last, so the walks of one column and width stand together by height.
    struct TWalkKey {
        int X, Width, Snap;  // Snap: the grid step when snapping, else 0
        int GapY, Height;
        auto operator<=>(const TWalkKey&) const = default;
    };
    struct TWalk {
        std::vector<TStep> Steps;  // the last one is the answer when Done
        bool Done = false;
        std::list<TWalkKey>::iterator Use;
    };
    void Add(const void* id, const QRect& r);
    // Drops the steps of every walk that could have seen a change of kept rectangle k (or of
    // a window standing at corner).
    void Forget(const TKept* k, QPoint corner);
    TWalk& WalkFor(const TWalkKey& key);
    int ColumnY(int x, QSize w, bool snap, int step, int gapY);

    int GapY = -1;  // kept rectangles are made with this gap; another gap rebuilds them
    std::unordered_map<const void*, TObstacle> Obstacles;
    std::multimap<int, TKept> ByTop;
    std::multimap<std::pair<int, int>, int> ByCorner;  // (y, x) -> the y below the window
    std::map<TWalkKey, TWalk> Walks;
    std::list<TWalkKey> Uses;  // the most recently used walk first
    static constexpr std::size_t KeptSteps = 64;
    std::size_t WalkCapacity;
    int WidestWalk = 1;  // the widest column any walk was made for
    std::size_t LookCount = 0;
};
