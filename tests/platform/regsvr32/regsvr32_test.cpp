// Tests of the registration tool: it is started as a program, as the installer starts it, on the
// test module, with the registry store in a temporary folder.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/damaged_store.h"

extern char** environ;

using namespace tessaly::registry;

namespace {

constexpr const char* kClsid = "CLSID\\{7E3A1C52-4B9D-4F0E-9A61-2D5C8B7F3E10}";

struct ToolRun {
    int exitCode = -1;  // -1 when a signal ended the tool
    int signal = 0;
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

    // Runs the tool; extraEnv ("NAME=value") is added to the test's own environment, in place
    // of a variable of the same name.
    ToolRun Start(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
        args.insert(args.begin(), REGSVR32_PATH);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (char** e = environ; *e; ++e) {
            const std::string_view entry(*e);
            const bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const auto& x) {
                return entry.substr(0, entry.find('=') + 1) == x.substr(0, x.find('=') + 1);
            });
            if (!replaced) envp.push_back(*e);
        }
        for (auto& e : extraEnv) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ToolRun r;
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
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

// A registry file that damage left unreadable, for registration and unregistration of the
// control: refused with the file, the line and the cause, an error exit code, and the file
// unchanged to the byte (the other programs' keys in it, and the control's, are all still there).
TEST_F(Regsvr32Test, ADamagedRegistryFileIsRefusedAndKeptToTheByte) {
    const std::filesystem::path file = dir_ / "reg" / "HKEY_CLASSES_ROOT.reg";
    Reg().SetString(Root::ClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}", "",
                    "someone else's class");
    const std::string unregistered = Slurp(file);
    ASSERT_EQ(Start({"/s", TESSALY_OCX_PATH}).exitCode, 0);
    const std::string registered = Slurp(file);
    const struct {
        const char* id;
        std::vector<std::string> args;
        const std::string& whole;
    } actions[] = {
        {"register", {"/s", TESSALY_OCX_PATH}, unregistered},
        {"unregister", {"/u", "/s", TESSALY_OCX_PATH}, registered},
    };
    for (const auto& action : actions)
        for (const auto& damage : damaged_store::Damages()) {
            SCOPED_TRACE(std::string(action.id) + " over " + damage.id);
            const std::string damaged = damage.make(action.whole);
            std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
            const ToolRun r = Start(action.args);
            EXPECT_EQ(r.exitCode, 5) << r.err;
            const std::string where = file.string() + " at line " +
                                      std::to_string(damaged_store::LineOf(damage, damaged)) + ": ";
            EXPECT_NE(r.err.find(where), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(damage.cause), std::string::npos) << r.err;
            EXPECT_EQ(Slurp(file), damaged) << "the damaged file was written over";
        }
}

// The registry files of a store by name, and the other names in its folder.
struct StoreFiles {
    std::map<std::string, std::string> files;
    std::vector<std::string> others;  // temporaries and anything else but the lock
};

StoreFiles ReadStore(const std::filesystem::path& dir) {
    StoreFiles s;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".reg") && name[0] != '.')
            s.files[name] = Slurp(e.path());
        else if (name != ".lock")
            s.others.push_back(name);
    }
    return s;
}

void RestoreStore(const std::filesystem::path& dir, const StoreFiles& state) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (const auto& [name, text] : state.files)
        std::ofstream(dir / name, std::ios::binary) << text;
}

// The control module's registration and unregistration killed before each step of their writes
// in turn (every write, sync, rename and removal of a file): each registry file is then wholly
// as it was or wholly as it will be, never a part-registered control; the next run finishes
// the change and leaves no temporary behind.
TEST_F(Regsvr32Test, AKilledRegistrationLeavesEachRegistryFileWholeBeforeOrAfter) {
    const std::filesystem::path store = dir_ / "reg";
    // Someone else's entries, under the root the module writes and under another.
    Reg().SetString(Root::ClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}", "",
                    "someone else's class");
    Reg().SetString(Root::CurrentUser, "Software\\Other", "Setting", "kept");
    const StoreFiles unregistered = ReadStore(store);
    ASSERT_EQ(Start({"/s", TESSALY_OCX_PATH}).exitCode, 0);
    const StoreFiles registered = ReadStore(store);
    ASSERT_NE(registered.files.at("HKEY_CLASSES_ROOT.reg"),
              unregistered.files.at("HKEY_CLASSES_ROOT.reg"));

    // A sanitizer runtime wants to come first among preloaded libraries; here it comes second.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                                    (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
    const struct {
        const char* id;
        std::vector<std::string> args;
        const StoreFiles& before;
        const StoreFiles& after;
    } actions[] = {
        {"register", {"/s", TESSALY_OCX_PATH}, unregistered, registered},
        {"unregister", {"/u", "/s", TESSALY_OCX_PATH}, registered, unregistered},
    };
    for (const auto& action : actions) {
        int kills = 0;
        for (int step = 1;; ++step) {
            SCOPED_TRACE(std::string(action.id) + " killed at step " + std::to_string(step));
            ASSERT_LT(step, 1000) << "the tool never ran to its end";
            RestoreStore(store, action.before);
            const ToolRun killed =
                Start(action.args, {"LD_PRELOAD=" KILL_AT_STEP_PATH,
                                    "TESSALY_KILL_AT_STEP=" + std::to_string(step), asanOptions});
            const StoreFiles now = ReadStore(store);
            if (killed.signal != SIGKILL) {
                // Past the last step: the run went through untouched.
                EXPECT_EQ(killed.exitCode, 0) << killed.err;
                EXPECT_EQ(now.files, action.after.files);
                EXPECT_EQ(now.others, std::vector<std::string>{});
                break;
            }
            ++kills;
            for (const auto& [name, text] : now.files) {
                SCOPED_TRACE(name);
                const auto was = action.before.files.find(name);
                const auto willBe = action.after.files.find(name);
                EXPECT_TRUE((was != action.before.files.end() && text == was->second) ||
                            (willBe != action.after.files.end() && text == willBe->second))
                    << "neither as it was nor as it will be:\n" << text;
            }
            for (const auto& [name, text] : action.before.files)
                EXPECT_TRUE(now.files.count(name)) << name << " is gone";

            // The next run takes the lock, which proves the killed one no longer writes.
            const ToolRun again = Start(action.args);
            EXPECT_EQ(again.exitCode, 0) << again.err;
            const StoreFiles next = ReadStore(store);
            EXPECT_EQ(next.files, action.after.files);
            EXPECT_EQ(next.others, std::vector<std::string>{}) << "a temporary was left";
        }
        // Every step of a safe write: the temporary written, synced, renamed, the folder synced.
        EXPECT_GE(kills, 4) << action.id;
    }
}

}  // namespace
