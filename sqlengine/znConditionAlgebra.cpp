// The condition routines: expression copies, text equality that respects quoted text, the
// condition normaliser and the resolution of comparisons with Boolean constants.
#include "sqlengine/znConditionAlgebra.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "sqlengine/znSyntaxProvider.h"

std::unique_ptr<TSQLExpressionItem> CloneExpression(const TSQLExpressionItem& expression) {
    return CloneNode(&expression);
}

// ---- SameSQL ----

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

// A quote inside a literal or a quoted name is doubled, so a doubled quote never ends it.
std::string FoldSQLForCompare(std::string_view text, const TznBaseSyntaxProvider* provider) {
    const std::string quoteBegin = provider ? provider->GetQuoteBegin() : std::string();
    const std::string quoteEnd = provider ? provider->GetQuoteEnd() : std::string();
    const bool quotedNames = !quoteBegin.empty() && !quoteEnd.empty();
    // Each letter folds to one letter, so the text is copied once and folded where it stands;
    // a quoted run is left as copied.
    std::string out(text);
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Skips a quoted run that starts at i with `open` and ends with an undoubled `close`.
    auto skipQuoted = [&](std::string_view open, std::string_view close) {
        i += open.size();
        while (i < n) {
            if (text[i] != close.front() || text.compare(i, close.size(), close) != 0) {
                ++i;
                continue;
            }
            i += close.size();
            if (text.compare(i, close.size(), close) != 0) return;
            i += close.size();
        }
    };
    while (i < n) {
        const char c = text[i];
        if (c == '\'') {
            skipQuoted("'", "'");
        } else if (quotedNames && c == quoteBegin.front() &&
                   text.compare(i, quoteBegin.size(), quoteBegin) == 0) {
            skipQuoted(quoteBegin, quoteEnd);
        } else {
            out[i] = AsciiUpper(c);
            ++i;
        }
    }
    return out;
}

namespace {

std::string ComparableText(const TSQLExpressionItem& node, const TznBaseSyntaxProvider* provider) {
    return FoldSQLForCompare(node.GetSQL(false), provider);
}

}  // namespace

bool SameSQL(const TSQLExpressionItem* a, const TSQLExpressionItem* b) {
    if (!a || !b) return !a && !b;
    const TznBaseSyntaxProvider* provider =
        a->SyntaxProvider ? a->SyntaxProvider : b->SyntaxProvider;
    return ComparableText(*a, provider) == ComparableText(*b, provider);
}

// ---- search conditions ----

namespace {

bool IsComparisonOperator(const TSQLExpressionOperator& node) {
    if (!node.Operator) return false;
    const std::string& text = node.Operator->Text;
    static const char* const standard[] = {"=", "<>", "!=", "<", "<=", ">", ">=", "!<", "!>"};
    for (const char* op : standard)
        if (text == op) return true;
    if (node.SyntaxProvider) {
        TSQLStringList dialect;
        node.SyntaxProvider->GetComparisonOperators(dialect);
        for (const std::string& op : dialect)
            if (text == op) return true;
    }
    return false;
}

}  // namespace

bool IsSearchCondition(const TSQLExpressionItem* node) {
    if (!node) return false;
    if (auto* brackets = AstCast<TSQLExpressionBrackets>(node))
        return IsSearchCondition(brackets->Operand.get());
    if (auto* negation = AstCast<TSQLExpressionNot>(node))
        return IsSearchCondition(negation->Operand.get());
    if (auto* list = AstCast<TSQLExpressionLogicalCollection>(node)) {
        // Only what is written counts: an empty collection among the items leaves no text.
        bool any = false;
        for (int i = 0; i < list->GetCount(); ++i) {
            const TSQLExpressionItem* item = list->GetItem(i);
            if (WritesNothing(item)) continue;
            if (!IsSearchCondition(item)) return false;
            any = true;
        }
        return any;
    }
    if (AstCast<TSQLExpressionLogicalOperation>(node) ||
        AstCast<TSQLExpressionBetween>(node) ||
        AstCast<TSQLExpressionSubQueryOperation>(node) ||
        AstCast<TSQLExpressionCompWithSet>(node))
        return true;
    if (auto* binary = AstCast<TSQLExpressionOperatorBinary>(node))
        return IsComparisonOperator(*binary);
    return false;
}

// ---- NormalizeCondition ----

namespace {

using Expr = std::unique_ptr<TSQLExpressionItem>;

// The first node below the brackets around it.
TSQLExpressionItem* ThroughBrackets(TSQLExpressionItem* node) {
    while (auto* brackets = AstCast<TSQLExpressionBrackets>(node))
        node = brackets->Operand.get();
    return node;
}

bool IsAnd(const TSQLExpressionItem* node) {
    return AstCast<TSQLExpressionAnd>(node) != nullptr;
}
bool IsOr(const TSQLExpressionItem* node) {
    return AstCast<TSQLExpressionOr>(node) != nullptr;
}

// NOT NOT x, however bracketed, becomes x; the brackets around x itself stay.
Expr DropDoubleNegations(Expr condition) {
    for (;;) {
        auto* outer = AstCast<TSQLExpressionNot>(ThroughBrackets(condition.get()));
        if (!outer) return condition;
        auto* inner = AstCast<TSQLExpressionNot>(ThroughBrackets(outer->Operand.get()));
        if (!inner) return condition;
        Expr kept = std::move(inner->Operand);
        condition = std::move(kept);  // frees the brackets and both NOTs above it
    }
}

// NOT over AND/OR, however bracketed, becomes the dual collection of the negated items.
Expr ApplyDeMorgan(Expr condition) {
    auto* negation = AstCast<TSQLExpressionNot>(ThroughBrackets(condition.get()));
    if (!negation) return condition;
    auto* list =
        AstCast<TSQLExpressionLogicalCollection>(ThroughBrackets(negation->Operand.get()));
    if (!list || (!IsAnd(list) && !IsOr(list))) return condition;
    std::unique_ptr<TSQLExpressionLogicalCollection> dual;
    if (IsAnd(list))
        dual = NewNode<TSQLExpressionOr>(list->SyntaxProvider);
    else
        dual = NewNode<TSQLExpressionAnd>(list->SyntaxProvider);
    dual->TakeItemsFrom(*list, true);
    return dual;  // `condition` frees the brackets, the NOT and the emptied collection
}

}  // namespace

std::unique_ptr<TSQLExpressionItem> DoNormalizeCondition(
    std::unique_ptr<TSQLExpressionItem> condition) {
    if (!condition) return nullptr;
    TSQLExpressionItem* core = ThroughBrackets(condition.get());
    if (!AstCast<TSQLExpressionNot>(core) &&
        !AstCast<TSQLExpressionLogicalCollection>(core))
        return condition;

    condition = ApplyDeMorgan(DropDoubleNegations(std::move(condition)));
    auto* list = AstCast<TSQLExpressionLogicalCollection>(condition.get());
    if (!list) return condition;  // a NOT over something else, or a bracketed group

    std::vector<Expr> kept;
    for (Expr& original : list->ExtractAll()) {
        Expr item = DoNormalizeCondition(std::move(original));
        if (!item) continue;
        const TSQLExpressionItem& itemRef = *item;
        if (typeid(itemRef) == typeid(*list)) {
            // An unbracketed AND in an AND (OR in OR) means the same as its items in its place.
            for (Expr& nested : static_cast<TSQLExpressionItemsList*>(item.get())->ExtractAll())
                kept.push_back(std::move(nested));
        } else {
            kept.push_back(std::move(item));
        }
    }
    if (kept.empty()) return nullptr;
    list->AddAll(std::move(kept));
    return condition;
}

std::unique_ptr<TSQLExpressionItem> NormalizeCondition(
    std::unique_ptr<TSQLExpressionItem> condition) {
    return DoNormalizeCondition(std::move(condition));
}

// ---- ResolveBooleanComparisons ----

std::unique_ptr<TSQLExpressionItem> ResolveBooleanComparisons(
    std::unique_ptr<TSQLExpressionItem> condition) {
    if (!condition) return nullptr;
    if (auto* list = AstCast<TSQLExpressionLogicalCollection>(condition.get())) {
        std::vector<Expr> items = list->ExtractAll();
        for (Expr& item : items) item = ResolveBooleanComparisons(std::move(item));
        list->AddAll(std::move(items));
        return condition;
    }
    if (AstCast<TSQLExpressionNot>(condition.get()) ||
        AstCast<TSQLExpressionBrackets>(condition.get())) {
        auto* holder = static_cast<TSQLExpressionExpressionItem*>(condition.get());
        holder->Operand = ResolveBooleanComparisons(std::move(holder->Operand));
        return condition;
    }
    auto* binary = AstCast<TSQLExpressionOperatorBinary>(condition.get());
    if (!binary || !binary->Operator || binary->Operator->Text != "=") return condition;
    auto* constant = AstCast<TSQLExpressionConstant>(binary->RightOperand.get());
    const bool* value = constant ? std::get_if<bool>(&constant->Value) : nullptr;
    // A value compared with a Boolean stays a comparison: alone it would be no condition.
    if (!value || !IsSearchCondition(binary->Operand.get())) return condition;
    const bool isTrue = *value;
    TznBaseSyntaxProvider* provider = binary->SyntaxProvider;
    Expr left = std::move(binary->Operand);
    condition.reset();
    // The left side may itself compare a condition with a Boolean, «(c = True) = False».
    left = ResolveBooleanComparisons(std::move(left));
    if (isTrue) return left;
    return NewNode<TSQLExpressionNot>(provider, std::move(left));
}
