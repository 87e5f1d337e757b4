// The dialect plug-in. A dialect names the characters that quote an identifier, answers the
// feature questions the designer asks (unions, brackets, derived tables, join syntax), lists its
// aggregate, comparison and union operator names, compares object names, gives the designer the
// property dialog of a model object, and passes requests for object lists and foreign-key
// relations on to a metadata provider. It is also the engine's parse service: its entry points
// run the dialect's scanner and parser over a text and hand back the syntax tree.
//
// The extender registry lets a dialect replace the output of a node class; nothing registers
// one in this system, but the lookup stays.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlengine/znAST.h"
#include "sqlengine/znParser.h"
#include "sqlengine/znScanner.h"

class TSQLQualifiedName;
class TSQLDatabaseObject;
class TSQLDatabaseObjectsList;
class TSQLSelectStatement;
class TSQLSelectItem;
class TSQLFromObject;
class TSQLExpressionItem;
class TSQLMetadataRelation;
class TznQBPropertiesForm;
// The designer's model object (base of every query model object); the engine only passes it on.
class TznQueryBuilderControlOwner;

using TSQLStringList = std::vector<std::string>;
using TSQLMetadataRelations = std::vector<std::unique_ptr<TSQLMetadataRelation>>;

// Class reference of a property dialog: makes the dialog for a model object, which owns it.
using TznPropertiesFormClass =
    std::unique_ptr<TznQBPropertiesForm> (*)(TznQueryBuilderControlOwner* owner);

// A query builder that uses a provider; the provider keeps the list and never calls it.
class IznQueryBuilderClient {
public:
    virtual ~IznQueryBuilderClient() = default;
};

// The glyph the union navigation bar shows for a union operator text.
enum class TznUnionOperatorGlyph {
    None,
    Union,
    UnionAll,
    Except,
    ExceptAll,
    Intersect,
    IntersectAll,
};

// ASCII upper case: keyword and name folding of the engine never touches other bytes.
std::string SQLUpperCase(std::string_view text);
// Equal ignoring ASCII case.
bool SQLSameText(std::string_view a, std::string_view b);

class TznBaseSyntaxProvider : public IznIdentifierSyntax {
public:
    TznBaseSyntaxProvider() = default;
    ~TznBaseSyntaxProvider() override = default;
    TznBaseSyntaxProvider(const TznBaseSyntaxProvider&) = delete;
    TznBaseSyntaxProvider& operator=(const TznBaseSyntaxProvider&) = delete;

    // ---- quoting ----
    std::string GetQuoteBegin() const override { return {}; }
    std::string GetQuoteEnd() const override { return {}; }
    // The name quoted as WriteIdentifier quotes it: quote begin, the name with every quote end
    // inside doubled, quote end.
    std::string QuoteName(std::string_view name) const;

    // ---- parse service (supplied with the dialect's scanner and parser) ----
    // The dialect's scanner and parser classes, which the parse entry points create.
    virtual TznScannerClass GetScannerClass() const = 0;
    virtual TznParserClass GetParserClass() const = 0;
    // Called with each new scanner before it tokenises, and with each new parser before it
    // explores. The base does nothing.
    virtual void PrepareScanner(TznBaseScanner&) {}
    virtual void PrepareParser(TznBaseParser&) {}
    // The parse entry points. Each runs one fixed sequence: a new scanner of the dialect
    // (PrepareScanner), the whole text tokenised, a new parser (PrepareParser), one start path,
    // the rule explored, the end of the text expected, and the first surviving path replayed to
    // build the result, which the caller owns. When no path survives they raise EznSQLError with
    // their message and the furthest token that did not fit, except ParseObjectName, which
    // returns nullptr. A dialect without a parser (a stand-in for tests) may override them.
    virtual std::unique_ptr<TSQLSelectStatement> ParseSelectStatement(std::string_view text);
    // With operandRequired false a predicate may begin with its operator (a criteria cell).
    virtual std::unique_ptr<TSQLExpressionItem> ParseLogicalExpression(std::string_view text,
                                                                       bool operandRequired);
    virtual std::unique_ptr<TSQLSelectItem> ParseSelectItem(std::string_view text);
    virtual std::unique_ptr<TSQLFromSource> ParseFromObject(std::string_view text);
    virtual std::unique_ptr<TSQLDatabaseObject> ParseObjectName(std::string_view text);

    // Whether a name can be written without quotes: exactly one token spans the whole text (no
    // blanks or comments around it) and the dialect's identifier rule reads it as a name equal
    // to the text. A delimited identifier is therefore not one: its name lacks the quotes.
    // Asked for every name a builder writes, so the dialect's QuickIdentifierCheck answers when
    // it can; otherwise IdentifierParses decides.
    bool IsValidIdentifier(std::string_view name) const override;
    // The same question answered by scanning and exploring the identifier rule, without the
    // Prepare hooks.
    bool IdentifierParses(std::string_view name) const;
    // A dialect's answer to IsValidIdentifier without scanning, or nullopt when it has none.
    // An override must agree with IdentifierParses on every text.
    virtual std::optional<bool> QuickIdentifierCheck(std::string_view) const {
        return std::nullopt;
    }
    // Whether tokens of the kind are names in quotes, which the parser reads without them.
    virtual bool IsDelimitedIdentifierKind(int) const { return false; }
    // Whether IsValidIdentifier holds for every name part this dialect's parser read from a
    // plain identifier token, so that a writer need not ask again for each name. An override
    // of IsValidIdentifier or QuickIdentifierCheck that refuses such a name must answer false.
    virtual bool ReadPlainNamesAreValid() const { return false; }

    // The glyph of a union operator text: the text upper-cased must be one of UNION, UNION ALL,
    // EXCEPT, EXCEPT ALL, INTERSECT, INTERSECT ALL; MINUS is EXCEPT; None for anything else.
    virtual TznUnionOperatorGlyph GetUnionOperatorGlyph(std::string_view operatorText) const;

    // A FROM object named by the parsed name text, with a plain alias when the alias text is not
    // empty. A name text that does not parse raises EznSQLError ("Invalid FROM object
    // expression") instead of making a FROM object without a name.
    virtual std::unique_ptr<TSQLFromObject> CreateFromObject(std::string_view nameText,
                                                             std::string_view aliasText);

    // ---- function and operator lists ----
    // Each clears the list and fills it.
    // Aggregates written name(*).
    virtual void GetAggregateFunctions(TSQLStringList& list) const = 0;
    // Aggregates with one plain argument.
    virtual void GetAggregate1ParamFunctions(TSQLStringList& list) const = 0;
    // Aggregates whose argument may carry a prefix such as Distinct.
    virtual void GetAggregate1ParamWPrefixFunctions(TSQLStringList& list) const = 0;
    // "=", ">", ">=", "<", "<=", "<>".
    virtual void GetComparisonOperators(TSQLStringList& list) const;
    // "Union", "Union All".
    virtual void GetUnionOperators(TSQLStringList& list) const;

    // Trimmed and upper-cased, then spelled as the first aggregate list that holds it (ignoring
    // case) spells it; otherwise the upper-cased name.
    std::string NormalizeFunctionName(std::string_view name) const;
    bool IsAggregateFunction(std::string_view name) const;
    bool IsAggregate1ParamFunction(std::string_view name) const;
    bool IsAggregate1ParamWPrefixFunction(std::string_view name) const;

    // ---- names ----
    // Same number of parts and each part equal upper-cased; two names without parts are equal.
    virtual bool SameObjectName(const TSQLQualifiedName& a, const TSQLQualifiedName& b) const;
    // SameObjectName, and also a name without its schema against the same name qualified by
    // defaultSchema (the connection's, empty when unknown). A name in another schema is not
    // taken for the unqualified one: which the server would pick is not guessed.
    bool SameObjectIn(const TSQLQualifiedName& a, const TSQLQualifiedName& b,
                      std::string_view defaultSchema) const;
    // The column has more parts than the object, and the object's parts equal the column's
    // outermost parts, compared from the outermost inwards.
    virtual bool IsQualifiedBy(const TSQLQualifiedName& column,
                               const TSQLQualifiedName& object) const;

    // ---- feature questions ----
    virtual bool SupportsJoinSyntax() const { return true; }
    virtual bool SupportsOuterJoinsInWhere() const { return false; }
    virtual bool SupportsCrossJoin() const { return true; }
    virtual bool SupportsLogicalSelectItems() const { return false; }
    virtual bool SupportsAllColumnsItems() const { return true; }
    virtual bool SupportsViews() const = 0;
    virtual bool SupportsProcedures() const { return false; }
    virtual bool SupportsUnions() const = 0;
    virtual bool SupportsUnionBrackets() const = 0;
    virtual bool SupportsDerivedTables() const = 0;
    virtual bool SupportsSubQueryUnions() const = 0;
    virtual bool SupportsSubQueryUnionBrackets() const = 0;
    virtual bool SupportsSubQueryDerivedTables() const = 0;

    // ---- designer ----
    // The property dialog class of a model object; nullptr when it has none.
    virtual TznPropertiesFormClass GetPropertiesFormClass(TznQueryBuilderControlOwner*) const {
        return nullptr;
    }
    void AddQueryBuilder(IznQueryBuilderClient* client);
    void RemoveQueryBuilder(IznQueryBuilderClient* client);
    const std::vector<IznQueryBuilderClient*>& GetQueryBuilders() const { return QueryBuilders; }

    // ---- metadata forwarders ----
    // Each passes the request to the metadata provider, with this provider as the dialect for
    // the names it makes; the name parts the database reaches only delimited come back marked
    // delimited. A missing metadata provider raises "No metadata provider!".
    virtual void LoadTables(TznBaseMetadataProvider* metadata, TSQLDatabaseObjectsList& user,
                            TSQLDatabaseObjectsList& system);
    virtual void LoadViews(TznBaseMetadataProvider* metadata, TSQLDatabaseObjectsList& user,
                           TSQLDatabaseObjectsList& system);
    virtual void LoadProcedures(TznBaseMetadataProvider* metadata, TSQLDatabaseObjectsList& user,
                                TSQLDatabaseObjectsList& system);
    virtual void LoadRelations(TznBaseMetadataProvider* metadata,
                               const TSQLQualifiedName& objectName,
                               TSQLMetadataRelations& relations);
    // LoadRelations for each name, read through the metadata provider's LoadRelationsOfEach
    // (as few requests as the database allows): relations[i] for names[i].
    virtual void LoadRelationsOfEach(TznBaseMetadataProvider* metadata,
                                     const std::vector<const TSQLQualifiedName*>& names,
                                     std::vector<TSQLMetadataRelations>& relations);

    // ---- extenders ----
    // Registers an extender class for a node class (and, through ancestry, its descendants).
    void RegisterExtender(const TastClass& nodeClass, const TastClass& extenderClass);
    // An entry for exactly the node class wins; else, when ancestors are allowed, the entry
    // whose class is the nearest ancestor, the first registered on equal distance.
    const TastClass* FindExtenderClass(const TastClass& nodeClass, bool ancestorsAllowed) const;
    // Every node asks on creation; most providers register no extender at all.
    bool HasExtenders() const { return !ExtenderRegistry.empty(); }

private:
    bool InList(void (TznBaseSyntaxProvider::*lister)(TSQLStringList&) const,
                std::string_view name) const;

    std::vector<IznQueryBuilderClient*> QueryBuilders;
    std::vector<std::pair<const TastClass*, const TastClass*>> ExtenderRegistry;
};
