// The criteria grid's cell editor: keys, the ellipsis button, the designer's edit menu and
// the sub-query skeleton. Commits go through the grid, which hands the text to the row's
// setter; the model's refill may take the editor's row away, so every step after a commit
// checks that the cell still exists.
#include "designer/widgets/znQBSelectListEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QStyle>

#include "designer/model/znSelectList.h"
#include "designer/model/znSubQueryProxy.h"
#include "designer/widgets/znQBKeyboardMenu.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "sqlengine/znQBStrings.h"

// Tries the plain or ellipsis editor first, then the pick list's inner line edit; any other widget
// gives null, and the delegate then falls back to its default handling.
TznQueryBuilderSelectListInplaceEdit* InplaceEditOf(QWidget* editor) {
    if (auto* edit = dynamic_cast<TznQueryBuilderSelectListInplaceEdit*>(editor)) return edit;
    if (auto* box = dynamic_cast<TznSelectListPickList*>(editor)) return box->Edit();
    return nullptr;
}

// ---- editor ----

TznQueryBuilderSelectListInplaceEdit::TznQueryBuilderSelectListInplaceEdit(
    TznQueryBuilderSelectListControl* grid, const QModelIndex& cell, TznEditStyle style,
    QWidget* parent)
    : QLineEdit(parent), Grid(grid), Cell(cell), Style(style) {
    setObjectName("criteriaCellEdit");
    setFrame(false);
    // SQL reads left to right in a right-to-left layout too.
    setLayoutDirection(Qt::LeftToRight);
    // Only the Ellipsis style gets a button; the other styles leave EditButton null, which
    // resizeEvent and DoEditButtonClick check before using it.
    if (Style == TznEditStyle::Ellipsis) {
        EditButton = new QToolButton(this);
        EditButton->setObjectName("criteriaCellEllipsis");
        EditButton->setText(QStringLiteral("..."));
        EditButton->setCursor(Qt::ArrowCursor);
        // The button never takes the focus, so a click on it leaves the keyboard in the line edit
        // and the cell stays open while the click commits.
        EditButton->setFocusPolicy(Qt::NoFocus);
        connect(EditButton, &QToolButton::clicked, this, [this] { DoEditButtonClick(); });
    }
}

// The persistent index turns invalid once its row is removed, so 0 marks a gone cell; otherwise
// the Qt column shifts to the grid's 1-based numbering, e.g. Qt column 1 is grid column 2.
int TznQueryBuilderSelectListInplaceEdit::GridCol() const {
    return Cell.isValid() ? Cell.column() + 1 : 0;
}

int TznQueryBuilderSelectListInplaceEdit::GridRow() const {
    return Cell.isValid() ? Cell.row() + 1 : 0;
}

// Only a line edit handed to a combo box by setLineEdit has one as its parent; any other parent
// gives null.
QComboBox* TznQueryBuilderSelectListInplaceEdit::GetPickList() const {
    return dynamic_cast<QComboBox*>(parentWidget());
}

// The list counts as open while its popup view is visible; Up, Down, Enter and Escape then belong
// to the list.
bool TznQueryBuilderSelectListInplaceEdit::IsPickListOpen() const {
    QComboBox* box = GetPickList();
    return box && box->view() && box->view()->isVisible();
}

void TznQueryBuilderSelectListInplaceEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    if (!EditButton) return;
    // The button is as wide as the cell is high, or half its hinted width if that is more: a
    // height of 20 and a hint of 30 give 20 pixels at the right edge.
    const int w = std::max(height(), EditButton->sizeHint().width() / 2);
    EditButton->setGeometry(width() - w, 0, w, height());
    // The right text margin of the same width keeps the text from running under the button.
    setTextMargins(0, 0, w, 0);
}

bool TznQueryBuilderSelectListInplaceEdit::Commit() {
    if (!Grid || !Cell.isValid()) return false;
    // The commit goes through the grid model's setData and its refill; the weak pointer and the
    // persistent index tell whether this editor or its row survived, so no member is touched after
    // either went.
    const QPointer<TznQueryBuilderSelectListInplaceEdit> self(this);
    Grid->CommitEditText(Cell, text());
    if (!self || !Cell.isValid()) return false;
    // The cell shows what the model made of the text; the editor follows it.
    RestoreCellText();
    return true;
}

void TznQueryBuilderSelectListInplaceEdit::RestoreCellText() {
    if (!Cell.isValid()) return;
    // The edit role is the text the grid model stores for the cell; selecting it all lets the next
    // typed key replace it.
    setText(Cell.data(Qt::EditRole).toString());
    selectAll();
}

bool TznQueryBuilderSelectListInplaceEdit::KeyBelongsToGrid(const QKeyEvent& event) const {
    // Any modifier keeps the key in the editor, so Shift+Right still extends the selection.
    if (event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    // All of the text selected counts as standing at either end.
    const int length = int(text().size());
    // With "abc" and 0..3 selected, both ends hold; with the caret at 2 and nothing selected,
    // neither does. Empty text with no selection stands at both ends, so Left and Right move the
    // grid's cell.
    const bool all =
        hasSelectedText() && selectionStart() == 0 && int(selectedText().size()) == length;
    const bool atStart = all || (!hasSelectedText() && cursorPosition() == 0);
    const bool atEnd = all || (!hasSelectedText() && cursorPosition() == length);
    switch (event.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The pick list's own keys while it is dropped down.
            return !IsPickListOpen();
        case Qt::Key_Left:
        case Qt::Key_Home:
            return atStart;
        case Qt::Key_Right:
        case Qt::Key_End:
            return atEnd;
        default:
            return false;
    }
}

bool TznQueryBuilderSelectListInplaceEdit::HandOverToGrid(QKeyEvent* event) {
    if (!Grid || !KeyBelongsToGrid(*event)) return false;
    // The grid moves the current cell; this editor commits and closes on the way.
    event->accept();
    // MoveByKey runs the grid's own key handler, which also selects the new row in the tree when
    // the row changed.
    Grid->MoveByKey(event);
    return true;
}

void TznQueryBuilderSelectListInplaceEdit::keyPressEvent(QKeyEvent* event) {
    const bool plain = !(event->modifiers() &
                         (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    const int key = event->key();
    // Grid keys are tested first: an arrow at either end of the text never moves the caret.
    if (HandOverToGrid(event)) return;
    if (key == Qt::Key_F2 && plain) {
        event->accept();
        deselect();
        // Deselects, then puts the caret at the end without selecting.
        end(false);
        return;
    }
    // With the list dropped down, Enter is the combo box's: it picks the item, whose activation
    // commits as well.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain && !IsPickListOpen()) {
        event->accept();
        Commit();
        return;
    }
    if (key == Qt::Key_Escape && plain && !IsPickListOpen()) {
        event->accept();
        // Escape only puts the text back; the editor stays open on the cell.
        RestoreCellText();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TznQueryBuilderSelectListInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // QLineEdit's word selection on a double click never happens.
    mousePressEvent(event);
}

// "x IN ()" with the caret at 6 sits between '(' and ')', giving "SELECT FROM"; an empty criteria
// cell gives "IN (SELECT FROM)"; any other case, such as an expression, "(SELECT FROM)". A caret
// at 0 never counts as bracketed.
QString TznQueryBuilderSelectListInplaceEdit::SubQueryText(const QString& text, int selStart,
                                                           int selLength, bool criteria) {
    // Between brackets already: only the statement goes in.
    if (!text.isEmpty() && selStart > 0 && text.at(selStart - 1) == QLatin1Char('(') &&
        selStart + selLength < text.size() && text.at(selStart + selLength) == QLatin1Char(')'))
        return QStringLiteral("SELECT FROM");
    if (criteria && text.isEmpty()) return QStringLiteral("IN (SELECT FROM)");
    return QStringLiteral("(SELECT FROM)");
}

void TznQueryBuilderSelectListInplaceEdit::InsertSubQuery() {
    const QString current = text();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = hasSelectedText() ? int(selectedText().size()) : 0;
    const QString inserted =
        SubQueryText(current, start, length, GridCol() >= sgcFirstCriterion);
    // The skeleton replaces the selection or goes in at the caret; "a = " with the caret at 4 in a
    // criteria cell becomes "a = (SELECT FROM)" with 4..17 selected. Nothing is committed until
    // the user commits.
    setText(current.left(start) + inserted + current.mid(start + length));
    setSelection(start, int(inserted.size()));
}

void TznQueryBuilderSelectListInplaceEdit::DoEditButtonClick() {
    TznQueryBuilderSelectListControl* grid = Grid;
    if (!grid) return;
    // Column and row are read before the commit, which can invalidate the cell and make both 0.
    const int col = GridCol(), row = GridRow();
    if (!Commit()) return;
    TznQueryBuilder* control = grid->GetControl();
    TznSelectList& list = grid->GridModel()->List();
    // The refill may have shrunk the list, so the row is checked against its count again.
    if (!control || row < 1 || row > list.Count()) return;
    // The menu corner is the button's bottom-left on screen, or the editor's own without a button.
    const QPoint corner = EditButton ? EditButton->mapToGlobal(QPoint(0, EditButton->height()))
                                     : mapToGlobal(QPoint(0, height()));
    control->Guard([&] {
        TznSelectItem* item = list.Items(row - 1);
        const TastNode* node = nullptr;
        if (col == sgcExpression)
            node = item->GetExpression();
        else if (col >= sgcFirstCriterion)
            node = item->GetCriterion(col - sgcFirstCriterion);
        if (!node) return;
        std::vector<TznSubSelectStatementProxy*> proxies;
        item->GetSubQueryProxies(node, proxies);
        // One sub-query opens at once, several offer a menu, none does nothing.
        if (proxies.size() == 1)
            control->SetActiveSubQuery(proxies.front()->GetSubQuery());
        else if (proxies.size() > 1)
            item->ShowSubQueryProxiesMenu(TznPoint{corner.x(), corner.y()}, proxies);
    });
}

bool TznQueryBuilderSelectListInplaceEdit::FillPopupMenu() {
    const int col = GridCol();
    TznQueryBuilder* control = Grid ? Grid->GetControl() : nullptr;
    // Only the Expression and criteria columns fill the menu; any other column, or 0 for a gone
    // cell, leaves the line edit's own menu.
    if (!control || (col != sgcExpression && col < sgcFirstCriterion)) return false;
    // Handlers hold the editor weakly: the menu may outlive it.
    const QPointer<TznQueryBuilderSelectListInplaceEdit> self(this);
    // Wraps a command so that one chosen after the editor closed does nothing.
    auto on = [self](void (*act)(TznQueryBuilderSelectListInplaceEdit&)) {
        return [self, act](TznMenuItem&) {
            if (self) act(*self);
        };
    };
    // The menu is the control's shared one, emptied before each fill.
    control->ClearPopupMenu();
    control->AddMenuItem(nullptr, LoadQBString(qbsInsertSubQuery),
                         on([](auto& e) { e.InsertSubQuery(); }), false, false, true, nullptr);
    // The Edit item is the parent the next items pass first; their sixth argument enables them:
    // Cut and Copy need a selection, Paste needs text on the clipboard.
    TznMenuItem* edit =
        control->AddMenuItem(nullptr, LoadQBString(qbsEdit), nullptr, false, false, true, nullptr);
    const bool selected = hasSelectedText();
    const QClipboard* clipboard = QApplication::clipboard();
    const bool pasteable = clipboard && !clipboard->text().isEmpty();
    control->AddMenuItem(edit, LoadQBString(qbsCut), on([](auto& e) { e.cut(); }), false, false,
                         selected, nullptr);
    control->AddMenuItem(edit, LoadQBString(qbsCopy), on([](auto& e) { e.copy(); }), false, false,
                         selected, nullptr);
    control->AddMenuItem(edit, LoadQBString(qbsPaste), on([](auto& e) { e.paste(); }), false,
                         false, pasteable, nullptr);
    control->AddMenuItem(edit, "-", nullptr, false, false, true, nullptr);
    control->AddMenuItem(edit, LoadQBString(qbsSelectAll), on([](auto& e) { e.selectAll(); }),
                         false, false, true, nullptr);
    control->AddAboutMenuItems();
    return true;
}

void TznQueryBuilderSelectListInplaceEdit::contextMenuEvent(QContextMenuEvent* event) {
    TznQueryBuilder* control = Grid ? Grid->GetControl() : nullptr;
    bool filled = false;
    // The fill runs inside the control's Guard; without a control nothing is filled.
    if (control) control->Guard([&] { filled = FillPopupMenu(); });
    if (!filled) {
        // No menu of the designer here: the line edit's own.
        QLineEdit::contextMenuEvent(event);
        return;
    }
    event->accept();
    // From the keyboard: under the text cursor, at the cell's bottom edge.
    const QPoint at = IsKeyboardMenuRequest(*event)
                          ? mapToGlobal(QPoint(cursorRect().left(), height()))
                          : event->globalPos();
    control->Guard([&] { control->PopupMenuAt(TznPoint{at.x(), at.y()}); });
}

void TznQueryBuilderSelectListInplaceEdit::ShowMenu(QContextMenuEvent* event) {
    // Lets the pick list's box, which receives the requests, reach the protected handler.
    contextMenuEvent(event);
}

// ---- pick list ----

TznSelectListPickList::TznSelectListPickList(TznQueryBuilderSelectListControl* grid,
                                             const QModelIndex& cell, TItems items,
                                             QWidget* parent)
    : QComboBox(parent), Items(std::move(items)) {
    setObjectName("criteriaCellPickList");
    setLayoutDirection(Qt::LeftToRight);
    setEditable(true);
    setMaxVisibleItems(12);
    // Enter on typed text adds no item to the list.
    setInsertPolicy(QComboBox::NoInsert);
    setFrame(false);
    Editor = new TznQueryBuilderSelectListInplaceEdit(grid, cell, TznEditStyle::PickList, this);
    setLineEdit(Editor);
    // Typed text stays as typed; the list only offers.
    setCompleter(nullptr);
    // Filled once here so the box starts with items; showPopup fills it again.
    FillItems();
    // A value picked from the list commits as Enter does; the cell stays open.
    connect(this, &QComboBox::activated, Editor, [this](int index) {
        if (index < 0) return;
        Editor->setText(itemText(index));
        Editor->Commit();
    });
}

void TznSelectListPickList::FillItems() {
    // Text, selection and caret are saved first: clearing the items and setting the current index
    // rewrite the line edit.
    const QString typed = currentText();
    const int start = Editor->selectionStart(), length = int(Editor->selectedText().size());
    const int cursor = Editor->cursorPosition();
    {
        const QSignalBlocker block(this);
        clear();
        if (Items)
            for (const std::string& item : Items()) addItem(QString::fromStdString(item));
        // A typed text matching no item, such as "Cust", gives -1 and leaves no current item; the
        // text is put back just after.
        setCurrentIndex(findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
    Editor->setText(typed);
    if (length > 0)
        Editor->setSelection(start, length);
    else
        Editor->setCursorPosition(cursor);
}

void TznSelectListPickList::contextMenuEvent(QContextMenuEvent* event) {
    // The box has the focus and gets the requests; the menu is its text's.
    Editor->ShowMenu(event);
    // Accepted so the request goes no further up to the grid.
    event->accept();
}

void TznSelectListPickList::keyPressEvent(QKeyEvent* event) {
    // The same key test as the line edit's, since the box may receive keys itself.
    if (Editor->HandOverToGrid(event)) return;
    QComboBox::keyPressEvent(event);
}

void TznSelectListPickList::showPopup() {
    // Refilled before showing, so the items follow the model as it is now.
    FillItems();
    // As wide as the longest item, however narrow the cell.
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // The frame on both sides, a scroll bar and some margin; with a 120-pixel item, frame 1,
    // scroll bar 16 and focus margin 2 the list is 120 + 2 + 16 + 8 + 8 = 154 wide.
    const int chrome = 2 * view()->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                       4 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    view()->setMinimumWidth(widest + chrome);
    QComboBox::showPopup();
}
