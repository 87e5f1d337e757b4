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
#include "designer/widgets/znQueryBuilder.h"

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
    void SetView(QTableView* view) { View = view; }

    static const char* const ColumnTitles[10];

private:
    TznSelectItem* RowAt(int qtRow) const;
    void Dispatch(TznSelectItem& row, int gridCol, const std::string& text);

    TznSelectList& SelectList;
    QPointer<QTableView> View;
    std::vector<std::vector<QString>> Cells;  // [qt row][qt column]
    int Columns = 0;
};

// Chooses the editor per column: a line edit, or an editable pick list (sort types, sort
// orders, groupings, TRUE/FALSE for criteria of condition rows, fields for Expression).
class TznSelectListDelegate : public QStyledItemDelegate {
public:
    explicit TznSelectListDelegate(TznSelectListGridModel& model, QObject* parent = nullptr);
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

private:
    TznSelectListGridModel& Model;
};

class TznQueryBuilderSelectListControl : public QTableView {
public:
    TznQueryBuilderSelectListControl(TznSelectList& list, TznQueryBuilder* control,
                                     QWidget* parent);
    TznSelectListGridModel* GridModel() const { return Model; }

    static constexpr int RowHeight = 16, HeaderHeight = 18, FixedColumnWidth = 12;
    static const int ColumnWidths[10];

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TznSelectListGridModel* Model;
    TznQueryBuilder* Control;
};
