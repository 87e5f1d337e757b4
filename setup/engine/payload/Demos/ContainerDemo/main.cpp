// A container of the Tessaly query builder control: it creates the control by its program
// identifier through the registry (so it runs the installed, registered control), embeds it in
// a window, connects it to a database and loads a statement.
//
//   container-demo [--database FILE] [--sql TEXT] [--print-sql]
//
// By default it opens the installation's demo database with a small statement. --print-sql
// prints the statement as the control wrote it back, and exits instead of showing the window.
#include <QApplication>
#include <QElapsedTimer>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "activex/TessalyXControls_TLB.h"
#include "demo_database.h"
#include "host/container/ControlHost.h"
#include "platform/com/ComString.h"

namespace {

bool Check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    std::cerr << "container-demo: " << what << ": " << LastErrorDescription() << "\n";
    return false;
}

std::string Sql(ITessalyX* control) {
    TBStr text;
    return SUCCEEDED(control->get_SQL(text.Out())) ? text.Utf8() : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::string database = TESSALY_DEMO_DATABASE;
    std::string sql =
        "select c.name, o.order_id, o.ordered_on from customers c "
        "inner join orders o on o.customer_id = c.customer_id";
    bool printOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--print-sql") {
            printOnly = true;
        } else if ((arg == "--database" || arg == "--sql") && i + 1 < argc) {
            (arg == "--database" ? database : sql) = argv[++i];
        } else {
            std::cerr << "usage: container-demo [--database FILE] [--sql TEXT] [--print-sql]\n";
            return 2;
        }
    }

    // The control's events come to the container's sink; OnSQLChanged says the query is shown.
    int sqlChanges = 0;
    std::unique_ptr<TControlHost> host;
    try {
        host = std::make_unique<TControlHost>(
            "TessalyXControls.TessalyX", DIID_ITessalyXEvents,
            std::map<DISPID, std::string>{{DISPID_OnSQLChanged, "OnSQLChanged"}});
    } catch (const std::exception& e) {
        std::cerr << "container-demo: the control cannot be made: " << e.what() << "\n";
        return 3;
    }
    host->Sink().OnEvent = [&](const TRecordedEvent& event) {
        if (event.Id == DISPID_OnSQLChanged) ++sqlChanges;
    };
    ComPtr<ITessalyX> control = host->As<ITessalyX>();
    if (!control) {
        std::cerr << "container-demo: the control has no ITessalyX interface\n";
        return 3;
    }

    int code = 0;
    // Quoted, with a quote in the path doubled, so any file name stays one value.
    std::string quoted;
    for (char c : database) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    TBStr connection("Data Source=\"" + quoted + "\"");
    TBStr statement(sql);
    if (!Check(control->put_ConnectionString(connection.Get()), "connection string") ||
        !Check(control->Connect(), "connecting")) {
        code = 4;
    } else if (!Check(control->put_SQL(statement.Get()), "statement")) {
        code = 5;
    } else {
        host->Widget()->setWindowTitle("Tessaly container demo");
        host->Widget()->resize(1000, 700);
        host->Widget()->show();
        if (printOnly) {
            QElapsedTimer clock;
            clock.start();
            while (sqlChanges == 0 && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::cout << "SQL:\n" << Sql(control.Get()) << "\n";
            code = sqlChanges > 0 ? 0 : 1;
        } else {
            code = QApplication::exec();
        }
    }
    // The control goes before its window does.
    control.Reset();
    host.reset();
    return code;
}
