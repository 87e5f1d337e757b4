// The control's connection road and SQL as a host drives them on the demo SQLite database:
// connect and disconnect, the deferred connect after the sink attaches, a failed open, the
// connection string as the control hands it out, SQL in and out with the three layouts, the
// quoting switch, the syntax property and the link styles.
#include "db_test_support.h"
#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;
using dbtest::SqliteConnectionString;

using TConnection = TControlFixture;

// Reads Connected through the early-bound getter and treats any nonzero VARIANT_BOOL as connected,
// so both VARIANT_TRUE (-1) and a plain 1 count.
bool Connected(ITessalyX* x) {
    // Starts at 0 so a getter that fails without writing reads as not connected, while the EXPECT
    // still reports the bad HRESULT.
    VARIANT_BOOL b = 0;
    EXPECT_EQ(x->get_Connected(&b), S_OK);
    return b != 0;
}

// The steps run in table order on one control, and each expectation depends on the steps before
// it. For example, "Connected written 1 connects" only holds because the previous step left a
// string in place, and "a new string closes" needs the open connection from that step.
TEST_F(TConnection, TheConnectionRoad) {
    // Each step: what the host does, then whether the control is connected.
    struct {
        // Printed with every failure so a broken step can be told apart from the others in the
        // loop.
        const char* Step;
        // The host action for the step; every step must return S_OK, including the ones that leave
        // the control closed.
        std::function<HRESULT(ITessalyX*)> Do;
        // Whether get_Connected must report true once the step has run.
        bool ConnectedAfter;
    } road[] = {
        {"Connect with an empty string does nothing", [](ITessalyX* x) { return x->Connect(); },
         false},
        {"Connected written True with an empty string",
         [](ITessalyX* x) { return x->put_Connected(VARIANT_TRUE); }, false},
        {"a string alone does not connect",
         [](ITessalyX* x) { return PutStr(x, &ITessalyX::put_ConnectionString, SqliteConnectionString()); },
         false},
        {"Connected written 1 connects", [](ITessalyX* x) { return x->put_Connected(1); }, true},
        {"a new string closes and does not reopen",
         [](ITessalyX* x) { return PutStr(x, &ITessalyX::put_ConnectionString, SqliteConnectionString()); },
         false},
        {"Connect", [](ITessalyX* x) { return x->Connect(); }, true},
        {"Disconnect", [](ITessalyX* x) { return x->Disconnect(); }, false},
        {"RefreshMetadata while closed opens through the metadata provider",
         [](ITessalyX* x) { return x->RefreshMetadata(); }, true},
        {"Connected written False", [](ITessalyX* x) { return x->put_Connected(VARIANT_FALSE); },
         false},
    };
    for (const auto& s : road) {
        // The control's last error text is appended so a failing HRESULT shows why the step
        // failed.
        EXPECT_EQ(s.Do(X.Get()), S_OK) << s.Step << ": " << LastErrorDescription();
        // Checked after every step, including the ones that should change nothing.
        EXPECT_EQ(Connected(X.Get()), s.ConnectedAfter) << s.Step;
    }
}

// A path in a directory that does not exist, opened read-only, cannot open. The test checks that
// the failure leaves the control closed and that the error names the file but not the password.
TEST_F(TConnection, AFailedOpenStaysClosedAndNamesNoPassword) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString,
                     "Data Source=/nonexistent/dir/x.db;Mode=ReadOnly;Password=hush"),
              S_OK);
    // The Password key is stripped from what the getter hands out, while the other keys keep their
    // order.
    EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()),
              "Data Source=/nonexistent/dir/x.db;Mode=ReadOnly");
    // Any negative HRESULT counts as the failure; no particular code is required.
    EXPECT_LT(X->Connect(), 0);
    std::string error = LastErrorDescription();
    EXPECT_FALSE(error.empty());
    // The driver's message is expected to mention the file name, which shows the real open error
    // is passed on.
    EXPECT_NE(error.find("x.db"), std::string::npos) << "the driver's message: " << error;
    // The password value must not leak into the error text, even though the full string was used
    // for the open.
    EXPECT_EQ(error.find("hush"), std::string::npos) << error;
    EXPECT_FALSE(Connected(X.Get()));
}

// Each written string is read back twice, early-bound and late-bound, and both must give the same
// stripped text.
TEST_F(TConnection, TheConnectionStringIsHandedOutWithoutPasswords) {
    struct {
        // The string as the host writes it.
        const char* Written;
        // The string the control must hand back after stripping.
        const char* Read;
    } cases[] = {
        {"DSN=shop;UID=bob;PWD=secret", "DSN=shop;UID=bob"},
        {"Data Source=a.db;Password=secret;User ID=bob", "Data Source=a.db;User ID=bob"},
        {"Persist Security Info=True;DSN=shop;Pwd=secret", "Persist Security Info=True;DSN=shop;Pwd=secret"},
        {"Persist Security Info=false;Password=secret;DSN=x", "Persist Security Info=false;DSN=x"},
        {"  Data Source = 'my;file.db' ;  Password = \"a;b\"  ", "Data Source=\"my;file.db\""},
        {"Provider=x;Password='it''s';Extended Properties=\"a=b;c\"",
         "Provider=x;Extended Properties=\"a=b;c\""},
    };
    // The cases share one control, and every write replaces the previous string.
    for (const auto& c : cases) {
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, c.Written), S_OK) << c.Written;
        EXPECT_EQ(Str(&ITessalyX::get_ConnectionString, X.Get()), c.Read) << c.Written;
        TLateResult late;
        // Reads the same value through IDispatch with dispatch identifier 0xCA. This shows that
        // the late-bound path hides the password exactly as get_ConnectionString does.
        LateGet(Host->Dispatch(), 0xCA, late);
        EXPECT_EQ(Text(late.Value), c.Read) << "late-bound: " << c.Written;
    }
}

// The getter hides the password, but the control keeps the whole string. A reconnect after
// Disconnect must therefore still use the text as written, and SQLite ignores the extra Password
// key.
TEST_F(TConnection, TheFullStringStaysForALaterConnect) {
    // A database without a password ignores one: the kept string still opens.
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString,
                     SqliteConnectionString() + ";Password=unused"),
              S_OK);
    // The first open proves that the string with the password appended is accepted as written.
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    ASSERT_EQ(X->Disconnect(), S_OK);
    // Reopens from the kept string after a close, without writing the string again.
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    EXPECT_TRUE(Connected(X.Get()));
}

// A bare fixture rather than TControlFixture, so each test builds its own host and decides when
// the sink is advised.
struct TDeferred : ::testing::Test {
    // Registers the module once for the whole suite, before any test builds a host.
    static void SetUpTestSuite() { RegisterModuleOnce(); }
};

TEST_F(TDeferred, AStringGivenBeforeTheSinkConnectsAbout200msAfterAdvise) {
    // MakeHost(false) gives a host whose sink has not been advised yet; Advise is called later by
    // hand.
    auto host = TControlFixture::MakeHost(false);
    ComPtr<ITessalyX> x = host->As<ITessalyX>();
    ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()), S_OK);
    // Waits 250 ms, longer than the deferred delay, to show that a string alone starts no connect
    // while no sink is attached.
    QTest::qWait(250);
    EXPECT_FALSE(Connected(x.Get())) << "no sink, no deferred connect";
    ASSERT_EQ(host->Advise(), S_OK);
    // Right after Advise the sink has seen exactly one event, OnCreate, and no connection events.
    EXPECT_EQ(host->Sink().Trace(), "OnCreate");
    // At 150 ms the delay of about 200 ms has not yet passed, so the control must still be closed.
    QTest::qWait(150);
    EXPECT_FALSE(Connected(x.Get())) << "not before the delay";
    // Allows up to 2 s for the deferred connect to happen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Connected(x.Get()); }, 2000));
    // OnFilterTable events show that the deferred connect also loaded the metadata lists, not just
    // the connection.
    EXPECT_GT(host->Sink().Count(DISPID_OnFilterTable), 0) << "the metadata was loaded";
}

// Each write builds a fresh host, so one case's timer cannot affect the next.
TEST_F(TDeferred, WritingTheConnectionWithinTheDelayCancelsIt) {
    std::function<HRESULT(ITessalyX*)> writes[] = {
        [](ITessalyX* x) { return x->put_Connected(VARIANT_FALSE); },
        [](ITessalyX* x) { return PutStr(x, &ITessalyX::put_ConnectionString, SqliteConnectionString()); },
    };
    // Both writes land inside the delay, right after Advise. Writing Connected False, or writing
    // the same string again, must cancel the pending connect.
    for (auto& write : writes) {
        auto host = TControlFixture::MakeHost(false);
        ComPtr<ITessalyX> x = host->As<ITessalyX>();
        ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()), S_OK);
        ASSERT_EQ(host->Advise(), S_OK);
        // The write comes right after Advise, before the deferred connect fires.
        ASSERT_EQ(write(x.Get()), S_OK);
        // 400 ms is well past the delay, so a connect that was not cancelled would have happened
        // by now.
        QTest::qWait(400);
        EXPECT_FALSE(Connected(x.Get()));
    }
}

// Nobody called Connect, so a failed deferred open has no caller to return an HRESULT to. The
// failure is shown to the user as a message box instead.
TEST_F(TDeferred, AFailedDeferredConnectReachesTheUserAsAMessage) {
    auto host = TControlFixture::MakeHost(false);
    ComPtr<ITessalyX> x = host->As<ITessalyX>();
    ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_ConnectionString,
                     "Data Source=/nonexistent/dir/y.db;Mode=ReadOnly;Pwd=hush"),
              S_OK);
    // Created before Advise so the message box raised by the delayed connect is caught, closed and
    // recorded.
    TMessageBoxCloser boxes;
    ASSERT_EQ(host->Advise(), S_OK);
    // Allows up to 3 s for the delay, the failed open and the box to appear.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 3000));
    std::string shown = boxes.Texts[0];
    EXPECT_NE(shown.find("y.db"), std::string::npos) << shown;
    // The text in the box must not contain the Pwd value.
    EXPECT_EQ(shown.find("hush"), std::string::npos) << shown;
    // A failed deferred open leaves the control closed.
    EXPECT_FALSE(Connected(x.Get()));
}

// ---- SQL ----

struct TSql : TControlFixture {
    // Every SQL test starts on a control already connected to the demo database.
    void SetUp() override {
        TControlFixture::SetUp();
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()), S_OK);
        ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    }
    // Sets a statement and waits until the control has loaded it.
    void Load(const std::string& sql) {
        // The event count is taken before the write, so the wait below only succeeds on a new
        // OnSQLChanged event.
        int before = Sink().Count(DISPID_OnSQLChanged);
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, sql), S_OK) << LastErrorDescription();
        // Loading can finish after put_SQL returns, so the helper waits up to 3 s for the event.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Sink().Count(DISPID_OnSQLChanged) > before; }, 3000));
    }
    // The SQL as the control hands it out, on one line.
    std::string Sql() { return Str(&ITessalyX::get_SQL, X.Get()); }
    // The same query laid out by the format objects, with CRLF line breaks.
    std::string Formatted() { return Str(&ITessalyX::get_FormattedSQL, X.Get()); }
};

TEST_F(TSql, ATextThatDoesNotParseFailsAndLeavesTheQuery) {
    Load("select c.name from customers c");
    std::string before = Sql();
    // Text that does not parse is refused with E_UNEXPECTED.
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select from where ("), E_UNEXPECTED);
    std::string message = LastErrorDescription();
    EXPECT_FALSE(message.empty());
    TLateResult late;
    // The same write through IDispatch, with dispatch identifier 0xCB. It must fail as a
    // DISP_E_EXCEPTION whose EXCEPINFO carries the same code and the same description as the
    // early-bound error.
    LatePut(Host->Dispatch(), 0xCB, TVariant::Str("select from where ("), late);
    EXPECT_EQ(late.Hr, DISP_E_EXCEPTION);
    EXPECT_EQ(late.Excep.scode, E_UNEXPECTED);
    EXPECT_EQ(Utf8FromBstr(late.Excep.bstrDescription), message);
    // Gives any late load a chance to happen before the query is compared with the one loaded
    // earlier.
    QTest::qWait(50);
    EXPECT_EQ(Sql(), before);
}

TEST_F(TSql, EachLoadedStatementAnnouncesItselfOnce) {
    // Counted before Load so that the total change can be checked, not just that a change
    // happened.
    int before = Sink().Count(DISPID_OnSQLChanged);
    Load("select o.order_id from orders o");
    // The extra 100 ms would catch a second, late OnSQLChanged for the same statement.
    QTest::qWait(100);
    EXPECT_EQ(Sink().Count(DISPID_OnSQLChanged), before + 1);
}

TEST_F(TSql, ALayoutWrittenByTheClientBreaksTheSelectList) {
    Load("select c.customer_id, c.name from customers c");
    // The control rewrites the query: keywords become Select and From, the rest of the text is
    // kept, and it all stays on one line.
    EXPECT_EQ(Sql(), "Select c.customer_id, c.name From customers c");
    ComPtr<ISQLBuilderSelectFormat> mine;
    // A separate format object created from its own CLSID, not the control's, then handed to the
    // control.
    ASSERT_EQ(CoCreateInstance(CLASS_tsyxSelectFormat, nullptr, CLSCTX_INPROC_SERVER,
                               ISQLBuilderSelectFormat::Iid, mine.OutVoid()),
              S_OK);
    ASSERT_EQ(mine->put_SelectNewLineAfterItem(VARIANT_TRUE), S_OK);
    ASSERT_EQ(X->put_SQLFormatMain(mine.Get()), S_OK);
    // Once the client's format is set as the main layout, each select item goes on its own line,
    // continuation lines are indented two spaces, and From starts a new line.
    EXPECT_EQ(Formatted(), "Select c.customer_id,\r\n  c.name\r\nFrom customers c");
}

// The derived table in FROM uses the FROM layout; the main query and the WHERE sub-query do not.
TEST_F(TSql, TheFromLayoutChangesOnlyDerivedTables) {
    Load("select d.name from (select c.name, c.customer_id from customers c) d "
         "where d.customer_id in (select o.customer_id from orders o)");
    // Taken before the FROM layout is changed, to show the default layout.
    std::string before = Formatted();
    ComPtr<ISQLBuilderSelectFormat> from;
    // The control's own FROM format object. Changes made to it take effect without being written
    // back.
    ASSERT_EQ(X->get_SQLFormatFrom(from.Out()), S_OK);
    ASSERT_EQ(from->put_SelectNewLineAfterItem(VARIANT_TRUE), S_OK);
    ASSERT_EQ(from->put_IndentGlobal(4), S_OK);
    // By default the derived table's From is indented four spaces, and the WHERE sub-query stays
    // on one line.
    EXPECT_EQ(before,
              "Select d.name\r\n"
              "From (Select c.name, c.customer_id\r\n"
              "    From customers c) d\r\n"
              "Where d.customer_id In (Select o.customer_id From orders o)");
    // The derived table breaks its list; the main query and the sub-query in WHERE stay.
    EXPECT_EQ(Formatted(),
              "Select d.name\r\n"
              "From (Select c.name,\r\n"
              "          c.customer_id\r\n"
              "        From customers c) d\r\n"
              "Where d.customer_id In (Select o.customer_id From orders o)");
}

// Quoting is switched on before the query loads, so the query is quoted as it is read in.
TEST_F(TSql, QuoteAllIdentifiersQuotesEveryIdentifier) {
    ASSERT_EQ(X->put_QuoteAllIdentifiers(VARIANT_TRUE), S_OK);
    Load("select c.name from customers c");
    // Aliases are quoted as well as table and column names, with double quotes.
    EXPECT_EQ(Sql(), "Select \"c\".\"name\" From \"customers\" \"c\"");
    EXPECT_EQ(Formatted(), "Select \"c\".\"name\"\r\nFrom \"customers\" \"c\"");
}

// Switching the quoting on a control that holds a query keeps the query, quoted, and off
// again gives the text back as it was; the formatted text follows both times.
TEST_F(TSql, QuoteAllIdentifiersKeepsTheQuery) {
    // This query uses table names with no aliases, so the quoted form quotes the qualified names.
    Load("select customers.name from customers where customers.customer_id > 2");
    const std::string plain =
        "Select customers.name From customers Where customers.customer_id > 2";
    ASSERT_EQ(Sql(), plain);
    // Switching the quoting with a query already loaded rewrites that query in place.
    ASSERT_EQ(X->put_QuoteAllIdentifiers(VARIANT_TRUE), S_OK) << LastErrorDescription();
    EXPECT_EQ(Sql(), "Select \"customers\".\"name\" From \"customers\" Where "
                     "\"customers\".\"customer_id\" > 2");
    EXPECT_EQ(Formatted(), "Select \"customers\".\"name\"\r\nFrom \"customers\"\r\nWhere "
                           "\"customers\".\"customer_id\" > 2");
    // Sizes the widget and waits briefly so the screenshot shows the quoted query.
    Host->Widget()->resize(900, 600);
    QTest::qWait(50);
    Screenshot(Host->Widget(), "control_quoted_query.png");
    ASSERT_EQ(X->put_QuoteAllIdentifiers(VARIANT_FALSE), S_OK) << LastErrorDescription();
    // Switching quoting off gives back exactly the unquoted text.
    EXPECT_EQ(Sql(), plain);
}

TEST_F(TSql, TheSyntaxWriteReloadsOnlyWhenCreatedAndConnected) {
    // The number of lists loaded by the connect in SetUp is the unit: one reload must add exactly
    // that many events again.
    int before = Sink().Count(DISPID_OnFilterTable);
    ASSERT_GT(before, 0) << "the connect loaded the lists";
    // A new syntax on a connected, created control reloads once, so the count doubles.
    ASSERT_EQ(X->put_SQLSyntax(xsPGSQL), S_OK);
    EXPECT_EQ(Sink().Count(DISPID_OnFilterTable), 2 * before) << "reloaded once";
    // This write must not trigger a reload, so the count stays at double.
    ASSERT_EQ(X->put_SQLSyntax(xsSQL92), S_OK);
    EXPECT_EQ(Sink().Count(DISPID_OnFilterTable), 2 * before) << "0 is what it reads: no change";
    ASSERT_EQ(X->Disconnect(), S_OK);
    // With the control closed, a syntax write reloads nothing.
    ASSERT_EQ(X->put_SQLSyntax(xsMSSQL7), S_OK);
    EXPECT_EQ(Sink().Count(DISPID_OnFilterTable), 2 * before) << "closed: nothing reloaded";

    // Without a sink the control is not created yet: connected, it still does not reload.
    auto quiet = MakeHost(false);
    ComPtr<ITessalyX> x = quiet->As<ITessalyX>();
    ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()), S_OK);
    ASSERT_EQ(x->Connect(), S_OK);
    // Connected but not created: this write must not reload.
    ASSERT_EQ(x->put_SQLSyntax(xsMSSQL7), S_OK);
    ASSERT_EQ(quiet->Advise(), S_OK);
    // Right after Advise there are still no OnFilterTable events.
    EXPECT_EQ(quiet->Sink().Count(DISPID_OnFilterTable), 0);
    // Once created and connected, writing the same value it already holds reloads, producing as
    // many events as the connect on the fixture's host.
    ASSERT_EQ(x->put_SQLSyntax(xsMSSQL7), S_OK);
    EXPECT_EQ(quiet->Sink().Count(DISPID_OnFilterTable), before);
}

// A join across three tables of the demo database. Only the presence of order_lines is checked;
// the rest is for the screenshot.
TEST_F(TSql, AThreeTableQueryOnTheDemoDatabase) {
    Load("select c.name, o.ordered_on, l.quantity from customers c "
         "inner join orders o on o.customer_id = c.customer_id "
         "inner join order_lines l on l.order_id = o.order_id");
    EXPECT_NE(Sql().find("order_lines"), std::string::npos);
    Host->Widget()->resize(1000, 640);
    QTest::qWait(100);
    Screenshot(Host->Widget(), "control_three_tables.png");
}

}  // namespace
