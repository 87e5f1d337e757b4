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

namespace {

// Two installers started at once by one user into two different folders: the second waits for
// the first's lock, then finds the installation the first recorded. It goes on as what it now
// is, a second installation beside a recorded one, and refuses, naming the installation there:
// the first keeps its record, files, shortcuts and registration, and nothing of the second is
// made.
TEST_F(TwoInstallers, ASecondFolderIsRefusedOnceTheFirstIsRecorded) {
    const fs::path second = root_ / "programs" / "Second" / "Tessaly ActiveX";
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        ::close(started[0]);
        TInstallData data(env_, {});
        data.Mode = 0;
        TCompiler engine(data);
        engine.OnStage = [&](const char* stage) {
            if (std::string(stage) != "begun") return;
            const char byte = 1;
            (void)!::write(started[1], &byte, 1);
            ::usleep(300 * 1000);  // the other one is waiting for the lock by now
        };
        engine.Install();
        ::_exit(data.Succeeded ? 0 : 1);
    }
    ::close(started[1]);
    // The second one's state is read before the first records anything, as its wizard's is.
    auto d = State();
    ASSERT_EQ(d->Mode, 0);
    d->InstallDir = second.string();
    char byte;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    RunMode(*d, 0);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first did not install";

    EXPECT_FALSE(d->Succeeded);
    EXPECT_THAT(last_.log, ::testing::Contains(::testing::HasSubstr(
                               "is installed in \"" + installDir_.string() + "\" already")));
    EXPECT_THAT(last_.log, ::testing::Contains("Nothing was installed."));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(Reg().GetString(tessaly::registry::Root::LocalMachine, kRegistryKey, "InstallDir"),
              installDir_.string());
    std::vector<std::string> whole = ArchiveFiles();
    whole.push_back(kManifestName);
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(FilesOnly(Tree(installDir_)), whole);
    EXPECT_EQ(FilesOnly(Tree(menuDir_)).size(), 9u);
    EXPECT_TRUE(Reg().KeyExists(tessaly::registry::Root::ClassesRoot, kTestClsid));
    // The first is uninstalled as usual.
    d = State();
    RunMode(*d, 3);
    EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
    ExpectNothingInstalled();
}

}  // namespace
