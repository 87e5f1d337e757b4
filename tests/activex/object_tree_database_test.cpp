// The object tree on the real databases through the form's own metadata provider: the demo
// shop on SQLite (no schemas) and on a private PostgreSQL server through ODBC (the schemas
// "public" and "stock"), with the Procedures root empty as that provider lists none.
#include <gtest/gtest.h>

#include <QTest>

#include "activex/TessalyImpl.h"
#include "db_test_support.h"
#include "object_tree_support.h"

namespace {

// Uses the form's own metadata provider, which nothing replaces here. Errors the query builder
// reports are collected for the final checks, and the filter sink is attached before any
// connection, so every filter event is counted.
struct TDatabaseTreeFixture : ::testing::Test {
    TDatabaseTreeFixture() {
        Form = new TTessalyX;
        Form->QueryBuilder->ErrorReport = [this](const QString& m) { Errors << m; };
        Sink = ComPtr<treetest::TFilterSink>(new treetest::TFilterSink);
        Form->AttachEventSink(Sink.Get());
    }
    // The form gets BeforeDestruction before it is deleted; the shape fixture keeps the same
    // order.
    ~TDatabaseTreeFixture() override {
        Form->BeforeDestruction();
        delete Form;
    }
    std::string Dump() const { return DumpObjectTree(*Form->treeObjects); }

    TTessalyX* Form = nullptr;
    ComPtr<treetest::TFilterSink> Sink;
    QStringList Errors;
};

// The demo shop has eleven tables, and the sink hides shipments, so the Tables root lists ten.
TEST_F(TDatabaseTreeFixture, DemoShopOnSqlite) {
    Sink->Hidden = {"shipments"};
    Form->SetConnectionString(dbtest::SqliteConnectionString());
    Form->Connect();
    // The twelve table filter events below are the ten shown tables, the hidden shipments and
    // sqlite_schema.
    EXPECT_EQ(Dump(),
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
              "    [0] warehouses = warehouses\n"
              "+ [4] Views\n"
              "    [1] order_totals = order_totals\n"
              "    [1] product_catalog = product_catalog\n"
              "    [1] stock_by_city = stock_by_city\n"
              "+ [4] Procedures\n");
    // The system table sqlite_schema is filtered too, though the tree never shows it.
    EXPECT_EQ(Sink->Count(DISPID_OnFilterTable), 12);
    EXPECT_EQ(Sink->Count(DISPID_OnFilterView), 3);
    EXPECT_EQ(Sink->Count(DISPID_OnFilterProcedure), 0);
    // Disconnecting leaves the tree as it is.
    Form->Disconnect();
    EXPECT_EQ(Form->TablesRoot()->childCount(), 10);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// On PostgreSQL the eleven tables split into the schema nodes public (seven) and stock (four).
// Nothing is hidden here, and the Procedures root is off before the connection, so the dump ends
// with the views.
TEST_F(TDatabaseTreeFixture, DemoShopOnPostgresGroupedAndUngrouped) {
    dbtest::RegisterOdbcDrivers();
    dbtest::TPostgresServer server;
    server.Start();
    Form->SetConnectionString(server.ConnectionString());
    Form->SetProceduresNodeVisible(false);
    Form->Connect();
    EXPECT_EQ(Dump(),
              "+ [4] Tables\n"
              "  + [0] public\n"
              "      [0] categories = public.categories\n"
              "      [0] customers = public.customers\n"
              "      [0] order_lines = public.order_lines\n"
              "      [0] orders = public.orders\n"
              "      [0] products = public.products\n"
              "      [0] shipments = public.shipments\n"
              "      [0] suppliers = public.suppliers\n"
              "  + [0] stock\n"
              "      [0] bin_stock = stock.bin_stock\n"
              "      [0] bins = stock.bins\n"
              "      [0] transfers = stock.transfers\n"
              "      [0] warehouses = stock.warehouses\n"
              "+ [4] Views\n"
              "  + [1] public\n"
              "      [1] order_totals = public.order_totals\n"
              "      [1] product_catalog = public.product_catalog\n"
              "  + [1] stock\n"
              "      [1] stock_by_city = stock.stock_by_city\n");
    // The form must be exposed before grab gives a picture of the shown tree.
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    treetest::SaveScreenshot(Form->grab().toImage(), QStringLiteral("object_tree_pg_grouped"));

    // Ungrouping rebuilds at once on the connected form. The eleven tables become direct children
    // captioned with their schema, sorted so public.categories comes first. The views read
    // public.order_totals, public.product_catalog and stock.stock_by_city, which puts the stock
    // view at index 2.
    Form->SetGroupObjectsBySchema(false);
    EXPECT_EQ(Form->TablesRoot()->childCount(), 11);
    EXPECT_EQ(Form->TablesRoot()->child(0)->text(0), "public.categories");
    EXPECT_EQ(Form->ViewsRoot()->child(2)->text(0), "stock.stock_by_city");
    treetest::SaveScreenshot(Form->grab().toImage(), QStringLiteral("object_tree_pg_ungrouped"));
    Form->Disconnect();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

}  // namespace
