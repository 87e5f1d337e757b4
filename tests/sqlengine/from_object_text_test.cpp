// ParseFromObject writes back what it read: a bracketed group given as one FROM object keeps
// its brackets, so its text is a FROM object again, while a statement's FROM clause is written
// as before, with each group bracketed once.
#include <gtest/gtest.h>

#include <string>

#include "sql92_syntax.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znStatements.h"

namespace {

TEST(FromObjectText, ReadsBackAsAFromObject) {
    struct Case {
        const char* Id;
        const char* Text;
        const char* Written;
    };
    const Case cases[] = {
        {"join-group", "(a join b on a.x = b.x)", "(a Inner Join b On a.x = b.x)"},
        {"comma-list", "(a, b)", "(a, b)"},
        {"double-brackets", "((a join b on x = 1))", "((a Inner Join b On x = 1))"},
        {"table", "dbo.t x", "dbo.t x"},
        {"derived-table", "(select 1) q", "(Select 1) q"},
    };
    TSQL92TestSyntax syntax;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        std::unique_ptr<TSQLFromSource> source = syntax.ParseFromObject(c.Text);
        EXPECT_EQ(source->GetSQL(), c.Written);
        EXPECT_EQ(CloneNode(source.get())->GetSQL(), c.Written);
        EXPECT_EQ(syntax.ParseFromObject(source->GetSQL())->GetSQL(), c.Written);
    }
}

TEST(FromObjectText, AGroupInAFromClauseIsBracketedOnce) {
    TSQL92TestSyntax syntax;
    std::unique_ptr<TSQLSelectStatement> statement =
        syntax.ParseSelectStatement("select * from a, (b join c on x = 1)");
    const std::string text = statement->GetSQL();
    EXPECT_EQ(text.rfind("Select * From a, (b Inner Join ", 0), 0U);
    EXPECT_EQ(syntax.ParseSelectStatement(text)->GetSQL(), text);
    auto& block = dynamic_cast<TSQLSubQuerySelectExpression&>(*statement->GetItems(0));
    // The designer may put a group read on its own into a clause.
    block.FromClause->Add(syntax.ParseFromObject("(d, e)"));
    EXPECT_EQ(statement->GetSQL(), text + ", (d, e)");
}

// The one-line text has single blanks wherever the laid-out text would break a line, however
// deeply the part is nested, and reads back as itself.
TEST(OneLineText, NestedPartsHaveSingleBlanks) {
    struct Case {
        const char* Id;
        const char* Text;
        const char* Written;
    };
    const Case cases[] = {
        {"exists", "select * from a where exists (select 1 from v)",
         "Select * From a Where Exists(Select 1 From v)"},
        {"derived-table", "select * from (select 1 from v where v.x = 2) q",
         "Select * From (Select 1 From v Where v.x = 2) q"},
        {"join-kinds",
         "select * from a left join b on a.x = b.x cross join c full outer join d on 1 = 1",
         "Select * From a Left Join b On a.x = b.x Cross Join c Full Outer Join d On 1 = 1"},
        {"join-group", "select * from a join (b join (c join d on 1 = 1) on 2 = 2) on 3 = 3",
         "Select * From a Inner Join (b Inner Join (c Inner Join d On 1 = 1) On 2 = 2) On 3 = 3"},
        {"nested-all",
         "select * from (select * from a join b on 1 = 1 where exists (select 1 from c, d)) q",
         "Select * From (Select * From a Inner Join b On 1 = 1 Where Exists(Select 1 From c, "
         "d)) q"},
    };
    TSQL92TestSyntax syntax;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        std::unique_ptr<TSQLSelectStatement> statement = syntax.ParseSelectStatement(c.Text);
        EXPECT_EQ(statement->GetSQL(), c.Written);
        EXPECT_EQ(syntax.ParseSelectStatement(c.Written)->GetSQL(), c.Written);
    }
}

}  // namespace
