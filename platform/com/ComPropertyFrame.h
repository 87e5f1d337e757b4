// The property frame: a dialog with one tab per property page (made through the loader by
// class identifier, in the order given), OK, Cancel and Apply. Every page gets the same
// objects; Apply is enabled while a page is dirty; OK applies the dirty pages and closes,
// Cancel closes without writing. A page whose Apply fails keeps the frame open and its error
// is shown. OleCreatePropertyFrame runs the frame modally; tests build TComPropertyFrame and
// show it without blocking. The frame opens at the size its pages ask for, or, on a screen too
// small for that (a large scale), at the screen's available size with its pages scrolled.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <span>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"

class TComPropertyFrame : public QDialog {
public:
    // Creates the pages and hands them the objects; Created() tells whether that worked.
    TComPropertyFrame(QWidget* parent, const std::string& caption,
                      std::span<IUnknown* const> objects, std::span<const CLSID> pages);
    ~TComPropertyFrame() override;

    // The failure of the page set-up (S_OK when every page was made and activated).
    HRESULT Created() const { return CreateResult; }
    // The result of the last Apply or OK: S_OK or the failing page's code.
    HRESULT LastApplyResult() const { return ApplyResult; }
    QString LastError() const { return ErrorText; }

    QTabWidget* Tabs() const { return FTabs; }
    QPushButton* OkButton() const;
    QPushButton* CancelButton() const;
    QPushButton* ApplyButton() const;
    IPropertyPage* Page(int index) const;
    int PageCount() const { return static_cast<int>(Pages.size()); }

    // A page reported a change of its status.
    void PageStatusChanged();
    // Applies every dirty page in tab order; stops at the first failure.
    HRESULT ApplyAll();

    void setVisible(bool visible) override;

private:
    class TSite;
    struct TPageSlot {
        ComPtr<IPropertyPage> Page;
        ComPtr<TSite> Site;
    };
    void Accept();
    // The size the pages ask for, within the available area of the screen it opens on.
    void FitScreen();

    QTabWidget* FTabs;
    QDialogButtonBox* Buttons;
    std::vector<TPageSlot> Pages;
    HRESULT CreateResult = S_OK;
    HRESULT ApplyResult = S_OK;
    QString ErrorText;
};

// Runs the frame modally over parent. Fails without showing anything when a page cannot be
// made; S_OK once the user closed it (OK or Cancel).
HRESULT OleCreatePropertyFrame(QWidget* parent, const std::string& caption,
                               std::span<IUnknown* const> objects, std::span<const CLSID> pages);
