// The inputs a fuzz target keeps, for the tests that replay them: its seeds under
// fuzz/corpus/<dir> and the inputs it once found faulty under fuzz/regressions/<dir>.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzcheck {

// (file, content) of every kept input of the target's folder below fuzzRoot; files whose name
// begins with "." (the placeholders that keep a folder) are left out.
inline std::vector<std::pair<std::filesystem::path, std::string>> KeptInputs(
    const std::filesystem::path& fuzzRoot, std::string_view dir) {
    std::vector<std::pair<std::filesystem::path, std::string>> inputs;
    for (const char* set : {"corpus", "regressions"}) {
        const std::filesystem::path folder = fuzzRoot / set / dir;
        if (!std::filesystem::is_directory(folder)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with("."))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            inputs.emplace_back(entry.path(), text.str());
        }
    }
    return inputs;
}

}  // namespace fuzzcheck
