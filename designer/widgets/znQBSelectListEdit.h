// The criteria grid's cell editor. One line edit carries the editor's behaviour whatever the
// cell's edit style: alone, inside a pick list (an editable combo box refilled each time it
// drops down) or with an ellipsis button for cells that hold sub-queries. Enter commits at
// once and keeps the cell, Escape puts the cell's text back, and the Expression and criteria
// cells get the designer's menu with "Insert SubQuery" and the edit commands.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;
class TznQueryBuilderSelectListControl;

// How a cell is edited: a plain line, a pick list, or a line with an ellipsis button.
enum class TznEditStyle { Simple, PickList, Ellipsis };

class TznQueryBuilderSelectListInplaceEdit : public QLineEdit {
public:
    TznQueryBuilderSelectListInplaceEdit(TznQueryBuilderSelectListControl* grid,
                                         const QModelIndex& cell, TznEditStyle style,
                                         QWidget* parent);

    // The grid column (1 = Output) of the cell being edited; 0 once the cell's row went.
    int GridCol() const;
    int GridRow() const;
    TznEditStyle GetEditStyle() const { return Style; }
    QToolButton* GetEditButton() const { return EditButton; }
    // The pick list this line edit belongs to, if any.
    QComboBox* GetPickList() const;
    bool IsPickListOpen() const;

    // Sends the text to the row's setter now; the editor then shows the model's text, all of it
    // selected. False when the editor's row went with the change.
    bool Commit();
    // The cell's text again, all selected.
    void RestoreCellText();
    // Puts the skeleton of a sub-query at the selection and selects it.
    void InsertSubQuery();
    // The inserted text for a text, selection and column (see InsertSubQuery).
    static QString SubQueryText(const QString& text, int selStart, int selLength, bool criteria);
    // Commits, then shows the cell's one sub-query or pops the menu of its sub-queries at the
    // button's bottom-left corner.
    void DoEditButtonClick();
    // Fills the control's shared menu with the editor's commands; false on columns that have
    // none of the designer's.
    bool FillPopupMenu();
    // The menu of the cell's editor for a context-menu request (the pick list's box passes on
    // the requests it gets).
    void ShowMenu(QContextMenuEvent* event);

    // Whether a key moves the grid's current cell rather than the caret: Up, Down, Page Up
    // and Page Down always; Left and Home with the caret at the start, Right and End with it
    // at the end, either with all of the text selected.
    bool KeyBelongsToGrid(const QKeyEvent& event) const;
    // Hands a key that belongs to the grid over to it; false for the editor's own keys.
    bool HandOverToGrid(QKeyEvent* event);

protected:
    // Keys that belong to the grid go there; F2 takes the selection off, caret at the end.
    void keyPressEvent(QKeyEvent* event) override;
    // A double click is two single clicks here, as in the grid.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<TznQueryBuilderSelectListControl> Grid;
    QPersistentModelIndex Cell;
    TznEditStyle Style;
    QToolButton* EditButton = nullptr;
};

// The pick-list style: an editable combo box whose line edit is the grid's editor and whose
// items are asked for each time the list drops down.
class TznSelectListPickList : public QComboBox {
public:
    using TItems = std::function<std::vector<std::string>()>;
    TznSelectListPickList(TznQueryBuilderSelectListControl* grid, const QModelIndex& cell,
                          TItems items, QWidget* parent);
    TznQueryBuilderSelectListInplaceEdit* Edit() const { return Editor; }
    // Refills the items from the cell's current pick list, keeping the typed text.
    void FillItems();
    void showPopup() override;

protected:
    // Up and Down move the grid's current cell, not the list's choice.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TItems Items;
    TznQueryBuilderSelectListInplaceEdit* Editor;
};

// The line edit inside any editor widget the grid's delegate made.
TznQueryBuilderSelectListInplaceEdit* InplaceEditOf(QWidget* editor);
