// The in-process drag of the designer (a field to a field, a field to the grid, navigation bar
// items): the source starts it once the mouse moved past the threshold, the controller follows
// the mouse while the source holds the grab, asks the widget under the cursor (or its nearest
// registered ancestor) whether it accepts, shows the accept or refuse cursor and drops on
// release. Escape cancels; a source that goes during the drag ends it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

// Whether a target takes a source at a point in the target's coordinates (testable alone).
using TznDropAccepts = std::function<bool(QObject* source, QPoint local)>;
using TznDropPerform = std::function<void(QObject* source, QPoint local)>;

class TznDragController : public QObject {
    Q_OBJECT
public:
    static TznDragController& Instance();

    // True when the mouse moved far enough from the press to start a drag.
    static bool PastThreshold(QPoint pressGlobal, QPoint nowGlobal);

    // Registers a widget as a drop target; the registration goes with the widget.
    void RegisterTarget(QWidget* target, TznDropAccepts accepts, TznDropPerform drop);
    void UnregisterTarget(QWidget* target);

    // Starts a drag of source; false while another drag runs.
    bool Start(QWidget* source);
    bool IsDragging() const { return Dragging; }
    QWidget* GetSource() const { return Source.data(); }
    // The target the cursor is over and whether it accepts (after the last move).
    QWidget* GetCurrentTarget() const { return Target.data(); }
    bool GetAccepting() const { return Accepting; }
    // Ends the drag without a drop.
    void Cancel();

    // Results of the last finished drag, for the sources' bookkeeping.
    bool LastDropped() const { return Dropped; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TTarget {
        TznDropAccepts Accepts;
        TznDropPerform Drop;
    };
    TznDragController() = default;
    QWidget* FindTarget(QPoint global) const;
    void Follow(QPoint global);
    void Finish(bool drop, QPoint global);

    std::map<QWidget*, TTarget> Targets;
    QPointer<QWidget> Source;
    QPointer<QWidget> Target;
    QMetaObject::Connection SourceGone;
    bool Dragging = false;
    bool Accepting = false;
    bool Dropped = false;
};
