// Automatic placement as its rules read, written plainly for tests to hold the kept placement
// index to: every column walked from the top, each step scanning every other window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <vector>

#include "designer/widgets/znQBWindowGeometry.h"

namespace placementrules {

inline QPoint PlaceByTheRules(QSize w, const std::vector<QRect>& others, int available,
                              int columnStep, bool snap, int grid) {
    const int gapY = std::max(PlacementGapY - (snap && grid >= 1 ? grid - 1 : 0), 0);
    auto below = [&](int next, int y) {
        if (snap && grid >= 1) {
            next -= next % grid;
            if (next <= y) next = (y / grid + 1) * grid;
        }
        return next <= y ? y + 1 : next;
    };
    auto columnY = [&](int x) {
        int y = 10;
        for (;;) {
            // Of the windows the candidate covers or comes too close to, the one reaching
            // lowest; else one standing exactly at the candidate's corner.
            const QRect candidate(x, y, std::max(w.width(), 1), std::max(w.height(), 1));
            const QRect* lowest = nullptr;
            for (const QRect& r : others)
                if (candidate.intersects(
                        r.adjusted(-PlacementGapX, -gapY, PlacementGapX, gapY)) &&
                    (!lowest || r.bottom() > lowest->bottom()))
                    lowest = &r;
            if (!lowest)
                for (const QRect& r : others)
                    if (r.topLeft() == candidate.topLeft()) lowest = &r;
            if (!lowest) return y;
            y = below(lowest->y() + lowest->height() + 20, y);
        }
    };
    QPoint best(10, -1);
    for (int x = 10; x + w.width() < available; x += std::max(columnStep, 1)) {
        const int y = columnY(x);
        if (best.y() < 0 || y < best.y()) best = QPoint(x, y);
    }
    if (best.y() < 0) best.setY(columnY(10));
    return best;
}

}  // namespace placementrules
