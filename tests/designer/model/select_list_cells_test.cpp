// Cell edits as a user types them: a statement is loaded, one text is typed into one cell, and
// the statement the model builds must be the expected one, parse again, load and build to the
// same text, and return on a small SQLite database what the hand-written statement returns.
// Also the texts no parse accepts (fallbacks) and the criteria that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "select_list_support.h"
#include "sqlite_database.h"

namespace {

using selecttest::TListModel;

// What the user typed into a grid cell, through the row's setter for that column.
void Type(TznSelectItem* row, int col, const std::string& text) {
    // Output takes only "1" as on, so "0", "" or any other text turns output off. Columns from
    // sgcFirstCriterion onward are criteria: Crit1 becomes criterion index 1.
    switch (col) {
        case sgcOutput: return row->SetOutput(text == "1");
        case sgcExpression: return row->SetExpressionText(text);
        case sgcAlias: return row->SetAliasText(text);
        case sgcSortType: return row->SetSortTypeText(text);
        case sgcSortOrder: return row->SetSortOrderText(text);
        case sgcGrouping: return row->SetGroupingText(text);
        default: return row->SetCriterionText(col - sgcFirstCriterion, text);
    }
}

// Its tables and columns match the field lists that WithFields gives the model, so every built
// statement runs here as written. The rows give each typed criterion something to pick: a null c,
// a negative a, a quoted name, and a name holding a literal %.
class TDatabase : public modeltest::TSQLiteDatabase {
public:
    TDatabase()
        : TSQLiteDatabase(
              "create table t (a integer, b integer, c integer, name text);"
              "create table u (id integer, ta integer, v text);"
              "insert into t values (1, 2, 10, 'abc'), (2, 2, 20, 'ab%x'), (3, 5, 20, 'o''brien'),"
              " (5, 1, null, 'zed'), (-2, 0, 30, null), (1000, 3, 30, 'abd');"
              "insert into u values (1, 1, 'one'), (2, 3, 'three'), (3, 3, 'tri');") {}
};

// Each criteria column is one OR branch, and cells in the same column are ANDed. So
// "criterion-or-column", with a = 1 already in Crit0, gets "Or t.b = 5" from Crit1, while
// "criterion-and-in-column" gets "And t.b = 2".
constexpr int Crit0 = sgcFirstCriterion;
constexpr int Crit1 = sgcFirstCriterion + 1;

// One user edit: id names the case in failure traces, statement is loaded, typed goes into cell
// (row, col), and expected is the exact text Build must return.
struct TEditCase {
    const char* id;
    const char* statement;
    int row;
    int col;
    const char* typed;
    const char* expected;
};

// Row indices count loaded rows, including condition rows. "sort-order-past-end" types 7 with
// three sorted rows, and the order is clamped so a moves to the last place. In
// "expression-condition", a typed condition removes the row from the select list and from WHERE,
// and "a > 1" does not become a criterion.
const TEditCase kEdits[] = {
    {"criterion-integer", "Select a From t", 0, Crit0, "5", "Select t.a From t Where t.a = 5"},
    {"criterion-real", "Select a From t", 0, Crit0, "1e3", "Select t.a From t Where t.a = 1e3"},
    {"criterion-negative", "Select a From t", 0, Crit0, "-2", "Select t.a From t Where t.a = -2"},
    {"criterion-decimal", "Select a From t", 0, Crit0, "3.0", "Select t.a From t Where t.a = 3.0"},
    {"criterion-text", "Select name From t", 0, Crit0, "abc",
     "Select t.name From t Where t.name = 'abc'"},
    {"criterion-quote", "Select name From t", 0, Crit0, "o'brien",
     "Select t.name From t Where t.name = 'o''brien'"},
    {"criterion-like", "Select name From t", 0, Crit0, "ab%",
     "Select t.name From t Where t.name Like 'ab%'"},
    {"criterion-field", "Select a From t", 0, Crit0, "b", "Select t.a From t Where t.a = t.b"},
    {"criterion-range", "Select a From t", 0, Crit0, "> 1 And < 5",
     "Select t.a From t Where t.a > 1 And t.a < 5"},
    {"criterion-in", "Select a From t", 0, Crit0, "In (1, 3)",
     "Select t.a From t Where t.a In (1, 3)"},
    {"criterion-null", "Select c From t", 0, Crit0, "Is Null",
     "Select t.c From t Where t.c Is Null"},
    {"criterion-between", "Select a From t", 0, Crit0, "Between 1 And 2",
     "Select t.a From t Where t.a Between 1 And 2"},
    {"criterion-subquery", "Select a From t", 0, Crit0, "In (Select ta From u)",
     "Select t.a From t Where t.a In (Select u.ta From u)"},
    {"criterion-or-column", "Select a, b From t Where a = 1", 1, Crit1, "5",
     "Select t.a, t.b From t Where t.a = 1 Or t.b = 5"},
    {"criterion-and-in-column", "Select a, b From t Where a = 1", 1, Crit0, "2",
     "Select t.a, t.b From t Where t.a = 1 And t.b = 2"},
    {"criterion-cleared", "Select a, b From t Where a = 1 And b = 2", 0, Crit0, "",
     "Select t.a, t.b From t Where t.b = 2"},
    {"criterion-having", "Select a, Count(*) From t Group By a", 1, Crit0, "> 1",
     "Select t.a, Count(*) From t Group By t.a Having Count(*) > 1"},
    {"expression-edited", "Select a From t", 0, sgcExpression, "b + 1",
     "Select t.b + 1 From t"},
    {"expression-quoted-fallback", "Select a From t", 0, sgcExpression, "it's",
     "Select 'it''s' From t"},
    {"expression-cleared", "Select a, b From t", 0, sgcExpression, "", "Select t.b From t"},
    {"expression-condition", "Select a, b From t Where a = 1", 0, sgcExpression, "a > 1",
     "Select t.b From t"},
    {"expression-aggregate-argument", "Select Sum(a) From t", 0, sgcExpression, "b",
     "Select Sum(t.b) From t"},
    {"alias", "Select a From t", 0, sgcAlias, "x y", "Select t.a As \"x y\" From t"},
    {"alias-quote", "Select a From t", 0, sgcAlias, "o\"k", "Select t.a As \"o\"\"k\" From t"},
    {"alias-removed", "Select a As x From t", 0, sgcAlias, "", "Select t.a From t"},
    {"sort-type", "Select a From t", 0, sgcSortType, "d", "Select t.a From t Order By t.a Desc"},
    {"sort-order-first", "Select a, b From t Order By a, b", 1, sgcSortOrder, "0",
     "Select t.a, t.b From t Order By t.b, t.a"},
    {"sort-order-past-end", "Select a, b, c From t Order By a, b, c", 0, sgcSortOrder, "7",
     "Select t.a, t.b, t.c From t Order By t.b, t.c, t.a"},
    {"grouping-sum", "Select a From t", 0, sgcGrouping, "Sum", "Select Sum(t.a) From t"},
    {"grouping-distinct", "Select a From t", 0, sgcGrouping, "Count Distinct",
     "Select Count(Distinct t.a) From t"},
    {"grouping-back", "Select Sum(a) From t", 0, sgcGrouping, "Expression", "Select t.a From t"},
    {"grouping-count-star", "Select * From t", 0, sgcGrouping, "Count",
     "Select Count(*) From t"},
    {"grouping-group-by", "Select a, Count(*) From t", 0, sgcGrouping, "Group By",
     "Select t.a, Count(*) From t Group By t.a"},
    {"grouping-where-to-having", "Select a From t Where a > 1 Group By a", 0, sgcGrouping,
     "Having", "Select t.a From t Group By t.a Having t.a > 1"},
    {"output-off", "Select a, b From t", 1, sgcOutput, "0", "Select t.a From t"},
    // An empty select list is the user's to fill; SQLite does not run it.
    {"output-last-off", "Select a From t", 0, sgcOutput, "0", "Select From t"},
};

TEST(SelectListCells, TypedCellsBuildTheExpectedStatement) {
    TDatabase db;
    TznSQL92SyntaxProvider syntax;
    for (const TEditCase& edit : kEdits) {
        SCOPED_TRACE(edit.id);
        std::string built;
        {
            TListModel m;
            // The field lists must be set before Load so that names bind to t or u and are written
            // qualified, as every expected text assumes.
            m.WithFields();
            m.Load(edit.statement);
            Type(m.Row(edit.row), edit.col, edit.typed);
            built = m.Build();
        }
        EXPECT_EQ(built, edit.expected);
        EXPECT_NO_THROW(syntax.ParseSelectStatement(built)) << built;
        // Building must be a fixed point: loading the built text and building again gives back the
        // same text.
        TListModel again;
        again.WithFields();
        again.Load(built);
        EXPECT_EQ(again.Build(), built);
        // This is a prefix test. Only a statement with an empty select list is kept off the
        // database.
        if (built.rfind("Select From", 0) != 0) {
            // When the texts differ, this still shows whether the two statements pick different
            // rows.
            EXPECT_EQ(db.Rows(built), db.Rows(edit.expected));
        }
    }
}

// What the typed criteria mean: the built statement returns the rows the hand-written one does,
// and those are the rows the typed value picks.
TEST(SelectListCells, FallbackCriteriaMatchTheTypedValues) {
    // Each expected row is written as db.Rows gives it, with each value followed by '|'. "zzz"
    // expects no rows at all.
    TDatabase db;
    struct {
        const char* typed;
        std::vector<std::string> names;
    } cases[] = {
        {"abc", {"abc|"}},
        {"ab%", {"ab%x|", "abc|", "abd|"}},
        {"o'brien", {"o'brien|"}},
        {"o'%", {"o'brien|"}},
        {"zzz", {}},
    };
    // None of these texts parses as a value or a field, so each is written as a quoted string. A
    // text holding % uses Like, as "ab%" and "o'%" do, and the quote in "o'brien" is doubled
    // inside the literal.
    for (const auto& c : cases) {
        TListModel m;
        m.WithFields();
        m.Load("Select name From t");
        // The criterion is set directly on row 0, the name row, instead of going through Type.
        m.Row(0)->SetCriterionText(0, c.typed);
        EXPECT_EQ(db.Rows(m.Build()), c.names) << c.typed;
    }
}

// A Boolean comparison has no way to be written on a plain column or arithmetic expression, so the
// setter throws instead of storing a criterion.
TEST(SelectListCells, CriteriaThatCannotBeWrittenAreRefused) {
    struct {
        const char* statement;
        const char* typed;
    } cases[] = {
        {"Select a From t", "= True"},
        {"Select a From t", "= False"},
        {"Select a + 1 From t", "= True"},
    };
    for (const auto& c : cases) {
        TListModel m;
        m.WithFields();
        m.Load(c.statement);
        // The text is captured before the attempt so the refusal can be checked to leave the
        // statement unchanged.
        const std::string before = m.Build();
        EXPECT_THROW(m.Row(0)->SetCriterionText(0, c.typed), EznSelectListError) << c.typed;
        // After a throw, no half-set criterion remains on the row.
        EXPECT_EQ(m.Row(0)->GetCriteriaCount(), 0);
        EXPECT_EQ(m.Build(), before);
    }
    // On a condition row they are the condition itself, and its negation.
    TListModel m;
    m.WithFields();
    m.Load("Select a From t");
    m.Row(1)->SetExpressionText("a > b");
    m.Row(1)->SetCriterionText(0, "= False");
    EXPECT_EQ(m.Build(), "Select t.a From t Where Not t.a > t.b");
    EXPECT_THROW(m.Row(1)->SetCriterionText(0, "> 3"), EznSelectListError);
}

}  // namespace
