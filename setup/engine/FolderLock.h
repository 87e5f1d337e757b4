// The path to an install folder, taken level by level, and the lock that lets one run at a time
// work on an install folder whatever state folder each run uses (two users, or root and a user).
// Both walk the levels of the path from the root down, each level once, so they end by
// construction; a level that exists and is not a folder ends them at once, named with its cause.
// Links in the path above the install folder lead where the system's own path lookup leads (a
// home folder that is a link is the user's choice); the install folder itself must not be one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessaly::setup {

// Why `dir` (absolute, normalised) cannot be an install folder because of what a level of its
// path is, or empty: every level that exists is a folder (or, above the install folder, a link
// to one), and a missing level ends the walk, as the levels below it are missing too. The line
// names the install folder and, when it is another, the level.
std::string InstallPathProblem(const std::filesystem::path& dir);

// An exclusive lock on the install folder, or, while it does not exist yet, on the nearest folder
// of its path that does. Nothing is written for it; the system drops it when the holder dies.
class TFolderLock {
public:
    // Waits for the lock; `onWait` is called once before waiting when another run holds it.
    // Throws std::runtime_error naming the level when a level of the path exists and is not a
    // folder, or when no level can be opened.
    TFolderLock(const std::filesystem::path& dir, const std::function<void()>& onWait);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Locks a folder on the way to the install folder as soon as this run made it, waiting
    // while another run that found it made holds it; false when it cannot be locked.
    bool AddMade(int dirFd);

private:
    std::vector<int> fds_;
};

}  // namespace tessaly::setup
