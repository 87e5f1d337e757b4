// XDG folders, program lookup and the desktop opener; see Shell.h.
#include "platform/shell/Shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

// Finds the per-user XDG data and state folders, lists visible subfolders, and looks up programs
// first in a chosen folder and then on PATH. OpenWithDesktop uses that lookup to start xdg-open
// and waits for it to finish. environ is declared here so the spawned opener gets the caller's
// environment.
extern char** environ;

namespace tessaly::shell {

namespace {

std::filesystem::path XdgOr(const char* var, const char* fallback) {
    // Only an absolute value is used; an empty or relative one falls back to HOME, so HOME=/home/u
    // gives /home/u/.local/share.
    if (const char* v = std::getenv(var); v && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        throw std::runtime_error(std::string("neither ") + var + " nor HOME is set");
    return std::filesystem::path(home) / fallback;
}

bool IsExecutableFile(const std::filesystem::path& p) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::filesystem::path DataHome() { return XdgOr("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path StateHome() { return XdgOr("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path ApplicationsDir() { return DataHome() / "applications"; }

std::vector<std::string> ListFolders(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the walk quietly and keeps the names gathered so far; a missing folder gives
    // an empty list.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code dec;
        // Names starting with a dot are skipped, and the sort makes the order independent of how
        // the folder lists its entries.
        if (!name.empty() && name[0] != '.' && it->is_directory(dec)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::filesystem::path OwnProgramDir() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path means /proc/self/exe could not be read.
    return ec ? std::filesystem::path() : exe.parent_path();
}

std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 const std::filesystem::path& firstDir) {
    // Only bare names are looked up; anything with a slash gives nullopt.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    if (!firstDir.empty() && firstDir.is_absolute() && IsExecutableFile(firstDir / name))
        return firstDir / name;
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest(path);
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Empty and relative PATH entries are skipped: with PATH=/usr/bin::bin:/bin, only /usr/bin
        // and /bin are checked.
        if (!dir.empty() && dir.front() == '/') {
            std::filesystem::path candidate = std::filesystem::path(dir) / name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

bool OpenWithDesktop(std::string_view target) {
    auto opener = FindProgram("xdg-open");
    if (!opener) return false;
    std::string prog = opener->string(), arg(target);
    char* argv[] = {prog.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The opener's standard input is /dev/null, so it cannot read the caller's input.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    // xdg-open hands the target to the desktop and ends soon; reaping it keeps no zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Success only when xdg-open exited normally with status 0.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tessaly::shell
