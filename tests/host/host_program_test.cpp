// The host program as a user or a script starts it: a child process, offscreen, on the demo
// database, with the control registered by the registration tool into a private registry.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct TRun {
    int Exit = -1;
    std::string Out, Err;
};

// A regular file's text; "" for anything else (a FIFO would block the test).
std::string ReadFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return {};
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private folder with a registry, a runtime folder and room for outputs.
class HostProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/tessaly-host-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        Root = dir;
        fs::create_directories(Root / "registry");
        fs::create_directories(Root / "runtime");
        fs::permissions(Root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const TRun reg = Start({TESSALY_REGSVR32_PATH, "/s", TESSALY_OCX_PATH});
        ASSERT_EQ(reg.Exit, 0) << reg.Err;
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }

    // Runs a program with the private registry and the offscreen platform; registry may name
    // another registry folder, and user a user the program runs as (with a runtime folder and a
    // home of its own below the test's folder).
    static TRun Start(std::vector<std::string> args, const fs::path& registry = {},
                      const struct passwd* user = nullptr,
                      const std::vector<std::string>& extraEnv = {}) {
        const fs::path out = Root / "stdout.txt", err = Root / "stderr.txt";
        fs::path runtime = Root / "runtime";
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string v = *e;
            if (v.rfind("TESSALY_REGISTRY_DIR=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 ||
                v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || (user && v.rfind("HOME=", 0) == 0))
                continue;
            // A variable given for this run replaces the test's own.
            const std::string name = v.substr(0, v.find('=') + 1);
            if (std::any_of(extraEnv.begin(), extraEnv.end(),
                            [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
                continue;
            env.push_back(v);
        }
        if (user) {
            runtime = Root / ("runtime-" + std::string(user->pw_name));
            fs::create_directories(runtime);
            fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
            EXPECT_EQ(::chown(runtime.c_str(), user->pw_uid, user->pw_gid), 0);
            env.push_back("HOME=" + runtime.string());
        }
        env.push_back("TESSALY_REGISTRY_DIR=" + (registry.empty() ? Root / "registry" : registry).string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        TRun run;
        // The output files are opened before the child drops to the user, so they stay the
        // test's; between fork and exec only async-signal-safe calls.
        const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = outFd >= 0 && errFd >= 0 ? ::fork() : -1;
        if (pid == 0) {
            if (::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(126);
            if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
                         ::setuid(user->pw_uid) != 0))
                ::_exit(126);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (pid > 0) {
            // A hang guard only: a child that has not ended in a minute is stopped and counted
            // as hung (exit -2).
            int status = 0;
            bool hung = false;
            for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; ++waited) {
                if (waited == 6000) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, &status, 0);
                    hung = true;
                    break;
                }
                ::usleep(10000);
            }
            run.Exit = hung                ? -2
                       : WIFEXITED(status) ? WEXITSTATUS(status)
                                           : 128 + WTERMSIG(status);
        }
        if (outFd >= 0) ::close(outFd);
        if (errFd >= 0) ::close(errFd);
        run.Out = ReadFile(out);
        run.Err = ReadFile(err);
        return run;
    }
    static TRun Host(std::vector<std::string> args, const fs::path& registry = {},
                     const struct passwd* user = nullptr) {
        args.insert(args.begin(), TESSALY_HOST_PATH);
        return Start(std::move(args), registry, user);
    }

    // A copy of the registry folder with its classes file changed by edit.
    static fs::path EditedRegistry(const std::string& name,
                                   const std::function<std::string(std::string)>& edit) {
        const fs::path dir = Root / name;
        fs::create_directories(dir);
        const std::string classes = ReadFile(Root / "registry" / "HKEY_CLASSES_ROOT.reg");
        std::ofstream(dir / "HKEY_CLASSES_ROOT.reg", std::ios::binary) << edit(classes);
        return dir;
    }

    static inline fs::path Root;
};

const char* const ThreeTables =
    "select c.name, o.order_id, p.name from customers c "
    "inner join orders o on o.customer_id = c.customer_id "
    "inner join order_lines l on l.order_id = o.order_id "
    "inner join products p on p.product_id = l.product_id where c.name like 'A%' order by o.order_id";

// Whether any pixel of the region has the colour, within a tolerance per channel.
bool HasColourNear(const QImage& image, QRect region, QColor colour, int tolerance) {
    region = region.intersected(image.rect());
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance &&
                std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                return true;
        }
    return false;
}

TEST_F(HostProgram, ShowsTheDemoDatabaseAndPrintsTheStatement) {
    const fs::path shot = fs::current_path() / "tessaly_host_demo.png";
    fs::remove(shot);
    const TRun run = Host({"--database", TESSALY_DEMO_DATABASE, "--sql", ThreeTables, "--size",
                           "1100x760", "--screenshot", shot.string(), "--print-sql"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Err, "") << "no warnings";
    EXPECT_NE(run.Out.find(
                  "SQL:\nSelect c.name, o.order_id, p.name From customers c Inner Join orders o On "
                  "o.customer_id = c.customer_id Inner Join order_lines l On l.order_id = "
                  "o.order_id Inner Join products p On p.product_id = l.product_id Where c.name "
                  "Like 'A%' Order By o.order_id\n"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("FormattedSQL:\n"
                           "Select c.name, o.order_id, p.name\n"
                           "From customers c Inner Join\n"
                           "  orders o On o.customer_id = c.customer_id Inner Join\n"
                           "  order_lines l On l.order_id = o.order_id Inner Join\n"
                           "  products p On p.product_id = l.product_id\n"
                           "Where c.name Like 'A%'\n"
                           "Order By o.order_id\n"),
              std::string::npos)
        << run.Out;

    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1100, 760));
    // The object tree on the right shows its yellow folder icons; the window is not blank.
    EXPECT_TRUE(HasColourNear(image, QRect(image.width() - 200, 0, 200, 120), QColor(240, 200, 80), 50));
    EXPECT_TRUE(HasColourNear(image, image.rect(), QColor(0, 0, 0), 40));
    // The first datasource window's caption (the inactive caption's grey) at the design area's
    // top left, and the link line drawn in the gap between it and the second window.
    EXPECT_TRUE(HasColourNear(image, QRect(135, 58, 85, 16), QColor(153, 153, 153), 12));
    EXPECT_TRUE(HasColourNear(image, QRect(226, 80, 44, 50), QColor(0, 0, 0), 30));
    EXPECT_FALSE(HasColourNear(image, QRect(226, 160, 44, 40), QColor(0, 0, 0), 30))
        << "below the links the gap is empty";
}

// Every occurrence of from in text replaced by to.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_F(HostProgram, FailuresEndWithTheirCodeAndOneLine) {
    const fs::path broken = Root / "broken.db";
    {
        std::ofstream(broken) << "this is not a database";
    }
    // The control module cut short by an interrupted copy, and a registry with a damaged line.
    const fs::path cut = Root / "cut" / "TessalyXControls.ocx";
    fs::create_directories(cut.parent_path());
    fs::copy_file(TESSALY_OCX_PATH, cut, fs::copy_options::overwrite_existing);
    fs::resize_file(cut, 128 * 1024);  // inside the module's first loadable segment
    const fs::path cutRegistry = EditedRegistry("cut-registry", [&](std::string text) {
        return Replaced(text, TESSALY_OCX_PATH, cut.string());
    });
    // Damage after the store's header line, which every store file begins with.
    const fs::path corruptRegistry = EditedRegistry("corrupt-registry", [](std::string text) {
        const std::size_t header = text.find('\n') + 1;
        return text.substr(0, header) + "[CLSID]\n\"x\" \"no equals sign\"\n" +
               text.substr(header);
    });
    // A database deeper than the database layer opens.
    fs::path deep = Root / "deep";
    for (int level = 0; level < 3; ++level) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    deep /= "shop.db";
    fs::copy_file(TESSALY_DEMO_DATABASE, deep, fs::copy_options::overwrite_existing);
    // A statement whose string literal holds a NUL: a reader that stops there sees a cut one.
    const fs::path withNul = Root / "nul.sql";
    std::ofstream(withNul, std::ios::binary) << std::string("select 'a\0b' from customers", 28);
    // A module that loads but serves no classes.
    const fs::path noEntryRegistry = EditedRegistry("no-entry-registry", [&](std::string text) {
        return Replaced(text, TESSALY_OCX_PATH, NO_ENTRY_MODULE_PATH);
    });
    struct Case {
        std::vector<std::string> args;
        int exit;
        std::string message;  // a part of the one line on stderr
        fs::path registry = {};
    };
    const Case cases[] = {
        {{"--database", (Root / "missing.db").string()}, 4, "no such database file"},
        {{"--connection", "Data Source=" + (Root / "missing.db").string() + ";Pwd=topsecret"},
         4,
         "Connecting:"},
        {{"--database", broken.string()}, 4, "Connecting:"},
        {{"--database", deep.string()},
         4,
         "Connecting: Cannot open the SQLite database \"" + deep.string() +
             "\": unable to open database file: its full path is too long (" +
             std::to_string(fs::canonical(deep).string().size()) +
             " bytes; SQLite opens paths of at most 504 bytes)."},
        {{"--database", (Root / "database.fifo").string()},
         4,
         "the database file " + (Root / "database.fifo").string() +
             " is a FIFO, not a regular file"},
        {{"--database", TESSALY_DEMO_DATABASE, "--sql", "selec * from"}, 5, "SQL: "},
        {{"--sql", "select name from customers", "--screenshot", (Root / "never.png").string()},
         4,
         "the statement needs a connection (--database or --connection): SQL: A source of the "
         "statement cannot be described: No connection string is set"},
        // Shown with the source marked; the run ends with the database's words.
        {{"--database", TESSALY_DEMO_DATABASE, "--sql", "select x.a from nosuch x",
          "--screenshot", (Root / "marked.png").string()},
         8,
         "SQL: A source of the statement cannot be described: Cannot describe the query: no "
         "such table: nosuch"},
        {{"--screenshot", (Root / "never.png").string()},
         3,
         "the control cannot be made: Creating \"TessalyXControls.TessalyX\" failed with "
         "0x800401F9: The module \"" NO_ENTRY_MODULE_PATH "\" has no entry point DllGetClassObject.",
         noEntryRegistry},
        {{"--sql-file", (Root / "missing.sql").string()}, 2, "cannot read the statement file"},
        {{"--database", TESSALY_DEMO_DATABASE, "--sql-file", withNul.string()},
         5,
         "SQL: Invalid SELECT statement.\r Unexpected token \"\\x00\" at line 1, pos 10"},
        {{"--size", "huge"}, 2, "--size wants"},
        // The database layer's masking rule: any key ending in "password".
        {{"DBPassword=topsecret"}, 2, "unknown argument \"DBPassword=****"},
        {{"--sql-file", Root.string(), "--screenshot", (Root / "never.png").string()},
         2,
         "cannot read the statement file " + Root.string() + ": it is a folder"},
        {{}, 3, "class not registered", Root / "empty-registry"},
        {{"--screenshot", (Root / "never.png").string()},
         3,
         "the control cannot be made: Looking up \"TessalyXControls.TessalyX\" failed with "
         "0x80040150: corrupt registry file " +
             (corruptRegistry / "HKEY_CLASSES_ROOT.reg").string() + " at line 3: missing '='",
         corruptRegistry},
        {{"--screenshot", (Root / "never.png").string()},
         3,
         "the control cannot be made: Creating \"TessalyXControls.TessalyX\" failed with "
         "0x800401F8: The module \"" +
             cut.string() + "\" cannot be loaded: the file is cut short: loadable segment 0",
         cutRegistry},
    };
    fs::create_directories(Root / "empty-registry");
    ASSERT_EQ(::mkfifo((Root / "database.fifo").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A failed run prints no statement: it would pass for the answer.
        std::vector<std::string> args = c.args;
        args.push_back("--print-sql");
        const TRun run = Host(args, c.registry);
        EXPECT_EQ(run.Exit, c.exit) << run.Err;
        EXPECT_NE(run.Err.find("tessaly-host: " + c.message), std::string::npos) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_EQ(run.Err.find("topsecret"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    // Nothing was written: the missing database was not created.
    EXPECT_FALSE(fs::exists(Root / "missing.db"));
}

// A registry the user may read but not write (one an administrator keeps for every user): the
// host finds the control in it, and the registry is left as it was.
TEST_F(HostProgram, FindsTheControlInARegistryTheUserMayOnlyRead) {
    // Permissions do not stop root, so as root the host runs as "nobody" on the suite's
    // registry, which is root's; otherwise on a copy made read-only.
    const bool root = ::geteuid() == 0;
    const struct passwd* nobody = root ? ::getpwnam("nobody") : nullptr;
    ASSERT_TRUE(!root || nobody);
    fs::path registry = Root / "registry";
    const fs::path out = Root / "read-only-out";
    fs::create_directories(out);
    if (root) {
        fs::permissions(Root, fs::perms(0711));  // "nobody" may pass, not list
        ASSERT_EQ(::chown(out.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    } else {
        registry = Root / "read-only-registry";
        fs::copy(Root / "registry", registry);
        for (const auto& e : fs::directory_iterator(registry))
            fs::permissions(e.path(), fs::perms(0444));
        fs::permissions(registry, fs::perms(0555));
    }
    const std::string classes = ReadFile(registry / "HKEY_CLASSES_ROOT.reg");
    const TRun run = Host({"--screenshot", (out / "shot.png").string()}, registry, nobody);
    fs::permissions(root ? Root : registry, fs::perms(root ? 0700 : 0755));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(fs::is_regular_file(out / "shot.png"));
    EXPECT_EQ(ReadFile(registry / "HKEY_CLASSES_ROOT.reg"), classes);
}

// A screenshot onto a full disk (a small tmpfs): the old picture stays as it was and no part of
// the new one is left; once there is room, the new picture is written whole.
TEST_F(HostProgram, AScreenshotOntoAFullDiskKeepsTheOldPicture) {
    const fs::path disk = Root / "small-disk";
    fs::create_directories(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
        GTEST_SKIP() << "no small tmpfs to fill (" << std::strerror(errno)
                     << "): the disk-full case needs root";
    struct TUnmount {
        fs::path Dir;
        ~TUnmount() { ::umount2(Dir.c_str(), MNT_DETACH); }
    } unmount{disk};
    const fs::path shot = disk / "shot.png", filler = disk / "filler";
    const std::string old = "the picture of an earlier run";
    std::ofstream(shot, std::ios::binary) << old;
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    }
    const std::vector<std::string> args = {"--size", "400x300", "--screenshot", shot.string()};
    TRun run = Host(args);
    EXPECT_EQ(run.Exit, 7) << run.Err;
    EXPECT_EQ(run.Err, "tessaly-host: cannot save the screenshot to " + shot.string() + ": \"" +
                           shot.string() + "\" cannot be written: No space left on device\n");
    EXPECT_EQ(ReadFile(shot), old);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(disk)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"filler", "shot.png"})) << "a part was left";

    fs::remove(filler);
    run = Host(args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(QImage(QString::fromStdString(shot.string())).size(), QSize(400, 300));
}

// Qt's own arguments before, between and after the host's, with one dash or two (as Qt takes
// them): Qt takes them, the host the rest.
TEST_F(HostProgram, TakesQtsOwnArgumentsBesideItsOwn) {
    const fs::path shot = Root / "qt-arguments.png";
    const std::vector<std::vector<std::string>> forms = {
        {"-platform", "offscreen", "--database", TESSALY_DEMO_DATABASE, "-style", "Fusion",
         "--screenshot", shot.string(), "-reverse"},
        {"--platform", "offscreen", "--database", TESSALY_DEMO_DATABASE, "--style", "Fusion",
         "--screenshot", shot.string(), "--reverse"},
        {"--platform=offscreen", "--style=Fusion", "--database", TESSALY_DEMO_DATABASE,
         "--screenshot", shot.string(), "-reverse"},
    };
    for (const std::vector<std::string>& args : forms) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        fs::remove(shot);
        const TRun run = Host(args);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_TRUE(fs::exists(shot));
    }
}

// On a display at scale 2 the first window fits the screen's available area, status bar and
// all: Xvfb's 2560 x 1600 screen is 1280 x 800 there, less than the usual 1200 x 800 window
// with a frame around it.
TEST_F(HostProgram, TheFirstWindowFitsTheScreenAtScale2) {
    const fs::path shot = Root / "scale-2.png";
    const TRun run = Start({TESSALY_WITH_XVFB, TESSALY_HOST_PATH, "--database",
                            TESSALY_DEMO_DATABASE, "--screenshot", shot.string()},
                           {}, nullptr,
                           {"QT_SCALE_FACTOR=2",
                            // What the X client libraries keep for the process' life.
                            "LSAN_OPTIONS=suppressions=" TESSALY_DISPLAY_LSAN_SUPPRESSIONS});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    // The picture is the window at twice its size; a title bar of 20 pixels must fit too.
    EXPECT_LE(image.width() / 2, 1280);
    EXPECT_LE(image.height() / 2 + 20, 800) << image.height();
    EXPECT_GE(image.height() / 2, 600);
}

TEST_F(HostProgram, HelpWarnsAboutPasswordsOnTheCommandLine) {
    const TRun run = Host({"--help"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_NE(run.Out.find("--screenshot FILE"), std::string::npos);
    EXPECT_NE(run.Out.find("login prompt"), std::string::npos);
}

}  // namespace

namespace {

// `make run`'s script on the built tree, with no display: it registers the control into the
// registry folder it is given, leaves a screenshot and ends well.
TEST_F(HostProgram, RunScriptLeavesAScreenshotWithoutADisplay) {
    const fs::path registry = Root / "run-registry", shot = Root / "run.png";
    std::vector<std::string> args = {"/bin/sh", TESSALY_RUN_SCRIPT, TESSALY_BUILD_DIR,
                                     registry.string(), shot.string()};
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const TRun run = Start(args);
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("screenshot saved to " + shot.string()), std::string::npos) << run.Out;
    EXPECT_FALSE(QImage(QString::fromStdString(shot.string())).isNull());
    EXPECT_TRUE(fs::exists(registry)) << "registered into the given folder";
}

}  // namespace

namespace {

// State across runs: the first run saves it on exit, the second starts from it alone.
TEST_F(HostProgram, StateCarriesTheQueryAcrossRuns) {
    const fs::path state = Root / "run.bag", shot = Root / "state.png";
    TRun run = Host({"--connection", std::string("Data Source=") + TESSALY_DEMO_DATABASE + ";Pwd=hunter2",
                     "--sql", "select name from products where price > 5", "--screenshot",
                     shot.string(), "--save-state", state.string()});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(ReadFile(state).find("hunter2"), std::string::npos);
    run = Host({"--state", state.string(), "--screenshot", shot.string(), "--print-sql"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("SQL:\nSelect products.name From products Where products.price > 5\n"),
              std::string::npos)
        << run.Out;

    // A damaged state file: its own exit code, and the file is left as it was, also when the
    // state is to be saved back to it on exit.
    const fs::path damaged = Root / "damaged.bag";
    std::string damagedText = ReadFile(state);
    damagedText.insert(damagedText.find('\n') + 1, "SQL = BSTR 'open\n");
    std::ofstream(damaged, std::ios::binary) << damagedText;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--state", damaged.string(), "--print-sql"},
          std::vector<std::string>{"--state", damaged.string(), "--save-state",
                                   damaged.string(), "--print-sql"}}) {
        run = Host(args);
        EXPECT_EQ(run.Exit, 6) << run.Err;
        EXPECT_EQ(run.Out, "") << "no statement is printed after a refused state";
        EXPECT_NE(run.Err.find("tessaly-host: cannot read the state file"), std::string::npos)
            << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_EQ(ReadFile(damaged), damagedText);
    }
}

// An empty statement, from the command line or an empty file, shows the empty query at once.
TEST_F(HostProgram, AnEmptyStatementShowsTheEmptyQuery) {
    const fs::path shot = Root / "empty.png", emptyFile = Root / "empty.sql";
    std::ofstream(emptyFile).flush();
    const std::vector<std::string> statements[] = {{"--sql", ""},
                                                   {"--sql", " \n "},
                                                   {"--sql-file", emptyFile.string()}};
    for (const std::vector<std::string>& statement : statements) {
        SCOPED_TRACE(statement.back());
        std::vector<std::string> args = {"--database", TESSALY_DEMO_DATABASE, "--screenshot",
                                         shot.string(), "--print-sql"};
        args.insert(args.end(), statement.begin(), statement.end());
        const TRun run = Host(args);
        EXPECT_EQ(run.Exit, 0) << run.Err;
        EXPECT_EQ(run.Out, "SQL:\nSelect From\nFormattedSQL:\nSelect\nFrom\n");
    }
}

}  // namespace

namespace {

// A columns-pane height in a state file is kept as written: the host loads the state before
// its window has its size, and saves what it loaded, in both forms.
TEST_F(HostProgram, AColumnsPaneHeightIsSavedAsItWasLoaded) {
    const fs::path shot = Root / "pane.png";
    const struct {
        const char* In;
        const char* Out;
        std::string Text;
        std::string Saved;  // the line the saved state must hold
    } forms[] = {
        {"pane-in.bag", "pane-out.bag", "TESSALY-BAG 1\nColumnsPaneHeight = I4 300\nend\n",
         "\nColumnsPaneHeight = I4 300\n"},
        {"pane-in.stream", "pane-out.stream",
         "TESSALY-STREAM 1\nobject TessalyX: TTessalyX\n  DefColumnsPaneHeight = 300\nend\n",
         "\n  DefColumnsPaneHeight = 300\n"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.In);
        std::ofstream(Root / f.In, std::ios::binary) << f.Text;
        const TRun run = Host({"--state", (Root / f.In).string(), "--size", "1000x1400",
                               "--screenshot", shot.string(), "--save-state", (Root / f.Out).string()});
        ASSERT_EQ(run.Exit, 0) << run.Err;
        const std::string saved = ReadFile(Root / f.Out);
        EXPECT_NE(saved.find(f.Saved), std::string::npos) << saved;
    }
}

}  // namespace

namespace {

// A state file whose option objects name the control's own class is refused at that line,
// before any control is made from it.
TEST_F(HostProgram, AStateFileThatNestsAControlIsRefusedAtItsLine) {
    const fs::path state = Root / "nested.bag", shot = Root / "nested.png";
    std::ofstream(state) << "TESSALY-BAG 1\nBorderWidth = I4 4\n"
                            "SQLFormatMain = OBJECT {C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}\n"
                            "  BorderWidth = I4 5\n  end\nend\n";
    const TRun run = Host({"--state", state.string(), "--screenshot", shot.string()});
    EXPECT_EQ(run.Exit, 6) << run.Err;
    EXPECT_NE(run.Err.find("bag line 3: the object \"SQLFormatMain\" is of the bag's own class"),
              std::string::npos)
        << run.Err;
}

}  // namespace

namespace {

// Numbers a state file may not hold: the stream is refused at the line with the setter's own
// text (neither grows nor hangs the host).
TEST_F(HostProgram, AStateFileWithANumberOutOfRangeNeitherGrowsNorHangsTheHost) {
    const fs::path shot = Root / "range.png";
    const struct {
        const char* Line;
        const char* Message;
    } streams[] = {
        {"SQLFormatMain.IndentGlobal = 2147483647",
         "line 3: Invalid value 2147483647 for IndentGlobal: it must be 0 to 100"},
        {"SQLFormatExpressions.IndentInPart = 2147483647",
         "line 3: Invalid value 2147483647 for IndentInPart: it must be 0 to 100"},
        {"TreePaneSplitterWidth = 2147483647",
         "line 3: Invalid value 2147483647 for TreePaneSplitterWidth: it must be 1 to 20"},
        {"ColumnsPaneSplitterHeight = 2147483647",
         "line 3: Invalid value 2147483647 for ColumnPaneSplitterHeight: it must be 1 to 20"},
    };
    for (const auto& s : streams) {
        SCOPED_TRACE(s.Line);
        const fs::path state = Root / "range.stream";
        std::ofstream(state, std::ios::binary)
            << "TESSALY-STREAM 1\nobject TessalyX: TTessalyX\n  " << s.Line << "\nend\n";
        const TRun run = Host({"--state", state.string(), "--screenshot", shot.string()});
        EXPECT_EQ(run.Exit, 6) << run.Err;
        EXPECT_NE(run.Err.find(s.Message), std::string::npos) << run.Err;
    }

}

// A bag file with one value the control refuses: the host names the line, ends with the state
// file's code and saves nothing over the file it could not take whole.
TEST_F(HostProgram, ABagWithARefusedValueIsNamedAtItsLineAndNotSavedOver) {
    const std::string format = "SQLFormatMain = OBJECT {78E954A5-5E1C-43A4-A16A-E3E507E747BE}\n";
    struct Case {
        std::string lines;  // between the signature and "end"; the refused value on `line`
        int line;
        std::string name;
    };
    std::vector<Case> cases = {
        {"SQL = BSTR 'selec * from'\n", 2, "SQL"},
        {"SQL = BSTR 'select name from customers\\x00 where 1 = 1'\n", 2, "SQL"},
        {"ConnectionString = BSTR 'Data Source=\"demo.db'\n", 2, "ConnectionString"},
        {"ConnectionString = BSTR 'Data Source=demo.db\\x00/elsewhere/other.db'\n", 2,
         "ConnectionString"},
        {"BorderWidth = BSTR 'wide'\n", 2, "BorderWidth"},
        {format + "  IndentGlobal = I4 3\n  IndentInPart = I4 101\n  end\n", 4,
         "SQLFormatMain.IndentInPart"},
    };
    for (const char* name : {"BorderWidth", "TreePaneSplitterWidth", "ColumnPaneSplitterHeight",
                             "BorderStyle", "BkImageDarkness", "AddObjectListStyle",
                             "SQLFormatRightMargin", "DefaultTableWidth"})
        cases.push_back({std::string(name) + " = I4 2147483647\n", 2, name});
    for (const char* name : {"IndentGlobal", "IndentInPart", "WhereIndentInNestedConditions",
                             "HavingIndentInNestedConditions", "WhereNewLineAfter",
                             "HavingNewLineAfter"})
        cases.push_back({format + "  " + name + " = I4 -1\n  end\n", 3,
                         "SQLFormatMain." + std::string(name)});
    const fs::path state = Root / "refused.bag", shot = Root / "refused.png";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::string text = "TESSALY-BAG 1\n" + c.lines + "end\n";
        std::ofstream(state, std::ios::binary | std::ios::trunc) << text;
        const TRun run = Host({"--state", state.string(), "--save-state", state.string(),
                               "--screenshot", shot.string()});
        EXPECT_EQ(run.Exit, 6) << run.Err;
        EXPECT_NE(run.Err.find("tessaly-host: cannot read the state file " + state.string() +
                               ": bag line " + std::to_string(c.line) + ": " + c.name + ": "),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        EXPECT_EQ(ReadFile(state), text);
    }
}

}  // namespace

namespace {

// What a path the host is given can be; each is made fresh at the path for one run.
enum class Kind {
    Regular, Missing, Empty, Folder, Fifo, DevZero, LinkToFile, LinkLoop, DanglingLink,
    ReadOnlyFile, ReadOnlyFolder, PlantedTmpLink
};

const char* KindName(Kind k) {
    static const char* const names[] = {"regular", "missing", "empty", "folder", "fifo",
                                        "/dev/zero", "link to a file", "link loop",
                                        "dangling link", "read-only file", "read-only folder",
                                        "planted .tmp link"};
    return names[static_cast<int>(k)];
}

std::string Sum(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return "(none)";
    return std::to_string(std::hash<std::string>()(ReadFile(p)));
}

// Makes the path of a kind in a fresh folder: `content` is the text a regular file holds, and
// `outside` a file beside the folder that links may point at and that must never change.
struct TPlace {
    fs::path Dir, Path, Outside;
    std::string OutsideSum;

    TPlace(const fs::path& root, const std::string& name, Kind kind, const std::string& content) {
        Dir = root / ("place-" + std::to_string(Counter++));
        fs::create_directories(Dir);
        Path = Dir / name;
        Outside = root / ("outside-" + std::to_string(Counter++));
        std::ofstream(Outside, std::ios::binary) << content;
        switch (kind) {
            case Kind::Regular:
            case Kind::ReadOnlyFile:
            case Kind::ReadOnlyFolder:
            case Kind::PlantedTmpLink:
                std::ofstream(Path, std::ios::binary) << content;
                break;
            case Kind::Missing: break;
            case Kind::Empty: std::ofstream(Path, std::ios::binary).flush(); break;
            case Kind::Folder: fs::create_directory(Path); break;
            case Kind::Fifo: EXPECT_EQ(::mkfifo(Path.c_str(), 0600), 0); break;
            case Kind::DevZero: fs::create_symlink("/dev/zero", Path); break;
            case Kind::LinkToFile: fs::create_symlink(Outside, Path); break;
            case Kind::LinkLoop: fs::create_symlink(Path.filename(), Path); break;
            case Kind::DanglingLink: fs::create_symlink(Dir / "nowhere", Path); break;
        }
        if (kind == Kind::PlantedTmpLink) {
            fs::path tmp = Path;
            tmp += ".tmp";
            fs::create_symlink(Outside, tmp);
        }
        if (kind == Kind::ReadOnlyFile) fs::permissions(Path, fs::perms(0444));
        if (kind == Kind::ReadOnlyFolder) fs::permissions(Dir, fs::perms(0555));
        OutsideSum = kind == Kind::LinkToFile ? std::string() : Sum(Outside);
    }
    ~TPlace() {
        std::error_code ec;
        fs::permissions(Dir, fs::perms(0755), ec);
        fs::remove_all(Dir, ec);
        fs::remove(Outside, ec);
    }
    // No file outside the folder changed (a link to a file may change the file it names).
    void CheckOutside() const {
        if (!OutsideSum.empty()) {
            EXPECT_EQ(Sum(Outside), OutsideSum) << "outside file changed";
        }
    }
    static inline int Counter = 0;
};

const Kind AllKinds[] = {Kind::Regular,      Kind::Missing,        Kind::Empty,
                         Kind::Folder,       Kind::Fifo,           Kind::DevZero,
                         Kind::LinkToFile,   Kind::LinkLoop,       Kind::DanglingLink,
                         Kind::ReadOnlyFile, Kind::ReadOnlyFolder, Kind::PlantedTmpLink};

struct TExpect {
    int Exit;
    std::string Message;  // a part of the one line on stderr ("" for none)
};

void CheckRun(const TRun& run, const TExpect& e) {
    EXPECT_EQ(run.Exit, e.Exit) << run.Err;
    if (e.Message.empty()) {
        EXPECT_EQ(run.Err, "");
    } else {
        EXPECT_NE(run.Err.find(e.Message), std::string::npos) << run.Err;
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
    }
}

const char* const StateText = "TESSALY-BAG 1\nBorderWidth = I4 3\nend\n";

// The state file read (--state) and written (--save-state), and the statement file, at every
// kind of path: each ends at once with its own code and line, the user's file is unchanged or
// wholly the new content, and nothing outside changes.
TEST_F(HostProgram, EveryKindOfPathForTheStateAndStatementFiles) {
    const bool root = ::geteuid() == 0;
    const fs::path shot = Root / "paths.png";
    const auto readExpect = [](Kind k, int code, const std::string& what) -> TExpect {
        switch (k) {
            case Kind::Missing: return {code, what + ": it does not exist"};
            case Kind::Folder: return {code, what + ": it is a folder, not a regular file"};
            case Kind::Fifo: return {code, what + ": it is a FIFO, not a regular file"};
            case Kind::DevZero: return {code, what + ": it is a device, not a regular file"};
            case Kind::LinkLoop: return {code, what + ": it is a loop of symbolic links"};
            case Kind::DanglingLink: return {code, what + ": it is a link to a missing file"};
            default: return {0, ""};
        }
    };
    for (Kind kind : AllKinds) {
        SCOPED_TRACE(KindName(kind));
        {
            SCOPED_TRACE("--state");
            TPlace place(Root, "state.bag", kind, StateText);
            TExpect expect = readExpect(kind, 6, "cannot read the state file " + place.Path.string());
            if (kind == Kind::Empty) expect = {6, "cannot read the state file"};
            const std::string before = Sum(place.Path);
            CheckRun(Host({"--state", place.Path.string(), "--screenshot", shot.string()}), expect);
            EXPECT_EQ(Sum(place.Path), before);
            place.CheckOutside();
        }
        {
            SCOPED_TRACE("--save-state");
            TPlace place(Root, "state.bag", kind, "TESSALY-BAG 1\nend\n");
            const std::string what = "cannot save the state to " + place.Path.string();
            TExpect expect{0, ""};
            if (kind == Kind::Folder) expect = {6, what + ": \"" + place.Path.string() + "\" cannot be written: it is a folder"};
            if (kind == Kind::Fifo) expect = {6, "cannot be written: it is a FIFO"};
            if (kind == Kind::LinkLoop) expect = {6, "cannot be resolved: Too many levels of symbolic links"};
            if (kind == Kind::ReadOnlyFile) expect = {6, "cannot be written: the file is read-only"};
            if (kind == Kind::ReadOnlyFolder && !root)
                expect = {6, "cannot be written: its folder does not take new files"};
            // A link to a device is written through to the device's name: refused by its kind.
            if (kind == Kind::DevZero) expect = {6, "cannot be written: it is a device"};
            const std::string before = ReadFile(place.Path);
            // A private file stays private.
            if (kind == Kind::Regular) fs::permissions(place.Path, fs::perms(0600));
            const TRun run = Host({"--save-state", place.Path.string(), "--screenshot",
                                   shot.string(), "--print-sql"});
            CheckRun(run, expect);
            EXPECT_EQ(run.Out.empty(), expect.Exit != 0) << "the statement only after a save:\n"
                                                          << run.Out;
            if (kind == Kind::Regular) {
                EXPECT_EQ(fs::status(place.Path).permissions(), fs::perms(0600));
            }
            const bool links = kind == Kind::LinkToFile || kind == Kind::DanglingLink;
            if (expect.Exit == 0) {
                // Wholly the new state, and through a link into the file it names.
                const fs::path written = links ? fs::read_symlink(place.Path) : place.Path;
                const std::string text = ReadFile(written);
                EXPECT_TRUE(text.starts_with("TESSALY-BAG 1\n") && text.ends_with("\nend\n"))
                    << text;
                EXPECT_NE(text.find("\nBorderWidth = I4 "), std::string::npos) << text;
                if (links) {
                    EXPECT_TRUE(fs::is_symlink(place.Path)) << "the link stays a link";
                }
            } else if (kind == Kind::ReadOnlyFile || kind == Kind::ReadOnlyFolder) {
                EXPECT_EQ(ReadFile(place.Path), before);
            }
            if (kind == Kind::Fifo) {
                EXPECT_TRUE(fs::is_fifo(place.Path));
            }
            if (kind == Kind::Folder) {
                EXPECT_TRUE(fs::is_directory(place.Path));
            }
            place.CheckOutside();
            for (const auto& e : fs::directory_iterator(place.Dir))
                EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos)
                    << "a temporary was left: " << e.path();
        }
        {
            SCOPED_TRACE("--sql-file");
            TPlace place(Root, "statement.sql", kind, "select name from customers");
            const TExpect expect =
                readExpect(kind, 2, "cannot read the statement file " + place.Path.string());
            CheckRun(Host({"--database", TESSALY_DEMO_DATABASE, "--sql-file", place.Path.string(),
                           "--screenshot", shot.string()}),
                     expect);
            place.CheckOutside();
        }
    }
    // The statement file has a limit of its own, and /dev/zero named directly is refused too.
    const fs::path big = Root / "big.sql";
    std::ofstream(big) << "select name from customers where name = '" << std::string(300000, 'x')
                       << "'";
    CheckRun(Host({"--database", TESSALY_DEMO_DATABASE, "--sql-file", big.string()}),
             {2, "cannot read the statement file " + big.string() +
                     ": it is too large (more than 262144 bytes)"});
    CheckRun(Host({"--sql-file", "/dev/zero"}),
             {2, "cannot read the statement file /dev/zero: it is a device"});
    CheckRun(Host({"--state", "/dev/zero"}),
             {6, "cannot read the state file /dev/zero: it is a device"});
    CheckRun(Host({"--state", ""}), {2, "--state needs a file name"});
    CheckRun(Host({"--save-state", ""}), {2, "--save-state needs a file name"});
}

}  // namespace

namespace {

// The registry file and its lock, read by the host and written by the registration tool, and
// the module file, named to the tool and found by the host through the registry, at every kind
// of path: each run ends at once with its own code and line, and nothing outside changes.
TEST_F(HostProgram, EveryKindOfPathForTheRegistryAndTheModule) {
    const bool root = ::geteuid() == 0;
    const fs::path shot = Root / "registry-paths.png";
    const std::string classes = ReadFile(Root / "registry" / "HKEY_CLASSES_ROOT.reg");
    const std::string module = ReadFile(TESSALY_OCX_PATH);
    const auto linkCause = [](Kind k) -> std::string {
        switch (k) {
            case Kind::Folder: return "is a folder, not a regular file";
            case Kind::Fifo: return "is a FIFO, not a regular file";
            case Kind::DevZero:
            case Kind::LinkToFile:
            case Kind::LinkLoop:
            case Kind::DanglingLink: return "is a symbolic link";
            default: return "";
        }
    };
    for (Kind kind : AllKinds) {
        SCOPED_TRACE(KindName(kind));
        {
            SCOPED_TRACE("registry file, host");
            TPlace place(Root, "HKEY_CLASSES_ROOT.reg", kind, classes);
            const std::string cause = linkCause(kind);
            TExpect expect = cause.empty() ? TExpect{0, ""}
                                           : TExpect{3, "registry file " + place.Path.string() + " " + cause};
            if (kind == Kind::Missing || kind == Kind::Empty) expect = {3, "class not registered"};
            CheckRun(Host({"--screenshot", shot.string()}, place.Dir), expect);
            place.CheckOutside();
        }
        {
            SCOPED_TRACE("registry file, registration tool");
            // Registered from where the module was before: the registration has to write.
            TPlace place(Root, "HKEY_CLASSES_ROOT.reg", kind,
                         Replaced(classes, TESSALY_OCX_PATH, "/moved/TessalyXControls.ocx"));
            const std::string before = Sum(place.Path);
            const std::string cause = linkCause(kind);
            TExpect expect = cause.empty() ? TExpect{0, ""}
                                           : TExpect{5, "registry file " + place.Path.string() + " " + cause};
            if (kind == Kind::ReadOnlyFolder && !root)
                expect = {5, "cannot open registry lock " + (place.Dir / ".lock").string() +
                                 ": Permission denied"};
            // One rule with the state file: read-only is refused, by root as well.
            if (kind == Kind::ReadOnlyFile)
                expect = {5, "registry file \"" + place.Path.string() +
                                 "\" cannot be written: the file is read-only"};
            CheckRun(Start({TESSALY_REGSVR32_PATH, "/s", TESSALY_OCX_PATH}, place.Dir), expect);
            if (expect.Exit != 0) {
                EXPECT_EQ(Sum(place.Path), before);
            } else {
                EXPECT_NE(ReadFile(place.Path).find("@=\"" TESSALY_OCX_PATH "\""),
                          std::string::npos);
            }
            place.CheckOutside();
        }
        for (const bool tool : {false, true}) {
            SCOPED_TRACE(tool ? "lock, registration tool" : "lock, host");
            TPlace place(Root, ".lock", kind, "");
            const auto mode = fs::status(place.Dir).permissions();
            fs::permissions(place.Dir, fs::perms(0755));
            std::ofstream(place.Dir / "HKEY_CLASSES_ROOT.reg") << classes;
            fs::permissions(place.Dir, mode);
            TExpect expect{0, ""};
            const std::string lock = "cannot open registry lock " + place.Path.string() + ": ";
            if (kind == Kind::Folder) expect = {tool ? 5 : 3, lock + (tool ? "Is a directory" : "it is not a regular file")};
            if (kind == Kind::Fifo) expect = {tool ? 5 : 3, lock + "it is not a regular file"};
            if (kind == Kind::DevZero || kind == Kind::LinkToFile || kind == Kind::LinkLoop ||
                kind == Kind::DanglingLink)
                expect = {tool ? 5 : 3, lock + "it is a symbolic link"};
            if (tool && kind == Kind::ReadOnlyFile && !root) expect = {5, lock + "Permission denied"};
            if (tool && kind == Kind::ReadOnlyFolder && !root)
                expect = {5, "its folder does not take new files"};
            const TRun run = tool ? Start({TESSALY_REGSVR32_PATH, "/s", TESSALY_OCX_PATH}, place.Dir)
                                  : Host({"--screenshot", shot.string()}, place.Dir);
            CheckRun(run, expect);
            place.CheckOutside();
        }
        {
            SCOPED_TRACE("module, registration tool");
            TPlace place(Root, "TessalyXControls.ocx", kind, module);
            std::string cause;
            switch (kind) {
                case Kind::Missing: cause = "the file does not exist"; break;
                case Kind::Empty: cause = "not an ELF object"; break;
                case Kind::Folder: cause = "the file is a folder, not a regular file"; break;
                case Kind::Fifo: cause = "the file is a FIFO, not a regular file"; break;
                case Kind::DevZero: cause = "the file is a device, not a regular file"; break;
                case Kind::LinkLoop: cause = "the file is a loop of symbolic links"; break;
                case Kind::DanglingLink: cause = "the file is a link to a missing file"; break;
                default: break;
            }
            const TExpect expect =
                cause.empty() ? TExpect{0, ""}
                              : TExpect{3, "The module \"" + place.Path.string() +
                                               "\" failed to load: " + cause};
            const fs::path registry = Root / ("module-registry-" + std::to_string(int(kind)));
            CheckRun(Start({TESSALY_REGSVR32_PATH, "/s", place.Path.string()}, registry), expect);
            place.CheckOutside();

            SCOPED_TRACE("module, host");
            if (expect.Exit == 0) continue;
            const fs::path found = EditedRegistry(
                "module-found-" + std::to_string(int(kind)),
                [&](std::string text) { return Replaced(text, TESSALY_OCX_PATH, place.Path.string()); });
            CheckRun(Host({"--screenshot", shot.string()}, found),
                     {3, "The module \"" + place.Path.string() + "\" cannot be loaded: " + cause});
        }
    }
}

}  // namespace

namespace {

// Permissions do not stop root: as root the read-only places are tried once more by an
// ordinary user ("nobody"), who is refused with the cause and leaves them as they were.
TEST_F(HostProgram, ReadOnlyPlacesRefuseAnOrdinaryUserWithTheirCause) {
    if (::geteuid() != 0) GTEST_SKIP() << "the table runs as this user already";
    const struct passwd* nobody = ::getpwnam("nobody");
    ASSERT_TRUE(nobody);
    fs::permissions(Root, fs::perms(0711));  // "nobody" may pass, not list
    const fs::path out = Root / "nobody-out";
    fs::create_directories(out);
    ASSERT_EQ(::chown(out.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    const fs::path shot = out / "shot.png";
    {
        // The user's own file in a folder the user may not write.
        TPlace place(Root, "state.bag", Kind::ReadOnlyFolder, StateText);
        ASSERT_EQ(::chown(place.Path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        CheckRun(Host({"--save-state", place.Path.string(), "--screenshot", shot.string()}, {},
                      nobody),
                 {6, "cannot save the state to " + place.Path.string() + ": \"" +
                         place.Path.string() + "\" cannot be written: its folder does not take "
                                               "new files: Permission denied"});
        EXPECT_EQ(ReadFile(place.Path), StateText);
    }
    {
        TPlace place(Root, "HKEY_CLASSES_ROOT.reg", Kind::ReadOnlyFolder,
                     ReadFile(Root / "registry" / "HKEY_CLASSES_ROOT.reg"));
        const std::string before = Sum(place.Path);
        CheckRun(Start({TESSALY_REGSVR32_PATH, "/s", TESSALY_OCX_PATH}, place.Dir, nobody),
                 {5, "cannot open registry lock " + (place.Dir / ".lock").string() +
                         ": Permission denied"});
        EXPECT_EQ(Sum(place.Path), before);
    }
    fs::permissions(Root, fs::perms(0700));
}

}  // namespace
