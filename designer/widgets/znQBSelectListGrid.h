// The criteria grid: the lower pane of a union part's panel. It shows the select list's cell
// texts exactly as the model writes them and turns each edit into a call of the row's cell
// setter; the model's refill then updates the cells. The adapter never resets while an editor
// may be open: the model's refills become row and column inserts and removals and dataChanged
// for the cells whose text changed.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <string>
#include <vector>

#include "designer/model/znSelectList.h"
#include "designer/widgets/znQBSelectListEdit.h"
#include "designer/widgets/znQueryBuilder.h"

class TznQueryBuilderSelectListControl;

// The cell texts of one select list as a Qt table: Qt row r is the list's row r (grid row
// r + 1), Qt column c is grid column c + 1; grid column 0 is the vertical header.
class TznSelectListGridModel : public QAbstractTableModel, public IznSelectListGrid {
public:
    explicit TznSelectListGridModel(TznSelectList& list, QObject* parent = nullptr);

    // IznSelectListGrid: counts and cells in grid coordinates, headers included.
    void SetRowCount(int count) override;
    void SetColCount(int count) override;
    void SetCell(int col, int row, const std::string& text) override;
    void UpdateEditor() override;
    int GetCurrentRow() const override;
    void SetCurrentRow(int row) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Edits go to the row's setter, only when the text changed; errors reach the control's
    // error report and the cell keeps the model's text.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The text in grid coordinates (empty outside the table).
    std::string Cell(int gridCol, int gridRow) const;
    TznSelectList& List() const { return SelectList; }
    // Whether the cell takes typed text: the model's rules for the row and column.
    bool CanEditCell(int gridCol, int gridRow) const;
    void SetView(TznQueryBuilderSelectListControl* view) { View = view; }

    // The titles of grid columns 1 to 10 from the user texts; none past them.
    static QString ColumnTitle(int qtColumn);

private:
    TznSelectItem* RowAt(int qtRow) const;
    void Dispatch(TznSelectItem& row, int gridCol, const std::string& text);

    TznSelectList& SelectList;
    QPointer<TznQueryBuilderSelectListControl> View;
    std::vector<std::vector<QString>> Cells;  // [qt row][qt column]
    int Columns = 0;
};

// Chooses the editor per column: a line edit, an editable pick list (sort types, sort
// orders, groupings, TRUE/FALSE for criteria of condition rows, fields for Expression), or a
// line edit with an ellipsis button where the cell holds sub-queries.
class TznSelectListDelegate : public QStyledItemDelegate {
public:
    TznSelectListDelegate(TznSelectListGridModel& model, TznQueryBuilderSelectListControl* grid);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

    // The Output column: the style's check box centred in the cell; a left click inside the
    // box (edges included) toggles Output where the row can be output.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    static QRect CheckRect(const QStyleOptionViewItem& option);

    // The pick list of a cell, in grid coordinates; empty: a plain line edit.
    std::vector<std::string> PickList(int gridCol, int gridRow) const;
    TznEditStyle EditStyle(int gridCol, int gridRow) const;

protected:
    // Enter and Escape belong to the cell editor, which keeps the cell open.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    TznSelectListGridModel& Model;
    TznQueryBuilderSelectListControl* Grid;
};

// The grid itself: the fixed column is the vertical header (row menu, row moves), the current
// cell always shows its editor when editable, typed keys reach editable cells only, and the
// grid takes the fields dropped from its own union part's datasource windows.
class TznQueryBuilderSelectListControl : public QTableView {
public:
    TznQueryBuilderSelectListControl(TznSelectList& list, TznQueryBuilder* control,
                                     QWidget* parent);
    TznSelectListGridModel* GridModel() const { return Model; }
    TznQueryBuilder* GetControl() const { return Control; }
    // The design area of the same union part, whose field lists may drop fields here.
    TznQueryBuilderWorkArea* GetWorkArea() const;

    // The editor of the current cell, when one is open.
    TznQueryBuilderSelectListInplaceEdit* GetEditor() const;
    // The cell's text goes to the row's setter (only when it changed).
    void CommitEditText(const QModelIndex& cell, const QString& text);
    // Shows the editor of the current cell when it is editable, else closes it; runs after
    // the model's refill has finished. An editor is opened only while the keyboard is the
    // grid's: opening one takes the focus, and a refill must never take it from elsewhere.
    void UpdateEditor();
    // A key the cell editor hands over: the grid's own moves run on it, as for a key typed
    // into the grid.
    void MoveByKey(QKeyEvent* event);
    // Tab and Shift+Tab, from the grid or its editor: the open editor commits and closes, and
    // the focus goes to the window's next or previous control.
    void TabOut(bool next);
    // The open editor's text goes to the row and the editor closes; false when the grid went
    // with the commit.
    bool CommitAndCloseEditor();
    // The row's menu (the fixed column's) at a screen point.
    void ShowRowMenu(int row, QPoint screen);
    // Whether the grid or its editor had the focus last (focus gone nowhere keeps it).
    bool OwnsKeyboard() const { return KeyboardOwned; }
    // UpdateEditor once the current event has been handled (the model's refill asks for it).
    void QueueEditorUpdate();
    // The current row's model object becomes the selection of the structure tree.
    void SelectCurrentRowInTree();

    // Drops from the design area's field lists, at a point in the grid's coordinates.
    bool AcceptsFieldDrop(QObject* source, QPoint local) const;
    void FieldDrop(QObject* source, QPoint local);

    static constexpr int RowHeight = 16, HeaderHeight = 18, FixedColumnWidth = 12;
    static constexpr int DefaultColumnWidth = 64;
    static const int ColumnWidths[10];

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TznSelectListGridModel* Model;
    TznQueryBuilder* Control;
    bool EditorUpdateQueued = false;
    bool KeyboardOwned = false;
};
