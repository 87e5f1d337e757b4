// The bounded wait of the data layer: the clock of one call, and the thread that runs the calls
// of a driver that can block without a bound of its own.
#include "platform/db/ADOWorker.h"

#include <algorithm>

#include "platform/db/ADOBackend.h"

// ---- TADOCallClock ----

TADOCallClock::TADOCallClock(std::chrono::milliseconds bound,
                             const std::function<void(bool)>* onLongWait)
    : FStart(std::chrono::steady_clock::now()), FBound(bound), FOnLongWait(onLongWait) {}

TADOCallClock::~TADOCallClock() {
    if (!FTold) return;
    try {
        (*FOnLongWait)(false);
    } catch (...) {
        // Telling the user is a courtesy: the call's own outcome is what counts.
    }
}

bool TADOCallClock::Expired() const { return Left().count() == 0; }

std::chrono::milliseconds TADOCallClock::Left() const {
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - FStart);
    return std::max(std::chrono::milliseconds(0), FBound - spent);
}

void TADOCallClock::Tick() {
    if (FTold || !FOnLongWait || !*FOnLongWait) return;
    if (std::chrono::steady_clock::now() - FStart < kLongWait) return;
    FTold = true;
    try {
        (*FOnLongWait)(true);
    } catch (...) {
    }
}

std::string SecondsText(std::chrono::milliseconds bound) {
    const long long seconds = (bound.count() + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

std::string SilentServerMessage(const std::string& what, std::chrono::milliseconds bound) {
    return what + ": the database server did not answer within " + SecondsText(bound) +
           " (it may be stopped, or the network to it cut). The connection is closed; Connect "
           "tries again.";
}

// ---- TADOWorker ----

namespace {

// Set by a call's work when it is done, under the worker's mutex.
struct TDone {
    bool Flag = false;
};

}  // namespace

TADOWorker::TADOWorker()
    : FShared(std::make_shared<TShared>()), FThread([shared = FShared] { Loop(shared); }) {}

TADOWorker::~TADOWorker() {
    auto finished = std::make_shared<TDone>();
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        // The last work: after it the thread ends, and says so.
        FShared->Queue.push_back([finished, shared = FShared] {
            std::lock_guard<std::mutex> done(shared->Mutex);
            finished->Flag = true;
        });
        FShared->Stop = true;
    }
    FShared->Wake.notify_all();
    if (!FStuck) {
        std::unique_lock<std::mutex> lock(FShared->Mutex);
        // What is queued frees handles, which may still talk to the server: at most one bound.
        FShared->Wake.wait_for(lock, std::max(FLastBound, std::chrono::milliseconds(1000)),
                               [&] { return finished->Flag; });
        if (finished->Flag) {
            lock.unlock();
            FThread.join();
            return;
        }
    }
    // A call that never came back is still on the thread: it finishes alone, then the rest.
    FThread.detach();
}

void TADOWorker::Loop(std::shared_ptr<TShared> shared) {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> lock(shared->Mutex);
            shared->Wake.wait(lock, [&] { return shared->Stop || !shared->Queue.empty(); });
            if (shared->Queue.empty()) return;
            work = std::move(shared->Queue.front());
            shared->Queue.pop_front();
        }
        work();
        work = nullptr;  // what it held goes here, on this thread
        shared->Wake.notify_all();
    }
}

void TADOWorker::Post(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> lock(FShared->Mutex);
        FShared->Queue.push_back(std::move(work));
    }
    FShared->Wake.notify_all();
}

bool TADOWorker::Run(std::function<void()> work, std::chrono::milliseconds bound,
                     TADOCallClock& clock) {
    if (FStuck) return false;
    FLastBound = bound;
    auto done = std::make_shared<TDone>();
    Post([work = std::move(work), done, shared = FShared]() mutable {
        work();
        work = nullptr;
        std::lock_guard<std::mutex> lock(shared->Mutex);
        done->Flag = true;
    });
    std::unique_lock<std::mutex> lock(FShared->Mutex);
    for (;;) {
        const std::chrono::milliseconds left = clock.Left();
        if (left.count() == 0) break;
        if (FShared->Wake.wait_for(lock, std::min(left, std::chrono::milliseconds(50)),
                                   [&] { return done->Flag; }))
            return true;
        lock.unlock();
        clock.Tick();  // may set a cursor: not under the lock
        lock.lock();
    }
    if (done->Flag) return true;
    FStuck = true;
    return false;
}
