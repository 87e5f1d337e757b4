// The freedesktop trash (Trash/files and Trash/info in the data folder); see Trash.h.
#include "platform/shell/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/fs/SafeFile.h"
#include "platform/shell/Shell.h"

namespace tessaly::shell {

namespace {

// Percent-encodes every byte but the unreserved ones and "/", as trash info files want.
std::string EncodePath(const std::string& path) {
    // Each byte is tested as unsigned char, so UTF-8 bytes of 128 and above never count as
    // alphanumeric and are always encoded.
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            // The buffer holds '%', two upper-case hex digits and the terminator; a space (0x20)
            // becomes "%20".
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

std::string Now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    char buf[32];
    // The deletion date is local time to the second, with no zone offset.
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

}  // namespace

std::filesystem::path TrashDir() { return DataHome() / "Trash"; }

std::filesystem::path MoveToTrash(const std::filesystem::path& item,
                                  const std::filesystem::path& originalPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path source = fs::absolute(item, ec);
    // A path ending in a separator has no filename and is refused here rather than trashing
    // something by an empty name.
    if (ec || !source.has_filename())
        throw std::runtime_error("cannot move " + item.string() + " to the trash: it does not exist");
    // The parent folder is opened once, and the entry is then reached by its name inside that
    // descriptor.
    int dir = ::open(source.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw std::runtime_error("cannot move " + item.string() + " to the trash: it does not exist");
    // The descriptor is closed on both the return and the throw path, and the original exception
    // is rethrown unchanged.
    try {
        fs::path to = MoveToTrashAt(dir, source.filename().string(),
                                    originalPath.empty() ? source : fs::absolute(originalPath, ec));
        ::close(dir);
        return to;
    } catch (...) {
        ::close(dir);
        throw;
    }
}

namespace {

constexpr const char* kMarkKey = "X-Tessaly-Setup=";
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

}  // namespace

std::filesystem::path MoveToTrashAt(int dirFd, const std::string& name,
                                    const std::filesystem::path& originalPath,
                                    const std::string& mark,
                                    const std::function<void(const char*)>& onStep) {
    namespace fs = std::filesystem;
    std::error_code ec;
    struct stat st {};
    // A name holding '/' could reach outside `dirFd`, so it is refused. AT_SYMLINK_NOFOLLOW makes
    // a dangling link still count as present.
    if (name.empty() || name.find('/') != std::string::npos ||
        ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot move " + originalPath.string() +
                                 " to the trash: it does not exist");
    // Both subfolders must exist before any name is reserved.
    fs::path files = TrashDir() / "files", info = TrashDir() / "info";
    fs::create_directories(files, ec);
    if (!ec) fs::create_directories(info, ec);
    if (ec)
        throw std::runtime_error("cannot create the trash folder " + TrashDir().string() + ": " +
                                 ec.message());
    // Copying across file systems reads the entry through the folder's descriptor, so the path
    // the folder was reached by does not matter.
    const fs::path viaFd = fs::path("/proc/self/fd") / std::to_string(dirFd) / name;
    // The mark line is added only for a non-empty mark, e.g. "X-Tessaly-Setup=abc".
    const std::string text = "[Trash Info]\nPath=" + EncodePath(originalPath.string()) +
                             "\nDeletionDate=" + Now() + "\n" +
                             (mark.empty() ? std::string() : kMarkKey + mark + "\n");

    std::string base = originalPath.filename().string();
    // An `originalPath` ending in a separator has an empty filename, so the entry's own name is
    // used.
    if (base.empty()) base = name;
    for (int n = 1; n < 10000; ++n) {
        // Candidates run "a.txt", "a.txt.2", "a.txt.3" and so on, up to 9999 tries.
        std::string trashName = n == 1 ? base : base + "." + std::to_string(n);
        fs::path infoFile = info / (trashName + ".trashinfo");
        fs::path target = files / trashName;
        // A name is skipped when either its info file or its target is taken. symlink_status makes
        // a dangling link count as taken.
        if (fs::exists(fs::symlink_status(infoFile, ec)) ||
            fs::exists(fs::symlink_status(target, ec)))
            continue;
        // The info file takes its name whole, text and all, or not at all: it reserves the name
        // against other programs, and a kill never leaves it empty.
        const int infoFd = ::open(info.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (infoFd < 0)
            throw std::runtime_error("cannot open the trash folder " + info.string() + ": " +
                                     std::strerror(errno));
        try {
            ::tessaly::fs::WriteFileAt(
                infoFd, infoFile.filename().string(), text,
                {.Mode = 0600,
                 .BeforeRename = [&] { if (onStep) onStep("info-temporary"); },
                 .NoReplace = true},
                infoFile.string());
            ::close(infoFd);
        } catch (const ::tessaly::fs::FileError& e) {
            ::close(infoFd);
            // EEXIST means another program took this info name between the check and the write, so
            // the next name is tried.
            if (e.Code == EEXIST) continue;
            throw std::runtime_error("cannot write " + infoFile.string() + ": " + e.what());
        } catch (...) {
            ::close(infoFd);
            throw;
        }
        if (onStep) onStep("info-written");
        ec.clear();
        // The target is checked again because it may have appeared after the name was reserved.
        if (!fs::exists(fs::symlink_status(target, ec))) {
            ec.clear();
            // renameat moves the entry itself, so a link arrives as a link and a folder keeps its
            // contents.
            if (::renameat(dirFd, name.c_str(), AT_FDCWD, target.c_str()) != 0)
                ec = std::error_code(errno, std::generic_category());
            if (ec == std::errc::cross_device_link) {
                // Another file system: copy, then remove the original once the copy is whole.
                std::error_code cec;
                // `recursive` copies a folder's contents, and `copy_symlinks` keeps links as links
                // instead of copying what they point to.
                fs::copy(viaFd, target,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, cec);
                // The original is removed only after a complete copy. On any failure the partial
                // copy is removed, the original stays, and the copy error is reported.
                if (!cec) fs::remove_all(viaFd, cec);
                if (cec) {
                    fs::remove_all(target, ec);
                    ec = cec;
                } else {
                    ec.clear();
                }
            }
            if (!ec) return target;
        }
        // This is reached when the target appeared meanwhile (ec clear, so the next name is tried)
        // or when the move failed (ec set, so it throws). Either way the reserved info file is
        // dropped.
        fs::remove(infoFile);
        if (ec)
            throw std::runtime_error("cannot move " + originalPath.string() + " to the trash: " +
                                     ec.message());
    }
    throw std::runtime_error("cannot move " + originalPath.string() +
                             " to the trash: no free name");
}

int RemoveUnfinishedTrashEntries(const std::string& mark) {
    namespace fs = std::filesystem;
    // An empty mark matches nothing, so no other program's entries can ever be removed.
    if (mark.empty()) return 0;
    const fs::path info = TrashDir() / "info", files = TrashDir() / "files";
    // The newlines on both sides match the mark only as a whole line: mark "ab" does not match
    // "X-Tessaly-Setup=abc". The leading newline is always present, because the key is never on
    // the first line.
    const std::string line = std::string("\n") + kMarkKey + mark + "\n";
    // Names are collected before anything is unlinked, so removal cannot disturb the listing. A
    // listing error ends it early.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(info, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    int removed = 0;
    for (const std::string& entry : names) {
        const bool temporary = ::tessaly::fs::IsTemporaryEndingIn(entry, ".trashinfo");
        // ".trashinfo" is 10 characters, so a bare ".trashinfo" with no item name is passed over.
        const bool infoFile = !temporary && entry.size() > 10 && entry.ends_with(".trashinfo");
        if (!temporary && !infoFile) continue;
        std::string text;
        // Reads are capped at 64 KiB and do not follow links; anything unreadable is left alone.
        const ::tessaly::fs::ReadResult read = ::tessaly::fs::ReadRegularFile(
            info / entry, text, {.MaxBytes = kMaxInfoBytes, .FollowLink = false});
        if (!read) continue;
        const bool ours = text.find(line) != std::string::npos;
        // A temporary goes when it carries the mark or is still empty (a writer killed before
        // writing). A finished info file goes only when marked.
        if (temporary ? !(ours || text.empty()) : !ours) continue;
        // A complete entry of ours is left: its item is in the trash.
        if (infoFile && fs::exists(fs::symlink_status(
                            files / entry.substr(0, entry.size() - 10), ec)))
            continue;
        // Only unlinks that succeed are counted.
        if (::unlink((info / entry).c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace tessaly::shell
