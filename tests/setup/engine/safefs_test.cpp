// Removing a tree below a trusted folder: links inside go as links (their targets stay), and a
// tree deeper than the descriptors a process may hold open goes whole.
#include "setup/engine/SafeFs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace tessaly::setup;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/safefs-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Folders "d/d/d/..." `depth` levels below `root`, made through descriptors: the path is longer
// than any path the system takes whole.
void MakeDeep(const fs::path& root, int depth) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        if (i % 97 == 0) {
            int f = ::openat(next, "file", O_WRONLY | O_CREAT, 0644);
            ::close(f);
        }
        fd = next;
    }
    ::close(fd);
}

TEST(SafeFs, RemoveTreeTakesLinksAsLinksAndTreesOfAnyDepth) {
    TempDir tmp;
    const fs::path root = tmp.path / "root";
    const fs::path outside = tmp.path / "outside";
    fs::create_directories(root / "tree" / "a" / "b");
    fs::create_directories(outside / "keep");
    std::ofstream(outside / "keep" / "f.txt") << "the user's";
    std::ofstream(root / "tree" / "a" / "b" / "x") << "ours";
    fs::create_symlink(outside / "keep", root / "tree" / "a" / "to-folder");
    fs::create_symlink(outside / "keep" / "f.txt", root / "tree" / "a" / "b" / "to-file");
    // Deeper than the process may hold descriptors open at once while it removes.
    MakeDeep(root / "tree" / "a", 400);

    const TFolder folder = TFolder::Open(root);
    ASSERT_TRUE(folder.Valid());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    folder.RemoveTree("tree");
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
    EXPECT_TRUE(fs::exists(root));
    EXPECT_TRUE(fs::is_regular_file(outside / "keep" / "f.txt"));
    std::ifstream in(outside / "keep" / "f.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the user's");
}

}  // namespace
