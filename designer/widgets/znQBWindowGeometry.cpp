// The design area's pure geometry: caption layout, hit test, snapping, automatic placement.
#include "designer/widgets/znQBWindowGeometry.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>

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

// The others as automatic placement sees them, sorted once per placement: each one's kept
// rectangle (the window with the room for link stubs and marks around it, normalised as
// QRect::intersects treats it) in order of its top, and each one's own rectangle in order of
// its y for the "standing exactly there" rule.
struct TPlacementObstacles {
    struct TKept {
        int Left, Right, Top, Bottom;  // inclusive
        int Next;                      // the y below the window: y + height + 20
    };
    std::vector<TKept> ByTop;
    std::vector<QRect> ByY;

    TPlacementObstacles(const std::vector<QRect>& others, int gapY) {
        ByTop.reserve(others.size());
        for (const QRect& r : others) {
            const QRect kept = r.adjusted(-PlacementGapX, -gapY, PlacementGapX, gapY);
            if (kept.isNull()) continue;  // intersects nothing
            const QRect k = kept.normalized();
            ByTop.push_back(
                {k.left(), k.right(), k.top(), k.bottom(), r.y() + std::max(r.height(), 0) + 20});
        }
        std::sort(ByTop.begin(), ByTop.end(),
                  [](const TKept& a, const TKept& b) { return a.Top < b.Top; });
        ByY = others;
        std::sort(ByY.begin(), ByY.end(),
                  [](const QRect& a, const QRect& b) { return a.y() < b.y(); });
    }
};

// The y a window of size w gets in the column at x: below every window standing exactly there
// and below every window the new one would cover or come closer to than the gaps (windows grow
// past the default width where their texts need it, so a column's neighbour may reach into
// it). One sweep down the obstacles in order of their tops: of those the candidate reaches,
// the one reaching lowest decides the next y, so each obstacle is looked at once.
int ColumnY(int x, QSize w, const TPlacementObstacles& obstacles, bool snap, int step) {
    const int width = std::max(w.width(), 1);
    const int height = std::max(w.height(), 1);
    auto below = [&](int next, int y) {
        if (snap && step >= 1) {
            next -= next % step;
            if (next <= y) next = (y / step + 1) * step;
        }
        return next <= y ? y + 1 : next;
    };
    int y = 10;
    std::size_t taken = 0;     // obstacles by top that the candidate has reached
    std::size_t standing = 0;  // obstacles by y above the candidate
    bool reached = false;
    int lowest = 0, lowestNext = 0;  // bottom and next y of the lowest one reached
    for (;;) {
        const auto& byTop = obstacles.ByTop;
        for (; taken < byTop.size() && byTop[taken].Top <= y + height - 1; ++taken) {
            const auto& k = byTop[taken];
            if (k.Left > x + width - 1 || k.Right < x) continue;
            if (!reached || k.Bottom > lowest) {
                lowest = k.Bottom;
                lowestNext = k.Next;
                reached = true;
            }
        }
        if (reached && lowest >= y) {
            y = below(lowestNext, y);
            continue;
        }
        const auto& byY = obstacles.ByY;
        while (standing < byY.size() && byY[standing].y() < y) ++standing;
        bool there = false;
        for (std::size_t i = standing; i < byY.size() && byY[i].y() == y; ++i)
            if (byY[i].x() == x) {
                y = below(byY[i].y() + std::max(byY[i].height(), 0) + 20, y);
                there = true;
                break;
            }
        if (!there) return y;
    }
}

}  // namespace

QPoint FindFreePosition(QSize w, const std::vector<QRect>& others, int availableWidth,
                        int columnStep, bool snapToGrid, int gridSize) {
    const int step = std::max(columnStep, 1);
    // Above and below every window, what the step of height + 20 leaves once lowered to the grid.
    const int gapY = std::max(PlacementGapY - (snapToGrid && gridSize >= 1 ? gridSize - 1 : 0), 0);
    const TPlacementObstacles obstacles(others, gapY);
    bool found = false;
    QPoint best;
    for (int x = 10; x + w.width() < availableWidth; x += step) {
        const int y = ColumnY(x, w, obstacles, snapToGrid, gridSize);
        if (!found || y < best.y()) {
            best = QPoint(x, y);
            found = true;
        }
    }
    if (!found) best = QPoint(10, ColumnY(10, w, obstacles, snapToGrid, gridSize));
    return best;
}
