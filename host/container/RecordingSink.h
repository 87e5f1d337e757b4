// An event sink a host connects to a control: it records every event with its arguments, in
// the order they came, and can be told how to answer the filter and key events, to run code
// of the host inside an event (calling back into the control), or to fail an event.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"

struct TRecordedEvent {
    DISPID Id = 0;
    std::string Name;               // the event's name, or its identifier in decimal
    std::vector<std::string> Args;  // positional, first first: texts as UTF-8, numbers in decimal
};

class TRecordingSink final : public TComImpl<IDispatch> {
public:
    // events: the interface the sink stands for (QueryInterface answers it); names: the events'
    // names by identifier, for the record.
    TRecordingSink(IID events, std::map<DISPID, std::string> names);

    std::vector<TRecordedEvent> Events;
    int Count(DISPID id) const;
    int Count(const std::string& name) const;
    // Names of the recorded events, in order, joined by blanks.
    std::string Trace() const;
    void Clear() { Events.clear(); }

    // Filter events (a name and a VARIANT_BOOL by reference): the answer for a name, else the
    // default answer, else Visible stays as the control gave it.
    std::map<std::string, VARIANT_BOOL> FilterAnswers;
    std::optional<VARIANT_BOOL> FilterDefault;
    // Consulted for names without an answer of their own, before the default; no value leaves
    // the default to decide.
    std::function<std::optional<VARIANT_BOOL>(const std::string& name)> FilterRule;
    // Key events (a 16-bit integer by reference): the key given back.
    std::function<std::int16_t(std::int16_t key)> KeyAnswer;
    // Runs inside every event after it is recorded (a host calling back into the control).
    std::function<void(const TRecordedEvent& event)> OnEvent;
    // The event that fails, with the code and description it fails with.
    DISPID FailOn = 0;
    HRESULT FailCode = E_FAIL;
    std::string FailText = "The host's handler failed";

    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** out) override;
    HRESULT GetIDsOfNames(REFIID iid, const OLECHAR* const* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override;
    // Events are method calls with positional arguments; anything else is refused.
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, std::uint32_t* argErr) override;

protected:
    void* Find(REFIID iid) override;

private:
    IID EventsIid;
    std::map<DISPID, std::string> Names;
};
