// Folders swapped and made again where an installation is, by the user who owns the folders
// around it: between install and uninstall (the install folder deleted and made again, renamed
// away and replaced, the level above it replaced by a link) and at each stage of a run, through
// the engine's stage hook (the install folder renamed away and another put in its place). The
// folder that takes the installation's place is the user's: files named like installed ones,
// one that is not, and a module named like the component that records whether it was ever
// loaded. Whatever the row, that folder and an outside tree are unchanged to the byte, and the
// user's module never runs: the installer removes and runs only what it placed.
#include <gmock/gmock.h>

#include <regex>

#include "engine_fixture.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
namespace fs = std::filesystem;

namespace {

enum class When { BetweenRuns, DuringInstall, DuringUninstall };
enum class Swap { MadeAgain, RenamedAway, LevelAboveLinked };

struct Row {
    std::string id;
    When when;
    Swap swap;
    int mode = 0;              // the installing run: 0 a new installation, 2 a reinstall
    const char* stage = "";    // the stage of the run at which the swap happens
    int nth = 1;
};

void PrintTo(const Row& r, std::ostream* os) { *os << r.id; }

std::vector<Row> Rows() {
    std::vector<Row> rows = {
        {"made_again", When::BetweenRuns, Swap::MadeAgain},
        {"renamed_away_and_replaced", When::BetweenRuns, Swap::RenamedAway},
        {"level_above_linked", When::BetweenRuns, Swap::LevelAboveLinked},
        {"uninstall_before_unregistering", When::DuringUninstall, Swap::RenamedAway, 3,
         "journal", 1},
        {"uninstall_level_above_linked", When::DuringUninstall, Swap::LevelAboveLinked, 3,
         "journal", 1},
        {"install_level_above_linked_when_placed", When::DuringInstall, Swap::LevelAboveLinked,
         0, "placed"},
    };
    static const char* const kStages[] = {"begun",  "moved-aside", "extracted",
                                          "placing", "placed",     "registered",
                                          "shortcuts", "manifest-written", "committed",
                                          "recorded", "trashing"};
    for (int mode : {0, 2})
        for (const char* stage : kStages) {
            if (mode == 0 && std::string(stage) == "trashing") continue;  // nothing to trash
            std::string id =
                std::string(mode == 0 ? "install" : "reinstall") + "_swapped_when_" + stage;
            for (char& c : id)
                if (c == '-') c = '_';
            rows.push_back({id, When::DuringInstall, Swap::RenamedAway, mode, stage});
        }
    return rows;
}

class SwapTable : public EngineWorld, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        EngineWorld::SetUp();
        marker_ = root_ / "the-user's-module-ran";
        ::setenv("TESSALY_TEST_MARKER", marker_.c_str(), 1);
        Write(root_ / "outside" / "notes.txt", "the user's notes elsewhere");
        Write(root_ / "outside" / "deep" / "TessalyXControls.ocx", "not a module");
    }
    void TearDown() override {
        ::unsetenv("TESSALY_TEST_MARKER");
        EngineWorld::TearDown();
    }

    // The user's folder: two files named like installed ones, one that is not, and a module
    // named like the component.
    static void FillUsersFolder(const fs::path& dir) {
        Write(dir / "Help" / "DuROD.html", "the user's own page");
        Write(dir / "Demos" / "tessaly_demo.db", "the user's own database");
        Write(dir / "letter.txt", "the user's letter");
        fs::copy_file(MARKER_MODULE_PATH, dir / kOcxName);
    }

    // The file system gives a folder made again the numbers of the one deleted (as ext4 often
    // does): whatever the installer kept that names a folder by its device and inode numbers
    // now names the new one.
    void NewFolderGetsTheOldNumbers() {
        const fs::path kept = env_.logDir / "installed-manifest";
        if (!fs::exists(kept)) return;
        struct stat st {};
        ASSERT_EQ(::stat(installDir_.c_str(), &st), 0);
        const std::string text = Slurp(kept);
        std::ofstream(kept, std::ios::binary | std::ios::trunc)
            << std::regex_replace(text, std::regex("\n# folder [0-9]+ [0-9]+\n"),
                                  "\n# folder " + std::to_string(st.st_dev) + " " +
                                      std::to_string(st.st_ino) + "\n");
    }

    // Does the row's swap; the folder that now holds the user's files.
    void DoSwap(Swap swap) {
        switch (swap) {
        case Swap::MadeAgain:
            fs::remove_all(installDir_);
            FillUsersFolder(installDir_);
            NewFolderGetsTheOldNumbers();
            users_ = installDir_;
            break;
        case Swap::RenamedAway:
            fs::rename(installDir_, root_ / "moved-away");
            FillUsersFolder(installDir_);
            users_ = installDir_;
            break;
        case Swap::LevelAboveLinked: {
            const fs::path above = installDir_.parent_path();
            fs::rename(above, root_ / "moved-away");
            const fs::path target = root_ / "users-folders";
            FillUsersFolder(target / installDir_.filename());
            fs::create_directory_symlink(target, above);
            users_ = target;
            break;
        }
        }
        usersBefore_ = Snapshot(users_);
    }

    void RunWithSwapAt(int mode, const Row& r) {
        auto d = State();
        d->Mode = mode;
        TCompiler engine(*d);
        int reached = 0;
        engine.OnStage = [&](const char* stage) {
            if (r.stage == std::string(stage) && ++reached == r.nth) DoSwap(r.swap);
        };
        if (mode == 3)
            engine.Uninstall();
        else
            engine.Install();
        log_ = engine.Log;
        ASSERT_GE(reached, r.nth) << "the stage never came: " << ::testing::PrintToString(log_);
    }

    fs::path marker_, users_;
    std::string usersBefore_;
    std::vector<std::string> log_;
};

TEST_P(SwapTable, NothingButWhatWasPlacedIsRemovedAndNoOtherModuleRuns) {
    const Row r = GetParam();
    const std::string outside = Snapshot(root_ / "outside");
    if (r.when != When::DuringInstall || r.mode == 2) InstallOnce();
    ASSERT_FALSE(fs::exists(marker_));

    switch (r.when) {
    case When::BetweenRuns: DoSwap(r.swap); break;
    case When::DuringInstall: RunWithSwapAt(r.mode, r); break;
    case When::DuringUninstall: RunWithSwapAt(3, r); break;
    }
    if (HasFatalFailure()) return;
    EXPECT_FALSE(fs::exists(marker_)) << Slurp(marker_) << ::testing::PrintToString(log_);
    EXPECT_EQ(Snapshot(users_), usersBefore_) << ::testing::PrintToString(log_);

    // Whatever the run left, an uninstall now takes only what is the installation's.
    auto d = State();
    if (d->Installed) {
        RunMode(*d, 3);
        EXPECT_FALSE(fs::exists(marker_)) << Slurp(marker_) << ::testing::PrintToString(last_.log);
        EXPECT_EQ(Snapshot(users_), usersBefore_) << ::testing::PrintToString(last_.log);
    }
    EXPECT_EQ(Snapshot(root_ / "outside"), outside);
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
}

INSTANTIATE_TEST_SUITE_P(Table, SwapTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return info.param.id;
                         });

}  // namespace
