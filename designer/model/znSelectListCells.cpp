// The rows of the select list: their load from syntax-tree nodes, the text of every grid cell,
// what each typed cell text becomes, field rows, the row menu and datasource removal.
//
// Every typed text ends as a node that the dialect's parser reads back: a text that parses as
// nothing becomes a quoted string (inner quotes doubled), a criterion that would not parse once
// the row's expression stands before it is refused, and an expression that cannot be a select
// item, a sort key or a GROUP BY item is not written as one.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "designer/model/znDatasources.h"
#include "designer/model/znModelCast.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znSelectList.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znQBStrings.h"
#include "sqlengine/znSQLError.h"

namespace {

// An aggregate anywhere in the expression, not counting those of its sub-queries: rows over
// such expressions are tested after grouping.
bool HoldsAggregate(TastNode* expression) {
    // Walks the tree depth first with an explicit stack. A null entry is skipped, and so is a
    // sub-query node together with everything under it. The first aggregate node found ends the
    // walk with true.
    std::vector<TastExtender*> pending{expression};
    TastChildList children;
    while (!pending.empty()) {
        TastExtender* node = pending.back();
        pending.pop_back();
        if (!node || AstCast<TSQLSubQueryExpressions>(node)) continue;
        if (AstCast<TSQLExpressionAggregate>(node)) return true;
        // The buffer is emptied before each fill, so only the children of the node just popped are
        // pushed, whether or not GetChildren appends.
        children.clear();
        node->GetChildren(children);
        pending.insert(pending.end(), children.begin(), children.end());
    }
    return false;
}

// Drops leading and trailing whitespace only; inner spaces stay. For example "  a b \n" becomes "a
// b", and a text of nothing but spaces becomes "". The cast to unsigned char keeps bytes above 127
// valid for isspace.
std::string Trim(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// 'text' with every quote inside doubled: the literal reads back as exactly the text.
std::string QuotedString(const std::string& text) {
    // For example the text It's becomes 'It''s'. An empty text becomes two quotes.
    std::string result = "'";
    for (char c : text) {
        result += c;
        if (c == '\'') result += '\'';
    }
    return result + "'";
}

// An optional sign, digits with an optional fraction, an optional exponent.
bool IsNumericLiteral(const std::string& text) {
    // Digits may stand before or after the point, so ".5" and "5." both pass, while "." and "+" do
    // not. An exponent must carry at least one digit, so "1e" and "1e+" fail. Any character left
    // over fails the whole text: "1.5x" is false.
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        size_t exponent = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == text.size();
}

// Accepts only an optional sign followed by at least one digit, so "+" and "1.0" are refused. On
// refusal 'value' keeps what it held.
bool IsIntegerText(const std::string& text, std::int64_t& value) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t j = i; j < text.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(text[j]))) return false;
    // errno is cleared because strtoll sets it only on failure. An overflowing text such as twenty
    // nines yields ERANGE and is refused, not clamped.
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end) return false;
    value = parsed;
    return true;
}

// These are the fixed texts of the grouping cell. SetGroupingText compares them upper-cased, so
// "EXPRESSION" and "GROUP BY" are the forms it tests. kDistinctSuffix is appended to the names of
// prefixed aggregates, giving "<name> Distinct".
const std::string kExpression = "Expression";
const std::string kGroupBy = "Group By";
const std::string kHaving = "Having";
const std::string kWhere = "Where";
const std::string kDistinctSuffix = " Distinct";

// The name as the list spells it, or the name itself when the list lacks it.
std::string SpelledAs(const TSQLStringList& list, const std::string& name) {
    // The first entry that SQLSameText finds equal wins, so the cell shows the list's casing
    // rather than the node's.
    for (const std::string& entry : list)
        if (SQLSameText(entry, name)) return entry;
    return name;
}

// Unwraps any depth of brackets: ((a)) yields a.
TSQLExpressionItem* ThroughBrackets(TSQLExpressionItem* node) {
    while (auto* brackets = AstCast<TSQLExpressionBrackets>(node)) node = brackets->Operand.get();
    return node;
}

// A null node is not a condition.
bool IsConditionNode(const TSQLExpressionItem* node) {
    return node && (node->IsLogical() || IsSearchCondition(node));
}

// A bare name typed into a cell: the column of the last datasource (in FROM order) that has a
// field of that name, bound to it; nullptr when none has.
std::unique_ptr<TSQLExpressionColumn> FieldColumn(const TznSelectList& list,
                                                  TznBaseSyntaxProvider* syntax,
                                                  const std::string& name) {
    // The datasources are walked from last to first, so when two sources share a field name the
    // later one in FROM order wins. Within that source the first field that matches under the
    // dialect's comparison is used.
    std::vector<TznDatasource*> datasources = list.GetDatasources();
    for (auto it = datasources.rbegin(); it != datasources.rend(); ++it) {
        TSQLFromSource* source = (*it)->GetFromSource();
        // A datasource without a FROM source has no field list to search.
        if (!source) continue;
        for (const std::string& field : source->FieldNames)
            if (SQLSameText(field, name)) {
                auto column = NewNode<TSQLObjectColumn>(syntax);
                // Typed with the catalogue's exact spelling, it names that spelling.
                column->AddInnerPart(name, name == field && list.GetQueryBuilder() &&
                                               list.GetQueryBuilder()->NameNeedsDelimiters(field));
                // The column is bound here, so PrepareNode does not bind it again through the
                // scope.
                column->SetBoundSource(source);
                return NewNode<TSQLExpressionColumn>(syntax, std::move(column));
            }
    }
    return nullptr;
}

// Each column a typed text names, matched in its source's field list as the dialect compares
// names, takes the catalogue's spelling and the delimiters the database needs for it: a
// database that folds bare names would not find "UnitPrice" typed as i.UnitPrice. A part the
// user delimited names that exact spelling and stays.
void RespellTypedColumns(TastNode& node, const TznQueryBuilderBase* control) {
    // The first part of each collected column is compared against the field list of its bound
    // source.
    std::vector<TSQLObjectColumn*> columns;
    CollectObjectColumns(&node, columns);
    for (TSQLObjectColumn* column : columns) {
        TSQLFromSource* source = column->GetBoundSource();
        // Columns that are unbound or have no parts are left as typed, and so is a column whose
        // first part the user delimited.
        if (!source || column->GetCount() == 0 || column->IsPartDelimited(0)) continue;
        const std::string& typed = column->GetPart(0);
        const std::string* field = nullptr;
        // An exact spelling ends the search at once. Otherwise the first name that is equal under
        // the dialect is kept. For fields {"unitprice", "UnitPrice"}, typed "UnitPrice" takes the
        // second, and typed "UNITPRICE" takes the first.
        for (const std::string& name : source->FieldNames) {
            if (name == typed) {
                field = &name;
                break;
            }
            if (!field && SQLSameText(name, typed)) field = &name;
        }
        if (!field) continue;
        const bool delimit = control && control->NameNeedsDelimiters(*field);
        // Nothing changes when the spelling is already the catalogue's and the name needs no
        // delimiters.
        if (*field == typed && !delimit) continue;
        // The delimiter flags are saved before SetParts and put back afterwards for every part but
        // the first. The first part's flag becomes 'delimit'.
        std::vector<bool> delimited;
        for (int i = 0; i < column->GetCount(); ++i)
            delimited.push_back(column->IsPartDelimited(i));
        std::vector<std::string> parts = column->GetParts();
        parts[0] = *field;
        column->SetParts(std::move(parts));
        for (int i = 1; i < column->GetCount(); ++i)
            column->SetPartDelimited(i, delimited[size_t(i)]);
        column->SetPartDelimited(0, delimit);
    }
}

}  // namespace

// ---- construction and lifetime ----

TznSelectItem::TznSelectItem(TznQueryBuilderControlOwner* owner)
    : TznQueryBuilderControlOwner(owner), SelectList(ModelCast<TznSelectList>(owner)) {
    // Every other member dereferences SelectList without a test, so a row whose owner is not a
    // select list cannot be built.
    if (!SelectList) throw std::logic_error("A select item belongs to a select list");
}

void TznSelectItem::BeforeDestruction() {
    // The list is told of the row's going first, while the row is still whole, and only then does
    // the base class tear down.
    SelectList->RowGone(this);
    TznQueryBuilderControlOwner::BeforeDestruction();
}

// Null when the row has no query builder. Callers test for this before parsing or listing
// functions.
TznBaseSyntaxProvider* TznSelectItem::Syntax() const {
    return GetQueryBuilder() ? GetQueryBuilder()->GetSyntaxProvider() : nullptr;
}

bool TznSelectItem::QuoteAll() const {
    return GetQueryBuilder() && GetQueryBuilder()->GetQuoteAllIdentifiers();
}

TSQLExpressionItem* TznSelectItem::GetExpressionItem() const {
    return AstCast<TSQLExpressionItem>(Expression.get());
}

TSQLExpressionItem* TznSelectItem::GetCriterion(int col) const {
    // Null both for a column out of range and for a column slot that holds no criterion.
    return col >= 0 && col < GetCriteriaCount() ? Criteria[size_t(col)].get() : nullptr;
}

int TznSelectItem::GetIndex() const { return SelectList->IndexOfRow(this); }

// The walk is skipped when the row owns no sub-query proxies. Otherwise each node under 'node'
// drops the proxies made for it.
void TznSelectItem::DropProxiesUnder(TastNode* node) {
    if (!node || GetAllSubQueryProxies().empty()) return;
    WalkSubtree(node, [this](TastExtender* visited) {
        if (auto* n = AstCast<TastNode>(visited)) DropSubQueryProxies(n);
    });
}

// The proxies under the old expression are dropped while it still exists, and only then does the
// assignment free it.
void TznSelectItem::ReplaceExpression(std::unique_ptr<TastNode> expression) {
    DropProxiesUnder(Expression.get());
    Expression = std::move(expression);
}

void TznSelectItem::ReplaceAlias(std::unique_ptr<TSQLAlias> alias) { Alias = std::move(alias); }

// Each criterion's proxies are dropped before the vector is emptied.
void TznSelectItem::ClearCriteria() {
    for (auto& criterion : Criteria) DropProxiesUnder(criterion.get());
    Criteria.clear();
}

// ---- load ----

bool TznSelectItem::LoadFromNode(std::unique_ptr<TastNode> node) {
    // Returns false only when the node was kept whole as a select item. Returns true when its
    // parts were moved out or it was stored as an expression. A null node changes nothing and
    // returns false.
    if (!node) return false;
    bool partsMoved = true;
    InBatch(*this, true, [&] {
        // The expression form of a select item is tested first, so its expression and alias are
        // moved out and the emptied shell is freed.
        if (auto* item = AstCast<TSQLSelectItemExpression>(node.get())) {
            ReplaceExpression(std::move(item->Expression));
            ReplaceAlias(std::move(item->Alias));
            Output = true;
            node.reset();
        } else if (AstCast<TSQLSelectItem>(node.get())) {
            ReplaceExpression(std::move(node));
            Output = true;
            partsMoved = false;
        } else if (AstCast<TSQLExpressionItem>(node.get())) {
            ReplaceExpression(std::move(node));
        } else {
            // The throw comes before anything is replaced, so the row keeps its old contents.
            throw std::invalid_argument(std::string("A select list row cannot hold ") +
                                        node->ClassType().Name);
        }
        // The grouping kind is set from the new expression alone, so a WHERE, HAVING or GROUP BY
        // kind held before is lost.
        GroupingKind = GetAggregateKind();
        UpdateFieldKey();
        LoadSubqueries(Expression.get());
        Changed();
    });
    return partsMoved;
}

// A null condition or a negative column is ignored.
void TznSelectItem::SetCriterion(int col, std::unique_ptr<TSQLExpressionItem> condition) {
    if (!condition || col < 0) return;
    // The row's expression is taken off as the condition's left operand, matching how
    // SetCriterionText stores criteria. CriterionBuilds puts it back to test the condition.
    if (TSQLExpressionItem* expression = GetExpressionItem()) condition->StripLeftOperand(*expression);
    // Growing the vector leaves the new slots null, and null slots are empty grid columns.
    if (Criteria.size() < size_t(col) + 1) Criteria.resize(size_t(col) + 1);
    TSQLExpressionItem* stored = condition.get();
    std::unique_ptr<TSQLExpressionItem>& entry = Criteria[size_t(col)];
    if (!entry) {
        entry = std::move(condition);
    } else if (auto* conjunction = AstCast<TSQLExpressionAnd>(entry.get())) {
        conjunction->Add(std::move(condition));
    } else {
        // Any other entry, an OR included, joins the new condition under a new AND: appended
        // to an OR it would become one more alternative.
        auto both = NewNode<TSQLExpressionAnd>(entry->SyntaxProvider);
        both->Add(std::move(entry));
        both->Add(std::move(condition));
        entry = std::move(both);
    }
    // Sub-queries are loaded from the added condition only, through a pointer taken before the
    // condition was moved into the entry.
    LoadSubqueries(stored);
}

// Only trailing empty slots go; inner ones keep later criteria in their columns. For example [a,
// null, b, null] becomes [a, null, b].
void TznSelectItem::TrimCriteria() {
    while (!Criteria.empty() && !Criteria.back()) Criteria.pop_back();
}

// ---- tests ----

bool TznSelectItem::IsConditionRow() const { return IsConditionNode(GetExpressionItem()); }

// A select-item row ("*", name.*) can always be output. An expression row can be output unless it
// is a condition and the dialect lacks logical select items. Anything else cannot be output.
bool TznSelectItem::CanOutput() const {
    if (!Expression) return false;
    if (AstCast<TSQLSelectItem>(Expression.get())) return true;
    TznBaseSyntaxProvider* syntax = Syntax();
    return GetExpressionItem() &&
           ((syntax && syntax->SupportsLogicalSelectItems()) || !IsConditionRow());
}

// Requires CanHaveAlias, so "*" and name.* rows never sort, while a hidden expression row may sort
// in a plain select.
bool TznSelectItem::CanSort() const {
    // The ORDER BY of a union sees only the result columns.
    return CanHaveAlias() && (Output || !SelectList->IsInCompound());
}

// This is the same test as CanOutput's expression branch, so only expression rows take an alias.
bool TznSelectItem::CanHaveAlias() const {
    TznBaseSyntaxProvider* syntax = Syntax();
    return GetExpressionItem() &&
           ((syntax && syntax->SupportsLogicalSelectItems()) || !IsConditionRow());
}

const TSQLExpressionAggregate* TznSelectItem::GetAggregate() const {
    return AstCast<TSQLExpressionAggregate>(Expression.get());
}

// A prefixed aggregate is also a one-argument aggregate, since SetGroupingText stores one through
// a one-argument pointer, so it is tested first. A one-argument node whose name the dialect does
// not list for that form counts as a plain expression.
TznGroupingKind TznSelectItem::GetAggregateKind() const {
    TznBaseSyntaxProvider* syntax = Syntax();
    const TSQLExpressionAggregate* aggregate = GetAggregate();
    if (!syntax || !aggregate) return gkExpression;
    if (AstCast<TSQLExpressionAggregate1ParamWPrefix>(aggregate))
        return syntax->IsAggregate1ParamWPrefixFunction(aggregate->FunctionName) ? gkAggregate
                                                                                 : gkExpression;
    if (AstCast<TSQLExpressionAggregate1Param>(aggregate))
        return syntax->IsAggregate1ParamFunction(aggregate->FunctionName) ? gkAggregate
                                                                          : gkExpression;
    // Any other aggregate node is the star kind when the dialect lists its name among aggregate
    // functions.
    return syntax->IsAggregateFunction(aggregate->FunctionName) ? gkAggregateStar : gkExpression;
}

// Compares texts after FoldSQLForCompare, so differences the fold removes do not matter. A row
// without an expression item matches nothing.
bool TznSelectItem::SameExpression(const TastNode* node) const {
    if (!node || !GetExpressionItem()) return false;
    return CompareKey() == FoldSQLForCompare(node->GetSQL(QuoteAll()), Syntax());
}

// Empty for rows without an expression item, such as "*" rows.
std::string TznSelectItem::CompareKey() const {
    const TSQLExpressionItem* expression = GetExpressionItem();
    return expression ? FoldSQLForCompare(expression->GetSQL(QuoteAll()), Syntax()) : std::string();
}

// Cached cell texts are marked stale before the base class notifies.
void TznSelectItem::DoChanged() {
    CellsStale = true;
    TznQueryBuilderControlOwner::DoChanged();
}

// The row loses its field when it has no expression. A name.* row keeps no key but records its
// bound source.
void TznSelectItem::UpdateFieldKey() {
    if (!Expression) {
        FieldKey.clear();
        FieldSource = nullptr;
        return;
    }
    if (auto* all = AstCast<TSQLSelectItemAllTableColumns>(Expression.get())) {
        FieldKey.clear();
        FieldSource = all->ObjectName ? all->ObjectName->GetBoundSource() : nullptr;
        return;
    }
    // Only a column, possibly in brackets, that is bound to a source sets the key to its
    // upper-cased name. Any other expression leaves FieldKey and FieldSource as they were, which
    // is why SetExpressionText clears them first.
    if (auto* column = AstCast<TSQLExpressionColumn>(ThroughBrackets(GetExpressionItem()))) {
        if (column->Column && column->Column->GetBoundSource()) {
            FieldKey = SQLUpperCase(column->Column->GetName());
            FieldSource = column->Column->GetBoundSource();
        }
    }
}

// ---- cell texts ----

std::string TznSelectItem::GetExpressionText() const {
    // The cell shows only the argument while the node still matches the row's kind. For example,
    // Sum(Price) held as gkAggregate shows "Price" and its grouping cell shows the function. A
    // star-kind aggregate shows "*". On a mismatch, such as an aggregate on a WHERE row, the whole
    // SQL is shown.
    if (!Expression) return {};
    const TSQLExpressionAggregate* aggregate = GetAggregate();
    if (aggregate && GetAggregateKind() == GroupingKind) {
        if (GroupingKind == gkAggregateStar) return "*";
        if (auto* one = AstCast<TSQLExpressionAggregate1Param>(aggregate))
            return one->Argument ? one->Argument->GetSQL(QuoteAll()) : std::string();
    }
    return Expression->GetSQL(QuoteAll());
}

std::string TznSelectItem::GetAliasText() const { return Alias ? Alias->Text : std::string(); }

std::string TznSelectItem::GetSortTypeText() const { return SortTypeText(SortType); }

// This is the row's 1-based place in the list's sort order: the third sorted row shows "3". An
// unsorted row, or one missing from the list, shows "".
std::string TznSelectItem::GetSortOrderText() const {
    if (SortType == stNone) return {};
    const auto& sorted = SelectList->GetSortList();
    auto it = std::find(sorted.begin(), sorted.end(), this);
    return it == sorted.end() ? std::string() : std::to_string(int(it - sorted.begin()) + 1);
}

// Fixed kinds show their label. Aggregate kinds show the function in the dialect list's spelling,
// with " Distinct" added for a distinct prefix. The cell is empty when there is no aggregate node
// or no syntax.
std::string TznSelectItem::GetGroupingText() const {
    switch (GroupingKind) {
        case gkExpression: return kExpression;
        case gkGroupBy: return kGroupBy;
        case gkHaving: return kHaving;
        case gkWhere: return kWhere;
        default: break;
    }
    const TSQLExpressionAggregate* aggregate = GetAggregate();
    TznBaseSyntaxProvider* syntax = Syntax();
    if (!aggregate || !syntax) return {};
    TSQLStringList list;
    if (auto* prefixed = AstCast<TSQLExpressionAggregate1ParamWPrefix>(aggregate)) {
        syntax->GetAggregate1ParamWPrefixFunctions(list);
        std::string text = SpelledAs(list, aggregate->FunctionName);
        if (prefixed->Prefix == TSQLExpressionAggregate1ParamWPrefix::PrefixDistinct)
            text += kDistinctSuffix;
        return text;
    }
    if (AstCast<TSQLExpressionAggregate1Param>(aggregate))
        syntax->GetAggregate1ParamFunctions(list);
    else
        syntax->GetAggregateFunctions(list);
    return SpelledAs(list, aggregate->FunctionName);
}

// Empty when the column holds no criterion.
std::string TznSelectItem::GetCriterionText(int col) const {
    TSQLExpressionItem* criterion = GetCriterion(col);
    return criterion ? Trim(criterion->GetSQL(QuoteAll())) : std::string();
}

// The choices depend on the row. A star-kind aggregate gets Expression plus the dialect's
// aggregate names in list order. A "*" row gets the same names sorted. A condition row gets no
// GROUP BY. An expression row also gets the one-argument aggregates.
void TznSelectItem::FillGroupingPickList(std::vector<std::string>& list) const {
    list.clear();
    TznBaseSyntaxProvider* syntax = Syntax();
    if (!syntax || !Expression) return;
    TSQLStringList names;
    if (GroupingKind == gkAggregateStar) {
        syntax->GetAggregateFunctions(names);
        list.push_back(kExpression);
        list.insert(list.end(), names.begin(), names.end());
    } else if (AstCast<TSQLSelectItem>(Expression.get())) {
        syntax->GetAggregateFunctions(names);
        std::sort(names.begin(), names.end());
        list.push_back(kExpression);
        list.insert(list.end(), names.begin(), names.end());
    } else if (IsConditionRow()) {
        list = {kExpression, kWhere, kHaving};
    } else {
        list = {kExpression, kWhere, kGroupBy, kHaving};
        TSQLStringList aggregates;
        syntax->GetAggregate1ParamFunctions(aggregates);
        TSQLStringList prefixed;
        syntax->GetAggregate1ParamWPrefixFunctions(prefixed);
        // Each prefixed function is offered twice, for example X and "X Distinct". std::sort
        // orders by bytes, so the plain names and their Distinct forms interleave by
        // case-sensitive order.
        for (const std::string& name : prefixed) {
            aggregates.push_back(name);
            aggregates.push_back(name + kDistinctSuffix);
        }
        std::sort(aggregates.begin(), aggregates.end());
        list.insert(list.end(), aggregates.begin(), aggregates.end());
    }
}

// ---- cell setters ----

void TznSelectItem::PrepareNode(TastNode& node, TSQLSourceScope& scope) const {
    // As a parsed statement is prepared: the field lists of nested sources are loaded before
    // names are bound, so a name inside a typed sub-query finds its table.
    node.AfterParse();
    // Named queries are bound before metadata loads and before names bind to sources.
    TSQLNamedQueryScope namedQueries;
    node.BindNamedQueries(namedQueries);
    // Field lists load only when the builder has a metadata provider. Without one, binding sees
    // only what the sources already hold.
    if (GetQueryBuilder() && GetQueryBuilder()->GetMetadataProvider())
        node.LoadMetadata(GetQueryBuilder()->GetMetadataProvider());
    // A column made from a field list is bound already; binding again finds the same source.
    auto* column = AstCast<TSQLExpressionColumn>(&node);
    if (!column || !column->Column || !column->Column->GetBoundSource()) node.BindReferences(scope);
    // Respelling runs after binding, because it reads each column's bound source.
    RespellTypedColumns(node, GetQueryBuilder());
}

// The new text is tried in order as a field of a datasource, a select item, a logical expression,
// and finally a quoted string. The result is bound, wrapped in the row's aggregate where one
// applies, and then stored.
void TznSelectItem::SetExpressionText(const std::string& typed) {
    // Writes that arrive while the list fills the grid are ignored.
    if (SelectList->IsFillingGrid()) return;
    const std::string text = Trim(typed);
    // The text is compared with what the cell shows, so retyping an aggregate row's shown argument
    // changes nothing.
    if (text == GetExpressionText()) return;
    TznBaseSyntaxProvider* syntax = Syntax();
    if (!syntax) throw EznSelectListError(LoadQBString(qbsNoSyntaxProvider));
    // An empty cell clears the whole row.
    if (text.empty()) {
        ClearRow();
        return;
    }
    // The new expression: a field of a datasource, a select item, a condition, a string.
    std::unique_ptr<TastNode> expression;
    // A valid identifier that no datasource has as a field yields null here and falls through to
    // parsing.
    if (syntax->IsValidIdentifier(text)) expression = FieldColumn(*SelectList, syntax, text);
    if (!expression) {
        try {
            std::unique_ptr<TSQLSelectItem> item = syntax->ParseSelectItem(text);
            // Only the expression is kept, so an alias typed into this cell is discarded; aliases
            // come from the alias cell.
            if (auto* withExpression = AstCast<TSQLSelectItemExpression>(item.get()))
                expression = std::move(withExpression->Expression);
            else
                expression = std::move(item);
        } catch (const EznSQLError&) {
        }
    }
    // When the text is neither a field nor a select item, parse errors from both attempts are
    // swallowed and the next form is tried.
    if (!expression) {
        try {
            expression = syntax->ParseLogicalExpression(text, true);
        } catch (const EznSQLError&) {
        }
    }
    // A text that parses as nothing becomes a string literal: it's becomes 'it''s'.
    if (!expression) expression = NewNode<TSQLExpressionConstant>(syntax, TSQLConstantValue(QuotedString(text)));

    TSQLSourceScope scope;
    SelectList->GetVisibleFromSources(scope);
    PrepareNode(*expression, scope);

    // A typed expression on an aggregate row stands for the aggregate's argument, as the cell
    // showed it; an aggregate typed whole, or "*", replaces the aggregate.
    const TznGroupingKind oldKind = GroupingKind;
    const TSQLExpressionAggregate* oldAggregate = GetAggregate();
    auto* typedExpression = AstCast<TSQLExpressionItem>(expression.get());
    // For example, a row holding Sum(Price) as gkAggregate with "Qty" typed becomes Sum(Qty). The
    // clone keeps the old aggregate's name and prefix, and only its argument is replaced.
    if (oldKind == gkAggregate && typedExpression &&
        !AstCast<TSQLExpressionAggregate>(typedExpression) &&
        !IsConditionNode(typedExpression)) {
        auto copy = CloneNode(static_cast<const TSQLExpressionAggregate1Param*>(oldAggregate));
        copy->Argument.reset(static_cast<TSQLExpressionItem*>(expression.release()));
        expression = std::move(copy);
    } else if (oldKind == gkAggregateStar && typedExpression &&
               !AstCast<TSQLExpressionAggregate>(typedExpression) &&
               !IsConditionNode(typedExpression) &&
               (syntax->IsAggregate1ParamWPrefixFunction(oldAggregate->FunctionName) ||
                syntax->IsAggregate1ParamFunction(oldAggregate->FunctionName))) {
        const std::string name = syntax->NormalizeFunctionName(oldAggregate->FunctionName);
        std::unique_ptr<TSQLExpressionAggregate1Param> aggregate;
        if (syntax->IsAggregate1ParamFunction(name))
            aggregate = NewNode<TSQLExpressionAggregate1Param>(syntax, name);
        else
            aggregate = NewNode<TSQLExpressionAggregate1ParamWPrefix>(syntax, name);
        aggregate->Argument.reset(static_cast<TSQLExpressionItem*>(expression.release()));
        expression = std::move(aggregate);
    }

    InBatch(*this, true, [&] {
        const bool wasSelectItem = AstCast<TSQLSelectItem>(Expression.get()) != nullptr;
        const bool isSelectItem = AstCast<TSQLSelectItem>(expression.get()) != nullptr;
        // Criteria are dropped when the row switches between select-item and expression forms,
        // because select-item rows hold none.
        if (wasSelectItem != isSelectItem) ClearCriteria();
        ReplaceExpression(std::move(expression));
        // The kind follows the new expression as loading sets it, unless the row's criteria
        // go to WHERE or HAVING or it is grouped.
        const TznGroupingKind aggregateKind = GetAggregateKind();
        // Traced: an old GROUP BY or HAVING row typed a plain expression keeps its kind. A WHERE
        // row stays WHERE for a plain expression. Any row typed an aggregate takes the aggregate's
        // kind.
        if (oldKind == gkExpression || oldKind == gkAggregate || oldKind == gkAggregateStar ||
            aggregateKind != gkExpression)
            if (oldKind != gkWhere || aggregateKind != gkExpression) GroupingKind = aggregateKind;
        if (oldKind == gkWhere && aggregateKind == gkExpression) GroupingKind = gkWhere;
        // The row no longer shows the field it showed.
        FieldKey.clear();
        FieldSource = nullptr;
        UpdateFieldKey();
        // Revalidate runs after the kind is settled, so aliases, output, sort and criteria are
        // tested against the new expression and kind.
        Revalidate();
        LoadSubqueries(Expression.get());
        Changed();
    });
}

// The checks run in order: alias, output, sort, criteria, grouping. A later check sees what the
// earlier ones left.
void TznSelectItem::Revalidate() {
    if (!CanHaveAlias() && Alias) {
        Alias.reset();
        Changed();
    }
    if (!CanOutput()) Output = false;
    // SetSortType also takes the row out of the list's sort order.
    if (!CanSort() && SortType != stNone) SetSortType(stNone);
    if (!GetExpressionItem()) {
        ClearCriteria();
        // A row without an expression item loses its criteria. Its kind returns to Expression
        // unless it is a star aggregate.
        if (GroupingKind != gkAggregateStar) GroupingKind = gkExpression;
    }
    // Criteria that no longer read as conditions with the new expression before them go.
    for (auto& criterion : Criteria)
        if (criterion && !CriterionBuilds(*criterion)) {
            DropProxiesUnder(criterion.get());
            criterion.reset();
        }
    TrimCriteria();
    // A condition stands neither in GROUP BY nor as an aggregate's argument.
    if (IsConditionRow() && (GroupingKind == gkGroupBy || GroupingKind == gkAggregate ||
                             GroupingKind == gkAggregateStar))
        GroupingKind = gkExpression;
    // Criteria the grid shows are written: an Expression row keeps none of its own, so the
    // row's criteria go where a criterion typed on it would (WHERE, or HAVING when it
    // aggregates).
    if (GroupingKind == gkExpression && !Criteria.empty())
        GroupingKind = HoldsAggregate(Expression.get()) ? gkHaving : gkWhere;
    // A row left with no expression shows no field.
    if (!Expression) {
        FieldKey.clear();
        FieldSource = nullptr;
    }
}

// The alias is set inside a batch with the same flag as the sort setters, unlike the expression
// and criteria setters.
void TznSelectItem::SetAliasText(const std::string& typed) {
    if (SelectList->IsFillingGrid()) return;
    const std::string text = Trim(typed);
    if (text == GetAliasText()) return;
    InBatch(*this, false, [&] {
        // An empty text, or a row that cannot take an alias, clears the alias. GetExpressionItem
        // is non-null in the first branch because CanHaveAlias requires it.
        if (!text.empty() && CanHaveAlias()) {
            if (!Alias) Alias = NewNode<TSQLAliasObjectAsAlias>(GetExpressionItem()->SyntaxProvider);
            // Stored unquoted; the writer quotes it (inner quotes doubled) when it must.
            Alias->Text = text;
        } else {
            Alias.reset();
        }
        Changed();
    });
}

// Typed text matches as a case-insensitive prefix of a display text, and Ascending is tried first.
// So a prefix common to both chooses Ascending, a text matching neither leaves the sort as it is,
// and an empty text removes the sort.
void TznSelectItem::SetSortTypeText(const std::string& typed) {
    if (SelectList->IsFillingGrid()) return;
    const std::string text = SQLUpperCase(Trim(typed));
    if (text.empty()) return SetSortType(stNone);
    for (TznSortType type : {stAscending, stDescending}) {
        const std::string display = SQLUpperCase(SortTypeText(type));
        if (display.compare(0, text.size(), text) == 0 && text.size() <= display.size())
            return SetSortType(type);
    }
}

// A row that cannot sort refuses a sort silently. Clearing the sort also resets SortBy to the
// expression.
void TznSelectItem::SetSortType(TznSortType value) {
    if (value == SortType) return;
    if (value != stNone && !CanSort()) return;
    InBatch(*this, false, [&] {
        SortType = value;
        if (value == stNone) SortBy = srExpression;
        auto& sorted = SelectList->SortList;
        SelectList->InvalidateGrid();  // sort positions of other rows move too
        if (value == stNone)
            sorted.erase(std::remove(sorted.begin(), sorted.end(), this), sorted.end());
        else
            AddUniqueObject(sorted, this);
        Changed();
        // The list is notified as well, since its ORDER BY changed.
        SelectList->Changed();
    });
}

// For example, with the sort order [A, B, C], typing "1" on C gives [C, A, B]. Typing "9" is
// clamped to the last place, and "0" or "-4" to the first. Non-integer text is ignored, and an
// empty text removes the sort.
void TznSelectItem::SetSortOrderText(const std::string& typed) {
    if (SelectList->IsFillingGrid()) return;
    const std::string text = Trim(typed);
    InBatch(*this, false, [&] {
        if (text.empty()) return SetSortType(stNone);
        // An unsorted row first becomes ascending, which places it in the sort list, and is then
        // moved.
        if (SortType == stNone) SetSortType(stAscending);
        // SortType is still stNone when SetSortType refused, meaning the row cannot sort.
        if (SortType == stNone || text == GetSortOrderText()) return;
        std::int64_t n = 0;
        if (!IsIntegerText(text, n)) return;
        auto& sorted = SelectList->SortList;
        SelectList->InvalidateGrid();  // sort positions of other rows move too
        // The number is clamped to the list's size before it becomes a 0-based index, so the
        // insert position stays within the list after the erase.
        n = std::min<std::int64_t>(n, std::int64_t(sorted.size()));
        n = std::max<std::int64_t>(n - 1, 0);
        auto it = std::find(sorted.begin(), sorted.end(), this);
        if (it == sorted.end() || int(it - sorted.begin()) == int(n)) return;
        sorted.erase(it);
        sorted.insert(sorted.begin() + n, this);
        Changed();
        SelectList->Changed();
    });
}

// The typed kind is first checked against the row's form, and refused kinds change nothing. The
// accepted kind is then applied by wrapping, unwrapping or renaming the aggregate node, and
// Revalidate removes what the new kind cannot hold.
void TznSelectItem::SetGroupingText(const std::string& typed) {
    if (SelectList->IsFillingGrid()) return;
    TznBaseSyntaxProvider* syntax = Syntax();
    if (!syntax || !Expression) return;
    const std::string text = SQLUpperCase(Trim(typed));
    if (text == SQLUpperCase(GetGroupingText())) return;
    const bool selectItem = AstCast<TSQLSelectItem>(Expression.get()) != nullptr;
    const bool condition = IsConditionRow();

    TznGroupingKind kind;
    std::string name;
    bool distinct = false;
    if (text == "EXPRESSION") {
        kind = gkExpression;
    } else if (text == "GROUP BY" || text == "HAVING" || text == "WHERE") {
        // Only an expression has criteria or a place in GROUP BY; a condition none there.
        if (selectItem) return;
        kind = text == "GROUP BY" ? gkGroupBy : text == "HAVING" ? gkHaving : gkWhere;
        if (kind == gkGroupBy && condition) return;
    } else if (syntax->IsAggregateFunction(text) && (selectItem || GroupingKind == gkAggregateStar)) {
        kind = gkAggregateStar;
        name = text;
    } else {
        // "*" has no argument to give a one-argument aggregate: Sum(*) would not parse.
        if (selectItem || condition || GroupingKind == gkAggregateStar) return;
        name = text;
        const std::string suffix = SQLUpperCase(kDistinctSuffix);
        // The suffix is stripped only when a name remains before it: "X DISTINCT" gives X with
        // distinct set.
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.resize(name.size() - suffix.size());
            distinct = true;
        }
        // A distinct name must be a prefixed function. A plain name may be either form.
        if (distinct ? !syntax->IsAggregate1ParamWPrefixFunction(name)
                     : !syntax->IsAggregate1ParamFunction(name) &&
                           !syntax->IsAggregate1ParamWPrefixFunction(name))
            return;
        kind = gkAggregate;
    }
    if (!name.empty()) name = syntax->NormalizeFunctionName(name);

    InBatch(*this, true, [&] {
        const TznGroupingKind old = GroupingKind;
        // Leaving the star kind turns the row back into "*". Entering it replaces whatever
        // expression the row held with a new aggregate.
        if (old == gkAggregateStar && kind != gkAggregateStar) {
            ReplaceExpression(NewNode<TSQLSelectItemAllColumns>(syntax));
        } else if (old != gkAggregateStar && kind == gkAggregateStar) {
            ReplaceExpression(NewNode<TSQLExpressionAggregate>(syntax, name));
        } else if (old == gkAggregateStar && kind == gkAggregateStar) {
            static_cast<TSQLExpressionAggregate*>(Expression.get())->FunctionName = name;
        }
        // Entering a one-argument kind wraps the current expression as the argument. The prefixed
        // form is used when distinct is asked for or the function is listed only as prefixed.
        if (old != gkAggregate && kind == gkAggregate) {
            std::unique_ptr<TSQLExpressionAggregate1Param> aggregate;
            if (!distinct && syntax->IsAggregate1ParamFunction(name)) {
                aggregate = NewNode<TSQLExpressionAggregate1Param>(syntax, name);
            } else {
                auto prefixed = NewNode<TSQLExpressionAggregate1ParamWPrefix>(syntax, name);
                prefixed->Prefix = distinct ? TSQLExpressionAggregate1ParamWPrefix::PrefixDistinct
                                            : TSQLExpressionAggregate1ParamWPrefix::PrefixNone;
                aggregate = std::move(prefixed);
            }
            aggregate->Argument.reset(static_cast<TSQLExpressionItem*>(Expression.release()));
            Expression = std::move(aggregate);
        } else if (old == gkAggregate && kind != gkAggregate) {
            auto* aggregate = static_cast<TSQLExpressionAggregate1Param*>(Expression.get());
            std::unique_ptr<TSQLExpressionItem> argument = std::move(aggregate->Argument);
            Expression = std::move(argument);
        } else if (old == gkAggregate && kind == gkAggregate) {
            auto* current = static_cast<TSQLExpressionAggregate1Param*>(Expression.get());
            const bool wantPrefixed = distinct || !syntax->IsAggregate1ParamFunction(name);
            auto* prefixed = AstCast<TSQLExpressionAggregate1ParamWPrefix>(current);
            if (wantPrefixed && !prefixed) {
                auto copy = NewNode<TSQLExpressionAggregate1ParamWPrefix>(syntax, name);
                copy->Argument = std::move(current->Argument);
                prefixed = copy.get();
                Expression = std::move(copy);
            } else if (!wantPrefixed && prefixed) {
                auto copy = NewNode<TSQLExpressionAggregate1Param>(syntax, name);
                copy->Argument = std::move(current->Argument);
                Expression = std::move(copy);
                prefixed = nullptr;
            }
            if (prefixed)
                prefixed->Prefix = distinct ? TSQLExpressionAggregate1ParamWPrefix::PrefixDistinct
                                            : TSQLExpressionAggregate1ParamWPrefix::PrefixNone;
            static_cast<TSQLExpressionAggregate*>(Expression.get())->FunctionName = name;
        }
        GroupingKind = kind;
        Revalidate();
        Changed();
    });
}

// Requires an expression item, which the caller checks. The order of attempts is: integer, other
// number, field, any logical expression, literal. Examples: "42" becomes = 42, "Price" becomes =
// Price when a datasource has that field, and an unparseable "ab%" becomes Like 'ab%'.
std::unique_ptr<TSQLExpressionItem> TznSelectItem::ParseCriterion(const std::string& text) {
    TznBaseSyntaxProvider* syntax = GetExpressionItem()->SyntaxProvider;
    if (!syntax) syntax = Syntax();
    if (!syntax) throw EznSelectListError(LoadQBString(qbsNoSyntaxProvider));
    auto equals = [syntax](std::unique_ptr<TSQLExpressionItem> value) {
        // The left operand is null, and the row's expression takes that place when the criterion
        // is built.
        return NewNode<TSQLExpressionOperatorBinary>(syntax, nullptr, std::string("="),
                                                     std::move(value));
    };
    std::int64_t integer = 0;
    if (IsIntegerText(text, integer))
        return equals(NewNode<TSQLExpressionConstant>(syntax, TSQLConstantValue(integer)));
    std::unique_ptr<TSQLExpressionItem> criterion;
    if (IsNumericLiteral(text)) {
        // Any other number reads as the parser reads it after "=".
        criterion = syntax->ParseLogicalExpression("= " + text, false);
    } else if (syntax->IsValidIdentifier(text)) {
        if (auto column = FieldColumn(*SelectList, syntax, text)) criterion = equals(std::move(column));
    }
    if (!criterion) {
        try {
            criterion = syntax->ParseLogicalExpression(text, false);
        } catch (const EznSQLError&) {
        }
    }
    if (!criterion) {
        auto literal = NewNode<TSQLExpressionConstant>(syntax, TSQLConstantValue(QuotedString(text)));
        // A literal holding % becomes a LIKE pattern; any other literal becomes an equality.
        if (text.find('%') != std::string::npos) {
            auto like = NewNode<TSQLExpressionLikeTemplate>(syntax);
            like->Keyword = "Like";
            like->Pattern = std::move(literal);
            criterion = std::move(like);
        } else {
            criterion = equals(std::move(literal));
        }
    }
    return DoNormalizeCondition(std::move(criterion));
}

// Tests a copy, so the stored criterion is never changed. With no expression or no syntax there is
// nothing to test and it passes. After the row's expression is put back as the left operand and
// boolean comparisons are resolved, it passes when the SQL parses as a logical expression.
bool TznSelectItem::CriterionBuilds(const TSQLExpressionItem& criterion) const {
    const TSQLExpressionItem* expression = GetExpressionItem();
    TznBaseSyntaxProvider* syntax = Syntax();
    if (!expression || !syntax) return true;
    std::unique_ptr<TSQLExpressionItem> built = CloneExpression(criterion);
    built->RestoreLeftOperand(*expression);
    built = ResolveBooleanComparisons(std::move(built));
    if (!built) return true;
    try {
        syntax->ParseLogicalExpression(built->GetSQL(QuoteAll()), true);
    } catch (const EznSQLError&) {
        return false;
    }
    return true;
}

// The error message shows both the criterion and the row's expression, so the user sees which pair
// failed.
void TznSelectItem::CheckCriterionBuilds(const TSQLExpressionItem& criterion) const {
    if (CriterionBuilds(criterion)) return;
    throw EznSelectListError("The criterion " + Trim(criterion.GetSQL(QuoteAll())) +
                             " cannot be used with the expression " +
                             GetExpressionItem()->GetSQL(QuoteAll()));
}

void TznSelectItem::SetCriterionText(int col, const std::string& typed) {
    if (SelectList->IsFillingGrid() || col < 0) return;
    // Criteria belong to expressions only; "*" and name.* rows have none.
    if (!GetExpressionItem()) return;
    const std::string text = Trim(typed);
    // Clearing a column that is already empty does nothing. Clearing a filled column drops its
    // proxies and trailing empty slots.
    if (text.empty()) {
        if (size_t(col) >= Criteria.size() || !Criteria[size_t(col)]) return;
        InBatch(*this, true, [&] {
            DropProxiesUnder(Criteria[size_t(col)].get());
            Criteria[size_t(col)].reset();
            TrimCriteria();
            Changed();
        });
        return;
    }
    std::unique_ptr<TSQLExpressionItem> criterion = ParseCriterion(text);
    if (!criterion) return;
    TSQLSourceScope scope;
    SelectList->GetVisibleFromSources(scope);
    PrepareNode(*criterion, scope);
    criterion->StripLeftOperand(*GetExpressionItem());
    // The check throws before the batch, so a refused criterion leaves the row unchanged.
    CheckCriterionBuilds(*criterion);
    InBatch(*this, true, [&] {
        if (Criteria.size() < size_t(col) + 1) Criteria.resize(size_t(col) + 1);
        DropProxiesUnder(Criteria[size_t(col)].get());
        Criteria[size_t(col)] = std::move(criterion);
        TSQLExpressionItem* stored = Criteria[size_t(col)].get();
        LoadSubqueries(stored);
        // An Expression row that takes a criterion moves to HAVING when its expression holds an
        // aggregate outside sub-queries, otherwise to WHERE. For example, Max(x)+1 goes to HAVING
        // and Price*Qty to WHERE.
        if (GroupingKind == gkExpression)
            GroupingKind = HoldsAggregate(Expression.get()) ? gkHaving : gkWhere;
        TrimCriteria();
        Changed();
    });
}

void TznSelectItem::SetOutput(bool value) {
    if (SelectList->IsFillingGrid() || value == Output) return;
    // Showing a row that cannot be output throws; hiding one always succeeds.
    if (value && !CanOutput()) throw EznSelectListError(LoadQBString(qbsCantSelectExpression));
    InBatch(*this, false, [&] {
        Output = value;
        // A hidden row's sort is written as its expression, which is what a load of the text
        // makes of it; a union's sort names result columns only, so there it goes.
        if (!value && SortType != stNone) {
            if (SelectList->IsInCompound())
                SetSortType(stNone);
            else
                SortBy = srExpression;
        }
        Changed();
    });
}

// ---- field rows ----

void TznSelectItem::SetField(TznDatasourceBase* datasource, const std::string& fieldName) {
    // The row is rebuilt from a field of the datasource, or from all its columns when the field
    // name is empty or "*".
    TSQLFromSource* source = datasource ? datasource->GetFromSource() : nullptr;
    if (!source) throw std::invalid_argument("A field row needs a datasource with a FROM source");
    TznBaseSyntaxProvider* syntax = source->SyntaxProvider ? source->SyntaxProvider : Syntax();
    std::unique_ptr<TastNode> node;
    if (!fieldName.empty() && fieldName != "*") {
        auto column = NewNode<TSQLObjectColumn>(syntax);
        column->AddInnerPart(
            fieldName, GetQueryBuilder() && GetQueryBuilder()->NameNeedsDelimiters(fieldName));
        column->SetBoundSource(source);
        auto item = NewNode<TSQLSelectItemExpression>(syntax);
        item->Expression = NewNode<TSQLExpressionColumn>(syntax, std::move(column));
        node = std::move(item);
    } else {
        auto all = NewNode<TSQLSelectItemAllTableColumns>(syntax);
        all->ObjectName = NewNode<TSQLDatabaseObject>(syntax);
        // The name.* row names the source by its alias when it has one, otherwise by the object's
        // name parts.
        if (source->Alias)
            all->ObjectName->AddInnerPart(source->Alias->Text, source->Alias->Delimited);
        else if (auto* object = AstCast<TSQLFromObject>(source); object && object->ObjectName)
            all->ObjectName->CopyParts(*object->ObjectName);
        all->ObjectName->SetBoundSource(source);
        node = std::move(all);
    }
    // Criteria go first, then LoadFromNode sets the expression, Output and a freshly computed
    // grouping kind.
    InBatch(*this, true, [&] {
        ClearCriteria();
        LoadFromNode(std::move(node));
        Changed();
    });
}

void TznSelectItem::ClearRow() {
    // The list's batch holds its tidying (a cleared last row goes) until the row's own batch
    // has ended: the row may be freed by it, so nothing of it is used afterwards.
    TznSelectList& list = *SelectList;
    InBatch(list, false, [&] { ClearRowInBatch(); });
}

// Every cell is reset and the row leaves the sort order. Output ends false, so the row is written
// nowhere.
void TznSelectItem::ClearRowInBatch() {
    InBatch(*this, true, [&] {
        ReplaceExpression(nullptr);
        Alias.reset();
        ClearCriteria();
        FieldKey.clear();
        FieldSource = nullptr;
        GroupingKind = gkExpression;
        SortType = stNone;
        SortBy = srExpression;
        auto& sorted = SelectList->SortList;
        SelectList->InvalidateGrid();  // sort positions of other rows move too
        sorted.erase(std::remove(sorted.begin(), sorted.end(), this), sorted.end());
        Output = false;
        Changed();
    });
}

// ---- row menu ----

void TznSelectItem::MoveUp() {
    // A first row, or a row missing from the list, stays put. The grid shows list row i as grid
    // row i + 1, and its cursor follows the row only when it was on it: index 2, shown as row 3,
    // moves to index 1 and the cursor to row 2.
    const int index = GetIndex();
    if (index <= 0) return;
    IznSelectListGrid* grid = SelectList->GetGrid();
    const bool follow = grid && grid->GetCurrentRow() == index + 1;
    SelectList->MoveRow(index, index - 1);
    if (follow) grid->SetCurrentRow(index);
}

void TznSelectItem::MoveDown() {
    const int index = GetIndex();
    // The last row does not move down. A cursor on index 2, shown as row 3, follows the row to
    // index 3 and grid row 4.
    if (index < 0 || index >= SelectList->Count() - 1) return;
    IznSelectListGrid* grid = SelectList->GetGrid();
    const bool follow = grid && grid->GetCurrentRow() == index + 1;
    SelectList->MoveRow(index, index + 1);
    if (follow) grid->SetCurrentRow(index + 2);
}

void TznSelectItem::InsertEmptyItem() {
    const int index = GetIndex();
    // The empty row takes this row's place and pushes it down.
    if (index >= 0) SelectList->InsertRowAt(index);
}

// The menu is rebuilt on each call. Each item carries the row as its object, and a handler acts
// only when that object is still a select item. Move Up is enabled for every row but the first;
// Move Down, Remove and Insert are enabled for every row but the last.
TznPopupMenu* TznSelectItem::GetPopupMenu() {
    TznQueryBuilderBase* control = GetQueryBuilder();
    if (!control) return nullptr;
    const int index = GetIndex();
    const bool notLast = index < SelectList->Count() - 1;
    auto rowOf = [](TznMenuItem& item) { return dynamic_cast<TznSelectItem*>(item.Object); };
    control->ClearPopupMenu();
    control->AddMenuItem(
        nullptr, LoadQBString(qbsMoveUp),
        [rowOf](TznMenuItem& item) {
            if (auto* row = rowOf(item)) row->MoveUp();
        },
        false, false, index > 0, this);
    control->AddMenuItem(
        nullptr, LoadQBString(qbsMoveDown),
        [rowOf](TznMenuItem& item) {
            if (auto* row = rowOf(item)) row->MoveDown();
        },
        false, false, notLast, this);
    control->AddMenuItem(nullptr, "-", nullptr, false, false, true, nullptr);
    control->AddMenuItem(
        nullptr, LoadQBString(qbsRemoveItem),
        [rowOf](TznMenuItem& item) {
            if (auto* row = rowOf(item)) row->Delete();
        },
        false, false, notLast, this);
    control->AddMenuItem(
        nullptr, LoadQBString(qbsInsertEmptyItem),
        [rowOf](TznMenuItem& item) {
            if (auto* row = rowOf(item)) row->InsertEmptyItem();
        },
        false, false, notLast, this);
    control->AddAboutMenuItems();
    return &control->GetPopupMenu();
}

// ---- syntax tree ----

std::unique_ptr<TastNode> TznSelectItem::BuildAST() {
    // A select-item row is cloned whole. An expression row is wrapped with a clone of its alias.
    // Criteria are not part of the item, and a row with neither form yields null.
    if (auto* item = AstCast<TSQLSelectItem>(Expression.get())) return item->Clone();
    TSQLExpressionItem* expression = GetExpressionItem();
    if (!expression) return nullptr;
    auto item = NewNode<TSQLSelectItemExpression>(expression->SyntaxProvider);
    item->Expression = CloneExpression(*expression);
    item->Alias = CloneNode(Alias.get());
    return item;
}

// The base class's nodes come first, followed by the expression, the alias and each criterion that
// is present.
void TznSelectItem::GetASTNodes(std::vector<TastNode*>& list) {
    TznQueryBuilderControlOwner::GetASTNodes(list);
    if (Expression) list.push_back(Expression.get());
    if (Alias) list.push_back(Alias.get());
    for (auto& criterion : Criteria)
        if (criterion) list.push_back(criterion.get());
}

// Returns true only when the row's expression depended on the source and was removed. Criteria
// that name the source go, while the rest are unbound and normalized.
bool TznSelectItem::RemoveDatasource(TznQueryBuilderControlOwner* datasource) {
    auto* removed = dynamic_cast<TznDatasourceBase*>(datasource);
    TSQLFromSource* source = removed ? removed->GetFromSource() : nullptr;
    if (!source) return false;
    CellsStale = true;  // names bound to the source are written differently once unbound
    if (FieldSource == source) {
        FieldSource = nullptr;
        FieldKey.clear();
    }
    if (TSQLExpressionItem* expression = GetExpressionItem()) {
        // The expression goes but its criteria stay; the list is marked so its criteria are
        // rechecked.
        if (expression->ReferencesSource(source)) {
            if (!Criteria.empty()) SelectList->CriteriaStale = true;
            ReplaceExpression(nullptr);
            return true;
        }
        expression->UnbindSource(source);
    } else if (auto* all = AstCast<TSQLSelectItemAllTableColumns>(Expression.get())) {
        // A name.* row of the removed source is emptied.
        if (all->ObjectName && all->ObjectName->GetBoundSource() == source) {
            ReplaceExpression(nullptr);
            return true;
        }
    }
    // The row notifies only when it held at least one criterion, whether or not any was touched.
    bool any = false;
    for (auto& criterion : Criteria) {
        if (!criterion) continue;
        any = true;
        if (criterion->ReferencesSource(source)) {
            DropProxiesUnder(criterion.get());
            criterion.reset();
            SelectList->CriteriaStale = true;
        } else {
            criterion->UnbindSource(source);
            // Each surviving criterion is normalized again after unbinding.
            criterion = DoNormalizeCondition(std::move(criterion));
        }
    }
    TrimCriteria();
    if (any) Changed();
    return false;
}
