// A query that keeps its statement whole: the query model of this library until queries,
// union parts and datasources hold the statement in parts. It loads a parsed statement, turns
// the nested SELECTs inside it into sub-queries of its own (through proxies, so each has its
// tab and its place in the control's sub-query list), and builds the statement back, with the
// sub-queries written as they build now. As the main query it ends every change batch by
// notifying the control's SQL builders.
#pragma once

#include <memory>
#include <vector>

#include "designer/model/znQBBase.h"
#include "designer/model/znQBControlOwner.h"
#include "sqlengine/znStatements.h"

class TznStatementQuery : public TznQueryBuilderControlOwner, public IznMainQuery {
public:
    // The main query of a control (control may be nullptr: a model without control).
    explicit TznStatementQuery(TznQueryBuilderBase* control);
    // A sub-query owned by owner, loaded from statement.
    TznStatementQuery(TznQueryBuilderControlOwner* owner,
                      std::unique_ptr<TSQLSubSelectStatement> statement);

    TznModelObjectClass GetModelObjectClass() const override {
        return IsMain ? TznModelObjectClass::Query : TznModelObjectClass::SubQuery;
    }

    // IznMainQuery.
    void LoadFromAST(std::unique_ptr<TSQLSelectStatement> statement) override;
    void ClearMembers() override;
    void NewUnionPart() override;

    // A copy of the statement with the sub-queries as they build now; none when empty.
    std::unique_ptr<TastNode> BuildAST() override;
    void GetASTNodes(std::vector<TastNode*>& list) override;
    const TSQLSubSelectStatement* GetStatement() const { return Statement.get(); }

    // Control 0 is the query's tab, control 1 the panel of its one union part (the whole
    // statement, while the query keeps it whole). The factory decides the widgets.
    static constexpr int TabControl = 0;
    static constexpr int PartPanelControl = 1;

protected:
    void DoChanged() override;
    int GetControlCount() override { return 2; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override {
        return CreateControlFromFactory(index);
    }

private:
    // Takes the statement over and loads its sub-queries; the old one's sub-queries go.
    void Load(std::unique_ptr<TSQLSubSelectStatement> statement);

    bool IsMain;
    std::unique_ptr<TSQLSubSelectStatement> Statement;
};
