// How the designer's costs grow with the size of a statement: each row loads, replaces or frees
// one shape (a UNION of n parts, a chain of n joined tables, n nested sub-queries, n select rows
// with criteria) at n = 10, 100, 1,000 and 10,000, and fits the exponent of the growth (least
// squares of log time on log n over the sizes from 100 up). Control rows run the shown control
// offscreen, from SetSQL to the first paint; model rows run the headless model from SetSQL to
// the one-line text; placement rows place n windows by the design area's placement index;
// reorder rows lay out a loaded FROM clause of n datasources of each shape of
// join_order_scenes.h, and build its text afterwards. Target: every exponent at most 1.2; the
// last column fits from 1,000 up only, where a quadratic part that small sizes hide shows (and
// so does a model outgrowing the caches, a few tenths on this machine). The model's frees run
// twice: right after the load, and with the caches emptied first. Last, the peak memory of a
// 3,000-part union in the control (target: under 100 MB).
//
// Some sizes take minutes while the designer is quadratic, so each size runs in a child process
// of its own, killed when it overruns its deadline: a size over the time budget is printed as
// such and the larger sizes of its row are skipped. A child ends with _exit once it has
// reported, so tearing down a large model never counts nor blocks. Times are the fastest of a
// few repetitions (the machine is shared), set-up outside the timing.
//
//   bench_growth [--budget SECONDS] [ROW]  the table, or the rows whose id starts with ROW
//                                          ("memory" for the memory line alone); the budget
//                                          per operation is 2 s unless given here or in
//                                          TESSALY_GROWTH_BUDGET
//   bench_growth --run ROW N           one measurement, printed as "seconds repetitions"
//   bench_growth --memory N            peak memory of an N-part union, "MB_peak MB_growth s"
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/join_order_scenes.h"
#include "bench/offscreen_application.h"
#include "designer/model/znQBBase.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQBWindowGeometry.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znMetadataProvider.h"
#include "tests/designer/widgets/control_window.h"

extern char** environ;

namespace {

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// ---- statements ----

std::string Num(int i) { return std::to_string(i); }

std::string UnionOf(int parts) {
    std::string text;
    for (int k = 0; k < parts; ++k) {
        if (k) text += " Union All ";
        text.append("Select t").append(Num(k)).append(".a, t").append(Num(k)).append(".b From t");
        text.append(Num(k)).append(" Where t").append(Num(k)).append(".a > ").append(Num(k));
    }
    return text;
}

// Each part filters through a sub-query of its own: n sub-queries under one query.
std::string UnionWithSubQueries(int parts) {
    std::string text;
    for (int k = 0; k < parts; ++k) {
        if (k) text += " Union All ";
        text.append("Select t").append(Num(k)).append(".a From t").append(Num(k));
        text.append(" Where t").append(Num(k)).append(".a In (Select s").append(Num(k));
        text.append(".a From s").append(Num(k)).append(")");
    }
    return text;
}

std::string JoinChain(int tables) {
    std::string text = "Select t0.a, t" + Num(tables - 1) + ".b From t0";
    for (int i = 1; i < tables; ++i)
        text.append(" Inner Join t").append(Num(i)).append(" On t").append(Num(i))
            .append(".id = t").append(Num(i - 1)).append(".id");
    return text;
}

std::string NestedSubQueries(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text.append("Select t").append(Num(i)).append(".a From t").append(Num(i))
            .append(" Where t").append(Num(i)).append(".a In (");
    text += "Select z.a From z";
    text.append(static_cast<std::size_t>(levels), ')');
    return text;
}

// n output rows t.a + i, each with a criterion, AND-ed into one criteria column.
std::string SelectRowsWithCriteria(int rows) {
    std::string text = "Select ";
    for (int i = 0; i < rows; ++i) text.append(i ? ", " : "").append("t.a + ").append(Num(i));
    text += " From t Where ";
    for (int i = 0; i < rows; ++i)
        text.append(i ? " And " : "").append("t.a + ").append(Num(i)).append(" > ").append(Num(i));
    return text;
}

const char* const SmallStatement = "Select s.a From s";

// Every table has the same three fields, found without a search.
class TGrowthMetadata : public TznBaseMetadataProvider {
public:
    std::vector<std::string> OpenDataset(std::string_view) override { return {"id", "a", "b"}; }
};

// ---- scenes ----

// The control filling a shown window, as a host embeds it.
struct TControlScene {
    bool ApplicationReady = (EnsureOffscreenApplication(), true);  // before any widget
    TznSQL92SyntaxProvider Syntax;
    TGrowthMetadata Metadata;
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    TznQueryBuilder* Control = nullptr;

    TControlScene() {
        Control = PlaceQueryBuilder(*Window, QSize(1280, 900), &Syntax, &Metadata);
        Window->show();
        Settle();
    }
    void Settle() {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // From SetSQL to the first paint of the whole window.
    void Load(const std::string& text) {
        Control->SetSQL(text);
        Control->LoadPendingSQL();
        Settle();
        Window->repaint();
    }
    void Close() {
        Window.reset();
        Settle();
    }
};

struct TModelScene {
    TznSQL92SyntaxProvider Syntax;
    TGrowthMetadata Metadata;
    TznQueryBuilderBase Control;

    TModelScene() {
        Control.SetSyntaxProvider(&Syntax);
        Control.SetMetadataProvider(&Metadata);
    }
    // From SetSQL (parse and name binding) to the model's one-line text.
    std::size_t Load(const std::string& text) {
        Control.SetSQL(text);
        Control.LoadPendingSQL();
        return Control.GetSQL().size();
    }
};

// ---- rows ----

struct TRow {
    const char* Id;
    const char* Title;
    std::vector<int> Sizes;
    // Runs one repetition at size n: set-up untimed, then the measured operation; returns its
    // seconds.
    std::function<double(int n)> Run;
};

template <class Setup, class Operation>
double Timed(Setup setup, Operation operation) {
    setup();
    const TClock::time_point start = TClock::now();
    operation();
    return SecondsSince(start);
}

// Writes a buffer larger than any cache of this machine, so that what was in them is gone.
void EmptyCaches() {
    static std::vector<unsigned char> sweep(std::size_t{256} << 20);
    for (std::size_t i = 0; i < sweep.size(); i += 64) ++sweep[i];
}

// Places n windows one after the other on a wide design area (14 columns), as loading n tables
// does: each new window goes where automatic placement puts it and then stands there. The
// heights cycle through the given number of values, as tables with different numbers of
// fields give; the width is the default one.
double PlaceWindows(int n, int heights) {
    TznPlacementIndex index;
    std::vector<int> ids(static_cast<std::size_t>(n));
    const TClock::time_point start = TClock::now();
    for (int i = 0; i < n; ++i) {
        const QSize size(80, 40 + 13 * ((i * 7) % heights) % 460);
        const QPoint at = index.FindFreePosition(size, 1920, 140, true, 2);
        index.Set(&ids[static_cast<std::size_t>(i)], QRect(at, size));
    }
    return SecondsSince(start);
}

// The parser's nesting limit lets 250 sub-queries be written, not 1,000.
const std::vector<int> GrowthSizes = {10, 100, 1000, 10000};
const std::vector<int> NestingSizes = {10, 100, 250};

// The names of the reorder rows: the reorder of each scene, then the text built after it.
struct TSceneRow {
    std::string Id, Title;
    const joinscenes::TScene* Scene;
    bool Text;
};
const std::vector<TSceneRow>& SceneRows() {
    static const std::vector<TSceneRow> rows = [] {
        std::vector<TSceneRow> made;
        for (const bool text : {false, true})
            for (const joinscenes::TScene& scene : joinscenes::Scenes())
                made.push_back({std::string(text ? "reorder-text-" : "reorder-") + scene.Id,
                                std::string(text ? "FROM text after reorder: " : "reorder: ") +
                                    (text ? scene.Id : scene.Title),
                                &scene, text});
        return made;
    }();
    return rows;
}

std::vector<TRow> Rows() {
    static std::unique_ptr<TControlScene> control;
    static std::unique_ptr<TModelScene> model;
    auto shown = []() -> TControlScene& {
        if (!control) control = std::make_unique<TControlScene>();
        return *control;
    };
    auto headless = []() -> TModelScene& {
        if (!model) model = std::make_unique<TModelScene>();
        return *model;
    };
    auto controlLoad = [shown](std::string (*make)(int)) {
        return [shown, make](int n) {
            const std::string text = make(n);
            TControlScene& s = shown();
            return Timed([&] { s.Load(SmallStatement); }, [&] { s.Load(text); });
        };
    };
    auto modelLoad = [headless](std::string (*make)(int)) {
        return [headless, make](int n) {
            const std::string text = make(n);
            TModelScene& s = headless();
            return Timed([&] { s.Load(SmallStatement); }, [&] { s.Load(text); });
        };
    };
    auto modelFree = [headless](std::string (*make)(int), bool cold) {
        return [headless, make, cold](int n) {
            const std::string text = make(n);
            TModelScene& s = headless();
            return Timed(
                [&] {
                    s.Load(text);
                    if (cold) EmptyCaches();
                },
                [&] { s.Control.ResetQuery(); });
        };
    };
    auto placement = [](int heights) {
        return [heights](int n) { return PlaceWindows(n, heights); };
    };
    std::vector<TRow> rows = {
        {"placement-1-height", "placement: n windows of one height", GrowthSizes, placement(1)},
        {"placement-50-heights", "placement: n windows of 50 heights", GrowthSizes,
         placement(50)},
        {"placement-400-heights", "placement: n windows of 400 heights", GrowthSizes,
         placement(400)},
        {"control-replace-union", "control: replace a loaded UNION of n parts", GrowthSizes,
         [shown](int n) {
             const std::string text = UnionOf(n);
             TControlScene& s = shown();
             return Timed([&] { s.Load(text); }, [&] { s.Load(SmallStatement); });
         }},
        {"control-close-union", "control: close a loaded UNION of n parts", GrowthSizes,
         [](int n) {
             const std::string text = UnionOf(n);
             std::unique_ptr<TControlScene> scene;
             return Timed(
                 [&] {
                     scene = std::make_unique<TControlScene>();
                     scene->Load(text);
                 },
                 [&] { scene->Close(); });
         }},
        {"control-load-join", "control: load a chain of n joined tables", GrowthSizes,
         controlLoad(JoinChain)},
        {"control-load-union", "control: load a UNION of n parts", GrowthSizes,
         controlLoad(UnionOf)},
        {"control-nested", "control: load n nested sub-queries", NestingSizes,
         controlLoad(NestedSubQueries)},
        {"model-join", "model: chain of n joins", GrowthSizes, modelLoad(JoinChain)},
        {"model-free-union", "model: free a UNION of n parts", GrowthSizes,
         modelFree(UnionOf, false)},
        {"model-free-join", "model: free a chain of n joined tables", GrowthSizes,
         modelFree(JoinChain, false)},
        {"model-select-rows", "model: n select rows with criteria", GrowthSizes,
         modelLoad(SelectRowsWithCriteria)},
        {"model-sub-load", "model: UNION of n parts, a sub-query each", GrowthSizes,
         modelLoad(UnionWithSubQueries)},
        {"model-sub-free", "model: free a UNION of n parts, a sub-query each", GrowthSizes,
         modelFree(UnionWithSubQueries, false)},
        // The frees again, each model pushed out of the caches first: a small model is freed
        // from the cache its load left it in, one of 10,000 parts (tens of MB) from memory, so
        // the rows above also measure the cache's size. Here every size meets memory, and the
        // exponent is that of the work.
        {"model-cold-free-union", "model: free a UNION of n parts, caches cold", GrowthSizes,
         modelFree(UnionOf, true)},
        {"model-cold-free-join", "model: free a chain of n joins, caches cold", GrowthSizes,
         modelFree(JoinChain, true)},
        {"model-cold-sub-free", "model: free a UNION, a sub-query each, cold", GrowthSizes,
         modelFree(UnionWithSubQueries, true)},
    };
    // The join ordering of a loaded FROM clause (parse and load untimed), then its text.
    for (const TSceneRow& scene : SceneRows()) {
        const joinscenes::TScene* shape = scene.Scene;
        if (scene.Text)
            rows.push_back({scene.Id.c_str(), scene.Title.c_str(), GrowthSizes, [shape](int n) {
                                joinscenes::TSceneControl control(*shape, n);
                                std::size_t length = 0;
                                const double seconds = Timed(
                                    [&] {
                                        control.Load();
                                        control.Reorder();
                                    },
                                    [&] { length = control.BuildText().size(); });
                                if (length == 0) throw std::runtime_error("no text");
                                return seconds;
                            }});
        else
            rows.push_back({scene.Id.c_str(), scene.Title.c_str(), GrowthSizes, [shape](int n) {
                                joinscenes::TSceneControl control(*shape, n);
                                return Timed([&] { control.Load(); },
                                             [&] { control.Reorder(); });
                            }});
    }
    return rows;
}

// ---- the child: one measurement ----

// Repeats until the timed total passes a third of a second, a repetition passes the budget,
// or the child has run for its budget; reports the fastest repetition.
int RunOne(const std::string& id, int n, double budget) {
    for (const TRow& row : Rows()) {
        if (id != row.Id) continue;
        const TClock::time_point start = TClock::now();
        double best = 1e300, total = 0;
        int reps = 0;
        try {
            while (reps < 15) {
                const double t = row.Run(n);
                best = std::min(best, t);
                total += t;
                ++reps;
                if (t > budget || (reps >= 3 && total > 0.33) || SecondsSince(start) > budget) break;
            }
        } catch (const std::exception& error) {
            std::printf("error %s\n", error.what());
            std::fflush(stdout);
            _exit(0);
        }
        std::printf("%.9f %d\n", best, reps);
        std::fflush(stdout);
        _exit(0);
    }
    std::fprintf(stderr, "unknown row %s\n", id.c_str());
    _exit(2);
}

long StatusKB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

int MeasureMemory(int n) {
    const std::string text = UnionOf(n);
    TControlScene scene;
    scene.Load(SmallStatement);
    const long before = StatusKB("VmRSS");
    const TClock::time_point start = TClock::now();
    scene.Load(text);
    const double seconds = SecondsSince(start);
    const long peak = StatusKB("VmHWM");
    std::printf("%.1f %.1f %.6f\n", peak / 1024.0, (peak - before) / 1024.0, seconds);
    std::fflush(stdout);
    _exit(0);
}

// ---- the parent: the table ----

// Runs this program with the arguments; its first line of output, or nothing when it did not
// answer before the deadline (then it is killed).
std::optional<std::string> RunChild(const std::vector<std::string>& arguments, double deadline) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addclose(&actions, channel[1]);
    std::vector<std::string> args = {"/proc/self/exe"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(),
                                    environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    if (spawned != 0) {
        close(channel[0]);
        return std::nullopt;
    }
    std::string output;
    const TClock::time_point start = TClock::now();
    bool finished = false;
    while (!finished) {
        const double left = deadline - SecondsSince(start);
        if (left <= 0) break;
        pollfd wait{channel[0], POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char buffer[256];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got <= 0) finished = true;
        else output.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    if (!finished) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || output.empty())
        return std::nullopt;
    return output;
}

std::string FormatSeconds(double s) {
    char text[32];
    if (s < 1e-3) std::snprintf(text, sizeof text, "%.1f us", s * 1e6);
    else if (s < 1) std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
    else std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// Least squares slope of log time on log n over the sizes from `from` up.
std::optional<double> FitExponent(const std::vector<std::pair<int, double>>& points,
                                  int from = 100) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (const auto& [n, t] : points) {
        if (n < from || t <= 0) continue;
        const double x = std::log(n), y = std::log(t);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
        ++count;
    }
    if (count < 2) return std::nullopt;
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

int RunTable(double budget, const std::string& only) {
    // A child gets time for its set-up (which may be as slow as the operation) and repetitions.
    const double deadline = std::max(30.0, 6 * budget);
    std::printf("Growth per size (fastest of up to 15 runs; budget %.1f s per operation, "
                "child deadline %.0f s)\n", budget, deadline);
    std::printf("%-46s %12s %12s %12s %12s  %s\n", "row", "n=10", "n=100", "n=1000",
                "n=10000|max", "exponent 100.. (1000..)");
    for (const TRow& row : Rows()) {
        if (std::string(row.Id).compare(0, only.size(), only) != 0) continue;
        std::vector<std::pair<int, double>> points;
        std::string cells;
        bool over = false;
        for (std::size_t k = 0; k < 4; ++k) {
            std::string cell = "-";
            if (k < row.Sizes.size() && !over) {
                const int n = row.Sizes[k];
                const auto answer =
                    RunChild({"--run", row.Id, std::to_string(n), std::to_string(budget)},
                             deadline);
                double seconds = 0;
                if (answer && answer->compare(0, 6, "error ") == 0) {
                    std::fprintf(stderr, "%s at n=%d: %s", row.Id, n, answer->c_str());
                    cell = "error";
                    over = true;
                } else if (answer && std::sscanf(answer->c_str(), "%lf", &seconds) == 1) {
                    points.emplace_back(n, seconds);
                    cell = FormatSeconds(seconds);
                    if (seconds > budget) {
                        cell += "!";
                        over = true;
                    }
                } else {
                    cell = "over budget";
                    over = true;
                }
                if (n != GrowthSizes[k]) cell += " (" + std::to_string(n) + ")";
            }
            char column[40];
            std::snprintf(column, sizeof column, " %12s", cell.c_str());
            cells += column;
        }
        const std::optional<double> exponent = FitExponent(points);
        const std::optional<double> upper = FitExponent(points, 1000);
        char fit[48] = "n/a";
        if (exponent && upper)
            std::snprintf(fit, sizeof fit, "%.2f (%.2f)", *exponent, *upper);
        else if (exponent)
            std::snprintf(fit, sizeof fit, "%.2f", *exponent);
        std::printf("%-46s%s  %s\n", row.Title, cells.c_str(), fit);
        std::fflush(stdout);
    }
    std::printf("(\"!\": over the budget, larger sizes skipped; \"over budget\": no answer within "
                "the deadline)\n");
    if (!only.empty() && only != "memory") return 0;
    const auto memory = RunChild({"--memory", "3000"}, deadline);
    double peak = 0, growth = 0, seconds = 0;
    if (memory && std::sscanf(memory->c_str(), "%lf %lf %lf", &peak, &growth, &seconds) == 3)
        std::printf("control: 3,000-part union: peak RSS %.1f MB (%.1f MB above the empty "
                    "control), load %s\n", peak, growth, FormatSeconds(seconds).c_str());
    else
        std::printf("control: 3,000-part union: over budget (no answer within %.0f s)\n",
                    deadline);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 4 && args[0] == "--run")
        return RunOne(args[1], std::atoi(args[2].c_str()), std::atof(args[3].c_str()));
    if (args.size() >= 2 && args[0] == "--memory") return MeasureMemory(std::atoi(args[1].c_str()));
    double budget = 2.0;
    if (const char* env = std::getenv("TESSALY_GROWTH_BUDGET")) budget = std::atof(env);
    if (args.size() >= 2 && args[0] == "--budget") {
        budget = std::atof(args[1].c_str());
        args.erase(args.begin(), args.begin() + 2);
    }
    return RunTable(budget > 0 ? budget : 2.0, args.empty() ? std::string() : args[0]);
}
