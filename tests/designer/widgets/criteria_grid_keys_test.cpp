// The criteria grid on the keyboard, keys typed into the window: which keys move the current
// cell and which stay with the cell editor's caret, so that what is typed next lands in the
// cell the user sees as current. One table of start cells, caret states and keys; then a
// session done with the keyboard alone.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QVBoxLayout>
#include <vector>

#include "designer/model/znSelectList.h"
#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"

namespace {

using gridtest::TGridScene;

// Row 1 a name, row 2 an id with the alias "cn", row 3 the empty last row.
const char* const TwoRows = "Select c.name, c.customer_id As cn From customers c";

// The caret in the editor before the key: as the cell opened (all of the text selected), or
// moved there with the keyboard.
enum class TCaret { All, End, Middle, Start };

// What the editor of the current cell shows after the key.
struct TEditorState {
    bool Open;
    bool AllSelected;
    int Caret;  // when nothing is selected
};

void PutCaret(TznQueryBuilderSelectListInplaceEdit* editor, TCaret caret) {
    if (caret == TCaret::All) return;
    // F2 takes the selection off and puts the caret at the end.
    gui::KeyClick(editor, Qt::Key_F2);
    if (caret == TCaret::Middle) gui::KeyClick(editor, Qt::Key_Left);
    if (caret == TCaret::Start) gui::KeyClick(editor, Qt::Key_Home);
}

TEditorState StateOf(TznQueryBuilderSelectListInplaceEdit* editor) {
    if (!editor) return {false, false, -1};
    // An empty text counts as all selected: typing replaces all of it.
    const bool all = editor->text().isEmpty() ||
                     (editor->hasSelectedText() && editor->selectionStart() == 0 &&
                      editor->selectedText() == editor->text());
    return {true, all, editor->hasSelectedText() ? -1 : editor->cursorPosition()};
}

}  // namespace

TEST(CriteriaGridKeys, EachKeyMovesTheCellOrTheCaretAndTypedTextLandsInTheCurrentCell) {
    struct Case {
        const char* id;
        int col, row;  // the start cell, opened by a click
        TCaret caret;
        Qt::Key key;
        int toCol, toRow;  // the current cell after the key
        TEditorState editor;
        const char* typed;      // then typed there and committed with Enter; nullptr: nothing
        const char* cellAfter;  // the text of the current cell after that
    };
    const int alias = sgcAlias, expr = sgcExpression, sortType = sgcAlias + 1,
              crit = sgcFirstCriterion;
    // clang-format off
    const Case cases[] = {
        // Left and Right leave the cell at the caret's end of the text, or with all selected.
        {"right-all", alias, 2, TCaret::All, Qt::Key_Right,
         sortType, 2, {true, true, -1}, "Descending", "Descending"},
        {"right-at-end", alias, 2, TCaret::End, Qt::Key_Right,
         sortType, 2, {true, true, -1}, nullptr, ""},
        {"right-in-middle", alias, 2, TCaret::Middle, Qt::Key_Right,
         alias, 2, {true, false, 2}, "z", "cnz"},
        {"right-at-start", alias, 2, TCaret::Start, Qt::Key_Right,
         alias, 2, {true, false, 1}, "z", "czn"},
        {"left-all", alias, 2, TCaret::All, Qt::Key_Left,
         expr, 2, {true, true, -1}, "c.email", "c.email"},
        {"left-at-start", alias, 2, TCaret::Start, Qt::Key_Left,
         expr, 2, {true, true, -1}, nullptr, "c.customer_id"},
        {"left-in-middle", alias, 2, TCaret::Middle, Qt::Key_Left,
         alias, 2, {true, false, 0}, "z", "zcn"},
        {"left-at-end", alias, 2, TCaret::End, Qt::Key_Left,
         alias, 2, {true, false, 1}, "z", "czn"},
        // Home and End likewise: to the first and last column of the row.
        {"home-all", alias, 2, TCaret::All, Qt::Key_Home,
         sgcOutput, 2, {false, false, -1}, nullptr, "1"},
        {"home-in-middle", alias, 2, TCaret::Middle, Qt::Key_Home,
         alias, 2, {true, false, 0}, "z", "zcn"},
        {"end-all", expr, 1, TCaret::All, Qt::Key_End,
         crit + 3, 1, {true, true, -1}, "like 'A%'", "Like 'A%'"},
        {"end-in-middle", alias, 2, TCaret::Middle, Qt::Key_End,
         alias, 2, {true, false, 2}, "z", "cnz"},
        // Up and Down move whatever the caret.
        {"up-all", alias, 2, TCaret::All, Qt::Key_Up,
         alias, 1, {true, true, -1}, "nm", "nm"},
        {"up-in-middle", alias, 2, TCaret::Middle, Qt::Key_Up,
         alias, 1, {true, true, -1}, "nm", "nm"},
        {"down-at-start", expr, 1, TCaret::Start, Qt::Key_Down,
         expr, 2, {true, true, -1}, "c.email", "c.email"},
        {"down-to-last-row", alias, 2, TCaret::End, Qt::Key_Down,
         alias, 3, {false, false, -1}, nullptr, ""},
        // A pick list's Up and Down move the cell too, not the pick list's choice.
        {"up-from-a-pick-list", sortType, 2, TCaret::All, Qt::Key_Up,
         sortType, 1, {true, true, -1}, "Ascending", "Ascending"},
        // Tab leaves the grid for the window's next control: the cell stays current, closed.
        {"tab", alias, 2, TCaret::Middle, Qt::Key_Tab,
         alias, 2, {false, false, -1}, nullptr, "cn"},
        // Enter commits and keeps the cell, Escape puts the text back, F2 ends the selection.
        {"enter", alias, 2, TCaret::All, Qt::Key_Return,
         alias, 2, {true, true, -1}, "nm", "nm"},
        {"escape", alias, 2, TCaret::Middle, Qt::Key_Escape,
         alias, 2, {true, true, -1}, nullptr, "cn"},
        {"f2", alias, 2, TCaret::All, Qt::Key_F2,
         alias, 2, {true, false, 2}, "z", "cnz"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        s.Load(TwoRows);
        TznQueryBuilderSelectListInplaceEdit* editor = s.Click(c.col, c.row);
        ASSERT_NE(editor, nullptr);
        PutCaret(editor, c.caret);
        if (c.key == Qt::Key_Escape) gui::KeyClicks(editor, "zz");
        gui::KeyClick(editor, c.key);
        s.Settle();
        TznQueryBuilderSelectListControl* grid = s.Grid();
        const QModelIndex current = grid->currentIndex();
        EXPECT_EQ(current.column() + 1, c.toCol);
        EXPECT_EQ(current.row() + 1, c.toRow);
        TznQueryBuilderSelectListInplaceEdit* now = grid->GetEditor();
        const TEditorState state = StateOf(now);
        EXPECT_EQ(state.Open, c.editor.Open);
        if (now) {
            EXPECT_TRUE(gui::HasKeyboard(now)) << gui::FocusName(now).toStdString();
            EXPECT_EQ(now->GridCol(), c.toCol);
            EXPECT_EQ(now->GridRow(), c.toRow);
            EXPECT_EQ(state.AllSelected, c.editor.AllSelected) << now->text().toStdString();
            if (!c.editor.AllSelected) {
                EXPECT_EQ(state.Caret, c.editor.Caret);
            }
        }
        if (c.typed) {
            ASSERT_NE(now, nullptr);
            gui::KeyClicks(now, c.typed);
            gui::KeyClick(now, Qt::Key_Return);
            s.Settle();
        }
        EXPECT_EQ(s.Cell(c.toCol, c.toRow).toStdString(), c.cellAfter);
        // The start cell keeps its text unless it is the cell typed into.
        if (c.toCol != c.col || c.toRow != c.row) {
            const TznSelectItem* start = s.List().Items(c.row - 1);
            if (c.col == alias) {
                EXPECT_EQ(start->GetAliasText(), c.row == 2 ? "cn" : "");
            }
            if (c.col == expr) {
                EXPECT_EQ(start->GetExpressionText(), c.row == 2 ? "c.customer_id" : "c.name");
            }
        }
    }
}

// A user's walk: from the alias cell up a row and four cells right, to the first criteria cell
// of the name's row, where the typed criterion belongs.
TEST(CriteriaGridKeys, ArrowsWalkToTheCriteriaCellTheUserAimsAt) {
    TGridScene s;
    s.Load(TwoRows);
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcAlias, 2);
    ASSERT_NE(editor, nullptr);
    gui::KeyClick(editor, Qt::Key_Up);
    s.Settle();
    for (int i = 0; i < 4; ++i) {
        gui::KeyClick(s.Grid(), Qt::Key_Right);
        s.Settle();
    }
    TznQueryBuilderSelectListInplaceEdit* criteria = s.Grid()->GetEditor();
    ASSERT_NE(criteria, nullptr);
    EXPECT_EQ(criteria->GridCol(), sgcFirstCriterion);
    EXPECT_EQ(criteria->GridRow(), 1);
    gui::KeyClicks(criteria, "like 'A%'");
    gui::KeyClick(criteria, Qt::Key_Return);
    s.Settle();
    EXPECT_EQ(s.SQL(),
              "Select c.name, c.customer_id As cn From customers c Where c.name Like 'A%'");
}

// No mouse at all: the keyboard comes into the grid with Tab from a field beside the control,
// walks to the alias cell, types an alias and a criterion, and takes a row out of the output.
TEST(CriteriaGridKeys, AStatementIsEditedWithTheKeyboardAlone) {
    TGridScene s;
    auto* before = new QLineEdit(&s.Window);
    before->setObjectName("fieldBefore");
    s.Window.layout()->addWidget(before);
    QWidget::setTabOrder(before, s.Control);
    s.Load(TwoRows);
    before->setFocus(Qt::OtherFocusReason);
    s.Settle();
    TznQueryBuilderSelectListControl* grid = s.Grid();
    // Tab through the control's parts until the grid has the keyboard.
    for (int i = 0; i < 30 && !gui::HasKeyboard(grid); ++i) {
        gui::WindowKeyClick(&s.Window, Qt::Key_Tab);
        s.Settle();
    }
    ASSERT_TRUE(gui::HasKeyboard(grid)) << gui::FocusName(grid).toStdString();
    // Home and Up as far as they go: the first row's first cell, whatever was current.
    for (int i = 0; i < 3; ++i) {
        gui::WindowKeyClick(&s.Window, Qt::Key_Up);
        gui::WindowKeyClick(&s.Window, Qt::Key_Home);
        s.Settle();
    }
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(grid->currentIndex().column() + 1, sgcOutput);
    // Right twice: the alias of the name's row; the name gets one.
    gui::WindowKeyClick(&s.Window, Qt::Key_Right);
    gui::WindowKeyClick(&s.Window, Qt::Key_Right);
    s.Settle();
    ASSERT_NE(grid->GetEditor(), nullptr);
    gui::KeyClicks(grid->GetEditor(), "who");
    // Right leaves at the end of the text: four cells on is the criteria cell.
    for (int i = 0; i < 4; ++i) {
        gui::WindowKeyClick(&s.Window, Qt::Key_Right);
        s.Settle();
    }
    ASSERT_NE(grid->GetEditor(), nullptr);
    EXPECT_EQ(grid->GetEditor()->GridCol(), sgcFirstCriterion);
    gui::KeyClicks(grid->GetEditor(), "like 'B%'\n");
    s.Settle();
    // Down to the id's row, Space there on the Output column takes it out.
    gui::WindowKeyClick(&s.Window, Qt::Key_Down);
    gui::WindowKeyClick(&s.Window, Qt::Key_Home);
    s.Settle();
    gui::WindowKeyClick(&s.Window, Qt::Key_Space);
    s.Settle();
    EXPECT_EQ(s.SQL(), "Select c.name As who From customers c Where c.name Like 'B%'");
}
