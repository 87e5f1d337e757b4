// The install engine: the two step sequences of the installer. `Install` serves a new
// installation, an update and a reinstall (Mode 0 to 2), `Uninstall` serves Mode 3. Every step
// writes its lines into `Log`; the lines meant for the user also go to `OnOutput`.
//
// What the engine guarantees:
//  - it removes only what it placed: every file, folder and shortcut it creates is listed in a
//    manifest in the install folder, and update, reinstall and uninstall remove exactly those;
//    the manifest carries the installation's id (kept also in the copy of the manifest in the
//    state folder) and each file's size and content hash, so a folder made again at the same
//    path is not taken for the installation, and a file is removed only while it still holds
//    what was placed (one changed since is kept, and named);
//  - it runs only the module it placed: registration and unregistration load the very file,
//    reached through the install folder the run holds open and checked against its recorded
//    hash (the kept copy's, which the user of a folder root installs into cannot change); any
//    other module is named and not run, and its registration goes by the keys it made;
//  - it touches nothing outside the install and menu folders: every path below them is walked
//    without following links (SafeFs.h), and a link where the manifest has a folder is removed
//    as a link, never entered;
//  - a killed run is finished or undone by the next one: each run keeps a journal in the state
//    folder (Journal.h) and its working folders in the install folder are named and recorded as
//    its own; one run at a time holds the state folder's lock, and the install folder's (or
//    the nearest existing folder above it, FolderLock.h), so runs with other state folders wait
//    too; what a killed writer of its files left beside them is removed under those locks;
//  - a level of the install folder's path that exists and is not a folder (a file, a FIFO, a
//    dangling link; the install folder itself a link) ends the run at once, named with its
//    cause, and so does a folder that must change and takes no changes;
//  - every file it reads or writes goes through the safe reader and writer
//    (platform/fs/SafeFile.h): what is not a regular file, or is larger than such a file can
//    be, is refused unread; every file is replaced whole, synced, never through a link;
//  - a folder that holds files the engine did not place is refused for installation;
//  - the start folder is a relative name that stays inside the menu folder;
//  - the registry records an installation only once its files are in place, registered and its
//    shortcuts made; a failure part-way removes what the run placed, puts back what it replaced,
//    and leaves the registry as it was;
//  - registration, unregistration and removal failures are reported and end the run as failed;
//    an unregistration that fails (a full disk) is tried again once the files are gone, and if
//    it still fails the record (or, for an undo, the journal) stays so that a later run can
//    finish it;
//  - a run that waited for another installer reads the recorded installation again: a second
//    installation into another folder is refused.
//
// Driving it from the wizard (on a worker thread):
//
//   auto outcome = tessaly::setup::RunCopy(data, [&](const std::string& line, bool&) {
//       QMetaObject::invokeMethod(memo, [=] { append(line); }, Qt::QueuedConnection);
//   });
//   // outcome.succeeded -> finish text; outcome.log -> the setup log to save
//
// The output callback is called on the worker thread, once per line as the line happens. Or, one
// step at a time: TCompiler engine(data); engine.OnOutput = ...; engine.Install() (or
// Uninstall() for Mode 3); read engine.Log; engine.SaveLog() (throws when "install.log" cannot
// be written). The engine writes the registry record itself once the files are in place: the
// caller must not call data.SaveToRegistry() before the run, or an update would be recorded
// before its files exist.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "setup/engine/CapExec.h"
#include "setup/engine/InstallData.h"

namespace tessaly::setup {

// The line naming the operating system, or empty: the Windows table, and "Linux" for
// platform 3 (this system). `sp` is the service-pack (here: distribution) text.
std::string OsLineFor(int platform, int major, int minor, int build, const std::string& sp);

// Checks of the folders the user chooses; each returns the message for the user, or empty when
// the folder is accepted. The engine runs them again before it changes anything.
// The install folder as a name: absolute, no "..", not the root folder.
std::string CheckInstallDirName(const std::string& dir);
// The name checks, and the folder must not hold files this installer did not place (an earlier
// installation's own files are fine).
std::string CheckInstallDir(const std::string& dir);
// Whether the installer can make files where the install folder is (or would be made): a probe
// file made and removed in the nearest existing folder; the message, or empty.
std::string CheckInstallDirWritable(const std::string& dir);
// The program (start-menu) folder: a relative name, no "." or "..", so it stays inside the menu.
std::string CheckStartFolder(const std::string& folder);

// The maker's web site: the web-site shortcut and the finish page open it.
inline constexpr const char* kMakerWebAddress = "https://www.dorvane.example/tessaly/";
// The installed host program and the demo database its demo shortcuts open.
inline constexpr const char* kHostProgram = "tessaly-host";
inline constexpr const char* kDemoDatabase = "Demos/tessaly_demo.db";
// The installed icon every menu shortcut shows.
inline constexpr const char* kIconFile = "Tessaly.svg";

// What a menu shortcut starts: the installed host on the demo database with a statement file,
// a file of the installation opened with the desktop's handler, or the web site.
enum class ShortcutKind { HostDemo, Open, WebSite };

// The nine menu shortcuts. `target` is relative to the install folder (for HostDemo the demo's
// statement file), or the web address.
struct ShortcutSpec {
    const char* name;  // the link's name; the menu's file is the same with ".desktop"
    ShortcutKind kind;
    const char* target;
    const char* comment;
    const char* categories;  // the menu categories, separated by ";"
};
extern const ShortcutSpec kShortcuts[9];

// The command line a shortcut runs for an installation in `installDir`.
std::vector<std::string> ShortcutCommand(const ShortcutSpec& s, const std::string& installDir);

class TCompiler {
public:
    explicit TCompiler(TInstallData& data);
    virtual ~TCompiler() = default;

    // Adds the line to Log, calls OnCaptureLine, then copies Aborted into Abort.
    virtual void CaptureLine(const std::string& line, bool& Abort);
    // Calls OnProgress when it is set.
    virtual void DoProgress(int a, int b, int c, int d);

    // The install sequence; false when nothing was extracted (a refused folder or a failed
    // extraction). Callers read Succeeded. A line callback (OnOutput, OnCaptureLine) that sets
    // its Abort argument stops a running extraction, and the run is undone.
    bool Install();
    // The uninstall sequence; always true. Callers read Succeeded.
    bool Uninstall();

    // One line to the log and to OnOutput.
    void OutputLine(const std::string& line);
    // Writes every line of Log followed by CR LF to LogFile(); throws std::runtime_error.
    void SaveLog();
    std::filesystem::path LogFile() const;
    // Adds one line to a log file, replacing the file whole; throws std::runtime_error, and
    // leaves a file it could not read whole as it was.
    static void AppendToLogFile(const std::filesystem::path& file, const std::string& line);

    // Runs the registration tool silently on the component module of the installation in
    // InstallDir: the very file placed, reached through the install folder and checked against
    // what the installer recorded of it; a module that holds anything else is not run. False
    // (with lines in the log) on failure.
    bool RegisterOcx();
    bool UnregisterOcx();

    // Why an installation into the state's InstallDir and StartFolder would be refused (the
    // checks Install makes before it changes anything), or empty. The wizard asks before its copy
    // page starts, so the user sees the reason while still on the folder's page.
    static std::string CheckFolders(TInstallData& data);

    bool Aborted = false;
    std::vector<std::string> Log;
    TCaptureLineEvent OnCaptureLine;
    TCaptureLineEvent OnOutput;
    std::function<void(TCompiler&, int, int, int, int)> OnProgress;
    // Called with the program folder once its shortcuts are made ("show the user the new folder");
    // RunCopy's caller sets it to the desktop opener, tests leave it empty.
    std::function<void(const std::string&)> OnOpenFolder;
    // Called with the name of each stage a run reaches, so tests can stop a run there (kill it)
    // and check what the next run makes of it. Install: "begun", "moved-aside", "extracting"
    // (while the extractor runs), "extracted", "placing" (half the files placed), "placed",
    // "registered", "shortcuts", "manifest-written" (its temporary complete, not yet renamed),
    // "committed", "recorded", "trashing"; undone: "unplaced" (its files removed, its
    // registration not yet tried again); uninstall: "unregistered", "removing", "removed",
    // "menu-removed", "forgotten"; both: "journal" after each write of the journal, and
    // "trash-info-temporary" and "trash-info-written" inside each move to the trash.
    std::function<void(const char* stage)> OnStage;

private:
    struct Run;
    bool RunOnInstalledModule(bool unregister);
    // Finishes or undoes the run a killed installer left, when there is one; the install
    // folder of an uninstall it finished, else empty. Throws std::runtime_error.
    std::string RecoverKilledRun();
    TInstallData& data_;
};

struct CopyOutcome {
    bool succeeded = false;
    std::vector<std::string> log;  // the setup log the user may save
    std::string logFileError;      // non-empty: "install.log" could not be written
};

// The copy page's work without its window: runs Uninstall for Mode 3, else Install, with
// `onOutput` receiving each user-visible line; an exception that escapes a step is logged and
// shown as a line; then writes the log file.
CopyOutcome RunCopy(TInstallData& data, const TCaptureLineEvent& onOutput,
                    const std::function<void(const std::string&)>& openFolder = {});

}  // namespace tessaly::setup
