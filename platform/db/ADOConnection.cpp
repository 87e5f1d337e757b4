// The connection, the data set and the in-memory record set. The connection reads its string,
// chooses the backend (SQLite file or ODBC driver), runs the login handler, and keeps the
// passwords out of every message it raises.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/db/ADOBackend.h"
#include "platform/db/ADODB.h"

namespace {

// For example, "MSDASQL.1" starts with "MSDASQL". A prefix longer than s never matches.
bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameTextIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// An empty path is refused without calling stat. A directory, a missing file, or one stat cannot
// reach all give false. This is how a Data Source that names a file is told apart from one that
// does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An ODBC attribute value: braced when it could be misread.
std::string OdbcValue(const std::string& value) {
    // "abc" stays as it is and "a;b" becomes "{a;b}". "x}y" becomes "{x}}y}", since a closing
    // brace inside is doubled. A value already wrapped in braces is passed unchanged.
    if (!value.empty() && value.front() == '{' && value.back() == '}') return value;
    if (value.find_first_of(";{}=") == std::string::npos) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

// Open reads these in order and the last one present wins, so with both "User ID" and "UID" the
// UID value is used.
const char* const kUserKeys[] = {"User ID", "User Name", "UID"};
const char* const kPasswordKeys[] = {"Password", "PWD"};

// The ADO keys that mean something to an ODBC driver under another name.
std::string OdbcKey(const std::string& key, const TADOConnectionString& cs) {
    // Any spelling of user or password becomes UID or PWD. Data Source becomes DSN only when the
    // string names neither DSN nor Driver. Initial Catalog becomes Database only when Database is
    // absent, so an ODBC key given outright is never doubled.
    for (const char* k : kUserKeys)
        if (SameTextIgnoringCase(key, k)) return "UID";
    for (const char* k : kPasswordKeys)
        if (SameTextIgnoringCase(key, k)) return "PWD";
    if (SameTextIgnoringCase(key, "Data Source") && !cs.Has("DSN") && !cs.Has("Driver"))
        return "DSN";
    if (SameTextIgnoringCase(key, "Initial Catalog") && !cs.Has("Database")) return "Database";
    return key;
}

const char* const kTimeoutKeys[] = {"Command Timeout", "Connect Timeout"};

// Keys the connection reads itself; Open leaves them out of the text handed to the ODBC driver.
bool IsAdoOnlyKey(std::string_view key) {
    return SameTextIgnoringCase(key, "Provider") ||
           SameTextIgnoringCase(key, "Persist Security Info") ||
           SameTextIgnoringCase(key, "Extended Properties") ||
           SameTextIgnoringCase(key, kTimeoutKeys[0]) || SameTextIgnoringCase(key, kTimeoutKeys[1]);
}

// A timeout key's value in seconds; the default when the key is missing, nullopt when it is
// not a whole number from 1 to 3600.
std::optional<int> TimeoutSeconds(const TADOConnectionString& cs, const char* key) {
    if (!cs.Has(key)) return TADOConnection::kDefaultTimeoutSeconds;
    const std::string value = cs.Get(key);
    // The length cap keeps the digit loop from overflowing before the range test. "0030" reads as
    // 30, while "3601", "30s", "-5" and "0" are refused.
    if (value.empty() || value.size() > 4) return std::nullopt;
    int seconds = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    if (seconds < 1 || seconds > 3600) return std::nullopt;
    return seconds;
}

bool IsBlank(std::string_view value) {
    return value.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A driver or data source name without the braces ODBC allows around it.
bool NamesOdbcSource(const TADOConnectionString& cs, std::string_view key) {
    // "{}" and "{ }" count as naming nothing, the same as a blank value.
    std::string value = cs.Get(key);
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
        value = value.substr(1, value.size() - 2);
    return !IsBlank(value);
}

// Keys only an ODBC driver reads: a string with one of them and no database file means an ODBC
// data source, whatever else it lacks.
bool HasOdbcOnlyKey(const TADOConnectionString& cs) {
    // For example, "Server=db1;Database=sales" has no Driver or DSN, yet it is taken as ODBC so
    // that CheckSource can report the missing Driver.
    for (const char* key : {"Server", "Servername", "Port", "Database", "UID", "PWD"})
        if (cs.Has(key)) return true;
    return false;
}

enum class TSourceKind { skOdbc, skSqlite, skUnknown };

// Order matters. Driver, DSN or an MSDASQL provider choose ODBC first. Then ODBC-only keys choose
// ODBC when there is neither a Provider nor a Data Source. Then an empty provider, "SQLite", or a
// Data Source that is an existing file choose SQLite. "Provider=Other;Data Source=srv" with no
// file named srv is unknown.
TSourceKind SourceKind(const TADOConnectionString& cs) {
    const std::string provider = cs.Get("Provider");
    if (cs.Has("Driver") || cs.Has("DSN") || StartsWithIgnoringCase(provider, "MSDASQL"))
        return TSourceKind::skOdbc;
    if (provider.empty() && !cs.Has("Data Source") && HasOdbcOnlyKey(cs))
        return TSourceKind::skOdbc;
    if (provider.empty() || SameTextIgnoringCase(provider, "SQLite") ||
        IsRegularFile(cs.Get("Data Source")))
        return TSourceKind::skSqlite;
    return TSourceKind::skUnknown;
}

bool IsPort(std::string_view value) {
    // The five-digit cap keeps atoi within int. "0" and "65536" are refused.
    if (value.empty() || value.size() > 5) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    const int port = std::atoi(std::string(value).c_str());
    return port >= 1 && port <= 65535;
}

// What Open needs of the string before it opens anything; the messages name the kind of
// source the string names, and never a secret.
void CheckSource(const TADOConnectionString& cs, const std::vector<std::string>& secrets) {
    // The checks run in order: empty string, both timeouts, then the source. Open dereferences the
    // timeouts because they have passed here.
    if (cs.Items.empty())
        throw EADOError(
            "The connection string is empty: give a Data Source (an SQLite database file), or "
            "a Driver or DSN (an ODBC data source).");
    for (const char* key : kTimeoutKeys)
        if (!TimeoutSeconds(cs, key))
            throw EADOError("The " + std::string(key) +
                            " of the connection string is not a whole number of seconds from 1 "
                            "to 3600.");
    switch (SourceKind(cs)) {
        case TSourceKind::skOdbc: {
            // An MSDASQL string may name its source in Extended Properties, or as Data Source.
            TADOConnectionString extended;
            if (cs.Has("Extended Properties"))
                extended = TADOConnectionString::Parse(cs.Get("Extended Properties"));
            // Driver or DSN count whether they stand in the string itself or in its Extended
            // Properties. Data Source counts only under an MSDASQL provider.
            const bool named = NamesOdbcSource(cs, "Driver") || NamesOdbcSource(cs, "DSN") ||
                               NamesOdbcSource(extended, "Driver") ||
                               NamesOdbcSource(extended, "DSN") ||
                               (StartsWithIgnoringCase(cs.Get("Provider"), "MSDASQL") &&
                                NamesOdbcSource(cs, "Data Source"));
            if (!named)
                throw EADOError(
                    "Cannot connect through ODBC: the connection string names no Driver or "
                    "DSN.");
            // The Port is checked in both places, since Open hands both to the driver.
            for (const TADOConnectionString* keys :
                 std::initializer_list<const TADOConnectionString*>{&cs, &extended})
                if (keys->Has("Port") && !IsPort(keys->Get("Port")))
                    throw EADOError(
                        "Cannot connect through ODBC: the Port is not a number from 1 to "
                        "65535.");
            return;
        }
        case TSourceKind::skSqlite:
            if (IsBlank(cs.Get("Data Source")))
                throw EADOError(
                    "Cannot open the SQLite database: the connection string names no "
                    "Data Source.");
            return;
        case TSourceKind::skUnknown:
            break;
    }
    // The provider text is scrubbed because a value in a connection string could contain a
    // password's text.
    throw EADOError("The provider \"" + ScrubSecrets(cs.Get("Provider"), secrets) +
                    "\" is not available: give a Driver or DSN to connect through ODBC, or a "
                    "Data Source that is an SQLite database file.");
}

// Collects the raw password values only, without the unbraced forms that Open also scrubs.
std::vector<std::string> PasswordsOf(const TADOConnectionString& cs) {
    std::vector<std::string> secrets;
    for (const TADOConnectionStringItem& item : cs.Items)
        if (TADOConnectionString::IsPasswordKey(item.Key)) secrets.push_back(item.Value);
    return secrets;
}

}  // namespace

// ---- TADORecordset ----

int TADORecordset::FieldIndex(std::string_view name) const {
    // Returns the first field whose name matches regardless of ASCII case, or -1.
    for (size_t i = 0; i < Fields.size(); ++i)
        if (SameTextIgnoringCase(Fields[i].Name, name)) return int(i);
    return -1;
}

// Parses a list such as "Name DESC, Id" into keys. A last word of ASC or DESC, in any case, sets
// the order and is removed; any other last word stays part of the name. Empty entries, as in
// "A,,B", are skipped. An unknown name throws before any row moves.
void TADORecordset::Sort(std::string_view fields) {
    struct Key {
        int Index;
        bool Descending;
        bool Integer;
    };
    std::vector<Key> keys;
    while (!fields.empty()) {
        size_t comma = fields.find(',');
        std::string_view part = fields.substr(0, comma);
        // With no comma left, the rest of the list becomes empty, which ends the loop after this
        // part.
        fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.empty()) continue;
        bool descending = false;
        size_t space = part.rfind(' ');
        if (space != std::string_view::npos) {
            std::string_view order = part.substr(space + 1);
            if (SameTextIgnoringCase(order, "DESC") || SameTextIgnoringCase(order, "ASC")) {
                descending = SameTextIgnoringCase(order, "DESC");
                part = part.substr(0, space);
                while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
            }
        }
        int index = FieldIndex(part);
        if (index < 0)
            throw EADOError("Cannot sort by \"" + std::string(part) + "\": no such field.");
        // Whether the field holds integers is read once per key, so the comparator does not
        // consult the field definitions.
        keys.push_back({index, descending, Fields[index].IsInteger});
    }
    std::stable_sort(Rows.begin(), Rows.end(),
                     [&](const std::vector<TADOValue>& a, const std::vector<TADOValue>& b) {
                         for (const Key& k : keys) {
                             const TADOValue& x = a[k.Index];
                             const TADOValue& y = b[k.Index];
                             int c;
                             // A Null sorts before any value in ascending order and after it in
                             // descending order. Two Nulls tie and fall through to the next key.
                             if (!x || !y) {
                                 c = x ? 1 : (y ? -1 : 0);
                             } else if (k.Integer) {
                                 // Integer fields compare as numbers, so "9" comes before "10".
                                 // Text fields compare byte by byte, so "B" comes before "a".
                                 long long u = std::atoll(x->c_str()), v = std::atoll(y->c_str());
                                 c = u < v ? -1 : (u > v ? 1 : 0);
                             } else {
                                 c = x->compare(*y);
                             }
                             // The first key that differs decides. When all keys tie, stable_sort
                             // keeps the rows' previous order.
                             if (c != 0) return k.Descending ? c > 0 : c < 0;
                         }
                         return false;
                     });
}

// ---- TADOConnection ----

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection() {
    // Errors from Close cannot leave a destructor, so they are dropped.
    try {
        Close();
    } catch (...) {
    }
    // A watcher may remove itself while being told; walk a copy.
    std::vector<IADOConnectionWatcher*> watchers;
    // The swap empties FWatchers before anyone is told, so a watcher that removes itself erases
    // from an empty list.
    watchers.swap(FWatchers);
    for (IADOConnectionWatcher* w : watchers) w->ConnectionDestroyed(this);
}

void TADOConnection::SetConnectionString(std::string text) {
    // Closes first, so the new string takes effect only at the next Open. If Close throws, the old
    // string stays.
    Close();
    FConnectionString = std::move(text);
}

std::string TADOConnection::GetBackendName() const { return FBackend ? FBackend->Name() : ""; }

TADOIdentifierCase TADOConnection::GetIdentifierCase() const {
    return FBackend ? FBackend->IdentifierCase() : TADOIdentifierCase::icMixed;
}

void TADOConnection::Open() {
    // When already open, the string is not read again, so a change needs Close or
    // SetConnectionString first.
    if (FBackend) return;
    TADOConnectionString cs = TADOConnectionString::Parse(FConnectionString);
    // The handler sees the user and password the string holds and may change them; returning false
    // cancels. All spellings of both are then removed, and the results are put back as "User ID"
    // and "Password", with an empty one left out.
    if (LoginPrompt && OnLogin) {
        std::string user, password;
        for (const char* k : kUserKeys)
            if (cs.Has(k)) user = cs.Get(k);
        for (const char* k : kPasswordKeys)
            if (cs.Has(k)) password = cs.Get(k);
        if (!OnLogin(user, password)) throw EADOError("The login was cancelled.");
        for (const char* k : kUserKeys) cs.Remove(k);
        for (const char* k : kPasswordKeys) cs.Remove(k);
        if (!user.empty()) cs.Set("User ID", user);
        if (!password.empty()) cs.Set("Password", password);
    }
    std::vector<std::string> secrets;
    // For example, "{pa}}ss}" adds both itself and "pa}ss", with a doubled closing brace inside
    // halved.
    auto addSecret = [&](const std::string& value) {
        secrets.push_back(value);
        // A braced ODBC value reaches the driver, and may come back in its words, unbraced.
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
            std::string inner;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                inner += value[i];
                if (value[i] == '}' && value[i + 1] == '}') ++i;
            }
            secrets.push_back(inner);
        }
    };
    for (const TADOConnectionStringItem& item : cs.Items)
        if (TADOConnectionString::IsPasswordKey(item.Key)) addSecret(item.Value);

    // Checked after the login handler, so the check sees the final user and password. It also
    // guarantees that both timeouts parse, which the dereferences below rely on.
    CheckSource(cs, secrets);
    TADOBounds bounds;
    bounds.Command = std::chrono::seconds(*TimeoutSeconds(cs, kTimeoutKeys[0]));
    bounds.Connect = std::chrono::seconds(*TimeoutSeconds(cs, kTimeoutKeys[1]));
    bounds.OnLongWait = &OnLongWait;
    if (SourceKind(cs) == TSourceKind::skOdbc) {
        // ODBC keys travel as they are; an MSDASQL string may hold them in Extended Properties.
        TADOConnectionString odbcString;
        // Each key is renamed by OdbcKey, and ADO-only keys are dropped. Values stay as they are
        // until OdbcValue braces them.
        for (const TADOConnectionStringItem& item : cs.Items) {
            if (IsAdoOnlyKey(item.Key)) continue;
            odbcString.Items.push_back({OdbcKey(item.Key, cs), item.Value});
        }
        if (cs.Has("Extended Properties")) {
            TADOConnectionString extended =
                TADOConnectionString::Parse(cs.Get("Extended Properties"));
            // Items from Extended Properties are appended as written, without OdbcKey's renaming.
            // Their passwords join the secrets before the backend is opened.
            for (const TADOConnectionStringItem& item : extended.Items) {
                odbcString.Items.push_back(item);
                if (TADOConnectionString::IsPasswordKey(item.Key)) addSecret(item.Value);
            }
        }
        std::string text;
        // Gives text such as "DSN=sales;UID=me;PWD={a;b};", with every item ending in a semicolon.
        for (const TADOConnectionStringItem& item : odbcString.Items)
            text += item.Key + "=" + OdbcValue(item.Value) + ";";
        FBackend = OpenOdbcBackend(text, secrets, bounds);
        return;
    }
    // Only an SQLite source reaches here, because CheckSource threw for an unknown one.
    FBackend = OpenSqliteBackend(cs.Get("Data Source"), bounds);
}

void TADOConnection::CheckConnectionString(std::string_view text) {
    const TADOConnectionString cs = TADOConnectionString::Parse(text);
    CheckSource(cs, PasswordsOf(cs));
}

void TADOConnection::Close() {
    if (!FBackend) return;
    // Moved out first, so FBackend is already empty if the backend's Close throws, and the
    // connection reads closed either way.
    std::unique_ptr<TADOBackend> backend = std::move(FBackend);
    backend->Close();
}

TADOBackend& TADOConnection::Backend() {
    // Opens on first use, so every query entry point connects lazily and can raise Open's errors.
    Open();
    return *FBackend;
}

template <class F>
auto TADOConnection::OnBackend(F&& operation) {
    TADOBackend& backend = Backend();
    try {
        return operation(backend);
    } catch (const EADOError&) {
        // If the operation itself closed or replaced the backend, the error is passed on unchanged
        // and nothing is dropped.
        if (FBackend.get() != &backend) throw;
        const std::string lost = backend.LostConnectionMessage();
        if (lost.empty()) throw;
        // Nothing more can run over a lost connection: it reads closed from now on, and its
        // handles go (their close errors with it).
        FBackend.reset();
        throw EADOError(lost);
    }
}

TADORecordset TADOConnection::OpenSchema(TSchemaInfo schema,
                                         const std::vector<TADOValue>& restrictions) {
    std::vector<TADOValue> padded = restrictions;
    // Tables take four restrictions and foreign keys six. One table restriction, for example, is
    // padded with three Nulls. Too many restrictions are refused before anything opens.
    const size_t count = schema == TSchemaInfo::siTables ? 4 : 6;
    if (padded.size() > count)
        throw EADOError(
            "Too many restrictions for the schema rowset: " + std::to_string(padded.size()) +
            " given, at most " + std::to_string(count) + ".");
    padded.resize(count);
    return OnBackend([&](TADOBackend& backend) {
        return schema == TSchemaInfo::siTables ? backend.Tables(padded)
                                               : backend.ForeignKeys(padded);
    });
}

std::vector<TADOFieldDef> TADOConnection::DescribeQuery(std::string_view text) {
    return OnBackend([&](TADOBackend& backend) { return backend.Describe(text); });
}

TADORecordset TADOConnection::ExecuteQuery(std::string_view text, int maxRecords) {
    return OnBackend([&](TADOBackend& backend) { return backend.Execute(text, maxRecords); });
}

void TADOConnection::FreeNotification(IADOConnectionWatcher* watcher) {
    // A null watcher, or one already listed, is ignored, so each watcher is told at most once.
    if (watcher && std::find(FWatchers.begin(), FWatchers.end(), watcher) == FWatchers.end())
        FWatchers.push_back(watcher);
}

void TADOConnection::RemoveFreeNotification(IADOConnectionWatcher* watcher) {
    // Removing a watcher that is not listed does nothing.
    std::erase(FWatchers, watcher);
}

// ---- TADODataSet ----

TADOConnection& TADODataSet::Need() const {
    if (!Connection) throw EADOError("The data set has no connection.");
    return *Connection;
}

void TADODataSet::UpdateFieldDefs() {
    if (CommandText.empty()) throw EADOError("The data set has no command text.");
    // Describes first, so a failed describe keeps the current rows. On success the rows are
    // cleared and the data set is left inactive, holding only the new field list.
    std::vector<TADOFieldDef> fields = Need().DescribeQuery(CommandText);
    Close();
    FData.Fields = std::move(fields);
}

void TADODataSet::Open() {
    if (CommandText.empty()) throw EADOError("The data set has no command text.");
    // The data is replaced only after the query returns, so a failure leaves the previous rows,
    // row and active state.
    TADORecordset data = Need().ExecuteQuery(CommandText, MaxRecords);
    FData = std::move(data);
    FRow = 0;
    FActive = true;
}

void TADODataSet::OpenSchema(TSchemaInfo schema, const std::vector<TADOValue>& restrictions) {
    TADORecordset data = Need().OpenSchema(schema, restrictions);
    FData = std::move(data);
    FRow = 0;
    FActive = true;
}

void TADODataSet::Close() {
    FData.Rows.clear();
    FRow = 0;
    FActive = false;
}

void TADODataSet::Sort(std::string_view fields) {
    FData.Sort(fields);
    // Sorting moves rows, so the current row goes back to the first.
    FRow = 0;
}

TADOValue TADODataSet::FieldValue(std::string_view name) const {
    int index = FData.FieldIndex(name);
    // The field is checked before the row, so a bad name is reported even when there is no current
    // row.
    if (index < 0) throw EADOError("The data set has no field \"" + std::string(name) + "\".");
    if (Eof()) throw EADOError("The data set has no current row.");
    return FData.Rows[FRow][index];
}

std::string TADODataSet::AsString(std::string_view name) const {
    // A Null reads as empty text, the same as an empty value.
    return FieldValue(name).value_or(std::string());
}

long long TADODataSet::AsInteger(std::string_view name) const {
    TADOValue v = FieldValue(name);
    // Null and empty both read as 0.
    if (!v || v->empty()) return 0;
    // errno is reset because strtoll sets it only on failure. An out-of-range number throws, and
    // so does trailing text such as "12x" or "12 ".
    errno = 0;
    char* end = nullptr;
    long long n = std::strtoll(v->c_str(), &end, 10);
    if (errno != 0 || *end != '\0')
        throw EADOError("The value of \"" + std::string(name) + "\" is not a whole number.");
    return n;
}
