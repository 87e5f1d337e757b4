// The FROM clause of a union part as model objects: a tree of datasources (tables, views,
// procedure calls, derived tables, plain sources) grouped by bracketed joins. Each keeps its
// own FROM-source node (name or body, alias, join kind) but no ON condition: on load the ON
// conditions become links of the group (znLink.h), and on build each datasource gets back, as
// its ON, the conditions of the links it owns. Ownership of the model objects is the base
// class's Children; a group's Items (FROM order) and Links are ordered views of them.
//
// Removal: a datasource that ends runs the removal walk on its union part while it still stands
// in its group, so links, emptied nested groups and everything else that depends on it go, each
// freed exactly once, before anything could reach it as a freed object.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "designer/model/znQBControlOwner.h"
#include "sqlengine/znConditions.h"
#include "sqlengine/znFromSources.h"

class TznDatasourceGroup;
class TznDatasource;
class TznDatasourceBase;
class TznLink;

// The links that the members of groups own, each member's in link order, gathered in one pass
// over a group's links when one of its members is first asked about: the datasources of a
// FROM clause asking one by one scanned all of their group's links each. Valid while no link
// is added, freed or changes its owner.
class TznOwnedLinks {
public:
    const std::vector<TznLink*>& Of(const TznDatasourceBase& object);

private:
    std::unordered_map<const TznDatasourceGroup*,
                       std::unordered_map<const TznDatasourceBase*, std::vector<TznLink*>>>
        Groups;
};

enum TznDatasourceKind : int {
    dskTable = 0,
    dskView = 1,
    dskProcedure = 2,      // a procedure named as an object
    dskProcedureCall = 3,  // a FROM function whose name is a known procedure
    dskDerivedTable = 4,
    dskUnknown = 5,
};

// A datasource's window as the datasource drives it; the widget layer's handle of the window
// implements it. Rectangles are in the design area's content coordinates.
class IznDatasourceWindow {
public:
    virtual ~IznDatasourceWindow() = default;
    // The field list takes the control's table colour and font.
    virtual void ApplyTableLook() = 0;
    // The list's items: "*" first when allColumnsItem, then the names.
    virtual void ShowFieldNames(const std::vector<std::string>& names, bool allColumnsItem) = 0;
    virtual void GetBounds(int& left, int& top, int& width, int& height) const = 0;
    virtual void MoveTo(int left, int top) = 0;
    virtual void Resize(int width, int height) = 0;
    // The window's automatic size (its items' height, the default table width or what the
    // caption and the fields need).
    virtual void AutofitSize() = 0;
    // Width as the default table width gives it, grown where a text would be cut.
    virtual void ResetWidth() = 0;
    // The design area chooses a free place for the window.
    virtual void PlaceFree() = 0;
};

// The model object a FROM-source node stands for, or nullptr.
TznQueryBuilderControlOwner* DesignerObjectOf(const TastExtender* node);

class TznDatasourceBase : public TznQueryBuilderControlOwner {
public:
    TznDatasourceGroup* GetOwnerGroup() const { return OwnerGroup; }
    // The union part: the base class's UnionSubQuery.
    TznQueryBuilderControlOwner* GetOwnerPart() const { return GetUnionSubQuery(); }
    TSQLFromSource* GetFromSource() const { return astFromSource.get(); }
    TSQLExpressionItem* GetPendingOnCondition() const { return PendingOnCondition.get(); }

    // Inserts the FROM-source nodes of the datasources at position 0 of list (FROM order).
    void GetFromSources(std::vector<TSQLFromSource*>& list);
    // Appends the FROM-source nodes of the datasources, in FROM order.
    virtual void AppendFromSources(std::vector<TSQLFromSource*>&) {}
    // The object is this one (a group also: one of its items; with deep, nested ones too).
    virtual bool Contains(const TznDatasourceBase* object, bool deep) const;
    // Appends the datasources, in FROM order.
    virtual void GetDatasources(std::vector<TznDatasource*>& list);
    // Takes the node over, with its ON condition kept pending; true when it has a join kind.
    virtual bool LoadFromAST(std::unique_ptr<TSQLFromSource> node);
    // Turns the pending ON condition into links of the owner group.
    virtual void ExtractLinks();

    TSQLJoinKind* GetJoinKind() const {
        return astFromSource ? astFromSource->JoinKind.get() : nullptr;
    }
    // Stores the kind (nullptr: a comma) and re-derives the all-rows flags of the links this
    // object owns.
    void SetJoinKind(std::unique_ptr<TSQLJoinKind> kind);
    const TastClass* GetJoinKindClass() const;
    // A new kind of the class unless the current one has it, keeping the old kind's settings.
    void SetJoinKindClass(const TastClass* kindClass);
    // The same, given the links of the owner group that this object owns (in any order): the
    // join ordering keeps them by owner, so setting the kinds of n members takes no n scans.
    void SetJoinKindClass(const TastClass* kindClass, const std::vector<TznLink*>& owned);
    // Repaints the controls of the links this object owns.
    void InvalidateLinks();

    // A clone of the node, with the ON condition built from the links this object owns.
    std::unique_ptr<TastNode> BuildAST() override;
    // GetSQLText, with the links this object owns found through owned.
    std::string GetSQLText(TznOwnedLinks& owned);
    using TznQueryBuilderControlOwner::GetSQLText;
    void GetASTNodes(std::vector<TastNode*>& list) override;

protected:
    // BuildAST with the owner group's links that this object owns given, in link order: the
    // group builds all its members after one pass over its links.
    virtual std::unique_ptr<TastNode> BuildWithOwnedLinks(const std::vector<TznLink*>& owned);
    explicit TznDatasourceBase(TznQueryBuilderControlOwner* owner);
    // Leaves the group's items, then the base step.
    void BeforeDestruction() override;

    std::unique_ptr<TSQLFromSource> astFromSource;
    std::unique_ptr<TSQLExpressionItem> PendingOnCondition;

private:
    // The links of the owner group that this object owns, in link order.
    std::vector<TznLink*> OwnedLinks() const;
    void SetJoinKind(std::unique_ptr<TSQLJoinKind> kind, const std::vector<TznLink*>& owned);
    void InvalidateLinks(const std::vector<TznLink*>& owned);
    // Splits a condition into links owned by this object; gives back what is left.
    std::unique_ptr<TSQLExpressionItem> SplitIntoLinks(std::unique_ptr<TSQLExpressionItem> node);

    // Cleared by the group when the removal walk takes this object out of its items.
    friend class TznDatasourceGroup;
    TznDatasourceGroup* OwnerGroup = nullptr;
    // This object's place in the items of the group that lists it (an object is listed by at
    // most one group), kept by that group: a large FROM clause finds places without a search.
    int ItemIndex = -1;
};

class TznDatasourceGroup : public TznDatasourceBase {
public:
    explicit TznDatasourceGroup(TznQueryBuilderControlOwner* owner);
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::DatasourceGroup;
    }

    int GetItemCount() const { return int(Items.size()); }
    TznDatasourceBase* GetItem(int index) const;
    int IndexOfItem(const TznDatasourceBase* item) const;
    void AddItem(TznDatasourceBase* item);
    // Takes the item out of the list without freeing it.
    void RemoveItem(TznDatasourceBase* item);
    int GetLinkCount() const { return int(Links.size()); }
    TznLink* GetLink(int index) const;
    void AddLink(TznLink* link);
    void RemoveLink(TznLink* link);
    // The links by the object that owns them, each object's in link order.
    std::unordered_map<const TznDatasourceBase*, std::vector<TznLink*>> LinksByOwner() const;

    // Some item placed before datasource contains object (deep).
    bool HasBefore(const TznDatasourceBase* object, const TznDatasourceBase* datasource) const;
    // Appends, in FROM order, every object datasource named objectName.
    void FindDatasources(const TSQLQualifiedName& objectName, std::vector<TznDatasource*>& list);
    // Appends clones of the conditions of WHERE-placed links: nested groups first, then this
    // group's links; list is made an empty AND on first need.
    void GetWhereLinkConditions(std::unique_ptr<TSQLExpressionAnd>& list);
    // The ON link (still listed) goes on its own: at the first cross join it reached across,
    // or the join of its owner left without ON, that no other ON reaches across any more, the
    // items are separated by a comma: an item with no link left to the items before it is not
    // joined to them (a link drawn across a comma and removed again gives the comma back).
    void SeparateUnlinkedBy(const TznLink* link);
    // Asks for the datasource reordering at the group's next change announcement.
    void RequestReorder();
    bool IsReorderPending() const { return ReorderPending; }

    void AppendFromSources(std::vector<TSQLFromSource*>& list) override;
    bool Contains(const TznDatasourceBase* object, bool deep) const override;
    void GetDatasources(std::vector<TznDatasource*>& list) override;
    // The group's own node, then a member per source: nested groups, objects, derived tables,
    // plain datasources for anything else.
    bool LoadFromAST(std::unique_ptr<TSQLFromSource> node) override;
    void ExtractLinks() override;
    // Frees the links touching the datasource and takes it out of the items; true (free me)
    // when a nested group is left empty.
    bool RemoveDatasource(TznQueryBuilderControlOwner* datasource) override;

protected:
    // The group's node, then every member built with the links of this group it owns.
    std::unique_ptr<TastNode> BuildWithOwnedLinks(const std::vector<TznLink*>& owned) override;
    void DoChanged() override;
    // A nested group with a single member gives way to it (place, join kind, ON conditions);
    // runs before the reordering, when a removal left such a group.
    void DissolveSingleMemberGroups();
    // Runs when a reorder was asked for: the join ordering of znJoinOrder.h, in the mode of
    // the FROM clause, unless the control forbids reordering; new links stop being new.
    virtual void ReorderDatasources();
    // Whether the FROM clause above writes join conditions in ON (else in WHERE).
    bool UsesJoinSyntax() const;
    // JOIN mode: the conditions the ordering moved to WHERE become criteria of the grid.
    void WhereLinksToCriteria();

private:
    // The item of this group that holds object (itself or deep inside it); nullptr when none.
    const TznDatasourceBase* ItemHolding(const TznDatasourceBase* object) const;
    void RenumberItemsFrom(std::size_t index);

    bool ReorderPending = false;
    bool Reordering = false;
    bool RemovingDatasource = false;  // the links going now go with a datasource
    znpool::TVector<TznDatasourceBase*> Items;  // FROM order; owned through Children
    std::vector<TznLink*> Links;            // owned through Children
};

// The root group of a union part, and the factory of its links.
class TznFromClause : public TznDatasourceGroup {
public:
    explicit TznFromClause(TznQueryBuilderControlOwner* owner) : TznDatasourceGroup(owner) {}
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::FromClause;
    }

    // A link for the condition (taken over) owned by datasourceOwner, or by the owner computed
    // from the columns when it is nullptr; raises when there is none, and no link is made.
    // nullptr when the ordering made the condition a criterion of the grid (JOIN mode, a join
    // that cannot hold it).
    TznLink* AddLinkAST(TznDatasourceBase* datasourceOwner,
                        std::unique_ptr<TSQLExpressionItem> condition, bool inWhere, bool isNew);
    // Turns the link conditions among the WHERE conjuncts into WHERE-placed links; gives what
    // is left (nullptr when nothing is) and sets found when a link was made.
    std::unique_ptr<TSQLExpressionItem> ExtractLinksFromWhere(
        std::unique_ptr<TSQLExpressionItem> where, bool& found);
    // The WHERE to write: the WHERE-placed link conditions first, then the given condition.
    std::unique_ptr<TSQLExpressionItem> AddLinksToWhere(std::unique_ptr<TSQLExpressionItem> where);
    // Join conditions go in ON (true; every SQL-92 part) or stay in WHERE; set by the part.
    bool UseJoinSyntax = true;
    // The link is one of this clause's or of its nested groups'.
    bool HoldsLink(const TznLink* link) const;
    // Counts the orderings that made conditions placed in WHERE criteria of the grid (freeing
    // their links): only after one may a link just made be gone.
    unsigned CriteriaMade = 0;

private:
    std::unique_ptr<TSQLExpressionItem> ExtractWhereLinks(std::unique_ptr<TSQLExpressionItem> node,
                                                          bool& found);
    bool TryAddWhereLink(std::unique_ptr<TSQLExpressionItem>& conjunct, bool& found);
};

class TznDatasource : public TznDatasourceBase {
public:
    explicit TznDatasource(TznQueryBuilderControlOwner* owner) : TznDatasourceBase(owner) {}
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::Datasource;
    }

    TznDatasourceKind GetKind() const { return ObjectKind; }
    // The kind by the node and the control's object lists; a failing look-up gives dskTable.
    void DetermineKind();
    const std::string& GetCaption() const { return Caption; }
    // The alias, or the source in one line without alias.
    void UpdateCaption();
    std::string GetAlias() const;
    // Empty removes the alias; raises without a node.
    void SetAlias(const std::string& alias);
    // The node's field names from the control's metadata provider; the window shows them (none
    // without a provider). A refusal propagates, except a derived table's, which marks it.
    void LoadFieldList();
    // The object name of a FROM object node; nullptr otherwise.
    const TSQLDatabaseObject* GetObjectName() const;
    // Why the database could not give the field list, as it said it; empty when it could (also
    // as the statement was read: the source is kept, marked). The window marks a datasource
    // with such an error.
    const std::string& GetFieldListError() const { return FieldListError; }

    // The remembered window rectangle; all 0 when never placed.
    int Left = 0, Top = 0, Width = 0, Height = 0;

    void AppendFromSources(std::vector<TSQLFromSource*>& list) override;
    void GetDatasources(std::vector<TznDatasource*>& list) override { list.push_back(this); }
    bool LoadFromAST(std::unique_ptr<TSQLFromSource> node) override;

protected:
    int GetControlCount() override { return 1; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override {
        return index == 0 ? CreateControlFromFactory(0) : nullptr;
    }
    // The window's look, items and place: the remembered rectangle, else its automatic size
    // (remembered) at a free place; then the select list's check marks.
    void InitControl(int index) override;
    // The window's rectangle is remembered, so a re-made window comes back where it was.
    void SaveControlState(int index) override;
    // The control's options again: look, width, caption.
    void UpdateControl(int index) override;
    void DoChanged() override;
    // The base step, then the removal walk on the union part.
    void BeforeDestruction() override;
    // The window (when it exists) shows the names, "*" first where the dialect has it, takes
    // its automatic size when asked, and its check marks follow the select list again.
    void ShowFieldList(const std::vector<std::string>& names, bool autofit);
    // Keeps the error (empty: none), repaints the window and, for a new error, raises the
    // control's OnFieldListError.
    void SetFieldListError(const std::string& message);

private:
    std::string FieldListError;
    void NotifyRemoval();

    TznDatasourceKind ObjectKind = dskUnknown;
    bool RemovalDone = false;
    std::string Caption;
};

// A table, view or procedure named by a dotted name.
class TznDataSourceObject : public TznDatasource {
public:
    explicit TznDataSourceObject(TznQueryBuilderControlOwner* owner) : TznDatasource(owner) {}
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::DataSourceObject;
    }
};

// A derived table: its query is a sub-query of the model, behind the node's proxy.
class TznDataSourceQuery : public TznDatasource {
public:
    explicit TznDataSourceQuery(TznQueryBuilderControlOwner* owner) : TznDatasource(owner) {}
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::DataSourceQuery;
    }
    TznQueryBuilderControlOwner* GetSubQuery() const { return SubQuery; }
    bool LoadFromAST(std::unique_ptr<TSQLFromSource> node) override;

protected:
    // Reloads the field list from what the sub-query builds now, then as any datasource; a
    // list the database refuses is left empty and its error raised after the change was
    // passed on.
    void DoChanged() override;

private:
    bool Loading = false;
    TznQueryBuilderControlOwner* SubQuery = nullptr;
};
