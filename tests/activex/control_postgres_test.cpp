// The control on PostgreSQL through ODBC, with the database layer's private test server: both
// schemas in the query builder's lists, a statement across them read back plain and laid out,
// a text that does not parse, a user who must give a password typed into the login dialog,
// functions in FROM (a delimited mixed-case name, one the server does not know), and the server
// stopped and started again under an open connection.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <chrono>

#include "db_test_support.h"
#include "gui_input.h"
#include "platform/db/ADODB.h"
#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;

dbtest::TPostgresServer* Server = nullptr;

struct TPostgres : TControlFixture {
    static void SetUpTestSuite() {
        TControlFixture::SetUpTestSuite();
        dbtest::RegisterOdbcDrivers();
        Server = new dbtest::TPostgresServer;
        Server->Start({TESSALY_SOURCE_DIR "/tests/activex/postgres_functions.sql"});
        ASSERT_EQ(dbtest::Run({TESSALY_PG_SCRIPT, "adduser", Server->Dir.string(), "shop", "alice",
                               "Wonder land!"}),
                  0);
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    void Connect() {
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, Server->ConnectionString()),
                  S_OK);
        ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    }
    void Load(const std::string& sql, HRESULT expected = S_OK) {
        int before = Sink().Count(DISPID_OnSQLChanged);
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, sql), expected) << LastErrorDescription();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Sink().Count(DISPID_OnSQLChanged) > before; }, 3000));
    }
    bool Connected() {
        VARIANT_BOOL b = 0;
        EXPECT_EQ(X->get_Connected(&b), S_OK);
        return b != 0;
    }
    std::string Sql() { return Str(&ITessalyX::get_SQL, X.Get()); }
};

// The rows of a statement on the test server, each row's values joined by "|".
std::vector<std::string> Rows(const std::string& sql) {
    TADOConnection connection;
    connection.SetConnectionString(Server->ConnectionString());
    std::vector<std::string> rows;
    for (const auto& row : connection.ExecuteQuery(sql, 0).Rows) {
        std::string text;
        for (const TADOValue& v : row) text += v.value_or("NULL") + "|";
        rows.push_back(text);
    }
    return rows;
}

// How often a text occurs in another.
int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(TPostgres, FunctionsInFromKeepTheirNameAndTheirPlace) {
    Connect();
    struct {
        const char* Given;
        const char* Read;
        const char* Meant;  // the same rows, written by hand; none when the server refuses
    } cases[] = {
        {"select o.order_id, o.customer_id from \"OrdersByCustomer\"(1, 20) o",
         "Select o.order_id, o.customer_id From \"OrdersByCustomer\"(1, 20) o",
         "select order_id, customer_id from orders where customer_id = 1 order by order_id"},
        {"select * from \"OrdersByCustomer\"(2, 1)", "Select * From \"OrdersByCustomer\"(2, 1)",
         "select * from orders where customer_id = 2 order by order_id limit 1"},
        {"select x.order_id from orders_of(1) x", "Select x.order_id From orders_of(1) x",
         "select order_id from orders where customer_id = 1 order by order_id"},
        // The server knows no such function: the statement stays, the source marked.
        {"select f.a from \"NoSuchFunction\"(1) f", "Select f.a From \"NoSuchFunction\"(1) f",
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Given);
        Load(c.Given, c.Meant ? S_OK : S_FALSE);
        if (!c.Meant) {
            const std::string said = LastErrorDescription();
            EXPECT_NE(said.find("cannot be described"), std::string::npos) << said;
            EXPECT_NE(said.find("function NoSuchFunction(integer)"), std::string::npos)
                << "the describe query keeps the name as written: " << said;
        }
        EXPECT_EQ(Sql(), c.Read);
        EXPECT_TRUE(Connected());
        if (c.Meant) {
            EXPECT_EQ(Rows(Sql()), Rows(c.Meant));
        }
    }
}

// Connect, the server stopped and started again: Connect opens a new connection and the
// control works on; an operation that meets the stopped server names the lost connection once
// and leaves the control closed.
TEST_F(TPostgres, TheServerStoppedAndStartedAgainWhileConnected) {
    Connect();
    Load("select c.name from customers c");

    Server->Halt();
    Server->Resume();
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    EXPECT_TRUE(Connected());
    Load(
        "select c.name, o.order_id from customers c inner join orders o on o.customer_id = "
        "c.customer_id");
    EXPECT_EQ(Sql(),
              "Select c.name, o.order_id From customers c Inner Join orders o On o.customer_id = "
              "c.customer_id");

    Server->Halt();
    EXPECT_LT(X->RefreshMetadata(), 0);
    const std::string refreshed = LastErrorDescription();
    EXPECT_NE(refreshed.find("the connection to the database server is lost"), std::string::npos)
        << refreshed;
    EXPECT_EQ(Occurrences(refreshed, "connection"), 1) << "named once: " << refreshed;
    EXPECT_FALSE(Connected()) << "a connection found broken reads closed";
    // An edit while the server is down: the statement is kept, and the refusal names the
    // server's absence, not a statement handle.
    Load("select c.name, p.name from customers c, products p", S_FALSE);
    const std::string edited = LastErrorDescription();
    EXPECT_EQ(edited.find("No query has been executed"), std::string::npos) << edited;
    EXPECT_NE(edited.find("connect"), std::string::npos) << edited;
    EXPECT_EQ(Sql(), "Select c.name, p.name From customers c, products p");

    Server->Resume();
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    EXPECT_TRUE(Connected());
    Load("select p.name from products p where p.price > 10");
    EXPECT_EQ(Sql(), "Select p.name From products p Where p.price > 10");
}

// A server that stops answering while connected (its processes frozen): each call that reads
// from it ends within its bound and names the silent server, the window handles events right
// after (a queued timer, a paint), and once the server answers again Connect works. The host
// sets short bounds through the connection string; the defaults are ten seconds.
TEST_F(TPostgres, AServerThatStopsAnsweringHoldsNoCallLongerThanItsBound) {
    const std::string connection = Server->ConnectionString() + ";Command Timeout=1;Connect Timeout=1";
    auto* tree = Host->ControlWidget()->findChild<QTreeWidget*>("treeObjects");
    ASSERT_TRUE(tree);
    const struct {
        const char* Call;
        std::function<HRESULT()> Run;
        const char* Said;  // a part of the failure's words
    } calls[] = {
        {"RefreshMetadata", [&] { return X->RefreshMetadata(); },
         "Cannot read the tables: the database server did not answer within 1 second"},
        {"put_SQL naming a table",
         [&] { return PutStr(X.Get(), &ITessalyX::put_SQL, "select p.name from products p"); },
         "Cannot describe the query: the database server did not answer within 1 second"},
        {"Connect while connected", [&] { return X->Connect(); }, "Cannot connect through ODBC"},
        {"a double click on a table",
         [&] {
             TMessageBoxCloser boxes;
             QTreeWidgetItem* node = nullptr;
             for (QTreeWidgetItemIterator it(tree); *it; ++it)
                 if ((*it)->text(0) == "orders") node = *it;
             if (!node) return E_FAIL;
             tree->scrollToItem(node);
             const QPoint at = tree->visualItemRect(node).center();
             QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
             QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
             // The refusal reaches the user as a message once the bound has ended the wait.
             if (!QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 5000)) return S_OK;
             SetErrorInfo(0, nullptr);
             TErrorDescription d;
             d.Description = boxes.Texts.front();
             IErrorInfo* info = CreateErrorInfo(d);
             SetErrorInfo(0, info);
             info->Release();
             return E_FAIL;
         },
         "Cannot describe the query: the database server did not answer within 1 second"},
    };
    int n = 0;
    for (const auto& call : calls) {
        SCOPED_TRACE(call.Call);
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, connection), S_OK);
        ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
        Load("select c.name from customers c where c.customer_id > " + std::to_string(++n));
        Server->Pause();
        dbtest::TPostgresServer::TPauseWatch watch(*Server, std::chrono::seconds(15));
        const auto start = std::chrono::steady_clock::now();
        const HRESULT hr = call.Run();
        const auto waited = std::chrono::steady_clock::now() - start;
        const std::string said = LastErrorDescription();
        EXPECT_NE(hr, S_OK);
        EXPECT_NE(said.find(call.Said), std::string::npos) << said;
        EXPECT_LT(waited, std::chrono::seconds(8)) << "the bound ends the wait";
        // The window handles what waited meanwhile, and paints.
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QApplication::processEvents();
        EXPECT_TRUE(ran);
        Sink().Clear();
        Host->ControlWidget()->update();
        EXPECT_TRUE(QTest::qWaitFor([&] { return Sink().Count(DISPID_OnPaint) > 0; }, 2000));
        Server->Unpause();
        EXPECT_EQ(X->Connect(), S_OK) << LastErrorDescription();
        EXPECT_TRUE(Connected());
    }
    EXPECT_EQ(X->RefreshMetadata(), S_OK) << LastErrorDescription();
    Load("select p.name from products p where p.price > 10");
    EXPECT_EQ(Sql(), "Select p.name From products p Where p.price > 10");
}

TEST_F(TPostgres, AStatementAcrossBothSchemas) {
    Connect();
    std::vector<std::string> tables;
    for (const TRecordedEvent& e : Sink().Events)
        if (e.Id == DISPID_OnFilterTable) tables.push_back(e.Args.at(0));
    auto has = [&](const char* name) {
        return std::find(tables.begin(), tables.end(), name) != tables.end();
    };
    EXPECT_TRUE(has("public.customers"));
    EXPECT_TRUE(has("stock.bin_stock"));

    ASSERT_EQ(X->put_SQLFormatRightMargin(40), S_OK);
    Load("select p.name, s.warehouse, s.quantity from public.products p "
         "inner join stock.bin_stock s on s.product_id = p.product_id where s.quantity > 10");
    EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()),
              "Select p.name, s.warehouse, s.quantity From public.products p Inner Join "
              "stock.bin_stock s On s.product_id = p.product_id Where s.quantity > 10");
    EXPECT_EQ(Str(&ITessalyX::get_FormattedSQL, X.Get()),
              "Select p.name, s.warehouse, s.quantity\r\n"
              "From public.products p Inner Join\r\n"
              "  stock.bin_stock s On s.product_id =\r\n"
              "    p.product_id\r\n"
              "Where s.quantity > 10");

    std::string before = Str(&ITessalyX::get_SQL, X.Get());
    EXPECT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select p.name from public.products p where ("),
              E_UNEXPECTED);
    EXPECT_EQ(LastErrorDescription(),
              "Invalid SELECT statement.\r Unexpected token \"where\" at line 1, pos 38");
    QTest::qWait(50);
    EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()), before);
}

std::string ConnectionStringOf(const std::string& user) {
    std::string s = Server->ConnectionString();
    return s.replace(s.find("User ID=tessaly"), 15, "User ID=" + user);
}

void Press(QDialog* dialog, QDialogButtonBox::StandardButton which) {
    QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

TEST_F(TPostgres, APasswordTypedAtLoginShowsNowhere) {
    const std::string password = "Wonder land!";
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, ConnectionStringOf("alice")), S_OK);
    // Without the prompt the server refuses, and says so without any password.
    EXPECT_LT(X->Connect(), 0);
    EXPECT_NE(LastErrorDescription().find("no password supplied"), std::string::npos)
        << LastErrorDescription();

    ASSERT_EQ(X->put_LoginPrompt(VARIANT_TRUE), S_OK);
    struct {
        const char* How;
        std::string Typed;
        bool Cancel;
        bool Connects;
    } cases[] = {
        {"cancelled", "", true, false},
        {"a wrong password", "not it", false, false},
        {"the password", password, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        std::string shownUser;
        TDialogDriver driver("LoginDialog", [&](QDialog* d) {
            shownUser = d->findChild<QLineEdit*>("UserName")->text().toStdString();
            gui::TypeInto(d->findChild<QLineEdit*>("Password"), QString::fromStdString(c.Typed));
            Press(d, c.Cancel ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok);
        });
        HRESULT hr = X->Connect();
        std::string error = LastErrorDescription();
        EXPECT_TRUE(driver.Done);
        EXPECT_EQ(shownUser, "alice");
        EXPECT_EQ(SUCCEEDED(hr), c.Connects) << error;
        VARIANT_BOOL connected = 0;
        X->get_Connected(&connected);
        EXPECT_EQ(connected != 0, c.Connects);
        EXPECT_EQ(error.find("Wonder"), std::string::npos) << error;
        EXPECT_EQ(error.find("not it"), std::string::npos) << error;
    }
    // Nothing the control hands out holds the password.
    for (DISPID id : {0xCA, 0xCB, 0xCC, DISPID_CAPTION}) {
        TLateResult r;
        LateGet(Host->Dispatch(), id, r);
        EXPECT_EQ(Text(r.Value).find("Wonder"), std::string::npos) << id;
    }
}

}  // namespace
