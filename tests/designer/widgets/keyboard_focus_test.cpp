// Where the keyboard goes in the designer, as a person who uses it meets it: a menu walked with
// the arrow keys acts on what opened it and gives the keyboard back; a cell is edited again
// after Tab left it. Input goes through the window, offscreen and on a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "designer/model/znQuery.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znLinkProps.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBLinkControl.h"
#include "gui_input.h"
#include "gui_test_platform.h"
#include "tests/designer/widgets/criteria_grid_scene.h"
#include "tests/designer/widgets/widgets_test_support.h"

using gridtest::TGridScene;

namespace {

const char* const TwoTables =
    "select c.name as customer, o.ordered_on from customers c "
    "inner join orders o on o.customer_id = c.customer_id";

// The running scale in screenshot names: "_x1", "_x2".
QString Scaled(const QString& name) {
    return name + QStringLiteral("_x") + QString::number(qRound(qApp->devicePixelRatio()));
}

TznQueryBuilderWorkArea* AreaOf(TGridScene& s) {
    return s.Control->GetActivePanel()->GetWorkArea();
}

TznQueryBuilderDatasourceFieldsList* FieldsOf(TGridScene& s, const std::string& caption) {
    for (TznQueryBuilderDataSourceControl* w : AreaOf(s)->Windows())
        if (w->GetDatasource()->GetCaption() == caption) return w->GetFieldsList();
    return nullptr;
}

// The open menu's items, "-" for a separator; empty without a menu.
QStringList MenuItems() {
    QStringList items;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : a->text());
    return items;
}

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
        {"criterion-menu-key",
         sgcFirstCriterion,
         Qt::Key_Menu,
         {},
         {"Insert SubQuery"},
         "IN (SELECT FROM)",
         "IN (SELECT FROM)"},
        {"criterion-shift-f10",
         sgcFirstCriterion,
         Qt::Key_F10,
         Qt::ShiftModifier,
         {"Insert SubQuery"},
         "IN (SELECT FROM)",
         "IN (SELECT FROM)"},
        {"expression-select-all",
         sgcExpression,
         Qt::Key_Menu,
         {},
         {"Edit", "Select All"},
         "c.name",
         "c.name"},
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
    EXPECT_EQ(s.SQL(),
              "Select o.ordered_on From customers c Inner Join orders o On "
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

namespace {

// Types a field's name into a field list, after a pause so it starts a new search.
void ChooseField(QWidget* list, const QString& name) {
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    gui::KeyClicks(list, name);
    TGridScene::Settle();
}

// A click on the area's empty bottom-right corner (the union bar stands in the top one).
void ClickEmptyArea(TznQueryBuilderWorkArea* area) {
    QWidget* content = area->GetContent();
    QTest::mouseClick(content, Qt::LeftButton, {},
                      content->mapFrom(area->viewport(), QPoint(area->viewport()->width() - 20,
                                                                area->viewport()->height() - 20)));
    TGridScene::Settle();
}

void Key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    gui::KeyClick(target, key, mods);
    TGridScene::Settle();
}

// The colour of the area's left edge half way down, as shown in the window.
QRgb AreaEdge(TznQueryBuilderWorkArea* area, QImage* shot = nullptr) {
    const QImage image = area->window()->grab().toImage();
    if (shot) *shot = image;
    const QPoint at =
        area->viewport()->mapTo(area->window(), QPoint(0, area->viewport()->height() / 2));
    const qreal ratio = image.devicePixelRatio();
    return image.pixel(int(at.x() * ratio), int(at.y() * ratio)) | 0xFF000000u;
}

}  // namespace

// The design area shows when it has the keyboard: a frame along its edges, there whether the
// keyboard came by a click, by Shift+Tab or after a window went by Delete, gone when the
// keyboard is elsewhere.
TEST(KeyboardFocus, TheDesignAreaShowsTheKeyboardByAFrame) {
    TGridScene s;
    s.Load(TwoTables);
    TznQueryBuilderWorkArea* area = AreaOf(s);
    const QRgb highlight = area->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    ASSERT_NE(s.Click(sgcAlias, 1), nullptr);
    QImage unfocused, focused;
    const QRgb away = AreaEdge(area, &unfocused);
    EXPECT_NE(away, highlight);
    SaveScreenshot(unfocused, Scaled("design_area_without_keyboard"));

    // A click on the empty area.
    ClickEmptyArea(area);
    ASSERT_TRUE(area->hasFocus()) << gui::FocusName(area).toStdString();
    EXPECT_EQ(AreaEdge(area, &focused), highlight);
    EXPECT_NE(focused, unfocused);
    SaveScreenshot(focused, Scaled("design_area_focus_frame"));

    // Shift+Tab from the first field list.
    TznQueryBuilderDatasourceFieldsList* customers = FieldsOf(s, "c");
    ASSERT_NE(customers, nullptr);
    Key(area, Qt::Key_Tab);
    ASSERT_TRUE(gui::HasKeyboard(customers)) << gui::FocusName(area).toStdString();
    EXPECT_EQ(AreaEdge(area), away);
    Key(customers, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(area->hasFocus()) << gui::FocusName(area).toStdString();
    EXPECT_EQ(AreaEdge(area), highlight);

    // Delete in the orders window's list: the window goes, the area has the keyboard.
    TznQueryBuilderDatasourceFieldsList* orders = FieldsOf(s, "o");
    ASSERT_NE(orders, nullptr);
    QTest::mouseClick(orders->viewport(), Qt::LeftButton, {}, QPoint(40, 5));
    Key(orders, Qt::Key_Delete);
    EXPECT_EQ(s.SQL(), "Select c.name As customer From customers c");
    ASSERT_TRUE(area->hasFocus()) << gui::FocusName(area).toStdString();
    EXPECT_EQ(AreaEdge(area), highlight);
}

// Links by keys: Ctrl+L marks a field and Ctrl+L on a field of another window draws the link
// from it (Escape forgets the mark); on the area, Space walks the windows and links, and
// Menu, Enter and Delete act on the one selected as on one clicked.
TEST(KeyboardFocus, LinksAreDrawnSelectedEditedAndRemovedByKeys) {
    TGridScene s;
    s.Load("select c.name, o.ordered_on from customers c, orders o");
    TznQueryBuilderWorkArea* area = AreaOf(s);
    TznQueryBuilderDatasourceFieldsList* customers = FieldsOf(s, "c");
    TznQueryBuilderDatasourceFieldsList* orders = FieldsOf(s, "o");
    ASSERT_TRUE(customers && orders);
    EXPECT_FALSE(area->toolTip().isEmpty());
    EXPECT_TRUE(customers->toolTip().contains("Ctrl+L"));

    // The keyboard drag: c.customer_id marked, then o.customer_id.
    ClickEmptyArea(area);
    Key(area, Qt::Key_Tab);
    ASSERT_TRUE(gui::HasKeyboard(customers)) << gui::FocusName(area).toStdString();
    ChooseField(customers, "customer_id");
    Key(customers, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(area->HasLinkMark());
    EXPECT_TRUE(area->IsLinkMark(customers, customers->FindField("customer_id")));
    SaveScreenshot(s.Window.grab().toImage(), Scaled("design_area_field_marked_by_keys"));
    Key(customers, Qt::Key_Tab);
    ASSERT_TRUE(gui::HasKeyboard(orders)) << gui::FocusName(area).toStdString();
    ChooseField(orders, "customer_id");
    Key(orders, Qt::Key_L, Qt::ControlModifier);
    const std::string joined =
        "Select c.name, o.ordered_on From customers c Inner Join orders o "
        "On c.customer_id = o.customer_id";
    EXPECT_EQ(s.SQL(), joined);
    EXPECT_FALSE(area->HasLinkMark());
    ASSERT_EQ(area->LinkItems().size(), 1u);
    TznQueryBuilderLinkControl* link = area->LinkItems().front();
    EXPECT_TRUE(gui::HasKeyboard(orders));

    // Escape forgets a mark: Ctrl+L in the other window marks again instead of linking.
    ChooseField(orders, "order_id");
    Key(orders, Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(area->HasLinkMark());
    Key(orders, Qt::Key_Escape);
    EXPECT_FALSE(area->HasLinkMark());
    Key(orders, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(gui::HasKeyboard(customers));
    Key(customers, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(area->HasLinkMark());
    EXPECT_EQ(s.SQL(), joined);
    // The keyboard leaving the area forgets it too (on the area itself it stays).
    Key(customers, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(area->hasFocus()) << gui::FocusName(area).toStdString();
    EXPECT_TRUE(area->HasLinkMark());
    Key(area, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(gui::HasKeyboard(area));
    EXPECT_FALSE(area->HasLinkMark());
    Key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(area->hasFocus()) << gui::FocusName(area).toStdString();

    // Space walks: the two windows (the keyboard stays on the area), then the link.
    EXPECT_EQ(area->KeyboardTarget(), nullptr);
    Key(area, Qt::Key_Space);
    EXPECT_EQ(area->KeyboardTarget(), customers->GetWindow());
    Key(area, Qt::Key_Space);
    EXPECT_EQ(area->KeyboardTarget(), orders->GetWindow());
    EXPECT_TRUE(area->hasFocus());
    Key(area, Qt::Key_Space);
    EXPECT_EQ(area->KeyboardTarget(), link);
    EXPECT_TRUE(link->IsFocused());
    SaveScreenshot(s.Window.grab().toImage(), Scaled("design_area_link_selected_by_keys"));
    Key(area, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(area->KeyboardTarget(), orders->GetWindow());
    Key(area, Qt::Key_Space);
    ASSERT_EQ(area->KeyboardTarget(), link);

    // Menu: the link's menu; Escape keeps it selected.
    Key(area, Qt::Key_Menu);
    EXPECT_EQ(MenuItems(), QStringList({"Remove", "Edit...", "-", "About Tessaly..."}));
    if (QMenu* menu = OpenMenu()) Key(menu, Qt::Key_Escape);
    EXPECT_TRUE(area->hasFocus());
    EXPECT_EQ(area->KeyboardTarget(), link);

    // Enter: the link's properties; Alt+A ticks all rows from the left, Enter is OK.
    bool edited = false;
    gui::WhenModal([&](QWidget* dialog) {
        edited = qobject_cast<TznLinkPropsForm*>(dialog) != nullptr;
        auto* box = dialog->findChild<QCheckBox*>("cbAllFromLeft");
        ASSERT_NE(box, nullptr);
        // The box's shortcut clicks it once it showed the press.
        gui::WindowKeyClick(dialog, Qt::Key_A, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([box] { return box->isChecked(); }));
        gui::WindowKeyClick(dialog, Qt::Key_Return);
    });
    Key(area, Qt::Key_Return);
    EXPECT_TRUE(edited);
    const std::string left =
        "Select c.name, o.ordered_on From customers c Left Join orders o "
        "On c.customer_id = o.customer_id";
    EXPECT_EQ(s.SQL(), left);
    if (!OnTestDisplay()) s.Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.Window));
    s.Settle();
    EXPECT_TRUE(area->hasFocus()) << gui::FocusName(area).toStdString();

    // Delete: the link selected by keys goes; then a window selected by keys.
    Key(area, Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_EQ(area->KeyboardTarget(), area->LinkItems().front());
    Key(area, Qt::Key_Delete);
    EXPECT_EQ(s.SQL(), "Select c.name, o.ordered_on From customers c, orders o");
    EXPECT_TRUE(area->LinkItems().empty());
    EXPECT_TRUE(area->hasFocus());
    Key(area, Qt::Key_Space);
    ASSERT_EQ(area->KeyboardTarget(), customers->GetWindow());
    Key(area, Qt::Key_Delete);
    EXPECT_EQ(s.SQL(), "Select o.ordered_on From orders o");
    EXPECT_TRUE(area->hasFocus()) << gui::FocusName(area).toStdString();
}

// The Menu key on the area opens the menu of what the keyboard is on: the area's own once the
// keyboard came back to it, however a field list had it before; a window walked to with Space.
TEST(KeyboardFocus, TheDesignAreasKeyboardMenuIsTheOneOfWhatTheKeyboardIsOn) {
    struct TCase {
        const char* id;
        std::function<void(TGridScene&)> reach;
        const char* first;  // the menu's first item
    } const cases[] = {
        {"shift-tab-from-a-field-list",
         [](TGridScene& s) { Key(FieldsOf(s, "c"), Qt::Key_Backtab, Qt::ShiftModifier); },
         "Add Table"},
        {"tab-round-from-a-field-list",
         [](TGridScene& s) {
             for (int i = 0; i < 40 && !AreaOf(s)->hasFocus(); ++i)
                 Key(QApplication::focusWidget(), Qt::Key_Tab);
         },
         "Add Table"},
        {"click-on-the-empty-area", [](TGridScene& s) { ClickEmptyArea(AreaOf(s)); }, "Add Table"},
        {"space-to-a-window",
         [](TGridScene& s) {
             Key(FieldsOf(s, "c"), Qt::Key_Backtab, Qt::ShiftModifier);
             Key(AreaOf(s), Qt::Key_Space);
         },
         "Remove"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TGridScene s;
        s.Load(TwoTables);
        TznQueryBuilderDatasourceFieldsList* customers = FieldsOf(s, "c");
        QTest::mouseClick(customers->viewport(), Qt::LeftButton, {}, QPoint(40, 5));
        s.Settle();
        ASSERT_EQ(AreaOf(s)->SelectedControl(), customers->GetWindow());
        c.reach(s);
        s.Settle();
        ASSERT_TRUE(AreaOf(s)->hasFocus()) << gui::FocusName(AreaOf(s)).toStdString();
        Key(AreaOf(s), Qt::Key_Menu);
        const QStringList items = MenuItems();
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.front().toStdString(), c.first) << items.join('|').toStdString();
        if (QMenu* menu = OpenMenu()) Key(menu, Qt::Key_Escape);
        EXPECT_TRUE(AreaOf(s)->hasFocus());
    }
}

// A union part added from the design area's menu (walked with the arrows) takes the keyboard
// to its own design area; one removed there leaves it in the design area of the part shown.
TEST(KeyboardFocus, AUnionPartAddedOrRemovedFromTheAreasMenuTakesTheKeyboardToTheAreaShown) {
    TGridScene s;
    s.Load("select c.name from customers c");
    TznQueryBuilderWorkArea* first = AreaOf(s);
    ClickEmptyArea(first);
    ASSERT_TRUE(first->hasFocus());
    Key(first, Qt::Key_Menu);
    ASSERT_TRUE(PickByArrows({"Union", "New Union SubQuery"}));
    EXPECT_EQ(s.SQL(), "Select c.name From customers c Union Select From");
    TznQueryBuilderWorkArea* added = AreaOf(s);
    EXPECT_NE(added, first);
    EXPECT_TRUE(added->hasFocus()) << gui::FocusName(added).toStdString();
    EXPECT_EQ(AreaEdge(added), added->palette().color(QPalette::Active, QPalette::Highlight).rgb());

    Key(added, Qt::Key_Menu);
    ASSERT_TRUE(PickByArrows({"Union", "Remove"}));
    EXPECT_EQ(s.SQL(), "Select c.name From customers c");
    EXPECT_EQ(AreaOf(s), first);
    EXPECT_TRUE(first->hasFocus()) << gui::FocusName(first).toStdString();
}

namespace {

// What a Tab stop is, by the control's parts: "tree", "tabs", "bar", "area", "fields c",
// "grid"; other widgets by their object names.
std::string StopName(QWidget* w, TznQueryBuilder* control) {
    if (!w) return "nothing";
    if (w == control->GetTreeView()) return "tree";
    if (w == control->GetPageControl()->tabBar()) return "tabs";
    if (qobject_cast<TznUnionNavBar*>(w)) return "bar";
    if (qobject_cast<TznQueryBuilderWorkArea*>(w)) return "area";
    if (auto* list = qobject_cast<TznQueryBuilderDatasourceFieldsList*>(w))
        return "fields " + list->GetWindow()->GetDatasource()->GetCaption();
    for (QWidget* p = w; p; p = p->parentWidget())
        if (dynamic_cast<TznQueryBuilderSelectListControl*>(p)) return "grid";
    return w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString();
}

}  // namespace

// One Tab order however the designer was built (empty, with a statement given before it
// showed, with a union part added later): the host's field before it, the control's parts in
// the order of its layout, the design area and its windows right after the union bar, and the
// host's field after it last; Shift+Tab goes back the same way.
TEST(KeyboardFocus, TheTabOrderIsTheLayoutsWhateverTheOrderOfBuilding) {
    struct TCase {
        const char* id;
        const char* statement;  // given before the control shows
        bool addPart;           // a union part added once it shows
        std::vector<std::string> stops;
    } const cases[] = {
        {"empty", "", false, {"before", "tree", "tabs", "bar", "area", "grid", "after"}},
        {"statement-at-start",
         TwoTables,
         false,
         {"before", "tree", "tabs", "bar", "area", "fields c", "fields o", "grid", "after"}},
        {"part-added", "", true, {"before", "tree", "tabs", "bar", "area", "grid", "after"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TznSQL92SyntaxProvider syntax;
        TFakeMetadata metadata;
        for (const auto& [table, fields] :
             std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"customers", {"customer_id", "name"}}, {"orders", {"order_id", "customer_id"}}})
            for (const char* alias : {" c", " o"})
                metadata.Fields["select * from " + table + alias] = fields;
        QWidget window;
        window.resize(900, 600);
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        before->setObjectName("before");
        layout->addWidget(before);
        auto* control = new TznQueryBuilder(&window);
        layout->addWidget(control, 1);
        control->SetSyntaxProvider(&syntax);
        control->SetMetadataProvider(&metadata);
        if (*c.statement) control->SetSQL(c.statement);
        auto* after = new QLineEdit(&window);
        after->setObjectName("after");
        layout->addWidget(after);
        ASSERT_TRUE(gui::ShowActive(&window));
        TGridScene::Settle();
        if (c.addPart) {
            auto* main = dynamic_cast<TznSubQuery*>(control->GetMainQuery());
            control->Guard([&] { main->GetActivePart()->NewUnionSubQuery(); });
            TGridScene::Settle();
            ASSERT_EQ(control->GetSQL(), "Select From Union Select From");
        }
        before->setFocus(Qt::TabFocusReason);
        std::vector<std::string> forward{StopName(QApplication::focusWidget(), control)};
        for (int i = 0; i < 20 && forward.back() != "after"; ++i) {
            Key(QApplication::focusWidget(), Qt::Key_Tab);
            forward.push_back(StopName(QApplication::focusWidget(), control));
        }
        EXPECT_EQ(forward, c.stops);
        std::vector<std::string> backward{StopName(QApplication::focusWidget(), control)};
        for (int i = 0; i < 20 && backward.back() != "before"; ++i) {
            Key(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            backward.push_back(StopName(QApplication::focusWidget(), control));
        }
        EXPECT_EQ(backward, std::vector<std::string>(c.stops.rbegin(), c.stops.rend()));
        delete control;
    }
}
