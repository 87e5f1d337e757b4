// The control's property-page part and its EditProperties handler.
#include "activex/TessalyXControlPages.h"

#include <cstring>

#include "activex/TessalyXMainProps.h"
#include "activex/TessalyXSQLBuilderProps.h"
#include "platform/com/ComPropertyFrame.h"

namespace {

// GetPages copies this array as it stands and ControlPropertyPages returns it, so this order is
// the order the frame shows the pages; the property frame is also opened with this same list.
constexpr CLSID kPages[] = {CLASS_TfmTSYOptions, CLASS_TfmSQLBuilderOptions};

class TPagesPart final : public TControlPartImpl<ISpecifyPropertyPages> {
public:
    using TControlPartImpl::TControlPartImpl;
    // No reference is added here, as TControlPart::Find requires; any other iid gives null, so the
    // control goes on to look elsewhere.
    void* Find(REFIID iid) override {
        return iid == ISpecifyPropertyPages::Iid ? static_cast<ISpecifyPropertyPages*>(this)
                                                 : nullptr;
    }
    // The caller owns pElems and frees it with CoTaskMemFree. With two pages, 2 * sizeof(GUID)
    // bytes are copied and cElems is 2. A null argument or a failed allocation returns before
    // pages is touched.
    HRESULT GetPages(CAUUID* pages) override {
        if (!pages) return E_POINTER;
        auto* elems = static_cast<GUID*>(CoTaskMemAlloc(sizeof kPages));
        if (!elems) return E_OUTOFMEMORY;
        std::memcpy(elems, kPages, sizeof kPages);
        pages->cElems = std::size(kPages);
        pages->pElems = elems;
        return S_OK;
    }
};

std::unique_ptr<TControlPart> MakePagesPart(TTessalyXControl& control) {
    return std::make_unique<TPagesPart>(control);
}

}  // namespace

std::span<const CLSID> ControlPropertyPages() { return kPages; }

// A site that answers E_NOTIMPL falls through to the platform frame. Any other result from the
// site, success or failure, is returned as it is.
HRESULT EditControlProperties(TTessalyXControl& control) {
    if (IOleEmbeddingSite* site = control.Site()) {
        HRESULT hr = site->ShowPropertyFrame();
        if (hr != E_NOTIMPL) return hr;
    }
    IUnknown* objects[] = {control.Identity()};
    return OleCreatePropertyFrame(control.Form(), "TessalyX", objects, kPages);
}

void InstallControlPropertyPages() {
    // The static local runs the registration once per process, so calling this again adds no
    // second part and sets nothing twice.
    static const bool installed = [] {
        AddControlPart(&MakePagesPart);
        SetEditPropertiesHandler(&EditControlProperties);
        return true;
    }();
    (void)installed;
}
