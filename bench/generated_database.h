// A database file the benchmarks make once per process from a schema script, in a temporary
// folder that goes when the process ends.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The path of the SQLite file made from sql (run in one transaction); aborts when it fails.
inline std::string MakeGeneratedDatabase(const std::string& fileName, const std::string& sql) {
    std::string dir = (std::filesystem::temp_directory_path() / "tessaly-bench-XXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    const std::string file = dir + "/" + fileName;
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    if (sqlite3_exec(db, ("begin;" + sql + "commit;").c_str(), nullptr, nullptr, nullptr) !=
        SQLITE_OK)
        std::abort();
    sqlite3_close(db);
    // Every folder made goes when the process ends.
    struct TFolders {
        std::vector<std::string> Paths;
        ~TFolders() {
            for (const std::string& path : Paths) {
                std::error_code ignored;
                std::filesystem::remove_all(path, ignored);
            }
        }
    };
    static TFolders folders;
    folders.Paths.push_back(dir);
    return file;
}
