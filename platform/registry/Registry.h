// The registry stand-in: keys under the four classic roots, each holding named string and DWORD
// values and sub-keys, kept as one text file per root under $TESSALY_REGISTRY_DIR (default
// $XDG_DATA_HOME/tessaly/registry, then ~/.local/share/tessaly/registry).
//
// Several processes share the store: readers take a shared flock on the folder's ".lock" file,
// writers an exclusive one, and a changed root is written to a temporary file and renamed over the
// old one, so a reader never sees half a file and a failed write leaves the old one in place. A
// root file that is read-only (mode 0444) is refused, for root as well, as the safe writer does.
//
// Key paths use "\" between names ("Software\\Dorvane\\Tessaly ActiveX"); names compare without
// regard to ASCII case and keep the case they were created with. The empty path is the root key.
// The empty value name is the key's default value.
//
// Usage: single calls (`SetString`, `GetString`, `DeleteTree`, ...) each lock, read and, when they
// change something, write the root once. `Update` runs several edits of one root as one atomic
// change: an edit that throws leaves the stored root untouched. A `Transaction` does the same for
// edits spread over several calls or several roots (a whole registration).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/RegistryHive.h"

namespace tessaly::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users };

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS".
std::string_view RootName(Root root);
// Accepts the long names above and the short forms "HKCR", "HKCU", "HKLM", "HKU" (any case).
std::optional<Root> RootFromName(std::string_view name);

class Registry {
public:
    // A store in `dir`; the folder is created on the first write.
    explicit Registry(std::filesystem::path dir);
    // The store named by the environment ($TESSALY_REGISTRY_DIR, else the XDG default).
    Registry();

    static std::filesystem::path DefaultDir();
    const std::filesystem::path& Dir() const { return dir_; }

    // A consistent copy of one root as it is stored now.
    Hive Read(Root root) const;
    // Reads the root under the exclusive lock, runs `edit` on it and stores the result when
    // `edit` returns normally; `edit` may throw to abandon the change.
    void Update(Root root, const std::function<void(Hive&)>& edit);

    bool KeyExists(Root root, std::string_view key) const;
    void CreateKey(Root root, std::string_view key);
    // Removes a key without sub-keys; false when it is missing; throws when it has sub-keys.
    bool DeleteKey(Root root, std::string_view key);
    // Removes a key with all its sub-keys; false when it is missing.
    bool DeleteTree(Root root, std::string_view key);

    // Setters create the key (and its parents) when missing.
    void SetString(Root root, std::string_view key, std::string_view name, std::string_view value);
    void SetDWord(Root root, std::string_view key, std::string_view name, std::uint32_t value);
    std::optional<Value> GetValue(Root root, std::string_view key, std::string_view name) const;
    // Empty when the key or value is missing or holds the other type.
    std::optional<std::string> GetString(Root root, std::string_view key,
                                         std::string_view name) const;
    std::optional<std::uint32_t> GetDWord(Root root, std::string_view key,
                                          std::string_view name) const;
    bool DeleteValue(Root root, std::string_view key, std::string_view name);

    // Names of the direct sub-keys, sorted without regard to case; empty for a missing key.
    std::vector<std::string> SubKeys(Root root, std::string_view key) const;
    // Value names in the order they were first set; empty for a missing key.
    std::vector<std::string> ValueNames(Root root, std::string_view key) const;

private:
    std::filesystem::path dir_;
};

// Edits of one or more roots under the store's write lock, stored by Commit: each root that
// changed is written once, in one safe write, so a reader, a failure or a kill at any moment
// finds each file wholly as it was or wholly as it will be (a kill between two roots' files
// leaves the earlier ones as they will be). Without Commit nothing is stored. The lock proves
// that no writer of the store is at work, so Commit also removes the temporaries that killed
// writers left beside the root files.
class Transaction {
public:
    // Takes the write lock (creating the folder); throws RegistryError when it cannot.
    explicit Transaction(const Registry& registry);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // The root as stored when first asked for, with every edit made through it since.
    Hive& Edit(Root root);
    // Writes each changed root and ends the transaction: Edit and Commit then throw.
    void Commit();

private:
    friend class Registry;  // its reads take the same lock, shared
    class Lock;
    std::filesystem::path dir_;
    std::unique_ptr<Lock> lock_;
    std::array<std::optional<Hive>, 4> stored_, edited_;
};

}  // namespace tessaly::registry
