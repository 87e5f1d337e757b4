// The host window in one process, as a user drives it: the control made by registration,
// connected to SQLite and to PostgreSQL through ODBC, statements set and read back, the events
// in the order they came, options edited through the property frame, state saved and loaded,
// and creation refused once the module is unregistered.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db_test_support.h"
#include "gui_input.h"
#include "gui_test_platform.h"
#include "host/app/HostOptions.h"
#include "host/app/HostWindow.h"
#include "platform/com/ComPropertyFrame.h"
#include "platform/com/ComString.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

int RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class HostWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Registry = new std::string(dbtest::MakeTempDir("tessaly-host-registry-").string());
        setenv("TESSALY_REGISTRY_DIR", Registry->c_str(), 1);
        ASSERT_EQ(RunTool({TESSALY_REGSVR32_PATH, "/s", TESSALY_OCX_PATH}), 0);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(*Registry, ignored);
    }

    // Runs the event loop until the condition holds or two seconds pass.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i) QTest::qWait(10);
        return done();
    }

    std::vector<std::string> Events(THostWindow& w) {
        std::vector<std::string> names;
        const QStringList lines = w.EventLog()->toPlainText().split('\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) names.push_back(line.section('(', 0, 0).toStdString());
        return names;
    }

    static inline std::string* Registry = nullptr;
};

TEST_F(HostWindowTest, ConnectsSetsSqlAndLogsTheEventsInOrder) {
    THostWindow w({"order*"});
    w.resize(1000, 700);
    w.show();
    EXPECT_EQ(w.SetConnection(dbtest::SqliteConnectionString()), "");
    EXPECT_EQ(w.Connect(), "");
    EXPECT_TRUE(w.Connected());
    // What the control lists: the demo's 11 tables and 3 views but the hidden order* ones
    // (orders, order_lines, order_totals); its own system table is not among them.
    EXPECT_EQ(w.ObjectCount(), 11) << w.EventLog()->toPlainText().toStdString();

    const int before = w.SqlChangedCount();
    w.SqlEdit()->setPlainText("select name from customers where customer_id > 2 order by name");
    QTest::mouseClick(w.findChild<QPushButton*>("apply"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.SqlChangedCount() > before; }));
    QTest::qWait(20);
    const std::string expected =
        "Select customers.name From customers Where customers.customer_id > 2 Order By customers.name";
    EXPECT_EQ(w.Sql(), expected);
    std::string formatted = w.FormattedSql();
    EXPECT_NE(formatted.find("\r\nWhere customers.customer_id > 2"), std::string::npos);
    std::erase(formatted, '\r');
    EXPECT_EQ(w.FormattedPane()->toPlainText().toStdString(), formatted);

    // OnCreate first, then the filter events of the metadata, then the statement's change.
    const std::vector<std::string> names = Events(w);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "OnCreate");
    const auto firstFilter = std::find(names.begin(), names.end(), "OnFilterTable");
    const auto changed = std::find(names.begin(), names.end(), "OnSQLChanged");
    EXPECT_LT(firstFilter - names.begin(), changed - names.begin());
    EXPECT_NE(w.EventLog()->toPlainText().indexOf("OnFilterTable(order_lines, -1)"), -1)
        << w.EventLog()->toPlainText().toStdString();

    // A statement that does not parse: the message, and the query stays.
    EXPECT_NE(w.SetSql("selec * from").find("Invalid SELECT statement."), std::string::npos);
    EXPECT_EQ(w.Sql(), expected);
}

// A statement that does not parse stays in the pane as typed, the cursor where the parser
// stopped, so the user mends it there; the control keeps its query, and the status bar counts
// the objects the control lists.
TEST_F(HostWindowTest, AStatementThatDoesNotParseStaysInThePaneAtTheError) {
    THostWindow w;
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.SetConnection(dbtest::SqliteConnectionString()), "");
    EXPECT_EQ(w.Connect(), "");
    EXPECT_EQ(w.ObjectCount(), 14) << "the demo's 11 tables and 3 views";
    const int before = w.SqlChangedCount();
    EXPECT_EQ(w.SetSql("select name from customers"), "");
    ASSERT_TRUE(WaitFor([&] { return w.SqlChangedCount() > before; }));
    const std::string kept = w.Sql();

    const QString typed =
        QString::fromUtf8("select name from customers\nwhere name = '\u00c5' orderr by name");
    gui::ReplaceText(w.SqlEdit(), typed);
    ASSERT_EQ(w.SqlEdit()->toPlainText().toStdString(), typed.toStdString());
    std::vector<std::string> messages;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            messages.push_back(box->text().toStdString());
            QTest::keyClick(box->windowHandle(), Qt::Key_Return);
        }
    });
    closer.start(20);
    QTest::mouseClick(w.findChild<QPushButton*>("apply"), Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Invalid SELECT statement."), std::string::npos) << messages[0];
    QTest::qWait(50);  // events the control fires meanwhile leave the pane alone
    EXPECT_EQ(w.SqlEdit()->toPlainText().toStdString(), typed.toStdString());
    EXPECT_EQ(w.SqlEdit()->textCursor().position(), typed.indexOf("orderr"));
    EXPECT_EQ(w.focusWidget(), w.SqlEdit());
    EXPECT_EQ(w.Sql(), kept);

    // Mended where the cursor stands, the statement applies and the pane shows the control's.
    for (int i = 0; i < 6; ++i) gui::KeyClick(w.SqlEdit(), Qt::Key_Delete);
    gui::KeyClicks(w.SqlEdit(), "order");
    const int changes = w.SqlChangedCount();
    QTest::mouseClick(w.findChild<QPushButton*>("apply"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w.SqlChangedCount() > changes; }));
    QTest::qWait(20);
    EXPECT_TRUE(messages.size() == 1u) << messages.back();
    EXPECT_EQ(w.SqlEdit()->toPlainText().toStdString(), w.Sql());
    EXPECT_NE(w.Sql().find("Order By"), std::string::npos) << w.Sql();
}

TEST_F(HostWindowTest, ReadsAPostgresDatabaseThroughOdbc) {
    dbtest::RegisterOdbcDrivers();
    dbtest::TPostgresServer server;
    try {
        server.Start();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    THostWindow w;
    w.show();
    EXPECT_EQ(w.SetConnection(server.ConnectionString()), "");
    EXPECT_EQ(w.Connect(), "");
    EXPECT_TRUE(w.Connected());
    EXPECT_GT(w.ObjectCount(), 10);
    const int before = w.SqlChangedCount();
    EXPECT_EQ(w.SetSql("select c.name from public.customers c"), "");
    ASSERT_TRUE(WaitFor([&] { return w.SqlChangedCount() > before; }));
    EXPECT_EQ(w.Sql(), "Select c.name From public.customers c");
}

// A connection string with a user and no password: with the prompt on (as the program turns it
// on for such a string), connecting asks for the password in the control's login dialog, whose
// answer opens the connection.
TEST_F(HostWindowTest, AUserWithoutAPasswordIsAskedForItByTheLoginPrompt) {
    dbtest::RegisterOdbcDrivers();
    dbtest::TPostgresServer server;
    try {
        server.Start();
    } catch (const std::exception& e) {
        FAIL() << e.what();
    }
    THostWindow w;
    w.show();
    const std::string connection = server.ConnectionString();
    ASSERT_TRUE(AsksForPassword(connection)) << connection;
    EXPECT_EQ(w.SetConnection(connection), "");
    EXPECT_EQ(w.SetLoginPrompt(AsksForPassword(connection)), "");
    QString user;
    bool asked = false;
    // The dialog runs modal inside Connect: answered from the event loop, through its window.
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 300 && !QApplication::activeModalWidget(); ++i) QTest::qWait(10);
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != "LoginDialog") return;
        asked = true;
        QList<QLineEdit*> fields = dialog->findChildren<QLineEdit*>();
        for (QLineEdit* field : fields)
            if (field->echoMode() != QLineEdit::Password) user = field->text();
        for (QLineEdit* field : fields)
            if (field->echoMode() == QLineEdit::Password) {
                field->setFocus();
                QTest::qWait(10);
                gui::KeyClicks(field, "secret");
            }
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
    });
    EXPECT_EQ(w.Connect(), "");
    EXPECT_TRUE(asked);
    EXPECT_EQ(user.toStdString(), "tessaly");
    EXPECT_TRUE(w.Connected());
    EXPECT_GT(w.ObjectCount(), 10);
}

// Tab and Shift+Tab leave the SQL pane for the next and previous field, its text untouched;
// Ctrl+Tab types a tab into it.
TEST_F(HostWindowTest, TabLeavesTheSqlPaneAndCtrlTabTypesATab) {
    THostWindow w;
    ASSERT_TRUE(gui::ShowActive(&w));
    QPlainTextEdit* pane = w.SqlEdit();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton);
    ASSERT_TRUE(gui::HasKeyboard(pane)) << gui::FocusName(pane).toStdString();
    // Over the empty query's text the pane shows.
    gui::KeyClick(pane, Qt::Key_A, Qt::ControlModifier);
    gui::KeyClicks(pane, "select");
    gui::KeyClick(pane, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pane->toPlainText(), "select\t");
    gui::KeyClick(pane, Qt::Key_Tab);
    EXPECT_FALSE(gui::HasKeyboard(pane)) << gui::FocusName(pane).toStdString();
    EXPECT_EQ(pane->toPlainText(), "select\t");
    QWidget* next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    gui::KeyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(gui::HasKeyboard(pane)) << gui::FocusName(pane).toStdString();
    EXPECT_EQ(pane->toPlainText(), "select\t");
}

// "Save State" says which form keeps the statement: the stream form holds the options only,
// so reopening it gives an empty query.
TEST_F(HostWindowTest, TheSaveDialogSaysTheStreamFormHoldsNoSql) {
    THostWindow w;
    ASSERT_TRUE(gui::ShowActive(&w));
    QAction* save = nullptr;
    for (QAction* action : w.findChildren<QAction*>())
        if (action->text() == "&Save State...") save = action;
    ASSERT_NE(save, nullptr);
    QStringList filters;
    // The dialog runs modal: read and closed from the event loop it runs.
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 300 && !QApplication::activeModalWidget(); ++i) QTest::qWait(10);
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            filters = dialog->nameFilters();
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    save->trigger();
    ASSERT_EQ(filters.size(), 2) << filters.join('|').toStdString();
    EXPECT_TRUE(filters[0].contains("with the SQL")) << filters[0].toStdString();
    EXPECT_TRUE(filters[1].contains("without the SQL")) << filters[1].toStdString();
}

TEST_F(HostWindowTest, OptionsThroughThePropertyFrameAndStateAcrossWindows) {
    const QTemporaryDir dir;
    const std::string bag = (fs::path(dir.path().toStdString()) / "state.bag").string();
    const std::string stream = (fs::path(dir.path().toStdString()) / "state.stream").string();
    {
        THostWindow w;
        w.show();
        EXPECT_EQ(w.SetConnection(dbtest::SqliteConnectionString() + ";Password=hunter2"), "");
        EXPECT_EQ(w.SetSql("select name from products"), "");
        // The site's frame with the control's pages: the first page's tree box unchecked, OK.
        bool sawFrame = false;
        QTimer::singleShot(0, [&] {
            auto* frame = dynamic_cast<TComPropertyFrame*>(QApplication::activeModalWidget());
            ASSERT_NE(frame, nullptr);
            sawFrame = true;
            EXPECT_EQ(frame->PageCount(), 2);
            EXPECT_EQ(frame->windowTitle().toStdString(), "TessalyX");
            QCheckBox* tree = nullptr;
            for (QCheckBox* box : frame->Tabs()->widget(0)->findChildren<QCheckBox*>())
                if (box->text().contains("tree", Qt::CaseInsensitive) && box->isChecked()) {
                    tree = box;
                    break;
                }
            ASSERT_NE(tree, nullptr);
            QTest::mouseClick(tree, Qt::LeftButton, {}, QPoint(4, tree->height() / 2));
            QTest::mouseClick(frame->OkButton(), Qt::LeftButton);
        });
        EXPECT_EQ(w.ShowPropertyFrame(), S_OK);
        EXPECT_TRUE(sawFrame);
        VARIANT_BOOL treeVisible = VARIANT_TRUE;
        w.Control()->get_TreeVisible(&treeVisible);
        EXPECT_EQ(treeVisible, VARIANT_FALSE);
        EXPECT_EQ(w.SaveState(bag), "");
        EXPECT_EQ(w.SaveState(stream), "");
    }
    EXPECT_EQ(Slurp(bag).find("hunter2"), std::string::npos);
    EXPECT_EQ(Slurp(stream).find("hunter2"), std::string::npos);
    for (const std::string& file : {bag, stream}) {
        SCOPED_TRACE(file);
        THostWindow w;
        EXPECT_EQ(w.LoadState(file), "");
        // The bag keeps the query too; the stream holds the published properties only.
        if (file == bag) {
            EXPECT_TRUE(WaitFor([&] { return w.Sql() == "Select products.name From products"; }))
                << w.Sql();
        }
        VARIANT_BOOL treeVisible = VARIANT_TRUE;
        w.Control()->get_TreeVisible(&treeVisible);
        EXPECT_EQ(treeVisible, VARIANT_FALSE);
    }
    // A damaged file is refused with its reason and leaves the control as it was.
    std::ofstream(bag, std::ios::trunc) << "TESSALY-BAG 1\nSQL = BSTR 'unterminated\n";
    THostWindow w;
    const std::string fresh = w.Sql();
    EXPECT_NE(w.LoadState(bag).find("cannot read the state file"), std::string::npos);
    EXPECT_EQ(w.Sql(), fresh);
}

TEST_F(HostWindowTest, CreationFailsOnceTheModuleIsUnregistered) {
    ASSERT_EQ(RunTool({TESSALY_REGSVR32_PATH, "/u", "/s", TESSALY_OCX_PATH}), 0);
    try {
        THostWindow w;
        ADD_FAILURE() << "made without registration";
    } catch (const EOleSysError& e) {
        EXPECT_TRUE(e.ErrorCode == CO_E_CLASSSTRING || e.ErrorCode == REGDB_E_CLASSNOTREG)
            << e.what();
    }
    ASSERT_EQ(RunTool({TESSALY_REGSVR32_PATH, "/s", TESSALY_OCX_PATH}), 0);
    THostWindow again;
    EXPECT_NE(again.Control(), nullptr);
}


// ---- a keyboard-only user ----
// The designer's widgets live in the control's module: they are told apart here by their class
// names and object names, as a test of another program would.

bool IsA(const QWidget* w, const char* className) {
    return w && std::string(w->metaObject()->className()) == className;
}

// The widget or its nearest ancestor named so; nullptr when neither is.
QWidget* WithinNamed(QWidget* w, const QString& name) {
    for (; w; w = w->parentWidget())
        if (w->objectName() == name) return w;
    return nullptr;
}

QWidget* Focus() { return QApplication::focusWidget(); }

// SQLite's verdict on a statement over the demo database: empty when it prepares.
std::string PrepareError(const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbtest::DemoDatabase().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open the demo database";
    }
    sqlite3_stmt* statement = nullptr;
    std::string error;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        error = sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return error;
}

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QTest::qWait(10);
}

// Presses a key (Tab or Shift+Tab) until the focus is where done says, at most limit times;
// the presses it took, or -1.
int TabUntil(Qt::Key key, const std::function<bool(QWidget*)>& done, int limit = 60) {
    for (int presses = 1; presses <= limit; ++presses) {
        QWidget* focus = Focus();
        if (!focus) return -1;
        gui::KeyClick(focus, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        Settle();
        if (done(Focus())) return presses;
    }
    return -1;
}

QString ShotPath(const QString& name) {
    QDir dir(QStringLiteral(TESSALY_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name + QStringLiteral(".png"));
}

// The open popup menu's items, "-" for a separator; empty without a menu.
QStringList MenuItems() {
    QStringList items;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : a->text());
    return items;
}

// The field list of the datasource window listing a field (the designer's field lists are
// list widgets with the field names as items).
bool ListsField(QWidget* w, const char* field) {
    auto* list = qobject_cast<QListWidget*>(w);
    return list && IsA(list, "TznQueryBuilderDatasourceFieldsList") &&
           !list->findItems(field, Qt::MatchExactly).isEmpty();
}

// Whether a widget shows: visible, and some of it inside each of its parents up to the window.
bool Shown(QWidget* w) {
    if (!w || !w->isVisible()) return false;
    QRect r = w->rect();
    for (QWidget* c = w; !c->isWindow(); c = c->parentWidget()) {
        r.translate(c->pos());
        r &= c->parentWidget()->rect();
    }
    return !r.isEmpty();
}

// Walks the open menu, and the submenus on the way, with the arrow keys to the item with each
// caption: Right opens a submenu, Enter picks the last item.
bool PickByArrows(const std::vector<QString>& path) {
    for (const QString& caption : path) {
        Settle();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no menu open for " << caption.toStdString();
            return false;
        }
        for (int i = 0;
             i < 20 && !(menu->activeAction() && menu->activeAction()->text() == caption); ++i)
            gui::KeyClick(menu, Qt::Key_Down);
        if (!menu->activeAction() || menu->activeAction()->text() != caption) {
            ADD_FAILURE() << "no item " << caption.toStdString();
            return false;
        }
        gui::KeyClick(menu, caption == path.back() ? Qt::Key_Return : Qt::Key_Right);
    }
    Settle();
    return true;
}

// What a Tab stop of the host window is: the control's parts by their classes, the field
// lists by their first field, the rest by their object names.
std::string StopName(QWidget* w) {
    if (!w) return "nothing";
    if (IsA(w, "TznTreeView")) return "structure tree";
    if (IsA(w, "TznQueryTabBar")) return "query tabs";
    if (IsA(w, "TznUnionNavBar")) return "union bar";
    if (IsA(w, "TznQueryBuilderWorkArea")) return "design area";
    if (auto* list = qobject_cast<QListWidget*>(w);
        list && IsA(w, "TznQueryBuilderDatasourceFieldsList"))
        return "fields " + (list->count() > 1 ? list->item(1)->text().toStdString() : "");
    if (WithinNamed(w, "criteriaGrid")) return "grid";
    if (w->objectName() == "qt_tabwidget_tabbar") return "pane tabs";
    return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

// A person who uses only the keyboard builds a query on the demo database, then a second one
// with links drawn, edited and removed by keys, a sub-query put into a criterion through the
// cell's menu and a union part added and removed: every step by keys typed into the window,
// the statement checked after each (and, in the second query, where the keyboard is), and the
// end texts prepare.
TEST_F(HostWindowTest, AKeyboardOnlyUserBuildsAQuery) {
    THostWindow w;
    w.resize(1200, 760);
    ASSERT_TRUE(gui::ShowActive(&w));
    EXPECT_EQ(w.SetConnection(dbtest::SqliteConnectionString()), "");
    EXPECT_EQ(w.Connect(), "");
    Settle();
    const std::string empty = w.Sql();  // the empty query's text

    // Tab into the design area.
    ASSERT_GT(TabUntil(Qt::Key_Tab, [](QWidget* f) { return IsA(f, "TznQueryBuilderWorkArea"); }), 0)
        << gui::FocusName(&w).toStdString();
    QWidget* area = Focus();
    EXPECT_EQ(w.Sql(), empty);

    // The Menu key opens the design area's menu; Down and Enter choose Add Table, and the
    // add-objects dialog takes two tables chosen with keys, then Escape closes it.
    gui::KeyClick(area, Qt::Key_Menu);
    Settle();
    const QStringList areaMenu = MenuItems();
    ASSERT_FALSE(areaMenu.isEmpty()) << "no menu on the design area";
    EXPECT_EQ(areaMenu.front(), "Add Table") << areaMenu.join('|').toStdString();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    menu->grab().save(ShotPath("keyboard_scenario_area_menu"));
    gui::KeyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "Add Table");
    std::vector<std::string> inDialog;
    bool dialogSeen = false;
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 300 && !QApplication::activeModalWidget(); ++i) QTest::qWait(10);
        QWidget* dialog = QApplication::activeModalWidget();
        if (!IsA(dialog, "TznAddObjectForm")) return;
        dialogSeen = true;
        auto* tables = dialog->findChild<QListWidget*>("lTables");
        if (!tables || !gui::HasKeyboard(tables)) {
            ADD_FAILURE() << "the dialog opens with the keyboard on " << gui::FocusName(dialog).toStdString();
            gui::WindowKeyClick(dialog, Qt::Key_Escape);
            return;
        }
        // A typed name chooses a table, Alt+A adds it; the next name is typed after a pause,
        // as the list takes quick keys as one name.
        for (const char* table : {"customers", "orders"}) {
            QTest::qWait(QApplication::keyboardInputInterval() + 50);
            gui::KeyClicks(tables, table);
            QStringList chosen;
            for (QListWidgetItem* item : tables->selectedItems()) chosen << item->text();
            EXPECT_EQ(chosen.join(',').toStdString(), table);
            dialog->grab().save(ShotPath(QStringLiteral("keyboard_scenario_add_") + table));
            auto* add = dialog->findChild<QPushButton*>("bAdd");
            EXPECT_TRUE(add && add->isEnabled());
            // The button's shortcut clicks it a moment later, as it shows the press.
            const std::string before = w.Sql();
            gui::KeyClick(tables, Qt::Key_A, Qt::AltModifier);
            EXPECT_TRUE(WaitFor([&] { return w.Sql() != before; })) << table;
            inDialog.push_back(w.Sql());
        }
        gui::WindowKeyClick(dialog, Qt::Key_Escape);
    });
    gui::KeyClick(menu, Qt::Key_Return);
    Settle();
    ASSERT_TRUE(dialogSeen);
    // A window manager activates the window again once the dialog goes; offscreen has none.
    if (!OnTestDisplay()) w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    Settle();
    ASSERT_EQ(inDialog.size(), 2u);
    const std::string joined =
        "From customers Inner Join orders On customers.customer_id = orders.customer_id";
    // No field is ticked yet: the select list is empty, the user's to fill.
    EXPECT_EQ(inDialog[0], "Select From customers");
    EXPECT_EQ(inDialog[1], "Select " + joined);
    EXPECT_EQ(w.Sql(), "Select " + joined);
    EXPECT_EQ(Focus(), area) << gui::FocusName(&w).toStdString();

    // Tab goes on to the windows' field lists; a typed name makes its field current and Space
    // ticks it.
    gui::KeyClick(area, Qt::Key_Tab);
    Settle();
    ASSERT_TRUE(ListsField(Focus(), "email")) << gui::FocusName(&w).toStdString();
    gui::KeyClicks(Focus(), "name");
    gui::KeyClick(Focus(), Qt::Key_Space);
    Settle();
    EXPECT_EQ(w.Sql(), "Select customers.name " + joined);
    gui::KeyClick(Focus(), Qt::Key_Tab);
    Settle();
    ASSERT_TRUE(ListsField(Focus(), "ordered_on")) << gui::FocusName(&w).toStdString();
    gui::KeyClicks(Focus(), "ordered_on");
    gui::KeyClick(Focus(), Qt::Key_Space);
    Settle();
    EXPECT_EQ(w.Sql(), "Select customers.name, orders.ordered_on " + joined);

    // On to the criteria grid; the arrow keys walk its cells.
    ASSERT_GT(TabUntil(Qt::Key_Tab, [](QWidget* f) { return WithinNamed(f, "criteriaGrid"); }), 0);
    QWidget* grid = WithinNamed(Focus(), "criteriaGrid");
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        gui::KeyClick(grid, k, mods);
        Settle();
    };
    key(Qt::Key_Home);
    for (int i = 0; i < 6; ++i) key(Qt::Key_Right);  // Output .. Criteria of the first row
    ASSERT_TRUE(WithinNamed(Focus(), "criteriaCellEdit") || WithinNamed(Focus(), "criteriaCellPickList"))
        << gui::FocusName(&w).toStdString();
    gui::KeyClicks(Focus(), "like 'A%'");
    key(Qt::Key_Return);
    EXPECT_EQ(w.Sql(), "Select customers.name, orders.ordered_on " + joined +
                           " Where customers.name Like 'A%'");
    key(Qt::Key_Right);  // the first "Or..." column
    gui::KeyClicks(Focus(), "= 'Bob'");
    key(Qt::Key_Return);
    const std::string where = " Where customers.name Like 'A%' Or customers.name = 'Bob'";
    EXPECT_EQ(w.Sql(), "Select customers.name, orders.ordered_on " + joined + where);

    // Sort Type and Group By from their pick lists: Alt+Down drops the list, a typed word
    // chooses, Enter takes it.
    for (int i = 0; i < 4; ++i) key(Qt::Key_Left);  // Sort Type
    auto pick = [&](const char* word) {
        key(Qt::Key_Down, Qt::AltModifier);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr) << "no pick list dropped down";
        popup->window()->grab().save(ShotPath(QStringLiteral("keyboard_scenario_pick_") + word));
        gui::KeyClicks(popup, word);
        gui::KeyClick(popup, Qt::Key_Return);
        Settle();
    };
    pick("Ascending");
    EXPECT_EQ(w.Sql(), "Select customers.name, orders.ordered_on " + joined + where +
                           " Order By customers.name");
    key(Qt::Key_Right);
    key(Qt::Key_Right);  // Group By
    pick("Group");
    key(Qt::Key_Down);  // the second row's Group By
    pick("Max");
    const std::string grouped = "Select customers.name, Max(orders.ordered_on) " + joined +
                                " Group By customers.name Having customers.name Like 'A%' Or "
                                "customers.name = 'Bob' Order By customers.name";
    EXPECT_EQ(w.Sql(), grouped);
    w.grab().save(ShotPath("keyboard_scenario_grid"));

    // Tab leaves the grid for the controls after it, on to the SQL pane; Shift+Tab comes back
    // the same way.
    const int toPane = TabUntil(Qt::Key_Tab, [&](QWidget* f) { return f == w.SqlEdit(); }, 12);
    ASSERT_GT(toPane, 0) << gui::FocusName(&w).toStdString();
    EXPECT_EQ(w.SqlEdit()->toPlainText().toStdString(), grouped);
    EXPECT_EQ(TabUntil(Qt::Key_Backtab, [](QWidget* f) { return WithinNamed(f, "criteriaGrid"); }, toPane),
              toPane);
    EXPECT_EQ(w.Sql(), grouped);

    // Back to the orders window, and Delete removes its table.
    ASSERT_GT(TabUntil(Qt::Key_Backtab, [](QWidget* f) { return ListsField(f, "ordered_on"); }), 0);
    gui::KeyClick(Focus(), Qt::Key_Delete);
    Settle();
    const std::string last = "Select customers.name From customers Group By customers.name Having "
                             "customers.name Like 'A%' Or customers.name = 'Bob' Order By "
                             "customers.name";
    EXPECT_EQ(w.Sql(), last);
    w.grab().save(ShotPath("keyboard_scenario_end"));
    EXPECT_EQ(PrepareError(w.Sql()), "") << w.Sql();

    // ---- a second query: links drawn, edited and removed by keys, a sub-query, a union ----
    // After each step the statement, and where the keyboard is, shown.
    auto after = [&](const char* step, const std::string& sql, const std::string& stop) {
        SCOPED_TRACE(step);
        Settle();
        EXPECT_EQ(w.Sql(), sql);
        ASSERT_NE(Focus(), nullptr);
        EXPECT_EQ(StopName(Focus()), stop) << gui::FocusName(&w).toStdString();
        EXPECT_TRUE(Shown(Focus())) << StopName(Focus());
    };
    auto press = [&](Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        gui::KeyClick(Focus(), k, mods);
        Settle();
    };
    auto typeName = [&](const char* name) {
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        gui::KeyClicks(Focus(), name);
        Settle();
    };
    after("the window removed", last, "design area");
    // Space selects the one window left, Delete removes it.
    press(Qt::Key_Space);
    press(Qt::Key_Delete);
    after("the query emptied", empty, "design area");

    // Add Table from the area's menu: three tables; products comes with its foreign-key link
    // to suppliers.
    gui::KeyClick(Focus(), Qt::Key_Menu);
    std::vector<std::string> added;
    gui::WhenModal([&](QWidget* dialog) {
        auto* tables = dialog->findChild<QListWidget*>("lTables");
        ASSERT_NE(tables, nullptr);
        for (const char* table : {"customers", "suppliers", "products"}) {
            QTest::qWait(QApplication::keyboardInputInterval() + 50);
            gui::KeyClicks(tables, table);
            const std::string before = w.Sql();
            gui::KeyClick(tables, Qt::Key_A, Qt::AltModifier);
            EXPECT_TRUE(WaitFor([&] { return w.Sql() != before; })) << table;
        }
        gui::WindowKeyClick(dialog, Qt::Key_Escape);
    });
    ASSERT_TRUE(PickByArrows({"Add Table"}));
    if (!OnTestDisplay()) w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const std::string three =
        "Select From customers, suppliers Inner Join products On "
        "suppliers.supplier_id = products.supplier_id";
    after("three tables", three, "design area");

    // A link where no foreign key is: Ctrl+L on customers.name, then on suppliers.name.
    press(Qt::Key_Tab);
    typeName("name");
    press(Qt::Key_L, Qt::ControlModifier);
    press(Qt::Key_Tab);
    typeName("name");
    press(Qt::Key_L, Qt::ControlModifier);
    const std::string linked =
        "Select From customers Inner Join suppliers On customers.name = "
        "suppliers.name Inner Join products On suppliers.supplier_id = "
        "products.supplier_id";
    after("a link drawn by keys", linked, "fields supplier_id");

    // Back on the area, Space walks the three windows, then the links in the order they were
    // made; Enter opens the new one's properties, where Alt+A makes it a left join.
    ASSERT_GT(
        TabUntil(Qt::Key_Backtab, [](QWidget* f) { return IsA(f, "TznQueryBuilderWorkArea"); }), 0);
    for (int i = 0; i < 5; ++i) press(Qt::Key_Space);
    w.grab().save(ShotPath("keyboard_scenario_link_selected"));
    std::string sides;
    gui::WhenModal([&](QWidget* dialog) {
        auto* left = dialog->findChild<QLineEdit*>("eLeftObj");
        auto* right = dialog->findChild<QLineEdit*>("eRightObj");
        auto* box = dialog->findChild<QCheckBox*>("cbAllFromLeft");
        ASSERT_TRUE(left && right && box);
        sides = (left->text() + " " + right->text()).toStdString();
        gui::WindowKeyClick(dialog, Qt::Key_A, Qt::AltModifier);
        EXPECT_TRUE(WaitFor([box] { return box->isChecked(); }));
        gui::WindowKeyClick(dialog, Qt::Key_Return);
    });
    press(Qt::Key_Return);
    if (!OnTestDisplay()) w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_EQ(sides, "customers suppliers");
    const std::string left =
        "Select From customers Left Join suppliers On customers.name = "
        "suppliers.name Inner Join products On suppliers.supplier_id = "
        "products.supplier_id";
    after("the link made a left join", left, "design area");

    // The foreign-key link: the fourth stop of the walk; Delete removes it.
    for (int i = 0; i < 4; ++i) press(Qt::Key_Space);
    press(Qt::Key_Delete);
    const std::string unlinked =
        "Select From customers Left Join suppliers On customers.name = suppliers.name, products";
    after("the other link removed", unlinked, "design area");

    // customers.name as a column, and a sub-query put into its criterion through the cell's
    // menu walked with the arrows, then completed in the cell.
    press(Qt::Key_Tab);
    typeName("name");
    press(Qt::Key_Space);
    const std::string named =
        "Select customers.name From customers Left Join suppliers On "
        "customers.name = suppliers.name, products";
    after("a column ticked", named, "fields customer_id");
    ASSERT_GT(TabUntil(Qt::Key_Tab, [](QWidget* f) { return WithinNamed(f, "criteriaGrid"); }), 0);
    press(Qt::Key_Home);
    for (int i = 0; i < 6; ++i) press(Qt::Key_Right);  // the first row's Criteria
    gui::KeyClick(Focus(), Qt::Key_Menu);
    ASSERT_TRUE(PickByArrows({"Insert SubQuery"}));
    auto* cell = qobject_cast<QLineEdit*>(Focus());
    ASSERT_NE(cell, nullptr) << gui::FocusName(&w).toStdString();
    EXPECT_EQ(cell->text().toStdString(), "IN (SELECT FROM)");
    EXPECT_EQ(cell->selectedText().toStdString(), "IN (SELECT FROM)");
    after("the sub-query inserted", named, "grid");
    press(Qt::Key_F2);  // the caret to the end
    press(Qt::Key_Left);
    gui::KeyClicks(Focus(), " suppliers");
    press(Qt::Key_Home);
    for (int i = 0; i < 11; ++i) press(Qt::Key_Right);  // after "IN (SELECT "
    gui::KeyClicks(Focus(), "name ");
    press(Qt::Key_Return);
    const std::string filtered = named +
                                 " Where customers.name In (Select suppliers.name From "
                                 "suppliers)";
    after("the criterion committed", filtered, "grid");

    // A union part added from the design area's menu, then removed there.
    ASSERT_GT(
        TabUntil(Qt::Key_Backtab, [](QWidget* f) { return IsA(f, "TznQueryBuilderWorkArea"); }), 0);
    gui::KeyClick(Focus(), Qt::Key_Menu);
    ASSERT_TRUE(PickByArrows({"Union", "New Union SubQuery"}));
    after("a union part added", filtered + " Union Select From", "design area");
    w.grab().save(ShotPath("keyboard_scenario_union_part"));
    gui::KeyClick(Focus(), Qt::Key_Menu);
    ASSERT_TRUE(PickByArrows({"Union", "Remove"}));
    after("the union part removed", filtered, "design area");
    w.grab().save(ShotPath("keyboard_scenario_second_end"));
    EXPECT_EQ(PrepareError(w.Sql()), "") << w.Sql();
}

// Tab from the structure tree all the way round, the stops in order (at most 60).
std::vector<std::string> TabRound(THostWindow& w) {
    QWidget* tree = nullptr;
    for (QWidget* child : w.findChildren<QWidget*>())
        if (IsA(child, "TznTreeView")) tree = child;
    if (!tree) return {"no structure tree"};
    tree->setFocus(Qt::TabFocusReason);
    Settle();
    std::vector<std::string> stops{StopName(Focus())};
    for (int i = 0; i < 60; ++i) {
        gui::KeyClick(Focus(), Qt::Key_Tab);
        Settle();
        if (Focus() == tree) break;
        stops.push_back(StopName(Focus()));
    }
    return stops;
}

// One Tab order however the control was built: empty, with a statement given before the window
// showed (as the program's --sql gives it), or with a union part added from the design area's
// menu: the control's parts in the order of its layout, the design area and its windows right
// after the union bar, then the object tree beside them, then the host's panes.
TEST_F(HostWindowTest, TheTabOrderIsTheLayoutsWhateverTheOrderOfBuilding) {
    const std::vector<std::string> host = {"treeObjects", "pane tabs", "sqlText", "apply"};
    struct TCase {
        const char* id;
        const char* statement;
        bool addPart;
        std::vector<std::string> control;
    } const cases[] = {
        {"empty", "", false, {"structure tree", "query tabs", "union bar", "design area", "grid"}},
        {"statement-at-start",
         "select c.name from customers c, orders o",
         false,
         {"structure tree", "query tabs", "union bar", "design area", "fields customer_id",
          "fields order_id", "grid"}},
        {"part-added",
         "",
         true,
         {"structure tree", "query tabs", "union bar", "design area", "grid"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        THostWindow w;
        w.resize(1200, 760);
        EXPECT_EQ(w.SetConnection(dbtest::SqliteConnectionString()), "");
        EXPECT_EQ(w.Connect(), "");
        if (*c.statement) {
            EXPECT_EQ(w.SetSql(c.statement), "");
        }
        ASSERT_TRUE(gui::ShowActive(&w));
        Settle();
        if (c.addPart) {
            ASSERT_GT(
                TabUntil(Qt::Key_Tab, [](QWidget* f) { return IsA(f, "TznQueryBuilderWorkArea"); }),
                0);
            const std::string before = w.Sql();
            gui::KeyClick(Focus(), Qt::Key_Menu);
            ASSERT_TRUE(PickByArrows({"Union", "New Union SubQuery"}));
            EXPECT_EQ(w.Sql(), before + " Union Select From");
        }
        std::vector<std::string> expected = c.control;
        expected.insert(expected.end(), host.begin(), host.end());
        EXPECT_EQ(TabRound(w), expected);
    }
}

// A click on a part of the control that takes no focus (right of the query tabs, the tree
// splitter) leaves the keyboard where it shows and acts: in the control, where it was last
// (the design area, whose Menu key still opens its menu), or on its first stop; never on the
// container around it, which shows nothing.
TEST_F(HostWindowTest, AClickOnAnEmptyPartOfTheControlLeavesTheKeyboardInIt) {
    THostWindow w;
    w.resize(1200, 760);
    ASSERT_TRUE(gui::ShowActive(&w));
    Settle();
    QWidget* pages = nullptr;
    QSplitter* splitter = nullptr;
    for (QWidget* child : w.findChildren<QWidget*>()) {
        if (IsA(child, "TznQueryBuiderPageControl")) pages = child;
        if (IsA(child, "TznQueryBuilder"))
            splitter = child->findChild<QSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    }
    ASSERT_TRUE(pages && splitter);
    auto* tabs = pages->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    struct TCase {
        const char* id;
        QWidget* clicked;
        QPoint at;
        bool areaBefore;  // the design area had the keyboard before the SQL pane
        const char* expected;
    } const cases[] = {
        {"splitter-first-time", splitter->handle(1), splitter->handle(1)->rect().center(), false,
         "structure tree"},
        {"right-of-the-tabs", pages,
         QPoint(tabs->geometry().right() + 40, tabs->geometry().center().y()), true, "design area"},
        {"splitter", splitter->handle(1), splitter->handle(1)->rect().center(), true,
         "design area"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.areaBefore) {
            ASSERT_GT(
                TabUntil(Qt::Key_Tab, [](QWidget* f) { return IsA(f, "TznQueryBuilderWorkArea"); }),
                0);
        }
        QTest::mouseClick(w.SqlEdit()->viewport(), Qt::LeftButton);
        Settle();
        ASSERT_EQ(Focus(), w.SqlEdit());
        QTest::mouseClick(c.clicked, Qt::LeftButton, {}, c.at);
        Settle();
        ASSERT_NE(Focus(), nullptr);
        EXPECT_EQ(StopName(Focus()), c.expected) << gui::FocusName(&w).toStdString();
        EXPECT_TRUE(Focus()->isVisible());
        if (std::string(c.expected) == "design area") {
            gui::KeyClick(Focus(), Qt::Key_Menu);
            Settle();
            EXPECT_EQ(MenuItems().value(0), "Add Table") << MenuItems().join('|').toStdString();
            if (QWidget* menu = QApplication::activePopupWidget())
                gui::KeyClick(menu, Qt::Key_Escape);
            Settle();
        }
    }
}

// Enter on a table of the object tree adds it, as a double click does; the tree, like the
// structure tree, has no menu: neither the right button nor the Menu key opens one.
TEST_F(HostWindowTest, EnterInTheObjectTreeAddsTheTable) {
    THostWindow w;
    w.resize(1200, 760);
    ASSERT_TRUE(gui::ShowActive(&w));
    EXPECT_EQ(w.SetConnection(dbtest::SqliteConnectionString()), "");
    EXPECT_EQ(w.Connect(), "");
    Settle();
    ASSERT_GT(TabUntil(Qt::Key_Tab, [](QWidget* f) { return f && f->objectName() == "treeObjects"; }), 0);
    auto* tree = qobject_cast<QTreeWidget*>(Focus());
    ASSERT_NE(tree, nullptr);
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    gui::KeyClicks(tree, "customers");
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), "customers");
    gui::KeyClick(tree, Qt::Key_Return);
    Settle();
    EXPECT_EQ(w.Sql(), "Select From customers");
    EXPECT_EQ(Focus(), tree);

    QTest::mouseClick(tree->viewport(), Qt::RightButton, {},
                      tree->visualItemRect(tree->currentItem()).center());
    Settle();
    EXPECT_TRUE(MenuItems().isEmpty()) << MenuItems().join('|').toStdString();
    for (const auto& [k, mods] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                  std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        gui::KeyClick(tree, k, mods);
        Settle();
        EXPECT_TRUE(MenuItems().isEmpty()) << MenuItems().join('|').toStdString();
        EXPECT_EQ(Focus(), tree);
    }
    EXPECT_EQ(w.Sql(), "Select From customers");
}

// In a right-to-left layout (-reverse) the SQL panes still read left to right, from the left.
TEST_F(HostWindowTest, TheSqlPanesReadLeftToRightInARightToLeftLayout) {
    QApplication::setLayoutDirection(Qt::RightToLeft);
    struct TRestore {
        ~TRestore() { QApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    THostWindow w;
    w.resize(1000, 700);
    ASSERT_TRUE(gui::ShowActive(&w));
    EXPECT_EQ(w.SetConnection(dbtest::SqliteConnectionString()), "");
    EXPECT_EQ(w.Connect(), "");
    const int before = w.SqlChangedCount();
    EXPECT_EQ(w.SetSql("select name from products where price > 1"), "");
    ASSERT_TRUE(WaitFor([&] { return w.SqlChangedCount() > before; }));
    Settle();
    ASSERT_EQ(w.SqlEdit()->toPlainText().toStdString(),
              "Select products.name From products Where products.price > 1");
    for (QPlainTextEdit* pane : {w.SqlEdit(), w.FormattedPane()}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        EXPECT_EQ(pane->layoutDirection(), Qt::LeftToRight);
    }
    // The text starts at the pane's left edge.
    const QImage image = w.SqlEdit()->viewport()->grab().toImage();
    image.save(ShotPath("sql_pane_right_to_left"));
    int left = image.width();
    for (int y = 0; y < std::min(image.height(), 40); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) left = std::min(left, x);
    EXPECT_LT(left, 20);
}

}  // namespace

int main(int argc, char** argv) {
    ChooseTestPlatform();
    QTemporaryDir runtime;
    if (runtime.isValid()) qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
