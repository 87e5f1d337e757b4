// The object-tree tests run offscreen with a private runtime folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "gui_test_platform.h"

int main(int argc, char** argv) {
    ChooseTestPlatform();
    QTemporaryDir runtimeDir;
    if (runtimeDir.isValid()) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
