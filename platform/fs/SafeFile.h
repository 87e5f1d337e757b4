// Reading and replacing files that a user, another user or another process may have planted or
// be writing at the same time.
//
// WriteFile and WriteFileAt write a unique temporary, created exclusively in the target's
// folder, sync it, rename it into place and sync the folder, so a reader sees the whole old or
// the whole new file and no link is ever written through by accident. Every file the project
// writes whole goes through them: the registry store's files, the host's state files, and the
// installer's files (its manifests and their kept copy, the backup and restored copies of menu
// entries, the shortcuts' desktop entries, the trash's info files, its log and a saved setup
// log). Two kinds of file are written otherwise, by what they are: the installer's journal is
// appended to one entry at a time (a last line a kill cut short is dropped when it is read), and
// lock files are created empty and only locked.
//
// ReadRegularFile and ReadRegularFileAt serve every reader: what is not a regular file is
// refused before a byte is read, so a FIFO or a device cannot hang or flood the program, and at
// most the caller's cap is read.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaly::fs {

class FileError : public std::runtime_error {
public:
    FileError(std::string message, int code) : std::runtime_error(std::move(message)), Code(code) {}
    int Code;  // errno of the cause
};

struct WriteOptions {
    mode_t Mode = 0644;  // a new file's mode (before the umask)
    // A symbolic link at the path: true writes the file it names (a user's file kept behind a
    // link), false replaces the link itself (files the program owns, where a planted link must
    // never redirect the write).
    bool FollowLink = false;
    // An existing file that cannot be written by its mode is refused instead of replaced.
    bool RefuseReadOnly = false;
    // The file gets exactly Mode, neither narrowed by the umask nor the mode of the file it
    // replaces: a file put back as it was saved.
    bool ExactMode = false;
    // Called once the temporary is whole and synced, just before it takes the name: where a
    // test stops a program to see what a kill at that moment leaves.
    std::function<void()> BeforeRename = {};
    // The file is made only where nothing has the name yet (FileError with EEXIST otherwise):
    // a new file appears whole or not at all, never empty, so its name is reserved and written
    // in one step.
    bool NoReplace = false;
};

// Replaces (or creates) `name` in the folder `dirFd` with `data`. An existing entry must be a
// regular file (or a link, see WriteOptions); it keeps its owner where allowed, and its mode
// unless ExactMode says otherwise.
// Throws FileError naming `shownAs` and the cause; the old file is then unchanged and no
// temporary is left.
void WriteFileAt(int dirFd, const std::string& name, std::string_view data,
                 const WriteOptions& options, const std::string& shownAs);
void WriteFile(const std::filesystem::path& path, std::string_view data,
               const WriteOptions& options = {});

// Removes what a killed WriteFileAt for `name` left in the folder `dirFd`: regular files named
// as its temporaries are (never links, folders or other names). Only a caller that knows no
// writer of `name` is running (it holds the lock all writers of the file take) may call it.
// Returns how many were removed; failures are ignored, the next call tries again.
int RemoveLeftoverTemporaries(int dirFd, const std::string& name);
// Whether `entry` is named as one of WriteFileAt's temporaries for `name`.
bool IsTemporaryOf(std::string_view entry, const std::string& name);
// Whether `entry` is named as one of WriteFileAt's temporaries for a name ending in `suffix`.
bool IsTemporaryEndingIn(std::string_view entry, std::string_view suffix);

// The file a chain of symbolic links at `path` ends at (the path itself when it is no link);
// a chain longer than the system's limit throws FileError with ELOOP.
std::filesystem::path ResolveLinks(const std::filesystem::path& path);

enum class ReadStatus { Ok, Missing, NotRegular, TooLarge, Failed };

struct ReadResult {
    ReadStatus Status = ReadStatus::Ok;
    int Code = 0;         // errno of a failure
    std::string Message;  // one line naming the path and the cause; empty when Ok
    std::string Cause;    // the same line without the path ("cannot be read: it is a FIFO")
    explicit operator bool() const { return Status == ReadStatus::Ok; }
};

struct ReadOptions {
    std::size_t MaxBytes = std::size_t{64} * 1024 * 1024;
    bool FollowLink = true;  // false refuses a symbolic link at the path (ELOOP)
};

// Reads the whole of a regular file into `out`. The open never blocks (a FIFO or a device is
// refused by its type, found on the descriptor), and at most MaxBytes are taken.
ReadResult ReadRegularFile(const std::filesystem::path& path, std::string& out,
                           const ReadOptions& options = {});
// The same for the entry `name` of the open folder `dirFd`; `shownAs` names it in messages.
ReadResult ReadRegularFileAt(int dirFd, const std::string& name, std::string& out,
                             const ReadOptions& options, const std::string& shownAs);

// Reads the open regular file `fd` from its start, handing each piece read to `piece` (at most
// MaxBytes in all; FollowLink is the opener's business): for files hashed or checked without
// being held whole. `shownAs` names it in messages.
ReadResult ReadOpenFile(int fd, const std::function<void(std::string_view)>& piece,
                        const ReadOptions& options, const std::string& shownAs);

// Opens `path` for reading without blocking and refuses anything but a regular file, for
// callers that read or map the file themselves. Returns the descriptor (close-on-exec, blocking
// mode restored) or -1 with `result` saying why.
int OpenRegularFile(const std::filesystem::path& path, ReadResult& result, bool followLink = true);
int OpenRegularFileAt(int dirFd, const std::string& name, ReadResult& result, bool followLink,
                      const std::string& shownAs);

}  // namespace tessaly::fs
