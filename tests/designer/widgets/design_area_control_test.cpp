// The design area end to end on the control: the text is set, the control's deferred load
// makes the union part with its windows and links, the user drags, closes and opens menus, and
// the control's own SQL text follows. Every scenario ends with the control's text parsing again
// and SQLite preparing it on the demo database.
#include <gtest/gtest.h>

#include <QMenu>
#include <algorithm>
#include <cctype>

#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "gui_input.h"
#include "tests/designer/widgets/control_clicks.h"
#include "tests/designer/widgets/design_area_fixture.h"
#include "tests/designer/widgets/placement_rules.h"

using namespace designtest;

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The shown control of the design-area fixture, loaded through its SQL text.
struct TControlArea : TDesignArea {
    TControlArea() : TDesignArea(QSize(900, 640), false) {}
    ~TControlArea() {
        const std::string sql = Control->GetSQL();
        EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        ExpectDemoPrepares(sql);
    }
    void SetSQL(const std::string& text) {
        Control->SetSQL(text);
        Settle();
    }
    TznUnionSubQuery* ActivePart() const {
        return dynamic_cast<TznUnionSubQuery*>(Area()->GetPart());
    }
    // The window of the datasource with that caption (windows change order as they come to
    // the front).
    TznQueryBuilderDataSourceControl* Window(const std::string& caption) const {
        for (TznQueryBuilderDataSourceControl* w : Area()->Windows())
            if (w->GetDatasource()->GetCaption() == caption) return w;
        return nullptr;
    }
};

TEST(DesignAreaOnTheControl, LoadedTextShowsWindowsAndLinks) {
    TControlArea d;
    d.SetSQL("select c.name from customers c inner join orders o on c.customer_id = o.customer_id");
    ASSERT_NE(d.ActivePart(), nullptr);
    ASSERT_EQ(d.Area()->Windows().size(), 2u);
    ASSERT_EQ(d.Area()->LinkItems().size(), 1u);
    EXPECT_TRUE(d.Area()->LinkItems()[0]->IsLaidOut());
    ASSERT_NE(d.Window("c"), nullptr);
    EXPECT_EQ(d.Window("c")->pos(), QPoint(10, 10));
    d.Shot("design_area_on_the_control");
}

TEST(DesignAreaOnTheControl, DragMakesTheJoinAndCloseRemovesTheTable) {
    TControlArea d;
    d.SetSQL("select * from customers c, orders o");
    ASSERT_EQ(d.Area()->Windows().size(), 2u);
    ASSERT_NE(d.Window("c"), nullptr);
    ASSERT_NE(d.Window("o"), nullptr);
    auto* from = d.Window("c")->GetFieldsList();
    auto* to = d.Window("o")->GetFieldsList();
    DragBetween(from->viewport(), RowCenter(from, 1), to->viewport(), RowCenter(to, 2));
    d.Settle();
    const std::string joined = Upper(d.Control->GetSQL());
    EXPECT_NE(joined.find("JOIN"), std::string::npos) << joined;
    EXPECT_NE(joined.find("ON C.CUSTOMER_ID = O.CUSTOMER_ID"), std::string::npos) << joined;
    ASSERT_EQ(d.Area()->LinkItems().size(), 1u);
    // The close button of the orders window removes the table and its link.
    TznQueryBuilderDataSourceControl* orders = d.Window("o");
    const QRect caption = CaptionRect(orders->width(), orders->Metrics());
    QTest::mouseClick(orders, Qt::LeftButton, {}, CaptionButtonRect(caption, 0, 14).center());
    d.Settle();
    EXPECT_EQ(d.Area()->Windows().size(), 1u);
    EXPECT_TRUE(d.Area()->LinkItems().empty());
    EXPECT_EQ(Upper(d.Control->GetSQL()).find("ORDERS"), std::string::npos) << d.Control->GetSQL();
}

// The drag payload is the field list itself, its current item the field: a drag from "*"
// starts, another window's list refuses it, the criteria grid adds the all-columns row.
TEST(DesignAreaOnTheControl, AStarDragReachesTheGridButNoFieldList) {
    TControlArea d;
    d.Control->SetColumnsPaneVisible(true);
    d.SetSQL("select c.name from customers c, orders o");
    auto* grid = d.Control->findChild<TznQueryBuilderSelectListControl*>();
    ASSERT_NE(grid, nullptr);
    auto* from = d.Window("c")->GetFieldsList();
    auto* to = d.Window("o")->GetFieldsList();
    ASSERT_TRUE(from->IsAllColumnsRow(0));
    DragBetween(from->viewport(), RowCenter(from, 0), to->viewport(), RowCenter(to, 2));
    d.Settle();
    EXPECT_TRUE(d.Area()->LinkItems().empty());
    EXPECT_EQ(Upper(d.Control->GetSQL()).find("C.*"), std::string::npos);
    QTest::mousePress(from->viewport(), Qt::LeftButton, {}, RowCenter(from, 0));
    QMouseEvent move(QEvent::MouseMove, RowCenter(from, 0) + QPoint(4, 0),
                     from->viewport()->mapToGlobal(RowCenter(from, 0) + QPoint(4, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(from->viewport(), &move);
    EXPECT_TRUE(TznDragController::Instance().IsDragging()) << "a drag from \"*\" starts";
    TznDragController::Instance().Cancel();
    QTest::mouseRelease(from->viewport(), Qt::LeftButton, {}, RowCenter(from, 0));
    const QPoint below(20, grid->viewport()->height() - 5);
    DragBetween(from->viewport(), RowCenter(from, 0), grid->viewport(), below);
    d.Settle();
    const std::string sql = Upper(d.Control->GetSQL());
    EXPECT_NE(sql.find("C.*"), std::string::npos) << sql;
}

TEST(DesignAreaOnTheControl, TheAreaMenuIsTheUnionPartsDesignAreaMenu) {
    TControlArea d;
    d.SetSQL("select c.name from customers c");
    const QPoint at(400, 300);
    gui::RightClick(d.Content(), at);
    d.Settle();
    QMenu* menu = d.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions()[0]->text(), "Add Table");
    menu->close();
}

// A derived table added from the area's menu and closed by its window's close button goes
// from the structure tree with its tab: the tree is the one a fresh load of the statement
// shows.
TEST(DesignAreaOnTheControl, ClosingADerivedTablesWindowTakesItsNodeFromTheTree) {
    TControlArea d;
    d.Control->GetTreeOptions().SetTreeVisible(true);
    d.SetSQL("select c.name from customers c");
    const std::string before = TreeDump(d.Control->GetTreeView());
    gui::RightClick(d.Content(), QPoint(400, 300));
    d.Settle();
    QMenu* menu = d.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QAction* add = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Add Derived Table") add = action;
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(add).center());
    d.Settle();
    TznQueryBuilderDataSourceControl* derived = nullptr;
    for (TznQueryBuilderDataSourceControl* w : d.Area()->Windows())
        if (w->IsDerivedTable()) derived = w;
    ASSERT_NE(derived, nullptr);
    ASSERT_EQ(d.Control->GetPageControl()->count(), 2);
    ASSERT_NE(TreeDump(d.Control->GetTreeView()), before);
    const QRect caption = CaptionRect(derived->width(), derived->Metrics());
    QTest::mouseClick(derived, Qt::LeftButton, {},
                      CaptionButtonRect(caption, 0, derived->Metrics().ButtonSize).center());
    d.Settle();
    EXPECT_EQ(d.Area()->Windows().size(), 1u);
    EXPECT_EQ(d.Control->GetPageControl()->count(), 1);
    EXPECT_EQ(TreeDump(d.Control->GetTreeView()), before);
}

// After the user changed the layout (a window dragged, one collapsed, one closed, one widened)
// and while tables are added, the area places new windows where the placement rules put them
// among all the others and clear of the navigation bar: its kept index follows every change.
TEST(DesignAreaOnTheControl, PlacementFollowsTheUsersEditsAsTheRulesSay) {
    TControlArea d;
    d.Control->GridSize = 4;
    d.SetSQL("select * from customers c, orders o, products p, categories k");
    ASSERT_EQ(d.Area()->Windows().size(), 4u);
    TznQueryBuilderDataSourceControl* o = d.Window("o");
    TznQueryBuilderDataSourceControl* p = d.Window("p");
    TznQueryBuilderDataSourceControl* k = d.Window("k");
    ASSERT_TRUE(o && p && k);
    // Dragged by its caption to the first column's top, where the next window would go.
    const QPoint grip(o->width() / 2 - 10, o->Metrics().FrameHeight + 6);
    QTest::mousePress(o, Qt::LeftButton, {}, grip);
    QWidget* top = o->window();
    const QPoint to = top->mapFromGlobal(d.Content()->mapToGlobal(QPoint(10, 10)) + grip);
    QTest::mouseMove(top, top->mapFromGlobal(o->mapToGlobal(grip)) + QPoint(5, 5));
    QTest::mouseMove(top, to);
    QTest::mouseRelease(top, Qt::LeftButton, {}, to);
    d.Settle();
    ASSERT_EQ(o->pos(), QPoint(8, 8));
    const QRect caption = CaptionRect(p->width(), p->Metrics());
    QTest::mouseClick(p, Qt::LeftButton, {}, CaptionButtonRect(caption, 1, 14).center());
    QTest::mouseClick(k, Qt::LeftButton, {},
                      CaptionButtonRect(CaptionRect(k->width(), k->Metrics()), 0, 14).center());
    d.Settle();
    ASSERT_EQ(d.Area()->Windows().size(), 3u);
    d.Window("c")->SetWindowGeometry(QRect(d.Window("c")->pos(), QSize(260, 150)));

    QWidget* bar = nullptr;
    for (QWidget* w = d.Area()->parentWidget(); w && !bar; w = w->parentWidget())
        if (auto* tab = qobject_cast<TznQueryTabSheet*>(w)) bar = tab->GetUnionNavBar();
    ASSERT_NE(bar, nullptr);
    // Where the area would put windows of a few sizes, against the rules over every window
    // standing now and the bar.
    auto expectPlacesByTheRules = [&](const char* when) {
        std::vector<QRect> others;
        for (TznQueryBuilderDataSourceControl* w : d.Area()->Windows())
            others.push_back(w->geometry());
        if (bar->isVisible())
            others.push_back(
                QRect(d.Content()->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))), bar->size()));
        QWidget probe;
        for (const QSize size : {QSize(102, 74), QSize(105, 106), QSize(180, 40)}) {
            probe.resize(size);
            EXPECT_EQ(d.Area()->FindFreePosition(&probe),
                      placementrules::PlaceByTheRules(size, others, d.Area()->viewport()->width(),
                                                      d.Control->GetDefaultTableWidth() + 60,
                                                      d.Control->SnapToGrid, d.Control->GridSize))
                << when << ", " << size.width() << "x" << size.height();
        }
    };
    expectPlacesByTheRules("after the user's edits");
    for (const char* name : {"categories", "orders", "customers", "products", "orders"}) {
        TznUnionSubQuery* part = d.ActivePart();
        part->BeginUpdate(true);
        ASSERT_NE(part->AddObject(name), nullptr) << name;
        part->EndUpdate();
        d.Settle();
        expectPlacesByTheRules(name);
    }
    // A window dragged away frees its place.
    QTest::mousePress(o, Qt::LeftButton, {}, grip);
    QTest::mouseMove(top, top->mapFromGlobal(o->mapToGlobal(grip)) + QPoint(5, 5));
    QTest::mouseMove(top, top->mapFromGlobal(o->mapToGlobal(grip)) + QPoint(300, 500));
    QTest::mouseRelease(top, Qt::LeftButton, {}, top->mapFromGlobal(o->mapToGlobal(grip)));
    d.Settle();
    ASSERT_GT(o->y(), 300);
    expectPlacesByTheRules("after a drag");
}

}  // namespace
