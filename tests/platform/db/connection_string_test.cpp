// Connection strings: how pairs, quotes, braces, spaces, empty values and repeated keys are
// read, that writing them back reads the same, that passwords are masked for display, and
// that a malformed string is refused without echoing its text.
#include <gtest/gtest.h>

#include "fuzz/connection_string_check.h"
#include "fuzz/password_masking_check.h"
#include "fuzz/replay.h"
#include "platform/db/ADODB.h"

namespace {

using TItems = std::vector<std::pair<std::string, std::string>>;

TItems ItemsOf(const TADOConnectionString& cs) {
    TItems out;
    for (const auto& item : cs.Items) out.emplace_back(item.Key, item.Value);
    return out;
}

TEST(ConnectionString, ReadsPairs) {
    struct Case {
        const char* id;
        const char* text;
        TItems items;
    };
    const Case cases[] = {
        {"plain",
         "Provider=SQLite;Data Source=/tmp/a.db",
         {{"Provider", "SQLite"}, {"Data Source", "/tmp/a.db"}}},
        {"spaces-trimmed",
         "  Data Source = my shop.db ;  User ID=  bob  ",
         {{"Data Source", "my shop.db"}, {"User ID", "bob"}}},
        {"double-quoted", "Data Source=\"a;b.db\";X=1", {{"Data Source", "a;b.db"}, {"X", "1"}}},
        {"quote-doubled",
         "Password='it''s;x';Y=\"say \"\"hi\"\"\"",
         {{"Password", "it's;x"}, {"Y", "say \"hi\""}}},
        {"quoted-keeps-spaces", "A=\"  padded  \" ;B=2", {{"A", "  padded  "}, {"B", "2"}}},
        {"braced-kept",
         "Driver={PostgreSQL Unicode};Options={a;b}",
         {{"Driver", "{PostgreSQL Unicode}"}, {"Options", "{a;b}"}}},
        {"empty-values", "A=;B=\"\";C=  ", {{"A", ""}, {"B", ""}, {"C", ""}}},
        {"empty-segments", ";;A=1;; ;", {{"A", "1"}}},
        {"repeated-kept-in-order", "A=1;B=2;a=3", {{"A", "1"}, {"B", "2"}, {"a", "3"}}},
        {"equals-in-key-and-value", "Odd==Key=x=y", {{"Odd=Key", "x=y"}}},
        // Written unquoted, "PWD==Secret1" would read as a key with an equal sign in it.
        {"value-starts-with-equals",
         "PWD=\"=Secret1\";A='=';B= ==x",
         {{"PWD", "=Secret1"}, {"A", "="}, {"B", "==x"}}},
        {"unknown-keys-kept",
         "Foo=1;Provider=X;Bar Baz=2",
         {{"Foo", "1"}, {"Provider", "X"}, {"Bar Baz", "2"}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        TADOConnectionString cs = TADOConnectionString::Parse(c.text);
        EXPECT_EQ(ItemsOf(cs), c.items) << c.id;
        // Written back, the string reads as the same pairs.
        EXPECT_EQ(ItemsOf(TADOConnectionString::Parse(cs.ToString())), c.items)
            << c.id << ": " << cs.ToString();
    }
}

TEST(ConnectionString, LastOccurrenceCountsAndKeysIgnoreCase) {
    TADOConnectionString cs = TADOConnectionString::Parse("A=1;B=2;a=3");
    EXPECT_EQ(cs.Get("a"), "3");
    EXPECT_EQ(cs.Get(" A "), "3");
    EXPECT_TRUE(cs.Has("b"));
    EXPECT_EQ(cs.Get("missing"), "");
    cs.Set("A", "4");
    EXPECT_EQ(ItemsOf(cs), (TItems{{"A", "1"}, {"B", "2"}, {"a", "4"}}));
    cs.Set("New Key", "v;w");
    EXPECT_EQ(cs.ToString(), "A=1;B=2;a=4;New Key=\"v;w\"");
    cs.Remove("a");
    EXPECT_EQ(cs.ToString(), "B=2;New Key=\"v;w\"");
}

TEST(ConnectionString, MalformedIsRefusedWithoutEchoingTheText) {
    struct Case {
        const char* id;
        std::string_view text;
        const char* message;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"nul-in-value", "Data Source=demo.db\0/elsewhere/other.db"sv,
         "The connection string is malformed at character 20: it holds a NUL character."},
        {"nul-in-key", "Data\0 Source=demo.db"sv,
         "The connection string is malformed at character 5: it holds a NUL character."},
        {"no-equals", "A=1;Password hunter2",
         "The connection string is malformed at character 5: a key has no \"=\"."},
        {"no-key", "=hunter2",
         "The connection string is malformed at character 1: a value has no key."},
        {"quote-open", "Password=\"hunter2",
         "The connection string is malformed at character 10: a quoted value is not closed."},
        {"after-quote", "Password='hunter2' x;B=1",
         "The connection string is malformed at character 20: text follows a quoted value."},
        {"brace-open", "Pwd={hunter2",
         "The connection string is malformed at character 5: a braced value is not closed."},
    };
    for (const Case& c : cases) {
        try {
            TADOConnectionString::Parse(c.text);
            ADD_FAILURE() << c.id << " parsed";
        } catch (const EADOError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.id;
        }
        EXPECT_EQ(MaskConnectionString(c.text), "(a connection string that does not parse)")
            << c.id;
    }
}

TEST(ConnectionString, PasswordsAreMaskedForDisplay) {
    struct Case {
        const char* id;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"ado", "Data Source=x;User ID=bob;Password=hunter2",
         "Data Source=x;User ID=bob;Password=****"},
        {"odbc", "Driver={PostgreSQL};UID=bob;PWD={hunter2}",
         "Driver={PostgreSQL};UID=bob;PWD=****"},
        {"quoted", "password=\"hunter2;x\";A=1", "password=****;A=1"},
        {"suffix", "Jet OLEDB:Database Password=hunter2", "Jet OLEDB:Database Password=****"},
        {"repeated", "Pwd=hunter2;PWD=hunter2", "Pwd=****;PWD=****"},
        {"empty", "Password=", "Password=****"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MaskConnectionString(c.text), c.shown) << c.id;
        EXPECT_EQ(TADOConnectionString::Parse(c.text).ToDisplayString(), c.shown) << c.id;
    }
    EXPECT_FALSE(TADOConnectionString::IsPasswordKey("Passwords"));
    EXPECT_FALSE(TADOConnectionString::IsPasswordKey("User ID"));
}

// Messages and command lines hold connection strings among other words; the same keys are
// masked there as in a parsed string.
TEST(ConnectionString, PasswordsInFreeTextAreMaskedByTheSameRule) {
    const std::pair<std::string, std::string> cases[] = {
        {"Driver=PG;Uid=ann;Pwd=s3cret;Database=shop", "Driver=PG;Uid=ann;Pwd=****;Database=shop"},
        {"password=abc", "password=****"},
        {"Server=x; PASSWORD = \"a;b\"\"c\"; Port=5", "Server=x; PASSWORD = ****; Port=5"},
        {"Pwd={x;y};Uid=u", "Pwd=****;Uid=u"},
        {"Pwd=a;Password=b", "Pwd=****;Password=****"},
        {"Cannot open: PWD=zz", "Cannot open: PWD=****"},
        {"unknown argument \"DBPassword=secret\"", "unknown argument \"DBPassword=****"},
        {"Jet OLEDB:Database Password='x''y';A=1", "Jet OLEDB:Database Password=****;A=1"},
        {"Pwd==Secret1;A=1", "Pwd=****;A=1"},
        {"Pwd=\"open", "Pwd=****"},
        {"Password=", "Password=****"},
        // A key inside another key's quoted value is no key to Parse, but the text around it
        // may hold one where a reader starts elsewhere: every reading is masked.
        {"A=\"Pwd=\";Pwd=SE\"CRET", "A=\"Pwd=****"},
        {"see 'Pwd=x' or Pwd=\"y;z\" here", "see 'Pwd=**** here"},
        {"note: x=1;PWD= ;Uid=u", "note: x=1;PWD= ****;Uid=u"},
        // Only keys are masked: words that merely contain the letters stay.
        {"MyPasswordHint=left;Data Source=f", "MyPasswordHint=left;Data Source=f"},
        {"Passwords=left;xpwd=left", "Passwords=left;xpwd=left"},
        {"no secrets here", "no secrets here"},
    };
    for (const auto& [text, masked] : cases) EXPECT_EQ(MaskPasswordsInText(text), masked) << text;
}

// The masking fuzz target's seeds and every input it once found faulty.
TEST(ConnectionString, MaskingFuzzInputsLeaveNoPasswordCharacter) {
    const auto inputs = fuzzcheck::KeptInputs(std::string(TESSALY_SOURCE_DIR) + "/fuzz", "mask");
    for (const auto& [file, input] : inputs)
        EXPECT_EQ(fuzzcheck::CheckPasswordMasking(input), "") << file;
    EXPECT_FALSE(inputs.empty());
}

// The fuzz target's seeds and every input it once found faulty, through the same round trip.
TEST(ConnectionString, FuzzInputsRoundTrip) {
    const auto inputs =
        fuzzcheck::KeptInputs(std::string(TESSALY_SOURCE_DIR) + "/fuzz", "connstring");
    for (const auto& [file, input] : inputs)
        EXPECT_EQ(fuzzcheck::CheckConnectionString(input), "") << file;
    EXPECT_FALSE(inputs.empty());
}

}  // namespace
