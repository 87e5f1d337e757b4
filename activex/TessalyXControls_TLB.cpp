// The tables of the TessalyXControls type library, in the library's own order.
#include "activex/TessalyXControls_TLB.h"

#include <array>
#include <stdexcept>

namespace {

// HRESULT is the return type of every ITessalyX member and of the last four events; void is the
// return type of the other events.
constexpr TTypeRef kHResult{VT_HRESULT};
constexpr TTypeRef kVoid{VT_VOID};

// Parameter lists shared by every property of one type: a get's out, retval value and a
// put's in value.
#define TSY_PROPERTY_PARAMS(Suffix, vt, name)                                               \
    constexpr TParamDesc kGet##Suffix[] = {                                                 \
        {"Value", {static_cast<VARTYPE>((vt) | VT_BYREF), name}, pfOut | pfRetval}};       \
    constexpr TParamDesc kPut##Suffix[] = {{"Value", {vt, name}, pfIn}};

// Each use defines two lists; for example, (Bool, VT_BOOL, {}) gives kGetBool, an out retval
// parameter of VT_BOOL|VT_BYREF, and kPutBool, an in parameter of VT_BOOL. Built-in types leave
// the type name empty. Aliases, enums and interfaces carry their name: Color stays VT_UI4 but is
// named OLE_COLOR, and SelectFormat is VT_DISPATCH named ISQLBuilderSelectFormat.
TSY_PROPERTY_PARAMS(Str, VT_BSTR, {})
TSY_PROPERTY_PARAMS(Bool, VT_BOOL, {})
TSY_PROPERTY_PARAMS(Long, VT_I4, {})
TSY_PROPERTY_PARAMS(Color, VT_UI4, "OLE_COLOR")
TSY_PROPERTY_PARAMS(BorderStyle, VT_I4, "TtsyxBorderStyle")
TSY_PROPERTY_PARAMS(BkImageDarkness, VT_I4, "TtsyxBkImageDarkness")
TSY_PROPERTY_PARAMS(ListStyle, VT_I4, "TtsyListStyle")
TSY_PROPERTY_PARAMS(Syntax, VT_I4, "TtsyxSyntax")
TSY_PROPERTY_PARAMS(LinkStyle, VT_I4, "TtsyxLinkStyle")
TSY_PROPERTY_PARAMS(NewLineAfter, VT_I4, "TtsyxNewLineAfter")
TSY_PROPERTY_PARAMS(SelectFormat, VT_DISPATCH, "ISQLBuilderSelectFormat")
TSY_PROPERTY_PARAMS(TreeOptions, VT_DISPATCH, "ITessalyTreeOptions")
#undef TSY_PROPERTY_PARAMS

constexpr TParamDesc kResultBool[] = {
    {"Result", {static_cast<VARTYPE>(VT_BOOL | VT_BYREF)}, pfOut | pfRetval}};

// The entries follow the order in which the control header declares ITessalyX's members, not
// dispid order (0xCA, then 0xD9, then 0xC9). A read-write property takes two adjacent entries, get
// then put, with one dispid and the same help string. AboutBox, Caption and Enabled use the stock
// DISPID constants; the rest use explicit ids from 0xC9 upward. An added member has to go in the
// same place here as in the interface declaration.
constexpr TMemberDesc kITessalyX[] = {
    {"AboutBox", DISPID_ABOUTBOX, TMemberKind::Method, {}, kHResult, "About TessalyX Control"},
    {"ConnectionString", 0xCA, TMemberKind::PropGet, kGetStr, kHResult, "ADO Connection string"},
    {"ConnectionString", 0xCA, TMemberKind::PropPut, kPutStr, kHResult, "ADO Connection string"},
    {"Connect", 0xD9, TMemberKind::Method, {}, kHResult, "Connect to database immediately"},
    {"Disconnect", 0xDA, TMemberKind::Method, {}, kHResult, "Disconnect from database"},
    {"Connected", 0xC9, TMemberKind::PropGet, kGetBool, kHResult, "Is connection to database established"},
    {"Connected", 0xC9, TMemberKind::PropPut, kPutBool, kHResult, "Is connection to database established"},
    {"SQL", 0xCB, TMemberKind::PropGet, kGetStr, kHResult, "Read unformatted SQL"},
    {"SQL", 0xCB, TMemberKind::PropPut, kPutStr, kHResult, "Read unformatted SQL"},
    {"FormattedSQL", 0xCC, TMemberKind::PropGet, kGetStr, kHResult, "Read formatted SQL"},
    {"TreeVisible", 0xCE, TMemberKind::PropGet, kGetBool, kHResult, "Is SQL Structure tree visible"},
    {"TreeVisible", 0xCE, TMemberKind::PropPut, kPutBool, kHResult, "Is SQL Structure tree visible"},
    {"ColumnsPaneVisible", 0xD0, TMemberKind::PropGet, kGetBool, kHResult, "Is columns grid visible"},
    {"ColumnsPaneVisible", 0xD0, TMemberKind::PropPut, kPutBool, kHResult, "Is columns grid visible"},
    {"TreePaneSplitterWidth", 0xD1, TMemberKind::PropGet, kGetLong, kHResult, "Get width of splitter between structure tree and query builder"},
    {"TreePaneSplitterWidth", 0xD1, TMemberKind::PropPut, kPutLong, kHResult, "Get width of splitter between structure tree and query builder"},
    {"ColumnPaneSplitterHeight", 0xD2, TMemberKind::PropGet, kGetLong, kHResult, "Get height of splitter between columns grid and query builder"},
    {"ColumnPaneSplitterHeight", 0xD2, TMemberKind::PropPut, kPutLong, kHResult, "Get height of splitter between columns grid and query builder"},
    {"BorderWidth", 0xD3, TMemberKind::PropGet, kGetLong, kHResult, "Get border width around all parts of Query Builder"},
    {"BorderWidth", 0xD3, TMemberKind::PropPut, kPutLong, kHResult, "Get border width around all parts of Query Builder"},
    {"BorderStyle", 0xD4, TMemberKind::PropGet, kGetBorderStyle, kHResult, "Border style around main query builder parts"},
    {"BorderStyle", 0xD4, TMemberKind::PropPut, kPutBorderStyle, kHResult, "Border style around main query builder parts"},
    {"BkImageDarkness", 0xCF, TMemberKind::PropGet, kGetBkImageDarkness, kHResult, {}},
    {"BkImageDarkness", 0xCF, TMemberKind::PropPut, kPutBkImageDarkness, kHResult, {}},
    {"AddObjectListStyle", 0xD5, TMemberKind::PropGet, kGetListStyle, kHResult, {}},
    {"AddObjectListStyle", 0xD5, TMemberKind::PropPut, kPutListStyle, kHResult, {}},
    {"SQLFormatRightMargin", 0xD8, TMemberKind::PropGet, kGetLong, kHResult, {}},
    {"SQLFormatRightMargin", 0xD8, TMemberKind::PropPut, kPutLong, kHResult, {}},
    {"RefreshMetadata", 0xDD, TMemberKind::Method, {}, kHResult, {}},
    {"DefaultTableWidth", 0xDE, TMemberKind::PropGet, kGetLong, kHResult, {}},
    {"DefaultTableWidth", 0xDE, TMemberKind::PropPut, kPutLong, kHResult, {}},
    {"SQLSyntax", 0xDF, TMemberKind::PropGet, kGetSyntax, kHResult, {}},
    {"SQLSyntax", 0xDF, TMemberKind::PropPut, kPutSyntax, kHResult, {}},
    {"ObjectsTreeVisible", 0xE0, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"ObjectsTreeVisible", 0xE0, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"TableNodeVisible", 0xE1, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"TableNodeVisible", 0xE1, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"TableNodeExpanded", 0xE2, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"TableNodeExpanded", 0xE2, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"ViewNodeVisible", 0xE3, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"ViewNodeVisible", 0xE3, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"ViewNodeExpanded", 0xE4, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"ViewNodeExpanded", 0xE4, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"ProceduresNodeVisible", 0xE5, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"ProceduresNodeVisible", 0xE5, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"ProceduresNodeExpanded", 0xE6, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"ProceduresNodeExpanded", 0xE6, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"ObjectsTreeWidth", 0xE7, TMemberKind::PropGet, kGetLong, kHResult, {}},
    {"ObjectsTreeWidth", 0xE7, TMemberKind::PropPut, kPutLong, kHResult, {}},
    {"GroupObjectsBySchema", 0xE8, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"GroupObjectsBySchema", 0xE8, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"EditProperties", 0xE9, TMemberKind::Method, {}, kHResult, {}},
    {"EditConnectionString", 0xEA, TMemberKind::Method, kResultBool, kHResult, {}},
    {"ColumnsPaneHeight", 0xEB, TMemberKind::PropGet, kGetLong, kHResult, {}},
    {"ColumnsPaneHeight", 0xEB, TMemberKind::PropPut, kPutLong, kHResult, {}},
    {"BkColor", 0xEC, TMemberKind::PropGet, kGetColor, kHResult, {}},
    {"BkColor", 0xEC, TMemberKind::PropPut, kPutColor, kHResult, {}},
    {"SQLFormatMain", 0xD6, TMemberKind::PropGet, kGetSelectFormat, kHResult, {}},
    {"SQLFormatMain", 0xD6, TMemberKind::PropPut, kPutSelectFormat, kHResult, {}},
    {"SQLFormatFrom", 0xD7, TMemberKind::PropGet, kGetSelectFormat, kHResult, {}},
    {"SQLFormatFrom", 0xD7, TMemberKind::PropPut, kPutSelectFormat, kHResult, {}},
    {"SQLFormatExpression", 0xDB, TMemberKind::PropGet, kGetSelectFormat, kHResult, {}},
    {"SQLFormatExpression", 0xDB, TMemberKind::PropPut, kPutSelectFormat, kHResult, {}},
    {"TreeOptions", 0xDC, TMemberKind::PropGet, kGetTreeOptions, kHResult, {}},
    {"TreeOptions", 0xDC, TMemberKind::PropPut, kPutTreeOptions, kHResult, {}},
    {"Caption", DISPID_CAPTION, TMemberKind::PropGet, kGetStr, kHResult, {}},
    {"Caption", DISPID_CAPTION, TMemberKind::PropPut, kPutStr, kHResult, {}},
    {"Enabled", DISPID_ENABLED, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"Enabled", DISPID_ENABLED, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"LoginPrompt", 0xCD, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"LoginPrompt", 0xCD, TMemberKind::PropPut, kPutBool, kHResult, {}},
    {"LinksStyle", 0xED, TMemberKind::PropGet, kGetLinkStyle, kHResult, {}},
    {"LinksStyle", 0xED, TMemberKind::PropPut, kPutLinkStyle, kHResult, {}},
    {"QuoteAllIdentifiers", 0xEE, TMemberKind::PropGet, kGetBool, kHResult, {}},
    {"QuoteAllIdentifiers", 0xEE, TMemberKind::PropPut, kPutBool, kHResult, {}},
};

// Expands to two comma-separated entries, get then put, with the same id and no help string. Each
// use therefore adds two elements to the array it sits in.
#define TSY_RW(name, id, Suffix)                                    \
    {name, id, TMemberKind::PropGet, kGet##Suffix, kHResult, {}}, \
        {name, id, TMemberKind::PropPut, kPut##Suffix, kHResult, {}}

// Nine properties, so eighteen entries, with ids 0xC9 to 0xD1. The *NodeText properties are
// strings and the others are booleans.
constexpr TMemberDesc kITessalyTreeOptions[] = {
    TSY_RW("UnionsNodeText", 0xC9, Str),     TSY_RW("ShowFields", 0xCA, Bool),
    TSY_RW("FieldsNodeText", 0xCB, Str),     TSY_RW("ShowFrom", 0xCC, Bool),
    TSY_RW("FromNodeText", 0xCD, Str),       TSY_RW("ExpandQueryNodes", 0xCE, Bool),
    TSY_RW("ExpandUnionsNodes", 0xCF, Bool), TSY_RW("ExpandFieldsNodes", 0xD0, Bool),
    TSY_RW("ExpandFromNodes", 0xD1, Bool),
};

// Twelve properties, so twenty-four entries. The ids are not contiguous: 0xD1 and 0xD5 do not
// appear. The two NewLineAfter properties take the TtsyxNewLineAfter enum and the indents take
// VT_I4.
constexpr TMemberDesc kISQLBuilderSelectFormat[] = {
    TSY_RW("IndentGlobal", 0xC9, Long),
    TSY_RW("MainPartsFromNewLine", 0xCA, Bool),
    TSY_RW("IndentInPart", 0xCB, Long),
    TSY_RW("NewLineAfterPartKeywords", 0xCC, Bool),
    TSY_RW("SelectNewLineAfterItem", 0xCD, Bool),
    TSY_RW("FromNewLineAfterDatasource", 0xCE, Bool),
    TSY_RW("FromNewLineAfterJoin", 0xCF, Bool),
    TSY_RW("WhereNewLineAfter", 0xD0, NewLineAfter),
    TSY_RW("WhereIndentInNestedConditions", 0xD2, Long),
    TSY_RW("GroupByNewLineAfterEachItem", 0xD3, Bool),
    TSY_RW("HavingNewLineAfter", 0xD4, NewLineAfter),
    TSY_RW("HavingIndentInNestedConditions", 0xD6, Long),
};
#undef TSY_RW

// The key is passed by reference as in and out, so a sink can write a different key back into the
// same VT_I2.
constexpr TParamDesc kKeyPress[] = {
    {"Key", {static_cast<VARTYPE>(VT_I2 | VT_BYREF)}, pfIn | pfOut}};
// Visible is in and out by reference, so the sink receives the current value for TableName and may
// write back a new one; the view and procedure lists below have the same shape.
constexpr TParamDesc kFilterTable[] = {
    {"TableName", {VT_BSTR}, pfIn},
    {"Visible", {static_cast<VARTYPE>(VT_BOOL | VT_BYREF)}, pfIn | pfOut}};
constexpr TParamDesc kFilterView[] = {
    {"ViewName", {VT_BSTR}, pfIn},
    {"Visible", {static_cast<VARTYPE>(VT_BOOL | VT_BYREF)}, pfIn | pfOut}};
constexpr TParamDesc kFilterProcedure[] = {
    {"ProcedureName", {VT_BSTR}, pfIn},
    {"Visible", {static_cast<VARTYPE>(VT_BOOL | VT_BYREF)}, pfIn | pfOut}};

// A dispinterface whose dispids come from the DISPID_On* constants. The first eight events return
// void and take no help string. The three filters and OnSQLChanged are declared with an HRESULT
// result.
constexpr TMemberDesc kITessalyXEvents[] = {
    {"OnActivate", DISPID_OnActivate, TMemberKind::Method, {}, kVoid},
    {"OnClick", DISPID_OnClick, TMemberKind::Method, {}, kVoid},
    {"OnCreate", DISPID_OnCreate, TMemberKind::Method, {}, kVoid},
    {"OnDblClick", DISPID_OnDblClick, TMemberKind::Method, {}, kVoid},
    {"OnDestroy", DISPID_OnDestroy, TMemberKind::Method, {}, kVoid},
    {"OnDeactivate", DISPID_OnDeactivate, TMemberKind::Method, {}, kVoid},
    {"OnKeyPress", DISPID_OnKeyPress, TMemberKind::Method, kKeyPress, kVoid},
    {"OnPaint", DISPID_OnPaint, TMemberKind::Method, {}, kVoid},
    {"OnFilterTable", DISPID_OnFilterTable, TMemberKind::Method, kFilterTable, kHResult},
    {"OnFilterView", DISPID_OnFilterView, TMemberKind::Method, kFilterView, kHResult},
    {"OnFilterProcedure", DISPID_OnFilterProcedure, TMemberKind::Method, kFilterProcedure,
     kHResult},
    {"OnSQLChanged", DISPID_OnSQLChanged, TMemberKind::Method, {}, kHResult},
};

// Each enum value is stored with its number, so a value is found by its number and never by its
// position in the table.
constexpr TEnumValueDesc kTxMouseButton[] = {{"mbLeft", 0}, {"mbRight", 1}, {"mbMiddle", 2}};
constexpr TEnumValueDesc kTtsyxBorderStyle[] = {
    {"xbs3D", 0}, {"xbsFlat", 1}, {"xbsUltraFlat", 2}, {"xbsNone", 3}};
constexpr TEnumValueDesc kTtsyxBkImageDarkness[] = {
    {"xbiWhite", 0}, {"xbiLight", 1}, {"xbiDark", 2}};
constexpr TEnumValueDesc kTtsyListStyle[] = {
    {"xlsIcon", 0}, {"xlsSmallIcon", 1}, {"xlsList", 2}, {"xlsReport", 3}};
// The table is not in numeric order: xsMySQL5 is 23 but comes after xsOracle10g (53), so position
// and value differ here.
constexpr TEnumValueDesc kTtsyxSyntax[] = {
    {"xsSQL92", 0},     {"xsMSSQL7", 10},   {"xsMSSQL2000", 11}, {"xsMSSQL2005", 12},
    {"xsMySQL3", 20},   {"xsMySQL40", 21},  {"xsMySQL41", 22},   {"xsPGSQL", 30},
    {"xsSQLite", 40},   {"xsOracle7", 50},  {"xsOracle8i", 51},  {"xsOracle9i", 52},
    {"xsOracle10g", 53}, {"xsMySQL5", 23},
};
// The values 0 to 3 are used by WhereNewLineAfter and HavingNewLineAfter in
// kISQLBuilderSelectFormat.
constexpr TEnumValueDesc kTtsyxNewLineAfter[] = {{"xnlNone", 0},
                                                 {"xnlAfterTopmostOr", 1},
                                                 {"xnlAfterTopmostLogical", 2},
                                                 {"xnlAfterAllLogical", 3}};
constexpr TEnumValueDesc kTtsyxLinkStyle[] = {{"xlsSimple", 0}, {"xlsAccess", 1}, {"xlsMSEntMgr", 2}};

// The coclass lists its own interface and its event interface. The two entries differ only in the
// third field, which is set for ITessalyXEvents.
constexpr TImplementedDesc kTessalyXImpl[] = {{"ITessalyX", true, false},
                                              {"ITessalyXEvents", true, true}};
// Each helper coclass lists only its one dual interface; these two lists back the tsyxTreeOptions
// and tsyxSelectFormat entries in kTypes.
constexpr TImplementedDesc kTreeOptionsImpl[] = {{"ITessalyTreeOptions", true, false}};
constexpr TImplementedDesc kSelectFormatImpl[] = {{"ISQLBuilderSelectFormat", true, false}};

// Shared by the three dual interfaces in kTypes. ITessalyXEvents is a plain dispinterface and gets
// only tfDispatchable.
constexpr std::uint32_t kDualFlags = tfDual | tfOleAutomation | tfDispatchable;

// Types are listed in the library's order, which mixes interfaces, coclasses and enums. Interfaces
// carry a member table and the base name IDispatch. Coclasses carry their implemented list in the
// last position and leave the member slot empty. Enums carry their value table. Only TessalyX has
// tfControl. tsyxTreeOptions has tfAggregatable but no tfCanCreate, while tsyxSelectFormat has
// tfCanCreate.
constexpr TTypeDesc kTypes[] = {
    {"ITessalyX", TTypeKind::Interface, IID_ITessalyX, kDualFlags,
     "Dispatch interface for TessalyX Control", "IDispatch", kITessalyX},
    {"ITessalyXEvents", TTypeKind::DispInterface, DIID_ITessalyXEvents, tfDispatchable,
     "Events interface for TessalyX Control", {}, kITessalyXEvents},
    {"TessalyX", TTypeKind::CoClass, CLASS_TessalyX, tfControl | tfCanCreate, "TessalyX Control",
     {}, {}, {}, kTessalyXImpl},
    {"TxMouseButton", TTypeKind::Enum, GUID_TxMouseButton, 0, {}, {}, {}, kTxMouseButton},
    {"TtsyxBorderStyle", TTypeKind::Enum, GUID_TtsyxBorderStyle, 0, {}, {}, {},
     kTtsyxBorderStyle},
    {"TtsyxBkImageDarkness", TTypeKind::Enum, GUID_TtsyxBkImageDarkness, 0, {}, {}, {},
     kTtsyxBkImageDarkness},
    {"TtsyListStyle", TTypeKind::Enum, GUID_TtsyListStyle, 0, {}, {}, {}, kTtsyListStyle},
    {"ITessalyTreeOptions", TTypeKind::Interface, IID_ITessalyTreeOptions, kDualFlags, {},
     "IDispatch", kITessalyTreeOptions},
    {"tsyxTreeOptions", TTypeKind::CoClass, CLASS_tsyxTreeOptions, tfAggregatable,
     "TtsyxTreeOptions Object", {}, {}, {}, kTreeOptionsImpl},
    {"ISQLBuilderSelectFormat", TTypeKind::Interface, IID_ISQLBuilderSelectFormat, kDualFlags,
     {}, "IDispatch", kISQLBuilderSelectFormat},
    {"tsyxSelectFormat", TTypeKind::CoClass, CLASS_tsyxSelectFormat, tfCanCreate, {}, {}, {}, {},
     kSelectFormatImpl},
    {"TtsyxSyntax", TTypeKind::Enum, GUID_TtsyxSyntax, 0, {}, {}, {}, kTtsyxSyntax},
    {"TtsyxNewLineAfter", TTypeKind::Enum, GUID_TtsyxNewLineAfter, 0, {}, {}, {},
     kTtsyxNewLineAfter},
    {"TtsyxLinkStyle", TTypeKind::Enum, GUID_TtsyxLinkStyle, 0, {}, {}, {}, kTtsyxLinkStyle},
};

// The library imports one other type library by file name.
constexpr std::string_view kImports[] = {"stdole2.tlb"};

// The version comes from the two constants in the header. The import and type tables are held as
// spans over the arrays above, all of which are constexpr with static storage.
constexpr TTypeLibDesc kLibrary{"TessalyXControls",
                                "TessalyXControls Library",
                                LIBID_TessalyXControls,
                                TessalyXControlsMajorVersion,
                                TessalyXControlsMinorVersion,
                                0x409,
                                kImports,
                                kTypes};

// The count is checked at compile time: 34 read-write properties give 68 entries, and the six
// methods plus the read-only FormattedSQL give 7 more, so 75 entries for 41 members. Adding or
// removing a member fails the build until the number is updated.
static_assert(std::size(kITessalyX) == 75, "ITessalyX has 41 members, 34 of them read-write");

}  // namespace

// The reference is to a namespace-scope constant, so it stays valid for the whole life of the
// program.
const TTypeLibDesc& TessalyXControlsLibrary() { return kLibrary; }

// An unknown name throws std::logic_error carrying that name, so callers never get a null type.
// For example, "ITessalyX" returns the first entry of kTypes.
const TTypeDesc& TessalyXType(std::string_view name) {
    const TTypeDesc* t = FindType(kLibrary, name);
    if (!t) throw std::logic_error("no such type in the library: " + std::string(name));
    return *t;
}
