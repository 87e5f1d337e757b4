// The SQL-92 token automaton: one byte-class table picks the token kind from the token's first
// character, and one small routine per kind scans the rest. Every token that cannot be
// completed becomes one error token holding what was taken, so the parser can point at it;
// nothing here throws.
//
// The automaton runs over the raw bytes with a pointer, not through the framework's reader:
// the text is followed by NUL padding, so the loops need no end test of their own and only
// look at the end where they meet a NUL. Line breaks are counted where the loops meet them.
#include "sqlengine/SQL92Scan.h"

#include "sqlengine/SQL92ScanKeywordHash.h"

#include <array>
#include <cstdint>
#include <typeinfo>

namespace {

using Byte = unsigned char;

enum TCharClass : unsigned char {
    ccNone,  // begins no token: an error token of one byte
    ccBlank,
    ccBreak,  // CR or LF
    ccNul,    // the end of the text, or an error token of one byte inside it
    ccLetter,
    ccDigit,
    ccLeftBrace,
    ccLeftSquare,
    ccDoubleQuote,
    ccQuote,
    ccAt,
    ccDot,
    ccLess,
    ccBang,
    ccGreater,
    ccSlash,   // "/" or a block comment
    ccMinus,   // "-" or a line comment
    ccSingle,  // a one-byte operator or punctuation mark, kind from SingleKinds
};

constexpr std::array<unsigned char, 256> MakeCharClasses() {
    std::array<unsigned char, 256> t{};
    for (int c = 1; c <= 32; ++c) t[c] = ccBlank;
    t['\r'] = t['\n'] = ccBreak;
    t[0] = ccNul;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 32] = ccLetter;
    t['_'] = ccLetter;
    for (int c = '0'; c <= '9'; ++c) t[c] = ccDigit;
    t['{'] = ccLeftBrace;
    t['['] = ccLeftSquare;
    t['"'] = ccDoubleQuote;
    t['\''] = ccQuote;
    t['@'] = ccAt;
    t['.'] = ccDot;
    t['<'] = ccLess;
    t['!'] = ccBang;
    t['>'] = ccGreater;
    t['/'] = ccSlash;
    t['-'] = ccMinus;
    for (unsigned char c : std::string_view(";,()*=+%~?:")) t[c] = ccSingle;
    return t;
}

constexpr std::array<unsigned char, 256> MakeSingleKinds() {
    std::array<unsigned char, 256> t{};
    t[';'] = tkSemicolon;
    t[','] = tkComma;
    t['('] = tkOpenBracket;
    t[')'] = tkCloseBracket;
    t['*'] = tkAsterisk;
    t['='] = tkEquals;
    t['+'] = tkPlus;
    t['-'] = tkMinus;
    t['/'] = tkSlash;
    t['%'] = tkPercent;
    t['~'] = tkTilde;
    t['?'] = tkQuestionMark;
    t[':'] = tkColon;
    return t;
}

// Byte sets for the loops, one bit each. bfStop (CR, LF, NUL) ends every run over the body of
// a string, a delimited name or a comment: a line break must be counted and a NUL may be the
// end of the text.
enum : std::uint16_t {
    bfName = 1,
    bfDigit = 2,
    bfHex = 4,
    bfBlank = 8,  // 1..32 but CR and LF
    bfStop = 16,
    bfQuote = 32,
    bfDoubleQuote = 64,
    bfRightSquare = 128,
    bfStar = 256,
};

constexpr std::array<std::uint16_t, 256> MakeByteFlags() {
    std::array<std::uint16_t, 256> t{};
    for (int c = 1; c <= 32; ++c) t[c] = bfBlank;
    t['\r'] = t['\n'] = t[0] = bfStop;
    for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 32] = bfName;
    t['_'] = bfName;
    for (int c = '0'; c <= '9'; ++c) t[c] = bfName | bfDigit | bfHex;
    for (int c = 'a'; c <= 'f'; ++c) t[c] = t[c - 32] = bfName | bfHex;
    t['\''] = bfQuote;
    t['"'] = bfDoubleQuote;
    t[']'] = bfRightSquare;
    t['*'] = bfStar;
    return t;
}

constexpr auto CharClasses = MakeCharClasses();
constexpr auto SingleKinds = MakeSingleKinds();
constexpr auto ByteFlags = MakeByteFlags();

constexpr bool Is(Byte b, std::uint16_t flags) { return (ByteFlags[b] & flags) != 0; }
// Letter test in either case: only 'X' and 'x' give 'x'.
constexpr bool IsLetter(Byte b, char lower) { return (b | 0x20) == lower; }

// The scan position and the line bookkeeping; lives in registers while a text is scanned.
struct TCursor {
    const Byte* Text;  // first byte of the text
    const Byte* End;   // one past its last byte; NUL padding follows
    const Byte* LineStart;
    int Line;
};

// p is at a CR or an LF. CR, LF and CR LF are one break each, but an LF directly before a CR is
// an ordinary character and the CR is the break.
inline const Byte* TakeBreak(const Byte* p, TCursor& c) {
    if (*p == '\n') {
        if (p[1] == '\r') return p + 1;
        ++p;
    } else {
        p += p[1] == '\n' ? 2 : 1;
    }
    ++c.Line;
    c.LineStart = p;
    return p;
}

// At most one blank; a line break, CR LF too, is one.
inline const Byte* TakeBlank(const Byte* p, TCursor& c) {
    if (*p == ' ' || *p == '\t') return p + 1;
    if (*p == '\r' || *p == '\n') return TakeBreak(p, c);
    return p;
}

// A NUL inside the text ends every token and comment it stands in: a reader that stops at it
// would see a cut statement. The run that meets one gives it back as this kind, and the scan
// goes on at the NUL, which becomes an error token of its own at its own position.
constexpr int kNulInside = -1;

inline bool IsInnerNul(const Byte* p, const TCursor& c) { return *p == 0 && p != c.End; }

// Runs to the next byte in stop, counting the line breaks passed; nullptr when the text ends
// first; the NUL itself when one stands inside the text.
template <std::uint16_t Stop>
const Byte* RunTo(const Byte* p, TCursor& c) {
    for (;;) {
        while (!Is(*p, Stop | bfStop)) ++p;
        if (Is(*p, Stop)) return p;
        if (*p != 0)
            p = TakeBreak(p, c);
        else if (p == c.End)
            return nullptr;
        else
            return p;
    }
}

// A number run straight into a name ("123abc", "0x1g") is one error token, not a number
// followed by an alias.
inline const Byte* EndNumber(const Byte* p, int kind, int& result) {
    if (!Is(*p, bfName)) {
        result = kind;
        return p;
    }
    do ++p;
    while (Is(*p, bfName));
    result = tkError;
    return p;
}

// Takes the digits at p, if any, then an optional exponent.
inline const Byte* ScanFractionAndExponent(const Byte* p, int kind, int& result) {
    while (Is(*p, bfDigit)) ++p;
    if (IsLetter(*p, 'e')) {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!Is(*p, bfDigit)) return EndNumber(p, tkError, result);
        do ++p;
        while (Is(*p, bfDigit));
        kind = tkRealNumber;
    }
    return EndNumber(p, kind, result);
}

// Digits, an optional fraction of at least one digit, an optional exponent; "0x" begins a
// hexadecimal number.
inline const Byte* ScanNumber(const Byte* p, int& result) {
    const Byte* q = p + 1;
    if (*p == '0' && IsLetter(*q, 'x')) {
        ++q;
        if (!Is(*q, bfHex)) return EndNumber(q, tkError, result);
        do ++q;
        while (Is(*q, bfHex));
        return EndNumber(q, tkHexNumber, result);
    }
    while (Is(*q, bfDigit)) ++q;
    if (*q != '.') return ScanFractionAndExponent(q, tkIntegerNumber, result);
    ++q;
    if (!Is(*q, bfDigit)) return EndNumber(q, tkError, result);  // "12."
    return ScanFractionAndExponent(q, tkRealNumber, result);
}

// A delimited token from its opening byte up to the closing byte of class Close. When the byte
// after a closing one is again (continue) the token goes on: a doubled quote inside a string
// or a double-quoted name, and "][" in a name in square brackets, so [a][b] is one token while
// "]]" ends it at the first bracket. The text keeps every byte, line breaks included.
template <std::uint16_t Close>
const Byte* ScanDelimited(const Byte* p, TCursor& c, Byte continuation, int kind, int& result) {
    ++p;
    for (;;) {
        p = RunTo<Close>(p, c);
        if (p == nullptr) {
            result = tkError;
            return c.End;
        }
        if (*p == 0) {
            result = kNulInside;
            return p;
        }
        ++p;
        if (*p != continuation) {
            result = kind;
            return p;
        }
        ++p;
    }
}

// The escape literal's steps; see ScanEscapeLiteral.
inline const Byte* ScanEscapeLiteralBody(const Byte* p, TCursor& c, int& result) {
    result = tkError;
    p = TakeBlank(p + 1, c);
    if (IsLetter(*p, 't')) {
        ++p;
        if (IsLetter(*p, 's')) ++p;
    } else if (IsLetter(*p, 'd')) {
        ++p;
    } else {
        return p;
    }
    p = TakeBlank(p, c);
    if (IsLetter(*p, 'n')) ++p;
    if (*p != '\'') return p;
    int value;
    p = ScanDelimited<bfQuote>(p, c, '\'', tkString, value);
    if (value == kNulInside) {
        result = kNulInside;
        return p;
    }
    if (value == tkError) return p;
    p = TakeBlank(p, c);
    if (*p != '}') return p;
    result = tkEscapeLiteral;
    return p + 1;
}

// "{", at most one blank, "d", "t" or "ts", at most one blank, an optional "n", a quoted value
// with doubled quotes, at most one blank, "}". A failed step leaves what was taken before it;
// one that fails on a NUL inside the text gives the NUL back.
inline const Byte* ScanEscapeLiteral(const Byte* p, TCursor& c, int& result) {
    const Byte* end = ScanEscapeLiteralBody(p, c, result);
    if (result == tkError && IsInnerNul(end, c)) result = kNulInside;
    return end;
}

// p is past "/*"; nullptr when the comment is not closed; a NUL inside it ends it there.
inline const Byte* SkipBlockComment(const Byte* p, TCursor& c) {
    for (;;) {
        p = RunTo<bfStar>(p, c);
        if (p == nullptr || *p == 0) return p;
        // A "*" not followed by "/" may still begin the end mark: look at the next byte again.
        ++p;
        if (*p == '/') return p + 1;
    }
}

// p is past "--". Stops at the CR or LF that ends the comment, left for the caller to count
// as a blank, at a NUL (the end of the text, or one inside it, left to become an error token).
inline const Byte* SkipLineComment(const Byte* p) {
    while (!Is(*p, bfStop)) ++p;
    return p;
}

// Blanks and comments, then the token after them; the end of the text gives a kind-0 token.
[[gnu::always_inline]] inline TznToken ScanToken(const Byte*& pos, TCursor& c) {
    const Byte* p = pos;
    const Byte* end;  // of the token
    int kind;
    for (;;) {
        while (Is(*p, bfBlank)) ++p;
        switch (CharClasses[*p]) {
            case ccBreak:
                p = TakeBreak(p, c);
                continue;
            case ccLetter:
                end = p + 1;
                while (Is(*end, bfName)) ++end;
                // No keyword has one letter, while many aliases do.
                kind = end - p == 1
                           ? tkIdentifier
                           : sql92keywords::FindKeywordOfName(p, static_cast<std::size_t>(end - p));
                break;
            case ccDigit:
                end = ScanNumber(p, kind);
                break;
            case ccSlash:
                if (p[1] == '*') {
                    // An unclosed comment must not silently swallow the rest of the statement.
                    const Byte* start = p;
                    const int line = c.Line;
                    const int column = static_cast<int>(p - c.LineStart) + 1;
                    TCursor body = c;  // c itself stays in registers
                    p = SkipBlockComment(p + 2, body);
                    c = body;
                    if (p != nullptr) continue;
                    pos = c.End;
                    return TznToken{tkError, static_cast<int>(start - c.Text), column, line,
                                    std::string_view(reinterpret_cast<const char*>(start),
                                                     static_cast<std::size_t>(c.End - start))};
                }
                end = p + 1;
                kind = tkSlash;
                break;
            case ccMinus:
                if (p[1] == '-') {
                    p = SkipLineComment(p + 2);
                    continue;
                }
                end = p + 1;
                kind = tkMinus;
                break;
            case ccDot:
                if (Is(p[1], bfDigit)) {
                    end = ScanFractionAndExponent(p + 1, tkRealNumber, kind);
                } else if (p[1] == '*') {
                    end = p + 2;
                    kind = tkDotAsterisk;
                } else {
                    end = p + 1;
                    kind = tkDot;
                }
                break;
            case ccSingle:
                end = p + 1;
                kind = SingleKinds[*p];
                break;
            case ccNul:
                if (p == c.End) {
                    pos = p;
                    return TznToken{tkEndOfText, static_cast<int>(p - c.Text),
                                    static_cast<int>(p - c.LineStart) + 1, c.Line, "EOF"};
                }
                end = p + 1;
                kind = tkError;
                break;
            case ccLeftBrace:
            case ccLeftSquare:
            case ccDoubleQuote:
            case ccQuote: {
                // May span lines: the position is taken before the body is scanned.
                const int line = c.Line;
                const int column = static_cast<int>(p - c.LineStart) + 1;
                TCursor body = c;
                switch (CharClasses[*p]) {
                    case ccLeftBrace:
                        end = ScanEscapeLiteral(p, body, kind);
                        break;
                    case ccLeftSquare:
                        end =
                            ScanDelimited<bfRightSquare>(p, body, '[', tkDelimitedIdentifier, kind);
                        break;
                    case ccDoubleQuote:
                        end =
                            ScanDelimited<bfDoubleQuote>(p, body, '"', tkDelimitedIdentifier, kind);
                        break;
                    default:
                        end = ScanDelimited<bfQuote>(p, body, '\'', tkString, kind);
                        break;
                }
                c = body;
                if (kind == kNulInside) {
                    p = end;
                    continue;
                }
                pos = end;
                return TznToken{kind, static_cast<int>(p - c.Text), column, line,
                                std::string_view(reinterpret_cast<const char*>(p),
                                                 static_cast<std::size_t>(end - p))};
            }
            case ccAt:
                end = p + 1;
                while (Is(*end, bfName)) ++end;
                kind = tkVariableName;
                break;
            case ccLess:
                end = p + 1;
                kind = tkLess;
                if (*end == '>') {
                    ++end;
                    kind = tkNotEqual;
                } else if (*end == '=') {
                    ++end;
                    kind = tkLessEqual;
                }
                break;
            case ccBang:
                end = p + 2;
                if (p[1] == '=') {
                    kind = tkBangEqual;
                } else if (p[1] == '>') {
                    kind = tkNotGreater;
                } else if (p[1] == '<') {
                    kind = tkNotLess;
                } else {
                    end = p + 1;
                    kind = tkError;
                }
                break;
            case ccGreater:
                end = p + 1;
                kind = tkGreater;
                if (*end == '=') {
                    ++end;
                    kind = tkGreaterEqual;
                }
                break;
            default:
                end = p + 1;
                kind = tkError;
                break;
        }
        break;
    }
    // A token of one line.
    pos = end;
    return TznToken{
        kind, static_cast<int>(p - c.Text), static_cast<int>(p - c.LineStart) + 1, c.Line,
        std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p))};
}

}  // namespace

std::unique_ptr<TznBaseScanner> SQL92Scanner::Create() { return std::make_unique<SQL92Scanner>(); }

bool SQL92Scanner::Reusable() const { return typeid(*this) == typeid(SQL92Scanner); }

void SQL92Scanner::InitSkipChars() {
    for (int c = 1; c <= 32; ++c) SkipChars[c] = true;
}

void SQL92Scanner::ScanTokens(std::vector<TznToken>& tokens) {
    const std::string_view text = GetText();
    const Byte* p = reinterpret_cast<const Byte*>(text.data());
    TCursor c{p, p + text.size(), p, 1};
    for (;;) {
        tokens.push_back(ScanToken(p, c));
        if (tokens.back().Kind == tkEndOfText) break;
    }
}

TznToken SQL92Scanner::NextToken() {
    // The reader has taken the current character. A blank, a line break (counted already)
    // and a pending break among them, is passed; any other character begins the token.
    const std::string_view text = GetText();
    const Byte* begin = reinterpret_cast<const Byte*>(text.data());
    const bool passed = AtEnd() || SkipChars[static_cast<Byte>(CurrentChar)];
    const Byte* p = begin + (passed ? Buffer.Position : Position);
    TCursor c{begin, begin + text.size(), begin + LineStart, Line};
    TznToken token = ScanToken(p, c);
    Buffer.Position = static_cast<int>(p - begin);
    Line = c.Line;
    LineStart = static_cast<int>(c.LineStart - begin);
    PendingLineBreaks = 0;
    ReadChar();
    return token;
}
