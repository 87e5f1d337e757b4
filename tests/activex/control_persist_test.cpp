// The control's persisted forms through the container: a control with every property changed
// is saved as a property bag, a stream and a storage, each written to its file, read back
// and loaded into a new control, which then reads the same values; the bag's keys and types,
// the query (kept by the bag only), the connection, passwords, a bag that re-creates objects
// through the registry only, and damaged files of each kind.
#include <QSplitter>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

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
// reader's, when the file is refused: reached then tells it was not the control's).
HRESULT Load(IUnknown* control, TForm form, const std::filesystem::path& file,
             bool registryOnly = false, bool* reached = nullptr) {
    if (reached) *reached = false;
    if (form == TForm::Bag) {
        ComPtr<TMemoryPropertyBag> bag;
        TFileResult r = LoadBagFile(file, bag, registryOnly ? nullptr : ModuleObjectMaker(CLASS_TessalyX));
        if (!r) return r.Code;
        if (reached) *reached = true;
        ComPtr<IPersistPropertyBag> p;
        control->QueryInterface(IPersistPropertyBag::Iid, p.OutVoid());
        return p->Load(bag.Get(), nullptr);
    }
    if (form == TForm::Stream) {
        ComPtr<TMemoryStream> stream;
        TFileResult r = LoadStreamFile(file, stream);
        if (!r) return r.Code;
        if (reached) *reached = true;
        ComPtr<IPersistStreamInit> p;
        control->QueryInterface(IPersistStreamInit::Iid, p.OutVoid());
        return p->Load(stream.Get());
    }
    ComPtr<TMemoryStorage> storage;
    TFileResult r = LoadStorageFile(file, storage);
    if (!r) return r.Code;
    if (reached) *reached = true;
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
        // Empty falls back to the default caption, which comes back.
        EXPECT_EQ(tree->put_FieldsNodeText(empty.Get()), S_OK);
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

// A damaged file of any form fails with an error and sets nothing, also what stands before the
// damage.
TEST_F(ControlPersist, DamagedInputFailsWithAnErrorAndLeavesTheControlAsItWas) {
    ASSERT_EQ(X->put_BorderWidth(3), S_OK);
    TSaved s = Save(Host->Unknown(), TForm::Stream, Dir);
    std::string good = FileText(s.File);
    // A stream whose BorderWidth is 7, so a later fault would show an earlier value set.
    std::string seven = good;
    seven.replace(seven.find("  BorderWidth = 3\n"), 18, "  BorderWidth = 7\n");
    auto cut = [](const std::string& t, std::size_t at) { return t.substr(0, at); };
    std::size_t afterBorder = seven.find("  BorderWidth = 7\n") + 18;
    struct TCase {
        const char* Id;
        std::string Text;
        bool BorderFirst;  // BorderWidth 7 comes before the fault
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
        EXPECT_EQ(width, 3) << c.Id << (c.BorderFirst ? " (7 came before the fault)" : "");

        // The same text inside a storage.
        ASSERT_EQ(X->put_BorderWidth(3), S_OK);
        auto storage = TMemoryStorage::Create();
        storage->Add("CONTROLSAVESTREAM", c.Text);
        ASSERT_TRUE(SaveStorageFile(Dir / "damaged.storage", *storage.Get()));
        EXPECT_TRUE(FAILED(Load(Host->Unknown(), TForm::Storage, Dir / "damaged.storage"))) << c.Id;
        X->get_BorderWidth(&width);
        EXPECT_EQ(width, 3) << c.Id << " (storage)";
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
    // A bag with a value the control refuses fails and names it; its other values are not set
    // either.
    ASSERT_EQ(X->put_BorderWidth(3), S_OK);
    std::filesystem::path partial = Dir / "partial.bag";
    std::ofstream(partial) << "TESSALY-BAG 1\nBorderWidth = I4 9\nBorderStyle = BSTR 'round'\nend\n";
    EXPECT_TRUE(FAILED(Load(Host->Unknown(), TForm::Bag, partial)));
    EXPECT_NE(LastErrorDescription().find("\"BorderStyle\": "), std::string::npos);
    std::int32_t width = 0;
    X->get_BorderWidth(&width);
    EXPECT_EQ(width, 3);
}

TEST_F(ControlPersist, AColumnsPaneHeightSavedFromATallControlComesBackAsWritten) {
    ASSERT_TRUE(gui::ResizeShown(Host->Widget(), QSize(900, 1100)));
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
        ASSERT_TRUE(gui::ResizeShown(other->Widget(), QSize(900, 1100)));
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

// ---- every property at its limits ----

namespace {

// A new control in a shown host of the given size, laid out.
std::unique_ptr<TControlHost> HostOfSize(QSize size) {
    auto host = TControlFixture::MakeHost();
    EXPECT_TRUE(gui::ResizeShown(host->Widget(), size));
    return host;
}

// A text at the length the table calls long, with every character the quoting must carry.
std::string LongText() {
    std::string unit = "Q'uote \"dq\" back\\slash\nCR\r tab\t ctl\x01 \xC3\xA9\xC3\xBC \xE4\xB8\xAD|";
    std::string text;
    while (text.size() < 16384) text += unit;
    return text;
}

// One automation property ("Object.Member" inside an option object) at its limits. Reads
// gives what the control reads back for the written value when that differs.
struct TLimitRow {
    std::string Path;
    TVariant Min, Max;
    bool Colour = false;  // takes a system colour besides its range
};

TVariant LI(std::int32_t v) { return TVariant::I4(v); }
TVariant LB(bool v) { return TVariant::Bool(v ? VARIANT_TRUE : VARIANT_FALSE); }

// Every read-write property of the control and its option objects, but the query and the
// connection (which need a database and are rows of their own).
std::vector<TLimitRow> LimitRows() {
    std::vector<TLimitRow> rows = {
        {"TreeVisible", LB(false), LB(true)},
        {"ColumnsPaneVisible", LB(false), LB(true)},
        {"TreePaneSplitterWidth", LI(1), LI(20)},
        {"ColumnPaneSplitterHeight", LI(1), LI(20)},
        {"BorderWidth", LI(0), LI(20)},
        {"BorderStyle", LI(xbs3D), LI(xbsNone)},
        {"BkImageDarkness", LI(xbiWhite), LI(xbiDark)},
        {"AddObjectListStyle", LI(xlsIcon), LI(xlsReport)},
        {"SQLFormatRightMargin", LI(0), LI(100000)},
        {"DefaultTableWidth", LI(0), LI(10000)},
        {"SQLSyntax", LI(xsSQL92), LI(xsOracle10g)},
        {"ObjectsTreeVisible", LB(false), LB(true)},
        {"TableNodeVisible", LB(false), LB(true)},
        {"TableNodeExpanded", LB(false), LB(true)},
        {"ViewNodeVisible", LB(false), LB(true)},
        {"ViewNodeExpanded", LB(false), LB(true)},
        {"ProceduresNodeVisible", LB(false), LB(true)},
        {"ProceduresNodeExpanded", LB(false), LB(true)},
        {"ObjectsTreeWidth", LI(0), LI(10000)},
        {"GroupObjectsBySchema", LB(false), LB(true)},
        {"ColumnsPaneHeight", LI(0), LI(10000)},
        {"BkColor", TVariant::UI4(0), TVariant::UI4(0xFFFFFFFFu), true},
        {"Caption", TVariant::Str(""), TVariant::Str(LongText())},
        {"Enabled", LB(false), LB(true)},
        {"LoginPrompt", LB(false), LB(true)},
        {"LinksStyle", LI(xlsSimple), LI(xlsMSEntMgr)},
        {"QuoteAllIdentifiers", LB(false), LB(true)},
    };
    // A caption's shortest is one character: an empty one falls back to its default.
    for (const char* text : {"UnionsNodeText", "FieldsNodeText", "FromNodeText"})
        rows.push_back({std::string("TreeOptions.") + text, TVariant::Str("x"), TVariant::Str(LongText())});
    for (const char* flag : {"ShowFields", "ShowFrom", "ExpandQueryNodes", "ExpandUnionsNodes",
                             "ExpandFieldsNodes", "ExpandFromNodes"})
        rows.push_back({std::string("TreeOptions.") + flag, LB(false), LB(true)});
    for (const char* format : {"SQLFormatMain.", "SQLFormatFrom.", "SQLFormatExpression."}) {
        const std::string f = format;
        for (const char* indent : {"IndentGlobal", "IndentInPart", "WhereIndentInNestedConditions",
                                   "HavingIndentInNestedConditions"})
            rows.push_back({f + indent, LI(0), LI(100)});
        for (const char* flag : {"MainPartsFromNewLine", "NewLineAfterPartKeywords",
                                 "SelectNewLineAfterItem", "FromNewLineAfterDatasource",
                                 "FromNewLineAfterJoin", "GroupByNewLineAfterEachItem"})
            rows.push_back({f + flag, LB(false), LB(true)});
        for (const char* nl : {"WhereNewLineAfter", "HavingNewLineAfter"})
            rows.push_back({f + nl, LI(xnlNone), LI(xnlAfterAllLogical)});
    }
    return rows;
}

// The object a path names and the member's identifier in it.
std::pair<ComPtr<IDispatch>, DISPID> Resolve(IDispatch* control, const std::string& path) {
    ComPtr<IDispatch> object(control);
    std::string member = path;
    if (std::size_t dot = path.find('.'); dot != std::string::npos) {
        TLateResult r;
        LateGet(control, DispIdOf(control, Utf16FromUtf8(path.substr(0, dot)).c_str()), r);
        EXPECT_EQ(r.Value.vt, VT_DISPATCH) << path;
        object = ComPtr<IDispatch>(r.Value.pdispVal);
        member = path.substr(dot + 1);
    }
    DISPID id = DispIdOf(object.Get(), Utf16FromUtf8(member).c_str());
    EXPECT_NE(id, DISPID_UNKNOWN) << path;
    return {object, id};
}

void PutPath(IDispatch* control, const std::string& path, const VARIANT& value) {
    auto [object, id] = Resolve(control, path);
    TLateResult r;
    LatePut(object.Get(), id, value, r);
    EXPECT_EQ(r.Hr, S_OK) << path << ": "
                          << (r.Excep.bstrDescription ? Utf8FromBstr(r.Excep.bstrDescription) : "");
}

std::string GetPath(IDispatch* control, const std::string& path) {
    auto [object, id] = Resolve(control, path);
    TLateResult r;
    LateGet(object.Get(), id, r);
    return Show(r.Value);
}

enum class TColumn { Default, Min, Max, SystemColour };

const char* ColumnName(TColumn c) {
    return c == TColumn::Default ? "default" : c == TColumn::Min ? "minimum"
           : c == TColumn::Max   ? "maximum" : "system colour";
}

// Writes one column of the table into a control: the extremes, or (system colour) the maximum
// with the window colour in every colour property. The connection is a row of its own.
void ApplyColumn(IDispatch* d, TColumn column) {
    if (column == TColumn::Default) return;
    // Connected first: the login prompt the table turns on would ask for a password.
    bool connected = column != TColumn::Min;
    PutPath(d, "ConnectionString",
            TVariant::Str(connected ? dbtest::SqliteConnectionString() : std::string()));
    PutPath(d, "Connected", LB(connected));
    for (const TLimitRow& row : LimitRows()) {
        if (column == TColumn::SystemColour && row.Colour)
            PutPath(d, row.Path, TVariant::UI4(0x80000005u));  // clWindow
        else
            PutPath(d, row.Path, column == TColumn::Min ? row.Min : row.Max);
    }
}

}  // namespace

// A control of one size, every property at one column of its limits, saved in each form and
// loaded into a control of another size that starts from the opposite column, reads the same;
// and keeps reading the same when its host takes the first size.
TEST_F(ControlPersist, EveryPropertyAtItsLimitsComesBackInEveryFormAcrossHostSizes) {
    const QSize large(1300, 1000), small(520, 380);
    for (TColumn column : {TColumn::Default, TColumn::Min, TColumn::Max, TColumn::SystemColour}) {
        auto source = HostOfSize(large);
        ApplyColumn(source->Dispatch(), column);
        QApplication::processEvents();
        if (column != TColumn::Default)
            for (const TLimitRow& row : LimitRows()) {
                if (row.Path == "SQLSyntax") continue;  // only SQL-92 exists: it reads 0
                const VARIANT& wanted = column == TColumn::SystemColour && row.Colour
                                            ? static_cast<const VARIANT&>(TVariant::UI4(0x80000005u))
                                        : column == TColumn::Min ? row.Min : row.Max;
                EXPECT_EQ(GetPath(source->Dispatch(), row.Path), Show(wanted))
                    << ColumnName(column) << " " << row.Path << " as written";
            }
        const std::string saved = Snapshot(source->Dispatch(), false);
        for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
            SCOPED_TRACE(std::string(ColumnName(column)) + " in the " + FormName(form));
            TSaved s = Save(source->Unknown(), form, Dir);
            ASSERT_EQ(s.SaveCode, S_OK) << LastErrorDescription();
            auto target = HostOfSize(small);
            // Starting from the other extreme shows a value the load left out.
            ApplyColumn(target->Dispatch(), column == TColumn::Min ? TColumn::Max : TColumn::Min);
            // What a stream leaves out at its declared default starts there, as in a new control.
            PutPath(target->Dispatch(), "Connected", LB(false));
            PutPath(target->Dispatch(), "ConnectionString", TVariant::Str(""));
            PutPath(target->Dispatch(), "QuoteAllIdentifiers", LB(false));
            ASSERT_EQ(Load(target->Unknown(), form, s.File), S_OK) << LastErrorDescription();
            QApplication::processEvents();
            EXPECT_EQ(Snapshot(target->Dispatch(), false), saved);
            ASSERT_TRUE(gui::ResizeShown(target->Widget(), large));
            EXPECT_EQ(Snapshot(target->Dispatch(), false), saved) << "after the host grew";
        }
    }
}

namespace {

// A property that only the stream form keeps (the form's own, and option properties the
// automation objects do not show), with the text of its value at each extreme.
struct TStreamRow {
    std::string Name;
    std::string Min, Max, SystemColour;  // SystemColour empty: takes no colour
};

std::vector<TStreamRow> StreamOnlyRows() {
    std::vector<TStreamRow> rows = {
        {"Color", "0", "16777215", "2147483663"},  // clBtnFace
        {"Font.Name", "''", "'Sans \\'Q\\' \\\\ \xC3\xBC'", ""},
        {"Font.Size", "1", "200", ""},
        {"TreeOptions.TreeVisible", "False", "True", ""},
        {"TreeOptions.ImageList", "nil", "nil", ""},
    };
    for (const char* index : {"QueriesImageIndex", "FieldsImageIndex", "FieldImageIndex",
                              "FromImageIndex", "FromObjImageIndex"})
        rows.push_back({std::string("TreeOptions.") + index, "-1", "2147483647", ""});
    for (const char* format : {"SQLFormatMain", "SQLFormatFrom", "SQLFormatExpressions"}) {
        const std::string join = std::string(format) + ".FromClauseFormat.JoinConditionFormat.";
        rows.push_back({join + "NewLineAfter", "xnlNone", "xnlAfterAllLogical", ""});
        rows.push_back({join + "IndentNestedConditions", "0", "100", ""});
    }
    return rows;
}

// The value text of a property line, or "<missing>".
std::string StreamValue(const std::string& text, const std::string& name) {
    const std::string key = "\n  " + name + " = ";
    std::size_t at = text.find(key);
    if (at == std::string::npos) return "<missing>";
    at += key.size();
    return text.substr(at, text.find('\n', at) - at);
}

bool SetStreamValue(std::string& text, const std::string& name, const std::string& value) {
    const std::string key = "\n  " + name + " = ";
    std::size_t at = text.find(key);
    if (at == std::string::npos) return false;
    at += key.size();
    text.replace(at, text.find('\n', at) - at, value);
    return true;
}

}  // namespace

// The stream form writes every published property of the option objects, and the form's own
// properties and those option properties come back at their limits, in a stream and in a
// storage, into a control of another size.
TEST_F(ControlPersist, TheStreamKeepsTheFormsAndTheOptionObjectsOwnPropertiesAtTheirLimits) {
    ASSERT_TRUE(gui::ResizeShown(Host->Widget(), QSize(1300, 1000)));
    TSaved s = Save(Host->Unknown(), TForm::Stream, Dir);
    ASSERT_EQ(s.SaveCode, S_OK);
    const std::string saved = FileText(s.File);
    for (const TStreamRow& row : StreamOnlyRows())
        EXPECT_NE(StreamValue(saved, row.Name), "<missing>") << row.Name << " is written";

    for (TColumn column : {TColumn::Min, TColumn::Max, TColumn::SystemColour}) {
        std::string text = saved;
        for (const TStreamRow& row : StreamOnlyRows()) {
            std::string value = column == TColumn::Min ? row.Min : row.Max;
            if (column == TColumn::SystemColour && !row.SystemColour.empty()) value = row.SystemColour;
            ASSERT_TRUE(SetStreamValue(text, row.Name, value)) << row.Name;
            if (row.Name == "TreeOptions.TreeVisible") SetStreamValue(text, "TreeVisible", value);
        }
        for (TForm form : {TForm::Stream, TForm::Storage}) {
            SCOPED_TRACE(std::string(ColumnName(column)) + " in the " + FormName(form));
            std::filesystem::path file = Dir / "edited";
            if (form == TForm::Stream) {
                std::ofstream(file, std::ios::binary) << text;
            } else {
                auto storage = TMemoryStorage::Create();
                storage->Add("CONTROLSAVESTREAM", text);
                ASSERT_TRUE(SaveStorageFile(file, *storage.Get()));
            }
            auto target = HostOfSize(QSize(520, 380));
            ASSERT_EQ(Load(target->Unknown(), form, file), S_OK) << LastErrorDescription();
            QApplication::processEvents();
            TSaved again = Save(target->Unknown(), TForm::Stream, Dir);
            ASSERT_EQ(again.SaveCode, S_OK);
            const std::string reread = FileText(again.File);
            for (const TStreamRow& row : StreamOnlyRows())
                EXPECT_EQ(StreamValue(reread, row.Name), StreamValue(text, row.Name)) << row.Name;
        }
    }
}

namespace {

// The height of the columns pane the control shows (the union part's vertical splitter).
int ShownColumnsPaneHeight(QWidget* form) {
    for (auto* splitter : form->findChildren<QSplitter*>())
        if (splitter->orientation() == Qt::Vertical && splitter->isVisible() &&
            splitter->count() == 2)
            return splitter->sizes().value(1);
    return -1;
}

}  // namespace

// A height written on a tall control and loaded into a smaller host is kept as written, and
// the pane takes it once the host is tall enough.
TEST_F(ControlPersist, AColumnsPaneHeightTooTallForTheLoadingHostIsKeptAndAppliedOnceItFits) {
    ASSERT_TRUE(gui::ResizeShown(Host->Widget(), QSize(900, 1100)));
    ASSERT_EQ(X->put_ColumnsPaneHeight(500), S_OK) << LastErrorDescription();
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        SCOPED_TRACE(FormName(form));
        TSaved s = Save(Host->Unknown(), form, Dir);
        auto other = HostOfSize(QSize(700, 560));
        ASSERT_EQ(Load(other->Unknown(), form, s.File), S_OK);
        QApplication::processEvents();
        std::int32_t height = 0;
        other->As<ITessalyX>()->get_ColumnsPaneHeight(&height);
        EXPECT_EQ(height, 500);
        // The form fills its site whatever size the stream saved.
        EXPECT_EQ(other->ControlWidget()->size(), other->Widget()->size());
        EXPECT_LT(ShownColumnsPaneHeight(other->ControlWidget()), 500) << "the small host cuts it";
        ASSERT_TRUE(gui::ResizeShown(other->Widget(), QSize(900, 1100)));
        other->As<ITessalyX>()->get_ColumnsPaneHeight(&height);
        EXPECT_EQ(height, 500);
        EXPECT_EQ(ShownColumnsPaneHeight(other->ControlWidget()), 500);
    }
}

// The tree's width is its width whether it is shown or not: hiding keeps it, saving a hidden
// tree keeps it, and showing it again after a load gives it back.
TEST_F(ControlPersist, TheObjectsTreeKeepsItsWidthWhileHidden) {
    ASSERT_TRUE(gui::ResizeShown(Host->Widget(), QSize(900, 700)));
    ASSERT_EQ(X->put_ObjectsTreeWidth(210), S_OK);
    ASSERT_EQ(X->put_ObjectsTreeVisible(VARIANT_FALSE), S_OK);
    QApplication::processEvents();
    std::int32_t width = 0;
    X->get_ObjectsTreeWidth(&width);
    EXPECT_EQ(width, 210) << "while hidden";
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        SCOPED_TRACE(FormName(form));
        TSaved s = Save(Host->Unknown(), form, Dir);
        auto other = HostOfSize(QSize(900, 700));
        ASSERT_EQ(Load(other->Unknown(), form, s.File), S_OK);
        auto x = other->As<ITessalyX>();
        x->get_ObjectsTreeWidth(&width);
        EXPECT_EQ(width, 210) << "loaded hidden";
        ASSERT_EQ(x->put_ObjectsTreeVisible(VARIANT_TRUE), S_OK);
        QApplication::processEvents();
        x->get_ObjectsTreeWidth(&width);
        EXPECT_EQ(width, 210) << "shown again";
        auto* tree = other->ControlWidget()->findChild<QWidget*>("treeObjects");
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->width(), 210);
    }
}

// A number outside the range the property pages allow is refused by every reader with the
// setter's own text: the stream stops at it, the bag names every one and logs why; nothing
// grows, and nothing of a refused state is set.
TEST_F(ControlPersist, ReadersRefuseNumbersOutsideThePagesRangesWithTheSettersText) {
    TSaved s = Save(Host->Unknown(), TForm::Stream, Dir);
    const std::string good = FileText(s.File);
    const struct {
        const char* Line;  // in the stream
        const char* Text;  // the setter's refusal
    } cases[] = {
        {"SQLFormatMain.IndentGlobal", "Invalid value 2147483647 for IndentGlobal: it must be 0 to 100"},
        {"SQLFormatFrom.IndentInPart", "Invalid value 2147483647 for IndentInPart: it must be 0 to 100"},
        {"TreePaneSplitterWidth",
         "Invalid value 2147483647 for TreePaneSplitterWidth: it must be 1 to 20"},
        {"ColumnsPaneSplitterHeight",
         "Invalid value 2147483647 for ColumnPaneSplitterHeight: it must be 1 to 20"},
        {"SQLFormatRightMargin",
         "Invalid value 2147483647 for SQLFormatRightMargin: it must be 0 or 20 to 100000"},
        {"ObjectsTreeWidth", "Invalid value 2147483647 for ObjectsTreeWidth: it must be 0 to 10000"},
        {"DefColumnsPaneHeight",
         "Invalid value 2147483647 for ColumnsPaneHeight: it must be 0 to 10000"},
        {"Width", "Invalid value 2147483647 for Width: it must be 0 to 10000"},
        {"SQLFormatExpressions.FromClauseFormat.JoinConditionFormat.IndentNestedConditions",
         "Invalid value 2147483647 for JoinIndentInNestedConditions: it must be 0 to 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        std::string text = good;
        ASSERT_TRUE(SetStreamValue(text, c.Line, "2147483647"));
        std::filesystem::path file = Dir / "huge.stream";
        std::ofstream(file, std::ios::binary) << text;
        EXPECT_EQ(Load(Host->Unknown(), TForm::Stream, file), E_INVALIDARG);
        const std::string error = LastErrorDescription();
        EXPECT_NE(error.find(c.Text), std::string::npos) << error;
    }

    // The bag tries every value, says why each refused one was refused to a host that keeps an
    // error log, and fails with the same list for a host that keeps none.
    struct TLog final : TComImpl<IErrorLog> {
        TLog() : TComImpl(nullptr) {}
        HRESULT AddError(const OLECHAR* name, EXCEPINFO* info) override {
            Lines.push_back(Utf8FromUtf16(std::u16string_view(name)) + ": " +
                            (info && info->bstrDescription ? Utf8FromBstr(info->bstrDescription) : ""));
            return S_OK;
        }
        std::vector<std::string> Lines;
    };
    ASSERT_EQ(X->put_BorderWidth(3), S_OK);
    ComPtr<TMemoryPropertyBag> bag;
    ASSERT_TRUE(BagFromText("TESSALY-BAG 1\nBorderWidth = I4 21\nTreePaneSplitterWidth = I4 0\n"
                            "DefaultTableWidth = I4 2147483647\nCaption = BSTR 'kept'\nend\n",
                            bag));
    ComPtr<TLog> log(new TLog);
    ASSERT_EQ(Host->As<IPersistPropertyBag>()->Load(bag.Get(), log.Get()), E_INVALIDARG);
    const std::string listed = LastErrorDescription();
    ASSERT_EQ(Host->As<IPersistPropertyBag>()->Load(bag.Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(LastErrorDescription(), listed);
    std::int32_t v = 0;
    X->get_BorderWidth(&v);
    EXPECT_EQ(v, 3);
    X->get_TreePaneSplitterWidth(&v);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(Str(&ITessalyX::get_Caption, X.Get()), "TessalyX") << "the bag's good values too";
    const std::vector<std::string> expected = {  // in the order of the interface
        "TreePaneSplitterWidth: Invalid value 0 for TreePaneSplitterWidth: it must be 1 to 20",
        "BorderWidth: Invalid value 21 for BorderWidth: it must be 0 to 20",
        "DefaultTableWidth: Invalid value 2147483647 for DefaultTableWidth: it must be 0 to 10000"};
    std::vector<std::string> logged;
    for (const std::string& line : log->Lines)
        if (line.find("Invalid value") != std::string::npos) logged.push_back(line);
    EXPECT_EQ(logged, expected);
    for (const std::string& line : expected) {
        const std::string name = line.substr(0, line.find(':'));
        EXPECT_NE(listed.find("\"" + name + "\"" + line.substr(name.size())), std::string::npos)
            << listed;
    }
}

// A control's own bag cannot make another control: a nested object of the control's class is
// not created (its key is skipped), so a bag's work stays that of the option objects it holds.
TEST_F(ControlPersist, ANestedObjectOfTheControlsOwnClassIsNotMade) {
    const std::string control = GuidToString(CLASS_TessalyX);
    const std::string text = "TESSALY-BAG 1\n"
                             "BorderWidth = I4 4\n"
                             "TreeOptions = OBJECT " + control + "\n"
                             "  BorderWidth = I4 5\n"
                             "  SQLFormatMain = OBJECT " + control + "\n"
                             "    BorderWidth = I4 6\n"
                             "    end\n"
                             "  end\n"
                             "Caption = BSTR 'after'\n"
                             "end\n";
    int controlsMade = 0, formatsMade = 0;
    auto module = ModuleObjectMaker(CLASS_TessalyX);
    auto counting = [&](REFCLSID clsid, IPersistPropertyBag** out) -> HRESULT {
        HRESULT hr = module(clsid, out);
        if (SUCCEEDED(hr)) ++(clsid == CLASS_TessalyX ? controlsMade : formatsMade);
        return hr;
    };
    ComPtr<TMemoryPropertyBag> bag;
    ASSERT_TRUE(BagFromText(text, bag, counting));
    ASSERT_EQ(Host->As<IPersistPropertyBag>()->Load(bag.Get(), nullptr), S_OK);
    EXPECT_EQ(controlsMade, 0);
    std::int32_t width = 0;
    X->get_BorderWidth(&width);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(Str(&ITessalyX::get_Caption, X.Get()), "after") << "the keys after it are read";
    // Option objects in the same place are made, once each.
    const std::string format = GuidToString(CLASS_tsyxSelectFormat);
    ASSERT_TRUE(BagFromText("TESSALY-BAG 1\nSQLFormatMain = OBJECT " + format +
                                "\n  IndentGlobal = I4 7\n  end\nend\n",
                            bag, counting));
    ASSERT_EQ(Host->As<IPersistPropertyBag>()->Load(bag.Get(), nullptr), S_OK);
    EXPECT_EQ(formatsMade, 1);

    // A container that reads the control's bag file refuses it at the line that names it.
    std::ofstream(Dir / "nested.bag", std::ios::binary) << text;
    TFileResult read = LoadBagFile(Dir / "nested.bag", bag, counting, &CLASS_TessalyX);
    EXPECT_EQ(read.Code, E_INVALIDARG);
    EXPECT_EQ(read.Message, "bag line 3: the object \"TreeOptions\" is of the bag's own class " +
                                control + ", which it cannot hold");
    EXPECT_EQ(controlsMade, 0);
}

// ---- a save after put_SQL, the text limit, all-or-nothing loads, messages ----

namespace {

// Where two long texts first differ, for a failure message that does not print megabytes.
std::string FirstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "equal";
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    auto around = [&](const std::string& t) { return t.substr(i < 40 ? 0 : i - 40, 120); };
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at " + std::to_string(i) + ":\n  " + around(a) + "\n  " + around(b);
}

// The stream form's text of the control (every published property, no query).
std::string StreamText(IUnknown* control) {
    ComPtr<IPersistStreamInit> p;
    control->QueryInterface(IPersistStreamInit::Iid, p.OutVoid());
    auto stream = TMemoryStream::Create();
    EXPECT_EQ(p->Save(stream.Get(), true), S_OK) << LastErrorDescription();
    return stream->Text();
}

// Everything a host can see of the control: every automation property (the query, the
// connection and the option objects included) and every property the stream form keeps.
std::string State(TControlHost& host) {
    QApplication::processEvents();
    return Snapshot(host.Dispatch(), true) + StreamText(host.Unknown());
}

constexpr std::size_t kLimit = 1u << 20;  // the control's text limit, in bytes of UTF-8

std::string LimitText(std::string_view name, std::size_t bytes) {
    return "The text for " + std::string(name) + " is " + std::to_string(bytes) +
           " bytes long (UTF-8): it may be at most " + std::to_string(kLimit) + " bytes";
}

}  // namespace

// A save right after the statement was set, before the event loop has run, saves that
// statement: every form loads it first (reading SQL before then still gives the previous text).
// A save from inside the control's own change event cannot load it then, and says so.
TEST_F(ControlPersist, ASaveRightAfterSettingTheStatementSavesThatStatement) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()),
              S_OK);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    int n = 0;
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        SCOPED_TRACE(FormName(form));
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select c.name from customers c"), S_OK);
        QApplication::processEvents();
        const std::string next =
            "Select o.order_id From orders o Where o.order_id > " + std::to_string(++n);
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, next), S_OK) << LastErrorDescription();
        EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()), "Select c.name From customers c")
            << "read before the event loop: the previous text";
        const int changes = Sink().Count(DISPID_OnSQLChanged);
        TSaved s = Save(Host->Unknown(), form, Dir);
        ASSERT_EQ(s.SaveCode, S_OK) << LastErrorDescription();
        EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()), next) << "the save loaded it";
        EXPECT_EQ(Sink().Count(DISPID_OnSQLChanged), changes + 1);
        QApplication::processEvents();
        EXPECT_EQ(Sink().Count(DISPID_OnSQLChanged), changes + 1) << "nothing is left to load";
        if (form != TForm::Bag) continue;
        EXPECT_NE(FileText(s.File).find(next), std::string::npos) << "the bag keeps it";
        auto other = MakeHost();
        ASSERT_EQ(Load(other->Unknown(), form, s.File), S_OK) << LastErrorDescription();
        QApplication::processEvents();
        EXPECT_EQ(Str(&ITessalyX::get_SQL, other->As<ITessalyX>().Get()), next);
    }

    HRESULT inside = S_OK;
    std::string why;
    bool once = false;
    Sink().OnEvent = [&](const TRecordedEvent& e) {
        if (e.Id != DISPID_OnSQLChanged || std::exchange(once, true)) return;
        PutStr(X.Get(), &ITessalyX::put_SQL, "select p.name from products p");
        auto stream = TMemoryStream::Create();
        inside = Host->As<IPersistStreamInit>()->Save(stream.Get(), true);
        why = LastErrorDescription();
    };
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select c.email from customers c"), S_OK);
    QApplication::processEvents();
    Sink().OnEvent = nullptr;
    EXPECT_EQ(inside, E_UNEXPECTED);
    EXPECT_EQ(why, "The control is busy: Save cannot run while it loads or notifies");
    QApplication::processEvents();
    EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()), "Select p.name From products p")
        << "the event loop loads it after all";
}

// Every text property at the limit is taken and comes back from every form that keeps it; one
// byte more is refused with the limit named, and the text stays as it was.
TEST_F(ControlPersist, EveryTextPropertyAtTheLimitComesBackAndOneBytePastItIsRefused) {
    const std::string connection = dbtest::SqliteConnectionString() + ";Application Name=";
    const std::string statementHead = "Select c.name From customers c Where c.name = '";
    struct TRow {
        std::string Path;  // the property, "Object.Member" inside an option object
        std::string Name;  // the name the refusal gives
        std::function<std::string(std::size_t bytes)> Text;
    };
    auto repeated = [](std::string head, std::string tail) {
        return [head, tail](std::size_t bytes) {
            return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
        };
    };
    const TRow rows[] = {
        {"Caption", "Caption", repeated("", "")},
        {"ConnectionString", "ConnectionString", repeated(connection, "")},
        {"SQL", "SQL", repeated(statementHead, "'")},
        {"TreeOptions.UnionsNodeText", "UnionsNodeText", repeated("U", "")},
        {"TreeOptions.FieldsNodeText", "FieldsNodeText", repeated("F", "")},
        {"TreeOptions.FromNodeText", "FromNodeText", repeated("O", "")},
    };
    ComPtr<IDispatch> d(Host->Dispatch());
    // The structure tree and the grid would lay out megabyte texts at every paint: this is
    // about keeping them, so they are not shown.
    ASSERT_EQ(X->put_TreeVisible(VARIANT_FALSE), S_OK);
    ASSERT_EQ(X->put_ColumnsPaneVisible(VARIANT_FALSE), S_OK);
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Path);
        PutPath(d.Get(), row.Path, TVariant::Str(row.Text(kLimit)));
        if (row.Path == "ConnectionString") {
            ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
        }
    }
    QApplication::processEvents();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Path);
        const std::string value = GetPath(d.Get(), row.Path);
        EXPECT_EQ(value.size(), kLimit + 5) << "BSTR: and the text: " << value.substr(0, 80);
        auto [object, id] = Resolve(d.Get(), row.Path);
        TLateResult r;
        LatePut(object.Get(), id, TVariant::Str(row.Text(kLimit + 1)), r);
        EXPECT_EQ(r.Hr, DISP_E_EXCEPTION);
        EXPECT_EQ(r.Excep.scode, E_INVALIDARG);
        EXPECT_EQ(r.Excep.bstrDescription ? Utf8FromBstr(r.Excep.bstrDescription) : "",
                  LimitText(row.Name, kLimit + 1));
        EXPECT_EQ(GetPath(d.Get(), row.Path), value) << "the text as it was";
    }
    // The limit counts bytes: two-byte characters reach it at half as many; far past it, the
    // same refusal.
    const std::string e = "\xC3\xA9";
    std::string accents;
    for (std::size_t i = 0; i < kLimit / 2; ++i) accents += e;
    EXPECT_EQ(PutStr(X.Get(), &ITessalyX::put_Caption, accents + e), E_INVALIDARG);
    EXPECT_EQ(LastErrorDescription(), LimitText("Caption", kLimit + 2));
    EXPECT_EQ(PutStr(X.Get(), &ITessalyX::put_Caption, std::string(8 * kLimit, 'c')), E_INVALIDARG);
    EXPECT_EQ(LastErrorDescription(), LimitText("Caption", 8 * kLimit));

    std::map<std::string, std::string> saved;
    for (const TRow& row : rows) saved[row.Path] = GetPath(d.Get(), row.Path);
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        SCOPED_TRACE(FormName(form));
        TSaved s = Save(Host->Unknown(), form, Dir);
        ASSERT_EQ(s.SaveCode, S_OK) << LastErrorDescription();
        auto other = MakeHost();
        ASSERT_EQ(Load(other->Unknown(), form, s.File), S_OK) << LastErrorDescription();
        QApplication::processEvents();
        for (const TRow& row : rows) {
            if (row.Path == "SQL" && form != TForm::Bag) continue;  // only the bag keeps it
            const std::string loaded = GetPath(other->Dispatch(), row.Path);
            EXPECT_TRUE(loaded == saved[row.Path])
                << row.Path << ": " << FirstDifference(saved[row.Path], loaded);
        }
    }

    // A caption at the limit in accents comes back as well.
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_Caption, accents), S_OK);
    TSaved s = Save(Host->Unknown(), TForm::Stream, Dir);
    auto other = MakeHost();
    ASSERT_EQ(Load(other->Unknown(), TForm::Stream, s.File), S_OK) << LastErrorDescription();
    EXPECT_TRUE(Str(&ITessalyX::get_Caption, other->As<ITessalyX>().Get()) == accents);
}

// A damage sweep over the three forms of a control with every property changed: cuts at 20
// places and 60 changed bytes each. Every load that is refused leaves every property of the
// control it was loaded into as it was, its query and connection included; one that is still
// taken is undone before the next.
TEST_F(ControlPersist, EveryRefusedLoadLeavesEveryPropertyAsItWas) {
    ChangeEverything(X.Get());
    QApplication::processEvents();
    std::map<TForm, std::string> texts;
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        TSaved s = Save(Host->Unknown(), form, Dir);
        ASSERT_EQ(s.SaveCode, S_OK) << LastErrorDescription();
        texts[form] = FileText(s.File);
    }

    // The control the damaged files are loaded into: another state, connected, with a query.
    auto target = MakeHost();
    ComPtr<ITessalyX> t = target->As<ITessalyX>();
    ASSERT_EQ(PutStr(t.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()),
              S_OK);
    ASSERT_EQ(t->Connect(), S_OK) << LastErrorDescription();
    ASSERT_EQ(PutStr(t.Get(), &ITessalyX::put_SQL, "select p.name, p.price from products p"), S_OK);
    ASSERT_EQ(t->put_BorderWidth(2), S_OK);
    ASSERT_EQ(t->put_DefaultTableWidth(150), S_OK);
    ASSERT_EQ(PutStr(t.Get(), &ITessalyX::put_Caption, "target"), S_OK);
    QApplication::processEvents();
    // Its own state, to put it back after a damaged file that was still taken: the stream
    // keeps the form's own properties, the bag the query.
    const std::filesystem::path own = Dir / "own";
    std::filesystem::create_directories(own);
    TSaved ownStream = Save(target->Unknown(), TForm::Stream, own);
    TSaved ownBag = Save(target->Unknown(), TForm::Bag, own);
    ASSERT_EQ(ownStream.SaveCode, S_OK);
    ASSERT_EQ(ownBag.SaveCode, S_OK);
    const std::string before = State(*target);

    const char bytes[] = {'7', 'x', '\'', '\n', '=', ' ', '\x01', 'Z', '-', '\\', '{', '.'};
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage}) {
        const std::string& text = texts[form];
        std::vector<std::pair<std::string, std::string>> damaged;
        for (std::size_t i = 1; i <= 20; ++i)
            damaged.push_back({"cut at " + std::to_string(text.size() * i / 21),
                               text.substr(0, text.size() * i / 21)});
        // Bytes of the values (after " = " on their line, and in a bag after the value's
        // type), where a change is read as a value rather than refused by the file's reader.
        std::vector<std::size_t> values;
        for (std::size_t eq = text.find(" = "); eq != std::string::npos;
             eq = text.find(" = ", eq + 3)) {
            std::size_t at = eq + 3;
            if (form == TForm::Bag) at = std::min(text.find(' ', at), text.find('\n', at)) + 1;
            for (; at < text.size() && text[at] != '\n'; ++at) values.push_back(at);
        }
        ASSERT_GE(values.size(), 60u);
        for (std::size_t i = 0; i < 60; ++i) {
            const std::size_t at = values[(i * 7919 + 13) % values.size()];
            std::string changed = text;
            changed[at] = bytes[i % sizeof bytes];
            if (changed == text) changed[at] = '#';
            damaged.push_back({"byte " + std::to_string(at) + " changed", changed});
        }
        int refused = 0, refusedByTheControl = 0;
        for (const auto& [id, content] : damaged) {
            SCOPED_TRACE(std::string(FormName(form)) + ": " + id);
            const std::filesystem::path file = Dir / "damaged";
            std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
            bool reached = false;
            if (SUCCEEDED(Load(target->Unknown(), form, file, false, &reached))) {
                ASSERT_EQ(Load(target->Unknown(), TForm::Stream, ownStream.File), S_OK)
                    << LastErrorDescription();
                ASSERT_EQ(Load(target->Unknown(), TForm::Bag, ownBag.File), S_OK)
                    << LastErrorDescription();
                const std::string again = State(*target);
                ASSERT_TRUE(again == before) << FirstDifference(before, again);
                continue;
            }
            ++refused;
            refusedByTheControl += reached;
            const std::string after = State(*target);
            EXPECT_TRUE(after == before) << FirstDifference(before, after);
        }
        // The sweep reaches the control's own load, not only the file readers.
        EXPECT_GE(refused, 40) << FormName(form);
        // A bag's statement with a damaged name still loads (that source marked), so fewer of
        // its damages reach a refusal of the control.
        EXPECT_GE(refusedByTheControl, form == TForm::Bag ? 5 : 20) << FormName(form);
    }
}

// A value refused only while it is set (here the database the bag names cannot be opened)
// puts back every value set before it: the connection, the numbers, the caption, the query.
TEST_F(ControlPersist, AValueRefusedWhileItIsSetPutsBackEverythingSetBefore) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()),
              S_OK);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select c.name from customers c"), S_OK);
    ASSERT_EQ(X->put_BorderWidth(3), S_OK);
    const std::string before = State(*Host);
    const std::string missing = (Dir / "missing.db").string();
    const std::string cases[] = {
        // The database cannot be opened: Connected is refused after the string was set.
        "TESSALY-BAG 1\nConnectionString = BSTR 'Data Source=" + missing +
            "'\nConnected = BOOL -1\nBorderWidth = I4 9\nCaption = BSTR 'loaded'\nend\n",
        // The statement is read only when it is set, and does not parse.
        "TESSALY-BAG 1\nBorderWidth = I4 9\nSQL = BSTR 'select x.a from where x'\n"
        "Caption = BSTR 'loaded'\nend\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        std::ofstream(Dir / "late.bag", std::ios::binary | std::ios::trunc) << text;
        EXPECT_TRUE(FAILED(Load(Host->Unknown(), TForm::Bag, Dir / "late.bag")));
        const std::string after = State(*Host);
        EXPECT_TRUE(after == before) << FirstDifference(before, after);
        VARIANT_BOOL connected = VARIANT_FALSE;
        X->get_Connected(&connected);
        EXPECT_EQ(connected, VARIANT_TRUE);
    }
    // A statement whose table the database lacks is the user's all the same: it loads, that
    // source marked, and nothing else is put back.
    std::ofstream(Dir / "late.bag", std::ios::binary | std::ios::trunc)
        << "TESSALY-BAG 1\nBorderWidth = I4 9\nSQL = BSTR 'select x.a from nowhere x'\nend\n";
    EXPECT_TRUE(SUCCEEDED(Load(Host->Unknown(), TForm::Bag, Dir / "late.bag")))
        << LastErrorDescription();
    // Applied when the event loop runs, as put_SQL is.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Str(&ITessalyX::get_SQL, X.Get()) == "Select x.a From nowhere x"; }, 3000))
        << Str(&ITessalyX::get_SQL, X.Get());
    std::int32_t border = 0;
    X->get_BorderWidth(&border);
    EXPECT_EQ(border, 9);
}

// Messages that name the cause: no connection string at all; a storage without the control's
// stream; a bag value of a type the property cannot take (the control's own and one of an
// option object in it).
TEST_F(ControlPersist, MessagesNameTheCause) {
    const std::string none =
        "No connection string is set: the database's tables cannot be read until the control "
        "is given one (ConnectionString).";
    EXPECT_EQ(X->RefreshMetadata(), E_UNEXPECTED);
    EXPECT_EQ(LastErrorDescription(), none);
    // The statement is kept, its source marked: a success that says why.
    EXPECT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select c.name from customers c"), S_FALSE);
    EXPECT_EQ(LastErrorDescription(), "A source of the statement cannot be described: " + none);

    std::ofstream(Dir / "empty.storage") << "TESSALY-STORAGE 1\nend\n";
    EXPECT_EQ(Load(Host->Unknown(), TForm::Storage, Dir / "empty.storage"), STG_E_FILENOTFOUND);
    EXPECT_EQ(LastErrorDescription(),
              "The storage holds no control state: its stream \"CONTROLSAVESTREAM\" is missing");

    const struct {
        const char* Bag;
        const char* Message;
    } bags[] = {
        {"TESSALY-BAG 1\nBorderWidth = BSTR 'wide'\nend\n",
         "The property bag holds values the control refuses: \"BorderWidth\": The value of "
         "\"BorderWidth\" has the type BSTR; the property takes long"},
        {"TESSALY-BAG 1\nQuoteAllIdentifiers = BSTR 'maybe'\nend\n",
         "The property bag holds values the control refuses: \"QuoteAllIdentifiers\": The value "
         "of \"QuoteAllIdentifiers\" has the type BSTR; the property takes VARIANT_BOOL"},
        {"TESSALY-BAG 1\nSQLFormatMain = OBJECT {78E954A5-5E1C-43A4-A16A-E3E507E747BE}\n"
         "  IndentGlobal = BSTR 'deep'\n  end\nend\n",
         "The property bag holds values the control refuses: \"SQLFormatMain.IndentGlobal\": The "
         "value of \"IndentGlobal\" has the type BSTR; the property takes long"},
    };
    for (const auto& b : bags) {
        std::ofstream(Dir / "typed.bag", std::ios::trunc) << b.Bag;
        EXPECT_EQ(Load(Host->Unknown(), TForm::Bag, Dir / "typed.bag"), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(LastErrorDescription(), b.Message);
    }
}

// A load refused while its values are set puts back the statement the host set last, still
// waiting for the event loop, not only the query shown: the bag's database cannot be opened;
// the stream's and the storage's dialect change reloads the metadata, which the host's filter
// refuses.
TEST_F(ControlPersist, ARefusedLoadKeepsTheStatementTheHostSetLast) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()),
              S_OK);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    TSaved stream = Save(Host->Unknown(), TForm::Stream, Dir);
    ASSERT_EQ(stream.SaveCode, S_OK);
    std::string dialect = FileText(stream.File);
    ASSERT_TRUE(SetStreamValue(dialect, "SyntaxProvider", "xsMySQL5"));
    std::ofstream(Dir / "dialect.stream", std::ios::binary) << dialect;
    auto storage = TMemoryStorage::Create();
    storage->Add("CONTROLSAVESTREAM", dialect);
    ASSERT_TRUE(SaveStorageFile(Dir / "dialect.storage", *storage.Get()));
    std::ofstream(Dir / "missing.bag", std::ios::binary)
        << "TESSALY-BAG 1\nConnectionString = BSTR 'Data Source=" << (Dir / "missing.db").string()
        << "'\nConnected = BOOL -1\nCaption = BSTR 'loaded'\nend\n";
    const struct {
        TForm Form;
        std::filesystem::path File;
    } loads[] = {{TForm::Bag, Dir / "missing.bag"},
                 {TForm::Stream, Dir / "dialect.stream"},
                 {TForm::Storage, Dir / "dialect.storage"}};
    for (const auto& load : loads) {
        SCOPED_TRACE(FormName(load.Form));
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select c.name from customers c"), S_OK);
        QApplication::processEvents();
        ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select p.name from products p"), S_OK);
        Sink().FailOn = DISPID_OnFilterTable;
        EXPECT_TRUE(FAILED(Load(Host->Unknown(), load.Form, load.File)));
        Sink().FailOn = 0;
        EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()), "Select c.name From customers c")
            << "still waiting for the event loop";
        QApplication::processEvents();
        EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()), "Select p.name From products p");
        EXPECT_EQ(Str(&ITessalyX::get_Caption, X.Get()), "TessalyX");
    }
}

// A connection string changed while a statement waits for the event loop (its database not
// there yet, so the statement's source is marked): connecting reads the query again against
// the new database, and the query it reads is the statement set last.
TEST_F(ControlPersist, ConnectingAnotherDatabaseKeepsTheStatementSetLast) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()),
              S_OK);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select c.name from customers c"), S_OK);
    QApplication::processEvents();
    const std::filesystem::path copy = Dir / "copy.db";
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, "Data Source=" + copy.string()),
              S_OK);
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select p.name from products p"), S_FALSE);
    std::filesystem::copy_file(dbtest::DemoDatabase(), copy);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    QApplication::processEvents();
    EXPECT_EQ(Str(&ITessalyX::get_SQL, X.Get()), "Select p.name From products p");
}

// A stream text whose bytes are no UTF-8 is refused with its line and property named, before
// anything is set: 400,000 bytes 0xFF are under the text limit as bytes, but would come back
// as 1.2 MB of replacement characters that no form could save again.
TEST_F(ControlPersist, AStreamTextThatIsNoUtf8IsRefusedWithItsProperty) {
    TSaved s = Save(Host->Unknown(), TForm::Stream, Dir);
    ASSERT_EQ(s.SaveCode, S_OK);
    const std::string saved = FileText(s.File);
    const std::string before = State(*Host);
    const std::string values[] = {std::string(400000, '\xFF'), "cut \xC3", "\xED\xA0\x80",
                                  "\xC0\xAF"};
    for (const char* name : {"Caption", "Font.Name", "TreeOptions.UnionsNodeText"})
        for (const std::string& value : values)
            for (TForm form : {TForm::Stream, TForm::Storage}) {
                SCOPED_TRACE(std::string(name) + " in the " + FormName(form) + ", " +
                             std::to_string(value.size()) + " bytes");
                std::string text = saved;
                ASSERT_TRUE(SetStreamValue(text, name, "'" + value + "'"));
                const std::filesystem::path file = Dir / "bytes";
                if (form == TForm::Stream) {
                    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
                } else {
                    auto storage = TMemoryStorage::Create();
                    storage->Add("CONTROLSAVESTREAM", text);
                    ASSERT_TRUE(SaveStorageFile(file, *storage.Get()));
                }
                EXPECT_EQ(Load(Host->Unknown(), form, file), DISP_E_TYPEMISMATCH);
                const std::string line =
                    std::to_string(std::count(text.begin(), text.begin() + text.find(name), '\n') + 1);
                EXPECT_EQ(LastErrorDescription(), "The control's stream cannot be read: line " +
                                                      line + ": a text in UTF-8 expected for \"" +
                                                      name + "\"");
                const std::string after = State(*Host);
                ASSERT_TRUE(after == before) << FirstDifference(before, after);
            }
    for (TForm form : {TForm::Bag, TForm::Stream, TForm::Storage})
        EXPECT_EQ(Save(Host->Unknown(), form, Dir).SaveCode, S_OK) << FormName(form);
}
