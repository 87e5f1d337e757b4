// The interfaces of the COM-style runtime. Each is an abstract class of pure virtual
// functions only: no data, no virtual destructor (an object deletes itself in Release), so an
// interface pointer means the same thing in every module that sees this header. The
// identifiers are the well-known ones where hosts know them; the shapes are ours, reduced to
// what the control, its host and the registration tool call.
#pragma once

#include <cstdint>

#include "platform/com/ComBase.h"
#include "platform/com/ComString.h"
#include "platform/com/ComVariant.h"

class QWidget;
struct TTypeDesc;
struct TMemberDesc;

struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;  // arguments, last first (COM order)
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

// The exception record Invoke fills when a member fails (DISP_E_EXCEPTION).
struct EXCEPINFO {
    std::uint16_t wCode = 0;
    BSTR bstrSource = nullptr;
    BSTR bstrDescription = nullptr;
    BSTR bstrHelpFile = nullptr;
    std::uint32_t dwHelpContext = 0;
    SCODE scode = S_OK;
};
// Frees the strings of a record and empties it.
void ClearExcepInfo(EXCEPINFO& e);

struct IUnknown {
    using Base = void;
    static constexpr IID Iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Type information of one type of a type table: the table entries themselves, which are
// static constants and outlive every object that hands them out.
struct ITypeInfo : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{6A3C1D0E-7F55-4E1B-9C1A-2B7F30D5E901}");
    virtual HRESULT GetTypeDesc(const TTypeDesc** out) = 0;
    virtual HRESULT GetMemberCount(std::uint32_t* out) = 0;
    virtual HRESULT GetMemberDesc(std::uint32_t index, const TMemberDesc** out) = 0;

protected:
    ~ITypeInfo() = default;
};

struct IDispatch : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** out) = 0;
    // Unknown names get DISPID_UNKNOWN and the call DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, std::uint32_t count,
                                  LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags,
                           DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                           std::uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

struct ISupportErrorInfo : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BD119}");
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

struct IErrorInfo : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BD119}");
    virtual HRESULT GetGUID(GUID* out) = 0;
    virtual HRESULT GetSource(BSTR* out) = 0;
    virtual HRESULT GetDescription(BSTR* out) = 0;
    virtual HRESULT GetHelpFile(BSTR* out) = 0;
    virtual HRESULT GetHelpContext(std::uint32_t* out) = 0;

protected:
    ~IErrorInfo() = default;
};

struct IClassFactory : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

struct IErrorLog : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{3127CA40-446E-11CE-8135-00AA004BB851}");
    virtual HRESULT AddError(const OLECHAR* propertyName, EXCEPINFO* info) = 0;

protected:
    ~IErrorLog() = default;
};

struct IPropertyBag : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
    // var->vt on entry is the wanted type (VT_EMPTY: as stored).
    virtual HRESULT Read(const OLECHAR* name, VARIANT* var, IErrorLog* log) = 0;
    virtual HRESULT Write(const OLECHAR* name, VARIANT* var) = 0;

protected:
    ~IPropertyBag() = default;
};

struct IPersist : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{0000010C-0000-0000-C000-000000000046}");
    virtual HRESULT GetClassID(CLSID* out) = 0;

protected:
    ~IPersist() = default;
};

struct IPersistPropertyBag : IPersist {
    using Base = IPersist;
    static constexpr IID Iid = MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAll) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

struct IConnectionPoint;

struct IConnectionPointContainer : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");
    // CONNECT_E_NOCONNECTION when the object has no source of that interface.
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** out) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

struct IConnectionPoint : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{B196B286-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetConnectionInterface(IID* out) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** out) = 0;
    // CONNECT_E_ADVISELIMIT when the point takes no further sink.
    virtual HRESULT Advise(IUnknown* sink, std::uint32_t* cookie) = 0;
    // CONNECT_E_NOCONNECTION for a cookie that is not connected.
    virtual HRESULT Unadvise(std::uint32_t cookie) = 0;

protected:
    ~IConnectionPoint() = default;
};

enum : std::uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct IStream : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{0000000C-0000-0000-C000-000000000046}");
    virtual HRESULT Read(void* buffer, std::uint32_t size, std::uint32_t* read) = 0;
    virtual HRESULT Write(const void* buffer, std::uint32_t size, std::uint32_t* written) = 0;
    virtual HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t* position) = 0;

protected:
    ~IStream() = default;
};

enum : std::uint32_t {
    STGM_READ = 0x0,
    STGM_WRITE = 0x1,
    STGM_READWRITE = 0x2,
    STGM_SHARE_EXCLUSIVE = 0x10,
    STGM_CREATE = 0x1000,
};

struct IStorage : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{0000000B-0000-0000-C000-000000000046}");
    virtual HRESULT CreateStream(const OLECHAR* name, std::uint32_t mode, IStream** out) = 0;
    virtual HRESULT OpenStream(const OLECHAR* name, std::uint32_t mode, IStream** out) = 0;

protected:
    ~IStorage() = default;
};

struct IPersistStreamInit : IPersist {
    using Base = IPersist;
    static constexpr IID Iid = MakeGuid("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, bool clearDirty) = 0;
    virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;
    virtual HRESULT InitNew() = 0;

protected:
    ~IPersistStreamInit() = default;
};

struct IPersistStorage : IPersist {
    using Base = IPersist;
    static constexpr IID Iid = MakeGuid("{0000010A-0000-0000-C000-000000000046}");
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT InitNew(IStorage* storage) = 0;
    virtual HRESULT Load(IStorage* storage) = 0;
    virtual HRESULT Save(IStorage* storage, bool sameAsLoad) = 0;
    virtual HRESULT SaveCompleted(IStorage* storage) = 0;
    virtual HRESULT HandsOffStorage() = 0;

protected:
    ~IPersistStorage() = default;
};

// A counted array of GUIDs whose elements the callee allocates with CoTaskMemAlloc.
struct CAUUID {
    std::uint32_t cElems = 0;
    GUID* pElems = nullptr;
};

struct ISpecifyPropertyPages : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{B196B28B-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT GetPages(CAUUID* pages) = 0;

protected:
    ~ISpecifyPropertyPages() = default;
};

enum : std::uint32_t { PROPPAGESTATUS_DIRTY = 0x1, PROPPAGESTATUS_VALIDATE = 0x2 };

struct IPropertyPageSite : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT OnStatusChange(std::uint32_t flags) = 0;
    virtual HRESULT GetLocaleID(LCID* out) = 0;

protected:
    ~IPropertyPageSite() = default;
};

struct IPropertyPage : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    // Builds the page's widgets inside the frame's parent widget.
    virtual HRESULT Activate(QWidget* parent) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(BSTR* title, std::int32_t* width, std::int32_t* height) = 0;
    virtual HRESULT SetObjects(std::uint32_t count, IUnknown* const* objects) = 0;
    virtual HRESULT Show(bool visible) = 0;
    // S_OK when dirty, S_FALSE when not.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;

protected:
    ~IPropertyPage() = default;
};

struct IOleEmbeddingSite;

// The control side of embedding, standing for the OLE control interfaces: the host sets
// its site, asks the status bits, runs verbs and places the control into its own widget.
struct IOleEmbeddedControl : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{3E0B8C52-1D7A-4F93-A6B4-58C2E7F0D113}");
    virtual HRESULT SetSite(IOleEmbeddingSite* site) = 0;
    virtual HRESULT GetMiscStatus(std::uint32_t* status) = 0;
    virtual HRESULT DoVerb(std::int32_t verb) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT EmbedInto(QWidget* parent) = 0;

protected:
    ~IOleEmbeddedControl() = default;
};

// The host side of embedding.
struct IOleEmbeddingSite : IUnknown {
    using Base = IUnknown;
    static constexpr IID Iid = MakeGuid("{9C7D2E41-6B08-4A5F-8E13-D4A6B9F2C075}");
    // E_NOTIMPL when the host has no property frame of its own.
    virtual HRESULT ShowPropertyFrame() = 0;

protected:
    ~IOleEmbeddingSite() = default;
};

// Counted reference to an interface.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Adds a reference to p.
    explicit ComPtr(T* p) : P(p) {
        if (P) P->AddRef();
    }
    ComPtr(const ComPtr& o) : ComPtr(o.P) {}
    ComPtr(ComPtr&& o) noexcept : P(o.P) { o.P = nullptr; }
    ~ComPtr() { Reset(); }
    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    // Takes over a reference the caller already holds.
    static ComPtr Attach(T* p) {
        ComPtr r;
        r.P = p;
        return r;
    }
    T* Detach() {
        T* p = P;
        P = nullptr;
        return p;
    }
    void Reset() {
        if (P) {
            T* p = P;
            P = nullptr;
            p->Release();
        }
    }
    void Swap(ComPtr& o) noexcept {
        T* t = P;
        P = o.P;
        o.P = t;
    }
    T* Get() const { return P; }
    T* operator->() const { return P; }
    explicit operator bool() const { return P != nullptr; }
    // Releases the current pointer and hands out the slot for an output argument.
    T** Out() {
        Reset();
        return &P;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

    template <class U>
    HRESULT As(ComPtr<U>& out) const {
        if (!P) return E_POINTER;
        return P->QueryInterface(U::Iid, out.OutVoid());
    }

private:
    T* P = nullptr;
};
