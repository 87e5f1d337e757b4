// The node pool: blocks fit any node, a freed block serves the next object of its size on the
// thread that made it, large objects bypass the pool, and a tree may die on another thread than
// the one that made it, also after that thread has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "sqlengine/znExpressions.h"
#include "sqlengine/znNodePool.h"
#include "test_syntax.h"

TEST(NodePool, BlocksAreAlignedDistinctAndReusedBySize) {
    std::vector<void*> blocks;
    std::set<void*> distinct;
    for (std::size_t size : {1, 16, 17, 48, 100, 512, 513, 4096}) {
        void* block = znpool::Allocate(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0U) << size;
        std::memset(block, 0xAB, size);  // the whole size is usable
        blocks.push_back(block);
        distinct.insert(block);
    }
    EXPECT_EQ(distinct.size(), blocks.size());
    const std::size_t sizes[] = {1, 16, 17, 48, 100, 512, 513, 4096};
    for (std::size_t i = 0; i < blocks.size(); ++i) znpool::Release(blocks[i], sizes[i]);
    if (!znpool::Pooling()) GTEST_SKIP() << "objects come from the general allocator here";
    // Same size class (33..48 bytes): the block freed last comes back first.
    void* again = znpool::Allocate(40);
    EXPECT_EQ(again, blocks[3]);
    znpool::Release(again, 40);
}

// Pages change hands between sizes as they empty and fill: under any mix of sizes, frees and
// frees from another thread, no block is handed out twice (each keeps the mark written into
// all of it until it is freed).
TEST(NodePool, BlocksNeverOverlapWhateverTheMixOfSizesAndFrees) {
    if (!znpool::Pooling()) GTEST_SKIP() << "objects come from the general allocator here";
    struct TLive {
        unsigned char* Block;
        std::size_t Size;
        unsigned char Mark;
    };
    std::mt19937 random(7);
    std::vector<TLive> live;
    auto intact = [](const TLive& l) {
        for (std::size_t i = 0; i < l.Size; ++i)
            if (l.Block[i] != l.Mark) return false;
        return true;
    };
    auto make = [&] {
        const std::size_t size = 1 + random() % 512;  // every pooled size
        auto* block = static_cast<unsigned char*>(znpool::Allocate(size));
        const auto mark = static_cast<unsigned char>(random());
        std::memset(block, mark, size);
        live.push_back({block, size, mark});
    };
    auto takeAny = [&] {
        const std::size_t at = random() % live.size();
        const TLive taken = live[at];
        live[at] = live.back();
        live.pop_back();
        return taken;
    };
    int damaged = 0;
    // Grow to some thousands, shrink to a few (pages empty and serve other sizes), three times;
    // in the middle round another thread frees a third of the blocks while this one goes on.
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 30000; ++step) {
            if (live.empty() || random() % 4 != 0) {
                make();
                continue;
            }
            const TLive l = takeAny();
            damaged += !intact(l);
            znpool::Release(l.Block, l.Size);
        }
        if (round == 1) {
            std::vector<TLive> elsewhere;
            for (std::size_t i = 0; i < live.size() / 3; ++i) elsewhere.push_back(takeAny());
            std::thread freer([&] {
                for (const TLive& l : elsewhere) {
                    damaged += !intact(l);
                    znpool::Release(l.Block, l.Size);
                }
            });
            for (int step = 0; step < 20000; ++step) make();
            freer.join();
        }
        while (live.size() > 10) {
            const TLive l = takeAny();
            damaged += !intact(l);
            znpool::Release(l.Block, l.Size);
        }
    }
    for (const TLive& l : live) {
        damaged += !intact(l);
        znpool::Release(l.Block, l.Size);
    }
    EXPECT_EQ(damaged, 0);
}

// Blocks freed on another thread go back to the pool of the thread that made them: a thread
// that only makes trees gets its blocks back, however many other threads free them.
TEST(NodePool, BlocksFreedElsewhereGoBackToTheirMaker) {
    if (!znpool::Pooling()) GTEST_SKIP() << "objects come from the general allocator here";
    TTestSyntax syntax;
    std::vector<std::unique_ptr<TSQLExpressionConstant>> nodes;
    std::set<const void*> made;
    for (int i = 0; i < 1000; ++i) {
        nodes.push_back(NewNode<TSQLExpressionConstant>(&syntax));
        made.insert(nodes.back().get());
    }
    std::thread killer([&] { nodes.clear(); });
    killer.join();
    int reused = 0;
    for (int i = 0; i < 1000; ++i) {
        nodes.push_back(NewNode<TSQLExpressionConstant>(&syntax));
        reused += made.count(nodes.back().get()) != 0;
    }
    EXPECT_EQ(reused, 1000);
    nodes.clear();
}

// A thread's pool outlives the thread only while some of its blocks live: the last of them,
// freed on another thread, frees the pool.
TEST(NodePool, AnEndedThreadsPoolGoesWithItsLastBlock) {
    TTestSyntax syntax;
    const long before = znpool::LivePools();
    std::vector<std::unique_ptr<TSQLExpressionConstant>> nodes;
    std::thread maker([&] {
        for (int i = 0; i < 1000; ++i) {
            nodes.push_back(NewNode<TSQLExpressionConstant>(&syntax));
            nodes.back()->Value = std::string(40, 'x');
        }
    });
    maker.join();
    EXPECT_EQ(znpool::LivePools(), before + (znpool::Pooling() ? 1 : 0));
    nodes.pop_back();
    EXPECT_EQ(znpool::LivePools(), before + (znpool::Pooling() ? 1 : 0));
    for (const auto& node : nodes) EXPECT_EQ(ConstantValueText(node->Value), std::string(40, 'x'));
    nodes.clear();
    EXPECT_EQ(znpool::LivePools(), before);

    // A thread that frees all it made leaves nothing behind.
    std::thread tidy([&] {
        for (int i = 0; i < 100; ++i) NewNode<TSQLExpressionConstant>(&syntax).reset();
    });
    tidy.join();
    EXPECT_EQ(znpool::LivePools(), before);
}

// Blocks freed elsewhere that the maker took back and made again count once: its pool still goes
// with its last block, not before and not never.
TEST(NodePool, APoolThatTookBackBlocksFreedElsewhereGoesWithItsLastBlock) {
    if (!znpool::Pooling()) GTEST_SKIP() << "objects come from the general allocator here";
    constexpr std::size_t Size = 64;
    const long before = znpool::LivePools();
    std::vector<void*> kept;
    std::thread maker([&] {
        std::vector<void*> blocks;
        for (int i = 0; i < 1000; ++i) blocks.push_back(znpool::Allocate(Size));
        std::thread freer([&] {
            for (int i = 0; i < 500; ++i) znpool::Release(blocks[i], Size);
        });
        freer.join();
        // Running out of room makes the pool take those back and serve them again.
        std::set<void*> freed(blocks.begin(), blocks.begin() + 500);
        int reused = 0;
        for (int i = 0; i < 600; ++i) {
            kept.push_back(znpool::Allocate(Size));
            reused += freed.count(kept.back()) != 0;
        }
        EXPECT_GT(reused, 0);
        kept.insert(kept.end(), blocks.begin() + 500, blocks.end());
    });
    maker.join();
    EXPECT_EQ(std::set<void*>(kept.begin(), kept.end()).size(), kept.size());
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        znpool::Release(kept[i], Size);
        if (i % 100 == 0) {
            ASSERT_EQ(znpool::LivePools(), before + 1) << i;
        }
    }
    EXPECT_EQ(znpool::LivePools(), before + 1);
    znpool::Release(kept.back(), Size);
    EXPECT_EQ(znpool::LivePools(), before);
}

// The chunks of ended threads' pools serve the next threads, so a fresh thread's first tree maps
// no new memory; however many threads end at once, only a few chunks are kept.
TEST(NodePool, EndedThreadsLeaveAFewChunksForTheNextThreads) {
    if (!znpool::Pooling()) GTEST_SKIP() << "objects come from the general allocator here";
    constexpr std::size_t Large = 512;
    constexpr int BlocksPerThread = 400;  // several chunks' worth
    constexpr int Threads = 12;
    std::vector<std::thread> makers;
    std::atomic<int> ready{0};
    std::atomic<bool> release{false};
    for (int t = 0; t < Threads; ++t)
        makers.emplace_back([&] {
            std::vector<void*> blocks;
            for (int i = 0; i < BlocksPerThread; ++i) blocks.push_back(znpool::Allocate(Large));
            ++ready;
            while (!release) std::this_thread::yield();  // all pools are alive at once
            for (void* block : blocks) znpool::Release(block, Large);
        });
    while (ready < Threads) std::this_thread::yield();
    release = true;
    for (std::thread& maker : makers) maker.join();
    EXPECT_EQ(znpool::StockedChunks(), znpool::KeptChunks);

    std::thread fresh([] {
        void* block = znpool::Allocate(Large);
        EXPECT_EQ(znpool::StockedChunks(), znpool::KeptChunks - 1);
        znpool::Release(block, Large);
    });
    fresh.join();
    EXPECT_EQ(znpool::StockedChunks(), znpool::KeptChunks);
}

// A host that parses on one thread and frees on others: the maker hands each block to one of a
// few freeing threads while it goes on making and freeing blocks of its own, then ends with
// blocks still out. Every block keeps what its maker wrote until it is freed (a pool freed while
// its thread runs would hand out the same memory again), and the pool goes with the last block.
TEST(NodePool, BlocksHandedToOtherThreadsWhileTheMakerRunsAndEnds) {
    constexpr int Freers = 3;
    constexpr int HandOffs = 200000;
    struct TQueue {
        std::mutex Mutex;
        std::vector<std::uint64_t*> Blocks;
    };
    TQueue queues[Freers];
    std::atomic<bool> makerDone{false};
    std::atomic<long> damaged{0};
    const long before = znpool::LivePools();
    auto stamp = [](std::uint64_t* block, std::size_t size) {
        for (std::size_t i = 0; i < size / 8; ++i) block[i] = reinterpret_cast<std::uintptr_t>(block) + i;
    };
    auto intact = [](const std::uint64_t* block, std::size_t size) {
        for (std::size_t i = 0; i < size / 8; ++i)
            if (block[i] != reinterpret_cast<std::uintptr_t>(block) + i) return false;
        return true;
    };
    std::vector<std::thread> freers;
    for (TQueue& queue : queues)
        freers.emplace_back([&] {
            std::vector<std::uint64_t*> taken;
            for (;;) {
                const bool last = makerDone.load();
                {
                    const std::lock_guard<std::mutex> lock(queue.Mutex);
                    taken.swap(queue.Blocks);
                }
                for (std::uint64_t* block : taken) {
                    damaged += !intact(block, 64);
                    znpool::Release(block, 64);
                }
                if (last && taken.empty()) return;
                taken.clear();
            }
        });
    std::thread maker([&] {
        std::vector<std::uint64_t*> own;
        for (int i = 0; i < HandOffs; ++i) {
            auto* block = static_cast<std::uint64_t*>(znpool::Allocate(64));
            stamp(block, 64);
            {
                TQueue& queue = queues[i % Freers];
                const std::lock_guard<std::mutex> lock(queue.Mutex);
                queue.Blocks.push_back(block);
            }
            // Blocks of its own, of this size and another, keep the pool running short.
            const std::size_t size = i % 2 ? 64 : 128;
            own.push_back(static_cast<std::uint64_t*>(znpool::Allocate(size)));
            stamp(own.back(), size);
            if (own.size() == 64) {
                for (std::size_t k = 0; k < own.size(); ++k) {
                    const std::size_t ownSize = k % 2 ? 64 : 128;
                    damaged += !intact(own[k], ownSize);
                    znpool::Release(own[k], ownSize);
                }
                own.clear();
            }
        }
        for (std::size_t k = 0; k < own.size(); ++k) znpool::Release(own[k], k % 2 ? 64 : 128);
    });
    maker.join();
    makerDone = true;
    for (std::thread& freer : freers) freer.join();
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(znpool::LivePools(), before);
}

// Blocks other threads freed serve every size once the maker runs short, as blocks it freed
// itself do: a thread that frees its small objects elsewhere and then makes larger ones holds no
// more memory than one that freed them itself.
TEST(NodePool, BlocksFreedElsewhereServeOtherSizesToo) {
    if (!znpool::Pooling()) GTEST_SKIP() << "objects come from the general allocator here";
    struct Case {
        std::size_t First, Then;
    };
    for (const Case c : {Case{64, 128}, Case{128, 64}, Case{16, 512}, Case{512, 48}}) {
        auto held = [&](bool elsewhere) {
            std::size_t bytes = 0;
            std::thread owner([&] {
                std::vector<void*> first;
                for (int i = 0; i < 20000; ++i) first.push_back(znpool::Allocate(c.First));
                auto freeAll = [&] {
                    for (void* block : first) znpool::Release(block, c.First);
                };
                if (elsewhere)
                    std::thread(freeAll).join();
                else
                    freeAll();
                std::vector<void*> then;
                for (int i = 0; i < 20000; ++i) then.push_back(znpool::Allocate(c.Then));
                bytes = znpool::ThreadPoolBytes();
                for (void* block : then) znpool::Release(block, c.Then);
            });
            owner.join();
            return bytes;
        };
        EXPECT_LE(held(true), held(false)) << c.First << " then " << c.Then;
    }
}
