// Work below a folder the installer trusts (the install folder, the menu folder, its own working
// folders) without ever following a link below it. Every relative path is walked one component
// at a time with openat(O_NOFOLLOW | O_DIRECTORY) from the open folder, so a link planted where
// a folder belongs is never entered and nothing outside the folder is reached through it. Entries
// are then removed, moved, read and written through their parent's descriptor.
//
// The trusted folder itself is opened by its path: links in that path (a home folder that is a
// link, say) are the user's own choice and are followed.
//
// Relative paths use "/" between components; "", "." and ".." components are refused.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "setup/engine/Manifest.h"

namespace tessaly::setup {

enum class TEntry { Missing, File, Folder, Link, Other };

// A regular file opened below a trusted folder, never through a link, and held open: what is
// checked through it and what is handed on through it (to the registration tool) is the same
// file, whatever happens to its name meanwhile. Its descriptor is 3 or above and closed on exec.
class THeldFile {
public:
    THeldFile() = default;
    THeldFile(int fd, std::filesystem::path shown);
    ~THeldFile();
    THeldFile(THeldFile&& other) noexcept;
    THeldFile& operator=(THeldFile&& other) noexcept;
    THeldFile(const THeldFile&) = delete;
    THeldFile& operator=(const THeldFile&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::filesystem::path& Shown() const { return shown_; }
    // What it holds now, read from its start; false with the cause in `why`.
    bool Content(TContent& out, std::string& why) const;
    // Whether the entry `name` of the open folder `dirFd` is still this very file.
    bool IsAt(int dirFd, const std::string& name) const;

private:
    int fd_ = -1;
    std::filesystem::path shown_;
};

// A file or a link read whole, to be written back elsewhere.
struct TSavedEntry {
    bool link = false;
    std::string data;  // the file's bytes, or the link's target text
    mode_t mode = 0644;
};

class TFolder {
public:
    TFolder() = default;

    // Opens an absolute folder path; an invalid folder (Error() tells why) when it cannot. With
    // `followLast` false a link at the folder's own name is not followed (ELOOP).
    static TFolder Open(const std::filesystem::path& path, bool followLast = true);

    bool Valid() const { return fd_ != nullptr; }
    int Fd() const;
    int Error() const { return error_; }
    const std::filesystem::path& Path() const { return path_; }
    // The path an entry below has, for messages and the trash's record.
    std::filesystem::path Show(std::string_view rel) const;

    // The folder `rel` below this one; invalid when a component is missing, a link or no folder.
    TFolder Sub(std::string_view rel) const;
    // The parent folder of `rel`, opened as Sub does, and rel's last component.
    TFolder ParentOf(std::string_view rel, std::string& name) const;
    // What `rel` is, the last component not followed; Missing when its parent is not reached.
    TEntry TypeOf(std::string_view rel) const;
    bool IsEmptyFolder(std::string_view rel) const;
    // Every entry below this folder with its kind, parents before their children, sorted;
    // links are listed, never entered. False when a folder below could not be read.
    bool List(std::vector<std::pair<std::string, TEntry>>& out) const;
    // Whether `path` still names this very folder (a folder swapped for another or for a link
    // since it was opened does not).
    bool IsAt(const std::filesystem::path& path) const;

    // Creates the missing folders of `rel`; `before` is called with each level's relative path
    // just before it is made. A level that is a link or no folder is an error
    // (std::runtime_error naming it), unless `replaceLink` says yes for that level: the link is
    // then removed, as a link, and a folder made in its place.
    TFolder MakeFolders(std::string_view rel,
                        const std::function<void(const std::string&)>& before = {},
                        const std::function<bool(const std::string&)>& replaceLink = {}) const;

    // Opens the regular file `rel` (its last component not followed) and holds it; an invalid
    // file with the cause in `why` when it is missing or no regular file.
    THeldFile OpenFile(std::string_view rel, std::string& why) const;

    // Removes a file or link; true when it is gone or was never reached, else false with the
    // reason in `error` (a folder in its place is not removed).
    bool RemoveFile(std::string_view rel, std::string& error) const;
    // Removes an empty folder, or a link in its place (as a link); a folder with entries stays.
    void RemoveFolderIfEmpty(std::string_view rel) const;
    // Removes `rel` and everything below it, links as links.
    void RemoveTree(std::string_view rel) const;
    // Moves `rel` to `toRel` below `to`, making the missing folders there; never replaces an
    // entry that is already there. False with the reason in `error`.
    bool MoveTo(std::string_view rel, const TFolder& to, std::string_view toRel,
                std::string& error) const;
    // Renames `rel` over `toRel` in this folder (replacing it); false with errno set.
    bool Rename(std::string_view rel, std::string_view toRel) const;

    // A regular file or link as it is (nullopt when missing or neither). A file is read through
    // the safe reader: one of more than `maxBytes`, or one that stops being a regular file
    // before it is opened, throws std::runtime_error naming it and the cause.
    std::optional<TSavedEntry> ReadEntry(std::string_view rel, std::size_t maxBytes) const;
    // Puts a saved entry back, replacing what is there (a link there is replaced, never written
    // through): a file through the safe writer (a unique temporary, synced, renamed, the folder
    // synced) with exactly its saved mode; a link in two steps, the entry in its place removed
    // and the link made, so a kill between leaves the name free for the journal's undo to fill.
    // Throws std::runtime_error. `beforeRename` is called just before the entry takes the name.
    void WriteEntry(std::string_view rel, const TSavedEntry& entry,
                    const std::function<void()>& beforeRename = {}) const;
    // Writes a file of the installer's own through the safe writer (its mode 0644 before the
    // umask); throws std::runtime_error.
    void WriteFile(std::string_view rel, const std::string& content,
                   const std::function<void()>& beforeRename = {}) const;
    // Removes what a killed safe writer left for `rel` in its folder; only while the run holds
    // the installer's lock, which every writer of the installer's files holds.
    void RemoveLeftoverTemporaries(std::string_view rel) const;

private:
    struct Handle;
    std::shared_ptr<Handle> fd_;
    std::filesystem::path path_;
    int error_ = 0;
};

}  // namespace tessaly::setup
