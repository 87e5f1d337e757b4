// The runtime's value types and machinery: GUID text, BSTR conversions, VARIANT coercion,
// the error boundary and the per-thread error slot, objects, factories and module counts,
// and the loader's answers for classes the registry does not know.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "platform/com/ComDispatch.h"
#include "platform/com/ComLoader.h"
#include "tests/platform/com/com_test_support.h"

namespace {

TEST(ComGuid, TextFormRoundTripsAndRejectsMalformedText) {
    // Upper-case text round-trips exactly. Lower-case text parses to the same value. Data1 holds
    // the first eight hex digits and Data4[7] the last two.
    const char* text = "{45E7BA8F-401E-4B96-8EC8-EEF95749382A}";
    auto g = GuidFromString(text);
    ASSERT_TRUE(g);
    EXPECT_EQ(GuidToString(*g), text);
    EXPECT_EQ(*g, MakeGuid("{45e7ba8f-401e-4b96-8ec8-eef95749382a}"));
    EXPECT_EQ(g->Data1, 0x45E7BA8Fu);
    EXPECT_EQ(g->Data4[7], 0x2A);
    // These are refused in order: empty text, text without braces, one digit short, a '+' in place
    // of '-', and the non-hex digit 'G'.
    for (const char* bad : {"", "45E7BA8F-401E-4B96-8EC8-EEF95749382A",
                            "{45E7BA8F-401E-4B96-8EC8-EEF95749382}",
                            "{45E7BA8F+401E-4B96-8EC8-EEF95749382A}",
                            "{45E7BA8G-401E-4B96-8EC8-EEF95749382A}"})
        EXPECT_FALSE(GuidFromString(bad)) << bad;
}

// Each case checks the same text three ways: as a UTF-16 length, as BSTR content, and after the
// UTF-8 round trip.
TEST(ComBstr, Utf8ConversionsKeepTextAndMarkWhatCannotBeKept) {
    struct Case {
        const char* id;
        std::u16string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", u"Select", "Select"},
        {"non-ascii", u"Gr\u00FC\u00DFe \u6771\u4EAC \U0001F600", "Gr\u00FC\u00DFe \u6771\u4EAC \U0001F600"},
        {"embedded-nul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        TBStr s(c.utf8);
        // Length counts UTF-16 units, not UTF-8 bytes. The non-ASCII case is 11 units (5 + 1 + 2 +
        // 1 + 2, with the emoji as a surrogate pair) but 19 UTF-8 bytes. The embedded NUL survives
        // because the lengths are explicit.
        EXPECT_EQ(s.Length(), c.utf16.size()) << c.id;
        EXPECT_EQ(BstrView(s.Get()), c.utf16) << c.id;
        EXPECT_EQ(s.Utf8(), c.utf8) << c.id;
    }
    // A lone surrogate (either half) and bytes that are not UTF-8 become U+FFFD.
    EXPECT_EQ(Utf8FromUtf16(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");
    // A low surrogate with no high half before it is also replaced, while the 'x' before it is
    // kept.
    EXPECT_EQ(Utf8FromUtf16(std::u16string{u'x', 0xDC00}), "x\xEF\xBF\xBD");
    // Only the invalid byte is replaced; the bytes on either side pass through unchanged.
    EXPECT_EQ(Utf16FromUtf8("a\xFF" "b"), u"a\uFFFDb");
    // Each of the two bytes gets its own U+FFFD instead of one for the pair.
    EXPECT_EQ(Utf16FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
}

TEST(ComBstr, NullIsTheEmptyStringAndEmptyIsNotNull) {
    // A null BSTR acts as empty text for both its length and its UTF-8 form.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(Utf8FromBstr(nullptr), "");
    TBStr empty("");
    // An empty TBStr is still a real allocation, distinct from null.
    EXPECT_NE(empty.Get(), nullptr);
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.Get()[0], 0);  // still NUL-terminated
    // With no source text, the call still allocates three units, and the unit checked below reads
    // as zero.
    BSTR zeros = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(SysStringLen(zeros), 3u);
    EXPECT_EQ(zeros[1], 0);
    SysFreeString(zeros);
    // Freeing null is accepted.
    SysFreeString(nullptr);
}

// The quoted text both persisted forms write: every byte comes back, and damaged text says
// what is wrong with it.
TEST(ComQuotedText, EveryByteRoundTripsAndDamageIsNamed) {
    std::string all;
    // All 256 byte values are included, NUL among them, so every escape path is exercised.
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string quoted = QuoteText(all);
    // Everything between the outer quotes must be printable or at or above 0x80. Control bytes and
    // DEL therefore have to come out escaped.
    for (unsigned char c : quoted.substr(1, quoted.size() - 2))
        EXPECT_TRUE(c >= 0x20 && c != 0x7F) << "control byte " << int(c) << " written raw";
    std::string back;
    // UnquoteText returns null on success and otherwise returns a message naming the damage.
    EXPECT_EQ(UnquoteText(quoted, back), nullptr);
    EXPECT_EQ(back, all);
    EXPECT_EQ(QuoteText("it's\\"), "'it\\'s\\\\'");

    const struct {
        const char* Text;
        const char* Wrong;
    } damaged[] = {
        {"abc", "a quoted string expected"},
        {"'", "a quoted string expected"},
        {"'a'b'", "an unescaped quote"},
        {"'a\\'", "an escape at the end"},
        {"'\\x4'", "a short \\x escape"},
        {"'\\xZZ'", "a bad \\x escape"},
        {"'\\q'", "an unknown escape"},
        {"'abcd'", "a string over the size limit"},
    };
    for (const auto& d : damaged) {
        const char* wrong = UnquoteText(d.Text, back, 3);
        ASSERT_NE(wrong, nullptr) << d.Text;
        EXPECT_STREQ(wrong, d.Wrong) << d.Text;
    }
    EXPECT_EQ(UnquoteText("'abc'", back, 3), nullptr);
    EXPECT_EQ(back, "abc");
}

// Where text stops being UTF-8, by the same rules the conversion to BSTR replaces by.
TEST(ComUtf8, TheFirstByteThatIsNoUtf8IsFound) {
    const struct {
        std::string Text;
        std::size_t At;
    } cases[] = {
        {"", std::string::npos},
        {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", std::string::npos},
        {"a\xFF", 1},
        {"ab\x80", 2},            // a continuation byte alone
        {"\xC3", 0},              // cut at the end
        {"\xE2\x82x", 0},        // cut inside
        {"x\xC0\xAF", 1},        // overlong
        {"\xED\xA0\x80", 0},    // a surrogate
        {"\xF4\x90\x80\x80", 0},  // past U+10FFFF
    };
    for (const auto& c : cases) {
        // The result is where the bad sequence starts, not the byte where it breaks. For
        // "\xE2\x82x", the sequence starts at 0 even though the 'x' at 2 is what cuts it.
        EXPECT_EQ(FindInvalidUtf8(c.Text), c.At) << c.Text;
        // Replacement must occur exactly when FindInvalidUtf8 finds a bad byte. None of the valid
        // texts contains U+FFFD, so this comparison holds.
        const bool replaced = Utf16FromUtf8(c.Text).find(u'\uFFFD') != std::u16string::npos;
        EXPECT_EQ(replaced, c.At != std::string::npos) << c.Text;
    }
}

TEST(ComVariant, CoercionTable) {
    // These live outside the table, and the byref lambdas capture them by reference, so the
    // variants point at storage that outlives each case.
    std::int16_t shortValue = 7;
    // The stored 1 rather than -1 checks that a true read through a reference is normalised to -1.
    VARIANT_BOOL boolValue = 1;
    struct Case {
        const char* id;
        std::function<TVariant()> source;
        VARTYPE to;
        HRESULT hr;
        std::string expected;  // Show() of the result when hr is S_OK
    };
    // Real-to-integer coercion rounds halves to even (2.5 to 2, 3.5 to 4). Text is parsed after
    // trimming spaces and accepts a sign and an exponent, but not hex or words. Any non-zero
    // boolean becomes -1. Empty becomes zero, false or empty text, while Null is refused.
    const Case cases[] = {
        {"i4-to-i2", [] { return TVariant::I4(5); }, VT_I2, S_OK, "I2:5"},
        {"i4-to-i2-overflow", [] { return TVariant::I4(40000); }, VT_I2, DISP_E_OVERFLOW, ""},
        {"r8-to-i2-half-even-down", [] { return TVariant::R8(2.5); }, VT_I2, S_OK, "I2:2"},
        {"r8-to-i2-half-even-up", [] { return TVariant::R8(3.5); }, VT_I2, S_OK, "I2:4"},
        {"r8-to-i4-overflow", [] { return TVariant::R8(3e10); }, VT_I4, DISP_E_OVERFLOW, ""},
        {"ui4-to-i4-overflow", [] { return TVariant::UI4(4000000000u); }, VT_I4,
         DISP_E_OVERFLOW, ""},
        {"i4-negative-to-ui4", [] { return TVariant::I4(-1); }, VT_UI4, DISP_E_OVERFLOW, ""},
        {"text-to-i4", [] { return TVariant::Str(" -42 "); }, VT_I4, S_OK, "I4:-42"},
        {"text-plus-sign", [] { return TVariant::Str("+8"); }, VT_I4, S_OK, "I4:8"},
        {"text-exponent", [] { return TVariant::Str("1e3"); }, VT_I4, S_OK, "I4:1000"},
        {"text-fraction-to-r8", [] { return TVariant::Str("2.25"); }, VT_R8, S_OK, "R8:2.25"},
        {"text-too-big-for-i2", [] { return TVariant::Str("70000"); }, VT_I2, DISP_E_OVERFLOW,
         ""},
        {"text-non-numeric", [] { return TVariant::Str("abc"); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"text-empty", [] { return TVariant::Str(""); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"text-hex-refused", [] { return TVariant::Str("0x10"); }, VT_I4, DISP_E_TYPEMISMATCH,
         ""},
        {"text-true-not-a-number", [] { return TVariant::Str("True"); }, VT_I4,
         DISP_E_TYPEMISMATCH, ""},
        {"bool-true-to-i4", [] { return TVariant::Bool(-1); }, VT_I4, S_OK, "I4:-1"},
        {"bool-one-is-true", [] { return TVariant::Bool(1); }, VT_I4, S_OK, "I4:-1"},
        {"bool-one-normalised", [] { return TVariant::Bool(1); }, VT_BOOL, S_OK, "BOOL:-1"},
        {"bool-false-to-i2", [] { return TVariant::Bool(0); }, VT_I2, S_OK, "I2:0"},
        {"i4-zero-to-bool", [] { return TVariant::I4(0); }, VT_BOOL, S_OK, "BOOL:0"},
        {"i4-one-to-bool", [] { return TVariant::I4(1); }, VT_BOOL, S_OK, "BOOL:-1"},
        {"text-true-to-bool", [] { return TVariant::Str("True"); }, VT_BOOL, S_OK, "BOOL:-1"},
        {"text-false-to-bool", [] { return TVariant::Str(" false"); }, VT_BOOL, S_OK, "BOOL:0"},
        {"text-number-to-bool", [] { return TVariant::Str("-1"); }, VT_BOOL, S_OK, "BOOL:-1"},
        {"text-word-to-bool", [] { return TVariant::Str("yes"); }, VT_BOOL,
         DISP_E_TYPEMISMATCH, ""},
        {"empty-to-i4", [] { return TVariant(); }, VT_I4, S_OK, "I4:0"},
        {"empty-to-bool", [] { return TVariant(); }, VT_BOOL, S_OK, "BOOL:0"},
        {"empty-to-text", [] { return TVariant(); }, VT_BSTR, S_OK, "BSTR:"},
        {"null-to-i4", [] { return TVariant::Null(); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"null-to-text", [] { return TVariant::Null(); }, VT_BSTR, DISP_E_TYPEMISMATCH, ""},
        {"i4-to-text", [] { return TVariant::I4(-7); }, VT_BSTR, S_OK, "BSTR:-7"},
        {"r8-to-text", [] { return TVariant::R8(2.5); }, VT_BSTR, S_OK, "BSTR:2.5"},
        {"bool-to-text", [] { return TVariant::Bool(-1); }, VT_BSTR, S_OK, "BSTR:True"},
        {"error-to-i4", [] { return TVariant::Error(E_FAIL); }, VT_I4, DISP_E_TYPEMISMATCH, ""},
        {"i4-to-dispatch", [] { return TVariant::I4(1); }, VT_DISPATCH, DISP_E_TYPEMISMATCH,
         ""},
        {"byref-i2", [&] {
             TVariant v;
             v.vt = VT_BYREF | VT_I2;
             v.piVal = &shortValue;
             return v;
         },
         VT_I4, S_OK, "I4:7"},
        {"byref-bool", [&] {
             TVariant v;
             v.vt = VT_BYREF | VT_BOOL;
             v.pboolVal = &boolValue;
             return v;
         },
         VT_BOOL, S_OK, "BOOL:-1"},
    };
    for (const Case& c : cases) {
        TVariant src = c.source();
        // The target starts as I4:99 so a failed coercion can be seen to leave it untouched.
        TVariant dst = TVariant::I4(99);
        HRESULT hr = VariantChangeType(&dst, &src, c.to);
        EXPECT_EQ(hr, c.hr) << c.id;
        if (c.hr == S_OK)
            EXPECT_EQ(Show(dst), c.expected) << c.id;
        else
            EXPECT_EQ(Show(dst), "I4:99") << c.id << ": a failed coercion leaves the target";
    }
}

TEST(ComVariant, CoercionInPlaceAndCopiesOwnTheirStrings) {
    TVariant v = TVariant::Str("12");
    // Source and target are the same variant, and the string is replaced by its number.
    ASSERT_EQ(VariantChangeType(&v, &v, VT_I4), S_OK);
    EXPECT_EQ(Show(v), "I4:12");
    TVariant a = TVariant::Str("text");
    TVariant b = a;
    // Copying a TVariant gives the copy its own BSTR, so the two pointers differ.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(Show(b), "BSTR:text");
}

class ComErrorBoundary : public TComTest {};

TEST_F(ComErrorBoundary, ExceptionsBecomeCodesWithErrorInformation) {
    const IID iid = MakeGuid("{11111111-2222-3333-4444-555555555555}");
    const TErrorSource source{"Server.Class", iid};
    struct Case {
        const char* id;
        std::function<void()> raise;
        HRESULT hr;
        const char* description;
        std::uint32_t helpContext;
    };
    // Negative OLE codes pass through unchanged. A positive code such as S_FALSE, a plain
    // exception, an abort or a non-standard throw all become E_UNEXPECTED. The description comes
    // from the exception's text, or from fixed text when there is none.
    const Case cases[] = {
        {"negative-ole-code-kept", [] { throw EOleSysError(E_INVALIDARG, "bad value", 7); },
         E_INVALIDARG, "bad value", 7},
        {"positive-ole-code-unexpected", [] { throw EOleSysError(S_FALSE, "odd"); },
         E_UNEXPECTED, "odd", 0},
        {"plain-error-unexpected", [] { throw std::runtime_error("broken"); }, E_UNEXPECTED,
         "broken", 0},
        {"abort-unexpected", [] { throw EAbort(); }, E_UNEXPECTED, "Operation aborted", 0},
        {"non-standard", [] { throw 42; }, E_UNEXPECTED, "Unknown error", 0},
    };
    for (const Case& c : cases) {
        // The source's name and IID show up in the error information as its source text and GUID.
        EXPECT_EQ(ComGuard(source, c.raise), c.hr) << c.id;
        IErrorInfo* raw = nullptr;
        ASSERT_EQ(GetErrorInfo(0, &raw), S_OK) << c.id;
        ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
        TBStr desc, src;
        info->GetDescription(desc.Out());
        info->GetSource(src.Out());
        GUID g;
        info->GetGUID(&g);
        // The help context starts at 99 so a value the call did not write would show.
        std::uint32_t help = 99;
        info->GetHelpContext(&help);
        EXPECT_EQ(desc.Utf8(), c.description) << c.id;
        EXPECT_EQ(src.Utf8(), "Server.Class") << c.id;
        EXPECT_EQ(g, iid) << c.id;
        EXPECT_EQ(help, c.helpContext) << c.id;
        // Taking the information empties the slot.
        EXPECT_EQ(GetErrorInfo(0, &raw), S_FALSE) << c.id;
    }
    // A callable that returns nothing yields S_OK, while one that returns an HRESULT has that code
    // passed through.
    EXPECT_EQ(ComGuard(source, [] {}), S_OK);
    EXPECT_EQ(ComGuard(source, [] { return S_FALSE; }), S_FALSE);
}

TEST_F(ComErrorBoundary, TheSlotIsPerThread) {
    // This records an error on the main thread only. The thread started below peeks at its own
    // slot, which is empty.
    ComGuard({"A", {}}, [] { throw std::runtime_error("main thread"); });
    std::string seen = "unset";
    std::thread([&] {
        TErrorDescription d;
        seen = PeekThreadError(d) ? d.Description : "none";
    }).join();
    EXPECT_EQ(seen, "none");
    TErrorDescription d;
    ASSERT_TRUE(PeekThreadError(d));
    EXPECT_EQ(d.Description, "main thread");
}

TEST_F(ComErrorBoundary, OleCheckRaisesWithTheThreadsDescription) {
    ComGuard({"A", {}}, [] { throw EOleSysError(E_INVALIDARG, "told by the callee"); });
    try {
        // OleCheck throws on a failure code and uses the description that this thread's slot
        // holds.
        OleCheck(E_INVALIDARG);
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        EXPECT_EQ(e.ErrorCode, E_INVALIDARG);
        EXPECT_STREQ(e.what(), "told by the callee");
    }
    IErrorInfo* raw = nullptr;
    // Anything still in the slot is taken and released, so the next check has no description to
    // borrow.
    if (GetErrorInfo(0, &raw) == S_OK) raw->Release();
    try {
        OleCheck(E_FAIL);
        FAIL() << "no exception";
    } catch (const EOleSysError& e) {
        // With the slot empty, the message falls back to the code in hex.
        EXPECT_STREQ(e.what(), "OLE error 0x80004005");
    }
    // S_FALSE is a success code, so nothing is thrown.
    EXPECT_NO_THROW(OleCheck(S_FALSE));
}

// A minimal persistable class for factory and bag tests.
constexpr CLSID kProbeClsid = MakeGuid("{0B5D3E7A-9C41-4F2B-8D6E-1A2B3C4D5E6F}");

class TProbe final : public TComImpl<IPersist> {
public:
    explicit TProbe(TComModule* m) : TComImpl(m) {}
    HRESULT GetClassID(CLSID* out) override {
        *out = kProbeClsid;
        return S_OK;
    }
};

const TComClassInfo kProbeInfo{kProbeClsid, "Probe", "Test.Probe", "", IPersist::Iid,
                               TInstancing::MultipleInstances, false};

class ComServer : public TComTest {};

TEST_F(ComServer, FactoryObjectsAndLocksKeepTheModuleLoaded) {
    TComModule module;
    auto* factory = new TComClassFactory(
        module, kProbeInfo, [](TComModule& m) -> IUnknown* { return new TProbe(&m); });
    module.AddFactory(factory);
    // A registered factory alone does not count toward the module. A live object or a server lock
    // does, and CanUnloadNow turns S_FALSE while either is present.
    EXPECT_EQ(module.CanUnloadNow(), S_OK) << "a factory alone does not hold the module";

    ComPtr<IClassFactory> cf;
    ASSERT_EQ(module.GetClassObject(kProbeClsid, IClassFactory::Iid, cf.OutVoid()), S_OK);
    ComPtr<IPersist> obj;
    ASSERT_EQ(cf->CreateInstance(nullptr, IPersist::Iid, obj.OutVoid()), S_OK);
    EXPECT_EQ(module.ObjectCount(), 1);
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    obj.Reset();
    EXPECT_EQ(module.CanUnloadNow(), S_OK);

    cf->LockServer(true);
    EXPECT_EQ(module.CanUnloadNow(), S_FALSE);
    cf->LockServer(false);
    EXPECT_EQ(module.CanUnloadNow(), S_OK);

    // Refusals leave nothing alive.
    void* p = reinterpret_cast<void*>(1);
    // p starts non-null so the test can see that a refusal writes null to it.
    EXPECT_EQ(cf->CreateInstance(nullptr, IDispatch::Iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // A non-null outer object asks for aggregation, which this factory refuses.
    EXPECT_EQ(cf->CreateInstance(static_cast<IUnknown*>(cf.Get()), IPersist::Iid, &p),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(module.ObjectCount(), 0);
    EXPECT_EQ(module.GetClassObject(GUID_NULL, IClassFactory::Iid, &p),
              CLASS_E_CLASSNOTAVAILABLE);

    // QueryInterface walks the interface's bases and keeps one identity.
    ComPtr<IUnknown> unk;
    ASSERT_EQ(cf->CreateInstance(nullptr, IUnknown::Iid, unk.OutVoid()), S_OK);
    ComPtr<IPersist> persist;
    ASSERT_EQ(unk.As(persist), S_OK);
    ComPtr<IUnknown> again;
    ASSERT_EQ(persist.As(again), S_OK);
    // An IUnknown obtained through the IPersist view must be the same pointer as the first
    // IUnknown.
    EXPECT_EQ(again.Get(), unk.Get());
}

TEST_F(ComServer, TheLoaderAnswersForClassesTheRegistryDoesNotKnow) {
    TTempRegistry registry;
    void* p = nullptr;
    // Here the loader has only the temporary registry to look in, and that does not hold this
    // class. The ProgID lookup below also fails and writes GUID_NULL into c.
    EXPECT_EQ(CoCreateInstance(kProbeClsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid, &p),
              REGDB_E_CLASSNOTREG);
    CLSID c;
    TBStr name("Test.Probe");
    EXPECT_EQ(CLSIDFromProgID(name.Get(), &c), CO_E_CLASSSTRING);
    EXPECT_EQ(c, GUID_NULL);
    const TServerModule* m = nullptr;
    EXPECT_EQ(CoLoadServerModule("/nonexistent/module.ocx", &m), CO_E_DLLNOTFOUND);

    // A class object registered in the process is found without the registry.
    TComModule module;
    auto* factory = new TComClassFactory(
        module, kProbeInfo, [](TComModule& mod) -> IUnknown* { return new TProbe(&mod); });
    // The test keeps its own reference while the factory is registered and drops it at 609, after
    // the revoke.
    factory->AddRef();
    std::uint32_t cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kProbeClsid, factory, &cookie), S_OK);
    ComPtr<IPersist> obj;
    EXPECT_EQ(CoCreateInstance(kProbeClsid, nullptr, CLSCTX_INPROC_SERVER, IPersist::Iid,
                               obj.OutVoid()),
              S_OK);
    obj.Reset();
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
    // A cookie can be revoked only once; the second attempt is refused.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
    factory->Release();
}

}  // namespace

namespace {

// A small table with the shapes the event sink uses: a text in, flags and a short in-out.
constexpr TParamDesc kFilterParams[] = {
    {"Name", {VT_BSTR}, pfIn},
    {"Visible", {static_cast<VARTYPE>(VT_BOOL | VT_BYREF)}, pfIn | pfOut}};
// KeyPress takes one short by reference, both read and written.
constexpr TParamDesc kKeyParams[] = {{"Key", {static_cast<VARTYPE>(VT_I2 | VT_BYREF)}, pfIn | pfOut}};
// The DISPIDs 1 and 2 are what Invoke is called with below. The members' order matches the order
// of kSinkThunks.
constexpr TMemberDesc kSinkMembers[] = {
    {"Filter", 1, TMemberKind::Method, kFilterParams, {VT_HRESULT}},
    {"KeyPress", 2, TMemberKind::Method, kKeyParams, {VT_VOID}},
};
constexpr TTypeDesc kSink{"ISink", TTypeKind::DispInterface, GUID_NULL, tfDispatchable, {}, {},
                          kSinkMembers};

struct TSinkState {
    std::string LastName;
};

// The thunk reads arguments in declaration order, Name then Visible, even though the caller lists
// them last first, so the table reverses them before the call. The write through pboolVal lands in
// the caller's variable.
HRESULT FilterThunk(void* self, const TMemberDesc&, VARIANT* args, VARIANT*) {
    auto* s = static_cast<TSinkState*>(self);
    s->LastName = Utf8FromBstr(args[0].bstrVal);
    *args[1].pboolVal = s->LastName == "hidden" ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}
HRESULT KeyThunk(void*, const TMemberDesc&, VARIANT* args, VARIANT*) {
    *args[0].piVal = static_cast<std::int16_t>(*args[0].piVal == 'a' ? 0 : *args[0].piVal + 1);
    return S_OK;
}
const TMemberThunk kSinkThunks[] = {&FilterThunk, &KeyThunk};

TEST(ComDispatchTable, ByReferenceArgumentsReachTheCallersStorage) {
    TDispatchTable table(kSink, kSinkThunks);
    TSinkState state;
    TBStr name("hidden");
    VARIANT_BOOL visible = VARIANT_TRUE;
    VARIANT args[2];
    args[0].vt = VT_BYREF | VT_BOOL;  // last first
    args[0].pboolVal = &visible;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = name.Get();
    // The fields are the argument array, the named-argument DISPIDs, the argument count and the
    // named count.
    DISPPARAMS params{args, nullptr, 2, 0};
    ASSERT_EQ(table.Invoke(&state, 1, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(state.LastName, "hidden");
    EXPECT_EQ(visible, VARIANT_FALSE);

    std::int16_t key = 'x';
    VARIANT keyArg;
    keyArg.vt = VT_BYREF | VT_I2;
    keyArg.piVal = &key;
    DISPPARAMS keyParams{&keyArg, nullptr, 1, 0};
    ASSERT_EQ(table.Invoke(&state, 2, DISPATCH_METHOD, &keyParams, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(key, 'y');

    // A value where the member wants a reference is refused, with the argument's position.
    VARIANT plain;
    plain.vt = VT_I2;
    plain.iVal = 5;
    // A plain I2 where a reference is declared is a type mismatch. argErr reports 0, the position
    // of the sole argument.
    DISPPARAMS wrong{&plain, nullptr, 1, 0};
    std::uint32_t argErr = 99;
    EXPECT_EQ(table.Invoke(&state, 2, DISPATCH_METHOD, &wrong, nullptr, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    // Methods take no named arguments and are not properties.
    DISPID named = 0;
    // One named argument is enough for the method call to be refused.
    DISPPARAMS withNamed{&keyArg, &named, 1, 1};
    EXPECT_EQ(table.Invoke(&state, 2, DISPATCH_METHOD, &withNamed, nullptr, nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // KeyPress is a method, so a property get on its DISPID finds no member.
    EXPECT_EQ(table.Invoke(&state, 2, DISPATCH_PROPERTYGET, &keyParams, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
}

TEST(ComDispatchTable, EveryMemberNeedsABinding) {
    // Only one thunk for two members fails when the table is built, not later when Invoke is
    // called.
    EXPECT_THROW(TDispatchTable(kSink, std::span<const TMemberThunk>(kSinkThunks, 1)),
                 std::logic_error);
}

}  // namespace
