// Syntax-tree bases: list writing, cloning, ownership, walks, extenders and one-line text.
#include <gtest/gtest.h>

#include "sqlengine/znAST.h"
#include "sqlengine/znConditions.h"
#include "test_syntax.h"

namespace {

// Every node built in the tests of this namespace points at this one provider, so copies and
// extracted nodes can be checked against its address.
TTestSyntax gSyntax;

// A leaf node that writes Name as an identifier and counts how often AfterParse reaches it.
class TTestName : public TastNode {
    TAST_CLASS(TTestName, TastNode)
public:
    explicit TTestName(TznBaseSyntaxProvider* p, std::string name = {})
        : TastNode(p), Name(std::move(name)) {}
    std::string Name;
    int AfterParseCount = 0;
    // The base part is copied first; Name is taken only from a TTestName source, and a source of
    // any other class leaves it as it was. The clone test relies on this to carry each name into
    // the copy.
    void Assign(const TastExtender& source) override {
        TastNode::Assign(source);
        if (auto* s = dynamic_cast<const TTestName*>(&source)) Name = s->Name;
    }
    void DoGenerateSQL(TSQLBuilder& b, const TSQLBuilderSelectFormat&) const override {
        b.WriteIdentifier(Name, SyntaxProvider);
    }
    // Counting comes before the base call, so a walk still goes on from here to whatever the base
    // visits.
    void AfterParse() override {
        ++AfterParseCount;
        TastNode::AfterParse();
    }
};

// Adds nothing of its own, so its output is the base list writing: items joined by a comma and a
// blank.
class TTestList : public TastNodeWithList {
    TAST_CLASS(TTestList, TastNodeWithList)
public:
    using TastNodeWithList::TastNodeWithList;
};

// Writes its child's quoted one-line text in the middle of its own output.
class TTestNested : public TastNode {
    TAST_CLASS(TTestNested, TastNode)
public:
    using TastNode::TastNode;
    // Must be set before GetSQL is called, because DoGenerateSQL dereferences it without a check.
    std::unique_ptr<TTestName> Inner;
    void DoGenerateSQL(TSQLBuilder& b, const TSQLBuilderSelectFormat&) const override {
        b.WriteIdentifier("outer", SyntaxProvider);
        b.SoftBreak(3);
        // A nested one-line request with every identifier quoted, made while this node's own text
        // is still being written.
        b.WriteText(Inner->GetSQL(true));
        b.SoftBreak(3);
        b.WriteIdentifier("tail", SyntaxProvider);
    }
};

// Gives each caller a fresh list of a, b and c, so one test's edits never reach another's list.
std::unique_ptr<TTestList> MakeABC() {
    auto list = NewNode<TTestList>(&gSyntax);
    for (const char* n : {"a", "b", "c"}) list->Add(NewNode<TTestName>(&gSyntax, n));
    return list;
}

TEST(AstBase, ListWritesItemsSeparatedByCommaAndSpace) {
    EXPECT_EQ(MakeABC()->GetSQL(), "a, b, c");
    // GetSQL(true) quotes every identifier, including plain names that would otherwise be written
    // bare.
    EXPECT_EQ(MakeABC()->GetSQL(true), "\"a\", \"b\", \"c\"");
    // A list with no items writes an empty text and no separator.
    EXPECT_EQ(NewNode<TTestList>(&gSyntax)->GetSQL(), "");
}

TEST(AstBase, CloneIsDeepAndIndependent) {
    auto list = MakeABC();
    int marker = 0;
    // Only the pointer is expected in the copy; the int it points at is not copied.
    list->DesignerObject = &marker;
    std::unique_ptr<TTestList> copy = CloneNode(list.get());
    ASSERT_EQ(copy->GetCount(), 3);
    EXPECT_EQ(&copy->ClassType(), &TTestList::StaticClass());
    EXPECT_EQ(copy->DesignerObject, &marker);
    EXPECT_EQ(copy->SyntaxProvider, &gSyntax);
    // Each item pointer differs from the original's, which shows the copy holds items of its own.
    for (int i = 0; i < 3; ++i) EXPECT_NE(copy->GetItem(i), list->GetItem(i));
    static_cast<TTestName*>(copy->GetItem(1))->Name = "changed";
    // The copy now holds "a", "changed" and "c"; deleting index 0 leaves "changed, c", while the
    // original still reads "a, b, c".
    copy->Delete(0);
    EXPECT_EQ(list->GetSQL(), "a, b, c");
    EXPECT_EQ(copy->GetSQL(), "changed, c");
    // Destroying the copy must not touch the original's items.
    copy.reset();
    EXPECT_EQ(list->GetSQL(), "a, b, c");
}

TEST(AstBase, ExtractHandsOwnershipOver) {
    auto list = MakeABC();
    TastNode* b = list->GetItem(1);
    // Extract looks the node up by address and hands ownership to the caller; afterwards the list
    // is "a, c", and ExtractAt(0) then takes "a".
    std::unique_ptr<TastNode> taken = list->Extract(b);
    ASSERT_EQ(taken.get(), b);
    std::unique_ptr<TastNode> first = list->ExtractAt(0);
    EXPECT_EQ(list->GetSQL(), "c");
    // Nodes taken out outlive the list that held them.
    list.reset();
    EXPECT_EQ(taken->GetSQL(), "b");
    EXPECT_EQ(first->GetSQL(), "a");
    TTestName stranger(&gSyntax, "x");
    // A node that is not in the list gives nullptr.
    EXPECT_EQ(MakeABC()->Extract(&stranger), nullptr);
}

TEST(AstBase, BadIndexFailsAndChangesNothing) {
    auto list = MakeABC();
    // A three-item list accepts only the indexes 0 to 2, so 3, -1 and 5 each throw EListError, and
    // the text afterwards shows nothing was removed.
    EXPECT_THROW(list->GetItem(3), EListError);
    EXPECT_THROW(list->Delete(-1), EListError);
    EXPECT_THROW(list->ExtractAt(5), EListError);
    EXPECT_EQ(list->GetSQL(), "a, b, c");
}

TEST(AstBase, WalksVisitEveryNodeInChildOrder) {
    auto outer = NewNode<TTestList>(&gSyntax);
    outer->Add(MakeABC());
    outer->Add(NewNode<TTestName>(&gSyntax, "d"));
    std::vector<std::string> order;
    // The callback also sees the list nodes; only the names are recorded, in the order they are
    // met: the inner list's items first, then "d".
    WalkSubtree(outer.get(), [&](TastExtender* n) {
        if (auto* name = dynamic_cast<TTestName*>(n)) order.push_back(name->Name);
    });
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "d"}));

    // One AfterParse on the root must reach each grandchild exactly once.
    outer->AfterParse();
    auto* inner = static_cast<TTestList*>(outer->GetItem(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TTestName*>(inner->GetItem(i))->AfterParseCount, 1);
    // A leaf is visited and the walk stops there.
    TTestName leaf(&gSyntax, "x");
    leaf.AfterParse();
    EXPECT_EQ(leaf.AfterParseCount, 1);
}

TEST(AstBase, AddUniqueObjectSkipsNilAndRepeats) {
    int a = 0, b = 0;
    std::vector<int*> list;
    AddUniqueObject(list, &a);
    // The type is given explicitly because a bare nullptr cannot deduce the element type.
    AddUniqueObject<int>(list, nullptr);
    AddUniqueObject(list, &b);
    // A repeat of &a is skipped, and the order of first insertion is kept.
    AddUniqueObject(list, &a);
    EXPECT_EQ(list, (std::vector<int*>{&a, &b}));
}

TEST(AstBase, OneLineTextIsNotDisturbedByANestedRequest) {
    auto node = NewNode<TTestNested>(&gSyntax);
    node->Inner = NewNode<TTestName>(&gSyntax, "in");
    // The nested request quotes everything; the outer one must not inherit that.
    EXPECT_EQ(node->GetSQL(), "outer \"in\" tail");
    // The outer request quotes everything, and the following unquoted call checks that no quoting
    // state is left behind.
    EXPECT_EQ(node->GetSQL(true), "\"outer\" \"in\" \"tail\"");
    EXPECT_EQ(node->GetSQL(), "outer \"in\" tail");
}

TEST(AstBase, ClassReferences) {
    // TTestList is two steps below TastNode, through TastNodeWithList; an unrelated class gives
    // -1.
    EXPECT_EQ(TTestList::StaticClass().ClassDistance(TastNode::StaticClass()), 2);
    EXPECT_EQ(TTestList::StaticClass().ClassDistance(TTestName::StaticClass()), -1);
    EXPECT_TRUE(TTestName::StaticClass().InheritsFrom(TastExtender::StaticClass()));
    EXPECT_STREQ(TTestName::StaticClass().Name, "TTestName");
    EXPECT_EQ(TastNode::StaticClass().NewInstance != nullptr, true);
}

// A subclass without a class entry of its own: the class chain cannot tell it from its base.
class TTestUnlistedName : public TTestName {
public:
    using TTestName::TTestName;
};

// The class-chain cast answers as dynamic_cast does, for every pair of these classes, also
// where an object's class has no entry of its own.
TEST(AstBase, ClassChainCastAnswersAsDynamicCast) {
    // The unlisted subclass is made with make_unique, and its class entry is TTestName's, so the
    // trace below shows that name for it.
    std::vector<std::unique_ptr<TastExtender>> nodes;
    nodes.push_back(NewNode<TTestName>(&gSyntax, "a"));
    nodes.push_back(NewNode<TTestList>(&gSyntax));
    nodes.push_back(NewNode<TTestNested>(&gSyntax));
    nodes.push_back(std::make_unique<TTestUnlistedName>(&gSyntax, "u"));
    for (const auto& node : nodes) {
        SCOPED_TRACE(node->ClassType().Name);
        const TastExtender& n = *node;
        EXPECT_EQ(AstCast<TTestName>(n), dynamic_cast<const TTestName*>(&n));
        // The class chain cannot name TTestUnlistedName, yet the cast must still answer exactly as
        // dynamic_cast does.
        EXPECT_EQ(AstCast<TTestUnlistedName>(n), dynamic_cast<const TTestUnlistedName*>(&n));
        EXPECT_EQ(AstCast<TTestList>(n), dynamic_cast<const TTestList*>(&n));
        EXPECT_EQ(AstCast<TastNodeWithList>(n), dynamic_cast<const TastNodeWithList*>(&n));
        EXPECT_EQ(AstCast<TastNode>(node.get()), dynamic_cast<TastNode*>(node.get()));
    }
    // A null pointer casts to null.
    EXPECT_EQ(AstCast<TTestName>(static_cast<TastExtender*>(nullptr)), nullptr);
}

// A node with more children than the list holds inline still lists them all, in order.
TEST(AstBase, ChildListsOfEveryLengthKeepTheirOrder) {
    // Lengths from empty up to forty; each result is compared both forwards and backwards with the
    // items as they were added.
    for (int count : {0, 1, 8, 9, 40}) {
        auto list = NewNode<TTestList>(&gSyntax);
        std::vector<TastExtender*> expected;
        for (int i = 0; i < count; ++i) {
            list->Add(NewNode<TTestName>(&gSyntax, "n" + std::to_string(i)));
            expected.push_back(list->GetItem(i));
        }
        TastChildList children;
        children.push_back(nullptr);  // a reused list is cleared by its user
        children.clear();
        list->GetChildren(children);
        EXPECT_EQ(std::vector<TastExtender*>(children.begin(), children.end()), expected)
            << count;
        EXPECT_EQ(std::vector<TastExtender*>(children.rbegin(), children.rend()),
                  std::vector<TastExtender*>(expected.rbegin(), expected.rend()))
            << count;
    }
}

// An extender registered for an ancestor class takes over the output of its descendants.
class TTestBracketExtender : public TastExtender {
    TAST_CLASS(TTestBracketExtender, TastExtender)
public:
    using TastExtender::TastExtender;
    // Counts the walks that reach this extender.
    int Visits = 0;
    void AfterParse() override { ++Visits; }
    void GenerateNodeSQL(const TastNode& node, TSQLBuilder& b,
                         const TSQLBuilderSelectFormat& f) const override {
        // The node's own writing is wrapped in brackets, so "a, b" comes out as "[a, b]".
        b.WriteSymbol("[");
        node.DoGenerateSQL(b, f);
        b.WriteSymbol("]");
    }
};

class TTestOtherExtender : public TastExtender {
    TAST_CLASS(TTestOtherExtender, TastExtender)
public:
    using TastExtender::TastExtender;
};

TEST(AstBase, ExtenderOfTheNearestRegisteredClassWritesTheNode) {
    TTestSyntax dialect;
    // TastNode gets one extender and TastNodeWithList gets another, so nearest registered class
    // decides which of the two applies.
    dialect.RegisterExtender(TastNode::StaticClass(), TTestOtherExtender::StaticClass());
    dialect.RegisterExtender(TastNodeWithList::StaticClass(),
                             TTestBracketExtender::StaticClass());
    // With false, only an exact registration counts, and TTestList has none; with true, the search
    // climbs to TastNodeWithList.
    EXPECT_EQ(dialect.FindExtenderClass(TTestList::StaticClass(), false), nullptr);
    EXPECT_EQ(dialect.FindExtenderClass(TTestList::StaticClass(), true),
              &TTestBracketExtender::StaticClass());
    EXPECT_EQ(dialect.FindExtenderClass(TastNode::StaticClass(), false),
              &TTestOtherExtender::StaticClass());

    auto list = NewNode<TTestList>(&dialect);
    // NewNode attaches the extender chosen by the dialect.
    ASSERT_NE(list->Extender, nullptr);
    // These names come under the TastNode registration, which does not override GenerateNodeSQL,
    // and the expected text shows them written plainly.
    list->Add(NewNode<TTestName>(&dialect, "a"));
    list->Add(NewNode<TTestName>(&dialect, "b"));
    EXPECT_EQ(list->GetSQL(), "[a, b]");
    list->AfterParse();  // walks reach extenders
    EXPECT_EQ(static_cast<TTestBracketExtender*>(list->Extender.get())->Visits, 1);
    // The clone keeps the bracket extender, so it writes the same text.
    auto copy = list->Clone();
    EXPECT_EQ(copy->GetSQL(), "[a, b]");
}

}  // namespace

namespace {

// A chain link class that keeps the plain walks, one that hooks AfterParse again, and a node
// that hooks only BindNamedQueries.
class TTestPlainLink : public TSQLExpressionOperatorBinary {
    TAST_CLASS(TTestPlainLink, TSQLExpressionOperatorBinary)
public:
    using TSQLExpressionOperatorBinary::TSQLExpressionOperatorBinary;
};
class TTestHookedLink : public TSQLExpressionOperatorBinary {
    TAST_CLASS(TTestHookedLink, TSQLExpressionOperatorBinary)
public:
    using TSQLExpressionOperatorBinary::TSQLExpressionOperatorBinary;
    // An empty body still counts as a hook: what matters is the override, not what it does.
    void AfterParse() override {}
};
class TTestNamedQueryUser : public TastNode {
    TAST_CLASS(TTestNamedQueryUser, TastNode)
public:
    using TastNode::TastNode;
    // Overriding BindNamedQueries alone is enough to count as a post-parse hook.
    void BindNamedQueries(TSQLNamedQueryScope&) override {}
};

}  // namespace

TEST(AstBase, ClassesWithPostParseHooksAreToldFromPlainWalks) {
    // Checked at compile time: a class counts only if it, or a class between it and the base,
    // overrides AfterParse or BindNamedQueries. TTestName and TTestBracketExtender count through
    // their AfterParse overrides.
    static_assert(!TastHasPostParseHooks<TastNode>());
    static_assert(!TastHasPostParseHooks<TastNodeWithList>());
    static_assert(!TastHasPostParseHooks<TSQLExpressionOperatorBinary>());
    static_assert(!TastHasPostParseHooks<TTestPlainLink>());
    static_assert(TastHasPostParseHooks<TTestHookedLink>());
    static_assert(TastHasPostParseHooks<TTestNamedQueryUser>());
    static_assert(TastHasPostParseHooks<TTestName>());
    static_assert(TastHasPostParseHooks<TTestBracketExtender>());
    TTestSyntax dialect;
    auto hooked = NewNode<TTestNamedQueryUser>(&dialect);
    // Once a node of a class with hooks has been made, the shared atomic flag reads true.
    EXPECT_TRUE(znPostParseHooksMade.load());
}
