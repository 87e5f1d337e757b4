// The journal of one install or uninstall run, kept in the installer's state folder while the
// run changes anything, and the lock on the state folder that lets one run at a time do so (the
// lock on the install folder is in FolderLock.h). A run that is killed
// leaves its journal behind; the next run reads it and finishes or undoes what was begun, so an
// installation is never left half-placed and the working folders are never taken for the user's.
//
// Text form, one entry a line "<tag> <value>", each appended (one write) before the change it
// announces, so undoing an entry whose change never happened finds nothing to undo:
//   A install|uninstall   the kind of run        I <folder>   the install folder
//   B <folder>            the menu folder        S <name>     the program folder
//   V <version>           the version recorded   H            an earlier installation was there
//   c <folder>            an install folder level made (absolute)
//   O <name>, N <name>    the backup and staging folders in the install folder
//   m <path>              an earlier file moved into the backup folder
//   d <path>, f <path>    a folder made, a file placed (relative to the install folder)
//   k <path>, s <path>    a menu folder made, a shortcut written (relative to the menu folder)
//   r <path>              the shortcut it replaces is kept in the backup folder
//   K <key>               a registry key the installation made (uninstall)
//   g <size> <sha256>     registration started, on the placed module that holds this (an
//                         older journal's "g" names none: its module is then not run again)
//   G                     registration done               U   unregistration done
//   R <key>               a key the registration made under the classes root
//   T <mark>              the mark the run's trash entries carry (so what a kill left of
//                         them is known as its own)
//   C                     committed: from here the run is finished, not undone
//   X                     the commit was taken back (the record could not be written)
// The first write holds the header, the kind of run and the install folder together, so a
// journal that names no folder yet belongs to a run that changed nothing: it is discarded. A
// last line without its line end (the run was killed while writing it) is dropped, and a run
// that goes on with the journal cuts it off first, so it never becomes part of a later entry.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>

#include "setup/engine/Manifest.h"
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::setup {

// The most a journal can hold: a run notes a few entries for each file of the package (a few
// hundred) and each shortcut, each entry at most a line of the system's longest path. A file
// larger than this is no journal of ours and is refused unread.
inline constexpr std::size_t kMaxJournalBytes = std::size_t{16} * 1024 * 1024;

// The name of the backup folder's copy of the earlier manifest and of its shortcut copies.
extern const char* const kBackupManifestName;  // ".tessaly-manifest"
extern const char* const kBackupMenuFolder;    // ".tessaly-menu"

struct TJournalRecord {
    enum class Kind { None, Install, Uninstall };
    Kind kind = Kind::None;
    std::string installDir, menuBase, startFolder, version;
    bool hadOld = false;
    std::vector<std::string> createdDirs;
    std::string backupName, stagingName;
    std::vector<std::string> moved, folders, files, menuFolders, shortcuts, registryParents;
    std::set<std::string> replaced;
    bool registrationTried = false, registered = false, committed = false, unregistered = false;
    std::optional<TContent> module;        // what the module registered held
    std::vector<std::string> classKeys;    // the keys its registration made
    std::string trashMark;
    std::size_t wholeLength = 0;  // bytes up to the end of the last whole line

    // Takes one entry in; throws std::invalid_argument for an unknown tag or a bad value.
    void Apply(char tag, const std::string& value);
    // Throws std::runtime_error naming `origin` and the line when an entry is damaged. A
    // journal naming no install folder gives Kind::None.
    static TJournalRecord Parse(std::string_view text, const std::string& origin);
};

class TJournal {
public:
    TJournal() = default;
    ~TJournal();
    TJournal(const TJournal&) = delete;
    TJournal& operator=(const TJournal&) = delete;

    static std::filesystem::path FileIn(const std::filesystem::path& stateDir);
    // The journal a run left behind, or nullopt (also for one that names no install folder,
    // whose run changed nothing); throws std::runtime_error when it is damaged or cannot be
    // read: what is not a regular file (a link, a FIFO, a device, a folder) or is larger than
    // kMaxJournalBytes is refused, at once and unread, with its cause.
    static std::optional<TJournalRecord> Load(const std::filesystem::path& file);

    // Starts a new journal with its first entries, the kind of run ('A') and the install folder
    // ('I'), in one write; throws std::runtime_error when it cannot be written.
    void Begin(const std::filesystem::path& file, const std::string& kind,
               const std::string& installDir);
    // Goes on with a journal a killed run left (its record as loaded); a last line the kill
    // cut short is cut off first.
    void Resume(const std::filesystem::path& file, TJournalRecord record);
    bool Active() const { return fd_ >= 0; }
    // Appends one entry and applies it to Record(). Throws std::runtime_error when it cannot be
    // written: the change it announces must then not be made.
    void Note(char tag, const std::string& value = {});
    // The run is over (done or undone): the journal goes.
    void End();
    // The run stops with work left to undo: the journal stays for the next run.
    void Keep();
    // Called after each write that reached the file (tests stop a run there).
    std::function<void()> OnWritten;
    const TJournalRecord& Record() const { return record_; }

private:
    int fd_ = -1;
    std::filesystem::path file_;
    TJournalRecord record_;
};

// One run at a time: an exclusive lock on a file in the state folder, held while a run (with
// its recovery of a killed one) changes anything. The system drops it when the holder dies.
class TRunLock {
public:
    // Waits for the lock; `onWait` is called once before waiting when another run holds it.
    // Throws std::runtime_error when the lock file cannot be opened.
    TRunLock(const std::filesystem::path& stateDir, const std::function<void()>& onWait);
    ~TRunLock();
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace tessaly::setup
