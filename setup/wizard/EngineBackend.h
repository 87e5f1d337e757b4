// The wizard's view of the real installer engine: the installation state object read and written
// through the window's interface, the engine's own folder checks, and one engine run per copy
// page. The engine records the installation in the registry itself once its files are in place,
// so the window never writes the registry ahead of a run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "InstallBackend.h"
#include "setup/engine/InstallData.h"

namespace tessaly::setup {

class TEngineBackend : public IInstallBackend {
public:
    explicit TEngineBackend(TInstallData& data);

    int Mode() const override { return data_.Mode; }
    void SetMode(int mode) override { data_.Mode = mode; }
    std::string InstalledVersionText() const override;
    std::string NewVersionText() const override { return data_.NewVersion.ToString(); }
    bool IsDowngrade() const override {
        return data_.InstalledVersion &&
               CompareVersionNumbers(data_.NewVersion, *data_.InstalledVersion) < 0;
    }
    std::string InstallDir() const override { return data_.InstallDir; }
    void SetInstallDir(const std::string& dir) override { data_.InstallDir = dir; }
    std::string StartFolder() const override { return data_.StartFolder; }
    void SetStartFolder(const std::string& folder) override { data_.StartFolder = folder; }
    std::vector<std::string> ProgramFolders() const override { return data_.ProgramFolders; }
    bool Succeeded() const override { return data_.Succeeded; }

    std::string CheckInstallDir(const std::string& dir) const override;
    std::string CheckStartFolder(const std::string& folder) const override;

    std::unique_ptr<IInstallRun> CreateEngine() override;
    void AppendToLog(const std::string& line) override;

    // Shows the new program folder once its shortcuts are made; the desktop's opener by default.
    std::function<void(const std::string& folder)> OpenFolder;

private:
    TInstallData& data_;
};

}  // namespace tessaly::setup
