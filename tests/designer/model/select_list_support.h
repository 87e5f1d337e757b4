// A select list over a stand-in union part for the select-list tests: a statement is parsed and
// bound by a headless query builder, its first SELECT block's FROM goes to a FROM clause and its
// other clauses to the select list, and Build writes the statement the model gives back. A
// control factory gives the list a plain text table as its grid.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znSelectList.h"
#include "model_test_support.h"
#include "tests/designer/model/stand_in_part.h"

namespace selecttest {

using TPart = TStandInPart;

using TTableFactory = TTextTableFactory;

struct TListModel {
    modeltest::THeadlessBuilder b;
    TTableFactory factory;
    std::unique_ptr<TSQLSelectStatement> statement;
    std::unique_ptr<TPart> part = TznQueryBuilderControlOwner::CreateRoot<TPart>(&b.Control);
    TznFromClause* from = nullptr;
    TznSelectList* list = nullptr;

    // With field lists, names bind to their tables by the list and are written qualified.
    void WithFields() {
        b.Metadata.Fields["select * from t"] = {"a", "b", "c", "name"};
        b.Metadata.Fields["select * from u"] = {"id", "ta", "v"};
    }
    ~TListModel() {
        statement.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(part));
    }

    TSQLSubQuerySelectExpression* Block() const {
        return dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
    }
    void Load(const std::string& text, bool withGrid = false) {
        statement = b.Control.Parse(text);
        TSQLSubQuerySelectExpression* block = Block();
        from = TznQueryBuilderControlOwner::Create<TznFromClause>(part.get());
        from->LoadFromAST(std::move(block->FromClause));
        from->ExtractLinks();
        list = TznQueryBuilderControlOwner::Create<TznSelectList>(part.get());
        if (withGrid) {
            b.Control.SetControlFactory(&factory);
            list->CreateControls();
        }
        list->LoadSelectItems(std::move(block->SelectItems));
        list->LoadCriteria(std::move(block->Where), gkWhere);
        list->LoadGroupBy(std::move(block->GroupBy));
        list->LoadCriteria(std::move(block->Having), gkHaving);
        list->LoadOrderBy(std::move(statement->OrderBy));
    }
    std::string Build() {
        TSQLSubQuerySelectExpression* block = Block();
        block->SelectItems = list->BuildSelectItems();
        std::unique_ptr<TastNode> built = from->BuildAST();
        block->FromClause.reset(dynamic_cast<TSQLFromClause*>(built.release()));
        block->Where = from->AddLinksToWhere(list->BuildCriteria(gkWhereKinds));
        block->GroupBy = list->BuildGroupBy();
        block->Having = list->BuildCriteria(gkHavingKinds);
        statement->OrderBy = list->BuildOrderBy();
        return statement->GetSQL();
    }
    TznSelectItem* Row(int index) const { return list->Items(index); }
    TznDatasource* Datasource(int index) const {
        std::vector<TznDatasource*> all;
        from->GetDatasources(all);
        return all.at(size_t(index));
    }
    TznSelectListTextTable* Grid() const {
        return dynamic_cast<TznSelectListTextTable*>(list->GetGrid());
    }
    // Rows as "expression|kind|criterion 0|criterion 1..." for compact comparisons.
    std::vector<std::string> Dump() const {
        std::vector<std::string> rows;
        for (int i = 0; i < list->Count(); ++i) {
            TznSelectItem* row = list->Items(i);
            std::string text = row->GetExpression() ? row->GetExpression()->GetSQL() : "";
            text += "|" + std::to_string(int(row->GetGroupingKind()));
            for (int c = 0; c < row->GetCriteriaCount(); ++c) text += "|" + row->GetCriterionText(c);
            rows.push_back(text);
        }
        return rows;
    }
};

}  // namespace selecttest
