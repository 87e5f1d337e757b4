// The select list loads SELECT items, WHERE, GROUP BY, HAVING and ORDER BY into rows and builds
// them back: the standing property over realistic statements, where criteria land (rows, OR
// columns, grouping kinds), the Boolean criteria, the grid's cell texts, field rows and their
// check marks, the row menu and the removal of a datasource with what depends on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realistic_statements.h"
#include "select_list_support.h"
#include "sqlengine/znQBStrings.h"

namespace {

using selecttest::TListModel;
using Rows = std::vector<std::string>;

std::string OneLine(const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    return syntax.ParseSelectStatement(text)->GetSQL();
}

// Load, build, load the built text, build: the same text, and the parser accepts it.
std::string RoundTrip(const std::string& text) {
    std::string built;
    {
        TListModel m;
        m.Load(text);
        built = m.Build();
    }
    TznSQL92SyntaxProvider syntax;
    EXPECT_NO_THROW(syntax.ParseSelectStatement(built)) << built;
    TListModel again;
    again.Load(built);
    EXPECT_EQ(again.Build(), built) << "from: " << text;
    return built;
}

TEST(SelectList, StatementsWithEveryClauseBuildStablyAndParse) {
    std::vector<std::string> texts = sql92corpus::RealisticStatements();
    texts.insert(texts.end(), {
        "Select a, b As bb, t.* From t Where a > 1 And b = 2 Group By a, b Having Count(*) > 1 "
        "Order By b Desc, a",
        "Select * From t Where a In (Select id From u Where v > 0) Or name Like 'x%'",
        "Select Sum(Distinct a), Max(b) From t Group By c Having Sum(a) > 3 Or Max(b) < 2",
        "Select a From t Where (a = 1 Or a = 2) And b = 3",
        "Select a From t Where Not (a = 1 And b = 2)",
        "Select a From t Where Exists (Select * From u Where u.ta = t.a)",
        "Select a From t Where a Between 1 And 3 And c Is Not Null And b <> 'o''brien'",
        "Select x.a From t x Where x.a = 1 Order By x.b",
        "Select a From t Group By a Having a > 1",
    });
    for (const std::string& text : texts) RoundTrip(text);
}

TEST(SelectList, ClausesThatNeedNoRowsBuildTheSameText) {
    const char* const texts[] = {
        "Select a, b From t",
        "Select a, b From t Where a > 1 And b = 2",
        "Select a From t Group By a",
        "Select a From t Order By a Desc",
        "Select Count(*) From t",
    };
    for (const char* text : texts) EXPECT_EQ(RoundTrip(text), OneLine(text)) << text;
}

TEST(SelectList, WhereConditionsLandInRowsAndOrColumns) {
    // The select list names a and b first, so the criteria of a and b find them.
    {
        TListModel m;
        m.Load("Select a, b From t Where a > 1 And b = 2");
        EXPECT_EQ(m.Dump(), (Rows{"a|3|> 1", "b|3|= 2", "|0"}));
        EXPECT_EQ(m.Build(), "Select a, b From t Where a > 1 And b = 2");
    }
    {
        TListModel m;
        m.Load("Select a From t Where a > 1 Or a < 0");
        EXPECT_EQ(m.Dump(), (Rows{"a|3|> 1|< 0", "|0"}));
        EXPECT_EQ(m.Build(), "Select a From t Where a > 1 Or a < 0");
    }
    {
        TListModel m;
        m.Load("Select a From t Where (a > 1 And b = 2) Or c = 3");
        EXPECT_EQ(m.Dump(), (Rows{"a|3|> 1", "b|3|= 2", "c|3||= 3", "|0"}));
        EXPECT_EQ(m.Build(), "Select a From t Where (a > 1 And b = 2) Or c = 3");
    }
    {
        TListModel m;
        m.Load("Select a From t Where a > 1 And a < 5");
        EXPECT_EQ(m.Dump(), (Rows{"a|3|> 1 And < 5", "|0"}));
        EXPECT_EQ(m.Build(), "Select a From t Where a > 1 And a < 5");
    }
}

TEST(SelectList, OrColumnsBuildInTheirBrackets) {
    TListModel m;
    m.Load("Select a, b, c From t");
    m.Row(0)->SetCriterionText(0, "1");
    m.Row(1)->SetCriterionText(0, "2");
    m.Row(2)->SetCriterionText(1, "3");
    EXPECT_EQ(m.Build(), "Select a, b, c From t Where (a = 1 And b = 2) Or c = 3");
    // A cell holding an OR keeps its grouping inside the AND of its column.
    m.Row(0)->SetCriterionText(0, "= 1 Or = 4");
    EXPECT_EQ(m.Build(), "Select a, b, c From t Where ((a = 1 Or a = 4) And b = 2) Or c = 3");
    TListModel again;
    again.Load(m.Build());
    EXPECT_EQ(again.Build(), m.Build());
}

TEST(SelectList, HavingGoesToGroupedAndAggregateRows) {
    TListModel m;
    m.Load("Select c, Sum(a) From t Where b = 1 Group By c Having Sum(a) > 3 And c < 9");
    EXPECT_EQ(m.Dump(), (Rows{"c|1|< 9", "Sum(a)|5|> 3", "b|3|= 1", "|0"}));
    EXPECT_EQ(m.Build(),
              "Select c, Sum(a) From t Where b = 1 Group By c Having c < 9 And Sum(a) > 3");
    // A WHERE criterion on a grouped column gets a row of its own.
    TListModel w;
    w.Load("Select c From t Where c = 1 Group By c");
    EXPECT_EQ(w.Dump(), (Rows{"c|3|= 1", "c|1", "|0"}));
    EXPECT_EQ(w.Build(), "Select c From t Where c = 1 Group By c");
}

TEST(SelectList, BooleanCriteriaBuildBackAsTheConditionOrItsNegation) {
    TListModel m;
    m.Load("Select a From t Where Exists (Select * From u) And Not Exists (Select id From u)");
    ASSERT_EQ(m.list->Count(), 4);
    EXPECT_EQ(m.Row(1)->GetCriterionText(0), "= True");
    EXPECT_EQ(m.Row(2)->GetCriterionText(0), "Not = True");
    EXPECT_FALSE(m.Row(1)->CanOutput());
    EXPECT_EQ(m.Build(),
              "Select a From t Where Exists(Select * From u) And Not Exists(Select id From u)");
    m.Row(1)->SetCriterionText(0, "= False");
    EXPECT_EQ(m.Build(),
              "Select a From t Where Not Exists(Select * From u) And Not Exists(Select id From u)");
}

TEST(SelectList, OrderByTakesSortTypeAndOrder) {
    TListModel m;
    m.Load("Select a, b From t Order By b Desc, c, a");
    ASSERT_EQ(m.list->GetSortList().size(), 3u);
    EXPECT_EQ(m.Row(1)->GetSortTypeText(), "Descending");
    EXPECT_EQ(m.Row(1)->GetSortOrderText(), "1");
    EXPECT_EQ(m.Row(2)->GetExpressionText(), "c");
    EXPECT_FALSE(m.Row(2)->GetOutput());
    EXPECT_EQ(m.Row(2)->GetSortOrderText(), "2");
    EXPECT_EQ(m.Row(0)->GetSortTypeText(), "Ascending");
    EXPECT_EQ(m.Row(0)->GetSortOrderText(), "3");
}

TEST(SelectList, SortCellsAsTheUserTypesThem) {
    TListModel m;
    m.Load("Select a, b, c From t Order By a, b, c");
    TznSelectItem* c = m.Row(2);
    c->SetSortTypeText("d");
    EXPECT_EQ(c->GetSortType(), stDescending);
    c->SetSortTypeText("x");  // matches neither: unchanged
    EXPECT_EQ(c->GetSortType(), stDescending);
    c->SetSortTypeText("asc");
    EXPECT_EQ(c->GetSortType(), stAscending);

    struct {
        const char* typed;
        const char* order;
    } moves[] = {{"0", "1"}, {"3", "3"}, {"-4", "1"}, {"99", "3"}, {"2", "2"}, {"abc", "2"}};
    for (const auto& move : moves) {
        c->SetSortOrderText(move.typed);
        EXPECT_EQ(c->GetSortOrderText(), move.order) << move.typed;
    }
    EXPECT_EQ(m.Build(), "Select a, b, c From t Order By a, c, b");
    // An order typed on an unsorted row sorts it ascending first; an empty one unsorts it.
    m.Row(3)->SetExpressionText("name");
    m.Row(3)->SetSortOrderText("1");
    m.Row(3)->SetOutput(true);
    EXPECT_EQ(m.Build(), "Select a, b, c, name From t Order By name, a, c, b");
    m.Row(0)->SetSortOrderText("");
    EXPECT_EQ(m.Row(0)->GetSortType(), stNone);
    EXPECT_EQ(m.Build(), "Select a, b, c, name From t Order By name, c, b");
}

TEST(SelectList, GridTextsOfEveryColumnAndTheOneTrailingEmptyRow) {
    TListModel m;
    m.Load("Select Sum(a), Count(*), b As bb, t.* From t Where Exists (Select * From u) "
           "Order By bc Desc",
           true);
    TznSelectListTextTable* grid = m.Grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->LookUpdates, 1);
    // Six rows with expressions (ORDER BY bc names no select item) and the empty one.
    ASSERT_EQ(m.list->Count(), 7);
    EXPECT_EQ(grid->RowCount(), 8);
    EXPECT_EQ(grid->ColCount(), 4 + sgcFirstCriterion);
    const Rows expected[] = {
        {"1", "a", "", "", "", "Sum", ""},
        {"1", "*", "", "", "", "Count", ""},
        {"1", "b", "bb", "", "", "Expression", ""},
        {"1", "t.*", "", "", "", "Expression", ""},
        {"-1", "Exists(Select * From u)", "", "", "", "Where", "= True"},
        {"0", "bc", "", "Descending", "1", "Expression", ""},
        {"-2", "", "", "", "", "", ""},
    };
    for (int r = 0; r < 7; ++r)
        for (int col = sgcOutput; col <= sgcFirstCriterion; ++col)
            EXPECT_EQ(grid->Cell(col, r + 1), expected[r][size_t(col - 1)]) << r << "/" << col;
    // A fifth criteria column widens the grid to one more than the criteria.
    m.Row(0)->SetCriterionText(4, "> 2");
    EXPECT_EQ(grid->ColCount(), 6 + sgcFirstCriterion);
    EXPECT_EQ(grid->Cell(sgcFirstCriterion + 4, 1), "> 2");
    // Emptying a middle row keeps it; the list still ends with exactly one empty row.
    m.Row(2)->SetExpressionText("");
    EXPECT_EQ(m.list->Count(), 7);
    EXPECT_EQ(grid->Cell(sgcOutput, 3), "-2");
    m.Row(5)->SetExpressionText("");
    m.Row(4)->SetExpressionText("");
    EXPECT_EQ(m.list->Count(), 5);
    EXPECT_EQ(m.Row(4)->GetExpression(), nullptr);
    EXPECT_NE(m.Row(3)->GetExpression(), nullptr);
    // Typing into the last row adds a new empty one after it.
    m.Row(4)->SetExpressionText("c");
    EXPECT_EQ(m.list->Count(), 6);
    EXPECT_EQ(grid->RowCount(), 7);
}

// Cells that depend on other rows or on the sources are written again when those change.
// The list keeps one empty row at its end; a row asked for outside a batch is that live row,
// never one the tidying has freed.
TEST(SelectList, AddRowOutsideABatchGivesALiveRow) {
    TListModel m;
    m.Load("Select a From t");
    const int count = m.list->Count();
    TznSelectItem* row = m.list->AddRow();
    ASSERT_EQ(m.list->IndexOfRow(row), m.list->Count() - 1);
    EXPECT_EQ(m.list->Count(), count);
    row->SetExpressionText("b");
    row->SetOutput(true);
    EXPECT_EQ(m.Build(), "Select a, b From t");
    EXPECT_EQ(m.list->Count(), count + 1);
    // Inside a batch every call adds a row of its own.
    TznSelectItem* first = nullptr;
    TznSelectItem* second = nullptr;
    InBatch(*m.list, false, [&] {
        first = m.list->AddRow();
        second = m.list->AddRow();
        first->SetExpressionText("c");
        second->SetExpressionText("a + 1");
    });
    EXPECT_NE(first, second);
    EXPECT_GE(m.list->IndexOfRow(first), 0);
    EXPECT_GE(m.list->IndexOfRow(second), 0);
}

TEST(SelectList, GridTextsFollowChangesOutsideTheEditedRow) {
    TListModel m;
    m.Load("Select t.a, t.b, u.v From t, u Order By t.a, t.b", true);
    TznSelectListTextTable* grid = m.Grid();
    m.Row(1)->SetSortOrderText("1");
    EXPECT_EQ(grid->Cell(sgcSortOrder, 1), "2");
    EXPECT_EQ(grid->Cell(sgcSortOrder, 2), "1");
    m.Row(1)->SetSortType(stNone);
    EXPECT_EQ(grid->Cell(sgcSortOrder, 1), "1");
    m.Row(2)->SetSortTypeText("Descending");
    m.Row(0)->SetExpressionText("");
    EXPECT_EQ(grid->Cell(sgcSortOrder, 3), "1");
    m.Datasource(1)->Free();
    EXPECT_EQ(grid->RowCount(), 4);
    EXPECT_EQ(grid->Cell(sgcExpression, 2), "t.b");
    EXPECT_EQ(grid->Cell(sgcExpression, 3), "");
}

TEST(SelectList, GridTextsFollowADatasourcesNewAlias) {
    TListModel m;
    m.Load("Select c.name From customers c Where c.name = 'x'", true);
    TznSelectListTextTable* grid = m.Grid();
    EXPECT_EQ(grid->Cell(sgcExpression, 1), "c.name");
    m.Datasource(0)->SetAlias("cc");
    EXPECT_EQ(grid->Cell(sgcExpression, 1), "cc.name");
    EXPECT_EQ(m.Build(), "Select cc.name From customers cc Where cc.name = 'x'");
}

TEST(SelectList, CellSettersIgnoreCallsWhileTheGridIsFilled) {
    // A grid that types into the cells it is given, as an editor committing on refill would.
    struct TEchoGrid : TznSelectListTextTable {
        TznSelectList* List = nullptr;
        void SetCell(int col, int row, const std::string& text) override {
            TznSelectListTextTable::SetCell(col, row, text);
            if (List && row == 1 && col == sgcExpression) List->Items(0)->SetExpressionText("zz");
        }
    };
    struct TFactory : IznControlFactory {
        TEchoGrid* Made = nullptr;
        std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                       int index) override {
            if (index != 0 || !dynamic_cast<TznSelectList*>(&owner)) return nullptr;
            auto grid = std::make_unique<TEchoGrid>();
            Made = grid.get();
            return grid;
        }
    } factory;
    TListModel m;
    m.Load("Select a From t");
    m.b.Control.SetControlFactory(&factory);
    factory.Made = nullptr;
    m.list->CreateControls();
    ASSERT_NE(factory.Made, nullptr);
    factory.Made->List = m.list;
    m.list->RefreshGrid();
    EXPECT_EQ(m.Row(0)->GetExpressionText(), "a");
    EXPECT_FALSE(m.list->IsFillingGrid());
}

TEST(SelectList, GroupingCellTurnsExpressionsIntoAggregatesAndBack) {
    TListModel m;
    m.Load("Select Sum(a), *, b From t");
    TznSelectItem* sum = m.Row(0);
    EXPECT_EQ(sum->GetExpressionText(), "a");
    EXPECT_EQ(sum->GetGroupingText(), "Sum");
    sum->SetGroupingText("Expression");
    EXPECT_EQ(sum->GetExpressionText(), "a");
    EXPECT_EQ(sum->GetGroupingKind(), gkExpression);
    sum->SetGroupingText("max distinct");
    EXPECT_EQ(sum->GetGroupingText(), "Max Distinct");
    sum->SetGroupingText("Avg");
    EXPECT_EQ(sum->GetGroupingText(), "Avg");

    TznSelectItem* star = m.Row(1);
    star->SetGroupingText("Count");
    EXPECT_EQ(star->GetExpressionText(), "*");
    EXPECT_EQ(star->GetGroupingKind(), gkAggregateStar);
    star->SetGroupingText("Sum");  // not a name(*) aggregate: ignored
    EXPECT_EQ(star->GetGroupingKind(), gkAggregateStar);

    TznSelectItem* b = m.Row(2);
    b->SetGroupingText("Group By");
    EXPECT_EQ(m.Build(), "Select Avg(a), Count(*), b From t Group By b");
    b->SetGroupingText("Where");
    b->SetCriterionText(0, "2");
    b->SetGroupingText("Having");
    EXPECT_EQ(m.Build(), "Select Avg(a), Count(*), b From t Having b = 2");
    star->SetGroupingText("Expression");
    EXPECT_EQ(m.Build(), "Select Avg(a), *, b From t Having b = 2");
    // Names outside the dialect's lists change nothing.
    b->SetGroupingText("Median");
    EXPECT_EQ(b->GetGroupingKind(), gkHaving);
}

TEST(SelectList, GroupingPickListsFollowTheRowsExpression) {
    TListModel m;
    m.Load("Select a, *, Count(*) From t Where Exists (Select * From u)");
    std::vector<std::string> list;
    m.Row(0)->FillGroupingPickList(list);
    EXPECT_EQ(list, (Rows{"Expression", "Where", "Group By", "Having", "Avg", "Avg Distinct",
                          "Count", "Count Distinct", "Max", "Max Distinct", "Min",
                          "Min Distinct", "Sum", "Sum Distinct"}));
    m.Row(1)->FillGroupingPickList(list);
    EXPECT_EQ(list, (Rows{"Expression", "Count"}));
    m.Row(2)->FillGroupingPickList(list);
    EXPECT_EQ(list, (Rows{"Expression", "Count"}));
    m.Row(3)->FillGroupingPickList(list);
    EXPECT_EQ(list, (Rows{"Expression", "Where", "Having"}));
}

TEST(SelectList, EditingTheExpressionOfAnAggregateRowKeepsItWhole) {
    TListModel m;
    m.Load("Select Sum(a), Count(*) From t");
    m.Row(0)->SetExpressionText("b + 1");
    EXPECT_EQ(m.Row(0)->GetGroupingText(), "Sum");
    EXPECT_EQ(m.Row(0)->GetExpressionText(), "b + 1");
    m.Row(0)->SetExpressionText("Max(c)");
    EXPECT_EQ(m.Row(0)->GetGroupingText(), "Max");
    EXPECT_EQ(m.Row(0)->GetExpressionText(), "c");
    // Count is also a one-argument aggregate: a typed argument replaces the star.
    m.Row(1)->SetExpressionText("b");
    EXPECT_EQ(m.Row(1)->GetGroupingKind(), gkAggregate);
    EXPECT_EQ(m.Build(), "Select Max(c), Count(b) From t");
    m.Row(1)->SetExpressionText("*");
    EXPECT_EQ(m.Row(1)->GetGroupingText(), "Expression");
    EXPECT_EQ(m.Build(), "Select Max(c), * From t");
}

TEST(SelectList, RefusedCellValuesLeaveTheRowAsItWas) {
    TListModel m;
    m.Load("Select a From t Where a > 1");
    TznSelectItem* a = m.Row(0);
    const std::string before = m.Build();
    // The dialect writes neither «a = True» nor a bare «a» in WHERE.
    EXPECT_THROW(a->SetCriterionText(0, "= True"), EznSelectListError);
    EXPECT_THROW(a->SetCriterionText(1, "= False"), EznSelectListError);
    EXPECT_EQ(m.Build(), before);
    // A condition typed as an expression is kept, but cannot be output or sorted.
    a->SetExpressionText("a > 1");
    EXPECT_FALSE(a->GetOutput());
    EXPECT_THROW(
        {
            try {
                a->SetOutput(true);
            } catch (const EznSelectListError& error) {
                EXPECT_EQ(std::string(error.what()), "Can't select this expression");
                throw;
            }
        },
        EznSelectListError);
    EXPECT_FALSE(a->GetOutput());
    a->SetSortTypeText("Ascending");
    EXPECT_EQ(a->GetSortType(), stNone);
    a->SetAliasText("x");
    EXPECT_EQ(a->GetAliasText(), "");
    a->SetGroupingText("Group By");
    EXPECT_EQ(a->GetGroupingKind(), gkWhere);
    // Its criterion = True builds back as the condition.
    a->SetCriterionText(0, "= True");
    const std::string built = m.Build();
    // Nothing is output: the select list is empty, as a load of the text makes it again.
    EXPECT_EQ(built, "Select From t Where a > 1");
}

TEST(SelectList, WithoutSyntaxProviderTheExpressionCellRaises) {
    TListModel m;
    m.Load("Select a From t");
    m.b.Control.SetSyntaxProvider(nullptr);
    try {
        m.Row(0)->SetExpressionText("b");
        FAIL() << "no error";
    } catch (const EznSelectListError& error) {
        EXPECT_EQ(std::string(error.what()), "No syntax provider!");
    }
}

TEST(SelectList, FieldRowsAndTheirCheckMarks) {
    TListModel m;
    m.WithFields();
    m.Load("Select name From t, u");
    TznDatasource* t = m.Datasource(0);
    TznDatasource* u = m.Datasource(1);
    EXPECT_EQ(m.list->FindFieldRow(t, "NAME"), m.Row(0));
    TznSelectItem* v = m.list->AddFieldRow(u, "v");
    TznSelectItem* all = m.list->InsertFieldRowAt(0, t, "*");
    EXPECT_EQ(m.list->IndexOfRow(all), 0);
    EXPECT_EQ(m.list->Count(), 4);  // no empty row between the field rows
    EXPECT_EQ(m.list->FindFieldRow(u, "V"), v);
    EXPECT_EQ(m.list->FindFieldRow(t, ""), all);
    EXPECT_EQ(m.Build(), "Select t.*, t.name, u.v From t, u");
    // "*" first, then a, b, c, name.
    EXPECT_EQ(m.list->FieldChecks(t), (std::vector<int>{1, 0, 0, 0, 1}));
    EXPECT_EQ(m.list->FieldChecks(u), (std::vector<int>{-1, 0, 0, 1}));
    v->SetAliasText("vv");
    m.list->RemoveFieldRows(u, "v");
    m.list->RemoveFieldRows(t, "name");
    // The aliased row stays, unchecked; the other is gone.
    EXPECT_EQ(m.Build(), "Select t.* From t, u");
    EXPECT_EQ(m.list->FindFieldRow(u, "v"), v);
    EXPECT_EQ(m.list->FindFieldRow(t, "name"), nullptr);
    EXPECT_EQ(m.list->FieldChecks(u), (std::vector<int>{-1, 0, 0, 0}));
    // A field row whose expression was edited no longer counts as the field's row.
    TznSelectItem* b = m.list->AddFieldRow(t, "b");
    b->SetExpressionText("b * 2");
    EXPECT_EQ(m.list->FindFieldRow(t, "b"), nullptr);
    m.list->RemoveFieldRows(t, "b");
    EXPECT_EQ(b->GetExpressionText(), "t.b * 2");
}

TEST(SelectList, FieldCheckMarksReachTheDatasourceWindows) {
    struct TWindow : IznModelControl, IznFieldCheckList {
        std::vector<int> Marks = std::vector<int>(5, -1);
        void SetVisible(bool) override {}
        void SetFieldChecked(int row, bool checked) override { Marks.at(size_t(row)) = checked; }
    };
    struct TFactory : IznControlFactory {
        std::vector<TWindow*> Windows;
        std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                       int index) override {
            if (index != 0 || !dynamic_cast<TznDatasource*>(&owner)) return nullptr;
            auto window = std::make_unique<TWindow>();
            Windows.push_back(window.get());
            return window;
        }
    } factory;
    TListModel m;
    m.WithFields();
    m.Load("Select a, c From t");
    m.b.Control.SetControlFactory(&factory);
    m.from->CreateControls();
    ASSERT_EQ(factory.Windows.size(), 1u);
    m.Row(1)->SetOutput(false);
    EXPECT_EQ(factory.Windows[0]->Marks, (std::vector<int>{-1, 1, 0, 0, 0}));
}

TEST(SelectList, RemovingADatasourceTakesItsRowsAndCriteria) {
    TListModel m;
    m.Load("Select t.a, u.v, t.b + u.v As s, u.* From t, u "
           "Where t.c = u.id And t.a > 1 And (u.v = 2 Or t.b = 3) Order By u.v");
    m.Datasource(1)->Free();
    EXPECT_EQ(m.Build(), "Select t.a From t Where t.a > 1");
    EXPECT_TRUE(m.list->GetSortList().empty());
    // t.c lost its only criterion but is still a column of t.
    EXPECT_EQ(m.Dump(), (Rows{"t.a|3|> 1", "t.c|3", "|0"}));
}

TEST(SelectList, RowMenuAsData) {
    TListModel m;
    m.Load("Select a, b From t", true);
    TznSelectListTextTable* grid = m.Grid();
    TznPopupMenu* menu = m.Row(0)->GetPopupMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Count(), 7u);
    const char* captions[] = {"Move Up", "Move Down", "-", "Remove Item", "Insert Empty Item",
                              "-", "About Tessaly..."};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(menu->Item(i)->Caption, captions[i]);
    EXPECT_FALSE(menu->Item(0)->Enabled);
    EXPECT_TRUE(menu->Item(1)->Enabled);

    // Move Down follows with the grid's current row.
    grid->SetCurrentRow(1);
    menu->Item(1)->Click();
    EXPECT_EQ(m.Build(), "Select b, a From t");
    EXPECT_EQ(grid->GetCurrentRow(), 2);
    m.Row(1)->GetPopupMenu()->Item(0)->Click();
    EXPECT_EQ(m.Build(), "Select a, b From t");
    EXPECT_EQ(grid->GetCurrentRow(), 1);

    // The empty last row offers only Move Up.
    menu = m.Row(2)->GetPopupMenu();
    EXPECT_TRUE(menu->Item(0)->Enabled);
    EXPECT_FALSE(menu->Item(1)->Enabled);
    EXPECT_FALSE(menu->Item(3)->Enabled);
    EXPECT_FALSE(menu->Item(4)->Enabled);

    m.Row(1)->GetPopupMenu()->Item(4)->Click();  // Insert Empty Item before b
    EXPECT_EQ(m.list->Count(), 4);
    EXPECT_EQ(m.Row(1)->GetExpression(), nullptr);
    m.Row(0)->GetPopupMenu()->Item(3)->Click();  // Remove Item
    EXPECT_EQ(m.Build(), "Select b From t");
    EXPECT_EQ(m.list->Count(), 3);
}

TEST(SelectList, SubQueriesInCellsLiveAndGoWithTheirCells) {
    TListModel m;
    m.Load("Select a, (Select Max(v) From u) As mv From t Where a In (Select ta From u)");
    EXPECT_EQ(m.Row(0)->CountSubQueryProxies(m.Row(0)->GetCriterion(0)), 1);
    EXPECT_EQ(m.Row(0)->GetChildCount(), 1);
    EXPECT_EQ(m.Row(1)->GetChildCount(), 1);
    const std::string built = m.Build();
    EXPECT_EQ(built, OneLine("Select a, (Select Max(v) From u) As mv From t Where a In (Select ta "
                             "From u)"));
    m.Row(0)->SetCriterionText(0, "");
    m.Row(1)->SetExpressionText("1");
    EXPECT_EQ(m.Row(0)->GetChildCount(), 0);
    EXPECT_EQ(m.Row(1)->GetChildCount(), 0);
    EXPECT_EQ(m.Build(), "Select a, 1 As mv From t");
}

}  // namespace
