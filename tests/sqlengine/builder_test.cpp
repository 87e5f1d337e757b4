// Text builder: token writers, soft-break merging, indentation and the piped layout.
// WriteSelectFromT drives the builder exactly as the statement nodes write
// "select aaaa, bbbb, cccc, dddd, eeee from t" with a select format.
#include <gtest/gtest.h>

#include <stdexcept>
#include <optional>
#include <string>
#include <vector>

#include "sqlengine/znAST.h"
#include "sqlengine/znSQLBuilder.h"
#include "test_syntax.h"
#include "tree_helpers.h"

namespace {

// The provider used for every identifier below; it decides when a name needs quotes.
const TTestSyntax kSyntax;

// Every PushIndentDelta is matched by a PopIndentDelta, so the indent is back at its start when
// the statement ends; a pop with nothing pushed throws.
void WriteSelectFromT(TSQLBuilder& b, const TSQLBuilderSelectFormat& f) {
    const std::vector<std::string> items = {"aaaa", "bbbb", "cccc", "dddd", "eeee"};
    b.PushIndentDelta(f.IndentGlobal());  // statement
    b.WriteKeyword("Select");             // select block
    b.PushIndentDelta(f.IndentInPart());
    // The break candidate between the keyword and the first item.
    b.SoftBreak(3);
    if (f.NewLineAfterPartKeywords()) b.NewLine();
    for (size_t i = 0; i < items.size(); ++i) {
        b.WriteIdentifier(items[i], &kSyntax);
        if (i + 1 < items.size()) {
            b.WriteSymbol(",");
            // No break follows the last item; the one before From comes from the format instead.
            b.Break(f.SelectListFormat().NewLineAfterItem(), 1);
        }
    }
    b.PopIndentDelta();
    // In the piped layout From always starts a new line, while the fast builder writes it after a
    // single blank.
    b.Break(f.MainPartsFromNewLine(), 1);
    b.WriteKeyword("From");
    b.PushIndentDelta(f.IndentInPart());
    // With keyword lines, "t" goes on a line of its own, indented by the part indent.
    if (f.NewLineAfterPartKeywords())
        b.NewLine();
    else
        b.SoftBreak(3);
    b.PushIndentDelta(f.IndentInPart());  // the FROM source
    b.WriteIdentifier("t", &kSyntax);
    b.PopIndentDelta();
    b.PopIndentDelta();
    b.PopIndentDelta();
}

// The margin and any format change are applied before BeginBuild, so they govern the whole text;
// the result is read only after EndBuild.
template <class Builder>
std::string Write(int margin, void (*tweak)(TSQLBuilder&) = nullptr) {
    std::string out;
    Builder b(out);
    b.SetRightMargin(margin);
    if (tweak) tweak(b);
    b.BeginBuild();
    WriteSelectFromT(b, b.MainQueryFormat());
    b.EndBuild();
    return out;
}

// At 20, "Select aaaa, bbbb," takes 18 columns, and adding " cccc," would make 24, so the line
// wraps and "  cccc, dddd, eeee" fits in 18. At 12, "Select aaaa," fills the line exactly. A
// margin of zero or below never wraps.
TEST(PipedLayout, RightMarginCases) {
    struct Case {
        const char* id;
        int margin;
        const char* expected;
    };
    const Case cases[] = {
        {"margin-80", 80, "Select aaaa, bbbb, cccc, dddd, eeee\r\nFrom t"},
        {"margin-20", 20, "Select aaaa, bbbb,\r\n  cccc, dddd, eeee\r\nFrom t"},
        {"margin-12", 12,
         "Select aaaa,\r\n  bbbb,\r\n  cccc,\r\n  dddd, eeee\r\nFrom t"},
        {"margin-0", 0, "Select aaaa, bbbb, cccc, dddd, eeee\r\nFrom t"},
        {"margin-negative", -5, "Select aaaa, bbbb, cccc, dddd, eeee\r\nFrom t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Write<TSQLBuilderPiped>(c.margin), c.expected) << c.id;
}

// The same statement as real nodes: Select aaaa, bbbb, cccc, dddd, eeee From t.
template <class Builder>
std::string WriteNodes(int margin, void (*tweak)(TSQLBuilder&) = nullptr) {
    // Static, so the provider outlives every tree built from it.
    static TTestSyntax syntax;
    auto s = tree::Stmt(&syntax, tree::Block(&syntax,
                                             tree::Cols(&syntax, {"aaaa", "bbbb", "cccc", "dddd", "eeee"}),
                                             tree::Sources(tree::Table(&syntax, "t"))));
    std::string out;
    Builder b(out);
    b.SetRightMargin(margin);
    if (tweak) tweak(b);
    b.BeginBuild();
    s->GenerateSQL(b, b.MainQueryFormat());
    b.EndBuild();
    return out;
}

TEST(PipedLayout, RightMarginCasesWithRealNodes) {
    const struct {
        const char* id;
        int margin;
        const char* expected;
    } cases[] = {
        {"margin-80", 80, "Select aaaa, bbbb, cccc, dddd, eeee\r\nFrom t"},
        {"margin-20", 20, "Select aaaa, bbbb,\r\n  cccc, dddd, eeee\r\nFrom t"},
        {"margin-12", 12, "Select aaaa,\r\n  bbbb,\r\n  cccc,\r\n  dddd, eeee\r\nFrom t"},
        {"margin-0", 0, "Select aaaa, bbbb, cccc, dddd, eeee\r\nFrom t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WriteNodes<TSQLBuilderPiped>(c.margin), c.expected) << c.id;
        // The nodes drive the builder exactly as the call sequence above does.
        EXPECT_EQ(WriteNodes<TSQLBuilderPiped>(c.margin), Write<TSQLBuilderPiped>(c.margin)) << c.id;
    }
    // The fast builder ignores the margin and keeps everything on one line.
    EXPECT_EQ(WriteNodes<TSQLBuilderFast>(20), "Select aaaa, bbbb, cccc, dddd, eeee From t");
    auto keywordLines = [](TSQLBuilder& b) {
        b.MainQueryFormat().SetNewLineAfterPartKeywords(true);
    };
    EXPECT_EQ(WriteNodes<TSQLBuilderPiped>(80, keywordLines),
              Write<TSQLBuilderPiped>(80, keywordLines));
    EXPECT_EQ(WriteNodes<TSQLBuilderFast>(80, keywordLines),
              Write<TSQLBuilderFast>(80, keywordLines));
}

TEST(FastBuilder, WholeStatementOnOneLine) {
    EXPECT_EQ(Write<TSQLBuilderFast>(20), "Select aaaa, bbbb, cccc, dddd, eeee From t");
}

TEST(Builder, NewLineAfterPartKeywords) {
    // Only the main query format is changed, and it must take effect on both builders.
    auto tweak = [](TSQLBuilder& b) { b.MainQueryFormat().SetNewLineAfterPartKeywords(true); };
    // The fast builder writes each line break as one blank, without indentation.
    EXPECT_EQ(Write<TSQLBuilderFast>(80, tweak), "Select aaaa, bbbb, cccc, dddd, eeee From t");
    EXPECT_EQ(Write<TSQLBuilderPiped>(80, tweak),
              "Select\r\n  aaaa, bbbb, cccc, dddd, eeee\r\nFrom\r\n  t");
}

TEST(Builder, KeywordCaseLeavesNamesAlone) {
    // The keyword format changes Select and From and leaves identifiers and literals as written.
    auto upper = [](TSQLBuilder& b) { b.SetKeywordFormat(zkfUpperCase); };
    auto lower = [](TSQLBuilder& b) { b.SetKeywordFormat(zkfLowerCase); };
    EXPECT_EQ(Write<TSQLBuilderFast>(80, upper), "SELECT aaaa, bbbb, cccc, dddd, eeee FROM t");
    EXPECT_EQ(Write<TSQLBuilderFast>(80, lower), "select aaaa, bbbb, cccc, dddd, eeee from t");
    std::string out;
    TSQLBuilderFast b(out);
    b.SetKeywordFormat(zkfLowerCase);
    b.BeginBuild();
    b.WriteKeyword("Select");
    b.SoftBreak(3);
    b.WriteIdentifier("MixedCase", &kSyntax);
    b.SoftBreak(3);
    b.WriteLiteral("'ABC'");
    EXPECT_EQ(out, "select MixedCase 'ABC'");
}

// The two candidates merge into one at level 1; "abcde fghij" would take 11 columns, past the
// margin of 8, so it breaks there.
TEST(Builder, SoftBreaksMergeToTheLowerLevel) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.SetRightMargin(8);
    b.BeginBuild();
    b.WriteText("abcde");
    b.SoftBreak(3);
    b.SoftBreak(1);  // one candidate of level 1
    b.WriteText("fghij");
    b.EndBuild();
    EXPECT_EQ(out, "abcde\r\nfghij");

    std::string one;
    TSQLBuilderFast f(one);
    f.BeginBuild();
    f.WriteText("a");
    // Three candidates in a row still give one blank in the fast builder.
    f.SoftBreak(3);
    f.SoftBreak(1);
    f.SoftBreak(4);
    f.WriteText("b");
    EXPECT_EQ(one, "a b");
}

// Repeated line ends and a soft break between them collapse into one line end.
TEST(Builder, NewLineAfterNewLineWritesNothingMore) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.BeginBuild();
    b.WriteText("a");
    b.NewLine();
    b.NewLine();
    b.SoftBreak(1);
    b.NewLine();
    b.WriteText("b");
    b.EndBuild();
    EXPECT_EQ(out, "a\r\nb");
}

// "abcd efgh" takes 9 columns, past the margin of 5, yet a level -1 candidate is never used.
TEST(Builder, LevelMinusOneNeverBreaks) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.SetRightMargin(5);
    b.BeginBuild();
    b.WriteText("abcd");
    b.SoftBreak(-1);
    b.WriteText("efgh");
    b.EndBuild();
    EXPECT_EQ(out, "abcd efgh");
}

TEST(Builder, IdentifierQuoting) {
    struct Case {
        const char* id;
        std::string name;
        bool quoteAll;
        const char* expected;
    };
    // A keyword or a blank forces quotes, an empty name is written as a pair of quotes, and an
    // embedded quote is doubled.
    const Case cases[] = {
        {"plain", "abc", false, "abc"},
        {"keyword", "select", false, "\"select\""},
        {"space", "my table", false, "\"my table\""},
        {"empty", "", false, "\"\""},
        {"quote-all", "abc", true, "\"abc\""},
        {"embedded-quote", "a\"b", false, "\"a\"\"b\""},
        {"only-quotes", "\"\"", false, "\"\"\"\"\"\""},
    };
    for (const Case& c : cases) {
        std::string out;
        TSQLBuilderFast b(out);
        b.SetQuoteAllIdentifiers(c.quoteAll);
        b.BeginBuild();
        b.WriteIdentifier(c.name, &kSyntax);
        EXPECT_EQ(out, c.expected) << c.id;
    }
}

// One-line text is written into its string's storage and sized at the end: tokens of every
// length, a text past the storage first set aside, a nested request and a write that failed
// halfway must all leave the text a live builder writes.
TEST(FastBuilder, OneLineTextWrittenAtTheEndIsTheLiveText) {
    // tokens[n] is n letters long, from empty up to 39.
    std::string tokens[40];
    for (int n = 0; n < 40; ++n)
        for (int i = 0; i < n; ++i) tokens[n] += char('a' + (i * 7 + n) % 26);
    auto write = [&tokens](TSQLBuilder& b, const TSQLBuilderSelectFormat&) {
        for (int round = 0; round < 12; ++round) {
            b.WriteKeyword("Select");
            b.SoftBreak(3);
            for (int n = 0; n < 40; ++n) {
                // Every fifth token is written with forced quotes.
                b.WriteIdentifier(tokens[n], &kSyntax, n % 5 == 0);
                b.WriteSymbol(n % 2 ? "," : "<>");
                b.SoftBreak(1);
                b.WriteLiteral("'x'");
            }
            b.NewLine();
        }
    };
    std::string live;
    TSQLBuilderFast builder(live);
    builder.BeginBuild();
    write(builder, builder.MainQueryFormat());
    builder.EndBuild();
    // Twelve rounds of forty tokens make the text longer than 8192 bytes.
    ASSERT_GT(live.size(), 8192u);

    // The pooled one-line path must give exactly what a live fast builder wrote.
    EXPECT_EQ(OneLineSQL(write), live);
    // After a writer throws partway through, the later calls must still come out whole.
    EXPECT_THROW(OneLineSQL([&](TSQLBuilder& b, const TSQLBuilderSelectFormat& f) {
                     write(b, f);
                     throw std::runtime_error("halfway");
                 }),
                 std::runtime_error);
    EXPECT_EQ(OneLineSQL([](TSQLBuilder& b, const TSQLBuilderSelectFormat&) {
                  b.WriteKeyword("Select");
                  b.SoftBreak(3);
                  // A one-line request nested inside another; its result goes into the outer text
                  // as plain text.
                  b.WriteText(OneLineSQL([](TSQLBuilder& inner, const TSQLBuilderSelectFormat&) {
                      inner.WriteIdentifier("a", &kSyntax);
                      inner.SoftBreak(3);
                      inner.WriteKeyword("From");
                  }));
              }),
              "Select a From");
    EXPECT_EQ(OneLineSQL(write), live);
    // Past what a builder keeps between texts, and back.
    const std::string big(100000, 'x');
    EXPECT_EQ(OneLineSQL([&big](TSQLBuilder& b, const TSQLBuilderSelectFormat&) {
                  b.WriteText(big);
                  b.WriteText("y");
                  b.WriteText(big);
              }),
              big + "y" + big);
    EXPECT_EQ(OneLineSQL(write), live);
}

// A text is given up to a limit: whole when it fits, nothing when it does not, and a writer
// of a long text is stopped soon after the limit instead of running to its end.
TEST(FastBuilder, OneLineTextUpToALimit) {
    int written = 0;
    // Each call makes a writer of count ten-character tokens; written shows how far the writer
    // got.
    auto tokens = [&written](int count) {
        return [&written, count](TSQLBuilder& b, const TSQLBuilderSelectFormat&) {
            for (written = 0; written < count; ++written) b.WriteText("abcdefghij");
        };
    };
    struct Case {
        int Tokens;
        std::size_t Limit;
        bool Given;
    };
    // The limit is inclusive: one token of 10 fits a limit of 10 and not a limit of 9, and forty
    // tokens need at least 400.
    const Case cases[] = {
        {0, 0, true},     {1, 10, true},    {1, 9, false},       {3, 30, true},
        {3, 29, false},   {40, 400, true},  {40, 399, false},    {40, 100, false},
        {100000, 10, false}, {100000, 1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Tokens) + " tokens, limit " + std::to_string(c.Limit));
        const std::optional<std::string> text = OneLineSQLUpTo(tokens(c.Tokens), c.Limit);
        ASSERT_EQ(text.has_value(), c.Given);
        if (c.Given) {
            EXPECT_EQ(text->size(), std::size_t(c.Tokens) * 10);
        } else {
            // A writer of 100000 tokens must be stopped after fewer than 7000 of them.
            EXPECT_LT(written, 7000) << "the writer ran on past the limit";
        }
        // The builder is whole again, with no limit left over.
        EXPECT_EQ(OneLineSQL(tokens(100)).size(), 1000u);
    }
}

TEST(FastBuilder, HardBreakInsideAnIndentIsOneBlank) {
    std::string out;
    TSQLBuilderFast b(out);
    b.BeginBuild();
    b.WriteText("(");
    b.PushIndentDelta(2);
    b.PushIndentDelta(2);
    b.WriteText("Select a");
    b.SoftBreak(3);  // dropped: the break itself is the blank
    // In the fast builder a hard line end is one blank, and the pushed indents write nothing.
    b.NewLine();
    b.WriteText("From t");
    b.PopIndentDelta();
    b.PopIndentDelta();
    b.WriteText(")");
    EXPECT_EQ(out, "(Select a From t)");
}

TEST(PipedLayout, IndentBelowOneWritesNoSpaces) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.BeginBuild();
    // A negative indent writes no spaces on the line that follows.
    b.PushIndentDelta(-3);
    b.WriteText("a");
    b.NewLine();
    b.WriteText("b");
    b.PopIndentDelta();
    b.PushIndentDelta(0.5);  // rounds up to one space, from the next line on
    b.NewLine();
    b.WriteText("c");
    b.NewLine();
    b.WriteText("d");
    b.PopIndentDelta();
    b.EndBuild();
    EXPECT_EQ(out, "a\r\nb\r\n c\r\n d");
}

// No candidate comes before the overflowing word, so the line is not broken and the later
// candidates stay unused.
TEST(PipedLayout, FirstWordPastTheMarginIsWrittenWhole) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.SetRightMargin(4);
    b.BeginBuild();
    b.WriteText("abcdefgh");
    b.SoftBreak(1);
    b.WriteText("ij");
    b.SoftBreak(1);
    b.WriteText("kl");
    b.EndBuild();
    // The overflow element comes before every candidate: the rest stays on the line.
    EXPECT_EQ(out, "abcdefgh ij kl");
}

TEST(PipedLayout, WidthCountsCharactersNotBytes) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.SetRightMargin(9);
    b.BeginBuild();
    // Counted as characters, the line is 4 + 1 + 4 = 9 and fits the margin of 9; counted as bytes
    // it would be 13 and would break.
    b.WriteText("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // four characters, eight bytes
    b.SoftBreak(1);
    b.WriteText("abcd");
    b.EndBuild();
    EXPECT_EQ(out, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 abcd");
}

TEST(Builder, BeginBuildStartsAFreshText) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.BeginBuild();
    b.WriteText("first");
    b.SoftBreak(1);
    // A second BeginBuild throws away the first text and its pending break and starts again at
    // indent 0.
    b.BeginBuild();
    b.WriteText("second");
    b.EndBuild();
    EXPECT_EQ(out, "second");
    EXPECT_EQ(b.GetIndent(), 0);
}

TEST(Builder, UnbalancedPopFailsLoudly) {
    std::string out;
    TSQLBuilderFast b(out);
    b.BeginBuild();
    // A pop with no matching push throws logic_error instead of leaving the indent below zero.
    EXPECT_THROW(b.PopIndentDelta(), std::logic_error);
}

}  // namespace
