// Statements, unions, SELECT blocks, select lists, GROUP BY and ORDER BY: their text under the
// default formats, list access, cloning, the binding scope and the sub-query proxy.
#include <gtest/gtest.h>

#include "test_syntax.h"
#include "tree_helpers.h"

using namespace tree;

namespace {

// Tests build select statements by hand from tree helpers over one shared test syntax provider,
// then check them. Piped writes the multi-line default text and GetSQL writes it on one line. The
// tests also cover the statement's member list, deep cloning, reference binding and the sub-query
// proxy. Small builders produce trees that several tests reuse. Binding must run before the text
// shows qualified names, and a statement's ORDER BY belongs to the statement, not to its last
// block.
TTestSyntax gSyntax;
// Every node constructor in this file takes this pointer, so all trees share the one global
// provider.
TTestSyntax* const P = &gSyntax;

// Assumes member 0 exists and is a plain SELECT block rather than a bracketed group.
TSQLSubQuerySelectExpression* FirstBlock(TSQLSubSelectStatement& s) {
    return static_cast<TSQLSubQuerySelectExpression*>(s.GetItems(0));
}

// For example, ({"a"}, "t") gives the block "Select a From t" with one plain table source.
std::unique_ptr<TSQLSubQuerySelectExpression> SelectFrom(std::initializer_list<const char*> cols,
                                                         const char* table) {
    return Block(P, Cols(P, cols), Sources(Table(P, table)));
}

// A descending item is written with " Desc" after its expression, as the order-by-desc case shows.
std::unique_ptr<TSQLOrderByClause> OrderBy(std::unique_ptr<TSQLExpressionItem> e,
                                           bool descending = false) {
    auto clause = NewNode<TSQLOrderByClause>(P);
    clause->Add(NewNode<TSQLOrderByItem>(P, std::move(e), descending));
    return clause;
}

// Select a From t Union All Select b From u Order By 1
std::unique_ptr<TSQLSelectStatement> UnionWithOrderBy() {
    auto s = Stmt(P, SelectFrom({"a"}, "t"));
    auto second = SelectFrom({"b"}, "u");
    // This flag makes the member's operator text "Union All" instead of the default "Union".
    second->OperatorAll = true;
    s->Add(std::move(second));
    // The clause hangs on the statement, so it is written after the last member rather than inside
    // a block.
    s->OrderBy = OrderBy(Num(P, 1));
    return s;
}

TEST(StatementText, UnionWithOrderByInSixLines) {
    auto s = UnionWithOrderBy();
    // Piped puts each main part on its own CRLF-ended line, while GetSQL joins the same parts with
    // single spaces.
    EXPECT_EQ(Piped(*s), "Select a\r\nFrom t\r\nUnion All\r\nSelect b\r\nFrom u\r\nOrder By 1");
    EXPECT_EQ(s->GetSQL(), "Select a From t Union All Select b From u Order By 1");

    // Without new lines for the main parts (as sub-queries in expressions are written) the
    // same statement is one line.
    std::string out;
    TSQLBuilderPiped b(out);
    b.BeginBuild();
    s->GenerateSQL(b, b.ExpressionsSubQueryFormat());
    b.EndBuild();
    EXPECT_EQ(out, "Select a From t Union All Select b From u Order By 1");
}

TEST(StatementText, Cases) {
    struct Case {
        const char* id;
        std::unique_ptr<TastNode> node;
        const char* piped;
    };
    std::vector<Case> cases;

    // An empty block still writes both keywords; passing false, as in no-from, drops the From part
    // entirely.
    cases.push_back({"empty-block", Stmt(P, Block(P, {}, {})), "Select\r\nFrom"});
    cases.push_back({"no-from", Stmt(P, Block(P, Cols(P, {"a"}), {}, false)), "Select a"});
    {
        auto block = SelectFrom({"a"}, "t");
        // An empty GROUP BY list still writes its keyword with nothing after it.
        block->GroupBy = NewNode<TSQLGroupByList>(P);
        cases.push_back(
            {"empty-group-by", Stmt(P, std::move(block)), "Select a\r\nFrom t\r\nGroup By"});
    }
    {
        auto block = SelectFrom({"a", "b"}, "t");
        block->GroupBy = NewNode<TSQLGroupByList>(P);
        block->GroupBy->Add(Col(P, "a"));
        block->GroupBy->Add(Col(P, "b"));
        block->Where = Eq(P, Col(P, "a"), Num(P, 1));
        block->Having = Eq(P, Col(P, "b"), Num(P, 2));
        cases.push_back({"where-group-having", Stmt(P, std::move(block)),
                         "Select a, b\r\nFrom t\r\nWhere a = 1\r\nGroup By a, b\r\nHaving b = 2"});
    }
    {
        auto block = SelectFrom({"a"}, "t");
        block->Mode = NewNode<TSQLSubQuerySelectModeDistinct>(P);
        cases.push_back({"distinct", Stmt(P, std::move(block)), "Select Distinct a\r\nFrom t"});
    }
    {
        auto block = SelectFrom({"a"}, "t");
        block->Mode = NewNode<TSQLSubQuerySelectModeAll>(P);
        cases.push_back({"all", Stmt(P, std::move(block)), "Select All a\r\nFrom t"});
    }
    {
        auto block = SelectFrom({"a"}, "t");
        // The default mode writes nothing, giving the same text as a block with no mode set.
        block->Mode = NewNode<TSQLSubQuerySelectModeDefault>(P);
        cases.push_back({"default-mode", Stmt(P, std::move(block)), "Select a\r\nFrom t"});
    }
    {
        std::vector<std::unique_ptr<TSQLSelectItem>> items;
        // The three alias kinds write n=a, b As m and c k, and a name containing a space comes out
        // in double quotes.
        items.push_back(Item(P, Col(P, "a"), NewNode<TSQLAliasAliasEqualsObject>(P, "n")));
        items.push_back(Item(P, Col(P, "b"), NewNode<TSQLAliasObjectAsAlias>(P, "m")));
        items.push_back(Item(P, Col(P, "c"), NewNode<TSQLAliasObjectAlias>(P, "k")));
        items.push_back(Item(P, Col(P, "d"), NewNode<TSQLAliasObjectAlias>(P, "my name")));
        cases.push_back({"aliases", Stmt(P, Block(P, std::move(items), Sources(Table(P, "t")))),
                         "Select n=a, b As m, c k, d \"my name\"\r\nFrom t"});
    }
    {
        // Select a From t Union (Select b From u Except Select c From v) Union Select d From w
        auto s = Stmt(P, SelectFrom({"a"}, "t"));
        // A group member is written in brackets; inside it the first member's operator is dropped,
        // just as at statement level.
        auto group = NewNode<TSQLSubQueryExpressions>(P);
        group->Add(SelectFrom({"b"}, "u"));
        auto except = SelectFrom({"c"}, "v");
        // Setting OperatorText replaces the default "Union", so this member is joined by Except.
        except->OperatorText = "Except";
        group->Add(std::move(except));
        s->Add(std::move(group));
        s->Add(SelectFrom({"d"}, "w"));
        cases.push_back({"bracketed-group", std::move(s),
                         "Select a\r\nFrom t\r\nUnion\r\n(Select b\r\nFrom u\r\nExcept\r\n"
                         "Select c\r\nFrom v)\r\nUnion\r\nSelect d\r\nFrom w"});
    }
    {
        auto s = Stmt(P, SelectFrom({"a", "b"}, "t"));
        auto clause = NewNode<TSQLOrderByClause>(P);
        clause->Add(NewNode<TSQLOrderByItem>(P, Col(P, "a"), true));
        clause->Add(NewNode<TSQLOrderByItem>(P, Col(P, "b"), false));
        s->OrderBy = std::move(clause);
        cases.push_back(
            {"order-by-desc", std::move(s), "Select a, b\r\nFrom t\r\nOrder By a Desc, b"});
    }
    {
        std::vector<std::unique_ptr<TSQLSelectItem>> items;
        items.push_back(AllOf(P, "t"));
        items.push_back(NewNode<TSQLSelectItemAllColumns>(P));
        cases.push_back({"all-columns", Stmt(P, Block(P, std::move(items), Sources(Table(P, "t")))),
                         "Select t.*, *\r\nFrom t"});
    }
    // The id is streamed into each failure message so a failing case is named.
    for (const Case& c : cases) EXPECT_EQ(Piped(*c.node), c.piped) << c.id;
}

TEST(StatementText, GroupByItemsOnNewLines) {
    auto block = SelectFrom({"a"}, "t");
    block->GroupBy = NewNode<TSQLGroupByList>(P);
    for (const char* n : {"a", "b", "c"}) block->GroupBy->Add(Col(P, n));
    auto s = Stmt(P, std::move(block));
    std::string out;
    TSQLBuilderPiped b(out);
    // The setting is made on this builder before BeginBuild; continued items get a two-space
    // indent, and the Piped call below shows that other output keeps one line.
    b.MainQueryFormat().GroupByFormat().SetNewLineAfterItem(true);
    b.BeginBuild();
    s->GenerateSQL(b, b.MainQueryFormat());
    b.EndBuild();
    EXPECT_EQ(out, "Select a\r\nFrom t\r\nGroup By a,\r\n  b,\r\n  c");
    EXPECT_EQ(Piped(*s), "Select a\r\nFrom t\r\nGroup By a, b, c");
}

TEST(StatementText, NewLineAfterPartKeywordsAndSelectListItems) {
    auto s = Stmt(P, SelectFrom({"a", "b"}, "t"));
    std::string out;
    TSQLBuilderPiped b(out);
    // With both settings on, each keyword stands alone on its line and each item below it is
    // indented two spaces.
    b.MainQueryFormat().SetNewLineAfterPartKeywords(true);
    b.MainQueryFormat().SelectListFormat().SetNewLineAfterItem(true);
    b.BeginBuild();
    s->GenerateSQL(b, b.MainQueryFormat());
    b.EndBuild();
    EXPECT_EQ(out, "Select\r\n  a,\r\n  b\r\nFrom\r\n  t");
}

TEST(UnionMembers, OperatorTextAndListAccess) {
    auto s = UnionWithOrderBy();
    EXPECT_EQ(s->GetItems(1)->GetOperatorSQL(), "Union All");
    // The first member keeps the "Union" text it got at construction, even though that operator is
    // never written.
    EXPECT_EQ(s->GetItems(0)->OperatorText, "Union");  // after Create
    EXPECT_EQ(s->GetCount(), 2);
    // Both an index past the end and a negative index throw EListError rather than returning
    // nothing.
    EXPECT_THROW(s->GetItems(2), EListError);
    EXPECT_THROW(s->Delete(-1), EListError);

    // ExtractAt hands back ownership, so Extract on the same pointer then finds nothing and
    // returns nullptr.
    std::unique_ptr<TSQLSubQueryExpression> first = s->ExtractAt(0);
    EXPECT_EQ(s->GetCount(), 1);
    EXPECT_EQ(s->Extract(first.get()), nullptr);  // not a member any more
    // Add appends, so the old first block is now second and its "Union" is written, while "Union
    // All" on the new first member is dropped.
    s->Add(std::move(first));
    // The first member's operator is never written.
    EXPECT_EQ(s->GetSQL(), "Select b From u Union Select a From t Order By 1");
    s->Remove(s->GetItems(0));
    EXPECT_EQ(s->GetCount(), 1);
    // Clear empties only the member list, so the statement's ORDER BY alone remains as text.
    s->Clear();
    EXPECT_EQ(s->GetCount(), 0);
    EXPECT_EQ(s->GetSQL(), "Order By 1");
}

// ---- cloning ----

// Select Distinct x.a, b As bb, t.* From tbl x Inner Join (Select c From u) t On x.a = t.c
// Where x.a = 1 Group By x.a Having b = 2 Union Select d From w Order By 1 Desc
std::unique_ptr<TSQLSelectStatement> BigStatement() {
    std::vector<std::unique_ptr<TSQLSelectItem>> items = Cols(P, {"x.a"});
    items.push_back(Item(P, Col(P, "b"), NewNode<TSQLAliasObjectAsAlias>(P, "bb")));
    items.push_back(AllOf(P, "t"));
    // The derived table t wraps a sub-select statement, and its ColumnAliases are written as "t
    // (c)" after the alias.
    auto derived = Derived(P, Stmt<TSQLSubSelectStatement>(P, SelectFrom({"c"}, "u")), "t");
    derived->ColumnAliases = {"c"};
    auto block = Block(P, std::move(items),
                       Sources(Table(P, "tbl", "x"),
                               Joined<TSQLJoinKindInner>(std::move(derived),
                                                         Eq(P, Col(P, "x.a"), Col(P, "t.c")))));
    block->Mode = NewNode<TSQLSubQuerySelectModeDistinct>(P);
    block->Where = Eq(P, Col(P, "x.a"), Num(P, 1));
    block->GroupBy = NewNode<TSQLGroupByList>(P);
    block->GroupBy->Add(Col(P, "x.a"));
    block->Having = Eq(P, Col(P, "b"), Num(P, 2));
    auto s = Stmt(P, std::move(block));
    s->Add(SelectFrom({"d"}, "w"));
    s->OrderBy = OrderBy(Num(P, 1), true);
    return s;
}

TEST(StatementClone, DeepSameTextIndependent) {
    auto s = BigStatement();
    // Field names must be set before Bind; with a and b known on tbl, the unqualified b binds
    // there and is written as x.b in both the select list and Having.
    FirstBlock(*s)->FromClause->GetItem(0)->FieldNames = {"a", "b"};
    Bind(*s);
    const std::string text = Piped(*s);
    EXPECT_EQ(text,
              "Select Distinct x.a, x.b As bb, t.*\r\n"
              "From tbl x Inner Join\r\n"
              "  (Select c\r\n"
              "    From u) t (c) On x.a = t.c\r\n"
              "Where x.a = 1\r\n"
              "Group By x.a\r\n"
              "Having x.b = 2\r\n"
              "Union\r\n"
              "Select d\r\n"
              "From w\r\n"
              "Order By 1 Desc");

    // CloneNode keeps the dynamic class, here TSQLSelectStatement, not just the static pointer
    // type.
    std::unique_ptr<TSQLSelectStatement> copy = CloneNode(s.get());
    EXPECT_EQ(&copy->ClassType(), &TSQLSelectStatement::StaticClass());
    EXPECT_EQ(Piped(*copy), text);

    // Every node of the copy is new, and the copy's names point at the copy's own sources.
    std::vector<TastExtender*> a, b;
    // Both walks visit nodes in the same order, so pairs can be compared index by index for
    // distinct addresses and equal classes.
    WalkSubtree(s.get(), [&](TastExtender* n) { a.push_back(n); });
    WalkSubtree(copy.get(), [&](TastExtender* n) { b.push_back(n); });
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NE(a[i], b[i]);
        EXPECT_EQ(&a[i]->ClassType(), &b[i]->ClassType()) << i;
    }
    // Every source that a name in the copy is bound to must be one of the copy's own FROM sources,
    // so the bindings were remapped to the new tree.
    std::vector<TSQLFromSource*> used;
    CollectBoundSources(copy.get(), used);
    std::vector<TSQLFromSource*> own;
    WalkSubtree(copy.get(), [&](TastExtender* n) {
        if (auto* src = dynamic_cast<TSQLFromSource*>(n)) own.push_back(src);
    });
    for (TSQLFromSource* src : used) EXPECT_NE(std::find(own.begin(), own.end(), src), own.end());

    // Changing or freeing the original leaves the copy as it was.
    FirstBlock(*s)->FromClause->GetItem(0)->Alias->Text = "changed";
    FirstBlock(*s)->SelectItems->Delete(0);
    EXPECT_EQ(Piped(*copy), text);
    s.reset();
    EXPECT_EQ(Piped(*copy), text);
    copy.reset();  // ASan: the whole tree is freed
}

// ---- binding scope ----

TEST(SelectBlock, ScopeHoldsPlainSourcesOfTheBlockWhileBinding) {
    // From a, (b Inner Join c On k = 1): the scope gets a, b, c; nothing is left behind.
    auto group = NewNode<TSQLFromItem>(P);
    group->Add(Table(P, "b"));
    group->Add(Joined<TSQLJoinKindInner>(Table(P, "c"), Eq(P, Col(P, "k"), Num(P, 1))));
    auto block = Block(P, Cols(P, {"k"}), Sources(Table(P, "a"), std::move(group)));
    auto* from = block->FromClause.get();
    // b is the first item of the bracketed group, which is itself the second item of the FROM
    // clause.
    auto* b = static_cast<TSQLFromItem*>(from->GetItem(1))->GetItem(0);
    // Only b lists a column k, so every k in the block binds to b.
    b->FieldNames = {"k"};
    auto s = Stmt(P, std::move(block));
    TSQLSourceScope scope;
    // Binding pushes the block's sources into the scope and removes them afterwards, which is why
    // the scope is empty again.
    s->BindReferences(scope);
    EXPECT_TRUE(scope.empty());
    std::vector<TSQLFromSource*> sources;
    // Collecting flattens the nested group into the order a, b, c.
    CollectFromSources(*from, sources);
    ASSERT_EQ(sources.size(), 3u);
    EXPECT_EQ(sources[1], b);
    // Both the select list and the join condition resolve k to b.k.
    EXPECT_EQ(s->GetSQL(), "Select b.k From a, (b Inner Join c On b.k = 1)");
}

// ---- proxy ----

// The designer's kind of proxy: keeps the sub-query and writes it through CreateStatement.
class TTestProxy : public TSQLSubSelectStatementProxy {
    TAST_CLASS(TTestProxy, TSQLSubSelectStatementProxy)
public:
    // The proxy owns its query and stores the loader pointer as given.
    TTestProxy(TznBaseSyntaxProvider* p, std::unique_ptr<TSQLSubSelectStatement> query,
               TInternalSubqueriesLoader* loader)
        : TSQLSubSelectStatementProxy(p), Query(std::move(query)), Loader(loader) {}
    // Each call returns a fresh clone of the stored query; Created is mutable so that this const
    // method can count calls.
    std::unique_ptr<TSQLSubSelectStatement> CreateStatement() const override {
        ++Created;
        return CloneNode(Query.get());
    }
    std::unique_ptr<TSQLSubSelectStatement> Query;
    TInternalSubqueriesLoader* Loader;
    mutable int Created = 0;
};

TEST(Proxy, RefusesListOperationsWithExactMessages) {
    TTestProxy proxy(P, Stmt<TSQLSubSelectStatement>(P, SelectFrom({"a"}, "t")), nullptr);
    TSQLSubQueryExpressions& list = proxy;
    // Returns the message of any std::exception thrown by the call, or "no error" when the call
    // returns normally.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    // This block is never added to the proxy; it only serves as an argument for the pointer-taking
    // calls.
    auto member = SelectFrom({"b"}, "u");
    const std::string tail = " can't be called with TSQLSubSelectStatementProxy";
    EXPECT_EQ(message([&] { list.GetItems(0); }), "GetItems" + tail);
    EXPECT_EQ(message([&] { list.GetCount(); }), "GetCount" + tail);
    EXPECT_EQ(message([&] { list.Add(SelectFrom({"b"}, "u")); }), "Add" + tail);
    EXPECT_EQ(message([&] { list.Remove(member.get()); }), "Remove" + tail);
    EXPECT_EQ(message([&] { list.Delete(0); }), "Delete" + tail);
    EXPECT_EQ(message([&] { list.Extract(member.get()); }), "Extract" + tail);
    // ExtractAt reports the name Extract in its message, not ExtractAt.
    EXPECT_EQ(message([&] { list.ExtractAt(0); }), "Extract" + tail);
    EXPECT_EQ(message([&] { list.Clear(); }), "Clear" + tail);
    EXPECT_EQ(message([&] { proxy.Assign(*member); }), "Assign" + tail);
}

TEST(Proxy, WritesClonesAndHidesItsQuery) {
    TTestProxy proxy(P, Stmt<TSQLSubSelectStatement>(P, SelectFrom({"a"}, "t")), nullptr);
    // Writing the proxy goes through CreateStatement exactly once, as the counter shows.
    EXPECT_EQ(Piped(proxy), "Select a\r\nFrom t");
    EXPECT_EQ(proxy.Created, 1);
    TastChildList children;
    // The proxy reports no children, so tree walks do not reach its stored query.
    proxy.GetChildren(children);
    EXPECT_TRUE(children.empty());
    // Cloning a proxy yields a plain TSQLSubSelectStatement instead of another proxy.
    std::unique_ptr<TSQLSubSelectStatement> copy = CloneNode<TSQLSubSelectStatement>(&proxy);
    EXPECT_EQ(&copy->ClassType(), &TSQLSubSelectStatement::StaticClass());
    EXPECT_EQ(copy->GetSQL(), "Select a From t");
}

TEST(Proxy, ReplaceSubqueriesPutsProxiesInAndCloneTakesThemOut) {
    // Select * From (Select a From t) q Where 1 = (Select b From u)
    auto block =
        Block(P, Cols(P, {"*"}),
              Sources(Derived(P, Stmt<TSQLSubSelectStatement>(P, SelectFrom({"a"}, "t")), "q")));
    block->Where = Eq(
        P, Num(P, 1),
        NewNode<TSQLExpressionSelect>(P, Stmt<TSQLSubSelectStatement>(P, SelectFrom({"b"}, "u"))));
    auto s = Stmt(P, std::move(block));
    const std::string text = s->GetSQL();
    int loaderTag = 0;
    // The address of a local int serves as a loader tag, which the test later compares with the
    // proxy's Loader field.
    auto* loader = reinterpret_cast<TInternalSubqueriesLoader*>(&loaderTag);
    // Sub-select statements in the tree are swapped for proxies of the given class, each receiving
    // this loader.
    s->ReplaceSubqueries(loader, ProxyClassOf<TTestProxy>());
    auto* derived = static_cast<TSQLFromQuery*>(FirstBlock(*s)->FromClause->GetItem(0));
    auto* proxy = dynamic_cast<TTestProxy*>(derived->Query.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->Loader, loader);
    // The text is unchanged because each proxy writes a clone of the query it replaced.
    EXPECT_EQ(s->GetSQL(), text);

    // Cloning turns every proxy back into a plain statement, so the copy has no proxies and the
    // same text.
    auto copy = CloneNode(s.get());
    int proxies = 0;
    WalkSubtree(copy.get(), [&](TastExtender* n) {
        if (dynamic_cast<TSQLSubSelectStatementProxy*>(n)) ++proxies;
    });
    EXPECT_EQ(proxies, 0);
    EXPECT_EQ(copy->GetSQL(), text);
}

}  // namespace
