// The host program from its start to the saved screenshot, offscreen, on the demo database
// with the demo statement: the whole road a user waits on (process start, module load,
// control creation, connection, metadata, statement, layout, picture).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

// Times the host program from process launch to its saved screenshot. The control is registered
// once, silently, into a fresh temporary directory, and then each of five passes runs the host on
// the demo database and statement, writing the same screenshot path. Every child process inherits
// the parent's environment plus variables that point the registry and runtime directories into
// that temporary directory and select Qt's offscreen platform.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs args[0] as a path with no PATH search, waits for it, and returns its exit code, or -1 if
// spawning fails or the child did not exit normally. Args is taken by value so data() yields
// writable char pointers.
int Spawn(std::vector<std::string> args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_HostStartToScreenshot(benchmark::State& state) {
    std::string dir = (fs::temp_directory_path() / "tessaly-bench-host-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so dir then names the directory it created.
    if (!mkdtemp(dir.data())) std::abort();
    fs::create_directories(dir + "/runtime");
    // Owner-only (0700), as an XDG runtime directory is expected to be.
    fs::permissions(dir + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    const std::vector<std::string> env = {"TESSALY_REGISTRY_DIR=" + dir,
                                          "QT_QPA_PLATFORM=offscreen",
                                          "XDG_RUNTIME_DIR=" + dir + "/runtime"};
    if (Spawn({TESSALY_REGSVR32_PATH, "/s", TESSALY_OCX_PATH}, env) != 0) {
        state.SkipWithError("registration failed");
        return;
    }
    const std::string shot = dir + "/shot.png";
    for (auto _ : state) {
        if (Spawn({TESSALY_HOST_PATH, "--database", TESSALY_DEMO_DATABASE, "--sql-file",
                   TESSALY_DEMO_STATEMENT, "--size", "1280x860", "--screenshot", shot},
                  env) != 0) {
            state.SkipWithError("the host failed");
            // Breaking out still reaches the removal of the temporary directory below.
            break;
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_HostStartToScreenshot)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
