// The data layer on the demo database through SQLite's C API and through the SQLite ODBC
// driver: the two schema rowsets with their restrictions and key names, data sets that read
// one row or only describe, read-only access, the login handler, and bad input (a missing
// file, a wrong driver, a refused connection, an unknown provider, a query that does not
// parse), each a clear error that leaves nothing open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <set>

#include "db_test_support.h"
#include "platform/db/ADODB.h"

namespace {

using namespace dbtest;

// Every test in this suite runs once for each entry of SqliteDatabases(), connecting with that
// entry's connection string. The INSTANTIATE call below names each instance by its Id.
class SqliteBackends : public testing::TestWithParam<TTestDatabase> {
protected:
    void SetUp() override {
        // RegisterOdbcDrivers runs before Open because some parameter entries connect through ODBC
        // rather than SQLite's C API. If Open throws here, the test fails in setup before its body
        // runs.
        RegisterOdbcDrivers();
        Connection.SetConnectionString(GetParam().ConnectionString);
        Connection.Open();
    }
    // The fixture's connection is opened in SetUp and shared by every step of one test. Tests that
    // call Close do no further work through it.
    TADOConnection Connection;
};

// An absent value becomes "<null>", so a Null cell never compares equal to an empty string in the
// expected vectors.
std::string Text(const TADOValue& v) { return v.value_or("<null>"); }

// Gathers one column's cells in the recordset's current row order. An unknown field name gives a
// negative index, which the EXPECT reports together with the name.
std::vector<std::string> Column(const TADORecordset& rs, const char* field) {
    int i = rs.FieldIndex(field);
    EXPECT_GE(i, 0) << field;
    std::vector<std::string> out;
    // The order follows Rows as they stand, so callers Sort first whenever the order is part of
    // the check.
    for (const auto& row : rs.Rows) out.push_back(Text(row[i]));
    return out;
}

// Name and type pairs go into a set, so the check ignores row order and extra objects in the
// database. Only the presence of each expected pair is tested.
TEST_P(SqliteBackends, TablesRowsetGivesEveryObjectWithItsType) {
    TADORecordset rs = Connection.OpenSchema(TSchemaInfo::siTables, {});
    std::set<std::pair<std::string, std::string>> seen;
    // The field positions are fixed for the whole rowset, so they are looked up once, outside the
    // loop.
    int name = rs.FieldIndex("TABLE_NAME"), type = rs.FieldIndex("TABLE_TYPE");
    for (const auto& row : rs.Rows) {
        seen.emplace(Text(row[name]), Text(row[type]));
        // No schemas in an SQLite file: empty or Null.
        EXPECT_TRUE(!row[rs.FieldIndex("TABLE_SCHEMA")] ||
                    row[rs.FieldIndex("TABLE_SCHEMA")]->empty());
    }
    for (const char* t : {"customers", "orders", "order_lines", "bins", "bin_stock", "transfers"})
        EXPECT_TRUE(seen.count({t, "TABLE"})) << t;
    for (const char* v : {"order_totals", "product_catalog", "stock_by_city"})
        EXPECT_TRUE(seen.count({v, "VIEW"})) << v;

    // Restricted by name (exact: the "_" is not a wildcard) and by type.
    rs = Connection.OpenSchema(TSchemaInfo::siTables, {std::nullopt, std::nullopt, "order_lines"});
    // The restriction list is positional: catalog, schema, table name, table type; std::nullopt
    // means no restriction at that place. A single row back shows the name was matched exactly.
    EXPECT_EQ(Column(rs, "TABLE_NAME"), std::vector<std::string>{"order_lines"});
    rs = Connection.OpenSchema(TSchemaInfo::siTables,
                               {std::nullopt, std::nullopt, std::nullopt, "VIEW"});
    std::vector<std::string> views = Column(rs, "TABLE_NAME");
    EXPECT_EQ(std::set<std::string>(views.begin(), views.end()),
              (std::set<std::string>{"order_totals", "product_catalog", "stock_by_city"}));
    // The tables rowset takes at most four restrictions. The test expects a fifth, even an empty
    // one, to throw rather than be ignored.
    EXPECT_THROW(Connection.OpenSchema(TSchemaInfo::siTables, {{}, {}, {}, {}, {}}), EADOError);
}

TEST_P(SqliteBackends, ForeignKeysRowsetPairsColumnsAndNamesEveryKey) {
    // bin_stock holds a three-column key to bins and one to products.
    TADORecordset rs = Connection.OpenSchema(
        TSchemaInfo::siForeignKeys,
        {std::nullopt, std::nullopt, "bins", std::nullopt, std::nullopt, "bin_stock"});
    // Sorting by ORDINAL lines the parent and child columns up pair by pair, so both vectors read
    // 1, 2, 3 in key order.
    rs.Sort("ORDINAL");
    EXPECT_EQ(Column(rs, "PK_COLUMN_NAME"),
              (std::vector<std::string>{"warehouse_code", "aisle", "shelf"}));
    EXPECT_EQ(Column(rs, "FK_COLUMN_NAME"),
              (std::vector<std::string>{"warehouse", "aisle_no", "shelf_no"}));
    EXPECT_EQ(Column(rs, "ORDINAL"), (std::vector<std::string>{"1", "2", "3"}));
    // All three rows belong to one key, so they share one non-empty FK_NAME. A set built from the
    // names then has size 1.
    std::vector<std::string> names = Column(rs, "FK_NAME");
    EXPECT_FALSE(names[0].empty());
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 1u);

    // The two keys from transfers to warehouses have two different, stable names.
    auto transferKeys = [&] {
        // The lambda runs the query afresh on each call and sorts by name, so two runs can be
        // compared whatever row order the backend returns.
        TADORecordset t = Connection.OpenSchema(TSchemaInfo::siForeignKeys,
                                                {{}, {}, "warehouses", {}, {}, "transfers"});
        t.Sort("FK_NAME");
        return Column(t, "FK_NAME");
    };
    std::vector<std::string> keys = transferKeys();
    // ASSERT ends the test here if fewer than two keys come back, so keys[1] is never read.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    // A second, independent query must give the same names, which shows they do not change between
    // calls.
    EXPECT_EQ(transferKeys(), keys);

    // Restricted by the referenced table only: every key that points at it.
    rs = Connection.OpenSchema(TSchemaInfo::siForeignKeys, {{}, {}, "warehouses"});
    // The expected rows are one from bins and two from transfers. A multiset keeps the duplicate
    // count that a set would fold into one.
    std::vector<std::string> from = Column(rs, "FK_TABLE_NAME");
    EXPECT_EQ(std::multiset<std::string>(from.begin(), from.end()),
              (std::multiset<std::string>{"bins", "transfers", "transfers"}));
}

TEST_P(SqliteBackends, DataSetReadsAtMostItsRecordsOrOnlyDescribes) {
    TADODataSet ds(&Connection);
    ds.CommandText = "select customer_id, name from customers order by customer_id";
    // UpdateFieldDefs only describes the query: the field definitions fill in while the data set
    // stays closed.
    ds.UpdateFieldDefs();
    ASSERT_EQ(ds.GetFieldDefs().size(), 2u);
    EXPECT_EQ(ds.GetFieldDefs()[1].Name, "name");
    EXPECT_FALSE(ds.GetActive());

    // MaxRecords = 1 caps the fetch at one row, so the count is 1 even though customers holds
    // three rows, as the next Open with the cap lifted shows.
    ds.MaxRecords = 1;
    ds.Open();
    EXPECT_EQ(ds.GetRecordCount(), 1);
    EXPECT_EQ(ds.AsInteger("customer_id"), 1);
    // "NAME" finds the field declared as "name", so field lookup ignores letter case.
    EXPECT_EQ(ds.AsString("NAME"), "Ada Brennet");
    ds.Next();
    EXPECT_TRUE(ds.Eof());
    // Once Next has moved past the last row, Eof is true and reading a field throws instead of
    // giving Null.
    EXPECT_THROW(ds.FieldValue("name"), EADOError);

    // Setting MaxRecords to 0 lifts the cap. Reopening with new CommandText replaces the previous
    // result, and the count becomes 3.
    ds.MaxRecords = 0;
    ds.CommandText = "select email from customers order by customer_id";
    ds.Open();
    EXPECT_EQ(ds.GetRecordCount(), 3);
    ds.Next();
    ds.Next();
    // The third customer's email is Null and comes back as std::nullopt. An unknown field name
    // throws instead.
    EXPECT_EQ(ds.FieldValue("email"), std::nullopt);
    EXPECT_THROW(ds.FieldValue("nope"), EADOError);
}

TEST_P(SqliteBackends, ABadQueryIsAClearErrorAndLeavesNothingOpen) {
    TADODataSet ds(&Connection);
    // One query fails to parse and the other names a missing table. Both must fail while being
    // described.
    for (const char* text : {"select * fromm customers", "select * from no_such_table"}) {
        ds.CommandText = text;
        try {
            ds.UpdateFieldDefs();
            // This line is reached only when no exception was thrown, so a query that describes
            // without error is reported with its text.
            ADD_FAILURE() << text;
        } catch (const EADOError& e) {
            std::string message = e.what();
            // rfind with position 0 can only match at the start, so a result of 0 means the
            // message begins with the prefix.
            EXPECT_EQ(message.rfind("Cannot describe the query: ", 0), 0u) << message;
            // The prefix alone is 27 characters long, so a message longer than 30 characters must
            // carry some text after it.
            EXPECT_GT(message.size(), 30u) << message;  // the driver's own words follow
        }
    }
    // The failed describes must leave the connection open. The next Open on the same data set
    // shows that it still works.
    EXPECT_TRUE(Connection.GetConnected());
    ds.CommandText = "select count(*) from customers";
    ds.Open();
    // The expression's text, count(*), serves verbatim as the field name.
    EXPECT_EQ(ds.AsInteger("count(*)"), 3);
    // Closing fails when a statement is left open.
    EXPECT_NO_THROW(Connection.Close());
    EXPECT_FALSE(Connection.GetConnected());
}

TEST_P(SqliteBackends, NeverWrites) {
    TADODataSet ds(&Connection);
    ds.CommandText = "delete from customers";
    // The data layer must refuse the delete. The test then reopens the file straight through
    // SQLite to count the customers that remain.
    EXPECT_THROW(ds.Open(), EADOError);
    // Closing first means only the direct handle below has the file open during the check.
    Connection.Close();
    sqlite3* db = nullptr;
    // The file is opened read-only so the check itself cannot change it.
    ASSERT_EQ(sqlite3_open_v2(DemoDatabase().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // A length of -1 tells SQLite to read the statement up to its terminating NUL.
    sqlite3_prepare_v2(db, "select count(*) from customers", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 3);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The name generator uses each parameter's Id. googletest requires these names to be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Demo, SqliteBackends, testing::ValuesIn(SqliteDatabases()),
                         [](const auto& info) { return info.param.Id; });

// Each case pairs a connection string with the backend it must choose; the id labels any failure.
TEST(Connection, ChoosesTheBackendFromTheString) {
    RegisterOdbcDrivers();
    struct Case {
        const char* id;
        std::string text;
        const char* backend;
    };
    const Case cases[] = {
        {"no-provider", "Data Source=" + DemoDatabase(), "SQLite"},
        {"sqlite-provider", "Provider=SQLite;Data Source=" + DemoDatabase(), "SQLite"},
        // The form's default provider with a file: the file wins.
        {"other-provider-file", "Provider=SQLOLEDB.1;Data Source=" + DemoDatabase(), "SQLite"},
        {"odbc-driver", SqliteOdbcConnectionString(), "ODBC"},
        {"msdasql-extended",
         "Provider=MSDASQL.1;Extended Properties=\"Driver=SQLite3;Database=" + DemoDatabase() +
             "\"",
         "ODBC"},
    };
    for (const Case& c : cases) {
        // A fresh connection for each case means no state carries over from one string to the
        // next.
        TADOConnection connection;
        connection.SetConnectionString(c.text);
        // ASSERT stops the test at the first string that fails to open, since checking the backend
        // name of a closed connection would tell nothing.
        ASSERT_NO_THROW(connection.Open()) << c.id;
        EXPECT_EQ(connection.GetBackendName(), c.backend) << c.id;
        // Setting a new string closes the connection.
        connection.SetConnectionString(c.text);
        EXPECT_FALSE(connection.GetConnected()) << c.id;
    }
}

TEST(Connection, BadInputIsAClearErrorAndLeavesItClosed) {
    RegisterOdbcDrivers();
    // A private temporary folder holds the bad files and the deep copy; it is removed at the end.
    std::filesystem::path dir = MakeTempDir("tessaly-db-bad-");
    std::ofstream(dir / "notes.txt") << "this is not a database, just some text of enough length "
                                        "to fill a page header and then some more";
    // A real database deeper than SQLite opens: its journal's name would not fit its limit.
    std::filesystem::path deep = dir;
    // Three levels of 200 characters give at least 600 bytes of directories before the temporary
    // prefix, past the limit quoted in the expected message.
    for (int level = 0; level < 3; ++level) deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    std::filesystem::copy_file(DemoDatabase(), deep / "shop.db");
    // The message quotes the canonical path's length, so the expected text is built from that
    // length and must match it exactly.
    const std::string deepLength =
        std::to_string(std::filesystem::canonical(deep / "shop.db").string().size());
    struct Case {
        const char* id;
        std::string text;
        std::vector<std::string> mentions;
    };
    // Each case lists fragments that its error message must contain. Several strings carry a
    // password so the test can show it never appears in the message.
    const Case cases[] = {
        {"missing-file",
         "Data Source=" + (dir / "gone.db").string() + ";Password=hunter2",
         {"Cannot open the SQLite database", "gone.db", "does not exist"}},
        {"not-a-database",
         "Data Source=" + (dir / "notes.txt").string(),
         {"Cannot open the SQLite database", "notes.txt", "not a database"}},
        {"path-too-long",
         "Data Source=" + (deep / "shop.db").string(),
         {"Cannot open the SQLite database",
          "unable to open database file: its full path is too long (" + deepLength +
              " bytes; SQLite opens paths of at most 504 bytes)"}},
        {"no-data-source", "Provider=SQLite", {"names no Data Source"}},
        {"unknown-provider",
         "Provider=SQLOLEDB.1;Data Source=server7;Password=hunter2",
         {"\"SQLOLEDB.1\" is not available"}},
        {"wrong-driver",
         "Driver=NoSuchDriver;Database=x;PWD=hunter2",
         {"Cannot connect through ODBC", "NoSuchDriver"}},
        {"refused",
         "Driver=PostgreSQL;Servername=" + dir.string() +
             ";Port=5432;Database=shop;UID=u;Password=hunter2",
         {"Cannot connect through ODBC", "server"}},
        {"malformed", "Data Source=x;Password=\"hunter2", {"malformed"}},
    };
    for (const Case& c : cases) {
        TADOConnection connection;
        connection.SetConnectionString(c.text);
        try {
            connection.Open();
            // Reached only if Open succeeded, which every case here must prevent.
            ADD_FAILURE() << c.id << " opened";
        } catch (const EADOError& e) {
            std::string message = e.what();
            for (const std::string& m : c.mentions)
                EXPECT_NE(message.find(m), std::string::npos) << c.id << ": " << message;
            // Every message is searched for the password, including cases whose string has none,
            // where the check passes trivially.
            EXPECT_EQ(message.find("hunter2"), std::string::npos) << c.id << ": " << message;
        }
        // After a failed Open the connection reports closed, and Close is still allowed. A caller
        // can therefore clean up without knowing whether Open succeeded.
        EXPECT_FALSE(connection.GetConnected()) << c.id;
        EXPECT_NO_THROW(connection.Close()) << c.id;
    }
    std::filesystem::remove_all(dir);
}

// What Open refuses before it opens anything is what CheckConnectionString refuses, with the
// cause named for the kind of source the string names (an ODBC key without a driver is an
// ODBC string, not a missing SQLite file), and no password in it.
TEST(Connection, TheStringIsCheckedForTheKindOfSourceItNames) {
    struct Case {
        const char* id;
        std::string text;
        const char* said;  // none: the string is fine (opening it may still fail)
    };
    // Each case gives either a fragment the check's message must contain or nullptr for a string
    // the check accepts.
    const Case cases[] = {
        {"empty", "", "The connection string is empty"},
        {"blanks", "  ;  ", "The connection string is empty"},
        {"malformed", "kkkk", "malformed at character 1"},
        {"unclosed", "Data Source='abc;Password=hunter2", "malformed"},
        {"nul", std::string("Data Source=a\0b", 15), "NUL"},
        {"blank-file", "Data Source='   '",
         "Cannot open the SQLite database: the connection "
         "string names no Data Source."},
        {"only-a-port", "Port=5432",
         "Cannot connect through ODBC: the connection string names "
         "no Driver or DSN."},
        {"odbc-keys-no-driver", "Server=db;Database=shop;PWD=hunter2", "names no Driver or DSN"},
        {"blank-driver", "Driver={ };Database=x", "names no Driver or DSN"},
        {"port-word", "Driver=PostgreSQL;Port=abc", "the Port is not a number from 1 to 65535"},
        {"port-zero", "DSN=shop;Port=0", "the Port is not a number"},
        {"port-large", "DSN=shop;Port=65536", "the Port is not a number"},
        {"port-in-extended", "Provider=MSDASQL;Extended Properties=\"DSN=x;Port=x1\"",
         "the Port is not a number"},
        {"unknown-provider", "Provider=SQLOLEDB.1;Data Source=server7;Password=hunter2",
         "\"SQLOLEDB.1\" is not available"},
        {"timeout-zero", "Data Source=x.db;Command Timeout=0",
         "The Command Timeout of the connection string is not a whole number of seconds from 1 "
         "to 3600."},
        {"timeout-word", "Driver=PostgreSQL;Connect Timeout=soon", "The Connect Timeout"},
        {"timeout-large", "DSN=shop;Command Timeout=3601", "The Command Timeout"},
        {"timeouts", "Data Source=" + DemoDatabase() + ";Command Timeout=1;Connect Timeout=3600",
         nullptr},
        {"sqlite", "Data Source=" + DemoDatabase(), nullptr},
        {"sqlite-missing", "Data Source=/nonexistent/x.db", nullptr},
        {"odbc", "Driver={SQLite3};Database=x;Port=5432", nullptr},
        {"msdasql-data-source", "Provider=MSDASQL;Data Source=shop", nullptr},
        {"msdasql-extended", "Provider=MSDASQL;Extended Properties=\"Driver=x\"", nullptr},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case id to every failure reported inside this iteration.
        SCOPED_TRACE(c.id);
        std::string checked, opened;
        try {
            // The check is static: it runs on the text alone, without a connection object.
            TADOConnection::CheckConnectionString(c.text);
        } catch (const EADOError& e) {
            checked = e.what();
        }
        // For accepted strings only the check is tested. Opening them may still fail, as with
        // sqlite-missing, so Open's result is not compared.
        if (!c.said) {
            EXPECT_EQ(checked, "");
            continue;
        }
        EXPECT_NE(checked.find(c.said), std::string::npos) << checked;
        EXPECT_EQ(checked.find("hunter2"), std::string::npos) << checked;
        TADOConnection connection;
        connection.SetConnectionString(c.text);
        try {
            connection.Open();
        } catch (const EADOError& e) {
            opened = e.what();
        }
        // Open must fail with the checker's message exactly, character for character.
        EXPECT_EQ(opened, checked) << "Open says the same";
        EXPECT_FALSE(connection.GetConnected());
    }
}

TEST(Connection, LoginHandlerSeesAndChangesTheCredentialsOrCancels) {
    TADOConnection connection;
    connection.SetConnectionString("Data Source=" + DemoDatabase() + ";User ID=bob;Password=old");
    connection.LoginPrompt = true;
    std::vector<std::string> seen;
    bool allow = false;
    // The handler gets the user and password by reference, records what it saw, overwrites the
    // password, and returns allow. A false return cancels the login.
    connection.OnLogin = [&](std::string& user, std::string& password) {
        seen = {user, password};
        password = "new";
        return allow;
    };
    try {
        connection.Open();
        ADD_FAILURE() << "opened";
    } catch (const EADOError& e) {
        EXPECT_STREQ(e.what(), "The login was cancelled.");
    }
    // Even when it cancels, the handler first sees the User ID and Password taken from the
    // connection string.
    EXPECT_EQ(seen, (std::vector<std::string>{"bob", "old"}));
    EXPECT_FALSE(connection.GetConnected());
    allow = true;
    // The second Open asks the handler again; this time it returns true and the open goes ahead.
    connection.Open();
    EXPECT_TRUE(connection.GetConnected());
    // What the handler typed is used for that open only.
    EXPECT_EQ(connection.GetConnectionString(),
              "Data Source=" + DemoDatabase() + ";User ID=bob;Password=old");
    // Without LoginPrompt the handler is not asked.
    connection.Close();
    connection.LoginPrompt = false;
    seen.clear();
    connection.Open();
    // With LoginPrompt false the handler is never called, so seen stays empty.
    EXPECT_TRUE(seen.empty());
}

// A key written without parent columns, to a parent named in other letters, and a schema that
// changes while the connection is open.
TEST(SqliteKeys, ImplicitParentColumnsRealNamesAndSchemaChanges) {
    std::filesystem::path dir = MakeTempDir("tessaly-db-keys-");
    const std::string file = (dir / "keys.db").string();
    sqlite3* writer = nullptr;
    // A separate writer handle lets the test change the schema while the tested connection stays
    // open.
    ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
    auto exec = [&](const char* sql) {
        ASSERT_EQ(sqlite3_exec(writer, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    };
    // Parent's primary key lists b before a, and child's key names PARENT in other letters with no
    // column list. The parent columns therefore follow the primary-key order, pairing x with b and
    // y with a, and the table name comes back as declared: "Parent".
    exec(
        "create table Parent (a text, b int, primary key (b, a));"
        "create table child (x int, y text, foreign key (x, y) references PARENT);");
    TADOConnection connection;
    connection.SetConnectionString("Data Source=" + file);
    auto keys = [&](const char* fkTable) {
        TADORecordset rs =
            connection.OpenSchema(TSchemaInfo::siForeignKeys, {{}, {}, {}, {}, {}, fkTable});
        std::string out;
        for (const auto& row : rs.Rows)
            out += Text(row[rs.FieldIndex("PK_TABLE_NAME")]) + "." +
                   Text(row[rs.FieldIndex("PK_COLUMN_NAME")]) + "<-" +
                   Text(row[rs.FieldIndex("FK_COLUMN_NAME")]) + " ";
        return out;
    };
    EXPECT_EQ(keys("child"), "Parent.b<-x Parent.a<-y ");
    // No table called other exists yet, so the result is an empty string rather than an error.
    EXPECT_EQ(keys("other"), "");
    exec("create table other (p int references child (x));");
    // The table created through the writer shows up without reopening the connection.
    EXPECT_EQ(keys("other"), "child.x<-p ");
    connection.Close();
    sqlite3_close(writer);
    std::filesystem::remove_all(dir);
}

TEST(Recordset, SortsNullFirstNumbersAsNumbersAndRefusesUnknownFields) {
    TADORecordset rs;
    // ORDINAL is marked true. The results below show it compares as a number: 9 sorts before 10,
    // which as text would come after "10".
    rs.Fields = {{"NAME"}, {"ORDINAL", true}};
    rs.Rows = {{"b", "10"}, {"a", "9"}, {std::nullopt, "1"}, {"a", "10"}};
    // "name" matches NAME regardless of case, and the Null name sorts first. The tie between the
    // two "a" rows is broken by ORDINAL, giving a9 before a10.
    rs.Sort("name, ORDINAL");
    auto dump = [&] {
        std::string out;
        for (const auto& r : rs.Rows) out += r[0].value_or("-") + r[1].value_or("-") + " ";
        return out;
    };
    EXPECT_EQ(dump(), "-1 a9 a10 b10 ");
    // With DESC the ORDINAL values run 10, 10, 9, 1. The two 10s are then ordered by NAME
    // ascending: a10 before b10.
    rs.Sort("ORDINAL DESC, NAME");
    EXPECT_EQ(dump(), "a10 b10 a9 -1 ");
    // An unknown field anywhere in the list throws, even though the first key is valid.
    EXPECT_THROW(rs.Sort("NAME, NOPE"), EADOError);
}

// A database file another program holds locked is waited for at most the command bound; the
// wait tells the user once it grows long, and its end; the call then fails naming the wait,
// and the file is read again once the lock is gone.
TEST(Connection, ALockedSqliteFileIsWaitedForAtMostTheCommandBound) {
    const std::filesystem::path dir = MakeTempDir("tessaly-locked-");
    const std::string file = (dir / "shop.db").string();
    std::filesystem::copy_file(DemoDatabase(), file);
    TADOConnection connection;
    // Command Timeout=1 sets the bound the wait must respect: one second.
    connection.SetConnectionString("Data Source=" + file + ";Command Timeout=1");
    std::vector<bool> told;
    // The handler records each call: true when a long wait begins and false when it ends.
    connection.OnLongWait = [&](bool waiting) { told.push_back(waiting); };
    connection.Open();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // begin exclusive holds the lock from a second handle until the rollback below.
    ASSERT_EQ(sqlite3_exec(other, "begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    try {
        connection.OpenSchema(TSchemaInfo::siTables, {});
    } catch (const EADOError& e) {
        error = e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error,
              "Cannot read the schema: the database file did not answer within 1 second: "
              "database is locked.");
    // At least 1000 ms shows the full bound was waited. Under 6000 ms leaves room for a slow
    // machine while showing the wait ended on the bound, because the lock is still held.
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::milliseconds(6000)) << "the bound, not the lock, ends it";
    // Exactly one start notice and one end notice are expected for the whole wait.
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    ASSERT_EQ(sqlite3_exec(other, "rollback", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // After the rollback, the same connection reads the schema again without being reopened.
    EXPECT_FALSE(connection.OpenSchema(TSchemaInfo::siTables, {}).Rows.empty());
    connection.Close();
    std::filesystem::remove_all(dir);
}

}  // namespace
