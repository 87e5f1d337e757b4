// Join ordering of the model's FROM clause: after links or datasources change, the members of a
// group are laid out by connected components, each member after the ones it joins to, with the
// join kind its links call for. The cases load a statement, make the edit, let the group's
// change announcement run the reorder and compare the text built; the meaning cases run the
// built text and a hand-written one on a small SQLite database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znJoinOrder.h"
#include "designer/model/znLink.h"
#include "model_test_support.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znStatements.h"
#include "sqlite_database.h"
#include "tests/designer/model/stand_in_part.h"

namespace {

using modeltest::THeadlessBuilder;

using TPart = TStandInPart;

// A dialect that writes a comma where SQL-92 writes CROSS JOIN.
class TNoCrossJoin : public TznSQL92SyntaxProvider {
public:
    bool SupportsCrossJoin() const override { return false; }
};

std::string OneLine(const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    return syntax.ParseSelectStatement(text)->GetSQL();
}

struct TModel {
    TNoCrossJoin NoCross;
    THeadlessBuilder b;
    std::unique_ptr<TSQLSelectStatement> statement;
    std::unique_ptr<TPart> part;
    TznFromClause* from = nullptr;
    std::unique_ptr<TSQLExpressionItem> where;

    // The WHERE stays as it is unless whereLinks; Draw takes its conditions.
    explicit TModel(const std::string& text, bool crossJoin = true, bool whereLinks = false) {
        if (!crossJoin) b.Control.SetSyntaxProvider(&NoCross);
        part = TznQueryBuilderControlOwner::CreateRoot<TPart>(&b.Control);
        statement = b.Control.Parse(text);
        from = TznQueryBuilderControlOwner::Create<TznFromClause>(part.get());
        from->LoadFromAST(std::move(Block()->FromClause));
        from->ExtractLinks();
        where = std::move(Block()->Where);
        bool found = false;
        if (whereLinks) where = from->ExtractLinksFromWhere(std::move(where), found);
    }
    ~TModel() {
        statement.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(part));
        b.Control.SetSyntaxProvider(&b.Syntax);
    }
    TSQLSubQuerySelectExpression* Block() const {
        return dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
    }
    TznDatasource* Source(const std::string& caption) {
        std::vector<TznDatasource*> all;
        from->GetDatasources(all);
        for (TznDatasource* datasource : all)
            if (datasource->GetCaption() == caption) return datasource;
        throw std::invalid_argument("no datasource " + caption);
    }
    // A link drawn by the user from the (bound) WHERE of the text: the owner given, or
    // computed when nullptr.
    TznLink* Draw(TznDatasourceBase* owner = nullptr, bool isNew = true, bool inWhere = false) {
        return from->AddLinkAST(owner, std::move(where), inWhere, isNew);
    }
    std::string Build() {
        Block()->FromClause.reset(dynamic_cast<TSQLFromClause*>(from->BuildAST().release()));
        Block()->Where = from->AddLinksToWhere(where ? CloneExpression(*where) : nullptr);
        return statement->GetSQL();
    }
};

// The tables the statements run on.
class TDatabase : public modeltest::TSQLiteDatabase {
public:
    TDatabase()
        : TSQLiteDatabase(
              "create table a (id integer, k integer, v text);"
              "create table b (id integer, k integer, w text);"
              "create table c (id integer, k integer, z text);"
              "insert into a values (1, 10, 'a1'), (2, 20, 'a2'), (3, 30, 'a3'), (4, null, 'a4');"
              "insert into b values (1, 10, 'b1'), (2, 99, 'b2'), (2, 20, 'b2x'), (5, 30, 'b5');"
              "insert into c values (1, 10, 'c10'), (2, 30, 'c30'), (5, 20, 'c99'), (3, 40, "
              "'c3');") {}
};

TEST(JoinOrder, ComponentsAreLaidOutWithTheKindsTheirLinksCallFor) {
    struct Case {
        const char* id;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"component-of-two-after-a-single", "Select * From a, b Inner Join c On b.k = c.k",
         "Select * From a, b Inner Join c On b.k = c.k"},
        {"unlinked-cross-join-becomes-comma", "Select * From a Cross Join b", "Select * From a, b"},
        {"joined-member-follows-its-partner", "Select * From a, b Inner Join c On a.k = c.k",
         "Select * From a Inner Join c On a.k = c.k, b"},
        {"components-in-order-of-first-member",
         "Select * From c, a, b Left Join d On a.k = d.k Inner Join e On c.k = e.k",
         "Select * From c Inner Join e On c.k = e.k, a Left Join d On a.k = d.k, b"},
        {"a-condition-naming-no-other-source-keeps-its-join",
         "Select * From a Inner Join b On 1 = 1 Inner Join c On b.k = c.k",
         "Select * From a Inner Join b On 1 = 1 Inner Join c On b.k = c.k"},
        {"three-sources-in-one-condition", "Select * From a, b Inner Join c On a.k + b.k = c.k",
         "Select * From a Cross Join b Inner Join c On a.k + b.k = c.k"},
        {"nested-group-joins-by-a-member-inside",
         "Select * From (b Inner Join c On b.i = c.i), a Inner Join d On c.k = d.k",
         "Select * From (b Inner Join c On b.i = c.i) Inner Join d On c.k = d.k, a"},
        {"outer-kinds-stay",
         "Select * From x, a Right Join b On a.i = b.i Full Join c On b.i = c.i",
         "Select * From x, a Right Join b On a.i = b.i Full Join c On b.i = c.i"},
    };
    for (const Case& c : cases) {
        TModel m(c.text);
        m.from->RequestReorder();
        EXPECT_EQ(m.Build(), OneLine(c.expected)) << c.id;
    }
}

TEST(JoinOrder, WithoutCrossJoinsAnUnlinkedMemberFollowsAComma) {
    TModel m("Select * From a, b Inner Join c On a.k + b.k = c.k", false);
    m.from->RequestReorder();
    EXPECT_EQ(m.Build(), OneLine("Select * From a, b Inner Join c On a.k + b.k = c.k"));
}

TEST(JoinOrder, ANewLinkJoinsItsSourceAndLeavesTheOuterJoinBeforeIt) {
    TModel m("Select * From a Left Join b On a.id = b.id, c Where b.k = c.k");
    TznLink* link = m.Draw();
    EXPECT_FALSE(link->IsNew);
    EXPECT_EQ(link->GetDatasourceOwner(), m.Source("c"));
    EXPECT_EQ(m.Build(),
              OneLine("Select * From a Left Join b On a.id = b.id Inner Join c On b.k = c.k"));
    EXPECT_TRUE(m.from->GetLink(0)->LeftAllRows) << "b's link still keeps all rows of a";
}

TEST(JoinOrder, RemovingALinkSplitsTheComponent) {
    TModel m("Select * From a Inner Join b On a.id = b.id Inner Join c On a.k = c.k");
    m.from->GetLink(0)->Delete();  // a-b
    EXPECT_EQ(m.Build(), OneLine("Select * From a Inner Join c On a.k = c.k, b"));
}

TEST(JoinOrder, ForbiddenReorderKeepsTheOrderButClearsNewFlags) {
    TModel m("Select * From a, b Inner Join c On a.k = c.k, d Where b.id = d.id");
    m.b.Control.SetCanReorderDatasources(false);
    TznLink* link = m.Draw();
    EXPECT_FALSE(link->IsNew);
    // d has no join to hold the condition, so it stays valid in WHERE. c's ON names a, which
    // an ON reaches only in its joined table: b joins a by a cross join, not a comma.
    const std::string built = m.Build();
    EXPECT_EQ(built, OneLine("Select * From a Cross Join b Inner Join c On a.k = c.k, d Where "
                             "b.id = d.id"));
    modeltest::ExpectModelRoundTrip(built);
    EXPECT_EQ(m.from->GetItem(0), m.Source("a"));
    EXPECT_EQ(m.from->GetItem(1), m.Source("b"));
    EXPECT_EQ(m.from->GetItem(3), m.Source("d"));
}

TEST(JoinOrder, WhereModeGivesANewLinkTheKindOfAnOlderOne) {
    for (const bool olderFull : {true, false}) {
        TModel m("Select * From a, b Where a.x = b.y And b.k = a.k", true, true);
        m.from->UseJoinSyntax = false;
        ASSERT_EQ(m.from->GetLinkCount(), 2);
        TznLink* older = m.from->GetLink(0);
        TznLink* added = m.from->GetLink(1);
        older->LeftAllRows = older->RightAllRows = olderFull;
        added->IsNew = true;
        m.from->RequestReorder();
        EXPECT_EQ(added->LeftAllRows, olderFull);
        EXPECT_EQ(added->RightAllRows, olderFull);
        EXPECT_FALSE(added->IsNew);
        EXPECT_EQ(m.from->GetItem(0), m.Source("a")) << "WHERE mode keeps the order";
    }
}

// A condition whose owner ends up before a partner never stays in an ON; the rows stay those of
// the statement the user meant.
TEST(JoinOrder, AnOnWithoutAnEarlierPartnerMovesToWhereAndKeepsTheRows) {
    struct Case {
        const char* id;
        const char* text;
        const char* owner;
        const char* expected;  // the text built
        const char* meant;     // a statement with the same rows
    };
    const Case cases[] = {
        {"owned-by-the-first", "select a.v, b.w from a, b where a.id = b.id", "a",
         "select a.v, b.w from a cross join b where a.id = b.id",
         "select a.v, b.w from a inner join b on a.id = b.id"},
        {"three-sources-owned-by-the-middle",
         "select a.v, b.w, c.z from a inner join b on a.id = b.id, c where a.k + b.k = c.k + 10",
         "b",
         "select a.v, b.w, c.z from a inner join b on a.id = b.id cross join c "
         "where a.k + b.k = c.k + 10",
         "select a.v, b.w, c.z from a inner join b on a.id = b.id inner join c "
         "on a.k + b.k = c.k + 10"},
    };
    TDatabase db;
    for (const Case& c : cases) {
        TModel m(c.text);
        m.Draw(m.Source(c.owner), false);
        const std::string built = m.Build();
        EXPECT_EQ(built, OneLine(c.expected)) << c.id;
        EXPECT_EQ(db.Rows(built), db.Rows(c.meant)) << c.id;
        EXPECT_FALSE(db.Rows(built).empty()) << c.id;
        modeltest::ExpectModelRoundTrip(built);
    }
}

// A filter on one table in an ON stays in the ON it was written in: when a table goes, the
// outer link's kind decides, turned around where the order turns it; when the link beside the
// filter goes, the filter keeps its join and the outer join after it stays as it was.
TEST(JoinOrder, AOneTableFilterInAnOnNeverDecidesTheJoinKind) {
    const char* const filtered =
        "select b.w, c.z from a inner join b on a.id = b.id and b.k > 15 right join c on c.id = "
        "b.id";
    struct Case {
        const char* id;
        const char* text;
        void (*edit)(TModel&);
        const char* expected;
        const char* meant;  // a statement with the same rows
    };
    const Case cases[] = {
        {"table-removed", filtered, [](TModel& m) { m.Source("a")->Free(); },
         "select b.w, c.z from c left join b on c.id = b.id and b.k > 15",
         "select b.w, c.z from c left join b on c.id = b.id and b.k > 15"},
        {"link-removed", filtered, [](TModel& m) { m.from->GetLink(0)->Delete(); },
         "select b.w, c.z from a inner join b on b.k > 15 right join c on c.id = b.id",
         "select b.w, c.z from a inner join b on b.k > 15 right join c on c.id = b.id"},
    };
    TDatabase db;
    for (const Case& c : cases) {
        TModel m(c.text);
        c.edit(m);
        const std::string built = m.Build();
        EXPECT_EQ(built, OneLine(c.expected)) << c.id;
        EXPECT_EQ(db.Rows(built), db.Rows(c.meant)) << c.id << "\nbuilt: " << built;
        EXPECT_EQ(modeltest::ExpectModelRoundTrip(built), built) << c.id;
    }
}

TEST(JoinOrder, ReorderedTextsReturnTheRowsOfTheOriginal) {
    const char* const texts[] = {
        "select a.v, b.w, c.z from a, b inner join c on a.k = c.k",
        "select a.v, b.w, c.z from a, b left join c on a.k = c.k where b.id < 3",
        "select a.v, b.w, c.z from a cross join b inner join c on a.id = c.id and b.k = c.k",
    };
    TDatabase db;
    for (const char* text : texts) {
        TModel m(text);
        m.from->RequestReorder();
        const std::string built = m.Build();
        EXPECT_EQ(db.Rows(built), db.Rows(text)) << text << "\nbuilt: " << built;
    }
}

}  // namespace
