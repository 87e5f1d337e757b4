// The add-objects dialog's options: setters that signal changes, the live size read back from
// the dialog, Assign and the published properties a stream writes.
#include "designer/widgets/znAddObjectOptions.h"

#include <QWidget>

#include "designer/widgets/znQueryBuilder.h"

// Names for the stored properties. A value outside the enum writes "vsList".
const char* ViewStyleName(TViewStyle style) {
    switch (style) {
    case vsIcon:
        return "vsIcon";
    case vsSmallIcon:
        return "vsSmallIcon";
    case vsList:
        return "vsList";
    case vsReport:
        return "vsReport";
    }
    return "vsList";
}

// A value outside the enum writes "poMainFormCenter", which is the default StoredProperties leaves
// out.
const char* FormPositionName(TznFormPosition position) {
    switch (position) {
    case TznFormPosition::poDesigned:
        return "poDesigned";
    case TznFormPosition::poDefault:
        return "poDefault";
    case TznFormPosition::poScreenCenter:
        return "poScreenCenter";
    case TznFormPosition::poMainFormCenter:
        return "poMainFormCenter";
    case TznFormPosition::poOwnerFormCenter:
        return "poOwnerFormCenter";
    }
    return "poMainFormCenter";
}

// ---- size constraints ----

TznAddObjectSizeConstraints::TznAddObjectSizeConstraints(TznUpdatablePersistent* owner)
    : TznUpdatablePersistent(owner) {}

void TznAddObjectSizeConstraints::SetMaxHeight(int value) { SetField(MaxHeight, value); }
void TznAddObjectSizeConstraints::SetMaxWidth(int value) { SetField(MaxWidth, value); }
void TznAddObjectSizeConstraints::SetMinHeight(int value) { SetField(MinHeight, value); }
void TznAddObjectSizeConstraints::SetMinWidth(int value) { SetField(MinWidth, value); }

// Assigning to itself does nothing. The four setters run inside one BeginUpdate/EndUpdate pair.
void TznAddObjectSizeConstraints::Assign(const TznAddObjectSizeConstraints& source) {
    if (&source == this) return;
    BeginUpdate();
    SetMaxHeight(source.MaxHeight);
    SetMaxWidth(source.MaxWidth);
    SetMinHeight(source.MinHeight);
    SetMinWidth(source.MinWidth);
    EndUpdate();
}

void TznAddObjectSizeConstraints::WriteProperties(const std::string& prefix,
                                                  TznStoredProperties& out) const {
    // Each limit is written only when it differs from its default. A fresh options object holds
    // 430 for both, so it writes MinHeight=430 and MinWidth=430.
    if (MinHeight != DefaultMinHeight)
        out.emplace_back(prefix + "MinHeight", std::to_string(MinHeight));
    if (MinWidth != DefaultMinWidth)
        out.emplace_back(prefix + "MinWidth", std::to_string(MinWidth));
}

// A maximum of 0 or less means no upper limit, so the widget's maximum is set to QWIDGETSIZE_MAX.
void TznAddObjectSizeConstraints::ApplyTo(QWidget& widget) const {
    widget.setMinimumSize(MinWidth, MinHeight);
    widget.setMaximumSize(MaxWidth > 0 ? MaxWidth : QWIDGETSIZE_MAX,
                          MaxHeight > 0 ? MaxHeight : QWIDGETSIZE_MAX);
}

// ---- options ----

TznAddObjectFormOptions::TznAddObjectFormOptions(TznQueryBuilder* owner)
    : OwnerControl(owner), Constraints(this) {
    // The published defaults of the limits stay 342 and 294; a fresh object stores 430.
    Constraints.BeginUpdate();
    Constraints.SetMinHeight(430);
    Constraints.SetMinWidth(430);
    Constraints.EndUpdate();
}

TznAddObjectFormOptions::~TznAddObjectFormOptions() = default;

// This is the live dialog while the control has one. With no owner control it returns nullptr, and
// the size getters then use the stored values.
QWidget* TznAddObjectFormOptions::Dialog() const {
    return OwnerControl ? OwnerControl->GetAddObjectFormWidget() : nullptr;
}

// Setting the same list again signals nothing. The QPointer makes a destroyed image list read as
// null.
void TznAddObjectFormOptions::SetImageList(QPointer<TznImageList>& slot, TznImageList* value) {
    if (slot.data() == value) return;
    slot = value;
    Change();
}

void TznAddObjectFormOptions::SetImageListSmall(TznImageList* value) {
    SetImageList(ImageListSmall, value);
}

void TznAddObjectFormOptions::SetImageListLarge(TznImageList* value) {
    SetImageList(ImageListLarge, value);
}

void TznAddObjectFormOptions::SetConstraints(const TznAddObjectSizeConstraints& value) {
    BeginUpdate();
    Constraints.Assign(value);
    // Change is signalled even when Assign found nothing to change.
    Change();
    EndUpdate();
}

int TznAddObjectFormOptions::GetWidth() const {
    const QWidget* dialog = Dialog();
    // While the dialog exists its live size wins over the stored one. StoredProperties and
    // ApplyFormOptions both read size through here.
    return dialog ? dialog->width() : StoredWidth;
}

int TznAddObjectFormOptions::GetHeight() const {
    const QWidget* dialog = Dialog();
    return dialog ? dialog->height() : StoredHeight;
}

void TznAddObjectFormOptions::SetWidth(int value) {
    SetField(StoredWidth, value);
    // While the dialog exists, the stored value is set back to the live width. Example: the dialog
    // is 500 wide and SetWidth(600) is called; StoredWidth ends at 500.
    if (const QWidget* dialog = Dialog()) StoredWidth = dialog->width();
}

void TznAddObjectFormOptions::SetHeight(int value) {
    SetField(StoredHeight, value);
    if (const QWidget* dialog = Dialog()) StoredHeight = dialog->height();
}

void TznAddObjectFormOptions::Assign(const TznAddObjectFormOptions& source) {
    if (&source == this) return;
    BeginUpdate();
    // The try block makes sure EndUpdate balances BeginUpdate when a setter throws.
    try {
        SetPosition(source.Position);
        SetListViewStyle(source.ListViewStyle);
        SetImageListSmall(source.ImageListSmall.data());
        SetImageListLarge(source.ImageListLarge.data());
        SetImageIndexTables(source.ImageIndexTables);
        SetImageIndexViews(source.ImageIndexViews);
        SetImageIndexProcs(source.ImageIndexProcs);
        SetImageIndexQueries(source.ImageIndexQueries);
        SetConstraints(source.Constraints);
        // The source's width and height are read through its getters, so a source with a live
        // dialog passes on the dialog's current size.
        SetWidth(source.GetWidth());
        SetHeight(source.GetHeight());
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Only values that differ from their defaults are written. Width and Height come from the getters,
// so a shown dialog writes its live size.
TznStoredProperties TznAddObjectFormOptions::StoredProperties() const {
    TznStoredProperties out;
    if (ListViewStyle != vsList) out.emplace_back("ListViewStyle", ViewStyleName(ListViewStyle));
    if (ImageListSmall)
        out.emplace_back("ImageListSmall", ImageListSmall->objectName().toStdString());
    if (ImageListLarge)
        out.emplace_back("ImageListLarge", ImageListLarge->objectName().toStdString());
    if (ImageIndexTables != -1)
        out.emplace_back("ImageIndexTables", std::to_string(ImageIndexTables));
    if (ImageIndexViews != -1) out.emplace_back("ImageIndexViews", std::to_string(ImageIndexViews));
    if (ImageIndexProcs != -1) out.emplace_back("ImageIndexProcs", std::to_string(ImageIndexProcs));
    if (ImageIndexQueries != -1)
        out.emplace_back("ImageIndexQueries", std::to_string(ImageIndexQueries));
    if (Position != TznFormPosition::poMainFormCenter)
        out.emplace_back("Position", FormPositionName(Position));
    Constraints.WriteProperties("Constraints.", out);
    if (GetWidth() != DefaultWidth) out.emplace_back("Width", std::to_string(GetWidth()));
    if (GetHeight() != DefaultHeight) out.emplace_back("Height", std::to_string(GetHeight()));
    return out;
}
