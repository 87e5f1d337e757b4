// Tests of the registry store: key and value semantics of one root, the text form, and the file
// store shared by several processes.
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>

#include "damaged_store.h"
#include "fuzz/registry_check.h"
#include "fuzz/replay.h"

using namespace tessaly::registry;

namespace {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaly-reg-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(RegistryHive, KeysAreCaseInsensitiveKeepTheirCaseAndEnumerateSorted) {
    Hive h;
    h.SetString("Software\\Dorvane\\Tessaly ActiveX", "InstallDir", "/opt/t");
    h.CreateKey("software\\zeta");
    h.CreateKey("SOFTWARE\\alpha\\deep\\deeper");
    EXPECT_TRUE(h.KeyExists("SOFTWARE\\DORVANE"));
    EXPECT_EQ(h.GetValue("software\\dorvane\\tessaly activex", "installdir"),
              Value::OfString("/opt/t"));
    EXPECT_EQ(h.SubKeys("Software"), (std::vector<std::string>{"alpha", "Dorvane", "zeta"}));
    EXPECT_EQ(h.SubKeys(""), (std::vector<std::string>{"Software"}));
    EXPECT_TRUE(h.SubKeys("Missing").empty());
    // Leading and trailing separators name the same key.
    EXPECT_TRUE(h.KeyExists("\\Software\\alpha\\"));
}

TEST(RegistryHive, ValuesKeepOrderReplaceInPlaceAndChangeType) {
    Hive h;
    h.SetString("K", "b", "1");
    h.SetDWord("K", "a", 7);
    h.SetString("K", "", "default");
    h.SetDWord("K", "B", 0xffffffffu);  // same name, other case: replaced, keeps its place
    EXPECT_EQ(h.ValueNames("K"), (std::vector<std::string>{"b", "a", ""}));
    EXPECT_EQ(h.GetValue("K", "b"), Value::OfDWord(0xffffffffu));
    EXPECT_TRUE(h.DeleteValue("K", "A"));
    EXPECT_FALSE(h.DeleteValue("K", "a"));
    EXPECT_FALSE(h.DeleteValue("Nope", "a"));
    EXPECT_EQ(h.GetValue("K", "a"), std::nullopt);
}

TEST(RegistryHive, DeleteTreeTakesOnlyTheSubtreeEvenWhenSiblingsSortInBetween) {
    Hive h;
    // "a b" and "a-c" sort between "a" and "a\x" byte-wise: they must survive.
    for (const char* k : {"a\\x\\y", "a b", "a-c\\z", "a\\x2", "ab"}) h.CreateKey(k);
    EXPECT_THROW(h.DeleteKey("a"), RegistryError);  // has sub-keys
    EXPECT_TRUE(h.DeleteKey("a\\x2"));
    EXPECT_TRUE(h.DeleteTree("A"));
    EXPECT_FALSE(h.DeleteTree("a"));
    EXPECT_FALSE(h.KeyExists("a\\x\\y"));
    EXPECT_EQ(h.SubKeys(""), (std::vector<std::string>{"a b", "a-c", "ab"}));
    EXPECT_THROW(h.DeleteTree(""), RegistryError);
}

// A key's parents exist because it does: a deep key is written once with its path, so the
// file grows with the key's line, and parents stay as they would had they been made alone.
TEST(RegistryHive, ADeepKeyIsWrittenOnceAndItsParentsAreImplied) {
    std::vector<std::string> path;
    std::string key;
    for (int i = 0; i < 512; ++i) {
        std::string name = "Level" + std::to_string(i);
        name += std::string(20 - name.size(), 'x');
        key += (i ? "\\" : "") + name;
        path.push_back(key);
    }
    Hive h;
    h.SetString(key, "Deep", "value");
    h.CreateKey("Level0xxxxxxxxxxxxxx\\Side");
    const std::string text = h.Serialize();
    EXPECT_LT(text.size(), 2 * key.size() + 200) << "each path once, not one per level";
    for (const std::string& p : path) ASSERT_TRUE(h.KeyExists(p)) << p.size();
    EXPECT_EQ(h.SubKeys("LEVEL0XXXXXXXXXXXXXX"),
              (std::vector<std::string>{"Level1xxxxxxxxxxxxxx", "Side"}));
    EXPECT_EQ(h.ValueNames(path[10]), std::vector<std::string>{});

    // A file that writes every parent (as older ones did) reads as the same root, and is
    // written back with the key once.
    std::string old = std::string(kStoreHeader) + "\n[Level0xxxxxxxxxxxxxx\\Side]\n";
    for (const std::string& p : path) old += "[" + p + "]\n";
    old += "\"Deep\"=\"value\"\n";
    const Hive parsed = Hive::Parse(old, "old");
    EXPECT_TRUE(parsed == Hive::Parse(text, "new"));
    EXPECT_EQ(parsed.Serialize(), text);

    // Deleting the last key below a parent leaves the parent; so does deleting a tree.
    EXPECT_THROW(h.DeleteKey(path[510]), RegistryError);
    EXPECT_TRUE(h.DeleteKey(key));
    EXPECT_TRUE(h.KeyExists(path[510]));
    EXPECT_FALSE(h.KeyExists(key));
    EXPECT_TRUE(h.DeleteTree(path[3]));
    EXPECT_TRUE(h.KeyExists(path[2]));
    EXPECT_EQ(h.SubKeys(path[2]), std::vector<std::string>{});
    EXPECT_FALSE(h.DeleteTree(path[3]));
    const Hive reread = Hive::Parse(h.Serialize(), "again");
    EXPECT_TRUE(reread.KeyExists(path[2]));
    EXPECT_TRUE(reread.KeyExists("level0xxxxxxxxxxxxxx\\side"));
    EXPECT_FALSE(reread.KeyExists(path[3]));
}

TEST(RegistryHive, BadKeyPathsAreRefused) {
    Hive h;
    for (const char* bad : {"a\\\\b", "a\nb", "x\\\x01"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(h.CreateKey(bad), RegistryError);
        EXPECT_THROW(h.KeyExists(bad), RegistryError);
    }
    EXPECT_THROW(h.CreateKey(std::string(256, 'k')), RegistryError);
    std::string deepest = "k";
    for (int i = 1; i < 512; ++i) deepest += "\\k";
    EXPECT_NO_THROW(h.CreateKey(deepest));
    EXPECT_THROW(h.CreateKey(deepest + "\\k"), RegistryError);
}

TEST(RegistryHive, TextFormRoundTripsAwkwardNamesAndValues) {
    Hive h;
    h.SetString("CLSID\\{1234}\\InprocServer32", "", "/path with spaces/\"q\"\\b.ocx");
    h.SetString("CLSID\\{1234}\\InprocServer32", "ThreadingModel", "Apartment");
    h.SetString("Odd]Key[", "line\nbreak\ttab\x01", "\r\x7f=\"@");
    h.SetDWord("Nums", "zero", 0);
    h.SetDWord("Nums", "max", 0xffffffffu);
    h.CreateKey("Empty\\Key");
    std::string text = h.Serialize();
    Hive back = Hive::Parse(text, "mem");
    EXPECT_TRUE(back == h) << text;
    EXPECT_EQ(back.Serialize(), text);
    EXPECT_NE(text.find("\"max\"=dword:ffffffff"), std::string::npos);
    EXPECT_NE(text.find("@=\"/path with spaces/\\\"q\\\"\\\\b.ocx\""), std::string::npos);
}

TEST(RegistryHive, CorruptTextNamesTheOriginAndLine) {
    struct Case {
        const char* id;
        const char* text;
        const char* line;
    };
    // Each text follows the store's header line.
    const Case cases[] = {
        {"value-before-key", "\"a\"=\"b\"\n", "line 2"},
        {"unclosed-key", "; c\n[abc\n", "line 3"},
        {"bad-escape", "[k]\n\"a\"=\"\\q\"\n", "line 3"},
        {"short-dword", "[k]\n\"a\"=dword:12\n", "line 3"},
        {"bad-hex", "[k]\n\"a\"=dword:1234567g\n", "line 3"},
        {"no-equals", "[k]\n\"a\" \"b\"\n", "line 3"},
        {"trailing-text", "[k]\n\"a\"=\"b\"x\n", "line 3"},
        {"twice", "[k]\n\"a\"=\"b\"\n\"A\"=\"c\"\n", "line 4"},
        {"empty-name-in-key", "[a\\\\b]\n", "line 2"},
        {"too-deep", nullptr, "line 3"},
    };
    std::string tooDeep = "; c\n[k";
    for (int i = 0; i < 512; ++i) tooDeep += "\\k";
    tooDeep += "]\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        try {
            Hive::Parse(std::string(kStoreHeader) + "\n" + (c.text ? std::string(c.text) : tooDeep),
                        "/x/HKEY_USERS.reg");
            ADD_FAILURE() << "no error";
        } catch (const RegistryError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("/x/HKEY_USERS.reg"), std::string::npos) << what;
            EXPECT_NE(what.find(c.line), std::string::npos) << what;
        }
    }
}

TEST(RegistryRoots, NamesRoundTripAndShortFormsAreAccepted) {
    for (Root r : {Root::ClassesRoot, Root::CurrentUser, Root::LocalMachine, Root::Users})
        EXPECT_EQ(RootFromName(RootName(r)), r);
    EXPECT_EQ(RootFromName("hklm"), Root::LocalMachine);
    EXPECT_EQ(RootFromName("HKCR"), Root::ClassesRoot);
    EXPECT_EQ(RootFromName("HKEY_LOCAL"), std::nullopt);
}

TEST(RegistryStore, PersistsPerRootAndReadsAMissingStoreAsEmpty) {
    TempDir tmp;
    Registry reg(tmp.path() / "store");
    EXPECT_FALSE(reg.KeyExists(Root::LocalMachine, "Software"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "store"));  // reading creates nothing

    reg.SetString(Root::LocalMachine, "Software\\Dorvane\\Tessaly ActiveX", "InstallDir", "/i");
    reg.SetDWord(Root::ClassesRoot, "CLSID\\{x}", "Flags", 3);
    Registry again(tmp.path() / "store");
    EXPECT_EQ(again.GetString(Root::LocalMachine, "software\\dorvane\\tessaly activex",
                              "InstallDir"),
              "/i");
    EXPECT_EQ(again.GetDWord(Root::ClassesRoot, "CLSID\\{x}", "Flags"), 3u);
    // Typed getters do not convert.
    EXPECT_EQ(again.GetDWord(Root::LocalMachine, "Software\\Dorvane\\Tessaly ActiveX",
                             "InstallDir"),
              std::nullopt);
    EXPECT_FALSE(again.KeyExists(Root::CurrentUser, "CLSID"));
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "store" / "HKEY_CLASSES_ROOT.reg"));

    EXPECT_TRUE(again.DeleteTree(Root::LocalMachine, "Software\\Dorvane"));
    EXPECT_TRUE(reg.KeyExists(Root::LocalMachine, "Software"));  // the parent stays
    EXPECT_EQ(reg.SubKeys(Root::LocalMachine, "Software"), std::vector<std::string>{});
}

// What the store's file or its lock may be instead of a regular file: refused at once with the
// cause, on reading and on writing, and left as it was.
TEST(RegistryStore, AFileOrLockThatIsNoRegularFileIsRefusedWithItsCause) {
    struct Case {
        const char* id;
        const char* name;  // in the store's folder
        std::function<void(const std::filesystem::path&)> make;
        const char* cause;
    };
    const Case cases[] = {
        {"file-fifo", "HKEY_CLASSES_ROOT.reg",
         [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "is a FIFO, not a regular file"},
        {"file-folder", "HKEY_CLASSES_ROOT.reg",
         [](const auto& p) { std::filesystem::create_directory(p); }, "is a folder, not a regular file"},
        {"file-link", "HKEY_CLASSES_ROOT.reg",
         [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); }, "is a symbolic link"},
        {"lock-fifo", ".lock",
         [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is not a regular file"},
        {"lock-link", ".lock",
         [](const auto& p) { std::filesystem::create_symlink("elsewhere", p); }, "it is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TempDir tmp;
        const auto planted = tmp.path() / c.name;
        c.make(planted);
        const auto kind = std::filesystem::symlink_status(planted).type();
        Registry reg(tmp.path());
        for (const bool write : {false, true}) {
            try {
                if (write) reg.SetString(Root::ClassesRoot, "CLSID\\{x}", "", "v");
                else reg.KeyExists(Root::ClassesRoot, "CLSID");
                ADD_FAILURE() << (write ? "written" : "read");
            } catch (const RegistryError& e) {
                EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(std::filesystem::symlink_status(planted).type(), kind);
    }
}

TEST(RegistryStore, AnAbandonedOrFailedUpdateLeavesTheFileAsItWas) {
    TempDir tmp;
    Registry reg(tmp.path());
    reg.SetString(Root::CurrentUser, "K", "v", "old");
    std::filesystem::path file = tmp.path() / "HKEY_CURRENT_USER.reg";
    std::string before = ReadFile(file);

    EXPECT_THROW(reg.Update(Root::CurrentUser,
                            [](Hive& h) {
                                h.SetString("K", "v", "new");
                                h.DeleteTree("K");
                                throw std::runtime_error("changed my mind");
                            }),
                 std::runtime_error);
    EXPECT_EQ(ReadFile(file), before);
    // An edit that breaks half-way through (bad path after a good change) stores nothing either.
    EXPECT_THROW(reg.Update(Root::CurrentUser,
                            [](Hive& h) {
                                h.SetString("K", "v", "new");
                                h.CreateKey("a\\\\b");
                            }),
                 RegistryError);
    EXPECT_EQ(reg.GetString(Root::CurrentUser, "K", "v"), "old");
    // No temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
}

// A transaction writes each root it changed once, when it commits, and nothing when it does
// not: a reader never sees some of its keys without the others.
TEST(RegistryStore, ATransactionStoresEachChangedRootOnceWhenItCommits) {
    TempDir tmp;
    Registry reg(tmp.path());
    reg.SetString(Root::ClassesRoot, "Other", "", "kept");
    reg.SetString(Root::Users, "Untouched", "", "u");
    const std::string usersBefore = ReadFile(tmp.path() / "HKEY_USERS.reg");
    {
        Transaction t(reg);
        t.Edit(Root::ClassesRoot).SetString("CLSID\\{x}", "", "one");
        t.Edit(Root::ClassesRoot).SetString("CLSID\\{x}\\InprocServer32", "", "/m.ocx");
        t.Edit(Root::LocalMachine).SetString("Software\\Dorvane", "Version", "2");
        EXPECT_TRUE(t.Edit(Root::ClassesRoot).KeyExists("CLSID\\{x}\\InprocServer32"));
        // Abandoned: dropped without a commit.
    }
    EXPECT_FALSE(reg.KeyExists(Root::ClassesRoot, "CLSID"));
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "HKEY_LOCAL_MACHINE.reg"));

    std::filesystem::file_time_type usersTime =
        std::filesystem::last_write_time(tmp.path() / "HKEY_USERS.reg");
    Transaction t(reg);
    t.Edit(Root::ClassesRoot).SetString("CLSID\\{x}", "", "one");
    t.Edit(Root::ClassesRoot).SetString("CLSID\\{x}\\InprocServer32", "", "/m.ocx");
    t.Edit(Root::LocalMachine).SetString("Software\\Dorvane", "Version", "2");
    t.Edit(Root::Users).SetString("Untouched", "", "u");  // the same value: no change
    t.Commit();
    EXPECT_EQ(reg.GetString(Root::ClassesRoot, "CLSID\\{x}\\InprocServer32", ""), "/m.ocx");
    EXPECT_EQ(reg.GetString(Root::ClassesRoot, "Other", ""), "kept");
    EXPECT_EQ(reg.GetString(Root::LocalMachine, "Software\\Dorvane", "Version"), "2");
    EXPECT_EQ(ReadFile(tmp.path() / "HKEY_USERS.reg"), usersBefore);
    EXPECT_EQ(std::filesystem::last_write_time(tmp.path() / "HKEY_USERS.reg"), usersTime)
        << "an unchanged root is not rewritten";
    EXPECT_THROW(t.Edit(Root::ClassesRoot), RegistryError) << "the transaction is over";
    EXPECT_THROW(t.Commit(), RegistryError);
}

// Under the write lock no writer is at work: what killed writers left beside the root files
// goes with the next write, and nothing else in the folder does.
TEST(RegistryStore, AWriteRemovesTheTemporariesKilledWritersLeft) {
    TempDir tmp;
    namespace fs = std::filesystem;
    Registry reg(tmp.path());
    reg.SetString(Root::CurrentUser, "K", "v", "1");
    const std::vector<std::string> leftovers = {".HKEY_CLASSES_ROOT.reg.tmp-0123456789abcdef",
                                                ".HKEY_CURRENT_USER.reg.tmp-fedcba9876543210",
                                                ".HKEY_USERS.reg.tmp-00000000ffffffff"};
    for (const auto& name : leftovers) std::ofstream(tmp.path() / name) << "[half";
    // Not ours: another name, a name that only looks alike, and a link named like a leftover.
    const std::vector<std::string> kept = {"notes.txt", ".HKEY_USERS.reg.tmp-not-hex-digits",
                                           ".HKEY_LOCAL_MACHINE.reg.tmp-0123456789abcdef"};
    std::ofstream(tmp.path() / kept[0]) << "mine";
    std::ofstream(tmp.path() / kept[1]) << "mine";
    fs::create_symlink("notes.txt", tmp.path() / kept[2]);

    // A read takes no write lock and removes nothing.
    EXPECT_EQ(reg.GetString(Root::CurrentUser, "K", "v"), "1");
    for (const auto& name : leftovers) EXPECT_TRUE(fs::exists(tmp.path() / name)) << name;

    reg.SetString(Root::CurrentUser, "K", "v", "2");
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(tmp.path() / name)) << name;
    for (const auto& name : kept)
        EXPECT_NE(fs::symlink_status(tmp.path() / name).type(), fs::file_type::not_found) << name;
    EXPECT_EQ(ReadFile(tmp.path() / "notes.txt"), "mine");
    EXPECT_EQ(reg.GetString(Root::CurrentUser, "K", "v"), "2");
}

// A read-only root file is refused with its cause, as every other file the programs write is,
// and as root too (whom the mode alone would not stop).
TEST(RegistryStore, AReadOnlyFileIsRefusedWithItsCauseAndKept) {
    TempDir tmp;
    Registry reg(tmp.path());
    reg.SetString(Root::ClassesRoot, "CLSID\\{x}", "", "old");
    const std::filesystem::path file = tmp.path() / "HKEY_CLASSES_ROOT.reg";
    const std::string before = ReadFile(file);
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    try {
        reg.SetString(Root::ClassesRoot, "CLSID\\{x}", "", "new");
        ADD_FAILURE() << "a read-only file was written";
    } catch (const RegistryError& e) {
        EXPECT_EQ(std::string(e.what()), "registry file \"" + file.string() +
                                             "\" cannot be written: the file is read-only");
    }
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0444));
    EXPECT_EQ(reg.GetString(Root::ClassesRoot, "CLSID\\{x}", ""), "old") << "still read";
}

TEST(RegistryStore, ACorruptFileIsReportedAndNotOverwritten) {
    TempDir tmp;
    std::filesystem::path file = tmp.path() / "HKEY_LOCAL_MACHINE.reg";
    std::ofstream(file) << "[k]\n\"a\"=garbage\n";
    Registry reg(tmp.path());
    EXPECT_THROW(reg.GetString(Root::LocalMachine, "k", "a"), RegistryError);
    EXPECT_THROW(reg.SetString(Root::LocalMachine, "k", "a", "b"), RegistryError);
    EXPECT_EQ(ReadFile(file), "[k]\n\"a\"=garbage\n");
}

// A root file that damage left unreadable (its line ends turned into CRs or NULs or lost, cut
// short, emptied, no text at all, or a file of another kind) is refused with the file, the
// line and the cause, for reading and for writing, and stays as it was to the byte: none of
// the other programs' keys in it is lost by writing over it.
TEST(RegistryStore, ADamagedFileIsRefusedWithItsLineAndCauseAndKeptToTheByte) {
    for (const auto& damage : damaged_store::Damages()) {
        SCOPED_TRACE(damage.id);
        TempDir tmp;
        Registry reg(tmp.path());
        reg.SetString(Root::ClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}", "",
                      "someone else's class");
        reg.SetString(Root::ClassesRoot, "Other.Program\\Clsid", "", "kept");
        const std::filesystem::path file = tmp.path() / "HKEY_CLASSES_ROOT.reg";
        const std::string damaged = damage.make(ReadFile(file));
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        const std::string where = "registry file " + file.string() + " at line " +
                                  std::to_string(damaged_store::LineOf(damage, damaged)) + ": ";
        const std::vector<std::function<void()>> uses = {
            [&] { reg.KeyExists(Root::ClassesRoot, "CLSID"); },
            [&] { reg.SetString(Root::ClassesRoot, "CLSID\\{x}", "", "mine"); },
            [&] { reg.DeleteTree(Root::ClassesRoot, "Other.Program"); },
        };
        for (const auto& use : uses) {
            try {
                use();
                ADD_FAILURE() << "the damaged file was taken";
            } catch (const RegistryError& e) {
                const std::string what = e.what();
                EXPECT_NE(what.find(where), std::string::npos) << what;
                EXPECT_NE(what.find(damage.cause, what.find(where)), std::string::npos) << what;
            }
        }
        EXPECT_EQ(ReadFile(file), damaged);
        // The other roots are not the damaged one's: they are read and written as before.
        reg.SetString(Root::CurrentUser, "Software\\Mine", "", "v");
        EXPECT_EQ(reg.GetString(Root::CurrentUser, "Software\\Mine", ""), "v");
    }
}

// What every version of the store wrote reads: the header, then key lines and value lines, each
// ending in a line feed; a file saved with CR LF line ends reads the same.
TEST(RegistryHive, AWholeFileReadsAlsoWithCrLfLineEnds) {
    Hive h;
    h.SetString("CLSID\\{1234}\\InprocServer32", "", "/m.ocx");
    h.SetDWord("Nums", "n", 7);
    const std::string text = h.Serialize();
    EXPECT_TRUE(Hive::Parse(text, "lf") == h);
    EXPECT_TRUE(Hive::Parse(damaged_store::Replaced(text, '\n', "\r\n"), "crlf") == h);
}

// A store the user may read but not write (one shared by an administrator): a reader takes the
// shared lock through a read-only descriptor and finds the values; only writing is refused.
TEST(RegistryStore, AUserWhoMayOnlyReadTheStoreReadsIt) {
    TempDir tmp;
    Registry(tmp.path()).SetString(Root::ClassesRoot, "CLSID\\{x}\\InprocServer32", "", "/m.ocx");
    // Permissions do not stop root, so as root the reader is a child that becomes "nobody";
    // otherwise the store is made read-only.
    const bool root = ::geteuid() == 0;
    namespace fs = std::filesystem;
    const fs::perms dirPerms = root ? fs::perms(0755) : fs::perms(0555);
    const fs::perms filePerms = root ? fs::perms(0644) : fs::perms(0444);
    for (const auto& e : fs::directory_iterator(tmp.path())) fs::permissions(e.path(), filePerms);
    fs::permissions(tmp.path(), dirPerms);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string report;
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) report = "cannot become nobody";
        if (report.empty()) {
            try {
                Registry reg(tmp.path());
                auto path = reg.GetString(Root::ClassesRoot, "CLSID\\{x}\\InprocServer32", "");
                if (path != "/m.ocx") report = "read " + path.value_or("nothing");
                try {
                    reg.SetString(Root::ClassesRoot, "CLSID\\{x}", "", "changed");
                    report = "the write was not refused";
                } catch (const RegistryError&) {
                }
            } catch (const std::exception& e) {
                report = e.what();
            }
        }
        if (::write(pipeFds[1], report.data(), report.size()) < 0) report.clear();
        ::_exit(report.empty() ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << report;
    EXPECT_EQ(report, "");
    fs::permissions(tmp.path(), fs::perms(0755));
    EXPECT_EQ(Registry(tmp.path()).GetString(Root::ClassesRoot, "CLSID\\{x}", ""), std::nullopt);
}

TEST(RegistryStore, EnvironmentChoosesTheFolder) {
    const char* saved = std::getenv("TESSALY_REGISTRY_DIR");
    std::string keep = saved ? saved : "";
    ::setenv("TESSALY_REGISTRY_DIR", "/tmp/reg-from-env", 1);
    EXPECT_EQ(Registry::DefaultDir(), "/tmp/reg-from-env");
    ::unsetenv("TESSALY_REGISTRY_DIR");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string keepXdg = xdg ? xdg : "";
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(Registry::DefaultDir(), "/tmp/xdg-data/tessaly/registry");
    if (xdg) ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
    if (saved) ::setenv("TESSALY_REGISTRY_DIR", keep.c_str(), 1);
}

// Several processes increment one counter; the lock must serialise every read-modify-write, and
// readers running alongside must always find a whole file.
TEST(RegistryStore, ConcurrentProcessesLoseNoUpdate) {
    TempDir tmp;
    constexpr int kProcs = 6, kEach = 40;
    std::vector<pid_t> kids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                Registry reg(tmp.path());
                for (int i = 0; i < kEach; ++i) {
                    reg.Update(Root::LocalMachine, [&](Hive& h) {
                        auto v = h.GetValue("Counter", "n");
                        h.SetDWord("Counter", "n", v ? v->dword + 1 : 1);
                        h.SetString("Counter\\by" + std::to_string(p), "last", std::to_string(i));
                    });
                    (void)reg.SubKeys(Root::LocalMachine, "Counter");  // a reader in between
                }
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        kids.push_back(pid);
    }
    for (pid_t pid : kids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Registry reg(tmp.path());
    EXPECT_EQ(reg.GetDWord(Root::LocalMachine, "Counter", "n"),
              static_cast<std::uint32_t>(kProcs * kEach));
    EXPECT_EQ(reg.SubKeys(Root::LocalMachine, "Counter").size(), static_cast<size_t>(kProcs));
}

// The fuzz target's seeds and every input it once found faulty, through the same round trip.
TEST(RegistryHive, FuzzInputsRoundTripOrAreRefusedWithTheirLine) {
    const auto inputs =
        fuzzcheck::KeptInputs(std::string(TESSALY_SOURCE_DIR) + "/fuzz", "registry");
    for (const auto& [file, input] : inputs)
        EXPECT_EQ(fuzzcheck::CheckRegistryText(input), "") << file;
    EXPECT_FALSE(inputs.empty());
}
