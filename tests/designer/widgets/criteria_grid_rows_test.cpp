// The criteria grid's rows as a user handles them: the row menu of the fixed column with its
// enabled states, a row dragged by the fixed column, fields dragged from a datasource window
// of the same union part onto the header, a row or an open editor (and refused from another
// part's window), and a click that selects the row in the structure tree. Each change is
// checked in the control's SQL, and every scenario ends with the standing check.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QContextMenuEvent>
#include <QMenu>

#include "designer/model/znSelectList.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBFieldsList.h"
#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"

namespace {

using gridtest::TGridScene;

const char* const ThreeRows =
    "Select customers.name, customers.email, customers.customer_id From customers";

// The fixed column's point of a row (Qt row), in the vertical header's viewport.
QPoint FixedCell(TznQueryBuilderSelectListControl* grid, int row) {
    QHeaderView* header = grid->verticalHeader();
    return QPoint(header->width() / 2, header->sectionViewportPosition(row) +
                                           header->sectionSize(row) / 2);
}

// Right press and release on a row's fixed cell; the row menu that popped up.
QMenu* RowMenu(TGridScene& s, int row) {
    QWidget* header = s.Grid()->verticalHeader()->viewport();
    const QPoint at = FixedCell(s.Grid(), row);
    // Through the window: Qt follows the right press with the context-menu request.
    QTest::mousePress(header, Qt::RightButton, {}, at);
    s.Settle();
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    QTest::mouseRelease(header, Qt::RightButton, {}, FixedCell(s.Grid(), row));
    return menu;
}

QAction* Action(QMenu* menu, const QString& caption) {
    for (QAction* a : menu->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

TEST(CriteriaGridRows, TheRowMenuMovesRemovesAndInsertsRows) {
    struct Case {
        const char* id;
        int row;  // Qt row of the fixed cell pressed
        const char* action;
        const char* expected;
    };
    const Case cases[] = {
        {"move-up", 1, "Move Up",
         "Select customers.email, customers.name, customers.customer_id From customers"},
        {"move-down", 1, "Move Down",
         "Select customers.name, customers.customer_id, customers.email From customers"},
        {"remove", 1, "Remove Item", "Select customers.name, customers.customer_id From customers"},
        {"insert-empty", 1, "Insert Empty Item", ThreeRows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        s.Load(ThreeRows);
        const int rows = s.Grid()->model()->rowCount();
        QMenu* menu = RowMenu(s, c.row);
        ASSERT_NE(menu, nullptr);
        // The row the menu is for became current, in the column that was current.
        EXPECT_EQ(s.Grid()->currentIndex().row(), c.row);
        QAction* action = Action(menu, c.action);
        ASSERT_NE(action, nullptr);
        action->trigger();
        menu->close();
        s.Settle();
        EXPECT_EQ(s.SQL(), c.expected);
        if (std::string(c.id) == "insert-empty") {
            EXPECT_EQ(s.Grid()->model()->rowCount(), rows + 1);
            EXPECT_EQ(s.Cell(sgcExpression, 2), "");
            EXPECT_EQ(s.Cell(sgcExpression, 3), "customers.email");
        }
    }
}

TEST(CriteriaGridRows, TheRowMenusEnabledStates) {
    TGridScene s;
    s.Load(ThreeRows);
    struct Case {
        int row;
        bool up, down, remove, insert;
    };
    // First row, last field row, the empty last row.
    const Case cases[] = {{0, false, true, true, true},
                          {2, true, true, true, true},
                          {3, true, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        QMenu* menu = RowMenu(s, c.row);
        ASSERT_NE(menu, nullptr);
        QStringList captions;
        for (QAction* a : menu->actions()) captions << (a->isSeparator() ? "-" : a->text());
        EXPECT_EQ(captions, QStringList({"Move Up", "Move Down", "-", "Remove Item",
                                         "Insert Empty Item", "-", "About Tessaly..."}));
        EXPECT_EQ(Action(menu, "Move Up")->isEnabled(), c.up);
        EXPECT_EQ(Action(menu, "Move Down")->isEnabled(), c.down);
        EXPECT_EQ(Action(menu, "Remove Item")->isEnabled(), c.remove);
        EXPECT_EQ(Action(menu, "Insert Empty Item")->isEnabled(), c.insert);
        if (c.row == 2) SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_row_menu");
        menu->close();
        s.Settle();
    }
    EXPECT_EQ(s.SQL(), ThreeRows);
}

TEST(CriteriaGridRows, ARowDraggedByTheFixedColumnMovesTheModelsRow) {
    TGridScene s;
    s.Load(ThreeRows);
    TznQueryBuilderSelectListControl* grid = s.Grid();
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QWidget* header = grid->verticalHeader()->viewport();
    const QPoint from = FixedCell(grid, 0), to = FixedCell(grid, 2) + QPoint(0, 3);
    QTest::mousePress(header, Qt::LeftButton, {}, from);
    for (int y = from.y() + 2; y <= to.y(); y += 3) QTest::mouseMove(header, QPoint(from.x(), y));
    QTest::mouseRelease(header, Qt::LeftButton, {}, to);
    s.Settle();
    EXPECT_EQ(s.SQL(), "Select customers.email, customers.customer_id, customers.name From customers");
    // The view shows the model's order, section for section.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        EXPECT_EQ(grid->verticalHeader()->visualIndex(r), r);
    EXPECT_EQ(s.Cell(sgcExpression, 3), "customers.name");
}

struct TDropScene : TGridScene {
    TDropScene() : TGridScene(QSize(1000, 760)) {}
    TznQueryBuilderDatasourceFieldsList* FieldsOf(TznUnionSubQueryTabSheet* panel,
                                                  const std::string& table) {
        for (auto* window : panel->GetWorkArea()->findChildren<TznQueryBuilderDataSourceControl*>())
            if (window->GetDatasource() && window->GetDatasource()->GetCaption() == table)
                return window->GetFieldsList();
        return nullptr;
    }
    // Drags a field from its window onto a widget of the grid.
    void DropField(TznQueryBuilderDatasourceFieldsList* list, const std::string& field,
                   QWidget* on, QPoint at) {
        const int row = list->FindField(field);
        ASSERT_GE(row, 0);
        designtest::DragBetween(list->viewport(), designtest::RowCenter(list, row), on, at);
        Settle();
    }
};

TEST(CriteriaGridRows, FieldsDroppedFromAWindowBecomeOutputRows) {
    TDropScene s;
    s.Load("Select customers.name From customers");
    TznQueryBuilderDatasourceFieldsList* fields = s.FieldsOf(s.Control->GetActivePanel(), "customers");
    ASSERT_NE(fields, nullptr);
    TznQueryBuilderSelectListControl* grid = s.Grid();
    QAbstractItemModelTester tester(grid->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);

    // On the header row: a new row before the empty last one, output.
    s.DropField(fields, "email", grid->horizontalHeader(), grid->horizontalHeader()->rect().center());
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.email From customers");
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(s.Cell(sgcOutput, 2), "1");
    EXPECT_EQ(s.Cell(sgcExpression, 3), "");

    // On a data row: before that row.
    s.DropField(fields, "customer_id", grid->viewport(), s.CellCenter(sgcAlias, 2));
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.customer_id, customers.email From customers");

    // Below the rows: before the empty last row.
    const QPoint below(grid->viewport()->width() / 2, grid->viewport()->height() - 4);
    ASSERT_LT(grid->rowAt(below.y()), 0);
    s.DropField(fields, "referred_by", grid->viewport(), below);
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.customer_id, customers.email, "
                       "customers.referred_by From customers");

    // On the open editor of row 1: the editor passes the drop on to the grid.
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcAlias, 1);
    ASSERT_NE(editor, nullptr);
    s.DropField(fields, "email", editor, editor->rect().center());
    EXPECT_EQ(s.SQL(), "Select customers.email, customers.name, customers.customer_id, "
                       "customers.email, customers.referred_by From customers");
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_dropped_fields");
    EXPECT_TRUE(s.Errors.empty());
}

TEST(CriteriaGridRows, AFieldListOfAnotherUnionPartIsRefused) {
    TDropScene s;
    s.Load("Select customers.name From customers Union Select orders.order_id From orders");
    TznUnionSubQueryTabSheet* active = s.Control->GetActivePanel();
    TznUnionSubQueryTabSheet* other = nullptr;
    for (auto* panel : s.Control->findChildren<TznUnionSubQueryTabSheet*>())
        if (panel != active) other = panel;
    ASSERT_NE(other, nullptr);
    TznQueryBuilderDatasourceFieldsList* foreign = s.FieldsOf(other, "orders");
    TznQueryBuilderDatasourceFieldsList* own = s.FieldsOf(active, "customers");
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(own, nullptr);
    foreign->setCurrentRow(foreign->FindField("customer_id"));
    own->setCurrentRow(own->FindField("email"));
    TznQueryBuilderSelectListControl* grid = s.Grid();
    const QPoint header = grid->horizontalHeader()->geometry().center();
    EXPECT_FALSE(grid->AcceptsFieldDrop(foreign, header));
    EXPECT_TRUE(grid->AcceptsFieldDrop(own, header));

    // Dragged over the grid, the other part's field shows the refusing cursor and drops nothing.
    TznDragController& drag = TznDragController::Instance();
    ASSERT_TRUE(drag.Start(foreign));
    const QPoint global = grid->mapToGlobal(header);
    QWidget* under = QApplication::widgetAt(global);
    ASSERT_NE(under, nullptr);
    QMouseEvent move(QEvent::MouseMove, under->mapFromGlobal(global), global, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(under, &move);
    EXPECT_EQ(drag.GetCurrentTarget(), grid);
    EXPECT_FALSE(drag.GetAccepting());
    QMouseEvent release(QEvent::MouseButtonRelease, under->mapFromGlobal(global), global,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(under, &release);
    s.Settle();
    EXPECT_FALSE(drag.LastDropped());
    EXPECT_EQ(s.SQL(), "Select customers.name From customers Union Select orders.order_id From orders");
}

TEST(CriteriaGridRows, AClickSelectsTheRowInTheStructureTree) {
    TGridScene s;
    s.Control->GetTreeOptions().SetTreeVisible(true);
    s.Load(ThreeRows);
    TznTreeView* tree = s.Control->GetTreeView();
    for (int row : {2, 1, 3}) {
        SCOPED_TRACE(row);
        s.Click(sgcAlias, row);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->NodeObject(tree->currentItem()), s.List().Items(row - 1));
    }
    // A press on the fixed column too, keeping the current column.
    QTest::mouseClick(s.Grid()->verticalHeader()->viewport(), Qt::LeftButton, {},
                      FixedCell(s.Grid(), 0));
    s.Settle();
    EXPECT_EQ(tree->NodeObject(tree->currentItem()), s.List().Items(0));
    EXPECT_EQ(s.Grid()->currentIndex(), s.Grid()->model()->index(0, sgcAlias - 1));
    // The grid keeps the keyboard: the tree's selection took no focus.
    EXPECT_TRUE(s.Grid()->isAncestorOf(QApplication::focusWidget()));
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_row_in_tree");
}

}  // namespace
