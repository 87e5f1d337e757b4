// Dotted names, quoting and its round trip, column and object binding (scoping, repeatability,
// sources that go away), object-name lists and the subtree collectors.
#include <gtest/gtest.h>

#include "fake_metadata.h"
#include "test_syntax.h"
#include "tree_helpers.h"

using namespace tree;

namespace {

// One syntax provider shared by every test in this file; P is the pointer the tree helpers take.
TTestSyntax gSyntax;
TTestSyntax* const P = &gSyntax;

// Builds a statement with a single select block over the given items and sources.
std::unique_ptr<TSQLSelectStatement> Select(std::vector<std::unique_ptr<TSQLSelectItem>> items,
                                            std::vector<std::unique_ptr<TSQLFromSource>> from) {
    return Stmt(P, Block(P, std::move(items), std::move(from)));
}

// The first item of a statement is its first block; the cast assumes a plain select block.
TSQLSubQuerySelectExpression* FirstBlock(TSQLSubSelectStatement& s) {
    return static_cast<TSQLSubQuerySelectExpression*>(s.GetItems(0));
}

// Goes from the select item through its expression to the column; both casts assume the item is a
// plain column expression.
TSQLObjectColumn* ColumnOfItem(TSQLSubSelectStatement& s, int index) {
    auto* item = static_cast<TSQLSelectItemExpression*>(FirstBlock(s)->SelectItems->GetItem(index));
    return static_cast<TSQLExpressionColumn*>(item->Expression.get())->Column.get();
}

TSQLFromSource* SourceOf(TSQLSubSelectStatement& s, int index) {
    return FirstBlock(s)->FromClause->GetItem(index);
}

TEST(QualifiedName, PartsAreInnermostFirst) {
    auto name = NewNode<TSQLQualifiedName>(P);
    name->AddInnerPart("dbo");
    name->AddInnerPart("Orders");
    EXPECT_EQ(name->GetCount(), 2);
    // Parts are indexed innermost first, so index 0 is the last part added by AddInnerPart and
    // GetName returns it.
    EXPECT_EQ(name->GetPart(0), "Orders");
    EXPECT_EQ(name->GetPart(1), "dbo");
    EXPECT_EQ(name->GetName(), "Orders");
    EXPECT_EQ(name->GetText(), "dbo.Orders");
    // Both an index past the end and a negative index throw rather than returning an empty part.
    EXPECT_THROW(name->GetPart(2), EListError);
    EXPECT_THROW(name->GetPart(-1), EListError);
    name->AddOuterPart("srv");
    EXPECT_EQ(name->GetText(), "srv.dbo.Orders");
    name->DeleteOuterPart();
    EXPECT_EQ(name->GetText(), "dbo.Orders");
    EXPECT_EQ(name->GetSQL(), "dbo.Orders");
    // Passing true quotes every part, whether it needs quoting or not.
    EXPECT_EQ(name->GetSQL(true), "\"dbo\".\"Orders\"");
}

TEST(QualifiedName, QuotedTextQuotesOnlyWhatNeedsIt) {
    struct Case {
        const char* id;
        std::vector<std::string> parts;  // outermost first
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", {"dbo", "Orders"}, "dbo.Orders"},
        {"space-inner", {"dbo", "my table"}, "dbo.\"my table\""},
        {"keyword", {"select", "x"}, "\"select\".x"},
        {"quote-doubled", {"a\"b"}, "\"a\"\"b\""},
        {"only-quotes", {"\"\""}, "\"\"\"\"\"\""},
        {"dot-inside", {"s", "a.b"}, "s.\"a.b\""},
        {"empty-part", {""}, "\"\""},
    };
    for (const Case& c : cases) {
        auto name = NewNode<TSQLQualifiedName>(P);
        for (const std::string& part : c.parts) name->AddInnerPart(part);
        // Only parts that need it are quoted: a space, a keyword, a quote, a dot or an empty part.
        // An embedded quote is doubled, so a part made of two quotes becomes four inside the outer
        // pair, six in all.
        EXPECT_EQ(name->GetQuotedText(), c.quoted) << c.id;
        // The builder writes the same text, and the text reads back as the same parts.
        EXPECT_EQ(name->GetSQL(), c.quoted) << c.id;
        // Parsing the quoted text must give back the same parts, which covers every case above,
        // the empty part included.
        std::unique_ptr<TSQLDatabaseObject> back = gSyntax.ParseObjectName(name->GetQuotedText());
        ASSERT_TRUE(back) << c.id;
        EXPECT_EQ(back->GetParts(), name->GetParts()) << c.id;
    }
}

TEST(QualifiedName, AssignFromNameAndFromStringList) {
    auto a = NameOf<TSQLQualifiedName>(P, "x.y.z");
    auto b = NewNode<TSQLQualifiedName>(P);
    b->Assign(*a);
    EXPECT_EQ(b->GetText(), "x.y.z");
    // SetParts takes its list innermost first, so {"inner", "outer"} reads as outer.inner.
    b->SetParts({"inner", "outer"});
    EXPECT_EQ(b->GetText(), "outer.inner");
    auto c = CloneNode(a.get());
    EXPECT_EQ(c->GetText(), "x.y.z");
}

// ---- binding cases ----

TEST(Binding, AliasQualifiedColumn) {
    // Select x.a From tbl x
    auto s = Select(Cols(P, {"x.a"}), Sources(Table(P, "tbl", "x")));
    Bind(*s);
    TSQLObjectColumn* c = ColumnOfItem(*s, 0);
    EXPECT_EQ(c->GetBoundSource(), SourceOf(*s, 0));
    // x names the source, so the column owns just one part.
    EXPECT_EQ(c->GetOwnPartCount(), 1);
    EXPECT_EQ(c->GetText(), "x.a");  // the parts as written are kept
    EXPECT_EQ(s->GetSQL(), "Select x.a From tbl x");
}

TEST(Binding, TableQualifiedColumns) {
    struct Case {
        const char* id;
        const char* column;
        const char* table;
        bool bound;
        const char* sql;
    };
    const Case cases[] = {
        {"by-name", "tbl.a", "tbl", true, "Select tbl.a From tbl"},
        {"by-schema-name", "dbo.tbl.a", "dbo.tbl", true, "Select dbo.tbl.a From dbo.tbl"},
        {"outermost-compared", "tbl.a", "dbo.tbl", false, "Select tbl.a From dbo.tbl"},
        {"case-ignored", "TBL.a", "tbl", true, "Select tbl.a From tbl"},
    };
    // A qualifier binds only when it matches the source's whole name, ignoring case: tbl against
    // dbo.tbl does not bind, and that column is written as given. A bound column is written with
    // the source's spelling, so TBL becomes tbl.
    for (const Case& c : cases) {
        auto s = Select(Cols(P, {c.column}), Sources(Table(P, c.table)));
        Bind(*s);
        TSQLObjectColumn* col = ColumnOfItem(*s, 0);
        EXPECT_EQ(col->GetBoundSource() != nullptr, c.bound) << c.id;
        if (c.bound) {
            EXPECT_EQ(col->GetOwnPartCount(), 1) << c.id;
        }
        EXPECT_EQ(s->GetSQL(), c.sql) << c.id;
    }
}

TEST(Binding, UnqualifiedColumnByFieldList) {
    auto s = Select(Cols(P, {"x"}), Sources(Table(P, "dbo.tbl")));
    // Field names match without regard to case, so x finds X. Once bound, the column is written
    // with the source's full name, dbo.tbl.x.
    SourceOf(*s, 0)->FieldNames = {"X", "y"};
    Bind(*s);
    EXPECT_EQ(ColumnOfItem(*s, 0)->GetBoundSource(), SourceOf(*s, 0));
    EXPECT_EQ(s->GetSQL(), "Select dbo.tbl.x From dbo.tbl");

    // Without a field list the column stays unbound.
    auto u = Select(Cols(P, {"x"}), Sources(Table(P, "dbo.tbl")));
    Bind(*u);
    EXPECT_EQ(ColumnOfItem(*u, 0)->GetBoundSource(), nullptr);
    EXPECT_EQ(u->GetSQL(), "Select x From dbo.tbl");
}

TEST(Binding, LastSourceOfABlockWins) {
    auto s = Select(Cols(P, {"c"}), Sources(Table(P, "a"), Table(P, "b")));
    SourceOf(*s, 0)->FieldNames = {"c"};
    SourceOf(*s, 1)->FieldNames = {"c"};
    Bind(*s);
    // Both sources list c; the later source, b, takes the column.
    EXPECT_EQ(ColumnOfItem(*s, 0)->GetBoundSource(), SourceOf(*s, 1));
    EXPECT_EQ(s->GetSQL(), "Select b.c From a, b");
}

TEST(Binding, AliasKeepsTheFromClauseSpelling) {
    // Select T.a, T.* From tbl t
    std::vector<std::unique_ptr<TSQLSelectItem>> items = Cols(P, {"T.a"});
    items.push_back(AllOf(P, "T"));
    auto s = Select(std::move(items), Sources(Table(P, "tbl", "t")));
    Bind(*s);
    // The qualifier T binds to the alias t, and both the column and T.* are then written with the
    // FROM clause's spelling.
    EXPECT_EQ(s->GetSQL(), "Select t.a, t.* From tbl t");
}

TEST(Binding, OuterJoinMarkFollowsTheName) {
    auto s = Select(Cols(P, {"t.a"}), Sources(Table(P, "tbl", "t")));
    ColumnOfItem(*s, 0)->OuterJoinMark = true;
    // The mark is written after the name both before and after binding.
    EXPECT_EQ(s->GetSQL(), "Select t.a(+) From tbl t");
    Bind(*s);
    EXPECT_EQ(s->GetSQL(), "Select t.a(+) From tbl t");
}

// Select x From outer_t Where x = (Select x From inner_t)
struct NestedQuery {
    std::unique_ptr<TSQLSelectStatement> Outer;
    TSQLObjectColumn* OuterColumn = nullptr;
    TSQLObjectColumn* InnerColumn = nullptr;
    TSQLSubQuerySelectExpression* InnerBlock = nullptr;

    NestedQuery(std::vector<std::unique_ptr<TSQLSelectItem>> innerItems, const char* innerTable,
                const char* innerAlias, const char* outerTable, const char* outerAlias) {
        // FirstBlock must run before inner is moved into the outer condition, since inner is empty
        // afterwards.
        auto inner = Stmt<TSQLSubSelectStatement>(
            P, Block(P, std::move(innerItems), Sources(Table(P, innerTable, innerAlias))));
        InnerBlock = FirstBlock(*inner);
        Outer = Select(Cols(P, {"x"}), Sources(Table(P, outerTable, outerAlias)));
        FirstBlock(*Outer)->Where =
            Eq(P, Col(P, "x", &OuterColumn), NewNode<TSQLExpressionSelect>(P, std::move(inner)));
    }
};

TEST(Binding, InnermostBlockWinsForColumns) {
    NestedQuery q(Cols(P, {"x"}), "inner_t", "", "outer_t", "");
    // Both tables know x, so each x could bind to either; the checks below show that each binds to
    // its own block.
    SourceOf(*q.Outer, 0)->FieldNames = {"x"};
    q.InnerBlock->FromClause->GetItem(0)->FieldNames = {"x"};
    Bind(*q.Outer);
    auto* innerItem = static_cast<TSQLSelectItemExpression*>(q.InnerBlock->SelectItems->GetItem(0));
    auto* innerCol = static_cast<TSQLExpressionColumn*>(innerItem->Expression.get())->Column.get();
    EXPECT_EQ(innerCol->GetBoundSource(), q.InnerBlock->FromClause->GetItem(0));
    EXPECT_EQ(q.OuterColumn->GetBoundSource(), SourceOf(*q.Outer, 0));
    EXPECT_EQ(q.Outer->GetSQL(),
              "Select outer_t.x From outer_t Where outer_t.x = (Select inner_t.x From inner_t)");
}

// A derived table's query sees neither the derived table (through its column names) nor the
// other sources of its block; an ON condition beside it sees them all.
TEST(Binding, DerivedTableQuerySeesNoSourceOfItsOwnBlock) {
    struct Case {
        const char* Id;
        std::vector<std::string> InnerFields;  // of the inner table t
        const char* Sql;
    };
    const Case cases[] = {
        {"inner-table-unknown", {}, "Select q.x From a Inner Join (Select x From t) q (x) On a.x = q.x"},
        {"inner-table-knows-x", {"x"},
         "Select q.x From a Inner Join (Select t.x From t) q (x) On a.x = q.x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        auto inner =
            Stmt<TSQLSubSelectStatement>(P, Block(P, Cols(P, {"x"}), Sources(Table(P, "t"))));
        TSQLSubQuerySelectExpression* innerBlock = FirstBlock(*inner);
        // q is kept as a raw pointer before derived is moved into the join.
        auto derived = Derived(P, std::move(inner), "q");
        derived->ColumnAliases = {"x"};
        derived->LoadFieldList(nullptr);
        TSQLFromQuery* q = derived.get();
        auto s = Select(Cols(P, {"q.x"}),
                        Sources(Table(P, "a"), Joined<TSQLJoinKindInner>(
                                                   std::move(derived),
                                                   Eq(P, Col(P, "a.x"), Col(P, "q.x")))));
        SourceOf(*s, 0)->FieldNames = {"x"};
        innerBlock->FromClause->GetItem(0)->FieldNames = c.InnerFields;
        Bind(*s);
        auto* item = static_cast<TSQLSelectItemExpression*>(innerBlock->SelectItems->GetItem(0));
        TSQLObjectColumn* col =
            static_cast<TSQLExpressionColumn*>(item->Expression.get())->Column.get();
        // The inner x binds only when t itself lists x; a and q both have x, yet neither is seen
        // from inside, so in the first case x stays unqualified.
        EXPECT_EQ(col->GetBoundSource(),
                  c.InnerFields.empty() ? nullptr : innerBlock->FromClause->GetItem(0));
        // The ON condition and the outer select both see q.
        EXPECT_EQ(ColumnOfItem(*s, 0)->GetBoundSource(), q);
        EXPECT_EQ(s->GetSQL(), c.Sql);
    }
}

TEST(Binding, InnermostSourceWinsForAllTableColumns) {
    // Both the sub-query and the enclosing query have a source aliased t: t.* in the
    // sub-query names the sub-query's own source.
    std::vector<std::unique_ptr<TSQLSelectItem>> items;
    items.push_back(AllOf(P, "t"));
    NestedQuery q(std::move(items), "inner_t", "t", "outer_t", "t");
    Bind(*q.Outer);
    auto* all = static_cast<TSQLSelectItemAllTableColumns*>(q.InnerBlock->SelectItems->GetItem(0));
    EXPECT_EQ(all->ObjectName->GetBoundSource(), q.InnerBlock->FromClause->GetItem(0));

    // Without a t inside, it names the enclosing query's source.
    std::vector<std::unique_ptr<TSQLSelectItem>> items2;
    items2.push_back(AllOf(P, "t"));
    // The inner source is aliased i, so no source named t exists inside the sub-query.
    NestedQuery q2(std::move(items2), "inner_t", "i", "outer_t", "t");
    Bind(*q2.Outer);
    auto* all2 =
        static_cast<TSQLSelectItemAllTableColumns*>(q2.InnerBlock->SelectItems->GetItem(0));
    EXPECT_EQ(all2->ObjectName->GetBoundSource(), SourceOf(*q2.Outer, 0));
}

TEST(Binding, FromObjectNameBindsToItsOwnSource) {
    auto s = Select(Cols(P, {"*"}), Sources(Table(P, "a"), Table(P, "b")));
    Bind(*s);
    for (int i = 0; i < 2; ++i) {
        auto* object = static_cast<TSQLFromObject*>(SourceOf(*s, i));
        // Each FROM object's own name is bound to that very source.
        EXPECT_EQ(object->ObjectName->GetBoundSource(), object);
    }
    std::vector<TSQLFromSource*> used;
    // With * and no other names, the sources are found only through their own object names, in
    // FROM order.
    CollectBoundSources(s.get(), used);
    EXPECT_EQ(used, (std::vector<TSQLFromSource*>{SourceOf(*s, 0), SourceOf(*s, 1)}));
    EXPECT_EQ(s->GetSQL(), "Select * From a, b");
}

TEST(Binding, IsRepeatableAndKeepsTheWrittenQualifier) {
    auto s = Select(Cols(P, {"x.a", "dbo.tbl.b"}), Sources(Table(P, "tbl", "x")));
    // Adds a second block, making the statement a union.
    s->Add(Block(P, Cols(P, {"dbo.tbl.b"}), Sources(Table(P, "dbo.tbl"))));
    Bind(*s);
    const std::string once = s->GetSQL();
    EXPECT_EQ(once, "Select x.a, dbo.tbl.b From tbl x Union Select dbo.tbl.b From dbo.tbl");
    // A second Bind must leave the text exactly as the first one wrote it.
    Bind(*s);
    EXPECT_EQ(s->GetSQL(), once);
    EXPECT_EQ(ColumnOfItem(*s, 0)->GetBoundSource(), SourceOf(*s, 0));

    // Unbound again, a column is written as it was written, not stripped to its last part.
    s->UnbindSource(SourceOf(*s, 0));
    EXPECT_EQ(ColumnOfItem(*s, 0)->GetBoundSource(), nullptr);
    EXPECT_EQ(s->GetSQL(), once);
    Bind(*s);
    EXPECT_EQ(ColumnOfItem(*s, 0)->GetBoundSource(), SourceOf(*s, 0));
}

TEST(Binding, BoundNameFollowsAnAliasChange) {
    auto s = Select(Cols(P, {"x.a"}), Sources(Table(P, "tbl", "x")));
    Bind(*s);
    // Bound names read the alias when the text is written, so renaming it renames every reference.
    SourceOf(*s, 0)->Alias->Text = "y";
    EXPECT_EQ(s->GetSQL(), "Select y.a From tbl y");
}

TEST(Binding, DestroyedSourceLeavesNoDanglingReference) {
    auto s = Select(Cols(P, {"x.a", "b"}), Sources(Table(P, "tbl", "x"), Table(P, "u")));
    SourceOf(*s, 1)->FieldNames = {"b"};
    // An ON condition and a column elsewhere that point to the first source.
    SourceOf(*s, 1)->OnCondition = Eq(P, Col(P, "x.k"), Col(P, "u.k"));
    Bind(*s);
    TSQLObjectColumn* a = ColumnOfItem(*s, 0);
    TSQLObjectColumn* b = ColumnOfItem(*s, 1);
    ASSERT_NE(a->GetBoundSource(), nullptr);
    // The source counts every name bound to it: the two columns that name x and its own object
    // name.
    EXPECT_EQ(SourceOf(*s, 0)->BoundNames.GetCount(), 3);  // x.a, x.k, own object name
    {
        // ExtractAt hands over ownership, so the source lives only until the end of this block.
        std::unique_ptr<TSQLFromSource> gone = FirstBlock(*s)->FromClause->ExtractAt(0);
        // While it lives the names still point to it.
        EXPECT_EQ(a->GetBoundSource(), gone.get());
    }
    // Destroying the source unbinds its names, and a is written back as written, x.a.
    EXPECT_EQ(a->GetBoundSource(), nullptr);
    // u is now the first source, and b still points to it.
    EXPECT_EQ(b->GetBoundSource(), SourceOf(*s, 0));
    EXPECT_EQ(s->GetSQL(), "Select x.a, u.b From u On x.k = u.k");

    // And the other way round: a name freed before its source leaves the source's list.
    EXPECT_EQ(SourceOf(*s, 0)->BoundNames.GetCount(), 3);  // b, u.k, own object name
    // Deleting the select item frees the column b, and that frees its entry in u's list.
    FirstBlock(*s)->SelectItems->Delete(1);
    EXPECT_EQ(SourceOf(*s, 0)->BoundNames.GetCount(), 2);
    s.reset();  // ASan: nothing touched after being freed
}

TEST(Binding, ColumnMatchingNothingStaysUnbound) {
    auto s = Select(Cols(P, {"z.a", "q"}), Sources(Table(P, "tbl", "x")));
    Bind(*s);
    // No source is named z and no field list has q, so both columns stay unbound and are written
    // as given.
    EXPECT_EQ(ColumnOfItem(*s, 0)->GetBoundSource(), nullptr);
    EXPECT_EQ(ColumnOfItem(*s, 1)->GetBoundSource(), nullptr);
    EXPECT_EQ(s->GetSQL(), "Select z.a, q From tbl x");
}

TEST(Binding, DatabaseObjectWrittenFromItsSource) {
    auto derived = Derived(P, Select(Cols(P, {"a"}), Sources(Table(P, "t"))));
    auto name = NameOf<TSQLDatabaseObject>(P, "q");
    EXPECT_EQ(name->GetSQL(), "q");
    name->SetBoundSource(derived.get());
    // A bound name is written from its source, even when that gives empty text.
    EXPECT_EQ(name->GetSQL(), "");  // a source without alias or object name gives nothing
    derived->Alias = NewNode<TSQLAliasObjectAlias>(P, "Q2");
    EXPECT_EQ(name->GetSQL(), "Q2");
    derived.reset();
    // Destroying the source unbinds the name, which falls back to its own text.
    EXPECT_EQ(name->GetBoundSource(), nullptr);
    EXPECT_EQ(name->GetSQL(), "q");
}

// ---- collectors ----

TEST(Collectors, ColumnsOnceInTreeOrderAndBoundSources) {
    auto s = Select(Cols(P, {"x.a", "b", "x.c"}), Sources(Table(P, "tbl", "x")));
    Bind(*s);
    std::vector<TSQLObjectColumn*> columns;
    CollectObjectColumns(s.get(), columns);
    // Each column is added only once, in tree order.
    CollectObjectColumns(s.get(), columns);  // reaching them again adds nothing
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0], ColumnOfItem(*s, 0));
    EXPECT_EQ(columns[1], ColumnOfItem(*s, 1));
    EXPECT_EQ(columns[2], ColumnOfItem(*s, 2));

    std::vector<TSQLFromSource*> sources;
    // Only the select items are searched. x.a and x.c both point to the one source, which is
    // listed once.
    CollectBoundSources(FirstBlock(*s)->SelectItems.get(), sources);
    EXPECT_EQ(sources, std::vector<TSQLFromSource*>{SourceOf(*s, 0)});  // b is unbound
}

// ---- object-name lists ----

TEST(ObjectsList, SortPutsMorePartsFirst) {
    TSQLDatabaseObjectsList list(P, true);
    for (const char* n : {"dbo.b", "a", "dbo.A", "x.y.z"})
        list.Add(NameOf<TSQLDatabaseObject>(P, n));
    // More parts sort first; names with the same number of parts compare part by part without
    // regard to case.
    list.SortByName();
    std::vector<std::string> order;
    for (int i = 0; i < list.GetCount(); ++i) order.push_back(list.GetItem(i)->GetText());
    EXPECT_EQ(order, (std::vector<std::string>{"x.y.z", "dbo.A", "dbo.b", "a"}));
}

TEST(ObjectsList, SortIsStable) {
    TSQLDatabaseObjectsList list(P, true);
    for (const char* n : {"dbo.b", "a", "dbo.A", "x.y.z", "DBO.a", "A"})
        list.Add(NameOf<TSQLDatabaseObject>(P, n));
    // The sort is stable, so names that compare equal keep their order of addition.
    list.SortByName();
    std::vector<std::string> order;
    for (int i = 0; i < list.GetCount(); ++i) order.push_back(list.GetItem(i)->GetText());
    // Equal names (dbo.A and DBO.a, a and A) keep the order they were added in.
    EXPECT_EQ(order, (std::vector<std::string>{"x.y.z", "dbo.A", "DBO.a", "dbo.b", "a", "A"}));
}

TEST(ObjectsList, CompareObjectNames) {
    auto n = [](const char* t) { return NameOf<TSQLQualifiedName>(P, t); };
    // A negative result means the first name sorts first, so x.y.z comes before a.b because it has
    // more parts.
    EXPECT_LT(CompareObjectNames(*n("x.y.z"), *n("a.b")), 0);
    EXPECT_GT(CompareObjectNames(*n("a"), *n("dbo.b")), 0);
    EXPECT_EQ(CompareObjectNames(*n("dbo.A"), *n("DBO.a")), 0);
    EXPECT_LT(CompareObjectNames(*n("dbo.A"), *n("dbo.b")), 0);
    EXPECT_LT(CompareObjectNames(*n("a.z"), *n("b.a")), 0);  // outermost part decides first
}

TEST(ObjectsList, AddNewIndexOfNameAndOwnership) {
    TSQLDatabaseObjectsList list(P, true);
    TSQLDatabaseObject* made = list.AddNew();
    made->AddInnerPart("Orders");
    made->AddOuterPart("dbo");
    // AddNew gives the new name the list's syntax provider.
    EXPECT_EQ(made->SyntaxProvider, P);
    list.Add(NameOf<TSQLDatabaseObject>(P, "t"));
    EXPECT_EQ(list.IndexOfName(*NameOf<TSQLQualifiedName>(P, "DBO.orders")), 0);
    EXPECT_EQ(list.IndexOfName(*NameOf<TSQLQualifiedName>(P, "T")), 1);
    // A lookup matches the whole name, ignoring case, so orders alone does not find dbo.Orders.
    EXPECT_EQ(list.IndexOfName(*NameOf<TSQLQualifiedName>(P, "orders")), -1);
    EXPECT_THROW(list.GetItem(2), EListError);
    // An owning list refuses a reference it would not own.
    EXPECT_THROW(list.AddReference(made), std::logic_error);
    list.Delete(0);
    EXPECT_EQ(list.GetCount(), 1);

    // A list that does not own keeps references only.
    TSQLDatabaseObjectsList view(P, false);
    view.AddReference(list.GetItem(0));
    // A list that does not own refuses to make names, and Clear leaves the referenced name alive
    // in its owner.
    EXPECT_THROW(view.AddNew(), std::logic_error);
    view.Clear();
    EXPECT_EQ(list.GetItem(0)->GetText(), "t");
}

}  // namespace
