// The host's command line and its text rules: what parses, what is refused with which message,
// and that no password survives into anything the host prints.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host/app/HostOptions.h"
#include "host/app/HostWindow.h"

namespace {

// Each field the parser fills is checked in one run; --hide may repeat and keeps its patterns in
// the order given, and --help parses on its own with nothing else required.
TEST(HostCommandLine, ReadsEveryOption) {
    const THostOptions o = ParseHostCommandLine(
        {"--database", "/d/shop.db", "--sql", "select 1", "--state", "in.state", "--save-state",
         "out.state", "--screenshot", "s.png", "--size", "640x480", "--print-sql", "--hide",
         "order*", "--hide", "bins"});
    EXPECT_EQ(o.Database, "/d/shop.db");
    EXPECT_EQ(o.Sql.value_or(""), "select 1");
    EXPECT_EQ(o.State, "in.state");
    EXPECT_EQ(o.SaveState, "out.state");
    EXPECT_EQ(o.Screenshot, "s.png");
    EXPECT_EQ(o.Width, 640);
    EXPECT_EQ(o.Height, 480);
    EXPECT_TRUE(o.PrintSql);
    EXPECT_EQ(o.Hide, (std::vector<std::string>{"order*", "bins"}));
    // The database path is wrapped in double quotes, so "/d/shop.db" becomes Data
    // Source="/d/shop.db".
    EXPECT_EQ(ConnectionStringOf(o), "Data Source=\"/d/shop.db\"");
    EXPECT_TRUE(ParseHostCommandLine({"--help"}).Help);
}

// A refused command line must throw std::invalid_argument whose what() equals the message exactly;
// a parse that returns records a failure labelled with the message it should have given.
TEST(HostCommandLine, RefusesBadCommandLinesWithOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // --size takes exactly WIDTHxHEIGHT with both numbers from 100 to 10000: "800" has no x,
    // "20x20" is below 100, and "800x600px" has trailing text. Each refusal quotes the argument,
    // with any password value shown as ****.
    const Case cases[] = {
        {{"--database"}, "--database needs a value"},
        {{"--size", "800"}, "--size wants WIDTHxHEIGHT (100 to 10000), not \"800\""},
        {{"--size", "20x20"}, "--size wants WIDTHxHEIGHT (100 to 10000), not \"20x20\""},
        {{"--size", "800x600px"}, "--size wants WIDTHxHEIGHT (100 to 10000), not \"800x600px\""},
        {{"--database", "a.db", "--connection", "x"},
         "--database and --connection exclude each other"},
        {{"--sql", "select 1", "--sql-file", "f"}, "--sql and --sql-file exclude each other"},
        {{"--frobnicate"}, "unknown argument \"--frobnicate\" (see --help)"},
        // The database layer's masking rule: any key ending in "password" too.
        {{"Pwd=hunter2"}, "unknown argument \"Pwd=****\" (see --help)"},
        {{"DBPassword=hunter2"}, "unknown argument \"DBPassword=****\" (see --help)"},
    };
    for (const Case& c : cases) {
        try {
            ParseHostCommandLine(c.args);
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// Qt reads its own arguments; the host parses what is left, and still refuses what is neither.
TEST(HostCommandLine, LeavesQtsOwnArgumentsToQt) {
    // Qt options that take a value (-platform, -style, -qwindowtitle) remove the argument after
    // them as well; -reverse and the joined -style=Windows remove only themselves.
    const std::vector<std::string> args = {"-platform", "xcb",      "--database", "a.db",
                                           "-style",    "Fusion",   "-reverse",   "-style=Windows",
                                           "--print-sql", "-qwindowtitle", "Shop"};
    EXPECT_EQ(WithoutQtArguments(args),
              (std::vector<std::string>{"--database", "a.db", "--print-sql"}));
    const THostOptions o = ParseHostCommandLine(WithoutQtArguments(args));
    EXPECT_EQ(o.Database, "a.db");
    EXPECT_TRUE(o.PrintSql);
    // An unknown single-dash argument is not taken as Qt's: it survives the filter and the parser
    // refuses it.
    EXPECT_THROW(ParseHostCommandLine(WithoutQtArguments({"-frobnicate"})), std::invalid_argument);
    // Qt takes each of them with two dashes too; the host's own options stay the host's.
    const std::vector<std::string> doubled = {"--style",   "Fusion",      "--platform=offscreen",
                                              "--reverse", "--sql",       "select 1",
                                              "--qwindowtitle", "Shop",   "--hide",
                                              "x*"};
    // The joined --platform=offscreen is one argument; --sql and --hide stay with their values
    // because they are the host's own.
    EXPECT_EQ(WithoutQtArguments(doubled),
              (std::vector<std::string>{"--sql", "select 1", "--hide", "x*"}));
    EXPECT_THROW(ParseHostCommandLine(WithoutQtArguments({"--frobnicate"})), std::invalid_argument);
}

// The first window fits the screen's available area, with room for a frame, and never shrinks
// below a usable size.
TEST(HostWindowSize, TheFirstSizeFitsTheAvailableArea) {
    // The expected sizes leave 16 pixels of width and 48 of height for the frame. For example,
    // 800x600 gives 784x552, and a 770-high area gives 722. A roomy or unknown (empty) area keeps
    // the requested 1200x800, and a tiny one stops at 320x240.
    struct TCase {
        const char* id;
        QRect available;
        QSize expected;
    } const cases[] = {
        {"roomy", QRect(0, 0, 2560, 1440), QSize(1200, 800)},
        {"scale-2-of-2560x1600", QRect(0, 0, 1280, 800), QSize(1200, 752)},
        {"panel-on-top", QRect(0, 30, 1280, 770), QSize(1200, 722)},
        {"small", QRect(0, 0, 800, 600), QSize(784, 552)},
        {"tiny", QRect(0, 0, 200, 100), QSize(320, 240)},
        {"unknown", QRect(), QSize(1200, 800)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FirstWindowSize(QSize(1200, 800), c.available), c.expected) << c.id;
}

// Only a user key (Uid or User ID) with a value and no password key asks. An empty Password=
// counts as given, an empty Uid= is no user, and a string that cannot be parsed never asks.
TEST(HostCommandLine, AUserWithoutAPasswordIsAskedForIt) {
    const struct {
        const char* connection;
        bool asks;
    } cases[] = {
        {"Driver=PostgreSQL Unicode;Server=localhost;Database=shop;Uid=me", true},
        {"Provider=MSDASQL;Driver=PostgreSQL;Database=shop;User ID=tessaly", true},
        {"Driver=PostgreSQL Unicode;Database=shop;Uid=me;Pwd=secret", false},
        {"Driver=PostgreSQL Unicode;Database=shop;User ID=me;Password=", false},
        {"Data Source=/tmp/shop.db", false},
        {"Driver=PostgreSQL Unicode;Database=shop;Uid=", false},
        {"Driver={unclosed", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AsksForPassword(c.connection), c.asks) << c.connection;
}

// The semicolon and the quotes in the path must not split or end the value: the whole path is
// quoted and each inner quote doubled.
TEST(HostCommandLine, DatabaseNamesWithSeparatorsStayOneValue) {
    THostOptions o;
    o.Database = "/tmp/a;b \"c\".db";
    EXPECT_EQ(ConnectionStringOf(o), "Data Source=\"/tmp/a;b \"\"c\"\".db\"");
}

// A star matches any run of characters, including none, and a question mark matches exactly one.
// "order*" matching "Orders" shows the match ignores case, and the dot in "main.*" is literal.
TEST(HostText, MatchesWildcardPatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"order*", "order_lines", true}, {"order*", "Orders", true},
        {"order*", "customers", false},  {"*_lines", "order_lines", true},
        {"b?ns", "bins", true},          {"b?ns", "bns", false},
        {"*", "", true},                 {"main.*", "main.bins", true},
        {"a*b*c", "aXbYbZc", true},      {"a*b*c", "aXbYbZ", false},
    };
    // Seven stars against 20000 a's with no final b would take exponential time in a naive
    // backtracking matcher; the result must be false.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    // A long name against many stars ends quickly (no backtracking blow-up).
    EXPECT_FALSE(MatchesPattern("*a*a*a*a*a*a*b", std::string(20000, 'a')));
}

}  // namespace
