// Where the keyboard goes in the designer, as a person who uses it meets it: a menu walked with
// the arrow keys acts on what opened it and gives the keyboard back; a cell is edited again
// after Tab left it. Input goes through the window, offscreen and on a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <functional>

#include "gui_input.h"
#include "tests/designer/widgets/criteria_grid_scene.h"

using gridtest::TGridScene;

namespace {

const char* const TwoTables =
    "select c.name as customer, o.ordered_on from customers c "
    "inner join orders o on o.customer_id = c.customer_id";

QMenu* OpenMenu() {
    TGridScene::Settle();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Walks the open menu (and the submenus on the way) with the arrow keys to the item with the
// caption, and presses Enter on it.
bool PickByArrows(const std::vector<QString>& path) {
    for (const QString& caption : path) {
        QMenu* menu = OpenMenu();
        if (!menu) return false;
        bool found = false;
        for (int i = 0; i < 20 && !found; ++i) {
            gui::KeyClick(menu, Qt::Key_Down);
            found = menu->activeAction() && menu->activeAction()->text() == caption;
        }
        if (!found) {
            ADD_FAILURE() << "no item " << caption.toStdString();
            return false;
        }
        gui::KeyClick(menu, caption == path.back() ? Qt::Key_Return : Qt::Key_Right);
    }
    TGridScene::Settle();
    return true;
}

}  // namespace

// The editor's menu from the keyboard, walked with the arrows: its command acts on the editor,
// which stays open, with the keyboard.
TEST(KeyboardFocus, ACellEditorsMenuWalkedWithArrowsActsOnTheEditor) {
    struct TCase {
        const char* id;
        int column;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::vector<QString> path;
        QString text, selected;
    } const cases[] = {
        {"criterion-menu-key", sgcFirstCriterion, Qt::Key_Menu, {}, {"Insert SubQuery"},
         "IN (SELECT FROM)", "IN (SELECT FROM)"},
        {"criterion-shift-f10", sgcFirstCriterion, Qt::Key_F10, Qt::ShiftModifier,
         {"Insert SubQuery"}, "IN (SELECT FROM)", "IN (SELECT FROM)"},
        {"expression-select-all", sgcExpression, Qt::Key_Menu, {}, {"Edit", "Select All"},
         "c.name", "c.name"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        s.Load(TwoTables);
        TznQueryBuilderSelectListInplaceEdit* editor = s.Click(c.column, 1);
        ASSERT_NE(editor, nullptr);
        editor->deselect();
        const std::string before = s.SQL();
        gui::KeyClick(editor, c.key, c.mods);
        ASSERT_NE(OpenMenu(), nullptr);
        ASSERT_TRUE(PickByArrows(c.path));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_EQ(s.Grid()->GetEditor(), editor) << "the editor went";
        EXPECT_TRUE(gui::HasKeyboard(editor)) << gui::FocusName(editor).toStdString();
        EXPECT_EQ(editor->text(), c.text);
        EXPECT_EQ(editor->selectedText(), c.selected);
        EXPECT_EQ(s.SQL(), before) << "nothing committed yet";
        s.CheckOnEnd = false;
    }
}

// The row's menu, opened on the fixed column while a cell editor is open and walked with the
// arrows: Remove Item removes the row and leaves the keyboard with the grid, on the row that
// took its place, whose cell shows its editor.
TEST(KeyboardFocus, RemovingTheEditedRowByTheRowMenuLeavesTheKeyboardWithTheGrid) {
    TGridScene s;
    s.Load(TwoTables);
    TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcAlias, 1);
    ASSERT_NE(editor, nullptr);
    QHeaderView* header = s.Grid()->verticalHeader();
    gui::RightClick(header->viewport(),
                    QPoint(header->width() / 2, header->sectionViewportPosition(0) + 4));
    ASSERT_NE(OpenMenu(), nullptr);
    ASSERT_TRUE(PickByArrows({"Remove Item"}));
    EXPECT_EQ(s.SQL(), "Select o.ordered_on From customers c Inner Join orders o On "
                       "o.customer_id = c.customer_id");
    EXPECT_TRUE(gui::HasKeyboard(s.Grid())) << gui::FocusName(s.Grid()).toStdString();
    ASSERT_NE(s.Grid()->GetEditor(), nullptr);
    EXPECT_TRUE(gui::HasKeyboard(s.Grid()->GetEditor()));
    EXPECT_EQ(s.Grid()->currentIndex().row(), 0);
}

// The keyboard leaves the grid with an editor open (Tab, Shift+Tab, a click on another
// field); a click on the same cell opens its editor again at once.
TEST(KeyboardFocus, ACellIsEditedAgainAfterTheKeyboardLeftIt) {
    TGridScene s;
    auto* after = new QLineEdit(&s.Window);
    after->setObjectName("after");
    s.Window.layout()->addWidget(after);
    s.Load(TwoTables);
    struct TCase {
        const char* id;
        std::function<void(QWidget* editor)> leave;
    } const cases[] = {
        {"click", [after](QWidget*) { QTest::mouseClick(after, Qt::LeftButton); }},
        {"Tab", [](QWidget* e) { gui::KeyClick(e, Qt::Key_Tab); }},
        {"Shift+Tab", [](QWidget* e) { gui::KeyClick(e, Qt::Key_Backtab, Qt::ShiftModifier); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TznQueryBuilderSelectListInplaceEdit* editor = s.Click(sgcAlias, 1);
        ASSERT_NE(editor, nullptr);
        c.leave(editor);
        s.Settle();
        EXPECT_FALSE(gui::HasKeyboard(s.Grid())) << gui::FocusName(s.Grid()).toStdString();
        editor = s.Click(sgcAlias, 1);
        if (!editor) {
            ADD_FAILURE() << "no editor after " << c.id;
            continue;
        }
        EXPECT_TRUE(gui::HasKeyboard(editor)) << gui::FocusName(editor).toStdString();
        gui::KeyClick(editor, Qt::Key_F2);  // the caret to the end
        gui::KeyClicks(editor, "x");
        EXPECT_EQ(editor->text(), "customerx");
        gui::KeyClick(editor, Qt::Key_Escape);
    }
}

// The add-objects dialog reopened after an object was added: End selects the last object, as
// the first time, and Home the first.
TEST(KeyboardFocus, EndAndHomeInTheAddObjectsDialogAfterItWasReopened) {
    TGridScene s;
    for (int session = 1; session <= 3; ++session) {
        SCOPED_TRACE(session);
        QStringList listed, afterEnd, afterHome;
        bool seen = false;
        gui::WhenModal([&](QWidget* dialog) {
            seen = true;
            auto* list = dialog->findChild<QListWidget*>("lTables");
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->count(); ++i) listed << list->item(i)->text();
            auto selected = [list] {
                QStringList texts;
                for (QListWidgetItem* item : list->selectedItems()) texts << item->text();
                return texts;
            };
            gui::KeyClick(list, Qt::Key_End);
            afterEnd = selected();
            gui::KeyClick(list, Qt::Key_Home);
            afterHome = selected();
            // A typed name chooses an object and Alt+A adds it; its button is clicked once it
            // showed the press.
            QTest::qWait(QApplication::keyboardInputInterval() + 50);
            gui::KeyClicks(list, "orders");
            const std::string before = s.SQL();
            gui::KeyClick(list, Qt::Key_A, Qt::AltModifier);
            EXPECT_TRUE(QTest::qWaitFor([&] { return s.SQL() != before; }));
            gui::WindowKeyClick(dialog, Qt::Key_Escape);
        });
        s.Control->ShowAddObjectDialog();
        s.Settle();
        ASSERT_TRUE(seen);
        ASSERT_GE(listed.size(), 2);
        EXPECT_EQ(afterEnd, QStringList{listed.back()});
        EXPECT_EQ(afterHome, QStringList{listed.front()});
    }
}
