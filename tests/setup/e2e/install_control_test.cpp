// The installer with the shipping package, end to end: a new installation places the control
// module, its runtime, the host program and the demo database, and registers the module; the
// installed host then creates the control from those registry entries and uses it on the
// installed demo database. Update and reinstall replace and register again, uninstall takes
// it all away; a file of the user's in the install folder survives every step.
#include <gmock/gmock.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../../platform/shell/desktop_exec_reader.h"
#include "activex/TessalyXControls_TLB.h"
#include "platform/registry/Registry.h"
#include "setup/engine/Compile.h"
#include "setup/engine/InstallData.h"

extern char** environ;

using namespace tessaly::setup;
using tessaly::registry::Registry;
using tessaly::registry::Root;
using tessaly::shell::desktop_test::ReadExecOfEntry;
namespace fs = std::filesystem;

namespace {

// The engine's modes.
constexpr int imNew = 0, imUpdate = 1, imReinstall = 2, imUninstall = 3;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// Every key and value under HKEY_CLASSES_ROOT, sorted, one a line (values with their text).
void DumpKey(const Registry& reg, const std::string& key, std::string& out) {
    out += key + "\n";
    std::vector<std::string> values = reg.ValueNames(Root::ClassesRoot, key);
    std::sort(values.begin(), values.end());
    for (const std::string& v : values)
        out += "  " + (v.empty() ? std::string("@") : v) + " = " +
               reg.GetString(Root::ClassesRoot, key, v).value_or("<not text>") + "\n";
    std::vector<std::string> subs = reg.SubKeys(Root::ClassesRoot, key);
    std::sort(subs.begin(), subs.end());
    for (const std::string& s : subs) DumpKey(reg, key.empty() ? s : key + "\\" + s, out);
}

class InstallControl : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tessaly-e2e-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        ::setenv("TESSALY_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
        ::unsetenv("TESSALY_TEST_MODULE_FAIL");
        env_.packageDir = TESSALY_PACKAGE_DIR;
        // A quote in the install path: the shortcuts, the registration and the sample project
        // built against the installation must all take it.
        env_.installRoot = root_ / "the \"programs\"";
        env_.programsPath = root_ / "data" / "applications";
        env_.logDir = root_ / "state" / "tessaly";
        env_.registryDir = root_ / "registry";
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path InstallDir() const { return env_.installRoot / "Dorvane" / "Tessaly ActiveX"; }
    fs::path MenuDir() const { return env_.programsPath / "Dorvane" / "Tessaly ActiveX Edition"; }
    Registry Reg() const { return Registry(env_.registryDir); }

    // One run of the engine in the given mode, as the wizard and the command line make it.
    void Run(int mode) {
        TInstallData data(env_, {});
        data.Mode = mode;
        CopyOutcome outcome = RunCopy(data, [](const std::string&, bool&) {});
        ASSERT_TRUE(data.Succeeded) << ::testing::PrintToString(outcome.log);
    }

    // The control's keys, with the install folder written as <INSTALL>.
    std::string ClassesDump() const {
        std::string out;
        for (std::string key : Reg().SubKeys(Root::ClassesRoot, "")) DumpKey(Reg(), key, out);
        return Replaced(out, InstallDir().string(), "<INSTALL>");
    }

    std::vector<std::string> Shortcuts() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(MenuDir(), ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // A program run offscreen, as a desktop would start it; its exit code and output.
    int RunOffscreen(std::vector<std::string> args, std::string& out) {
        const fs::path outFile = root_ / "program.out";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                v.rfind("LD_LIBRARY_PATH=", 0) == 0)
                continue;
            env.push_back(v);
        }
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_RUNTIME_DIR=" + (root_ / "runtime").string());
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&files, 2, outFile.c_str(), O_WRONLY | O_APPEND, 0600);
        pid_t pid = 0;
        int status = -1;
        if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) == 0)
            waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&files);
        out = Slurp(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The installed host, offscreen, on the installed demo database; its exit code and output.
    int RunInstalledHost(const fs::path& shot, std::string& out) {
        return RunOffscreen(
            {(InstallDir() / "tessaly-host").string(), "--database",
             (InstallDir() / "Demos" / "tessaly_demo.db").string(), "--sql",
             "select c.name, o.order_id from customers c inner join orders o on o.customer_id = "
             "c.customer_id",
             "--size", "900x600", "--screenshot", shot.string(), "--print-sql"},
            out);
    }

    void ExpectInstalledAndWorking(const std::string& step) {
        SCOPED_TRACE(step);
        for (const char* file : {"TessalyXControls.ocx", "libtessaly_com.so", "tessaly-host",
                                 "Demos/tessaly_demo.db", "Demos/demo-statement.sql", "Help/DuROD.html"})
            EXPECT_TRUE(fs::is_regular_file(InstallDir() / file)) << file;
        EXPECT_EQ(Shortcuts().size(), 9u);
        EXPECT_EQ(Reg().GetString(Root::LocalMachine, kRegistryKey, "InstallDir").value_or(""),
                  InstallDir().string());

        // The registration the engine ran points into the install folder.
        const std::string dump = ClassesDump();
        const fs::path golden = fs::path(TESSALY_GOLDEN_DIR) / "control_keys.txt";
        if (std::getenv("TESSALY_UPDATE_GOLDEN")) std::ofstream(golden, std::ios::binary) << dump;
        EXPECT_EQ(dump, Slurp(golden)) << "after " << step;

        std::string out;
        const fs::path shot = root_ / ("host-" + step + ".png");
        ASSERT_EQ(RunInstalledHost(shot, out), 0) << out;
        EXPECT_NE(out.find("SQL:\nSelect c.name, o.order_id From customers c Inner Join orders o "
                           "On o.customer_id = c.customer_id\n"),
                  std::string::npos)
            << out;
        const QImage image(QString::fromStdString(shot.string()));
        EXPECT_EQ(image.size(), QSize(900, 600));
        // For a person to look at.
        fs::copy_file(shot, fs::current_path() / ("installed_host_" + step + ".png"),
                      fs::copy_options::overwrite_existing);
        EXPECT_EQ(Slurp(InstallDir() / "my notes.txt"), "mine");
    }

    fs::path root_;
    InstallEnvironment env_;
};

TEST_F(InstallControl, InstallsRegistersRunsUpdatesReinstallsAndRemoves) {
    // The user's file goes in after the first installation: a new installation into a folder
    // holding foreign files is refused.
    Run(imNew);
    std::ofstream(InstallDir() / "my notes.txt") << "mine";
    ExpectInstalledAndWorking("new");

    // An update over an older recorded version, then a reinstall of the same version.
    Reg().SetString(Root::LocalMachine, kRegistryKey, "InstalledVersion", "1.0.0.0 Standard Edition");
    const auto moduleBefore = fs::last_write_time(InstallDir() / "TessalyXControls.ocx");
    Run(imUpdate);
    ExpectInstalledAndWorking("update");
    Run(imReinstall);
    ExpectInstalledAndWorking("reinstall");
    EXPECT_GE(fs::last_write_time(InstallDir() / "TessalyXControls.ocx"), moduleBefore);

    Run(imUninstall);
    EXPECT_EQ(ClassesDump(), "") << "no key of the control is left";
    EXPECT_FALSE(Reg().KeyExists(Root::LocalMachine, kRegistryKey));
    EXPECT_FALSE(fs::exists(MenuDir()));
    // Exactly what was placed is gone: the user's file and the folder holding it stay.
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(env_.installRoot))
        left.push_back(fs::relative(e.path(), env_.installRoot).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Dorvane", "Dorvane/Tessaly ActiveX",
                                              "Dorvane/Tessaly ActiveX/my notes.txt"}));
}

TEST_F(InstallControl, EveryShortcutOpensSomethingRealOfTheInstallation) {
    Run(imNew);
    std::set<std::string> statements;
    for (const ShortcutSpec& s : kShortcuts) {
        SCOPED_TRACE(s.name);
        std::string file(s.name);
        file.replace(file.size() - 4, 4, ".desktop");
        std::vector<std::string> exec = ReadExecOfEntry(Slurp(MenuDir() / file));
        ASSERT_FALSE(exec.empty());
        if (s.kind == ShortcutKind::HostDemo) {
            // The entry's own command line, told to picture the window and end.
            const fs::path shot = root_ / (file + ".png");
            std::vector<std::string> args = exec;
            args.insert(args.end(), {"--size", "900x600", "--screenshot", shot.string(),
                                     "--print-sql"});
            std::string out;
            ASSERT_EQ(RunOffscreen(args, out), 0) << out;
            const std::size_t at = out.find("SQL:\nSelect ");
            ASSERT_NE(at, std::string::npos) << out;
            statements.insert(out.substr(at, out.find('\n', at + 5) - at));
            EXPECT_EQ(QImage(QString::fromStdString(shot.string())).size(), QSize(900, 600));
        } else if (s.kind == ShortcutKind::Open) {
            EXPECT_TRUE(fs::is_regular_file(exec[1])) << exec[1];
        }
    }
    EXPECT_EQ(statements.size(), 3u) << "each compiled demo shows its own statement";

    // The help page describes every property, method and event of the control.
    const std::string help = Slurp(InstallDir() / "Help" / "DuROD.html");
    for (const char* type : {"ITessalyX", "ITessalyXEvents"})
        for (const TMemberDesc& m : TessalyXType(type).Members)
            EXPECT_NE(help.find("id=\"" + std::string(type) + "." + std::string(m.Name) + "\""),
                      std::string::npos)
                << type << "." << m.Name;

    // The sample project builds against the installed control and runs it.
    const fs::path project = InstallDir() / "Demos" / "ContainerDemo";
    const fs::path build = root_ / "sample-build";
    std::string out;
    ASSERT_EQ(RunOffscreen({TESSALY_CMAKE, "-S", project.string(), "-B", build.string(), "-G",
                            "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                            "-DCMAKE_CXX_FLAGS=" + std::string(TESSALY_SAMPLE_CXX_FLAGS)},
                           out),
              0)
        << out;
    ASSERT_EQ(RunOffscreen({TESSALY_CMAKE, "--build", build.string(), "-j", "2"}, out), 0) << out;
    ASSERT_EQ(RunOffscreen({(build / "container-demo").string(), "--print-sql"}, out), 0) << out;
    EXPECT_NE(out.find("SQL:\nSelect c.name, o.order_id, o.ordered_on From customers c Inner Join "
                       "orders o On o.customer_id = c.customer_id\n"),
              std::string::npos)
        << out;
    Run(imUninstall);
}

}  // namespace
