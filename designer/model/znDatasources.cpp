// Datasources, datasource groups and the FROM clause with its link factory.
#include "designer/model/znDatasources.h"
#include "designer/model/znModelCast.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <unordered_map>

#include "designer/model/znJoinOrder.h"
#include "designer/model/znLink.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znSubQueryProxy.h"
#include "designer/model/znUnionSubQuery.h"
#include "sqlengine/znConditionAlgebra.h"
#include "sqlengine/znExpressions.h"
#include "sqlengine/znQBStrings.h"

namespace {

// The node inside any number of brackets.
const TSQLExpressionItem* Core(const TSQLExpressionItem* node) {
    while (auto* brackets = AstCast<TSQLExpressionBrackets>(node))
        node = brackets->Operand.get();
    return node;
}

TSQLExpressionAnd* CoreAnd(TSQLExpressionItem* node) {
    return const_cast<TSQLExpressionAnd*>(AstCast<TSQLExpressionAnd>(Core(node)));
}

bool IsLogicalCollection(const TSQLExpressionItem* node) {
    return AstCast<TSQLExpressionLogicalCollection>(Core(node)) != nullptr;
}

template <class T>
void AddUnique(std::vector<T*>& list, T* item) {
    if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

TznBaseSyntaxProvider* ProviderOf(const TznQueryBuilderControlOwner& object,
                                  const TastExtender* node) {
    if (object.GetQueryBuilder() && object.GetQueryBuilder()->GetSyntaxProvider())
        return object.GetQueryBuilder()->GetSyntaxProvider();
    return node ? node->SyntaxProvider : nullptr;
}

}  // namespace

TznQueryBuilderControlOwner* DesignerObjectOf(const TastExtender* node) {
    return node ? static_cast<TznQueryBuilderControlOwner*>(node->DesignerObject) : nullptr;
}

// ---- TznDatasourceBase ----

TznDatasourceBase::TznDatasourceBase(TznQueryBuilderControlOwner* owner)
    : TznQueryBuilderControlOwner(owner) {
    OwnerGroup = ModelCast<TznDatasourceGroup>(owner);
    if (OwnerGroup) OwnerGroup->AddItem(this);
}

void TznDatasourceBase::BeforeDestruction() {
    if (OwnerGroup) OwnerGroup->RemoveItem(this);
    OwnerGroup = nullptr;
    TznQueryBuilderControlOwner::BeforeDestruction();
}

bool TznDatasourceBase::Contains(const TznDatasourceBase* object, bool) const {
    return object == this;
}

void TznDatasourceBase::GetDatasources(std::vector<TznDatasource*>&) {}

void TznDatasourceBase::GetFromSources(std::vector<TSQLFromSource*>& list) {
    // Collected in order, then inserted in one go: no insertion at the front per source.
    std::vector<TSQLFromSource*> own;
    AppendFromSources(own);
    list.insert(list.begin(), own.begin(), own.end());
}

bool TznDatasourceBase::LoadFromAST(std::unique_ptr<TSQLFromSource> node) {
    astFromSource = std::move(node);
    PendingOnCondition.reset();
    if (astFromSource) {
        astFromSource->DesignerObject = static_cast<TznQueryBuilderControlOwner*>(this);
        PendingOnCondition = std::move(astFromSource->OnCondition);
    }
    Changed();
    return astFromSource && astFromSource->JoinKind;
}

std::unique_ptr<TSQLExpressionItem> TznDatasourceBase::SplitIntoLinks(
    std::unique_ptr<TSQLExpressionItem> node) {
    auto makeLink = [this](std::unique_ptr<TSQLExpressionItem> condition) {
        TznLink* link = Create<TznLink>(OwnerGroup);
        link->SetLinkParamsInternal(this, std::move(condition), false, false);
        if (AreControlsCreated() && link->CanCreateControls()) link->CreateControls();
    };
    TSQLExpressionAnd* conjunction = CoreAnd(node.get());
    if (!conjunction) {
        if (!IsLogicalCollection(node.get()) && TznLink::IsJoinConditionFor(this, node.get())) {
            makeLink(std::move(node));
            return nullptr;
        }
        return node;
    }
    for (std::unique_ptr<TSQLExpressionItem>& item : conjunction->ExtractAll()) {
        if (CoreAnd(item.get())) {
            if (std::unique_ptr<TSQLExpressionItem> rest = SplitIntoLinks(std::move(item)))
                conjunction->Add(std::move(rest));
        } else if (TznLink::IsJoinConditionFor(this, item.get())) {
            makeLink(std::move(item));
        } else {
            conjunction->Add(std::move(item));
        }
    }
    if (conjunction->GetCount() == 0) return nullptr;
    return node;
}

void TznDatasourceBase::ExtractLinks() {
    if (!PendingOnCondition) return;
    std::unique_ptr<TSQLExpressionItem> condition = std::move(PendingOnCondition);
    if (!OwnerGroup) return;  // the FROM clause has no ON
    OwnerGroup->BeginUpdate(false);
    try {
        std::unique_ptr<TSQLExpressionItem> rest = SplitIntoLinks(std::move(condition));
        if (rest) {
            // What is left still joins here: one more link holds it whole.
            TznLink* link = Create<TznLink>(OwnerGroup);
            link->SetLinkParamsInternal(this, std::move(rest), false, false);
            if (AreControlsCreated() && link->CanCreateControls()) link->CreateControls();
        }
    } catch (...) {
        OwnerGroup->EndUpdate();
        throw;
    }
    OwnerGroup->EndUpdate();
}

std::vector<TznLink*> TznDatasourceBase::OwnedLinks() const {
    std::vector<TznLink*> owned;
    if (OwnerGroup)
        for (int i = 0; i < OwnerGroup->GetLinkCount(); ++i)
            if (OwnerGroup->GetLink(i)->GetDatasourceOwner() == this)
                owned.push_back(OwnerGroup->GetLink(i));
    return owned;
}

void TznDatasourceBase::SetJoinKind(std::unique_ptr<TSQLJoinKind> kind) {
    if (!astFromSource) return;
    SetJoinKind(std::move(kind), OwnedLinks());
}

void TznDatasourceBase::SetJoinKind(std::unique_ptr<TSQLJoinKind> kind,
                                    const std::vector<TznLink*>& owned) {
    if (!astFromSource) return;
    astFromSource->JoinKind = std::move(kind);
    if (OwnerGroup)
        for (TznLink* link : owned) link->FlagsFromOwnerJoin();
    InvalidateLinks(owned);
    Changed();
}

const TastClass* TznDatasourceBase::GetJoinKindClass() const {
    return GetJoinKind() ? &GetJoinKind()->ClassType() : nullptr;
}

void TznDatasourceBase::SetJoinKindClass(const TastClass* kindClass) {
    if (GetJoinKindClass() == kindClass) return;
    SetJoinKindClass(kindClass, OwnedLinks());
}

void TznDatasourceBase::SetJoinKindClass(const TastClass* kindClass,
                                         const std::vector<TznLink*>& owned) {
    if (GetJoinKindClass() == kindClass) return;
    if (!kindClass) {
        SetJoinKind(nullptr, owned);
        return;
    }
    if (!kindClass->NewInstance || !kindClass->InheritsFrom(TSQLJoinKind::StaticClass()))
        throw std::invalid_argument(std::string(kindClass->Name) + " is not a join kind");
    std::unique_ptr<TastExtender> made =
        kindClass->NewInstance(ProviderOf(*this, astFromSource.get()));
    std::unique_ptr<TSQLJoinKind> kind(static_cast<TSQLJoinKind*>(made.release()));
    if (GetJoinKind()) kind->Assign(*GetJoinKind());
    SetJoinKind(std::move(kind), owned);
}

void TznDatasourceBase::InvalidateLinks() { InvalidateLinks(OwnedLinks()); }

void TznDatasourceBase::InvalidateLinks(const std::vector<TznLink*>& owned) {
    if (!OwnerGroup) return;
    for (TznLink* link : owned)
        if (link->GetLinkControl()) link->GetLinkControl()->Repaint();
}

std::unique_ptr<TastNode> TznDatasourceBase::BuildAST() {
    std::vector<TznLink*> owned;
    if (OwnerGroup)
        for (int i = 0; i < OwnerGroup->GetLinkCount(); ++i)
            if (OwnerGroup->GetLink(i)->GetDatasourceOwner() == this)
                owned.push_back(OwnerGroup->GetLink(i));
    return BuildWithOwnedLinks(owned);
}

std::string TznDatasourceBase::GetSQLText(TznOwnedLinks& owned) {
    return SQLTextOf(BuildWithOwnedLinks(owned.Of(*this)).get());
}

const std::vector<TznLink*>& TznOwnedLinks::Of(const TznDatasourceBase& object) {
    static const std::vector<TznLink*> none;
    const TznDatasourceGroup* group = object.GetOwnerGroup();
    if (!group) return none;
    auto known = Groups.find(group);
    if (known == Groups.end()) known = Groups.emplace(group, group->LinksByOwner()).first;
    const auto found = known->second.find(&object);
    return found == known->second.end() ? none : found->second;
}

std::unique_ptr<TastNode> TznDatasourceBase::BuildWithOwnedLinks(
    const std::vector<TznLink*>& owned) {
    if (!astFromSource) return nullptr;
    std::unique_ptr<TSQLFromSource> clone = CloneNode(astFromSource.get());
    if (OwnerGroup) {
        auto conditions = NewNode<TSQLExpressionAnd>(ProviderOf(*this, astFromSource.get()));
        // A load makes links of the conditions that join first and keeps the rest after them
        // (an AND it splits, so it is never one link): written in that order, the ON reopens
        // as it is.
        for (const bool joins : {true, false})
            for (TznLink* link : owned)
                if (!link->IsInWhere() && link->GetCondition() &&
                    (!CoreAnd(link->GetCondition()) &&
                     TznLink::IsJoinConditionFor(this, link->GetCondition())) == joins)
                    conditions->Add(CloneExpression(*link->GetCondition()));
        if (conditions->GetCount() > 0)
            clone->OnCondition = NormalizeCondition(std::move(conditions));
    }
    return clone;
}

void TznDatasourceBase::GetASTNodes(std::vector<TastNode*>& list) {
    if (astFromSource) list.push_back(astFromSource.get());
}

// ---- TznDatasourceGroup ----

TznDatasourceGroup::TznDatasourceGroup(TznQueryBuilderControlOwner* owner)
    : TznDatasourceBase(owner) {}

TznDatasourceBase* TznDatasourceGroup::GetItem(int index) const {
    if (index < 0 || index >= int(Items.size())) throw EListError(index);
    return Items[size_t(index)];
}

int TznDatasourceGroup::IndexOfItem(const TznDatasourceBase* item) const {
    if (!item || item->ItemIndex < 0 || size_t(item->ItemIndex) >= Items.size()) return -1;
    return Items[size_t(item->ItemIndex)] == item ? item->ItemIndex : -1;
}

void TznDatasourceGroup::AddItem(TznDatasourceBase* item) {
    if (!item || IndexOfItem(item) >= 0) return;
    item->ItemIndex = int(Items.size());
    Items.push_back(item);
}

void TznDatasourceGroup::RemoveItem(TznDatasourceBase* item) {
    const int index = IndexOfItem(item);
    if (index < 0) return;
    Items.erase(Items.begin() + index);
    item->ItemIndex = -1;
    RenumberItemsFrom(size_t(index));
}

void TznDatasourceGroup::RenumberItemsFrom(size_t index) {
    for (size_t i = index; i < Items.size(); ++i) Items[i]->ItemIndex = int(i);
}

TznLink* TznDatasourceGroup::GetLink(int index) const {
    if (index < 0 || index >= int(Links.size())) throw EListError(index);
    return Links[size_t(index)];
}

// A link is added once: by its constructor, or when it moves here from another group.
void TznDatasourceGroup::AddLink(TznLink* link) { Links.push_back(link); }

std::unordered_map<const TznDatasourceBase*, std::vector<TznLink*>>
TznDatasourceGroup::LinksByOwner() const {
    std::unordered_map<const TznDatasourceBase*, std::vector<TznLink*>> byOwner;
    for (TznLink* link : Links) byOwner[link->GetDatasourceOwner()].push_back(link);
    return byOwner;
}

void TznDatasourceGroup::RemoveLink(TznLink* link) {
    // A group frees its children from the last, so a link going is mostly the last listed:
    // searching from the front made freeing a group of n links n² steps.
    const auto at = std::find(Links.rbegin(), Links.rend(), link);
    if (at != Links.rend()) Links.erase(std::next(at).base());
}

// Upwards from the object through the groups that list it: its depth, not the group's size.
const TznDatasourceBase* TznDatasourceGroup::ItemHolding(const TznDatasourceBase* object) const {
    for (const TznDatasourceBase* item = object; item; item = item->OwnerGroup) {
        const TznDatasourceGroup* group = item->OwnerGroup;
        if (!group || group->IndexOfItem(item) < 0) return nullptr;
        if (group == this) return item;
    }
    return nullptr;
}

bool TznDatasourceGroup::HasBefore(const TznDatasourceBase* object,
                                   const TznDatasourceBase* datasource) const {
    const int limit = IndexOfItem(datasource);
    if (limit <= 0) return false;
    const TznDatasourceBase* holder = ItemHolding(object);
    return holder && IndexOfItem(holder) < limit;
}

bool TznDatasourceGroup::Contains(const TznDatasourceBase* object, bool deep) const {
    if (object == this) return true;
    if (!deep) return IndexOfItem(object) >= 0;
    return ItemHolding(object) != nullptr;
}

void TznDatasourceGroup::GetDatasources(std::vector<TznDatasource*>& list) {
    for (TznDatasourceBase* item : Items) item->GetDatasources(list);
}

void TznDatasourceGroup::AppendFromSources(std::vector<TSQLFromSource*>& list) {
    for (TznDatasourceBase* item : Items) item->AppendFromSources(list);
}

void TznDatasourceGroup::FindDatasources(const TSQLQualifiedName& objectName,
                                         std::vector<TznDatasource*>& list) {
    std::vector<TznDatasource*> all;
    GetDatasources(all);
    for (TznDatasource* datasource : all) {
        if (!dynamic_cast<TznDataSourceObject*>(datasource)) continue;
        const TSQLDatabaseObject* name = datasource->GetObjectName();
        TznBaseSyntaxProvider* syntax = ProviderOf(*datasource, name);
        if (!name) continue;
        TznQueryBuilderBase* control = datasource->GetQueryBuilder();
        const bool same = control && control->GetSyntaxProvider()
                              ? control->SameObjectName(*name, objectName)
                              : syntax && syntax->SameObjectName(*name, objectName);
        if (same) list.push_back(datasource);
    }
}

void TznDatasourceGroup::GetWhereLinkConditions(std::unique_ptr<TSQLExpressionAnd>& list) {
    for (TznDatasourceBase* item : Items)
        if (auto* group = ModelCast<TznDatasourceGroup>(item))
            group->GetWhereLinkConditions(list);
    for (TznLink* link : Links) {
        if (!link->IsInWhere() || !link->GetCondition()) continue;
        if (!list) list = NewNode<TSQLExpressionAnd>(ProviderOf(*this, link->GetCondition()));
        list->Add(CloneExpression(*link->GetCondition()));
    }
}

void TznDatasourceGroup::SeparateUnlinkedBy(const TznLink* link) {
    if (RemovingDatasource || Reordering || !link || link->IsInWhere()) return;
    const int owner = IndexOfItem(link->GetDatasourceOwner());
    int first = owner;
    for (const TznDatasourceBase* named : link->GetDatasources())
        if (const int at = IndexOfItem(named); at >= 0) first = std::min(first, at);
    if (owner <= 0 || first >= owner) return;
    // Per item, the first item that an ON of it or of a later item names, the link going
    // aside; and whether the owner keeps an ON.
    const int items = int(Items.size());
    std::vector<int> reach(size_t(items) + 1, items);
    bool ownerKeepsOn = false;
    for (const TznLink* other : Links) {
        if (other == link || other->IsInWhere()) continue;
        const int at = IndexOfItem(other->GetDatasourceOwner());
        if (at < 0) continue;
        ownerKeepsOn = ownerKeepsOn || at == owner;
        for (const TznDatasourceBase* named : other->GetDatasources())
            if (const int n = IndexOfItem(named); n >= 0)
                reach[size_t(at)] = std::min(reach[size_t(at)], n);
    }
    for (int i = items; i-- > 0;) reach[size_t(i)] = std::min(reach[size_t(i)], reach[size_t(i) + 1]);
    // The first join the link reached across that no ON reaches across any more (a cross join
    // before the owner, or the owner's join when no ON of it is left) is where the drawn link
    // had brought two tables together: it becomes the comma it was.
    for (int i = first + 1; i <= owner; ++i) {
        TznDatasourceBase* item = Items[size_t(i)];
        const bool qualifies = i == owner
                                   ? !ownerKeepsOn && item->GetJoinKind() != nullptr
                                   : AstCast<TSQLJoinKindCross>(item->GetJoinKind()) != nullptr;
        if (qualifies && reach[size_t(i)] >= i) {
            item->SetJoinKind(nullptr);
            return;
        }
    }
}

void TznDatasourceGroup::RequestReorder() {
    // The reordering running now sees every change it makes itself.
    if (Reordering) return;
    if (IsUpdating()) {
        ReorderPending = true;
        Changed();
        return;
    }
    BeginUpdate(false);
    ReorderPending = true;
    Changed();
    EndUpdate();
}

void TznDatasourceGroup::DoChanged() {
    if (ReorderPending) {
        ReorderPending = false;
        DissolveSingleMemberGroups();
        ReorderDatasources();
    }
    TznDatasourceBase::DoChanged();
}

void TznDatasourceGroup::DissolveSingleMemberGroups() {
    for (size_t i = 0; i < Items.size(); ++i) {
        auto* nested = dynamic_cast<TznDatasourceGroup*>(Items[i]);
        if (!nested || nested->Items.size() != 1 || nested->IsDestroying()) continue;
        // Brackets around one source say nothing: the member takes the group's place, its
        // join kind and the ON conditions it owned.
        TznDatasourceBase* member = nested->Items.front();
        std::unique_ptr<TSQLJoinKind> kind;
        if (nested->astFromSource) kind = std::move(nested->astFromSource->JoinKind);
        nested->Items.clear();
        Items[i] = member;
        member->OwnerGroup = this;
        member->ItemIndex = int(i);
        nested->HandChildTo(member, this);
        for (TznLink* link : std::vector<TznLink*>(nested->Links)) {
            link->MoveToGroup(this);
            nested->HandChildTo(link, this);
        }
        for (TznLink* link : Links) {
            const auto& listed = link->GetDatasources();
            if (link->GetDatasourceOwner() == nested ||
                std::find(listed.begin(), listed.end(), nested) != listed.end())
                link->Rederive(link->GetDatasourceOwner() == nested ? member : nullptr);
        }
        member->SetJoinKind(std::move(kind));
        nested->Free();
    }
}

void TznDatasourceGroup::ReorderDatasources() {
    const bool canReorder = !GetQueryBuilder() || GetQueryBuilder()->GetCanReorderDatasources();
    Reordering = true;
    try {
        ReorderDatasourceGroup(this, canReorder, UsesJoinSyntax());
        if (UsesJoinSyntax()) WhereLinksToCriteria();
    } catch (...) {
        Reordering = false;
        throw;
    }
    Reordering = false;
}

void TznDatasourceGroup::WhereLinksToCriteria() {
    std::vector<TznLink*> moved;
    for (TznLink* link : Links)
        if (link->IsInWhere()) moved.push_back(link);
    if (moved.empty()) return;
    TznDatasourceBase* top = this;
    while (top->GetOwnerGroup()) top = top->GetOwnerGroup();
    auto* clause = ModelCast<TznFromClause>(top);
    auto* part = ModelCast<TznUnionSubQuery>(GetOwnerPart());
    TznSelectList* list = part ? part->GetSelectList() : nullptr;
    if (!clause || !list) return;
    // In JOIN mode a load makes criteria of the whole WHERE and no WHERE link: a condition the
    // ordering placed there becomes what a load of the written text makes of it, so the next
    // edit acts alike on this model and on a reloaded one.
    std::unique_ptr<TSQLExpressionItem> where =
        clause->AddLinksToWhere(list->BuildCriteria(gkWhereKinds));
    ++clause->CriteriaMade;
    for (TznLink* link : moved) link->Free();
    list->ReloadClauses(std::move(where));
}

bool TznDatasourceGroup::UsesJoinSyntax() const {
    const TznDatasourceBase* top = this;
    while (top->GetOwnerGroup()) top = top->GetOwnerGroup();
    auto* clause = dynamic_cast<const TznFromClause*>(top);
    return !clause || clause->UseJoinSyntax;
}

bool TznDatasourceGroup::LoadFromAST(std::unique_ptr<TSQLFromSource> node) {
    auto* item = AstCast<TSQLFromItem>(node.get());
    if (!item) throw std::invalid_argument("A datasource group loads a FROM item");
    // The group keeps its own node without member sources; each member takes its own.
    std::vector<std::unique_ptr<TSQLFromSource>> sources;
    while (item->GetCount() > 0) sources.push_back(item->ExtractAt(item->GetCount() - 1));
    std::reverse(sources.begin(), sources.end());
    bool joined = TznDatasourceBase::LoadFromAST(std::move(node));
    for (auto& source : sources) {
        TznDatasourceBase* member;
        if (AstCast<TSQLFromItem>(source.get()))
            member = Create<TznDatasourceGroup>(this);
        else if (AstCast<TSQLFromObject>(source.get()))
            member = Create<TznDataSourceObject>(this);
        else if (AstCast<TSQLFromQuery>(source.get()))
            member = Create<TznDataSourceQuery>(this);
        else
            member = Create<TznDatasource>(this);
        if (member->LoadFromAST(std::move(source))) joined = true;
        if (AreControlsCreated() && member->CanCreateControls()) member->CreateControls();
    }
    return joined;
}

void TznDatasourceGroup::ExtractLinks() {
    TznDatasourceBase::ExtractLinks();
    const std::vector<TznDatasourceBase*> members(Items.begin(), Items.end());
    for (TznDatasourceBase* member : members)
        if (IndexOfItem(member) >= 0) member->ExtractLinks();
}

namespace {

// A link goes with a datasource it joins, owns, lists, or whose columns its condition names:
// what is left of its condition would name a source no longer in FROM. The drawn sides of a
// link that is not simple are only where its line goes, not what it names.
bool LinkDependsOn(const TznLink& link, const TznDatasourceBase* removed) {
    if (!removed) return false;
    if (link.GetDatasourceOwner() == removed) return true;
    if (link.IsSimple() &&
        (link.GetLeftDatasource() == removed || link.GetRightDatasource() == removed))
        return true;
    const auto& listed = link.GetDatasources();
    if (std::find(listed.begin(), listed.end(), removed) != listed.end()) return true;
    // A datasource inside a bracketed join is listed as its group: any column of it counts,
    // also in one term of an AND.
    const TSQLFromSource* source = removed->GetFromSource();
    if (!source || !link.GetCondition()) return false;
    std::vector<TSQLFromSource*> named;
    CollectBoundSources(link.GetCondition(), named);
    return std::find(named.begin(), named.end(), source) != named.end();
}

}  // namespace

bool TznDatasourceGroup::RemoveDatasource(TznQueryBuilderControlOwner* datasource) {
    auto* removed = dynamic_cast<TznDatasourceBase*>(datasource);
    bool result = false;
    BeginUpdate(true);
    try {
        for (size_t i = Links.size(); i-- > 0;) {
            if (i >= Links.size()) continue;
            TznLink* link = Links[i];
            if (LinkDependsOn(*link, removed)) {
                RemovingDatasource = true;
                try {
                    link->Free();
                } catch (...) {
                    RemovingDatasource = false;
                    throw;
                }
                RemovingDatasource = false;
                RequestReorder();
                Changed();
            }
        }
        if (!IsDestroying() && removed && IndexOfItem(removed) >= 0) {
            RemoveItem(removed);
            // The group may end in this walk (left empty, or with one member that takes its
            // place, and so may the groups above): the datasource no longer counts on it, and
            // while it ends it counts the FROM clause as its owner.
            removed->OwnerGroup = nullptr;
            TznDatasourceGroup* clause = this;
            while (clause->GetOwnerGroup()) clause = clause->GetOwnerGroup();
            PassEndingChild(removed, clause);
            RequestReorder();
            Changed();
            // A nested group left with one member dissolves in the group above.
            if (Items.size() == 1 && GetOwnerGroup()) GetOwnerGroup()->RequestReorder();
        }
        // A group that ends is never handed back to be freed a second time.
        result = Items.empty() && !IsDestroying() &&
                 GetModelObjectClass() != TznModelObjectClass::FromClause;
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return result;
}

std::unique_ptr<TastNode> TznDatasourceGroup::BuildWithOwnedLinks(
    const std::vector<TznLink*>& owned) {
    std::unique_ptr<TastNode> built = TznDatasourceBase::BuildWithOwnedLinks(owned);
    auto* item = AstCast<TSQLFromItem>(built.get());
    if (!item) return built;
    // One pass over the links: each member gets those it owns, in link order.
    const std::unordered_map<const TznDatasourceBase*, std::vector<TznLink*>> byOwner =
        LinksByOwner();
    const std::vector<TznLink*> none;
    for (TznDatasourceBase* member : Items) {
        auto found = byOwner.find(member);
        std::unique_ptr<TastNode> part =
            member->BuildWithOwnedLinks(found == byOwner.end() ? none : found->second);
        if (auto* source = AstCast<TSQLFromSource>(part.get())) {
            part.release();
            item->Add(std::unique_ptr<TSQLFromSource>(source));
        }
    }
    return built;
}

// ---- TznFromClause: the link factory ----

namespace {

// The group items chain of a datasource up to the clause, outermost first; empty when the
// datasource is not inside the clause.
std::vector<TznDatasourceBase*> ChainTo(TznDatasourceBase* datasource,
                                        const TznFromClause* clause) {
    std::vector<TznDatasourceBase*> chain;
    for (TznDatasourceBase* item = datasource; item; item = item->GetOwnerGroup()) {
        chain.insert(chain.begin(), item);
        if (item == clause) return chain;
    }
    return {};
}

// The item whose join should own a condition over these columns, or nullptr.
TznDatasourceBase* ComputeOwner(const TznFromClause* clause, TSQLExpressionItem* condition) {
    std::vector<TSQLFromSource*> sources;
    CollectBoundSources(condition, sources);
    std::vector<TznDatasourceBase*> objects;
    for (TSQLFromSource* source : sources)
        AddUnique(objects, ModelCast<TznDatasourceBase>(DesignerObjectOf(source)));
    if (objects.empty()) return nullptr;
    std::vector<std::vector<TznDatasourceBase*>> chains;
    for (TznDatasourceBase* object : objects) {
        chains.push_back(ChainTo(object, clause));
        if (chains.back().empty()) return nullptr;
    }
    size_t depth = 0;
    for (;;) {
        for (auto& chain : chains)
            if (depth >= chain.size()) return nullptr;  // never split
        bool same = true;
        for (auto& chain : chains) same = same && chain[depth] == chains[0][depth];
        if (!same) break;
        ++depth;
    }
    TznDatasourceGroup* group = chains[0][depth]->GetOwnerGroup();
    TznDatasourceBase* owner = nullptr;
    for (auto& chain : chains)
        if (!owner || group->IndexOfItem(chain[depth]) > group->IndexOfItem(owner))
            owner = chain[depth];
    return owner;
}

}  // namespace

TznLink* TznFromClause::AddLinkAST(TznDatasourceBase* datasourceOwner,
                                   std::unique_ptr<TSQLExpressionItem> condition, bool inWhere,
                                   bool isNew) {
    if (!datasourceOwner) datasourceOwner = ComputeOwner(this, condition.get());
    if (!datasourceOwner || !datasourceOwner->GetOwnerGroup())
        throw EznModelError(
            "Invalid parameter to TznFromClause.AddLinkAST: can't calc ADatasourceOwner");
    TznDatasourceGroup* group = datasourceOwner->GetOwnerGroup();
    const unsigned made = CriteriaMade;
    group->BeginUpdate(false);
    TznLink* link = nullptr;
    try {
        link = Create<TznLink>(group);
        link->SetLinkParamsInternal(datasourceOwner, std::move(condition), inWhere, isNew);
        group->RequestReorder();
    } catch (...) {
        group->EndUpdate();
        throw;
    }
    group->EndUpdate();
    // The ordering that ran may have made the condition a criterion of the grid.
    return CriteriaMade == made || HoldsLink(link) ? link : nullptr;
}

bool TznFromClause::HoldsLink(const TznLink* link) const {
    std::vector<const TznDatasourceGroup*> groups{this};
    while (!groups.empty()) {
        const TznDatasourceGroup* group = groups.back();
        groups.pop_back();
        for (int i = 0; i < group->GetLinkCount(); ++i)
            if (group->GetLink(i) == link) return true;
        for (int i = 0; i < group->GetItemCount(); ++i)
            if (auto* nested = ModelCast<const TznDatasourceGroup>(group->GetItem(i)))
                groups.push_back(nested);
    }
    return false;
}

bool TznFromClause::TryAddWhereLink(std::unique_ptr<TSQLExpressionItem>& conjunct, bool& found) {
    if (!TznLink::IsLinkCondition(conjunct.get())) return false;
    // A conjunct over one datasource, or over sources of an enclosing query, has no owner
    // here: it stays in WHERE rather than failing the whole load.
    if (!ComputeOwner(this, conjunct.get())) return false;
    found = true;
    TznLink* link = AddLinkAST(nullptr, std::move(conjunct), true, false);
    if (link && AreControlsCreated() && link->CanCreateControls()) link->CreateControls();
    return true;
}

std::unique_ptr<TSQLExpressionItem> TznFromClause::ExtractWhereLinks(
    std::unique_ptr<TSQLExpressionItem> node, bool& found) {
    TSQLExpressionAnd* conjunction = CoreAnd(node.get());
    if (!conjunction) {
        if (!IsLogicalCollection(node.get()) && TryAddWhereLink(node, found)) return nullptr;
        return node;
    }
    for (std::unique_ptr<TSQLExpressionItem>& item : conjunction->ExtractAll()) {
        if (CoreAnd(item.get())) {
            if (std::unique_ptr<TSQLExpressionItem> rest = ExtractWhereLinks(std::move(item), found))
                conjunction->Add(std::move(rest));
        } else if (IsLogicalCollection(item.get()) || !TryAddWhereLink(item, found)) {
            // An OR conjunct stays a criterion even when it compares two columns.
            conjunction->Add(std::move(item));
        }
    }
    if (conjunction->GetCount() == 0) return nullptr;
    return node;
}

std::unique_ptr<TSQLExpressionItem> TznFromClause::ExtractLinksFromWhere(
    std::unique_ptr<TSQLExpressionItem> where, bool& found) {
    if (!where) return nullptr;
    BeginUpdate(false);
    std::unique_ptr<TSQLExpressionItem> rest;
    try {
        rest = ExtractWhereLinks(std::move(where), found);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return rest;
}

std::unique_ptr<TSQLExpressionItem> TznFromClause::AddLinksToWhere(
    std::unique_ptr<TSQLExpressionItem> where) {
    std::unique_ptr<TSQLExpressionAnd> links;
    GetWhereLinkConditions(links);
    if (!links) return where;
    if (!where) return links;
    if (auto* conjunction = AstCast<TSQLExpressionAnd>(where.get())) {
        conjunction->InsertAll(0, links->ExtractAll());
        return where;
    }
    links->Add(std::move(where));
    return links;
}

// ---- TznDatasource ----

void TznDatasource::DetermineKind() {
    ObjectKind = dskUnknown;
    if (!astFromSource) return;
    try {
        const TznMetadataObjectLists* lists =
            GetQueryBuilder() ? &GetQueryBuilder()->GetMetadataLists() : nullptr;
        if (auto* object = AstCast<TSQLFromObject>(astFromSource.get())) {
            const TSQLDatabaseObject* name = object->ObjectName.get();
            if (name && name->GetCount() == 1 && lists) {
                if (lists->IsView(*name))
                    ObjectKind = dskView;
                else if (lists->IsProcedure(*name))
                    ObjectKind = dskProcedure;
                else if (lists->IsTable(*name))
                    ObjectKind = dskTable;
            }
        } else if (AstCast<TSQLFromQuery>(astFromSource.get())) {
            ObjectKind = dskDerivedTable;
        } else if (auto* function = AstCast<TSQLFromFunction>(astFromSource.get())) {
            const TSQLDatabaseObject* name =
                function->FunctionCall ? function->FunctionCall->Name.get() : nullptr;
            if (name && name->GetCount() == 1 && lists && lists->IsProcedure(*name))
                ObjectKind = dskProcedureCall;
        }
    } catch (...) {
        ObjectKind = dskTable;
    }
}

std::string TznDatasource::GetAlias() const {
    return astFromSource ? astFromSource->GetAliasText() : std::string();
}

void TznDatasource::SetAlias(const std::string& alias) {
    if (alias == GetAlias()) return;
    if (!astFromSource) throw EznModelError("Can't assign alias if astFromSource=nil!");
    if (astFromSource->Alias) {
        if (alias.empty())
            astFromSource->Alias.reset();
        else
            astFromSource->Alias->Text = alias;
    } else {
        astFromSource->Alias =
            NewNode<TSQLAliasObjectAlias>(ProviderOf(*this, astFromSource.get()), alias);
    }
    Changed();
}

void TznDatasource::UpdateCaption() {
    const std::string alias = GetAlias();
    Caption = !alias.empty()  ? alias
              : astFromSource ? astFromSource->GetSourceSQL()
                              : std::string();
    if (GetControl(0)) GetControl(0)->Repaint();
}

void TznDatasource::LoadFieldList() {
    TznBaseMetadataProvider* metadata =
        GetQueryBuilder() ? GetQueryBuilder()->GetMetadataProvider() : nullptr;
    if (astFromSource && metadata) astFromSource->LoadFieldList(metadata);
    ShowFieldList(
        astFromSource && metadata ? astFromSource->FieldNames : std::vector<std::string>(), false);
    SetFieldListError(astFromSource ? astFromSource->FieldListError : std::string());
}

void TznDatasource::SetFieldListError(const std::string& message) {
    if (message == FieldListError) return;
    FieldListError = message;
    if (GetControl(0)) GetControl(0)->Repaint();
    TznQueryBuilderBase* control = GetQueryBuilder();
    if (!message.empty() && control && control->OnFieldListError)
        control->OnFieldListError(control, this, message);
}

void TznDatasource::ShowFieldList(const std::vector<std::string>& names, bool autofit) {
    auto* window = dynamic_cast<IznDatasourceWindow*>(GetControl(0));
    if (!window) return;
    TznBaseSyntaxProvider* syntax =
        GetQueryBuilder() ? GetQueryBuilder()->GetSyntaxProvider() : nullptr;
    window->ShowFieldNames(names, syntax && syntax->SupportsAllColumnsItems());
    if (autofit) window->AutofitSize();
    // A new list has no marks yet.
    if (TznQueryBuilderControlOwner* part = GetUnionSubQuery())
        for (int i = 0; i < part->GetChildCount(); ++i)
            if (auto* list = dynamic_cast<TznSelectList*>(part->GetChild(i)))
                list->SyncFieldChecks(this);
}

const TSQLDatabaseObject* TznDatasource::GetObjectName() const {
    auto* object = AstCast<TSQLFromObject>(astFromSource.get());
    return object ? object->ObjectName.get() : nullptr;
}

void TznDatasource::AppendFromSources(std::vector<TSQLFromSource*>& list) {
    if (astFromSource) list.push_back(astFromSource.get());
}

bool TznDatasource::LoadFromAST(std::unique_ptr<TSQLFromSource> node) {
    bool joined = false;
    BeginUpdate(true);
    try {
        joined = TznDatasourceBase::LoadFromAST(std::move(node));
        // Nested SELECTs of the source (a derived table's query, a sub-query in a function's
        // arguments) become sub-queries of this datasource.
        LoadSubqueries(astFromSource.get());
        DetermineKind();
        // A source the database could not describe as the statement was read is marked.
        if (astFromSource) SetFieldListError(astFromSource->FieldListError);
        // The caption is known now: a window made before the batch ends is sized and placed
        // for it, not widened after it took its place.
        UpdateCaption();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    return joined;
}

void TznDatasource::DoChanged() {
    TznDatasourceBase::DoChanged();
    const std::string before = Caption;
    UpdateCaption();
    if (Caption == before) return;
    // The grid shows names qualified by the caption (c.name): its texts are made anew.
    if (TznQueryBuilderControlOwner* part = GetUnionSubQuery())
        for (int i = 0; i < part->GetChildCount(); ++i)
            if (auto* list = ModelCast<TznSelectList>(part->GetChild(i))) {
                list->InvalidateGrid();
                list->RefreshGrid();
            }
}

void TznDatasource::InitControl(int index) {
    auto* window = index == 0 ? dynamic_cast<IznDatasourceWindow*>(GetControl(0)) : nullptr;
    if (!window) return;
    window->ApplyTableLook();
    if (astFromSource) {
        TznBaseSyntaxProvider* syntax =
            GetQueryBuilder() ? GetQueryBuilder()->GetSyntaxProvider() : nullptr;
        window->ShowFieldNames(astFromSource->FieldNames,
                               syntax && syntax->SupportsAllColumnsItems());
    }
    int left = 0, top = 0;
    if (Left || Top || Width || Height) {
        window->MoveTo(Left, Top);
        if (Width && Height) {
            window->Resize(Width, Height);
        } else {
            window->AutofitSize();
            window->GetBounds(left, top, Width, Height);
        }
    } else {
        window->AutofitSize();
        window->GetBounds(left, top, Width, Height);
        window->PlaceFree();
    }
    if (TznQueryBuilderControlOwner* part = GetUnionSubQuery())
        for (int i = 0; i < part->GetChildCount(); ++i)
            if (auto* list = dynamic_cast<TznSelectList*>(part->GetChild(i)))
                list->SyncFieldChecks(this);
}

void TznDatasource::SaveControlState(int index) {
    auto* window = index == 0 ? dynamic_cast<IznDatasourceWindow*>(GetControl(0)) : nullptr;
    if (window) window->GetBounds(Left, Top, Width, Height);
}

void TznDatasource::UpdateControl(int index) {
    auto* window = index == 0 ? dynamic_cast<IznDatasourceWindow*>(GetControl(0)) : nullptr;
    if (!window) return;
    window->ApplyTableLook();
    window->ResetWidth();
    int left = 0, top = 0, height = 0;
    window->GetBounds(left, top, Width, height);
    GetControl(0)->Repaint();
}

void TznDatasource::BeforeDestruction() {
    std::exception_ptr error;
    // First, while the datasource still stands in its group: the walk frees every link and
    // criterion that refers to it before anything can reach it as a freed object. The walk
    // takes it out of its group's items, and may free that group.
    RunKeepingFirstError(error, [&] { NotifyRemoval(); });
    RunKeepingFirstError(error, [&] { TznDatasourceBase::BeforeDestruction(); });
    if (error) std::rethrow_exception(error);
}

void TznDatasource::NotifyRemoval() {
    if (IsDestroyingControls() || RemovalDone) return;
    RemovalDone = true;
    // Without a union part the outermost group runs the walk, so no link keeps pointing here.
    TznQueryBuilderControlOwner* root = GetOwnerPart();
    if (!root) {
        TznDatasourceBase* top = GetOwnerGroup();
        while (top && top->GetOwnerGroup()) top = top->GetOwnerGroup();
        root = top;
    }
    if (!root || root->IsDestroying()) return;
    root->BeginUpdate(true);
    try {
        root->RemoveDatasourceFromTree(this);
    } catch (...) {
        root->EndUpdate();
        throw;
    }
    root->EndUpdate();
}

// ---- TznDataSourceQuery ----

bool TznDataSourceQuery::LoadFromAST(std::unique_ptr<TSQLFromSource> node) {
    Loading = true;
    bool joined = false;
    try {
        BeginUpdate(true);
        try {
            joined = TznDatasource::LoadFromAST(std::move(node));
            SubQuery = nullptr;
            if (auto* query = AstCast<TSQLFromQuery>(astFromSource.get()))
                if (auto* proxy = AstCast<TznSubSelectStatementProxy>(query->Query.get()))
                    SubQuery = proxy->GetSubQuery();
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
    return joined;
}

void TznDataSourceQuery::DoChanged() {
    auto* query = AstCast<TSQLFromQuery>(astFromSource.get());
    TznBaseMetadataProvider* metadata =
        GetQueryBuilder() ? GetQueryBuilder()->GetMetadataProvider() : nullptr;
    std::exception_ptr error;
    std::string refused;
    if (!Loading && SubQuery && query && metadata) {
        // The node lists the fields of the statement as it is now. A list the database cannot
        // give is empty, not the old one; the refusal is an intermediate state of the user's
        // edit, so it marks the window and goes to the control's event once the change has
        // been announced, and the edit stands.
        query->FieldNames.clear();
        RunKeepingFirstError(error, [&] {
            std::unique_ptr<TastNode> built = SubQuery->BuildAST();
            auto* statement = AstCast<TSQLSubSelectStatement>(built.get());
            if (!query->ColumnAliases.empty()) {
                query->FieldNames = query->ColumnAliases;
            } else if (statement && IsSimpleQuery(*statement)) {
                // The proxy goes back and the statement is freed whatever happens.
                built.release();
                std::unique_ptr<TSQLSubSelectStatement> proxy = std::move(query->Query);
                query->Query.reset(statement);
                std::vector<std::string> names;
                try {
                    metadata->GetFieldNames("select * from " + query->GetSQL(false), names);
                } catch (const std::exception& e) {
                    refused = e.what();
                    names.clear();
                } catch (...) {
                    refused = "The database cannot describe the derived table.";
                    names.clear();
                }
                query->Query = std::move(proxy);
                query->FieldNames = std::move(names);
            }
        });
        RunKeepingFirstError(error, [&] { ShowFieldList(query->FieldNames, true); });
    }
    TznDatasource::DoChanged();
    if (!Loading && SubQuery && query && metadata)
        RunKeepingFirstError(error, [&] { SetFieldListError(refused); });
    if (error) std::rethrow_exception(error);
}
