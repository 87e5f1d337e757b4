// Tests of the registration tool: it is started as a program, as the installer starts it, on the
// test module, with the registry store in a temporary folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"

extern char** environ;

using namespace tessaly::registry;

namespace {

constexpr const char* kClsid = "CLSID\\{7E3A1C52-4B9D-4F0E-9A61-2D5C8B7F3E10}";

struct ToolRun {
    int exitCode = -1;
    std::string out, err;
};

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Regsvr32Test : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaly-rs-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        ::setenv("TESSALY_REGISTRY_DIR", (dir_ / "reg").c_str(), 1);
        ::unsetenv("TESSALY_TEST_MODULE_FAIL");
    }
    void TearDown() override {
        ::unsetenv("TESSALY_TEST_MODULE_FAIL");
        std::filesystem::remove_all(dir_);
    }

    ToolRun Start(std::vector<std::string> args) {
        args.insert(args.begin(), REGSVR32_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ToolRun r;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        r.out = Slurp(out);
        r.err = Slurp(err);
        return r;
    }

    Registry Reg() { return Registry(dir_ / "reg"); }

    std::filesystem::path dir_;
};

TEST_F(Regsvr32Test, RegistersAndUnregistersTheModule) {
    ToolRun r = Start({"/s", TEST_MODULE_PATH});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Reg().GetString(Root::ClassesRoot, std::string(kClsid) + "\\InprocServer32", ""),
              std::string(TEST_MODULE_PATH));

    r = Start({"/u", TEST_MODULE_PATH});  // not silent: says what it did
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("DllUnregisterServer"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("succeeded"), std::string::npos) << r.out;
    EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, kClsid));
    EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, "Tessaly.TestModule"));
}

TEST_F(Regsvr32Test, FailuresExitNonZeroWithAMessageEvenWhenSilent) {
    struct Case {
        const char* id;
        std::vector<std::string> args;
        const char* failEnv;
        int exitCode;
        const char* message;
    };
    const std::string missing = (dir_ / "missing.ocx").string();
    const Case cases[] = {
        {"no-module", {"/s"}, nullptr, 1, "Usage"},
        {"two-modules", {"/s", TEST_MODULE_PATH, TEST_MODULE_PATH}, nullptr, 1, "Usage"},
        {"missing-file", {"/s", missing}, nullptr, 3, "failed to load"},
        {"no-entry", {"/s", NO_ENTRY_MODULE_PATH}, nullptr, 4, "DllRegisterServer was not found"},
        {"register-fails", {"/s", TEST_MODULE_PATH}, "register", 5, "0x80004005"},
        {"unregister-fails", {"/U", "-S", TEST_MODULE_PATH}, "unregister", 5,
         "DllUnregisterServer in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.failEnv) ::setenv("TESSALY_TEST_MODULE_FAIL", c.failEnv, 1);
        else ::unsetenv("TESSALY_TEST_MODULE_FAIL");
        ToolRun r = Start(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, "CLSID"));
    }
}

// A module file cut short (an interrupted copy) is refused before the dynamic loader maps it,
// which would end the tool with SIGBUS; so is a file that is no ELF object at all.
TEST_F(Regsvr32Test, RefusesAModuleFileThatIsCutShort) {
    const std::filesystem::path whole = TESSALY_OCX_PATH;
    struct Case {
        const char* id;
        std::uintmax_t keep;
        const char* message;
    };
    const Case cases[] = {
        // The module's first loadable segment (its symbols) is larger than that.
        {"cut-in-a-segment", 128 * 1024, "the file is cut short: loadable segment 0"},
        {"cut-in-the-header", 40, "the file is cut short: the ELF header"},
        {"empty", 0, "not an ELF object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::filesystem::path cut = dir_ / "cut.ocx";
        std::filesystem::copy_file(whole, cut, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(cut, c.keep);
        ToolRun r = Start({"/s", cut.string()});
        EXPECT_EQ(r.exitCode, 3) << "a signal reads as -1";
        EXPECT_NE(r.err.find("failed to load: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(Reg().KeyExists(Root::ClassesRoot, "CLSID"));
    }
}

// A module on the COM runtime leaves the cause of its failure as error information; the tool
// prints it beside the code.
TEST_F(Regsvr32Test, PrintsTheCauseAModuleGivesForItsFailure) {
    // A registry folder below a plain file cannot be made.
    std::ofstream(dir_ / "plain-file") << "x";
    ::setenv("TESSALY_REGISTRY_DIR", (dir_ / "plain-file" / "reg").c_str(), 1);
    ToolRun r = Start({"/s", TESSALY_OCX_PATH});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_NE(r.err.find("DllRegisterServer in \"" TESSALY_OCX_PATH "\" failed: cannot create "
                         "registry folder " +
                         (dir_ / "plain-file" / "reg").string() +
                         ": Not a directory. Return "
                         "code was: 0x80004005\n"),
              std::string::npos)
        << r.err;
}

TEST_F(Regsvr32Test, AFailedUnregistrationKeepsTheRegistration) {
    ASSERT_EQ(Start({"/s", TEST_MODULE_PATH}).exitCode, 0);
    ::setenv("TESSALY_TEST_MODULE_FAIL", "unregister", 1);
    EXPECT_EQ(Start({"/u", "/s", TEST_MODULE_PATH}).exitCode, 5);
    EXPECT_TRUE(Reg().KeyExists(Root::ClassesRoot, kClsid));
}

}  // namespace
