// Saving and loading a control's state through the container's files.
#include "host/app/HostState.h"

#include <fstream>

#include "activex/TessalyXControls_TLB.h"
#include "host/container/ControlHost.h"
#include "host/container/PersistFiles.h"
#include "platform/com/ComError.h"

namespace {

std::string Failed(HRESULT hr, const std::string& what) {
    std::string detail = LastErrorDescription();
    return what + ": " + (detail.empty() ? HResultText(hr) : detail);
}

bool LooksLikeBag(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string head(11, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    return in && head == "TESSALY-BAG";
}

}  // namespace

std::string LoadControlState(IUnknown* control, const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return "cannot read the state file " + file.string() + ": no such file";
    const std::string what = "cannot read the state file " + file.string();
    if (LooksLikeBag(file)) {
        ComPtr<TMemoryPropertyBag> bag;
        const TFileResult read = LoadBagFile(file, bag, ModuleObjectMaker(CLASS_TessalyX), &CLASS_TessalyX);
        if (!read) return what + ": " + read.Message;
        ComPtr<IPersistPropertyBag> persist;
        if (FAILED(control->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid())))
            return what + ": the control keeps no property bag";
        const HRESULT hr = persist->Load(bag.Get(), nullptr);
        return SUCCEEDED(hr) ? std::string() : Failed(hr, what);
    }
    ComPtr<TMemoryStream> stream;
    const TFileResult read = LoadStreamFile(file, stream);
    if (!read) return what + ": " + read.Message;
    ComPtr<IPersistStreamInit> persist;
    if (FAILED(control->QueryInterface(IPersistStreamInit::Iid, persist.OutVoid())))
        return what + ": the control keeps no stream";
    const HRESULT hr = persist->Load(stream.Get());
    return SUCCEEDED(hr) ? std::string() : Failed(hr, what);
}

std::string SaveControlState(IUnknown* control, const std::filesystem::path& file) {
    const std::string what = "cannot save the state to " + file.string();
    TFileResult written;
    if (file.extension() == ".stream") {
        ComPtr<IPersistStreamInit> persist;
        if (FAILED(control->QueryInterface(IPersistStreamInit::Iid, persist.OutVoid())))
            return what + ": the control keeps no stream";
        ComPtr<TMemoryStream> stream = TMemoryStream::Create();
        const HRESULT hr = persist->Save(stream.Get(), true);
        if (FAILED(hr)) return Failed(hr, what);
        written = SaveStreamFile(file, *stream.Get());
    } else {
        ComPtr<IPersistPropertyBag> persist;
        if (FAILED(control->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid())))
            return what + ": the control keeps no property bag";
        ComPtr<TMemoryPropertyBag> bag = TMemoryPropertyBag::Create();
        const HRESULT hr = persist->Save(bag.Get(), true, true);
        if (FAILED(hr)) return Failed(hr, what);
        written = SaveBagFile(file, *bag.Get());
    }
    return written ? std::string() : what + ": " + written.Message;
}
