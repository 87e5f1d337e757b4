// The install manifest: the list of everything one installation placed, kept in the install
// folder as ".tessaly-manifest", with the installation's id. Update, reinstall and uninstall
// remove exactly its entries, and a file only while it still holds what was placed, so files the
// installer did not place are never touched.
//
// Text form, one entry a line: "I <id>" the installation's id (32 hex digits, made at its first
// install); "P <size> <sha256> <path>" a file with its size and content hash and "D <path>" a
// folder, relative to the install folder; "S <path>" a shortcut and "M <path>" a menu folder,
// relative to `menuBase` ("B <folder>"); "R <n>" when the installer created the install folder
// and n-1 of its parents; "K <key>" a parent key of the registry record that the installer
// created; "C <key>" a key the component's registration made. Lists written before ids and
// hashes were kept have no "I" line and name files as "F <path>": they are read, and such a file,
// whose content is unknown, is moved to the trash, never deleted or run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::setup {

class TFolder;

extern const char* const kManifestName;  // ".tessaly-manifest"

// The most a manifest (or its kept copy) can hold: a line for each file and folder of the
// package (a few hundred), each shortcut and key, each at most the system's longest path. A file
// larger than this is no manifest of ours and is refused unread.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{16} * 1024 * 1024;

// A relative path that stays inside its base: not empty, not absolute, no "", "." or ".."
// component. Backslashes count as separators too.
bool IsSafeRelativePath(std::string_view path);

// What a placed file held: its size and SHA-256.
struct TContent {
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits
    bool operator==(const TContent&) const = default;
    // "<size> <sha256>", as lists and the journal write it; Parse is false for anything else.
    std::string Text() const;
    static bool Parse(std::string_view text, TContent& out);
};

// A new installation id: 32 random hex digits.
std::string NewInstallationId();

struct Manifest {
    std::string id;         // the installation's id; empty in a list from before ids
    int createdLevels = 0;  // the install folder and its parents the installer created
    std::filesystem::path menuBase;
    std::vector<std::string> files, folders, shortcuts, menuFolders;
    // What each file held when it was placed; a file missing here is from an older list.
    std::map<std::string, TContent> contents;
    std::vector<std::string> registryParents;
    // Keys the component's registration made under the classes root ("C <key>"): removed by the
    // installer itself when the component cannot unregister (its module is gone or failed).
    std::vector<std::string> classKeys;

    std::string Serialize() const;
    // Throws std::runtime_error naming `origin` when a line is malformed or a path is unsafe.
    static Manifest Parse(std::string_view text, const std::string& origin);
    // Reads <dir>/.tessaly-manifest; false when there is none. What is not a regular file (a
    // link, a FIFO, a device, a folder) or is larger than kMaxManifestBytes is refused
    // (std::runtime_error naming it and the cause), at once and unread.
    static bool Load(const std::filesystem::path& dir, Manifest& out);
    // The same from an open folder, for the manifest `name` in it.
    static bool Load(const TFolder& dir, Manifest& out, const char* name = kManifestName);
    // Writes through the safe writer (a unique temporary, synced, renamed; a link at `file` is
    // replaced, never written through); throws std::runtime_error.
    void Save(const std::filesystem::path& file) const;
};

}  // namespace tessaly::setup
