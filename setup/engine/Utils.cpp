// Helpers of the command-line options.
#include "setup/engine/Utils.h"

#include <sys/stat.h>

#include <string>

namespace tessaly::setup {

bool DirectoryExists(std::string_view path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts; an empty path is refused before stat is
    // called, and any stat failure reads as false.
    return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool StartsWith(std::string_view s, std::string_view prefix, bool ignoreCase) {
    if (s.size() < prefix.size()) return false;
    // Only the ASCII letters a to z are folded, by subtracting 32 ('q' becomes 'Q'); every other
    // byte compares as it is.
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = s[i], b = prefix[i];
        if (ignoreCase) {
            a = up(a);
            b = up(b);
        }
        if (a != b) return false;
    }
    return true;
}

}  // namespace tessaly::setup
