// The design area: its content (background picture, link lines), the selection, link hit
// tests, automatic placement, the link label and drops from outside the designer.
#include "designer/widgets/znQBWorkArea.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "designer/model/znLink.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDatasourceControl.h"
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

}  // namespace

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
}

TznQueryBuilderWorkArea::~TznQueryBuilderWorkArea() {
    Destroying = true;
    Selected = nullptr;
    // The items belong to their links' slots; they only forget this area.
    Links.clear();
    LinkSlots.clear();
}

TznQueryBuilderControlOwner* TznQueryBuilderWorkArea::GetPart() const {
    return Sheet ? Sheet->GetPart() : nullptr;
}

// ---- selection ----

void TznQueryBuilderWorkArea::SetSelectedControl(QObject* control) {
    QObject* previous = Selected.data();
    if (previous == control) return;
    auto* previousLink = qobject_cast<TznQueryBuilderLinkControl*>(previous);
    if (previousLink) previousLink->Repaint();
    Selected = control;
    if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(control)) {
        QWidget* focus = QApplication::focusWidget();
        if (!(focus && (focus == window || window->isAncestorOf(focus)))) window->setFocus();
        window->RepaintFrame();
    } else if (auto* link = qobject_cast<TznQueryBuilderLinkControl*>(control)) {
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        link->Repaint();
    }
    if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(previous))
        window->RepaintFrame();
}

void TznQueryBuilderWorkArea::focusOutEvent(QFocusEvent* event) {
    QScrollArea::focusOutEvent(event);
    if (Destroying) return;
    QWidget* next = QApplication::focusWidget();
    // Focus leaving the application, or going to a window of this area, keeps the selection.
    if (!next || next == this || isAncestorOf(next)) return;
    SetSelectedControl(nullptr);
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
    if (TznQueryBuilderLinkControl* link = LinkAt(contentPoint)) link->MouseDown();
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
    // The selection's menu at the selection, else the area's own in the middle of its view.
    if (auto* link = qobject_cast<TznQueryBuilderLinkControl*>(Selected.data());
        link && link->IsVisible() && link->IsLaidOut()) {
        link->ShowPopupMenu(GetContent()->mapToGlobal(link->MiddlePoint()));
        return;
    }
    if (auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(Selected.data())) {
        window->ShowPopupMenu(window->mapToGlobal(window->ClientRect().topLeft()));
        return;
    }
    ShowAreaMenu(viewport()->mapToGlobal(viewport()->rect().center()));
}

void TznQueryBuilderWorkArea::keyPressEvent(QKeyEvent* event) {
    auto* link = qobject_cast<TznQueryBuilderLinkControl*>(Selected.data());
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier && link && Control) {
        TznLink* model = link->GetLink();
        const std::uint64_t id = Control->ObjectId(model);
        Control->Guard([&] {
            if (Control->ObjectById(id) && !model->IsDestroying()) model->Delete();
        });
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
