// VARIANT life cycle and coercion. Coercion goes through a double for every number (all the
// integer types here fit exactly), rounds half to even as automation does, and checks the
// range of the target before storing anything.
#include "platform/com/ComVariant.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/com/ComInterfaces.h"

// Zeroing the double member clears the payload along with the tag, so a cleared value keeps no
// stale string or interface pointer.
void VariantInit(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->dblVal = 0;
}

// Only VT_BSTR, VT_UNKNOWN and VT_DISPATCH own anything. Every other tag, BYREF ones included,
// falls to the default and is only reset, because a BYREF value points at storage the variant does
// not own.
HRESULT VariantClear(VARIANT* v) {
    if (!v) return E_POINTER;
    switch (v->vt) {
        case VT_BSTR:
            SysFreeString(v->bstrVal);
            break;
        case VT_UNKNOWN:
            if (v->punkVal) v->punkVal->Release();
            break;
        case VT_DISPATCH:
            if (v->pdispVal) v->pdispVal->Release();
            break;
        default:
            break;
    }
    VariantInit(v);
    return S_OK;
}

// The copy is built and its reference added before dst is cleared. This order leaves dst untouched
// when the string allocation fails. It also keeps an object alive when dst holds the last
// reference to the same interface that src names.
HRESULT VariantCopy(VARIANT* dst, const VARIANT* src) {
    if (!dst || !src) return E_POINTER;
    // Copying onto itself returns at once; clearing first would free the very string or reference
    // that is about to be copied.
    if (dst == src) return S_OK;
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal) {
        // The length-counted copy keeps embedded zero characters. A null string is not copied and
        // stays null in the result.
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (src->vt == VT_UNKNOWN && src->punkVal) {
        src->punkVal->AddRef();
    } else if (src->vt == VT_DISPATCH && src->pdispVal) {
        src->pdispVal->AddRef();
    }
    VariantClear(dst);
    *dst = copy;
    return S_OK;
}

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Compares UTF-16 text with an ASCII pattern written in lower case, folding only A to Z in the
// text. "TRUE" and "True" both match "true", while a non-ASCII letter never matches.
bool EqualsAsciiNoCase(std::u16string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        if (c != static_cast<unsigned char>(b[i])) return false;
    }
    return true;
}

// Decimal text with optional sign, fraction and exponent, surrounded by blanks at most.
HRESULT ParseNumber(std::u16string_view text, double& out) {
    // Blanks are trimmed at both ends, and only digits, '.', signs and 'e' or 'E' get through
    // before from_chars judges the form. " 1.5e3 " gives 1500, while "1,5" and "0x10" give
    // DISP_E_TYPEMISMATCH. The 400-character cap bounds the ASCII copy.
    std::size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    if (b == e || e - b > 400) return DISP_E_TYPEMISMATCH;
    std::string ascii;
    ascii.reserve(e - b);
    for (std::size_t i = b; i < e; ++i) {
        char16_t c = text[i];
        bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-' ||
                       c == u'e' || c == u'E';
        if (!allowed) return DISP_E_TYPEMISMATCH;
        ascii.push_back(static_cast<char>(c));
    }
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    // The check below still refuses a lone "+" and "++1".
    if (*first == '+') ++first;  // from_chars takes no plus sign
    if (first == last || *first == '+') return DISP_E_TYPEMISMATCH;
    auto [ptr, ec] = std::from_chars(first, last, out);
    // A magnitude beyond a double, such as "1e400", is reported as an overflow rather than a
    // mismatch.
    if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    // ptr must reach the end, so "1.5.2" (parsed up to the second dot) and "1e" (parsed up to the
    // e) are mismatches.
    if (ec != std::errc() || ptr != last) return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// The numeric value of a source, or the failure code; a Boolean target also reads
// "True" and "False".
HRESULT NumericValue(const VARIANT& src, double& out, bool allowBoolText) {
    // VT_EMPTY reads as 0, and VT_BOOL reads as -1 or 0 as automation Booleans do. VT_NULL and
    // every tag not listed give DISP_E_TYPEMISMATCH.
    switch (src.vt) {
        case VT_EMPTY:
            out = 0;
            return S_OK;
        case VT_I2:
            out = src.iVal;
            return S_OK;
        case VT_I4:
            out = src.lVal;
            return S_OK;
        case VT_UI4:
            out = src.ulVal;
            return S_OK;
        case VT_R8:
            out = src.dblVal;
            // Infinity and NaN are refused as an overflow, even when the target is R8.
            return std::isfinite(out) ? S_OK : DISP_E_OVERFLOW;
        case VT_BOOL:
            out = src.boolVal ? -1 : 0;
            return S_OK;
        case VT_BSTR: {
            std::u16string_view text = BstrView(src.bstrVal);
            // Only a Boolean target reads the words, trimmed and in any case. Any other word, such
            // as "yes", goes on to ParseNumber and fails there.
            if (allowBoolText) {
                std::size_t b = 0, e = text.size();
                while (b < e && IsSpace(text[b])) ++b;
                while (e > b && IsSpace(text[e - 1])) --e;
                std::u16string_view word = text.substr(b, e - b);
                if (EqualsAsciiNoCase(word, "true")) {
                    out = -1;
                    return S_OK;
                }
                if (EqualsAsciiNoCase(word, "false")) {
                    out = 0;
                    return S_OK;
                }
            }
            return ParseNumber(text, out);
        }
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToInteger(double v, double lo, double hi, double& out) {
    // Rounding comes before the range test. 2.5 gives 2 and 3.5 gives 4. For I2, 32767.4 gives
    // 32767, while 32767.5 rounds to 32768 and overflows.
    double r = std::nearbyint(v);  // the default rounding mode: half to even
    // The test is negated so that NaN, which fails every comparison, also lands on
    // DISP_E_OVERFLOW.
    if (!(r >= lo && r <= hi)) return DISP_E_OVERFLOW;
    out = r;
    return S_OK;
}

// to_chars writes the shortest text that reads back to the same double, so 0.1 gives "0.1". Tags
// not listed give empty text.
std::string NumberText(const VARIANT& src) {
    switch (src.vt) {
        case VT_I2:
            return std::to_string(src.iVal);
        case VT_I4:
            return std::to_string(src.lVal);
        case VT_UI4:
            return std::to_string(src.ulVal);
        case VT_R8: {
            char buf[64];
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, src.dblVal);
            return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
        }
        default:
            return {};
    }
}

}  // namespace

HRESULT VariantChangeType(VARIANT* dst, const VARIANT* srcIn, VARTYPE vt) {
    if (!dst || !srcIn) return E_POINTER;
    // Read BYREF sources through, so the rest sees a plain value.
    VARIANT src = *srcIn;
    if (src.vt & VT_BYREF) {
        VARTYPE base = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
        if (base == VT_I2 && src.piVal) {
            std::int16_t v = *src.piVal;
            src.vt = VT_I2;
            src.iVal = v;
        } else if (base == VT_BOOL && src.pboolVal) {
            VARIANT_BOOL v = *src.pboolVal;
            src.vt = VT_BOOL;
            src.boolVal = v;
        } else {
            // Only BYREF I2 and BYREF BOOL are read through. Any other BYREF tag, or a null
            // pointer, gives DISP_E_BADVARTYPE.
            return DISP_E_BADVARTYPE;
        }
        // Asking for VT_VARIANT from a BYREF source yields the plain value. For example, BYREF
        // BOOL comes out as VT_BOOL through the Boolean case below.
        if (vt == VT_VARIANT) vt = src.vt;
    }
    if (vt == VT_VARIANT) return VariantCopy(dst, &src);

    // result starts as VT_EMPTY, which is what a VT_EMPTY target returns whatever the source.
    VARIANT result;
    switch (vt) {
        case VT_EMPTY:
            break;
        case VT_NULL:
            if (src.vt != VT_NULL && src.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
            result.vt = VT_NULL;
            break;
        case VT_I2:
        case VT_I4:
        case VT_UI4:
        case VT_R8:
        case VT_BOOL: {
            double v = 0;
            // Words such as "True" are read only when the target is VT_BOOL. A failure here
            // returns before dst is touched.
            HRESULT hr = NumericValue(src, v, vt == VT_BOOL);
            if (FAILED(hr)) return hr;
            result.vt = vt;
            if (vt == VT_BOOL) {
                // Any non-zero value, 0.5 included, is True, so the -1 that "True" parses to
                // round-trips.
                result.boolVal = ToVariantBool(v != 0);
            } else if (vt == VT_R8) {
                result.dblVal = v;
            } else if (vt == VT_I2) {
                hr = ToInteger(v, std::numeric_limits<std::int16_t>::min(),
                               std::numeric_limits<std::int16_t>::max(), v);
                if (FAILED(hr)) return hr;
                result.iVal = static_cast<std::int16_t>(v);
            } else if (vt == VT_I4) {
                hr = ToInteger(v, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max(), v);
                if (FAILED(hr)) return hr;
                result.lVal = static_cast<std::int32_t>(v);
            } else {
                // The unsigned range starts at 0. So -0.4 rounds to zero and passes, while -0.6
                // rounds to -1 and overflows.
                hr = ToInteger(v, 0, std::numeric_limits<std::uint32_t>::max(), v);
                if (FAILED(hr)) return hr;
                result.ulVal = static_cast<std::uint32_t>(v);
            }
            break;
        }
        case VT_BSTR: {
            std::string text;
            if (src.vt == VT_BSTR) {
                result.vt = VT_BSTR;
                // A BSTR source is copied as it is, without trimming or parsing.
                result.bstrVal =
                    src.bstrVal ? SysAllocStringLen(src.bstrVal, SysStringLen(src.bstrVal))
                                : nullptr;
                if (src.bstrVal && !result.bstrVal) return E_OUTOFMEMORY;
                break;
            }
            if (src.vt == VT_EMPTY)
                text.clear();
            else if (src.vt == VT_BOOL)
                text = src.boolVal ? "True" : "False";
            else if (src.vt == VT_I2 || src.vt == VT_I4 || src.vt == VT_UI4 || src.vt == VT_R8)
                text = NumberText(src);
            else
                return DISP_E_TYPEMISMATCH;
            result.vt = VT_BSTR;
            result.bstrVal = BstrFromUtf8(text);
            break;
        }
        case VT_UNKNOWN:
        case VT_DISPATCH: {
            if (src.vt != VT_UNKNOWN && src.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
            IUnknown* unk = src.vt == VT_UNKNOWN ? src.punkVal : src.pdispVal;
            result.vt = vt;
            if (!unk) {
                result.punkVal = nullptr;
            } else if (vt == VT_UNKNOWN) {
                unk->AddRef();
                result.punkVal = unk;
            } else if (src.vt == VT_DISPATCH) {
                src.pdispVal->AddRef();
                result.pdispVal = src.pdispVal;
            } else {
                void* p = nullptr;
                if (FAILED(unk->QueryInterface(IDispatch::Iid, &p))) return DISP_E_TYPEMISMATCH;
                result.pdispVal = static_cast<IDispatch*>(p);
            }
            break;
        }
        case VT_ERROR:
            if (src.vt != VT_ERROR) return DISP_E_TYPEMISMATCH;
            // An error code owns nothing, so a plain copy is enough.
            result = src;
            break;
        default:
            // Any other target, such as VT_HRESULT or a BYREF tag, is refused before dst is
            // touched.
            return DISP_E_BADVARTYPE;
    }
    // Only now is the destination replaced; it may be the source, which is safe because every
    // owned result above is a fresh copy or a new reference.
    VariantClear(dst);
    *dst = result;
    return S_OK;
}

TVariant TVariant::I2(std::int16_t v) {
    TVariant r;
    r.vt = VT_I2;
    r.iVal = v;
    return r;
}
TVariant TVariant::I4(std::int32_t v) {
    TVariant r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
TVariant TVariant::UI4(std::uint32_t v) {
    TVariant r;
    r.vt = VT_UI4;
    r.ulVal = v;
    return r;
}
TVariant TVariant::R8(double v) {
    TVariant r;
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}
TVariant TVariant::Bool(VARIANT_BOOL v) {
    TVariant r;
    r.vt = VT_BOOL;
    r.boolVal = v;
    return r;
}
TVariant TVariant::Str(std::string_view utf8) {
    TVariant r;
    // The string is stored before the tag is set, so r never claims a string it does not hold.
    r.bstrVal = BstrFromUtf8(utf8);
    r.vt = VT_BSTR;
    return r;
}
TVariant TVariant::Null() {
    TVariant r;
    r.vt = VT_NULL;
    return r;
}
TVariant TVariant::Error(SCODE code) {
    TVariant r;
    r.vt = VT_ERROR;
    r.scode = code;
    return r;
}
TVariant TVariant::Dispatch(IDispatch* d) {
    TVariant r;
    // The added reference belongs to the returned variant and is released when it is cleared or
    // destroyed. A null pointer is stored as it is.
    if (d) d->AddRef();
    r.vt = VT_DISPATCH;
    r.pdispVal = d;
    return r;
}
TVariant TVariant::Unknown(IUnknown* u) {
    TVariant r;
    if (u) u->AddRef();
    r.vt = VT_UNKNOWN;
    r.punkVal = u;
    return r;
}

std::string VarTypeName(VARTYPE vt) {
    std::string prefix = (vt & VT_BYREF) ? "BYREF " : "";
    // The BYREF bit is named apart and masked off, so BYREF with VT_BOOL gives "BYREF BOOL", and
    // an unlisted tag such as 7 gives "VT7".
    switch (vt & ~VT_BYREF) {
        case VT_EMPTY: return prefix + "EMPTY";
        case VT_NULL: return prefix + "NULL";
        case VT_I2: return prefix + "I2";
        case VT_I4: return prefix + "I4";
        case VT_R8: return prefix + "R8";
        case VT_BSTR: return prefix + "BSTR";
        case VT_DISPATCH: return prefix + "DISPATCH";
        case VT_ERROR: return prefix + "ERROR";
        case VT_BOOL: return prefix + "BOOL";
        case VT_VARIANT: return prefix + "VARIANT";
        case VT_UNKNOWN: return prefix + "UNKNOWN";
        case VT_UI4: return prefix + "UI4";
        case VT_HRESULT: return prefix + "HRESULT";
        case VT_VOID: return prefix + "VOID";
        case VT_USERDEFINED: return prefix + "USERDEFINED";
        default: return prefix + "VT" + std::to_string(vt & ~VT_BYREF);
    }
}
