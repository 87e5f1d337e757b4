// Inside the data layer: the interface each backend implements, the factories of the two
// backends, and helpers they share (message scrubbing, restriction filters, made-up key names).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/ADODB.h"

// How long a backend waits for its database: every call at most Command, opening at most
// Connect; OnLongWait (the connection's, may be empty) hears when a call has run long enough
// that a user would wonder, and again when it ends.
struct TADOBounds {
    std::chrono::milliseconds Command{10000};
    std::chrono::milliseconds Connect{10000};
    const std::function<void(bool waiting)>* OnLongWait = nullptr;
};

// The wait of one call to a database: its deadline, and the user told once it grows long.
class TADOCallClock {
public:
    static constexpr std::chrono::milliseconds kLongWait{500};
    TADOCallClock(std::chrono::milliseconds bound, const std::function<void(bool)>* onLongWait);
    // Tells the end of a long wait.
    ~TADOCallClock();
    TADOCallClock(const TADOCallClock&) = delete;
    TADOCallClock& operator=(const TADOCallClock&) = delete;
    std::chrono::milliseconds Bound() const { return FBound; }
    bool Expired() const;
    // What is left of the bound (zero once it has passed).
    std::chrono::milliseconds Left() const;
    // Call while waiting: tells OnLongWait once the wait is long.
    void Tick();

private:
    std::chrono::steady_clock::time_point FStart;
    std::chrono::milliseconds FBound;
    const std::function<void(bool)>* FOnLongWait;
    bool FTold = false;
};

// "<what>: the database server did not answer within N seconds ...": the failure of a call
// that outlasted its bound on a server that stopped answering.
std::string SilentServerMessage(const std::string& what, std::chrono::milliseconds bound);
// The bound in whole seconds for messages ("1 second", "10 seconds").
std::string SecondsText(std::chrono::milliseconds bound);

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

// Opens a read-only SQLite database file; raises EADOError. A lock another program holds is
// waited for at most the command bound, and so is a statement that runs.
std::unique_ptr<TADOBackend> OpenSqliteBackend(const std::string& path, const TADOBounds& bounds);
// Connects through unixODBC with an ODBC connection string; the secrets are scrubbed from
// every message. Raises EADOError. The driver is called on a thread of the backend's own, and
// every call is waited for at most its bound: a server that stops answering cannot hold the
// caller longer, and the backend then counts its connection as lost.
std::unique_ptr<TADOBackend> OpenOdbcBackend(const std::string& odbcConnectionString,
                                             std::vector<std::string> secrets,
                                             const TADOBounds& bounds);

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
