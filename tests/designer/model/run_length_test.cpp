// The run-length decoder: the documented examples, malformed input (odd length, runs past the
// end of a fixed buffer) leaving the destination untouched, and a seeded table of random and
// hostile inputs checked against a plain reference decoder.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "designer/model/znRunLength.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(char(static_cast<unsigned char>(v)));
    return s;
}

// The format spelled out the slow way, to compare the decoder with.
std::string Reference(const std::string& source) {
    std::string out;
    for (size_t i = 0; i + 1 < source.size(); i += 2)
        out.append(size_t(static_cast<unsigned char>(source[i])) + 1, source[i + 1]);
    return out;
}

TEST(RunLengthDecode, DocumentedExamples) {
    struct Case {
        const char* id;
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"one-byte", Bytes({0, 65}), "A"},
        {"count-255-gives-256", Bytes({255, 65}), std::string(256, 'A')},
        {"pairs-in-order", Bytes({1, 'x', 0, 'y', 2, 0}),
         std::string("xxy") + std::string(3, '\0')},
        {"high-value-bytes", Bytes({0, 255, 0, 128}), Bytes({255, 128})},
    };
    for (const Case& c : cases) {
        std::string dest = "previous";
        RunLengthDecode(c.source, dest);
        EXPECT_EQ(dest, c.expected) << c.id;
        EXPECT_EQ(RunLengthDecodedSize(c.source), c.expected.size()) << c.id;
    }
}

TEST(RunLengthDecode, OddLengthRaisesAndKeepsDestination) {
    for (const std::string& source : {Bytes({0}), Bytes({0, 65, 3}), Bytes({255, 1, 255})}) {
        std::string dest = "kept";
        try {
            RunLengthDecode(source, dest);
            FAIL() << "no error for " << source.size() << " bytes";
        } catch (const EznRunLengthError& e) {
            EXPECT_STREQ(e.what(), "Bad encoded string length");
        }
        EXPECT_EQ(dest, "kept");
    }
}

TEST(RunLengthDecodeInto, FillsExactBufferAndRefusesRunsPastItsEnd) {
    // Guard bytes on both sides show that nothing is written outside the given span.
    std::vector<unsigned char> memory(2 + 8, 0xEE);
    std::span<unsigned char> buffer(memory.data() + 1, 8);

    EXPECT_EQ(RunLengthDecodeInto(Bytes({4, 'a', 2, 'b'}), buffer), 8u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "aaaaabbb");
    EXPECT_EQ(memory.front(), 0xEE);
    EXPECT_EQ(memory.back(), 0xEE);

    // Shorter data fills the front only.
    std::fill(buffer.begin(), buffer.end(), '.');
    EXPECT_EQ(RunLengthDecodeInto(Bytes({1, 'z'}), buffer), 2u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "zz......");

    // One byte too many, and a huge last run: refused before anything is written.
    for (const std::string& hostile : {Bytes({4, 'a', 3, 'b'}), Bytes({0, 'q', 255, 'x'})}) {
        std::fill(buffer.begin(), buffer.end(), '.');
        EXPECT_THROW(RunLengthDecodeInto(hostile, buffer), EznRunLengthError);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "........");
        EXPECT_EQ(memory.front(), 0xEE);
        EXPECT_EQ(memory.back(), 0xEE);
    }
    EXPECT_THROW(RunLengthDecodeInto(Bytes({0, 'a', 0}), buffer), EznRunLengthError);
    // An empty buffer takes only empty data.
    EXPECT_EQ(RunLengthDecodeInto("", std::span<unsigned char>()), 0u);
    EXPECT_THROW(RunLengthDecodeInto(Bytes({0, 1}), std::span<unsigned char>()), EznRunLengthError);
}

TEST(RunLengthDecode, RandomAndHostileInputsMatchTheReference) {
    std::mt19937 random(20261214);
    for (int round = 0; round < 2000; ++round) {
        const size_t length = random() % 41;
        std::string source;
        for (size_t i = 0; i < length; ++i) {
            // Mostly maximal counts and edge values: what an attacker would try.
            const unsigned pick = random() % 4;
            source.push_back(char(pick == 0 ? 255 : pick == 1 ? 0 : random() % 256));
        }
        std::string dest = "before";
        std::vector<unsigned char> buffer(300, 0xEE);
        if (length % 2) {
            EXPECT_THROW(RunLengthDecode(source, dest), EznRunLengthError);
            EXPECT_EQ(dest, "before");
            EXPECT_THROW(RunLengthDecodeInto(source, buffer), EznRunLengthError);
            EXPECT_EQ(buffer, std::vector<unsigned char>(300, 0xEE));
            continue;
        }
        const std::string expected = Reference(source);
        RunLengthDecode(source, dest);
        ASSERT_EQ(dest, expected) << "round " << round;
        if (expected.size() <= buffer.size()) {
            ASSERT_EQ(RunLengthDecodeInto(source, buffer), expected.size());
            EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + long(expected.size())),
                      expected);
        } else {
            EXPECT_THROW(RunLengthDecodeInto(source, buffer), EznRunLengthError);
            EXPECT_EQ(buffer, std::vector<unsigned char>(300, 0xEE));
        }
    }
}

}  // namespace
