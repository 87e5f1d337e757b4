// The layout-format frame: the sections' layout, the read and write walks in property order
// and the enabling rules of the WHERE and HAVING boxes.
#include "activex/TessalyXSelectFormatFrame.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "activex/TessalyXRanges.h"
#include "platform/com/ComError.h"

namespace {

// A section header: its text over a rule running to the right edge.
void AddHeader(QVBoxLayout* layout, const QString& text, QWidget* parent) {
    // The row is created without a parent; addLayout below adopts it into the section's layout.
    auto* row = new QHBoxLayout();
    auto* label = new QLabel(text, parent);
    // The bold font is set on a copy and applied back, keeping the other font attributes the label
    // inherited.
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    auto* rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    row->addWidget(label);
    // Stretch factor 1 lets the sunken rule take all the width left after the label.
    row->addWidget(rule, 1);
    layout->addLayout(row);
}

// Each box gets its own row; the pointer is returned so the constructor can keep it in a member.
QCheckBox* AddCheck(QVBoxLayout* layout, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    layout->addWidget(box);
    return box;
}

// An indented row of labelled number boxes over the ranges the format takes.
std::vector<TznNumberBox*> AddSpins(QVBoxLayout* layout, const QStringList& labels,
                                    std::vector<TValueRange> ranges, QWidget* parent) {
    auto* row = new QHBoxLayout();
    // The 20-pixel left margin indents the number boxes under the check boxes above them.
    row->setContentsMargins(20, 0, 0, 0);
    std::vector<TznNumberBox*> spins;
    // Labels and ranges pair by index; ranges.at throws std::out_of_range if fewer ranges than
    // labels are given. Example: the common section passes two labels and gets back Part Indent at
    // 0 and Global Indent at 1.
    for (std::size_t i = 0; i < static_cast<std::size_t>(labels.size()); ++i) {
        auto* label = new QLabel(labels[static_cast<qsizetype>(i)], parent);
        auto* spin = new TznNumberBox(ranges.at(i).Low, ranges.at(i).High, parent);
        // The buddy link lets the label's mnemonic move focus to its number box.
        label->setBuddy(spin);
        row->addWidget(label);
        row->addWidget(spin);
        row->addSpacing(12);
        spins.push_back(spin);
    }
    row->addStretch(1);
    layout->addLayout(row);
    return spins;
}

// Maps to the COM constants VARIANT_TRUE (-1) and VARIANT_FALSE (0) rather than a plain 1.
VARIANT_BOOL Bool(const QCheckBox* c) { return c->isChecked() ? VARIANT_TRUE : VARIANT_FALSE; }

void ReadBool(ISQLBuilderSelectFormat* f, HRESULT (ISQLBuilderSelectFormat::*get)(VARIANT_BOOL*),
              QCheckBox* box) {
    // OleCheck raises on a failed read before the box is changed; any non-zero result counts as
    // checked.
    VARIANT_BOOL v = 0;
    OleCheck((f->*get)(&v));
    box->setChecked(v != 0);
}

void ReadInt(ISQLBuilderSelectFormat* f, HRESULT (ISQLBuilderSelectFormat::*get)(std::int32_t*),
             QSpinBox* spin) {
    std::int32_t v = 0;
    OleCheck((f->*get)(&v));
    spin->setValue(v);  // outside the range: the nearest bound
}

// Shows a WHERE or HAVING setting on its two boxes and runs their handlers.
void ReadNewLine(TtsyxNewLineAfter v, QCheckBox* top, QCheckBox* rest, TSQLFormatFrame* frame,
                 void (TSQLFormatFrame::*topClick)(), void (TSQLFormatFrame::*restClick)()) {
    // The top box is checked for any of the three listed values, the rest box only for all
    // logical. Handlers run after each setChecked because setChecked does not emit clicked, top
    // first, so an unchecked top clears and disables rest. Example: xnlAfterTopmostOr checks top,
    // enables rest, leaves rest unchecked and disables the indent.
    top->setChecked(v == xnlAfterTopmostOr || v == xnlAfterTopmostLogical ||
                    v == xnlAfterAllLogical);
    (frame->*topClick)();
    rest->setChecked(v == xnlAfterAllLogical);
    (frame->*restClick)();
}

}  // namespace

// The rest box wins over the top box: (true, true) and (false, true) both give all logical, (true,
// false) gives topmost logical, (false, false) none. The handlers keep rest unchecked and disabled
// whenever top is unchecked, so (false, true) does not come from the frame's own clicks.
TtsyxNewLineAfter NewLineAfterFromBoxes(bool top, bool rest) {
    if (rest) return xnlAfterAllLogical;
    return top ? xnlAfterTopmostLogical : xnlNone;
}

// Sections are stacked in one column with 3 pixels between rows; the trailing stretch keeps them
// packed at the top when the frame is taller than needed.
TSQLFormatFrame::TSQLFormatFrame(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(3);

    AddHeader(layout, "  Common  ", this);
    checkPartsFromNewLines = AddCheck(layout, "Start parts from new lines", this);
    checkNewLineAfterKeywords = AddCheck(layout, "Insert new line after part keywords ", this);
    auto indents = AddSpins(layout, {"Part Indent", "Global Indent"},
                            {ranges::IndentInPart, ranges::IndentGlobal}, this);
    editPartIndent = indents[0];
    editGlobalIndent = indents[1];

    AddHeader(layout, "  SELECT  ", this);
    checkNewLineAfterSelectItem =
        AddCheck(layout, "Insert new line after each select list item", this);

    AddHeader(layout, "  FROM  ", this);
    checkNewLineAfterDatasource =
        AddCheck(layout, "Insert new line after each data source item", this);
    checkNewLineAfterJoin = AddCheck(layout, "Insert new line after each JOIN keyword", this);

    AddHeader(layout, "  WHERE  ", this);
    checkNewLineWhereTop =
        AddCheck(layout, "Insert new line after top-most logical operators", this);
    checkNewLineWhereRest =
        AddCheck(layout, "Insert new line after the rest of logical operators", this);
    // AddSpins returns one box per label, so [0] is the only box of this row.
    editWhereIndent = AddSpins(layout, {"Indent for nested conditions"},
                               {ranges::WhereIndentInNestedConditions}, this)[0];

    AddHeader(layout, "  GROUP BY  ", this);
    checkNewLineAfterGroupItem =
        AddCheck(layout, "Insert new line after each group list item", this);

    AddHeader(layout, "  HAVING  ", this);
    checkNewLineHavingTop =
        AddCheck(layout, "Insert new line after top-most logical operators", this);
    checkNewLineHavingRest =
        AddCheck(layout, "Insert new line after the rest of logical operators", this);
    editHavingIndent = AddSpins(layout, {"Indent for nested conditions"},
                                {ranges::HavingIndentInNestedConditions}, this)[0];
    layout->addStretch(1);
    // The object names repeat the member names so findChild can reach each control.
    checkPartsFromNewLines->setObjectName("checkPartsFromNewLines");
    checkNewLineAfterKeywords->setObjectName("checkNewLineAfterKeywords");
    editPartIndent->setObjectName("editPartIndent");
    editGlobalIndent->setObjectName("editGlobalIndent");
    checkNewLineAfterSelectItem->setObjectName("checkNewLineAfterSelectItem");
    checkNewLineAfterDatasource->setObjectName("checkNewLineAfterDatasource");
    checkNewLineAfterJoin->setObjectName("checkNewLineAfterJoin");
    checkNewLineWhereTop->setObjectName("checkNewLineWhereTop");
    checkNewLineWhereRest->setObjectName("checkNewLineWhereRest");
    editWhereIndent->setObjectName("editWhereIndent");
    checkNewLineAfterGroupItem->setObjectName("checkNewLineAfterGroupItem");
    checkNewLineHavingTop->setObjectName("checkNewLineHavingTop");
    checkNewLineHavingRest->setObjectName("checkNewLineHavingRest");
    editHavingIndent->setObjectName("editHavingIndent");

    // Only user clicks reach these handlers; ReadFormat applies the same rules through
    // ReadNewLine.
    connect(checkNewLineWhereTop, &QCheckBox::clicked, this,
            [this] { checkNewLineWhereTopClick(); });
    connect(checkNewLineWhereRest, &QCheckBox::clicked, this,
            [this] { checkNewLineWhereRestClick(); });
    connect(checkNewLineHavingTop, &QCheckBox::clicked, this,
            [this] { checkNewLineHavingTopClick(); });
    connect(checkNewLineHavingRest, &QCheckBox::clicked, this,
            [this] { checkNewLineHavingRestClick(); });
}

// Unchecking top also unchecks rest and runs its handler, so the indent is disabled as well;
// checking top only enables rest and leaves it unchecked.
void TSQLFormatFrame::checkNewLineWhereTopClick() {
    checkNewLineWhereRest->setEnabled(checkNewLineWhereTop->isChecked());
    if (!checkNewLineWhereTop->isChecked()) {
        checkNewLineWhereRest->setChecked(false);
        checkNewLineWhereRestClick();
    }
}

void TSQLFormatFrame::checkNewLineWhereRestClick() {
    editWhereIndent->setEnabled(checkNewLineWhereRest->isChecked());
}

// The HAVING boxes follow the same cascade as the WHERE ones.
void TSQLFormatFrame::checkNewLineHavingTopClick() {
    checkNewLineHavingRest->setEnabled(checkNewLineHavingTop->isChecked());
    if (!checkNewLineHavingTop->isChecked()) {
        checkNewLineHavingRest->setChecked(false);
        checkNewLineHavingRestClick();
    }
}

void TSQLFormatFrame::checkNewLineHavingRestClick() {
    editHavingIndent->setEnabled(checkNewLineHavingRest->isChecked());
}

// A frame with no format raises E_POINTER before any widget changes; a later failure raises at
// that property and leaves the widgets already filled. Disabled indent boxes still receive their
// values, so the stored indent reappears when the rest box is checked again.
void TSQLFormatFrame::ReadFormat() {
    ISQLBuilderSelectFormat* f = Format.Get();
    if (!f) throw EOleSysError(E_POINTER, "The frame has no layout format");
    using I = ISQLBuilderSelectFormat;
    ReadBool(f, &I::get_MainPartsFromNewLine, checkPartsFromNewLines);
    ReadBool(f, &I::get_NewLineAfterPartKeywords, checkNewLineAfterKeywords);
    ReadInt(f, &I::get_IndentInPart, editPartIndent);
    ReadInt(f, &I::get_IndentGlobal, editGlobalIndent);
    ReadBool(f, &I::get_SelectNewLineAfterItem, checkNewLineAfterSelectItem);
    ReadBool(f, &I::get_FromNewLineAfterDatasource, checkNewLineAfterDatasource);
    ReadBool(f, &I::get_FromNewLineAfterJoin, checkNewLineAfterJoin);
    // One variable serves both the WHERE and the HAVING read.
    TtsyxNewLineAfter nl = xnlNone;
    OleCheck(f->get_WhereNewLineAfter(&nl));
    ReadNewLine(nl, checkNewLineWhereTop, checkNewLineWhereRest, this,
                &TSQLFormatFrame::checkNewLineWhereTopClick,
                &TSQLFormatFrame::checkNewLineWhereRestClick);
    ReadInt(f, &I::get_WhereIndentInNestedConditions, editWhereIndent);
    ReadBool(f, &I::get_GroupByNewLineAfterEachItem, checkNewLineAfterGroupItem);
    OleCheck(f->get_HavingNewLineAfter(&nl));
    ReadNewLine(nl, checkNewLineHavingTop, checkNewLineHavingRest, this,
                &TSQLFormatFrame::checkNewLineHavingTopClick,
                &TSQLFormatFrame::checkNewLineHavingRestClick);
    ReadInt(f, &I::get_HavingIndentInNestedConditions, editHavingIndent);
}

// Writes every control, including indent boxes that are disabled; a failing put raises and leaves
// the properties already written in the format, since the frame writes into it directly.
void TSQLFormatFrame::WriteFormat() {
    ISQLBuilderSelectFormat* f = Format.Get();
    if (!f) throw EOleSysError(E_POINTER, "The frame has no layout format");
    OleCheck(f->put_MainPartsFromNewLine(Bool(checkPartsFromNewLines)));
    OleCheck(f->put_NewLineAfterPartKeywords(Bool(checkNewLineAfterKeywords)));
    OleCheck(f->put_IndentInPart(editPartIndent->CheckedValue()));
    OleCheck(f->put_IndentGlobal(editGlobalIndent->CheckedValue()));
    OleCheck(f->put_SelectNewLineAfterItem(Bool(checkNewLineAfterSelectItem)));
    OleCheck(f->put_FromNewLineAfterDatasource(Bool(checkNewLineAfterDatasource)));
    OleCheck(f->put_FromNewLineAfterJoin(Bool(checkNewLineAfterJoin)));
    OleCheck(f->put_WhereNewLineAfter(NewLineAfterFromBoxes(checkNewLineWhereTop->isChecked(),
                                                            checkNewLineWhereRest->isChecked())));
    OleCheck(f->put_WhereIndentInNestedConditions(editWhereIndent->CheckedValue()));
    OleCheck(f->put_GroupByNewLineAfterEachItem(Bool(checkNewLineAfterGroupItem)));
    OleCheck(f->put_HavingNewLineAfter(NewLineAfterFromBoxes(
        checkNewLineHavingTop->isChecked(), checkNewLineHavingRest->isChecked())));
    OleCheck(f->put_HavingIndentInNestedConditions(editHavingIndent->CheckedValue()));
}
