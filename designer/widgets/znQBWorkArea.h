// The design area of a union part: a scroll area whose content shows the background picture,
// the link lines and, as child widgets above them, the datasource windows. It keeps the
// selection (one window or one link), hit-tests the links itself (they are items, not
// widgets), places new windows, carries the link label in its bottom-left corner and hands
// drops from outside the designer to the control.
//
// Window positions are kept in content coordinates, so a window keeps its place however the
// view is scrolled.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <unordered_map>
#include <vector>

#include "designer/widgets/znQBWindowGeometry.h"

class TznQueryBuilder;
class TznUnionSubQueryTabSheet;
class TznQueryBuilderControlOwner;
class TznQueryBuilderDataSourceControl;
class TznQueryBuilderLinkControl;
class TznQueryBuilderDatasourceFieldsList;

// The "Remove" and "Edit..." (default) items of a design-area object (a datasource window's,
// a link's) in the control's shared menu.
void AddRemoveAndEditMenuItems(TznQueryBuilder& control, TznQueryBuilderControlOwner* object);
// The object's property dialog centred on the main form, as a modal run of the control, with
// the control's error guard.
void EditModally(TznQueryBuilder& control, TznQueryBuilderControlOwner* object);

// Drops from outside the designer (the host's object tree) carry this type.
extern const char* const TessalyObjectMimeType;

class TznQueryBuilderWorkArea : public QScrollArea {
    Q_OBJECT
public:
    TznQueryBuilderWorkArea(TznUnionSubQueryTabSheet* sheet, TznQueryBuilder* control);
    ~TznQueryBuilderWorkArea() override;
    TznQueryBuilder* GetControl() const { return Control; }
    TznUnionSubQueryTabSheet* GetSheet() const { return Sheet; }
    // The union part whose area this is.
    TznQueryBuilderControlOwner* GetPart() const;
    // The scrolled content: windows are its children, links are painted on it.
    QWidget* GetContent() const { return widget(); }
    QLabel* GetLinkLabel() const { return LinkLabel; }

    // ---- selection ----
    // A datasource window, a link item or nullptr; not owned. A window selected with
    // takeFocus gets the keyboard (its field list); without it the keyboard stays on the
    // area, whose keys then act on the window (the walk with Space).
    void SetSelectedControl(QObject* control, bool takeFocus = true);
    QObject* SelectedControl() const { return Selected.data(); }
    bool IsBeingDestroyed() const { return Destroying; }
    // The object the area's own keys (Menu, Enter, Delete) act on: a selected link, or a
    // window selected while the keyboard stayed on the area; nullptr for the area itself.
    QObject* KeyboardTarget() const;
    // Space and Shift+Space: the next or previous window or link, in the order Tab reaches
    // the windows, then the links in the order they were made; round from the end.
    void SelectNextObject(bool forward);

    // ---- links drawn by keys ----
    // Ctrl+L on a field marks it; Ctrl+L on a field of another window draws the link from the
    // marked field to it, as a drag from the one onto the other does. Escape, or the keyboard
    // leaving the area, forgets the mark.
    void MarkOrLinkField(TznQueryBuilderDatasourceFieldsList* list, int row);
    void ClearLinkMark();
    bool HasLinkMark() const;
    // Whether a field list's row is the marked one (drawn so).
    bool IsLinkMark(const TznQueryBuilderDatasourceFieldsList* list, int row) const;
    // The keys of the area and of its field lists, as their tooltips name them.
    static QString KeysHint();
    static QString FieldKeysHint();

    // ---- windows and links ----
    // Where a new window without a stored place goes (content coordinates).
    QPoint FindFreePosition(const QWidget* window) const;
    // A placed window's geometry, as automatic placement sees it; a window counts as an
    // obstacle from its first placement (a stored place, automatic placement, a move on
    // screen) until it goes.
    void WindowPlaced(const QWidget* window);
    void WindowGone(const QWidget* window);
    // A rectangle from screen coordinates to content coordinates.
    QRect ScreenToClientRect(const QRect& rect) const;
    std::vector<TznQueryBuilderDataSourceControl*> Windows() const;
    // The link items in the order they were made.
    std::vector<TznQueryBuilderLinkControl*> LinkItems() const;
    void AddLinkItem(TznQueryBuilderLinkControl* link);
    void RemoveLinkItem(TznQueryBuilderLinkControl* link);
    // The topmost link whose line passes within reach of a content point, or nullptr.
    TznQueryBuilderLinkControl* LinkAt(QPoint contentPoint) const;

    // The after-layout step: the label goes to its corner, every link recomputes its path, and
    // the content grows to hold every window.
    void AlignControls();
    // Only the links recompute their paths (a window moved or its list scrolled).
    void RealignLinks();
    // Only the links with an end at this window (it moved, sized or scrolled its list).
    void RealignLinksOf(const QWidget* window);
    // A window moved or was sized: the label's corner, its links and the content's size.
    void WindowMoved(const QWidget* window);
    // Only this link (it is new or changed).
    void RealignLink(TznQueryBuilderLinkControl* link);

    // ---- commands (also the content's mouse handling) ----
    void ContentPressed(QPoint contentPoint, Qt::MouseButton button);
    void ContentDoubleClicked(QPoint contentPoint);
    void ContentContextMenu(QPoint contentPoint, QPoint globalPoint);
    // The Menu key or Shift+F10 on the focused area: the selected link's or window's menu at
    // it, else the area's menu.
    void KeyboardContextMenu();
    // The area's own menu (the union part's) at a screen point.
    void ShowAreaMenu(QPoint globalPoint);
    void OpenLinkLabel();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Focusing a window never scrolls the area.
    bool focusNextPrevChild(bool next) override;

private:
    bool AcceptsDrag(QDropEvent* event, QPoint& contentPoint) const;
    // Inside the control's batch holds a whole layout of the area for its end: true.
    bool DeferLayout();
    void PlaceLinkLabel();
    void UpdateContentSize();
    void ReleaseUpdates();

    // The keyboard left the area and all it holds (not for a menu of it).
    void KeyboardLeft();
    void PlaceFocusFrame();

    TznQueryBuilder* Control;
    TznUnionSubQueryTabSheet* Sheet;
    QLabel* LinkLabel = nullptr;
    // Drawn over the view's edges while the area itself has the keyboard.
    QWidget* FocusFrame = nullptr;
    QPointer<QObject> Selected;
    bool SelectedByKeys = false;  // selected with the keyboard staying on the area
    QPointer<TznQueryBuilderDatasourceFieldsList> MarkList;
    int MarkRow = -1;
    // Made order, owned by the links' slots. A link that goes leaves an empty slot, so neither
    // adding nor removing one reads the others; the slots close up once half are empty.
    std::vector<TznQueryBuilderLinkControl*> Links;
    std::unordered_map<const TznQueryBuilderLinkControl*, std::size_t> LinkSlots;
    // The placed windows and the navigation bar, kept for placement between placements.
    mutable TznPlacementIndex Placement;
    bool Destroying = false;
    bool UpdatesHeld = false;  // the content's paints, held for the end of the control's batch
};
