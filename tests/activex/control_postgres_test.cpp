// The control on PostgreSQL through ODBC, with the database layer's private test server: both
// schemas in the query builder's lists, a statement across them read back plain and laid out,
// a text that does not parse, and a user who must give a password typed into the login dialog.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "db_test_support.h"
#include "gui_input.h"
#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;

dbtest::TPostgresServer* Server = nullptr;

struct TPostgres : TControlFixture {
    static void SetUpTestSuite() {
        TControlFixture::SetUpTestSuite();
        dbtest::RegisterOdbcDrivers();
        Server = new dbtest::TPostgresServer;
        Server->Start();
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
    void Load(const std::string& sql) {
        int before = Sink().Count(DISPID_OnSQLChanged);
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, sql), S_OK) << LastErrorDescription();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Sink().Count(DISPID_OnSQLChanged) > before; }, 3000));
    }
};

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
