// What a path can hold where the installer expects a folder: the install folder and each level
// above it that the test's world holds, made a file, a FIFO, a link to an outside folder holding
// files named like the installation's, a dangling link, or a folder nobody may change, for
// install, update and uninstall. Each run goes on in a child process and must end (it is killed
// when it does not, and the row fails): with a line naming the level and its cause, or, where
// the level does not stand in the way, with the work done. Nothing outside changes (the outside
// folders, the installation moved aside, the planted entry), nothing is half-done, and once the
// level is a folder again an uninstall removes everything of the installer's.
#include <gmock/gmock.h>

#include "engine_fixture.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

enum class Kind { File, Fifo, Link, Dangling, ReadOnly };
enum class Act { Install, Update, Uninstall };

struct Row {
    Kind kind;
    int level;  // 0 the install folder, 1 its parent, 2 the install root above that
    Act act;
};

const char* KindName(Kind k) {
    switch (k) {
    case Kind::File: return "file";
    case Kind::Fifo: return "fifo";
    case Kind::Link: return "link";
    case Kind::Dangling: return "dangling_link";
    case Kind::ReadOnly: break;
    }
    return "read_only_folder";
}

const char* ActName(Act a) {
    return a == Act::Install ? "install" : a == Act::Update ? "update" : "uninstall";
}

void PrintTo(const Row& r, std::ostream* os) {
    *os << KindName(r.kind) << " at level " << r.level << ", " << ActName(r.act);
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (Kind k : {Kind::File, Kind::Fifo, Kind::Link, Kind::Dangling, Kind::ReadOnly})
        for (int level : {0, 1, 2})
            for (Act a : {Act::Install, Act::Update, Act::Uninstall}) rows.push_back({k, level, a});
    return rows;
}

// What the row's run must do: succeed, or fail with these words (naming the level when asked).
struct Expected {
    bool succeeds = false;
    std::string words = {};
    bool namesLevel = true;
    // An uninstall that finds another folder at the installation's path: what lies outside the
    // folder goes, none of the folder's files.
    bool foreignFolder = false;
};

Expected For(const Row& r) {
    switch (r.kind) {
    case Kind::File: return {false, "is a file, not a folder"};
    case Kind::Fifo: return {false, "is a FIFO, not a folder"};
    case Kind::Dangling: return {false, "is a symbolic link to a missing folder"};
    case Kind::Link:
        if (r.level == 0) return {false, "is a symbolic link, which the installer does not follow"};
        // Above the install folder a link is followed, as the system's lookup does: the folder
        // it leads to is not the installation's.
        if (r.act == Act::Uninstall)
            return {false, "is not the folder the installation was made in", false, true};
        return {false, "holds files that this installer did not place", false};
    case Kind::ReadOnly: break;
    }
    if (r.act == Act::Uninstall) return {false, "takes no changes"};
    // An update works inside the install folder alone.
    if (r.act == Act::Update && r.level > 0) return {true};
    return {false, "does not take new files"};
}

class PathTable : public EngineWorld, public ::testing::WithParamInterface<Row> {
protected:
    void TearDown() override {
        for (const auto& dir : unchangeable_) SetUnchangeable(dir, false);
        EngineWorld::TearDown();
    }

    fs::path Level(int n) const {
        fs::path p = installDir_;
        for (int i = 0; i < n; ++i) p = p.parent_path();
        return p;
    }

    // Puts the row's kind where the level is; the folder that was there (an installation's
    // level) is moved aside first.
    void Plant(const Row& r, const fs::path& level) {
        if (r.kind == Kind::ReadOnly) {
            fs::create_directories(level);
            ASSERT_TRUE(SetUnchangeable(level, true));
            unchangeable_.push_back(level);
            return;
        }
        fs::create_directories(level.parent_path());
        if (fs::exists(fs::symlink_status(level))) {
            fs::create_directories(root_ / "moved");
            fs::rename(level, root_ / "moved" / level.filename());
        }
        switch (r.kind) {
        case Kind::File: Write(level, "the user's notes"); break;
        case Kind::Fifo: ASSERT_EQ(::mkfifo(level.c_str(), 0600), 0); break;
        case Kind::Dangling: fs::create_symlink(root_ / "nowhere", level); break;
        case Kind::Link: {
            // Files named like the installation's, where the link makes the path lead.
            const fs::path target = root_ / "outside" / ("level" + std::to_string(r.level));
            const fs::path below = target / installDir_.lexically_relative(level);
            Write(below / "TessalyXControls.ocx", "the user's module");
            Write(below / "Help" / "DuROD.html", "the user's page");
            fs::create_directory_symlink(target, level);
            break;
        }
        case Kind::ReadOnly: break;
        }
    }

    // Puts the level back as the folder it was.
    void Restore(const Row& r, const fs::path& level) {
        if (r.kind == Kind::ReadOnly) {
            ASSERT_TRUE(SetUnchangeable(level, false));
            unchangeable_.clear();
            return;
        }
        fs::remove(level);
        if (fs::exists(root_ / "moved" / level.filename()))
            fs::rename(root_ / "moved" / level.filename(), level);
    }

    // The planted entry as it is, without reading a FIFO.
    static std::string Planted(const fs::path& level) {
        struct stat st {};
        if (::lstat(level.c_str(), &st) != 0) return "missing";
        if (S_ISFIFO(st.st_mode)) return "fifo";
        if (S_ISLNK(st.st_mode)) return "link " + fs::read_symlink(level).string();
        if (S_ISREG(st.st_mode)) return "file " + Slurp(level);
        return "folder";
    }

    std::string Outside() const { return Snapshot(root_ / "outside") + Snapshot(root_ / "moved"); }

    std::vector<std::string> unchangeable_;
};

TEST_P(PathTable, EachRunEndsWithItsCauseAndNothingOutsideChanges) {
    const Row r = GetParam();
    const Expected expected = For(r);
    const fs::path level = Level(r.level);
    if (r.act != Act::Install) {
        InstallOnce();
        if (r.act == Act::Update) MakeOlder();
    }
    Plant(r, level);
    if (HasFatalFailure()) return;
    const std::string outside = Outside(), planted = Planted(level);
    const std::vector<std::string> menu = Tree(env_.programsPath);

    const ChildRun run =
        RunInChild(env_, r.act == Act::Install ? 0 : r.act == Act::Update ? 1 : 3,
                   root_ / "child.log");
    ASSERT_TRUE(run.ended) << "the run did not end";
    EXPECT_EQ(run.succeeded, expected.succeeds) << run.Text();
    if (!expected.succeeds) {
        EXPECT_THAT(run.Text(), HasSubstr(expected.words));
        if (expected.namesLevel) {
            EXPECT_THAT(run.Text(), HasSubstr("\"" + level.string() + "\""));
        }
    }
    EXPECT_EQ(Outside(), outside) << "outside files changed";
    EXPECT_EQ(Planted(level), planted);

    if (r.act == Act::Install) {
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        EXPECT_EQ(Tree(env_.programsPath), menu);
        Restore(r, level);
        EXPECT_THAT(FilesOnly(Tree(root_ / "programs")), ::testing::IsEmpty());
        return;
    }
    if (!expected.succeeds && !expected.foreignFolder) {
        // Nothing half-done: the record, the registration and the shortcuts are as they were.
        EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstalledVersion"),
                  r.act == Act::Update ? "2.3.0 Standard" : "2.4.0 Professional Edition");
        EXPECT_TRUE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
        EXPECT_EQ(Tree(env_.programsPath), menu);
    }
    Restore(r, level);
    std::vector<std::string> whole = ArchiveFiles();
    whole.push_back(kManifestName);
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(FilesOnly(Tree(installDir_)), whole) << "the installation is whole";
    if (expected.foreignFolder) {
        // What lay outside the folder went with the record; the folder was left alone.
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
        EXPECT_FALSE(fs::exists(env_.programsPath / "Dorvane"));
        return;
    }
    auto d = State();
    RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    ExpectNothingInstalled();
}

INSTANTIATE_TEST_SUITE_P(Table, PathTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(KindName(info.param.kind)) + "_level" +
                                    std::to_string(info.param.level) + "_" +
                                    ActName(info.param.act);
                         });

}  // namespace
