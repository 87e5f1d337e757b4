// Late binding from the type tables: IDispatch for a C++ object, from its interface's table
// and one binding per member. A binding calls the member through the object's own C++
// interface, so early binding and Invoke reach the same implementation.
#pragma once

#include <span>
#include <type_traits>
#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/ComTypeTable.h"

// Calls one member: self is the interface pointer the table describes; args holds the
// caller's arguments coerced to the member's parameter types, in declaration order (BYREF
// parameters as the caller gave them); result receives the member's return value.
using TMemberThunk = HRESULT (*)(void* self, const TMemberDesc& member, VARIANT* args,
                                 VARIANT* result);

class TDispatchTable {
public:
    // One thunk per member of type, in table order.
    TDispatchTable(const TTypeDesc& type, std::span<const TMemberThunk> thunks);

    const TTypeDesc& Type() const { return TypeDesc; }

    HRESULT GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count, DISPID* ids) const;
    // Missing member or kind: DISP_E_MEMBERNOTFOUND; wrong count: DISP_E_BADPARAMCOUNT;
    // uncoercible argument: DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW with argErr set; named
    // arguments other than a put's value: DISP_E_NONAMEDARGS / DISP_E_PARAMNOTFOUND; a failing
    // member: DISP_E_EXCEPTION with the record filled from the thread's error information.
    HRESULT Invoke(void* self, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, std::uint32_t* argErr) const;
    // Index of the member of that identifier and kind, or -1.
    int Find(DISPID id, TMemberKind kind) const;

private:
    struct TEntry {
        DISPID Id;
        TMemberKind Kind;
        int Index;
    };
    const TTypeDesc& TypeDesc;
    std::span<const TMemberThunk> Thunks;
    std::vector<TEntry> Sorted;  // by identifier, for Invoke
};

// ---- bindings from member function pointers ----

namespace com_detail {

template <class>
struct TMemberFn;
template <class C, class A>
struct TMemberFn<HRESULT (C::*)(A)> {
    using Class = C;
    using Arg = A;
};
template <class C>
struct TMemberFn<HRESULT (C::*)()> {
    using Class = C;
};

// Reads a coerced argument as the C++ type of the parameter.
template <class T>
HRESULT FromArg(const VARIANT& v, T& out) {
    if constexpr (std::is_same_v<T, BSTR>) {
        out = v.bstrVal;  // borrowed for the call
    } else if constexpr (std::is_pointer_v<T>) {
        using Itf = std::remove_pointer_t<T>;
        IUnknown* unk = v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
        out = nullptr;
        if (!unk) return S_OK;
        void* p = nullptr;
        if (FAILED(unk->QueryInterface(Itf::Iid, &p))) return DISP_E_TYPEMISMATCH;
        unk->Release();  // the caller's variant keeps the object alive for the call
        out = static_cast<T>(p);
    } else {
        switch (v.vt) {
            case VT_I2: out = static_cast<T>(v.iVal); break;
            case VT_I4: out = static_cast<T>(v.lVal); break;
            case VT_UI4: out = static_cast<T>(v.ulVal); break;
            case VT_BOOL: out = static_cast<T>(v.boolVal); break;
            case VT_R8: out = static_cast<T>(v.dblVal); break;
            default: return DISP_E_TYPEMISMATCH;
        }
    }
    return S_OK;
}

// Stores a member's output in the result as the table's declared type; takes over owned
// values (strings, references).
template <class T>
void ToResult(T value, VARTYPE vt, VARIANT* result) {
    VARIANT r;
    r.vt = vt;
    if constexpr (std::is_same_v<T, BSTR>) {
        r.bstrVal = value;
    } else if constexpr (std::is_pointer_v<T>) {
        if (vt == VT_UNKNOWN)
            r.punkVal = value;
        else
            r.pdispVal = value;
    } else {
        switch (vt) {
            case VT_I2: r.iVal = static_cast<std::int16_t>(value); break;
            case VT_I4: r.lVal = static_cast<std::int32_t>(value); break;
            case VT_UI4: r.ulVal = static_cast<std::uint32_t>(value); break;
            case VT_BOOL: r.boolVal = static_cast<VARIANT_BOOL>(value); break;
            case VT_R8: r.dblVal = static_cast<double>(value); break;
            default: r.vt = VT_EMPTY; break;
        }
    }
    if (result) {
        VariantClear(result);
        *result = r;
    } else {
        VariantClear(&r);
    }
}

}  // namespace com_detail

// A property get: HRESULT C::get_X(T* out).
template <auto M>
HRESULT BindGet(void* self, const TMemberDesc& m, VARIANT*, VARIANT* result) {
    using F = com_detail::TMemberFn<decltype(M)>;
    using T = std::remove_pointer_t<typename F::Arg>;
    T value{};
    HRESULT hr = (static_cast<typename F::Class*>(self)->*M)(&value);
    if (FAILED(hr)) return hr;
    com_detail::ToResult<T>(value, ReturnType(m).Vt, result);
    return hr;
}

// A property put or putref, or a method of one input: HRESULT C::put_X(T value).
template <auto M>
HRESULT BindPut(void* self, const TMemberDesc&, VARIANT* args, VARIANT*) {
    using F = com_detail::TMemberFn<decltype(M)>;
    typename F::Arg value{};
    HRESULT hr = com_detail::FromArg(args[0], value);
    if (FAILED(hr)) return hr;
    return (static_cast<typename F::Class*>(self)->*M)(value);
}

// A method without arguments: HRESULT C::X().
template <auto M>
HRESULT BindMethod(void* self, const TMemberDesc&, VARIANT*, VARIANT*) {
    using F = com_detail::TMemberFn<decltype(M)>;
    return (static_cast<typename F::Class*>(self)->*M)();
}
