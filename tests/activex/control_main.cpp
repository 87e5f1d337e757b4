// The main of the control tests: an offscreen Qt application with a private runtime folder, as
// a host program would run the control, and the test's own ODBC drivers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "db_test_support.h"
#include "gui_test_platform.h"

int main(int argc, char** argv) {
    ChooseTestPlatform();
    QTemporaryDir runtimeDir;
    if (runtimeDir.isValid()) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    // Before any ODBC call: the driver manager reads its set-up once per process.
    dbtest::RegisterOdbcDrivers();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
