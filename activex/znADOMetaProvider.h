// The metadata provider of the control: lists tables and views (user and system objects apart),
// the column names of a query and the foreign-key relations of a table, read from a database
// connection of the data layer (its schema rowsets and a data set over the query text). It keeps
// no metadata of its own and never writes to the database. Procedures are not listed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/ADODB.h"
#include "sqlengine/znMetadataProvider.h"

class TznADOMetadataProvider : public TznBaseMetadataProvider, private IADOConnectionWatcher {
public:
    TznADOMetadataProvider() = default;
    // Drops the free notification of the connection.
    ~TznADOMetadataProvider() override;

    // The connection (not owned). The provider asks it for free notification, so a connection
    // destroyed first leaves the provider without one, as if none had been set.
    TADOConnection* GetConnection() const { return FConnection; }
    void SetConnection(TADOConnection* connection);

    // Opens a data set over the query text (opening the connection first); the caller owns it.
    // Without a connection, or when the query fails, raises EADOError.
    std::unique_ptr<TADODataSet> OpenADODataSet(std::string_view queryText);
    // The field names of OpenADODataSet's data set, in order.
    std::vector<std::string> OpenDataset(std::string_view queryText) override;
    // The column names of the query, learnt without fetching a row. Without a connection the
    // list is empty; a failing query raises EADOError and leaves the list empty.
    void GetFieldNames(std::string_view queryText, std::vector<std::string>& list) override;
    // Told each refusal of GetFieldNames, with its message, before it is raised (the engine
    // keeps the refusal of a source on the source as the statement is read).
    std::function<void(const std::string& message)> OnFieldNamesRefused;
    // Both lists cleared and refilled from the tables rowset: "TABLE" rows to the user list,
    // "SYSTEM TABLE" rows to the system list (views: "VIEW" and "SYSTEM VIEW"); other types,
    // in any letter case, are skipped. The lists' own syntax provider makes the names. Raises
    // EADOError without a connection or when the rowset cannot be read.
    void LoadTables(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                    TSQLDatabaseObjectsList& system) override;
    void LoadViews(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                   TSQLDatabaseObjectsList& system) override;
    // Appends (the list is not cleared) one relation per foreign key that points at the named
    // table, then one per key the table holds; a self-reference comes once from each side.
    // Never raises: without a connection or on an error the caller gets what was read so far.
    // By the connection's treatment of bare names: a folding database reaches a name that is
    // not its folded form only delimited.
    bool NameNeedsDelimiters(std::string_view name) const override;
    void LoadRelations(const TSQLQualifiedName& objectName,
                       TSQLMetadataRelations& relations) override;
    // One request for every key of the database where it gives them unrestricted; else the
    // relations of each object as LoadRelations reads them.
    void LoadRelationsOfEach(const std::vector<const TSQLQualifiedName*>& names,
                             std::vector<TSQLMetadataRelations>& relations) override;
    // "main" on SQLite; on a server, the schema it reports as current (asked once per
    // connection string); empty when it cannot tell. Never raises.
    std::string GetDefaultSchema() override;

private:
    void ConnectionDestroyed(TADOConnection* connection) override;
    TADOConnection& Need() const;
    void LoadObjects(const char* userType, const char* systemType, TSQLDatabaseObjectsList& user,
                     TSQLDatabaseObjectsList& system);
    TADOConnection* FConnection = nullptr;
    // The default schema and the connection string it was asked for.
    std::optional<std::pair<std::string, std::string>> FDefaultSchema;
};
