// The container: what a host needs to hold one control. It creates the control by program
// identifier through the registry (the loader finds and loads its module), gives it a site,
// embeds it into a container widget of its own, connects a recording sink to its events, and
// on the way out closes the control before its widgets go, so the control's form is never
// deleted by Qt under it. A host may still delete the parent it gave first (how Qt programs
// close windows): the container widget and the control's form then go with it, and the
// control answers later calls with an error.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "host/container/RecordingSink.h"
#include "platform/com/ComObject.h"

// The widget a control is embedded into: it fills it, and it records the keys that reach it
// (what a control passes on to its container) and passes them on to its own parents. It shows
// nothing itself: the focus a click on an empty part of the control gives it goes on to the
// control.
class TContainerWidget : public QWidget {
public:
    explicit TContainerWidget(QWidget* parent = nullptr);
    ~TContainerWidget() override;
    QString ReceivedText;  // the text of every key press that reached this widget

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
};

// The container's site. The property frame is the host's own when it sets one.
class TControlSite final : public TComImpl<IOleEmbeddingSite> {
public:
    TControlSite() : TComImpl(nullptr) {}
    std::function<HRESULT()> PropertyFrame;
    int PropertyFrameCalls = 0;
    HRESULT ShowPropertyFrame() override;
};

class TControlHost {
public:
    // Creates the control of progId through the registry and embeds it into a new container
    // widget (a child of parent, or a top-level window without one). The sink records events
    // named from names (identifier -> name) and stands for the events interface eventsIid;
    // it is connected when advise is true. Failures raise EOleSysError with the loader's or
    // the control's description.
    TControlHost(const std::string& progId, IID eventsIid, std::map<DISPID, std::string> names,
                 QWidget* parent = nullptr, bool advise = true);
    // Closes the control, lets it go, then deletes the container widget (unless Qt already did
    // with the parent).
    ~TControlHost();
    TControlHost(const TControlHost&) = delete;
    TControlHost& operator=(const TControlHost&) = delete;

    IUnknown* Unknown() const { return Object.Get(); }
    IDispatch* Dispatch() const { return Disp.Get(); }
    // The control's interface of type Itf (a new reference; empty when it has none).
    template <class Itf>
    ComPtr<Itf> As() const {
        ComPtr<Itf> p;
        if (Object) Object->QueryInterface(Itf::Iid, p.OutVoid());
        return p;
    }
    // The container widget; null once Qt deleted it with its parent.
    TContainerWidget* Widget() const { return Container.data(); }
    // The control's own widget inside the container (its form), or null.
    QWidget* ControlWidget() const;
    TRecordingSink& Sink() const { return *EventSink.Get(); }
    TControlSite& Site() const { return *SiteObject.Get(); }

    // Connects or disconnects the sink; the control's answer.
    HRESULT Advise();
    HRESULT Unadvise();
    bool Advised() const { return Cookie != 0; }
    // Disconnects the sink, closes the control and drops the site; the reference is kept.
    HRESULT Close();
    // Lets the control go (Close first when not yet closed).
    void Release();

private:
    ComPtr<IUnknown> Object;
    ComPtr<IDispatch> Disp;
    ComPtr<IConnectionPoint> Point;
    std::uint32_t Cookie = 0;
    ComPtr<TRecordingSink> EventSink;
    ComPtr<TControlSite> SiteObject;
    QPointer<TContainerWidget> Container;
    bool OwnsWindow = false;
    bool ClosedOnce = false;
    IID EventsIid;
};

// The thread's error description after a failed call (empty when none was set).
std::string LastErrorDescription();
