/*
 * Writes a file by filling a new temporary in the same folder, syncing it, and renaming it over
 * the name, so readers see either the old or the new contents. An existing regular file keeps its
 * owner and mode unless options ask otherwise. A write can refuse read-only targets, refuse to
 * replace, or run a hook just before the rename. Temporaries follow one naming pattern, so
 * leftovers of interrupted writes can be recognized and removed. Reading opens only regular files
 * and enforces a size cap, and failures carry the path as shown to the user.
 */
#include "platform/fs/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessaly::fs {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Fills "is ..." in messages; a symbolic link is only seen through a stat that does not follow
// links.
std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "of an unknown kind";
}

[[noreturn]] void Fail(const std::string& shownAs, const std::string& what, int code) {
    throw FileError(Quoted(shownAs) + " " + what + ": " + std::strerror(code), code);
}

// Cutting the name to 200 bytes keeps "." + name + ".tmp-" + 16 hex digits at 222 bytes at most,
// under the common 255-byte limit on a name.
std::string TemporaryPrefix(const std::string& name) {
    // Room for the suffix within the system's limit on a name.
    return "." + name.substr(0, 200) + ".tmp-";
}

constexpr std::size_t TemporarySuffixLength = 16;  // hex digits of the random part

std::string TemporaryName(const std::string& name) {
    unsigned char bytes[8];
    // GRND_NONBLOCK makes the call fail rather than wait when the random source is not ready.
    ssize_t got = ::getrandom(bytes, sizeof bytes, GRND_NONBLOCK);
    if (got != static_cast<ssize_t>(sizeof bytes)) {
        // Uniqueness comes from O_EXCL; the random part only keeps names hard to guess.
        static thread_local unsigned long long fallback =
            static_cast<unsigned long long>(::getpid()) << 20;
        // Mixes a per-thread counter seeded from the process id with a stack address, so
        // successive names in one thread differ.
        unsigned long long value = ++fallback ^ reinterpret_cast<std::uintptr_t>(&got);
        std::memcpy(bytes, &value, sizeof bytes);
    }
    char hex[sizeof bytes * 2 + 1];
    for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    static_assert(sizeof hex - 1 == TemporarySuffixLength);
    return TemporaryPrefix(name) + hex;
}

// Retries partial writes and EINTR; a write that returns 0 counts as EIO, so the loop cannot spin.
bool WriteAll(int fd, std::string_view data, int& error) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void WriteFileAt(int dirFd, const std::string& name, std::string_view data,
                 const WriteOptions& options, const std::string& shownAs) {
    struct stat old {};
    bool exists = false;
    // Links are not followed: a link at the name is replaced by the rename, not written through.
    if (::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        exists = true;
        if (!S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode))
            throw FileError(Quoted(shownAs) + " cannot be written: it is " + KindOf(old.st_mode),
                            S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        // Refused when no write bit is set, or when the effective user may not write the file
        // itself.
        if (S_ISREG(old.st_mode) && options.RefuseReadOnly &&
            ((old.st_mode & 0222) == 0 ||
             ::faccessat(dirFd, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0))
            throw FileError(Quoted(shownAs) + " cannot be written: the file is read-only",
                            EACCES);
    } else if (errno != ENOENT) {
        Fail(shownAs, "cannot be written", errno);
    }
    // Only an existing regular file passes its owner and mode to the temporary; a new name or a
    // link gets options.Mode.
    const bool keep = exists && S_ISREG(old.st_mode);

    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
        tmp = TemporaryName(name);
        // O_EXCL means only a newly created entry is ever opened. The file is created 0600 when
        // the old mode will be copied, so others cannot read it while it fills. After 64
        // collisions the write fails with EEXIST.
        fd = ::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      keep ? 0600 : options.Mode);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
            Fail(shownAs, "cannot be written: its folder does not take new files", errno);
        if (fd < 0 && errno != EEXIST) Fail(shownAs, "cannot be written", errno);
    }
    if (fd < 0) Fail(shownAs, "cannot be written", EEXIST);

    int error = 0;
    bool ok = true;
    // Owner first: a change of owner clears the set-id bits that the mode then restores.
    if (keep && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        (void)::fchown(fd, old.st_uid, old.st_gid);
    if (keep || options.ExactMode) {
        const mode_t mode = options.ExactMode ? options.Mode : old.st_mode;
        if (::fchmod(fd, mode & 07777) != 0) {
            ok = false;
            error = errno;
        }
    }
    if (ok) ok = WriteAll(fd, data, error);
    // The data reaches the disk before the rename publishes it.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // close can report a delayed write error; it counts only if nothing failed earlier.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // A throwing hook removes the temporary and rethrows, leaving the old file untouched.
    if (ok && options.BeforeRename) {
        try {
            options.BeforeRename();
        } catch (...) {
            ::unlinkat(dirFd, tmp.c_str(), 0);
            throw;
        }
    }
    if (ok && options.NoReplace) {
        if (::renameat2(dirFd, tmp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) {
            error = errno;
            // A file system without the no-replace rename: a hard link fails as well when the
            // name is taken.
            if ((error == EINVAL || error == ENOSYS) &&
                ::linkat(dirFd, tmp.c_str(), dirFd, name.c_str(), 0) == 0) {
                ::unlinkat(dirFd, tmp.c_str(), 0);
                error = 0;
            }
            ok = error == 0;
        }
    } else if (ok && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    // Every failure after the temporary exists removes it before throwing.
    if (!ok) {
        ::unlinkat(dirFd, tmp.c_str(), 0);
        Fail(shownAs, "cannot be written", error);
    }
    // The rename itself is only durable once the folder is.
    (void)::fsync(dirFd);
}

// Example: for "a.txt", only ".a.txt.tmp-" followed by exactly 16 lowercase hex digits matches.
bool IsTemporaryOf(std::string_view entry, const std::string& name) {
    const std::string prefix = TemporaryPrefix(name);
    if (entry.size() != prefix.size() + TemporarySuffixLength ||
        entry.substr(0, prefix.size()) != prefix)
        return false;
    return entry.substr(prefix.size()).find_first_not_of("0123456789abcdef") ==
           std::string_view::npos;
}

// Checks only the shape. Example: suffix ".json" matches ".x.json.tmp-0123456789abcdef" for any
// name ending in ".json".
bool IsTemporaryEndingIn(std::string_view entry, std::string_view suffix) {
    // "." + name + ".tmp-" + the hex digits, where the name ends in the suffix.
    constexpr std::string_view kTmp = ".tmp-";
    if (entry.size() < 1 + suffix.size() + kTmp.size() + TemporarySuffixLength ||
        entry.front() != '.')
        return false;
    const std::string_view hex = entry.substr(entry.size() - TemporarySuffixLength);
    if (hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) return false;
    const std::string_view rest = entry.substr(0, entry.size() - TemporarySuffixLength);
    return rest.ends_with(std::string(suffix) + std::string(kTmp));
}

// Returns how many were removed; a folder that cannot be listed gives 0 rather than an error.
int RemoveLeftoverTemporaries(int dirFd, const std::string& name) {
    // A descriptor of its own: closedir closes what fdopendir takes.
    int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return 0;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return 0;
    }
    // Names are collected first and removed after the listing is closed, so removal does not alter
    // the folder while it is read.
    std::vector<std::string> found;
    while (dirent* entry = ::readdir(dir))
        if (IsTemporaryOf(entry->d_name, name)) found.emplace_back(entry->d_name);
    ::closedir(dir);
    int removed = 0;
    for (const std::string& leftover : found) {
        struct stat st {};
        // Only regular files are removed; a link or folder with a matching name stays.
        if (::fstatat(dirFd, leftover.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(dirFd, leftover.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

// Follows links one at a time, joining relative targets to the link's folder, and returns the
// first path that is not a link or cannot be stat'ed.
std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(PATH_MAX, '\0');
        ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) Fail(path.string(), "cannot be resolved", errno);
        // readlink adds no terminator, so the buffer is cut to the count returned.
        target.resize(static_cast<std::size_t>(n));
        std::filesystem::path next(target);
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    // More than 40 links is reported as ELOOP, as a loop would be.
    Fail(path.string(), "cannot be resolved", ELOOP);
}

void WriteFile(const std::filesystem::path& path, std::string_view data,
               const WriteOptions& options) {
    if (path.empty()) throw FileError("no file name given", ENOENT);
    const std::filesystem::path target = options.FollowLink ? ResolveLinks(path) : path;
    // A path ending in a separator, such as "dir/", has no file name.
    if (!target.has_filename()) Fail(path.string(), "cannot be written", EISDIR);
    const std::filesystem::path parent =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // Opened once, so every step of the write works in the same folder even if its path changes
    // meanwhile.
    int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) Fail(path.string(), "cannot be written", errno);
    try {
        WriteFileAt(dir, target.filename().string(), data, options, path.string());
    } catch (...) {
        ::close(dir);
        throw;
    }
    ::close(dir);
}

namespace {

// The first string prefixes the quoted path; the second holds the cause alone.
ReadResult Refusal(ReadStatus status, int code, const std::string& shownAs, std::string cause) {
    return {status, code, Quoted(shownAs) + " " + cause, cause};
}

std::string ReadError(int code) { return std::string("cannot be read: ") + std::strerror(code); }

}  // namespace

int OpenRegularFileAt(int dirFd, const std::string& name, ReadResult& result, bool followLink,
                      const std::string& shownAs) {
    result = {};
    if (name.empty()) {
        result = {ReadStatus::Missing, ENOENT, "no file name given", "no file name given"};
        return -1;
    }
    // O_NONBLOCK stops opening a FIFO from blocking before its kind is checked; without
    // followLink, O_NOFOLLOW makes a final link fail with ELOOP.
    int fd = ::openat(dirFd, name.c_str(),
                      O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        const int code = errno;
        // Tells a dangling link, whose name exists when not followed, from a name that is not
        // there.
        if (code == ENOENT) {
            struct stat st {};
            result = Refusal(ReadStatus::Missing, code, shownAs,
                             ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                                 ? "is a link to a missing file"
                                 : "does not exist");
        } else if (code == ELOOP) {
            result = Refusal(ReadStatus::NotRegular, code, shownAs,
                             followLink ? "is a loop of symbolic links" : "is a symbolic link");
        } else {
            result = Refusal(ReadStatus::Failed, code, shownAs, ReadError(code));
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        result = Refusal(ReadStatus::Failed, code, shownAs, ReadError(code));
        return -1;
    }
    // The kind is checked on the open descriptor, so it describes what was actually opened.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        result = Refusal(ReadStatus::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, shownAs,
                         "is " + KindOf(st.st_mode) + ", not a regular file");
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Restores blocking mode for the reads; a failure here is ignored.
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int OpenRegularFile(const std::filesystem::path& path, ReadResult& result, bool followLink) {
    return OpenRegularFileAt(AT_FDCWD, path.string(), result, followLink, path.string());
}

ReadResult ReadOpenFile(int fd, const std::function<void(std::string_view)>& piece,
                        const ReadOptions& options, const std::string& shownAs) {
    const ReadResult tooLarge =
        Refusal(ReadStatus::TooLarge, EFBIG, shownAs,
                "is too large (more than " + std::to_string(options.MaxBytes) + " bytes)");
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Refusal(ReadStatus::Failed, errno, shownAs, ReadError(errno));
    if (!S_ISREG(st.st_mode))
        return Refusal(ReadStatus::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, shownAs,
                       "is " + KindOf(st.st_mode) + ", not a regular file");
    // A first refusal from the size at open; the loop enforces the cap again on the bytes actually
    // read.
    if (static_cast<std::uintmax_t>(st.st_size) > options.MaxBytes) return tooLarge;
    char buffer[65536];
    std::size_t taken = 0;
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            return Refusal(ReadStatus::Failed, code, shownAs, ReadError(code));
        }
        if (n == 0) break;
        // The file may grow while it is read: the cap holds for what is taken.
        taken += static_cast<std::size_t>(n);
        // Example: with MaxBytes 100000, two 65536-byte chunks reach 131072, and the read is
        // refused before the second chunk is handed on. The first chunk has already gone to piece.
        if (taken > options.MaxBytes) return tooLarge;
        piece(std::string_view(buffer, static_cast<std::size_t>(n)));
        at += n;
    }
    return {};
}

ReadResult ReadRegularFileAt(int dirFd, const std::string& name, std::string& out,
                             const ReadOptions& options, const std::string& shownAs) {
    ReadResult result;
    int fd = OpenRegularFileAt(dirFd, name, result, options.FollowLink, shownAs);
    if (fd < 0) return result;
    std::string data;
    struct stat st {};
    // Reserves only when the size is within the cap, so an oversized file allocates nothing.
    if (::fstat(fd, &st) == 0 && static_cast<std::uintmax_t>(st.st_size) <= options.MaxBytes)
        data.reserve(static_cast<std::size_t>(st.st_size));
    result = ReadOpenFile(
        fd, [&](std::string_view piece) { data.append(piece); }, options, shownAs);
    ::close(fd);
    // out changes only on success; a failed read leaves it as it was.
    if (result) out = std::move(data);
    return result;
}

ReadResult ReadRegularFile(const std::filesystem::path& path, std::string& out,
                           const ReadOptions& options) {
    return ReadRegularFileAt(AT_FDCWD, path.string(), out, options, path.string());
}

}  // namespace tessaly::fs
