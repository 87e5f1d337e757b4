// The design area's pure geometry: caption layout, hit test, snapping, automatic placement.
#include "designer/widgets/znQBWindowGeometry.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <limits>

QFont SmallCaptionFont() {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    return font;
}

TznDesignMetrics DesignMetrics() {
    TznDesignMetrics m;
    m.FrameWidth = 4;
    m.FrameHeight = 4;
    m.SmallCaptionHeight = std::max(16, QFontMetrics(SmallCaptionFont()).height() + 4);
    if (QStyle* style = QApplication::style())
        m.ScrollBarExtent = style->pixelMetric(QStyle::PM_ScrollBarExtent);
    m.ButtonSize = 14;
    return m;
}

QRect CaptionRect(int windowWidth, const TznDesignMetrics& m) {
    return QRect(m.FrameWidth, m.FrameHeight, std::max(windowWidth - 2 * m.FrameWidth, 0),
                 m.SmallCaptionHeight);
}

QRect CaptionButtonRect(const QRect& caption, int index, int size) {
    const int gap = index == 2 ? 1 : 0;
    const int right = caption.left() + caption.width() - 2 * gap - size * index;
    return QRect(right - size, caption.top() + 1, size, size);
}

QRect IconZoneRect(const QRect& caption, int size) {
    return QRect(caption.left(), caption.top() + 1, size, size);
}

int WindowHitTest(QPoint p, QSize window, const TznDesignMetrics& m, bool derivedTable,
                  bool iconShown) {
    if (p.x() < 0 || p.y() < 0 || p.x() >= window.width() || p.y() >= window.height())
        return whNowhere;
    const bool left = p.x() < m.FrameWidth;
    const bool right = p.x() >= window.width() - m.FrameWidth;
    const bool top = p.y() < m.FrameHeight;
    const bool bottom = p.y() >= window.height() - m.FrameHeight;
    // Corners take a little more than the frame, as a sizing frame does.
    const int corner = m.SmallCaptionHeight;
    const bool nearLeft = p.x() < corner;
    const bool nearRight = p.x() >= window.width() - corner;
    const bool nearTop = p.y() < corner;
    const bool nearBottom = p.y() >= window.height() - corner;
    if (top) return nearLeft ? whTopLeft : nearRight ? whTopRight : whTop;
    if (bottom) return nearLeft ? whBottomLeft : nearRight ? whBottomRight : whBottom;
    if (left) return nearTop ? whTopLeft : nearBottom ? whBottomLeft : whLeft;
    if (right) return nearTop ? whTopRight : nearBottom ? whBottomRight : whRight;
    const QRect caption = CaptionRect(window.width(), m);
    if (!caption.contains(p)) return whClient;
    if (CaptionButtonRect(caption, 0, m.ButtonSize).contains(p)) return whClose;
    if (CaptionButtonRect(caption, 1, m.ButtonSize).contains(p)) return whMinButton;
    if (derivedTable && CaptionButtonRect(caption, 2, m.ButtonSize).contains(p)) return whMaxButton;
    if (iconShown && IconZoneRect(caption, m.ButtonSize).contains(p)) return whSysMenu;
    return whCaption;
}

QRect SnapWindowGeometry(const QRect& proposed, const QRect& current, int grid) {
    int x = proposed.x();
    int y = proposed.y();
    int w = proposed.width();
    int h = proposed.height();
    if (grid > 0) {
        // Truncating remainders, as the window's position may be negative while dragged.
        const int dx = x % grid;
        const int dy = y % grid;
        x -= dx;
        y -= dy;
        if (w != current.width()) w += dx;
        if (h != current.height()) h += dy;
    }
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return QRect(x, y, w, h);
}

QSize ConstrainWindowSize(QSize size, int minHeight) {
    return QSize(
        std::clamp(size.width(), DatasourceMinWidth, DatasourceMaxWidth),
        std::clamp(size.height(), std::min(minHeight, DatasourceMaxHeight), DatasourceMaxHeight));
}

namespace {

// The next candidate y below a window whose step below is next: lowered to the grid when
// snapping, and always below y so a walk only goes down.
int StepBelow(int next, int y, int snapStep) {
    if (snapStep >= 1) {
        next -= next % snapStep;
        if (next <= y) next = (y / snapStep + 1) * snapStep;
    }
    return next <= y ? y + 1 : next;
}

}  // namespace

void TznPlacementIndex::Set(const void* id, const QRect& r) {
    const auto it = Obstacles.find(id);
    if (it != Obstacles.end() && it->second.Rect == r) return;
    Remove(id);
    Add(id, r);
}

void TznPlacementIndex::Add(const void* id, const QRect& r) {
    if (GapY < 0) GapY = PlacementGapY;
    TObstacle o;
    o.Rect = r;
    const int next = r.y() + std::max(r.height(), 0) + 20;
    const QRect kept = r.adjusted(-PlacementGapX, -GapY, PlacementGapX, GapY);
    o.HasKept = !kept.isNull();
    TKept k{};
    if (o.HasKept) {
        const QRect n = kept.normalized();
        k = {n.left(), n.right(), n.top(), n.bottom(), next};
        o.ByTop = ByTop.emplace(k.Top, k);
    }
    o.ByCorner = ByCorner.emplace(std::pair(r.y(), r.x()), next);
    Obstacles.emplace(id, o);
    Forget(o.HasKept ? &k : nullptr, r.topLeft());
}

void TznPlacementIndex::Remove(const void* id) {
    const auto it = Obstacles.find(id);
    if (it == Obstacles.end()) return;
    const TObstacle o = it->second;
    TKept k{};
    if (o.HasKept) {
        k = o.ByTop->second;
        ByTop.erase(o.ByTop);
    }
    ByCorner.erase(o.ByCorner);
    Obstacles.erase(it);
    Forget(o.HasKept ? &k : nullptr, o.Rect.topLeft());
}

void TznPlacementIndex::Forget(const TKept* k, QPoint corner) {
    // Named members, not a structured binding: clang 14 cannot capture a binding.
    for (auto& entry : Walks) {
        const auto& key = entry.first;
        std::vector<TStep>& steps = entry.second.Steps;
        std::size_t keep = steps.size();
        // A kept rectangle is seen by the steps whose candidate reaches its top, in the column.
        if (k && k->Left <= key.X + key.Width - 1 && k->Right >= key.X)
            keep = std::partition_point(steps.begin(), steps.end(),
                                        [&](const TStep& s) {
                                            return s.Y + key.Height - 1 < k->Top;
                                        }) -
                   steps.begin();
        // A window's corner by the step standing exactly there.
        if (corner.x() == key.X)
            keep = std::min<std::size_t>(
                keep, std::partition_point(steps.begin(), steps.end(),
                                           [&](const TStep& s) { return s.Y < corner.y(); }) -
                          steps.begin());
        if (keep < steps.size()) {
            steps.resize(keep);
            entry.second.Done = false;
        }
    }
}

// The y a window of size w gets in the column at x: below every window standing exactly there
// and below every window the new one would cover or come closer to than the gaps (windows grow
// past the default width where their texts need it, so a column's neighbour may reach into
// it). A sweep down the obstacles in order of their tops: of those the candidate reaches, the
// one reaching lowest decides the next y. The sweep resumes where the remembered walk still
// holds, so each obstacle is looked at about once per walk however many windows are placed.
int TznPlacementIndex::ColumnY(int x, QSize w, bool snap, int step, int gapY) {
    const int width = std::max(w.width(), 1);
    const int height = std::max(w.height(), 1);
    const int snapStep = snap && step >= 1 ? step : 0;
    const TWalkKey key{x, width, height, snapStep, gapY};
    auto found = Walks.find(key);
    if (found == Walks.end()) {
        // Windows of many sizes would keep many walks: past a bound they start again.
        if (Walks.size() >= 256) Walks.clear();
        found = Walks.emplace(key, TWalk{}).first;
    }
    TWalk& walk = found->second;
    if (walk.Done) return walk.Steps.back().Y;
    TStep s{10, std::numeric_limits<int>::min(), false, 0, 0};
    if (!walk.Steps.empty()) {
        s = walk.Steps.back();
        walk.Steps.pop_back();
    }
    for (;;) {
        walk.Steps.push_back(s);
        const int reach = s.Y + height - 1;
        for (auto it = ByTop.upper_bound(s.Through); it != ByTop.end() && it->first <= reach;
             ++it) {
            const TKept& k = it->second;
            if (k.Left > x + width - 1 || k.Right < x) continue;
            if (!s.Reached || k.Bottom > s.Lowest) {
                s.Lowest = k.Bottom;
                s.LowestNext = k.Next;
                s.Reached = true;
            }
        }
        s.Through = reach;
        if (s.Reached && s.Lowest >= s.Y) {
            s.Y = StepBelow(s.LowestNext, s.Y, snapStep);
            continue;
        }
        const auto there = ByCorner.find(std::pair(s.Y, x));
        if (there != ByCorner.end()) {
            s.Y = StepBelow(there->second, s.Y, snapStep);
            continue;
        }
        walk.Done = true;
        return s.Y;
    }
}

QPoint TznPlacementIndex::FindFreePosition(QSize w, int availableWidth, int columnStep,
                                           bool snapToGrid, int gridSize) {
    const int step = std::max(columnStep, 1);
    // Above and below every window, what the step of height + 20 leaves once lowered to the grid.
    const int gapY = std::max(PlacementGapY - (snapToGrid && gridSize >= 1 ? gridSize - 1 : 0), 0);
    if (gapY != GapY) {
        // The kept rectangles are made again with the other gap.
        std::vector<std::pair<const void*, QRect>> all;
        all.reserve(Obstacles.size());
        for (const auto& [id, o] : Obstacles) all.emplace_back(id, o.Rect);
        Obstacles.clear();
        ByTop.clear();
        ByCorner.clear();
        Walks.clear();
        GapY = gapY;
        for (const auto& [id, r] : all) Add(id, r);
    }
    bool found = false;
    QPoint best;
    for (int x = 10; x + w.width() < availableWidth; x += step) {
        const int y = ColumnY(x, w, snapToGrid, gridSize, gapY);
        if (!found || y < best.y()) {
            best = QPoint(x, y);
            found = true;
        }
    }
    if (!found) best = QPoint(10, ColumnY(10, w, snapToGrid, gridSize, gapY));
    return best;
}

QPoint FindFreePosition(QSize w, const std::vector<QRect>& others, int availableWidth,
                        int columnStep, bool snapToGrid, int gridSize) {
    TznPlacementIndex index;
    for (const QRect& r : others) index.Set(&r, r);
    return index.FindFreePosition(w, availableWidth, columnStep, snapToGrid, gridSize);
}
