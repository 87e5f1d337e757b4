// The framework side of a property page: a COM object implementing IPropertyPage that holds
// one Qt form, keeps the objects the container selected, reads the form from them when they
// are given (LoadFromControl) and writes it back on Apply (ApplyToControl). Any user edit in
// the form marks the page dirty and tells the page site. A page built on this class only
// makes its form and fills the two hooks.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"

class TPropertyPage : public TComImpl<IPropertyPage> {
public:
    // IPropertyPage
    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT Activate(QWidget* parent) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(BSTR* title, std::int32_t* width, std::int32_t* height) override;
    HRESULT SetObjects(std::uint32_t count, IUnknown* const* objects) override;
    HRESULT Show(bool visible) override;
    HRESULT IsPageDirty() override;
    HRESULT Apply() override;

    QWidget* Form() const { return FForm; }
    const std::vector<ComPtr<IUnknown>>& Objects() const { return FObjects; }
    bool Modified() const { return FDirty; }

protected:
    TPropertyPage(TComModule* module, std::string caption, int width, int height);
    ~TPropertyPage() override;

    // Makes the page's form inside parent; called once per activation.
    virtual QWidget* CreateForm(QWidget* parent) = 0;
    // Reads the form from the selected objects. An error raised stops the read.
    virtual void LoadFromControl() = 0;
    // Writes the form into the selected objects. An error raised stops the write.
    virtual void ApplyToControl() = 0;

    // Marks the page dirty (user edits only: loading never calls it).
    void SetModified();
    // Every check box, spin edit, list and edit of the form marks the page on a user edit.
    void WatchEdits(QWidget* form);

private:
    HRESULT LoadGuarded();

    std::string Caption;
    int Width, Height;
    QPointer<QWidget> FForm;
    std::vector<ComPtr<IUnknown>> FObjects;
    ComPtr<IPropertyPageSite> Site;
    bool FDirty = false;
    bool Loading = false;
};
