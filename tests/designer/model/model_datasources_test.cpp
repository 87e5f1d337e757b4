// The FROM clause in the model: statements are parsed and bound by the query builder, their
// FROM clause (and, where a case says so, their WHERE) is loaded into datasources and links,
// built back and written in one line. Covers round trips of every FROM shape, how ON and
// WHERE conditions become links and their sides, flags and cardinality marks, removal of
// datasources with what depends on them, aliases and join kinds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "model_test_support.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/stand_in_part.h"

namespace {

using modeltest::THeadlessBuilder;

// A stand-in union part: what the datasources find as their part.
using TPart = TStandInPart;

// The expected text for a round trip is the parser's own one-line rendering of the statement. It
// does not go through the model, so case tables can list statements in any spacing and still
// compare exactly.
std::string OneLine(const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    return syntax.ParseSelectStatement(text)->GetSQL();
}

// One statement whose first SELECT block's FROM (and optionally WHERE) lives in the model.
struct TFromModel {
    THeadlessBuilder b;
    std::unique_ptr<TSQLSelectStatement> statement;
    // Created with b.Control as its root, so it relies on b being declared, and therefore
    // constructed, before it. The destructor hands it back through FreeRoot rather than letting
    // the unique_ptr delete it.
    std::unique_ptr<TPart> part = TznQueryBuilderControlOwner::CreateRoot<TPart>(&b.Control);
    // Raw pointer created under part by Load. This struct never deletes it itself.
    TznFromClause* from = nullptr;
    std::unique_ptr<TSQLExpressionItem> where;
    // Set by ExtractLinksFromWhere only when Load is asked for WHERE links. Otherwise it stays
    // false.
    bool whereLinksFound = false;

    // Every statement these cases load starts with a SELECT block. The cast yields null for any
    // other first item, and the callers do not check for that.
    TSQLSubQuerySelectExpression* Block() const {
        return dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
    }
    void Load(const std::string& text, bool whereLinks = false) {
        statement = b.Control.Parse(text);
        from = TznQueryBuilderControlOwner::Create<TznFromClause>(part.get());
        // The FROM clause is moved out of the AST into the model. The block holds no FROM until
        // Build puts the model's back.
        from->LoadFromAST(std::move(Block()->FromClause));
        // Runs after loading and turns ON conditions into links. For "On a.id = b.id And a.t = 1"
        // it gives two links.
        from->ExtractLinks();
        where = std::move(Block()->Where);
        // With WHERE links, only the conjuncts that stay conditions come back. For "a.x = b.y And
        // b.z > 5" one link is made and "b.z > 5" is kept.
        if (whereLinks) where = from->ExtractLinksFromWhere(std::move(where), whereLinksFound);
    }
    // The statement with the FROM and WHERE the model builds.
    std::string Build() {
        // The built node replaces the block's FROM so that GetSQL writes the model's clause, not
        // the parsed one.
        std::unique_ptr<TastNode> built = from->BuildAST();
        Block()->FromClause.reset(dynamic_cast<TSQLFromClause*>(built.release()));
        // The model keeps its own WHERE and AddLinksToWhere receives a clone. Build can therefore
        // run more than once on one model, as the removal cases do before RoundTrip.
        std::unique_ptr<TSQLExpressionItem> kept = where ? CloneExpression(*where) : nullptr;
        Block()->Where = from->AddLinksToWhere(std::move(kept));
        return statement->GetSQL();
    }
    // Datasources come in FROM order, including those inside nested groups. A bad index makes at()
    // throw std::out_of_range, which gtest reports as a failure.
    TznDatasource* Datasource(int index) {
        std::vector<TznDatasource*> all;
        from->GetDatasources(all);
        return all.at(size_t(index));
    }
    ~TFromModel() {
        // The statement is released before the model root is freed.
        statement.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(part));
    }
};

// Load, build, load the built text again: the same text, which the parser accepts.
std::string RoundTrip(const std::string& text, bool whereLinks = false) {
    std::string built;
    {
        TFromModel m;
        m.Load(text, whereLinks);
        built = m.Build();
    }
    TFromModel again;
    again.Load(built, whereLinks);
    // The second pass must build the first pass's text unchanged, which makes that text a fixed
    // point. The first text is returned so callers can compare it with OneLine.
    EXPECT_EQ(again.Build(), built) << text;
    return built;
}

TEST(ModelFrom, EveryFromShapeBuildsBackTheSameText) {
    const char* const texts[] = {
        "Select * From a, b, c",
        "Select * From a x, b As y",
        "Select * From a Inner Join b On a.id = b.id",
        "Select * From a Left Outer Join b On a.id = b.id Right Join c On b.k = c.k",
        "Select * From a Full Join b On a.id = b.id Cross Join c",
        "Select * From a Inner Join b On a.id = b.id And a.t = 1",
        "Select * From a Inner Join b On a.id = b.id And (a.t = 1 Or b.t = 2)",
        "Select * From a, (b Inner Join c On b.id = c.id)",
        "Select * From a Inner Join (b Left Join c On b.id = c.id) On a.id = b.id",
        "Select * From a Inner Join (b Inner Join (c Inner Join d On c.i = d.i) On b.i = c.i) "
        "On a.i = d.i",
        "Select q.x From (Select t.x From t Union Select u.y From u) q (x)",
        "Select * From a Inner Join (Select id From b Where b.v > 0) bb On a.id = bb.id",
        "Select * From a Inner Join b On a.id = b.id And a.k In (Select k From c)",
        "Select * From a, gen(3) g",
    };
    // Comparing with the parser's rendering checks that the model neither adds nor drops anything
    // the parser keeps for each shape.
    for (const char* text : texts) EXPECT_EQ(RoundTrip(text), OneLine(text)) << text;
}

TEST(ModelFrom, OnConditionSplitsIntoLinksOwnedByTheJoinedDatasource) {
    TFromModel m;
    m.Load("Select * From a Inner Join b On a.id = b.id And a.t = 1");
    // The one ON splits at its AND into a simple link "a.id = b.id" and a non-simple link "a.t =
    // 1". Both are owned by b, the datasource the join brings in.
    ASSERT_EQ(m.from->GetLinkCount(), 2);
    TznLink* join = m.from->GetLink(0);
    TznLink* rest = m.from->GetLink(1);
    TznDatasource* a = m.Datasource(0);
    TznDatasource* b = m.Datasource(1);
    EXPECT_EQ(join->GetCondition()->GetSQL(), "a.id = b.id");
    EXPECT_TRUE(join->IsSimple());
    EXPECT_EQ(join->GetLeftDatasource(), a);
    EXPECT_EQ(join->GetRightDatasource(), b);
    // Only a simple link, with one column on each of two datasources, has field names. Here that
    // is id on a.
    EXPECT_EQ(join->GetLeftFieldName(), "id");
    EXPECT_EQ(rest->GetCondition()->GetSQL(), "a.t = 1");
    EXPECT_FALSE(rest->IsSimple());
    for (TznLink* link : {join, rest}) {
        EXPECT_EQ(link->GetDatasourceOwner(), b);
        EXPECT_FALSE(link->IsInWhere());
        EXPECT_FALSE(link->IsNew);
    }
    // A non-simple link is drawn from the owner's first datasource to the one before it.
    EXPECT_EQ(rest->GetRightDatasource(), b);
    EXPECT_EQ(rest->GetLeftDatasource(), a);
}

TEST(ModelFrom, NestedJoinGroupKeepsItsItemsAndItsLink) {
    TFromModel m;
    m.Load("Select * From a, (b Inner Join c On b.id = c.id)");
    ASSERT_EQ(m.from->GetItemCount(), 2);
    auto* group = dynamic_cast<TznDatasourceGroup*>(m.from->GetItem(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetItemCount(), 2);
    // The nested group keeps its own ON as its own link. The clause's list, covering a and the
    // group, holds none.
    EXPECT_EQ(m.from->GetLinkCount(), 0);
    ASSERT_EQ(group->GetLinkCount(), 1);
    EXPECT_EQ(group->GetLink(0)->GetDatasourceOwner(), group->GetItem(1));
    EXPECT_TRUE(m.from->HasBefore(m.Datasource(0), group));
    // c sits inside the group: it is found when nested items are searched, but is not a direct
    // item of the clause.
    EXPECT_TRUE(m.from->Contains(m.Datasource(2), true));
    EXPECT_FALSE(m.from->Contains(m.Datasource(2), false));
    EXPECT_EQ(m.Datasource(0)->GetOwnerPart(), m.part.get());
    EXPECT_EQ(m.Datasource(2)->GetOwnerPart(), m.part.get());
}

// The links each object owns, found for a whole FROM clause at once, are those its group lists
// for it in link order, and the texts written with them are the objects' own texts: the
// nested group's carries its members' ON conditions, the clause has no group and no links.
TEST(ModelFrom, OwnedLinksFoundAtOnceAreEachObjectsOwn) {
    TFromModel m;
    m.Load(
        "Select * From a Inner Join (b Inner Join c On b.id = c.id And c.t = 1) On a.id = b.id "
        "Inner Join d On d.i = a.i And d.k = 2 Left Join e On e.j = d.j");
    // The FROM items are a, the group holding b and c, then d and e. Datasource indices 0 to 4 are
    // a to e.
    auto* group = dynamic_cast<TznDatasourceGroup*>(m.from->GetItem(1));
    ASSERT_NE(group, nullptr);
    std::vector<TznDatasourceBase*> objects = {m.from, group};
    for (int i = 0; i < 5; ++i) objects.push_back(m.Datasource(i));
    TznOwnedLinks owned;
    for (TznDatasourceBase* object : objects) {
        SCOPED_TRACE(object->GetSQLText());
        std::vector<TznLink*> scanned;
        // This is the reference: walk the links of the object's owner group and keep those the
        // object owns. The clause has no owner group, so its expected list is empty.
        if (TznDatasourceGroup* holder = object->GetOwnerGroup())
            for (int i = 0; i < holder->GetLinkCount(); ++i)
                if (holder->GetLink(i)->GetDatasourceOwner() == object)
                    scanned.push_back(holder->GetLink(i));
        // TznOwnedLinks answers for every object from one scan. The text written with it must
        // equal the text each object writes on its own.
        EXPECT_EQ(owned.Of(*object), scanned);
        EXPECT_EQ(object->GetSQLText(owned), object->GetSQLText());
    }
    // d owns both parts of its ON: "d.i = a.i" and "d.k = 2".
    EXPECT_EQ(owned.Of(*m.Datasource(3)).size(), 2u);
    EXPECT_EQ(group->GetSQLText(owned), "b Inner Join c On b.id = c.id And c.t = 1");
}

TEST(ModelLinks, SidesFlagsAndSimplicityFollowTheCondition) {
    struct Case {
        const char* id;
        const char* on;
        bool simple;
        const char* left;   // caption of the left datasource
        const char* right;  // caption of the right datasource
        const char* leftField;
    };
    const Case cases[] = {
        {"in-order", "a.x = b.y", true, "a", "b", "x"},
        {"reversed-text", "b.y = a.x", true, "a", "b", "x"},
        {"three-columns", "a.x = b.y + b.z", false, "a", "b", ""},
    };
    for (const Case& c : cases) {
        TFromModel m;
        m.Load(std::string("Select * From a Left Join b On ") + c.on);
        ASSERT_EQ(m.from->GetLinkCount(), 1) << c.id;
        TznLink* link = m.from->GetLink(0);
        EXPECT_EQ(link->IsSimple(), c.simple) << c.id;
        EXPECT_EQ(link->GetLeftDatasource()->GetCaption(), c.left) << c.id;
        EXPECT_EQ(link->GetRightDatasource()->GetCaption(), c.right) << c.id;
        EXPECT_EQ(link->GetLeftFieldName(), c.leftField) << c.id;
        EXPECT_EQ(link->GetCondition()->GetSQL(), c.on) << c.id << ": the text is kept";
        EXPECT_TRUE(link->LeftAllRows) << c.id;
        EXPECT_FALSE(link->RightAllRows) << c.id;
    }
    // One distinct column is no link condition.
    TFromModel m;
    m.Load("Select * From a, b Where a.x = a.x");
    // "a.x = a.x" names one column of one datasource, so it cannot link two.
    EXPECT_FALSE(TznLink::IsLinkCondition(m.where.get()));
}

TEST(ModelLinks, OneColumnForeignKeysGiveCardinalityMarks) {
    struct Case {
        const char* id;
        std::vector<std::string> pk, fk;
        const char* on;
        TznLinkCardinality left, right;
    };
    const Case cases[] = {
        {"key-written-forward", {"x"}, {"y"}, "a.x = b.y", lcOne, lcMany},
        {"key-written-backward", {"x"}, {"y"}, "b.y = a.x", lcOne, lcMany},
        {"two-column-key", {"x", "x2"}, {"y", "y2"}, "a.x = b.y", lcNone, lcNone},
        {"other-columns", {"x"}, {"z"}, "a.x = b.y", lcNone, lcNone},
    };
    for (const Case& c : cases) {
        TFromModel m;
        m.b.Metadata.Relations = {{"a", "b", c.pk, c.fk}};
        m.Load(std::string("Select * From a Inner Join b On ") + c.on);
        ASSERT_EQ(m.from->GetLinkCount(), 1) << c.id;
        EXPECT_EQ(m.from->GetLink(0)->GetLeftCardinality(), c.left) << c.id;
        EXPECT_EQ(m.from->GetLink(0)->GetRightCardinality(), c.right) << c.id;
    }
    // The key pointing the other way: the many side is on the left.
    TFromModel m;
    // The key runs from b to a, so the many side is a, which is written on the left.
    m.b.Metadata.Relations = {{"b", "a", {"y"}, {"x"}}};
    m.Load("Select * From a Inner Join b On a.x = b.y");
    EXPECT_EQ(m.from->GetLink(0)->GetLeftCardinality(), lcMany);
    EXPECT_EQ(m.from->GetLink(0)->GetRightCardinality(), lcOne);
}

TEST(ModelLinks, WhereConjunctsBecomeLinksAndComeBackFirst) {
    {
        TFromModel m;
        // Only "a.x = b.y" spans two datasources. "b.z > 5" names one, and the bracketed OR is not
        // split, so both stay in WHERE.
        m.Load("Select * From a, b Where a.x = b.y And b.z > 5 And (a.q = 1 Or b.q = 2)", true);
        EXPECT_TRUE(m.whereLinksFound);
        ASSERT_EQ(m.from->GetLinkCount(), 1);
        EXPECT_TRUE(m.from->GetLink(0)->IsInWhere());
        EXPECT_EQ(m.from->GetLink(0)->GetCondition()->GetSQL(), "a.x = b.y");
        ASSERT_NE(m.where, nullptr);
        EXPECT_EQ(m.where->GetSQL(), "b.z > 5 And (a.q = 1 Or b.q = 2)");
    }
    {
        TFromModel m;
        // The bracketed AND is flattened: all three conjuncts become links, and they are built
        // back without the brackets.
        m.Load("Select * From a, b, c Where a.x = b.y And (b.k = c.k And c.w = a.w)", true);
        EXPECT_EQ(m.where, nullptr) << "every conjunct became a link";
        EXPECT_EQ(m.from->GetLinkCount(), 3);
        EXPECT_EQ(m.Build(), "Select * From a, b, c Where a.x = b.y And b.k = c.k And c.w = a.w");
    }
    // Conjuncts over one datasource or over an enclosing query stay in WHERE.
    EXPECT_EQ(RoundTrip("Select * From a, b Where a.x = a.y And a.k = b.k", true),
              "Select * From a, b Where a.k = b.k And a.x = a.y");
    // "b.k = a.k" inside EXISTS reaches the outer a, so it stays in the sub-query's WHERE.
    EXPECT_EQ(RoundTrip("Select * From a Where Exists (Select 1 From b Where b.k = a.k)", true),
              OneLine("Select * From a Where Exists (Select 1 From b Where b.k = a.k)"));
}

TEST(ModelLinks, WhereLinksGoInFrontOfTheGridConditions) {
    struct Case {
        const char* id;
        const char* grid;  // nullptr: no grid condition
        const char* expected;
    };
    const Case cases[] = {
        {"none", nullptr, "a.x = b.y And b.k = c.k"},
        {"and", "a.v = 1 And c.v = 2", "a.x = b.y And b.k = c.k And a.v = 1 And c.v = 2"},
        {"or", "a.v = 1 Or c.v = 2", "a.x = b.y And b.k = c.k And (a.v = 1 Or c.v = 2)"},
    };
    for (const Case& c : cases) {
        TFromModel m;
        m.Load("Select * From a, b, c Where a.x = b.y And b.k = c.k", true);
        ASSERT_EQ(m.where, nullptr);
        std::unique_ptr<TSQLExpressionItem> grid;
        if (c.grid) grid = m.b.Syntax.ParseLogicalExpression(c.grid, true);
        std::unique_ptr<TSQLExpressionItem> written = m.from->AddLinksToWhere(std::move(grid));
        ASSERT_NE(written, nullptr) << c.id;
        EXPECT_EQ(written->GetSQL(), c.expected) << c.id;
    }
}

TEST(ModelLinks, AddLinkComputesTheOwnerOrRefuses) {
    TFromModel m;
    // The WHERE is "a.x = c.y And a.z = 1". a is a top-level item and c sits inside the group,
    // which is the second top-level item.
    m.Load("Select * From a, (b Inner Join c On b.i = c.i), d Where a.x = c.y And a.z = 1");
    auto* group = dynamic_cast<TznDatasourceGroup*>(m.from->GetItem(1));
    ASSERT_NE(group, nullptr);
    auto* conjunction = dynamic_cast<TSQLExpressionAnd*>(m.where.get());
    ASSERT_NE(conjunction, nullptr);
    // a and c lie in different top-level items. The link therefore belongs to the clause, and its
    // owner is the later of the two items, the group.
    TznLink* link = m.from->AddLinkAST(nullptr, conjunction->ExtractAt(0), false, true);
    EXPECT_EQ(link->GetDatasourceOwner(), group) << "the later of the two top-level items";
    EXPECT_EQ(link->GetDatasourceGroup(), m.from);
    EXPECT_FALSE(link->IsNew) << "the reorder at the end of the batch clears the flag";
    EXPECT_TRUE(m.from->IsReorderPending() == false) << "the reorder request was consumed";
    try {
        // After the first extraction, "a.z = 1" comes first. It names a single datasource, so no
        // owner can be computed, and the link count stays at 1.
        m.from->AddLinkAST(nullptr, conjunction->ExtractAt(0), false, true);
        FAIL() << "no exception";
    } catch (const EznModelError& e) {
        EXPECT_STREQ(e.what(),
                     "Invalid parameter to TznFromClause.AddLinkAST: can't calc ADatasourceOwner");
    }
    EXPECT_EQ(m.from->GetLinkCount(), 1);
    EXPECT_THROW(link->SetLinkParamsInternal(nullptr, nullptr, false, false), EznModelError);
}

TEST(ModelRemoval, RemovingADatasourceTakesItsLinksAndEmptiedGroups) {
    struct Case {
        const char* id;
        const char* text;
        int remove;  // index among the datasources, FROM order
        const char* expected;
    };
    const Case cases[] = {
        {"joined-source", "Select * From a Inner Join b On a.id = b.id Inner Join c On b.k = c.k",
         1, "Select * From a, c"},
        {"first-source", "Select * From a Inner Join b On a.id = b.id, c", 0, "Select * From b, c"},
        {"kept-partner", "Select * From a Inner Join b On a.id = b.id Left Join c On a.k = c.k", 1,
         "Select * From a Left Join c On a.k = c.k"},
        // A group left with one member dissolves into it.
        {"last-in-nested-group", "Select * From a, (b Inner Join c On b.id = c.id)", 1,
         "Select * From a, c"},
        {"where-link", "Select * From a, b, c Where a.x = b.y And b.k = c.k", 1,
         "Select * From a, c"},
    };
    for (const Case& c : cases) {
        TFromModel m;
        m.Load(c.text, true);
        m.Datasource(c.remove)->Delete();
        std::vector<TznDatasource*> left;
        m.from->GetDatasources(left);
        // Every link that is left must still draw both its sides from datasources that are left.
        for (int i = 0; i < m.from->GetLinkCount(); ++i) {
            TznLink* link = m.from->GetLink(i);
            for (TznDatasource* d : {link->GetLeftDatasource(), link->GetRightDatasource()})
                EXPECT_NE(std::find(left.begin(), left.end(), d), left.end()) << c.id;
        }
        const std::string built = m.Build();
        EXPECT_EQ(built, OneLine(c.expected)) << c.id;
        EXPECT_EQ(RoundTrip(built, true), built) << c.id;
    }
    // The emptied nested group goes; the emptied FROM clause stays.
    TFromModel m;
    m.Load("Select * From a, (b Inner Join c On b.id = c.id)");
    // Removing c and then b, which is now index 1, empties the nested group. The group goes, so
    // the clause keeps a alone.
    m.Datasource(2)->Delete();
    m.Datasource(1)->Delete();
    EXPECT_EQ(m.from->GetItemCount(), 1);
    EXPECT_EQ(m.from->GetChildCount(), 1);
    // With a removed the clause has no items. It stays as the part's only child.
    m.Datasource(0)->Delete();
    EXPECT_EQ(m.from->GetItemCount(), 0);
    EXPECT_EQ(m.part->GetChildCount(), 1) << "the FROM clause is kept";
}

TEST(ModelRemoval, FreeingAGroupFreesEveryMemberOnce) {
    TFromModel m;
    m.Load(
        "Select * From a Inner Join (b Inner Join (c Inner Join d On c.i = d.i) On b.i = c.i) "
        "On a.i = d.i");
    // The whole nested group goes at once: its members' removal walks must not free it again.
    m.from->GetItem(1)->Free();
    EXPECT_EQ(m.from->GetItemCount(), 1);
    EXPECT_EQ(m.from->GetLinkCount(), 0) << "the link a-d lost its owner";
    EXPECT_EQ(m.Build(), "Select * From a");
}

TEST(ModelDatasource, AliasEditsAndCaption) {
    TFromModel m;
    m.Load("Select * From sales.orders o, b");
    TznDatasource* orders = m.Datasource(0);
    // The caption is the alias while there is one. Once the alias is cleared, the caption falls
    // back to the qualified name.
    EXPECT_EQ(orders->GetCaption(), "o");
    orders->SetAlias("");
    EXPECT_EQ(orders->GetAlias(), "");
    EXPECT_EQ(orders->GetCaption(), "sales.orders");
    orders->SetAlias("ord");
    m.Datasource(1)->SetAlias("bee");
    EXPECT_EQ(m.Datasource(1)->GetCaption(), "bee");
    EXPECT_EQ(RoundTrip(m.Build()), "Select * From sales.orders ord, b bee");
    // A schema-qualified name is of no known kind.
    EXPECT_EQ(orders->GetKind(), dskUnknown);

    // This datasource is created directly in the clause with no parsed source behind it. Clearing
    // its alias is accepted; setting one throws.
    TznDatasource* bare = TznQueryBuilderControlOwner::Create<TznDatasource>(m.from);
    EXPECT_NO_THROW(bare->SetAlias(""));
    try {
        bare->SetAlias("x");
        FAIL() << "no exception";
    } catch (const EznModelError& e) {
        EXPECT_STREQ(e.what(), "Can't assign alias if astFromSource=nil!");
    }
}

TEST(ModelDatasource, KindsComeFromTheObjectLists) {
    TFromModel m;
    m.b.Metadata.Tables = {{"", "a"}};
    m.b.Metadata.Views = {{"", "v"}};
    // The kinds are looked up in the metadata lists, so the lists are refreshed from the new
    // metadata before the load.
    m.b.Control.GetMetadataLists().RefreshMetadata();
    m.Load("Select * From a, v, w, (Select 1 From a) q");
    EXPECT_EQ(m.Datasource(0)->GetKind(), dskTable);
    EXPECT_EQ(m.Datasource(1)->GetKind(), dskView);
    // w is in neither list, so its kind is unknown. The derived table q is recognised from its
    // sub-query, not from a list.
    EXPECT_EQ(m.Datasource(2)->GetKind(), dskUnknown);
    EXPECT_EQ(m.Datasource(3)->GetKind(), dskDerivedTable);
}

TEST(ModelDatasource, JoinKindChangesReachTheLinksAndTheText) {
    TFromModel m;
    m.Load("Select * From a Inner Join b On a.id = b.id");
    TznDatasource* b = m.Datasource(1);
    TznLink* link = m.from->GetLink(0);
    // Changing the join kind on b, the joined datasource, reaches its link: a Left Join keeps all
    // rows of the left side only.
    b->SetJoinKindClass(&TSQLJoinKindLeft::StaticClass());
    EXPECT_TRUE(link->LeftAllRows);
    EXPECT_FALSE(link->RightAllRows);
    EXPECT_EQ(m.Build(), OneLine("Select * From a Left Join b On a.id = b.id"));
    link->SetJoinKind(TSQLJoinKindFull::StaticClass());
    EXPECT_TRUE(link->LeftAllRows && link->RightAllRows);
    // Flip swaps the sides, so b becomes left. The Full Join text stays the same and still reads
    // "a Full Join b".
    link->Flip();
    EXPECT_EQ(link->GetLeftDatasource(), b);
    EXPECT_EQ(RoundTrip(m.Build()), OneLine("Select * From a Full Join b On a.id = b.id"));
}

TEST(ModelDatasource, DerivedTableHoldsItsQueryAsASubQuery) {
    TFromModel m;
    // Giving t's columns lets binding resolve the bare x to t, which is why it is written t.x.
    m.b.Metadata.Fields["select * from t"] = {"x", "y"};
    m.Load("Select * From (Select x From t) q");
    auto* derived = dynamic_cast<TznDataSourceQuery*>(m.Datasource(0));
    ASSERT_NE(derived, nullptr);
    ASSERT_NE(derived->GetSubQuery(), nullptr);
    EXPECT_EQ(derived->GetSubQuery()->GetOwner(), derived);
    // Bound to t through its field list, the column is written qualified.
    EXPECT_EQ(derived->GetSubQuery()->GetSQLText(), "Select t.x From t");
    EXPECT_EQ(RoundTrip(m.Build()), OneLine("Select * From (Select t.x From t) q"));
    derived->Delete();
    // After the derived table is deleted the control counts one sub-query, so the derived table's
    // sub-query did not stay.
    EXPECT_EQ(m.b.Control.GetSubQueries().size(), 1u) << "its sub-query went with it";
}

}  // namespace
