// FROM sources and join kinds: the FROM clause text under the default and changed layouts,
// derived tables, join groups, the field-list requests each source sends to the metadata
// provider and how their failures are handled, list access, cloning and CreateFromObject.
#include <gtest/gtest.h>

#include "fake_metadata.h"
#include "sqlengine/znSQLError.h"
#include "test_syntax.h"
#include "tree_helpers.h"

using namespace tree;

namespace {

// One syntax object serves every test in this file, and P is its address, which every tree helper
// is given. CreateFromObject's result is later checked to carry this same pointer as its
// SyntaxProvider.
TTestSyntax gSyntax;
TTestSyntax* const P = &gSyntax;

// Takes ownership of the given sources and wraps them in a one-block statement whose only column
// is "*". This lets each FROM case show nothing but its own clause.
std::unique_ptr<TSQLSelectStatement> SelectStar(std::vector<std::unique_ptr<TSQLFromSource>> from) {
    return Stmt(P, Block(P, Cols(P, {"*"}), std::move(from)));
}

// Builds a one-block sub-select of the named columns over a single table; the derived-table cases
// use it as their inner query. Its one-line text is "Select a From t" for cols {"a"} and table
// "t".
std::unique_ptr<TSQLSubSelectStatement> Query(std::initializer_list<const char*> cols,
                                              const char* table) {
    return Stmt<TSQLSubSelectStatement>(P, Block(P, Cols(P, cols), Sources(Table(P, table))));
}

// The static_cast takes the first item to be a plain block; every statement built with Block here
// has one. A union or bracketed group first would make the cast wrong.
TSQLFromClause* FromOf(TSQLSubSelectStatement& s) {
    return static_cast<TSQLSubQuerySelectExpression*>(s.GetItems(0))->FromClause.get();
}

// Shows the piped default layout: each clause starts after "\r\n"; a joined source goes to a new
// line indented two blanks after its join words; a derived table's inner lines are indented four
// blanks.
TEST(FromText, DefaultLayoutCases) {
    struct Case {
        const char* id;
        std::unique_ptr<TSQLSelectStatement> statement;
        const char* piped;
    };
    // Case holds owning pointers, so each case is moved into the vector, and the loop below reads
    // them by const reference.
    std::vector<Case> cases;
    cases.push_back({"comma-list", SelectStar(Sources(Table(P, "a"), Table(P, "b"), Table(P, "c"))),
                     "Select *\r\nFrom a, b, c"});
    cases.push_back({"cross-join",
                     SelectStar(Sources(Table(P, "a"), Joined<TSQLJoinKindCross>(Table(P, "b")))),
                     "Select *\r\nFrom a Cross Join\r\n  b"});
    cases.push_back({"inner-join-on",
                     SelectStar(Sources(Table(P, "t1"), Joined<TSQLJoinKindInner>(
                                                            Table(P, "t2"), Eq(P, Col(P, "t1.a"),
                                                                               Col(P, "t2.b"))))),
                     "Select *\r\nFrom t1 Inner Join\r\n  t2 On t1.a = t2.b"});
    cases.push_back({"derived-table", SelectStar(Sources(Derived(P, Query({"a"}, "t"), "q"))),
                     "Select *\r\nFrom (Select a\r\n    From t) q"});
    {
        // The alias "my y" holds a blank, so it is written in double quotes, while "x" stays bare.
        auto derived = Derived(P, Query({"a", "b"}, "t"), "q");
        derived->ColumnAliases = {"x", "my y"};
        cases.push_back({"derived-column-names", SelectStar(Sources(std::move(derived))),
                         "Select *\r\nFrom (Select a, b\r\n    From t) q (x, \"my y\")"});
    }
    {
        // Column names need an alias to stand after; without one nothing is written.
        auto derived = Derived(P, Query({"a"}, "t"));
        derived->ColumnAliases = {"x"};
        cases.push_back({"derived-no-alias", SelectStar(Sources(std::move(derived))),
                         "Select *\r\nFrom (Select a\r\n    From t)"});
    }
    cases.push_back(
        {"left-join",
         SelectStar(Sources(Table(P, "a"),
                            Joined<TSQLJoinKindLeft>(Table(P, "b"), Eq(P, Num(P, 1), Num(P, 1))))),
         "Select *\r\nFrom a Left Join\r\n  b On 1 = 1"});
    cases.push_back(
        {"left-outer-join",
         SelectStar(Sources(Table(P, "a"), Joined<TSQLJoinKindLeft>(
                                               Table(P, "b"), Eq(P, Num(P, 1), Num(P, 1)), true))),
         "Select *\r\nFrom a Left Outer Join\r\n  b On 1 = 1"});
    cases.push_back({"right-full",
                     SelectStar(Sources(Table(P, "a"), Joined<TSQLJoinKindRight>(Table(P, "b")),
                                        Joined<TSQLJoinKindFull>(Table(P, "c"), nullptr, true))),
                     "Select *\r\nFrom a Right Join\r\n  b Full Outer Join\r\n  c"});
    {
        // (a Inner Join b On x = 1) c: the group in brackets, its alias not written.
        auto group = NewNode<TSQLFromItem>(P);
        // The group's two sources are joined inside the brackets exactly as they would be at top
        // level.
        group->Add(Table(P, "a"));
        group->Add(Joined<TSQLJoinKindInner>(Table(P, "b"), Eq(P, Col(P, "x"), Num(P, 1))));
        group->Alias = NewNode<TSQLAliasObjectAlias>(P, "c");
        cases.push_back({"join-group", SelectStar(Sources(std::move(group))),
                         "Select *\r\nFrom (a Inner Join\r\n    b On x = 1)"});
    }
    {
        // An ON condition is written for whichever source holds it, the first one included.
        auto first = Table(P, "a");
        first->OnCondition = Eq(P, Num(P, 1), Num(P, 2));
        first->JoinKind = NewNode<TSQLJoinKindInner>(P);  // never written for the first source
        cases.push_back({"first-source-on", SelectStar(Sources(std::move(first), Table(P, "b"))),
                         "Select *\r\nFrom a On 1 = 2, b"});
    }
    // The Table helper's alias argument gives a plain alias, written as "tbl o"; an As alias needs
    // its node set by hand, so the lambda builds one.
    cases.push_back({"as-alias", SelectStar(Sources([] {
                         auto t = Table(P, "tbl");
                         t->Alias = NewNode<TSQLAliasObjectAsAlias>(P, "o");
                         return t;
                     }())),
                     "Select *\r\nFrom tbl As o"});
    // The id goes into the failure message because the vector loop has no SCOPED_TRACE.
    for (const Case& c : cases) EXPECT_EQ(Piped(*c.statement), c.piped) << c.id;
}

// A new line after each datasource with none after the join: the comma line breaks after "a,", and
// the joined source "c" stays on the same line as its join words, "Inner Join c".
TEST(FromText, NewLineAfterDatasource) {
    auto s =
        SelectStar(Sources(Table(P, "a"), Table(P, "b"), Joined<TSQLJoinKindInner>(Table(P, "c"))));
    std::string out;
    TSQLBuilderPiped b(out);
    // The format flags are set before BeginBuild, so the whole build uses them.
    b.MainQueryFormat().FromClauseFormat().SetNewLineAfterDatasource(true);
    b.MainQueryFormat().FromClauseFormat().SetNewLineAfterJoin(false);
    b.BeginBuild();
    s->GenerateSQL(b, b.MainQueryFormat());
    b.EndBuild();
    EXPECT_EQ(out, "Select *\r\nFrom a,\r\n  b\r\n  Inner Join c");
}

// Each kind says which side keeps every row, and gives its text. The base kind and the outer kind
// with OuterWord set write nothing and keep neither side.
TEST(JoinKinds, WhichRowsSurvive) {
    struct Case {
        const char* id;
        std::unique_ptr<TSQLJoinKind> kind;
        bool left, right;
        const char* text;
    };
    std::vector<Case> cases;
    cases.push_back({"base", NewNode<TSQLJoinKind>(P), false, false, ""});
    cases.push_back({"cross", NewNode<TSQLJoinKindCross>(P), false, false, "Cross Join"});
    cases.push_back({"inner", NewNode<TSQLJoinKindInner>(P), false, false, "Inner Join"});
    cases.push_back({"outer", NewNode<TSQLJoinKindOuter>(P, true), false, false, ""});
    cases.push_back({"left", NewNode<TSQLJoinKindLeft>(P), true, false, "Left Join"});
    cases.push_back(
        {"left-outer", NewNode<TSQLJoinKindLeft>(P, true), true, false, "Left Outer Join"});
    cases.push_back({"right", NewNode<TSQLJoinKindRight>(P), false, true, "Right Join"});
    cases.push_back(
        {"full-outer", NewNode<TSQLJoinKindFull>(P, true), true, true, "Full Outer Join"});
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind->KeepsAllLeftRows(), c.left) << c.id;
        EXPECT_EQ(c.kind->KeepsAllRightRows(), c.right) << c.id;
        EXPECT_EQ(c.kind->GetSQL(), c.text) << c.id;
        EXPECT_EQ(CloneNode(c.kind.get())->GetSQL(), c.text) << c.id;  // OuterWord copied
    }
}

// The source text drops the alias, and a derived table's source text is its bracketed one-line
// query. GetAliasText gives the alias alone.
TEST(FromSources, SourceTextWithoutAlias) {
    auto t = Table(P, "dbo.tbl", "o");
    EXPECT_EQ(t->GetSourceSQL(), "dbo.tbl");
    EXPECT_EQ(t->GetSQL(), "dbo.tbl o");
    auto d = Derived(P, Query({"a"}, "t"), "q");
    EXPECT_EQ(d->GetSourceSQL(), "(Select a From t)");
    EXPECT_EQ(d->GetAliasText(), "q");
}

// Insert at 1 puts "b" between the two added sources. Index 3 is past the last of three, and -1 is
// below the first, so both raise EListError, as does inserting at 4.
TEST(FromSources, ListAccess) {
    auto from = NewNode<TSQLFromClause>(P);
    from->Add(Table(P, "a"));
    from->Add(Table(P, "c"));
    from->Insert(1, Table(P, "b"));
    EXPECT_EQ(from->GetSQL(), "a, b, c");
    EXPECT_THROW(from->GetItem(3), EListError);
    EXPECT_THROW(from->Insert(4, Table(P, "x")), EListError);
    EXPECT_THROW(from->ExtractAt(-1), EListError);
    // Extract hands the source back to the caller and removes it from the list. A second Extract
    // of the same pointer finds nothing and returns nullptr.
    std::unique_ptr<TSQLFromSource> b = from->Extract(from->GetItem(1));
    EXPECT_EQ(from->GetSQL(), "a, c");
    EXPECT_EQ(from->Extract(b.get()), nullptr);
    EXPECT_EQ(b->GetSQL(), "b");
}

// After Bind, the table's name is bound to its own source. A clone must bind its name to the copy,
// not to the original, and it keeps the field names.
TEST(FromSources, CloneRebindsItsOwnNames) {
    auto s = SelectStar(Sources(Table(P, "tbl", "x")));
    Bind(*s);
    auto* source = static_cast<TSQLFromObject*>(FromOf(*s)->GetItem(0));
    ASSERT_EQ(source->ObjectName->GetBoundSource(), source);
    source->FieldNames = {"a"};
    std::unique_ptr<TSQLFromObject> copy = CloneNode(source);
    EXPECT_EQ(copy->ObjectName->GetBoundSource(), copy.get());
    EXPECT_EQ(copy->FieldNames, std::vector<std::string>{"a"});
    EXPECT_EQ(copy->GetSQL(), "tbl x");
}

// ---- field lists ----

TEST(FieldLists, RequestTexts) {
    // Each case lists the texts the fake provider must be asked, in order. A derived table asks
    // for its inner sources first, then for itself, unless its column names already give the list.
    // A name with a blank is quoted.
    struct Case {
        const char* id;
        std::unique_ptr<TSQLFromSource> source;
        std::vector<std::string> asked;
    };
    std::vector<Case> cases;
    cases.push_back({"table", Table(P, "dbo.tbl"), {"select * from dbo.tbl"}});
    cases.push_back({"aliased-table", Table(P, "tbl", "o"), {"select * from tbl o"}});
    cases.push_back({"quoted-name", Table(P, "my table", "o"), {"select * from \"my table\" o"}});
    cases.push_back({"derived",
                     Derived(P, Query({"a"}, "t"), "q"),
                     {"select * from t", "select * from (Select a From t) q"}});
    cases.push_back({"derived-quoted-alias",
                     Derived(P, Query({"a"}, "t"), "my q"),
                     {"select * from t", "select * from (Select a From t) \"my q\""}});
    {
        auto d = Derived(P, Query({"a", "b"}, "t"), "q");
        d->ColumnAliases = {"x", "y"};
        cases.push_back({"derived-column-names",
                         std::move(d),
                         {"select * from t"}});
    }
    cases.push_back(
        {"derived-no-from",
         Derived(P, Stmt<TSQLSubSelectStatement>(P, Block(P, Cols(P, {"a"}), {}, false)), "q"),
         {}});
    cases.push_back(
        {"derived-empty-list",
         Derived(P, Stmt<TSQLSubSelectStatement>(P, Block(P, {}, Sources(Table(P, "t")))), "q"),
         {"select * from t"}});
    {
        // A union with one member that is not simple asks for nothing.
        auto q = Query({"a"}, "t");
        q->Add(Block(P, Cols(P, {"b"}), {}, false));
        cases.push_back(
            {"derived-union-not-simple", Derived(P, std::move(q), "q"), {"select * from t"}});
    }
    {
        auto q = Query({"a"}, "t");
        auto group = NewNode<TSQLSubQueryExpressions>(P);
        group->Add(Block(P, Cols(P, {"b"}), Sources(Table(P, "u"))));
        q->Add(std::move(group));
        cases.push_back({"derived-union-group",
                         Derived(P, std::move(q), "q"),
                         {"select * from t", "select * from u",
                          "select * from (Select a From t Union (Select b From u)) q"}});
    }
    {
        auto call = NewNode<TSQLFunction>(P);
        call->Name = NameOf<TSQLDatabaseObject>(P, "f");
        call->Params = NewNode<TSQLFunctionParams>(P);
        call->Params->AddExpression(Num(P, 1));
        auto source = NewNode<TSQLFromFunction>(P);
        source->FunctionCall = std::move(call);
        source->Alias = NewNode<TSQLAliasObjectAlias>(P, "r");
        cases.push_back({"function", std::move(source), {"select * from f(1) r"}});
    }
    {
        // A join group has no list of its own; its sources each ask.
        auto group = NewNode<TSQLFromItem>(P);
        group->Add(Table(P, "a"));
        group->Add(Joined<TSQLJoinKindInner>(Table(P, "b")));
        cases.push_back({"join-group", std::move(group), {"select * from a", "select * from b"}});
    }
    // A fresh provider per case keeps Asked to that case's requests alone.
    for (Case& c : cases) {
        TFakeMetadata metadata;
        c.source->LoadMetadata(&metadata);
        EXPECT_EQ(metadata.Asked, c.asked) << c.id;
    }
}

TEST(FieldLists, FilledFromTheProviderAndUsedByBinding) {
    TFakeMetadata metadata;
    // The fake answers only exact texts, so each key must match the request text byte for byte,
    // keyword case included.
    metadata.Fields["select * from dbo.tbl"] = {"x", "y"};
    metadata.Fields["select * from (Select x From dbo.tbl) q"] = {"x"};
    auto s = Stmt(
        P, Block(P, Cols(P, {"x", "y"}),
                 Sources(Derived(P,
                                 Stmt<TSQLSubSelectStatement>(
                                     P, Block(P, Cols(P, {"x"}), Sources(Table(P, "dbo.tbl")))),
                                 "q"),
                         Table(P, "dbo.tbl"))));
    // One LoadMetadata on the statement reaches the derived table's inner table, the derived table
    // and the outer table.
    s->LoadMetadata(&metadata);
    EXPECT_EQ(FromOf(*s)->GetItem(0)->FieldNames, std::vector<std::string>{"x"});
    EXPECT_EQ(FromOf(*s)->GetItem(1)->FieldNames, (std::vector<std::string>{"x", "y"}));
    // Bind qualifies each bare column with the source whose field list holds it. The expected text
    // shows x and y both taken from dbo.tbl.
    Bind(*s);
    // x is in both lists: the last source of the block wins.
    EXPECT_EQ(s->GetSQL(),
              "Select dbo.tbl.x, dbo.tbl.y From (Select dbo.tbl.x From dbo.tbl) q, "
              "dbo.tbl");
}

TEST(FieldLists, DerivedTableColumnNamesAreItsFieldNames) {
    // The provider would answer something else: the names after the alias win, and only the
    // inner table is asked.
    TFakeMetadata metadata;
    metadata.Fields["select * from t"] = {"a", "b"};
    metadata.Fields["select * from (Select a, b From t) q (x, \"my y\")"] = {"a", "b"};
    auto d = Derived(P, Query({"a", "b"}, "t"), "q");
    d->ColumnAliases = {"x", "my y"};
    // The stale list must be replaced, not merged.
    d->FieldNames = {"old"};
    d->LoadMetadata(&metadata);
    EXPECT_EQ(d->FieldNames, (std::vector<std::string>{"x", "my y"}));
    EXPECT_EQ(metadata.Asked, std::vector<std::string>{"select * from t"});
    // Without any provider the names are still known.
    auto lone = Derived(P, Query({"a"}, "t"), "q");
    lone->ColumnAliases = {"x"};
    // A null provider is allowed here because the column names alone give the list.
    lone->LoadFieldList(nullptr);
    EXPECT_EQ(lone->FieldNames, std::vector<std::string>{"x"});
}

// A source the provider cannot describe keeps its place: reading the tree records the refusal
// on the source (a table, a derived table), while asking the table alone still raises it.
TEST(FieldLists, RefusedFieldListsAreKeptOnTheSourceAsTheTreeIsRead) {
    TFakeMetadata metadata;
    metadata.Failing.insert("select * from broken");
    auto table = Table(P, "broken");
    // A refused source drops its old names, so no stale list survives the failure.
    table->FieldNames = {"old"};
    EXPECT_NO_THROW(table->LoadMetadata(&metadata));
    EXPECT_TRUE(table->FieldNames.empty());
    EXPECT_EQ(table->FieldListError, "cannot open: select * from broken");
    // A direct LoadFieldList lets the provider's exception through and clears the recorded
    // refusal.
    EXPECT_THROW(table->LoadFieldList(&metadata), std::runtime_error);
    EXPECT_EQ(table->FieldListError, "") << "a direct ask leaves the refusal to its caller";
    // A copy keeps the mark.
    table->LoadMetadata(&metadata);
    auto copy = CloneNode(table.get());
    EXPECT_EQ(copy->FieldListError, table->FieldListError);
    metadata.Fields["select * from broken"] = {"b"};
    metadata.Failing.clear();
    // With the text no longer failing, a new read clears the mark.
    table->LoadMetadata(&metadata);
    EXPECT_EQ(table->FieldListError, "") << "described again: the mark goes";
    // The text fails again for the outer derived case below, whose inner table is "broken".
    metadata.Failing.insert("select * from broken");

    // Only the derived table's own text fails. Its inner table is still described, so the refusal
    // stays on the derived table.
    metadata.Failing.insert("select * from (Select a From t) q");
    metadata.Fields["select * from t"] = {"a"};
    auto derived = Derived(P, Query({"a"}, "t"), "q");
    derived->FieldNames = {"old"};
    EXPECT_NO_THROW(derived->LoadMetadata(&metadata));
    EXPECT_TRUE(derived->FieldNames.empty());
    EXPECT_EQ(derived->FieldListError, "cannot open: select * from (Select a From t) q");
    EXPECT_EQ(static_cast<TSQLFromSource*>(FromOf(*derived->Query)->GetItem(0))->FieldNames,
              std::vector<std::string>{"a"});

    // A failure inside a derived table's own sources marks that source.
    auto outer = Derived(P, Query({"a"}, "broken"), "q");
    // The inner table fails here, and the mark lands on that inner source rather than being
    // raised.
    EXPECT_NO_THROW(outer->LoadMetadata(&metadata));
    EXPECT_EQ(static_cast<TSQLFromSource*>(FromOf(*outer->Query)->GetItem(0))->FieldListError,
              "cannot open: select * from broken");
}

// When CanOpenDataset is false, nothing is asked and each list is emptied.
TEST(FieldLists, ProviderThatCannotOpenGivesEmptyLists) {
    struct TClosed : TFakeMetadata {
        bool CanOpenDataset() const override { return false; }
    } metadata;
    auto table = Table(P, "t");
    table->FieldNames = {"old"};
    table->LoadMetadata(&metadata);
    EXPECT_TRUE(table->FieldNames.empty());
    EXPECT_TRUE(metadata.Asked.empty());
}

// ---- CreateFromObject ----

TEST(CreateFromObject, ParsesTheNameAndAddsAPlainAlias) {
    // The name is parsed into unquoted parts, innermost first: "my t" and then "dbo". A non-empty
    // alias becomes a plain alias without "As".
    std::unique_ptr<TSQLFromObject> o = gSyntax.CreateFromObject("dbo.\"my t\"", "o");
    ASSERT_TRUE(o->ObjectName);
    EXPECT_EQ(o->ObjectName->GetParts(), (std::vector<std::string>{"my t", "dbo"}));
    ASSERT_TRUE(o->Alias);
    EXPECT_EQ(&o->Alias->ClassType(), &TSQLAliasObjectAlias::StaticClass());
    EXPECT_EQ(o->GetSQL(), "dbo.\"my t\" o");
    EXPECT_EQ(o->SyntaxProvider, P);

    // An empty alias text gives no alias node at all.
    std::unique_ptr<TSQLFromObject> plain = gSyntax.CreateFromObject("t", "");
    EXPECT_EQ(plain->Alias, nullptr);

    // The quoted text of a listed object always parses back.
    auto listed = NameOf<TSQLDatabaseObject>(P, "s.a\"b.c d");
    // The listed name has a dot, a quote and a blank inside its parts, and its quoted text must
    // parse back to the same parts.
    EXPECT_EQ(gSyntax.CreateFromObject(listed->GetQuotedText(), "")->ObjectName->GetParts(),
              listed->GetParts());
}

TEST(CreateFromObject, NameThatDoesNotParseFails) {
    // Each text must raise EznSQLError carrying the fixed message and the whole text as its token.
    // A text that parses reaches ADD_FAILURE.
    for (const char* bad : {"dbo..x", "", "a b", "\"open"}) {
        try {
            gSyntax.CreateFromObject(bad, "o");
            ADD_FAILURE() << bad;
        } catch (const EznSQLError& e) {
            EXPECT_EQ(e.GetFirstLine(), "Invalid FROM object expression") << bad;
            EXPECT_EQ(e.GetTokenText(), bad);
        }
    }
}

}  // namespace
