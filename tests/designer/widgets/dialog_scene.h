// A shown query builder control whose first SELECT block's FROM (and, when asked, the links of
// its WHERE) lives in the model under a stand-in union part, for the property dialog tests. The
// scene ends with the standing check: the statement it builds parses again and SQLite prepares
// it on a database holding the tables the cases use.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/stand_in_part.h"
#include "tests/sqlengine/fake_metadata.h"
#include "gui_input.h"

namespace dialogtest {

// A stand-in union part: what the datasources find as their part.
using TPart = TStandInPart;

// A dialect that writes outer joins as marks in WHERE.
class TWhereOuterJoinSyntax : public TznSQL92SyntaxProvider {
public:
    bool SupportsOuterJoinsInWhere() const override { return true; }
};

inline void ExpectSQLitePrepares(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db,
                           "create table a (id integer, x integer, y integer, t integer);"
                           "create table b (id integer, x integer, y integer, v integer);"
                           "create table c (id integer, x integer, y integer, w integer);",
                           nullptr, nullptr, &error),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in: " << sql;
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// The fake provider, and, when asked, the columns of the tables a, b and c as SQLite has them
// for the text of any source over them ("select * from b y").
struct TTableMetadata : TFakeMetadata {
    bool KnowsTables = false;
    std::vector<std::string> OpenDataset(std::string_view text) override {
        const std::string_view prefix = "select * from ";
        if (KnowsTables && text.starts_with(prefix) && text.size() > prefix.size()) {
            Asked.emplace_back(text);
            const char table = text[prefix.size()];
            if (table >= 'a' && table <= 'c' &&
                (text.size() == prefix.size() + 1 || text[prefix.size() + 1] == ' '))
                return {"id", "x", "y", std::string(1, "tvw"[table - 'a'])};
        }
        return TFakeMetadata::OpenDataset(text);
    }
};

struct TScene {
    std::unique_ptr<TznSQL92SyntaxProvider> Syntax;
    TTableMetadata Metadata;
    QWidget Window;
    TznQueryBuilder* Control;
    std::unique_ptr<TSQLSelectStatement> Statement;
    std::unique_ptr<TPart> Part;
    TznFromClause* From = nullptr;
    std::unique_ptr<TSQLExpressionItem> Where;
    bool WhereLinks;
    bool StandingCheck = true;

    // knownFields: the sources' field lists are the tables' columns (else they are unknown).
    explicit TScene(const std::string& text, bool whereLinks = false,
                    std::unique_ptr<TznSQL92SyntaxProvider> syntax = nullptr,
                    bool knownFields = false)
        : Syntax(syntax ? std::move(syntax) : std::make_unique<TznSQL92SyntaxProvider>()),
          WhereLinks(whereLinks) {
        Metadata.KnowsTables = knownFields;
        Window.resize(640, 480);
        auto* layout = new QHBoxLayout(&Window);
        Control = new TznQueryBuilder(&Window);
        layout->addWidget(Control);
        Control->SetSyntaxProvider(Syntax.get());
        Control->SetMetadataProvider(&Metadata);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Part = TznQueryBuilderControlOwner::CreateRoot<TPart>(Control);
        Statement = Control->Parse(text);
        Load();
    }
    ~TScene() {
        if (StandingCheck) {
            const std::string sql = Build();
            EXPECT_NO_THROW(Syntax->ParseSelectStatement(sql)) << sql;
            ExpectSQLitePrepares(sql);
        }
        Statement.reset();
        Where.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(Part));
        delete Control;
    }
    TSQLSubQuerySelectExpression* Block() const {
        return dynamic_cast<TSQLSubQuerySelectExpression*>(Statement->GetItems(0));
    }
    void Load() {
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part.get());
        From->LoadFromAST(std::move(Block()->FromClause));
        From->ExtractLinks();
        Where = std::move(Block()->Where);
        if (WhereLinks) {
            bool found = false;
            Where = From->ExtractLinksFromWhere(std::move(Where), found);
        }
    }
    // The statement as the model builds it; the model is loaded again from it afterwards.
    std::string Build() {
        std::unique_ptr<TastNode> built = From->BuildAST();
        Block()->FromClause.reset(dynamic_cast<TSQLFromClause*>(built.release()));
        Block()->Where = From->AddLinksToWhere(std::move(Where));
        std::string sql = Statement->GetSQL();
        Load();
        return sql;
    }
    TznDatasource* Datasource(int index) {
        std::vector<TznDatasource*> all;
        From->GetDatasources(all);
        return all.at(size_t(index));
    }
    // Every link of the FROM tree, nested groups first as the model stores them.
    std::vector<TznLink*> Links() {
        std::vector<TznLink*> links;
        std::vector<TznDatasourceGroup*> groups{From};
        for (size_t g = 0; g < groups.size(); ++g) {
            for (int i = 0; i < groups[g]->GetItemCount(); ++i)
                if (auto* nested = dynamic_cast<TznDatasourceGroup*>(groups[g]->GetItem(i)))
                    groups.push_back(nested);
            for (int i = 0; i < groups[g]->GetLinkCount(); ++i)
                links.push_back(groups[g]->GetLink(i));
        }
        return links;
    }
};

using gui::WhenModal;

}  // namespace dialogtest
