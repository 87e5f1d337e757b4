// Tests of the SQL-92 syntax provider and of the parse entry points it runs: what the dialect
// answers, which texts are plain identifiers (the fast test against the grammar), union
// operator glyphs, object names, CreateFromObject, the messages and positions of parse errors,
// the criteria mode flag, and the nesting limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "sql92_test_support.h"
#include "sqlengine/znQBStrings.h"

using namespace sql92test;

namespace {

// The aggregate getters are handed a list that already holds entries, and the expectations show
// that each getter replaces its contents rather than appending. GetAggregate1ParamFunctions leaves
// the list empty, and the prefixed variant then fills that empty list. NormalizeFunctionName trims
// the spaces from " sum " and returns the spelling "Sum".
TEST(SQL92Provider, DialectAnswers) {
    TznSQL92SyntaxProvider& p = Dialect();
    EXPECT_EQ(p.GetQuoteBegin(), "\"");
    EXPECT_EQ(p.GetQuoteEnd(), "\"");

    TSQLStringList list = {"left", "over"};
    p.GetAggregateFunctions(list);
    EXPECT_EQ(list, TSQLStringList({"Count"}));
    list = {"left", "over"};
    p.GetAggregate1ParamFunctions(list);
    EXPECT_TRUE(list.empty());
    p.GetAggregate1ParamWPrefixFunctions(list);
    EXPECT_EQ(list, TSQLStringList({"Avg", "Count", "Max", "Min", "Sum"}));
    EXPECT_EQ(p.NormalizeFunctionName(" sum "), "Sum");

    // The seven support answers are joined into one check, so a failure here does not say which
    // answer was false.
    EXPECT_TRUE(p.SupportsViews() && p.SupportsUnions() && p.SupportsUnionBrackets() &&
                p.SupportsDerivedTables() && p.SupportsSubQueryUnions() &&
                p.SupportsSubQueryUnionBrackets() && p.SupportsSubQueryDerivedTables());
    EXPECT_TRUE(p.SupportsJoinSyntax());
    EXPECT_FALSE(p.SupportsOuterJoinsInWhere());
    EXPECT_FALSE(p.SupportsProcedures());
}

TEST(SQL92Provider, OnlyLinksAndDatasourcesHaveAPropertyDialog) {
    using K = TznModelObjectClass;
    using D = TznPropertiesDialogKind;
    // The Link and Datasource classes, and the two DataSource subclasses, have a dialog; every
    // other class listed maps to None.
    const std::pair<K, D> cases[] = {
        {K::Link, D::LinkProperties},
        {K::Datasource, D::DatasourceProperties},
        {K::DataSourceObject, D::DatasourceProperties},
        {K::DataSourceQuery, D::DatasourceProperties},
        {K::UnionSubQuery, D::None},
        {K::SelectItem, D::None},
        {K::Query, D::None},
        {K::Other, D::None},
    };
    // The class is streamed as an int so that a failing row names its enum value.
    for (const auto& [objectClass, dialog] : cases)
        EXPECT_EQ(Dialect().GetPropertiesDialogKind(objectClass), dialog)
            << static_cast<int>(objectClass);
    // A null object given to GetPropertiesFormClass yields a null form class.
    EXPECT_EQ(Dialect().GetPropertiesFormClass(nullptr), nullptr);
}

// ---- identifiers ----

TEST(SQL92Identifier, FastTestAgreesWithTheGrammar) {
    // Each text is judged twice: once by the fast IsValidIdentifier and once by IdentifierParses
    // against the grammar. Reserved words such as select, Date and current_user are rejected,
    // while aggregate words such as count and SUM pass. Whitespace, comments, quotes, brackets,
    // dots, leading digits, non-ASCII bytes and '$' are also rejected. current_timestampx passes
    // while current_timestamp fails, so the keyword test must compare whole words and not
    // prefixes.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"a", true},        {"_x1", true},       {"Customer_2", true}, {"count", true},
        {"SUM", true},      {"avg", true},       {"select", false},    {"order", false},
        {"Date", false},    {"text", false},     {"current_user", false},
        {"a b", false},     {"", false},         {"1a", false},        {"12", false},
        {" a", false},      {"a ", false},       {"a\n", false},       {"/*c*/a", false},
        {"a--c", false},    {"a/**/", false},    {"\"a\"", false},     {"[a]", false},
        {"a.b", false},     {"a-b", false},      {"@a", false},        {"'a'", false},
        {"\xc3\xa9t\xc3\xa9", false},            {"a\xc3\xa9", false}, {"x$", false},
        // Longer than any keyword, and as long as the longest.
        {"customer_address_line_2", true},       {"customer_address_line-2", false},
        {"current_timestamp", false},            {"current_timestampx", true},
        {"_", true},        {"9", false},        {"$", false},
    };
    for (const auto& c : cases) {
        // Both answers must equal the same expectation, which makes the fast path agree with the
        // grammar. The brackets around the text show stray leading or trailing whitespace in the
        // failure output.
        EXPECT_EQ(Dialect().IsValidIdentifier(c.text), c.valid) << "[" << c.text << "]";
        EXPECT_EQ(Dialect().IdentifierParses(c.text), c.valid) << "[" << c.text << "]";
    }
}

TEST(SQL92Identifier, EveryKeywordAgreesToo) {
    // Keywords are not expected to be valid or invalid here, only judged alike by both paths; this
    // covers reserved words and keyword-like names the grammar accepts.
    for (const TSQL92Keyword& keyword : SQL92Scanner::Keywords()) {
        const std::string word(keyword.Word);
        EXPECT_EQ(Dialect().IsValidIdentifier(word), Dialect().IdentifierParses(word)) << word;
    }
}

// ---- object names ----

TEST(SQL92ObjectName, PartsOutermostFirst) {
    // Each row gives the parts outermost first, while GetParts returns them innermost first, hence
    // the reversal below. Empty parts between dots stay as "". A doubled quote inside double
    // quotes becomes one quote, but inside brackets it is kept as written. Surrounding spaces and
    // a trailing comment are ignored.
    const struct {
        const char* text;
        std::vector<std::string> partsOuterFirst;
    } cases[] = {
        {"t", {"t"}},
        {"dbo.t", {"dbo", "t"}},
        {"srv.db.dbo.t", {"srv", "db", "dbo", "t"}},
        {"a..b", {"a", "", "b"}},
        {".b", {"", "b"}},
        {"..b", {"", "", "b"}},
        {"[x]", {"x"}},
        {"\"x\"", {"x"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"[a\"\"b]", {"a\"\"b"}},
        {"count", {"count"}},
        {"[my schema].\"my table\"", {"my schema", "my table"}},
        {" t /* c */", {"t"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TSQLDatabaseObject> name = Dialect().ParseObjectName(c.text);
        ASSERT_TRUE(name) << c.text;
        const std::vector<std::string> innerFirst = name->GetParts();
        std::vector<std::string> parts(innerFirst.rbegin(), innerFirst.rend());
        EXPECT_EQ(parts, c.partsOuterFirst) << c.text;
    }
}

TEST(SQL92ObjectName, TextsThatAreNoNameGiveNothing) {
    // Texts that are no name come back as nullptr and do not raise. The list includes two words,
    // five parts (four parts parse above), a reserved word, a trailing dot, a call, a number, a
    // string literal and a star.
    for (const char* text : {"t x", "a.b.c.d.e", "", "select", "a.", "t(1)", "1", "'t'", "a.*"})
        EXPECT_EQ(Dialect().ParseObjectName(text), nullptr) << text;
}

TEST(SQL92ObjectName, QuotedTextReadsBackAsTheSameParts) {
    // The parts are listed innermost first, in GetParts order, so {"x", "dbo"} is dbo.x. Each name
    // must survive SetParts, then GetQuotedText, then ParseObjectName unchanged, including a
    // reserved word, brackets or quotes inside a part, an empty part and a leading digit.
    const std::vector<std::vector<std::string>> names = {
        {"t"}, {"a b"}, {"a\"b"}, {"select"}, {"[x]"}, {"\"q\""}, {"x", "dbo"}, {""}, {"1st"},
    };
    for (const auto& parts : names) {
        auto name = NewNode<TSQLDatabaseObject>(&Dialect());
        name->SetParts(parts);
        std::unique_ptr<TSQLDatabaseObject> back = Dialect().ParseObjectName(name->GetQuotedText());
        ASSERT_TRUE(back) << name->GetQuotedText();
        EXPECT_EQ(back->GetParts(), parts) << name->GetQuotedText();
    }
}

// A dialect that reads "Total" as a name but wants it quoted when written, and so does not
// let the writer take names its parser read plain as valid.
struct TQuotesTotal : TznSQL92SyntaxProvider {
    // Only "Total" is judged false here; every other name gets the base dialect's answer.
    std::optional<bool> QuickIdentifierCheck(std::string_view name) const override {
        if (name == "Total") return false;
        return TznSQL92SyntaxProvider::QuickIdentifierCheck(name);
    }
    bool ReadPlainNamesAreValid() const override { return false; }
};

TEST(SQL92ObjectName, ANameReadPlainIsWrittenAsItsOwnDialectJudgesIt) {
    const char* text = "Select s.Total, Count From s.Total Where Total > 1";
    // Read plain and valid in the dialect: written as read.
    EXPECT_EQ(Dialect().ParseSelectStatement(text)->GetSQL(), text);
    // Read plain by a dialect that does not vouch for such names: asked, and quoted.
    TQuotesTotal quoting;
    // Only the Total parts gain quotes; the qualifier s and the plain Count are written as read.
    EXPECT_EQ(quoting.ParseSelectStatement(text)->GetSQL(),
              "Select s.\"Total\", Count From s.\"Total\" Where \"Total\" > 1");
    // Parts read plain by one dialect and handed to a name of another are judged again.
    std::unique_ptr<TSQLDatabaseObject> read = Dialect().ParseObjectName("s.Total");
    auto copy = NewNode<TSQLDatabaseObject>(&quoting);
    // The parts are copied from a name parsed by the plain dialect into a name bound to the
    // quoting dialect. Writing it applies the quoting dialect's judgment, while the part itself
    // keeps its not-delimited mark.
    copy->CopyParts(*read);
    EXPECT_EQ(copy->GetSQL(), "s.\"Total\"");
    EXPECT_FALSE(copy->IsPartDelimited(0));
}

TEST(SQL92Provider, CreateFromObjectParsesTheListedName) {
    // The listed name text is parsed, so its parts come back innermost first. A non-empty alias is
    // written bare, as an ObjectAlias and not an AsAlias. An empty alias leaves no alias node at
    // all.
    std::unique_ptr<TSQLFromObject> o = Dialect().CreateFromObject("dbo.\"my t\"", "o");
    ASSERT_TRUE(o->ObjectName);
    EXPECT_EQ(o->ObjectName->GetParts(), std::vector<std::string>({"my t", "dbo"}));
    ASSERT_TRUE(As<TSQLAliasObjectAlias>(o->Alias.get()));
    EXPECT_FALSE(As<TSQLAliasObjectAsAlias>(o->Alias.get()));
    EXPECT_EQ(o->GetSQL(), "dbo.\"my t\" o");
    EXPECT_EQ(Dialect().CreateFromObject("t", "")->Alias, nullptr);

    // A text that is not a single name raises the FROM object error even when an alias is given.
    ParseFailure f = FailureOf([] { Dialect().CreateFromObject("t u", "x"); });
    EXPECT_TRUE(f.Raised);
    EXPECT_EQ(f.FirstLine, "Invalid FROM object expression");
}

TEST(SQL92Provider, UnionOperatorGlyphs) {
    using G = TznUnionOperatorGlyph;
    // Matching ignores case and needs exactly the single-space forms: "minus" maps to Except, but
    // "minus all", a doubled space, a leading space or an extra word give None.
    const std::pair<const char*, G> cases[] = {
        {"union", G::Union},          {"Union All", G::UnionAll},
        {"EXCEPT", G::Except},        {"except all", G::ExceptAll},
        {"Intersect", G::Intersect},  {"INTERSECT ALL", G::IntersectAll},
        {"minus", G::Except},         {"Union Distinct", G::None},
        {"union  all", G::None},      {"", G::None},
        {" union", G::None},          {"minus all", G::None},
    };
    for (const auto& [text, glyph] : cases)
        EXPECT_EQ(Dialect().GetUnionOperatorGlyph(text), glyph) << text;
}

// ---- errors ----

TEST(SQL92ParseErrors, MessageTokenAndPosition) {
    struct Case {
        const char* id;
        std::function<void()> parse;
        const char* firstLine;
        const char* token;
        int line;
        int column;
    };
    TznSQL92SyntaxProvider& p = Dialect();
    const Case cases[] = {
        {"empty", [&] { p.ParseSelectStatement(""); }, "Invalid SELECT statement.", "EOF", 1, 1},
        {"blank", [&] { p.ParseSelectStatement("  \n "); }, "Invalid SELECT statement.", "EOF", 2,
         2},
        {"cut-short", [&] { p.ParseSelectStatement("select count(*"); },
         "Invalid SELECT statement.", "EOF", 1, 15},
        {"terminator", [&] { p.ParseSelectStatement("select a from t;"); },
         "Invalid SELECT statement.", ";", 1, 16},
        {"variable", [&] { p.ParseSelectStatement("select @p"); }, "Invalid SELECT statement.",
         "@p", 1, 8},
        {"not-a-select", [&] { p.ParseSelectStatement("update t set a = 1"); },
         "Invalid SELECT statement.", "update", 1, 1},
        {"condition-without-operand", [&] { p.ParseSelectStatement("select a from t where = 5"); },
         "Invalid SELECT statement.", "where", 1, 17},
        {"second-line", [&] { p.ParseSelectStatement("select a\r\nfrom t\r\n  where = 5"); },
         "Invalid SELECT statement.", "where", 3, 3},
        {"item", [&] { p.ParseSelectItem("a b c"); }, "Invalid select item", "c", 1, 5},
        {"item-empty", [&] { p.ParseSelectItem(""); }, "Invalid select item", "EOF", 1, 1},
        {"condition", [&] { p.ParseLogicalExpression("a = ", true); },
         "Invalid logical expression", "=", 1, 3},
        {"criteria-needs-flag", [&] { p.ParseLogicalExpression("> 5", true); },
         "Invalid logical expression", ">", 1, 1},
        {"from-object-one-source", [&] { p.ParseFromObject("a join b on x = 1"); },
         "Invalid FROM object expression", "join", 1, 3},
    };
    for (const Case& c : cases) {
        ParseFailure f = FailureOf(c.parse);
        // ASSERT stops at the first case that did not raise, since its other fields would then be
        // meaningless.
        ASSERT_TRUE(f.Raised) << c.id;
        EXPECT_EQ(f.FirstLine, c.firstLine) << c.id;
        EXPECT_EQ(f.Token, c.token) << c.id;
        EXPECT_EQ(f.Line, c.line) << c.id;
        EXPECT_EQ(f.Column, c.column) << c.id;
    }
}

TEST(SQL92ParseErrors, WholeMessageOfAStatementCutShort) {
    ParseFailure f = FailureOf([] { Dialect().ParseSelectStatement("select count(*"); });
    // The whole message is the first line, a "\r", then the unexpected token with its line and
    // position.
    EXPECT_EQ(f.Message, "Invalid SELECT statement.\r Unexpected token \"EOF\" at line 1, pos 15");
}

TEST(SQL92EntryPoints, CriteriaModeAcceptsAPredicateWithoutLeftOperand) {
    // With the second argument false, "> 5" parses to a binary operator whose Operand field is
    // null.
    std::unique_ptr<TSQLExpressionItem> c = Dialect().ParseLogicalExpression("> 5", false);
    ASSERT_TRUE(c);
    auto* binary = As<TSQLExpressionOperatorBinary>(c.get());
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->Operand, nullptr);
    // The flag lives in the parser of one call only.
    EXPECT_TRUE(FailureOf([] { Dialect().ParseLogicalExpression("> 5", true); }).Raised);
}

TEST(SQL92EntryPoints, EachEntryTakesExactlyOneInstanceOfItsRule) {
    // Each entry parses exactly one instance: a comma list fails for select items and for FROM
    // sources. A bracketed join still counts as one source, a FromItem holding two.
    EXPECT_TRUE(As<TSQLSelectItemAllColumns>(ParseItem("*").get()));
    EXPECT_TRUE(As<TSQLSelectItemAllTableColumns>(ParseItem("t.*").get()));
    EXPECT_TRUE(As<TSQLSelectItemExpression>(ParseItem("a + 1 as b").get()));
    EXPECT_TRUE(FailureOf([] { Dialect().ParseSelectItem("a, b"); }).Raised);

    EXPECT_TRUE(As<TSQLFromObject>(ParseSource("dbo.t x").get()));
    EXPECT_TRUE(As<TSQLFromFunction>(ParseSource("f(1)").get()));
    EXPECT_TRUE(As<TSQLFromQuery>(ParseSource("(select 1) q").get()));
    std::unique_ptr<TSQLFromSource> group = ParseSource("(a join b on x = 1)");
    ASSERT_TRUE(As<TSQLFromItem>(group.get()));
    EXPECT_EQ(As<TSQLFromItem>(group.get())->GetCount(), 2);
    EXPECT_TRUE(FailureOf([] { Dialect().ParseFromObject("a, b"); }).Raised);
}

// ---- nesting ----

std::string Repeated(const std::string& piece, int count) {
    std::string text;
    // A count of zero or less gives an empty string.
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// Texts nested n levels deep in each recursive rule.
std::string NestedText(const std::string& form, int n) {
    // Unknown forms give an empty text. For nested-joins each join waits for its ON clause until
    // the end, so n + 1 ON clauses close the n + 1 joins. With n = 2 this gives "select * from t0
    // join t join t join u on 1 = 1 on 1 = 1 on 1 = 1".
    if (form == "query-brackets") return Repeated("(", n) + "select 1" + Repeated(")", n);
    if (form == "scalar-subqueries")
        return Repeated("select (", n) + "select 1" + Repeated(")", n);
    if (form == "derived-tables")
        return Repeated("select * from (", n) + "select 1" + Repeated(") q", n);
    if (form == "from-brackets") return "select * from " + Repeated("(", n) + "t" + Repeated(")", n);
    if (form == "nested-joins")
        return "select * from t0" + Repeated(" join t", n) + " join u" + Repeated(" on 1 = 1", n + 1);
    return {};
}

TEST(SQL92Nesting, TwoHundredLevelsParseAndDeeperTextsRaiseAParseError) {
    // The expected first line is the nesting message resource, formatted with the default depth
    // limit.
    const std::string tooDeep = FormatQBString(
        LoadQBString(qbsNestingTooDeep), {std::to_string(TznBaseParser::DefaultMaxNestingDepth)});
    for (const char* form : {"query-brackets", "scalar-subqueries", "derived-tables",
                             "from-brackets", "nested-joins"}) {
        const std::string deep = NestedText(form, 200);
        // Two hundred levels must parse in every form, while a thousand must raise a parse error
        // whose first line is the nesting message.
        EXPECT_NO_THROW(Dialect().ParseSelectStatement(deep)) << form;
        ParseFailure f = FailureOf([&] { Dialect().ParseSelectStatement(NestedText(form, 1000)); });
        ASSERT_TRUE(f.Raised) << form;
        EXPECT_EQ(f.FirstLine, tooDeep) << form;
    }
}

}  // namespace
