// The field list of a datasource window: items and check boxes, the press/move/release
// handling with the field drag through the designer's drag controller, the drop that makes a
// link, and the user's toggles that go to the select list.
#include "designer/widgets/znQBFieldsList.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "designer/model/znLink.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znNames.h"

namespace {

TznFieldCheckHandler& CheckHandlerSlot() {
    static TznFieldCheckHandler handler;
    return handler;
}

constexpr int FieldNameRole = Qt::UserRole + 1;

bool SameAsciiText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::unique_ptr<TSQLExpressionItem> ColumnOf(TznDatasource& datasource, const std::string& field) {
    TSQLFromSource* node = datasource.GetFromSource();
    TznBaseSyntaxProvider* provider = node->SyntaxProvider;
    auto column = std::make_unique<TSQLObjectColumn>(provider);
    column->AddInnerPart(field);
    column->SetBoundSource(node);
    return std::make_unique<TSQLExpressionColumn>(provider, std::move(column));
}

TznFromClause* FromClauseOf(TznDatasourceBase* item) {
    TznDatasourceBase* top = item;
    // Groups nest as deep as the bracketed joins of one FROM clause, which the model bounds.
    while (top && top->GetOwnerGroup()) top = top->GetOwnerGroup();
    return dynamic_cast<TznFromClause*>(top);
}

// Items drawn in our own plain look: a box, its tick and the name. Far cheaper than the style's
// check boxes, which matters with fifty windows on one area.
class TznFieldItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect r = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) painter->fillRect(r, option.palette.color(QPalette::Highlight));
        const QRect box = CheckRect(r);
        painter->setPen(option.palette.color(QPalette::Dark));
        painter->setBrush(option.palette.color(QPalette::Base));
        painter->drawRect(box.adjusted(0, 0, -1, -1));
        if (index.data(Qt::CheckStateRole).toInt() == Qt::Checked) {
            painter->setPen(QPen(option.palette.color(QPalette::Text), 2));
            painter->drawLine(box.left() + 3, box.center().y(), box.center().x() - 1,
                              box.bottom() - 3);
            painter->drawLine(box.center().x() - 1, box.bottom() - 3, box.right() - 3,
                              box.top() + 3);
        }
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        const QRect text(box.right() + 5, r.top(), r.right() - box.right() - 5, r.height());
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        // The field marked by the keys as a link's start: a dashed frame round its row.
        auto* list = qobject_cast<const TznQueryBuilderDatasourceFieldsList*>(option.widget);
        TznQueryBuilderDataSourceControl* window = list ? list->GetWindow() : nullptr;
        if (window && window->GetWorkArea() &&
            window->GetWorkArea()->IsLinkMark(list, index.row())) {
            QPen dashed(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text),
                        1, Qt::DashLine);
            painter->setPen(dashed);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r.adjusted(1, 1, -2, -2));
        }
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(60, std::max(option.fontMetrics.height(), BoxSize) + 2);
    }
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        // A click on the box toggles it, as a check list box does.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !CheckRect(option.rect)
                                                          .adjusted(-2, -2, 2, 2)
                                                          .contains(mouse->position().toPoint()))
                return false;
            return Toggle(model, index);
        }
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            return mouse->button() == Qt::LeftButton && CheckRect(option.rect)
                                                            .adjusted(-2, -2, 2, 2)
                                                            .contains(mouse->position().toPoint());
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select) return Toggle(model, index);
        }
        return false;
    }
    // Where the box of an item's row lies.
    static QRect CheckRect(const QRect& row) {
        return QRect(row.left() + 3, row.top() + (row.height() - BoxSize) / 2, BoxSize, BoxSize);
    }
    static constexpr int BoxSize = 13;

private:
    static bool Toggle(QAbstractItemModel* model, const QModelIndex& index) {
        const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
};

}  // namespace

QRect FieldCheckBoxRect(const QRect& row) { return TznFieldItemDelegate::CheckRect(row); }

void SetFieldCheckHandler(TznFieldCheckHandler handler) { CheckHandlerSlot() = std::move(handler); }

TznSelectList* SelectListOf(const TznDatasource& datasource) {
    TznQueryBuilderControlOwner* part = datasource.GetOwnerPart();
    if (!part) return nullptr;
    for (int i = 0; i < part->GetChildCount(); ++i)
        if (auto* list = dynamic_cast<TznSelectList*>(part->GetChild(i))) return list;
    return nullptr;
}

void ApplyFieldCheck(TznDatasource& datasource, const std::string& field, bool checked) {
    if (const TznFieldCheckHandler& handler = CheckHandlerSlot()) {
        handler(datasource, field, checked);
        return;
    }
    TznSelectList* list = SelectListOf(datasource);
    if (!list) return;
    if (!checked) {
        list->RemoveFieldRows(&datasource, field);
        return;
    }
    // One batch: the row is found or made, then output.
    list->BeginUpdate();
    try {
        TznSelectItem* row = list->FindFieldRow(&datasource, field);
        if (!row) row = list->AddFieldRow(&datasource, field);
        if (row) row->SetOutput(true);
    } catch (...) {
        list->EndUpdate();
        throw;
    }
    list->EndUpdate();
}

TznLink* CreateFieldLink(TznDatasource& source, const std::string& sourceField,
                         TznDatasource& target, const std::string& targetField) {
    TznFromClause* from = FromClauseOf(&source);
    if (!from || FromClauseOf(&target) != from || !source.GetFromSource() ||
        !target.GetFromSource())
        return nullptr;
    // The union part makes the link the way it makes every link.
    if (auto* part = dynamic_cast<TznUnionSubQuery*>(source.GetOwnerPart())) {
        part->BeginUpdate(true);
        TznLink* link = nullptr;
        try {
            link = part->CreateLink(&source, sourceField, &target, targetField);
        } catch (...) {
            part->EndUpdate();
            throw;
        }
        part->EndUpdate();
        // The ordering at the end of the batch may have made it a criterion of the grid.
        return link && from->HoldsLink(link) ? link : nullptr;
    }
    TznBaseSyntaxProvider* provider = source.GetFromSource()->SyntaxProvider;
    auto condition = std::make_unique<TSQLExpressionOperatorBinary>(
        provider, ColumnOf(source, sourceField), "=", ColumnOf(target, targetField));
    from->BeginUpdate(true);
    TznLink* link = nullptr;
    try {
        link = from->AddLinkAST(nullptr, std::move(condition), !from->UseJoinSyntax, true);
        if (link && link->CanCreateControls()) link->CreateControls();
    } catch (...) {
        from->EndUpdate();
        throw;
    }
    from->EndUpdate();
    return link;
}

// ---- list ----

TznQueryBuilderDatasourceFieldsList::TznQueryBuilderDatasourceFieldsList(
    TznQueryBuilderDataSourceControl* window)
    : QListWidget(window), Window(window) {
    // The control's drag and drop refuse a field list as source.
    setProperty("tessalyFieldList", true);
    setFrameStyle(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TznFieldItemDelegate(this));
    // The rows' background is painted below, not filled by Qt: a filled viewport counts as
    // opaque, and painting the design area unites the opaque parts of all its windows into one
    // region, n² steps once the rows of windows do not line up.
    viewport()->setAutoFillBackground(false);
    setToolTip(TznQueryBuilderWorkArea::FieldKeysHint());
    setAccessibleDescription(TznQueryBuilderWorkArea::FieldKeysHint());
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (Quiet == 0) ClickCheck(item);
    });
    TznDragController::Instance().RegisterTarget(
        this, [this](QObject* source, QPoint local) { return AcceptsFieldDrop(source, local); },
        [this](QObject* source, QPoint local) { FieldDrop(source, local); });
}

TznQueryBuilderDatasourceFieldsList::~TznQueryBuilderDatasourceFieldsList() {
    TznDragController::Instance().UnregisterTarget(this);
}

int TznQueryBuilderDatasourceFieldsList::ItemHeight() const {
    if (count() > 0) {
        const int h = sizeHintForRow(0);
        if (h > 0) return h;
    }
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight);
    return std::max(fontMetrics().height(), indicator) + 2;
}

int TznQueryBuilderDatasourceFieldsList::NeededWidth() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(item(i)->text()));
    // As the delegate lays a row out: 3 before the box, the box, 5 after it; 3 to spare.
    return 3 + TznFieldItemDelegate::BoxSize + 5 + widest + 3 + 2 * frameWidth();
}

void TznQueryBuilderDatasourceFieldsList::SetFieldNames(const std::vector<std::string>& names,
                                                        bool allColumnsItem) {
    ++Quiet;
    clear();
    AllColumns = allColumnsItem;
    // The rows come as a reset of the view, not as an insertion: an insertion into a hidden
    // view starts its fetch timer and the first layout on show restarts it, and stopping a
    // timer searches every timer of the thread (one per window while a load runs). The list
    // is empty after clear(), so the view has nothing to carry over the insertion.
    QStringList texts;
    if (allColumnsItem) texts.push_back(QStringLiteral("*"));
    for (const std::string& name : names) texts.push_back(QString::fromStdString(name));
    {
        const QSignalBlocker unannounced(model());
        addItems(texts);
        for (int row = 0; row < count(); ++row) {
            QListWidgetItem* it = item(row);
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
            const bool star = allColumnsItem && row == 0;
            it->setData(FieldNameRole, star ? QString() : texts[row]);
        }
    }
    reset();
    --Quiet;
}

std::string TznQueryBuilderDatasourceFieldsList::FieldNameAt(int row) const {
    const QListWidgetItem* it = item(row);
    return it ? it->data(FieldNameRole).toString().toStdString() : std::string();
}

int TznQueryBuilderDatasourceFieldsList::FindField(const std::string& name) const {
    for (int row = AllColumns ? 1 : 0; row < count(); ++row)
        if (SameAsciiText(FieldNameAt(row), name)) return row;
    return -1;
}

void TznQueryBuilderDatasourceFieldsList::SetItemCheckedQuietly(int row, bool checked) {
    QListWidgetItem* it = item(row);
    if (!it) return;
    ++Quiet;
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    --Quiet;
}

bool TznQueryBuilderDatasourceFieldsList::LoadWaiting() const {
    TznQueryBuilder* control = Window ? Window->GetControl() : nullptr;
    return control && control->HasPendingSQL();
}

// ---- checks ----

void TznQueryBuilderDatasourceFieldsList::ClickCheck(QListWidgetItem* changed) {
    TznQueryBuilder* control = Window ? Window->GetControl() : nullptr;
    TznDatasource* datasource = Window ? Window->GetDatasource() : nullptr;
    if (!control || !datasource) return;
    const int row = this->row(changed);
    const bool checked = changed->checkState() == Qt::Checked;
    const std::string field = IsAllColumnsRow(row) ? std::string() : FieldNameAt(row);
    control->Guard([&] {
        control->SelectInTree(datasource);
        ApplyFieldCheck(*datasource, field, checked);
    });
}

// ---- mouse ----

void TznQueryBuilderDatasourceFieldsList::mousePressEvent(QMouseEvent* event) {
    if (Window) Window->BringToFront();
    PressPoint = event->position().toPoint();
    QListWidgetItem* under = itemAt(PressPoint);
    PressRow = under ? row(under) : -1;
    if (under) setCurrentItem(under);
    if (!hasFocus() && focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    if (LoadWaiting()) {
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
    // The view may move the current item on its own; the press's row stays what it chose.
    if (!under) setCurrentItem(nullptr);
    TznQueryBuilder* control = Window ? Window->GetControl() : nullptr;
    if (control) control->Guard([&] { control->SelectInTree(Window->GetDatasource()); });
}

void TznQueryBuilderDatasourceFieldsList::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if ((event->buttons() & Qt::LeftButton) && PressPoint != QPoint(-1, -1) &&
        (std::abs(p.x() - PressPoint.x()) > 2 || std::abs(p.y() - PressPoint.y()) > 2)) {
        if (LoadWaiting()) return;
        // An item starts a drag, the empty space below the last one does not. "*" does too:
        // the criteria grid takes it as all columns, field lists refuse it.
        const bool item = PressRow >= 0;
        PressPoint = QPoint(-1, -1);
        if (item) {
            setCurrentRow(PressRow);
            TznDragController::Instance().Start(this);
        }
        event->accept();
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void TznQueryBuilderDatasourceFieldsList::mouseReleaseEvent(QMouseEvent* event) {
    PressPoint = QPoint(-1, -1);
    QListWidget::mouseReleaseEvent(event);
}

void TznQueryBuilderDatasourceFieldsList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && Window) {
        event->accept();
        Window->EditDatasource();
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void TznQueryBuilderDatasourceFieldsList::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (!Window) return;
    if (!IsKeyboardMenuRequest(*event)) {
        Window->ShowPopupMenu(event->globalPos());
        return;
    }
    // From the keyboard: at the current field, or at the top of the list without one.
    QListWidgetItem* current = currentItem();
    const QRect row = current ? visualItemRect(current) : QRect();
    const QPoint at = row.isValid() && viewport()->rect().intersects(row)
                          ? QPoint(row.left() + row.height(), row.bottom())
                          : viewport()->rect().topLeft();
    Window->ShowPopupMenu(viewport()->mapToGlobal(at));
}

void TznQueryBuilderDatasourceFieldsList::keyPressEvent(QKeyEvent* event) {
    if (Window && Window->HandleDeleteKey(event)) {
        event->accept();
        return;
    }
    TznQueryBuilderWorkArea* area = Window ? Window->GetWorkArea() : nullptr;
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (area && event->key() == Qt::Key_L && mods == Qt::ControlModifier) {
        event->accept();
        area->MarkOrLinkField(this, currentRow());
        return;
    }
    if (area && event->key() == Qt::Key_Escape && mods == Qt::NoModifier && area->HasLinkMark()) {
        event->accept();
        area->ClearLinkMark();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void TznQueryBuilderDatasourceFieldsList::focusInEvent(QFocusEvent* event) {
    QListWidget::focusInEvent(event);
    if (Window && Window->GetWorkArea()) Window->GetWorkArea()->SetSelectedControl(Window);
}

void TznQueryBuilderDatasourceFieldsList::scrollContentsBy(int dx, int dy) {
    QListWidget::scrollContentsBy(dx, dy);
    // The link ends follow the rows.
    if (Window && Window->GetWorkArea()) Window->GetWorkArea()->RealignLinksOf(Window);
}

void TznQueryBuilderDatasourceFieldsList::paintEvent(QPaintEvent* event) {
    {
        // What the viewport's own fill would paint: its background role, over the region.
        QPainter painter(viewport());
        const QBrush background = viewport()->palette().brush(viewport()->backgroundRole());
        for (const QRect& r : event->region()) painter.fillRect(r, background);
    }
    QListWidget::paintEvent(event);
}

void TznQueryBuilderDatasourceFieldsList::showEvent(QShowEvent* event) {
    QListWidget::showEvent(event);
    RunWaitingTimers();
}

void TznQueryBuilderDatasourceFieldsList::RunWaitingTimers() {
    // The layout a view makes as it shows starts a zero-delay timer of the view (to fetch more
    // rows, which a list widget never has), and the thread keeps its timers in one list that
    // each stop searches: a load of n windows left n timers waiting, and the event loop's next
    // turn took n² steps to fire them. They run now, each stopping itself as when fired.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher) return;
    for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(this)) {
        if (timer.interval != 0) continue;
        QTimerEvent fired(timer.timerId);
        QCoreApplication::sendEvent(this, &fired);
    }
}

// ---- field drops ----

namespace {

// Only from a real field of another window of the same area to a real field.
bool LinkableFields(const TznQueryBuilderDatasourceFieldsList* source, int sourceRow,
                    const TznQueryBuilderDatasourceFieldsList* target, int targetRow) {
    if (!source || source == target || !target->GetWindow() || !source->GetWindow()) return false;
    if (source->GetWindow()->GetWorkArea() != target->GetWindow()->GetWorkArea()) return false;
    if (sourceRow < 0 || sourceRow >= source->count() || source->IsAllColumnsRow(sourceRow))
        return false;
    return targetRow >= 0 && targetRow < target->count() && !target->IsAllColumnsRow(targetRow);
}

}  // namespace

bool TznQueryBuilderDatasourceFieldsList::AcceptsFieldDrop(QObject* source, QPoint local) const {
    auto* list = qobject_cast<TznQueryBuilderDatasourceFieldsList*>(source);
    const QListWidgetItem* under = itemAt(viewport()->mapFrom(this, local));
    return list && under && LinkableFields(list, list->currentRow(), this, row(under));
}

void TznQueryBuilderDatasourceFieldsList::FieldDrop(QObject* source, QPoint local) {
    if (!AcceptsFieldDrop(source, local)) return;
    auto* list = qobject_cast<TznQueryBuilderDatasourceFieldsList*>(source);
    LinkFields(list, list->currentRow(), row(itemAt(viewport()->mapFrom(this, local))));
}

void TznQueryBuilderDatasourceFieldsList::LinkFields(TznQueryBuilderDatasourceFieldsList* list,
                                                     int sourceRow, int targetRow) {
    if (!LinkableFields(list, sourceRow, this, targetRow)) return;
    const std::string targetField = FieldNameAt(targetRow);
    const std::string sourceField = list->FieldNameAt(sourceRow);
    TznDatasource* target = Window->GetDatasource();
    TznDatasource* from = list->Window->GetDatasource();
    TznQueryBuilder* control = Window->GetControl();
    if (!control) return;
    // Two columns joined already are not joined again: the link that joins them is selected.
    auto* part = dynamic_cast<TznUnionSubQuery*>(from->GetOwnerPart());
    if (TznLink* existing = part ? part->FindLinkBetween(from, sourceField, target, targetField)
                                 : nullptr) {
        auto* handle = dynamic_cast<TznLinkControlHandle*>(existing->GetLinkControl());
        TznQueryBuilderWorkArea* area = Window->GetWorkArea();
        if (handle && handle->GetItem() && area) area->SetSelectedControl(handle->GetItem());
        return;
    }
    control->Guard([&] { CreateFieldLink(*from, sourceField, *target, targetField); });
}
