// The "Visual Options" page: its layout (group boxes in two columns, texts as the control
// has always shown them) and the read and write walks over ITessalyX.
#include "activex/TessalyXMainProps.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <array>

#include "activex/TessalyXRanges.h"

namespace {

// A dialect as listed in the combo box: its shown text and the value written to the control.
struct TDialectItem {
    const char* Text;
    TtsyxSyntax Value;
};
// Defines the combo box order and holds all 14 TtsyxSyntax values. Because the values are sparse
// and xsMySQL5 (23) sorts between 22 and 30, the box index is never the value; the two functions
// below map between them through this table.
constexpr std::array<TDialectItem, 14> kDialects{{
    {"SQL92", xsSQL92},
    {"MS SQL 7", xsMSSQL7},
    {"MS SQL 2000", xsMSSQL2000},
    {"MS SQL 2005", xsMSSQL2005},
    {"MySQL 3", xsMySQL3},
    {"MySQL 4.0", xsMySQL40},
    {"MySQL 4.1", xsMySQL41},
    {"MySQL 5", xsMySQL5},
    {"PostgreSQL", xsPGSQL},
    {"SQLite", xsSQLite},
    {"Oracle 7", xsOracle7},
    {"Oracle 8i", xsOracle8i},
    {"Oracle 9i", xsOracle9i},
    {"Oracle 10g", xsOracle10g},
}};

// Makes the label's own font bold, not the whole form.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A group box whose caption alone is bold: the children keep the form's font.
QGroupBox* Group(const QString& caption, QWidget* parent) {
    // The style sheet's selector names QGroupBox, which is how the bold weight stays on the
    // caption.
    auto* g = new QGroupBox(caption, parent);
    g->setStyleSheet("QGroupBox { font-weight: bold; }");
    return g;
}

// A combo box filled with the given items in order; the item index is the value read and written.
QComboBox* List(const QStringList& items, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->addItems(items);
    return c;
}

// A number box over exactly the range the control takes.
TznNumberBox* Spin(const TValueRange& range, QWidget* parent) {
    // The range's Low and High become the box's bounds.
    return new TznNumberBox(range.Low, range.High, parent);
}

// Maps checked to VARIANT_TRUE. ReadBool accepts any non-zero value as true, so a getter returning
// 1 still checks the box.
VARIANT_BOOL Bool(const QCheckBox* c) { return c->isChecked() ? VARIANT_TRUE : VARIANT_FALSE; }

// Reads one text property into an edit.
template <class Obj, class Getter>
void ReadText(Obj* o, Getter get, QLineEdit* edit) {
    // The getter's HRESULT goes to OleCheck before the edit is touched; the text reaches Qt
    // through s.Utf8() and fromStdString.
    TBStr s;
    OleCheck((o->*get)(s.Out()));
    edit->setText(QString::fromStdString(s.Utf8()));
}

template <class Obj, class Getter>
void ReadBool(Obj* o, Getter get, QCheckBox* box) {
    // Starts at 0 so the box stays unchecked if the getter writes nothing.
    VARIANT_BOOL v = 0;
    OleCheck((o->*get)(&v));
    box->setChecked(v != 0);
}

// An enumeration read into a list whose item index is the value; a value without an item
// leaves no selection.
template <class Obj, class E>
void ReadIndex(Obj* o, HRESULT (Obj::*get)(E*), QComboBox* list) {
    // Example: BorderStyle xbsNone (3) selects item 3 of four, while a value of 7 leaves no
    // selection. This works only for enumerations numbered 0 to n-1 in list order, which is why
    // the dialect uses its table instead.
    E value{};
    OleCheck((o->*get)(&value));
    int v = static_cast<int>(value);
    list->setCurrentIndex(v >= 0 && v < list->count() ? v : -1);
}

}  // namespace

// Linear search of the table. For example, xsMySQL5 (23) gives index 7; a value absent from the
// table gives 0, the SQL92 item.
int DialectToIndex(TtsyxSyntax value) {
    for (std::size_t i = 0; i < kDialects.size(); ++i)
        if (kDialects[i].Value == value) return static_cast<int>(i);
    return 0;
}

// An out-of-range index, such as -1 for no selection, is written as xsSQL92.
TtsyxSyntax IndexToDialect(int index) {
    if (index < 0 || index >= static_cast<int>(kDialects.size())) return xsSQL92;
    return kDialects[static_cast<std::size_t>(index)].Value;
}

TfmTSYOptions::TfmTSYOptions(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Visual Options");
    auto* main = new QVBoxLayout(this);

    auto* dialectRow = new QHBoxLayout();
    auto* dialectLabel = BoldLabel("Use SQL Dialect:", this);
    QStringList dialects;
    for (const TDialectItem& d : kDialects) dialects << d.Text;
    // The texts come from the same table IndexToDialect reads, so list positions and table
    // positions always agree.
    cbSQLDialect = List(dialects, this);
    // Lets the label's mnemonic move the focus to the dialect box.
    dialectLabel->setBuddy(cbSQLDialect);
    dialectRow->addWidget(dialectLabel);
    dialectRow->addWidget(cbSQLDialect, 1);
    main->addLayout(dialectRow);

    lbCommonTop = BoldLabel("These options represent ITessalyX properties that determine the "
                            "appearance and the layout of Tessaly component.",
                            this);
    lbCommonTop->setWordWrap(true);
    main->addWidget(lbCommonTop);

    // Panes sit at (0,0) and appearance at (0,1); the layout group spans both columns of row 1.
    auto* common = new QGridLayout();
    QGroupBox* panes = Group(" Visibility of panes ", this);
    auto* panesLayout = new QFormLayout(panes);
    checkShowTreePane = new QCheckBox("Show Query Tree pane", panes);
    checkShowColumnsPane = new QCheckBox("Show Columns pane", panes);
    // Bounds come from TessalyXRanges, so the page offers exactly the range the control takes.
    editSplitVertical = Spin(ranges::TreePaneSplitterWidth, panes);
    editSplitHorizontal = Spin(ranges::ColumnPaneSplitterHeight, panes);
    panesLayout->addRow(checkShowTreePane);
    panesLayout->addRow(checkShowColumnsPane);
    panesLayout->addRow("Vertical splitter witdth:", editSplitVertical);
    panesLayout->addRow("Horizontal splitter height:", editSplitHorizontal);

    QGroupBox* appearance = Group(" Appearance options ", this);
    auto* appearanceLayout = new QFormLayout(appearance);
    editBorderWidth = Spin(ranges::BorderWidth, appearance);
    // Item order must follow TtsyxBorderStyle 0 to 3, because reading and writing use the index as
    // the value. The same holds for cbBkDarkness with TtsyxBkImageDarkness and for the two lists
    // of the layout group.
    cbBorderStyle =
        List({"3D style", "Flat style", "Ultraflat style", "No border"}, appearance);
    cbBkDarkness = List({"Light gray on White", "Dark gray on Light gray",
                         "Light gray on Dark gray"},
                        appearance);
    appearanceLayout->addRow("Border width:", editBorderWidth);
    appearanceLayout->addRow("Border style:", cbBorderStyle);
    appearanceLayout->addRow("Bk image darkness:", cbBkDarkness);

    QGroupBox* layout = Group(" Layout options ", this);
    auto* layoutLayout = new QFormLayout(layout);
    cbAddObjectWindow =
        List({"Icon style", "Small Icon style", "List style", "Report style"}, layout);
    // Items follow TtsyxLinkStyle order: simple, Access-style, Enterprise Manager-style.
    cbLinkPainter = List({"Simple style", "MS Access style", "SQL Server Enterpise Manager style"},
                         layout);
    layoutLayout->addRow("Add Object Window object list style:", cbAddObjectWindow);
    layoutLayout->addRow("Link painting style:", cbLinkPainter);

    common->addWidget(panes, 0, 0);
    common->addWidget(appearance, 0, 1);
    common->addWidget(layout, 1, 0, 1, 2);
    main->addLayout(common);

    lbTreeTop = BoldLabel("These options represent ITessalyTreeOptions properties that  "
                          "determine the appearance and the layout of Query Tree pane.",
                          this);
    lbTreeTop->setWordWrap(true);
    main->addWidget(lbTreeTop);

    // The tree section has one column of three groups stacked in rows 0 to 2.
    auto* tree = new QGridLayout();
    QGroupBox* nodes = Group(" Visibility of nodes ", this);
    auto* nodesLayout = new QVBoxLayout(nodes);
    checkTreeShowFields = new QCheckBox("Show list of fields for each subquery", nodes);
    checkTreeShowObjects =
        new QCheckBox("Show list of data source objects for each subquery", nodes);
    nodesLayout->addWidget(checkTreeShowFields);
    nodesLayout->addWidget(checkTreeShowObjects);

    QGroupBox* captions = Group(" Node captions ", this);
    auto* captionsLayout = new QFormLayout(captions);
    editTreeFields = new QLineEdit(captions);
    editTreeObjects = new QLineEdit(captions);
    editTreeUnions = new QLineEdit(captions);
    captionsLayout->addRow("Expressions list node caption:", editTreeFields);
    captionsLayout->addRow("Data source objects node caption:", editTreeObjects);
    captionsLayout->addRow("Union subqueries node caption:", editTreeUnions);

    QGroupBox* expand = Group(" Automatic nodes expanding ", this);
    // The note spans both columns; the four expand boxes fill a 2 by 2 grid beneath it.
    auto* expandLayout = new QGridLayout(expand);
    auto* expandNote = new QLabel(
        "Checking these options will result in automatic axpanding of appropriate nodes.", expand);
    expandNote->setWordWrap(true);
    checkExpandFields = new QCheckBox("Fields list node", expand);
    checkExpandDatasources = new QCheckBox("Data source objects node", expand);
    checkExpandSubqueries = new QCheckBox("Subquery nodes", expand);
    checkExpandUnions = new QCheckBox("Union subqueries node", expand);
    expandLayout->addWidget(expandNote, 0, 0, 1, 2);
    expandLayout->addWidget(checkExpandFields, 1, 0);
    expandLayout->addWidget(checkExpandDatasources, 1, 1);
    expandLayout->addWidget(checkExpandSubqueries, 2, 0);
    expandLayout->addWidget(checkExpandUnions, 2, 1);

    tree->addWidget(nodes, 0, 0);
    tree->addWidget(captions, 1, 0);
    tree->addWidget(expand, 2, 0);
    main->addLayout(tree);
    main->addStretch(1);

    // Hosts and tests find the controls by the names the page has always used.
    cbSQLDialect->setObjectName("cbSQLDialect");
    lbCommonTop->setObjectName("lbCommonTop");
    checkShowTreePane->setObjectName("checkShowTreePane");
    checkShowColumnsPane->setObjectName("checkShowColumnsPane");
    editSplitVertical->setObjectName("editSplitVertical");
    editSplitHorizontal->setObjectName("editSplitHorizontal");
    editBorderWidth->setObjectName("editBorderWidth");
    cbBorderStyle->setObjectName("cbBorderStyle");
    cbBkDarkness->setObjectName("cbBkDarkness");
    cbAddObjectWindow->setObjectName("cbAddObjectWindow");
    cbLinkPainter->setObjectName("cbLinkPainter");
    lbTreeTop->setObjectName("lbTreeTop");
    checkTreeShowFields->setObjectName("checkTreeShowFields");
    checkTreeShowObjects->setObjectName("checkTreeShowObjects");
    editTreeFields->setObjectName("editTreeFields");
    editTreeObjects->setObjectName("editTreeObjects");
    editTreeUnions->setObjectName("editTreeUnions");
    checkExpandFields->setObjectName("checkExpandFields");
    checkExpandDatasources->setObjectName("checkExpandDatasources");
    checkExpandSubqueries->setObjectName("checkExpandSubqueries");
    checkExpandUnions->setObjectName("checkExpandUnions");
    setObjectName("TfmTSYOptions");
}

// Never smaller than 571 by 483, the same size the page passes to TPropertyPage in its
// constructor.
QSize TfmTSYOptions::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(QSize(571, 483));
}

// Keeps the preferred size at or above the minimum, so the page never starts below 571 by 483.
QSize TfmTSYOptions::sizeHint() const { return QWidget::sizeHint().expandedTo(minimumSizeHint()); }

// Reads the control's own properties first, then the tree options object. v is reused for all
// three integer reads.
void TfmTSYOptions::ReadFromInterface(ITessalyX* c) {
    TtsyxSyntax syntax = xsSQL92;
    OleCheck(c->get_SQLSyntax(&syntax));
    cbSQLDialect->setCurrentIndex(DialectToIndex(syntax));

    ReadBool(c, &ITessalyX::get_TreeVisible, checkShowTreePane);
    ReadBool(c, &ITessalyX::get_ColumnsPaneVisible, checkShowColumnsPane);
    std::int32_t v = 0;
    OleCheck(c->get_TreePaneSplitterWidth(&v));
    editSplitVertical->setValue(v);  // outside the range: the nearest bound
    OleCheck(c->get_ColumnPaneSplitterHeight(&v));
    editSplitHorizontal->setValue(v);
    OleCheck(c->get_BorderWidth(&v));
    editBorderWidth->setValue(v);
    ReadIndex(c, &ITessalyX::get_BorderStyle, cbBorderStyle);
    ReadIndex(c, &ITessalyX::get_BkImageDarkness, cbBkDarkness);
    ReadIndex(c, &ITessalyX::get_AddObjectListStyle, cbAddObjectWindow);
    ReadIndex(c, &ITessalyX::get_LinksStyle, cbLinkPainter);

    // A getter that succeeds but hands back no object is turned into an E_POINTER error rather
    // than a null call.
    ComPtr<ITessalyTreeOptions> t;
    OleCheck(c->get_TreeOptions(t.Out()));
    if (!t) throw EOleSysError(E_POINTER, "The control has no tree options");
    ReadBool(t.Get(), &ITessalyTreeOptions::get_ShowFields, checkTreeShowFields);
    ReadBool(t.Get(), &ITessalyTreeOptions::get_ShowFrom, checkTreeShowObjects);
    ReadText(t.Get(), &ITessalyTreeOptions::get_FieldsNodeText, editTreeFields);
    ReadText(t.Get(), &ITessalyTreeOptions::get_FromNodeText, editTreeObjects);
    ReadText(t.Get(), &ITessalyTreeOptions::get_UnionsNodeText, editTreeUnions);
    ReadBool(t.Get(), &ITessalyTreeOptions::get_ExpandFieldsNodes, checkExpandFields);
    ReadBool(t.Get(), &ITessalyTreeOptions::get_ExpandFromNodes, checkExpandDatasources);
    ReadBool(t.Get(), &ITessalyTreeOptions::get_ExpandQueryNodes, checkExpandSubqueries);
    ReadBool(t.Get(), &ITessalyTreeOptions::get_ExpandUnionsNodes, checkExpandUnions);
}

// Writes in the same order ReadFromInterface reads. The dialect goes through the table, while the
// other lists write their index as the enumeration value.
void TfmTSYOptions::WriteToInterface(ITessalyX* c) {
    OleCheck(c->put_SQLSyntax(IndexToDialect(cbSQLDialect->currentIndex())));
    OleCheck(c->put_TreeVisible(Bool(checkShowTreePane)));
    OleCheck(c->put_ColumnsPaneVisible(Bool(checkShowColumnsPane)));
    OleCheck(c->put_TreePaneSplitterWidth(editSplitVertical->CheckedValue()));
    OleCheck(c->put_ColumnPaneSplitterHeight(editSplitHorizontal->CheckedValue()));
    OleCheck(c->put_BorderWidth(editBorderWidth->CheckedValue()));
    // No selection (-1) is written as the first item, as the lists never show none.
    auto index = [](const QComboBox* list) { return std::max(0, list->currentIndex()); };
    OleCheck(c->put_BorderStyle(static_cast<TtsyxBorderStyle>(index(cbBorderStyle))));
    OleCheck(c->put_BkImageDarkness(static_cast<TtsyxBkImageDarkness>(index(cbBkDarkness))));
    OleCheck(c->put_AddObjectListStyle(static_cast<TtsyListStyle>(index(cbAddObjectWindow))));
    OleCheck(c->put_LinksStyle(static_cast<TtsyxLinkStyle>(index(cbLinkPainter))));

    ComPtr<ITessalyTreeOptions> t;
    OleCheck(c->get_TreeOptions(t.Out()));
    if (!t) throw EOleSysError(E_POINTER, "The control has no tree options");
    OleCheck(t->put_ShowFields(Bool(checkTreeShowFields)));
    OleCheck(t->put_ShowFrom(Bool(checkTreeShowObjects)));
    // The local TBStr owns the text. An in-parameter BSTR stays the caller's, so the string only
    // has to live until the put returns.
    TBStr fields(editTreeFields->text().toStdString());
    OleCheck(t->put_FieldsNodeText(fields.Get()));
    TBStr from(editTreeObjects->text().toStdString());
    OleCheck(t->put_FromNodeText(from.Get()));
    TBStr unions(editTreeUnions->text().toStdString());
    OleCheck(t->put_UnionsNodeText(unions.Get()));
    OleCheck(t->put_ExpandFieldsNodes(Bool(checkExpandFields)));
    OleCheck(t->put_ExpandFromNodes(Bool(checkExpandDatasources)));
    OleCheck(t->put_ExpandQueryNodes(Bool(checkExpandSubqueries)));
    OleCheck(t->put_ExpandUnionsNodes(Bool(checkExpandUnions)));
}

// Only the first object is read. An empty list, a null first entry or one without ITessalyX is
// skipped without an error.
void TfmTSYOptions::LoadFromControl(const std::vector<ComPtr<IUnknown>>& objects) {
    if (objects.empty() || !objects.front()) return;
    ComPtr<ITessalyX> control;
    if (FAILED(objects.front().As(control))) return;
    ReadFromInterface(control.Get());
}

// Mirrors LoadFromControl: writes to the first object only, and silently does nothing when it is
// missing or lacks ITessalyX.
void TfmTSYOptions::ApplyToControl(const std::vector<ComPtr<IUnknown>>& objects) {
    if (objects.empty() || !objects.front()) return;
    ComPtr<ITessalyX> control;
    if (FAILED(objects.front().As(control))) return;
    WriteToInterface(control.Get());
}

// Allocates a page bound to the module and returns its Identity() pointer to the factory.
IUnknown* TfmTSYOptionsPage::CreateForFactory(TComModule& module) {
    return (new TfmTSYOptionsPage(&module))->Identity();
}

// The page is titled "Visual Options" at 571 by 483, matching the options widget's
// minimumSizeHint.
TfmTSYOptionsPage::TfmTSYOptionsPage(TComModule* module)
    : TPropertyPage(module, "Visual Options", 571, 483) {}
