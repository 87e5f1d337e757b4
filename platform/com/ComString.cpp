// The BSTR allocator and the UTF-8 / UTF-16 conversions of the automation boundary.
// Layout: a 32-bit byte count, then the units, then a NUL unit, so the pointer handed out
// points at the first unit and the text is also NUL-terminated for callers that expect it.
#include "platform/com/ComString.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>

// The block is a 4-byte count followed by len+1 units; for len 3 that is 4 + 4*2 = 12 bytes, and
// the returned pointer is the block's start plus 4.
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t len) {
    // Limits len so len*2, the byte count stored in the prefix, stays within 0x7FFFFFF0 and cannot
    // wrap a 32-bit value; larger requests give null just as a failed malloc does.
    if (len > (0x7FFFFFF0u / sizeof(OLECHAR))) return nullptr;
    auto* block = static_cast<unsigned char*>(
        std::malloc(sizeof(std::uint32_t) + (static_cast<std::size_t>(len) + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    std::uint32_t bytes = len * static_cast<std::uint32_t>(sizeof(OLECHAR));
    std::memcpy(block, &bytes, sizeof bytes);
    auto* units = reinterpret_cast<OLECHAR*>(block + sizeof(std::uint32_t));
    if (text)
        std::memcpy(units, text, len * sizeof(OLECHAR));
    else
        std::memset(units, 0, len * sizeof(OLECHAR));
    // The extra unit is always written as NUL, even when the text holds embedded NULs, so the
    // string can also be read as NUL-terminated.
    units[len] = 0;
    return units;
}

// Counts units up to the first NUL; that NUL is not copied from text but written by
// SysAllocStringLen.
BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    std::uint32_t n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR s) {
    // Steps back over the prefix to the pointer malloc gave, so only strings from
    // SysAllocStringLen may be passed here.
    if (s) std::free(reinterpret_cast<unsigned char*>(s) - sizeof(std::uint32_t));
}

std::uint32_t SysStringLen(const OLECHAR* s) {
    if (!s) return 0;
    std::uint32_t bytes;
    // memcpy reads the prefix without assuming the bytes before s are aligned for a 32-bit load.
    std::memcpy(&bytes, reinterpret_cast<const unsigned char*>(s) - sizeof(std::uint32_t),
                sizeof bytes);
    return bytes / static_cast<std::uint32_t>(sizeof(OLECHAR));
}

// A null string becomes an empty view of length 0, so callers need no separate null check.
std::u16string_view BstrView(const OLECHAR* s) { return {s ? s : u"", SysStringLen(s)}; }

namespace {

// The length of the valid UTF-8 character at p[i], or 0 when none starts there.
std::size_t Utf8CharLength(const unsigned char* p, std::size_t n, std::size_t i, char32_t& cp) {
    // Example: bytes C3 A9 give cp 0x03 from the lead byte, then (0x03 << 6) | 0x29 = 0xE9, with
    // length 2.
    const unsigned c = p[i];
    std::size_t len;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        len = 2;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        len = 3;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        len = 4;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid rather than read past n.
    if (i + len > n) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    // minimum[len] is the smallest value that needs len bytes, so C0 80, which decodes to 0 with
    // len 2, is rejected as overlong.
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace

std::size_t FindInvalidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Utf8CharLength(p, text.size(), i, cp);
        // Returns the offset where decoding failed, which for a bad continuation byte is the lead
        // byte of that sequence.
        if (len == 0) return i;
        i += len;
    }
    return std::string_view::npos;
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // Each valid character of 1 to 4 bytes gives 1 or 2 units and each bad byte gives 1, so the
    // output never needs more units than the input has bytes.
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        char32_t cp;
        const std::size_t len = Utf8CharLength(p, n, i, cp);
        if (len == 0) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so decoding resumes at the next byte: a text ending in E2
            // 82 gives two U+FFFD, one for the cut lead and one for the stray continuation.
            ++i;
            continue;
        }
        // Example: U+1F600 less 0x10000 is 0xF600; its top ten bits 0x3D give 0xD83D and its low
        // ten bits 0x200 give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate pairs only with an immediately following low one; the pair is combined
        // and both units are consumed.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

BSTR BstrFromUtf8(std::string_view text) {
    std::u16string u = Utf16FromUtf8(text);
    BSTR s = SysAllocStringLen(u.data(), static_cast<std::uint32_t>(u.size()));
    // Allocation failure, or a text too long for a BSTR, surfaces as std::bad_alloc rather than as
    // a null string.
    if (!s) throw std::bad_alloc();
    return s;
}

std::string Utf8FromBstr(const OLECHAR* s) { return Utf8FromUtf16(BstrView(s)); }

std::string QuoteText(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "'";
    // Bytes from 0x80 up are copied unchanged, so UTF-8 text passes through and only ASCII control
    // bytes are escaped.
    for (unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Example: byte 0x01 becomes \x01 and 0x7F becomes \x7F, always with two
                // upper-case hex digits.
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "'";
}

const char* UnquoteText(std::string_view text, std::string& out, std::size_t maxSize) {
    out.clear();
    // The whole text must be the quoted form: both quotes are required and nothing may follow the
    // closing one.
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'')
        return "a quoted string expected";
    std::string_view body = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // A quote inside the body must be escaped, so the closing quote of QuoteText's output is
        // always the last byte.
        if (c == '\'') return "an unescaped quote";
        if (c != '\\') {
            out += c;
        } else if (++i >= body.size()) {
            return "an escape at the end";
        } else {
            switch (body[i]) {
                case '\\': out += '\\'; break;
                case '\'': out += '\''; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'x': {
                    // Both hex digits must lie before the closing quote, and from_chars must
                    // consume exactly two of them, so \x4 followed by a non-digit is rejected.
                    if (i + 2 >= body.size()) return "a short \\x escape";
                    unsigned code = 0;
                    auto [end, ec] =
                        std::from_chars(body.data() + i + 1, body.data() + i + 3, code, 16);
                    if (ec != std::errc() || end != body.data() + i + 3) return "a bad \\x escape";
                    out += static_cast<char>(code);
                    i += 2;
                    break;
                }
                default: return "an unknown escape";
            }
        }
        // The limit is checked after each decoded byte, so decoding stops as soon as out is one
        // byte over maxSize; out keeps what was decoded up to then.
        if (out.size() > maxSize) return "a string over the size limit";
    }
    return nullptr;
}
