// The SQL-92 dialect of the designer: it names the SQL-92 scanner and parser for the engine's
// parse entry points, quotes names in double quotes, lists the aggregate functions, switches
// every union, bracket and derived-table feature on, and tells the designer which property
// dialog a model object has. It holds no state of its own.
//
// The property dialogs are Qt widgets, which this library cannot name; the provider answers
// with a dialog kind, and the widget layer maps each kind to its dialog.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sqlengine/znSyntaxProvider.h"

// The property dialogs of the designer.
enum class TznPropertiesDialogKind {
    None,
    LinkProperties,
    DatasourceProperties,
};

// The classes of the query model, as the provider tells them apart. DataSourceObject and
// DataSourceQuery are kinds of Datasource.
enum class TznModelObjectClass {
    Other,
    Query,
    SubQuery,
    UnionGroup,
    UnionSubQuery,
    FromClause,
    DatasourceGroup,
    Datasource,
    DataSourceObject,
    DataSourceQuery,
    Link,
    SelectList,
    SelectItem,
};

class TznSQL92SyntaxProvider : public TznBaseSyntaxProvider {
public:
    TznScannerClass GetScannerClass() const override;
    TznParserClass GetParserClass() const override;
    std::string GetQuoteBegin() const override { return "\""; }
    std::string GetQuoteEnd() const override { return "\""; }

    // "Count".
    void GetAggregateFunctions(TSQLStringList& list) const override;
    // None.
    void GetAggregate1ParamFunctions(TSQLStringList& list) const override;
    // "Avg", "Count", "Max", "Min", "Sum".
    void GetAggregate1ParamWPrefixFunctions(TSQLStringList& list) const override;

    bool SupportsViews() const override { return true; }
    bool SupportsUnions() const override { return true; }
    bool SupportsUnionBrackets() const override { return true; }
    bool SupportsDerivedTables() const override { return true; }
    bool SupportsSubQueryUnions() const override { return true; }
    bool SupportsSubQueryUnionBrackets() const override { return true; }
    bool SupportsSubQueryDerivedTables() const override { return true; }

    // Letters, digits and underscores, not starting with a digit, and no keyword other than
    // the five aggregate words: what the SQL-92 scanner and identifier rule read as a plain
    // name. Never leaves the answer to the grammar.
    std::optional<bool> QuickIdentifierCheck(std::string_view name) const override;
    bool IsDelimitedIdentifierKind(int kind) const override;
    // The scanner's plain names are exactly what QuickIdentifierCheck accepts.
    bool ReadPlainNamesAreValid() const override { return true; }

    // Links have the link dialog; datasources of every kind the datasource dialog; other
    // objects none.
    TznPropertiesDialogKind GetPropertiesDialogKind(TznModelObjectClass objectClass) const;
};
