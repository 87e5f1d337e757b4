// The wizard's view of the real installer engine: state access, folder checks that try a folder
// on the state and put the old one back, and a run that is one call of the engine's copy work.
#include "EngineBackend.h"

#include <stdexcept>

#include "platform/shell/Shell.h"
#include "setup/engine/Compile.h"

namespace tessaly::setup {

namespace {

class TEngineRun : public IInstallRun {
public:
    TEngineRun(TInstallData& data, std::function<void(const std::string&)> open_folder)
        : data_(data), open_folder_(std::move(open_folder)) {}

    void SetOutput(std::function<void(const std::string&)> output) override {
        output_ = std::move(output);
    }
    // The engine picks the sequence from the mode, as the window does.
    bool Install() override { return Go(); }
    bool Uninstall() override { return Go(); }
    std::vector<std::string> Log() const override { return outcome_.log; }
    void Close() override {
        if (!outcome_.logFileError.empty()) throw std::runtime_error(outcome_.logFileError);
    }

private:
    bool Go() {
        outcome_ = RunCopy(
            data_,
            [this](const std::string& line, bool&) {
                if (output_) output_(line);
            },
            open_folder_);
        return outcome_.succeeded;
    }

    TInstallData& data_;
    std::function<void(const std::string&)> open_folder_;
    std::function<void(const std::string&)> output_;
    CopyOutcome outcome_;
};

// Puts a state field back when a check that tried another value ends.
struct Restore {
    std::string& field;
    std::string saved;
    ~Restore() { field = std::move(saved); }
};

}  // namespace

TEngineBackend::TEngineBackend(TInstallData& data) : data_(data) {
    OpenFolder = [](const std::string& folder) { shell::OpenWithDesktop(folder); };
}

std::string TEngineBackend::InstalledVersionText() const {
    return data_.InstalledVersion ? data_.InstalledVersion->ToString() : std::string();
}

std::string TEngineBackend::CheckInstallDir(const std::string& dir) const {
    Restore dir_back{data_.InstallDir, data_.InstallDir};
    Restore folder_back{data_.StartFolder, data_.StartFolder};
    data_.InstallDir = dir;
    // The program folder is chosen on a later page and checked there.
    data_.StartFolder.clear();
    return TCompiler::CheckFolders(data_);
}

std::string TEngineBackend::CheckStartFolder(const std::string& folder) const {
    Restore folder_back{data_.StartFolder, data_.StartFolder};
    data_.StartFolder = folder;
    return TCompiler::CheckFolders(data_);
}

std::unique_ptr<IInstallRun> TEngineBackend::CreateEngine() {
    return std::make_unique<TEngineRun>(data_, OpenFolder);
}

void TEngineBackend::AppendToLog(const std::string& line) {
    // The log file ends with the run's lines; one that cannot be written stays in the window's
    // log, which the user can still save.
    try {
        TCompiler::AppendToLogFile(TCompiler(data_).LogFile(), line);
    } catch (const std::exception&) {
    }
}

}  // namespace tessaly::setup
