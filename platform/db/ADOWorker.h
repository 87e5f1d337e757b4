// Inside the data layer: a thread of its own for the calls of one connection whose driver can
// block without a bound of its own (a server that stops answering keeps a socket read waiting
// for as long as it is stopped). The caller waits for each call at most a bound; a call still
// running then is left to finish on the thread, which ends once it has done what is queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/db/ADOBackend.h"

class TADOWorker {
public:
    TADOWorker();
    // Ends the thread after the work queued: joined when it is done within the bound of the
    // last call, else left to finish alone (a call that never returned is still on it).
    ~TADOWorker();
    TADOWorker(const TADOWorker&) = delete;
    TADOWorker& operator=(const TADOWorker&) = delete;

    // Runs work on the thread and waits until it is done or the bound has passed; clock tells
    // the caller's user when the wait grows long. False when the bound passed: the work goes
    // on alone, so it must hold what it uses (no reference into the caller's frame). After
    // that the thread is stuck, and every later Run returns false at once.
    bool Run(std::function<void()> work, std::chrono::milliseconds bound, TADOCallClock& clock);
    // Queues work without waiting (freeing what only the thread may touch).
    void Post(std::function<void()> work);
    bool Stuck() const { return FStuck; }

private:
    struct TShared {
        std::mutex Mutex;
        std::condition_variable Wake;
        std::deque<std::function<void()>> Queue;
        bool Stop = false;
    };
    static void Loop(std::shared_ptr<TShared> shared);

    std::shared_ptr<TShared> FShared;
    std::thread FThread;
    bool FStuck = false;
    std::chrono::milliseconds FLastBound{0};
};
