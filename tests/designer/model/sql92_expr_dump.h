// A compact dump of expression trees for the SQL-92 parser tests. A case states the grouping
// the parser built, not only the text written back: the writers add brackets of their own, so
// two different trees can write the same text.
//
//   Bin(l op r)  Pre(op x)  OR(..)  AND(..)  NOT(x)  [x] for written brackets  _ for absent
//   Col(a.b)  Fn(name: args)  Agg(name [distinct] x | *)  Quant(l op qN sub)  ?<n>  :<n>
//   Q{..} a sub-query statement, G{..} a bracketed union group, S a SELECT block
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "sqlengine/znConditions.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znStatements.h"

namespace exprdump {

inline std::string Dump(const TastNode* node);

inline std::string Join(const std::vector<std::string>& parts) {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? ", " : "") + parts[i];
    return s;
}

inline std::string NameText(const TSQLQualifiedName& name) {
    std::string s;
    for (int i = name.GetCount() - 1; i >= 0; --i) s += name.GetPart(i) + (i ? "." : "");
    return s;
}

// The first cast that succeeds picks the form, so a node that is of more than one of the classes
// below is dumped in the form of the earlier test. Anything matched by none falls through to its
// class name at the end.
inline std::string Dump(const TastNode* node) {
    // An absent part prints as "_". For example, a CASE without an operand dumps as "Case(_;
    // ...)", and a LIKE without ESCAPE leaves out its ", esc" part entirely.
    if (node == nullptr) return "_";
    // An OR chain is kept flat: every item of the list is dumped at one level, so "a or b or c"
    // reads as OR(x, y, z), not as nested pairs.
    if (auto* n = dynamic_cast<const TSQLExpressionOr*>(node)) {
        std::vector<std::string> items;
        for (int i = 0; i < n->GetCount(); ++i) items.push_back(Dump(n->GetItem(i)));
        return "OR(" + Join(items) + ")";
    }
    if (auto* n = dynamic_cast<const TSQLExpressionAnd*>(node)) {
        std::vector<std::string> items;
        for (int i = 0; i < n->GetCount(); ++i) items.push_back(Dump(n->GetItem(i)));
        return "AND(" + Join(items) + ")";
    }
    if (auto* n = dynamic_cast<const TSQLExpressionNot*>(node))
        return "NOT(" + Dump(n->Operand.get()) + ")";
    // Only brackets the text actually held become a node, so [..] marks written brackets. A
    // bracket the writer adds later never appears here.
    if (auto* n = dynamic_cast<const TSQLExpressionBrackets*>(node))
        return "[" + Dump(n->Operand.get()) + "]";
    // The quantifier is printed as its stored number after "q", not as a word, so a case states
    // the parsed kind exactly.
    if (auto* n = dynamic_cast<const TSQLExpressionCompWithSubQuery*>(node))
        return "Quant(" + Dump(n->Operand.get()) + " " + n->Operator->Text + " q" +
               std::to_string(n->Quantifier) + " " + Dump(n->SubQuery.get()) + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionOperatorBinary*>(node))
        return "Bin(" + Dump(n->Operand.get()) + " " + n->Operator->Text + " " +
               Dump(n->RightOperand.get()) + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionOperatorPrefix*>(node))
        return "Pre(" + n->Operator->Text + " " + Dump(n->Operand.get()) + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionIsNull*>(node))
        return std::string(n->Negated ? "IsNotNull(" : "IsNull(") + Dump(n->Operand.get()) + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionLikeTemplate*>(node))
        return std::string(n->Negated ? "NotLike(" : "Like(") + Dump(n->Operand.get()) + ", " +
               Dump(n->Pattern.get()) +
               (n->EscapeChar ? ", esc " + Dump(n->EscapeChar.get()) : "") + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionBetween*>(node))
        return std::string(n->Negated ? "NotBetween(" : "Between(") + Dump(n->Operand.get()) +
               ", " + Dump(n->LowBound.get()) + ", " + Dump(n->HighBound.get()) + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionInSet*>(node)) {
        std::vector<std::string> items;
        for (int i = 0; i < n->Values->GetCount(); ++i)
            items.push_back(Dump(n->Values->GetItem(i)));
        return std::string(n->Negated ? "NotIn(" : "In(") + Dump(n->Operand.get()) + ", {" +
               Join(items) + "})";
    }
    if (auto* n = dynamic_cast<const TSQLExpressionInSubQuery*>(node))
        return std::string(n->Negated ? "NotInQ(" : "InQ(") + Dump(n->Operand.get()) + ", " +
               Dump(n->SubQuery.get()) + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionExists*>(node))
        return "Exists(" + Dump(n->SubQuery.get()) + ")";
    // A boolean constant prints as true or false. Every other constant goes through
    // ConstantValueText.
    if (auto* n = dynamic_cast<const TSQLExpressionConstant*>(node)) {
        if (auto* b = std::get_if<bool>(&n->Value)) return *b ? "true" : "false";
        return ConstantValueText(n->Value);
    }
    if (auto* n = dynamic_cast<const TSQLExpressionParameterColon*>(node))
        return ":<" + n->Name + ">";
    if (auto* n = dynamic_cast<const TSQLExpressionParameter*>(node)) return "?<" + n->Name + ">";
    if (auto* n = dynamic_cast<const TSQLExpressionColumn*>(node))
        return "Col(" + NameText(*n->Column) + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionParameterlessFunction*>(node))
        return "Niladic(" + n->FunctionName + ")";
    if (auto* n = dynamic_cast<const TSQLExpressionFunction*>(node)) {
        std::vector<std::string> items;
        for (int i = 0; i < n->Func->Params->GetCount(); ++i)
            items.push_back(Dump(n->Func->Params->GetItem(i)->Expression.get()));
        return "Fn(" + NameText(*n->Func->Name) + ": " + Join(items) + ")";
    }
    // With the prefix set, the word " distinct " sits between name and argument; without it a
    // single space does. Count(distinct b) thus dumps as "Agg(<name> distinct Col(b))".
    if (auto* n = dynamic_cast<const TSQLExpressionAggregate1ParamWPrefix*>(node))
        return "Agg(" + n->FunctionName + (n->Prefix ? " distinct " : " ") +
               Dump(n->Argument.get()) + ")";
    // An aggregate that reaches this line takes no argument, and is shown with "*".
    if (auto* n = dynamic_cast<const TSQLExpressionAggregate*>(node))
        return "Agg(" + n->FunctionName + " *)";
    // Each WHEN/THEN pair follows after "; " as "when -> then". The ELSE part is always printed,
    // as "_" when absent.
    if (auto* n = dynamic_cast<const TSQLExpressionCaseFunction*>(node)) {
        std::string s = "Case(" + Dump(n->Operand.get());
        for (int i = 0; i < n->GetItemCount(); ++i)
            s += "; " + Dump(n->GetItem(i)->WhenExpression.get()) + " -> " +
                 Dump(n->GetItem(i)->ThenExpression.get());
        return s + "; else " + Dump(n->ElseExpression.get()) + ")";
    }
    if (auto* n = dynamic_cast<const TSQLExpressionCast*>(node))
        return "Cast(" + Dump(n->Operand.get()) + " as " + Dump(n->TargetType.get()) + ")";
    // The type's words are joined with ", ", and its parameter index follows "@". Precision and
    // scale appear only when flagged, so a precision of 10 and a scale of 2 add " p10 s2".
    if (auto* n = dynamic_cast<const TSQLTypeBuiltIn*>(node)) {
        std::string s = "Type(" + Join(n->Words) + " @" + std::to_string(n->ParamIndex);
        if (n->HasPrecision) s += " p" + std::to_string(n->Precision);
        if (n->HasScale) s += " s" + std::to_string(n->Scale);
        return s + ")";
    }
    // A user type's name parts are joined in stored order with ", ", unlike the dotted, reversed
    // form that NameText gives.
    if (auto* n = dynamic_cast<const TSQLTypeUser*>(node)) {
        return "UserType(" + Join(n->TypeName->GetParts()) + ")";
    }
    if (auto* n = dynamic_cast<const TSQLExpressionSelect*>(node))
        return "Sel(" + Dump(n->SubQuery.get()) + ")";
    // A sub-select statement opens with "Q{", and any other expression list opens with "G{". Items
    // are concatenated without separators, so a statement of two select blocks dumps as "Q{SS}".
    if (auto* n = dynamic_cast<const TSQLSubQueryExpressions*>(node)) {
        // A statement or a bracketed union group: S for a select block, G{...} for a group.
        std::string s = dynamic_cast<const TSQLSubSelectStatement*>(node) ? "Q{" : "G{";
        for (int i = 0; i < n->GetCount(); ++i) s += Dump(n->GetItems(i));
        return s + "}";
    }
    if (dynamic_cast<const TSQLSubQuerySelectExpression*>(node)) return "S";
    return node->ClassType().Name;
}

}  // namespace exprdump
