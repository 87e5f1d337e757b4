// The wizard control as the user meets it: moving with the bar's buttons past disabled pages,
// leaving a page that becomes disabled while on show, and each page's own buttons.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "WizardControl.h"
#include "gui_test_support.h"

namespace tessaly::setup {
namespace {

using testing::Click;

// A wizard of five pages "p0".."p4" with a log of the pages entered.
struct Fixture {
    // The wizard lives as long as the fixture, so each test's window and its five pages go away at
    // the end of that test.
    std::unique_ptr<TWizard> wizard = std::make_unique<TWizard>();
    // Holds the pointers AddPage returns, in the order added, so pages[i] is always the page named
    // "p<i>".
    std::vector<TWizardPage*> pages;
    // Grows by one digit each time a page is entered, so a test checks order and count at once:
    // entering 0, 2, 4, 2, 0 gives "02420".
    std::string entered;

    Fixture() {
        for (int i = 0; i < 5; ++i) {
            // The second argument is true only for the first page; every page gets the same title
            // pattern.
            auto* page = new TWizardPage(QString("p%1").arg(i), i == 0);
            page->SetTitle(QString("Page %1").arg(i));
            // Capturing i by value gives each page its own digit; capturing this is sound because
            // the fixture owns the wizard.
            page->OnEnterPage = [this, i](TWizardPage&) { entered += std::to_string(i); };
            pages.push_back(wizard->AddPage(page));
        }
        wizard->resize(500, 400);
        // Shown because Qt reports a child as not visible while its window is hidden, and the
        // tests read isVisible on the bar's buttons.
        wizard->show();
    }
    // The active page is turned back into its index, so tests compare plain numbers.
    int Active() const { return wizard->PageIndex(wizard->ActivePage()); }
    QPushButton* B(TWizardButton b) const { return wizard->Button(b); }
};

// With pages 1 and 3 off, Next goes 0 to 2 to 4 and Back retraces 4 to 2 to 0, and each move
// enters its page once.
TEST(WizardControl, NextAndBackSkipDisabledPages) {
    Fixture f;
    EXPECT_EQ(f.Active(), 0);
    f.pages[1]->SetPageEnabled(false);
    f.pages[3]->SetPageEnabled(false);
    EXPECT_FALSE(f.B(wbBack)->isEnabled()) << "nothing before the first page";

    Click(f.B(wbNext));
    EXPECT_EQ(f.Active(), 2);
    Click(f.B(wbNext));
    EXPECT_EQ(f.Active(), 4);
    EXPECT_FALSE(f.B(wbNext)->isEnabled()) << "nothing after the last page";
    Click(f.B(wbBack));
    EXPECT_EQ(f.Active(), 2);
    Click(f.B(wbBack));
    EXPECT_EQ(f.Active(), 0);
    EXPECT_EQ(f.entered, "02420") << "the first page is entered when added";
}

TEST(WizardControl, DisablingThePageOnShowMovesOn) {
    struct Case {
        const char* id;
        std::vector<int> disabled_before;
        int active;
        int expected;
    };
    // In "back-past-disabled", page 4 is on show with 2 and 3 off; there is nothing after 4, so
    // the wizard steps back over 3 and 2 and lands on 1.
    const Case cases[] = {
        {"to-next", {}, 2, 3},
        {"past-disabled-next", {3}, 2, 4},
        {"back-when-none-after", {}, 4, 3},
        {"back-past-disabled", {2, 3}, 4, 1},
        {"first-page-moves-on", {1}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Fixture f;
        // The page goes on show before the others are disabled, so those earlier disables only
        // touch pages that are not on show.
        f.wizard->SetActivePage(f.pages[static_cast<size_t>(c.active)]);
        for (int i : c.disabled_before) f.pages[static_cast<size_t>(i)]->SetPageEnabled(false);
        // Cleared so that only entries caused by disabling the shown page are counted.
        f.entered.clear();
        f.pages[static_cast<size_t>(c.active)]->SetPageEnabled(false);
        EXPECT_EQ(f.Active(), c.expected);
        EXPECT_EQ(f.entered, std::to_string(c.expected)) << "the new page is entered once";
    }
}

// Asking for disabled page 2 lands on 3. Disabling 3 moves to 4, and disabling 4 leaves nothing
// after it, so the wizard steps back over 3 and 2 to 1.
TEST(WizardControl, DisabledPageIsNeverShownDirectly) {
    Fixture f;
    f.pages[2]->SetPageEnabled(false);
    f.wizard->SetActivePage(f.pages[2]);
    EXPECT_EQ(f.Active(), 3);
    f.pages[3]->SetPageEnabled(false);
    f.pages[4]->SetPageEnabled(false);
    EXPECT_EQ(f.Active(), 1);
}

TEST(WizardControl, EachPageSetsItsButtons) {
    Fixture f;
    // Default: Back, Next and Cancel, all usable where there is somewhere to go.
    f.wizard->SetActivePage(f.pages[1]);
    for (auto b : {wbBack, wbNext, wbCancel})
        EXPECT_TRUE(f.B(b)->isVisible() && f.B(b)->isEnabled());
    for (auto b : {wbStart, wbLast, wbFinish, wbHelp}) EXPECT_FALSE(f.B(b)->isVisible());

    // The mask sets exactly the buttons shown, so Back is hidden even though a page lies before
    // this one.
    f.pages[1]->SetVisibleButtons(wbNext | wbCancel | wbStart | wbLast);
    f.pages[1]->SetButtonEnabled(wbNext, false);
    EXPECT_FALSE(f.B(wbBack)->isVisible());
    EXPECT_TRUE(f.B(wbNext)->isVisible());
    EXPECT_FALSE(f.B(wbNext)->isEnabled());
    f.pages[1]->SetButtonEnabled(wbNext, true);
    EXPECT_TRUE(f.B(wbNext)->isEnabled());

    // Last jumps to page 4, which keeps its own default set, so Start is hidden there.
    Click(f.B(wbLast));
    EXPECT_EQ(f.Active(), 4);
    EXPECT_FALSE(f.B(wbStart)->isVisible()) << "the last page shows its own buttons";
    f.wizard->SetActivePage(f.pages[1]);
    Click(f.B(wbStart));
    EXPECT_EQ(f.Active(), 0);
    EXPECT_EQ(f.B(wbNext)->text(), "&Next >");
    EXPECT_EQ(f.B(wbBack)->text(), "< &Back");
    EXPECT_EQ(f.wizard->findChild<QFrame*>("wizardButtonBar")->height(), TWizard::kButtonBarHeight);
}

TEST(WizardControl, NextHandlerCanHoldThePageAndFinishAndCancelReachTheirHandlers) {
    Fixture f;
    bool hold = true;
    int finish = 0, cancel = 0;
    // While hold is true the handler sets stop, and the first Next leaves the wizard on page 0.
    f.pages[0]->OnNextButtonClick = [&](TWizardPage&, bool& stop) { stop = hold; };
    f.pages[4]->SetVisibleButtons(wbFinish | wbCancel);
    f.pages[4]->OnFinishButtonClick = [&](TWizardPage&, bool&) { ++finish; };
    f.wizard->OnCancelButtonClick = [&] { ++cancel; };

    Click(f.B(wbNext));
    EXPECT_EQ(f.Active(), 0);
    hold = false;
    Click(f.B(wbNext));
    EXPECT_EQ(f.Active(), 1);
    Click(f.B(wbCancel));
    EXPECT_EQ(cancel, 1);
    f.wizard->SetActivePage(f.pages[4]);
    Click(f.B(wbFinish));
    EXPECT_EQ(finish, 1);
    // Finish runs the page's handler and does not move the wizard.
    EXPECT_EQ(f.Active(), 4);
}

}  // namespace
}  // namespace tessaly::setup
