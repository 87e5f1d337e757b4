// The installer program's command line, run as a program: the help options print the listing,
// wait for Enter and end with exit code 1 before any window exists.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "setup/engine/CmdLineUtils.h"

// The test's own environment, passed to posix_spawn so the child sees the Qt setting made just
// before.
extern char** environ;

namespace {

// exitCode stays -1 when the spawn fails or the child does not exit normally.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
};

// Runs SETUP_PROGRAM with input as its standard input and its standard output sent to a file,
// waits for it, and returns its exit code and output. Both files sit in TempDir and are
// overwritten on each call.
ProgramRun RunSetup(const std::vector<std::string>& args, const std::string& input) {
    std::string dir = ::testing::TempDir();
    std::string in = dir + "/setup-in", out = dir + "/setup-out";
    std::ofstream(in) << input;
    std::vector<std::string> store = {SETUP_PROGRAM};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of store, so store must outlive the spawn.
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProgramRun r;
    pid_t pid = 0;
    // posix_spawn takes argv[0] as the program's path, with no PATH search.
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    std::ifstream o(out);
    std::ostringstream s;
    s << o.rdbuf();
    r.out = s.str();
    return r;
}

}  // namespace

TEST(SetupProgram, HelpOptionsPrintTheListingAndEndWithCode1) {
    std::ostringstream expected;
    tessaly::setup::TCmdOptions().PrintHelp(expected);
    for (const char* help : {"--help", "/?", "-H"}) {
        SCOPED_TRACE(help);
        // "--lang=de" comes before each help spelling, and the output must still match PrintHelp
        // byte for byte. The "\n" input is the Enter the program waits for.
        ProgramRun r = RunSetup({"--lang=de", help}, "\n");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, expected.str());
    }
}
