// The checks shared by the fuzz targets of the control's persisted state and the test that
// replays their inputs. Each reads an input with the container's reader of one form (stream,
// property bag, storage) and loads it into a control with a state of its own: properties
// changed and a statement the host set still waiting for the event loop. An input the reader
// refuses is an expected outcome. One the control refuses must leave it exactly as it was:
// its query, the statement still pending, and what each form saves, the same as a twin
// control made the same way that never saw the input. One that loads must round-trip: what
// the control then saves loads into another new control, which saves the same again. Each
// returns a description of the first fault, or "".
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

// Changes the control's properties and leaves a statement pending, as a host does.
inline void Prepare(IUnknown* control) {
    ComPtr<ITessalyX> x = Persist<ITessalyX>(control);
    x->put_BorderWidth(3);
    x->put_DefaultTableWidth(150);
    TBStr caption("prepared");
    x->put_Caption(caption.Get());
    TBStr shown("select c.name from customers c"), pending("select p.name, p.price from products p");
    x->put_SQL(shown.Get());
    // Shown now, as a save shows it, not by the event loop, which would load the statements
    // other controls have pending too.
    std::string saved;
    kStreamForm.Save(control, saved);
    x->put_SQL(pending.Get());
}

// What a host can see of the control: its query, then the text of every form it saves (a
// save loads the statement still pending first, so the forms show which one that was).
inline std::string Observed(IUnknown* control) {
    std::string seen;
    TBStr sql;
    Persist<ITessalyX>(control)->get_SQL(sql.Out());
    seen = "SQL " + sql.Utf8() + "\n";
    for (const TPersistForm* form : {&kBagForm, &kStreamForm, &kStorageForm}) {
        std::string text;
        const HRESULT hr = form->Save(control, text);
        seen += std::string(form->Name) + " " + HResultText(hr) + "\n" + text;
    }
    return seen;
}

inline std::string CheckRoundTrip(const TPersistForm& form, const TControlMakers& make,
                                  std::string_view input) {
    const std::string name = form.Name;
    ComPtr<IUnknown> first = make.Control();
    Prepare(first.Get());
    const HRESULT loaded = form.Load(make, first.Get(), input);
    if (loaded == S_FALSE) return {};  // the reader's refusal
    if (loaded != S_OK) {
        ComPtr<IUnknown> twin = make.Control();
        Prepare(twin.Get());
        const std::string after = Observed(first.Get()), expected = Observed(twin.Get());
        if (after == expected) return {};
        std::size_t at = 0;
        while (at < after.size() && at < expected.size() && after[at] == expected[at]) ++at;
        const std::size_t line = after.rfind('\n', at) == std::string::npos
                                     ? 0
                                     : after.rfind('\n', at) + 1;
        auto lineAt = [line](const std::string& text) {
            return text.substr(line, text.find('\n', line) - line);
        };
        return "a refused " + name + " (" + HResultText(loaded) + ") changed the control: \"" +
               lineAt(after) + "\" instead of \"" + lineAt(expected) + "\"";
    }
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
