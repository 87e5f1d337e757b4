// The framework side of a property page: objects, dirty state, the form's life and the two
// hooks, each behind the page's error boundary.
#include "activex/znPropertyPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {
const TErrorSource kPageSource{"TessalyXControls.PropertyPage", IPropertyPage::Iid};
// More digits than any range of the pages holds, and fewer than a 64-bit number does.
constexpr int kMaxDigits = 15;
}  // namespace

// ---- TznNumberBox ----

TznNumberBox::TznNumberBox(int low, int high, QWidget* parent) : QSpinBox(parent) {
    setRange(low, high);
    lineEdit()->setText(textFromValue(value()));
}

std::optional<std::int64_t> TznNumberBox::Shown() const {
    bool ok = false;
    const qlonglong value = cleanText().trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

QString TznNumberBox::Caption() const {
    for (const QLabel* label : window()->findChildren<QLabel*>())
        if (label->buddy() == this) {
            QString caption = label->text();
            caption.remove(QLatin1Char('&'));
            while (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QLatin1Char(' ')))
                caption.chop(1);
            return caption;
        }
    return objectName();
}

int TznNumberBox::CheckedValue() const {
    const std::optional<std::int64_t> shown = Shown();
    if (shown && *shown >= minimum() && *shown <= maximum()) return static_cast<int>(*shown);
    const std::string range =
        "a number from " + std::to_string(minimum()) + " to " + std::to_string(maximum());
    const std::string caption = Caption().toStdString();
    throw EOleSysError(E_INVALIDARG,
                       shown ? caption + ": " + std::to_string(*shown) + " is not " + range + "."
                             : caption + ": give " + range + ".");
}

QValidator::State TznNumberBox::validate(QString& text, int& pos) const {
    const QString typed = text.trimmed();
    qsizetype digits = 0;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) continue;
        if (!c.isDigit() || c.unicode() > 0x7F) return QValidator::Invalid;
        ++digits;
    }
    if (digits > kMaxDigits) return QValidator::Invalid;
    if (digits == 0) return QValidator::Intermediate;
    // In range it is a value; outside it stays as typed, for the page to refuse.
    const QValidator::State inRange = QSpinBox::validate(text, pos);
    return inRange == QValidator::Acceptable ? inRange : QValidator::Intermediate;
}

void TznNumberBox::focusOutEvent(QFocusEvent* event) {
    if (hasAcceptableInput()) return QSpinBox::focusOutEvent(event);
    // The base would put the last number back without a word; the line edit only learns that
    // it lost the focus.
    QCoreApplication::sendEvent(lineEdit(), event);
    QWidget::focusOutEvent(event);
}

void TznNumberBox::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !hasAcceptableInput()) {
        // Left to the dialog (its default button), with the text as typed.
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

void TznNumberBox::changeEvent(QEvent* event) {
    QSpinBox::changeEvent(event);
    // A box that is not applied shows the number it holds.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && !hasAcceptableInput())
        lineEdit()->setText(textFromValue(value()));
}

void CheckNumberBoxes(QWidget* form) {
    if (!form) return;
    for (const TznNumberBox* box : form->findChildren<TznNumberBox*>())
        if (box->isEnabled()) (void)box->CheckedValue();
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
        // Before anything is written: a refused number leaves the control as it was.
        CheckNumberBoxes(FForm);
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
    // The line edits inside spin boxes too: a text typed there that is not yet a number of the
    // box's range changes no value, but is an edit the page must apply (and refuse).
    for (QLineEdit* e : form->findChildren<QLineEdit*>())
        QObject::connect(e, &QLineEdit::textEdited, form, mark);
}
