// The object tree as a host sees it: a control created by registration, embedded and shown
// by the container library, on the demo shop database; the tree's flags through the
// automation interface, the host's filter answers, and the user's mouse on the tree.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTreeWidget>

#include "activex/TessalyXObjectTree.h"
#include "db_test_support.h"
#include "gui_input.h"
#include "tests/activex/control_test_support.h"

namespace {

using controltest::TControlFixture;

struct TTreeHostFixture : TControlFixture {
    void SetUp() override {
        TControlFixture::SetUp();
        ASSERT_TRUE(X);
        Tree = Host->ControlWidget()->findChild<QTreeWidget*>("treeObjects");
        ASSERT_NE(Tree, nullptr);
    }
    void Connect() {
        ASSERT_EQ(controltest::PutStr(X.Get(), &ITessalyX::put_ConnectionString,
                                      dbtest::SqliteConnectionString()),
                  S_OK);
        ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    }
    std::string Dump() const { return DumpObjectTree(*Tree); }
    bool Flag(HRESULT (ITessalyX::*get)(VARIANT_BOOL*)) {
        VARIANT_BOOL v = 0;
        EXPECT_EQ((X.Get()->*get)(&v), S_OK);
        return v != 0;
    }
    QTreeWidget* Tree = nullptr;
};

const char* const DemoTables =
    "+ [4] Tables\n"
    "    [0] bin_stock = bin_stock\n"
    "    [0] bins = bins\n"
    "    [0] categories = categories\n"
    "    [0] customers = customers\n"
    "    [0] order_lines = order_lines\n"
    "    [0] orders = orders\n"
    "    [0] products = products\n"
    "    [0] suppliers = suppliers\n"
    "    [0] transfers = transfers\n"
    "    [0] warehouses = warehouses\n";
const char* const DemoViews =
    "+ [4] Views\n"
    "    [1] order_totals = order_totals\n"
    "    [1] product_catalog = product_catalog\n"
    "    [1] stock_by_city = stock_by_city\n";

TEST_F(TTreeHostFixture, ConnectingFillsTheTreeAsTheHostFilters) {
    EXPECT_EQ(Dump(), "") << "empty until the first connection";
    Sink().FilterAnswers["shipments"] = 0;
    Connect();
    EXPECT_EQ(Dump(), std::string(DemoTables) + DemoViews + "+ [4] Procedures\n");
    EXPECT_EQ(Sink().Count(DISPID_OnFilterProcedure), 0);

    // The host hides the Views root and shows shipments again at the next refresh.
    EXPECT_EQ(X->put_ViewNodeVisible(0), S_OK);
    EXPECT_FALSE(Flag(&ITessalyX::get_ViewNodeVisible));
    Sink().FilterAnswers.clear();
    EXPECT_EQ(X->RefreshMetadata(), S_OK);
    EXPECT_NE(Dump().find("[0] shipments = shipments\n"), std::string::npos) << Dump();
    EXPECT_EQ(Dump().find("Views"), std::string::npos) << Dump();
    // Writing it back, and the procedures root off: the Views come back, the last root goes.
    EXPECT_EQ(X->put_ViewNodeVisible(-1), S_OK);
    EXPECT_EQ(X->put_ProceduresNodeVisible(0), S_OK);
    EXPECT_EQ(Dump().find("Procedures"), std::string::npos) << Dump();
    EXPECT_NE(Dump().find(DemoViews), std::string::npos) << Dump();
    controltest::Screenshot(Host->Widget(), "object_tree_host_sqlite.png");
}

TEST_F(TTreeHostFixture, CollapsingARootWithTheMouseIsWhatTheFlagReads) {
    Connect();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Host->Widget()));
    EXPECT_TRUE(Flag(&ITessalyX::get_TableNodeExpanded));
    QTreeWidgetItem* tables = Tree->topLevelItem(0);
    const QRect r = Tree->visualItemRect(tables);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() - Tree->indentation() / 2, r.center().y()));
    EXPECT_FALSE(tables->isExpanded());
    EXPECT_FALSE(Flag(&ITessalyX::get_TableNodeExpanded));
    // The automation write opens the root again, and a refresh keeps what the flags say.
    EXPECT_EQ(X->put_TableNodeExpanded(-1), S_OK);
    EXPECT_TRUE(Tree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(X->put_ViewNodeExpanded(0), S_OK);
    EXPECT_EQ(X->RefreshMetadata(), S_OK);
    EXPECT_TRUE(Tree->topLevelItem(0)->isExpanded());
    EXPECT_FALSE(Tree->topLevelItem(1)->isExpanded());
    EXPECT_FALSE(Flag(&ITessalyX::get_ViewNodeExpanded));
}

// The design area the control shows, found by class name (its class lives in the module).
QScrollArea* ShownDesignArea(QWidget* form) {
    for (QScrollArea* area : form->findChildren<QScrollArea*>())
        if (area->inherits("TznQueryBuilderWorkArea") && area->isVisible()) return area;
    return nullptr;
}

// The datasource windows on a design area, in no particular order.
std::vector<QWidget*> DatasourceWindows(QScrollArea* area) {
    std::vector<QWidget*> windows;
    for (QWidget* w : area->widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->inherits("TznQueryBuilderDataSourceControl")) windows.push_back(w);
    return windows;
}

// Presses on the node, moves past the drag threshold with the button held, then over the
// target to the point; the release is left to the caller.
void DragNodeOver(QTreeWidget* tree, QTreeWidgetItem* node, QWidget* over, QPoint at) {
    tree->scrollToItem(node);
    const QPoint start = tree->visualItemRect(node).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, start);
    const QPoint past = start + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent move(QEvent::MouseMove, past, tree->viewport()->mapToGlobal(past), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
    QTest::mouseMove(over, at);
}

QTreeWidgetItem* Node(QTreeWidget* tree, const char* text) {
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QString::fromUtf8(text), Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

TEST_F(TTreeHostFixture, DroppedTablesAndViewsLandWhereDroppedAndGetTheirForeignKeyLinks) {
    Connect();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Host->Widget()));
    QScrollArea* area = ShownDesignArea(Host->ControlWidget());
    ASSERT_NE(area, nullptr);
    QWidget* viewport = area->viewport();

    const QPoint ordersAt(40, 30);
    DragNodeOver(Tree, Node(Tree, "orders"), viewport, ordersAt);
    {
        // A picture of the drop in progress: the node selected, the point marked.
        QImage shot = Host->Widget()->grab().toImage();
        QPainter p(&shot);
        const QPoint mark = viewport->mapTo(Host->Widget(), ordersAt);
        p.setPen(QPen(Qt::darkGreen, 2));
        p.drawEllipse(mark, 6, 6);
        p.drawText(mark + QPoint(10, 4), QStringLiteral("drop: orders"));
        p.end();
        EXPECT_TRUE(shot.save(QStringLiteral("object_tree_drop_in_progress.png")));
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, ordersAt);
    std::string sql = controltest::Str(&ITessalyX::get_SQL, X.Get());
    EXPECT_NE(sql.find("orders"), std::string::npos) << sql;
    std::vector<QWidget*> windows = DatasourceWindows(area);
    ASSERT_EQ(windows.size(), 1u);
    const QPoint contentAt = area->widget()->mapFrom(viewport, ordersAt);
    EXPECT_LE((windows[0]->pos() - contentAt).manhattanLength(), 4)
        << windows[0]->pos().x() << "," << windows[0]->pos().y();

    // The second table is linked to the first through the foreign key between them.
    DragNodeOver(Tree, Node(Tree, "customers"), viewport, QPoint(260, 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(260, 40));
    sql = controltest::Str(&ITessalyX::get_SQL, X.Get());
    EXPECT_NE(sql.find("Join"), std::string::npos) << sql;
    EXPECT_NE(sql.find("customer_id"), std::string::npos) << sql;

    // A view is added as well.
    DragNodeOver(Tree, Node(Tree, "order_totals"), viewport, QPoint(60, 200));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(60, 200));
    sql = controltest::Str(&ITessalyX::get_SQL, X.Get());
    EXPECT_NE(sql.find("order_totals"), std::string::npos) << sql;
    EXPECT_EQ(DatasourceWindows(area).size(), 3u);
    controltest::Screenshot(Host->Widget(), "object_tree_after_drops.png");

    // Roots and the empty Procedures root are refused: nothing more is added.
    for (const char* text : {"Tables", "Procedures"}) {
        DragNodeOver(Tree, Node(Tree, text), viewport, QPoint(300, 200));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(300, 200));
    }
    EXPECT_EQ(DatasourceWindows(area).size(), 3u);
}

TEST_F(TTreeHostFixture, DoubleClickAddsTheTableToThePartShown) {
    Connect();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Host->Widget()));
    // The first click selects; QTest sends the second press as the double click alone.
    auto doubleClick = [this](QTreeWidgetItem* node) {
        Tree->scrollToItem(node);  // a double click on a root folds it
        const QPoint at = Tree->visualItemRect(node).center();
        QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(Tree->viewport(), Qt::LeftButton, {}, at);
    };
    const std::string empty = controltest::Str(&ITessalyX::get_SQL, X.Get());
    for (const char* text : {"Tables", "Procedures"}) doubleClick(Node(Tree, text));
    EXPECT_EQ(controltest::Str(&ITessalyX::get_SQL, X.Get()), empty);
    doubleClick(Node(Tree, "orders"));
    const std::string sql = controltest::Str(&ITessalyX::get_SQL, X.Get());
    EXPECT_NE(sql.find("orders"), std::string::npos) << sql;
    QScrollArea* area = ShownDesignArea(Host->ControlWidget());
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(DatasourceWindows(area).size(), 1u);
}

// Enter on the current node does what a double click does: a table or a view is added, a root
// adds nothing; the keyboard stays in the tree.
TEST_F(TTreeHostFixture, EnterAddsTheTableAsADoubleClickDoes) {
    Connect();
    ASSERT_TRUE(gui::ShowActive(Host->Widget()->window()));
    Tree->setFocus(Qt::TabFocusReason);
    const std::string empty = controltest::Str(&ITessalyX::get_SQL, X.Get());
    auto enter = [this](const char* text) {
        Tree->setCurrentItem(Node(Tree, text));
        gui::KeyClick(Tree, Qt::Key_Return);
        QApplication::processEvents();
        return controltest::Str(&ITessalyX::get_SQL, X.Get());
    };
    for (const char* root : {"Tables", "Views", "Procedures"}) EXPECT_EQ(enter(root), empty) << root;
    EXPECT_NE(enter("orders").find("From orders"), std::string::npos);
    const std::string sql = enter("product_catalog");
    EXPECT_NE(sql.find("product_catalog"), std::string::npos) << sql;
    QScrollArea* area = ShownDesignArea(Host->ControlWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(DatasourceWindows(area).size(), 2u);
    EXPECT_TRUE(gui::HasKeyboard(Tree)) << gui::FocusName(Tree).toStdString();
}

}  // namespace
