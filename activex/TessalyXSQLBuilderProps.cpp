// The "SQL Builder Properties" page: the top panel, the three tabs and the read and write
// walks over ITessalyX.
#include "activex/TessalyXSQLBuilderProps.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "activex/TessalyXRanges.h"
#include "platform/com/ComError.h"

namespace {
// Shown in the margin edit when the control reports 0, so turning word wrap back on starts from a
// usable width rather than the 0 that stands for no wrapping.
constexpr int kDefaultMargin = 80;
}

// Builds the top row of word-wrap box, stretch and labelled margin edit over the tab widget, which
// takes all spare height through stretch factor 1; the object names repeat the member names so
// findChild can reach each widget.
TfmSQLBuilderOptions::TfmSQLBuilderOptions(QWidget* parent) : QWidget(parent) {
    setWindowTitle("SQL Builder Properties");
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);

    auto* top = new QWidget(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(12, 12, 12, 12);
    checkWordWrap = new QCheckBox("Enable word wrap", top);
    auto* marginLabel = new QLabel("Maximum characters in line:", top);
    // 0 (no wrapping) is the unchecked box.
    editRightMargin =
        new TznNumberBox(ranges::SQLFormatRightMargin.Low, ranges::SQLFormatRightMargin.High, top);
    editRightMargin->setValue(kDefaultMargin);
    marginLabel->setBuddy(editRightMargin);
    topLayout->addWidget(checkWordWrap);
    topLayout->addStretch(1);
    topLayout->addWidget(marginLabel);
    topLayout->addWidget(editRightMargin);
    main->addWidget(top);

    PageControl = new QTabWidget(this);
    MainQueryFormat = new TSQLFormatFrame(PageControl);
    DerivedQueryFormat = new TSQLFormatFrame(PageControl);
    ExprQueryFormat = new TSQLFormatFrame(PageControl);
    PageControl->addTab(MainQueryFormat, "Main Query");
    PageControl->addTab(DerivedQueryFormat, "Derived Queries");
    PageControl->addTab(ExprQueryFormat, "Expressions Subqueries");
    main->addWidget(PageControl, 1);
    setObjectName("TfmSQLBuilderOptions");
    checkWordWrap->setObjectName("checkWordWrap");
    editRightMargin->setObjectName("editRightMargin");
    MainQueryFormat->setObjectName("MainQueryFormat");
    DerivedQueryFormat->setObjectName("DerivedQueryFormat");
    ExprQueryFormat->setObjectName("ExprQueryFormat");

    // clicked fires only on user interaction, not on setChecked, so ReadFromInterface calls the
    // handler itself after setting the box.
    connect(checkWordWrap, &QCheckBox::clicked, this, [this] { checkWordWrapClick(); });
}

// expandedTo takes the larger of each dimension: a layout needing 400 by 600 gives 428 by 600,
// where 428 by 518 is the size the page passes to TPropertyPage.
QSize TfmSQLBuilderOptions::minimumSizeHint() const {
    return QWidget::minimumSizeHint().expandedTo(QSize(428, 518));
}

QSize TfmSQLBuilderOptions::sizeHint() const {
    return QWidget::sizeHint().expandedTo(minimumSizeHint());
}

void TfmSQLBuilderOptions::checkWordWrapClick() {
    editRightMargin->setEnabled(checkWordWrap->isChecked());
}

// A margin of 0 means no wrapping: 120 checks the box and shows 120, while 0 clears it, disables
// the edit and shows 80. Each tab then takes a fresh format reference from the control, which
// WriteToInterface later writes back into, so this must run first.
void TfmSQLBuilderOptions::ReadFromInterface(ITessalyX* c) {
    std::int32_t margin = 0;
    OleCheck(c->get_SQLFormatRightMargin(&margin));
    checkWordWrap->setChecked(margin != 0);
    checkWordWrapClick();
    editRightMargin->setValue(margin != 0 ? margin : kDefaultMargin);

    struct TTab {
        TSQLFormatFrame* Frame;
        HRESULT (ITessalyX::*Get)(ISQLBuilderSelectFormat**);
    };
    // Tabs are read in main, derived, expression order; a failing getter or ReadFormat raises and
    // leaves the later tabs holding their previous formats.
    for (const TTab& t : {TTab{MainQueryFormat, &ITessalyX::get_SQLFormatMain},
                          TTab{DerivedQueryFormat, &ITessalyX::get_SQLFormatFrom},
                          TTab{ExprQueryFormat, &ITessalyX::get_SQLFormatExpression}}) {
        ComPtr<ISQLBuilderSelectFormat> format;
        OleCheck((c->*t.Get)(format.Out()));
        t.Frame->Format = format;
        t.Frame->ReadFormat();
    }
}

// Writes 0 when word wrap is unchecked, whatever the edit shows; the margin goes first, so if it
// fails no frame is written, and a frame that raises stops the ones after it.
void TfmSQLBuilderOptions::WriteToInterface(ITessalyX* c) {
    OleCheck(c->put_SQLFormatRightMargin(
        checkWordWrap->isChecked() ? editRightMargin->CheckedValue() : 0));
    MainQueryFormat->WriteFormat();
    DerivedQueryFormat->WriteFormat();
    ExprQueryFormat->WriteFormat();
}

// Only the first selected object is used; an empty list, a null first entry or one without
// ITessalyX leaves the page unchanged.
void TfmSQLBuilderOptions::LoadFromControl(const std::vector<ComPtr<IUnknown>>& objects) {
    if (objects.empty() || !objects.front()) return;
    ComPtr<ITessalyX> control;
    if (FAILED(objects.front().As(control))) return;
    ReadFromInterface(control.Get());
}

// Same selection rule as LoadFromControl, doing nothing when the first object is missing or not an
// ITessalyX.
void TfmSQLBuilderOptions::ApplyToControl(const std::vector<ComPtr<IUnknown>>& objects) {
    if (objects.empty() || !objects.front()) return;
    ComPtr<ITessalyX> control;
    if (FAILED(objects.front().As(control))) return;
    WriteToInterface(control.Get());
}

IUnknown* TfmSQLBuilderOptionsPage::CreateForFactory(TComModule& module) {
    return (new TfmSQLBuilderOptionsPage(&module))->Identity();
}

TfmSQLBuilderOptionsPage::TfmSQLBuilderOptionsPage(TComModule* module)
    : TPropertyPage(module, "SQL Builder Properties", 428, 518) {}
