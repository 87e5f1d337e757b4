// SQL builder components; see znSQLBuilders.h.
#include "designer/model/znSQLBuilders.h"

#include <stdexcept>

TznBaseSQLBuilder::TznBaseSQLBuilder(TSQLBuilderClass builderClass)
    : BuilderClass(builderClass), SQLBuilder(builderClass(TextStream)) {
    SQLBuilder->OnChange = [this](TznUpdatablePersistent*) { DoSQLUpdated(); };
}

TznBaseSQLBuilder::~TznBaseSQLBuilder() {
    StatementAST.reset();
    Leave();
}

void TznBaseSQLBuilder::Leave() noexcept {
    if (!QueryBuilder) return;
    QueryBuilder->RemoveSQLBuilder(this);
    QueryBuilder = nullptr;
}

void TznBaseSQLBuilder::SetQueryBuilder(TznQueryBuilderBase* queryBuilder) {
    if (queryBuilder == QueryBuilder) return;
    Leave();
    if (!queryBuilder) return;
    queryBuilder->AddSQLBuilder(this);
    QueryBuilder = queryBuilder;
    Refresh();
}

void TznBaseSQLBuilder::QueryBuilderGone(TznQueryBuilderBase* queryBuilder) {
    if (queryBuilder != QueryBuilder) return;
    // The control is being destroyed and empties its list itself: no call back into it.
    QueryBuilder = nullptr;
}

void TznBaseSQLBuilder::Refresh() {
    StatementAST.reset();
    if (QueryBuilder)
        if (TznQueryBuilderControlOwner* mainQuery = QueryBuilder->GetMainQuery()) {
            std::unique_ptr<TastNode> built = mainQuery->BuildAST();
            if (built) {
                // A copy holds nothing of the model: proxies of sub-queries are written out as
                // the statements they stand for, so freeing the model later cannot reach in.
                std::unique_ptr<TastNode> copy = built->Clone();
                built.reset();
                auto* statement = AstCast<TSQLSubSelectStatement>(copy.get());
                if (!statement) throw std::logic_error("The main query built no SELECT statement");
                copy.release();
                StatementAST.reset(statement);
            }
        }
    if (OnSQLUpdated) OnSQLUpdated(this);
}

std::string TznBaseSQLBuilder::GetSQL() {
    if (!StatementAST) return {};
    SQLBuilder->BeginBuild();
    StatementAST->GenerateSQL(*SQLBuilder, SQLBuilder->MainQueryFormat());
    SQLBuilder->EndBuild();
    return TextStream;
}

void TznBaseSQLBuilder::DoSQLUpdated() {
    if (!Loading && OnSQLUpdated) OnSQLUpdated(this);
}

void TznBaseSQLBuilder::Loaded() {
    Loading = false;
    DoSQLUpdated();
}

TznSQLBuilderPlainText::TznSQLBuilderPlainText() : TznBaseSQLBuilder(&NewBuilder) {}

std::unique_ptr<TSQLBuilder> TznSQLBuilderPlainText::NewBuilder(std::string& output) {
    return std::make_unique<TSQLBuilderPiped>(output);
}
