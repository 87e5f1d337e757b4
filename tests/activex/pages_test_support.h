// Shared pieces of the page tests: a page made and activated over a fake control, the user's
// edits as QTest events, and screenshots saved beside the test binary.
#pragma once

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "tests/activex/fake_tessalyx.h"

// Saves the widget as it is drawn now to <shots>/<name>.png.
inline bool SaveShot(QWidget* w, const QString& name) {
    QDir().mkpath(TESSALY_SHOT_DIR);
    return w->grab().save(QString(TESSALY_SHOT_DIR) + "/" + name + ".png");
}

// Replaces a spin edit's or line edit's text by typing, as a user does.
inline void TypeInto(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

inline void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2)); }

// A page over one object, shown in its own top-level holder.
template <class Page>
struct TPageUnderTest {
    std::unique_ptr<QWidget> Holder = std::make_unique<QWidget>();
    ComPtr<Page> Com;
    HRESULT Activated = E_FAIL;

    explicit TPageUnderTest(IUnknown* object) : Com(new Page(nullptr)) {
        if (object) Com->SetObjects(1, &object);
        Activated = Com->Activate(Holder.get());
        auto* layout = new QVBoxLayout(Holder.get());
        if (Com->Form()) layout->addWidget(Com->Form());
        Holder->show();
        QApplication::processEvents();
    }
    ~TPageUnderTest() {
        Com->Deactivate();
        Com->SetObjects(0, nullptr);
    }
    auto* Form() { return Com->Page(); }
};
