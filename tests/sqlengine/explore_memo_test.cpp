// The memory of explored outcomes, on its own: records sit at the end of their window of token
// kinds, a lookup stops at the first record on its way, keys (rule and mode) never mix, and a
// lookup reads no token past the record it finds.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "sqlengine/znExploreMemo.h"

namespace {

struct TText {
    std::vector<int> Kinds;
    mutable int Furthest = -1;  // furthest index read
    int operator()(int index) const {
        if (index > Furthest) Furthest = index;
        return index < int(Kinds.size()) ? Kinds[std::size_t(index)] : 0;
    }
};

TznExploreMemo::TOutcome Outcome(int steps) {
    TznExploreMemo::TOutcome outcome;
    outcome.Steps = steps;
    outcome.PathCount = 1;
    return outcome;
}

const TznExploreMemo::TOutcome* Find(const TznExploreMemo& memo, int key, const TText& text) {
    // The start token is index 0; the window begins after it.
    return memo.Find(key, 0, [&text](int index) { return text(index); });
}

}  // namespace

TEST(ExploreMemo, LookupsFindTheRecordOfTheirWindowOnly) {
    TznExploreMemo memo;
    const std::int32_t data[] = {1, 7, 2};  // one path of one point: decision 7 at token +2
    ASSERT_TRUE(memo.Record(0, std::vector<int>{5, 6}, Outcome(3), data));
    ASSERT_TRUE(memo.Record(0, std::vector<int>{5, 8, 9}, Outcome(4), data));
    ASSERT_TRUE(memo.Record(1, std::vector<int>{5, 6}, Outcome(5), data));

    struct {
        int Key;
        std::vector<int> Kinds;
        int Steps;  // 0: no record
        int Read;   // furthest token index the lookup read
    } cases[] = {
        {0, {0, 5, 6, 1, 1}, 3, 2},  // the record at the end of its window; nothing after read
        {0, {0, 5, 8, 9, 1}, 4, 3},
        {0, {0, 5, 8, 1, 1}, 0, 3},  // stops where the kinds leave the records
        {0, {0, 6, 5, 6, 1}, 0, 1},
        {1, {0, 5, 6, 1, 1}, 5, 2},  // keys do not mix
        {2, {0, 5, 6, 1, 1}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Kinds) + " key " + std::to_string(c.Key));
        TText text{c.Kinds};
        const TznExploreMemo::TOutcome* found = Find(memo, c.Key, text);
        EXPECT_EQ(found ? found->Steps : 0, c.Steps);
        EXPECT_EQ(text.Furthest, c.Read);
        if (found) {
            const std::int32_t* ints = memo.GetData(*found);
            EXPECT_EQ(std::vector<std::int32_t>(ints, ints + 3),
                      std::vector<std::int32_t>(data, data + 3));
        }
    }
}

TEST(ExploreMemo, AShorterWindowAnswersTheLongerOnesThroughIt) {
    TznExploreMemo memo;
    const std::int32_t data[] = {0};
    ASSERT_TRUE(memo.Record(0, std::vector<int>{5, 6, 7}, Outcome(1), data));
    ASSERT_TRUE(memo.Record(0, std::vector<int>{5, 6}, Outcome(2), data));
    // A record on the way answers first; one through an existing record adds nothing.
    ASSERT_TRUE(memo.Record(0, std::vector<int>{5, 6, 8}, Outcome(3), data));
    EXPECT_EQ(memo.GetOutcomeCount(), 2U);
    TText text{{0, 5, 6, 7}};
    EXPECT_EQ(Find(memo, 0, text)->Steps, 2);
}

TEST(ExploreMemo, TooLargeIsNotKeptAndClearForgetsAll) {
    TznExploreMemo memo;
    const std::int32_t data[] = {0};
    EXPECT_FALSE(
        memo.Record(0, std::vector<int>(TznExploreMemo::MaxWindow + 1, 5), Outcome(1), data));
    EXPECT_FALSE(memo.Record(0, std::vector<int>{}, Outcome(1), data));
    ASSERT_TRUE(memo.Record(0, std::vector<int>(TznExploreMemo::MaxWindow, 5), Outcome(1), data));
    TText text{std::vector<int>(TznExploreMemo::MaxWindow + 2, 5)};
    EXPECT_NE(Find(memo, 0, text), nullptr);
    memo.Clear();
    EXPECT_EQ(Find(memo, 0, text), nullptr);
    EXPECT_EQ(memo.GetNodeCount(), 0U);
}

// A thread that ends leaves its memory to the next thread of the same grammar, so a short-lived
// thread does not explore again what others explored; each grammar keeps its own.
struct TGrammarA {};
struct TGrammarB {};

TEST(ExploreMemo, AThreadThatEndsLeavesItsMemoryToTheNext) {
    const std::int32_t data[] = {0};
    std::thread([&] {
        TznExploreMemo& memo = TznExploreMemo::ForGrammar(typeid(TGrammarA));
        memo.Clear();
        ASSERT_TRUE(memo.Record(3, std::vector<int>{7, 8}, Outcome(4), data));
    }).join();
    std::size_t otherGrammar = 1;
    std::thread([&] {
        const TznExploreMemo& memo = TznExploreMemo::ForGrammar(typeid(TGrammarA));
        const TznExploreMemo::TOutcome* found = Find(memo, 3, TText{{0, 7, 8}});
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->Steps, 4);
        otherGrammar = TznExploreMemo::ForGrammar(typeid(TGrammarB)).GetOutcomeCount();
    }).join();
    EXPECT_EQ(otherGrammar, 0U);
    // The memory passes on again from the thread that took it over.
    std::thread([&] {
        const TznExploreMemo& memo = TznExploreMemo::ForGrammar(typeid(TGrammarA));
        EXPECT_NE(Find(memo, 3, TText{{0, 7, 8}}), nullptr);
    }).join();
}
