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

#include "platform/fs/SafeFile.h"
#include "platform/shell/Shell.h"

namespace tessaly::shell {

namespace {

// Percent-encodes every byte but the unreserved ones and "/", as trash info files want.
std::string EncodePath(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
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
    if (ec || !source.has_filename())
        throw std::runtime_error("cannot move " + item.string() + " to the trash: it does not exist");
    int dir = ::open(source.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw std::runtime_error("cannot move " + item.string() + " to the trash: it does not exist");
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

std::filesystem::path MoveToTrashAt(int dirFd, const std::string& name,
                                    const std::filesystem::path& originalPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    struct stat st {};
    if (name.empty() || name.find('/') != std::string::npos ||
        ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot move " + originalPath.string() +
                                 " to the trash: it does not exist");
    fs::path files = TrashDir() / "files", info = TrashDir() / "info";
    fs::create_directories(files, ec);
    if (!ec) fs::create_directories(info, ec);
    if (ec)
        throw std::runtime_error("cannot create the trash folder " + TrashDir().string() + ": " +
                                 ec.message());
    // Copying across file systems reads the entry through the folder's descriptor, so the path
    // the folder was reached by does not matter.
    const fs::path viaFd = fs::path("/proc/self/fd") / std::to_string(dirFd) / name;

    // The info file is created exclusively first: it reserves the name against other programs.
    std::string base = originalPath.filename().string();
    if (base.empty()) base = name;
    for (int n = 1; n < 10000; ++n) {
        std::string trashName = n == 1 ? base : base + "." + std::to_string(n);
        fs::path infoFile = info / (trashName + ".trashinfo");
        int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("cannot write " + infoFile.string() + ": " +
                                     std::strerror(errno));
        }
        ::close(fd);
        // The empty file holds the name; its text replaces it whole, synced.
        std::string text = "[Trash Info]\nPath=" + EncodePath(originalPath.string()) +
                           "\nDeletionDate=" + Now() + "\n";
        bool written = true;
        try {
            ::tessaly::fs::WriteFile(infoFile, text, {.Mode = 0600});
        } catch (const ::tessaly::fs::FileError&) {
            written = false;
        }
        fs::path target = files / trashName;
        ec.clear();
        if (written && !fs::exists(fs::symlink_status(target, ec))) {
            ec.clear();
            if (::renameat(dirFd, name.c_str(), AT_FDCWD, target.c_str()) != 0)
                ec = std::error_code(errno, std::generic_category());
            if (ec == std::errc::cross_device_link) {
                // Another file system: copy, then remove the original once the copy is whole.
                std::error_code cec;
                fs::copy(viaFd, target,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, cec);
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
        fs::remove(infoFile);
        if (!written) throw std::runtime_error("cannot write " + infoFile.string());
        if (ec)
            throw std::runtime_error("cannot move " + originalPath.string() + " to the trash: " +
                                     ec.message());
    }
    throw std::runtime_error("cannot move " + originalPath.string() +
                             " to the trash: no free name");
}

}  // namespace tessaly::shell
