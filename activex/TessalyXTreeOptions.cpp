// The tree-options wrapper: each member reads or writes one inner property through the error
// boundary; texts cross as BSTR, flags as VARIANT_BOOL.
#include "activex/TessalyXTreeOptions.h"

#include "activex/TessalyXModule.h"
#include "activex/TessalyXTextLimit.h"

namespace {

// One get thunk and one put thunk per property, nine properties in the order AssignFrom copies
// them; Class pairs this array with the ITessalyTreeOptions type.
const TMemberThunk kThunks[] = {
    BindGet<&ITessalyTreeOptions::get_UnionsNodeText>,
    BindPut<&ITessalyTreeOptions::put_UnionsNodeText>,
    BindGet<&ITessalyTreeOptions::get_ShowFields>,
    BindPut<&ITessalyTreeOptions::put_ShowFields>,
    BindGet<&ITessalyTreeOptions::get_FieldsNodeText>,
    BindPut<&ITessalyTreeOptions::put_FieldsNodeText>,
    BindGet<&ITessalyTreeOptions::get_ShowFrom>,
    BindPut<&ITessalyTreeOptions::put_ShowFrom>,
    BindGet<&ITessalyTreeOptions::get_FromNodeText>,
    BindPut<&ITessalyTreeOptions::put_FromNodeText>,
    BindGet<&ITessalyTreeOptions::get_ExpandQueryNodes>,
    BindPut<&ITessalyTreeOptions::put_ExpandQueryNodes>,
    BindGet<&ITessalyTreeOptions::get_ExpandUnionsNodes>,
    BindPut<&ITessalyTreeOptions::put_ExpandUnionsNodes>,
    BindGet<&ITessalyTreeOptions::get_ExpandFieldsNodes>,
    BindPut<&ITessalyTreeOptions::put_ExpandFieldsNodes>,
    BindGet<&ITessalyTreeOptions::get_ExpandFromNodes>,
    BindPut<&ITessalyTreeOptions::put_ExpandFromNodes>,
};

// Reads a text property of the source as UTF-8, refused over the text limit.
std::string ReadText(ITessalyTreeOptions* source, HRESULT (ITessalyTreeOptions::*get)(BSTR*),
                     std::string_view name) {
    TBStr s;
    // A failed get raises here, before any check; CheckedText then refuses an over-limit source
    // text under the given name, which stops AssignFrom at that property.
    OleCheck((source->*get)(s.Out()));
    return CheckedText(name, s.Get());
}

bool ReadFlag(ITessalyTreeOptions* source,
              HRESULT (ITessalyTreeOptions::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL b = 0;
    // OleCheck raises on a failed get, so b is converted only after the source has filled it.
    OleCheck((source->*get)(&b));
    return FromVariantBool(b);
}

}  // namespace

const TAutoClass& TtsyxTreeOptions::Class() {
    // Built once, on the first call; the base object keeps a reference to the returned class, so
    // the function-local statics must outlive every wrapper.
    static const TDispatchTable table(TessalyXType("ITessalyTreeOptions"), kThunks);
    static const TAutoClass cls{TreeOptionsClassInfo(), table};
    return cls;
}

TtsyxTreeOptions::TtsyxTreeOptions(TComModule& module) : TznPersistAutoObject(module, Class()) {}

ComPtr<TtsyxTreeOptions> TtsyxTreeOptions::Create(TznTreeOptions* inner) {
    // ControlModule() supplies the module that CreateForFactory is otherwise handed.
    ComPtr<TtsyxTreeOptions> w(new TtsyxTreeOptions(ControlModule()));
    // Borrowed, so the caller keeps ownership of inner.
    w->AttachOptions(inner);
    return w;
}

IUnknown* TtsyxTreeOptions::CreateForFactory(TComModule& module) {
    auto* w = new TtsyxTreeOptions(module);
    // Nothing yet holds a reference to w, so a failed Initialize deletes it here and rethrows the
    // failure to the factory's caller.
    try {
        w->Initialize();
    } catch (...) {
        delete w;
        throw;
    }
    return w->Identity();
}

void TtsyxTreeOptions::Initialize() {
    // nullptr: the new options belong to no control; FInner owns them and frees them on a later
    // AttachOptions.
    FInner.Own(new TznTreeOptions(nullptr));
}

void TtsyxTreeOptions::AttachOptions(TznTreeOptions* inner) {
    FInner.Borrow(inner);
}

void TtsyxTreeOptions::Detach() { AttachOptions(nullptr); }

TznTreeOptions& TtsyxTreeOptions::Inner() const {
    // Every get, put and AssignFrom reaches the options only through here, so once Detach has
    // cleared FInner each raises this text.
    return FInner.Require("The control these tree options belonged to no longer exists");
}

void TtsyxTreeOptions::AssignFrom(ITessalyTreeOptions* source) {
    // A null source is refused with E_POINTER before the inner options are even looked up.
    if (!source) throw EOleSysError(E_POINTER, "No tree options to copy from");
    TznTreeOptions& o = Inner();
    // All nine setters run inside one update of o, which batch ends as it leaves scope, also when
    // a read throws partway.
    TznUpdateScope batch(o);
    // Each value is read from source just before its setter runs, so a failing read leaves the
    // earlier values already passed to their setters.
    o.SetUnionsNodeText(
        ReadText(source, &ITessalyTreeOptions::get_UnionsNodeText, "UnionsNodeText"));
    o.SetShowFields(ReadFlag(source, &ITessalyTreeOptions::get_ShowFields));
    o.SetFieldsNodeText(
        ReadText(source, &ITessalyTreeOptions::get_FieldsNodeText, "FieldsNodeText"));
    o.SetShowFrom(ReadFlag(source, &ITessalyTreeOptions::get_ShowFrom));
    o.SetFromNodeText(ReadText(source, &ITessalyTreeOptions::get_FromNodeText, "FromNodeText"));
    o.SetExpandQueryNodes(ReadFlag(source, &ITessalyTreeOptions::get_ExpandQueryNodes));
    o.SetExpandUnionsNodes(ReadFlag(source, &ITessalyTreeOptions::get_ExpandUnionsNodes));
    o.SetExpandFieldsNodes(ReadFlag(source, &ITessalyTreeOptions::get_ExpandFieldsNodes));
    o.SetExpandFromNodes(ReadFlag(source, &ITessalyTreeOptions::get_ExpandFromNodes));
}

// Each output is emptied before the member works, so a failing call leaves it empty.
#define TSY_TEXT(Name)                                                               \
    HRESULT TtsyxTreeOptions::get_##Name(BSTR* Value) {                              \
        if (!Value) return E_POINTER;                                                \
        *Value = nullptr;                                                            \
        return Guard([&] { *Value = BstrFromUtf8(Inner().Name()); });                \
    }                                                                                \
    HRESULT TtsyxTreeOptions::put_##Name(BSTR Value) {                               \
        return Guard([&] { Inner().Set##Name(CheckedText(#Name, Value)); });         \
    }
// Flags take no limit check: the put passes the converted flag straight to the setter.
#define TSY_FLAG(Name)                                                               \
    HRESULT TtsyxTreeOptions::get_##Name(VARIANT_BOOL* Value) {                      \
        if (!Value) return E_POINTER;                                                \
        *Value = VARIANT_FALSE;                                                      \
        return Guard([&] { *Value = ToVariantBool(Inner().Name()); });               \
    }                                                                                \
    HRESULT TtsyxTreeOptions::put_##Name(VARIANT_BOOL Value) {                       \
        return Guard([&] { Inner().Set##Name(FromVariantBool(Value)); });            \
    }

// #Name gives CheckedText the property's name, so an over-limit put_FromNodeText fails with "The
// text for FromNodeText is ... bytes long".
TSY_TEXT(UnionsNodeText)
TSY_FLAG(ShowFields)
TSY_TEXT(FieldsNodeText)
TSY_FLAG(ShowFrom)
TSY_TEXT(FromNodeText)
TSY_FLAG(ExpandQueryNodes)
TSY_FLAG(ExpandUnionsNodes)
TSY_FLAG(ExpandFieldsNodes)
TSY_FLAG(ExpandFromNodes)
#undef TSY_TEXT
#undef TSY_FLAG
