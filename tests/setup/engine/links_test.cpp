// Links planted in the install and menu folders, through every run of the engine: a folder of
// the manifest replaced by a link to an outside folder holding files named like its entries,
// the program (menu) folder a link, a file of the manifest a link, and a folder of the manifest
// a link to the install folder itself. Whatever the run, nothing outside the install and menu
// folders changes (a snapshot of content and times), nor any file of the user's in the install
// folder; update and reinstall end in a working installation, uninstall in none.
#include <gmock/gmock.h>

#include "engine_fixture.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
namespace fs = std::filesystem;

namespace {

enum class Action { Install, Update, Reinstall, Uninstall };

struct Attack {
    const char* id;
    // Puts the link in place (the installation, when there is one, is already made).
    void (*plant)(const fs::path& installDir, const fs::path& menuDir, const fs::path& outside);
};

void Bait(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

void Replace(const fs::path& what, const fs::path& linkTo) {
    fs::remove_all(what);
    fs::create_directories(what.parent_path());
    fs::create_symlink(linkTo, what);
}

const Attack kAttacks[] = {
    {"folder-link",
     [](const fs::path& dir, const fs::path&, const fs::path& outside) {
         for (const char* name : {"VCDemo.sql", "VBDemo.sql", "CSDemo.sql", "mine.txt"})
             Bait(outside / "compiled" / name, std::string("the user's ") + name);
         Replace(dir / "Demos" / "Compiled", outside / "compiled");
     }},
    {"menu-link",
     [](const fs::path&, const fs::path& menu, const fs::path& outside) {
         Bait(outside / "menu" / "Tessaly ActiveX Help.desktop", "the user's own entry");
         Bait(outside / "menu" / "other.desktop", "another entry");
         Replace(menu, outside / "menu");
     }},
    {"file-link",
     [](const fs::path& dir, const fs::path&, const fs::path& outside) {
         Bait(outside / "help.html", "the user's page");
         Replace(dir / "Help" / "DuROD.html", outside / "help.html");
     }},
    {"link-to-the-install-folder",
     [](const fs::path& dir, const fs::path&, const fs::path&) {
         // Files of the user's named like what the manifest has under the linked folder.
         Bait(dir / "tessaly_demo.db", "the user's database");
         Bait(dir / "Compiled" / "VCDemo.sql", "the user's statement");
         Replace(dir / "Demos", dir);
     }},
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
    std::string Guarded() {
        std::string out = Snapshot(root_ / "outside");
        for (const char* mine : {"tessaly_demo.db", "Compiled"})
            if (fs::exists(fs::symlink_status(installDir_ / mine)))
                out += Snapshot(installDir_ / mine);
        return out;
    }

    // Nothing of the installer's left: no registry record, no shortcut or menu folder of its
    // own, and of the install folder at most the user's files.
    void ExpectNothingOfOurs() {
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
        EXPECT_FALSE(fs::exists(fs::symlink_status(env_.programsPath / "Dorvane")))
            << ::testing::PrintToString(Tree(env_.programsPath));
        for (const auto& entry : Tree(installDir_))
            EXPECT_TRUE(entry == "tessaly_demo.db" || entry.rfind("Compiled", 0) == 0) << entry;
    }
};

TEST_P(LinkAttack, NothingOutsideChanges) {
    const Attack& attack = kAttacks[std::get<0>(GetParam())];
    const Action action = std::get<1>(GetParam());
    fs::create_directories(root_ / "outside");
    if (action != Action::Install) InstallOnce();
    attack.plant(installDir_, menuDir_, root_ / "outside");
    const std::string before = Guarded();

    auto d = State();
    switch (action) {
    case Action::Install:
        // A new installation meets the link in a folder it does not own: it refuses.
        RunMode(*d, 0);
        EXPECT_FALSE(d->Succeeded);
        EXPECT_THAT(last_.log, ::testing::Contains("Nothing was installed."));
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        break;
    case Action::Update:
    case Action::Reinstall:
        if (action == Action::Update) MakeOlder();
        d = State();
        RunMode(*d, action == Action::Update ? 1 : 2);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        // The links where the manifest has folders went, as links; real folders took their place.
        EXPECT_FALSE(fs::is_symlink(menuDir_));
        EXPECT_EQ(FilesOnly(Tree(menuDir_)).size(), 9u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(installDir_ / "Help" / "DuROD.html")));
        EXPECT_TRUE(fs::is_regular_file(
            fs::symlink_status(installDir_ / "Demos" / "Compiled" / "VCDemo.sql")));
        EXPECT_EQ(Guarded(), before) << "after " << ActionName(action);
        d = State();
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        ExpectNothingOfOurs();
        break;
    case Action::Uninstall:
        RunMode(*d, 3);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        ExpectNothingOfOurs();
        break;
    }
    EXPECT_EQ(Guarded(), before) << "at the end";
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
