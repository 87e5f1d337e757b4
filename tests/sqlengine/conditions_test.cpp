// Operator and predicate nodes: their one-line text (negations, quantifiers, operand-less
// criteria), the brackets the writers add so that text keeps the tree's grouping, the
// condition layout of WHERE/HAVING/ON, the sub-query format each predicate uses, and the
// list operations of AND and OR.
#include <gtest/gtest.h>

#include <functional>

#include "expr_fixtures.h"

using namespace exprfx;

namespace {

// One row of a table test: Id is put on any failure through SCOPED_TRACE, Make builds the tree,
// and Expected is the exact one-line text GetSQL must return for it.
struct TextCase {
    const char* Id;
    // A factory rather than a stored tree, so the const array holds no nodes and each row's tree
    // is built only when its row is checked.
    std::function<Expr()> Make;
    const char* Expected;
};

// Sets the Negated flag and returns the same node, so a negated predicate can be written inline in
// a row; the template keeps the node's own type for callers such as Quantified and the IsNull, Is,
// InSet, Between and Like rows.
template <class T>
std::unique_ptr<T> Negated(std::unique_ptr<T> node) {
    node->Negated = true;
    return node;
}

// The rows read the quantifier as 0 for All, 1 for Some and 2 for Any, e.g. Quantified(Col("x"),
// "<>", 2) gives "x <> Any(Select main)"; Probe supplies the sub-query, whose text names the
// format it was written with.
std::unique_ptr<TSQLExpressionCompWithSubQuery> Quantified(Expr x, std::string op,
                                                           std::uint8_t quantifier) {
    auto n = NewNode<TSQLExpressionCompWithSubQuery>(P, std::move(x), std::move(op));
    n->Quantifier = quantifier;
    n->SubQuery = Probe();
    return n;
}

// A unary operator node with x as its operand; inside a binary it is written with no space after
// the sign ("a * -b"), yet "a - -b" keeps the two minus signs apart.
std::unique_ptr<TSQLExpressionOperatorPrefix> Prefix(std::string op, Expr x) {
    return NewNode<TSQLExpressionOperatorPrefix>(P, std::move(x), std::move(op));
}

TEST(Conditions, OneLineText) {
    // Edge rows: a missing left operand still leaves the space before the operator (" > 5", " In
    // ('a')"), a missing right operand ends at the operator ("x ="), an empty And writes nothing
    // and a one-item And writes just its item.
    const TextCase cases[] = {
        {"arithmetic", [] { return Bin(Col("a"), "+", Col("b")); }, "a + b"},
        {"comparison", [] { return Cmp("x", ">=", "10"); }, "x >= 10"},
        {"operator-as-typed", [] { return Cmp("x", "!<", "10"); }, "x !< 10"},
        {"operand-less-comparison", [] { return Bin(nullptr, ">", Lit("5")); }, " > 5"},
        {"right-operand-absent",
         [] { return NewNode<TSQLExpressionOperatorBinary>(P, Col("x"), "="); }, "x ="},
        {"prefix-in-binary", [] { return Bin(Col("a"), "*", Prefix("-", Col("b"))); }, "a * -b"},
        {"prefix-twice-keeps-a-space",
         [] { return Bin(Col("a"), "-", Prefix("-", Col("b"))); }, "a - -b"},
        {"is-null", [] { return NewNode<TSQLExpressionIsNull>(P, Col("x")); }, "x Is Null"},
        {"is-not-null", [] { return Negated(NewNode<TSQLExpressionIsNull>(P, Col("x"))); },
         "x Is Not Null"},
        {"is-without-null", [] { return Negated(NewNode<TSQLExpressionIs>(P, Col("x"))); },
         "x Is Not"},
        {"in-list", [] { return InSet(Col("x"), List(Int(1), Int(2))); }, "x In (1, 2)"},
        {"not-in-list", [] { return Negated(InSet(Col("x"), List(Int(1), Int(2)))); },
         "x Not In (1, 2)"},
        {"operand-less-in", [] { return InSet(nullptr, List(Lit("'a'"))); }, " In ('a')"},
        {"between", [] { return Between(Col("x"), Int(1), Int(5)); }, "x Between 1 And 5"},
        {"not-between", [] { return Negated(Between(Col("x"), Int(1), Int(5))); },
         "x Not Between 1 And 5"},
        {"like", [] { return Like(Col("x"), Lit("'a%'")); }, "x Like 'a%'"},
        {"not-like-escape",
         [] { return Negated(Like(Col("x"), Lit("'a\\%'"), Lit("'\\'"))); },
         "x Not Like 'a\\%' Escape '\\'"},
        {"all", [] { return Quantified(Col("x"), ">=", 0); }, "x >= All(Select main)"},
        {"some", [] { return Quantified(Col("x"), "=", 1); }, "x = Some(Select main)"},
        {"any", [] { return Quantified(Col("x"), "<>", 2); }, "x <> Any(Select main)"},
        {"set-without-sub-query",
         [] { return NewNode<TSQLExpressionCompWithSet>(P, Col("x"), "<"); }, "x < All"},
        {"exists", [] { return NewNode<TSQLExpressionExists>(P, Probe()); },
         "Exists(Select main)"},
        {"not", [] { return Not(Cmp("a", "=", "1")); }, "Not a = 1"},
        {"brackets", [] { return Br(Cmp("a", "=", "1")); }, "(a = 1)"},
        {"and", [] { return And(Cmp("a", "=", "1"), Cmp("b", "=", "2")); }, "a = 1 And b = 2"},
        {"or", [] { return Or(Cmp("a", "=", "1"), Cmp("b", "=", "2")); }, "a = 1 Or b = 2"},
        {"empty-and", [] { return And(); }, ""},
        {"one-item-and", [] { return And(Cmp("a", "=", "1")); }, "a = 1"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Id);
        // Make is called here, so each row gets a fresh tree that is freed once the comparison is
        // done.
        EXPECT_EQ(c.Make()->GetSQL(), c.Expected);
    }
}

// Trees the designer builds carry no bracket nodes; the text must still read back as the tree.
TEST(Conditions, WritersAddTheBracketsPrecedenceNeeds) {
    // No row holds a bracket node unless it uses Br; every bracket in Expected comes from the
    // writers. An Or under an And or a Not gets brackets and an And under an Or does not. Empty
    // And/Or items are dropped, and a one-item collection is written as its item, so a lone Or
    // needs none while an Or reached through a one-item And still gets them.
    const TextCase cases[] = {
        {"or-inside-and",
         [] { return And(Cmp("x", "=", "1"), Or(Not(Cmp("a", "=", "1")), Not(Cmp("b", "=", "2")))); },
         "x = 1 And (Not a = 1 Or Not b = 2)"},
        {"and-inside-or-needs-none",
         [] { return Or(And(Cmp("a", "=", "1"), Cmp("b", "=", "2")), Cmp("c", "=", "3")); },
         "a = 1 And b = 2 Or c = 3"},
        {"same-kind-needs-none",
         [] { return And(Col("a"), And(Col("b"), Col("c"))); }, "a And b And c"},
        {"or-under-not", [] { return Not(Or(Col("a"), Col("b"))); }, "Not (a Or b)"},
        {"and-under-not", [] { return Not(And(Col("a"), Col("b"))); }, "Not (a And b)"},
        {"not-under-not", [] { return Not(Not(Col("a"))); }, "Not Not a"},
        {"one-item-or-is-its-item", [] { return And(Col("a"), Or(Col("b"))); }, "a And b"},
        {"or-through-a-one-item-and",
         [] { return And(Col("a"), And(Or(Col("b"), Col("c")))); }, "a And (b Or c)"},
        {"empty-items-are-skipped", [] { return And(Col("a"), Or(), And(And()), Col("b")); },
         "a And b"},
        {"or-beside-empty-items-in-not", [] { return Not(Or(Col("a"), And(), Col("b"))); },
         "Not (a Or b)"},
        {"not-as-an-operand", [] { return Bin(Not(Col("x")), "=", Bool(true)); },
         "(Not x) = True"},
        {"collection-as-an-operand",
         [] { return NewNode<TSQLExpressionIsNull>(P, And(Col("a"), Col("b"))); },
         "(a And b) Is Null"},
        {"bracket-node-not-doubled",
         [] { return And(Col("a"), Br(Or(Col("b"), Col("c")))); }, "a And (b Or c)"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(c.Make()->GetSQL(), c.Expected);
    }
}

// ---- condition layout ----

// WHERE a = 1 AND b = 2 OR c = 3
Expr AndThenOr() {
    // The Or is the root and the And is its first item, so the Or is the only topmost logical
    // operator.
    return Or(And(Cmp("a", "=", "1"), Cmp("b", "=", "2")), Cmp("c", "=", "3"));
}

// (a OR b) AND (c OR d), brackets as the parser keeps them
Expr BracketedOrs() {
    // Br nodes are explicit here, so the And is the root and each Or sits one bracket level down.
    return And(Br(Or(Col("a"), Col("b"))), Br(Or(Col("c"), Col("d"))));
}

// NewLineAfter picks which logical keywords end a line, always with "\r\n". For AndThenOr,
// nlTopmostOr breaks only after the root Or, while nlAllLogical also breaks after the And. For
// BracketedOrs the root is an And, so nlTopmostOr breaks nothing.
TEST(Conditions, NewLineAfterChoosesWhichKeywordsBreak) {
    struct LayoutCase {
        const char* Id;
        std::function<Expr()> Make;
        TSQLBuilderConditionFormatNL NewLineAfter;
        const char* Expected;
    };
    const LayoutCase cases[] = {
        {"topmost-or", AndThenOr, nlTopmostOr, "a = 1 And b = 2 Or\r\nc = 3"},
        {"none", AndThenOr, nlNone, "a = 1 And b = 2 Or c = 3"},
        // The And is an item of the Or, so it is below the topmost level.
        {"topmost-logical", AndThenOr, nlTopmostLogical, "a = 1 And b = 2 Or\r\nc = 3"},
        {"all-logical", AndThenOr, nlAllLogical, "a = 1 And\r\nb = 2 Or\r\nc = 3"},
        {"topmost-logical-brackets", BracketedOrs, nlTopmostLogical, "(a Or b) And\r\n(c Or d)"},
        {"topmost-or-under-and", BracketedOrs, nlTopmostOr, "(a Or b) And (c Or d)"},
        {"not-writes-plain", [] { return Not(Or(Col("a"), Col("b"))); }, nlAllLogical,
         "Not (a Or b)"},
        {"comparison-writes-plain", [] { return Cmp("a", "=", "1"); }, nlAllLogical, "a = 1"},
        {"one-item-and", [] { return And(Cmp("a", "=", "1")); }, nlAllLogical, "a = 1"},
        {"empty-and", [] { return And(); }, nlAllLogical, ""},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(LayOut(*c.Make(), c.NewLineAfter), c.Expected);
    }
}

// The third LayOut argument is the indent for lines broken inside a bracket group: 2 gives "  b =
// 2", 0 gives none. The line that opens the bracket starts at column 0.
TEST(Conditions, BracketedGroupsIndentTheirBrokenLines) {
    // With a bracket node and with the brackets the writer adds for an Or inside an And.
    std::function<Expr()> shapes[] = {
        [] { return And(Cmp("x", "=", "1"), Br(Or(Cmp("a", "=", "1"), Cmp("b", "=", "2")))); },
        [] { return And(Cmp("x", "=", "1"), Or(Cmp("a", "=", "1"), Cmp("b", "=", "2"))); },
    };
    // Both shapes must lay out identically, which shows that brackets the writer adds behave like
    // a Br node.
    for (auto& make : shapes) {
        Expr condition = make();
        EXPECT_EQ(LayOut(*condition, nlAllLogical, 2), "x = 1 And\r\n(a = 1 Or\r\n  b = 2)");
        EXPECT_EQ(LayOut(*condition, nlAllLogical, 4), "x = 1 And\r\n(a = 1 Or\r\n    b = 2)");
        EXPECT_EQ(LayOut(*condition, nlAllLogical, 0), "x = 1 And\r\n(a = 1 Or\r\nb = 2)");
        // The bracket raises the level: a topmost-only format breaks nothing inside it.
        EXPECT_EQ(LayOut(*condition, nlTopmostLogical, 2), "x = 1 And\r\n(a = 1 Or b = 2)");
    }
    // Nested groups add their indents up.
    Expr nested = Or(Col("a"), Br(And(Col("b"), Br(Or(Col("c"), Col("d"))))));
    // Each group adds its indent to the one around it: the inner Or's "d))" line gets 2 + 2 = 4
    // spaces.
    EXPECT_EQ(LayOut(*nested, nlAllLogical, 2), "a Or\r\n(b And\r\n  (c Or\r\n    d))");
}

// On one line the text is 36 characters, over the margin of 30, so one break is needed. It goes
// after the Or at column 21, not after either And.
TEST(Conditions, PlainOrIsTheBetterPlaceToWrap) {
    // Written plain (under NOT) the Or's breaks have level 0 and win over the And's.
    Expr condition = Not(Or(And(Col("aaaa"), Col("bbbb")), And(Col("cccc"), Col("dddd"))));
    // WriteWith lets the lambda set builder options, here the right margin, before the node is
    // written.
    std::string text = WriteWith<TSQLBuilderPiped>(*condition,
                                                   [](TSQLBuilder& b) { b.SetRightMargin(30); });
    EXPECT_EQ(text, "Not (aaaa And bbbb Or\r\ncccc And dddd)");
}

// ---- sub-query formats ----

TEST(Conditions, SubQueryFormatDependsOnThePredicate) {
    // Probe's text names the sub-query format it receives. IN passes "exprsub" whatever it is
    // given, while EXISTS and ALL pass on the main format that GetSQL starts with.
    auto in = NewNode<TSQLExpressionInSubQuery>(P, Col("x"));
    in->SubQuery = Probe();
    EXPECT_EQ(in->GetSQL(), "x In (Select exprsub)");
    // The negation is applied to a clone, so the plain check above keeps its own node.
    EXPECT_EQ(Negated(CloneNode(in.get()))->GetSQL(), "x Not In (Select exprsub)");

    EXPECT_EQ(NewNode<TSQLExpressionExists>(P, Probe())->GetSQL(), "Exists(Select main)");
    EXPECT_EQ(Quantified(Col("x"), ">=", 0)->GetSQL(), "x >= All(Select main)");

    // EXISTS and ALL keep whatever format the enclosing statement passes down.
    auto exists = NewNode<TSQLExpressionExists>(P, Probe());
    std::string out;
    TSQLBuilderFast builder(out);
    // BeginBuild must come before and EndBuild after the writes. The two nodes are written back to
    // back with no separator, hence "...fromsub)x < Some...".
    builder.BeginBuild();
    exists->GenerateSQL(builder, builder.FromSubQueryFormat());
    Quantified(Col("x"), "<", 1)->GenerateSQL(builder, builder.FromSubQueryFormat());
    builder.EndBuild();
    EXPECT_EQ(out, "Exists(Select fromsub)x < Some(Select fromsub)");
}

// ---- AND / OR list operations ----

TEST(Conditions, ItemsListOperations) {
    // The trace runs [a,c] → Insert(1,b) [a,b,c] → Insert(3,d) [a,b,c,d] → Put(0,z) [z,b,c,d] →
    // ExtractAt(1) takes b → Delete(2) leaves [z,c].
    auto list = And(Col("a"), Col("c"));
    list->Insert(1, Col("b"));
    list->Insert(3, Col("d"));  // the count appends
    EXPECT_EQ(list->GetSQL(), "a And b And c And d");
    list->Put(0, Col("z"));
    std::unique_ptr<TSQLExpressionItem> taken = list->ExtractAt(1);
    list->Delete(2);
    EXPECT_EQ(list->GetSQL(), "z And c");
    EXPECT_EQ(taken->GetSQL(), "b");
    EXPECT_EQ(list->GetCount(), 2);

    // With two items, the valid indexes are 0..1, and 0..2 for Insert. Each call here is out of
    // range, so each throws EListError, and the check below shows the list is left unchanged.
    for (auto bad : std::vector<std::function<void()>>{
             [&] { list->GetItem(2); }, [&] { list->Insert(3, Col("q")); },
             [&] { list->ExtractAt(-1); }, [&] { list->Delete(2); },
             [&] { list->Put(5, Col("q")); }})
        EXPECT_THROW(bad(), EListError);
    EXPECT_EQ(list->GetSQL(), "z And c");

    // A nil item (left by Put) is neither a child nor written.
    list->Put(0, nullptr);
    // The nil slot from Put is skipped both as a child and in the text, so only c shows.
    EXPECT_EQ(ChildTexts(*list), std::vector<std::string>{"c"});
    EXPECT_EQ(list->GetSQL(), "c");
}

TEST(Conditions, TakeItemsFromMovesItemsInOrder) {
    auto source = And(Cmp("a", "=", "1"), Cmp("b", "=", "2"));
    auto negated = NewNode<TSQLExpressionOr>(P);
    // With true, each moved item is wrapped in Not. The source is emptied, and the items keep
    // their order.
    negated->TakeItemsFrom(*source, true);
    EXPECT_EQ(source->GetCount(), 0);
    EXPECT_EQ(negated->GetSQL(), "Not a = 1 Or Not b = 2");

    auto plain = Or(Col("x"));
    plain->TakeItemsFrom(*negated, false);
    EXPECT_EQ(negated->GetCount(), 0);
    // Moved items are appended after the target's existing items, here after x.
    EXPECT_EQ(plain->GetSQL(), "x Or Not a = 1 Or Not b = 2");
}

// Settings a dialect's extender keeps on a collection.
class TTagExtender : public TastExtender {
    TAST_CLASS(TTagExtender, TastExtender)
public:
    using TastExtender::TastExtender;
    // The dialect setting whose survival across TakeItemsFrom is checked below.
    std::string Tag;
    // Copies Tag only when the source is also a TTagExtender. For any other source, only the base
    // Assign runs.
    void Assign(const TastExtender& source) override {
        TastExtender::Assign(source);
        if (auto* s = dynamic_cast<const TTagExtender*>(&source)) Tag = s->Tag;
    }
};

TEST(Conditions, TakeItemsFromCopiesTheExtenderSettings) {
    TTestSyntax dialect;
    // Registered on the logical collection class, the extender is attached to both And and Or
    // nodes made with this dialect, as the two ASSERT_NEs confirm.
    dialect.RegisterExtender(TSQLExpressionLogicalCollection::StaticClass(),
                             TTagExtender::StaticClass());
    auto source = NewNode<TSQLExpressionAnd>(&dialect);
    auto target = NewNode<TSQLExpressionOr>(&dialect);
    ASSERT_NE(source->Extender, nullptr);
    ASSERT_NE(target->Extender, nullptr);
    static_cast<TTagExtender&>(*source->Extender).Tag = "kept";
    // Only the items move (false, so no Not). The check below shows the source extender's Tag
    // reaching the target.
    target->TakeItemsFrom(*source, false);
    EXPECT_EQ(static_cast<TTagExtender&>(*target->Extender).Tag, "kept");
}

TEST(Conditions, KeywordCase) {
    auto condition =
        Or(And(Negated(NewNode<TSQLExpressionIsNull>(P, Col("a"))),
               Negated(Between(Col("b"), Int(1), Int(2)))),
           Negated(Like(Col("c"), Lit("'x%'"), Lit("'!'"))),
           Not(NewNode<TSQLExpressionExists>(P, Probe())), Quantified(Col("d"), "=", 2),
           Negated(InSet(Col("e"), List(Int(1)))));
    // Upper case applies to keywords alone, including NOT, ESCAPE, the quantifier and the
    // sub-query's SELECT. Columns, literals and Probe's "main" keep their case.
    EXPECT_EQ(WriteWith(*condition, [](TSQLBuilder& b) { b.SetKeywordFormat(zkfUpperCase); }),
              "a IS NOT NULL AND b NOT BETWEEN 1 AND 2 OR c NOT LIKE 'x%' ESCAPE '!' OR "
              "NOT EXISTS(SELECT main) OR d = ANY(SELECT main) OR e NOT IN (1)");
}

// ChildTexts lists children in the order they appear in the text. The operator of a binary or
// quantified node counts as a child, and a missing left operand is simply absent.
TEST(Conditions, ChildOrder) {
    auto between = Between(Col("x"), Int(1), Int(5));
    EXPECT_EQ(ChildTexts(*between), (std::vector<std::string>{"x", "1", "5"}));
    auto like = Like(Col("x"), Lit("'a%'"), Lit("'!'"));
    EXPECT_EQ(ChildTexts(*like), (std::vector<std::string>{"x", "'a%'", "'!'"}));
    auto binary = Cmp("x", "<=", "3");
    EXPECT_EQ(ChildTexts(*binary), (std::vector<std::string>{"x", "<=", "3"}));
    auto in = InSet(Col("x"), List(Int(1)));
    EXPECT_EQ(ChildTexts(*in), (std::vector<std::string>{"x", "1"}));
    auto all = Quantified(Col("x"), ">", 0);
    EXPECT_EQ(ChildTexts(*all), (std::vector<std::string>{"x", ">", "Select main"}));
    auto operandLess = Bin(nullptr, ">", Int(5));
    EXPECT_EQ(ChildTexts(*operandLess), (std::vector<std::string>{">", "5"}));
}

}  // namespace

namespace {

// Select <column> From <table>, built from the real statement nodes.
template <class Statement = TSQLSubSelectStatement>
std::unique_ptr<Statement> Query(const char* column, const char* table,
                                 Expr where = nullptr) {
    // One select block holding one column item and one FROM object. The statement type is a
    // template parameter, so the same helper builds both the sub-queries and the main statement.
    auto block = NewNode<TSQLSubQuerySelectExpression>(P);
    block->SelectItems = NewNode<TSQLSelectItems>(P);
    auto item = NewNode<TSQLSelectItemExpression>(P);
    item->Expression = Col(column);
    block->SelectItems->Add(std::move(item));
    block->FromClause = NewNode<TSQLFromClause>(P);
    auto source = NewNode<TSQLFromObject>(P);
    source->ObjectName = NewNode<TSQLDatabaseObject>(P);
    source->ObjectName->AddInnerPart(table);
    block->FromClause->Add(std::move(source));
    // A null where leaves the block with no WHERE clause, as the three sub-queries are built.
    block->Where = std::move(where);
    auto statement = NewNode<Statement>(P);
    statement->Add(std::move(block));
    return statement;
}

TEST(Conditions, SubQueriesInAWhereClauseOfARealStatement) {
    auto in = NewNode<TSQLExpressionInSubQuery>(P, Col("x"));
    in->SubQuery = Query("b", "u");
    // A scalar sub-query as the right operand of "=", written like IN in the compact form.
    auto scalar = Bin(Col("y"), "=", NewNode<TSQLExpressionSelect>(P, Query("c", "v")));
    auto exists = NewNode<TSQLExpressionExists>(P, Query("d", "w"));
    auto statement = Query<TSQLSelectStatement>(
        "a", "t", Or(And(std::move(in), std::move(scalar)), std::move(exists)));
    // The lambda sets nothing, so the piped writer's defaults decide the layout checked below.
    std::string text = WriteWith<TSQLBuilderPiped>(*statement, [](TSQLBuilder&) {});
    // IN and the scalar sub-query are compact; EXISTS lays out like the main query, its
    // clauses indented as the WHERE body; the topmost Or breaks its line.
    EXPECT_EQ(text,
              "Select a\r\nFrom t\r\nWhere x In (Select b From u) And y = (Select c From v) Or\r\n"
              "  Exists(Select d\r\n  From w)");
}

}  // namespace
