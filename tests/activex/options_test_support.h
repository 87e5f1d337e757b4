// Helpers of the option-object tests: late-bound calls through IDispatch with VARIANTs, as a
// host without the C++ declarations makes them.
#pragma once

#include <string>

#include "platform/com/ComInterfaces.h"
#include "tests/platform/com/com_test_support.h"

struct TLateResult {
    HRESULT Hr = S_OK;
    TVariant Value;
    EXCEPINFO Excep;
    std::uint32_t ArgErr = 0xFFFFFFFFu;
    ~TLateResult() { ClearExcepInfo(Excep); }
};

inline DISPID DispIdOf(IDispatch* d, const char16_t* name) {
    DISPID id = DISPID_UNKNOWN;
    const OLECHAR* names[] = {name};
    d->GetIDsOfNames(IID{}, names, 1, 0, &id);
    return id;
}

inline void LateGet(IDispatch* d, DISPID id, TLateResult& r) {
    DISPPARAMS none{};
    r.Hr = d->Invoke(id, IID{}, 0, DISPATCH_PROPERTYGET, &none, &r.Value, &r.Excep, &r.ArgErr);
}

inline void LatePut(IDispatch* d, DISPID id, const VARIANT& value, TLateResult& r) {
    VARIANT arg = value;  // Invoke does not change in-arguments
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&arg, &named, 1, 1};
    r.Hr = d->Invoke(id, IID{}, 0, DISPATCH_PROPERTYPUT, &params, nullptr, &r.Excep, &r.ArgErr);
}
