// The database access layer of the control: a small stand-in for the ADO components, shaped by
// what the control uses of them. A TADOConnection takes an ADO-style connection string and opens
// one of two backends: SQLite through its C API (the embedded default: no Provider, or a Data
// Source that is a file) or any ODBC driver through unixODBC (a Driver or DSN key, or the
// MSDASQL provider). Over an open connection it gives the tables and foreign-keys schema rowsets
// with their OLE DB columns and restrictions, and a data set runs a query text or just describes
// its fields.
//
// Databases are opened read-only where the backend allows it, and nothing here writes. Every
// failure is an EADOError whose message names what failed and carries the driver's own message;
// a password never appears in it. No Qt: the control form and the object tree call this layer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A failure of the data layer. The message is safe to show: passwords are masked.
class EADOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One key of a connection string, as written (key trimmed, value unquoted).
struct TADOConnectionStringItem {
    std::string Key;
    std::string Value;
};

// An ADO-style connection string: "Key=Value;" pairs. Keys are compared without regard to ASCII
// case; a value may be quoted with ' or " (the quote doubled inside) or braced with {} (kept as
// written, for ODBC); spaces around keys and unquoted values are dropped; a repeated key keeps
// every occurrence and the last one counts. Unknown keys are kept, in order.
class TADOConnectionString {
public:
    TADOConnectionString() = default;
    // Raises EADOError naming the position of the fault; the text itself is never echoed.
    static TADOConnectionString Parse(std::string_view text);

    std::vector<TADOConnectionStringItem> Items;

    bool Has(std::string_view key) const;
    // The value of the last occurrence; empty when the key is missing.
    std::string Get(std::string_view key) const;
    // Replaces the value of the last occurrence, or appends the key.
    void Set(std::string_view key, std::string value);
    // Removes every occurrence.
    void Remove(std::string_view key);

    // The pairs written back in order, quoting values that need it; parses back to the same
    // items.
    std::string ToString() const;
    // The same with every password value replaced by "****": the form for display and logs.
    std::string ToDisplayString() const;

    // Whether the key holds a password ("Password", "PWD", any key ending in "password").
    static bool IsPasswordKey(std::string_view key);
    // What a password value shows as.
    static constexpr std::string_view MaskedPassword = "****";
};

// A connection string for display: passwords masked. A string that does not parse is not
// shown at all.
std::string MaskConnectionString(std::string_view text);

// A part of a text, [Begin, End).
struct TTextRange {
    std::size_t Begin = 0;
    std::size_t End = 0;
    bool operator==(const TTextRange&) const = default;
};

// Where the password values of a text stand that may hold connection strings among other
// words: the text is read as Parse reads a connection string, from its start and from every
// place a word may start (after a character that is no letter, digit or "_"), all at once,
// and every value of a key that ends in "password" or that ends in the word "pwd" is taken,
// quotes and braces included (an unclosed quote runs to the end). A key's "==" is read both
// as Parse reads it (an "=" inside the key) and as the end of the key, as a person would.
// So no reading a driver could make of a connection string standing in the text leaves a
// character of a password out. Sorted and apart; an empty value gives an empty range.
std::vector<TTextRange> PasswordRangesInText(std::string_view text);

// Any text (a message, a command line) with every range of PasswordRangesInText replaced by
// "****".
std::string MaskPasswordsInText(std::string_view text);

// A column value; nullopt is Null.
using TADOValue = std::optional<std::string>;

// A field definition: the name and whether its values are whole numbers (sorting compares
// those as numbers).
struct TADOFieldDef {
    std::string Name;
    bool IsInteger = false;
};

// Rows held in memory: the result of a schema rowset or a query.
struct TADORecordset {
    std::vector<TADOFieldDef> Fields;
    std::vector<std::vector<TADOValue>> Rows;

    // The index of the field (names compared without regard to ASCII case), or -1.
    int FieldIndex(std::string_view name) const;
    // Stable sort by a list of field names, "A, B DESC"; Null sorts first. An unknown field
    // raises EADOError.
    void Sort(std::string_view fields);
};

// How the database treats the case of a name written without quotes: folds it to upper or to
// lower case before looking it up, or keeps it and compares names without regard to case.
enum class TADOIdentifierCase { icUpper, icLower, icMixed };

// The schema rowsets the layer gives.
//  siTables: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE, DESCRIPTION; restrictions
//    (up to four) TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE.
//  siForeignKeys: PK_TABLE_CATALOG, PK_TABLE_SCHEMA, PK_TABLE_NAME, PK_COLUMN_NAME,
//    FK_TABLE_CATALOG, FK_TABLE_SCHEMA, FK_TABLE_NAME, FK_COLUMN_NAME, ORDINAL (from 1),
//    UPDATE_RULE, DELETE_RULE, PK_NAME, FK_NAME; restrictions (up to six) PK_TABLE_CATALOG,
//    PK_TABLE_SCHEMA, PK_TABLE_NAME, FK_TABLE_CATALOG, FK_TABLE_SCHEMA, FK_TABLE_NAME.
// A Null restriction does not restrict. TABLE_TYPE is "TABLE", "VIEW", "SYSTEM TABLE" or
// "SYSTEM VIEW" as the backend reports it. FK_NAME is never empty: where the database has no
// name for a key, a stable one is made from the referencing table and its columns.
enum class TSchemaInfo { siTables, siForeignKeys };

class TADOConnection;

// Told when a connection it watches is destroyed (the component "free notification").
class IADOConnectionWatcher {
public:
    virtual void ConnectionDestroyed(TADOConnection* connection) = 0;

protected:
    ~IADOConnectionWatcher() = default;
};

class TADOBackend;

class TADOConnection {
public:
    TADOConnection();
    // Closes the connection and tells every watcher.
    virtual ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    // Stored as given; parsed when the connection opens. Setting it closes an open connection.
    void SetConnectionString(std::string text);
    const std::string& GetConnectionString() const { return FConnectionString; }

    // With LoginPrompt and an OnLogin handler, Open first hands the user name and password of
    // the connection string to the handler, which may change them (used for this open only);
    // a handler returning false cancels the open with an error.
    bool LoginPrompt = false;
    std::function<bool(std::string& userName, std::string& password)> OnLogin;
    // Told true once a call to the database has run long enough that a user would wonder (half
    // a second), and false when that call ends: a program shows a busy cursor meanwhile.
    std::function<void(bool waiting)> OnLongWait;

    // Every call to the database is waited for at most "Command Timeout" seconds of the
    // connection string, and opening at most "Connect Timeout" seconds (both 1 to 3600;
    // kDefaultTimeoutSeconds when not given; the layer reads them, no driver sees them).
    // A call that outlasts its bound fails naming the silent server, and the connection reads
    // closed: Open tries again.
    static constexpr int kDefaultTimeoutSeconds = 10;

    // Checks a connection string as Open reads it, without opening anything: it parses, it
    // names a source of a kind this layer opens (an SQLite database file; an ODBC driver or
    // data source), and the values the layer reads itself are usable (a file name that is not
    // blank, a port that is a number, timeouts in their range). Raises EADOError naming the
    // cause for the kind of source the string names; an empty string names none.
    static void CheckConnectionString(std::string_view text);

    // Opens the backend the connection string names; nothing happens when already open.
    // Raises EADOError and stays closed on failure.
    void Open();
    void Close();
    // A connection the driver has reported broken counts as closed: the operation that found
    // it so raises an error naming the lost connection, and the next Open opens a new one.
    bool GetConnected() const { return FBackend != nullptr; }
    void SetConnected(bool value) { value ? Open() : Close(); }
    // "SQLite" or "ODBC" while open; empty when closed.
    std::string GetBackendName() const;
    // How the open database treats bare names (icMixed when closed).
    TADOIdentifierCase GetIdentifierCase() const;

    // Fills the record set from a schema rowset. Opens the connection when it is closed.
    virtual TADORecordset OpenSchema(TSchemaInfo schema,
                                     const std::vector<TADOValue>& restrictions);
    // The field definitions of the query text's result, without fetching a row.
    virtual std::vector<TADOFieldDef> DescribeQuery(std::string_view text);
    // Runs the query text and reads at most maxRecords rows (0: all).
    virtual TADORecordset ExecuteQuery(std::string_view text, int maxRecords);

    void FreeNotification(IADOConnectionWatcher* watcher);
    void RemoveFreeNotification(IADOConnectionWatcher* watcher);

private:
    TADOBackend& Backend();
    // Runs one operation on the backend; when it fails and the backend finds its connection
    // broken, the backend is dropped, so the connection reads closed, and the failure is
    // raised naming the lost connection.
    template <class F>
    auto OnBackend(F&& operation);
    std::string FConnectionString;
    std::unique_ptr<TADOBackend> FBackend;
    std::vector<IADOConnectionWatcher*> FWatchers;
};

// A data set over a query text, or over a schema rowset, bound to a connection (not owned).
class TADODataSet {
public:
    TADODataSet() = default;
    explicit TADODataSet(TADOConnection* connection) : Connection(connection) {}

    TADOConnection* Connection = nullptr;
    std::string CommandText;
    // At most this many rows are read by Open; 0 reads all.
    int MaxRecords = 0;

    // Describes the command without running it to the first row; raises EADOError.
    void UpdateFieldDefs();
    const std::vector<TADOFieldDef>& GetFieldDefs() const { return FData.Fields; }

    // Runs the command; raises EADOError (no connection, no command, a failing query).
    void Open();
    // Fills the data set from the connection's schema rowset.
    void OpenSchema(TSchemaInfo schema, const std::vector<TADOValue>& restrictions);
    void Close();
    bool GetActive() const { return FActive; }

    // Navigation over the rows read.
    bool IsEmpty() const { return FData.Rows.empty(); }
    int GetRecordCount() const { return int(FData.Rows.size()); }
    void First() { FRow = 0; }
    void Next() {
        if (FRow < FData.Rows.size()) ++FRow;
    }
    bool Eof() const { return FRow >= FData.Rows.size(); }
    // Sorts the rows (see TADORecordset::Sort) and moves to the first.
    void Sort(std::string_view fields);

    // The current row's value of a field; an unknown field or no current row raises EADOError.
    TADOValue FieldValue(std::string_view name) const;
    // Null reads as "" and 0.
    std::string AsString(std::string_view name) const;
    long long AsInteger(std::string_view name) const;

private:
    TADOConnection& Need() const;
    TADORecordset FData;
    size_t FRow = 0;
    bool FActive = false;
};
