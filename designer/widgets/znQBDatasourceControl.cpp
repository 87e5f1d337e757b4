// The datasource window: frame and caption painting, caption buttons with hot and pushed
// looks, moving and sizing by the mouse with the grid's snapping, collapse and expand, the
// menu, and the queued release that frees the datasource.
#include "designer/widgets/znQBDatasourceControl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "designer/model/znDatasources.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znQBStrings.h"

// ---- window ----

TznQueryBuilderDataSourceControl::TznQueryBuilderDataSourceControl(
    TznDatasource& datasource, TznQueryBuilderWorkArea* workArea)
    : QWidget(workArea ? workArea->GetContent() : nullptr),
      Datasource(&datasource),
      WorkArea(workArea),
      M(DesignMetrics()) {
    // Click focus only; focusInEvent passes the focus on to the field list. Mouse tracking lets
    // mouseMoveEvent see moves with no button down, which the hot buttons and sizing cursors need.
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Created before the tab-order walk, which reads the siblings' lists, and before
    // UpdateMinHeight, which reads its row height.
    FieldsList = new TznQueryBuilderDatasourceFieldsList(this);
    // Tab walks the area's windows right after the area itself, however late in the window's
    // life they come: a new one goes after the last of its siblings.
    if (workArea) {
        // Starts at the work area, so the first window follows the area itself.
        QWidget* previous = workArea;
        const QObjectList& siblings = workArea->GetContent()->children();
        // Walks the content's children from the end. This window is already a child, so it is
        // skipped. A sibling whose list is null is also skipped: a window's destructor nulls its
        // list.
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
            auto* window = qobject_cast<TznQueryBuilderDataSourceControl*>(*it);
            if (window && window != this && window->FieldsList) {
                previous = window->FieldsList;
                break;
            }
        }
        // setTabOrder only links widgets in the same top-level window.
        if (previous->window() == FieldsList->window()) QWidget::setTabOrder(previous, FieldsList);
    }
    // Single shot, started on a release over the icon and delayed by the double-click interval. A
    // double click stops it and edits the datasource instead of opening the menu.
    IconMenuTimer = new QTimer(this);
    IconMenuTimer->setSingleShot(true);
    connect(IconMenuTimer, &QTimer::timeout, this,
            [this] { ShowPopupMenu(mapToGlobal(ClientRect().topLeft())); });
    UpdateMinHeight();
    resize(DatasourceMinWidth + 36, MinHeight);
}

// Nothing here calls back into an area that is itself being destroyed. Focus inside this window
// moves to the area so it is not lost, and the area stops selecting this window.
TznQueryBuilderDataSourceControl::~TznQueryBuilderDataSourceControl() {
    TznQueryBuilderWorkArea* area = WorkArea.data();
    if (area && !area->IsBeingDestroyed()) {
        area->WindowGone(this);
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == this || isAncestorOf(focus))) area->setFocus();
        if (area->SelectedControl() == this) area->SetSelectedControl(nullptr);
    }
    // Nulled after deletion so that GetFieldRect, reached through RealignLinks below, no longer
    // looks up rows in a deleted list.
    delete FieldsList;
    FieldsList = nullptr;
    if (area && !area->IsBeingDestroyed()) {
        area->GetContent()->updateGeometry();
        area->RealignLinks();
    }
}

TznQueryBuilderControlOwner* TznQueryBuilderDataSourceControl::GetModelOwner() const {
    return Datasource;
}

TznQueryBuilder* TznQueryBuilderDataSourceControl::GetControl() const {
    return WorkArea ? WorkArea->GetControl() : nullptr;
}

bool TznQueryBuilderDataSourceControl::IsDerivedTable() const {
    return Datasource->GetModelObjectClass() == TznModelObjectClass::DataSourceQuery;
}

// Inside the frame and under the caption, clamped at zero. Example: frame 4 by 4, caption 16,
// window 100 by 60 gives top 20 and rect (4, 20, 92, 36).
QRect TznQueryBuilderDataSourceControl::ClientRect() const {
    const int top = M.FrameHeight + M.SmallCaptionHeight;
    return QRect(M.FrameWidth, top, std::max(width() - 2 * M.FrameWidth, 0),
                 std::max(height() - top - M.FrameHeight, 0));
}

// An empty name asks for the caption strip. A name not in the list leaves Found false, and
// FieldRowRect decides what that gives. ItemBottom adds 1 because QRect::bottom is inclusive.
TznEdgeRect TznQueryBuilderDataSourceControl::GetFieldRect(const std::string& fieldName,
                                                           bool includeFrame) const {
    TznFieldRowInput input;
    input.ClientWidth = ClientRect().width();
    input.CaptionHeight = M.SmallCaptionHeight;
    input.FrameWidth = M.FrameWidth;
    input.IncludeFrame = includeFrame;
    input.ListBottom = ClientRect().height();
    if (fieldName.empty()) {
        input.CaptionStrip = true;
    } else if (FieldsList) {
        const int row = FieldsList->FindField(fieldName);
        if (row >= 0) {
            const QRect r = FieldsList->visualItemRect(FieldsList->item(row));
            // The list fills the client area; its viewport may be inset by the list's frame.
            const QPoint offset = FieldsList->viewport()->mapTo(FieldsList, QPoint(0, 0));
            input.Found = true;
            input.ItemTop = r.top() + offset.y();
            input.ItemBottom = r.bottom() + 1 + offset.y();
        }
    }
    return FieldRowRect(input);
}

QRect TznQueryBuilderDataSourceControl::ClientToScreenRect(const QWidget* control,
                                                           const QRect& rect) {
    // A null control returns the rectangle unchanged.
    return control ? rect.translated(control->mapToGlobal(QPoint(0, 0))) : rect;
}

// The derived-table flag and the icon both change the caption's layout, so both go to the hit
// test.
int TznQueryBuilderDataSourceControl::HitTest(QPoint windowPoint) const {
    return WindowHitTest(windowPoint, size(), M, IsDerivedTable(), IconShown());
}

namespace {

// The add-objects options' small image list, when the kind has an image in it.
TznImageList* KindImages(TznQueryBuilder* control, const TznDatasource& datasource,
                         int& index) {
    // Null when there is no control, no small image list, or the chosen index falls outside the
    // list. IconShown then reports no icon.
    if (!control) return nullptr;
    const TznAddObjectFormOptions& options = control->GetAddObjectFormOptions();
    TznImageList* list = options.GetImageListSmall();
    if (!list) return nullptr;
    switch (datasource.GetKind()) {
        case dskView:
            index = options.GetImageIndexViews();
            break;
        case dskProcedure:
            index = options.GetImageIndexProcs();
            break;
        case dskDerivedTable:
            index = options.GetImageIndexQueries();
            break;
        // Tables, and any kind not listed, use the tables' image.
        default:
            index = options.GetImageIndexTables();
            break;
    }
    if (index < 0 || index >= list->Count()) return nullptr;
    return list;
}

}  // namespace

bool TznQueryBuilderDataSourceControl::IconShown() const {
    TznQueryBuilder* control = GetControl();
    int index = -1;
    return control && control->GetUseTableIcons() && KindImages(control, *Datasource, index);
}

// Text starts after the icon, if there is one, and stops at the left edge of the highest-numbered
// button. It keeps 1 pixel on the left and 3 on the right (right minus 1 minus 2, and a
// point-built QRect's right edge is inclusive).
QRect TznQueryBuilderDataSourceControl::CaptionTextRect() const {
    const QRect caption = CaptionRect(width(), M);
    int left = caption.left();
    if (IconShown()) left += GetControl()->GetAddObjectFormOptions().GetImageListSmall()->GetSize().width();
    const int buttons = IsDerivedTable() ? 3 : 2;
    const int right = CaptionButtonRect(caption, buttons - 1, M.ButtonSize).left();
    return QRect(QPoint(left + 1, caption.top()), QPoint(right - 1 - 2, caption.bottom()));
}

// ---- painting ----

namespace {

// Pushed wins over hot because it is assigned last. The close glyph turns red while hot or pushed.
void DrawCaptionButton(QPainter& p, const QRect& r, int glyph, bool hot, bool pushed,
                       const TznCaptionColors& colors) {
    QColor face = colors.ButtonFace;
    if (hot) face = colors.ButtonHot;
    if (pushed) face = colors.ButtonPushed;
    p.setPen(colors.ButtonEdge);
    p.setBrush(face);
    p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    const QColor ink =
        glyph == whClose && (hot || pushed) ? QColor(190, 30, 30) : colors.ButtonInk;
    p.setPen(QPen(ink, 1.5));
    // The 3.5 inset puts the 1.5-pixel strokes on half pixels. The pushed half-pixel shift is
    // undone at the end, so later painting is not offset.
    const QRectF g = QRectF(r).adjusted(3.5, 3.5, -3.5, -3.5);
    if (pushed) p.translate(0.5, 0.5);
    switch (glyph) {
        case whClose:
            p.drawLine(g.topLeft(), g.bottomRight());
            p.drawLine(g.topRight(), g.bottomLeft());
            break;
        case whMinButton:  // collapse: a bar at the bottom
            p.drawLine(QPointF(g.left(), g.bottom()), g.bottomRight());
            break;
        // whMinButton + 100 is a drawing code only; paintEvent picks it for the collapse button of
        // a collapsed window.
        case whMinButton + 100: {  // expand (restore): two frames
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(g.left() + 2, g.top(), g.width() - 2, g.height() - 2));
            p.setBrush(face);
            p.drawRect(QRectF(g.left(), g.top() + 2, g.width() - 2, g.height() - 2));
            break;
        }
        case whMaxButton:  // open: one frame with a thick top
            p.setPen(QPen(ink, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(g);
            p.drawLine(QPointF(g.left(), g.top() + 1), QPointF(g.right(), g.top() + 1));
            break;
        default:
            break;
    }
    if (pushed) p.translate(-0.5, -0.5);
}

}  // namespace

void TznQueryBuilderDataSourceControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The selected window is drawn with the active caption colours.
    const bool active = WorkArea && WorkArea->SelectedControl() == this;
    // The palette in use plays the system's caption colours, light or dark.
    const TznCaptionColors colors = CaptionColors(palette(), active);
    // The sizing frame.
    const QRect whole = rect();
    p.fillRect(whole, colors.Frame);
    p.setPen(colors.FrameEdge);
    p.setBrush(Qt::NoBrush);
    p.drawRect(whole.adjusted(0, 0, -1, -1));
    p.setPen(colors.FrameLight);
    p.drawLine(1, 1, whole.width() - 3, 1);
    p.drawLine(1, 1, 1, whole.height() - 3);
    // The caption band, active or inactive.
    const QRect caption = CaptionRect(width(), M);
    QLinearGradient band(caption.topLeft(), caption.topRight());
    band.setColorAt(0, colors.Band);
    band.setColorAt(1, colors.BandEnd);
    p.fillRect(caption, band);
    // The kind icon.
    int index = -1;
    // IconShown has already checked that KindImages returns a list. The call is repeated to get
    // the index. The icon sits at the frame's inner corner.
    if (IconShown()) {
        const TznImageList* images = KindImages(GetControl(), *Datasource, index);
        const QSize size = images->GetSize();
        images->Icon(index).paint(&p, QRect(QPoint(M.FrameWidth, M.FrameHeight), size));
    }
    // The buttons.
    const int buttons = IsDerivedTable() ? 3 : 2;
    for (int i = 0; i < buttons; ++i) {
        // Index 0 is close and 1 is collapse. Index 2, open, exists only for a derived table.
        const int code = i == 0 ? whClose : i == 1 ? whMinButton : whMaxButton;
        int glyph = code;
        if (code == whMinButton && IsCollapsed()) glyph = whMinButton + 100;
        const QRect r = CaptionButtonRect(caption, i, M.ButtonSize);
        // A pushed button looks pushed only while the pointer is still over it (Hot equals its
        // code). Dragging off shows it plain, and hot is not drawn on top of pushed.
        const bool pushed = Pushed == code && Hot == code;
        DrawCaptionButton(p, r, glyph, Hot == code && !pushed, pushed, colors);
    }
    // The caption text.
    const QRect text = CaptionTextRect();
    if (text.width() > 0) {
        p.setFont(SmallCaptionFont());
        // A refused field list is marked by the text, so the caption keeps its contrast.
        const bool refused = !Datasource->GetFieldListError().empty();
        p.setPen(colors.Text);
        const QString caption = (refused ? QStringLiteral("! ") : QString()) +
                                QString::fromStdString(Datasource->GetCaption());
        const QString elided = p.fontMetrics().elidedText(caption, Qt::ElideRight, text.width());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
}

// Widens the window so the whole caption fits, unless it is already at the maximum width.
// SetWindowGeometry still applies the size limits.
void TznQueryBuilderDataSourceControl::RepaintFrame() {
    const int need = NeededCaptionWidth();
    if (need > ClientRect().width() && width() < DatasourceMaxWidth)
        SetWindowGeometry(QRect(pos(), QSize(need + 2 * M.FrameWidth, height())));
    update();
}

// ---- geometry ----

void TznQueryBuilderDataSourceControl::SetWindowGeometry(const QRect& proposed) {
    // Grid 5 without a control. With a control, its grid size when snapping is on and 0 when it is
    // off.
    int grid = 5;
    if (TznQueryBuilder* control = GetControl()) grid = control->SnapToGrid ? control->GridSize : 0;
    QRect r = SnapWindowGeometry(proposed, geometry(), grid);
    const QSize size = ConstrainWindowSize(r.size(), MinHeight);
    // A window sized by its left or top edge keeps its right or bottom edge at the limits.
    if (size.width() != r.width() && r.x() != geometry().x() && r.width() != width())
        r.moveLeft(std::max(r.right() + 1 - size.width(), 0));
    if (size.height() != r.height() && r.y() != geometry().y() && r.height() != height())
        r.moveTop(std::max(r.bottom() + 1 - size.height(), 0));
    r.setSize(size);
    setGeometry(r);
    // A hidden window has its move and resize events only when shown.
    if (Placed && WorkArea) WorkArea->WindowPlaced(this);
}

// For positions set by code, such as MoveTo and PlaceFree, possibly while the window is still
// hidden.
void TznQueryBuilderDataSourceControl::MarkPlaced() {
    Placed = true;
    if (WorkArea) WorkArea->WindowPlaced(this);
}

void TznQueryBuilderDataSourceControl::Moved() {
    // A window moved on screen has its place, however it got there.
    if (isVisible()) Placed = true;
    if (Placed && WorkArea) WorkArea->WindowPlaced(this);
    // The links follow the window; the datasource takes the rectangle when the window goes.
    if (TznQueryBuilderWorkArea* area = WorkArea.data()) area->WindowMoved(this);
}

void TznQueryBuilderDataSourceControl::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    Moved();
}

// The list is kept over the client area, and the repaint covers the caption.
void TznQueryBuilderDataSourceControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (FieldsList) FieldsList->setGeometry(ClientRect());
    Moved();
    update();
}

// Frame top and bottom, caption, one row and 1 pixel: the collapsed height. Example: frame 4,
// caption 16, row 16 gives 8 + 16 + 16 + 1 = 41. Rows count as 16 without a list.
void TznQueryBuilderDataSourceControl::UpdateMinHeight() {
    const int item = FieldsList ? FieldsList->ItemHeight() : 16;
    MinHeight = 2 * M.FrameHeight + M.SmallCaptionHeight + item + 1;
}

void TznQueryBuilderDataSourceControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::StyleChange && event->type() != QEvent::FontChange) return;
    // Read before the metrics change, since afterwards the height no longer matches the new
    // minimum.
    const bool collapsed = IsCollapsed();
    M = DesignMetrics();
    UpdateMinHeight();
    if (collapsed) SetWindowGeometry(QRect(pos(), QSize(width(), MinHeight)));
}

// Every row, plus the list frame on both sides, plus the window frame and caption. Example: 5 rows
// of 16, list frame 1, window frame 4, caption 16: 82 + 8 + 16 = 106, then clamped by
// SetWindowGeometry.
void TznQueryBuilderDataSourceControl::AutofitHeight() {
    const int count = FieldsList ? FieldsList->count() : 0;
    const int client = count * (FieldsList ? FieldsList->ItemHeight() : 16) +
                       2 * (FieldsList ? FieldsList->frameWidth() : 0);
    const int h = client + 2 * M.FrameHeight + M.SmallCaptionHeight;
    SetWindowGeometry(QRect(pos(), QSize(width(), h)));
}

void TznQueryBuilderDataSourceControl::AutofitSize() {
    AutofitHeight();
    ResetWidth();
}

void TznQueryBuilderDataSourceControl::ResetWidth() {
    TznQueryBuilder* control = GetControl();
    // The control's default table width (80 without a control), or more when the caption or the
    // names need it.
    const int client = std::max(control ? control->GetDefaultTableWidth() : 80, NeededClientWidth());
    SetWindowGeometry(QRect(pos(), QSize(client + 2 * M.FrameWidth, height())));
}

int TznQueryBuilderDataSourceControl::NeededCaptionWidth() const {
    // Icon, text with its 1 and 2 pixel margins, the buttons.
    const int buttons = IsDerivedTable() ? 3 : 2;
    // Each button, 2 more pixels with three buttons, 3 for the text margins, then the icon and the
    // text rounded up plus 1. Example: two 14-pixel buttons and text 50.3 wide: 28 + 3 + 51 + 1 =
    // 83.
    int caption = buttons * M.ButtonSize + (buttons == 3 ? 2 : 0) + 3;
    if (IconShown())
        caption += GetControl()->GetAddObjectFormOptions().GetImageListSmall()->GetSize().width();
    // The painter lays the text out in fractions of a pixel: rounded up, so it is never cut.
    const qreal text = QFontMetricsF(SmallCaptionFont())
                           .horizontalAdvance(QString::fromStdString(Datasource->GetCaption()));
    return caption + int(std::ceil(text)) + 1;
}

int TznQueryBuilderDataSourceControl::NeededClientWidth() const {
    const int caption = NeededCaptionWidth();
    int fields = FieldsList ? FieldsList->NeededWidth() : 0;
    // A list taller than the window may grow scrolls, and its bar takes width from the names.
    if (FieldsList && FieldsList->count() * FieldsList->ItemHeight() >
                          DatasourceMaxHeight - 2 * M.FrameHeight - M.SmallCaptionHeight)
        fields += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The wider of the caption's and the names' needs.
    return std::max(caption, fields);
}

void TznQueryBuilderDataSourceControl::CollapseOrExpand() {
    // Any height but the minimum collapses and remembers that height. At the minimum, the
    // remembered height comes back if it is taller; otherwise the window autofits.
    if (height() != MinHeight) {
        HeightBeforeCollapse = height();
        SetWindowGeometry(QRect(pos(), QSize(width(), MinHeight)));
    } else if (HeightBeforeCollapse > MinHeight) {
        SetWindowGeometry(QRect(pos(), QSize(width(), HeightBeforeCollapse)));
    } else {
        AutofitSize();
    }
    update();
}

void TznQueryBuilderDataSourceControl::OpenDerivedTable() {
    auto* derived = dynamic_cast<TznDataSourceQuery*>(Datasource);
    TznQueryBuilder* control = GetControl();
    // Only a query datasource that has a subquery opens; anything else does nothing.
    if (!derived || !control || !derived->GetSubQuery()) return;
    control->Guard([&] { control->SetActiveSubQuery(derived->GetSubQuery()); });
}

// ---- model operations ----

void TznQueryBuilderDataSourceControl::DeferredRelease() {
    TznQueryBuilder* control = GetControl();
    if (!control) return;
    // Taken now as an id, because the datasource pointer may no longer be valid when the queued
    // call runs.
    const std::uint64_t id = control->ObjectId(Datasource);
    QPointer<TznQueryBuilder> guard(control);
    // Bound to the window: dropped when the window goes first. The datasource may have gone
    // meanwhile too (a deferred load), so it is looked up again.
    QMetaObject::invokeMethod(
        this,
        [guard, id] {
            if (!guard) return;
            TznQueryBuilderControlOwner* object = guard->ObjectById(id);
            // An id that no longer resolves, or an object already being destroyed, is left alone.
            // Two Delete presses in a row therefore free it once.
            if (!object || object->IsDestroying()) return;
            guard->Guard([&] { object->Free(); });
        },
        Qt::QueuedConnection);
}

void TznQueryBuilderDataSourceControl::EditDatasource() {
    TznQueryBuilder* control = GetControl();
    if (!control) return;
    EditModally(*control, Datasource);
}

void TznQueryBuilderDataSourceControl::ShowPopupMenu(QPoint globalPoint) {
    TznQueryBuilder* control = GetControl();
    if (!control) return;
    TznDatasource* datasource = Datasource;
    QPointer<TznQueryBuilderDataSourceControl> self(this);
    control->Guard([&] {
        // The menu is rebuilt on every request, for this datasource.
        control->ClearPopupMenu();
        AddRemoveAndEditMenuItems(*control, datasource);
        control->AddMenuItem(
            nullptr, LoadQBString(qbsAutofitObjectHeight),
            [self](TznMenuItem&) {
                if (self) self->AutofitHeight();
            },
            false, false, true, datasource);
        control->AddAboutMenuItems();
        control->PopupMenuAt({globalPoint.x(), globalPoint.y()});
    });
}

void TznQueryBuilderDataSourceControl::SetFieldNames(const std::vector<std::string>& names,
                                                     bool allColumnsItem) {
    // Read before the names change, since new rows can change the row height and so the minimum.
    const bool collapsed = IsCollapsed();
    FieldsList->SetFieldNames(names, allColumnsItem);
    // The row height is known once there are rows.
    UpdateMinHeight();
    if (collapsed) SetWindowGeometry(QRect(pos(), QSize(width(), MinHeight)));
    // Rows have moved, so the links attached to this window's fields are realigned.
    if (WorkArea) WorkArea->RealignLinksOf(this);
}

void TznQueryBuilderDataSourceControl::SetItemChecked(int index, bool checked) {
    FieldsList->SetItemCheckedQuietly(index, checked);
}

void TznQueryBuilderDataSourceControl::ApplyTableLook() {
    TznQueryBuilder* control = GetControl();
    if (!control) return;
    QPalette palette = FieldsList->palette();
    // ResolveColor gives a system role its colour from the application palette, so the table
    // follows palette changes.
    palette.setColor(QPalette::Base, ResolveColor(control->GetTableColor()));
    FieldsList->setPalette(palette);
    FieldsList->setFont(control->GetTableFont());
    // A new font can change the row height, so a collapsed window is refitted to the new minimum.
    const bool collapsed = IsCollapsed();
    UpdateMinHeight();
    if (collapsed) SetWindowGeometry(QRect(pos(), QSize(width(), MinHeight)));
}

// ---- focus and selection ----

void TznQueryBuilderDataSourceControl::BringToFront() { raise(); }

// Raises, selects and focuses the list. The mouse reason matches a press, the usual way here.
void TznQueryBuilderDataSourceControl::Activate() {
    BringToFront();
    if (WorkArea) WorkArea->SetSelectedControl(this);
    if (FieldsList && !FieldsList->hasFocus()) FieldsList->setFocus(Qt::MouseFocusReason);
}

void TznQueryBuilderDataSourceControl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (WorkArea) WorkArea->SetSelectedControl(this);
    // Focus goes on to the list with the same reason, so keys reach the list rather than the
    // frame.
    if (FieldsList) FieldsList->setFocus(event->reason());
}

// ---- mouse ----

void TznQueryBuilderDataSourceControl::UpdateCursor(int hit) {
    switch (hit) {
        case whLeft:
        case whRight:
            setCursor(Qt::SizeHorCursor);
            break;
        case whTop:
        case whBottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case whTopLeft:
        case whBottomRight:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case whTopRight:
        case whBottomLeft:
            setCursor(Qt::SizeBDiagCursor);
            break;
        // Caption, buttons and client area show the inherited cursor.
        default:
            unsetCursor();
            break;
    }
}

void TznQueryBuilderDataSourceControl::mousePressEvent(QMouseEvent* event) {
    // Any button activates the window. Only the left button pushes a caption button or starts a
    // move or size drag; the client area, the icon and empty space start neither.
    const QPoint p = event->position().toPoint();
    const int hit = HitTest(p);
    Activate();
    if (event->button() == Qt::LeftButton) {
        if (hit == whClose || hit == whMinButton || hit == whMaxButton) {
            Pushed = Hot = hit;
            update();
        } else if (hit != whClient && hit != whNowhere && hit != whSysMenu) {
            DragHit = hit;
            // Global positions, because the window moves under the pointer during a drag and local
            // ones would shift with it.
            DragStart = event->globalPosition().toPoint();
            DragGeometry = geometry();
        }
    }
    event->accept();
}

void TznQueryBuilderDataSourceControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (DragHit) {
        // Each move is computed from the geometry at the press and the total offset, not step by
        // step, so snapping never adds up. Example: left edge dragged 7 pixels right sets left to
        // the pressed left + 7.
        const QPoint d = event->globalPosition().toPoint() - DragStart;
        QRect r = DragGeometry;
        switch (DragHit) {
            case whCaption:
                r.translate(d);
                break;
            default: {
                const bool left =
                    DragHit == whLeft || DragHit == whTopLeft || DragHit == whBottomLeft;
                const bool right =
                    DragHit == whRight || DragHit == whTopRight || DragHit == whBottomRight;
                const bool top = DragHit == whTop || DragHit == whTopLeft || DragHit == whTopRight;
                const bool bottom =
                    DragHit == whBottom || DragHit == whBottomLeft || DragHit == whBottomRight;
                if (left) r.setLeft(r.left() + d.x());
                if (right) r.setRight(r.right() + d.x());
                if (top) r.setTop(r.top() + d.y());
                if (bottom) r.setBottom(r.bottom() + d.y());
                break;
            }
        }
        SetWindowGeometry(r);
        event->accept();
        return;
    }
    const int hit = HitTest(p);
    // Only the three buttons can be hot; a change repaints the caption alone.
    const int hot = (hit == whClose || hit == whMinButton || hit == whMaxButton) ? hit : 0;
    if (hot != Hot) {
        Hot = hot;
        update(CaptionRect(width(), M));
    }
    UpdateCursor(hit);
    event->accept();
}

void TznQueryBuilderDataSourceControl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int hit = HitTest(p);
    QPointer<TznQueryBuilderDataSourceControl> self(this);
    if (event->button() == Qt::LeftButton) {
        const bool wasDragging = DragHit != 0;
        DragHit = 0;
        const int pushed = Pushed;
        Pushed = 0;
        update(CaptionRect(width(), M));
        // A release that ends a drag triggers nothing. A button acts only when released over the
        // same button it was pressed on.
        if (!wasDragging) {
            if (hit == whSysMenu) {
                // The icon's menu waits for the double-click interval, so a double click can
                // cancel it.
                IconMenuTimer->start(QApplication::doubleClickInterval());
            } else if (pushed && pushed == hit) {
                if (hit == whMinButton)
                    CollapseOrExpand();
                else if (hit == whMaxButton)
                    OpenDerivedTable();
                else if (hit == whClose)
                    DeferredRelease();
            }
        }
    }
    // The right button's menu comes with the context-menu request (on the press, as the
    // window system sends it), not with the release.
    event->accept();
}

void TznQueryBuilderDataSourceControl::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    // From the keyboard: at the window, under its caption.
    if (IsKeyboardMenuRequest(*event)) {
        ShowPopupMenu(mapToGlobal(ClientRect().topLeft()));
        return;
    }
    const int hit = HitTest(event->pos());
    // Requests over the caption buttons open no menu.
    if (hit == whClose || hit == whMinButton || hit == whMaxButton) return;
    ShowPopupMenu(event->globalPos());
}

void TznQueryBuilderDataSourceControl::mouseDoubleClickEvent(QMouseEvent* event) {
    const int hit = HitTest(event->position().toPoint());
    // The double click's first press started a caption drag and its first release started the icon
    // timer. Both are cancelled before the editor opens.
    if (event->button() == Qt::LeftButton && (hit == whCaption || hit == whSysMenu)) {
        DragHit = 0;
        IconMenuTimer->stop();
        EditDatasource();
        event->accept();
        return;
    }
    // Any other double click counts as one more press.
    mousePressEvent(event);
}

void TznQueryBuilderDataSourceControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The hot look is cleared when the pointer leaves, since no move event arrives after that.
    if (Hot) {
        Hot = 0;
        update(CaptionRect(width(), M));
    }
}

// ---- keys ----

bool TznQueryBuilderDataSourceControl::HandleDeleteKey(QKeyEvent* event) {
    // Plain Delete only: no Shift, Ctrl or Alt. It is ignored while a mouse button is held, as in
    // a drag, and when this window is not the selected one.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (event->key() != Qt::Key_Delete || mods != Qt::NoModifier) return false;
    if (QApplication::mouseButtons() != Qt::NoButton) return false;
    if (!WorkArea || WorkArea->SelectedControl() != this) return false;
    DeferredRelease();
    return true;
}

void TznQueryBuilderDataSourceControl::keyPressEvent(QKeyEvent* event) {
    if (HandleDeleteKey(event)) {
        event->accept();
        return;
    }
    // Keys this method does not take go to the base handler.
    QWidget::keyPressEvent(event);
}

// ---- handle ----

TznDatasourceControlHandle::~TznDatasourceControlHandle() { delete Window.data(); }

void TznDatasourceControlHandle::SetVisible(bool visible) {
    // Each handle method does nothing once the window is gone. Showing or hiding realigns the
    // area's controls.
    if (!Window) return;
    Window->setVisible(visible);
    if (TznQueryBuilderWorkArea* area = Window->GetWorkArea()) area->AlignControls();
}

void TznDatasourceControlHandle::ApplyTableLook() {
    if (Window) Window->ApplyTableLook();
}

void TznDatasourceControlHandle::ShowFieldNames(const std::vector<std::string>& names,
                                                bool allColumnsItem) {
    if (Window) Window->SetFieldNames(names, allColumnsItem);
}

void TznDatasourceControlHandle::GetBounds(int& left, int& top, int& width, int& height) const {
    // Without a window, the outputs are left untouched.
    if (!Window) return;
    const QRect r = Window->geometry();
    left = r.x();
    top = r.y();
    width = r.width();
    height = r.height();
}

void TznDatasourceControlHandle::MoveTo(int left, int top) {
    if (!Window) return;
    Window->SetWindowGeometry(QRect(QPoint(left, top), Window->size()));
    // Marked placed, so the area records the position even while the window is hidden.
    Window->MarkPlaced();
}

void TznDatasourceControlHandle::Resize(int width, int height) {
    if (Window) Window->SetWindowGeometry(QRect(Window->pos(), QSize(width, height)));
}

void TznDatasourceControlHandle::AutofitSize() {
    if (Window) Window->AutofitSize();
}

void TznDatasourceControlHandle::ResetWidth() {
    if (Window) Window->ResetWidth();
}

void TznDatasourceControlHandle::PlaceFree() {
    TznQueryBuilderWorkArea* area = Window ? Window->GetWorkArea() : nullptr;
    if (!area) return;
    // The area picks a free position for the window's current size; the window keeps that size.
    Window->SetWindowGeometry(QRect(area->FindFreePosition(Window), Window->size()));
    Window->MarkPlaced();
}

void TznDatasourceControlHandle::Repaint() {
    if (!Window) return;
    // A field list the database refused: the caption is marked and the tip says why.
    if (TznDatasource* datasource = Window->GetDatasource())
        Window->setToolTip(QString::fromStdString(datasource->GetFieldListError()));
    Window->RepaintFrame();
}

void TznDatasourceControlHandle::SetFieldChecked(int row, bool checked) {
    if (Window) Window->SetItemChecked(row, checked);
}
