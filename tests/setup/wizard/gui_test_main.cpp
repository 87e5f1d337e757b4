// Test entry of the installer window tests: a Qt application on the offscreen platform (or, in
// the display run, the private X server scripts/with-xvfb starts), with its runtime folder in a
// temporary directory so nothing of the user's session is touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdlib>

#include "gui_test_platform.h"

int main(int argc, char** argv) {
    ChooseTestPlatform();
    QTemporaryDir runtime;
    setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
