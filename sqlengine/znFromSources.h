// FROM clauses: the sources (table or view names, derived tables, function calls, bracketed join
// groups), the join kinds that connect a source to the ones before it, how a FROM clause is
// written under the FROM layout options, and how each source asks the metadata provider for its
// column names, which the binding of unqualified columns relies on.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlengine/znNames.h"

class TSQLExpressionItem;
class TSQLFunction;
class TSQLSubQueryExpressions;

using TSQLFieldNames = std::vector<std::string>;

// ---- join kinds ----

// How a source is joined to the sources before it. The base writes nothing.
class TSQLJoinKind : public TastNode {
    TAST_CLASS(TSQLJoinKind, TastNode)
public:
    explicit TSQLJoinKind(TznBaseSyntaxProvider* provider) : TastNode(provider) {}
    // Whether every row of the sources before the join survives it.
    virtual bool KeepsAllLeftRows() const { return false; }
    // Whether every row of the joined source survives it.
    virtual bool KeepsAllRightRows() const { return false; }
};

class TSQLJoinKindCross : public TSQLJoinKind {
    TAST_CLASS(TSQLJoinKindCross, TSQLJoinKind)
public:
    using TSQLJoinKind::TSQLJoinKind;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLJoinKindInner : public TSQLJoinKind {
    TAST_CLASS(TSQLJoinKindInner, TSQLJoinKind)
public:
    using TSQLJoinKind::TSQLJoinKind;
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// Base of the outer joins: remembers whether the word Outer was written.
class TSQLJoinKindOuter : public TSQLJoinKind {
    TAST_CLASS(TSQLJoinKindOuter, TSQLJoinKind)
public:
    explicit TSQLJoinKindOuter(TznBaseSyntaxProvider* provider, bool outerWord = false)
        : TSQLJoinKind(provider), OuterWord(outerWord) {}
    bool OuterWord;
    void Assign(const TastExtender& source) override;

protected:
    // side, [Outer], Join
    void WriteOuterJoin(TSQLBuilder& builder, const char* side) const;
};

class TSQLJoinKindLeft : public TSQLJoinKindOuter {
    TAST_CLASS(TSQLJoinKindLeft, TSQLJoinKindOuter)
public:
    using TSQLJoinKindOuter::TSQLJoinKindOuter;
    bool KeepsAllLeftRows() const override { return true; }
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLJoinKindRight : public TSQLJoinKindOuter {
    TAST_CLASS(TSQLJoinKindRight, TSQLJoinKindOuter)
public:
    using TSQLJoinKindOuter::TSQLJoinKindOuter;
    bool KeepsAllRightRows() const override { return true; }
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

class TSQLJoinKindFull : public TSQLJoinKindOuter {
    TAST_CLASS(TSQLJoinKindFull, TSQLJoinKindOuter)
public:
    using TSQLJoinKindOuter::TSQLJoinKindOuter;
    bool KeepsAllLeftRows() const override { return true; }
    bool KeepsAllRightRows() const override { return true; }
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// ---- sources ----

// One source of a FROM clause, with how it is joined to the sources before it.
// Children: Alias, OnCondition, JoinKind (those present), then those of the subclass.
class TSQLFromSource : public TastNode {
    TAST_CLASS(TSQLFromSource, TastNode)
public:
    explicit TSQLFromSource(TznBaseSyntaxProvider* provider);
    ~TSQLFromSource() override;

    // The names bound to this source; declared first so it is destroyed last, after every
    // child name has left it, and then clears the names bound from elsewhere.
    TSQLBoundNames BoundNames;
    // The source's column names, filled by LoadFieldList.
    TSQLFieldNames FieldNames;
    // Why the metadata provider gave no field list, in its words, when the tree's metadata was
    // loaded (LoadMetadata); empty when it gave one.
    std::string FieldListError;
    // nullptr: joined by a comma.
    std::unique_ptr<TSQLJoinKind> JoinKind;
    // Written after On.
    std::unique_ptr<TSQLExpressionItem> OnCondition;
    // TSQLAliasObjectAlias (name) or TSQLAliasObjectAsAlias (As name).
    std::unique_ptr<TSQLAlias> Alias;

    // The alias text; empty when there is none.
    std::string GetAliasText() const;

    // Fills FieldNames from the metadata provider's column names of "select * from " and the
    // source with its alias, and empties FieldListError. Failures propagate (the derived table
    // records them in FieldListError instead).
    virtual void LoadFieldList(TznBaseMetadataProvider* metadata);
    // The source without its alias.
    virtual void GenerateSourceSQL(TSQLBuilder& builder,
                                   const TSQLBuilderSelectFormat& format) const = 0;
    // GenerateSourceSQL as one line of text (the designer's datasource caption).
    std::string GetSourceSQL() const;

    // Also points the names inside the copy that were bound to sources inside the original at
    // the copy's own sources.
    std::unique_ptr<TastNode> Clone() const override;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // Loads the children first (derived tables inside), then this source's field list unless
    // it is a join group. A field list the provider refuses (a runtime error) is left empty
    // and its error kept in FieldListError: the source keeps its place in the statement,
    // marked, whatever the database says of it.
    void LoadMetadata(TznBaseMetadataProvider* metadata) override;
    // GenerateSourceSQL, then the alias.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

protected:
    // A soft break and the alias, when there is one.
    void WriteAlias(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const;
};

// A table, view or procedure named by a dotted name.
class TSQLFromObject : public TSQLFromSource {
    TAST_CLASS(TSQLFromObject, TSQLFromSource)
public:
    explicit TSQLFromObject(TznBaseSyntaxProvider* provider);
    ~TSQLFromObject() override;

    std::unique_ptr<TSQLDatabaseObject> ObjectName;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // The name's own parts, whatever the name is bound to.
    void GenerateSourceSQL(TSQLBuilder& builder,
                           const TSQLBuilderSelectFormat& format) const override;
};

// A derived table: a bracketed query, its alias and optionally its column names, q (x, y).
class TSQLFromQuery : public TSQLFromSource {
    TAST_CLASS(TSQLFromQuery, TSQLFromSource)
public:
    explicit TSQLFromQuery(TznBaseSyntaxProvider* provider);
    ~TSQLFromQuery() override;

    // The derived table's column names given after its alias; written back after the alias.
    std::vector<std::string> ColumnAliases;
    // A statement or a proxy for one.
    std::unique_ptr<TSQLSubSelectStatement> Query;

    // Copies the column names too, so a clone writes the same text.
    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                              TSQLProxyClass proxyClass) override;
    // With column names after the alias: exactly those names, and the provider is not asked.
    // Otherwise only for a simple query; a failure is kept in FieldListError and leaves the
    // list as the provider left it.
    void LoadFieldList(TznBaseMetadataProvider* metadata) override;
    // "(", the query with the builder's FROM sub-query format, ")".
    void GenerateSourceSQL(TSQLBuilder& builder,
                           const TSQLBuilderSelectFormat& format) const override;
    // The source, the alias, and the column names in brackets when there is an alias.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;
};

// A function call used as a source.
class TSQLFromFunction : public TSQLFromSource {
    TAST_CLASS(TSQLFromFunction, TSQLFromSource)
public:
    explicit TSQLFromFunction(TznBaseSyntaxProvider* provider);
    ~TSQLFromFunction() override;

    std::unique_ptr<TSQLFunction> FunctionCall;

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    void GenerateSourceSQL(TSQLBuilder& builder,
                           const TSQLBuilderSelectFormat& format) const override;
};

// Sources joined together: inside another item a bracketed join group; as TSQLFromClause the
// FROM clause of a SELECT block.
class TSQLFromItem : public TSQLFromSource {
    TAST_CLASS(TSQLFromItem, TSQLFromSource)
public:
    explicit TSQLFromItem(TznBaseSyntaxProvider* provider);
    ~TSQLFromItem() override;

    // A group read as one FROM object («(a join b on x)», «(a, b)»): written on its own it
    // writes its brackets, so its text reads back as a FROM object. Inside another item the
    // brackets are written once either way.
    bool Bracketed = false;

    // Appends; the item owns the source. Returns its index.
    int Add(std::unique_ptr<TSQLFromSource> source);
    TSQLFromSource* GetItem(int index) const;
    int GetCount() const { return int(Sources.size()); }
    int IndexOf(const TSQLFromSource* source) const;
    // Removes without freeing; the caller owns the result (nullptr when not a source here).
    std::unique_ptr<TSQLFromSource> Extract(TSQLFromSource* source);
    std::unique_ptr<TSQLFromSource> ExtractAt(int index);
    // Inserts at the index (0..count); the item owns the source.
    void Insert(int index, std::unique_ptr<TSQLFromSource> source);

    void Assign(const TastExtender& source) override;
    void GetChildren(TastChildList& list) override;
    // A join group has no field list of its own.
    void LoadFieldList(TznBaseMetadataProvider*) override {}
    // The sources with their connectors and ON conditions under the FROM layout options.
    void GenerateSourceSQL(TSQLBuilder& builder,
                           const TSQLBuilderSelectFormat& format) const override;
    // As GenerateSourceSQL: the alias of a join group is never written.
    void DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

private:
    TastOwnedList<TSQLFromSource> Sources;
};

class TSQLFromClause : public TSQLFromItem {
    TAST_CLASS(TSQLFromClause, TSQLFromItem)
public:
    using TSQLFromItem::TSQLFromItem;
};

// After copy was cloned from original: every name inside the copy bound to a FROM source inside
// the original is bound to the source at the same place in the copy instead.
void RebindCopiedNames(TastExtender& original, TastExtender& copy);

// Appends to the list every source of the item that is not itself a join group, depth first in
// FROM order.
void CollectFromSources(const TSQLFromItem& item, std::vector<TSQLFromSource*>& list);
// Whether the item holds at least one source that is not a join group, at any depth.
bool HasPlainSource(const TSQLFromItem& item);
// Whether every member, in order, is simple: a bracketed group whose members are simple, or a
// SELECT block with a non-empty select list and a FROM clause holding a plain source. An empty
// member list is simple.
bool IsSimpleQuery(const TSQLSubQueryExpressions& query);
