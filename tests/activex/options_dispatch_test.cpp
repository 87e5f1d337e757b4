// Both option interfaces through both bindings, one table over all 21 members: a value
// written early is read late (by dispatch identifier) and the other way round, and each
// write reaches the right property of the inner object. A wrong vtable order, dispatch
// identifier or inner mapping fails here. Then the dispatch errors: names in any case,
// unknown names and members, wrong argument counts and types, and a failing member.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "activex/TessalyXSelectFormat.h"
#include "activex/TessalyXTreeOptions.h"
#include "tests/activex/options_test_support.h"

namespace {

// The two kinds of objects under test, each borrowing its own inner object.
struct TObjects {
    // Both inner objects are declared before the two ComPtr members, so they already exist when
    // the initializers of Tree and Format pass their addresses to Create.
    TznTreeOptions TreeInner;
    TSQLBuilderSelectFormat FormatInner;
    ComPtr<TtsyxTreeOptions> Tree = TtsyxTreeOptions::Create(&TreeInner);
    ComPtr<TtsyxSelectFormat> Format = TtsyxSelectFormat::Create(&FormatInner);
    // Runs before any member is destroyed, so both outer objects let go of their inner objects
    // while those are still alive; the ComPtrs are released afterwards, then the inner objects.
    ~TObjects() {
        Tree->Detach();
        Format->Detach();
    }
};

// One row of the member table: its dispatch name and identifier, which interface it is on, and the
// lambdas that reach the member by early binding and read the inner property directly.
struct TMemberRow {
    const char* Name;
    DISPID Id;
    bool OnTree;  // else on the select format
    // A and B must differ so that the late-bound read after the early write and the early read
    // after the late write each show a real change.
    TVariant A, B;  // two different values of the member's type
    std::function<HRESULT(TObjects&, const VARIANT&)> EarlyPut;
    std::function<HRESULT(TObjects&, TVariant&)> EarlyGet;
    // Must give the same text as Show gives for a VARIANT of that type, since the test compares
    // the two strings.
    std::function<std::string(TObjects&)> Inner;  // the inner property, shown as a VARIANT
};

// These three build the text form that Inner must match, e.g. B(true) is "BOOL:-1" and I(5) is
// "I4:5".
std::string B(bool v) { return v ? "BOOL:-1" : "BOOL:0"; }
std::string I(int v) { return "I4:" + std::to_string(v); }
std::string S(const std::string& v) { return "BSTR:" + v; }

// A caption row: the first value is not plain ASCII, so the BSTR conversion on both paths is
// exercised. The early get places the string it got into out as a BSTR, so Show can print it, and
// returns the call's code.
#define TREE_TEXT(Name, id)                                                                  \
    TMemberRow {                                                                             \
        #Name, id, true, TVariant::Str("N\u00E9 \u2713"), TVariant::Str("plain"),            \
            [](TObjects& o, const VARIANT& v) { return o.Tree->put_##Name(v.bstrVal); },     \
            [](TObjects& o, TVariant& out) {                                                 \
                BSTR s = nullptr;                                                            \
                HRESULT hr = o.Tree->get_##Name(&s);                                         \
                out.vt = VT_BSTR;                                                            \
                out.bstrVal = s;                                                             \
                return hr;                                                                   \
            },                                                                               \
            [](TObjects& o) { return S(o.TreeInner.Name()); }                                \
    }
// A tree flag row writing false (0) first and true (-1) second; the early get writes straight into
// out.boolVal after setting the type.
#define TREE_FLAG(Name, id)                                                                  \
    TMemberRow {                                                                             \
        #Name, id, true, TVariant::Bool(0), TVariant::Bool(-1),                              \
            [](TObjects& o, const VARIANT& v) { return o.Tree->put_##Name(v.boolVal); },     \
            [](TObjects& o, TVariant& out) {                                                 \
                out.vt = VT_BOOL;                                                            \
                return o.Tree->get_##Name(&out.boolVal);                                     \
            },                                                                               \
            [](TObjects& o) { return B(o.TreeInner.Name()); }                                \
    }
// a differs from the default, so each direction changes the inner value.
#define FORMAT_FLAG(Name, id, inner, a)                                                      \
    TMemberRow {                                                                             \
        #Name, id, false, TVariant::Bool(a), TVariant::Bool(static_cast<VARIANT_BOOL>(~(a))), \
            [](TObjects& o, const VARIANT& v) { return o.Format->put_##Name(v.boolVal); },   \
            [](TObjects& o, TVariant& out) {                                                 \
                out.vt = VT_BOOL;                                                            \
                return o.Format->get_##Name(&out.boolVal);                                   \
            },                                                                               \
            [](TObjects& o) { return B(o.FormatInner.inner); }                               \
    }
// decltype(a) makes the early put and get use the member's own type, a plain int or an enumeration
// such as the xnl values, and the value is widened to I4 for comparison.
#define FORMAT_INT(Name, id, inner, a, b)                                                    \
    TMemberRow {                                                                             \
        #Name, id, false, TVariant::I4(a), TVariant::I4(b),                                  \
            [](TObjects& o, const VARIANT& v) {                                              \
                return o.Format->put_##Name(static_cast<decltype(a)>(v.lVal));               \
            },                                                                               \
            [](TObjects& o, TVariant& out) {                                                 \
                decltype(a) value{};                                                         \
                HRESULT hr = o.Format->get_##Name(&value);                                   \
                out.vt = VT_I4;                                                              \
                out.lVal = value;                                                            \
                return hr;                                                                   \
            },                                                                               \
            [](TObjects& o) { return I(static_cast<int>(o.FormatInner.inner)); }             \
    }

// Tree rows use identifiers 0xC9 to 0xD1 and format rows reuse 0xC9 upward, because each interface
// has its own identifier space; the format table leaves 0xD1 and 0xD5 out, and another test
// expects those two to be refused.
std::vector<TMemberRow> AllMembers() {
    std::vector<TMemberRow> rows;
    rows.push_back(TREE_TEXT(UnionsNodeText, 0xC9));
    rows.push_back(TREE_FLAG(ShowFields, 0xCA));
    rows.push_back(TREE_TEXT(FieldsNodeText, 0xCB));
    rows.push_back(TREE_FLAG(ShowFrom, 0xCC));
    rows.push_back(TREE_TEXT(FromNodeText, 0xCD));
    rows.push_back(TREE_FLAG(ExpandQueryNodes, 0xCE));
    rows.push_back(TREE_FLAG(ExpandUnionsNodes, 0xCF));
    rows.push_back(TREE_FLAG(ExpandFieldsNodes, 0xD0));
    rows.push_back(TREE_FLAG(ExpandFromNodes, 0xD1));
    // IndentGlobal writes 5 then 0, so the late write returns it to 0, the value another test
    // expects from a fresh object.
    rows.push_back(FORMAT_INT(IndentGlobal, 0xC9, IndentGlobal(), 5, 0));
    rows.push_back(FORMAT_FLAG(MainPartsFromNewLine, 0xCA, MainPartsFromNewLine(), 0));
    rows.push_back(FORMAT_INT(IndentInPart, 0xCB, IndentInPart(), 7, 2));
    rows.push_back(FORMAT_FLAG(NewLineAfterPartKeywords, 0xCC, NewLineAfterPartKeywords(), -1));
    rows.push_back(FORMAT_FLAG(SelectNewLineAfterItem, 0xCD, SelectListFormat().NewLineAfterItem(), -1));
    rows.push_back(FORMAT_FLAG(FromNewLineAfterDatasource, 0xCE,
                               FromClauseFormat().NewLineAfterDatasource(), -1));
    rows.push_back(FORMAT_FLAG(FromNewLineAfterJoin, 0xCF, FromClauseFormat().NewLineAfterJoin(), 0));
    rows.push_back(FORMAT_INT(WhereNewLineAfter, 0xD0, WhereFormat().NewLineAfter(),
                              xnlAfterAllLogical, xnlNone));
    rows.push_back(FORMAT_INT(WhereIndentInNestedConditions, 0xD2,
                              WhereFormat().IndentNestedConditions(), 9, 1));
    rows.push_back(FORMAT_FLAG(GroupByNewLineAfterEachItem, 0xD3, GroupByFormat().NewLineAfterItem(), -1));
    rows.push_back(FORMAT_INT(HavingNewLineAfter, 0xD4, HavingFormat().NewLineAfter(),
                              xnlAfterTopmostLogical, xnlNone));
    rows.push_back(FORMAT_INT(HavingIndentInNestedConditions, 0xD6,
                              HavingFormat().IndentNestedConditions(), 4, 0));
    return rows;
}

// Gives the IDispatch of whichever object the row belongs to, which is the entry point for the
// late-bound calls.
IDispatch* DispatchOf(TObjects& o, bool tree) {
    return tree ? static_cast<IDispatch*>(o.Tree.Get()) : static_cast<IDispatch*>(o.Format.Get());
}

// Folds ASCII letters by 32 to one case and widens each char to char16_t; non-letters pass
// unchanged, e.g. "ShowFields" becomes u"showfields" or u"SHOWFIELDS".
std::u16string Cased(const char* name, bool upper) {
    std::u16string s;
    for (const char* p = name; *p; ++p) {
        char c = *p;
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        s.push_back(static_cast<char16_t>(c));
    }
    return s;
}

class OptionsDispatch : public TComTest {};

TEST_F(OptionsDispatch, EveryMemberThroughBothBindings) {
    std::vector<TMemberRow> rows = AllMembers();
    // Nine tree rows plus twelve select format rows; a row lost from the table fails here before
    // anything else.
    ASSERT_EQ(rows.size(), 21u);
    for (const TMemberRow& row : rows) {
        // A fresh pair of objects for each row, so a value left by one row cannot make another row
        // pass.
        TObjects o;
        IDispatch* d = DispatchOf(o, row.OnTree);
        SCOPED_TRACE(row.Name);

        // Names in any letter case give the member's identifier.
        EXPECT_EQ(DispIdOf(d, Cased(row.Name, false).c_str()), row.Id);
        EXPECT_EQ(DispIdOf(d, Cased(row.Name, true).c_str()), row.Id);

        // Early write, late read.
        ASSERT_EQ(row.EarlyPut(o, row.A), S_OK);
        // Checking the inner object directly catches a put that reaches the wrong inner property
        // even when get and put agree with each other.
        EXPECT_EQ(row.Inner(o), Show(row.A));
        TLateResult got;
        LateGet(d, row.Id, got);
        ASSERT_EQ(got.Hr, S_OK);
        EXPECT_EQ(Show(got.Value), Show(row.A));

        // Late write, early read.
        TLateResult put;
        LatePut(d, row.Id, row.B, put);
        ASSERT_EQ(put.Hr, S_OK);
        EXPECT_EQ(row.Inner(o), Show(row.B));
        TVariant early;
        ASSERT_EQ(row.EarlyGet(o, early), S_OK);
        EXPECT_EQ(Show(early), Show(row.B));
    }
}

// The select format offers one type description; index 1 and member index 24 are one past the end,
// so both give DISP_E_BADINDEX.
TEST_F(OptionsDispatch, TypeInformationListsTheTableMembers) {
    TObjects o;
    std::uint32_t count = 0;
    ASSERT_EQ(o.Format->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(o.Format->GetTypeInfo(0, 0, info.Out()), S_OK);
    ASSERT_EQ(info->GetMemberCount(&count), S_OK);
    EXPECT_EQ(count, 24u);
    const TMemberDesc* m = nullptr;
    ASSERT_EQ(info->GetMemberDesc(9, &m), S_OK);
    EXPECT_EQ(m->Name, "SelectNewLineAfterItem");
    EXPECT_EQ(m->Kind, TMemberKind::PropPut);
    EXPECT_EQ(info->GetMemberDesc(24, &m), DISP_E_BADINDEX);
    ComPtr<ITypeInfo> none;
    EXPECT_EQ(o.Format->GetTypeInfo(1, 0, none.Out()), DISP_E_BADINDEX);
}

// Each case writes by late binding and reads back, so the readBack text shows the coerced value:
// 4.5 reads back as 4, a half rounded to the even neighbour, and Bool(1) reads back as -1.
TEST_F(OptionsDispatch, ArgumentsAreCoercedToTheMembersTypes) {
    TObjects o;
    struct Case {
        const char* id;
        bool tree;
        DISPID member;
        TVariant value;
        std::string readBack;
    };
    const Case cases[] = {
        {"numeric-text-to-int", false, 0xC9, TVariant::Str("12"), "I4:12"},
        {"i2-to-int", false, 0xCB, TVariant::I2(3), "I4:3"},
        {"r8-rounded", false, 0xCB, TVariant::R8(4.5), "I4:4"},
        {"bool-one-is-true", true, 0xCA, TVariant::Bool(1), "BOOL:-1"},
        {"int-zero-is-false", true, 0xCA, TVariant::I4(0), "BOOL:0"},
        {"text-true", true, 0xCC, TVariant::Str("True"), "BOOL:-1"},
        {"number-to-text", true, 0xC9, TVariant::I4(42), "BSTR:42"},
        // Empty is an empty caption, which falls back to its default.
        {"empty-to-text", true, 0xCB, TVariant(), "BSTR:FIELDS"},
        {"enum-from-text", false, 0xD0, TVariant::Str("2"), "I4:2"},
    };
    // All cases share one pair of objects; each case names its own member and reads it back at
    // once, so earlier writes do not disturb the result.
    for (const Case& c : cases) {
        IDispatch* d = DispatchOf(o, c.tree);
        TLateResult put, got;
        LatePut(d, c.member, c.value, put);
        ASSERT_EQ(put.Hr, S_OK) << c.id;
        LateGet(d, c.member, got);
        EXPECT_EQ(Show(got.Value), c.readBack) << c.id;
    }
}

TEST_F(OptionsDispatch, CallsThatDoNotFitTheTableAreRefused) {
    TObjects o;
    IDispatch* d = o.Format.Get();

    // Unknown names: the call fails and the identifier is marked unknown.
    const OLECHAR* names[] = {u"NoSuchMember"};
    DISPID id = 0;
    // A lone unknown name fails the call and sets its identifier to DISPID_UNKNOWN.
    EXPECT_EQ(d->GetIDsOfNames(IID{}, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // After the member name, the following names are taken as its argument names: "value" maps to
    // position 0 and the unknown one to DISPID_UNKNOWN, which fails the whole call.
    const OLECHAR* withParam[] = {u"indentglobal", u"value", u"Bogus"};
    DISPID ids[3];
    EXPECT_EQ(d->GetIDsOfNames(IID{}, withParam, 3, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 0xC9);
    EXPECT_EQ(ids[1], 0);
    EXPECT_EQ(ids[2], DISPID_UNKNOWN);

    // The unused identifiers and a method call of a property that has none.
    TLateResult r1, r2;
    // 0xD1 and 0xD5 are the gaps in the format table, so no member answers them.
    LateGet(d, 0xD1, r1);
    EXPECT_EQ(r1.Hr, DISP_E_MEMBERNOTFOUND);
    LateGet(d, 0xD5, r2);
    EXPECT_EQ(r2.Hr, DISP_E_MEMBERNOTFOUND);

    // Argument counts.
    TVariant args[2] = {TVariant::I4(1), TVariant::I4(2)};
    // DISPPARAMS is filled as arguments, named identifiers, argument count, named count; a put
    // needs its one argument named DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS getWithArg{args, nullptr, 1, 0};
    TVariant result;
    // A get takes no argument, so a get with one is refused.
    EXPECT_EQ(d->Invoke(0xC9, IID{}, 0, DISPATCH_PROPERTYGET, &getWithArg, &result, nullptr,
                        nullptr),
              DISP_E_BADPARAMCOUNT);
    DISPPARAMS putTwo{args, &named, 2, 1};
    EXPECT_EQ(d->Invoke(0xC9, IID{}, 0, DISPATCH_PROPERTYPUT, &putTwo, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    // One argument but no DISPID_PROPERTYPUT naming it, so it is not taken as the new value.
    DISPPARAMS putUnnamed{args, nullptr, 1, 0};
    EXPECT_EQ(
        d->Invoke(0xC9, IID{}, 0, DISPATCH_PROPERTYPUT, &putUnnamed, nullptr, nullptr, nullptr),
        DISP_E_PARAMNOTOPTIONAL);
    // The refused calls carried 1 or 2, so a value other than 0 here would show that one of them
    // was stored.
    EXPECT_EQ(o.FormatInner.IndentGlobal(), 0) << "no refused call changed the object";

    // Argument types: the failing argument is reported, nothing is stored.
    TLateResult text, overflow, object;
    LatePut(d, 0xCA, TVariant::Str("maybe"), text);
    EXPECT_EQ(text.Hr, DISP_E_TYPEMISMATCH);
    // ArgErr gives the failing argument's index in rgvarg, 0 for the single value of a put.
    EXPECT_EQ(text.ArgErr, 0u);
    // 1e12 is beyond a 32-bit integer, so the conversion reports an overflow instead of
    // truncating.
    LatePut(d, 0xC9, TVariant::R8(1e12), overflow);
    EXPECT_EQ(overflow.Hr, DISP_E_OVERFLOW);
    LatePut(d, 0xC9, TVariant::Dispatch(d), object);
    EXPECT_EQ(object.Hr, DISP_E_TYPEMISMATCH);
    // MainPartsFromNewLine starts true and IndentGlobal starts at 0, so these two reads show the
    // three refused puts stored nothing.
    EXPECT_TRUE(o.FormatInner.MainPartsFromNewLine());
    EXPECT_EQ(o.FormatInner.IndentGlobal(), 0);

    // A get also answers a call made as a method, as late-bound hosts make them.
    DISPPARAMS none{};
    // With no arguments, METHOD combined with PROPERTYGET is answered like a plain get; 2 is the
    // value of a fresh object.
    EXPECT_EQ(d->Invoke(0xCB, IID{}, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &none, &result,
                        nullptr, nullptr),
              S_OK);
    EXPECT_EQ(Show(result), "I4:2");
}

TEST_F(OptionsDispatch, AFailingMemberGivesAnExceptionRecordAndErrorInformation) {
    TObjects o;
    TLateResult r;
    // 7 is outside 0 to 3, so the member fails; by dispatch that failure arrives as
    // DISP_E_EXCEPTION with the real code in the exception record.
    LatePut(o.Format.Get(), 0xD0, TVariant::I4(7), r);
    EXPECT_EQ(r.Hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.Excep.scode, E_INVALIDARG);
    EXPECT_EQ(Utf8FromBstr(r.Excep.bstrSource), "TessalyXControls.tsyxSelectFormat");
    EXPECT_EQ(Utf8FromBstr(r.Excep.bstrDescription),
              "Invalid value 7 for WhereNewLineAfter: it must be 0 to 3");
    // The failed put left the previous value in place.
    EXPECT_EQ(o.FormatInner.WhereFormat().NewLineAfter(), nlTopmostOr);

    IErrorInfo* raw = nullptr;
    // The failing member also sets the thread's error object, which GetErrorInfo hands over, so it
    // is wrapped with Attach and released once.
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    TBStr desc, source;
    GUID iid;
    info->GetDescription(desc.Out());
    info->GetSource(source.Out());
    info->GetGUID(&iid);
    EXPECT_EQ(desc.Utf8(), "Invalid value 7 for WhereNewLineAfter: it must be 0 to 3");
    EXPECT_EQ(source.Utf8(), "TessalyXControls.tsyxSelectFormat");
    EXPECT_EQ(iid, IID_ISQLBuilderSelectFormat);
    // Error information is claimed only for the select format's own interface, not for ITessalyX.
    EXPECT_EQ(o.Format->InterfaceSupportsErrorInfo(IID_ISQLBuilderSelectFormat), S_OK);
    EXPECT_EQ(o.Format->InterfaceSupportsErrorInfo(IID_ITessalyX), S_FALSE);

    // Early binding reaches the same member and gives the same code.
    EXPECT_EQ(o.Format->put_HavingNewLineAfter(static_cast<TtsyxNewLineAfter>(-1)), E_INVALIDARG);
}

// The objects belong to the thread that made them; every kind of entry from another thread must
// return RPC_E_WRONG_THREAD.
TEST_F(OptionsDispatch, ACallFromAnotherThreadIsRefused) {
    TObjects o;
    HRESULT early = S_OK, late = S_OK, names = S_OK, save = S_OK;
    // The lambda captures by reference and join completes before any result is read, so the four
    // codes are set when checked.
    std::thread([&] {
        std::int32_t v = 0;
        early = o.Format->get_IndentGlobal(&v);
        TLateResult r;
        LateGet(o.Tree.Get(), 0xCA, r);
        late = r.Hr;
        DISPID id;
        const OLECHAR* n[] = {u"ShowFields"};
        names = o.Tree->GetIDsOfNames(IID{}, n, 1, 0, &id);
        // Save gets a null first argument and the expected code is still RPC_E_WRONG_THREAD, so
        // the thread check must come before the argument is used.
        save = o.Tree->Save(nullptr, true, true);
    }).join();
    EXPECT_EQ(early, RPC_E_WRONG_THREAD);
    EXPECT_EQ(late, RPC_E_WRONG_THREAD);
    EXPECT_EQ(names, RPC_E_WRONG_THREAD);
    EXPECT_EQ(save, RPC_E_WRONG_THREAD);
    std::int32_t v = -1;
    // The refused calls left the object usable on its own thread.
    EXPECT_EQ(o.Format->get_IndentGlobal(&v), S_OK) << "the making thread still gets answers";
}

}  // namespace
