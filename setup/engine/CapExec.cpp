// The captured child-process runner; see CapExec.h.
#include "setup/engine/CapExec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace tessaly::setup {

namespace {

constexpr int kPollMs = 30;
constexpr int kCtrlCGraceMs = 500;
constexpr std::size_t kMaxPassBytes = 1 << 20;  // keeps a flooding child from starving OnIdle

void SleepMs(int ms) {
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // Relative entries (the empty one included) mean the current folder: skipped.
        if (!dir.empty() && dir.front() == '/') {
            std::string candidate = std::string(dir) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// Writes to a pipe whose reader may be gone without letting SIGPIPE end this process.
void WriteIgnoringPipeSignal(int fd, const void* data, std::size_t size) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EPIPE) {
        timespec zero{0, 0};
        ::sigtimedwait(&pipeSet, nullptr, &zero);  // consume the signal this write raised
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Everything one call owns; the destructor closes the pipes and never leaves a child behind, also
// when a callback throws.
struct Child {
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;

    ~Child() {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        CloseFd(in[0]);
        CloseFd(in[1]);
        CloseFd(out[0]);
        CloseFd(out[1]);
    }

    // True once the child has ended (and is reaped); a failing wait counts as ended.
    bool Ended(bool& lost) {
        if (reaped) return true;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            reaped = true;
            return true;
        }
        if (r < 0 && errno != EINTR) {
            reaped = true;
            lost = true;
            return true;
        }
        return false;
    }

    // Reads what is waiting, without blocking; `eof` once the writers are all gone.
    std::string ReadWaiting(bool& eof) {
        std::string got;
        char buf[65536];
        while (got.size() < kMaxPassBytes) {
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0) eof = true;
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        return got;
    }
};

}  // namespace

void LineSplitter::Feed(std::string_view bytes, const TCaptureLineEvent& onLine, bool& abort) {
    pending_.append(bytes);
    Cut(onLine, abort);
}

void LineSplitter::Cut(const TCaptureLineEvent& onLine, bool& abort) {
    std::size_t start = 0;
    while (true) {
        std::size_t end = pending_.find_first_of("\r\n", start);
        if (end == std::string::npos) break;
        std::size_t next = end + 1;
        if (pending_[end] == '\r' && next < pending_.size() && pending_[next] == '\n') {
            ++next;
            if (next < pending_.size() && pending_[next] == '\r') ++next;  // CR LF CR
        }
        std::string line = pending_.substr(start, end - start);
        start = next;
        // The buffer is trimmed before the call, so a callback that throws leaves no line behind
        // to be handed out twice.
        onLine(line, abort);
        if (abort) break;
    }
    pending_.erase(0, start);
}

void LineSplitter::Finish(const TCaptureLineEvent& onLine, bool& abort) {
    if (pending_.empty()) return;
    std::string last;
    last.swap(pending_);
    onLine(last, abort);
}

int CaptureExecute(const std::string& App, const std::vector<std::string>& Args,
                   const std::string& Dir, const TCaptureLineEvent& OnLine,
                   const std::function<void()>& OnIdle, bool CtrlCAbort, int DirFd,
                   int PassFd) {
    if (!OnLine) return kSetupFailed;
    if (PassFd >= 0 && PassFd < 3) return kSetupFailed;  // the redirections would replace it
    Child child;
    if (::pipe2(child.out, O_CLOEXEC) != 0) return kSetupFailed;
    if (CtrlCAbort && ::pipe2(child.in, O_CLOEXEC) != 0) return kSetupFailed;

    std::string program = App;
    if (program.find('/') == std::string::npos) {
        program = FindOnPath(App);
        if (program.empty()) return kExecFailed;
    } else if (program.front() != '/') {
        // A relative path names a file from the caller's folder, not from the child's `Dir`.
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd) {
            program = std::string(cwd) + "/" + program;
            std::free(cwd);
        }
    }

    std::vector<std::string> argvStore;
    argvStore.reserve(Args.size() + 1);
    argvStore.push_back(App);
    argvStore.insert(argvStore.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Everything the child needs is made before the fork: between fork and exec the child of a
    // threaded program may only make async-signal-safe calls.
    sigset_t none;
    sigemptyset(&none);
    const int defaults[] = {SIGINT, SIGPIPE, SIGTERM, SIGQUIT, SIGCHLD};
    const char* dir = Dir.empty() ? nullptr : Dir.c_str();
    int report[2];  // the child's exec failure, as its errno; closed unread when exec works
    if (::pipe2(report, O_CLOEXEC) != 0) return kSetupFailed;
    const pid_t parent = ::getpid();

    child.pid = ::fork();
    if (child.pid < 0) {
        child.pid = -1;
        ::close(report[0]);
        ::close(report[1]);
        return kSetupFailed;
    }
    if (child.pid == 0) {
        // The child dies with the thread that started it: a killed installer leaves no
        // extractor writing on. A parent that died before this line is caught just after.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::kill(::getpid(), SIGKILL);
        auto toStd = [](int fd, int target) {
            if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
            return ::dup2(fd, target) == target;
        };
        int err = 0;
        if (!toStd(child.out[1], 1) || !toStd(child.out[1], 2) ||
            (CtrlCAbort && !toStd(child.in[0], 0)) ||
            (DirFd >= 0 ? ::fchdir(DirFd) != 0 : dir && ::chdir(dir) != 0) ||
            (PassFd >= 0 && ::fcntl(PassFd, F_SETFD, 0) != 0))
            err = errno;
        if (!err) {
            // Default signal handling and nothing blocked, whatever the host set.
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            for (int sig : defaults) ::sigaction(sig, &dfl, nullptr);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(program.c_str(), argv.data(), environ);
            err = errno;
        }
        ssize_t ignored = ::write(report[1], &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    int childErr = 0;
    ssize_t reported;
    while ((reported = ::read(report[0], &childErr, sizeof childErr)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (reported > 0) {
        while (::waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
        }
        child.pid = -1;
        return kExecFailed;
    }
    CloseFd(child.out[1]);  // only the child writes; the parent's copy would hide the end
    CloseFd(child.in[0]);
    ::fcntl(child.out[0], F_SETFL, ::fcntl(child.out[0], F_GETFL) | O_NONBLOCK);

    bool abort = false, eof = false, lost = false;
    LineSplitter splitter;
    while (!abort && !child.Ended(lost)) {
        if (eof) {
            SleepMs(kPollMs);
        } else {
            pollfd p{child.out[0], POLLIN, 0};
            ::poll(&p, 1, kPollMs);
        }
        std::string got = child.ReadWaiting(eof);
        if (!got.empty()) splitter.Feed(got, OnLine, abort);
        if (OnIdle) OnIdle();
    }
    // Output written just before the end is still in the pipe.
    std::string got = child.ReadWaiting(eof);
    if (!got.empty()) splitter.Feed(got, OnLine, abort);
    splitter.Finish(OnLine, abort);

    bool killed = false;
    if (abort && !child.Ended(lost)) {
        if (CtrlCAbort) {
            const char ctrlC[8] = {3, 3, 3, 3, 3, 3, 3, 3};
            WriteIgnoringPipeSignal(child.in[1], ctrlC, sizeof ctrlC);
            ::kill(child.pid, SIGINT);
            for (int waited = 0; waited < kCtrlCGraceMs && !child.Ended(lost); waited += 10)
                SleepMs(10);
        }
        if (!child.Ended(lost)) {
            ::kill(child.pid, SIGKILL);
            while (::waitpid(child.pid, &child.status, 0) < 0 && errno == EINTR) {
            }
            child.reaped = true;
            killed = true;
        }
    }
    if (lost) return kSetupFailed;
    if (killed || WIFSIGNALED(child.status)) return kKilled;
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : kKilled;
}

}  // namespace tessaly::setup
