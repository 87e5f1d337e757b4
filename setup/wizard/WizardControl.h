// The installer's small wizard control: an ordered list of pages, each with a header title and
// subtitle, its own visible and enabled buttons, and an enabled flag. Moving forward or back skips
// disabled pages, and disabling the page on show moves the wizard on by itself. Qt's own wizard
// cannot enable and disable pages this way, hence this control. The keyboard works it as a
// dialog's: a page shown puts the focus on its first input, Enter presses the focused push button
// or else the page's forward button (Next or Finish), and Escape presses Cancel.
#pragma once

#include <QFrame>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QStackedWidget;

namespace tessaly::setup {

// The buttons of the wizard's button bar, usable as a set.
enum TWizardButton : unsigned {
    wbStart = 1u << 0,
    wbLast = 1u << 1,
    wbBack = 1u << 2,
    wbNext = 1u << 3,
    wbFinish = 1u << 4,
    wbCancel = 1u << 5,
    wbHelp = 1u << 6,
};
using TWizardButtons = unsigned;

inline constexpr TWizardButtons kDefaultPageButtons = wbBack | wbNext | wbCancel;

class TWizard;

// One page: a content widget owned through Qt parenting by the wizard's page stack. A welcome page
// shows the wizard picture on its left and its header beside it; an interior page shows the header
// as a band on top.
class TWizardPage : public QWidget {
    Q_OBJECT
public:
    TWizardPage(const QString& name, bool welcome, QWidget* parent = nullptr);

    bool IsWelcome() const { return welcome_; }
    QString Title() const;
    void SetTitle(const QString& text);
    QString Subtitle() const;
    void SetSubtitle(const QString& text);

    // The widget that the page's controls go into.
    QWidget* Body() const { return body_; }

    bool PageEnabled() const { return enabled_; }
    // Disabling the page on show moves the wizard to the next enabled page, or the previous one.
    void SetPageEnabled(bool enabled);

    // The control that takes the focus when the page is shown (when it is enabled and shown);
    // without one, the page's forward button does.
    void SetFirstFocus(QWidget* widget) { first_focus_ = widget; }
    QWidget* FirstFocus() const { return first_focus_; }

    TWizardButtons VisibleButtons() const { return visible_; }
    void SetVisibleButtons(TWizardButtons buttons);
    TWizardButtons EnabledButtons() const { return enabled_buttons_; }
    void SetButtonEnabled(TWizardButton button, bool enabled);
    bool ButtonEnabled(TWizardButton button) const { return (enabled_buttons_ & button) != 0; }

    // Raised when the page becomes the active one.
    std::function<void(TWizardPage&)> OnEnterPage;
    // Raised when Next is pressed on this page; setting Stop keeps the wizard on the page.
    std::function<void(TWizardPage&, bool& Stop)> OnNextButtonClick;
    std::function<void(TWizardPage&, bool& Stop)> OnFinishButtonClick;

private:
    friend class TWizard;
    TWizard* wizard_ = nullptr;
    bool welcome_;
    bool enabled_ = true;
    TWizardButtons visible_ = kDefaultPageButtons;
    TWizardButtons enabled_buttons_ = kDefaultPageButtons | wbStart | wbLast | wbFinish | wbHelp;
    QLabel* title_label_;
    QLabel* subtitle_label_;
    QWidget* body_;
    QWidget* first_focus_ = nullptr;
};

// The picture of the welcome and finish pages, drawn in code so no image file ships.
class TWizardPicture : public QWidget {
public:
    explicit TWizardPicture(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {164, 300}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TWizard : public QWidget {
    Q_OBJECT
public:
    explicit TWizard(QWidget* parent = nullptr);

    static constexpr int kButtonBarHeight = 42;

    // Appends a page; the wizard takes it over.
    TWizardPage* AddPage(TWizardPage* page);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TWizardPage* Page(int index) const { return pages_.at(static_cast<size_t>(index)); }
    int PageIndex(const TWizardPage* page) const;

    TWizardPage* ActivePage() const { return active_; }
    // Shows the page and raises its OnEnterPage; a disabled page is passed by in the given
    // direction.
    void SetActivePage(TWizardPage* page);

    // The nearest enabled page after (before) the given one, or null.
    TWizardPage* FindNextPage(const TWizardPage* from) const;
    TWizardPage* FindPriorPage(const TWizardPage* from) const;

    void SelectNextPage();
    void SelectPriorPage();
    void SelectFirstPage();
    void SelectLastPage();

    QPushButton* Button(TWizardButton button) const;

    // Re-reads the active page's button sets into the button bar.
    void UpdateButtons();
    // The button Enter presses when no push button has the focus: Next, else Finish, when it
    // is shown and enabled; null when there is none.
    QPushButton* ForwardButton() const;

    // Cancel on any page.
    std::function<void()> OnCancelButtonClick;
    std::function<void()> OnHelpButtonClick;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TWizardPage;
    void PageEnabledChanged(TWizardPage* page);
    void FocusFirstInput(TWizardPage* page);
    void ShowPage(TWizardPage* page);
    void NextClicked();
    void FinishClicked();

    std::vector<TWizardPage*> pages_;
    TWizardPage* active_ = nullptr;
    QStackedWidget* stack_;
    QFrame* bar_;
    std::vector<std::pair<TWizardButton, QPushButton*>> buttons_;
};

}  // namespace tessaly::setup
