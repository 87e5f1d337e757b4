// The criteria grid: cell texts from the select list, edits back to its rows, the editor
// shown on the current cell, the row menu and row moves on the fixed column, and the drops of
// fields from the design area of the same union part.
#include "designer/widgets/znQBSelectListGrid.h"

#include <QTimer>

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <QStyleOptionButton>

#include "designer/model/znDatasources.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBResources.h"
#include "sqlengine/znQBStrings.h"

namespace {

constexpr int OutputQtColumn = sgcOutput - 1;

// Tab and Shift+Tab (Backtab); with Ctrl or Alt it is no focus step.
bool IsTabKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab) &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier));
}

bool IsForwardTab(const QKeyEvent& key) {
    return key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier);
}

}  // namespace

QString TznSelectListGridModel::ColumnTitle(int qtColumn) {
    if (qtColumn < 0 || qtColumn >= 10) return QString();
    // "Output" .. "Criteria" are consecutive user texts; the last three are "Or...".
    const int id = qtColumn < 7 ? qbsOutput + qtColumn : qbsOr;
    return QString::fromStdString(LoadQBString(id));
}

// ---- adapter ----

TznSelectListGridModel::TznSelectListGridModel(TznSelectList& list, QObject* parent)
    : QAbstractTableModel(parent), SelectList(list) {}

void TznSelectListGridModel::SetRowCount(int count) {
    const int rows = std::max(0, count - 1), old = int(Cells.size());
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        Cells.resize(size_t(rows), std::vector<QString>(size_t(Columns)));
        endInsertRows();
    } else if (rows < old) {
        beginRemoveRows({}, rows, old - 1);
        Cells.resize(size_t(rows));
        endRemoveRows();
    }
}

void TznSelectListGridModel::SetColCount(int count) {
    const int columns = std::max(0, count - 1);
    if (columns > Columns) {
        beginInsertColumns({}, Columns, columns - 1);
        Columns = columns;
        for (auto& row : Cells) row.resize(size_t(Columns));
        endInsertColumns();
    } else if (columns < Columns) {
        beginRemoveColumns({}, columns, Columns - 1);
        Columns = columns;
        for (auto& row : Cells) row.resize(size_t(Columns));
        endRemoveColumns();
    }
}

void TznSelectListGridModel::SetCell(int col, int row, const std::string& text) {
    const int r = row - 1, c = col - 1;
    if (r < 0 || c < 0 || r >= int(Cells.size()) || c >= Columns) return;
    const QString value = QString::fromStdString(text);
    QString& cell = Cells[size_t(r)][size_t(c)];
    if (cell == value) return;
    cell = value;
    const QModelIndex at = index(r, c);
    emit dataChanged(at, at);
}

void TznSelectListGridModel::UpdateEditor() {
    if (View) View->QueueEditorUpdate();
}

int TznSelectListGridModel::GetCurrentRow() const {
    if (!View) return -1;
    const QModelIndex current = View->currentIndex();
    return current.isValid() ? current.row() + 1 : -1;
}

void TznSelectListGridModel::SetCurrentRow(int row) {
    if (!View || row < 1 || row > rowCount()) return;
    const QModelIndex current = View->currentIndex();
    const int column = current.isValid() ? current.column() : sgcExpression - 1;
    View->setCurrentIndex(index(row - 1, column));
}

int TznSelectListGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(Cells.size());
}

int TznSelectListGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

std::string TznSelectListGridModel::Cell(int gridCol, int gridRow) const {
    const int r = gridRow - 1, c = gridCol - 1;
    if (r < 0 || c < 0 || r >= int(Cells.size()) || c >= Columns) return {};
    return Cells[size_t(r)][size_t(c)].toStdString();
}

QVariant TznSelectListGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(Cells.size()) || index.column() >= Columns)
        return {};
    const QString& text = Cells[size_t(index.row())][size_t(index.column())];
    if (index.column() == OutputQtColumn) {
        // The output codes: 1 checked, 0 unchecked, -1 a disabled box, -2 no box.
        if (role == Qt::CheckStateRole && (text == "1" || text == "0" || text == "-1"))
            return text == "1" ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::EditRole) return text;
    return {};
}

QVariant TznSelectListGridModel::headerData(int section, Qt::Orientation orientation,
                                            int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return QString();
    return ColumnTitle(section);
}

bool TznSelectListGridModel::CanEditCell(int gridCol, int gridRow) const {
    TznSelectItem* row = RowAt(gridRow - 1);
    if (!row || gridCol <= sgcOutput) return false;
    if (gridCol == sgcExpression) return true;
    if (!row->GetExpression()) return false;
    if (gridCol == sgcAlias) return row->CanHaveAlias();
    if (gridCol == sgcSortType || gridCol == sgcSortOrder) return row->CanSort();
    if (gridCol == sgcGrouping) return true;
    // Criteria need an expression to compare ("*" and name.* have none).
    return row->GetExpressionItem() != nullptr;
}

Qt::ItemFlags TznSelectListGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == OutputQtColumn) {
        const QString& code = Cells[size_t(index.row())][size_t(index.column())];
        if (code == "1" || code == "0") f |= Qt::ItemIsUserCheckable;
        if (code == "-1") f = (f | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEnabled;
        return f;
    }
    if (CanEditCell(index.column() + 1, index.row() + 1)) f |= Qt::ItemIsEditable;
    return f;
}

TznSelectItem* TznSelectListGridModel::RowAt(int qtRow) const {
    return qtRow >= 0 && qtRow < SelectList.Count() ? SelectList.Items(qtRow) : nullptr;
}

void TznSelectListGridModel::Dispatch(TznSelectItem& row, int gridCol, const std::string& text) {
    switch (gridCol) {
        case sgcExpression: row.SetExpressionText(text); break;
        case sgcAlias: row.SetAliasText(text); break;
        case sgcSortType: row.SetSortTypeText(text); break;
        case sgcSortOrder: row.SetSortOrderText(text); break;
        case sgcGrouping: row.SetGroupingText(text); break;
        default:
            if (gridCol >= sgcFirstCriterion) row.SetCriterionText(gridCol - sgcFirstCriterion, text);
    }
}

bool TznSelectListGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    TznSelectItem* row = RowAt(index.row());
    if (!row) return false;
    auto run = [&](auto&& work) {
        // The grid knows its control: found through the widget's parents, it was none, and a
        // refused cell value left the key handling as an exception.
        if (TznQueryBuilder* control = View ? View->GetControl() : nullptr)
            control->Guard(work);
        else
            work();
    };
    if (role == Qt::CheckStateRole && index.column() == OutputQtColumn) {
        if (!row->CanOutput()) return false;
        const bool on = value.toInt() == Qt::Checked;
        run([&] { row->SetOutput(on); });
        return true;
    }
    if (role != Qt::EditRole || !CanEditCell(index.column() + 1, index.row() + 1)) return false;
    const QString text = value.toString();
    if (text == Cells[size_t(index.row())][size_t(index.column())]) return false;
    run([&] { Dispatch(*row, index.column() + 1, text.toStdString()); });
    return true;
}

// ---- editors ----

TznSelectListDelegate::TznSelectListDelegate(TznSelectListGridModel& model,
                                             TznQueryBuilderSelectListControl* grid)
    : QStyledItemDelegate(grid), Model(model), Grid(grid) {}

QRect TznSelectListDelegate::CheckRect(const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    QStyleOptionButton button;
    const QRect box = style->subElementRect(QStyle::SE_CheckBoxIndicator, &button, widget);
    return QRect(option.rect.center() - QPoint(box.width() / 2, box.height() / 2), box.size());
}

void TznSelectListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (index.column() != OutputQtColumn) {
        // Cells hold SQL, which reads left to right in a right-to-left layout too.
        QStyleOptionViewItem text = option;
        text.direction = Qt::LeftToRight;
        QStyledItemDelegate::paint(painter, text, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, widget);
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid()) return;  // no box on a row without expression
    QStyleOptionButton box;
    box.rect = CheckRect(option);
    box.state = (index.flags() & Qt::ItemIsEnabled) ? QStyle::State_Enabled : QStyle::State_None;
    box.state |= state.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

bool TznSelectListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (index.column() != OutputQtColumn) return QStyledItemDelegate::editorEvent(event, model, option, index);
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::ItemFlags f = index.flags();
    if (mouse->button() != Qt::LeftButton || !(f & Qt::ItemIsEnabled) ||
        !(f & Qt::ItemIsUserCheckable) || !CheckRect(option).contains(mouse->position().toPoint()))
        return false;
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    return true;
}

std::vector<std::string> TznSelectListDelegate::PickList(int gridCol, int gridRow) const {
    TznSelectList& list = Model.List();
    if (gridRow < 1 || gridRow > list.Count()) return {};
    TznSelectItem* row = list.Items(gridRow - 1);
    std::vector<std::string> items;
    switch (gridCol) {
        case sgcExpression: {
            items.push_back("*");
            TznQueryBuilderBase* control = list.GetQueryBuilder();
            TznBaseSyntaxProvider* syntax = control ? control->GetSyntaxProvider() : nullptr;
            const bool allColumns = !syntax || syntax->SupportsAllColumnsItems();
            for (TznDatasource* ds : list.GetDatasources()) {
                // A derived table without alias has no name to qualify with.
                if (ds->GetAlias().empty() && !ds->GetObjectName()) continue;
                const std::string name = ds->GetCaption();
                if (allColumns) items.push_back(name + ".*");
                if (TSQLFromSource* node = ds->GetFromSource())
                    for (const std::string& field : node->FieldNames)
                        items.push_back(name + "." + field);
            }
            return items;
        }
        case sgcSortType:
            return {"", SortTypeText(stAscending), SortTypeText(stDescending)};
        case sgcSortOrder: {
            const int sorted = int(list.GetSortList().size());
            const int count = sorted + (row->GetSortType() == stNone ? 1 : 0);
            for (int i = 1; i <= count; ++i) items.push_back(std::to_string(i));
            return items;
        }
        case sgcGrouping:
            row->FillGroupingPickList(items);
            return items;
        default:
            if (gridCol >= sgcFirstCriterion && row->IsConditionRow()) return {"=TRUE", "=FALSE"};
            return {};
    }
}

TznEditStyle TznSelectListDelegate::EditStyle(int gridCol, int gridRow) const {
    TznSelectList& list = Model.List();
    if (gridRow < 1 || gridRow > list.Count()) return TznEditStyle::Simple;
    TznSelectItem* row = list.Items(gridRow - 1);
    const TastNode* node = nullptr;
    if (gridCol == sgcExpression)
        node = row->GetExpression();
    else if (gridCol >= sgcFirstCriterion)
        node = row->GetCriterion(gridCol - sgcFirstCriterion);
    if (node && row->CountSubQueryProxies(node) > 0) return TznEditStyle::Ellipsis;
    if (gridCol == sgcExpression || gridCol == sgcSortType || gridCol == sgcSortOrder ||
        gridCol == sgcGrouping)
        return TznEditStyle::PickList;
    if (gridCol >= sgcFirstCriterion && row->IsConditionRow()) return TznEditStyle::PickList;
    return TznEditStyle::Simple;
}

QWidget* TznSelectListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
    const int col = index.column() + 1, row = index.row() + 1;
    const TznEditStyle style = EditStyle(col, row);
    if (style != TznEditStyle::PickList)
        return new TznQueryBuilderSelectListInplaceEdit(Grid, index, style, parent);
    // The list is asked for each time it drops down: the model may have changed since.
    const QPointer<TznQueryBuilderSelectListControl> grid(Grid);
    const QPersistentModelIndex cell(index);
    return new TznSelectListPickList(
        Grid, index,
        [this, grid, cell] {
            if (!grid || !cell.isValid()) return std::vector<std::string>();
            return PickList(cell.column() + 1, cell.row() + 1);
        },
        parent);
}

void TznSelectListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    TznQueryBuilderSelectListInplaceEdit* edit = InplaceEditOf(editor);
    if (!edit) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* box = dynamic_cast<TznSelectListPickList*>(editor)) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
    edit->setText(text);
    edit->selectAll();
}

void TznSelectListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
    if (TznQueryBuilderSelectListInplaceEdit* edit = InplaceEditOf(editor)) {
        model->setData(index, edit->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

bool TznSelectListDelegate::eventFilter(QObject* object, QEvent* event) {
    // A menu of the editor walked with the arrow keys takes the keyboard for a while: the
    // editor stays open for its commands and has the keyboard back as the menu closes.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason &&
        InplaceEditOf(qobject_cast<QWidget*>(object)))
        return false;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool ours = InplaceEditOf(qobject_cast<QWidget*>(object)) != nullptr;
        if (ours && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                     key->key() == Qt::Key_Escape))
            return false;
        // Tab leaves the grid, as from the grid itself; the delegate would walk the cells.
        if (ours && Grid && IsTabKey(*key)) {
            Grid->TabOut(IsForwardTab(*key));
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- the grid ----

const int TznQueryBuilderSelectListControl::ColumnWidths[10] = {40, 100, 70, 90, 90,
                                                                 90, 90,  90, 90, 90};

TznQueryBuilderSelectListControl::TznQueryBuilderSelectListControl(TznSelectList& list,
                                                                   TznQueryBuilder* control,
                                                                   QWidget* parent)
    : QTableView(parent), Model(new TznSelectListGridModel(list, this)), Control(control) {
    setModel(Model);
    Model->SetView(this);
    setItemDelegate(new TznSelectListDelegate(*Model, this));
    setObjectName("criteriaGrid");
    setShowGrid(true);
    // A cell shows one line: wrapping at a blank would leave "= ..." of "= 'New York'".
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // The current cell always shows its editor when it is editable. A click on the current
    // cell opens it at once (UpdateEditor): the view's own click on a selected cell would
    // wait a double-click interval first, refusing every other opening meanwhile.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::EditKeyPressed);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The arrow keys walk the cells; Tab and Shift+Tab go on to the window's other controls.
    setTabKeyNavigation(false);
    // The sizes are minimums: rows and headers grow with the font.
    const int rowHeight = std::max(RowHeight, fontMetrics().height() + 4);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(FixedColumnWidth);
    verticalHeader()->setSectionsMovable(true);
    // A press on the fixed column makes its row current by our rule, not by selecting the row.
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->viewport()->installEventFilter(this);
    horizontalHeader()->setMinimumHeight(std::max(HeaderHeight, fontMetrics().height() + 4));
    horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);
    horizontalHeader()->setHighlightSections(false);
    connect(Model, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex&, int first, int last) {
                // The widths are minimums: a title wider than its column widens it.
                for (int c = first; c <= last; ++c) {
                    const QString title = TznSelectListGridModel::ColumnTitle(c);
                    const int need = title.isEmpty() ? 0 : fontMetrics().horizontalAdvance(title) + 12;
                    const int width =
                        ScaledToFont(c < 10 ? ColumnWidths[c] : DefaultColumnWidth, font());
                    setColumnWidth(c, std::max(width, need));
                }
            });
    // The fixed column's menu is the row's menu.
    verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(verticalHeader(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ShowRowMenu(verticalHeader()->logicalIndexAt(at), verticalHeader()->mapToGlobal(at));
    });
    // A row dragged by the fixed column moves the model's row; the view then shows the model's
    // order again.
    connect(verticalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        QHeaderView* header = verticalHeader();
        {
            const QSignalBlocker block(header);
            header->moveSection(to, from);
        }
        TznSelectList& list = Model->List();
        auto move = [&] {
            if (from < list.Count() && to < list.Count()) list.MoveRow(from, to);
        };
        if (Control)
            Control->Guard(move);
        else
            move();
    });
    // Who has the keyboard: an editor closed by a refill leaves the focus nowhere for a
    // moment, which changes nothing; the focus going to any other widget hands it over.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now) KeyboardOwned = now == this || isAncestorOf(now);
    });
    TznDragController::Instance().RegisterTarget(
        this, [this](QObject* source, QPoint local) { return AcceptsFieldDrop(source, local); },
        [this](QObject* source, QPoint local) { FieldDrop(source, local); });
}

TznQueryBuilderWorkArea* TznQueryBuilderSelectListControl::GetWorkArea() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* panel = qobject_cast<TznUnionSubQueryTabSheet*>(w)) return panel->GetWorkArea();
    return nullptr;
}

TznQueryBuilderSelectListInplaceEdit* TznQueryBuilderSelectListControl::GetEditor() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? InplaceEditOf(indexWidget(current)) : nullptr;
}

void TznQueryBuilderSelectListControl::CommitEditText(const QModelIndex& cell, const QString& text) {
    if (cell.isValid()) Model->setData(cell, text, Qt::EditRole);
}

void TznQueryBuilderSelectListControl::QueueEditorUpdate() {
    // The refill runs inside a commit, often inside the editor's own key handler: the editor
    // is opened or closed once that has returned.
    if (EditorUpdateQueued) return;
    EditorUpdateQueued = true;
    QTimer::singleShot(0, this, [this] {
        EditorUpdateQueued = false;
        UpdateEditor();
    });
}

void TznQueryBuilderSelectListControl::UpdateEditor() {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    QWidget* editor = indexWidget(current);
    const bool editable = Model->flags(current) & Qt::ItemIsEditable;
    // A commit may change how the cell is edited (a sub-query gets the ellipsis): the editor
    // is made anew for it.
    if (editor && editable) {
        TznQueryBuilderSelectListInplaceEdit* edit = InplaceEditOf(editor);
        auto* delegate = dynamic_cast<TznSelectListDelegate*>(itemDelegate());
        if (edit && delegate &&
            edit->GetEditStyle() != delegate->EditStyle(current.column() + 1, current.row() + 1)) {
            closeEditor(editor, QAbstractItemDelegate::NoHint);
            editor = indexWidget(current);
        }
    }
    QWidget* focus = QApplication::focusWidget();
    const bool keyboard = KeyboardOwned && (!focus || focus == this || isAncestorOf(focus));
    if (editable && !editor && keyboard && isVisible() &&
        state() != QAbstractItemView::EditingState)
        edit(current);
    else if (!editable && editor)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TznQueryBuilderSelectListControl::SelectCurrentRowInTree() {
    TznSelectList& list = Model->List();
    const QModelIndex current = currentIndex();
    if (!Control || list.Count() == 0 || !current.isValid() || current.row() >= list.Count())
        return;
    Control->Guard([&] { Control->SelectInTree(list.Items(current.row())); });
}

void TznQueryBuilderSelectListControl::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    // Space toggles Output where the row can be output; typed text reaches editable cells only.
    if (current.isValid() && current.column() == OutputQtColumn && event->key() == Qt::Key_Space &&
        event->modifiers() == Qt::NoModifier) {
        const Qt::ItemFlags f = Model->flags(current);
        if ((f & Qt::ItemIsEnabled) && (f & Qt::ItemIsUserCheckable)) {
            const bool on = current.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            Model->setData(current, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        event->accept();
        return;
    }
    if (current.isValid() && !event->text().isEmpty() && event->text().at(0).isPrint() &&
        !(Model->flags(current) & Qt::ItemIsEditable)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    if (currentIndex().row() != current.row()) SelectCurrentRowInTree();
}

void TznQueryBuilderSelectListControl::MoveByKey(QKeyEvent* event) { keyPressEvent(event); }

bool TznQueryBuilderSelectListControl::focusNextPrevChild(bool next) {
    TabOut(next);
    return true;
}

bool TznQueryBuilderSelectListControl::CommitAndCloseEditor() {
    const QPointer<TznQueryBuilderSelectListControl> self(this);
    if (QWidget* editor = indexWidget(currentIndex())) {
        // The commit may refill the grid and take the editor with it.
        commitData(editor);
        if (!self) return false;
    }
    if (QWidget* editor = indexWidget(currentIndex()))
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TznQueryBuilderSelectListControl::TabOut(bool next) {
    // Closed, so the window's focus chain cannot step into it; the focus coming back opens
    // it again.
    if (!CommitAndCloseEditor()) return;
    if (QApplication::focusWidget() != this) setFocus(Qt::TabFocusReason);
    QWidget::focusNextPrevChild(next);
}

void TznQueryBuilderSelectListControl::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool plain = event->modifiers() == Qt::NoModifier &&
                       (event->buttons() == Qt::LeftButton || event->buttons() == Qt::RightButton);
    if (at.isValid() && plain && event->button() == Qt::RightButton) {
        // The press makes its cell current first; with an editor there, its menu appears.
        if (currentIndex() != at) setCurrentIndex(at);
        UpdateEditor();
        if (TznQueryBuilderSelectListInplaceEdit* edit = GetEditor(); edit && edit->isVisible()) {
            const QPoint global = event->globalPosition().toPoint();
            QContextMenuEvent menu(QContextMenuEvent::Mouse, edit->mapFromGlobal(global), global);
            QApplication::sendEvent(edit, &menu);
        }
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void TznQueryBuilderSelectListControl::ShowRowMenu(int row, QPoint screen) {
    TznSelectList& list = Model->List();
    if (!Control || row < 0 || row >= list.Count()) return;
    Control->Guard([&] {
        if (TznPopupMenu* menu = list.Items(row)->GetPopupMenu())
            Control->GetServices().PopupMenu(*menu, TznPoint{screen.x(), screen.y()});
    });
}

void TznQueryBuilderSelectListControl::contextMenuEvent(QContextMenuEvent* event) {
    // A cell without an editor has no menu of its own: the keyboard's request on the grid
    // opens the current row's menu, at its place in the fixed column.
    const QModelIndex current = currentIndex();
    if (!IsKeyboardMenuRequest(*event) || QApplication::focusWidget() != this ||
        !current.isValid()) {
        QTableView::contextMenuEvent(event);
        return;
    }
    event->accept();
    QHeaderView* header = verticalHeader();
    const int y = header->sectionViewportPosition(current.row()) + header->sectionSize(current.row());
    ShowRowMenu(current.row(), header->viewport()->mapToGlobal(QPoint(header->width(), y)));
}

void TznQueryBuilderSelectListControl::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    UpdateEditor();
    SelectCurrentRowInTree();
}

void TznQueryBuilderSelectListControl::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    KeyboardOwned = true;
    // The editor a refill did not reopen (the focus was elsewhere) comes back with the focus.
    QueueEditorUpdate();
}

void TznQueryBuilderSelectListControl::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is two presses here: it neither edits nor emits a double click.
    mousePressEvent(event);
}

bool TznQueryBuilderSelectListControl::eventFilter(QObject* object, QEvent* event) {
    if (object == verticalHeader()->viewport() && (event->type() == QEvent::MouseButtonPress ||
                                                   event->type() == QEvent::MouseButtonDblClick)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = verticalHeader()->logicalIndexAt(mouse->position().toPoint());
        if (row >= 0 && row < Model->rowCount() && mouse->modifiers() == Qt::NoModifier &&
            (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton)) {
            // The fixed column keeps the current column, the Output column when there is none.
            const QModelIndex current = currentIndex();
            const int column = current.isValid() ? current.column() : OutputQtColumn;
            setCurrentIndex(Model->index(row, column));
            if (mouse->button() == Qt::LeftButton) SelectCurrentRowInTree();
        }
    }
    return QTableView::eventFilter(object, event);
}

// ---- drops ----

bool TznQueryBuilderSelectListControl::AcceptsFieldDrop(QObject* source, QPoint) const {
    auto* fields = dynamic_cast<TznQueryBuilderDatasourceFieldsList*>(source);
    TznQueryBuilderWorkArea* area = GetWorkArea();
    // Only fields of this union part's windows: another part's FROM sources mean nothing here.
    return fields && area && area->isAncestorOf(fields) && fields->GetWindow() &&
           fields->GetWindow()->GetDatasource() && fields->currentRow() >= 0;
}

void TznQueryBuilderSelectListControl::FieldDrop(QObject* source, QPoint local) {
    if (!AcceptsFieldDrop(source, local)) return;
    auto* fields = dynamic_cast<TznQueryBuilderDatasourceFieldsList*>(source);
    TznDatasource* datasource = fields->GetWindow()->GetDatasource();
    const std::string field = fields->FieldNameAt(fields->currentRow());
    TznSelectList& list = Model->List();
    // On the header or below the rows: before the empty last row; on a row: before it.
    const QPoint at = viewport()->mapFrom(this, local);
    int index = list.Count() - 1;
    if (at.y() >= 0) {
        const int row = rowAt(at.y());
        if (row >= 0 && row < list.Count()) index = row;
    }
    auto insert = [&] { list.InsertFieldRowAt(std::max(0, index), datasource, field); };
    if (Control)
        Control->Guard(insert);
    else
        insert();
}
