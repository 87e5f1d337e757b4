// Tests of the scanner framework and the SQL-92 scanner: token kinds and texts for every token
// form and its malformed variants, positions and line counting across line-break styles and
// comments, the character reader seen by a dialect, and invariants over random texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sqlengine/SQL92Scan.h"

namespace {

using KindText = std::pair<int, std::string>;

// Every token but the end token, as (kind, text).
std::vector<KindText> Scan(std::string_view text) {
    SQL92Scanner scanner;
    scanner.Tokenize(text);
    std::vector<KindText> result;
    for (const TznToken& token : scanner.GetTokens())
        if (token.Kind != tkEndOfText) result.emplace_back(token.Kind, std::string(token.Text));
    return result;
}

struct TokenAt {
    int Kind;
    std::string Text;
    int Position, Line, Column;
    bool operator==(const TokenAt&) const = default;
};

void PrintTo(const TokenAt& t, std::ostream* os) {
    *os << t.Kind << " \"" << t.Text << "\" @" << t.Position << " " << t.Line << ":" << t.Column;
}

// Every token, the end token included, with its position.
std::vector<TokenAt> ScanWithPositions(std::string_view text) {
    SQL92Scanner scanner;
    scanner.Tokenize(text);
    std::vector<TokenAt> result;
    for (const TznToken& t : scanner.GetTokens())
        result.push_back({t.Kind, std::string(t.Text), t.Position, t.Line, t.Column});
    return result;
}

struct KindCase {
    const char* Id;
    std::string Text;
    std::vector<KindText> Tokens;
};

const KindCase KindCases[] = {
    {"keyword-any-case", "SELECT From wHeRe", {{28, "SELECT"}, {35, "From"}, {26, "wHeRe"}}},
    {"names-with-digits", "Select_1 select2 _x", {{4, "Select_1"}, {4, "select2"}, {4, "_x"}}},
    {"keyword-needs-whole-word", "selects selec", {{4, "selects"}, {4, "selec"}}},
    {"keywords-that-look-like-names",
     "CURRENT_USER date text line point money Count",
     {{66, "CURRENT_USER"},
      {93, "date"},
      {114, "text"},
      {101, "line"},
      {106, "point"},
      {104, "money"},
      {13, "Count"}}},
    {"quoted-keyword-stays-a-name", "\"select\" [from]", {{5, "\"select\""}, {5, "[from]"}}},

    {"integers", "42 007 0", {{1, "42"}, {1, "007"}, {1, "0"}}},
    {"reals",
     "1.5 .5 1.5e+3 1.5E-3 0.0e1",
     {{2, "1.5"}, {2, ".5"}, {2, "1.5e+3"}, {2, "1.5E-3"}, {2, "0.0e1"}}},
    {"exponent-without-fraction", "1e5 2E-7 0e1", {{2, "1e5"}, {2, "2E-7"}, {2, "0e1"}}},
    {"hex-keeps-its-case", "0X1f 0xABC", {{6, "0X1f"}, {6, "0xABC"}}},
    {"number-cut-short", "12. 1e 1e+ 0x", {{132, "12."}, {132, "1e"}, {132, "1e+"}, {132, "0x"}}},
    {"number-run-into-name",
     "123abc 0x1g 1.5x 1e5e 12.a 00x1 .5e",
     {{132, "123abc"},
      {132, "0x1g"},
      {132, "1.5x"},
      {132, "1e5e"},
      {132, "12.a"},
      {132, "00x1"},
      {132, ".5e"}}},
    {"number-then-dot-number", "1.5.3", {{2, "1.5"}, {2, ".3"}}},

    {"name-then-real", "t1.5", {{4, "t1"}, {2, ".5"}}},
    {"dot-star", "a.*", {{4, "a"}, {33, ".*"}}},
    {"spaced-dot", "a . b", {{4, "a"}, {74, "."}, {4, "b"}}},

    {"bracket-name-continues", "[a][b] [] [x y]", {{5, "[a][b]"}, {5, "[]"}, {5, "[x y]"}}},
    {"bracket-double-close", "[a]]", {{5, "[a]"}, {132, "]"}}},
    {"double-quoted-doubled", "\"a\"\"b\"", {{5, "\"a\"\"b\""}}},
    {"string-doubled-quote", "'it''s' ''", {{7, "'it''s'"}, {7, "''"}}},
    {"unterminated-string", "'abc", {{132, "'abc"}}},
    {"unterminated-double-quoted", "\"abc", {{132, "\"abc"}}},
    {"unterminated-bracket", "[a][b", {{132, "[a][b"}}},

    {"variables", "@@x @ @a_1", {{8, "@"}, {8, "@x"}, {8, "@"}, {8, "@a_1"}}},

    {"escape-date", "{d '2004-01-31'}", {{3, "{d '2004-01-31'}"}}},
    {"escape-timestamp-no-blank", "{ts'2004-01-31 10:00:00'}", {{3, "{ts'2004-01-31 10:00:00'}"}}},
    {"escape-time-national", "{t n'10:00'}", {{3, "{t n'10:00'}"}}},
    {"escape-blanks-and-case", "{ D 'x' }", {{3, "{ D 'x' }"}}},
    {"escape-doubled-quote", "{d 'it''s'}", {{3, "{d 'it''s'}"}}},
    {"escape-function-is-not-one",
     "{fn f()}",
     {{132, "{"}, {4, "fn"}, {4, "f"}, {24, "("}, {25, ")"}, {132, "}"}}},
    {"escape-two-blanks", "{d  'x'}", {{132, "{d "}, {7, "'x'"}, {132, "}"}}},
    {"escape-unclosed", "{d 'x' ", {{132, "{d 'x' "}}},
    {"escape-unterminated-value", "{d 'x", {{132, "{d 'x"}}},

    {"line-comment", "a--x\nb", {{4, "a"}, {4, "b"}}},
    {"line-comment-at-end", "a -- x", {{4, "a"}}},
    {"minus-is-not-a-comment", "a-b -", {{4, "a"}, {59, "-"}, {4, "b"}, {59, "-"}}},
    {"block-comments",
     "a/*x*/b/**/c/*/d*/e/* * ** */f",
     {{4, "a"}, {4, "b"}, {4, "c"}, {4, "e"}, {4, "f"}}},
    {"comments-do-not-nest", "a/* /* */b */", {{4, "a"}, {4, "b"}, {31, "*"}, {60, "/"}}},
    {"unclosed-block-comment", "a /* b\nc", {{4, "a"}, {132, "/* b\nc"}}},
    {"slash-at-end", "a /", {{4, "a"}, {60, "/"}}},

    {"operators",
     "; , ( ) * = + - / % ~ ? : . <> != <= !> < >= !< >",
     {{14, ";"},  {17, ","},   {24, "("},   {25, ")"},   {31, "*"},   {32, "="},
      {58, "+"},  {59, "-"},   {60, "/"},   {61, "%"},   {62, "~"},   {63, "?"},
      {64, ":"},  {74, "."},   {124, "<>"}, {125, "!="}, {126, "<="}, {127, "!>"},
      {128, "<"}, {129, ">="}, {130, "!<"}, {131, ">"}}},
    {"operators-unspaced",
     "a<>b<c>=d",
     {{4, "a"}, {124, "<>"}, {4, "b"}, {128, "<"}, {4, "c"}, {129, ">="}, {4, "d"}}},
    {"lone-bang", "!x", {{132, "!"}, {4, "x"}}},
    {"bytes-that-begin-nothing",
     "# $ \x80 \xff \xc3\xa9",
     {{132, "#"}, {132, "$"}, {132, "\x80"}, {132, "\xff"}, {132, "\xc3"}, {132, "\xa9"}}},
    {"nul-byte", std::string("a\0b", 3), {{4, "a"}, {132, std::string(1, '\0')}, {4, "b"}}},
    {"control-characters-separate",
     "a\tb\x01\x1f"
     "c",
     {{4, "a"}, {4, "b"}, {4, "c"}}},
};

TEST(ScanTokens, KindsAndTexts) {
    for (const KindCase& c : KindCases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(Scan(c.Text), c.Tokens);
    }
}

struct PositionCase {
    const char* Id;
    std::string Text;
    std::vector<TokenAt> Tokens;
};

const PositionCase PositionCases[] = {
    {"empty-text", "", {{0, "EOF", 0, 1, 1}}},
    {"only-blanks", "  \n ", {{0, "EOF", 4, 2, 2}}},
    {"cr-lf", "a\r\nb", {{4, "a", 0, 1, 1}, {4, "b", 3, 2, 1}, {0, "EOF", 4, 2, 2}}},
    {"lf", "a\nb", {{4, "a", 0, 1, 1}, {4, "b", 2, 2, 1}, {0, "EOF", 3, 2, 2}}},
    {"cr", "a\rb", {{4, "a", 0, 1, 1}, {4, "b", 2, 2, 1}, {0, "EOF", 3, 2, 2}}},
    {"lf-cr-is-one-break", "a\n\rb", {{4, "a", 0, 1, 1}, {4, "b", 3, 2, 1}, {0, "EOF", 4, 2, 2}}},
    {"lf-lf-is-two-breaks", "a\n\nb", {{4, "a", 0, 1, 1}, {4, "b", 3, 3, 1}, {0, "EOF", 4, 3, 2}}},
    {"cr-then-cr-lf", "a\r\r\nb", {{4, "a", 0, 1, 1}, {4, "b", 4, 3, 1}, {0, "EOF", 5, 3, 2}}},
    {"slash-before-cr-lf",
     "a /\r\nb",
     {{4, "a", 0, 1, 1}, {60, "/", 2, 1, 3}, {4, "b", 5, 2, 1}, {0, "EOF", 6, 2, 2}}},
    {"column-after-comment",
     "a/*x*/b",
     {{4, "a", 0, 1, 1}, {4, "b", 6, 1, 7}, {0, "EOF", 7, 1, 8}}},
    {"lines-inside-block-comment",
     "a/*\n\n\r\n*/ b",
     {{4, "a", 0, 1, 1}, {4, "b", 10, 3, 4}, {0, "EOF", 11, 3, 5}}},
    {"line-comment-cr-lf",
     "x --c\r\n  y",
     {{4, "x", 0, 1, 1}, {4, "y", 9, 2, 3}, {0, "EOF", 10, 2, 4}}},
    {"line-comment-lf-cr",
     "x --c\n\ry",
     {{4, "x", 0, 1, 1}, {4, "y", 7, 2, 1}, {0, "EOF", 8, 2, 2}}},
    {"string-keeps-line-break-bytes",
     "'a\r\nb' c",
     {{7, "'a\r\nb'", 0, 1, 1}, {4, "c", 7, 2, 4}, {0, "EOF", 8, 2, 5}}},
    {"delimited-name-keeps-lf",
     "[a\nb] \"c\r\"",
     {{5, "[a\nb]", 0, 1, 1}, {5, "\"c\r\"", 6, 2, 4}, {0, "EOF", 10, 3, 2}}},
    {"escape-with-line-break-blank",
     "{d\r\n'x'}",
     {{3, "{d\r\n'x'}", 0, 1, 1}, {0, "EOF", 8, 2, 5}}},
    {"end-of-fourteen-characters",
     "SELECT a FROM ",
     {{28, "SELECT", 0, 1, 1}, {4, "a", 7, 1, 8}, {35, "FROM", 9, 1, 10}, {0, "EOF", 14, 1, 15}}},
    {"unclosed-comment-position",
     "a\n  /* x",
     {{4, "a", 0, 1, 1}, {132, "/* x", 4, 2, 3}, {0, "EOF", 8, 2, 7}}},
};

TEST(ScanPositions, OffsetsLinesAndColumns) {
    for (const PositionCase& c : PositionCases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(ScanWithPositions(c.Text), c.Tokens);
    }
}

// A NUL ends whatever it stands in (a string, a name, an escape literal, a comment): any
// reader that stops at it would see a cut statement. The first error token is the NUL, at its
// own line and column, so the parser's error points at it.
TEST(ScanPositions, ANulIsAnErrorTokenWhereverItStands) {
    const std::string nul(1, '\0');
    const struct {
        const char* Id;
        std::string Before, After;
        int Line, Column;  // of the NUL
    } cases[] = {
        {"bare", "select ", " from t", 1, 8},
        {"in-a-string", "select 'a", "b' from t", 1, 10},
        {"in-a-double-quoted-name", "select \"a", "b\" from t", 1, 10},
        {"in-a-bracketed-name", "select [a", "b] from t", 1, 10},
        {"in-an-escape-value", "select {d '2004", "-01-31'} from t", 1, 16},
        {"after-an-escape-brace", "select {", "d '2004-01-31'} from t", 1, 9},
        {"in-a-block-comment", "select /* a", " */ 1 from t", 1, 12},
        {"in-a-line-comment", "select 1 -- a", "\nfrom t", 1, 14},
        {"on-a-later-line", "select\n  'x\r\n", "' from t", 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        const std::vector<TokenAt> tokens = ScanWithPositions(c.Before + nul + c.After);
        auto error = std::find_if(tokens.begin(), tokens.end(),
                                  [](const TokenAt& t) { return t.Kind == tkError; });
        ASSERT_NE(error, tokens.end());
        EXPECT_EQ(*error,
                  (TokenAt{tkError, nul, static_cast<int>(c.Before.size()), c.Line, c.Column}));
    }
}

TEST(ScanPositions, GetTokenOutsideTheListGivesTheEndToken) {
    SQL92Scanner scanner;
    EXPECT_EQ(scanner.GetToken(0).Text, "EOF");  // nothing scanned yet
    scanner.Tokenize("a b");
    ASSERT_EQ(scanner.GetTokenCount(), 3);
    const TznToken* end = &scanner.GetToken(2);
    EXPECT_EQ(end->Kind, 0);
    for (int index : {3, 4, 1000, -1, -5}) EXPECT_EQ(&scanner.GetToken(index), end) << index;
    EXPECT_EQ(scanner.GetToken(1).Text, "b");
}

TEST(ScanPositions, StreamAndViewGiveTheSameTokens) {
    const std::string text = "select [a b], 'x''y' from t -- c\n where x <> 1.5e3";
    std::istringstream stream(text);
    SQL92Scanner fromStream;
    fromStream.Tokenize(stream);
    std::vector<TokenAt> streamed;
    for (const TznToken& t : fromStream.GetTokens())
        streamed.push_back({t.Kind, std::string(t.Text), t.Position, t.Line, t.Column});
    EXPECT_EQ(streamed, ScanWithPositions(text));
}

// The scanner keeps its own copy of the text, so the text may even be a view into that copy.
TEST(ScanPositions, TokenizingAgainReplacesTheText) {
    SQL92Scanner scanner;
    scanner.Tokenize("select [a b], 'x' from t");
    scanner.Tokenize(scanner.GetText().substr(14));
    EXPECT_EQ(scanner.GetText(), "'x' from t");
    ASSERT_EQ(scanner.GetTokenCount(), 4);
    EXPECT_EQ(scanner.GetToken(0).Text, "'x'");
    EXPECT_EQ(scanner.GetToken(2).Text, "t");
    scanner.Tokenize("selec");
    EXPECT_EQ(scanner.GetText(), "selec");
    ASSERT_EQ(scanner.GetTokenCount(), 2);
    EXPECT_EQ(scanner.GetToken(0).Kind, tkIdentifier);
    EXPECT_EQ(scanner.GetToken(1).Position, 5);
}

// A dialect that reports every character it is handed, to see the framework's reader from the
// subclass side. A "#" asks for two pending line breaks, as a comment would.
class ProbeScanner : public TznBaseScanner {
public:
    std::string Lower, Raw;
    std::vector<int> Positions, Lines;
    void CheckKeyword(TznToken&) override {}

protected:
    void InitSkipChars() override {}
    TznToken NextToken() override {
        TznToken token = StartToken();
        if (AtEnd()) {
            FinishToken(token, 0);
            return token;
        }
        Lower += static_cast<char>(CurrentChar);
        Raw += static_cast<char>(RawChar);
        Positions.push_back(Position);
        Lines.push_back(Line);
        if (CurrentChar == '#') PendingLineBreaks = 2;
        ReadChar();
        FinishToken(token, 1);
        return token;
    }
};

TEST(ScanReader, LowerCasesCurrentCharKeepsRawAndDeliversPendingBreaks) {
    ProbeScanner probe;
    probe.Tokenize("aB\r\nC#d\nE");
    EXPECT_EQ(probe.Lower, "ab\rc#\r\rd\re");
    EXPECT_EQ(probe.Raw, "aB\rC#\r\rd\rE");
    // Pending breaks change neither position nor line: they repeat the "#" position.
    EXPECT_EQ(probe.Positions, (std::vector<int>{0, 1, 3, 4, 5, 5, 5, 6, 7, 8}));
    EXPECT_EQ(probe.Lines, (std::vector<int>{1, 1, 2, 2, 2, 2, 2, 2, 3, 3}));
    // A token that ends before a CR LF pair does not take its CR.
    EXPECT_EQ(probe.GetToken(1).Text, "B");
}

TEST(ScanKeywords, EveryKeywordScansToItsCodeInAnyCase) {
    const auto keywords = SQL92Scanner::Keywords();
    EXPECT_EQ(keywords.size(), 100u);
    std::set<int> codes;
    std::set<std::string_view> words;
    for (const TSQL92Keyword& keyword : keywords) {
        SCOPED_TRACE(std::string(keyword.Word));
        EXPECT_TRUE(codes.insert(keyword.Kind).second) << "code used twice";
        EXPECT_TRUE(words.insert(keyword.Word).second) << "word listed twice";
        EXPECT_GT(keyword.Kind, tkVariableName);
        EXPECT_LT(keyword.Kind, tkNotEqual);
        std::string upper(keyword.Word);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(Scan(keyword.Word),
                  (std::vector<KindText>{{keyword.Kind, std::string(keyword.Word)}}));
        EXPECT_EQ(Scan(upper), (std::vector<KindText>{{keyword.Kind, upper}}));
        EXPECT_EQ(SQL92Scanner::FindKeyword(upper), keyword.Kind);
        EXPECT_EQ(SQL92Scanner::FindKeyword(upper + "x"), tkIdentifier);
    }
    // The codes between 9 and 123 that are not punctuation are exactly the keyword codes.
    const std::set<int> punctuation = {14, 17, 24, 25, 31, 32, 33, 58, 59, 60, 61, 62, 63, 64, 74};
    for (int code = 9; code <= 123; ++code)
        EXPECT_NE(codes.count(code), punctuation.count(code)) << code;
}

// Words one edit away from a keyword. Letter case flips keep the keyword; everything else,
// also a byte that equals a keyword byte but for the 0x20 bit ("int\x18", "current\x7fuser"),
// must not match.
struct KeywordVariants {
    std::vector<std::string> Same, Different;
};

KeywordVariants VariantsOf(std::string_view word) {
    KeywordVariants v;
    std::string mixed(word), flipped(word);
    for (std::size_t i = 0; i < word.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!std::isalpha(c)) continue;
        std::string& upper = i % 2 == 0 ? mixed : flipped;
        upper[i] = static_cast<char>(std::toupper(c));
    }
    v.Same = {mixed, flipped};
    for (std::size_t i = 0; i < word.size(); ++i) {
        std::string changed(word);
        changed[i] = word[i] == 'q' ? 'z' : 'q';
        v.Different.push_back(changed);
        changed[i] = '_';
        if (word[i] != '_') v.Different.push_back(changed);
        changed[i] = static_cast<char>(word[i] ^ 0x20);
        if (!std::isalpha(static_cast<unsigned char>(word[i]))) v.Different.push_back(changed);
        v.Different.push_back(std::string(word).erase(i, 1));
        std::string longer(word);
        longer.insert(longer.begin() + static_cast<std::ptrdiff_t>(i), 'e');
        v.Different.push_back(longer);
    }
    for (const char* more : {"s", "x", "1", "_", "Z"}) {
        v.Different.push_back(std::string(word) + more);
        v.Different.push_back(more + std::string(word));
    }
    return v;
}

TEST(ScanKeywords, CaseMixesMatchAndNearMissesStayNames) {
    std::set<std::string_view> words;
    for (const TSQL92Keyword& keyword : SQL92Scanner::Keywords()) words.insert(keyword.Word);
    auto isKeyword = [&](std::string lower) {
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return words.count(lower) != 0;
    };
    for (const TSQL92Keyword& keyword : SQL92Scanner::Keywords()) {
        SCOPED_TRACE(std::string(keyword.Word));
        const KeywordVariants v = VariantsOf(keyword.Word);
        for (const std::string& same : v.Same) {
            EXPECT_EQ(SQL92Scanner::FindKeyword(same), keyword.Kind) << same;
            EXPECT_EQ(Scan(same), (std::vector<KindText>{{keyword.Kind, same}}));
        }
        for (const std::string& other : v.Different) {
            if (isKeyword(other)) continue;  // "int" less a letter... is still "in"
            EXPECT_EQ(SQL92Scanner::FindKeyword(other), tkIdentifier)
                << ::testing::PrintToString(other);
            // Scanned, a near miss made of name bytes is one identifier.
            const bool nameBytes = std::all_of(other.begin(), other.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            });
            if (nameBytes && !std::isdigit(static_cast<unsigned char>(other[0]))) {
                EXPECT_EQ(Scan(other), (std::vector<KindText>{{tkIdentifier, other}}));
            }
        }
    }
    // Prefixes and extensions of the long keywords that share their first bytes.
    for (const char* name : {"current_time", "current_date", "current_users", "current_timestampz",
                             "timestamptzz", "timestampt", "session_use", "system_users",
                             "intersects", "interva", "charact", "characters", "bigserial8"}) {
        EXPECT_EQ(SQL92Scanner::FindKeyword(name), tkIdentifier) << name;
        EXPECT_EQ(Scan(name), (std::vector<KindText>{{tkIdentifier, name}}));
    }
    // A keyword is matched only when it is the whole word, wherever it stands in the text.
    EXPECT_EQ(Scan("x SELECT,select\tSelect"),
              (std::vector<KindText>{
                  {4, "x"}, {28, "SELECT"}, {17, ","}, {28, "select"}, {28, "Select"}}));
    EXPECT_EQ(SQL92Scanner::FindKeyword(""), tkIdentifier);
    EXPECT_EQ(SQL92Scanner::FindKeyword("select "), tkIdentifier);
    EXPECT_EQ(SQL92Scanner::FindKeyword(std::string("select\0", 7)), tkIdentifier);
}

// Reference line counting, written independently of the reader: CR, LF and CR LF are one
// break each, except an LF directly before a CR, which is an ordinary character.
void ReferenceLineColumn(const std::string& text, int position, int& line, int& column) {
    line = 1;
    int lineStart = 0;
    for (int i = 0; i < position && i < static_cast<int>(text.size()); ++i) {
        const bool nextIsLf = i + 1 < static_cast<int>(text.size()) && text[i + 1] == '\n';
        const bool nextIsCr = i + 1 < static_cast<int>(text.size()) && text[i + 1] == '\r';
        if (text[i] == '\r') {
            if (nextIsLf) ++i;
            ++line;
            lineStart = i + 1;
        } else if (text[i] == '\n' && !nextIsCr) {
            ++line;
            lineStart = i + 1;
        }
    }
    column = position - lineStart + 1;
}

// Up to maxLength bytes drawn from the alphabet.
std::string RandomText(std::mt19937& random, const std::string& alphabet, int maxLength) {
    std::string text;
    const int length = static_cast<int>(random() % static_cast<unsigned>(maxLength));
    for (int i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    return text;
}

// Random texts built from the characters that steer the automaton. Whatever the text, the
// scanner ends with one end token, cuts non-overlapping slices of the text in order, counts
// lines as the reference does, and a token scanned alone comes out the same.
TEST(ScanRandomTexts, TokensAreSlicesWithExactPositions) {
    const std::string alphabet = "aZ_x0159e.+-*/'\"[]{}@!<>=(),;: \t\r\n\r\ndtsn#\x80\xc3";
    std::mt19937 random(20240131);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomText(random, alphabet, 40);
        const int length = static_cast<int>(text.size());
        SCOPED_TRACE(::testing::PrintToString(text));

        SQL92Scanner scanner;
        scanner.Tokenize(text);
        const auto& tokens = scanner.GetTokens();
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens.back().Kind, 0);
        EXPECT_EQ(tokens.back().Text, "EOF");
        EXPECT_EQ(tokens.back().Position, length);
        int previousEnd = 0;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const TznToken& t = tokens[i];
            int line = 0, column = 0;
            ReferenceLineColumn(text, t.Position, line, column);
            EXPECT_EQ(t.Line, line) << "token " << i;
            EXPECT_EQ(t.Column, column) << "token " << i;
            if (i + 1 == tokens.size()) break;
            ASSERT_NE(t.Kind, 0);
            ASSERT_LE(t.Kind, tkError);
            ASSERT_FALSE(t.Text.empty());
            ASSERT_GE(t.Position, previousEnd);
            ASSERT_EQ(t.Text.data(), scanner.GetText().data() + t.Position);
            previousEnd = t.Position + static_cast<int>(t.Text.size());

            SQL92Scanner alone;
            alone.Tokenize(t.Text);
            ASSERT_EQ(alone.GetTokenCount(), 2) << "token " << i;
            EXPECT_EQ(alone.GetToken(0).Kind, t.Kind) << "token " << i;
            EXPECT_EQ(alone.GetToken(0).Text, t.Text) << "token " << i;
        }
        EXPECT_LE(previousEnd, length);
    }
}

// The SQL-92 scanner cuts a whole text in one pass; driven through the framework's reader, one
// NextToken at a time, it must cut the same tokens. Blanks, breaks and comments in every
// arrangement decide where the reader hands over, so the texts are made mostly of those.
class TokenByTokenScanner : public SQL92Scanner {
protected:
    void ScanTokens(std::vector<TznToken>& tokens) override { TznBaseScanner::ScanTokens(tokens); }
};

TEST(ScanRandomTexts, ReaderDrivenScanCutsTheSameTokens) {
    std::string alphabet = "a_1e.-*/'\"[]{}dt <>! \t\r\n\r\n\n\r--/**/";
    alphabet += '\0';
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomText(random, alphabet, 30);
        SCOPED_TRACE(::testing::PrintToString(text));
        SQL92Scanner onePass;
        TokenByTokenScanner byToken;
        onePass.Tokenize(text);
        byToken.Tokenize(text);
        ASSERT_EQ(byToken.GetTokenCount(), onePass.GetTokenCount());
        for (int i = 0; i < onePass.GetTokenCount(); ++i) {
            const TznToken& a = onePass.GetToken(i);
            const TznToken& b = byToken.GetToken(i);
            EXPECT_EQ((TokenAt{b.Kind, std::string(b.Text), b.Position, b.Line, b.Column}),
                      (TokenAt{a.Kind, std::string(a.Text), a.Position, a.Line, a.Column}))
                << "token " << i;
        }
    }
}

}  // namespace

// A thread keeps the buffers of finished scanners for the next one, but a huge statement must
// not leave its memory behind for the rest of the thread's life.
TEST(ScanBufferReuse, SmallBuffersAreKeptAndAHugeStatementsAreFreed) {
    std::size_t afterSmall = 0, afterHuge = 0, afterSmallAgain = 0;
    std::string huge = "SELECT a";
    while (huge.size() < (std::size_t{3} << 20)) huge += ", a";
    std::thread([&] {
        const auto scan = [](std::string_view text) {
            SQL92Scanner scanner;
            scanner.Tokenize(text);
            ASSERT_GT(scanner.GetTokenCount(), 1);
        };
        scan("SELECT a FROM t");
        afterSmall = TznBaseScanner::KeptBufferBytes();
        scan(huge);
        afterHuge = TznBaseScanner::KeptBufferBytes();
        scan("SELECT a FROM t");
        afterSmallAgain = TznBaseScanner::KeptBufferBytes();
    }).join();
    EXPECT_GT(afterSmall, 0u);
    EXPECT_LT(afterHuge, huge.size());
    EXPECT_GT(afterSmallAgain, 0u);
}

namespace {

// A scanner with state of its own: it must never be handed to a second parse.
int CountingScannersMade = 0;
class TCountingScanner : public SQL92Scanner {
public:
    TCountingScanner() { ++CountingScannersMade; }
    static std::unique_ptr<TznBaseScanner> Create() { return std::make_unique<TCountingScanner>(); }
};

std::vector<TokenAt> TokensOf(const TznBaseScanner& scanner) {
    std::vector<TokenAt> tokens;
    for (const TznToken& t : scanner.GetTokens())
        tokens.push_back({t.Kind, std::string(t.Text), t.Position, t.Line, t.Column});
    return tokens;
}

}  // namespace

// The scanner a parse gives back serves the thread's next parse: it must scan as a new one
// would, keep no huge buffers, and only be reused when its class says it can be.
TEST(ScannerReuse, AGivenBackScannerScansAsANewOneAndKeepsNoHugeBuffers) {
    std::thread([] {
        auto first = TznBaseScanner::Take(&SQL92Scanner::Create);
        first->Tokenize("SELECT a,\r\n  b -- note\nFROM t WHERE x = 'it''s'");
        const TznBaseScanner* kept = first.get();
        TznBaseScanner::GiveBack(std::move(first), &SQL92Scanner::Create);

        const std::string next = "SELECT\n\n  \"q\"\"x\", 1.5e3 FROM {d '2004-01-31'}";
        auto again = TznBaseScanner::Take(&SQL92Scanner::Create);
        EXPECT_EQ(again.get(), kept);
        again->Tokenize(next);
        SQL92Scanner fresh;
        fresh.Tokenize(next);
        EXPECT_EQ(TokensOf(*again), TokensOf(fresh));

        std::string huge = "SELECT a";
        while (huge.size() < (std::size_t{3} << 20)) huge += ", a";
        again->Tokenize(huge);
        TznBaseScanner::GiveBack(std::move(again), &SQL92Scanner::Create);
        EXPECT_LT(TznBaseScanner::KeptBufferBytes(), huge.size());

        // Another class asks for a new scanner; one that keeps state is not kept.
        CountingScannersMade = 0;
        for (int i = 0; i < 2; ++i) {
            auto counting = TznBaseScanner::Take(&TCountingScanner::Create);
            counting->Tokenize("SELECT a");
            TznBaseScanner::GiveBack(std::move(counting), &TCountingScanner::Create);
        }
        EXPECT_EQ(CountingScannersMade, 2);
    }).join();
}
