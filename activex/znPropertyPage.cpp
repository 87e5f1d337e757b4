// The framework side of a property page: objects, dirty state, the form's life and the two
// hooks, each behind the page's error boundary.
#include "activex/znPropertyPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {
const TErrorSource kPageSource{"TessalyXControls.PropertyPage", IPropertyPage::Iid};
}

TPropertyPage::TPropertyPage(TComModule* module, std::string caption, int width, int height)
    : TComImpl(module), Caption(std::move(caption)), Width(width), Height(height) {}

TPropertyPage::~TPropertyPage() { delete FForm.data(); }

HRESULT TPropertyPage::SetPageSite(IPropertyPageSite* site) {
    Site = ComPtr<IPropertyPageSite>(site);
    return S_OK;
}

HRESULT TPropertyPage::Activate(QWidget* parent) {
    return ComGuard(kPageSource, [&]() -> HRESULT {
        if (FForm) return E_UNEXPECTED;
        FForm = CreateForm(parent);
        WatchEdits(FForm);
        return FObjects.empty() ? S_OK : LoadGuarded();
    });
}

HRESULT TPropertyPage::Deactivate() {
    delete FForm.data();
    FForm = nullptr;
    return S_OK;
}

HRESULT TPropertyPage::GetPageInfo(BSTR* title, std::int32_t* width, std::int32_t* height) {
    if (!title || !width || !height) return E_POINTER;
    *title = BstrFromUtf8(Caption);
    *width = Width;
    *height = Height;
    return S_OK;
}

HRESULT TPropertyPage::SetObjects(std::uint32_t count, IUnknown* const* objects) {
    if (count && !objects) return E_POINTER;
    FObjects.clear();
    for (std::uint32_t i = 0; i < count; ++i) FObjects.emplace_back(objects[i]);
    FDirty = false;
    // The framework reads the page whenever it is given objects; without a form yet the
    // read waits for Activate.
    return FForm && !FObjects.empty() ? LoadGuarded() : S_OK;
}

HRESULT TPropertyPage::Show(bool visible) {
    if (FForm) FForm->setVisible(visible);
    return S_OK;
}

HRESULT TPropertyPage::IsPageDirty() { return FDirty ? S_OK : S_FALSE; }

HRESULT TPropertyPage::Apply() {
    return ComGuard(kPageSource, [&] {
        if (!FForm) return;
        ApplyToControl();
        FDirty = false;
        if (Site) Site->OnStatusChange(0);
    });
}

HRESULT TPropertyPage::LoadGuarded() {
    return ComGuard(kPageSource, [&] {
        Loading = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{Loading};
        LoadFromControl();
        FDirty = false;
    });
}

void TPropertyPage::SetModified() {
    if (Loading) return;
    FDirty = true;
    if (Site) Site->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

void TPropertyPage::WatchEdits(QWidget* form) {
    auto mark = [this] { SetModified(); };
    for (QCheckBox* c : form->findChildren<QCheckBox*>())
        QObject::connect(c, &QCheckBox::clicked, form, mark);
    for (QSpinBox* s : form->findChildren<QSpinBox*>())
        QObject::connect(s, &QSpinBox::valueChanged, form, mark);
    for (QComboBox* c : form->findChildren<QComboBox*>())
        QObject::connect(c, &QComboBox::activated, form, mark);
    for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
        // The line edits inside spin boxes report through their spin box.
        if (qobject_cast<QSpinBox*>(e->parentWidget())) continue;
        QObject::connect(e, &QLineEdit::textEdited, form, mark);
    }
}
