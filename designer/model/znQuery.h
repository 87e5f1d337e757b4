// Queries and their union structure as model objects. A query is a union of SELECT blocks
// (union parts, znUnionSubQuery.h) that brackets may group, with one ORDER BY:
// - TznQueryBase: anything that stands in a union; it knows its parent group, its owning query
//   and the kept node that carries the union operator written before it;
// - TznUnionGroup: an ordered list of members (a bracketed group), with the moves of members
//   in and out of brackets;
// - TznSubQuery: a whole query (the root group): its tab, the active part, the parts in visual
//   order and the sub-queries below it;
// - TznQuery: the main query, owned by the control; its changes feed the SQL builders.
// Every part and group of a query is owned by the query (its Children); nesting is only
// ParentGroup and Members. Nested SELECTs in expressions and derived tables are TznSubQuery
// objects behind proxy nodes (znSubQueryProxy.h).
//
// The statement the model builds always parses again: a group that moves left empty is not
// written, and a move that changes the first part hands the ORDER BY to the new first part.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znQBControlOwner.h"
#include "sqlengine/znStatements.h"

class TznUnionGroup;
class TznSubQuery;
class TznUnionSubQuery;

class TznQueryBase : public TznQueryBuilderControlOwner {
public:
    TznUnionGroup* GetParentGroup() const { return ParentGroup; }
    TznSubQuery* GetOwningQuery() const { return OwningQuery; }
    // The kept member node: its OperatorText and OperatorAll are the operator before this
    // member.
    TSQLSubQueryExpression* GetUnionAST() const { return UnionAST.get(); }
    virtual bool IsGroup() const { return false; }

    // The operator glyph before this member on the navigation bar; none for a query.
    virtual IznModelControl* GetOperatorControl() { return nullptr; }
    // Re-lays out this member's item on the navigation bar.
    virtual void RealignNavItem() {}
    // Keeps node as the member node and refreshes the operator glyph.
    void SetAST(std::unique_ptr<TSQLSubQueryExpression> node);
    // Inserts at the front of list the FROM sources a name inside this member may refer to,
    // outermost first once the walk is done; nothing here.
    virtual void GetVisibleFromSources(std::vector<TSQLFromSource*>&) {}

    // Leaves the current parent group (if any) and joins the end of group's members (none:
    // detached). A group cannot go into itself or its own members, nor into another query.
    void SetParentGroup(TznUnionGroup* group);
    // Navigation-bar drops on this member (the target): member goes to this member's group,
    // right before or after it.
    void InsertBefore(TznQueryBase* member);
    void InsertAfter(TznQueryBase* member);
    // The glyph shows only for a member with a node, a parent group, and members before it.
    void UpdateOperatorControl();
    bool IsOperatorVisible() const;
    // The operator before this member from an item of the dialect's operator menu ("Union",
    // "Union All", ...). Only the dialect's own operators are taken, since the caption is
    // written into the statement; another raises EznModelError. False when nothing changed.
    bool UnionOperatorClick(const std::string& caption);

    void GetASTNodes(std::vector<TastNode*>& list) override;

protected:
    explicit TznQueryBase(TznQueryBuilderControlOwner* owner);
    explicit TznQueryBase(TznQueryBuilderBase* control);
    // Leaves the parent group; the member node goes with the object.
    void BeforeDestruction() override;
    void SetOwningQuery(TznSubQuery* query) { OwningQuery = query; }

    // A menu entry of the control's shared menu whose click runs Command on the entry's
    // object, checked again then: the menu may be picked after the object went.
    template <class T, auto Command>
    static void AddCommandMenuItem(TznQueryBuilderBase& control, TznMenuItem* parent,
                                   std::string caption, bool enabled, T* object) {
        control.AddMenuItem(
            parent, std::move(caption),
            [](TznMenuItem& item) {
                if (auto* target = dynamic_cast<T*>(item.Object)) (target->*Command)();
            },
            false, false, enabled, object);
    }

    std::unique_ptr<TSQLSubQueryExpression> UnionAST;

private:
    void InsertNextTo(TznQueryBase* member, int offset);
    void AttachTo(TznUnionGroup* group);

    TznUnionGroup* ParentGroup = nullptr;
    TznSubQuery* OwningQuery = nullptr;
};

class TznUnionGroup : public TznQueryBase {
public:
    explicit TznUnionGroup(TznQueryBuilderControlOwner* owner);
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::UnionGroup;
    }
    bool IsGroup() const override { return true; }

    // Takes the node over as the group node and loads its members: a SELECT block becomes a
    // union part, a bracketed list a nested group; the node keeps no members afterwards.
    void LoadFromAST(std::unique_ptr<TSQLSubQueryExpressions> node);
    TznUnionSubQuery* AddUnionPart(std::unique_ptr<TSQLSubQuerySelectExpression> node);
    TznUnionGroup* AddUnionGroup(std::unique_ptr<TSQLSubQueryExpressions> node);
    // An empty SELECT block at the end of this group. A second part of a query needs the
    // dialect's unions ("This server don't support unions!" / "... in subqueries!").
    TznUnionSubQuery* NewUnionPart();
    // An empty bracketed group at the end of this group; needs the dialect's union brackets.
    TznUnionGroup* NewUnionGroup();
    // Frees every member.
    void ClearMembers();

    int GetMemberCount() const { return int(Members.size()); }
    // A bad index throws EListError.
    TznQueryBase* GetMember(int index) const;
    int IndexOfMember(const TznQueryBase* member) const;
    // Bad indexes throw EListError. The operators between the members stay in their places:
    // the member that comes to stand second writes the operator the second one wrote.
    void MoveMember(int curIndex, int newIndex);

    // The members of the parent group from the one just before this group back to member join
    // the start of this group (member stands before this group in the same parent).
    void TakeInAtStart(TznQueryBase* member);
    // The members after this group up to member join its end.
    void TakeInAtEnd(TznQueryBase* member);
    // This group's members from the first up to member move out before it, in their order.
    void ReleaseBefore(TznQueryBase* member);
    // This group's members from member to the last move out after it, in their order.
    void ReleaseAfter(TznQueryBase* member);
    // All members move out where the group stood, and the group is freed.
    void RemoveBrackets();

    // The bracket controls (0 and 1) and the operator glyph (2) of a nested group.
    IznModelControl* GetLeftBracket() const { return GetControl(0); }
    IznModelControl* GetRightBracket() const { return GetControl(1); }
    IznModelControl* GetOperatorControl() override { return GetControl(2); }
    // The menus of the two brackets, as data in the control's shared menu; none without one.
    TznPopupMenu* GetLeftBracketPopupMenu() { return GetBracketPopupMenu(true); }
    TznPopupMenu* GetRightBracketPopupMenu() { return GetBracketPopupMenu(false); }
    // "Remove Brackets" and the about items.
    TznPopupMenu* GetPopupMenu() override;

    // The group node with the members as they build now; none when no member writes anything
    // (a nested group left empty is not written).
    std::unique_ptr<TastNode> BuildAST() override;
    // Forwards to the parent group.
    void GetVisibleFromSources(std::vector<TSQLFromSource*>& list) override;

    // Members in statement order; not owned (the query owns them).
    const std::vector<TznQueryBase*>& GetMembers() const { return Members; }

protected:
    explicit TznUnionGroup(TznQueryBuilderBase* control) : TznQueryBase(control) {}
    int GetControlCount() override { return 3; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override;
    void InitControl(int index) override;
    bool IsControlVisible(int index) override { return index != 2 || IsOperatorVisible(); }
    // Unless the query ends too, the members go with the group.
    void BeforeDestruction() override;
    // A query builds itself through the group members; the node it adds to is built here.
    std::unique_ptr<TSQLSubQueryExpressions> BuildMembers();
    void LoadMembers(std::unique_ptr<TSQLSubQueryExpressions> node);
    bool IsNestedIn(const TznUnionGroup* group) const;

private:
    friend class TznQueryBase;
    friend class TznUnionSubQuery;
    // A new member of class TMember loaded from node at the end of this group; once it has
    // controls, the bar places it when its first item (navItem) exists.
    template <class TMember, class TNode>
    TMember* AddMember(std::unique_ptr<TNode> node, IznModelControl* (TMember::*navItem)() const);
    void ReleaseRange(int first, int last, int at);
    // MoveMember with each member keeping its own operator node.
    void ShiftMember(int curIndex, int newIndex);
    // Frees the members, last first, in one structure edit of the owning query.
    void FreeMembers();
    // The menu of the left or the right bracket.
    TznPopupMenu* GetBracketPopupMenu(bool left);
    // One step of a bracket: outward it takes in the member beside the group, inward it lets
    // the group's outermost member on its side out; nothing where there is no such member.
    void StepBracket(bool left, bool outward);
    std::vector<TznQueryBase*> Members;
};

class TznSubQuery : public TznUnionGroup {
public:
    // A sub-query owned by owner (a model object).
    explicit TznSubQuery(TznQueryBuilderControlOwner* owner);
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::SubQuery;
    }

    virtual bool IsSubQuery() const { return true; }
    bool IsMainQuery() const { return !IsSubQuery(); }

    // Loads the query from a statement, which it takes over: the members, then the ORDER BY
    // for the first union part.
    void LoadFromAST(std::unique_ptr<TSQLSubSelectStatement> node);

    TznSubQuery* GetParentQuery() const { return ParentQuery; }
    int GetSubQueryCount() const { return int(ChildQueries.size()); }
    TznSubQuery* GetSubQuery(int index) const;
    TznUnionSubQuery* GetActivePart() const { return ActivePart; }
    // Shows part's panel and hides the old one's; nothing when part is already active.
    void SetActivePart(TznUnionSubQuery* part);
    // The first union part in visual order; none in an empty query.
    TznUnionSubQuery* FirstUnionPart() const;
    // Every union part in visual order (depth-first through the groups).
    const std::vector<TznUnionSubQuery*>& GetPartOrder() const { return PartOrder; }
    // Re-sorts the parts into visual order; when the first part changed, its ORDER BY goes
    // with the output columns to the new first part.
    void ResyncPartOrder();
    // "Remove" is offered only while more than one part remains.
    bool CanRemovePart() const { return PartOrder.size() > 1; }
    // Runs a change of the union structure in one batch of the query. When the outermost
    // edit ends, the parts are in visual order again and the ORDER BY is with the first part.
    void EditStructure(const std::function<void()>& edit);
    // EditStructure for an edit that frees every union member: no part stays to keep an
    // ORDER BY, so none is looked for, and each member joins the batch only as it is freed.
    void EditStructureFreeingMembers(const std::function<void()>& edit);
    bool InStructureEdit() const { return StructureEdits > 0; }
    // EditStructure for an edit that moves brackets but no part: the operators written
    // between the parts stay, place by place, whichever member node now writes them.
    void EditKeepingOperators(const std::function<void()>& edit);

    IznModelControl* GetTabSheet() const { return GetControl(0); }
    // Asks the tab to show its caption again (the control's caption for this query). Inside
    // an edit of the structure both wait for its end.
    void UpdateTabCaption();
    // Re-aligns the tab's union navigation bar.
    void RealignNavBar();

    // The statement as it builds now, with the first part's ORDER BY; none when no part is
    // left.
    std::unique_ptr<TastNode> BuildAST() override;
    bool CanCreateControls() override;

protected:
    // The main query, owned by the control.
    explicit TznSubQuery(TznQueryBuilderBase* control);

    int GetControlCount() override { return 1; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override;
    bool IsControlVisible(int) override { return false; }
    void InitControl(int index) override;
    void UpdateControl(int index) override;
    void DoChanged() override;
    void BeforeDestruction() override;

private:
    friend class TznUnionSubQuery;
    void Register();
    void AddPart(TznUnionSubQuery* part);
    void RemovePart(TznUnionSubQuery* part);
    void ActivePartGone(TznUnionSubQuery* part, TznUnionSubQuery* next);
    void RunStructureEdit(const std::function<void()>& edit, bool freesMembers);
    // The tab's caption and navigation bar, at once or, inside a structure edit, at its end.
    void RefreshTab(bool onlyWithControls);
    // For each part in statement order, the member whose node writes the operator before it
    // (none for the first part written).
    std::vector<TznQueryBase*> OperatorHolders() const;

    TznSubQuery* ParentQuery = nullptr;
    std::vector<TznSubQuery*> ChildQueries;
    TznUnionSubQuery* ActivePart = nullptr;
    std::vector<TznUnionSubQuery*> PartOrder;
    std::vector<TznUnionSubQuery*> SparePartOrder;  // ResyncPartOrder's work list
    int StructureEdits = 0;
    int OperatorKeepingEdits = 0;
    bool TabRefreshWanted = false;
};

class TznQuery : public TznSubQuery, public IznMainQuery {
public:
    explicit TznQuery(TznQueryBuilderBase* control) : TznSubQuery(control) {}
    TznModelObjectClass GetModelObjectClass() const override { return TznModelObjectClass::Query; }
    bool IsSubQuery() const override { return false; }

    // IznMainQuery.
    void LoadFromAST(std::unique_ptr<TSQLSelectStatement> statement) override;
    void ClearMembers() override { TznUnionGroup::ClearMembers(); }
    // One empty union part at the end, made the active one.
    void NewUnionPart() override;

protected:
    // As a sub-query, then the control's SQL builders.
    void DoChanged() override;
};

// The classes the control uses for queries: TznQuery and TznSubQuery.
const TznQueryModelClasses& QueryModelClasses();
