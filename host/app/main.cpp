// tessaly-host: a window holding the Tessaly control. With --screenshot it is also the
// non-interactive runner that `make run` and the tests start: open, load, picture, exit.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTimer>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "host/app/HostOptions.h"
#include "host/app/HostWindow.h"
#include "platform/com/ComError.h"
#include "platform/db/ADODB.h"
#include "platform/fs/SafeFile.h"

namespace {

int Fail(int code, const std::string& message) {
    std::cerr << "tessaly-host: " << MaskPasswordsInText(message) << "\n";
    return code;
}

// Runs the event loop until done() holds or the time runs out; false on time out.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Two turns of the event loop with nothing left to lay out, so the picture is settled.
void Settle() {
    for (int turn = 0; turn < 2; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

QtMessageHandler DefaultHandler = nullptr;

// The offscreen platform says once that it cannot pass size hints on to a window system it
// does not have: a notice of the platform, not a fault of the program, so it is not shown.
void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains("does not support propagateSizeHints")) return;
    if (DefaultHandler) DefaultHandler(type, context, text);
}

// Encoded in memory, then written by the safe writer: a full disk or a kill leaves the old
// picture and no part of a new one. A user's file, as a state file is: written through a link,
// refused when read-only. The failure's one line, empty on success.
std::string SaveScreenshot(const QImage& shot, const std::string& file) {
    const std::string what = "cannot save the screenshot to " + file;
    QByteArray png;
    QBuffer buffer(&png);
    if (shot.isNull() || !buffer.open(QIODevice::WriteOnly) || !shot.save(&buffer, "PNG"))
        return what + ": the picture cannot be encoded";
    try {
        tessaly::fs::WriteFile(file, std::string_view(png.constData(), png.size()),
                               {.FollowLink = true, .RefuseReadOnly = true});
    } catch (const tessaly::fs::FileError& e) {
        return what + ": " + e.what();
    }
    return {};
}

int Run(int argc, char** argv, const THostOptions& options, const std::string& sql, bool hasSql) {
    DefaultHandler = qInstallMessageHandler(FilterMessages);
    QApplication app(argc, argv);
    QApplication::setApplicationName("tessaly-host");

    std::unique_ptr<THostWindow> window;
    try {
        window = std::make_unique<THostWindow>(options.Hide);
    } catch (const EOleSysError& e) {
        if (e.ErrorCode == CO_E_CLASSSTRING || e.ErrorCode == REGDB_E_CLASSNOTREG)
            return Fail(hxNoControl,
                        "class not registered: register TessalyXControls.ocx with the "
                        "registration tool first (" + std::string(e.what()) + ")");
        return Fail(hxNoControl, std::string("the control cannot be made: ") + e.what());
    } catch (const std::exception& e) {
        return Fail(hxNoControl, std::string("the control cannot be made: ") + e.what());
    }
    if (options.Width > 0) {
        window->resize(options.Width, options.Height);
    } else {
        QSize size(1200, 800);
        // On a screen a person looks at, the whole window fits, status bar included; the
        // offscreen platform's stand-in screen keeps the pictures at their usual size.
        QScreen* screen = window->screen();
        if (screen && QGuiApplication::platformName() != QLatin1String("offscreen"))
            size = FirstWindowSize(size, screen->availableGeometry());
        window->resize(size);
    }

    int code = hxOk;
    auto finish = [&](int result) {
        if (!options.SaveState.empty() && window->StateLoadFailed()) {
            // A failed load leaves part of a state, or none: saved, it would overwrite the
            // user's file with that.
            if (result == hxOk)
                result = Fail(hxState, "the state is not saved to " + options.SaveState +
                                           ": loading a state failed");
        } else if (!options.SaveState.empty()) {
            const std::string failure = window->SaveState(options.SaveState);
            if (!failure.empty() && result == hxOk) result = Fail(hxState, failure);
        }
        // After a refusal the control holds not what was asked for (an empty query, or part
        // of a state): printed, it would pass for the answer.
        if (options.PrintSql && result == hxOk) {
            std::cout << "SQL:\n" << window->Sql() << "\n";
            // The control breaks lines with CR LF; a terminal wants LF.
            std::string formatted = window->FormattedSql();
            std::erase(formatted, '\r');
            std::cout << "FormattedSQL:\n" << formatted << "\n";
            std::cout.flush();
        }
        window.reset();
        return result;
    };

    if (!options.State.empty()) {
        const std::string failure = window->LoadState(options.State);
        if (!failure.empty()) return finish(Fail(hxState, failure));
    }
    const std::string connection = ConnectionStringOf(options);
    if (!connection.empty()) {
        std::string failure = window->SetConnection(connection);
        // A user without a password: the control's login prompt asks for it, when someone is
        // there to answer (not for a screenshot run).
        if (failure.empty())
            failure = window->SetLoginPrompt(options.Screenshot.empty() &&
                                             AsksForPassword(connection));
        if (failure.empty()) failure = window->Connect();
        if (failure.empty() && !window->Connected()) failure = "Connecting: the connection did not open";
        if (!failure.empty()) return finish(Fail(hxConnection, failure));
    }
    // The control loads a statement from a message it posts to itself; a message posted after
    // that one arrives once the load is done, also when there was nothing to load (an empty
    // statement, or the query the control already holds).
    bool loaded = true;
    if (hasSql) {
        std::string refused;
        const std::string failure = window->SetSql(sql, &refused);
        // A parse error names its position; anything else without a connection is the
        // connection's failure, not the statement's.
        const std::string cause = failure.empty() ? refused : failure;
        if (!cause.empty() && !window->Connected() &&
            ParseErrorOffset(sql, cause) == std::string::npos)
            return finish(Fail(hxConnection, "the statement needs a connection (--database or "
                                             "--connection): " + cause));
        if (!failure.empty()) return finish(Fail(hxStatement, failure));
        // The statement is shown with that source marked; the run ends with the cause.
        if (!refused.empty()) code = Fail(hxDescribe, refused);
        loaded = false;
        QMetaObject::invokeMethod(
            window.get(), [&loaded] { loaded = true; }, Qt::QueuedConnection);
    }
    window->show();
    window->RefreshFromControl();

    if (!options.Screenshot.empty()) {
        if (!WaitFor([&] { return loaded; }, 10000))
            return finish(Fail(hxFailure, "the statement was not shown within 10 seconds"));
        Settle();
        window->RefreshFromControl();
        Settle();
        const std::string failure = SaveScreenshot(window->grab().toImage(), options.Screenshot);
        if (!failure.empty()) return finish(Fail(hxScreenshot, failure));
        return finish(code);
    }
    const int exitCode = QApplication::exec();
    return finish(code != hxOk ? code : exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    THostOptions options;
    try {
        options = ParseHostCommandLine(
            WithoutQtArguments(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const std::invalid_argument& e) {
        return Fail(hxUsage, e.what());
    }
    if (options.Help) {
        std::cout << HostUsage();
        return hxOk;
    }
    std::string sql;
    bool hasSql = false;
    if (options.Sql) {
        sql = *options.Sql;
        hasSql = true;
    } else if (!options.SqlFile.empty()) {
        const tessaly::fs::ReadResult read =
            tessaly::fs::ReadRegularFile(options.SqlFile, sql, {.MaxBytes = kMaxStatementFile});
        if (!read)
            return Fail(hxUsage, "cannot read the statement file " + options.SqlFile + ": it " +
                                     read.Cause);
        hasSql = true;
    }
    if (!options.Database.empty()) {
        // Checked without blocking: the database layer would hang in open on a FIFO.
        tessaly::fs::ReadResult check;
        const int fd = tessaly::fs::OpenRegularFile(options.Database, check);
        if (fd >= 0) ::close(fd);
        if (check.Status == tessaly::fs::ReadStatus::Missing)
            return Fail(hxConnection, "no such database file: " + options.Database);
        if (!check)
            return Fail(hxConnection, "the database file " + options.Database + " " + check.Cause);
    }
    // Qt's own arguments (-platform ...) were left out above: Qt reads them from the command
    // line as given.
    return Run(argc, argv, options, sql, hasSql);
}
