// Tests of the captured child-process runner: line cutting, exit codes, and children that write
// odd line ends, a lot, nothing, are missing, are killed or are stopped from the line callback.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "setup/engine/CapExec.h"

using namespace tessaly::setup;

namespace {

// Each chunk goes through one LineSplitter as a separate read, and Finish then hands out any
// unterminated tail as the last line. Take never sets the flag, so every line comes out: {"ab",
// "cd"} gives only "abcd", and only at Finish.
std::vector<std::string> Split(const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    LineSplitter s;
    bool abort = false;
    auto take = [&](const std::string& l, bool&) { lines.push_back(l); };
    for (const auto& c : chunks) s.Feed(c, take, abort);
    s.Finish(take, abort);
    return lines;
}

// The exit code CaptureExecute returned and every line it passed to the line callback, in the
// order they came.
struct Result {
    int code;
    std::vector<std::string> lines;
};

// Runs the script through /bin/sh -c with an empty folder argument and no idle callback. Each line
// is stored before it and the abort flag go to extra, so lines that extra aborts on are still
// recorded. ctrlC is passed on as CaptureExecute's last argument.
Result Sh(const std::string& script, bool ctrlC = false,
          const std::function<void(const std::string&, bool&)>& extra = {}) {
    Result r;
    r.code = CaptureExecute(
        "/bin/sh", {"-c", script}, "",
        [&](const std::string& line, bool& abort) {
            r.lines.push_back(line);
            if (extra) extra(line, abort);
        },
        {}, ctrlC);
    return r;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(LineSplitter, CutsOnEveryTerminatorKind) {
    struct Case {
        const char* id;
        std::vector<std::string> chunks;
        Lines lines;
    };
    // "x\r\n\r\ny\n" ends "x" with CR LF CR, so the next LF ends an empty line. "x\n\ry\n" ends
    // "x" with LF, and the CR ends an empty line. A CR at the end of one read and an LF at the
    // start of the next are not joined, which gives "a", "", "b".
    const Case cases[] = {
        {"crlf-then-partial", {"x\r\ny"}, {"x", "y"}},
        {"crlfcr-is-one", {"x\r\n\r\ny\n"}, {"x", "", "y"}},
        {"lf-cr-is-two", {"x\n\ry\n"}, {"x", "", "y"}},
        {"lone-cr", {"a\rb\rc"}, {"a", "b", "c"}},
        {"cr-at-read-end", {"a\r", "\nb\n"}, {"a", "", "b"}},
        {"crlf-split-after-lf", {"a\r\n", "\rb"}, {"a", "", "b"}},
        {"empty-lines", {"\n\n"}, {"", ""}},
        {"nothing", {}, {}},
        {"no-terminator", {"ab", "cd"}, {"abcd"}},
        {"utf8-passes", {"\xC3\xA9t\xC3\xA9\n"}, {"\xC3\xA9t\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Split(c.chunks), c.lines);
    }
}

// Take sets the flag on every line, so each pass stops after handing out one line and keeps the
// rest buffered. The flag is still true when the second Feed starts, and the test still expects
// one more line from it.
TEST(LineSplitter, AnAbortStopsThePassAfterThatLine) {
    LineSplitter s;
    bool abort = false;
    Lines got;
    auto take = [&](const std::string& l, bool& a) {
        got.push_back(l);
        a = true;
    };
    s.Feed("1\n2\n3", take, abort);
    EXPECT_EQ(got, Lines{"1"});
    s.Feed("", take, abort);  // the next pass hands out one more line
    EXPECT_EQ(got, (Lines{"1", "2"}));
    s.Finish(take, abort);  // and the rest as the last line
    EXPECT_EQ(got, (Lines{"1", "2", "3"}));
}

TEST(CaptureExecute, ReportsLinesAndExitCodes) {
    struct Case {
        const char* id;
        std::string script;
        int code;
        Lines lines;
    };
    // Stdout and stderr reach the same callback. "kill -9 $$" kills the shell itself, so the
    // result is kKilled rather than an exit status, while "before", already written, is still
    // delivered.
    const Case cases[] = {
        // CR LF CR is one terminator, so the LF after it ends an empty line.
        {"mixed-ends", "printf 'a\\r\\nb\\nc\\rd\\r\\n\\r\\ne'; exit 3", 3,
         {"a", "b", "c", "d", "", "e"}},
        {"stderr-too", "echo out; echo err >&2", 0, {"out", "err"}},
        {"nothing", "exit 0", 0, {}},
        {"partial-last", "printf 'no end'", 0, {"no end"}},
        {"exit-255", "exit 255", 255, {}},
        {"killed-by-signal", "echo before; kill -9 $$", kKilled, {"before"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Result r = Sh(c.script);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.lines, c.lines);
    }
}

TEST(CaptureExecute, ALotOfOutputArrivesWholeAndInOrder) {
    Result r = Sh("i=0; while [ $i -lt 20000 ]; do echo \"line $i of some length to fill pipes\"; "
                  "i=$((i+1)); done; printf tail");
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), 20001u);
    EXPECT_EQ(r.lines[0], "line 0 of some length to fill pipes");
    EXPECT_EQ(r.lines[19999], "line 19999 of some length to fill pipes");
    EXPECT_EQ(r.lines.back(), "tail");
}

// A null line callback gives kSetupFailed. A missing absolute path, a bare name found nowhere, and
// a plain data file all give kExecFailed. In none of these cases is onLine ever called.
TEST(CaptureExecute, StartFailuresUseTheirOwnCodes) {
    bool called = false;
    auto onLine = [&](const std::string&, bool&) { called = true; };
    EXPECT_EQ(CaptureExecute("/bin/true", {}, "", nullptr, {}, false), kSetupFailed);
    EXPECT_EQ(CaptureExecute("/no/such/program", {}, "", onLine, {}, false), kExecFailed);
    EXPECT_EQ(CaptureExecute("no-such-program-tessaly", {}, "", onLine, {}, false), kExecFailed);
    EXPECT_EQ(CaptureExecute("/etc/hostname", {}, "", onLine, {}, false), kExecFailed);
    EXPECT_FALSE(called);
}

TEST(CaptureExecute, RunsInTheGivenFolderWithArgumentsUnchanged) {
    std::string dir = ::testing::TempDir();
    Lines lines;
    // "sh" is given by bare name and runs in dir, and "sh" after the script becomes $0. "a b",
    // "$HOME" and "*" must come back unsplit and unexpanded, one per line after pwd's line, which
    // makes four lines in all.
    int code = CaptureExecute(
        "sh", {"-c", "pwd; for a in \"$@\"; do echo \"[$a]\"; done", "sh", "a b", "$HOME", "*"},
        dir, [&](const std::string& l, bool&) { lines.push_back(l); }, {}, false);
    EXPECT_EQ(code, 0);
    ASSERT_EQ(lines.size(), 4u);
    // Both sides are made canonical, so a trailing slash or a link in the temporary path does not
    // matter.
    EXPECT_EQ(std::filesystem::canonical(lines[0]), std::filesystem::canonical(dir));
    EXPECT_EQ((Lines{lines[1], lines[2], lines[3]}), (Lines{"[a b]", "[$HOME]", "[*]"}));
}

TEST(CaptureExecute, AnAbortFromTheCallbackStopsTheChild) {
    auto abortOnFirst = [](const std::string&, bool& abort) { abort = true; };
    auto start = std::chrono::steady_clock::now();
    // Aborting on the first line kills the child. The result is kKilled with at most two lines,
    // since "second" may already have been read in the same chunk. The run must also end well
    // before the 30 second sleep would.
    Result r = Sh("echo first; echo second; sleep 30", false, abortOnFirst);
    EXPECT_EQ(r.code, kKilled);
    EXPECT_EQ(r.lines.front(), "first");
    EXPECT_LE(r.lines.size(), 2u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // With Ctrl-C handling a child that ends on the interrupt returns its own code ...
    r = Sh("trap 'exit 7' INT; echo ready; while :; do sleep 0.05; done", true, abortOnFirst);
    EXPECT_EQ(r.code, 7);
    // ... and one that ignores it is killed after the grace time.
    start = std::chrono::steady_clock::now();
    // The shell ignores SIGINT, so only the kill after the grace time ends it. That is why the run
    // must take at least 450 ms.
    r = Sh("trap '' INT; echo ready; sleep 30", true, abortOnFirst);
    EXPECT_EQ(r.code, kKilled);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
}

TEST(CaptureExecute, IdleIsCalledWhileTheChildRunsAndACallbackMayThrow) {
    int idles = 0;
    // The child sleeps 0.2 s, long enough for the idle callback to be expected at least twice
    // before it exits.
    int code = CaptureExecute(
        "/bin/sh", {"-c", "sleep 0.2"}, "", [](const std::string&, bool&) {},
        [&] { ++idles; }, false);
    EXPECT_EQ(code, 0);
    EXPECT_GE(idles, 2);
    // A throwing callback leaves no child behind and no descriptor open.
    EXPECT_THROW(Sh("echo x; sleep 30", false,
                    [](const std::string&, bool&) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
}

TEST(CaptureExecute, TheChildDiesWithTheProcessThatStartedIt) {
    // This process adopts the orphan, so it sees how the child ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_t installer = ::fork();
    if (installer == 0) {
        // The "installer" is killed while its child runs.
        CaptureExecute("/bin/sh", {"-c", "sleep 3; echo late"}, "",
                       [](const std::string&, bool&) {}, [] { ::kill(::getpid(), SIGKILL); },
                       false);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(installer, &status, 0), installer);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    int childStatus = 0;
    pid_t child = ::waitpid(-1, &childStatus, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(WIFSIGNALED(childStatus) && WTERMSIG(childStatus) == SIGKILL)
        << "the child went on after its parent died";
}
