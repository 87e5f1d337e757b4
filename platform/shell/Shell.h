// The shell stand-in: the XDG base folders that replace the Windows special folders, looking up a
// program to start, and opening a URL or folder with the desktop's handler. Desktop entries
// (shortcuts) are in DesktopEntry.h, the trash in Trash.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::shell {

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share. Throws std::runtime_error when
// neither that nor HOME is set.
std::filesystem::path DataHome();
// $XDG_STATE_HOME when absolute, else ~/.local/state.
std::filesystem::path StateHome();
// The menu's folder of desktop entries: DataHome()/applications (the Start menu's Programs).
std::filesystem::path ApplicationsDir();

// Names of the folders directly inside `dir`, hidden ones (".name") left out, sorted; empty when
// `dir` cannot be listed.
std::vector<std::string> ListFolders(const std::filesystem::path& dir);

// The folder of the running program (from /proc/self/exe).
std::filesystem::path OwnProgramDir();

// Finds an executable file: `name` in `firstDir` (when given), then in each absolute folder of
// PATH. Relative PATH entries (the current directory among them) are skipped on purpose, so a
// program planted in the current directory is never picked up.
std::optional<std::filesystem::path> FindProgram(std::string_view name,
                                                 const std::filesystem::path& firstDir = {});

// Starts the desktop's opener (xdg-open, found on PATH) on `target` and does not wait for it.
// False when no opener could be started.
bool OpenWithDesktop(std::string_view target);

}  // namespace tessaly::shell
