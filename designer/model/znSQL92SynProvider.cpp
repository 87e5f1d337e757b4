// The SQL-92 dialect's answers: its scanner and parser classes, aggregate lists, the fast plain
// identifier test and the property dialog of each model class.
#include "designer/model/znSQL92SynProvider.h"

#include "sqlengine/SQL92Pars.h"
#include "sqlengine/SQL92ParsSets.h"
#include "sqlengine/SQL92Scan.h"

TznScannerClass TznSQL92SyntaxProvider::GetScannerClass() const { return &SQL92Scanner::Create; }

TznParserClass TznSQL92SyntaxProvider::GetParserClass() const { return &SQL92Parser::Create; }

void TznSQL92SyntaxProvider::GetAggregateFunctions(TSQLStringList& list) const {
    list = {"Count"};
}

void TznSQL92SyntaxProvider::GetAggregate1ParamFunctions(TSQLStringList& list) const {
    list.clear();
}

void TznSQL92SyntaxProvider::GetAggregate1ParamWPrefixFunctions(TSQLStringList& list) const {
    list = {"Avg", "Count", "Max", "Min", "Sum"};
}

std::optional<bool> TznSQL92SyntaxProvider::QuickIdentifierCheck(std::string_view name) const {
    // The scanner's name bytes: ASCII letters, digits and "_"; a leading digit makes a number.
    const int kind = SQL92Scanner::FindKeywordOfPlainName(name);
    return kind == tkIdentifier || sql92::AggregateWords.Contains(kind);
}

bool TznSQL92SyntaxProvider::IsDelimitedIdentifierKind(int kind) const {
    return kind == tkDelimitedIdentifier;
}

TznPropertiesDialogKind TznSQL92SyntaxProvider::GetPropertiesDialogKind(
    TznModelObjectClass objectClass) const {
    switch (objectClass) {
        case TznModelObjectClass::Link:
            return TznPropertiesDialogKind::LinkProperties;
        case TznModelObjectClass::Datasource:
        case TznModelObjectClass::DataSourceObject:
        case TznModelObjectClass::DataSourceQuery:
            return TznPropertiesDialogKind::DatasourceProperties;
        default:
            return TznPropertiesDialogKind::None;
    }
}
