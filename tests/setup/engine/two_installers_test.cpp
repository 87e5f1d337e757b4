// Two installers into one install folder at the same moment, each with its own state folder,
// registry and menu (two users, or root and a user): one wins whole, the other waits and then
// installs over it, or refuses; nothing the winner placed is removed, no journal is left.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "engine_fixture.h"
#include "setup/engine/Journal.h"

using namespace tessaly::setup;
namespace fs = std::filesystem;

namespace {

class TwoInstallers : public EngineWorld {
protected:
    // The second user's world beside the first's.
    InstallEnvironment Second() const {
        InstallEnvironment e = env_;
        e.programsPath = root_ / "data2" / "applications";
        e.logDir = root_ / "state2" / "tessaly";
        e.registryDir = root_ / "registry2";
        return e;
    }

    // Starts an install in a child process once `go` is readable; the child's exit code is 0
    // when the run succeeded.
    pid_t Start(const InstallEnvironment& env, const fs::path& dataHome, const int go[2]) {
        pid_t pid = ::fork();
        if (pid != 0) return pid;
        ::close(go[1]);
        ::setenv("TESSALY_REGISTRY_DIR", env.registryDir.c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        char byte;
        while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
        }
        int code = 2;
        {
            TInstallData data(env, {});
            data.Mode = 0;
            TCompiler engine(data);
            engine.Install();
            code = data.Succeeded ? 0 : 1;
        }
        ::_exit(code);
    }
};

TEST_F(TwoInstallers, OneWinsWholeAndTheOtherWaitsOrRefuses) {
    const InstallEnvironment second = Second();
    std::vector<std::string> expected = ArchiveFiles();
    expected.push_back(kManifestName);
    std::sort(expected.begin(), expected.end());
    int wins = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t a = Start(env_, root_ / "data", go);
        pid_t b = Start(second, root_ / "data2", go);
        ::close(go[0]);
        ::close(go[1]);  // both start now
        int sa = 0, sb = 0;
        ::waitpid(a, &sa, 0);
        ::waitpid(b, &sb, 0);
        ASSERT_TRUE(WIFEXITED(sa) && WIFEXITED(sb));
        const int succeeded = (WEXITSTATUS(sa) == 0) + (WEXITSTATUS(sb) == 0);
        EXPECT_GE(succeeded, 1);
        wins += succeeded;
        // Whoever won, and whatever the other did after, the installation is whole.
        EXPECT_EQ(FilesOnly(Tree(installDir_)), expected);
        EXPECT_FALSE(fs::exists(TJournal::FileIn(env_.logDir)));
        EXPECT_FALSE(fs::exists(TJournal::FileIn(second.logDir)));
        if (::testing::Test::HasFailure()) break;
        for (const char* dir : {"programs", "data", "data2", "registry", "registry2", "state",
                                "state2"})
            fs::remove_all(root_ / dir);
    }
    EXPECT_GE(wins, 50);
}

}  // namespace
