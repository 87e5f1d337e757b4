// The control module as a host and the installer meet it: registered with the project's
// registration tool into a temporary registry (a separate process with no Qt application and
// no display), then found by program identifier and class identifier through the loader,
// served by the module's DllGetClassObject, counted by its DllCanUnloadNow, and unregistered
// without a trace. Also the module's dynamic symbol table: exactly the four entry points.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <set>
#include <thread>

#include "activex/TessalyXControls_TLB.h"
#include "platform/com/ComLoader.h"
#include "platform/com/ComModuleResources.h"
#include "platform/registry/Registry.h"
#include "tests/activex/options_test_support.h"

// Declared here so the spawn calls can hand the child an environment: RunRegsvr32 passes a
// filtered copy of it, while ComRegistrationPaths and ComRegistrationDump pass it whole.
extern char** environ;

namespace {

namespace reg = tessaly::registry;

// The two class keys that several tests check under the classes root: registration must write the
// first and must never write the second.
const std::string kFormatKey = "CLSID\\{78E954A5-5E1C-43A4-A16A-E3E507E747BE}";
const std::string kTreeKey = "CLSID\\{A0241836-AA54-48EE-AC1C-F6745B7733EA}";

// Runs the registration tool with the given switches on the module, without a display.
int RunRegsvr32(std::vector<std::string> switches) {
    // The child's argument list is the tool, then the switches in the order given, then the module
    // path last.
    std::vector<std::string> args{TESSALY_REGSVR32_PATH};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(TESSALY_OCX_PATH);
    std::vector<char*> argv;
    // posix_spawn takes non-const char pointers; these point into args, which stays alive until
    // the function returns, after the child has been started.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    // Every variable is copied except the two display variables, so the tool runs without a
    // display, e.g. DISPLAY=:0 is dropped and HOME is kept.
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(s);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // A failed spawn returns -1 without waiting, so no wait is made for a process that never
    // started.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal also gives -1, so a crash can never pass as exit code 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole classes root as one text, so a test can compare before and after snapshots with a
// single equality.
std::string ClassesRoot() { return reg::Registry().Read(reg::Root::ClassesRoot).Serialize(); }

// An absent value reads as "<missing>", which keeps it apart from a present but empty default
// value such as the one expected for the format key.
std::string Value(const std::string& key, const std::string& name = "") {
    return reg::Registry().GetString(reg::Root::ClassesRoot, key, name).value_or("<missing>");
}

// Each test gets its own TTempRegistry member, so registrations made in one test cannot be seen in
// the next.
class ComRegistration : public TComTest {
protected:
    TTempRegistry Registry;
};

TEST_F(ComRegistration, TheSelectFormatIsRegisteredAndTheTreeOptionsAreNot) {
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    std::string module = std::filesystem::weakly_canonical(TESSALY_OCX_PATH).string();
    EXPECT_EQ(Value(kFormatKey), "");  // the class has no help string
    EXPECT_EQ(Value(kFormatKey + "\\InprocServer32"), module);
    // The InprocServer32 key must hold exactly one value name, the empty default, so any extra
    // value such as a threading model fails this check.
    EXPECT_EQ(reg::Registry().ValueNames(reg::Root::ClassesRoot, kFormatKey + "\\InprocServer32"),
              std::vector<std::string>{""})
        << "no ThreadingModel for a single-threaded class";
    EXPECT_EQ(Value(kFormatKey + "\\ProgID"), "TessalyXControls.tsyxSelectFormat");
    EXPECT_EQ(Value(kFormatKey + "\\Version"), "1.0");
    EXPECT_EQ(Value(kFormatKey + "\\TypeLib"), "{45E7BA8F-401E-4B96-8EC8-EEF95749382A}");
    EXPECT_EQ(Value("TessalyXControls.tsyxSelectFormat"), "");
    EXPECT_EQ(Value("TessalyXControls.tsyxSelectFormat\\Clsid"),
              "{78E954A5-5E1C-43A4-A16A-E3E507E747BE}");
    EXPECT_FALSE(reg::Registry().KeyExists(reg::Root::ClassesRoot, kTreeKey));
    EXPECT_FALSE(
        reg::Registry().KeyExists(reg::Root::ClassesRoot, "TessalyXControls.tsyxTreeOptions"));
}

TEST_F(ComRegistration, AHostCreatesTheFormatByProgramIdentifierAndCallsIt) {
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    CLSID clsid;
    // The program identifier must lead back to the same class identifier that the type library
    // header declares.
    ASSERT_EQ(CLSIDFromProgID(u"TessalyXControls.tsyxSelectFormat", &clsid), S_OK);
    EXPECT_EQ(clsid, CLASS_tsyxSelectFormat);

    const TServerModule* module = nullptr;
    ASSERT_EQ(CoLoadServerModule(Value(kFormatKey + "\\InprocServer32"), &module), S_OK);
    // Before any object exists the module reports it can be unloaded; the next checks show each
    // live object or lock changing that answer.
    ASSERT_TRUE(module->DllCanUnloadNow);
    EXPECT_EQ(module->DllCanUnloadNow(), S_OK);
    {
        ComPtr<ISQLBuilderSelectFormat> format;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER,
                                   ISQLBuilderSelectFormat::Iid, format.OutVoid()),
                  S_OK);
        EXPECT_EQ(module->DllCanUnloadNow(), S_FALSE);

        // Early and late binding agree on the module's object.
        std::int32_t early = 0;
        ASSERT_EQ(format->get_IndentInPart(&early), S_OK);
        EXPECT_EQ(early, 2);
        // The late-bound name must resolve to a fixed dispatch id; the put of 6 through it, read
        // back as 6 through the early-bound getter, shows that both bindings reach one property.
        DISPID id = DispIdOf(format.Get(), u"indentInPart");
        EXPECT_EQ(id, 0xCB);
        TLateResult put, got;
        LatePut(format.Get(), id, TVariant::I4(6), put);
        ASSERT_EQ(put.Hr, S_OK);
        ASSERT_EQ(format->get_IndentInPart(&early), S_OK);
        EXPECT_EQ(early, 6);
        // A put of -2 on this id must fail as a dispatch exception whose source names the program
        // identifier, rather than as a bare error code.
        LatePut(format.Get(), 0xD4, TVariant::I4(-2), got);
        EXPECT_EQ(got.Hr, DISP_E_EXCEPTION);
        EXPECT_EQ(Utf8FromBstr(got.Excep.bstrSource), "TessalyXControls.tsyxSelectFormat");

        // The object lives in a one-thread apartment.
        HRESULT other = S_OK;
        // The call is made on a second thread and joined before checking, so other holds that
        // thread's result: the object refuses callers outside its own thread.
        std::thread([&] { other = format->get_IndentInPart(&early); }).join();
        EXPECT_EQ(other, RPC_E_WRONG_THREAD);

        ComPtr<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, IClassFactory::Iid,
                                   factory.OutVoid()),
                  S_OK);
        // With the object released, the class factory alone does not keep the module busy; only
        // LockServer does, and its count is given back before the factory leaves scope.
        format.Reset();
        EXPECT_EQ(module->DllCanUnloadNow(), S_OK);
        factory->LockServer(true);
        EXPECT_EQ(module->DllCanUnloadNow(), S_FALSE);
        factory->LockServer(false);
    }
    EXPECT_EQ(module->DllCanUnloadNow(), S_OK);
    CoFreeUnusedLibraries();  // only asks: the module stays usable
    EXPECT_EQ(module->DllCanUnloadNow(), S_OK);
}

TEST_F(ComRegistration, TheInternalClassIsServedButNotRegistered) {
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    void* p = nullptr;
    // Creation through the loader fails because the class has no registry entry.
    EXPECT_EQ(CoCreateInstance(CLASS_tsyxTreeOptions, nullptr, CLSCTX_INPROC_SERVER,
                               ITessalyTreeOptions::Iid, &p),
              REGDB_E_CLASSNOTREG);
    const TServerModule* module = nullptr;
    ASSERT_EQ(CoLoadServerModule(Value(kFormatKey + "\\InprocServer32"), &module), S_OK);
    ComPtr<IClassFactory> factory;
    // The module's own entry point still serves the same class directly, so creation through the
    // module works even though the class is not registered.
    ASSERT_EQ(module->DllGetClassObject(CLASS_tsyxTreeOptions, IClassFactory::Iid,
                                        factory.OutVoid()),
              S_OK);
    ComPtr<ITessalyTreeOptions> tree;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITessalyTreeOptions::Iid, tree.OutVoid()), S_OK);
    TBStr text;
    ASSERT_EQ(tree->get_UnionsNodeText(text.Out()), S_OK);
    EXPECT_EQ(text.Utf8(), "UNIONS");
    tree.Reset();
    // An interface other than the class factory gives E_NOINTERFACE, and an unknown class gives
    // CLASS_E_CLASSNOTAVAILABLE, so the two kinds of failure stay apart.
    EXPECT_EQ(module->DllGetClassObject(CLASS_tsyxTreeOptions, IID_ITessalyX, &p), E_NOINTERFACE);
    EXPECT_EQ(module->DllGetClassObject(GUID_NULL, IClassFactory::Iid, &p),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(ComRegistration, TheControlIsRegisteredButNeedsAQtApplication) {
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    const std::string key = "CLSID\\{C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}";
    EXPECT_EQ(Value(key), "TessalyX Control");
    EXPECT_EQ(Value("TessalyXControls.TessalyX\\Clsid"), "{C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}");
    // This process has no Qt application: the factory refuses with a clear reason.
    ComPtr<ITessalyX> control;
    // The create fails with E_UNEXPECTED and leaves the pointer empty; the reason is left as the
    // thread's error information, which is read next.
    EXPECT_EQ(CoCreateInstance(CLASS_TessalyX, nullptr, CLSCTX_INPROC_SERVER, ITessalyX::Iid,
                               control.OutVoid()),
              E_UNEXPECTED);
    EXPECT_FALSE(control);
    TErrorDescription error;
    ASSERT_TRUE(PeekThreadError(error));
    EXPECT_NE(error.Description.find("Qt application"), std::string::npos) << error.Description;
    EXPECT_EQ(error.Source, "TessalyXControls.TessalyX");
}

TEST_F(ComRegistration, RegisteringTwiceChangesNothingAndUnregisteringRemovesExactlyItsEntries) {
    // Entries of someone else, which must survive.
    reg::Registry().SetString(reg::Root::ClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}",
                              "", "Other class");
    reg::Registry().SetString(reg::Root::ClassesRoot, ".sql", "", "SQLFile");
    // The snapshot includes the two foreign entries, so returning to it later proves they were
    // neither changed nor removed.
    std::string before = ClassesRoot();

    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    std::string once = ClassesRoot();
    EXPECT_NE(once, before);
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    // A second registration must leave the text exactly as the first left it, so registering can
    // be repeated.
    EXPECT_EQ(ClassesRoot(), once);

    ASSERT_EQ(RunRegsvr32({"/u", "/s"}), 0);
    // Unregistering must restore the exact earlier text: every key the tool wrote is gone, and
    // nothing else is touched.
    EXPECT_EQ(ClassesRoot(), before);
    ASSERT_EQ(RunRegsvr32({"/u", "/s"}), 0) << "unregistering what is not there succeeds";
    EXPECT_EQ(ClassesRoot(), before);
}

TEST_F(ComRegistration, AnEmptyRegistryIsLeftEmpty) {
    // Starting from whatever the fresh temporary store holds, one round of register and unregister
    // must leave it unchanged, leaving behind no empty parent keys.
    std::string before = ClassesRoot();
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    ASSERT_EQ(RunRegsvr32({"/u", "/s"}), 0);
    EXPECT_EQ(ClassesRoot(), before);
}

TEST(ComModuleFile, ExportsExactlyTheFourEntryPoints) {
    std::string command = std::string("nm -D --defined-only '") + TESSALY_OCX_PATH + "'";
    // nm with -D and --defined-only lists the module's defined dynamic symbols, one per line, with
    // the symbol's type letter just before the last blank and the name after it.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The name is taken after the last blank; for example, in a line ending "T
        // DllGetClassObject" the letter T comes just before that blank.
        auto space = s.rfind(' ');
        // A lower-case type is a local entry the linker kept for its own relocations: the
        // version script hid it, no other module can bind to it.
        if (space == std::string::npos || space < 2 || std::islower(s[space - 1])) continue;
        // Only names whose type letter is not lower case are collected, so the set holds the
        // symbols other modules can bind to.
        names.insert(s.substr(space + 1));
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                            "DllRegisterServer", "DllUnregisterServer"}));
}

}  // namespace

namespace {

TEST(ComRegistrationFailure, AStoreThatCannotBeWrittenFailsTheExport) {
    // A file where the store's folder should be: every write fails.
    TTempRegistry registry;
    // A plain file stands where a directory is expected, so the store cannot be created under it.
    std::filesystem::path blocked = registry.Dir / "blocked";
    std::FILE* f = std::fopen(blocked.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    // setenv changes this process's environment, and RunRegsvr32 copies that environment, so the
    // child tool sees the blocked path.
    setenv("TESSALY_REGISTRY_DIR", blocked.c_str(), 1);
    // Exit code 5 is what this test expects from the tool when an entry point of the module fails.
    EXPECT_EQ(RunRegsvr32({"/s"}), 5) << "the tool reports the failed entry point";
}

}  // namespace

namespace {

class ComRegistrationPaths : public TComTest {
protected:
    TTempRegistry Registry;
};

TEST_F(ComRegistrationPaths, AModuleInAFolderWithBlanksIsRegisteredUnderItsFullName) {
    // Linux has no short names: the whole path is stored and read back as one value.
    std::filesystem::path folder = Registry.Dir / "Program Files" / "Tessaly ActiveX";
    // The copy sits two directories deep, under names that contain blanks, inside the test's
    // temporary directory.
    std::filesystem::create_directories(folder);
    std::filesystem::path copy = folder / "TessalyXControls.ocx";
    std::filesystem::copy_file(TESSALY_OCX_PATH, copy);
    std::string tool = TESSALY_REGSVR32_PATH;
    pid_t pid = 0;
    std::string path = copy.string();
    // The path is passed as one argument, so the blanks never split it; the full environment is
    // passed, unlike in RunRegsvr32.
    char* argv[] = {tool.data(), const_cast<char*>("/s"), path.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The stored server path must equal the copy's path byte for byte, blanks included.
    EXPECT_EQ(Value(kFormatKey + "\\InprocServer32"), path);

    ComPtr<ISQLBuilderSelectFormat> format;
    EXPECT_EQ(CoCreateInstance(CLASS_tsyxSelectFormat, nullptr, CLSCTX_INPROC_SERVER,
                               ISQLBuilderSelectFormat::Iid, format.OutVoid()),
              S_OK);
    format.Reset();

    // A registration naming a module that is gone.
    reg::Registry().SetString(reg::Root::ClassesRoot, kFormatKey + "\\InprocServer32", "",
                              (folder / "missing.ocx").string());
    void* p = nullptr;
    // Once the registered path names a file that does not exist, creation fails with
    // CO_E_DLLNOTFOUND rather than falling back to another module.
    EXPECT_EQ(CoCreateInstance(CLASS_tsyxSelectFormat, nullptr, CLSCTX_INPROC_SERVER,
                               IUnknown::Iid, &p),
              CO_E_DLLNOTFOUND);
}

}  // namespace

namespace {

// Replaces every occurrence of from in text.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again; for example, replacing "a" with "<a>" in "a/a" gives "<a>/<a>" and ends.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at its end, tellg gives the file size; a file that cannot be opened gives -1, which
    // the max turns into an empty string.
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// Registers a copy of the module kept under a folder with blanks in its name.
class ComRegistrationDump : public TComTest {
protected:
    void SetUp() override {
        // The folder is built under Registry.Dir, so each test's copy lives and goes away with its
        // own temporary store.
        Folder = (Registry.Dir / "Program Files" / "Tessaly ActiveX").string();
        std::filesystem::create_directories(Folder);
        Module = Folder + "/TessalyXControls.ocx";
        std::filesystem::copy_file(TESSALY_OCX_PATH, Module);
    }
    int Run(std::vector<std::string> switches) {
        // Like RunRegsvr32, but it registers the copied module and passes the environment
        // unfiltered.
        std::vector<std::string> args{TESSALY_REGSVR32_PATH};
        args.insert(args.end(), switches.begin(), switches.end());
        args.push_back(Module);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The store's text with the module's path and folder replaced by placeholders.
    std::string Dump() {
        // The module is replaced first because its path begins with the folder: with the folder
        // done first, the module would read "<folder>/TessalyXControls.ocx" instead of "<module>".
        return ReplaceAll(ReplaceAll(ClassesRoot(), Module, "<module>"), Folder, "<folder>");
    }

    TTempRegistry Registry;
    std::string Folder, Module;
};

TEST_F(ComRegistrationDump, RegisteringWritesExactlyTheGoldenEntriesAndUnregisteringRemovesThem) {
    reg::Registry().SetString(reg::Root::ClassesRoot, "CLSID\\{00000000-1111-2222-3333-444444444444}",
                              "", "someone else's class");
    reg::Registry().SetString(reg::Root::ClassesRoot, "Interface\\{00000000-1111-2222-3333-555555555555}",
                              "", "someone else's interface");
    // Foreign class and interface entries go into the snapshot, so the golden comparison and the
    // final restore both cover entries the tool does not own.
    std::string before = ClassesRoot();
    ASSERT_EQ(Run({"/s"}), 0);
    std::string dump = Dump();
    std::string golden = ReadFile(TESSALY_REGISTRY_GOLDEN);
    // On a mismatch the actual dump is printed in full, so the difference can be read off
    // directly.
    EXPECT_EQ(dump, golden) << "actual dump:\n" << dump;
    ASSERT_EQ(Run({"/s"}), 0);
    EXPECT_EQ(Dump(), dump) << "registering twice writes the same";

    // The facts a host relies on, whatever the golden file says.
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(u"TessalyXControls.TessalyX", &clsid), S_OK);
    EXPECT_EQ(clsid, CLASS_TessalyX);
    const std::string control = "CLSID\\{C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}";
    EXPECT_EQ(Value(control + "\\InprocServer32"), Module);
    // The control's status and verb values are compared as plain strings, exactly as stored.
    EXPECT_EQ(Value(control + "\\MiscStatus\\1"), "205201");
    EXPECT_EQ(Value(control + "\\Verb\\0"), "Properties,0,2");
    EXPECT_EQ(Value(control + "\\ToolboxBitmap32"), Module + ",1");
    // Each of these classes must name the module as its server yet carry no ProgID, TypeLib or
    // Version key.
    for (const char* page : {"CLSID\\{D3B6E71D-AA52-47C5-96BE-0111FD0F9863}",
                             "CLSID\\{18676109-8C48-454F-9A81-20FFAF508C55}"}) {
        EXPECT_EQ(Value(std::string(page) + "\\InprocServer32"), Module);
        for (const char* absent : {"\\ProgID", "\\TypeLib", "\\Version"})
            EXPECT_FALSE(reg::Registry().KeyExists(reg::Root::ClassesRoot, page + std::string(absent)))
                << page << absent;
    }
    EXPECT_FALSE(reg::Registry().KeyExists(reg::Root::ClassesRoot, kTreeKey));

    // Unregistering after two registrations must still restore the exact earlier text.
    ASSERT_EQ(Run({"/u", "/s"}), 0);
    EXPECT_EQ(ClassesRoot(), before);
}

TEST_F(ComRegistrationDump, AStoreThatCannotBeWrittenFailsWithAMessage) {
    // A file where the store's folder should be: no write can succeed, even for root.
    std::filesystem::path blocked = Registry.Dir / "blocked";
    // Writing an empty string creates the file that blocks the store's directory.
    std::ofstream(blocked) << "";
    setenv("TESSALY_REGISTRY_DIR", blocked.c_str(), 1);
    // No /s switch is given, and stderr is merged into the pipe, so every message the tool prints
    // is captured in output.
    std::string command = std::string("'") + TESSALY_REGSVR32_PATH + "' '" + Module + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string output;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) output += line;
    // pclose returns the child's wait status, so WIFEXITED and WEXITSTATUS apply to it.
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 5) << output;
    EXPECT_NE(output.find("DllRegisterServer"), std::string::npos) << output;
    EXPECT_NE(output.find("0x80004005"), std::string::npos) << "E_FAIL: " << output;
}

TEST(ComModuleFile, TheVersionBlockAndTheToolboxImageAreSectionsOfTheModule) {
    // Standard tools read the block.
    std::string command = std::string("readelf -p .tessaly_version '") + TESSALY_OCX_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string printed;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) printed += line;
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_NE(printed.find("CompanyName=Dorvane"), std::string::npos) << printed;

    std::optional<std::string> block = ReadModuleSection(TESSALY_OCX_PATH, ".tessaly_version");
    ASSERT_TRUE(block);
    // The text is cut at the first NUL, so any padding that follows it in the section is ignored.
    std::string text = block->substr(0, block->find('\0'));
    EXPECT_EQ(text,
              "FileVersion=1.0.2.0\nProductVersion=1.0.2.0\nCompanyName=Dorvane\n"
              "FileDescription=Tessaly ActiveX Edition\nInternalName=\nLegalCopyright=\n"
              "LegalTrademarks=\nOriginalFilename=\nProductName=\nComments=\n"
              "OleSelfRegister=1\nTranslation=0x0419 1251\n");

    // Resource 1 matches the ",1" suffix that registration writes for the toolbox image; asking
    // for id 2 must give nothing.
    std::optional<std::string> image = ReadModuleResource(TESSALY_OCX_PATH, "bitmap", 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->rfind("/* XPM */", 0), 0u);
    EXPECT_FALSE(ReadModuleResource(TESSALY_OCX_PATH, "bitmap", 2));
}

TEST(ComModuleFile, TheSectionReaderRefusesWhatIsNoModule) {
    TTempRegistry dir;
    struct TCase {
        const char* Id;
        std::string Bytes;
    };
    // A real ELF file is used as the base, so the damaged cases differ from a valid file only
    // where they are cut or changed.
    std::string module = ReadFile(TESSALY_REGSVR32_PATH);  // a small ELF file
    std::string badOffsets = module;
    // Section headers said to lie far past the end of the file.
    badOffsets[0x28] = '\xff';
    // Only the offset bytes change; with the rest of the file intact, only the range check on the
    // header offsets can reject it.
    badOffsets[0x2f] = '\x7f';
    const TCase cases[] = {{"empty", ""},
                           {"text", "not a module at all"},
                           {"truncated-header", module.substr(0, 40)},
                           {"truncated-sections", module.substr(0, module.size() / 2)},
                           {"headers-out-of-range", badOffsets}};
    for (const TCase& c : cases) {
        std::string path = (dir.Dir / c.Id).string();
        std::ofstream(path, std::ios::binary) << c.Bytes;
        EXPECT_FALSE(ReadModuleSection(path, ".tessaly_version")) << c.Id;
    }
    // A path that does not exist also gives an empty result rather than an error.
    EXPECT_FALSE(ReadModuleSection((dir.Dir / "missing").string(), ".tessaly_version"));

    const struct {
        const char* Text;
        bool Valid;
        const char* Path;
        int Id;
    } entries[] = {{"/opt/a b/x.ocx,1", true, "/opt/a b/x.ocx", 1},
                   {"/opt/a,b/x.ocx,12", true, "/opt/a,b/x.ocx", 12},
                   {"/opt/x.ocx", false, "", 0},
                   {"/opt/x.ocx,", false, "", 0},
                   {",1", false, "", 0},
                   {"/opt/x.ocx,1a", false, "", 0}};
    // The expected results show that the path runs up to the last comma and may itself contain
    // blanks and commas, e.g. "/opt/a,b/x.ocx,12" gives id 12; an empty path, an empty id or an id
    // with a non-digit is rejected.
    for (const auto& e : entries) {
        auto parsed = ParseResourceEntry(e.Text);
        ASSERT_EQ(parsed.has_value(), e.Valid) << e.Text;
        if (!parsed) continue;
        EXPECT_EQ(parsed->Path, e.Path);
        EXPECT_EQ(parsed->Id, e.Id);
    }
}

}  // namespace
