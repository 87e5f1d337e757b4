// The navigation bar's view of a query of the model: the handles are the query's union parts
// and groups, the moves and menus are theirs, and a drop runs as one edit of the query's
// structure, so the parts are back in visual order and the ORDER BY with the first part once
// the drop ends.
#pragma once

#include "designer/model/znQuery.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znUnionNavModel.h"

class TznQueryNavModel : public IznUnionNavModel {
public:
    explicit TznQueryNavModel(TznSubQuery& query) : Query(query) {}

    // The handle of a member: always formed from its TznQueryBase address.
    static TznNavMember Handle(const TznQueryBase* member) { return member; }
    static TznQueryBase* AsMember(TznNavMember member) {
        return const_cast<TznQueryBase*>(static_cast<const TznQueryBase*>(member));
    }
    static TznUnionGroup* AsGroup(TznNavMember member);
    static TznUnionSubQuery* AsPart(TznNavMember member);

    TznNavMember GetRoot() const override { return Handle(&Query); }
    bool IsGroup(TznNavMember member) const override;
    TznNavMember GetParentGroup(TznNavMember member) const override;
    int GetMemberCount(TznNavMember group) const override;
    TznNavMember GetMember(TznNavMember group, int index) const override;

    bool HasOperatorNode(TznNavMember member) const override;
    std::string GetOperatorText(TznNavMember member) const override;
    bool GetOperatorAll(TznNavMember member) const override;
    std::string GetOperatorSQL(TznNavMember member) const override;
    void UnionOperatorClick(TznNavMember member, const std::string& caption) override;
    TznBaseSyntaxProvider* GetSyntaxProvider() const override;

    void InsertBefore(TznNavMember target, TznNavMember member) override;
    void InsertAfter(TznNavMember target, TznNavMember member) override;
    void TakeInAtStart(TznNavMember group, TznNavMember member) override;
    void TakeInAtEnd(TznNavMember group, TznNavMember member) override;
    void ReleaseBefore(TznNavMember group, TznNavMember member) override;
    void ReleaseAfter(TznNavMember group, TznNavMember member) override;
    void RunMoves(const std::function<void()>& moves) override { Query.EditStructure(moves); }

    TznNavMember GetActivePart() const override;
    void SetActivePart(TznNavMember part) override;
    void EditPart(TznNavMember part) override;

    TznPopupMenu* GetMenu(TMenuKind kind, TznNavMember member) override;
    TznPopupMenu& GetSharedMenu() override;
    void AddAboutMenuItems() override;
    void PopupMenu(TznPopupMenu& menu, TznPoint screenPoint) override;

    TznSubQuery& GetQuery() const { return Query; }

private:
    TznSubQuery& Query;
    TznPopupMenu OwnMenu;  // a query without a control
};
