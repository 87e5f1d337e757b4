// What the data-layer and metadata-provider tests share: the ODBC drivers registered through a
// temporary odbcinst.ini (nothing depends on the machine's ODBC set-up), a private PostgreSQL
// server started from scripts/pg-test-server and stopped again, and the three test databases,
// each holding the demo shop: SQLite through its C API, SQLite through ODBC, PostgreSQL
// through ODBC.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace dbtest {

// Runs a program with an argument vector (no shell) and returns its exit status.
inline int Run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::filesystem::path MakeTempDir(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / stem).string() + "XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// Registers the drivers "SQLite3" and "PostgreSQL" for this process only. Call before the first
// ODBC connection.
inline void RegisterOdbcDrivers() {
    static std::filesystem::path* dir = nullptr;
    if (dir) return;
    dir = new std::filesystem::path(MakeTempDir("tessaly-odbc-"));
    std::ofstream ini(*dir / "odbcinst.ini");
    ini << "[SQLite3]\nDriver=" << TESSALY_SQLITE_ODBC_DRIVER << "\n\n"
        << "[PostgreSQL]\nDriver=" << TESSALY_POSTGRES_ODBC_DRIVER << "\n";
    ini.close();
    std::ofstream(*dir / "odbc.ini").close();
    setenv("ODBCSYSINI", dir->c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (*dir / "odbc.ini").c_str(), 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*dir, ignored);
    });
}

// A PostgreSQL server in a temporary folder holding the demo database "shop", with the given
// SQL scripts run after the demo's own.
class TPostgresServer {
public:
    void Start(const std::vector<std::string>& extraScripts = {}) {
        Dir = MakeTempDir("tessaly-pg-");
        Started = true;
        std::vector<std::string> argv = {TESSALY_PG_SCRIPT, "start", Dir.string(), "shop",
                                         TESSALY_SOURCE_DIR "/resources/demo/shop_postgres.sql"};
        argv.insert(argv.end(), extraScripts.begin(), extraScripts.end());
        int rc = Run(argv);
        if (rc != 0)
            throw std::runtime_error("the PostgreSQL test server did not start (exit " +
                                     std::to_string(rc) + ")");
    }
    // Stops the server and keeps its data: a client's connection to it breaks.
    void Halt() { Run({TESSALY_PG_SCRIPT, "stop", Dir.string()}); }
    // Starts a halted server again on the same data.
    void Resume() {
        if (Run({TESSALY_PG_SCRIPT, "resume", Dir.string()}) != 0)
            throw std::runtime_error("the PostgreSQL test server did not start again");
    }
    // Freezes the server's processes: connections stay open, and nothing is answered.
    void Pause() {
        if (Run({TESSALY_PG_SCRIPT, "pause", Dir.string()}) != 0)
            throw std::runtime_error("the PostgreSQL test server could not be paused");
    }
    void Unpause() {
        if (Run({TESSALY_PG_SCRIPT, "unpause", Dir.string()}) != 0)
            throw std::runtime_error("the PostgreSQL test server could not go on");
    }
    // Lets a paused server go on after the given time unless the owner does first, so a call
    // that waits without a bound ends the test with a failure rather than hanging it.
    class TPauseWatch {
    public:
        TPauseWatch(TPostgresServer& server, std::chrono::seconds after)
            : Thread([this, &server, after] {
                  std::unique_lock<std::mutex> lock(Mutex);
                  if (!Ended.wait_for(lock, after, [this] { return Done; })) server.Unpause();
              }) {}
        ~TPauseWatch() {
            {
                std::lock_guard<std::mutex> lock(Mutex);
                Done = true;
            }
            Ended.notify_all();
            Thread.join();
        }

    private:
        std::mutex Mutex;
        std::condition_variable Ended;
        bool Done = false;
        std::thread Thread;
    };
    void Stop() {
        if (!Started) return;
        Started = false;
        Run({TESSALY_PG_SCRIPT, "stop", Dir.string()});
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    ~TPostgresServer() { Stop(); }
    std::string ConnectionString(const std::string& database = "shop") const {
        return "Provider=MSDASQL;Driver=PostgreSQL;Servername=" + Dir.string() +
               ";Port=5432;Database=" + database + ";User ID=tessaly";
    }
    std::filesystem::path Dir;
    bool Started = false;
};

// A private copy of the demo database the build made, so a fault that writes cannot spoil
// the build's file for other tests.
inline std::string DemoDatabase() {
    // Never destroyed, so the clean-up at exit can still read it.
    static const std::string* const copy = [] {
        std::filesystem::path dir = MakeTempDir("tessaly-demo-");
        std::filesystem::copy_file(TESSALY_DEMO_DATABASE, dir / "shop.db");
        auto* path = new std::string((dir / "shop.db").string());
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(DemoDatabase()).parent_path(),
                                        ignored);
        });
        return path;
    }();
    return *copy;
}

struct TTestDatabase {
    std::string Id;
    std::string ConnectionString;
    // Whether object names carry a schema ("public", "stock").
    bool HasSchemas = false;
};

inline std::string SqliteConnectionString() { return "Data Source=" + DemoDatabase(); }
inline std::string SqliteOdbcConnectionString() {
    return "Driver=SQLite3;Database=" + DemoDatabase() + ";NoCreat=1";
}

inline std::vector<TTestDatabase> SqliteDatabases() {
    return {{"sqlite", SqliteConnectionString(), false},
            {"sqlite_odbc", SqliteOdbcConnectionString(), false}};
}

}  // namespace dbtest
