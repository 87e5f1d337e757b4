// The in-memory property bag.
#include "platform/com/ComPropertyBag.h"

#include "platform/com/ComLoader.h"

namespace {
// ASCII-only case folding on UTF-8 bytes: "Caption" matches "caption", and any byte outside A-Z,
// including non-ASCII, must match exactly.
bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Nothing is logged when the caller gave no log; the failing code travels in scode.
void Log(IErrorLog* log, const OLECHAR* name, HRESULT code) {
    if (!log) return;
    EXCEPINFO e;
    e.scode = code;
    log->AddError(name, &e);
}
// Passes a nested object's errors on with the key of the object in front of their names.
class TPrefixLog final : public TComImpl<IErrorLog> {
public:
    TPrefixLog(IErrorLog* next, std::u16string prefix)
        : TComImpl(nullptr), Next(next), Prefix(std::move(prefix)) {}
    HRESULT AddError(const OLECHAR* name, EXCEPINFO* info) override {
        // Prefix "Font" and name "Size" give "Font.Size"; a null name gives "Font.".
        std::u16string full = Prefix + u"." + (name ? std::u16string(name) : std::u16string());
        return Next->AddError(full.c_str(), info);
    }

private:
    IErrorLog* Next;
    std::u16string Prefix;
};

}  // namespace

ComPtr<TMemoryPropertyBag> TMemoryPropertyBag::Create() {
    return ComPtr<TMemoryPropertyBag>(new TMemoryPropertyBag());
}

// The first match wins. Write replaces in place, so each key, regardless of case, has at most one
// entry.
const TMemoryPropertyBag::TEntry* TMemoryPropertyBag::FindEntry(std::string_view name) const {
    for (const TEntry& e : Items)
        if (SameKey(e.Name, name)) return &e;
    return nullptr;
}

// Walks a dotted path one key at a time: "Font.Size" finds Font, requires it to be an object, then
// looks up Size in its nested bag. A plain value in the middle of the path gives null.
const TMemoryPropertyBag::TEntry* TMemoryPropertyBag::FindPath(std::string_view path) const {
    const TMemoryPropertyBag* bag = this;
    for (;;) {
        const std::size_t dot = path.find('.');
        const TEntry* e = bag->FindEntry(path.substr(0, dot));
        if (!e || dot == std::string_view::npos) return e;
        if (!e->IsObject()) return nullptr;
        bag = e->Nested.Get();
        path.remove_prefix(dot + 1);
    }
}

TMemoryPropertyBag::TEntry* TMemoryPropertyBag::FindMutable(std::string_view name) {
    return const_cast<TEntry*>(FindEntry(name));
}

// Keys come back in insertion order, with the case they were first written in.
std::vector<std::string> TMemoryPropertyBag::Keys() const {
    std::vector<std::string> keys;
    for (const TEntry& e : Items) keys.push_back(e.Name);
    return keys;
}

HRESULT TMemoryPropertyBag::Read(const OLECHAR* name, VARIANT* var, IErrorLog* log) {
    if (!name || !var) return E_POINTER;
    return ComGuard({}, [&]() -> HRESULT {
        // The name is NUL-terminated; it need not be a BSTR.
        const TEntry* e = FindEntry(Utf8FromUtf16(std::u16string_view(name)));
        if (!e) {
            Log(log, name, E_INVALIDARG);
            return E_INVALIDARG;
        }
        // The caller's vt chooses the result type. VT_EMPTY asks for VT_VARIANT, which takes the
        // stored value as it is.
        VARTYPE wanted = var->vt;
        if (!e->IsObject()) {
            VARIANT out;
            HRESULT hr = VariantChangeType(&out, &e->Value, wanted == VT_EMPTY ? VARTYPE(VT_VARIANT) : wanted);
            if (FAILED(hr)) {
                Log(log, name, hr);
                return hr;
            }
            *var = out;
            return S_OK;
        }
        ComPtr<IPersistPropertyBag> obj;
        // An object entry is rebuilt each time it is read: a new object of the stored class comes
        // from Maker when one is set, otherwise from the in-process loader, then gets InitNew and
        // Load from the nested bag.
        HRESULT hr = Maker ? Maker(e->Clsid, obj.Out())
                           : CoCreateInstance(e->Clsid, nullptr, CLSCTX_INPROC_SERVER,
                                              IPersistPropertyBag::Iid, obj.OutVoid());
        if (SUCCEEDED(hr)) hr = obj->InitNew();
        ComPtr<TPrefixLog> nestedLog;
        // The nested object's errors reach the caller's log named under this key.
        if (log) nestedLog = ComPtr<TPrefixLog>(new TPrefixLog(log, std::u16string(name)));
        if (SUCCEEDED(hr)) hr = obj->Load(e->Nested.Get(), nestedLog.Get());
        if (FAILED(hr)) {
            Log(log, name, hr);
            return hr;
        }
        VARIANT out;
        // Asking for VT_UNKNOWN gives IUnknown, and any other type gives IDispatch. A refusal
        // returns DISP_E_TYPEMISMATCH without logging. The variant keeps the reference from
        // QueryInterface, and obj drops its own when it leaves scope.
        if (wanted == VT_UNKNOWN) {
            out.vt = VT_UNKNOWN;
            hr = obj->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(&out.punkVal));
        } else {
            out.vt = VT_DISPATCH;
            hr = obj->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(&out.pdispVal));
        }
        if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        *var = out;
        return S_OK;
    });
}

HRESULT TMemoryPropertyBag::Write(const OLECHAR* name, VARIANT* var) {
    if (!name || !var) return E_POINTER;
    return ComGuard({}, [&]() -> HRESULT {
        TEntry entry;
        entry.Name = Utf8FromUtf16(std::u16string_view(name));
        IUnknown* unk = nullptr;
        // Only a non-null VT_UNKNOWN or VT_DISPATCH becomes a nested object; a null pointer of
        // either type is copied as a plain value.
        if (var->vt == VT_UNKNOWN) unk = var->punkVal;
        if (var->vt == VT_DISPATCH) unk = var->pdispVal;
        if (unk) {
            ComPtr<IPersistPropertyBag> persist;
            if (FAILED(unk->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid())))
                return E_INVALIDARG;
            HRESULT hr = persist->GetClassID(&entry.Clsid);
            if (FAILED(hr)) return hr;
            // The nested bag inherits Maker, so reading objects nested further down creates them
            // the same way.
            entry.Nested = Create();
            entry.Nested->Maker = Maker;
            // The two flags are IPersistPropertyBag's clear-dirty and save-all-properties.
            hr = persist->Save(entry.Nested.Get(), true, true);
            if (FAILED(hr)) return hr;
        } else {
            HRESULT hr = VariantCopy(&entry.Value, var);
            if (FAILED(hr)) return hr;
        }
        // A failure earlier returns before this point and leaves the bag unchanged. Replacing
        // keeps the stored name's case, so writing "caption" over "Caption" keeps "Caption".
        if (TEntry* old = FindMutable(entry.Name)) {
            entry.Name = old->Name;
            *old = std::move(entry);
        } else {
            Items.push_back(std::move(entry));
        }
        return S_OK;
    });
}
