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

// The y a window of size w gets in the column at x: below every window standing exactly there
// and below every window the new one would cover (windows grow past the default width where
// their texts need it, so a column's neighbour may reach into it).
int ColumnY(int x, QSize w, const std::vector<QRect>& others, bool snap, int step) {
    int y = 10;
    // y only grows, past one window or to the next grid step each pass, so the loop ends.
    for (bool moved = true; moved;) {
        moved = false;
        const QRect candidate(x, y, std::max(w.width(), 1), std::max(w.height(), 1));
        for (const QRect& r : others) {
            const bool there = r.x() == x && r.y() == y;
            // Room around every window for the links' stubs and marks; above and below, what the
            // step of height + 20 leaves once lowered to the grid.
            const int gapY = std::max(PlacementGapY - (snap && step >= 1 ? step - 1 : 0), 0);
            const QRect kept = r.adjusted(-PlacementGapX, -gapY, PlacementGapX, gapY);
            if (!there && !candidate.intersects(kept)) continue;
            int next = r.y() + std::max(r.height(), 0) + 20;
            if (snap && step >= 1) {
                next -= next % step;
                if (next <= y) next = (y / step + 1) * step;
            }
            if (next <= y) next = y + 1;
            y = next;
            moved = true;
            break;
        }
    }
    return y;
}

}  // namespace

QPoint FindFreePosition(QSize w, const std::vector<QRect>& others, int availableWidth,
                        int columnStep, bool snapToGrid, int gridSize) {
    const int step = std::max(columnStep, 1);
    bool found = false;
    QPoint best;
    for (int x = 10; x + w.width() < availableWidth; x += step) {
        const int y = ColumnY(x, w, others, snapToGrid, gridSize);
        if (!found || y < best.y()) {
            best = QPoint(x, y);
            found = true;
        }
    }
    if (!found) best = QPoint(10, ColumnY(10, w, others, snapToGrid, gridSize));
    return best;
}
