// A control held through the container library as a host holds it, whose embedding widget the
// host deletes before it closes the control (how a Qt program closes a window): nothing
// crashes, every later call fails with the cause, option objects the host kept fail cleanly,
// and the control is released without touching what Qt freed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "activex/TessalyXControls_TLB.h"
#include "db_test_support.h"
#include "gui_test_platform.h"
#include "host/container/PersistFiles.h"
#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;

constexpr const char* kGone = "The control's window no longer exists";

// The description of the thread's error after a failed call.
std::string ErrorOf(HRESULT hr) {
    return FAILED(hr) ? LastErrorDescription() : "<succeeded>";
}

struct TCall {
    const char* Id;
    std::function<HRESULT(TControlHost&, ITessalyX*)> Run;
};

// Members of every kind a host may still call: reads, writes, methods, the persisted forms,
// embedding again, and late binding.
std::vector<TCall> Calls() {
    return {
        {"get_SQL", [](TControlHost&, ITessalyX* x) {
             TBStr s;
             return x->get_SQL(s.Out());
         }},
        {"put_SQL", [](TControlHost&, ITessalyX* x) {
             return PutStr(x, &ITessalyX::put_SQL, "select 1");
         }},
        {"put_BorderWidth", [](TControlHost&, ITessalyX* x) { return x->put_BorderWidth(3); }},
        {"get_Caption", [](TControlHost&, ITessalyX* x) {
             TBStr s;
             return x->get_Caption(s.Out());
         }},
        {"Connect", [](TControlHost&, ITessalyX* x) { return x->Connect(); }},
        {"RefreshMetadata", [](TControlHost&, ITessalyX* x) { return x->RefreshMetadata(); }},
        {"get_TreeOptions", [](TControlHost&, ITessalyX* x) {
             ComPtr<ITessalyTreeOptions> tree;
             return x->get_TreeOptions(tree.Out());
         }},
        {"stream-save", [](TControlHost& h, ITessalyX*) {
             auto stream = TMemoryStream::Create();
             return h.As<IPersistStreamInit>()->Save(stream.Get(), true);
         }},
        {"bag-save", [](TControlHost& h, ITessalyX*) {
             auto bag = TMemoryPropertyBag::Create();
             return h.As<IPersistPropertyBag>()->Save(bag.Get(), true, true);
         }},
        {"DoVerb-show", [](TControlHost& h, ITessalyX*) {
             return h.As<IOleEmbeddedControl>()->DoVerb(-1);
         }},
        {"EmbedInto-again", [](TControlHost& h, ITessalyX*) {
             QWidget other;
             return h.As<IOleEmbeddedControl>()->EmbedInto(&other);
         }},
        {"late-get-SQL", [](TControlHost& h, ITessalyX*) {
             TLateResult r;
             LateGet(h.Dispatch(), 0xCB, r);
             if (r.Hr == DISP_E_EXCEPTION && r.Excep.bstrDescription) {
                 EXPECT_EQ(Utf8FromBstr(r.Excep.bstrDescription), kGone);
                 return r.Excep.scode;
             }
             return r.Hr;
         }},
    };
}

class HostEmbedding : public TControlFixture {
protected:
    // No control of the fixture's own: every case makes its own.
    void SetUp() override {}
};

}  // namespace

// The embedding widget (the host's window around the container, or the container itself)
// deleted first, shown and not, with and without a sink connected.
TEST_F(HostEmbedding, DeletingTheEmbeddingWidgetFirstLeavesAControlThatAnswersWithTheCause) {
    for (const bool shown : {true, false})
        for (const bool sink : {true, false})
            for (const bool container : {false, true}) {
                SCOPED_TRACE(std::string(shown ? "shown" : "hidden") +
                             (sink ? ", with a sink" : ", without a sink") +
                             (container ? ", container deleted" : ", window deleted"));
                auto* window = new QWidget;
                auto* layout = new QVBoxLayout(window);
                window->resize(700, 500);
                auto host = std::make_unique<TControlHost>("TessalyXControls.TessalyX",
                                                           DIID_ITessalyXEvents, EventNames(),
                                                           window, sink);
                layout->addWidget(host->Widget());
                ComPtr<ITessalyX> x = host->As<ITessalyX>();
                ASSERT_TRUE(x);
                if (shown) {
                    window->show();
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
                }
                // A query with datasource windows, loaded: the form has real widgets to lose.
                ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_ConnectionString,
                                 dbtest::SqliteConnectionString()),
                          S_OK);
                ASSERT_EQ(x->Connect(), S_OK) << LastErrorDescription();
                ASSERT_EQ(PutStr(x.Get(), &ITessalyX::put_SQL,
                                 "select c.name, o.ordered_on from customers c inner join orders "
                                 "o on o.customer_id = c.customer_id"),
                          S_OK)
                    << LastErrorDescription();
                QApplication::processEvents();
                ComPtr<ITessalyTreeOptions> kept;
                ASSERT_EQ(x->get_TreeOptions(kept.Out()), S_OK);
                QPointer<QWidget> form = host->ControlWidget();
                ASSERT_TRUE(form);

                if (container)
                    delete host->Widget();
                else
                    delete window;
                QApplication::processEvents();
                EXPECT_FALSE(form) << "the form went with the widget it was embedded in";
                EXPECT_FALSE(host->Widget());
                host->Sink().Clear();

                for (const TCall& call : Calls()) {
                    const HRESULT hr = call.Run(*host, x.Get());
                    EXPECT_EQ(hr, E_UNEXPECTED) << call.Id;
                    if (std::string(call.Id).rfind("late-", 0) != 0) {
                        EXPECT_EQ(ErrorOf(hr), kGone) << call.Id;
                    }
                }
                TBStr text;
                const HRESULT treeHr = kept->get_UnionsNodeText(text.Out());
                EXPECT_EQ(treeHr, RPC_E_DISCONNECTED);
                EXPECT_EQ(ErrorOf(treeHr),
                          "The control these tree options belonged to no longer exists");
                QApplication::processEvents();
                EXPECT_EQ(host->Sink().Trace(), "") << "nothing reaches the host from a gone form";

                kept.Reset();
                x.Reset();
                EXPECT_EQ(host->Unadvise(), S_OK);
                EXPECT_EQ(host->Close(), S_OK);
                host.reset();
                if (container) delete window;
                QApplication::processEvents();
            }
}

// Offscreen, or on the display run's X server.
int main(int argc, char** argv) {
    ChooseTestPlatform();
    QTemporaryDir runtimeDir;
    if (runtimeDir.isValid()) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
