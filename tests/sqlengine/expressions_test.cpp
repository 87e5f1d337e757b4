// Value nodes: the text each writes (literals as typed, CAST types, aggregates, CASE), keyword
// case and identifier quoting, child order, the scalar sub-query's format, deep clones of
// every expression and condition class, and the base condition operations.
#include <gtest/gtest.h>

#include <functional>

#include "expr_fixtures.h"

using namespace exprfx;

namespace {

// Builds a function call node whose name is split on dots into parts, in the same way as Col. For
// "dbo.f", find gives 3, so the first part is "dbo" and start becomes 4. The next find gives npos,
// and substr(4, npos - 4) clamps to the end and gives "f". The loop breaks only after adding that
// last part. With withParams false, this helper never assigns Params and drops the args. The
// "function-without-params" cases then expect the text "f()" and only the name as a child.
std::unique_ptr<TSQLFunction> Call(std::string_view dottedName, std::vector<Expr> args,
                                   bool withParams = true) {
    auto func = NewNode<TSQLFunction>(P);
    func->Name = NewNode<TSQLDatabaseObject>(P);
    size_t start = 0;
    for (;;) {
        size_t dot = dottedName.find('.', start);
        func->Name->AddInnerPart(std::string(dottedName.substr(start, dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // Params is created even for an empty argument list, so Fn("f", {}) has a params child that
    // writes nothing. The text is still "f()", the same as the call with no params at all.
    if (withParams) {
        func->Params = NewNode<TSQLFunctionParams>(P);
        for (Expr& a : args) func->Params->AddExpression(std::move(a));
    }
    return func;
}

// Wraps the call built by Call in an expression node. Fn carries the call into expression trees,
// while Call gives the bare call for the child-order and clone cases.
std::unique_ptr<TSQLExpressionFunction> Fn(std::string_view name, std::vector<Expr> args,
                                           bool withParams = true) {
    return NewNode<TSQLExpressionFunction>(P, Call(name, std::move(args), withParams));
}

// Gathers move-only nodes of mixed types into one vector with a fold over push_back. A braced list
// cannot do this, because std::initializer_list elements are const and cannot be moved from.
template <class... A>
std::vector<Expr> Args(A&&... a) {
    std::vector<Expr> v;
    (v.push_back(Expr(std::forward<A>(a))), ...);
    return v;
}

// A built-in type from its words. A precision or scale below zero means none: HasPrecision and
// HasScale are set from whether the value is >= 0. The text cases show where the parenthesised
// numbers land. ParamIndex 1 on {"character", "varying"} with 20 writes "character varying(20)".
// ParamIndex 0 on {"time", "with", "time", "zone"} with 3 writes "time(3)with time zone ". So the
// numbers follow the word at that 0-based index.
std::unique_ptr<TSQLTypeBuiltIn> Type(std::vector<std::string> words, int paramIndex = 0,
                                      int precision = -1, int scale = -1) {
    auto t = NewNode<TSQLTypeBuiltIn>(P);
    for (auto& w : words) t->AddWord(w);
    t->ParamIndex = paramIndex;
    t->HasPrecision = precision >= 0;
    t->Precision = precision;
    t->HasScale = scale >= 0;
    t->Scale = scale;
    return t;
}

// A user type whose qualified name is split on dots, part by part. "dbo.money" becomes the parts
// dbo and money. That split is why quote-all writes "dbo"."money" and not one quoted whole.
std::unique_ptr<TSQLTypeUser> UserType(std::string_view dotted) {
    auto t = NewNode<TSQLTypeUser>(P);
    t->TypeName = NewNode<TSQLQualifiedName>(P);
    size_t start = 0;
    for (;;) {
        size_t dot = dotted.find('.', start);
        t->TypeName->AddInnerPart(std::string(dotted.substr(start, dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return t;
}

std::unique_ptr<TSQLExpressionCast> Cast(Expr x, std::unique_ptr<TSQLType> type) {
    return NewNode<TSQLExpressionCast>(P, std::move(x), std::move(type));
}

// One When/Then pair of a CASE: the first argument is written after When and the second after
// Then.
std::unique_ptr<TSQLCaseFunctionItem> When(Expr w, Expr t) {
    return NewNode<TSQLCaseFunctionItem>(P, std::move(w), std::move(t));
}

// A null operand gives a searched CASE ("Case When ..."), and a non-null one gives a simple CASE
// ("Case x When ..."). A null else value writes no Else part. Items are appended in the order
// given, which is the order they are written.
std::unique_ptr<TSQLExpressionCaseFunction> Case(Expr operand,
                                                 std::vector<std::unique_ptr<TSQLCaseFunctionItem>> items,
                                                 Expr elseValue) {
    auto c = NewNode<TSQLExpressionCaseFunction>(P);
    c->Operand = std::move(operand);
    for (auto& i : items) c->AddItem(std::move(i));
    c->ElseExpression = std::move(elseValue);
    return c;
}

// Same fold as Args, for the move-only When pairs that Case takes.
template <class... I>
std::vector<std::unique_ptr<TSQLCaseFunctionItem>> Whens(I&&... items) {
    std::vector<std::unique_ptr<TSQLCaseFunctionItem>> v;
    (v.push_back(std::forward<I>(items)), ...);
    return v;
}

// The prefix byte chooses what precedes the argument: 1 writes "Distinct" and 0 writes nothing. So
// Agg("Sum", x, 0) gives "Sum(x)" and Agg("count", x, 1) gives "count(Distinct x)".
std::unique_ptr<TSQLExpressionAggregate1ParamWPrefix> Agg(std::string name, Expr arg,
                                                          std::uint8_t prefix) {
    auto a = NewNode<TSQLExpressionAggregate1ParamWPrefix>(P, std::move(name), std::move(arg));
    a->Prefix = prefix;
    return a;
}

// Make is a factory, so each check works on a fresh tree. Expected is the one-line text that
// GetSQL() gives with its default quoting.
struct TextCase {
    const char* Id;
    std::function<std::unique_ptr<TastNode>()> Make;
    const char* Expected;
};

const std::vector<TextCase>& TextCases() {
    // Static, so the table is built once. Each lambda still makes new nodes every time it is
    // called.
    static const std::vector<TextCase> cases = {
        {"literal-kept-as-typed", [] { return Lit("'it''s'"); }, "'it''s'"},
        {"literal-number-as-typed", [] { return Lit("1.50E3"); }, "1.50E3"},
        {"integer-negative", [] { return Int(-42); }, "-42"},
        {"boolean-true", [] { return Bool(true); }, "True"},
        {"boolean-false", [] { return Bool(false); }, "False"},
        {"unassigned-constant", [] { return NewNode<TSQLExpressionConstant>(P); }, ""},
        {"parameter-bare", [] { return NewNode<TSQLExpressionParameter>(P); }, "?"},
        {"parameter-numbered", [] { return NewNode<TSQLExpressionParameter>(P, "1"); }, "?1"},
        {"parameter-colon", [] { return NewNode<TSQLExpressionParameterColon>(P, "name"); },
         ":name"},
        {"parameter-colon-quoted",
         [] { return NewNode<TSQLExpressionParameterColon>(P, "my name"); }, ":\"my name\""},
        {"niladic", [] { return NewNode<TSQLExpressionParameterlessFunction>(P, "CURRENT_USER"); },
         "CURRENT_USER"},
        {"column-qualified", [] { return Col("t.a"); }, "t.a"},
        {"function-without-params", [] { return Fn("f", {}, false); }, "f()"},
        {"function-empty-params", [] { return Fn("f", {}); }, "f()"},
        {"function-dotted", [] { return Fn("dbo.f", Args(Col("a"), Int(1))); }, "dbo.f(a, 1)"},
        {"function-name-needing-quotes", [] { return Fn("my func", Args(Int(1))); },
         "\"my func\"(1)"},
        {"count-star", [] { return NewNode<TSQLExpressionAggregate>(P, "Count"); }, "Count(*)"},
        {"count-distinct", [] { return Agg("count", Col("x"), 1); }, "count(Distinct x)"},
        {"sum-all-drops-all", [] { return Agg("Sum", Col("x"), 0); }, "Sum(x)"},
        {"aggregate-one-param",
         [] { return NewNode<TSQLExpressionAggregate1Param>(P, "Max", Col("x")); }, "Max(x)"},
        {"case-searched", [] { return Case(nullptr, Whens(When(Col("a"), Col("b"))), nullptr); },
         "Case When a Then b End"},
        {"case-simple-else",
         [] { return Case(Col("x"), Whens(When(Int(1), Lit("'a'"))), Lit("'b'")); },
         "Case x When 1 Then 'a' Else 'b' End"},
        {"case-two-pairs",
         [] {
             return Case(nullptr,
                         Whens(When(Cmp("a", "=", "1"), Int(1)), When(Cmp("a", ">", "1"), Int(2))),
                         nullptr);
         },
         "Case When a = 1 Then 1 When a > 1 Then 2 End"},
        {"case-empty", [] { return NewNode<TSQLExpressionCaseFunction>(P); }, "Case End"},
        {"cast-trailing-space", [] { return Cast(Col("x"), Type({"INTEGER"})); },
         "Cast(x As INTEGER )"},
        {"cast-character-varying",
         [] { return Cast(Col("x"), Type({"character", "varying"}, 1, 20)); },
         "Cast(x As character varying(20))"},
        {"cast-time-zone",
         [] { return Cast(Col("x"), Type({"time", "with", "time", "zone"}, 0, 3)); },
         "Cast(x As time(3)with time zone )"},
        {"cast-scale", [] { return Cast(Col("x"), Type({"numeric"}, 0, 10, 2)); },
         "Cast(x As numeric(10,2))"},
        {"cast-two-words", [] { return Cast(Col("x"), Type({"double", "precision"})); },
         "Cast(x As double precision )"},
        {"cast-user-type", [] { return Cast(Col("x"), UserType("dbo.money")); },
         "Cast(x As dbo.money)"},
        {"cast-of-operation", [] { return Cast(Bin(Col("a"), "+", Int(1)), Type({"INTEGER"})); },
         "Cast(a + 1 As INTEGER )"},
        {"type-cast-writes-operand",
         [] { return NewNode<TSQLExpressionTypeCast>(P, Col("x"), Type({"INTEGER"})); }, "x"},
        {"expression-list", [] { return List(Int(1), Lit("'b'"), Col("c")); }, "1, 'b', c"},
    };
    return cases;
}

// Each case is written with GetSQL() and no quote-all. The table covers literals kept exactly as
// typed, niladic names, parameters and the trailing space some built-in types leave inside a CAST.
TEST(Expressions, OneLineText) {
    for (const TextCase& c : TextCases()) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(c.Make()->GetSQL(), c.Expected);
    }
}

// Only words the writer treats as keywords change case: Case, When, Then, Else, End, Cast, As,
// Distinct, built-in type words and niladic function names. Identifiers, literal text, booleans
// and aggregate names keep the case they were given.
TEST(Expressions, KeywordCaseAppliesToKeywordsOnly) {
    struct Case_ {
        const char* Id;
        std::function<std::unique_ptr<TastNode>()> Make;
        const char* Upper;
        const char* Lower;
    };
    const Case_ cases[] = {
        {"case", [] { return Case(nullptr, Whens(When(Col("a"), Col("B"))), Col("c")); },
         "CASE WHEN a THEN B ELSE c END", "case when a then B else c end"},
        {"boolean-is-a-literal", [] { return Bool(true); }, "True", "True"},
        {"type-words", [] { return Cast(Col("x"), Type({"character", "varying"}, 1, 20)); },
         "CAST(x AS CHARACTER VARYING(20))", "cast(x as character varying(20))"},
        {"aggregate-name-keeps-case", [] { return Agg("count", Col("x"), 1); },
         "count(DISTINCT x)", "count(distinct x)"},
        {"niladic-is-a-keyword",
         [] { return NewNode<TSQLExpressionParameterlessFunction>(P, "Current_User"); },
         "CURRENT_USER", "current_user"},
        {"literal-text-untouched", [] { return Lit("'Ab'"); }, "'Ab'", "'Ab'"},
    };
    for (const Case_& c : cases) {
        SCOPED_TRACE(c.Id);
        auto node = c.Make();
        // WriteWith uses the fast builder and runs the setup before BeginBuild, so the keyword
        // format is in place for the whole build.
        EXPECT_EQ(WriteWith(*node, [](TSQLBuilder& b) { b.SetKeywordFormat(zkfUpperCase); }),
                  c.Upper);
        EXPECT_EQ(WriteWith(*node, [](TSQLBuilder& b) { b.SetKeywordFormat(zkfLowerCase); }),
                  c.Lower);
    }
}

// GetSQL(true) quotes every identifier part, as "t"."a" shows, and colon parameters as well.
// Function names stay bare unless their text needs quotes ("my func"). Aggregate names, niladic
// names, numbered parameters and built-in type words are never quoted.
TEST(Expressions, QuoteAllQuotesNamesButNotFunctionsOrKeywords) {
    const TextCase cases[] = {
        {"column", [] { return Col("t.a"); }, "\"t\".\"a\""},
        {"count-star", [] { return NewNode<TSQLExpressionAggregate>(P, "Count"); }, "Count(*)"},
        {"aggregate-argument-quoted", [] { return Agg("count", Col("x"), 1); },
         "count(Distinct \"x\")"},
        {"function-name-bare", [] { return Fn("dbo.f", Args(Col("a"))); }, "dbo.f(\"a\")"},
        {"function-name-still-quoted-when-needed", [] { return Fn("my func", {}); },
         "\"my func\"()"},
        {"niladic", [] { return NewNode<TSQLExpressionParameterlessFunction>(P, "CURRENT_USER"); },
         "CURRENT_USER"},
        {"colon-parameter", [] { return NewNode<TSQLExpressionParameterColon>(P, "p"); },
         ":\"p\""},
        {"numbered-parameter", [] { return NewNode<TSQLExpressionParameter>(P, "2"); }, "?2"},
        {"built-in-type", [] { return Cast(Col("x"), Type({"INTEGER"})); },
         "Cast(\"x\" As INTEGER )"},
        {"user-type", [] { return Cast(Col("x"), UserType("dbo.money")); },
         "Cast(\"x\" As \"dbo\".\"money\")"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(c.Make()->GetSQL(true), c.Expected);
    }
}

// A dialect whose scanner reads the aggregate names as keywords, as the SQL-92 one does.
class TKeywordAggregates : public TTestSyntax {
public:
    // Upper-cases ASCII letters only, then reports COUNT and SUM (in any case) as invalid
    // identifiers. Every other name goes to the base dialect.
    bool IsValidIdentifier(std::string_view name) const override {
        std::string upper(name);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return upper != "COUNT" && upper != "SUM" && TTestSyntax::IsValidIdentifier(name);
    }
};

// Even though this dialect reports the names as invalid identifiers, the aggregate names are
// written bare in both modes. The argument column is built by Col with the shared P and not with
// this dialect, so its quoting follows the test syntax: "x" is quoted only under quote-all.
TEST(Expressions, AggregateNamesAreNeverQuoted) {
    TKeywordAggregates dialect;
    auto star = NewNode<TSQLExpressionAggregate>(&dialect, "Count");
    auto distinct = NewNode<TSQLExpressionAggregate1ParamWPrefix>(&dialect, "sum", Col("x"));
    distinct->Prefix = TSQLExpressionAggregate1ParamWPrefix::PrefixDistinct;
    for (bool quoteAll : {false, true}) {
        SCOPED_TRACE(quoteAll);
        EXPECT_EQ(star->GetSQL(quoteAll), "Count(*)");
        EXPECT_EQ(distinct->GetSQL(quoteAll), quoteAll ? "sum(Distinct \"x\")" : "sum(Distinct x)");
    }
}

// ChildTexts lists the direct children from GetChildren, each written on its own. The expected
// order is therefore the child list's order, not the written order.
TEST(Expressions, ChildOrder) {
    struct OrderCase {
        const char* Id;
        std::function<std::unique_ptr<TastNode>()> Make;
        std::vector<std::string> Children;
    };
    const OrderCase cases[] = {
        // The pairs come before the operand although they are written after it.
        {"case", [] { return Case(Col("x"), Whens(When(Int(1), Int(2)), When(Int(3), Int(4))),
                                  Col("z")); },
         {"When 1 Then 2", "When 3 Then 4", "x", "z"}},
        {"case-pair", [] { return When(Col("a"), Col("b")); }, {"a", "b"}},
        {"function", [] { return Call("f", Args(Int(1), Int(2))); }, {"f", "1, 2"}},
        {"function-without-params", [] { return Call("f", {}, false); }, {"f"}},
        // The type's trailing break is flushed only by what follows it.
        {"cast", [] { return Cast(Col("x"), Type({"INTEGER"})); }, {"x", "INTEGER"}},
        {"aggregate", [] { return Agg("Sum", Col("x"), 1); }, {"x"}},
        {"list", [] { return List(Int(1), Int(2)); }, {"1", "2"}},
        {"absent-sub-nodes-skipped", [] { return NewNode<TSQLExpressionCaseFunction>(P); }, {}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.Id);
        auto node = c.Make();
        EXPECT_EQ(ChildTexts(*node), c.Children);
    }
}

// The probe writes the name of the select format it received. A scalar sub-query picks the
// expressions sub-query format itself, so it writes "exprsub" even inside a condition laid out
// with the main format. With no sub-query, only the brackets "()" are written.
TEST(Expressions, ScalarSubQueryUsesTheExpressionsSubQueryFormat) {
    auto select = NewNode<TSQLExpressionSelect>(P, Probe());
    EXPECT_EQ(select->GetSQL(), "(Select exprsub)");
    // Also when it stands inside a condition written with the main format.
    auto where = And(Cmp("a", "=", "1"), Bin(Col("b"), "=", std::move(select)));
    EXPECT_EQ(LayOut(*where, nlTopmostOr), "a = 1 And b = (Select exprsub)");
    EXPECT_EQ(NewNode<TSQLExpressionSelect>(P)->GetSQL(), "()");
}

// AddItem returns the new item's index: with one pair already there, the next one gets 1. GetItem
// throws EListError both past the end (2) and below zero (-1).
TEST(Expressions, CaseItemsAccess) {
    auto c = Case(nullptr, Whens(When(Int(1), Int(2))), nullptr);
    EXPECT_EQ(c->GetItemCount(), 1);
    EXPECT_EQ(c->AddItem(When(Int(3), Int(4))), 1);
    EXPECT_EQ(c->GetItem(1)->GetSQL(), "When 3 Then 4");
    EXPECT_THROW(c->GetItem(2), EListError);
    EXPECT_THROW(c->GetItem(-1), EListError);
}

// ---- deep clone of every class ----

// Class name and text of every node of the subtree, in walk order: two trees with the same
// dump have the same shape, fields and text.
std::vector<std::string> Dump(TastNode& root) {
    // Nodes come in WalkSubtree order. Entries that are extenders but not TastNode add only their
    // class name, because only nodes can write text.
    std::vector<std::string> lines;
    WalkSubtree(&root, [&](TastExtender* n) {
        std::string line = n->ClassType().Name;
        if (auto* node = dynamic_cast<TastNode*>(n)) line += ": " + node->GetSQL();
        lines.push_back(line);
    });
    return lines;
}

// The node addresses of a subtree, used to show that a clone shares no node with its original.
std::vector<TastExtender*> Nodes(TastNode& root) {
    std::vector<TastExtender*> nodes;
    WalkSubtree(&root, [&](TastExtender* n) { nodes.push_back(n); });
    return nodes;
}

template <class T>
std::unique_ptr<T> WithOperand(std::unique_ptr<T> node, Expr operand) {
    node->Operand = std::move(operand);
    return node;
}

// A quantified comparison against a probe sub-query. With quantifier 0, the replace test below
// expects the text "y > All(Select main)".
std::unique_ptr<TSQLExpressionCompWithSubQuery> AllOf(Expr x, std::string op,
                                                      std::uint8_t quantifier) {
    auto n = NewNode<TSQLExpressionCompWithSubQuery>(P, std::move(x), std::move(op));
    n->Quantifier = quantifier;
    n->SubQuery = Probe();
    return n;
}

// ClassName must equal ClassType().Name exactly. A case whose builder returned a subclass would
// stop at the ASSERT_STREQ.
struct CloneCase {
    const char* ClassName;
    std::function<std::unique_ptr<TastNode>()> Make;
};

const std::vector<CloneCase>& EveryClass() {
    // Fields are set away from their defaults (Negated, Keyword, escape, precision, quantifier).
    // Wherever a field shows in the text, a clone that lost it would give a different dump.
    static const std::vector<CloneCase> cases = {
        {"TSQLExpressionItem", [] { return NewNode<TSQLExpressionItem>(P); }},
        {"TSQLExpressionConstant", [] { return Lit("'it''s'"); }},
        {"TSQLExpressionParameter", [] { return NewNode<TSQLExpressionParameter>(P, "3"); }},
        {"TSQLExpressionParameterColon",
         [] { return NewNode<TSQLExpressionParameterColon>(P, "p"); }},
        {"TSQLExpressionColumn", [] { return Col("t.a"); }},
        {"TSQLExpressionParameterlessFunction",
         [] { return NewNode<TSQLExpressionParameterlessFunction>(P, "SESSION_USER"); }},
        {"TSQLFunctionParamExpression",
         [] { return NewNode<TSQLFunctionParamExpression>(P, Col("a")); }},
        {"TSQLFunctionParams",
         [] {
             auto p = NewNode<TSQLFunctionParams>(P);
             p->AddExpression(Int(1));
             p->AddExpression(Col("b"));
             return p;
         }},
        {"TSQLFunction", [] { return Call("dbo.f", Args(Int(1))); }},
        {"TSQLExpressionFunction", [] { return Fn("f", Args(Col("a"), Int(2))); }},
        {"TSQLExpressionSelect", [] { return NewNode<TSQLExpressionSelect>(P, Probe()); }},
        {"TSQLCaseFunctionItem", [] { return When(Col("a"), Int(1)); }},
        {"TSQLExpressionCaseFunction",
         [] { return Case(Col("x"), Whens(When(Int(1), Int(2)), When(Int(3), Int(4))), Int(0)); }},
        {"TSQLExpressionAggregate", [] { return NewNode<TSQLExpressionAggregate>(P, "Count"); }},
        {"TSQLExpressionAggregate1Param",
         [] { return NewNode<TSQLExpressionAggregate1Param>(P, "Max", Col("x")); }},
        {"TSQLExpressionAggregate1ParamWPrefix", [] { return Agg("count", Col("x"), 1); }},
        {"TSQLExpressionExpressionItem",
         [] { return NewNode<TSQLExpressionExpressionItem>(P, Col("x")); }},
        {"TSQLExpressionOperation", [] { return NewNode<TSQLExpressionOperation>(P, Col("x")); }},
        {"TSQLType", [] { return NewNode<TSQLType>(P); }},
        {"TSQLTypeBuiltIn", [] { return Type({"numeric"}, 0, 10, 2); }},
        {"TSQLTypeUser", [] { return UserType("dbo.money"); }},
        {"TSQLExpressionTypeCast",
         [] { return NewNode<TSQLExpressionTypeCast>(P, Col("x"), Type({"INTEGER"})); }},
        {"TSQLExpressionCast", [] { return Cast(Col("x"), Type({"character", "varying"}, 1, 9)); }},
        {"TSQLExpressionsList", [] { return List(Int(1), Col("b")); }},
        {"TSQLOperator", [] { return NewNode<TSQLOperator>(P, "<>"); }},
        {"TSQLExpressionOperator", [] { return NewNode<TSQLExpressionOperator>(P, Col("x"), "+"); }},
        {"TSQLExpressionOperatorPrefix",
         [] { return NewNode<TSQLExpressionOperatorPrefix>(P, Col("x"), "-"); }},
        {"TSQLExpressionOperatorBinary", [] { return Cmp("x", ">=", "10"); }},
        {"TSQLExpressionCompWithSet",
         [] {
             auto n = NewNode<TSQLExpressionCompWithSet>(P, Col("x"), "<");
             n->Quantifier = TSQLExpressionCompWithSet::QuantifierSome;
             return n;
         }},
        {"TSQLExpressionCompWithSubQuery", [] { return AllOf(Col("x"), ">=", 2); }},
        {"TSQLExpressionLogicalOperation",
         [] { return NewNode<TSQLExpressionLogicalOperation>(P, Col("x")); }},
        {"TSQLExpressionIs",
         [] {
             auto n = NewNode<TSQLExpressionIs>(P, Col("x"));
             n->Negated = true;
             return n;
         }},
        {"TSQLExpressionIsNull",
         [] {
             auto n = NewNode<TSQLExpressionIsNull>(P, Col("x"));
             n->Negated = true;
             return n;
         }},
        {"TSQLExpressionIn",
         [] {
             auto n = NewNode<TSQLExpressionIn>(P, Col("x"));
             n->Negated = true;
             return n;
         }},
        {"TSQLExpressionInSet",
         [] {
             auto n = NewNode<TSQLExpressionInSet>(P, Col("x"));
             n->Negated = true;
             n->Values = List(Int(1), Int(2));
             return n;
         }},
        {"TSQLExpressionInSubQuery",
         [] {
             auto n = NewNode<TSQLExpressionInSubQuery>(P, Col("x"));
             n->SubQuery = Probe();
             return n;
         }},
        {"TSQLExpressionLikeTemplate",
         [] {
             auto n = NewNode<TSQLExpressionLikeTemplate>(P, Col("x"));
             n->Negated = true;
             n->Keyword = "Similar";
             n->Pattern = Lit("'a%'");
             n->EscapeChar = Lit("'\\'");
             return n;
         }},
        {"TSQLExpressionBetween",
         [] {
             auto n = NewNode<TSQLExpressionBetween>(P, Col("x"));
             n->Negated = true;
             n->LowBound = Int(1);
             n->HighBound = Int(5);
             return n;
         }},
        {"TSQLExpressionBrackets", [] { return Br(Cmp("a", "=", "1")); }},
        {"TSQLExpressionNot", [] { return Not(Cmp("a", "=", "1")); }},
        {"TSQLExpressionSubQueryOperation",
         [] { return NewNode<TSQLExpressionSubQueryOperation>(P, Probe()); }},
        {"TSQLExpressionExists", [] { return NewNode<TSQLExpressionExists>(P, Probe()); }},
        {"TSQLExpressionItemsList",
         [] { return Collect<TSQLExpressionItemsList>(Col("a"), Col("b")); }},
        {"TSQLExpressionLogicalCollection",
         [] { return Collect<TSQLExpressionLogicalCollection>(Col("a"), Col("b")); }},
        {"TSQLExpressionAnd", [] { return And(Cmp("a", "=", "1"), Or(Col("b"), Col("c"))); }},
        {"TSQLExpressionOr", [] { return Or(And(Col("a"), Col("b")), Not(Col("c"))); }},
    };
    return cases;
}

// For each class, the clone must be of the very same class, dump to the same class names and
// texts, share no node with the original, and stay the same once the original is destroyed.
TEST(Expressions, CloneOfEveryClassIsDeepAndWritesTheSameText) {
    for (const CloneCase& c : EveryClass()) {
        SCOPED_TRACE(c.ClassName);
        std::unique_ptr<TastNode> original = c.Make();
        ASSERT_STREQ(original->ClassType().Name, c.ClassName);
        std::unique_ptr<TastNode> copy = original->Clone();
        // Compares the addresses of the class-type objects, so a clone made as a base or derived
        // class fails even when its text matches.
        ASSERT_EQ(&copy->ClassType(), &original->ClassType());
        const std::vector<std::string> expected = Dump(*original);
        EXPECT_EQ(Dump(*copy), expected);
        EXPECT_GT(expected.size(), 0u);
        // No node is shared between the two trees.
        for (TastExtender* mine : Nodes(*copy))
            for (TastExtender* theirs : Nodes(*original)) ASSERT_NE(mine, theirs);
        // The copy outlives the original unchanged (the sanitizer build checks the reads).
        original.reset();
        // The dump is taken again with the original gone. Any node or string still shared with the
        // original would now be read after it was freed.
        EXPECT_EQ(Dump(*copy), expected);
    }
}

// CloneNode returns the copy with its own type, so pairs can be added to it directly. Adding a
// pair, replacing a Then value and dropping Else on the copy must leave the original's text as it
// was.
TEST(Expressions, CaseCloneIsIndependentOfItsOriginal) {
    auto original = Case(nullptr, Whens(When(Col("a"), Int(1))), Int(0));
    auto copy = CloneNode(original.get());
    copy->AddItem(When(Col("b"), Int(2)));
    copy->GetItem(0)->ThenExpression = Int(9);
    copy->ElseExpression.reset();
    EXPECT_EQ(original->GetSQL(), "Case When a Then 1 Else 0 End");
    EXPECT_EQ(copy->GetSQL(), "Case When a Then 9 When b Then 2 End");
}

// A designer proxy stand-in: writes (a copy of) the statement it took over.
class TTestProxy : public TSQLSubSelectStatementProxy {
    // Stands in for a proxy: it takes over the statement it replaces. The loader pointer is not
    // used.
    TAST_CLASS(TTestProxy, TSQLSubSelectStatementProxy)
public:
    TTestProxy(TznBaseSyntaxProvider* p, std::unique_ptr<TSQLSubSelectStatement> held,
               TInternalSubqueriesLoader*)
        : TSQLSubSelectStatementProxy(p), Held(std::move(held)) {}
    std::unique_ptr<TSQLSubSelectStatement> Held;
    // Hands out a clone of the held statement each time, so a tree holding proxies still writes
    // the text it wrote before.
    std::unique_ptr<TSQLSubSelectStatement> CreateStatement() const override {
        return CloneNode(Held.get());
    }
};

// The slot addresses are taken before the nodes are moved into the tree. That is fine, because
// moving a unique_ptr only passes on the pointer: each node stays where it is in memory, and so do
// its SubQuery members.
TEST(Expressions, ReplaceSubqueriesPutsProxiesInEverySubQuerySlot) {
    auto scalar = NewNode<TSQLExpressionSelect>(P, Probe());
    auto in = NewNode<TSQLExpressionInSubQuery>(P, Col("x"));
    in->SubQuery = Probe();
    auto exists = NewNode<TSQLExpressionExists>(P, Probe());
    auto all = AllOf(Col("y"), ">", 0);
    std::vector<std::unique_ptr<TSQLSubSelectStatement>*> slots = {
        &scalar->SubQuery, &in->SubQuery, &exists->SubQuery, &all->SubQuery};
    std::vector<TSQLSubSelectStatement*> before;
    for (auto* slot : slots) before.push_back(slot->get());
    auto tree = And(Bin(Col("a"), "=", std::move(scalar)), std::move(in), std::move(exists),
                    std::move(all));
    // Scalar and IN sub-queries write with the expressions sub-query format, while EXISTS and the
    // quantified comparison use the main format.
    const std::string text = tree->GetSQL();
    EXPECT_EQ(text,
              "a = (Select exprsub) And x In (Select exprsub) And Exists(Select main) And "
              "y > All(Select main)");

    // With a null loader and the proxy class, each of the four sub-query slots in the tree must
    // end up holding a TTestProxy.
    tree->ReplaceSubqueries(nullptr, ProxyClassOf<TTestProxy>());
    for (size_t i = 0; i < slots.size(); ++i) {
        auto* proxy = dynamic_cast<TTestProxy*>(slots[i]->get());
        ASSERT_NE(proxy, nullptr) << i;
        // Held is the very statement that was in the slot, not a copy, so the proxy took ownership
        // of it.
        EXPECT_EQ(proxy->Held.get(), before[i]) << i;  // took the original over
    }
    EXPECT_EQ(tree->GetSQL(), text);
    // An absent sub-query stays absent.
    auto empty = NewNode<TSQLExpressionExists>(P);
    empty->ReplaceSubqueries(nullptr, ProxyClassOf<TTestProxy>());
    EXPECT_EQ(empty->SubQuery, nullptr);
}

// ---- the condition operations' base behaviour ----

// An expression that references exactly one given source.
class TRefersTo : public TSQLExpressionItem {
    TAST_CLASS(TRefersTo, TSQLExpressionItem)
public:
    explicit TRefersTo(TznBaseSyntaxProvider* p, const TSQLFromSource* target = nullptr)
        : TSQLExpressionItem(p), Target(target) {}
    const TSQLFromSource* Target;
    bool ReferencesSource(const TSQLFromSource* source) const override {
        return source == Target;
    }
};

// An empty list references nothing, so it gives false. One item that does not reference the source
// is enough to make the whole list false.
TEST(Expressions, AllReferenceNeedsItemsThatAllReferenceTheSource) {
    auto t1 = NewNode<TSQLFromObject>(P);
    auto t2 = NewNode<TSQLFromObject>(P);
    auto list = NewNode<TSQLExpressionsList>(P);
    EXPECT_FALSE(list->AllReference(t1.get()));  // empty
    list->Add(NewNode<TRefersTo>(P, t1.get()));
    list->Add(NewNode<TRefersTo>(P, t1.get()));
    EXPECT_TRUE(list->AllReference(t1.get()));
    EXPECT_FALSE(list->AllReference(t2.get()));
    list->Add(NewNode<TRefersTo>(P, t2.get()));
    EXPECT_FALSE(list->AllReference(t1.get()));
}

// On a plain constant, the base operations do nothing visible: it references no source and is not
// logical. Stripping and then restoring a left operand leaves its text "5".
TEST(Expressions, BaseConditionOperations) {
    auto t = NewNode<TSQLFromObject>(P);
    auto constant = Int(5);
    EXPECT_FALSE(constant->ReferencesSource(t.get()));
    EXPECT_FALSE(constant->IsLogical());
    auto x = Col("x");
    constant->StripLeftOperand(*x);
    constant->RestoreLeftOperand(*x);
    EXPECT_EQ(constant->GetSQL(), "5");
}

// SplitCondition is handed ownership of the node itself. It returns "node = True", with the node
// as the left Operand and the constant true on the right, and sets subject to the node. After the
// move, active is empty, and node stays alive because the returned comparison owns it.
TEST(Expressions, BaseSplitWrapsTheNodeInAComparisonWithTrue) {
    std::unique_ptr<TSQLExpressionItem> active = Col("Active");
    TSQLExpressionItem* node = active.get();
    TSQLExpressionItem* subject = nullptr;
    std::unique_ptr<TSQLExpressionItem> condition = node->SplitCondition(std::move(active), subject);
    EXPECT_EQ(subject, node);
    EXPECT_EQ(condition->GetSQL(), "Active = True");
    auto* binary = dynamic_cast<TSQLExpressionOperatorBinary*>(condition.get());
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->Operand.get(), node);  // the comparison owns the node now
    auto* constant = dynamic_cast<TSQLExpressionConstant*>(binary->RightOperand.get());
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->Value, TSQLConstantValue(true));

    // The node must be handed over itself.
    auto other = Col("y");
    // node is still alive here, owned by condition. Handing it any node other than itself throws
    // std::invalid_argument.
    EXPECT_THROW(node->SplitCondition(std::move(other), subject), std::invalid_argument);
}

}  // namespace
