// The checks shared by the fuzz targets of the control's persisted state and the test that
// replays their inputs. Each reads an input with the container's reader of one form (stream,
// property bag, storage) and loads it into a new control. An input the reader or the control
// refuses is an expected outcome; one that loads must round-trip: what the control then
// saves loads into another new control, which saves the same again. Each returns a
// description of the first fault, or "".
#pragma once

#include <QCoreApplication>
#include <functional>
#include <string>
#include <string_view>

#include "activex/TessalyXControls_TLB.h"
#include "host/container/PersistFiles.h"
#include "platform/com/ComError.h"

namespace fuzzcheck {

struct TControlMakers {
    // A new control, ready to load.
    std::function<ComPtr<IUnknown>()> Control;
    // How a bag re-creates the option objects it holds.
    TMemoryPropertyBag::TObjectMaker Objects;
};

template <class Itf>
ComPtr<Itf> Persist(IUnknown* control) {
    ComPtr<Itf> p;
    control->QueryInterface(Itf::Iid, p.OutVoid());
    return p;
}

// One persisted form as the container keeps it in a file.
struct TPersistForm {
    const char* Name;
    // Reads text with the container's reader and loads it into the control: S_FALSE when the
    // reader refuses the text, else the control's answer.
    HRESULT (*Load)(const TControlMakers& make, IUnknown* control, std::string_view text);
    // What the control saves, as the container writes it.
    HRESULT (*Save)(IUnknown* control, std::string& text);
};

inline const TPersistForm kStreamForm{
    "stream",
    [](const TControlMakers&, IUnknown* control, std::string_view text) {
        auto stream = TMemoryStream::Create(std::string(text));
        return Persist<IPersistStreamInit>(control)->Load(stream.Get());
    },
    [](IUnknown* control, std::string& text) {
        auto stream = TMemoryStream::Create();
        HRESULT hr = Persist<IPersistStreamInit>(control)->Save(stream.Get(), true);
        text = stream->Text();
        return hr;
    }};

inline const TPersistForm kStorageForm{
    "storage",
    [](const TControlMakers&, IUnknown* control, std::string_view text) {
        ComPtr<TMemoryStorage> storage;
        if (!StorageFromText(text, storage)) return S_FALSE;
        return Persist<IPersistStorage>(control)->Load(storage.Get());
    },
    [](IUnknown* control, std::string& text) {
        auto storage = TMemoryStorage::Create();
        HRESULT hr = Persist<IPersistStorage>(control)->Save(storage.Get(), false);
        text = StorageToText(*storage.Get());
        return hr;
    }};

// The bag of a control cannot hold another control: the reader refuses one.
inline const TPersistForm kBagForm{
    "bag",
    [](const TControlMakers& make, IUnknown* control, std::string_view text) {
        ComPtr<TMemoryPropertyBag> bag;
        if (!BagFromText(text, bag, make.Objects, &CLASS_TessalyX)) return S_FALSE;
        return Persist<IPersistPropertyBag>(control)->Load(bag.Get(), nullptr);
    },
    [](IUnknown* control, std::string& text) {
        auto bag = TMemoryPropertyBag::Create();
        HRESULT hr = Persist<IPersistPropertyBag>(control)->Save(bag.Get(), true, true);
        if (FAILED(hr)) return hr;
        try {
            text = BagToText(*bag.Get());
        } catch (const EOleSysError& e) {
            return e.ErrorCode;
        }
        return S_OK;
    }};

inline std::string CheckRoundTrip(const TPersistForm& form, const TControlMakers& make,
                                  std::string_view input) {
    const std::string name = form.Name;
    ComPtr<IUnknown> first = make.Control();
    if (form.Load(make, first.Get(), input) != S_OK) return {};
    // The query is loaded after the load returns.
    QCoreApplication::processEvents();
    std::string saved;
    if (HRESULT hr = form.Save(first.Get(), saved); FAILED(hr))
        return "a loaded control cannot save its " + name + ": " + HResultText(hr);
    ComPtr<IUnknown> second = make.Control();
    if (HRESULT hr = form.Load(make, second.Get(), saved); hr != S_OK)
        return "the saved " + name + " does not load again (" + HResultText(hr) + "):\n" + saved;
    QCoreApplication::processEvents();
    std::string resaved;
    if (HRESULT hr = form.Save(second.Get(), resaved); FAILED(hr))
        return "a reloaded control cannot save its " + name + ": " + HResultText(hr);
    if (resaved != saved)
        return "the " + name + " reads back differently:\n" + saved + "=>\n" + resaved;
    return {};
}

}  // namespace fuzzcheck
