// Desktop entry files with correctly quoted Exec lines; see DesktopEntry.h.
#include "platform/shell/DesktopEntry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tessaly::shell {

std::string QuoteExecArg(std::string_view arg) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
    std::string out;
    if (quote) out += '"';
    for (char c : arg) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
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
    if (!entry.comment.empty()) out += "Comment=" + EscapeValue(entry.comment) + "\n";
    if (!entry.icon.empty()) out += "Icon=" + EscapeValue(entry.icon) + "\n";
    out += "Exec=" + EscapeValue(exec) + "\n";
    out += "Terminal=false\n";
    return out;
}

void WriteDesktopEntry(const std::filesystem::path& file, const DesktopEntry& entry) {
    const std::filesystem::path parent =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw std::runtime_error("cannot create " + file.string() + ": " + std::strerror(errno));
    try {
        WriteDesktopEntryAt(dir, file.filename().string(), entry, file);
    } catch (...) {
        ::close(dir);
        throw;
    }
    ::close(dir);
}

void WriteDesktopEntryAt(int dirFd, const std::string& name, const DesktopEntry& entry,
                         const std::filesystem::path& shownAs) {
    std::string text = FormatDesktopEntry(entry);
    // A fixed name: a temporary file left by a killed writer is taken over, not left behind.
    const std::string tmp = "." + name + ".tmp";
    int fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + shownAs.string() + ": " +
                                 std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    int err = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            err = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dirFd, tmp.c_str(), 0);
        throw std::runtime_error("cannot write " + shownAs.string() + ": " + std::strerror(err));
    }
}

}  // namespace tessaly::shell
