// A link's line as an item of its design area: path from the two field rows, painting with
// the control's painter, hit test on its segments, selection, menu and dialog.
#include "designer/widgets/znQBLinkControl.h"

#include <QPainter>
#include <QWidget>

#include "designer/model/znLink.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"

namespace {

// Finds a datasource's window through its first control slot. It gives null when the datasource is
// null or being destroyed, or when the slot holds no datasource handle. Both RowRect and Paint go
// through it, so a link missing either window is neither laid out nor painted.
TznQueryBuilderDataSourceControl* WindowOf(TznDatasource* datasource) {
    if (!datasource || datasource->IsDestroying()) return nullptr;
    auto* handle = dynamic_cast<TznDatasourceControlHandle*>(datasource->GetControl(0));
    return handle ? handle->GetWindow() : nullptr;
}

}  // namespace

TznQueryBuilderLinkControl::TznQueryBuilderLinkControl(TznLink& link,
                                                       TznQueryBuilderWorkArea* workArea)
    : QObject(nullptr), Link(&link), WorkArea(workArea) {
    // Registering with the area is what lets the area paint and hit-test this item.
    if (workArea) workArea->AddLinkItem(this);
}

TznQueryBuilderLinkControl::~TznQueryBuilderLinkControl() {
    // The selection pointer clears itself; the area forgets the item and repaints its place.
    if (TznQueryBuilderWorkArea* area = WorkArea.data()) {
        // The selection is only cleared while the area itself lives on, but RemoveLinkItem runs in
        // either case.
        if (!area->IsBeingDestroyed() && area->SelectedControl() == this)
            area->SetSelectedControl(nullptr);
        area->RemoveLinkItem(this);
    }
}

void TznQueryBuilderLinkControl::SetVisible(bool visible) {
    // Showing the link recomputes its bounds, which repaints it. Hiding it repaints only the old
    // place, so the line there is erased.
    if (Visible == visible) return;
    Visible = visible;
    if (visible)
        RecalcBounds();
    else if (WorkArea && LaidOut)
        WorkArea->GetContent()->update(Layout.Place.Bounds);
}

bool TznQueryBuilderLinkControl::IsFocused() const {
    return WorkArea && WorkArea->SelectedControl() == this;
}

bool TznQueryBuilderLinkControl::RowRect(bool left, TznEdgeRect& rect) const {
    TznDatasource* datasource = left ? Link->GetLeftDatasource() : Link->GetRightDatasource();
    TznQueryBuilderDataSourceControl* window = WindowOf(datasource);
    // On false, rect is left untouched. Callers must not use it then.
    if (!window || !WorkArea) return false;
    const std::string& field = left ? Link->GetLeftFieldName() : Link->GetRightFieldName();
    // Window client coordinates to the area's content: the window lies in the content.
    rect = OffsetEdgeRect(window->GetFieldRect(field, true),
                          window->pos() + window->ClientRect().topLeft());
    return true;
}

void TznQueryBuilderLinkControl::RecalcBounds() {
    if (!WorkArea || Link->IsDestroying()) return;
    TznEdgeRect left, right;
    // The old place is taken before Layout can change, so the place the line leaves gets repainted
    // too.
    const QRect before = GetBounds();
    if (!RowRect(true, left) || !RowRect(false, right)) {
        // Once either window is gone, the item counts as not laid out. The repaint of before below
        // then erases the stale line.
        LaidOut = false;
    } else {
        const TznLinkLayout layout = LayoutLink(left, right);
        // A layout equal in place, points and both directions repaints nothing.
        if (LaidOut && layout.Place.Bounds == Layout.Place.Bounds &&
            layout.Points == Layout.Points && layout.Place.LeftOut == Layout.Place.LeftOut &&
            layout.Place.RightOut == Layout.Place.RightOut)
            return;
        Layout = layout;
        LaidOut = true;
    }
    QWidget* content = WorkArea->GetContent();
    // The old and new places are both updated, so a moved line leaves no trace behind.
    if (!before.isEmpty()) content->update(before);
    if (LaidOut) content->update(Layout.Place.Bounds);
}

void TznQueryBuilderLinkControl::RequestRealign() {
    if (WorkArea) WorkArea->RealignLink(this);
}

void TznQueryBuilderLinkControl::Repaint() {
    RecalcBounds();
    // Repaints the current place even when RecalcBounds found nothing had changed.
    if (WorkArea && LaidOut) WorkArea->GetContent()->update(Layout.Place.Bounds);
}

void TznQueryBuilderLinkControl::Paint(QPainter& canvas) const {
    if (!LaidOut || !WorkArea || Link->IsDestroying()) return;
    // A window can go between layout and paint. The stale Layout is then skipped instead of drawn.
    if (!WindowOf(Link->GetLeftDatasource()) || !WindowOf(Link->GetRightDatasource())) return;
    TznQueryBuilder* control = WorkArea->GetControl();
    const TznQueryBuilderLinkPainter& painter =
        control ? control->GetEffectiveLinkPainter() : DefaultLinkPainter();
    TznLinkDrawInfo info;
    info.LeftAllRows = Link->LeftAllRows;
    info.RightAllRows = Link->RightAllRows;
    info.LeftCardinality = TznLinkCardinalityMark(Link->GetLeftCardinality());
    info.RightCardinality = TznLinkCardinalityMark(Link->GetRightCardinality());
    PaintLinkItem(canvas, painter, Layout, IsFocused(), info);
}

bool TznQueryBuilderLinkControl::HitTest(QPoint contentPoint) const {
    if (!LaidOut) return false;
    // HitSegment takes points in item coordinates, so the content point is moved by the bounds'
    // top-left corner. Any segment index of 0 or more counts as a hit.
    return HitSegment(Layout.Points, contentPoint - Layout.Place.Bounds.topLeft(),
                      LinkHitDistance) >= 0;
}

QPoint TznQueryBuilderLinkControl::MiddlePoint() const {
    if (!LaidOut) return {};
    // Points 1 and 2 are the stub ends. For example, with bounds at (100, 50) and those points at
    // (20, 10) and (60, 30), the result is (140, 70).
    return Layout.Place.Bounds.topLeft() + (Layout.Points[1] + Layout.Points[2]) / 2;
}

void TznQueryBuilderLinkControl::MouseDown() {
    if (WorkArea) WorkArea->SetSelectedControl(this);
}

void TznQueryBuilderLinkControl::DblClick() {
    TznQueryBuilder* control = WorkArea ? WorkArea->GetControl() : nullptr;
    if (!control) return;
    EditModally(*control, Link);
}

void TznQueryBuilderLinkControl::ShowPopupMenu(QPoint globalPoint) {
    TznQueryBuilder* control = WorkArea ? WorkArea->GetControl() : nullptr;
    if (!control) return;
    TznLink* link = Link;
    // The control's popup menu is cleared and rebuilt for this link on every request, then shown
    // at the global point.
    control->Guard([&] {
        control->ClearPopupMenu();
        AddRemoveAndEditMenuItems(*control, link);
        control->AddAboutMenuItems();
        control->PopupMenuAt({globalPoint.x(), globalPoint.y()});
    });
}

// ---- handle ----

TznLinkControlHandle::~TznLinkControlHandle() { delete Item.data(); }

void TznLinkControlHandle::SetVisible(bool visible) {
    // Item is a QPointer, so once the item has gone these calls do nothing, and IsBeingDestroyed
    // reports true.
    if (Item) Item->SetVisible(visible);
}

void TznLinkControlHandle::Repaint() {
    if (Item) Item->Repaint();
}
