// Writes the installed help page: an HTML reference of the control's automation interface, its
// properties, methods and events, the option objects and the enumerations. Names, kinds, types
// and dispatch identifiers come from the control's type library tables, so the page always
// matches the control that ships; the descriptions are written here, and a member without one
// (or a description of a member that no longer exists) stops the build.
//
//   setup_helpgen OUTPUT.html
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "activex/TessalyXControls_TLB.h"

namespace {

// What each member does, by "Type.Member".
const std::map<std::string, std::string> kDescriptions = {
    {"ITessalyX.AboutBox", "Shows the control's about box."},
    {"ITessalyX.ConnectionString",
     "The connection string of the database the control works on: <code>Data Source=FILE</code> "
     "for an SQLite file, or an ODBC string (<code>Driver=...;Server=...;Database=...</code> or "
     "<code>DSN=...</code>). Writing it disconnects first and does not connect again; a string "
     "that cannot be read is refused. Reading gives it without its password unless it holds "
     "<code>Persist Security Info=True</code>. Every call to the database is waited for at most "
     "<code>Command Timeout</code> seconds, and opening at most <code>Connect Timeout</code> "
     "seconds (1 to 3600 each, 10 when not given): a call the database does not answer within "
     "them fails, naming the wait; a server that stopped answering is disconnected then, and "
     "<code>Connect</code> tries again."},
    {"ITessalyX.Connect",
     "Opens the connection of <code>ConnectionString</code>; the control then reads the "
     "database's tables and views and fills its object tree. On an open connection it reads "
     "them again, and a connection the server has dropped is opened anew. Without a "
     "connection string it does nothing."},
    {"ITessalyX.Disconnect", "Closes the connection."},
    {"ITessalyX.Connected",
     "Whether the connection is open. Writing True connects, False disconnects; any non-zero "
     "value counts as True."},
    {"ITessalyX.SQL",
     "The query as SQL text on one line. Writing parses the text at once (a text that does not "
     "parse, a NUL character among them, fails the call with the parse error's message, line "
     "and column, and leaves the query as it was) and shows it shortly after; "
     "<code>OnSQLChanged</code> then fires. When the database cannot describe a source of the "
     "statement (no connection, a table it lacks), the statement is kept with that source "
     "marked, and the call returns <code>S_FALSE</code> with the database's words as error "
     "information. Reading right after writing still gives the query shown; saving the control "
     "then saves the statement written last."},
    {"ITessalyX.FormattedSQL",
     "The query laid out by the three layout formats (<code>SQLFormatMain</code>, "
     "<code>SQLFormatFrom</code>, <code>SQLFormatExpression</code>) and "
     "<code>SQLFormatRightMargin</code>."},
    {"ITessalyX.TreeVisible", "Whether the structure tree of the query is shown."},
    {"ITessalyX.ColumnsPaneVisible", "Whether the criteria grid below the design area is shown."},
    {"ITessalyX.TreePaneSplitterWidth",
     "Width of the splitter between the structure tree and the design area, in pixels."},
    {"ITessalyX.ColumnPaneSplitterHeight",
     "Height of the splitter between the criteria grid and the design area, in pixels."},
    {"ITessalyX.BorderWidth", "Width of the border around the parts of the query builder."},
    {"ITessalyX.BorderStyle", "Style of the border around the parts of the query builder."},
    {"ITessalyX.BkImageDarkness", "How dark the background picture of the design area is."},
    {"ITessalyX.AddObjectListStyle", "How the add-objects dialog lists tables and views."},
    {"ITessalyX.SQLFormatRightMargin",
     "The column at which <code>FormattedSQL</code> breaks its lines."},
    {"ITessalyX.RefreshMetadata",
     "Reads the database's tables and views again and rebuilds the object tree; fails when no "
     "connection string is set."},
    {"ITessalyX.DefaultTableWidth", "Width of a new table window in the design area."},
    {"ITessalyX.SQLSyntax",
     "The SQL dialect. SQL-92 is the one the control has; reading always gives "
     "<code>xsSQL92</code>. Writing another value keeps SQL-92 and, when the control is "
     "connected and its events are connected, reads the tables and views again."},
    {"ITessalyX.ObjectsTreeVisible", "Whether the tree of the database's objects is shown."},
    {"ITessalyX.TableNodeVisible", "Whether the object tree shows its Tables node."},
    {"ITessalyX.TableNodeExpanded", "Whether the Tables node starts expanded."},
    {"ITessalyX.ViewNodeVisible", "Whether the object tree shows its Views node."},
    {"ITessalyX.ViewNodeExpanded", "Whether the Views node starts expanded."},
    {"ITessalyX.ProceduresNodeVisible", "Whether the object tree shows its Procedures node."},
    {"ITessalyX.ProceduresNodeExpanded", "Whether the Procedures node starts expanded."},
    {"ITessalyX.ObjectsTreeWidth", "Width of the object tree, in pixels."},
    {"ITessalyX.GroupObjectsBySchema",
     "Whether the object tree groups tables and views under their schema."},
    {"ITessalyX.EditProperties",
     "Shows the control's property pages, in the container's property frame when the container "
     "offers one."},
    {"ITessalyX.EditConnectionString",
     "Lets the user edit the connection string in a dialog; returns True when it was changed "
     "(the connection is then closed, not opened again)."},
    {"ITessalyX.ColumnsPaneHeight",
     "Height of the criteria grid, in pixels; below 60 the grid takes its automatic height."},
    {"ITessalyX.BkColor", "Background colour of the design area."},
    {"ITessalyX.SQLFormatMain",
     "Layout of the main query in <code>FormattedSQL</code>. Reading gives the control's own "
     "format object; writing copies the values of the given one."},
    {"ITessalyX.SQLFormatFrom", "Layout of derived tables (queries in the FROM clause)."},
    {"ITessalyX.SQLFormatExpression", "Layout of sub-queries inside expressions."},
    {"ITessalyX.TreeOptions",
     "What the structure tree shows. Reading gives the control's own options object; writing "
     "copies the values of the given one."},
    {"ITessalyX.Caption", "The control's caption text."},
    {"ITessalyX.Enabled", "Whether the control takes input."},
    {"ITessalyX.LoginPrompt",
     "Whether connecting first shows a login dialog, with the user name of the connection string "
     "filled in. The name and password given there serve that connection only; they are neither "
     "stored nor shown."},
    {"ITessalyX.LinksStyle", "How links between table windows are drawn."},
    {"ITessalyX.QuoteAllIdentifiers",
     "Whether the SQL text quotes every name. Changing it keeps the current query, which is then "
     "written the new way."},

    {"ITessalyXEvents.OnActivate", "The control became active."},
    {"ITessalyXEvents.OnClick", "The control was clicked."},
    {"ITessalyXEvents.OnCreate", "The control was made; fires when the host connects its sink."},
    {"ITessalyXEvents.OnDblClick", "The control was double-clicked."},
    {"ITessalyXEvents.OnDestroy", "The control is going away."},
    {"ITessalyXEvents.OnDeactivate", "The control stopped being active."},
    {"ITessalyXEvents.OnKeyPress",
     "A key was pressed. The host may change <code>Key</code>, or set it to 0 to swallow it."},
    {"ITessalyXEvents.OnPaint",
     "The control painted itself; fires right after the paint, never while the window is "
     "being painted."},
    {"ITessalyXEvents.OnFilterTable",
     "Asks whether a table is listed (object tree, add-objects dialog): set "
     "<code>Visible</code> to False to hide it. Fires during <code>Connect</code> and "
     "<code>RefreshMetadata</code>."},
    {"ITessalyXEvents.OnFilterView", "The same for a view."},
    {"ITessalyXEvents.OnFilterProcedure", "The same for a procedure."},
    {"ITessalyXEvents.OnSQLChanged",
     "The query changed (the user edited it, <code>SQL</code> was written, or a layout format "
     "changed): read <code>SQL</code> or <code>FormattedSQL</code> now."},

    {"ITessalyTreeOptions.UnionsNodeText", "Caption of the tree's node of unions."},
    {"ITessalyTreeOptions.ShowFields", "Whether the tree shows the select list."},
    {"ITessalyTreeOptions.FieldsNodeText", "Caption of the tree's node of the select list."},
    {"ITessalyTreeOptions.ShowFrom", "Whether the tree shows the FROM clause."},
    {"ITessalyTreeOptions.FromNodeText", "Caption of the tree's node of the FROM clause."},
    {"ITessalyTreeOptions.ExpandQueryNodes", "Whether query nodes start expanded."},
    {"ITessalyTreeOptions.ExpandUnionsNodes", "Whether union nodes start expanded."},
    {"ITessalyTreeOptions.ExpandFieldsNodes", "Whether select-list nodes start expanded."},
    {"ITessalyTreeOptions.ExpandFromNodes", "Whether FROM nodes start expanded."},

    {"ISQLBuilderSelectFormat.IndentGlobal", "Indent of the whole statement, in characters."},
    {"ISQLBuilderSelectFormat.MainPartsFromNewLine",
     "Whether SELECT, FROM, WHERE, GROUP BY, HAVING and ORDER BY each start a line."},
    {"ISQLBuilderSelectFormat.IndentInPart", "Indent of the lines inside a part."},
    {"ISQLBuilderSelectFormat.NewLineAfterPartKeywords",
     "Whether a line break follows each part's keyword."},
    {"ISQLBuilderSelectFormat.SelectNewLineAfterItem",
     "Whether each item of the select list takes a line of its own."},
    {"ISQLBuilderSelectFormat.FromNewLineAfterDatasource",
     "Whether each table of the FROM clause takes a line of its own."},
    {"ISQLBuilderSelectFormat.FromNewLineAfterJoin", "Whether a line break follows each join."},
    {"ISQLBuilderSelectFormat.WhereNewLineAfter", "Where the WHERE condition breaks its lines."},
    {"ISQLBuilderSelectFormat.WhereIndentInNestedConditions",
     "Indent of nested conditions in WHERE."},
    {"ISQLBuilderSelectFormat.GroupByNewLineAfterEachItem",
     "Whether each GROUP BY item takes a line of its own."},
    {"ISQLBuilderSelectFormat.HavingNewLineAfter", "Where the HAVING condition breaks its lines."},
    {"ISQLBuilderSelectFormat.HavingIndentInNestedConditions",
     "Indent of nested conditions in HAVING."},
};

// Replaces the four characters that would break HTML text or a quoted attribute with their
// entities and copies every other byte as it is, so UTF-8 text passes through unchanged. Only the
// library's help strings go through it; the texts of kDescriptions hold markup of their own and
// are written as they stand. Example: help text a<b & c becomes a&lt;b &amp; c.
std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A type with a name becomes a link to the anchor of that name, which WriteEnums or the page's
// other-types section must provide; the link check in main reports any link that has no such
// anchor. An unnamed type is named by its variant kind with VT_BYREF masked off, so a by-reference
// VT_I4 still reads Long (Parameters marks the reference itself). Every kind not listed reads
// Variant.
std::string TypeText(const TTypeRef& t) {
    if (!t.Name.empty()) {
        std::string name(t.Name);
        return "<a href=\"#" + name + "\">" + name + "</a>";
    }
    switch (t.Vt & ~VT_BYREF) {
    case VT_BSTR: return "String";
    case VT_BOOL: return "Boolean";
    case VT_I4: return "Long";
    case VT_I2: return "Integer";
    case VT_UI4: return "Unsigned long";
    case VT_DISPATCH: return "Object";
    default: return "Variant";
    }
}

// Negative dispatch ids are printed in decimal and the others in hexadecimal, so -600 gives -600
// and 18 gives 0x12; 32 bytes hold any 32-bit value in either form.
std::string DispId(DISPID id) {
    char buf[32];
    if (id < 0) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(id));
    else std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(id));
    return buf;
}

// Keys of kDescriptions that Describe found. After the page is built, main reports every key not
// in this set, so that check has to run after all the Write functions.
std::set<std::string> used;
// Set by every failed check: a member without a description, a link without a target, or a
// description without a member. When it is set, main deletes the output and returns 1.
bool missing = false;

// Looks the member up as Type.Member. A missing description is reported and leaves the cell empty
// instead of stopping, so one run lists every gap. When the library carries help text for the
// member, that text is escaped, set in italics and closed with a period ahead of the description,
// so help text Shows the box is followed by the written description.
std::string Describe(std::string_view type, const TMemberDesc& m) {
    std::string key = std::string(type) + "." + std::string(m.Name);
    auto it = kDescriptions.find(key);
    if (it == kDescriptions.end()) {
        std::cerr << "setup_helpgen: no description of " << key << "\n";
        missing = true;
        return {};
    }
    used.insert(key);
    std::string text = it->second;
    if (!m.Help.empty()) text = "<em>" + Escape(m.Help) + ".</em> " + text;
    return text;
}

// Lists the parameters as Name As Type, separated by commas. The retval parameter is skipped
// because the methods table shows it as the return type. A parameter X of kind VT_I4 with VT_BYREF
// reads X As Long (by reference). A member with no other parameters gives an empty string, shown
// as ().
std::string Parameters(const TMemberDesc& m) {
    std::string out;
    for (const TParamDesc& p : m.Params) {
        if (p.Flags & pfRetval) continue;
        if (!out.empty()) out += ", ";
        out += std::string(p.Name) + " As " + TypeText(p.Type);
        if (p.Type.Vt & VT_BYREF) out += " (by reference)";
    }
    return out;
}

// The properties of an interface (one row each, read-only or read-write), then its methods.
void WriteInterface(std::ostream& out, const TTypeDesc& type, bool withMethods) {
    const std::string name(type.Name);
    out << "<h3 id=\"" << name << "-properties\">Properties</h3>\n"
        << "<table>\n<tr><th>Property</th><th>Type</th><th>Access</th><th>Id</th>"
           "<th>Description</th></tr>\n";
    // The library lists a property's get and put as separate members with one name. This set lets
    // the first one met write the row and skips the others.
    std::set<std::string> done;
    for (const TMemberDesc& m : type.Members) {
        // Methods are left for the second table, and a name already in done is another accessor of
        // a property whose row is already written.
        if (m.Kind == TMemberKind::Method || done.count(std::string(m.Name))) continue;
        done.insert(std::string(m.Name));
        // A property is read and write when any member of the same name is neither a get nor a
        // method, such as a put; a property with only a get is shown as read only.
        bool writable = false;
        for (const TMemberDesc& o : type.Members)
            if (o.Name == m.Name && o.Kind != TMemberKind::PropGet && o.Kind != TMemberKind::Method)
                writable = true;
        // The row's type is the get's return type. A member without one (a put met first) shows
        // the type of its first parameter, the value written. The Id is that of the member met
        // first, and the row id Type.Member is the anchor that links to a member point to.
        out << "<tr id=\"" << name << "." << m.Name << "\"><td><code>" << m.Name
            << "</code></td><td>" << TypeText(ReturnType(m).Vt ? ReturnType(m) : m.Params[0].Type)
            << "</td><td>" << (writable ? "read and write" : "read only") << "</td><td>"
            << DispId(m.Id) << "</td><td>" << Describe(type.Name, m) << "</td></tr>\n";
    }
    out << "</table>\n";
    // The option interfaces pass false and get no methods table, and so no -methods anchor; the
    // page's contents list links to that anchor only for ITessalyX.
    if (!withMethods) return;
    out << "<h3 id=\"" << name << "-methods\">Methods</h3>\n"
        << "<table>\n<tr><th>Method</th><th>Returns</th><th>Id</th><th>Description</th></tr>\n";
    for (const TMemberDesc& m : type.Members) {
        if (m.Kind != TMemberKind::Method) continue;
        // A method whose return type has variant kind zero is shown as returning nothing.
        TTypeRef ret = ReturnType(m);
        out << "<tr id=\"" << name << "." << m.Name << "\"><td><code>" << m.Name << "("
            << Parameters(m) << ")</code></td><td>" << (ret.Vt ? TypeText(ret) : "nothing")
            << "</td><td>" << DispId(m.Id) << "</td><td>" << Describe(type.Name, m)
            << "</td></tr>\n";
    }
    out << "</table>\n";
}

// Writes one row per member without looking at its kind, since every member of the events
// interface is listed as an event; the section heading and its id come from main.
void WriteEvents(std::ostream& out, const TTypeDesc& type) {
    const std::string name(type.Name);
    out << "<table>\n<tr><th>Event</th><th>Id</th><th>Fires when</th></tr>\n";
    // Row ids use the same Type.Member form as the interface tables, so each event has an anchor
    // of its own.
    for (const TMemberDesc& m : type.Members)
        out << "<tr id=\"" << name << "." << m.Name << "\"><td><code>" << m.Name << "("
            << Parameters(m) << ")</code></td><td>" << DispId(m.Id) << "</td><td>"
            << Describe(type.Name, m) << "</td></tr>\n";
    out << "</table>\n";
}

// Writes every enumeration of the library under a heading whose id is its name, the anchor that
// TypeText links a property or parameter of that type to. The values are joined by commas, as A =
// 0, B = 1 for an enumeration of two values.
void WriteEnums(std::ostream& out, const TTypeLibDesc& lib) {
    for (const TTypeDesc& t : lib.Types) {
        if (t.Kind != TTypeKind::Enum) continue;
        // The enumeration's name serves both as the heading's id and as its visible text.
        out << "<h3 id=\"" << t.Name << "\">" << t.Name << "</h3>\n<p>";
        bool first = true;
        for (const TEnumValueDesc& v : t.Values) {
            out << (first ? "" : ", ") << "<code>" << v.Name << "</code> = " << v.Value;
            first = false;
        }
        out << "</p>\n";
    }
}

}  // namespace

// Exit code 2 marks a wrong command line, 1 a page that could not be built or written, and 0
// success.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: setup_helpgen OUTPUT.html\n";
        return 2;
    }
    // The library's name and version text appear in the introduction, and WriteEnums walks its
    // types.
    const TTypeLibDesc& lib = TessalyXControlsLibrary();
    // The whole page is built in memory first, so the link check can scan it complete before the
    // file is written.
    std::ostringstream out;
    out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<title>Tessaly ActiveX: automation reference</title>\n"
           "<style>body{font-family:sans-serif;max-width:60em;margin:2em auto;line-height:1.4}"
           "table{border-collapse:collapse;width:100%}th,td{border:1px solid #ccc;padding:.3em;"
           "text-align:left;vertical-align:top}th{background:#eee}</style>\n</head>\n<body>\n"
           "<h1>Tessaly ActiveX: automation reference</h1>\n"
           "<p>The Tessaly query builder is a control: a host program creates it by its program "
           "identifier <code>TessalyXControls.TessalyX</code> (class <code>TessalyX</code>, "
           "library <code>"
        << lib.Name << "</code> " << TypeLibVersionText(lib)
        << "), embeds it, and drives it through the interface <code>ITessalyX</code>. The "
           "control calls the host back through the events of <code>ITessalyXEvents</code>. "
           "The sample project in <code>Demos/ContainerDemo</code> of the installation does all "
           "of this.</p>\n"
           "<p>Every member returns an HRESULT; a failure sets the thread's error information "
           "with the message. Booleans are VARIANT_BOOL: -1 is True, 0 is False, and any "
           "non-zero value written counts as True. Strings are BSTR; every text the control "
           "keeps may be at most 1 MiB of UTF-8.</p>\n"
           "<p>The control answers on the thread that made it; a call from another thread "
           "fails with <code>RPC_E_WRONG_THREAD</code>, and a last reference released there "
           "frees the control on its own thread. Inside an event a host may call the control "
           "again; what would free or reload what the control is busy with (connecting, "
           "loading a saved state while it loads or notifies) fails as busy. A host may close, "
           "release or delete the window around the control inside any event: the control ends "
           "what it was doing and answers later calls with the cause.</p>\n"
           "<ul><li><a href=\"#ITessalyX\">ITessalyX</a>: <a href=\"#ITessalyX-properties\">"
           "properties</a>, <a href=\"#ITessalyX-methods\">methods</a></li>"
           "<li><a href=\"#ITessalyXEvents\">events</a></li>"
           "<li><a href=\"#ITessalyTreeOptions\">tree options</a></li>"
           "<li><a href=\"#ISQLBuilderSelectFormat\">SQL layout format</a></li>"
           "<li><a href=\"#enumerations\">enumerations</a></li></ul>\n";
    // The section ids written here and by WriteInterface must match the targets of the contents
    // list above; the link check verifies that they do.
    out << "<h2 id=\"ITessalyX\">ITessalyX</h2>\n";
    WriteInterface(out, TessalyXType("ITessalyX"), true);
    out << "<h2 id=\"ITessalyXEvents\">Events (ITessalyXEvents)</h2>\n"
           "<p>The control fires its events synchronously, on the thread that made it.</p>\n";
    WriteEvents(out, TessalyXType("ITessalyXEvents"));
    out << "<h2 id=\"ITessalyTreeOptions\">ITessalyTreeOptions</h2>\n"
           "<p>What the structure tree shows; reached through <code>TreeOptions</code>.</p>\n";
    WriteInterface(out, TessalyXType("ITessalyTreeOptions"), false);
    out << "<h2 id=\"ISQLBuilderSelectFormat\">ISQLBuilderSelectFormat</h2>\n"
           "<p>One layout of <code>FormattedSQL</code>; reached through the "
           "<code>SQLFormat</code> properties, or made by a host as "
           "<code>TessalyXControls.tsyxSelectFormat</code>.</p>\n";
    WriteInterface(out, TessalyXType("ISQLBuilderSelectFormat"), false);
    out << "<h2 id=\"enumerations\">Enumerations</h2>\n";
    WriteEnums(out, lib);
    // The OLE_COLOR heading gives TypeText's links to a type named OLE_COLOR a target. Any other
    // named type that is not an enumeration needs a heading like it, or the link check fails.
    out << "<h2 id=\"other-types\">Other types</h2>\n"
           "<h3 id=\"OLE_COLOR\">OLE_COLOR</h3>\n"
           "<p>A colour as an unsigned 32-bit number: <code>0x00BBGGRR</code>, red in the lowest "
           "byte, then green, then blue. A value with the high byte <code>0x80</code> names a "
           "system colour by its index in the low byte (<code>0x80000005</code>: the window "
           "background).</p>\n";
    out << "</body>\n</html>\n";
    // Every link of the page leads somewhere on it.
    const std::string page = out.str();
    // Collects every value of an id attribute: the text after id=" up to the next quote, so
    // id="ITessalyX.SQL" yields ITessalyX.SQL. The leading space in the search text keeps out
    // attributes whose names merely end in id.
    std::set<std::string> ids;
    for (std::size_t at = page.find(" id=\""); at != std::string::npos;
         at = page.find(" id=\"", at + 1))
        ids.insert(page.substr(at + 5, page.find('"', at + 5) - at - 5));
    // Checks each in-page link href="#X" against those ids; the offset 7 skips href="#, so
    // href="#ITessalyX-methods" yields ITessalyX-methods. Links that do not start with # are not
    // checked.
    for (std::size_t at = page.find("href=\"#"); at != std::string::npos;
         at = page.find("href=\"#", at + 1)) {
        // When no closing quote follows, find gives npos and substr takes the rest of the page.
        const std::string target = page.substr(at + 7, page.find('"', at + 7) - at - 7);
        if (!ids.count(target)) {
            std::cerr << "setup_helpgen: the link to #" << target << " has no target\n";
            missing = true;
        }
    }
    // The file is written, replacing any older one, before the last check runs. On any failure it
    // is removed again below, so a failed build leaves no page behind.
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << page;
    file.flush();
    // This runs after every Describe call above, so a key missing from used is a description whose
    // member is not in the library.
    for (const auto& [key, text] : kDescriptions)
        if (!used.count(key)) {
            std::cerr << "setup_helpgen: " << key << " is described but not in the library\n";
            missing = true;
        }
    // The flush above makes a write error show in the stream state, so !file covers a failure both
    // to open and to write the output.
    if (!file || missing) {
        // Deleting the file here means OUTPUT exists only after a run that returns 0.
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
