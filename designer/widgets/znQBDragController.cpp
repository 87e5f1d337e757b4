// The designer's drag controller: an application event filter while a drag runs, the
// override cursor for accept and refuse, and the registry of drop targets.
#include "designer/widgets/znQBDragController.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

// Created on the first call; the pointer is never deleted here, so the controller lasts until the
// process ends.
TznDragController& TznDragController::Instance() {
    static TznDragController* controller = new TznDragController();
    return *controller;
}

// Uses Manhattan distance: a press at (0,0) and a move to (6,5) gives 11, which starts a drag when
// the start distance is 10.
bool TznDragController::PastThreshold(QPoint pressGlobal, QPoint nowGlobal) {
    return (nowGlobal - pressGlobal).manhattanLength() >= QApplication::startDragDistance();
}

void TznDragController::RegisterTarget(QWidget* target, TznDropAccepts accepts,
                                       TznDropPerform drop) {
    if (!target) return;
    const bool known = Targets.count(target) != 0;
    Targets[target] = {std::move(accepts), std::move(drop)};
    // Only the first registration connects destroyed, so registering again swaps the callbacks
    // without stacking erase handlers.
    if (!known)
        connect(target, &QObject::destroyed, this,
                [this, target] { Targets.erase(static_cast<QWidget*>(target)); });
}

void TznDragController::UnregisterTarget(QWidget* target) { Targets.erase(target); }

bool TznDragController::Start(QWidget* source) {
    if (Dragging || !source) return false;
    // Dropped is reset here, so LastDropped describes only the latest drag.
    Dragging = true;
    Dropped = false;
    Accepting = false;
    Source = source;
    Target = nullptr;
    // The saved connection lets a source destroyed mid-drag cancel it; Finish disconnects it.
    SourceGone = connect(source, &QObject::destroyed, this, [this] { Cancel(); });
    // An application-wide filter sees the mouse and key events of every widget while the source
    // holds the grab.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::ForbiddenCursor);
    return true;
}

QWidget* TznDragController::FindTarget(QPoint global) const {
    // Climbs from the widget under the point through its parents, so a child of a registered
    // widget resolves to that ancestor.
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget())
        if (Targets.count(w)) return w;
    return nullptr;
}

void TznDragController::Follow(QPoint global) {
    QWidget* target = FindTarget(global);
    Target = target;
    Accepting = false;
    if (target) {
        const TTarget& t = Targets.at(target);
        // A target without an Accepts callback refuses; Accepts gets the point in the target's
        // coordinates.
        Accepting = t.Accepts && t.Accepts(Source.data(), target->mapFromGlobal(global));
    }
    QApplication::changeOverrideCursor(Accepting ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void TznDragController::Finish(bool drop, QPoint global) {
    if (!Dragging) return;
    // Cleared first, so a nested Cancel from the destroyed signal returns at once.
    Dragging = false;
    qApp->removeEventFilter(this);
    disconnect(SourceGone);
    QApplication::restoreOverrideCursor();
    if (drop && Source) {
        QWidget* target = FindTarget(global);
        if (target) {
            // A copy rather than a reference, so the callbacks stay valid even if Drop changes
            // Targets.
            const TTarget t = Targets.at(target);
            const QPoint local = target->mapFromGlobal(global);
            // Acceptance is checked again at the release point instead of reusing the last Follow
            // result.
            if (t.Accepts && t.Accepts(Source.data(), local) && t.Drop) {
                Dropped = true;
                t.Drop(Source.data(), local);
            }
        }
    }
    Source = nullptr;
    Target = nullptr;
    Accepting = false;
}

void TznDragController::Cancel() { Finish(false, QPoint()); }

bool TznDragController::eventFilter(QObject* watched, QEvent* event) {
    if (!Dragging) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseMove:
            // Mouse events reach every widget up the chain; follow each position once.
            if (watched->isWidgetType()) {
                Follow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                // Returning true swallows the event, so widgets under the cursor never see moves
                // or the release.
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched->isWidgetType()) {
                Finish(true, static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                Cancel();
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}
