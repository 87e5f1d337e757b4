// Queries, union groups and the moves of union members.
#include "designer/model/znQuery.h"
#include "designer/model/znModelCast.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <functional>

#include "designer/model/znUnionSubQuery.h"
#include "sqlengine/znQBStrings.h"

namespace {

// Returns an uppercased copy, byte by byte; the cast to unsigned char keeps std::toupper defined
// for bytes above 127. The operator comparisons in UnionOperatorClick are case-insensitive because
// of it.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Yields null when the owner has no query builder. Callers then fall back: UnionOperatorClick
// offers only "Union" and "Union All", NewUnionPart skips the syntax checks and turns join syntax
// on.
TznBaseSyntaxProvider* ProviderOf(const TznQueryBuilderControlOwner& object) {
    return object.GetQueryBuilder() ? object.GetQueryBuilder()->GetSyntaxProvider() : nullptr;
}

// A union operator as a member node keeps it.
struct TUnionOperator {
    // These defaults are what OperatorOf reports for a member that has no union node.
    std::string Text = "Union";
    bool All = false;
};

// Reads the operator that a member's union node holds. A null member or a member without a node
// yields the default "Union" without All.
TUnionOperator OperatorOf(const TznQueryBase* member) {
    const TSQLSubQueryExpression* node = member ? member->GetUnionAST() : nullptr;
    return node ? TUnionOperator{node->OperatorText, node->OperatorAll} : TUnionOperator{};
}

// Does nothing when there is no node or the operator is unchanged. The restore loops can therefore
// set every holder, and Changed and the glyph refresh run only for real changes.
void SetOperator(TznQueryBase* member, const TUnionOperator& op) {
    TSQLSubQueryExpression* node = member ? member->GetUnionAST() : nullptr;
    if (!node || (node->OperatorText == op.Text && node->OperatorAll == op.All)) return;
    node->OperatorText = op.Text;
    node->OperatorAll = op.All;
    member->Changed();
    if (member->AreControlsCreated()) member->UpdateOperatorControl();
}

// Whether a union part stands anywhere in the group (an emptied group writes nothing).
bool WritesAPart(const TznUnionGroup& group) {
    // Walks nested groups depth-first with an explicit stack and stops at the first union part it
    // meets. A group holding only empty groups yields false.
    std::vector<const TznUnionGroup*> pending{&group};
    while (!pending.empty()) {
        const TznUnionGroup* at = pending.back();
        pending.pop_back();
        for (TznQueryBase* member : at->GetMembers()) {
            if (auto* nested = ModelCast<TznUnionGroup>(member))
                pending.push_back(nested);
            else if (ModelCast<TznUnionSubQuery>(member))
                return true;
        }
    }
    return false;
}

// The group's only member that writes anything, when that member is a group.
TznUnionGroup* OnlyWrittenGroup(const TznUnionGroup& group) {
    // Returns null as soon as a member is not a group, because a part standing directly in the
    // group is written. It also returns null when a second nested group writes a part. Groups that
    // write nothing are skipped. Example: [empty G1, G2 with parts] yields G2; [G2, part] yields
    // null.
    TznUnionGroup* only = nullptr;
    for (TznQueryBase* member : group.GetMembers()) {
        auto* nested = ModelCast<TznUnionGroup>(member);
        if (!nested) return nullptr;
        if (!WritesAPart(*nested)) continue;
        if (only) return nullptr;
        only = nested;
    }
    return only;
}

}  // namespace

// ---- TznQueryBase ----

TznQueryBase::TznQueryBase(TznQueryBuilderControlOwner* owner) : TznQueryBuilderControlOwner(owner) {
    // A member created under another query member takes over that member's owning query; any other
    // owner leaves OwningQuery unset here.
    if (auto* base = ModelCast<TznQueryBase>(owner)) OwningQuery = base->OwningQuery;
}

TznQueryBase::TznQueryBase(TznQueryBuilderBase* control) : TznQueryBuilderControlOwner(control) {}

// Each step runs even if an earlier one throws, and the first error is rethrown at the end. The
// member leaves its parent group first, so that group's Members list holds no pointer to it.
void TznQueryBase::BeforeDestruction() {
    std::exception_ptr error;
    RunKeepingFirstError(error, [&] { SetParentGroup(nullptr); });
    RunKeepingFirstError(error, [&] { TznQueryBuilderControlOwner::BeforeDestruction(); });
    // The node goes last: proxies inside it were unregistered by the base step.
    UnionAST.reset();
    if (error) std::rethrow_exception(error);
}

// Operator visibility depends on UnionAST being present, so the glyph is refreshed whenever the
// node is replaced.
void TznQueryBase::SetAST(std::unique_ptr<TSQLSubQueryExpression> node) {
    UnionAST = std::move(node);
    if (AreControlsCreated()) UpdateOperatorControl();
}

void TznQueryBase::GetASTNodes(std::vector<TastNode*>& list) {
    if (UnionAST) list.push_back(UnionAST.get());
}

// Moving to the current group does nothing. A member of a live query other than itself is moved
// inside a structure edit, so the part order and the ORDER BY handover are settled when the edit
// ends. During destruction, or for the query itself, it attaches directly.
void TznQueryBase::SetParentGroup(TznUnionGroup* group) {
    if (group == ParentGroup) return;
    if (OwningQuery && OwningQuery != this && !OwningQuery->IsDestroying() && !IsDestroying()) {
        OwningQuery->EditStructure([&] { AttachTo(group); });
        return;
    }
    AttachTo(group);
}

// Both checks throw before anything changes: a move into another query, and a group placed into
// itself or into one of its descendants.
void TznQueryBase::AttachTo(TznUnionGroup* group) {
    if (group) {
        if (group->GetOwningQuery() != OwningQuery)
            throw EznModelError("A union member moves only inside its own query");
        if (auto* self = ModelCast<TznUnionGroup>(this))
            if (group == self || group->IsNestedIn(self))
                throw EznModelError("A union group cannot go into itself");
    }
    TznUnionGroup* old = ParentGroup;
    if (old) {
        // Members leave mostly from the end (a group or query freeing its members).
        auto& members = old->Members;
        // The search is done from the back, and wasFirst is taken before the erase, because the
        // erase shifts the list.
        const auto at = std::find(members.rbegin(), members.rend(), this);
        const bool wasFirst = at.base() - 1 == members.begin();
        members.erase(at.base() - 1);
        ParentGroup = nullptr;
        if (!old->IsDestroying()) {
            old->Changed();
            // Only a member that now stands first loses its operator glyph.
            if (old->AreControlsCreated() && wasFirst && !members.empty())
                members.front()->UpdateOperatorControl();
        }
    }
    if (group) {
        // A joining member is always appended; callers that need another position (InsertNextTo,
        // ReleaseRange, TakeInAtStart) shift it from the last index afterwards.
        group->Members.push_back(this);
        ParentGroup = group;
        group->Changed();
        if (OwningQuery) OwningQuery->RealignNavBar();
    }
    // The member's own glyph is refreshed too: it may now stand first, or stand first no longer.
    if (AreControlsCreated()) UpdateOperatorControl();
    // Inside an edit of the structure the order is put right once, when the edit ends.
    if (OwningQuery && OwningQuery != this && !OwningQuery->IsDestroying() &&
        !OwningQuery->InStructureEdit())
        OwningQuery->ResyncPartOrder();
}

// offset 0 drops member before this and offset 1 drops it after. Both must already sit in groups,
// and the whole move is one structure edit.
void TznQueryBase::InsertNextTo(TznQueryBase* member, int offset) {
    if (!member || member == this) throw EznModelError("A member cannot be dropped on itself");
    if (!ParentGroup || !member->ParentGroup)
        throw EznModelError("Only members of the query can be moved");
    TznSubQuery* query = OwningQuery;
    query->EditStructure([&] {
        TznUnionGroup* group = ParentGroup;
        if (member->ParentGroup == group) {
            const int current = group->IndexOfMember(member);
            const int target = group->IndexOfMember(this);
            // The target is corrected because removing current shifts later indices. Example:
            // [A,B,C,D], drop A (0) before C (2) with offset 0: new index 1 gives [B,A,C,D]. With
            // offset 1: index 2 gives [B,C,A,D]. Drop D (3) after A (0): index 1 gives [A,D,B,C].
            group->MoveMember(current, offset == 0 ? (current < target ? target - 1 : target)
                                                   : (current < target ? target : target + 1));
            return;
        }
        // Into another group the member takes an operator along: its own, or, when it stood
        // first, the one after it, which its old group no longer writes.
        TznUnionGroup* old = member->ParentGroup;
        const int from = old->IndexOfMember(member);
        // The first member's own operator is never shown (IsOperatorVisible), so the operator
        // worth carrying is the second member's.
        const TUnionOperator carried =
            OperatorOf(from == 0 && old->GetMemberCount() > 1 ? old->GetMember(1) : member);
        member->SetParentGroup(group);
        // The index of this is read after the member was appended, so it is current. Example:
        // [X,Y], this = Y, offset 0: at = 1, and M moves from index 2 to 1, giving [X,M,Y].
        const int at = group->IndexOfMember(this) + offset;
        group->ShiftMember(group->GetMemberCount() - 1, at);
        // Dropped first, the member hands the operator to the one that now stands second.
        SetOperator(at == 0 && group->GetMemberCount() > 1 ? group->GetMember(1) : member, carried);
    });
    // Realigned after the edit has ended, when the part order has been resynced.
    member->RealignNavItem();
}

void TznQueryBase::InsertBefore(TznQueryBase* member) { InsertNextTo(member, 0); }

void TznQueryBase::InsertAfter(TznQueryBase* member) { InsertNextTo(member, 1); }

// Only a member that has a union node and does not stand first in its parent group shows an
// operator glyph.
bool TznQueryBase::IsOperatorVisible() const {
    // A member is listed by its parent group: not first means an operator stands before it.
    return UnionAST && ParentGroup && !ParentGroup->Members.empty() &&
           ParentGroup->Members.front() != this;
}

void TznQueryBase::UpdateOperatorControl() {
    IznModelControl* glyph = GetOperatorControl();
    if (!glyph) return;
    const bool visible = IsOperatorVisible();
    glyph->SetVisible(visible);
    if (visible) glyph->Repaint();
}

// Returns false without a node, or when the caption already matches the current operator SQL
// regardless of case. Throws for a caption that is not among the provider's union operators.
// Otherwise it stores the operator and returns true.
bool TznQueryBase::UnionOperatorClick(const std::string& caption) {
    if (!UnionAST) return false;
    TSQLStringList operators;
    if (TznBaseSyntaxProvider* provider = ProviderOf(*this))
        provider->GetUnionOperators(operators);
    else
        operators = {"Union", "Union All"};
    const std::string upper = Upper(caption);
    bool known = false;
    // Once a match is found, the || short-circuits, so no further operator is uppercased.
    for (const std::string& op : operators) known = known || Upper(op) == upper;
    if (!known) throw EznModelError("Unknown union operator: " + caption);
    if (upper == Upper(UnionAST->GetOperatorSQL())) return false;
    // " ALL" becomes the flag; what remains is the operator keyword.
    std::string text = caption;
    bool all = false;
    for (size_t at; (at = Upper(text).find(" ALL")) != std::string::npos;) {
        text.erase(at, 4);
        all = true;
    }
    InBatch(*this, true, [&] {
        UnionAST->OperatorText = text;
        UnionAST->OperatorAll = all;
        Changed();
    });
    if (IznModelControl* glyph = GetOperatorControl()) glyph->Repaint();
    return true;
}

// ---- TznUnionGroup ----

TznUnionGroup::TznUnionGroup(TznQueryBuilderControlOwner* owner) : TznQueryBase(owner) {}

// An out-of-range index throws EListError carrying that index.
TznQueryBase* TznUnionGroup::GetMember(int index) const {
    if (index < 0 || index >= GetMemberCount()) throw EListError(index);
    return Members[size_t(index)];
}

// Returns -1 when the member is absent; TakeInAtStart, ReleaseBefore and ReleaseAfter check for
// that.
int TznUnionGroup::IndexOfMember(const TznQueryBase* member) const {
    auto it = std::find(Members.begin(), Members.end(), member);
    return it == Members.end() ? -1 : int(it - Members.begin());
}

// Climbs the parent chain only, so the group itself does not count; AttachTo tests equality
// separately.
bool TznUnionGroup::IsNestedIn(const TznUnionGroup* group) const {
    for (const TznUnionGroup* at = GetParentGroup(); at; at = at->GetParentGroup())
        if (at == group) return true;
    return false;
}

// The node's children must be select blocks or expression lists that are not sub-select statement
// proxies; the latter become nested groups.
void TznUnionGroup::LoadMembers(std::unique_ptr<TSQLSubQueryExpressions> node) {
    if (!node) throw std::invalid_argument("A union group loads a statement node");
    // Every member is checked before anything changes, so a bad one leaves the model as it was.
    for (int i = 0; i < node->GetCount(); ++i) {
        TSQLSubQueryExpression* item = node->GetItems(i);
        if (!AstCast<TSQLSubQuerySelectExpression>(item) &&
            (!AstCast<TSQLSubQueryExpressions>(item) ||
             AstCast<TSQLSubSelectStatementProxy>(item)))
            throw EznModelError("Unexpected node kind in a union");
    }
    std::vector<std::unique_ptr<TSQLSubQueryExpression>> members;
    while (node->GetCount() > 0) members.push_back(node->ExtractAt(node->GetCount() - 1));
    std::reverse(members.begin(), members.end());
    SetAST(std::move(node));
    // One edit for all members: the visual order is made once, at its end.
    GetOwningQuery()->EditStructure([&] {
        for (auto& member : members) {
            // The static_casts rely on the kind check above; anything that is not a select block
            // was accepted as an expression list.
            if (AstCast<TSQLSubQuerySelectExpression>(member.get()))
                AddUnionPart(std::unique_ptr<TSQLSubQuerySelectExpression>(
                    static_cast<TSQLSubQuerySelectExpression*>(member.release())));
            else
                AddUnionGroup(std::unique_ptr<TSQLSubQueryExpressions>(
                    static_cast<TSQLSubQueryExpressions*>(member.release())));
        }
        Changed();
    });
}

void TznUnionGroup::LoadFromAST(std::unique_ptr<TSQLSubQueryExpressions> node) {
    LoadMembers(std::move(node));
}

// Creates the member under the owning query, attaches it to this group and loads it, all inside
// one structure edit. If attaching or loading throws, the half-made member is freed and the error
// passes on. navItem picks the control whose presence decides whether the navigation item is
// realigned.
template <class TMember, class TNode>
TMember* TznUnionGroup::AddMember(std::unique_ptr<TNode> node,
                                  IznModelControl* (TMember::*navItem)() const) {
    TznSubQuery* query = GetOwningQuery();
    TMember* member = nullptr;
    query->EditStructure([&] {
        member = Create<TMember>(query);
        try {
            InBatch(*member, true, [&] {
                member->SetParentGroup(this);
                member->LoadFromAST(std::move(node));
            });
        } catch (...) {
            member->Free();
            member = nullptr;
            throw;
        }
    });
    // member cannot be null here: on failure the exception has already left the function.
    if (member->CanCreateControls()) member->CreateControls();
    if ((member->*navItem)()) member->RealignNavItem();
    return member;
}

TznUnionSubQuery* TznUnionGroup::AddUnionPart(std::unique_ptr<TSQLSubQuerySelectExpression> node) {
    return AddMember(std::move(node), &TznUnionSubQuery::GetUnionButton);
}

TznUnionGroup* TznUnionGroup::AddUnionGroup(std::unique_ptr<TSQLSubQueryExpressions> node) {
    return AddMember(std::move(node), &TznUnionGroup::GetLeftBracket);
}

// The syntax checks apply only when a first part exists, that is, when the new part would make a
// union; the first part is always allowed. Returns null if the group is being destroyed.
TznUnionSubQuery* TznUnionGroup::NewUnionPart() {
    TznSubQuery* query = GetOwningQuery();
    TznBaseSyntaxProvider* provider = ProviderOf(*this);
    if (query->FirstUnionPart() && provider) {
        if (query->IsMainQuery() && !provider->SupportsUnions())
            throw EznModelError(LoadQBString(qbsNoUnions));
        if (query->IsSubQuery() && !provider->SupportsSubQueryUnions())
            throw EznModelError(LoadQBString(qbsNoSubQueryUnions));
    }
    if (IsDestroying()) return nullptr;
    // Without a provider, join syntax defaults to on.
    TznUnionSubQuery* part = AddUnionPart(NewEmptySelectBlock(provider));
    part->SetUseJoinSyntax(provider ? provider->SupportsJoinSyntax() : true);
    // Now a union, whose ORDER BY names result columns only.
    if (query->GetPartOrder().size() > 1)
        query->FirstUnionPart()->GetSelectList()->DropSortsOfHiddenRows();
    return part;
}

// Unlike parts, brackets are checked even for the first member whenever a provider is known.
// Returns null if the group is being destroyed.
TznUnionGroup* TznUnionGroup::NewUnionGroup() {
    TznSubQuery* query = GetOwningQuery();
    if (TznBaseSyntaxProvider* provider = ProviderOf(*this)) {
        if (query->IsMainQuery() && !provider->SupportsUnionBrackets())
            throw EznModelError(LoadQBString(qbsNoUnionBrackets));
        if (query->IsSubQuery() && !provider->SupportsSubQueryUnionBrackets())
            throw EznModelError(LoadQBString(qbsNoSubQueryUnionBrackets));
    }
    if (IsDestroying()) return nullptr;
    return AddUnionGroup(NewNode<TSQLSubQueryExpressions>(ProviderOf(*this)));
}

// A nested group frees its members through FreeMembers. The query instead walks its children
// backwards and frees each union member that is not itself a sub-query.
void TznUnionGroup::ClearMembers() {
    TznSubQuery* query = GetOwningQuery();
    if (static_cast<TznQueryBase*>(query) != this) {
        FreeMembers();
        return;
    }
    // One structure edit for all members: the part order is put right once, at its end.
    query->EditStructureFreeingMembers([&] {
        // The query owns its members among its other children (sub-queries of its ORDER BY
        // stay).
        for (int i = GetChildCount(); i-- > 0;) {
            // Freeing one child can take more than one child away, so the index is checked against
            // the current count.
            if (i >= GetChildCount()) continue;
            if (i >= 1) PrefetchForFree(GetChild(i - 1), i >= 2 ? GetChild(i - 2) : nullptr);
            auto* member = ModelCast<TznQueryBase>(GetChild(i));
            // Sub-queries among the children are skipped, so they stay.
            if (member && !ModelCast<TznSubQuery>(member)) member->Free();
        }
    });
}

// Frees from the back. The loop ends only because freeing a member takes it out of Members;
// TznQueryBase::BeforeDestruction detaches it from its group.
void TznUnionGroup::FreeMembers() {
    auto freeAll = [&] {
        while (!Members.empty()) Members.back()->Free();
    };
    // One structure edit for all members, not one per member.
    if (TznSubQuery* query = GetOwningQuery())
        query->EditStructure(freeAll);
    else
        freeAll();
}

// Both indices are range-checked. The operator at each position stays there. Example: [A, B Union,
// C Union All], move C to 0: the order becomes [C,A,B], A gets Union and B gets Union All. Index 0
// is not restored because the first member shows none.
void TznUnionGroup::MoveMember(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= GetMemberCount()) throw EListError(curIndex);
    if (newIndex < 0 || newIndex >= GetMemberCount()) throw EListError(newIndex);
    if (curIndex == newIndex) return;
    GetOwningQuery()->EditStructure([&] {
        // The operator between places i and i + 1 stays there, whoever stands around it.
        std::vector<TUnionOperator> operators;
        for (TznQueryBase* member : Members) operators.push_back(OperatorOf(member));
        ShiftMember(curIndex, newIndex);
        for (size_t i = 1; i < Members.size(); ++i) SetOperator(Members[i], operators[i]);
    });
}

// Does no range check, and each member keeps its own operator. All glyphs are refreshed because
// which member stands first may have changed.
void TznUnionGroup::ShiftMember(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    GetOwningQuery()->EditStructure([&] {
        TznQueryBase* member = Members[size_t(curIndex)];
        Members.erase(Members.begin() + curIndex);
        Members.insert(Members.begin() + newIndex, member);
        Changed();
        for (TznQueryBase* m : Members) m->UpdateOperatorControl();
    });
}

// Pulls every parent member from index from up to just before this group into the group's start.
// Going downwards from self - 1 keeps the indices still to be read valid, and putting each one at
// index 0 keeps their order. Example: parent [P,Q,G]: Q goes in first, then P, giving G =
// [P,Q,...].
void TznUnionGroup::TakeInAtStart(TznQueryBase* member) {
    TznUnionGroup* parent = GetParentGroup();
    if (!parent) throw EznModelError("TakeInAtStart needs a bracketed group");
    const int self = parent->IndexOfMember(this);
    const int from = parent->IndexOfMember(member);
    if (from < 0 || from >= self) throw EznModelError("The member does not stand before the group");
    GetOwningQuery()->EditKeepingOperators([&] {
        for (int k = self - 1; k >= from; --k) {
            TznQueryBase* moving = parent->GetMember(k);
            moving->SetParentGroup(this);
            MoveMember(GetMemberCount() - 1, 0);
        }
    });
    RealignNavItem();
}

// Every removal shifts the next member to index self + 1, so that index is read each time;
// appending keeps the order. In all, to - self members move in.
void TznUnionGroup::TakeInAtEnd(TznQueryBase* member) {
    TznUnionGroup* parent = GetParentGroup();
    if (!parent) throw EznModelError("TakeInAtEnd needs a bracketed group");
    const int self = parent->IndexOfMember(this);
    const int to = parent->IndexOfMember(member);
    if (to <= self) throw EznModelError("The member does not stand after the group");
    GetOwningQuery()->EditKeepingOperators([&] {
        for (int k = self + 1; k <= to; ++k) parent->GetMember(self + 1)->SetParentGroup(this);
    });
    RealignNavItem();
}

// The member at index first is taken every time, because each move shifts the rest down. Placing
// it at at + (k - first) keeps the order. Example: group [A,B,C] at parent index 2, releasing
// 0..1: A goes to 2 and B to 3, both before the group. There is no parent check here; callers make
// it.
void TznUnionGroup::ReleaseRange(int first, int last, int at) {
    // Members first..last of this group go, in their order, to position at of the parent.
    TznUnionGroup* parent = GetParentGroup();
    for (int k = first; k <= last; ++k) {
        TznQueryBase* moving = GetMember(first);
        moving->SetParentGroup(parent);
        parent->MoveMember(parent->GetMemberCount() - 1, at + (k - first));
    }
}

// Members 0..to move out to the group's own index, which puts them before the group.
void TznUnionGroup::ReleaseBefore(TznQueryBase* member) {
    TznUnionGroup* parent = GetParentGroup();
    if (!parent) throw EznModelError("ReleaseBefore needs a bracketed group");
    const int to = IndexOfMember(member);
    if (to < 0) throw EznModelError("The member is not in the group");
    GetOwningQuery()->EditKeepingOperators(
        [&] { ReleaseRange(0, to, parent->IndexOfMember(this)); });
    RealignNavItem();
}

// Members from..end move out just after the group.
void TznUnionGroup::ReleaseAfter(TznQueryBase* member) {
    TznUnionGroup* parent = GetParentGroup();
    if (!parent) throw EznModelError("ReleaseAfter needs a bracketed group");
    const int from = IndexOfMember(member);
    if (from < 0) throw EznModelError("The member is not in the group");
    GetOwningQuery()->EditKeepingOperators(
        [&] { ReleaseRange(from, GetMemberCount() - 1, parent->IndexOfMember(this) + 1); });
    RealignNavItem();
}

// Releasing the members to where the group stood and freeing the group happen in one
// operator-keeping edit, so the operators are restored once, after the group is gone.
void TznUnionGroup::RemoveBrackets() {
    TznUnionGroup* parent = GetParentGroup();
    if (!parent) throw EznModelError("RemoveBrackets needs a bracketed group");
    TznSubQuery* query = GetOwningQuery();
    query->EditKeepingOperators([&] {
        if (GetMemberCount() > 0)
            ReleaseRange(0, GetMemberCount() - 1, parent->IndexOfMember(this));
        Free();
    });
}

// outward widens the bracket and inward narrows it. An outward step at an edge of the parent, or
// at the top level, does nothing, and so does an inward step on an empty group.
void TznUnionGroup::StepBracket(bool left, bool outward) {
    if (outward) {
        // The bracket passes the member beside the group, which comes in.
        TznUnionGroup* parent = GetParentGroup();
        if (!parent) return;
        const int next = parent->IndexOfMember(this) + (left ? -1 : 1);
        if (next < 0 || next >= parent->GetMemberCount()) return;
        if (left)
            TakeInAtStart(parent->GetMember(next));
        else
            TakeInAtEnd(parent->GetMember(next));
    } else if (GetMemberCount() > 0) {
        // The bracket passes the group's outermost member on its side, which goes out.
        if (left)
            ReleaseBefore(GetMember(0));
        else
            ReleaseAfter(GetMember(GetMemberCount() - 1));
    }
}

TznPopupMenu* TznUnionGroup::GetBracketPopupMenu(bool left) {
    TznQueryBuilderBase* control = GetQueryBuilder();
    if (!control) return nullptr;
    control->ClearPopupMenu();
    TznUnionGroup* parent = GetParentGroup();
    const int at = parent ? parent->IndexOfMember(this) : -1;
    // A left bracket can only take in a member that stands before the group; a right bracket can
    // only take in one that stands after it.
    const bool canTakeIn = parent && (left ? at > 0 : at < parent->GetMemberCount() - 1);
    // For either bracket "Move Backward" takes a member in and "Move Forward" lets one out.
    auto add = [&](bool outward) {
        control->AddMenuItem(
            nullptr, LoadQBString(outward ? qbsMoveBackward : qbsMoveForward),
            [left, outward](TznMenuItem& item) {
                if (auto* group = dynamic_cast<TznUnionGroup*>(item.Object))
                    group->StepBracket(left, outward);
            },
            false, false, outward ? canTakeIn : GetMemberCount() > 0, this);
    };
    // The entry that moves the bracket leftwards comes first.
    add(left);
    add(!left);
    // "-" adds a separator entry.
    control->AddMenuItem(nullptr, "-", nullptr, false, false, true, nullptr);
    AddCommandMenuItem<TznUnionGroup, &TznUnionGroup::RemoveBrackets>(
        *control, nullptr, LoadQBString(qbsRemoveBrackets), true, this);
    control->AddAboutMenuItems();
    return &control->GetPopupMenu();
}

TznPopupMenu* TznUnionGroup::GetPopupMenu() {
    TznQueryBuilderBase* control = GetQueryBuilder();
    if (!control) return nullptr;
    control->ClearPopupMenu();
    AddCommandMenuItem<TznUnionGroup, &TznUnionGroup::RemoveBrackets>(
        *control, nullptr, LoadQBString(qbsRemoveBrackets), GetParentGroup() != nullptr, this);
    control->AddAboutMenuItems();
    return &control->GetPopupMenu();
}

std::unique_ptr<TSQLSubQueryExpressions> TznUnionGroup::BuildMembers() {
    // Returns null without a union node. The result is a clone of the group's own node, so it
    // keeps that node's operator, and the built members are added to it.
    if (!UnionAST) return nullptr;
    std::unique_ptr<TastNode> copy = UnionAST->Clone();
    auto* typed = AstCast<TSQLSubQueryExpressions>(copy.get());
    if (!typed) throw EznModelError("Unexpected node kind in a union");
    copy.release();
    std::unique_ptr<TSQLSubQueryExpressions> result(typed);
    // Nested groups are built depth-first with an explicit stack: the nesting is the input's.
    struct TFrame {
        TznUnionGroup* Group;
        TSQLSubQueryExpressions* Node;
        size_t Next;
    };
    // Brackets around a sub-query's whole union are not written: the sub-query's own brackets
    // hold it, and SQLite reads "In ((Select ...))" as a list of one value.
    TznUnionGroup* top = this;
    // Example: a sub-query holding only ((G)), with G's parts inside: top descends to G, so G's
    // parts go straight into the sub-query's own node and no brackets are written.
    if (auto* query = ModelCast<TznSubQuery>(this); query && query->IsSubQuery())
        for (TznUnionGroup* only; (only = OnlyWrittenGroup(*top));) top = only;
    std::vector<TFrame> stack{{top, result.get(), 0}};
    // open owns the cloned nested nodes until their groups are finished; frames point into them,
    // and moving the unique_ptrs does not move the nodes.
    std::vector<std::unique_ptr<TSQLSubQueryExpressions>> open{};
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.Next >= frame.Group->Members.size()) {
            // A finished nested group joins its parent node unless nothing was written in it.
            stack.pop_back();
            // Popping the root frame leaves the stack empty, so the root node is never added
            // anywhere; it is returned.
            if (!open.empty() && !stack.empty()) {
                std::unique_ptr<TSQLSubQueryExpressions> done = std::move(open.back());
                open.pop_back();
                // An empty nested node is discarded here, so a bracket that only holds empty
                // groups writes nothing, the same rule WritesAPart follows.
                if (done->GetCount() > 0) stack.back().Node->Add(std::move(done));
            }
            continue;
        }
        TznQueryBase* member = frame.Group->Members[frame.Next++];
        if (auto* group = ModelCast<TznUnionGroup>(member)) {
            std::unique_ptr<TastNode> groupCopy = group->UnionAST->Clone();
            auto* node = AstCast<TSQLSubQueryExpressions>(groupCopy.get());
            if (!node) throw EznModelError("Unexpected node kind in a union");
            groupCopy.release();
            open.emplace_back(node);
            stack.push_back({group, node, 0});
        } else {
            std::unique_ptr<TastNode> built = member->BuildAST();
            // A member whose build yields null or another kind of node is left out.
            if (auto* item = AstCast<TSQLSubQueryExpression>(built.get())) {
                built.release();
                frame.Node->Add(std::unique_ptr<TSQLSubQueryExpression>(item));
            }
        }
    }
    return result;
}

// An empty group yields null, so no empty brackets are written.
std::unique_ptr<TastNode> TznUnionGroup::BuildAST() {
    std::unique_ptr<TSQLSubQueryExpressions> built = BuildMembers();
    if (!built || built->GetCount() == 0) return nullptr;
    return built;
}

// A group adds no sources of its own and passes the request up to its parent group; with no
// parent, the list stays as it is.
void TznUnionGroup::GetVisibleFromSources(std::vector<TSQLFromSource*>& list) {
    if (GetParentGroup()) GetParentGroup()->GetVisibleFromSources(list);
}

// Control indices 0 to 2 come from the factory; any other index gets no control.
std::unique_ptr<IznModelControl> TznUnionGroup::CreateControl(int index) {
    return index >= 0 && index < 3 ? CreateControlFromFactory(index) : nullptr;
}

void TznUnionGroup::InitControl(int index) {
    // After control 2 is set up, the operator glyph's visibility is updated.
    if (index == 2) UpdateOperatorControl();
}

// For a nested group of a live query, the members are freed. While the query is being destroyed,
// they are only moved to the query, which frees them itself. The query itself skips this step.
void TznUnionGroup::BeforeDestruction() {
    std::exception_ptr error;
    TznSubQuery* query = GetOwningQuery();
    if (query && static_cast<TznQueryBase*>(query) != this) {
        RunKeepingFirstError(error, [&] {
            if (!query->IsDestroying()) {
                FreeMembers();
            } else {
                // The query frees every member itself; they only leave this group.
                const std::vector<TznQueryBase*> members = Members;
                for (TznQueryBase* member : members)
                    if (!member->IsDestroying()) member->SetParentGroup(query);
            }
        });
    }
    RunKeepingFirstError(error, [&] { TznQueryBase::BeforeDestruction(); });
    if (error) std::rethrow_exception(error);
}

// ---- TznSubQuery ----

TznSubQuery::TznSubQuery(TznQueryBuilderControlOwner* owner) : TznUnionGroup(owner) {
    // A query is its own owning query. Its parent query is the nearest sub-query found by climbing
    // the owner chain.
    SetOwningQuery(this);
    for (TznQueryBuilderControlOwner* at = owner; at; at = at->GetOwner())
        if (auto* query = ModelCast<TznSubQuery>(at)) {
            ParentQuery = query;
            break;
        }
    Register();
}

TznSubQuery::TznSubQuery(TznQueryBuilderBase* control) : TznUnionGroup(control) {
    SetOwningQuery(this);
    Register();
}

void TznSubQuery::Register() {
    if (ParentQuery) ParentQuery->ChildQueries.push_back(this);
    if (GetQueryBuilder()) GetQueryBuilder()->AddSubQuery(this);
}

TznSubQuery* TznSubQuery::GetSubQuery(int index) const {
    if (index < 0 || index >= GetSubQueryCount()) throw EListError(index);
    return ChildQueries[size_t(index)];
}

// The ORDER BY is detached first because LoadMembers consumes the node; it then goes to the first
// part, in compound form when there is more than one part.
void TznSubQuery::LoadFromAST(std::unique_ptr<TSQLSubSelectStatement> node) {
    if (!node) throw std::invalid_argument("A query loads a statement");
    InBatch(*this, true, [&] {
        std::unique_ptr<TSQLOrderByClause> orderBy = std::move(node->OrderBy);
        LoadMembers(std::move(node));
        if (orderBy)
            if (TznUnionSubQuery* first = FirstUnionPart())
                first->LoadOrderBy(std::move(orderBy), PartOrder.size() > 1);
        Changed();
    });
}

// The new panel is made visible before the old one is hidden, so the two steps never leave neither
// shown.
void TznSubQuery::SetActivePart(TznUnionSubQuery* part) {
    if (part == ActivePart) return;
    const bool shown = AreControlsCreated();
    if (part && shown && part->AreControlsCreated() && part->GetPanel())
        part->GetPanel()->SetVisible(true);
    TznUnionSubQuery* old = ActivePart;
    if (old && old->AreControlsCreated() && old->GetPanel()) old->GetPanel()->SetVisible(false);
    ActivePart = part;
    if (part && shown && part->AreControlsCreated()) {
        if (IznModelControl* button = part->GetUnionButton()) button->Repaint();
        if (old && old->GetUnionButton()) old->GetUnionButton()->Repaint();
        if (part->GetPanel()) part->GetPanel()->SetVisible(true);
        RealignNavBar();
    }
}

TznUnionSubQuery* TznSubQuery::FirstUnionPart() const {
    // The visual order is depth-first, so an emptied group before the first part is skipped.
    return PartOrder.empty() ? nullptr : PartOrder.front();
}

// Lists the parts depth-first, with nested groups expanded in place. Example: [P1,(P2,P3),P4]
// gives P1,P2,P3,P4.
void TznSubQuery::ResyncPartOrder() {
    if (IsDestroying()) return;
    // Built into the spare list, whose buffer is kept, and swapped in: a resync after a large
    // union is freed gives no large block back to the allocator.
    std::vector<TznUnionSubQuery*>& order = SparePartOrder;
    order.clear();
    std::vector<std::pair<const TznUnionGroup*, size_t>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [group, index] = stack.back();
        if (index >= group->GetMembers().size()) {
            stack.pop_back();
            continue;
        }
        TznQueryBase* member = group->GetMembers()[index++];
        if (auto* nested = ModelCast<TznUnionGroup>(member))
            stack.emplace_back(nested, 0);
        else if (auto* part = ModelCast<TznUnionSubQuery>(member))
            order.push_back(part);
    }
    // After the swap, the previous list becomes the spare one and is reused next time.
    PartOrder.swap(order);
}

void TznSubQuery::EditStructure(const std::function<void()>& edit) {
    RunStructureEdit(edit, false);
}

void TznSubQuery::EditStructureFreeingMembers(const std::function<void()>& edit) {
    RunStructureEdit(edit, true);
}

// Edits can nest; only the outermost one resyncs the part order and hands the ORDER BY over.
// During destruction the edit runs bare. EndUpdate always runs, the counter is decremented after
// it, and the first error is rethrown.
void TznSubQuery::RunStructureEdit(const std::function<void()>& edit, bool freesMembers) {
    if (IsDestroying()) {
        edit();
        return;
    }
    const bool outermost = StructureEdits == 0;
    // The ORDER BY written is the first part's; a later part's sort is not written.
    TznUnionSubQuery* holder = outermost && !freesMembers ? FirstUnionPart() : nullptr;
    ++StructureEdits;
    std::exception_ptr error;
    if (freesMembers)
        BeginUpdateJoiningLate();
    else
        BeginUpdate(true);
    RunKeepingFirstError(error, [&] {
        edit();
        if (outermost && !IsDestroying()) {
            ResyncPartOrder();
            // The ORDER BY sorts the output columns: it stays with the part that stands
            // first, whichever that is now, in place of that part's own sorts.
            TznUnionSubQuery* first = FirstUnionPart();
            // Example: P1 holds the ORDER BY and P2 is moved before it. first is then P2, P1 is
            // still listed, and P2 takes the ORDER BY over. If the former holder was removed,
            // nothing is handed over.
            if (holder && first && holder != first &&
                std::find(PartOrder.begin(), PartOrder.end(), holder) != PartOrder.end())
                first->TakeOverOrderBy(*holder);
        }
    });
    RunKeepingFirstError(error, [&] { EndUpdate(); });
    --StructureEdits;
    if (error) std::rethrow_exception(error);
}

// Records each holder's operator by position, runs the edit, then puts the operators back by
// position. Inner calls skip the save and restore, so only the outermost one restores. The restore
// is skipped when the number of holders has changed. Index 0 is not restored, since the first
// holder writes no operator.
void TznSubQuery::EditKeepingOperators(const std::function<void()>& edit) {
    if (OperatorKeepingEdits > 0 || IsDestroying()) {
        EditStructure(edit);
        return;
    }
    ++OperatorKeepingEdits;
    std::exception_ptr error;
    RunKeepingFirstError(error, [&] {
        EditStructure([&] {
            std::vector<TUnionOperator> operators;
            for (TznQueryBase* holder : OperatorHolders()) operators.push_back(OperatorOf(holder));
            edit();
            const std::vector<TznQueryBase*> holders = OperatorHolders();
            if (holders.size() == operators.size())
                for (size_t i = 1; i < holders.size(); ++i) SetOperator(holders[i], operators[i]);
        });
    });
    --OperatorKeepingEdits;
    if (error) std::rethrow_exception(error);
}

// Example: [P1,(P2,P3)] gives holders [null, group, P3]. P1 opens the query; P2 is the first
// written part of the group, so the group holds its operator; P3 follows something written and
// holds its own.
std::vector<TznQueryBase*> TznSubQuery::OperatorHolders() const {
    // A part's operator is written by the outermost member it opens: a member that stands
    // after something written writes its own; the first written one of a group writes the
    // group's. Explicit stack: the nesting is the input's.
    struct TFrame {
        const TznUnionGroup* Group;
        size_t Next;
        TznQueryBase* Holder;  // writes the operator before the group's first written part
        bool Written;
    };
    std::vector<TznQueryBase*> holders;
    std::vector<TFrame> stack{{this, 0, nullptr, false}};
    while (!stack.empty()) {
        TFrame& frame = stack.back();
        if (frame.Next >= frame.Group->GetMembers().size()) {
            stack.pop_back();
            continue;
        }
        TznQueryBase* member = frame.Group->GetMembers()[frame.Next++];
        TznQueryBase* holder = frame.Written ? member : frame.Holder;
        if (auto* group = ModelCast<TznUnionGroup>(member)) {
            stack.push_back({group, 0, holder, false});
        } else if (ModelCast<TznUnionSubQuery>(member)) {
            holders.push_back(holder);
            // A written part marks every enclosing frame, up to the first one already marked.
            for (auto at = stack.rbegin(); at != stack.rend() && !at->Written; ++at)
                at->Written = true;
        }
    }
    return holders;
}

void TznSubQuery::AddPart(TznUnionSubQuery* part) {
    // Only a part being made joins, so it is not listed yet: no search (a load adds n parts).
    PartOrder.push_back(part);
    // The first part added becomes the active part when none is set.
    if (!ActivePart) ActivePart = part;
}

void TznSubQuery::RemovePart(TznUnionSubQuery* part) {
    EraseLast(PartOrder, part);
    // A removed active part leaves no active part behind.
    if (ActivePart == part) ActivePart = nullptr;
}

void TznSubQuery::UpdateTabCaption() {
    if (IznModelControl* tab = GetTabSheet()) tab->Repaint();
}

void TznSubQuery::RealignNavBar() {
    if (AreControlsCreated() && !IsDestroyingControls())
        if (IznModelControl* tab = GetTabSheet()) tab->Repaint();
}

// The clone of the query's own node must be a statement. The first part supplies the ORDER BY, in
// compound form when the union has more than one part.
std::unique_ptr<TastNode> TznSubQuery::BuildAST() {
    std::unique_ptr<TSQLSubQueryExpressions> built = BuildMembers();
    if (!built || built->GetCount() == 0) return nullptr;
    auto* statement = AstCast<TSQLSubSelectStatement>(built.get());
    if (!statement) throw EznModelError("Unexpected node kind for a query");
    if (TznUnionSubQuery* first = FirstUnionPart())
        statement->OrderBy = first->BuildOrderBy(PartOrder.size() > 1 ? TznOrderByForm::Compound
                                                                      : TznOrderByForm::Block);
    return built;
}

bool TznSubQuery::CanCreateControls() {
    // A root query (no owner) creates controls only once its builder has created its model
    // controls.
    if (!GetOwner()) return GetQueryBuilder() && GetQueryBuilder()->AreModelControlsCreated();
    return TznUnionGroup::CanCreateControls();
}

std::unique_ptr<IznModelControl> TznSubQuery::CreateControl(int index) {
    return index == 0 ? CreateControlFromFactory(0) : nullptr;
}

void TznSubQuery::InitControl(int index) {
    if (index == 0) UpdateTabCaption();
}

void TznSubQuery::UpdateControl(int index) {
    if (index == 0) RealignNavBar();
}

void TznSubQuery::DoChanged() {
    TznUnionGroup::DoChanged();
    if (AreControlsCreated()) UpdateTabCaption();
}

// The query unlinks from its parent, its child queries and the builder before the group-level
// teardown runs. PartOrder is cleared only after that teardown.
void TznSubQuery::BeforeDestruction() {
    if (ParentQuery) EraseLast(ParentQuery->ChildQueries, this);
    for (TznSubQuery* child : ChildQueries) child->ParentQuery = nullptr;
    if (GetQueryBuilder()) GetQueryBuilder()->RemoveSubQuery(this);
    ActivePart = nullptr;
    TznUnionGroup::BeforeDestruction();
    PartOrder.clear();
}

// ---- TznQuery ----

void TznQuery::LoadFromAST(std::unique_ptr<TSQLSelectStatement> statement) {
    TznSubQuery::LoadFromAST(std::move(statement));
}

void TznQuery::NewUnionPart() {
    // The new part becomes the active one, within the same batch as its creation.
    InBatch(*this, true, [&] {
        TznUnionSubQuery* part = TznUnionGroup::NewUnionPart();
        SetActivePart(part);
    });
}

void TznQuery::DoChanged() {
    TznSubQuery::DoChanged();
    // Every change of the main query notifies the builder's SQL builders.
    if (GetQueryBuilder()) GetQueryBuilder()->NotifySQLBuilders();
}

namespace {

std::unique_ptr<TznQueryBuilderControlOwner> MakeMainQuery(TznQueryBuilderBase& control) {
    return TznQueryBuilderControlOwner::CreateRoot<TznQuery>(&control);
}

TznQueryBuilderControlOwner* MakeSubQuery(TznQueryBuilderControlOwner& owner,
                                          std::unique_ptr<TSQLSubSelectStatement> statement) {
    // If loading fails, the new sub-query is freed and the error passes on.
    TznSubQuery* query = TznQueryBuilderControlOwner::Create<TznSubQuery>(&owner);
    try {
        query->LoadFromAST(std::move(statement));
    } catch (...) {
        query->Free();
        throw;
    }
    return query;
}

}  // namespace

const TznQueryModelClasses& QueryModelClasses() {
    // A function-local static is initialised once, and thread-safely since C++11.
    static const TznQueryModelClasses classes{&MakeMainQuery, &MakeSubQuery};
    return classes;
}
