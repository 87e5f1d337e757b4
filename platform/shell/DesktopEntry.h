// Desktop entries (".desktop" files): the Linux form of the Start-menu shortcuts. The Exec line is
// built from an argument vector with the quoting the desktop entry format requires, so a path with
// blanks, quotes, "$", "%" or backslashes reaches the program as one unchanged argument.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::shell {

struct DesktopEntry {
    std::string name;               // Name=
    std::vector<std::string> exec;  // program and arguments, unquoted
    std::string comment;            // Comment=, left out when empty
    std::string icon;               // Icon=, left out when empty
    // Categories= (each followed by ";"), left out when empty: where menus file the entry.
    std::vector<std::string> categories = {};
};

// One Exec argument quoted: left bare when it holds no reserved character, else in double quotes
// with ", `, $ and \ escaped; "%" doubled. The result still needs EscapeValue for the file.
std::string QuoteExecArg(std::string_view arg);
// A string value escaped for a desktop file: "\\", "\n", "\t", "\r".
std::string EscapeValue(std::string_view value);
// The whole file text, "[Desktop Entry]" group first.
std::string FormatDesktopEntry(const DesktopEntry& entry);
// Writes the file through a temporary file and a rename; throws std::runtime_error on failure.
void WriteDesktopEntry(const std::filesystem::path& file, const DesktopEntry& entry);
// The same for the entry `name` of the open folder `dirFd`: neither the temporary file nor the
// entry is ever written through a link (a link of that name is replaced, its target untouched).
// `shownAs` names the file in error messages; `beforeRename` is called once the temporary is
// whole, just before it takes the name.
void WriteDesktopEntryAt(int dirFd, const std::string& name, const DesktopEntry& entry,
                         const std::filesystem::path& shownAs,
                         const std::function<void()>& beforeRename = {});

}  // namespace tessaly::shell
