// Inside the data layer: the interface each backend implements, the factories of the two
// backends, and helpers they share (message scrubbing, restriction filters, made-up key names).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/db/ADODB.h"

class TADOBackend {
public:
    virtual ~TADOBackend() = default;
    virtual std::string Name() const = 0;
    // How the database treats bare names; a backend that compares them without regard to case
    // keeps the default.
    virtual TADOIdentifierCase IdentifierCase() const { return TADOIdentifierCase::icMixed; }
    // Restrictions come padded with Nulls to four (tables) or six (foreign keys).
    virtual TADORecordset Tables(const std::vector<TADOValue>& restrictions) = 0;
    virtual TADORecordset ForeignKeys(const std::vector<TADOValue>& restrictions) = 0;
    virtual std::vector<TADOFieldDef> Describe(std::string_view text) = 0;
    virtual TADORecordset Execute(std::string_view text, int maxRecords) = 0;
    // Raises EADOError when something is still open and the close fails.
    virtual void Close() = 0;
    // Asked after an operation failed with EADOError, once its own work is undone: the message
    // that takes the failure's place when the connection itself is broken (the server gone,
    // the link cut), empty when it is not. Nothing more can be done over a broken connection:
    // the connection drops the backend.
    virtual std::string LostConnectionMessage() { return {}; }
};

// Opens a read-only SQLite database file; raises EADOError.
std::unique_ptr<TADOBackend> OpenSqliteBackend(const std::string& path);
// Connects through unixODBC with an ODBC connection string; the secrets are scrubbed from
// every message. Raises EADOError.
std::unique_ptr<TADOBackend> OpenOdbcBackend(const std::string& odbcConnectionString,
                                             std::vector<std::string> secrets);

// The column layout of the two schema rowsets.
std::vector<TADOFieldDef> TablesRowsetFields();
std::vector<TADOFieldDef> ForeignKeysRowsetFields();
enum {
    fkPkCatalog,
    fkPkSchema,
    fkPkTable,
    fkPkColumn,
    fkFkCatalog,
    fkFkSchema,
    fkFkTable,
    fkFkColumn,
    fkOrdinal,
    fkUpdateRule,
    fkDeleteRule,
    fkPkName,
    fkFkName,
    fkColumnCount
};
enum { tbCatalog, tbSchema, tbName, tbType, tbDescription, tbColumnCount };

// Replaces every occurrence of each non-empty secret with "****".
std::string ScrubSecrets(std::string text, const std::vector<std::string>& secrets);

// Gives every foreign key of the rowset whose FK_NAME is Null or empty a stable name made from
// its referencing table and columns ("<table>_<col>_..._fkey", a number added when two keys
// would share it). A key is a run of rows of one referencing and referenced table whose
// ORDINAL rises.
void NameUnnamedForeignKeys(TADORecordset& rowset);

// Equality of names without regard to ASCII case.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);
