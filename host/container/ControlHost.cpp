// The container: creation by program identifier through the loader, the site and the sink,
// and the order of going away (sink off, control closed, reference dropped, widgets deleted).
#include "host/container/ControlHost.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/com/ComError.h"
#include "platform/com/ComLoader.h"
#include "platform/com/ComString.h"

std::string LastErrorDescription() {
    TErrorDescription d;
    return PeekThreadError(d) ? d.Description : std::string();
}

namespace {

[[noreturn]] void Fail(HRESULT hr, const std::string& what) {
    std::string detail = LastErrorDescription();
    throw EOleSysError(hr, what + " failed with " + HResultText(hr) +
                               (detail.empty() ? std::string() : ": " + detail));
}

}  // namespace

TContainerWidget::TContainerWidget(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFocusPolicy(Qt::ClickFocus);
    // A click on a part of the control that takes no focus brings the focus in from outside
    // (focusInEvent passes it on); inside, the focus stays where it is.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        setFocusPolicy(now && isAncestorOf(now) ? Qt::NoFocus : Qt::ClickFocus);
    });
}

TContainerWidget::~TContainerWidget() {
    // Deleting a widget with the focus moves it: the handler must not run on what is left.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TContainerWidget::keyPressEvent(QKeyEvent* event) {
    ReceivedText += event->text();
    event->ignore();
}

void TContainerWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Once this focus change is over, so the control hears of one change only (into it).
    const Qt::FocusReason reason = event->reason();
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (!hasFocus()) return;
            auto takes = [](const QWidget* w) {
                return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
            };
            // Where the control had the focus last, else its first Tab stop.
            QWidget* target = nullptr;
            for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (takes(child->focusWidget())) target = child->focusWidget();
            for (QWidget* w = nextInFocusChain(); !target && w && w != this;
                 w = w->nextInFocusChain())
                if (isAncestorOf(w) && takes(w)) target = w;
            if (target) target->setFocus(reason);
        },
        Qt::QueuedConnection);
}

HRESULT TControlSite::ShowPropertyFrame() {
    ++PropertyFrameCalls;
    return PropertyFrame ? PropertyFrame() : E_NOTIMPL;
}

TControlHost::TControlHost(const std::string& progId, IID eventsIid,
                           std::map<DISPID, std::string> names, QWidget* parent, bool advise)
    : EventsIid(eventsIid) {
    std::u16string wide = Utf16FromUtf8(progId);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) Fail(hr, "Looking up \"" + progId + "\"");
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::Iid, Object.OutVoid());
    if (FAILED(hr)) Fail(hr, "Creating \"" + progId + "\"");
    Object.As(Disp);
    EventSink = ComPtr<TRecordingSink>(new TRecordingSink(eventsIid, std::move(names)));
    SiteObject = ComPtr<TControlSite>(new TControlSite);

    Container = new TContainerWidget(parent);
    OwnsWindow = parent == nullptr;
    if (OwnsWindow) Container->resize(800, 560);
    ComPtr<IOleEmbeddedControl> embedded;
    if (SUCCEEDED(Object.As(embedded))) {
        embedded->SetSite(SiteObject.Get());
        hr = embedded->EmbedInto(Container);
        if (FAILED(hr)) {
            Release();
            Fail(hr, "Embedding \"" + progId + "\"");
        }
    }
    if (advise) {
        hr = Advise();
        if (FAILED(hr)) {
            Release();
            Fail(hr, "Connecting to the events of \"" + progId + "\"");
        }
    }
}

TControlHost::~TControlHost() {
    Release();
    // Closed first, so the control's form is no longer a child of the container.
    delete Container.data();
}

QWidget* TControlHost::ControlWidget() const {
    if (!Container) return nullptr;
    for (QObject* child : Container->children())
        if (auto* w = qobject_cast<QWidget*>(child)) return w;
    return nullptr;
}

HRESULT TControlHost::Advise() {
    if (Cookie) return S_OK;
    if (!Object) return E_UNEXPECTED;
    if (!Point) {
        ComPtr<IConnectionPointContainer> points;
        HRESULT hr = Object.As(points);
        if (FAILED(hr)) return hr;
        hr = points->FindConnectionPoint(EventsIid, Point.Out());
        if (FAILED(hr)) return hr;
    }
    std::uint32_t cookie = 0;
    HRESULT hr = Point->Advise(EventSink->Identity(), &cookie);
    Cookie = cookie;  // a control may connect the sink and still report its OnCreate's failure
    return hr;
}

HRESULT TControlHost::Unadvise() {
    if (!Cookie || !Point) return S_OK;
    std::uint32_t cookie = Cookie;
    Cookie = 0;
    return Point->Unadvise(cookie);
}

HRESULT TControlHost::Close() {
    if (ClosedOnce || !Object) return S_OK;
    ClosedOnce = true;
    // OnDestroy goes to the sink while it is still connected; the sink goes after.
    HRESULT hr = S_OK;
    ComPtr<IOleEmbeddedControl> embedded;
    if (SUCCEEDED(Object.As(embedded))) hr = embedded->Close();
    Unadvise();
    Point.Reset();
    if (embedded) embedded->SetSite(nullptr);
    return hr;
}

void TControlHost::Release() {
    Close();
    Disp.Reset();
    Object.Reset();
}
