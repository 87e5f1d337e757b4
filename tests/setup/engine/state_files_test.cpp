// The files the installer reads back, each replaced by what a user (or, for a root run with a
// user's folders, that user) can put there: a FIFO, a device, a file too large to be one of
// them, a link to a true copy elsewhere, a folder. The run goes on in a child process and must
// end (it is killed when it does not): refused with the file and its cause, the entry left as
// it was, nothing installed, removed or blocked. The files: the journal of a killed run, the
// copy of the installation's list kept in the state folder, and the list in the install folder.
#include <sys/sysmacros.h>

#include <cstring>

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "setup/engine/Journal.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

enum class Which { Journal, KeptList, List };
enum class Kind { Fifo, Device, Oversized, Link, Folder };

struct Row {
    Which which;
    Kind kind;
    int mode;  // the run that reads the file
};

const char* WhichName(Which w) {
    return w == Which::Journal ? "journal" : w == Which::KeptList ? "kept_list" : "list";
}

const char* KindName(Kind k) {
    switch (k) {
    case Kind::Fifo: return "fifo";
    case Kind::Device: return "device";
    case Kind::Oversized: return "oversized";
    case Kind::Link: return "link";
    case Kind::Folder: break;
    }
    return "folder";
}

const char* Words(Kind k) {
    switch (k) {
    case Kind::Fifo: return "is a FIFO, not a regular file";
    case Kind::Device: return "is a device, not a regular file";
    case Kind::Oversized: return "is too large";
    case Kind::Link: return "is a symbolic link";
    case Kind::Folder: break;
    }
    return "is a folder, not a regular file";
}

void PrintTo(const Row& r, std::ostream* os) {
    *os << WhichName(r.which) << " " << KindName(r.kind) << " mode " << r.mode;
}

std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (Kind k : {Kind::Fifo, Kind::Device, Kind::Oversized, Kind::Link, Kind::Folder}) {
        rows.push_back({Which::Journal, k, 0});
        rows.push_back({Which::Journal, k, 3});
        rows.push_back({Which::KeptList, k, 3});
        rows.push_back({Which::List, k, 1});
        rows.push_back({Which::List, k, 3});
    }
    return rows;
}

class StateFiles : public EngineWorld, public ::testing::WithParamInterface<Row> {
protected:
    // The entry as it is, without reading a FIFO or a device.
    static std::string Entry(const fs::path& p) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) return "missing";
        if (S_ISLNK(st.st_mode)) return "link " + fs::read_symlink(p).string();
        if (S_ISREG(st.st_mode)) return "file " + std::to_string(st.st_size);
        return "kind " + std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_ino);
    }
};

TEST_P(StateFiles, AreRefusedAtOnceWithTheirCause) {
    const Row r = GetParam();
    fs::path file;
    std::string content;  // what the file holds when it is true, for the link's target
    switch (r.which) {
    case Which::Journal:
        if (r.mode == 3) InstallOnce();
        file = tessaly::setup::TJournal::FileIn(env_.logDir);
        content = "# Tessaly setup journal\nA install\nI " + installDir_.string() + "\n";
        fs::create_directories(file.parent_path());
        break;
    case Which::KeptList:
        // The install folder was deleted by hand: the kept copy is what the uninstall reads.
        InstallOnce();
        fs::remove_all(installDir_);
        file = env_.logDir / "installed-manifest";
        content = Slurp(file);
        fs::remove(file);
        break;
    case Which::List:
        InstallOnce();
        if (r.mode == 1) MakeOlder();
        file = installDir_ / kManifestName;
        content = Slurp(file);
        fs::remove(file);
        break;
    }
    ASSERT_FALSE(content.empty());
    switch (r.kind) {
    case Kind::Fifo: ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); break;
    case Kind::Device:
        // The null device's numbers: reading it would never end.
        if (::mknod(file.c_str(), S_IFCHR | 0600, ::makedev(1, 5)) != 0)
            GTEST_SKIP() << "devices cannot be made here: " << std::strerror(errno);
        break;
    case Kind::Oversized: {
        // Far more than any such file holds, though true in its beginning.
        Write(file, content);
        ASSERT_EQ(::truncate(file.c_str(), 300 * 1024 * 1024), 0);
        break;
    }
    case Kind::Link:
        Write(root_ / "outside" / "true-copy", content);
        fs::create_symlink(root_ / "outside" / "true-copy", file);
        break;
    case Kind::Folder:
        fs::create_directories(file);
        Write(file / "inside", content);
        break;
    }
    const std::string entry = Entry(file), outside = Snapshot(root_ / "outside");
    const bool recorded = Reg().KeyExists(Root::LocalMachine, kRegistryKey);

    const ChildRun run = RunInChild(env_, r.mode, root_ / "child.log");
    ASSERT_TRUE(run.ended) << "the run did not end";
    EXPECT_FALSE(run.succeeded) << run.Text();
    EXPECT_THAT(run.Text(), HasSubstr("\"" + file.string() + "\" " + Words(r.kind)));
    EXPECT_EQ(Entry(file), entry) << "the file was replaced or removed";
    EXPECT_EQ(Snapshot(root_ / "outside"), outside);
    if (r.which == Which::KeptList) return;  // the record goes: nothing names the files
    EXPECT_EQ(Reg().KeyExists(Root::LocalMachine, kRegistryKey), recorded);
    if (recorded) {
        // Nothing was removed: the installation is whole.
        std::vector<std::string> whole = ArchiveFiles();
        if (r.which == Which::List)
            fs::remove_all(file);
        else
            whole.push_back(kManifestName);
        std::sort(whole.begin(), whole.end());
        EXPECT_EQ(FilesOnly(Tree(installDir_)), whole);
        EXPECT_TRUE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
    } else {
        EXPECT_FALSE(fs::exists(installDir_));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StateFiles, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(WhichName(info.param.which)) + "_" +
                                    KindName(info.param.kind) + "_mode" +
                                    std::to_string(info.param.mode);
                         });

}  // namespace
