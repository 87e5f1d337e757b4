// The per-thread error slot and the exception-to-HRESULT boundary.
#include "platform/com/ComError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/com/ComObject.h"

namespace {

// Immutable IErrorInfo over a copy of a TErrorDescription; each getter converts the stored UTF-8
// text to a new BSTR on every call, and the help file is always empty.
class TErrorInfo final : public TComImpl<IErrorInfo> {
public:
    explicit TErrorInfo(const TErrorDescription& d) : TComImpl(nullptr), D(d) {}
    const TErrorDescription& Data() const { return D; }

    HRESULT GetGUID(GUID* out) override {
        if (!out) return E_POINTER;
        *out = D.Iid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return Str(D.Source, out); }
    HRESULT GetDescription(BSTR* out) override { return Str(D.Description, out); }
    HRESULT GetHelpFile(BSTR* out) override { return Str({}, out); }
    HRESULT GetHelpContext(std::uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = D.HelpContext;
        return S_OK;
    }

private:
    // The output is cleared first, so a failed conversion leaves null; ComGuard with an empty
    // source turns a thrown conversion error into an HRESULT, and this also replaces the thread's
    // error information.
    static HRESULT Str(const std::string& s, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return ComGuard({}, [&] { *out = BstrFromUtf8(s); });
    }
    TErrorDescription D;
};

// The slot holds one reference; it is released when the thread ends.
struct TErrorSlot {
    IErrorInfo* Info = nullptr;
    ~TErrorSlot() {
        if (Info) Info->Release();
    }
};
// Each thread has its own slot; at thread exit the destructor releases whatever is still held.
thread_local TErrorSlot ThreadError;

}  // namespace

// AddRef comes before releasing the old object, so setting the object already in the slot never
// drops it to zero; the reserved value is ignored.
HRESULT SetErrorInfo(std::uint32_t, IErrorInfo* info) {
    if (info) info->AddRef();
    IErrorInfo* old = ThreadError.Info;
    ThreadError.Info = info;
    if (old) old->Release();
    return S_OK;
}

// The slot's reference moves to the caller without an AddRef, so the caller must Release it; the
// slot is empty afterwards.
HRESULT GetErrorInfo(std::uint32_t, IErrorInfo** out) {
    if (!out) return E_POINTER;
    *out = ThreadError.Info;
    ThreadError.Info = nullptr;
    return *out ? S_OK : S_FALSE;
}

// Example: with size 8 and a description of 14 characters, n = min(7, 14) = 7, seven bytes and a
// NUL are written, and 14 is returned, so a result of at least size means the text was cut.
std::size_t ComTakeErrorDescription(char* buffer, std::size_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    TErrorDescription d;
    try {
        if (!PeekThreadError(d)) return 0;
    } catch (...) {
        // A C entry point: nothing leaves it; the slot is emptied all the same.
    }
    // The slot is emptied even when reading it threw, so a stale error never outlives this call.
    SetErrorInfo(0, nullptr);
    if (buffer && size > 0) {
        const std::size_t n = std::min(size - 1, d.Description.size());
        std::memcpy(buffer, d.Description.data(), n);
        buffer[n] = '\0';
    }
    return d.Description.size();
}

IErrorInfo* CreateErrorInfo(const TErrorDescription& d) {
    auto* e = new TErrorInfo(d);
    e->AddRef();
    return e;
}

// The slot keeps its reference; neither a copy nor a release happens here.
bool PeekThreadError(TErrorDescription& out) {
    IErrorInfo* info = ThreadError.Info;
    if (!info) return false;
    // Our own objects are read directly; a foreign one through its interface.
    if (auto* own = dynamic_cast<TErrorInfo*>(info)) {
        out = own->Data();
        return true;
    }
    TBStr desc, src;
    info->GetDescription(desc.Out());
    info->GetSource(src.Out());
    info->GetGUID(&out.Iid);
    info->GetHelpContext(&out.HelpContext);
    out.Description = desc.Utf8();
    out.Source = src.Utf8();
    return true;
}

// ClearExcepInfo frees the old strings, so the record must start zeroed or hold strings it owns;
// scode is set even when the slot is empty.
void FillExcepInfo(EXCEPINFO& e, HRESULT code) {
    ClearExcepInfo(e);
    e.scode = code;
    TErrorDescription d;
    if (PeekThreadError(d)) {
        e.bstrDescription = BstrFromUtf8(d.Description);
        e.bstrSource = BstrFromUtf8(d.Source);
        e.dwHelpContext = d.HelpContext;
    }
}

void ClearExcepInfo(EXCEPINFO& e) {
    SysFreeString(e.bstrSource);
    SysFreeString(e.bstrDescription);
    SysFreeString(e.bstrHelpFile);
    e = EXCEPINFO{};
}

std::string HResultText(HRESULT hr) {
    // "0x" plus eight hex digits plus the NUL takes 11 bytes, which fits.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

// The slot is only peeked, so the description stays set for later readers; an empty description
// falls back to the code's text.
void OleCheck(HRESULT hr) {
    if (SUCCEEDED(hr)) return;
    TErrorDescription d;
    std::string message = PeekThreadError(d) && !d.Description.empty()
                              ? d.Description
                              : "OLE error " + HResultText(hr);
    throw EOleSysError(hr, message);
}

// Codes that are not negative map to E_UNEXPECTED, so an EOleSysError thrown with S_FALSE can
// never report success.
HRESULT ExceptionToHResult() noexcept {
    try {
        throw;
    } catch (const EOleSysError& e) {
        return e.ErrorCode < 0 ? e.ErrorCode : E_UNEXPECTED;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT HandleComException(const TErrorSource& source) noexcept {
    HRESULT code = E_UNEXPECTED;
    TErrorDescription d;
    d.Source = std::string(source.ProgId);
    d.Iid = source.Iid;
    try {
        throw;
    } catch (const EOleSysError& e) {
        code = e.ErrorCode < 0 ? e.ErrorCode : E_UNEXPECTED;
        d.Description = e.what();
        d.HelpContext = e.HelpContext;
    } catch (const std::exception& e) {
        d.Description = e.what();
    } catch (...) {
        d.Description = "Unknown error";
    }
    // After SetErrorInfo takes its own reference, Release drops the creation reference, leaving
    // the slot as the only owner.
    try {
        IErrorInfo* info = CreateErrorInfo(d);
        SetErrorInfo(0, info);
        info->Release();
    } catch (...) {
        // Out of memory while reporting: the code alone still reaches the caller.
    }
    return code;
}
