// The design area: its content (background picture, link lines), the selection, link hit
// tests, automatic placement, the link label and drops from outside the designer.
#include "designer/widgets/znQBWorkArea.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "designer/model/znLink.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znQBStrings.h"

void AddRemoveAndEditMenuItems(TznQueryBuilder& control, TznQueryBuilderControlOwner* object) {
    control.AddMenuItem(
        nullptr, LoadQBString(qbsRemove),
        [](TznMenuItem& item) {
            if (item.Object) item.Object->Delete();
        },
        false, false, true, object);
    QPointer<TznQueryBuilder> owner(&control);
    control.AddMenuItem(
        nullptr, LoadQBString(qbsEditDialog),
        [owner](TznMenuItem& item) {
            if (!item.Object || !owner) return;
            TznModalRun run(owner);
            item.Object->Edit();
        },
        true, false, true, object);
}

void EditModally(TznQueryBuilder& control, TznQueryBuilderControlOwner* object) {
    if (!object) return;
    control.Guard([&] {
        TznModalRun run(&control);
        object->Edit();
    });
}

const char* const TessalyObjectMimeType = "application/x-tessaly-object";

namespace {

// The content of a work area: fill colour and built-in picture of the control's darkness, then
// the links, under the windows (its child widgets). Mouse input that reaches it hit no window.
class TznWorkAreaContent : public QWidget {
public:
    TznWorkAreaContent(TznQueryBuilder* control, TznQueryBuilderWorkArea* area)
        : QWidget(area), Control(control), Area(area) {
        setAutoFillBackground(false);
    }

    // Room for every window, so the area scrolls to the furthest one.
    QSize minimumSizeHint() const override {
        QRect bounds;
        for (QObject* child : children())
            if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(child))
                bounds |= window->geometry();
        return bounds.isEmpty() ? QSize(0, 0) : QSize(bounds.right() + 1, bounds.bottom() + 1);
    }
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const TznBkImageDarkness darkness = Control ? Control->GetBkImageDarkness() : bgidWhite;
        painter.fillRect(event->rect(), QColor::fromRgb(BackgroundFillColor(darkness)));
        painter.drawImage(QPoint(0, 0), BackgroundImage(darkness));
        if (!Area) return;
        for (TznQueryBuilderLinkControl* link : Area->LinkItems())
            if (link->IsVisible() && link->GetBounds().intersects(event->rect()))
                link->Paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (Area) Area->ContentPressed(event->position().toPoint(), event->button());
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (Area && event->button() == Qt::LeftButton)
            Area->ContentDoubleClicked(event->position().toPoint());
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (Area) Area->ContentContextMenu(event->pos(), event->globalPos());
        event->accept();
    }

private:
    QPointer<TznQueryBuilder> Control;
    QPointer<TznQueryBuilderWorkArea> Area;
};

// The area's focus frame: a line along the edges of the view while the area itself has the
// keyboard, drawn over the windows there; the mouse goes through it.
class TznAreaFocusFrame : public QWidget {
public:
    explicit TznAreaFocusFrame(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QPen pen(palette().color(QPalette::Active, QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// A widget inside a popup (a menu), which takes the keyboard only while it is open.
bool InPopup(const QWidget* widget) {
    return widget && widget->window() && widget->window()->windowType() == Qt::Popup;
}

}  // namespace

QString TznQueryBuilderWorkArea::KeysHint() {
    return QStringLiteral(
        "Space, Shift+Space: select the next or previous table or link\n"
        "Enter: its properties; Delete: remove it; Menu, Shift+F10: its menu\n"
        "Escape: nothing selected");
}

QString TznQueryBuilderWorkArea::FieldKeysHint() {
    return QStringLiteral(
        "Space: output the field\n"
        "Ctrl+L: link from the field; Ctrl+L on a field of another table draws the link\n"
        "Escape: no link");
}

TznQueryBuilderWorkArea::TznQueryBuilderWorkArea(TznUnionSubQueryTabSheet* sheet,
                                                 TznQueryBuilder* control)
    : QScrollArea(sheet), Control(control), Sheet(sheet) {
    setFrameStyle(QFrame::NoFrame);
    setWidgetResizable(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    setWidget(new TznWorkAreaContent(control, this));
    // The picture is drawn by the content; the viewport must not paint over it.
    viewport()->setAutoFillBackground(false);
    // The view moves while a thumb is dragged.
    horizontalScrollBar()->setTracking(true);
    verticalScrollBar()->setTracking(true);

    LinkLabel = new QLabel(this);
    LinkLabel->setText(LinkLabelText());
    LinkLabel->setCursor(Qt::PointingHandCursor);
    QFont font = LinkLabel->font();
    font.setBold(true);
    font.setUnderline(true);
    LinkLabel->setFont(font);
    QPalette palette = LinkLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    LinkLabel->setPalette(palette);
    LinkLabel->setAttribute(Qt::WA_TranslucentBackground);
    LinkLabel->adjustSize();
    LinkLabel->installEventFilter(this);
    PlaceLinkLabel();

    FocusFrame = new TznAreaFocusFrame(this);
    setToolTip(KeysHint());
    setAccessibleDescription(KeysHint());
    // The selection and a marked field belong to the keyboard while it is in the area or on a
    // menu of it; wherever else it goes, they go.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (Destroying || !now || InPopup(now)) return;
        const bool wasIn = old && (old == this || isAncestorOf(old));
        if (wasIn && now != this && !isAncestorOf(now)) KeyboardLeft();
    });
}

TznQueryBuilderWorkArea::~TznQueryBuilderWorkArea() {
    Destroying = true;
    // Deleting a widget with the focus moves it: the handler must not run on what is left.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    Selected = nullptr;
    // The items belong to their links' slots; they only forget this area.
    Links.clear();
    LinkSlots.clear();
}

TznQueryBuilderControlOwner* TznQueryBuilderWorkArea::GetPart() const {
    return Sheet ? Sheet->GetPart() : nullptr;
}

// ---- selection ----

void TznQueryBuilderWorkArea::SetSelectedControl(QObject* control, bool takeFocus) {
    SelectedByKeys = control && !takeFocus;
    QObject* previous = Selected.data();
    if (previous == control) return;
    auto* previousLink = qobject_cast<TznQueryBuilderLinkControl*>(previous);
    if (previousLink) previousLink->Repaint();
    Selected = control;
    if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(control)) {
        QWidget* focus = QApplication::focusWidget();
        if (takeFocus && !(focus && (focus == window || window->isAncestorOf(focus))))
            window->setFocus();
        window->RepaintFrame();
    } else if (auto* link = qobject_cast<TznQueryBuilderLinkControl*>(control)) {
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        link->Repaint();
    }
    if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(previous))
        window->RepaintFrame();
}

QObject* TznQueryBuilderWorkArea::KeyboardTarget() const {
    QObject* selected = Selected.data();
    if (auto* link = qobject_cast<TznQueryBuilderLinkControl*>(selected))
        return link->IsVisible() && link->IsLaidOut() ? link : nullptr;
    // A window selected with its field list is no longer the keyboard's once the area has it.
    return SelectedByKeys ? selected : nullptr;
}

void TznQueryBuilderWorkArea::SelectNextObject(bool forward) {
    std::vector<QObject*> objects;
    // The windows in the order Tab reaches their field lists.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (auto* list = qobject_cast<TznQueryBuilderDatasourceFieldsList*>(w))
            if (list->GetWindow() && list->GetWindow()->GetWorkArea() == this &&
                list->GetWindow()->isVisible())
                objects.push_back(list->GetWindow());
    for (TznQueryBuilderLinkControl* link : LinkItems())
        if (link->IsVisible() && link->IsLaidOut()) objects.push_back(link);
    if (objects.empty()) return;
    const auto at = std::find(objects.begin(), objects.end(), KeyboardTarget());
    const std::size_t count = objects.size();
    std::size_t next = forward ? 0 : count - 1;
    if (at != objects.end()) {
        const std::size_t index = std::size_t(at - objects.begin());
        next = forward ? (index + 1) % count : (index + count - 1) % count;
    }
    SetSelectedControl(objects[next], false);
}

void TznQueryBuilderWorkArea::focusInEvent(QFocusEvent* event) {
    QScrollArea::focusInEvent(event);
    PlaceFocusFrame();
    // Tab brings the keyboard to the area itself: what a field list had selected is not its.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        SetSelectedControl(nullptr);
}

void TznQueryBuilderWorkArea::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    // A menu of the area takes the keyboard only while it is open.
    if (event->reason() != Qt::PopupFocusReason && FocusFrame) FocusFrame->hide();
}

void TznQueryBuilderWorkArea::KeyboardLeft() {
    ClearLinkMark();
    SetSelectedControl(nullptr);
    if (FocusFrame && !hasFocus()) FocusFrame->hide();
}

void TznQueryBuilderWorkArea::PlaceFocusFrame() {
    if (!FocusFrame) return;
    if (!hasFocus()) {
        FocusFrame->hide();
        return;
    }
    FocusFrame->setGeometry(viewport()->geometry());
    FocusFrame->raise();
    FocusFrame->show();
}

// ---- links drawn by keys ----

void TznQueryBuilderWorkArea::MarkOrLinkField(TznQueryBuilderDatasourceFieldsList* list, int row) {
    TznQueryBuilderDataSourceControl* window = list ? list->GetWindow() : nullptr;
    if (!window || window->GetWorkArea() != this || row < 0 || row >= list->count() ||
        list->IsAllColumnsRow(row))
        return;
    TznQueryBuilderDatasourceFieldsList* marked = MarkList.data();
    const int markedRow = MarkRow;
    ClearLinkMark();
    // The same key on a field of another window: the link, as the drag makes it.
    if (marked && marked->GetWindow() != window) {
        list->LinkFields(marked, markedRow, row);
        return;
    }
    // The marked field again forgets it; another field of the same window is marked instead.
    if (marked == list && markedRow == row) return;
    MarkList = list;
    MarkRow = row;
    list->viewport()->update(list->visualItemRect(list->item(row)));
}

bool TznQueryBuilderWorkArea::HasLinkMark() const { return MarkList && MarkRow >= 0; }

bool TznQueryBuilderWorkArea::IsLinkMark(const TznQueryBuilderDatasourceFieldsList* list,
                                         int row) const {
    return list && MarkList.data() == list && MarkRow == row;
}

void TznQueryBuilderWorkArea::ClearLinkMark() {
    TznQueryBuilderDatasourceFieldsList* list = MarkList.data();
    const int row = MarkRow;
    MarkList = nullptr;
    MarkRow = -1;
    if (list && row >= 0 && row < list->count())
        list->viewport()->update(list->visualItemRect(list->item(row)));
}

bool TznQueryBuilderWorkArea::focusNextPrevChild(bool next) {
    // The scroll area's own step would scroll the focused window into view.
    return QWidget::focusNextPrevChild(next);
}

// ---- windows and links ----

std::vector<TznQueryBuilderDataSourceControl*> TznQueryBuilderWorkArea::Windows() const {
    std::vector<TznQueryBuilderDataSourceControl*> list;
    for (QObject* child : GetContent()->children())
        if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(child))
            list.push_back(window);
    return list;
}

QPoint TznQueryBuilderWorkArea::FindFreePosition(const QWidget* window) const {
    int available = viewport()->width();
    if (available <= 0 && Control) available = Control->width();
    if (available <= 0) available = 800;
    // The union navigation bar stands over the area's corner: no caption goes under it.
    const void* const barKey = &Placement;
    QRect bar;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* tab = qobject_cast<TznQueryTabSheet*>(w)) {
            QWidget* navBar = tab->GetUnionNavBar();
            if (navBar && navBar->isVisible() && navBar->width() > 0)
                bar = QRect(GetContent()->mapFromGlobal(navBar->mapToGlobal(QPoint(0, 0))),
                            navBar->size());
            break;
        }
    if (bar.isValid())
        Placement.Set(barKey, bar);
    else
        Placement.Remove(barKey);
    // The window placed is no obstacle to itself.
    const bool placed = window && Placement.Contains(window);
    if (placed) Placement.Remove(window);
    const int step = (Control ? Control->GetDefaultTableWidth() : 80) + 60;
    const bool snap = Control ? Control->SnapToGrid : false;
    const int grid = Control ? Control->GridSize : 0;
    const QPoint p =
        Placement.FindFreePosition(window ? window->size() : QSize(), available, step, snap, grid);
    if (placed) Placement.Set(window, window->geometry());
    return p;
}

void TznQueryBuilderWorkArea::WindowPlaced(const QWidget* window) {
    if (window && !Destroying) Placement.Set(window, window->geometry());
}

void TznQueryBuilderWorkArea::WindowGone(const QWidget* window) { Placement.Remove(window); }

QRect TznQueryBuilderWorkArea::ScreenToClientRect(const QRect& rect) const {
    const QPoint origin = GetContent()->mapToGlobal(QPoint(0, 0));
    return rect.translated(-origin);
}

std::vector<TznQueryBuilderLinkControl*> TznQueryBuilderWorkArea::LinkItems() const {
    std::vector<TznQueryBuilderLinkControl*> links;
    links.reserve(LinkSlots.size());
    for (TznQueryBuilderLinkControl* link : Links)
        if (link) links.push_back(link);
    return links;
}

void TznQueryBuilderWorkArea::AddLinkItem(TznQueryBuilderLinkControl* link) {
    if (!link || !LinkSlots.try_emplace(link, Links.size()).second) return;
    Links.push_back(link);
}

void TznQueryBuilderWorkArea::RemoveLinkItem(TznQueryBuilderLinkControl* link) {
    const auto slot = LinkSlots.find(link);
    if (slot == LinkSlots.end()) return;
    const QRect bounds = link->GetBounds();
    Links[slot->second] = nullptr;
    LinkSlots.erase(slot);
    if (Links.size() > 2 * LinkSlots.size() + 16) {
        std::erase(Links, nullptr);
        for (std::size_t i = 0; i < Links.size(); ++i) LinkSlots[Links[i]] = i;
    }
    if (!Destroying && !bounds.isEmpty()) GetContent()->update(bounds);
}

TznQueryBuilderLinkControl* TznQueryBuilderWorkArea::LinkAt(QPoint contentPoint) const {
    // The last made lies on top.
    for (auto it = Links.rbegin(); it != Links.rend(); ++it)
        if (*it && (*it)->IsVisible() && (*it)->HitTest(contentPoint)) return *it;
    return nullptr;
}

bool TznQueryBuilderWorkArea::DeferLayout() {
    // Held for the control's batch: a load moves every window and adds every link, and the
    // whole area is laid out once when it ends.
    if (!Control || !Control->GetLayoutBatch().Defer(this, TznLayoutBatch::TKind::WorkArea,
                                                     [this] { AlignControls(); }))
        return false;
    // Every window made or moved in the batch would ask for its own paint, and the painter
    // looks at every sibling above each window asking: the content paints once at the end.
    if (!UpdatesHeld && GetContent()->updatesEnabled()) {
        UpdatesHeld = true;
        GetContent()->setUpdatesEnabled(false);
    }
    return true;
}

void TznQueryBuilderWorkArea::RealignLinks() {
    if (DeferLayout()) return;
    for (TznQueryBuilderLinkControl* link : Links)
        if (link && link->IsVisible()) link->RecalcBounds();
}

void TznQueryBuilderWorkArea::RealignLinksOf(const QWidget* window) {
    if (DeferLayout()) return;
    const auto* moved = qobject_cast<const TznQueryBuilderDataSourceControl*>(window);
    TznDatasource* datasource = moved ? moved->GetDatasource() : nullptr;
    for (TznQueryBuilderLinkControl* link : Links)
        if (link && link->IsVisible() &&
            (!datasource || link->GetLink()->GetLeftDatasource() == datasource ||
             link->GetLink()->GetRightDatasource() == datasource))
            link->RecalcBounds();
}

void TznQueryBuilderWorkArea::WindowMoved(const QWidget* window) {
    if (DeferLayout()) return;
    PlaceLinkLabel();
    RealignLinksOf(window);
    UpdateContentSize();
}

void TznQueryBuilderWorkArea::RealignLink(TznQueryBuilderLinkControl* link) {
    if (DeferLayout()) return;
    if (link->IsVisible()) link->RecalcBounds();
}

void TznQueryBuilderWorkArea::AlignControls() {
    if (DeferLayout()) return;
    if (UpdatesHeld) {
        UpdatesHeld = false;
        ReleaseUpdates();
    }
    PlaceLinkLabel();
    RealignLinks();
    UpdateContentSize();
}

void TznQueryBuilderWorkArea::ReleaseUpdates() {
    // Enabling the content's updates would ask every widget below it for a paint, one more
    // dirty widget each, which the painter compares with every sibling above it: the widgets
    // below are enabled quietly and the content asks once, for itself and all of them.
    QWidget* content = GetContent();
    std::vector<QWidget*> below;
    for (QObject* child : content->children())
        if (auto* w = qobject_cast<QWidget*>(child)) below.push_back(w);
    while (!below.empty()) {
        QWidget* w = below.back();
        below.pop_back();
        if (w->isWindow() || w->testAttribute(Qt::WA_ForceUpdatesDisabled)) continue;
        w->setAttribute(Qt::WA_UpdatesDisabled, false);
        for (QObject* child : w->children())
            if (auto* c = qobject_cast<QWidget*>(child)) below.push_back(c);
    }
    content->setUpdatesEnabled(true);
}

void TznQueryBuilderWorkArea::UpdateContentSize() { GetContent()->updateGeometry(); }

void TznQueryBuilderWorkArea::PlaceLinkLabel() {
    if (!LinkLabel) return;
    const QRect client = viewport()->geometry();
    LinkLabel->move(LinkLabel->x() > 0 ? LinkLabel->x() : 5,
                    client.bottom() + 1 - LinkLabel->height() - 5);
    LinkLabel->raise();
    // The label stands above the content: where a window reaches its corner (a small control),
    // it steps aside rather than being drawn over the window.
    bool covered = false;
    for (TznQueryBuilderDataSourceControl* window : Windows())
        if (window->isVisibleTo(GetContent()) &&
            QRect(GetContent()->mapTo(this, window->pos()), window->size())
                .intersects(LinkLabel->geometry()))
            covered = true;
    LinkLabel->setVisible(!covered);
}

void TznQueryBuilderWorkArea::OpenLinkLabel() { OpenUrl(LinkLabelTarget()); }

void TznQueryBuilderWorkArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    AlignControls();
    PlaceFocusFrame();
}

void TznQueryBuilderWorkArea::scrollContentsBy(int dx, int dy) {
    // The content moves as a whole, windows and links with it; the label stays.
    QScrollArea::scrollContentsBy(dx, dy);
    PlaceLinkLabel();
}

bool TznQueryBuilderWorkArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LinkLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        LinkLabel->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        OpenLinkLabel();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

// ---- mouse and keys ----

void TznQueryBuilderWorkArea::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    QScrollArea::mousePressEvent(event);
}

void TznQueryBuilderWorkArea::ContentPressed(QPoint contentPoint, Qt::MouseButton button) {
    setFocus(Qt::MouseFocusReason);
    if (button != Qt::LeftButton && button != Qt::RightButton) return;
    // A press on a link selects it; on the empty area, nothing stays selected.
    if (TznQueryBuilderLinkControl* link = LinkAt(contentPoint))
        link->MouseDown();
    else
        SetSelectedControl(nullptr);
}

void TznQueryBuilderWorkArea::ContentDoubleClicked(QPoint contentPoint) {
    if (!Control) return;
    if (TznQueryBuilderLinkControl* link = LinkAt(contentPoint)) {
        link->DblClick();
        return;
    }
    TznQueryBuilderControlOwner* part = GetPart();
    if (!part) return;
    Control->Guard([&] {
        TznModalRun run(Control);
        part->EditProperties(TznFormPosition::poMainFormCenter);
    });
}

void TznQueryBuilderWorkArea::ContentContextMenu(QPoint contentPoint, QPoint globalPoint) {
    if (!Control) return;
    if (TznQueryBuilderLinkControl* link = LinkAt(contentPoint)) {
        link->ShowPopupMenu(globalPoint);
        return;
    }
    ShowAreaMenu(globalPoint);
}

void TznQueryBuilderWorkArea::ShowAreaMenu(QPoint globalPoint) {
    TznQueryBuilderControlOwner* part = GetPart();
    if (!Control || !part) return;
    Control->Guard([&] {
        // The union part's design-area menu; a stand-in part offers its own menu.
        auto* unionPart = dynamic_cast<TznUnionSubQuery*>(part);
        TznPopupMenu* menu = unionPart ? unionPart->GetDesignAreaPopupMenu() : part->GetPopupMenu();
        if (menu) Control->PopupMenuAt({globalPoint.x(), globalPoint.y()});
    });
    // A command that shows another union part (one added, this one removed) hides or frees
    // this area: the keyboard goes on to the design area of the part shown then.
    if (QMenu* shown = Control->GetServices().GetLastMenu()) {
        const QPointer<TznQueryBuilder> control(Control);
        const QPointer<TznQueryBuilderWorkArea> area(this);
        connect(shown, &QObject::destroyed, Control, [control, area] {
            if (!control || (area && area->isVisible())) return;
            if (TznUnionSubQueryTabSheet* panel = control->GetActivePanel())
                panel->GetWorkArea()->setFocus(Qt::OtherFocusReason);
        });
    }
}

void TznQueryBuilderWorkArea::contextMenuEvent(QContextMenuEvent* event) {
    // The pointer's requests land on the content; the keyboard's reach the focused area.
    if (!IsKeyboardMenuRequest(*event)) {
        QScrollArea::contextMenuEvent(event);
        return;
    }
    event->accept();
    KeyboardContextMenu();
}

void TznQueryBuilderWorkArea::KeyboardContextMenu() {
    if (!Control) return;
    // The menu of what the keyboard is on, at it; the area's own in the middle of its view.
    QObject* target = KeyboardTarget();
    if (auto* link = qobject_cast<TznQueryBuilderLinkControl*>(target)) {
        link->ShowPopupMenu(GetContent()->mapToGlobal(link->MiddlePoint()));
        return;
    }
    if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(target)) {
        window->ShowPopupMenu(window->mapToGlobal(window->ClientRect().topLeft()));
        return;
    }
    ShowAreaMenu(viewport()->mapToGlobal(viewport()->rect().center()));
}

void TznQueryBuilderWorkArea::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QObject* target = KeyboardTarget();
    auto* link = qobject_cast<TznQueryBuilderLinkControl*>(target);
    auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(target);
    const int key = event->key();
    if (key == Qt::Key_Delete && mods == Qt::NoModifier && link && Control) {
        TznLink* model = link->GetLink();
        const std::uint64_t id = Control->ObjectId(model);
        Control->Guard([&] {
            if (Control->ObjectById(id) && !model->IsDestroying()) model->Delete();
        });
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete && mods == Qt::NoModifier && window &&
        QApplication::mouseButtons() == Qt::NoButton) {
        window->DeferredRelease();
        event->accept();
        return;
    }
    if (key == Qt::Key_Space && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        SelectNextObject(mods == Qt::NoModifier);
        event->accept();
        return;
    }
    // Enter does what a double click does: on the selection, else on the area.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        event->accept();
        if (link)
            link->DblClick();
        else if (window)
            window->EditDatasource();
        else if (Control && GetPart())
            Control->Guard([&] {
                TznModalRun run(Control);
                GetPart()->EditProperties(TznFormPosition::poMainFormCenter);
            });
        return;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier && (Selected || HasLinkMark())) {
        ClearLinkMark();
        SetSelectedControl(nullptr);
        event->accept();
        return;
    }
    QScrollArea::keyPressEvent(event);
}

// ---- drops from outside the designer ----

bool TznQueryBuilderWorkArea::AcceptsDrag(QDropEvent* event, QPoint& contentPoint) const {
    if (!Control || !event->mimeData() || !event->mimeData()->hasFormat(TessalyObjectMimeType))
        return false;
    contentPoint = GetContent()->mapFrom(this, event->position().toPoint());
    return true;
}

void TznQueryBuilderWorkArea::dragEnterEvent(QDragEnterEvent* event) {
    QPoint p;
    if (AcceptsDrag(event, p) && Control->DoDragOver(event->source(), p.x(), p.y()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TznQueryBuilderWorkArea::dragMoveEvent(QDragMoveEvent* event) {
    QPoint p;
    if (AcceptsDrag(event, p) && Control->DoDragOver(event->source(), p.x(), p.y()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TznQueryBuilderWorkArea::dropEvent(QDropEvent* event) {
    QPoint p;
    if (!AcceptsDrag(event, p)) {
        event->ignore();
        return;
    }
    Control->DoDragDrop(event->source(), p.x(), p.y());
    event->acceptProposedAction();
}
