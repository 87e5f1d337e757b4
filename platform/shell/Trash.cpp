// The freedesktop trash (Trash/files and Trash/info in the data folder); see Trash.h.
#include "platform/shell/Trash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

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
    if (ec || !fs::exists(fs::symlink_status(source, ec)))
        throw std::runtime_error("cannot move " + item.string() + " to the trash: it does not exist");
    fs::path files = TrashDir() / "files", info = TrashDir() / "info";
    fs::create_directories(files, ec);
    if (!ec) fs::create_directories(info, ec);
    if (ec)
        throw std::runtime_error("cannot create the trash folder " + TrashDir().string() + ": " +
                                 ec.message());

    // The info file is created exclusively first: it reserves the name against other programs.
    fs::path recorded = originalPath.empty() ? source : fs::absolute(originalPath, ec);
    std::string base = recorded.filename().string();
    for (int n = 1; n < 10000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        fs::path infoFile = info / (name + ".trashinfo");
        int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw std::runtime_error("cannot write " + infoFile.string() + ": " +
                                     std::strerror(errno));
        }
        std::string text = "[Trash Info]\nPath=" + EncodePath(recorded.string()) +
                           "\nDeletionDate=" + Now() + "\n";
        bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        fs::path target = files / name;
        if (written && !fs::exists(fs::symlink_status(target, ec))) {
            fs::rename(source, target, ec);
            if (ec == std::errc::cross_device_link) {
                // Another file system: copy, then remove the original once the copy is whole.
                std::error_code cec;
                fs::copy(source, target,
                         fs::copy_options::recursive | fs::copy_options::copy_symlinks, cec);
                if (!cec) fs::remove_all(source, cec);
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
            throw std::runtime_error("cannot move " + source.string() + " to the trash: " +
                                     ec.message());
    }
    throw std::runtime_error("cannot move " + source.string() + " to the trash: no free name");
}

}  // namespace tessaly::shell
