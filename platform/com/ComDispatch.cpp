// Invoke and name lookup over a type table.
#include "platform/com/ComDispatch.h"

#include <algorithm>

// Thunks are matched to members by index. Sorted holds (id, kind, member index) ordered by id;
// stable_sort keeps declaration order among entries sharing an id, so Find returns the
// first-declared member of a kind.
TDispatchTable::TDispatchTable(const TTypeDesc& type, std::span<const TMemberThunk> thunks)
    : TypeDesc(type), Thunks(thunks) {
    if (thunks.size() != type.Members.size())
        throw std::logic_error("dispatch table: one binding per member is required");
    for (std::size_t i = 0; i < type.Members.size(); ++i)
        Sorted.push_back({type.Members[i].Id, type.Members[i].Kind, static_cast<int>(i)});
    std::stable_sort(Sorted.begin(), Sorted.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Id < b.Id; });
}

// lower_bound finds the first entry with the id, then the same-id entries are scanned for the
// kind; a property of id 5 has its get and put side by side. Returns -1 when none matches.
int TDispatchTable::Find(DISPID id, TMemberKind kind) const {
    auto it = std::lower_bound(Sorted.begin(), Sorted.end(), id,
                               [](const TEntry& e, DISPID v) { return e.Id < v; });
    for (; it != Sorted.end() && it->Id == id; ++it)
        if (it->Kind == kind) return it->Index;
    return -1;
}

namespace {
// Only ASCII letters are folded; other characters must match code for code, and the name must end
// exactly where the table name ends.
bool SameNameAsciiNoCase(const OLECHAR* name, std::string_view table) {
    std::size_t i = 0;
    for (; i < table.size(); ++i) {
        char16_t c = name[i];
        if (c == 0) return false;
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
        char t = table[i];
        if (t >= 'a' && t <= 'z') t = static_cast<char>(t - 32);
        if (c != static_cast<unsigned char>(t)) return false;
    }
    return name[i] == 0;
}
}  // namespace

HRESULT TDispatchTable::GetIDsOfNames(const OLECHAR* const* names, std::uint32_t count,
                                      DISPID* ids) const {
    // With count 0 the call succeeds even when both pointers are null.
    if ((!names || !ids) && count) return E_POINTER;
    if (count == 0) return S_OK;
    for (std::uint32_t i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const TMemberDesc* member = nullptr;
    if (names[0]) {
        for (const TMemberDesc& m : TypeDesc.Members)
            if (SameNameAsciiNoCase(names[0], m.Name)) {
                member = &m;
                break;
            }
    }
    if (!member) return DISP_E_UNKNOWNNAME;
    ids[0] = member->Id;
    HRESULT hr = S_OK;
    // Parameter names are looked up in every entry of the member (a property's value belongs
    // to its put), by their position among the caller's arguments.
    for (std::uint32_t i = 1; i < count; ++i) {
        for (const TMemberDesc& m : TypeDesc.Members) {
            // Entries of other ids are skipped, and once a name is resolved later entries of the
            // same member do not override it.
            if (m.Id != member->Id || ids[i] != DISPID_UNKNOWN) continue;
            DISPID pos = 0;
            for (const TParamDesc& p : m.Params) {
                // Retval parameters take no position, matching the argument count Invoke expects.
                if (p.Flags & pfRetval) continue;
                if (names[i] && SameNameAsciiNoCase(names[i], p.Name)) {
                    ids[i] = pos;
                    break;
                }
                ++pos;
            }
        }
        // One unresolved name makes the whole call DISP_E_UNKNOWNNAME, while the names that were
        // found keep their ids.
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TDispatchTable::Invoke(void* self, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO* excep, std::uint32_t* argErr) const {
    if (!params) return E_POINTER;
    int index = -1;
    bool isPut = false;
    // With both flags a method is tried before a getter.
    if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
        if (flags & DISPATCH_METHOD) index = Find(id, TMemberKind::Method);
        if (index < 0 && (flags & DISPATCH_PROPERTYGET)) index = Find(id, TMemberKind::PropGet);
    }
    if (index < 0 && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))) {
        // A put and a putref reach the one setter a property has.
        TMemberKind first = (flags & DISPATCH_PROPERTYPUTREF) ? TMemberKind::PropPutRef
                                                               : TMemberKind::PropPut;
        TMemberKind second = first == TMemberKind::PropPut ? TMemberKind::PropPutRef
                                                           : TMemberKind::PropPut;
        index = Find(id, first);
        if (index < 0) index = Find(id, second);
        isPut = index >= 0;
    }
    if (index < 0) return DISP_E_MEMBERNOTFOUND;
    const TMemberDesc& m = TypeDesc.Members[static_cast<std::size_t>(index)];

    // A put needs exactly one named argument, DISPID_PROPERTYPUT: none gives
    // DISP_E_PARAMNOTOPTIONAL, a wrong one DISP_E_PARAMNOTFOUND. The value itself is counted in
    // cArgs.
    if (isPut) {
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
            params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return params->cNamedArgs == 0 ? DISP_E_PARAMNOTOPTIONAL : DISP_E_PARAMNOTFOUND;
    } else if (params->cNamedArgs) {
        return DISP_E_NONAMEDARGS;
    }
    std::size_t wanted = InputParamCount(m);
    // The count must match exactly; parameters are never optional here.
    if (params->cArgs != wanted) return DISP_E_BADPARAMCOUNT;
    if (wanted && !params->rgvarg) return E_POINTER;

    // Arguments arrive last first; the member takes them in declaration order.
    VARIANT local[4];
    std::vector<VARIANT> heap;
    VARIANT* args = local;
    // Up to four arguments use the stack array; more move to the vector.
    if (wanted > 4) {
        heap.resize(wanted);
        args = heap.data();
    }
    std::size_t made = 0;
    // Only the first made arguments were converted; byref ones are the caller's storage and are
    // not cleared.
    auto clearArgs = [&] {
        for (std::size_t i = 0; i < made; ++i)
            if (!(args[i].vt & VT_BYREF)) VariantClear(&args[i]);
    };
    std::size_t pos = 0;
    for (const TParamDesc& p : m.Params) {
        if (p.Flags & pfRetval) continue;
        // With cArgs 3, position 0 reads slot 2 and position 2 reads slot 0; on failure argErr
        // gets this rgvarg index.
        std::uint32_t slot = params->cArgs - 1 - static_cast<std::uint32_t>(pos);
        const VARIANT& src = params->rgvarg[slot];
        HRESULT hr = S_OK;
        if (p.Type.Vt & VT_BYREF) {
            // An in-out parameter works on the caller's own storage.
            if (src.vt != p.Type.Vt)
                hr = DISP_E_TYPEMISMATCH;
            else
                args[pos] = src;
        } else {
            VARTYPE target = p.Type.Vt;
            VariantInit(&args[pos]);
            // A colour passed as VT_I4 is taken as the same 32 bits unsigned: lVal -1 becomes
            // 0xFFFFFFFF without a range check.
            if (p.Type.Name == "OLE_COLOR" && src.vt == VT_I4) {
                // A colour given as a signed 32-bit value keeps its bits.
                args[pos].vt = VT_UI4;
                args[pos].ulVal = static_cast<std::uint32_t>(src.lVal);
            } else {
                hr = VariantChangeType(&args[pos], &src, target);
            }
        }
        if (FAILED(hr)) {
            clearArgs();
            if (argErr) *argErr = slot;
            return hr;
        }
        ++made;
        ++pos;
    }

    // The thunk receives the converted arguments in declaration order; they are cleared right
    // after it returns.
    HRESULT hr = Thunks[static_cast<std::size_t>(index)](self, m, args, result);
    clearArgs();
    if (hr == DISP_E_TYPEMISMATCH) {
        // A binding refused an argument (an object without the wanted interface); members
        // themselves never answer this code, their guards give E_UNEXPECTED or an OLE code.
        if (argErr) *argErr = 0;
        return hr;
    }
    // A member's failure code goes into EXCEPINFO when one is given; the caller always sees
    // DISP_E_EXCEPTION.
    if (FAILED(hr)) {
        if (excep) FillExcepInfo(*excep, hr);
        return DISP_E_EXCEPTION;
    }
    // Success codes such as S_FALSE pass through unchanged.
    return hr;
}
