// Statement-level nodes: a SELECT statement with its union members and ORDER BY, bracketed union
// groups, one SELECT block with its clauses, the select list with its item kinds, select modes,
// GROUP BY and ORDER BY, and the proxy that stands in a tree for a sub-query the designer keeps
// as a query of its own. FROM clauses are in znFromSources.h, expressions and conditions in
// znExpressions.h and znConditions.h.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sqlengine/znExpressions.h"
#include "sqlengine/znFromSources.h"
#include "sqlengine/znNames.h"

// ---- select modes ----

// Default writes nothing.
class TSQLSubQuerySelectMode : public TastNode {
    TAST_CLASS(TSQLSubQuerySelectMode, TastNode)
public:
    using TastNode::TastNode;
};

class TSQLSubQuerySelectModeDefault : public TSQLSubQuerySelectMode {
    TAST_CLASS(TSQLSubQuerySelectModeDefault, TSQLSubQuerySelectMode)
public:
    using TSQLSubQuerySelectMode::TSQLSubQuerySelectMode;
};

class TSQLSubQuerySelectModeAll : public TSQLSubQuerySelectMode {
    TAST_CLASS(TSQLSubQuerySelectModeAll, TSQLSubQuerySelectMode)
public:
    using TSQLSubQuerySelectMode::TSQLSubQuerySelectMode;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLSubQuerySelectModeDistinct : public TSQLSubQuerySelectMode {
    TAST_CLASS(TSQLSubQuerySelectModeDistinct, TSQLSubQuerySelectMode)
public:
    using TSQLSubQuerySelectMode::TSQLSubQuerySelectMode;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// ---- select list ----

// The base writes nothing.
class TSQLSelectItem : public TastNode {
    TAST_CLASS(TSQLSelectItem, TastNode)
public:
    using TastNode::TastNode;
};

// *
class TSQLSelectItemAllColumns : public TSQLSelectItem {
    TAST_CLASS(TSQLSelectItemAllColumns, TSQLSelectItem)
public:
    using TSQLSelectItem::TSQLSelectItem;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// name.*, the name bound like any object name.
class TSQLSelectItemAllTableColumns : public TSQLSelectItem {
    TAST_CLASS(TSQLSelectItemAllTableColumns, TSQLSelectItem)
public:
    explicit TSQLSelectItemAllTableColumns(TznBaseSyntaxProvider* provider);
    ~TSQLSelectItemAllTableColumns() override;

    std::unique_ptr<TSQLDatabaseObject> ObjectName;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// An expression with an optional alias: name=expression, expression name, expression As name.
class TSQLSelectItemExpression : public TSQLSelectItem {
    TAST_CLASS(TSQLSelectItemExpression, TSQLSelectItem)
public:
    explicit TSQLSelectItemExpression(TznBaseSyntaxProvider* provider);
    ~TSQLSelectItemExpression() override;

    std::unique_ptr<TSQLAlias> Alias;
    std::unique_ptr<TSQLExpressionItem> Expression;

    void Assign(const TastExtender& source) override;
    // Expression, then Alias.
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLSelectItems : public TastNodeWithList {
    TAST_CLASS(TSQLSelectItems, TastNodeWithList)
public:
    using TastNodeWithList::TastNodeWithList;

    int Add(std::unique_ptr<TSQLSelectItem> item) { return TastNodeWithList::Add(std::move(item)); }
    TSQLSelectItem* GetItem(int index) const;
    // Items separated by "," and a break on the select-list format's NewLineAfterItem.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// ---- GROUP BY and ORDER BY ----

// Written by the SELECT block, which owns the separators.
class TSQLGroupByList : public TSQLExpressionsList {
    TAST_CLASS(TSQLGroupByList, TSQLExpressionsList)
public:
    using TSQLExpressionsList::TSQLExpressionsList;
};

class TSQLOrderByItem : public TastNode {
    TAST_CLASS(TSQLOrderByItem, TastNode)
public:
    explicit TSQLOrderByItem(TznBaseSyntaxProvider* provider);
    TSQLOrderByItem(TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLExpressionItem> expression,
                    bool descending = false);
    ~TSQLOrderByItem() override;

    std::unique_ptr<TSQLExpressionItem> Expression;
    bool Descending = false;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // The expression; Desc when descending (ascending writes no keyword).
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLOrderByClause : public TastNodeWithList {
    TAST_CLASS(TSQLOrderByClause, TastNodeWithList)
public:
    using TastNodeWithList::TastNodeWithList;

    int Add(std::unique_ptr<TSQLOrderByItem> item) {
        return TastNodeWithList::Add(std::move(item));
    }
    TSQLOrderByItem* GetItem(int index) const;
};

// ---- union members ----

// A union member: the operator that joins it to the member before it, as it stood in the input.
class TSQLSubQueryExpression : public TastNode {
    TAST_CLASS(TSQLSubQueryExpression, TastNode)
public:
    using TastNode::TastNode;

    std::string OperatorText = "Union";
    bool OperatorAll = false;

    // Also points the names of the copy that were bound to sources inside the original at the
    // copy's own sources, so the copy does not depend on the original.
    std::unique_ptr<TastNode> Clone() const override;
    void Assign(const TastExtender& source) override;
    // The operator keyword, then All when set.
    void WriteOperator(TSQLBuilder& builder) const;
    // WriteOperator as one line of text (the union navigation bar's caption).
    std::string GetOperatorSQL() const;
};

// One SELECT block. Children: SelectItems, FromClause, Where, GroupBy, Having, OrderBy (those
// present); Mode is owned but not listed.
class TSQLSubQuerySelectExpression : public TSQLSubQueryExpression {
    TAST_CLASS(TSQLSubQuerySelectExpression, TSQLSubQueryExpression)
public:
    explicit TSQLSubQuerySelectExpression(TznBaseSyntaxProvider* provider);
    ~TSQLSubQuerySelectExpression() override;

    std::unique_ptr<TSQLSubQuerySelectMode> Mode;
    std::unique_ptr<TSQLSelectItems> SelectItems;
    std::unique_ptr<TSQLFromClause> FromClause;
    std::unique_ptr<TSQLExpressionItem> Where;
    std::unique_ptr<TSQLGroupByList> GroupBy;
    std::unique_ptr<TSQLExpressionItem> Having;
    // The block's own ORDER BY; the parser and the designer put ORDER BY on the statement.
    std::unique_ptr<TSQLOrderByClause> OrderBy;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // Adds the block's plain FROM sources to the end of the scope, binds the children, then
    // takes the sources off again: the innermost block's sources come last.
    void BindReferences(TSQLSourceScope& scope) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// A list of union members; used directly for a bracketed union group.
class TSQLSubQueryExpressions : public TSQLSubQueryExpression {
    TAST_CLASS(TSQLSubQueryExpressions, TSQLSubQueryExpression)
public:
    using TSQLSubQueryExpression::TSQLSubQueryExpression;

    // A bad index throws EListError.
    virtual TSQLSubQueryExpression* GetItems(int index) const;
    virtual int GetCount() const;
    // Appends; the list owns the member. Returns its index.
    virtual int Add(std::unique_ptr<TSQLSubQueryExpression> member);
    // Removes and frees the member (nothing when it is not one).
    virtual void Remove(TSQLSubQueryExpression* member);
    virtual void Delete(int index);
    // Removes without freeing; the caller owns the result (nullptr when not a member).
    virtual std::unique_ptr<TSQLSubQueryExpression> Extract(TSQLSubQueryExpression* member);
    virtual std::unique_ptr<TSQLSubQueryExpression> ExtractAt(int index);
    virtual void Clear();
    int IndexOf(const TSQLSubQueryExpression* member) const;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // The members; each after the first preceded by its operator, a union group bracketed.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

protected:
    TastOwnedList<TSQLSubQueryExpression> Members;
};

// A query expression with its ORDER BY: a sub-query, a derived table's query, and, as
// TSQLSelectStatement, a whole statement.
class TSQLSubSelectStatement : public TSQLSubQueryExpressions {
    TAST_CLASS(TSQLSubSelectStatement, TSQLSubQueryExpressions)
public:
    explicit TSQLSubSelectStatement(TznBaseSyntaxProvider* provider);
    ~TSQLSubSelectStatement() override;

    std::unique_ptr<TSQLOrderByClause> OrderBy;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLSelectStatement : public TSQLSubSelectStatement {
    TAST_CLASS(TSQLSelectStatement, TSQLSubSelectStatement)
public:
    using TSQLSubSelectStatement::TSQLSubSelectStatement;
};

// Stands for a sub-query held by the designer, which writes it through CreateStatement. The list
// operations and Assign are refused; it lists no children, so walks do not enter it; its clone
// is the ordinary statement CreateStatement gives.
class TSQLSubSelectStatementProxy : public TSQLSubSelectStatement {
    TAST_CLASS(TSQLSubSelectStatementProxy, TSQLSubSelectStatement)
public:
    // The designer's subclass is made by its TSQLProxyClass factory (provider, sub-query,
    // loader), which takes the sub-query and the loader over; the base keeps neither.
    explicit TSQLSubSelectStatementProxy(TznBaseSyntaxProvider* provider)
        : TSQLSubSelectStatement(provider) {}

    // A newly built statement for the sub-query; the caller owns it.
    virtual std::unique_ptr<TSQLSubSelectStatement> CreateStatement() const = 0;

    TSQLSubQueryExpression* GetItems(int index) const override;
    int GetCount() const override;
    int Add(std::unique_ptr<TSQLSubQueryExpression> member) override;
    void Remove(TSQLSubQueryExpression* member) override;
    void Delete(int index) override;
    std::unique_ptr<TSQLSubQueryExpression> Extract(TSQLSubQueryExpression* member) override;
    std::unique_ptr<TSQLSubQueryExpression> ExtractAt(int index) override;
    void Clear() override;
    void Assign(const TastExtender& source) override;

    void GetChildren(TastChildList&) override {}
    // Writes the statement CreateStatement gives with the same builder and format.
    void GenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
    std::unique_ptr<TastNode> Clone() const override;
};

// The TSQLProxyClass of a proxy class T constructible as T(provider, sub-query, loader).
template <class T>
TSQLProxyClass ProxyClassOf() {
    return [](TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLSubSelectStatement> subQuery,
              TInternalSubqueriesLoader* loader) -> std::unique_ptr<TSQLSubSelectStatementProxy> {
        return NewNode<T>(provider, std::move(subQuery), loader);
    };
}

// The error the proxy raises for an operation it refuses.
class EznProxyError : public std::logic_error {
public:
    explicit EznProxyError(const std::string& operation)
        : std::logic_error(operation + " can't be called with TSQLSubSelectStatementProxy") {}
};
