// The proxy node of a sub-query held by the model.
#include "designer/model/znSubQueryProxy.h"

#include "designer/model/znQBBase.h"

TznSubSelectStatementProxy::TznSubSelectStatementProxy(
    TznBaseSyntaxProvider* provider, std::unique_ptr<TSQLSubSelectStatement> statement,
    TInternalSubqueriesLoader* loader)
    : TSQLSubSelectStatementProxy(provider) {
    if (!loader || !loader->Owner)
        throw std::invalid_argument("A sub-query proxy needs its loader");
    TznQueryBuilderControlOwner* owner = loader->Owner;
    const TznQueryBuilderBase* control = owner->GetQueryBuilder();
    const TznQueryModelClasses& classes =
        control ? control->GetModelClasses() : TznQueryModelClasses::Default();
    SubQuery = classes.MakeSubQuery(*owner, std::move(statement));
    SourceNode = loader->Node;
    Owner = owner;
    owner->RegisterSubQueryProxy(this);
}

TznSubSelectStatementProxy::~TznSubSelectStatementProxy() {
    if (Owner) Owner->UnregisterSubQueryProxy(this);
}

std::unique_ptr<TSQLSubSelectStatement> TznSubSelectStatementProxy::CreateStatement() const {
    if (SubQuery) {
        std::unique_ptr<TastNode> built = SubQuery->BuildAST();
        if (auto* statement = dynamic_cast<TSQLSubSelectStatement*>(built.get())) {
            built.release();
            return std::unique_ptr<TSQLSubSelectStatement>(statement);
        }
    }
    return NewNode<TSQLSubSelectStatement>(SyntaxProvider);
}
