// Routines over whole conditions that the criteria grid needs beside the per-node condition
// operations: copying an expression, comparing two expressions by their text, normalising a
// condition (double negation, De Morgan, flattening of nested AND/OR) and turning the
// «x = True» / «x = False» comparisons that splitting makes back into x and «Not x».
//
// Rewriting routines take the condition over and hand back the result, which may be the same
// node, another node or nullptr; whatever they drop on the way is freed. None of them changes
// what a condition means, and none produces a condition that the dialect's parser would reject.
#pragma once

#include <memory>

#include "sqlengine/znConditions.h"
#include "sqlengine/znExpressions.h"

// A new, independent copy of the expression (its Clone).
std::unique_ptr<TSQLExpressionItem> CloneExpression(const TSQLExpressionItem& expression);

// The text with ASCII letters folded to upper case outside string literals and the dialect's
// quoted names (no provider: literals only), where case is part of the value or the name.
// The result has the text's length, letter for letter.
std::string FoldSQLForCompare(std::string_view text, const TznBaseSyntaxProvider* provider);

// True when both are absent or both write the same one-line text, ignoring letter case except
// inside string literals and quoted names, where case is part of the value or the name.
// Uses the one-line writer, so it must not run while another one-line text is produced.
bool SameSQL(const TSQLExpressionItem* a, const TSQLExpressionItem* b);

// True when the node stands as a search condition by itself in the grammar: a comparison
// (quantified or not), IS, IN, LIKE, BETWEEN, EXISTS, and NOT, brackets, AND and OR over such
// conditions. A bare value (a column, a function, a constant) is not one.
bool IsSearchCondition(const TSQLExpressionItem* node);

// Double negations are removed, a NOT over AND/OR becomes the dual collection of negated items,
// and items of a collection that are unbracketed collections of the same kind are merged into
// it; empty collections vanish, so the result is nullptr for a condition of nothing. Bracketed
// groups are kept as they are, inside too. Anything that is neither NOT nor AND/OR (looked at
// through brackets) is handed back unchanged.
std::unique_ptr<TSQLExpressionItem> NormalizeCondition(
    std::unique_ptr<TSQLExpressionItem> condition);
// The same routine, under the name of its recursive step.
std::unique_ptr<TSQLExpressionItem> DoNormalizeCondition(
    std::unique_ptr<TSQLExpressionItem> condition);

// Through AND, OR, NOT and brackets: «x = True» becomes x and «x = False» becomes «Not x» when x
// is itself a search condition (the operator exactly "=", the right operand a Boolean constant).
// A comparison of a value with True stays: «Active = True» is how a Boolean column is tested,
// and a bare «Active» is no condition. Other operators' operands are not searched.
std::unique_ptr<TSQLExpressionItem> ResolveBooleanComparisons(
    std::unique_ptr<TSQLExpressionItem> condition);
