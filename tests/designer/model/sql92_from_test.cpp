// Tests of the SQL-92 FROM rules: sources with aliases, functions and derived tables, join kinds,
// comma lists, bracketed source lists, a join whose right operand is an unbracketed join chain,
// the texts that fail and where, and how FROM clauses are written back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql92_test_support.h"

using namespace sql92test;

namespace {

// Dereferences the block's FROM clause without a check. Callers must know it exists, as
// SourcesAndJoins asserts before calling.
TSQLFromClause& From(const TSQLSelectStatement& s) { return *Block(s).FromClause; }

// A compact picture of a source list: each source's class and alias, its join kind with an
// "+outer" mark, and whether it has an ON condition; join groups in brackets.
std::string Shape(const TSQLFromItem& item) {
    // Separators encode the joins. A source with a join kind gets " Kind:", and one after the
    // first without a kind gets " ,". This gives "a ,c" for a comma list and "a
    // TSQLJoinKindInner:b" for a join.
    std::string text;
    for (int i = 0; i < item.GetCount(); ++i) {
        const TSQLFromSource* s = item.GetItem(i);
        if (i > 0) text += " ";
        if (s->JoinKind) {
            text += s->JoinKind->ClassType().Name + std::string(":");
            // "+outer:" is added only when the OUTER word was written. "left outer join" gives
            // "TSQLJoinKindLeft:+outer:", while "right join" gives just "TSQLJoinKindRight:".
            if (auto* outer = dynamic_cast<const TSQLJoinKindOuter*>(s->JoinKind.get());
                outer && outer->OuterWord)
                text += "+outer:";
        } else if (i > 0) {
            text += ",";
        }
        // A nested source list is tested first and recursed into, so join groups show in square
        // brackets.
        if (auto* group = dynamic_cast<const TSQLFromItem*>(s))
            text += '[' + Shape(*group) + ']';
        else if (auto* object = dynamic_cast<const TSQLFromObject*>(s))
            text += object->ObjectName->GetText();
        else if (dynamic_cast<const TSQLFromFunction*>(s))
            text += "f()";
        else if (dynamic_cast<const TSQLFromQuery*>(s))
            text += "(q)";
        // The alias text follows "=", and a trailing "?" marks a source that carries an ON
        // condition.
        if (s->Alias) text += "=" + s->Alias->Text;
        if (s->OnCondition) text += "?";
    }
    return text;
}

// In nested-join-chain, the inner ON binds b to c inside a bracketed group, and the outer ON
// attaches to that group. An empty FROM still yields a clause, with shape "".
TEST(SQL92From, SourcesAndJoins) {
    const struct {
        const char* id;
        const char* text;
        const char* shape;
    } cases[] = {
        {"empty-from", "select a from", ""},
        {"left-outer-comma-cross",
         "select * from a left outer join b on a.id = b.id, c cross join d",
         "a TSQLJoinKindLeft:+outer:b? ,c TSQLJoinKindCross:d"},
        {"plain-join-is-inner", "select * from a join b on x = 1", "a TSQLJoinKindInner:b?"},
        {"inner-join", "select * from a inner join b on x = 1", "a TSQLJoinKindInner:b?"},
        {"right-full", "select * from a right join b on x = 1 full outer join c on y = 2",
         "a TSQLJoinKindRight:b? TSQLJoinKindFull:+outer:c?"},
        {"aliases", "select * from t x, u as y, dbo.v 'z z'", "t=x ,u=y ,dbo.v=z z"},
        {"function", "select * from f(1) x", "f()=x"},
        {"nested-join-chain", "select * from a join b join c on b.x = c.x on a.y = b.y",
         "a TSQLJoinKindInner:[b TSQLJoinKindInner:c?]?"},
        {"nested-comma-list", "select * from a join b, c on x = 1",
         "a TSQLJoinKindInner:[b ,c]?"},
        {"bracketed-derived", "select * from ((select a from t) q)", "[(q)=q]"},
        {"derived-of-group", "select * from ((select a from t)) q", "(q)=q"},
        {"bracketed-list", "select * from (a join b on x = 1), c", "[a TSQLJoinKindInner:b?] ,c"},
        {"names-with-dots", "select * from db..t, .u", "db..t ,.u"},
    };
    for (const auto& c : cases) {
        auto s = ParseStatement(c.text);
        ASSERT_TRUE(Block(*s).FromClause) << c.id;
        EXPECT_EQ(Shape(From(*s)), c.shape) << c.id;
    }
}

// Columns are 1-based. In "select * from ()" the "(" sits at column 15. A text that ends too early
// fails on EOF one column past its last character: the 30-character "select a from t natural join
// u" gives 31.
TEST(SQL92From, RejectedTexts) {
    const struct {
        const char* text;
        const char* token;
        int column;
    } cases[] = {
        {"select * from (select a from t)", ")", 31},
        {"select * from (select a from t) q ()", "(", 35},
        {"select * from a cross join b on x = y", "on", 30},
        {"select a from t natural join u", "EOF", 31},
        {"select * from f(1) as x (a)", "(", 25},
        {"select * from t x (a)", "(", 19},
        {"select * from a join b", "EOF", 23},
        {"select * from a left join b using (id)", "(", 35},  // using: an alias
        {"select * from a, ", ",", 16},
        {"select * from ()", "(", 15},
    };
    // FailureOf records whether a parse error was raised and, if so, its token text and column.
    for (const auto& c : cases) {
        ParseFailure f = FailureOf([&] { Dialect().ParseSelectStatement(c.text); });
        ASSERT_TRUE(f.Raised) << c.text;
        EXPECT_EQ(f.Token, c.token) << c.text;
        EXPECT_EQ(f.Column, c.column) << c.text;
    }
}

// "natural" parses here as an alias, which is why the NATURAL JOIN case above fails only at the
// end of its text.
TEST(SQL92From, NaturalIsTakenAsAnAlias) {
    // Up to the failure the text reads as a source with the alias "natural".
    std::unique_ptr<TSQLFromSource> t = ParseSource("t natural");
    EXPECT_EQ(t->GetAliasText(), "natural");
}

// The single-quoted column alias 'y z' is stored without quotes and written back in double quotes,
// after the alias written with "As".
TEST(SQL92From, DerivedTableWithColumnNames) {
    auto s = ParseStatement("select * from (select a, b from t) as q (x, 'y z')");
    auto* q = As<TSQLFromQuery>(From(*s).GetItem(0));
    ASSERT_TRUE(q && q->Query && q->Alias);
    EXPECT_TRUE(As<TSQLAliasObjectAsAlias>(q->Alias.get()));
    EXPECT_EQ(q->Alias->Text, "q");
    EXPECT_EQ(q->ColumnAliases, std::vector<std::string>({"x", "y z"}));
    const std::string text = s->GetSQL();
    EXPECT_TRUE(text.ends_with(") As q (x, \"y z\")")) << text;
}

// Piped layout breaks lines with CRLF. A join's right operand goes on its own line with two spaces
// of indent, and a derived table's inner clauses are indented four spaces.
TEST(SQL92From, PipedJoinLayout) {
    const struct {
        const char* id;
        const char* input;
        const char* piped;
    } cases[] = {
        {"inner-join", "select * from t1 inner join t2 on t1.x = t2.x",
         "Select *\r\nFrom t1 Inner Join\r\n  t2 On t1.x = t2.x"},
        {"comma-list", "select * from a, b", "Select *\r\nFrom a, b"},
        {"derived-with-names", "select * from (select a from t) q (x)",
         "Select *\r\nFrom (Select a\r\n    From t) q (x)"},
    };
    for (const auto& c : cases) {
        auto s = ParseStatement(c.input);
        EXPECT_EQ(Piped(*s), c.piped) << c.id;
    }
}

}  // namespace
