// Server machinery: reference-counted objects that belong to a module, the module's counts
// of live objects and locks (the rule of DllCanUnloadNow), the one-thread apartment (an object
// answers only on the thread that made it), and class factories.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/ComInterfaces.h"

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* p);

class TComClassFactory;

// One in-process server: its live objects, its server locks and its class factories.
class TComModule {
public:
    TComModule() = default;
    // Releases the module's references to its factories.
    ~TComModule();
    TComModule(const TComModule&) = delete;
    TComModule& operator=(const TComModule&) = delete;

    void ObjectCreated() { ++Objects; }
    void ObjectDestroyed() { --Objects; }
    void Lock() { ++Locks; }
    void Unlock() { --Locks; }
    long ObjectCount() const { return Objects; }
    long LockCount() const { return Locks; }
    // S_OK when no object and no lock remain, else S_FALSE.
    HRESULT CanUnloadNow() const { return Objects == 0 && Locks == 0 ? S_OK : S_FALSE; }

    // The module keeps the factory (one reference) for as long as it is loaded.
    void AddFactory(TComClassFactory* factory);
    const std::vector<TComClassFactory*>& Factories() const { return FactoryList; }
    TComClassFactory* FindFactory(REFCLSID clsid) const;
    // The class object for clsid; CLASS_E_CLASSNOTAVAILABLE when the module has none.
    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) const;

private:
    std::atomic<long> Objects{0};
    std::atomic<long> Locks{0};
    std::vector<TComClassFactory*> FactoryList;
};

// Test hook: objects of every module alive in the process (factories excluded).
long ComLiveObjectCount();

// Non-interface base of every object: counts references, deletes itself on the last Release,
// counts as an object of its module while alive, and remembers the thread that made it.
class TComObject {
public:
    // module null: an object of the runtime itself, counted only by the test hook.
    explicit TComObject(TComModule* module, bool counted = true);
    virtual ~TComObject();
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    ULONG InternalAddRef() { return ++RefCount; }
    ULONG InternalRelease();
    bool OnOwnerThread() const { return std::this_thread::get_id() == OwnerThread; }
    TComModule* Module() const { return OwnerModule; }

protected:
    // Runs when the last reference goes, on whatever thread released it: deletes the object.
    // An object whose parts belong to its owner thread hands the deletion over instead.
    virtual void FinalRelease() { delete this; }

private:
    std::atomic<ULONG> RefCount{0};
    TComModule* OwnerModule;
    bool Counted;
    std::thread::id OwnerThread = std::this_thread::get_id();
};

namespace com_detail {
// Finds iid along one interface's chain of bases (IUnknown excluded).
template <class Itf, class Self>
void* FindInChain(Self* self, REFIID iid) {
    if constexpr (std::is_same_v<Itf, IUnknown>) {
        return nullptr;
    } else {
        if (iid == Itf::Iid) return static_cast<Itf*>(self);
        return FindInChain<typename Itf::Base>(static_cast<Itf*>(self), iid);
    }
}
}  // namespace com_detail

// IUnknown for an object implementing the listed interfaces: QueryInterface answers each
// interface and its bases; IUnknown is the first interface's.
template <class First, class... Rest>
class TComImpl : public TComObject, public First, public Rest... {
public:
    using TComObject::TComObject;

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = Find(iid);
        if (!*out) return E_NOINTERFACE;
        InternalAddRef();
        return S_OK;
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }

    IUnknown* Identity() { return static_cast<First*>(this); }

protected:
    // Answers the listed interfaces; an override may add more and call this.
    virtual void* Find(REFIID iid) {
        if (iid == IUnknown::Iid) return Identity();
        void* p = com_detail::FindInChain<First>(this, iid);
        ((p = p ? p : com_detail::FindInChain<Rest>(this, iid)), ...);
        return p;
    }
};

enum class TInstancing { Internal, SingleInstance, MultipleInstances };

// What a module declares about one of its classes, for its factory and its registration.
struct TComClassInfo {
    CLSID Clsid;
    std::string_view ClassName;  // the class's name in the type library
    std::string_view ProgId;     // empty: none
    std::string_view Description;
    IID DefaultIid;
    TInstancing Instancing;
    bool DescribedByTypeLibrary;
    // Controls only: their registry entries (MiscStatus, ToolboxBitmap32, Control, Verb).
    bool IsControl = false;
    std::uint32_t MiscStatus = 0;
    int ToolboxBitmap = 0;
    std::span<const std::string_view> Verbs = {};  // verb number = index
};

// A factory: makes a new object of its class for CreateInstance and holds the server lock.
class TComClassFactory final : public TComImpl<IClassFactory> {
public:
    // Makes a new object (no reference held yet by anyone) for the module.
    using TCreator = IUnknown* (*)(TComModule& module);

    TComClassFactory(TComModule& module, const TComClassInfo& info, TCreator create)
        : TComImpl(nullptr, false), OwnerModule(module), Info(info), Create(create) {}

    const TComClassInfo& ClassInfo() const { return Info; }

    // Aggregation is not supported: an outer object gives CLASS_E_NOAGGREGATION.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    HRESULT LockServer(bool lock) override;

private:
    TComModule& OwnerModule;
    TComClassInfo Info;
    TCreator Create;
};
