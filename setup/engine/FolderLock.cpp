// The install folder's path, level by level, and its lock; see FolderLock.h.
#include "setup/engine/FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tessaly::setup {

namespace fs = std::filesystem;

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

// A waited-for lock finds the folder it locked moved away or removed at most this often before
// the run gives up: each try walks the path once.
constexpr int kLockTries = 16;

std::string KindOf(mode_t mode) {
    if (S_ISREG(mode)) return "a file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "of an unknown kind";
}

enum class TLevel { Folder, Missing, Bad };

// What the entry `name` of the folder `dirFd` is as a level of the install folder's path. A link
// is followed, except as the install folder itself (`last`). `cause` says why a Bad level is.
TLevel ExamineAt(int dirFd, const std::string& name, bool last, std::string& cause) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return TLevel::Missing;
        cause = std::string("cannot be reached: ") + std::strerror(errno);
        return TLevel::Bad;
    }
    if (S_ISDIR(st.st_mode)) return TLevel::Folder;
    if (!S_ISLNK(st.st_mode)) {
        cause = "is " + KindOf(st.st_mode) + ", not a folder";
        return TLevel::Bad;
    }
    if (last) {
        cause = "is a symbolic link, which the installer does not follow";
        return TLevel::Bad;
    }
    struct stat target {};
    if (::fstatat(dirFd, name.c_str(), &target, 0) != 0) {
        const int code = errno;
        cause = code == ENOENT  ? "is a symbolic link to a missing folder"
                : code == ELOOP ? "is a loop of symbolic links"
                                : std::string("is a symbolic link that cannot be followed: ") +
                                      std::strerror(code);
        return TLevel::Bad;
    }
    if (S_ISDIR(target.st_mode)) return TLevel::Folder;
    cause = "is a symbolic link to " + KindOf(target.st_mode) + ", not to a folder";
    return TLevel::Bad;
}

std::string Problem(const fs::path& dir, const fs::path& level, const std::string& cause) {
    if (level == dir) return "The installation folder \"" + dir.string() + "\" " + cause + ".";
    return "The installation folder \"" + dir.string() + "\" cannot be used: \"" +
           level.string() + "\" " + cause + ".";
}

std::vector<std::string> Levels(const fs::path& dir) {
    std::vector<std::string> parts;
    for (const auto& part : dir.relative_path())
        if (!part.empty() && part != ".") parts.push_back(part.string());
    return parts;
}

fs::path LevelPath(const fs::path& dir, const std::vector<std::string>& parts, std::size_t n) {
    fs::path p = dir.root_path();
    for (std::size_t i = 0; i < n; ++i) p /= parts[i];
    return p;
}

// Takes an exclusive lock on the open folder; waits (calling onWait once) when it is held.
bool LockFolder(int fd, const std::function<void()>& onWait) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (onWait) onWait();
    while (::flock(fd, LOCK_EX) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Whether the open folder `fd` is still what `path` leads to.
bool StillAt(int fd, const fs::path& path) {
    struct stat mine {}, there {};
    return ::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &there) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

}  // namespace

std::string InstallPathProblem(const fs::path& dir) {
    const std::vector<std::string> parts = Levels(dir);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const fs::path level = LevelPath(dir, parts, i + 1);
        std::string cause;
        switch (ExamineAt(AT_FDCWD, level.string(), i + 1 == parts.size(), cause)) {
        case TLevel::Folder: continue;
        case TLevel::Missing: return {};
        case TLevel::Bad: return Problem(dir, level, cause);
        }
    }
    return {};
}

TFolderLock::TFolderLock(const fs::path& dir, const std::function<void()>& onWait) {
    bool waited = false;
    auto once = [&] {
        if (!waited && onWait) onWait();
        waited = true;
    };
    auto fail = [&](const std::string& why) {
        for (int fd : fds_) ::close(fd);
        fds_.clear();
        throw std::runtime_error(why);
    };
    const std::vector<std::string> parts = Levels(dir);
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        int fd = ::open(dir.root_path().c_str(), kDirFlags);
        if (fd < 0)
            fail("Cannot lock the installation folder \"" + dir.string() +
                 "\": " + std::strerror(errno));
        // Down to the nearest level that exists.
        std::size_t depth = 0;
        for (; depth < parts.size(); ++depth) {
            const int next = ::openat(fd, parts[depth].c_str(), kDirFlags);
            if (next >= 0) {
                ::close(fd);
                fd = next;
                continue;
            }
            const int code = errno;
            std::string cause;
            const TLevel level = ExamineAt(fd, parts[depth], false, cause);
            if (level == TLevel::Missing) break;
            if (level == TLevel::Folder)
                cause = std::string("cannot be opened: ") + std::strerror(code);
            ::close(fd);
            fail(Problem(dir, LevelPath(dir, parts, depth + 1), cause));
        }
        if (!LockFolder(fd, once)) {
            const int code = errno;
            ::close(fd);
            fail("Cannot lock the installation folder \"" + dir.string() +
                 "\": " + std::strerror(code));
        }
        // While this run waited, the folder it locked may have been removed or moved (a run
        // that made it undid itself): the walk starts again.
        if (!StillAt(fd, LevelPath(dir, parts, depth))) {
            ::close(fd);
            continue;
        }
        fds_.push_back(fd);
        // ... or the next levels may have been made: each is locked in turn, top down, as far
        // as they exist now.
        for (; depth < parts.size(); ++depth) {
            std::string cause;
            const TLevel level = ExamineAt(fd, parts[depth], false, cause);
            if (level == TLevel::Missing) return;
            if (level == TLevel::Bad) fail(Problem(dir, LevelPath(dir, parts, depth + 1), cause));
            const int next = ::openat(fd, parts[depth].c_str(), kDirFlags);
            if (next < 0) {
                if (errno == ENOENT) return;
                fail(Problem(dir, LevelPath(dir, parts, depth + 1),
                             std::string("cannot be opened: ") + std::strerror(errno)));
            }
            fds_.push_back(next);
            fd = next;
            if (!LockFolder(fd, once))
                fail("Cannot lock the installation folder \"" + dir.string() +
                     "\": " + std::strerror(errno));
        }
        return;
    }
    fail("Cannot lock the installation folder \"" + dir.string() +
         "\": the folders on its path kept changing while the installer waited.");
}

TFolderLock::~TFolderLock() {
    for (int fd : fds_) ::close(fd);
}

bool TFolderLock::AddMade(int dirFd) {
    int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!LockFolder(fd, {})) {
        ::close(fd);
        return false;
    }
    fds_.push_back(fd);
    return true;
}

}  // namespace tessaly::setup
