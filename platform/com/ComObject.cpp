// Object counting, factories and the task allocator.
#include "platform/com/ComObject.h"

#include <cstdlib>
#include <new>

namespace {
std::atomic<long> LiveObjects{0};
}

// Maps a zero size to 1 so that a zero-byte request that succeeds still returns a non-null
// pointer.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size ? size : 1); }
void CoTaskMemFree(void* p) { std::free(p); }

long ComLiveObjectCount() { return LiveObjects; }

// Factories pass counted = false, so they never hold their module loaded; only LockServer and live
// objects do.
TComObject::TComObject(TComModule* module, bool counted) : OwnerModule(module), Counted(counted) {
    if (Counted) ++LiveObjects;
    if (OwnerModule && Counted) OwnerModule->ObjectCreated();
}

TComObject::~TComObject() {
    if (OwnerModule && Counted) OwnerModule->ObjectDestroyed();
    if (Counted) --LiveObjects;
}

ULONG TComObject::InternalRelease() {
    // The atomic decrement gives each releaser its own result, so exactly one caller sees 0 and
    // runs FinalRelease.
    ULONG n = --RefCount;
    if (n == 0) FinalRelease();
    return n;
}

TComModule::~TComModule() {
    for (TComClassFactory* f : FactoryList) f->Release();
}

// This reference is the one that ~TComModule releases.
void TComModule::AddFactory(TComClassFactory* factory) {
    factory->AddRef();
    FactoryList.push_back(factory);
}

// A linear search in which the first factory added for a clsid wins.
TComClassFactory* TComModule::FindFactory(REFCLSID clsid) const {
    for (TComClassFactory* f : FactoryList)
        if (f->ClassInfo().Clsid == clsid) return f;
    return nullptr;
}

HRESULT TComModule::GetClassObject(REFCLSID clsid, REFIID iid, void** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    TComClassFactory* f = FindFactory(clsid);
    if (!f) return CLASS_E_CLASSNOTAVAILABLE;
    return f->QueryInterface(iid, out);
}

HRESULT TComClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return ComGuard({Info.ProgId, Info.DefaultIid}, [&]() -> HRESULT {
        // The new object starts at a count of 0. AddRef makes it 1, a successful QueryInterface 2,
        // and Release leaves 1 for the caller; on a refusal, Release drops it to 0 and deletes it.
        IUnknown* obj = Create(OwnerModule);
        // Hold a reference while asking, so a refused interface frees the object.
        obj->AddRef();
        HRESULT hr = obj->QueryInterface(iid, out);
        obj->Release();
        return hr;
    });
}

HRESULT TComClassFactory::LockServer(bool lock) {
    if (lock)
        OwnerModule.Lock();
    else
        OwnerModule.Unlock();
    return S_OK;
}
