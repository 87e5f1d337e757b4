// Adding many tables at once in the add-objects dialog, with links from their foreign keys:
// the shown query builder control (offscreen) over the metadata provider on an SQLite database
// of 2,500 tables, each with a key to the one before it. One row per count of tables picked,
// from 10 to 2,500, each into an empty query; the fit of the growth closes the table (target:
// n log n or better). Set-up (the database, the control, the picking) is outside the timing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QWidget>
#include <memory>
#include <set>
#include <string>

#include "activex/znADOMetaProvider.h"
#include "bench/generated_database.h"
#include "bench/offscreen_application.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znAddObjectForm.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znQueryBuilder.h"
#include "tests/designer/widgets/control_window.h"

namespace {

constexpr int kTables = 2500;

// t<i> (id, parent_id, name), parent_id referencing t<i-1>.
const std::string& GeneratedDatabase() {
    static const std::string path = [] {
        std::string sql;
        for (int i = 0; i < kTables; ++i)
            sql += "create table t" + std::to_string(i) + " (id integer primary key, parent_id " +
                   "integer" + (i ? " references t" + std::to_string(i - 1) + " (id)" : "") +
                   ", name text);";
        return MakeGeneratedDatabase("many.db", sql);
    }();
    return path;
}

struct TScene {
    struct TApplication {
        TApplication() { EnsureOffscreenApplication(); }
    } Application;  // before the first widget
    TznSQL92SyntaxProvider Syntax;
    TADOConnection Connection;
    TznADOMetadataProvider Metadata;
    QWidget Window;
    TznQueryBuilder* Control = nullptr;
    TznAddObjectForm* Form = nullptr;

    TScene() {
        Connection.SetConnectionString("Data Source=" + GeneratedDatabase());
        Metadata.SetConnection(&Connection);
        Control = PlaceQueryBuilder(Window, QSize(1280, 900), &Syntax, &Metadata);
        // An error is a broken benchmark, never a message box waiting for a click.
        Control->ErrorReport = [](const QString& message) {
            qFatal("add failed: %s", qPrintable(message));
        };
        Window.show();
        Control->GetMetadataLists().RefreshMetadata();
        Form = new TznAddObjectForm(Control);
        Control->GetAddObjectFormOptions().ListsLoaded = false;
        Form->ApplyFormOptions();
        Form->FillSchemas();
        Form->FillLists();
        Form->cbAddFK->setChecked(true);
        QApplication::processEvents();
    }
    ~TScene() { delete Form; }

    // An empty query, and the first n tables picked in the list.
    void Pick(int n) {
        Control->SetSQL("");
        Control->LoadPendingSQL();
        QApplication::processEvents();
        std::set<QString> wanted;
        for (int i = 0; i < n; ++i) wanted.insert("t" + QString::number(i));
        QListWidget* list = Form->lTables;
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (wanted.count(list->item(i)->text())) list->item(i)->setSelected(true);
    }
};

void BM_AddManyTablesWithLinks(benchmark::State& state) {
    static TScene scene;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        scene.Pick(n);
        state.ResumeTiming();
        scene.Form->bAddClick();
        QApplication::processEvents();  // the deferred layout and the first paint
    }
    const std::string sql = scene.Control->GetSQL();
    std::size_t joins = 0;
    for (std::size_t at = sql.find(" Join "); at != std::string::npos; at = sql.find(" Join ", at + 1))
        ++joins;
    if (joins + 1 != static_cast<std::size_t>(n)) state.SkipWithError("not every key became a link");
    state.counters["links"] = double(joins);
    state.SetComplexityN(n);
}
BENCHMARK(BM_AddManyTablesWithLinks)
    ->Arg(10)->Arg(50)->Arg(250)->Arg(1000)->Arg(2500)
    ->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
