// Links: their sides and flags derived from the condition, cardinality from foreign keys, and
// the join-kind and flip operations.
#include "designer/model/znLink.h"
#include "designer/model/znModelCast.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "designer/model/znQBBase.h"
#include "sqlengine/znMetadataProvider.h"

namespace {

// Maps a column to the designer datasource of its bound source. A null column gives nullptr.
TznDatasourceBase* DatasourceOfColumn(const TSQLObjectColumn* column) {
    return column ? ModelCast<TznDatasourceBase>(DesignerObjectOf(column->GetBoundSource()))
                  : nullptr;
}

// The first datasource of an item: through groups, their first item.
TznDatasource* FirstDatasource(TznDatasourceBase* item) {
    // Descends through nested groups by their item 0. An empty group ends the descent with
    // nullptr.
    while (auto* group = ModelCast<TznDatasourceGroup>(item))
        item = group->GetItemCount() > 0 ? group->GetItem(0) : nullptr;
    return ModelCast<TznDatasource>(item);
}

// Used by CalcCardinality to compare key column names with the link's field names under SQL text
// rules.
bool SameUpper(const std::string& a, const std::string& b) { return SQLSameText(a, b); }

}  // namespace

// The owner must cast to a datasource group, else std::bad_cast is thrown before the link
// registers anywhere. On success the link adds itself to that group's link list.
TznLink::TznLink(TznQueryBuilderControlOwner* owner)
    : TznQueryBuilderControlOwner(owner),
      DatasourceGroup(ModelCast<TznDatasourceGroup>(owner)) {
    if (!DatasourceGroup) throw std::bad_cast();
    DatasourceGroup->AddLink(this);
}

// If the group is not ending itself, it is told about this link while the link is still in its
// list and still holds its Datasources. Only then does the link leave and clear them. The reorder
// request comes last, so the reorder no longer sees this link.
void TznLink::BeforeDestruction() {
    if (!DatasourceGroup->IsDestroying()) DatasourceGroup->SeparateUnlinkedBy(this);
    DatasourceGroup->RemoveLink(this);
    Datasources.clear();
    if (!DatasourceGroup->IsDestroying()) DatasourceGroup->RequestReorder();
    TznQueryBuilderControlOwner::BeforeDestruction();
}

// Keeps the first occurrence of each column by its upper-cased SQL text, in condition order. For
// example, a.x = A.X yields one column. Lists of zero or one column return as collected. The check
// is quadratic in the number of columns.
void TznLink::GetLinkColumns(TSQLExpressionItem* condition, std::vector<TSQLObjectColumn*>& list) {
    list.clear();
    if (!condition) return;
    CollectObjectColumns(condition, list);
    if (list.size() <= 1) return;
    std::vector<std::string> seen;
    std::vector<TSQLObjectColumn*> kept;
    for (TSQLObjectColumn* column : list) {
        std::string text = SQLUpperCase(column->GetSQL(true));
        if (std::find(seen.begin(), seen.end(), text) != seen.end()) continue;
        seen.push_back(std::move(text));
        kept.push_back(column);
    }
    list = std::move(kept);
}

bool TznLink::IsLinkCondition(TSQLExpressionItem* condition) {
    std::vector<TSQLObjectColumn*> columns;
    GetLinkColumns(condition, columns);
    return columns.size() == 2;
}

// Needs two distinct columns on two different datasources. One of them must be before datasource
// in its owner group, and the other must be inside datasource. Either column order is accepted.
bool TznLink::IsJoinConditionFor(TznDatasourceBase* datasource, TSQLExpressionItem* condition) {
    if (!condition || !datasource || !datasource->GetOwnerGroup()) return false;
    std::vector<TSQLObjectColumn*> columns;
    GetLinkColumns(condition, columns);
    if (columns.size() != 2) return false;
    TznDatasourceBase* d1 = DatasourceOfColumn(columns[0]);
    TznDatasourceBase* d2 = DatasourceOfColumn(columns[1]);
    if (!d1 || !d2 || d1 == d2) return false;
    TznDatasourceGroup* group = datasource->GetOwnerGroup();
    if (group->HasBefore(d1, datasource) && datasource->Contains(d2, true)) return true;
    if (group->HasBefore(d2, datasource)) return datasource->Contains(d1, true);
    return false;
}

// Throws before any field changes when the owner is null. Condition and owner must be stored
// before DeriveSides, which reads both. Cardinality is looked up only for simple links, and
// Changed runs after everything is set.
void TznLink::SetLinkParamsInternal(TznDatasourceBase* datasourceOwner,
                                    std::unique_ptr<TSQLExpressionItem> condition, bool inWhere,
                                    bool isNew) {
    if (!datasourceOwner)
        throw EznModelError("TznLink.SetLinkParamsInternal: bad param: ADatasourceOwner is nil");
    IsNew = isNew;
    InWhere = inWhere;
    Condition = std::move(condition);
    DatasourceOwner = datasourceOwner;
    DeriveSides();
    LoadSubqueries(Condition.get());
    if (Simple) CalcCardinality();
    Changed();
}

// A null argument keeps the present owner. Unlike SetLinkParamsInternal, subqueries are not loaded
// again.
void TznLink::Rederive(TznDatasourceBase* datasourceOwner) {
    if (datasourceOwner) DatasourceOwner = datasourceOwner;
    DeriveSides();
    if (Simple) CalcCardinality();
    Changed();
}

// No-op for null or the same group. The link leaves the old group's list before joining the new
// one.
void TznLink::MoveToGroup(TznDatasourceGroup* group) {
    if (!group || group == DatasourceGroup) return;
    DatasourceGroup->RemoveLink(this);
    DatasourceGroup = group;
    group->AddLink(this);
}

// Everything is reset first, so a link that is no longer simple keeps no stale sides, names or
// marks.
void TznLink::DeriveSides() {
    Simple = false;
    LeftDatasource = RightDatasource = nullptr;
    LeftFieldName.clear();
    RightFieldName.clear();
    LeftCardinality = RightCardinality = lcNone;

    CalcDatasources();
    // Datasources always includes the owner, even when the condition does not name it.
    if (std::find(Datasources.begin(), Datasources.end(), DatasourceOwner) == Datasources.end())
        Datasources.push_back(DatasourceOwner);
    // Simple requires these: at most two datasources, two distinct columns on two different plain
    // datasources, one before the owner and the other inside it. Example: owner B and A.id = B.aid
    // with A before B give d1=A and d2=B, so Left A and Right B. B.aid = A.id gives the same sides
    // by the first branch.
    if (!Datasources.empty() && Datasources.size() <= 2) {
        std::vector<TSQLObjectColumn*> columns;
        GetLinkColumns(Condition.get(), columns);
        if (columns.size() == 2) {
            auto* d1 = ModelCast<TznDatasource>(DatasourceOfColumn(columns[0]));
            auto* d2 = ModelCast<TznDatasource>(DatasourceOfColumn(columns[1]));
            if (d1 && d2 && d1 != d2) {
                TSQLObjectColumn* left = nullptr;
                TSQLObjectColumn* right = nullptr;
                if (DatasourceGroup->HasBefore(d2, DatasourceOwner) &&
                    DatasourceOwner->Contains(d1, true)) {
                    LeftDatasource = d2, RightDatasource = d1;
                    left = columns[1], right = columns[0];
                } else if (DatasourceGroup->HasBefore(d1, DatasourceOwner) &&
                           DatasourceOwner->Contains(d2, true)) {
                    LeftDatasource = d1, RightDatasource = d2;
                    left = columns[0], right = columns[1];
                }
                if (left) {
                    Simple = true;
                    LeftFieldName = left->GetName();
                    RightFieldName = right->GetName();
                } else {
                    LeftDatasource = RightDatasource = nullptr;
                }
            }
        }
    }
    CalcAllRows();
}

// Direct items of the group are taken first, scanning backwards so erasing by index keeps the
// remaining indices valid. Each nested group is then added once when it contains one of the
// leftover objects. Objects found in neither are left out.
void TznLink::CalcDatasources() {
    Datasources.clear();
    std::vector<TSQLFromSource*> sources;
    CollectBoundSources(Condition.get(), sources);
    std::vector<TznDatasourceBase*> objects;
    for (TSQLFromSource* source : sources) {
        auto* object = ModelCast<TznDatasourceBase>(DesignerObjectOf(source));
        if (object && std::find(objects.begin(), objects.end(), object) == objects.end())
            objects.push_back(object);
    }
    auto addOnce = [this](TznDatasourceBase* item) {
        if (std::find(Datasources.begin(), Datasources.end(), item) == Datasources.end())
            Datasources.push_back(item);
    };
    for (size_t i = objects.size(); i-- > 0;) {
        if (DatasourceGroup->IndexOfItem(objects[i]) >= 0) {
            addOnce(objects[i]);
            objects.erase(objects.begin() + long(i));
        }
    }
    for (int g = 0; g < DatasourceGroup->GetItemCount() && !objects.empty(); ++g) {
        auto* nested = ModelCast<TznDatasourceGroup>(DatasourceGroup->GetItem(g));
        if (!nested) continue;
        for (size_t j = objects.size(); j-- > 0;) {
            if (nested->Contains(objects[j], true)) {
                addOnce(nested);
                objects.erase(objects.begin() + long(j));
                break;
            }
        }
    }
}

// In WHERE, a marked column inside the owner sets LeftAllRows, and any other marked column sets
// RightAllRows. In ON, the owner's join kind decides; no kind leaves both false.
void TznLink::CalcAllRows() {
    LeftAllRows = RightAllRows = false;
    if (InWhere) {
        std::vector<TSQLObjectColumn*> columns;
        CollectObjectColumns(Condition.get(), columns);
        for (TSQLObjectColumn* column : columns) {
            if (!column->OuterJoinMark) continue;
            TznDatasourceBase* datasource = DatasourceOfColumn(column);
            if (!datasource) continue;
            if (DatasourceOwner->Contains(datasource, true))
                LeftAllRows = true;
            else
                RightAllRows = true;
        }
    } else if (const TSQLJoinKind* kind = DatasourceOwner->GetJoinKind()) {
        LeftAllRows = kind->KeepsAllLeftRows();
        RightAllRows = kind->KeepsAllRightRows();
    }
}

// Requires two named data source objects, both field names, and the builder's syntax and metadata
// providers. The relations of the left object are searched for a one-column key from the right
// object, and a match gives left one, right many. Failing that, the right object's relations are
// searched the other way. Example: Customer.id = Order.customer_id with Customer left yields one
// to many.
void TznLink::CalcCardinality() {
    LeftCardinality = RightCardinality = lcNone;
    auto* left = ModelCast<TznDataSourceObject>(LeftDatasource);
    auto* right = ModelCast<TznDataSourceObject>(RightDatasource);
    if (!left || !right || LeftFieldName.empty() || RightFieldName.empty()) return;
    TznQueryBuilderBase* control = GetQueryBuilder();
    TznBaseSyntaxProvider* syntax = control ? control->GetSyntaxProvider() : nullptr;
    TznBaseMetadataProvider* metadata = control ? control->GetMetadataProvider() : nullptr;
    const TSQLDatabaseObject* leftName = left->GetObjectName();
    const TSQLDatabaseObject* rightName = right->GetObjectName();
    if (!syntax || !metadata || !leftName || !rightName) return;
    // A one-column key from `fk` (column fkColumn) to `pk` (column pkColumn).
    auto matches = [&](const TSQLMetadataRelation& relation, const TSQLDatabaseObject& fk,
                       const std::string& pkColumn, const std::string& fkColumn) {
        return relation.ForeignKeyObject &&
               control->SameObjectName(*relation.ForeignKeyObject, fk) &&
               relation.PrimaryKeyColumns.size() == 1 &&
               SameUpper(relation.PrimaryKeyColumns[0], pkColumn) &&
               relation.ForeignKeyColumns.size() == 1 &&
               SameUpper(relation.ForeignKeyColumns[0], fkColumn);
    };
    try {
        TSQLMetadataRelations relations;
        syntax->LoadRelations(metadata, *leftName, relations);
        for (auto& relation : relations)
            if (matches(*relation, *rightName, LeftFieldName, RightFieldName)) {
                LeftCardinality = lcOne, RightCardinality = lcMany;
                return;
            }
        syntax->LoadRelations(metadata, *rightName, relations);
        for (auto& relation : relations)
            if (matches(*relation, *leftName, RightFieldName, LeftFieldName)) {
                LeftCardinality = lcMany, RightCardinality = lcOne;
                return;
            }
    } catch (...) {
        // Relations that cannot be read give no marks.
        LeftCardinality = RightCardinality = lcNone;
    }
}

// A non-simple link answers with the first datasource of its owner.
TznDatasource* TznLink::GetRightDatasource() const {
    return Simple ? RightDatasource : FirstDatasource(DatasourceOwner);
}

// A non-simple link takes the highest group index among its other datasources, used only when
// above zero. Otherwise it takes the item just before the owner. The result is nullptr when the
// owner is first or not in the group.
TznDatasource* TznLink::GetLeftDatasource() const {
    if (Simple) return LeftDatasource;
    int best = -1;
    for (TznDatasourceBase* item : Datasources) {
        if (item == DatasourceOwner) continue;
        best = std::max(best, DatasourceGroup->IndexOfItem(item));
    }
    if (best > 0) return FirstDatasource(DatasourceGroup->GetItem(best));
    const int ownerIndex = DatasourceGroup->IndexOfItem(DatasourceOwner);
    return ownerIndex > 0 ? FirstDatasource(DatasourceGroup->GetItem(ownerIndex - 1)) : nullptr;
}

// Sets or clears the mark on every bound column of the condition that belongs to datasource.
void TznLink::SetOuterMarks(bool value, const TznDatasource* datasource) {
    std::vector<TSQLObjectColumn*> columns;
    CollectObjectColumns(Condition.get(), columns);
    for (TSQLObjectColumn* column : columns)
        if (column->GetBoundSource() && DatasourceOfColumn(column) == datasource)
            column->OuterJoinMark = value;
}

// In ON, only the owner's join class changes here. In WHERE, a simple link instantiates the kind
// just to read its flags. Keeping right rows marks the left side's columns, and keeping left rows
// marks the right side's columns. This mirrors CalcAllRows, which reads a mark inside the owner
// (the right side) as LeftAllRows.
void TznLink::SetJoinKind(const TastClass& kindClass) {
    if (!InWhere) {
        if (DatasourceOwner) DatasourceOwner->SetJoinKindClass(&kindClass);
        return;
    }
    if (!Simple || !kindClass.NewInstance) return;
    std::unique_ptr<TastExtender> made =
        kindClass.NewInstance(GetQueryBuilder() ? GetQueryBuilder()->GetSyntaxProvider() : nullptr);
    auto* kind = AstCast<TSQLJoinKind>(made.get());
    if (!kind) return;
    RightAllRows = kind->KeepsAllRightRows();
    SetOuterMarks(RightAllRows, LeftDatasource);
    LeftAllRows = kind->KeepsAllLeftRows();
    SetOuterMarks(LeftAllRows, RightDatasource);
    Changed();
}

// Only the stored fields swap. The condition, its outer-join marks and the owner stay as they
// were.
void TznLink::Flip() {
    if (!Simple) return;
    std::swap(LeftDatasource, RightDatasource);
    std::swap(LeftAllRows, RightAllRows);
    std::swap(LeftCardinality, RightCardinality);
    std::swap(LeftFieldName, RightFieldName);
}

// InWhere is left unchanged. The new owner joins Datasources if it is missing there.
void TznLink::MoveTo(TznDatasourceBase* datasourceOwner) {
    if (!datasourceOwner || datasourceOwner == DatasourceOwner) return;
    DatasourceOwner = datasourceOwner;
    if (std::find(Datasources.begin(), Datasources.end(), datasourceOwner) == Datasources.end())
        Datasources.push_back(datasourceOwner);
    // The flags are those of the join that holds the condition now.
    FlagsFromOwnerJoin();
    Changed();
}

// A simple link whose right side is not inside the owner reads the join flags swapped. Example: a
// LEFT JOIN keeps left rows, so with the owner holding LeftDatasource the result is LeftAllRows
// false and RightAllRows true.
void TznLink::FlagsFromOwnerJoin() {
    if (!DatasourceOwner) return;
    const TSQLJoinKind* kind = DatasourceOwner->GetJoinKind();
    const bool left = kind && kind->KeepsAllLeftRows();
    const bool right = kind && kind->KeepsAllRightRows();
    const bool straight = !Simple || DatasourceOwner->Contains(RightDatasource, true);
    LeftAllRows = straight ? left : right;
    RightAllRows = straight ? right : left;
}

// MoveTo first sets flags from the owner's join. CalcAllRows then replaces them with the column
// marks, since InWhere is set before it runs.
void TznLink::MoveToWhere(TznDatasourceBase* datasourceOwner) {
    MoveTo(datasourceOwner);
    InWhere = true;
    // In WHERE the flags come from the outer-join marks of the columns.
    CalcAllRows();
    Changed();
}

// A null condition throws before BeginUpdate. The owner, placement and IsNew are kept. EndUpdate
// runs on both the normal and the rethrow path, so update nesting stays balanced.
void TznLink::SetCondition(std::unique_ptr<TSQLExpressionItem> condition) {
    if (!condition) throw EznModelError("TznLink.SetCondition: no condition");
    // Sides, names, flags and marks follow the new condition as for a new link; the group
    // reorders, since the condition may now need a later datasource.
    BeginUpdate();
    try {
        SetLinkParamsInternal(DatasourceOwner, std::move(condition), InWhere, IsNew);
        DatasourceGroup->RequestReorder();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The condition follows the base class's nodes and is skipped when absent.
void TznLink::GetASTNodes(std::vector<TastNode*>& list) {
    TznQueryBuilderControlOwner::GetASTNodes(list);
    if (Condition) list.push_back(Condition.get());
}
