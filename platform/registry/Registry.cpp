// The file-backed registry store: locking, reading, and transactions that rewrite each changed
// root file once, atomically.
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

}  // namespace

// Holds an flock on the store's ".lock" file for its lifetime. Every process and every thread
// opens its own descriptor, so the lock orders threads of one process as well. A writer's lock
// also holds the folder open: its files are written and cleaned through that descriptor.
class Transaction::Lock {
public:
    Lock(const std::filesystem::path& dir, bool exclusive) {
        std::filesystem::path lockPath = dir / ".lock";
        // Never blocks in open (a FIFO planted as the lock) and never follows a link.
        const int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
        if (exclusive) {
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            if (ec)
                throw RegistryError("cannot create registry folder " + dir.string() + ": " +
                                    ec.message());
            dirFd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd_ < 0)
                throw RegistryError("cannot open registry folder " + dir.string() + ": " +
                                    ErrnoText(errno));
            fd_ = ::openat(dirFd_, ".lock", O_RDWR | O_CREAT | flags, 0644);
        } else {
            // A reader opens the lock read-only: a store the user may read but not write (a
            // shared one, say) still gives its shared lock.
            fd_ = ::open(lockPath.c_str(), O_RDONLY | flags);
        }
        if (fd_ < 0) {
            int err = errno;
            // A store that was never written has no lock yet: a reader has nothing to wait for,
            // and a writer replaces files whole, so the read sees whole files.
            if (!exclusive && err == ENOENT) return;
            Release();
            throw RegistryError("cannot open registry lock " + lockPath.string() + ": " +
                                (err == ELOOP ? std::string("it is a symbolic link")
                                              : ErrnoText(err)));
        }
        struct stat st {};
        const bool statted = ::fstat(fd_, &st) == 0;
        const int err = errno;
        if (!statted || !S_ISREG(st.st_mode)) {
            Release();
            throw RegistryError("cannot open registry lock " + lockPath.string() + ": " +
                                (statted ? "it is not a regular file" : ErrnoText(err)));
        }
        while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno == EINTR) continue;
            int err = errno;
            Release();
            throw RegistryError("cannot lock registry " + lockPath.string() + ": " +
                                ErrnoText(err));
        }
    }
    ~Lock() { Release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    int DirFd() const { return dirFd_; }

private:
    void Release() {
        if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
        if (dirFd_ >= 0) ::close(dirFd_);
        fd_ = dirFd_ = -1;
    }
    int fd_ = -1;
    int dirFd_ = -1;
};

namespace {

std::string FileName(Root root) { return std::string(RootName(root)) + ".reg"; }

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

// Written through the folder the lock holds open. A read-only file is refused, for root too:
// one rule with every other file the programs write.
void StoreFile(int dirFd, const std::filesystem::path& file, const std::string& data) {
    try {
        fs::WriteFileAt(dirFd, file.filename().string(), data, {.RefuseReadOnly = true},
                        file.string());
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

Hive Registry::Read(Root root) const {
    Transaction::Lock lock(dir_, false);
    return LoadFile(dir_ / FileName(root));
}

void Registry::Update(Root root, const std::function<void(Hive&)>& edit) {
    Transaction transaction(*this);
    edit(transaction.Edit(root));
    transaction.Commit();
}

Transaction::Transaction(const Registry& registry)
    : dir_(registry.Dir()), lock_(std::make_unique<Lock>(dir_, true)) {}

Transaction::~Transaction() = default;

Hive& Transaction::Edit(Root root) {
    if (!lock_) throw RegistryError("the registry transaction is over");
    const auto i = static_cast<std::size_t>(root);
    if (!edited_[i]) {
        stored_[i] = LoadFile(dir_ / FileName(root));
        edited_[i] = stored_[i];
    }
    return *edited_[i];
}

void Transaction::Commit() {
    if (!lock_) throw RegistryError("the registry transaction is over");
    // Ends the transaction whatever happens below; the lock goes last.
    const std::unique_ptr<Lock> lock = std::move(lock_);
    for (Root root : {Root::ClassesRoot, Root::CurrentUser, Root::LocalMachine, Root::Users})
        fs::RemoveLeftoverTemporaries(lock->DirFd(), FileName(root));
    for (Root root : {Root::ClassesRoot, Root::CurrentUser, Root::LocalMachine, Root::Users}) {
        const auto i = static_cast<std::size_t>(root);
        // An unchanged root spares the disk a rewrite.
        if (edited_[i] && *edited_[i] != *stored_[i])
            StoreFile(lock->DirFd(), dir_ / FileName(root), edited_[i]->Serialize());
    }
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
