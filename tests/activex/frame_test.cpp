// The property frame with the control's two pages, made by class identifier through class
// objects the test process serves: tabs in the given order, Apply enabled by a user's edit,
// OK applies and closes, Cancel writes nothing, a failing page keeps the frame open.
#include <gtest/gtest.h>

#include "activex/TessalyXMainProps.h"
#include "activex/TessalyXModule.h"
#include "activex/TessalyXSQLBuilderProps.h"
#include "platform/com/ComLoader.h"
#include "platform/com/ComPropertyFrame.h"
#include <QMessageBox>

#include "tests/activex/pages_test_support.h"
#include "tests/platform/com/com_test_support.h"

namespace {

// The two page classes served by this process for the test's life.
class PropertyFrame : public ::testing::Test {
protected:
    // Registers the class objects of the two page classes only and keeps each cookie for TearDown;
    // a failed registration ends SetUp at that class, so only cookies of successful registrations
    // are kept.
    void SetUp() override {
        AddPropertyPageFactories(Module);
        for (TComClassFactory* f : Module.Factories()) {
            // Any other factory the module holds is skipped, so its class is not served by this
            // process.
            if (f->ClassInfo().Clsid != CLASS_TfmTSYOptions &&
                f->ClassInfo().Clsid != CLASS_TfmSQLBuilderOptions)
                continue;
            std::uint32_t cookie = 0;
            ASSERT_EQ(CoRegisterClassObject(f->ClassInfo().Clsid, f->Identity(), &cookie), S_OK);
            Cookies.push_back(cookie);
        }
    }
    void TearDown() override {
        for (std::uint32_t c : Cookies) CoRevokeClassObject(c);
    }

    // Builds a frame over the one object with the visual page first and the SQL page second; the
    // tab order checked by the first test comes from this array. The frame is shown and pending
    // events are processed once before the test reads its widgets.
    std::unique_ptr<TComPropertyFrame> Open(IUnknown* object) {
        IUnknown* objects[] = {object};
        const CLSID pages[] = {CLASS_TfmTSYOptions, CLASS_TfmSQLBuilderOptions};
        auto frame = std::make_unique<TComPropertyFrame>(nullptr, "TessalyX", objects, pages);
        frame->show();
        QApplication::processEvents();
        return frame;
    }

    TComModule Module;
    std::vector<std::uint32_t> Cookies;
};

// Reaches the visual options widgets through tab 0, which holds that page only because Open lists
// it first.
TfmTSYOptions* VisualPage(TComPropertyFrame& f) {
    return static_cast<TfmTSYOptionsPage*>(f.Page(0))->Page();
}

}  // namespace

TEST_F(PropertyFrame, ShowsBothPagesInOrderAndAppliesOnlyAfterAnEdit) {
    ComPtr<TFakeTessalyX> fake(new TFakeTessalyX);
    // Preset so the page's load can be seen: the spin box must read 3 before any edit.
    fake->Ints["BorderWidth"] = 3;
    auto frame = Open(fake->Identity());
    ASSERT_EQ(frame->Created(), S_OK) << frame->LastError().toStdString();
    ASSERT_EQ(frame->Tabs()->count(), 2);
    EXPECT_EQ(frame->Tabs()->tabText(0), "Visual Options");
    EXPECT_EQ(frame->Tabs()->tabText(1), "SQL Builder Properties");
    // Loading values into the pages does not count as an edit, so Apply starts disabled.
    EXPECT_FALSE(frame->ApplyButton()->isEnabled());
    EXPECT_EQ(VisualPage(*frame)->editBorderWidth->value(), 3);
    EXPECT_TRUE(SaveShot(frame.get(), "property_frame"));

    // Typing 6 marks the page dirty. Apply then writes 6 to the fake and clears the dirty state,
    // so Apply disables again, and unlike OK it leaves the frame open.
    TypeInto(VisualPage(*frame)->editBorderWidth, "6");
    EXPECT_TRUE(frame->ApplyButton()->isEnabled());
    QTest::mouseClick(frame->ApplyButton(), Qt::LeftButton);
    EXPECT_EQ(fake->Int("BorderWidth"), 6);
    EXPECT_FALSE(frame->ApplyButton()->isEnabled());
    EXPECT_TRUE(frame->isVisible());
    // The SQL page was not edited, so it wrote nothing.
    EXPECT_EQ(std::count_if(fake->Puts.begin(), fake->Puts.end(),
                            [](const std::string& p) { return p.rfind("SQLFormat", 0) == 0; }),
              0);
}

// Each frame lives in its own block, so it is destroyed before the fake's writes are checked.
TEST_F(PropertyFrame, OkAppliesAndClosesCancelWritesNothing) {
    ComPtr<TFakeTessalyX> fake(new TFakeTessalyX);
    {
        auto frame = Open(fake->Identity());
        TypeInto(VisualPage(*frame)->editBorderWidth, "4");
        QTest::mouseClick(frame->CancelButton(), Qt::LeftButton);
        EXPECT_FALSE(frame->isVisible());
        EXPECT_EQ(frame->result(), QDialog::Rejected);
    }
    // Cancel after an edit leaves the fake with no recorded put at all.
    EXPECT_TRUE(fake->Puts.empty());
    {
        auto frame = Open(fake->Identity());
        TypeInto(VisualPage(*frame)->editBorderWidth, "4");
        QTest::mouseClick(frame->OkButton(), Qt::LeftButton);
        EXPECT_FALSE(frame->isVisible());
        EXPECT_EQ(frame->result(), QDialog::Accepted);
    }
    // Only the OK frame wrote, and it wrote the typed 4.
    EXPECT_EQ(fake->Int("BorderWidth"), 4);
}

TEST_F(PropertyFrame, AFailingApplyKeepsTheFrameOpenWithTheError) {
    ComPtr<TFakeTessalyX> fake(new TFakeTessalyX);
    auto frame = Open(fake->Identity());
    // Set after Open, so the pages load normally and only the write of BorderWidth fails.
    fake->FailOn = "put_BorderWidth";
    TypeInto(VisualPage(*frame)->editBorderWidth, "4");
    QTest::mouseClick(frame->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(frame->isVisible());
    // The frame keeps the failing result and a message, and the page stays dirty, so Apply remains
    // available for another try.
    EXPECT_EQ(frame->LastApplyResult(), E_FAIL);
    EXPECT_FALSE(frame->LastError().isEmpty());
    EXPECT_TRUE(frame->ApplyButton()->isEnabled()) << "the page is still dirty";
    // Closes any message box the failure left among the top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w)) w->close();
}

TEST_F(PropertyFrame, APageThatCannotBeMadeFailsTheFrame) {
    ComPtr<TFakeTessalyX> fake(new TFakeTessalyX);
    IUnknown* objects[] = {fake->Identity()};
    // Nothing serves the second class identifier, so one creatable page does not save the frame:
    // both the frame object and OleCreatePropertyFrame report REGDB_E_CLASSNOTREG.
    const CLSID pages[] = {CLASS_TfmTSYOptions, MakeGuid("{00000000-1111-2222-3333-444444444444}")};
    TTempRegistry registry;
    TComPropertyFrame frame(nullptr, "x", objects, pages);
    EXPECT_EQ(frame.Created(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, "x", objects, pages), REGDB_E_CLASSNOTREG);
}
