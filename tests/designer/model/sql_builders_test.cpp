// SQL builder components on a headless query builder with the SQL-92 dialect: the formatted
// text against the engine's line-wrapping writer under the same options, one refresh per batch
// of model changes, layout changes that only re-announce the text, loading from stored
// properties, and the lifetimes of builder and control in either order (run under ASan).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSQLBuilders.h"
#include "sqlengine/znStatements.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

struct Headless {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    std::unique_ptr<TznQueryBuilderBase> Control = std::make_unique<TznQueryBuilderBase>();

    Headless() {
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
    }
    ~Headless() {
        if (Control) Control->SetSyntaxProvider(nullptr);
    }
    void Load(std::string_view text) {
        Control->SetSQL(text);
        Control->GetHeadlessServices().RunDeferred();
    }
};

// Counts OnSQLUpdated.
struct Counter {
    int Count = 0;
    void Watch(TznBaseSQLBuilder& builder) {
        builder.OnSQLUpdated = [this, &builder](TznBaseSQLBuilder* sender) {
            EXPECT_EQ(sender, &builder);
            ++Count;
        };
    }
};

// What the engine's own line-wrapping writer makes of the model with the builder's options.
std::string PipedText(TznQueryBuilderBase& control, TznBaseSQLBuilder& options) {
    std::unique_ptr<TastNode> statement = control.GetMainQuery()->BuildAST();
    std::string out;
    TSQLBuilderPiped piped(out);
    piped.SetRightMargin(options.GetRightMargin());
    piped.SetKeywordFormat(options.GetKeywordFormat());
    piped.SetQuoteAllIdentifiers(options.GetQuoteAllIdentifiers());
    piped.SetMainQueryFormat(options.MainQueryFormat());
    piped.SetExpressionsSubQueryFormat(options.ExpressionsSubQueryFormat());
    piped.SetFromSubQueryFormat(options.FromSubQueryFormat());
    piped.BeginBuild();
    statement->GenerateSQL(piped, piped.MainQueryFormat());
    piped.EndBuild();
    return out;
}

const char* const Statements[] = {
    "select a, b from t",
    "select o.id, c.name as customer_name, sum(o.total) from orders o inner join customers c "
    "on o.customer_id = c.id where o.total > 100 and c.region in ('north', 'south') group by "
    "o.id, c.name having count(*) > 2 order by 3 desc",
    "select x from (select y as x from inner_t where y is not null) d where x in (select z "
    "from other where z <> 'q') union all select \"Odd Name\" from \"Weird Table\"",
};

TEST(SQLBuilderPlainText, WithoutControlTheTextIsEmptyAndRefreshStillAnnounces) {
    TznSQLBuilderPlainText builder;
    Counter updates;
    updates.Watch(builder);
    EXPECT_EQ(builder.GetSQL(), "");
    builder.Refresh();
    EXPECT_EQ(updates.Count, 1);
    EXPECT_EQ(builder.GetStatementAST(), nullptr);
    EXPECT_EQ(builder.GetSQL(), "");
    // The defaults of the published options.
    EXPECT_EQ(builder.GetRightMargin(), 80);
    EXPECT_EQ(builder.GetKeywordFormat(), zkfFirstUpper);
    EXPECT_FALSE(builder.GetQuoteAllIdentifiers());
    EXPECT_EQ(builder.GetBuilderClass(), &TznSQLBuilderPlainText::NewBuilder);
}

TEST(SQLBuilderPlainText, TextIsThePipedWriterOfTheModelUnderEachLayout) {
    struct Layout {
        const char* id;
        int margin;
        TznKeywordFormat keywords;
        bool quoteAll;
        bool compactMain;
    };
    const Layout layouts[] = {
        {"defaults", 80, zkfFirstUpper, false, false},
        {"narrow-upper", 30, zkfUpperCase, false, false},
        {"wide-lower-quoted", 200, zkfLowerCase, true, false},
        {"compact-main", 40, zkfFirstUpper, false, true},
    };
    for (const char* sql : Statements) {
        Headless h;
        h.Load(sql);
        TznSQLBuilderPlainText builder;
        builder.SetQueryBuilder(h.Control.get());
        for (const Layout& l : layouts) {
            builder.SetRightMargin(l.margin);
            builder.SetKeywordFormat(l.keywords);
            builder.SetQuoteAllIdentifiers(l.quoteAll);
            builder.MainQueryFormat().SetMainPartsFromNewLine(!l.compactMain);
            const std::string text = builder.GetSQL();
            EXPECT_EQ(text, PipedText(*h.Control, builder)) << l.id << ": " << sql;
            EXPECT_FALSE(text.empty());
            // Reading twice writes the same text again.
            EXPECT_EQ(builder.GetSQL(), text) << l.id;
        }
    }
}

TEST(SQLBuilderPlainText, BindingRefreshesOnceAndEachBatchRefreshesOnce) {
    Headless h;
    h.Load("select a from t");
    TznSQLBuilderPlainText builder;
    Counter updates;
    updates.Watch(builder);
    builder.SetQueryBuilder(h.Control.get());
    EXPECT_EQ(updates.Count, 1);
    EXPECT_NE(builder.GetSQL().find("From t"), std::string::npos);
    builder.SetQueryBuilder(h.Control.get());  // the same control: nothing
    EXPECT_EQ(updates.Count, 1);

    // A deferred load is one batch: one refresh, and the new text.
    h.Load("select b, c from u where b = 1");
    EXPECT_EQ(updates.Count, 2);
    EXPECT_EQ(builder.GetSQL(), PipedText(*h.Control, builder));
    EXPECT_NE(builder.GetSQL().find("From u"), std::string::npos);

    // Several changes inside the control's batch: one refresh at its end.
    h.Control->BeginUpdate();
    h.Control->ResetQuery();
    h.Control->ResetQuery();
    h.Control->GetMainQueryOps()->NewUnionPart();
    EXPECT_EQ(updates.Count, 2);
    h.Control->EndUpdate();
    EXPECT_EQ(updates.Count, 3);

    // Text equal to the current one loads nothing and refreshes nothing.
    h.Load("select b, c from u where b = 1");
    h.Load("SELECT  B, C FROM U WHERE B = 1");
    const int before = updates.Count;
    h.Load("SELECT  B, C FROM U WHERE B = 1");
    EXPECT_EQ(updates.Count, before);
}

TEST(SQLBuilderPlainText, LayoutChangesAnnounceTheTextWithoutRebuilding) {
    Headless h;
    h.Load("select a, b from t where a = 1");
    TznSQLBuilderPlainText builder;
    builder.SetQueryBuilder(h.Control.get());
    Counter updates;
    updates.Watch(builder);
    const TSQLSubSelectStatement* tree = builder.GetStatementAST();
    ASSERT_NE(tree, nullptr);

    builder.SetKeywordFormat(zkfUpperCase);
    EXPECT_EQ(updates.Count, 1);
    EXPECT_NE(builder.GetSQL().find("SELECT"), std::string::npos);
    builder.SetKeywordFormat(zkfUpperCase);  // unchanged value: silent
    EXPECT_EQ(updates.Count, 1);
    // A change deep inside a format reaches the component too.
    builder.MainQueryFormat().FromClauseFormat().SetNewLineAfterDatasource(
        !builder.MainQueryFormat().FromClauseFormat().NewLineAfterDatasource());
    EXPECT_EQ(updates.Count, 2);
    TSQLBuilderSelectFormat copy(nullptr);
    copy.SetMainPartsFromNewLine(false);
    builder.SetFromSubQueryFormat(copy);
    EXPECT_EQ(updates.Count, 3);
    builder.SetRightMargin(20);
    EXPECT_EQ(updates.Count, 4);
    EXPECT_EQ(builder.GetStatementAST(), tree);  // announced, never rebuilt
}

TEST(SQLBuilderPlainText, LoadingHoldsLayoutAnnouncementsUntilLoaded) {
    Headless h;
    h.Load("select a from t");
    TznSQLBuilderPlainText builder;
    Counter updates;
    updates.Watch(builder);
    builder.BeginLoading();
    builder.SetRightMargin(40);
    builder.SetKeywordFormat(zkfLowerCase);
    builder.SetQuoteAllIdentifiers(true);
    EXPECT_EQ(updates.Count, 0);
    // A refresh announces even while loading (binding refreshes at once).
    builder.SetQueryBuilder(h.Control.get());
    EXPECT_EQ(updates.Count, 1);
    builder.Loaded();
    EXPECT_FALSE(builder.IsLoading());
    EXPECT_EQ(updates.Count, 2);
    EXPECT_EQ(builder.GetSQL(), PipedText(*h.Control, builder));
    EXPECT_NE(builder.GetSQL().find("select \"a\""), std::string::npos);
}

TEST(SQLBuilderPlainText, KeptStatementHoldsNothingOfTheModel) {
    Headless h;
    h.Load(Statements[2]);
    TznSQLBuilderPlainText builder;
    builder.SetQueryBuilder(h.Control.get());
    ASSERT_GE(h.Control->GetSubQueries().size(), 2u);  // the model made sub-queries of it
    const std::string text = builder.GetSQL();

    // No proxy of a model sub-query is left in the kept statement.
    int proxies = 0;
    WalkSubtree(const_cast<TSQLSubSelectStatement*>(builder.GetStatementAST()),
                [&proxies](TastExtender* node) {
                    if (dynamic_cast<TSQLSubSelectStatementProxy*>(node)) ++proxies;
                });
    EXPECT_EQ(proxies, 0);

    // The model goes entirely; the kept text is still whole and reads without touching it.
    h.Control.reset();
    EXPECT_EQ(builder.GetQueryBuilder(), nullptr);
    EXPECT_EQ(builder.GetSQL(), text);
    builder.Refresh();
    EXPECT_EQ(builder.GetSQL(), "");
}

TEST(SQLBuilderPlainText, BuilderAndControlMayGoInEitherOrder) {
    Headless h;
    h.Load("select a from t");
    {
        TznSQLBuilderPlainText first, second;
        first.SetQueryBuilder(h.Control.get());
        second.SetQueryBuilder(h.Control.get());
        EXPECT_EQ(h.Control->GetSQLBuilders().size(), 2u);
    }
    // Both left the control when they went; a later change reaches nobody freed.
    EXPECT_TRUE(h.Control->GetSQLBuilders().empty());
    h.Load("select b from u");

    // Moving to another control leaves the first one; the new tree replaces the old.
    Headless other;
    other.Load("select z from w");
    TznSQLBuilderPlainText builder;
    Counter updates;
    updates.Watch(builder);
    builder.SetQueryBuilder(h.Control.get());
    builder.SetQueryBuilder(other.Control.get());
    EXPECT_TRUE(h.Control->GetSQLBuilders().empty());
    EXPECT_EQ(other.Control->GetSQLBuilders().size(), 1u);
    EXPECT_NE(builder.GetSQL().find("From w"), std::string::npos);
    h.Load("select changed from elsewhere");
    EXPECT_EQ(updates.Count, 2);

    // The control goes first: the builder forgets it, and binding again works.
    other.Control->SetSyntaxProvider(nullptr);
    other.Control.reset();
    EXPECT_EQ(builder.GetQueryBuilder(), nullptr);
    builder.SetQueryBuilder(h.Control.get());
    EXPECT_NE(builder.GetSQL().find("elsewhere"), std::string::npos);
    builder.SetQueryBuilder(nullptr);
    EXPECT_TRUE(h.Control->GetSQLBuilders().empty());
    EXPECT_NE(builder.GetSQL().find("elsewhere"), std::string::npos);  // kept until Refresh
}

}  // namespace
