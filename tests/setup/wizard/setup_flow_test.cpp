// The installer end to end, as a user goes through it: the real engine, the payload the build
// packs, a registry, menu and install root in a temporary folder, and the window driven with
// mouse and keys from the first page to Finish. Covers a new installation started through the
// program's own start, an update, a reinstall, an uninstall and folders the engine refuses.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineBackend.h"
#include "FrmDirEditBrowse.h"
#include "SetupProgram.h"
#include "WizardControl.h"
#include "gui_input.h"
#include "gui_test_support.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "setup/engine/Compile.h"
#include "uMain.h"

namespace tessaly::setup {
namespace {

namespace fs = std::filesystem;
using registry::Root;
using testing::Click;
using testing::Shot;
using testing::WaitFor;
using testing::WhenModal;

// Reads the file in binary mode, so "\r\n" line ends stay as written when a saved log is compared
// with the install log; a file that cannot be opened gives an empty string.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One entry per line, without its newline. A missing file gives an empty list, which is how
// Opened() reports that nothing was opened.
std::vector<std::string> Lines(const fs::path& p) {
    std::vector<std::string> out;
    std::ifstream in(p);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A throw-away machine: registry, XDG folders, install root and a desktop opener that only notes
// what it was asked to open (no browser or file manager can start here).
struct World {
    // Owns the whole throw-away tree and removes it when the World goes. It is declared first, so
    // it exists before the constructor reads its path and is destroyed after the other members.
    QTemporaryDir tmp;
    fs::path root;
    InstallEnvironment env;
    std::string old_path;

    World() {
        // Symbolic links in the temporary path are resolved, so the paths the engine records and
        // reports match, as strings, the paths this test builds from root.
        root = fs::canonical(tmp.path().toStdString());
        ::setenv("TESSALY_REGISTRY_DIR", (root / "registry").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::unsetenv("TESSALY_TEST_MODULE_FAIL");
        // The payload the build packs; one test points this at a hand-made package folder instead.
        env.packageDir = TESSALY_PACKAGE_DIR;
        env.installRoot = root / "programs";
        env.programsPath = root / "data" / "applications";
        env.logDir = root / "state" / "tessaly";
        env.registryDir = root / "registry";
        // The only folder that exists beforehand in the menu tree. The folder page must list
        // exactly this one, and an uninstall must leave it in place.
        fs::create_directories(env.programsPath / "Accessories");
        fs::create_directories(root / "bin");
        std::ofstream(root / "bin" / "xdg-open")
            << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root / "opened").string() << "'\n";
        // Without the execute bit, the lookup on PATH would not run the script.
        fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
        // getenv gives null when PATH is unset; that case is kept as an empty string.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", ((root / "bin").string() + ":" + old_path).c_str(), 1);
    }
    // Only PATH is put back. The other variables keep this World's values until the next World's
    // constructor overwrites them.
    ~World() { ::setenv("PATH", old_path.c_str(), 1); }

    // The folder the destination page offers by default. Tests that never touch that page install
    // here.
    fs::path DefaultInstallDir() const { return env.installRoot / "Dorvane" / "Tessaly ActiveX"; }
    // Menu folders are built from '/'-separated names. A start folder typed as "Dorvane\\Tessaly
    // Test" is checked here as MenuDir("Dorvane/Tessaly Test").
    fs::path MenuDir(const std::string& name = "Dorvane/Tessaly ActiveX Edition") const {
        return env.programsPath / name;
    }
    fs::path InstallLog() const { return env.logDir / "install.log"; }
    // A new Registry object over the same folder on each call, so it sees whatever the engine has
    // written by then.
    registry::Registry Reg() const { return registry::Registry(env.registryDir); }
    // nullopt when the value is absent, so EXPECT_EQ against a string then fails.
    std::optional<std::string> Recorded(const char* value) const {
        return Reg().GetString(Root::LocalMachine, kRegistryKey, value);
    }
    std::vector<std::string> Opened() const { return Lines(root / "opened"); }
    // Fresh install state read from env, with no command-line arguments.
    std::unique_ptr<TInstallData> State() const {
        return std::make_unique<TInstallData>(env, std::vector<std::string>{});
    }
    // An installation made without the window, to start an update, reinstall or uninstall from.
    void InstallBefore(const char* recorded_version = nullptr) {
        // The engine itself, without any window. A later Wizard then finds this installation and
        // chooses its first page from it.
        auto data = State();
        data->Mode = imNew;
        // The per-step callback ignores every message; only the outcome and its log are checked.
        CopyOutcome outcome = RunCopy(*data, [](const std::string&, bool&) {});
        ASSERT_TRUE(outcome.succeeded) << ::testing::PrintToString(outcome.log);
        // Writes an older version over the one the copy recorded. With "2.3.0 Standard" the next
        // window opens on the update page; with no version given, the versions match and it opens
        // on the maintenance page.
        if (recorded_version)
            Reg().SetString(Root::LocalMachine, kRegistryKey, "InstalledVersion", recorded_version);
        // Whatever was opened so far is dropped, so Opened() lists only what the window under test
        // asks for.
        fs::remove(root / "opened");
    }
};

// The window over the real engine, with the user's view of it.
struct Wizard {
    // Declaration order matters. backend is built over *data and form over *backend, and members
    // are destroyed in reverse, so the form goes first and data last.
    std::unique_ptr<TInstallData> data;
    std::unique_ptr<TEngineBackend> backend;
    std::unique_ptr<TfMain> form;

    // data is built in the initializer list because the backend and the form, made in the body,
    // refer to it.
    explicit Wizard(const World& world) : data(world.State()) {
        backend = std::make_unique<TEngineBackend>(*data);
        form = std::make_unique<TfMain>(*backend);
        form->show();
    }
};

// Pages are told apart by their object names.
QString PageOf(TfMain* form) { return form->Wizard->ActivePage()->objectName(); }
QPushButton* Button(TfMain* form, TWizardButton b) { return form->Wizard->Button(b); }

// Allows 30 seconds, since the copy runs the real engine.
bool RunToFinish(TfMain* form) {
    return WaitFor([&] { return PageOf(form) == "wFinish"; }, 30000);
}

// Select all and Backspace clear the field, then typing goes in key by key, as a user's would; an
// empty text only clears it.
void ReplaceText(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Saves the setup log through the save dialog with the given button; the file's bytes.
std::string SaveLogWith(QPushButton* button, const fs::path& file) {
    // Armed before the click, because the click opens a dialog whose exec() blocks. The timer then
    // fires inside that dialog's own event loop.
    WhenModal([file](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), kSetupLogFileName) << "the default file name";
        // The full path replaces the name, so the folder the dialog starts in does not matter.
        name->setText(QString::fromStdString(file.string()));
        // Return accepts the dialog; the log is written and Click returns, so the file can be read
        // on the next line.
        QTest::keyClick(name, Qt::Key_Return);
    });
    Click(button);
    return Slurp(file);
}

// The new installation, driven inside the program's own start and event loop.
void DriveNewInstall(World& w, TfMain* form) {
    ASSERT_EQ(PageOf(form), "wInstallPage");
    EXPECT_EQ(form->wInstallPage->Title(), "Welcome to the Tessaly ActiveX Installation Wizard");
    Shot(form, "flow_1_welcome");
    Click(Button(form, wbNext));

    ASSERT_EQ(PageOf(form), "wLicensePage");
    Shot(form, "flow_2_license");
    // Next on the license page needs this box ticked.
    Click(form->cbAgree);
    Click(Button(form, wbNext));

    ASSERT_EQ(PageOf(form), "wDestinationPage");
    // Before anything is typed, the page offers the default folder under the install root.
    EXPECT_EQ(form->deDestination->EditDirectory->text().toStdString(),
              w.DefaultInstallDir().string());
    Shot(form, "flow_3_destination");
    // Browse to an empty folder of the user's.
    const fs::path target = w.root / "opt" / "Tessaly Here";
    // Created empty, so the engine has no reason to refuse it.
    fs::create_directories(target);
    // Type the parent, then browse from it into the folder below.
    ReplaceText(form->deDestination->EditDirectory,
                QString::fromStdString((w.root / "opt").string()));
    // The browse tree opens at the typed parent. Right expands it and Down moves to its one child,
    // which is the only folder just created under opt.
    WhenModal([&](QWidget* modal) {
        auto* tree = modal->findChild<QTreeWidget*>("browseTree");
        QTest::keyClick(tree, Qt::Key_Right);
        QTest::keyClick(tree, Qt::Key_Down);
        Click(modal->findChild<QPushButton*>("browseOk"));
    });
    Click(form->deDestination->BtnDirBrowse);
    EXPECT_EQ(form->deDestination->EditDirectory->text().toStdString(), target.string());
    Click(Button(form, wbNext));

    ASSERT_EQ(PageOf(form), "wFolder");
    EXPECT_EQ(form->eFolder->text(), "Dorvane/Tessaly ActiveX Edition");
    // Only the folder World made exists in the menu tree.
    ASSERT_EQ(form->lFolders->count(), 1);
    EXPECT_EQ(form->lFolders->item(0)->text(), "Accessories");
    // A backslash as separator; it comes back in the registry unchanged.
    ReplaceText(form->eFolder, "Dorvane\\Tessaly Test");
    Shot(form, "flow_4_program_folder");
    // Back to the folder chosen before, and on again: nothing entered is lost.
    Click(Button(form, wbBack));
    ASSERT_EQ(PageOf(form), "wDestinationPage");
    EXPECT_EQ(form->deDestination->EditDirectory->text().toStdString(), target.string());
    Click(Button(form, wbNext));
    ASSERT_EQ(PageOf(form), "wFolder");
    EXPECT_EQ(form->eFolder->text(), "Dorvane\\Tessaly Test");
    Click(Button(form, wbNext));

    ASSERT_EQ(PageOf(form), "wCompile");
    EXPECT_FALSE(Button(form, wbBack)->isVisible()) << "no way back from the copy";
    // The copy runs on its own; the finish page arriving means it ended.
    ASSERT_TRUE(RunToFinish(form));
    Shot(form->wCompile, "flow_5_copy_done");
    EXPECT_TRUE(form->mOutput->toPlainText().endsWith(
        "All operations done. Press Next to complete installation."));

    EXPECT_EQ(form->lFinishResult->text(),
              "Tessaly ActiveX Edition Setup is installed successfully");
    // Ticked by default for a new installation, so Finish also opens the web site.
    EXPECT_TRUE(form->cbVisitWeb->isChecked());
    Shot(form, "flow_6_finish");
    // The log is written with "\r\n" line ends, which Slurp keeps.
    const std::string saved = SaveLogWith(form->bFinishSaveLog, w.root / "saved.log");
    EXPECT_EQ(saved, Slurp(w.InstallLog())) << "the saved log is the install log";
    EXPECT_NE(saved.find("Extracting component files...\r\n"), std::string::npos);
    // Finish opens the menu folder and, with the box ticked, the web site; the test checks both
    // after RunSetup returns.
    Click(Button(form, wbFinish));
}

// Runs the whole program start, so the window is found rather than built here.
TEST(SetupFlow, NewInstallFromTheFirstPageToFinish) {
    World w;
    bool drove = false;
    // Fires once RunSetup's event loop runs. The visible TfMain among the top-level windows is the
    // one the program made.
    QTimer::singleShot(0, [&] {
        QPointer<TfMain> form;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TfMain*>(top); f && f->isVisible()) form = f;
        if (form) DriveNewInstall(w, form);
        drove = true;
        // A failed ASSERT returns from DriveNewInstall early; closing the window then lets
        // RunSetup return. QPointer skips the close if Finish has already deleted the window.
        if (form) form->close();  // a failed step must not leave the program waiting
    });
    // Only a program name, so no options reach RunSetup.
    int argc = 1;
    char arg0[] = "setup";
    char* argv[] = {arg0, nullptr};
    // RunSetup's console streams; the input is empty.
    std::ostringstream out;
    std::istringstream in;
    EXPECT_EQ(RunSetup(argc, argv, out, in, w.env), 0);
    EXPECT_TRUE(drove);

    const fs::path dir = w.root / "opt" / "Tessaly Here";
    // Files from several levels of the payload, placed under the folder chosen by browsing.
    for (const char* file : {"TessalyXControls.ocx", "Tessaly.url", "Help/DuROD.html",
                             "Demos/Compiled/VBDemo.sql", "Demos/ContainerDemo/CMakeLists.txt"})
        EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
    EXPECT_EQ(w.Recorded("InstallDir"), dir.string());
    EXPECT_EQ(w.Recorded("StartFolder"), "Dorvane\\Tessaly Test");
    // The version the package carries, not one written by the test.
    EXPECT_EQ(w.Recorded("InstalledVersion"), "2.4.0 Professional Edition");
    EXPECT_TRUE(
        fs::is_regular_file(w.MenuDir("Dorvane/Tessaly Test") / "Tessaly ActiveX Help.desktop"));
    // The order is checked too: the script appends one line per call.
    EXPECT_EQ(w.Opened(), (std::vector<std::string>{w.MenuDir("Dorvane/Tessaly Test").string(),
                                                    kMakerWebAddress}))
        << "the new program folder is shown, then the web site";
}

// The recorded version is older than the package's, so the window opens on the update page.
TEST(SetupFlow, UpdateGoesFromItsWelcomeStraightToCopy) {
    World w;
    w.InstallBefore("2.3.0 Standard");
    Wizard z(w);
    TfMain* form = z.form.get();
    ASSERT_EQ(PageOf(form), "wUpdatePage");
    // The recorded "2.3.0 Standard" shows as "2.3.0 Standard Edition": the page appends "Edition"
    // to both versions.
    EXPECT_EQ(form->wUpdatePage->Subtitle(),
              "This wizard will update the Tessaly ActiveX component version 2.3.0 Standard "
              "Edition currently installed on your computer with newer version 2.4.0 Professional "
              "Edition.");
    EXPECT_FALSE(Button(form, wbBack)->isVisible());
    Shot(form, "flow_update_welcome");
    // Next skips the license, destination and folder pages.
    Click(Button(form, wbNext));
    EXPECT_EQ(PageOf(form), "wCompile");
    ASSERT_TRUE(RunToFinish(form));
    EXPECT_EQ(form->lFinishResult->text(),
              "Tessaly ActiveX Edition Setup is installed successfully");
    EXPECT_EQ(w.Recorded("InstalledVersion"), "2.4.0 Professional Edition");
    // An update keeps the folder of the installation it replaces.
    EXPECT_EQ(w.Recorded("InstallDir"), w.DefaultInstallDir().string());
    EXPECT_TRUE(fs::is_regular_file(w.DefaultInstallDir() / "TessalyXControls.ocx"));
    // Space through the keyboard unticks the web box, so Finish opens only the menu folder.
    form->cbVisitWeb->setFocus();
    QTest::keyClick(form->cbVisitWeb, Qt::Key_Space);
    Click(Button(form, wbFinish));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(w.Opened(), std::vector<std::string>{w.MenuDir().string()}) << "no web site";
}

// No version written over the copy's, so the versions match and the maintenance page comes up.
TEST(SetupFlow, MaintenanceRunsOnlyWhatTheUserChose) {
    World w;
    w.InstallBefore();
    // A file the user changed comes back as shipped.
    std::ofstream(w.DefaultInstallDir() / "Help" / "DuROD.html") << "changed";
    Wizard z(w);
    TfMain* form = z.form.get();
    ASSERT_EQ(PageOf(form), "wMainternance");
    Shot(form, "flow_maintenance");
    // Neither choice is selected at first, so Next waits for one.
    EXPECT_FALSE(Button(form, wbNext)->isEnabled()) << "no reinstall without a choice";
    Click(form->rbMainternance);
    Click(Button(form, wbNext));
    ASSERT_TRUE(RunToFinish(form));
    // The radio button alone decides the mode the engine runs in.
    EXPECT_EQ(z.data->Mode, imReinstall);
    EXPECT_EQ(form->lFinishResult->text(),
              "Tessaly ActiveX Edition Setup is installed successfully");
    // A reinstall puts back every shipped file, even one the user changed.
    EXPECT_NE(Slurp(w.DefaultInstallDir() / "Help" / "DuROD.html"), "changed");
    EXPECT_EQ(w.Recorded("InstalledVersion"), "2.4.0 Professional Edition");
}

// Uninstall is chosen by clicking its label, not its radio button.
TEST(SetupFlow, UninstallRemovesWhatWasPlaced) {
    World w;
    w.InstallBefore();
    const fs::path mine = w.DefaultInstallDir() / "my notes.txt";
    std::ofstream(mine) << "keep me";
    Wizard z(w);
    TfMain* form = z.form.get();
    QTest::mouseClick(form->lUninstall, Qt::LeftButton);
    // The click on the label selects the radio button.
    EXPECT_TRUE(form->rbUninstall->isChecked());
    // Choosing uninstall unticks the web box, so Finish opens nothing.
    EXPECT_FALSE(form->cbVisitWeb->isChecked());
    // Armed before Next, which asks for confirmation in a modal box; Yes lets the uninstall run.
    WhenModal([](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        Click(box->button(QMessageBox::Yes));
    });
    Click(Button(form, wbNext));
    ASSERT_TRUE(RunToFinish(form));
    EXPECT_EQ(form->lFinishResult->text(),
              "Tessaly ActiveX Edition Setup is now completely uninstalled from your computer");
    EXPECT_EQ(form->wFinish->Title(), "Uninstall completed");
    EXPECT_TRUE(form->mOutput->toPlainText().endsWith(
        "Uninstall completed. Press Next to complete uninstall."));
    Shot(form, "flow_uninstall_finish");

    EXPECT_FALSE(fs::exists(w.DefaultInstallDir() / "TessalyXControls.ocx"));
    EXPECT_FALSE(fs::exists(w.DefaultInstallDir() / "Demos"));
    // Removal is limited to what the installer placed, so the folder itself may remain.
    EXPECT_EQ(Slurp(mine), "keep me") << "a file the installer did not place stays";
    // The program's menu folder goes; the folder next to it stays.
    EXPECT_FALSE(fs::exists(w.MenuDir()));
    EXPECT_TRUE(fs::exists(w.env.programsPath / "Accessories"));
    EXPECT_FALSE(w.Reg().KeyExists(Root::LocalMachine, kRegistryKey));

    const std::string saved = SaveLogWith(form->bFinishSaveLog, w.root / "uninstall.log");
    EXPECT_EQ(saved, Slurp(w.InstallLog()));
    Click(Button(form, wbFinish));
    EXPECT_TRUE(w.Opened().empty());
}

// PATH is changed after World's constructor, so its destructor still restores the PATH from before
// the test.
TEST(SetupFlow, WithoutAWebOpenerTheFinishPageAndTheLogSaySo) {
    World w;
    // A machine with no URL opener: the PATH holds the archive tools and nothing else.
    fs::create_directories(w.root / "bare-bin");
    for (const char* tool : {"tar", "gzip"}) {
        // Looked up while the full PATH is still in force.
        const auto found = shell::FindProgram(tool);
        ASSERT_TRUE(found.has_value()) << tool;
        fs::create_symlink(*found, w.root / "bare-bin" / tool);
    }
    ::setenv("PATH", (w.root / "bare-bin").c_str(), 1);
    // Runs after the PATH change, so the copy itself works with tar and gzip alone.
    w.InstallBefore("2.3.0 Standard");
    Wizard z(w);
    TfMain* form = z.form.get();
    // One Next from the update page starts the copy.
    Click(Button(form, wbNext));
    ASSERT_TRUE(RunToFinish(form));
    EXPECT_EQ(form->lFinishResult->text(),
              "Tessaly ActiveX Edition Setup is installed successfully");
    EXPECT_TRUE(form->lWebNote->isVisible());
    EXPECT_TRUE(form->lWebNote->text().contains("No program to open web pages"));
    // With nothing to open a web page, the web box is left unticked.
    EXPECT_FALSE(form->cbVisitWeb->isChecked());
    Shot(form, "flow_finish_no_web_opener");
    const std::string saved = SaveLogWith(form->bFinishSaveLog, w.root / "saved.log");
    EXPECT_EQ(saved, Slurp(w.InstallLog())) << "the saved log is the install log";
    // The note also appears in the log as a line of its own.
    EXPECT_NE(saved.find(form->lWebNote->text().toStdString() + "\r\n"), std::string::npos);
    Click(Button(form, wbFinish));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(w.Opened().empty());
}

// Each refused folder must keep the wizard on the destination page with a visible reason. At the
// end, no file, registry key or log may exist.
TEST(SetupFlow, RefusedFoldersSayWhyAndNothingIsPlaced) {
    World w;
    const fs::path foreign = w.root / "data-of-someone";
    fs::create_directories(foreign);
    std::ofstream(foreign / "thesis.odt") << "years of work";
    Wizard z(w);
    TfMain* form = z.form.get();
    // Welcome, then the license ticked and accepted, reaches the destination page.
    Click(Button(form, wbNext));
    Click(form->cbAgree);
    Click(Button(form, wbNext));

    // A folder whose parent takes no new files: immutable, as root is stopped by nothing else.
    const fs::path locked = w.root / "locked";
    fs::create_directories(locked);
    // Makes locked refuse new entries. Mode bits are enough for a normal user, but root ignores
    // them, so root sets the immutable flag through the file system's flags ioctl instead.
    auto lock = [&](bool on) {
        if (::geteuid() != 0) {
            ::chmod(locked.c_str(), on ? 0555 : 0755);
            return;
        }
        int fd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    };
    // Undone by lock(false) before the default folder is tried and before the temporary tree is
    // removed.
    lock(true);
    // A folder holding a link of someone else's: the refusal names the link, not its target.
    const fs::path linked = w.root / "with-a-link";
    fs::create_directories(linked / "Help");
    // The relative target climbs out of the test tree. The reason may name the link but must never
    // name the target; the loop checks that no reason contains "outside".
    fs::create_symlink("../../../../outside/help.html", linked / "Help" / "DuROD.html");

    struct Case {
        const char* id;
        std::string typed;
        std::string reason_part;
    };
    // A destination below a file of the user's: the level is named with what it is.
    const fs::path notes = w.root / "notes";
    std::ofstream(notes) << "my notes";
    // Grows in 201-byte steps ("/" plus 200 bytes) until it reaches 4200 bytes. From a 20-byte
    // root that takes 21 steps, giving 4241 bytes. No single name passes 255, so only the whole
    // length can be refused.
    std::string too_long = w.root.string();
    while (too_long.size() < 4200) too_long += "/" + std::string(200, 'l');
    const Case cases[] = {
        {"through-a-file", (notes / "Tessaly").string(),
         "cannot be used: \"" + notes.string() + "\" is a file, not a folder."},
        {"over-the-path-limit", too_long, "Choose a shorter path."},
        {"foreign-files", foreign.string(), "holds files that this installer did not place"},
        {"link-named-as-found", linked.string(), "(for example \"Help/DuROD.html\")"},
        {"not-writable", (locked / "Tessaly").string(), "cannot be written"},
        {"name-over-255-bytes", (w.root / std::string(256, 'n')).string(), "at most 255"},
        {"relative", "Tessaly", "is not an absolute path"},
        {"dot-dot", (w.root / "x" / ".." / "..").string(), "must not contain \"..\""},
        {"empty", "", "No installation folder was given."},
    };
    // Each case stays on the destination page, so the next case types into the same field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ReplaceText(form->deDestination->EditDirectory, QString::fromStdString(c.typed));
        Click(Button(form, wbNext));
        EXPECT_EQ(PageOf(form), "wDestinationPage");
        // The reason shows on the page itself, not in a dialog.
        EXPECT_TRUE(form->lDestinationError->isVisible());
        EXPECT_TRUE(form->lDestinationError->text().contains(QString::fromStdString(c.reason_part)))
            << form->lDestinationError->text().toStdString();
        EXPECT_FALSE(form->lDestinationError->text().contains("outside"));
        if (std::string(c.id) == "not-writable") Shot(form, "flow_destination_not_writable");
        if (std::string(c.id) == "link-named-as-found") Shot(form, "flow_destination_link");
        if (std::string(c.id) == "through-a-file") Shot(form, "flow_destination_through_a_file");
        if (std::string(c.id) == "over-the-path-limit") Shot(form, "flow_destination_too_long");
    }
    // Unlocked before the default folder is tried below.
    lock(false);
    Shot(form, "flow_destination_refused");

    ReplaceText(form->deDestination->EditDirectory,
                QString::fromStdString(w.DefaultInstallDir().string()));
    Click(Button(form, wbNext));
    ASSERT_EQ(PageOf(form), "wFolder");
    // An escape written with backslashes and an absolute system path, both refused as menu
    // folders.
    for (const char* folder : {"..\\..\\..\\etc", "/usr/share/applications"}) {
        SCOPED_TRACE(folder);
        ReplaceText(form->eFolder, folder);
        Click(Button(form, wbNext));
        EXPECT_EQ(PageOf(form), "wFolder");
        EXPECT_TRUE(form->lFolderError->isVisible());
    }
    // Cancel from the folder page closes the window before any copy.
    Click(Button(form, wbCancel));
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(Slurp(foreign / "thesis.odt"), "years of work");
    EXPECT_EQ(Slurp(notes), "my notes");
    // Not even the install root was created.
    EXPECT_FALSE(fs::exists(w.env.installRoot));
    EXPECT_FALSE(w.Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    EXPECT_FALSE(fs::exists(w.InstallLog())) << "nothing ran";
}

}  // namespace
}  // namespace tessaly::setup

namespace tessaly::setup {
namespace {

// An empty package folder has no version file. RunSetup must end with code 1 and the reason on
// stderr, and no main window.
TEST(SetupFlow, APackageWithoutItsVersionEndsTheRunWithTheReason) {
    World w;
    w.env.packageDir = w.root / "empty-package";
    fs::create_directories(w.env.packageDir);
    int argc = 1;
    char arg0[] = "setup";
    char* argv[] = {arg0, nullptr};
    std::ostringstream out;
    std::istringstream in;
    // On a display the reason is shown in a message box too, which the user closes.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        WhenModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().contains("version")) << box->text().toStdString();
            // Return is sent to the box's window, as a keystroke from the user would be.
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        });
    ::testing::internal::CaptureStderr();
    const int code = RunSetup(argc, argv, out, in, w.env);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 1);
    EXPECT_NE(err.find("version"), std::string::npos) << err;
    // Every top-level widget is checked, so no TfMain may be left showing.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TfMain*>(top) && top->isVisible()) << "no window";
}

// The archive tool fails for want of space: the copy page and the finish page say so, not
// that the archive is damaged. The package's own tar is a script here, the one way to make a
// disk fill up on cue without mounting a file system.
TEST(SetupFlow, ADiskFullRunShowsTheCause) {
    // The package folder holds copies of the real payload files, plus a tar script of the test's
    // own.
    World w;
    const fs::path pkg = w.root / "package";
    fs::create_directories(pkg);
    for (const char* f : {"data.arc", "version", "regsvr32"})
        fs::copy_file(fs::path(TESSALY_PACKAGE_DIR) / f, pkg / f);
    std::ofstream(pkg / "tar") << "#!/bin/sh\n"
                                  "echo 'tar: Demos/tessaly_demo.db: Cannot write: No space left "
                                  "on device' >&2\nexit 2\n";
    fs::permissions(pkg / "tar", fs::perms::owner_all);
    w.env.packageDir = pkg;
    Wizard z(w);
    TfMain* form = z.form.get();
    // Welcome, license, default destination and default menu folder, in that order, reach the copy
    // page.
    Click(Button(form, wbNext));
    Click(form->cbAgree);
    Click(Button(form, wbNext));
    Click(Button(form, wbNext));
    Click(Button(form, wbNext));
    ASSERT_TRUE(RunToFinish(form));
    const QString memo = form->mOutput->toPlainText();
    EXPECT_TRUE(memo.contains("No space left on device: the files do not fit into")) << memo.toStdString();
    EXPECT_FALSE(memo.contains("Archive damaged."));
    // The finish page reports a failure, not an installation.
    EXPECT_EQ(form->wFinish->Title(), "Installation failed");
    Shot(form->wCompile, "flow_disk_full_copy");
    Shot(form, "flow_disk_full_finish");
    // After the failure the default install folder does not exist.
    EXPECT_FALSE(fs::exists(w.DefaultInstallDir()));
}

}  // namespace
}  // namespace tessaly::setup

namespace tessaly::setup {
namespace {

// The keys a person without a mouse has: Tab, Space, Enter and Escape, typed into the window.
struct Keyboard {
    // The window keys are sent to; Qt hands each one to that window's focus widget.
    QWidget* top;
    void Press(Qt::Key key) { QTest::keyClick(top->windowHandle(), key); }
    // Tabs round the window until the widget has the focus; false when it never gets it.
    bool TabTo(QWidget* target) {
        // At most 40 presses, so a widget that Tab can never reach ends the loop with false
        // instead of running forever.
        for (int i = 0; i < 40 && top->focusWidget() != target; ++i) Press(Qt::Key_Tab);
        return top->focusWidget() == target;
    }
};

// A new installation, then its uninstall from the maintenance page, with the keyboard alone
// and the real engine: every page is reached, used and left with Tab, Space, Enter and Escape.
TEST(SetupFlow, KeyboardAloneInstallsThenUninstalls) {
    // Three windows in turn, one per scope, so each is destroyed before the next one is made.
    World w;
    {
        Wizard z(w);
        TfMain* form = z.form.get();
        ASSERT_TRUE(gui::ShowActive(form));
        Keyboard keys{form};
        ASSERT_EQ(PageOf(form), "wInstallPage");
        // Return on the welcome page acts as Next.
        keys.Press(Qt::Key_Return);
        ASSERT_EQ(PageOf(form), "wLicensePage");
        // Reaching the license page puts the focus on the agree box, so Space ticks it at once.
        ASSERT_EQ(form->focusWidget(), form->cbAgree);
        keys.Press(Qt::Key_Space);
        keys.Press(Qt::Key_Return);
        ASSERT_EQ(PageOf(form), "wDestinationPage");
        // The browse dialog opens from its button and Escape leaves it, the folder unchanged.
        const QString typed = form->deDestination->EditDirectory->text();
        ASSERT_TRUE(keys.TabTo(form->deDestination->BtnDirBrowse));
        WhenModal([](QWidget* modal) {
            Shot(modal, "keys_browse_dialog");
            QTest::keyClick(modal->windowHandle(), Qt::Key_Escape);
        });
        // Space presses the focused Browse button. Its dialog is closed by the WhenModal action
        // armed above.
        keys.Press(Qt::Key_Space);
        EXPECT_EQ(form->deDestination->EditDirectory->text(), typed);
        ASSERT_TRUE(keys.TabTo(form->deDestination->EditDirectory));
        // Return from the edit field acts as Next.
        keys.Press(Qt::Key_Return);
        ASSERT_EQ(PageOf(form), "wFolder");
        // The focus moves to the folder field, so Return goes straight on to the copy.
        EXPECT_EQ(form->focusWidget(), form->eFolder);
        Shot(form, "keys_program_folder");
        keys.Press(Qt::Key_Return);
        ASSERT_TRUE(RunToFinish(form));
        EXPECT_EQ(form->lFinishResult->text(),
                  "Tessaly ActiveX Edition Setup is installed successfully");
        // On the finish page the focus is on the web box, so Space unticks it and Return finishes.
        ASSERT_EQ(form->focusWidget(), form->cbVisitWeb);
        keys.Press(Qt::Key_Space);  // no web site this time
        keys.Press(Qt::Key_Return);
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_TRUE(fs::is_regular_file(w.DefaultInstallDir() / "TessalyXControls.ocx"));
    EXPECT_EQ(w.Recorded("InstalledVersion"), "2.4.0 Professional Edition");
    {
        Wizard z(w);
        TfMain* form = z.form.get();
        ASSERT_TRUE(gui::ShowActive(form));
        Keyboard keys{form};
        // The version just installed matches the package's, so the maintenance page comes up.
        ASSERT_EQ(PageOf(form), "wMainternance");
        ASSERT_TRUE(keys.TabTo(form->rbUninstall));
        keys.Press(Qt::Key_Space);
        ASSERT_TRUE(form->rbUninstall->isChecked());
        // The question first answered with Escape (no), then with Tab to Yes and Space.
        WhenModal([](QWidget* modal) { QTest::keyClick(modal->windowHandle(), Qt::Key_Escape); });
        keys.Press(Qt::Key_Return);
        ASSERT_EQ(PageOf(form), "wMainternance");
        WhenModal([](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            // Tab moves round the message box itself until Yes has the focus.
            Keyboard in_box{box};
            ASSERT_TRUE(in_box.TabTo(box->button(QMessageBox::Yes)));
            in_box.Press(Qt::Key_Space);
        });
        keys.Press(Qt::Key_Return);
        ASSERT_TRUE(RunToFinish(form));
        EXPECT_EQ(form->lFinishResult->text(),
                  "Tessaly ActiveX Edition Setup is now completely uninstalled from your computer");
        keys.Press(Qt::Key_Return);
        EXPECT_FALSE(form->isVisible());
    }
    EXPECT_FALSE(fs::exists(w.DefaultInstallDir()));
    EXPECT_FALSE(fs::exists(w.MenuDir()));
    EXPECT_FALSE(w.Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    // Allows the first window's Finish to have opened the menu folder, or nothing at all; the web
    // address must never appear.
    EXPECT_TRUE(w.Opened().empty() || w.Opened() == std::vector<std::string>{w.MenuDir().string()})
        << "no web site";
    {
        // Nothing installed now: Escape on the first page ends the wizard, and nothing ran.
        Wizard z(w);
        ASSERT_TRUE(gui::ShowActive(z.form.get()));
        Keyboard{z.form.get()}.Press(Qt::Key_Escape);
        EXPECT_FALSE(z.form->isVisible());
    }
    // Escape left no new installation behind.
    EXPECT_FALSE(fs::exists(w.DefaultInstallDir()));
}

}  // namespace
}  // namespace tessaly::setup
