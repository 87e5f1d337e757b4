// A throw-away world for installer tests: temporary registry, XDG folders, install root, menu
// folder and log folder, with the environment pointed at them so the tools the engine starts
// (the registration tool and the module it loads) use the same registry.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "setup/engine/InstallData.h"

class SetupWorld : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaly-setup-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        ::setenv("TESSALY_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::unsetenv("TESSALY_TEST_MODULE_FAIL");
        env_.packageDir = TESSALY_PACKAGE_DIR;
        env_.installRoot = root_ / "programs";
        env_.programsPath = root_ / "data" / "applications";
        env_.logDir = root_ / "state" / "tessaly";
        env_.registryDir = root_ / "registry";
    }
    void TearDown() override {
        ::unsetenv("TESSALY_TEST_MODULE_FAIL");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    tessaly::registry::Registry Reg() const { return tessaly::registry::Registry(env_.registryDir); }

    static std::string Slurp(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Write(const std::filesystem::path& p, const std::string& text) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }

    // Everything under `dir` (the folder itself included), never following a link: each
    // entry's path, kind, bytes or link target, and modification and change times to the
    // nanosecond. Two equal snapshots mean nothing there was written, moved or replaced.
    static std::string Snapshot(const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        std::vector<std::string> lines;
        auto note = [&](const fs::path& p) {
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) {
                lines.push_back(p.string() + " missing");
                return;
            }
            std::string what = S_ISLNK(st.st_mode)  ? "link " + fs::read_symlink(p).string()
                               : S_ISDIR(st.st_mode) ? std::string("folder")
                                                     : "file " + Slurp(p);
            lines.push_back(p.string() + " " + what + " m" + std::to_string(st.st_mtim.tv_sec) +
                            "." + std::to_string(st.st_mtim.tv_nsec) + " c" +
                            std::to_string(st.st_ctim.tv_sec) + "." +
                            std::to_string(st.st_ctim.tv_nsec));
        };
        note(dir);
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            note(it->path());
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }

    // The files the test package's archive holds, as relative paths, sorted.
    static std::vector<std::string> ArchiveFiles() {
        std::string cmd = "tar -tzf '" + std::string(TESSALY_PACKAGE_DIR) + "/data.arc'";
        std::vector<std::string> files;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[4096];
            while (::fgets(buf, sizeof buf, p)) {
                std::string line(buf);
                if (!line.empty() && line.back() == '\n') line.pop_back();
                if (!line.empty() && line.back() != '/') files.push_back(line);  // not a folder
            }
            ::pclose(p);
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    std::filesystem::path root_;
    tessaly::setup::InstallEnvironment env_;
};
