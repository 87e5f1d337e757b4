// The file-backed registry store: locking, reading and the atomic rewrite of one root file.
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/fs/SafeFile.h"

namespace tessaly::registry {

namespace {

namespace fs = tessaly::fs;

std::string ErrnoText(int err) { return std::strerror(err); }

// Holds an flock on the store's ".lock" file for its lifetime. Every process and every thread
// opens its own descriptor, so the lock orders threads of one process as well.
class StoreLock {
public:
    StoreLock(const std::filesystem::path& dir, bool exclusive) {
        if (exclusive) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            if (ec)
                throw RegistryError("cannot create registry folder " + dir.string() + ": " +
                                    ec.message());
        }
        std::filesystem::path lockPath = dir / ".lock";
        // A reader opens the lock read-only: a store the user may read but not write (a shared
        // one, say) still gives its shared lock.
        // Never blocks in open (a FIFO planted as the lock) and never follows a link.
        const int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
        fd_ = exclusive ? ::open(lockPath.c_str(), O_RDWR | O_CREAT | flags, 0644)
                        : ::open(lockPath.c_str(), O_RDONLY | flags);
        if (fd_ < 0) {
            int err = errno;
            // A store that was never written has no lock yet: a reader has nothing to wait for,
            // and a writer replaces files whole, so the read sees whole files.
            if (!exclusive && err == ENOENT) return;
            throw RegistryError("cannot open registry lock " + lockPath.string() + ": " +
                                (err == ELOOP ? std::string("it is a symbolic link")
                                              : ErrnoText(err)));
        }
        struct stat st {};
        const bool statted = ::fstat(fd_, &st) == 0;
        const int err = errno;
        if (!statted || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            throw RegistryError("cannot open registry lock " + lockPath.string() + ": " +
                                (statted ? "it is not a regular file" : ErrnoText(err)));
        }
        while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd_);
            throw RegistryError("cannot lock registry " + lockPath.string() + ": " +
                                ErrnoText(err));
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// A store's file is the program's own: a link there is refused like a FIFO or a folder, so a
// planted name cannot make the store read (or hang on) something else.
Hive LoadFile(const std::filesystem::path& file) {
    std::string text;
    const fs::ReadResult read = fs::ReadRegularFile(file, text, {.FollowLink = false});
    // Not followed, a dangling link is refused as a link, not read as a missing file.
    if (read.Status == fs::ReadStatus::Missing) return Hive();
    if (!read) throw RegistryError("registry file " + file.string() + " " + read.Cause);
    return Hive::Parse(text, file.string());
}

void StoreFile(const std::filesystem::path& file, const std::string& data) {
    try {
        fs::WriteFile(file, data);
    } catch (const fs::FileError& e) {
        throw RegistryError(std::string("registry file ") + e.what());
    }
}

}  // namespace

std::string_view RootName(Root root) {
    switch (root) {
    case Root::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case Root::CurrentUser: return "HKEY_CURRENT_USER";
    case Root::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case Root::Users: return "HKEY_USERS";
    }
    return "HKEY_UNKNOWN";
}

std::optional<Root> RootFromName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    struct Entry {
        const char* longName;
        const char* shortName;
        Root root;
    };
    static const Entry kRoots[] = {{"HKEY_CLASSES_ROOT", "HKCR", Root::ClassesRoot},
                                   {"HKEY_CURRENT_USER", "HKCU", Root::CurrentUser},
                                   {"HKEY_LOCAL_MACHINE", "HKLM", Root::LocalMachine},
                                   {"HKEY_USERS", "HKU", Root::Users}};
    for (const auto& e : kRoots)
        if (upper == e.longName || upper == e.shortName) return e.root;
    return std::nullopt;
}

Registry::Registry(std::filesystem::path dir) : dir_(std::move(dir)) {}

Registry::Registry() : dir_(DefaultDir()) {}

std::filesystem::path Registry::DefaultDir() {
    if (const char* d = std::getenv("TESSALY_REGISTRY_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x && x[0] == '/')
        return std::filesystem::path(x) / "tessaly" / "registry";
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        throw RegistryError("no registry folder: neither TESSALY_REGISTRY_DIR, XDG_DATA_HOME "
                            "nor HOME is set");
    return std::filesystem::path(home) / ".local" / "share" / "tessaly" / "registry";
}

std::filesystem::path Registry::FileOf(Root root) const {
    return dir_ / (std::string(RootName(root)) + ".reg");
}

Hive Registry::Read(Root root) const {
    StoreLock lock(dir_, false);
    return LoadFile(FileOf(root));
}

void Registry::Update(Root root, const std::function<void(Hive&)>& edit) {
    StoreLock lock(dir_, true);
    std::filesystem::path file = FileOf(root);
    Hive hive = LoadFile(file);
    Hive before = hive;
    edit(hive);
    if (hive == before) return;  // nothing changed: spare the disk a rewrite
    StoreFile(file, hive.Serialize());
}

bool Registry::KeyExists(Root root, std::string_view key) const {
    return Read(root).KeyExists(key);
}

void Registry::CreateKey(Root root, std::string_view key) {
    Update(root, [&](Hive& h) { h.CreateKey(key); });
}

bool Registry::DeleteKey(Root root, std::string_view key) {
    bool done = false;
    Update(root, [&](Hive& h) { done = h.DeleteKey(key); });
    return done;
}

bool Registry::DeleteTree(Root root, std::string_view key) {
    bool done = false;
    Update(root, [&](Hive& h) { done = h.DeleteTree(key); });
    return done;
}

void Registry::SetString(Root root, std::string_view key, std::string_view name,
                         std::string_view value) {
    Update(root, [&](Hive& h) { h.SetString(key, name, value); });
}

void Registry::SetDWord(Root root, std::string_view key, std::string_view name,
                        std::uint32_t value) {
    Update(root, [&](Hive& h) { h.SetDWord(key, name, value); });
}

std::optional<Value> Registry::GetValue(Root root, std::string_view key,
                                        std::string_view name) const {
    return Read(root).GetValue(key, name);
}

std::optional<std::string> Registry::GetString(Root root, std::string_view key,
                                               std::string_view name) const {
    auto v = GetValue(root, key, name);
    if (!v || v->type != ValueType::String) return std::nullopt;
    return v->text;
}

std::optional<std::uint32_t> Registry::GetDWord(Root root, std::string_view key,
                                                std::string_view name) const {
    auto v = GetValue(root, key, name);
    if (!v || v->type != ValueType::DWord) return std::nullopt;
    return v->dword;
}

bool Registry::DeleteValue(Root root, std::string_view key, std::string_view name) {
    bool done = false;
    Update(root, [&](Hive& h) { done = h.DeleteValue(key, name); });
    return done;
}

std::vector<std::string> Registry::SubKeys(Root root, std::string_view key) const {
    return Read(root).SubKeys(key);
}

std::vector<std::string> Registry::ValueNames(Root root, std::string_view key) const {
    return Read(root).ValueNames(key);
}

}  // namespace tessaly::registry
