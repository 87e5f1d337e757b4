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
#include "tests/designer/widgets/design_area_fixture.h"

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

}  // namespace
