// The line of one link in a design area. It is an item of the work area, not a widget: the
// area paints it in its content under the datasource windows, asks it to recompute its path
// when windows move or scroll, and hit-tests it. The item belongs to the link's control slot
// in the model; the handle the model holds frees it.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "designer/model/znQBServices.h"
#include "designer/widgets/znQBLinkGeometry.h"
#include "designer/widgets/znQBLinkPainters.h"

class QPainter;
class TznLink;
class TznQueryBuilderWorkArea;

class TznQueryBuilderLinkControl : public QObject {
    Q_OBJECT
public:
    TznQueryBuilderLinkControl(TznLink& link, TznQueryBuilderWorkArea* workArea);
    ~TznQueryBuilderLinkControl() override;

    TznLink* GetLink() const { return Link; }
    TznQueryBuilderWorkArea* GetWorkArea() const { return WorkArea.data(); }
    // Place in the area's content and the four points in the item's own coordinates; valid
    // only while both windows exist.
    const TznLinkLayout& GetLayout() const { return Layout; }
    bool IsLaidOut() const { return LaidOut; }
    QRect GetBounds() const { return LaidOut ? Layout.Place.Bounds : QRect(); }
    bool IsVisible() const { return Visible; }
    void SetVisible(bool visible);
    bool IsFocused() const;

    // Recomputes the path from the two field rows; repaints what changed.
    void RecalcBounds();
    // Asks the area to lay this link out (held for the end of a batch).
    void RequestRealign();
    // Paints the link on the area's content painter.
    void Paint(QPainter& canvas) const;
    // Whether a content point lies within reach of the line.
    bool HitTest(QPoint contentPoint) const;
    // The middle of the line between the stubs, in the area's content coordinates.
    QPoint MiddlePoint() const;
    void Repaint();

    // User actions.
    void MouseDown();
    void DblClick();
    void ShowPopupMenu(QPoint globalPoint);

private:
    bool RowRect(bool left, TznEdgeRect& rect) const;

    TznLink* Link;
    QPointer<TznQueryBuilderWorkArea> WorkArea;
    TznLinkLayout Layout;
    bool LaidOut = false;
    bool Visible = true;
};

// The model's handle of a link item.
class TznLinkControlHandle : public IznModelControl {
public:
    explicit TznLinkControlHandle(TznQueryBuilderLinkControl* item) : Item(item) {}
    ~TznLinkControlHandle() override;
    void SetVisible(bool visible) override;
    bool IsBeingDestroyed() const override { return Item.isNull(); }
    void Repaint() override;
    TznQueryBuilderLinkControl* GetItem() const { return Item.data(); }

private:
    QPointer<TznQueryBuilderLinkControl> Item;
};
