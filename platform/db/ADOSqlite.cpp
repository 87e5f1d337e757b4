// The SQLite backend: a database file opened read-only through the SQLite C API. Tables and
// views come from sqlite_schema; foreign keys from pragma_foreign_key_list, indexed once per
// schema version so that asking for one table's keys does not walk every table again.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <thread>
#include <unordered_map>

#include "platform/db/ADOBackend.h"

namespace {

// Lowercases byte by byte. Every name map here is keyed by this form, so table lookups ignore
// case.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Deleter that finalizes each prepared statement on every way out, including the throws in
// Prepare, Query and Execute.
struct TStatementCloser {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, TStatementCloser>;

// SQL NULL becomes an empty value; any other type is read as text, with its length taken after the
// conversion so embedded zero bytes stay.
TADOValue ColumnValue(sqlite3_stmt* s, int i) {
    if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
    const unsigned char* text = sqlite3_column_text(s, i);
    return std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(s, i));
}

// SQLite says only "unable to open database file" when the file's full path (folders and links
// resolved) leaves no room for its journal's name within the VFS's limit on a path; the
// cause, or "" when the path is short enough.
std::string TooLongCause(const std::string& path) {
    // realpath allocates its result; when it fails, the length of the path as given is used
    // instead.
    char* resolved = ::realpath(path.c_str(), nullptr);
    const std::size_t length = resolved ? std::strlen(resolved) : path.size();
    std::free(resolved);
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    constexpr std::size_t kJournalSuffix = 8;  // "-journal"
    // Example: mxPathname 512 and a resolved length of 510 give 518 > 512, so the message reports
    // at most 504 bytes.
    if (!vfs || vfs->mxPathname < 0 ||
        length + kJournalSuffix <= static_cast<std::size_t>(vfs->mxPathname))
        return {};
    return ": its full path is too long (" + std::to_string(length) +
           " bytes; SQLite opens paths of at most " +
           std::to_string(static_cast<std::size_t>(vfs->mxPathname) - kJournalSuffix) +
           " bytes)";
}

// One read-only connection per object. Each public call opens a TCallScope first, so the busy and
// progress handlers time that call.
class TSqliteBackend : public TADOBackend {
public:
    TSqliteBackend(const std::string& path, const TADOBounds& bounds)
        : FPath(path), FBounds(bounds) {
        // Checked before opening, so a missing path or a non-file gets its own message rather than
        // SQLite's.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw EADOError("Cannot open the SQLite database \"" + path +
                            "\": the file does not exist.");
        if (!S_ISREG(st.st_mode))
            throw EADOError("Cannot open the SQLite database \"" + path + "\": not a file.");
        int rc = sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open can still leave a handle, which is closed here; with no handle, the
            // message comes from the result code alone.
            std::string message = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
            sqlite3_close(FDb);
            FDb = nullptr;
            // Masking to the low byte lets extended CANTOPEN codes also get the path-length check.
            if ((rc & 0xff) == SQLITE_CANTOPEN) message += TooLongCause(path);
            throw EADOError("Cannot open the SQLite database \"" + path + "\": " + message + ".");
        }
        // A lock another program holds is waited for, and a statement runs, within the bound.
        sqlite3_busy_handler(FDb, &TSqliteBackend::Busy, this);
        sqlite3_progress_handler(FDb, 1000, &TSqliteBackend::Progress, this);
        // A file that is not a database opens without complaint; reading the schema tells.
        try {
            TCallScope call(*this);
            // The count is ignored; only whether the schema can be read matters.
            Query("select count(*) from sqlite_schema", [](sqlite3_stmt*) {});
        } catch (const EADOError& e) {
            sqlite3_close(FDb);
            FDb = nullptr;
            throw EADOError("Cannot open the SQLite database \"" + path +
                            "\": " + std::string(e.what()));
        }
    }

    // sqlite3_close_v2 defers the close while statements remain, where Close reports the failure
    // instead.
    ~TSqliteBackend() override {
        if (FDb) sqlite3_close_v2(FDb);
    }

    std::string Name() const override { return "SQLite"; }

    // When SQLite refuses, FDb is kept, so a later Close or the destructor can try again.
    void Close() override {
        if (!FDb) return;
        int rc = sqlite3_close(FDb);
        if (rc != SQLITE_OK)
            throw EADOError("Cannot close the SQLite database \"" + FPath +
                            "\": " + sqlite3_errmsg(FDb) + ".");
        FDb = nullptr;
    }

    TADORecordset Tables(const std::vector<TADOValue>& r) override {
        TCallScope call(*this);
        TADORecordset out;
        out.Fields = TablesRowsetFields();
        // A database has no catalogs or schemas here: restricting by them leaves nothing.
        if (r[tbCatalog] || r[tbSchema]) return out;
        auto add = [&](const std::string& name, const char* type) {
            if (r[tbName] && !SameTextIgnoringCase(*r[tbName], name)) return;
            if (r[tbType] && *r[tbType] != type) return;
            std::vector<TADOValue> row(tbColumnCount);
            row[tbName] = name;
            row[tbType] = std::string(type);
            out.Rows.push_back(std::move(row));
        };
        // sqlite_schema is added first, ahead of the rows the query returns.
        add("sqlite_schema", "SYSTEM TABLE");
        Query("select type, name from sqlite_schema where type in ('table', 'view')",
              [&](sqlite3_stmt* s) {
                  std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                  std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                  // Names beginning "sqlite_" in any case are reported as system tables or views.
                  bool internal = Lower(name).starts_with("sqlite_");
                  if (type == "view")
                      add(name, internal ? "SYSTEM VIEW" : "VIEW");
                  else
                      add(name, internal ? "SYSTEM TABLE" : "TABLE");
              });
        return out;
    }

    TADORecordset ForeignKeys(const std::vector<TADOValue>& r) override {
        TCallScope call(*this);
        TADORecordset out;
        out.Fields = ForeignKeysRowsetFields();
        // Any of positions 0, 1, 3 or 4 set gives an empty rowset; position 2 is matched against
        // parent tables and position 5 against child tables.
        if (r[0] || r[1] || r[3] || r[4]) return out;
        LoadKeys();
        const std::vector<size_t>* candidates = nullptr;
        std::vector<size_t> all;
        if (r[2] || r[5]) {
            // When both are set, the parent index narrows the rows and the loop below filters the
            // child table. Example: r[2] "A" and r[5] "B" yield FByPrimary["a"] rows whose child
            // table is B.
            const auto& index = r[2] ? FByPrimary : FByForeign;
            auto hit = index.find(Lower(r[2] ? *r[2] : *r[5]));
            if (hit == index.end()) return out;
            candidates = &hit->second;
        } else {
            all.resize(FKeys.size());
            for (size_t i = 0; i < all.size(); ++i) all[i] = i;
            candidates = &all;
        }
        for (size_t i : *candidates) {
            const std::vector<TADOValue>& row = FKeys[i];
            if (r[2] && !SameTextIgnoringCase(*row[fkPkTable], *r[2])) continue;
            if (r[5] && !SameTextIgnoringCase(*row[fkFkTable], *r[5])) continue;
            out.Rows.push_back(row);
        }
        return out;
    }

    // Prepares without stepping, so nothing runs; only column names and declared types are read.
    std::vector<TADOFieldDef> Describe(std::string_view text) override {
        TCallScope call(*this);
        TStatement s = Prepare(text, "describe the query");
        std::vector<TADOFieldDef> fields;
        for (int i = 0, n = sqlite3_column_count(s.get()); i < n; ++i)
            fields.push_back(FieldDef(s.get(), i));
        return fields;
    }

    TADORecordset Execute(std::string_view text, int maxRecords) override {
        TCallScope call(*this);
        TStatement s = Prepare(text, "run the query");
        if (!sqlite3_stmt_readonly(s.get()))
            throw EADOError(
                "Cannot run the query: it would change the database, and the "
                "connection only reads.");
        TADORecordset out;
        const int n = sqlite3_column_count(s.get());
        for (int i = 0; i < n; ++i) out.Fields.push_back(FieldDef(s.get(), i));
        // maxRecords of zero or less means no limit; otherwise stepping stops once that many rows
        // are held.
        while (maxRecords <= 0 || int(out.Rows.size()) < maxRecords) {
            int rc = sqlite3_step(s.get());
            if (rc == SQLITE_DONE) break;
            // A busy or interrupted step ends here, and Error names the bound when the clock ran
            // out.
            if (rc != SQLITE_ROW) throw Error("Cannot run the query");
            std::vector<TADOValue> row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) row.push_back(ColumnValue(s.get(), i));
            out.Rows.push_back(std::move(row));
        }
        return out;
    }

private:
    // The clock of the call that runs, for the busy and progress handlers.
    class TCallScope {
    public:
        // The clock starts here, so the bound covers the whole public call. FOutlasted is reset so
        // an earlier call's timeout does not shape this call's message.
        explicit TCallScope(TSqliteBackend& owner)
            : Owner(owner), Clock(owner.FBounds.Command, owner.FBounds.OnLongWait) {
            Owner.FClock = &Clock;
            Owner.FOutlasted = false;
        }
        // Clears without restoring any outer clock, so only one scope may be open at a time.
        ~TCallScope() { Owner.FClock = nullptr; }
        TCallScope(const TCallScope&) = delete;
        TCallScope& operator=(const TCallScope&) = delete;

    private:
        TSqliteBackend& Owner;
        TADOCallClock Clock;
    };

    // A lock another connection holds: waited for in short sleeps until the bound passes.
    static int Busy(void* self, int) {
        // Returning 0 makes SQLite give up with SQLITE_BUSY, and 1 makes it retry; sleeps of at
        // most 10 ms keep any overshoot of the bound small.
        auto* backend = static_cast<TSqliteBackend*>(self);
        TADOCallClock* clock = backend->FClock;
        if (!clock) return 0;
        clock->Tick();
        const std::chrono::milliseconds left = clock->Left();
        if (left.count() == 0) {
            backend->FOutlasted = true;
            return 0;
        }
        std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        return 1;
    }

    // Called every thousand steps of a statement: one that outlasts the bound is stopped.
    static int Progress(void* self) {
        // A nonzero return interrupts the statement, which then fails and reaches Error with
        // FOutlasted set.
        auto* backend = static_cast<TSqliteBackend*>(self);
        TADOCallClock* clock = backend->FClock;
        if (!clock) return 0;
        clock->Tick();
        if (!clock->Expired()) return 0;
        backend->FOutlasted = true;
        return 1;
    }

    // The timeout wording appears only while the call's scope is still open, since FClock must be
    // set.
    EADOError Error(const std::string& what) const {
        if (FOutlasted && FClock)
            return EADOError(what + ": the database file did not answer within " +
                             SecondsText(FClock->Bound()) + ": " + sqlite3_errmsg(FDb) + ".");
        return EADOError(what + ": " + sqlite3_errmsg(FDb) + ".");
    }

    // True when the declared type contains "int" in any case, such as INTEGER or BIGINT;
    // expressions have no declared type and give false.
    static TADOFieldDef FieldDef(sqlite3_stmt* s, int i) {
        const char* type = sqlite3_column_decltype(s, i);
        return {sqlite3_column_name(s, i), type && Lower(type).find("int") != std::string::npos};
    }

    // The statement is owned before rc is checked, so it is finalized on each throw. After the
    // first statement only whitespace and semicolons may follow; anything else, a comment
    // included, is refused.
    TStatement Prepare(std::string_view text, const char* what) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(FDb, text.data(), int(text.size()), &raw, &tail);
        TStatement s(raw);
        if (rc != SQLITE_OK) throw Error(std::string("Cannot ") + what);
        // Empty or blank text prepares with SQLITE_OK but no statement.
        if (!s) throw EADOError(std::string("Cannot ") + what + ": the text holds no statement.");
        for (const char* p = tail; p && p < text.data() + text.size(); ++p)
            if (!std::isspace(static_cast<unsigned char>(*p)) && *p != ';')
                throw EADOError(std::string("Cannot ") + what +
                                ": the text holds more than one statement.");
        return s;
    }

    template <class F>
    void Query(const char* sql, F&& each) {
        TStatement s = Prepare(sql, "read the schema");
        for (;;) {
            int rc = sqlite3_step(s.get());
            if (rc == SQLITE_DONE) return;
            if (rc != SQLITE_ROW) throw Error("Cannot read the schema");
            each(s.get());
        }
    }

    // Every foreign key of the database, rebuilt when the schema changed since the last read.
    void LoadKeys() {
        // An unchanged schema_version means the cache still holds; -1 is the value FKeysVersion
        // has while nothing is cached.
        long long version = -1;
        Query("pragma schema_version",
              [&](sqlite3_stmt* s) { version = sqlite3_column_int64(s, 0); });
        if (version == FKeysVersion) return;
        FKeys.clear();
        FByPrimary.clear();
        FByForeign.clear();
        // Marked stale before rebuilding, so a throw partway through forces a rebuild on the next
        // call.
        FKeysVersion = -1;

        // Maps each lowercased table name to its stored spelling, so a parent written in another
        // case is reported as declared.
        std::unordered_map<std::string, std::string> realNames;
        Query("select name from sqlite_schema where type = 'table'", [&](sqlite3_stmt* s) {
            std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            realNames.emplace(Lower(name), name);
        });
        // A key that names no parent columns references the parent's primary key; those are
        // read in one pass over all tables, only when such a key exists.
        std::vector<std::pair<size_t, int>> implicit;  // row, position in the key
        // Ordered by table, key id and position, so each key's columns are consecutive with rising
        // ordinals, as NameUnnamedForeignKeys needs for grouping.
        Query(
            "select m.name, f.id, f.seq, f.\"table\", f.\"from\", f.\"to\", f.on_update, "
            "f.on_delete from sqlite_schema as m, pragma_foreign_key_list(m.name) as f "
            "where m.type = 'table' order by m.rowid, f.id, f.seq",
            [&](sqlite3_stmt* s) {
                std::vector<TADOValue> row(fkColumnCount);
                std::string parent = *ColumnValue(s, 3);
                auto real = realNames.find(Lower(parent));
                if (real != realNames.end()) parent = real->second;
                const int seq = sqlite3_column_int(s, 2);
                row[fkPkTable] = parent;
                row[fkPkColumn] = ColumnValue(s, 5);
                // A key that names no parent column records its row and position, to be filled
                // from the parent's primary key.
                if (!row[fkPkColumn]) implicit.emplace_back(FKeys.size(), seq);
                row[fkFkTable] = ColumnValue(s, 0);
                row[fkFkColumn] = ColumnValue(s, 4);
                // seq counts from 0; the ordinal counts from 1.
                row[fkOrdinal] = std::to_string(seq + 1);
                row[fkUpdateRule] = ColumnValue(s, 6);
                row[fkDeleteRule] = ColumnValue(s, 7);
                FKeys.push_back(std::move(row));
            });
        if (!implicit.empty()) {
            std::unordered_map<std::string, std::vector<std::string>> primaryKeys;
            Query(
                "select m.name, p.name from sqlite_schema as m, pragma_table_info(m.name) as p "
                "where m.type = 'table' and p.pk > 0 order by m.rowid, p.pk",
                [&](sqlite3_stmt* s) {
                    // Ordering by p.pk lists primary key columns in key order. Example: primary
                    // key (a, b) maps seq 0 to a and seq 1 to b.
                    primaryKeys[Lower(*ColumnValue(s, 0))].push_back(*ColumnValue(s, 1));
                });
            for (auto [row, seq] : implicit) {
                auto hit = primaryKeys.find(Lower(*FKeys[row][fkPkTable]));
                // A parent with no primary key, or with fewer primary key columns than the key
                // has, leaves the column null.
                if (hit != primaryKeys.end() && seq < int(hit->second.size()))
                    FKeys[row][fkPkColumn] = hit->second[seq];
            }
        }
        TADORecordset named;
        named.Fields = ForeignKeysRowsetFields();
        // Passed through a recordset only because NameUnnamedForeignKeys takes one; the rows
        // return in the same order, so the indices built next match them.
        named.Rows = std::move(FKeys);
        NameUnnamedForeignKeys(named);
        FKeys = std::move(named.Rows);
        for (size_t i = 0; i < FKeys.size(); ++i) {
            FByPrimary[Lower(*FKeys[i][fkPkTable])].push_back(i);
            FByForeign[Lower(*FKeys[i][fkFkTable])].push_back(i);
        }
        // Set last, so only a complete rebuild counts as current.
        FKeysVersion = version;
    }

    std::string FPath;
    TADOBounds FBounds;
    // Non-null only while a TCallScope is alive.
    TADOCallClock* FClock = nullptr;
    bool FOutlasted = false;  // the call's bound passed while it waited or ran
    sqlite3* FDb = nullptr;
    long long FKeysVersion = -1;
    std::vector<std::vector<TADOValue>> FKeys;
    // Lowercased parent and child table names mapped to row indices in FKeys, valid until the next
    // rebuild.
    std::unordered_map<std::string, std::vector<size_t>> FByPrimary, FByForeign;
};

}  // namespace

// Throws EADOError when the file is missing, is not a regular file, cannot be opened, or has no
// readable schema.
std::unique_ptr<TADOBackend> OpenSqliteBackend(const std::string& path, const TADOBounds& bounds) {
    return std::make_unique<TSqliteBackend>(path, bounds);
}
