// A host that does its teardown, or saves and loads, from inside the control's own events: in
// OnCreate while it connects its sink, in OnSQLChanged while a statement loads, in OnPaint, in
// OnFilterTable while Connect reads the tables, and while the data-link dialog is open. Every
// order ends without touching freed memory (the ASan build runs this), the member that fired
// the event ends cleanly, and the control answers later calls with the cause. And the last
// reference released on a worker thread: the control is freed on the thread that made it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <thread>

#include "activex/TessalyXControls_TLB.h"
#include "db_test_support.h"
#include "host/container/PersistFiles.h"
#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;

// One control in a shown window of the host's, with what the host keeps of it.
struct THosted {
    QPointer<QWidget> Window;
    std::unique_ptr<TControlHost> Host;
    ComPtr<ITessalyX> X;
    QPointer<QWidget> Form;
    std::string SavedStream;  // a stream the control saved, for the load action

    explicit THosted(bool advise) {
        Window = new QWidget;
        auto* layout = new QVBoxLayout(Window);
        Window->resize(700, 500);
        Host = std::make_unique<TControlHost>("TessalyXControls.TessalyX", DIID_ITessalyXEvents,
                                              EventNames(), Window, advise);
        layout->addWidget(Host->Widget());
        X = Host->As<ITessalyX>();
        Form = Host->ControlWidget();
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window));
        auto stream = TMemoryStream::Create();
        EXPECT_EQ(Host->As<IPersistStreamInit>()->Save(stream.Get(), true), S_OK);
        SavedStream = stream->Text();
    }
    ~THosted() {
        X.Reset();
        Host.reset();
        delete Window.data();
        QApplication::processEvents();
    }
};

// What the host does inside the event: its answer, and the words of a refusal.
struct TAction {
    const char* Name;
    std::function<HRESULT(THosted&)> Run;
    // The answer expected inside each trigger (by the trigger's index), S_OK when not listed.
    std::map<int, HRESULT> Expected = {};
};

HRESULT LoadStream(THosted& h) {
    auto stream = TMemoryStream::Create(h.SavedStream);
    ComPtr<IPersistStreamInit> p = h.Host->As<IPersistStreamInit>();
    return p ? p->Load(stream.Get()) : E_NOINTERFACE;
}

HRESULT SaveBag(THosted& h) {
    auto bag = TMemoryPropertyBag::Create();
    ComPtr<IPersistPropertyBag> p = h.Host->As<IPersistPropertyBag>();
    return p ? p->Save(bag.Get(), true, true) : E_NOINTERFACE;
}

enum TTriggerIndex { tCreate, tSQLChanged, tPaint, tFilter, tDataLink };

std::vector<TAction> Actions() {
    return {
        {"deletes the embedding widget", [](THosted& h) {
             delete h.Window.data();
             return S_OK;
         }},
        {"closes", [](THosted& h) { return h.Host->Close(); }},
        {"releases", [](THosted& h) {
             h.X.Reset();
             h.Host->Release();
             return S_OK;
         }},
        // While the control loads a statement or its tables it cannot load another state.
        {"loads", LoadStream, {{tSQLChanged, E_UNEXPECTED}, {tFilter, E_UNEXPECTED}}},
        // Reading is no change: a save is answered everywhere.
        {"saves", SaveBag},
    };
}

struct TTrigger {
    const char* Name;
    bool Advise;  // the sink is connected when the control is made
    DISPID Event;  // 0: a dialog's modal loop
    // Brings the control where the event fires; then fires it (and returns once it fired).
    std::function<void(THosted&)> Prepare;
    std::function<void(THosted&)> Fire;
};

std::vector<TTrigger> Triggers() {
    const std::string database = dbtest::SqliteConnectionString();
    return {
        // The sink connected last, with a connection string: the deferred connect is armed.
        {"OnCreate", false, DISPID_OnCreate,
         [database](THosted& h) {
             EXPECT_EQ(PutStr(h.X.Get(), &ITessalyX::put_ConnectionString, database), S_OK);
         },
         [](THosted& h) { h.Host->Advise(); }},
        {"OnSQLChanged", true, DISPID_OnSQLChanged,
         [database](THosted& h) {
             EXPECT_EQ(PutStr(h.X.Get(), &ITessalyX::put_ConnectionString, database), S_OK);
             EXPECT_EQ(h.X->Connect(), S_OK) << LastErrorDescription();
             EXPECT_EQ(PutStr(h.X.Get(), &ITessalyX::put_SQL,
                              "select c.name, o.order_id from customers c inner join orders o "
                              "on o.customer_id = c.customer_id"),
                       S_OK);
         },
         [](THosted&) { QApplication::processEvents(); }},
        {"OnPaint", true, DISPID_OnPaint, [](THosted&) { QApplication::processEvents(); },
         [](THosted& h) {
             h.Form->update();
             QTest::qWait(50);
         }},
        {"OnFilterTable", true, DISPID_OnFilterTable,
         [database](THosted& h) {
             EXPECT_EQ(PutStr(h.X.Get(), &ITessalyX::put_ConnectionString, database), S_OK);
         },
         [](THosted& h) {
             ComPtr<ITessalyX> x = h.X;  // the host may let its own go inside
             x->Connect();
         }},
        {"the data-link dialog", true, 0,
         [database](THosted& h) {
             EXPECT_EQ(PutStr(h.X.Get(), &ITessalyX::put_ConnectionString, database), S_OK);
             EXPECT_EQ(h.X->Connect(), S_OK) << LastErrorDescription();
         },
         [](THosted& h) {
             ComPtr<ITessalyX> x = h.X;
             VARIANT_BOOL changed = 0;
             x->EditConnectionString(&changed);
         }},
    };
}

class HostCallOrder : public TControlFixture {
protected:
    void SetUp() override {}  // every case makes its own control
};

}  // namespace

TEST_F(HostCallOrder, EveryTeardownSaveAndLoadFromInsideEveryEventEndsCleanly) {
    const std::vector<TTrigger> triggers = Triggers();
    for (int t = 0; t < static_cast<int>(triggers.size()); ++t) {
        const TTrigger& trigger = triggers[t];
        for (const TAction& action : Actions()) {
            SCOPED_TRACE(std::string("the host ") + action.Name + " inside " + trigger.Name);
            auto h = std::make_unique<THosted>(trigger.Advise);
            ASSERT_TRUE(h->X);
            trigger.Prepare(*h);
            std::optional<HRESULT> answer;
            std::string words;
            auto act = [&] {
                if (answer) return;
                answer = action.Run(*h);
                words = LastErrorDescription();
            };
            QTimer dialogWatch;
            if (trigger.Event) {
                h->Host->Sink().OnEvent = [&](const TRecordedEvent& e) {
                    if (e.Id == trigger.Event) act();
                };
            } else {
                // Inside the dialog's own event loop, as a host's timer would run.
                dialogWatch.setInterval(20);
                QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
                    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                    if (!dialog || dialog->objectName() != "DataLinkDialog") return;
                    act();
                    dialog->reject();
                });
                dialogWatch.start();
            }
            trigger.Fire(*h);
            dialogWatch.stop();
            // Timers, deferred loads and deletions run now: the deferred connect among them.
            QTest::qWait(300);
            ASSERT_TRUE(answer.has_value()) << "the event did not fire";
            const auto expected = action.Expected.find(t);
            EXPECT_EQ(*answer, expected == action.Expected.end() ? S_OK : expected->second)
                << words;
            if (*answer == E_UNEXPECTED) {
                EXPECT_NE(words.find("busy"), std::string::npos) << words;
            }

            // What the host can still do with what it kept.
            if (h->X) {
                TBStr sql;
                const HRESULT hr = h->X->get_SQL(sql.Out());
                const std::string said = LastErrorDescription();
                if (std::string(action.Name) == "deletes the embedding widget") {
                    EXPECT_EQ(hr, E_UNEXPECTED);
                    EXPECT_EQ(said, "The control's window no longer exists");
                    EXPECT_FALSE(h->Form) << "the form went with the host's window";
                } else if (std::string(action.Name) == "closes") {
                    EXPECT_EQ(hr, E_UNEXPECTED);
                    EXPECT_EQ(said, "The control has been closed");
                } else {
                    EXPECT_EQ(hr, S_OK) << said;
                }
            } else {
                EXPECT_FALSE(h->Form) << "a released control frees its form";
            }
            h.reset();
        }
    }
}

// The host's last reference let go on a worker thread: every member called there is refused,
// and the release hands the control's destruction to the thread that made it, where its
// widgets and its armed deferred connect live.
TEST_F(HostCallOrder, TheLastReleaseOnAWorkerThreadFreesTheControlOnItsOwnThread) {
    auto h = std::make_unique<THosted>(false);
    ASSERT_EQ(PutStr(h->X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()),
              S_OK);
    ASSERT_EQ(h->Host->Advise(), S_OK);  // arms the deferred connect
    QThread* freedOn = nullptr;
    QObject::connect(h->Form.data(), &QObject::destroyed,
                     [&freedOn] { freedOn = QThread::currentThread(); });
    ASSERT_EQ(h->Host->Close(), S_OK);
    ComPtr<ITessalyX> last = std::move(h->X);
    h->Host.reset();  // the host keeps nothing but the worker's reference
    HRESULT fromWorker = S_OK;
    std::thread worker([&] {
        TBStr sql;
        fromWorker = last->get_SQL(sql.Out());
        last.Reset();
    });
    worker.join();
    EXPECT_EQ(fromWorker, RPC_E_WRONG_THREAD);
    QTest::qWait(300);
    EXPECT_FALSE(h->Form);
    EXPECT_EQ(freedOn, QApplication::instance()->thread());
    h.reset();
}
