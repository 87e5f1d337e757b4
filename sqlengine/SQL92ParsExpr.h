// Expression and search-condition rules of the SQL-92 grammar, with the data types of CAST.
// The statement grammar (SQL92Parser) derives from this class and supplies the rules these
// ones call into: sub-queries, function calls and identifiers.
#pragma once

#include <memory>

#include "sqlengine/SQL92ParsSets.h"
#include "sqlengine/znParser.h"

class TSQLSubSelectStatement;
class TSQLFunction;
class TSQLType;

class SQL92ExpressionRules : public TznBaseParser {
public:
    using TznBaseParser::TznBaseParser;

    // expression and search-condition.
    void ExploreExpression(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLExpressionItem> BuildExpression() override;
    void ExploreLogicalExpression(TznWayPointsList& paths) override;
    std::unique_ptr<TSQLExpressionItem> BuildLogicalExpression() override;

protected:
    // Supplied by the statement grammar. The identifier rule is the base's ExploreIdentifier;
    // BuildIdentifier replays it, after which the current token holds the name's text.
    virtual void ExploreSubquery(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLSubSelectStatement> BuildSubquery() = 0;
    virtual void ExploreFunctionCall(TznWayPointsList& paths) = 0;
    virtual std::unique_ptr<TSQLFunction> BuildFunctionCall() = 0;
    virtual void BuildIdentifier() = 0;
};
