// The inner option object of an automation wrapper: owned when the wrapper was made through its
// factory (fresh, with the defaults), borrowed from a control otherwise. A borrowed object is
// dropped when its control goes, and every later use then fails with RPC_E_DISCONNECTED.
#pragma once

#include "platform/com/ComError.h"

template <class T>
class TznInnerObject {
public:
    TznInnerObject() = default;
    TznInnerObject(const TznInnerObject&) = delete;
    TznInnerObject& operator=(const TznInnerObject&) = delete;
    ~TznInnerObject() { Reset(nullptr, false); }

    // Takes fresh over; made by the caller first, so a failed make leaves the old one in place.
    void Own(T* fresh) { Reset(fresh, true); }
    // Frees an owned object, then borrows inner (nullptr detaches).
    void Borrow(T* inner) { Reset(inner, false); }

    T* Get() const { return FInner; }
    bool Owns() const { return FOwns; }
    // The object, or RPC_E_DISCONNECTED with goneMessage once detached.
    T& Require(const char* goneMessage) const {
        if (!FInner) throw EOleSysError(RPC_E_DISCONNECTED, goneMessage);
        return *FInner;
    }

private:
    void Reset(T* object, bool owns) {
        if (FOwns) delete FInner;
        FInner = object;
        FOwns = owns;
    }

    T* FInner = nullptr;
    bool FOwns = false;
};
