// The control object as a host meets it: created by program identifier from a temporary
// registry, embedded in a shown window, driven through early and late binding; its connection
// point, its option objects, its lifetime rules (a host that lets go inside an event, a form
// deleted by Qt) and its errors.
#include <QPointer>

#include "tests/activex/control_test_support.h"

namespace {

using namespace controltest;

// ---- property round trips ----

// Converts between a C++ argument of an ITessalyX member and a VARIANT.
template <class T>
TVariant ToVariant(T v) {
    // Picks the VARIANT type from T at compile time. VARIANT_BOOL becomes a boolean. OLE_COLOR
    // becomes an unsigned four-byte value, so colours with the top bit set keep their bits. Every
    // other T, enums included, is cast to a signed 32-bit integer.
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return TVariant::Bool(v);
    else if constexpr (std::is_same_v<T, OLE_COLOR>)
        return TVariant::UI4(v);
    else
        return TVariant::I4(static_cast<std::int32_t>(v));
}
// Mirrors ToVariant: the incoming VARIANT is coerced with VariantChangeType to the type ToVariant
// would have made for T, so a late-bound value of another type can still reach the typed setter.
template <class T>
T FromVariant(const VARIANT& v) {
    TVariant c;
    if constexpr (std::is_same_v<T, VARIANT_BOOL>) {
        VariantChangeType(&c, &v, VT_BOOL);
        return c.boolVal;
    } else if constexpr (std::is_same_v<T, OLE_COLOR>) {
        VariantChangeType(&c, &v, VT_UI4);
        return c.ulVal;
    } else {
        VariantChangeType(&c, &v, VT_I4);
        // Enum properties such as BorderStyle arrive through lVal and are cast back to their own
        // enum type here.
        return static_cast<T>(c.lVal);
    }
}

// One row of the round-trip table. It holds the automation name, the dispatch identifier and the
// values to cycle through. It also holds typed early-binding accessors wrapped as VARIANT in,
// VARIANT out, so one loop can drive every property.
struct TProperty {
    const char* Name;
    DISPID Id;
    std::vector<TVariant> Values;  // written in turn, each read back the same
    std::function<HRESULT(ITessalyX*, const VARIANT&)> EarlyPut;
    std::function<HRESULT(ITessalyX*, TVariant&)> EarlyGet;
};

// T is deduced from both the getter's out-parameter and the setter's parameter, so a getter/setter
// pair of mismatched types does not compile.
template <class T>
TProperty Prop(const char* name, DISPID id, HRESULT (ITessalyX::*get)(T*),
               HRESULT (ITessalyX::*put)(T), std::vector<TVariant> values) {
    return {name, id, std::move(values),
            [put](ITessalyX* x, const VARIANT& v) { return (x->*put)(FromVariant<T>(v)); },
            [get](ITessalyX* x, TVariant& out) {
                // Value-initialised, so a getter that returns without writing leaves zero rather
                // than an indeterminate value in the returned VARIANT.
                T value{};
                HRESULT hr = (x->*get)(&value);
                // The value is converted before the HRESULT is returned, so the caller can check
                // success and value separately.
                out = ToVariant(value);
                return hr;
            }};
}

// String counterpart of Prop. The setter takes the VARIANT's bstrVal as is, so every value listed
// for it must be a string VARIANT. The getter's BSTR is turned into UTF-8 and wrapped with
// TVariant::Str, so both sides of the later Text comparison are built the same way.
TProperty StrProp(const char* name, DISPID id, HRESULT (ITessalyX::*get)(BSTR*),
                  HRESULT (ITessalyX::*put)(BSTR), std::vector<TVariant> values) {
    return {name, id, std::move(values),
            [put](ITessalyX* x, const VARIANT& v) { return (x->*put)(v.bstrVal); },
            [get](ITessalyX* x, TVariant& out) {
                TBStr s;
                HRESULT hr = (x->*get)(s.Out());
                out = TVariant::Str(s.Utf8());
                return hr;
            }};
}

TVariant B(bool v) { return TVariant::Bool(ToVariantBool(v)); }
TVariant I(std::int32_t v) { return TVariant::I4(v); }

// Each row lists two values that differ, so the second write is a real change. In the round-trip
// loop the first value goes in early-bound and comes back late-bound, and the second goes the
// other way.
std::vector<TProperty> ScalarProperties() {
    using X = ITessalyX;
    return {
        StrProp("ConnectionString", 0xCA, &X::get_ConnectionString, &X::put_ConnectionString,
                {TVariant::Str("Data Source=/tmp/x.db"), TVariant::Str("")}),
        Prop("TreeVisible", 0xCE, &X::get_TreeVisible, &X::put_TreeVisible, {B(false), B(true)}),
        Prop("ColumnsPaneVisible", 0xD0, &X::get_ColumnsPaneVisible, &X::put_ColumnsPaneVisible,
             {B(false), B(true)}),
        Prop("TreePaneSplitterWidth", 0xD1, &X::get_TreePaneSplitterWidth,
             &X::put_TreePaneSplitterWidth, {I(7), I(1)}),
        Prop("ColumnPaneSplitterHeight", 0xD2, &X::get_ColumnPaneSplitterHeight,
             &X::put_ColumnPaneSplitterHeight, {I(9), I(2)}),
        Prop("BorderWidth", 0xD3, &X::get_BorderWidth, &X::put_BorderWidth, {I(4), I(0)}),
        Prop("BorderStyle", 0xD4, &X::get_BorderStyle, &X::put_BorderStyle, {I(3), I(0)}),
        Prop("BkImageDarkness", 0xCF, &X::get_BkImageDarkness, &X::put_BkImageDarkness,
             {I(2), I(0)}),
        Prop("AddObjectListStyle", 0xD5, &X::get_AddObjectListStyle, &X::put_AddObjectListStyle,
             {I(3), I(0)}),
        Prop("SQLFormatRightMargin", 0xD8, &X::get_SQLFormatRightMargin,
             &X::put_SQLFormatRightMargin, {I(40), I(0)}),
        Prop("DefaultTableWidth", 0xDE, &X::get_DefaultTableWidth, &X::put_DefaultTableWidth,
             {I(150), I(95)}),
        Prop("ObjectsTreeVisible", 0xE0, &X::get_ObjectsTreeVisible, &X::put_ObjectsTreeVisible,
             {B(false), B(true)}),
        Prop("TableNodeVisible", 0xE1, &X::get_TableNodeVisible, &X::put_TableNodeVisible,
             {B(false), B(true)}),
        Prop("TableNodeExpanded", 0xE2, &X::get_TableNodeExpanded, &X::put_TableNodeExpanded,
             {B(false), B(true)}),
        Prop("ViewNodeVisible", 0xE3, &X::get_ViewNodeVisible, &X::put_ViewNodeVisible,
             {B(false), B(true)}),
        Prop("ViewNodeExpanded", 0xE4, &X::get_ViewNodeExpanded, &X::put_ViewNodeExpanded,
             {B(false), B(true)}),
        Prop("ProceduresNodeVisible", 0xE5, &X::get_ProceduresNodeVisible,
             &X::put_ProceduresNodeVisible, {B(false), B(true)}),
        Prop("ProceduresNodeExpanded", 0xE6, &X::get_ProceduresNodeExpanded,
             &X::put_ProceduresNodeExpanded, {B(false), B(true)}),
        Prop("ObjectsTreeWidth", 0xE7, &X::get_ObjectsTreeWidth, &X::put_ObjectsTreeWidth,
             {I(220), I(120)}),
        Prop("GroupObjectsBySchema", 0xE8, &X::get_GroupObjectsBySchema,
             &X::put_GroupObjectsBySchema, {B(false), B(true)}),
        Prop("ColumnsPaneHeight", 0xEB, &X::get_ColumnsPaneHeight, &X::put_ColumnsPaneHeight,
             {I(150), I(0)}),
        // A system colour (the window role) passes unchanged, as does a plain RGB value.
        Prop("BkColor", 0xEC, &X::get_BkColor, &X::put_BkColor,
             {TVariant::UI4(0x80000005u), TVariant::UI4(0x00336699u)}),
        StrProp("Caption", DISPID_CAPTION, &X::get_Caption, &X::put_Caption,
                {TVariant::Str("Abfrage – Übersicht ✓"), TVariant::Str("TessalyX")}),
        Prop("Enabled", DISPID_ENABLED, &X::get_Enabled, &X::put_Enabled, {B(false), B(true)}),
        Prop("LoginPrompt", 0xCD, &X::get_LoginPrompt, &X::put_LoginPrompt, {B(true), B(false)}),
        Prop("LinksStyle", 0xED, &X::get_LinksStyle, &X::put_LinksStyle, {I(2), I(0)}),
        Prop("QuoteAllIdentifiers", 0xEE, &X::get_QuoteAllIdentifiers,
             &X::put_QuoteAllIdentifiers, {B(true), B(false)}),
    };
}

using TControl = TControlFixture;

// Reads each listed member late-bound on an untouched control and compares its text form. Booleans
// read "-1" because VARIANT_TRUE is -1.
TEST_F(TControl, AFreshControlAnswersItsResourceValues) {
    struct {
        DISPID Id;
        const char* Expected;
    } fresh[] = {
        {DISPID_CAPTION, "TessalyX"}, {DISPID_ENABLED, "-1"}, {0xCA, ""},  // ConnectionString
        {0xC9, "0"},                                                     // Connected
        {0xCE, "-1"},                                                    // TreeVisible
        {0xD0, "-1"},                                                    // ColumnsPaneVisible
        {0xD3, "0"},                                                     // BorderWidth
        {0xCF, "0"},                                                     // BkImageDarkness white
        {0xD5, "0"},                                                     // AddObjectListStyle
        {0xDF, "0"},                                                     // SQLSyntax
        {0xE0, "-1"},                                                    // ObjectsTreeVisible
        {0xE1, "-1"}, {0xE2, "-1"}, {0xE3, "-1"}, {0xE4, "-1"}, {0xE5, "-1"}, {0xE6, "-1"},
        {0xE8, "-1"},                                                    // GroupObjectsBySchema
        {0xCD, "0"},                                                     // LoginPrompt
        {0xED, "1"},                                                     // LinksStyle: Access
        {0xEE, "0"},                                                     // QuoteAllIdentifiers
    };
    for (const auto& c : fresh) {
        TLateResult r;
        LateGet(Host->Dispatch(), c.Id, r);
        ASSERT_EQ(r.Hr, S_OK) << c.Id;
        // The identifier is streamed with each failure because the table rows have no names of
        // their own.
        EXPECT_EQ(Text(r.Value), c.Expected) << "dispatch identifier " << c.Id;
    }
    // Embedded: the form fills the container and shows its two parts.
    QWidget* form = Host->ControlWidget();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    // Layout settles through the event loop, so the size match is polled for up to two seconds
    // instead of being asserted at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->size() == Host->Widget()->size(); }, 2000));
    EXPECT_TRUE(form->findChild<QWidget*>("QueryBuilder"));
    auto* tree = form->findChild<QWidget*>("treeObjects");
    ASSERT_TRUE(tree);
    // 173 is the fresh tree width; the refused ObjectsTreeWidth write further down expects this
    // same value to be kept.
    EXPECT_EQ(tree->width(), 173);
    // Shown and painted by now; OnCreate came first, and once.
    EXPECT_EQ(Sink().Trace().rfind("OnCreate", 0), 0u) << Sink().Trace();
    EXPECT_EQ(Sink().Count(DISPID_OnCreate), 1) << Sink().Trace();
}

// For each row, the name must first resolve to the table's dispatch identifier. Then the bindings
// alternate by index: even entries are written typed and read through IDispatch, odd entries the
// reverse. This way both conversion directions are covered for every property.
TEST_F(TControl, EveryScalarPropertyRoundTripsThroughBothBindings) {
    for (const TProperty& p : ScalarProperties()) {
        SCOPED_TRACE(p.Name);
        EXPECT_EQ(DispIdOf(Host->Dispatch(), Utf16FromUtf8(p.Name).c_str()), p.Id);
        for (std::size_t i = 0; i < p.Values.size(); ++i) {
            const TVariant& value = p.Values[i];
            if (i % 2 == 0) {  // early write, late read
                ASSERT_EQ(p.EarlyPut(X.Get(), value), S_OK) << LastErrorDescription();
                TLateResult got;
                LateGet(Host->Dispatch(), p.Id, got);
                ASSERT_EQ(got.Hr, S_OK);
                EXPECT_EQ(Text(got.Value), Text(value));
            } else {  // late write, early read
                TLateResult put;
                LatePut(Host->Dispatch(), p.Id, value, put);
                ASSERT_EQ(put.Hr, S_OK) << Utf8FromBstr(put.Excep.bstrDescription);
                TVariant got;
                ASSERT_EQ(p.EarlyGet(X.Get(), got), S_OK);
                EXPECT_EQ(Text(got), Text(value));
            }
        }
    }
}

// Each row writes late-bound a value one step or more outside the property's range. IDispatch
// reports this as DISP_E_EXCEPTION with E_INVALIDARG in the exception info, and the following read
// must still give the earlier value listed in Kept (for example 80 for SQLFormatRightMargin after
// -5).
TEST_F(TControl, OutOfRangeWritesAreRefusedAndChangeNothing) {
    struct {
        DISPID Id;
        std::int32_t Value;
        const char* Kept;
    } cases[] = {
        {0xD4, 4, "0"},   {0xD4, -1, "0"},  // BorderStyle
        {0xCF, 3, "0"},                     // BkImageDarkness
        {0xD5, 4, "0"},                     // AddObjectListStyle
        {0xD3, -1, "0"},                    // BorderWidth
        {0xD8, -5, "80"},                   // SQLFormatRightMargin
        {0xE7, -1, "173"},                  // ObjectsTreeWidth
        {0xEB, -1, "0"},                    // ColumnsPaneHeight
    };
    for (const auto& c : cases) {
        TLateResult put, got;
        LatePut(Host->Dispatch(), c.Id, TVariant::I4(c.Value), put);
        EXPECT_EQ(put.Hr, DISP_E_EXCEPTION) << c.Id;
        EXPECT_EQ(put.Excep.scode, E_INVALIDARG) << c.Id;
        EXPECT_EQ(Utf8FromBstr(put.Excep.bstrSource), "TessalyXControls.TessalyX");
        LateGet(Host->Dispatch(), c.Id, got);
        EXPECT_EQ(Text(got.Value), c.Kept) << c.Id;
    }
    // Early binding returns the code itself, with the thread's error information.
    EXPECT_EQ(X->put_BorderStyle(static_cast<TtsyxBorderStyle>(9)), E_INVALIDARG);
    // The thread's error description names the refused property.
    EXPECT_NE(LastErrorDescription().find("BorderStyle"), std::string::npos);
}

TEST_F(TControl, ReadOnlyAndSpecialMembers) {
    TLateResult put;
    LatePut(Host->Dispatch(), 0xCC, TVariant::Str("select 1"), put);
    // 0xCC has no put. A member without a setter is reported as DISP_E_MEMBERNOTFOUND rather than
    // through the exception info.
    EXPECT_EQ(put.Hr, DISP_E_MEMBERNOTFOUND) << "FormattedSQL cannot be written";

    // SQLSyntax takes any value and reads 0.
    for (std::int32_t v : {10, 53, 999, 0}) {
        EXPECT_EQ(X->put_SQLSyntax(static_cast<TtsyxSyntax>(v)), S_OK);
        TtsyxSyntax got = xsMySQL5;
        EXPECT_EQ(X->get_SQLSyntax(&got), S_OK);
        EXPECT_EQ(got, xsSQL92);
    }

    // LinksStyle: 0, 1, 2, 5, -1 read 0, 1, 2, 2, 2.
    std::pair<int, int> links[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-1, 2}};
    // Out-of-range LinksStyle values are not refused like the ranged properties above: 5 and -1
    // both come back as 2.
    for (auto [in, out] : links) {
        EXPECT_EQ(X->put_LinksStyle(static_cast<TtsyxLinkStyle>(in)), S_OK);
        TtsyxLinkStyle got = xlsSimple;
        EXPECT_EQ(X->get_LinksStyle(&got), S_OK);
        EXPECT_EQ(got, out) << in;
    }

    // Any non-zero VARIANT_BOOL is True.
    TLateResult enabled, read;
    // 1 is not VARIANT_TRUE (-1). Reading back "-1" shows the control normalises a true value
    // instead of storing the raw number.
    LatePut(Host->Dispatch(), DISPID_ENABLED, TVariant::Bool(1), enabled);
    LateGet(Host->Dispatch(), DISPID_ENABLED, read);
    EXPECT_EQ(Text(read.Value), "-1");
}

// After Close every getter must fail with E_UNEXPECTED and still clear its output. The outputs are
// preset to 0x1 and 5, so a getter that leaves them untouched fails the check.
TEST_F(TControl, AFailingReadLeavesItsOutputEmpty) {
    ASSERT_EQ(Host->Close(), S_OK);
    BSTR text = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(X->get_SQL(&text), E_UNEXPECTED);
    EXPECT_EQ(text, nullptr);
    ISQLBuilderSelectFormat* format = reinterpret_cast<ISQLBuilderSelectFormat*>(0x1);
    EXPECT_EQ(X->get_SQLFormatMain(&format), E_UNEXPECTED);
    EXPECT_EQ(format, nullptr);
    VARIANT_BOOL b = 5;
    EXPECT_EQ(X->get_Connected(&b), E_UNEXPECTED);
    EXPECT_EQ(b, 0);
    EXPECT_NE(LastErrorDescription().find("closed"), std::string::npos);
    TLateResult late;
    // Late-bound, the same failure comes back as DISP_E_EXCEPTION and the result VARIANT stays
    // VT_EMPTY.
    LateGet(Host->Dispatch(), 0xCB, late);
    EXPECT_EQ(late.Hr, DISP_E_EXCEPTION);
    EXPECT_EQ(late.Value.vt, VT_EMPTY);
}

TEST_F(TControl, MembersCalledFromAnotherThreadAreRefused) {
    HRESULT hr = S_OK;
    // The join happens before hr is compared, so the worker's write to hr is complete when it is
    // read.
    std::thread([&] {
        VARIANT_BOOL b = 0;
        hr = X->get_Connected(&b);
    }).join();
    EXPECT_EQ(hr, RPC_E_WRONG_THREAD);
}

// ---- the connection point ----

TEST_F(TControl, OneSinkAtATime) {
    // The container finds a point only for the events dispinterface; asking for the control's own
    // interface gives CONNECT_E_NOCONNECTION.
    ComPtr<IConnectionPointContainer> points = Host->As<IConnectionPointContainer>();
    ASSERT_TRUE(points);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(points->FindConnectionPoint(IID_ITessalyX, point.Out()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(points->FindConnectionPoint(DIID_ITessalyXEvents, point.Out()), S_OK);
    IID iid{};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_ITessalyXEvents);

    // The fixture's sink is already advised, so a second Advise hits the limit of one. An unknown
    // cookie such as 12345 is refused as well.
    ComPtr<TRecordingSink> second(new TRecordingSink(DIID_ITessalyXEvents, EventNames()));
    std::uint32_t cookie = 0;
    EXPECT_EQ(point->Advise(second->Identity(), &cookie), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);

    // Detached and attached again: OnCreate came with the first sink only.
    ASSERT_EQ(Host->Unadvise(), S_OK);
    // After the fixture's sink is unadvised the slot is free again. The new sink gets no replayed
    // OnCreate, and the first sink's count stays at 1.
    ASSERT_EQ(point->Advise(second->Identity(), &cookie), S_OK);
    EXPECT_EQ(second->Count(DISPID_OnCreate), 0);
    EXPECT_EQ(Sink().Count(DISPID_OnCreate), 1);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);

    // A sink without the events interface cannot connect.
    ComPtr<TRecordingSink> stranger(new TRecordingSink(IID_ITessalyX, EventNames()));
    // This sink answers the control's interface instead of the events one, and any non-S_OK result
    // from Advise counts as refused.
    EXPECT_NE(point->Advise(stranger->Identity(), &cookie), S_OK);
}

// ---- option objects ----

TEST_F(TControl, OptionObjectsAreTheControlsOwnAndCopiedOnWrite) {
    // Two reads return the same wrapper, and a write through one is seen through the other, so the
    // options are state held by the control rather than snapshots.
    ComPtr<ITessalyTreeOptions> a, b;
    ASSERT_EQ(X->get_TreeOptions(a.Out()), S_OK);
    ASSERT_EQ(X->get_TreeOptions(b.Out()), S_OK);
    EXPECT_EQ(a.Get(), b.Get()) << "the same wrapper each time";
    ASSERT_EQ(a->put_ShowFields(VARIANT_FALSE), S_OK);
    VARIANT_BOOL show = VARIANT_TRUE;
    ASSERT_EQ(b->get_ShowFields(&show), S_OK);
    EXPECT_EQ(show, VARIANT_FALSE);

    // A format a client made is copied, not kept.
    ComPtr<ISQLBuilderSelectFormat> mine;
    ASSERT_EQ(CoCreateInstance(CLASS_tsyxSelectFormat, nullptr, CLSCTX_INPROC_SERVER,
                               ISQLBuilderSelectFormat::Iid, mine.OutVoid()),
              S_OK);
    ASSERT_EQ(mine->put_SelectNewLineAfterItem(VARIANT_TRUE), S_OK);
    ASSERT_EQ(X->put_SQLFormatMain(mine.Get()), S_OK);
    // This change comes after put_SQLFormatMain took the client's format. The control's main
    // format therefore shows SelectNewLineAfterItem true but IndentGlobal 0, not 9.
    ASSERT_EQ(mine->put_IndentGlobal(9), S_OK);
    ComPtr<ISQLBuilderSelectFormat> main, from;
    ASSERT_EQ(X->get_SQLFormatMain(main.Out()), S_OK);
    ASSERT_EQ(X->get_SQLFormatFrom(from.Out()), S_OK);
    EXPECT_NE(main.Get(), mine.Get());
    EXPECT_NE(main.Get(), from.Get()) << "each layout has its own wrapper";
    VARIANT_BOOL after = 0;
    std::int32_t indent = -1;
    ASSERT_EQ(main->get_SelectNewLineAfterItem(&after), S_OK);
    ASSERT_EQ(main->get_IndentGlobal(&indent), S_OK);
    EXPECT_EQ(after, VARIANT_TRUE);
    EXPECT_EQ(indent, 0) << "the client's later change does not reach the control";
    // A null format is refused with E_POINTER.
    EXPECT_EQ(X->put_SQLFormatFrom(nullptr), E_POINTER);
}

// Loads the control's server module from its registry entry so the unload state can be watched.
// Once both of the test's references to the control are dropped, the kept option wrapper still
// blocks unloading and answers RPC_E_DISCONNECTED with a null output. Only its release lets
// DllCanUnloadNow return S_OK.
TEST_F(TControl, AWrapperKeptAfterTheControlGoesIsDisconnected) {
    const TServerModule* module = nullptr;
    std::string path = tessaly::registry::Registry()
                           .GetString(tessaly::registry::Root::ClassesRoot,
                                      "CLSID\\{C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}\\InprocServer32", "")
                           .value_or("");
    ASSERT_EQ(CoLoadServerModule(path, &module), S_OK);
    ComPtr<ITessalyTreeOptions> kept;
    ASSERT_EQ(X->get_TreeOptions(kept.Out()), S_OK);
    X.Reset();
    Host.reset();
    EXPECT_EQ(module->DllCanUnloadNow(), S_FALSE) << "the kept wrapper is still an object";
    TBStr text;
    EXPECT_EQ(kept->get_UnionsNodeText(text.Out()), RPC_E_DISCONNECTED);
    EXPECT_EQ(text.Get(), nullptr);
    kept.Reset();
    EXPECT_EQ(module->DllCanUnloadNow(), S_OK);
}

// ---- lifetime ----

TEST_F(TControl, AHostThatLetsGoInsideAnEventFreesTheControlAfterIt) {
    // The handler drops the host's and the test's references in the middle of OnSQLChanged. Its
    // second condition makes it act only once, because later events find the references already
    // gone.
    Host->Sink().OnEvent = [&](const TRecordedEvent& e) {
        if (e.Id != DISPID_OnSQLChanged || !X) return;
        // The host closes and lets go of everything while the control is still notifying.
        Host->Release();
        X.Reset();
    };
    const TServerModule* module = nullptr;
    std::string path = tessaly::registry::Registry()
                           .GetString(tessaly::registry::Root::ClassesRoot,
                                      "CLSID\\{C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}\\InprocServer32", "")
                           .value_or("");
    ASSERT_EQ(CoLoadServerModule(path, &module), S_OK);
    ComPtr<ISQLBuilderSelectFormat> format;
    ASSERT_EQ(X->get_SQLFormatMain(format.Out()), S_OK);
    ASSERT_EQ(format->put_IndentGlobal(3), S_OK);  // a layout change announces new SQL
    EXPECT_FALSE(X);
    // Exactly one OnSQLChanged and one OnDestroy show that the close happened inside the event,
    // without a repeated notification.
    EXPECT_EQ(Sink().Count(DISPID_OnSQLChanged), 1);
    EXPECT_EQ(Sink().Count(DISPID_OnDestroy), 1) << "closed inside the event";
    // Even with the format wrapper released, the module cannot unload at once. The control is
    // freed later from the event loop, which the poll then waits for up to two seconds.
    format.Reset();
    EXPECT_EQ(module->DllCanUnloadNow(), S_FALSE) << "not freed under the firing code";
    EXPECT_TRUE(QTest::qWaitFor([&] { return module->DllCanUnloadNow() == S_OK; }, 2000));
}

// The form is deleted behind the control's back; the control has to notice this itself and refuse
// further calls with E_UNEXPECTED.
TEST_F(TControl, AFormDeletedByQtLeavesAControlThatAnswersUnexpected) {
    QPointer<QWidget> form = Host->ControlWidget();
    ASSERT_TRUE(form);
    delete form.data();
    VARIANT_BOOL b = 0;
    EXPECT_EQ(X->get_Connected(&b), E_UNEXPECTED);
    EXPECT_NE(LastErrorDescription().find("no longer exists"), std::string::npos);
}

TEST_F(TControl, CloseFiresOnDestroyOnceAndTakesTheFormOut) {
    // QPointer becomes null if the form is deleted, so the later check tells a form that was only
    // detached from one that was destroyed.
    QPointer<QWidget> form = Host->ControlWidget();
    ASSERT_EQ(Host->Close(), S_OK);
    EXPECT_EQ(Sink().Count(DISPID_OnDestroy), 1);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->parentWidget(), nullptr);
    EXPECT_EQ(Host->ControlWidget(), nullptr);
    ComPtr<IOleEmbeddedControl> embedded = Host->As<IOleEmbeddedControl>();
    // A second Close, this time through IOleEmbeddedControl, succeeds without firing OnDestroy
    // again.
    EXPECT_EQ(embedded->Close(), S_OK);
    EXPECT_EQ(Sink().Count(DISPID_OnDestroy), 1);
    std::uint32_t status = 0;
    // GetMiscStatus still answers after Close, with the same status bits.
    EXPECT_EQ(embedded->GetMiscStatus(&status), S_OK);
    EXPECT_EQ(status, 205201u);
}

}  // namespace
