// Replays the model-load fuzz target's seeds and every input it once found faulty through the
// same check the target runs: load, build, reload to the same text, with and without field
// lists. Seeds must parse, or they would teach the fuzzer nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/model_roundtrip.h"

namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, ModelSeedsAndFoundInputsReloadToThemselves) {
    const fs::path root = fs::path(TESSALY_SOURCE_DIR) / "fuzz";
    int replayed = 0;
    TznSQL92SyntaxProvider provider;
    for (const char* set : {"corpus", "regressions"}) {
        const fs::path folder = root / set / "model";
        if (!fs::exists(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with("."))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            EXPECT_EQ(fuzzcheck::CheckModelRoundTrip(text.str()), "") << entry.path();
            if (std::string_view(set) == "corpus") {
                EXPECT_NO_THROW(provider.ParseSelectStatement(text.str())) << entry.path();
            }
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "no model fuzz inputs under " << root;
}

}  // namespace
