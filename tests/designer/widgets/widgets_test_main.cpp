// Entry point of the widget tests: one QApplication on the offscreen platform with its own
// runtime folder, made before any test, so tests drive real widgets headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "gui_test_platform.h"

int main(int argc, char** argv) {
    // Tests never open a window on a person's display, whatever the environment says.
    ChooseTestPlatform();
    QTemporaryDir runtimeDir;
    if (runtimeDir.isValid()) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
