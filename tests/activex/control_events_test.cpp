// The control's events as a host receives them: triggered by real mouse and key input, focus
// moves, closing, metadata loads and statement loads; answered, failed, and used to call back
// into the control, which refuses only what would free what it is walking.
#include <sqlite3.h>

#include <QLineEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <QVBoxLayout>

#include "db_test_support.h"
#include "gui_input.h"
#include "tests/activex/control_test_support.h"

namespace {

// The arguments of the last key press recorded (other events, such as paints, may follow it).
std::vector<std::string> KeyPressArgs(const TRecordingSink& sink) {
    // Walks the events from newest to oldest, so the latest key press is found even when paints
    // were recorded after it; gives an empty vector when no key press was recorded at all.
    for (auto it = sink.Events.rbegin(); it != sink.Events.rend(); ++it)
        if (it->Id == DISPID_OnKeyPress) return it->Args;
    return {};
}

using namespace controltest;
using dbtest::SqliteConnectionString;

// One value serves both as the sink's FailCode and as the expected result, so the tests can check
// that the sink's own code comes back unchanged.
constexpr HRESULT kRefused = MakeHResult(0x80070005u);  // access denied, as a host might say

// A host window with an edit field above the container, so focus can leave the control.
struct TEvents : ::testing::Test {
    // Registration is done once for the whole suite, before any test builds a host that creates
    // the control by its ProgID.
    static void SetUpTestSuite() { RegisterModuleOnce(); }
    // The edit field goes first in the vertical layout and the control's container below it, so a
    // focus change can cross the control's border in both directions.
    void SetUp() override {
        Window.resize(820, 620);
        auto* layout = new QVBoxLayout(&Window);
        Outside = new QLineEdit(&Window);
        layout->addWidget(Outside);
        Host = std::make_unique<TControlHost>("TessalyXControls.TessalyX", DIID_ITessalyXEvents,
                                              EventNames(), &Window);
        layout->addWidget(Host->Widget());
        X = Host->As<ITessalyX>();
        Window.show();
        Window.activateWindow();
        // Focus and input cases need an active top-level window, so the test stops here if the
        // window never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        // Form is the control's own widget; the tests aim input at it and find its children, such
        // as "treeObjects", through it.
        Form = Host->ControlWidget();
        ASSERT_TRUE(Form);
    }
    void TearDown() override {
        // The test drops its interface pointer before the host that created the control is
        // destroyed.
        X.Reset();
        Host.reset();
    }
    TRecordingSink& Sink() { return Host->Sink(); }

    QWidget Window;
    QLineEdit* Outside = nullptr;
    std::unique_ptr<TControlHost> Host;
    ComPtr<ITessalyX> X;
    QWidget* Form = nullptr;
};

// The cases run in order and share focus state: the first press finds the keyboard in Outside and
// so activates the control, and later cases move focus on from where the previous one left it.
TEST_F(TEvents, TheFormsOwnInputBecomesEvents) {
    // What the children leave to the form: its own margin.
    Form->layout()->setContentsMargins(6, 6, 6, 6);
    QTest::qWait(20);
    Sink().Clear();
    // Mouse input goes through the top-level window, so Qt makes the double click itself.
    QWindow* window = Window.windowHandle();
    ASSERT_TRUE(window);
    // The point (2, 2) of the form lies inside that 6 pixel strip; it is mapped to window
    // coordinates because the input is sent to the QWindow.
    const QPoint margin = Form->mapTo(&Window, QPoint(2, 2));
    struct {
        const char* How;
        std::function<void()> Trigger;
        const char* Expected;  // the events recorded, in order
    } cases[] = {
        // The press takes the keyboard from the field outside into the control.
        {"press", [&] { QTest::mousePress(window, Qt::LeftButton, {}, margin); }, "OnActivate"},
        {"release: the click", [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, margin); },
         "OnClick"},
        {"click", [&] { QTest::mouseClick(window, Qt::LeftButton, {}, margin); }, "OnClick"},
        {"right click", [&] { QTest::mouseClick(window, Qt::RightButton, {}, margin); }, ""},
        // The first click of a double click is a click of its own, as on every desktop; the
        // second is the double click only.
        {"double click", [&] { QTest::mouseDClick(window, Qt::LeftButton, {}, margin); },
         "OnClick OnDblClick"},
        {"click after it", [&] { QTest::mouseClick(window, Qt::LeftButton, {}, margin); },
         "OnClick"},
        {"focus out of the control", [&] { Outside->setFocus(); }, "OnDeactivate"},
        {"focus into the control", [&] { Form->findChild<QWidget*>("treeObjects")->setFocus(); },
         "OnActivate"},
        {"focus within the control", [&] { Form->setFocus(); }, ""},
        {"focus out of the control", [&] { Outside->setFocus(); }, "OnDeactivate"},
    };
    // Each case clears the sink, triggers its input, waits 30 ms and joins the names of the
    // non-paint events with spaces; a double click, for example, gives "OnClick OnDblClick".
    for (const auto& c : cases) {
        Sink().Clear();
        c.Trigger();
        QTest::qWait(30);
        std::string trace;
        for (const TRecordedEvent& e : Sink().Events)
            if (e.Id != DISPID_OnPaint) trace += (trace.empty() ? "" : " ") + e.Name;
        EXPECT_EQ(trace, c.Expected) << c.How;
    }
    Sink().Clear();
    // Forcing a repaint must produce at least one OnPaint within 2 s.
    Form->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Sink().Count(DISPID_OnPaint) > 0; }, 2000));
}

// The event always reports 97 ('a'), whatever the host answers; the host's answer decides only
// what the widget then receives.
TEST_F(TEvents, TheHostDecidesWhichKeyGoesOn) {
    struct {
        const char* How;
        std::int16_t Answer;  // -1: leave the key
        const char* Received;
    } cases[] = {
        {"left alone", -1, "a"},
        {"changed to another letter", 'x', "x"},
        {"swallowed", 0, ""},
        {"cut to its low byte", 0x141, "A"},
    };
    for (const auto& c : cases) {
        Host->Widget()->ReceivedText.clear();
        Sink().Clear();
        std::int16_t answer = c.Answer;
        // The answer is captured by value; -1 hands the key back unchanged, and any other value
        // replaces it.
        Sink().KeyAnswer = [answer](std::int16_t key) { return answer < 0 ? key : answer; };
        Form->setFocus();
        gui::KeyClick(Form, Qt::Key_A);
        ASSERT_EQ(Sink().Count(DISPID_OnKeyPress), 1) << c.How;
        EXPECT_EQ(KeyPressArgs(Sink()), std::vector<std::string>{"97"}) << c.How;
        EXPECT_EQ(Host->Widget()->ReceivedText.toStdString(), c.Received) << c.How;
    }
    // Outside Latin-1 the key passes on without the event.
    Sink().Clear();
    Host->Widget()->ReceivedText.clear();
    // The euro sign is U+20AC, above 0xFF, so it cannot travel in the event and must reach the
    // widget without one.
    QKeyEvent euro(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x20AC)));
    QApplication::sendEvent(Form, &euro);
    EXPECT_EQ(Sink().Count(DISPID_OnKeyPress), 0);
}

TEST_F(TEvents, CloseFiresOnDestroy) {
    ASSERT_EQ(Host->Close(), S_OK);
    // Takes the word after the last space in the trace; if the trace has no space, rfind gives
    // npos, npos + 1 wraps to 0, and the whole trace is compared.
    EXPECT_EQ(Sink().Trace().substr(Sink().Trace().rfind(' ') + 1), "OnDestroy");
    EXPECT_EQ(Sink().Count(DISPID_OnDestroy), 1);
}

// A database whose names need quotes: the filter events give the quoted dotted name.
std::string OddDatabase() {
    // The static lambda builds the database once per process, and each later call reuses that
    // file; the results of the sqlite3 calls are not checked.
    static const std::string path = [] {
        std::filesystem::path dir = dbtest::MakeTempDir("tessaly-odd-");
        std::string file = (dir / "odd.db").string();
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db,
                     "create table plain (a integer);"
                     "create table \"odd name\" (b integer);"
                     "create table \"Straße\" (c integer);"
                     "create view seen as select a from plain;",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return file;
    }();
    return path;
}

// Checks that each matching event has two arguments, the second being True (-1), and collects the
// first. The names are sorted so that firing order does not matter: '"' sorts before letters, and
// "\"Straße\"" comes before "\"odd name\"" because 'S' sorts before 'o'.
std::vector<std::string> FilterNames(const TRecordingSink& sink, DISPID id) {
    std::vector<std::string> names;
    for (const TRecordedEvent& e : sink.Events)
        if (e.Id == id) {
            EXPECT_EQ(e.Args.size(), 2u);
            EXPECT_EQ(e.Args.at(1), "-1") << "Visible comes in as True";
            names.push_back(e.Args.at(0));
        }
    std::sort(names.begin(), names.end());
    return names;
}

// Visits every item of the tree depth-first and joins the column 0 texts, each followed by ';'.
std::string TreeText(QWidget* form) {
    auto* tree = form->findChild<QTreeWidget*>("treeObjects");
    std::string text;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        text += (*it)->text(0).toStdString() + ";";
    return text;
}

TEST_F(TEvents, FilterEventsDecideWhatTheListsHold) {
    struct {
        const char* How;
        // Only zero hides a name; any nonzero value, such as 5, keeps it, just as no answer does.
        std::optional<VARIANT_BOOL> Answer;  // for "odd name"; none: no answer
        bool Sink;
        bool OddShown;
    } cases[] = {
        {"0 hides", VARIANT_BOOL(0), true, false},
        {"5 keeps", VARIANT_BOOL(5), true, true},
        {"unanswered keeps", std::nullopt, true, true},
        {"no sink keeps all", VARIANT_BOOL(0), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.How);
        // Unadvising is never undone, so the case without a sink has to stay last.
        if (!c.Sink) Host->Unadvise();
        Sink().Clear();
        Sink().FilterAnswers.clear();
        // The answers are keyed by the quoted name, as the event delivers it.
        if (c.Answer) Sink().FilterAnswers["\"odd name\""] = *c.Answer;
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, "Data Source=" + OddDatabase()),
                  S_OK);
        ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
        if (c.Sink) {
            // The table list includes sqlite_schema from the system list, alongside the user
            // tables.
            EXPECT_EQ(FilterNames(Sink(), DISPID_OnFilterTable),
                      (std::vector<std::string>{"\"Straße\"", "\"odd name\"", "plain",
                                                "sqlite_schema"}))
                << "the user and the system list";
            EXPECT_EQ(FilterNames(Sink(), DISPID_OnFilterView), std::vector<std::string>{"seen"});
        } else {
            EXPECT_EQ(Sink().Events.size(), 0u);
        }
        std::string tree = TreeText(Form);
        EXPECT_EQ(tree.find("odd name") != std::string::npos, c.OddShown) << tree;
        // "Straße" is never answered, so it stays in the tree in every case.
        EXPECT_NE(tree.find("Straße"), std::string::npos) << tree;
    }
}

TEST_F(TEvents, ASinkThatFailsFailsTheMemberThatFiredIt) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()), S_OK);
    Sink().FailOn = DISPID_OnFilterTable;
    Sink().FailCode = kRefused;
    Sink().FailText = "the host refused the table";
    // Connect fails with the sink's own code, and the sink's text becomes the error description.
    EXPECT_EQ(X->Connect(), kRefused);
    EXPECT_EQ(LastErrorDescription(), "the host refused the table");

    // Late-bound, the same failure comes back in the exception record.
    Sink().FailOn = DISPID_OnSQLChanged;
    ComPtr<ISQLBuilderSelectFormat> format;
    ASSERT_EQ(X->get_SQLFormatMain(format.Out()), S_OK);
    TLateResult late;
    // Setting IndentGlobal through IDispatch fires OnSQLChanged, and the sink's failure arrives as
    // DISP_E_EXCEPTION with the sink's code in scode.
    LatePut(format.Get(), DispIdOf(format.Get(), u"IndentGlobal"), TVariant::I4(5), late);
    EXPECT_EQ(late.Hr, DISP_E_EXCEPTION);
    EXPECT_EQ(late.Excep.scode, kRefused);

    // Inside a Qt handler the failure reaches the user as a message, not the event loop.
    Sink().FailOn = DISPID_OnClick;
    Form->layout()->setContentsMargins(6, 6, 6, 6);
    QTest::qWait(20);
    // TMessageBoxCloser collects the texts of the message boxes that appear while it exists; the
    // click lands in the margin strip, where the form fires OnClick itself.
    TMessageBoxCloser boxes;
    QTest::mouseClick(Form, Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.Texts.empty(); }, 2000));
    EXPECT_NE(boxes.Texts[0].find("the host refused the table"), std::string::npos);
}

// ---- re-entrancy ----

// The members a host may call from inside an event, and whether they free or reload what the
// control is walking (then refused as busy while it loads or notifies).
struct TReentrantCall {
    const char* Name;
    // True: the call frees or reloads what the control walks, so from inside a loading or
    // notifying event it must fail as busy.
    bool Frees;
    std::function<HRESULT(ITessalyX*)> Call;
};

std::vector<TReentrantCall> ReentrantCalls() {
    return {
        {"Connect", true, [](ITessalyX* x) { return x->Connect(); }},
        {"Disconnect", true, [](ITessalyX* x) { return x->Disconnect(); }},
        {"Connected", true, [](ITessalyX* x) { return x->put_Connected(VARIANT_FALSE); }},
        {"ConnectionString", true,
         [](ITessalyX* x) { return PutStr(x, &ITessalyX::put_ConnectionString, "DSN=none"); }},
        {"SQLSyntax", true, [](ITessalyX* x) { return x->put_SQLSyntax(xsMySQL5); }},
        {"QuoteAllIdentifiers", true,
         [](ITessalyX* x) { return x->put_QuoteAllIdentifiers(VARIANT_TRUE); }},
        {"TableNodeVisible", true,
         [](ITessalyX* x) { return x->put_TableNodeVisible(VARIANT_FALSE); }},
        {"GroupObjectsBySchema", true,
         [](ITessalyX* x) { return x->put_GroupObjectsBySchema(VARIANT_FALSE); }},
        {"RefreshMetadata", true, [](ITessalyX* x) { return x->RefreshMetadata(); }},
        {"EditConnectionString", true,
         [](ITessalyX* x) {
             VARIANT_BOOL r = 0;
             return x->EditConnectionString(&r);
         }},
        {"SQL read", false,
         [](ITessalyX* x) {
             TBStr s;
             return x->get_SQL(s.Out());
         }},
        {"FormattedSQL read", false,
         [](ITessalyX* x) {
             TBStr s;
             return x->get_FormattedSQL(s.Out());
         }},
        {"Caption", false, [](ITessalyX* x) { return PutStr(x, &ITessalyX::put_Caption, "inside"); }},
        {"TableNodeExpanded", false,
         [](ITessalyX* x) { return x->put_TableNodeExpanded(VARIANT_FALSE); }},
        {"SQLFormatRightMargin", false,
         [](ITessalyX* x) { return x->put_SQLFormatRightMargin(60); }},
    };
}

// Each pair of event and call gets a fresh, connected host, so a call such as Disconnect in one
// pair cannot affect the next.
TEST_F(TEvents, MembersCalledFromInsideEventsAreAllowedOrBusy) {
    struct {
        const char* Event;
        DISPID Id;
        std::function<void(ITessalyX*)> Trigger;
    } events[] = {
        {"OnFilterTable", DISPID_OnFilterTable, [](ITessalyX* x) { x->RefreshMetadata(); }},
        {"OnFilterView", DISPID_OnFilterView, [](ITessalyX* x) { x->RefreshMetadata(); }},
        {"OnSQLChanged", DISPID_OnSQLChanged,
         [](ITessalyX* x) { PutStr(x, &ITessalyX::put_SQL, "select c.name from customers c"); }},
    };
    for (const auto& event : events) {
        for (const TReentrantCall& call : ReentrantCalls()) {
            SCOPED_TRACE(std::string(event.Event) + " calls " + call.Name);
            auto host = std::make_unique<TControlHost>("TessalyXControls.TessalyX",
                                                       DIID_ITessalyXEvents, EventNames(), &Window);
            ComPtr<ITessalyX> x = host->As<ITessalyX>();
            ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_ConnectionString, SqliteConnectionString()),
                      S_OK);
            ASSERT_EQ(x->Connect(), S_OK);
            std::optional<HRESULT> answer;
            std::string description;
            host->Sink().OnEvent = [&](const TRecordedEvent& e) {
                // Only the first matching event answers; RefreshMetadata, for instance, fires
                // OnFilterTable once for each table, and the call itself may fire further events.
                if (e.Id != event.Id || answer) return;
                answer = call.Call(x.Get());
                description = LastErrorDescription();
            };
            // RefreshMetadata fires the filter events, and putting SQL fires OnSQLChanged.
            event.Trigger(x.Get());
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 2000));
            if (call.Frees) {
                // Refused calls must return E_UNEXPECTED with a description that mentions busy.
                EXPECT_EQ(*answer, E_UNEXPECTED);
                EXPECT_NE(description.find("busy"), std::string::npos) << description;
            } else {
                EXPECT_EQ(*answer, S_OK) << description;
            }
            // The lambda refers to answer and description, which are destroyed before x and host
            // at the end of this iteration; clearing it keeps events fired during their release
            // from reaching it.
            host->Sink().OnEvent = nullptr;
            QTest::qWait(10);
        }
    }
}

}  // namespace
