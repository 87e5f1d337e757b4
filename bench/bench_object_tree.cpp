// The object tree's speed: RefreshMetadata with the tree rebuild over 10,000 tables and 2,000
// views in 50 schemas (a fake metadata provider, so the database is not what is measured),
// a host sink answering every filter event through Invoke, roots expanded, grouped and
// ungrouped; and one drag-over decision. Targets: under 300 ms grouped, under 200 ms
// ungrouped, under 0.1 ms for a drag-over.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "activex/TessalyImpl.h"
#include "platform/com/ComObject.h"
#include "sqlengine/znMetadataProvider.h"

namespace {

class TManyObjects : public TznBaseMetadataProvider {
public:
    std::vector<std::string> OpenDataset(std::string_view) override { return {"id"}; }
    void LoadTables(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                    TSQLDatabaseObjectsList& system) override {
        Fill(10000, "table", user, system);
    }
    void LoadViews(TznBaseSyntaxProvider*, TSQLDatabaseObjectsList& user,
                   TSQLDatabaseObjectsList& system) override {
        Fill(2000, "view", user, system);
    }

private:
    static void Fill(int count, const char* stem, TSQLDatabaseObjectsList& user,
                     TSQLDatabaseObjectsList& system) {
        user.Clear();
        system.Clear();
        char text[32];
        for (int i = 0; i < count; ++i) {
            TSQLDatabaseObject* name = user.AddNew();
            // Spread the names so the provider's order is not the sorted order.
            std::snprintf(text, sizeof text, "%s_%05d", stem, (i * 7919) % count);
            name->AddInnerPart(text);
            std::snprintf(text, sizeof text, "schema_%02d", i % 50);
            name->AddOuterPart(text);
        }
    }
};

// A host that looks at every filter event and leaves Visible as it came.
class TAnsweringSink final : public TComImpl<IDispatch> {
public:
    TAnsweringSink() : TComImpl(nullptr) {}
    std::size_t Seen = 0;
    HRESULT GetTypeInfoCount(std::uint32_t* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, const OLECHAR* const*, std::uint32_t, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                   std::uint32_t*) override {
        if (params->cArgs == 2 && params->rgvarg[0].vt == (VT_BYREF | VT_BOOL))
            Seen += *params->rgvarg[0].pboolVal != 0;
        return S_OK;
    }
};

struct TScene {
    TScene() {
        static int argc = 1;
        static char name[] = "bench_object_tree";
        static char* argv[] = {name, nullptr};
        if (!qApp) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            new QApplication(argc, argv);
        }
        // The tree is left alone while the connection is closed: an empty SQLite file opens.
        QFile(Dir.filePath("empty.db")).open(QIODevice::WriteOnly);
        Form = std::make_unique<TTessalyX>();
        Form->QueryBuilder->SetMetadataProvider(&Provider);
        Sink = ComPtr<TAnsweringSink>(new TAnsweringSink);
        Form->AttachEventSink(Sink.Get());
        Form->SetConnectionString("Data Source=" + Dir.filePath("empty.db").toStdString());
        Form->show();
        Form->Connect();
        QApplication::processEvents();
    }
    ~TScene() {
        Form->BeforeDestruction();
        Form.reset();
    }
    QTemporaryDir Dir;
    TManyObjects Provider;
    ComPtr<TAnsweringSink> Sink;
    std::unique_ptr<TTessalyX> Form;
};

void BM_RefreshMetadataWithTree(benchmark::State& state) {
    TScene scene;
    scene.Form->SetGroupObjectsBySchema(state.range(0) != 0);
    for (auto _ : state) {
        scene.Form->RefreshMetadata();
        QApplication::processEvents();  // the view lays out what it shows
    }
    if (scene.Form->TablesRoot() == nullptr || !scene.Form->TablesRoot()->isExpanded())
        state.SkipWithError("the tables root is not there or not expanded");
    state.counters["filtered"] = double(scene.Sink->Seen);
}
BENCHMARK(BM_RefreshMetadataWithTree)
    ->ArgName("grouped")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

void BM_DragOverDecision(benchmark::State& state) {
    TScene scene;
    QTreeWidget* tree = scene.Form->treeObjects;
    tree->setCurrentItem(scene.Form->TablesRoot()->child(0)->child(0));
    bool accepted = false;
    for (auto _ : state) {
        accepted = scene.Form->QueryBuilder->DoDragOver(tree, 40, 40);
        benchmark::DoNotOptimize(accepted);
    }
    if (!accepted) state.SkipWithError("a table node was refused");
}
BENCHMARK(BM_DragOverDecision)->Unit(benchmark::kMicrosecond);

}  // namespace
