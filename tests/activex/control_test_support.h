// What the tests of the control object share: a temporary registry where the project's
// registration tool has put the control module (once per test process), a host that creates
// the control by program identifier through that registry and embeds it in a shown window,
// and small helpers for late-bound calls and for waiting on the event loop.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <thread>

#include "activex/TessalyXControls_TLB.h"
#include "gui_input.h"
#include "host/container/ControlHost.h"
#include "platform/com/ComLoader.h"
#include "platform/com/ComString.h"
#include "platform/registry/Registry.h"
#include "tests/activex/options_test_support.h"

extern char** environ;

namespace controltest {

// The events' names from the type library, for the recording sink.
inline std::map<DISPID, std::string> EventNames() {
    std::map<DISPID, std::string> names;
    for (const TMemberDesc& m : TessalyXType("ITessalyXEvents").Members)
        names[m.Id] = std::string(m.Name);
    return names;
}

// Registers the control module into a registry folder of this process (kept until exit).
inline void RegisterModuleOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    char dir[] = "/tmp/tessaly-control-registry-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    setenv("TESSALY_REGISTRY_DIR", dir, 1);
    static std::string folder = dir;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    std::string tool = TESSALY_REGSVR32_PATH, sw = "/s", module = TESSALY_OCX_PATH;
    char* argv[] = {tool.data(), sw.data(), module.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "registration failed";
}

// One control, created by registration and embedded in a shown top-level window.
struct TControlFixture : ::testing::Test {
    static void SetUpTestSuite() { RegisterModuleOnce(); }

    void SetUp() override {
        Host = MakeHost();
        X = Host->As<ITessalyX>();
        ASSERT_TRUE(X);
    }
    void TearDown() override {
        X.Reset();
        Host.reset();
    }

    static std::unique_ptr<TControlHost> MakeHost(bool advise = true) {
        auto host = std::make_unique<TControlHost>("TessalyXControls.TessalyX", DIID_ITessalyXEvents,
                                                   EventNames(), nullptr, advise);
        host->Widget()->show();
        // Mapped before the test resizes it, so the mapping's size cannot come back later.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host->Widget()));
        return host;
    }

    TRecordingSink& Sink() { return Host->Sink(); }

    std::unique_ptr<TControlHost> Host;
    ComPtr<ITessalyX> X;
};

inline std::string Str(HRESULT (ITessalyX::*get)(BSTR*), ITessalyX* x) {
    TBStr s;
    HRESULT hr = (x->*get)(s.Out());
    EXPECT_EQ(hr, S_OK) << LastErrorDescription();
    return s.Utf8();
}

inline HRESULT PutStr(ITessalyX* x, HRESULT (ITessalyX::*put)(BSTR), const std::string& text) {
    TBStr s(text);
    return (x->*put)(s.Get());
}

// Late-bound call of a method (no arguments); the result as the member gives it.
inline void LateCall(IDispatch* d, DISPID id, TLateResult& r) {
    DISPPARAMS none{};
    r.Hr = d->Invoke(id, IID{}, 0, DISPATCH_METHOD, &none, &r.Value, &r.Excep, &r.ArgErr);
}

// A variant as text: Booleans as -1 / 0, everything else as its string conversion.
inline std::string Text(const VARIANT& v) {
    if (v.vt == VT_BOOL) return std::to_string(v.boolVal);
    TVariant s;
    if (FAILED(VariantChangeType(&s, &v, VT_BSTR))) return "<" + VarTypeName(v.vt) + ">";
    return Utf8FromBstr(s.bstrVal);
}

// Watches for message boxes while it lives and closes each as a user would (Enter), keeping
// its text. A box runs its own event loop, so the watch is a timer that fires inside it.
class TMessageBoxCloser {
public:
    TMessageBoxCloser() {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            Texts.push_back(box->text().toStdString());
            gui::KeyClick(box, Qt::Key_Return);
        });
        Timer.start();
    }
    std::vector<std::string> Texts;

private:
    QTimer Timer;
};

// Drives the next modal dialog of the given object name as a user would: when it shows (inside
// its own event loop), act runs on it once.
class TDialogDriver {
public:
    TDialogDriver(const char* objectName, std::function<void(QDialog*)> act)
        : Name(QString::fromLatin1(objectName)), Act(std::move(act)) {
        Timer.setInterval(20);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != Name || Done) return;
            Done = true;
            Act(dialog);
        });
        Timer.start();
    }
    bool Done = false;

private:
    QString Name;
    std::function<void(QDialog*)> Act;
    QTimer Timer;
};

// Saves a picture of the widget in the build folder, for a person to look at.
inline void Screenshot(QWidget* w, const char* name) {
    QImage shot = w->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QString::fromUtf8(name))) << name;
}

}  // namespace controltest

// A test program's main: an offscreen Qt application with a private runtime folder. (The
// control tests' own binary has its main in control_main.cpp.)
#define TESSALY_CONTROL_TEST_MAIN()                                                        \
    int main(int argc, char** argv) {                                                      \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                           \
        QTemporaryDir runtimeDir;                                                          \
        if (runtimeDir.isValid())                                                          \
            qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());                   \
        QApplication app(argc, argv);                                                      \
        ::testing::InitGoogleTest(&argc, argv);                                            \
        return RUN_ALL_TESTS();                                                            \
    }
