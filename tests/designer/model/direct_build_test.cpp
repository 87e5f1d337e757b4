// Building without exploring against exploring. Every parse entry point first tries to build in
// one pass where the lookahead settles each decision, and explores where it does not; both ways
// must give the same outcome (fuzz/direct_build.h): over every text the tests and the fuzz inputs
// hold, over generated statements with their cut and spoiled variants, and over nesting around
// the depth where building directly hands over. The realistic statements must not explore at all,
// or their speed is lost without any test noticing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fuzz/direct_build.h"
#include "fuzz_inputs.h"
#include "realistic_statements.h"
#include "sql92_statement_generator.h"
#include "sql92_test_support.h"
#include "tests/sqlengine/nesting_cases.h"

using namespace sql92test;

namespace {

namespace fs = std::filesystem;

// The string literals of a C++ source, adjacent ones joined, escapes decoded.
std::vector<std::string> StringLiterals(const std::string& source) {
    std::vector<std::string> literals;
    std::string current;
    bool open = false;  // current holds literals that a next one would join
    auto close = [&] {
        if (open) literals.push_back(current);
        current.clear();
        open = false;
    };
    const std::size_t n = source.size();
    std::size_t i = 0;
    auto escape = [&](std::string& out) {
        const char c = source[i++];
        switch (c) {
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                int value = c - '0';
                for (int k = 0; k < 2 && i < n && source[i] >= '0' && source[i] <= '7'; ++k)
                    value = value * 8 + (source[i++] - '0');
                out += char(value);
                return;
            }
            case 'x': {
                int value = 0;
                while (i < n && std::isxdigit(static_cast<unsigned char>(source[i])))
                    value = value * 16 + std::stoi(std::string(1, source[i++]), nullptr, 16);
                out += char(value);
                return;
            }
            default: out += c; return;  // \\ \" \' \? and the rest as themselves
        }
    };
    while (i < n) {
        const char c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            while (i < n && source[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            const std::size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == 'R' && i + 1 < n && source[i + 1] == '"' &&
                   (i == 0 || !std::isalnum(static_cast<unsigned char>(source[i - 1])) ||
                    source[i - 1] == '8')) {
            const std::size_t paren = source.find('(', i + 2);
            if (paren == std::string::npos) break;
            const std::string end = ")" + source.substr(i + 2, paren - i - 2) + "\"";
            const std::size_t stop = source.find(end, paren + 1);
            if (stop == std::string::npos) break;
            current += source.substr(paren + 1, stop - paren - 1);
            open = true;
            i = stop + end.size();
        } else if (c == '"') {
            ++i;
            while (i < n && source[i] != '"') {
                if (source[i] == '\\' && i + 1 < n) {
                    ++i;
                    escape(current);
                } else {
                    current += source[i++];
                }
            }
            ++i;
            open = true;
        } else if (c == '\'') {
            // A digit separator follows a digit; a character literal does not.
            if (i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1])) &&
                !(source[i - 1] == 'L' || source[i - 1] == 'u' || source[i - 1] == 'U')) {
                ++i;
                continue;
            }
            close();
            ++i;
            while (i < n && source[i] != '\'') i += source[i] == '\\' ? 2 : 1;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else {
            close();
            ++i;
        }
    }
    close();
    return literals;
}

// Every text the tests and the fuzz inputs hold, once each.
std::vector<std::string> HeldTexts() {
    std::set<std::string> texts;
    const fs::path root(TESSALY_SOURCE_DIR);
    for (const auto& entry : fs::recursive_directory_iterator(root / "tests")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        for (std::string& literal : StringLiterals(ReadFile(entry.path())))
            texts.insert(std::move(literal));
    }
    for (const char* set : {"corpus", "regressions"}) {
        if (!fs::exists(root / "fuzz" / set)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / "fuzz" / set)) {
            if (!entry.is_regular_file()) continue;
            const std::string input = ReadFile(entry.path());
            texts.insert(input);
            // A condition input's first byte is its mode.
            if (!input.empty()) texts.insert(input.substr(1));
        }
    }
    return {texts.begin(), texts.end()};
}

// Checks the text through the entry point; false after a failure.
bool Same(fuzzcheck::TEntry entry, const std::string& text) {
    const std::string fault = fuzzcheck::CheckDirectBuild(entry, text);
    if (fault.empty()) return true;
    ADD_FAILURE() << fault;
    return false;
}

// The same through every entry point.
bool SameEverywhere(const std::string& text) {
    for (fuzzcheck::TEntry entry : fuzzcheck::AllEntries)
        if (!Same(entry, text)) return false;
    return true;
}

TEST(DirectBuild, EveryTextTheTestsAndFuzzInputsHoldGivesTheSameOutcome) {
    const std::vector<std::string> texts = HeldTexts();
    // The sources were found and read: the parser tests alone hold hundreds of statements.
    ASSERT_GT(texts.size(), 1000U);
    int failures = 0;
    for (const std::string& text : texts)
        if (!SameEverywhere(text) && ++failures == 10) return;
}

// Generated statements and conditions, whole, cut at a word and spoiled by a stray word.
TEST(DirectBuild, GeneratedTextsAndTheirBrokenVariantsGiveTheSameOutcome) {
    StatementGenerator generator(40);
    std::mt19937 random(41);
    const char* junk[] = {".", ",", "(", ")", "x", "select", "join", "on", "=", "as", "'s'",
                          "[q]", "..", "*", ".*", "from", "union", "order by", "not", "and",
                          "in", "between", "like", "is", "null", "all", "?", ":", "-", "(("};
    int failures = 0;
    for (int i = 0; i < 1500 && failures < 10; ++i) {
        const std::string text = i % 3 == 0 ? generator.SearchCondition() : generator.Statement();
        std::size_t at = random() % (text.size() + 1);
        while (at < text.size() && text[at] != ' ') ++at;
        std::string spoiled = text;
        spoiled.insert(at, std::string(" ") + junk[random() % std::size(junk)] + " ");
        for (const std::string& variant : {text, text.substr(0, at), spoiled})
            if (!SameEverywhere(variant)) ++failures;
    }
}

// Building directly hands over to exploring some levels below the nesting limit; on both sides
// of that depth, and at the limit itself, both ways agree: for every construct the nesting
// tests use, and for brackets around an operand and around an IN list's value.
TEST(DirectBuild, NestingAroundTheHandOverGivesTheSameOutcome) {
    using namespace nestingtest;
    std::vector<TNestingCase> cases(std::begin(NestingCases), std::end(NestingCases));
    cases.push_back({"operand-brackets", [](int n) {
                         return "select a from t where " + Repeat("(", n) + "a" + Repeat(")", n) +
                                " = 1";
                     }});
    cases.push_back({"in-lists", [](int n) {
                         return "select a from t where a in " + Repeat("(", n) + "1" +
                                Repeat(")", n);
                     }});
    const int limit = TznBaseParser::DefaultMaxNestingDepth;
    const int handOver = limit - TznBaseParser::DirectDepthMargin;
    for (const TNestingCase& c : cases) {
        SCOPED_TRACE(c.Id);
        for (int levels : {3, handOver - 2, handOver - 1, handOver, limit, limit + 1}) {
            SCOPED_TRACE(levels);
            if (!Same(fuzzcheck::TEntry::SelectStatement, c.Text(levels))) return;
        }
    }
}

// Whether the statement is built without exploring.
bool BuildsDirectly(const std::string& text) {
    SQL92Scanner scanner;
    scanner.Tokenize(text);
    SQL92Parser parser(&scanner, &Dialect());
    parser.BeginDirectBuild();
    bool built = false;
    try {
        parser.BuildSelectStatement();
        built = parser.PeekKind() == tkEndOfText;
    } catch (const TznDirectBuildGivenUp&) {
    }
    parser.EndDirectBuild();
    return built;
}

TEST(DirectBuild, RealisticStatementsBuildWithoutExploring) {
    for (const std::string& text : sql92corpus::RealisticStatements()) {
        EXPECT_TRUE(BuildsDirectly(text)) << text;
        SameEverywhere(text);
    }
}

// Texts whose readings differ only far ahead: each gives the tree exploring gives, built
// directly where the lookahead tells the readings apart and explored where it does not.
TEST(DirectBuild, ReadingsToldApartFarAheadGiveTheExploredTree) {
    const struct {
        const char* Text;
        bool Direct;
    } cases[] = {
        {"select a from t where (a) = 1", true},
        {"select a from t where (a = 1)", true},
        {"select a from t where ((a + 1) * 2 > 3 or (b))", false},  // fails both ways
        {"select a from t where ((a + 1) * 2 > 3 or (b = 1))", true},
        {"select a from t where (select 1) = a", true},
        {"select ((select 1))", true},
        {"select a from t where x in ((select 1))", true},
        {"select a from t where x in ((1), 2)", true},
        {"select * from ((a join b on x = 1) join c on y = 2)", true},
        {"select * from ((select a from t) q)", false},
        {"select * from ((select a from t)) q", false},
        {"select a.b.c.d.e from t", true},
        {"select t.* from t", true},
        {"select a.b.c.* from t", true},
        {"select count.x, count(x), f(x), x.f(y) from t", true},
        {"select * from f(1) x, g x", true},
        {"select a = 1, 'b' = 2, c from t", true},
        {"select cast(a as time(3) with time zone), cast(b as time), cast(c as time(2)) from t", true},
        {"select cast(a as double precision), cast(b as character varying) from t", true},
        {"select * from a join b join c on b.x = c.x on a.y = b.y, d", true},
        {"select * from a join b, c on x = 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(BuildsDirectly(c.Text), c.Direct);
        SameEverywhere(c.Text);
    }
}

}  // namespace
