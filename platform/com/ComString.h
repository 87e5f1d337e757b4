// BSTR: the length-prefixed UTF-16 string of the automation boundary, with one allocator in
// this shared library so a string made by one module can be freed by another. A null BSTR is
// the empty string. UTF-8 is what the engine and the model speak; the conversions live here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A copy of len units of text (text may be null: the units are then zero).
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t len);
// A copy of a NUL-terminated text; null gives null.
BSTR SysAllocString(const OLECHAR* text);
void SysFreeString(BSTR s);
// Length in UTF-16 units, from the prefix (embedded NULs count); null gives 0.
std::uint32_t SysStringLen(const OLECHAR* s);

// Invalid UTF-8 bytes become U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);
// A lone surrogate becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text);

BSTR BstrFromUtf8(std::string_view text);
std::string Utf8FromBstr(const OLECHAR* s);
std::u16string_view BstrView(const OLECHAR* s);

// Owner of one BSTR.
class TBStr {
public:
    TBStr() = default;
    explicit TBStr(std::string_view utf8) : S(BstrFromUtf8(utf8)) {}
    ~TBStr() { SysFreeString(S); }
    TBStr(TBStr&& o) noexcept : S(std::exchange(o.S, nullptr)) {}
    TBStr& operator=(TBStr&& o) noexcept {
        if (this != &o) {
            SysFreeString(S);
            S = std::exchange(o.S, nullptr);
        }
        return *this;
    }
    TBStr(const TBStr&) = delete;
    TBStr& operator=(const TBStr&) = delete;

    // Takes over a BSTR given by a callee.
    static TBStr Attach(BSTR s) {
        TBStr r;
        r.S = s;
        return r;
    }
    BSTR Get() const { return S; }
    BSTR Detach() { return std::exchange(S, nullptr); }
    // Frees the current string and hands out its slot for an output argument.
    BSTR* Out() {
        SysFreeString(S);
        S = nullptr;
        return &S;
    }
    std::string Utf8() const { return Utf8FromBstr(S); }
    std::uint32_t Length() const { return SysStringLen(S); }

private:
    BSTR S = nullptr;
};

// Where the first byte stands that does not belong to a character of valid UTF-8 (a stray
// continuation byte, a cut sequence, an overlong form, a surrogate, a value past U+10FFFF);
// npos when the text is all valid UTF-8.
std::size_t FindInvalidUtf8(std::string_view text);

// Quoted text of the persisted text forms (the control's stream, the container's files): in
// single quotes, with \\ \' \n \r \t escapes and \xHH for the other control bytes.
std::string QuoteText(std::string_view text);
// Undoes QuoteText into out. nullptr when the text reads, else what is wrong with it ("an
// unescaped quote", ...); a result growing past maxSize stops with "a string over the size
// limit".
const char* UnquoteText(std::string_view text, std::string& out,
                        std::size_t maxSize = std::string::npos);
