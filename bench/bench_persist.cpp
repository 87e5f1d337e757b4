// Persisted state and property pages of the control: a property-bag save and a load of a
// control holding a 20-table query (each under 20 ms), and opening the property frame with
// both pages read from the control (under 200 ms); and a bag whose option keys nest objects of
// the control's own class, which must cost what the bag holds, not a control per object;
// reading bag files of growing size, flat and with option objects nested as deep as a bag file
// allows (both linear).
// Offscreen, on the demo database.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "activex/TessalyXControl.h"
#include "activex/TessalyXMainProps.h"
#include "activex/TessalyXModule.h"
#include "activex/TessalyXSQLBuilderProps.h"
#include "bench/offscreen_application.h"
#include "host/container/PersistFiles.h"
#include "platform/com/ComLoader.h"
#include "platform/com/ComPropertyBag.h"
#include "platform/com/ComPropertyFrame.h"

namespace {

ComPtr<ITessalyX> NewControl() {
    ComPtr<ITessalyX> x;
    IUnknown* unk = TTessalyXControl::CreateForFactory(ControlModule());
    unk->QueryInterface(ITessalyX::Iid, x.OutVoid());
    return x;
}

// A control connected to the demo database holding a query over 20 tables.
ComPtr<ITessalyX> ControlWithQuery() {
    ComPtr<ITessalyX> x = NewControl();
    TBStr cs(std::string("Data Source=") + TESSALY_DEMO_DATABASE);
    x->put_ConnectionString(cs.Get());
    x->Connect();
    std::string sql = "select c1.name from customers c1";
    for (int i = 2; i <= 20; ++i)
        sql += " inner join customers c" + std::to_string(i) + " on c" + std::to_string(i) +
               ".id = c1.id";
    TBStr text(sql);
    x->put_SQL(text.Get());
    QApplication::processEvents();
    TBStr back;
    x->get_SQL(back.Out());
    if (back.Utf8().find("c20") == std::string::npos) {
        std::fprintf(stderr, "the 20-table query did not load\n");
        std::abort();
    }
    return x;
}

void Close(ComPtr<ITessalyX>& x) {
    ComPtr<IOleEmbeddedControl> e;
    if (SUCCEEDED(x.As(e))) e->Close();
    x.Reset();
}

void BM_BagSave(benchmark::State& state) {
    EnsureOffscreenApplication();
    ComPtr<ITessalyX> x = ControlWithQuery();
    ComPtr<IPersistPropertyBag> p;
    x.As(p);
    for (auto _ : state) {
        auto bag = TMemoryPropertyBag::Create();
        if (FAILED(p->Save(bag.Get(), true, true))) state.SkipWithError("save failed");
        benchmark::DoNotOptimize(bag.Get());
    }
    p.Reset();
    Close(x);
}
BENCHMARK(BM_BagSave)->Unit(benchmark::kMillisecond);

void BM_BagLoad(benchmark::State& state) {
    EnsureOffscreenApplication();
    ComPtr<ITessalyX> source = ControlWithQuery();
    ComPtr<IPersistPropertyBag> p;
    source.As(p);
    auto bag = TMemoryPropertyBag::Create();
    p->Save(bag.Get(), true, true);
    // The tree options are internal: the bag re-creates them through the module itself.
    bag->Maker = [](REFCLSID clsid, IPersistPropertyBag** out) -> HRESULT {
        ComPtr<IClassFactory> f;
        HRESULT hr = ControlModule().GetClassObject(clsid, IClassFactory::Iid, f.OutVoid());
        return FAILED(hr) ? hr : f->CreateInstance(nullptr, IPersistPropertyBag::Iid,
                                                   reinterpret_cast<void**>(out));
    };
    p.Reset();
    Close(source);
    ComPtr<ITessalyX> target = NewControl();
    ComPtr<IPersistPropertyBag> load;
    target.As(load);
    for (auto _ : state) {
        if (FAILED(load->Load(bag.Get(), nullptr))) state.SkipWithError("load failed");
        QApplication::processEvents();  // the deferred load of the query
    }
    load.Reset();
    Close(target);
}
BENCHMARK(BM_BagLoad)->Unit(benchmark::kMillisecond);

// A bag whose four option keys each hold an object of the control's own class, nested depth
// levels deep: 4 + 16 + ... objects, each a whole control if it were made.
ComPtr<TMemoryPropertyBag> NestedControlBag(int depth, const TMemoryPropertyBag::TObjectMaker& maker) {
    auto bag = TMemoryPropertyBag::Create();
    bag->Maker = maker;
    TMemoryPropertyBag::TEntry width;
    width.Name = "BorderWidth";
    width.Value = TVariant::I4(1);
    bag->Append(std::move(width));
    if (depth == 0) return bag;
    for (const char* key : {"SQLFormatMain", "SQLFormatFrom", "SQLFormatExpression", "TreeOptions"}) {
        TMemoryPropertyBag::TEntry e;
        e.Name = key;
        e.Clsid = CLASS_TessalyX;
        e.Nested = NestedControlBag(depth - 1, maker);
        bag->Append(std::move(e));
    }
    return bag;
}

void BM_BagLoadNestedControls(benchmark::State& state) {
    EnsureOffscreenApplication();
    static const bool factory = (AddTessalyXFactory(ControlModule()), true);
    (void)factory;
    TMemoryPropertyBag::TObjectMaker maker = [](REFCLSID clsid, IPersistPropertyBag** out) {
        ComPtr<IClassFactory> f;
        HRESULT hr = ControlModule().GetClassObject(clsid, IClassFactory::Iid, f.OutVoid());
        return FAILED(hr) ? hr : f->CreateInstance(nullptr, IPersistPropertyBag::Iid,
                                                   reinterpret_cast<void**>(out));
    };
    auto bag = NestedControlBag(static_cast<int>(state.range(0)), maker);
    ComPtr<ITessalyX> target = NewControl();
    ComPtr<IPersistPropertyBag> load;
    target.As(load);
    for (auto _ : state) {
        if (FAILED(load->Load(bag.Get(), nullptr))) state.SkipWithError("load failed");
        QApplication::processEvents();
    }
    load.Reset();
    Close(target);
}
BENCHMARK(BM_BagLoadNestedControls)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// Reading a bag file of n keys at one level: time proportional to n (per key the same).
void BM_BagFileRead(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string text = "TESSALY-BAG 1\n";
    for (int i = 0; i < n; ++i) text += "Key" + std::to_string(i) + " = I4 " + std::to_string(i) + "\n";
    text += "end\n";
    for (auto _ : state) {
        ComPtr<TMemoryPropertyBag> bag;
        if (!BagFromText(text, bag)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bag.Get());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BagFileRead)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond);

// A bag file whose four option keys hold layout objects whose every key holds another, levels
// deep: 4 + 48 + 576 + ... objects, each made and loaded once. Read from its text and loaded
// into a control, the work per byte stays the same as the file grows (2 KB to 4 MB).
std::string NestedFormatBagText(int levels) {
    static const char* const kFormatKeys[] = {
        "IndentGlobal", "MainPartsFromNewLine", "IndentInPart", "NewLineAfterPartKeywords",
        "SelectNewLineAfterItem", "FromNewLineAfterDatasource", "FromNewLineAfterJoin",
        "WhereNewLineAfter", "WhereIndentInNestedConditions", "GroupByNewLineAfterEachItem",
        "HavingNewLineAfter", "HavingIndentInNestedConditions"};
    const std::string format = GuidToString(CLASS_tsyxSelectFormat);
    std::string text = "TESSALY-BAG 1\n";
    // One object of the given level under key, with its nested objects, then its "end".
    std::function<void(const std::string&, int, int)> object = [&](const std::string& key,
                                                                   int level, int left) {
        const std::string indent(static_cast<std::size_t>(level) * 2, ' ');
        text += indent + key + " = OBJECT " + format + "\n";
        for (const char* inner : kFormatKeys) {
            if (left > 1)
                object(inner, level + 1, left - 1);
            else
                text += indent + "  " + inner + " = I4 1\n";
        }
        text += indent + "  end\n";
    };
    for (const char* key : {"SQLFormatMain", "SQLFormatFrom", "SQLFormatExpression", "TreeOptions"})
        object(key, 0, levels);
    return text + "end\n";
}

void BM_BagFileLoadNestedFormats(benchmark::State& state) {
    EnsureOffscreenApplication();
    const std::string text = NestedFormatBagText(static_cast<int>(state.range(0)));
    TMemoryPropertyBag::TObjectMaker maker = [](REFCLSID clsid, IPersistPropertyBag** out) {
        ComPtr<IClassFactory> f;
        HRESULT hr = ControlModule().GetClassObject(clsid, IClassFactory::Iid, f.OutVoid());
        return FAILED(hr) ? hr : f->CreateInstance(nullptr, IPersistPropertyBag::Iid,
                                                   reinterpret_cast<void**>(out));
    };
    ComPtr<ITessalyX> target = NewControl();
    ComPtr<IPersistPropertyBag> load;
    target.As(load);
    for (auto _ : state) {
        ComPtr<TMemoryPropertyBag> bag;
        if (!BagFromText(text, bag, maker, &CLASS_TessalyX)) state.SkipWithError("read failed");
        if (FAILED(load->Load(bag.Get(), nullptr))) state.SkipWithError("load failed");
        QApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
    load.Reset();
    Close(target);
}
BENCHMARK(BM_BagFileLoadNestedFormats)->DenseRange(1, 4)->Unit(benchmark::kMillisecond);

void BM_OpenPropertyFrame(benchmark::State& state) {
    EnsureOffscreenApplication();
    static TComModule& module = *new TComModule();
    static const bool registered = [] {
        AddPropertyPageFactories(module);
        for (TComClassFactory* f : module.Factories()) {
            std::uint32_t cookie = 0;
            CoRegisterClassObject(f->ClassInfo().Clsid, f->Identity(), &cookie);
        }
        return true;
    }();
    (void)registered;
    ComPtr<ITessalyX> x = ControlWithQuery();
    IUnknown* objects[] = {x.Get()};
    const CLSID pages[] = {CLASS_TfmTSYOptions, CLASS_TfmSQLBuilderOptions};
    for (auto _ : state) {
        TComPropertyFrame frame(nullptr, "TessalyX", objects, pages);
        if (FAILED(frame.Created())) state.SkipWithError("frame failed");
        frame.show();
        QApplication::processEvents();
    }
    Close(x);
}
BENCHMARK(BM_OpenPropertyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
