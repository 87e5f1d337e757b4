// The control as a host meets it, in a process with a Qt application: the first creation
// through the registry (the module's load included; targets: under 300 ms), later creations
// (under 30 ms), Connect to the demo SQLite database with its metadata refresh (under 50 ms),
// and a 10-table join set through SQL until OnSQLChanged arrives (under 50 ms).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "activex/TessalyXControls_TLB.h"
#include "host/container/ControlHost.h"
#include "platform/com/ComLoader.h"
#include "platform/com/ComString.h"

extern char** environ;

namespace {

std::map<DISPID, std::string> EventNames() {
    return {{DISPID_OnSQLChanged, "OnSQLChanged"}, {DISPID_OnCreate, "OnCreate"}};
}

// Registers the module into a private registry and copies the demo database.
struct TSetUp {
    QTemporaryDir Dir;
    std::string Database;
    TSetUp() {
        setenv("TESSALY_REGISTRY_DIR", (Dir.path() + "/registry").toLocal8Bit().constData(), 1);
        std::string tool = TESSALY_REGSVR32_PATH, sw = "/s", module = TESSALY_OCX_PATH;
        char* argv[] = {tool.data(), sw.data(), module.data(), nullptr};
        pid_t pid = 0;
        int status = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) == 0)
            waitpid(pid, &status, 0);
        if (status != 0) throw std::runtime_error("registering the control module failed");
        Database = (Dir.path() + "/shop.db").toStdString();
        std::filesystem::copy_file(TESSALY_DEMO_DATABASE, Database);
    }
};

TSetUp& SetUp() {
    static TSetUp s;
    return s;
}

ComPtr<ITessalyX> Create() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(u"TessalyXControls.TessalyX", &clsid)))
        throw std::runtime_error("the control is not registered");
    ComPtr<ITessalyX> x;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, ITessalyX::Iid, x.OutVoid());
    if (FAILED(hr)) throw std::runtime_error("creating the control failed: " + HResultText(hr));
    return x;
}

void BM_CreateFirstTime(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        ComPtr<ITessalyX> x = Create();  // loads the module, makes the first form
        benchmark::DoNotOptimize(x.Get());
    }
}
// Once only: the module loads once per process.
BENCHMARK(BM_CreateFirstTime)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CreateAgain(benchmark::State& state) {
    SetUp();
    for (auto _ : state) {
        ComPtr<ITessalyX> x = Create();
        benchmark::DoNotOptimize(x.Get());
        x.Reset();
        state.PauseTiming();
        QApplication::processEvents();  // deferred deletions of the freed form's widgets
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateAgain)->Unit(benchmark::kMillisecond);

std::unique_ptr<TControlHost> Host() {
    auto host = std::make_unique<TControlHost>("TessalyXControls.TessalyX", DIID_ITessalyXEvents,
                                               EventNames());
    host->Widget()->show();
    QApplication::processEvents();
    return host;
}

void BM_ConnectDemoDatabase(benchmark::State& state) {
    auto host = Host();
    ComPtr<ITessalyX> x = host->As<ITessalyX>();
    TBStr text("Data Source=" + SetUp().Database);
    x->put_ConnectionString(text.Get());
    for (auto _ : state) {
        if (FAILED(x->Connect())) state.SkipWithError("Connect failed");
        state.PauseTiming();
        x->Disconnect();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ConnectDemoDatabase)->Unit(benchmark::kMillisecond);

void BM_TenTableJoinUntilSQLChanged(benchmark::State& state) {
    auto host = Host();
    ComPtr<ITessalyX> x = host->As<ITessalyX>();
    TBStr text("Data Source=" + SetUp().Database);
    x->put_ConnectionString(text.Get());
    x->Connect();
    const std::string join =
        "select c.name, o.ordered_on, l.quantity, p.name, g.name, s.name, h.shipped_on, "
        "b.quantity, n.aisle, w.city from customers c "
        "inner join orders o on o.customer_id = c.customer_id "
        "inner join order_lines l on l.order_id = o.order_id "
        "inner join products p on p.product_id = l.product_id "
        "inner join categories g on g.category_id = p.category_id "
        "left join suppliers s on s.supplier_id = p.supplier_id "
        "left join shipments h on h.order_id = l.order_id and h.line_no = l.line_no "
        "inner join bin_stock b on b.product_id = p.product_id "
        "inner join bins n on n.warehouse_code = b.warehouse and n.aisle = b.aisle_no "
        "and n.shelf = b.shelf_no "
        "inner join warehouses w on w.warehouse_code = n.warehouse_code";
    // Sets a statement and runs the event loop until the control announces it.
    auto load = [&](const std::string& text) {
        TBStr sql(text);
        int before = host->Sink().Count(DISPID_OnSQLChanged);
        if (FAILED(x->put_SQL(sql.Get()))) return false;
        while (host->Sink().Count(DISPID_OnSQLChanged) == before)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return true;
    };
    for (auto _ : state) {
        state.PauseTiming();
        load("select o.order_id from orders o");  // a different statement each time
        state.ResumeTiming();
        if (!load(join)) state.SkipWithError("the statement failed");
    }
}
BENCHMARK(BM_TenTableJoinUntilSQLChanged)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    if (runtimeDir.isValid()) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
