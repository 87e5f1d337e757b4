// The installer killed (SIGKILL) at each stage of install, update, reinstall and uninstall: the
// run goes on in a child process that kills itself when the engine reaches the stage, then the
// same action runs again, then an uninstall. The end state is a working installation (for the
// three installing actions), then nothing of the installer's left, and every file of the user's
// in place. The test process adopts the killed run's children and waits for them, so none is
// still at work when the next run starts.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "setup/engine/Journal.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
namespace fs = std::filesystem;

namespace {

struct KillCase {
    const char* action;  // "install", "update", "reinstall", "uninstall"
    const char* stage;
    int nth = 1;  // killed when the stage is reached this many times
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.action << " killed at " << c.stage << " " << c.nth;
}

std::vector<KillCase> Cases() {
    std::vector<KillCase> out;
    const char* installing[] = {"begun",     "moved-aside",      "extracting", "extracted",
                                "placing",   "placed",           "registered", "shortcuts",
                                "manifest-written", "committed", "recorded",   "trashing"};
    for (const char* action : {"install", "update", "reinstall"})
        for (const char* stage : installing)
            // A new installation has no earlier files to send to the trash.
            if (std::string(action) != "install" || std::string(stage) != "trashing")
                out.push_back({action, stage});
    for (const char* stage : {"unregistered", "removing", "removed", "menu-removed", "forgotten"})
        out.push_back({"uninstall", stage});
    // Between a shortcut's temporary written whole and its rename: the third shortcut's.
    for (const char* action : {"install", "update", "reinstall"})
        out.push_back({action, "shortcut-written", 3});
    // Right after a write of the journal: every one of the first writes (the run's kind and
    // folder, the menu folder, the program folder, the version, the folders made, the working
    // folders, the first files moved aside or placed), then a sample of the later ones.
    for (const char* action : {"install", "update"})
        for (int nth : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50})
            out.push_back({action, "journal", nth});
    for (int nth : {1, 2}) out.push_back({"uninstall", "journal", nth});
    return out;
}

int ModeOf(const std::string& action) {
    return action == "install" ? 0 : action == "update" ? 1 : action == "reinstall" ? 2 : 3;
}

class KillTable : public EngineWorld, public ::testing::WithParamInterface<KillCase> {
protected:
    void SetUp() override {
        EngineWorld::SetUp();
        // Children of the killed run come to this process, to be waited for and looked at.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        EngineWorld::TearDown();
    }

    // The user's files: beside the install folder, in it and in the program folder (the last
    // two only once there is an installation, which a new one would refuse otherwise).
    void PlaceUserFiles(bool withInstallation) {
        Write(root_ / "programs" / "Dorvane" / "sibling.txt", "beside");
        if (!withInstallation) return;
        Write(installDir_ / "my notes.txt", "mine");
        Write(menuDir_ / "Other.desktop", "[Desktop Entry]\n");
    }
    void ExpectUserFiles(bool withInstallation) {
        EXPECT_EQ(Slurp(root_ / "programs" / "Dorvane" / "sibling.txt"), "beside");
        if (!withInstallation) return;
        EXPECT_EQ(Slurp(installDir_ / "my notes.txt"), "mine");
        EXPECT_EQ(Slurp(menuDir_ / "Other.desktop"), "[Desktop Entry]\n");
    }

    // Runs the action in a child process killed at the stage; false when the stage never came.
    bool RunKilled(int mode, const std::string& stage, int nth = 1) {
        pid_t pid = ::fork();
        if (pid == 0) {
            TInstallData data(env_, {});
            data.Mode = mode;
            TCompiler engine(data);
            int reached = 0;
            engine.OnStage = [&](const char* name) {
                if (stage == name && ++reached == nth) ::kill(::getpid(), SIGKILL);
            };
            if (mode == 3)
                engine.Uninstall();
            else
                engine.Install();
            ::_exit(0);
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // What the killed run started has ended before the next run looks at the folders
        // (that it dies with its parent is CaptureExecute's own test).
        int orphan = 0;
        while (::waitpid(-1, &orphan, 0) > 0) {
        }
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    void ExpectWorkingInstallation() {
        std::vector<std::string> expected = ArchiveFiles();
        expected.push_back(kManifestName);
        expected.push_back("my notes.txt");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesOnly(Tree(installDir_)), expected) << "no working folder is left";
        EXPECT_EQ(FilesOnly(Tree(menuDir_)).size(), 10u);  // nine shortcuts and the user's
        EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstalledVersion"),
                  "2.4.0 Professional Edition");
        EXPECT_EQ(Reg().GetString(Root::ClassesRoot, std::string(kTestClsid) + "\\InprocServer32",
                                  ""),
                  (installDir_ / "TessalyXControls.ocx").string());
        EXPECT_FALSE(fs::exists(TJournal::FileIn(env_.logDir)));
    }

    void ExpectNothingOfOurs() {
        EXPECT_EQ(Tree(installDir_), std::vector<std::string>{"my notes.txt"});
        EXPECT_EQ(Tree(menuDir_), std::vector<std::string>{"Other.desktop"});
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, "Software\\Dorvane"));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
        EXPECT_FALSE(fs::exists(TJournal::FileIn(env_.logDir)));
    }
};

TEST_P(KillTable, TheNextRunEndsInAWorkingInstallationThenNothingIsLeft) {
    const std::string action = GetParam().action;
    const int mode = ModeOf(action);
    if (mode != 0) {
        InstallOnce();
        if (mode == 1) MakeOlder();
    }
    PlaceUserFiles(mode != 0);

    ASSERT_TRUE(RunKilled(mode, GetParam().stage, GetParam().nth))
        << "the stage was never reached";

    // The same action again: it takes up what the killed run left, then does its own work.
    auto d = State();
    RunMode(*d, mode);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    if (mode != 3) {
        // A new installation's user files in the install folder come only now.
        if (mode == 0) PlaceUserFiles(true);
        ExpectWorkingInstallation();
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    }
    ExpectNothingOfOurs();
    ExpectUserFiles(true);
}

INSTANTIATE_TEST_SUITE_P(Table, KillTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                             std::string name =
                                 std::string(info.param.action) + "_" + info.param.stage;
                             if (info.param.nth != 1)
                                 name += "_" + std::to_string(info.param.nth);
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace

namespace {

using FailedUndo = KillTable;

// The install folder made unchangeable while the files are placed: placing fails, and so does
// undoing it. The run says what is left and keeps its journal; every later run refuses until
// the folder can be changed again, then undoes the rest and installs.
TEST_F(FailedUndo, KeepsTheJournalAndSaysWhatIsLeftUntilAnUndoSucceeds) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "install" : "update");
        if (mode == 1) {
            InstallOnce();
            MakeOlder();
        }
        auto d = State();
        d->Mode = mode;
        TCompiler engine(*d);
        bool locked = false;
        engine.OnStage = [&](const char* stage) {
            if (std::string(stage) == "placing" && !locked) locked = SetUnchangeable(installDir_, true);
        };
        engine.Install();
        ASSERT_TRUE(locked);
        EXPECT_FALSE(d->Succeeded);
        EXPECT_THAT(engine.Log, ::testing::Contains(::testing::HasSubstr(
                                    "could not be undone completely")));
        EXPECT_THAT(engine.Log,
                    ::testing::Not(::testing::Contains(::testing::HasSubstr("nothing was changed"))));
        EXPECT_TRUE(fs::exists(TJournal::FileIn(env_.logDir)));

        // Still unchangeable: the next run undoes what it can, says what is left, and installs
        // nothing.
        d = State();
        RunMode(*d, d->Mode);
        EXPECT_FALSE(d->Succeeded);
        EXPECT_THAT(last_.log, ::testing::Contains(::testing::HasSubstr(
                                   "could not be undone completely")));
        EXPECT_THAT(last_.log, ::testing::Contains("Nothing was installed."));
        EXPECT_TRUE(fs::exists(TJournal::FileIn(env_.logDir)));
        if (mode == 0) {
            EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        }

        ASSERT_TRUE(SetUnchangeable(installDir_, false));
        d = State();
        RunMode(*d, d->Mode);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        PlaceUserFiles(true);
        ExpectWorkingInstallation();
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        ExpectNothingOfOurs();
        fs::remove_all(installDir_);
        fs::remove_all(menuDir_);
    }
}

}  // namespace

namespace {

// What an installation made, found again when its install folder is gone or its registration
// tool was killed: the next normal run removes all of it (or, for a repair, makes it whole again
// so the uninstall after it removes all).
using LostPieces = KillTable;

TEST_F(LostPieces, TheNextRunRemovesWhatTheInstallationMade) {
    enum Spoil { FolderGone, FolderAndParentGone, ToolKilled };
    struct Case {
        const char* id;
        Spoil spoil;
        bool repairFirst;
    };
    const Case cases[] = {
        {"install-folder-deleted", FolderGone, false},
        {"install-folder-and-its-parent-deleted", FolderAndParentGone, false},
        {"registration-tool-killed", ToolKilled, false},
        {"repair-of-a-deleted-install-folder", FolderAndParentGone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        env_.packageDir = TESSALY_PACKAGE_DIR;
        InstallOnce();
        ASSERT_TRUE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
        if (c.spoil == FolderGone) fs::remove_all(installDir_);
        if (c.spoil == FolderAndParentGone) fs::remove_all(installDir_.parent_path());
        if (c.spoil == ToolKilled) {
            // The package's registration tool dies as soon as it starts.
            const fs::path pkg = root_ / "pkg";
            fs::create_directories(pkg);
            for (const char* f : {"data.arc", "version"})
                fs::copy_file(fs::path(TESSALY_PACKAGE_DIR) / f, pkg / f,
                              fs::copy_options::overwrite_existing);
            Write(pkg / "regsvr32", "#!/bin/sh\nkill -9 $$\n");
            fs::permissions(pkg / "regsvr32", fs::perms::owner_all);
            env_.packageDir = pkg;
        }
        auto d = State();
        if (c.repairFirst) {
            RunMode(*d, 2);
            EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
            d = State();
        }
        RunMode(*d, 3);
        EXPECT_FALSE(fs::exists(root_ / "programs" / "Dorvane"))
            << ::testing::PrintToString(Tree(root_ / "programs"));
        EXPECT_FALSE(fs::exists(env_.programsPath / "Dorvane"))
            << ::testing::PrintToString(Tree(env_.programsPath));
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, "Software\\Dorvane"));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, "Tessaly.TestModule"));
        EXPECT_FALSE(fs::exists(TJournal::FileIn(env_.logDir)));
        // Nothing is left for a later run: a new installation starts afresh.
        EXPECT_EQ(State()->Mode, 0);
    }
}

}  // namespace

namespace {

// A shortcut's temporary is all a kill between its write and its rename leaves in the menu: the
// next run removes it with what the killed run made, and an uninstall removes one that is still
// there (its name is the writer's), so the menu folders go too.
using ShortcutTemporary = KillTable;

std::vector<std::string> Temporaries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : Tree(dir))
        if (entry.find(".desktop.tmp-") != std::string::npos) out.push_back(entry);
    return out;
}

TEST_F(ShortcutTemporary, IsRemovedAndTheMenuFoldersGoWithIt) {
    ASSERT_TRUE(RunKilled(0, "shortcut-written", 3));
    const std::vector<std::string> left = Temporaries(menuDir_);
    ASSERT_EQ(left.size(), 1u) << ::testing::PrintToString(Tree(menuDir_));
    EXPECT_EQ(left[0].rfind(".Tessaly ActiveX .NET Compiled Demo.desktop.tmp-", 0), 0u);

    auto d = State();
    RunMode(*d, 0);
    ASSERT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_THAT(Temporaries(menuDir_), ::testing::IsEmpty());
    EXPECT_EQ(FilesOnly(Tree(menuDir_)).size(), 9u);

    // One left by a run whose journal is gone: the uninstall takes it too.
    Write(menuDir_ / ".Tessaly ActiveX Help.desktop.tmp-0123456789abcdef", "[Desktop");
    d = State();
    RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_FALSE(fs::exists(env_.programsPath / "Dorvane"))
        << ::testing::PrintToString(Tree(env_.programsPath));
    ExpectNothingInstalled();
}

// A killed uninstall whose finish cannot remove everything yet keeps its journal, as an undo
// that is not complete does, until a later run can; then nothing is left.
using UnfinishedUninstall = KillTable;

TEST_F(UnfinishedUninstall, KeepsTheJournalUntilTheWorkIsDone) {
    InstallOnce();
    ASSERT_TRUE(RunKilled(3, "removing"));
    ASSERT_TRUE(fs::exists(TJournal::FileIn(env_.logDir)));
    // The files right in the install folder cannot go now.
    ASSERT_TRUE(SetUnchangeable(installDir_, true));
    auto d = State();
    RunMode(*d, 3);
    ASSERT_TRUE(SetUnchangeable(installDir_, false));
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(last_.log, ::testing::Contains(::testing::HasSubstr("cannot be finished yet")));
    EXPECT_TRUE(fs::exists(TJournal::FileIn(env_.logDir))) << "the journal was dropped";

    d = State();
    RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_FALSE(fs::exists(TJournal::FileIn(env_.logDir)));
    ExpectNothingInstalled();
}

// The copy of an installation's list kept in the state folder goes only with that
// installation: an uninstall of a record that names another folder leaves it.
using KeptList = KillTable;

TEST_F(KeptList, StaysWhenTheUninstallIsOfAnotherFolder) {
    InstallOnce();
    const fs::path kept = env_.logDir / "installed-manifest";
    const std::string copy = Slurp(kept);
    ASSERT_EQ(copy.rfind("# " + installDir_.string() + "\n", 0), 0u);
    Reg().SetString(Root::LocalMachine, kRegistryKey, "InstallDir", (root_ / "elsewhere").string());
    auto d = State();
    RunMode(*d, 3);
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    EXPECT_EQ(Slurp(kept), copy) << "the copy of the installation in another folder went";
}

}  // namespace

namespace {

// A reinstall killed inside a move of an earlier file to the trash, while its info file is
// written and once it is in place (the file itself not yet moved): the next run leaves no info
// file without its item and no temporary of its own in the trash. The trash is shared: another
// program's unfinished entries there stay as they are.
using TrashKill = KillTable;

TEST_F(TrashKill, LeavesNoInfoWithoutItsItemAndNoTemporary) {
    const fs::path trash = root_ / "data" / "Trash";
    const std::vector<std::string> theirs = {"theirs.txt.trashinfo",
                                             ".theirs.txt.2.trashinfo.tmp-0123456789abcdef"};
    for (const char* stage : {"trash-info-temporary", "trash-info-written"}) {
        SCOPED_TRACE(stage);
        InstallOnce();
        for (const auto& name : theirs)
            Write(trash / "info" / name, "[Trash Info]\nPath=/home/u/theirs.txt\n");
        ASSERT_TRUE(RunKilled(2, stage)) << "the stage was never reached";

        auto d = State();
        RunMode(*d, 2);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        std::vector<std::string> unfinished;
        for (const auto& entry : fs::directory_iterator(trash / "info")) {
            const std::string name = entry.path().filename().string();
            if (std::count(theirs.begin(), theirs.end(), name)) continue;
            const bool info = name.size() > 10 && name.ends_with(".trashinfo") && name[0] != '.';
            if (!info || !fs::exists(fs::symlink_status(
                             trash / "files" / name.substr(0, name.size() - 10))))
                unfinished.push_back(name);
        }
        EXPECT_THAT(unfinished, ::testing::IsEmpty());
        for (const auto& name : theirs)
            EXPECT_EQ(Slurp(trash / "info" / name), "[Trash Info]\nPath=/home/u/theirs.txt\n");
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        fs::remove_all(trash);
    }
}

}  // namespace
