// The one Qt application of a widget benchmark: offscreen, with a private runtime folder, made
// on first use and never destroyed, since widgets and Qt's own statics may outlive main.
#pragma once

#include <QApplication>
#include <QTemporaryDir>

inline void EnsureOffscreenApplication() {
    static int argc = 1;
    static char name[] = "tessaly_bench";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QTemporaryDir runtime;
        if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        return new QApplication(argc, argv);
    }();
}
