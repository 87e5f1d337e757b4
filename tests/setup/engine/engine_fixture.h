// The engine's tests in a throw-away world (SetupWorld) with the install and menu folders the
// defaults give, one run as the wizard makes it, and views of what a run left.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "setup/engine/Compile.h"
#include "setup/engine/Manifest.h"
#include "setup_fixture.h"

// The class the registration test module registers.
constexpr const char* kTestClsid = "CLSID\\{7E3A1C52-4B9D-4F0E-9A61-2D5C8B7F3E10}";

// Everything under `dir`, as sorted relative paths ("/" after folders), links not followed.
inline std::vector<std::string> Tree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), dir).string() +
                      (it->is_directory() && !it->is_symlink() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> FilesOnly(const std::vector<std::string>& tree) {
    std::vector<std::string> out;
    for (const auto& t : tree)
        if (t.back() != '/') out.push_back(t);
    return out;
}

// A folder nobody may change: immutable for root (whom modes do not stop), read-only else.
inline bool SetUnchangeable(const std::filesystem::path& dir, bool on) {
    if (::geteuid() != 0) {
        ::chmod(dir.c_str(), on ? 0555 : 0755);
        return true;
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// One run of the engine in a child process, so a run that never ends (blocked, or spinning)
// fails the test instead of holding it: it is killed after `limit` seconds, far more than any
// run takes. The run's log comes back through a file.
struct ChildRun {
    bool ended = false;      // within the limit
    bool succeeded = false;  // the run's Succeeded
    std::vector<std::string> log;
    std::string Text() const {
        std::string out;
        for (const auto& l : log) out += l + "\n";
        return out;
    }
};

inline ChildRun RunInChild(const tessaly::setup::InstallEnvironment& env, int mode,
                           const std::filesystem::path& logFile, int limit = 60) {
    std::filesystem::remove(logFile);
    pid_t pid = ::fork();
    if (pid == 0) {
        int code = 2;
        std::vector<std::string> log;
        try {
            tessaly::setup::TInstallData data(env, {});
            data.Mode = mode;
            tessaly::setup::TCompiler engine(data);
            if (mode == 3)
                engine.Uninstall();
            else
                engine.Install();
            log = engine.Log;
            code = data.Succeeded ? 0 : 1;
        } catch (const std::exception& e) {
            log.push_back(std::string("exception: ") + e.what());
        }
        {
            std::ofstream out(logFile, std::ios::binary);
            for (const auto& l : log) out << l << '\n';
        }
        ::_exit(code);
    }
    ChildRun run;
    int status = 0;
    const time_t until = ::time(nullptr) + limit;
    while (true) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) return run;
        if (::time(nullptr) > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return run;
        }
        ::usleep(10000);
    }
    run.ended = WIFEXITED(status) && WEXITSTATUS(status) != 2;
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::ifstream in(logFile, std::ios::binary);
    for (std::string line; std::getline(in, line);) run.log.push_back(line);
    return run;
}

class EngineWorld : public SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        installDir_ = root_ / "programs" / "Dorvane" / "Tessaly ActiveX";
        menuDir_ = env_.programsPath / "Dorvane" / "Tessaly ActiveX Edition";
    }

    // One run as the wizard does it; returns the user-visible lines.
    std::vector<std::string> RunMode(tessaly::setup::TInstallData& data, int mode) {
        data.Mode = mode;
        std::vector<std::string> shown;
        last_ = tessaly::setup::RunCopy(
            data, [&](const std::string& line, bool&) { shown.push_back(line); });
        EXPECT_EQ(last_.logFileError, "");
        return shown;
    }

    std::unique_ptr<tessaly::setup::TInstallData> State() {
        return std::make_unique<tessaly::setup::TInstallData>(env_, std::vector<std::string>{});
    }

    std::vector<std::string> InstallOnce() {
        auto d = State();
        auto shown = RunMode(*d, d->Mode);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        return shown;
    }

    // An installation is recorded as older than the package, so the next run is an update.
    void MakeOlder() {
        Reg().SetString(tessaly::registry::Root::LocalMachine, tessaly::setup::kRegistryKey,
                        "InstalledVersion", "2.3.0 Standard");
    }

    void ExpectNothingInstalled() {
        namespace fs = std::filesystem;
        using tessaly::registry::Root;
        EXPECT_FALSE(fs::exists(installDir_)) << ::testing::PrintToString(Tree(root_ / "programs"));
        EXPECT_FALSE(fs::exists(root_ / "programs" / "Dorvane"));
        EXPECT_EQ(Tree(env_.programsPath), std::vector<std::string>{});
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, tessaly::setup::kRegistryKey));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
    }

    std::filesystem::path installDir_, menuDir_;
    tessaly::setup::CopyOutcome last_;
};
