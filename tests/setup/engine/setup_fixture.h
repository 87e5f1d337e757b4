// A throw-away world for installer tests: temporary registry, XDG folders, install root, menu
// folder and log folder, with the environment pointed at them so the tools the engine starts
// (the registration tool and the module it loads) use the same registry.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

    std::filesystem::path root_;
    tessaly::setup::InstallEnvironment env_;
};
