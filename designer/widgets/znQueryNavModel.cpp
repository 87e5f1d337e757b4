// The navigation bar over the query model's parts and groups.
#include "designer/widgets/znQueryNavModel.h"

// A null handle gives null here too, since AsMember of null is null. Group or not is decided by
// the member's own IsGroup answer, which is why a static cast is enough.
TznUnionGroup* TznQueryNavModel::AsGroup(TznNavMember member) {
    TznQueryBase* m = AsMember(member);
    return m && m->IsGroup() ? static_cast<TznUnionGroup*>(m) : nullptr;
}

// The dynamic cast yields null for a group or a null handle, and SetActivePart relies on that to
// ignore anything but a part.
TznUnionSubQuery* TznQueryNavModel::AsPart(TznNavMember member) {
    return dynamic_cast<TznUnionSubQuery*>(AsMember(member));
}

// A null handle is never a group, so the bar can ask this about any handle without checking it
// first.
bool TznQueryNavModel::IsGroup(TznNavMember member) const {
    return member && AsMember(member)->IsGroup();
}

// A member with no parent group, such as the root query, maps to a null handle;
// UpdateOperatorControl then shows no glyph for it.
TznNavMember TznQueryNavModel::GetParentGroup(TznNavMember member) const {
    TznUnionGroup* parent = member ? AsMember(member)->GetParentGroup() : nullptr;
    return parent ? Handle(parent) : nullptr;
}

// A part or a null handle counts zero members, so a walk over the tree ends at the parts.
int TznQueryNavModel::GetMemberCount(TznNavMember group) const {
    TznUnionGroup* g = AsGroup(group);
    return g ? g->GetMemberCount() : 0;
}

TznNavMember TznQueryNavModel::GetMember(TznNavMember group, int index) const {
    return Handle(AsGroup(group)->GetMember(index));
}

bool TznQueryNavModel::HasOperatorNode(TznNavMember member) const {
    return member && AsMember(member)->GetUnionAST();
}

// UpdateOperatorControl reads the text only after HasOperatorNode answered true for the same
// member.
std::string TznQueryNavModel::GetOperatorText(TznNavMember member) const {
    return AsMember(member)->GetUnionAST()->OperatorText;
}

bool TznQueryNavModel::GetOperatorAll(TznNavMember member) const {
    return AsMember(member)->GetUnionAST()->OperatorAll;
}

std::string TznQueryNavModel::GetOperatorSQL(TznNavMember member) const {
    return AsMember(member)->GetUnionAST()->GetOperatorSQL();
}

void TznQueryNavModel::UnionOperatorClick(TznNavMember member, const std::string& caption) {
    AsMember(member)->UnionOperatorClick(caption);
}

// A query with no builder has no syntax provider: the operator glyph then draws its plain square
// and its menu lists no operators.
TznBaseSyntaxProvider* TznQueryNavModel::GetSyntaxProvider() const {
    return Query.GetQueryBuilder() ? Query.GetQueryBuilder()->GetSyntaxProvider() : nullptr;
}

void TznQueryNavModel::InsertBefore(TznNavMember target, TznNavMember member) {
    AsMember(target)->InsertBefore(AsMember(member));
}

void TznQueryNavModel::InsertAfter(TznNavMember target, TznNavMember member) {
    AsMember(target)->InsertAfter(AsMember(member));
}

void TznQueryNavModel::TakeInAtStart(TznNavMember group, TznNavMember member) {
    AsGroup(group)->TakeInAtStart(AsMember(member));
}

void TznQueryNavModel::TakeInAtEnd(TznNavMember group, TznNavMember member) {
    AsGroup(group)->TakeInAtEnd(AsMember(member));
}

void TznQueryNavModel::ReleaseBefore(TznNavMember group, TznNavMember member) {
    AsGroup(group)->ReleaseBefore(AsMember(member));
}

void TznQueryNavModel::ReleaseAfter(TznNavMember group, TznNavMember member) {
    AsGroup(group)->ReleaseAfter(AsMember(member));
}

TznNavMember TznQueryNavModel::GetActivePart() const {
    TznUnionSubQuery* part = Query.GetActivePart();
    return part ? Handle(part) : nullptr;
}

void TznQueryNavModel::SetActivePart(TznNavMember part) {
    // A handle that is not a part is ignored, so the active part stays as it was.
    if (TznUnionSubQuery* p = AsPart(part)) Query.SetActivePart(p);
}

void TznQueryNavModel::EditPart(TznNavMember part) { AsMember(part)->Edit(); }

TznPopupMenu* TznQueryNavModel::GetMenu(TMenuKind kind, TznNavMember member) {
    switch (kind) {
        case TMenuKind::Part:
            // The Part kind asks the member itself; the bracket and group kinds go through the
            // member as a group.
            return AsMember(member)->GetPopupMenu();
        case TMenuKind::Group:
            return AsGroup(member)->GetPopupMenu();
        case TMenuKind::LeftBracket:
            return AsGroup(member)->GetLeftBracketPopupMenu();
        case TMenuKind::RightBracket:
            return AsGroup(member)->GetRightBracketPopupMenu();
    }
    // Reached only for a kind outside the four cases above.
    return nullptr;
}

TznPopupMenu& TznQueryNavModel::GetSharedMenu() {
    // Without a builder the model's own menu stands in, so the glyph always has a menu to clear
    // and fill.
    return Query.GetQueryBuilder() ? Query.GetQueryBuilder()->GetPopupMenu() : OwnMenu;
}

void TznQueryNavModel::AddAboutMenuItems() {
    if (Query.GetQueryBuilder()) Query.GetQueryBuilder()->AddAboutMenuItems();
}

void TznQueryNavModel::PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) {
    // Without a builder the menu is built but never shown.
    if (Query.GetQueryBuilder()) Query.GetQueryBuilder()->GetUIServices().PopupMenu(menu, screenPoint);
}
