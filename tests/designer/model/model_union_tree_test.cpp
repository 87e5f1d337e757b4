// The union structure of a query: a parsed union loads into parts and bracketed groups, builds
// back to the same text, and every move gives the expected statement, which parses again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "designer/model/znQBControlOwner.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znUnionTree.h"
#include "tests/designer/model/realistic_statements.h"

namespace {

// The SQL-92 provider with all four union capabilities switched off, so any union part or bracket
// group beyond the first part must be refused with the dialect's messages.
class TNoUnionsProvider : public TznSQL92SyntaxProvider {
public:
    bool SupportsUnions() const override { return false; }
    bool SupportsUnionBrackets() const override { return false; }
    bool SupportsSubQueryUnions() const override { return false; }
    bool SupportsSubQueryUnionBrackets() const override { return false; }
};

// Syntax is declared before Tree, so it is built first and destroyed after the tree that keeps a
// pointer to it.
struct TTree {
    TznSQL92SyntaxProvider Syntax;
    std::unique_ptr<TznUnionTree> Tree;

    // main is passed to the tree; false makes it a sub-query's tree, which reports the sub-query
    // variants of the dialect's errors (see the cases below).
    explicit TTree(const std::string& text, bool main = true) {
        Tree = std::make_unique<TznUnionTree>(Syntax.ParseSelectStatement(text), &Syntax, main);
    }
    // Gives "" when the tree builds no statement, as once every part is removed; otherwise the
    // text, after checking that parsing it writes it back unchanged.
    std::string Build() {
        auto built = Tree->BuildStatement();
        if (!built) return "";
        const std::string sql = built->GetSQL();
        // Whatever the model builds must parse again to itself.
        EXPECT_EQ(Syntax.ParseSelectStatement(sql)->GetSQL(), sql);
        return sql;
    }
    // By visual position in PartOrder; at() throws std::out_of_range on a bad position rather than
    // reading past the end.
    TznUnionTreePart* Part(int k) { return Tree->PartOrder().at(static_cast<size_t>(k)); }
    // Unchecked cast: the caller must give the index of a member that IsGroup, which in FourParts
    // is member 1.
    TznUnionTreeGroup* Group(int index) {
        return static_cast<TznUnionTreeGroup*>(Tree->GetMember(index));
    }
};

// Parses and writes the text again, so expected statements may be spelt with any spacing and still
// compare equal to what Build writes.
std::string OneLine(const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    return syntax.ParseSelectStatement(text)->GetSQL();
}

// Four parts, B and C bracketed: A union (B union all C) union D.
const char* const FourParts =
    "Select a From ta Union (Select b From tb Union All Select c From tc) Union Select d From td "
    "Order By 1";

TEST(UnionTree, LoadsGroupsAndPartsAndBuildsTheSameText) {
    const char* texts[] = {
        "Select a From t",
        "Select a From t Union Select b From u Union All Select c From v",
        "Select a From ta Union (Select b From tb Union Select c From tc)",
        FourParts,
        "(Select a From ta Union Select b From tb) Union All Select c From tc Order By 1 Desc",
        "Select x From t Where x In (Select y From u Union Select z From v) Union Select 1 From w",
        "Select a From t Union ((Select b From u Union Select c From v) Union Select d From w)",
    };
    for (const char* text : texts) {
        TTree t(text);
        EXPECT_EQ(t.Build(), OneLine(text)) << text;
    }

    // Two top-level members, a part and a group of two; PartOrder lists the group's members in
    // place, so the visual order is A, B, C, and FirstUnionPart is its first entry.
    TTree t("Select a From ta Union (Select b From tb Union Select c From tc)");
    ASSERT_EQ(t.Tree->GetMemberCount(), 2);
    EXPECT_FALSE(t.Tree->GetMember(0)->IsGroup());
    ASSERT_TRUE(t.Tree->GetMember(1)->IsGroup());
    EXPECT_EQ(t.Group(1)->GetMemberCount(), 2);
    auto order = t.Tree->PartOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], t.Tree->GetMember(0));
    EXPECT_EQ(order[1], t.Group(1)->GetMember(0));
    EXPECT_EQ(order[2], t.Group(1)->GetMember(1));
    EXPECT_EQ(t.Tree->FirstUnionPart(), order[0]);
}

TEST(UnionTree, EveryMoveOfAFourPartUnionGivesTheExpectedText) {
    // Parts by visual position: 0 A, 1 B, 2 C, 3 D; B and C in the group. An operator stays
    // with its member, so a swap moves "Union All" to C, where the group no longer writes it.
    struct Case {
        const char* name;
        void (*move)(TTree&);
        const char* expected;
    };
    // "A backward" and "D forward" are moves past either end of the union and leave the text as it
    // was; every other case changes where a part or the group stands, never how many parts there
    // are.
    const Case cases[] = {
        {"A forward enters the group", [](TTree& t) { t.Tree->MoveForward(t.Part(0)); },
         "(Select a From ta Union Select b From tb Union All Select c From tc) Union Select d "
         "From td Order By 1"},
        {"A backward stays", [](TTree& t) { t.Tree->MoveBackward(t.Part(0)); }, FourParts},
        {"B backward leaves before", [](TTree& t) { t.Tree->MoveBackward(t.Part(1)); },
         "Select a From ta Union Select b From tb Union (Select c From tc) Union Select d From td "
         "Order By 1"},
        {"B forward swaps", [](TTree& t) { t.Tree->MoveForward(t.Part(1)); },
         "Select a From ta Union (Select c From tc Union Select b From tb) Union Select d "
         "From td Order By 1"},
        {"C forward leaves after", [](TTree& t) { t.Tree->MoveForward(t.Part(2)); },
         "Select a From ta Union (Select b From tb) Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"D backward enters the group", [](TTree& t) { t.Tree->MoveBackward(t.Part(3)); },
         "Select a From ta Union (Select b From tb Union All Select c From tc Union Select d "
         "From td) Order By 1"},
        {"D forward stays", [](TTree& t) { t.Tree->MoveForward(t.Part(3)); }, FourParts},
        {"take A in at start", [](TTree& t) { t.Group(1)->TakeInAtStart(t.Part(0)); },
         "(Select a From ta Union Select b From tb Union All Select c From tc) Union Select d "
         "From td Order By 1"},
        {"take D in at end", [](TTree& t) { t.Group(1)->TakeInAtEnd(t.Part(3)); },
         "Select a From ta Union (Select b From tb Union All Select c From tc Union Select d "
         "From td) Order By 1"},
        {"release before C", [](TTree& t) { t.Group(1)->ReleaseBefore(t.Part(2)); },
         "Select a From ta Union Select b From tb Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"release after B", [](TTree& t) { t.Group(1)->ReleaseAfter(t.Part(1)); },
         "Select a From ta Union Select b From tb Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"remove brackets", [](TTree& t) { t.Group(1)->RemoveBrackets(); },
         "Select a From ta Union Select b From tb Union All Select c From tc Union Select d "
         "From td Order By 1"},
        {"drop A before C", [](TTree& t) { t.Tree->InsertBefore(t.Part(2), t.Part(0)); },
         "(Select b From tb Union Select a From ta Union All Select c From tc) Union Select d "
         "From td Order By 1"},
        {"drop D after B", [](TTree& t) { t.Tree->InsertAfter(t.Part(1), t.Part(3)); },
         "Select a From ta Union (Select b From tb Union Select d From td Union All Select c "
         "From tc) Order By 1"},
        {"drop the group after D", [](TTree& t) { t.Tree->InsertAfter(t.Part(3), t.Group(1)); },
         "Select a From ta Union Select d From td Union (Select b From tb Union All Select c "
         "From tc) Order By 1"},
        {"move member", [](TTree& t) { t.Tree->MoveMember(2, 0); },
         "Select d From td Union Select a From ta Union (Select b From tb Union All Select c "
         "From tc) Order By 1"},
    };
    // Each case starts from a freshly loaded tree, so no move builds on another case's result.
    for (const Case& c : cases) {
        TTree t(FourParts);
        c.move(t);
        EXPECT_EQ(t.Build(), OneLine(c.expected)) << c.name;
        EXPECT_EQ(t.Tree->PartOrder().size(), 4u) << c.name;
    }
}

TEST(UnionTree, InAndOutOfAGroupGivesTheStartingText) {
    TTree t(FourParts);
    TznUnionTreePart* a = t.Part(0);
    t.Tree->MoveForward(a);   // into the group
    t.Tree->MoveBackward(a);  // out before it
    EXPECT_EQ(t.Build(), OneLine(FourParts));
    TznUnionTreePart* d = t.Part(3);
    t.Tree->MoveBackward(d);
    t.Tree->MoveForward(d);
    EXPECT_EQ(t.Build(), OneLine(FourParts));
    // The same object is back at position 3: moves reposition parts rather than recreate them.
    EXPECT_EQ(t.Part(3), d);
}

TEST(UnionTree, AnEmptiedGroupIsNotWrittenAndBadMovesChangeNothing) {
    TTree t("Select a From ta Union (Select b From tb)");
    // B was the group's only member; moving it out leaves an empty group as a third member, which
    // Build writes without brackets.
    t.Tree->MoveBackward(t.Part(1));
    EXPECT_EQ(t.Tree->GetMemberCount(), 3);  // the empty group stays in the model
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union Select b From tb"));

    TTree u(FourParts);
    // A can be taken in at the start (see the move cases) but D, which stands after the group,
    // cannot; likewise A, which stands before it, cannot be taken in at the end.
    EXPECT_THROW(u.Group(1)->TakeInAtStart(u.Part(3)), EznModelError);
    EXPECT_THROW(u.Group(1)->TakeInAtEnd(u.Part(0)), EznModelError);
    EXPECT_THROW(u.Group(1)->ReleaseBefore(u.Part(0)), EznModelError);
    // The tree itself has no brackets to remove, and MoveMember index 3 is past its three members
    // (0 to 2), which raises the list's own error.
    EXPECT_THROW(u.Tree->RemoveBrackets(), EznModelError);
    EXPECT_THROW(u.Tree->MoveMember(0, 3), EListError);
    EXPECT_THROW(u.Tree->InsertBefore(u.Part(1), u.Group(1)), EznModelError);  // into itself
    EXPECT_THROW(u.Tree->InsertAfter(u.Part(0), u.Part(0)), EznModelError);
    // Every refused call left the tree unchanged: the text is still the starting one.
    EXPECT_EQ(u.Build(), OneLine(FourParts));
}

TEST(UnionTree, NewPartsAndBracketsFollowTheDialect) {
    TTree t("Select a From ta Union Select b From tb");
    // Wraps the single part B in a new group and returns that group, into which NewUnionPart then
    // places a third part.
    TznUnionTreeGroup* group = t.Tree->EncloseWithBrackets(t.Part(1));
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union (Select b From tb)"));
    EXPECT_EQ(t.Tree->NewUnionPart(group)->GetParentGroup(), group);
    EXPECT_EQ(t.Tree->PartOrder().size(), 3u);

    struct Case {
        bool main;
        const char* parts;
        const char* brackets;
    };
    const Case cases[] = {
        {true, "This server don't support unions!", "This server don't support brackets in unions!"},
        {false, "This server don't support unions in subqueries!",
         "This server don't support brackets in unions in subqueries!"},
    };
    for (const Case& c : cases) {
        TNoUnionsProvider syntax;
        TznUnionTree tree(syntax.ParseSelectStatement("Select a From ta"), &syntax, c.main);
        // Each creation must throw with the dialect's exact message; ADD_FAILURE is reached only
        // when no exception comes.
        try {
            tree.NewUnionPart();
            ADD_FAILURE() << "no error";
        } catch (const EznModelError& e) {
            EXPECT_STREQ(e.what(), c.parts);
        }
        try {
            tree.NewUnionGroup();
            ADD_FAILURE() << "no error";
        } catch (const EznModelError& e) {
            EXPECT_STREQ(e.what(), c.brackets);
        }
        EXPECT_EQ(tree.GetMemberCount(), 1);  // nothing created
        // The first part of an empty query needs no union support.
        TznUnionTree empty(nullptr, &syntax, c.main);
        EXPECT_NE(empty.NewUnionPart(), nullptr);
        EXPECT_EQ(empty.PartOrder().size(), 1u);
    }
}

TEST(UnionTree, RemovingPartsChoosesTheNextPartToShow) {
    TTree t(FourParts);
    TznUnionTreePart* c = t.Part(2);
    TznUnionTreePart* d = t.Part(3);
    // Removing a part returns the part to show next: the one after it, here C.
    EXPECT_EQ(t.Tree->RemovePart(t.Part(1)), c);  // the next one
    EXPECT_EQ(t.Tree->RemovePart(c), d);           // the group is left empty
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union Select d From td Order By 1"));
    // D is the last part, so the previous one, A, is shown instead.
    EXPECT_EQ(t.Tree->RemovePart(d), t.Part(0));   // the last: the previous one
    // With one part left CanRemovePart says no, yet RemovePart still removes it and returns
    // nullptr; the tree then builds nothing and can take a new first part.
    EXPECT_FALSE(t.Tree->CanRemovePart());
    EXPECT_EQ(t.Tree->RemovePart(t.Part(0)), nullptr);
    EXPECT_EQ(t.Build(), "");  // nothing left to write
    EXPECT_NE(t.Tree->NewUnionPart(), nullptr);
}

TEST(UnionTree, OperatorsComeOnlyFromTheDialectsMenu) {
    TTree t("Select a From ta Union Select b From tb Union All Select c From tc");
    // Returns true when the operator changed; setting the operator a part already has, in any
    // letter case, returns false.
    EXPECT_TRUE(t.Tree->SetOperator(t.Part(1), "Union All"));
    EXPECT_TRUE(t.Tree->SetOperator(t.Part(2), "Union"));
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union All Select b From tb Union Select c From tc"));
    EXPECT_FALSE(t.Tree->SetOperator(t.Part(1), "UNION all"));  // the same, ignoring case
    // A caption that is no operator of the dialect never reaches the statement.
    for (const char* bad : {"Union Select 1 --", "Except", "", "Union  All"})
        EXPECT_THROW(t.Tree->SetOperator(t.Part(1), bad), EznModelError) << bad;
    EXPECT_EQ(t.Build(), OneLine("Select a From ta Union All Select b From tb Union Select c From tc"));
}

// Every accepted statement loads, builds a text that parses again, and that text builds itself.
TEST(UnionTree, AcceptedStatementsBuildTextsThatLoadAgainUnchanged) {
    std::vector<std::string> texts = sql92corpus::RealisticStatements();
    // Generated unions: n members, brackets opened and closed at varying places, mixed ALL.
    for (int n = 2; n <= 7; ++n)
        for (int open = 0; open + 1 < n; ++open) {
            // Closes at least one part after the opening one, so each generated group holds two or
            // more parts; for n 4 and open 0, (4 + 0) % 3 is 1 and close is 2, giving (c0 Union c1
            // Union c2) Union All c3.
            const int close = open + 1 + (n + open) % (n - open - 1 > 0 ? n - open - 1 : 1);
            std::string text;
            for (int k = 0; k < n; ++k) {
                // The operator before member k: every third member gets Union All, the rest Union.
                if (k > 0) text += (k % 3 == 0) ? " Union All " : " Union ";
                if (k == open) text += "(";
                text += "Select c" + std::to_string(k) + " From t" + std::to_string(k);
                if (k == close || (k == n - 1 && close >= n)) text += ")";
            }
            texts.push_back(text + " Order By 1");
        }
    for (const std::string& text : texts) {
        TTree first(text);
        const std::string built = first.Build();
        ASSERT_FALSE(built.empty()) << text;
        EXPECT_EQ(built, OneLine(text)) << text;
        // Loading the built text must build it again unchanged, not just parse.
        TTree second(built);
        EXPECT_EQ(second.Build(), built) << text;
        // A forward move that changes the text is undone by a backward one.
        for (size_t k = 0; k < second.Tree->PartOrder().size(); ++k) {
            TznUnionTreePart* part = second.Part(static_cast<int>(k));
            second.Tree->MoveForward(part);
            if (second.Build() != built) second.Tree->MoveBackward(part);
            EXPECT_EQ(second.Build(), built) << text << " part " << k;
        }
    }
}

}  // namespace
