// The control's persisted forms through the container: a control with every property changed
// is saved as a property bag, a stream and a storage, each written to its file, read back
// and loaded into a new control, which then reads the same values; the bag's keys and types,
// the query (kept by the bag only), the connection, passwords, a bag that re-creates objects
// through the registry only, and damaged files of each kind.
#include <QTest>
#include <filesystem>

#include "activex/TessalyXControls_TLB.h"
#include "host/container/PersistFiles.h"
#include "tests/activex/control_test_support.h"
#include "tests/platform/db/db_test_support.h"

namespace {

using namespace controltest;

// Every read-write property of an automation object as "Name=I4:5" lines, option objects
// expanded under their names; the query's text left out when keepSql is false.
std::string Snapshot(IDispatch* object, bool keepSql, const std::string& prefix = "") {
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(object->GetTypeInfo(0, 0, info.Out()), S_OK);
    std::string out;
    for (const TPropertyRef& p : ReadWriteProperties(info.Get())) {
        std::string name = prefix + std::string(p.Name);
        if (!keepSql && name == "SQL") continue;
        TLateResult r;
        LateGet(object, p.Id, r);
        if (r.Value.vt == VT_DISPATCH && r.Value.pdispVal) {
            out += Snapshot(r.Value.pdispVal, keepSql, name + ".");
            continue;
        }
        out += name + "=" + Show(r.Value) + "\n";
    }
    return out;
}

enum class TForm { Bag, Stream, Storage };

struct TSaved {
    std::filesystem::path File;
    HRESULT SaveCode = E_FAIL;
};

// Saves the control in one form into a file in dir.
TSaved Save(IUnknown* control, TForm form, const std::filesystem::path& dir) {
    TSaved s;
    if (form == TForm::Bag) {
        ComPtr<IPersistPropertyBag> p;
        control->QueryInterface(IPersistPropertyBag::Iid, p.OutVoid());
        auto bag = TMemoryPropertyBag::Create();
        s.SaveCode = p->Save(bag.Get(), true, true);
        s.File = dir / "control.bag";
        EXPECT_TRUE(SaveBagFile(s.File, *bag.Get()));
    } else if (form == TForm::Stream) {
        ComPtr<IPersistStreamInit> p;
        control->QueryInterface(IPersistStreamInit::Iid, p.OutVoid());
        auto stream = TMemoryStream::Create();
        s.SaveCode = p->Save(stream.Get(), true);
        s.File = dir / "control.stream";
        EXPECT_TRUE(SaveStreamFile(s.File, *stream.Get()));
    } else {
        ComPtr<IPersistStorage> p;
        control->QueryInterface(IPersistStorage::Iid, p.OutVoid());
        auto storage = TMemoryStorage::Create();
        s.SaveCode = p->Save(storage.Get(), false);
        s.File = dir / "control.storage";
        EXPECT_TRUE(SaveStorageFile(s.File, *storage.Get()));
    }
    return s;
}

// Reads the file of one form and loads it into the control; the load's code (or the
// reader's, when the file is refused).
HRESULT Load(IUnknown* control, TForm form, const std::filesystem::path& file,
             bool registryOnly = false) {
    if (form == TForm::Bag) {
        ComPtr<TMemoryPropertyBag> bag;
        TFileResult r = LoadBagFile(file, bag, registryOnly ? nullptr : ModuleObjectMaker(CLASS_TessalyX));
        if (!r) return r.Code;
        ComPtr<IPersistPropertyBag> p;
        control->QueryInterface(IPersistPropertyBag::Iid, p.OutVoid());
        return p->Load(bag.Get(), nullptr);
    }
    if (form == TForm::Stream) {
        ComPtr<TMemoryStream> stream;
        TFileResult r = LoadStreamFile(file, stream);
        if (!r) return r.Code;
        ComPtr<IPersistStreamInit> p;
        control->QueryInterface(IPersistStreamInit::Iid, p.OutVoid());
        return p->Load(stream.Get());
    }
    ComPtr<TMemoryStorage> storage;
    TFileResult r = LoadStorageFile(file, storage);
    if (!r) return r.Code;
    ComPtr<IPersistStorage> p;
    control->QueryInterface(IPersistStorage::Iid, p.OutVoid());
    return p->Load(storage.Get());
}

std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

const char* FormName(TForm f) {
    return f == TForm::Bag ? "bag" : f == TForm::Stream ? "stream" : "storage";
}

class ControlPersist : public TControlFixture {
protected:
    void SetUp() override {
        TControlFixture::SetUp();
        Dir = std::filesystem::temp_directory_path() /
              ("tessaly-persist-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
        TControlFixture::TearDown();
    }

    // Changes every property of the control from its fresh value.
    void ChangeEverything(ITessalyX* x) {
        ASSERT_EQ(PutStr(x, &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()), S_OK);
        ASSERT_EQ(x->put_Connected(VARIANT_TRUE), S_OK) << LastErrorDescription();
        ASSERT_EQ(PutStr(x, &ITessalyX::put_SQL, "select c.name from customers c"), S_OK)
            << LastErrorDescription();
        EXPECT_EQ(x->put_TreeVisible(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_ColumnsPaneVisible(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_TreePaneSplitterWidth(7), S_OK);
        EXPECT_EQ(x->put_ColumnPaneSplitterHeight(6), S_OK);
        EXPECT_EQ(x->put_BorderWidth(4), S_OK);
        EXPECT_EQ(x->put_BorderStyle(xbsUltraFlat), S_OK);
        EXPECT_EQ(x->put_BkImageDarkness(xbiDark), S_OK);
        EXPECT_EQ(x->put_AddObjectListStyle(xlsReport), S_OK);
        EXPECT_EQ(x->put_SQLFormatRightMargin(66), S_OK);
        EXPECT_EQ(x->put_DefaultTableWidth(222), S_OK);
        EXPECT_EQ(x->put_ObjectsTreeVisible(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_TableNodeVisible(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_TableNodeExpanded(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_ViewNodeVisible(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_ViewNodeExpanded(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_ProceduresNodeVisible(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_ProceduresNodeExpanded(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_ObjectsTreeWidth(210), S_OK);
        EXPECT_EQ(x->put_GroupObjectsBySchema(VARIANT_FALSE), S_OK);
        EXPECT_EQ(x->put_BkColor(0x123456), S_OK);
        EXPECT_EQ(PutStr(x, &ITessalyX::put_Caption, "Saved 'builder'\n"), S_OK);
        EXPECT_EQ(x->put_LinksStyle(xlsMSEntMgr), S_OK);
        EXPECT_EQ(x->put_QuoteAllIdentifiers(VARIANT_TRUE), S_OK);

        ComPtr<ITessalyTreeOptions> tree;
        ASSERT_EQ(x->get_TreeOptions(tree.Out()), S_OK);
        TBStr unions("Unions \\ all"), empty("");
        EXPECT_EQ(tree->put_UnionsNodeText(unions.Get()), S_OK);
        EXPECT_EQ(tree->put_FieldsNodeText(empty.Get()), S_OK);  // the mend: empty comes back
        EXPECT_EQ(tree->put_ShowFields(VARIANT_FALSE), S_OK);
        EXPECT_EQ(tree->put_ExpandQueryNodes(VARIANT_FALSE), S_OK);
        EXPECT_EQ(tree->put_ExpandUnionsNodes(VARIANT_FALSE), S_OK);

        ComPtr<ISQLBuilderSelectFormat> main, from, expr;
        ASSERT_EQ(x->get_SQLFormatMain(main.Out()), S_OK);
        ASSERT_EQ(x->get_SQLFormatFrom(from.Out()), S_OK);
        ASSERT_EQ(x->get_SQLFormatExpression(expr.Out()), S_OK);
        EXPECT_EQ(main->put_IndentGlobal(3), S_OK);
        EXPECT_EQ(main->put_WhereNewLineAfter(xnlAfterAllLogical), S_OK);
        EXPECT_EQ(from->put_SelectNewLineAfterItem(VARIANT_TRUE), S_OK);
        EXPECT_EQ(from->put_HavingIndentInNestedConditions(9), S_OK);
        // The expression format starts off the class defaults; back to them must survive.
        EXPECT_EQ(expr->put_MainPartsFromNewLine(VARIANT_TRUE), S_OK);
        EXPECT_EQ(expr->put_FromNewLineAfterJoin(VARIANT_TRUE), S_OK);
    }

    std::filesystem::path Dir;
};

}  // namespace

TEST_F(ControlPersist, EveryFormGivesANewControlTheSameValues) {
    ChangeEverything(X.Get());
    QApplication::processEvents();
    std::string saved = Snapshot(X.Get(), false);
    std::string fresh;
    {
        auto other = MakeHost();
        fresh = Snapshot(other->Dispatch(), false);
    }
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        TSaved s = Save(Host->Unknown(), form, Dir);
        ASSERT_EQ(s.SaveCode, S_OK) << FormName(form) << LastErrorDescription();
        auto other = MakeHost();
        ASSERT_EQ(Load(other->Unknown(), form, s.File), S_OK)
            << FormName(form) << " " << LastErrorDescription();
        QApplication::processEvents();
        std::string loaded = Snapshot(other->Dispatch(), false);
        EXPECT_EQ(loaded, saved) << FormName(form);
        EXPECT_NE(loaded, fresh) << FormName(form);
        std::string sql = Str(&ITessalyX::get_SQL, other->As<ITessalyX>().Get());
        if (form == TForm::Bag)
            EXPECT_NE(sql.find("customers"), std::string::npos) << "the bag keeps the query: " << sql;
        else
            EXPECT_EQ(sql.find("customers"), std::string::npos) << "a stream keeps no query";
    }
}

TEST_F(ControlPersist, TheBagHoldsTheInterfacesKeysInOrderWithTheirTypes) {
    ChangeEverything(X.Get());
    ComPtr<IPersistPropertyBag> p = Host->As<IPersistPropertyBag>();
    auto bag = TMemoryPropertyBag::Create();
    ASSERT_EQ(p->Save(bag.Get(), true, true), S_OK);
    std::vector<std::string> expected{
        "ConnectionString", "Connected", "SQL", "TreeVisible", "ColumnsPaneVisible",
        "TreePaneSplitterWidth", "ColumnPaneSplitterHeight", "BorderWidth", "BorderStyle",
        "BkImageDarkness", "AddObjectListStyle", "SQLFormatRightMargin", "DefaultTableWidth",
        "SQLSyntax", "ObjectsTreeVisible", "TableNodeVisible", "TableNodeExpanded",
        "ViewNodeVisible", "ViewNodeExpanded", "ProceduresNodeVisible", "ProceduresNodeExpanded",
        "ObjectsTreeWidth", "GroupObjectsBySchema", "ColumnsPaneHeight", "BkColor",
        "SQLFormatMain", "SQLFormatFrom", "SQLFormatExpression", "TreeOptions", "Caption",
        "Enabled", "LoginPrompt", "LinksStyle", "QuoteAllIdentifiers"};
    EXPECT_EQ(bag->Keys(), expected);
    const struct {
        const char* Key;
        VARTYPE Vt;
    } types[] = {{"ConnectionString", VT_BSTR}, {"Connected", VT_BOOL}, {"BorderWidth", VT_I4},
                 {"BorderStyle", VT_I4},        {"BkColor", VT_UI4},     {"Caption", VT_BSTR}};
    for (const auto& t : types) EXPECT_EQ(bag->FindEntry(t.Key)->Value.vt, t.Vt) << t.Key;
    for (const char* object : {"SQLFormatMain", "SQLFormatFrom", "SQLFormatExpression", "TreeOptions"})
        EXPECT_TRUE(bag->FindEntry(object)->IsObject()) << object;
    EXPECT_EQ(bag->FindEntry("TreeOptions")->Clsid, CLASS_tsyxTreeOptions);

    // The file keeps the types and the order.
    ComPtr<TMemoryPropertyBag> again;
    ASSERT_TRUE(BagFromText(BagToText(*bag.Get()), again));
    EXPECT_EQ(BagToText(*again.Get()), BagToText(*bag.Get()));
    EXPECT_EQ(again->Keys(), expected);
}

TEST_F(ControlPersist, ABagThatGoesThroughTheRegistryOnlySkipsTheTreeOptions) {
    ComPtr<ITessalyTreeOptions> tree;
    ASSERT_EQ(X->get_TreeOptions(tree.Out()), S_OK);
    TBStr text("Saved unions");
    ASSERT_EQ(tree->put_UnionsNodeText(text.Get()), S_OK);
    ASSERT_EQ(X->put_BorderWidth(6), S_OK);
    TSaved s = Save(Host->Unknown(), TForm::Bag, Dir);
    ASSERT_EQ(s.SaveCode, S_OK);
    for (bool registryOnly : {true, false}) {
        auto other = MakeHost();
        ASSERT_EQ(Load(other->Unknown(), TForm::Bag, s.File, registryOnly), S_OK);
        auto x = other->As<ITessalyX>();
        std::int32_t width = 0;
        x->get_BorderWidth(&width);
        EXPECT_EQ(width, 6);
        ComPtr<ITessalyTreeOptions> loaded;
        ASSERT_EQ(x->get_TreeOptions(loaded.Out()), S_OK);
        TBStr got;
        loaded->get_UnionsNodeText(got.Out());
        EXPECT_EQ(got.Utf8(), registryOnly ? "Union" : "Saved unions") << registryOnly;
    }
}

TEST_F(ControlPersist, NoFormHoldsAPasswordUnlessTheStringAsksForIt) {
    for (bool persist : {false, true}) {
        std::string cs = dbtest::SqliteConnectionString() + ";Password=s3cret-pw" +
                         (persist ? ";Persist Security Info=True" : "");
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, cs), S_OK);
        for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
            TSaved s = Save(Host->Unknown(), form, Dir);
            ASSERT_EQ(s.SaveCode, S_OK);
            bool found = FileText(s.File).find("s3cret-pw") != std::string::npos;
            EXPECT_EQ(found, persist) << FormName(form);
        }
    }
}

TEST_F(ControlPersist, DamagedInputFailsWithAnErrorAndKeepsWhatWasSetBefore) {
    ASSERT_EQ(X->put_BorderWidth(3), S_OK);
    TSaved s = Save(Host->Unknown(), TForm::Stream, Dir);
    std::string good = FileText(s.File);
    // A stream whose BorderWidth is 7, so a later fault shows the earlier value was set.
    std::string seven = good;
    seven.replace(seven.find("  BorderWidth = 3\n"), 18, "  BorderWidth = 7\n");
    auto cut = [](const std::string& t, std::size_t at) { return t.substr(0, at); };
    std::size_t afterBorder = seven.find("  BorderWidth = 7\n") + 18;
    struct TCase {
        const char* Id;
        std::string Text;
        bool BorderSet;  // BorderWidth 7 comes before the fault
    };
    std::string big((1u << 20) + 10, 'x');  // over the reader's string limit
    const TCase cases[] = {
        {"empty", "", false},
        {"no-signature", "TESSALY-STREAM 2\n" + seven.substr(seven.find('\n') + 1), false},
        {"other-class", "TESSALY-STREAM 1\nobject X: TOther\nend\n", false},
        {"truncated-mid-line", cut(seven, afterBorder + 5), true},
        {"truncated-no-end", cut(seven, afterBorder), true},
        {"unknown-key", cut(seven, afterBorder) + "  Bogus = 1\nend\n", true},
        {"wrong-type", cut(seven, afterBorder) + "  TreeVisible = 12\nend\n", true},
        {"bad-enum", cut(seven, afterBorder) + "  BorderStyle = xbsRound\nend\n", true},
        {"bad-escape", cut(seven, afterBorder) + "  Caption = 'a\\q'\nend\n", true},
        {"oversized", cut(seven, afterBorder) + "  Caption = '" + big + "'\nend\n", true},
        {"reordered-end-first", "TESSALY-STREAM 1\nend\nobject TessalyX: TTessalyX\n", false},
        {"binary", std::string("\x7f" "ELF\0\0\1\2\xff\n", 10), false},
        {"trailing-text", seven + "junk\n", true},
    };
    for (const TCase& c : cases) {
        ASSERT_EQ(X->put_BorderWidth(3), S_OK);
        std::filesystem::path file = Dir / "damaged.stream";
        std::ofstream(file, std::ios::binary) << c.Text;
        HRESULT hr = Load(Host->Unknown(), TForm::Stream, file);
        EXPECT_TRUE(FAILED(hr)) << c.Id;
        std::int32_t width = 0;
        X->get_BorderWidth(&width);
        EXPECT_EQ(width, c.BorderSet ? 7 : 3) << c.Id;

        // The same text inside a storage.
        ASSERT_EQ(X->put_BorderWidth(3), S_OK);
        auto storage = TMemoryStorage::Create();
        storage->Add("CONTROLSAVESTREAM", c.Text);
        ASSERT_TRUE(SaveStorageFile(Dir / "damaged.storage", *storage.Get()));
        EXPECT_TRUE(FAILED(Load(Host->Unknown(), TForm::Storage, Dir / "damaged.storage"))) << c.Id;
        X->get_BorderWidth(&width);
        EXPECT_EQ(width, c.BorderSet ? 7 : 3) << c.Id << " (storage)";
    }

    // Damaged storage and bag files are refused by their readers.
    TSaved bag = Save(Host->Unknown(), TForm::Bag, Dir);
    TSaved storage = Save(Host->Unknown(), TForm::Storage, Dir);
    std::string bagText = FileText(bag.File), storageText = FileText(storage.File);
    std::string deep = "TESSALY-BAG 1\n";
    for (int i = 0; i < 40; ++i)
        deep += std::string(static_cast<std::size_t>(i) * 2, ' ') + "K = OBJECT {78E954A5-5E1C-43A4-A16A-E3E507E747BE}\n";
    const struct {
        const char* Id;
        TForm Form;
        std::string Text;
    } files[] = {
        {"bag-truncated", TForm::Bag, bagText.substr(0, bagText.size() / 2)},
        {"bag-unknown-type", TForm::Bag, "TESSALY-BAG 1\nBorderWidth = I8 5\nend\n"},
        {"bag-bad-bool", TForm::Bag, "TESSALY-BAG 1\nConnected = BOOL 2\nend\n"},
        {"bag-twice", TForm::Bag, "TESSALY-BAG 1\nA = I4 1\nA = I4 2\nend\n"},
        {"bag-bad-indent", TForm::Bag, "TESSALY-BAG 1\n   A = I4 1\nend\n"},
        {"bag-deep", TForm::Bag, deep},
        {"bag-no-signature", TForm::Bag, bagText.substr(bagText.find('\n') + 1)},
        {"storage-truncated", TForm::Storage, storageText.substr(0, storageText.size() - 30)},
        {"storage-size-too-big", TForm::Storage, "TESSALY-STORAGE 1\nstream CONTROLSAVESTREAM 99999999999\nx\nend\n"},
        {"storage-missing-stream", TForm::Storage, "TESSALY-STORAGE 1\nend\n"},
        {"storage-bad-name", TForm::Storage, "TESSALY-STORAGE 1\nstream ../x 1\nx\nend\n"},
    };
    for (const auto& f : files) {
        std::filesystem::path file = Dir / "damaged.file";
        std::ofstream(file, std::ios::binary) << f.Text;
        EXPECT_TRUE(FAILED(Load(Host->Unknown(), f.Form, file))) << f.Id;
    }
    // A bag whose later keys are unreadable still sets the readable earlier ones.
    ASSERT_EQ(X->put_BorderWidth(3), S_OK);
    std::filesystem::path partial = Dir / "partial.bag";
    std::ofstream(partial) << "TESSALY-BAG 1\nBorderWidth = I4 9\nBorderStyle = BSTR 'round'\nend\n";
    EXPECT_EQ(Load(Host->Unknown(), TForm::Bag, partial), S_OK) << "a refused value is skipped";
    std::int32_t width = 0;
    X->get_BorderWidth(&width);
    EXPECT_EQ(width, 9);
}

TEST_F(ControlPersist, AColumnsPaneHeightSavedFromATallControlComesBackAsWritten) {
    Host->Widget()->resize(900, 1100);
    QApplication::processEvents();
    ASSERT_EQ(X->put_ColumnsPaneHeight(400), S_OK) << LastErrorDescription();
    std::int32_t height = 0;
    X->get_ColumnsPaneHeight(&height);
    ASSERT_EQ(height, 400);
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        TSaved s = Save(Host->Unknown(), form, Dir);
        auto other = MakeHost();
        ASSERT_EQ(Load(other->Unknown(), form, s.File), S_OK) << FormName(form);
        other->As<ITessalyX>()->get_ColumnsPaneHeight(&height);
        EXPECT_EQ(height, 400) << FormName(form);
        // Once the container gives the control its real size, the builder gets it again.
        other->Widget()->resize(900, 1100);
        QApplication::processEvents();
        other->As<ITessalyX>()->get_ColumnsPaneHeight(&height);
        EXPECT_EQ(height, 400) << FormName(form);
    }
}

TEST_F(ControlPersist, AControlSavedWhileConnectedConnectsDuringTheLoadAndRefreshesForItsSink) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()), S_OK);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    for (TForm form : {TForm::Bag, TForm::Stream}) {
        TSaved s = Save(Host->Unknown(), form, Dir);
        auto other = MakeHost(/*advise=*/false);
        ASSERT_EQ(Load(other->Unknown(), form, s.File), S_OK) << FormName(form);
        VARIANT_BOOL connected = VARIANT_FALSE;
        other->As<ITessalyX>()->get_Connected(&connected);
        EXPECT_EQ(connected, VARIANT_TRUE) << FormName(form) << ": connected during the load";
        EXPECT_EQ(other->Sink().Count(DISPID_OnFilterTable), 0) << "no sink yet";
        ASSERT_EQ(other->Advise(), S_OK);
        // The deferred connection of an attached sink refreshes the metadata once more, and
        // the host now hears the table filter asked for every table.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return other->Sink().Count(DISPID_OnFilterTable) > 0; }, 3000))
            << FormName(form);
    }
}
