// Tests of the SQL-92 statement rules: query expressions with union operators and bracketed
// groups, SELECT blocks and their clauses, select items in all their forms, ORDER BY and
// GROUP BY, names and aliases, the texts they are written back as, and a set of realistic
// statements. Every accepted text also goes through the round-trip check of the parse helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "realistic_statements.h"
#include "sqlengine/znQBStrings.h"
#include "sql92_test_support.h"

using namespace sql92test;

namespace {

TEST(SQL92Statement, RejectedTexts) {
    const struct {
        const char* text;
        const char* token;
        int column;
    } cases[] = {
        // A path that dies at a lookahead filter leaves no trace: the error points at the
        // furthest token some path expected, often the end of the text after a shorter read.
        {"select date, text from t", "date", 8},
        {"select a from t union (select b from u order by b)", "order", 40},
        {"select a from t order by", "order", 17},
        {"select a from t group by", "group", 17},
        {"select distinct all a from t", "all", 17},
        {"select a, from t", ",", 9},
        {"select a as from t", "as", 10},
        {"select t.* x from t", "x", 12},
        {"select a from t union all all select b from u", "union", 17},
        {"select a from t union", "union", 17},
        {"(select a from t", "EOF", 17},
        {"select a from t) ", ")", 16},
        {"select 1 = 2 from t", "=", 10},
        {"select a..* from t", ".", 9},
        {"select a.b.c.d.e.* from t", ".*", 17},
        {"select order from t", "from", 14},  // ORDER BY after an empty list
    };
    for (const auto& c : cases) {
        ParseFailure f = FailureOf([&] { Dialect().ParseSelectStatement(c.text); });
        ASSERT_TRUE(f.Raised) << c.text;
        EXPECT_EQ(f.FirstLine, "Invalid SELECT statement.") << c.text;
        EXPECT_EQ(f.Token, c.token) << c.text;
        EXPECT_EQ(f.Column, c.column) << c.text;
    }
}

TEST(SQL92Statement, EmptySelectListAndMissingFrom) {
    auto s = ParseStatement("SELECT FROM t");
    TSQLSubQuerySelectExpression& b = Block(*s);
    ASSERT_TRUE(b.SelectItems);
    EXPECT_EQ(b.SelectItems->GetCount(), 0);
    ASSERT_TRUE(b.FromClause);
    EXPECT_EQ(b.FromClause->GetCount(), 1);

    auto noFrom = ParseStatement("select a");
    EXPECT_EQ(Block(*noFrom).FromClause, nullptr);
    EXPECT_EQ(Block(*noFrom).Where, nullptr);
    EXPECT_EQ(noFrom->OrderBy, nullptr);
}

TEST(SQL92Statement, ClausesLandInTheirFields) {
    auto s = ParseStatement(
        "select distinct a, count(*) from t where a > 1 group by a, b having count(*) > 2");
    TSQLSubQuerySelectExpression& b = Block(*s);
    EXPECT_TRUE(As<TSQLSubQuerySelectModeDistinct>(b.Mode.get()));
    EXPECT_EQ(b.SelectItems->GetCount(), 2);
    EXPECT_TRUE(b.Where);
    ASSERT_TRUE(b.GroupBy);
    EXPECT_EQ(b.GroupBy->GetCount(), 2);
    EXPECT_TRUE(b.Having);
    EXPECT_EQ(b.OrderBy, nullptr);

    EXPECT_TRUE(As<TSQLSubQuerySelectModeAll>(Block(*ParseStatement("select all a")).Mode.get()));
    EXPECT_TRUE(As<TSQLSubQuerySelectModeDefault>(Block(*ParseStatement("select a")).Mode.get()));
}

TEST(SQL92Statement, UnionOperatorsKeepTheirText) {
    auto s = ParseStatement(
        "select * from t1 union all select * from t2 except select * from t3 INTERSECT all "
        "select * from t4");
    ASSERT_EQ(s->GetCount(), 4);
    const struct {
        const char* text;
        bool all;
    } expected[] = {{"Union", false}, {"union", true}, {"except", false}, {"INTERSECT", true}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s->GetItems(i)->OperatorText, expected[i].text) << i;
        EXPECT_EQ(s->GetItems(i)->OperatorAll, expected[i].all) << i;
    }
    EXPECT_EQ(s->GetSQL(),
              "Select * From t1 union All Select * From t2 except Select * From t3 INTERSECT All "
              "Select * From t4");
}

TEST(SQL92Statement, BracketedUnionGroups) {
    auto first = ParseStatement("(select a from t) union select b from u");
    ASSERT_EQ(first->GetCount(), 2);
    auto* group = As<TSQLSubQueryExpressions>(first->GetItems(0));
    ASSERT_TRUE(group);
    EXPECT_FALSE(As<TSQLSubQuerySelectExpression>(first->GetItems(0)));
    EXPECT_EQ(group->GetCount(), 1);

    auto middle = ParseStatement("select 1 union all (select 2 union select 3) except select 4");
    ASSERT_EQ(middle->GetCount(), 3);
    auto* inner = As<TSQLSubQueryExpressions>(middle->GetItems(1));
    ASSERT_TRUE(inner && !As<TSQLSubQuerySelectExpression>(inner));
    EXPECT_EQ(inner->GetCount(), 2);
    EXPECT_TRUE(inner->OperatorAll);
    EXPECT_EQ(inner->GetItems(1)->OperatorText, "union");
    EXPECT_EQ(middle->GetItems(2)->OperatorText, "except");

    auto doubled = ParseStatement("((select 1))");
    ASSERT_EQ(doubled->GetCount(), 1);
    auto* outer = As<TSQLSubQueryExpressions>(doubled->GetItems(0));
    ASSERT_TRUE(outer);
    EXPECT_TRUE(As<TSQLSubQueryExpressions>(outer->GetItems(0)));
}

TEST(SQL92Statement, OrderByBelongsToTheStatement) {
    auto s = ParseStatement("select * from t1 union select * from t2 order by 1");
    ASSERT_TRUE(s->OrderBy);
    EXPECT_EQ(Block(*s, 1).OrderBy, nullptr);

    auto o = ParseStatement("select a from t order by 1 desc, b, c asc");
    ASSERT_TRUE(o->OrderBy);
    ASSERT_EQ(o->OrderBy->GetCount(), 3);
    EXPECT_TRUE(o->OrderBy->GetItem(0)->Descending);
    EXPECT_FALSE(o->OrderBy->GetItem(1)->Descending);
    EXPECT_FALSE(o->OrderBy->GetItem(2)->Descending);
    EXPECT_EQ(o->GetSQL(), "Select a From t Order By 1 Desc, b, c");
}

TEST(SQL92Statement, SubQueriesCarryTheirOwnOrderBy) {
    auto s = ParseStatement("select * from (select a from t order by a) q where b in "
                            "(select c from u union select d from v order by 1)");
    auto* derived = As<TSQLFromQuery>(Block(*s).FromClause->GetItem(0));
    ASSERT_TRUE(derived && derived->Query);
    EXPECT_TRUE(derived->Query->OrderBy);
    EXPECT_FALSE(As<TSQLSelectStatement>(derived->Query.get()));
    auto* in = As<TSQLExpressionInSubQuery>(Block(*s).Where.get());
    ASSERT_TRUE(in && in->SubQuery);
    EXPECT_EQ(in->SubQuery->GetCount(), 2);
    EXPECT_TRUE(in->SubQuery->OrderBy);
}

// ---- select items ----

TEST(SQL92SelectItem, EveryForm) {
    auto s = ParseStatement("select *, x.*, dbo.x.*, y = 1 + 2, 'abc' c, d as [e f], g h, "
                            "'z' = 3, k as 'it''s', count(*) n from t");
    TSQLSelectItems& items = *Block(*s).SelectItems;
    ASSERT_EQ(items.GetCount(), 10);
    EXPECT_TRUE(As<TSQLSelectItemAllColumns>(items.GetItem(0)));

    auto* x = As<TSQLSelectItemAllTableColumns>(items.GetItem(1));
    ASSERT_TRUE(x && x->ObjectName);
    EXPECT_EQ(x->ObjectName->GetParts(), std::vector<std::string>({"x"}));
    auto* dbox = As<TSQLSelectItemAllTableColumns>(items.GetItem(2));
    ASSERT_TRUE(dbox);
    EXPECT_EQ(dbox->ObjectName->GetParts(), std::vector<std::string>({"x", "dbo"}));

    const struct {
        int index;
        const TastClass& aliasClass;
        const char* text;
    } aliases[] = {
        {3, TSQLAliasAliasEqualsObject::StaticClass(), "y"},
        {4, TSQLAliasObjectAlias::StaticClass(), "c"},
        {5, TSQLAliasObjectAsAlias::StaticClass(), "e f"},
        {6, TSQLAliasObjectAlias::StaticClass(), "h"},
        {7, TSQLAliasAliasEqualsObject::StaticClass(), "z"},
        {8, TSQLAliasObjectAsAlias::StaticClass(), "it's"},
        {9, TSQLAliasObjectAlias::StaticClass(), "n"},
    };
    for (const auto& a : aliases) {
        auto* item = As<TSQLSelectItemExpression>(items.GetItem(a.index));
        ASSERT_TRUE(item && item->Expression && item->Alias) << a.index;
        EXPECT_EQ(&item->Alias->ClassType(), &a.aliasClass) << a.index;
        EXPECT_EQ(item->Alias->Text, a.text) << a.index;
    }
    EXPECT_TRUE(As<TSQLExpressionConstant>(As<TSQLSelectItemExpression>(items.GetItem(4))
                                               ->Expression.get()));
}

TEST(SQL92SelectItem, StringAliasReadsBackAsTheSameName) {
    auto s = ParseStatement("select 1 'one', 2 'two words', 3 as 'x''y', '' = 4");
    // A quoted alias keeps its quotes where its spelling is not the folded bare name.
    EXPECT_EQ(s->GetSQL(), "Select 1 \"one\", 2 \"two words\", 3 As \"x'y\", \"\"=4");
    auto again = Dialect().ParseSelectStatement(s->GetSQL());
    TSQLSelectItems& items = *Block(*again).SelectItems;
    EXPECT_EQ(As<TSQLSelectItemExpression>(items.GetItem(0))->Alias->Text, "one");
    EXPECT_EQ(As<TSQLSelectItemExpression>(items.GetItem(1))->Alias->Text, "two words");
    EXPECT_EQ(As<TSQLSelectItemExpression>(items.GetItem(2))->Alias->Text, "x'y");
    EXPECT_EQ(As<TSQLSelectItemExpression>(items.GetItem(3))->Alias->Text, "");
}

TEST(SQL92Names, QuotedNamesLoseTheirQuotes) {
    auto s = ParseStatement("select [date], \"a\"\"b\", [x y].\"z\" from [my t] as \"q\"\"r\"");
    TSQLSelectItems& items = *Block(*s).SelectItems;
    auto columnParts = [&](int i) {
        auto* item = As<TSQLSelectItemExpression>(items.GetItem(i));
        auto* column = As<TSQLExpressionColumn>(item->Expression.get());
        return column->Column->GetParts();
    };
    EXPECT_EQ(columnParts(0), std::vector<std::string>({"date"}));
    EXPECT_EQ(columnParts(1), std::vector<std::string>({"a\"b"}));
    EXPECT_EQ(columnParts(2), std::vector<std::string>({"z", "x y"}));
    auto* t = As<TSQLFromObject>(Block(*s).FromClause->GetItem(0));
    EXPECT_EQ(t->ObjectName->GetParts(), std::vector<std::string>({"my t"}));
    EXPECT_EQ(t->Alias->Text, "q\"r");
    // The parts hold the bare names; written, a quoted part keeps its quotes where its
    // spelling is not the folded bare name ("z" is not Z).
    EXPECT_EQ(s->GetSQL(),
              "Select \"date\", \"a\"\"b\", \"x y\".\"z\" From \"my t\" As \"q\"\"r\"");
}

TEST(SQL92Names, AggregateWordsServeAsNames) {
    auto s = ParseStatement("select count.sum, max(min) avg from count");
    TSQLSelectItems& items = *Block(*s).SelectItems;
    auto* column = As<TSQLExpressionColumn>(
        As<TSQLSelectItemExpression>(items.GetItem(0))->Expression.get());
    ASSERT_TRUE(column);
    EXPECT_EQ(column->Column->GetParts(), std::vector<std::string>({"sum", "count"}));
    EXPECT_EQ(As<TSQLSelectItemExpression>(items.GetItem(1))->Alias->Text, "avg");
}

// ---- written back ----

TEST(SQL92Text, OneLineAndPipedWithDefaultFormats) {
    const struct {
        const char* id;
        const char* input;
        const char* oneLine;
        const char* piped;
    } cases[] = {
        {"union-all-kept", "select a from t union all select b from u",
         "Select a From t union All Select b From u",
         "Select a\r\nFrom t\r\nunion All\r\nSelect b\r\nFrom u"},
        {"union-group", "select 1 union (select 2 except select 3)",
         "Select 1 union (Select 2 except Select 3)",
         "Select 1\r\nunion\r\n(Select 2\r\nexcept\r\nSelect 3)"},
        {"items", "select *, t.*, a b, c as d, e = f + 1 from t",
         "Select *, t.*, a b, c As d, e=f + 1 From t",
         "Select *, t.*, a b, c As d, e=f + 1\r\nFrom t"},
        {"order-by", "select a from t union select b from u order by 1 desc, 2 asc",
         "Select a From t union Select b From u Order By 1 Desc, 2",
         "Select a\r\nFrom t\r\nunion\r\nSelect b\r\nFrom u\r\nOrder By 1 Desc, 2"},
        {"group-having", "select a, count(*) from t group by a having count(*) > 1",
         "Select a, count(*) From t Group By a Having count(*) > 1",
         "Select a, count(*)\r\nFrom t\r\nGroup By a\r\nHaving count(*) > 1"},
        {"distinct", "SELECT DISTINCT a FROM t", "Select Distinct a From t",
         "Select Distinct a\r\nFrom t"},
    };
    for (const auto& c : cases) {
        auto s = ParseStatement(c.input);
        EXPECT_EQ(s->GetSQL(), c.oneLine) << c.id;
        EXPECT_EQ(Piped(*s), c.piped) << c.id;
    }
}

// A realistic set: joins in WHERE, nested and correlated sub-queries, IN, EXISTS, CASE,
// aggregates with GROUP BY and HAVING, unions.
TEST(SQL92Text, RealisticStatementsRoundTrip) {
    for (const std::string& text : sql92corpus::RealisticStatements()) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(ParseStatement(text));
    }
}

}  // namespace

namespace {

std::string Repeat(const std::string& unit, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += unit;
    return text;
}

// «((select» in FROM may open a join group holding a derived table or a derived table whose
// query is a bracketed union group; only the closing side tells them apart, so every such
// bracket pair doubles the live paths. Past a ceiling of work per token the parse gives up
// with an error instead of running for minutes; deep but unambiguous nesting is untouched.
TEST(SQL92Statement, AmbiguityThatDoublesThePathsEndsInAnError) {
    // Each "((select" may open a join group or a derived table until its closing side.
    const std::string doubling =
        "select * from " + Repeat("((select a from ", 40) + "t" + Repeat(") q)", 40);
    ParseFailure f = FailureOf([&] { Dialect().ParseSelectStatement(doubling); });
    ASSERT_TRUE(f.Raised);
    EXPECT_EQ(f.FirstLine, LoadQBString(qbsStatementTooComplex));
    // Brackets whose every reading fails inside are given up once per token, so they end in
    // the plain error at the furthest token instead.
    const std::string hopeless = "select * from " + Repeat("(select from (", 40) + "x";
    f = FailureOf([&] { Dialect().ParseSelectStatement(hopeless); });
    ASSERT_TRUE(f.Raised);
    EXPECT_EQ(f.FirstLine, "Invalid SELECT statement.");
    EXPECT_EQ(f.Token, "EOF");

    // A handful of such levels still parses, with the reading the path order gives.
    const std::string shallow =
        "select * from " + Repeat("((select a from ", 3) + "t" + Repeat(") q)", 3);
    EXPECT_NO_THROW(ParseStatement(shallow));

    const std::string deep = "select * from t where " +
                             Repeat("(", TznBaseParser::DefaultMaxNestingDepth - 6) + "a" +
                             Repeat(")", TznBaseParser::DefaultMaxNestingDepth - 6) + " = 1";
    EXPECT_NO_THROW(ParseStatement(deep));
}

}  // namespace
