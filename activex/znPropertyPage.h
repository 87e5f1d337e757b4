// The framework side of a property page: a COM object implementing IPropertyPage that holds
// one Qt form, keeps the objects the container selected, reads the form from them when they
// are given (LoadFromControl) and writes it back on Apply (ApplyToControl). Any user edit in
// the form marks the page dirty and tells the page site. A page built on this class only
// makes its form and fills the two hooks.
#pragma once

#include <QPointer>
#include <QSpinBox>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ComError.h"
#include "platform/com/ComObject.h"

// A page's number box: a spin edit over the range the control takes that shows any whole
// number typed, in its range or not, instead of dropping the keys that would leave the range
// (a sign, one digit too many) or putting the last number back as it loses the focus. So what
// the box shows is what the page applies, and a number outside the range is refused, naming
// the range, when the page is applied (CheckNumberBoxes). A text of more digits than any
// range here holds is not taken.
class TznNumberBox : public QSpinBox {
public:
    TznNumberBox(int low, int high, QWidget* parent = nullptr);

    // The number the box shows; nullopt when its text is none.
    std::optional<std::int64_t> Shown() const;
    // The number shown when it lies in the range; otherwise raises EOleSysError
    // (E_INVALIDARG) naming the box's caption, what it shows and the range.
    int CheckedValue() const;

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    // What was typed stays as typed.
    void fixup(QString&) const override {}
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The caption of the box's label (its buddy), without accelerator and colon.
    QString Caption() const;
};

// Checks every enabled number box of the form (a disabled one is not applied, and shows its
// number again as it is disabled); raises the first box's refusal.
void CheckNumberBoxes(QWidget* form);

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
    // Every check box, spin edit, list and edit of the form marks the page on a user edit; a
    // spin edit also as its text is typed, when the text is not yet a number of its range.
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
