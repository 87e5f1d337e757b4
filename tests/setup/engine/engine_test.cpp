// End-to-end tests of the install engine with the real payload the build makes, real GNU tar,
// the real registration tool and test module, in temporary folders: the four modes, and the
// cases where the engine must refuse, undo or keep what is not its own.
#include <gmock/gmock.h>

#include <functional>
#include <set>
#include <sstream>

#include "../../platform/shell/desktop_exec_reader.h"
#include "engine_fixture.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using tessaly::shell::desktop_test::ReadExecOfEntry;
namespace fs = std::filesystem;

namespace {

// The user-visible lines without the operating-system line and its empty line.
std::vector<std::string> WithoutOsLine(std::vector<std::string> lines) {
    if (!lines.empty() && lines[0].rfind("Linux ", 0) == 0) lines.erase(lines.begin(), lines.begin() + 2);
    return lines;
}

using EngineTest = EngineWorld;

}  // namespace

TEST_F(EngineTest, NewInstallPlacesFilesShortcutsRegistryAndLog) {
    auto d = State();
    ASSERT_EQ(d->Mode, 0);
    std::vector<std::string> shown = RunMode(*d, 0);
    ASSERT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_TRUE(d->Installed);

    EXPECT_THAT(WithoutOsLine(shown),
                ElementsAreArray({"Delete old files...", "Extracting component files...",
                                  "Completed", "Registering component in registry...", "Completed",
                                  "Create Shortcuts in Start menu folder...", "Completed", "",
                                  "All operations done. Press Next to complete installation."}));
    // The log holds the memo's lines and, between them, the commands and what tar printed.
    EXPECT_THAT(last_.log, ::testing::Contains(HasSubstr("/data.arc --no-same-owner  (in ")));
    EXPECT_THAT(last_.log, ::testing::Contains("TessalyXControls.ocx"));
    EXPECT_THAT(last_.log, ::testing::Contains(HasSubstr("regsvr32 /s")));

    std::vector<std::string> files = FilesOnly(Tree(installDir_));
    std::vector<std::string> expected = ArchiveFiles();
    ASSERT_GT(expected.size(), 10u);
    expected.push_back(kManifestName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);

    // Registry: the installer's record and the module's own registration.
    EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstallDir"), installDir_.string());
    EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "StartFolder"),
              "Dorvane/Tessaly ActiveX Edition");
    EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstalledVersion"),
              "2.4.0 Professional Edition");
    EXPECT_EQ(Reg().GetString(Root::ClassesRoot, std::string(kTestClsid) + "\\InprocServer32", ""),
              (installDir_ / "TessalyXControls.ocx").string());

    // Nine shortcuts, each starting something real of the installation.
    std::vector<std::string> links = FilesOnly(Tree(menuDir_));
    ASSERT_EQ(links.size(), 9u);
    std::set<std::string> statements;
    for (const auto& s : kShortcuts) {
        SCOPED_TRACE(s.name);
        std::string name(s.name);
        name.replace(name.size() - 4, 4, ".desktop");
        std::string text = Slurp(menuDir_ / name);
        EXPECT_THAT(text, HasSubstr("Name=" + name.substr(0, name.size() - 8) + "\n"));
        // Filed by the menus under its category, with the installed picture.
        EXPECT_THAT(text, HasSubstr("\nIcon=" + (installDir_ / kIconFile).string() + "\n"));
        EXPECT_THAT(text, HasSubstr("\nCategories=Development;"));
        std::vector<std::string> exec = ReadExecOfEntry(text);
        ASSERT_FALSE(exec.empty()) << text;
        switch (s.kind) {
        case ShortcutKind::HostDemo:
            // The host on the installed demo database, with a statement of its own.
            ASSERT_EQ(exec.size(), 5u);
            EXPECT_EQ(exec[0], (installDir_ / "tessaly-host").string());
            EXPECT_EQ(exec[1], "--database");
            EXPECT_TRUE(fs::is_regular_file(exec[2])) << exec[2];
            EXPECT_EQ(exec[3], "--sql-file");
            EXPECT_EQ(fs::path(exec[4]).parent_path(), installDir_ / "Demos" / "Compiled");
            EXPECT_THAT(Slurp(exec[4]), HasSubstr("from "));
            statements.insert(Slurp(exec[4]));
            break;
        case ShortcutKind::Open:
            ASSERT_EQ(exec.size(), 2u);
            EXPECT_EQ(exec[0], "xdg-open");
            EXPECT_EQ(exec[1].rfind(installDir_.string() + "/", 0), 0u) << exec[1];
            EXPECT_GT(fs::file_size(exec[1]), 500u) << exec[1];  // a real file, no stand-in
            break;
        case ShortcutKind::WebSite:
            EXPECT_EQ(exec, (std::vector<std::string>{"xdg-open", kMakerWebAddress}));
            break;
        }
    }
    EXPECT_EQ(statements.size(), 3u) << "each compiled demo has its own statement";
    EXPECT_THAT(Slurp(installDir_ / kIconFile), HasSubstr("<svg"));
    EXPECT_THAT(Slurp(installDir_ / "Help" / "DuROD.html"),
                ::testing::AllOf(HasSubstr("<html"), HasSubstr("ITessalyXEvents")));

    // The log file: every line of the setup log, each ended by CR LF.
    std::string logText;
    for (const auto& l : last_.log) logText += l + "\r\n";
    EXPECT_EQ(Slurp(env_.logDir / "install.log"), logText);

    // The next start finds the record and offers maintenance.
    EXPECT_EQ(State()->Mode, 2);
}

TEST_F(EngineTest, ReinstallAndUpdateReplaceOnlyTheirOwnFilesAndTrashTheOldOnes) {
    InstallOnce();
    // A file of the component edited by the user, and a leftover no longer in the payload.
    Write(installDir_ / "Help" / "DuROD.html", "edited");
    Manifest m;
    ASSERT_TRUE(Manifest::Load(installDir_, m));
    Write(installDir_ / "Old" / "gone.txt", "from an older version");
    m.files.push_back("Old/gone.txt");
    m.folders.push_back("Old");
    m.Save(installDir_ / kManifestName);

    auto d = State();
    ASSERT_EQ(d->Mode, 2);
    RunMode(*d, 2);
    ASSERT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_NE(Slurp(installDir_ / "Help" / "DuROD.html"), "edited");
    EXPECT_FALSE(fs::exists(installDir_ / "Old"));
    // The replaced files went to the trash, recorded with where they came from.
    fs::path trash = root_ / "data" / "Trash";
    EXPECT_EQ(Slurp(trash / "files" / "DuROD.html"), "edited");
    EXPECT_THAT(Slurp(trash / "info" / "DuROD.html.trashinfo"),
                HasSubstr("Path=" + (installDir_ / "Help").string().replace(
                                        (installDir_ / "Help").string().find(' '), 1, "%20") +
                          "/DuROD.html\n"));
    EXPECT_EQ(Slurp(trash / "files" / "gone.txt"), "from an older version");

    // An older recorded version makes the next run an update, which records the new version.
    Reg().SetString(Root::LocalMachine, kRegistryKey, "InstalledVersion", "2.3.0 Standard");
    d = State();
    ASSERT_EQ(d->Mode, 1);
    RunMode(*d, 1);
    ASSERT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstalledVersion"),
              "2.4.0 Professional Edition");
    EXPECT_EQ(FilesOnly(Tree(menuDir_)).size(), 9u);
    EXPECT_EQ(State()->Mode, 2);
}

TEST_F(EngineTest, UninstallRemovesItsOwnAndKeepsForeignFiles) {
    InstallOnce();
    Write(installDir_ / "Help" / "my notes.txt", "mine");
    Write(menuDir_ / "Other.desktop", "[Desktop Entry]\n");
    auto d = State();
    std::vector<std::string> shown = RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_FALSE(d->Installed);
    EXPECT_THAT(shown, ::testing::ElementsAre(
                           "Unregistering component in registry...", "Completed",
                           "Delete component files...", "Completed",
                           "Delete Start menu Program Folder...", "Completed",
                           HasSubstr("is kept: it holds files"), "",
                           "Uninstall completed. Press Next to complete uninstall."));
    // Only the foreign file and the folders leading to it stay.
    EXPECT_EQ(Tree(installDir_), (std::vector<std::string>{"Help/", "Help/my notes.txt"}));
    EXPECT_EQ(Tree(menuDir_), std::vector<std::string>{"Other.desktop"});
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
    // Shortcuts go to the trash; the log holds the operating-system line marked with code 1.
    EXPECT_TRUE(fs::exists(root_ / "data" / "Trash" / "files" / "Tessaly ActiveX Help.desktop"));
    EXPECT_EQ(last_.log.back(), "Uninstall completed. Press Next to complete uninstall.");
    ASSERT_GE(last_.log.size(), 2u);
    EXPECT_EQ(last_.log[0].rfind("\x01Linux ", 0), 0u) << last_.log[0];
    EXPECT_EQ(last_.log[1], "");
    EXPECT_EQ(Slurp(env_.logDir / "install.log").substr(0, 7), "\x01Linux ");

    // Without anything foreign, the folders the installer made go too.
    fs::remove_all(root_ / "programs");
    fs::remove_all(env_.programsPath / "Dorvane");
    InstallOnce();
    d = State();
    RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded);
    EXPECT_FALSE(fs::exists(root_ / "programs" / "Dorvane"));
    EXPECT_FALSE(fs::exists(env_.programsPath / "Dorvane"));
    EXPECT_EQ(State()->Mode, 0);
}

// A file the user changed after it was installed is theirs now: uninstall keeps it and says so,
// and removes the rest; so does a module that is not the one placed, which is not run.
TEST_F(EngineTest, UninstallKeepsAndNamesFilesThatNoLongerHoldWhatWasPlaced) {
    InstallOnce();
    Write(installDir_ / "Help" / "DuROD.html", "the user's own help");
    Write(installDir_ / "Tessaly.url", "");  // emptied: the same name, other content
    ::setenv("TESSALY_TEST_MODULE_FAIL", "unregister", 1);  // it would say so if it ran
    fs::copy_file(installDir_ / "TessalyXControls.ocx", root_ / "module");
    {
        std::ofstream(root_ / "module", std::ios::binary | std::ios::app) << "tail";
    }
    fs::rename(root_ / "module", installDir_ / "TessalyXControls.ocx");
    auto d = State();
    RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_THAT(last_.log, ::testing::Contains(HasSubstr("is not the one the installer placed")));
    EXPECT_THAT(last_.log, ::testing::Not(::testing::Contains(HasSubstr("failed"))));
    for (const char* rel : {"Help/DuROD.html", "Tessaly.url", "TessalyXControls.ocx"})
        EXPECT_THAT(last_.log, ::testing::Contains(HasSubstr(
                                   "\"" + (installDir_ / rel).string() + "\" was changed since")))
            << rel;
    EXPECT_EQ(FilesOnly(Tree(installDir_)),
              (std::vector<std::string>{"Help/DuROD.html", "Tessaly.url", "TessalyXControls.ocx"}));
    EXPECT_EQ(Slurp(installDir_ / "Help" / "DuROD.html"), "the user's own help");
    // Its registration went by the keys the list names.
    EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
}

// An installation whose lists were written before ids and content hashes (no id; files as
// "F <path>"; the kept copy naming the folder by its numbers) is still uninstalled: its module,
// whose content nothing recorded, is not run, its registration goes by its keys, and its files,
// which nothing says are still what was placed, go to the trash, not away.
TEST_F(EngineTest, AnInstallationWithAnOlderListGoesToTheTrashAndItsModuleIsNotRun) {
    InstallOnce();
    auto older = [](const std::string& text) {
        std::string out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("I ", 0) == 0) continue;
            if (line.rfind("P ", 0) == 0) {
                const std::size_t path = line.find(' ', line.find(' ', 2) + 1) + 1;
                line = "F " + line.substr(path);
            }
            out += line + "\n";
        }
        return out;
    };
    const fs::path kept = env_.logDir / "installed-manifest";
    std::string copy = older(Slurp(kept));
    copy.insert(copy.find('\n') + 1, "# folder 2049 1234567\n");
    Write(kept, copy);
    Write(installDir_ / kManifestName, older(Slurp(installDir_ / kManifestName)));
    ::setenv("TESSALY_TEST_MODULE_FAIL", "unregister", 1);  // it would say so if it ran
    auto d = State();
    RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_THAT(last_.log, ::testing::Contains(HasSubstr("has no record of what the component")));
    EXPECT_THAT(last_.log, ::testing::Not(::testing::Contains(HasSubstr("failed"))));
    EXPECT_FALSE(fs::exists(root_ / "programs" / "Dorvane"));
    EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    const fs::path trash = root_ / "data" / "Trash" / "files";
    for (const char* name : {"TessalyXControls.ocx", "DuROD.html", "tessaly_demo.db"})
        EXPECT_TRUE(fs::is_regular_file(trash / name)) << name;
}

TEST_F(EngineTest, AForeignNonEmptyTargetIsRefused) {
    Write(installDir_ / "report.doc", "someone else's");
    auto d = State();
    std::vector<std::string> shown = RunMode(*d, 0);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(WithoutOsLine(shown),
                ::testing::ElementsAre(HasSubstr("holds files that this installer did not place"),
                                       "Nothing was installed."));
    EXPECT_EQ(Tree(installDir_), std::vector<std::string>{"report.doc"});
    EXPECT_EQ(Tree(env_.programsPath), std::vector<std::string>{});
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
}

TEST_F(EngineTest, FolderNamesThatLeaveTheirBaseAreRefused) {
    struct Case {
        const char* id;
        std::string installDir, startFolder;
        const char* message;
    };
    const Case cases[] = {
        {"start-dotdot", installDir_.string(), "Dorvane\\..\\..\\..", "must not contain \"..\""},
        {"start-dotdot-slash", installDir_.string(), "a/../../b", "must not contain \"..\""},
        {"start-absolute", installDir_.string(), "/etc", "not an absolute path"},
        {"start-absolute-backslash", installDir_.string(), "\\etc", "not an absolute path"},
        {"dir-dotdot", (root_ / "programs" / ".." / "x").string(), "S", "must not contain"},
        {"dir-relative", "relative/dir", "S", "is not an absolute path"},
        {"dir-empty", "", "S", "No installation folder"},
        {"dir-root", "/", "S", "cannot be the root folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto d = State();
        d->InstallDir = c.installDir;
        d->StartFolder = c.startFolder;
        std::vector<std::string> shown = RunMode(*d, 0);
        EXPECT_FALSE(d->Succeeded);
        ASSERT_FALSE(WithoutOsLine(shown).empty());
        EXPECT_THAT(WithoutOsLine(shown)[0], HasSubstr(c.message));
        ExpectNothingInstalled();
        EXPECT_FALSE(fs::exists(root_ / "x"));
    }
}

TEST_F(EngineTest, ARegistrationFailureLeavesNoRecordAndNoFiles) {
    ::setenv("TESSALY_TEST_MODULE_FAIL", "register", 1);
    auto d = State();
    std::vector<std::string> shown = RunMode(*d, 0);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_FALSE(d->Installed);
    EXPECT_THAT(shown, ::testing::Contains(HasSubstr("Registering the component failed")));
    EXPECT_THAT(shown, ::testing::Contains(HasSubstr("was undone")));
    EXPECT_THAT(last_.log, ::testing::Contains(HasSubstr("DllRegisterServer")));  // the tool's message
    ExpectNothingInstalled();
}

TEST_F(EngineTest, AFailedUpdateRestoresTheEarlierInstallation) {
    InstallOnce();
    Write(installDir_ / "Help" / "DuROD.html", "the earlier help");
    std::vector<std::string> before = Tree(installDir_);
    Reg().SetString(Root::LocalMachine, kRegistryKey, "InstalledVersion", "2.3.0 Standard");
    auto d = State();
    ASSERT_EQ(d->Mode, 1);
    ::setenv("TESSALY_TEST_MODULE_FAIL", "register", 1);
    RunMode(*d, 1);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_EQ(Tree(installDir_), before);
    EXPECT_EQ(Slurp(installDir_ / "Help" / "DuROD.html"), "the earlier help");
    EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstalledVersion"),
              "2.3.0 Standard");
    EXPECT_EQ(FilesOnly(Tree(menuDir_)).size(), 9u);
}

TEST_F(EngineTest, ACorruptArchiveIsAClearErrorWithNothingPlaced) {
    fs::path pkg = root_ / "pkg";
    fs::create_directories(pkg);
    fs::copy_file(fs::path(TESSALY_PACKAGE_DIR) / "version", pkg / "version");
    fs::copy_file(fs::path(TESSALY_PACKAGE_DIR) / "regsvr32", pkg / "regsvr32");
    // A real archive cut in half: tar extracts some members before it fails.
    std::string whole = Slurp(fs::path(TESSALY_PACKAGE_DIR) / "data.arc");
    Write(pkg / "data.arc", whole.substr(0, whole.size() / 2));
    env_.packageDir = pkg;
    auto d = State();
    std::vector<std::string> shown = RunMode(*d, 0);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(WithoutOsLine(shown),
                ElementsAreArray({"Delete old files...", "Extracting component files...",
                                  "Error extracting component files from archive.",
                                  "Archive damaged."}));
    ExpectNothingInstalled();

    // An archive holding a link is refused the same way.
    fs::path tree = root_ / "evil";
    fs::create_directories(tree);
    fs::create_symlink("/etc/passwd", tree / "TessalyXControls.ocx");
    std::string cmd = "tar -czf '" + (pkg / "data.arc").string() + "' -C '" + tree.string() +
                      "' TessalyXControls.ocx";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    d = State();
    shown = RunMode(*d, 0);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(shown, ::testing::Contains("Archive damaged."));
    EXPECT_THAT(last_.log, ::testing::Contains(HasSubstr("neither a file nor a folder")));
    ExpectNothingInstalled();
}

TEST_F(EngineTest, UninstallReportsWhatFailed) {
    InstallOnce();
    ::setenv("TESSALY_TEST_MODULE_FAIL", "unregister", 1);
    auto d = State();
    std::vector<std::string> shown = RunMode(*d, 3);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(shown, ::testing::Contains(HasSubstr("Unregistering the component failed")));
    // The files still go and the record with them, so a broken module cannot lock the
    // installer in maintenance.
    EXPECT_FALSE(fs::exists(installDir_));
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));

    // A record whose folder holds no list of installed files: nothing is removed, the run fails.
    ::unsetenv("TESSALY_TEST_MODULE_FAIL");
    Write(installDir_ / "keep.txt", "x");
    Reg().Update(Root::LocalMachine, [&](tessaly::registry::Hive& h) {
        h.SetString(kRegistryKey, "InstallDir", installDir_.string());
        h.SetString(kRegistryKey, "StartFolder", "S");
        h.SetString(kRegistryKey, "InstalledVersion", "2.4.0 Professional");
    });
    d = State();
    ASSERT_EQ(d->Mode, 2);
    shown = RunMode(*d, 3);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(shown, ::testing::Contains(HasSubstr("no component files were removed")));
    EXPECT_EQ(Slurp(installDir_ / "keep.txt"), "x");
    EXPECT_EQ(State()->Mode, 0);  // the dead record went
}

TEST_F(EngineTest, FolderChecksForTheWizardAgreeWithTheEngine) {
    struct Case {
        const char* id;
        std::string folder;
        bool accepted;
    };
    const Case startCases[] = {
        {"default", "Dorvane\\Tessaly ActiveX Edition", true},
        {"slashes", "Dorvane/Tessaly", true},
        {"empty-is-the-menu-itself", "", true},
        {"dots-in-names", "a..b\\.hidden", true},
        {"dotdot", "a\\..", false},
        {"dot", "./a", false},
        {"absolute", "/a", false},
        {"control", "a\tb", false},
    };
    for (const auto& c : startCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(CheckStartFolder(c.folder).empty(), c.accepted) << CheckStartFolder(c.folder);
    }
    // An earlier installation of this installer is accepted, also with the user's own files
    // beside it (only the manifest's entries are ever removed); a folder without one that
    // holds a foreign file is not.
    EXPECT_EQ(CheckInstallDir(installDir_.string()), "");
    InstallOnce();
    EXPECT_EQ(CheckInstallDir(installDir_.string() + "/"), "");
    Write(installDir_ / "Demos" / "theirs.txt", "x");
    EXPECT_EQ(CheckInstallDir(installDir_.string()), "");
    fs::remove(installDir_ / kManifestName);
    EXPECT_THAT(CheckInstallDir(installDir_.string()),
                HasSubstr("holds files that this installer did not place"));
    EXPECT_THAT(CheckInstallDir((installDir_ / "Help" / "DuROD.html").string()),
                HasSubstr("DuROD.html\" is a file, not a folder."));
    // A path through a file is refused with the level that is no folder, as the engine does.
    EXPECT_THAT(CheckInstallDir((installDir_ / "Help" / "DuROD.html" / "Tessaly").string()),
                HasSubstr("cannot be used: \"" + (installDir_ / "Help" / "DuROD.html").string() +
                          "\" is a file, not a folder."));
    EXPECT_THAT(CheckInstallDir("/tmp/../etc"), HasSubstr("must not contain"));
    // A path the system cannot take whole, with the files below it.
    const std::string deep = "/" + std::string(200, 'd');
    std::string long_path;
    while (long_path.size() < 4096) long_path += deep;
    EXPECT_THAT(CheckInstallDir(long_path), HasSubstr("Choose a shorter path."));
    EXPECT_THAT(CheckInstallDir(long_path.substr(0, 4080)), HasSubstr("Choose a shorter path."));
    EXPECT_THAT(CheckInstallDir(long_path.substr(0, 2000)), ::testing::Not(HasSubstr("shorter")));
}

TEST_F(EngineTest, WhatCannotBeRemovedKeepsTheRecordForALaterUninstall) {
    InstallOnce();
    // A listed file that became a non-empty folder cannot be deleted as a file.
    fs::path help = installDir_ / "Help" / "DuROD.html";
    fs::remove(help);
    Write(help / "inside.txt", "x");
    auto d = State();
    std::vector<std::string> shown = RunMode(*d, 3);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(shown, ::testing::Contains(HasSubstr("Cannot delete \"" + help.string())));
    EXPECT_TRUE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    EXPECT_TRUE(fs::exists(installDir_ / kManifestName));
    EXPECT_FALSE(fs::exists(installDir_ / "TessalyXControls.ocx"));  // the rest went

    // Once the obstacle is gone, uninstalling again finishes the job.
    fs::remove_all(help);
    d = State();
    ASSERT_EQ(d->Mode, 2);
    RunMode(*d, 3);
    // The module was already gone: its registration goes by the keys the manifest names.
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
    EXPECT_FALSE(fs::exists(root_ / "programs" / "Dorvane"));
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
}

TEST_F(EngineTest, AnAbortFromALineCallbackStopsTheExtractionAndUndoesIt) {
    auto d = State();
    TCompiler engine(*d);
    engine.OnCaptureLine = [](const std::string& line, bool& abort) {
        if (line == "TessalyXControls.ocx") abort = true;  // tar's first member
    };
    EXPECT_FALSE(engine.Install());
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(engine.Log, ::testing::Contains("The extraction was stopped on request."));
    ExpectNothingInstalled();
    // The flag is the run's own: the next run starts afresh.
    engine.OnCaptureLine = nullptr;
    EXPECT_TRUE(engine.Install());
    EXPECT_TRUE(d->Succeeded);
}

TEST_F(EngineTest, UninstallRemovesTheParentKeysItMadeWhenTheyAreLeftEmpty) {
    struct Case {
        const char* id;
        std::function<void()> before, after;  // the registry before the install, after it
        bool dorvaneStays, softwareStays;
    };
    const std::string other = "Software\\Dorvane\\Other Product";
    const Case cases[] = {
        {"made-by-the-installer", [] {}, [] {}, false, false},
        {"other-content-beside", [] {},
         [&] { Reg().SetString(Root::LocalMachine, other, "Path", "/opt/other"); }, true, true},
        {"there-before", [&] { Reg().CreateKey(Root::LocalMachine, "Software\\Dorvane"); }, [] {},
         true, true},
        {"only-software-there-before", [&] { Reg().CreateKey(Root::LocalMachine, "Software"); },
         [] {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Reg().DeleteTree(Root::LocalMachine, "Software");
        c.before();
        InstallOnce();
        // An update carries what the first installation made on to the next manifest.
        MakeOlder();
        auto d = State();
        RunMode(*d, 1);
        ASSERT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        c.after();
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        EXPECT_EQ(Reg().KeyExists(Root::LocalMachine, "Software\\Dorvane"), c.dorvaneStays);
        EXPECT_EQ(Reg().KeyExists(Root::LocalMachine, "Software"), c.softwareStays);
        if (std::string(c.id) == "other-content-beside") {
            EXPECT_EQ(Reg().GetString(Root::LocalMachine, other, "Path"), "/opt/other");
        }
    }
}

TEST_F(EngineTest, ADamagedJournalStopsTheRunWithItsNameAndChangesNothing) {
    Write(env_.logDir / "setup-journal", "A install\nI /somewhere\nf ../../etc/passwd\n");
    auto d = State();
    std::vector<std::string> shown = RunMode(*d, 0);
    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(WithoutOsLine(shown),
                ::testing::ElementsAre(::testing::AllOf(HasSubstr("damaged setup journal"),
                                                        HasSubstr("setup-journal, line 3")),
                                       "Nothing was installed."));
    ExpectNothingInstalled();
    EXPECT_TRUE(fs::exists(env_.logDir / "setup-journal")) << "left for the user to look at";
}

TEST_F(EngineTest, ALineAddedToTheLogReplacesTheFileAndNeverWritesThroughALink) {
    const fs::path log = env_.logDir / "install.log";
    fs::create_directories(env_.logDir);
    Write(root_ / "outside" / "victim", "outside");
    Write(root_ / "outside" / "hard", "outside, hard-linked");

    Write(log, "first\r\n");
    TCompiler::AppendToLogFile(log, "second");
    EXPECT_EQ(Slurp(log), "first\r\nsecond\r\n");

    fs::remove(log);
    fs::create_symlink(root_ / "outside" / "victim", log);
    TCompiler::AppendToLogFile(log, "line");
    EXPECT_FALSE(fs::is_symlink(log));
    EXPECT_EQ(Slurp(log), "line\r\n");

    fs::remove(log);
    fs::create_hard_link(root_ / "outside" / "hard", log);
    TCompiler::AppendToLogFile(log, "line");
    EXPECT_EQ(Slurp(log), "line\r\n");
    EXPECT_EQ(Slurp(root_ / "outside" / "victim"), "outside");
    EXPECT_EQ(Slurp(root_ / "outside" / "hard"), "outside, hard-linked");

    // What cannot be read whole is not saved over.
    fs::remove(log);
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    EXPECT_THROW(TCompiler::AppendToLogFile(log, "line"), std::runtime_error);
    EXPECT_TRUE(fs::is_fifo(log));
}

TEST_F(EngineTest, AFailedExtractionSaysItsCause) {
    // The package's own tar stands in for the tool failing in ways that cannot be made on cue.
    struct Case {
        const char* id;
        const char* script;
        const char* cause;
    };
    const Case cases[] = {
        {"disk-full",
         "echo 'tar: Help/DuROD.html: Cannot write: No space left on device' >&2; exit 2",
         "No space left on device: the files do not fit into"},
        {"killed", "kill -9 $$", "The archive tool tar was stopped before it finished."},
        {"damaged", "echo 'gzip: stdin: unexpected end of file' >&2; exit 2", "Archive damaged."},
    };
    fs::path pkg = root_ / "pkg";
    fs::create_directories(pkg);
    for (const char* f : {"data.arc", "version", "regsvr32"})
        fs::copy_file(fs::path(TESSALY_PACKAGE_DIR) / f, pkg / f);
    env_.packageDir = pkg;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Write(pkg / "tar", std::string("#!/bin/sh\n") + c.script + "\n");
        fs::permissions(pkg / "tar", fs::perms::owner_all);
        auto d = State();
        std::vector<std::string> shown = WithoutOsLine(RunMode(*d, 0));
        EXPECT_FALSE(d->Succeeded);
        ASSERT_GE(shown.size(), 4u);
        EXPECT_EQ(shown[2], "Error extracting component files from archive.");
        EXPECT_THAT(shown[3], HasSubstr(c.cause));
        ExpectNothingInstalled();
    }
}

// The installed help page says what the control does now: each member's row names its current
// behaviours and none it no longer has, and the introduction the rules every member keeps.
TEST_F(EngineTest, TheInstalledHelpPageNamesTheControlsCurrentBehaviours) {
    InstallOnce();
    const std::string page = Slurp(installDir_ / "Help" / "DuROD.html");
    auto row = [&](const std::string& id) {
        const std::size_t at = page.find("<tr id=\"" + id + "\">");
        return at == std::string::npos ? std::string() : page.substr(at, page.find("</tr>", at) - at);
    };
    const struct {
        const char* Id;
        std::vector<std::string> Says, SaysNot;
    } rows[] = {
        {"ITessalyX.QuoteAllIdentifiers", {"keeps the current query"}, {"discards"}},
        {"ITessalyX.SQL",
         {"<code>S_FALSE</code>", "cannot describe a source", "NUL", "line and column",
          "saves the statement written last"},
         {}},
        {"ITessalyX.ConnectionString",
         {"without its password", "Persist Security Info=True", "<code>Command Timeout</code>",
          "<code>Connect Timeout</code>", "10 when not given"},
         {}},
        {"ITessalyX.LoginPrompt", {"login dialog", "neither stored nor shown"},
         {"when the connection string has none"}},
        {"ITessalyX.ColumnsPaneHeight", {"below 60"}, {}},
        {"ITessalyXEvents.OnPaint", {"right after the paint"}, {}},
        {"ITessalyXEvents.OnSQLChanged", {"a layout format changed"}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Id);
        const std::string text = row(r.Id);
        ASSERT_FALSE(text.empty());
        for (const std::string& says : r.Says) EXPECT_THAT(text, HasSubstr(says));
        for (const std::string& not_ : r.SaysNot)
            EXPECT_EQ(text.find(not_), std::string::npos) << not_;
    }
    const std::string intro = page.substr(0, page.find("<h2"));
    for (const char* rule : {"<code>RPC_E_WRONG_THREAD</code>", "1 MiB of UTF-8", "fails as busy",
                             "inside any event"})
        EXPECT_THAT(intro, HasSubstr(rule));
}

TEST_F(EngineTest, EveryLinkOfTheInstalledHelpPageLeadsSomewhere) {
    InstallOnce();
    const std::string page = Slurp(installDir_ / "Help" / "DuROD.html");
    std::set<std::string> ids, targets;
    for (std::size_t at = page.find(" id=\""); at != std::string::npos;
         at = page.find(" id=\"", at + 1))
        ids.insert(page.substr(at + 5, page.find('"', at + 5) - at - 5));
    for (std::size_t at = page.find("href=\"#"); at != std::string::npos;
         at = page.find("href=\"#", at + 1))
        targets.insert(page.substr(at + 7, page.find('"', at + 7) - at - 7));
    EXPECT_TRUE(targets.count("OLE_COLOR"));
    for (const auto& t : targets) EXPECT_TRUE(ids.count(t)) << "#" << t;
}
