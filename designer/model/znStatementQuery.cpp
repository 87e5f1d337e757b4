// The whole-statement query of the model.
#include "designer/model/znStatementQuery.h"

#include "sqlengine/znFromSources.h"

TznStatementQuery::TznStatementQuery(TznQueryBuilderBase* control)
    : TznQueryBuilderControlOwner(control), IsMain(true) {
    // Only the main query joins the control's sub-query list here, at construction; with a null
    // control it belongs to no list.
    if (control) control->AddSubQuery(this);
}

TznStatementQuery::TznStatementQuery(TznQueryBuilderControlOwner* owner,
                                     std::unique_ptr<TSQLSubSelectStatement> statement)
    : TznQueryBuilderControlOwner(owner), IsMain(false) {
    Load(std::move(statement));
    // Joins the list last: a failed load leaves no entry behind.
    if (GetQueryBuilder()) GetQueryBuilder()->AddSubQuery(this);
}

void TznStatementQuery::Load(std::unique_ptr<TSQLSubSelectStatement> statement) {
    // The old statement's proxies are dropped while Statement still owns it, so that walk runs
    // before the assignment below frees the old tree.
    if (Statement) DropSubQueryProxies(Statement.get());
    Statement = std::move(statement);
    LoadSubqueries(Statement.get());
}

void TznStatementQuery::LoadFromAST(std::unique_ptr<TSQLSelectStatement> statement) {
    BeginUpdate(true);
    try {
        Load(std::move(statement));
        Changed();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TznStatementQuery::ClearMembers() {
    // An already empty query returns early, so clearing it twice raises no second change.
    if (!Statement) return;
    BeginUpdate(true);
    try {
        Load(nullptr);
        Changed();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TznStatementQuery::NewUnionPart() {
    TznQueryBuilderBase* control = GetQueryBuilder();
    TznBaseSyntaxProvider* provider = control ? control->GetSyntaxProvider() : nullptr;
    // An empty query gets a new statement first; the provider is null when there is no control.
    if (!Statement) Statement = NewNode<TSQLSelectStatement>(provider);
    Statement->Add(NewEmptySelectBlock(provider));
    Changed();
}

std::unique_ptr<TastNode> TznStatementQuery::BuildAST() {
    if (!Statement) return nullptr;
    // Cloning writes each proxy's sub-query as it builds now.
    return Statement->Clone();
}

void TznStatementQuery::GetASTNodes(std::vector<TastNode*>& list) {
    if (Statement) list.push_back(Statement.get());
}

void TznStatementQuery::DoChanged() {
    TznQueryBuilderControlOwner::DoChanged();
    // Only the main query notifies the builders; a sub-query skips this step.
    if (IsMain && GetQueryBuilder()) GetQueryBuilder()->NotifySQLBuilders();
}
