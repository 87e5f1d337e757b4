// The engine's tests in a throw-away world (SetupWorld) with the install and menu folders the
// defaults give, one run as the wizard makes it, and views of what a run left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "setup/engine/Compile.h"
#include "setup/engine/Manifest.h"
#include "setup_fixture.h"

// The class the registration test module registers.
constexpr const char* kTestClsid = "CLSID\\{7E3A1C52-4B9D-4F0E-9A61-2D5C8B7F3E10}";

// Everything under `dir`, as sorted relative paths ("/" after folders), links not followed.
inline std::vector<std::string> Tree(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), dir).string() +
                      (it->is_directory() && !it->is_symlink() ? "/" : ""));
    std::sort(out.begin(), out.end());
    return out;
}

inline std::vector<std::string> FilesOnly(const std::vector<std::string>& tree) {
    std::vector<std::string> out;
    for (const auto& t : tree)
        if (t.back() != '/') out.push_back(t);
    return out;
}

class EngineWorld : public SetupWorld {
protected:
    void SetUp() override {
        SetupWorld::SetUp();
        installDir_ = root_ / "programs" / "Dorvane" / "Tessaly ActiveX";
        menuDir_ = env_.programsPath / "Dorvane" / "Tessaly ActiveX Edition";
    }

    // One run as the wizard does it; returns the user-visible lines.
    std::vector<std::string> RunMode(tessaly::setup::TInstallData& data, int mode) {
        data.Mode = mode;
        std::vector<std::string> shown;
        last_ = tessaly::setup::RunCopy(
            data, [&](const std::string& line, bool&) { shown.push_back(line); });
        EXPECT_EQ(last_.logFileError, "");
        return shown;
    }

    std::unique_ptr<tessaly::setup::TInstallData> State() {
        return std::make_unique<tessaly::setup::TInstallData>(env_, std::vector<std::string>{});
    }

    std::vector<std::string> InstallOnce() {
        auto d = State();
        auto shown = RunMode(*d, d->Mode);
        EXPECT_TRUE(d->Succeeded) << ::testing::PrintToString(last_.log);
        return shown;
    }

    // An installation is recorded as older than the package, so the next run is an update.
    void MakeOlder() {
        Reg().SetString(tessaly::registry::Root::LocalMachine, tessaly::setup::kRegistryKey,
                        "InstalledVersion", "2.3.0 Standard");
    }

    void ExpectNothingInstalled() {
        namespace fs = std::filesystem;
        using tessaly::registry::Root;
        EXPECT_FALSE(fs::exists(installDir_)) << ::testing::PrintToString(Tree(root_ / "programs"));
        EXPECT_FALSE(fs::exists(root_ / "programs" / "Dorvane"));
        EXPECT_EQ(Tree(env_.programsPath), std::vector<std::string>{});
        EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, tessaly::setup::kRegistryKey));
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kTestClsid));
    }

    std::filesystem::path installDir_, menuDir_;
    tessaly::setup::CopyOutcome last_;
};
