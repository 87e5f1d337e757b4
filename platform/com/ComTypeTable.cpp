// Queries over the type tables, the IDL-like dump and the type-information object.
#include "platform/com/ComTypeTable.h"

#include <cstdio>
#include <vector>

#include "platform/com/ComObject.h"

// Counts the parameters a caller passes; a retval parameter is the result slot, not an argument.
std::size_t InputParamCount(const TMemberDesc& m) {
    std::size_t n = 0;
    for (const TParamDesc& p : m.Params)
        if (!(p.Flags & pfRetval)) ++n;
    return n;
}

// The first retval parameter gives the result, with its VT_BYREF dropped because the slot is a
// pointer to the value; no retval gives an empty reference.
TTypeRef ReturnType(const TMemberDesc& m) {
    for (const TParamDesc& p : m.Params)
        if (p.Flags & pfRetval)
            return {static_cast<VARTYPE>(p.Type.Vt & ~VT_BYREF), p.Type.Name};
    return {};
}

// Exact, case-sensitive comparison; the first type with the name wins.
const TTypeDesc* FindType(const TTypeLibDesc& lib, std::string_view name) {
    for (const TTypeDesc& t : lib.Types)
        if (t.Name == name) return &t;
    return nullptr;
}

namespace {
// Example: members get Name id 1, put id 1 and get Count id 2 give only Name, since Count has no
// put or putref with its id. Each id appears once, in the order of its first propget and under
// that propget's name; the scan is quadratic in the member count.
template <class Members>
std::vector<TPropertyRef> CollectReadWrite(std::size_t count, Members member) {
    std::vector<TPropertyRef> out;
    for (std::size_t i = 0; i < count; ++i) {
        const TMemberDesc& g = member(i);
        if (g.Kind != TMemberKind::PropGet) continue;
        bool seen = false;
        for (const TPropertyRef& r : out) seen = seen || r.Id == g.Id;
        if (seen) continue;
        bool writable = false;
        for (std::size_t k = 0; k < count && !writable; ++k) {
            const TMemberDesc& p = member(k);
            writable = p.Id == g.Id &&
                       (p.Kind == TMemberKind::PropPut || p.Kind == TMemberKind::PropPutRef);
        }
        if (writable) out.push_back({g.Name, g.Id});
    }
    return out;
}
}  // namespace

std::vector<TPropertyRef> ReadWriteProperties(const TTypeDesc& type) {
    return CollectReadWrite(type.Members.size(),
                            [&](std::size_t i) -> const TMemberDesc& { return type.Members[i]; });
}

// Reads every member description through the interface first, each call checked by OleCheck, then
// runs the same collection over the pointers.
std::vector<TPropertyRef> ReadWriteProperties(ITypeInfo* info) {
    std::uint32_t count = 0;
    OleCheck(info->GetMemberCount(&count));
    std::vector<const TMemberDesc*> members(count);
    for (std::uint32_t i = 0; i < count; ++i) OleCheck(info->GetMemberDesc(i, &members[i]));
    return CollectReadWrite(count, [&](std::size_t i) -> const TMemberDesc& { return *members[i]; });
}

std::string TypeLibVersionText(const TTypeLibDesc& lib) {
    return std::to_string(lib.Major) + "." + std::to_string(lib.Minor);
}

// Named types print their name, with a * for interface pointers; VT_BYREF adds one more *, so a
// by-reference dispatch type named Font gives Font** and a by-reference VT_I4 gives long*.
std::string TypeRefText(const TTypeRef& t) {
    VARTYPE base = static_cast<VARTYPE>(t.Vt & ~VT_BYREF);
    std::string s;
    if (!t.Name.empty()) {
        s = std::string(t.Name);
        if (base == VT_DISPATCH || base == VT_UNKNOWN) s += "*";
    } else {
        switch (base) {
            case VT_I2: s = "short"; break;
            case VT_I4: s = "long"; break;
            case VT_UI4: s = "unsigned long"; break;
            case VT_R8: s = "double"; break;
            case VT_BOOL: s = "VARIANT_BOOL"; break;
            case VT_BSTR: s = "BSTR"; break;
            case VT_DISPATCH: s = "IDispatch*"; break;
            case VT_UNKNOWN: s = "IUnknown*"; break;
            case VT_VARIANT: s = "VARIANT"; break;
            case VT_HRESULT: s = "HRESULT"; break;
            case VT_VOID: s = "void"; break;
            // Types without an IDL keyword here fall back to VarTypeName.
            default: s = VarTypeName(base); break;
        }
    }
    if (t.Vt & VT_BYREF) s += "*";
    return s;
}

namespace {

// Negative ids print as signed decimal, others as eight hex digits: 5 gives 0x00000005 and -4
// gives -4.
std::string IdText(DISPID id) {
    char buf[32];
    if (id < 0)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(id));
    else
        std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(id));
    return buf;
}

std::string Quoted(std::string_view s) {
    // Appended piece by piece: GCC's optimiser warns falsely about "\"" + s + "\"".
    std::string q;
    q.reserve(s.size() + 2);
    q.push_back('"');
    q.append(s);
    q.push_back('"');
    return q;
}

// Drops the first and last characters of GuidToString's text so it fits inside uuid(...).
std::string Uuid(const GUID& g) {
    std::string s = GuidToString(g);
    return s.substr(1, s.size() - 2);
}

// Every set flag is written as ", name", since the result follows uuid(...) inside the same
// attribute brackets; no flags give an empty string.
std::string Flags(std::uint32_t f) {
    std::string s;
    auto add = [&](std::uint32_t bit, const char* name) {
        if (f & bit) s += std::string(", ") + name;
    };
    add(tfDual, "dual");
    add(tfOleAutomation, "oleautomation");
    add(tfDispatchable, "dispatchable");
    add(tfControl, "control");
    add(tfCanCreate, "cancreate");
    add(tfAggregatable, "aggregatable");
    return s;
}

const char* KindAttr(TMemberKind k) {
    switch (k) {
        case TMemberKind::Method: return "";
        case TMemberKind::PropGet: return ", propget";
        case TMemberKind::PropPut: return ", propput";
        case TMemberKind::PropPutRef: return ", propputref";
    }
    return "";
}

std::string ParamText(const TParamDesc& p) {
    std::string attrs;
    // Only the first attribute goes in without a leading comma; a parameter without flags prints
    // as "[] type name".
    auto add = [&](const char* a) { attrs += attrs.empty() ? a : std::string(", ") + a; };
    if (p.Flags & pfIn) add("in");
    if (p.Flags & pfOut) add("out");
    if (p.Flags & pfRetval) add("retval");
    return "[" + attrs + "] " + TypeRefText(p.Type) + " " + std::string(p.Name);
}

}  // namespace

// The library's attribute line comes first, then its imports, then each type in table order with
// its own attribute line and body.
std::string DumpTypeLibrary(const TTypeLibDesc& lib) {
    std::string out;
    char buf[64];
    // The locale is printed in hex without padding.
    std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(lib.Locale));
    out += "[uuid(" + Uuid(lib.Guid) + "), version(" + TypeLibVersionText(lib) + "), lcid(" +
           buf + "), helpstring(" + Quoted(lib.Help) + ")]\n";
    out += "library " + std::string(lib.Name) + "\n{\n";
    for (std::string_view imp : lib.Imports) out += "  importlib(" + Quoted(imp) + ");\n";
    for (const TTypeDesc& t : lib.Types) {
        out += "\n  [uuid(" + Uuid(t.Guid) + ")" + Flags(t.Flags);
        if (!t.Help.empty()) out += ", helpstring(" + Quoted(t.Help) + ")";
        out += "]\n";
        switch (t.Kind) {
            case TTypeKind::Interface:
            case TTypeKind::DispInterface: {
                bool disp = t.Kind == TTypeKind::DispInterface;
                out += std::string(disp ? "  dispinterface " : "  interface ") +
                       std::string(t.Name);
                if (!t.Parent.empty()) out += " : " + std::string(t.Parent);
                out += "\n  {\n";
                for (const TMemberDesc& m : t.Members) {
                    out += "    [id(" + IdText(m.Id) + ")" + KindAttr(m.Kind);
                    if (!m.Help.empty()) out += ", helpstring(" + Quoted(m.Help) + ")";
                    // The printed result is m.Result as stored, not the retval parameter that
                    // ReturnType derives.
                    out += "] " + TypeRefText(m.Result) + " " + std::string(m.Name) + "(";
                    for (std::size_t i = 0; i < m.Params.size(); ++i) {
                        if (i) out += ", ";
                        out += ParamText(m.Params[i]);
                    }
                    out += ");\n";
                }
                out += "  };\n";
                break;
            }
            case TTypeKind::CoClass:
                out += "  coclass " + std::string(t.Name) + "\n  {\n";
                for (const TImplementedDesc& i : t.Implements) {
                    std::string attrs;
                    if (i.Default) attrs = "default";
                    // Default and source combine as "[default, source]"; source entries are
                    // printed as dispinterfaces and the others as interfaces.
                    if (i.Source) attrs += attrs.empty() ? "source" : ", source";
                    out += "    " + (attrs.empty() ? std::string() : "[" + attrs + "] ") +
                           (i.Source ? "dispinterface " : "interface ") +
                           std::string(i.Interface) + ";\n";
                }
                out += "  };\n";
                break;
            case TTypeKind::Enum:
                out += "  enum " + std::string(t.Name) + "\n  {\n";
                for (std::size_t i = 0; i < t.Values.size(); ++i) {
                    // Every value but the last gets a trailing comma.
                    out += "    " + std::string(t.Values[i].Name) + " = " +
                           std::to_string(t.Values[i].Value) +
                           (i + 1 < t.Values.size() ? ",\n" : "\n");
                }
                out += "  };\n";
                break;
        }
    }
    out += "};\n";
    return out;
}

namespace {
// Exposes one type description through ITypeInfo; it holds a reference to it, so the description
// must outlive the object and every pointer handed out from it.
class TTableTypeInfo final : public TComImpl<ITypeInfo> {
public:
    explicit TTableTypeInfo(const TTypeDesc& t) : TComImpl(nullptr), Type(t) {}
    HRESULT GetTypeDesc(const TTypeDesc** out) override {
        if (!out) return E_POINTER;
        *out = &Type;
        return S_OK;
    }
    HRESULT GetMemberCount(std::uint32_t* out) override {
        if (!out) return E_POINTER;
        *out = static_cast<std::uint32_t>(Type.Members.size());
        return S_OK;
    }
    HRESULT GetMemberDesc(std::uint32_t index, const TMemberDesc** out) override {
        if (!out) return E_POINTER;
        // An index past the end gives DISP_E_BADINDEX and leaves out unset.
        if (index >= Type.Members.size()) return DISP_E_BADINDEX;
        *out = &Type.Members[index];
        return S_OK;
    }

private:
    const TTypeDesc& Type;
};
}  // namespace

// The returned pointer carries the reference taken here, which the caller must release.
ITypeInfo* CreateTableTypeInfo(const TTypeDesc& type) {
    auto* t = new TTableTypeInfo(type);
    t->AddRef();
    return t;
}
