// The SQL-92 scanner and parser behind the smallest provider the engine accepts, for engine
// tests that parse real statements without the designer's dialect class.
#pragma once

#include <string>

#include "sqlengine/SQL92Pars.h"
#include "sqlengine/SQL92Scan.h"
#include "sqlengine/znSyntaxProvider.h"

// A syntax provider that hands the engine the SQL-92 scanner and parser factories, quotes
// identifiers with double quotes at both ends, and treats only the tkDelimitedIdentifier token
// kind as delimited. Its aggregate lists are Count alone for the plain list, nothing for the
// one-parameter list, and Avg, Count, Max, Min and Sum for GetAggregate1ParamWPrefixFunctions.
// Every Supports query answers true, so views, unions, derived tables and their bracketed and
// sub-query forms are all accepted.
class TSQL92TestSyntax : public TznBaseSyntaxProvider {
public:
    TznScannerClass GetScannerClass() const override { return &SQL92Scanner::Create; }
    TznParserClass GetParserClass() const override { return &SQL92Parser::Create; }
    std::string GetQuoteBegin() const override { return "\""; }
    std::string GetQuoteEnd() const override { return "\""; }
    void GetAggregateFunctions(TSQLStringList& list) const override { list = {"Count"}; }
    void GetAggregate1ParamFunctions(TSQLStringList& list) const override { list.clear(); }
    void GetAggregate1ParamWPrefixFunctions(TSQLStringList& list) const override {
        list = {"Avg", "Count", "Max", "Min", "Sum"};
    }
    bool IsDelimitedIdentifierKind(int kind) const override {
        return kind == tkDelimitedIdentifier;
    }
    bool SupportsViews() const override { return true; }
    bool SupportsUnions() const override { return true; }
    bool SupportsUnionBrackets() const override { return true; }
    bool SupportsDerivedTables() const override { return true; }
    bool SupportsSubQueryUnions() const override { return true; }
    bool SupportsSubQueryUnionBrackets() const override { return true; }
    bool SupportsSubQueryDerivedTables() const override { return true; }
};
