// Tests of the user-text table: lookup by id, the texts whose exact wording other code depends
// on, the translation overlay, and placeholder filling that stays safe with a bad translation.
#include <gtest/gtest.h>

#include "sqlengine/SQL92Scan.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"

namespace {

// Restores the built-in texts after tests that translate.
class StringsTranslated : public ::testing::Test {
protected:
    // TearDown runs after every test of this fixture, even when an expectation failed, so a
    // replaced text never leaks into a later test.
    void TearDown() override { RestoreQBStrings(); }
};

TEST(Strings, GridTitlesRunInTableOrder) {
    std::vector<std::string> titles;
    // Relies on the ids from qbsOutput to qbsOr being consecutive; the expected list has eight
    // titles, one per id.
    for (int id = qbsOutput; id <= qbsOr; ++id) titles.push_back(LoadQBString(id));
    EXPECT_EQ(titles, (std::vector<std::string>{"Output", "Expression", "Alias", "Sort Type",
                                                "Sort Order", "Group By", "Criteria", "Or..."}));
}

TEST(Strings, MessagesRaisedByTheEngineAndDesigner) {
    const std::pair<int, const char*> cases[] = {
        {65152, "Invalid FROM object expression"},
        {65153, " Unexpected token \"%s\" at line %d, pos %d"},
        {65155, "Can't assign alias if astFromSource=nil!"},
        {65158, "This server don't support unions!"},
        {65161, "This server don't support brackets in unions in subqueries!"},
        {65163, "Edit..."},
        {65165, "About Tessaly..."},
        {65181, "Invalid logical expression"},
        {65182, "Invalid SELECT statement."},
        {65183, "Invalid select item"},
        {65120, "Ascending"},
        {65131, "(All objects)"},
        {65167, "Insert SubQuery"},
    };
    // Streaming the id means a failed comparison names the case that broke.
    for (const auto& [id, text] : cases) EXPECT_EQ(LoadQBString(id), text) << id;
}

// The ids probed are zero, ids lying just next to known ones (65119 below 65120, 65132 after
// 65131, and so on), and one far past the table.
TEST(Strings, UnknownIdsGiveEmptyText) {
    for (int id : {0, 65119, 65132, 65135, 65168, 65180, 70000})
        EXPECT_EQ(LoadQBString(id), "") << id;
}

TEST(Strings, FormatFillsPlaceholdersInOrderAndNeverOverruns) {
    struct Case {
        const char* Id;
        const char* Format;
        std::initializer_list<std::string_view> Args;
        const char* Expected;
    };
    // Arguments are all strings, so %s and %d both take the next argument; a missing argument
    // becomes empty text, extra arguments are dropped, an unknown conversion such as %x is copied
    // as written without using an argument (so "a" still reaches %s), and a lone trailing % stays.
    const Case cases[] = {
        {"in-order", "%s at %d, %d", {"x", "1", "2"}, "x at 1, 2"},
        {"percent", "100%% of %s", {"it"}, "100% of it"},
        {"missing-args", "%s and %s", {"one"}, "one and "},
        {"extra-args", "%s", {"a", "b"}, "a"},
        {"unknown-conversion-kept", "%x %s", {"a"}, "%x a"},
        {"trailing-percent", "50%", {}, "50%"},
        {"no-placeholders", "plain", {"ignored"}, "plain"},
    };
    // The case id is streamed so a failure shows which row broke.
    for (const Case& c : cases) EXPECT_EQ(FormatQBString(c.Format, c.Args), c.Expected) << c.Id;
}

TEST_F(StringsTranslated, ReplacedTextsAreUsedUntilRestored) {
    ReplaceQBString(qbsInvalidSelectStatement, "Ungültige Abfrage");
    // The error built below fills this template, which shows that the overlay changes the
    // unexpected-token text as well as the message.
    ReplaceQBString(qbsUnexpectedToken, " Token \"%s\" unerwartet (Zeile %d, Spalte %d)");
    EXPECT_EQ(LoadQBString(qbsInvalidSelectStatement), "Ungültige Abfrage");

    SQL92Scanner scanner;
    // Token 1 is x: it sits on the second line after two spaces, so the template receives "x", 2
    // and 3.
    scanner.Tokenize("select\n  x");
    const EznSQLError error(LoadQBString(qbsInvalidSelectStatement), scanner.GetToken(1));
    // The message is the given text, a carriage return, then the filled template.
    EXPECT_STREQ(error.what(), "Ungültige Abfrage\r Token \"x\" unerwartet (Zeile 2, Spalte 3)");

    // Restoring is called here so the check below sees the built-in text again; TearDown restores
    // a second time, which is harmless.
    RestoreQBStrings();
    EXPECT_EQ(LoadQBString(qbsInvalidSelectStatement), "Invalid SELECT statement.");
}

TEST_F(StringsTranslated, ABadTranslationGivesAWrongMessageNotACrash) {
    // Four %d and two %s, while the error passes only three values: token text, line and position.
    ReplaceQBString(qbsUnexpectedToken, " %d %d %d %d %s %s");
    SQL92Scanner scanner;
    scanner.Tokenize("");
    const EznSQLError error("m", scanner.GetToken(0));
    // "EOF", 1 and 1 fill the first three %d in order, and the last %d and both %s come out empty,
    // which leaves three trailing spaces.
    EXPECT_STREQ(error.what(), "m\r EOF 1 1   ");
    EXPECT_EQ(error.GetTokenText(), "EOF");
}

}  // namespace
