// The control on the demo database as a new user tries it: tables added through the dialog and
// views added as the host's object tree adds them, windows placed side by side, every menu of
// the designer opened with the right button, the structure tree and the panes on each tab, and
// screenshots of the statement, of seven windows and of each dialog at the running scale (the
// display run also takes them at scale 2). Input goes through the window, as on a display.
#ifdef TESSALY_DEMO_DATABASE

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "activex/znADOMetaProvider.h"
#include "designer/model/znLink.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znAddObjectForm.h"
#include "designer/widgets/znDatasourceProps.h"
#include "designer/widgets/znLinkProps.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"
#include "designer/widgets/znQueryNavModel.h"
#include "designer/widgets/znUnionNavBar.h"
#include "gui_input.h"
#include "sqlengine/znQBStrings.h"
#include "tests/designer/widgets/control_clicks.h"
#include "tests/designer/widgets/control_window.h"
#include "tests/designer/widgets/demo_database_copy.h"
#include "tests/designer/widgets/widgets_test_support.h"

namespace {

// Reads the whole file through its stream buffer into one string; the path is built from
// TESSALY_SOURCE_DIR, so the result does not depend on the working directory.
std::string DemoStatement() {
    std::ifstream in(std::filesystem::path(TESSALY_SOURCE_DIR) /
                     "resources/demo/demo-statement.sql");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The running scale in screenshot names: "_x1", "_x2".
QString Scaled(const QString& name) {
    // qRound picks the suffix, so a ratio of 1.25 gives "_x1" and 1.5 gives "_x2".
    return name + QStringLiteral("_x") + QString::number(qRound(qApp->devicePixelRatio()));
}

TznQueryTabSheet* ActiveTab(TznQueryBuilder* control) {
    // Null when the current page is not a TznQueryTabSheet; callers use the result without a
    // check.
    return qobject_cast<TznQueryTabSheet*>(control->GetPageControl()->currentWidget());
}

// A point on a link's line: the middle of its left stub.
QPoint OnLink(TznQueryBuilderLinkControl* item) {
    const TznLinkLayout& l = item->GetLayout();
    // Points are offsets from the bounds' corner, so bounds at (100,50) with points (0,10) and
    // (20,10) give (110,60) in the content's coordinates, where the link is clicked.
    return l.Place.Bounds.topLeft() + (l.Points[0] + l.Points[1]) / 2;
}

QPoint RowCenter(TznQueryBuilderDatasourceFieldsList* list, int row) {
    // The rectangle is in viewport coordinates, which is why callers click the list's viewport and
    // not the list.
    return list->visualItemRect(list->item(row)).center();
}

using gui::WhenModal;

// One control on the demo database inside its own window; every test makes its own and the
// destructor checks what the test left behind.
struct TSample {
    TADOConnection Connection;
    TznADOMetadataProvider Metadata;
    TznSQL92SyntaxProvider Syntax;
    QWidget Window;
    TznQueryBuilder* Control;
    std::vector<QString> Errors;

    // Members are built in declaration order, so Connection exists before Metadata is pointed at
    // it and both exist before the control is placed.
    explicit TSample(QSize size = QSize(1000, 700)) {
        Connection.SetConnectionString("Data Source=" + DemoCopy());
        Metadata.SetConnection(&Connection);
        Control = PlaceQueryBuilder(Window, size, &Syntax, &Metadata);
        // The lambda holds this, so every report the control makes lands in this object's Errors
        // until the control is deleted.
        Control->ErrorReport = [this](const QString& m) { Errors.push_back(m); };
        // Settle runs the layout and paint events the show posts before the test measures
        // anything.
        EXPECT_TRUE(gui::ShowActive(&Window));
        Settle();
    }
    ~TSample() {
        // gtest streams the message only when the check fails, so front() is reached only on a
        // non-empty vector.
        EXPECT_TRUE(Errors.empty()) << Errors.front().toStdString();
        const std::string sql = Control->GetSQL();
        // Every test must leave the control with a statement its own syntax provider parses.
        EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        // Deleted in the body, while Connection, Metadata and Syntax still live; members are
        // destroyed only after this body ends.
        delete Control;
    }
    static void Settle() {
        // Several passes, so events posted by handlers of the earlier passes also run.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void Load(const std::string& text) {
        Control->SetSQL(text);
        // Waits at most 20 rounds of 5 ms, about 100 ms, for the text to be applied, and goes on
        // even if it is still pending.
        for (int i = 0; i < 20 && Control->HasPendingSQL(); ++i) QTest::qWait(5);
        Settle();
    }
    TznSubQuery* Main() const { return dynamic_cast<TznSubQuery*>(Control->GetMainQuery()); }
    TznUnionSubQuery* Part() const {
        // Null when no panel is active; Area below has no such check.
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        return panel ? dynamic_cast<TznUnionSubQuery*>(panel->GetPart()) : nullptr;
    }
    TznQueryBuilderWorkArea* Area() const { return Control->GetActivePanel()->GetWorkArea(); }
    std::vector<TznQueryBuilderDataSourceControl*> Windows() const { return Area()->Windows(); }
    TznQueryBuilderDataSourceControl* WindowNamed(const QString& caption) const {
        // Exact match on the caption, first window wins; the tests pass table aliases such as "p".
        for (TznQueryBuilderDataSourceControl* w : Windows())
            if (QString::fromStdString(w->GetDatasource()->GetCaption()) == caption) return w;
        return nullptr;
    }
    // Tables picked in the add-objects dialog, with their foreign-key links, then Close.
    void AddThroughDialog(const QStringList& tables) {
        // The handler is set before ShowAddObjectDialog, which runs the dialog modally and returns
        // only after Close.
        WhenModal([&](QWidget* modal) {
            auto* form = qobject_cast<TznAddObjectForm*>(modal);
            // A failing assertion here returns only from the lambda, leaving the dialog open.
            ASSERT_NE(form, nullptr);
            // Tables, or views from their own tab.
            QListWidget* list = form->lTables;
            // Only the first name decides between the Tables and Views tabs, so every name in one
            // call must be of the same kind and the list must not be empty.
            if (form->lTables->findItems(tables.front(), Qt::MatchExactly).isEmpty()) {
                list = form->lViews;
                QTabBar* tabs = form->pcObjects->tabBar();
                QTest::mouseClick(tabs, Qt::LeftButton, {},
                                  tabs->tabRect(form->pcObjects->indexOf(form->tsViews)).center());
            }
            for (int i = 0; i < tables.size(); ++i) {
                const QList<QListWidgetItem*> found = list->findItems(tables[i], Qt::MatchExactly);
                // Any name not listed exactly once fails the test; reject ends the modal loop so
                // the call still returns.
                if (found.size() != 1) {
                    ADD_FAILURE() << "not listed: " << tables[i].toStdString();
                    form->reject();
                    return;
                }
                list->scrollToItem(found.first());
                // The first click without a modifier replaces any selection; each later one holds
                // Control to add to it.
                QTest::mouseClick(list->viewport(), Qt::LeftButton,
                                  i == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                                  list->visualItemRect(found.first()).center());
            }
            // Taken after the picking and before Add, so the picture shows the selected rows.
            SaveScreenshot(form->grab().toImage(), Scaled("dialog_add_objects"));
            QTest::mouseClick(form->bAdd, Qt::LeftButton);
            QTest::mouseClick(form->bClose, Qt::LeftButton);
        });
        Control->ShowAddObjectDialog();
        Settle();
    }
    // Objects added as the host's object tree adds a double-clicked node.
    void AddAsTheObjectTreeDoes(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            TznUnionSubQuery* part = Part();
            // Each object is added and linked by its foreign keys between BeginUpdate and
            // EndUpdate; no links are made when AddObject returns null.
            part->BeginUpdate(true);
            TznDatasource* datasource = part->AddObject(name);
            if (datasource) part->CreateLinksFromForeignKeys(datasource);
            part->EndUpdate();
            // Settling after each name lets a window be placed before the next one is added.
            Settle();
        }
    }
    // The navigation bar in the work area's content coordinates.
    QRect NavBarInContent() const {
        QWidget* bar = ActiveTab(Control)->GetUnionNavBar();
        QWidget* content = Area()->GetContent();
        // Mapped through global coordinates because the bar and the content are not parent and
        // child; the rectangle can then be compared with window geometries.
        return QRect(content->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))), bar->size());
    }
    QImage Shot(const QString& name) {
        Settle();
        QImage image = Window.grab().toImage();
        SaveScreenshot(image, Scaled(name));
        return image;
    }
};

// Every caption shows whole unless its window is as wide as a window may be.
void ExpectCaptionsWhole(const std::vector<TznQueryBuilderDataSourceControl*>& windows) {
    for (TznQueryBuilderDataSourceControl* w : windows) {
        const QString caption = QString::fromStdString(w->GetDatasource()->GetCaption());
        // A window at DatasourceMaxWidth may cut its caption, so it is skipped.
        if (w->width() >= DatasourceMaxWidth) continue;
        // As the caption is painted: cut with an ellipsis where it does not fit.
        EXPECT_EQ(QFontMetrics(SmallCaptionFont())
                      .elidedText(caption, Qt::ElideRight, w->CaptionTextRect().width()),
                  caption)
            << " in a window " << w->width() << " wide";
    }
}

// No two windows overlap or stand closer than the room the links need, and none lies under
// the navigation bar.
void ExpectPlacedApart(const std::vector<TznQueryBuilderDataSourceControl*>& windows,
                       const QRect& navBar) {
    // Each pair is checked once, as i < j.
    for (size_t i = 0; i < windows.size(); ++i) {
        const QRect a = windows[i]->geometry();
        EXPECT_FALSE(a.intersects(navBar))
            << windows[i]->GetDatasource()->GetCaption() << " under the navigation bar";
        for (size_t j = i + 1; j < windows.size(); ++j) {
            const QRect b = windows[j]->geometry();
            // QRect's right() is left + width - 1, so with a gap of 10 and a.right() at 99 b must
            // start at 110 or later: ten empty columns.
            const bool apartX =
                a.right() + PlacementGapX < b.left() || b.right() + PlacementGapX < a.left();
            // With <= the vertical test allows one row less: a.bottom() at 99 and a gap of 10
            // admit b.top() at 109, nine empty rows.
            const bool apartY =
                a.bottom() + PlacementGapY <= b.top() || b.bottom() + PlacementGapY <= a.top();
            // Standing apart on either axis is enough; both may overlap only in projection.
            EXPECT_TRUE(apartX || apartY)
                << windows[i]->GetDatasource()->GetCaption() << " and "
                << windows[j]->GetDatasource()->GetCaption() << ": " << a.x() << "," << a.y() << " "
                << a.width() << "x" << a.height() << " / " << b.x() << "," << b.y() << " "
                << b.width() << "x" << b.height();
        }
    }
}

}  // namespace

TEST(SampleDisplay, SevenWindowsStandApartAndShowTheirCaptionsWhole) {
    // The low height of 640 crowds the seven windows, so placement must wrap.
    TSample s(QSize(1000, 640));
    s.AddThroughDialog({"customers", "orders", "order_lines", "products"});
    s.AddAsTheObjectTreeDoes({"order_totals", "product_catalog", "stock_by_city"});
    const auto windows = s.Windows();
    ASSERT_EQ(windows.size(), 7u);
    // The screenshot is taken before the checks so it is saved even when they fail.
    s.Shot("sample_seven_windows");
    ExpectPlacedApart(windows, s.NavBarInContent());
    ExpectCaptionsWhole(windows);
}

TEST(SampleDisplay, EveryWayOfAddingGivesATableTheSameWidth) {
    std::vector<int> widths;
    // Two fresh controls, the dialog first: widths[0] is the dialog's window and widths[1] the
    // object tree's.
    for (bool dialog : {true, false}) {
        TSample s;
        if (dialog)
            s.AddThroughDialog({"product_catalog"});
        else
            s.AddAsTheObjectTreeDoes({"product_catalog"});
        const auto windows = s.Windows();
        ASSERT_EQ(windows.size(), 1u);
        widths.push_back(windows[0]->width());
        ExpectCaptionsWhole(windows);
    }
    EXPECT_EQ(widths[0], widths[1]);
}

TEST(SampleDisplay, EachWidgetWithAMenuShowsItsOwnOnTheRightButton) {
    TSample s;
    // The join gives one link, and the bracketed second group gives a union button, brackets and
    // operator glyphs on the bar.
    s.Load(
        "select p.name from products p inner join categories k on k.category_id = p.category_id "
        "union (select c.name from customers c union all select w.city from warehouses w)");
    TznQueryBuilderWorkArea* area = s.Area();
    TznQueryBuilderDataSourceControl* products = s.WindowNamed("p");
    ASSERT_NE(products, nullptr);
    const TznDesignMetrics& m = products->Metrics();
    const QRect caption = CaptionRect(products->width(), m);
    // The only link in the shown part, the join's.
    TznQueryBuilderLinkControl* link = area->LinkItems().at(0);
    TznUnionNavBar* bar = ActiveTab(s.Control)->GetUnionNavBar();
    QWidget* button = nullptr;
    QWidget* bracket = nullptr;
    QWidget* glyph = nullptr;
    // The first visible widget of each kind is taken; hidden ones are skipped because they cannot
    // be clicked.
    for (QWidget* child : bar->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        if (!button && qobject_cast<TznUnionButton*>(child)) button = child;
        if (!bracket && qobject_cast<TznBracket*>(child)) bracket = child;
        if (!glyph && qobject_cast<TznUnionOperator*>(child)) glyph = child;
    }
    ASSERT_TRUE(button && bracket && glyph);
    TznQueryBuilderSelectListControl* grid =
        s.Control->GetActivePanel()->findChild<TznQueryBuilderSelectListControl*>();
    ASSERT_NE(grid, nullptr);
    // Grid column constants are one more than model columns, so sgcExpression is model column
    // sgcExpression - 1 of the first row.
    auto cell = [grid](int gridCol) {
        return grid->visualRect(grid->model()->index(0, gridCol - 1)).center();
    };
    const QString windowItem = QString::fromStdString(LoadQBString(qbsAutofitObjectHeight));
    // No case may show this area item: each widget must open its own menu, not the design area's.
    const QString areaItem = "Add Table";
    struct TCase {
        const char* id;
        QWidget* widget;
        QPoint at;
        QString expected;  // an item of the widget's own menu
    };
    // An empty expected item checks only that the area's item is absent.
    const TCase cases[] = {
        {"window-caption", products, caption.center(), windowItem},
        {"window-icon", products, IconZoneRect(caption, m.ButtonSize).center(), windowItem},
        {"window-frame", products, QPoint(1, products->height() / 2), windowItem},
        {"field-list", products->GetFieldsList()->viewport(),
         RowCenter(products->GetFieldsList(), 1), windowItem},
        {"link", area->GetContent(), OnLink(link), "Edit..."},
        {"union-button", button, button->rect().center(), ""},
        {"bracket", bracket, bracket->rect().center(), ""},
        {"operator-glyph", glyph, glyph->rect().center(), "Union All"},
        {"grid-expression", grid->viewport(), cell(sgcExpression),
         QString::fromStdString(LoadQBString(qbsInsertSubQuery))},
        {"grid-fixed-column", grid->verticalHeader()->viewport(),
         QPoint(grid->verticalHeader()->width() / 2,
                grid->verticalHeader()->sectionViewportPosition(0) + 4),
         ""},
    };
    for (const TCase& c : cases) {
        QTest::mouseClick(c.widget, Qt::RightButton, {}, c.at);
        TSample::Settle();
        // The menu is found as the active popup; none means the click opened nothing.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << c.id << ": no menu";
        QStringList items;
        for (QAction* a : menu->actions()) items << a->text();
        SaveScreenshot(menu->grab().toImage(), Scaled(QStringLiteral("menu_") + c.id));
        // Closed before the next case so the next popup found is that case's own.
        menu->close();
        TSample::Settle();
        EXPECT_FALSE(items.contains(areaItem)) << c.id << ": " << items.join('|').toStdString();
        if (!c.expected.isEmpty()) {
            EXPECT_TRUE(items.contains(c.expected))
                << c.id << ": " << items.join('|').toStdString();
        }
    }
}

TEST(SampleDisplay, TheStructureTreeOpensWideEnoughAndADoubleClickTogglesANode) {
    TSample s;
    s.Load(DemoStatement());
    TznTreeView* tree = s.Control->GetTreeView();
    // As many letters as the 120 pixels of the 8-point font hold, 6 pixels each.
    const QString letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Average advance over both alphabets; with an average of 7.0 the check below asks for 20
    // letters, 140 pixels.
    const qreal average = QFontMetricsF(tree->font()).horizontalAdvance(letters) / letters.size();
    // 120 / 6 is integer arithmetic and gives 20 exactly.
    EXPECT_GE(s.Control->GetTreeSplitter()->sizes().at(0), qRound(120 / 6 * average));
    QTreeWidgetItem* from =
        NodeWithText(tree, QString::fromStdString(s.Control->GetTreeOptions().FromNodeText()));
    ASSERT_NE(from, nullptr);
    // It must start expanded so the first double-click collapses it.
    ASSERT_TRUE(from->isExpanded());
    tree->scrollToItem(from);
    const QPoint at = tree->visualItemRect(from).center();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    TSample::Settle();
    EXPECT_FALSE(from->isExpanded());
    // The rectangle is taken again since the collapse may have changed the layout.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(from).center());
    TSample::Settle();
    EXPECT_TRUE(from->isExpanded());
    s.Shot("demo_statement");
}

// At the first load the tree pane takes the width of its widest shown node, up to a third of
// the control: no node of the demo statement is cut at the right.
TEST(SampleDisplay, TheStructureTreeShowsItsWidestNodeWholeAtTheFirstLoad) {
    TSample s;
    s.Load(DemoStatement());
    TznTreeView* tree = s.Control->GetTreeView();
    // A control 1000 wide allows at most 333, by integer division.
    EXPECT_LE(s.Control->GetTreeSplitter()->sizes().at(0), s.Control->width() / 3);
    const QFontMetrics metrics(tree->font());
    int shown = 0;
    // The iterator also walks children of collapsed nodes, so every ancestor is checked for being
    // open.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        bool open = true;
        for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) open &= up->isExpanded();
        if (!open) continue;
        ++shown;
        const QRect r = tree->visualItemRect(*it);
        // The text's right end, from the item's left edge, must fit inside the viewport.
        EXPECT_LE(r.left() + metrics.horizontalAdvance((*it)->text(0)), tree->viewport()->width())
            << (*it)->text(0).toStdString();
    }
    // More than five shown nodes keep the check from passing on an almost empty tree.
    EXPECT_GT(shown, 5);
    EXPECT_EQ(tree->horizontalScrollBar()->maximum(), 0);
    s.Shot("tree_at_the_first_load");
}

TEST(SampleDisplay, TheCriteriaPaneStandsAsHighOnEveryTab) {
    TSample s;
    // The WHERE sub-query gives a second tab, index 1.
    s.Load(
        "select c.name from customers c where c.customer_id in "
        "(select o.customer_id from orders o)");
    // Measured on the main tab before the switch.
    const int main = s.Control->GetActivePanel()->GetColumnsPaneHeight();
    ClickTab(s.Control, 1);
    TSample::Settle();
    ASSERT_EQ(s.Control->GetPageControl()->currentIndex(), 1);
    EXPECT_EQ(s.Control->GetActivePanel()->GetColumnsPaneHeight(), main);
    s.Shot("sub_query_tab");
}

TEST(SampleDisplay, TheLinkLabelNeverCoversAWindow) {
    // A small control so the four windows and the link label crowd each other.
    TSample s(QSize(420, 300));
    s.AddAsTheObjectTreeDoes({"customers", "orders", "order_lines", "products"});
    TznQueryBuilderWorkArea* area = s.Area();
    QLabel* label = area->GetLinkLabel();
    // A window dragged down over the label's corner.
    TznQueryBuilderDataSourceControl* w = s.Windows().front();
    // Moves the first window to x 0 with its top 40 pixels above the viewport's bottom, over the
    // label's corner.
    w->SetWindowGeometry(QRect(QPoint(0, area->viewport()->height() - 40), w->size()));
    TSample::Settle();
    s.Shot("small_control_label");
    // The label's position is mapped from the area into the content's coordinates, where window
    // geometries are given.
    const QRect labelRect(area->GetContent()->mapFrom(area, label->pos()), label->size());
    for (TznQueryBuilderDataSourceControl* window : s.Windows())
        EXPECT_FALSE(label->isVisible() && window->geometry().intersects(labelRect))
            << window->GetDatasource()->GetCaption();
}

TEST(SampleDisplay, DialogScreenshots) {
    TSample s;
    s.Load(DemoStatement());
    s.Shot("demo_statement_main");
    TznQueryBuilderDataSourceControl* orders = s.WindowNamed("o");
    ASSERT_NE(orders, nullptr);
    // Set before EditDatasource, which opens the dialog modally; reject leaves the datasource as
    // it was.
    WhenModal([](QWidget* modal) {
        SaveScreenshot(modal->grab().toImage(), Scaled("dialog_datasource"));
        qobject_cast<QDialog*>(modal)->reject();
    });
    orders->EditDatasource();
    // The first link of the demo statement.
    TznQueryBuilderLinkControl* link = s.Area()->LinkItems().at(0);
    WhenModal([](QWidget* modal) {
        SaveScreenshot(modal->grab().toImage(), Scaled("dialog_link"));
        qobject_cast<QDialog*>(modal)->reject();
    });
    // A double-click on the link opens its properties dialog, handled by the modal handler set
    // just above.
    link->DblClick();
    // Adds bins after the screenshot, so the destructor parses a statement that includes it.
    s.AddThroughDialog({"bins"});
}

#endif
