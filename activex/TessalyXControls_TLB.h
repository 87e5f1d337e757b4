// The control module's type library as C++: every identifier of the library (library, types,
// classes), its enumerations, the interface declarations hosts bind to early, the event
// dispatch identifiers, and the tables that describe all of it for late binding, property
// bags, registration and the IDL-like dump. Declarations and tables are written once each;
// a test walks every option member through both bindings.
#pragma once

#include <cstdint>

#include "platform/com/ComTypeTable.h"

// The library's identifier. With the major and minor version below it, it names this type library,
// and every interface, class and enumeration identifier that follows belongs to it.
constexpr GUID LIBID_TessalyXControls = MakeGuid("{45E7BA8F-401E-4B96-8EC8-EEF95749382A}");
// The library is version 1.0, kept as two separate 16-bit numbers rather than one combined value.
constexpr std::uint16_t TessalyXControlsMajorVersion = 1;
constexpr std::uint16_t TessalyXControlsMinorVersion = 0;

// Each interface and event identifier here equals the Iid member of the struct declared for it
// below. A host asks for an interface by this value, so changing one makes hosts built against the
// old value stop finding it.
constexpr IID IID_ITessalyX = MakeGuid("{A736B8F4-1A78-481C-BE5D-F60497223D3D}");
constexpr IID DIID_ITessalyXEvents = MakeGuid("{1BA68022-4AAA-4B64-8C86-EF3E90804A66}");
// Class identifiers name the creatable objects: the control and the tree options and select format
// objects. The GUID_ constants beside them identify the enumerations in the type information.
constexpr CLSID CLASS_TessalyX = MakeGuid("{C4C9F1E5-2E72-4B58-BA61-6D63730FB7C8}");
constexpr GUID GUID_TxMouseButton = MakeGuid("{C1D47F08-A9B5-40E1-A2B2-57FD8AD878A9}");
constexpr GUID GUID_TtsyxBorderStyle = MakeGuid("{A9D863AC-56EA-48BA-B319-0871B2248CAF}");
constexpr GUID GUID_TtsyxBkImageDarkness = MakeGuid("{590C7F02-C0C4-4A87-9C7C-70ACA3D6AD0E}");
constexpr GUID GUID_TtsyListStyle = MakeGuid("{8B5D477A-E6A5-488F-8AD6-4938C10B8ADD}");
constexpr IID IID_ITessalyTreeOptions = MakeGuid("{CFBC81F4-BE8A-4681-B623-8514126C9D52}");
constexpr CLSID CLASS_tsyxTreeOptions = MakeGuid("{A0241836-AA54-48EE-AC1C-F6745B7733EA}");
constexpr IID IID_ISQLBuilderSelectFormat = MakeGuid("{461D553D-84CA-43BD-9701-ABF63FC83B67}");
constexpr CLSID CLASS_tsyxSelectFormat = MakeGuid("{78E954A5-5E1C-43A4-A16A-E3E507E747BE}");
constexpr GUID GUID_TtsyxSyntax = MakeGuid("{BD9AFD40-0343-4EED-83AF-73835A7C14D0}");
constexpr GUID GUID_TtsyxNewLineAfter = MakeGuid("{5E9199C9-80AE-4A05-B96F-BEF1A58A0CD0}");
constexpr GUID GUID_TtsyxLinkStyle = MakeGuid("{B10C5397-C7D6-47FF-8BB9-7FED10607DFA}");

// Every enumeration is fixed at 32 bits so its size matches an automation enumeration argument. A
// getter taking E* therefore writes exactly four bytes.
enum TxMouseButton : std::int32_t { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
// Values 0 to 3 are in the same order as the border style list of the options page, which uses the
// value directly as the item index.
enum TtsyxBorderStyle : std::int32_t { xbs3D = 0, xbsFlat = 1, xbsUltraFlat = 2, xbsNone = 3 };
// Values 0 to 2 match the item order of the page's background darkness list, which uses the value
// as the index.
enum TtsyxBkImageDarkness : std::int32_t { xbiWhite = 0, xbiLight = 1, xbiDark = 2 };
// Values 0 to 3 match the item order of the page's add-object list style box, which uses the value
// as the index.
enum TtsyListStyle : std::int32_t { xlsIcon = 0, xlsSmallIcon = 1, xlsList = 2, xlsReport = 3 };
// Values are sparse and grouped in tens, so unlike the other enumerations they cannot serve as
// list indices. The options page maps them through a table of its own instead.
enum TtsyxSyntax : std::int32_t {
    xsSQL92 = 0,
    xsMSSQL7 = 10,
    xsMSSQL2000 = 11,
    xsMSSQL2005 = 12,
    xsMySQL3 = 20,
    xsMySQL40 = 21,
    xsMySQL41 = 22,
    xsPGSQL = 30,
    xsSQLite = 40,
    xsOracle7 = 50,
    xsOracle8i = 51,
    xsOracle9i = 52,
    xsOracle10g = 53,
    // Declared last but numbered 23, which falls between xsMySQL41 (22) and xsPGSQL (30). Code
    // that takes declaration order for numeric order puts it in the wrong place.
    xsMySQL5 = 23,
};
// Shared by the WhereNewLineAfter and HavingNewLineAfter properties of a select format.
enum TtsyxNewLineAfter : std::int32_t {
    xnlNone = 0,
    xnlAfterTopmostOr = 1,
    xnlAfterTopmostLogical = 2,
    xnlAfterAllLogical = 3,
};
// Its enumerators share the xls prefix with TtsyListStyle (xlsSimple and xlsIcon are both 0). Both
// enums are unscoped in one scope, so a new name in either must not repeat a name of the other.
enum TtsyxLinkStyle : std::int32_t { xlsSimple = 0, xlsAccess = 1, xlsMSEntMgr = 2 };

// Tree options of the query builder.
struct ITessalyTreeOptions : IDispatch {
    using Base = IDispatch;
    // Lets code reach the interface identifier through the type itself, for instance from a
    // template parameter.
    static constexpr IID Iid = IID_ITessalyTreeOptions;
    // Each property is a getter followed by a setter in adjacent slots. The slot order after
    // IDispatch's methods is the binary layout early-bound hosts call through, so inserting or
    // reordering a method shifts every later slot.
    virtual HRESULT get_UnionsNodeText(BSTR* Value) = 0;
    virtual HRESULT put_UnionsNodeText(BSTR Value) = 0;
    virtual HRESULT get_ShowFields(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ShowFields(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_FieldsNodeText(BSTR* Value) = 0;
    virtual HRESULT put_FieldsNodeText(BSTR Value) = 0;
    virtual HRESULT get_ShowFrom(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ShowFrom(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_FromNodeText(BSTR* Value) = 0;
    virtual HRESULT put_FromNodeText(BSTR Value) = 0;
    virtual HRESULT get_ExpandQueryNodes(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ExpandQueryNodes(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ExpandUnionsNodes(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ExpandUnionsNodes(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ExpandFieldsNodes(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ExpandFieldsNodes(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ExpandFromNodes(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ExpandFromNodes(VARIANT_BOOL Value) = 0;

protected:
    // Protected and non-virtual, so deleting through an interface pointer does not compile outside
    // derived classes. Lifetime goes through IUnknown reference counting instead.
    ~ITessalyTreeOptions() = default;
};

// One SQL layout format.
struct ISQLBuilderSelectFormat : IDispatch {
    using Base = IDispatch;
    static constexpr IID Iid = IID_ISQLBuilderSelectFormat;
    // Indent values are plain 32-bit integers; no range is declared at this level.
    virtual HRESULT get_IndentGlobal(std::int32_t* Value) = 0;
    virtual HRESULT put_IndentGlobal(std::int32_t Value) = 0;
    virtual HRESULT get_MainPartsFromNewLine(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_MainPartsFromNewLine(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_IndentInPart(std::int32_t* Value) = 0;
    virtual HRESULT put_IndentInPart(std::int32_t Value) = 0;
    virtual HRESULT get_NewLineAfterPartKeywords(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_NewLineAfterPartKeywords(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_SelectNewLineAfterItem(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_SelectNewLineAfterItem(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_FromNewLineAfterDatasource(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_FromNewLineAfterDatasource(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_FromNewLineAfterJoin(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_FromNewLineAfterJoin(VARIANT_BOOL Value) = 0;
    // The Where and Having parts choose their line breaks from TtsyxNewLineAfter, while the other
    // parts use on/off switches.
    virtual HRESULT get_WhereNewLineAfter(TtsyxNewLineAfter* Value) = 0;
    virtual HRESULT put_WhereNewLineAfter(TtsyxNewLineAfter Value) = 0;
    virtual HRESULT get_WhereIndentInNestedConditions(std::int32_t* Value) = 0;
    virtual HRESULT put_WhereIndentInNestedConditions(std::int32_t Value) = 0;
    virtual HRESULT get_GroupByNewLineAfterEachItem(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_GroupByNewLineAfterEachItem(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_HavingNewLineAfter(TtsyxNewLineAfter* Value) = 0;
    virtual HRESULT put_HavingNewLineAfter(TtsyxNewLineAfter Value) = 0;
    virtual HRESULT get_HavingIndentInNestedConditions(std::int32_t* Value) = 0;
    virtual HRESULT put_HavingIndentInNestedConditions(std::int32_t Value) = 0;

protected:
    // Protected for the same reason as the other interfaces: release goes through reference
    // counting, never delete.
    ~ISQLBuilderSelectFormat() = default;
};

// The control's automation interface; a read-write property is a get then a put.
struct ITessalyX : IDispatch {
    using Base = IDispatch;
    static constexpr IID Iid = IID_ITessalyX;
    // Methods without a property pair, such as this one, Connect, Disconnect and RefreshMetadata,
    // take no arguments and report only through the HRESULT.
    virtual HRESULT AboutBox() = 0;
    virtual HRESULT get_ConnectionString(BSTR* Value) = 0;
    virtual HRESULT put_ConnectionString(BSTR Value) = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    // Connected has a setter as well as a getter, beside the separate Connect and Disconnect
    // methods.
    virtual HRESULT get_Connected(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_Connected(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_SQL(BSTR* Value) = 0;
    virtual HRESULT put_SQL(BSTR Value) = 0;
    // Read-only: FormattedSQL has a get slot and no put slot.
    virtual HRESULT get_FormattedSQL(BSTR* Value) = 0;
    virtual HRESULT get_TreeVisible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_TreeVisible(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ColumnsPaneVisible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ColumnsPaneVisible(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_TreePaneSplitterWidth(std::int32_t* Value) = 0;
    virtual HRESULT put_TreePaneSplitterWidth(std::int32_t Value) = 0;
    virtual HRESULT get_ColumnPaneSplitterHeight(std::int32_t* Value) = 0;
    virtual HRESULT put_ColumnPaneSplitterHeight(std::int32_t Value) = 0;
    virtual HRESULT get_BorderWidth(std::int32_t* Value) = 0;
    virtual HRESULT put_BorderWidth(std::int32_t Value) = 0;
    virtual HRESULT get_BorderStyle(TtsyxBorderStyle* Value) = 0;
    virtual HRESULT put_BorderStyle(TtsyxBorderStyle Value) = 0;
    virtual HRESULT get_BkImageDarkness(TtsyxBkImageDarkness* Value) = 0;
    virtual HRESULT put_BkImageDarkness(TtsyxBkImageDarkness Value) = 0;
    virtual HRESULT get_AddObjectListStyle(TtsyListStyle* Value) = 0;
    virtual HRESULT put_AddObjectListStyle(TtsyListStyle Value) = 0;
    virtual HRESULT get_SQLFormatRightMargin(std::int32_t* Value) = 0;
    virtual HRESULT put_SQLFormatRightMargin(std::int32_t Value) = 0;
    virtual HRESULT RefreshMetadata() = 0;
    virtual HRESULT get_DefaultTableWidth(std::int32_t* Value) = 0;
    virtual HRESULT put_DefaultTableWidth(std::int32_t Value) = 0;
    virtual HRESULT get_SQLSyntax(TtsyxSyntax* Value) = 0;
    virtual HRESULT put_SQLSyntax(TtsyxSyntax Value) = 0;
    virtual HRESULT get_ObjectsTreeVisible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ObjectsTreeVisible(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_TableNodeVisible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_TableNodeVisible(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_TableNodeExpanded(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_TableNodeExpanded(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ViewNodeVisible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ViewNodeVisible(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ViewNodeExpanded(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ViewNodeExpanded(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ProceduresNodeVisible(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ProceduresNodeVisible(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ProceduresNodeExpanded(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ProceduresNodeExpanded(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_ObjectsTreeWidth(std::int32_t* Value) = 0;
    virtual HRESULT put_ObjectsTreeWidth(std::int32_t Value) = 0;
    virtual HRESULT get_GroupObjectsBySchema(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_GroupObjectsBySchema(VARIANT_BOOL Value) = 0;
    virtual HRESULT EditProperties() = 0;
    // A method with an out result rather than a property; its VARIANT_BOOL comes back through the
    // pointer.
    virtual HRESULT EditConnectionString(VARIANT_BOOL* Result) = 0;
    virtual HRESULT get_ColumnsPaneHeight(std::int32_t* Value) = 0;
    virtual HRESULT put_ColumnsPaneHeight(std::int32_t Value) = 0;
    virtual HRESULT get_BkColor(OLE_COLOR* Value) = 0;
    virtual HRESULT put_BkColor(OLE_COLOR Value) = 0;
    // Object-valued properties. By COM convention the getter hands back a reference the caller
    // must release, and the setter receives a pointer it does not take ownership of.
    virtual HRESULT get_SQLFormatMain(ISQLBuilderSelectFormat** Value) = 0;
    virtual HRESULT put_SQLFormatMain(ISQLBuilderSelectFormat* Value) = 0;
    virtual HRESULT get_SQLFormatFrom(ISQLBuilderSelectFormat** Value) = 0;
    virtual HRESULT put_SQLFormatFrom(ISQLBuilderSelectFormat* Value) = 0;
    virtual HRESULT get_SQLFormatExpression(ISQLBuilderSelectFormat** Value) = 0;
    virtual HRESULT put_SQLFormatExpression(ISQLBuilderSelectFormat* Value) = 0;
    // The options page reads and writes every tree option through the object this getter returns,
    // in both directions.
    virtual HRESULT get_TreeOptions(ITessalyTreeOptions** Value) = 0;
    virtual HRESULT put_TreeOptions(ITessalyTreeOptions* Value) = 0;
    virtual HRESULT get_Caption(BSTR* Value) = 0;
    virtual HRESULT put_Caption(BSTR Value) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_LoginPrompt(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_LoginPrompt(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_LinksStyle(TtsyxLinkStyle* Value) = 0;
    virtual HRESULT put_LinksStyle(TtsyxLinkStyle Value) = 0;
    virtual HRESULT get_QuoteAllIdentifiers(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_QuoteAllIdentifiers(VARIANT_BOOL Value) = 0;

protected:
    // Same protected destructor as the other interfaces; the control object is released, never
    // deleted, through this type.
    ~ITessalyX() = default;
};

// The host's event sink: reached only through IDispatch::Invoke with the identifiers below.
struct ITessalyXEvents : IDispatch {
    using Base = IDispatch;
    // Only the identifier is declared. The sink has no methods of its own beyond IDispatch, so
    // every event arrives as an Invoke call carrying one of the numbers below.
    static constexpr IID Iid = DIID_ITessalyXEvents;

protected:
    ~ITessalyXEvents() = default;
};

// Twelve consecutive dispatch identifiers, 0xC9 through 0xD4. A sink's Invoke switches on these
// values, so renumbering one breaks hosts that already handle it.
enum : DISPID {
    DISPID_OnActivate = 0xC9,
    DISPID_OnClick = 0xCA,
    DISPID_OnCreate = 0xCB,
    DISPID_OnDblClick = 0xCC,
    DISPID_OnDestroy = 0xCD,
    DISPID_OnDeactivate = 0xCE,
    DISPID_OnKeyPress = 0xCF,
    DISPID_OnPaint = 0xD0,
    DISPID_OnFilterTable = 0xD1,
    DISPID_OnFilterView = 0xD2,
    DISPID_OnFilterProcedure = 0xD3,
    DISPID_OnSQLChanged = 0xD4,
};

// The whole library's tables, and one type of it by name (the type must exist).
const TTypeLibDesc& TessalyXControlsLibrary();
// Looks a type up by name in the library's tables. The name is a string_view, so a literal needs
// no allocation.
const TTypeDesc& TessalyXType(std::string_view name);
