// Resident memory of the node pool under the thread patterns a host may use: trees parsed on
// one thread and freed on another, and many short-lived threads that each parse a statement.
// Either used to grow without bound; each test measures the process's resident set from
// /proc/self/statm after a warm-up and again after many more rounds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sql92_syntax.h"
#include "sqlengine/znNodePool.h"
#include "sqlengine/znStatements.h"

namespace {

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

constexpr long MB = 1024 * 1024;

std::string Statement(int n) {
    return "select o.id, c.name, sum(l.qty * l.price) as total from orders o inner join customers "
           "c on c.id = o.customer_id left join lines l on l.order_id = o.id where o.placed > " +
           std::to_string(n) + " and c.region in ('north', 'east') group by o.id, c.name";
}

// Hands trees from the thread that parses them to the thread that frees them.
class TTreeQueue {
public:
    void Push(std::unique_ptr<TSQLSelectStatement> tree) {
        std::unique_lock<std::mutex> lock(Mutex);
        Room.wait(lock, [this] { return Trees.size() < 64; });
        Trees.push_back(std::move(tree));
        Ready.notify_one();
    }
    // nullptr once the maker has finished.
    std::unique_ptr<TSQLSelectStatement> Pop() {
        std::unique_lock<std::mutex> lock(Mutex);
        Ready.wait(lock, [this] { return !Trees.empty() || Done; });
        if (Trees.empty()) return nullptr;
        std::unique_ptr<TSQLSelectStatement> tree = std::move(Trees.front());
        Trees.pop_front();
        Room.notify_one();
        return tree;
    }
    void Finish() {
        const std::lock_guard<std::mutex> lock(Mutex);
        Done = true;
        Ready.notify_all();
    }

private:
    std::mutex Mutex;
    std::condition_variable Ready, Room;
    std::deque<std::unique_ptr<TSQLSelectStatement>> Trees;
    bool Done = false;
};

// Parses `count` statements on one thread while another frees them.
void ParseHereFreeThere(TSQL92TestSyntax& syntax, int count) {
    TTreeQueue queue;
    std::thread freer([&] {
        while (queue.Pop()) {
        }
    });
    std::thread maker([&] {
        for (int i = 0; i < count; ++i) queue.Push(syntax.ParseSelectStatement(Statement(i)));
        queue.Finish();
    });
    maker.join();
    freer.join();
}

}  // namespace

TEST(PoolMemory, TreesParsedOnOneThreadAndFreedOnAnotherStayBounded) {
    if (!znpool::Pooling()) GTEST_SKIP() << "the pool is off under the sanitizers";
    TSQL92TestSyntax syntax;
    // One long-lived maker and one long-lived freer, as a host's worker threads would be.
    TTreeQueue queue;
    std::thread freer([&] {
        while (queue.Pop()) {
        }
    });
    long warm = 0;
    std::thread maker([&] {
        for (int i = 0; i < 12000; ++i) {
            if (i == 2000) warm = ResidentBytes();
            queue.Push(syntax.ParseSelectStatement(Statement(i)));
        }
        queue.Finish();
    });
    maker.join();
    freer.join();
    // 10,000 trees of some 4 KB each: kept by the freeing thread, they would come to 40 MB.
    EXPECT_LT(ResidentBytes() - warm, 8 * MB);
}

TEST(PoolMemory, ShortLivedThreadsLeaveNoPoolsBehind) {
    if (!znpool::Pooling()) GTEST_SKIP() << "the pool is off under the sanitizers";
    TSQL92TestSyntax syntax;
    // Each thread parses a statement (so the parser's own per-thread stores are made too) and
    // holds some 500 KB of pooled blocks at once, which it frees before it ends.
    auto parseOnFreshThreads = [&](int threads) {
        for (int i = 0; i < threads; ++i) {
            std::thread once([&] {
                std::unique_ptr<TSQLSelectStatement> tree = syntax.ParseSelectStatement(Statement(i));
                std::vector<void*> blocks;
                for (int b = 0; b < 8000; ++b) blocks.push_back(znpool::Allocate(64));
                for (void* block : blocks) znpool::Release(block, 64);
            });
            once.join();
        }
    };
    parseOnFreshThreads(20);
    const long pools = znpool::LivePools();
    const long warm = ResidentBytes();
    parseOnFreshThreads(150);
    EXPECT_EQ(znpool::LivePools(), pools);
    // Left behind, the threads' pools would hold some 75 MB.
    EXPECT_LT(ResidentBytes() - warm, 16 * MB);

    // Threads that hand their trees to others: each pool goes with its last tree.
    std::vector<std::unique_ptr<TSQLSelectStatement>> kept(50);
    for (int i = 0; i < 50; ++i) {
        std::thread once([&] { kept[i] = syntax.ParseSelectStatement(Statement(i)); });
        once.join();
    }
    EXPECT_EQ(znpool::LivePools(), pools + 50);
    ParseHereFreeThere(syntax, 100);  // unrelated traffic meanwhile
    kept.clear();
    EXPECT_EQ(znpool::LivePools(), pools);
}
