// Tests of the SQL-92 expression and search-condition rules, driven through the provider's
// parse entry points: operator precedence and associativity, every predicate, the criteria
// mode in which a predicate may start with its operator, the inputs that two paths read and
// which of them wins, the token a failed parse reports, and nesting deeper than the limit.
// Every accepted input is also held to the round trip: the text it writes (one-line and
// piped) parses again and writes the same text.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "sql92_expr_dump.h"
#include "sql92_test_support.h"
#include "sqlengine/znQBStrings.h"

using namespace sql92test;
using exprdump::Dump;

namespace {

constexpr bool Normal = true;     // OperandRequired
constexpr bool Criteria = false;  // a criteria cell

std::unique_ptr<TSQLExpressionItem> ParseCondition(std::string_view text, bool operandRequired) {
    auto condition = Dialect().ParseLogicalExpression(text, operandRequired);
    ExpectStableText(*condition, text, [operandRequired](std::string_view t) {
        return Dialect().ParseLogicalExpression(t, operandRequired);
    });
    return condition;
}

struct TreeCase {
    const char* Id;
    const char* Text;
    bool OperandRequired;
    const char* Tree;
};

const TreeCase kPrecedence[] = {
    {"mul-over-add", "a + b * c - d = 0", Normal,
     "Bin(Bin(Bin(Col(a) + Bin(Col(b) * Col(c))) - Col(d)) = 0)"},
    {"minus-left-assoc", "a - b - c = 0", Normal, "Bin(Bin(Bin(Col(a) - Col(b)) - Col(c)) = 0)"},
    {"div-mod-left-assoc", "a / b % c * d = 0", Normal,
     "Bin(Bin(Bin(Bin(Col(a) / Col(b)) % Col(c)) * Col(d)) = 0)"},
    {"terms-inside-sums", "a * b + c * d / e - - f % g = 0", Normal,
     "Bin(Bin(Bin(Bin(Col(a) * Col(b)) + Bin(Bin(Col(c) * Col(d)) / Col(e))) - "
     "Bin(Pre(- Col(f)) % Col(g))) = 0)"},
    {"signs-repeat", "- - a = ~ + b", Normal, "Bin(Pre(- Pre(- Col(a))) = Pre(~ Pre(+ Col(b))))"},
    {"sign-binds-tightest", "-a * b = 0", Normal, "Bin(Bin(Pre(- Col(a)) * Col(b)) = 0)"},
    {"brackets-kept", "(a + b) * c = 0", Normal, "Bin(Bin([Bin(Col(a) + Col(b))] * Col(c)) = 0)"},
    {"or-of-ands", "a = 1 and b = 2 or c = 3 and d = 4 or e = 5", Normal,
     "OR(AND(Bin(Col(a) = 1), Bin(Col(b) = 2)), AND(Bin(Col(c) = 3), Bin(Col(d) = 4)), "
     "Bin(Col(e) = 5))"},
    {"not-binds-one-factor", "not a = 1 or b = 2", Normal,
     "OR(NOT(Bin(Col(a) = 1)), Bin(Col(b) = 2))"},
    {"not-repeats", "not not a = 1 and b = 2", Normal,
     "AND(NOT(NOT(Bin(Col(a) = 1))), Bin(Col(b) = 2))"},
    {"between-and-is-not-logical", "x between 1 and 2 and y = 3", Normal,
     "AND(Between(Col(x), 1, 2), Bin(Col(y) = 3))"},
    {"bracketed-or-under-and", "a = 1 and (b = 2 or c = 3)", Normal,
     "AND(Bin(Col(a) = 1), [OR(Bin(Col(b) = 2), Bin(Col(c) = 3))])"},
};

const TreeCase kPredicates[] = {
    {"bang-equal", "x != 5", Normal, "Bin(Col(x) != 5)"},
    {"not-greater", "x !> 5", Normal, "Bin(Col(x) !> 5)"},
    {"not-less", "x !< 5", Normal, "Bin(Col(x) !< 5)"},
    {"angle-unequal", "x <> 5", Normal, "Bin(Col(x) <> 5)"},
    {"less-equal", "x <= 5 or x >= 6 or x < 7 or x > 8", Normal,
     "OR(Bin(Col(x) <= 5), Bin(Col(x) >= 6), Bin(Col(x) < 7), Bin(Col(x) > 8))"},
    {"all", "x = all (select a from t)", Normal, "Quant(Col(x) = q0 Q{S})"},
    {"some", "x < some (select a from t)", Normal, "Quant(Col(x) < q1 Q{S})"},
    {"any", "x > any (select a from t)", Normal, "Quant(Col(x) > q2 Q{S})"},
    {"is-null", "x is null", Normal, "IsNull(Col(x))"},
    {"is-not-null", "x is not null", Normal, "IsNotNull(Col(x))"},
    {"like", "x like 'a%'", Normal, "Like(Col(x), 'a%')"},
    {"not-like-escape", "x not like 'a%' escape '!'", Normal, "NotLike(Col(x), 'a%', esc '!')"},
    {"between", "x between a - 1 and b + 1", Normal,
     "Between(Col(x), Bin(Col(a) - 1), Bin(Col(b) + 1))"},
    {"not-between", "x not between 1 and 2", Normal, "NotBetween(Col(x), 1, 2)"},
    {"in-list", "x in (1, 'a', y)", Normal, "In(Col(x), {1, 'a', Col(y)})"},
    {"not-in-list", "x not in (1, 2)", Normal, "NotIn(Col(x), {1, 2})"},
    {"not-over-in", "not x in (1, 2)", Normal, "NOT(In(Col(x), {1, 2}))"},
    {"in-subquery", "x in (select a from t)", Normal, "InQ(Col(x), Q{S})"},
    {"not-in-subquery", "x not in (select a from t)", Normal, "NotInQ(Col(x), Q{S})"},
    {"exists", "exists (select 1)", Normal, "Exists(Q{S})"},
    {"not-exists", "not exists (select 1)", Normal, "NOT(Exists(Q{S}))"},
    {"bracketed-operand", "(a) = 1", Normal, "Bin([Col(a)] = 1)"},
    {"bracketed-condition", "(a = 1)", Normal, "[Bin(Col(a) = 1)]"},
    {"nested-brackets", "((a = 1) and (b) = 2)", Normal,
     "[AND([Bin(Col(a) = 1)], Bin([Col(b)] = 2))]"},
};

const TreeCase kPrimaries[] = {
    {"literals-as-typed", "x in (1, 1.5e3, 'it''s', 0x1F, {d '2004-01-31'}, NULL)", Normal,
     "In(Col(x), {1, 1.5e3, 'it''s', 0x1F, {d '2004-01-31'}, NULL})"},
    {"five-part-column", "a.b.c.d.e = 1", Normal, "Bin(Col(a.b.c.d.e) = 1)"},
    {"empty-parts", "a..b.c = .d.e", Normal, "Bin(Col(a..b.c) = Col(.d.e))"},
    {"quoted-parts", "[my t].\"x y\" = 1", Normal, "Bin(Col(my t.x y) = 1)"},
    {"aggregate-word-as-column", "t.count = 1", Normal, "Bin(Col(t.count) = 1)"},
    {"count-star", "count(*) > 1", Normal, "Bin(Agg(count *) > 1)"},
    {"count-distinct", "count(distinct x) = 1", Normal, "Bin(Agg(count distinct Col(x)) = 1)"},
    {"sum-all-dropped", "sum(all x) = avg(x)", Normal, "Bin(Agg(sum Col(x)) = Agg(avg Col(x)))"},
    {"aggregate-case-kept", "MAX(x) = Min(y)", Normal, "Bin(Agg(MAX Col(x)) = Agg(Min Col(y)))"},
    {"function-no-args", "f() = 1", Normal, "Bin(Fn(f: ) = 1)"},
    {"function-two-part", "dbo.f(1, 2) = g(h(x))", Normal,
     "Bin(Fn(dbo.f: 1, 2) = Fn(g: Fn(h: Col(x))))"},
    {"scalar-subquery", "(select max(a) from t order by 1) = x", Normal, "Bin(Sel(Q{S}) = Col(x))"},
    {"case-searched", "case when a = 1 then 'x' when a = 2 then 'y' else 'z' end = 1", Normal,
     "Bin(Case(_; Bin(Col(a) = 1) -> 'x'; Bin(Col(a) = 2) -> 'y'; else 'z') = 1)"},
    {"case-simple", "case a when 1 then 'x' end = 1", Normal,
     "Bin(Case(Col(a); 1 -> 'x'; else _) = 1)"},
    {"case-nested", "case when case x when 1 then 2 end = 2 then 3 end = 3", Normal,
     "Bin(Case(_; Bin(Case(Col(x); 1 -> 2; else _) = 2) -> 3; else _) = 3)"},
    {"niladic", "current_user = session_user or system_user = CURRENT_TIMESTAMP", Normal,
     "OR(Bin(Niladic(current_user) = Niladic(session_user)), "
     "Bin(Niladic(system_user) = Niladic(CURRENT_TIMESTAMP)))"},
    {"parameters", "? = ?3", Normal, "Bin(?<> = ?<3>)"},
    {"colon-parameters", ":p = :[my param]", Normal, "Bin(:<p> = :<my param>)"},
    {"cast-in-expression", "cast(a + 1 as integer) * 2 = 4", Normal,
     "Bin(Bin(Cast(Bin(Col(a) + 1) as Type(integer @0)) * 2) = 4)"},
};

// A criteria cell: the row's expression is the missing left operand.
const TreeCase kCriteria[] = {
    {"comparison", "= 5", Criteria, "Bin(_ = 5)"},
    {"other-comparison", "<> 'x'", Criteria, "Bin(_ <> 'x')"},
    {"is-null", "is null", Criteria, "IsNull(_)"},
    {"is-not-null", "IS NOT NULL", Criteria, "IsNotNull(_)"},
    {"true-tail", "x = true", Criteria, "Bin(Col(x) = true)"},
    {"false-tail", "= FALSE", Criteria, "Bin(_ = false)"},
    {"in-list", "in (1, 2)", Criteria, "In(_, {1, 2})"},
    {"like", "like 'a%'", Criteria, "Like(_, 'a%')"},
    {"between", "between 1 and 2", Criteria, "Between(_, 1, 2)"},
    {"quantified", "> all (select a from t)", Criteria, "Quant(_ > q0 Q{S})"},
    {"several-cells", "like 'a%' or = 3 and is not null", Criteria,
     "OR(Like(_, 'a%'), AND(Bin(_ = 3), IsNotNull(_)))"},
    {"full-predicates-still", "x = 1 and y in (2)", Criteria,
     "AND(Bin(Col(x) = 1), In(Col(y), {2}))"},
    {"not-before-comparison", "not = 5", Criteria, "NOT(Bin(_ = 5))"},
    // Two paths read these; NOT over the predicate (boolean-factor 0) comes first, so the
    // predicate's own NOT stays clear.
    {"ambiguous-not-in", "not in (1, 2)", Criteria, "NOT(In(_, {1, 2}))"},
    {"ambiguous-not-like", "NOT LIKE 'a%'", Criteria, "NOT(Like(_, 'a%'))"},
    {"ambiguous-not-between", "not between 1 and 2", Criteria, "NOT(Between(_, 1, 2))"},
};

// Two paths read a doubly bracketed sub-query; the first one's tree is built.
const TreeCase kAmbiguousBrackets[] = {
    // Brackets around a scalar sub-query come before a sub-query of a bracketed union group.
    {"value", "((select 1)) = 1", Normal, "Bin([Sel(Q{S})] = 1)"},
    // IN reads the sub-query first, which holds the bracketed group.
    {"in", "x in ((select 1))", Normal, "InQ(Col(x), Q{G{S}})"},
};

void CheckTrees(const TreeCase* begin, const TreeCase* end) {
    for (const TreeCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->Id);
        try {
            EXPECT_EQ(Dump(ParseCondition(c->Text, c->OperandRequired).get()), c->Tree) << c->Text;
        } catch (const EznSQLError& e) {
            ADD_FAILURE() << c->Text << " does not parse: " << e.what();
        }
    }
}

TEST(SQL92Expressions, PrecedenceAndAssociativity) {
    CheckTrees(std::begin(kPrecedence), std::end(kPrecedence));
}

TEST(SQL92Expressions, Predicates) { CheckTrees(std::begin(kPredicates), std::end(kPredicates)); }

TEST(SQL92Expressions, Primaries) { CheckTrees(std::begin(kPrimaries), std::end(kPrimaries)); }

TEST(SQL92Expressions, CriteriaModePredicatesWithoutLeftOperand) {
    CheckTrees(std::begin(kCriteria), std::end(kCriteria));
}

TEST(SQL92Expressions, AmbiguousBracketsBuildTheFirstPath) {
    CheckTrees(std::begin(kAmbiguousBrackets), std::end(kAmbiguousBrackets));
}

// The texts and flags the builders set beyond the tree's shape.
TEST(SQL92Expressions, BuildersKeepTextsAsWritten) {
    auto like = ParseCondition("x NOT like 'a%' escape '!'", Normal);
    auto* l = dynamic_cast<TSQLExpressionLikeTemplate*>(like.get());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Keyword, "Like");
    EXPECT_TRUE(l->Negated);
    EXPECT_EQ(ConstantValueText(dynamic_cast<TSQLExpressionConstant&>(*l->Pattern).Value), "'a%'");
    EXPECT_EQ(ConstantValueText(dynamic_cast<TSQLExpressionConstant&>(*l->EscapeChar).Value),
              "'!'");

    // The Boolean of the criteria tail is a value, not the text typed.
    auto truth = ParseCondition("= TRUE", Criteria);
    auto& constant = dynamic_cast<TSQLExpressionConstant&>(
        *dynamic_cast<TSQLExpressionOperatorBinary&>(*truth).RightOperand);
    ASSERT_TRUE(std::holds_alternative<bool>(constant.Value));
    EXPECT_TRUE(std::get<bool>(constant.Value));
    EXPECT_EQ(truth->GetSQL(), " = True");

    // The function call holds an empty argument list, not none.
    auto call = ParseCondition("f() = 1", Normal);
    auto& function = dynamic_cast<TSQLExpressionFunction&>(
        *dynamic_cast<TSQLExpressionOperatorBinary&>(*call).Operand);
    ASSERT_NE(function.Func->Params, nullptr);
    EXPECT_EQ(function.Func->Params->GetCount(), 0);

    // Written back: operators as typed, keywords in the builder's case.
    EXPECT_EQ(ParseCondition("x!>5 AND NOT y like 'b' OR z IS NOT NULL", Normal)->GetSQL(),
              "x !> 5 And Not y Like 'b' Or z Is Not Null");
}

// Every expression rule is reachable from a statement too, and the tree stays the same.
TEST(SQL92Expressions, ConditionsAndExpressionsInsideStatements) {
    auto statement = ParseStatement(
        "select a + 1 as x, case when b between 1 and 2 then 'in' else 'out' end, count(*) "
        "from t where a in (select b from u where u.c = t.c) and not exists (select 1 from v) "
        "group by a + 1, b having count(distinct b) > any (select 2) order by -a");
    TSQLSubQuerySelectExpression& block = Block(*statement);
    EXPECT_EQ(Dump(block.Where.get()), "AND(InQ(Col(a), Q{S}), NOT(Exists(Q{S})))");
    EXPECT_EQ(Dump(block.Having.get()), "Quant(Agg(count distinct Col(b)) > q2 Q{S})");
}

struct ErrorCase {
    const char* Id;
    const char* Text;
    bool OperandRequired;
    const char* Token;
    int Line;
    int Column;
};

// The token a failed parse reports is the furthest one at which an expected token did not
// match, or the first token when every path died at a lookahead filter.
const ErrorCase kErrors[] = {
    {"normal-no-left-operand", "= 5", Normal, "=", 1, 1},
    {"normal-is-null-alone", "is null", Normal, "is", 1, 1},
    {"normal-no-truth-tail", "x = true", Normal, "=", 1, 3},
    {"bare-expression", "a", Normal, "EOF", 1, 2},
    {"bracketed-bare-expression", "(a)", Normal, ")", 1, 3},
    {"criteria-bare-expression", "a + 1", Criteria, "+", 1, 3},
    {"predicates-do-not-chain", "a = b = c", Normal, "=", 1, 7},
    {"count-two-arguments", "count(a, b) = 1", Normal, ",", 1, 8},
    {"six-part-column", "a.b.c.d.e.f = 1", Normal, ".", 1, 8},
    {"exists-without-brackets", "exists select 1", Normal, "select", 1, 8},
    {"no-outer-join-mark", "a.x = b.y (+)", Normal, "(", 1, 11},
    {"quantifier-without-subquery", "x = all 5", Normal, "5", 1, 9},
    {"empty-in-list", "x in ()", Normal, "in", 1, 3},
    {"case-without-pair", "case end = 1", Normal, "case", 1, 1},
    {"between-without-and", "a between 1 = 2", Normal, "=", 1, 13},
    {"no-concatenation", "a || b = 1", Normal, "|", 1, 3},
    {"no-is-true", "a is true", Normal, "is", 1, 3},
    {"variables-refused", "@v = 1", Normal, "@v", 1, 1},
    {"second-line", "a = 1\r\nand b = = 2", Normal, "=", 2, 7},
};

TEST(SQL92Expressions, ErrorsPointAtTheFurthestToken) {
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.Id);
        ParseFailure f =
            FailureOf([&] { Dialect().ParseLogicalExpression(c.Text, c.OperandRequired); });
        ASSERT_TRUE(f.Raised) << c.Text;
        EXPECT_EQ(f.FirstLine, "Invalid logical expression");
        EXPECT_EQ(f.Token, c.Token);
        EXPECT_EQ(f.Line, c.Line);
        EXPECT_EQ(f.Column, c.Column);
    }
}

// Conditions inside statements fail where the statement's paths got furthest. The paths into
// «where = 5» die at filters, so the furthest failed Expect is that of the end of text after
// the select block; a dangling OR leaves the same mark at "or".
TEST(SQL92Expressions, StatementConditionErrors) {
    ParseFailure f = FailureOf([] { Dialect().ParseSelectStatement("select a from t where = 5"); });
    ASSERT_TRUE(f.Raised);
    EXPECT_EQ(f.Message,
              "Invalid SELECT statement.\r Unexpected token \"where\" at line 1, pos 17");

    const struct {
        const char* Text;
        const char* Token;
        int Column;
    } cases[] = {
        {"select a from t where a", "EOF", 24},
        {"select a from t where (a)", ")", 25},
        {"select a from t having a = b = c", "=", 30},
        {"select a from t where x = 1 or", "or", 29},
        {"select a from t where a in (1, 2", "EOF", 33},
    };
    for (const auto& c : cases) {
        ParseFailure e = FailureOf([&] { Dialect().ParseSelectStatement(c.Text); });
        ASSERT_TRUE(e.Raised) << c.Text;
        EXPECT_EQ(e.FirstLine, "Invalid SELECT statement.") << c.Text;
        EXPECT_EQ(e.Token, c.Token) << c.Text;
        EXPECT_EQ(e.Column, c.Column) << c.Text;
    }
}

std::string Repeat(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}

TEST(SQL92Expressions, FiftyLevelsOfBracketsParse) {
    auto condition = ParseCondition(Repeat("(", 50) + "a = 1" + Repeat(")", 50) + " and " +
                                        Repeat("(", 50) + "b" + Repeat(")", 50) + " = 2",
                                    Normal);
    EXPECT_EQ(Dump(condition.get()), "AND(" + Repeat("[", 50) + "Bin(Col(a) = 1)" +
                                         Repeat("]", 50) + ", Bin(" + Repeat("[", 50) + "Col(b)" +
                                         Repeat("]", 50) + " = 2))");
}

// Nesting past the parser's limit is a parse error at the token where it happens, never a
// stack overflow: brackets, NOT chains and runs of signs alike.
TEST(SQL92Expressions, NestingBeyondTheLimitRaises) {
    const int deep = TznBaseParser::DefaultMaxNestingDepth + 10;
    const std::string texts[] = {
        Repeat("(", deep) + "a = 1" + Repeat(")", deep),
        Repeat("(", deep) + "a" + Repeat(")", deep) + " = 1",
        Repeat("not ", deep) + "a = 1",
        "a = " + Repeat("- ", deep) + "1",
        Repeat("f(", deep) + "1" + Repeat(")", deep) + " = 1",
    };
    const std::string message = FormatQBString(
        LoadQBString(qbsNestingTooDeep), {std::to_string(TznBaseParser::DefaultMaxNestingDepth)});
    for (const std::string& text : texts) {
        ParseFailure f = FailureOf([&] { Dialect().ParseLogicalExpression(text, Normal); });
        ASSERT_TRUE(f.Raised) << text.substr(0, 20);
        EXPECT_EQ(f.FirstLine, message) << text.substr(0, 20);
    }
    // Within the limit the same shapes parse.
    const int fine = TznBaseParser::DefaultMaxNestingDepth / 2;
    EXPECT_NO_THROW(Dialect().ParseLogicalExpression(Repeat("not ", fine) + "a = 1", Normal));
    EXPECT_NO_THROW(Dialect().ParseLogicalExpression("a = " + Repeat("- ", fine) + "1", Normal));
}

}  // namespace
