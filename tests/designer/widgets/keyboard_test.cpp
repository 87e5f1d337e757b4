// The control on the demo database as a person who uses only the keyboard meets it: the Menu
// key and Shift+F10 open on each focused element the menu its right click opens, Escape
// closes it with the focus back; the union navigation bar is one Tab stop walked with the
// arrow keys; Enter on a structure-tree node does what a double click does. Also what a
// mouse user meets beside it: a field dragged onto the field it is linked to already, SQL
// cells in a right-to-left layout, and the tree pane's width with a scroll bar. Input goes
// through the window, as on a display.
#ifdef TESSALY_DEMO_DATABASE

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "activex/znADOMetaProvider.h"
#include "designer/model/znLink.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQBWindowGeometry.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"
#include "designer/widgets/znQueryTabs.h"
#include "designer/widgets/znUnionNavBar.h"
#include "gui_input.h"
#include "gui_test_platform.h"
#include "tests/designer/widgets/control_clicks.h"
#include "tests/designer/widgets/demo_database_copy.h"
#include "tests/designer/widgets/widgets_test_support.h"

namespace {

// The running scale in screenshot names: "_x1", "_x2".
QString Scaled(const QString& name) {
    return name + QStringLiteral("_x") + QString::number(qRound(qApp->devicePixelRatio()));
}

// The control between two fields of a form, on the demo database.
struct TScene {
    TADOConnection Connection;
    TznADOMetadataProvider Metadata;
    TznSQL92SyntaxProvider Syntax;
    QWidget Window;
    QLineEdit* Before;
    TznQueryBuilder* Control;
    QLineEdit* After;
    std::vector<QString> Errors;

    // Small enough for the offscreen platform's screen, so menus open where they are asked.
    explicit TScene(QSize size = QSize(760, 560)) {
        Connection.SetConnectionString("Data Source=" + DemoCopy());
        Metadata.SetConnection(&Connection);
        Window.resize(size);
        auto* layout = new QVBoxLayout(&Window);
        layout->setContentsMargins(0, 0, 0, 0);
        Before = new QLineEdit(&Window);
        Before->setObjectName("before");
        layout->addWidget(Before);
        Control = new TznQueryBuilder(&Window);
        layout->addWidget(Control, 1);
        After = new QLineEdit(&Window);
        After->setObjectName("after");
        layout->addWidget(After);
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
        Control->ErrorReport = [this](const QString& m) { Errors.push_back(m); };
        EXPECT_TRUE(gui::ShowActive(&Window));
        Settle();
    }
    ~TScene() {
        EXPECT_TRUE(Errors.empty()) << Errors.front().toStdString();
        const std::string sql = Control->GetSQL();
        if (!sql.empty()) {
            EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        }
        delete Control;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void Load(const std::string& text) {
        Control->SetSQL(text);
        for (int i = 0; i < 20 && Control->HasPendingSQL(); ++i) QTest::qWait(5);
        Settle();
    }
    TznUnionSubQuery* Part() const {
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        return panel ? dynamic_cast<TznUnionSubQuery*>(panel->GetPart()) : nullptr;
    }
    TznQueryBuilderWorkArea* Area() const { return Control->GetActivePanel()->GetWorkArea(); }
    TznQueryBuilderSelectListControl* Grid() const {
        return Control->GetActivePanel()->findChild<TznQueryBuilderSelectListControl*>();
    }
    TznUnionNavBar* Bar() const {
        auto* tab = qobject_cast<TznQueryTabSheet*>(Control->GetPageControl()->currentWidget());
        return tab ? tab->GetUnionNavBar() : nullptr;
    }
    TznQueryBuilderDataSourceControl* WindowNamed(const QString& caption) const {
        for (TznQueryBuilderDataSourceControl* w : Area()->Windows())
            if (QString::fromStdString(w->GetDatasource()->GetCaption()) == caption) return w;
        return nullptr;
    }
    // Tables added as the host's object tree adds them: each with its foreign-key links.
    void AddAsTheObjectTreeDoes(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            TznUnionSubQuery* part = Part();
            part->BeginUpdate(true);
            TznDatasource* datasource = part->AddObject(name);
            if (datasource) part->CreateLinksFromForeignKeys(datasource);
            part->EndUpdate();
            Settle();
        }
    }
};

// What a menu offers, submenus included: "Caption" with "[x]" when ticked, "(off)" when
// disabled; "" for no menu.
std::string MenuText(const QMenu* menu) {
    if (!menu) return "";
    std::string text;
    std::vector<std::pair<const QMenu*, std::string>> pending{{menu, ""}};
    while (!pending.empty()) {
        auto [m, prefix] = pending.back();
        pending.pop_back();
        for (const QAction* a : m->actions()) {
            text += prefix + (a->isSeparator() ? std::string("-") : a->text().toStdString());
            if (a->isChecked()) text += " [x]";
            if (!a->isEnabled()) text += " (off)";
            text += "|";
            if (a->menu()) pending.push_back({a->menu(), prefix + a->text().toStdString() + "/"});
        }
    }
    return text;
}

QMenu* OpenMenu() {
    TScene::Settle();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Closes the open menu with Escape, typed as the user types it.
void EscapeMenu(QMenu* menu) {
    if (!menu) return;
    gui::KeyClick(menu, Qt::Key_Escape);
    TScene::Settle();
}

QPoint OnLink(TznQueryBuilderLinkControl* item) {
    const TznLinkLayout& l = item->GetLayout();
    return l.Place.Bounds.topLeft() + (l.Points[0] + l.Points[1]) / 2;
}

QPoint RowCenter(TznQueryBuilderDatasourceFieldsList* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

const char* const UnionStatement =
    "select p.name from products p inner join categories k on k.category_id = p.category_id "
    "union (select c.name from customers c union all select w.city from warehouses w)";

}  // namespace

// One row per element with a right-click menu: the right click's menu, then the same element
// focused and the Menu key, then Shift+F10: the same menu each time, at the element, and
// Escape puts the focus back where it was. The trees have no menu: neither way opens one.
TEST(KeyboardMenus, TheMenuKeyAndShiftF10OpenTheRightClicksMenu) {
    TScene s;
    s.Load(UnionStatement);
    TznQueryBuilderWorkArea* area = s.Area();
    TznQueryBuilderDataSourceControl* products = s.WindowNamed("p");
    ASSERT_NE(products, nullptr);
    TznQueryBuilderDatasourceFieldsList* fields = products->GetFieldsList();
    const QRect caption = CaptionRect(products->width(), products->Metrics());
    ASSERT_FALSE(area->LinkItems().empty());
    TznQueryBuilderLinkControl* link = area->LinkItems().at(0);
    TznUnionNavBar* bar = s.Bar();
    ASSERT_NE(bar, nullptr);
    // Items as they stand: Q u ( Q ua Q ).
    const std::vector<QWidget*> items = bar->VisibleItems();
    ASSERT_EQ(bar->DumpItems().toStdString(), "Q u ( Q ua Q )");
    TznQueryBuilderSelectListControl* grid = s.Grid();
    ASSERT_NE(grid, nullptr);
    // A cell of the first row, scrolled into view when the right click comes.
    auto cell = [grid](int gridCol) {
        return [grid, gridCol] {
            const QModelIndex at = grid->model()->index(0, gridCol - 1);
            grid->scrollTo(at);
            TScene::Settle();
            return grid->visualRect(at).center();
        };
    };
    auto fixed = [](QPoint at) { return [at] { return at; }; };
    TznTreeView* tree = s.Control->GetTreeView();
    tree->expandAll();
    TScene::Settle();
    QTreeWidgetItem* node = NodeWithText(tree, "products p");
    ASSERT_NE(node, nullptr) << TreeDump(tree);
    // An empty point of the design area: below and right of every window.
    QRect used;
    for (TznQueryBuilderDataSourceControl* w : area->Windows()) used |= w->geometry();
    const QPoint empty(used.right() + 20, std::min(used.bottom() + 20, area->viewport()->height() - 30));
    ASSERT_LT(empty.x(), area->viewport()->width());

    struct TCase {
        const char* id;
        QWidget* clicked;  // the right click's widget and point (in view when asked for)
        std::function<QPoint()> at;
        // Puts the keyboard on the element as the user would have it; the widget with it.
        std::function<QWidget*()> focus;
        QWidget* place;  // the element a keyboard menu opens at (within a few pixels)
        bool menu;       // whether there is a menu at all
    };
    // The keyboard stays where the right click put it (Escape gives the focus back).
    auto stay = [] { return QApplication::focusWidget(); };
    auto barOn = [bar, items](int index) {
        return [bar, items, index] {
            bar->setFocus(Qt::TabFocusReason);
            TScene::Settle();
            gui::KeyClick(bar, Qt::Key_Home);
            for (int i = 0; i < index; ++i) gui::KeyClick(bar, Qt::Key_Right);
            EXPECT_EQ(bar->GetKeyboardItem(), items[size_t(index)]);
            return static_cast<QWidget*>(bar);
        };
    };
    const TCase cases[] = {
        {"design-area", area->GetContent(), fixed(empty), stay, area->viewport(), true},
        {"window-caption", products, fixed(caption.center()), stay, products, true},
        {"field-list", fields->viewport(), fixed(RowCenter(fields, 2)), stay, fields, true},
        {"link", area->GetContent(), fixed(OnLink(link)),
         [area, link] {
             EXPECT_EQ(area->SelectedControl(), link);
             return QApplication::focusWidget();
         },
         area->viewport(), true},
        {"union-button", items[0], fixed(items[0]->rect().center()), barOn(0), items[0], true},
        {"operator-glyph", items[1], fixed(items[1]->rect().center()), barOn(1), items[1], true},
        {"bracket", items[2], fixed(items[2]->rect().center()), barOn(2), items[2], true},
        {"grid-expression", grid->viewport(), cell(sgcExpression), stay, grid, true},
        {"grid-criterion", grid->viewport(), cell(sgcFirstCriterion), stay, grid, true},
        // The row's menu from the keyboard: on the row's Output cell, which has no editor.
        {"grid-row-header", grid->verticalHeader()->viewport(),
         fixed(QPoint(grid->verticalHeader()->width() / 2,
                      grid->verticalHeader()->sectionViewportPosition(0) + 4)),
         [grid] {
             gui::KeyClick(grid, Qt::Key_Home);
             TScene::Settle();
             EXPECT_EQ(grid->currentIndex().row(), 0);
             EXPECT_EQ(grid->currentIndex().column(), sgcOutput - 1);
             return QApplication::focusWidget();
         },
         grid->verticalHeader(), true},
        {"structure-tree", tree->viewport(),
         fixed(QPoint(tree->visualItemRect(node).left() + 8, tree->visualItemRect(node).center().y())),
         stay, tree,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        const QPoint where = c.at();
        gui::RightClick(c.clicked, where);
        QMenu* clicked = OpenMenu();
        const std::string expected = MenuText(clicked);
        ASSERT_EQ(clicked != nullptr, c.menu) << expected;
        EscapeMenu(clicked);
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);

        QWidget* focused = c.focus();
        ASSERT_NE(focused, nullptr);
        for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                        std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
            SCOPED_TRACE(key == Qt::Key_Menu ? "Menu key" : "Shift+F10");
            gui::KeyClick(focused, key, mods);
            QMenu* menu = OpenMenu();
            EXPECT_EQ(MenuText(menu), expected);
            if (!menu) {
                EXPECT_EQ(QApplication::focusWidget(), focused);
                continue;
            }
            // At the element: the menu touches it (the screen's edge may push it aside).
            const QRect at(c.place->mapToGlobal(QPoint(0, 0)), c.place->size());
            const QRect shown = menu->geometry();
            EXPECT_TRUE(shown.adjusted(-4, -4, 4, 4).intersects(at))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
                << " not at " << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
            if (key == Qt::Key_Menu) {
                SaveScreenshot(menu->grab().toImage(), Scaled(QStringLiteral("keyboard_menu_") + c.id));
                // On a display, the screen around the window too: the menu where it opened.
                if (OnTestDisplay()) {
                    const QRect around = s.Window.frameGeometry() | shown;
                    SaveScreenshot(QGuiApplication::primaryScreen()
                                       ->grabWindow(0, around.x(), around.y(), around.width(),
                                                    around.height())
                                       .toImage(),
                                   Scaled(QStringLiteral("keyboard_menu_in_place_") + c.id));
                }
            }
            EscapeMenu(menu);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget(), focused)
                << gui::FocusName(focused).toStdString();
        }
    }
}

// The navigation bar is one stop of the Tab chain: the arrow keys walk its items, Space on a
// button shows its part, Enter on a glyph opens the operators, and each item shows the
// keyboard's frame while the keyboard is on it.
TEST(KeyboardMenus, TheUnionBarIsWalkedWithTheArrowKeys) {
    TScene s;
    s.Load(UnionStatement);
    TznUnionNavBar* bar = s.Bar();
    ASSERT_NE(bar, nullptr);
    const std::vector<QWidget*> items = bar->VisibleItems();
    ASSERT_EQ(items.size(), 7u);
    auto* main = dynamic_cast<TznSubQuery*>(s.Control->GetMainQuery());
    ASSERT_NE(main, nullptr);
    const std::vector<TznUnionSubQuery*> parts = main->GetPartOrder();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(main->GetActivePart(), parts[0]);

    // Tab reaches the bar from the widget before it in the chain.
    QWidget* previous = bar->previousInFocusChain();
    while (previous && !(previous->focusPolicy() & Qt::TabFocus && previous->isVisible() &&
                         previous->isEnabled()))
        previous = previous->previousInFocusChain();
    ASSERT_NE(previous, nullptr);
    previous->setFocus(Qt::TabFocusReason);
    gui::KeyClick(previous, Qt::Key_Tab);
    ASSERT_TRUE(bar->hasFocus()) << gui::FocusName(bar).toStdString();
    EXPECT_EQ(bar->GetKeyboardItem(), items[0]) << "starts on the active part's button";
    SaveScreenshot(bar->grab().toImage(), Scaled("keyboard_union_bar_first"));

    // Right three times: the second part's button; Space shows it.
    for (int i = 0; i < 3; ++i) gui::KeyClick(bar, Qt::Key_Right);
    EXPECT_EQ(bar->GetKeyboardItem(), items[3]);
    gui::KeyClick(bar, Qt::Key_Space);
    TScene::Settle();
    EXPECT_EQ(main->GetActivePart(), parts[1]);
    EXPECT_TRUE(bar->hasFocus());
    // The keyboard's frame shows on the item it is on.
    const QImage framed = items[3]->grab().toImage();
    bar->clearFocus();
    TScene::Settle();
    EXPECT_NE(items[3]->grab().toImage(), framed);
    bar->setFocus(Qt::TabFocusReason);
    TScene::Settle();
    SaveScreenshot(bar->grab().toImage(), Scaled("keyboard_union_bar_second"));

    // End, then Enter on the last glyph: the operators' menu, Union All ticked.
    gui::KeyClick(bar, Qt::Key_End);
    EXPECT_EQ(bar->GetKeyboardItem(), items[6]);
    gui::KeyClick(bar, Qt::Key_Left);
    gui::KeyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->GetKeyboardItem(), items[4]);
    gui::KeyClick(bar, Qt::Key_Return);
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(MenuText(menu).find("Union All [x]"), std::string::npos) << MenuText(menu);
    EscapeMenu(menu);
    EXPECT_TRUE(bar->hasFocus());
    // Home: the first item again; Tab goes on out of the bar.
    gui::KeyClick(bar, Qt::Key_Home);
    EXPECT_EQ(bar->GetKeyboardItem(), items[0]);
    gui::KeyClick(bar, Qt::Key_Tab);
    EXPECT_FALSE(bar->hasFocus());
}

// Enter on a structure-tree node does what a double click does: its object's properties.
TEST(KeyboardMenus, EnterOnATreeNodeDoesWhatADoubleClickDoes) {
    TScene s;
    s.Load(UnionStatement);
    TznTreeView* tree = s.Control->GetTreeView();
    tree->expandAll();
    TScene::Settle();
    for (const char* text : {"products p", "categories k"}) {
        SCOPED_TRACE(text);
        QTreeWidgetItem* node = NodeWithText(tree, text);
        ASSERT_NE(node, nullptr) << TreeDump(tree);
        tree->setFocus(Qt::TabFocusReason);
        tree->setCurrentItem(node);
        TScene::Settle();
        std::string dialog = "none";
        // Watches from the event loop for as long as the key is handled, so a dialog it opens is
        // closed however late it shows, and none is waited for once the key is done.
        QTimer closer;
        closer.setInterval(5);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                closer.stop();
                dialog = modal->metaObject()->className();
                gui::WindowKeyClick(modal, Qt::Key_Escape);
            }
        });
        closer.start();
        gui::KeyClick(tree, Qt::Key_Return);
        closer.stop();
        TScene::Settle();
        EXPECT_EQ(dialog, "TznDatasourcePropsForm");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(gui::HasKeyboard(tree)) << gui::FocusName(tree).toStdString();
    }
}

// A field dragged onto the field it is joined to already, either way round: no second link;
// the existing one is selected.
TEST(KeyboardMenus, AFieldDroppedOnItsLinkedFieldSelectsTheLink) {
    for (bool fromCustomers : {true, false}) {
        SCOPED_TRACE(fromCustomers ? "customers to orders" : "orders to customers");
        TScene s(QSize(900, 600));
        s.AddAsTheObjectTreeDoes({"customers", "orders"});
        TznQueryBuilderWorkArea* area = s.Area();
        ASSERT_EQ(area->LinkItems().size(), 1u);
        const std::string before = s.Control->GetSQL();
        EXPECT_NE(before.find("On customers.customer_id = orders.customer_id"), std::string::npos)
            << before;
        TznQueryBuilderDatasourceFieldsList* customers = s.WindowNamed("customers")->GetFieldsList();
        TznQueryBuilderDatasourceFieldsList* orders = s.WindowNamed("orders")->GetFieldsList();
        TznQueryBuilderDatasourceFieldsList* from = fromCustomers ? customers : orders;
        TznQueryBuilderDatasourceFieldsList* to = fromCustomers ? orders : customers;
        const int fromRow = from->FindField("customer_id"), toRow = to->FindField("customer_id");
        ASSERT_GE(fromRow, 0);
        ASSERT_GE(toRow, 0);
        // The drag as a user gives it: press, a few moves, release over the other field.
        QWidget* top = &s.Window;
        const QPoint start = top->mapFromGlobal(from->viewport()->mapToGlobal(RowCenter(from, fromRow)));
        const QPoint end = top->mapFromGlobal(to->viewport()->mapToGlobal(RowCenter(to, toRow)));
        QTest::mousePress(top, Qt::LeftButton, {}, start);
        QTest::mouseMove(top, start + QPoint(3, 0));
        QTest::mouseMove(top, start + QPoint(8, 2));
        QTest::mouseMove(top, end);
        QTest::mouseRelease(top, Qt::LeftButton, {}, end);
        TScene::Settle();
        EXPECT_EQ(area->LinkItems().size(), 1u);
        EXPECT_EQ(s.Control->GetSQL(), before);
        EXPECT_EQ(area->SelectedControl(), area->LinkItems().at(0));
        SaveScreenshot(s.Window.grab().toImage(),
                       Scaled(fromCustomers ? "duplicate_link_selected" : "duplicate_link_reversed"));
    }
}

// SQL in the grid's cells reads left to right in a right-to-left layout: "> 1" is painted as
// in a left-to-right one, never as "1 <"; the cell editors too.
TEST(KeyboardMenus, GridCellsKeepSqlLeftToRightInARightToLeftLayout) {
    TScene s;
    s.Load("select p.name, p.price from products p where p.price > 1");
    TznQueryBuilderSelectListControl* grid = s.Grid();
    ASSERT_NE(grid, nullptr);
    const QModelIndex criterion = grid->model()->index(1, sgcFirstCriterion - 1);
    ASSERT_EQ(criterion.data().toString(), "> 1");
    auto paint = [grid, &criterion](Qt::LayoutDirection direction) {
        QStyleOptionViewItem option;
        option.initFrom(grid);
        option.rect = QRect(0, 0, 90, 20);
        option.direction = direction;
        option.font = grid->font();
        option.fontMetrics = grid->fontMetrics();
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        grid->itemDelegate()->paint(&painter, option, criterion);
        painter.end();
        return image;
    };
    const QImage ltr = paint(Qt::LeftToRight), rtl = paint(Qt::RightToLeft);
    SaveScreenshot(rtl, Scaled("criterion_cell_right_to_left"));
    EXPECT_EQ(rtl, ltr);

    s.Window.setLayoutDirection(Qt::RightToLeft);
    TScene::Settle();
    grid->scrollTo(criterion);
    TScene::Settle();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(criterion).center());
    TScene::Settle();
    TznQueryBuilderSelectListInplaceEdit* editor = grid->GetEditor();
    ASSERT_NE(editor, nullptr) << grid->currentIndex().row() << "," << grid->currentIndex().column()
                               << " " << gui::FocusName(grid).toStdString();
    EXPECT_EQ(editor->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(editor->text(), "> 1");
    SaveScreenshot(s.Window.grab().toImage(), Scaled("grid_right_to_left"));
}

// At the first load the tree pane is as wide as the widest shown node, the vertical scroll
// bar counted when the tree needs one.
TEST(KeyboardMenus, TheTreePaneCountsTheScrollBarItNeeds) {
    std::string many = "select t1.name from customers t1";
    for (int i = 2; i <= 120; ++i) many += ", customers t" + std::to_string(i);
    struct TCase {
        const char* id;
        std::string statement;
        bool bar;
    } const cases[] = {
        {"one-table", "select c.name from customers c", false},
        {"120-tables", many, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.id);
        TScene s(QSize(1000, 560));
        s.Load(c.statement);
        TznTreeView* tree = s.Control->GetTreeView();
        QTest::qWait(20);
        TScene::Settle();
        EXPECT_EQ(tree->verticalScrollBar()->isVisible(), c.bar);
        EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0)
            << "the widest node is cut: " << tree->header()->sectionSize(0) << " needed, "
            << tree->viewport()->width() << " shown";
        EXPECT_GE(tree->viewport()->width(), tree->header()->sectionSize(0));
        SaveScreenshot(s.Window.grab().toImage(), Scaled(QStringLiteral("tree_width_") + c.id));
    }
}

#endif
