// Helpers of the installer window tests: acting on a modal dialog once it is up, waiting for a
// condition while events run, and saving screenshots to look at.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace tessaly::setup::testing {

// Runs the action on the first modal widget that comes up (a dialog's exec() is about to block).
inline void WhenModal(std::function<void(QWidget*)> action, int timeout_ms = 5000) {
    auto* timer = new QTimer;
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, elapsed, action, timeout_ms] {
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            QPointer<QWidget> guard(modal);
            action(modal);
            QCoreApplication::processEvents();  // a close the action posted
            // An action that failed half-way must not leave the test blocked in exec().
            if (auto* dialog = qobject_cast<QDialog*>(guard.data());
                dialog && dialog->isVisible()) {
                ADD_FAILURE() << "the dialog was left open";
                dialog->reject();
            }
        } else if (elapsed->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal dialog came up";
        }
    });
    timer->start();
}

// Lets events run until the condition holds; false when it did not within the time.
inline bool WaitFor(const std::function<bool()>& condition, int timeout_ms = 10000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeout_ms) return false;
        QTest::qWait(5);
    }
    return true;
}

// Saves a picture of the widget under the build's screenshot folder.
inline void Shot(QWidget* widget, const QString& name) {
    const QString dir = QStringLiteral(TESSALY_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(widget->grab().save(dir + "/" + name + ".png")) << name.toStdString();
}

// Clicks a visible, enabled widget where a person would: a check box or radio button on its box,
// anything else in its middle.
inline void Click(QWidget* widget) {
    ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << widget->objectName().toStdString();
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(8, widget->height() / 2));
    else
        QTest::mouseClick(widget, Qt::LeftButton);
}

}  // namespace tessaly::setup::testing
