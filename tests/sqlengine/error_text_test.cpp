// The unexpected-token line of a parse error stays short and whole whatever the token is: an
// unterminated string or comment runs to the end of the text, and a token may hold any byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sql92_syntax.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"
#include "sqlengine/znStatements.h"

namespace {

EznSQLError ParseError(const std::string& text) {
    TSQL92TestSyntax syntax;
    try {
        syntax.ParseSelectStatement(text);
    } catch (const EznSQLError& e) {
        return e;
    }
    ADD_FAILURE() << "parsed: " << text.substr(0, 60);
    return EznSQLError("", TznToken{});
}

TEST(ErrorText, NamesAShortPrintablePieceOfTheToken) {
    const std::string mb(1024 * 1024, 'x');
    const std::string name(5000, 'n');
    const std::string forty(40, 'x');
    struct Case {
        const char* Id;
        std::string Text;
        std::string Shown;         // as the message shows the token
        std::size_t TokenLength;   // of the whole token
        int Column;
    };
    const Case cases[] = {
        {"unterminated-string", "select '" + mb, "'" + std::string(39, 'x') + "...", mb.size() + 1,
         8},
        {"unterminated-comment", "select a /*" + mb, "/*" + std::string(38, 'x') + "...",
         mb.size() + 2, 10},
        {"long-name", "select a b " + name, std::string(40, 'n') + "...", name.size(), 12},
        {"exactly-forty", "select a b " + forty, forty, 40, 12},
        {"control-bytes", "select a b \"\x01\x1f\x7f", "\"\\x01\\x1F\\x7F", 4, 12},
        {"utf8-kept-whole", "select a b \"" + std::string(38, 'u') + "\xc3\xa9\xc3\xa9",
         "\"" + std::string(38, 'u') + "\xc3\xa9...", 43, 12},
        {"ordinary", "select a from t where", "where", 5, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Id);
        const EznSQLError e = ParseError(c.Text);
        const std::string expected =
            LoadQBString(qbsInvalidSelectStatement) + "\r" +
            FormatQBString(LoadQBString(qbsUnexpectedToken),
                           {c.Shown, "1", std::to_string(c.Column)});
        EXPECT_EQ(std::string(e.what()), expected);
        EXPECT_EQ(std::strlen(e.what()), expected.size());
        EXPECT_EQ(e.GetTokenLength(), c.TokenLength);
        EXPECT_LE(e.GetTokenText().size(), EznSQLError::MaxKeptBytes);
        EXPECT_EQ(e.GetTokenText(), c.Text.substr(std::size_t(c.Column - 1),
                                                  std::min(c.TokenLength, EznSQLError::MaxKeptBytes)));
    }
}

// A NUL byte inside a token is shown escaped, and the message is not cut there.
TEST(ErrorText, ANulByteIsShownEscaped) {
    const std::string text("ab\0cd", 5);
    TznToken token;
    token.Kind = 1;
    token.Position = 7;
    token.Column = 8;
    token.Text = text;
    const EznSQLError e("m", token);
    const std::string expected =
        "m\r" + FormatQBString(LoadQBString(qbsUnexpectedToken), {"ab\\x00cd", "1", "8"});
    EXPECT_EQ(std::string(e.what()), expected);
    EXPECT_EQ(std::strlen(e.what()), expected.size());
    EXPECT_EQ(e.GetTokenText(), text);
    EXPECT_EQ(EznSQLError::ShownTokenText(std::string(1000, '\0')),
              [] {
                  std::string shown;
                  for (int i = 0; i < 40; ++i) shown += "\\x00";
                  return shown + "...";
              }());
}

}  // namespace
