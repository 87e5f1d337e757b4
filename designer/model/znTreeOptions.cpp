// Tree options: copying as one batch, and the control's re-application after a change.
#include "designer/model/znTreeOptions.h"

TznTreeOptions::TznTreeOptions(IznTreeOptionsHost* control)
    : TznUpdatablePersistent(nullptr), FControl(control) {}

const std::string& TznTreeOptions::CaptionOr(const std::string& text, const std::string& fallback) {
    // Empty or whitespace-only text yields the fallback, so "  " gives fallback. The result refers
    // to one of the arguments, so both must outlive its use.
    return text.find_first_not_of(" \t\r\n") == std::string::npos ? fallback : text;
}

void TznTreeOptions::SetDefaultNodeTexts(const std::string& unions, const std::string& fields,
                                         const std::string& from) {
    TznUpdateScope batch(*this);
    // The defaults are stored before the current texts are set to the same values.
    FDefaultUnionsNodeText = unions;
    FDefaultFieldsNodeText = fields;
    FDefaultFromNodeText = from;
    SetUnionsNodeText(unions);
    SetFieldsNodeText(fields);
    SetFromNodeText(from);
}

void TznTreeOptions::Assign(const TznTreeOptions& src) {
    // Every setter below runs inside one update scope.
    TznUpdateScope batch(*this);
    SetTreeVisible(src.TreeVisible());
    SetUnionsNodeText(src.UnionsNodeText());
    SetShowFields(src.ShowFields());
    SetFieldsNodeText(src.FieldsNodeText());
    SetShowFrom(src.ShowFrom());
    SetFromNodeText(src.FromNodeText());
    SetImageList(src.ImageList());
    SetQueriesImageIndex(src.QueriesImageIndex());
    SetFieldsImageIndex(src.FieldsImageIndex());
    SetFieldImageIndex(src.FieldImageIndex());
    SetFromImageIndex(src.FromImageIndex());
    SetFromObjImageIndex(src.FromObjImageIndex());
    SetExpandQueryNodes(src.ExpandQueryNodes());
    SetExpandUnionsNodes(src.ExpandUnionsNodes());
    SetExpandFieldsNodes(src.ExpandFieldsNodes());
    SetExpandFromNodes(src.ExpandFromNodes());
}

void TznTreeOptions::Changed() {
    TznUpdatablePersistent::Changed();
    // The control re-applies the options only after the base Changed has run, and this step is
    // skipped when there is no control.
    if (FControl) FControl->ApplyOptions();
}
