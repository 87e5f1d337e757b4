// The dialect base: function-name normalisation, name comparison and qualification, operator
// lists, feature defaults, quoting, query-builder registration, the metadata forwarders, and the
// property dialog base's Edit and close validation.
#include <gtest/gtest.h>

#include "fake_metadata.h"
#include "sqlengine/znPropertyDialog.h"
#include "test_syntax.h"
#include "tree_helpers.h"

using namespace tree;

namespace {

// One shared syntax serves the tests that only read from it. P is its address, handed to every
// helper that builds nodes or lists. The query-builder test makes its own syntax, so its additions
// never reach the other tests.
TTestSyntax gSyntax;
TTestSyntax* const P = &gSyntax;

// Builds a qualified name node from dotted text through the tree helpers, bound to the shared
// syntax. The caller owns the node.
std::unique_ptr<TSQLQualifiedName> N(const char* dotted) {
    return NameOf<TSQLQualifiedName>(P, dotted);
}

TEST(ProviderBase, NormalizeFunctionName) {
    struct Case {
        const char* id;
        const char* name;
        const char* normal;
    };
    // Known functions come back in their listed spelling, trimmed of blanks, tabs and line breaks.
    // Unknown names are trimmed and upper-cased, so " my_Func " becomes "MY_FUNC". An empty name
    // stays empty.
    const Case cases[] = {
        {"count-blanks", "  count  ", "Count"},
        {"count-tab", "\tCOUNT\n", "Count"},
        {"sum", "sum", "Sum"},
        {"prefix-list-only", "every", "Every"},
        {"unknown", "myfunc", "MYFUNC"},
        {"unknown-blanks", " my_Func ", "MY_FUNC"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(gSyntax.NormalizeFunctionName(c.name), c.normal) << c.id;
    // Each list is matched without regard to case ("sUm"). A name belongs only to its own list:
    // sum is a one-parameter aggregate but not a plain one, and every appears only in the prefix
    // list.
    EXPECT_TRUE(gSyntax.IsAggregateFunction("COUNT"));
    EXPECT_FALSE(gSyntax.IsAggregateFunction("sum"));
    EXPECT_TRUE(gSyntax.IsAggregate1ParamFunction("sUm"));
    EXPECT_FALSE(gSyntax.IsAggregate1ParamFunction("every"));
    EXPECT_TRUE(gSyntax.IsAggregate1ParamWPrefixFunction("Every"));
    EXPECT_FALSE(gSyntax.IsAggregate1ParamWPrefixFunction("myfunc"));
}

TEST(ProviderBase, IsQualifiedBy) {
    struct Case {
        const char* column;
        const char* object;
        bool qualified;
    };
    // A column counts as qualified when its prefix equals the whole object name, ignoring case, as
    // in "DBO.T.c" by "dbo.t". An equal name, a bare column and a partial schema match ("dbo.t.c"
    // by "t") are all rejected.
    const Case cases[] = {
        {"a.b", "a.b", false},      {"t.c", "t", true},      {"c", "t", false},
        {"c", "c", false},          {"s.c", "x.s.t", false}, {"dbo.t.c", "dbo.t", true},
        {"DBO.T.c", "dbo.t", true}, {"dbo.t.c", "t", false}, {"x.t.c", "dbo.t", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gSyntax.IsQualifiedBy(*N(c.column), *N(c.object)), c.qualified)
            << c.column << " by " << c.object;
}

TEST(ProviderBase, SameObjectName) {
    EXPECT_TRUE(gSyntax.SameObjectName(*N("dbo.T"), *N("DBO.t")));
    EXPECT_FALSE(gSyntax.SameObjectName(*N("t"), *N("dbo.t")));
    EXPECT_FALSE(gSyntax.SameObjectName(*N("dbo.t"), *N("dbo.u")));
    // Two empty names compare as the same object.
    EXPECT_TRUE(
        gSyntax.SameObjectName(*NewNode<TSQLQualifiedName>(P), *NewNode<TSQLQualifiedName>(P)));
}

// A name without a schema is the default schema's object; another schema's is not guessed.
TEST(ProviderBase, SameObjectInTheDefaultSchema) {
    struct Case {
        const char* a;
        const char* b;
        const char* schema;
        bool same;
    };
    // An empty default schema matches only names written identically. A three-part name is never
    // taken to be the bare name, even when its schema is the default.
    const Case cases[] = {
        {"customers", "public.customers", "public", true},
        {"PUBLIC.Customers", "customers", "public", true},
        {"customers", "stock.customers", "public", false},
        {"customers", "public.orders", "public", false},
        {"customers", "public.customers", "", false},
        {"db.public.customers", "customers", "public", false},
        {"public.customers", "public.customers", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gSyntax.SameObjectIn(*N(c.a), *N(c.b), c.schema), c.same)
            << c.a << " / " << c.b << " in " << c.schema;
}

TEST(ProviderBase, ListsAndDefaults) {
    // The list starts with an entry so the test shows that each Get call replaces the contents
    // rather than appending to them.
    TSQLStringList list = {"stale"};
    gSyntax.GetComparisonOperators(list);
    EXPECT_EQ(list, (TSQLStringList{"=", ">", ">=", "<", "<=", "<>"}));
    gSyntax.GetUnionOperators(list);
    EXPECT_EQ(list, (TSQLStringList{"Union", "Union All"}));

    EXPECT_TRUE(gSyntax.SupportsJoinSyntax());
    EXPECT_FALSE(gSyntax.SupportsOuterJoinsInWhere());
    EXPECT_TRUE(gSyntax.SupportsCrossJoin());
    EXPECT_FALSE(gSyntax.SupportsLogicalSelectItems());
    EXPECT_TRUE(gSyntax.SupportsAllColumnsItems());
    EXPECT_FALSE(gSyntax.SupportsProcedures());
    // The base dialect offers no properties form, whatever the object.
    EXPECT_EQ(gSyntax.GetPropertiesFormClass(nullptr), nullptr);
}

TEST(ProviderBase, QuoteNameDoublesTheQuote) {
    EXPECT_EQ(gSyntax.QuoteName("a"), "\"a\"");
    EXPECT_EQ(gSyntax.QuoteName("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(gSyntax.QuoteName(""), "\"\"");
    // The builder quotes the same way.
    std::string out;
    // The builder appends to out from BeginBuild on, so out should then hold exactly the quoted
    // identifier.
    TSQLBuilderFast b(out);
    b.BeginBuild();
    b.WriteIdentifier("a\"b", P);
    EXPECT_EQ(out, gSyntax.QuoteName("a\"b"));
}

TEST(ProviderBase, QueryBuildersAreKeptNotCalled) {
    // The clients need no behaviour, because the syntax only stores them. A second add of the same
    // client is ignored, and removal keeps the order of the rest.
    struct TClient : IznQueryBuilderClient {};
    TClient a, b;
    TTestSyntax syntax;
    syntax.AddQueryBuilder(&a);
    syntax.AddQueryBuilder(&b);
    syntax.AddQueryBuilder(&a);
    EXPECT_EQ(syntax.GetQueryBuilders().size(), 2u);
    syntax.RemoveQueryBuilder(&a);
    ASSERT_EQ(syntax.GetQueryBuilders().size(), 1u);
    EXPECT_EQ(syntax.GetQueryBuilders()[0], &b);
}

TEST(ProviderBase, ForwardsListRequestsToTheMetadataProvider) {
    TFakeMetadata metadata;
    // Entries whose flag is true go to the system list and the rest to the user list, giving two
    // users and one system table.
    metadata.Tables = {{"dbo", "b", false}, {"", "a", false}, {"sys", "objects", true}};
    metadata.Views = {{"", "v", false}};
    metadata.Relations = {{"orders", "lines", {"id", "rev"}, {"order_id", "order_rev"}}};
    TSQLDatabaseObjectsList user(P, true), system(P, true);
    gSyntax.LoadTables(&metadata, user, system);
    EXPECT_EQ(metadata.LastSyntax, P);
    ASSERT_EQ(user.GetCount(), 2);
    ASSERT_EQ(system.GetCount(), 1);
    user.SortByName();
    EXPECT_EQ(user.GetItem(0)->GetText(), "dbo.b");
    EXPECT_EQ(user.GetItem(1)->GetText(), "a");
    EXPECT_EQ(system.GetItem(0)->GetQuotedText(), "sys.objects");

    // Loading views empties both lists first: the two tables are gone, and the system list has
    // nothing left.
    gSyntax.LoadViews(&metadata, user, system);
    ASSERT_EQ(user.GetCount(), 1);
    EXPECT_EQ(user.GetItem(0)->GetText(), "v");
    EXPECT_EQ(system.GetCount(), 0);

    gSyntax.LoadProcedures(&metadata, user, system);  // the base: both lists emptied
    EXPECT_EQ(user.GetCount(), 0);

    TSQLMetadataRelations relations;
    // Only relations whose foreign-key side is the named object are returned. A name with no
    // relations leaves the list empty instead of keeping the earlier result.
    gSyntax.LoadRelations(&metadata, *N("lines"), relations);
    ASSERT_EQ(relations.size(), 1u);
    EXPECT_EQ(relations[0]->PrimaryKeyObject->GetText(), "orders");
    EXPECT_EQ(relations[0]->ForeignKeyColumns, (std::vector<std::string>{"order_id", "order_rev"}));
    gSyntax.LoadRelations(&metadata, *N("other"), relations);
    EXPECT_TRUE(relations.empty());

    // A null metadata provider is refused with an exception rather than leaving the lists as they
    // were.
    EXPECT_THROW(gSyntax.LoadTables(nullptr, user, system), std::invalid_argument);
}

// ---- property dialog base ----

// A dialog without a toolkit: ShowModal plays a script of close requests, as a user would
// press buttons, and stops at the first one CloseQuery allows.
class TScriptedDialog : public TznQBPropertiesForm {
public:
    // Each press is offered to CloseQuery in turn, as a user clicking buttons.
    std::vector<TznModalResult> Presses;
    bool RefuseOk = false;      // Validate raises on OK
    bool RefuseAlways = false;  // Validate raises on every close
    std::vector<std::string> Shown, Calls;

protected:
    void LoadFromObject() override { Calls.push_back("load"); }
    void SaveToObject() override { Calls.push_back("save"); }
    void Validate() override {
        Calls.push_back("validate");
        if (RefuseAlways || (RefuseOk && ModalResult == TznModalResult::OK))
            throw std::runtime_error("Bad entry");
    }
    // If every press is refused, the dialog ends as if cancelled.
    TznModalResult ShowModal() override {
        for (TznModalResult press : Presses)
            if (CloseQuery(press)) return press;
        return TznModalResult::Cancel;
    }
    void ShowError(const std::string& message) override { Shown.push_back(message); }
};

TEST(PropertyDialog, OkSavesAndReturnsTrue) {
    TScriptedDialog d;
    d.Presses = {TznModalResult::OK};
    int object = 0;
    // The int's address is passed as the owner, and the test only checks that the same address is
    // stored and returned.
    auto* owner = reinterpret_cast<TznQueryBuilderControlOwner*>(&object);
    EXPECT_TRUE(d.Edit(owner, P));
    EXPECT_EQ(d.GetEditedObject(), owner);
    EXPECT_EQ(d.GetSyntaxProvider(), P);
    // Loading comes before the dialog shows, validation happens on close, and saving follows only
    // an accepted OK.
    EXPECT_EQ(d.Calls, (std::vector<std::string>{"load", "validate", "save"}));
}

TEST(PropertyDialog, FailedValidationKeepsTheDialogOpen) {
    TScriptedDialog d;
    d.RefuseOk = true;
    // OK is refused (message shown, dialog stays), then Cancel closes without saving.
    d.Presses = {TznModalResult::OK, TznModalResult::Cancel};
    // Cancel is validated too, so Validate runs twice. Because the dialog closes with Cancel,
    // nothing is saved.
    EXPECT_FALSE(d.Edit(nullptr, P));
    EXPECT_EQ(d.Shown, std::vector<std::string>{"Bad entry"});
    EXPECT_EQ(d.Calls, (std::vector<std::string>{"load", "validate", "validate"}));

    // A Validate that refuses every close keeps the dialog open even for Cancel.
    TScriptedDialog always;
    always.RefuseAlways = true;
    // The refused close returns false and shows the error message exactly once.
    EXPECT_FALSE(always.CloseQuery(TznModalResult::Cancel));
    EXPECT_EQ(always.Shown.size(), 1u);
}

}  // namespace
