// The schema plug-in: lists the database's tables, views and procedures (user and system objects
// apart), gives the column names of any query text, and gives the foreign-key relations of an
// object. The designer never calls it directly: object lists and relations are requested
// through the syntax provider, field lists by the FROM-source nodes of the syntax tree.
//
// Field lists are asked for by SQL text ("select * from ...") and come back as names; no dataset
// type reaches the engine. Failures are exceptions.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sqlengine/znNames.h"
#include "sqlengine/znSyntaxProvider.h"

// An operation that an implementation must supply was called on a base that has none.
class EznAbstractError : public std::logic_error {
public:
    explicit EznAbstractError(const std::string& operation)
        : std::logic_error("Abstract error: " + operation) {}
};

// One foreign-key relation. Column i of the foreign key pairs with column i of the primary key.
class TSQLMetadataRelation {
public:
    TSQLMetadataRelation() = default;
    TSQLMetadataRelation(const TSQLMetadataRelation&) = delete;
    TSQLMetadataRelation& operator=(const TSQLMetadataRelation&) = delete;

    // The referenced object, schema as outer part when known; set by the metadata provider.
    std::unique_ptr<TSQLQualifiedName> PrimaryKeyObject;
    std::vector<std::string> PrimaryKeyColumns;
    // The referencing object.
    std::unique_ptr<TSQLQualifiedName> ForeignKeyObject;
    std::vector<std::string> ForeignKeyColumns;
};

class TznBaseMetadataProvider {
public:
    TznBaseMetadataProvider() = default;
    virtual ~TznBaseMetadataProvider() = default;
    TznBaseMetadataProvider(const TznBaseMetadataProvider&) = delete;
    TznBaseMetadataProvider& operator=(const TznBaseMetadataProvider&) = delete;

    // Whether the base GetFieldNames may run the query; False gives empty field lists.
    virtual bool CanOpenDataset() const { return true; }
    // Runs the query text far enough to know its result's columns and returns their names in
    // order. An implementation must supply it; the base raises EznAbstractError.
    virtual std::vector<std::string> OpenDataset(std::string_view queryText);

    // Each clears both lists, then fills them with names made by the list's AddNew: the own
    // name by AddInnerPart and, when the schema is known, the schema by AddOuterPart. The base
    // leaves them empty.
    virtual void LoadTables(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                            TSQLDatabaseObjectsList& system);
    virtual void LoadViews(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                           TSQLDatabaseObjectsList& system);
    virtual void LoadProcedures(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                                TSQLDatabaseObjectsList& system);
    // Clears the list, then (when CanOpenDataset) fills it with the column names of the query's
    // result. Failures propagate and leave the list empty.
    virtual void GetFieldNames(std::string_view queryText, std::vector<std::string>& list);
    // Clears the list, then appends one relation per foreign key in which the named object
    // takes part, on either side. The base leaves it empty.
    virtual void LoadRelations(const TSQLQualifiedName& objectName,
                               TSQLMetadataRelations& relations);
    // The relations of each named object at once: relations[i] as LoadRelations gives those of
    // names[i]. An override reads the keys of many objects in as few requests as its database
    // allows; the base asks LoadRelations for each.
    virtual void LoadRelationsOfEach(const std::vector<const TSQLQualifiedName*>& names,
                                     std::vector<TSQLMetadataRelations>& relations);
    // Whether a name this database reports (a table, a column) is reached only by its
    // delimited spelling: the database folds bare names and the name is not its folded form.
    // The base folds nothing.
    virtual bool NameNeedsDelimiters(std::string_view) const { return false; }
    // The schema a name without one reaches on this connection; empty when unknown, and then
    // no unqualified name is taken for a qualified one.
    virtual std::string GetDefaultSchema() { return {}; }
};
