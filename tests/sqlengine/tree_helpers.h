// Builds syntax trees in code for the engine tests: names from dotted text, columns, select
// items, FROM sources and SELECT blocks, so that a test reads like the SQL it stands for.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/znConditions.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znNames.h"
#include "sqlengine/znStatements.h"

namespace tree {

// Splits "a.b.c" into parts; no quoting.
template <class Name>
std::unique_ptr<Name> NameOf(TznBaseSyntaxProvider* p, std::string_view dotted) {
    // No quoting or validation: "a..b" yields an empty middle part and "" yields one empty part.
    auto name = NewNode<Name>(p);
    size_t start = 0;
    for (;;) {
        size_t dot = dotted.find('.', start);
        // When no dot is left, dot is npos and substr clamps the length to the rest of the text;
        // the part is added before the break so the last one is kept, giving s, t, c for "s.t.c".
        name->AddInnerPart(std::string(dotted.substr(start, dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return name;
}

inline std::unique_ptr<TSQLExpressionColumn> Col(TznBaseSyntaxProvider* p, std::string_view dotted,
                                                 TSQLObjectColumn** column = nullptr) {
    auto c = NameOf<TSQLObjectColumn>(p, dotted);
    // The out-pointer lets a test reach the column node, which stays owned by the returned
    // expression and is valid only while that expression lives.
    if (column) *column = c.get();
    return NewNode<TSQLExpressionColumn>(p, std::move(c));
}

inline std::unique_ptr<TSQLExpressionConstant> Num(TznBaseSyntaxProvider* p, std::int64_t v) {
    return NewNode<TSQLExpressionConstant>(p, TSQLConstantValue(v));
}

inline std::unique_ptr<TSQLExpressionItem> Eq(TznBaseSyntaxProvider* p,
                                              std::unique_ptr<TSQLExpressionItem> l,
                                              std::unique_ptr<TSQLExpressionItem> r) {
    return NewNode<TSQLExpressionOperatorBinary>(p, std::move(l), std::string("="), std::move(r));
}

inline std::unique_ptr<TSQLSelectItemExpression> Item(TznBaseSyntaxProvider* p,
                                                      std::unique_ptr<TSQLExpressionItem> e,
                                                      std::unique_ptr<TSQLAlias> alias = nullptr) {
    auto item = NewNode<TSQLSelectItemExpression>(p);
    item->Expression = std::move(e);
    item->Alias = std::move(alias);
    return item;
}

inline std::unique_ptr<TSQLSelectItemAllTableColumns> AllOf(TznBaseSyntaxProvider* p,
                                                            std::string_view dotted) {
    auto item = NewNode<TSQLSelectItemAllTableColumns>(p);
    item->ObjectName = NameOf<TSQLDatabaseObject>(p, dotted);
    return item;
}

inline std::unique_ptr<TSQLFromObject> Table(TznBaseSyntaxProvider* p, std::string_view dotted,
                                             std::string alias = {}) {
    auto t = NewNode<TSQLFromObject>(p);
    t->ObjectName = NameOf<TSQLDatabaseObject>(p, dotted);
    // An empty alias means no alias node, so these helpers cannot build an empty alias.
    if (!alias.empty()) t->Alias = NewNode<TSQLAliasObjectAlias>(p, std::move(alias));
    return t;
}

template <class Kind>
std::unique_ptr<TSQLFromSource> Joined(std::unique_ptr<TSQLFromSource> source,
                                       std::unique_ptr<TSQLExpressionItem> on = nullptr,
                                       bool outerWord = false) {
    // The provider is taken from the source, so the source must not be null.
    TznBaseSyntaxProvider* p = source->SyntaxProvider;
    // Only outer kinds are built with the flag that says whether the OUTER word is written; other
    // kinds ignore outerWord.
    if constexpr (std::is_base_of_v<TSQLJoinKindOuter, Kind>)
        source->JoinKind = NewNode<Kind>(p, outerWord);
    else
        source->JoinKind = NewNode<Kind>(p);
    // A null condition leaves the join without ON, as a cross or comma join needs.
    source->OnCondition = std::move(on);
    return source;
}

// A SELECT block with the given items (column names, "*" for all columns) and FROM sources.
inline std::unique_ptr<TSQLSubQuerySelectExpression> Block(
    TznBaseSyntaxProvider* p, std::vector<std::unique_ptr<TSQLSelectItem>> items,
    std::vector<std::unique_ptr<TSQLFromSource>> sources, bool withFrom = true) {
    auto block = NewNode<TSQLSubQuerySelectExpression>(p);
    block->SelectItems = NewNode<TSQLSelectItems>(p);
    for (auto& i : items) block->SelectItems->Add(std::move(i));
    // With withFrom false the sources are ignored and FromClause stays unset, which differs from
    // an empty FROM clause.
    if (withFrom) {
        block->FromClause = NewNode<TSQLFromClause>(p);
        for (auto& s : sources) block->FromClause->Add(std::move(s));
    }
    return block;
}

inline std::vector<std::unique_ptr<TSQLSelectItem>> Cols(TznBaseSyntaxProvider* p,
                                                         std::initializer_list<const char*> names) {
    std::vector<std::unique_ptr<TSQLSelectItem>> items;
    for (const char* n : names) {
        // Only a bare "*" becomes an all-columns item; "t.*" becomes a column named by the parts t
        // and *, and AllOf builds the table form.
        if (std::string_view(n) == "*")
            items.push_back(NewNode<TSQLSelectItemAllColumns>(p));
        else
            items.push_back(Item(p, Col(p, n)));
    }
    return items;
}

template <class... S>
std::vector<std::unique_ptr<TSQLFromSource>> Sources(std::unique_ptr<S>... s) {
    std::vector<std::unique_ptr<TSQLFromSource>> list;
    (list.push_back(std::move(s)), ...);
    return list;
}

template <class Statement = TSQLSelectStatement>
std::unique_ptr<Statement> Stmt(TznBaseSyntaxProvider* p,
                                std::unique_ptr<TSQLSubQueryExpression> first) {
    auto s = NewNode<Statement>(p);
    // Adds only the first query block; a test adds union members through the statement it gets
    // back.
    s->Add(std::move(first));
    return s;
}

inline std::unique_ptr<TSQLFromQuery> Derived(TznBaseSyntaxProvider* p,
                                              std::unique_ptr<TSQLSubSelectStatement> query,
                                              std::string alias = {}) {
    auto d = NewNode<TSQLFromQuery>(p);
    d->Query = std::move(query);
    if (!alias.empty()) d->Alias = NewNode<TSQLAliasObjectAlias>(p, std::move(alias));
    return d;
}

// Writes a node with a piped builder and the builder's main query format.
inline std::string Piped(const TastNode& node, int margin = 80) {
    std::string out;
    TSQLBuilderPiped b(out);
    b.SetRightMargin(margin);
    // Generation runs between BeginBuild and EndBuild, and out is read only after EndBuild.
    b.BeginBuild();
    node.GenerateSQL(b, b.MainQueryFormat());
    b.EndBuild();
    return out;
}

inline void Bind(TastNode& root) {
    // A fresh empty scope on each call, so names bind only to what the tree itself declares.
    TSQLSourceScope scope;
    root.BindReferences(scope);
}

}  // namespace tree
