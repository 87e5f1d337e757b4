// A datasource's window in the design area: a child widget of the area's content that draws
// its own sizing frame and small caption (kind icon, text, close, collapse/expand and, for a
// derived table, open buttons), moves by the caption and sizes by the frame with the grid's
// snapping, and holds the datasource's field list as its client area. Closing it, or Delete
// while it is selected, frees the datasource through a queued release bound to the window.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znQBServices.h"
#include "designer/model/znSelectList.h"
#include "designer/widgets/znQBLinkGeometry.h"
#include "designer/widgets/znQBResources.h"
#include "designer/widgets/znQBWindowGeometry.h"

class TznQueryBuilder;
class TznImageList;
class TznQueryBuilderWorkArea;
class TznQueryBuilderDatasourceFieldsList;

class TznQueryBuilderDataSourceControl : public QWidget, public IznDesignerComponent {
    Q_OBJECT
public:
    TznQueryBuilderDataSourceControl(TznDatasource& datasource, TznQueryBuilderWorkArea* workArea);
    ~TznQueryBuilderDataSourceControl() override;

    TznQueryBuilderControlOwner* GetModelOwner() const override;
    TznDatasource* GetDatasource() const { return Datasource; }
    TznQueryBuilderWorkArea* GetWorkArea() const { return WorkArea.data(); }
    TznQueryBuilderDatasourceFieldsList* GetFieldsList() const { return FieldsList; }
    TznQueryBuilder* GetControl() const;
    bool IsDerivedTable() const;

    // ---- geometry ----
    const TznDesignMetrics& Metrics() const { return M; }
    // The client area (the field list) in window coordinates.
    QRect ClientRect() const;
    // The row of a field in client coordinates (ASCII case ignored; an empty name gives the
    // caption strip, an unknown one an empty rectangle), optionally widened by the frame.
    TznEdgeRect GetFieldRect(const std::string& fieldName, bool includeFrame) const;
    // A rectangle in a control's client coordinates to screen coordinates.
    static QRect ClientToScreenRect(const QWidget* control, const QRect& rect);
    int GetMinHeight() const { return MinHeight; }
    bool IsCollapsed() const { return height() == MinHeight; }
    int HitTest(QPoint windowPoint) const;
    // Whether the kind icon is drawn: table icons on, and an image for the datasource's kind
    // in the add-objects options' small image list.
    bool IconShown() const;
    // Where the caption text is drawn (window coordinates).
    QRect CaptionTextRect() const;

    // Moves and sizes the window as a user drag would: snapped, clamped, constrained. The
    // datasource remembers the rectangle when the window goes (its SaveControlState).
    void SetWindowGeometry(const QRect& proposed);

    // ---- operations the datasource and the menus call ----
    // AutofitHeight, then the width fitted as ResetWidth gives it.
    void AutofitSize();
    void AutofitHeight();
    // The client width becomes the control's default table width, or what the caption and the
    // field names need where that is more (the window's width limits still hold).
    void ResetWidth();
    // The client width the caption (with its icon and buttons) and the longest field name
    // need to be drawn uncut.
    int NeededClientWidth() const;
    // The part of it the caption needs alone.
    int NeededCaptionWidth() const;
    void UpdateMinHeight();
    // Redraws the caption; a caption that no longer fits (a longer alias) widens the window,
    // within its limits.
    void RepaintFrame();
    void CollapseOrExpand();
    void OpenDerivedTable();
    // Posts the release of the datasource; it runs later, only while the window lives, and
    // frees the datasource only when that still exists.
    void DeferredRelease();
    // The window's (and its field list's) context menu.
    void ShowPopupMenu(QPoint globalPoint);
    void EditDatasource();
    // Field items: names in order, "*" first when the provider has all-columns items.
    void SetFieldNames(const std::vector<std::string>& names, bool allColumnsItem);
    // Check marks as the model keeps them; never treated as a user's toggle.
    void SetItemChecked(int index, bool checked);
    // The list's look from the control's table colour and font.
    void ApplyTableLook();
    // Button under the mouse, and pressed, for the hot and pushed looks (a hit code or 0).
    int HotHit() const { return Hot; }
    int PushedHit() const { return Pushed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The window's own menu on its caption, icon and frame; the request never reaches the
    // design area under the window.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

public:
    // Delete with no modifier and no button while selected; shared with the field list.
    bool HandleDeleteKey(QKeyEvent* event);
    void BringToFront();

private:
    void Activate();
    void Moved();
    void UpdateCursor(int hit);

public:
    // The window has its place (a stored one, automatic placement): from now on automatic
    // placement keeps other windows clear of it.
    void MarkPlaced();

private:

    TznDatasource* Datasource;
    QPointer<TznQueryBuilderWorkArea> WorkArea;
    TznQueryBuilderDatasourceFieldsList* FieldsList = nullptr;
    TznDesignMetrics M;
    int MinHeight = 0;
    int HeightBeforeCollapse = 0;
    bool Placed = false;
    int Hot = 0;
    int Pushed = 0;
    // A move or resize by the mouse: the hit that started it, the press point (global) and the
    // geometry then.
    int DragHit = 0;
    QPoint DragStart;
    QRect DragGeometry;
    // The icon's menu waits out the double-click interval: a double click on the icon edits
    // the datasource, and an open menu would take its second press.
    QTimer* IconMenuTimer = nullptr;
};

// The model's handle of a datasource window: the datasource places and fits the window through
// it, the select list sets its check marks through it.
class TznDatasourceControlHandle : public IznModelControl,
                                   public IznFieldCheckList,
                                   public IznDatasourceWindow {
public:
    explicit TznDatasourceControlHandle(TznQueryBuilderDataSourceControl* window)
        : Window(window) {}
    ~TznDatasourceControlHandle() override;
    void SetVisible(bool visible) override;
    bool IsBeingDestroyed() const override { return Window.isNull(); }
    void Repaint() override;
    void SetFieldChecked(int row, bool checked) override;
    void ApplyTableLook() override;
    void ShowFieldNames(const std::vector<std::string>& names, bool allColumnsItem) override;
    void GetBounds(int& left, int& top, int& width, int& height) const override;
    void MoveTo(int left, int top) override;
    void Resize(int width, int height) override;
    void AutofitSize() override;
    void ResetWidth() override;
    void PlaceFree() override;
    TznQueryBuilderDataSourceControl* GetWindow() const { return Window.data(); }

private:
    QPointer<TznQueryBuilderDataSourceControl> Window;
};
