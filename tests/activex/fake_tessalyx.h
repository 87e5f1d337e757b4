// A small object offering ITessalyX with plain fields, for the page tests that need exact
// control over what a control answers: values out of a page's ranges, a member that fails,
// and the order in which a page writes. Its option objects are the module's real wrappers
// over option objects the fake owns.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "activex/TessalyXControls_TLB.h"
#include "activex/TessalyXSelectFormat.h"
#include "activex/TessalyXTreeOptions.h"
#include "platform/com/ComObject.h"

// Every named accessor checks FailOn before it does anything else, so a test makes exactly one
// member answer E_FAIL by setting FailOn to "get_X" or "put_X". The put members for the three
// formats and for TreeOptions do not consult FailOn and are not logged in Puts.
class TFakeTessalyX final : public TComImpl<ITessalyX> {
public:
    // Each wrapper is created over an inner option object that the fake itself owns, so whatever a
    // page reads or writes through the wrappers lands in TreeInner and FormatInner.
    TFakeTessalyX() : TComImpl(nullptr) {
        Tree = TtsyxTreeOptions::Create(&TreeInner);
        for (int i = 0; i < 3; ++i) Formats[i] = TtsyxSelectFormat::Create(&FormatInner[i]);
    }
    // The wrappers are detached here, before the member destructors free TreeInner and
    // FormatInner. This is the same order the form keeps with its own wrappers, which it detaches
    // before the formats they borrow are freed.
    ~TFakeTessalyX() override {
        Tree->Detach();
        for (auto& f : Formats) f->Detach();
    }

    // Integer-like properties by name ("BorderWidth", "SQLSyntax", ...); Booleans as -1/0.
    std::map<std::string, std::int32_t> Ints;
    // get_FormattedSQL hands back SQL exactly as stored, so a test reads both SQL forms from this
    // single field.
    std::string Caption, ConnectionString, SQL;
    // The member (get_X or put_X) that answers E_FAIL.
    std::string FailOn;
    // Every put, in order, as "Name=value".
    std::vector<std::string> Puts;

    // The inner objects are declared before the wrappers that point at them. As a result they are
    // constructed first and destroyed last.
    TznTreeOptions TreeInner;
    TSQLBuilderSelectFormat FormatInner[3];
    ComPtr<TtsyxTreeOptions> Tree;
    ComPtr<TtsyxSelectFormat> Formats[3];

    // This goes through operator[], so reading a name that was never set inserts it and yields 0.
    std::int32_t Int(const std::string& name) { return Ints[name]; }

    // IDispatch: the pages bind early, so late binding is not offered.
    HRESULT GetTypeInfoCount(std::uint32_t* c) override { return *c = 0, S_OK; }
    // These entries, like GetTypeInfoCount reporting 0 type infos, leave the fake with early
    // binding only.
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        return E_NOTIMPL;
    }

    // These members succeed and do nothing. EditConnectionString also reports 0 (false) through
    // its out-parameter.
    HRESULT AboutBox() override { return S_OK; }
    HRESULT Connect() override { return S_OK; }
    HRESULT Disconnect() override { return S_OK; }
    HRESULT RefreshMetadata() override { return S_OK; }
    HRESULT EditProperties() override { return S_OK; }
    HRESULT EditConnectionString(VARIANT_BOOL* r) override { return *r = 0, S_OK; }
    HRESULT get_FormattedSQL(BSTR* v) override { return *v = BstrFromUtf8(SQL), S_OK; }

// A successful put converts the BSTR to UTF-8, stores it and logs it. For example,
// put_Caption("Orders") sets Caption and appends "Caption=Orders" to Puts.
#define FAKE_STR(N, F)                                                   \
    HRESULT get_##N(BSTR* v) override {                                  \
        if (FailOn == "get_" #N) return E_FAIL;                          \
        *v = BstrFromUtf8(F);                                            \
        return S_OK;                                                     \
    }                                                                    \
    HRESULT put_##N(BSTR v) override {                                   \
        if (FailOn == "put_" #N) return E_FAIL;                          \
        F = Utf8FromBstr(v);                                             \
        Puts.push_back(#N "=" + F);                                      \
        return S_OK;                                                     \
    }
// Values of every type are kept as int32 in Ints under the property's own name and cast back on
// get. For example, put_Enabled(VARIANT_TRUE) stores -1 and logs "Enabled=-1", and
// put_BorderWidth(3) logs "BorderWidth=3".
#define FAKE_INT(N, T)                                                   \
    HRESULT get_##N(T* v) override {                                     \
        if (FailOn == "get_" #N) return E_FAIL;                          \
        *v = static_cast<T>(Ints[#N]);                                   \
        return S_OK;                                                     \
    }                                                                    \
    HRESULT put_##N(T v) override {                                      \
        if (FailOn == "put_" #N) return E_FAIL;                          \
        Ints[#N] = static_cast<std::int32_t>(v);                         \
        Puts.push_back(#N "=" + std::to_string(static_cast<int>(v)));    \
        return S_OK;                                                     \
    }
    // Each line expands to one getter and one setter that share the field or Ints entry named by
    // the first argument.
    FAKE_STR(ConnectionString, ConnectionString)
    FAKE_STR(SQL, SQL)
    FAKE_STR(Caption, Caption)
    FAKE_INT(Connected, VARIANT_BOOL)
    FAKE_INT(TreeVisible, VARIANT_BOOL)
    FAKE_INT(ColumnsPaneVisible, VARIANT_BOOL)
    FAKE_INT(TreePaneSplitterWidth, std::int32_t)
    FAKE_INT(ColumnPaneSplitterHeight, std::int32_t)
    FAKE_INT(BorderWidth, std::int32_t)
    FAKE_INT(BorderStyle, TtsyxBorderStyle)
    FAKE_INT(BkImageDarkness, TtsyxBkImageDarkness)
    FAKE_INT(AddObjectListStyle, TtsyListStyle)
    FAKE_INT(SQLFormatRightMargin, std::int32_t)
    FAKE_INT(DefaultTableWidth, std::int32_t)
    FAKE_INT(ObjectsTreeVisible, VARIANT_BOOL)
    FAKE_INT(TableNodeVisible, VARIANT_BOOL)
    FAKE_INT(TableNodeExpanded, VARIANT_BOOL)
    FAKE_INT(ViewNodeVisible, VARIANT_BOOL)
    FAKE_INT(ViewNodeExpanded, VARIANT_BOOL)
    FAKE_INT(ProceduresNodeVisible, VARIANT_BOOL)
    FAKE_INT(ProceduresNodeExpanded, VARIANT_BOOL)
    FAKE_INT(ObjectsTreeWidth, std::int32_t)
    FAKE_INT(GroupObjectsBySchema, VARIANT_BOOL)
    FAKE_INT(ColumnsPaneHeight, std::int32_t)
    FAKE_INT(BkColor, OLE_COLOR)
    FAKE_INT(Enabled, VARIANT_BOOL)
    FAKE_INT(LoginPrompt, VARIANT_BOOL)
    FAKE_INT(LinksStyle, TtsyxLinkStyle)
    FAKE_INT(QuoteAllIdentifiers, VARIANT_BOOL)
#undef FAKE_STR
#undef FAKE_INT

    // The control keeps SQL-92 whatever dialect is written.
    HRESULT get_SQLSyntax(TtsyxSyntax* v) override {
        if (FailOn == "get_SQLSyntax") return E_FAIL;
        *v = static_cast<TtsyxSyntax>(Ints["SQLSyntax"]);
        return S_OK;
    }
    // The requested dialect is logged before the stored value is replaced. So writing 3 leaves
    // "SQLSyntax=3" in Puts, while the next get_SQLSyntax reads xsSQL92.
    HRESULT put_SQLSyntax(TtsyxSyntax v) override {
        if (FailOn == "put_SQLSyntax") return E_FAIL;
        Puts.push_back("SQLSyntax=" + std::to_string(static_cast<int>(v)));
        Ints["SQLSyntax"] = xsSQL92;
        return S_OK;
    }

// The get returns a new reference obtained by QueryInterface on the wrapper at index I. The put
// copies the argument's settings into that wrapper through AssignFrom, run inside ComGuard.
#define FAKE_FORMAT(N, I)                                                          \
    HRESULT get_##N(ISQLBuilderSelectFormat** v) override {                        \
        if (FailOn == "get_" #N) return E_FAIL;                                    \
        return Formats[I]->QueryInterface(ISQLBuilderSelectFormat::Iid, (void**)v); \
    }                                                                              \
    HRESULT put_##N(ISQLBuilderSelectFormat* v) override {                         \
        return ComGuard({}, [&] { Formats[I]->AssignFrom(v); });                   \
    }
    // Index 0 is the main query format, index 1 the FROM sub-query format and index 2 the
    // expression sub-query format.
    FAKE_FORMAT(SQLFormatMain, 0)
    FAKE_FORMAT(SQLFormatFrom, 1)
    FAKE_FORMAT(SQLFormatExpression, 2)
#undef FAKE_FORMAT
    HRESULT get_TreeOptions(ITessalyTreeOptions** v) override {
        // Same pattern as the formats: a new reference to the one tree wrapper on get, and an
        // AssignFrom copy on put.
        if (FailOn == "get_TreeOptions") return E_FAIL;
        return Tree->QueryInterface(ITessalyTreeOptions::Iid, reinterpret_cast<void**>(v));
    }
    HRESULT put_TreeOptions(ITessalyTreeOptions* v) override {
        return ComGuard({}, [&] { Tree->AssignFrom(v); });
    }
};
