// Faults the random session at the window found, each in the smallest scene that shows it.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "designer/model/znSelectList.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"

using gridtest::TGridScene;

// A criterion the row's expression cannot take (anything beside an Exists) is refused with a
// message, whether the cell is left with Enter or with Tab; the refusal never leaves the
// grid's key handling as an exception, which no host survives.
TEST(SessionFaults, ACriterionTheRowRefusesIsReportedNotThrown) {
    const char* const statement =
        "Select o.order_id From orders o Where Exists (Select 1 From order_lines l Where "
        "l.order_id = o.order_id)";
    for (const Qt::Key leave : {Qt::Key_Return, Qt::Key_Tab}) {
        SCOPED_TRACE(leave == Qt::Key_Return ? "return" : "tab");
        TGridScene s;
        s.Load(statement);
        ASSERT_NE(s.Grid(), nullptr);
        int row = 0;
        for (int r = 1; r <= s.Grid()->model()->rowCount() && !row; ++r)
            if (s.Cell(sgcExpression, r).startsWith("Exists")) row = r;
        ASSERT_GT(row, 0);
        const std::string before = s.SQL();
        TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcFirstCriterion + 1, row);
        ASSERT_NE(editor, nullptr);
        EXPECT_NO_THROW({
            gui::KeyClicks(editor, "Select");
            gui::KeyClick(editor, leave);
            TGridScene::Settle();
        });
        ASSERT_EQ(s.Errors.size(), 1u);
        EXPECT_TRUE(s.Errors.front().contains("cannot be used with the expression"))
            << s.Errors.front().toStdString();
        EXPECT_EQ(s.SQL(), before);
    }
}
