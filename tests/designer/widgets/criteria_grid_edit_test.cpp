// The criteria grid's cell editor as a user works it, on statements over the demo database:
// one table of typed cells (each committed with Enter in the real editor) with the SQL they
// make and, for typed criteria, the rows SQLite returns compared with a hand-written
// statement's; Enter keeping the cell with its text selected, Escape putting the text back,
// keys that reach no editor, the pick lists, the sub-query skeleton, the ellipsis button and
// the editor's menu.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QMenu>
#include <QTreeWidget>

#include "designer/model/znSelectList.h"
#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"

namespace {

using gridtest::DemoRows;
using gridtest::TGridScene;

// The action of a popped-up menu (or of a submenu under it) with the caption.
QAction* MenuAction(QMenu* menu, const QString& caption) {
    if (!menu) return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == caption) return action;
        if (QAction* inner = MenuAction(action->menu(), caption)) return inner;
    }
    return nullptr;
}

TEST(CriteriaGridEditing, TypedCellsMakeTheStatement) {
    struct Case {
        const char* id;
        const char* statement;
        int col, row;
        const char* typed;
        const char* expected;
        const char* handWritten;  // returns what the control's SQL returns; nullptr: none
        bool ordered = false;
    };
    const Case cases[] = {
        {"criterion-integer", "Select customers.name, customers.customer_id + 3 From customers",
         sgcFirstCriterion, 2, "5",
         "Select customers.name, customers.customer_id + 3 From customers "
         "Where customers.customer_id + 3 = 5",
         "SELECT name, customer_id + 3 FROM customers WHERE customer_id = 2"},
        {"criterion-unparsable-text", "Select customers.name From customers", sgcFirstCriterion,
         1, "abc", "Select customers.name From customers Where customers.name = 'abc'",
         "SELECT name FROM customers WHERE 1 = 0"},
        {"criterion-with-percent", "Select customers.name From customers", sgcFirstCriterion, 1,
         "Ada%", "Select customers.name From customers Where customers.name Like 'Ada%'",
         "SELECT 'Ada Brennet'"},
        {"criterion-field-name", "Select orders.order_id From orders", sgcFirstCriterion, 1,
         "customer_id", "Select orders.order_id From orders Where orders.order_id = orders.customer_id",
         "SELECT order_id FROM orders"},
        {"criterion-or-column",
         "Select customers.name From customers Where customers.customer_id = 1",
         sgcFirstCriterion + 1, 2, "3",
         "Select customers.name From customers Where customers.customer_id = 1 Or "
         "customers.customer_id = 3",
         "SELECT name FROM customers WHERE name <> 'Tomas Kell'"},
        {"sort-type-d", "Select customers.name From customers", sgcSortType, 1, "d",
         "Select customers.name From customers Order By customers.name Desc",
         "SELECT name FROM customers ORDER BY 1 DESC", true},
        {"sort-order-0-first",
         "Select customers.name, customers.email From customers Order By customers.name, "
         "customers.email",
         sgcSortOrder, 2, "0",
         "Select customers.name, customers.email From customers Order By customers.email, "
         "customers.name",
         nullptr},
        {"sort-order-99-last",
         "Select customers.name, customers.email From customers Order By customers.name, "
         "customers.email",
         sgcSortOrder, 1, "99",
         "Select customers.name, customers.email From customers Order By customers.email, "
         "customers.name",
         nullptr},
        {"grouping-sum", "Select order_lines.quantity From order_lines", sgcGrouping, 1, "Sum",
         "Select Sum(order_lines.quantity) From order_lines", "SELECT 7"},
        {"grouping-expression", "Select Sum(order_lines.quantity) From order_lines", sgcGrouping,
         1, "Expression", "Select order_lines.quantity From order_lines", nullptr},
        {"alias-with-blank", "Select customers.name From customers", sgcAlias, 1, "full name",
         "Select customers.name As \"full name\" From customers", nullptr},
        {"expression-cleared-in-the-middle",
         "Select customers.name, customers.email, customers.customer_id From customers",
         sgcExpression, 2, "", "Select customers.name, customers.customer_id From customers",
         nullptr},
        {"last-expression-cleared", "Select customers.name, customers.email From customers",
         sgcExpression, 2, "", "Select customers.name From customers", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        s.Load(c.statement);
        ASSERT_NE(s.Grid(), nullptr);
        const int rowsBefore = s.Grid()->model()->rowCount();
        s.Type(c.col, c.row, c.typed);
        EXPECT_EQ(s.SQL(), c.expected);
        EXPECT_TRUE(s.Errors.empty()) << s.Errors.front().toStdString();
        if (c.handWritten) {
            EXPECT_EQ(DemoRows(s.SQL(), c.ordered), DemoRows(c.handWritten, c.ordered));
        }
        const std::string id = c.id;
        if (id == "expression-cleared-in-the-middle") {
            EXPECT_EQ(s.Grid()->model()->rowCount(), rowsBefore) << "the emptied row stays";
            EXPECT_EQ(s.Cell(sgcExpression, 2), "");
            EXPECT_EQ(s.Cell(sgcOutput, 2), "-2");
        }
        if (id == "last-expression-cleared") {
            // The row went with the editor that emptied it; the grid ends with one empty row.
            EXPECT_EQ(s.Grid()->model()->rowCount(), rowsBefore - 1);
            EXPECT_EQ(s.Cell(sgcExpression, 2), "");
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(!focus || !focus->isHidden());
        }
    }
}

TEST(CriteriaGridEditing, EnterKeepsTheCellWithItsTextSelectedAndEscapeRestores) {
    TGridScene s;
    s.Control->GetTreeOptions().SetTreeVisible(true);
    s.Load("Select customers.name, customers.email From customers");
    const int rebuilds = s.Control->GetTreeRebuildCount();
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcFirstCriterion, 1);
    ASSERT_NE(editor, nullptr);
    gui::KeyClicks(editor, "abc");
    gui::KeyClick(editor, Qt::Key_Return);
    s.Settle();
    // The change went through the model, its notification and the tree's rebuild; the editor
    // is the same one, on the same cell, with the model's text all selected.
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.email From customers Where "
                       "customers.name = 'abc'");
    EXPECT_GT(s.Control->GetTreeRebuildCount(), rebuilds);
    EXPECT_EQ(s.Grid()->GetEditor(), editor);
    EXPECT_EQ(s.Grid()->currentIndex(), s.Grid()->model()->index(0, sgcFirstCriterion - 1));
    EXPECT_EQ(editor->text(), "= 'abc'");
    EXPECT_EQ(editor->selectedText(), "= 'abc'");
    EXPECT_TRUE(editor->hasFocus());
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_enter_keeps_cell");

    // Escape puts the cell's text back; nothing is committed. (F2 puts the caret at the end:
    // End with all of the text selected goes on to the grid's last column.)
    gui::KeyClick(editor, Qt::Key_F2);
    gui::KeyClicks(editor, " or something");
    gui::KeyClick(editor, Qt::Key_Escape);
    s.Settle();
    EXPECT_EQ(s.Grid()->GetEditor(), editor);
    EXPECT_EQ(editor->text(), "= 'abc'");
    EXPECT_EQ(editor->selectedText(), "= 'abc'");
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.email From customers Where "
                       "customers.name = 'abc'");

    // A pick-list cell behaves the same: Enter commits, the cell stays.
    TznQueryBuilderSelectListInplaceEdit* sort = s.Click(sgcSortType, 2);
    ASSERT_NE(sort, nullptr);
    ASSERT_NE(sort->GetPickList(), nullptr);
    gui::KeyClicks(sort, "Ascending");
    gui::KeyClick(sort, Qt::Key_Enter, Qt::KeypadModifier);
    s.Settle();
    EXPECT_EQ(s.Grid()->GetEditor(), sort);
    EXPECT_EQ(sort->selectedText(), "Ascending");
    EXPECT_EQ(s.SQL(), "Select customers.name, customers.email From customers Where "
                       "customers.name = 'abc' Order By customers.email");
}

TEST(CriteriaGridEditing, KeysReachOnlyEditableCells) {
    // Output never takes text, Alias not where the row cannot carry one, criteria not on the
    // empty row: the editor stays hidden and the statement unchanged.
    struct Case {
        const char* id;
        int col, row;
    };
    const Case cases[] = {
        {"output", sgcOutput, 1},
        {"alias-of-star", sgcAlias, 1},
        {"criteria-of-star", sgcFirstCriterion, 1},
        {"criteria-of-empty-row", sgcFirstCriterion, 2},
        {"sort-of-empty-row", sgcSortType, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        s.Load("Select * From customers");
        // A click on the Output box ticks it or clears it; the keys after it change nothing.
        EXPECT_EQ(s.Click(c.col, c.row), nullptr);
        const std::string before = s.SQL();
        gui::KeyClicks(s.Grid(), "xyz");
        s.Settle();
        EXPECT_EQ(s.Grid()->GetEditor(), nullptr);
        EXPECT_EQ(s.SQL(), before);
    }
}

TEST(CriteriaGridEditing, LogicalRowsShowADisabledBoxThatIgnoresClickAndSpace) {
    TGridScene s;
    s.Load("Select customers.name From customers");
    s.Type(sgcExpression, 2, "customers.customer_id > 1");
    EXPECT_EQ(s.Cell(sgcOutput, 2), "-1");
    const std::string before = s.SQL();
    TznQueryBuilderSelectListControl* grid = s.Grid();
    // The disabled cell does not even become current, so Space never reaches it either.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, s.CellCenter(sgcOutput, 2));
    s.Settle();
    EXPECT_NE(grid->currentIndex(), grid->model()->index(1, sgcOutput - 1));
    EXPECT_EQ(s.Cell(sgcOutput, 2), "-1");
    EXPECT_EQ(s.SQL(), before);
    EXPECT_TRUE(s.Errors.empty());
    // Its criteria cells offer TRUE and FALSE.
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcFirstCriterion, 2);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->GetPickList(), nullptr);
    editor->GetPickList()->showPopup();
    QStringList items;
    for (int i = 0; i < editor->GetPickList()->count(); ++i)
        items << editor->GetPickList()->itemText(i);
    editor->GetPickList()->hidePopup();
    EXPECT_EQ(items, QStringList({"=TRUE", "=FALSE"}));
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_logical_row");
}

// The items a cell's pick list shows once the user drops it down (Alt+Down).
QStringList DroppedItems(TGridScene& s, int col, int row) {
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(col, row);
    QComboBox* box = editor ? editor->GetPickList() : nullptr;
    if (!box) return {"<no pick list>"};
    gui::KeyClick(editor, Qt::Key_Down, Qt::AltModifier);
    s.Settle();
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    if (!box->view()->isVisible()) items << "<closed>";
    box->hidePopup();
    return items;
}

TEST(CriteriaGridEditing, PickListsOfferWhatTheModelAllows) {
    TGridScene s;
    s.Load("Select o.order_id From orders o, (Select customers.customer_id From customers) d "
           "Order By o.order_id");
    // A derived table left without a name (the text cannot say so: the parser wants one).
    TznDatasource* derived = s.List().GetDatasources().at(1);
    s.Control->Guard([&] { derived->SetAlias(""); });
    s.Settle();
    // Fields of the aliased table; nothing from the derived table that has no name.
    EXPECT_EQ(DroppedItems(s, sgcExpression, 2),
              QStringList({"*", "o.*", "o.order_id", "o.customer_id", "o.ordered_on"}));
    EXPECT_EQ(DroppedItems(s, sgcSortType, 1), QStringList({"", "Ascending", "Descending"}));
    // A sorted row picks among the sorted places; a row without sort type may also go last.
    EXPECT_EQ(DroppedItems(s, sgcSortOrder, 1), QStringList({"1"}));
    s.Type(sgcExpression, 2, "o.customer_id");
    EXPECT_EQ(DroppedItems(s, sgcSortOrder, 2), QStringList({"1", "2"}));
    EXPECT_EQ(DroppedItems(s, sgcGrouping, 2).first(), "Expression");
    // The list is asked again each time: a second sorted row is offered as a place.
    s.Type(sgcSortType, 2, "Ascending");
    EXPECT_EQ(DroppedItems(s, sgcSortOrder, 1), QStringList({"1", "2"}));
    EXPECT_TRUE(s.Errors.empty());
    s.Control->Guard([&] { derived->SetAlias("d"); });
}

// A dialect that writes no name.* items.
class TNoAllColumnsSyntax : public TznSQL92SyntaxProvider {
public:
    bool SupportsAllColumnsItems() const override { return false; }
};

TEST(CriteriaGridEditing, TheExpressionListOffersNameStarOnlyWhereTheDialectHasIt) {
    TNoAllColumnsSyntax syntax;
    TGridScene s;
    s.Control->SetSyntaxProvider(&syntax);
    s.Load("Select o.order_id From orders o");
    EXPECT_EQ(DroppedItems(s, sgcExpression, 2),
              QStringList({"*", "o.order_id", "o.customer_id", "o.ordered_on"}));
    s.Control->SetSyntaxProvider(&s.Syntax);
    s.Load("Select o.order_id From orders o");
}

TEST(CriteriaGridEditing, InsertSubQueryPutsTheSkeletonAtTheSelection) {
    struct Case {
        const char* id;
        int col;
        const char* text;
        int selStart, selLength;
        const char* result;
        int insertedAt;
        const char* inserted;
    };
    const Case cases[] = {
        {"expression-empty", sgcExpression, "", 0, 0, "(SELECT FROM)", 0, "(SELECT FROM)"},
        {"criteria-empty", sgcFirstCriterion, "", 0, 0, "IN (SELECT FROM)", 0,
         "IN (SELECT FROM)"},
        {"between-brackets", sgcFirstCriterion, "IN ()", 4, 0, "IN (SELECT FROM)", 4,
         "SELECT FROM"},
        {"selection-between-brackets", sgcExpression, "(x)", 1, 1, "(SELECT FROM)", 1,
         "SELECT FROM"},
        {"after-text", sgcFirstCriterion, "= ", 2, 0, "= (SELECT FROM)", 2, "(SELECT FROM)"},
        {"replaces-selection", sgcExpression, "1 + 2", 4, 1, "1 + (SELECT FROM)", 4,
         "(SELECT FROM)"},
        {"bracket-only-before", sgcExpression, "(", 1, 0, "((SELECT FROM)", 1, "(SELECT FROM)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        s.Load("Select customers.name From customers");
        TznQueryBuilderSelectListInplaceEdit* editor = s.Click(c.col, 1);
        ASSERT_NE(editor, nullptr);
        editor->setText(c.text);
        editor->setSelection(c.selStart, c.selLength);
        if (c.selLength == 0) editor->setCursorPosition(c.selStart);
        // Through the editor's menu, as the user picks it.
        gui::RightClick(editor, QPoint(5, 5));
        QMenu* menu = s.Control->GetServices().GetLastMenu();
        QAction* insert = MenuAction(menu, "Insert SubQuery");
        ASSERT_NE(insert, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(insert).center());
        EXPECT_EQ(editor->text(), c.result);
        EXPECT_EQ(editor->selectionStart(), c.insertedAt);
        EXPECT_EQ(editor->selectedText(), c.inserted);
        // Back to the cell's text, so the statement stays whole.
        gui::KeyClick(editor, Qt::Key_Escape);
    }
}

TEST(CriteriaGridEditing, ACommittedSkeletonIsASubQueryWithItsOwnTab) {
    TGridScene s;
    // The skeleton is an empty statement until the user fills its tab: only the parse holds.
    s.CheckOnEnd = false;
    s.Load("Select customers.name From customers");
    const int tabs = s.Control->GetPageControl()->count();
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcFirstCriterion, 1);
    ASSERT_NE(editor, nullptr);
    editor->InsertSubQuery();
    gui::KeyClick(editor, Qt::Key_Return);
    s.Settle();
    EXPECT_EQ(s.SQL(),
              "Select customers.name From customers Where customers.name In (Select From )");
    EXPECT_EQ(s.Control->GetPageControl()->count(), tabs + 1);
    EXPECT_EQ(s.Control->GetSubQueries().size(), 2u);
    EXPECT_NO_THROW(s.Syntax.ParseSelectStatement(s.SQL()));
    // The cell now holds a sub-query: its editor carries the ellipsis button.
    TznQueryBuilderSelectListInplaceEdit* again = s.Click(sgcFirstCriterion, 1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetEditStyle(), TznEditStyle::Ellipsis);
}

TEST(CriteriaGridEditing, TheEllipsisOpensTheCellsSubQuery) {
    TGridScene s;
    s.Load("Select customers.name From customers Where customers.customer_id In "
           "(Select orders.customer_id From orders)");
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcFirstCriterion, 2);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->GetEditButton(), nullptr);
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_ellipsis");
    QTest::mouseClick(editor->GetEditButton(), Qt::LeftButton);
    s.Settle();
    ASSERT_NE(s.Control->GetActiveSubQuery(), s.Control->GetMainQuery());
    EXPECT_EQ(s.Control->GetActiveSubQuery(), s.Control->GetSubQueries().at(1));
}

TEST(CriteriaGridEditing, TheEllipsisOfTwoSubQueriesShowsTheirMenuAtTheButton) {
    TGridScene s(QSize(700, 500));
    s.Load("Select (Select Count(*) From orders) + (Select Count(*) From customers) "
           "From customers");
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcExpression, 1);
    ASSERT_NE(editor, nullptr);
    QToolButton* button = editor->GetEditButton();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    s.Settle();
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(s.Control->GetActiveSubQuery(), s.Control->GetMainQuery());
    QStringList captions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) captions << a->text();
    ASSERT_EQ(captions.size(), 3) << captions.join("|").toStdString();
    EXPECT_TRUE(captions[0].startsWith("Select Count(*) From orde")) << captions[0].toStdString();
    EXPECT_TRUE(captions[1].startsWith("Select Count(*) From cust")) << captions[1].toStdString();
    EXPECT_EQ(captions[2], "About Tessaly...");
    EXPECT_EQ(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
    SaveScreenshot(s.Window.grab().toImage(), "criteria_grid_subquery_menu");
    menu->actions().at(1)->trigger();
    s.Settle();
    EXPECT_EQ(s.Control->GetActiveSubQuery(), s.Control->GetSubQueries().at(2));
}

TEST(CriteriaGridEditing, TheEditorsMenuOnExpressionAndCriteriaOnly) {
    TGridScene s;
    s.Load("Select customers.name From customers");
    TznQueryBuilderSelectListControl* grid = s.Grid();
    QApplication::clipboard()->clear();
    // A right press on a cell makes it current and opens the editor's menu there.
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, s.CellCenter(sgcExpression, 1));
    s.Settle();
    TznQueryBuilderSelectListInplaceEdit* editor = grid->GetEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GridCol(), sgcExpression);
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QStringList top;
    for (QAction* a : menu->actions()) top << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(top, QStringList({"Insert SubQuery", "Edit", "-", "About Tessaly..."}));
    QMenu* edit = MenuAction(menu, "Edit")->menu();
    ASSERT_NE(edit, nullptr);
    QStringList inner;
    for (QAction* a : edit->actions()) inner << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(inner, QStringList({"Cut", "Copy", "Paste", "-", "Select All"}));
    // The editor opened with its text selected: Cut and Copy on; nothing to paste yet.
    EXPECT_TRUE(MenuAction(menu, "Cut")->isEnabled());
    EXPECT_TRUE(MenuAction(menu, "Copy")->isEnabled());
    EXPECT_FALSE(MenuAction(menu, "Paste")->isEnabled());
    MenuAction(menu, "Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "customers.name");
    menu->close();
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, s.CellCenter(sgcExpression, 1));

    // Without a selection Cut and Copy are off; with text on the clipboard Paste is on.
    editor->deselect();
    gui::RightClick(editor, QPoint(4, 4));
    menu = s.Control->GetServices().GetLastMenu();
    EXPECT_FALSE(MenuAction(menu, "Cut")->isEnabled());
    EXPECT_FALSE(MenuAction(menu, "Copy")->isEnabled());
    EXPECT_TRUE(MenuAction(menu, "Paste")->isEnabled());
    MenuAction(menu, "Select All")->trigger();
    EXPECT_EQ(editor->selectedText(), "customers.name");
    menu->close();

    // Alias has no menu of the designer: the line edit's own appears.
    s.Settle();
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, s.CellCenter(sgcAlias, 1));
    s.Settle();
    ASSERT_NE(grid->GetEditor(), nullptr);
    EXPECT_EQ(grid->GetEditor()->GridCol(), sgcAlias);
    EXPECT_EQ(s.Control->GetServices().GetLastMenu(), nullptr);
    auto* own = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(MenuAction(own, "Insert SubQuery"), nullptr);
    own->close();
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, s.CellCenter(sgcAlias, 1));
}

}  // namespace
