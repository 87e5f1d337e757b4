// The control object: every ITessalyX member as one guarded call on the form, the connection
// point that hands the host's sink to the form, embedding into the host's widget, and the
// lifetime rules that keep a host from freeing the control under its own event.
#include "activex/TessalyXControl.h"

#include <QApplication>
#include <QLayout>
#include <QThread>
#include <QTimer>

#include "activex/TessalyXModule.h"
#include "activex/TessalyXTextLimit.h"
#include "platform/com/ComError.h"
#include "platform/com/ComString.h"

namespace {

// Advise returns this when the sink does not give back the events dispinterface, or gives back a
// null pointer for it.
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);
// Only one sink can be connected at a time, so the cookie handed out is always this value. FCookie
// is 0 while nothing is connected, so Unadvise's comparison fails for any cookie then.
constexpr std::uint32_t kOnlyCookie = 1;

// Depth of the bag loads of controls on this thread.
thread_local int LoadingBags = 0;

// A function-local static, so the list exists before the first AddControlPart, even one called
// from another file's static initializer. The constructor calls every maker in the order they were
// added.
std::vector<TControlPartMaker>& PartMakers() {
    static std::vector<TControlPartMaker> makers;
    return makers;
}

// Stays null until SetEditPropertiesHandler is called. While it is null, EditProperties answers
// E_NOTIMPL.
TEditPropertiesHandler& EditHandler() {
    static TEditPropertiesHandler handler = nullptr;
    return handler;
}

// Each entry binds one ITessalyX member as a plain method, a getter or a setter, and Class builds
// the dispatch table from this array. A member defined below but left out here is not reached
// through that table. EditConnectionString is bound as a getter because it returns its answer
// through an output argument.
const TMemberThunk kThunks[] = {
    BindMethod<&ITessalyX::AboutBox>,
    BindGet<&ITessalyX::get_ConnectionString>,
    BindPut<&ITessalyX::put_ConnectionString>,
    BindMethod<&ITessalyX::Connect>,
    BindMethod<&ITessalyX::Disconnect>,
    BindGet<&ITessalyX::get_Connected>,
    BindPut<&ITessalyX::put_Connected>,
    BindGet<&ITessalyX::get_SQL>,
    BindPut<&ITessalyX::put_SQL>,
    BindGet<&ITessalyX::get_FormattedSQL>,
    BindGet<&ITessalyX::get_TreeVisible>,
    BindPut<&ITessalyX::put_TreeVisible>,
    BindGet<&ITessalyX::get_ColumnsPaneVisible>,
    BindPut<&ITessalyX::put_ColumnsPaneVisible>,
    BindGet<&ITessalyX::get_TreePaneSplitterWidth>,
    BindPut<&ITessalyX::put_TreePaneSplitterWidth>,
    BindGet<&ITessalyX::get_ColumnPaneSplitterHeight>,
    BindPut<&ITessalyX::put_ColumnPaneSplitterHeight>,
    BindGet<&ITessalyX::get_BorderWidth>,
    BindPut<&ITessalyX::put_BorderWidth>,
    BindGet<&ITessalyX::get_BorderStyle>,
    BindPut<&ITessalyX::put_BorderStyle>,
    BindGet<&ITessalyX::get_BkImageDarkness>,
    BindPut<&ITessalyX::put_BkImageDarkness>,
    BindGet<&ITessalyX::get_AddObjectListStyle>,
    BindPut<&ITessalyX::put_AddObjectListStyle>,
    BindGet<&ITessalyX::get_SQLFormatRightMargin>,
    BindPut<&ITessalyX::put_SQLFormatRightMargin>,
    BindMethod<&ITessalyX::RefreshMetadata>,
    BindGet<&ITessalyX::get_DefaultTableWidth>,
    BindPut<&ITessalyX::put_DefaultTableWidth>,
    BindGet<&ITessalyX::get_SQLSyntax>,
    BindPut<&ITessalyX::put_SQLSyntax>,
    BindGet<&ITessalyX::get_ObjectsTreeVisible>,
    BindPut<&ITessalyX::put_ObjectsTreeVisible>,
    BindGet<&ITessalyX::get_TableNodeVisible>,
    BindPut<&ITessalyX::put_TableNodeVisible>,
    BindGet<&ITessalyX::get_TableNodeExpanded>,
    BindPut<&ITessalyX::put_TableNodeExpanded>,
    BindGet<&ITessalyX::get_ViewNodeVisible>,
    BindPut<&ITessalyX::put_ViewNodeVisible>,
    BindGet<&ITessalyX::get_ViewNodeExpanded>,
    BindPut<&ITessalyX::put_ViewNodeExpanded>,
    BindGet<&ITessalyX::get_ProceduresNodeVisible>,
    BindPut<&ITessalyX::put_ProceduresNodeVisible>,
    BindGet<&ITessalyX::get_ProceduresNodeExpanded>,
    BindPut<&ITessalyX::put_ProceduresNodeExpanded>,
    BindGet<&ITessalyX::get_ObjectsTreeWidth>,
    BindPut<&ITessalyX::put_ObjectsTreeWidth>,
    BindGet<&ITessalyX::get_GroupObjectsBySchema>,
    BindPut<&ITessalyX::put_GroupObjectsBySchema>,
    BindMethod<&ITessalyX::EditProperties>,
    BindGet<&ITessalyX::EditConnectionString>,
    BindGet<&ITessalyX::get_ColumnsPaneHeight>,
    BindPut<&ITessalyX::put_ColumnsPaneHeight>,
    BindGet<&ITessalyX::get_BkColor>,
    BindPut<&ITessalyX::put_BkColor>,
    BindGet<&ITessalyX::get_SQLFormatMain>,
    BindPut<&ITessalyX::put_SQLFormatMain>,
    BindGet<&ITessalyX::get_SQLFormatFrom>,
    BindPut<&ITessalyX::put_SQLFormatFrom>,
    BindGet<&ITessalyX::get_SQLFormatExpression>,
    BindPut<&ITessalyX::put_SQLFormatExpression>,
    BindGet<&ITessalyX::get_TreeOptions>,
    BindPut<&ITessalyX::put_TreeOptions>,
    BindGet<&ITessalyX::get_Caption>,
    BindPut<&ITessalyX::put_Caption>,
    BindGet<&ITessalyX::get_Enabled>,
    BindPut<&ITessalyX::put_Enabled>,
    BindGet<&ITessalyX::get_LoginPrompt>,
    BindPut<&ITessalyX::put_LoginPrompt>,
    BindGet<&ITessalyX::get_LinksStyle>,
    BindPut<&ITessalyX::put_LinksStyle>,
    BindGet<&ITessalyX::get_QuoteAllIdentifiers>,
    BindPut<&ITessalyX::put_QuoteAllIdentifiers>,
};

}  // namespace

// Only controls constructed after this call get the new part, because the constructor reads the
// list once.
void AddControlPart(TControlPartMaker maker) { PartMakers().push_back(maker); }

// Replaces any earlier handler. EditProperties reads it at each call, so a change also applies to
// controls that already exist.
void SetEditPropertiesHandler(TEditPropertiesHandler handler) { EditHandler() = handler; }

// Both statics are built on the first call and shared by every control. The constructor passes the
// class to its base, so this must be usable before any control exists.
const TAutoClass& TTessalyXControl::Class() {
    static const TDispatchTable table(TessalyXType("ITessalyX"), kThunks);
    static const TAutoClass cls{TessalyXClassInfo(), table};
    return cls;
}

// Three checks run before anything is built, and each throws EOleSysError. A QApplication, not
// merely a QCoreApplication, must exist, and the caller must be on its thread, because the form is
// a widget. LoadingBags above zero means some control on this thread is inside Load, so a property
// bag cannot create a nested control.
IUnknown* TTessalyXControl::CreateForFactory(TComModule& module) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        throw EOleSysError(E_UNEXPECTED,
                           "The TessalyX control needs a running Qt application to be created");
    if (QThread::currentThread() != app->thread())
        throw EOleSysError(RPC_E_WRONG_THREAD,
                           "The TessalyX control can only be created on the Qt application's thread");
    if (LoadingBags > 0)
        throw EOleSysError(CLASS_E_CLASSNOTAVAILABLE,
                           "A TessalyX control's saved state cannot hold another control");
    auto* control = new TTessalyXControl(module);
    // The static_cast selects the ITessalyX base, so the factory receives that subobject's pointer
    // as the IUnknown.
    return static_cast<ITessalyX*>(control);
}

TTessalyXControl::TTessalyXControl(TComModule& module)
    : TznPersistAutoObject(module, Class()) {
    // The form is made before the parts, so a part maker may reach it through the control. The
    // hook lets each event the form fires hold the control alive.
    FForm = new TTessalyX;
    FForm->FiringHook = [this](bool begin) { Firing(begin); };
    try {
        // If a maker throws, the destructor will not run for a half-built object. The form is
        // therefore deleted by hand and the error is passed on. Parts already made are destroyed
        // with the Parts member.
        for (TControlPartMaker make : PartMakers()) Parts.push_back(make(*this));
    } catch (...) {
        delete FForm.data();
        throw;
    }
}

TTessalyXControl::~TTessalyXControl() {
    // Parts go first, so none outlives the form it may refer to.
    Parts.clear();
    if (TTessalyX* form = FForm.data()) {
        // No self-holding from here on: we are already going.
        form->FiringHook = nullptr;
        try {
            form->BeforeDestruction();
        } catch (...) {
            // Nothing can take an error from a final release.
        }
        // The form leaves the host's widget before it is deleted, so the host's layout does not
        // keep an item for a deleted widget.
        TakeFormBack();
        delete form;
    }
}

TTessalyXControl::THold::THold(TTessalyXControl& control)
    : Control(control), Form(control.FForm) {
    // UseDepth is raised before the reference is taken. From this point InUse reports true, so a
    // release that reaches FinalRelease waits instead of deleting.
    ++Control.UseDepth;
    Control.InternalAddRef();
    if (Form) Form->BeginUse();
}

TTessalyXControl::THold::~THold() {
    if (Form) Form->EndUse();
    // The last reference going here only hands the control to FinalRelease, which waits.
    Control.InternalRelease();
    --Control.UseDepth;
}

// Holds form a stack, so nested firings pair up. For begin, begin, end, end there are two holds,
// then one, then none. An end with no matching begin does nothing.
void TTessalyXControl::Firing(bool begin) {
    if (begin)
        FiringHolds.push_back(std::make_unique<THold>(*this));
    else if (!FiringHolds.empty())
        FiringHolds.pop_back();
}

bool TTessalyXControl::InUse() const {
    const TTessalyX* form = FForm.data();
    // The control counts as used while any THold is alive, or while the form reports its own use.
    return UseDepth > 0 || (form && form->InUse());
}

// Without an application there is no loop to wait on, so the control is deleted at once.
void TTessalyXControl::FinalRelease() {
    auto* app = QCoreApplication::instance();
    if (!app) {
        delete this;
        return;
    }
    if (!OnOwnerThread()) {
        // Released on a worker: freed on the thread its widgets and timers belong to.
        QMetaObject::invokeMethod(app, [this] { FinalRelease(); }, Qt::QueuedConnection);
        return;
    }
    if (InUse()) {
        // The host let go of us while code of ours runs (it handled an event, or a dialog of
        // ours is open): free the control once that code has unwound, not under it. Looked at
        // again at once, then at a pace that lets an open dialog's loop run.
        QTimer::singleShot(std::exchange(ReleaseWaiting, true) ? 50 : 0, app,
                           [this] { FinalRelease(); });
        return;
    }
    delete this;
}

void TTessalyXControl::TakeFormBack() {
    TTessalyX* form = FForm.data();
    // Nothing to do for a form with no parent, which includes a form that was never embedded or
    // was already taken back.
    if (!form || !form->parentWidget()) return;
    if (QLayout* layout = form->parentWidget()->layout()) layout->removeWidget(form);
    form->hide();
    // Qt deletes a widget's children with it. Clearing the parent keeps the host's widget from
    // deleting the form that the control still owns.
    form->setParent(nullptr);
}

// Every ITessalyX member calls this inside Guard, so a form that is missing, without a window or
// destroyed, or a control that is closed, fails the member before the form is touched. The two
// messages tell a missing window apart from a closed control.
TTessalyX& TTessalyXControl::LiveForm() const {
    TTessalyX* form = FForm.data();
    if (!form || form->IsWindowGone())
        throw EOleSysError(E_UNEXPECTED, "The control's window no longer exists");
    if (FClosed || form->IsDestroyed())
        throw EOleSysError(E_UNEXPECTED, "The control has been closed");
    return *form;
}

HRESULT TTessalyXControl::QueryInterface(REFIID iid, void** out) {
    return TznPersistAutoObject::QueryInterface(iid, out);
}
// The host's references and the THold references share one count, so the last of either kind
// reaches FinalRelease.
ULONG TTessalyXControl::AddRef() { return InternalAddRef(); }
ULONG TTessalyXControl::Release() { return InternalRelease(); }

// The base is asked first, then this class's own interfaces, then each part in order. The first
// answer wins, so a part cannot replace an interface answered earlier.
void* TTessalyXControl::Find(REFIID iid) {
    if (void* p = TznPersistAutoObject::Find(iid)) return p;
    if (iid == IConnectionPointContainer::Iid) return static_cast<IConnectionPointContainer*>(this);
    if (iid == IOleEmbeddedControl::Iid) return static_cast<IOleEmbeddedControl*>(this);
    // The events IID is refused here before the parts are asked, so no part can answer it.
    if (iid == DIID_ITessalyXEvents) return nullptr;  // a source, not implemented here
    for (auto& part : Parts)
        if (void* p = part->Find(iid)) return p;
    return nullptr;
}

// ---- ITessalyX ----

namespace {

// Output arguments are emptied before the member works, so a failing call leaves them empty.
template <class T>
HRESULT Clear(T* out) {
    // A null output pointer fails with E_POINTER before Guard runs. T{} is null for both BSTR and
    // interface pointers.
    if (!out) return E_POINTER;
    *out = T{};
    return S_OK;
}

// Error information for a member that succeeds with a reservation (S_FALSE).
void SetSuccessInfo(const TErrorSource& source, const std::string& text) {
    TErrorDescription d;
    d.Description = text;
    d.Source = std::string(source.ProgId);
    d.Iid = source.Iid;
    // SetErrorInfo keeps its own reference, so the one from CreateErrorInfo is released here.
    IErrorInfo* info = CreateErrorInfo(d);
    SetErrorInfo(0, info);
    info->Release();
}

}  // namespace

// Clear returns only S_OK or E_POINTER, so this leaves the member early only for a null output
// pointer.
#define TSY_OUT(Value)                       \
    if (HRESULT hr_ = Clear(Value); hr_ != S_OK) return hr_

HRESULT TTessalyXControl::AboutBox() {
    return Guard([&] { LiveForm().QueryBuilder->ShowAbout(); });
}

HRESULT TTessalyXControl::get_ConnectionString(BSTR* Value) {
    TSY_OUT(Value);
    return Guard([&] { *Value = BstrFromUtf8(LiveForm().GetConnectionString()); });
}
HRESULT TTessalyXControl::put_ConnectionString(BSTR Value) {
    return Guard([&] {
        TTessalyX& form = LiveForm();
        // LiveForm runs before CheckedText, so a closed control reports that it is closed rather
        // than a problem with the text. The text reaches the form only after CheckedText, given
        // the property's name, returns.
        form.SetConnectionString(CheckedText("ConnectionString", Value));
    });
}
HRESULT TTessalyXControl::Connect() {
    // Connect, Disconnect and put_Connected all go through SetConnected, so they behave the same
    // way.
    return Guard([&] { LiveForm().SetConnected(true); });
}
HRESULT TTessalyXControl::Disconnect() {
    return Guard([&] { LiveForm().SetConnected(false); });
}
HRESULT TTessalyXControl::get_Connected(VARIANT_BOOL* Value) {
    TSY_OUT(Value);
    return Guard([&] { *Value = ToVariantBool(LiveForm().GetConnected()); });
}
HRESULT TTessalyXControl::put_Connected(VARIANT_BOOL Value) {
    return Guard([&] { LiveForm().SetConnected(FromVariantBool(Value)); });
}
HRESULT TTessalyXControl::get_SQL(BSTR* Value) {
    TSY_OUT(Value);
    return Guard([&] { *Value = BstrFromUtf8(LiveForm().GetSQL()); });
}
HRESULT TTessalyXControl::put_SQL(BSTR Value) {
    return Guard([&]() -> HRESULT {
        const std::string refused = LiveForm().SetSQL(CheckedText("SQL", Value));
        // An empty string from SetSQL means nothing was refused, and the member returns plain
        // S_OK.
        if (refused.empty()) return S_OK;
        // Loaded, with the source the database would not describe marked: a success that says
        // so (S_FALSE), with the database's words as error information.
        SetSuccessInfo(ErrorSource(), "A source of the statement cannot be described: " + refused);
        return S_FALSE;
    });
}
// This value is read-only: the thunk table binds no setter for it.
HRESULT TTessalyXControl::get_FormattedSQL(BSTR* Value) {
    TSY_OUT(Value);
    return Guard([&] { *Value = BstrFromUtf8(LiveForm().GetFormattedSQL()); });
}

// A property that reads and writes one value of the form.
#define TSY_BOOL(Name, Get, Set)                                                      \
    HRESULT TTessalyXControl::get_##Name(VARIANT_BOOL* Value) {                       \
        TSY_OUT(Value);                                                               \
        return Guard([&] {                                                            \
            TTessalyX& f = LiveForm();                                                \
            *Value = ToVariantBool(Get);                                              \
        });                                                                           \
    }                                                                                 \
    HRESULT TTessalyXControl::put_##Name(VARIANT_BOOL Value) {                        \
        return Guard([&] {                                                            \
            TTessalyX& f = LiveForm();                                                \
            bool v = FromVariantBool(Value);                                          \
            Set;                                                                      \
        });                                                                           \
    }
// Get's result is converted with static_cast to the interface type. For example, BorderStyle
// returns the form's style as TtsyxBorderStyle.
#define TSY_VALUE(Name, Type, Get, Set)                                               \
    HRESULT TTessalyXControl::get_##Name(Type* Value) {                               \
        TSY_OUT(Value);                                                               \
        return Guard([&] {                                                            \
            TTessalyX& f = LiveForm();                                                \
            *Value = static_cast<Type>(Get);                                          \
        });                                                                           \
    }                                                                                 \
    HRESULT TTessalyXControl::put_##Name(Type Value) {                                \
        return Guard([&] {                                                            \
            TTessalyX& f = LiveForm();                                                \
            auto v = Value;                                                           \
            Set;                                                                      \
        });                                                                           \
    }

// The Get and Set arguments are expressions over f, the live form, and v, the converted value,
// both declared by the macros. The property names follow ITessalyX, not the form's accessors;
// ColumnsPaneHeight, for example, maps to GetDefColumnsPaneHeight. A Set written as (check, set)
// runs CheckNotBusy first through the comma operator, so if the check throws the value stays as it
// was. The Expanded flags carry no such check.
TSY_BOOL(TreeVisible, f.GetTreeVisible(), f.SetTreeVisible(v))
TSY_BOOL(ColumnsPaneVisible, f.GetColumnsPaneVisible(), f.SetColumnsPaneVisible(v))
TSY_VALUE(TreePaneSplitterWidth, std::int32_t, f.GetTreePaneSplitterWidth(),
          f.SetTreePaneSplitterWidth(v))
TSY_VALUE(ColumnPaneSplitterHeight, std::int32_t, f.GetColumnsPaneSplitterHeight(),
          f.SetColumnsPaneSplitterHeight(v))
TSY_VALUE(BorderWidth, std::int32_t, f.GetBorderWidth(), f.SetBorderWidth(v))
TSY_VALUE(BorderStyle, TtsyxBorderStyle, f.GetBorderStyle(), f.SetBorderStyle(v))
TSY_VALUE(BkImageDarkness, TtsyxBkImageDarkness, f.GetBkImageDarkness(), f.SetBkImageDarkness(v))
TSY_VALUE(AddObjectListStyle, TtsyListStyle, f.GetAddObjectListStyle(),
          f.SetAddObjectListStyle(v))
TSY_VALUE(SQLFormatRightMargin, std::int32_t, f.GetSQLFormatRightMargin(),
          f.SetSQLFormatRightMargin(v))
TSY_VALUE(DefaultTableWidth, std::int32_t, f.GetDefaultTableWidth(), f.SetDefaultTableWidth(v))
TSY_BOOL(ObjectsTreeVisible, f.GetObjectsTreeVisible(), f.SetObjectsTreeVisible(v))
// The visible flags and the grouping rebuild the tree, so they wait until nothing is walked.
TSY_BOOL(TableNodeVisible, f.GetTablesNodeVisible(),
         (f.CheckNotBusy("TableNodeVisible"), f.SetTablesNodeVisible(v)))
TSY_BOOL(TableNodeExpanded, f.GetTablesNodeExpanded(), f.SetTablesNodeExpanded(v))
TSY_BOOL(ViewNodeVisible, f.GetViewsNodeVisible(),
         (f.CheckNotBusy("ViewNodeVisible"), f.SetViewsNodeVisible(v)))
TSY_BOOL(ViewNodeExpanded, f.GetViewsNodeExpanded(), f.SetViewsNodeExpanded(v))
TSY_BOOL(ProceduresNodeVisible, f.GetProceduresNodeVisible(),
         (f.CheckNotBusy("ProceduresNodeVisible"), f.SetProceduresNodeVisible(v)))
TSY_BOOL(ProceduresNodeExpanded, f.GetProceduresNodeExpanded(), f.SetProceduresNodeExpanded(v))
TSY_VALUE(ObjectsTreeWidth, std::int32_t, f.GetObjectsTreeWidth(), f.SetObjectsTreeWidth(v))
TSY_BOOL(GroupObjectsBySchema, f.GetGroupObjectsBySchema(),
         (f.CheckNotBusy("GroupObjectsBySchema"), f.SetGroupObjectsBySchema(v)))
TSY_VALUE(ColumnsPaneHeight, std::int32_t, f.GetDefColumnsPaneHeight(),
          f.SetDefColumnsPaneHeight(v))
TSY_VALUE(BkColor, OLE_COLOR, f.GetBkColor(), f.SetBkColor(v))
TSY_BOOL(Enabled, f.isEnabled(), f.setEnabled(v))
TSY_BOOL(LoginPrompt, f.GetLoginPrompt(), f.SetLoginPrompt(v))
TSY_VALUE(LinksStyle, TtsyxLinkStyle, f.GetQBLinkStyle(), f.SetQBLinkStyle(v))
TSY_BOOL(QuoteAllIdentifiers, f.GetQBQuoteAllIdentifiers(), f.SetQBQuoteAllIdentifiers(v))
#undef TSY_BOOL
#undef TSY_VALUE

HRESULT TTessalyXControl::RefreshMetadata() {
    return Guard([&] { LiveForm().RefreshMetadata(); });
}

HRESULT TTessalyXControl::get_SQLSyntax(TtsyxSyntax* Value) {
    TSY_OUT(Value);
    // The form's syntax provider value is cast directly to the interface enum.
    return Guard([&] { *Value = static_cast<TtsyxSyntax>(LiveForm().GetSyntaxProvider()); });
}
HRESULT TTessalyXControl::put_SQLSyntax(TtsyxSyntax Value) {
    return Guard([&] {
        TTessalyX& f = LiveForm();
        // Setting the value that is already there returns before CheckNotBusy, so this succeeds
        // even while the tree is busy.
        if (Value == f.GetSyntaxProvider()) return;
        f.CheckNotBusy("SQLSyntax");
        f.SetSyntaxProvider(Value);
    });
}

HRESULT TTessalyXControl::EditProperties() {
    // The thread and handler checks return their HRESULTs directly, without Guard or a live form.
    if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
    TEditPropertiesHandler handler = EditHandler();
    if (!handler) return E_NOTIMPL;
    return Guard([&] {
        // Called only for its throw: the handler runs only for a live, open control. Its HRESULT
        // becomes the member's result.
        LiveForm();
        return handler(*this);
    });
}

HRESULT TTessalyXControl::EditConnectionString(VARIANT_BOOL* Result) {
    TSY_OUT(Result);
    // The form's boolean answer is passed back as the VARIANT_BOOL.
    return Guard([&] { *Result = ToVariantBool(LiveForm().EditConnectionString()); });
}

HRESULT TTessalyXControl::GetWrapper(IUnknown* wrapper, REFIID iid, void** out) {
    // Runs inside Guard, so a missing option object fails the member with E_UNEXPECTED. Otherwise
    // the wrapper's QueryInterface fills out.
    if (!wrapper) throw EOleSysError(E_UNEXPECTED, "The control has no such option object");
    return wrapper->QueryInterface(iid, out);
}

// The getter hands back the wrapper's Identity, asked for the format interface. The setter passes
// the host's object to the wrapper's AssignFrom, so the control keeps its own wrapper and the
// host's object is not stored in its place.
#define TSY_FORMAT(Name, Field)                                                                 \
    HRESULT TTessalyXControl::get_##Name(ISQLBuilderSelectFormat** Value) {                     \
        TSY_OUT(Value);                                                                         \
        return Guard([&] {                                                                      \
            return GetWrapper(LiveForm().Field.Get() ? LiveForm().Field->Identity() : nullptr,  \
                              ISQLBuilderSelectFormat::Iid, reinterpret_cast<void**>(Value));   \
        });                                                                                     \
    }                                                                                           \
    HRESULT TTessalyXControl::put_##Name(ISQLBuilderSelectFormat* Value) {                      \
        return Guard([&] {                                                                      \
            TTessalyX& f = LiveForm();                                                          \
            if (!f.Field) throw EOleSysError(E_UNEXPECTED, "The format is gone");               \
            f.Field->AssignFrom(Value);                                                         \
        });                                                                                     \
    }
TSY_FORMAT(SQLFormatMain, MainFormatWrapper)
TSY_FORMAT(SQLFormatFrom, FromFormatWrapper)
TSY_FORMAT(SQLFormatExpression, ExpressionFormatWrapper)
#undef TSY_FORMAT

HRESULT TTessalyXControl::get_TreeOptions(ITessalyTreeOptions** Value) {
    TSY_OUT(Value);
    return Guard([&] {
        TTessalyX& f = LiveForm();
        // Works the same way as the format properties, but for the tree options wrapper and
        // ITessalyTreeOptions.
        return GetWrapper(f.TreeOptionsWrapper ? f.TreeOptionsWrapper->Identity() : nullptr,
                          ITessalyTreeOptions::Iid, reinterpret_cast<void**>(Value));
    });
}
HRESULT TTessalyXControl::put_TreeOptions(ITessalyTreeOptions* Value) {
    return Guard([&] {
        TTessalyX& f = LiveForm();
        if (!f.TreeOptionsWrapper) throw EOleSysError(E_UNEXPECTED, "The tree options are gone");
        f.TreeOptionsWrapper->AssignFrom(Value);
    });
}

HRESULT TTessalyXControl::get_Caption(BSTR* Value) {
    TSY_OUT(Value);
    // Caption is the form's window title, taken out of QString as UTF-8.
    return Guard([&] { *Value = BstrFromUtf8(LiveForm().windowTitle().toStdString()); });
}
HRESULT TTessalyXControl::put_Caption(BSTR Value) {
    return Guard([&] {
        TTessalyX& form = LiveForm();
        form.setWindowTitle(QString::fromStdString(CheckedText("Caption", Value)));
    });
}
#undef TSY_OUT

namespace {

TControlBagLoader& BagLoader() {
    // Stays null until SetControlBagLoader is called. Load then falls back to the base class.
    static TControlBagLoader loader = nullptr;
    return loader;
}

}  // namespace

void SetControlBagLoader(TControlBagLoader loader) { BagLoader() = loader; }

// Load must run on the owner thread with a non-null bag. LoadingBags rises for the whole load and
// falls on exit, including exit by exception. While it is raised, CreateForFactory refuses to
// create controls on this thread. When a loader is set, the base Load is not called at all.
HRESULT TTessalyXControl::Load(IPropertyBag* bag, IErrorLog* log) {
    if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (!bag) return E_POINTER;
    struct TLoading {
        TLoading() { ++LoadingBags; }
        ~TLoading() { --LoadingBags; }
    } loading;
    if (TControlBagLoader loader = BagLoader()) return Guard([&] { loader(*this, bag, log); });
    return TznPersistAutoObject::Load(bag, log);
}

HRESULT TTessalyXControl::Save(IPropertyBag* bag, bool clearDirty, bool saveAll) {
    if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (!bag) return E_POINTER;
    // What is saved is what the host set last: a statement still waiting for the event loop
    // is loaded first.
    HRESULT hr = Guard([&] { LiveForm().CompletePendingLoad(); });
    if (FAILED(hr)) return hr;
    return TznPersistAutoObject::Save(bag, clearDirty, saveAll);
}

void TTessalyXControl::CheckSavedValue(std::string_view name, const VARIANT& value) {
    // Only string values are measured against the text limit. Values of any other variant type
    // pass without a check.
    if (value.vt == VT_BSTR) CheckTextLimit(name, Utf8FromBstr(value.bstrVal));
}

// ---- connection point ----

HRESULT TTessalyXControl::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
    // The events dispinterface is the only connection point. Any other IID gets
    // CONNECT_E_NOCONNECTION.
    if (iid != DIID_ITessalyXEvents) return CONNECT_E_NOCONNECTION;
    *out = &Point;
    Point.AddRef();
    return S_OK;
}

HRESULT TTessalyXControl::TConnectionPoint::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only IUnknown and IConnectionPoint are answered. For anything else out stays null.
    if (iid != IUnknown::Iid && iid != IConnectionPoint::Iid) return E_NOINTERFACE;
    *out = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
}

HRESULT TTessalyXControl::TConnectionPoint::GetConnectionInterface(IID* out) {
    if (!out) return E_POINTER;
    *out = DIID_ITessalyXEvents;
    return S_OK;
}

HRESULT TTessalyXControl::TConnectionPoint::GetConnectionPointContainer(
    IConnectionPointContainer** out) {
    if (!out) return E_POINTER;
    *out = static_cast<IConnectionPointContainer*>(&Owner);
    Owner.AddRef();
    return S_OK;
}

HRESULT TTessalyXControl::TConnectionPoint::Advise(IUnknown* sink, std::uint32_t* cookie) {
    // The checks run in this order: cookie pointer, sink, thread, then the one-sink limit. Because
    // the cookie is zeroed first, every failure hands back 0.
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    if (!Owner.OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (Owner.FSink) return CONNECT_E_ADVISELIMIT;
    ComPtr<IDispatch> events;
    if (FAILED(sink->QueryInterface(DIID_ITessalyXEvents, events.OutVoid())) || !events)
        return CONNECT_E_CANNOTCONNECT;
    // LiveForm runs before FSink is set, so a closed control stores no sink and returns a failure.
    return Owner.Guard([&] {
        TTessalyX& form = Owner.LiveForm();
        Owner.FSink = events;
        Owner.FCookie = kOnlyCookie;
        *cookie = kOnlyCookie;
        // The sink stays connected even when its OnCreate fails: the host holds the cookie.
        form.AttachEventSink(events.Get());
    });
}

HRESULT TTessalyXControl::TConnectionPoint::Unadvise(std::uint32_t cookie) {
    if (!Owner.OnOwnerThread()) return RPC_E_WRONG_THREAD;
    if (!Owner.FSink || cookie != Owner.FCookie) return CONNECT_E_NOCONNECTION;
    // Moving FSink into a local keeps the sink referenced until this returns, after the form has
    // dropped it. Unadvise works without a live form, so a host can still disconnect after Close.
    ComPtr<IDispatch> old = std::move(Owner.FSink);
    Owner.FCookie = 0;
    if (TTessalyX* form = Owner.FForm.data()) form->AttachEventSink(nullptr);
    return S_OK;
}

// ---- embedding ----

HRESULT TTessalyXControl::SetSite(IOleEmbeddingSite* site) {
    if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
    // A null site leaves FSite empty.
    FSite = ComPtr<IOleEmbeddingSite>(site);
    return S_OK;
}

HRESULT TTessalyXControl::GetMiscStatus(std::uint32_t* status) {
    // This needs neither the thread check nor the form, so it answers on any thread, even after
    // Close.
    if (!status) return E_POINTER;
    *status = kTessalyXMiscStatus;
    return S_OK;
}

HRESULT TTessalyXControl::DoVerb(std::int32_t verb) {
    // Verb 0 is routed to EditProperties. The three other listed verbs show and focus the form.
    // Every other verb gets E_NOTIMPL.
    if (verb == 0) return EditProperties();
    if (verb != -1 && verb != -4 && verb != -5) return E_NOTIMPL;
    return Guard([&] {
        TTessalyX& form = LiveForm();
        form.show();
        form.setFocus();
    });
}

HRESULT TTessalyXControl::Close() {
    if (!OnOwnerThread()) return RPC_E_WRONG_THREAD;
    // A second Close succeeds and does nothing.
    if (FClosed) return S_OK;
    // FClosed is set before BeforeDestruction, so any member reached from inside it fails in
    // LiveForm with the closed message.
    FClosed = true;
    TTessalyX* form = FForm.data();
    if (!form) return S_OK;
    // An error from BeforeDestruction is held in hr rather than returned at once. The form is
    // still taken back and the site is still dropped before the error is reported. The form itself
    // lives on until the destructor.
    HRESULT hr = ComGuard(ErrorSource(), [&] { form->BeforeDestruction(); });
    TakeFormBack();
    FSite.Reset();
    return hr;
}

HRESULT TTessalyXControl::EmbedInto(QWidget* parent) {
    if (!parent) return E_POINTER;
    return Guard([&] {
        TTessalyX& form = LiveForm();
        // Taking the form back first removes it from any earlier parent's layout before it moves
        // to the new one.
        TakeFormBack();
        form.setParent(parent);
        if (QLayout* layout = parent->layout())
            layout->addWidget(&form);
        else
            form.setGeometry(parent->rect());
        form.show();
    });
}

void TTessalyXControl::FitFormToSite() const {
    TTessalyX* form = Form();
    QWidget* parent = form ? form->parentWidget() : nullptr;
    if (!parent) return;
    // A form held by the parent's layout gets its size from that layout. A parent with no layout,
    // or with a layout that does not hold the form, gets a plain fit to the parent's rectangle.
    if (QLayout* layout = parent->layout(); layout && layout->indexOf(form) >= 0) {
        layout->invalidate();
        layout->activate();
    } else {
        form->setGeometry(parent->rect());
    }
}

// ---- the class factory ----

void AddTessalyXFactory(TComModule& module) {
    // Registering twice is harmless: the second call finds the factory and returns.
    if (module.FindFactory(CLASS_TessalyX)) return;
    module.AddFactory(
        new TComClassFactory(module, TessalyXClassInfo(), &TTessalyXControl::CreateForFactory));
}
