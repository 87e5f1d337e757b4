// Two small helpers of the command-line options.
#pragma once

#include <string_view>

namespace tessaly::setup {

// True when `path` names an existing folder (a link to a folder counts).
bool DirectoryExists(std::string_view path);
// False when `s` is shorter than `prefix`; else compares the first characters, with `ignoreCase`
// folding the letters a to z only. An empty prefix always matches.
bool StartsWith(std::string_view s, std::string_view prefix, bool ignoreCase);

}  // namespace tessaly::setup
