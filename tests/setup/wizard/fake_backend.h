// A stand-in for the installer engine where the real one cannot show what a test needs: a run
// held half-way until the test lets it go, a run that throws, a log file that cannot be written.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "InstallBackend.h"

namespace tessaly::setup::testing {

struct FakeBackend : IInstallBackend {
    int mode = imNew;
    std::string installed_version, new_version = "2.0.0 Standard Edition";
    std::string install_dir = "/opt/tessaly", start_folder = "Dorvane\\Tessaly ActiveX Edition";
    std::vector<std::string> program_folders = {"Accessories", "Games"};
    bool succeeded = false;
    std::string refuse_dir_reason, refuse_folder_reason;

    // What a run does.
    std::vector<std::string> lines = {"Delete old files...", "Completed"};
    bool run_succeeds = true;
    std::string run_throws;
    std::string close_throws;
    bool hold = false;  // the run waits after its first line until Release()

    // What happened.
    int runs = 0;
    std::string ran;  // "install" or "uninstall"
    bool closed = false;

    std::mutex m;
    std::condition_variable cv;
    bool released = false, holding = false;

    void Release() {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    bool Holding() {
        std::lock_guard lock(m);
        return holding;
    }

    int Mode() const override { return mode; }
    void SetMode(int m_) override { mode = m_; }
    std::string InstalledVersionText() const override { return installed_version; }
    std::string NewVersionText() const override { return new_version; }
    bool downgrade = false;
    bool IsDowngrade() const override { return downgrade; }
    std::string InstallDir() const override { return install_dir; }
    void SetInstallDir(const std::string& dir) override { install_dir = dir; }
    std::string StartFolder() const override { return start_folder; }
    void SetStartFolder(const std::string& folder) override { start_folder = folder; }
    std::vector<std::string> ProgramFolders() const override { return program_folders; }
    bool Succeeded() const override { return succeeded; }
    std::string CheckInstallDir(const std::string& dir) const override {
        return dir.empty() ? "Please enter a folder." : refuse_dir_reason;
    }
    std::string CheckStartFolder(const std::string&) const override { return refuse_folder_reason; }

    struct Run : IInstallRun {
        FakeBackend& b;
        std::function<void(const std::string&)> out;
        std::vector<std::string> log;
        explicit Run(FakeBackend& backend) : b(backend) {}
        void SetOutput(std::function<void(const std::string&)> o) override { out = std::move(o); }
        bool Go(const char* what) {
            b.ran = what;
            ++b.runs;
            for (size_t i = 0; i < b.lines.size(); ++i) {
                log.push_back(b.lines[i]);
                out(b.lines[i]);
                if (i == 0 && b.hold) {
                    std::unique_lock lock(b.m);
                    b.holding = true;
                    b.cv.wait(lock, [&] { return b.released; });
                }
            }
            if (!b.run_throws.empty()) throw std::runtime_error(b.run_throws);
            b.succeeded = b.run_succeeds;
            return b.run_succeeds;
        }
        bool Install() override { return Go("install"); }
        bool Uninstall() override { return Go("uninstall"); }
        std::vector<std::string> Log() const override { return log; }
        void Close() override {
            b.closed = true;
            if (!b.close_throws.empty()) throw std::runtime_error(b.close_throws);
        }
    };
    std::unique_ptr<IInstallRun> CreateEngine() override { return std::make_unique<Run>(*this); }
    std::vector<std::string> appended;  // lines the window added to the log file
    void AppendToLog(const std::string& line) override { appended.push_back(line); }
};

}  // namespace tessaly::setup::testing
