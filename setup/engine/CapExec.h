// The captured child-process runner: starts a program with an argument vector (never through a
// shell), collects its standard output and standard error through one pipe and hands them to the
// caller line by line, polling every 30 ms so the caller's thread keeps control between polls.
// The program is killed when the thread that started it dies (a killed installer leaves no child
// writing on); callers therefore run it from a thread that waits for it, as this routine does.
//
// Lines end at CR LF CR, CR LF, a lone CR or a lone LF (the longest of these that the bytes read
// so far hold); a last line without terminator is handed out when the program has ended. Bytes
// pass unchanged (the text is UTF-8 here, there is no OEM code page to convert from).
//
// Result: the program's exit code; kExecFailed (-1) when the program could not be started
// (not found, not executable); kSetupFailed (-2) when no line callback was given or the pipes
// could not be made; kKilled (-3) when the program was stopped by an abort or died of a signal.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::setup {

// One output line and the abort flag: setting Abort to true stops the program.
using TCaptureLineEvent = std::function<void(const std::string& line, bool& Abort)>;

constexpr int kExecFailed = -1;
constexpr int kSetupFailed = -2;
constexpr int kKilled = -3;

// `App` is run as given when it contains a "/", else looked up on the absolute folders of PATH.
// `Dir` is the child's current folder (empty: the caller's); `DirFd`, when not -1, is an open
// folder that becomes the child's current folder instead, so no path is looked up again. With `CtrlCAbort` the child's
// standard input is a pipe; an abort then writes eight Ctrl-C bytes into it, sends SIGINT, and
// kills the child when it has not ended within 500 ms. Without it the child inherits the caller's
// standard input and an abort kills it at once. `PassFd`, when not -1 (and 3 or above), stays open
// in the child under the same number, so the child reaches an open folder or file as
// /proc/self/fd/<n> instead of by a path that may lead elsewhere by then; every other
// descriptor the caller opened close-on-exec stays closed to it.
int CaptureExecute(const std::string& App, const std::vector<std::string>& Args,
                   const std::string& Dir, const TCaptureLineEvent& OnLine,
                   const std::function<void()>& OnIdle, bool CtrlCAbort, int DirFd = -1,
                   int PassFd = -1);

// The line cutting of the runner, fed one read at a time; exposed for tests.
class LineSplitter {
public:
    // Appends `bytes` and hands out the complete lines; stops after the first line that leaves
    // `abort` set.
    void Feed(std::string_view bytes, const TCaptureLineEvent& onLine, bool& abort);
    // Hands out what is left as the last line, when anything is.
    void Finish(const TCaptureLineEvent& onLine, bool& abort);

private:
    void Cut(const TCaptureLineEvent& onLine, bool& abort);
    std::string pending_;
};

}  // namespace tessaly::setup
