// Links planted in the install and menu folders, through every run of the engine: a folder of
// the manifest replaced by a link to an outside folder holding files named like its entries,
// the program (menu) folder a link, a file of the manifest a link, and a folder of the manifest
// a link to the install folder itself. Whatever the run, nothing outside the install and menu
// folders changes (a snapshot of content and times), nor any file of the user's in the install
// folder; update and reinstall end in a working installation, uninstall in none.
#include <gmock/gmock.h>

#include <regex>

#include "engine_fixture.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
namespace fs = std::filesystem;

namespace {

enum class Action { Install, Update, Reinstall, Uninstall };

// Where an attack plants its links.
struct Places {
    fs::path installDir, menuDir, logDir, outside, trash;
};

struct Attack {
    const char* id;
    // Puts the link in place (the installation, when there is one, is already made).
    void (*plant)(const Places& at);
    // A new installation refuses the folder (the link is in the install folder) instead of
    // installing beside it.
    bool refusesNewInstall = true;
    // What the attack leaves in the menu folder, relative to it: not the installer's.
    std::vector<std::string> leftInMenu = {};
    // A hard link to an outside file is replaced: the file loses a link, which changes its
    // change time; its content and modification time still must not change.
    bool outsideLosesALink = false;
    // What must still exist after every run (a file of the user's the installer replaced).
    bool (*kept)(const Places& at) = nullptr;
    // What an uninstall keeps in the install folder as the user's: a link put where the
    // installer placed a file is not that file, so it is not removed.
    std::vector<std::string> keptByUninstall = {};
};

// Whether a file with this content is in the trash.
bool InTrash(const Places& at, const std::string& content) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(at.trash, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text == content) return true;
        }
    return false;
}

const char* const kOwnEntry = "[Desktop Entry]\nName=My own help\nExec=my-help\n";

void Bait(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

void Replace(const fs::path& what, const fs::path& linkTo) {
    fs::remove_all(what);
    fs::create_directories(what.parent_path());
    fs::create_symlink(linkTo, what);
}

void HardLink(const fs::path& what, const fs::path& to) {
    fs::remove_all(what);
    fs::create_directories(what.parent_path());
    fs::create_hard_link(to, what);
}

// The temporary names a writer of the shortcuts with a fixed temporary would use.
const char* const kGuessedTemporaries[] = {".Tessaly ActiveX Help.desktop.tmp",
                                          ".Tessaly Web Site.desktop.tmp"};

const Attack kAttacks[] = {
    {"folder-link",
     [](const Places& at) {
         for (const char* name : {"VCDemo.sql", "VBDemo.sql", "CSDemo.sql", "mine.txt"})
             Bait(at.outside / "compiled" / name, std::string("the user's ") + name);
         Replace(at.installDir / "Demos" / "Compiled", at.outside / "compiled");
     }},
    {"menu-link",
     [](const Places& at) {
         Bait(at.outside / "menu" / "Tessaly ActiveX Help.desktop", "the user's own entry");
         Bait(at.outside / "menu" / "other.desktop", "another entry");
         Replace(at.menuDir, at.outside / "menu");
     }},
    {"file-link",
     [](const Places& at) {
         Bait(at.outside / "help.html", "the user's page");
         Replace(at.installDir / "Help" / "DuROD.html", at.outside / "help.html");
     },
     true,
     {},
     false,
     nullptr,
     {"Help/", "Help/DuROD.html"}},
    {"link-to-the-install-folder",
     [](const Places& at) {
         // Files of the user's named like what the manifest has under the linked folder.
         Bait(at.installDir / "tessaly_demo.db", "the user's database");
         Bait(at.installDir / "Compiled" / "VCDemo.sql", "the user's statement");
         Replace(at.installDir / "Demos", at.installDir);
     }},
    {"log-symlink",
     [](const Places& at) {
         Bait(at.outside / "passwd", "root:x:0:0");
         Replace(at.logDir / "install.log", at.outside / "passwd");
     },
     false},
    {"log-hardlink",
     [](const Places& at) {
         Bait(at.outside / "shadow", "root:*:1");
         HardLink(at.logDir / "install.log", at.outside / "shadow");
     },
     false,
     {},
     true},
    {"shortcut-temporary-symlink",
     [](const Places& at) {
         Bait(at.outside / "profile", "the user's profile");
         for (const char* tmp : kGuessedTemporaries)
             Replace(at.menuDir / tmp, at.outside / "profile");
     },
     false,
     {kGuessedTemporaries[0], kGuessedTemporaries[1]}},
    {"shortcut-temporary-hardlink",
     [](const Places& at) {
         Bait(at.outside / "bashrc", "the user's bashrc");
         for (const char* tmp : kGuessedTemporaries)
             HardLink(at.menuDir / tmp, at.outside / "bashrc");
     },
     false,
     {kGuessedTemporaries[0], kGuessedTemporaries[1]}},
    {"own-menu-entry",
     [](const Places& at) {
         // The user's own entry under a shortcut's name, in the program folder.
         fs::remove(at.menuDir / "Tessaly ActiveX Help.desktop");
         Bait(at.menuDir / "Tessaly ActiveX Help.desktop", kOwnEntry);
     },
     false,
     {},
     false,
     [](const Places& at) { return InTrash(at, kOwnEntry); }},
};

const char* ActionName(Action a);

void PrintTo(Action a, std::ostream* os) { *os << ActionName(a); }

const char* ActionName(Action a) {
    switch (a) {
    case Action::Install: return "install";
    case Action::Update: return "update";
    case Action::Reinstall: return "reinstall";
    case Action::Uninstall: break;
    }
    return "uninstall";
}

class LinkAttack : public EngineWorld,
                   public ::testing::WithParamInterface<std::tuple<int, Action>> {
protected:
    // The outside folder and the user's files in the install folder (the files planted there,
    // which are not the installer's); their snapshot must never change.
    std::string Guarded(const Attack& attack) {
        std::string out = Snapshot(root_ / "outside");
        if (attack.outsideLosesALink) out = std::regex_replace(out, std::regex(" c[0-9.]+"), "");
        for (const char* mine : {"tessaly_demo.db", "Compiled"})
            if (fs::exists(fs::symlink_status(installDir_ / mine)))
                out += Snapshot(installDir_ / mine);
        return out;
    }

    // Nothing of the installer's left: no registry record, no shortcut or menu folder of its
    // own, and of the install folder at most the user's files. `usersMenu`: the program
    // folder was the user's before the installer came, and stays.
    void ExpectNothingOfOurs(const Attack& attack, bool usersMenu = false,
                             const std::vector<std::string>& usersInInstall = {}) {
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
        // A file of the user's the installer replaced went to the trash, so nothing stays in
        // the menu but what the attack left there: without that, the folders the installer
        // made go too.
        if (attack.leftInMenu.empty() && !usersMenu) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(env_.programsPath / "Dorvane")))
                << ::testing::PrintToString(Tree(env_.programsPath));
        } else {
            std::vector<std::string> left = attack.leftInMenu, found;
            std::sort(left.begin(), left.end());
            std::error_code ec;
            for (fs::directory_iterator it(menuDir_, ec), end; !ec && it != end; it.increment(ec))
                found.push_back(it->path().filename().string());
            std::sort(found.begin(), found.end());
            EXPECT_EQ(found, left);
            if (usersMenu) {
                EXPECT_TRUE(fs::is_directory(fs::symlink_status(menuDir_)));
            }
        }
        for (const auto& entry : Tree(installDir_))
            EXPECT_TRUE(entry == "tessaly_demo.db" || entry.rfind("Compiled", 0) == 0 ||
                        std::count(usersInInstall.begin(), usersInInstall.end(), entry))
                << entry;
    }
};

TEST_P(LinkAttack, NothingOutsideChanges) {
    const Attack& attack = kAttacks[std::get<0>(GetParam())];
    const Action action = std::get<1>(GetParam());
    fs::create_directories(root_ / "outside");
    if (action != Action::Install) InstallOnce();
    const Places at{installDir_, menuDir_, env_.logDir, root_ / "outside",
                    root_ / "data" / "Trash"};
    attack.plant(at);
    const std::string before = Guarded(attack);
    // A program folder the attack made before the first installation is the user's.
    const bool usersMenu =
        action == Action::Install && fs::exists(fs::symlink_status(env_.programsPath / "Dorvane"));

    auto d = State();
    switch (action) {
    case Action::Install:
        RunMode(*d, 0);
        if (attack.refusesNewInstall) {
            // A new installation meets the link in a folder it does not own: it refuses.
            EXPECT_FALSE(d->Succeeded);
            EXPECT_THAT(last_.log, ::testing::Contains("Nothing was installed."));
            EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
            break;
        }
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        EXPECT_EQ(Guarded(attack), before) << "after install";
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        ExpectNothingOfOurs(attack, usersMenu);
        break;
    case Action::Update:
    case Action::Reinstall:
        if (action == Action::Update) MakeOlder();
        d = State();
        RunMode(*d, action == Action::Update ? 1 : 2);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        // The links where the manifest has folders went, as links; real folders took their place.
        EXPECT_FALSE(fs::is_symlink(menuDir_));
        EXPECT_EQ(FilesOnly(Tree(menuDir_)).size(), 9u + attack.leftInMenu.size());
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(installDir_ / "Help" / "DuROD.html")));
        EXPECT_TRUE(fs::is_regular_file(
            fs::symlink_status(installDir_ / "Demos" / "Compiled" / "VCDemo.sql")));
        EXPECT_EQ(Guarded(attack), before) << "after " << ActionName(action);
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        ExpectNothingOfOurs(attack);
        break;
    case Action::Uninstall:
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        // The links it kept, named for the user; the folders they keep are all that is left.
        for (const auto& entry : attack.keptByUninstall)
            if (entry.back() != '/') {
                EXPECT_TRUE(fs::is_symlink(installDir_ / entry)) << entry;
                EXPECT_THAT(last_.log, ::testing::Contains(::testing::HasSubstr(
                                           (installDir_ / entry).string() + "\" is no longer")));
                fs::remove(installDir_ / entry);
            }
        ExpectNothingOfOurs(attack, false, attack.keptByUninstall);
        break;
    }
    EXPECT_EQ(Guarded(attack), before) << "at the end";
    if (attack.kept) {
        EXPECT_TRUE(attack.kept(at)) << "the user's file is lost";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LinkAttack,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kAttacks))),
                       ::testing::Values(Action::Install, Action::Update, Action::Reinstall,
                                         Action::Uninstall)),
    [](const ::testing::TestParamInfo<std::tuple<int, Action>>& info) {
        std::string name = std::string(kAttacks[std::get<0>(info.param)].id) + "_" +
                           ActionName(std::get<1>(info.param));
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

}  // namespace

namespace {

// The install folder swapped, by whoever owns its parent, right before the archive is extracted:
// for a link to an outside folder holding a link named like the run's staging folder, which
// leads to a folder with a root-only file named like the component. Nothing outside changes,
// and the run is undone instead of installing into a folder that is no longer at its path.
using InstallFolderSwap = EngineWorld;

TEST_F(InstallFolderSwap, BeforeExtractionNothingOutsideIsWritten) {
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "install" : "update");
        const fs::path outside = root_ / ("outside" + std::to_string(mode));
        Bait(outside / "target" / "TessalyXControls.ocx", "root only");
        Bait(outside / "target" / "Help" / "DuROD.html", "root only too");
        fs::create_directories(outside / "fake");
        if (mode == 1) {
            InstallOnce();
            MakeOlder();
        }
        // The attacker's own links in "fake" come later; the victim is "target".
        const std::string before = Snapshot(outside / "target");
        const fs::path away = installDir_.string() + ".away";

        auto d = State();
        d->Mode = mode;
        TCompiler engine(*d);
        bool swapped = false;
        engine.OnStage = [&](const char* stage) {
            if (std::string(stage) != "moved-aside" || swapped) return;
            swapped = true;
            for (const auto& e : fs::directory_iterator(installDir_)) {
                const std::string name = e.path().filename().string();
                if (name.rfind(".tessaly-new-", 0) == 0)
                    fs::create_directory_symlink(outside / "target", outside / "fake" / name);
            }
            fs::rename(installDir_, away);
            fs::create_directory_symlink(outside / "fake", installDir_);
        };
        engine.Install();
        ASSERT_TRUE(swapped);
        EXPECT_FALSE(d->Succeeded);
        EXPECT_THAT(engine.Log, ::testing::Contains(::testing::HasSubstr("was replaced")));
        EXPECT_EQ(Snapshot(outside / "target"), before);
        if (mode == 0) {
            EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        }
        // What the run placed in the folder it had opened was taken back.
        for (const auto& entry : Tree(away))
            EXPECT_EQ(entry.find(".tessaly-new-"), std::string::npos) << entry;

        // The owner puts the folder back; the next run finds it as it was.
        fs::remove(installDir_);
        fs::rename(away, installDir_);
        d = State();
        RunMode(*d, d->Mode);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        EXPECT_EQ(Snapshot(outside / "target"), before);
    }
}

}  // namespace
