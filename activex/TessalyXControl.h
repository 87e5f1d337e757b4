// The control object a host creates as TessalyXControls.TessalyX: it owns the form and routes
// every member of ITessalyX to it (early through the C++ interface, late through the type
// table), answers error information, offers one connection point for the host's event sink,
// and embeds the form into the host's widget. It stands where the class library's ActiveX
// framework would: the form knows nothing of references, sinks or sites.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "activex/TessalyImpl.h"
#include "activex/TessalyXControls_TLB.h"
#include "activex/znComObj.h"

class TTessalyXControl;

// A piece of the control written elsewhere (property pages, persisted forms) that answers more
// interfaces on the control's behalf. It lives exactly as long as the control; its interfaces
// count references on the control (derive them from TControlPartImpl).
class TControlPart {
public:
    virtual ~TControlPart() = default;
    // The interface pointer for iid, or null; no reference is added here.
    virtual void* Find(REFIID iid) = 0;
};
using TControlPartMaker = std::unique_ptr<TControlPart> (*)(TTessalyXControl& control);
// Every control made after this call gets a part from maker (call while the module loads).
void AddControlPart(TControlPartMaker maker);

// IUnknown of a part's interfaces, delegated to the control that owns the part.
template <class... Itfs>
class TControlPartImpl : public TControlPart, public Itfs... {
public:
    explicit TControlPartImpl(TTessalyXControl& control);
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    TTessalyXControl& Control() const { return Owner; }

protected:
    TTessalyXControl& Owner;
};

// How the control loads a property bag; set by the persisted forms while the module loads.
// Without one a bag loads as the automation objects' bags do, value by value.
using TControlBagLoader = void (*)(TTessalyXControl& control, IPropertyBag* bag, IErrorLog* log);
void SetControlBagLoader(TControlBagLoader loader);

// What EditProperties (and verb 0) runs; E_NOTIMPL until the property pages set it.
using TEditPropertiesHandler = HRESULT (*)(TTessalyXControl& control);
void SetEditPropertiesHandler(TEditPropertiesHandler handler);

// Adds the control's class factory to the module once (the control module does at load).
void AddTessalyXFactory(TComModule& module);

// MiscStatus bits the control reports (and registers): what hosts expect of an in-place control.
constexpr std::uint32_t kTessalyXMiscStatus = 205201;

class TTessalyXControl final : public TznPersistAutoObject<ITessalyX>,
                               public IConnectionPointContainer,
                               public IOleEmbeddedControl {
public:
    // The factory path. Needs a running Qt application on its thread (E_UNEXPECTED without).
    static IUnknown* CreateForFactory(TComModule& module);
    static const TAutoClass& Class();

    // The form, or null once Qt deleted it with a parent.
    TTessalyX* Form() const { return FForm.data(); }
    // The form while the control is usable; E_UNEXPECTED once closed or gone.
    TTessalyX& LiveForm() const;
    // The embedded form takes its site's rectangle again (a loaded size is the saved one).
    void FitFormToSite() const;
    bool Closed() const { return FClosed; }
    IOleEmbeddingSite* Site() const { return FSite.Get(); }
    // Runs body with the thread check and the error boundary of every member.
    template <class F>
    HRESULT Member(F&& body) {
        return Guard(std::forward<F>(body));
    }
    // The thread check, then body with the control held (a host that lets its last reference
    // go inside frees the control once it has returned) and the error boundary.
    template <class F>
    HRESULT Guard(F&& body) {
        if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
        THold hold(*this);
        return TznPersistAutoObject::Guard(std::forward<F>(body));
    }

    // IUnknown (one identity for every base)
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ITessalyX
    HRESULT AboutBox() override;
    HRESULT get_ConnectionString(BSTR* Value) override;
    HRESULT put_ConnectionString(BSTR Value) override;
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT get_Connected(VARIANT_BOOL* Value) override;
    HRESULT put_Connected(VARIANT_BOOL Value) override;
    HRESULT get_SQL(BSTR* Value) override;
    HRESULT put_SQL(BSTR Value) override;
    HRESULT get_FormattedSQL(BSTR* Value) override;
    HRESULT get_TreeVisible(VARIANT_BOOL* Value) override;
    HRESULT put_TreeVisible(VARIANT_BOOL Value) override;
    HRESULT get_ColumnsPaneVisible(VARIANT_BOOL* Value) override;
    HRESULT put_ColumnsPaneVisible(VARIANT_BOOL Value) override;
    HRESULT get_TreePaneSplitterWidth(std::int32_t* Value) override;
    HRESULT put_TreePaneSplitterWidth(std::int32_t Value) override;
    HRESULT get_ColumnPaneSplitterHeight(std::int32_t* Value) override;
    HRESULT put_ColumnPaneSplitterHeight(std::int32_t Value) override;
    HRESULT get_BorderWidth(std::int32_t* Value) override;
    HRESULT put_BorderWidth(std::int32_t Value) override;
    HRESULT get_BorderStyle(TtsyxBorderStyle* Value) override;
    HRESULT put_BorderStyle(TtsyxBorderStyle Value) override;
    HRESULT get_BkImageDarkness(TtsyxBkImageDarkness* Value) override;
    HRESULT put_BkImageDarkness(TtsyxBkImageDarkness Value) override;
    HRESULT get_AddObjectListStyle(TtsyListStyle* Value) override;
    HRESULT put_AddObjectListStyle(TtsyListStyle Value) override;
    HRESULT get_SQLFormatRightMargin(std::int32_t* Value) override;
    HRESULT put_SQLFormatRightMargin(std::int32_t Value) override;
    HRESULT RefreshMetadata() override;
    HRESULT get_DefaultTableWidth(std::int32_t* Value) override;
    HRESULT put_DefaultTableWidth(std::int32_t Value) override;
    HRESULT get_SQLSyntax(TtsyxSyntax* Value) override;
    HRESULT put_SQLSyntax(TtsyxSyntax Value) override;
    HRESULT get_ObjectsTreeVisible(VARIANT_BOOL* Value) override;
    HRESULT put_ObjectsTreeVisible(VARIANT_BOOL Value) override;
    HRESULT get_TableNodeVisible(VARIANT_BOOL* Value) override;
    HRESULT put_TableNodeVisible(VARIANT_BOOL Value) override;
    HRESULT get_TableNodeExpanded(VARIANT_BOOL* Value) override;
    HRESULT put_TableNodeExpanded(VARIANT_BOOL Value) override;
    HRESULT get_ViewNodeVisible(VARIANT_BOOL* Value) override;
    HRESULT put_ViewNodeVisible(VARIANT_BOOL Value) override;
    HRESULT get_ViewNodeExpanded(VARIANT_BOOL* Value) override;
    HRESULT put_ViewNodeExpanded(VARIANT_BOOL Value) override;
    HRESULT get_ProceduresNodeVisible(VARIANT_BOOL* Value) override;
    HRESULT put_ProceduresNodeVisible(VARIANT_BOOL Value) override;
    HRESULT get_ProceduresNodeExpanded(VARIANT_BOOL* Value) override;
    HRESULT put_ProceduresNodeExpanded(VARIANT_BOOL Value) override;
    HRESULT get_ObjectsTreeWidth(std::int32_t* Value) override;
    HRESULT put_ObjectsTreeWidth(std::int32_t Value) override;
    HRESULT get_GroupObjectsBySchema(VARIANT_BOOL* Value) override;
    HRESULT put_GroupObjectsBySchema(VARIANT_BOOL Value) override;
    HRESULT EditProperties() override;
    HRESULT EditConnectionString(VARIANT_BOOL* Result) override;
    HRESULT get_ColumnsPaneHeight(std::int32_t* Value) override;
    HRESULT put_ColumnsPaneHeight(std::int32_t Value) override;
    HRESULT get_BkColor(OLE_COLOR* Value) override;
    HRESULT put_BkColor(OLE_COLOR Value) override;
    HRESULT get_SQLFormatMain(ISQLBuilderSelectFormat** Value) override;
    HRESULT put_SQLFormatMain(ISQLBuilderSelectFormat* Value) override;
    HRESULT get_SQLFormatFrom(ISQLBuilderSelectFormat** Value) override;
    HRESULT put_SQLFormatFrom(ISQLBuilderSelectFormat* Value) override;
    HRESULT get_SQLFormatExpression(ISQLBuilderSelectFormat** Value) override;
    HRESULT put_SQLFormatExpression(ISQLBuilderSelectFormat* Value) override;
    HRESULT get_TreeOptions(ITessalyTreeOptions** Value) override;
    HRESULT put_TreeOptions(ITessalyTreeOptions* Value) override;
    HRESULT get_Caption(BSTR* Value) override;
    HRESULT put_Caption(BSTR Value) override;
    HRESULT get_Enabled(VARIANT_BOOL* Value) override;
    HRESULT put_Enabled(VARIANT_BOOL Value) override;
    HRESULT get_LoginPrompt(VARIANT_BOOL* Value) override;
    HRESULT put_LoginPrompt(VARIANT_BOOL Value) override;
    HRESULT get_LinksStyle(TtsyxLinkStyle* Value) override;
    HRESULT put_LinksStyle(TtsyxLinkStyle Value) override;
    HRESULT get_QuoteAllIdentifiers(VARIANT_BOOL* Value) override;
    HRESULT put_QuoteAllIdentifiers(VARIANT_BOOL Value) override;

    // IPersistPropertyBag: while a control loads its bag no other control can be made on this
    // thread, so an object in the bag that names the control's class is skipped, not made
    // (one bag could otherwise make controls that make controls). The load itself is the
    // bag loader's.
    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override;
    // Completes a statement still waiting for its load first, so the bag keeps it.
    HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAll) override;

    // IConnectionPointContainer: one point, for ITessalyXEvents.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

    // IOleEmbeddedControl
    HRESULT SetSite(IOleEmbeddingSite* site) override;
    HRESULT GetMiscStatus(std::uint32_t* status) override;
    // 0 (properties) runs EditProperties; -1 (show), -4, -5 (activate) show the form.
    HRESULT DoVerb(std::int32_t verb) override;
    // Fires OnDestroy, detaches the option wrappers and takes the form back out of the host's
    // widget; later members answer E_UNEXPECTED.
    HRESULT Close() override;
    // Moves the form into parent (into its layout when it has one) and shows it.
    HRESULT EmbedInto(QWidget* parent) override;

protected:
    void* Find(REFIID iid) override;
    // The widgets belong to the thread that made the control, and code of the control may still
    // be on its stack (a member, an event, a dialog): the deletion waits for both.
    void FinalRelease() override;
    // A text over the control's text limit is not written: it would not load again.
    void CheckSavedValue(std::string_view name, const VARIANT& value) override;

private:
    explicit TTessalyXControl(TComModule& module);
    ~TTessalyXControl() override;

    // The one connection point; its references are the control's.
    class TConnectionPoint final : public IConnectionPoint {
    public:
        explicit TConnectionPoint(TTessalyXControl& owner) : Owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** out) override;
        ULONG AddRef() override { return Owner.AddRef(); }
        ULONG Release() override { return Owner.Release(); }
        HRESULT GetConnectionInterface(IID* out) override;
        HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) override;
        HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) override;
        HRESULT Unadvise(std::uint32_t cookie) override;

    private:
        TTessalyXControl& Owner;
    };

    // Keeps the control (and its form's use) for a member or an event; the last reference
    // released meanwhile frees it once nothing of it runs any more.
    class THold {
    public:
        explicit THold(TTessalyXControl& control);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        TTessalyXControl& Control;
        QPointer<TTessalyX> Form;
    };
    void Firing(bool begin);
    bool InUse() const;
    // Takes the form out of the host's widget (hidden, no parent).
    void TakeFormBack();
    HRESULT GetWrapper(IUnknown* wrapper, REFIID iid, void** out);

    QPointer<TTessalyX> FForm;
    TConnectionPoint Point{*this};
    ComPtr<IDispatch> FSink;
    std::uint32_t FCookie = 0;
    ComPtr<IOleEmbeddingSite> FSite;
    bool FClosed = false;
    int UseDepth = 0;  // members and events of this control on the stack
    bool ReleaseWaiting = false;  // the last reference went while the control was in use
    std::vector<std::unique_ptr<THold>> FiringHolds;
    std::vector<std::unique_ptr<TControlPart>> Parts;
};

template <class... Itfs>
TControlPartImpl<Itfs...>::TControlPartImpl(TTessalyXControl& control) : Owner(control) {}
template <class... Itfs>
HRESULT TControlPartImpl<Itfs...>::QueryInterface(REFIID iid, void** out) {
    return Owner.QueryInterface(iid, out);
}
template <class... Itfs>
ULONG TControlPartImpl<Itfs...>::AddRef() {
    return Owner.AddRef();
}
template <class... Itfs>
ULONG TControlPartImpl<Itfs...>::Release() {
    return Owner.Release();
}
