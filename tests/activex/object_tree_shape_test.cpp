// The object tree's shapes, served by a fake metadata provider behind an open connection to
// the demo database: grouping by schema, sorting and merging of names, images and expanded
// states, the host's filter, and the option flags with their rebuilds, also through the mouse
// and keyboard on the shown form.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <functional>

#include "activex/TessalyImpl.h"
#include "db_test_support.h"
#include "designer/model/znDatasources.h"
#include "designer/model/znQuery.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBWorkArea.h"
#include "gui_input.h"
#include "object_tree_support.h"

namespace {

using treetest::TFakeMetadata;
using treetest::TFilterSink;

// Every test here lists its objects from Fake, which is set as the provider before the connection
// string. A test may change Fake's lists between connections, because each Connect or
// RefreshMetadata reads them again.
struct TTreeFixture : ::testing::Test {
    TTreeFixture() {
        Form = new TTessalyX;
        Form->QueryBuilder->ErrorReport = [this](const QString& m) { Errors << m; };
        Form->QueryBuilder->SetMetadataProvider(&Fake);
        Sink = ComPtr<TFilterSink>(new TFilterSink);
        Form->AttachEventSink(Sink.Get());
        Form->SetConnectionString(dbtest::SqliteConnectionString());  // also stops the timer
    }
    ~TTreeFixture() override {
        Form->BeforeDestruction();
        delete Form;
    }
    // As the expected strings show, each dump line holds + or - for expanded or collapsed, the
    // image index in brackets, the caption and, for objects, the quoted text after the equals
    // sign. Roots use image 4, and schema nodes use the image of their kind.
    std::string Dump() const { return DumpObjectTree(*Form->treeObjects); }
    // Waits until the window is exposed, so mouse and keyboard input reaches laid-out items.
    void Show() {
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    }

    TFakeMetadata Fake;
    TTessalyX* Form = nullptr;
    ComPtr<TFilterSink> Sink;
    QStringList Errors;
};

// One scenario: the names Fake lists for each kind, the flags to turn off and the whole expected
// dump.
struct TShapeCase {
    const char* Id;
    std::vector<std::string> Tables, Views, Procedures;
    // flags, all True unless named: "group-off", "tables-hidden", "views-hidden",
    // "procs-hidden", "tables-collapsed", "views-collapsed"
    std::vector<std::string> Flags;
    const char* Expected;
};

TEST_F(TTreeFixture, ShapesFollowTheNamesAndTheFlags) {
    // Read from the dumps: schema nodes and unqualified objects sort together by caption. Schema
    // names that differ in case make separate nodes, while object names that differ in case merge.
    // With three parts only the first becomes the node, and the rest is the caption. A table named
    // dbo stays an object beside a schema node dbo. Names with spaces, and the word select, get
    // double quotes in their quoted text.
    const TShapeCase cases[] = {
        {"grouped",
         {"dbo.Orders", "Orders", "dbo.Customers"},
         {},
         {},
         {},
         "+ [4] Tables\n"
         "  + [0] dbo\n"
         "      [0] Customers = dbo.Customers\n"
         "      [0] Orders = dbo.Orders\n"
         "    [0] Orders = Orders\n"
         "+ [4] Views\n"
         "+ [4] Procedures\n"},
        {"ungrouped",
         {"dbo.Orders", "Orders", "dbo.Customers"},
         {},
         {},
         {"group-off"},
         "+ [4] Tables\n"
         "    [0] dbo.Customers = dbo.Customers\n"
         "    [0] dbo.Orders = dbo.Orders\n"
         "    [0] Orders = Orders\n"
         "+ [4] Views\n"
         "+ [4] Procedures\n"},
        {"schema-case-apart",
         {"DBO.b", "dbo.a", "dbo.c"},
         {},
         {},
         {"views-hidden", "procs-hidden"},
         "+ [4] Tables\n"
         "  + [0] dbo\n"
         "      [0] a = dbo.a\n"
         "      [0] c = dbo.c\n"
         "  + [0] DBO\n"
         "      [0] b = DBO.b\n"},
        // The name met first in the lists (provider order, sorted stably) stays.
        {"names-differing-in-case-merge",
         {"dbo.orders", "dbo.ORDERS", "Items", "ITEMS"},
         {},
         {},
         {"views-hidden", "procs-hidden"},
         "+ [4] Tables\n"
         "  + [0] dbo\n"
         "      [0] orders = dbo.orders\n"
         "    [0] Items = Items\n"},
        {"three-parts",
         {"Sales.dbo.Orders", "Sales.dbo.Lines", "Sales.Regions"},
         {},
         {},
         {"views-hidden", "procs-hidden"},
         "+ [4] Tables\n"
         "  + [0] Sales\n"
         "      [0] dbo.Lines = Sales.dbo.Lines\n"
         "      [0] dbo.Orders = Sales.dbo.Orders\n"
         "      [0] Regions = Sales.Regions\n"},
        {"views-and-procedures-with-their-images",
         {},
         {"stock.by_city", "totals"},
         {"dbo.refill", "audit"},
         {"tables-hidden"},
         "+ [4] Views\n"
         "  + [1] stock\n"
         "      [1] by_city = stock.by_city\n"
         "    [1] totals = totals\n"
         "+ [4] Procedures\n"
         "    [2] audit = audit\n"
         "  + [2] dbo\n"
         "      [2] refill = dbo.refill\n"},
        {"a-table-named-like-a-schema-stays-an-object",
         {"dbo", "dbo.Orders"},
         {},
         {},
         {"views-hidden", "procs-hidden"},
         "+ [4] Tables\n"
         "    [0] dbo = dbo\n"
         "  + [0] dbo\n"
         "      [0] Orders = dbo.Orders\n"},
        {"collapsed-roots-keep-their-schema-nodes-collapsed",
         {"dbo.Orders"},
         {"dbo.Totals"},
         {},
         {"tables-collapsed", "views-collapsed", "procs-hidden"},
         "- [4] Tables\n"
         "  - [0] dbo\n"
         "      [0] Orders = dbo.Orders\n"
         "- [4] Views\n"
         "  - [1] dbo\n"
         "      [1] Totals = dbo.Totals\n"},
        {"names-that-need-quotes",
         {"my schema.order lines", "select"},
         {},
         {},
         {"views-hidden", "procs-hidden"},
         "+ [4] Tables\n"
         "  + [0] my schema\n"
         "      [0] order lines = \"my schema\".\"order lines\"\n"
         "    [0] select = \"select\"\n"},
        {"all-roots-hidden",
         {"dbo.Orders"},
         {"v"},
         {"p"},
         {"tables-hidden", "views-hidden", "procs-hidden"},
         ""},
    };
    // Every case disconnects and sets the three lists and all six flags anew, so no case inherits
    // the previous case's tree or options; the procedures root is always expanded.
    for (const TShapeCase& c : cases) {
        SCOPED_TRACE(c.Id);
        auto has = [&](const char* flag) {
            return std::find(c.Flags.begin(), c.Flags.end(), flag) != c.Flags.end();
        };
        Form->Disconnect();
        Fake.Tables = c.Tables;
        Fake.Views = c.Views;
        Fake.Procedures = c.Procedures;
        Form->SetGroupObjectsBySchema(!has("group-off"));
        Form->SetTablesNodeVisible(!has("tables-hidden"));
        Form->SetViewsNodeVisible(!has("views-hidden"));
        Form->SetProceduresNodeVisible(!has("procs-hidden"));
        Form->SetTablesNodeExpanded(!has("tables-collapsed"));
        Form->SetViewsNodeExpanded(!has("views-collapsed"));
        Form->SetProceduresNodeExpanded(true);
        // Counted before the connection, so the all-roots-hidden case can show that with no root
        // to fill, the sink is asked nothing.
        const int filtersBefore = Sink->FilterCount();
        Form->Connect();
        EXPECT_EQ(Dump(), c.Expected);
        if (std::string(c.Expected).empty()) {
            EXPECT_EQ(Sink->FilterCount(), filtersBefore) << "nothing asked, nothing filtered";
        }
        // A hidden root is not built at all: its accessor gives null, not a hidden item.
        EXPECT_EQ(Form->TablesRoot() != nullptr, !has("tables-hidden"));
        EXPECT_EQ(Form->ViewsRoot() != nullptr, !has("views-hidden"));
        EXPECT_EQ(Form->ProceduresRoot() != nullptr, !has("procs-hidden"));
    }
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// Zeta and ZETA merge into Zeta, the first one met, while apfel and the escaped name stay apart.
// en_US sorts the escaped name between apfel and Zeta, and sv_SE sorts it after Zeta.
TEST_F(TTreeFixture, OrderAndMergingFollowTheUserLocale) {
    Fake.Tables = {"Zeta", "\xC3\x84pfel", "apfel", "ZETA"};
    Form->SetViewsNodeVisible(false);
    Form->SetProceduresNodeVisible(false);
    struct {
        const char* Locale;
        const char* Expected;
    } cases[] = {
        {"en_US",
         "+ [4] Tables\n"
         "    [0] apfel = apfel\n"
         "    [0] \xC3\x84pfel = \"\xC3\x84pfel\"\n"
         "    [0] Zeta = Zeta\n"},
        {"sv_SE",
         "+ [4] Tables\n"
         "    [0] apfel = apfel\n"
         "    [0] Zeta = Zeta\n"
         "    [0] \xC3\x84pfel = \"\xC3\x84pfel\"\n"},
    };
    // Restored after the loop; a failing EXPECT does not leave early, so the restore is always
    // reached.
    const QLocale saved;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.Locale)));
        // Reconnecting rebuilds the tree, so the sort uses the locale just set.
        Form->Disconnect();
        Form->Connect();
        EXPECT_EQ(Dump(), c.Expected);
    }
    QLocale::setDefault(saved);
}

// The sink hides one table and the only view. The dbo schema node stays because Customers remains,
// and the Views root stays even though it is empty.
TEST_F(TTreeFixture, AHiddenObjectStaysOutOfTheTreeAndTheFilteredLists) {
    Fake.Tables = {"dbo.Orders", "dbo.Customers", "Notes"};
    Fake.Views = {"dbo.Totals"};
    Sink->Hidden = {"dbo.Orders", "dbo.Totals"};
    Form->Connect();
    EXPECT_EQ(Dump(),
              "+ [4] Tables\n"
              "  + [0] dbo\n"
              "      [0] Customers = dbo.Customers\n"
              "    [0] Notes = Notes\n"
              "+ [4] Views\n"
              "+ [4] Procedures\n");
    // The add-objects dialog reads the same filtered lists.
    TznObjectNameList tables;
    // The metadata lists give back the same filtered list the tree shows, without dbo.Orders.
    Form->QueryBuilder->GetMetadataLists().GetTables(tables, false);
    std::vector<std::string> texts;
    for (const TznObjectNameItem& item : tables) texts.push_back(item.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"dbo.Customers", "Notes"}));
    // Once per object and load: the list was filtered when the tree asked for it.
    EXPECT_EQ(Sink->Count(DISPID_OnFilterTable), 3);
    EXPECT_EQ(Sink->Count(DISPID_OnFilterView), 1);
    Form->RebuildObjectTree();
    // RebuildObjectTree reuses the loaded lists, so the count stays 3; RefreshMetadata loads and
    // filters all three tables again, giving 3 + 3 = 6.
    EXPECT_EQ(Sink->Count(DISPID_OnFilterTable), 3);
    Form->RefreshMetadata();
    EXPECT_EQ(Sink->Count(DISPID_OnFilterTable), 6);
}

TEST_F(TTreeFixture, VisibleFlagsRebuildOnlyOnANewValueAndOnlyWhenConnected) {
    TTessalyXObjectTree& tree = Form->GetObjectTree();
    Fake.Tables = {"dbo.Orders"};
    Fake.Views = {"dbo.Totals"};
    // Disconnected: stored, nothing built; the connection shows the result.
    Form->SetViewsNodeVisible(false);
    Form->SetGroupObjectsBySchema(false);
    EXPECT_EQ(tree.GetRebuildCount(), 0);
    EXPECT_FALSE(Form->GetViewsNodeVisible());
    EXPECT_EQ(Dump(), "");
    Form->Connect();
    // The connection builds once with the stored flags: no Views root, and the objects ungrouped.
    EXPECT_EQ(tree.GetRebuildCount(), 1);
    EXPECT_EQ(Dump(),
              "+ [4] Tables\n"
              "    [0] dbo.Orders = dbo.Orders\n"
              "+ [4] Procedures\n");

    TTessalyX* form = Form;
    const struct {
        const char* Id;
        std::function<bool()> Get;
        std::function<void(bool)> Set;
    } flags[] = {
        {"tables", [form] { return form->GetTablesNodeVisible(); },
         [form](bool v) { form->SetTablesNodeVisible(v); }},
        {"views", [form] { return form->GetViewsNodeVisible(); },
         [form](bool v) { form->SetViewsNodeVisible(v); }},
        {"procedures", [form] { return form->GetProceduresNodeVisible(); },
         [form](bool v) { form->SetProceduresNodeVisible(v); }},
        {"grouping", [form] { return form->GetGroupObjectsBySchema(); },
         [form](bool v) { form->SetGroupObjectsBySchema(v); }},
    };
    // Each flag is first set to its current value, which causes no rebuild, and then flipped,
    // which causes one. Starting from tables on, views off, procedures on and grouping off, the
    // flips leave only the Views root, grouped, as the final dump shows.
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.Id);
        const bool value = flag.Get();
        const int count = tree.GetRebuildCount();
        flag.Set(value);
        EXPECT_EQ(tree.GetRebuildCount(), count) << "the same value does not rebuild";
        flag.Set(!value);
        EXPECT_EQ(tree.GetRebuildCount(), count + 1);
        EXPECT_EQ(flag.Get(), !value);
    }
    EXPECT_EQ(Dump(),
              "+ [4] Views\n"
              "  + [1] dbo\n"
              "      [1] Totals = dbo.Totals\n");
}

TEST_F(TTreeFixture, NodesKeepTheirNamesWhenAReloadFailsHalfWay) {
    Fake.Tables = {"dbo.Orders", "Notes"};
    Fake.Views = {"dbo.Totals"};
    Form->Connect();
    const std::string before = Dump();
    // The tables reload (their old objects are freed), then the views fail: no rebuild follows.
    Fake.Tables = {"dbo.Other"};
    Fake.FailViews = true;
    EXPECT_THROW(Form->RefreshMetadata(), std::runtime_error);
    EXPECT_EQ(Dump(), before);
    // The old node's data is intact though the tables were reloaded: Parts lists the name before
    // the schema, and QuotedText holds the text the node adds.
    const TznObjectNodeData* orders = NodeData(Form->TablesRoot()->child(0)->child(0));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->Kind, mokTables);
    EXPECT_EQ(orders->Parts, (std::vector<std::string>{"Orders", "dbo"}));
    EXPECT_EQ(orders->QuotedText, "dbo.Orders");
}

// Clicks the expand mark left of a top-level node.
void ClickBranchMark(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Half an indentation left of the item's rectangle is where a top-level item's branch mark is
    // drawn.
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() - tree->indentation() / 2, r.center().y()));
}

// Tables in two schemas let the test watch both schema nodes of a collapsed root.
TEST_F(TTreeFixture, ExpandedFlagsAreStoredWithoutATreeAndFollowTheUser) {
    Fake.Tables = {"dbo.Orders", "stock.Bins"};
    Fake.Views = {"dbo.Totals"};
    Form->SetProceduresNodeVisible(false);
    Form->SetTablesNodeExpanded(false);
    // Stored with no tree, so no rebuild happens.
    EXPECT_FALSE(Form->GetTablesNodeExpanded());
    EXPECT_EQ(Form->GetObjectTree().GetRebuildCount(), 0);
    Form->Connect();
    const char* collapsed =
        "- [4] Tables\n"
        "  - [0] dbo\n"
        "      [0] Orders = dbo.Orders\n"
        "  - [0] stock\n"
        "      [0] Bins = stock.Bins\n"
        "+ [4] Views\n"
        "  + [1] dbo\n"
        "      [1] Totals = dbo.Totals\n";
    EXPECT_EQ(Dump(), collapsed);
    // With a tree the root alone changes; its schema nodes keep their state.
    Form->SetTablesNodeExpanded(true);
    EXPECT_TRUE(Form->GetTablesNodeExpanded());
    // The first 25 characters are the first two lines, 13 for the root and 12 for dbo, so only the
    // root's mark changed.
    EXPECT_EQ(Dump().substr(0, 25), "+ [4] Tables\n  - [0] dbo\n");
    // A rebuild lays out schema nodes by their root's flag, so dbo and stock both come back
    // expanded.
    Form->RefreshMetadata();
    EXPECT_EQ(Dump(),
              "+ [4] Tables\n"
              "  + [0] dbo\n"
              "      [0] Orders = dbo.Orders\n"
              "  + [0] stock\n"
              "      [0] Bins = stock.Bins\n"
              "+ [4] Views\n"
              "  + [1] dbo\n"
              "      [1] Totals = dbo.Totals\n");

    // The user: the mouse on the Tables mark, the keyboard on the Views root.
    Show();
    QTreeWidget* tree = Form->treeObjects;
    // The user's collapse by mouse is written back into the flag.
    ClickBranchMark(tree, Form->TablesRoot());
    EXPECT_FALSE(Form->TablesRoot()->isExpanded());
    EXPECT_FALSE(Form->GetTablesNodeExpanded());
    tree->setFocus();
    tree->setCurrentItem(Form->ViewsRoot());
    // Left collapses the current root and Right expands it, and each keystroke updates the flag.
    gui::KeyClick(tree, Qt::Key_Left);
    EXPECT_FALSE(Form->GetViewsNodeExpanded());
    gui::KeyClick(tree, Qt::Key_Right);
    EXPECT_TRUE(Form->GetViewsNodeExpanded());
    // A schema node is no root: collapsing it changes no flag.
    QTreeWidgetItem* viewSchema = Form->ViewsRoot()->child(0);
    tree->setCurrentItem(viewSchema);
    gui::KeyClick(tree, Qt::Key_Left);
    EXPECT_FALSE(viewSchema->isExpanded());
    EXPECT_TRUE(Form->GetViewsNodeExpanded());
    // What the user left is what the next rebuild starts from.
    Form->RebuildObjectTree();
    EXPECT_EQ(Dump(), collapsed);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(TTreeFixture, ScreenshotsOfTheTreeGroupedAndUngrouped) {
    Fake.Tables = {"dbo.Orders", "dbo.Customers", "stock.Bins", "Notes"};
    Fake.Views = {"dbo.Totals", "stock.ByCity"};
    Fake.Procedures = {"dbo.Refill"};
    Form->Connect();
    Show();
    treetest::SaveScreenshot(Form->grab().toImage(), QStringLiteral("object_tree_fake_grouped"));
    // The icons are the drawn ones: a table node and a view node do not look alike.
    QTreeWidgetItem* table = Form->TablesRoot()->child(0)->child(0);
    QTreeWidgetItem* view = Form->ViewsRoot()->child(0)->child(0);
    // The icons are compared through their 16-pixel images rather than as QIcon objects.
    EXPECT_NE(table->icon(0).pixmap(16).toImage(), view->icon(0).pixmap(16).toImage());
    EXPECT_EQ(ObjectImages16().Count(), 5);
    EXPECT_EQ(ObjectImages32().Count(), 3);
    EXPECT_EQ(ObjectImages32().GetSize(), QSize(32, 32));
    // Ungrouping rebuilds at once, so the second screenshot shows the flat tree.
    Form->SetGroupObjectsBySchema(false);
    treetest::SaveScreenshot(Form->grab().toImage(), QStringLiteral("object_tree_fake_ungrouped"));
}

// A move with the left button held, past the drag threshold from at.
void MoveHeld(QTreeWidget* tree, QPoint at) {
    // The move is sent as an event with the left button held, startDragDistance plus four pixels
    // to the right, so it always exceeds the drag threshold.
    const QPoint to = at + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent move(QEvent::MouseMove, to, tree->viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &move);
}

// Presses on a node and moves past the drag threshold with the button held.
void PressAndDrag(QTreeWidget* tree, QTreeWidgetItem* item) {
    // Scrolled into view first, so the rectangle's centre lies on the viewport.
    tree->scrollToItem(item);
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
    MoveHeld(tree, at);
}

// Fake gives one object of each kind; each case names a node and whether the design area accepts
// it.
TEST_F(TTreeFixture, OnlyTableAndViewNodesOfThisTreeMayBeDropped) {
    Fake.Tables = {"dbo.Orders"};
    Fake.Views = {"Totals"};
    Fake.Procedures = {"Refill"};
    Form->Connect();
    Show();
    QTreeWidget* tree = Form->treeObjects;
    TznDragController& drag = TznDragController::Instance();
    TznQueryBuilderWorkArea* area = Form->QueryBuilder->GetActivePanel()->GetWorkArea();
    struct {
        const char* Id;
        QTreeWidgetItem* Node;
        bool Accepted;
    } cases[] = {
        {"table", Form->TablesRoot()->child(0)->child(0), true},
        {"view", Form->ViewsRoot()->child(0), true},
        {"procedure", Form->ProceduresRoot()->child(0), false},
        {"root", Form->TablesRoot(), false},
        {"schema", Form->TablesRoot()->child(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        // The mouse selects the node and starts the designer's drag with the tree as source.
        PressAndDrag(tree, c.Node);
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{c.Node});
        ASSERT_TRUE(drag.IsDragging());
        EXPECT_EQ(drag.GetSource(), tree);
        // Over the design area the control asks the form's handler; the cursor says so.
        QTest::mouseMove(area->viewport(), area->viewport()->rect().center());
        EXPECT_EQ(drag.GetCurrentTarget(), Form->QueryBuilder);
        EXPECT_EQ(drag.GetAccepting(), c.Accepted);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(),
                  c.Accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        // Outside the design area (the criteria pane below it) nothing is taken.
        QWidget* pane = Form->QueryBuilder->GetActivePanel()->GetColumnsPane();
        QTest::mouseMove(pane, pane->rect().center());
        EXPECT_FALSE(drag.GetAccepting());
        // Escape ends the drag while the button is still held, so the release that follows comes
        // with no drag running.
        gui::WindowKeyClick(tree, Qt::Key_Escape);
        EXPECT_FALSE(drag.IsDragging());
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton);
    }
    // Another source, or no selection, is refused.
    EXPECT_FALSE(Form->QueryBuilder->DoDragOver(Form->QueryBuilder, 10, 10));
    tree->clearSelection();
    EXPECT_FALSE(Form->QueryBuilder->DoDragOver(tree, 10, 10));
    // A press on the empty area below the nodes starts no drag.
    const QPoint below(20, tree->viewport()->height() - 5);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, below);
    MoveHeld(tree, below);
    EXPECT_FALSE(drag.IsDragging());
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, below);
}

// The cast gives null when the active subquery is of another type.
TznSubQuery* ShownQuery(TTessalyX* form) {
    return dynamic_cast<TznSubQuery*>(form->QueryBuilder->GetActiveSubQuery());
}

// The datasources of a union part as their FROM texts, in FROM order.
std::vector<std::string> PartObjects(TznUnionSubQuery* part) {
    // The list is empty for a null part or a part without a FROM clause. Children that are not
    // datasources are skipped, and a datasource without a from source shows as ?.
    std::vector<std::string> names;
    TznFromClause* from = part ? part->GetFromClause() : nullptr;
    for (int i = 0; from && i < from->GetChildCount(); ++i)
        if (auto* ds = dynamic_cast<TznDatasource*>(from->GetChild(i)))
            names.push_back(ds->GetFromSource() ? ds->GetFromSource()->GetSQL() : "?");
    return names;
}

// A user's double click: the first click selects, the second press comes as a double click
// (QTest sends only the latter).
void DoubleClick(QTreeWidget* tree, QTreeWidgetItem* node) {
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
}

// Drags the node onto the design area shown and releases it at the point (viewport
// coordinates).
void DropOnDesignArea(TTessalyX* form, QTreeWidgetItem* node, QPoint at) {
    QTreeWidget* tree = form->treeObjects;
    PressAndDrag(tree, node);
    QWidget* viewport = form->QueryBuilder->GetActivePanel()->GetWorkArea()->viewport();
    QTest::mouseMove(viewport, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
}

// RelationRequests counts the foreign-key lookups Fake answers.
TEST_F(TTreeFixture, DropsAndDoubleClicksAddWhatTheNodesName) {
    Fake.Tables = {"dbo.Orders", "Notes"};
    Fake.Views = {"dbo.Totals"};
    Fake.Procedures = {"Refill"};
    Form->Connect();
    Show();
    QTreeWidget* tree = Form->treeObjects;
    TznUnionSubQuery* part = ShownQuery(Form)->GetActivePart();
    ASSERT_NE(part, nullptr);

    // Roots, schema nodes and procedures add nothing, by double click or by drop.
    for (QTreeWidgetItem* node :
         {Form->TablesRoot(), Form->TablesRoot()->child(0), Form->ProceduresRoot()->child(0)}) {
        // Each non-object node gets both a double click and a drop at 50,50, and the active part
        // must stay empty.
        DoubleClick(tree, node);
        DropOnDesignArea(Form, node, QPoint(50, 50));
    }
    EXPECT_TRUE(PartObjects(part).empty());

    // A table by double click, a view by drop where it was dropped.
    DoubleClick(tree, Form->TablesRoot()->child(0)->child(0));
    const QPoint at(120, 90);
    DropOnDesignArea(Form, Form->ViewsRoot()->child(0)->child(0), at);
    // The double-clicked table comes first and the dropped view second, in FROM order.
    EXPECT_EQ(PartObjects(part), (std::vector<std::string>{"dbo.Orders", "dbo.Totals"}));
    auto* view = dynamic_cast<TznDatasource*>(part->GetFromClause()->GetChild(1));
    ASSERT_NE(view, nullptr);
    TznQueryBuilderWorkArea* area = Form->QueryBuilder->GetActivePanel()->GetWorkArea();
    // The drop point is mapped from viewport to content coordinates, where the datasource's Left
    // and Top are compared; a distance of up to 4 is tolerated.
    const QPoint content = area->GetContent()->mapFrom(area->viewport(), at);
    EXPECT_LE((QPoint(view->Left, view->Top) - content).manhattanLength(), 4)
        << view->Left << "," << view->Top;
    EXPECT_GE(Fake.RelationRequests, 2) << "each added object asks for its foreign keys";
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(TTreeFixture, AFailingForeignKeyStepStillAddsAndReportsNothing) {
    Fake.Tables = {"Orders"};
    Fake.FailRelations = true;
    Form->Connect();
    Show();
    // Orders has no schema, so it is a direct child of the Tables root.
    DropOnDesignArea(Form, Form->TablesRoot()->child(0), QPoint(60, 60));
    EXPECT_EQ(PartObjects(ShownQuery(Form)->GetActivePart()), std::vector<std::string>{"Orders"});
    // The foreign-key lookup is tried exactly once, and its failure neither undoes the add nor
    // reaches ErrorReport.
    EXPECT_EQ(Fake.RelationRequests, 1);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

TEST_F(TTreeFixture, DoubleClickAddsToTheUnionPartShown) {
    Fake.Tables = {"A", "B", "Notes"};
    Form->Connect();
    Show();
    Form->SetSQL("select * from A union select * from B");
    // Waits until the shown query holds two union parts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownQuery(Form)->GetPartOrder().size() == 2; }));
    TznSubQuery* query = ShownQuery(Form);
    TznUnionSubQuery* second = query->GetPartOrder()[1];
    query->SetActivePart(second);
    // Sorted A, B, Notes with no schema nodes, so Notes is the third child.
    QTreeWidgetItem* notes = Form->TablesRoot()->child(2);
    ASSERT_EQ(notes->text(0), "Notes");
    DoubleClick(Form->treeObjects, notes);
    EXPECT_EQ(PartObjects(query->GetPartOrder()[0]), std::vector<std::string>{"A"});
    EXPECT_EQ(PartObjects(second), (std::vector<std::string>{"B", "Notes"}));
    const std::string sql = Form->GetSQL();
    EXPECT_NE(sql.find("Notes"), std::string::npos) << sql;
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

// After the failed reload the tree still shows dbo.Orders and Notes while Fake lists dbo.Other and
// Zebra; the old nodes must add what they show, not what now sits at the same place in the new
// lists.
TEST_F(TTreeFixture, OldNodesAddTheRightTablesAfterAReloadFailedHalfWay) {
    Fake.Tables = {"dbo.Orders", "Notes"};
    Fake.Views = {"dbo.Totals"};
    Form->Connect();
    Show();
    Fake.Tables = {"dbo.Other", "Zebra"};
    Fake.FailViews = true;
    EXPECT_THROW(Form->RefreshMetadata(), std::runtime_error);
    // The first grandchild is dbo.Orders under the dbo schema node, and the second child is Notes.
    DoubleClick(Form->treeObjects, Form->TablesRoot()->child(0)->child(0));
    DropOnDesignArea(Form, Form->TablesRoot()->child(1), QPoint(150, 60));
    EXPECT_EQ(PartObjects(ShownQuery(Form)->GetActivePart()),
              (std::vector<std::string>{"dbo.Orders", "Notes"}));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join("\n").toStdString();
}

}  // namespace
