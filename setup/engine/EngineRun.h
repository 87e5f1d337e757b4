// One install or uninstall run of the engine, shared by the units that carry it out: the checks
// and the steps of install and uninstall (Compile.cpp) and the recovery that replays a killed
// run's journal to finish or undo it (Recovery.cpp). Internal to the engine.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/shell/DesktopEntry.h"
#include "setup/engine/Compile.h"
#include "setup/engine/FolderLock.h"
#include "setup/engine/Journal.h"
#include "setup/engine/Manifest.h"
#include "setup/engine/SafeFs.h"

namespace tessaly::setup {

namespace engine_detail {

// Shared helpers (Compile.cpp).

// The pending manifest: written before the commit, renamed to the manifest after it.
extern const std::string kPendingManifest;
// The most a menu entry of the user's that a shortcut replaces may hold to be kept (and put back
// when the run is undone): a desktop entry is a few lines of text.
inline constexpr std::size_t kMaxMenuEntryBytes = std::size_t{1024} * 1024;

bool Exists(const std::filesystem::path& p);
// Folders deepest first, so each is empty by the time it is removed.
std::vector<std::string> DeepestFirst(std::vector<std::string> dirs);
std::string Parent(const std::string& rel);
bool Contains(const std::vector<std::string>& list, const std::string& item);
std::filesystem::path NormalInstallDir(const std::string& dir);
// The desktop entry of a shortcut for an installation in `installDir`.
shell::DesktopEntry ShortcutEntry(const ShortcutSpec& s, const std::string& installDir);
// Whether `text` is exactly what the installer writes at that shortcut's path for an
// installation in `installDir` (and not a file of the user's under the same name).
bool IsOurShortcut(const std::string& relPath, const std::string& installDir,
                   const std::string& text);
// Every key below the classes root, sorted.
std::vector<std::string> ClassKeys(registry::Registry& reg);

// The copy of the current installation's manifest kept in the state folder, so what it names
// can still be removed when the install folder is gone. It names the install folder on its
// first line; the list itself carries the installation's id. Being the installer's own (a user
// cannot change it when root installs into the user's folders), it is what says which module
// may be run.
std::filesystem::path StateManifestFile(const TInstallData& data);
// Writes the copy for `installDir`; failures are the caller's to log (std::runtime_error).
void SaveStateManifest(const TInstallData& data, const std::filesystem::path& installDir,
                       const Manifest& m);
struct TKeptCopy {
    bool found = false;    // there is a copy for the folder, and it reads
    Manifest manifest;
    std::string refused;   // there is a copy, and it could not be read: why (for the log)
    // Whether `list` (found in the install folder) is of another installation than the copy:
    // both carry ids, and they differ. A list or copy from before ids says nothing.
    bool Contradicts(const Manifest& list) const;
};
// The copy, when there is one for `installDir` and it reads (safe reader, size-capped).
TKeptCopy LoadStateManifest(const TInstallData& data, const std::filesystem::path& installDir);
// Removes the copy when it is the one for `installDir`.
void RemoveStateManifest(const TInstallData& data, const std::filesystem::path& installDir);

}  // namespace engine_detail

// One install or uninstall run: what it changed, in its journal, so it can be undone or
// finished, also by a later run when this one is killed.
struct TCompiler::Run {
    using path = std::filesystem::path;

    TCompiler& engine;
    TInstallData& data;
    path installDir;
    TFolder inst, backup, staging, menu;
    // The module this run registered, held open and checked: undoing the run unregisters it.
    THeldFile module;
    Manifest old;
    bool hadOld = false;
    Manifest placed;
    TJournal journal;
    std::vector<std::pair<std::string, TEntry>> extracted;  // what tar left in staging
    TFolderLock* folderLock = nullptr;  // the lock on the install folder, while the run holds it

    Run(TCompiler& e, TInstallData& d) : engine(e), data(d) {
        journal.OnWritten = [this] { Stage("journal"); };
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    const TJournalRecord& Rec() const { return journal.Record(); }

    void Note(char tag, const std::string& value = {}) { journal.Note(tag, value); }
    void Stage(const char* name) {
        if (engine.OnStage) engine.OnStage(name);
    }
    void Out(const std::string& line) { engine.OutputLine(line); }
    // The steps of a move to the trash, as stages ("trash-info-temporary", "trash-info-written").
    std::function<void(const char*)> TrashStep() {
        return [this](const char* step) { Stage(("trash-" + std::string(step)).c_str()); };
    }
    void LogOnly(const std::string& line) {
        bool abort = engine.Aborted;
        engine.CaptureLine(line, abort);
    }

    // ---- checks and the install steps (Compile.cpp) ----

    // Checks the folders a run acts on; the message for the user, or empty.
    std::string CheckFolders(bool forInstall);
    // The install folder's path, what is in it and the program folder, for an installation.
    std::string CheckTarget();
    void Begin();
    void CreateInstallDir();
    TFolder MakeWorkFolder(const char* stem, char tag);
    // The backup folder (the earlier files and shortcuts this run replaces, and a copy of the
    // earlier manifest, which finishing a killed run needs) and the staging folder.
    void MakeWorkFolders();
    void MoveOldAside();
    // The install folder must still be the folder the run opened: one swapped for another or
    // for a link since (by whoever owns its parent) is not written into.
    void CheckInstallDirUnchanged();
    // Runs tar on the package's archive inside the staging folder, which it enters through the
    // descriptor this run holds (never by path). Empty when it extracted everything and the
    // result, read through the same descriptor, holds only plain files and folders; else the
    // cause for the user (no space left, the tool stopped or missing, a damaged archive).
    std::string Extract();
    void PlaceFiles();
    void MakeShortcuts();
    // The commit: the manifest beside the files, the journal's commit entry, the registry
    // record, then the manifest becomes the current one.
    void Record();

    // ---- the uninstall steps (Compile.cpp) ----

    // Why the folders the installation made cannot be removed (the install folder, or the
    // folder above a level it made, takes no changes), or empty: then nothing is removed.
    std::string RemovalProblem(const Manifest& m);
    // Removes the files and folders of the manifest; false when one could not go. A file goes
    // only while it holds what was placed; one changed since, or replaced, stays and is named.
    bool RemoveFiles(const Manifest& m);
    bool RemovePlacedFile(const Manifest& m, const std::string& rel);
    // Sends the manifest's shortcuts to the trash, removes what a killed writer left beside
    // them and then its menu folders once empty; false when a shortcut could not go.
    bool RemoveMenu(const Manifest& m);
    // The manifest goes last, and only when everything on it went: what stays can still be
    // removed by a later uninstall. The install folder and the parents made for it go when
    // nothing else is in them.
    void RemoveManifestAndFolders(const Manifest& m);

    // ---- the component module (Compile.cpp) ----

    // What the module of the installation described by `list` held when it was placed, as the
    // installer's kept copy says when it is of that installation (a list in a folder someone
    // else can write says nothing the copy contradicts); nullopt when it is not known.
    std::optional<TContent> ModuleRecord(const Manifest& list);
    // The module in the install folder the run holds, opened and checked against `expected`:
    // invalid, with the reason for the user in `why`, when it is missing, no regular file, or
    // holds anything else. Only such a checked module is ever loaded.
    THeldFile OpenModule(const std::optional<TContent>& expected, std::string& why);
    // Removes the component's registration: through `module` when it is open (checked), else, or
    // when that fails, by the keys its registration made. True when it is gone; `moduleFailed`
    // tells that the module itself failed.
    bool RemoveRegistration(const THeldFile& module, const std::vector<std::string>& keys,
                            bool& moduleFailed);
    // Runs the registration tool on the held module, which must still be the entry of that
    // name in `folder`: the tool reaches it through the folder's descriptor.
    static bool RunRegistrationTool(TCompiler& engine, TInstallData& data, bool unregister,
                                    const TFolder& folder, const THeldFile& module);
    // The list an uninstall (or its finish after a kill) works from: the one in the install
    // folder, or the kept copy when the folder has none. `foreign` when the folder there is not
    // the installation's (no list of its own, or one of another installation): the list then
    // names nothing in it. False when neither exists. Throws when the folder's list cannot be
    // read. `tell` writes what was found for the user.
    bool ReadInstallation(Manifest& m, bool& foreign, bool tell);

    // ---- recovery (Recovery.cpp) ----

    // The run as a killed one left it, to be finished or undone.
    void Adopt(const path& file, TJournalRecord rec);
    void Trash(const TFolder& base, const std::string& rel, const path& recordedAs);
    // After the commit: the earlier files go to the trash, leftovers of the earlier
    // installation that this one does not have are removed, then the working folders.
    // Failures are logged: the installation itself is complete.
    void Finish(const Manifest& was, const Manifest& now);
    // Before the commit: undoes what the run placed, newest first, and puts back what it moved
    // aside. Empty when all was undone, else what is left, for the user; the journal must then
    // be kept for a later run.
    std::string RollBack();
    // Undoes a failed run: ends its journal when the undo is complete, else keeps it; then tells
    // the user which of the two happened.
    void Undo();
    // A killed install: finished when it had committed, else undone. Throws std::runtime_error
    // (the journal kept) when the undo is not complete.
    void Recover();
    // A killed uninstall: finished. Throws std::runtime_error (the journal kept) when what it
    // names cannot all be removed yet.
    void RecoverUninstall();
};

}  // namespace tessaly::setup
