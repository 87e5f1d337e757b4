// Replays the fuzz seed corpus and every input the fuzzers once found faulty through the same
// round-trip check the fuzz targets run, so a fixed fault stays fixed without a fuzzer.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/roundtrip.h"
#include "fuzz_inputs.h"

namespace {

namespace fs = std::filesystem;

// Seeds must be texts the parser accepts, or they would teach the fuzzer nothing.
bool Parses(TznSQL92SyntaxProvider& provider, const std::string& input, bool condition) {
    try {
        // A condition input's first byte is its mode: only that byte's lowest bit reaches the
        // parser as the flag, and the text after it is the condition.
        if (condition)
            provider.ParseLogicalExpression(input.substr(1), (input[0] & 1) != 0);
        else
            provider.ParseSelectStatement(input);
        return true;
    } catch (const EznSQLError&) {
        // Only an EznSQLError counts as not parsing; any other exception leaves this function and
        // fails the test that called it.
        return false;
    }
}

// A folder that does not exist adds nothing. The replayed count is shared across all folders, so
// the test's last check can tell whether any input was found anywhere.
void ReplayFolder(const fs::path& folder, bool condition, bool mustParse, int& replayed) {
    if (!fs::exists(folder)) return;
    TznSQL92SyntaxProvider provider;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Hidden files, whose names begin with a dot, are not inputs.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        std::string input = ReadFile(entry.path());
        std::string fault = condition ? fuzzcheck::CheckLogicalExpression(provider, input)
                                      : fuzzcheck::CheckSelectStatement(provider, input);
        // The check reports a fault as text, and an empty string means the input passed.
        EXPECT_EQ(fault, "") << entry.path();
        if (mustParse) {
            EXPECT_TRUE(Parses(provider, input, condition)) << entry.path();
        }
        ++replayed;
    }
}

// The single-object entry points' inputs: each seed parses, and every input round-trips.
void ReplayObjectFolder(const fs::path& folder, const std::string& kind, bool mustParse,
                        int& replayed) {
    if (!fs::exists(folder)) return;
    TznSQL92SyntaxProvider provider;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
        const std::string input = ReadFile(entry.path());
        // Any kind other than "from" or "item" is checked as an object name, which is how "name"
        // is handled.
        const std::string fault = kind == "from"   ? fuzzcheck::CheckFromObject(provider, input)
                                  : kind == "item" ? fuzzcheck::CheckSelectItem(provider, input)
                                                   : fuzzcheck::CheckObjectName(provider, input);
        EXPECT_EQ(fault, "") << entry.path();
        if (mustParse) {
            bool parsed = false;
            try {
                // An input counts as parsed only when the call returns a non-null object without
                // raising an SQL error.
                parsed = kind == "from"   ? provider.ParseFromObject(input) != nullptr
                         : kind == "item" ? provider.ParseSelectItem(input) != nullptr
                                          : provider.ParseObjectName(input) != nullptr;
            } catch (const EznSQLError&) {
            }
            EXPECT_TRUE(parsed) << entry.path();
        }
        ++replayed;
    }
}

TEST(FuzzRegressions, SeedsAndFoundInputsRoundTrip) {
    const fs::path root = fs::path(TESSALY_SOURCE_DIR) / "fuzz";
    int replayed = 0;
    for (const char* set : {"corpus", "regressions"}) {
        // Only seeds must parse. A regression input may be text the parser rejects, as long as the
        // round-trip check finds no fault in it.
        const bool seeds = std::string_view(set) == "corpus";
        ReplayFolder(root / set / "select", false, seeds, replayed);
        ReplayFolder(root / set / "condition", true, seeds, replayed);
        for (const char* kind : {"from", "item", "name"})
            ReplayObjectFolder(root / set / kind, kind, seeds, replayed);
    }
    // Missing folders are skipped without a word, so this check is what catches a source root with
    // no fuzz inputs under it.
    EXPECT_GT(replayed, 0) << "no fuzz inputs found under " << root;
}

}  // namespace
