// The syntax-tree node that stands for a nested SELECT held in the model as a sub-query. The
// sub-query walk of LoadSubqueries makes one for every nested statement: the proxy takes the
// statement over, has a model sub-query made from it (owned by the loading object), and
// registers itself with that object under the node that was walked, so the criteria grid can
// find the sub-queries of a cell. Written out, the proxy writes what its sub-query builds now.
#pragma once

#include <memory>

#include "designer/model/znQBControlOwner.h"
#include "sqlengine/znStatements.h"

class TznSubSelectStatementProxy : public TSQLSubSelectStatementProxy {
    TAST_CLASS(TznSubSelectStatementProxy, TSQLSubSelectStatementProxy)
public:
    TznSubSelectStatementProxy(TznBaseSyntaxProvider* provider,
                               std::unique_ptr<TSQLSubSelectStatement> statement,
                               TInternalSubqueriesLoader* loader);
    // Only leaves the registry; the owner frees the sub-query (DropSubQueryProxies or its own
    // end).
    ~TznSubSelectStatementProxy() override;

    // The sub-query's statement as it builds now; an empty statement when the sub-query is
    // gone.
    std::unique_ptr<TSQLSubSelectStatement> CreateStatement() const override;
    // While a caption is written, a copy that builds the sub-query only if the caption still
    // needs its text (see TznCaptionText); otherwise the statement CreateStatement gives.
    std::unique_ptr<TastNode> Clone() const override;
    void GenerateSQL(TSQLBuilder& builder, const TSQLBuilderSelectFormat& format) const override;

    TznQueryBuilderControlOwner* GetSubQuery() const { return SubQuery; }
    TznQueryBuilderControlOwner* GetLoader() const { return Owner; }
    const TastNode* GetSourceNode() const { return SourceNode; }

private:
    friend class TznQueryBuilderControlOwner;
    // The registry lets go of the proxy (its owner ends or dropped it).
    void Detach() noexcept {
        Owner = nullptr;
        SubQuery = nullptr;
    }

    TznQueryBuilderControlOwner* Owner = nullptr;     // not owned
    TznQueryBuilderControlOwner* SubQuery = nullptr;  // owned by Owner's children
    const TastNode* SourceNode = nullptr;
};

// The one-line text of a model object as far as a caption shows it: a sub-query nested in it
// is built and written only while the text is no longer than limit characters, so a caption
// costs its own level and not every level nested in it (a deeply nested statement wrote its
// whole depth for each level's caption). Beyond limit characters the text is cut short;
// up to there it is the object's GetSQLText.
std::string TznCaptionText(TznQueryBuilderControlOwner& object, bool quoteAllIdentifiers,
                           std::size_t limit);
