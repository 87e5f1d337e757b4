// The query model on real databases, read through the data layer's metadata provider: the demo
// shop in SQLite and on the PostgreSQL test server (its second schema "stock", and a table
// whose names only their delimited spelling reaches). A table of realistic statements times a
// table of the edits the designer makes; after every step of every edit the built text parses
// again, reloads to itself, both databases prepare and run it (a union part left without a
// table aside), and an edit that keeps the meaning returns the rows the statement returned.
// Small shipping and music tables added to both serve edits whose meaning is known: after each
// step the text returns the rows of the statement the edit describes. The model reads its
// metadata from each database in turn. Last, the twin property: random edit runs over generated
// join statements, each edit made also on a model loaded from the text before it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "activex/znADOMetaProvider.h"
#include "db_test_support.h"
#include "designer/model/znLink.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "fuzz/model_roundtrip.h"
#include "tests/designer/model/model_test_support.h"

namespace {

using fuzzcheck::THeadlessModel;
using modeltest::DatasourcesOf;
using modeltest::LinksOf;
using modeltest::PartsOf;

const char* const MixedCaseScript =
    TESSALY_SOURCE_DIR "/tests/designer/model/database/mixed_case.sql";
const char* const JoinTablesScript =
    TESSALY_SOURCE_DIR "/tests/designer/model/database/join_tables.sql";

// One database: a connection the statements run on and the metadata provider over it.
struct TDatabase {
    std::string Id;
    TADOConnection Connection;
    TznADOMetadataProvider Metadata;

    void Open(const std::string& connectionString) {
        Connection.SetConnectionString(connectionString);
        Connection.Open();
        Metadata.SetConnection(&Connection);
    }
    // The rows as sorted lines; raises EADOError with the database's message when it refuses.
    std::vector<std::string> Rows(const std::string& sql) {
        std::vector<std::string> rows = OrderedRows(sql);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The rows as lines, in the order the database gives them.
    std::vector<std::string> OrderedRows(const std::string& sql) {
        TADORecordset data = Connection.ExecuteQuery(sql, 0);
        std::vector<std::string> rows;
        for (const auto& row : data.Rows) {
            std::string line;
            for (const TADOValue& value : row) line += (value ? *value : "NULL") + "|";
            rows.push_back(line);
        }
        return rows;
    }
};

// Both databases for the whole run: the demo copy with the mixed-case table added, and the
// PostgreSQL server started with it, stopped whatever the outcome.
class TDatabases : public testing::Environment {
public:
    static TDatabases* Instance;
    TDatabase Sqlite, Postgres;

    void SetUp() override {
        std::stringstream script;
        for (const char* path : {MixedCaseScript, JoinTablesScript}) {
            std::ifstream in(path);
            script << in.rdbuf() << "\n";
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(dbtest::DemoDatabase().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, script.str().c_str(), nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << message;
        Sqlite.Id = "sqlite";
        Sqlite.Open(dbtest::SqliteConnectionString());

        dbtest::RegisterOdbcDrivers();
        Server.Start({MixedCaseScript, JoinTablesScript});
        Postgres.Id = "postgres";
        Postgres.Open(Server.ConnectionString());
        Instance = this;
    }
    void TearDown() override {
        Instance = nullptr;
        Postgres.Connection.Close();
        Sqlite.Connection.Close();
        Server.Stop();
    }

private:
    dbtest::TPostgresServer Server;
};

TDatabases* TDatabases::Instance = nullptr;
[[maybe_unused]] testing::Environment* const DatabasesEnvironment =
    testing::AddGlobalTestEnvironment(new TDatabases);

// Where a statement runs: both databases; PostgreSQL alone for its grammar (SQLite has no
// bracketed union members), with the metadata of either; PostgreSQL alone with its own
// metadata (its "stock" schema).
enum class TWhere { Both, PostgresGrammar, PostgresSchema };

struct TStatement {
    const char* Id;
    const char* Sql;
    TWhere Where = TWhere::Both;
};

// Realistic statements over the shop; the ids name the fault a statement once showed.
const TStatement Statements[] = {
    {"inner-joins",
     "select c.name as customer, o.order_id, p.name as product, l.quantity from customers c "
     "inner join orders o on o.customer_id = c.customer_id inner join order_lines l on "
     "l.order_id = o.order_id inner join products p on p.product_id = l.product_id where "
     "l.quantity > 1 order by o.order_id desc, c.name"},
    {"outer-join-with-a-filter-in-on",
     "select s.name, p.name from suppliers s left join products p on p.supplier_id = "
     "s.supplier_id and p.price > 8"},
    {"bracketed-join",
     "select k.name, p.name, s.country from categories k left join (products p inner join "
     "suppliers s on s.supplier_id = p.supplier_id) on p.category_id = k.category_id"},
    {"three-table-link",
     "select o.order_id, l.line_no from customers c inner join orders o on o.customer_id = "
     "c.customer_id inner join order_lines l on l.order_id + c.customer_id = o.order_id + "
     "o.customer_id"},
    {"self-join",
     "select c.name, r.name as referrer from customers c left join customers r on "
     "r.customer_id = c.referred_by"},
    {"union-ordered-by-name",
     "select name from customers union select name from suppliers order by name"},
    {"bracketed-union-ordered-by-place",
     "(select name, email from customers) union all (select name, country from suppliers except "
     "select name, email from customers where email is null) order by 1",
     TWhere::PostgresGrammar},
    {"union-ordered-by-alias",
     "select name as title, price from products union select name, 0 from categories order by "
     "title desc"},
    {"sub-queries-in-where",
     "select name from products where category_id in (select category_id from categories where "
     "name = 'Tea') and price > (select avg(price) from products)"},
    {"correlated-exists",
     "select c.name from customers c where exists (select * from orders o where o.customer_id = "
     "c.customer_id)"},
    {"derived-table",
     "select t.customer_id, t.total from (select o.customer_id, sum(l.quantity) as total from "
     "orders o inner join order_lines l on l.order_id = o.order_id group by o.customer_id) t "
     "where t.total > 1"},
    {"aggregates-in-expressions",
     "select p.name, sum(l.quantity) * 2 as doubled from products p inner join order_lines l on "
     "l.product_id = p.product_id group by p.name having sum(l.quantity) / 2 >= 1 order by "
     "doubled desc"},
    {"order-by-an-alias-named-like-a-column",
     "select product_id, sum(quantity) as quantity from order_lines group by product_id order "
     "by quantity desc"},
    {"order-by-places", "select name, price from products order by 2 desc, 1"},
    {"all-columns-of-an-aliased-copy",
     "select products.* from products, products p2 where products.product_id = 1 and "
     "p2.product_id = 2"},
    {"delimited-mixed-case-names",
     "select oi.\"Qty\", p.name from \"OrderItem\" oi inner join products p on p.product_id = "
     "oi.\"ProductId\" where oi.\"UnitPrice\" > 5"},
    {"nested-or-and",
     "select name from products where (price > 10 or category_id = 2) or (supplier_id = 1 and "
     "price < 7)"},
    {"second-schema",
     "select p.name, s.warehouse, s.quantity from public.products p inner join stock.bin_stock s "
     "on s.product_id = p.product_id where s.quantity > 10",
     TWhere::PostgresSchema},
    {"intersect", "select customer_id from customers intersect select customer_id from orders"},
    {"intersect-of-three",
     "select product_id from order_lines intersect select product_id from products intersect "
     "select product_id from products where price > 7"},
    {"union-all-of-three",
     "select customer_id from orders union all select customer_id from customers union all "
     "select referred_by from customers where referred_by is not null"},
    {"union-all-then-except",
     "select name from customers union all select name from suppliers except select name from "
     "customers where email is null"},
    {"outer-join-after-a-one-table-filter",
     "select p.name, l.line_no from orders o inner join order_lines l on l.order_id = o.order_id "
     "and l.quantity > 1 right join products p on p.product_id = l.product_id"},
    {"outer-joins-that-filter-their-own-tables",
     "select e.last_name, s.company_name, o.order_id, a.title from employees e inner join "
     "shippers s on s.shipper_id = e.employee_id right join shipped_orders o on o.freight > 100 "
     "left join album a on a.album_id > 2"},
    {"tables-without-schema-on-the-server",
     "select o.order_id, c.name from orders o inner join customers c on c.customer_id = "
     "o.customer_id where o.ordered_on > '2026-01-01'",
     TWhere::PostgresSchema},
};

// What one statement under one metadata source checks after every step of an edit.
class TRun {
public:
    TRun(TDatabase& metadata, const TStatement& statement, std::vector<TDatabase*> targets)
        : Metadata(metadata), Statement(statement), Targets(std::move(targets)) {
        for (TDatabase* db : Targets) {
            try {
                Baseline[db->Id] = db->Rows(statement.Sql);
            } catch (const std::exception& e) {
                ADD_FAILURE() << db->Id << " refuses the statement itself: " << e.what();
            }
        }
    }

    // A freshly loaded model of the statement.
    std::unique_ptr<THeadlessModel> Load() {
        auto model = std::make_unique<THeadlessModel>(Metadata.Metadata);
        model->Load(Statement.Sql);
        return model;
    }

    // The standing checks on the model's text after one step of an edit. keepsMeaning: the
    // rows are the statement's. sameColumns: every union part still has the statement's
    // columns. catalogueNames: the edit wrote names as the metadata's own database spells them.
    void Check(THeadlessModel& model, bool keepsMeaning, bool sameColumns, const std::string& step,
               bool catalogueNames = false) {
        SCOPED_TRACE(step);
        const std::string text = model.Control.GetSQL();
        try {
            model.Syntax.ParseSelectStatement(text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "does not parse: " << text << "\n" << e.what();
            return;
        }
        THeadlessModel again(Metadata.Metadata);
        EXPECT_EQ(again.Load(text), text) << "reloaded";
        // A union part left without a table builds an empty query, one left without an output
        // an empty select list; its column list is the user's to fill. An output switched off
        // in a union leaves its parts with different columns until it is switched on again.
        bool bracketed = false;
        for (TznUnionSubQuery* part : PartsOf(model.Control)) {
            if (DatasourcesOf(*part).empty() || part->GetSelectList()->OutputRows().empty())
                return;
            bracketed = bracketed || part->GetParentGroup() != part->GetOwningQuery();
        }
        if (!sameColumns && PartsOf(model.Control).size() > 1) return;
        for (TDatabase* db : Targets) {
            // Names from one catalogue are spelled for that database; SQLite's grammar has no
            // bracketed union members.
            if (catalogueNames && db != &Metadata) continue;
            if (bracketed && db->Id == "sqlite") continue;
            try {
                const std::vector<std::string> rows = db->Rows(text);
                if (keepsMeaning) {
                    EXPECT_EQ(rows, Baseline[db->Id]) << db->Id << ": " << text;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << db->Id << " refuses: " << text << "\n" << e.what();
            }
        }
    }

    TDatabase& Metadata;
    const TStatement& Statement;

private:
    std::vector<TDatabase*> Targets;
    std::map<std::string, std::vector<std::string>> Baseline;
};

// One kind of edit: how many places of a loaded statement it applies to, and the edit at a
// place, which checks each of its steps.
struct TEdit {
    const char* Id;
    std::function<int(THeadlessModel&)> Count;
    std::function<void(THeadlessModel&, int, TRun&)> Apply;
};

TznUnionSubQuery* FirstPart(THeadlessModel& m) { return PartsOf(m.Control).front(); }

// The union operators of a text in the order they are written, brackets aside.
std::vector<std::string> OperatorSequence(THeadlessModel& m, const std::string& text) {
    std::vector<std::string> operators;
    std::unique_ptr<TSQLSelectStatement> statement = m.Syntax.ParseSelectStatement(text);
    std::function<void(const TSQLSubQueryExpressions&)> walk =
        [&](const TSQLSubQueryExpressions& group) {
            for (int i = 0; i < group.GetCount(); ++i) {
                const TSQLSubQueryExpression* member = group.GetItems(i);
                if (i > 0) operators.push_back(member->GetOperatorSQL());
                if (auto* nested = dynamic_cast<const TSQLSubQueryExpressions*>(member))
                    walk(*nested);
            }
        };
    walk(*statement);
    return operators;
}

// Every operator is the same one of those whose parts may stand in any order.
bool OneCommutativeOperator(const std::vector<std::string>& operators) {
    for (const std::string& op : operators)
        if (op != operators.front() || (op != "Union" && op != "Union All" && op != "Intersect"))
            return false;
    return true;
}

std::vector<TznDatasource*> AllDatasources(THeadlessModel& m) {
    std::vector<TznDatasource*> all;
    for (TznUnionSubQuery* part : PartsOf(m.Control))
        for (TznDatasource* datasource : DatasourcesOf(*part)) all.push_back(datasource);
    return all;
}

std::vector<TznLink*> AllLinks(THeadlessModel& m) {
    std::vector<TznLink*> all;
    for (TznUnionSubQuery* part : PartsOf(m.Control))
        for (TznLink* link : LinksOf(*part)) all.push_back(link);
    return all;
}

// The rows that are written in the SELECT list, part by part.
std::vector<TznSelectItem*> OutputRows(THeadlessModel& m) {
    std::vector<TznSelectItem*> rows;
    for (TznUnionSubQuery* part : PartsOf(m.Control))
        for (TznSelectItem* row : part->GetSelectList()->OutputRows())
            if (row->GetExpressionItem()) rows.push_back(row);
    return rows;
}

// The object datasources of the first part.
std::vector<TznDatasource*> ObjectDatasources(THeadlessModel& m) {
    std::vector<TznDatasource*> objects;
    for (TznDatasource* datasource : DatasourcesOf(*FirstPart(m)))
        if (dynamic_cast<TznDataSourceObject*>(datasource) && datasource->GetObjectName())
            objects.push_back(datasource);
    return objects;
}

// Rows whose expression or criteria hold a sub-query.
std::vector<TznSelectItem*> RowsWithSubQueries(THeadlessModel& m) {
    std::vector<TznSelectItem*> rows;
    for (TznUnionSubQuery* part : PartsOf(m.Control)) {
        TznSelectList* list = part->GetSelectList();
        for (int i = 0; i < list->Count(); ++i)
            if (!list->Items(i)->GetAllSubQueryProxies().empty()) rows.push_back(list->Items(i));
    }
    return rows;
}

// Adds a table the way the object tree's double click does: the datasource, then its links.
void AddWithLinks(TznUnionSubQuery& part, const std::string& name) {
    TznDatasource* added = part.AddObject(name);
    ASSERT_NE(added, nullptr) << name;
    part.CreateLinksFromForeignKeys(added);
}

const TEdit Edits[] = {
    {"reload", [](THeadlessModel&) { return 1; },
     [](THeadlessModel& m, int, TRun& run) { run.Check(m, true, true, "loaded"); }},
    {"remove-datasource", [](THeadlessModel& m) { return int(AllDatasources(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         AllDatasources(m).at(size_t(i))->Free();
         run.Check(m, false, true, "removed");
     }},
    {"remove-link", [](THeadlessModel& m) { return int(AllLinks(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         AllLinks(m).at(size_t(i))->Free();
         run.Check(m, false, true, "removed");
     }},
    {"output-off-and-on", [](THeadlessModel& m) { return int(OutputRows(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         TznSelectItem* row = OutputRows(m).at(size_t(i));
         row->SetOutput(false);
         run.Check(m, false, false, "off");
         row->SetOutput(true);
         run.Check(m, true, true, "on again");
     }},
    {"add-present-table-again", [](THeadlessModel& m) { return int(ObjectDatasources(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         const std::string name =
             ObjectDatasources(m).at(size_t(i))->GetObjectName()->GetQuotedText();
         AddWithLinks(*FirstPart(m), name);
         run.Check(m, false, true, "added " + name, true);
     }},
    {"add-related-table", [](THeadlessModel& m) { return int(ObjectDatasources(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         TznDatasource* datasource = ObjectDatasources(m).at(size_t(i));
         TSQLMetadataRelations relations;
         m.Syntax.LoadRelations(&run.Metadata.Metadata, *datasource->GetObjectName(), relations);
         for (const auto& relation : relations) {
             const bool primary =
                 m.Syntax.SameObjectName(*datasource->GetObjectName(), *relation->PrimaryKeyObject);
             const TSQLQualifiedName& partner =
                 primary ? *relation->ForeignKeyObject : *relation->PrimaryKeyObject;
             AddWithLinks(*FirstPart(m), partner.GetQuotedText());
             run.Check(m, false, true, "added " + partner.GetQuotedText(), true);
             return;
         }
     }},
    {"rename-alias", [](THeadlessModel& m) { return int(OutputRows(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         TznSelectItem* row = OutputRows(m).at(size_t(i));
         if (!row->CanHaveAlias()) return;
         row->SetAliasText("renamed_column");
         run.Check(m, true, true, "renamed");
     }},
    {"inner-join-to-inner", [](THeadlessModel& m) { return int(AllLinks(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         TznLink* link = AllLinks(m).at(size_t(i));
         if (link->LeftAllRows || link->RightAllRows || link->IsInWhere()) return;
         link->SetJoinKind(TSQLJoinKindInner::StaticClass());
         run.Check(m, true, true, "inner again");
     }},
    {"change-join-kind", [](THeadlessModel& m) { return int(AllLinks(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         TznLink* link = AllLinks(m).at(size_t(i));
         const bool outer = link->LeftAllRows || link->RightAllRows;
         link->SetJoinKind(outer ? TSQLJoinKindInner::StaticClass()
                                 : TSQLJoinKindLeft::StaticClass());
         run.Check(m, false, true, outer ? "inner" : "left");
     }},
    {"move-union-part", [](THeadlessModel& m) { return int(PartsOf(m.Control).size()) * 2; },
     [](THeadlessModel& m, int i, TRun& run) {
         // Any move keeps the operators in their places; among parts joined by one operator
         // that does not care for the order, it keeps the rows too.
         const std::vector<std::string> before = OperatorSequence(m, m.Control.GetSQL());
         TznUnionSubQuery* part = PartsOf(m.Control).at(size_t(i / 2));
         if (i % 2)
             part->MoveForward();
         else
             part->MoveBackward();
         EXPECT_EQ(OperatorSequence(m, m.Control.GetSQL()), before) << m.Control.GetSQL();
         run.Check(m, !before.empty() && OneCommutativeOperator(before), true,
                   i % 2 ? "forward" : "backward");
     }},
    {"bracket-and-unbracket",
     [](THeadlessModel& m) {
         return PartsOf(m.Control).size() > 1 ? int(PartsOf(m.Control).size()) : 0;
     },
     [](THeadlessModel& m, int i, TRun& run) {
         TznUnionGroup* group = PartsOf(m.Control).at(size_t(i))->EncloseWithBrackets();
         ASSERT_NE(group, nullptr);
         run.Check(m, true, true, "bracketed");
         group->RemoveBrackets();
         run.Check(m, true, true, "unbracketed");
     }},
    {"remove-sub-query", [](THeadlessModel& m) { return int(RowsWithSubQueries(m).size()); },
     [](THeadlessModel& m, int i, TRun& run) {
         RowsWithSubQueries(m).at(size_t(i))->Delete();
         run.Check(m, false, true, "removed");
     }},
};

// A database that folds bare names reaches a name with the other case only delimited, and the
// model's names from its catalogue say so; SQLite compares names without regard to case.
TEST(ModelOnDatabases, TheCatalogueTellsWhichNamesNeedDelimiters) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    TDatabases& dbs = *TDatabases::Instance;
    EXPECT_FALSE(dbs.Sqlite.Metadata.NameNeedsDelimiters("OrderItem"));
    EXPECT_TRUE(dbs.Postgres.Metadata.NameNeedsDelimiters("OrderItem"));
    EXPECT_FALSE(dbs.Postgres.Metadata.NameNeedsDelimiters("order_lines"));
    // Added from the catalogue, with its field rows and its foreign-key links.
    THeadlessModel m(dbs.Postgres.Metadata);
    m.Load("select name from public.products");
    TznUnionSubQuery& part = *PartsOf(m.Control).front();
    TznObjectNameList tables;
    m.Control.GetMetadataLists().GetTables(tables, false);
    auto entry = std::find_if(tables.begin(), tables.end(), [](const TznObjectNameItem& t) {
        return t.Text == "public.OrderItem";
    });
    ASSERT_NE(entry, tables.end());
    AddWithLinks(part, entry->Object->GetQuotedText());
    part.GetSelectList()->AddFieldRow(DatasourcesOf(part).back(), "UnitPrice");
    const std::string text = m.Control.GetSQL();
    EXPECT_EQ(
        text,
        "Select public.products.name, public.\"OrderItem\".\"UnitPrice\" From public.products "
        "Inner Join public.\"OrderItem\" On public.products.product_id = "
        "public.\"OrderItem\".\"ProductId\"");
    EXPECT_NO_THROW(dbs.Postgres.Rows(text)) << text;
}

// The name the object list gives a table (schema-qualified, delimited where needed).
std::string ListedName(THeadlessModel& m, const std::string& text) {
    TznObjectNameList tables;
    m.Control.GetMetadataLists().GetTables(tables, false);
    for (const TznObjectNameItem& table : tables)
        if (table.Text == text) return table.Object->GetQuotedText();
    ADD_FAILURE() << "not listed: " << text;
    return text;
}

// On the server a name without its schema and the name the object list gives are one table:
// foreign keys link them, wherever the table is added and whichever side names the schema.
TEST(ModelOnDatabases, ForeignKeysLinkTablesNamedWithOrWithoutTheirSchema) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    TDatabase& pg = TDatabases::Instance->Postgres;
    struct Case {
        const char* id;
        const char* text;
        bool inSubQuery;    // the table goes into the first sub-query
        const char* added;  // as the object list names it, or as written when it has no dot
        const char* meant;  // a statement with the rows the result must return
    };
    const Case cases[] = {
        {"listed-name-beside-a-bare-one", "Select o.order_id From orders o", false,
         "public.customers",
         "select o.order_id from orders o inner join customers on customers.customer_id = "
         "o.customer_id"},
        {"bare-name-beside-a-qualified-one", "Select o.order_id From public.orders o", false,
         "customers",
         "select o.order_id from orders o inner join customers on customers.customer_id = "
         "o.customer_id"},
        {"across-two-schemas", "Select s.quantity From stock.bin_stock s", false, "products",
         "select s.quantity from stock.bin_stock s inner join products p on p.product_id = "
         "s.product_id"},
        {"into-a-sub-query",
         "Select c.name From customers c Where Exists (Select * From orders o Where "
         "o.customer_id = c.customer_id)",
         true, "public.order_lines",
         "select c.name from customers c where exists (select * from orders o inner join "
         "order_lines l on l.order_id = o.order_id where o.customer_id = c.customer_id)"},
        {"a-third-copy-of-a-self-joined-table",
         "Select c.name From customers c Left Join customers r On r.customer_id = c.referred_by",
         false, "public.customers", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        THeadlessModel m(pg.Metadata);
        m.Load(c.text);
        TznUnionSubQuery* part = FirstPart(m);
        if (c.inSubQuery) {
            auto* sub = dynamic_cast<TznSubQuery*>(m.Control.GetSubQueries().back());
            ASSERT_NE(sub, nullptr);
            part = sub->FirstUnionPart();
        }
        const std::string name =
            std::string(c.added).find('.') == std::string::npos ? c.added : ListedName(m, c.added);
        const size_t links = LinksOf(*part).size();
        TznDatasource* added = part->AddObject(name);
        ASSERT_NE(added, nullptr);
        part->CreateLinksFromForeignKeys(added);
        EXPECT_GT(LinksOf(*part).size(), links) << m.Control.GetSQL();
        const std::string text = m.Control.GetSQL();
        EXPECT_EQ(text.find("Cross Join"), std::string::npos) << text;
        THeadlessModel again(pg.Metadata);
        EXPECT_EQ(again.Load(text), text);
        try {
            const std::vector<std::string> rows = pg.Rows(text);
            if (c.meant) {
                EXPECT_EQ(rows, pg.Rows(c.meant)) << text;
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused: " << text << "\n" << e.what();
        }
    }
    // The object list marks a table named without its schema as a table.
    THeadlessModel m(pg.Metadata);
    m.Load("Select o.order_id From orders o");
    const TSQLDatabaseObject* orders = DatasourcesOf(*FirstPart(m)).front()->GetObjectName();
    ASSERT_NE(orders, nullptr);
    ListedName(m, "public.orders");  // the lists are read
    EXPECT_TRUE(m.Control.GetMetadataLists().IsTable(*orders));
    EXPECT_EQ(pg.Metadata.GetDefaultSchema(), "public");
    EXPECT_EQ(TDatabases::Instance->Sqlite.Metadata.GetDefaultSchema(), "main");
}

// A derived table is built step by step: a state the database cannot describe yet leaves the
// field list empty and is reported through the control's event; the edit itself goes through.
TEST(ModelOnDatabases, ADerivedTableIsBuiltStepByStepWithoutAborts) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    for (TDatabase* db : {&TDatabases::Instance->Sqlite, &TDatabases::Instance->Postgres}) {
        SCOPED_TRACE(db->Id);
        THeadlessModel m(db->Metadata);
        std::vector<std::string> reported;
        m.Control.OnFieldListError = [&](TznQueryBuilderBase*, TznDatasource*,
                                         const std::string& message) {
            reported.push_back(message);
        };
        m.Load("Select c.name From customers c");
        TznDataSourceQuery* derived = nullptr;
        ASSERT_NO_THROW(derived = FirstPart(m)->AddDerivedTable());
        ASSERT_NE(derived, nullptr);
        EXPECT_TRUE(reported.empty()) << "a derived table without a source asks nothing";
        auto* sub = dynamic_cast<TznSubQuery*>(derived->GetSubQuery());
        ASSERT_NE(sub, nullptr);
        TznUnionSubQuery* inner = sub->FirstUnionPart();
        TznDatasource* orders = nullptr;
        ASSERT_NO_THROW(orders = inner->AddObject("orders"));
        ASSERT_NE(orders, nullptr);
        TznSelectList* list = inner->GetSelectList();
        ASSERT_NO_THROW(list->AddFieldRow(orders, "customer_id"));
        TznSelectItem* count = list->AddRow();
        // Count(...) beside a column that is not grouped yet: the server refuses to describe it.
        ASSERT_NO_THROW({
            count->SetExpressionText("Count(order_id)");
            count->SetOutput(true);
        });
        // SQLite answers for a bare column beside an aggregate; PostgreSQL refuses.
        if (db->Id == "postgres") {
            EXPECT_TRUE(derived->GetFromSource()->FieldNames.empty());
            EXPECT_FALSE(reported.empty());
            EXPECT_FALSE(derived->GetFieldListError().empty());
        }
        reported.clear();
        ASSERT_NO_THROW(list->Items(0)->SetGroupingText("Group By"));
        EXPECT_TRUE(reported.empty()) << (reported.empty() ? "" : reported.front());
        EXPECT_EQ(derived->GetFromSource()->FieldNames.size(), 2u);
        EXPECT_TRUE(derived->GetFieldListError().empty());
        const std::string text = m.Control.GetSQL();
        THeadlessModel again(db->Metadata);
        EXPECT_EQ(again.Load(text), text);
        EXPECT_NO_THROW(db->Rows(text)) << text;
    }
}

// A column typed into a grid cell, however it is qualified or wrapped, is written as the
// catalogue spells it, delimited where the database needs that, so each database runs it.
TEST(ModelOnDatabases, TypedCellsNameMixedCaseColumnsAsTheCatalogueSpellsThem) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    struct Case {
        const char* id;
        const char* expression;  // typed into a new row's Expression cell
        const char* criterion;   // then into its first criteria cell, when not empty
        const char* postgres;    // the written text on PostgreSQL
    };
    const Case cases[] = {
        {"qualified", "i.UnitPrice", "", "Select i.\"Qty\", i.\"UnitPrice\" From \"OrderItem\" i"},
        {"bare-lower-case", "unitprice", "",
         "Select i.\"Qty\", i.\"UnitPrice\" From \"OrderItem\" i"},
        // The loaded row is switched off, so the aggregate stands alone.
        {"in-an-aggregate", "Sum(i.UnitPrice)", "",
         "Select Sum(i.\"UnitPrice\") From \"OrderItem\" i"},
        {"in-an-expression", "i.qty * i.UNITPRICE", "",
         "Select i.\"Qty\", i.\"Qty\" * i.\"UnitPrice\" From \"OrderItem\" i"},
        {"in-a-criterion", "i.Qty", "< i.unitprice",
         "Select i.\"Qty\", i.\"Qty\" From \"OrderItem\" i Where i.\"Qty\" < "
         "i.\"UnitPrice\""},
    };
    for (TDatabase* db : {&TDatabases::Instance->Sqlite, &TDatabases::Instance->Postgres})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " on " + db->Id);
            THeadlessModel m(db->Metadata);
            m.Load("Select i.\"Qty\" From \"OrderItem\" i");
            TznSelectList* list = FirstPart(m)->GetSelectList();
            TznSelectItem* row = list->Items(list->Count() - 1);
            ASSERT_NO_THROW(row->SetExpressionText(c.expression));
            ASSERT_NO_THROW(row->SetOutput(true));
            if (*c.criterion) {
                ASSERT_NO_THROW(row->SetCriterionText(0, c.criterion));
            }
            if (std::string(c.expression).find('(') != std::string::npos)
                list->Items(0)->SetOutput(false);
            const std::string text = m.Control.GetSQL();
            if (db->Id == "postgres") {
                EXPECT_EQ(text, c.postgres);
            }
            THeadlessModel again(db->Metadata);
            EXPECT_EQ(again.Load(text), text);
            EXPECT_NO_THROW(db->Rows(text)) << text;
        }
}

// Every statement, every edit at every place, with the metadata of each database in turn.
TEST(ModelOnDatabases, EveryEditKeepsTheStatementWhole) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    TDatabases& dbs = *TDatabases::Instance;
    for (TDatabase* metadata : {&dbs.Sqlite, &dbs.Postgres})
        for (const TStatement& statement : Statements) {
            if (statement.Where == TWhere::PostgresSchema && metadata != &dbs.Postgres) continue;
            SCOPED_TRACE(std::string(statement.Id) + " with " + metadata->Id + " metadata");
            std::vector<TDatabase*> targets{&dbs.Postgres};
            if (statement.Where == TWhere::Both) targets.insert(targets.begin(), &dbs.Sqlite);
            TRun run(*metadata, statement, targets);
            for (const TEdit& edit : Edits) {
                const int places = edit.Count(*run.Load());
                for (int place = 0; place < places; ++place) {
                    SCOPED_TRACE(std::string(edit.Id) + " #" + std::to_string(place));
                    std::unique_ptr<THeadlessModel> model = run.Load();
                    edit.Apply(*model, place, run);
                }
            }
        }
}

// ---- edits whose meaning is known ----

// PostgreSQL runs a FULL JOIN only on an equality of the two sides: a meant text it refuses for
// that reason excuses the model's text there.
bool FullJoinRefused(const TDatabase& db, const std::string& message) {
    return db.Id == "postgres" &&
           message.find("FULL JOIN is only supported") != std::string::npos;
}

// The model's text parses, reloads to itself with the same metadata, and returns on both
// databases the rows of the meant text (in their order when ordered).
void ExpectMeaning(THeadlessModel& m, TDatabase& metadata, const std::string& meant,
                   const std::string& step, bool ordered = false) {
    SCOPED_TRACE(step);
    const std::string text = m.Control.GetSQL();
    try {
        m.Syntax.ParseSelectStatement(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "does not parse: " << text << "\n" << e.what();
        return;
    }
    THeadlessModel again(metadata.Metadata);
    EXPECT_EQ(again.Load(text), text) << "reloaded";
    TDatabases& dbs = *TDatabases::Instance;
    for (TDatabase* db : {&dbs.Sqlite, &dbs.Postgres}) {
        auto rows = [&](const std::string& sql) {
            return ordered ? db->OrderedRows(sql) : db->Rows(sql);
        };
        std::vector<std::string> expected;
        try {
            expected = rows(meant);
        } catch (const std::exception& e) {
            if (FullJoinRefused(*db, e.what())) continue;
            ADD_FAILURE() << db->Id << " refuses the meant text: " << meant << "\n" << e.what();
            continue;
        }
        try {
            EXPECT_EQ(rows(text), expected) << db->Id << ": " << text << "\nmeant: " << meant;
        } catch (const std::exception& e) {
            ADD_FAILURE() << db->Id << " refuses: " << text << "\n" << e.what();
        }
    }
}

TDatabase& MetadataOf(const std::string& id) {
    TDatabases& dbs = *TDatabases::Instance;
    return id == "sqlite" ? dbs.Sqlite : dbs.Postgres;
}

// The body once with the metadata of each database, which failures name.
void ForEachMetadata(const std::function<void(TDatabase& metadata)>& body) {
    for (const char* id : {"sqlite", "postgres"}) {
        SCOPED_TRACE(std::string(id) + " metadata");
        body(MetadataOf(id));
    }
}

TznDatasource* DatasourceCalled(THeadlessModel& m, const std::string& caption) {
    for (TznDatasource* datasource : AllDatasources(m))
        if (datasource->GetCaption() == caption) return datasource;
    ADD_FAILURE() << "no datasource " << caption;
    return nullptr;
}

// The first link of the first part whose condition reads as given.
TznLink* LinkReading(THeadlessModel& m, const std::string& condition) {
    for (TznLink* link : AllLinks(m))
        if (link->GetCondition() && link->GetCondition()->GetSQL() == condition) return link;
    ADD_FAILURE() << "no link " << condition;
    return nullptr;
}

// A datasource whose ON filters only its own table stays joined to the tables before it, with
// its kind and its ON, whatever the FROM edits around it; only as the first table of the FROM
// does its filter go to WHERE.
TEST(ModelOnDatabases, AJoinWhoseOnFiltersItsOwnTableKeepsItsKindThroughEdits) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    TznDatasource* added = nullptr;  // what the first edit of a pair added
    TznLink* drawn = nullptr;        // the link it drew
    struct Pair {
        const char* id;
        std::function<void(THeadlessModel&)> there;
        std::function<std::string(const std::string&)> meant;  // from the text before it
        std::function<void(THeadlessModel&)> back;             // undoes it
    };
    auto removeAdded = [&](THeadlessModel&) { added->Free(); };
    auto appended = [](const char* more) {
        return [more](const std::string& text) { return text + more; };
    };
    const Pair pairs[] = {
        {"any-table", [&](THeadlessModel& m) { added = FirstPart(m)->AddObject("employees"); },
         appended(", employees"), removeAdded},
        {"link-between-the-two",
         [&](THeadlessModel& m) {
             drawn = FirstPart(m)->CreateLink(DatasourceCalled(m, "s"), "shipper_id",
                                              DatasourceCalled(m, "o"), "ship_via");
         },
         appended(" And o.ship_via = s.shipper_id"), [&](THeadlessModel&) { drawn->Free(); }},
        {"table-linked-to-the-first",
         [&](THeadlessModel& m) {
             added = FirstPart(m)->AddObject("employees");
             FirstPart(m)->CreateLink(added, "employee_id", DatasourceCalled(m, "s"),
                                      "shipper_id");
         },
         appended(" Inner Join employees e On e.employee_id = s.shipper_id"), removeAdded},
        {"table-with-foreign-keys",
         [&](THeadlessModel& m) {
             added = FirstPart(m)->AddObject("employees");
             FirstPart(m)->CreateLinksFromForeignKeys(added);
         },
         appended(" Inner Join employees e On e.employee_id = o.employee_id"), removeAdded},
        {"empty-derived-table", [&](THeadlessModel& m) { added = FirstPart(m)->AddDerivedTable(); },
         nullptr, removeAdded},
    };
    for (const char* kind : {"Left", "Right", "Full"})
        for (const char* id : {"sqlite", "postgres"}) {
            TDatabase& metadata = MetadataOf(id);
            const std::string joined =
                std::string(kind) + " Join shipped_orders o On o.freight > 5000";
            const std::string text = "Select s.company_name, o.order_id From shippers s " + joined;
            for (const Pair& pair : pairs) {
                SCOPED_TRACE(std::string(pair.id) + ", " + kind + " join, " + id + " metadata");
                THeadlessModel m(metadata.Metadata);
                ASSERT_EQ(m.Load(text), text);
                pair.there(m);
                const std::string between = m.Control.GetSQL();
                EXPECT_NE(between.find(std::string(kind) + " Join shipped_orders o On "),
                          std::string::npos)
                    << between;
                EXPECT_EQ(between.find("Where"), std::string::npos) << between;
                if (pair.meant) ExpectMeaning(m, metadata, pair.meant(text), "edited");
                pair.back(m);
                EXPECT_EQ(m.Control.GetSQL(), text);
                ExpectMeaning(m, metadata, text, "undone");
            }
            // A link elsewhere goes: the table it joined has no link left to the table before
            // it and follows a comma; the filtered joins after it keep their kinds and ONs.
            SCOPED_TRACE(std::string("unrelated link, ") + kind + " join, " + id + " metadata");
            const std::string filtered = std::string(kind) +
                                         " Join shippers s On s.shipper_id > 100 " + kind +
                                         " Join shipped_orders o On o.freight > 5000";
            THeadlessModel m(metadata.Metadata);
            m.Load("Select k.name, p.name, s.company_name, o.order_id From categories k Inner "
                   "Join products p On p.category_id = k.category_id " +
                   filtered);
            LinkReading(m, "p.category_id = k.category_id")->Free();
            const std::string expected =
                "Select k.name, p.name, s.company_name, o.order_id From categories k, products "
                "p " +
                filtered;
            EXPECT_EQ(m.Control.GetSQL(), expected);
            ExpectMeaning(m, metadata, expected, "link removed");
        }
}

// A family of edits whose meaning is known, over outer joins of each kind whose ON filters the
// joined table alone, the table before it alone, or both, with and without the condition that
// links the two, after a join the edits leave alone: after each step the text returns the rows
// of the statement the edit describes, and a pair of edits that undo each other gives the text
// back.
TEST(ModelOnDatabases, JoinEditsOfKnownMeaning) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    const std::string select = "Select e.last_name, s.company_name, o.order_id From ";
    const std::string first = "employees e Inner Join shippers s On s.shipper_id = e.employee_id";
    const char* const filters[] = {"o.freight > 5000", "s.shipper_id > 1",
                                   "s.shipper_id > 1 And o.freight > 5000"};
    TznDatasource* added = nullptr;
    TznLink* drawn = nullptr;
    struct Step {
        std::function<void(THeadlessModel&)> edit;
        // The statement after the step, from the FROM before the join of o and that join.
        std::function<std::string(const std::string&, const std::string&)> meant;
    };
    struct Edit {
        const char* id;
        std::vector<Step> steps;
        bool undoes;  // the last step gives the loaded text back
    };
    auto as = [](const std::string& before, const std::string& join) { return before + join; };
    auto freeAdded = Step{[&](THeadlessModel&) { added->Free(); }, as};
    const Edit edits[] = {
        {"table-added-and-removed",
         {{[&](THeadlessModel& m) { added = FirstPart(m)->AddObject("album"); },
           [](const std::string& before, const std::string& join) {
               return before + join + ", album";
           }},
          freeAdded},
         true},
        // Drawn onto the link the ON already holds, the link is not made again: the text stays
        // and there is nothing new to remove.
        {"link-added-and-removed",
         {{[&](THeadlessModel& m) {
               const TznLink* existing = FirstPart(m)->FindLinkBetween(
                   DatasourceCalled(m, "s"), "shipper_id", DatasourceCalled(m, "o"), "ship_via");
               drawn = FirstPart(m)->CreateLink(DatasourceCalled(m, "s"), "shipper_id",
                                                DatasourceCalled(m, "o"), "ship_via");
               if (existing) {
                   EXPECT_EQ(drawn, existing);
                   drawn = nullptr;
               }
           },
           [](const std::string& before, const std::string& join) {
               return join.find("o.ship_via = s.shipper_id") != std::string::npos
                          ? before + join
                          : before + join + " And s.shipper_id = o.ship_via";
           }},
          {[&](THeadlessModel&) {
               if (drawn) drawn->Free();
           },
           as}},
         true},
        {"linked-table-added-and-removed",
         {{[&](THeadlessModel& m) {
               added = FirstPart(m)->AddObject("media_type");
               FirstPart(m)->CreateLink(added, "media_type_id", DatasourceCalled(m, "e"),
                                        "employee_id");
           },
           [](const std::string& before, const std::string& join) {
               return before + join +
                      " Inner Join media_type On media_type.media_type_id = e.employee_id";
           }},
          freeAdded},
         true},
        {"table-with-foreign-keys-added-and-removed",
         {{[&](THeadlessModel& m) { AddWithLinks(*FirstPart(m), "customers"); },
           [](const std::string& before, const std::string& join) {
               return before + join +
                      " Inner Join customers On customers.customer_id = o.customer_id";
           }},
          {[&](THeadlessModel& m) { DatasourceCalled(m, "customers")->Free(); }, as}},
         true},
        {"empty-derived-table-added-and-removed",
         {{[&](THeadlessModel& m) { added = FirstPart(m)->AddDerivedTable(); }, nullptr},
          freeAdded},
         true},
        {"unrelated-link-removed",
         {{[&](THeadlessModel& m) { LinkReading(m, "s.shipper_id = e.employee_id")->Free(); },
           [](const std::string&, const std::string& join) {
               return "Select e.last_name, s.company_name, o.order_id From employees e, "
                      "shippers s" +
                      join;
           }}},
         false},
    };
    for (const char* kind : {"Left", "Right", "Full"})
        for (const char* filter : filters)
            for (const bool linked : {false, true}) {
                const std::string join = std::string(" ") + kind +
                                         " Join shipped_orders o On " +
                                         (linked ? "o.ship_via = s.shipper_id And " : "") +
                                         filter;
                const std::string text = select + first + join;
                for (const char* id : {"sqlite", "postgres"}) {
                    TDatabase& metadata = MetadataOf(id);
                    for (const Edit& edit : edits) {
                        SCOPED_TRACE(std::string(edit.id) + " on " + text + " with " + id +
                                     " metadata");
                        THeadlessModel m(metadata.Metadata);
                        ASSERT_EQ(m.Load(text), text);
                        for (size_t i = 0; i < edit.steps.size(); ++i) {
                            edit.steps[i].edit(m);
                            if (edit.steps[i].meant)
                                ExpectMeaning(m, metadata,
                                              edit.steps[i].meant(select + first, join),
                                              "step " + std::to_string(i + 1));
                        }
                        if (edit.undoes) {
                            EXPECT_EQ(m.Control.GetSQL(), text);
                        }
                    }
                }
            }
}

// Removing the link or the table that connected an outer join leaves the rest of its ON with
// that join: the text is the one a load of the text the edit describes gives. A join left
// with no condition at all joins by a comma.
TEST(ModelOnDatabases, WhatAnEditLeavesOfAnOnStaysWithItsJoin) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    struct Case {
        const char* id;
        const char* text;
        std::function<void(THeadlessModel&)> edit;
        const char* described;
    };
    auto unlink = [](const char* condition) {
        return [condition](THeadlessModel& m) { LinkReading(m, condition)->Free(); };
    };
    auto remove = [](const char* caption) {
        return [caption](THeadlessModel& m) { DatasourceCalled(m, caption)->Free(); };
    };
    const Case cases[] = {
        {"left-join-link",
         "Select s.company_name, o.order_id From shippers s Left Join shipped_orders o On "
         "o.ship_via = s.shipper_id And o.freight > 5000",
         unlink("o.ship_via = s.shipper_id"),
         "Select s.company_name, o.order_id From shippers s Left Join shipped_orders o On "
         "o.freight > 5000"},
        {"right-join-link",
         "Select s.company_name, o.order_id From shippers s Right Join shipped_orders o On "
         "o.ship_via = s.shipper_id And o.freight > 100",
         unlink("o.ship_via = s.shipper_id"),
         "Select s.company_name, o.order_id From shippers s Right Join shipped_orders o On "
         "o.freight > 100"},
        {"full-join-link",
         "Select s.company_name, o.order_id From shippers s Full Join shipped_orders o On "
         "o.ship_via = s.shipper_id And o.freight > 100",
         unlink("o.ship_via = s.shipper_id"),
         "Select s.company_name, o.order_id From shippers s Full Join shipped_orders o On "
         "o.freight > 100"},
        {"middle-table",
         "Select c.name, s.company_name From customers c Left Join shipped_orders o On "
         "o.customer_id = c.customer_id Left Join shippers s On s.shipper_id = o.ship_via And "
         "s.shipper_id > 100",
         remove("o"),
         "Select c.name, s.company_name From customers c Left Join shippers s On s.shipper_id > "
         "100"},
        {"filter-on-the-table-before",
         "Select s.company_name, o.order_id From shippers s Left Join shipped_orders o On "
         "o.ship_via = s.shipper_id And s.shipper_id > 1",
         unlink("o.ship_via = s.shipper_id"),
         "Select s.company_name, o.order_id From shippers s Left Join shipped_orders o On "
         "s.shipper_id > 1"},
        {"nothing-left",
         "Select s.company_name, o.order_id From shippers s Left Join shipped_orders o On "
         "o.ship_via = s.shipper_id",
         unlink("o.ship_via = s.shipper_id"),
         "Select s.company_name, o.order_id From shippers s, shipped_orders o"},
        // The first table of the FROM joins nothing: its filter goes to WHERE.
        {"partner-before-it",
         "Select o.order_id From shippers s Left Join shipped_orders o On o.ship_via = "
         "s.shipper_id And o.freight > 5000",
         remove("s"), "Select o.order_id From shipped_orders o Where o.freight > 5000"},
    };
    for (const char* id : {"sqlite", "postgres"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " with " + id + " metadata");
            TDatabase& metadata = MetadataOf(id);
            THeadlessModel m(metadata.Metadata);
            m.Load(c.text);
            c.edit(m);
            THeadlessModel described(metadata.Metadata);
            EXPECT_EQ(m.Control.GetSQL(), described.Load(c.described));
            ExpectMeaning(m, metadata, c.described, "edited");
        }
}

// A condition stays in the ON of the join it was written in when a link of that join goes.
TEST(ModelOnDatabases, AConditionStaysInTheOnOfItsJoin) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    const std::string text =
        "Select a.title, t.name, g.name From album a Inner Join track t On a.album_id = "
        "t.album_id And t.milliseconds > 2400000 Right Join genre g On g.genre_id = t.genre_id";
    const std::string expected =
        "Select a.title, t.name, g.name From album a Inner Join track t On t.milliseconds > "
        "2400000 Right Join genre g On g.genre_id = t.genre_id";
    for (const char* id : {"sqlite", "postgres"}) {
        SCOPED_TRACE(std::string(id) + " metadata");
        TDatabase& metadata = MetadataOf(id);
        THeadlessModel m(metadata.Metadata);
        ASSERT_EQ(m.Load(text), text);
        LinkReading(m, "a.album_id = t.album_id")->Free();
        EXPECT_EQ(m.Control.GetSQL(), expected);
        ExpectMeaning(m, metadata, expected, "link removed");
    }
}

// A row with criteria set back to Expression keeps them in the text, in WHERE as a criterion
// typed on an Expression row goes: a criterion the grid shows is always written.
TEST(ModelOnDatabases, CriteriaOfARowSetBackToExpressionStayInTheText) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    struct Case {
        const char* id;
        const char* text;
        std::vector<const char*> groupings;  // typed into the first row's grouping cell
        const char* expected;
    };
    const Case cases[] = {
        {"where-to-group-by-and-back",
         "Select billing_country, total From invoice Where billing_country Like 'U%'",
         {"Group By", "Expression"},
         "Select invoice.billing_country, invoice.total From invoice Where "
         "invoice.billing_country Like 'U%'"},
        {"loaded-having",
         "Select billing_country From invoice Group By billing_country Having billing_country "
         "Like 'U%'",
         {"Expression"},
         "Select invoice.billing_country From invoice Where invoice.billing_country Like 'U%'"},
        {"aggregate-with-a-criterion",
         "Select Sum(total) From invoice Having Sum(total) > 5", {"Expression"},
         "Select invoice.total From invoice Where invoice.total > 5"},
    };
    for (const char* id : {"sqlite", "postgres"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " with " + id + " metadata");
            TDatabase& metadata = MetadataOf(id);
            THeadlessModel m(metadata.Metadata);
            m.Load(c.text);
            TznSelectItem* row = FirstPart(m)->GetSelectList()->Items(0);
            for (const char* grouping : c.groupings) row->SetGroupingText(grouping);
            EXPECT_EQ(row->GetCriterionText(0).empty(), false);
            EXPECT_EQ(m.Control.GetSQL(), c.expected);
            ExpectMeaning(m, metadata, c.expected, "set back");
        }
}

// A place in ORDER BY counts a name.* or * row as the columns of its sources' field lists, and
// is written only while it is the sorted row's own column: hidden rows before it move it, and
// a sort goes with its row. A place inside a name.* sorts by that column.
TEST(ModelOnDatabases, APlaceInOrderByCountsTheColumnsOfAllColumnsRows) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    const std::string from =
        " From genre g Inner Join media_type m On g.genre_id = m.media_type_id";
    struct Case {
        const char* id;
        std::string text;
        std::function<void(THeadlessModel&)> edit;
        std::string expected;
    };
    auto hideFirst = [](THeadlessModel& m) {
        FirstPart(m)->GetSelectList()->Items(0)->SetOutput(false);
    };
    const Case cases[] = {
        {"table-columns-hidden", "Select g.*, m.name" + from + " Order By 3", hideFirst,
         "Select m.name" + from + " Order By 1"},
        {"all-columns-hidden", "Select *, m.name" + from + " Order By 5 Desc", hideFirst,
         "Select m.name" + from + " Order By 1 Desc"},
        {"sorted-table-removed", "Select g.*, m.name" + from + " Order By 3",
         [](THeadlessModel& m) { DatasourceCalled(m, "m")->Free(); }, "Select g.* From genre g"},
        {"place-inside-table-columns", "Select g.*, m.name" + from + " Order By 2 Desc",
         hideFirst, "Select m.name" + from + " Order By g.name Desc"},
        // In a union the name is one that g.* gives too: the place names the column.
        {"union-sorted-in-the-grid",
         "Select g.*, m.name" + from + " Union Select a.album_id, a.title, a.title From album a",
         [](THeadlessModel& m) {
             FirstPart(m)->GetSelectList()->Items(1)->SetSortType(stDescending);
         },
         "Select g.*, m.name" + from +
             " Union Select a.album_id, a.title, a.title From album a Order By 3 Desc"},
    };
    for (const char* id : {"sqlite", "postgres"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.id) + " with " + id + " metadata");
            TDatabase& metadata = MetadataOf(id);
            THeadlessModel m(metadata.Metadata);
            const std::string loaded = m.Load(c.text);
            auto sorted = [](const std::string& text) {
                return text.find("Order By") != std::string::npos;
            };
            ExpectMeaning(m, metadata, c.text, "loaded", sorted(c.text));
            c.edit(m);
            EXPECT_EQ(m.Control.GetSQL(), c.expected) << "loaded as " << loaded;
            ExpectMeaning(m, metadata, c.expected, "edited", sorted(c.expected));
        }
}

// A criterion typed into an OR column of a statement whose OR holds a bracketed AND builds a
// text that reloads to itself.
TEST(ModelOnDatabases, ACriterionEditBuildsATextThatReloadsToItself) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    const std::string text =
        "Select product_name From stock_items Where discontinued = 1 Or units_in_stock = 0 Or "
        "(units_in_stock < reorder_level And units_on_order = 0)";
    const std::string meant =
        "Select product_name From stock_items Where (discontinued = 1 And units_on_order > 0) "
        "Or units_in_stock = 0 Or (units_in_stock < reorder_level And units_on_order = 0)";
    for (const char* id : {"sqlite", "postgres"}) {
        SCOPED_TRACE(std::string(id) + " metadata");
        TDatabase& metadata = MetadataOf(id);
        THeadlessModel m(metadata.Metadata);
        m.Load(text);
        TznSelectList* list = FirstPart(m)->GetSelectList();
        TznSelectItem* onOrder = nullptr;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->GetExpressionText() == "stock_items.units_on_order")
                onOrder = list->Items(i);
        ASSERT_NE(onOrder, nullptr) << m.Control.GetSQL();
        onOrder->SetCriterionText(0, "> 0");
        // ExpectMeaning reloads the text and compares.
        ExpectMeaning(m, metadata, meant, "criterion typed");
    }
}

// ---- joins, conditions and sorts kept through edits ----

// Pairs of edits that undo each other over a FROM whose joins the ordering rearranges: the
// pair gives the text back, with the rows. A link's flags follow the join that holds it after
// the reordering put its partner first, so adding and removing a table keeps a left join; a
// link drawn across a comma and removed again leaves the comma, whose rows differ from a cross
// join's before a right join on PostgreSQL.
TEST(ModelOnDatabases, PairsOfEditsGiveTheJoinKindsAndTheCommasBack) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    TznLink* drawn = nullptr;
    auto draw = [&](const char* a, const char* fa, const char* b, const char* fb) {
        return [&drawn, a, fa, b, fb](THeadlessModel& m) {
            drawn = FirstPart(m)->CreateLink(DatasourceCalled(m, a), fa, DatasourceCalled(m, b),
                                             fb);
            ASSERT_NE(drawn, nullptr);
        };
    };
    auto removeDrawn = [&](THeadlessModel&) { drawn->Free(); };
    TznDatasource* added = nullptr;
    auto add = [&](THeadlessModel& m) { added = FirstPart(m)->AddObject("genre"); };
    auto removeAdded = [&](THeadlessModel&) { added->Free(); };
    struct Case {
        const char* id;
        const char* text;
        std::function<void(THeadlessModel&)> first;  // an edit before the pair, or nothing
        const char* afterFirst;
        std::function<void(THeadlessModel&)> there, back;
    };
    const Case cases[] = {
        {"left-join-once-its-partner-stands-first",
         "Select k.name, p.name From shippers s Left Join categories k On k.category_id > 1 "
         "Right Join products p On p.category_id = k.category_id",
         [](THeadlessModel& m) { DatasourceCalled(m, "s")->Free(); },
         "Select k.name, p.name From products p Left Join categories k On p.category_id = "
         "k.category_id And k.category_id > 1",
         add, removeAdded},
        {"comma-before-a-right-join",
         "Select s.company_name, k.name, p.name From shippers s, categories k Right Join "
         "products p On p.category_id = k.category_id And k.category_id = 1",
         nullptr, nullptr, draw("s", "shipper_id", "p", "supplier_id"), removeDrawn},
        {"comma-before-a-table-a-right-join-filters",
         "Select s.company_name, a.title From shippers s Left Join shipped_orders o On "
         "o.ship_via = s.shipper_id, employees e Right Join album a On a.album_id > 1",
         nullptr, nullptr, draw("e", "employee_id", "o", "employee_id"), removeDrawn},
        {"comma-before-a-cross-join-and-a-right-join",
         "Select e.last_name, a.title From employees e, shippers s Cross Join genre g Right "
         "Join album a On a.album_id = g.genre_id",
         nullptr, nullptr, draw("e", "employee_id", "a", "album_id"), removeDrawn},
    };
    ForEachMetadata([&](TDatabase& metadata) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            THeadlessModel m(metadata.Metadata);
            ASSERT_EQ(m.Load(c.text), c.text);
            if (c.first) {
                c.first(m);
                EXPECT_EQ(m.Control.GetSQL(), c.afterFirst);
            }
            const std::string before = m.Control.GetSQL();
            ExpectMeaning(m, metadata, c.afterFirst ? c.afterFirst : c.text, "before the pair");
            c.there(m);
            c.back(m);
            EXPECT_EQ(m.Control.GetSQL(), before);
            ExpectMeaning(m, metadata, before, "undone");
        }
    });
}

// Removing a datasource takes every condition that names it, also where it stands inside a
// bracketed join and the condition holds a term over one other table: each database runs what
// is left.
TEST(ModelOnDatabases, RemovingADatasourceTakesEveryConditionThatNamesIt) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    struct Case {
        const char* id;
        const char* text;
        const char* removed;
        const char* expected;
    };
    const Case cases[] = {
        {"inner-joins-in-brackets",
         "Select k.name, sh.company_name From categories k Inner Join (suppliers s Inner Join "
         "products p On p.supplier_id = s.supplier_id) On p.category_id = k.category_id Inner "
         "Join shippers sh On sh.shipper_id > 1 And sh.shipper_id < p.supplier_id + "
         "k.category_id",
         "p", "Select k.name, sh.company_name From categories k, suppliers s, shippers sh"},
        // The same without brackets.
        {"inner-joins",
         "Select k.name, sh.company_name From categories k Inner Join products p On "
         "p.category_id = k.category_id Inner Join shippers sh On sh.shipper_id > 1 And "
         "sh.shipper_id < p.supplier_id + k.category_id",
         "p", "Select k.name, sh.company_name From categories k, shippers sh"},
        {"cross-joins-in-brackets",
         "Select x0.id, x4.b From t0 x0 Cross Join (t5 x3 Cross Join t1 x4) Inner Join t1 x6 "
         "On x6.id > 0 And x6.b = x0.a + x3.a",
         "x3", "Select x0.id, x4.b From t0 x0, t1 x4, t1 x6"},
    };
    ForEachMetadata([&](TDatabase& metadata) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            THeadlessModel m(metadata.Metadata);
            ASSERT_EQ(m.Load(c.text), c.text);
            DatasourceCalled(m, c.removed)->Free();
            EXPECT_EQ(m.Control.GetSQL(), c.expected);
            ExpectMeaning(m, metadata, c.expected, "removed");
        }
    });
}

// Without reordering an ON sees only the joined table it stands in: a comma that an ON after
// it would reach across becomes a cross join, which SQLite reads as the comma, so the rows are
// those it gave; PostgreSQL then runs the text as well.
TEST(ModelOnDatabases, WithoutReorderingNoOnReachesAcrossAComma) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    struct Case {
        const char* id;
        const char* text;
        std::function<void(THeadlessModel&)> edit;
        const char* expected;
        const char* sqliteRows;  // the rows SQLite gave for the text with a comma
    };
    const Case cases[] = {
        {"join-link-removed",
         "Select x0.id, x3.b From t3 x0 Full Join t0 x1 On x1.id > 0 Inner Join t3 x2 On x2.a "
         "= x0.a Left Join t2 x3 On x3.a = x0.a",
         [](THeadlessModel& m) { LinkReading(m, "x2.a = x0.a")->Free(); },
         "Select x0.id, x3.b From t3 x0 Full Join t0 x1 On x1.id > 0 Cross Join t3 x2 Left Join "
         "t2 x3 On x3.a = x0.a",
         "Select x0.id, x3.b From t3 x0 Full Join t0 x1 On x1.id > 0, t3 x2 Left Join t2 x3 On "
         "x3.a = x0.a"},
        {"left-join-link-removed",
         "Select x0.id, x3.b From t3 x0 Left Join t0 x1 On x1.id > 0 Inner Join t3 x2 On x2.a "
         "= x0.a Left Join t2 x3 On x3.a = x0.a",
         [](THeadlessModel& m) { LinkReading(m, "x2.a = x0.a")->Free(); },
         "Select x0.id, x3.b From t3 x0 Left Join t0 x1 On x1.id > 0 Cross Join t3 x2 Left Join "
         "t2 x3 On x3.a = x0.a",
         "Select x0.id, x3.b From t3 x0 Left Join t0 x1 On x1.id > 0, t3 x2 Left Join t2 x3 On "
         "x3.a = x0.a"},
        {"link-drawn-across-a-comma", "Select x0.id From t0 x0, t1 x1 Inner Join t2 x2 On x2.a = x1.id",
         [](THeadlessModel& m) {
             FirstPart(m)->CreateLink(DatasourceCalled(m, "x2"), "b", DatasourceCalled(m, "x0"),
                                      "id");
         },
         "Select x0.id From t0 x0 Cross Join t1 x1 Inner Join t2 x2 On x2.a = x1.id And x2.b = "
         "x0.id",
         "Select x0.id From t0 x0, t1 x1 Inner Join t2 x2 On x2.a = x1.id And x2.b = x0.id"},
    };
    TDatabases& dbs = *TDatabases::Instance;
    ForEachMetadata([&](TDatabase& metadata) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            THeadlessModel m(metadata.Metadata);
            m.Control.SetCanReorderDatasources(false);
            ASSERT_EQ(m.Load(c.text), c.text);
            c.edit(m);
            const std::string text = m.Control.GetSQL();
            EXPECT_EQ(text, c.expected);
            THeadlessModel again(metadata.Metadata);
            again.Control.SetCanReorderDatasources(false);
            EXPECT_EQ(again.Load(text), text);
            EXPECT_EQ(dbs.Sqlite.Rows(text), dbs.Sqlite.Rows(c.sqliteRows));
            try {
                dbs.Postgres.Rows(text);
            } catch (const std::exception& e) {
                if (!FullJoinRefused(dbs.Postgres, e.what()))
                    ADD_FAILURE() << "postgres refuses: " << text << "\n" << e.what();
            }
        }
    });
}

// A loaded ORDER BY is written back with its items, in their order, with their directions: a
// place inside «name.*» on a column that an earlier item sorts stays a place, and an item that
// repeats a column keeps its own direction. The rows come in the order the statement gives.
TEST(ModelOnDatabases, AnOrderByIsWrittenBackItemByItem) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    const char* const statements[] = {
        "Select x0.b, x0.* From t0 x0 Order By 4 Desc, 1",
        "Select x0.id, x0.b, x0.* From t0 x0 Order By 2, 5 Desc",
        "Select x0.a, x0.b From t0 x0 Order By x0.b, x0.b Desc, 1 Desc",
        "Select x0.b, x0.id From t0 x0 Order By x0.b Desc, 1",
    };
    ForEachMetadata([&](TDatabase& metadata) {
        for (const char* text : statements) {
            SCOPED_TRACE(text);
            THeadlessModel m(metadata.Metadata);
            EXPECT_EQ(m.Load(text), text);
            ExpectMeaning(m, metadata, text, "loaded", true);
        }
    });
}

// A condition a removal leaves in WHERE is what a load of the written text makes of it (a
// criterion of the grid, in the order a load writes it), so the next edit acts alike on the
// edited model and on one loaded from its text: a criterion typed into the first "Or..."
// column is OR-ed with it.
TEST(ModelOnDatabases, AFilterMovedToWhereIsACriterionAsALoadMakesIt) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    const std::string text =
        "Select o.order_id, o.freight From customers c Left Join shipped_orders o On "
        "o.customer_id = c.customer_id And o.freight > 700";
    const std::string removed =
        "Select o.order_id, o.freight From shipped_orders o Where o.freight > 700";
    const std::string typed =
        "Select o.order_id, o.freight From shipped_orders o Where o.freight > 700 Or o.order_id "
        "< 3";
    ForEachMetadata([&](TDatabase& metadata) {
        THeadlessModel m(metadata.Metadata);
        ASSERT_EQ(m.Load(text), text);
        DatasourceCalled(m, "c")->Free();
        ASSERT_EQ(m.Control.GetSQL(), removed);
        EXPECT_TRUE(LinksOf(*FirstPart(m)).empty());
        THeadlessModel reloaded(metadata.Metadata);
        reloaded.Load(removed);
        for (THeadlessModel* model : {&m, &reloaded}) {
            FirstPart(*model)->GetSelectList()->Items(0)->SetCriterionText(1, "< 3");
            EXPECT_EQ(model->Control.GetSQL(), typed);
            ExpectMeaning(*model, metadata, typed, "typed");
        }
    });
}

// Only the first union part's sort is written: a later part's sort stays unwritten when the
// part is bracketed or moved, and gives way when the part comes to stand first.
TEST(ModelOnDatabases, OnlyTheFirstUnionPartsSortIsWritten) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    const std::string text =
        "Select c.name From customers c Where c.name Like 'T%' Union All Select e.last_name "
        "From employees e";
    auto sortSecond = [](THeadlessModel& m) {
        PartsOf(m.Control).at(1)->GetSelectList()->Items(0)->SetSortType(stDescending);
    };
    struct Case {
        const char* id;
        std::function<void(THeadlessModel&)> edit;
        std::string expected;
    };
    const Case cases[] = {
        {"bracketed", [](THeadlessModel& m) { PartsOf(m.Control).at(1)->EncloseWithBrackets(); },
         "Select c.name From customers c Where c.name Like 'T%' Union All (Select e.last_name "
         "From employees e)"},
        {"moved-first", [](THeadlessModel& m) { PartsOf(m.Control).at(1)->MoveBackward(); },
         "Select e.last_name From employees e Union All Select c.name From customers c Where "
         "c.name Like 'T%'"},
        {"first-removed", [](THeadlessModel& m) { PartsOf(m.Control).at(0)->Free(); },
         "Select e.last_name From employees e"},
    };
    TDatabases& dbs = *TDatabases::Instance;
    ForEachMetadata([&](TDatabase& metadata) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            THeadlessModel m(metadata.Metadata);
            ASSERT_EQ(m.Load(text), text);
            sortSecond(m);
            EXPECT_EQ(m.Control.GetSQL(), text);
            c.edit(m);
            const std::string edited = m.Control.GetSQL();
            EXPECT_EQ(edited, c.expected);
            THeadlessModel again(metadata.Metadata);
            EXPECT_EQ(again.Load(edited), edited);
            EXPECT_NO_THROW(dbs.Postgres.OrderedRows(edited)) << edited;
        }
    });
}

// With no output left the select list is written empty, as the user leaves it to fill, and a
// load of that text gives the empty list again: a field ticked then writes the same text on the
// edited model and on a reloaded one.
TEST(ModelOnDatabases, AnEmptySelectListIsWrittenEmptyAndReloadsEmpty) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    ForEachMetadata([&](TDatabase& metadata) {
        THeadlessModel m(metadata.Metadata);
        m.Load("Select s.company_name From shippers s");
        FirstPart(m)->GetSelectList()->Items(0)->SetOutput(false);
        const std::string empty = m.Control.GetSQL();
        EXPECT_EQ(empty, "Select From shippers s");
        THeadlessModel reloaded(metadata.Metadata);
        EXPECT_EQ(reloaded.Load(empty), empty);
        for (THeadlessModel* model : {&m, &reloaded}) {
            TznSelectList* list = FirstPart(*model)->GetSelectList();
            TznDatasource* shippers = DatasourceCalled(*model, "s");
            TznSelectItem* row = list->FindFieldRow(shippers, "shipper_id");
            if (!row) row = list->AddFieldRow(shippers, "shipper_id");
            row->SetOutput(true);
            EXPECT_EQ(model->Control.GetSQL(), "Select s.shipper_id From shippers s");
            ExpectMeaning(*model, metadata, "Select shipper_id From shippers", "ticked");
        }
        // The same when the last output goes with its datasource.
        THeadlessModel two(metadata.Metadata);
        two.Load("Select e.last_name From employees e, shippers s");
        DatasourceCalled(two, "e")->Free();
        EXPECT_EQ(two.Control.GetSQL(), "Select From shippers s");
    });
}

// ---- the twin property ----

// Statements over six tables of one shape (t0 to t5, columns id, a and b), made at random from
// a fixed seed: joins of every kind whose ON links the tables before, filters its own table or
// the table before, or names three tables; bracketed joins, commas and cross joins; now and
// then a WHERE, an ORDER BY and a second union part.
class TJoinStatements {
public:
    explicit TJoinStatements(unsigned seed) : Random(seed) {}

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(Random); }

    std::string Next() {
        Aliases.clear();
        const std::string from = From("x");
        const std::vector<std::string> first = Aliases;
        const int columns = 1 + Pick(3);
        std::string select;
        const bool star = Pick(8) == 0;
        for (int i = 0; i < columns; ++i)
            select += (i ? ", " : "") + Column(first);
        if (star) select += ", " + first[size_t(Pick(int(first.size())))] + ".*";
        std::string text = "Select " + select + " From " + from;
        if (Pick(4) == 0) {
            text += " Where " + Column(first) + " > " + std::to_string(Pick(3));
            if (Pick(2) == 0) text += " Or " + Column(first) + " = " + std::to_string(Pick(4));
        }
        const bool united = !star && Pick(4) == 0;
        if (united) {
            Aliases.clear();
            const std::string second = From("u", 2);
            std::string items;
            for (int i = 0; i < columns; ++i) items += (i ? ", " : "") + Column(Aliases);
            text += " Union All Select " + items + " From " + second;
        }
        if (Pick(4) == 0)
            text += columns > 1 && Pick(2) ? " Order By 2 Desc, 1"
                    : united              ? " Order By 1"
                                          : " Order By " + Column(first) + " Desc";
        return text;
    }

private:
    std::string Table() { return "t" + std::to_string(Pick(6)); }
    std::string Field() {
        static const char* const fields[] = {"id", "a", "b"};
        return fields[Pick(3)];
    }
    std::string Column(const std::vector<std::string>& among) {
        return among[size_t(Pick(int(among.size())))] + "." + Field();
    }
    std::string NewAlias(const std::string& prefix) {
        Aliases.push_back(prefix + std::to_string(Aliases.size()));
        return Aliases.back();
    }
    // An ON for a join of kind over the new members after the joined table before them.
    std::string On(const std::string& kind, const std::vector<std::string>& members,
                   const std::vector<std::string>& before) {
        std::vector<std::string> terms;
        const std::string own = members[size_t(Pick(int(members.size())))];
        const std::string prior = before[size_t(Pick(int(before.size())))];
        if (Pick(5) != 0) terms.push_back(own + "." + Field() + " = " + prior + "." + Field());
        if (terms.empty() || Pick(3) == 0)
            terms.push_back(own + ".id > " + std::to_string(Pick(3)));
        if (kind != "Full" && Pick(6) == 0)
            terms.push_back(prior + ".b < " + std::to_string(2 + Pick(3)));
        if (kind != "Full" && before.size() >= 2 && Pick(4) == 0) {
            const size_t i = size_t(Pick(int(before.size())));
            const size_t j = (i + 1 + size_t(Pick(int(before.size()) - 1))) % before.size();
            terms.push_back(own + ".b = " + before[i] + ".a + " + before[j] + ".a");
        }
        std::string on;
        for (const std::string& term : terms) on += (on.empty() ? "" : " And ") + term;
        return on;
    }
    std::string From(const std::string& prefix, int most = 5) {
        static const char* const kinds[] = {"", "Cross", "Inner", "Inner", "Left", "Right", "Full"};
        std::string from;
        std::vector<std::string> table;  // the members since the last comma
        const int items = 1 + Pick(most);
        for (int i = 0; i < items; ++i) {
            std::vector<std::string> members;
            std::string item;
            if (i > 0 && Pick(5) == 0) {
                static const char* const inner[] = {"Inner", "Left", "Right", "Cross"};
                const std::string a = NewAlias(prefix), b = NewAlias(prefix);
                const std::string kind = inner[Pick(4)];
                item = "(" + Table() + " " + a + " " + kind + " Join " + Table() + " " + b;
                if (kind != "Cross") item += " On " + b + "." + Field() + " = " + a + "." + Field();
                item += ")";
                members = {a, b};
            } else {
                const std::string a = NewAlias(prefix);
                item = Table() + " " + a;
                members = {a};
            }
            if (i == 0) {
                from = item;
                table = members;
                continue;
            }
            const std::string kind = kinds[Pick(7)];
            if (kind.empty()) {
                from += ", " + item;
                table = members;
                continue;
            }
            from += " " + kind + " Join " + item;
            if (kind != "Cross") from += " On " + On(kind, members, table);
            table.insert(table.end(), members.begin(), members.end());
        }
        return from;
    }

    std::mt19937 Random;
    std::vector<std::string> Aliases;
};

// A database's metadata asked once per question: the twin runs load many models of the same
// tables, and the server's catalogue answers slowly. A refusal is not kept.
class TCachedMetadata : public TznBaseMetadataProvider {
public:
    explicit TCachedMetadata(TDatabase& db) : Db(db), Source(db.Metadata) {}
    TDatabase& Db;

    std::vector<std::string> OpenDataset(std::string_view query) override {
        return Source.OpenDataset(query);
    }
    void GetFieldNames(std::string_view query, std::vector<std::string>& list) override {
        const std::string key(query);
        auto found = Fields.find(key);
        if (found == Fields.end()) {
            Source.GetFieldNames(query, list);
            found = Fields.emplace(key, list).first;
        }
        list = found->second;
    }
    void LoadTables(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                    TSQLDatabaseObjectsList& system) override {
        Objects(Tables, syntax, user, system, &TznBaseMetadataProvider::LoadTables);
    }
    void LoadViews(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                   TSQLDatabaseObjectsList& system) override {
        Objects(Views, syntax, user, system, &TznBaseMetadataProvider::LoadViews);
    }
    void LoadRelations(const TSQLQualifiedName& name, TSQLMetadataRelations& relations) override {
        const std::string key = name.GetQuotedText();
        auto found = Relations.find(key);
        if (found == Relations.end()) {
            TSQLMetadataRelations read;
            Source.LoadRelations(name, read);
            found = Relations.emplace(key, std::move(read)).first;
        }
        relations.clear();
        for (const auto& relation : found->second) {
            auto copy = std::make_unique<TSQLMetadataRelation>();
            copy->PrimaryKeyObject = CloneNode(relation->PrimaryKeyObject.get());
            copy->PrimaryKeyColumns = relation->PrimaryKeyColumns;
            copy->ForeignKeyObject = CloneNode(relation->ForeignKeyObject.get());
            copy->ForeignKeyColumns = relation->ForeignKeyColumns;
            relations.push_back(std::move(copy));
        }
    }
    bool NameNeedsDelimiters(std::string_view name) const override {
        return Source.NameNeedsDelimiters(name);
    }
    std::string GetDefaultSchema() override { return Source.GetDefaultSchema(); }

private:
    using TLoad = void (TznBaseMetadataProvider::*)(TznBaseSyntaxProvider*,
                                                    TSQLDatabaseObjectsList&,
                                                    TSQLDatabaseObjectsList&);
    struct TObjects {
        std::unique_ptr<TSQLDatabaseObjectsList> User, System;
    };
    void Objects(TObjects& cache, TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                 TSQLDatabaseObjectsList& system, TLoad load) {
        if (!cache.User) {
            auto readUser = std::make_unique<TSQLDatabaseObjectsList>(syntax, true);
            auto readSystem = std::make_unique<TSQLDatabaseObjectsList>(syntax, true);
            (Source.*load)(syntax, *readUser, *readSystem);
            cache = {std::move(readUser), std::move(readSystem)};
        }
        for (auto [from, to] : {std::pair{cache.User.get(), &user}, {cache.System.get(), &system}}) {
            to->Clear();
            for (int i = 0; i < from->GetCount(); ++i) to->Add(CloneNode(from->GetItem(i)));
        }
    }

    TznADOMetadataProvider& Source;
    std::map<std::string, std::vector<std::string>> Fields;
    std::map<std::string, TSQLMetadataRelations> Relations;
    TObjects Tables, Views;
};

// One edit as both models take it: its target is named by what the text shows (a caption, a
// condition, a column), so the same edit applies to a model loaded from the text before it.
// Apply answers false when the model has no such target.
struct TTwinEdit {
    TTwinEdit(std::string id, std::function<bool(THeadlessModel&)> apply)
        : Id(std::move(id)), Apply(std::move(apply)) {}
    std::string Id;
    std::function<bool(THeadlessModel&)> Apply;
    // The edit that undoes this one, made once it was applied to the first model; empty when
    // there is none.
    std::function<std::optional<TTwinEdit>()> Undo;
    // The edit keeps the rows (switching an option).
    bool KeepsRows = false;
    // As an undo: the text comes back with its comma-separated sources in any order (a drawn
    // link brings its two sources together, and nothing remembers where they stood).
    bool AnyComponentOrder = false;
    // As an undo: the ORDER BY may come back written otherwise, with the same rows (a hidden
    // row sorts by its expression, a place stays no place once its column was hidden).
    bool AnyOrderBy = false;
    // Whether the model before the edit holds its target as a load of its text would: the
    // grid place of a row the text does not show is the user's, and no text records it.
    std::function<bool(THeadlessModel&)> AsLoaded;
};

TznLink* FindLinkReading(THeadlessModel& m, const std::string& condition) {
    for (TznLink* link : AllLinks(m))
        if (link->GetCondition() && link->GetCondition()->GetSQL() == condition) return link;
    return nullptr;
}

TznDatasource* FindDatasource(THeadlessModel& m, const std::string& caption) {
    for (TznDatasource* datasource : AllDatasources(m))
        if (datasource->GetCaption() == caption) return datasource;
    return nullptr;
}

// The first row of the part, output or not as asked, that shows the expression.
TznSelectItem* FindRow(THeadlessModel& m, size_t part, const std::string& expression,
                       bool output) {
    const std::vector<TznUnionSubQuery*> parts = PartsOf(m.Control);
    if (part >= parts.size()) return nullptr;
    TznSelectList* list = parts[part]->GetSelectList();
    for (int i = 0; i < list->Count(); ++i)
        if (list->Items(i)->GetOutput() == output &&
            list->Items(i)->GetExpressionText() == expression)
            return list->Items(i);
    return nullptr;
}

// The grid's rows stand in the order a load of the text makes them: the place of a row the
// text does not show, which no text records, decides nothing yet.
bool GridAsLoaded(THeadlessModel& m) {
    for (TznUnionSubQuery* part : PartsOf(m.Control)) {
        TznSelectList* list = part->GetSelectList();
        std::vector<TznSelectItem*> grid, loaded;
        for (int i = 0; i < list->Count(); ++i)
            if (list->Items(i)->GetExpression()) grid.push_back(list->Items(i));
        for (TznSelectItem* row : list->RowsInLoadOrder())
            if (row->GetExpression()) loaded.push_back(row);
        if (grid != loaded) return false;
    }
    return true;
}

// The join kind the link dialog applies for its two boxes.
const TastClass& DialogKind(bool leftAll, bool rightAll) {
    return leftAll && rightAll ? TSQLJoinKindFull::StaticClass()
           : leftAll           ? TSQLJoinKindLeft::StaticClass()
           : rightAll          ? TSQLJoinKindRight::StaticClass()
                               : TSQLJoinKindInner::StaticClass();
}

// The link dialog's OK: the boxes are the link's sides as the dialog shows them, the left one
// being the datasource captioned left.
bool ApplyDialogKind(THeadlessModel& m, const std::string& condition, const std::string& left,
                     bool leftAll, bool rightAll) {
    TznLink* link = FindLinkReading(m, condition);
    if (!link || link->IsInWhere()) return false;
    const bool swapped = link->GetLeftDatasource() && link->GetLeftDatasource()->GetCaption() != left;
    link->BeginUpdate();
    link->SetJoinKind(swapped ? DialogKind(rightAll, leftAll) : DialogKind(leftAll, rightAll));
    link->EndUpdate();
    return true;
}

// Chooses the next edit for the model from the generator's numbers.
class TEditChooser {
public:
    explicit TEditChooser(TJoinStatements& random) : Random(random) {}

    std::optional<TTwinEdit> Choose(THeadlessModel& m) {
        const std::vector<TznUnionSubQuery*> parts = PartsOf(m.Control);
        switch (Random.Pick(14)) {
            case 0:
            case 1: return AddTable(m);
            case 2: return RemoveDatasource(m);
            case 3:
            case 4: return DrawLink(m);
            case 5: return RemoveLink(m);
            case 6:
            case 7: return ChangeJoinKind(m);
            case 8: return SwitchReordering(m);
            case 9: return GroupBy(m);
            case 10: return Output(m);
            case 11: return Random.Pick(2) ? Sort(m) : Criterion(m);
            case 12: return TickField(m);
            default: return parts.size() > 1 ? Union(m) : ChangeJoinKind(m);
        }
    }

private:
    template <class T>
    const T& Any(const std::vector<T>& among) {
        return among[size_t(Random.Pick(int(among.size())))];
    }
    std::string Field() {
        static const char* const fields[] = {"id", "a", "b"};
        return fields[Random.Pick(3)];
    }
    static TTwinEdit Remove(const std::string& caption) {
        return {"remove " + caption, [caption](THeadlessModel& m) {
                    TznDatasource* datasource = FindDatasource(m, caption);
                    if (!datasource) return false;
                    datasource->Free();
                    return true;
                }};
    }

    std::optional<TTwinEdit> AddTable(THeadlessModel& m) {
        const std::string table = "t" + std::to_string(Random.Pick(6));
        const std::string alias = "n" + std::to_string(++Added);
        std::string partner;
        const std::vector<TznDatasource*> present = DatasourcesOf(*FirstPart(m));
        if (!present.empty() && Random.Pick(2)) partner = Any(present)->GetCaption();
        const std::string from = Field(), to = Field();
        TTwinEdit edit{"add " + table + " " + alias + (partner.empty() ? "" : " linked to " +
                                                                                   partner),
                       [=](THeadlessModel& m) {
                           TznDatasource* added = FirstPart(m)->AddObject(table, alias);
                           if (!added) return false;
                           if (!partner.empty()) {
                               TznDatasource* other = FindDatasource(m, partner);
                               if (!other) return false;
                               FirstPart(m)->CreateLink(added, from, other, to);
                           }
                           return true;
                       }};
        edit.Undo = [alias] {
            // A union's sort by a name the added table made ambiguous stays a place.
            TTwinEdit undo = Remove(alias);
            undo.AnyOrderBy = true;
            return std::optional<TTwinEdit>(undo);
        };
        return edit;
    }
    std::optional<TTwinEdit> RemoveDatasource(THeadlessModel& m) {
        const std::vector<TznDatasource*> all = AllDatasources(m);
        if (all.empty()) return std::nullopt;
        return Remove(Any(all)->GetCaption());
    }
    std::optional<TTwinEdit> DrawLink(THeadlessModel& m) {
        const std::vector<TznUnionSubQuery*> parts = PartsOf(m.Control);
        const size_t part = size_t(Random.Pick(int(parts.size())));
        const std::vector<TznDatasource*> present = DatasourcesOf(*parts[part]);
        if (present.size() < 2) return std::nullopt;
        const std::string a = Any(present)->GetCaption(), b = Any(present)->GetCaption();
        if (a == b) return std::nullopt;
        const std::string fa = Field(), fb = Field();
        auto drawn = std::make_shared<std::string>();
        TTwinEdit edit{"link " + a + "." + fa + " to " + b + "." + fb, [=](THeadlessModel& m) {
                           TznDatasource* da = FindDatasource(m, a);
                           TznDatasource* db = FindDatasource(m, b);
                           if (!da || !db) return false;
                           TznUnionSubQuery* in = PartsOf(m.Control).at(part);
                           const bool existed = in->FindLinkBetween(da, fa, db, fb) != nullptr;
                           TznLink* link = in->CreateLink(da, fa, db, fb);
                           if (drawn->empty() && link && !existed && link->GetCondition())
                               *drawn = link->GetCondition()->GetSQL();
                           return true;
                       }};
        edit.Undo = [drawn]() -> std::optional<TTwinEdit> {
            if (drawn->empty()) return std::nullopt;
            const std::string condition = *drawn;
            TTwinEdit undo{"remove the drawn link " + condition, [condition](THeadlessModel& m) {
                               TznLink* link = FindLinkReading(m, condition);
                               if (!link) return false;
                               link->Free();
                               return true;
                           }};
            undo.AnyComponentOrder = true;
            return undo;
        };
        return edit;
    }
    std::optional<TTwinEdit> RemoveLink(THeadlessModel& m) {
        const std::vector<TznLink*> links = AllLinks(m);
        if (links.empty()) return std::nullopt;
        const std::string condition = Any(links)->GetCondition()->GetSQL();
        return TTwinEdit{"remove link " + condition, [condition](THeadlessModel& m) {
                             TznLink* link = FindLinkReading(m, condition);
                             if (!link) return false;
                             link->Free();
                             return true;
                         }};
    }
    std::optional<TTwinEdit> ChangeJoinKind(THeadlessModel& m) {
        std::vector<TznLink*> links;
        for (TznLink* link : AllLinks(m))
            if (!link->IsInWhere()) links.push_back(link);
        if (links.empty()) return std::nullopt;
        TznLink* link = Any(links);
        const std::string condition = link->GetCondition()->GetSQL();
        const std::string left =
            link->GetLeftDatasource() ? link->GetLeftDatasource()->GetCaption() : "";
        const bool wasLeft = link->LeftAllRows, wasRight = link->RightAllRows;
        bool leftAll = wasLeft, rightAll = wasRight;
        while (leftAll == wasLeft && rightAll == wasRight) {
            leftAll = Random.Pick(2);
            rightAll = Random.Pick(2);
        }
        TTwinEdit edit{"join kind of " + condition + " (left " + left + ") to " +
                           DialogKind(leftAll, rightAll).Name,
                       [=](THeadlessModel& m) {
                           return ApplyDialogKind(m, condition, left, leftAll, rightAll);
                       }};
        edit.Undo = [=] {
            return std::optional<TTwinEdit>(TTwinEdit{
                "join kind of " + condition + " back", [=](THeadlessModel& m) {
                    return ApplyDialogKind(m, condition, left, wasLeft, wasRight);
                }});
        };
        return edit;
    }
    std::optional<TTwinEdit> SwitchReordering(THeadlessModel& m) {
        const bool value = !m.Control.GetCanReorderDatasources();
        TTwinEdit edit{std::string("reordering ") + (value ? "on" : "off"),
                       [value](THeadlessModel& m) {
                           m.Control.SetCanReorderDatasources(value);
                           return true;
                       }};
        edit.KeepsRows = true;
        return edit;
    }
    // A row that shows an output column of a part, as (part, expression).
    std::optional<std::pair<size_t, std::string>> OutputColumn(THeadlessModel& m) {
        std::vector<std::pair<size_t, std::string>> columns;
        const std::vector<TznUnionSubQuery*> parts = PartsOf(m.Control);
        for (size_t p = 0; p < parts.size(); ++p)
            for (TznSelectItem* row : parts[p]->GetSelectList()->OutputRows())
                if (row->GetExpressionItem()) columns.emplace_back(p, row->GetExpressionText());
        if (columns.empty()) return std::nullopt;
        return Any(columns);
    }
    std::optional<TTwinEdit> GroupBy(THeadlessModel& m) {
        auto column = OutputColumn(m);
        if (!column) return std::nullopt;
        auto [part, expression] = *column;
        TTwinEdit edit{"group by " + expression, [part, expression](THeadlessModel& m) {
                           TznSelectItem* row = FindRow(m, part, expression, true);
                           if (!row) return false;
                           row->SetGroupingText(row->GetGroupingKind() == gkGroupBy ? "Expression"
                                                                                    : "Group By");
                           return true;
                       }};
        edit.AsLoaded = GridAsLoaded;
        return edit;
    }
    std::optional<TTwinEdit> Output(THeadlessModel& m) {
        auto column = OutputColumn(m);
        if (!column) return std::nullopt;
        auto [part, expression] = *column;
        auto toggle = [part, expression](bool from) {
            return [part, expression, from](THeadlessModel& m) {
                TznSelectItem* row = FindRow(m, part, expression, from);
                if (!row) return false;
                row->SetOutput(!from);
                return true;
            };
        };
        TTwinEdit edit{"output off " + expression, toggle(true)};
        edit.AsLoaded = GridAsLoaded;
        edit.Undo = [=] {
            TTwinEdit on{"output on " + expression, toggle(false)};
            on.AnyOrderBy = true;
            // A load puts the rows it does not show after those it shows.
            on.AsLoaded = [part, expression](THeadlessModel& m) {
                TznSelectItem* row = FindRow(m, part, expression, false);
                TznSelectList* list = row ? row->GetSelectList() : nullptr;
                if (!list) return false;
                for (int i = list->IndexOfRow(row) + 1; i < list->Count(); ++i)
                    if (list->Items(i)->GetOutput()) return false;
                return true;
            };
            return std::optional<TTwinEdit>(on);
        };
        return edit;
    }
    std::optional<TTwinEdit> Sort(THeadlessModel& m) {
        auto column = OutputColumn(m);
        if (!column) return std::nullopt;
        auto [part, expression] = *column;
        const TznSortType type = TznSortType(Random.Pick(3));
        TTwinEdit edit{"sort " + std::to_string(int(type)) + " by " + expression,
                       [part, expression, type](THeadlessModel& m) {
                           TznSelectItem* row = FindRow(m, part, expression, true);
                           if (!row) return false;
                           row->SetSortType(type);
                           return true;
                       }};
        edit.AsLoaded = GridAsLoaded;
        return edit;
    }
    std::optional<TTwinEdit> Criterion(THeadlessModel& m) {
        auto column = OutputColumn(m);
        if (!column) return std::nullopt;
        auto [part, expression] = *column;
        const int col = Random.Pick(2);
        const std::string text = "> " + std::to_string(Random.Pick(3));
        TTwinEdit edit{"criterion " + text + " in column " + std::to_string(col) + " of " +
                           expression,
                       [=](THeadlessModel& m) {
                           TznSelectItem* row = FindRow(m, part, expression, true);
                           if (!row) return false;
                           row->SetCriterionText(col, text);
                           return true;
                       }};
        edit.AsLoaded = GridAsLoaded;
        return edit;
    }
    // A field ticked in its datasource's window, and unticked again when no row showed it.
    std::optional<TTwinEdit> TickField(THeadlessModel& m) {
        const std::vector<TznDatasource*> all = AllDatasources(m);
        if (all.empty()) return std::nullopt;
        TznDatasource* datasource = Any(all);
        const std::string caption = datasource->GetCaption(), field = Field();
        TznSelectList* list = nullptr;
        for (TznUnionSubQuery* part : PartsOf(m.Control))
            for (TznDatasource* d : DatasourcesOf(*part))
                if (d == datasource) list = part->GetSelectList();
        const bool shown = list && list->FindFieldRow(datasource, field);
        auto check = [caption, field](bool checked) {
            return [caption, field, checked](THeadlessModel& m) {
                TznDatasource* d = FindDatasource(m, caption);
                if (!d) return false;
                for (TznUnionSubQuery* part : PartsOf(m.Control)) {
                    TznSelectList* in = part->GetSelectList();
                    const std::vector<TznDatasource*> present = DatasourcesOf(*part);
                    if (std::find(present.begin(), present.end(), d) == present.end()) continue;
                    if (!checked) {
                        in->RemoveFieldRows(d, field);
                        return true;
                    }
                    in->BeginUpdate();
                    TznSelectItem* row = in->FindFieldRow(d, field);
                    if (!row) row = in->AddFieldRow(d, field);
                    if (row) row->SetOutput(true);
                    in->EndUpdate();
                    return true;
                }
                return false;
            };
        };
        TTwinEdit edit{"tick " + caption + "." + field, check(true)};
        edit.AsLoaded = GridAsLoaded;
        if (!shown)
            edit.Undo = [=] {
                return std::optional<TTwinEdit>(
                    TTwinEdit{"untick " + caption + "." + field, check(false)});
            };
        return edit;
    }
    std::optional<TTwinEdit> Union(THeadlessModel& m) {
        const size_t count = PartsOf(m.Control).size();
        const size_t index = size_t(Random.Pick(int(count)));
        switch (Random.Pick(3)) {
            case 0: {
                TTwinEdit edit{"brackets around part " + std::to_string(index),
                               [index](THeadlessModel& m) {
                                   return PartsOf(m.Control).at(index)->EncloseWithBrackets() !=
                                          nullptr;
                               }};
                edit.Undo = [index] {
                    return std::optional<TTwinEdit>(TTwinEdit{
                        "brackets off part " + std::to_string(index), [index](THeadlessModel& m) {
                            TznUnionSubQuery* part = PartsOf(m.Control).at(index);
                            TznUnionGroup* group = part->GetParentGroup();
                            if (!group || group == part->GetOwningQuery()) return false;
                            group->RemoveBrackets();
                            return true;
                        }});
                };
                return edit;
            }
            case 1:
                return TTwinEdit{"part " + std::to_string(index) + " forward",
                                 [index](THeadlessModel& m) {
                                     PartsOf(m.Control).at(index)->MoveForward();
                                     return true;
                                 }};
            default: {
                auto column = OutputColumn(m);
                const size_t last = count - 1;
                std::string expression;
                for (TznSelectItem* row : PartsOf(m.Control)[last]->GetSelectList()->OutputRows())
                    if (row->GetExpressionItem()) expression = row->GetExpressionText();
                if (expression.empty()) return std::nullopt;
                return TTwinEdit{"sort the last part by " + expression,
                                 [last, expression](THeadlessModel& m) {
                                     TznSelectItem* row = FindRow(m, last, expression, true);
                                     if (!row) return false;
                                     row->SetSortType(stDescending);
                                     return true;
                                 }};
            }
        }
    }

    TJoinStatements& Random;
    int Added = 0;
};

// The criteria cells as the grid shows them, part by part and row by row in the order a load
// makes the rows. The text does not record every layout (a lone criterion of an "Or..." column
// reloads into the first one): models whose cells differ may take an edit differently.
std::string CriteriaCells(THeadlessModel& m) {
    std::string cells;
    for (TznUnionSubQuery* part : PartsOf(m.Control)) {
        for (TznSelectItem* row : part->GetSelectList()->RowsInLoadOrder())
            for (int col = 0; col < row->GetCriteriaCount(); ++col)
                if (row->GetCriterion(col))
                    cells += row->GetExpressionText() + " " + row->GetGroupingText() + " " +
                             std::to_string(col) + ": " + row->GetCriterionText(col) + "; ";
        cells += "| ";
    }
    return cells;
}

// What a text may leave to the user: a part without a table or without a column, or a GROUP
// BY the columns beside it do not follow yet. Such a text is not run.
bool UsersToFill(THeadlessModel& m, const std::string& text) {
    std::set<size_t> widths;
    for (TznUnionSubQuery* part : PartsOf(m.Control)) {
        if (DatasourcesOf(*part).empty() || part->GetSelectList()->OutputRows().empty())
            return true;
        widths.insert(part->GetSelectList()->OutputRows().size());
    }
    // An output switched off in one part of a union leaves the parts with other widths.
    return widths.size() > 1 || text.find("Group By") != std::string::npos;
}

// The text as a reordering of the FROM of the parts in the mask writes it: a loaded cross join
// whose datasource has no link is a comma from the first reordering on.
std::string Reordered(TznBaseMetadataProvider& metadata, bool canReorder, const std::string& text,
                      unsigned mask) {
    THeadlessModel m(metadata);
    m.Control.SetCanReorderDatasources(canReorder);
    m.Load(text);
    const std::vector<TznUnionSubQuery*> parts = PartsOf(m.Control);
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!(mask >> i & 1u)) continue;
        TznUnionSubQuery* part = parts[i];
        std::vector<TznDatasourceGroup*> groups{part->GetFromClause()};
        while (!groups.empty()) {
            TznDatasourceGroup* group = groups.back();
            groups.pop_back();
            group->RequestReorder();
            for (int i = 0; i < group->GetItemCount(); ++i)
                if (auto* nested = dynamic_cast<TznDatasourceGroup*>(group->GetItem(i)))
                    groups.push_back(nested);
        }
    }
    return m.Control.GetSQL();
}

// The comma-separated parts of the text's FROM clauses, each FROM's in one order.
std::vector<std::string> FromComponents(const std::string& text);

// The text with the comma-separated sources of each FROM in one order.
std::string ComponentsSorted(const std::string& text,
                             std::vector<std::string>* collected = nullptr) {
    static const char* const ends[] = {" Where ", " Group By ", " Having ", " Order By ",
                                       " Union",  " Except",    " Intersect"};
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t from = text.find(" From ", at);
        if (from == std::string::npos) break;
        size_t end = from + 6;
        int depth = 0;
        std::vector<std::string> components{""};
        for (; end < text.size(); ++end) {
            bool stop = depth == 0 && text[end] == ')';
            for (const char* word : ends)
                stop = stop || (depth == 0 && text.compare(end, strlen(word), word) == 0);
            if (stop) break;
            if (text[end] == '(') ++depth;
            if (text[end] == ')') --depth;
            if (depth == 0 && text.compare(end, 2, ", ") == 0) {
                components.emplace_back();
                ++end;
                continue;
            }
            components.back() += text[end];
        }
        std::sort(components.begin(), components.end());
        if (collected) collected->insert(collected->end(), components.begin(), components.end());
        out += text.substr(at, from + 6 - at);
        for (size_t i = 0; i < components.size(); ++i) out += (i ? ", " : "") + components[i];
        at = end;
    }
    return out + text.substr(std::min(at, text.size()));
}

std::vector<std::string> FromComponents(const std::string& text) {
    std::vector<std::string> components;
    ComponentsSorted(text, &components);
    return components;
}

// The rows of a text on one database; empty with the reason when it refuses.
std::vector<std::string> RowsOrRefusal(TDatabase& db, const std::string& text,
                                       std::string& refusal) {
    refusal.clear();
    try {
        return db.Rows(text);
    } catch (const std::exception& e) {
        refusal = e.what();
        return {};
    }
}

// SQLite's grammar has no bracketed union members.
bool RunsOn(const TDatabase& db, const std::string& text) {
    return db.Id != "sqlite" || text.find("(Select") == std::string::npos;
}

// Random edit runs from a fixed seed on generated statements: every edit is also made on a
// model freshly loaded from the text before it, and both write the same text; every text
// parses, reloads to itself and runs on both databases; a pair of edits that undo each other
// gives back the text, an edit that keeps the rows keeps them. A failure names the seed, the
// statement and the step; each run stops at its first failure.
TEST(ModelOnDatabases, AnEditActsAlikeOnTheModelAndOnItsReloadedText) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    TDatabases& dbs = *TDatabases::Instance;
    // A fixed seed; another, or more runs, can be asked for to search further.
    const char* seedText = std::getenv("TESSALY_TWIN_SEED");
    const char* runsText = std::getenv("TESSALY_TWIN_RUNS");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 65;
    const int runs = runsText ? std::atoi(runsText) : 120, steps = 16;
    TJoinStatements random(seed);
    TEditChooser chooser(random);
    TCachedMetadata sqlite(dbs.Sqlite), postgres(dbs.Postgres);
    int run = 0, tried = 0, failedRuns = 0;
    int edits = 0, compared = 0, undone = 0;
    while (run < runs && tried < runs * 20) {
        ++tried;
        const std::string statement = random.Next();
        std::string refusal;
        bool runsOnBoth = true;
        for (TDatabase* db : {&dbs.Sqlite, &dbs.Postgres}) {
            RowsOrRefusal(*db, statement, refusal);
            runsOnBoth = runsOnBoth && refusal.empty();
        }
        if (!runsOnBoth) continue;
        TCachedMetadata& metadata = run % 2 ? sqlite : postgres;
        const std::string id = "seed " + std::to_string(seed) + ", run " + std::to_string(run) +
                               " (" + metadata.Db.Id + " metadata): " + statement;
        ++run;
        THeadlessModel m(metadata);
        m.Load(statement);
        std::optional<TTwinEdit> undo;
        std::string beforePair;
        bool failed = false;
        for (int step = 0; step < steps && !failed; ++step) {
            const std::string before = m.Control.GetSQL();
            std::optional<TTwinEdit> edit;
            const bool undoing = undo.has_value();
            if (undoing) {
                edit = std::move(undo);
                undo.reset();
            } else {
                for (int attempt = 0; attempt < 5 && !edit; ++attempt) edit = chooser.Choose(m);
                if (!edit) break;
                beforePair = before;
            }
            // Each run stops at its first fault, which names the seed, the run and the step.
            auto fail = [&](const std::string& what) {
                ADD_FAILURE() << id << "\nstep " << step << ": " << edit->Id
                              << (m.Control.GetCanReorderDatasources() ? "" : " (no reordering)")
                              << "\non " << before << "\n" << what;
                failed = true;
            };
            THeadlessModel twin(metadata);
            twin.Control.SetCanReorderDatasources(m.Control.GetCanReorderDatasources());
            twin.Load(before);
            const bool comparable =
                (!edit->AsLoaded || edit->AsLoaded(m)) && CriteriaCells(twin) == CriteriaCells(m);
            std::string raised;
            bool applied = false;
            try {
                applied = edit->Apply(m);
            } catch (const std::exception& e) {
                raised = e.what();
            }
            const std::string text = m.Control.GetSQL();
            if (!raised.empty()) {
                // A refused edit changes nothing.
                if (text != before) fail("refused (" + raised + ") but changed to\n" + text);
                continue;
            }
            if (!applied) continue;
            ++edits;
            bool twinApplied = false;
            try {
                twinApplied = edit->Apply(twin);
            } catch (const std::exception& e) {
                fail(std::string("raises on the reloaded text: ") + e.what());
            }
            compared += twinApplied && comparable;
            undone += undoing;
            if (twinApplied && comparable && twin.Control.GetSQL() != text)
                fail("the model writes\n" + text + "\nthe reloaded text edited writes\n" +
                     twin.Control.GetSQL());
            if (twinApplied) {
                THeadlessModel twinAgain(metadata);
                twinAgain.Control.SetCanReorderDatasources(m.Control.GetCanReorderDatasources());
                const std::string twinText = twin.Control.GetSQL();
                if (twinAgain.Load(twinText) != twinText)
                    fail("the reloaded text edited writes\n" + twinText + "\nwhich reloads as\n" +
                         twinAgain.Control.GetSQL());
            }
            // A load in JOIN mode makes no WHERE link; no edit may leave one.
            for (TznLink* link : AllLinks(m))
                if (link->IsInWhere())
                    fail("a link stays in WHERE: " + link->GetCondition()->GetSQL());
            if (!undoing && edit->Undo) undo = edit->Undo();
            THeadlessModel again(metadata);
            again.Control.SetCanReorderDatasources(m.Control.GetCanReorderDatasources());
            try {
                const std::string reloaded = again.Load(text);
                if (reloaded != text) fail("writes\n" + text + "\nwhich reloads as\n" + reloaded);
            } catch (const std::exception& e) {
                fail("writes\n" + text + "\nwhich does not reload: " + e.what());
            }
            // A pair that undoes the first edit gives the text back, as a reordering writes it
            // (a loaded cross join whose source has no link is a comma from the first one on).
            // A link drawn across a cross join makes it its join; removed again, the source it
            // joined has no link left to those before it and follows a comma.
            bool crossBecameComma = false;
            if (undoing && text != beforePair) {
                // The parts the pair reordered: any of them.
                std::string reordered;
                const size_t parts = PartsOf(m.Control).size();
                for (unsigned mask = 1; mask < (1u << std::min<size_t>(parts, 4)); ++mask) {
                    reordered = Reordered(metadata, m.Control.GetCanReorderDatasources(),
                                          beforePair, mask);
                    if (reordered == text) break;
                }
                auto withoutOrderBy = [](const std::string& sql) {
                    return sql.substr(0, sql.find(" Order By "));
                };
                auto commas = [](std::string sql, int& crossJoins) {
                    crossJoins = 0;
                    for (size_t at; (at = sql.find(" Cross Join ")) != std::string::npos;) {
                        sql.replace(at, 12, ", ");
                        ++crossJoins;
                    }
                    return ComponentsSorted(sql);
                };
                int crossHere = 0, crossBefore = 0;
                crossBecameComma = commas(text, crossHere) == commas(beforePair, crossBefore) &&
                                   crossHere < crossBefore;
                // A drawn link brings its sources together and nothing remembers where they
                // stood: removed again, its sources come apart, and every comma stays a comma.
                const bool commasStay =
                    edit->AnyComponentOrder &&
                    FromComponents(text).size() >= FromComponents(beforePair).size();
                const bool given =
                    text == reordered || crossBecameComma || commasStay ||
                    (edit->AnyOrderBy && (withoutOrderBy(text) == withoutOrderBy(reordered) ||
                                          withoutOrderBy(text) == withoutOrderBy(beforePair)));
                if (!given) fail("undone, writes\n" + text + "\nnot\n" + beforePair);
            }
            if (UsersToFill(m, text)) continue;
            for (TDatabase* db : {&dbs.Sqlite, &dbs.Postgres}) {
                if (!RunsOn(*db, text)) continue;
                const std::vector<std::string> rows = RowsOrRefusal(*db, text, refusal);
                if (!refusal.empty()) {
                    if (!FullJoinRefused(*db, refusal))
                        fail(db->Id + " refuses\n" + text + "\n" + refusal);
                    continue;
                }
                const std::string& meant = undoing ? beforePair : before;
                if (!(undoing || edit->KeepsRows) || crossBecameComma || !RunsOn(*db, meant))
                    continue;
                // Where the sources stand otherwise the rows may be others (SQLite reads a
                // comma as a cross join, so an outer join after it takes in what stands before).
                if (edit->AnyComponentOrder && text != beforePair) continue;
                std::string meantRefusal;
                const std::vector<std::string> expected = RowsOrRefusal(*db, meant, meantRefusal);
                if (meantRefusal.empty() && rows != expected)
                    fail(db->Id + " returns other rows for\n" + text + "\nthan for\n" + meant);
            }
        }
        failedRuns += failed;
        if (failedRuns >= 8) break;
    }
    EXPECT_EQ(run, runs) << "statements both databases run";
    // The run means something: most edits were compared with the reloaded text, and pairs
    // were undone.
    EXPECT_GT(compared, edits * 2 / 3) << compared << " of " << edits << " edits compared";
    EXPECT_GT(undone, edits / 10) << undone << " of " << edits << " edits undid the one before";
    std::cout << "[ twin     ] seed " << seed << ": " << edits << " edits, " << compared
              << " compared with the reloaded text, " << undone << " undoing the one before\n";
}

// Edits of the grid found by the twin property: each step is also made on a model loaded from
// the text before it, both write the expected text, the text reloads to itself, and each
// database runs it (a select list with columns the parts do not share aside).
TEST(ModelOnDatabases, GridEditsWriteWhatALoadOfTheirTextWrites) {
    ASSERT_NE(TDatabases::Instance, nullptr);
    auto row = [](size_t part, const char* expression, bool output) {
        return [=](THeadlessModel& m) -> TznSelectItem* {
            TznSelectItem* found = FindRow(m, part, expression, output);
            EXPECT_NE(found, nullptr) << expression;
            return found;
        };
    };
    using TStep = std::function<void(THeadlessModel&)>;
    struct Case {
        const char* id;
        const char* text;
        std::vector<TStep> steps;
        const char* expected;
        bool runs = true;
    };
    const Case cases[] = {
        // A criterion left alone in brackets reads back as the OR of two columns.
        {"bracketed-or-left-by-a-removal",
         "Select x0.id From t0 x0, t1 x1 Where (x0.a > 1 Or x0.a = 2) And x1.id = x0.id",
         {[](THeadlessModel& m) { DatasourceCalled(m, "x1")->Free(); }},
         "Select x0.id From t0 x0 Where x0.a > 1 Or x0.a = 2"},
        {"bracketed-or-moved-to-having",
         "Select x1.b, x2.id From t0 x1, t0 x2 Where (x1.b > 1 Or x1.b = 0) And x2.id > 2",
         {[row](THeadlessModel& m) { row(0, "x1.b", true)(m)->SetGroupingText("Group By"); }},
         "Select x1.b, x2.id From t0 x1, t0 x2 Where x2.id > 2 Group By x1.b Having x1.b > 1 Or "
         "x1.b = 0",
         false},
        // A hidden copy of a column holds its criterion where a load gives it to the column.
        {"criterion-of-a-hidden-copy",
         "Select x0.a, x0.a, x0.b From t1 x0 Where (x0.a > 1 And x0.b > 1) Or x0.b > 2",
         {[row](THeadlessModel& m) { row(0, "x0.a", true)(m)->SetOutput(false); }},
         "Select x0.a, x0.b From t1 x0 Where (x0.a > 1 And x0.b > 1) Or x0.b > 2"},
        // Two rows of one expression in GROUP BY are one item to a load.
        {"grouped-twice",
         "Select x2.a From t3 x0, t4 x2 Where x2.a = x0.a Group By x2.a",
         {[row](THeadlessModel& m) { row(0, "x2.a", true)(m)->SetGroupingText("Group By"); }},
         "Select x2.a From t3 x0, t4 x2 Group By x2.a Having x2.a = x0.a", false},
        // A union's ORDER BY names a column only where no other source of the first part has
        // a column of that name (SQLite reads the name among them); once a place, it stays.
        {"union-sorted-by-a-name-another-table-has",
         "Select x0.id From t0 x0 Union All Select u0.id From t1 u0 Order By id",
         {[](THeadlessModel& m) { FirstPart(m)->AddObject("t2", "n0"); },
          [](THeadlessModel& m) { DatasourceCalled(m, "n0")->Free(); }},
         "Select x0.id From t0 x0 Union All Select u0.id From t1 u0 Order By 1"},
        // A union sorts by result columns: a sorted row that goes hidden stops sorting.
        {"union-sorted-row-hidden",
         "Select x0.a, x0.b From t0 x0 Union All Select u0.a, u0.b From t1 u0 Order By 2 Desc",
         {[row](THeadlessModel& m) { row(0, "x0.b", true)(m)->SetOutput(false); }},
         "Select x0.a From t0 x0 Union All Select u0.a, u0.b From t1 u0", false},
        // A hidden row sorts by its expression, as a load of the text has it.
        {"sorted-place-hidden-and-shown",
         "Select x0.a, x0.b From t0 x0 Order By 2 Desc",
         {[row](THeadlessModel& m) { row(0, "x0.b", true)(m)->SetOutput(false); },
          [row](THeadlessModel& m) { row(0, "x0.b", false)(m)->SetOutput(true); }},
         "Select x0.a, x0.b From t0 x0 Order By x0.b Desc"},
    };
    TDatabases& dbs = *TDatabases::Instance;
    ForEachMetadata([&](TDatabase& metadata) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            THeadlessModel m(metadata.Metadata);
            ASSERT_EQ(m.Load(c.text), c.text);
            for (size_t i = 0; i < c.steps.size(); ++i) {
                SCOPED_TRACE("step " + std::to_string(i + 1));
                THeadlessModel twin(metadata.Metadata);
                twin.Load(m.Control.GetSQL());
                c.steps[i](m);
                c.steps[i](twin);
                EXPECT_EQ(twin.Control.GetSQL(), m.Control.GetSQL());
            }
            const std::string text = m.Control.GetSQL();
            EXPECT_EQ(text, c.expected);
            THeadlessModel again(metadata.Metadata);
            EXPECT_EQ(again.Load(text), text);
            if (c.runs)
                for (TDatabase* db : {&dbs.Sqlite, &dbs.Postgres}) {
                    EXPECT_NO_THROW(db->Rows(text)) << db->Id << ": " << text;
                }
        }
    });
}

}  // namespace
