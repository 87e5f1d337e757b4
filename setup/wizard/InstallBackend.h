// What the wizard window needs of the installer below it: the installation state it shows and
// edits, the checks a typed folder must pass, and one engine per run of the copy page. The window
// talks only to this interface, so it does not depend on how the engine keeps its state.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaly::setup {

enum TInstallMode : int { imNew = 0, imUpdate = 1, imReinstall = 2, imUninstall = 3 };

// One engine, alive for one run of the copy page. Install and Uninstall run on a worker thread;
// the output callback is called on that thread too.
class IInstallRun {
public:
    virtual ~IInstallRun() = default;
    // Every user-visible line, in order.
    virtual void SetOutput(std::function<void(const std::string& line)> output) = 0;
    virtual bool Install() = 0;
    virtual bool Uninstall() = 0;
    // Every line the run wrote, in order.
    virtual std::vector<std::string> Log() const = 0;
    // Ends the engine: writes its log file. May throw when the file cannot be written.
    virtual void Close() = 0;
};

class IInstallBackend {
public:
    virtual ~IInstallBackend() = default;

    virtual int Mode() const = 0;
    virtual void SetMode(int mode) = 0;
    // Versions as shown and compared; the installed one is empty when nothing is recorded.
    virtual std::string InstalledVersionText() const = 0;
    virtual std::string NewVersionText() const = 0;
    // The package's version is older than the recorded one: an update would downgrade.
    virtual bool IsDowngrade() const = 0;
    virtual std::string InstallDir() const = 0;
    virtual void SetInstallDir(const std::string& dir) = 0;
    virtual std::string StartFolder() const = 0;
    virtual void SetStartFolder(const std::string& folder) = 0;
    // Names of the existing program folders, as the user may pick one.
    virtual std::vector<std::string> ProgramFolders() const = 0;
    // Outcome of the last run.
    virtual bool Succeeded() const = 0;

    // Why a destination folder or a program folder is refused; empty when it is accepted.
    virtual std::string CheckInstallDir(const std::string& dir) const = 0;
    virtual std::string CheckStartFolder(const std::string& folder) const = 0;

    virtual std::unique_ptr<IInstallRun> CreateEngine() = 0;
    // Adds a line the window wrote after the run to the run's log file.
    virtual void AppendToLog(const std::string& line) = 0;
};

}  // namespace tessaly::setup
