// The model's rebuilt FROM and WHERE mean what the original statement meant: both texts run on
// a small in-memory SQLite database and give the same rows; after a datasource is removed, the
// rebuilt text gives the rows of the statement written by hand without it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "model_test_support.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znStatements.h"
#include "sqlite_database.h"
#include "tests/designer/model/stand_in_part.h"

namespace {

using modeltest::THeadlessBuilder;

using TPart = TStandInPart;

// The tables the statements run on.
class TDatabase : public modeltest::TSQLiteDatabase {
public:
    // The rows make each join kind give its own result: a4 has a null k, b has id 2 twice (k 99
    // and k 20), b's id 5 has no row in a, and c's keys 77 and 99 match no k of a.
    TDatabase()
        : TSQLiteDatabase(
              "create table a (id integer, k integer, v text);"
              "create table b (id integer, k integer, w text);"
              "create table c (k integer, z text);"
              "insert into a values (1, 10, 'a1'), (2, 20, 'a2'), (3, 30, 'a3'), (4, null, 'a4');"
              "insert into b values (1, 10, 'b1'), (2, 99, 'b2'), (2, 20, 'b2x'), (5, 30, 'b5');"
              "insert into c values (10, 'c10'), (30, 'c30'), (99, 'c99'), (77, 'c77');") {}
};

// Loads the statement's FROM and WHERE into the model, lets edit change it, and gives the text
// the model builds.
template <class Edit>
std::string Rebuilt(const std::string& text, Edit edit) {
    // Each call builds its own headless control, so nothing a case does to a model reaches the
    // next case.
    THeadlessBuilder b;
    std::unique_ptr<TSQLSelectStatement> statement = b.Control.Parse(text);
    auto part = TznQueryBuilderControlOwner::CreateRoot<TPart>(&b.Control);
    // The statement's first item is taken to be a plain select block. Its FROM and WHERE are moved
    // out of it here, and the block holds neither until the rebuilt clause and condition are put
    // back below.
    auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
    auto* from = TznQueryBuilderControlOwner::Create<TznFromClause>(part.get());
    from->LoadFromAST(std::move(block->FromClause));
    // ExtractLinks turns the join conditions of the FROM into links. ExtractLinksFromWhere then
    // takes the joining conditions out of the WHERE and returns the rest, which is kept to be
    // joined again after the edit.
    from->ExtractLinks();
    bool found = false;
    std::unique_ptr<TSQLExpressionItem> where =
        from->ExtractLinksFromWhere(std::move(block->Where), found);
    // The edit runs after the links exist and before anything is rebuilt, so a removed datasource
    // takes its links with it in both the rebuilt FROM and the rebuilt WHERE.
    edit(*from);
    block->FromClause.reset(dynamic_cast<TSQLFromClause*>(from->BuildAST().release()));
    // AddLinksToWhere puts the links that belong in the WHERE back together with the condition
    // left over from the extraction.
    block->Where = from->AddLinksToWhere(std::move(where));
    std::string built = statement->GetSQL();
    statement.reset();
    TznQueryBuilderControlOwner::FreeRoot(std::move(part));
    return built;
}

TEST(ModelMeaning, RebuiltJoinsReturnTheSameRows) {
    const char* const texts[] = {
        "select a.v, b.w from a inner join b on a.id = b.id and b.k > 10",
        "select a.v, b.w from a left join b on a.id = b.id and a.k = b.k",
        "select a.v, c.z from a right join c on a.k = c.k",
        "select a.v, c.z from a full outer join c on a.k = c.k",
        "select a.v, b.w, c.z from a inner join b on a.id = b.id left join c on b.k = c.k",
        "select a.v, b.w, c.z from a left join (b inner join c on b.k = c.k) on a.id = b.id",
        "select a.v, b.w, c.z from a, b, c where a.id = b.id and b.k = c.k and a.v <> 'a3'",
        "select a.v, b.w from a, b where a.id = b.id or a.k = b.k",
        "select a.v, c.z from a cross join c where c.k > 50",
    };
    TDatabase db;
    for (const char* text : texts) {
        // An edit that does nothing makes this a plain round trip: the rebuilt text must select
        // the same rows as the text it came from.
        const std::string built = Rebuilt(text, [](TznFromClause&) {});
        EXPECT_EQ(db.Rows(built), db.Rows(text)) << text << "\nbuilt: " << built;
    }
}

TEST(ModelMeaning, AfterARemovalTheRowsAreThoseOfTheStatementWithoutIt) {
    struct Case {
        const char* id;
        const char* text;
        // The index into the list GetDatasources gives, in FROM order: 0 is a, 1 is b, 2 is c.
        int remove;
        const char* expected;
    };
    const Case cases[] = {
        {"middle-of-chain",
         "select a.v, c.z from a inner join b on a.id = b.id left join c on a.k = c.k", 1,
         "select a.v, c.z from a left join c on a.k = c.k"},
        {"partner-of-next",
         "select b.w, c.z from a inner join b on a.id = b.id inner join c on a.k = c.k", 0,
         "select b.w, c.z from b, c"},
        {"where-joined", "select a.v, c.z from a, b, c where a.id = b.id and a.k = c.k", 1,
         "select a.v, c.z from a, c where a.k = c.k"},
    };
    TDatabase db;
    for (const Case& c : cases) {
        const std::string built = Rebuilt(c.text, [&](TznFromClause& from) {
            std::vector<TznDatasource*> all;
            from.GetDatasources(all);
            // at throws on an index past the list, so a case with a wrong index fails loudly.
            all.at(size_t(c.remove))->Delete();
        });
        // In middle-of-chain, removing b (index 1) drops the inner join on a.id = b.id and keeps
        // the left join to c. In partner-of-next, removing a drops both conditions, which leaves b
        // and c with no condition between them, as in "from b, c".
        EXPECT_EQ(db.Rows(built), db.Rows(c.expected)) << c.id << "\nbuilt: " << built;
    }
}

}  // namespace
