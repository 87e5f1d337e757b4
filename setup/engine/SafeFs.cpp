// Folder work that never follows a link below the folder it starts from; see SafeFs.h.
#include "setup/engine/SafeFs.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/fs/SafeFile.h"
#include "platform/fs/Sha256.h"

namespace tessaly::setup {

namespace fs = std::filesystem;

// Owns one open folder descriptor and closes it when destroyed. TFolder holds it through a
// shared_ptr, so every copy of a TFolder shares one descriptor, and it is closed once, when the
// last copy goes. Copying is deleted so that no second Handle can close the same descriptor.
struct TFolder::Handle {
    int fd;
    explicit Handle(int f) : fd(f) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
};

namespace {

// O_NOFOLLOW makes the open fail when the last component is a symbolic link instead of entering
// its target, and O_DIRECTORY makes it fail on anything but a folder. Every step by descriptor
// below a folder uses these flags.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The components of a relative path; empty (with errno EINVAL) when one is "", "." or "..".
std::vector<std::string> Parts(std::string_view rel, bool& ok) {
    // For example, "a/b/c" gives {"a","b","c"}. "a//b", "a/" and "a/../b" give an empty list with
    // ok false. An empty rel gives an empty list with ok true, which callers read as the folder
    // itself.
    std::vector<std::string> parts;
    ok = true;
    if (rel.empty()) return parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = rel.find('/', start);
        std::string_view part = rel.substr(start, end == rel.npos ? rel.npos : end - start);
        if (part.empty() || part == "." || part == "..") {
            ok = false;
            return {};
        }
        parts.emplace_back(part);
        if (end == rel.npos) return parts;
        start = end + 1;
    }
}

// The entry is looked at without following a link, so a link is reported as Link whatever it
// points to. Any failure of fstatat, not only a missing name, is reported as Missing.
TEntry TypeAt(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TEntry::Missing;
    if (S_ISLNK(st.st_mode)) return TEntry::Link;
    if (S_ISDIR(st.st_mode)) return TEntry::Folder;
    if (S_ISREG(st.st_mode)) return TEntry::File;
    return TEntry::Other;
}

// Calls `each` with every entry name of the open folder `dir` but "." and "..".
void ForEachName(int dir, const std::function<void(const std::string&)>& each) {
    // "." is opened again so that closedir closes this second descriptor and not the caller's
    // `dir`. It also reads with its own position, so the caller's descriptor is left as it was.
    int copy = ::openat(dir, ".", kDirFlags);
    if (copy < 0) return;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return;
    }
    // All names are read before any callback runs, so a callback that unlinks or creates entries
    // cannot change the listing while it is being read.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    for (const auto& n : names) each(n);
}

// Removes `name` in `dir` and everything below it, links as links. A loop, not recursion, with
// one folder open at a time: the depth of a tree it meets must cost neither stack nor descriptors.
// It climbs back through "..", checked against the folder it came down from, and stops when a
// folder was moved away meanwhile.
void RemoveTreeAt(int dir, const std::string& name) {
    // A file, a link or a missing name is unlinked directly; a link is removed itself and is never
    // entered.
    if (TypeAt(dir, name) != TEntry::Folder) {
        ::unlinkat(dir, name.c_str(), 0);
        return;
    }
    // One level that `cur` went down into. It keeps its parent's device and inode so the climb
    // back through ".." can be checked.
    struct Level {
        std::string name;  // this folder's name in its parent
        dev_t parentDev;   // the parent's identity, to check the climb back
        ino_t parentIno;
        std::vector<std::string> stuck;  // sub-folders that could not be entered
    };
    // The folders between `name` and `cur`, the deepest last; `stuckTop` plays the role of `stuck`
    // for `name` itself.
    std::vector<Level> path;  // the folders below `name` that `cur` went down through
    std::vector<std::string> stuckTop;
    // If `name` cannot be entered, only rmdir is tried, and that succeeds only when the folder is
    // empty.
    int cur = ::openat(dir, name.c_str(), kDirFlags);
    if (cur < 0) {
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
        return;
    }
    while (true) {
        std::vector<std::string>& stuck = path.empty() ? stuckTop : path.back().stuck;
        std::string down;
        // Each pass over `cur` unlinks every non-folder and removes each empty sub-folder on the
        // spot. The first sub-folder that rmdir refuses and that is not yet stuck becomes `down`;
        // later folders wait for a later pass. Example: name/a/b/f descends into a, then b,
        // unlinks f, climbs to a and removes b, climbs to name and removes a, then removes name.
        ForEachName(cur, [&](const std::string& n) {
            if (TypeAt(cur, n) != TEntry::Folder) {
                ::unlinkat(cur, n.c_str(), 0);
            } else if (down.empty() && ::unlinkat(cur, n.c_str(), AT_REMOVEDIR) != 0 &&
                       std::find(stuck.begin(), stuck.end(), n) == stuck.end()) {
                down = n;
            }
        });
        // The identity of `cur` is taken before it is closed, so that it can later be checked as
        // the parent when climbing back.
        if (!down.empty()) {
            struct stat here {};
            int next = ::openat(cur, down.c_str(), kDirFlags);
            if (next >= 0 && ::fstat(cur, &here) == 0) {
                ::close(cur);
                cur = next;
                path.push_back(Level{down, here.st_dev, here.st_ino, {}});
            } else {
                if (next >= 0) ::close(next);
                stuck.push_back(down);
            }
            continue;
        }
        // Nothing is left to enter here. At the top level the loop ends; deeper down it climbs
        // back one level.
        if (path.empty()) break;
        Level level = std::move(path.back());
        path.pop_back();
        // ".." is opened without O_NOFOLLOW, since ".." is never a link. If it is not the recorded
        // parent, the folder was moved meanwhile, and the work stops rather than delete in another
        // place.
        int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(cur);
        struct stat st {};
        if (up < 0 || ::fstat(up, &st) != 0 || st.st_dev != level.parentDev ||
            st.st_ino != level.parentIno) {
            if (up >= 0) ::close(up);
            return;
        }
        cur = up;
        // The child just emptied is removed. If entries in it resisted, its name is added to the
        // parent's stuck list, so that the next pass does not go down into it again.
        if (::unlinkat(cur, level.name.c_str(), AT_REMOVEDIR) != 0) {
            (path.empty() ? stuckTop : path.back().stuck).push_back(level.name);
        }
    }
    ::close(cur);
    ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

// Joins the first `count` parts with "/". For example, {"a","b","c"} with count 2 gives "a/b", and
// count 0 gives "".
std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

}  // namespace

// A descriptor from 0 to 2 is replaced by a close-on-exec copy numbered 3 or above, and the
// original is closed. If the copy fails, fd_ becomes -1 and the file counts as not open.
THeldFile::THeldFile(int fd, fs::path shown) : fd_(fd), shown_(std::move(shown)) {
    // Never one of the standard descriptors, which a child's redirection would replace.
    if (fd_ >= 0 && fd_ < 3) {
        const int high = ::fcntl(fd_, F_DUPFD_CLOEXEC, 3);
        ::close(fd_);
        fd_ = high;
    }
}

THeldFile::~THeldFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left at -1, so its destructor closes nothing and the descriptor is closed once.
THeldFile::THeldFile(THeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), shown_(std::move(other.shown_)) {}

// The self-check keeps a move into itself from closing the descriptor it would then hold.
THeldFile& THeldFile::operator=(THeldFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        shown_ = std::move(other.shown_);
    }
    return *this;
}

// Hashes and counts the file through the held descriptor, with no byte limit. The result therefore
// describes the file that was opened, even if its path has since been replaced.
bool THeldFile::Content(TContent& out, std::string& why) const {
    if (fd_ < 0) {
        why = "\"" + shown_.string() + "\" is not open";
        return false;
    }
    tessaly::fs::Sha256 hash;
    std::uint64_t size = 0;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = std::numeric_limits<std::size_t>::max();
    const tessaly::fs::ReadResult read = tessaly::fs::ReadOpenFile(
        fd_,
        [&](std::string_view piece) {
            hash.Update(piece);
            size += piece.size();
        },
        options, shown_.string());
    if (!read) {
        why = read.Message;
        return false;
    }
    out.size = size;
    out.sha256 = hash.HexDigest();
    return true;
}

// True only when the entry `name` in dirFd, looked at without following a link, is the same device
// and inode as the held file. A link at `name` never matches.
bool THeldFile::IsAt(int dirFd, const std::string& name) const {
    struct stat mine {}, there {};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 &&
           ::fstatat(dirFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// The parent is reached by descriptor. When the parent carries no error code, ENOENT is used for
// the message. On failure the returned THeldFile is not open and `why` says why.
THeldFile TFolder::OpenFile(std::string_view rel, std::string& why) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    if (!parent.Valid()) {
        why = "\"" + Show(rel).string() + "\" cannot be reached: " +
              std::strerror(parent.Error() ? parent.Error() : ENOENT);
        return {};
    }
    tessaly::fs::ReadResult result;
    const int fd =
        tessaly::fs::OpenRegularFileAt(parent.Fd(), name, result, false, Show(rel).string());
    if (fd < 0) {
        why = result.Message;
        return {};
    }
    return THeldFile(fd, Show(rel));
}

// With followLast false, links in the parent path are followed, but the last component is opened
// with O_NOFOLLOW. errno is saved across close(up) so that error_ reports the openat failure. A
// path without a filename, such as one ending in "/", takes the following branch.
TFolder TFolder::Open(const fs::path& path, bool followLast) {
    TFolder f;
    f.path_ = path;
    int fd = -1;
    if (!followLast && path.has_filename()) {
        const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
        int up = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (up >= 0) {
            fd = ::openat(up, path.filename().c_str(), kDirFlags);
            const int code = errno;
            ::close(up);
            errno = code;
        }
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        f.error_ = errno;
        return f;
    }
    // The descriptor is shared by every copy of the returned folder and by each Sub with an empty
    // rel.
    f.fd_ = std::make_shared<Handle>(fd);
    return f;
}

int TFolder::Fd() const { return fd_ ? fd_->fd : -1; }

// Gives a path for messages only; nothing is ever opened by this path.
fs::path TFolder::Show(std::string_view rel) const {
    return rel.empty() ? path_ : path_ / fs::path(std::string(rel));
}

// Goes down one component at a time with O_NOFOLLOW, so no link below this folder is followed. An
// empty rel returns a folder sharing this handle. An invalid base passes on its own error, or
// EBADF when it has none.
TFolder TFolder::Sub(std::string_view rel) const {
    TFolder out;
    out.path_ = Show(rel);
    if (!Valid()) {
        out.error_ = error_ ? error_ : EBADF;
        return out;
    }
    bool ok = false;
    std::vector<std::string> parts = Parts(rel, ok);
    if (!ok) {
        out.error_ = EINVAL;
        return out;
    }
    std::shared_ptr<TFolder::Handle> cur = fd_;
    for (const auto& part : parts) {
        int next = ::openat(cur->fd, part.c_str(), kDirFlags);
        if (next < 0) {
            out.error_ = errno;
            return out;
        }
        cur = std::make_shared<TFolder::Handle>(next);
    }
    out.fd_ = cur;
    return out;
}

// For example, "a/b/c" sets name to "c" and returns Sub("a/b"), and "c" returns this folder
// itself. An empty or invalid rel clears `name` and returns an invalid folder with EINVAL.
TFolder TFolder::ParentOf(std::string_view rel, std::string& name) const {
    bool ok = false;
    std::vector<std::string> parts = Parts(rel, ok);
    if (!ok || parts.empty()) {
        name.clear();
        TFolder bad;
        bad.path_ = Show(rel);
        bad.error_ = EINVAL;
        return bad;
    }
    name = parts.back();
    return Sub(Joined(parts, parts.size() - 1));
}

// An entry whose parent cannot be reached is reported as Missing.
TEntry TFolder::TypeOf(std::string_view rel) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    return parent.Valid() ? TypeAt(parent.Fd(), name) : TEntry::Missing;
}

bool TFolder::IsEmptyFolder(std::string_view rel) const {
    TFolder sub = Sub(rel);
    if (!sub.Valid()) return false;
    bool empty = true;
    ForEachName(sub.Fd(), [&](const std::string&) { empty = false; });
    return empty;
}

// Lists the whole tree, depth first, with relative paths. Each sub-folder is opened from its
// parent's descriptor, and links are listed but not entered. A sub-folder that cannot be opened
// makes the result false, but the rest is still listed. The output is sorted by path.
bool TFolder::List(std::vector<std::pair<std::string, TEntry>>& out) const {
    out.clear();
    if (!Valid()) return false;
    bool ok = true;
    // Folders still to read, each with its open descriptor, so nothing is looked up by path.
    std::vector<std::pair<std::string, TFolder>> todo = {{std::string(), *this}};
    while (!todo.empty()) {
        auto [rel, folder] = std::move(todo.back());
        todo.pop_back();
        ForEachName(folder.Fd(), [&](const std::string& name) {
            const std::string child = rel.empty() ? name : rel + "/" + name;
            TEntry type = TypeAt(folder.Fd(), name);
            out.emplace_back(child, type);
            if (type != TEntry::Folder) return;
            TFolder sub = folder.Sub(name);
            if (sub.Valid())
                todo.emplace_back(child, sub);
            else
                ok = false;
        });
    }
    std::sort(out.begin(), out.end());
    return ok;
}

// Unlike THeldFile::IsAt, stat follows links in `path`, so a link to this folder matches.
bool TFolder::IsAt(const fs::path& path) const {
    struct stat mine {}, there {};
    return Valid() && ::fstat(Fd(), &mine) == 0 && ::stat(path.c_str(), &there) == 0 &&
           mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// Creates each missing level with mode 0755, working by descriptor. `before` gets the relative
// prefix before the folder is made; for "a/b" with only "a" present, it is called once, with
// "a/b". A link is replaced only when replaceLink agrees. EEXIST is accepted, and the Sub that
// follows then checks that a folder really stands there.
TFolder TFolder::MakeFolders(std::string_view rel,
                             const std::function<void(const std::string&)>& before,
                             const std::function<bool(const std::string&)>& replaceLink) const {
    bool ok = false;
    std::vector<std::string> parts = Parts(rel, ok);
    if (!ok || !Valid())
        throw std::runtime_error("Cannot create folder \"" + Show(rel).string() +
                                 "\": not a plain path below \"" + path_.string() + "\".");
    TFolder cur = *this;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string level = Joined(parts, i + 1);
        const std::string& part = parts[i];
        TEntry type = TypeAt(cur.Fd(), part);
        if (type == TEntry::Link && replaceLink && replaceLink(level)) {
            if (::unlinkat(cur.Fd(), part.c_str(), 0) != 0)
                throw std::runtime_error("Cannot remove the link \"" + Show(level).string() +
                                         "\": " + std::strerror(errno));
            type = TEntry::Missing;
        }
        if (type == TEntry::Missing) {
            if (before) before(level);
            if (::mkdirat(cur.Fd(), part.c_str(), 0755) != 0 && errno != EEXIST)
                throw std::runtime_error("Cannot create folder \"" + Show(level).string() +
                                         "\": " + std::strerror(errno));
        } else if (type == TEntry::Link) {
            throw std::runtime_error("Cannot use the folder \"" + Show(level).string() +
                                     "\": it is a symbolic link, which the installer does not "
                                     "follow.");
        } else if (type != TEntry::Folder) {
            throw std::runtime_error("Cannot create folder \"" + Show(level).string() +
                                     "\": a file of that name is in the way.");
        }
        TFolder next = cur.Sub(part);
        if (!next.Valid())
            throw std::runtime_error("Cannot open folder \"" + Show(level).string() +
                                     "\": " + std::strerror(next.Error()));
        cur = next;
    }
    return cur;
}

// An unreachable parent or a missing entry counts as removed. Only a failing unlink returns false,
// with its strerror text.
bool TFolder::RemoveFile(std::string_view rel, std::string& error) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    if (!parent.Valid()) return true;
    if (::unlinkat(parent.Fd(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
}

// A link at that name is unlinked. A folder goes only when rmdir succeeds, that is, when it is
// empty. Every error is ignored.
void TFolder::RemoveFolderIfEmpty(std::string_view rel) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    if (!parent.Valid()) return;
    TEntry type = TypeAt(parent.Fd(), name);
    if (type == TEntry::Link)
        ::unlinkat(parent.Fd(), name.c_str(), 0);
    else if (type == TEntry::Folder)
        ::unlinkat(parent.Fd(), name.c_str(), AT_REMOVEDIR);
}

void TFolder::RemoveTree(std::string_view rel) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    if (parent.Valid()) RemoveTreeAt(parent.Fd(), name);
}

// Creates the missing parent folders of toRel under `to`, then moves the entry without replacing
// anything at the target. RollBack relies on this to put moved files back, and it trashes what it
// cannot move.
bool TFolder::MoveTo(std::string_view rel, const TFolder& to, std::string_view toRel,
                     std::string& error) const {
    std::string name, toName;
    TFolder from = ParentOf(rel, name);
    if (!from.Valid()) {
        error = std::strerror(from.Error());
        return false;
    }
    TFolder target;
    try {
        bool ok = false;
        std::vector<std::string> parts = Parts(toRel, ok);
        if (!ok || parts.empty()) throw std::runtime_error("not a plain path");
        toName = parts.back();
        target = to.MakeFolders(Joined(parts, parts.size() - 1));
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    // With RENAME_NOREPLACE, an existing target makes the call fail with EEXIST.
    if (::renameat2(from.Fd(), name.c_str(), target.Fd(), toName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace rename: check, then rename.
        if (TypeAt(target.Fd(), toName) != TEntry::Missing) {
            error = std::strerror(EEXIST);
            return false;
        }
        if (::renameat(from.Fd(), name.c_str(), target.Fd(), toName.c_str()) == 0) return true;
    }
    error = std::strerror(errno);
    return false;
}

// A plain renameat, which replaces an existing target. On failure, errno holds the cause;
// unreachable parents set ENOENT, so Recover's strerror(errno) message always has a code.
bool TFolder::Rename(std::string_view rel, std::string_view toRel) const {
    std::string name, toName;
    TFolder from = ParentOf(rel, name), target = ParentOf(toRel, toName);
    if (!from.Valid() || !target.Valid()) {
        errno = ENOENT;
        return false;
    }
    return ::renameat(from.Fd(), name.c_str(), target.Fd(), toName.c_str()) == 0;
}

// Returns nullopt for an entry that is missing, unreachable, or neither a file nor a link. For a
// link, its target text is read; for a file, its content is read, up to maxBytes, beyond which it
// throws. RollBack and Finish read saved menu entries this way.
std::optional<TSavedEntry> TFolder::ReadEntry(std::string_view rel, std::size_t maxBytes) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    if (!parent.Valid()) return std::nullopt;
    struct stat st {};
    if (::fstatat(parent.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    TSavedEntry out;
    // Keeps the permission bits, including setuid, setgid and sticky, for WriteEntry to restore
    // exactly.
    out.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
        out.link = true;
        // readlinkat does not add a terminator, so the length is taken from n. The 256 extra bytes
        // leave room if the link grew after fstatat.
        std::vector<char> buf(static_cast<std::size_t>(st.st_size) + 256);
        ssize_t n = ::readlinkat(parent.Fd(), name.c_str(), buf.data(), buf.size());
        if (n < 0)
            throw std::runtime_error("Cannot read the link \"" + Show(rel).string() +
                                     "\": " + std::strerror(errno));
        out.data.assign(buf.data(), static_cast<std::size_t>(n));
        return out;
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    tessaly::fs::ReadOptions options;
    options.MaxBytes = maxBytes;
    options.FollowLink = false;
    const tessaly::fs::ReadResult read =
        tessaly::fs::ReadRegularFileAt(parent.Fd(), name, out.data, options, Show(rel).string());
    if (!read) throw std::runtime_error(read.Message + "; it is not read.");
    return out;
}

// Writes a file entry through WriteFileAt with the saved mode exactly. A link entry instead
// removes what is there, a file or a link only, and creates a new link. beforeRename runs just
// before the old entry is replaced.
void TFolder::WriteEntry(std::string_view rel, const TSavedEntry& entry,
                         const std::function<void()>& beforeRename) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    auto fail = [&](int err) {
        throw std::runtime_error("Cannot write \"" + Show(rel).string() +
                                 "\": " + std::strerror(err));
    };
    if (!parent.Valid()) fail(parent.Error());
    if (!entry.link) {
        tessaly::fs::WriteOptions options;
        options.Mode = entry.mode;
        options.ExactMode = true;
        options.BeforeRename = beforeRename;
        tessaly::fs::WriteFileAt(parent.Fd(), name, entry.data, options, Show(rel).string());
        return;
    }
    const TEntry there = TypeAt(parent.Fd(), name);
    if (there != TEntry::Missing && there != TEntry::File && there != TEntry::Link)
        throw std::runtime_error("Cannot write \"" + Show(rel).string() +
                                 "\": something that is no file is in the way.");
    if (beforeRename) beforeRename();
    if (there != TEntry::Missing && ::unlinkat(parent.Fd(), name.c_str(), 0) != 0 &&
        errno != ENOENT)
        fail(errno);
    if (::symlinkat(entry.data.c_str(), parent.Fd(), name.c_str()) != 0) fail(errno);
}

// Content is written with mode 0644; beforeRename is passed on to WriteFileAt.
void TFolder::WriteFile(std::string_view rel, const std::string& content,
                        const std::function<void()>& beforeRename) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    if (!parent.Valid())
        throw std::runtime_error("Cannot write \"" + Show(rel).string() +
                                 "\": " + std::strerror(parent.Error()));
    tessaly::fs::WriteOptions options;
    options.Mode = 0644;
    options.BeforeRename = beforeRename;
    tessaly::fs::WriteFileAt(parent.Fd(), name, content, options, Show(rel).string());
}

// Clears the leftover temporaries that WriteFileAt may have left for `name` in its parent; an
// unreachable parent is skipped.
void TFolder::RemoveLeftoverTemporaries(std::string_view rel) const {
    std::string name;
    TFolder parent = ParentOf(rel, name);
    if (parent.Valid()) tessaly::fs::RemoveLeftoverTemporaries(parent.Fd(), name);
}

}  // namespace tessaly::setup
