// Queries, union groups and union parts: a parsed statement loads into parts and bracketed
// groups and builds back to the same text; every move of a part or group gives the expected
// statement, which parses again; new parts and brackets follow the dialect; the ORDER BY stays
// with whichever part stands first; the active part, the operator glyphs and the menus follow
// the structure.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znSelectList.h"
#include "designer/model/znLink.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSubQueryProxy.h"
#include "designer/model/znUnionSubQuery.h"
#include "model_test_support.h"
#include "realistic_statements.h"
#include "sqlengine/znSQLError.h"

namespace {

using modeltest::THeadlessBuilder;

// Parses the text with the SQL-92 provider and writes it back. Every expected text goes through
// here, so it is compared in the same one-line form the model writes, e.g. "select  x\n from t"
// becomes "Select x From t".
std::string OneLine(const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    return syntax.ParseSelectStatement(text)->GetSQL();
}

// Every union, union-bracket and derived-table flag is off, for the main query and for sub-queries
// alike, so the commands that need them raise errors or show disabled.
class TNoUnionsProvider : public TznSQL92SyntaxProvider {
public:
    bool SupportsUnions() const override { return false; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsSubQueryUnions() const override { return false; }
    bool SupportsSubQueryUnionBrackets() const override { return false; }
    bool SupportsDerivedTables() const override { return false; }
};

// A control whose model has controls: each is recorded with its owner, index and visibility.
struct TRecordingControl : IznModelControl {
    // Starts hidden, so a control shows as visible only after the model has called
    // SetVisible(true) on it.
    bool Visible = false;
    // Counted so a test can tell that a glyph was redrawn after a move, not only shown.
    int Repaints = 0;
    void SetVisible(bool visible) override { Visible = visible; }
    void Repaint() override { ++Repaints; }
};

struct TRecordingFactory : IznControlFactory {
    // Keyed by owner and control index. The tests read an entry through Of, and a second control
    // made for the same pair would replace the first.
    std::map<std::pair<const TznQueryBuilderControlOwner*, int>, TRecordingControl*> Made;
    std::unique_ptr<IznModelControl> CreateControl(TznQueryBuilderControlOwner& owner,
                                                   int index) override {
        auto control = std::make_unique<TRecordingControl>();
        Made[{&owner, index}] = control.get();
        return control;
    }
    TRecordingControl* Of(const TznQueryBuilderControlOwner* owner, int index) {
        auto it = Made.find({owner, index});
        // Gives null for a pair that never had a control made.
        return it == Made.end() ? nullptr : it->second;
    }
};

// A loaded main query with helpers to reach its parts and groups and to build its text.
struct TModel : THeadlessBuilder {
    explicit TModel(const std::string& text) { Load(text); }
    TznQuery* Query() { return dynamic_cast<TznQuery*>(Control.GetMainQuery()); }
    // Index k counts parts in visual order, with the parts of groups flattened in place. at throws
    // for an index past the last part.
    TznUnionSubQuery* Part(int k) { return Query()->GetPartOrder().at(size_t(k)); }
    // Index counts the direct members of the query, where a whole group is one member. A member
    // that is a part gives null.
    TznUnionGroup* Group(int index) { return dynamic_cast<TznUnionGroup*>(Query()->GetMember(index)); }
    // The model's text, checked to parse again to itself.
    std::string Build() {
        // An emptied query writes an empty text, which is not parsed. Any other text must parse
        // and write back to itself, so every Build also checks that the model writes text it can
        // read.
        const std::string sql = Control.GetSQL();
        if (!sql.empty()) {
            EXPECT_EQ(Syntax.ParseSelectStatement(sql)->GetSQL(), sql) << "does not read back";
        }
        return sql;
    }
};

// Four parts, B and C bracketed: A union (B union all C) union D.
const char* const FourParts =
    "Select a From ta Union (Select b From tb Union All Select c From tc) Union Select d From td "
    "Order By 1";

TEST(Queries, UnionsLoadIntoPartsAndGroupsAndBuildTheSameText) {
    const char* texts[] = {
        "Select a From t",
        "Select a From t Union Select b From u Union All Select c From v",
        "Select a From ta Union (Select b From tb Union Select c From tc)",
        FourParts,
        "(Select a From ta Union Select b From tb) Union All Select c From tc Order By 1 Desc",
        "Select x From t Where x In (Select y From u Union Select z From v) Union Select 1 From w",
        "Select a From t Union ((Select b From u Union Select c From v) Union Select d From w)",
        "Select Distinct a, Count(*) n From t Group By a Having Count(*) > 1 Union All Select "
        "All b, 1 From u Order By n Desc, a",
    };
    // Each text must come back in its one-line form. The texts include nested groups, a group at
    // the start, a sub-query with a union, and DISTINCT, GROUP BY, HAVING and ORDER BY on a union.
    for (const char* text : texts) {
        TModel m(text);
        EXPECT_EQ(m.Build(), OneLine(text)) << text;
    }

    TModel m("Select a From ta Union (Select b From tb Union Select c From tc)");
    TznQuery* query = m.Query();
    // Members of "A union (B union C)": part A, then the group.
    ASSERT_EQ(query->GetMemberCount(), 2);
    EXPECT_FALSE(query->GetMember(0)->IsGroup());
    TznUnionGroup* group = m.Group(1);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetMemberCount(), 2);
    // GetPartOrder flattens the tree: A, then B and C from inside the group.
    EXPECT_EQ(query->GetPartOrder(),
              (std::vector<TznUnionSubQuery*>{
                  static_cast<TznUnionSubQuery*>(query->GetMember(0)),
                  static_cast<TznUnionSubQuery*>(group->GetMember(0)),
                  static_cast<TznUnionSubQuery*>(group->GetMember(1))}));
    EXPECT_EQ(query->FirstUnionPart(), m.Part(0));
    EXPECT_EQ(query->GetActivePart(), m.Part(0));
    for (int k = 0; k < 3; ++k) {
        // A part inside a group is still owned by the query. The group is only its parent group,
        // as the next checks show.
        EXPECT_EQ(m.Part(k)->GetOwner(), query) << "every member is owned by its query";
        EXPECT_EQ(m.Part(k)->GetOwningQuery(), query);
    }
    EXPECT_EQ(group->GetParentGroup(), query);
    EXPECT_EQ(m.Part(1)->GetParentGroup(), group);
    EXPECT_TRUE(query->IsMainQuery());
}

// Control index 2 of a member is used here as its operator glyph and index 0 as its panel. The
// first member of each group writes no operator before it.
TEST(Queries, OperatorGlyphsShowBeforeEveryMemberButTheFirstOfItsGroup) {
    TModel m("Select a From ta Union (Select b From tb Union Select c From tc)");
    TRecordingFactory factory;
    m.Control.SetControlFactory(&factory);
    m.Control.CreateModelControls();
    TznUnionGroup* group = m.Group(1);
    // A is hidden as the first member of the query, and B as the first member of G. G and C each
    // stand after a member of their own group.
    EXPECT_FALSE(factory.Of(m.Part(0), 2)->Visible);  // A
    EXPECT_TRUE(factory.Of(group, 2)->Visible);       // G
    EXPECT_FALSE(factory.Of(m.Part(1), 2)->Visible);  // B, first in G
    EXPECT_TRUE(factory.Of(m.Part(2), 2)->Visible);   // C
    // Only the active part's panel shows.
    EXPECT_TRUE(factory.Of(m.Part(0), 0)->Visible);
    EXPECT_FALSE(factory.Of(m.Part(1), 0)->Visible);
    // Changing the active part hides the panel of the part that was active and shows the new one.
    m.Query()->SetActivePart(m.Part(2));
    EXPECT_FALSE(factory.Of(m.Part(0), 0)->Visible);
    EXPECT_TRUE(factory.Of(m.Part(2), 0)->Visible);

    // After a swap, the glyphs follow the new order.
    m.Part(1)->MoveForward();
    EXPECT_FALSE(factory.Of(m.Part(1), 2)->Visible);  // C is now first in G
    EXPECT_TRUE(factory.Of(m.Part(2), 2)->Visible);
    // The factory is a local declared after the model, so it is destroyed first. The controls are
    // destroyed and the factory unset before that happens, so the control keeps no pointer to a
    // factory that is gone.
    m.Control.DestroyModelControls();
    m.Control.SetControlFactory(nullptr);
}

TEST(Queries, EveryMoveOfAFourPartUnionGivesTheExpectedText) {
    // Parts by visual position: 0 A, 1 B, 2 C, 3 D; B and C in the group. The operators
    // between the parts stay in their places, so "Union All" stays between B and C.
    struct Case {
        const char* name;
        void (*move)(TModel&);
        const char* expected;
    };
    // Moving a part at the edge of the group steps it into or out of the group instead of
    // swapping. A backward and D forward have nothing to pass, so the text stays as it was. The
    // drop cases put a member next to another one, whatever group that one is in.
    const Case cases[] = {
        {"A forward enters the group", [](TModel& m) { m.Part(0)->MoveForward(); },
         "(Select a From ta Union Select b From tb Union All Select c From tc) Union Select d "
         "From td Order By 1"},
        {"A backward stays", [](TModel& m) { m.Part(0)->MoveBackward(); }, FourParts},
        {"B backward leaves before", [](TModel& m) { m.Part(1)->MoveBackward(); },
         "Select a From ta Union Select b From tb Union All (Select c From tc) Union Select d "
         "From td Order By 1"},
        {"B forward swaps", [](TModel& m) { m.Part(1)->MoveForward(); },
         "Select a From ta Union (Select c From tc Union All Select b From tb) Union Select d "
         "From td Order By 1"},
        {"C forward leaves after", [](TModel& m) { m.Part(2)->MoveForward(); },
         "Select a From ta Union (Select b From tb) Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"D backward enters the group", [](TModel& m) { m.Part(3)->MoveBackward(); },
         "Select a From ta Union (Select b From tb Union All Select c From tc Union Select d "
         "From td) Order By 1"},
        {"D forward stays", [](TModel& m) { m.Part(3)->MoveForward(); }, FourParts},
        {"take A in at start", [](TModel& m) { m.Group(1)->TakeInAtStart(m.Part(0)); },
         "(Select a From ta Union Select b From tb Union All Select c From tc) Union Select d "
         "From td Order By 1"},
        {"take D in at end", [](TModel& m) { m.Group(1)->TakeInAtEnd(m.Part(3)); },
         "Select a From ta Union (Select b From tb Union All Select c From tc Union Select d "
         "From td) Order By 1"},
        {"release before C", [](TModel& m) { m.Group(1)->ReleaseBefore(m.Part(2)); },
         "Select a From ta Union Select b From tb Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"release after B", [](TModel& m) { m.Group(1)->ReleaseAfter(m.Part(1)); },
         "Select a From ta Union Select b From tb Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"remove brackets", [](TModel& m) { m.Group(1)->RemoveBrackets(); },
         "Select a From ta Union Select b From tb Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"drop A before C", [](TModel& m) { m.Part(2)->InsertBefore(m.Part(0)); },
         "(Select b From tb Union Select a From ta Union All Select c From tc) Union Select d "
         "From td Order By 1"},
        {"drop D after B", [](TModel& m) { m.Part(1)->InsertAfter(m.Part(3)); },
         "Select a From ta Union (Select b From tb Union Select d From td Union All Select c "
         "From tc) Order By 1"},
        {"drop the group after D", [](TModel& m) { m.Part(3)->InsertAfter(m.Group(1)); },
         "Select a From ta Union Select d From td Union (Select b From tb Union All Select c "
         "From tc) Order By 1"},
        {"move member", [](TModel& m) { m.Query()->MoveMember(2, 0); },
         "Select d From td Union Select a From ta Union (Select b From tb Union All Select c "
         "From tc) Order By 1"},
        {"enclose D", [](TModel& m) { m.Part(3)->EncloseWithBrackets(); },
         "Select a From ta Union (Select b From tb Union All Select c From tc) Union (Select d "
         "From td) Order By 1"},
    };
    for (const Case& c : cases) {
        // Each case starts from a freshly loaded model, so the moves do not add up across cases.
        TModel m(FourParts);
        c.move(m);
        EXPECT_EQ(m.Build(), OneLine(c.expected)) << c.name;
        // No move adds or drops a part: four parts stay four, whatever brackets come or go.
        EXPECT_EQ(m.Query()->GetPartOrder().size(), 4u) << c.name;
    }
}

TEST(Queries, APartMovedIntoAGroupAndBackGivesTheStartingText) {
    TModel m(FourParts);
    TznUnionSubQuery* a = m.Part(0);
    // A enters the group as its first member, then leaves it again before it, where it stood.
    a->MoveForward();   // into the group
    a->MoveBackward();  // out before it
    EXPECT_EQ(m.Build(), OneLine(FourParts));
    TznUnionSubQuery* d = m.Part(3);
    // D enters the group at its end and leaves it again after it, and is still the fourth part.
    d->MoveBackward();
    d->MoveForward();
    EXPECT_EQ(m.Build(), OneLine(FourParts));
    EXPECT_EQ(m.Part(3), d);
    // Brackets put around a part and removed again leave the text as it was.
    m.Part(1)->MoveBackward();
    EXPECT_NE(m.Build(), OneLine(FourParts));
    m.Part(1)->MoveForward();
    EXPECT_EQ(m.Build(), OneLine(FourParts));
}

// Every operator differs, so a move that lets one travel with its member shows in the text.
TEST(Queries, MovesKeepTheOperatorsInTheirPlacesBetweenTheParts) {
    // Each operator differs, so a move that carried an operator along with its member would show
    // in the text.
    const char* const mixed =
        "Select a From ta Intersect (Select b From tb Union All Select c From tc) Except Select d "
        "From td";
    struct Case {
        const char* id;
        const char* text;
        void (*edit)(TModel&);
        const char* expected;
    };
    const Case cases[] = {
        {"first of two forward", "Select name From customers Intersect Select name From suppliers",
         [](TModel& m) { m.Part(0)->MoveForward(); },
         "Select name From suppliers Intersect Select name From customers"},
        {"second of two backward", "Select a From ta Except Select b From tb",
         [](TModel& m) { m.Part(1)->MoveBackward(); }, "Select b From tb Except Select a From ta"},
        {"first of three forward",
         "Select a From ta Union All Select b From tb Except Select c From tc",
         [](TModel& m) { m.Part(0)->MoveForward(); },
         "Select b From tb Union All Select a From ta Except Select c From tc"},
        {"last of three backward",
         "Select a From ta Union All Select b From tb Except Select c From tc",
         [](TModel& m) { m.Part(2)->MoveBackward(); },
         "Select a From ta Union All Select c From tc Except Select b From tb"},
        {"A forward enters the group", mixed, [](TModel& m) { m.Part(0)->MoveForward(); },
         "(Select a From ta Intersect Select b From tb Union All Select c From tc) Except Select d "
         "From td"},
        {"B backward leaves before", mixed, [](TModel& m) { m.Part(1)->MoveBackward(); },
         "Select a From ta Intersect Select b From tb Union All (Select c From tc) Except Select d "
         "From td"},
        {"B forward swaps", mixed, [](TModel& m) { m.Part(1)->MoveForward(); },
         "Select a From ta Intersect (Select c From tc Union All Select b From tb) Except Select d "
         "From td"},
        {"C forward leaves after", mixed, [](TModel& m) { m.Part(2)->MoveForward(); },
         "Select a From ta Intersect (Select b From tb) Union All Select c From tc Except Select d "
         "From td"},
        {"D backward enters the group", mixed, [](TModel& m) { m.Part(3)->MoveBackward(); },
         "Select a From ta Intersect (Select b From tb Union All Select c From tc Except Select d "
         "From td)"},
        {"remove brackets", mixed, [](TModel& m) { m.Group(1)->RemoveBrackets(); },
         "Select a From ta Intersect Select b From tb Union All Select c From tc Except Select d "
         "From td"},
        {"enclose A", mixed, [](TModel& m) { m.Part(0)->EncloseWithBrackets(); },
         "(Select a From ta) Intersect (Select b From tb Union All Select c From tc) Except "
         "Select d From td"},
        {"enclose D", mixed, [](TModel& m) { m.Part(3)->EncloseWithBrackets(); },
         "Select a From ta Intersect (Select b From tb Union All Select c From tc) Except (Select "
         "d From td)"},
        {"drag the group after D", mixed, [](TModel& m) { m.Part(3)->InsertAfter(m.Group(1)); },
         "Select a From ta Intersect Select d From td Except (Select b From tb Union All Select c "
         "From tc)"},
        {"drag D before A", mixed, [](TModel& m) { m.Part(0)->InsertBefore(m.Part(3)); },
         "Select d From td Intersect Select a From ta Except (Select b From tb Union All Select c "
         "From tc)"},
        {"drag A into the group, first", mixed,
         [](TModel& m) { m.Part(1)->InsertBefore(m.Part(0)); },
         "(Select a From ta Intersect Select b From tb Union All Select c From tc) Except Select d "
         "From td"},
        {"drag D into the group, second", mixed,
         [](TModel& m) { m.Part(1)->InsertAfter(m.Part(3)); },
         "Select a From ta Intersect (Select b From tb Except Select d From td Union All Select c "
         "From tc)"},
        {"delete the first part", mixed, [](TModel& m) { m.Part(0)->Delete(); },
         "(Select b From tb Union All Select c From tc) Except Select d From td"},
        {"delete the first of the group", mixed, [](TModel& m) { m.Part(1)->Delete(); },
         "Select a From ta Intersect (Select c From tc) Except Select d From td"},
        {"delete the last part", mixed, [](TModel& m) { m.Part(3)->Delete(); },
         "Select a From ta Intersect (Select b From tb Union All Select c From tc)"},
        {"forward then backward", mixed,
         [](TModel& m) {
             // A enters the group, swaps past B, and the two backward moves retrace both steps,
             // giving the starting text.
             TznUnionSubQuery* a = m.Part(0);
             a->MoveForward();
             a->MoveForward();
             a->MoveBackward();
             a->MoveBackward();
         },
         mixed},
    };
    // Each case loads its own model from its own text.
    for (const Case& c : cases) {
        TModel m(c.text);
        c.edit(m);
        EXPECT_EQ(m.Build(), OneLine(c.expected)) << c.id;
    }

    // The glyph shows what the member that now stands second writes.
    TModel m("Select a From ta Intersect Select b From tb");
    TRecordingFactory factory;
    m.Control.SetControlFactory(&factory);
    m.Control.CreateModelControls();
    TznUnionSubQuery* a = m.Part(0);
    // The repaint count before the move is kept, so the next checks can tell the glyph was
    // redrawn.
    const int repaints = factory.Of(a, 2)->Repaints;
    // A becomes the second part, so its glyph shows. It now shows the operator A writes, which is
    // the one that stood between the two parts.
    a->MoveForward();
    EXPECT_TRUE(factory.Of(a, 2)->Visible);
    EXPECT_GT(factory.Of(a, 2)->Repaints, repaints);
    // The operator stays in its place between the parts, so A, now second, writes Intersect.
    EXPECT_EQ(a->GetUnionAST()->GetOperatorSQL(), "Intersect");
    m.Control.DestroyModelControls();
    m.Control.SetControlFactory(nullptr);
}

TEST(Queries, EachMoveIsAnnouncedOnceToTheSQLBuilders) {
    TModel m(FourParts);
    modeltest::TRecordingSQLBuilder builder;
    m.Control.AddSQLBuilder(&builder);
    // Removing the brackets moves B and C out and frees the group, yet the builder is refreshed
    // only once for the whole command.
    m.Group(1)->RemoveBrackets();  // several members move, the group goes
    EXPECT_EQ(builder.Refreshes, 1);
    m.Part(3)->EncloseWithBrackets();
    EXPECT_EQ(builder.Refreshes, 2);
    m.Part(0)->MoveForward();  // a swap
    EXPECT_EQ(builder.Refreshes, 3);
    m.Control.RemoveSQLBuilder(&builder);
}

TEST(Queries, AnEmptiedGroupIsNotWrittenAndBadMovesChangeNothing) {
    // B moves out before the group, which leaves the group empty. The model keeps it as a third
    // member after A and B, but it writes nothing.
    TModel t("Select a From ta Union (Select b From tb)");
    t.Part(1)->MoveBackward();
    EXPECT_EQ(t.Query()->GetMemberCount(), 3);  // the empty group stays in the model
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union Select b From tb"));
    // A new part in the emptied group makes it written again.
    dynamic_cast<TznUnionGroup*>(t.Query()->GetMember(2))->NewUnionPart();
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union Select b From tb Union (Select From)"));

    TModel u(FourParts);
    // D is not the member just before the group, so it cannot be taken in at its start. A is not
    // just after the group, so it cannot be taken in at its end.
    EXPECT_THROW(u.Group(1)->TakeInAtStart(u.Part(3)), EznModelError);
    EXPECT_THROW(u.Group(1)->TakeInAtEnd(u.Part(0)), EznModelError);
    // A is not a member of the group, and the query itself has no brackets to remove.
    EXPECT_THROW(u.Group(1)->ReleaseBefore(u.Part(0)), EznModelError);
    EXPECT_THROW(u.Query()->RemoveBrackets(), EznModelError);
    // The query has three members, at indexes 0 to 2, so index 3 is out of range and the member
    // list raises EListError.
    EXPECT_THROW(u.Query()->MoveMember(0, 3), EListError);
    // B is inside the group, so the group cannot be put before B, which would place it inside
    // itself. A part cannot be put after itself.
    EXPECT_THROW(u.Part(1)->InsertBefore(u.Group(1)), EznModelError);  // into itself
    EXPECT_THROW(u.Part(0)->InsertAfter(u.Part(0)), EznModelError);
    // None of the refused moves left a partial change behind.
    EXPECT_EQ(u.Build(), OneLine(FourParts));
}

// Builds the control directly with the union-less provider, without loading a statement, so the
// main query is only what the control starts with.
struct TNoUnionsModel {
    TNoUnionsProvider Syntax;
    TFakeMetadata Metadata;
    TznQueryBuilderBase Control;
    TNoUnionsModel() {
        Control.SetSyntaxProvider(&Syntax);
        Control.SetMetadataProvider(&Metadata);
    }
    // The destructor unsets the provider in its body, before any member is destroyed. Control is
    // declared last, so it is the first member destroyed.
    ~TNoUnionsModel() { Control.SetSyntaxProvider(nullptr); }
    TznQuery* Query() { return dynamic_cast<TznQuery*>(Control.GetMainQuery()); }
};

TEST(Queries, NewPartsAndBracketsFollowTheDialect) {
    TModel t("Select a From ta Union Select b From tb");
    // EncloseWithBrackets gives the new group that now holds B.
    TznUnionGroup* group = t.Part(1)->EncloseWithBrackets();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union (Select b From tb)"));
    // A part added from a part inside a group joins that same group and becomes the active part.
    TznUnionSubQuery* added = t.Part(1)->NewUnionSubQuery();
    EXPECT_EQ(added->GetParentGroup(), group);
    EXPECT_EQ(t.Query()->GetActivePart(), added);
    EXPECT_EQ(t.Query()->GetPartOrder().size(), 3u);
    // The SQL-92 provider supports join syntax, so the new part starts in join mode.
    EXPECT_TRUE(added->GetUseJoinSyntax());

    // Main query: the main flags; the same checks in a sub-query use the sub-query flags.
    TNoUnionsModel n;
    TznQuery* query = n.Query();
    ASSERT_EQ(query->GetPartOrder().size(), 1u);
    try {
        // The main query checks the main flags: with unions off, a second part is refused with the
        // dialect's message.
        query->NewUnionPart();
        ADD_FAILURE() << "no error";
    } catch (const EznModelError& e) {
        EXPECT_STREQ(e.what(), "This server don't support unions!");
    }
    try {
        query->NewUnionGroup();
        ADD_FAILURE() << "no error";
    } catch (const EznModelError& e) {
        EXPECT_STREQ(e.what(), "This server don't support brackets in unions!");
    }
    // Both refusals came before anything was created, so the query still has its one member.
    EXPECT_EQ(query->GetMemberCount(), 1);  // nothing created
    // The first part of an empty query needs no union support.
    query->ClearMembers();
    EXPECT_EQ(query->GetMemberCount(), 0);
    query->NewUnionPart();
    EXPECT_EQ(query->GetPartOrder().size(), 1u);

    n.Control.SetSQL("Select a From t Where a In (Select b From u)");
    // The model is read only after the deferred work has run, as for every statement set directly
    // through SetSQL in this file.
    n.Control.GetHeadlessServices().RunDeferred();
    // The sub-query belongs to the select list's row whose criterion holds it.
    TznSelectItem* row = n.Query()->FirstUnionPart()->GetSelectList()->Items(0);
    ASSERT_EQ(row->GetAllSubQueryProxies().size(), 1u);
    auto* subQuery = dynamic_cast<TznSubQuery*>(row->GetAllSubQueryProxies()[0]->GetSubQuery());
    ASSERT_NE(subQuery, nullptr);
    EXPECT_TRUE(subQuery->IsSubQuery());
    try {
        // A sub-query checks the sub-query flags, so the messages name sub-queries.
        subQuery->NewUnionPart();
        ADD_FAILURE() << "no error";
    } catch (const EznModelError& e) {
        EXPECT_STREQ(e.what(), "This server don't support unions in subqueries!");
    }
    try {
        subQuery->FirstUnionPart()->EncloseWithBrackets();
        ADD_FAILURE() << "no error";
    } catch (const EznModelError& e) {
        EXPECT_STREQ(e.what(), "This server don't support brackets in unions in subqueries!");
    }
    // Both refusals left the statement's text as it was.
    EXPECT_EQ(n.Control.GetSQL(), "Select a From t Where a In (Select b From u)");
}

TEST(Queries, EnclosingInsideABracketedGroupOfTheMainQueryAsksTheMainFlag) {
    // Only the main query's bracket flag is off. The sub-query bracket flag stays on from SQL-92.
    struct TSubOnly : TznSQL92SyntaxProvider {
        bool SupportsUnionBrackets() const override { return false; }
    } syntax;
    TFakeMetadata metadata;
    TznQueryBuilderBase control;
    control.SetSyntaxProvider(&syntax);
    control.SetMetadataProvider(&metadata);
    control.SetSQL("Select a From ta Union (Select b From tb Union Select c From tc)");
    control.GetHeadlessServices().RunDeferred();
    auto* query = dynamic_cast<TznQuery*>(control.GetMainQuery());
    // Part 2 is C, inside a group of the main query. Enclosing it is still refused: the main flag
    // decides for any part of the main query, however deep in its groups.
    EXPECT_THROW(query->GetPartOrder()[2]->EncloseWithBrackets(), EznModelError);
    EXPECT_EQ(control.GetSQL(),
              OneLine("Select a From ta Union (Select b From tb Union Select c From tc)"));
    control.SetSyntaxProvider(nullptr);
}

TEST(Queries, RemovingAPartChoosesTheNextPartToShowAndKeepsTheOrderBy) {
    TModel t(FourParts);
    TznUnionSubQuery* b = t.Part(1);
    TznUnionSubQuery* c = t.Part(2);
    TznUnionSubQuery* d = t.Part(3);
    // Making B active first lets the test see which part the removal chooses to show next.
    t.Query()->SetActivePart(b);
    b->Delete();
    // Removing the active part makes the next part in visual order active: B's removal gives C.
    EXPECT_EQ(t.Query()->GetActivePart(), c);  // the next one
    // C was the last member of the group, so the group is left empty and is not written, as the
    // built text below shows.
    c->Delete();                               // the group is left empty
    EXPECT_EQ(t.Query()->GetActivePart(), d);
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union Select d From td Order By 1"));
    // D has no part after it, so the part before it, A, becomes active. With one part left,
    // CanRemovePart answers false.
    d->Delete();  // the last in visual order: the one before it
    EXPECT_EQ(t.Query()->GetActivePart(), t.Part(0));
    EXPECT_FALSE(t.Query()->CanRemovePart());
    // Freed all the same, the last part leaves a query that writes nothing, and a new part
    // starts it again.
    t.Part(0)->Delete();
    EXPECT_EQ(t.Query()->GetActivePart(), nullptr);
    EXPECT_EQ(t.Query()->FirstUnionPart(), nullptr);
    EXPECT_EQ(t.Build(), "");
    t.Query()->NewUnionPart();
    ASSERT_EQ(t.Query()->GetPartOrder().size(), 1u);
    EXPECT_EQ(t.Query()->GetActivePart(), t.Part(0));
    EXPECT_EQ(t.Build(), OneLine("Select From"));

    // Removing the first part hands the ORDER BY to the new first part, by position.
    TModel o("Select a, b From t Union Select c, d From u Order By b Desc, x");
    // The ORDER BY moves to the new first part by position: b is the second output column, so it
    // becomes 2. x matches no output column and stays as written.
    o.Part(0)->Delete();
    EXPECT_EQ(o.Build(), OneLine("Select c, d From u Order By 2 Desc, x"));
}

TEST(Queries, TheOrderByStaysWithTheFirstPartByPosition) {
    struct Case {
        const char* id;
        const char* text;
        void (*move)(TModel&);
        const char* expected;
    };
    // A name in the ORDER BY that matches an output column of the first part becomes its position
    // when another part takes the first place. A name that matches none is kept as it stands.
    const Case cases[] = {
        {"swap by name", "Select a, b From t Union Select c, d From u Order By b",
         [](TModel& m) { m.Part(0)->MoveForward(); },
         "Select c, d From u Union Select a, b From t Order By 2"},
        {"alias and position kept", "Select a x, b From t Union Select c, d From u Order By x, 2",
         [](TModel& m) { m.Part(1)->MoveBackward(); },
         "Select c, d From u Union Select a x, b From t Order By 1, 2"},
        {"no output column: as written", "Select a From t Union Select c From u Order By z",
         [](TModel& m) { m.Part(1)->MoveBackward(); },
         "Select c From u Union Select a From t Order By z"},
        {"first part moves into a group", "Select a From t Union (Select c From u) Order By a",
         [](TModel& m) { m.Part(0)->MoveForward(); },
         "(Select a From t Union Select c From u) Order By a"},
        {"drop before the first", "Select a From t Union Select c From u Order By a",
         [](TModel& m) { m.Part(0)->InsertBefore(m.Part(1)); },
         "Select c From u Union Select a From t Order By 1"},
    };
    for (const Case& c : cases) {
        TModel m(c.text);
        c.move(m);
        EXPECT_EQ(m.Build(), OneLine(c.expected)) << c.id;
    }
}

// The ORDER BY of a union names result columns only: a row that is not written in the SELECT
// list of a union part cannot sort, and a sort that a new part makes invalid goes.
TEST(Queries, AUnionSortsOnlyByOutputRows) {
    // Finds the first row that has an expression but is not output, which here is the row made for
    // the WHERE criterion on country.
    auto hiddenRow = [](TznUnionSubQuery* part) -> TznSelectItem* {
        TznSelectList* list = part->GetSelectList();
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->GetExpressionItem() && !list->Items(i)->GetOutput())
                return list->Items(i);
        return nullptr;
    };
    TModel u("Select name From customers Where country = 'DE' Union Select name From suppliers");
    TznSelectItem* country = hiddenRow(u.Part(0));
    ASSERT_NE(country, nullptr);
    EXPECT_FALSE(country->CanSort());
    // In a union the hidden row cannot sort, so the text setter leaves the sort at none and the
    // statement has no ORDER BY.
    country->SetSortTypeText("Descending");
    EXPECT_EQ(int(country->GetSortType()), int(stNone));
    EXPECT_EQ(u.Build(), OneLine("Select name From customers Where country = 'DE' Union Select "
                                 "name From suppliers"));

    // Sorted while the query had one part: the second part takes the sort away.
    TModel one("Select name From customers Where country = 'DE'");
    TznSelectItem* sorted = hiddenRow(one.Part(0));
    ASSERT_NE(sorted, nullptr);
    // With one part the hidden row may sort, and its sort is written as an ORDER BY.
    EXPECT_TRUE(sorted->CanSort());
    sorted->SetSortType(stDescending);
    EXPECT_NE(one.Build().find("Order By"), std::string::npos);
    // The second part makes the query a union. The hidden row's sort is then no longer valid and
    // is cleared, both the sort type and its text.
    TznUnionSubQuery* second = one.Part(0)->NewUnionSubQuery();
    ASSERT_NE(second, nullptr);
    second->AddObject("suppliers");
    // The new part's only datasource is suppliers, so front() is the table the name row comes
    // from.
    second->GetSelectList()->AddFieldRow(modeltest::DatasourcesOf(*second).front(), "name");
    EXPECT_EQ(int(sorted->GetSortType()), int(stNone));
    EXPECT_EQ(sorted->GetSortTypeText(), "");
    EXPECT_EQ(one.Build(), OneLine("Select name From customers Where country = 'DE' Union Select "
                                   "suppliers.name From suppliers"));
}

TEST(Queries, OperatorsComeOnlyFromTheDialectsMenu) {
    TModel t("Select a From ta Union Select b From tb Union All Select c From tc");
    // A click that changes the operator answers true. Here B and C trade Union and Union All.
    EXPECT_TRUE(t.Part(1)->UnionOperatorClick("Union All"));
    EXPECT_TRUE(t.Part(2)->UnionOperatorClick("Union"));
    EXPECT_EQ(t.Build(),
              OneLine("Select a From ta Union All Select b From tb Union Select c From tc"));
    // The same operator in other letter case changes nothing and answers false.
    EXPECT_FALSE(t.Part(1)->UnionOperatorClick("UNION all"));  // the same, ignoring case
    // A caption that is no operator of the dialect never reaches the statement.
    for (const char* bad : {"Union Select 1 --", "Except", "", "Union  All"})
        EXPECT_THROW(t.Part(1)->UnionOperatorClick(bad), EznModelError) << bad;
    // The refused captions left the operators as they were.
    EXPECT_EQ(t.Build(),
              OneLine("Select a From ta Union All Select b From tb Union Select c From tc"));
}

// Gives the captions in menu order. When enabled is given, each item's flag is appended to it, so
// callers clear the vector before reuse.
std::vector<std::string> Captions(const TznPopupMenu& menu, std::vector<bool>* enabled = nullptr) {
    std::vector<std::string> result;
    for (auto& item : menu.Items()) {
        result.push_back(item->Caption);
        if (enabled) enabled->push_back(item->Enabled);
    }
    return result;
}

TEST(Queries, MenusOfPartsAndBracketsAsData) {
    TModel m(FourParts);
    std::vector<bool> enabled;
    // The part's menu call is checked only for a result, and its items are read from the control's
    // popup menu.
    ASSERT_NE(m.Part(0)->GetPopupMenu(), nullptr);
    EXPECT_EQ(Captions(m.Control.GetPopupMenu(), &enabled),
              (std::vector<std::string>{"Move Backward", "Move Forward", "-",
                                        "New Union SubQuery", "Enclose With Brackets", "Remove",
                                        "-", "About Tessaly..."}));
    // Move Backward is off because A stands first. The separators and the last entry are on.
    EXPECT_EQ(enabled, (std::vector<bool>{false, true, true, true, true, true, true, true}));
    // Item 1 is Move Forward.
    m.Control.GetPopupMenu().Item(1)->Click();  // A moves forward, into the group
    EXPECT_EQ(m.Part(0)->GetParentGroup(), m.Group(0));

    TznUnionGroup* group = m.Group(0);
    group->GetLeftBracketPopupMenu();
    enabled.clear();
    EXPECT_EQ(Captions(m.Control.GetPopupMenu(), &enabled),
              (std::vector<std::string>{"Move Backward", "Move Forward", "-", "Remove Brackets",
                                        "-", "About Tessaly..."}));
    // The group stands first after A went in, so its left bracket cannot move backward.
    EXPECT_FALSE(enabled[0]);  // the group stands first
    EXPECT_TRUE(enabled[1]);
    group->GetRightBracketPopupMenu();
    enabled.clear();
    EXPECT_EQ(Captions(m.Control.GetPopupMenu(), &enabled),
              (std::vector<std::string>{"Move Forward", "Move Backward", "-", "Remove Brackets",
                                        "-", "About Tessaly..."}));
    EXPECT_TRUE(enabled[0] && enabled[1]);
    // Item 1 of the right bracket's menu is Move Backward, which takes D in at the end, so the
    // group is the query's only member.
    m.Control.GetPopupMenu().Item(1)->Click();  // takes D in at the end
    EXPECT_EQ(m.Query()->GetMemberCount(), 1);
    group->GetLeftBracketPopupMenu();
    // Item 3 of the left bracket's menu is Remove Brackets, which leaves all four parts
    // unbracketed in their order.
    m.Control.GetPopupMenu().Item(3)->Click();  // Remove Brackets
    EXPECT_EQ(m.Build(), OneLine("Select a From ta Union Select b From tb Union All Select c "
                                 "From tc Union Select d From td Order By 1"));

    // One part: "Remove" is off; a dialect without unions turns the union items off.
    TModel single("Select a From t");
    single.Part(0)->GetPopupMenu();
    enabled.clear();
    Captions(single.Control.GetPopupMenu(), &enabled);
    // With one part, both moves and Remove are off.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true, true, false, true, true}));
    TNoUnionsModel n;
    // The design area's menu also comes through the control's popup menu.
    n.Query()->FirstUnionPart()->GetDesignAreaPopupMenu();
    const TznPopupMenu& area = n.Control.GetPopupMenu();
    EXPECT_EQ(Captions(area), (std::vector<std::string>{"Add Table", "Add Derived Table", "Union",
                                                         "Edit...", "-", "About Tessaly..."}));
    // Add Derived Table is off because the dialect has no derived tables. Edit is the default
    // entry.
    EXPECT_FALSE(area.Item(1)->Enabled);
    EXPECT_TRUE(area.Item(3)->Default);
    // The Union entry is a submenu of three items, every one of them off without union support.
    ASSERT_EQ(area.Item(2)->Items.size(), 3u);
    EXPECT_EQ(area.Item(2)->Items[0]->Caption, "New Union SubQuery");
    EXPECT_FALSE(area.Item(2)->Items[0]->Enabled);
    EXPECT_FALSE(area.Item(2)->Items[1]->Enabled);
    EXPECT_FALSE(area.Item(2)->Items[2]->Enabled);
}

TEST(Queries, BracketMenuEntriesMoveTheBracketByOneMember) {
    struct Case {
        const char* id;
        const char* text;
        int group;        // the group's index in the query
        bool left;        // the menu of "(" or of ")"
        const char* entry;
        bool enabled;
        const char* expected;  // the text after the click; empty: unchanged
    };
    const char* const groupFirst = "(Select a From ta Union Select b From tb) Union Select c From tc";
    const char* const groupLast = "Select a From ta Union (Select b From tb Union Select c From tc)";
    // For FourParts the left bracket moving backward takes A in and moving forward lets B out. The
    // right bracket moving forward lets C out and moving backward takes D in.
    const Case cases[] = {
        {"( backward takes A in", FourParts, 1, true, "Move Backward", true,
         "(Select a From ta Union Select b From tb Union All Select c From tc) Union Select d "
         "From td Order By 1"},
        {"( forward lets B out", FourParts, 1, true, "Move Forward", true,
         "Select a From ta Union Select b From tb Union All (Select c From tc) Union Select d "
         "From td Order By 1"},
        {") forward lets C out", FourParts, 1, false, "Move Forward", true,
         "Select a From ta Union (Select b From tb) Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {") backward takes D in", FourParts, 1, false, "Move Backward", true,
         "Select a From ta Union (Select b From tb Union All Select c From tc Union Select d "
         "From td) Order By 1"},
        // An entry that is off: its handler checks again and changes nothing, as when a menu
        // is picked after the structure changed under it.
        {"( of a first group", groupFirst, 0, true, "Move Backward", false, ""},
        {") of a last group", groupLast, 1, false, "Move Backward", false, ""},
    };
    for (const Case& c : cases) {
        TModel m(c.text);
        const std::string before = m.Build();
        TznUnionGroup* group = m.Group(c.group);
        ASSERT_NE(group, nullptr) << c.id;
        ASSERT_NE(c.left ? group->GetLeftBracketPopupMenu() : group->GetRightBracketPopupMenu(),
                  nullptr);
        TznMenuItem* entry = nullptr;
        // Entries are found by caption because the two bracket menus list the moves in different
        // orders. The first match wins.
        for (auto& item : m.Control.GetPopupMenu().Items())
            if (item->Caption == c.entry && !entry) entry = item.get();
        ASSERT_NE(entry, nullptr) << c.id;
        EXPECT_EQ(entry->Enabled, c.enabled) << c.id;
        // The handler is called directly, even for an entry that is off, so the handler itself
        // must check again and leave the model alone.
        entry->OnClick(*entry);
        // An empty expected text means the statement must be what it was before the click.
        EXPECT_EQ(m.Build(), *c.expected ? OneLine(c.expected) : before) << c.id;
    }

    // An emptied group cannot let a member out.
    TModel e("Select a From ta Union (Select b From tb)");
    // B leaves the group, which empties it. The emptied group is member 2.
    e.Part(1)->MoveBackward();
    auto* emptied = dynamic_cast<TznUnionGroup*>(e.Query()->GetMember(2));
    ASSERT_NE(emptied, nullptr);
    for (bool left : {true, false}) {
        left ? emptied->GetLeftBracketPopupMenu() : emptied->GetRightBracketPopupMenu();
        for (auto& item : e.Control.GetPopupMenu().Items())
            if (item->Caption == "Move Forward") {
                EXPECT_FALSE(item->Enabled) << left;
                // Clicked although off: the handler must refuse, since the group has no member to
                // let out.
                item->OnClick(*item);
            }
    }
    // The emptied group is still there, and nothing moved.
    EXPECT_EQ(e.Query()->GetMemberCount(), 3);
    EXPECT_EQ(e.Build(), OneLine("Select a From ta Union Select b From tb"));
}

// Brackets that hold a sub-query's whole union stay in the model but are not written: SQLite
// reads "In ((Select ...))" as a list of one value, which returns other rows.
TEST(Queries, BracketsAroundAWholeSubQueryAreNotWritten) {
    struct Case {
        const char* id;
        const char* text;
        int part;  // in the sub-query, by visual order
        const char* expected;
    };
    const Case cases[] = {
        {"in", "Select name From products Where product_id In (Select product_id From order_lines)",
         0, "Select name From products Where product_id In (Select product_id From order_lines)"},
        {"derived table", "Select q.a From (Select a From t) q", 0,
         "Select q.a From (Select a From t) q"},
        {"one of two parts", "Select a From t Where a In (Select b From u Union Select c From v)",
         1, "Select a From t Where a In (Select b From u Union (Select c From v))"},
    };
    for (const Case& c : cases) {
        TModel m(c.text);
        // The last sub-query the control lists is taken as the one nested in each case's
        // statement.
        auto* sub = dynamic_cast<TznSubQuery*>(m.Control.GetSubQueries().back());
        ASSERT_NE(sub, nullptr) << c.id;
        // In the first two cases the part is the sub-query's only one, so the new brackets hold
        // its whole union and are not written. In the third they hold one part of two and are
        // written.
        TznUnionGroup* group = sub->GetPartOrder().at(size_t(c.part))->EncloseWithBrackets();
        ASSERT_NE(group, nullptr) << c.id;
        EXPECT_EQ(m.Build(), OneLine(c.expected)) << c.id;
        // Though not written, the group stays in the model under the sub-query.
        EXPECT_EQ(group->GetParentGroup(), sub) << c.id << ": the group stays";
        // Brackets in brackets are not written either.
        if (sub->GetMemberCount() == 1) {
            dynamic_cast<TznUnionSubQuery*>(group->GetMember(0))->EncloseWithBrackets();
            EXPECT_EQ(m.Build(), OneLine(c.expected)) << c.id;
        }
    }
}

TEST(Queries, NestedSelectsBecomeSubQueriesOfTheirOwnTabs) {
    struct Case {
        const char* id;
        const char* text;
        size_t subQueries;
    };
    // The counts include the main query: "where" has the main query and two nested selects, making
    // 3. The derived-table case has q, the In sub-query and w besides the main query, making 4.
    const Case cases[] = {
        {"where", "Select a From t Where a In (Select b From u) And Exists (Select 1 From v)", 3},
        {"select list", "Select a, (Select Max(b) From u Where u.b = t.a) m From t", 2},
        {"from", "Select q.a From (Select a From t Union All Select a From u) q", 2},
        {"nested in a derived table",
         "Select q.a From (Select a From t Where a In (Select b From (Select b From v) w)) q", 4},
        {"group by and having",
         "Select a From t Group By a Having Count(*) > (Select Count(*) From u)", 2},
        {"order by", "Select a From t Order By (Select 1 From u)", 2},
    };
    for (const Case& c : cases) {
        TModel m(c.text);
        EXPECT_EQ(m.Build(), OneLine(c.text)) << c.id;
        EXPECT_EQ(m.Control.GetSubQueries().size(), c.subQueries) << c.id;
        for (TznQueryBuilderControlOwner* object : m.Control.GetSubQueries()) {
            auto* query = dynamic_cast<TznSubQuery*>(object);
            ASSERT_NE(query, nullptr) << c.id;
            // The main query has no parent. Every other query must appear among its parent's
            // sub-queries.
            if (query->IsMainQuery()) continue;
            ASSERT_NE(query->GetParentQuery(), nullptr) << c.id;
            const auto& siblings = query->GetParentQuery();
            bool listed = false;
            for (int i = 0; i < siblings->GetSubQueryCount(); ++i)
                listed = listed || siblings->GetSubQuery(i) == query;
            EXPECT_TRUE(listed) << c.id;
        }
    }

    // An edit inside a sub-query shows in the main query's text.
    TModel m("Select a From t Where a In (Select b From u)");
    auto* sub = dynamic_cast<TznSubQuery*>(m.Control.GetSubQueries().back());
    ASSERT_NE(sub, nullptr);
    // A part added inside the sub-query is written inside its brackets in the main query's text.
    sub->FirstUnionPart()->NewUnionSubQuery();
    EXPECT_EQ(m.Build(),
              OneLine("Select a From t Where a In (Select b From u Union Select From)"));
}

TEST(Queries, JoinModeFollowsTheDialect) {
    struct TWhereJoins : TznSQL92SyntaxProvider {
        bool SupportsJoinSyntax() const override { return false; }
    };
    struct Case {
        const char* id;
        bool joinSyntax;
        const char* text;
        bool joinMode;
        int links;
        const char* expected;
    };
    // With join syntax, comma-separated tables give no links and their conditions stay in the
    // WHERE. Without it, a.id = b.id becomes a link and is written first in the WHERE, ahead of
    // a.x = 1.
    const Case cases[] = {
        {"comma, SQL-92", true, "Select * From a, b Where a.id = b.id And a.x = 1", true, 0,
         "Select * From a, b Where a.id = b.id And a.x = 1"},
        {"comma, joins in WHERE", false, "Select * From a, b Where a.x = 1 And a.id = b.id",
         false, 1, "Select * From a, b Where a.id = b.id And a.x = 1"},
        {"join, SQL-92", true, "Select * From a Inner Join b On a.id = b.id Where a.id = 3",
         true, 1, "Select * From a Inner Join b On a.id = b.id Where a.id = 3"},
        {"no where", true, "Select * From a, b", true, 0, "Select * From a, b"},
    };
    for (const Case& c : cases) {
        TWhereJoins whereJoins;
        TznSQL92SyntaxProvider sql92;
        TznBaseSyntaxProvider* provider = c.joinSyntax ? static_cast<TznBaseSyntaxProvider*>(&sql92)
                                                       : &whereJoins;
        TFakeMetadata metadata;
        TznQueryBuilderBase control;
        control.SetSyntaxProvider(provider);
        control.SetMetadataProvider(&metadata);
        control.SetSQL(c.text);
        control.GetHeadlessServices().RunDeferred();
        auto* query = dynamic_cast<TznQuery*>(control.GetMainQuery());
        TznUnionSubQuery* part = query->FirstUnionPart();
        EXPECT_EQ(part->GetUseJoinSyntax(), c.joinMode) << c.id;
        EXPECT_EQ(part->GetFromClause()->GetLinkCount(), c.links) << c.id;
        EXPECT_EQ(control.GetSQL(), OneLine(c.expected)) << c.id;
        // The provider is a local of the loop body, so it is unset before the body ends and the
        // provider goes out of scope.
        control.SetSyntaxProvider(nullptr);
    }
}

TEST(Queries, VisibleSourcesListTheOutermostPartFirst) {
    TModel m("Select a From t1, t2 Where a In (Select b From u Where b = t1.a)");
    auto* sub = dynamic_cast<TznSubQuery*>(m.Control.GetSubQueries().back());
    ASSERT_NE(sub, nullptr);
    std::vector<TSQLFromSource*> list;
    // From the sub-query, the outer part's sources t1 and t2 come before the sub-query's own u.
    sub->FirstUnionPart()->GetVisibleFromSources(list);
    std::vector<std::string> names;
    for (TSQLFromSource* source : list) names.push_back(source->GetSourceSQL());
    EXPECT_EQ(names, (std::vector<std::string>{"t1", "t2", "u"}));
}

// Generated statements: unions with brackets opened and closed at varying places and mixed
// ALL, the same inside a sub-query of WHERE and inside a derived table, and sub-queries nested
// in derived tables. Each keeps the standing property, and a forward move that changes the
// text is undone by a backward one. Brackets around a sub-query's whole union are not written
// again, so each statement comes with the text it builds.
std::vector<std::pair<std::string, std::string>> GeneratedStatements() {
    // Text is the union as written at the top level. InSubQuery is what it builds inside a
    // sub-query, where brackets around the whole union are not written.
    struct TUnion {
        std::string Text, InSubQuery;
    };
    std::vector<TUnion> unions;
    // Unions of 2 to 6 members, with the bracket opening at each member but the last.
    for (int n = 2; n <= 6; ++n)
        for (int open = 0; open + 1 < n; ++open) {
            // The bracket closes after open and at most at the last member. For n 4, open 1: (4 +
            // 1) % 2 is 1, so close is 3. For n 3, open 0: (3 + 0) % 2 is 1, so close is 2, the
            // last member.
            const int close = open + 1 + (n + open) % (n - open - 1 > 0 ? n - open - 1 : 1);
            std::string text, plain;
            for (int k = 0; k < n; ++k) {
                // The first member has no operator, and every third member (k 3, 6) uses Union
                // All, so the operators are mixed.
                const std::string op = k == 0 ? "" : (k % 3 == 0) ? " Union All " : " Union ";
                const std::string select =
                    "Select c" + std::to_string(k) + " From t" + std::to_string(k);
                text += op + (k == open ? "(" : "") + select;
                plain += op + select;
                if (k == close || (k == n - 1 && close >= n)) text += ")";
            }
            // A bracket from the first member to the last holds the whole union. In a sub-query it
            // is not written, so the plain text is expected there.
            const bool whole = open == 0 && close >= n - 1;
            unions.push_back({text, whole ? plain : text});
        }
    std::vector<std::pair<std::string, std::string>> texts;
    for (size_t i = 0; i < unions.size(); ++i) {
        const TUnion& u = unions[i];
        // The last union pairs with the first, so each union is nested once alongside another.
        const TUnion& next = unions[(i + 1) % unions.size()];
        // At the top level even brackets around the whole union are written, so the text is its
        // own expectation.
        texts.emplace_back(u.Text + " Order By 1", u.Text + " Order By 1");
        auto both = [&](const std::string& head, const std::string& tail) {
            texts.emplace_back(head + u.Text + tail, head + u.InSubQuery + tail);
        };
        both("Select x From w Where x In (", ") Order By x");
        both("Select q.c0 From (", ") q Inner Join w On w.x = q.c0");
        // A derived table holds a derived table and an In sub-query, and the statement is itself a
        // union, so sub-queries nest in derived tables inside a union part.
        texts.emplace_back("Select q.c0 From (Select c0 From (" + u.Text + ") r Where c0 In (" +
                               next.Text + ")) q Union Select 1 From v",
                           "Select q.c0 From (Select c0 From (" + u.InSubQuery +
                               ") r Where c0 In (" + next.InSubQuery +
                               ")) q Union Select 1 From v");
    }
    return texts;
}

TEST(QueriesRoundTrip, GeneratedUnionsSubQueriesAndDerivedTablesKeepTheStandingProperty) {
    for (const auto& [text, expected] : GeneratedStatements()) {
        // The round-trip helper gives the text the model builds, which must equal the expected
        // one-line text.
        const std::string built = modeltest::ExpectModelRoundTrip(text);
        EXPECT_EQ(built, OneLine(expected)) << text;
        TModel m(built);
        for (size_t k = 0; k < m.Query()->GetPartOrder().size(); ++k) {
            TznUnionSubQuery* part = m.Part(int(k));
            // A forward move is undone by a backward one only when it changed the text. A move
            // that changed nothing is left alone, so either way the text must come back to what
            // was built.
            part->MoveForward();
            if (m.Build() != built) part->MoveBackward();
            EXPECT_EQ(m.Build(), built) << text << " part " << k;
        }
    }
}

// The realistic statements and unions of seven members keep the standing property, and a
// forward move of any part that changes the text is undone by a backward one.
TEST(QueriesRoundTrip, AForwardMoveOfAnyPartIsUndoneByABackwardOne) {
    std::vector<std::string> texts = sql92corpus::RealisticStatements();
    // Seven members with a bracket from each opening position to two members later, capped at the
    // last: open 5 gives a bracket from 5 to 6.
    for (int open = 0; open + 1 < 7; ++open) {
        std::string text;
        for (int k = 0; k < 7; ++k) {
            if (k > 0) text += (k % 3 == 0) ? " Union All " : " Union ";
            if (k == open) text += "(";
            text += "Select c" + std::to_string(k) + " From t" + std::to_string(k);
            if (k == std::min(6, open + 2)) text += ")";
        }
        texts.push_back(text + " Order By 1");
    }
    for (const std::string& text : texts) {
        const std::string built = modeltest::ExpectModelRoundTrip(text);
        ASSERT_FALSE(built.empty()) << text;
        TModel m(built);
        for (size_t k = 0; k < m.Query()->GetPartOrder().size(); ++k) {
            TznUnionSubQuery* part = m.Part(int(k));
            part->MoveForward();
            if (m.Build() != built) part->MoveBackward();
            EXPECT_EQ(m.Build(), built) << text << " part " << k;
        }
    }
}

TEST(UnionParts, DesignAreaCommandsAddSourcesOfEveryKind) {
    TModel m("Select * From Orders o");
    TznUnionSubQuery* part = m.Part(0);
    // The source is placed at the given point and keeps the given alias c1.
    TznDatasource* c1 = part->AddObjectAt("Customers", {10, 20}, "c1");
    ASSERT_NE(c1, nullptr);
    EXPECT_EQ(c1->Left, 10);
    EXPECT_EQ(c1->Top, 20);
    EXPECT_NE(dynamic_cast<TznDataSourceObject*>(c1), nullptr);
    // A call text becomes a source with the given alias t.
    TznDatasource* proc = part->AddObjectFromText("Totals(2024, 'x')", "t");
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->GetAlias(), "t");
    EXPECT_EQ(m.Build(), OneLine("Select * From Orders o, Customers c1, Totals(2024, 'x') t"));

    // A text or name that does not parse adds nothing, and the error reaches the caller.
    for (const char* bad : {"Select", "a b c d", ""}) {
        // Each bad text or name raises the parse error and adds nothing, so the FROM still has its
        // three sources.
        EXPECT_THROW(part->AddObjectFromText(bad), EznSQLError) << bad;
        EXPECT_THROW(part->AddObject(bad), EznSQLError) << bad;
    }
    std::vector<TznDatasource*> all;
    part->GetFromClause()->GetDatasources(all);
    EXPECT_EQ(all.size(), 3u);

    // Derived tables get the first free name, so two never share an alias.
    TznDataSourceQuery* first = part->AddDerivedTable();
    TznDataSourceQuery* second = part->AddDerivedTable();
    EXPECT_EQ(first->GetAlias(), "Query1");
    EXPECT_EQ(second->GetAlias(), "Query2");
    ASSERT_NE(first->GetSubQuery(), nullptr);
    EXPECT_EQ(m.Control.GetSubQueries().size(), 3u);  // each has its own query tab
    const std::string built = m.Build();
    EXPECT_EQ(built, OneLine("Select * From Orders o, Customers c1, Totals(2024, 'x') t, "
                             "(Select From) As Query1, (Select From) As Query2"));
    // With Query1 freed, its name is free again and the next derived table takes it.
    first->Free();
    EXPECT_EQ(part->AddDerivedTable()->GetAlias(), "Query1");

    // Without a control's providers nothing is added.
    TModel none("Select a From t");
    // With the syntax provider unset, both add commands give null instead of adding a source.
    none.Control.SetSyntaxProvider(nullptr);
    auto* query = dynamic_cast<TznQuery*>(none.Control.GetMainQuery());
    EXPECT_EQ(query->FirstUnionPart()->AddObject("t"), nullptr);
    EXPECT_EQ(query->FirstUnionPart()->AddObjectFromText("t"), nullptr);
}

TEST(UnionParts, APartWithoutFromGetsOneForItsFirstSource) {
    TModel m("Select 1");
    // The part's first source creates the FROM it lacked.
    m.Part(0)->AddObject("t");
    EXPECT_EQ(m.Build(), OneLine("Select 1 From t"));
}

TEST(UnionParts, LinksFromForeignKeysJoinEveryInstanceOfThePartner) {
    TModel m("Select * From Orders o, Customers c1, Customers c2");
    // The relation runs from Customers.id to Orders.customer_id. Its one row matches both
    // instances of Customers.
    m.Metadata.Relations = {{"Customers", "Orders", {"id"}, {"customer_id"}}};
    TznUnionSubQuery* part = m.Part(0);
    std::vector<TznDatasource*> sources;
    part->GetFromClause()->GetDatasources(sources);
    ASSERT_EQ(sources.size(), 3u);
    // sources[0] is Orders o, the foreign-key side. A link is made to each Customers instance, c1
    // and c2.
    part->CreateLinksFromForeignKeys(sources[0]);
    const std::string built = m.Build();
    // The customer column stands on the left of each condition.
    EXPECT_NE(built.find("c1.id = o.customer_id"), std::string::npos) << built;
    EXPECT_NE(built.find("c2.id = o.customer_id"), std::string::npos) << built;

    // From the primary-key side the same relation gives the same kind of link.
    TModel p("Select * From Customers c, Orders o");
    p.Metadata.Relations = {{"Customers", "Orders", {"id"}, {"customer_id"}}};
    std::vector<TznDatasource*> ps;
    p.Part(0)->GetFromClause()->GetDatasources(ps);
    // ps[0] is Customers c, the primary-key side. The same relation gives the link with the
    // customer column on the left.
    p.Part(0)->CreateLinksFromForeignKeys(ps[0]);
    EXPECT_NE(p.Build().find("c.id = o.customer_id"), std::string::npos) << p.Build();

    // Without a metadata provider no key can be read, and the call raises the error shown.
    p.Control.SetMetadataProvider(nullptr);
    try {
        p.Part(0)->CreateLinksFromForeignKeys(ps[0]);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No metadata provider!");
    }
}

// Many objects added at once give the query one adding them one by one (each with its links
// from foreign keys) gives, as one change of the model, with every key read in one request: a
// second instance of a table gets a free alias and links of its own, a key of two columns two
// links, and an object's links go only to the datasources there when it was added.
TEST(UnionParts, AddingManyObjectsIsOneChangeAsAddingThemOneByOne) {
    // Employees relates to itself. The Lines-to-Shipments key has two columns, so it gives two
    // conditions.
    const std::vector<TFakeMetadata::TRelation> relations = {
        {"Customers", "Orders", {"id"}, {"customer_id"}},
        {"Orders", "Lines", {"id"}, {"order_id"}},
        {"Products", "Lines", {"id"}, {"product_id"}},
        {"Employees", "Employees", {"id"}, {"manager_id"}},
        {"Lines", "Shipments", {"order_id", "line_no"}, {"order_id", "line_no"}},
    };
    const std::vector<std::string> names = {"Customers", "Lines", "Products", "Employees",
                                            "Customers", "Shipments", "Unrelated"};
    TModel one("Select * From Orders o");
    one.Metadata.Relations = relations;
    // The reference model adds the names one by one, each with its links from foreign keys.
    for (const std::string& name : names)
        one.Part(0)->CreateLinksFromForeignKeys(one.Part(0)->AddObject(name));
    TModel many("Select * From Orders o");
    many.Metadata.Relations = relations;
    int changes = 0;
    // Counts the model's change announcements, so the batch must give exactly one.
    many.Control.OnModelChanged = [&] { ++changes; };
    std::vector<std::size_t> progress;
    const std::vector<TznDatasource*> added =
        many.Part(0)->AddObjects(names, true, [&](std::size_t done) { progress.push_back(done); });
    EXPECT_EQ(added.size(), names.size());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(progress, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
    // All the keys were read in one request that covered the seven names.
    EXPECT_EQ(many.Metadata.RelationBatches, std::vector<std::size_t>{names.size()});
    const std::string built = many.Build();
    EXPECT_EQ(built, one.Build());
    // The second Customers gets the free alias Customers1 and a link of its own to Orders.
    EXPECT_NE(built.find("Customers1"), std::string::npos) << built;
    EXPECT_NE(built.find("Inner Join Customers Customers1 On Customers1.id = o.customer_id"),
              std::string::npos)
        << built;
    EXPECT_NE(built.find("Lines.order_id = Shipments.order_id And Lines.line_no = "
                         "Shipments.line_no"),
              std::string::npos)
        << built;

    // Without links nothing is read, and the objects come all the same.
    TModel plain("Select * From Orders o");
    plain.Metadata.Relations = relations;
    // With links off, no key is read, and the seven objects are still added next to Orders, with
    // no link at all.
    plain.Part(0)->AddObjects(names, false);
    EXPECT_TRUE(plain.Metadata.RelationBatches.empty());
    EXPECT_EQ(modeltest::DatasourcesOf(*plain.Part(0)).size(), names.size() + 1);
    EXPECT_TRUE(modeltest::LinksOf(*plain.Part(0)).empty());
}

TEST(UnionParts, CreateLinkWritesInOnOrInWhereByTheMode) {
    TModel m("Select * From a, b");
    std::vector<TznDatasource*> sources;
    m.Part(0)->GetFromClause()->GetDatasources(sources);
    // In join mode a link drawn between two comma-separated tables becomes a join whose condition
    // is written in ON.
    TznLink* link = m.Part(0)->CreateLink(sources[0], "id", sources[1], "a_id");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->IsInWhere());
    EXPECT_EQ(link->GetLeftDatasource(), sources[0]);
    EXPECT_EQ(link->GetRightDatasource(), sources[1]);
    EXPECT_NE(m.Build().find("On a.id = b.a_id"), std::string::npos) << m.Build();
}

// Without reordering a link drawn to a table after a comma has no join to hold it: the
// condition is a criterion of the grid, as a load of the text makes it, and CreateLink gives
// no link (none is left to point at).
TEST(UnionParts, CreateLinkGivesNoLinkWhenTheConditionBecameACriterion) {
    TModel m("Select a.id From a, b");
    // Without reordering, the drawn condition cannot be held by a join. It becomes a grid
    // criterion written in the WHERE, and CreateLink gives no link.
    m.Control.SetCanReorderDatasources(false);
    std::vector<TznDatasource*> s;
    m.Part(0)->GetFromClause()->GetDatasources(s);
    EXPECT_EQ(m.Part(0)->CreateLink(s[0], "id", s[1], "a_id"), nullptr);
    EXPECT_EQ(m.Build(), "Select a.id From a, b Where a.id = b.a_id");
    EXPECT_EQ(m.Part(0)->GetFromClause()->GetLinkCount(), 0);
    const TznSelectList* list = m.Part(0)->GetSelectList();
    bool criterion = false;
    // Some row of the select list now holds the condition as a criterion.
    for (int i = 0; i < list->Count(); ++i) criterion |= list->Items(i)->GetCriteriaCount() > 0;
    EXPECT_TRUE(criterion);
}

// The same two columns are joined once: asked again, either way round and in any letter case,
// CreateLink gives the link that joins them and adds none; other columns get a link of their own.
TEST(UnionParts, CreateLinkJoinsTheSameTwoColumnsOnce) {
    TModel m("Select * From a, b");
    std::vector<TznDatasource*> s;
    m.Part(0)->GetFromClause()->GetDatasources(s);
    TznLink* first = m.Part(0)->CreateLink(s[0], "id", s[1], "a_id");
    ASSERT_NE(first, nullptr);
    const std::string built = m.Build();
    struct TCase {
        const char* id;
        int from, to;
        const char *fromField, *toField;
    } const again[] = {
        {"same-way", 0, 1, "id", "a_id"},
        {"other-way", 1, 0, "a_id", "id"},
        {"letter-case", 1, 0, "A_ID", "Id"},
    };
    for (const TCase& c : again) {
        // Asked again either way round or in other letter case, CreateLink gives the existing link
        // and the text does not change.
        EXPECT_EQ(m.Part(0)->CreateLink(s[size_t(c.from)], c.fromField, s[size_t(c.to)], c.toField),
                  first)
            << c.id;
        EXPECT_EQ(m.Build(), built) << c.id;
        EXPECT_EQ(m.Part(0)->FindLinkBetween(s[size_t(c.from)], c.fromField, s[size_t(c.to)],
                                             c.toField),
                  first)
            << c.id;
    }
    // A different column pair gets a link of its own, written as a second condition joined by And.
    TznLink* other = m.Part(0)->CreateLink(s[0], "id", s[1], "b_id");
    EXPECT_NE(other, first);
    EXPECT_NE(m.Build().find("a.id = b.a_id And a.id = b.b_id"), std::string::npos) << m.Build();
    // A pair that no link joins gives null.
    EXPECT_EQ(m.Part(0)->FindLinkBetween(s[0], "name", s[1], "a_id"), nullptr);
}

}  // namespace
