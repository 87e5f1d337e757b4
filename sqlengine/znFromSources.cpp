// FROM sources and join kinds: their text, their field lists, cloning and the source walks.
#include "sqlengine/znFromSources.h"

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sqlengine/znExpressions.h"
#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znStatements.h"
#include "sqlengine/znSyntaxProvider.h"

// ---- join kinds ----

void TSQLJoinKindCross::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    // The two keywords are separated by a soft break so the builder may wrap between them. The ON
    // condition is not written by any join kind; TSQLFromItem writes it after the joined source.
    builder.WriteKeyword("Cross");
    builder.SoftBreak(3);
    builder.WriteKeyword("Join");
}

void TSQLJoinKindInner::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    builder.WriteKeyword("Inner");
    builder.SoftBreak(3);
    builder.WriteKeyword("Join");
}

void TSQLJoinKindOuter::Assign(const TastExtender& source) {
    TSQLJoinKind::Assign(source);
    // OuterWord is copied only from another outer join kind; assigning from any other join kind
    // leaves it unchanged.
    if (auto* src = AstCast<TSQLJoinKindOuter>(source)) OuterWord = src->OuterWord;
}

// With side "Left", this writes "Left Outer Join" when OuterWord is set and "Left Join" otherwise;
// Right and Full follow the same pattern.
void TSQLJoinKindOuter::WriteOuterJoin(TSQLBuilder& builder, const char* side) const {
    builder.WriteKeyword(side);
    if (OuterWord) {
        builder.SoftBreak(3);
        builder.WriteKeyword("Outer");
    }
    builder.SoftBreak(3);
    builder.WriteKeyword("Join");
}

void TSQLJoinKindLeft::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    WriteOuterJoin(builder, "Left");
}

void TSQLJoinKindRight::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    WriteOuterJoin(builder, "Right");
}

void TSQLJoinKindFull::DoGenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    WriteOuterJoin(builder, "Full");
}

// ---- TSQLFromSource ----

TSQLFromSource::TSQLFromSource(TznBaseSyntaxProvider* provider) : TastNode(provider) {}
TSQLFromSource::~TSQLFromSource() = default;

std::string TSQLFromSource::GetAliasText() const { return Alias ? Alias->Text : std::string(); }

// Both fields are emptied before the provider is asked, so a null provider leaves an empty list
// and no error. Exceptions from GetFieldNames are not caught here; LoadMetadata decides which of
// them to keep.
void TSQLFromSource::LoadFieldList(TznBaseMetadataProvider* metadata) {
    FieldNames.clear();
    FieldListError.clear();
    if (metadata) metadata->GetFieldNames("select * from " + GetSQL(false), FieldNames);
}

std::string TSQLFromSource::GetSourceSQL() const {
    // This goes through GenerateSourceSQL rather than DoGenerateSQL, so the caption never includes
    // the alias.
    return OneLineText(SyntaxProvider,
                       [this](TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) {
                           GenerateSourceSQL(builder, format);
                       });
}

std::unique_ptr<TastNode> TSQLFromSource::Clone() const {
    // The copy is built first and then its bound names are repointed. The const_cast is needed
    // because RebindCopiedNames takes non-const references and calls the non-const GetChildren on
    // the original.
    std::unique_ptr<TastNode> copy = TastNode::Clone();
    RebindCopiedNames(const_cast<TSQLFromSource&>(*this), *copy);
    return copy;
}

void TSQLFromSource::Assign(const TastExtender& source) {
    TastNode::Assign(source);
    if (auto* src = AstCast<TSQLFromSource>(source)) {
        // The field list and its error are copied with the other fields, so a clone does not need
        // its metadata reloaded. BoundNames is not copied here; Clone repoints the copy's names
        // afterwards.
        FieldNames = src->FieldNames;
        FieldListError = src->FieldListError;
        JoinKind = CloneNode(src->JoinKind.get());
        OnCondition = CloneNode(src->OnCondition.get());
        Alias = CloneNode(src->Alias.get());
    }
}

// RebindCopiedNames pairs the children of the original and the copy by position, so this order
// must be the same for both trees. Absent children are skipped, not pushed as null.
void TSQLFromSource::GetChildren(TastChildList& list) {
    TastNode::GetChildren(list);
    if (Alias) list.push_back(Alias.get());
    if (OnCondition) list.push_back(OnCondition.get());
    if (JoinKind) list.push_back(JoinKind.get());
}

void TSQLFromSource::LoadMetadata(TznBaseMetadataProvider* metadata) {
    // Children load before this source's own field list. For a join group, LoadFieldList is an
    // empty override, so only its children are described.
    TastNode::LoadMetadata(metadata);
    try {
        LoadFieldList(metadata);
    } catch (const std::bad_alloc&) {
        // Catch order matters: bad_alloc and logic_error both derive from std::exception, so
        // moving them below that handler would swallow them. Exceptions not derived from
        // std::exception are not caught and propagate.
        throw;
    } catch (const std::logic_error&) {
        throw;  // a fault of the program (a provider without field lists), not of the database
    } catch (const std::exception& e) {
        // A source the database cannot describe (a function it reads otherwise, a view it
        // cannot open now) stays where the user wrote it; its columns bind by qualifier only.
        FieldNames.clear();
        FieldListError = e.what();
    }
}

void TSQLFromSource::WriteAlias(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const {
    // With no alias, nothing is written, not even the soft break.
    if (!Alias) return;
    builder.SoftBreak(3);
    Alias->GenerateSQL(builder, format);
}

void TSQLFromSource::DoGenerateSQL(TSQLBuilder& builder,
                                   const TSQLBuilderSelectFormat& format) const {
    GenerateSourceSQL(builder, format);
    WriteAlias(builder, format);
}

// ---- TSQLFromObject ----

TSQLFromObject::TSQLFromObject(TznBaseSyntaxProvider* provider) : TSQLFromSource(provider) {}
TSQLFromObject::~TSQLFromObject() = default;

void TSQLFromObject::Assign(const TastExtender& source) {
    TSQLFromSource::Assign(source);
    if (auto* src = AstCast<TSQLFromObject>(source))
        ObjectName = CloneNode(src->ObjectName.get());
}

void TSQLFromObject::GetChildren(TastChildList& list) {
    TSQLFromSource::GetChildren(list);
    if (ObjectName) list.push_back(ObjectName.get());
}

void TSQLFromObject::GenerateSourceSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    // A missing ObjectName writes nothing, leaving only whatever alias follows.
    if (ObjectName) ObjectName->GenerateNameSQL(builder);
}

// ---- TSQLFromQuery ----

TSQLFromQuery::TSQLFromQuery(TznBaseSyntaxProvider* provider) : TSQLFromSource(provider) {}
TSQLFromQuery::~TSQLFromQuery() = default;

void TSQLFromQuery::Assign(const TastExtender& source) {
    TSQLFromSource::Assign(source);
    if (auto* src = AstCast<TSQLFromQuery>(source)) {
        ColumnAliases = src->ColumnAliases;
        Query = CloneNode(src->Query.get());
    }
}

void TSQLFromQuery::GetChildren(TastChildList& list) {
    TSQLFromSource::GetChildren(list);
    if (Query) list.push_back(Query.get());
}

void TSQLFromQuery::ReplaceOwnSubqueries(TInternalSubqueriesLoader* loader,
                                         TSQLProxyClass proxyClass) {
    // Ownership of the old query passes to proxyClass, which returns its replacement. Nothing
    // happens when either the query or proxyClass is null.
    if (Query && proxyClass) Query = proxyClass(SyntaxProvider, std::move(Query), loader);
}

void TSQLFromQuery::LoadFieldList(TznBaseMetadataProvider* metadata) {
    FieldNames.clear();
    FieldListError.clear();
    // Column names after the alias are the derived table's field names; no query is needed,
    // and some databases cannot run that form at all.
    if (!ColumnAliases.empty()) {
        // For example, q (x, y) gives FieldNames {x, y}, whatever the query itself selects.
        FieldNames = ColumnAliases;
        return;
    }
    // With no provider or no query, the result is an empty list and no error.
    if (!metadata || !Query) return;
    // A derived table the database cannot describe simply has no field list; its columns
    // then bind only when qualified by its alias.
    try {
        // A query that is not simple is never sent to the provider; its list and error both stay
        // empty. Unlike the base class, every failure except bad_alloc is recorded here, logic
        // errors and non-standard exceptions included. As a result, LoadMetadata only ever sees
        // bad_alloc from this override.
        if (IsSimpleQuery(*Query))
            metadata->GetFieldNames("select * from " + GetSQL(false), FieldNames);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        FieldListError = e.what();
    } catch (...) {
        FieldListError = "The database cannot describe the derived table.";
    }
}

void TSQLFromQuery::GenerateSourceSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat&) const {
    builder.WriteSymbol("(");
    // The inner query uses the builder's FROM sub-query format, not the format passed in.
    if (Query) Query->GenerateSQL(builder, builder.FromSubQueryFormat());
    builder.WriteSymbol(")");
}

void TSQLFromQuery::DoGenerateSQL(TSQLBuilder& builder,
                                  const TSQLBuilderSelectFormat& format) const {
    TSQLFromSource::DoGenerateSQL(builder, format);
    // Column names are written only when there is an alias. For example, alias q with names x, y
    // gives "(...) q (x, y)"; without an alias, the names are left out of the text.
    if (!Alias || ColumnAliases.empty()) return;
    builder.SoftBreak(3);
    builder.WriteSymbol("(");
    for (size_t i = 0; i < ColumnAliases.size(); ++i) {
        if (i > 0) {
            builder.WriteSymbol(",");
            builder.SoftBreak(3);
        }
        builder.WriteIdentifier(ColumnAliases[i], SyntaxProvider);
    }
    builder.WriteSymbol(")");
}

// ---- TSQLFromFunction ----

TSQLFromFunction::TSQLFromFunction(TznBaseSyntaxProvider* provider) : TSQLFromSource(provider) {}
TSQLFromFunction::~TSQLFromFunction() = default;

void TSQLFromFunction::Assign(const TastExtender& source) {
    TSQLFromSource::Assign(source);
    if (auto* src = AstCast<TSQLFromFunction>(source))
        FunctionCall = CloneNode(src->FunctionCall.get());
}

void TSQLFromFunction::GetChildren(TastChildList& list) {
    TSQLFromSource::GetChildren(list);
    if (FunctionCall) list.push_back(FunctionCall.get());
}

void TSQLFromFunction::GenerateSourceSQL(TSQLBuilder& builder,
                                         const TSQLBuilderSelectFormat& format) const {
    // Unlike TSQLFromQuery, the call is written with the caller's format.
    if (FunctionCall) FunctionCall->GenerateSQL(builder, format);
}

// ---- TSQLFromItem ----

TSQLFromItem::TSQLFromItem(TznBaseSyntaxProvider* provider) : TSQLFromSource(provider) {}
TSQLFromItem::~TSQLFromItem() = default;

int TSQLFromItem::Add(std::unique_ptr<TSQLFromSource> source) {
    return AppendOwned(Sources, std::move(source));
}

TSQLFromSource* TSQLFromItem::GetItem(int index) const {
    // The bad index is carried in the EListError.
    if (index < 0 || index >= GetCount()) throw EListError(index);
    return Sources[size_t(index)].get();
}

int TSQLFromItem::IndexOf(const TSQLFromSource* source) const {
    for (size_t i = 0; i < Sources.size(); ++i)
        if (Sources[i].get() == source) return int(i);
    return -1;
}

std::unique_ptr<TSQLFromSource> TSQLFromItem::Extract(TSQLFromSource* source) {
    int i = IndexOf(source);
    // A source that is not directly in this item gives nullptr, and the list is left untouched.
    return i < 0 ? nullptr : ExtractAt(i);
}

std::unique_ptr<TSQLFromSource> TSQLFromItem::ExtractAt(int index) {
    // GetItem is called only for its bounds check, so an out-of-range index throws before anything
    // is moved.
    GetItem(index);
    std::unique_ptr<TSQLFromSource> source = std::move(Sources[size_t(index)]);
    Sources.erase(Sources.begin() + index);
    return source;
}

void TSQLFromItem::Insert(int index, std::unique_ptr<TSQLFromSource> source) {
    // Unlike GetItem, index equal to the count is accepted here and appends.
    if (index < 0 || index > GetCount()) throw EListError(index);
    Sources.insert(Sources.begin() + index, std::move(source));
}

void TSQLFromItem::Assign(const TastExtender& source) {
    TSQLFromSource::Assign(source);
    if (auto* src = AstCast<TSQLFromItem>(source)) {
        Bracketed = src->Bracketed;
        // Cloned sources are appended after any that the item already holds.
        for (const auto& s : src->Sources) Sources.push_back(CloneNode(s.get()));
    }
}

void TSQLFromItem::GetChildren(TastChildList& list) {
    TSQLFromSource::GetChildren(list);
    for (const auto& s : Sources) list.push_back(s.get());
}

void TSQLFromItem::GenerateSourceSQL(TSQLBuilder& builder,
                                     const TSQLBuilderSelectFormat& format) const {
    // The first source has no connector. A later source with a JoinKind gets a break (per
    // NewLineAfterDatasource), the join words, then a break (per NewLineAfterJoin). One without a
    // JoinKind gets a comma, then a break (per NewLineAfterDatasource).
    const TSQLBuilderFromClauseFormat& from = format.FromClauseFormat();
    for (size_t i = 0; i < Sources.size(); ++i) {
        const TSQLFromSource& source = *Sources[i];
        if (i > 0) {
            if (source.JoinKind) {
                builder.Break(from.NewLineAfterDatasource(), 1);
                source.JoinKind->GenerateSQL(builder, format);
                builder.Break(from.NewLineAfterJoin(), 1);
            } else {
                builder.WriteSymbol(",");
                builder.Break(from.NewLineAfterDatasource(), 1);
            }
        }
        // A group that brackets itself is not bracketed again. Asked of the class reference:
        // a dynamic_cast per source weighed on writing.
        const bool group = source.ClassType().InheritsFrom(TSQLFromItem::StaticClass()) &&
                           !static_cast<const TSQLFromItem&>(source).Bracketed;
        // For an unbracketed nested group, the brackets are written here. A Bracketed group writes
        // its own in DoGenerateSQL, so either way exactly one pair appears.
        if (group) builder.WriteSymbol("(");
        // The indent is pushed and popped around each source, so every push has a matching pop.
        builder.PushIndentDelta(format.IndentInPart());
        source.GenerateSQL(builder, format);
        builder.PopIndentDelta();
        if (group) builder.WriteSymbol(")");
        // The ON condition follows the source and any brackets written here. It is indented by the
        // join-condition format's nested-condition setting, not by IndentInPart.
        if (source.OnCondition) {
            builder.SoftBreak(3);
            builder.WriteKeyword("On");
            builder.SoftBreak(3);
            builder.PushIndentDelta(from.JoinConditionFormat().IndentNestedConditions());
            source.OnCondition->GenerateConditionSQL(builder, format, from.JoinConditionFormat(),
                                                     0);
            builder.PopIndentDelta();
        }
    }
}

void TSQLFromItem::DoGenerateSQL(TSQLBuilder& builder,
                                 const TSQLBuilderSelectFormat& format) const {
    // WriteAlias is never called, so any alias on a join group is dropped from the text.
    if (Bracketed) builder.WriteSymbol("(");
    GenerateSourceSQL(builder, format);
    if (Bracketed) builder.WriteSymbol(")");
}

// ---- walks over sources ----

void CollectFromSources(const TSQLFromItem& item, std::vector<TSQLFromSource*>& list) {
    // Groups are descended into but never added themselves. For example, a, (b join c) gives [a,
    // b, c].
    for (int i = 0; i < item.GetCount(); ++i) {
        TSQLFromSource* source = item.GetItem(i);
        if (auto* group = AstCast<TSQLFromItem>(source))
            CollectFromSources(*group, list);
        else
            list.push_back(source);
    }
}

bool HasPlainSource(const TSQLFromItem& item) {
    for (int i = 0; i < item.GetCount(); ++i) {
        auto* group = AstCast<TSQLFromItem>(item.GetItem(i));
        // This returns true at the first non-group source found at any depth. An empty item, or
        // one holding only groups that are empty in turn, gives false.
        if (!group || HasPlainSource(*group)) return true;
    }
    return false;
}

bool IsSimpleQuery(const TSQLSubQueryExpressions& query) {
    // A proxy's query is the statement it stands for.
    if (auto* proxy = AstCast<TSQLSubSelectStatementProxy>(&query)) {
        // The created statement is owned here and freed on return. A null statement counts as not
        // simple.
        std::unique_ptr<TSQLSubSelectStatement> statement = proxy->CreateStatement();
        return statement && IsSimpleQuery(*statement);
    }
    // Each member must pass: a nested group is checked recursively, a SELECT block needs a
    // non-empty select list and a FROM clause with a plain source, and any other member kind
    // fails. With no members, the query is simple.
    for (int i = 0; i < query.GetCount(); ++i) {
        const TSQLSubQueryExpression* member = query.GetItems(i);
        if (auto* group = AstCast<TSQLSubQueryExpressions>(member)) {
            if (!IsSimpleQuery(*group)) return false;
        } else if (auto* block = AstCast<TSQLSubQuerySelectExpression>(member)) {
            if (!block->SelectItems || block->SelectItems->GetCount() == 0) return false;
            if (!block->FromClause || !HasPlainSource(*block->FromClause)) return false;
        } else {
            return false;
        }
    }
    return true;
}

void RebindCopiedNames(TastExtender& original, TastExtender& copy) {
    // One walk over both trees side by side pairs their FROM sources and gathers the copy's
    // bound names, in the copy's tree order; the names are rebound once every pair is known.
    // Where the shapes part, the copy's side is still searched for names. The walk keeps its
    // own stack: a chain of binary operations nests without bound.
    std::vector<std::pair<TSQLFromSource*, TSQLFromSource*>> sources;
    std::vector<TSQLDatabaseObject*> names;
    // Each entry pairs an original node with its copy. The original side becomes nullptr once the
    // two shapes part, so only the copy is searched below that point.
    std::vector<std::pair<TastExtender*, TastExtender*>> pending{{&original, &copy}};
    TastChildList a, b;
    while (!pending.empty()) {
        auto [from, to] = pending.back();
        pending.pop_back();
        // Names are gathered from the copy side only, and only when they are bound to some source.
        if (auto* name = AstCast<TSQLDatabaseObject>(to); name && name->GetBoundSource())
            names.push_back(name);
        // A class mismatch ends pairing for this node and everything beneath it.
        if (from && &from->ClassType() != &to->ClassType()) from = nullptr;
        if (from)
            if (auto* source = AstCast<TSQLFromSource>(from))
                sources.emplace_back(source, static_cast<TSQLFromSource*>(to));
        a.clear();
        b.clear();
        if (from) from->GetChildren(a);
        to->GetChildren(b);
        // Children pair by index only when both lists have the same length. Otherwise the copy's
        // children are pushed with null originals.
        const bool paired = from && a.size() == b.size();
        // Children are pushed in reverse so they pop in tree order. Null children are skipped.
        for (size_t i = b.size(); i-- > 0;)
            if (b[i]) pending.emplace_back(paired ? a[i] : nullptr, b[i]);
    }
    if (sources.empty()) return;
    // Sorted by the original source, the first pair of an original first.
    std::stable_sort(sources.begin(), sources.end(),
                     [](const auto& x, const auto& y) { return std::less<>()(x.first, y.first); });
    for (TSQLDatabaseObject* name : names) {
        TSQLFromSource* bound = name->GetBoundSource();
        auto hit = std::lower_bound(sources.begin(), sources.end(), bound,
                                    [](const auto& pair, TSQLFromSource* key) {
                                        return std::less<>()(pair.first, key);
                                    });
        // A name bound to a source outside the original tree finds no pair and keeps its binding.
        if (hit != sources.end() && hit->first == bound) name->SetBoundSource(hit->second);
    }
}

