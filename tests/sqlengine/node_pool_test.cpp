// The node pool: blocks fit any node, a freed block serves the next object of its size on the
// freeing thread, large objects bypass the pool, and a tree may die on another thread than
// the one that made it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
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

TEST(NodePool, TreesMadeOnOneThreadDieOnAnother) {
    TTestSyntax syntax;
    std::vector<std::unique_ptr<TSQLExpressionConstant>> nodes;
    std::set<const void*> made;
    std::thread maker([&] {
        for (int i = 0; i < 1000; ++i) {
            nodes.push_back(NewNode<TSQLExpressionConstant>(&syntax));
            nodes.back()->Value = std::string(40, 'x');
            made.insert(nodes.back().get());
        }
    });
    maker.join();
    int reused = 0;
    std::thread killer([&] {
        nodes.clear();
        // The freed blocks now serve this thread.
        for (int i = 0; i < 1000; ++i) {
            nodes.push_back(NewNode<TSQLExpressionConstant>(&syntax));
            reused += made.count(nodes.back().get()) != 0;
        }
        nodes.clear();
    });
    killer.join();
    EXPECT_EQ(reused, znpool::Pooling() ? 1000 : reused);
}
