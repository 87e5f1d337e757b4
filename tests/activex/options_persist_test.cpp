// Property-bag persistence of the option objects and copying between them: which keys are
// written, in which order and with which VARIANT types; which keys a load skips; how abort,
// a missing bag and a refusing bag end the operation; and what AssignFrom announces and keeps
// when its source fails half-way.
#include <gtest/gtest.h>

#include "activex/TessalyXModule.h"
#include "activex/TessalyXSelectFormat.h"
#include "activex/TessalyXTreeOptions.h"
#include "platform/com/ComPropertyBag.h"
#include "tests/activex/options_test_support.h"

namespace {

// Creates the object the way an outside client would, through the module's class factory for
// clsid. Both steps are checked with EXPECT_EQ, not ASSERT, so a failure is recorded and the test
// goes on with whatever pointer results.
template <class Itf>
ComPtr<Itf> MakeThroughFactory(REFCLSID clsid) {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(ControlModule().GetClassObject(clsid, IClassFactory::Iid, factory.OutVoid()), S_OK);
    ComPtr<Itf> obj;
    EXPECT_EQ(factory->CreateInstance(nullptr, Itf::Iid, obj.OutVoid()), S_OK);
    return obj;
}

// Every option object in these tests is expected to offer IPersistPropertyBag; a missing interface
// is recorded as a failure instead of ending the test.
ComPtr<IPersistPropertyBag> PersistOf(IUnknown* u) {
    ComPtr<IPersistPropertyBag> p;
    EXPECT_EQ(u->QueryInterface(IPersistPropertyBag::Iid, p.OutVoid()), S_OK);
    return p;
}

// The VARIANT is taken by value, so the bag's Write gets a pointer to a local that lives only for
// that call.
void Put(TMemoryPropertyBag* bag, const char16_t* name, TVariant v) { bag->Write(name, &v); }

class OptionsPersist : public TComTest {};

// A factory-made format starts from the defaults: IndentInPart 2 and MainPartsFromNewLine -1,
// which is VARIANT_TRUE. GetClassID reports the class the factory was asked for, so a host can
// recreate the object from a saved bag.
TEST_F(OptionsPersist, AClientMadeFormatHasTheDefaults) {
    auto format = MakeThroughFactory<ISQLBuilderSelectFormat>(CLASS_tsyxSelectFormat);
    std::int32_t indent = 0;
    VARIANT_BOOL mainParts = 0;
    ASSERT_EQ(format->get_IndentInPart(&indent), S_OK);
    ASSERT_EQ(format->get_MainPartsFromNewLine(&mainParts), S_OK);
    EXPECT_EQ(indent, 2);
    EXPECT_EQ(mainParts, -1);
    CLSID clsid;
    ASSERT_EQ(PersistOf(format.Get())->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLASS_tsyxSelectFormat);
}

// Save writes all twelve properties in one fixed order, whether or not they were changed. The two
// changed values keep their table positions: SelectNewLineAfterItem as BOOL:-1 and
// HavingIndentInNestedConditions as I4:6. Flags go out as BOOL and integers as I4, and so do the
// WHERE/HAVING layout settings.
TEST_F(OptionsPersist, SavingAFormatWritesTwelveKeysInTableOrderWithTheirTypes) {
    auto format = MakeThroughFactory<ISQLBuilderSelectFormat>(CLASS_tsyxSelectFormat);
    format->put_SelectNewLineAfterItem(VARIANT_TRUE);
    format->put_HavingIndentInNestedConditions(6);
    auto bag = TMemoryPropertyBag::Create();
    ASSERT_EQ(PersistOf(format.Get())->Save(bag.Get(), true, false), S_OK);
    std::vector<std::string> shown;
    for (const auto& e : bag->Entries()) shown.push_back(e.Name + "=" + Show(e.Value));
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "IndentGlobal=I4:0",
                         "MainPartsFromNewLine=BOOL:-1",
                         "IndentInPart=I4:2",
                         "NewLineAfterPartKeywords=BOOL:0",
                         "SelectNewLineAfterItem=BOOL:-1",
                         "FromNewLineAfterDatasource=BOOL:0",
                         "FromNewLineAfterJoin=BOOL:-1",
                         "WhereNewLineAfter=I4:1",
                         "WhereIndentInNestedConditions=I4:2",
                         "GroupByNewLineAfterEachItem=BOOL:0",
                         "HavingNewLineAfter=I4:1",
                         "HavingIndentInNestedConditions=I4:6",
                     }));
}

// A round trip through the tree options: Save writes nine keys in the listed order. A second
// factory-made object, started with InitNew, then loads them. Its caption comes back unchanged and
// its cleared flag reads 0.
TEST_F(OptionsPersist, SavedOptionsLoadIntoAFreshObject) {
    auto tree = MakeThroughFactory<ITessalyTreeOptions>(CLASS_tsyxTreeOptions);
    // The caption holds non-ASCII characters so that the round trip also checks the text
    // conversion into and out of BSTR.
    TBStr text("\u00C9l\u00E9ments");
    tree->put_FieldsNodeText(text.Get());
    tree->put_ExpandFromNodes(VARIANT_FALSE);
    auto bag = TMemoryPropertyBag::Create();
    ASSERT_EQ(PersistOf(tree.Get())->Save(bag.Get(), false, false), S_OK);
    EXPECT_EQ(bag->Keys(), (std::vector<std::string>{
                               "UnionsNodeText", "ShowFields", "FieldsNodeText", "ShowFrom",
                               "FromNodeText", "ExpandQueryNodes", "ExpandUnionsNodes",
                               "ExpandFieldsNodes", "ExpandFromNodes"}));

    auto copy = MakeThroughFactory<ITessalyTreeOptions>(CLASS_tsyxTreeOptions);
    ASSERT_EQ(PersistOf(copy.Get())->InitNew(), S_OK);
    ASSERT_EQ(PersistOf(copy.Get())->Load(bag.Get(), nullptr), S_OK);
    TBStr fields;
    VARIANT_BOOL expandFrom = -1;
    copy->get_FieldsNodeText(fields.Out());
    copy->get_ExpandFromNodes(&expandFrom);
    EXPECT_EQ(fields.Utf8(), "\u00C9l\u00E9ments");
    EXPECT_EQ(expandFrom, 0);
}

// Load reads only the keys present in the bag. A bag holding ShowFields alone changes that one
// property and leaves every caption and flag at the value of a default TznTreeOptions. OnChange
// counts each announcement from inner.
TEST_F(OptionsPersist, ABagWithOnlyShowFieldsChangesOnlyThat) {
    TznTreeOptions inner;
    int changes = 0;
    inner.OnChange = [&](TznUpdatablePersistent*) { ++changes; };
    auto tree = TtsyxTreeOptions::Create(&inner);
    auto bag = TMemoryPropertyBag::Create();
    Put(bag.Get(), u"ShowFields", TVariant::Bool(0));
    EXPECT_EQ(PersistOf(tree->Identity())->Load(bag.Get(), nullptr), S_OK);
    EXPECT_FALSE(inner.ShowFields());
    TznTreeOptions defaults;
    // Restoring ShowFields is the second announcement counted below. It also lets the combined
    // flag check expect true for every flag.
    inner.SetShowFields(true);
    EXPECT_EQ(inner.UnionsNodeText(), defaults.UnionsNodeText());
    EXPECT_EQ(inner.FieldsNodeText(), "FIELDS");
    EXPECT_EQ(inner.FromNodeText(), "FROM");
    EXPECT_TRUE(inner.ShowFrom() && inner.ExpandQueryNodes() && inner.ExpandUnionsNodes() &&
                inner.ExpandFieldsNodes() && inner.ExpandFromNodes());
    EXPECT_EQ(changes, 2) << "the load changed one property; the test changed it back";
    tree->Detach();
}

// Load skips a value the property's put refuses, and a value that cannot be converted, and still
// returns S_OK. WhereNewLineAfter 9 and IndentInPart "many" keep their defaults, xnlAfterTopmostOr
// and 2. The numeric text "4" converts to IndentGlobal 4. HavingNewLineAfter 2 reads back as
// xnlAfterTopmostLogical.
TEST_F(OptionsPersist, MissingKeysAndRefusedValuesAreSkipped) {
    auto format = MakeThroughFactory<ISQLBuilderSelectFormat>(CLASS_tsyxSelectFormat);
    auto bag = TMemoryPropertyBag::Create();
    Put(bag.Get(), u"WhereNewLineAfter", TVariant::I4(9));    // the put refuses it
    Put(bag.Get(), u"IndentInPart", TVariant::Str("many"));   // not a number
    Put(bag.Get(), u"IndentGlobal", TVariant::Str("4"));      // numeric text is fine
    Put(bag.Get(), u"HavingNewLineAfter", TVariant::I4(2));
    EXPECT_EQ(PersistOf(format.Get())->Load(bag.Get(), nullptr), S_OK);
    std::int32_t indentGlobal = 0, indentInPart = 0;
    TtsyxNewLineAfter where = xnlNone, having = xnlNone;
    format->get_IndentGlobal(&indentGlobal);
    format->get_IndentInPart(&indentInPart);
    format->get_WhereNewLineAfter(&where);
    format->get_HavingNewLineAfter(&having);
    EXPECT_EQ(indentGlobal, 4);
    EXPECT_EQ(indentInPart, 2);
    EXPECT_EQ(where, xnlAfterTopmostOr);
    EXPECT_EQ(having, xnlAfterTopmostLogical);
}

// A format whose bag reading aborts at a chosen property, as an override of the hook may.
class TAbortingFormat final : public TtsyxSelectFormat {
public:
    // Initialize gives the wrapper an inner format of its own, so Format() can be read directly by
    // the test.
    TAbortingFormat() : TtsyxSelectFormat(ControlModule()) { Initialize(); }
    // The property name whose read throws EAbort; an empty name never matches, so the load runs to
    // the end.
    std::string AbortAt;
    // Every name the load asked for, in order, including the one that aborted.
    std::vector<std::string> Seen;

protected:
    // Called once for each property during Load. The name is recorded before the throw, so the
    // aborting property appears in Seen, and later names never reach the base reader.
    void ReadPropertyFromBag(std::string_view name, DISPID id, IPropertyBag* bag,
                             IErrorLog* log) override {
        Seen.emplace_back(name);
        if (name == AbortAt) throw EAbort();
        TtsyxSelectFormat::ReadPropertyFromBag(name, id, bag, log);
    }
};

// An EAbort from the hook ends Load with E_FAIL. MainPartsFromNewLine is in Seen though the bag
// lacks it, so each property is attempted in table order and absent keys are passed over. Values
// read before the abort stay (IndentGlobal 3). NewLineAfterPartKeywords comes after IndentInPart,
// so it is never read and keeps false.
TEST_F(OptionsPersist, AnAbortEndsTheLoadWithEFail) {
    ComPtr<TAbortingFormat> format(new TAbortingFormat());
    format->AbortAt = "IndentInPart";
    auto bag = TMemoryPropertyBag::Create();
    Put(bag.Get(), u"IndentGlobal", TVariant::I4(3));
    Put(bag.Get(), u"NewLineAfterPartKeywords", TVariant::Bool(-1));
    EXPECT_EQ(format->Load(bag.Get(), nullptr), E_FAIL);
    EXPECT_EQ(format->Seen, (std::vector<std::string>{"IndentGlobal", "MainPartsFromNewLine",
                                                      "IndentInPart"}));
    EXPECT_EQ(format->Format()->IndentGlobal(), 3) << "what was read before the abort stays";
    EXPECT_FALSE(format->Format()->NewLineAfterPartKeywords());
}

// A bag that refuses the n-th write with a code of its own.
class TRefusingBag final : public TComImpl<IPropertyBag> {
public:
    // RefuseAt counts accepted writes. With 3, three names are recorded and the fourth write
    // returns kRefused without being recorded.
    explicit TRefusingBag(int refuseAt) : TComImpl(nullptr), RefuseAt(refuseAt) {}
    std::vector<std::string> Written;
    // Only Save is exercised with this bag, so reading is refused outright.
    HRESULT Read(const OLECHAR*, VARIANT*, IErrorLog*) override { return E_INVALIDARG; }
    HRESULT Write(const OLECHAR* name, VARIANT*) override {
        if (static_cast<int>(Written.size()) == RefuseAt) return kRefused;
        Written.push_back(Utf8FromUtf16(name));
        return S_OK;
    }
    // A code of the bag's own, distinct from E_FAIL, so the test can see that Save hands back
    // exactly what the bag returned.
    static constexpr HRESULT kRefused = MakeHResult(0x80030005u);  // access denied

private:
    int RefuseAt;
};

// Save stops at the refused fourth write and returns the bag's code. The thread error names the
// property whose value was refused. A null bag is rejected with E_POINTER by both Save and Load,
// before anything is read or written.
TEST_F(OptionsPersist, ARefusedWriteFailsTheSaveAndMissingBagsAreRefused) {
    auto format = MakeThroughFactory<ISQLBuilderSelectFormat>(CLASS_tsyxSelectFormat);
    auto persist = PersistOf(format.Get());
    ComPtr<TRefusingBag> bag(new TRefusingBag(3));
    EXPECT_EQ(persist->Save(bag.Get(), true, true), TRefusingBag::kRefused);
    EXPECT_EQ(bag->Written, (std::vector<std::string>{"IndentGlobal", "MainPartsFromNewLine",
                                                      "IndentInPart"}));
    TErrorDescription d;
    ASSERT_TRUE(PeekThreadError(d));
    EXPECT_EQ(d.Description, "The property bag refused the value of \"NewLineAfterPartKeywords\"");

    EXPECT_EQ(persist->Save(nullptr, true, true), E_POINTER);
    EXPECT_EQ(persist->Load(nullptr, nullptr), E_POINTER);
}

// AssignFrom copies every property from any ISQLBuilderSelectFormat into the wrapped format as one
// batch. So the seven changed values produce a single OnChange. Comparing two full saves then
// checks all twelve values.
TEST_F(OptionsPersist, AssignFromCopiesEverythingAndAnnouncesOnce) {
    TSQLBuilderSelectFormat target;
    int changes = 0;
    target.OnChange = [&](TznUpdatablePersistent*) { ++changes; };
    auto wrapper = TtsyxSelectFormat::Create(&target);

    auto source = MakeThroughFactory<ISQLBuilderSelectFormat>(CLASS_tsyxSelectFormat);
    source->put_IndentGlobal(4);
    source->put_MainPartsFromNewLine(VARIANT_FALSE);
    source->put_SelectNewLineAfterItem(VARIANT_TRUE);
    source->put_FromNewLineAfterJoin(VARIANT_FALSE);
    source->put_WhereNewLineAfter(xnlAfterAllLogical);
    source->put_GroupByNewLineAfterEachItem(VARIANT_TRUE);
    source->put_HavingIndentInNestedConditions(8);
    wrapper->AssignFrom(source.Get());
    EXPECT_EQ(changes, 1);

    // Renders a full Save as name=value strings. Two objects compare equal only when every key,
    // its order, its type and its value match.
    auto saved = [](IUnknown* u) {
        auto bag = TMemoryPropertyBag::Create();
        PersistOf(u)->Save(bag.Get(), true, true);
        std::vector<std::string> all;
        for (const auto& e : bag->Entries()) all.push_back(e.Name + "=" + Show(e.Value));
        return all;
    };
    // The cast picks the ISQLBuilderSelectFormat base of the wrapper, so the conversion to the
    // lambda's IUnknown* parameter has one path.
    EXPECT_EQ(saved(static_cast<ISQLBuilderSelectFormat*>(wrapper.Get())), saved(source.Get()));

    // Copying equal values announces nothing.
    wrapper->AssignFrom(source.Get());
    // Copying values that are already equal changes nothing, so nothing more is announced.
    EXPECT_EQ(changes, 1);
    // Detaching here matches the order the control keeps: the wrappers first, then the option
    // objects.
    wrapper->Detach();
}

// A format whose WHERE setting cannot be read.
class TUnreadableWhereFormat final : public TtsyxSelectFormat {
public:
    // As in TAbortingFormat, Initialize gives the wrapper its own inner format, so Format() can be
    // set up directly.
    TUnreadableWhereFormat() : TtsyxSelectFormat(ControlModule()) { Initialize(); }
    // The output is cleared first. Guard turns the thrown error into the failing result, and
    // AssignFrom is expected to raise it again with the same code and message.
    HRESULT get_WhereNewLineAfter(TtsyxNewLineAfter* v) override {
        *v = xnlNone;
        return Guard([] { throw EOleSysError(kCode, "WHERE layout is not readable"); });
    }
    static constexpr HRESULT kCode = MakeHResult(0x80070005u);
};

// AssignFrom reads the source in table order and raises the first failed read as EOleSysError.
// Values copied before the WHERE read stay and are announced in one OnChange: IndentGlobal 5, and
// NewLineAfterJoin false. HavingIndentInNestedConditions comes after WHERE, so 9 is never copied
// and the default 2 stays.
TEST_F(OptionsPersist, AssignFromASourceThatFailsHalfWayKeepsWhatItCopied) {
    TSQLBuilderSelectFormat target;
    int changes = 0;
    target.OnChange = [&](TznUpdatablePersistent*) { ++changes; };
    auto wrapper = TtsyxSelectFormat::Create(&target);

    ComPtr<TUnreadableWhereFormat> source(new TUnreadableWhereFormat());
    source->Format()->SetIndentGlobal(5);
    source->Format()->FromClauseFormat().SetNewLineAfterJoin(false);
    source->Format()->HavingFormat().SetIndentNestedConditions(9);

    try {
        wrapper->AssignFrom(source.Get());
        ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode, TUnreadableWhereFormat::kCode);
        EXPECT_STREQ(e.what(), "WHERE layout is not readable");
    }
    EXPECT_EQ(changes, 1) << "the update ended and announced what was copied";
    EXPECT_EQ(target.IndentGlobal(), 5);
    EXPECT_FALSE(target.FromClauseFormat().NewLineAfterJoin());
    EXPECT_EQ(target.HavingFormat().IndentNestedConditions(), 2) << "nothing after the failure";
    wrapper->Detach();
}

// Tree options whose ShowFrom cannot be read.
class TFailingTreeSource final : public TComImpl<ITessalyTreeOptions> {
public:
    // The interface is implemented directly, not as a wrapper, to show that the tree's AssignFrom
    // accepts any implementation. The IDispatch members return E_NOTIMPL because the copy calls
    // the getters only.
    TFailingTreeSource() : TComImpl(nullptr) {}
    HRESULT GetTypeInfoCount(std::uint32_t*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        return E_NOTIMPL;
    }
    HRESULT get_UnionsNodeText(BSTR* v) override { return Text("Parts", v); }
    // Every put returns E_NOTIMPL, since this object only serves as a source.
    HRESULT put_UnionsNodeText(BSTR) override { return E_NOTIMPL; }
    HRESULT get_ShowFields(VARIANT_BOOL* v) override { return Flag(false, v); }
    HRESULT put_ShowFields(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_FieldsNodeText(BSTR* v) override { return Text("Columns", v); }
    HRESULT put_FieldsNodeText(BSTR) override { return E_NOTIMPL; }
    // ComGuard returns the failing result for E_ACCESS with its message. The test expects
    // AssignFrom to raise both again as an EOleSysError.
    HRESULT get_ShowFrom(VARIANT_BOOL*) override {
        return ComGuard({"Test.Source", IID_ITessalyTreeOptions},
                        [] { throw EOleSysError(E_ACCESS, "ShowFrom is not readable"); });
    }
    HRESULT put_ShowFrom(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_FromNodeText(BSTR* v) override { return Text("Sources", v); }
    HRESULT put_FromNodeText(BSTR) override { return E_NOTIMPL; }
    HRESULT get_ExpandQueryNodes(VARIANT_BOOL* v) override { return Flag(false, v); }
    HRESULT put_ExpandQueryNodes(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_ExpandUnionsNodes(VARIANT_BOOL* v) override { return Flag(false, v); }
    HRESULT put_ExpandUnionsNodes(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_ExpandFieldsNodes(VARIANT_BOOL* v) override { return Flag(false, v); }
    HRESULT put_ExpandFieldsNodes(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_ExpandFromNodes(VARIANT_BOOL* v) override { return Flag(false, v); }
    HRESULT put_ExpandFromNodes(VARIANT_BOOL) override { return E_NOTIMPL; }
    static constexpr HRESULT E_ACCESS = MakeHResult(0x80070005u);

private:
    // Returns a new BSTR built from the UTF-8 text; the caller owns it.
    static HRESULT Text(const char* s, BSTR* v) {
        *v = BstrFromUtf8(s);
        return S_OK;
    }
    static HRESULT Flag(bool b, VARIANT_BOOL* v) {
        *v = ToVariantBool(b);
        return S_OK;
    }
};

// The tree copy reads UnionsNodeText, ShowFields and FieldsNodeText, then fails on ShowFrom. The
// three read first take the source's values. FromNodeText and the Expand flags keep their defaults
// because the source's false is never read. The host applies the batch exactly once, even though
// it ended in an error.
TEST_F(OptionsPersist, TreeAssignFromStopsAtTheFirstFailedRead) {
    // Counts the ApplyOptions calls that TznTreeOptions makes on the host it was given.
    struct THost : IznTreeOptionsHost {
        int Applied = 0;
        void ApplyOptions() override { ++Applied; }
    } host;
    TznTreeOptions inner(&host);
    auto wrapper = TtsyxTreeOptions::Create(&inner);
    ComPtr<TFailingTreeSource> source(new TFailingTreeSource());
    try {
        wrapper->AssignFrom(source.Get());
        ADD_FAILURE() << "no error";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode, TFailingTreeSource::E_ACCESS);
        EXPECT_STREQ(e.what(), "ShowFrom is not readable");
    }
    EXPECT_EQ(host.Applied, 1) << "one batch, applied once";
    EXPECT_EQ(inner.UnionsNodeText(), "Parts");
    EXPECT_FALSE(inner.ShowFields());
    EXPECT_EQ(inner.FieldsNodeText(), "Columns");
    EXPECT_EQ(inner.FromNodeText(), "FROM") << "nothing after the failed read";
    EXPECT_TRUE(inner.ExpandQueryNodes());
    wrapper->Detach();
}

}  // namespace
