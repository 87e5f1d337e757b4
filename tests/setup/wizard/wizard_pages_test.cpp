// The installer window's pages as the user goes through them, over a stand-in engine: the gates
// of each page (licence, folders), Back and Cancel, the maintenance choices, what the finish page
// says for each outcome, and the copy run held half-way while the user tries to close.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QDir>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "FrmDirEditBrowse.h"
#include "WizardControl.h"
#include "fake_backend.h"
#include "gui_input.h"
#include "gui_test_support.h"
#include "uMain.h"

namespace tessaly::setup {
namespace {

using testing::Click;
using testing::FakeBackend;
using testing::Shot;
using testing::WaitFor;
using testing::WhenModal;

// One installer window over a FakeBackend. It records each address the window asks to open instead
// of opening it, and helpers read the active page and press the bar's buttons.
struct Window {
    FakeBackend data;
    std::unique_ptr<TfMain> form;
    std::vector<std::string> opened;

    // setup runs before the form is built, so the form reads the backend's versions and flags as
    // the test set them.
    explicit Window(int mode, std::function<void(FakeBackend&)> setup = {}) {
        data.mode = mode;
        if (setup) setup(data);
        form = std::make_unique<TfMain>(data);
        // Returns true to say the open succeeded; one test swaps this out to make opening fail.
        form->OpenUrl = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // Whatever this machine has: the tests say whether an opener is there.
        form->CanOpenUrl = [] { return true; };
        form->show();
    }
    // Pages are told apart by object name, such as "wLicensePage" or "wFinish".
    QString Page() const { return form->Wizard->ActivePage()->objectName(); }
    QPushButton* B(TWizardButton b) const { return form->Wizard->Button(b); }
    void Next() { Click(B(wbNext)); }
    QString Memo() const { return form->mOutput->toPlainText(); }
    // The copy run finishes asynchronously, so tests poll for the finish page rather than checking
    // it at once.
    bool WaitFinish() {
        return WaitFor([&] { return Page() == "wFinish"; });
    }
};

// Select-all, Backspace and typing send real key events, so handlers tied to user edits run; one
// test relies on typing to clear an earlier error. Passing an empty text leaves the edit empty.
void ReplaceText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Answers the save dialog that is about to come up with the given file.
void SaveAs(const QString& path) {
    // Each test calls this before the click that opens the dialog.
    WhenModal([path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        // An ASSERT inside the lambda only returns from the lambda, not from the test, so a wrong
        // dialog fails the test without ending it here.
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(path);
        // Return accepts the name typed into the dialog's own file name edit.
        QTest::keyClick(name, Qt::Key_Return);
    });
}

// Walks a new install from the first page to Finish and checks the gate on each page. It also
// checks that going Back keeps the agreement and the folders, and that nothing runs until the copy
// page.
TEST(WizardPages, NewInstallGatesEachPageAndGoesBack) {
    Window w(imNew);
    EXPECT_EQ(w.Page(), "wInstallPage");
    EXPECT_FALSE(w.B(wbBack)->isVisible());
    EXPECT_TRUE(w.B(wbNext)->isVisible() && w.B(wbCancel)->isVisible());
    EXPECT_EQ(w.form->windowTitle(), "Tessaly ActiveX Installer");
    EXPECT_EQ(w.form->size(), QSize(548, 466));
    w.Next();

    ASSERT_EQ(w.Page(), "wLicensePage");
    EXPECT_FALSE(w.B(wbNext)->isEnabled()) << "not before the agreement is accepted";
    // The scroll position is read first, so the check shows that Page Down moved the licence text.
    const int top = w.form->mLicense->verticalScrollBar()->value();
    w.form->mLicense->setFocus();
    QTest::keyClick(w.form->mLicense, Qt::Key_PageDown);
    EXPECT_GT(w.form->mLicense->verticalScrollBar()->value(), top) << "Page Down reads on";
    Click(w.form->cbAgree);
    EXPECT_TRUE(w.B(wbNext)->isEnabled());
    // Space toggles the box the same way a click does, and Next follows its state both ways; the
    // second Space leaves it accepted again.
    QTest::keyClick(w.form->cbAgree, Qt::Key_Space);
    EXPECT_FALSE(w.B(wbNext)->isEnabled());
    QTest::keyClick(w.form->cbAgree, Qt::Key_Space);
    w.Next();

    ASSERT_EQ(w.Page(), "wDestinationPage");
    QLineEdit* dest = w.form->deDestination->EditDirectory;
    EXPECT_EQ(dest->text(), "/opt/tessaly");
    ReplaceText(dest, "/srv/tessaly");
    w.Next();
    // The folder is handed to the backend when Next leaves the page, not while it is typed.
    EXPECT_EQ(w.data.install_dir, "/srv/tessaly");

    ASSERT_EQ(w.Page(), "wFolder");
    // A recorded folder with the other system's separator is shown with this one's.
    EXPECT_EQ(w.form->eFolder->text(), "Dorvane/Tessaly ActiveX Edition");
    ASSERT_EQ(w.form->lFolders->count(), 2);
    ReplaceText(w.form->eFolder, "");
    EXPECT_FALSE(w.B(wbNext)->isEnabled()) << "an empty program folder";
    QListWidget* list = w.form->lFolders;
    // A click on the second item in the list copies its text into the folder edit and enables Next
    // again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(w.form->eFolder->text(), "Games");
    EXPECT_TRUE(w.B(wbNext)->isEnabled());

    // Back keeps what was entered on the earlier pages.
    Click(w.B(wbBack));
    EXPECT_EQ(w.Page(), "wDestinationPage");
    EXPECT_EQ(dest->text(), "/srv/tessaly");
    Click(w.B(wbBack));
    EXPECT_EQ(w.Page(), "wLicensePage");
    EXPECT_TRUE(w.form->cbAgree->isChecked());
    EXPECT_TRUE(w.B(wbNext)->isEnabled());
    w.Next();
    w.Next();
    EXPECT_EQ(w.form->eFolder->text(), "Games");
    // runs counts the backend's runs, so it stays zero until Next leaves the folder page.
    EXPECT_EQ(w.data.runs, 0) << "nothing runs before the copy page";
    w.Next();
    EXPECT_EQ(w.data.start_folder, "Games");
    ASSERT_TRUE(w.WaitFinish());
    EXPECT_EQ(w.data.ran, "install");
}

// An empty folder is refused by the page itself. A reason from the backend is shown word for word,
// and in both cases the wizard stays on the page and keeps the previous value.
TEST(WizardPages, RefusedFolderSaysWhyAndStays) {
    Window w(imNew);
    w.Next();
    Click(w.form->cbAgree);
    w.Next();
    QLineEdit* dest = w.form->deDestination->EditDirectory;
    ReplaceText(dest, "");
    w.Next();
    EXPECT_EQ(w.Page(), "wDestinationPage");
    EXPECT_TRUE(w.form->lDestinationError->isVisible());
    EXPECT_EQ(w.form->lDestinationError->text(), "Please enter a folder.");

    w.data.refuse_dir_reason = "The folder /srv/x holds files that Setup did not place.";
    ReplaceText(dest, "/srv/x");
    // The reason is hidden as soon as the user edits the folder, before Next is pressed again.
    EXPECT_FALSE(w.form->lDestinationError->isVisible()) << "typing clears the old reason";
    w.Next();
    EXPECT_EQ(w.Page(), "wDestinationPage");
    EXPECT_EQ(w.form->lDestinationError->text(), QString::fromStdString(w.data.refuse_dir_reason));
    // The backend keeps its default folder because the refused "/srv/x" was never taken.
    EXPECT_EQ(w.data.install_dir, "/opt/tessaly") << "a refused folder is not taken";
    Shot(w.form.get(), "page_destination_refused");

    // With no reason set, the same "/srv/x" is now taken and the wizard moves on.
    w.data.refuse_dir_reason.clear();
    w.Next();
    ASSERT_EQ(w.Page(), "wFolder");
    w.data.refuse_folder_reason = "A program folder may not contain \"..\".";
    ReplaceText(w.form->eFolder, "..\\..\\etc");
    w.Next();
    EXPECT_EQ(w.Page(), "wFolder");
    EXPECT_TRUE(w.form->lFolderError->isVisible());
    // The stored value keeps its backslash even though the page showed it with "/", and the
    // refused folder does not replace it.
    EXPECT_EQ(w.data.start_folder, "Dorvane\\Tessaly ActiveX Edition");
    Shot(w.form.get(), "page_folder_refused");
    Click(w.B(wbCancel));
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_EQ(w.data.runs, 0);
}

// Covers pages 0 to 3. On each, Cancel closes the window without a run and without opening any
// address.
TEST(WizardPages, CancelOnAnyPageClosesWithoutRunning) {
    for (int pages_forward = 0; pages_forward < 4; ++pages_forward) {
        SCOPED_TRACE(pages_forward);
        Window w(imNew);
        for (int i = 0; i < pages_forward; ++i) {
            // The agreement is accepted on the way so that Next can leave the licence page.
            if (w.Page() == "wLicensePage") Click(w.form->cbAgree);
            w.Next();
        }
        Click(w.B(wbCancel));
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.data.runs, 0);
        EXPECT_TRUE(w.opened.empty());
    }
}

// Answers the question box that is about to come up with the button, after a picture of it.
void Answer(QMessageBox::StandardButton button, const char* shot = nullptr) {
    // The picture, when named, is taken while the box is up, before the button closes it.
    WhenModal([button, shot](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        if (shot) Shot(box, shot);
        Click(box->button(button));
    });
}

TEST(WizardPages, MaintenanceWaitsForAChoiceAndUninstallIsConfirmed) {
    // Matching versions bring up the maintenance page, where the user must choose between repair
    // and uninstall.
    Window w(imReinstall, [](FakeBackend& d) { d.installed_version = d.new_version; });
    ASSERT_EQ(w.Page(), "wMainternance");
    // Neither button starts out checked, so Next stays off until the user chooses.
    EXPECT_FALSE(w.form->rbMainternance->isChecked() || w.form->rbUninstall->isChecked());
    EXPECT_FALSE(w.B(wbNext)->isEnabled()) << "nothing runs before the user chose";
    Shot(w.form.get(), "pages_maintenance_no_choice");
    QTest::mouseClick(w.form->lUninstall, Qt::LeftButton);
    EXPECT_TRUE(w.form->rbUninstall->isChecked()) << "the label selects its button";
    EXPECT_TRUE(w.B(wbNext)->isEnabled());
    // Choosing uninstall switches the backend's mode at once and clears the web box; choosing
    // repair sets both back.
    EXPECT_EQ(w.data.mode, imUninstall);
    EXPECT_FALSE(w.form->cbVisitWeb->isChecked());
    Click(w.form->rbMainternance);
    EXPECT_EQ(w.data.mode, imReinstall);
    EXPECT_TRUE(w.form->cbVisitWeb->isChecked());
    QTest::mouseClick(w.form->lMainternance, Qt::LeftButton);
    EXPECT_TRUE(w.form->rbMainternance->isChecked());
    Click(w.form->rbUninstall);

    // Uninstall asks first; No stays on the page with nothing run.
    Answer(QMessageBox::No, "pages_maintenance_confirm_uninstall");
    w.Next();
    EXPECT_EQ(w.Page(), "wMainternance");
    EXPECT_EQ(w.data.runs, 0);
    Answer(QMessageBox::Yes);
    w.Next();
    ASSERT_TRUE(w.WaitFinish());
    EXPECT_EQ(w.data.ran, "uninstall");
    EXPECT_EQ(w.form->wFinish->Title(), "Uninstall completed");
    EXPECT_EQ(w.form->lFinishResult->text(),
              "Tessaly ActiveX Edition Setup is now completely uninstalled from your computer");
    Click(w.B(wbFinish));
    // The box unchecked by the uninstall choice means Finish opens no address.
    EXPECT_TRUE(w.opened.empty()) << "the web box was unchecked by the uninstall choice";
    EXPECT_FALSE(w.form->isVisible());
}

// When installed is newer than new, the subtitle names both versions as a downgrade. Next then
// waits on the downgrade box, while a plain update shows no box and Next is usable at once.
TEST(WizardPages, ADowngradeIsNamedAndWaitsForTheUsersYes) {
    Window w(imUpdate, [](FakeBackend& d) {
        d.installed_version = "2.4.0 Professional Edition";
        d.new_version = "2.3.0 Professional Edition";
        d.downgrade = true;
    });
    ASSERT_EQ(w.Page(), "wUpdatePage");
    EXPECT_EQ(w.form->wUpdatePage->Subtitle(),
              "This wizard will downgrade the Tessaly ActiveX component version 2.4.0 "
              "Professional Edition currently installed on your computer to the older version "
              "2.3.0 Professional Edition.");
    EXPECT_FALSE(w.form->wUpdatePage->Subtitle().contains("newer"));
    EXPECT_TRUE(w.form->cbDowngrade->isVisible());
    EXPECT_FALSE(w.B(wbNext)->isEnabled());
    Shot(w.form.get(), "pages_downgrade");
    Click(w.form->cbDowngrade);
    EXPECT_TRUE(w.B(wbNext)->isEnabled());
    w.Next();
    ASSERT_TRUE(w.WaitFinish());
    EXPECT_EQ(w.data.ran, "install");

    // A real update says "newer" and asks nothing more.
    Window up(imUpdate, [](FakeBackend& d) { d.installed_version = "1.0.0 Standard Edition"; });
    EXPECT_TRUE(up.form->wUpdatePage->Subtitle().contains("with newer version 2.0.0"));
    EXPECT_FALSE(up.form->cbDowngrade->isVisible());
    EXPECT_TRUE(up.B(wbNext)->isEnabled());
}

// Each case sets the mode, whether the run succeeds or throws, and whether the user chooses
// uninstall. It then checks the finish page's text and title, which buttons show, and what Finish
// opens.
TEST(WizardPages, FinishTextFollowsModeAndOutcome) {
    struct Case {
        const char* id;
        int mode;
        bool choose_uninstall;
        bool succeeds;
        std::string throws;
        const char* text;
        const char* title;
    };
    const Case cases[] = {
        {"install-ok", imUpdate, false, true, "",
         "Tessaly ActiveX Edition Setup is installed successfully", "Installation completed"},
        {"install-failed", imUpdate, false, false, "",
         "Tessaly ActiveX Edition Setup completed with errors. You can save and view Setup Log for "
         "additional information.",
         "Installation failed"},
        {"install-threw", imReinstall, false, false, "Cannot create folder: Permission denied",
         "Tessaly ActiveX Edition Setup completed with errors. You can save and view Setup Log for "
         "additional information.",
         "Installation failed"},
        {"uninstall-failed", imReinstall, true, false, "",
         "Tessaly ActiveX Edition uninstall completed with errors. You can save and view Setup "
         "Log for additional information.",
         "Uninstall failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case builds its own window, so the versions and run outcome start fresh every time.
        Window w(c.mode, [&](FakeBackend& d) {
            d.installed_version = "1.0.0 Standard Edition";
            d.run_succeeds = c.succeeds;
            d.run_throws = c.throws;
        });
        if (c.choose_uninstall) {
            Click(w.form->rbUninstall);
            Answer(QMessageBox::Yes);
        } else if (c.mode == imReinstall) {
            Click(w.form->rbMainternance);
        }
        w.Next();
        ASSERT_TRUE(w.WaitFinish());
        EXPECT_EQ(w.form->lFinishResult->text(), c.text);
        EXPECT_EQ(w.form->wFinish->Title(), c.title);
        if (std::string(c.id) == "install-failed") Shot(w.form.get(), "pages_finish_failed");
        EXPECT_TRUE(w.form->bFinishSaveLog->isVisible());
        EXPECT_TRUE(w.B(wbFinish)->isVisible());
        EXPECT_FALSE(w.B(wbBack)->isVisible() || w.B(wbCancel)->isVisible());
        if (!c.throws.empty()) {
            EXPECT_TRUE(w.Memo().endsWith(QString::fromStdString(c.throws)));
            // When the run throws, the message ends the memo and is the only entry in the setup
            // log.
            EXPECT_EQ(w.form->SetupLog(), std::vector<std::string>{c.throws})
                << "the setup log holds the message alone";
        }
        Click(w.B(wbFinish));
        // Finish opens the maker's site in every case except the uninstall one, where choosing
        // uninstall unchecked the web box.
        EXPECT_EQ(w.opened, c.choose_uninstall ? std::vector<std::string>{}
                                               : std::vector<std::string>{kMakerWebAddress});
        EXPECT_FALSE(w.form->isVisible());
    }
}

// With no opener, the finish page explains this at once and disables the box. When the opener
// itself fails, the first Finish keeps the window open to explain, and a second Finish closes it.
TEST(WizardPages, TheWebSiteStepSaysWhenItCannotOpenTheSite) {
    auto updated = [](FakeBackend& d) { d.installed_version = "1.0.0 Standard Edition"; };
    {
        SCOPED_TRACE("no-opener");
        Window w(imUpdate, updated);
        // Replaced after the window is built but before the finish page, which shows that the
        // check is made when the run ends.
        w.form->CanOpenUrl = [] { return false; };
        w.Next();
        ASSERT_TRUE(w.WaitFinish());
        // Said at once, on the page and in the log, and the box no longer promises it.
        EXPECT_TRUE(w.form->lWebNote->isVisible());
        EXPECT_TRUE(w.form->lWebNote->text().contains("xdg-open"));
        EXPECT_TRUE(w.form->lWebNote->text().contains(kMakerWebAddress));
        EXPECT_FALSE(w.form->cbVisitWeb->isChecked());
        EXPECT_FALSE(w.form->cbVisitWeb->isEnabled());
        ASSERT_EQ(w.data.appended.size(), 1u);
        // The note shown on the page is appended to the backend once and also ends the setup log.
        EXPECT_EQ(w.data.appended[0], w.form->lWebNote->text().toStdString());
        EXPECT_EQ(w.form->SetupLog().back(), w.data.appended[0]);
        Shot(w.form.get(), "page_finish_no_web_opener");
        Click(w.B(wbFinish));
        EXPECT_TRUE(w.opened.empty());
        EXPECT_FALSE(w.form->isVisible());
    }
    {
        SCOPED_TRACE("opener-fails");
        Window w(imUpdate, updated);
        // The opener is still asked and records the address, but reports failure.
        w.form->OpenUrl = [&w](const std::string& url) {
            w.opened.push_back(url);
            return false;
        };
        w.Next();
        ASSERT_TRUE(w.WaitFinish());
        EXPECT_FALSE(w.form->lWebNote->isVisible());
        Click(w.B(wbFinish));
        // The window stays to say why nothing opened; Finish again closes it.
        EXPECT_TRUE(w.form->isVisible());
        EXPECT_TRUE(w.form->lWebNote->isVisible());
        EXPECT_TRUE(w.form->lWebNote->text().contains("could not be opened"));
        // The failure note on the page is appended once, like the no-opener note in the block
        // before.
        EXPECT_EQ(w.data.appended.size(), 1u);
        Click(w.B(wbFinish));
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.opened, std::vector<std::string>{kMakerWebAddress});
    }
}

// A held backend pauses the copy run partway through. Closing the window then leaves it open with
// an explanation, and once released the run ends, the engine writes its log and the window closes
// itself.
TEST(WizardPages, ClosingDuringTheRunWaitsForItsEnd) {
    Window w(imUpdate, [](FakeBackend& d) {
        d.installed_version = "1.0.0 Standard Edition";
        d.hold = true;
    });
    w.Next();
    ASSERT_EQ(w.Page(), "wCompile");
    // Waits until the backend is paused and the memo already shows the first step.
    ASSERT_TRUE(WaitFor([&] { return w.data.Holding() && w.Memo().contains("Delete old files"); }));
    EXPECT_FALSE(w.B(wbCancel)->isEnabled());
    EXPECT_FALSE(w.B(wbNext)->isEnabled());
    EXPECT_FALSE(w.form->bSaveBuildLog->isEnabled());
    // The window still paints and takes events while the run is held.
    Shot(w.form.get(), "page_copy_running");
    w.form->close();
    // Gives the event loop time to handle the close request before checking the window.
    QTest::qWait(50);
    EXPECT_TRUE(w.form->isVisible()) << "a run is never cut off";
    EXPECT_TRUE(w.form->CopyRunning());
    // The user learns that the run is not cut off and that what it installs stays.
    EXPECT_TRUE(w.Memo().contains("Setup will close once the installation is complete: it is not "
                                  "stopped half-way, and the installed component is kept."))
        << w.Memo().toStdString();
    w.data.Release();
    ASSERT_TRUE(WaitFor([&] { return !w.form->isVisible(); }));
    EXPECT_TRUE(w.data.closed) << "the engine ended and wrote its log";
    EXPECT_TRUE(w.Memo().contains("Completed"));
    // The window closes from the copy page and never reaches the finish page.
    EXPECT_NE(w.Page(), "wFinish");
}

// When the engine fails to close its log, the copy page stays with Next off. Save is still
// possible, and Cancel is left as the way out.
TEST(WizardPages, LogFileFailureLeavesCancelAsTheWayOut) {
    // The saved copy goes in a temporary folder that is removed when this object leaves scope.
    QTemporaryDir tmp;
    Window w(imUpdate, [](FakeBackend& d) {
        d.installed_version = "1.0.0 Standard Edition";
        d.close_throws = "Cannot write install.log: Read-only file system";
    });
    w.Next();
    ASSERT_TRUE(WaitFor([&] { return w.Memo().contains("Read-only file system"); }));
    EXPECT_EQ(w.Page(), "wCompile");
    EXPECT_FALSE(w.B(wbNext)->isEnabled());
    EXPECT_TRUE(w.B(wbCancel)->isEnabled());
    ASSERT_TRUE(w.form->bSaveBuildLog->isEnabled());
    const QString saved = tmp.path() + "/kept.log";
    // Registered before the click, since the click opens the save dialog.
    SaveAs(saved);
    Click(w.form->bSaveBuildLog);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(
        file.readAll(),
        "Delete old files...\r\nCompleted\r\nCannot write install.log: Read-only file system\r\n");
    Click(w.B(wbCancel));
    EXPECT_FALSE(w.form->isVisible());
}

}  // namespace
}  // namespace tessaly::setup

namespace tessaly::setup {
namespace {

// Keys as a user types them, through the window (whatever has the focus there gets them).
void Key(TfMain* form, Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }

// Every page works as a dialog does: it opens with the focus on its first input (never on a
// button a Space would press unseen), Enter presses the focused push button or else the page's
// forward button when it is enabled, and Escape presses Cancel where Cancel is shown.
TEST(WizardPages, EveryPageAnswersEnterEscapeAndOpensOnItsFirstInput) {
    {
        SCOPED_TRACE("new installation, Enter through to Finish");
        Window w(imNew);
        // Key checks through the window handle only mean something once the window is active.
        ASSERT_TRUE(gui::ShowActive(w.form.get()));
        // On the first page, with no input, the focus starts on Next.
        EXPECT_EQ(w.form->focusWidget(), w.B(wbNext));
        Key(w.form.get(), Qt::Key_Return);
        ASSERT_EQ(w.Page(), "wLicensePage");
        EXPECT_EQ(w.form->focusWidget(), w.form->cbAgree);
        Key(w.form.get(), Qt::Key_Return);
        EXPECT_EQ(w.Page(), "wLicensePage") << "not before the agreement is accepted";
        // Page Down reads on from the agreement box, as the page's text says.
        const int top = w.form->mLicense->verticalScrollBar()->value();
        Key(w.form.get(), Qt::Key_PageDown);
        EXPECT_GT(w.form->mLicense->verticalScrollBar()->value(), top);
        Key(w.form.get(), Qt::Key_Space);
        EXPECT_TRUE(w.form->cbAgree->isChecked());
        Key(w.form.get(), Qt::Key_Enter);  // the keypad's Enter too
        ASSERT_EQ(w.Page(), "wDestinationPage");
        EXPECT_EQ(w.form->focusWidget(), w.form->deDestination->EditDirectory);
        Shot(w.form.get(), "keys_destination_focus");
        // A focused button other than the forward one takes the Enter itself.
        for (int i = 0; i < 20 && w.form->focusWidget() != w.B(wbBack); ++i)
            Key(w.form.get(), Qt::Key_Tab);
        ASSERT_EQ(w.form->focusWidget(), w.B(wbBack));
        Key(w.form.get(), Qt::Key_Return);
        ASSERT_EQ(w.Page(), "wLicensePage");
        Key(w.form.get(), Qt::Key_Return);
        Key(w.form.get(), Qt::Key_Return);
        ASSERT_EQ(w.Page(), "wFolder");
        EXPECT_EQ(w.form->focusWidget(), w.form->eFolder);
        Key(w.form.get(), Qt::Key_Return);
        ASSERT_TRUE(w.WaitFinish());
        EXPECT_EQ(w.data.ran, "install");
        EXPECT_EQ(w.form->focusWidget(), w.form->cbVisitWeb);
        Shot(w.form.get(), "keys_finish_focus");
        Key(w.form.get(), Qt::Key_Escape);
        // The finish page hides Cancel, so Escape does nothing there.
        EXPECT_TRUE(w.form->isVisible()) << "no Cancel on the finish page";
        Key(w.form.get(), Qt::Key_Return);
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.opened, std::vector<std::string>{kMakerWebAddress});
    }
    // Escape cancels on every page that shows Cancel, before anything ran.
    for (int pages_forward = 0; pages_forward < 4; ++pages_forward) {
        SCOPED_TRACE("Escape after " + std::to_string(pages_forward) + " pages");
        Window w(imNew);
        ASSERT_TRUE(gui::ShowActive(w.form.get()));
        for (int i = 0; i < pages_forward; ++i) {
            // On the licence page the focus is on the agreement box, so Space checks it before
            // Enter.
            if (w.Page() == "wLicensePage") Key(w.form.get(), Qt::Key_Space);
            Key(w.form.get(), Qt::Key_Return);
        }
        Key(w.form.get(), Qt::Key_Escape);
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.data.runs, 0);
    }
    {
        SCOPED_TRACE("maintenance");
        Window w(imReinstall, [](FakeBackend& d) { d.installed_version = d.new_version; });
        ASSERT_TRUE(gui::ShowActive(w.form.get()));
        ASSERT_EQ(w.Page(), "wMainternance");
        EXPECT_EQ(w.form->focusWidget(), w.form->rbMainternance);
        // The focus on the first radio button does not check it; Space does, as the next steps
        // show.
        EXPECT_FALSE(w.form->rbMainternance->isChecked()) << "the focus chooses nothing";
        Shot(w.form.get(), "keys_maintenance_focus");
        Key(w.form.get(), Qt::Key_Return);
        EXPECT_EQ(w.Page(), "wMainternance") << "nothing runs before a choice";
        Key(w.form.get(), Qt::Key_Space);
        EXPECT_TRUE(w.form->rbMainternance->isChecked());
        Key(w.form.get(), Qt::Key_Escape);
        EXPECT_FALSE(w.form->isVisible());
        EXPECT_EQ(w.data.runs, 0);
    }
    {
        SCOPED_TRACE("downgrade");
        Window w(imUpdate, [](FakeBackend& d) {
            d.installed_version = "3.0.0 Standard Edition";
            d.downgrade = true;
        });
        ASSERT_TRUE(gui::ShowActive(w.form.get()));
        // The downgrade box is the first input, so it gets the focus and Space checks it.
        EXPECT_EQ(w.form->focusWidget(), w.form->cbDowngrade);
        Shot(w.form.get(), "keys_downgrade_focus");
        Key(w.form.get(), Qt::Key_Return);
        EXPECT_EQ(w.Page(), "wUpdatePage");
        Key(w.form.get(), Qt::Key_Space);
        Key(w.form.get(), Qt::Key_Return);
        ASSERT_TRUE(w.WaitFinish());
        EXPECT_EQ(w.data.ran, "install");
    }
}

// A run the user only cancels leaves the user's home as it was: the save dialog, which keeps its
// settings in the user's configuration when it goes, is not made before a log is saved.
TEST(WizardPages, CancelLeavesTheUsersConfigurationAlone) {
    QTemporaryDir config;
    // Sends user-scope settings in both formats to the temporary folder, so any file the run
    // writes shows up in the check below.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    {
        Window w(imNew);
        Click(w.B(wbCancel));
        EXPECT_FALSE(w.form->isVisible());
    }
    // Lists everything in the folder except "." and "..", and prints it if the check fails.
    const QStringList left = QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

}  // namespace
}  // namespace tessaly::setup
