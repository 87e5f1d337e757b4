// The select list of a union part: the model behind the criteria grid. Its rows hold everything
// of a SELECT block that is not FROM: the select items with their aliases, the sort of ORDER BY,
// the GROUP BY expressions and the whole WHERE and HAVING conditions, split per row into the
// row's expression and one criterion per OR column. The list loads these clauses from the syntax
// tree, builds them back, writes the text of every grid cell, parses what the user types into a
// cell, adds and removes the rows of datasource fields, and drops what a removed datasource
// leaves without meaning.
//
// The grid is reached only through IznSelectListGrid (a plain table of cell texts); without a
// grid the list runs headless. Every union part owns one list and hands its clauses to it.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "designer/model/znQBControlOwner.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znStatements.h"

class TznSelectList;
class TznSelectItem;
class TznFromClause;
class TznDatasourceBase;
class TznDatasource;

// Where a row's criteria go, whether it is in GROUP BY, and its aggregate form.
enum TznGroupingKind : std::uint8_t {
    gkExpression = 0,
    gkGroupBy = 1,
    gkHaving = 2,
    gkWhere = 3,
    gkAggregateStar = 4,  // the expression is an aggregate written name(*)
    gkAggregate = 5,      // an aggregate with one argument
};

// A set of grouping kinds, one bit per kind.
using TznGroupingKinds = std::uint8_t;
constexpr TznGroupingKinds GroupingKindBit(TznGroupingKind kind) {
    return TznGroupingKinds(1u << kind);
}
constexpr bool InKinds(TznGroupingKinds kinds, TznGroupingKind kind) {
    return (kinds & GroupingKindBit(kind)) != 0;
}
constexpr TznGroupingKinds gkAllKinds = 0x3F;
// The row kinds whose criteria make WHERE, and those whose criteria make HAVING.
constexpr TznGroupingKinds gkWhereKinds = GroupingKindBit(gkWhere);
constexpr TznGroupingKinds gkHavingKinds = GroupingKindBit(gkGroupBy) |
                                           GroupingKindBit(gkHaving) |
                                           GroupingKindBit(gkAggregateStar) |
                                           GroupingKindBit(gkAggregate);

enum TznSortType : std::uint8_t { stNone = 0, stAscending = 1, stDescending = 2 };
// How the text's ORDER BY named a row: by its expression, by its output name (an alias), or by
// its place among the output columns. The name and the place keep meaning that row while
// other rows change.
enum TznSortReference : std::uint8_t { srExpression = 0, srName = 1, srPosition = 2 };
// How ORDER BY is written: for a single SELECT block; for a union, whose ORDER BY can name
// only the result columns (by name or place); or by place alone, for another part to take over.
enum class TznOrderByForm { Block, Compound, Positions };
// "", "Ascending", "Descending" from the user texts.
std::string SortTypeText(TznSortType type);

// Grid columns: 0 is the fixed row-header column, criteria columns start at CriteriaColumn.
enum TznSelectGridColumn : int {
    sgcOutput = 1,
    sgcExpression = 2,
    sgcAlias = 3,
    sgcSortType = 4,
    sgcSortOrder = 5,
    sgcGrouping = 6,
    sgcFirstCriterion = 7,
};

// A model error the user sees as a message (a refused cell value).
class EznSelectListError : public std::runtime_error {
public:
    explicit EznSelectListError(const std::string& message) : std::runtime_error(message) {}
};

// What the list asks of the criteria grid: a table of cell texts (row 0 and column 0 are the
// headers the grid owns). The grid's control (control 0 of the list) implements it beside
// IznModelControl.
class IznSelectListGrid {
public:
    virtual ~IznSelectListGrid() = default;
    virtual void SetRowCount(int count) = 0;
    virtual void SetColCount(int count) = 0;
    virtual void SetCell(int col, int row, const std::string& text) = 0;
    // Shows or hides the cell editor for the current cell after a refill.
    virtual void UpdateEditor() {}
    // The grid row the user is on (1 = the list's row 0); -1 when none.
    virtual int GetCurrentRow() const { return -1; }
    virtual void SetCurrentRow(int) {}
    // The grid takes the control's look: 3-D unless the control's border style is ultra flat
    // (the border style belongs to the widget, which the model cannot see).
    virtual void UpdateLook() {}
};

// The plain table the list writes into: the grid adapter can hold one, and tests read it.
class TznSelectListTextTable : public IznModelControl, public IznSelectListGrid {
public:
    void SetVisible(bool visible) override { Visible = visible; }
    void SetRowCount(int count) override;
    void SetColCount(int count) override;
    void SetCell(int col, int row, const std::string& text) override;
    void UpdateEditor() override { ++EditorUpdates; }
    int GetCurrentRow() const override { return CurrentRow; }
    void SetCurrentRow(int row) override { CurrentRow = row; }
    void UpdateLook() override { ++LookUpdates; }

    int RowCount() const { return int(Cells.size()); }
    int ColCount() const { return Cols; }
    // Empty for a cell outside the table.
    const std::string& Cell(int col, int row) const;

    bool Visible = false;
    int LookUpdates = 0;
    int CurrentRow = -1;
    int EditorUpdates = 0;

private:
    int Cols = 0;
    std::vector<std::vector<std::string>> Cells;  // [row][col]
};

// The check marks of a datasource window's field list; the window's control implements it.
// Row 0 is "*" when the dialect writes all-columns items, then one row per field.
class IznFieldCheckList {
public:
    virtual ~IznFieldCheckList() = default;
    virtual void SetFieldChecked(int row, bool checked) = 0;
};

class TznSelectItem : public TznQueryBuilderControlOwner {
public:
    explicit TznSelectItem(TznQueryBuilderControlOwner* owner);
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::SelectItem;
    }

    TznSelectList* GetSelectList() const { return SelectList; }
    bool GetOutput() const { return Output; }
    TznSortType GetSortType() const { return SortType; }
    TznSortReference GetSortReference() const { return SortBy; }
    TznGroupingKind GetGroupingKind() const { return GroupingKind; }
    const std::string& GetFieldKey() const { return FieldKey; }
    TSQLFromSource* GetFieldSource() const { return FieldSource; }
    TastNode* GetExpression() const { return Expression.get(); }
    TSQLExpressionItem* GetExpressionItem() const;
    TSQLAlias* GetAlias() const { return Alias.get(); }
    int GetCriteriaCount() const { return int(Criteria.size()); }
    // nullptr for a column without criterion or past the end.
    TSQLExpressionItem* GetCriterion(int col) const;
    int GetIndex() const;

    // ---- load ----
    // Takes the node over: a select item with an expression gives its expression and alias (and
    // Output); "*" and name.* become the expression themselves (and Output); any other
    // expression becomes the expression. Then the kind, the field key and the sub-queries.
    // True when the node's parts were moved out and its shell freed.
    bool LoadFromNode(std::unique_ptr<TastNode> node);
    // Stores a loaded criterion in column col, without its left operand when that is the
    // row's expression; a second criterion in one column joins the first under AND.
    void SetCriterion(int col, std::unique_ptr<TSQLExpressionItem> condition);
    // Trailing empty criteria columns go.
    void TrimCriteria();

    // ---- tests ----
    bool CanOutput() const;
    bool CanSort() const;
    bool CanHaveAlias() const;
    TznGroupingKind GetAggregateKind() const;
    bool SameExpression(const TastNode* node) const;
    // The text SameExpression compares: the one-line text, folded as the dialect compares it;
    // empty for a row without an expression item.
    std::string CompareKey() const;
    bool HasNoAlias() const { return !Alias; }
    // The expression is an expression (not "*" or name.*) that stands as a condition.
    bool IsConditionRow() const;

    // ---- cell texts ----
    std::string GetExpressionText() const;
    std::string GetAliasText() const;
    std::string GetSortTypeText() const;
    std::string GetSortOrderText() const;
    std::string GetGroupingText() const;
    std::string GetCriterionText(int col) const;
    void FillGroupingPickList(std::vector<std::string>& list) const;

    // ---- cell setters (ignored while the list fills the grid) ----
    void SetExpressionText(const std::string& text);
    void SetAliasText(const std::string& text);
    void SetSortTypeText(const std::string& text);
    void SetSortOrderText(const std::string& text);
    void SetGroupingText(const std::string& text);
    void SetCriterionText(int col, const std::string& text);
    void SetOutput(bool value);
    void SetSortType(TznSortType value);

    // ---- field rows ----
    // The datasource's column (or, for an empty name or "*", its name.* item) as a select item.
    void SetField(TznDatasourceBase* datasource, const std::string& fieldName);
    // Empties the row: expression, alias, criteria, field, kind and sort.
    void ClearRow();
    // Drops what the expression cannot carry (alias, output, sort, criteria, grouping).
    void Revalidate();

    // ---- row menu ----
    void MoveUp();
    void MoveDown();
    void InsertEmptyItem();
    TznPopupMenu* GetPopupMenu() override;

    std::unique_ptr<TastNode> BuildAST() override;
    void GetASTNodes(std::vector<TastNode*>& list) override;
    bool RemoveDatasource(TznQueryBuilderControlOwner* datasource) override;

protected:
    void BeforeDestruction() override;
    // Marks the row's grid texts stale, then forwards.
    void DoChanged() override;

private:
    friend class TznSelectList;
    TznBaseSyntaxProvider* Syntax() const;
    bool QuoteAll() const;
    void ClearRowInBatch();
    // Replaces the expression; the old one's sub-queries go with it.
    void ReplaceExpression(std::unique_ptr<TastNode> expression);
    void ReplaceAlias(std::unique_ptr<TSQLAlias> alias);
    void ClearCriteria();
    void DropProxiesUnder(TastNode* node);
    void UpdateFieldKey();
    // AfterParse, field lists and binding to the part's visible sources for a typed node.
    void PrepareNode(TastNode& node, TSQLSourceScope& scope) const;
    // The criterion text turned into a condition node (fallbacks included).
    std::unique_ptr<TSQLExpressionItem> ParseCriterion(const std::string& text);
    // Whether the criterion, given back its left operand, parses as a condition; the check
    // raises a message when it does not.
    bool CriterionBuilds(const TSQLExpressionItem& criterion) const;
    void CheckCriterionBuilds(const TSQLExpressionItem& criterion) const;
    const TSQLExpressionAggregate* GetAggregate() const;

    TznSelectList* SelectList;
    // The row's grid texts from its last fill, and whether they must be written again.
    std::vector<std::string> CellTexts;
    bool CellsStale = true;
    bool Output = false;
    TznSortType SortType = stNone;
    TznSortReference SortBy = srExpression;
    TznGroupingKind GroupingKind = gkExpression;
    std::string FieldKey;
    TSQLFromSource* FieldSource = nullptr;  // not owned; cleared when its datasource goes
    std::unique_ptr<TastNode> Expression;
    std::unique_ptr<TSQLAlias> Alias;
    znpool::TVector<std::unique_ptr<TSQLExpressionItem>> Criteria;
};

class TznSelectList : public TznQueryBuilderControlOwner {
public:
    explicit TznSelectList(TznQueryBuilderControlOwner* owner);
    ~TznSelectList() override;
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::SelectList;
    }

    // ---- rows ----
    int Count() const { return int(Rows.size()); }
    // A bad index throws EListError.
    TznSelectItem* Items(int index) const;
    int IndexOfRow(const TznSelectItem* row) const;
    // An empty row at the end. Outside a batch that is the list's trailing empty row, which
    // the list keeps; inside one each call adds a row.
    TznSelectItem* AddRow();
    TznSelectItem* InsertRowAt(int index);
    void MoveRow(int curIndex, int newIndex);
    void DeleteLastRow();
    const std::vector<TznSelectItem*>& GetSortList() const { return SortList; }
    bool IsFillingGrid() const { return FillingGrid; }
    // The list belongs to a part of a union: its ORDER BY may name result columns only.
    bool IsInCompound() const;
    // Sorts by rows that are not written in the SELECT list go, their sort cells cleared.
    void DropSortsOfHiddenRows();

    // ---- field rows ----
    TznSelectItem* AddFieldRow(TznDatasourceBase* datasource, const std::string& fieldName);
    TznSelectItem* InsertFieldRowAt(int index, TznDatasourceBase* datasource,
                                    const std::string& fieldName);
    TznSelectItem* FindFieldRow(TznDatasourceBase* datasource, const std::string& fieldName) const;
    void RemoveFieldRows(TznDatasourceBase* datasource, const std::string& fieldName);

    // ---- load (each takes the node over) ----
    void LoadSelectItems(std::unique_ptr<TSQLSelectItems> items);
    // WHERE (gkWhere) or HAVING (gkHaving): one criteria column per top-level OR alternative.
    void LoadCriteria(std::unique_ptr<TSQLExpressionItem> condition, TznGroupingKind kind);
    // WHERE (the given condition, which holds what the rows' WHERE criteria build), GROUP BY
    // and HAVING made again as a load of their written text makes them: the next edit then
    // acts alike on this list and on one loaded from the text.
    void ReloadClauses(std::unique_ptr<TSQLExpressionItem> where);
    void LoadGroupBy(std::unique_ptr<TSQLGroupByList> list);
    // A position names the output row at that place; an unqualified name that is an output
    // row's alias (for a union also a column's own name) names that row; anything else is an
    // expression over the part's sources (over nothing for a union: its ORDER BY sees only
    // the result columns). A row holds one sort: an item whose row already sorts gets a row
    // of its own (a place, a row of its number), so every item is written back.
    void LoadOrderBy(std::unique_ptr<TSQLOrderByClause> orderBy, bool compound = false);

    // ---- build (new nodes, owned by the caller; nullptr for an empty clause) ----
    // The output rows' items; none when no row is output: the list is the user's to fill, and
    // a load of the text gives an empty list again.
    std::unique_ptr<TastNode> BuildAST() override;
    std::unique_ptr<TSQLSelectItems> BuildSelectItems();
    std::unique_ptr<TSQLExpressionItem> BuildCriteria(TznGroupingKinds kinds);
    std::unique_ptr<TSQLGroupByList> BuildGroupBy();
    std::unique_ptr<TSQLOrderByClause> BuildOrderBy(TznOrderByForm form = TznOrderByForm::Block);
    // The rows written in the SELECT list, in order.
    std::vector<TznSelectItem*> OutputRows() const;
    // The rows in the order a load of the built text makes them: output rows first, then the
    // rows of WHERE column by column, of GROUP BY and of HAVING. Conditions and GROUP BY are
    // written in this order, so a saved text reopens unchanged.
    std::vector<TznSelectItem*> RowsInLoadOrder() const;

    // ---- grid ----
    IznSelectListGrid* GetGrid() const;
    void RefreshGrid();
    void FillRow(TznSelectItem* row, int gridRow);
    // The next RefreshGrid writes every row's texts anew (texts that depend on something
    // outside the row changed, such as a datasource's alias).
    void InvalidateGrid();

    // ---- union part ----
    TznFromClause* GetFromClause() const;
    void GetVisibleFromSources(TSQLSourceScope& scope) const;
    // The datasources of the part, in FROM order.
    std::vector<TznDatasource*> GetDatasources() const;
    // Sets the check marks of the datasource's window (and, for a group, of its members'):
    // each field's mark is the Output of the first row showing it.
    void SyncFieldChecks(TznDatasourceBase* datasource);
    // The marks SyncFieldChecks gives the datasource's field list, one per list row ("*" first
    // under the dialect's all-columns items): 1 checked, 0 unchecked, -1 left as it is.
    std::vector<int> FieldChecks(TznDatasource* datasource) const;

    void GetASTNodes(std::vector<TastNode*>& list) override;

protected:
    void DoChanged() override;
    int GetControlCount() override { return 1; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override {
        return index == 0 ? CreateControlFromFactory(0) : nullptr;
    }
    void InitControl(int index) override;
    void UpdateControl(int index) override;
    void BeforeDestruction() override;

private:
    friend class TznSelectItem;
    TznSelectItem* FindOrAddRow(const TSQLExpressionItem& expression, TznGroupingKinds kinds,
                                TznGroupingKind kind);
    // A row of the expression (a clone): the first empty row, or a new one.
    TznSelectItem* AddRowOf(const TSQLExpressionItem& expression);
    void LoadDisjunct(std::unique_ptr<TSQLExpressionItem> disjunct, int col,
                      TznGroupingKinds kinds, TznGroupingKind kind);
    void LoadSplit(std::unique_ptr<TSQLExpressionItem> condition, int col, TznGroupingKinds kinds,
                   TznGroupingKind kind);
    void RowGone(TznSelectItem* row);
    TznBaseSyntaxProvider* Syntax() const;
    // While a clause loads, rows are found by their compare keys through this index, so a load
    // costs one text per row and criterion instead of one per pair.
    struct TLoadIndex;
    class TLoadScope;
    struct TLandings;
    TLandings PlayLoad() const;
    // The condition written and read back, bound to the part's sources; raises EznSQLError.
    std::unique_ptr<TSQLExpressionItem> ParseAsLoaded(const TSQLExpressionItem* condition) const;
    void IndexRow(TznSelectItem* row);
    std::unique_ptr<TLoadIndex> LoadIndex;
    int GridCriteriaColumns = 4;

    znpool::TVector<TznSelectItem*> Rows;  // grid order; owned through Children
    std::vector<TznSelectItem*> SortList;  // ORDER BY order
    bool FillingGrid = false;
    bool Ending = false;
    // A removed datasource took criteria: what is left is made again as a load makes it.
    bool CriteriaStale = false;
    std::unique_ptr<TSQLSelectItems> SelectItemsTemplate;
    std::unique_ptr<TSQLGroupByList> GroupByTemplate;
};
