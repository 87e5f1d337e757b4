// The non-visual query builder: SQL text in with its deferred load and out in one line, the
// comparison that decides whether a text loads, parse errors with and without a handler, the
// providers' checks, options that empty the query, SQL builders, sub-queries found in a
// statement with their menu, and the standing round-trip property of the model.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/model/znSubQueryProxy.h"
#include "model_test_support.h"
#include "realistic_statements.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"

namespace {

using modeltest::THeadlessBuilder;
using modeltest::TRecordingSQLBuilder;

// The engine's own one-line text of a statement.
std::string OneLine(const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    return syntax.ParseSelectStatement(text)->GetSQL();
}

// The one-line text of the empty query: one SELECT with nothing in it.
std::string EmptyQueryText() {
    THeadlessBuilder fresh;
    return fresh.Control.GetSQL();
}

TEST(QueryBuilderHeadless, AProgramSetsAStatementRunsTheLoadAndReadsItBack) {
    TznSQL92SyntaxProvider syntax;
    TFakeMetadata metadata;
    TznQueryBuilderBase control;
    control.SetSyntaxProvider(&syntax);
    control.SetMetadataProvider(&metadata);
    control.SetSQL("select a, b from t where a > 1");
    EXPECT_EQ(control.GetHeadlessServices().RunDeferred(), 1);
    EXPECT_EQ(control.GetSQL(), "Select a, b From t Where a > 1");
    EXPECT_FALSE(control.HasPendingSQL());
    control.SetSyntaxProvider(nullptr);
}

TEST(QueryBuilderSQL, ReadingBeforeTheDeferredLoadGivesTheOldText) {
    THeadlessBuilder b;
    TRecordingSQLBuilder builder;
    b.Control.AddSQLBuilder(&builder);
    const std::string empty = b.Control.GetSQL();
    b.Control.SetSQL("select x from t1");
    EXPECT_TRUE(b.Control.HasPendingSQL());
    EXPECT_EQ(b.Control.GetSQL(), empty);
    EXPECT_EQ(builder.Refreshes, 0);
    // A later text replaces the pending one; each call posted its load, the second finds
    // nothing.
    b.Control.SetSQL("select y from t2");
    EXPECT_EQ(b.Run(), 2);
    EXPECT_EQ(b.Control.GetSQL(), "Select y From t2");
    EXPECT_EQ(builder.Refreshes, 1) << "one load, one notification";
    b.Control.RemoveSQLBuilder(&builder);
}

TEST(QueryBuilderSQL, OnlyARealChangeOfTheTextLoads) {
    struct Case {
        const char* id;
        const char* text;
        bool loads;
    };
    const Case cases[] = {
        {"same", "Select a From t Where b = 'abc'", false},
        {"keyword-case", "SELECT a FROM t WHERE b = 'abc'", false},
        {"name-case", "select A from T where B = 'abc'", false},
        {"blanks", "  select   a\n\tfrom t   where b='abc' ", false},
        {"literal-case", "select a from t where b = 'ABC'", true},
        {"quoted-name-case", "select a from t where b = 'abc' and \"C d\" = 1", true},
        {"other-statement", "select a from t where b = 'abd'", true},
    };
    for (const Case& c : cases) {
        THeadlessBuilder b;
        b.Load(std::string(c.id) == "quoted-name-case"
                   ? "select a from t where b = 'abc' and \"c d\" = 1"
                   : "select a from t where b = 'abc'");
        TRecordingSQLBuilder builder;
        b.Control.AddSQLBuilder(&builder);
        b.Control.SetSQL(c.text);
        EXPECT_EQ(b.Control.HasPendingSQL(), c.loads) << c.id;
        EXPECT_EQ(b.Run(), c.loads ? 1 : 0) << c.id;
        EXPECT_EQ(builder.Refreshes, c.loads ? 1 : 0) << c.id;
        b.Control.RemoveSQLBuilder(&builder);
    }
}

// The hooks a parse is followed by reach every node and extender that has them: here an
// extender of every column reference, counting its visits.
class TColumnHookCounter : public TastExtender {
    TAST_CLASS(TColumnHookCounter, TastExtender)
public:
    using TastExtender::TastExtender;
    static inline int AfterParseVisits = 0;
    static inline int NamedQueryVisits = 0;
    void AfterParse() override { ++AfterParseVisits; }
    void BindNamedQueries(TSQLNamedQueryScope&) override { ++NamedQueryVisits; }
};

TEST(QueryBuilderSQL, PostParseHooksRunOnEveryNodeThatHasThem) {
    THeadlessBuilder b;
    b.Syntax.RegisterExtender(TSQLObjectColumn::StaticClass(),
                              TColumnHookCounter::StaticClass());
    b.Control.SetSQL("select a, t.b from t where c > 1 and d in (select e from u)");
    EXPECT_EQ(TColumnHookCounter::AfterParseVisits, 5);
    EXPECT_EQ(TColumnHookCounter::NamedQueryVisits, 5);
    b.Run();
    EXPECT_EQ(b.Control.GetSQL(), "Select a, t.b From t Where c > 1 And d In (Select e From u)");
}

// A copy of a correlated sub-query binds its own names to its own sources and leaves the
// names of the outer query bound where they were.
TEST(QueryBuilderBinding, ACopiedSubQueryBindsItsOwnNamesAndKeepsTheOuterOnes) {
    THeadlessBuilder b;
    std::unique_ptr<TSQLSelectStatement> statement = b.Control.Parse(
        "select t.a from t where exists (select u.x from u, v where u.x = t.a and v.y = u.x)");
    std::vector<TSQLSubQuerySelectExpression*> blocks;
    WalkSubtree(statement.get(), [&](TastExtender* node) {
        if (auto* block = AstCast<TSQLSubQuerySelectExpression>(node)) blocks.push_back(block);
    });
    ASSERT_EQ(blocks.size(), 2u);
    TSQLFromSource* outer = blocks[0]->FromClause->GetItem(0);
    auto copy = CloneNode(blocks[1]);
    std::vector<TSQLFromSource*> own{copy->FromClause->GetItem(0), copy->FromClause->GetItem(1)};
    std::vector<std::pair<std::string, TSQLFromSource*>> bound;
    WalkSubtree(copy.get(), [&](TastExtender* node) {
        if (auto* column = AstCast<TSQLObjectColumn>(node))
            bound.emplace_back(column->GetText(), column->GetBoundSource());
    });
    const std::vector<std::pair<std::string, TSQLFromSource*>> expected = {
        {"u.x", own[0]}, {"u.x", own[0]}, {"t.a", outer}, {"v.y", own[1]}, {"u.x", own[0]}};
    EXPECT_EQ(bound, expected);
    EXPECT_EQ(copy->GetSQL(), blocks[1]->GetSQL());
}

TEST(QueryBuilderSQL, EmptyTextLoadsOneEmptySelect) {
    THeadlessBuilder b;
    const std::string empty = EmptyQueryText();
    // Already empty: nothing to load.
    b.Control.SetSQL(" \t\r\n");
    EXPECT_FALSE(b.Control.HasPendingSQL());
    b.Load("select a from t");
    EXPECT_EQ(b.Load(""), empty);
    auto* query = dynamic_cast<TznQuery*>(b.Control.GetMainQuery());
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->GetMemberCount(), 1);
    EXPECT_EQ(query->GetPartOrder().size(), 1u);
}

TEST(QueryBuilderSQL, UnparsableTextRaisesAndKeepsModelAndPendingStatement) {
    THeadlessBuilder b;
    b.Load("select a from t");
    b.Control.SetSQL("select b from u");
    try {
        b.Control.SetSQL("select from where");
        FAIL() << "no exception";
    } catch (const EznSQLError& e) {
        EXPECT_EQ(e.GetTokenText(), "where");
    }
    EXPECT_TRUE(b.Control.HasPendingSQL()) << "the earlier statement stays pending";
    EXPECT_EQ(b.Control.GetSQL(), "Select a From t");
    b.Run();
    EXPECT_EQ(b.Control.GetSQL(), "Select b From u");
}

TEST(QueryBuilderSQL, ParseErrorGoesToTheHandlerWhenOneIsSet) {
    THeadlessBuilder b;
    b.Load("select a from t");
    b.Control.SetSQL("select b from u");
    struct Seen {
        TznQueryBuilderBase* sender = nullptr;
        std::string sql, error, token;
        TznPos pos;
    } seen;
    b.Control.OnSQLError = [&](TznQueryBuilderBase* sender, const std::string& sql,
                               const std::string& error, const std::string& token, TznPos& pos) {
        seen = {sender, sql, error, token, pos};
    };
    const std::string bad = "select a\n from t where";
    std::string message, token;
    TznPos position;
    try {
        b.Syntax.ParseSelectStatement(bad);
    } catch (const EznSQLError& e) {
        message = e.what();
        token = e.GetTokenText();
        position = e.GetTokenPos();
    }
    ASSERT_FALSE(message.empty());
    EXPECT_NO_THROW(b.Control.SetSQL(bad));
    EXPECT_EQ(seen.sender, &b.Control);
    EXPECT_EQ(seen.sql, bad);
    EXPECT_EQ(seen.error, message);
    EXPECT_EQ(seen.token, token);
    EXPECT_EQ(seen.pos.Position, position.Position);
    EXPECT_EQ(seen.pos.Line, 2);
    EXPECT_EQ(seen.pos.Column, position.Column);
    EXPECT_FALSE(b.Control.HasPendingSQL()) << "the earlier pending statement is dropped";
    b.Run();
    EXPECT_EQ(b.Control.GetSQL(), "Select a From t");
}

TEST(QueryBuilderSQL, MissingProvidersAreReportedAndChangeNothing) {
    TznSQL92SyntaxProvider syntax;
    TFakeMetadata metadata;
    TznQueryBuilderBase control;
    const std::string before = control.GetSQL();
    struct Case {
        const char* id;
        TznBaseSyntaxProvider* syntax;
        TznBaseMetadataProvider* metadata;
        int message;
    };
    const Case cases[] = {
        {"none", nullptr, nullptr, qbsNoSyntaxProvider},
        {"no-syntax", nullptr, &metadata, qbsNoSyntaxProvider},
        {"no-metadata", &syntax, nullptr, qbsNoMetadataProvider},
    };
    for (const Case& c : cases) {
        control.SetSyntaxProvider(c.syntax);
        control.SetMetadataProvider(c.metadata);
        try {
            control.SetSQL("select a from t");
            ADD_FAILURE() << c.id << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), LoadQBString(c.message)) << c.id;
        }
        EXPECT_FALSE(control.HasPendingSQL()) << c.id;
        EXPECT_EQ(control.GetSQL(), before) << c.id;
    }
    EXPECT_EQ(LoadQBString(qbsNoSyntaxProvider), "No syntax provider!");
    EXPECT_EQ(LoadQBString(qbsNoMetadataProvider), "No metadata provider!");
    control.SetSyntaxProvider(nullptr);
}

// A change of either option keeps the query: its text is read back under the new setting, in
// one notification; a statement still pending stays pending; a text the metadata cannot read
// back now keeps the model as it is.
TEST(QueryBuilderOptions, ChangingQuotingOrReorderingKeepsTheQuery) {
    const std::string join = "Select a.x, b.y From a Inner Join b On a.id = b.id Where b.y > 2";
    const struct {
        const char* Id;
        std::function<void(TznQueryBuilderBase&, bool)> Set;
        bool Fresh;  // the option's value in a new control
    } options[] = {
        {"QuoteAllIdentifiers",
         [](TznQueryBuilderBase& c, bool v) { c.SetQuoteAllIdentifiers(v); }, false},
        {"CanReorderDatasources",
         [](TznQueryBuilderBase& c, bool v) { c.SetCanReorderDatasources(v); }, true},
    };
    for (const auto& o : options) {
        SCOPED_TRACE(o.Id);
        THeadlessBuilder b;
        ASSERT_EQ(b.Load(join), join);
        int notified = 0;
        b.Control.OnModelChanged = [&] { ++notified; };
        o.Set(b.Control, o.Fresh);
        EXPECT_EQ(notified, 0) << "the same value changes nothing";
        o.Set(b.Control, !o.Fresh);
        EXPECT_EQ(notified, 1);
        const std::string quoted =
            "Select \"a\".\"x\", \"b\".\"y\" From \"a\" Inner Join \"b\" On \"a\".\"id\" = "
            "\"b\".\"id\" Where \"b\".\"y\" > 2";
        const bool quoting = std::string(o.Id) == "QuoteAllIdentifiers";
        EXPECT_EQ(b.Control.GetSQL(), quoting ? quoted : join);
        o.Set(b.Control, o.Fresh);
        EXPECT_EQ(b.Control.GetSQL(), join) << "and back";

        // A statement set before the event loop runs is still loaded after the change.
        b.Control.SetSQL("select a.x from a");
        o.Set(b.Control, !o.Fresh);
        EXPECT_TRUE(b.Control.HasPendingSQL());
        EXPECT_EQ(b.Control.GetSQL(), quoting ? quoted : join);
        b.Run();
        EXPECT_EQ(b.Control.GetSQL(),
                  quoting ? "Select \"a\".\"x\" From \"a\"" : "Select a.x From a");
        o.Set(b.Control, o.Fresh);

        // The database no longer describes a table: the model stays, and the text follows.
        ASSERT_EQ(b.Load(join), join);
        b.Metadata.Failing.insert("select * from b");
        notified = 0;
        o.Set(b.Control, !o.Fresh);
        EXPECT_EQ(notified, 1);
        EXPECT_EQ(b.Control.GetSQL(), quoting ? quoted : join);
    }
}

// A height taller than the control is kept as written: the union parts cut it when they show
// it, and the control may not have its real size yet.
TEST(QueryBuilderOptions, ColumnsPaneHeightIsAutomaticBelow60AndKeptAsWrittenAbove) {
    THeadlessBuilder b;
    b.Control.Height = 400;
    struct Case {
        int set, stored;
    };
    for (Case c : {Case{59, 0}, Case{60, 60}, Case{500, 500}, Case{300, 300}, Case{0, 0}}) {
        b.Control.SetDefColumnsPaneHeight(c.set);
        EXPECT_EQ(b.Control.GetDefColumnsPaneHeight(), c.stored) << c.set;
        EXPECT_EQ(b.Control.GetAppliedColumnsPaneHeight(), c.stored) << c.set;
    }
}

TEST(QueryBuilderProviders, ChangingOrLosingTheDialectEmptiesTheQuery) {
    THeadlessBuilder b;
    const std::string empty = EmptyQueryText();
    EXPECT_EQ(b.Syntax.GetQueryBuilders().size(), 1u);
    EXPECT_TRUE(b.Control.GetMetadataLists().HasObjectLists());
    b.Metadata.Tables = {{"", "t"}};
    std::vector<TznObjectNameItem> tables;
    b.Control.GetMetadataLists().GetTables(tables, false);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(b.Control.GetHeadlessServices().BusyDepth, 0) << "the busy cursor was ended";
    b.Load("select a from t");
    b.Control.SyntaxChanged();
    EXPECT_EQ(b.Control.GetSQL(), empty);

    b.Load("select a from t");
    b.Control.SetSQL("select b from u");  // pending under the old dialect
    {
        TznSQL92SyntaxProvider other;
        b.Control.SetSyntaxProvider(&other);
        EXPECT_TRUE(b.Syntax.GetQueryBuilders().empty());
        EXPECT_EQ(b.Control.GetSQL(), empty);
        EXPECT_FALSE(b.Control.HasPendingSQL());
        b.Load("select c from v");
        // The provider goes while the query holds nodes made by it.
        b.Control.SyntaxProviderGone(&other);
    }
    EXPECT_EQ(b.Control.GetSyntaxProvider(), nullptr);
    EXPECT_FALSE(b.Control.GetMetadataLists().HasObjectLists());
    EXPECT_EQ(b.Control.GetSQL(), empty);
    EXPECT_THROW(b.Control.Parse("select a from t"), std::runtime_error);
    EXPECT_EQ(b.Run(), 0);
    b.Control.SetSyntaxProvider(&b.Syntax);
}

// Once the dialect is changed or gone, nothing the query builds still points at the old one:
// a copy of a node made by it would ask that provider for its extender.
TEST(QueryBuilderProviders, AnEmptiedQueryKeepsNoNodeOfTheOldDialect) {
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "changed");
        THeadlessBuilder b;
        auto other = std::make_unique<TznSQL92SyntaxProvider>();
        b.Control.SetSyntaxProvider(other.get());
        b.Load("select c from v order by c");
        if (gone)
            b.Control.SyntaxProviderGone(other.get());
        else
            b.Control.SetSyntaxProvider(&b.Syntax);
        std::unique_ptr<TastNode> built = b.Control.GetMainQuery()->BuildAST();
        ASSERT_NE(built, nullptr);
        int fromOld = 0;
        WalkSubtree(built.get(), [&](TastExtender* node) {
            fromOld += node->SyntaxProvider == other.get();
        });
        EXPECT_EQ(fromOld, 0);
        EXPECT_EQ(b.Control.GetSQL(), EmptyQueryText());
        b.Control.SetSyntaxProvider(&b.Syntax);
    }
}

TEST(QueryBuilderBatch, TheControlBatchEndsInOneNotification) {
    THeadlessBuilder b;
    TRecordingSQLBuilder builder;
    b.Control.AddSQLBuilder(&builder);
    b.Control.AddSQLBuilder(&builder);  // listed once
    b.Control.BeginUpdate();
    b.Control.BeginUpdate();
    b.Control.ResetQuery();
    b.Control.ResetQuery();
    b.Control.EndUpdate();
    EXPECT_EQ(builder.Refreshes, 0);
    b.Control.EndUpdate();
    EXPECT_EQ(builder.Refreshes, 1);
    EXPECT_THROW(b.Control.EndUpdate(), EznModelError);
    b.Control.RemoveSQLBuilder(&builder);
}

TEST(QueryBuilderBatch, AFailingBuilderDuringTheLoadLeavesNoBatchOpen) {
    THeadlessBuilder b;
    TRecordingSQLBuilder builder;
    builder.ThrowOnRefresh = true;
    b.Control.AddSQLBuilder(&builder);
    b.Control.SetSQL("select a from t");
    EXPECT_THROW(b.Run(), std::runtime_error);
    EXPECT_EQ(b.Control.GetSQL(), "Select a From t");
    EXPECT_FALSE(b.Control.HasPendingSQL());
    EXPECT_EQ(b.Control.GetUpdateCount(), 0);
    EXPECT_FALSE(b.Control.GetMainQuery()->IsUpdating());
    builder.ThrowOnRefresh = false;
    EXPECT_EQ(b.Load("select b from t"), "Select b From t");
    EXPECT_EQ(builder.Refreshes, 2);
    b.Control.RemoveSQLBuilder(&builder);
}

TEST(QueryBuilderDeferred, LoadPostedByAControlThatWentDoesNothing) {
    TznHeadlessUIServices ui;
    TznSQL92SyntaxProvider syntax;
    TFakeMetadata metadata;
    {
        TznQueryBuilderBase control;
        control.SetUIServices(&ui);
        control.SetSyntaxProvider(&syntax);
        control.SetMetadataProvider(&metadata);
        control.SetSQL("select a from t");
        control.SetSyntaxProvider(nullptr);
    }
    EXPECT_EQ(ui.PendingDeferred(), 1u);
    EXPECT_EQ(ui.RunDeferred(), 1);
}

// A caption writes only the characters it shows, leaving nested sub-queries out once it has
// them: it must still be the sub-query's whole text cut, wherever the nested ones stand.
TEST(QueryBuilderSubQueries, CaptionIsTheCutTextOfTheWholeSubQuery) {
    struct {
        const char* Id;
        const char* Text;
        bool QuoteAll;
    } cases[] = {
        {"nested-after-the-cut",
         "Select a From t Where a In (Select b From u Where b In (Select c From v Where c In "
         "(Select d From w)))",
         false},
        {"nested-before-the-cut", "Select (Select (Select (Select 1 From w) From v) From u) From t",
         false},
        {"nested-straddling-the-cut",
         "Select a From t Where a In (Select b From u Where b = (Select Max(c) From v))", false},
        // Characters, not bytes, decide whether the nested text is needed yet.
        {"multibyte-before-nested",
         "Select a From t Where a In (Select '\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
         "\xc3\xa9\xc3\xa9\xc3\xa9', (Select 1 From v) From u)",
         false},
        {"quoted-names",
         "Select a From t Where a In (Select b From u Where b In (Select c From v))", true},
        {"short-texts-uncut", "Select a From t Where a In (Select (Select 1 From v) From u)",
         false},
    };
    for (const auto& c : cases) {
        THeadlessBuilder b;
        b.Control.SetQuoteAllIdentifiers(c.QuoteAll);
        b.Load(c.Text);
        ASSERT_GT(b.Control.GetSubQueries().size(), 1u) << c.Id;
        for (TznQueryBuilderControlOwner* query : b.Control.GetSubQueries()) {
            if (query == b.Control.GetMainQuery()) continue;
            EXPECT_EQ(b.Control.GetTabCaption(query), AbbreviateCaption(query->GetSQLText()))
                << c.Id;
        }
    }
}

TEST(QueryBuilderSubQueries, NestedSelectsBecomeSubQueriesWithTheirMenu) {
    THeadlessBuilder b;
    const std::string text =
        "Select a From t Where a In (Select b From u Where b > 100) And a = (Select Max(c) "
        "From w Where w.d = (Select 2 From x)) And Exists (Select 1 From v)";
    EXPECT_EQ(b.Load(text), OneLine(text));
    auto* main = dynamic_cast<TznQuery*>(b.Control.GetMainQuery());
    ASSERT_NE(main, nullptr);
    TznUnionSubQuery* part = main->FirstUnionPart();
    ASSERT_NE(part, nullptr);
    // The WHERE's sub-queries belong to the select list's rows: a's criteria hold two, the
    // Exists row's expression the third.
    std::vector<TznSubSelectStatementProxy*> proxies;
    TznSelectList* list = part->GetSelectList();
    for (int i = 0; i < list->Count(); ++i)
        for (auto* proxy : list->Items(i)->GetAllSubQueryProxies()) proxies.push_back(proxy);
    ASSERT_EQ(proxies.size(), 3u);
    EXPECT_EQ(list->Items(1)->CountSubQueryProxies(list->Items(1)->GetExpression()), 1);
    EXPECT_EQ(part->CountSubQueryProxies(nullptr), 0);
    // Four sub-queries besides the main one, the innermost inside the part of its own
    // sub-query, which is its parent query.
    EXPECT_EQ(b.Control.GetSubQueries().size(), 5u);
    auto* outer = dynamic_cast<TznSubQuery*>(proxies[1]->GetSubQuery());
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->GetSubQueryCount(), 1);
    EXPECT_EQ(outer->GetSubQuery(0)->GetParentQuery(), outer);
    // Its owner is the row holding the criterion it stands in, a row of that part's list.
    EXPECT_EQ(outer->GetSubQuery(0)->GetOwner()->GetUnionSubQuery(), outer->FirstUnionPart());
    EXPECT_EQ(outer->GetParentQuery(), main);

    EXPECT_EQ(b.Control.GetTabCaption(main), "Main");
    EXPECT_EQ(b.Control.GetTabCaption(proxies[2]->GetSubQuery()), "Select 1 From v");
    EXPECT_EQ(b.Control.GetTabCaption(proxies[0]->GetSubQuery()), "Select b From u Where b > ...");
    b.Control.OnGetTabHeaderText = [](TznQueryBuilderBase*, TznQueryBuilderControlOwner*,
                                      std::string& caption) { caption = "[" + caption + "]"; };
    EXPECT_EQ(b.Control.GetTabCaption(main), "[Main]");
    b.Control.OnGetTabHeaderText = nullptr;

    part->ShowSubQueryProxiesMenu({40, 50}, proxies);
    auto& ui = b.Control.GetHeadlessServices();
    EXPECT_EQ(ui.PopupCount, 1);
    EXPECT_EQ(ui.LastPopupPoint, (TznPoint{40, 50}));
    const TznPopupMenu& menu = b.Control.GetPopupMenu();
    std::vector<std::string> captions;
    for (auto& item : menu.Items()) captions.push_back(item->Caption);
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Select b From u Where b > ...",
                                        "Select Max(c) From w Wher ...", "Select 1 From v", "-",
                                        "About Tessaly..."}));
    menu.Item(1)->Click();
    EXPECT_EQ(b.Control.GetActiveSubQuery(), proxies[1]->GetSubQuery());
    menu.Item(4)->Click();
    EXPECT_EQ(ui.AboutShown, 1);

    // A new statement frees the old sub-queries: the active one falls back to the main query
    // and the menu no longer points at them.
    b.Load("select z from t");
    EXPECT_EQ(b.Control.GetActiveSubQuery(), main);
    EXPECT_EQ(b.Control.GetSubQueries().size(), 1u);
    EXPECT_EQ(menu.Item(1)->Object, nullptr);
    menu.Item(1)->Click();
    EXPECT_EQ(b.Control.GetActiveSubQuery(), main);
}

TEST(QueryBuilderSubQueries, DerivedTablesAndUnionsRoundTrip) {
    const char* const texts[] = {
        "Select q.a From (Select a From t Union All Select a From u) q",
        "Select a From t Where a In (Select b From (Select b From v) w) Order By a",
        "(Select a From t) Union (Select b From u Except Select c From v)",
    };
    for (const char* text : texts) EXPECT_EQ(modeltest::ExpectModelRoundTrip(text), OneLine(text));
}

TEST(QueryBuilderSubQueries, DeeplyNestedSubQueriesLoadAndFree) {
    std::string text = "Select a From t0";
    for (int i = 1; i <= 60; ++i)
        text = "Select a From t" + std::to_string(i) + " Where a In (" + text + ")";
    THeadlessBuilder b;
    EXPECT_EQ(b.Load(text), text);
    EXPECT_EQ(b.Control.GetSubQueries().size(), 61u);
    b.Load("select 1 from t");
    EXPECT_EQ(b.Control.GetSubQueries().size(), 1u);
}

// Parts deleted out of the middle and the front: the control's sub-query list and the main
// query's child list keep the others in the order they were made, each once.
TEST(QueryBuilderSubQueries, DeletedPartsTakeTheirSubQueriesOutOfTheLists) {
    THeadlessBuilder b;
    std::string text;
    for (int k = 0; k < 4; ++k)
        text += std::string(k ? " Union All " : "") + "Select a From t" + std::to_string(k) +
                " Where a In (Select b From s" + std::to_string(k) + ")";
    ASSERT_EQ(b.Load(text), text);
    auto* main = dynamic_cast<TznQuery*>(b.Control.GetMainQuery());
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->GetSubQueryCount(), 4);
    std::vector<TznSubQuery*> subs;
    for (int k = 0; k < 4; ++k) subs.push_back(main->GetSubQuery(k));
    auto expectLeft = [&](std::vector<int> left, const char* when) {
        std::vector<TznQueryBuilderControlOwner*> registered{main};
        std::vector<TznSubQuery*> children;
        for (int k : left) {
            registered.push_back(subs[size_t(k)]);
            children.push_back(subs[size_t(k)]);
        }
        EXPECT_EQ(b.Control.GetSubQueries(), registered) << when;
        std::vector<TznSubQuery*> listed;
        for (int i = 0; i < main->GetSubQueryCount(); ++i) listed.push_back(main->GetSubQuery(i));
        EXPECT_EQ(listed, children) << when;
    };
    modeltest::PartsOf(b.Control)[2]->Delete();
    expectLeft({0, 1, 3}, "a middle part deleted");
    modeltest::PartsOf(b.Control)[0]->Delete();
    expectLeft({1, 3}, "the first part deleted");
    b.Control.AddSubQuery(subs[3]);  // listed once however often it is added
    expectLeft({1, 3}, "added again");
    EXPECT_EQ(b.Control.GetSQL(),
              "Select a From t1 Where a In (Select b From s1) Union All Select a From t3 Where a "
              "In (Select b From s3)");
    b.Load("Select a From t");
    EXPECT_EQ(b.Control.GetSubQueries().size(), 1u);
}

// Names bind through the scope's look-ups: a bound column is written with its source's
// spelling, an unbound one as typed, so the text shows where each name went.
TEST(QueryBuilderBinding, NamesBindToTheSourceTheirScopeShows) {
    struct Case {
        const char* Id;
        const char* Text;
        const char* Built;
    };
    const Case cases[] = {
        // The inner q leaves the scope with its block: the next sub-query sees the outer Q.
        {"sibling-sub-queries",
         "Select Q.a From t0 Q Where Q.a In (Select q.b From u q) And Q.b In (Select q.c From v)",
         "Select Q.a From t0 Q Where Q.a In (Select q.b From u q) And Q.b In (Select Q.c From v)"},
        // A two-part qualifier names a schema-qualified table.
        {"schema-qualifier", "Select S.T.a From s.t Inner Join s.u On s.u.id = S.T.id",
         "Select s.t.a From s.t Inner Join s.u On s.u.id = s.t.id"},
        // A derived table's query does not see its own block; the ON beside it does.
        {"derived-table", "Select q.a From t q Inner Join (Select Q.a From u) d On d.a = Q.a",
         "Select q.a From t q Inner Join (Select Q.a From u) d On d.a = q.a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        THeadlessBuilder b;
        EXPECT_EQ(b.Load(c.Text), c.Built);
    }
}

// The standing property over the statements the engine tests accept.
TEST(ModelRoundTrip, EveryAcceptedStatementLoadsAndBuildsAgain) {
    for (const std::string& text : sql92corpus::RealisticStatements())
        modeltest::ExpectModelRoundTrip(text);
    modeltest::ExpectModelRoundTrip("");
}

// The property at sizes where a walk that is not linear shows: a union of a thousand parts
// (some in brackets, both operators), a chain of a thousand joined tables (both join kinds,
// ON conditions of several conjuncts), a thousand output rows with criteria and a union of
// parts with a sub-query each.
TEST(ModelRoundTrip, LargeShapesLoadBuildAndReloadToTheSameText) {
    const int n = 1000;
    auto t = [](int i) { return "t" + std::to_string(i); };
    std::string unionText;
    for (int k = 0; k < n; ++k) {
        if (k) unionText += k % 3 ? " Union All " : " Union ";
        const bool opens = k % 100 == 10, closes = k % 100 == 12;
        unionText += (opens ? "(Select " : "Select ") + t(k) + ".a, " + t(k) + ".b From " + t(k) +
                     " Where " + t(k) + ".a > " + std::to_string(k) + (closes ? ")" : "");
    }
    std::string joinText = "Select t0.a, " + t(n - 1) + ".b From t0";
    for (int i = 1; i < n; ++i)
        joinText += (i % 7 ? " Inner Join " : " Left Outer Join ") + t(i) + " On " + t(i) +
                    ".id = " + t(i - 1) + ".id And " + t(i) + ".a > " + std::to_string(i);
    std::string rowsText = "Select ", criteria;
    for (int i = 0; i < n; ++i) {
        rowsText += (i ? ", t.a + " : "t.a + ") + std::to_string(i);
        criteria += (i ? " And t.a + " : "t.a + ") + std::to_string(i) + " > " + std::to_string(i);
    }
    rowsText += " From t Where " + criteria;
    // Each part filters through a sub-query of its own: many sub-queries of one query (fewer
    // parts: each is a query of its own, slow to check in a debug build).
    std::string subQueriesText;
    for (int k = 0; k < n / 4; ++k)
        subQueriesText += (k ? " Union All Select " : "Select ") + t(k) + ".a From " + t(k) +
                          " Where " + t(k) + ".a In (Select s.a From s Where s.b = " +
                          std::to_string(k) + ")";
    for (const std::string& text : {unionText, joinText, rowsText, subQueriesText})
        EXPECT_EQ(modeltest::ExpectModelRoundTrip(text), OneLine(text));
}

}  // namespace
