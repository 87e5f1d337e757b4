// The parse error. It carries the offending token's text and position besides its message, so
// the designer can show the message and put the caret on the token. The message has two lines:
// what was being parsed, then which token was unexpected and where.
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
    // message is the first line, without placeholders; the second line names the token.
    EznSQLError(std::string_view message, const TznToken& token);

    const TznPos& GetTokenPos() const { return TokenPos; }
    const std::string& GetTokenText() const { return TokenText; }

    // The message up to, not including, the CR that starts the token line.
    std::string_view GetFirstLine() const;

private:
    TznPos TokenPos;
    std::string TokenText;
};
