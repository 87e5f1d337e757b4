// The select list and its rows: loading SELECT items, WHERE, GROUP BY, HAVING and ORDER BY into
// rows, building them back, and the row operations the criteria grid and the datasource windows
// use. The cell texts and the parsing of typed cells are in znSelectListCells.cpp.
#include "designer/model/znSelectList.h"
#include "designer/model/znModelCast.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "designer/model/znDatasources.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znUnionSubQuery.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znQBStrings.h"

namespace {

// Takes the brackets around an owned node off, freeing them.
std::unique_ptr<TSQLExpressionItem> StripBrackets(std::unique_ptr<TSQLExpressionItem> node) {
    while (auto* brackets = AstCast<TSQLExpressionBrackets>(node.get())) {
        std::unique_ptr<TSQLExpressionItem> inner = std::move(brackets->Operand);
        node = std::move(inner);
    }
    return node;
}

// Every item of the collection, in order; the collection is left empty. Taken from the end,
// so a long AND is not shifted once per item.
std::vector<std::unique_ptr<TSQLExpressionItem>> TakeItems(TSQLExpressionItemsList& list) {
    std::vector<std::unique_ptr<TSQLExpressionItem>> items;
    items.reserve(size_t(list.GetCount()));
    while (list.GetCount() > 0) items.push_back(list.ExtractAt(list.GetCount() - 1));
    std::reverse(items.begin(), items.end());
    return items;
}

}  // namespace

std::string SortTypeText(TznSortType type) {
    switch (type) {
        case stAscending: return LoadQBString(qbsAscending);
        case stDescending: return LoadQBString(qbsDescending);
        default: return {};
    }
}

// ---- TznSelectListTextTable ----

void TznSelectListTextTable::SetRowCount(int count) {
    Cells.resize(size_t(std::max(count, 0)), std::vector<std::string>(size_t(Cols)));
}

void TznSelectListTextTable::SetColCount(int count) {
    Cols = std::max(count, 0);
    for (auto& row : Cells) row.resize(size_t(Cols));
}

void TznSelectListTextTable::SetCell(int col, int row, const std::string& text) {
    if (row < 0 || col < 0 || row >= RowCount() || col >= Cols) return;
    Cells[size_t(row)][size_t(col)] = text;
}

const std::string& TznSelectListTextTable::Cell(int col, int row) const {
    static const std::string empty;
    if (row < 0 || col < 0 || row >= RowCount() || col >= Cols) return empty;
    return Cells[size_t(row)][size_t(col)];
}

// ---- TznSelectList ----

struct TznSelectList::TLoadIndex {
    std::unordered_map<std::string, std::vector<TznSelectItem*>> ByKey;
    // Where given, the order in which rows are found (a load's order), else the grid's.
    std::unordered_map<const TznSelectItem*, size_t> Rank;
};

// Builds the index for the length of one load; a nested load keeps the outer one's.
class TznSelectList::TLoadScope {
public:
    explicit TLoadScope(TznSelectList& list) : List(list), Owner(!list.LoadIndex) {
        if (!Owner) return;
        List.LoadIndex = std::make_unique<TLoadIndex>();
        for (TznSelectItem* row : List.Rows) List.IndexRow(row);
    }
    ~TLoadScope() {
        if (Owner) List.LoadIndex.reset();
    }
    TLoadScope(const TLoadScope&) = delete;
    TLoadScope& operator=(const TLoadScope&) = delete;

private:
    TznSelectList& List;
    bool Owner;
};

void TznSelectList::IndexRow(TznSelectItem* row) {
    if (!LoadIndex || !row->GetExpressionItem()) return;
    LoadIndex->ByKey[row->CompareKey()].push_back(row);
}

TznSelectList::TznSelectList(TznQueryBuilderControlOwner* owner) : TznQueryBuilderControlOwner(owner) {
    AddRow();
}

TznSelectList::~TznSelectList() = default;

TznBaseSyntaxProvider* TznSelectList::Syntax() const {
    return GetQueryBuilder() ? GetQueryBuilder()->GetSyntaxProvider() : nullptr;
}

void TznSelectList::BeforeDestruction() {
    Ending = true;
    TznQueryBuilderControlOwner::BeforeDestruction();
    Rows.clear();
    SortList.clear();
}

TznSelectItem* TznSelectList::Items(int index) const {
    if (index < 0 || index >= Count()) throw EListError(index);
    return Rows[size_t(index)];
}

int TznSelectList::IndexOfRow(const TznSelectItem* row) const {
    auto it = std::find(Rows.begin(), Rows.end(), row);
    return it == Rows.end() ? -1 : int(it - Rows.begin());
}

TznSelectItem* TznSelectList::AddRow() {
    // Outside a batch the tidying at once keeps a single empty row at the end, so that row is
    // the one to give: a new one would already be freed.
    if (!IsUpdating() && !Rows.empty() && !Rows.back()->Expression) return Rows.back();
    TznSelectItem* row = Create<TznSelectItem>(this);
    Rows.push_back(row);
    if (AreControlsCreated()) row->CreateControls();
    Changed();
    return row;
}

TznSelectItem* TznSelectList::InsertRowAt(int index) {
    TznSelectItem* row = nullptr;
    InBatch(*this, false, [&] {
        row = AddRow();
        MoveRow(Count() - 1, std::clamp(index, 0, Count() - 1));
    });
    return row;
}

void TznSelectList::MoveRow(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= Count()) throw EListError(curIndex);
    if (newIndex < 0 || newIndex >= Count()) throw EListError(newIndex);
    if (curIndex == newIndex) return;
    TznSelectItem* row = Rows[size_t(curIndex)];
    Rows.erase(Rows.begin() + curIndex);
    Rows.insert(Rows.begin() + newIndex, row);
    Changed();
}

void TznSelectList::DeleteLastRow() {
    if (!Rows.empty()) Rows.back()->Free();
}

void TznSelectList::RowGone(TznSelectItem* row) {
    if (Ending || IsDestroying()) return;
    BeginUpdate();
    Rows.erase(std::remove(Rows.begin(), Rows.end(), row), Rows.end());
    if (std::find(SortList.begin(), SortList.end(), row) != SortList.end()) {
        SortList.erase(std::remove(SortList.begin(), SortList.end(), row), SortList.end());
        InvalidateGrid();
    }
    Changed();
    EndUpdate();
}

// ---- field rows ----

TznSelectItem* TznSelectList::AddFieldRow(TznDatasourceBase* datasource,
                                          const std::string& fieldName) {
    TznSelectItem* row = nullptr;
    InBatch(*this, true, [&] {
        // The trailing empty row takes the field: a new row after it would leave a gap.
        row = !Rows.empty() && !Rows.back()->Expression ? Rows.back() : AddRow();
        row->SetField(datasource, fieldName);
    });
    return row;
}

TznSelectItem* TznSelectList::InsertFieldRowAt(int index, TznDatasourceBase* datasource,
                                               const std::string& fieldName) {
    TznSelectItem* row = nullptr;
    InBatch(*this, true, [&] {
        row = InsertRowAt(index);
        row->SetField(datasource, fieldName);
    });
    return row;
}

TznSelectItem* TznSelectList::FindFieldRow(TznDatasourceBase* datasource,
                                           const std::string& fieldName) const {
    if (!datasource || !datasource->GetFromSource()) return nullptr;
    const std::string key = fieldName == "*" ? std::string() : SQLUpperCase(fieldName);
    for (TznSelectItem* row : Rows)
        if (row->FieldSource == datasource->GetFromSource() && row->Expression &&
            row->FieldKey == key)
            return row;
    return nullptr;
}

void TznSelectList::RemoveFieldRows(TznDatasourceBase* datasource, const std::string& fieldName) {
    if (!datasource || !datasource->GetFromSource()) return;
    const std::string key = fieldName == "*" ? std::string() : SQLUpperCase(fieldName);
    InBatch(*this, true, [&] {
        std::vector<TznSelectItem*> cleared;
        for (TznSelectItem* row : std::vector<TznSelectItem*>(Rows.begin(), Rows.end())) {
            if (row->FieldSource != datasource->GetFromSource() || row->FieldKey != key ||
                !row->Expression)
                continue;
            row->SetOutput(false);
            if (row->HasNoAlias()) {
                row->ClearRow();
                cleared.push_back(row);
            }
        }
        // The cleared rows go to the place of the last row that keeps an expression, so the
        // change that follows drops them as trailing empty rows.
        for (TznSelectItem* row : cleared) {
            int last = -1;
            for (int i = Count() - 1; i >= 0; --i)
                if (Rows[size_t(i)]->Expression) {
                    last = i;
                    break;
                }
            const int index = IndexOfRow(row);
            if (last > index) MoveRow(index, last);
        }
    });
}

// ---- load ----

void TznSelectList::LoadSelectItems(std::unique_ptr<TSQLSelectItems> items) {
    InBatch(*this, true, [&] {
        if (!items) items = NewNode<TSQLSelectItems>(Syntax());
        SelectItemsTemplate = std::move(items);
        // Row i takes item i; the template keeps no item.
        std::vector<std::unique_ptr<TastNode>> taken;
        while (SelectItemsTemplate->GetCount() > 0)
            taken.push_back(SelectItemsTemplate->ExtractAt(SelectItemsTemplate->GetCount() - 1));
        std::reverse(taken.begin(), taken.end());
        for (size_t i = 0; i < taken.size(); ++i) {
            while (Count() <= int(i)) AddRow();
            Rows[i]->LoadFromNode(std::move(taken[i]));
        }
        Changed();
    });
}

TznSelectItem* TznSelectList::AddRowOf(const TSQLExpressionItem& expression) {
    TznSelectItem* row = nullptr;
    for (TznSelectItem* candidate : Rows)
        if (!candidate->Expression) {
            row = candidate;
            break;
        }
    if (!row) row = AddRow();
    row->LoadFromNode(CloneExpression(expression));
    IndexRow(row);
    return row;
}

TznSelectItem* TznSelectList::FindOrAddRow(const TSQLExpressionItem& expression,
                                           TznGroupingKinds kinds, TznGroupingKind kind) {
    TznSelectItem* found = nullptr;
    if (LoadIndex) {
        auto hit = LoadIndex->ByKey.find(FoldSQLForCompare(
            expression.GetSQL(GetQueryBuilder() && GetQueryBuilder()->GetQuoteAllIdentifiers()),
            Syntax()));
        auto rank = [this](const TznSelectItem* row) {
            auto at = LoadIndex->Rank.find(row);
            return at == LoadIndex->Rank.end() ? Rows.size() + size_t(IndexOfRow(row))
                                               : at->second;
        };
        if (hit != LoadIndex->ByKey.end())
            for (TznSelectItem* row : hit->second)
                if (InKinds(kinds, row->GroupingKind) && (!found || rank(row) < rank(found)))
                    found = row;
    } else {
        for (TznSelectItem* row : Rows)
            if (InKinds(kinds, row->GroupingKind) && row->SameExpression(&expression)) {
                found = row;
                break;
            }
    }
    if (found) {
        if (found->GroupingKind == gkExpression) found->GroupingKind = kind;
        return found;
    }
    TznSelectItem* row = AddRowOf(expression);
    if (row->GroupingKind == gkExpression) row->GroupingKind = kind;
    if (kind == gkWhere && (row->GroupingKind == gkAggregateStar || row->GroupingKind == gkAggregate))
        row->GroupingKind = gkWhere;
    return row;
}

void TznSelectList::LoadSplit(std::unique_ptr<TSQLExpressionItem> condition, int col,
                              TznGroupingKinds kinds, TznGroupingKind kind) {
    if (!condition) return;
    TSQLExpressionItem* subject = nullptr;
    TSQLExpressionItem* handed = condition.get();
    std::unique_ptr<TSQLExpressionItem> split = handed->SplitCondition(std::move(condition), subject);
    if (!split) return;
    if (!subject) {
        // An operation without a subject of its own (nothing to put in a row): it is tested
        // as a whole, as «condition = True».
        auto* whole = split.get();
        split = NewNode<TSQLExpressionOperatorBinary>(
            whole->SyntaxProvider, std::move(split), std::string("="),
            NewNode<TSQLExpressionConstant>(whole->SyntaxProvider, TSQLConstantValue(true)));
        subject = whole;
    }
    TznSelectItem* row = FindOrAddRow(*subject, kinds, kind);
    row->SetCriterion(col, std::move(split));
}

void TznSelectList::LoadDisjunct(std::unique_ptr<TSQLExpressionItem> disjunct, int col,
                                 TznGroupingKinds kinds, TznGroupingKind kind) {
    disjunct = StripBrackets(std::move(disjunct));
    if (auto* conjunction = AstCast<TSQLExpressionAnd>(disjunct.get())) {
        for (auto& item : TakeItems(*conjunction)) LoadSplit(std::move(item), col, kinds, kind);
        return;
    }
    LoadSplit(std::move(disjunct), col, kinds, kind);
}

void TznSelectList::LoadCriteria(std::unique_ptr<TSQLExpressionItem> condition,
                                 TznGroupingKind kind) {
    TLoadScope scope(*this);
    InBatch(*this, true, [&] {
        std::unique_ptr<TSQLExpressionItem> core = NormalizeCondition(std::move(condition));
        core = StripBrackets(std::move(core));
        const TznGroupingKinds kinds = kind == gkWhere
                                           ? TznGroupingKinds(GroupingKindBit(gkExpression) |
                                                              GroupingKindBit(gkWhere))
                                           : TznGroupingKinds(GroupingKindBit(gkExpression) |
                                                              gkHavingKinds);
        if (auto* alternatives = AstCast<TSQLExpressionOr>(core.get())) {
            int col = 0;
            for (auto& item : TakeItems(*alternatives)) {
                if (WritesNothing(item.get())) continue;
                LoadDisjunct(std::move(item), col++, kinds, kind);
            }
        } else if (core) {
            LoadDisjunct(std::move(core), 0, kinds, kind);
        }
        Changed();
    });
}

std::unique_ptr<TSQLExpressionItem> TznSelectList::ParseAsLoaded(
    const TSQLExpressionItem* condition) const {
    TznBaseSyntaxProvider* syntax = Syntax();
    if (!condition || !syntax) return nullptr;
    TznQueryBuilderBase* control = GetQueryBuilder();
    std::unique_ptr<TSQLExpressionItem> parsed = syntax->ParseLogicalExpression(
        condition->GetSQL(control && control->GetQuoteAllIdentifiers()), true);
    parsed->AfterParse();
    TSQLNamedQueryScope namedQueries;
    parsed->BindNamedQueries(namedQueries);
    if (control && control->GetMetadataProvider())
        parsed->LoadMetadata(control->GetMetadataProvider());
    TSQLSourceScope scope;
    GetVisibleFromSources(scope);
    parsed->BindReferences(scope);
    return parsed;
}

void TznSelectList::ReloadClauses(std::unique_ptr<TSQLExpressionItem> where) {
    // Through the text, as a load meets it: brackets as written, names bound again.
    std::unique_ptr<TSQLExpressionItem> having;
    try {
        where = ParseAsLoaded(where.get());
        having = ParseAsLoaded(BuildCriteria(gkHavingKinds).get());
    } catch (const EznSQLError&) {
        return;  // a text the list wrote parses; should it not, the clauses stay
    }
    std::unique_ptr<TSQLGroupByList> groupBy = BuildGroupBy();
    TLoadScope scope(*this);
    InBatch(*this, true, [&] {
        // The rows as a load finds them: the output rows of their expression's own kind first,
        // then the others in the order a load makes them.
        const std::vector<TznSelectItem*> ordered = RowsInLoadOrder();
        for (size_t i = 0; i < ordered.size(); ++i) LoadIndex->Rank[ordered[i]] = i;
        std::vector<TznSelectItem*> held;
        for (TznSelectItem* row : Rows) {
            if (row->Criteria.empty() && row->GroupingKind != gkGroupBy) continue;
            row->ClearCriteria();
            if (row->GroupingKind == gkWhere || row->GroupingKind == gkHaving ||
                row->GroupingKind == gkGroupBy)
                row->GroupingKind = row->GetAggregateKind();
            held.push_back(row);
            row->Changed();
        }
        if (where) LoadCriteria(std::move(where), gkWhere);
        if (groupBy)
            for (int i = 0; i < groupBy->GetCount(); ++i)
                FindOrAddRow(*groupBy->GetItem(i), GroupingKindBit(gkExpression) | gkHavingKinds,
                             gkGroupBy);
        if (having) LoadCriteria(std::move(having), gkHaving);
        // A row that held what a load gives to another row shows nothing else: it goes.
        for (TznSelectItem* row : held)
            if (row->Criteria.empty() && row->GroupingKind != gkGroupBy && !row->Output &&
                row->SortType == stNone && !row->Alias)
                row->Free();
        Changed();
    });
}

void TznSelectList::LoadGroupBy(std::unique_ptr<TSQLGroupByList> list) {
    TLoadScope scope(*this);
    InBatch(*this, true, [&] {
        if (!list) list = NewNode<TSQLGroupByList>(Syntax());
        GroupByTemplate = std::move(list);
        const TznGroupingKinds kinds = GroupingKindBit(gkExpression) | gkHavingKinds;
        for (int i = 0; i < GroupByTemplate->GetCount(); ++i)
            FindOrAddRow(*GroupByTemplate->GetItem(i), kinds, gkGroupBy);
        while (GroupByTemplate->GetCount() > 0) GroupByTemplate->Delete(0);
        Changed();
    });
}

namespace {

// The own name of a plain column reference, or nullptr.
const TSQLObjectColumn* PlainColumn(const TastNode* node) {
    auto* column = AstCast<TSQLExpressionColumn>(node);
    return column && column->Column ? column->Column.get() : nullptr;
}

// The place an ORDER BY constant names (1 for the first column), or 0.
int PositionOf(const TSQLExpressionItem& expression) {
    auto* constant = AstCast<TSQLExpressionConstant>(&expression);
    if (!constant) return 0;
    if (auto* number = std::get_if<std::int64_t>(&constant->Value))
        return *number > 0 && *number <= 1 << 20 ? int(*number) : 0;
    auto* text = std::get_if<std::string>(&constant->Value);
    if (!text || text->empty() || text->size() > 7) return 0;
    for (char c : *text)
        if (c < '0' || c > '9') return 0;
    return std::stoi(*text);
}

// The name a database gives an output row's column: its alias, else a column's own name.
std::string ResultName(const TznSelectItem& row) {
    if (row.GetAlias()) return row.GetAlias()->Text;
    const TSQLObjectColumn* column = PlainColumn(row.GetExpression());
    return column ? column->GetName() : std::string();
}

}  // namespace

std::vector<TznSelectItem*> TznSelectList::OutputRows() const {
    std::vector<TznSelectItem*> rows;
    for (TznSelectItem* row : Rows)
        if (row->Output && row->Expression) rows.push_back(row);
    return rows;
}

namespace {

// The source and the field a result column of a "*" or name.* row stands for.
struct TStarColumn {
    TSQLFromSource* Source = nullptr;
    const std::string* Field = nullptr;
};

// The sources a "*" or name.* row writes the columns of, in order; empty when a field list is
// not known (its width then cannot be counted).
std::vector<TSQLFromSource*> StarSources(const TznSelectList& list, const TznSelectItem& row) {
    std::vector<TSQLFromSource*> sources;
    if (auto* all = AstCast<TSQLSelectItemAllTableColumns>(row.GetExpression())) {
        if (all->ObjectName && all->ObjectName->GetBoundSource())
            sources.push_back(all->ObjectName->GetBoundSource());
    } else if (AstCast<TSQLSelectItemAllColumns>(row.GetExpression())) {
        for (TznDatasource* datasource : list.GetDatasources())
            sources.push_back(datasource->GetFromSource());
    }
    for (TSQLFromSource* source : sources)
        if (!source || source->FieldNames.empty()) return {};
    return sources;
}

// The number of result columns an output row gives, or 0 when it cannot be known.
size_t ResultWidth(const TznSelectList& list, const TznSelectItem& row) {
    if (row.GetExpressionItem()) return 1;
    size_t width = 0;
    for (TSQLFromSource* source : StarSources(list, row)) width += source->FieldNames.size();
    return width;
}

// The place of an output row's own column among the result columns (1 for the first), or 0
// when it is no output expression or a "*" or name.* before it has a width not known.
int ResultPosition(const TznSelectList& list, const std::vector<TznSelectItem*>& outputs,
                   const TznSelectItem* row) {
    size_t place = 1;
    for (TznSelectItem* output : outputs) {
        if (output == row) return row->GetExpressionItem() && place <= 1 << 20 ? int(place) : 0;
        const size_t width = ResultWidth(list, *output);
        if (width == 0) return 0;
        place += width;
    }
    return 0;
}

// The output row whose columns hold the place, and where in a "*" or name.* the place falls;
// no row when a width before it is not known or the place lies beyond the columns.
TznSelectItem* RowAtPosition(const TznSelectList& list, const std::vector<TznSelectItem*>& outputs,
                             size_t position, TStarColumn& star) {
    size_t place = 1;
    for (TznSelectItem* output : outputs) {
        const size_t width = ResultWidth(list, *output);
        if (width == 0) return nullptr;
        if (position < place + width) {
            if (!output->GetExpressionItem()) {
                size_t offset = position - place;
                for (TSQLFromSource* source : StarSources(list, *output)) {
                    if (offset < source->FieldNames.size()) {
                        star = {source, &source->FieldNames[offset]};
                        break;
                    }
                    offset -= source->FieldNames.size();
                }
            }
            return output;
        }
        place += width;
    }
    return nullptr;
}

// A column of the source by its field name, bound to the source, as a field row names it.
std::unique_ptr<TSQLExpressionItem> StarColumnExpression(const TznSelectList& list,
                                                         TSQLFromSource* source,
                                                         const std::string& field) {
    TznBaseSyntaxProvider* syntax = source->SyntaxProvider;
    auto column = NewNode<TSQLObjectColumn>(syntax);
    column->AddInnerPart(field, list.GetQueryBuilder() &&
                                    list.GetQueryBuilder()->NameNeedsDelimiters(field));
    column->SetBoundSource(source);
    return NewNode<TSQLExpressionColumn>(syntax, std::move(column));
}

}  // namespace

void TznSelectList::LoadOrderBy(std::unique_ptr<TSQLOrderByClause> orderBy, bool compound) {
    if (!orderBy) return;
    TLoadScope scope(*this);
    InBatch(*this, true, [&] {
        // The statement's ORDER BY stands outside every block, so its names were bound to
        // nothing; in a single block they name the columns of this part and bind to its
        // sources, after the output names had their say.
        TSQLSourceScope sources;
        if (!compound) GetVisibleFromSources(sources);
        const std::vector<TznSelectItem*> outputs = OutputRows();
        const size_t count = size_t(orderBy->GetCount());
        // A row holds one sort: every item keeps a row of its own, so the clause is written
        // back with its items, in their order, with their directions.
        std::unordered_set<const TznSelectItem*> taken(SortList.begin(), SortList.end());
        std::vector<TznSelectItem*> rows(count, nullptr), placed(count, nullptr);
        std::vector<TznSortReference> by(count, srExpression);
        std::vector<TStarColumn> stars(count);
        // First the places that name an output column of their own: a place inside a "*" or
        // name.* that falls on the same column then stays a place.
        for (size_t i = 0; i < count; ++i) {
            TSQLOrderByItem* item = orderBy->GetItem(int(i));
            if (!item || !item->Expression) continue;
            if (const int position = PositionOf(*item->Expression); position > 0)
                placed[i] = RowAtPosition(*this, outputs, size_t(position), stars[i]);
            if (placed[i] && placed[i]->GetExpressionItem() && taken.insert(placed[i]).second) {
                rows[i] = placed[i];
                by[i] = srPosition;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            TSQLOrderByItem* item = orderBy->GetItem(int(i));
            if (!item || !item->Expression || rows[i]) continue;
            TznSelectItem* row = nullptr;
            if (placed[i] && !placed[i]->GetExpressionItem() && stars[i].Source && !compound) {
                // A column of a "*" or name.*: the sort goes by that column, which keeps its
                // meaning whatever the outputs before it become.
                row = FindOrAddRow(*StarColumnExpression(*this, stars[i].Source, *stars[i].Field),
                                   gkAllKinds, gkExpression);
            } else if (placed[i]) {
                // A union's sort names result columns only: the place stays a plain number.
            } else if (const TSQLObjectColumn* name = PlainColumn(item->Expression.get());
                       name && name->GetCount() == 1) {
                // An output's name wins over the sources' columns, as SQL reads it.
                for (TznSelectItem* output : outputs)
                    if (output->Alias && SQLSameText(output->Alias->Text, name->GetName())) {
                        row = output;
                        by[i] = srName;
                        break;
                    }
                if (!row && compound)
                    for (TznSelectItem* output : outputs)
                        if (SQLSameText(ResultName(*output), name->GetName())) {
                            row = output;
                            break;
                        }
            }
            if (row && !taken.insert(row).second) {
                row = nullptr;
                by[i] = srExpression;
            }
            if (!row) {
                if (!compound && !placed[i]) item->Expression->BindReferences(sources);
                // A place that cannot be a row of its own stays a place: a row of its number.
                row = placed[i] ? nullptr : FindOrAddRow(*item->Expression, gkAllKinds, gkExpression);
                if (!row || !taken.insert(row).second) {
                    row = AddRowOf(*item->Expression);
                    taken.insert(row);
                }
            }
            rows[i] = row;
        }
        for (size_t i = 0; i < count; ++i) {
            TSQLOrderByItem* item = orderBy->GetItem(int(i));
            TznSelectItem* row = rows[i];
            if (!row) continue;
            AddUniqueObject(SortList, row);
            InvalidateGrid();
            row->SortType = item->Descending ? stDescending : stAscending;
            row->SortBy = by[i];
            row->Changed();
        }
        Changed();
    });
}

// ---- build ----

std::unique_ptr<TastNode> TznSelectList::BuildAST() { return BuildSelectItems(); }

std::unique_ptr<TSQLSelectItems> TznSelectList::BuildSelectItems() {
    std::unique_ptr<TSQLSelectItems> items =
        SelectItemsTemplate ? CloneNode(SelectItemsTemplate.get())
                            : NewNode<TSQLSelectItems>(Syntax());
    for (TznSelectItem* row : Rows) {
        if (!row->Output || !row->Expression) continue;
        std::unique_ptr<TastNode> built = row->BuildAST();
        if (auto* item = AstCast<TSQLSelectItem>(built.get())) {
            built.release();
            items->Add(std::unique_ptr<TSQLSelectItem>(item));
        }
    }
    return items;
}

std::vector<TznSelectItem*> TznSelectList::RowsInLoadOrder() const {
    // A load makes the rows of the SELECT list first, then those of WHERE, GROUP BY and HAVING
    // as it meets them: a condition column by column, and within a column the rows it has not
    // met yet in the order they are written, which is after those it has.
    std::vector<TznSelectItem*> rows;
    rows.reserve(Rows.size());
    std::unordered_set<const TznSelectItem*> met;
    auto meet = [&](TznSelectItem* row) {
        if (met.insert(row).second) rows.push_back(row);
    };
    for (TznSelectItem* row : Rows)
        if (row->Output) meet(row);
    auto condition = [&](TznGroupingKinds kinds) {
        size_t columns = 0;
        for (TznSelectItem* row : Rows)
            if (InKinds(kinds, row->GroupingKind))
                columns = std::max(columns, row->Criteria.size());
        for (size_t col = 0; col < columns; ++col)
            for (TznSelectItem* row : Rows)
                if (InKinds(kinds, row->GroupingKind) && col < row->Criteria.size() &&
                    row->Criteria[col])
                    meet(row);
    };
    condition(GroupingKindBit(gkWhere));
    for (TznSelectItem* row : Rows)
        if (row->GroupingKind == gkGroupBy) meet(row);
    condition(gkHavingKinds);
    for (TznSelectItem* row : Rows) meet(row);
    return rows;
}

// A load of the built text played on the rows' keys: the row each WHERE criterion, GROUP BY
// item and HAVING criterion lands on, and that row's place in the load's row order. Rows of one
// expression that the grid keeps apart (a hidden copy holding a criterion beside its output)
// are one row to a load; the clauses are written in the order the load then writes them, so a
// text reopens unchanged.
struct TznSelectList::TLandings {
    std::unordered_map<const TznSelectItem*, size_t> Where, GroupBy, Having;
    // The landing row of each GROUP BY row, to write a row a load merges once.
    std::unordered_map<const TznSelectItem*, size_t> GroupByRow;
};

TznSelectList::TLandings TznSelectList::PlayLoad() const {
    struct TRow {
        std::string Key;
        TznGroupingKind Kind;
        bool Output;
        std::set<size_t> WhereCols, HavingCols;
    };
    std::vector<TRow> played;
    std::unordered_map<std::string, std::vector<size_t>> byKey;
    auto add = [&](const std::string& key, TznGroupingKind kind, bool output) {
        played.push_back({key, kind, output, {}, {}});
        byKey[key].push_back(played.size() - 1);
        return played.size() - 1;
    };
    // As FindOrAddRow: the first row of the key in the kinds, else a new one.
    auto findOrAdd = [&](const TznSelectItem& row, TznGroupingKinds kinds, TznGroupingKind kind) {
        const std::string key = row.CompareKey();
        if (auto hit = byKey.find(key); hit != byKey.end())
            for (size_t at : hit->second)
                if (InKinds(kinds, played[at].Kind)) {
                    if (played[at].Kind == gkExpression) played[at].Kind = kind;
                    return at;
                }
        TznGroupingKind made = row.GetAggregateKind();
        if (made == gkExpression ||
            (kind == gkWhere && (made == gkAggregateStar || made == gkAggregate)))
            made = kind;
        return add(key, made, false);
    };
    const std::vector<TznSelectItem*> naive = RowsInLoadOrder();
    for (TznSelectItem* row : Rows)
        if (row->Output && row->Expression)
            add(row->GetExpressionItem() ? row->CompareKey()
                                         : "\x01" + std::to_string(played.size()),
                row->GetExpressionItem() ? row->GetAggregateKind() : gkExpression, true);
    TLandings landings;
    std::unordered_map<const TznSelectItem*, size_t> where, having;
    auto criteria = [&](TznGroupingKinds rowKinds, TznGroupingKinds findKinds,
                        TznGroupingKind kind, bool inWhere) {
        size_t columns = 0;
        for (TznSelectItem* row : naive)
            if (InKinds(rowKinds, row->GroupingKind))
                columns = std::max(columns, row->Criteria.size());
        for (size_t col = 0; col < columns; ++col)
            for (TznSelectItem* row : naive) {
                if (!InKinds(rowKinds, row->GroupingKind) || col >= row->Criteria.size() ||
                    !row->Criteria[col] || !row->GetExpressionItem())
                    continue;
                const size_t at = findOrAdd(*row, findKinds, kind);
                (inWhere ? played[at].WhereCols : played[at].HavingCols).insert(col);
                (inWhere ? where : having).emplace(row, at);
            }
    };
    criteria(gkWhereKinds, GroupingKindBit(gkExpression) | GroupingKindBit(gkWhere), gkWhere,
             true);
    for (TznSelectItem* row : naive)
        if (row->GroupingKind == gkGroupBy && row->GetExpressionItem())
            landings.GroupByRow.emplace(
                row, findOrAdd(*row, GroupingKindBit(gkExpression) | gkHavingKinds, gkGroupBy));
    criteria(gkHavingKinds, GroupingKindBit(gkExpression) | gkHavingKinds, gkHaving, false);
    // The load's row order, as RowsInLoadOrder reads it.
    std::vector<size_t> place(played.size(), played.size());
    size_t next = 0;
    auto meet = [&](size_t at) {
        if (place[at] == played.size()) place[at] = next++;
    };
    for (size_t at = 0; at < played.size(); ++at)
        if (played[at].Output) meet(at);
    auto condition = [&](TznGroupingKinds kinds, bool inWhere) {
        size_t columns = 0;
        for (const TRow& row : played)
            for (size_t col : inWhere ? row.WhereCols : row.HavingCols)
                columns = std::max(columns, col + 1);
        for (size_t col = 0; col < columns; ++col)
            for (size_t at = 0; at < played.size(); ++at)
                if (InKinds(kinds, played[at].Kind) &&
                    (inWhere ? played[at].WhereCols : played[at].HavingCols).count(col))
                    meet(at);
    };
    condition(GroupingKindBit(gkWhere), true);
    for (size_t at = 0; at < played.size(); ++at)
        if (played[at].Kind == gkGroupBy) meet(at);
    condition(gkHavingKinds, false);
    for (size_t at = 0; at < played.size(); ++at) meet(at);
    for (auto& [row, at] : where) landings.Where.emplace(row, place[at]);
    for (auto& [row, at] : having) landings.Having.emplace(row, place[at]);
    for (auto& [row, at] : landings.GroupByRow) landings.GroupBy.emplace(row, place[at]);
    return landings;
}

std::unique_ptr<TSQLExpressionItem> TznSelectList::BuildCriteria(TznGroupingKinds kinds) {
    size_t columns = 0;
    for (TznSelectItem* row : Rows) {
        if (!InKinds(kinds, row->GroupingKind)) continue;
        row->TrimCriteria();
        columns = std::max(columns, row->Criteria.size());
    }
    if (columns == 0) return nullptr;
    TznBaseSyntaxProvider* syntax = Syntax();
    std::vector<std::unique_ptr<TSQLExpressionItem>> results;
    // In the order a load of the text lists the rows the criteria land on.
    std::vector<TznSelectItem*> ordered = RowsInLoadOrder();
    const TLandings landings = PlayLoad();
    const auto& landing = kinds == gkWhereKinds ? landings.Where : landings.Having;
    auto placeOf = [&](const TznSelectItem* row) {
        auto found = landing.find(row);
        return found == landing.end() ? Rows.size() : found->second;
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const TznSelectItem* a, const TznSelectItem* b) {
                         return placeOf(a) < placeOf(b);
                     });
    for (size_t col = 0; col < columns; ++col) {
        std::vector<std::unique_ptr<TSQLExpressionItem>> parts;
        for (TznSelectItem* row : ordered) {
            if (!InKinds(kinds, row->GroupingKind) || col >= row->Criteria.size() ||
                !row->Criteria[col])
                continue;
            std::unique_ptr<TSQLExpressionItem> part = CloneExpression(*row->Criteria[col]);
            if (TSQLExpressionItem* expression = row->GetExpressionItem())
                part->RestoreLeftOperand(*expression);
            parts.push_back(std::move(part));
        }
        if (parts.empty()) continue;
        if (parts.size() == 1) {
            results.push_back(std::move(parts.front()));
        } else {
            auto conjunction = NewNode<TSQLExpressionAnd>(syntax);
            for (auto& part : parts) conjunction->Add(std::move(part));
            results.push_back(std::move(conjunction));
        }
    }
    std::unique_ptr<TSQLExpressionItem> result;
    if (results.size() == 1) {
        result = std::move(results.front());
    } else if (results.size() > 1) {
        // Each column's AND or OR is bracketed, so the text shows the grouping the grid shows
        // and reads back into the same columns. A whole condition tested as «= True» is an OR
        // once resolved, so the columns are resolved first.
        auto alternatives = NewNode<TSQLExpressionOr>(syntax);
        for (auto& part : results) {
            part = ResolveBooleanComparisons(std::move(part));
            if (AstCast<TSQLExpressionLogicalCollection>(part.get()))
                part = NewNode<TSQLExpressionBrackets>(syntax, std::move(part));
            alternatives->Add(std::move(part));
        }
        result = std::move(alternatives);
    }
    if (result) result = ResolveBooleanComparisons(std::move(result));
    // Brackets around the whole condition say nothing, and a load reads without them: a
    // criterion written in brackets (an OR standing alone now) is written as a load makes it.
    while (auto* brackets = AstCast<TSQLExpressionBrackets>(result.get())) {
        if (!brackets->Operand) break;
        result = std::move(brackets->Operand);
    }
    return result;
}

std::unique_ptr<TSQLGroupByList> TznSelectList::BuildGroupBy() {
    if (std::none_of(Rows.begin(), Rows.end(),
                     [](const TznSelectItem* row) { return row->GroupingKind == gkGroupBy; }))
        return nullptr;
    std::unique_ptr<TSQLGroupByList> list = GroupByTemplate ? CloneNode(GroupByTemplate.get())
                                                            : NewNode<TSQLGroupByList>(Syntax());
    // In the order a load of the text lists the rows the items land on; rows a load merges
    // into one are one item.
    std::vector<TznSelectItem*> ordered = RowsInLoadOrder();
    const TLandings landings = PlayLoad();
    auto placeOf = [&](const TznSelectItem* row) {
        auto found = landings.GroupBy.find(row);
        return found == landings.GroupBy.end() ? Rows.size() : found->second;
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const TznSelectItem* a, const TznSelectItem* b) {
                         return placeOf(a) < placeOf(b);
                     });
    std::unordered_set<size_t> written;
    for (TznSelectItem* row : ordered)
        if (row->GroupingKind == gkGroupBy)
            if (TSQLExpressionItem* expression = row->GetExpressionItem())
                if (written.insert(placeOf(row)).second)
                    list->Add(CloneExpression(*expression));
    if (list->GetCount() == 0) return nullptr;
    return list;
}

std::unique_ptr<TSQLOrderByClause> TznSelectList::BuildOrderBy(TznOrderByForm form) {
    if (SortList.empty()) return nullptr;
    TznBaseSyntaxProvider* syntax =
        SelectItemsTemplate ? SelectItemsTemplate->SyntaxProvider : Syntax();
    const std::vector<TznSelectItem*> outputs = OutputRows();
    // A result name written alone must name one column only, the columns a "*" or name.*
    // gives among them.
    auto uniqueName = [&](const std::string& name) {
        int count = 0;
        for (TznSelectItem* output : outputs) {
            count += SQLSameText(ResultName(*output), name);
            for (TSQLFromSource* source : StarSources(*this, *output))
                for (const std::string& field : source->FieldNames)
                    count += SQLSameText(field, name);
        }
        return !name.empty() && count == 1;
    };
    auto sourcesHaveOnce = [&](const std::string& name) {
        int count = 0;
        for (TznDatasource* datasource : GetDatasources())
            if (const TSQLFromSource* source = datasource->GetFromSource())
                for (const std::string& field : source->FieldNames) count += SQLSameText(field, name);
        return count <= 1;
    };
    // The row's result name as an unqualified column, delimited as it was.
    auto named = [&](const TznSelectItem& row) {
        auto column = NewNode<TSQLObjectColumn>(syntax);
        if (row.Alias)
            column->AddInnerPart(row.Alias->Text, row.Alias->Delimited);
        else if (const TSQLObjectColumn* own = PlainColumn(row.Expression.get()))
            column->AddInnerPart(own->GetName(), own->GetCount() > 0 && own->IsPartDelimited(0));
        return NewNode<TSQLExpressionColumn>(syntax, std::move(column));
    };
    auto clause = NewNode<TSQLOrderByClause>(syntax);
    for (TznSelectItem* row : SortList) {
        TSQLExpressionItem* expression = row->GetExpressionItem();
        if (row->SortType == stNone || !expression) continue;
        // A place is written only when it is the row's own column; where a "*" or name.*
        // before it has no known width, a single block sorts by the expression, and a union,
        // whose sort may name result columns only, by the row's result name when it has one.
        const int position = ResultPosition(*this, outputs, row);
        const bool output = std::find(outputs.begin(), outputs.end(), row) != outputs.end();
        // A union's sort may name a column by its alias, or by its own name where no other
        // source of the part has a column of that name (SQLite reads the name among them).
        const bool nameReads = row->Alias || sourcesHaveOnce(ResultName(*row));
        std::unique_ptr<TSQLExpressionItem> written;
        if (position > 0 && (form == TznOrderByForm::Positions || row->SortBy == srPosition ||
                             (form == TznOrderByForm::Compound &&
                              (!nameReads || !uniqueName(ResultName(*row)))))) {
            written =
                NewNode<TSQLExpressionConstant>(syntax, TSQLConstantValue{std::int64_t(position)});
            // Written as a place, the sort is a place from now on, as a load of the text makes
            // it: a name that reads again later does not bring the name back.
            if (form == TznOrderByForm::Compound) row->SortBy = srPosition;
        } else if (position > 0 &&
                   (form == TznOrderByForm::Compound || (row->SortBy == srName && row->Alias))) {
            written = named(*row);
        } else if (position == 0 && output && form == TznOrderByForm::Compound && nameReads &&
                   !ResultName(*row).empty()) {
            written = named(*row);
        } else {
            written = CloneExpression(*expression);
        }
        clause->Add(
            NewNode<TSQLOrderByItem>(syntax, std::move(written), row->SortType == stDescending));
    }
    if (clause->GetCount() == 0) return nullptr;
    return clause;
}

void TznSelectList::GetASTNodes(std::vector<TastNode*>& list) {
    TznQueryBuilderControlOwner::GetASTNodes(list);
    if (SelectItemsTemplate) list.push_back(SelectItemsTemplate.get());
}

// ---- grid ----

IznSelectListGrid* TznSelectList::GetGrid() const {
    return dynamic_cast<IznSelectListGrid*>(GetControl(0));
}

void TznSelectList::InitControl(int index) {
    if (index != 0) return;
    if (IznSelectListGrid* grid = GetGrid()) grid->UpdateLook();
    RefreshGrid();
}

void TznSelectList::UpdateControl(int index) {
    if (index != 0) return;
    if (IznSelectListGrid* grid = GetGrid()) grid->UpdateLook();
}

void TznSelectList::InvalidateGrid() {
    for (TznSelectItem* row : Rows) row->CellsStale = true;
}

void TznSelectList::RefreshGrid() {
    IznSelectListGrid* grid = GetGrid();
    if (!grid) return;
    struct TFilling {
        bool& Flag;
        explicit TFilling(bool& flag) : Flag(flag) { Flag = true; }
        ~TFilling() { Flag = false; }
    } filling(FillingGrid);
    grid->UpdateEditor();
    grid->SetRowCount(Count() + 1);
    int criteria = 0;
    for (TznSelectItem* row : Rows) criteria = std::max(criteria, row->GetCriteriaCount());
    const int columns = std::max(4, criteria + 1);
    if (columns != GridCriteriaColumns) InvalidateGrid();
    GridCriteriaColumns = columns;
    grid->SetColCount(columns + sgcFirstCriterion);
    for (int i = 0; i < Count(); ++i) FillRow(Rows[size_t(i)], i + 1);
}

void TznSelectList::FillRow(TznSelectItem* row, int gridRow) {
    IznSelectListGrid* grid = GetGrid();
    if (!grid || !row) return;
    // A row's texts are made again only when the row changed since its last fill.
    if (row->CellsStale || row->CellTexts.size() != size_t(sgcFirstCriterion + GridCriteriaColumns)) {
        std::vector<std::string>& cells = row->CellTexts;
        cells.assign(size_t(sgcFirstCriterion + GridCriteriaColumns), std::string());
        const bool has = row->Expression != nullptr;
        cells[sgcOutput] = !has ? "-2" : !row->CanOutput() ? "-1" : row->Output ? "1" : "0";
        cells[sgcExpression] = row->GetExpressionText();
        cells[sgcAlias] = row->GetAliasText();
        if (has) {
            cells[sgcSortType] = row->GetSortTypeText();
            cells[sgcSortOrder] = row->GetSortOrderText();
            cells[sgcGrouping] = row->GetGroupingText();
        }
        for (int col = 0; col < GridCriteriaColumns; ++col)
            cells[size_t(sgcFirstCriterion + col)] = row->GetCriterionText(col);
        row->CellsStale = false;
    }
    for (size_t col = sgcOutput; col < row->CellTexts.size(); ++col)
        grid->SetCell(int(col), gridRow, row->CellTexts[col]);
}

// ---- union part ----

bool TznSelectList::IsInCompound() const {
    auto* part = ModelCast<TznUnionSubQuery>(GetOwner());
    return part && part->GetOwningQuery() && part->GetOwningQuery()->GetPartOrder().size() > 1;
}

void TznSelectList::DropSortsOfHiddenRows() {
    for (TznSelectItem* row : std::vector<TznSelectItem*>(SortList))
        if (!row->GetOutput()) row->SetSortType(stNone);
}

TznFromClause* TznSelectList::GetFromClause() const {
    TznQueryBuilderControlOwner* part = GetUnionSubQuery();
    if (!part) part = GetOwner();
    if (!part) return nullptr;
    if (auto* unionPart = ModelCast<TznUnionSubQuery>(part)) return unionPart->GetFromClause();
    // Any other owner: its FROM clause among its children.
    for (int i = 0; i < part->GetChildCount(); ++i)
        if (auto* from = ModelCast<TznFromClause>(part->GetChild(i))) return from;
    return nullptr;
}

void TznSelectList::GetVisibleFromSources(TSQLSourceScope& scope) const {
    std::vector<TSQLFromSource*> sources;
    TznQueryBuilderControlOwner* part = GetUnionSubQuery();
    if (!part) part = GetOwner();
    // A union part adds the sources of the parts around its query, outermost first.
    if (auto* unionPart = dynamic_cast<TznUnionSubQuery*>(part))
        unionPart->GetVisibleFromSources(sources);
    else if (TznFromClause* from = GetFromClause())
        from->GetFromSources(sources);
    scope.assign(sources.begin(), sources.end());
}

std::vector<TznDatasource*> TznSelectList::GetDatasources() const {
    std::vector<TznDatasource*> list;
    if (TznFromClause* from = GetFromClause()) from->GetDatasources(list);
    return list;
}

std::vector<int> TznSelectList::FieldChecks(TznDatasource* datasource) const {
    std::vector<int> marks;
    TSQLFromSource* source = datasource ? datasource->GetFromSource() : nullptr;
    if (!source) return marks;
    TznBaseSyntaxProvider* syntax = Syntax();
    if (syntax && syntax->SupportsAllColumnsItems()) {
        bool all = false;
        for (TznSelectItem* row : Rows)
            if (row->Expression && row->FieldSource == source && row->FieldKey.empty()) all = true;
        marks.push_back(all ? 1 : -1);
    }
    for (const std::string& field : source->FieldNames) {
        const std::string key = SQLUpperCase(field);
        int mark = 0;
        for (TznSelectItem* row : Rows)
            if (row->Expression && row->FieldSource == source && row->FieldKey == key) {
                mark = row->Output ? 1 : 0;
                break;
            }
        marks.push_back(mark);
    }
    return marks;
}

void TznSelectList::SyncFieldChecks(TznDatasourceBase* datasource) {
    if (!datasource) return;
    std::vector<TznDatasource*> members;
    datasource->GetDatasources(members);
    for (TznDatasource* member : members) {
        auto* window = dynamic_cast<IznFieldCheckList*>(member->GetControl(0));
        if (!window) continue;
        const std::vector<int> marks = FieldChecks(member);
        for (size_t i = 0; i < marks.size(); ++i)
            if (marks[i] >= 0) window->SetFieldChecked(int(i), marks[i] == 1);
    }
}

void TznSelectList::DoChanged() {
    if (CriteriaStale) {
        CriteriaStale = false;
        ReloadClauses(BuildCriteria(gkWhereKinds));
    }
    if (Rows.empty() || Rows.back()->Expression) AddRow();
    while (Rows.size() >= 2 && !Rows[Rows.size() - 2]->Expression) Rows.back()->Free();
    RefreshGrid();
    if (TznFromClause* from = GetFromClause()) SyncFieldChecks(from);
    TznQueryBuilderControlOwner::DoChanged();
}
