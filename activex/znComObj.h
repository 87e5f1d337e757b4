// Base of the control's automation objects: IDispatch answered from the class's interface
// table, IPersistPropertyBag keyed by the automation property names (every property that can
// be read and written, each dispatch identifier once, in table order), and the error
// boundary every member goes through. A template over the object's dual interface, since
// that interface is also where its IDispatch comes from.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/ComDispatch.h"
#include "platform/com/ComObject.h"

// What an automation class is: its registration data and its dispatch table.
struct TAutoClass {
    const TComClassInfo& Info;
    const TDispatchTable& Dispatch;
};

// Reads the value of name from a property bag. False when the bag holds nothing the object can
// take (a key it does not hold, an object whose class cannot be made here): the property keeps
// its value. A value the bag holds but cannot give is raised.
inline bool ReadBagValue(std::string_view name, IPropertyBag* bag, IErrorLog* log,
                         TVariant& value) {
    std::u16string key = Utf16FromUtf8(name);
    const HRESULT read = bag->Read(key.c_str(), &value, log);
    if (read == E_INVALIDARG || read == S_FALSE || read == REGDB_E_CLASSNOTREG ||
        read == CLASS_E_CLASSNOTAVAILABLE)
        return false;
    if (read != S_OK)
        throw EOleSysError(read, "The value of \"" + std::string(name) +
                                     "\" cannot be taken: " + HResultText(read));
    return true;
}

// "The value of "BorderWidth" has the type BSTR; the property takes long".
inline std::string BagTypeMismatchText(std::string_view name, const VARIANT& value,
                                       const TTypeRef& wanted) {
    return "The value of \"" + std::string(name) + "\" has the type " + VarTypeName(value.vt) +
           "; the property takes " + TypeRefText(wanted);
}

// The type the put (or putref) of id in type takes; VT_EMPTY when there is none.
inline TTypeRef PutTypeOf(const TTypeDesc& type, DISPID id) {
    for (const TMemberDesc& m : type.Members)
        if (m.Id == id && (m.Kind == TMemberKind::PropPut || m.Kind == TMemberKind::PropPutRef))
            for (const TParamDesc& p : m.Params)
                if (!(p.Flags & pfRetval)) return p.Type;
    return {};
}

template <class Itf>
class TznPersistAutoObject : public TComImpl<Itf, IPersistPropertyBag, ISupportErrorInfo> {
    using TImpl = TComImpl<Itf, IPersistPropertyBag, ISupportErrorInfo>;

public:
    TznPersistAutoObject(TComModule& module, const TAutoClass& cls) : TImpl(&module), Class(cls) {}

    const TAutoClass& AutoClass() const { return Class; }
    TErrorSource ErrorSource() const { return {Class.Info.ProgId, Class.Info.DefaultIid}; }

    // IDispatch
    HRESULT GetTypeInfoCount(std::uint32_t* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, ITypeInfo** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return Guard([&] { *out = CreateTableTypeInfo(Class.Dispatch.Type()); });
    }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const* names, std::uint32_t count, LCID,
                          DISPID* ids) override {
        if (!this->OnOwnerThread()) return RPC_E_WRONG_THREAD;
        return Class.Dispatch.GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, std::uint32_t* argErr) override {
        if (!this->OnOwnerThread()) return RPC_E_WRONG_THREAD;
        return Class.Dispatch.Invoke(static_cast<Itf*>(this), id, flags, params, result, excep,
                                     argErr);
    }

    // IPersist / IPersistPropertyBag
    HRESULT GetClassID(CLSID* out) override {
        if (!out) return E_POINTER;
        *out = Class.Info.Clsid;
        return S_OK;
    }
    HRESULT InitNew() override { return this->OnOwnerThread() ? S_OK : RPC_E_WRONG_THREAD; }

    HRESULT Load(IPropertyBag* bag, IErrorLog* log) override {
        if (!this->OnOwnerThread()) return RPC_E_WRONG_THREAD;
        if (!bag) return E_POINTER;
        try {
            for (const TPropertyRef& p : PropertyList()) {
                try {
                    ReadPropertyFromBag(p.Name, p.Id, bag, log);
                } catch (const EAbort&) {
                    return E_FAIL;
                } catch (...) {
                    // A property the object refuses is skipped; the log says why.
                    LogRefusal(log, p.Name);
                }
            }
        } catch (...) {
            return HandleComException(ErrorSource());
        }
        return S_OK;
    }

    HRESULT Save(IPropertyBag* bag, bool, bool) override {
        if (!this->OnOwnerThread()) return RPC_E_WRONG_THREAD;
        if (!bag) return E_POINTER;
        try {
            for (const TPropertyRef& p : PropertyList()) WritePropertyToBag(p.Name, p.Id, bag);
        } catch (...) {
            return HandleComException(ErrorSource());
        }
        return S_OK;
    }

    // The code of the exception being handled: an OLE error's negative code, else
    // E_UNEXPECTED. Call only inside a catch block.
    static HRESULT ExceptionToHResult() noexcept { return ::ExceptionToHResult(); }

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
        return iid == Class.Info.DefaultIid ? S_OK : S_FALSE;
    }

protected:
    // Reads one value from the bag and, only when the bag answers S_OK, puts it through the
    // object's own IDispatch. A failed put is raised.
    virtual void ReadPropertyFromBag(std::string_view name, DISPID id, IPropertyBag* bag,
                                     IErrorLog* log) {
        TVariant value;
        if (ReadBagValue(name, bag, log, value)) PutProperty(name, id, value);
    }

    // Puts value into the property through the object's own IDispatch (a putref for an
    // object). A refusal is raised with the member's text; a value of a type the property
    // cannot take, with the property's name and type.
    void PutProperty(std::string_view name, DISPID id, VARIANT& value) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        bool object = value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN;
        EXCEPINFO excep;
        HRESULT hr =
            this->Invoke(id, IID{}, 0, object ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                         &params, nullptr, &excep, nullptr);
        if (SUCCEEDED(hr)) return;
        if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) {
            ClearExcepInfo(excep);
            throw EOleSysError(
                hr, BagTypeMismatchText(name, value, PutTypeOf(Class.Dispatch.Type(), id)));
        }
        RaiseInvokeFailure(id, hr, excep);
    }

    // Called with every value Save is about to write: a value the object would not load again
    // is raised here. The base takes everything.
    virtual void CheckSavedValue(std::string_view, const VARIANT&) {}

    // Gets one value through the object's own IDispatch and writes it to the bag; a failed
    // get or a refused write is raised.
    virtual void WritePropertyToBag(std::string_view name, DISPID id, IPropertyBag* bag) {
        TVariant value;
        DISPPARAMS none{};
        InvokeSelf(id, DISPATCH_PROPERTYGET, none, &value);
        CheckSavedValue(name, value);
        std::u16string key = Utf16FromUtf8(name);
        HRESULT hr = bag->Write(key.c_str(), &value);
        if (FAILED(hr))
            throw EOleSysError(hr, "The property bag refused the value of \"" +
                                       std::string(name) + "\"");
    }

    // Runs a member body with the apartment check and the error boundary.
    template <class F>
    HRESULT Guard(F&& body) {
        if (!this->OnOwnerThread()) return RPC_E_WRONG_THREAD;
        return ComGuard(ErrorSource(), std::forward<F>(body));
    }

private:
    // Tells the host's error log why the value of name was refused (call inside a catch).
    static void LogRefusal(IErrorLog* log, std::string_view name) {
        if (!log) return;
        EXCEPINFO info;
        info.scode = ::ExceptionToHResult();
        try {
            throw;
        } catch (const std::exception& e) {
            info.bstrDescription = BstrFromUtf8(e.what());
        } catch (...) {
        }
        std::u16string key = Utf16FromUtf8(name);
        log->AddError(key.c_str(), &info);
        ClearExcepInfo(info);
    }

    std::vector<TPropertyRef> PropertyList() {
        ComPtr<ITypeInfo> info;
        OleCheck(this->GetTypeInfo(0, 0, info.Out()));
        return ReadWriteProperties(info.Get());
    }

    void InvokeSelf(DISPID id, std::uint16_t flags, DISPPARAMS& params, VARIANT* result) {
        EXCEPINFO excep;
        HRESULT hr = this->Invoke(id, IID{}, 0, flags, &params, result, &excep, nullptr);
        if (SUCCEEDED(hr)) return;
        RaiseInvokeFailure(id, hr, excep);
    }

    [[noreturn]] static void RaiseInvokeFailure(DISPID id, HRESULT hr, EXCEPINFO& excep) {
        HRESULT code = hr == DISP_E_EXCEPTION ? excep.scode : hr;
        std::string message = excep.bstrDescription ? Utf8FromBstr(excep.bstrDescription)
                                                    : "Property " + std::to_string(id) +
                                                          " failed with " + HResultText(hr);
        ClearExcepInfo(excep);
        throw EOleSysError(code, message);
    }

    const TAutoClass& Class;
};
