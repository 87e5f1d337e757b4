// Registry store files as damage leaves them, made from a whole file: line ends turned into CRs
// or NULs, line ends lost, the file cut short, bytes that are no text, and a file of another
// kind. (A file of no bytes at all reads as an empty root, as a missing one does: nothing is
// lost by writing it.) Each row says where the reader finds the damage and what it calls it. Shared by
// the store's tests and the registration tool's.
#pragma once

#include <string>
#include <vector>

namespace damaged_store {

struct Damage {
    const char* id;
    std::string (*make)(const std::string& whole);
    int line;           // the line the refusal names
    const char* cause;  // what it says of that line
};

inline std::string Replaced(std::string text, char from, const std::string& to) {
    std::string out;
    for (char c : text) out += c == from ? to : std::string(1, c);
    return out;
}

inline const std::vector<Damage>& Damages() {
    static const std::vector<Damage> rows = {
        {"cr-line-ends", [](const std::string& s) { return Replaced(s, '\n', "\r"); }, 1,
         "carriage return"},
        {"nul-line-ends", [](const std::string& s) { return Replaced(s, '\n', std::string(1, '\0')); },
         1, "NUL byte"},
        {"nul-in-a-line",
         [](const std::string& s) {
             std::string out = s;
             out.insert(out.find("\n[") + 3, 1, '\0');
             return out;
         },
         3, "NUL byte"},
        {"lost-line-ends", [](const std::string& s) { return Replaced(s, '\n', ""); }, 1,
         "more than the header"},
        {"lost-line-end-after-the-header",
         [](const std::string& s) {
             std::string out = s;
             out.erase(out.find('\n'), 2);  // the header's line end and the empty line's
             return out;
         },
         1, "more than the header"},
        {"truncated", [](const std::string& s) { return s.substr(0, s.rfind("=\"") + 4); }, 0,
         "no line end"},
        {"binary",
         [](const std::string&) {
             std::string out = "\x7f" "ELF\x02\x01\x01";
             for (int i = 0; i < 600; ++i) out += static_cast<char>((i * 37 + 11) & 0xff);
             return out;
         },
         1, "not the header of a Tessaly registry store"},
        {"other-kind",
         [](const std::string&) {
             return std::string("REGEDIT4\n\n[HKEY_CLASSES_ROOT\\CLSID\\{x}]\n@=\"other\"\n");
         },
         1, "not the header of a Tessaly registry store"},
    };
    return rows;
}

// The line a row names in `damaged` (0 in a row: the last line).
inline int LineOf(const Damage& d, const std::string& damaged) {
    if (d.line != 0) return d.line;
    int lines = 1;
    for (char c : damaged) lines += c == '\n';
    return lines;
}

}  // namespace damaged_store
