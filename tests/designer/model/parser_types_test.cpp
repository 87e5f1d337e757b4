// Tests of the data types a CAST reads: the 43 bare type words, the 16 parameterised forms
// with where their parameters are written, user type names with one qualifier at most, the
// texts that leave no form, and a length that does not fit in 32 bits. Every accepted CAST is
// held to the round trip (one-line and piped text parse again to the same text).
#include <gtest/gtest.h>

#include <string>

#include "sql92_expr_dump.h"
#include "sql92_test_support.h"

using namespace sql92test;
using exprdump::Dump;

namespace {

// The CAST node of «cast(x as <type>) = 1».
std::unique_ptr<TSQLExpressionItem> ParseCast(const std::string& type) {
    const std::string text = "cast(x as " + type + ") = 1";
    auto condition = Dialect().ParseLogicalExpression(text, true);
    ExpectStableText(*condition, text,
                     [](std::string_view t) { return Dialect().ParseLogicalExpression(t, true); });
    auto& comparison = dynamic_cast<TSQLExpressionOperatorBinary&>(*condition);
    return std::move(comparison.Operand);
}

const TSQLType& TargetOf(const TSQLExpressionItem& cast) {
    return *dynamic_cast<const TSQLExpressionCast&>(cast).TargetType;
}

struct TypeCase {
    const char* Id;
    const char* Type;
    const char* Tree;  // Type(words @ParamIndex pPrecision sScale) or UserType(parts, inner first)
    const char* Written;  // the CAST as the one-line builder writes it
};

const TypeCase kTypes[] = {
    {"varchar-length", "varchar(20)", "Type(varchar @0 p20)", "Cast(x As varchar(20))"},
    {"varchar-bare", "VarChar", "Type(VarChar @0)", "Cast(x As VarChar )"},
    {"numeric-scale", "numeric(10, 2)", "Type(numeric @0 p10 s2)", "Cast(x As numeric(10,2))"},
    {"numeric-no-scale", "NUMERIC(10)", "Type(numeric @0 p10)", "Cast(x As numeric(10))"},
    {"numeric-bare", "numeric", "Type(numeric @0)", "Cast(x As numeric )"},
    {"decimal-scale", "decimal(5,0)", "Type(decimal @0 p5 s0)", "Cast(x As decimal(5,0))"},
    {"bit", "bit(1)", "Type(bit @0 p1)", "Cast(x As bit(1))"},
    {"bit-varying", "bit varying(8)", "Type(bit, varying @1 p8)", "Cast(x As bit varying(8))"},
    {"varbit", "varbit(3)", "Type(varbit @0 p3)", "Cast(x As varbit(3))"},
    {"character-varying", "character varying", "Type(character, varying @1)",
     "Cast(x As character varying )"},
    {"character-varying-length", "Character Varying(20)", "Type(character, varying @1 p20)",
     "Cast(x As character varying(20))"},
    {"character", "character(2)", "Type(character @0 p2)", "Cast(x As character(2))"},
    {"char", "char(2)", "Type(char @0 p2)", "Cast(x As char(2))"},
    {"interval", "interval(6)", "Type(interval @0 p6)", "Cast(x As interval(6))"},
    {"time", "time(3)", "Type(time @0 p3)", "Cast(x As time(3))"},
    {"time-with-zone", "time(3) with time zone", "Type(time, with, time, zone @0 p3)",
     "Cast(x As time(3)with time zone )"},
    {"time-without-zone", "time without time zone", "Type(time, without, time, zone @0)",
     "Cast(x As time without time zone )"},
    {"timestamp", "timestamp(0)", "Type(timestamp @0 p0)", "Cast(x As timestamp(0))"},
    {"timestamp-without-zone", "timestamp without time zone",
     "Type(timestamp, without, time, zone @0)", "Cast(x As timestamp without time zone )"},
    {"timestamp-with-zone", "TIMESTAMP(6) WITH TIME ZONE",
     "Type(timestamp, with, time, zone @0 p6)", "Cast(x As timestamp(6)with time zone )"},
    {"double-precision", "double precision", "Type(double, precision @0)",
     "Cast(x As double precision )"},
    {"word-as-written", "INT", "Type(INT @0)", "Cast(x As INT )"},
    {"largest-length", "varchar(2147483647)", "Type(varchar @0 p2147483647)",
     "Cast(x As varchar(2147483647))"},
    {"user-type-qualified", "myschema.mytype", "UserType(mytype, myschema)",
     "Cast(x As myschema.mytype)"},
    {"user-type-quoted", "[my type]", "UserType(my type)", "Cast(x As \"my type\")"},
    {"user-type-aggregate-word", "count", "UserType(count)", "Cast(x As count)"},
};

TEST(SQL92CastTypes, FormsWordsAndParameters) {
    for (const TypeCase& c : kTypes) {
        SCOPED_TRACE(c.Id);
        try {
            auto cast = ParseCast(c.Type);
            EXPECT_EQ(Dump(&TargetOf(*cast)), c.Tree);
            EXPECT_EQ(cast->GetSQL(), c.Written);
        } catch (const EznSQLError& e) {
            ADD_FAILURE() << c.Type << " does not parse: " << e.what();
        }
    }
}

// Each word of the type vocabulary alone is the bare form with the word as typed, including
// those that also begin a parameterised form.
TEST(SQL92CastTypes, EveryTypeWordAlone) {
    const char* const words[] = {
        "bigint",    "int8",    "bigserial", "serial8", "bit",     "varbit",    "varchar",
        "character", "char",    "interval",  "numeric", "decimal", "boolean",   "bool",
        "box",       "bytea",   "cidr",      "circle",  "date",    "float8",    "inet",
        "integer",   "int",     "int4",      "line",    "lseg",    "macaddr",   "money",
        "path",      "point",   "polygon",   "real",    "float4",  "smallint",  "int2",
        "serial",    "serial4", "text",      "time",    "timetz",  "timestamp", "timestamptz"};
    for (const char* word : words) {
        std::string mixed = word;
        mixed[0] = static_cast<char>(mixed[0] - 'a' + 'A');
        SCOPED_TRACE(mixed);
        EXPECT_EQ(Dump(&TargetOf(*ParseCast(mixed))), "Type(" + mixed + " @0)");
    }
}

struct TypeError {
    const char* Id;
    const char* Type;
    const char* Token;
    int Column;  // in «cast(x as <type>) = 1»
};

const TypeError kTypeErrors[] = {
    {"double-alone", "double", ")", 17},
    // PRECISION begins no type, so every path dies at a filter after AS.
    {"precision-alone", "precision", "as", 8},
    {"two-qualifiers", "a.b.c", ".", 14},
    {"varying-alone", "varchar varying", "varying", 19},
    {"scale-without-precision", "numeric(, 2)", ",", 19},
    {"length-not-integer", "varchar(1.5)", "1.5", 19},
    {"zone-without-time", "time with zone", "zone", 21},
    {"bare-keyword", "select", "as", 8},
};

TEST(SQL92CastTypes, TextsThatLeaveNoForm) {
    for (const TypeError& c : kTypeErrors) {
        SCOPED_TRACE(c.Id);
        const std::string text = std::string("cast(x as ") + c.Type + ") = 1";
        ParseFailure f = FailureOf([&] { Dialect().ParseLogicalExpression(text, true); });
        ASSERT_TRUE(f.Raised) << text;
        EXPECT_EQ(f.FirstLine, "Invalid logical expression");
        EXPECT_EQ(f.Token, c.Token);
        EXPECT_EQ(f.Column, c.Column);
    }
}

// A length, precision or scale beyond 32 bits explores fine and fails while building, at its
// own token.
TEST(SQL92CastTypes, NumberBeyond32BitsRaisesAtItsToken) {
    const struct {
        const char* Text;
        const char* Token;
        int Column;
    } cases[] = {
        {"select cast(x as varchar(99999999999))", "99999999999", 26},
        {"select cast(x as varchar(2147483648))", "2147483648", 26},
        {"select cast(x as numeric(10, 99999999999))", "99999999999", 30},
        {"select cast(x as timestamp(4294967296) with time zone)", "4294967296", 28},
    };
    for (const auto& c : cases) {
        ParseFailure f = FailureOf([&] { Dialect().ParseSelectStatement(c.Text); });
        ASSERT_TRUE(f.Raised) << c.Text;
        EXPECT_EQ(f.FirstLine, "'" + std::string(c.Token) + "' is not a valid integer value");
        EXPECT_EQ(f.Token, c.Token);
        EXPECT_EQ(f.Line, 1);
        EXPECT_EQ(f.Column, c.Column);
    }
}

}  // namespace
