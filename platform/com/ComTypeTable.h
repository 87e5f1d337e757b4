// Type tables: one static, constant description of a type library (its types, each
// interface's members in table order, enumerations with their values). A library's tables
// are the one source of its dispatch identifiers, of the property lists that property bags
// walk, of its registry values and of its IDL-like text dump.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/ComInterfaces.h"

enum class TTypeKind { Interface, DispInterface, CoClass, Enum };

enum TTypeFlags : std::uint32_t {
    tfDual = 0x1,
    tfOleAutomation = 0x2,
    tfDispatchable = 0x4,
    tfControl = 0x8,
    tfCanCreate = 0x10,
    tfAggregatable = 0x20,
};

enum class TMemberKind { Method, PropGet, PropPut, PropPutRef };

enum TParamFlags : std::uint32_t { pfIn = 0x1, pfOut = 0x2, pfRetval = 0x4 };

// A type as tables name it: the variant type that carries it, and for enumerations,
// interfaces and imported types (OLE_COLOR) their name. A pointer parameter has VT_BYREF.
struct TTypeRef {
    VARTYPE Vt = VT_EMPTY;
    std::string_view Name = {};
};

struct TParamDesc {
    std::string_view Name;
    TTypeRef Type;
    std::uint32_t Flags;
};

struct TMemberDesc {
    std::string_view Name;
    DISPID Id;
    TMemberKind Kind;
    std::span<const TParamDesc> Params;  // a property get has one out, retval parameter
    TTypeRef Result;                     // HRESULT for dual members, VOID for plain events
    std::string_view Help = {};
};

struct TEnumValueDesc {
    std::string_view Name;
    std::int32_t Value;
};

// An interface a class implements.
struct TImplementedDesc {
    std::string_view Interface;
    bool Default;
    bool Source;
};

struct TTypeDesc {
    std::string_view Name;
    TTypeKind Kind;
    GUID Guid;
    std::uint32_t Flags;
    std::string_view Help;
    std::string_view Parent = {};  // interfaces: the interface they derive from
    std::span<const TMemberDesc> Members = {};
    std::span<const TEnumValueDesc> Values = {};
    std::span<const TImplementedDesc> Implements = {};
};

struct TTypeLibDesc {
    std::string_view Name;
    std::string_view Help;
    GUID Guid;
    std::uint16_t Major;
    std::uint16_t Minor;
    LCID Locale;
    std::span<const std::string_view> Imports;
    std::span<const TTypeDesc> Types;
};

// A type as the IDL-like text writes it ("long", "VARIANT_BOOL", "TtsyxBorderStyle",
// "ISQLBuilderSelectFormat*").
std::string TypeRefText(const TTypeRef& type);
// The parameters a caller passes: every one but the return value.
std::size_t InputParamCount(const TMemberDesc& m);
// The value a property get or a method with a retval parameter hands back (VT_EMPTY: none).
TTypeRef ReturnType(const TMemberDesc& m);
const TTypeDesc* FindType(const TTypeLibDesc& lib, std::string_view name);

// The (name, dispatch identifier) pairs of every property that can be read and written,
// each identifier once, in table order: the property list of property-bag persistence.
struct TPropertyRef {
    std::string_view Name;
    DISPID Id;
};
std::vector<TPropertyRef> ReadWriteProperties(const TTypeDesc& type);
// Same, from an object's type information.
std::vector<TPropertyRef> ReadWriteProperties(ITypeInfo* info);

// The library as IDL-like text: every type, GUID, flag, help string, member with kind,
// dispatch identifier and types, and every enumeration value.
std::string DumpTypeLibrary(const TTypeLibDesc& lib);

// "%d.%d" of the library's version, as the Version registry value holds it.
std::string TypeLibVersionText(const TTypeLibDesc& lib);

// Type information over one table type (a new object with one reference).
ITypeInfo* CreateTableTypeInfo(const TTypeDesc& type);
