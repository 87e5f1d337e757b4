// The SQL-92 token automaton: one byte-class table picks the token kind from the token's first
// character, and one small routine per kind scans the rest. Every token that cannot be
// completed becomes one error token holding what was taken, so the parser can point at it;
// nothing here throws.
#include "sqlengine/SQL92Scan.h"

#include <array>

namespace {

enum TCharClass : unsigned char {
    ccNone,  // begins no token: an error token of one byte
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
    ccSingle,  // a one-byte operator or punctuation mark, kind from SingleKinds
};

constexpr std::array<unsigned char, 256> MakeCharClasses() {
    std::array<unsigned char, 256> t{};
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
    for (unsigned char c : std::string_view(";,()*=+-/%~?:")) t[c] = ccSingle;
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

constexpr auto CharClasses = MakeCharClasses();
constexpr auto SingleKinds = MakeSingleKinds();

// Byte tests for the raw runs; a run never crosses a CR or an LF.
// Lambdas rather than functions, so that TakeRun inlines them.
constexpr auto IsNameByte = [](unsigned char b) {
    return CharClasses[b] == ccLetter || CharClasses[b] == ccDigit;
};
constexpr auto IsDigitByte = [](unsigned char b) { return b >= '0' && b <= '9'; };
constexpr auto IsHexByte = [](unsigned char b) {
    const unsigned char lower = b | 0x20;
    return IsDigitByte(b) || (lower >= 'a' && lower <= 'f');
};

// Tests on CurrentChar, which is lower-cased and may be the end marker 256.
constexpr bool IsDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool IsHexDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
constexpr bool IsNameChar(int c) { return c < 256 && IsNameByte(static_cast<unsigned char>(c)); }

}  // namespace

std::unique_ptr<TznBaseScanner> SQL92Scanner::Create() { return std::make_unique<SQL92Scanner>(); }

void SQL92Scanner::InitSkipChars() {
    for (int c = 1; c <= 32; ++c) SkipChars[c] = true;
}

TznToken SQL92Scanner::NextToken() {
    // Comments count as blanks, any number in a row.
    for (;;) {
        SkipBlanks();
        if (CurrentChar == '/' && Buffer.PeekByte() == '*') {
            TznToken comment = StartToken();
            if (SkipBlockComment()) continue;
            // An unclosed comment must not silently swallow the rest of the statement.
            FinishToken(comment, tkError);
            return comment;
        }
        if (CurrentChar == '-' && Buffer.PeekByte() == '-') {
            SkipLineComment();
            continue;
        }
        break;
    }

    TznToken token = StartToken();
    if (AtEnd()) {
        FinishToken(token, tkEndOfText);
        return token;
    }
    int kind;
    switch (CharClasses[static_cast<unsigned>(CurrentChar)]) {
        case ccLetter:
            TakeRun(IsNameByte);
            FinishToken(token, tkIdentifier);
            CheckKeyword(token);
            return token;
        case ccDigit:
            kind = ScanNumber();
            break;
        case ccDot:
            ReadChar();
            if (IsDigit(CurrentChar))
                kind = ScanFractionAndExponent(tkRealNumber);
            else
                kind = TakeIf('*') ? tkDotAsterisk : tkDot;
            break;
        case ccLeftBrace:
            kind = ScanEscapeLiteral();
            break;
        case ccLeftSquare:
            kind = ScanBracketed();
            break;
        case ccDoubleQuote:
            kind = ScanQuoted('"', tkDelimitedIdentifier);
            break;
        case ccQuote:
            kind = ScanQuoted('\'', tkString);
            break;
        case ccAt:
            TakeRun(IsNameByte);
            kind = tkVariableName;
            break;
        case ccLess:
            ReadChar();
            kind = TakeIf('>') ? tkNotEqual : TakeIf('=') ? tkLessEqual : tkLess;
            break;
        case ccBang:
            ReadChar();
            kind = TakeIf('=')   ? tkBangEqual
                   : TakeIf('>') ? tkNotGreater
                   : TakeIf('<') ? tkNotLess
                                 : tkError;
            break;
        case ccGreater:
            ReadChar();
            kind = TakeIf('=') ? tkGreaterEqual : tkGreater;
            break;
        case ccSingle:
            kind = SingleKinds[static_cast<unsigned>(CurrentChar)];
            ReadChar();
            break;
        default:
            ReadChar();
            kind = tkError;
            break;
    }
    FinishToken(token, kind);
    return token;
}

bool SQL92Scanner::TakeIf(int c) {
    if (CurrentChar != c) return false;
    ReadChar();
    return true;
}

bool SQL92Scanner::TakeBlank() {
    if (CurrentChar != ' ' && CurrentChar != '\t' && CurrentChar != '\r' && CurrentChar != '\n')
        return false;
    ReadChar();
    return true;
}

void SQL92Scanner::SkipBlanks() {
    while (SkipChars[static_cast<unsigned>(CurrentChar) & 0xFF])
        TakeRun([this](unsigned char b) { return SkipChars[b] && b != '\r' && b != '\n'; });
}

// Enters with "/" current and "*" next. Fails only at the end of the text.
bool SQL92Scanner::SkipBlockComment() {
    const int startLine = Line;
    ReadChar();
    ReadChar();
    for (;;) {
        if (AtEnd()) return false;
        if (CurrentChar == '*') {
            // A "*" not followed by "/" may still begin the end mark: look at it again.
            ReadChar();
            if (CurrentChar == '/') break;
            continue;
        }
        TakeRun([](unsigned char b) { return b != '*' && b != '\r' && b != '\n'; });
    }
    PendingLineBreaks = Line - startLine;
    ReadChar();
    return true;
}

// Enters with "-" current and "-" next; runs to the line break or to the end of the text.
void SQL92Scanner::SkipLineComment() {
    const int startLine = Line;
    ReadChar();
    // An LF directly before a CR is an ordinary character (CurrentChar 10), so the loop
    // only stops at a real break.
    while (CurrentChar != '\r' && !AtEnd())
        TakeRun([](unsigned char b) { return b != '\r' && b != '\n'; });
    if (AtEnd()) return;
    PendingLineBreaks = Line - startLine;
    ReadChar();
}

// Digits, an optional fraction of at least one digit, an optional exponent; "0x" begins a
// hexadecimal number.
int SQL92Scanner::ScanNumber() {
    if (CurrentChar == '0') {
        ReadChar();
        if (TakeIf('x')) return ScanHexDigits();
        if (IsDigit(CurrentChar)) TakeRun(IsDigitByte);
    } else {
        TakeRun(IsDigitByte);
    }
    if (CurrentChar == '.') {
        ReadChar();
        if (!IsDigit(CurrentChar)) return EndNumber(tkError);  // "12."
        return ScanFractionAndExponent(tkRealNumber);
    }
    return ScanFractionAndExponent(tkIntegerNumber);
}

// Takes the digits at the current character, if any, then an optional exponent.
int SQL92Scanner::ScanFractionAndExponent(int kind) {
    if (IsDigit(CurrentChar)) TakeRun(IsDigitByte);
    if (TakeIf('e')) {
        if (CurrentChar == '+' || CurrentChar == '-') ReadChar();
        if (!IsDigit(CurrentChar)) return EndNumber(tkError);
        TakeRun(IsDigitByte);
        kind = tkRealNumber;
    }
    return EndNumber(kind);
}

int SQL92Scanner::ScanHexDigits() {
    if (!IsHexDigit(CurrentChar)) return EndNumber(tkError);
    TakeRun(IsHexByte);
    return EndNumber(tkHexNumber);
}

// A number run straight into a name ("123abc", "0x1g") is one error token, not a number
// followed by an alias.
int SQL92Scanner::EndNumber(int kind) {
    if (!IsNameChar(CurrentChar)) return kind;
    TakeRun(IsNameByte);
    return tkError;
}

// "{", at most one blank, "d", "t" or "ts", at most one blank, an optional "n", a quoted value
// with doubled quotes, at most one blank, "}".
int SQL92Scanner::ScanEscapeLiteral() {
    ReadChar();
    TakeBlank();
    if (TakeIf('t'))
        TakeIf('s');
    else if (!TakeIf('d'))
        return tkError;
    TakeBlank();
    TakeIf('n');
    if (!TakeIf('\'')) return tkError;
    for (;;) {
        while (CurrentChar != '\'') {
            if (AtEnd()) return tkError;
            TakeRun([](unsigned char b) { return b != '\'' && b != '\r' && b != '\n'; });
        }
        ReadChar();
        if (!TakeIf('\'')) break;  // a doubled quote stays inside the value
    }
    TakeBlank();
    return TakeIf('}') ? tkEscapeLiteral : tkError;
}

// A string or a double-quoted name; the quote is doubled inside. The text keeps every byte,
// line breaks included.
int SQL92Scanner::ScanQuoted(int quote, int kind) {
    ReadChar();
    for (;;) {
        while (CurrentChar != quote) {
            if (AtEnd()) return tkError;
            TakeRun([quote](unsigned char b) { return b != quote && b != '\r' && b != '\n'; });
        }
        ReadChar();
        if (!TakeIf(quote)) return kind;
    }
}

// A name in square brackets; "][" continues it, so [a][b] is one token, while "]]" ends it at
// the first bracket.
int SQL92Scanner::ScanBracketed() {
    ReadChar();
    for (;;) {
        while (CurrentChar != ']') {
            if (AtEnd()) return tkError;
            TakeRun([](unsigned char b) { return b != ']' && b != '\r' && b != '\n'; });
        }
        ReadChar();
        if (!TakeIf('[')) return tkDelimitedIdentifier;
    }
}
