// The object tree as a host sees it: a control created by registration, embedded and shown
// by the container library, on the demo shop database; the tree's flags through the
// automation interface, the host's filter answers, and the user's mouse on the tree.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "activex/TessalyXObjectTree.h"
#include "db_test_support.h"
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

}  // namespace
