// A disk that fills up while an installation is undone or removed. The test's whole world (the
// registry, the state, data and menu folders, the install root) lies on a small file system of
// its own, made in a mount namespace of its own, so it needs root (as CI has); it is filled at a
// stage of the run. The undo's or the uninstall's unregistration then cannot write the registry
// until the installation's files are gone: it is tried again then, and when even that fails the
// run says so, keeps what a later run needs to finish, and never says nothing was changed.
#include <sched.h>
#include <sys/mount.h>

#include <cstring>

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "setup/engine/Journal.h"

using namespace tessaly::setup;
using tessaly::registry::Root;
namespace fs = std::filesystem;

namespace {

// Writes into `file` until the file system holding it has no room left.
void FillUp(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    static const char zeros[65536] = {};
    for (std::size_t piece : {sizeof zeros, std::size_t{4096}, std::size_t{1}})
        while (::write(fd, zeros, piece) > 0) {
        }
    ::close(fd);
}

class FullDisk : public EngineWorld {
protected:
    // Runs `scenario` in a child process on a small file system mounted over the test's world;
    // what the child reports (one fact a line). Skips when this process may not mount.
    std::string OnASmallDisk(const std::function<std::string()>& scenario) {
        if (::geteuid() != 0) {
            skipped_ = "a small file system of its own needs root to be mounted";
            return {};
        }
        int out[2];
        if (::pipe(out) != 0) return "no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(out[0]);
            std::string report;
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tessaly-small-disk", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                        "size=24m,mode=0700") != 0) {
                report = std::string("cannot mount: ") + std::strerror(errno);
            } else {
                try {
                    report = scenario();
                } catch (const std::exception& e) {
                    report = std::string("exception: ") + e.what();
                }
            }
            const ssize_t written = ::write(out[1], report.data(), report.size());
            ::_exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        ::close(out[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
        ::close(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (report.rfind("cannot mount: ", 0) == 0) skipped_ = report;
        return report;
    }

    // One run with `onStage` called at each stage; the facts the test compares.
    std::string Run(int mode, const std::function<void(const std::string&)>& onStage = {}) {
        auto d = State();
        d->Mode = mode;
        TCompiler engine(*d);
        if (onStage) engine.OnStage = [&](const char* stage) { onStage(stage); };
        std::string logError;
        try {
            if (mode == 3)
                engine.Uninstall();
            else
                engine.Install();
        } catch (const std::exception& e) {
            // Only the log file, written last, may not fit (the copy page reports that).
            logError = std::string(e.what()).find("install.log") != std::string::npos
                           ? ", log not saved"
                           : std::string(", ") + e.what();
        }
        bool saidNothingChanged = false;
        for (const auto& line : engine.Log)
            saidNothingChanged = saidNothingChanged || line.find("nothing was changed") != line.npos;
        fs::remove(filler_);  // the disk has room again for what the test looks at
        std::string facts = std::string(d->Succeeded ? "succeeded" : "failed");
        facts += Reg().KeyExists(Root::ClassesRoot, kTestClsid) ? ", registered" : ", unregistered";
        facts += Reg().KeyExists(Root::LocalMachine, kRegistryKey) ? ", recorded" : ", not recorded";
        if (saidNothingChanged) facts += ", says nothing was changed";
        if (fs::exists(TJournal::FileIn(env_.logDir))) facts += ", journal kept";
        if (fs::exists(env_.logDir / "installed-manifest")) facts += ", list kept";
        if (fs::exists(installDir_)) facts += ", files left";
        return facts + logError + "\n";
    }

    // Fills the disk when the run reaches `stage` (its nth time).
    std::function<void(const std::string&)> FillAt(const std::string& stage,
                                                   const std::string& again = {}) {
        return [this, stage, again](const std::string& now) {
            if (now == stage || (!again.empty() && now == again)) FillUp(filler_);
        };
    }

    void SetUp() override {
        EngineWorld::SetUp();
        filler_ = root_ / "filler";
    }

    fs::path filler_;
    std::string skipped_;
};

// The undo of an installation whose shortcuts no longer fit: its unregistration cannot write the
// registry until the files are removed, and is done then; with the disk still full even after
// that, the run says what is left, keeps its journal, and the next run finishes the undo.
TEST_F(FullDisk, AnUndoUnregistersOnceTheFilesFreedTheDiskOrSaysWhatIsLeft) {
    const std::string report = OnASmallDisk([&] {
        std::string out = Run(0, FillAt("registered"));
        out += Run(0, FillAt("registered", "unplaced"));
        // Room again: the next run undoes the rest, then installs; an uninstall removes it.
        out += Run(0);
        out += Run(3);
        return out;
    });
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    EXPECT_EQ(report,
              "failed, unregistered, not recorded, says nothing was changed\n"
              "failed, registered, not recorded, journal kept\n"
              "succeeded, registered, recorded, list kept, files left\n"
              "succeeded, unregistered, not recorded\n");
}

// The uninstall on a full disk: its unregistration is done once the files are gone; when even
// that cannot write, the installation stays recorded with its kept list, and uninstalling
// again removes the registration.
TEST_F(FullDisk, AnUninstallUnregistersOnceTheFilesFreedTheDiskOrKeepsTheRecord) {
    const std::string report = OnASmallDisk([&] {
        std::string out = Run(0);
        int journal = 0;
        out += Run(3, [&](const std::string& stage) {
            if (stage == "journal" && ++journal == 1) FillUp(filler_);
        });
        out += Run(0);
        journal = 0;
        out += Run(3, [&](const std::string& stage) {
            if ((stage == "journal" && ++journal == 1) || stage == "menu-removed") FillUp(filler_);
        });
        out += Run(3);
        return out;
    });
    if (!skipped_.empty()) GTEST_SKIP() << skipped_;
    EXPECT_EQ(report,
              "succeeded, registered, recorded, list kept, files left\n"
              "failed, unregistered, not recorded\n"
              "succeeded, registered, recorded, list kept, files left\n"
              "failed, registered, recorded, list kept\n"
              "succeeded, unregistered, not recorded\n");
}

}  // namespace
