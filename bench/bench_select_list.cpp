// The select list with 500 rows and 5 criteria columns: loading it, filling every row's grid
// texts and building the clauses back (target: under 20 ms), and one typed criterion with the
// grid refilled after it (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "designer/model/znDatasources.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSelectList.h"
#include "sqlengine/znMetadataProvider.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/stand_in_part.h"

namespace {

using TPart = TStandInPart;

using TTableFactory = TTextTableFactory;

constexpr int kRows = 500;
constexpr int kColumns = 5;

// 500 columns; WHERE is an OR of 5 alternatives, each an AND with a criterion on every row.
std::string FiveHundredRows() {
    std::string text = "select ";
    for (int i = 0; i < kRows; ++i) text += (i ? ", c" : "c") + std::to_string(i);
    text += " from t where ";
    for (int col = 0; col < kColumns; ++col) {
        text += col ? " or (" : "(";
        for (int i = 0; i < kRows; ++i)
            text += (i ? " and c" : "c") + std::to_string(i) + " > " + std::to_string(col);
        text += ")";
    }
    return text + " order by c1, c2 desc";
}

struct TModel {
    TznSQL92SyntaxProvider Syntax;
    TNoMetadata Metadata;
    TTableFactory Factory;
    TznQueryBuilderBase Control;
    std::unique_ptr<TSQLSelectStatement> Parsed;

    TModel() {
        Control.SetSyntaxProvider(&Syntax);
        Control.SetMetadataProvider(&Metadata);
        Control.SetControlFactory(&Factory);
        Parsed = Control.Parse(FiveHundredRows());
    }
    ~TModel() { Control.SetSyntaxProvider(nullptr); }

    // Loads the statement into a new part whose list has its grid; the caller frees the part.
    std::unique_ptr<TPart> Load(std::unique_ptr<TSQLSelectStatement> statement,
                                TznSelectList*& list) {
        auto part = TznQueryBuilderControlOwner::CreateRoot<TPart>(&Control);
        auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
        auto* from = TznQueryBuilderControlOwner::Create<TznFromClause>(part.get());
        from->LoadFromAST(std::move(block->FromClause));
        from->ExtractLinks();
        list = TznQueryBuilderControlOwner::Create<TznSelectList>(part.get());
        list->CreateControls();
        // One batch: the grid is filled once, when it ends.
        list->BeginUpdate(true);
        list->LoadSelectItems(std::move(block->SelectItems));
        list->LoadCriteria(std::move(block->Where), gkWhere);
        list->LoadOrderBy(std::move(statement->OrderBy));
        list->EndUpdate();
        return part;
    }
};

void BM_LoadFillAndBuildFiveHundredRows(benchmark::State& state) {
    TModel model;
    for (auto _ : state) {
        // The fresh copy of the parsed statement is the harness's, not the list's work.
        state.PauseTiming();
        std::unique_ptr<TSQLSelectStatement> statement = CloneNode(model.Parsed.get());
        state.ResumeTiming();
        TznSelectList* list = nullptr;
        std::unique_ptr<TPart> part = model.Load(std::move(statement), list);
        auto items = list->BuildSelectItems();
        auto where = list->BuildCriteria(gkWhereKinds);
        auto orderBy = list->BuildOrderBy();
        benchmark::DoNotOptimize(items.get());
        benchmark::DoNotOptimize(where.get());
        if (list->Count() <= kRows || list->Items(0)->GetCriteriaCount() != kColumns)
            state.SkipWithError("criteria not loaded");
        items.reset();
        where.reset();
        orderBy.reset();
        state.PauseTiming();
        TznQueryBuilderControlOwner::FreeRoot(std::move(part));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadFillAndBuildFiveHundredRows)->Unit(benchmark::kMillisecond);

void BM_OneCriterionEditInFiveHundredRows(benchmark::State& state) {
    TModel model;
    TznSelectList* list = nullptr;
    std::unique_ptr<TPart> part = model.Load(CloneNode(model.Parsed.get()), list);
    int n = 0;
    for (auto _ : state) {
        list->Items(250)->SetCriterionText(2, "> " + std::to_string(n++ % 7));
    }
    TznQueryBuilderControlOwner::FreeRoot(std::move(part));
}
BENCHMARK(BM_OneCriterionEditInFiveHundredRows)->Unit(benchmark::kMicrosecond);

}  // namespace
