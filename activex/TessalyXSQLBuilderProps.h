// The "SQL Builder Properties" page: word wrapping and right margin of the formatted SQL, and
// one layout-format frame per format of the control (main query, derived queries, expression
// subqueries), each on its own tab. TfmSQLBuilderOptions is the form;
// TfmSQLBuilderOptionsPage the COM class the container creates by class identifier.
#pragma once

#include <QCheckBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

#include "activex/TessalyXSelectFormatFrame.h"
#include "activex/znPropertyPage.h"

constexpr CLSID CLASS_TfmSQLBuilderOptions = MakeGuid("{18676109-8C48-454F-9A81-20FFAF508C55}");

class TfmSQLBuilderOptions : public QWidget {
public:
    explicit TfmSQLBuilderOptions(QWidget* parent = nullptr);
    // At least the page's design size, and never less than the texts need.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    void ReadFromInterface(ITessalyX* control);
    void WriteToInterface(ITessalyX* control);
    void LoadFromControl(const std::vector<ComPtr<IUnknown>>& objects);
    void ApplyToControl(const std::vector<ComPtr<IUnknown>>& objects);

    // The margin edit is enabled exactly while word wrap is checked.
    void checkWordWrapClick();

    QCheckBox* checkWordWrap;
    TznNumberBox* editRightMargin;
    QTabWidget* PageControl;
    TSQLFormatFrame* MainQueryFormat;
    TSQLFormatFrame* DerivedQueryFormat;
    TSQLFormatFrame* ExprQueryFormat;
};

class TfmSQLBuilderOptionsPage final : public TPropertyPage {
public:
    static IUnknown* CreateForFactory(TComModule& module);
    explicit TfmSQLBuilderOptionsPage(TComModule* module);
    TfmSQLBuilderOptions* Page() const { return static_cast<TfmSQLBuilderOptions*>(Form()); }

protected:
    QWidget* CreateForm(QWidget* parent) override { return new TfmSQLBuilderOptions(parent); }
    void LoadFromControl() override { Page()->LoadFromControl(Objects()); }
    void ApplyToControl() override { Page()->ApplyToControl(Objects()); }
};
