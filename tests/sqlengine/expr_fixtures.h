// Short builders for expression and condition trees made in code, the writers the tests read
// them back with, and a sub-query stand-in that says which select format it was written with.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlengine/znConditions.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znStatements.h"
#include "test_syntax.h"

namespace exprfx {

inline TTestSyntax gSyntax;
inline TznBaseSyntaxProvider* const P = &gSyntax;

using Expr = std::unique_ptr<TSQLExpressionItem>;

// A column reference from dotted text, unbound: "t.a" has parts a (inner) and t.
inline std::unique_ptr<TSQLExpressionColumn> Col(std::string_view dotted) {
    auto column = NewNode<TSQLObjectColumn>(P);
    size_t start = 0;
    for (;;) {
        size_t dot = dotted.find('.', start);
        column->AddInnerPart(std::string(dotted.substr(start, dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return NewNode<TSQLExpressionColumn>(P, std::move(column));
}

// A literal kept exactly as typed.
inline std::unique_ptr<TSQLExpressionConstant> Lit(std::string text) {
    return NewNode<TSQLExpressionConstant>(P, TSQLConstantValue(std::move(text)));
}
inline std::unique_ptr<TSQLExpressionConstant> Int(std::int64_t v) {
    return NewNode<TSQLExpressionConstant>(P, TSQLConstantValue(v));
}
inline std::unique_ptr<TSQLExpressionConstant> Bool(bool v) {
    return NewNode<TSQLExpressionConstant>(P, TSQLConstantValue(v));
}

inline std::unique_ptr<TSQLExpressionOperatorBinary> Bin(Expr left, std::string op, Expr right) {
    return NewNode<TSQLExpressionOperatorBinary>(P, std::move(left), std::move(op),
                                                 std::move(right));
}
// column op literal, the usual shape of a criterion.
inline std::unique_ptr<TSQLExpressionOperatorBinary> Cmp(std::string_view column, std::string op,
                                                         std::string literal) {
    return Bin(Col(column), std::move(op), Lit(std::move(literal)));
}

template <class Collection, class... Items>
std::unique_ptr<Collection> Collect(Items&&... items) {
    auto list = NewNode<Collection>(P);
    (list->Add(Expr(std::forward<Items>(items))), ...);
    return list;
}
template <class... Items>
std::unique_ptr<TSQLExpressionAnd> And(Items&&... items) {
    return Collect<TSQLExpressionAnd>(std::forward<Items>(items)...);
}
template <class... Items>
std::unique_ptr<TSQLExpressionOr> Or(Items&&... items) {
    return Collect<TSQLExpressionOr>(std::forward<Items>(items)...);
}
inline std::unique_ptr<TSQLExpressionInSet> InSet(Expr x, std::unique_ptr<TSQLExpressionsList> values) {
    auto n = NewNode<TSQLExpressionInSet>(P, std::move(x));
    n->Values = std::move(values);
    return n;
}

inline std::unique_ptr<TSQLExpressionBetween> Between(Expr x, Expr low, Expr high) {
    auto n = NewNode<TSQLExpressionBetween>(P, std::move(x));
    n->LowBound = std::move(low);
    n->HighBound = std::move(high);
    return n;
}

inline std::unique_ptr<TSQLExpressionLikeTemplate> Like(Expr x, Expr pattern, Expr escape = nullptr) {
    auto n = NewNode<TSQLExpressionLikeTemplate>(P, std::move(x));
    n->Pattern = std::move(pattern);
    n->EscapeChar = std::move(escape);
    return n;
}

inline std::unique_ptr<TSQLExpressionNot> Not(Expr operand) {
    return NewNode<TSQLExpressionNot>(P, std::move(operand));
}
inline std::unique_ptr<TSQLExpressionBrackets> Br(Expr operand) {
    return NewNode<TSQLExpressionBrackets>(P, std::move(operand));
}

template <class... Items>
std::unique_ptr<TSQLExpressionsList> List(Items&&... items) {
    auto list = NewNode<TSQLExpressionsList>(P);
    (list->Add(Expr(std::forward<Items>(items))), ...);
    return list;
}

// A sub-query stand-in: writes "main", "exprsub", "fromsub" or "other" for the builder's
// format it was given, so a test sees which format a node chose.
class TFormatProbe : public TSQLSubSelectStatement {
    TAST_CLASS(TFormatProbe, TSQLSubSelectStatement)
public:
    using TSQLSubSelectStatement::TSQLSubSelectStatement;
    void DoGenerateSQL(TSQLBuilder& b, const TSQLBuilderSelectFormat& f) const override {
        const char* name = &f == &b.MainQueryFormat()             ? "main"
                           : &f == &b.ExpressionsSubQueryFormat() ? "exprsub"
                           : &f == &b.FromSubQueryFormat()        ? "fromsub"
                                                                  : "other";
        b.WriteKeyword("Select");
        b.SoftBreak(3);
        b.WriteIdentifier(name, SyntaxProvider);
    }
};

inline std::unique_ptr<TSQLSubSelectStatement> Probe() { return NewNode<TFormatProbe>(P); }

// The node's text as a builder of class B writes it after `setup`.
template <class B = TSQLBuilderFast, class Setup>
std::string WriteWith(const TastNode& node, Setup&& setup) {
    std::string out;
    B builder(out);
    setup(builder);
    builder.BeginBuild();
    node.GenerateSQL(builder, builder.MainQueryFormat());
    builder.EndBuild();
    return out;
}

// The condition as a WHERE clause lays it out (level 0), with the piped builder.
inline std::string LayOut(const TSQLExpressionItem& condition, TSQLBuilderConditionFormatNL nl,
                          int indentNested = 2, int rightMargin = 80) {
    std::string out;
    TSQLBuilderPiped builder(out);
    builder.SetRightMargin(rightMargin);
    TSQLBuilderConditionFormat format;
    format.SetNewLineAfter(nl);
    format.SetIndentNestedConditions(indentNested);
    builder.BeginBuild();
    condition.GenerateConditionSQL(builder, builder.MainQueryFormat(), format, 0);
    builder.EndBuild();
    return out;
}

// The one-line texts of a node's direct children, in GetChildren order.
inline std::vector<std::string> ChildTexts(TastNode& node) {
    TastChildList children;
    node.GetChildren(children);
    std::vector<std::string> texts;
    for (TastExtender* child : children)
        texts.push_back(static_cast<TastNode*>(child)->GetSQL());
    return texts;
}

}  // namespace exprfx
