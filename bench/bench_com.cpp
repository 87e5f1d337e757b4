// Late binding costs: Invoke of a property get and put by dispatch identifier on an option
// object (target: 1,000,000 gets under 1 s in a Release build), a name lookup (under 1 us),
// and one tree rebuild's worth of filter events (12,000) through the same dispatch code on an
// event sink built from the library's event table.
#include <benchmark/benchmark.h>

#include "activex/TessalyXSelectFormat.h"

namespace {

void BM_InvokeGetByDispid(benchmark::State& state) {
    TSQLBuilderSelectFormat inner;
    auto format = TtsyxSelectFormat::Create(&inner);
    DISPPARAMS none{};
    VARIANT result;
    for (auto _ : state) {
        format->Invoke(0xCB, IID{}, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
        benchmark::DoNotOptimize(result.lVal);
    }
    format->Detach();
}
BENCHMARK(BM_InvokeGetByDispid);

void BM_InvokePutByDispid(benchmark::State& state) {
    TSQLBuilderSelectFormat inner;
    auto format = TtsyxSelectFormat::Create(&inner);
    VARIANT value;
    value.vt = VT_I4;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    std::int32_t i = 0;
    for (auto _ : state) {
        value.lVal = ++i & 7;
        format->Invoke(0xD2, IID{}, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
    }
    format->Detach();
}
BENCHMARK(BM_InvokePutByDispid);

void BM_NameLookup(benchmark::State& state) {
    TSQLBuilderSelectFormat inner;
    auto format = TtsyxSelectFormat::Create(&inner);
    const OLECHAR* names[] = {u"havingindentinnestedconditions"};  // the last member
    DISPID id = 0;
    for (auto _ : state) {
        format->GetIDsOfNames(IID{}, names, 1, 0, &id);
        benchmark::DoNotOptimize(id);
    }
    format->Detach();
}
BENCHMARK(BM_NameLookup);

// A host's event sink answering OnFilterTable from the event table: hides every tenth name.
HRESULT FilterThunk(void* self, const TMemberDesc&, VARIANT* args, VARIANT*) {
    auto* counter = static_cast<int*>(self);
    *args[1].pboolVal = (++*counter % 10) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT NothingThunk(void*, const TMemberDesc&, VARIANT*, VARIANT*) { return S_OK; }

void BM_FilterEventsOfOneTreeRebuild(benchmark::State& state) {
    const TTypeDesc& events = TessalyXType("ITessalyXEvents");
    std::vector<TMemberThunk> thunks(events.Members.size(), &NothingThunk);
    for (std::size_t i = 0; i < events.Members.size(); ++i)
        if (events.Members[i].Id == DISPID_OnFilterTable) thunks[i] = &FilterThunk;
    TDispatchTable sink(events, thunks);
    TBStr name("dbo.Customers");
    int counter = 0;
    for (auto _ : state) {
        int visible = 0;
        for (int n = 0; n < 12000; ++n) {
            VARIANT_BOOL shown = VARIANT_TRUE;
            VARIANT args[2];  // last first
            args[0].vt = VT_BYREF | VT_BOOL;
            args[0].pboolVal = &shown;
            args[1].vt = VT_BSTR;
            args[1].bstrVal = name.Get();
            DISPPARAMS params{args, nullptr, 2, 0};
            sink.Invoke(&counter, DISPID_OnFilterTable, DISPATCH_METHOD, &params, nullptr,
                        nullptr, nullptr);
            visible += shown != 0;
        }
        benchmark::DoNotOptimize(visible);
    }
}
BENCHMARK(BM_FilterEventsOfOneTreeRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
