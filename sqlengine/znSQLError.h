// The parse error. It carries the offending token's text and position besides its message, so
// the designer can show the message and put the caret on the token. The message has two lines:
// what was being parsed, then which token was unexpected and where.
//
// A token may be anything up to the rest of the text (an unterminated string or comment) and
// may hold any byte; so the message names a short piece of it, cut with an ellipsis and with
// control bytes escaped, and the error keeps a bounded piece of the raw text and its length.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "sqlengine/znScanner.h"

// Where a token stands: byte offset (0-based), column and line (both 1-based).
struct TznPos {
    int Position = 0;
    int Column = 1;
    int Line = 1;
};

class EznSQLError : public std::runtime_error {
public:
    // Most characters of the token the message shows, and most bytes of it the error keeps.
    static constexpr std::size_t MaxShownChars = 40;
    static constexpr std::size_t MaxKeptBytes = 1024;

    // message is the first line, without placeholders; the second line names the token.
    EznSQLError(std::string_view message, const TznToken& token);

    const TznPos& GetTokenPos() const { return TokenPos; }
    // The token's text as typed, cut after MaxKeptBytes (at a character boundary).
    const std::string& GetTokenText() const { return TokenText; }
    // The whole token's length in bytes.
    std::size_t GetTokenLength() const { return TokenLength; }

    // The message up to, not including, the CR that starts the token line.
    std::string_view GetFirstLine() const;

    // How a message shows a token: at most MaxShownChars characters, then "..." when cut;
    // control bytes and DEL as \xHH; any other byte as it is, so an ordinary token reads as
    // typed.
    static std::string ShownTokenText(std::string_view text);

private:
    TznPos TokenPos;
    std::string TokenText;
    std::size_t TokenLength;
};
