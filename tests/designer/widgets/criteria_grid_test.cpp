// The criteria grid on the shown control, driven as a user drives it: the headers and the one
// empty row, criteria and cells typed into the real editors and committed with Enter, the
// Output box clicked and toggled with Space, the row menu from the fixed column, and the
// adapter checked by Qt's model tester while edits and loads run through it. Every scenario
// ends with the standing check: the control's SQL parses again and SQLite prepares it on the
// demo database.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "designer/widgets/znQBResources.h"
#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"

namespace {

using gridtest::TGridScene;

TEST(CriteriaGrid, AFreshPartShowsTheHeadersAndOneEmptyRow) {
    TGridScene s;
    // The control's first, empty part: the ten titled columns and the one empty row.
    ASSERT_NE(s.Grid(), nullptr);
    EXPECT_EQ(s.Grid()->model()->columnCount(), 10);
    EXPECT_EQ(s.Grid()->model()->rowCount(), 1);
    EXPECT_EQ(s.Cell(sgcOutput, 1), "-2");
    s.Load("Select customers.name From customers");
    ASSERT_NE(s.Grid(), nullptr);
    QAbstractItemModel* model = s.Grid()->model();
    EXPECT_EQ(model->columnCount(), 10);
    const char* const titles[] = {"Output", "Expression", "Alias", "Sort Type", "Sort Order",
                                  "Group By", "Criteria", "Or...", "Or...", "Or..."};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.Header(i), titles[i]);
    EXPECT_EQ(model->rowCount(), 2) << "the field row and the one empty row";
    EXPECT_EQ(model->index(0, 1).data().toString(), "customers.name");
    EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(model->index(1, 0).data(Qt::CheckStateRole).isValid()) << "no box on the empty row";
    // The widths are minimums, measured for an 8-point font: they hold as much text in the
    // font in use, and grow to fit their titles.
    EXPECT_GE(s.Grid()->columnWidth(0), 40);
    EXPECT_GE(s.Grid()->columnWidth(0),
              s.Grid()->fontMetrics().horizontalAdvance("Output"));
    EXPECT_EQ(s.Grid()->columnWidth(1), ScaledToFont(100, s.Grid()->font()));
    EXPECT_GE(s.Grid()->columnWidth(1), 100);

    // Criteria in five columns make the grid wider, the new columns without a title.
    s.Load("Select name From customers Where name = 'a' Or name = 'b' Or name = 'c' Or "
           "name = 'd' Or name = 'e'");
    ASSERT_NE(s.Grid(), nullptr);
    EXPECT_EQ(s.Grid()->model()->columnCount(), 12);
    EXPECT_EQ(s.Header(10), "");
    EXPECT_EQ(s.Header(11), "");
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_five_or_columns");
}

TEST(CriteriaGrid, TypedCellsBecomeTheStatement) {
    struct Case {
        const char* statement;
        int col, row;
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"Select customers.name From customers", sgcFirstCriterion, 1, "= 'abc'",
         "Select customers.name From customers Where customers.name = 'abc'"},
        {"Select customers.name From customers", sgcFirstCriterion + 1, 1, "= 'x'",
         "Select customers.name From customers Where customers.name = 'x'"},
        {"Select customers.name From customers", sgcAlias, 1, "who",
         "Select customers.name As who From customers"},
        {"Select customers.name From customers", sgcSortType, 1, "Descending",
         "Select customers.name From customers Order By customers.name Desc"},
        // A typed expression is a row, not yet output.
        {"Select customers.name From customers", sgcExpression, 2, "customers.email",
         "Select customers.name From customers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TGridScene s;
        s.Load(c.statement);
        ASSERT_NE(s.Grid(), nullptr);
        s.Type(c.col, c.row, c.typed);
        EXPECT_EQ(s.SQL(), c.expected);
        EXPECT_TRUE(s.Errors.empty()) << s.Errors.front().toStdString();
    }
}

TEST(CriteriaGrid, OutputBoxTogglesByClickAndSpace) {
    TGridScene s;
    s.Load("Select customers.name From customers");
    s.Type(sgcExpression, 2, "customers.email");
    TznQueryBuilderSelectListControl* grid = s.Grid();
    ASSERT_NE(grid, nullptr);
    const QModelIndex box = grid->model()->index(1, 0);
    const QRect cell = grid->visualRect(box);
    // Just outside the centred box nothing happens; inside it the row is output.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(2, 2));
    EXPECT_EQ(s.SQL(), "Select customers.name From customers");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QApplication::processEvents();
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.email From customers");
    grid->setCurrentIndex(grid->model()->index(1, 0));
    gui::KeyClick(grid, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(s.SQL(), "Select customers.name From customers");
    gui::KeyClick(grid, Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.email From customers");
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_output");
    // Typing into the Output column does nothing.
    gui::KeyClicks(grid, "x");
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.email From customers");
}

TEST(CriteriaGrid, TheAdapterKeepsQtsRulesThroughEditsAndLoads) {
    TGridScene s;
    s.Load("Select customers.name From customers");
    ASSERT_NE(s.Grid(), nullptr);
    QAbstractItemModelTester tester(s.Grid()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    s.Type(sgcExpression, 2, "customers.email");
    s.Type(sgcFirstCriterion, 1, "= 'a'");
    s.Load("Select c.name From customers c Where c.name = 'a' Or c.name = 'b' Or c.name = 'c' "
           "Or c.name = 'd' Or c.name = 'e'");
    s.Load("Select customers.name, customers.email, customers.customer_id From customers");
    // Row moves, as the row menu and the fixed column make them.
    s.Control->Guard([&] { s.List().MoveRow(0, 2); });
    s.Control->Guard([&] { s.List().Items(1)->MoveUp(); });
    EXPECT_EQ(s.SQL(), "Select customers.customer_id, customers.email, customers.name From customers");
    s.Load("Select customers.name From customers");
    // Clearing the expression of the last field row removes the row; the editor goes cleanly.
    s.Type(sgcExpression, 1, "");
    EXPECT_EQ(s.Grid()->model()->rowCount(), 1);
}

}  // namespace
