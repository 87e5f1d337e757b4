// Errors at the automation boundary: the exception types that carry an OLE code or ask for a
// silent abort, the per-thread error information slot, and the one guard that turns any C++
// exception into an HRESULT with error information. No exception may leave an interface
// method, an export or a destructor; the guard is the catch-all every entry point uses.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/com/ComInterfaces.h"

// An error that carries its own OLE code (kept when negative) and a help context.
class EOleSysError : public std::runtime_error {
public:
    EOleSysError(HRESULT code, const std::string& message, std::uint32_t helpContext = 0)
        : std::runtime_error(message), ErrorCode(code), HelpContext(helpContext) {}
    HRESULT ErrorCode;
    std::uint32_t HelpContext;
};

// The class library's silent abort: ends an operation without a message (a bag load turns
// it into E_FAIL).
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

// Raises EOleSysError for a failed code, with the thread's error description when one is
// set (else a generic text naming the code). A success code returns.
void OleCheck(HRESULT hr);

// The code of the exception being handled: an EOleSysError's negative code, else
// E_UNEXPECTED. Call only inside a catch block.
HRESULT ExceptionToHResult() noexcept;

// Per-thread error information, as IErrorInfo objects. Set replaces (null clears); Get hands
// the current one to the caller and empties the slot (S_FALSE when there is none).
HRESULT SetErrorInfo(std::uint32_t reserved, IErrorInfo* info);
HRESULT GetErrorInfo(std::uint32_t reserved, IErrorInfo** out);

struct TErrorDescription {
    std::string Description;
    std::string Source;
    GUID Iid;
    std::uint32_t HelpContext = 0;
};
// A new error object (one reference) holding the description.
IErrorInfo* CreateErrorInfo(const TErrorDescription& d);
// Reads the thread's error information without taking it; false when the slot is empty.
bool PeekThreadError(TErrorDescription& out);
// Fills an exception record from the thread's error information (strings are new BSTRs).
void FillExcepInfo(EXCEPINFO& e, HRESULT code);
// For a program that loads a module without linking this library (the registration tool looks
// it up through the module it loaded): takes the thread's error information, emptying the
// slot, and copies its description into buffer, cut to fit and ended by a NUL. Returns the
// length of the whole description, 0 when there was none.
extern "C" __attribute__((visibility("default"))) std::size_t ComTakeErrorDescription(
    char* buffer, std::size_t size);
// Hex text of a code ("0x80020009"), for messages.
std::string HResultText(HRESULT hr);

// Where errors raised inside a class's members come from: its program identifier and its
// default interface.
struct TErrorSource {
    std::string_view ProgId;
    IID Iid;
};

// Handles the exception in flight: computes the code, sets the thread's error information
// (description = message, source, interface, help context). Call only inside a catch block.
HRESULT HandleComException(const TErrorSource& source) noexcept;

// Runs body; any exception becomes an HRESULT with error information. body may return void
// or an HRESULT.
template <class F>
HRESULT ComGuard(const TErrorSource& source, F&& body) noexcept {
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return S_OK;
        } else {
            return body();
        }
    } catch (...) {
        return HandleComException(source);
    }
}
