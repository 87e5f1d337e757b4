// The platform a GUI test binary runs on: offscreen, whatever the environment says, except in
// the display run (scripts/with-xvfb), which asks for its own X server through Qt's xcb.
#pragma once

#include <QByteArray>
#include <QtGlobal>

inline bool OnTestDisplay() { return qgetenv("TESSALY_TEST_DISPLAY") == "xcb"; }

// Call before the application object is made.
inline void ChooseTestPlatform() {
    qputenv("QT_QPA_PLATFORM", OnTestDisplay() ? "xcb" : "offscreen");
}
