// The control's form on real widgets (offscreen): its components as a fresh control has them,
// the connection road on the demo SQLite database, SQL in and out, and events reaching a sink
// that records them (and can be told to hide objects or to fail).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "activex/TessalyImpl.h"
#include "db_test_support.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znQBLinkPainters.h"
#include "gui_input.h"
#include "gui_test_platform.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComString.h"

namespace {

using dbtest::SqliteConnectionString;

// A host's sink: records every event with its arguments; answers filters and fails on demand.
class TRecordingSink final : public TComImpl<IDispatch> {
public:
    // Events arrive only through Invoke. Every call is recorded, including one that is then made
    // to fail.
    TRecordingSink() : TComImpl(nullptr) {}
    // A single event as received: its DISPID and its arguments rendered as text, in declaration
    // order.
    struct TCall {
        DISPID Id;
        std::vector<std::string> Args;
    };
    std::vector<TCall> Calls;
    // Any value other than 1 is written into the by-reference Visible argument of OnFilterTable.
    VARIANT_BOOL FilterAnswer = 1;  // 1: leave Visible as it came
    // When this is empty, FilterAnswer applies to every filtered table. Otherwise it applies only
    // to the table whose first argument equals this name.
    std::string HideName;
    // Set this to an event's DISPID to make that event fail with DISP_E_EXCEPTION.
    DISPID FailOn = 0;

    int Count(DISPID id) const {
        int n = 0;
        for (const TCall& c : Calls) n += c.Id == id;
        return n;
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    // DISPPARAMS stores arguments last-first, so the loop walks rgvarg from the top index down and
    // Args ends up in declaration order. By-reference Booleans and shorts are rendered as numbers
    // (-1 for true), and any other type is rendered as "?".
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT*,
                   EXCEPINFO* excep, std::uint32_t*) override {
        EXPECT_EQ(flags, DISPATCH_METHOD);
        TCall call{id, {}};
        // Testing i-- > 0 lets the loop run exactly cArgs times, and not at all for zero
        // arguments, without the unsigned index wrapping.
        for (std::uint32_t i = params->cArgs; i-- > 0;) {
            VARIANT& a = params->rgvarg[i];
            if (a.vt == VT_BSTR) call.Args.push_back(Utf8FromBstr(a.bstrVal));
            else if (a.vt == (VT_BYREF | VT_BOOL)) call.Args.push_back(std::to_string(*a.pboolVal));
            else if (a.vt == (VT_BYREF | VT_I2)) call.Args.push_back(std::to_string(*a.piVal));
            else call.Args.push_back("?");
        }
        Calls.push_back(call);
        // The failure follows the recording, so a refused event still counts in Calls. The
        // EXCEPINFO scode and description are what the form later reports.
        if (id == FailOn) {
            excep->scode = E_FAIL;
            excep->bstrDescription = BstrFromUtf8("the host refused");
            return DISP_E_EXCEPTION;
        }
        // rgvarg[0] is the last argument, the Visible Boolean, while call.Args[0] is the first,
        // the table name. With HideName "customers" and FilterAnswer 0, only the customers call
        // gets Visible set to 0.
        if (id == DISPID_OnFilterTable && params->cArgs == 2 && FilterAnswer != 1 &&
            (HideName.empty() || call.Args[0] == HideName))
            *params->rgvarg[0].pboolVal = FilterAnswer;
        return S_OK;
    }
};

// Errors collects every message the query builder reports, so a test can assert that nothing went
// wrong or read a failure's text.
struct TFormFixture : ::testing::Test {
    TFormFixture() {
        Form = new TTessalyX;
        Form->setObjectName("form");
        Form->QueryBuilder->ErrorReport = [this](const QString& m) { Errors << m; };
        Sink = ComPtr<TRecordingSink>(new TRecordingSink);
    }
    // The QPointer reads as null if the form was already deleted. BeforeDestruction runs before
    // delete, which is the order the tests themselves use.
    ~TFormFixture() override {
        if (!Form) return;
        Form->BeforeDestruction();
        delete Form.data();
    }
    QPointer<TTessalyX> Form;
    ComPtr<TRecordingSink> Sink;
    QStringList Errors;
};

// These are the values a control has before any host writes to it, with no connection and no sink.
TEST_F(TFormFixture, FreshControlHasTheResourceValues) {
    EXPECT_EQ(Form->windowTitle(), "TessalyX");
    EXPECT_EQ(Form->size(), QSize(657, 428));
    EXPECT_EQ(Form->font().pointSize(), 8);
    EXPECT_EQ(Form->splVertical->orientation(), Qt::Horizontal);
    EXPECT_EQ(Form->splVertical->handleWidth(), 5);
    EXPECT_EQ(Form->splVertical->widget(0), Form->QueryBuilder);
    EXPECT_EQ(Form->splVertical->widget(1), Form->treeObjects);
    EXPECT_EQ(Form->treeObjects->indentation(), 19);
    EXPECT_EQ(Form->treeObjects->iconSize(), QSize(16, 16));
    EXPECT_EQ(Form->treeObjects->topLevelItemCount(), 0);
    EXPECT_EQ(Form->QueryBuilder->GetMetadataProvider(), &Form->znMetadataProvider);
    EXPECT_EQ(Form->QueryBuilder->GetSyntaxProvider(), &Form->OwnSyntaxProvider);
    EXPECT_EQ(Form->znMetadataProvider.GetConnection(), &Form->ADOConnection);
    EXPECT_EQ(Form->znSQLBuilderPlainText.GetQueryBuilder(), Form->QueryBuilder);
    EXPECT_FALSE(Form->znSQLBuilderPlainText.ExpressionsSubQueryFormat().MainPartsFromNewLine());
    // The break after JOIN is off in sub-queries inside expressions, and stays on in derived tables.
    EXPECT_FALSE(Form->znSQLBuilderPlainText.ExpressionsSubQueryFormat()
                     .FromClauseFormat()
                     .NewLineAfterJoin());
    EXPECT_TRUE(
        Form->znSQLBuilderPlainText.FromSubQueryFormat().FromClauseFormat().NewLineAfterJoin());
    TznTreeOptions& tree = Form->QueryBuilder->GetTreeOptions();
    EXPECT_EQ(tree.UnionsNodeText(), "Union");
    EXPECT_EQ(tree.FieldsNodeText(), "Expressions");
    EXPECT_EQ(tree.FromNodeText(), "Object");
    EXPECT_TRUE(Form->Timer->isSingleShot());
    EXPECT_EQ(Form->Timer->interval(), 200);
    EXPECT_FALSE(Form->Timer->isActive());
    EXPECT_FALSE(Form->GetLoginPrompt());
    EXPECT_EQ(Form->GetConnectionString(), "");
    EXPECT_FALSE(Form->GetConnected());
    EXPECT_FALSE(Form->IsFormCreated());
}

// These cover the defaults of the link painter, the background and the add-objects dialog, plus
// the wiring of the wrappers to the option objects the components own.
TEST_F(TFormFixture, FreshControlHasTheResourceOptionsAndWrappers) {
    EXPECT_EQ(Form->QueryBuilder->GetLinkPainterClassName(), "TznQueryBuilderLinkPainterAccess");
    EXPECT_EQ(Form->GetQBLinkStyle(), xlsAccess);
    EXPECT_EQ(Form->QueryBuilder->GetBkImagePos(), bkipTopLeft);
    EXPECT_EQ(Form->QueryBuilder->GetBkImageDarkness(), bgidWhite);
    EXPECT_EQ(Form->QueryBuilder->GetTableFont().pointSize(), 8);
    // The add-objects dialog's options are the query builder's own.
    TznAddObjectFormOptions& add = Form->QueryBuilder->GetAddObjectFormOptions();
    ASSERT_TRUE(add.GetImageListSmall() && add.GetImageListLarge());
    EXPECT_EQ(add.GetImageListSmall()->Count(), 5);
    EXPECT_EQ(add.GetImageListLarge()->Count(), 3);
    EXPECT_EQ((std::vector<int>{add.GetImageIndexTables(), add.GetImageIndexViews(),
                                add.GetImageIndexProcs(), add.GetImageIndexQueries()}),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(add.GetConstraints().GetMinWidth(), 430);
    EXPECT_EQ(add.GetConstraints().GetMinHeight(), 430);
    EXPECT_EQ(add.GetListViewStyle(), vsIcon);
    // Report style maps to vsReport on the query builder's own options, and the second write puts
    // the icon style back.
    Form->SetAddObjectListStyle(xlsReport);
    EXPECT_EQ(add.GetListViewStyle(), vsReport);
    Form->SetAddObjectListStyle(xlsIcon);
    EXPECT_FALSE(Form->GetQBQuoteAllIdentifiers());
    EXPECT_EQ(Form->GetSyntaxProvider(), 0);
    // The wrappers borrow the option objects the components own.
    ASSERT_TRUE(Form->TreeOptionsWrapper && Form->MainFormatWrapper && Form->FromFormatWrapper &&
                Form->ExpressionFormatWrapper);
    EXPECT_EQ(Form->TreeOptionsWrapper->Options(), &Form->QueryBuilder->GetTreeOptions());
    EXPECT_EQ(Form->MainFormatWrapper->Format(), &Form->znSQLBuilderPlainText.MainQueryFormat());
    EXPECT_EQ(Form->FromFormatWrapper->Format(), &Form->znSQLBuilderPlainText.FromSubQueryFormat());
    EXPECT_EQ(Form->ExpressionFormatWrapper->Format(),
              &Form->znSQLBuilderPlainText.ExpressionsSubQueryFormat());
    // This extra reference keeps the wrapper alive after BeforeDestruction, so its Detached state
    // can still be read.
    ComPtr<TtsyxSelectFormat> kept = Form->MainFormatWrapper;
    Form->BeforeDestruction();
    EXPECT_TRUE(kept->Detached()) << "detached before the formats are freed";
}

// Only the Access painter class reads as xlsAccess, and any other class reads as xlsSimple.
// Writing 1 installs the Access painter and writing 0 installs the Simple one.
TEST_F(TFormFixture, APainterOfAnotherClassReadsAsSimple) {
    Form->QueryBuilder->SetLinkPainterClass(&TznQueryBuilderLinkPainterMSSQL::Class());
    EXPECT_EQ(Form->GetQBLinkStyle(), xlsSimple);
    Form->SetQBLinkStyle(1);
    EXPECT_EQ(Form->QueryBuilder->GetLinkPainterClassName(), "TznQueryBuilderLinkPainterAccess");
    Form->SetQBLinkStyle(0);
    EXPECT_EQ(Form->QueryBuilder->GetLinkPainterClassName(), "TznQueryBuilderLinkPainterSimple");
}

// A password entry is dropped together with its separator, even with spaces around the key or a
// quoted value holding ';' and a doubled quote. "Persist Security Info=True" keeps it, and an
// unclosed quote yields an empty string.
TEST(ConnectionStringForDisplay, DropsPasswordsUnlessPersisted) {
    struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"Data Source=a.db", "Data Source=a.db"},
        {"DSN=x;UID=bob;PWD=secret", "DSN=x;UID=bob"},
        {"Data Source=a.db; Password = 's;e''c' ;User ID=bob", "Data Source=a.db;User ID=bob"},
        {"Persist Security Info=True;Password=secret", "Persist Security Info=True;Password=secret"},
        {"Persist Security Info=False;Password=secret", "Persist Security Info=False"},
        {"Password='unclosed", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ConnectionStringForDisplay(c.In), c.Out) << c.In;
}

// Connect with an empty string leaves the control closed, while a successful open also loads the
// metadata lists.
TEST_F(TFormFixture, ConnectionRoadOnTheDemoDatabase) {
    Form->Connect();  // an empty string: nothing to open
    EXPECT_FALSE(Form->GetConnected());
    Form->SetConnectionString(SqliteConnectionString());
    Form->SetConnected(true);
    EXPECT_TRUE(Form->GetConnected());
    EXPECT_TRUE(Form->QueryBuilder->GetMetadataLists().IsLoaded());
    Form->SetConnectionString(SqliteConnectionString());
    // Writing the connection string, even the same one, closes the connection without reopening
    // it.
    EXPECT_FALSE(Form->GetConnected()) << "a new string closes and does not reopen";
    Form->Connect();
    Form->Disconnect();
    EXPECT_FALSE(Form->GetConnected());
    Form->Connect();
    EXPECT_TRUE(Form->GetConnected()) << "the string is kept for a later connect";

    // The failing open must not leak the password, either in the exception text or in the string
    // read back.
    Form->SetConnectionString("Data Source=/nonexistent/dir/x.db;Mode=ReadOnly;Password=hush");
    try {
        Form->Connect();
        ADD_FAILURE() << "a failed open must raise";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()).find("hush"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Form->GetConnected());
    EXPECT_EQ(Form->GetConnectionString().find("hush"), std::string::npos);
}

// Attaching, detaching and re-attaching fires OnCreate once. The connect is deferred by the 200 ms
// single-shot timer, so at 150 ms the control is still closed.
TEST_F(TFormFixture, FirstSinkFiresCreateThenConnectsAfterTheDelay) {
    Form->SetConnectionString(SqliteConnectionString());
    Form->AttachEventSink(Sink.Get());
    Form->AttachEventSink(nullptr);
    Form->AttachEventSink(Sink.Get());
    EXPECT_EQ(Sink->Count(DISPID_OnCreate), 1);
    QTest::qWait(150);
    EXPECT_FALSE(Form->GetConnected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->GetConnected(); }, 2000));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// Each variant writes the connection within the 200 ms delay, once through SetConnected(false) and
// once by rewriting the string. After 400 ms both must still be closed.
TEST_F(TFormFixture, WritingTheConnectionWithinTheDelayCancelsTheDeferredConnect) {
    for (int variant = 0; variant < 2; ++variant) {
        auto* form = new TTessalyX;
        ComPtr<TRecordingSink> sink(new TRecordingSink);
        form->SetConnectionString(SqliteConnectionString());
        form->AttachEventSink(sink.Get());
        if (variant == 0) form->SetConnected(false);
        else form->SetConnectionString(SqliteConnectionString());
        QTest::qWait(400);
        EXPECT_FALSE(form->GetConnected()) << variant;
        form->BeforeDestruction();
        EXPECT_EQ(sink->Count(DISPID_OnDestroy), 1);
        // This form is local to the loop, so it is torn down here in the fixture's order:
        // BeforeDestruction, which fires OnDestroy, then delete.
        delete form;
    }
}

// OnSQLChanged may arrive after SetSQL returns, hence the wait. Unparsable SQL throws and leaves
// the previous query in place.
TEST_F(TFormFixture, SqlRoundTripFiresSqlChangedAndKeepsTheQueryOnAParseError) {
    Form->SetConnectionString(SqliteConnectionString());
    Form->Connect();
    Form->AttachEventSink(Sink.Get());
    int before = Sink->Count(DISPID_OnSQLChanged);
    Form->SetSQL("select c.name, o.id from customers c inner join orders o on o.customer_id = c.id");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sink->Count(DISPID_OnSQLChanged) > before; }, 2000));
    std::string sql = Form->GetSQL();
    EXPECT_NE(sql.find("customers"), std::string::npos) << sql;
    EXPECT_NE(sql.find("orders"), std::string::npos) << sql;
    std::string formatted = Form->GetFormattedSQL();
    EXPECT_NE(formatted.find('\n'), std::string::npos) << formatted;
    EXPECT_THROW(Form->SetSQL("select from where ("), std::exception);
    EXPECT_EQ(Form->GetSQL(), sql);
}

// Every option whose change once emptied the query keeps it: after the change the text follows
// the new setting and the database gives the same rows for it; the host hears of the change.
TEST_F(TFormFixture, OptionsThatOnceEmptiedTheQueryKeepItsRows) {
    Form->SetConnectionString(SqliteConnectionString());
    Form->Connect();
    Form->AttachEventSink(Sink.Get());
    TADOConnection database;
    database.SetConnectionString(SqliteConnectionString());
    auto rows = [&](const std::string& sql) { return database.ExecuteQuery(sql, 0).Rows; };
    // Fresh is the setting a new control has. The loop writes the opposite value first and then
    // Fresh, so the query must end as it began.
    const struct {
        const char* Id;
        std::function<void(TTessalyX&, bool)> Set;
        bool Fresh;
    } options[] = {
        {"QuoteAllIdentifiers", [](TTessalyX& f, bool v) { f.SetQBQuoteAllIdentifiers(v); },
         false},
        {"CanReorderDatasources",
         [](TTessalyX& f, bool v) { f.QueryBuilder->SetCanReorderDatasources(v); }, true},
    };
    for (const auto& o : options) {
        SCOPED_TRACE(o.Id);
        Form->SetSQL("select c.name, o.ordered_on, l.quantity from customers c "
                     "inner join orders o on o.customer_id = c.customer_id "
                     "inner join order_lines l on l.order_id = o.order_id "
                     "where c.customer_id < 2 and l.quantity > 1");
        QApplication::processEvents();
        const std::string before = Form->GetSQL();
        // The rows for the original text come from a separate connection, and every rewritten text
        // must give the same rows.
        const auto expected = rows(before);
        ASSERT_FALSE(expected.empty()) << before;
        for (const bool value : {!o.Fresh, o.Fresh}) {
            const int changes = Sink->Count(DISPID_OnSQLChanged);
            o.Set(*Form, value);
            const std::string after = Form->GetSQL();
            EXPECT_NE(after.find("order_lines"), std::string::npos) << after;
            EXPECT_EQ(rows(after), expected) << after;
            EXPECT_GT(Sink->Count(DISPID_OnSQLChanged), changes) << value;
            if (std::string(o.Id) == "QuoteAllIdentifiers") {
                // Quoted "customers" must appear exactly when quoting is switched on.
                EXPECT_EQ(after.find("\"customers\"") != std::string::npos, value) << after;
            }
        }
        EXPECT_EQ(Form->GetSQL(), before) << "back at the first setting";
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(TFormFixture, DerivedTablesBreakAfterJoinAndSubQueriesInExpressionsDoNot) {
    Form->SetConnectionString(SqliteConnectionString());
    Form->Connect();
    Form->AttachEventSink(Sink.Get());
    // With the margin this wide, any line break after a join comes from the layout's own rules.
    Form->SetSQLFormatRightMargin(100000);  // lines never wrap: every break is the layout's own
    int before = Sink->Count(DISPID_OnSQLChanged);
    Form->SetSQL("select d.name from (select c.name from customers c inner join orders o "
                 "on o.customer_id = c.customer_id) d where d.name in (select c2.name from orders o2 "
                 "inner join customers c2 on c2.customer_id = o2.customer_id)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sink->Count(DISPID_OnSQLChanged) > before; }, 2000));
    const std::string formatted = Form->GetFormattedSQL();
    // The first "Inner Join" lies in the derived table, before Where, and the second lies in the
    // IN sub-query. The phrase is 10 characters long, so index + 10 is the character right after
    // it.
    const std::size_t derived = formatted.find("Inner Join");
    ASSERT_NE(derived, std::string::npos) << formatted;
    const std::size_t expression = formatted.find("Inner Join", derived + 1);
    ASSERT_NE(expression, std::string::npos) << formatted;
    ASSERT_LT(derived, formatted.find("Where")) << formatted;
    const char afterDerived = formatted[derived + 10], afterExpression = formatted[expression + 10];
    EXPECT_TRUE(afterDerived == '\r' || afterDerived == '\n') << formatted;
    EXPECT_EQ(afterExpression, ' ') << formatted;
}

// The answer and the name are set before Connect, because the filter events are checked only after
// it. Each one must carry two arguments with Visible arriving as -1.
TEST_F(TFormFixture, FilterEventsAskTheSinkAndHideWhatItRefuses) {
    Form->SetConnectionString(SqliteConnectionString());
    Form->AttachEventSink(Sink.Get());
    Sink->FilterAnswer = 0;
    Sink->HideName = "customers";  // plain names need no quotes in SQL-92
    Form->Connect();
    std::string names;
    TznObjectNameList tables;
    Form->QueryBuilder->GetMetadataLists().GetTables(tables, false);
    for (const TznObjectNameItem& t : tables) names += t.Text + ";";
    ASSERT_GT(Sink->Count(DISPID_OnFilterTable), 0);
    for (const auto& c : Sink->Calls) {
        if (c.Id != DISPID_OnFilterTable) continue;
        ASSERT_EQ(c.Args.size(), 2u);
        EXPECT_EQ(c.Args[1], "-1");
    }
    EXPECT_EQ(names.find("customers"), std::string::npos) << names;
    EXPECT_NE(names.find("orders"), std::string::npos) << names;
}

// A shown, active host window is needed so that focus moves can produce OnActivate and
// OnDeactivate.
TEST_F(TFormFixture, FormEventsAndFailingSinks) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* outside = new QLineEdit(&host);
    layout->addWidget(outside);
    Form->setParent(&host);
    layout->addWidget(Form);
    host.resize(700, 500);
    host.setFocusPolicy(Qt::StrongFocus);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    Form->AttachEventSink(Sink.Get());
    Form->update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sink->Count(DISPID_OnPaint) > 0; }, 2000));

    // What the children leave to the form: a click on the form's own area (its margin).
    Form->layout()->setContentsMargins(6, 6, 6, 6);
    QTest::qWait(20);
    QTest::mouseClick(Form, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(Sink->Count(DISPID_OnClick), 1);
    QTest::mouseDClick(Form, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(Sink->Count(DISPID_OnDblClick), 1);

    // Giving the form focus inside the active window is what fires OnActivate.
    Form->setFocusPolicy(Qt::StrongFocus);
    Form->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sink->Count(DISPID_OnActivate) == 1; }, 2000));
    // A plain A key with no modifier arrives as character 97.
    gui::KeyClick(Form, Qt::Key_A);
    ASSERT_EQ(Sink->Count(DISPID_OnKeyPress), 1);
    // The key press's own record; paints may follow it.
    std::vector<std::string> keyArgs;
    for (const auto& c : Sink->Calls)
        if (c.Id == DISPID_OnKeyPress) keyArgs = c.Args;
    EXPECT_EQ(keyArgs, std::vector<std::string>{"97"});
    // Moving focus to the line edit outside the form fires OnDeactivate.
    outside->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sink->Count(DISPID_OnDeactivate) == 1; }, 2000));

    // A sink that fails inside a Qt handler reaches the error report, not the event loop.
    Sink->FailOn = DISPID_OnClick;
    QTest::mouseClick(Form, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_EQ(Errors.size(), 1);
    EXPECT_TRUE(Errors[0].contains("the host refused"));
    // A failure outside Qt is raised where the event fired.
    Sink->FailOn = DISPID_OnSQLChanged;
    try {
        Form->znSQLBuilderPlainText.Refresh();
        ADD_FAILURE() << "the sink's failure must be raised";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode, E_FAIL);
    }
    Sink->FailOn = 0;

    QImage shot = host.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral("form_events.png")));
    // OnDestroy fires here, and the form is then taken off the host so that the stack-owned host
    // does not delete it before the fixture does.
    Form->BeforeDestruction();
    EXPECT_EQ(Sink->Count(DISPID_OnDestroy), 1);
    Form->setParent(nullptr);
}

}  // namespace

// The platform is chosen before QApplication exists, and XDG_RUNTIME_DIR points at a private
// temporary directory. QApplication takes its own options out of argc/argv before googletest
// parses the rest.
int main(int argc, char** argv) {
    ChooseTestPlatform();
    QTemporaryDir runtimeDir;
    if (runtimeDir.isValid()) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
