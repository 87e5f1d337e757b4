// Desktop entry files with correctly quoted Exec lines; see DesktopEntry.h.
#include "platform/shell/DesktopEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/fs/SafeFile.h"

namespace tessaly::shell {

// Builds the text of a desktop entry and writes it to disk. FormatDesktopEntry quotes each Exec
// argument with QuoteExecArg, joins them with spaces, and then passes the whole Exec line through
// EscapeValue like every other string value, so Exec quoting always comes before file escaping.
// For example, the argument a b\c becomes "a b\\c" after quoting and "a b\\\\c" in the file.
// WriteDesktopEntry opens the parent folder and hands it to WriteDesktopEntryAt, which does the
// actual write.
std::string QuoteExecArg(std::string_view arg) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    // An empty argument is quoted as "", because left bare it would vanish from the Exec line.
    bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        // Doubled whether quoted or bare: 50% becomes 50%%.
        if (c == '%') out += '%';  // a literal percent sign, not a field code
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string EscapeValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FormatDesktopEntry(const DesktopEntry& entry) {
    std::string exec;
    for (const auto& arg : entry.exec) {
        if (!exec.empty()) exec += ' ';
        exec += QuoteExecArg(arg);
    }
    std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    out += "Name=" + EscapeValue(entry.name) + "\n";
    // Comment and Icon are left out when empty, but Name is always written.
    if (!entry.comment.empty()) out += "Comment=" + EscapeValue(entry.comment) + "\n";
    if (!entry.icon.empty()) out += "Icon=" + EscapeValue(entry.icon) + "\n";
    if (!entry.categories.empty()) {
        out += "Categories=";
        // Every category ends in ";", the last one too: {"Utility", "Game"} gives
        // Categories=Utility;Game;.
        for (const auto& category : entry.categories) out += EscapeValue(category) + ";";
        out += "\n";
    }
    out += "Exec=" + EscapeValue(exec) + "\n";
    out += "Terminal=false\n";
    return out;
}

void WriteDesktopEntry(const std::filesystem::path& file, const DesktopEntry& entry) {
    // A bare file name has no parent path, so the current folder is used.
    const std::filesystem::path parent =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
    try {
        // The folder descriptor is closed on both paths; the catch rethrows after closing.
        WriteDesktopEntryAt(dir, file.filename().string(), entry, file);
    } catch (...) {
        ::close(dir);
        throw;
    }
    ::close(dir);
}

void WriteDesktopEntryAt(int dirFd, const std::string& name, const DesktopEntry& entry,
                         const std::filesystem::path& shownAs,
                         const std::function<void()>& beforeRename) {
    // A unique temporary made exclusively: a link planted under any name is never written
    // through, and a link at the entry's own name is replaced, its target untouched.
    fs::WriteOptions options;
    options.Mode = 0644;
    // A link at the entry's name is replaced rather than written through.
    options.FollowLink = false;
    options.BeforeRename = beforeRename;
    fs::WriteFileAt(dirFd, name, FormatDesktopEntry(entry), options, shownAs.string());
}

}  // namespace tessaly::shell
