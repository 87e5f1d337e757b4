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
#include <set>
#include <thread>

#include "activex/TessalyXControls_TLB.h"
#include "platform/com/ComLoader.h"
#include "platform/registry/Registry.h"
#include "tests/activex/options_test_support.h"

extern char** environ;

namespace {

namespace reg = tessaly::registry;

const std::string kFormatKey = "CLSID\\{78E954A5-5E1C-43A4-A16A-E3E507E747BE}";
const std::string kTreeKey = "CLSID\\{A0241836-AA54-48EE-AC1C-F6745B7733EA}";

// Runs the registration tool with the given switches on the module, without a display.
int RunRegsvr32(std::vector<std::string> switches) {
    std::vector<std::string> args{TESSALY_REGSVR32_PATH};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(TESSALY_OCX_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        if (s.rfind("DISPLAY=", 0) == 0 || s.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(s);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ClassesRoot() { return reg::Registry().Read(reg::Root::ClassesRoot).Serialize(); }

std::string Value(const std::string& key, const std::string& name = "") {
    return reg::Registry().GetString(reg::Root::ClassesRoot, key, name).value_or("<missing>");
}

class ComRegistration : public TComTest {
protected:
    TTempRegistry Registry;
};

TEST_F(ComRegistration, TheSelectFormatIsRegisteredAndTheTreeOptionsAreNot) {
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    std::string module = std::filesystem::weakly_canonical(TESSALY_OCX_PATH).string();
    EXPECT_EQ(Value(kFormatKey), "");  // the class has no help string
    EXPECT_EQ(Value(kFormatKey + "\\InprocServer32"), module);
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
    ASSERT_EQ(CLSIDFromProgID(u"TessalyXControls.tsyxSelectFormat", &clsid), S_OK);
    EXPECT_EQ(clsid, CLASS_tsyxSelectFormat);

    const TServerModule* module = nullptr;
    ASSERT_EQ(CoLoadServerModule(Value(kFormatKey + "\\InprocServer32"), &module), S_OK);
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
        DISPID id = DispIdOf(format.Get(), u"indentInPart");
        EXPECT_EQ(id, 0xCB);
        TLateResult put, got;
        LatePut(format.Get(), id, TVariant::I4(6), put);
        ASSERT_EQ(put.Hr, S_OK);
        ASSERT_EQ(format->get_IndentInPart(&early), S_OK);
        EXPECT_EQ(early, 6);
        LatePut(format.Get(), 0xD4, TVariant::I4(-2), got);
        EXPECT_EQ(got.Hr, DISP_E_EXCEPTION);
        EXPECT_EQ(Utf8FromBstr(got.Excep.bstrSource), "TessalyXControls.tsyxSelectFormat");

        // The object lives in a one-thread apartment.
        HRESULT other = S_OK;
        std::thread([&] { other = format->get_IndentInPart(&early); }).join();
        EXPECT_EQ(other, RPC_E_WRONG_THREAD);

        ComPtr<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, IClassFactory::Iid,
                                   factory.OutVoid()),
                  S_OK);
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
    EXPECT_EQ(CoCreateInstance(CLASS_tsyxTreeOptions, nullptr, CLSCTX_INPROC_SERVER,
                               ITessalyTreeOptions::Iid, &p),
              REGDB_E_CLASSNOTREG);
    const TServerModule* module = nullptr;
    ASSERT_EQ(CoLoadServerModule(Value(kFormatKey + "\\InprocServer32"), &module), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module->DllGetClassObject(CLASS_tsyxTreeOptions, IClassFactory::Iid,
                                        factory.OutVoid()),
              S_OK);
    ComPtr<ITessalyTreeOptions> tree;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITessalyTreeOptions::Iid, tree.OutVoid()), S_OK);
    TBStr text;
    ASSERT_EQ(tree->get_UnionsNodeText(text.Out()), S_OK);
    EXPECT_EQ(text.Utf8(), "UNIONS");
    tree.Reset();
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
    std::string before = ClassesRoot();

    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    std::string once = ClassesRoot();
    EXPECT_NE(once, before);
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    EXPECT_EQ(ClassesRoot(), once);

    ASSERT_EQ(RunRegsvr32({"/u", "/s"}), 0);
    EXPECT_EQ(ClassesRoot(), before);
    ASSERT_EQ(RunRegsvr32({"/u", "/s"}), 0) << "unregistering what is not there succeeds";
    EXPECT_EQ(ClassesRoot(), before);
}

TEST_F(ComRegistration, AnEmptyRegistryIsLeftEmpty) {
    std::string before = ClassesRoot();
    ASSERT_EQ(RunRegsvr32({"/s"}), 0);
    ASSERT_EQ(RunRegsvr32({"/u", "/s"}), 0);
    EXPECT_EQ(ClassesRoot(), before);
}

TEST(ComModuleFile, ExportsExactlyTheFourEntryPoints) {
    std::string command = std::string("nm -D --defined-only '") + TESSALY_OCX_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        auto space = s.rfind(' ');
        // A lower-case type is a local entry the linker kept for its own relocations: the
        // version script hid it, no other module can bind to it.
        if (space == std::string::npos || space < 2 || std::islower(s[space - 1])) continue;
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
    std::filesystem::path blocked = registry.Dir / "blocked";
    std::FILE* f = std::fopen(blocked.c_str(), "w");
    ASSERT_TRUE(f);
    std::fclose(f);
    setenv("TESSALY_REGISTRY_DIR", blocked.c_str(), 1);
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
    std::filesystem::create_directories(folder);
    std::filesystem::path copy = folder / "TessalyXControls.ocx";
    std::filesystem::copy_file(TESSALY_OCX_PATH, copy);
    std::string tool = TESSALY_REGSVR32_PATH;
    pid_t pid = 0;
    std::string path = copy.string();
    char* argv[] = {tool.data(), const_cast<char*>("/s"), path.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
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
    EXPECT_EQ(CoCreateInstance(CLASS_tsyxSelectFormat, nullptr, CLSCTX_INPROC_SERVER,
                               IUnknown::Iid, &p),
              CO_E_DLLNOTFOUND);
}

}  // namespace
