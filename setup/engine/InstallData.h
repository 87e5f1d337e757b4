// The installer's state: the earlier installation recorded in the registry, the version of the
// package being run, the chosen mode and folders. The wizard shows and edits it; the engine
// (Compile.h) acts on it.
//
// Where things are (InstallEnvironment, all overridable for tests):
//   package folder  the installer's own folder: "version", "data.arc", and the tools (tar,
//                   regsvr32) looked up there before PATH;
//   install root    $TESSALY_INSTALL_ROOT, else the XDG data folder; the default install folder
//                   is <root>/Dorvane/Tessaly ActiveX;
//   programs path   the menu's applications folder (XDG); start folders are relative to it;
//   log folder      $XDG_STATE_HOME/tessaly, where "install.log" goes;
//   registry        the registry store (HKEY_LOCAL_MACHINE\Software\Dorvane\Tessaly ActiveX).
//
// Threads: the state belongs to one thread at a time; while the engine runs on a worker thread
// the wizard must not touch it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "setup/engine/CmdLineUtils.h"

namespace tessaly::setup {

extern const char* const kRegistryKey;      // "Software\\Dorvane\\Tessaly ActiveX"
extern const char* const kDefaultStartFolder;  // "Dorvane/Tessaly ActiveX Edition"
extern const char* const kOcxName;          // "TessalyXControls.ocx"

class TVersion {
public:
    // Throws std::runtime_error("Bad version string") when the trimmed text is empty.
    explicit TVersion(const std::string& text);
    TVersion() = default;

    // Reads up to four digit groups (runs of "." skipped before each) and the edition text after
    // them; false, storing nothing, unless the first three groups are present. 1.1.2 reads as
    // 1.0.0.
    bool Parse(const std::string& text);
    std::string NumberString() const;
    // "Professional Edition" when the edition text begins with "pro" (any case), else
    // "Standard Edition".
    std::string EditionName() const;
    // NumberString, a blank, EditionName: the one form versions are compared, stored and shown in.
    std::string ToString() const;

    std::string Major, Minor, Release, Build, EditionText;
    bool Professional = false;
};

// Compares the number groups as numbers (a missing build counts as 0): below 0 when `a` is the
// older version, 0 when they are the same, above 0 when `a` is the newer.
int CompareVersionNumbers(const TVersion& a, const TVersion& b);

struct InstallEnvironment {
    std::filesystem::path packageDir;
    std::filesystem::path installRoot;
    std::filesystem::path programsPath;  // empty: no menu folder known
    std::filesystem::path logDir;
    std::filesystem::path registryDir;

    // Defaults from the running program and the environment (see above).
    static InstallEnvironment FromEnvironment();
};

class TInstallData {
public:
    // The state of a run: reads the registry, then "version" from the package folder, and picks
    // the mode. Throws std::runtime_error with a message for the user ("Bad version string", or
    // the version file that cannot be read, or a registry failure).
    TInstallData(InstallEnvironment env, const std::vector<std::string>& args);

    // Reads the recorded installation (see the cpp for the rules).
    void LoadFromRegistry();
    // Installed: writes InstallDir, StartFolder and NewVersion.ToString(); otherwise deletes the
    // key, and with it each of `madeParents` (parent keys the installation made) that is left
    // empty. Throws tessaly::registry::RegistryError on failure. The engine calls it once the
    // files are in place; the wizard does not need to.
    void SaveToRegistry(const std::vector<std::string>& madeParents = {});
    // The parent keys of the record that do not exist yet, outermost first: what writing the
    // record makes.
    std::vector<std::string> MissingRegistryParents();
    // InstallDir + "/" + "TessalyXControls.ocx".
    std::string OcxPath() const;

    const InstallEnvironment& Env() const { return env_; }
    registry::Registry& Registry() { return registry_; }

    int Mode = 0;  // 0 new install, 1 update, 2 reinstall, 3 uninstall
    bool Installed = false;
    std::optional<TVersion> InstalledVersion;
    TVersion NewVersion;
    std::string InstallDir;
    TCmdOptions Options;
    std::vector<std::string> ProgramFolders;
    std::string ProgramsPath;
    std::string StartFolder;  // relative to ProgramsPath; levels separated by "\" or "/"
    bool Succeeded = false;

private:
    InstallEnvironment env_;
    registry::Registry registry_;
};

// Writes the installation record (the three values) in one change of the store.
void WriteInstallRecord(registry::Registry& reg, const std::string& installDir,
                        const std::string& startFolder, const std::string& version);
// Deletes the record, then each of `madeParents` that is left without values and sub-keys,
// innermost first, in one change of the store.
void DeleteInstallRecord(registry::Registry& reg, const std::vector<std::string>& madeParents);

// Start of the installer program for its main: handles the command line, then creates the state.
// exitNow with exitCode: the run ends here (help printed: 1; the state could not be created: 1,
// with `error` holding the message to show the user). Otherwise `data` is ready for the wizard.
struct SetupStart {
    bool exitNow = false;
    int exitCode = 0;
    std::string error;
    std::unique_ptr<TInstallData> data;
};
SetupStart StartSetup(int argc, const char* const* argv, std::ostream& out, std::istream& in,
                      const InstallEnvironment& env = InstallEnvironment::FromEnvironment());

}  // namespace tessaly::setup
