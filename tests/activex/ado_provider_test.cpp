// The metadata provider on the demo shop through all three backends (SQLite's C API, SQLite
// over ODBC, PostgreSQL over ODBC, the server started by this test binary): table and view
// lists by type, relations read from both sides (a three-column key, two keys between the same
// tables, a self-reference), a backend without the foreign-key rowset, failing queries, and the
// field names of derived tables as the engine asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cctype>
#include <set>

#include "activex/znADOMetaProvider.h"
#include "db_test_support.h"
#include "designer/model/znSQL92SynProvider.h"
#include "sqlengine/znFromSources.h"

namespace {

using namespace dbtest;

TPostgresServer gPostgres;

std::vector<TTestDatabase> AllDatabases() {
    std::vector<TTestDatabase> all = SqliteDatabases();
    all.push_back({"postgres", "", true});  // its string is known once the server runs
    return all;
}

// A connection that changes what the real backend reports, for the cases no backend here
// shows by itself.
class TAlteredConnection : public TADOConnection {
public:
    bool LowerCaseTypes = false;
    bool NoForeignKeys = false;
    int ForeignKeyRequests = 0;
    TADORecordset OpenSchema(TSchemaInfo schema,
                             const std::vector<TADOValue>& restrictions) override {
        if (schema == TSchemaInfo::siForeignKeys) ++ForeignKeyRequests;
        if (NoForeignKeys && schema == TSchemaInfo::siForeignKeys)
            throw EADOError("Cannot read the foreign keys: the rowset is not supported.");
        TADORecordset rs = TADOConnection::OpenSchema(schema, restrictions);
        if (LowerCaseTypes && schema == TSchemaInfo::siTables)
            for (auto& row : rs.Rows)
                for (char& c : *row[rs.FieldIndex("TABLE_TYPE")]) c = char(std::tolower(c));
        return rs;
    }
};

// Records the texts the engine asks for.
class TRecordingProvider : public TznADOMetadataProvider {
public:
    std::vector<std::string> Asked;
    void GetFieldNames(std::string_view text, std::vector<std::string>& list) override {
        Asked.emplace_back(text);
        TznADOMetadataProvider::GetFieldNames(text, list);
    }
};

class Provider : public testing::TestWithParam<TTestDatabase> {
protected:
    void SetUp() override {
        Connection.SetConnectionString(GetParam().Id == "postgres" ? gPostgres.ConnectionString()
                                                                   : GetParam().ConnectionString);
        Metadata.SetConnection(&Connection);
    }

    // A name as the designer passes it: with its schema where the backend has schemas.
    std::unique_ptr<TSQLDatabaseObject> Name(const char* schema, const char* table) {
        auto name = NewNode<TSQLDatabaseObject>(&Syntax);
        name->AddInnerPart(table);
        if (GetParam().HasSchemas) name->AddOuterPart(schema);
        return name;
    }
    std::string Expected(const char* schema, const char* table) {
        return GetParam().HasSchemas ? std::string(schema) + "." + table : table;
    }

    // Each relation as "pk(columns)<-fk(columns)".
    std::vector<std::string> Relations(const char* schema, const char* table) {
        TSQLMetadataRelations relations;
        Metadata.LoadRelations(*Name(schema, table), relations);
        return Dump(relations);
    }
    static std::vector<std::string> Dump(const TSQLMetadataRelations& relations) {
        std::vector<std::string> out;
        auto join = [](const std::vector<std::string>& v) {
            std::string s;
            for (const std::string& x : v) s += (s.empty() ? "" : ",") + x;
            return s;
        };
        for (const auto& r : relations)
            out.push_back(r->PrimaryKeyObject->GetText() + "(" + join(r->PrimaryKeyColumns) +
                          ")<-" + r->ForeignKeyObject->GetText() + "(" +
                          join(r->ForeignKeyColumns) + ")");
        return out;
    }

    TznSQL92SyntaxProvider Syntax;
    TAlteredConnection Connection;
    TRecordingProvider Metadata;
};

std::set<std::string> Texts(const TSQLDatabaseObjectsList& list) {
    std::set<std::string> out;
    for (int i = 0; i < list.GetCount(); ++i) out.insert(list.GetItem(i)->GetText());
    return out;
}

TEST_P(Provider, ListsTablesAndViewsByType) {
    TSQLDatabaseObjectsList user(&Syntax, true), system(&Syntax, true);
    user.AddNew()->AddInnerPart("stale");
    Metadata.LoadTables(nullptr, user, system);
    std::set<std::string> tables;
    for (auto [schema, table] : {std::pair{"public", "customers"},
                                 {"public", "categories"},
                                 {"public", "suppliers"},
                                 {"public", "products"},
                                 {"public", "orders"},
                                 {"public", "order_lines"},
                                 {"public", "shipments"},
                                 {"stock", "warehouses"},
                                 {"stock", "bins"},
                                 {"stock", "bin_stock"},
                                 {"stock", "transfers"}})
        tables.insert(Expected(schema, table));
    EXPECT_EQ(Texts(user), tables);
    // The names are the list's own, made with its syntax provider; no catalog part, and a
    // schema part only where the backend reports one.
    for (int i = 0; i < user.GetCount(); ++i) {
        EXPECT_EQ(user.GetItem(i)->SyntaxProvider, &Syntax);
        EXPECT_EQ(user.GetItem(i)->GetCount(), GetParam().HasSchemas ? 2 : 1);
    }
    for (const std::string& name : Texts(system)) EXPECT_FALSE(tables.count(name)) << name;
    if (GetParam().Id == "sqlite") {
        EXPECT_TRUE(Texts(system).count("sqlite_schema"));
    }

    Metadata.LoadViews(nullptr, user, system);
    EXPECT_EQ(Texts(user), (std::set<std::string>{Expected("public", "order_totals"),
                                                  Expected("public", "product_catalog"),
                                                  Expected("stock", "stock_by_city")}));
    for (const std::string& name : Texts(system)) EXPECT_FALSE(tables.count(name)) << name;
}

TEST_P(Provider, TypesInAnotherLetterCaseAreSkipped) {
    Connection.LowerCaseTypes = true;
    TSQLDatabaseObjectsList user(&Syntax, true), system(&Syntax, true);
    user.AddNew()->AddInnerPart("stale");
    system.AddNew()->AddInnerPart("stale");
    Metadata.LoadTables(nullptr, user, system);
    EXPECT_EQ(user.GetCount(), 0);
    EXPECT_EQ(system.GetCount(), 0);
    Metadata.LoadViews(nullptr, user, system);
    EXPECT_EQ(user.GetCount(), 0);
    EXPECT_EQ(system.GetCount(), 0);
}

TEST_P(Provider, ThreeColumnKeyIsOneRelationInOrdinalOrder) {
    // Nothing points at bin_stock, so only the second pass gives rows; its first row must
    // start a relation all the same.
    std::vector<std::string> relations = Relations("stock", "bin_stock");
    EXPECT_EQ(relations, (std::vector<std::string>{
                             Expected("stock", "bins") + "(warehouse_code,aisle,shelf)<-" +
                                 Expected("stock", "bin_stock") + "(warehouse,aisle_no,shelf_no)",
                             Expected("public", "products") + "(product_id)<-" +
                                 Expected("stock", "bin_stock") + "(product_id)"}));
}

TEST_P(Provider, TwoKeysBetweenTheSameTablesAreTwoRelations) {
    const std::string w = Expected("stock", "warehouses") + "(warehouse_code)<-";
    EXPECT_EQ(Relations("stock", "transfers"),
              (std::vector<std::string>{w + Expected("stock", "transfers") + "(from_warehouse)",
                                        w + Expected("stock", "transfers") + "(to_warehouse)"}));
    EXPECT_EQ(Relations("stock", "warehouses"),
              (std::vector<std::string>{w + Expected("stock", "bins") + "(warehouse_code)",
                                        w + Expected("stock", "transfers") + "(from_warehouse)",
                                        w + Expected("stock", "transfers") + "(to_warehouse)"}));
}

TEST_P(Provider, SelfReferenceComesFromBothPassesAndTheListIsAppendedTo) {
    TSQLMetadataRelations relations;
    Metadata.LoadRelations(*Name("public", "shipments"), relations);
    const std::string c = Expected("public", "customers");
    Metadata.LoadRelations(*Name("public", "customers"), relations);
    EXPECT_EQ(Dump(relations),
              (std::vector<std::string>{
                  Expected("public", "order_lines") + "(order_id,line_no)<-" +
                      Expected("public", "shipments") + "(order_id,line_no)",
                  c + "(customer_id)<-" + c + "(referred_by)",
                  c + "(customer_id)<-" + Expected("public", "orders") + "(customer_id)",
                  c + "(customer_id)<-" + c + "(referred_by)"}));
    EXPECT_EQ(relations[1]->PrimaryKeyObject->SyntaxProvider, &Syntax);
}

// The relations of many tables at once are those of each read on its own, in the same order;
// a database that gives every key unrestricted (SQLite) answers them in one request, an ODBC
// driver, which wants a table named, in two per table as before.
TEST_P(Provider, TheRelationsOfManyTablesAreReadInAsFewRequestsAsTheDatabaseAllows) {
    const std::pair<const char*, const char*> tables[] = {
        {"public", "customers"}, {"public", "shipments"}, {"stock", "bin_stock"},
        {"stock", "warehouses"}, {"public", "customers"}, {"public", "no_such_table"}};
    std::vector<std::unique_ptr<TSQLDatabaseObject>> names;
    std::vector<const TSQLQualifiedName*> asked;
    std::vector<std::vector<std::string>> one;
    for (const auto& [schema, table] : tables) {
        names.push_back(Name(schema, table));
        asked.push_back(names.back().get());
        one.push_back(Relations(schema, table));
    }
    Connection.ForeignKeyRequests = 0;
    std::vector<TSQLMetadataRelations> many;
    Metadata.LoadRelationsOfEach(asked, many);
    ASSERT_EQ(many.size(), asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(Dump(many[i]), one[i]) << asked[i]->GetText();
    const bool odbc = GetParam().Id != "sqlite";
    EXPECT_EQ(Connection.ForeignKeyRequests, odbc ? 1 + 2 * int(asked.size()) : 1);
}

TEST_P(Provider, NoForeignKeyRowsetGivesNoRelationsAndNoError) {
    Connection.NoForeignKeys = true;
    TSQLMetadataRelations relations;
    relations.push_back(std::make_unique<TSQLMetadataRelation>());
    EXPECT_NO_THROW(Metadata.LoadRelations(*Name("public", "customers"), relations));
    EXPECT_EQ(relations.size(), 1u);
}

TEST_P(Provider, FailingQueryRaisesTheDriversErrorAndLeavesTheListEmpty) {
    for (const char* text : {"select * from no_such_table", "select * fromm customers"}) {
        std::vector<std::string> list = {"stale"};
        try {
            Metadata.GetFieldNames(text, list);
            ADD_FAILURE() << text;
        } catch (const EADOError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot describe the query: ", 0), 0u)
                << e.what();
        }
        EXPECT_TRUE(list.empty()) << text;
    }
    EXPECT_THROW(Metadata.OpenDataset("select * from no_such_table"), EADOError);
    // The connection is still good for the next request.
    EXPECT_EQ(Metadata.OpenDataset("select name, email from " + Expected("public", "customers")),
              (std::vector<std::string>{"name", "email"}));
}

TEST_P(Provider, DerivedTablesGetTheirFieldNames) {
    const std::string inner =
        "(select customer_id, name from " + Expected("public", "customers") + ")";
    struct Case {
        std::string source;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {inner + " q", {"customer_id", "name"}},
        {inner + " as \"my q\"", {"customer_id", "name"}},
        {Expected("stock", "bins"), {"warehouse_code", "aisle", "shelf"}},
        // Named columns: taken from the names, nothing is asked (SQLite cannot run the form).
        {inner + " q (x, \"y y\")", {"x", "y y"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TSQLFromSource> source = Syntax.ParseFromObject(c.source);
        Metadata.Asked.clear();
        source->LoadMetadata(&Metadata);
        EXPECT_EQ(source->FieldNames, c.fields) << c.source;
        for (const std::string& text : Metadata.Asked)
            EXPECT_EQ(text.find("q ("), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Shop, Provider, testing::ValuesIn(AllDatabases()),
                         [](const auto& info) { return info.param.Id; });

TEST(ProviderWithoutConnection, ListsFailFieldNamesAndRelationsAreEmpty) {
    TznSQL92SyntaxProvider syntax;
    TznADOMetadataProvider metadata;
    TSQLDatabaseObjectsList user(&syntax, true), system(&syntax, true);
    EXPECT_THROW(metadata.LoadTables(nullptr, user, system), EADOError);
    EXPECT_THROW(metadata.LoadViews(nullptr, user, system), EADOError);
    EXPECT_THROW(metadata.OpenDataset("select 1"), EADOError);
    std::vector<std::string> list = {"stale"};
    EXPECT_NO_THROW(metadata.GetFieldNames("select 1", list));
    EXPECT_TRUE(list.empty());
    TSQLMetadataRelations relations;
    auto name = NewNode<TSQLDatabaseObject>(&syntax);
    name->AddInnerPart("customers");
    EXPECT_NO_THROW(metadata.LoadRelations(*name, relations));
    EXPECT_TRUE(relations.empty());
    // Procedures are never listed.
    user.AddNew()->AddInnerPart("stale");
    metadata.LoadProcedures(nullptr, user, system);
    EXPECT_EQ(user.GetCount(), 0);
}

TEST(ProviderWithoutConnection, ConnectionThatGoesFirstIsForgotten) {
    TznADOMetadataProvider metadata;
    auto connection = std::make_unique<TADOConnection>();
    connection->SetConnectionString(SqliteConnectionString());
    metadata.SetConnection(connection.get());
    metadata.SetConnection(connection.get());
    EXPECT_EQ(metadata.GetConnection(), connection.get());
    connection.reset();
    EXPECT_EQ(metadata.GetConnection(), nullptr);
    std::vector<std::string> list;
    EXPECT_NO_THROW(metadata.GetFieldNames("select 1", list));

    // A provider that goes first leaves the connection without a dangling watcher.
    auto other = std::make_unique<TADOConnection>();
    {
        TznADOMetadataProvider shortLived;
        shortLived.SetConnection(other.get());
    }
    EXPECT_NO_THROW(other.reset());
}

TEST(PostgresConnection, DriverMessagesNeverShowThePassword) {
    // The server names the missing database in its message; here that name is the password.
    TADOConnection connection;
    connection.SetConnectionString(gPostgres.ConnectionString("\"s3cr;et\"") +
                                   ";Password={s3cr;et}");
    try {
        connection.Open();
        ADD_FAILURE() << "opened";
    } catch (const EADOError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("does not exist"), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cr;et"), std::string::npos) << message;
    }
    EXPECT_FALSE(connection.GetConnected());
}

// A server that stops answering (its processes frozen, as a hung host or a cut network would
// leave it): each call ends within its bound, tells the user once the wait is long and again
// when it ends, names the silent server, and leaves the connection closed; opening ends within
// the login bound; once the server answers again the connection opens anew.
TEST(PostgresConnection, ASilentServerEndsEachCallWithinTheBound) {
    TADOConnection connection;
    connection.SetConnectionString(gPostgres.ConnectionString() +
                                   ";Command Timeout=1;Connect Timeout=1");
    std::vector<bool> told;
    connection.OnLongWait = [&](bool waiting) { told.push_back(waiting); };
    connection.Open();
    ASSERT_FALSE(connection.OpenSchema(TSchemaInfo::siTables, {}).Rows.empty());
    gPostgres.Pause();
    TPostgresServer::TPauseWatch watch(gPostgres, std::chrono::seconds(15));
    struct {
        const char* Call;
        std::function<void()> Run;
        const char* Said;  // the start of the failure
    } calls[] = {
        {"tables", [&] { connection.OpenSchema(TSchemaInfo::siTables, {}); },
         "Cannot read the tables: the database server did not answer within 1 second"},
        // The connection reads closed now: the next call opens it again, within its own bound.
        {"describe after it", [&] { connection.DescribeQuery("select * from customers"); },
         "Cannot connect through ODBC"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.Call);
        told.clear();
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        try {
            c.Run();
        } catch (const EADOError& e) {
            error = e.what();
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(error.rfind(c.Said, 0), 0u) << error;
        EXPECT_LT(waited, std::chrono::seconds(6)) << "the bound ends the wait";
        EXPECT_GE(waited, std::chrono::milliseconds(900)) << "the server did not answer";
        EXPECT_EQ(told, (std::vector<bool>{true, false}));
        EXPECT_FALSE(connection.GetConnected());
    }
    gPostgres.Unpause();
    connection.Open();
    EXPECT_FALSE(connection.OpenSchema(TSchemaInfo::siTables, {}).Rows.empty());
    EXPECT_EQ(connection.DescribeQuery("select * from customers").size(), 4u);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    RegisterOdbcDrivers();
    // The server is part of what is tested: one that cannot start fails the run.
    try {
        gPostgres.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        gPostgres.Stop();
        return 1;
    }
    int result = RUN_ALL_TESTS();
    gPostgres.Stop();
    return result;
}
