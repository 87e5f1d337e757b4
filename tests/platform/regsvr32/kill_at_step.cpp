// Preloaded (LD_PRELOAD) into the registration tool: kills the process with SIGKILL just before
// its Nth call that changes a file on disk (a write, a sync, a rename or a removal), with N taken
// from TESSALY_KILL_AT_STEP. Run with N = 1, 2, 3, ... it stops a registration at every step of
// its writes in turn, which a kill at a random moment would only find by luck.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<long> Steps{0};

void Step() {
    static const long killAt = [] {
        const char* v = std::getenv("TESSALY_KILL_AT_STEP");
        return v ? std::atol(v) : 0L;
    }();
    if (killAt > 0 && ++Steps == killAt) ::raise(SIGKILL);
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) ssize_t write(int fd, const void* data, size_t size) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    Step();
    return next(fd, data, size);
}

__attribute__((visibility("default"))) int fsync(int fd) {
    static const auto next = Next<int (*)(int)>("fsync");
    Step();
    return next(fd);
}

__attribute__((visibility("default"))) int renameat(int fromDir, const char* from, int toDir,
                                                    const char* to) {
    static const auto next = Next<int (*)(int, const char*, int, const char*)>("renameat");
    Step();
    return next(fromDir, from, toDir, to);
}

__attribute__((visibility("default"))) int unlinkat(int dir, const char* name, int flags) {
    static const auto next = Next<int (*)(int, const char*, int)>("unlinkat");
    Step();
    return next(dir, name, flags);
}

}  // extern "C"
