// Statements, union members, SELECT blocks, select lists, GROUP BY, ORDER BY and the proxy.
#include "sqlengine/znStatements.h"

#include "sqlengine/znSourceScope.h"

#include "sqlengine/znSyntaxProvider.h"

// ---- select modes ----

void TSQLSubQuerySelectModeAll::DoGenerateSQL(TSQLBuilder& builder,
                                              const TSQLBuilderSelectFormat&) const {
    // Writes only the keyword; the block has written Select before it and writes the list after
    // it.
    builder.SoftBreak(3);
    builder.WriteKeyword("All");
}

void TSQLSubQuerySelectModeDistinct::DoGenerateSQL(TSQLBuilder& builder,
                                                   const TSQLBuilderSelectFormat&) const {
    builder.SoftBreak(3);
    builder.WriteKeyword("Distinct");
}

// ---- select items ----

void TSQLSelectItemAllColumns::DoGenerateSQL(TSQLBuilder& builder,
                                             const TSQLBuilderSelectFormat&) const {
    // The unqualified star; a qualified one is TSQLSelectItemAllTableColumns.
    builder.WriteSymbol("*");
}

TSQLSelectItemAllTableColumns::TSQLSelectItemAllTableColumns(TznBaseSyntaxProvider* provider)
    : TSQLSelectItem(provider) {}
TSQLSelectItemAllTableColumns::~TSQLSelectItemAllTableColumns() = default;

void TSQLSelectItemAllTableColumns::Assign(const TastExtender& source) {
    // The base copies its part first; the object name is cloned only when the source is of this
    // class, otherwise it is left as it was.
    TSQLSelectItem::Assign(source);
    if (auto* src = AstCast<TSQLSelectItemAllTableColumns>(source))
        ObjectName = CloneNode(src->ObjectName.get());
}

void TSQLSelectItemAllTableColumns::GetChildren(TastChildList& list) {
    TSQLSelectItem::GetChildren(list);
    // Listing the name lets walks, binding among them, reach it.
    if (ObjectName) list.push_back(ObjectName.get());
}

void TSQLSelectItemAllTableColumns::DoGenerateSQL(TSQLBuilder& builder,
                                                  const TSQLBuilderSelectFormat& format) const {
    // Without a name only .* is written.
    if (ObjectName) ObjectName->GenerateSQL(builder, format);
    builder.WriteSymbol(".*");
}

TSQLSelectItemExpression::TSQLSelectItemExpression(TznBaseSyntaxProvider* provider)
    : TSQLSelectItem(provider) {}
TSQLSelectItemExpression::~TSQLSelectItemExpression() = default;

void TSQLSelectItemExpression::Assign(const TastExtender& source) {
    TSQLSelectItem::Assign(source);
    if (auto* src = AstCast<TSQLSelectItemExpression>(source)) {
        Alias = CloneNode(src->Alias.get());
        Expression = CloneNode(src->Expression.get());
    }
}

void TSQLSelectItemExpression::GetChildren(TastChildList& list) {
    TSQLSelectItem::GetChildren(list);
    if (Expression) list.push_back(Expression.get());
    if (Alias) list.push_back(Alias.get());
}

void TSQLSelectItemExpression::DoGenerateSQL(TSQLBuilder& builder,
                                             const TSQLBuilderSelectFormat& format) const {
    // The alias kind picks the layout: a TSQLAliasAliasEqualsObject, or a subclass, gives
    // name=expression; any other alias follows the expression after a soft break, as in a + b x.
    const bool before =
        Alias && Alias->ClassType().InheritsFrom(TSQLAliasAliasEqualsObject::StaticClass());
    if (before) {
        Alias->GenerateSQL(builder, format);
        builder.WriteSymbol("=");
    }
    if (Expression) Expression->GenerateSQL(builder, format);
    if (Alias && !before) {
        builder.SoftBreak(3);
        Alias->GenerateSQL(builder, format);
    }
}

TSQLSelectItem* TSQLSelectItems::GetItem(int index) const {
    // The cast holds because Add takes only select items.
    return static_cast<TSQLSelectItem*>(TastNodeWithList::GetItem(index));
}

void TSQLSelectItems::DoGenerateSQL(TSQLBuilder& builder,
                                    const TSQLBuilderSelectFormat& format) const {
    // The block has already written a soft break after Select; this adds a new line when part
    // keywords are followed by one.
    if (format.NewLineAfterPartKeywords()) builder.NewLine();
    const bool newLine = format.SelectListFormat().NewLineAfterItem();
    for (int i = 0; i < GetCount(); ++i) {
        if (i > 0) {
            builder.WriteSymbol(",");
            // After each comma, a break that is a new line when the select-list format's
            // NewLineAfterItem is set.
            builder.Break(newLine, 1);
        }
        Items[size_t(i)]->GenerateSQL(builder, format);
    }
}

// ---- ORDER BY ----

TSQLOrderByItem::TSQLOrderByItem(TznBaseSyntaxProvider* provider) : TastNode(provider) {}
TSQLOrderByItem::TSQLOrderByItem(TznBaseSyntaxProvider* provider,
                                 std::unique_ptr<TSQLExpressionItem> expression, bool descending)
    : TastNode(provider), Expression(std::move(expression)), Descending(descending) {}
TSQLOrderByItem::~TSQLOrderByItem() = default;

void TSQLOrderByItem::Assign(const TastExtender& source) {
    TastNode::Assign(source);
    if (auto* src = AstCast<TSQLOrderByItem>(source)) {
        Expression = CloneNode(src->Expression.get());
        // Descending is copied only from another ORDER BY item, like the expression.
        Descending = src->Descending;
    }
}

void TSQLOrderByItem::GetChildren(TastChildList& list) {
    TastNode::GetChildren(list);
    if (Expression) list.push_back(Expression.get());
}

void TSQLOrderByItem::DoGenerateSQL(TSQLBuilder& builder,
                                    const TSQLBuilderSelectFormat& format) const {
    if (Expression) Expression->GenerateSQL(builder, format);
    if (Descending) {
        builder.SoftBreak(3);
        builder.WriteKeyword("Desc");
    }
}

TSQLOrderByItem* TSQLOrderByClause::GetItem(int index) const {
    return static_cast<TSQLOrderByItem*>(TastNodeWithList::GetItem(index));
}

namespace {

// Order By, then the items, on a new line when the parts start new lines.
void WriteOrderBy(const TSQLOrderByClause& orderBy, TSQLBuilder& builder,
                  const TSQLBuilderSelectFormat& format) {
    // Shared by a SELECT block and a statement; the indent is pushed after By so wrapped items
    // indent within the part.
    builder.Break(format.MainPartsFromNewLine(), 1);
    builder.WriteKeyword("Order");
    builder.SoftBreak(3);
    builder.WriteKeyword("By");
    builder.SoftBreak(3);
    builder.PushIndentDelta(format.IndentInPart());
    orderBy.GenerateSQL(builder, format);
    builder.PopIndentDelta();
}

// A clause keyword's body starts a new line or follows after a space.
void BreakAfterPartKeyword(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) {
    if (format.NewLineAfterPartKeywords())
        builder.NewLine();
    else
        builder.SoftBreak(3);
}

// Shared by WHERE and HAVING, each passing its own condition format; the indent is pushed before
// the break so a body on a new line is indented.
void WriteCondition(const char* keyword, const TSQLExpressionItem& condition,
                    const TSQLBuilderConditionFormat& conditionFormat, TSQLBuilder& builder,
                    const TSQLBuilderSelectFormat& format) {
    builder.Break(format.MainPartsFromNewLine(), 1);
    builder.WriteKeyword(keyword);
    builder.PushIndentDelta(format.IndentInPart());
    BreakAfterPartKeyword(builder, format);
    condition.GenerateConditionSQL(builder, format, conditionFormat, 0);
    builder.PopIndentDelta();
}

}  // namespace

// ---- union members ----

std::unique_ptr<TastNode> TSQLSubQueryExpression::Clone() const {
    std::unique_ptr<TastNode> copy = TastNode::Clone();
    // RebindCopiedNames takes the original by non-const reference, hence the const_cast in this
    // const method.
    RebindCopiedNames(const_cast<TSQLSubQueryExpression&>(*this), *copy);
    return copy;
}

void TSQLSubQueryExpression::Assign(const TastExtender& source) {
    // Only the operator is copied here; subclasses copy their own clauses after calling this.
    TastNode::Assign(source);
    if (auto* src = AstCast<TSQLSubQueryExpression>(source)) {
        OperatorText = src->OperatorText;
        OperatorAll = src->OperatorAll;
    }
}

void TSQLSubQueryExpression::WriteOperator(TSQLBuilder& builder) const {
    builder.WriteKeyword(OperatorText);
    if (OperatorAll) {
        builder.SoftBreak(3);
        builder.WriteKeyword("All");
    }
}

std::string TSQLSubQueryExpression::GetOperatorSQL() const {
    return OneLineText(
        SyntaxProvider,
        [this](TSQLBuilder& builder, const TSQLBuilderSelectFormat&) { WriteOperator(builder); });
}

// ---- SELECT block ----

TSQLSubQuerySelectExpression::TSQLSubQuerySelectExpression(TznBaseSyntaxProvider* provider)
    : TSQLSubQueryExpression(provider) {}
TSQLSubQuerySelectExpression::~TSQLSubQuerySelectExpression() = default;

void TSQLSubQuerySelectExpression::Assign(const TastExtender& source) {
    TSQLSubQueryExpression::Assign(source);
    if (auto* src = AstCast<TSQLSubQuerySelectExpression>(source)) {
        // Mode is cloned although GetChildren does not list it.
        Mode = CloneNode(src->Mode.get());
        SelectItems = CloneNode(src->SelectItems.get());
        FromClause = CloneNode(src->FromClause.get());
        Where = CloneNode(src->Where.get());
        GroupBy = CloneNode(src->GroupBy.get());
        Having = CloneNode(src->Having.get());
        OrderBy = CloneNode(src->OrderBy.get());
    }
}

void TSQLSubQuerySelectExpression::GetChildren(TastChildList& list) {
    // Mode is left out, so walks and binding never reach it.
    TSQLSubQueryExpression::GetChildren(list);
    if (SelectItems) list.push_back(SelectItems.get());
    if (FromClause) list.push_back(FromClause.get());
    if (Where) list.push_back(Where.get());
    if (GroupBy) list.push_back(GroupBy.get());
    if (Having) list.push_back(Having.get());
    if (OrderBy) list.push_back(OrderBy.get());
}

namespace {

// Binds the names of a block's FROM clause, in two passes over its tree (groups nest, so the
// walk keeps its own stack): a derived table's query cannot see the sources of the block it
// stands in (among them the derived table itself), only those around the block, so it is bound
// before the block's sources enter the scope; everything else, ON conditions among it, sees
// them all.
void BindFromClause(TSQLFromItem& from, TSQLSourceScope& scope, bool derivedQueries) {
    // A derived table's query is bound in the first pass only, ON conditions and other non-source
    // children in the second pass only; sources themselves are never bound, only pushed so their
    // own children are examined.
    std::vector<TastExtender*> pending{&from};
    TastChildList children;
    while (!pending.empty()) {
        TastExtender* node = pending.back();
        pending.pop_back();
        children.clear();
        node->GetChildren(children);
        auto* derived = AstCast<TSQLFromQuery>(node);
        for (TastExtender* child : children) {
            if (!child) continue;
            // In the second pass a derived table's query is neither bound nor descended into.
            if (derived && child == derived->Query.get()) {
                if (derivedQueries) child->BindReferences(scope);
            } else if (AstCast<TSQLFromSource>(child)) {
                pending.push_back(child);
            } else if (!derivedQueries) {
                child->BindReferences(scope);
            }
        }
    }
}

}  // namespace

void TSQLSubQuerySelectExpression::BindReferences(TSQLSourceScope& scope) {
    // outer is the scope's size before the block's sources enter; the first pass runs with exactly
    // those sources.
    const size_t outer = scope.size();
    if (FromClause) BindFromClause(*FromClause, scope, true);
    // The block's sources leave the scope however the walk ends.
    struct Restore {
        // Built after the first pass, while the scope still has its outer size, so even a throw
        // while binding leaves the scope as the block found it.
        TSQLSourceScope& Scope;
        size_t Size;
        ~Restore() { Scope.Truncate(Size); }
    } restore{scope, outer};
    if (FromClause) {
        std::vector<TSQLFromSource*> sources;
        CollectFromSources(*FromClause, sources);
        // Appended last, the block's sources come before outer ones in VisitNamed, VisitQualifiers
        // and InnermostWithField, which all go innermost first.
        scope.Append(sources);
    }
    TastChildList children;
    GetChildren(children);
    for (TastExtender* child : children) {
        if (!child) continue;
        // The FROM clause gets its second pass here, in child order; the select list, WHERE, GROUP
        // BY, HAVING and ORDER BY bind normally, all seeing the block's sources.
        if (child == FromClause.get())
            BindFromClause(*FromClause, scope, false);
        else
            child->BindReferences(scope);
    }
}

void TSQLSubQuerySelectExpression::DoGenerateSQL(TSQLBuilder& builder,
                                                 const TSQLBuilderSelectFormat& format) const {
    builder.WriteKeyword("Select");
    // Mode and the list are written inside IndentInPart; it is popped before From so each clause
    // keyword starts at the block's level.
    builder.PushIndentDelta(format.IndentInPart());
    if (Mode) {
        builder.SoftBreak(3);
        Mode->GenerateSQL(builder, format);
    }
    // An empty select list writes nothing after Select and the mode.
    if (SelectItems && SelectItems->GetCount() > 0) {
        builder.SoftBreak(3);
        SelectItems->GenerateSQL(builder, format);
    }
    builder.PopIndentDelta();

    if (FromClause) {
        builder.Break(format.MainPartsFromNewLine(), 1);
        builder.WriteKeyword("From");
        builder.PushIndentDelta(format.IndentInPart());
        BreakAfterPartKeyword(builder, format);
        FromClause->GenerateSQL(builder, format);
        builder.PopIndentDelta();
    }
    if (Where) WriteCondition("Where", *Where, format.WhereFormat(), builder, format);
    if (GroupBy) {
        builder.Break(format.MainPartsFromNewLine(), 1);
        builder.WriteKeyword("Group");
        builder.SoftBreak(3);
        builder.WriteKeyword("By");
        builder.PushIndentDelta(format.IndentInPart());
        BreakAfterPartKeyword(builder, format);
        // The group list writes no separators of its own: commas and breaks, new lines under
        // GroupByFormat's NewLineAfterItem, are written here.
        const bool newLine = format.GroupByFormat().NewLineAfterItem();
        for (int i = 0; i < GroupBy->GetCount(); ++i) {
            if (i > 0) {
                builder.WriteSymbol(",");
                builder.Break(newLine, 3);
            }
            GroupBy->GetItem(i)->GenerateSQL(builder, format);
        }
        builder.PopIndentDelta();
    }
    if (Having) WriteCondition("Having", *Having, format.HavingFormat(), builder, format);
    if (OrderBy) WriteOrderBy(*OrderBy, builder, format);
}

// ---- member lists ----

TSQLSubQueryExpression* TSQLSubQueryExpressions::GetItems(int index) const {
    // Negative or past-the-end indexes throw EListError.
    if (index < 0 || index >= int(Members.size())) throw EListError(index);
    return Members[size_t(index)].get();
}

int TSQLSubQueryExpressions::GetCount() const { return int(Members.size()); }

int TSQLSubQueryExpressions::Add(std::unique_ptr<TSQLSubQueryExpression> member) {
    return AppendOwned(Members, std::move(member));
}

int TSQLSubQueryExpressions::IndexOf(const TSQLSubQueryExpression* member) const {
    // Compares addresses, so only the member object itself is found; -1 otherwise.
    for (size_t i = 0; i < Members.size(); ++i)
        if (Members[i].get() == member) return int(i);
    return -1;
}

void TSQLSubQueryExpressions::Remove(TSQLSubQueryExpression* member) {
    int i = IndexOf(member);
    // Not a member: nothing happens. Erasing the owning slot frees the member.
    if (i >= 0) Members.erase(Members.begin() + i);
}

void TSQLSubQueryExpressions::Delete(int index) {
    // Called only for its range check, so a bad index throws before anything is erased.
    GetItems(index);
    Members.erase(Members.begin() + index);
}

std::unique_ptr<TSQLSubQueryExpression> TSQLSubQueryExpressions::Extract(
    TSQLSubQueryExpression* member) {
    int i = IndexOf(member);
    // nullptr when not a member; otherwise the work is ExtractAt's.
    return i < 0 ? nullptr : ExtractAt(i);
}

std::unique_ptr<TSQLSubQueryExpression> TSQLSubQueryExpressions::ExtractAt(int index) {
    GetItems(index);
    // Moved out before erase, so the erased slot no longer owns the member and the caller does.
    std::unique_ptr<TSQLSubQueryExpression> member = std::move(Members[size_t(index)]);
    Members.erase(Members.begin() + index);
    return member;
}

void TSQLSubQueryExpressions::Clear() { Members.clear(); }

void TSQLSubQueryExpressions::Assign(const TastExtender& source) {
    // Clones of the source's members are appended after any members already here; nothing is
    // cleared first.
    TSQLSubQueryExpression::Assign(source);
    if (auto* src = AstCast<TSQLSubQueryExpressions>(source))
        for (const auto& member : src->Members) Members.push_back(CloneNode(member.get()));
}

void TSQLSubQueryExpressions::GetChildren(TastChildList& list) {
    TSQLSubQueryExpression::GetChildren(list);
    // Members are listed in order, so walks reach them left to right.
    for (const auto& member : Members) list.push_back(member.get());
}

void TSQLSubQueryExpressions::DoGenerateSQL(TSQLBuilder& builder,
                                            const TSQLBuilderSelectFormat& format) const {
    // The first member's operator is never written; each later one goes between two breaks.
    // Example: A, then B with Union All, gives A, break, Union All, break, B.
    const bool newLine = format.MainPartsFromNewLine();
    for (size_t i = 0; i < Members.size(); ++i) {
        const TSQLSubQueryExpression& member = *Members[i];
        if (i > 0) {
            builder.Break(newLine, 1);
            member.WriteOperator(builder);
            builder.Break(newLine, 1);
        }
        const bool group =
            member.ClassType().InheritsFrom(TSQLSubQueryExpressions::StaticClass());
        if (group) builder.WriteSymbol("(");
        member.GenerateSQL(builder, format);
        if (group) builder.WriteSymbol(")");
    }
}

// ---- statements ----

TSQLSubSelectStatement::TSQLSubSelectStatement(TznBaseSyntaxProvider* provider)
    : TSQLSubQueryExpressions(provider) {}
TSQLSubSelectStatement::~TSQLSubSelectStatement() = default;

void TSQLSubSelectStatement::Assign(const TastExtender& source) {
    TSQLSubQueryExpressions::Assign(source);
    if (auto* src = AstCast<TSQLSubSelectStatement>(source))
        OrderBy = CloneNode(src->OrderBy.get());
}

void TSQLSubSelectStatement::GetChildren(TastChildList& list) {
    TSQLSubQueryExpressions::GetChildren(list);
    if (OrderBy) list.push_back(OrderBy.get());
}

void TSQLSubSelectStatement::DoGenerateSQL(TSQLBuilder& builder,
                                           const TSQLBuilderSelectFormat& format) const {
    // IndentGlobal spans the members and the statement's ORDER BY, which follows the last member.
    builder.PushIndentDelta(format.IndentGlobal());
    TSQLSubQueryExpressions::DoGenerateSQL(builder, format);
    if (OrderBy) WriteOrderBy(*OrderBy, builder, format);
    builder.PopIndentDelta();
}

// ---- proxy ----

TSQLSubQueryExpression* TSQLSubSelectStatementProxy::GetItems(int) const {
    // Every list operation and Assign throw EznProxyError naming the refused operation; ExtractAt
    // reports itself as Extract.
    throw EznProxyError("GetItems");
}
// Even GetCount throws, so code that counts members throws on a proxy.
int TSQLSubSelectStatementProxy::GetCount() const { throw EznProxyError("GetCount"); }
int TSQLSubSelectStatementProxy::Add(std::unique_ptr<TSQLSubQueryExpression>) {
    throw EznProxyError("Add");
}
void TSQLSubSelectStatementProxy::Remove(TSQLSubQueryExpression*) { throw EznProxyError("Remove"); }
void TSQLSubSelectStatementProxy::Delete(int) { throw EznProxyError("Delete"); }
std::unique_ptr<TSQLSubQueryExpression> TSQLSubSelectStatementProxy::Extract(
    TSQLSubQueryExpression*) {
    throw EznProxyError("Extract");
}
std::unique_ptr<TSQLSubQueryExpression> TSQLSubSelectStatementProxy::ExtractAt(int) {
    throw EznProxyError("Extract");
}
void TSQLSubSelectStatementProxy::Clear() { throw EznProxyError("Clear"); }
void TSQLSubSelectStatementProxy::Assign(const TastExtender&) { throw EznProxyError("Assign"); }

void TSQLSubSelectStatementProxy::GenerateSQL(TSQLBuilder& builder,
                                              const TSQLBuilderSelectFormat& format) const {
    // A fresh statement is built on every call and freed after writing; a null one writes nothing.
    std::unique_ptr<TSQLSubSelectStatement> statement = CreateStatement();
    if (statement) statement->GenerateSQL(builder, format);
}

// The clone is a plain statement, not a proxy, and skips the name rebinding that
// TSQLSubQueryExpression::Clone does.
std::unique_ptr<TastNode> TSQLSubSelectStatementProxy::Clone() const { return CreateStatement(); }
