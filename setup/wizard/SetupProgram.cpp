// The installer program's start: command line first, then the state, then the window and its
// event loop. A state that cannot be made is shown to the user (and written to the error stream,
// where there is no one to see a message box) and ends the run.
#include "SetupProgram.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <iostream>
#include <memory>

#include "EngineBackend.h"
#include "uMain.h"

namespace tessaly::setup {

int RunSetup(int& argc, char** argv, std::ostream& out, std::istream& in,
             const InstallEnvironment& env) {
    SetupStart start = StartSetup(argc, argv, out, in, env);
    if (start.exitNow && start.error.empty()) return start.exitCode;

    std::unique_ptr<QApplication> own_app;
    if (!QApplication::instance()) own_app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("Tessaly Installer");

    if (!start.data) {
        std::cerr << start.error << '\n';
        // Offscreen there is no one to close a message box.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::critical(nullptr, QApplication::applicationName(),
                                  QString::fromStdString(start.error));
        return start.exitCode != 0 ? start.exitCode : 1;
    }

    TEngineBackend backend(*start.data);
    auto* form = new TfMain(backend);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QEventLoop loop;
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec();
    return 0;
}

}  // namespace tessaly::setup
