// VARIANT: the tagged value of late binding and property bags, with the one coercion
// function that every dispatch argument and bag value goes through.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/ComBase.h"
#include "platform/com/ComString.h"

struct IUnknown;
struct IDispatch;

using VARTYPE = std::uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI4 = 19,
    VT_HRESULT = 25,  // only as a declared result in type tables
    VT_VOID = 24,     // likewise
    VT_USERDEFINED = 29,  // type tables: an enumeration or interface named beside the type
    VT_BYREF = 0x4000,
};

struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SCODE scode;
        std::int16_t* piVal;
        VARIANT_BOOL* pboolVal;
    };
    VARIANT() : dblVal(0) {}
};

void VariantInit(VARIANT* v);
// Frees what the value owns (string, interface reference) and makes it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// dst is cleared first; strings are copied and interfaces get a reference.
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src);
// The one coercion: numbers, numeric text and Booleans into each other (Booleans come out
// -1/0; any non-zero is True), VT_EMPTY as zero, empty text or False; VT_NULL and
// non-numeric text give DISP_E_TYPEMISMATCH, values out of range DISP_E_OVERFLOW. BYREF I2
// and BOOL sources are read through. dst may be src; on failure dst is left as it was.
HRESULT VariantChangeType(VARIANT* dst, const VARIANT* src, VARTYPE vt);

// Owner of one VARIANT.
class TVariant : public VARIANT {
public:
    TVariant() = default;
    ~TVariant() { VariantClear(this); }
    TVariant(const TVariant& o) : VARIANT() { VariantCopy(this, &o); }
    TVariant& operator=(const TVariant& o) {
        if (this != &o) VariantCopy(this, &o);
        return *this;
    }
    TVariant(TVariant&& o) noexcept : VARIANT(static_cast<VARIANT&>(o)) { o.vt = VT_EMPTY; }
    TVariant& operator=(TVariant&& o) noexcept {
        if (this != &o) {
            VariantClear(this);
            static_cast<VARIANT&>(*this) = static_cast<VARIANT&>(o);
            o.vt = VT_EMPTY;
        }
        return *this;
    }

    static TVariant I2(std::int16_t v);
    static TVariant I4(std::int32_t v);
    static TVariant UI4(std::uint32_t v);
    static TVariant R8(double v);
    static TVariant Bool(VARIANT_BOOL v);
    static TVariant Str(std::string_view utf8);
    static TVariant Null();
    static TVariant Error(SCODE code);
    // Adds a reference.
    static TVariant Dispatch(IDispatch* d);
    static TVariant Unknown(IUnknown* u);
};

// Short text of a variant type for dumps and messages ("I4", "BSTR", "BYREF BOOL").
std::string VarTypeName(VARTYPE vt);
