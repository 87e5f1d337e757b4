// A seeded random session at the window: thousands of user inputs (clicks, double clicks,
// right clicks and menu picks, drags of bar items, windows, frames, fields and splitters, keys,
// typing into criteria cells, dialogs opened and closed, statements set by the host) go
// through the top-level window of the control on the demo database. After every step the
// control's text parses again and the shown tab's bar is in step with its query. Modal dialogs
// and popup menus are driven and closed, so the session never waits on one.
//
// A failure names the seed and the step; the run replays with
//   TESSALY_SESSION_SEED=<seed> TESSALY_SESSION_STEPS=<step + 1>
// (TESSALY_SESSION_TRACE=1 prints every step). A crash, a sanitizer's report or a step that
// hangs prints the same line before the process ends.
#ifdef TESSALY_DEMO_DATABASE

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQBWindowGeometry.h"
#include "tests/designer/widgets/demo_window_scene.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
// Under an address-sanitized build the replay line is hooked to the sanitizer's death callback,
// and only SIGABRT is caught here, because the sanitizer keeps the crash signals for itself.
#define TESSALY_SESSION_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
// The same switch for compilers that report the sanitizer through __has_feature rather than
// __SANITIZE_ADDRESS__.
#define TESSALY_SESSION_SANITIZED 1
#endif
#endif

namespace {

// ---- what to replay ----

// The line that names the step being run, kept ready for a signal handler.
char gReplay[512] = "random session: not started\n";

// Runs from signal handlers, from the sanitizer's death callback and from the watchdog thread, so
// it writes the prepared buffer with a bare write to descriptor 2 and touches no stdio or heap.
// The main thread rewrites gReplay before each step, so the line names the step that was running.
void PrintReplay() {
    // Once: a sanitizer's report both calls back and aborts.
    static std::atomic<bool> printed{false};
    // exchange hands back the old value: only the first caller sees false and prints, and every
    // later caller returns at once.
    if (printed.exchange(true)) return;
    // The result is dropped on purpose: a process that is dying has nowhere to report a failed
    // write.
    const ssize_t written = ::write(2, gReplay, std::strlen(gReplay));
    (void)written;
}

// Prints the replay line, then puts back the default action and raises the same signal again. The
// process then ends by that signal, with its usual status or core, rather than returning into code
// that faulted.
extern "C" void OnFatalSignal(int signal) {
    PrintReplay();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Prints the replay line when the process dies of a crash, an abort or a sanitizer's report.
void InstallReplayOnDeath() {
#ifdef TESSALY_SESSION_SANITIZED
    // The sanitizers keep their own handlers for crashes; their reports end in an abort
    // (abort_on_error) or in the death callback.
    __sanitizer_set_death_callback(&PrintReplay);
    ::signal(SIGABRT, &OnFatalSignal);
#else
    // Without a sanitizer the crash signals and abort are all caught here, so the replay line is
    // printed before any of them ends the process.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(s, &OnFatalSignal);
#endif
}

// Reads a decimal number from the environment. An unset or empty variable gives the fallback, and
// so does text with anything after the digits: "12x" stops strtol at 'x', end then points at 'x'
// rather than the terminator, and the fallback is returned.
long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return end && *end == '\0' ? value : fallback;
}

// A step that runs this long has hung: the replay line is printed and the process ends.
class TWatchdog {
public:
    // Thread is declared after Limit, Done and Ticks, so those are initialized before the thread
    // starts running Watch. Moving Thread above them would let Watch read members that are not yet
    // built.
    explicit TWatchdog(std::chrono::seconds limit) : Limit(limit), Thread([this] { Watch(); }) {}
    // Watch checks Done once per 200 ms sleep, so the join waits at most about that long.
    ~TWatchdog() {
        Done = true;
        Thread.join();
    }
    // The main thread calls this once per step. Any change in the count restarts the hang clock.
    void Tick() { ++Ticks; }

private:
    // Polls every 200 ms. A step counts as hung once Ticks has stayed the same for longer than
    // Limit. With the 180 s limit, a step ticked at time T that has not ended by about T+180.2 s
    // aborts the process. The first poll always records the count, because seen starts at -1.
    void Watch() {
        long seen = -1;
        auto since = std::chrono::steady_clock::now();
        while (!Done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const long now = Ticks;
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > Limit) {
                // Written with write for the same reason as the replay line: stdio is not used off
                // the main thread while the process is ending.
                static const char hung[] = "random session: a step hung\n";
                const ssize_t written = ::write(2, hung, sizeof hung - 1);
                (void)written;
                PrintReplay();
                ::signal(SIGABRT, SIG_DFL);
                std::abort();
            }
        }
    }
    std::chrono::seconds Limit;
    std::atomic<bool> Done{false};
    std::atomic<long> Ticks{0};
    std::thread Thread;
};

// ---- inputs ----

// Statements a host sets: the demo shop's tables in unions, brackets, joins and sub-queries of
// every kind, an empty text, and texts that do not parse.
const char* const Statements[] = {
    "Select c.name From customers c",
    "select c.name from customers c "
    "where c.customer_id in (select o.customer_id from orders o where o.ordered_on > "
    "'2024-01-01') "
    "union select d.name from (select s.name from suppliers s where s.country = 'DE') d "
    "union (select p.name from products p inner join categories k on k.category_id = "
    "p.category_id union all select w.city from warehouses w)",
    "Select c.name, (Select Max(o2.order_id) From orders o2 Union Select Max(p2.product_id) "
    "From products p2) As n From customers c, (Select k.category_id From categories k Union "
    "Select p.category_id From products p) As q Where c.customer_id In (Select o.customer_id "
    "From orders o Union Select r.referred_by From customers r) Union Select s.name, "
    "s.supplier_id From suppliers s",
    "Select o.order_id, Sum(l.quantity) From orders o Inner Join order_lines l On l.order_id = "
    "o.order_id Group By o.order_id Having Sum(l.quantity) > 1 Order By 2 Desc",
    "Select p.name, k.name From products p Left Outer Join categories k On k.category_id = "
    "p.category_id Where p.price > 2 And k.name Like 'T%'",
    "Select t.order_id From order_totals t Where t.total > (Select Avg(u.total) From "
    "order_totals u)",
    "Select w.city From warehouses w Union All (Select s.country From suppliers s Union Select "
    "b.warehouse_code From bins b) Order By 1",
    "Select q.n From (Select c.name n From customers c Union Select s.name From suppliers s) q "
    "Where Exists (Select 1 From orders o Where o.customer_id = 1)",
    "Select s.product_id, b.aisle From bin_stock s Inner Join bins b On b.warehouse_code = "
    "s.warehouse And b.aisle = s.aisle_no And b.shelf = s.shelf_no",
    "Select c.name, o.order_id, l.quantity, p.name From customers c Inner Join orders o On "
    "o.customer_id = c.customer_id Inner Join order_lines l On l.order_id = o.order_id Left "
    "Outer Join products p On p.product_id = l.product_id Where l.quantity > 1 Order By c.name",
    "Select c.name From customers c Where Exists (Select 1 From orders o Where o.customer_id = "
    "c.customer_id And o.order_id In (Select l.order_id From order_lines l Union Select "
    "s.order_id From shipments s)) Group By c.name Having Count(*) > (Select Count(*) From "
    "categories)",
    "Select x.city, y.n From (Select w.city, w.warehouse_code From warehouses w) x, (Select "
    "b.warehouse_code, Count(*) n From bins b Group By b.warehouse_code) y Where "
    "x.warehouse_code = y.warehouse_code",
    "",
    "Select From Where",
    "Select (Select a From",
    "Select a From t Union",
};

// What a user types into a criteria cell: expressions, criteria, sort words and mistakes.
const char* const CellTexts[] = {
    "c.name",
    "Count(*)",
    "> 1",
    "= 'x'",
    "Is Null",
    "In (1, 2)",
    "Like 'A%'",
    "p.price * 2",
    "Sum(p.price)",
    "Max(o.order_id)",
    "((",
    "Select",
    "'open",
    "Max(",
    "Desc",
    "x",
    "1",
    "<> 0",
    "Between 1 And 3",
    "Not Null",
    "name",
    "*",
    "Exists (Select 1 From orders)",
};

// Keys sent to the top window with no target widget, so they go to whatever has focus: navigation,
// editing and menu keys, plus a few characters.
const Qt::Key Keys[] = {
    Qt::Key_Tab,   Qt::Key_Backtab, Qt::Key_Left,   Qt::Key_Right,  Qt::Key_Up,
    Qt::Key_Down,  Qt::Key_Home,    Qt::Key_End,    Qt::Key_PageUp, Qt::Key_PageDown,
    Qt::Key_Space, Qt::Key_Return,  Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Backspace,
    Qt::Key_F2,    Qt::Key_Menu,    Qt::Key_Insert, Qt::Key_A,      Qt::Key_X,
    Qt::Key_1,     Qt::Key_Greater,
};

// ---- the session ----

class TSession {
public:
    // Every choice in the session comes from Rng, so a seed always gives the same sequence of
    // picks. The replay line depends on that.
    TSession(TDemoWindowScene& scene, unsigned long seed) : S(scene), Rng(seed) {
        // Modal dialogs, and menus run by a blocking call (a scroll bar's, a text field's),
        // are driven from the event loop they run.
        Modals.setInterval(5);
        // The 5 ms timer fires on whatever event loop is running. That includes the exec loop of a
        // modal dialog or of a menu opened by a blocking call, and it is how the session gets
        // control back while such a call has not yet returned.
        QObject::connect(&Modals, &QTimer::timeout, [this] { DriveBlocking(); });
        Modals.start();
    }
    // Stopped in the destructor, so no tick reaches DriveBlocking while the members it uses are
    // being destroyed.
    ~TSession() { Modals.stop(); }

    // Steps per action name. Steps that found nothing to act on are counted under "nothing".
    std::map<std::string, int> Counts;
    // DialogsClosed, MenuPicks and Messages are running totals for the summary printed after the
    // run. Messages counts both message boxes met and statements the control refused.
    int DialogsClosed = 0;
    int MenuPicks = 0;
    int Messages = 0;

    // One user input, chosen at random; its name is given back.
    std::string Step() {
        using TAction = std::pair<int, void (TSession::*)()>;
        // Each entry is a weight and an action, and the weights add up to 87. GridInput, for
        // example, is chosen on about 10 of every 87 draws.
        static const TAction actions[] = {
            {6, &TSession::ClickTab},     {10, &TSession::BarItem},
            {4, &TSession::DragBarItem},  {8, &TSession::DesignAreaInput},
            {10, &TSession::WindowInput}, {6, &TSession::FieldInput},
            {3, &TSession::DragField},    {4, &TSession::LinkInput},
            {10, &TSession::GridInput},   {6, &TSession::TreeInput},
            {8, &TSession::KeyInput},     {3, &TSession::SetStatement},
            {2, &TSession::DragSplitter}, {1, &TSession::ResizeWindow},
            {5, &TSession::RandomClick},  {1, &TSession::HostOption},
        };
        // The total is summed on every call, so changing a weight in the table needs nothing else.
        int total = 0;
        for (const TAction& a : actions) total += a.first;
        // The window is made active before the input, so key clicks sent to its QWindow reach the
        // control.
        ActiveWindow();
        // Reset before the draw, so an action that returns early leaves "nothing" and the loop
        // below draws again.
        Detail.clear();
        Action = "nothing";
        // An input that finds nothing to act on (no window, no link) gives way to another.
        for (int tries = 0; tries < 4 && Action == "nothing"; ++tries) {
            // A weighted draw: at falls in [0, 87), and weights are subtracted in table order
            // until at drops below one of them. For at = 17: 17 is not below 6, leaving 11; 11 is
            // not below 10, leaving 1; 1 is below 4, so DragBarItem runs.
            int at = Pick(total);
            for (const TAction& a : actions) {
                if (at < a.first) {
                    (this->*a.second)();
                    break;
                }
                at -= a.first;
            }
        }
        // After the input's events have run, any popup the step left open is closed and any drag
        // the controller still holds is cancelled. The next step and the check then start with
        // neither.
        TDemoWindowScene::Settle();
        ClosePopups();
        TznDragController::Instance().Cancel();
        // Counted under the name of the last action tried, so a step that found nothing four times
        // counts as "nothing".
        ++Counts[Action];
        // The name plus the menu entries and dialogs met on the way. This appears in the trace and
        // in a failure message.
        return Action + Detail;
    }

    // The check after each step: empty when the control is sound.
    std::string Check() {
        // The checks run in a fixed order, parse, then windows, then tabs, then the bar, and the
        // first problem found is returned.
        std::string error = S.ParseError();
        if (!error.empty()) return "the text does not parse: " + error;
        error = CheckWindows();
        if (!error.empty()) return error;
        // Every tab has its page, a query's.
        TznQueryBuiderPageControl* pages = S.Control->GetPageControl();
        // The tab bar's count is compared with the page control's count, then every page is
        // checked to be a query's sheet.
        if (pages->tabBar()->count() != pages->count())
            return "the tab bar and the pages differ in number";
        for (int i = 0; i < pages->count(); ++i)
            if (!pages->SheetAt(i)) return "a tab has no query's page";
        // Only the shown tab's bar is checked. With no sub-query shown, or no bar for it, there is
        // nothing more to compare.
        auto* query = dynamic_cast<TznSubQuery*>(S.Control->GetActiveSubQuery());
        TznUnionNavBar* bar = query ? S.Bar(query) : nullptr;
        if (!bar) return {};
        // A depth-first walk with an explicit stack, starting from the query itself as the
        // outermost group. Each nested group must have both brackets on the bar, and each plain
        // member must have a button.
        std::vector<TznUnionGroup*> groups{query};
        while (!groups.empty()) {
            TznUnionGroup* group = groups.back();
            groups.pop_back();
            for (TznQueryBase* member : group->GetMembers()) {
                // IsGroup decides the kind, and the static_cast relies on that answer.
                auto* nested = member->IsGroup() ? static_cast<TznUnionGroup*>(member) : nullptr;
                if (nested) {
                    groups.push_back(nested);
                    if (!bar->GetLeftBracket(S.Handle(nested)) ||
                        !bar->GetRightBracket(S.Handle(nested)))
                        return "a group has no brackets on the bar";
                } else if (!bar->GetButton(S.Handle(member))) {
                    return "a union part has no button on the bar";
                }
            }
        }
        return {};
    }

private:
    // Every window on a design area is the one its datasource, still in the model, shows.
    std::string CheckWindows() {
        // Every object reachable from the main query through its children is collected, and that
        // set is the model as it stands. Then every window on every design area in the top window
        // is checked against it: its datasource must still be in the set, the datasource's first
        // control must be a handle showing this very window, and the datasource must belong to the
        // area's union part.
        std::set<const TznQueryBuilderControlOwner*> live;
        std::vector<TznQueryBuilderControlOwner*> pending{S.Control->GetMainQuery()};
        while (!pending.empty()) {
            TznQueryBuilderControlOwner* object = pending.back();
            pending.pop_back();
            // Null children are skipped rather than followed.
            if (!object) continue;
            live.insert(object);
            for (int i = 0; i < object->GetChildCount(); ++i)
                pending.push_back(object->GetChild(i));
        }
        for (TznQueryBuilderWorkArea* area : Top()->findChildren<TznQueryBuilderWorkArea*>())
            for (TznQueryBuilderDataSourceControl* window : area->Windows()) {
                TznDatasource* datasource = window->GetDatasource();
                // A datasource missing from the set has been removed from the model while its
                // window stayed on the area.
                if (!live.count(datasource))
                    return "a design area shows a window whose datasource is gone";
                // Only the datasource's first control is checked as the handle.
                auto* handle = dynamic_cast<TznDatasourceControlHandle*>(datasource->GetControl(0));
                if (!handle || handle->GetWindow() != window)
                    return "a design area shows a window its datasource does not show";
                if (datasource->GetUnionSubQuery() != area->GetPart())
                    return "a design area shows a window of another union part's datasource";
            }
        return {};
    }

    // ---- randomness ----
    int Pick(int n) { return n <= 1 ? 0 : int(Rng() % unsigned(n)); }
    // True with the given chance in percent: Chance(30) holds when Pick(100) is 0 through 29. Pick
    // gives 0 for any n of 1 or less.
    bool Chance(int percent) { return Pick(100) < percent; }
    template <class T>
    T* PickOf(const std::vector<T*>& items) {
        // Gives null for an empty list, and every action returns early on null. That is how an
        // action with nothing to act on leaves Action at "nothing".
        return items.empty() ? nullptr : items[size_t(Pick(int(items.size())))];
    }
    // A point inside r. A zero width or height is treated as 1, so an empty rect gives its
    // top-left corner, not a division by zero.
    QPoint PointIn(const QRect& r) {
        return {r.left() + Pick(std::max(r.width(), 1)), r.top() + Pick(std::max(r.height(), 1))};
    }

    // ---- the window and its parts ----
    QWidget* Top() { return &S.Window; }
    // Skipped while a modal dialog or popup is up. Otherwise the main window is raised and given
    // up to 500 ms to become active; if it does not, this is only noted in the detail and the step
    // runs anyway.
    void ActiveWindow() {
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return;
        if (!Top()->isActiveWindow()) {
            Top()->activateWindow();
            if (!QTest::qWaitFor([this] { return Top()->isActiveWindow(); }, 500))
                Detail += " (window not active)";
        }
    }
    // Null when the shown sub-query is not a TznSubQuery.
    TznSubQuery* ActiveQuery() const {
        return dynamic_cast<TznSubQuery*>(S.Control->GetActiveSubQuery());
    }
    // Null when there is no active panel or the panel is hidden, so grid actions and drags onto
    // the grid are then skipped.
    TznQueryBuilderSelectListControl* Grid() const {
        TznUnionSubQueryTabSheet* panel = S.Control->GetActivePanel();
        return panel && panel->isVisible() ? panel->findChild<TznQueryBuilderSelectListControl*>()
                                           : nullptr;
    }
    // Only visible windows on the current design area are offered to actions.
    std::vector<TznQueryBuilderDataSourceControl*> Windows() const {
        TznQueryBuilderWorkArea* area = S.WorkArea();
        std::vector<TznQueryBuilderDataSourceControl*> shown;
        if (area)
            for (TznQueryBuilderDataSourceControl* w : area->Windows())
                if (w->isVisible()) shown.push_back(w);
        return shown;
    }

    // ---- mouse and keys, as a user gives them ----
    void Click(QWidget* w, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {}) {
        // Null or hidden targets are ignored, so actions can pass their lookups straight in.
        if (!w || !w->isVisible()) return;
        QTest::mouseClick(w, button, modifiers, at);
    }
    void DoubleClick(QWidget* w, QPoint at) {
        if (!w || !w->isVisible()) return;
        QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    }
    // Some kind of click, at random: left, right (a menu), double, or with Ctrl or Shift.
    void AnyClick(QWidget* w, QPoint at, const char* what) {
        // Ten equal slots: 0 through 4 give a left click (50%), 5 through 7 a right click (30%), 8
        // a double click (10%), and 9 a left click with Ctrl or Shift, each at even chance.
        const int kind = Pick(10);
        if (kind < 5) {
            Action = std::string(what) + "-click";
            Click(w, at);
        } else if (kind < 8) {
            Action = std::string(what) + "-right-click";
            Click(w, at, Qt::RightButton);
        } else if (kind < 9) {
            Action = std::string(what) + "-double-click";
            DoubleClick(w, at);
        } else {
            Action = std::string(what) + "-modified-click";
            Click(w, at, Qt::LeftButton, Chance(50) ? Qt::ControlModifier : Qt::ShiftModifier);
        }
    }
    // A point of w moved, where needed, into the window: input beyond it reaches nothing.
    QPoint InWindow(QWidget* w, QPoint p) {
        // Maps the point into top-window coordinates, clamps it to [0, width-1] by [0, height-1],
        // and maps it back. For an 800-wide window, a point at top-level x 900 comes back at x 799
        // and keeps its y.
        const QPoint inTop = w->mapTo(Top(), p);
        const QPoint kept(std::clamp(inTop.x(), 0, Top()->width() - 1),
                          std::clamp(inTop.y(), 0, Top()->height() - 1));
        return w->mapFrom(Top(), kept);
    }
    // Press, pull past the drag threshold, move over the target and release there.
    void Drag(QWidget* from, QPoint start, QWidget* to, QPoint end) {
        // The two first moves, (3, 2) and then (9, 7) from the press, take the pointer past Qt's
        // default start-drag distance of ten pixels before it heads for the target.
        if (!from || !to || !from->isVisible() || !to->isVisible()) return;
        end = InWindow(to, end);
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        QTest::mouseMove(from, InWindow(from, start + QPoint(3, 2)));
        QTest::mouseMove(from, InWindow(from, start + QPoint(9, 7)));
        // The midpoint is found in top-window coordinates and mapped into the target, so the
        // pointer crosses the space between the two widgets rather than jumping.
        const QPoint mid =
            to->mapFrom(Top(), (from->mapTo(Top(), start) + to->mapTo(Top(), end)) / 2);
        QTest::mouseMove(to, mid);
        QTest::mouseMove(to, end);
        // On one drag in ten, Escape comes before the release, so drags that are given up are
        // exercised too.
        if (Chance(10)) {
            // Given up with Escape half way.
            QTest::keyClick(Top()->windowHandle(), Qt::Key_Escape);
        }
        QTest::mouseRelease(to, Qt::LeftButton, {}, end);
    }
    // Sent to the top window's QWindow, so the key goes to whatever widget has focus, as a user's
    // key would.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(Top()->windowHandle(), key, modifiers);
    }
    void Type(const QString& text) {
        QWindow* window = Top()->windowHandle();
        // Only ASCII characters are typed; any other character is dropped. Each one is a key click
        // with its own text, and an upper-case letter carries Shift.
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::sendKeyEvent(QTest::Click, window, QTest::asciiToKey(char(c.unicode())),
                                    QString(c), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }

    // ---- the actions ----
    void ClickTab() {
        // With no tabs, Action stays "nothing" and Step draws again.
        QTabBar* bar = S.Control->GetPageControl()->tabBar();
        if (bar->count() == 0) return;
        Action = "tab";
        S.ClickTab(Pick(bar->count()));
    }

    // The visible items on the shown query's bar; empty when there is no bar.
    std::vector<QWidget*> BarItems() const {
        TznSubQuery* query = ActiveQuery();
        TznUnionNavBar* bar = query ? S.Bar(query) : nullptr;
        std::vector<QWidget*> items;
        if (bar)
            for (QWidget* item : bar->VisibleItems())
                if (item && item->isVisible()) items.push_back(item);
        return items;
    }

    void BarItem() {
        QWidget* item = PickOf(BarItems());
        if (!item) return;
        AnyClick(item, PointIn(item->rect()), "bar-item");
    }

    // from and to are drawn independently, so some drags start and end on the same item.
    void DragBarItem() {
        const std::vector<QWidget*> items = BarItems();
        QWidget* from = PickOf(items);
        QWidget* to = PickOf(items);
        if (!from || !to) return;
        Action = "bar-drag";
        Drag(from, from->rect().center(), to, to->rect().center());
    }

    void DesignAreaInput() {
        TznQueryBuilderWorkArea* area = S.WorkArea();
        if (!area) return;
        // Seven times in ten the point comes from the scene's EmptyPoint; otherwise it is any
        // point in the viewport.
        const QPoint at =
            Chance(70) ? TDemoWindowScene::EmptyPoint(area) : PointIn(area->viewport()->rect());
        // A right click 60% of the time, and AnyClick right-clicks on 30% of the rest, so the area
        // gets a right click on about 72% of these steps.
        if (Chance(60)) {
            Action = "design-area-menu";
            Click(area->viewport(), at, Qt::RightButton);
        } else {
            AnyClick(area->viewport(), at, "design-area");
        }
    }

    void WindowInput() {
        TznQueryBuilderDataSourceControl* w = PickOf(Windows());
        if (!w) return;
        // The window's metrics give the caption and button sizes that the shared geometry helpers
        // lay out, so clicks land where the window draws them.
        const TznDesignMetrics& m = w->Metrics();
        const QRect caption = CaptionRect(w->width(), m);
        // Six kinds, each equally likely.
        switch (Pick(6)) {
            case 0: {
                // A caption button: close, collapse or expand, open a derived table.
                Action = "window-button";
                // One of the three caption buttons, chosen by index.
                const QRect button = CaptionButtonRect(caption, Pick(3), m.ButtonSize);
                Click(w, button.center());
                break;
            }
            case 1: {
                Action = "window-move";
                // The press is one third of the way across the caption, at its middle height.
                const QPoint start(caption.left() + caption.width() / 3, caption.center().y());
                QTest::mousePress(w, Qt::LeftButton, {}, start);
                QPoint at = start;
                for (int i = 0; i < 3; ++i) {
                    // Three moves, each shifting by -40..80 across and -25..55 down, and each kept
                    // inside the top window.
                    at = InWindow(w, at + QPoint(Pick(121) - 40, Pick(81) - 25));
                    QTest::mouseMove(w, at);
                }
                QTest::mouseRelease(w, Qt::LeftButton, {}, at);
                break;
            }
            case 2: {
                Action = "window-size";
                // The press is two pixels in from the bottom-right corner, and the end is shifted
                // by -80..80 on each axis.
                const QPoint start(w->width() - 2, w->height() - 2);
                QTest::mousePress(w, Qt::LeftButton, {}, start);
                const QPoint end = InWindow(w, start + QPoint(Pick(161) - 80, Pick(161) - 80));
                QTest::mouseMove(w, (start + end) / 2);
                QTest::mouseMove(w, end);
                QTest::mouseRelease(w, Qt::LeftButton, {}, end);
                break;
            }
            case 3:
                AnyClick(w, PointIn(caption), "window-caption");
                break;
            case 4:
                Action = "window-delete-key";
                // The click lands in the caption, leaving out its first 20 and last 60 pixels, so
                // the window is selected before Delete is pressed.
                Click(w, PointIn(caption.adjusted(20, 0, -60, 0)));
                Key(Qt::Key_Delete);
                break;
            default:
                AnyClick(w, PointIn(w->rect()), "window");
                break;
        }
    }

    // A field's row of a window's list, in the list's viewport.
    QPoint FieldPoint(TznQueryBuilderDatasourceFieldsList* list, int row, bool box) {
        // Uses the row's current visual rect, so the row must already be scrolled into view and
        // settled, as every caller does. With box set, the point is 7 pixels in from the row's
        // left edge at its middle height; otherwise it is the row's centre.
        const QRect r = list->visualItemRect(list->item(row));
        return box ? QPoint(r.left() + 7, r.center().y()) : QPoint(r.center().x(), r.center().y());
    }

    void FieldInput() {
        TznQueryBuilderDataSourceControl* w = PickOf(Windows());
        TznQueryBuilderDatasourceFieldsList* list = w ? w->GetFieldsList() : nullptr;
        if (!list || list->count() == 0) return;
        // Scrolled and settled first, so FieldPoint measures the row where it now stands.
        const int row = Pick(list->count());
        list->scrollToItem(list->item(row));
        TDemoWindowScene::Settle();
        if (Chance(50)) {
            // The check box: the field in or out of the select list.
            Action = "field-check";
            Click(list->viewport(), FieldPoint(list, row, true));
        } else {
            AnyClick(list->viewport(), FieldPoint(list, row, false), "field");
        }
    }

    void DragField() {
        // Both windows are drawn independently, so a field may be dragged onto a field of its own
        // window.
        const std::vector<TznQueryBuilderDataSourceControl*> windows = Windows();
        TznQueryBuilderDataSourceControl* from = PickOf(windows);
        TznQueryBuilderDataSourceControl* to = PickOf(windows);
        if (!from || !to) return;
        TznQueryBuilderDatasourceFieldsList* a = from->GetFieldsList();
        TznQueryBuilderDatasourceFieldsList* b = to->GetFieldsList();
        // A window with no fields gives nothing to drag.
        if (a->count() == 0) return;
        const int row = Pick(a->count());
        a->scrollToItem(a->item(row));
        TDemoWindowScene::Settle();
        const QPoint start = FieldPoint(a, row, false);
        // A quarter of the drags go to the grid when one is shown. Grid() is looked up again
        // inside, because it was only tested here.
        if (Chance(25) && Grid()) {
            // Onto the criteria grid: a new row for the field.
            Action = "field-drag-to-grid";
            TznQueryBuilderSelectListControl* grid = Grid();
            Drag(a->viewport(), start, grid->viewport(), PointIn(grid->viewport()->rect()));
            return;
        }
        // An empty target list ends the step with Action still "nothing".
        if (b->count() == 0) return;
        const int target = Pick(b->count());
        b->scrollToItem(b->item(target));
        TDemoWindowScene::Settle();
        Action = "field-drag-link";
        Drag(a->viewport(), start, b->viewport(), FieldPoint(b, target, false));
    }

    void LinkInput() {
        TznQueryBuilderWorkArea* area = S.WorkArea();
        if (!area) return;
        // The link's middle point is in content coordinates and is mapped into the viewport. A
        // link scrolled out of view ends the step.
        std::vector<TznQueryBuilderLinkControl*> links = area->LinkItems();
        TznQueryBuilderLinkControl* link = PickOf(links);
        if (!link) return;
        QWidget* content = area->GetContent();
        const QPoint at = content->mapTo(area->viewport(), link->MiddlePoint());
        if (!area->viewport()->rect().contains(at)) return;
        // Three times in ten the link is clicked and Delete is pressed; otherwise it gets any kind
        // of click.
        if (Chance(30)) {
            Action = "link-delete-key";
            Click(area->viewport(), at);
            Key(Qt::Key_Delete);
            return;
        }
        AnyClick(area->viewport(), at, "link");
    }

    void GridInput() {
        TznQueryBuilderSelectListControl* grid = Grid();
        // A grid with no rows is skipped. Any row and any column may be drawn.
        if (!grid || grid->model()->rowCount() == 0) return;
        const QModelIndex cell = grid->model()->index(Pick(grid->model()->rowCount()),
                                                      Pick(grid->model()->columnCount()));
        grid->scrollTo(cell);
        TDemoWindowScene::Settle();
        const QRect r = grid->visualRect(cell);
        // A cell still outside the viewport after scrolling gets no input.
        if (!grid->viewport()->rect().intersects(r)) return;
        // Cases 0 and 1 type into the cell (50%), case 2 opens the row menu (25%), and the rest
        // click the cell (25%).
        switch (Pick(4)) {
            case 0:
            case 1: {
                // Into the cell: typed over, then committed, moved out of, or given up.
                Action = "grid-type";
                Click(grid->viewport(), r.center());
                // Half the time F2 opens the editor first; otherwise the typing starts at whatever
                // the click left.
                if (Chance(50)) Key(Qt::Key_F2);
                Type(QString::fromLatin1(CellTexts[Pick(int(std::size(CellTexts)))]));
                // Return commits the text, Tab, Down and Up move out of the cell, and Escape gives
                // the edit up.
                const Qt::Key ends[] = {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Down,
                                        Qt::Key_Up};
                Key(ends[Pick(int(std::size(ends)))]);
                break;
            }
            case 2: {
                // The row's menu, on its fixed column.
                Action = "grid-row-menu";
                QHeaderView* rows = grid->verticalHeader();
                // The middle of the row's section, in the vertical header's viewport coordinates.
                const int y =
                    rows->sectionViewportPosition(cell.row()) + rows->sectionSize(cell.row()) / 2;
                Click(rows->viewport(), QPoint(rows->width() / 2, y), Qt::RightButton);
                break;
            }
            default:
                AnyClick(grid->viewport(), r.center(), "grid-cell");
                break;
        }
    }

    void TreeInput() {
        TznTreeView* tree = S.Control->GetTreeView();
        std::vector<QTreeWidgetItem*> nodes;
        // Every item of the tree is gathered, not just the visible ones. A node whose row is still
        // out of view after scrolling gets no input.
        for (QTreeWidgetItemIterator it(tree); *it; ++it) nodes.push_back(*it);
        QTreeWidgetItem* node = PickOf(nodes);
        if (!node) return;
        tree->scrollToItem(node);
        TDemoWindowScene::Settle();
        const QRect r = tree->visualItemRect(node);
        if (!tree->viewport()->rect().intersects(r)) return;
        // Eight pixels in from the row's left edge, kept inside the viewport.
        const QPoint at(std::min(r.left() + 8, tree->viewport()->width() - 1), r.center().y());
        if (Chance(20)) {
            Action = "tree-key";
            Click(tree->viewport(), at);
            const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Down, Qt::Key_Up,  Qt::Key_Left,
                                    Qt::Key_Right,  Qt::Key_Home, Qt::Key_End, Qt::Key_Menu};
            Key(keys[Pick(int(std::size(keys)))]);
            return;
        }
        AnyClick(tree->viewport(), at, "tree-node");
    }

    void KeyInput() {
        Action = "key";
        const Qt::Key key = Keys[Pick(int(std::size(Keys)))];
        // Ctrl one time in ten, Shift one time in ten, no modifier otherwise.
        const int mod = Pick(10);
        Key(key, mod == 0 ? Qt::ControlModifier : mod == 1 ? Qt::ShiftModifier : Qt::NoModifier);
    }

    void SetStatement() {
        Action = "set-statement";
        // The draw includes the empty text and the texts that do not parse.
        const char* text = Statements[Pick(int(std::size(Statements)))];
        try {
            // A refused text is counted as a message, and the step still passes on to the check,
            // which requires the control's text to parse afterwards.
            S.Control->SetSQL(text);
        } catch (const std::exception&) {
            // A host gets the parse error back; the query stays as it was.
            ++Messages;
        }
    }

    void DragSplitter() {
        // Half the time the shown panel's splitter is used instead of the tree splitter, when that
        // panel is visible.
        QSplitter* splitter = S.Control->GetTreeSplitter();
        if (Chance(50))
            if (TznUnionSubQueryTabSheet* panel = S.Control->GetActivePanel())
                if (panel->isVisible()) splitter = panel->GetSplitter();
        // Handle 1 lies between the first two widgets, so at least two are needed.
        if (!splitter || splitter->count() < 2) return;
        QWidget* handle = splitter->handle(1);
        if (!handle || !handle->isVisible()) return;
        Action = "splitter-drag";
        const QPoint start = handle->rect().center();
        // The handle is pulled by -80..80 on each axis, kept inside the window.
        const QPoint end = InWindow(handle, start + QPoint(Pick(161) - 80, Pick(161) - 80));
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, (start + end) / 2);
        QTest::mouseMove(handle, end);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, end);
    }

    void ResizeWindow() {
        Action = "window-resize";
        // Fifteen times in a hundred the window is made small, 120..319 by 90..239; otherwise it
        // is 420..780 by 320..560.
        if (Chance(15))
            Top()->resize(120 + Pick(200), 90 + Pick(150));
        else
            Top()->resize(420 + Pick(361), 320 + Pick(241));
    }

    // A property the host sets while the user works: some lay the control out again, some
    // (quoting, reordering) load the query anew.
    void HostOption() {
        Action = "host-option";
        TznQueryBuilder* c = S.Control;
        // Seven options, each equally likely.
        switch (Pick(7)) {
            case 0:
                // One of the first four values of the position enum.
                c->SetUnionNavBarPos(TznUnionNavBarPosition(Pick(4)));
                break;
            case 1:
                c->SetColumnsPaneVisible(!c->GetColumnsPaneVisible());
                break;
            case 2:
                c->SetQuoteAllIdentifiers(!c->GetQuoteAllIdentifiers());
                break;
            case 3:
                c->SetCanReorderDatasources(!c->GetCanReorderDatasources());
                break;
            case 4:
                // Widths from 60 to 259.
                c->SetDefaultTableWidth(60 + Pick(200));
                break;
            case 5:
                // Heights from 0 to 299; zero is included.
                c->SetDefColumnsPaneHeight(Pick(300));
                break;
            default:
                // One of the first four values of the border style enum.
                c->SetBorderStyle(TznBorderStyle(Pick(4)));
                break;
        }
    }

    void RandomClick() {
        // childAt gives the deepest child under the point. A point over no child ends the step,
        // and the point is then mapped into the child's own coordinates.
        const QPoint at = PointIn(Top()->rect());
        QWidget* target = Top()->childAt(at);
        if (!target) return;
        AnyClick(target, target->mapFrom(Top(), at), "anywhere");
    }

    // ---- popups and dialogs ----

    // A menu left open while the step waits is one a blocking call runs (a menu the control
    // opens returns at once and is closed after the step): it is closed from here.
    void DriveBlocking() {
        // A timer does not fire again inside its own slot: a dialog or menu that opens while
        // this one is driven (a message over the dialog) is driven by a timer of its own.
        QTimer nested;
        // A fresh timer on each call, destroyed when the call returns, so it only fires inside an
        // event loop entered from within this call.
        nested.setInterval(5);
        QObject::connect(&nested, &QTimer::timeout, [this] { DriveBlocking(); });
        nested.start();
        // A popup is only closed after it has stayed open for more than 500 ms. The first tick
        // that sees it starts the clock. At ticks every 5 ms, a popup first seen at time 0 is
        // closed at the first tick after 500 ms, unless ClosePopups is already running.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            if (popup != SeenPopup) {
                SeenPopup = popup;
                PopupSince.restart();
                return;
            }
            if (!InPopups && PopupSince.elapsed() > 500) ClosePopups();
            return;
        }
        // With no popup up, any modal dialog is driven.
        DriveModal();
    }

    // An open popup gets a pick of one of its enabled entries (through submenus) or Escape.
    void ClosePopups() {
        // Picking a menu entry can start a blocking call, whose event loop fires the timers that
        // lead back here. The flag keeps those calls from closing popups inside a pick that is
        // still running.
        if (InPopups) return;
        InPopups = true;
        ClosePopupsNow();
        InPopups = false;
    }

    void ClosePopupsNow() {
        // Up to eight rounds, each taking whatever popup is active then, because a pick may open a
        // submenu or another popup.
        for (int round = 0; round < 8; ++round) {
            QWidget* popup = QApplication::activePopupWidget();
            if (!popup) return;
            auto* menu = qobject_cast<QMenu*>(popup);
            std::vector<QAction*> actions;
            if (menu)
                for (QAction* a : menu->actions())
                    if (a->isEnabled() && a->isVisible() && !a->isSeparator()) actions.push_back(a);
            // Escape when the popup is not a menu or has no usable entries, and on 15% of rounds
            // in any case.
            if (actions.empty() || Chance(15)) {
                QTest::keyClick(popup, Qt::Key_Escape);
            } else {
                QAction* a = PickOf(actions);
                ++MenuPicks;
                Detail += " > " + a->text().toStdString();
                // Clicks the centre of the entry's geometry in the menu, as a user would pick it.
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            }
            TDemoWindowScene::Settle();
        }
        // Still open after so many picks: closed.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }

    // Runs on the event loop of whatever modal dialog is open: a few inputs into it, then
    // Escape or one of its buttons; one that stays open is rejected in the end.
    void DriveModal() {
        // A modal that is already being driven returns at once, so nested ticks do not drive it
        // again. Tries keeps counting across ticks until the modal is gone.
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || std::find(Driving.begin(), Driving.end(), modal) != Driving.end()) return;
        Driving.push_back(modal);
        QPointer<QWidget> guard(modal);
        const int tries = ++Tries[modal];
        // The first time a modal is met it is named in the detail: a message box by the first 60
        // characters of its text, any other modal by its class name.
        if (tries == 1) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ++Messages;
                Detail += " [" + box->text().left(60).toStdString() + "]";
            } else {
                Detail += std::string(" [") + modal->metaObject()->className() + "]";
            }
        }
        // Escalation by call count: calls 1 to 3 give inputs and then a button or Escape; calls 4
        // to 6 give Escape alone; from call 7 on, a dialog is rejected and any other modal is
        // closed.
        if (tries > 6) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
            ++DialogsClosed;
        } else if (tries > 3) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else {
            // Zero to two inputs, stopping as soon as the dialog has been destroyed.
            for (int i = Pick(3); i > 0 && guard; --i) Fiddle(modal);
            if (guard) {
                std::vector<QAbstractButton*> buttons;
                for (QPushButton* b : modal->findChildren<QPushButton*>())
                    if (b->isVisible() && b->isEnabled()) buttons.push_back(b);
                // Three times in ten a visible, enabled push button is clicked when there is one;
                // otherwise Escape.
                if (!buttons.empty() && Chance(30)) {
                    QAbstractButton* b = PickOf(buttons);
                    Detail += " {" + b->text().toStdString() + "}";
                    QTest::mouseClick(b, Qt::LeftButton);
                } else {
                    QTest::keyClick(modal, Qt::Key_Escape);
                }
            }
            // Counted as closed when it was destroyed or is hidden.
            if (!guard || !guard->isVisible()) ++DialogsClosed;
        }
        // Found by its pointer value, which the list still holds even if the dialog was deleted
        // during the inputs.
        Driving.erase(std::find(Driving.begin(), Driving.end(), modal));
        // The count is dropped once the modal is gone, so a later dialog created at the same
        // address starts again from the first call.
        if (!guard || !guard->isVisible()) Tries.erase(modal);
    }

    // One input into a dialog: a list item picked, a box ticked, a field typed into, a tab.
    void Fiddle(QWidget* dialog) {
        // Four kinds, equally likely. A kind that finds no fitting widget does nothing.
        switch (Pick(4)) {
            case 0: {
                std::vector<QListWidget*> lists;
                for (QListWidget* l : dialog->findChildren<QListWidget*>())
                    if (l->isVisible() && l->count() > 0) lists.push_back(l);
                if (QListWidget* l = PickOf(lists)) {
                    // A random item is brought into view and clicked, with a double click three
                    // times in ten.
                    QListWidgetItem* item = l->item(Pick(l->count()));
                    l->scrollToItem(item);
                    const QPoint at = l->visualItemRect(item).center();
                    if (Chance(30))
                        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
                    else
                        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
                }
                break;
            }
            case 1: {
                std::vector<QCheckBox*> boxes;
                for (QCheckBox* b : dialog->findChildren<QCheckBox*>())
                    if (b->isVisible() && b->isEnabled()) boxes.push_back(b);
                if (QCheckBox* b = PickOf(boxes)) QTest::mouseClick(b, Qt::LeftButton);
                break;
            }
            case 2: {
                std::vector<QLineEdit*> fields;
                for (QLineEdit* f : dialog->findChildren<QLineEdit*>())
                    if (f->isVisible() && f->isEnabled() && !f->isReadOnly()) fields.push_back(f);
                if (QLineEdit* f = PickOf(fields)) {
                    QTest::mouseClick(f, Qt::LeftButton);
                    // A field gets one of the cell texts, typed straight into it.
                    QTest::keyClicks(
                        f, QString::fromLatin1(CellTexts[Pick(int(std::size(CellTexts)))]));
                }
                break;
            }
            default: {
                std::vector<QTabWidget*> tabs;
                for (QTabWidget* t : dialog->findChildren<QTabWidget*>())
                    if (t->isVisible() && t->count() > 1) tabs.push_back(t);
                if (QTabWidget* t = PickOf(tabs)) {
                    QTabBar* bar = t->tabBar();
                    // The centre of a random tab's rect on the tab bar.
                    QTest::mouseClick(bar, Qt::LeftButton, {},
                                      bar->tabRect(Pick(t->count())).center());
                }
                break;
            }
        }
    }

    // The scene is shared with the test body, which owns it and outlives the session.
    TDemoWindowScene& S;
    // The only source of randomness, seeded from the test's seed.
    std::mt19937_64 Rng;
    std::string Action;  // the kind of input, counted
    std::string Detail;  // menu entries picked and dialogs met on the way
    // Fires DriveBlocking every 5 ms for the session's lifetime.
    QTimer Modals;
    // The modals being driven right now, innermost last.
    std::vector<QWidget*> Driving;
    // Goes null when the popup is deleted, so a new popup created at the same address is still
    // seen as new.
    QPointer<QWidget> SeenPopup;
    // Time since SeenPopup was first met.
    QElapsedTimer PopupSince;
    bool InPopups = false;
    // Calls made on each modal still open.
    std::map<QWidget*, int> Tries;
};

}  // namespace

// Defaults: seed 69, 3000 steps, tracing off.
TEST(RandomSession, SeededUserInputAtTheWindowKeepsTheControlSound) {
    const unsigned long seed = static_cast<unsigned long>(EnvNumber("TESSALY_SESSION_SEED", 69));
    const long steps = EnvNumber("TESSALY_SESSION_STEPS", 3000);
    const bool trace = EnvNumber("TESSALY_SESSION_TRACE", 0) != 0;
    // Before the first step, the line names only the seed, so a crash during setup still prints
    // it.
    std::snprintf(gReplay, sizeof gReplay, "random session: TESSALY_SESSION_SEED=%lu\n", seed);
    InstallReplayOnDeath();
    // The session never opens a browser from the design area's link.
    SetUrlOpener([](const QString&) {});
    // Built before the scene and destroyed after it, so a hang while the scene is torn down also
    // ends the run, 180 s after the last tick.
    TWatchdog watchdog(std::chrono::seconds(180));

    TDemoWindowScene scene;
    // Errors are shown as the control shows them to a user: in a message box.
    scene.Control->ErrorReport = nullptr;
    // The session starts from the long union statement, which must parse before any input is
    // given.
    scene.Load(Statements[1]);
    ASSERT_EQ(scene.ParseError(), "");
    {
        // Kept in its own scope, so the session and its timers are gone before the final tick and
        // before the URL opener is reset.
        TSession session(scene, seed);
        for (long step = 0; step < steps; ++step) {
            // STEPS is step + 1, so a replay stops right after the failing step: a failure at step
            // 41 prints STEPS=42.
            std::snprintf(gReplay, sizeof gReplay,
                          "random session: replay with TESSALY_SESSION_SEED=%lu "
                          "TESSALY_SESSION_STEPS=%ld (step %ld)\n",
                          seed, step + 1, step);
            // One tick per step. The watchdog gives each step up to 180 s.
            watchdog.Tick();
            std::string action;
            try {
                action = session.Step();
            } catch (const std::exception& e) {
                // An exception ends the run, since the control's state after it cannot be relied
                // on.
                ADD_FAILURE() << "an exception left the control's input handling: " << e.what()
                              << "\nat step " << step << "\n"
                              << gReplay;
                break;
            }
            if (trace) std::fprintf(stderr, "step %ld: %s\n", step, action.c_str());
            // Checked after every step, so the step named in the failure is the first one after
            // which the control is unsound.
            const std::string problem = session.Check();
            if (!problem.empty()) {
                ADD_FAILURE() << problem << "\nafter step " << step << " (" << action << ")\n"
                              << gReplay;
                break;
            }
        }
        // Printed even after a failure, with the requested step count rather than the count
        // actually run.
        std::printf(
            "random session, seed %lu: %ld steps, %d menu picks, %d dialogs closed, %d "
            "messages\n",
            seed, steps, session.MenuPicks, session.DialogsClosed, session.Messages);
        // One line per action name, in the map's name order.
        for (const auto& [name, count] : session.Counts)
            if (count > 0) std::printf("  %5d %s\n", count, name.c_str());
    }
    // Restarts the hang clock for the scene's teardown.
    watchdog.Tick();
    // Taken out again, so later tests get the default way of opening links.
    SetUrlOpener(nullptr);
    // From here the line says the run is ending, so a crash while the scene is torn down is not
    // charged to the last step.
    std::snprintf(gReplay, sizeof gReplay, "random session: ending, TESSALY_SESSION_SEED=%lu\n",
                  seed);
}

#endif  // TESSALY_DEMO_DATABASE
