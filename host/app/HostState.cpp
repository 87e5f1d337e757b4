// Saving and loading a control's state through the container's files.
#include "host/app/HostState.h"

#include "activex/TessalyXControls_TLB.h"
#include "host/container/ControlHost.h"
#include "host/container/PersistFiles.h"
#include "platform/com/ComError.h"
#include "platform/com/ComString.h"
#include "platform/fs/SafeFile.h"

namespace {

// Prefers the control's own error description, when it has set one, over the generic text for the
// HRESULT.
std::string Failed(HRESULT hr, const std::string& what) {
    std::string detail = LastErrorDescription();
    return what + ": " + (detail.empty() ? HResultText(hr) : detail);
}

// Notes each value the control refuses with the line of the bag file it stands on.
class TLineLog final : public TComImpl<IErrorLog> {
public:
    // Keeps a reference to the bag, not a copy. In LoadControlState the bag is declared before the
    // log, so the bag outlives it.
    explicit TLineLog(const TMemoryPropertyBag& bag) : TComImpl(nullptr), Bag(bag) {}
    HRESULT AddError(const OLECHAR* name, EXCEPINFO* info) override {
        // Without a reason it is the bag's note of a key it does not hold: the default stays.
        if (!name || !info || !info->bstrDescription) return S_OK;
        const std::string key = Utf8FromUtf16(std::u16string_view(name));
        const TMemoryPropertyBag::TEntry* entry = Bag.FindPath(key);
        std::string line = entry && entry->Line ? "bag line " + std::to_string(entry->Line) + ": "
                                                : std::string();
        Refusals += (Refusals.empty() ? "" : "; ") + line + key + ": " +
                    Utf8FromBstr(info->bstrDescription);
        return S_OK;
    }
    std::string Refusals;

private:
    const TMemoryPropertyBag& Bag;
};

}  // namespace

std::string LoadControlState(IUnknown* control, const std::filesystem::path& file) {
    const std::string what = "cannot read the state file " + file.string();
    // An empty path is rejected before any read, with its own message, because "what" would then
    // name no file.
    if (file.empty()) return "cannot read the state file: no file name given";
    // Read once, as a regular file only: the form is told from the bytes that are loaded.
    std::string text;
    // Only a regular file is read, and only up to kMaxPersistFile bytes. The ReadResult carries
    // the cause of a refusal, which is worded to follow "it".
    const tessaly::fs::ReadResult read =
        tessaly::fs::ReadRegularFile(file, text, {.MaxBytes = kMaxPersistFile});
    if (!read) return what + ": it " + read.Cause;
    // rfind at position 0 is a prefix test. Text that starts with "TESSALY-BAG" is loaded as a
    // property bag, and any other content is handed unchanged to the stream loader.
    if (text.rfind("TESSALY-BAG", 0) == 0) {
        ComPtr<TMemoryPropertyBag> bag;
        const TFileResult parsed =
            BagFromText(text, bag, ModuleObjectMaker(CLASS_TessalyX), &CLASS_TessalyX);
        // A bag that does not parse never reaches the control, so the control's state stays as it
        // was.
        if (!parsed) return what + ": " + parsed.Message;
        ComPtr<IPersistPropertyBag> persist;
        if (FAILED(control->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid())))
            return what + ": the control keeps no property bag";
        // The log is passed to Load so each value the control refuses is reported with its line in
        // the bag.
        ComPtr<TLineLog> log(new TLineLog(*bag.Get()));
        const HRESULT hr = persist->Load(bag.Get(), log.Get());
        // Refusals take precedence over the HRESULT: a load that reports success but refused some
        // values still fails with their list.
        if (!log->Refusals.empty()) return what + ": " + log->Refusals;
        return SUCCEEDED(hr) ? std::string() : Failed(hr, what);
    }
    // The text is moved into the stream and not used after this.
    ComPtr<TMemoryStream> stream = TMemoryStream::Create(std::move(text));
    ComPtr<IPersistStreamInit> persist;
    if (FAILED(control->QueryInterface(IPersistStreamInit::Iid, persist.OutVoid())))
        return what + ": the control keeps no stream";
    const HRESULT hr = persist->Load(stream.Get());
    return SUCCEEDED(hr) ? std::string() : Failed(hr, what);
}

std::string SaveControlState(IUnknown* control, const std::filesystem::path& file) {
    const std::string what = "cannot save the state to " + file.string();
    TFileResult written;
    // The extension is compared exactly, so "state.STREAM" or a name with no extension is saved as
    // a property bag.
    if (file.extension() == ".stream") {
        ComPtr<IPersistStreamInit> persist;
        if (FAILED(control->QueryInterface(IPersistStreamInit::Iid, persist.OutVoid())))
            return what + ": the control keeps no stream";
        ComPtr<TMemoryStream> stream = TMemoryStream::Create();
        // The second argument is IPersistStreamInit's clear-dirty flag.
        const HRESULT hr = persist->Save(stream.Get(), true);
        if (FAILED(hr)) return Failed(hr, what);
        written = SaveStreamFile(file, *stream.Get());
    } else {
        ComPtr<IPersistPropertyBag> persist;
        if (FAILED(control->QueryInterface(IPersistPropertyBag::Iid, persist.OutVoid())))
            return what + ": the control keeps no property bag";
        ComPtr<TMemoryPropertyBag> bag = TMemoryPropertyBag::Create();
        // The arguments follow IPersistPropertyBag::Save: the bag, clear-dirty, then
        // save-all-properties.
        const HRESULT hr = persist->Save(bag.Get(), true, true);
        if (FAILED(hr)) return Failed(hr, what);
        written = SaveBagFile(file, *bag.Get());
    }
    // Only a failed write reaches the file step's message; an HRESULT failure has already returned
    // above.
    return written ? std::string() : what + ": " + written.Message;
}
