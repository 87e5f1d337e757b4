// Faults the random session at the window found, each in the smallest scene that shows it.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>
#include <string>

#include "designer/model/znSelectList.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"
#include "tests/designer/widgets/demo_window_scene.h"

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

// A cell left open by a click on another tab is committed as the page switches. When the
// commit frees the query of the tab clicked (the expression that held it is cleared), the
// switch goes on to a tab that stays; the page that went was shown by the switch after it was
// freed.
TEST(SessionFaults, ACommitThatFreesTheQueryOfTheTabClickedLeavesTheTabsSound) {
    TGridScene s;
    s.Load(
        "Select o.order_id From orders o Where Exists (Select 1 From order_lines l Where "
        "l.order_id = o.order_id)");
    ASSERT_NE(s.Grid(), nullptr);
    int row = 0;
    for (int r = 1; r <= s.Grid()->model()->rowCount() && !row; ++r)
        if (s.Cell(sgcExpression, r).startsWith("Exists")) row = r;
    ASSERT_GT(row, 0);
    TznQueryBuiderPageControl* pages = s.Control->GetPageControl();
    ASSERT_EQ(pages->count(), 2);
    // The expression emptied in its editor, which stays open.
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcExpression, row);
    ASSERT_NE(editor, nullptr);
    gui::KeyClick(editor, Qt::Key_A, Qt::ControlModifier);
    gui::KeyClick(editor, Qt::Key_Delete);
    QTabBar* bar = pages->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    TGridScene::Settle();
    EXPECT_EQ(pages->count(), 1);
    ASSERT_NE(pages->SheetAt(pages->currentIndex()), nullptr);
    EXPECT_EQ(pages->SheetAt(pages->currentIndex())->GetSubQuery(), s.Control->GetMainQuery());
    EXPECT_EQ(s.SQL(), "Select o.order_id From orders o");
    EXPECT_TRUE(s.Errors.empty());
}

#ifdef TESSALY_DEMO_DATABASE

// A derived table inside a derived table, the inner one's tab shown and the outer one's never:
// loading another statement frees the outer query's controls, and the inner tab that goes
// makes the outer tab current. The outer part's panel, made for that, made its windows again
// while its controls were being destroyed; the window left behind outlived its design area
// (under the sanitizers: a read of the freed area).
// Counts the datasource windows shown for the first time (each is polished once, as it shows).
struct TWindowsShown : QObject {
    int Count = 0;
    TWindowsShown() { qApp->installEventFilter(this); }
    ~TWindowsShown() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish &&
            qobject_cast<TznQueryBuilderDataSourceControl*>(watched))
            ++Count;
        return false;
    }
};

TEST(SessionFaults, ATabThatBecomesCurrentWhileItsQueryGoesMakesNothing) {
    TDemoWindowScene s;
    s.Load("Select y.name From (Select x.name From (Select c.name From customers c) x) y");
    TznSubQuery* outer = s.Main()->GetSubQuery(0);
    ASSERT_EQ(outer->GetSubQueryCount(), 1);
    TznSubQuery* inner = outer->GetSubQuery(0);
    s.ShowTab(inner);
    ASSERT_EQ(s.Control->GetActiveSubQuery(), inner);
    ASSERT_EQ(s.WorkArea()->Windows().size(), 1u);
    // The outer query's tab was never shown: its panel waits to be made.
    {
        TWindowsShown shown;
        s.Load("Select o.order_id From orders o");
        // Only the new statement's windows were made.
        int windows = 0;
        for (TznQueryBuilderWorkArea* area : s.Window.findChildren<TznQueryBuilderWorkArea*>())
            windows += int(area->Windows().size());
        EXPECT_EQ(shown.Count, windows);
    }
    EXPECT_EQ(s.ParseError(), "");
    EXPECT_TRUE(s.Errors.empty());
}

#endif  // TESSALY_DEMO_DATABASE
