// The ODBC backend: any database with an ODBC driver, through unixODBC. The tables rowset comes
// from SQLTables, the foreign keys from SQLForeignKeys, field names from prepare + describe.
// The connection asks the driver for read-only access; messages carry the driver's diagnostics
// with the secrets of the connection string scrubbed out.
//
// A driver waits for its server without a bound of its own: a query timeout is the server's to
// apply, and a server that is stopped applies nothing. So the session (the handles and
// everything that calls the driver) lives on a thread of the backend's own, and the backend
// waits for each call at most its bound; a call that outlasts it is left to end on that
// thread, and the connection counts as lost.
#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <optional>

#include "platform/db/ADOBackend.h"
#include "platform/db/ADOWorker.h"

namespace {

struct TDiagRecord {
    std::string State;
    std::string Text;
};

// A driver's text on one line: each run of blanks and line breaks becomes one blank, none at
// the ends (drivers pass on a server's several lines, indented).
std::string OneLine(const std::string& text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// The driver's diagnostic records, each distinct one once: a driver may repeat a record for
// every layer it passed through.
std::vector<TDiagRecord> DiagRecords(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<TDiagRecord> records;
    // A handful of records say all there is; a driver that never stops is not followed.
    for (SQLSMALLINT i = 1; i <= 32; ++i) {
        SQLCHAR state[6] = {0};
        SQLCHAR text[1024] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text, &length);
        if (!SQL_SUCCEEDED(rc)) break;
        TDiagRecord record{reinterpret_cast<char*>(state), OneLine(reinterpret_cast<char*>(text))};
        bool seen = false;
        for (const TDiagRecord& r : records) seen = seen || r.Text == record.Text;
        if (!seen) records.push_back(std::move(record));
    }
    return records;
}

std::string DiagnosticsText(const std::vector<TDiagRecord>& records) {
    std::string out;
    for (const TDiagRecord& r : records) {
        if (!out.empty()) out += " ";
        out += "[" + r.State + "] " + r.Text;
    }
    return out.empty() ? std::string("no diagnostics from the driver") : out;
}

std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    return DiagnosticsText(DiagRecords(type, handle));
}

// SQLSTATE class 08: connection exceptions (the link failed, the connection is not open).
bool ReportsLostConnection(const std::vector<TDiagRecord>& records) {
    for (const TDiagRecord& r : records)
        if (r.State.starts_with("08")) return true;
    return false;
}

std::string State(SQLSMALLINT type, SQLHANDLE handle) {
    SQLCHAR state[6] = {0};
    SQLCHAR text[8];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return "";
    return reinterpret_cast<char*>(state);
}

bool IsIntegerType(SQLSMALLINT type) {
    return type == SQL_INTEGER || type == SQL_SMALLINT || type == SQL_BIGINT || type == SQL_TINYINT;
}

// ODBC referential actions as the OLE DB rowset writes them.
TADOValue RuleText(const TADOValue& value) {
    if (!value) return value;
    switch (std::atoi(value->c_str())) {
        case SQL_CASCADE:
            return std::string("CASCADE");
        case SQL_RESTRICT:
            return std::string("RESTRICT");
        case SQL_SET_NULL:
            return std::string("SET NULL");
        case SQL_NO_ACTION:
            return std::string("NO ACTION");
        case SQL_SET_DEFAULT:
            return std::string("SET DEFAULT");
        default:
            return value;
    }
}

class TOdbcSession;

// Rolls back the call's transaction; declared before the statement it guards, so the statement
// is freed first.
class TRollBack {
public:
    explicit TRollBack(TOdbcSession& owner) : FOwner(owner) {}
    ~TRollBack();

private:
    TOdbcSession& FOwner;
};

// One statement handle, freed whatever happens.
class TOdbcStatement {
public:
    explicit TOdbcStatement(TOdbcSession& owner);
    ~TOdbcStatement() {
        if (FHandle) SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
    }
    SQLHSTMT Get() const { return FHandle; }

private:
    SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

// The driver's handles and every call on them; made, used and freed on the backend's thread.
class TOdbcSession {
public:
    TOdbcSession(const std::string& connectionString, std::vector<std::string> secrets,
                 SQLULEN loginSeconds)
        : FSecrets(std::move(secrets)) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &FEnv)))
            throw EADOError("Cannot connect through ODBC: the driver manager is not available.");
        SQLSetEnvAttr(FEnv, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, FEnv, &FDbc))) {
            std::string message = Diagnostics(SQL_HANDLE_ENV, FEnv);
            FreeHandles();
            throw EADOError("Cannot connect through ODBC: " + message + ".");
        }
        // Drivers that cannot honour it ignore it; nothing here writes in any case.
        SQLSetConnectAttr(FDbc, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
        SQLSetConnectAttr(FDbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(loginSeconds),
                          0);
        SQLCHAR out[1024];
        SQLSMALLINT outLength = 0;
        SQLRETURN rc = SQLDriverConnect(
            FDbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connectionString.c_str())),
            SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            std::string message = Diagnostics(SQL_HANDLE_DBC, FDbc);
            FreeHandles();
            throw EADOError(
                ScrubSecrets("Cannot connect through ODBC: " + message + ".", FSecrets));
        }
        FConnected = true;
        // Applied after connecting as well: some drivers read it only then.
        SQLSetConnectAttr(FDbc, SQL_ATTR_ACCESS_MODE,
                          reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
        // Access mode is only a hint that some drivers ignore: every call also runs inside a
        // transaction that is rolled back, so nothing a statement does is ever kept.
        SQLUSMALLINT transactions = SQL_TC_NONE;
        SQLGetInfo(FDbc, SQL_TXN_CAPABLE, &transactions, sizeof transactions, nullptr);
        FRollsBack =
            transactions != SQL_TC_NONE &&
            SQL_SUCCEEDED(SQLSetConnectAttr(FDbc, SQL_ATTR_AUTOCOMMIT,
                                            reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
        SQLUSMALLINT identifierCase = SQL_IC_MIXED;
        if (SQL_SUCCEEDED(SQLGetInfo(FDbc, SQL_IDENTIFIER_CASE, &identifierCase,
                                     sizeof identifierCase, nullptr)))
            FIdentifierCase = identifierCase == SQL_IC_UPPER   ? TADOIdentifierCase::icUpper
                              : identifierCase == SQL_IC_LOWER ? TADOIdentifierCase::icLower
                                                               : TADOIdentifierCase::icMixed;
        SQLCHAR escape[8] = {0};
        SQLSMALLINT escapeLength = 0;
        if (SQL_SUCCEEDED(
                SQLGetInfo(FDbc, SQL_SEARCH_PATTERN_ESCAPE, escape, sizeof escape, &escapeLength)))
            FEscape = reinterpret_cast<char*>(escape);
    }

    ~TOdbcSession() {
        if (FConnected) {
            RollBack();
            SQLDisconnect(FDbc);
        }
        FreeHandles();
    }

    TADOIdentifierCase IdentifierCase() const { return FIdentifierCase; }

    void Close() {
        if (!FConnected) return;
        RollBack();
        if (!SQL_SUCCEEDED(SQLDisconnect(FDbc)))
            throw Error("Cannot disconnect", SQL_HANDLE_DBC, FDbc);
        FConnected = false;
    }

    SQLHDBC Dbc() const { return FDbc; }

    // Whether the server answers a catalog call for a table name no database holds.
    bool ServerAnswers() {
        TRollBack rollBack(*this);
        SQLHSTMT s = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, FDbc, &s))) return false;
        SQLCHAR name[] = "tessaly_no_such_table";
        const SQLRETURN rc = SQLTables(s, nullptr, 0, nullptr, 0, name, SQL_NTS, nullptr, 0);
        SQLFreeHandle(SQL_HANDLE_STMT, s);
        return SQL_SUCCEEDED(rc);
    }

    // The driver's own view of the connection, where it keeps one (ODBC 3.5).
    bool ConnectionDead() const {
        SQLUINTEGER dead = SQL_CD_FALSE;
        return FConnected &&
               SQL_SUCCEEDED(
                   SQLGetConnectAttr(FDbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
               dead == SQL_CD_TRUE;
    }

    // Ends the transaction a call ran in, dropping whatever it did.
    void RollBack() {
        if (FRollsBack) SQLEndTran(SQL_HANDLE_DBC, FDbc, SQL_ROLLBACK);
    }

    // The failure of a call, in the driver's words. A connection-exception state marks the
    // connection lost at once.
    EADOError Error(const std::string& what, SQLSMALLINT type, SQLHANDLE handle) const {
        const std::vector<TDiagRecord> records = DiagRecords(type, handle);
        if (ReportsLostConnection(records)) FLost = true;
        FLastFailure = what;
        return EADOError(ScrubSecrets(what + ": " + DiagnosticsText(records) + ".", FSecrets));
    }

    // Some drivers report a broken link as a general error, and keep taking the connection
    // for alive: a catalog call that needs the server tells (the failed call's transaction is
    // rolled back by now, so nothing of it stands in the way).
    std::string LostConnectionMessage() {
        if (!FLost) FLost = ConnectionDead() || !ServerAnswers();
        if (!FLost) return {};
        return FLastFailure + ": the connection to the database server is lost.";
    }

    TADORecordset Tables(const std::vector<TADOValue>& r) {
        TRollBack rollBack(*this);
        TOdbcStatement s(*this);
        std::string catalog = r[tbCatalog].value_or(""), schema = Pattern(r[tbSchema]),
                    name = Pattern(r[tbName]), type = r[tbType] ? "'" + *r[tbType] + "'" : "";
        // A type with a quote cannot be written in the driver's list; the filter below applies it.
        TADOValue typeArg =
            r[tbType] && r[tbType]->find('\'') == std::string::npos ? r[tbType] : TADOValue();
        SQLRETURN rc =
            SQLTables(s.Get(), Arg(r[tbCatalog], catalog), SQL_NTS, Arg(r[tbSchema], schema),
                      SQL_NTS, Arg(r[tbName], name), SQL_NTS, Arg(typeArg, type), SQL_NTS);
        if (!SQL_SUCCEEDED(rc)) throw Error("Cannot read the tables", SQL_HANDLE_STMT, s.Get());
        TADORecordset raw = Fetch(s.Get(), 0, "Cannot read the tables");
        TADORecordset out;
        out.Fields = TablesRowsetFields();
        for (auto& row : raw.Rows) {
            row.resize(tbColumnCount);
            // Patterns may match more than the exact names asked for.
            if ((r[tbSchema] && row[tbSchema] != r[tbSchema]) ||
                (r[tbName] && row[tbName] != r[tbName]) || (r[tbType] && row[tbType] != r[tbType]))
                continue;
            out.Rows.push_back(std::move(row));
        }
        return out;
    }

    TADORecordset ForeignKeys(const std::vector<TADOValue>& r) {
        SQLUSMALLINT supported = SQL_FALSE;
        if (!SQL_SUCCEEDED(SQLGetFunctions(FDbc, SQL_API_SQLFOREIGNKEYS, &supported)) ||
            supported != SQL_TRUE)
            throw EADOError(
                "Cannot read the foreign keys: the ODBC driver does not support the "
                "foreign-keys schema rowset.");
        if (!r[2] && !r[5])
            throw EADOError(
                "Cannot read the foreign keys: ODBC needs the name of the "
                "referenced or of the referencing table.");
        std::string v[6];
        for (int i = 0; i < 6; ++i) v[i] = r[i].value_or("");
        TRollBack rollBack(*this);
        TOdbcStatement s(*this);
        SQLRETURN rc = SQLForeignKeys(s.Get(), Arg(r[0], v[0]), SQL_NTS, Arg(r[1], v[1]), SQL_NTS,
                                      Arg(r[2], v[2]), SQL_NTS, Arg(r[3], v[3]), SQL_NTS,
                                      Arg(r[4], v[4]), SQL_NTS, Arg(r[5], v[5]), SQL_NTS);
        if (!SQL_SUCCEEDED(rc))
            throw Error("Cannot read the foreign keys", SQL_HANDLE_STMT, s.Get());
        TADORecordset raw = Fetch(s.Get(), 0, "Cannot read the foreign keys");
        TADORecordset out;
        out.Fields = ForeignKeysRowsetFields();
        for (auto& in : raw.Rows) {
            in.resize(14);
            std::vector<TADOValue> row(fkColumnCount);
            for (int i = 0; i < 8; ++i) row[i] = in[i];  // the same first eight columns
            row[fkOrdinal] = in[8];
            row[fkUpdateRule] = RuleText(in[9]);
            row[fkDeleteRule] = RuleText(in[10]);
            row[fkFkName] = in[11];
            row[fkPkName] = in[12];
            out.Rows.push_back(std::move(row));
        }
        NameUnnamedForeignKeys(out);
        return out;
    }

    std::vector<TADOFieldDef> Describe(std::string_view text) {
        TRollBack rollBack(*this);
        TOdbcStatement s(*this);
        SQLSetStmtAttr(s.Get(), SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(1), 0);
        std::string sql(text);
        if (!SQL_SUCCEEDED(SQLPrepare(s.Get(), Chars(sql), SQL_NTS)))
            throw Error("Cannot describe the query", SQL_HANDLE_STMT, s.Get());
        return Columns(s.Get(), "Cannot describe the query");
    }

    TADORecordset Execute(std::string_view text, int maxRecords) {
        if (!FRollsBack)
            throw EADOError(
                "Cannot run the query: the ODBC driver has no transactions, so the "
                "connection cannot make sure it only reads.");
        TRollBack rollBack(*this);
        TOdbcStatement s(*this);
        if (maxRecords > 0)
            SQLSetStmtAttr(s.Get(), SQL_ATTR_MAX_ROWS,
                           reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(maxRecords)), 0);
        std::string sql(text);
        SQLRETURN rc = SQLExecDirect(s.Get(), Chars(sql), SQL_NTS);
        if (rc == SQL_NO_DATA) return {};
        if (!SQL_SUCCEEDED(rc)) throw Error("Cannot run the query", SQL_HANDLE_STMT, s.Get());
        return Fetch(s.Get(), maxRecords, "Cannot run the query");
    }

private:
    static SQLCHAR* Chars(std::string& s) { return reinterpret_cast<SQLCHAR*>(s.data()); }
    static SQLCHAR* Arg(const TADOValue& restriction, std::string& text) {
        return restriction ? Chars(text) : nullptr;
    }

    // A restriction as a search pattern that matches the name itself.
    std::string Pattern(const TADOValue& value) const {
        if (!value) return "";
        if (FEscape.empty()) return *value;
        std::string out;
        for (char c : *value) {
            if (c == '_' || c == '%' || FEscape.find(c) != std::string::npos) out += FEscape;
            out += c;
        }
        return out;
    }

    std::vector<TADOFieldDef> Columns(SQLHSTMT s, const std::string& what) const {
        SQLSMALLINT count = 0;
        if (!SQL_SUCCEEDED(SQLNumResultCols(s, &count))) throw Error(what, SQL_HANDLE_STMT, s);
        std::vector<TADOFieldDef> fields;
        for (SQLUSMALLINT i = 1; i <= count; ++i) {
            SQLCHAR name[512] = {0};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            if (!SQL_SUCCEEDED(SQLDescribeCol(s, i, name, sizeof name, &nameLength, &type, &size,
                                              &digits, &nullable)))
                throw Error(what, SQL_HANDLE_STMT, s);
            fields.push_back({reinterpret_cast<char*>(name), IsIntegerType(type)});
        }
        return fields;
    }

    TADORecordset Fetch(SQLHSTMT s, int maxRecords, const std::string& what) const {
        TADORecordset out;
        out.Fields = Columns(s, what);
        const SQLUSMALLINT n = SQLUSMALLINT(out.Fields.size());
        while (maxRecords <= 0 || int(out.Rows.size()) < maxRecords) {
            SQLRETURN rc = SQLFetch(s);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) throw Error(what, SQL_HANDLE_STMT, s);
            std::vector<TADOValue> row;
            row.reserve(n);
            for (SQLUSMALLINT i = 1; i <= n; ++i) row.push_back(Value(s, i, what));
            out.Rows.push_back(std::move(row));
        }
        SQLCloseCursor(s);
        return out;
    }

    TADOValue Value(SQLHSTMT s, SQLUSMALLINT column, const std::string& what) const {
        std::string value;
        char buffer[1024];
        for (;;) {
            SQLLEN indicator = 0;
            SQLRETURN rc = SQLGetData(s, column, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) throw Error(what, SQL_HANDLE_STMT, s);
            if (indicator == SQL_NULL_DATA) return std::nullopt;
            size_t got = (indicator == SQL_NO_TOTAL || indicator >= SQLLEN(sizeof buffer))
                             ? sizeof buffer - 1
                             : size_t(indicator);
            value.append(buffer, got);
            if (rc == SQL_SUCCESS) break;
            // With info: the text was cut (01004) and the rest follows; anything else ends it.
            if (State(SQL_HANDLE_STMT, s) != "01004") break;
        }
        return value;
    }

    void FreeHandles() {
        if (FDbc) SQLFreeHandle(SQL_HANDLE_DBC, FDbc);
        if (FEnv) SQLFreeHandle(SQL_HANDLE_ENV, FEnv);
        FDbc = SQL_NULL_HDBC;
        FEnv = SQL_NULL_HENV;
    }

    std::vector<std::string> FSecrets;
    SQLHENV FEnv = SQL_NULL_HENV;
    SQLHDBC FDbc = SQL_NULL_HDBC;
    bool FConnected = false;
    bool FRollsBack = false;
    mutable bool FLost = false;
    // What the last failed call was doing ("Cannot read the tables").
    mutable std::string FLastFailure = "Cannot use the connection";
    std::string FEscape;
    TADOIdentifierCase FIdentifierCase = TADOIdentifierCase::icMixed;
};

TRollBack::~TRollBack() { FOwner.RollBack(); }

TOdbcStatement::TOdbcStatement(TOdbcSession& owner) {
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, owner.Dbc(), &FHandle))) {
        FHandle = SQL_NULL_HSTMT;
        throw owner.Error("Cannot start a statement", SQL_HANDLE_DBC, owner.Dbc());
    }
}

// The backend the connection holds: each call runs the session's on the backend's thread and
// waits for it at most its bound.
class TOdbcBackend : public TADOBackend {
public:
    TOdbcBackend(const std::string& connectionString, std::vector<std::string> secrets,
                 const TADOBounds& bounds)
        : FBounds(bounds) {
        // The driver's own login timeout ends a silent open first; the thread's bound, a
        // little later, holds for a driver that does not keep to it.
        const auto seconds = static_cast<SQLULEN>((bounds.Connect.count() + 999) / 1000);
        auto made = std::make_shared<std::shared_ptr<TOdbcSession>>();
        Call<bool>("Cannot connect through ODBC", bounds.Connect + std::chrono::seconds(2),
                   [made, connectionString, secrets = std::move(secrets), seconds]() mutable {
                       *made = std::make_shared<TOdbcSession>(connectionString,
                                                              std::move(secrets), seconds);
                       return true;
                   });
        FSession = std::move(*made);
        FIdentifierCase = FSession->IdentifierCase();
    }

    ~TOdbcBackend() override {
        // The handles go on the thread that uses them, after whatever it still runs; a
        // rollback and a disconnect a silent server does not answer keep only that thread.
        FWorker.Post([session = std::move(FSession)]() mutable { session.reset(); });
    }

    std::string Name() const override { return "ODBC"; }
    TADOIdentifierCase IdentifierCase() const override { return FIdentifierCase; }

    void Close() override {
        CallOnSession<bool>("Cannot disconnect", [](TOdbcSession& s) {
            s.Close();
            return true;
        });
    }

    std::string LostConnectionMessage() override {
        if (FWorker.Stuck()) return FSilent;
        try {
            return CallOnSession<std::string>(
                "Cannot use the connection", [](TOdbcSession& s) { return s.LostConnectionMessage(); });
        } catch (const EADOError& e) {
            return FWorker.Stuck() ? FSilent : e.what();
        }
    }

    TADORecordset Tables(const std::vector<TADOValue>& r) override {
        return CallOnSession<TADORecordset>("Cannot read the tables",
                                            [r](TOdbcSession& s) { return s.Tables(r); });
    }

    TADORecordset ForeignKeys(const std::vector<TADOValue>& r) override {
        return CallOnSession<TADORecordset>("Cannot read the foreign keys",
                                            [r](TOdbcSession& s) { return s.ForeignKeys(r); });
    }

    std::vector<TADOFieldDef> Describe(std::string_view text) override {
        return CallOnSession<std::vector<TADOFieldDef>>(
            "Cannot describe the query",
            [sql = std::string(text)](TOdbcSession& s) { return s.Describe(sql); });
    }

    TADORecordset Execute(std::string_view text, int maxRecords) override {
        return CallOnSession<TADORecordset>(
            "Cannot run the query", [sql = std::string(text), maxRecords](TOdbcSession& s) {
                return s.Execute(sql, maxRecords);
            });
    }

private:
    // Runs op on the thread within the bound. The work holds what it uses: it may outlive
    // this call, and this backend.
    template <class R, class F>
    R Call(const std::string& what, std::chrono::milliseconds bound, F op) {
        if (FWorker.Stuck()) throw EADOError(FSilent);
        struct TOutcome {
            std::optional<R> Value;
            std::exception_ptr Error;
        };
        auto outcome = std::make_shared<TOutcome>();
        TADOCallClock clock(bound, FBounds.OnLongWait);
        const bool done = FWorker.Run(
            [outcome, op = std::move(op)]() mutable {
                try {
                    outcome->Value.emplace(op());
                } catch (...) {
                    outcome->Error = std::current_exception();
                }
            },
            bound, clock);
        if (!done) {
            FSilent = SilentServerMessage(what, bound);
            throw EADOError(FSilent);
        }
        if (outcome->Error) std::rethrow_exception(outcome->Error);
        return std::move(*outcome->Value);
    }

    template <class R, class F>
    R CallOnSession(const std::string& what, F op) {
        return Call<R>(what, FBounds.Command,
                       [session = FSession, op = std::move(op)]() { return op(*session); });
    }

    TADOBounds FBounds;
    TADOWorker FWorker;
    std::shared_ptr<TOdbcSession> FSession;
    TADOIdentifierCase FIdentifierCase = TADOIdentifierCase::icMixed;
    std::string FSilent;  // the failure that left the thread stuck
};

}  // namespace

std::unique_ptr<TADOBackend> OpenOdbcBackend(const std::string& odbcConnectionString,
                                             std::vector<std::string> secrets,
                                             const TADOBounds& bounds) {
    return std::make_unique<TOdbcBackend>(odbcConnectionString, std::move(secrets), bounds);
}
