// Keys as a user types them: delivered to the top-level window of the widget meant to get
// them, so they reach whatever has the keyboard focus there, as on a real display. A test that
// expects another widget to take them fails here, naming the one that has the focus. (Mouse
// input goes through the window by QTest itself: see QTEST_QPA_MOUSE_HANDLING.)
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace gui {

// The window that receives input meant for a widget (a popup is a window of its own).
inline QWindow* WindowOf(QWidget* widget) {
    QWidget* top = widget ? widget->window() : nullptr;
    return top ? top->windowHandle() : nullptr;
}

// Whether keys typed now reach the widget: it or one of its children has the focus, or it
// is a child of the focus widget (a combo box's line edit).
inline QWidget* KeyboardWidget(QWidget* widget) {
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup->focusWidget() ? popup->focusWidget() : popup;
    // The window's focus widget gets what is typed into the window.
    QWidget* top = widget ? widget->window() : nullptr;
    return top ? top->focusWidget() : nullptr;
}

inline bool HasKeyboard(QWidget* widget) {
    QWidget* focus = KeyboardWidget(widget);
    return focus && widget &&
           (focus == widget || widget->isAncestorOf(focus) || focus->isAncestorOf(widget));
}

inline QString FocusName(QWidget* widget) {
    QWidget* focus = KeyboardWidget(widget);
    if (!focus) return QStringLiteral("nothing");
    return QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(' ') +
           focus->objectName();
}

inline bool ExpectKeyboard(QWidget* target) {
    if (HasKeyboard(target)) return true;
    ADD_FAILURE() << "keys meant for " << target->metaObject()->className() << " "
                  << target->objectName().toStdString() << " would reach "
                  << FocusName(target).toStdString();
    return false;
}

// A person types into the window in front, which a window manager has made active; on the bare
// X server of the tests a late focus change can leave it inactive, and Qt then lets no shortcut
// (Alt and a letter) act. The window is made active again first, as the window manager would.
inline void TypingWindowActive(QWidget* widget) {
    if (QApplication::activePopupWidget() || !widget) return;
    QWidget* top = widget->window();
    if (!top || top->isActiveWindow()) return;
    top->activateWindow();
    if (!QTest::qWaitFor([top] { return top->isActiveWindow(); }, 5000))
        ADD_FAILURE() << "the window of " << widget->metaObject()->className()
                      << " does not become active";
}

inline void KeyClick(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    TypingWindowActive(target);
    if (!ExpectKeyboard(target)) return;
    QTest::keyClick(WindowOf(target), key, modifiers);
}

// A key typed into the window that holds a widget, whichever widget has the focus there (a key
// that the application watches for, such as Escape during a drag).
inline void WindowKeyClick(QWidget* inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    TypingWindowActive(inWindow);
    QTest::keyClick(WindowOf(inWindow), key, modifiers);
}

inline void KeyPress(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    if (!ExpectKeyboard(target)) return;
    QTest::keyPress(WindowOf(target), key, modifiers);
}

inline void KeyRelease(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QTest::keyRelease(WindowOf(target), key, modifiers);
}

// Types a text a character at a time; each goes to the widget that has the focus by then.
inline void KeyClicks(QWidget* target, const QString& text) {
    if (!ExpectKeyboard(target)) return;
    QWindow* window = WindowOf(target);
    for (const QChar c : text) {
        const Qt::KeyboardModifiers shift =
            c.isUpper() ? Qt::KeyboardModifiers(Qt::ShiftModifier) : Qt::KeyboardModifiers();
        // A line break is the Return key; a character beyond ASCII has no key of its own here
        // and comes as text alone, as an input method gives it.
        if (c == QLatin1Char('\n'))
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_Return, QStringLiteral("\r"), {});
        else if (c.unicode() > 0 && c.unicode() < 0x80)
            QTest::sendKeyEvent(QTest::Click, window, QTest::asciiToKey(char(c.unicode())),
                                QString(c), shift);
        else
            QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(c), shift);
    }
}

// A click into a field, then the text typed there.
inline void TypeInto(QWidget* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    KeyClicks(field, text);
}

// A click into a field, all its text selected with Ctrl+A, and the new text typed over it.
inline void ReplaceText(QWidget* field, const QString& text) {
    QTest::mouseClick(field, Qt::LeftButton);
    KeyClick(field, Qt::Key_A, Qt::ControlModifier);
    KeyClicks(field, text);
}

// A right click as a user gives it, through the window: Qt follows the press with the
// context-menu request, as the window system does.
inline void RightClick(QWidget* widget, QPoint at) {
    QTest::mouseClick(widget, Qt::RightButton, {}, at);
}

// Shows a top-level widget and waits until the window system has made it the active window,
// so that keys typed next reach it.
inline bool ShowActive(QWidget* top) {
    top->show();
    top->activateWindow();
    top->raise();
    return QTest::qWaitForWindowActive(top);
}

// Resizes a top-level widget and waits until the window system has given it that size and it
// has stayed so for a moment: the configure notice of an earlier size (the one from mapping,
// or a resize just before) would otherwise bring that size back after the test has looked.
inline bool ResizeShown(QWidget* top, QSize size) {
    if (top->isVisible() && !QTest::qWaitForWindowExposed(top)) return false;
    top->resize(size);
    auto settled = [&] {
        QWindow* window = top->windowHandle();
        return top->size() == size && (!window || window->geometry().size() == size);
    };
    QElapsedTimer total, steady;
    total.start();
    steady.start();
    while (total.elapsed() < 5000) {
        QTest::qWait(10);
        if (!settled())
            steady.restart();
        else if (steady.elapsed() >= 100)
            return true;
    }
    return false;
}

// Runs step on the modal widget that the next action opens, once the event loop shows it: the
// event loop is watched until a modal other than the one in front now appears (however late,
// and whatever runs the loop in between), for at most ten seconds.
inline void WhenModal(std::function<void(QWidget*)> step) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* watch = new QTimer(qApp);
    watch->setInterval(2);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(watch, &QTimer::timeout, [watch, before, waited, step = std::move(step)] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before) {
            if (waited.elapsed() < 10000) return;
            watch->stop();
            watch->deleteLater();
            ADD_FAILURE() << "no dialog opened";
            return;
        }
        watch->stop();
        watch->deleteLater();
        // On a display the dialog takes the keyboard a moment after it shows (sooner without
        // a window manager if asked, as one would); keys sent before would go nowhere.
        modal->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
        EXPECT_TRUE(QTest::qWaitFor([modal] { return modal->isActiveWindow(); }, 5000));
        step(modal);
    });
    watch->start();
}

}  // namespace gui
