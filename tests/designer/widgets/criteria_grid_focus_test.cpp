// The criteria grid beside the rest of the window, as a user meets it on a display: where the
// keyboard goes after a refill, what a pick from a pick list does, and whether cells and
// drop-downs show their texts whole. Input goes through the window, so focus moves as Qt
// moves it for a real click.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"

using gridtest::TGridScene;

namespace {

const char* const TwoTables =
    "select c.name as customer, o.ordered_on from customers c "
    "inner join orders o on o.customer_id = c.customer_id";

TznQueryBuilderDataSourceControl* WindowNamed(TGridScene& s, const std::string& caption) {
    for (TznDatasource* d : s.List().GetDatasources())
        if (d->GetCaption() == caption) return designtest::TDesignArea::WindowOf(d);
    return nullptr;
}

// The editor's pick list dropped down, as the user opens it.
QAbstractItemView* DropDown(TznQueryBuilderSelectListInplaceEdit* editor) {
    QComboBox* box = editor ? editor->GetPickList() : nullptr;
    if (!box) return nullptr;
    box->showPopup();
    // The drop-down is a window of its own: a click before the window system has mapped it
    // would miss it.
    if (!QTest::qWaitForWindowExposed(box->view()->window())) return nullptr;
    TGridScene::Settle();
    return box->view()->isVisible() ? box->view() : nullptr;
}

QPoint CheckBoxOf(TznQueryBuilderDatasourceFieldsList* list, int row) {
    return FieldCheckBoxRect(list->visualItemRect(list->item(row))).center();
}

}  // namespace

TEST(CriteriaGridFocus, TickingAFieldLeavesTheKeyboardWithTheWindowSoDeleteRemovesIt) {
    TGridScene s;
    s.Load(TwoTables);
    ASSERT_NE(s.Click(sgcAlias, 1), nullptr);
    TznQueryBuilderDataSourceControl* orders = WindowNamed(s, "o");
    ASSERT_NE(orders, nullptr);
    TznQueryBuilderDatasourceFieldsList* list = orders->GetFieldsList();
    // Ticking o.order_id refills the grid.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      CheckBoxOf(list, list->FindField("order_id")));
    s.Settle();
    EXPECT_TRUE(gui::HasKeyboard(list)) << gui::FocusName(list).toStdString();
    EXPECT_EQ(s.Grid()->GetEditor(), nullptr);
    gui::KeyClick(list, Qt::Key_Delete);
    s.Settle();
    EXPECT_EQ(s.List().GetDatasources().size(), 1u);
    EXPECT_EQ(s.SQL(), "Select c.name As customer From customers c");
}

TEST(CriteriaGridFocus, TypingIntoAnotherWidgetAfterAnUnfinishedEditStaysThere) {
    TGridScene s;
    auto* pane = new QLineEdit(&s.Window);
    pane->setObjectName("sqlPane");
    s.Window.layout()->addWidget(pane);
    s.Load(TwoTables);
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcAlias, 2);
    ASSERT_NE(editor, nullptr);
    gui::KeyClicks(editor, "day");
    // Leaving the cell commits it; the refill must not take the keyboard back.
    QTest::mouseClick(pane, Qt::LeftButton);
    s.Settle();
    gui::KeyClicks(pane, "abc");
    s.Settle();
    EXPECT_EQ(pane->text(), "abc");
    EXPECT_EQ(s.Cell(sgcAlias, 2), "day");
    EXPECT_EQ(s.SQL(),
              "Select c.name As customer, o.ordered_on As day From customers c Inner Join orders o "
              "On o.customer_id = c.customer_id");
    // A click back into the grid brings its editor back, with the keyboard.
    TznQueryBuilderSelectListInplaceEdit* again = s.Click(sgcAlias, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(gui::HasKeyboard(again));
}

TEST(CriteriaGridFocus, APickFromAPickListCommitsLikeEnter) {
    TGridScene s;
    s.Load("select customers.name, customers.email from customers");
    TznQueryBuilderSelectListInplaceEdit* sort = s.Click(sgcSortType, 2);
    QAbstractItemView* view = DropDown(sort);
    ASSERT_NE(view, nullptr);
    QComboBox* box = sort->GetPickList();
    const QModelIndex ascending =
        view->model()->index(box->findText(QString::fromStdString(SortTypeText(stAscending))), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(ascending).center());
    // The pick closes the drop-down; the commit follows its closing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 5000));
    s.Settle();
    // Still in the cell, and the statement has it.
    EXPECT_EQ(s.Grid()->GetEditor(), sort);
    EXPECT_EQ(s.SQL(),
              "Select customers.name, customers.email From customers Order By "
              "customers.email");
}

TEST(CriteriaGridFocus, CellsAndDropDownsShowTheirTextsWhole) {
    TGridScene s;
    s.Load("select c.name from customers c where c.name = 'Middlesbrough-Long-Acre-Road'");
    // A criterion with blanks, wider than its cell, stays on its one line, cut at its end.
    const QString criterion = s.Cell(sgcFirstCriterion, 1);
    ASSERT_EQ(criterion, "= 'Middlesbrough-Long-Acre-Road'");
    TznQueryBuilderSelectListControl* grid = s.Grid();
    const QRect cell = grid->visualRect(grid->model()->index(0, sgcFirstCriterion - 1));
    // Another cell is current, so this one is painted, not edited.
    s.Click(sgcOutput, 1);
    const QImage image = grid->viewport()->grab(cell.adjusted(1, 1, -1, -1)).toImage();
    int inked = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128) inked = std::max(inked, x);
    // Wrapped at its blank, the cell would show "= ..." alone.
    const int room = std::min(image.width(), grid->fontMetrics().horizontalAdvance(criterion));
    EXPECT_GE(inked, room * 7 / 10)
        << SaveScreenshot(image, "criteria_cell_with_blank").toStdString();

    // The Group By list is as wide as its longest item however narrow the column.
    TznQueryBuilderSelectListInplaceEdit* grouping = s.Click(sgcGrouping, 1);
    QAbstractItemView* view = DropDown(grouping);
    ASSERT_NE(view, nullptr);
    QComboBox* box = grouping->GetPickList();
    int widest = 0;
    QString longest;
    for (int i = 0; i < box->count(); ++i)
        if (view->fontMetrics().horizontalAdvance(box->itemText(i)) > widest) {
            widest = view->fontMetrics().horizontalAdvance(box->itemText(i));
            longest = box->itemText(i);
        }
    ASSERT_FALSE(longest.isEmpty());
    const QModelIndex item = view->model()->index(box->findText(longest), 0);
    EXPECT_GE(view->viewport()->width(), widest) << longest.toStdString();
    EXPECT_GE(view->visualRect(item).width(), widest) << longest.toStdString();
    SaveScreenshot(view->window()->grab().toImage(), "group_by_pick_list");
    box->hidePopup();
    s.Settle();
}

// Tab and Shift+Tab leave the grid at the first press, from an open editor (which commits)
// and from the grid itself, on a query and on an empty one; the way back comes into the grid.
TEST(CriteriaGridFocus, TabAndShiftTabLeaveTheGridAtOnce) {
    struct TCase {
        const char* id;
        const char* statement;  // empty: the empty query
        int column, row;
        const char* typed;      // into the cell's editor before the key; null: nothing
        bool forward;
        const char* sql;        // the statement after the key; null: as before it
    };
    const char* const twoColumns = "select c.name, c.email from customers c";
    const TCase cases[] = {
        {"alias-typed-tab", twoColumns, sgcAlias, 1, "who", true,
         "Select c.name As who, c.email From customers c"},
        {"criterion-typed-backtab", twoColumns, sgcFirstCriterion, 2, "= 'x@y'", false,
         "Select c.name, c.email From customers c Where c.email = 'x@y'"},
        {"sort-pick-list-tab", twoColumns, sgcSortType, 1, "d", true,
         "Select c.name, c.email From customers c Order By c.name Desc"},
        {"output-cell-tab", twoColumns, sgcOutput, 2, nullptr, true, nullptr},
        {"output-cell-backtab", twoColumns, sgcOutput, 1, nullptr, false, nullptr},
        {"empty-query-tab", "", sgcExpression, 1, nullptr, true, nullptr},
        {"empty-query-backtab", "", sgcOutput, 1, nullptr, false, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        auto* pane = new QLineEdit(&s.Window);
        pane->setObjectName("sqlPane");
        s.Window.layout()->addWidget(pane);
        s.CheckOnEnd = *c.statement != 0;
        if (*c.statement) s.Load(c.statement);
        TznQueryBuilderSelectListControl* grid = s.Grid();
        ASSERT_NE(grid, nullptr);
        // The Output cell is reached with the keys: a click there would tick its box.
        TznQueryBuilderSelectListInplaceEdit* editor =
            s.Click(c.column == sgcOutput ? sgcExpression : c.column, c.row);
        ASSERT_TRUE(gui::HasKeyboard(grid)) << gui::FocusName(grid).toStdString();
        if (c.column == sgcOutput) {
            gui::KeyClick(grid, Qt::Key_Left);
            s.Settle();
            ASSERT_EQ(grid->currentIndex().column(), sgcOutput - 1);
            ASSERT_EQ(grid->GetEditor(), nullptr);
        }
        const std::string before = s.SQL();
        const std::string after = c.sql ? c.sql : before;
        if (c.typed) {
            ASSERT_NE(editor, nullptr);
            gui::KeyClick(editor, Qt::Key_A, Qt::ControlModifier);
            gui::KeyClicks(editor, c.typed);
        }
        gui::KeyClick(grid, c.forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      c.forward ? Qt::NoModifier : Qt::ShiftModifier);
        s.Settle();
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        EXPECT_FALSE(gui::HasKeyboard(grid)) << "still in the grid: " << gui::FocusName(grid).toStdString();
        EXPECT_EQ(now->window(), &s.Window);
        EXPECT_EQ(grid->GetEditor(), nullptr);
        EXPECT_EQ(s.SQL(), after);
        // The opposite key from where the focus went comes back into the grid, editor and all.
        gui::KeyClick(now, c.forward ? Qt::Key_Backtab : Qt::Key_Tab,
                      c.forward ? Qt::ShiftModifier : Qt::NoModifier);
        s.Settle();
        EXPECT_TRUE(gui::HasKeyboard(grid)) << gui::FocusName(grid).toStdString();
        EXPECT_EQ(s.SQL(), after);
    }
}
