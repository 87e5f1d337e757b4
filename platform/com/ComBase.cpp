// Text form of GUIDs: the braced form of registry keys, type tables and program identifiers.
#include "platform/com/ComBase.h"

#include <cstdio>

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

// The text must be exactly 38 characters, braced, with dashes at 9, 14, 19 and 24; each field is
// then read at fixed offsets, so any non-hex digit gives no value.
std::optional<GUID> GuidFromString(std::string_view s) {
    if (s.size() != 38 || s[0] != '{' || s[37] != '}') return std::nullopt;
    for (int dash : {9, 14, 19, 24})
        if (s[dash] != '-') return std::nullopt;
    auto field = [&](int from, int digits, std::uint32_t& out) {
        out = 0;
        for (int i = 0; i < digits; ++i) {
            int h = HexValue(s[from + i]);
            if (h < 0) return false;
            out = out * 16 + static_cast<std::uint32_t>(h);
        }
        return true;
    };
    GUID g;
    std::uint32_t v = 0;
    if (!field(1, 8, v)) return std::nullopt;
    g.Data1 = v;
    if (!field(10, 4, v)) return std::nullopt;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!field(15, 4, v)) return std::nullopt;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Data4's first two bytes sit before the fourth dash (offsets 20 and 22), the other six after
    // it (25 to 35 in steps of two).
    const int bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!field(bytePos[i], 2, v)) return std::nullopt;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
}

// The result is 38 characters plus the terminator, which fits the 40-byte buffer; digits are
// upper-case.
std::string GuidToString(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}
