// Replays the fuzz seeds and every input the fuzzers of the control's persisted state once
// found faulty through the same checks the fuzz targets run (fuzz/control_readers.h), on
// controls the registry makes, so a fixed fault stays fixed without a fuzzer.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz/control_readers.h"
#include "tests/activex/control_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace controltest;

std::string ReadInput(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fuzzcheck::TControlMakers RegistryMakers() {
    fuzzcheck::TControlMakers make;
    make.Control = [] {
        ComPtr<IUnknown> control;
        EXPECT_EQ(CoCreateInstance(CLASS_TessalyX, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid,
                                   control.OutVoid()),
                  S_OK);
        return control;
    };
    make.Objects = ModuleObjectMaker(CLASS_TessalyX);
    return make;
}

struct ControlFuzzInputs : ::testing::Test {
    static void SetUpTestSuite() { RegisterModuleOnce(); }
};

TEST_F(ControlFuzzInputs, SeedsLoadAndEveryInputRoundTrips) {
    const fs::path root = fs::path(TESSALY_SOURCE_DIR) / "fuzz";
    int replayed = 0;
    for (const char* set : {"corpus", "regressions"})
        for (const fuzzcheck::TPersistForm* form :
             {&fuzzcheck::kStreamForm, &fuzzcheck::kBagForm, &fuzzcheck::kStorageForm}) {
            const fs::path folder = root / set / form->Name;
            if (!fs::exists(folder)) continue;
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (!entry.is_regular_file() || entry.path().filename().string().starts_with("."))
                    continue;
                const std::string input = ReadInput(entry.path());
                const fuzzcheck::TControlMakers make = RegistryMakers();
                EXPECT_EQ(fuzzcheck::CheckRoundTrip(*form, make, input), "") << entry.path();
                // A seed must load: it teaches the fuzzer nothing otherwise.
                if (std::string_view(set) == "corpus") {
                    EXPECT_EQ(form->Load(make, make.Control().Get(), input), S_OK) << entry.path();
                }
                ++replayed;
            }
        }
    EXPECT_GT(replayed, 0) << "no fuzz inputs found under " << root;
}

}  // namespace
