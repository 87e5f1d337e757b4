// The property frame dialog and its page sites.
#include "platform/com/ComPropertyFrame.h"

#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/com/ComError.h"
#include "platform/com/ComLoader.h"

// The site a page reports its status to; it outlives neither the frame nor the page's hold.
class TComPropertyFrame::TSite final : public TComImpl<IPropertyPageSite> {
public:
    // Frame is cleared by the frame when a page fails to set up or when the frame is destroyed, so
    // a page that still holds its site and reports a change afterwards reaches no frame.
    explicit TSite(TComPropertyFrame* frame) : TComImpl(nullptr), Frame(frame) {}
    // Any status flag leads to the same recount of dirty pages; the flags passed in are not
    // examined.
    HRESULT OnStatusChange(std::uint32_t) override {
        if (Frame) Frame->PageStatusChanged();
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* out) override {
        if (!out) return E_POINTER;
        *out = 0x0409;
        return S_OK;
    }
    TComPropertyFrame* Frame;
};

namespace {
// A page in a scroll area: as large as the page asks while the screen has room for it, and
// scrolled where the screen has not.
class TPageScroller final : public QScrollArea {
public:
    explicit TPageScroller(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
    }
    // The page's preferred size, grown to its minimum where that is larger, plus the scroll area's
    // frame on both sides; FitScreen reads this through the dialog's size hint before it decides
    // whether scrolling is needed.
    QSize sizeHint() const override {
        const QWidget* page = widget();
        if (!page) return QScrollArea::sizeHint();
        const int frame = 2 * frameWidth();
        return page->sizeHint().expandedTo(page->minimumSizeHint()) + QSize(frame, frame);
    }
};

// The text for a failed page call: the thread's pending error description when one is set and not
// empty, else a generic line built from the code.
QString ThreadErrorText(HRESULT hr) {
    TErrorDescription d;
    if (PeekThreadError(d) && !d.Description.empty()) {
        IErrorInfo* info = nullptr;
        // Once its text is used, the thread's error object is fetched and released so it is not
        // reported again for a later failure.
        if (GetErrorInfo(0, &info) == S_OK) info->Release();
        return QString::fromStdString(d.Description);
    }
    return QString::fromStdString("The page failed with " + HResultText(hr));
}
}  // namespace

// Each page is made, sited, given the objects, asked for its title and activated in turn; a step
// runs only while every earlier one succeeded, and the first failure ends the loop, leaving the
// pages made before it in their tabs.
TComPropertyFrame::TComPropertyFrame(QWidget* parent, const std::string& caption,
                                     std::span<IUnknown* const> objects,
                                     std::span<const CLSID> pages)
    : QDialog(parent) {
    setWindowTitle(QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(this);
    FTabs = new QTabWidget(this);
    layout->addWidget(FTabs, 1);
    Buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    layout->addWidget(Buttons);
    ApplyButton()->setEnabled(false);
    connect(OkButton(), &QPushButton::clicked, this, [this] { Accept(); });
    connect(CancelButton(), &QPushButton::clicked, this, [this] { reject(); });
    connect(ApplyButton(), &QPushButton::clicked, this, [this] { ApplyAll(); });

    for (const CLSID& clsid : pages) {
        TPageSlot slot;
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::Iid,
                                      slot.Page.OutVoid());
        if (SUCCEEDED(hr)) {
            slot.Site = ComPtr<TSite>(new TSite(this));
            hr = slot.Page->SetPageSite(slot.Site.Get());
        }
        if (SUCCEEDED(hr)) hr = slot.Page->SetObjects(static_cast<std::uint32_t>(objects.size()),
                                                      objects.data());
        TBStr title;
        std::int32_t width = 0, height = 0;
        if (SUCCEEDED(hr)) hr = slot.Page->GetPageInfo(title.Out(), &width, &height);
        auto* scroller = new TPageScroller(FTabs);
        // The holder is the parent the page activates into; the scroll area takes ownership of it,
        // so deleting the scroller on failure also deletes the holder and whatever the page put in
        // it.
        auto* holder = new QWidget;
        scroller->setWidget(holder);
        if (SUCCEEDED(hr)) {
            auto* holderLayout = new QVBoxLayout(holder);
            holderLayout->setContentsMargins(0, 0, 0, 0);
            hr = slot.Page->Activate(holder);
            // Only the direct children the page created inside the holder are added to its layout,
            // so they follow the holder's size as the scroll area resizes it.
            for (QWidget* w : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                holderLayout->addWidget(w);
        }
        if (FAILED(hr)) {
            delete scroller;
            // The page may keep its site after this frame gives up on it; clearing Frame stops its
            // status reports from reaching the frame.
            if (slot.Site) slot.Site->Frame = nullptr;
            CreateResult = hr;
            ErrorText = ThreadErrorText(hr);
            break;
        }
        FTabs->addTab(scroller, QString::fromStdString(title.Utf8()));
        Pages.push_back(std::move(slot));
    }
}

// Frame is cleared first so a status report sent during Deactivate does not call back into a frame
// being destroyed; then each page drops its site and its objects.
TComPropertyFrame::~TComPropertyFrame() {
    for (TPageSlot& slot : Pages) {
        slot.Site->Frame = nullptr;
        slot.Page->Deactivate();
        slot.Page->SetPageSite(nullptr);
        slot.Page->SetObjects(0, nullptr);
    }
}

QPushButton* TComPropertyFrame::OkButton() const { return Buttons->button(QDialogButtonBox::Ok); }
QPushButton* TComPropertyFrame::CancelButton() const {
    return Buttons->button(QDialogButtonBox::Cancel);
}
QPushButton* TComPropertyFrame::ApplyButton() const {
    return Buttons->button(QDialogButtonBox::Apply);
}

IPropertyPage* TComPropertyFrame::Page(int index) const {
    return index >= 0 && index < PageCount() ? Pages[static_cast<std::size_t>(index)].Page.Get()
                                             : nullptr;
}

void TComPropertyFrame::PageStatusChanged() {
    bool dirty = false;
    // Stops asking pages once one reports S_OK, since the || short-circuits; any other result
    // counts as clean.
    for (const TPageSlot& slot : Pages) dirty = dirty || slot.Page->IsPageDirty() == S_OK;
    ApplyButton()->setEnabled(dirty);
}

// Pages that are not dirty are skipped; ApplyResult is reset first so it reflects only this run.
HRESULT TComPropertyFrame::ApplyAll() {
    ApplyResult = S_OK;
    for (std::size_t i = 0; i < Pages.size(); ++i) {
        IPropertyPage* page = Pages[i].Page.Get();
        if (page->IsPageDirty() != S_OK) continue;
        HRESULT hr = page->Apply();
        if (FAILED(hr)) {
            ApplyResult = hr;
            ErrorText = ThreadErrorText(hr);
            // The failing page's tab is brought forward before the message shows, and the pages
            // after it are not applied.
            FTabs->setCurrentIndex(static_cast<int>(i));
            // Not modal: the frame stays usable and a test can read the text.
            auto* box = new QMessageBox(QMessageBox::Critical, windowTitle(), ErrorText,
                                        QMessageBox::Ok, this);
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->open();
            break;
        }
    }
    // Rechecks dirtiness so Apply stays enabled while a page, such as the one that failed, still
    // reports itself dirty.
    PageStatusChanged();
    return ApplyResult;
}

void TComPropertyFrame::setVisible(bool visible) {
    // Fits only on a change from hidden to shown; a later show call while already visible leaves
    // the size alone.
    if (visible && !isVisible()) FitScreen();
    QDialog::setVisible(visible);
}

// Example: an available area of 1920x1040 with a border of 16x48 gives room 1904x992; wanted
// 800x1200 is too tall, so it grows by the scroll bar width (say 18) to 818x1200, is bounded to
// 818x992 and, because it was cut, is then moved.
void TComPropertyFrame::FitScreen() {
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = over && over->screen() ? over->screen() : this->screen();
    if (!screen) return;
    // The window's border and title bar are known once it shows: room for them before.
    QSize border = frameGeometry().size() - size();
    // A frame that has not been shown yet reports no border, so a fixed allowance stands in for
    // it.
    if (border.width() <= 0 && border.height() <= 0) border = QSize(16, 48);
    const QRect available = screen->availableGeometry();
    const QSize room = available.size() - border;
    // The size given to the frame, else the one its pages ask for.
    QSize wanted = testAttribute(Qt::WA_Resized) ? size() : sizeHint();
    // A page scrolled one way needs room for the scroll bar the other way.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    // The height check comes first, so a width grown for a vertical bar can in turn overflow the
    // room and add the height of a horizontal bar.
    if (wanted.height() > room.height()) wanted.rwidth() += bar;
    if (wanted.width() > room.width()) wanted.rheight() += bar;
    resize(wanted.boundedTo(room));
    // A size that fit whole keeps the position the window system chooses; only a cut size is
    // placed here.
    if (wanted.boundedTo(room) == wanted) return;
    // As large as the screen: centred over the window it opens for, and wholly on the screen.
    QRect outer(QPoint(0, 0), size() + border);
    outer.moveCenter(over ? over->frameGeometry().center() : available.center());
    // Clamped so the whole outer frame, border included, starts inside the available area
    // horizontally and then vertically.
    outer.moveLeft(
        std::clamp(outer.left(), available.left(), available.right() + 1 - outer.width()));
    outer.moveTop(
        std::clamp(outer.top(), available.top(), available.bottom() + 1 - outer.height()));
    move(outer.topLeft());
}

void TComPropertyFrame::Accept() {
    // OK closes the dialog only when every dirty page applied; on a failure the frame stays open
    // with the message shown.
    if (SUCCEEDED(ApplyAll())) accept();
}

HRESULT OleCreatePropertyFrame(QWidget* parent, const std::string& caption,
                               std::span<IUnknown* const> objects, std::span<const CLSID> pages) {
    // The frame lives on the stack, so its destructor detaches the pages when exec returns or an
    // exception leaves; any exception becomes E_UNEXPECTED.
    try {
        TComPropertyFrame frame(parent, caption, objects, pages);
        if (FAILED(frame.Created())) return frame.Created();
        // The dialog's result is not used: OK and Cancel both give S_OK.
        frame.exec();
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
