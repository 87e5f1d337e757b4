// A link: the model of one join condition between datasources of a union part, the line the
// user sees between two field rows. It owns its condition, knows the group item whose join owns
// it, its two sides with their all-rows flags, field names and cardinality marks (for a simple
// link: one column on each side), and whether the condition stands in ON or in WHERE.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"

enum TznLinkCardinality : unsigned char { lcNone = 0, lcOne = 1, lcMany = 2 };

class TznLink : public TznQueryBuilderControlOwner {
public:
    // owner must be a datasource group; the link joins its link list.
    explicit TznLink(TznQueryBuilderControlOwner* owner);
    TznModelObjectClass GetModelObjectClass() const override { return TznModelObjectClass::Link; }

    // The one place a link gets its content; the condition is taken over.
    void SetLinkParamsInternal(TznDatasourceBase* datasourceOwner,
                               std::unique_ptr<TSQLExpressionItem> condition, bool inWhere,
                               bool isNew);

    TznDatasourceGroup* GetDatasourceGroup() const { return DatasourceGroup; }
    TznDatasourceBase* GetDatasourceOwner() const { return DatasourceOwner; }
    TSQLExpressionItem* GetCondition() const { return Condition.get(); }
    const std::vector<TznDatasourceBase*>& GetDatasources() const { return Datasources; }
    // The stored sides of a simple link; for others the sides derived from the group order.
    TznDatasource* GetLeftDatasource() const;
    TznDatasource* GetRightDatasource() const;
    bool LeftAllRows = false, RightAllRows = false;
    const std::string& GetLeftFieldName() const { return LeftFieldName; }
    const std::string& GetRightFieldName() const { return RightFieldName; }
    TznLinkCardinality GetLeftCardinality() const { return LeftCardinality; }
    TznLinkCardinality GetRightCardinality() const { return RightCardinality; }
    bool IsInWhere() const { return InWhere; }
    bool IsSimple() const { return Simple; }
    bool IsNew = false;

    IznModelControl* GetLinkControl() const { return GetControl(0); }
    // Applies a join kind: in ON through the owner's join; in WHERE as outer-join marks.
    void SetJoinKind(const TastClass& kindClass);
    // Swaps the two sides of a simple link.
    void Flip();
    // Hands the condition to another item of the group, which now writes it in its ON; the
    // all-rows flags become those of that item's join.
    void MoveTo(TznDatasourceBase* datasourceOwner);
    // The all-rows flags from the owner's join kind, read from the link's sides.
    void FlagsFromOwnerJoin();
    // Places the condition in WHERE, owned by datasourceOwner (the last of its datasources).
    void MoveToWhere(TznDatasourceBase* datasourceOwner);
    // An edited condition, taken over: the link derives its sides, names, flags and
    // cardinality again under its present owner and placement, and the group reorders.
    void SetCondition(std::unique_ptr<TSQLExpressionItem> condition);
    // Derives the sides, names, flags and cardinality again from the condition, under the
    // given owner (nullptr: the present one), after the group's items changed shape.
    void Rederive(TznDatasourceBase* datasourceOwner = nullptr);

    // The distinct columns of a condition, in order (duplicates by quoted upper-case text
    // dropped).
    static void GetLinkColumns(TSQLExpressionItem* condition, std::vector<TSQLObjectColumn*>& list);
    static bool IsLinkCondition(TSQLExpressionItem* condition);
    static bool IsJoinConditionFor(TznDatasourceBase* datasource, TSQLExpressionItem* condition);

    void GetASTNodes(std::vector<TastNode*>& list) override;

protected:
    int GetControlCount() override { return 1; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override {
        return index == 0 ? CreateControlFromFactory(0) : nullptr;
    }
    // Leaves the group's links and asks it to reorder (unless it is ending too).
    void BeforeDestruction() override;

private:
    // A group that dissolves hands its links to the group that takes its member.
    friend class TznDatasourceGroup;
    void MoveToGroup(TznDatasourceGroup* group);
    // Datasources, sides, field names and all-rows flags from the condition and the owner.
    void DeriveSides();
    void CalcDatasources();
    void CalcAllRows();
    void CalcCardinality();
    void SetOuterMarks(bool value, const TznDatasource* datasource);

    TznDatasourceGroup* DatasourceGroup;
    TznDatasourceBase* DatasourceOwner = nullptr;
    std::unique_ptr<TSQLExpressionItem> Condition;
    std::vector<TznDatasourceBase*> Datasources;
    TznDatasource* LeftDatasource = nullptr;
    TznDatasource* RightDatasource = nullptr;
    std::string LeftFieldName, RightFieldName;
    TznLinkCardinality LeftCardinality = lcNone, RightCardinality = lcNone;
    bool InWhere = false;
    bool Simple = false;
};
