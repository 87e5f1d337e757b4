// The union navigation bar and its items: layout in visual order, the buttons' press, click
// and drag start, the brackets' drags and menus, the operator glyph's picture and menu, and the
// drops, which run the model's moves inside a pause of the bar's layout.
#include "designer/widgets/znUnionNavBar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDebug>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBResources.h"

namespace {

// Every button, bracket and glyph sets this one font, so their captions match in weight and size.
QFont ItemFont() {
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPointSize(13);
    return font;
}

// Glyph captions and tooltips are lower case whatever case the model's operator text has.
QString Lower(const std::string& text) { return QString::fromStdString(text).toLower(); }

TznPoint ToPoint(QPoint p) { return {p.x(), p.y()}; }

// Registers item as a drop target of the bar's rules.
void RegisterNavTarget(QWidget* item, TznUnionNavBar* bar, TznNavItem self) {
    // The drop callbacks can outlive the bar; once it is gone the guarded pointer turns them into
    // refusals and no-ops.
    QPointer<TznUnionNavBar> guarded(bar);
    TznDragController::Instance().RegisterTarget(
        item,
        [guarded, self](QObject* source, QPoint) {
            if (!guarded || !guarded->GetModel()) return false;
            bool accept = false;
            guarded->Guard([&] {
                // The target item and the item the dragged widget maps to decide acceptance; a
                // source that is not a button or bracket maps to an empty item.
                accept = NavAcceptsDrop(*guarded->GetModel(), self,
                                        TznUnionNavBar::ItemOf(source));
            });
            return accept;
        },
        [guarded, self](QObject* source, QPoint) {
            if (guarded) guarded->Drop(self, source);
        });
}

}  // namespace

// ---- bar ----

TznUnionNavBar::TznUnionNavBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("UnionNavBar"));
    // One stop of the Tab chain; its items take no focus of their own.
    setFocusPolicy(Qt::TabFocus);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAutoFillBackground(true);
    // The scroll buttons belong to the bar, not to its items: a page of items per click, and
    // on while held.
    auto makeScroll = [this](Qt::ArrowType arrow, const char* name, int direction) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, direction] {
            // Each click scrolls three quarters of the item area, at least one pixel: an area 200
            // wide scrolls 150, so 50 pixels of the old view stay in sight.
            const int page = std::max(ItemArea().width() * 3 / 4, 1);
            ScrollBy(direction * page);
        });
        return button;
    };
    // Direction -1 moves Scroll towards zero, that is towards the first item.
    ScrollBack = makeScroll(Qt::LeftArrow, "navBarScrollBack", -1);
    ScrollOn = makeScroll(Qt::RightArrow, "navBarScrollOn", 1);
    // The starting width is the shown children's widths plus 4, which is 4 while there are no
    // items yet.
    resize(GetRequiredWidth(), BarHeight);
}

void TznUnionNavBar::SetAvailableWidth(int width) {
    // An unchanged width does nothing, so the tab's repeated placing does not lay the items out
    // again.
    if (width == Available) return;
    Available = width;
    // Placing with keepActive brings the active part's button back into view under the new width.
    PlaceItems(true);
}

QRect TznUnionNavBar::ItemArea() const {
    QRect area = contentsRect();
    // While scrolling, the two arrows take their widths off the ends; items are placed and judged
    // in view against what remains.
    if (Scrolling) area.adjust(ScrollBack->width(), 0, -ScrollOn->width(), 0);
    return area;
}

void TznUnionNavBar::ScrollBy(int pixels) {
    if (!Scrolling || pixels == 0) return;
    // Scroll may overshoot here; PlaceItems clamps it to the content.
    Scroll += pixels;
    PlaceItems(false);
    ShowItemsInView();
}

void TznUnionNavBar::PlaceItems(bool keepActive) {
    const int required = 4 + ContentWidth;
    // A negative Available means no limit was given, so the bar grows to fit. With ContentWidth
    // 300 and Available 250, 304 exceeds 250: the bar is 250 wide and scrolls.
    Scrolling = Available >= 0 && required > Available;
    const int width = Scrolling ? std::max(Available, 0) : required;
    if (this->width() != width || height() != BarHeight) resize(width, BarHeight);
    const QRect client = contentsRect();
    // Arrows are at most 16 pixels wide, narrower on a lower bar; they are sized even while
    // hidden, so ItemArea has their widths as soon as Scrolling turns on.
    const int arrow = std::min(client.height(), 16);
    ScrollBack->setGeometry(client.left(), client.top(), arrow, client.height());
    ScrollOn->setGeometry(client.right() + 1 - arrow, client.top(), arrow, client.height());
    const QRect area = ItemArea();
    if (!Scrolling) {
        Scroll = 0;
    } else if (keepActive && Model) {
        // The active part's button comes into view by the shortest scroll.
        const TznUnionButton* active = GetButton(Model->GetActivePart());
        // If the active part has no button, every slot is skipped and Scroll is left alone.
        for (std::size_t i = 0; i < Placed.size(); ++i) {
            if (Placed[i] != active || !active) continue;
            const int left = PlacedX[i], right = PlacedX[i] + active->width();
            // A button at 120 to 142 with Scroll 0 and an area 100 wide ends past the area, so
            // Scroll becomes 42 and the button's right edge meets the area's right edge.
            if (left < Scroll)
                Scroll = left;
            else if (right > Scroll + area.width())
                Scroll = right - area.width();
            break;
        }
    }
    // The clamp keeps the last item flush with the right edge and is 0 for content narrower than
    // the area: content 300 in an area 218 wide allows Scroll from 0 to 82.
    Scroll = std::clamp(Scroll, 0, std::max(ContentWidth - area.width(), 0));
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        QWidget* item = Placed[i].data();
        if (!item || !IsItemShown(item)) continue;
        // PlacedX holds offsets in visual order from AlignControls; subtracting Scroll turns them
        // into positions inside the item area.
        const int x = area.left() + PlacedX[i] - Scroll;
        // Buttons sit at the top, brackets stretch to the full content height, and glyphs are
        // centred vertically.
        if (qobject_cast<TznUnionButton*>(item))
            item->move(x, client.top());
        else if (qobject_cast<TznBracket*>(item))
            item->setGeometry(x, client.top(), item->width(), client.height());
        else
            item->move(x, client.top() + (client.height() - item->height()) / 2);
    }
    ScrollBack->setVisible(Scrolling);
    ScrollOn->setVisible(Scrolling);
    // Each arrow is enabled only while there is more to show in its direction, by the same bound
    // as the clamp above.
    ScrollBack->setEnabled(Scroll > 0);
    ScrollOn->setEnabled(Scroll < ContentWidth - area.width());
    // Raised so that items scrolled beneath the arrows never cover them.
    ScrollBack->raise();
    ScrollOn->raise();
}

void TznUnionNavBar::wheelEvent(QWheelEvent* event) {
    if (!Scrolling) {
        QFrame::wheelEvent(event);
        return;
    }
    const QPoint delta = event->angleDelta();
    // One notch is 120 units, so smaller deltas from fine-grained devices round to zero and scroll
    // nothing; the vertical wheel is used when it moved, else the horizontal.
    const int notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120;
    // A notch away from the user scrolls back, towards the first part, as a tab bar does.
    ScrollBy(-notches * 3 * TznUnionOperator::GlyphSide);
    event->accept();
}

// ---- keyboard ----

QWidget* TznUnionNavBar::GetKeyboardItem() const {
    // The keyboard item is KeyItem while it is still placed and shown, else the pressed button,
    // else the first shown placed item; null only when nothing shows.
    QWidget* key = KeyItem.data();
    // After a new layout KeyItem may name an item no longer placed, so its membership is checked.
    if (key && IsItemShown(key) &&
        std::find(Placed.begin(), Placed.end(), QPointer<QWidget>(key)) != Placed.end())
        return key;
    if (Down && IsItemShown(Down)) return Down.data();
    for (const QPointer<QWidget>& placed : Placed)
        if (placed && IsItemShown(placed)) return placed.data();
    return nullptr;
}

bool TznUnionNavBar::HasKeyboardOn(const QWidget* item) const {
    // Items paint their focus frame only while the bar itself has focus.
    return item && hasFocus() && GetKeyboardItem() == item;
}

void TznUnionNavBar::PaintKeyboardFrame(QWidget* item, QPainter& painter) const {
    if (!HasKeyboardOn(item)) return;
    QStyleOptionFocusRect frame;
    frame.initFrom(item);
    // The frame is inset one pixel so it stays inside the item.
    frame.rect = item->rect().adjusted(1, 1, -1, -1);
    frame.backgroundColor = item->palette().color(QPalette::Window);
    item->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &painter, item);
}

void TznUnionNavBar::MoveKeyboardTo(QWidget* item) {
    if (!item) return;
    // Read before KeyItem changes, so the old item can be repainted without its frame.
    QWidget* before = GetKeyboardItem();
    KeyItem = item;
    // The same shortest-scroll rule as PlaceItems uses for the active button, applied to any item.
    if (Scrolling) {
        const QRect area = ItemArea();
        for (std::size_t i = 0; i < Placed.size(); ++i) {
            if (Placed[i] != item) continue;
            const int left = PlacedX[i], right = PlacedX[i] + item->width();
            if (left < Scroll)
                Scroll = left;
            else if (right > Scroll + area.width())
                Scroll = right - area.width();
            break;
        }
        PlaceItems(false);
        ShowItemsInView();
    }
    if (before) before->update();
    item->update();
}

void TznUnionNavBar::keyPressEvent(QKeyEvent* event) {
    QWidget* current = GetKeyboardItem();
    // The keypad flag alone still counts as plain, so keypad Enter and arrows work; any other
    // modifier passes the key on.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (!current || !plain) {
        QFrame::keyPressEvent(event);
        return;
    }
    std::vector<QWidget*> items;
    for (const QPointer<QWidget>& placed : Placed)
        if (placed && IsItemShown(placed)) items.push_back(placed.data());
    if (items.empty()) {
        QFrame::keyPressEvent(event);
        return;
    }
    const auto at = std::find(items.begin(), items.end(), current);
    // An item not among the shown ones counts as the first.
    const int index = at == items.end() ? 0 : int(at - items.begin());
    const int last = int(items.size()) - 1;
    // Left and Right follow the items as they stand on screen.
    const bool mirrored = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // In right-to-left layout Right moves backwards through the list; the clamp stops at
            // either end instead of wrapping.
            const bool forward = (event->key() == Qt::Key_Right) != mirrored;
            MoveKeyboardTo(items[size_t(std::clamp(index + (forward ? 1 : -1), 0, last))]);
            break;
        }
        case Qt::Key_Home:
            MoveKeyboardTo(items.front());
            break;
        case Qt::Key_End:
            MoveKeyboardTo(items.back());
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto* button = qobject_cast<TznUnionButton*>(current)) {
                // Click can rebuild the bar's items and free this button; the guarded pointer
                // tells whether it still exists before the frame moves to it.
                const QPointer<TznUnionButton> guarded(button);
                // Checking first makes it the pressed button through ButtonToggled, as a mouse
                // press does.
                button->setChecked(true);
                button->Click();
                if (guarded) MoveKeyboardTo(guarded);
            } else if (auto* glyph = qobject_cast<TznUnionOperator*>(current)) {
                // The glyph opens its menu just below itself.
                glyph->OpenMenu();
            }
            break;
        default:
            QFrame::keyPressEvent(event);
            return;
    }
    event->accept();
}

void TznUnionNavBar::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    // Tabbed into, the bar starts on the active part's button; back from a menu it stays.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        KeyItem = nullptr;
    // Moving onto the item scrolls it into view and paints its frame.
    if (QWidget* item = GetKeyboardItem()) MoveKeyboardTo(item);
}

void TznUnionNavBar::focusOutEvent(QFocusEvent* event) {
    QFrame::focusOutEvent(event);
    // Repainted so its focus frame disappears.
    if (QWidget* item = GetKeyboardItem()) item->update();
}

void TznUnionNavBar::contextMenuEvent(QContextMenuEvent* event) {
    // Only keyboard menu requests are redirected; a mouse request reaches the item under the
    // pointer on its own.
    QWidget* item = IsKeyboardMenuRequest(*event) ? GetKeyboardItem() : nullptr;
    if (!item) {
        QFrame::contextMenuEvent(event);
        return;
    }
    event->accept();
    // The item's own menu, under it.
    const QPoint below(0, item->height());
    // A new keyboard request at the item's bottom-left corner, so the item's own handler opens its
    // menu just below it.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, below, item->mapToGlobal(below),
                              event->modifiers());
    QApplication::sendEvent(item, &request);
}

void TznUnionNavBar::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // The right arrow is kept against the right edge until the next PlaceItems sets its full
    // geometry.
    ScrollOn->move(contentsRect().right() + 1 - ScrollOn->width(), ScrollOn->y());
}

TznUnionNavBar::~TznUnionNavBar() {
    // The items go first, so none of them reaches back into a half-destroyed bar.
    Model = nullptr;
    // Direct children include the two scroll arrows.
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
}

void TznUnionNavBar::SetModel(IznUnionNavModel* model, bool makeOwnControls) {
    Model = model;
    // With makeOwnControls false the bar makes no items here and lays out whatever items are
    // registered.
    OwnControls = makeOwnControls;
    if (OwnControls) SyncControls();
    AlignControls();
}

void TznUnionNavBar::Report(const QString& message) {
    // Without a handler the message goes to Qt's warning log.
    if (ReportError)
        ReportError(message);
    else
        qWarning("%s", qPrintable(message));
}

void TznUnionNavBar::Register(TznNavMember member, QWidget* item) {
    // The entry is created for a new member; each member holds at most one item of each kind, and
    // a later one replaces the earlier.
    TItems& items = Items[member];
    if (auto* button = qobject_cast<TznUnionButton*>(item)) {
        items.Button = button;
        // Every button's toggle goes through ButtonToggled, which keeps at most one button
        // checked.
        connect(button, &QAbstractButton::toggled, this,
                [this, button](bool down) { ButtonToggled(button, down); });
    } else if (auto* left = qobject_cast<TznLeftBracket*>(item)) {
        items.Left = left;
    } else if (auto* right = qobject_cast<TznRightBracket*>(item)) {
        items.Right = right;
    } else if (auto* glyph = qobject_cast<TznUnionOperator*>(item)) {
        items.Glyph = glyph;
    }
}

void TznUnionNavBar::Unregister(TznNavMember member, QWidget* item) {
    auto it = Items.find(member);
    if (it == Items.end()) return;
    TItems& items = it->second;
    // Only this item's slot is cleared: another may have taken the handle over meanwhile.
    if (items.Button == item) items.Button = nullptr;
    if (items.Left == item) items.Left = nullptr;
    if (items.Right == item) items.Right = nullptr;
    if (items.Glyph == item) items.Glyph = nullptr;
    OffView.erase(item);
    // An entry with no items left is erased, so lookups find nothing for members without items.
    if (!items.Button && !items.Left && !items.Right && !items.Glyph) Items.erase(it);
}

void TznUnionNavBar::ButtonToggled(TznUnionButton* button, bool down) {
    if (!down) {
        // Down is cleared only when it is this button, so unchecking an old button after a new one
        // went down keeps the new one.
        if (Down == button) Down = nullptr;
        return;
    }
    const QPointer<TznUnionButton> previous = Down;
    Down = button;
    // Unchecking the previous button comes back here with down false; Down already names the new
    // button, so nothing else changes.
    if (previous && previous != button) previous->setChecked(false);
}

TznUnionButton* TznUnionNavBar::GetButton(TznNavMember part) const {
    auto it = Items.find(part);
    // The guarded pointer gives null for an item already deleted.
    return it == Items.end() ? nullptr : it->second.Button.data();
}

TznLeftBracket* TznUnionNavBar::GetLeftBracket(TznNavMember group) const {
    auto it = Items.find(group);
    return it == Items.end() ? nullptr : it->second.Left.data();
}

TznRightBracket* TznUnionNavBar::GetRightBracket(TznNavMember group) const {
    auto it = Items.find(group);
    return it == Items.end() ? nullptr : it->second.Right.data();
}

TznUnionOperator* TznUnionNavBar::GetOperatorControl(TznNavMember member) const {
    auto it = Items.find(member);
    return it == Items.end() ? nullptr : it->second.Glyph.data();
}

void TznUnionNavBar::SyncControls() {
    if (!Model) return;
    const TznNavMember root = Model->GetRoot();
    // The flattened list is in visual order, and a group appears twice, at its opening and at its
    // closing.
    const std::vector<TznNavMember> flat = FlattenUnionItems(*Model, root);
    const std::unordered_set<TznNavMember> live(flat.begin(), flat.end());
    // Items of members that left go first: a new member may have the address of a freed one.
    std::vector<QWidget*> stale;
    for (const auto& [member, items] : Items) {
        const bool alive = live.count(member) != 0;
        // A member that changed kind loses the items of its old kind: a part turned group loses
        // its button, a group turned part its brackets; the glyph stays while the member lives.
        const bool group = alive && Model->IsGroup(member);
        if (items.Button && (!alive || group)) stale.push_back(items.Button);
        if (items.Left && (!alive || !group)) stale.push_back(items.Left);
        if (items.Right && (!alive || !group)) stale.push_back(items.Right);
        if (items.Glyph && !alive) stale.push_back(items.Glyph);
    }
    for (QWidget* item : stale) {
        item->hide();
        // Unregisters now; freed later, as the item may be inside its own event handler.
        if (auto* b = qobject_cast<TznUnionButton*>(item)) Unregister(b->GetPart(), b);
        if (auto* b = qobject_cast<TznBracket*>(item)) Unregister(b->GetGroup(), b);
        if (auto* g = qobject_cast<TznUnionOperator*>(item)) Unregister(g->GetMember(), g);
        item->deleteLater();
    }
    for (TznNavMember member : flat) {
        // Existing items are kept, so a second call, or a group's second entry in the list, makes
        // nothing new; new items start shown and the layout hides glyphs that have no place.
        if (!GetOperatorControl(member)) (new TznUnionOperator(this, member))->show();
        if (Model->IsGroup(member)) {
            if (!GetLeftBracket(member)) (new TznLeftBracket(this, member))->show();
            if (!GetRightBracket(member)) (new TznRightBracket(this, member))->show();
        } else if (!GetButton(member)) {
            (new TznUnionButton(this, member))->show();
        }
    }
}

void TznUnionNavBar::UpdateOperatorControl(TznNavMember member) {
    TznUnionOperator* glyph = GetOperatorControl(member);
    if (!glyph || !Model) return;
    const TznNavMember parent = Model->GetParentGroup(member);
    // A glyph shows only between members: the root, a group's first member and a member without an
    // operator node get none, so a group of A, B and C shows glyphs before B and C.
    const bool shown = Model->HasOperatorNode(member) && parent &&
                       Model->GetMemberCount(parent) > 0 && Model->GetMember(parent, 0) != member;
    SetItemVisible(glyph, shown);
    if (shown) {
        // Both setters ask the bar for a layout; during AlignControls the pause turns these
        // requests into a wish that is then dropped.
        glyph->SetOperatorText(Model->GetOperatorText(member));
        glyph->SetOperatorAll(Model->GetOperatorAll(member));
    }
}

void TznUnionNavBar::EndPause() {
    // The count never goes below zero, and the wanted layout runs only when the outermost pause
    // ends.
    if (Pause > 0) --Pause;
    if (Pause == 0 && LayoutWanted) AlignControls();
}

void TznUnionNavBar::AlignControls() {
    if (Pause > 0) {
        // While paused, the bar only remembers that a layout is wanted.
        LayoutWanted = true;
        return;
    }
    LayoutWanted = false;
    // The batch may hold the layout and run it later with the control's other layouts; a true
    // answer means it did.
    if (Batch && Batch->Defer(this, TznLayoutBatch::TKind::NavBar, [this] { AlignControls(); }))
        return;
    ++LayoutCount;
    Placed.clear();
    if (Model) {
        // The pause keeps the glyphs' own layout requests from nesting into this one.
        BeginPause();
        const std::vector<TznNavMember> flat = FlattenUnionItems(*Model, Model->GetRoot());
        // A group's glyph is updated once, although the group appears twice in the list.
        std::unordered_set<TznNavMember> opened;
        for (TznNavMember member : flat)
            if (opened.insert(member).second) UpdateOperatorControl(member);
        // Visual order: a member's first position gives its glyph and its button or "(",
        // a group's second gives its ")".
        opened.clear();
        for (TznNavMember member : flat) {
            if (opened.insert(member).second) {
                Placed.emplace_back(GetOperatorControl(member));
                if (Model->IsGroup(member))
                    Placed.emplace_back(GetLeftBracket(member));
                else
                    Placed.emplace_back(GetButton(member));
            } else {
                Placed.emplace_back(GetRightBracket(member));
            }
        }
        // Checking the active part's button makes it the pressed one and unchecks any other.
        if (TznUnionButton* active = GetButton(Model->GetActivePart())) active->setChecked(true);
        // Ended directly rather than through EndPause, so requests made during this layout start
        // no second one.
        --Pause;
        LayoutWanted = false;
    }
    // Missing or hidden items take no width but keep their slot, so offsets stay in step with
    // Placed: a hidden glyph and a 22-wide button both sit at 0, and the next item at 22.
    PlacedX.assign(Placed.size(), 0);
    int x = 0;
    for (std::size_t i = 0; i < Placed.size(); ++i) {
        PlacedX[i] = x;
        if (Placed[i] && IsItemShown(Placed[i])) x += Placed[i]->width();
    }
    ContentWidth = x;
    PlaceItems(true);
    // The tab places the bar in its corner again, as its width may have changed.
    if (OnPlaced) OnPlaced();
    // Visibility is settled last, once every geometry is final.
    ShowItemsInView();
}

int TznUnionNavBar::GetRequiredWidth() const {
    // The same 4 that PlaceItems adds to the content width.
    int width = 4;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != ScrollBack && child != ScrollOn && IsItemShown(child)) width += child->width();
    return width;
}

bool TznUnionNavBar::IsItemShown(const QWidget* item) const {
    // Items hidden only because they are scrolled off still count as shown for width, placing and
    // the keyboard.
    return item && (!item->isHidden() || OffView.count(item) != 0);
}

void TznUnionNavBar::SetItemVisible(QWidget* item, bool visible) {
    if (!item) return;
    if (OffView.count(item) != 0) {
        // Out of view it stays hidden; the next placing shows it once it comes into view.
        if (!visible) OffView.erase(item);
        return;
    }
    item->setVisible(visible);
}

void TznUnionNavBar::ShowItemsInView() {
    // Items behind the scroll buttons or past the parent's edges are out of view.
    QRect view = parentWidget() ? QRect(-pos(), parentWidget()->size()) : rect();
    if (Scrolling) view &= ItemArea();
    for (const QPointer<QWidget>& placed : Placed) {
        QWidget* item = placed.data();
        if (!item || !IsItemShown(item)) continue;
        const bool inView = item->geometry().intersects(view);
        // Nothing to do when the item's visibility already matches.
        if (inView == !item->isHidden()) continue;
        if (inView) {
            OffView.erase(item);
            item->show();
        } else {
            OffView.insert(item);
            item->hide();
        }
    }
}

std::vector<QWidget*> TznUnionNavBar::VisibleItems() const {
    std::vector<QWidget*> result;
    for (const QPointer<QWidget>& item : Placed)
        if (item && IsItemShown(item)) result.push_back(item.data());
    return result;
}

QString TznUnionNavBar::DumpItems() const {
    // Captions in visual order joined by spaces: two parts joined by union read "Q u Q".
    QStringList parts;
    for (QWidget* item : VisibleItems()) {
        if (auto* glyph = qobject_cast<TznUnionOperator*>(item))
            parts << glyph->GetCaption();
        else if (auto* button = qobject_cast<QToolButton*>(item))
            parts << button->text();
        else if (auto* label = qobject_cast<QLabel*>(item))
            parts << label->text();
    }
    return parts.join(QLatin1Char(' '));
}

TznNavItem TznUnionNavBar::ItemOf(const QObject* source) {
    if (auto* button = qobject_cast<const TznUnionButton*>(source))
        return {TznNavItemKind::Button, button->GetPart()};
    if (auto* left = qobject_cast<const TznLeftBracket*>(source))
        return {TznNavItemKind::LeftBracket, left->GetGroup()};
    if (auto* right = qobject_cast<const TznRightBracket*>(source))
        return {TznNavItemKind::RightBracket, right->GetGroup()};
    // Anything else, such as a glyph, maps to an empty item.
    return {};
}

void TznUnionNavBar::Drop(TznNavItem target, QObject* source) {
    if (!Model) return;
    // The pause keeps the bar from being laid out between the moves of one drop.
    TPause pause(*this);
    // The target and the dragged item are turned into one move, which is then run on the model.
    Guard([&] { RunNavMove(*Model, NavDropMove(*Model, target, ItemOf(source))); });
}

// ---- button ----

void TznUnionButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!Bar) return;
    QPainter painter(this);
    // The focus frame is drawn over the standard button.
    Bar->PaintKeyboardFrame(this, painter);
}

TznUnionButton::TznUnionButton(TznUnionNavBar* bar, TznNavMember part)
    : QToolButton(bar), Bar(bar), Part(part) {
    setCheckable(true);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFont(ItemFont());
    // Every part's button carries the same caption.
    setText(QStringLiteral("Q"));
    resize(22, 22);
    // Registers the button under its part, which hooks its toggle to the bar's single checked
    // button.
    bar->Register(part, this);
    RegisterNavTarget(this, bar, {TznNavItemKind::Button, part});
}

TznUnionButton::~TznUnionButton() {
    if (Bar) Bar->Unregister(Part, this);
}

void TznUnionButton::Click() {
    if (!Bar || !Bar->GetModel()) return;
    // The model call runs inside the bar's Guard.
    Bar->Guard([&] { Bar->GetModel()->SetActivePart(Part); });
}

void TznUnionButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QToolButton::mousePressEvent(event);
        return;
    }
    // Down at once, and the part shows before the mouse comes up.
    setChecked(true);
    setDown(true);
    // The drag measures from here; an x of -10 marks that no drag is pending.
    Press = event->position().toPoint();
    // Click can rebuild the bar and free this button, so the event is accepted only while it still
    // exists.
    QPointer<TznUnionButton> self(this);
    Click();
    if (self) event->accept();
}

void TznUnionButton::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts only from a pending press on a checked button held with the left button.
    if (Press.x() == -10 || !isChecked() || !(event->buttons() & Qt::LeftButton)) {
        QToolButton::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->position().toPoint() - Press;
    // More than 4 pixels along either axis starts the drag: 3 right and 5 down does.
    if (std::abs(delta.x()) > 4 || std::abs(delta.y()) > 4) {
        // Reset so that one press starts at most one drag.
        Press.setX(-10);
        setDown(false);
        TznDragController::Instance().Start(this);
    }
}

void TznUnionButton::mouseReleaseEvent(QMouseEvent* event) {
    Press.setX(-10);
    setDown(false);
    event->accept();
}

// A click never unchecks: the checked button stays checked until another one takes over.
void TznUnionButton::nextCheckState() {
    if (!isChecked()) setChecked(true);
}

void TznUnionButton::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (!Bar || !Bar->GetModel()) return;
    // A double click edits the part.
    Bar->Guard([&] { Bar->GetModel()->EditPart(Part); });
}

void TznUnionButton::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!Bar || !Bar->GetModel()) return;
    IznUnionNavModel* model = Bar->GetModel();
    Bar->Guard([&] {
        // The part's menu opens at the pointer's global position.
        if (TznPopupMenu* menu = model->GetMenu(IznUnionNavModel::TMenuKind::Part, Part))
            model->PopupMenu(*menu, ToPoint(event->globalPos()));
    });
}

// ---- brackets ----

TznBracket::TznBracket(TznUnionNavBar* bar, TznNavMember group, const QString& caption)
    : QLabel(caption, bar), Bar(bar), Group(group) {
    setAlignment(Qt::AlignCenter);
    setFont(ItemFont());
    // Two pixels lower than the bar; PlaceItems stretches it to the content height anyway.
    resize(BracketWidth, TznUnionNavBar::BarHeight - 2);
}

void TznBracket::RegisterAsTarget(TznNavItemKind kind) {
    // Left and right brackets register under the same group handle and fill different slots.
    Bar->Register(Group, this);
    RegisterNavTarget(this, Bar, {kind, Group});
}

void TznBracket::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // A bracket's drag starts past the drag controller's threshold, unlike the button's fixed 4
    // pixels.
    Pressed = true;
    PressGlobal = event->globalPosition().toPoint();
    event->accept();
}

void TznBracket::mouseMoveEvent(QMouseEvent* event) {
    if (Pressed && (event->buttons() & Qt::LeftButton) &&
        TznDragController::PastThreshold(PressGlobal, event->globalPosition().toPoint())) {
        Pressed = false;
        TznDragController::Instance().Start(this);
    }
    event->accept();
}

void TznBracket::mouseReleaseEvent(QMouseEvent* event) {
    Pressed = false;
    event->accept();
}

void TznBracket::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!Bar) return;
    QPainter painter(this);
    Bar->PaintKeyboardFrame(this, painter);
}

void TznBracket::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!Bar || !Bar->GetModel()) return;
    IznUnionNavModel* model = Bar->GetModel();
    Bar->Guard([&] {
        // MenuKind picks the left or right bracket's menu.
        if (TznPopupMenu* menu = model->GetMenu(MenuKind(), Group))
            model->PopupMenu(*menu, ToPoint(event->globalPos()));
    });
}

TznLeftBracket::TznLeftBracket(TznUnionNavBar* bar, TznNavMember group)
    : TznBracket(bar, group, QStringLiteral("(")) {
    RegisterAsTarget(TznNavItemKind::LeftBracket);
}

TznLeftBracket::~TznLeftBracket() {
    if (Bar) Bar->Unregister(Group, this);
}

TznRightBracket::TznRightBracket(TznUnionNavBar* bar, TznNavMember group)
    : TznBracket(bar, group, QStringLiteral(")")) {
    RegisterAsTarget(TznNavItemKind::RightBracket);
}

TznRightBracket::~TznRightBracket() {
    if (Bar) Bar->Unregister(Group, this);
}

// ---- operator glyph ----

TznUnionOperator::TznUnionOperator(TznUnionNavBar* bar, TznNavMember member)
    : QWidget(bar), Bar(bar), Member(member) {
    setFont(ItemFont());
    // A fixed square; the wheel's scroll step is a multiple of this side.
    setFixedSize(GlyphSide, GlyphSide);
    UpdateCaption();
    bar->Register(member, this);
    // Nothing is ever dropped on a glyph; registered so no item behind it takes the drop.
    TznDragController::Instance().RegisterTarget(
        this, [](QObject*, QPoint) { return false; }, nullptr);
}

TznUnionOperator::~TznUnionOperator() {
    if (Bar) Bar->Unregister(Member, this);
}

void TznUnionOperator::SetOperatorText(const std::string& text) {
    if (text == OperatorText) return;
    // An empty text is shown as union.
    OperatorText = text.empty() ? std::string("union") : text;
    UpdateCaption();
    // A changed caption asks the bar for a layout; during AlignControls the pause holds it back.
    if (Bar) Bar->AlignControls();
    update();
}

void TznUnionOperator::SetOperatorAll(bool all) {
    if (all == OperatorAll) return;
    OperatorAll = all;
    UpdateCaption();
    if (Bar) Bar->AlignControls();
    update();
}

void TznUnionOperator::UpdateCaption() {
    const QString text = Lower(OperatorText);
    // The caption is the first letter plus "a" for ALL: UNION with ALL gives "ua" and the tooltip
    // "union all".
    Caption = text.left(1) + (OperatorAll ? QStringLiteral("a") : QString());
    setToolTip(text + (OperatorAll ? QStringLiteral(" all") : QString()));
}

void TznUnionOperator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    TznBaseSyntaxProvider* provider = Bar && Bar->GetModel() ? Bar->GetModel()->GetSyntaxProvider()
                                                             : nullptr;
    if (provider) {
        // The kind stays None when the member has no operator node.
        TznUnionOperatorGlyph kind = TznUnionOperatorGlyph::None;
        Bar->Guard([&] {
            if (Bar->GetModel()->HasOperatorNode(Member))
                kind = provider->GetUnionOperatorGlyph(Bar->GetModel()->GetOperatorSQL(Member));
        });
        const QImage& glyph = UnionOperatorGlyph(kind);
        // With no picture for the operator, the plain outline square below is drawn instead.
        if (!glyph.isNull()) {
            painter.drawImage(QPoint(0, 0), glyph);
            if (Bar) Bar->PaintKeyboardFrame(this, painter);
            return;
        }
    }
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (Bar) Bar->PaintKeyboardFrame(this, painter);
}

TznPopupMenu* TznUnionOperator::GetPopupMenu() {
    if (!Bar || !Bar->GetModel()) return nullptr;
    IznUnionNavModel* model = Bar->GetModel();
    TznPopupMenu& menu = model->GetSharedMenu();
    // The shared menu is cleared so entries of an earlier menu do not remain.
    menu.Clear();
    TSQLStringList operators;
    if (TznBaseSyntaxProvider* provider = model->GetSyntaxProvider())
        provider->GetUnionOperators(operators);
    // The current operator is written with its ALL flag, so "Union All" is ticked for it.
    const std::string current = model->HasOperatorNode(Member)
                                    ? SQLUpperCase(model->GetOperatorSQL(Member))
                                    : std::string();
    // The actions capture a guarded bar and the member handle rather than this glyph, which may be
    // gone when an entry is chosen.
    QPointer<TznUnionNavBar> bar(Bar);
    const TznNavMember member = Member;
    for (const std::string& entry : operators)
        menu.Add(
            nullptr, entry,
            [bar, member](TznMenuItem& item) {
                if (bar && bar->GetModel()) bar->GetModel()->UnionOperatorClick(member, item.Caption);
            },
            false, SQLUpperCase(entry) == current, true, nullptr);
    model->AddAboutMenuItems();
    return &menu;
}

void TznUnionOperator::OpenMenu() { ShowMenu(mapToGlobal(QPoint(0, height()))); }

void TznUnionOperator::ShowMenu(QPoint global) {
    if (!Bar || !Bar->GetModel()) return;
    Bar->Guard([&] {
        if (TznPopupMenu* menu = GetPopupMenu()) Bar->GetModel()->PopupMenu(*menu, ToPoint(global));
    });
}

void TznUnionOperator::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Only a plain left click opens the menu, on release.
    if (event->button() == Qt::LeftButton &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        ShowMenu(event->globalPosition().toPoint());
}

void TznUnionOperator::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    ShowMenu(event->globalPos());
}
