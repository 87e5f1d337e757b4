// Recovery of a run the installer did not end: the journal a killed (or failed) run left is
// replayed to finish it when it had committed, or to undo it, newest change first, when it had
// not. See EngineRun.h.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/shell/Trash.h"
#include "setup/engine/EngineRun.h"

namespace tessaly::setup {

namespace fs = std::filesystem;
using namespace engine_detail;

// The run as a killed one left it, to be finished or undone.
void TCompiler::Run::Adopt(const fs::path& file, TJournalRecord rec) {
    journal.Resume(file, std::move(rec));
    installDir = Rec().installDir;
    hadOld = Rec().hadOld;
    // A link put in place of the install folder since is not followed.
    inst = TFolder::Open(installDir, false);
    if (!Rec().backupName.empty()) backup = inst.Sub(Rec().backupName);
    if (!Rec().stagingName.empty()) staging = inst.Sub(Rec().stagingName);
    if (!Rec().menuBase.empty()) menu = TFolder::Open(Rec().menuBase);
}

void TCompiler::Run::Trash(const TFolder& base, const std::string& rel,
                           const fs::path& recordedAs) {
    std::string name;
    TFolder parent = base.ParentOf(rel, name);
    if (!parent.Valid()) return;
    try {
        shell::MoveToTrashAt(parent.Fd(), name, recordedAs, Rec().trashMark, TrashStep());
    } catch (const std::exception& e) {
        LogOnly(e.what());
    }
}

// After the commit: the earlier files go to the trash, leftovers of the earlier
// installation that this one does not have are removed, then the working folders.
// Failures are logged: the installation itself is complete.
void TCompiler::Run::Finish(const Manifest& was, const Manifest& now) {
    bool first = true;
    for (const auto& rel : Rec().moved) {
        if (backup.TypeOf(rel) == TEntry::Missing) continue;
        Trash(backup, rel, installDir / rel);
        if (first) Stage("trashing");
        first = false;
    }
    std::set<std::string> newFolders(now.folders.begin(), now.folders.end());
    for (const auto& rel : DeepestFirst(was.folders))
        if (!newFolders.count(rel)) inst.RemoveFolderIfEmpty(rel);
    fs::path oldBase = was.menuBase.empty() ? fs::path(data.ProgramsPath) : was.menuBase;
    const bool sameBase = oldBase == now.menuBase;
    if (!was.shortcuts.empty() || !was.menuFolders.empty()) {
        TFolder oldMenu = sameBase && menu.Valid() ? menu : TFolder::Open(oldBase);
        for (const auto& rel : was.shortcuts)
            if (!(sameBase && Contains(now.shortcuts, rel)) &&
                oldMenu.TypeOf(rel) != TEntry::Missing)
                Trash(oldMenu, rel, oldBase / rel);
        for (const auto& rel : DeepestFirst(was.menuFolders))
            if (!(sameBase && Contains(now.menuFolders, rel))) oldMenu.RemoveFolderIfEmpty(rel);
    }
    // A menu entry of the user's that a shortcut replaced is kept in the trash, and the log
    // says where it went; an earlier installation's own shortcut is not kept.
    for (const auto& rel : Rec().replaced) {
        const std::string copy = std::string(kBackupMenuFolder) + "/" + rel;
        std::optional<TSavedEntry> saved;
        try {
            saved = backup.ReadEntry(copy, kMaxMenuEntryBytes);
        } catch (const std::exception& e) {
            LogOnly(e.what());
        }
        if (!saved) continue;
        if (sameBase && Contains(was.shortcuts, rel) && !saved->link &&
            IsOurShortcut(rel, installDir.string(), saved->data))
            continue;
        const fs::path shown = now.menuBase.empty() ? menu.Show(rel) : now.menuBase / rel;
        Trash(backup, copy, shown);
        Out("The menu entry \"" + shown.string() +
            "\" that was there before is replaced by the installer's shortcut; the earlier one "
            "is in the trash.");
    }
    if (!Rec().backupName.empty()) inst.RemoveTree(Rec().backupName);
    if (!Rec().stagingName.empty()) inst.RemoveTree(Rec().stagingName);
    try {
        SaveStateManifest(data, installDir, now);
    } catch (const std::exception& e) {
        LogOnly(e.what());
    }
}

// Before the commit: undoes what the run placed, newest first, and puts back what it moved
// aside. Each failure is logged; what could not be undone is counted for the user.
std::string TCompiler::Run::RollBack() {
    const TJournalRecord& r = Rec();
    // The earlier installation's list, whose module is registered again at the end; a run that
    // is taken up after a kill finds it in its backup folder.
    Manifest was = old;
    if (r.hadOld && was.files.empty() && backup.Valid()) {
        try {
            Manifest::Load(backup, was, kBackupManifestName);
        } catch (const std::exception& e) {
            LogOnly(e.what());
        }
    }
    int filesLeft = 0, foldersLeft = 0;
    std::string example;
    auto left = [&](int& count, const fs::path& what) {
        ++count;
        if (example.empty()) example = what.string();
    };
    for (auto it = r.shortcuts.rbegin(); it != r.shortcuts.rend(); ++it) {
        std::string error;
        if (r.replaced.count(*it)) {
            std::optional<TSavedEntry> was;
            try {
                was = backup.ReadEntry(std::string(kBackupMenuFolder) + "/" + *it,
                                       kMaxMenuEntryBytes);
                if (was) menu.WriteEntry(*it, *was);
            } catch (const std::exception& e) {
                LogOnly(e.what());
                left(filesLeft, menu.Show(*it));
            }
        } else if (!menu.RemoveFile(*it, error)) {
            LogOnly("Cannot remove \"" + menu.Show(*it).string() + "\": " + error);
            left(filesLeft, menu.Show(*it));
        }
    }
    // A shortcut's temporary that a kill left before its rename would keep its folder.
    for (const auto& rel : r.shortcuts) menu.RemoveLeftoverTemporaries(rel);
    for (const auto& rel : DeepestFirst(r.menuFolders)) menu.RemoveFolderIfEmpty(rel);
    // The run's own registration goes: through the module it placed (held since it was
    // registered, or opened again and checked against the journal's record of it), else by the
    // keys the registration made. A registration that was begun but not seen done may not be
    // there at all: only one seen done is missed when it stays.
    THeldFile placedModule;
    bool unregistered = true;
    if (r.registrationTried && !r.hadOld) {
        std::string why;
        placedModule = module.Valid() ? std::move(module) : OpenModule(r.module, why);
        if (!placedModule.Valid() && !why.empty()) LogOnly(why);
        bool failed = false;
        // Without the module and without its keys (a journal of an older installer) nothing
        // more can be done: that is said, and the undo is not held up for ever.
        const bool known = placedModule.Valid() || !r.classKeys.empty();
        unregistered = RemoveRegistration(placedModule, r.classKeys, failed) || !r.registered;
        if (!unregistered && !known) {
            Out("The registration of the component cannot be removed: nothing is known of it.");
            unregistered = true;
        }
    }
    for (auto it = r.files.rbegin(); it != r.files.rend(); ++it) {
        std::string error;
        if (!inst.RemoveFile(*it, error)) {
            LogOnly("Cannot remove \"" + inst.Show(*it).string() + "\": " + error);
            left(filesLeft, inst.Show(*it));
        }
    }
    for (const auto& rel : DeepestFirst(r.folders)) inst.RemoveFolderIfEmpty(rel);
    for (const auto& rel : r.moved) {
        if (backup.TypeOf(rel) == TEntry::Missing) continue;
        std::string error;
        if (backup.MoveTo(rel, inst, rel, error)) continue;
        // Something new stands in its place: the earlier file goes to the trash, not away.
        LogOnly("Cannot put back \"" + inst.Show(rel).string() + "\": " + error);
        Trash(backup, rel, installDir / rel);
    }
    if (inst.Valid()) {
        std::string ignored;
        inst.RemoveFile(kPendingManifest, ignored);
        inst.RemoveLeftoverTemporaries(kPendingManifest);
        if (!r.stagingName.empty()) inst.RemoveTree(r.stagingName);
        if (!r.backupName.empty()) inst.RemoveTree(r.backupName);
        for (const std::string* work : {&r.stagingName, &r.backupName})
            if (!work->empty() && inst.TypeOf(*work) != TEntry::Missing)
                left(foldersLeft, inst.Show(*work));
        for (const auto& rel : r.folders)
            if (inst.TypeOf(rel) == TEntry::Folder) left(foldersLeft, inst.Show(rel));
    }
    for (auto it = r.createdDirs.rbegin(); it != r.createdDirs.rend(); ++it)
        ::rmdir(it->c_str());  // only when empty; a link there is not followed
    Stage("unplaced");
    // A registration that could not be removed (the registry's disk was full, say) is tried
    // again now that the files are gone and have freed their space.
    if (!unregistered) {
        LogOnly("The component's registration is removed again, now that its files are gone.");
        bool failed = false;
        unregistered = RemoveRegistration(placedModule, r.classKeys, failed);
    }
    // Registering the restored module puts back what the new registration replaced: the
    // earlier installation's own module, checked against what the installer recorded of it.
    if (r.registrationTried && r.hadOld) {
        std::string why;
        THeldFile restored = OpenModule(ModuleRecord(was), why);
        if (restored.Valid())
            RunRegistrationTool(engine, data, false, inst, restored);
        else
            LogOnly(why + " Its registration stays as the new module left it.");
    }
    if (filesLeft == 0 && foldersLeft == 0 && unregistered) return {};
    std::string what = "The installation could not be undone completely: ";
    if (!unregistered)
        what += "the component it registered is still registered";
    if (!unregistered && (filesLeft > 0 || foldersLeft > 0)) what += ", and ";
    if (filesLeft > 0 || foldersLeft > 0)
        what += std::to_string(filesLeft) + " file(s) and " + std::to_string(foldersLeft) +
                " folder(s) it made are left (for example \"" + example + "\")";
    return what + ". The next run of the installer undoes the rest once it can.";
}

void TCompiler::Run::Undo() {
    std::string left = RollBack();
    if (left.empty()) {
        journal.End();
        Out("The installation was undone; nothing was changed.");
    } else {
        journal.Keep();
        Out(left);
    }
}

// A killed install: finished when it had committed, else undone.
void TCompiler::Run::Recover() {
    if (!Rec().committed) {
        Out("An interrupted installation in \"" + installDir.string() + "\" is undone.");
        // What cannot be undone yet keeps the journal, and the folder stays refused.
        std::string left = RollBack();
        if (!left.empty()) throw std::runtime_error(left);
        return;
    }
    Out("An interrupted installation in \"" + installDir.string() + "\" is finished.");
    Manifest now, was;
    try {
        if (inst.TypeOf(kPendingManifest) == TEntry::File &&
            !inst.Rename(kPendingManifest, kManifestName))
            LogOnly("Cannot store the install manifest: " + std::string(std::strerror(errno)));
        Manifest::Load(inst, now);
        if (hadOld && backup.Valid()) Manifest::Load(backup, was, kBackupManifestName);
        WriteInstallRecord(data.Registry(), installDir.string(), Rec().startFolder, Rec().version);
    } catch (const std::exception& e) {
        LogOnly(e.what());
    }
    if (!now.menuBase.empty() && !menu.Valid()) menu = TFolder::Open(now.menuBase);
    Finish(was, now);
}

// A killed uninstall: finished.
void TCompiler::Run::RecoverUninstall() {
    Out("An interrupted uninstall of \"" + installDir.string() + "\" is finished.");
    auto unfinished = [&](const std::string& why) {
        return std::runtime_error("The interrupted uninstall of \"" + installDir.string() +
                                  "\" cannot be finished yet: " + why +
                                  " The next run of the installer finishes it once that is "
                                  "mended.");
    };
    // The same list the killed run worked from: the folder's own, or the kept copy when the
    // folder has none (then nothing in a folder at that path is the installation's).
    Manifest m;
    bool hasManifest = false, foreign = false;
    try {
        hasManifest = ReadInstallation(m, foreign, false);
    } catch (const std::exception& e) {
        throw unfinished(e.what());
    }
    // The control's keys are the same for every installation of it: while the record names
    // another folder, the registration is that installation's and stays.
    registry::Hive hive = data.Registry().Read(registry::Root::LocalMachine);
    auto recorded = hive.GetValue(kRegistryKey, "InstallDir");
    const bool recordIsThis =
        !recorded || fs::path(NormalInstallDir(recorded->text)) == installDir;
    bool unregistered = Rec().unregistered || !hasManifest || !recordIsThis;
    THeldFile placedModule;
    if (!unregistered) {
        std::string why;
        if (!foreign) placedModule = OpenModule(ModuleRecord(m), why);
        if (!placedModule.Valid() && !why.empty()) LogOnly(why);
        bool failed = false;
        unregistered = RemoveRegistration(placedModule, m.classKeys, failed) ||
                       (!placedModule.Valid() && m.classKeys.empty());
    }
    if (hasManifest) {
        const bool files = RemoveFiles(m);
        const bool shortcuts = RemoveMenu(m);
        if (!files || !shortcuts)
            throw unfinished(std::string("some of its ") + (files ? "shortcuts" : "files") +
                             " cannot be removed.");
        if (!foreign) RemoveManifestAndFolders(m);
    }
    if (!unregistered) {
        bool failed = false;
        if (!RemoveRegistration(placedModule, m.classKeys, failed))
            throw unfinished("the component's registration cannot be removed.");
    }
    // The run may have been killed before it noted the keys; the manifest names them too.
    std::vector<std::string> parents = Rec().registryParents;
    for (const auto& key : m.registryParents)
        if (!Contains(parents, key)) parents.push_back(key);
    if (recordIsThis) {
        DeleteInstallRecord(data.Registry(), parents);
        RemoveStateManifest(data, installDir);
    }
}

std::string TCompiler::RecoverKilledRun() {
    const fs::path file = TJournal::FileIn(data_.Env().logDir);
    // Only runs that hold the lock taken before this write the kept copy: what a killed one
    // left of its temporaries goes.
    if (TFolder state = TFolder::Open(data_.Env().logDir); state.Valid())
        state.RemoveLeftoverTemporaries(StateManifestFile(data_).filename().string());
    std::optional<TJournalRecord> pending = TJournal::Load(file);
    if (!pending) {
        // None, or one whose run was killed before it named its folder and changed anything.
        ::unlink(file.c_str());
        return {};
    }
    Run run(*this, data_);
    const bool uninstall = pending->kind == TJournalRecord::Kind::Uninstall;
    run.Adopt(file, std::move(*pending));
    // What the killed run left of a move to the trash (an info file whose item never arrived,
    // an info file's temporary) goes; its marks say which are its own in the shared trash.
    if (const int left = shell::RemoveUnfinishedTrashEntries(run.Rec().trashMark); left > 0)
        run.LogOnly("Removed " + std::to_string(left) + " unfinished trash entr" +
                    (left == 1 ? "y" : "ies") + " of the interrupted run.");
    try {
        if (uninstall)
            run.RecoverUninstall();
        else
            run.Recover();
    } catch (...) {
        // What is left to do stays in the journal for the next run.
        run.journal.Keep();
        throw;
    }
    run.journal.End();
    return uninstall ? run.installDir.string() : std::string();
}

}  // namespace tessaly::setup
