// The recording sink: arguments turned into text for the record, the steered answers written
// back through the by-reference arguments, and failures reported as an exception record.
#include "host/container/RecordingSink.h"

#include "platform/com/ComString.h"

namespace {

// Byref BOOL and I2 are read through their pointers, but a byref BSTR or I4 and every other type
// falls through to the bracketed type name of the full vt, BYREF flag included. A VARIANT_BOOL
// prints as its number, so True is recorded as "-1".
std::string ArgText(const VARIANT& a) {
    VARTYPE base = static_cast<VARTYPE>(a.vt & ~VT_BYREF);
    bool byRef = (a.vt & VT_BYREF) != 0;
    switch (base) {
        case VT_BSTR:
            if (!byRef) return Utf8FromBstr(a.bstrVal);
            break;
        case VT_BOOL: return std::to_string(byRef ? *a.pboolVal : a.boolVal);
        case VT_I2: return std::to_string(byRef ? *a.piVal : a.iVal);
        case VT_I4:
            if (!byRef) return std::to_string(a.lVal);
            break;
        default: break;
    }
    return "<" + VarTypeName(a.vt) + ">";
}

}  // namespace

TRecordingSink::TRecordingSink(IID events, std::map<DISPID, std::string> names)
    : TComImpl(nullptr), EventsIid(events), Names(std::move(names)) {}

// QueryInterface for the events interface hands out the IDispatch face, so a connection point
// asking for its own interface accepts the sink; every other IID goes to the base lookup.
void* TRecordingSink::Find(REFIID iid) {
    if (iid == EventsIid) return static_cast<IDispatch*>(this);
    return TComImpl::Find(iid);
}

int TRecordingSink::Count(DISPID id) const {
    int n = 0;
    for (const TRecordedEvent& e : Events) n += e.Id == id;
    return n;
}

int TRecordingSink::Count(const std::string& name) const {
    int n = 0;
    for (const TRecordedEvent& e : Events) n += e.Name == name;
    return n;
}

std::string TRecordingSink::Trace() const {
    std::string s;
    // Names are joined with single blanks and no trailing one; events Click then KeyPress give
    // "Click KeyPress", and no events give "".
    for (const TRecordedEvent& e : Events) s += (s.empty() ? "" : " ") + e.Name;
    return s;
}

HRESULT TRecordingSink::GetTypeInfoCount(std::uint32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT TRecordingSink::GetTypeInfo(std::uint32_t, LCID, ITypeInfo** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

// The sink knows no names: each requested id is set to DISPID_UNKNOWN and the call fails.
HRESULT TRecordingSink::GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t count, LCID,
                                      DISPID* ids) {
    for (std::uint32_t i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT TRecordingSink::Invoke(DISPID id, REFIID, LCID, std::uint16_t flags, DISPPARAMS* params,
                               VARIANT*, EXCEPINFO* excep, std::uint32_t*) {
    // Flags must equal DISPATCH_METHOD exactly, so a call flagged METHOD together with PROPERTYGET
    // is refused too.
    if (flags != DISPATCH_METHOD || !params) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    TRecordedEvent event;
    event.Id = id;
    auto name = Names.find(id);
    event.Name = name != Names.end() ? name->second : std::to_string(id);
    // rgvarg holds the arguments last first, so counting i down from cArgs-1 to 0 stores them
    // first first; with cArgs 2, rgvarg[1] becomes Args[0]. The i-- > 0 form also handles zero
    // arguments.
    for (std::uint32_t i = params->cArgs; i-- > 0;) event.Args.push_back(ArgText(params->rgvarg[i]));
    Events.push_back(event);

    // Answers through the by-reference arguments (the last argument is rgvarg[0]).
    if (params->cArgs == 2 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL)) {
        // Args[0] is the first argument, the name, taken from rgvarg[1]. An explicit answer wins,
        // then the rule, which is consulted only without one, then the default; with none of them
        // the control's value stays.
        auto answer = FilterAnswers.find(event.Args[0]);
        std::optional<VARIANT_BOOL> ruled;
        if (answer == FilterAnswers.end() && FilterRule) ruled = FilterRule(event.Args[0]);
        if (answer != FilterAnswers.end())
            *params->rgvarg[0].pboolVal = answer->second;
        else if (ruled)
            *params->rgvarg[0].pboolVal = *ruled;
        else if (FilterDefault)
            *params->rgvarg[0].pboolVal = *FilterDefault;
    }
    if (params->cArgs == 1 && params->rgvarg[0].vt == (VT_BYREF | VT_I2) && KeyAnswer)
        *params->rgvarg[0].piVal = KeyAnswer(*params->rgvarg[0].piVal);

    // OnEvent runs after the answers are written back, and after this event is recorded, so events
    // it causes are recorded after this one.
    if (OnEvent) OnEvent(event);
    // The event is recorded and answered before it fails. With an EXCEPINFO the description goes
    // there and DISP_E_EXCEPTION is returned; without one FailCode itself is returned.
    if (id == FailOn) {
        if (excep) {
            ClearExcepInfo(*excep);
            excep->scode = FailCode;
            excep->bstrDescription = BstrFromUtf8(FailText);
        }
        return excep ? DISP_E_EXCEPTION : FailCode;
    }
    return S_OK;
}
