// The "Visual Options" property page: the SQL dialect, the panes, splitters, border,
// background, list and link styles of the control, and the structure tree's options. The
// form talks to the control only through ITessalyX and ITessalyTreeOptions, so it serves any
// object offering ITessalyX. TfmTSYOptions is the form; TfmTSYOptionsPage the COM class the
// container creates by class identifier.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include "activex/TessalyXControls_TLB.h"
#include "activex/znPropertyPage.h"

constexpr CLSID CLASS_TfmTSYOptions = MakeGuid("{D3B6E71D-AA52-47C5-96BE-0111FD0F9863}");

// Dialect value to list index (unknown values: 0) and back (unknown indexes, -1 too: 0).
int DialectToIndex(TtsyxSyntax value);
TtsyxSyntax IndexToDialect(int index);

class TfmTSYOptions : public QWidget {
public:
    explicit TfmTSYOptions(QWidget* parent = nullptr);
    // At least the page's design size, and never less than the texts need.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // Fills the form from the control; each read is checked and a failure raises, leaving
    // the rest of the form as it was.
    void ReadFromInterface(ITessalyX* control);
    // Writes the form into the control in the same order; a failure raises and the later
    // properties stay unwritten.
    void WriteToInterface(ITessalyX* control);
    // The page hooks: the first selected object, when it offers ITessalyX.
    void LoadFromControl(const std::vector<ComPtr<IUnknown>>& objects);
    void ApplyToControl(const std::vector<ComPtr<IUnknown>>& objects);

    QComboBox* cbSQLDialect;
    QLabel* lbCommonTop;
    QCheckBox* checkShowTreePane;
    QCheckBox* checkShowColumnsPane;
    TznNumberBox* editSplitVertical;
    TznNumberBox* editSplitHorizontal;
    TznNumberBox* editBorderWidth;
    QComboBox* cbBorderStyle;
    QComboBox* cbBkDarkness;
    QComboBox* cbAddObjectWindow;
    QComboBox* cbLinkPainter;
    QLabel* lbTreeTop;
    QCheckBox* checkTreeShowFields;
    QCheckBox* checkTreeShowObjects;
    QLineEdit* editTreeFields;
    QLineEdit* editTreeObjects;
    QLineEdit* editTreeUnions;
    QCheckBox* checkExpandFields;
    QCheckBox* checkExpandDatasources;
    QCheckBox* checkExpandSubqueries;
    QCheckBox* checkExpandUnions;
};

class TfmTSYOptionsPage final : public TPropertyPage {
public:
    // The factory path: a page counted as an object of module.
    static IUnknown* CreateForFactory(TComModule& module);
    explicit TfmTSYOptionsPage(TComModule* module);
    TfmTSYOptions* Page() const { return static_cast<TfmTSYOptions*>(Form()); }

protected:
    QWidget* CreateForm(QWidget* parent) override { return new TfmTSYOptions(parent); }
    void LoadFromControl() override { Page()->LoadFromControl(Objects()); }
    void ApplyToControl() override { Page()->ApplyToControl(Objects()); }
};
