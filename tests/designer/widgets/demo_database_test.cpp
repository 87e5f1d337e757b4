// The query builder control end to end on the demo shop database: the data layer's SQLite
// connection and metadata provider feed the control, a statement with a union of three members,
// a bracketed group, a sub-query in WHERE and a derived table is loaded through the event loop,
// and the user clicks tabs, union buttons and tree nodes. The standing check closes every
// scenario: the control's text parses again, and SQLite prepares it on the demo database.
#ifdef TESSALY_DEMO_DATABASE

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "activex/znADOMetaProvider.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQueryBuilder.h"
#include "designer/widgets/znQueryNavModel.h"
#include "designer/widgets/znUnionNavBar.h"
#include "gui_input.h"
#include "tests/designer/widgets/control_clicks.h"
#include "tests/designer/widgets/control_window.h"
#include "tests/designer/widgets/demo_database_copy.h"
#include "tests/designer/widgets/widgets_test_support.h"

namespace {

// SQLite's verdict on a text over the demo database: empty when it prepares.
std::string PrepareError(const std::string& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(DemoCopy().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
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

const char* const DemoStatement =
    "select c.name from customers c "
    "where c.customer_id in (select o.customer_id from orders o where o.ordered_on > '2024-01-01') "
    "union select d.name from (select s.name from suppliers s where s.country = 'DE') d "
    "union (select p.name from products p inner join categories k on k.category_id = p.category_id "
    "union all select w.city from warehouses w)";

struct TDemoControl {
    TADOConnection Connection;
    TznADOMetadataProvider Metadata;
    TznSQL92SyntaxProvider Syntax;
    QWidget Window;
    TznQueryBuilder* Control;
    std::vector<QString> Errors;
    int Changes = 0;

    TDemoControl() {
        Connection.SetConnectionString("Data Source=" + DemoCopy());
        Metadata.SetConnection(&Connection);
        Control = PlaceQueryBuilder(Window, QSize(1000, 700), &Syntax, &Metadata);
        Control->ErrorReport = [this](const QString& m) { Errors.push_back(m); };
        Control->OnModelChanged = [this] { ++Changes; };
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        // The tree pane is wide enough for the part texts to be read in the screenshots.
        Control->GetTreeSplitter()->setSizes({300, 700});
    }
    ~TDemoControl() {
        StandingCheck();
        delete Control;
    }
    static void Settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    TznSubQuery* Main() const { return dynamic_cast<TznSubQuery*>(Control->GetMainQuery()); }
    // The text parses again; SQLite prepares it, or, as SQLite takes no bracketed union
    // members, each union part of it.
    void StandingCheck() {
        const std::string sql = Control->GetSQL();
        ASSERT_FALSE(sql.empty());
        EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        bool bracketed = false;
        for (TznQueryBase* member : Main()->GetMembers()) bracketed |= member->IsGroup();
        if (!bracketed) {
            EXPECT_EQ(PrepareError(sql), "") << sql;
            return;
        }
        for (TznUnionSubQuery* part : Main()->GetPartOrder()) {
            const std::string text = part->GetSQLText();
            EXPECT_EQ(PrepareError(text), "") << text;
        }
    }
    void ClickNode(QTreeWidgetItem* item) {
        ::ClickNode(Control->GetTreeView(), item);
        Settle();
    }
    void ClickTab(int index) {
        ::ClickTab(Control, index);
        Settle();
    }
    TznUnionSubQuery* ShownPart() const {
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        return panel && panel->isVisible() ? dynamic_cast<TznUnionSubQuery*>(panel->GetPart())
                                           : nullptr;
    }
    // The field names a datasource window lists, read from the database.
    static QStringList WindowFields(TznQueryBuilderDataSourceControl* window) {
        QStringList names;
        for (int i = 0; i < window->GetFieldsList()->count(); ++i)
            names << window->GetFieldsList()->item(i)->text();
        return names;
    }
};

}  // namespace

TEST(ControlOnTheDemoDatabase, LoadsTheStatementAndFollowsTabsButtonsAndTreeNodes) {
    TDemoControl s;
    s.Control->SetSQL(DemoStatement);
    EXPECT_EQ(s.Changes, 0) << "the load waits for the event loop";
    TDemoControl::Settle();
    EXPECT_EQ(s.Changes, 1);
    ASSERT_TRUE(s.Errors.empty()) << s.Errors.front().toStdString();

    // Tabs: the main query, the WHERE sub-query and the derived table, captions cut at 25.
    QStringList tabs;
    for (int i = 0; i < s.Control->GetPageControl()->count(); ++i)
        tabs << s.Control->GetPageControl()->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Main", "Select o.customer_id From ...", "Select s.name From suppli ..."}));
    TznTreeView* tree = s.Control->GetTreeView();
    EXPECT_EQ(TreeDump(tree),
              "Main\n"
              "  UNIONS +\n"
              "    Select c.name From customers c Where c.customer_id In (Select o.customer_id "
              "From orders o Where o.ordered_on > '2024-01-01') +\n"
              "      FIELDS\n        c.name\n      FROM\n        customers c\n"
              "    Select d.name From (Select s.name From suppliers s Where s.country = 'DE') d +\n"
              "      FIELDS\n        d.name\n"
              "      FROM\n        (Select s.name From suppliers s Where s.country = 'DE') d\n"
              "    () +\n"
              "      Select p.name From products p Inner Join categories k On k.category_id = "
              "p.category_id +\n"
              "        FIELDS\n          p.name\n"
              "        FROM\n          products p\n          categories k\n"
              "      Select w.city From warehouses w +\n"
              "        FIELDS\n          w.city\n        FROM\n          warehouses w\n"
              "  Select o.customer_id From ...\n"
              "    FIELDS\n      o.customer_id\n    FROM\n      orders o\n"
              "  Select s.name From suppli ...\n"
              "    FIELDS\n      s.name\n    FROM\n      suppliers s\n");

    // The main query's first part shows the customers window with the database's columns.
    TznSubQuery* main = s.Main();
    const std::vector<TznUnionSubQuery*> parts = main->GetPartOrder();
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(s.ShownPart(), parts[0]);
    std::vector<TznQueryBuilderDataSourceControl*> windows =
        s.Control->GetActivePanel()->GetWorkArea()->Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(TDemoControl::WindowFields(windows[0]),
              QStringList({"*", "customer_id", "name", "email", "referred_by"}));
    s.Control->GetTreeView()->expandAll();
    SaveScreenshot(s.Window.grab().toImage(), "demo_database_loaded");

    // The derived table's tab shows its query and its suppliers window.
    TznSubQuery* whereQuery = main->GetSubQuery(0);
    TznSubQuery* derived = main->GetSubQuery(1);
    s.ClickTab(2);
    EXPECT_EQ(s.Control->GetActiveSubQuery(), derived);
    EXPECT_EQ(s.ShownPart(), derived->FirstUnionPart());
    windows = s.Control->GetActivePanel()->GetWorkArea()->Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(TDemoControl::WindowFields(windows[0]),
              QStringList({"*", "supplier_id", "name", "country"}));
    EXPECT_EQ(s.Control->GetTreeView()->currentItem(), tree->FindNode(derived));

    // Back on the main tab, the second union button shows the derived table's part.
    s.ClickTab(0);
    TznUnionNavBar* bar = s.Control->FindTab(main)->GetUnionNavBar();
    QTest::mouseClick(bar->GetButton(TznQueryNavModel::Handle(parts[1])), Qt::LeftButton, {},
                      QPoint(6, 6));
    TDemoControl::Settle();
    EXPECT_EQ(s.ShownPart(), parts[1]);

    // Tree nodes: a source of the bracketed group's first part, a row of its second part, and
    // the WHERE sub-query's source, each showing its query, part and grid row.
    struct {
        const char* Id;
        TznQueryBuilderControlOwner* Node;
        TznSubQuery* Query;
        TznUnionSubQuery* Part;
        bool Row;
    } clicks[] = {
        {"source-in-group", NodeObjectOf(tree, "categories k"), main, parts[2], false},
        {"row-in-group", parts[3]->GetSelectList()->Items(0), main, parts[3], true},
        {"where-sub-query-source", NodeObjectOf(tree, "orders o"), whereQuery,
         whereQuery->FirstUnionPart(), false},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.Id);
        QTreeWidgetItem* node = tree->FindNode(c.Node);
        ASSERT_NE(node, nullptr);
        s.ClickNode(node);
        EXPECT_EQ(s.Control->GetActiveSubQuery(), c.Query);
        EXPECT_EQ(s.Control->GetPageControl()->currentWidget(), s.Control->FindTab(c.Query));
        EXPECT_EQ(s.ShownPart(), c.Part);
        EXPECT_EQ(tree->currentItem(), node);
        if (c.Row) {
            auto* grid = s.Control->GetActivePanel()->findChild<TznQueryBuilderSelectListControl*>();
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(grid->currentIndex().row(), 0);
            EXPECT_EQ(grid->currentIndex().column(), 0);
        }
    }
    SaveScreenshot(s.Window.grab().toImage(), "demo_database_where_sub_query");
    ASSERT_TRUE(s.Errors.empty()) << s.Errors.front().toStdString();

    // The bracketed group SQLite does not take: the user removes the brackets with the
    // bracket's menu, and the whole text then prepares (the standing check at the end).
    s.ClickTab(0);
    QWidget* bracket = bar->GetLeftBracket(TznQueryNavModel::Handle(main->GetMembers()[2]));
    ASSERT_NE(bracket, nullptr);
    gui::RightClick(bracket, bracket->rect().center());
    TDemoControl::Settle();
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QAction* remove = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Remove Brackets") remove = action;
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    TDemoControl::Settle();
    for (TznQueryBase* member : main->GetMembers()) EXPECT_FALSE(member->IsGroup());
    EXPECT_EQ(NodeObjectOf(tree, "()"), nullptr) << "the group's node went with it";
}

#endif  // TESSALY_DEMO_DATABASE
