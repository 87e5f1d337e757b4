// The query builder control as a user meets it: shown in a top-level window on the offscreen
// platform, loaded through SetSQL and the event loop, driven with mouse clicks on tabs and tree
// nodes, its options applied and looked at in screenshots. Every scenario ends with the
// standing check that the control's text parses again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "designer/model/znQuery.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSelectList.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBAbout.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQueryBuilder.h"
#include "designer/widgets/znQueryNavModel.h"
#include "gui_input.h"
#include "tests/designer/widgets/control_clicks.h"
#include "tests/designer/widgets/control_window.h"
#include "tests/designer/widgets/widgets_test_support.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

// A main query whose next load fails once, as a provider that throws during a load would.
bool FailNextLoad = false;

// A main query whose LoadFromAST throws once, while FailNextLoad is set, and otherwise loads as
// the base class does.
class TFailingLoadQuery : public TznQuery {
public:
    using TznQuery::TznQuery;
    void LoadFromAST(std::unique_ptr<TSQLSelectStatement> statement) override {
        if (FailNextLoad) {
            // The flag is cleared before the throw, so only one load fails and the next one passes
            // through.
            FailNextLoad = false;
            throw std::runtime_error("the load failed");
        }
        TznQuery::LoadFromAST(std::move(statement));
    }
};

// Model classes whose root is TFailingLoadQuery and whose sub-query maker is the default. The
// function-local static keeps one object alive for every test that asks.
const TznQueryModelClasses& FailingClasses() {
    static const TznQueryModelClasses classes{
        [](TznQueryBuilderBase& control) -> std::unique_ptr<TznQueryBuilderControlOwner> {
            return TznQueryBuilderControlOwner::CreateRoot<TFailingLoadQuery>(&control);
        },
        TznQueryModelClasses::Default().MakeSubQuery};
    return classes;
}

// A control on the SQL-92 dialect and a fake schema, in a shown window; errors are recorded.
struct TShownControl {
    // Syntax and Metadata are declared before Window, so they are still alive when the destructor
    // deletes the control that points at them.
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    QWidget Window;
    // Placed inside Window by PlaceQueryBuilder. The destructor deletes it explicitly, before
    // Window and the providers are destroyed.
    TznQueryBuilder* Control;
    std::vector<QString> Errors;
    // Counts OnModelChanged calls. Tests set it back to zero before the step they measure.
    int Changes = 0;

    // The window is shown and its exposure awaited, so layouts, geometry and screenshots come from
    // a real paint rather than from hidden widgets.
    explicit TShownControl(const TznQueryModelClasses& classes = TznQueryModelClasses::Default(),
                           QSize size = QSize(640, 480)) {
        Control = PlaceQueryBuilder(Window, size, &Syntax, &Metadata, classes);
        Control->ErrorReport = [this](const QString& m) { Errors.push_back(m); };
        Control->OnModelChanged = [this] { ++Changes; };
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }
    // The standing check runs first, while the control and its model still exist; only then is the
    // control deleted.
    ~TShownControl() {
        StandingCheck();
        delete Control;
    }
    // SetSQL only queues the load, as the first test shows, so Settle must run the event loop
    // before the new query can be seen.
    void Load(const std::string& text) {
        Control->SetSQL(text);
        Settle();
    }
    // Three rounds let events that are posted while earlier ones are handled, such as a deferred
    // load followed by its layout, also run.
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The control's text parses again.
    void StandingCheck() {
        // An empty text is skipped, since there is no statement to parse.
        const std::string sql = Control->GetSQL();
        if (!sql.empty()) {
            EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        }
    }
    QStringList TabTexts() const {
        QStringList texts;
        for (int i = 0; i < Control->GetPageControl()->count(); ++i)
            texts << Control->GetPageControl()->tabText(i);
        return texts;
    }
    QImage Shot(const QString& name) {
        // Settling first lets pending layout and paint events land before the window is grabbed.
        Settle();
        QImage image = Window.grab().toImage();
        SaveScreenshot(image, name);
        return image;
    }
};

// The nodes of the sub-queries directly under a query's node.
std::vector<QTreeWidgetItem*> SubQueryNodes(TznTreeView* tree, QTreeWidgetItem* query) {
    // Keeps only the children whose object is of the sub-query class. A unions node maps to the
    // parent's own query, so children equal to the parent's object are left out.
    std::vector<QTreeWidgetItem*> nodes;
    for (int i = 0; i < query->childCount(); ++i) {
        TznQueryBuilderControlOwner* object = tree->NodeObject(query->child(i));
        // A unions node stands for its own query.
        if (object && object->GetModelObjectClass() == TznModelObjectClass::SubQuery &&
            object != tree->NodeObject(query))
            nodes.push_back(query->child(i));
    }
    return nodes;
}

// Three union parts, the last a bracketed group of two, plus two sub-queries: one in the IN and
// one derived table. This gives three tabs: Main and one per sub-query.
const char* const UnionStatement =
    "select a from t where a in (select b from u) "
    "union select x from (select y from w) d "
    "union (select c from v union select c2 from v2)";

}  // namespace

TEST(QueryBuilderControl, LoadsDeferredAndShowsTabsTreeAndActivePanel) {
    TShownControl s;
    s.Load("select q from t0");
    // Captured after the first load has settled, so the comparison below sees whether the second
    // load has run yet.
    const std::string before = s.Control->GetSQL();
    s.Changes = 0;

    // Right after SetSQL, the text and the change count are the old ones. Only Settle applies the
    // load, with exactly one OnModelChanged.
    s.Control->SetSQL(UnionStatement);
    EXPECT_EQ(s.Control->GetSQL(), before) << "the load waits for the event loop";
    EXPECT_EQ(s.Changes, 0);
    TShownControl::Settle();
    EXPECT_EQ(s.Changes, 1);
    EXPECT_NE(s.Control->GetSQL(), before);

    // The bracketed union group adds no tab; only the two real sub-queries do.
    const QStringList tabs = s.TabTexts();
    ASSERT_EQ(tabs.size(), 3) << tabs.join(" | ").toStdString();
    EXPECT_EQ(tabs[0], "Main");
    EXPECT_TRUE(tabs.contains("Select b From u"));
    EXPECT_TRUE(tabs.contains("Select y From w"));

    // The tree: the main query's unions node with its parts and the bracketed group, each part
    // with its output columns and FROM sources, then one node per sub-query.
    TznTreeView* tree = s.Control->GetTreeView();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // Unions and part nodes are built collapsed; query, fields and FROM nodes expanded.
    EXPECT_EQ(TreeDump(tree),
              "Main\n"
              "  UNIONS +\n"
              "    Select a From t Where a In (Select b From u) +\n"
              "      FIELDS\n        a\n      FROM\n        t\n"
              "    Select x From (Select y From w) d +\n"
              "      FIELDS\n        x\n      FROM\n        (Select y From w) d\n"
              "    () +\n"
              "      Select c From v +\n        FIELDS\n          c\n        FROM\n          v\n"
              "      Select c2 From v2 +\n        FIELDS\n          c2\n        FROM\n          v2\n"
              "  Select b From u\n    FIELDS\n      b\n    FROM\n      u\n"
              "  Select y From w\n    FIELDS\n      y\n    FROM\n      w\n");
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());

    // Only the active query's panel is shown, and it fills the visible page; the other tabs
    // make theirs when first shown.
    TznUnionSubQueryTabSheet* active = s.Control->GetActivePanel();
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->isVisible());
    // From index 1 on, a sub-query sheet may have no panel yet, because panels are made when their
    // tab is first shown. Any that exists must stay hidden.
    for (int i = 1; i < s.Control->GetPageControl()->count(); ++i) {
        TznQueryTabSheet* tab = s.Control->GetPageControl()->SheetAt(i);
        if (TznUnionSubQueryTabSheet* other = tab->GetActivePanel()) {
            EXPECT_FALSE(other->isVisible());
        }
    }
    s.Shot("query_builder_loaded");

    // Loading the same text again (other case) changes nothing.
    s.Changes = 0;
    // This load changes from the union statement to q, which is the one change counted. Reloading
    // the control's own text afterwards counts nothing.
    s.Load("SELECT Q FROM T0");
    s.Load(s.Control->GetSQL());
    EXPECT_EQ(s.Changes, 1);
}

// A load or a reset adds or frees every part, link and window of the statement one by one;
// the navigation bar, the design area and the captions are laid out once, when it ends, and
// come out as they would member by member.
TEST(QueryBuilderControl, ALoadOrAResetLaysTheBarOutOnceWhenItEnds) {
    // Builds 41 parts. An odd k appends union all and " ua Q", an even k appends union and " u Q";
    // for example k = 1 gives " ua Q" and k = 2 gives " u Q". A final join part adds one more " u
    // Q".
    TShownControl s;
    std::string text = "select a from t";
    QString items = "Q";
    for (int k = 1; k < 40; ++k) {
        text += k % 2 ? " union all select b from u" : " union select c from v";
        items += k % 2 ? " ua Q" : " u Q";
    }
    text += " union select t.a from t inner join u on t.a = u.b";
    items += " u Q";
    TznUnionNavBar* bar = s.Control->FindTab(s.Control->GetMainQuery())->GetUnionNavBar();
    // Baseline count; the load must add exactly one layout, however many parts it brings.
    int layouts = bar->GetLayoutCount();
    s.Load(text);
    EXPECT_EQ(bar->GetLayoutCount(), layouts + 1);
    EXPECT_EQ(bar->DumpItems(), items);
    // As wide as its items, or as its corner lets it be.
    EXPECT_EQ(bar->width(), std::min(bar->GetRequiredWidth(), bar->GetAvailableWidth()));

    // The last part's design area, once shown, has its link laid out between its windows.
    auto* main = dynamic_cast<TznSubQuery*>(s.Control->GetMainQuery());
    ASSERT_NE(main, nullptr);
    auto parts = main->GetMembers();
    auto* last = dynamic_cast<TznUnionSubQuery*>(parts.back());
    ASSERT_NE(last, nullptr);
    // Making the last part active and settling builds its panel, which is made lazily.
    main->SetActivePart(last);
    TShownControl::Settle();
    TznUnionSubQueryTabSheet* panel = s.Control->GetActivePanel();
    ASSERT_NE(panel, nullptr);
    // The join part has one link between its two windows. The windows must not overlap, and the
    // link's bounds must touch the area they span together.
    ASSERT_EQ(panel->GetWorkArea()->LinkItems().size(), 1u);
    const TznQueryBuilderLinkControl* link = panel->GetWorkArea()->LinkItems().front();
    EXPECT_TRUE(link->IsLaidOut());
    const std::vector<TznQueryBuilderDataSourceControl*> windows = panel->GetWorkArea()->Windows();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_FALSE(windows[0]->geometry().intersects(windows[1]->geometry()));
    EXPECT_TRUE(link->GetBounds().intersects(windows[0]->geometry().united(windows[1]->geometry())));

    // A reset counts one more layout and leaves a single plain part "Q" and only the Main tab.
    layouts = bar->GetLayoutCount();
    s.Control->ResetQuery();
    EXPECT_EQ(bar->GetLayoutCount(), layouts + 1);
    EXPECT_EQ(bar->DumpItems(), "Q");
    EXPECT_EQ(s.TabTexts(), QStringList({"Main"}));
}

// A union part's panel (design area, windows, grid) is made when the part is first shown, and
// a sub-query's when its tab is: a statement of many parts costs the model for those not
// looked at. Shown later, a panel holds what it would have held from the start.
TEST(QueryBuilderControl, PanelsAreMadeWhenTheirPartOrTabIsFirstShown) {
    // Three parts: a join of t and u, a part on v, and a part with an IN sub-query. Only the
    // sub-query adds a tab, so there are two.
    TShownControl s;
    s.Load("select t.a from t inner join u on t.a = u.b union select c from v "
           "union select a from t where a in (select b from u where b > 1)");
    const std::string loaded = s.Control->GetSQL();
    // Direct children only, so panels nested deeper inside a sheet are not counted.
    auto panelsOf = [](QWidget* tab) {
        return tab->findChildren<TznUnionSubQueryTabSheet*>(QString(), Qt::FindDirectChildrenOnly);
    };
    TznQueryTabSheet* mainTab = s.Control->FindTab(s.Control->GetMainQuery());
    ASSERT_EQ(s.TabTexts().size(), 2);
    auto* innerTab = s.Control->GetPageControl()->SheetAt(1);
    ASSERT_NE(innerTab, nullptr);
    EXPECT_EQ(panelsOf(mainTab).size(), 1u);
    // The sub-query's sheet has no panel yet because it has never been shown.
    EXPECT_EQ(panelsOf(innerTab).size(), 0u);
    TznUnionSubQueryTabSheet* first = s.Control->GetActivePanel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetWorkArea()->Windows().size(), 2u);
    EXPECT_EQ(first->GetWorkArea()->LinkItems().size(), 1u);

    // The third part, shown by its button: its window, its grid rows and its sub-query's row.
    auto* main = dynamic_cast<TznSubQuery*>(s.Control->GetMainQuery());
    ASSERT_NE(main, nullptr);
    auto* third = dynamic_cast<TznUnionSubQuery*>(main->GetMembers()[2]);
    ASSERT_NE(third, nullptr);
    // The nav bar's button for the third part, found by the part's handle; the click below shows
    // that part the way a user would.
    TznUnionButton* button = mainTab->GetUnionNavBar()->GetButton(TznQueryNavModel::Handle(third));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    TShownControl::Settle();
    // Two panels now: the first part's and the third's. The second part's panel is still not made,
    // because it was never shown.
    EXPECT_EQ(panelsOf(mainTab).size(), 2u);
    TznUnionSubQueryTabSheet* shown = s.Control->GetActivePanel();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetPart(), third);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(first->isVisible());
    ASSERT_EQ(shown->GetWorkArea()->Windows().size(), 1u);
    // Its grid has the rows the first part's grid has for its list: one per row, as made up
    // front.
    auto* grid = shown->findChild<TznQueryBuilderSelectListControl*>();
    auto* firstGrid = first->findChild<TznQueryBuilderSelectListControl*>();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(firstGrid, nullptr);
    auto* firstPart = dynamic_cast<TznUnionSubQuery*>(main->GetMembers()[0]);
    // The number of grid rows beyond the list's items is the same for both parts, so a panel made
    // later carries the same extra rows as one made at load.
    EXPECT_EQ(grid->model()->rowCount() - third->GetSelectList()->Count(),
              firstGrid->model()->rowCount() - firstPart->GetSelectList()->Count());
    EXPECT_EQ(grid->GridModel()->Cell(sgcExpression, 1), "a");
    EXPECT_NE(grid->GridModel()->Cell(sgcFirstCriterion, 1).find("(Select b From u Where b > 1)"),
              std::string::npos)
        << grid->GridModel()->Cell(sgcFirstCriterion, 1);
    // The part's content made its controls again, its sub-query's tab with them.
    ASSERT_EQ(s.TabTexts().size(), 2) << "the sub-query keeps its one tab";
    // Looked up again because the sheet can be remade together with the part's controls, which
    // would leave the earlier pointer stale.
    innerTab = s.Control->GetPageControl()->SheetAt(1);
    ASSERT_NE(innerTab, nullptr);
    EXPECT_EQ(panelsOf(innerTab).size(), 0u);

    // The sub-query's tab, clicked: its panel with its window.
    ClickTab(s.Control, 1);
    TShownControl::Settle();
    ASSERT_EQ(panelsOf(innerTab).size(), 1u);
    TznUnionSubQueryTabSheet* inner = s.Control->GetActivePanel();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->parentWidget(), innerTab);
    EXPECT_TRUE(inner->isVisible());
    ASSERT_EQ(inner->GetWorkArea()->Windows().size(), 1u);
    EXPECT_EQ(inner->GetWorkArea()->Windows()[0]->GetDatasource()->GetSQLText(), "u");
    // Building panels by showing them must not alter the query text.
    EXPECT_EQ(s.Control->GetSQL(), loaded) << "showing changes nothing in the query";
}

// The caption keeps its first 25 characters. "Select abcdefghij From uu" is exactly 25 and stays
// whole. "Select abcdefghijk From uu" is 26, so it is cut to "Select abcdefghijk From u" and "
// ..." is added.
TEST(QueryBuilderControl, TabCaptionsAreCutAfter25CharactersAndTheHostMayChangeThem) {
    TShownControl s;
    struct {
        const char* Inner;
        const char* Caption;
    } cases[] = {
        {"select abcdefghij from uu", "Select abcdefghij From uu"},
        {"select abcdefghijk from uu", "Select abcdefghijk From u ..."},
    };
    for (const auto& c : cases) {
        s.Load(std::string("select a from t where a in (") + c.Inner + ")");
        ASSERT_EQ(s.TabTexts().size(), 2);
        EXPECT_EQ(s.TabTexts()[1].toStdString(), c.Caption);
    }
    // The hook can rewrite a caption. It renames only sub-queries, so Main keeps its text. The
    // tree node shows the same rewritten text.
    s.Control->OnGetTabHeaderText = [](TznQueryBuilderBase*, TznQueryBuilderControlOwner* q,
                                       std::string& caption) {
        if (q->GetModelObjectClass() == TznModelObjectClass::SubQuery) caption = "Inner";
    };
    s.Load("select a from t where a in (select b from u)");
    EXPECT_EQ(s.TabTexts(), QStringList({"Main", "Inner"}));
    TznTreeView* tree = s.Control->GetTreeView();
    const std::vector<QTreeWidgetItem*> inner = SubQueryNodes(tree, tree->topLevelItem(0));
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]->text(0), "Inner");
}

// A load makes its tabs inside one batch, where the tab bar measures every tab alike: when the
// batch ends each tab has its own caption and a width that fits it, in order.
TEST(QueryBuilderControl, ALoadOfManyTabsGivesEachItsCaptionAndItsOwnWidth) {
    // A wide window so that many tabs fit and their widths can be compared.
    TShownControl s(TznQueryModelClasses::Default(), QSize(1200, 480));
    // The main query has one sub-query on zz plus subQueries more, so the bar must hold count + 2
    // tabs.
    auto statement = [](int subQueries, const std::string& column) {
        std::string text = "select a from t where a in (select z from zz)";
        for (int i = 0; i < subQueries; ++i)
            text += " or a in (select " + column + std::to_string(i) + " from u" +
                    std::to_string(i) + ")";
        return text;
    };
    // Going from 8 tabs to 3 with longer names and then to 12 means each load has to re-measure
    // its tabs rather than keep the previous widths.
    for (const auto& [count, column] :
         {std::pair{8, std::string("b")}, {3, std::string("longer_column_")}, {12, std::string("c")}}) {
        s.Load(statement(count, column));
        QTabBar* bar = s.Control->GetPageControl()->tabBar();
        ASSERT_EQ(bar->count(), count + 2) << column;
        int right = -1;
        std::set<int> widths;
        for (int i = 0; i < bar->count(); ++i) {
            TznQueryTabSheet* sheet = s.Control->GetPageControl()->SheetAt(i);
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(bar->tabText(i).toStdString(),
                      s.Control->GetTabCaption(sheet->GetSubQuery()));
            const QRect rect = bar->tabRect(i);
            // Each tab must be at least as wide as its text's advance in the bar's font.
            EXPECT_GE(rect.width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                << column << " " << i;
            // Each tab starts at or after the right edge of the one before, so tabs are in order
            // and do not overlap. The start value of -1 lets the first tab begin at 0.
            EXPECT_GT(rect.left(), right - 1) << column << " " << i;
            right = rect.right();
            widths.insert(rect.width());
        }
        // More than one distinct width, so tabs are not all measured alike.
        EXPECT_GT(widths.size(), 1u) << "the main tab and the sub-queries' differ";
    }
}

TEST(QueryBuilderControl, ClickingTabsAndNodesShowsTheQuery) {
    TShownControl s;
    s.Load(UnionStatement);
    TznTreeView* tree = s.Control->GetTreeView();
    TznQueryBuiderPageControl* pages = s.Control->GetPageControl();

    ClickTab(s.Control, 2);
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(s.Control->GetActiveSubQuery(), pages->SheetAt(2)->GetSubQuery());
    // The tree follows the tab without driving the model back.
    ASSERT_NE(tree->currentItem(), nullptr);
    // The current tree node follows the tab just clicked.
    EXPECT_EQ(tree->NodeObject(tree->currentItem()), s.Control->GetActiveSubQuery());

    QTreeWidgetItem* root = tree->topLevelItem(0);
    // Clicking the first child makes whatever object it stands for the active query and brings up
    // its tab and visible panel.
    ClickNode(tree, root->child(0));
    TznQueryBuilderControlOwner* first = tree->NodeObject(root->child(0));
    EXPECT_EQ(s.Control->GetActiveSubQuery(), first);
    EXPECT_EQ(pages->currentWidget(), s.Control->FindTab(first));
    EXPECT_TRUE(s.Control->FindTab(first)->GetActivePanel()->isVisible());

    // Clicking the root returns to the main query on tab 0.
    ClickNode(tree, root);
    EXPECT_EQ(s.Control->GetActiveSubQuery(), s.Control->GetMainQuery());
    EXPECT_EQ(pages->currentIndex(), 0);
}

// Collapses a node with a click on its arrow, as the user does.
void ClickArrow(TznTreeView* tree, QTreeWidgetItem* item) {
    // Scrolled into view first so visualItemRect is valid. The click lands half an indentation
    // left of the item's rect, where the branch arrow is drawn.
    tree->scrollToItem(item);
    const QRect r = tree->visualItemRect(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() - tree->indentation() / 2, r.center().y()));
}

TznSubQuery* MainOf(TznQueryBuilder* control) {
    return dynamic_cast<TznSubQuery*>(control->GetMainQuery());
}

// Two nested levels, so there is a sub-query node under Main with its own sub-query under it.
TEST(QueryBuilderControl, TreeKeepsTheUsersExpansionAndFollowsOptionsForNewNodes) {
    TShownControl s;
    s.Load("select a from t where a in (select b from u where b in (select c from v))");
    TznTreeView* tree = s.Control->GetTreeView();
    std::vector<QTreeWidgetItem*> inner = SubQueryNodes(tree, tree->topLevelItem(0));
    ASSERT_EQ(inner.size(), 1u);
    QTreeWidgetItem* from = tree->FindNode(MainOf(s.Control)->FirstUnionPart()->GetFromClause());
    ASSERT_NE(from, nullptr);
    // The user collapses the sub-query's node and the main part's FROM node; both must survive the
    // rebuilds below.
    ClickArrow(tree, inner[0]);
    ClickArrow(tree, from);
    EXPECT_FALSE(inner[0]->isExpanded());
    EXPECT_FALSE(from->isExpanded());

    // An option change and a model edit each rebuild the tree; the user's collapsed nodes stay
    // collapsed although the options expand them.
    s.Control->GetTreeOptions().SetExpandQueryNodes(false);
    s.Control->GetTreeOptions().SetExpandQueryNodes(true);
    const int rebuilds = s.Control->GetTreeRebuildCount();
    // A model edit, here an alias, triggers another rebuild, counted through GetTreeRebuildCount.
    // In the dump, " +" marks a collapsed node.
    MainOf(s.Control)->FirstUnionPart()->GetSelectList()->Items(0)->SetAliasText("aa");
    TShownControl::Settle();
    EXPECT_GT(s.Control->GetTreeRebuildCount(), rebuilds);
    EXPECT_EQ(TreeDump(tree),
              "Main\n  FIELDS\n    a\n  FROM +\n    t\n"
              "  Select b From u Where b I ... +\n"
              "    FIELDS\n      b\n    FROM\n      u\n"
              "    Select c From v\n      FIELDS\n        c\n      FROM\n        v\n");

    // Nodes new after a change follow the options.
    s.Control->GetTreeOptions().SetExpandQueryNodes(false);
    s.Control->GetTreeOptions().SetExpandFromNodes(false);
    s.Load("select a from t where a in (select d from x)");
    EXPECT_EQ(TreeDump(tree), "Main\n  FIELDS\n    a\n  FROM +\n    t\n"
                              "  Select d From x +\n    FIELDS\n      d\n    FROM +\n      x\n");
}

// An edit that leaves every node as it was (a criterion, a sort) keeps the tree's own items; an
// edit that changes a node's text rebuilds it.
TEST(QueryBuilderControl, TreeIsRemadeOnlyWhenItsNodesChange) {
    TShownControl s;
    s.Load("select a, b from t where a in (select b from u)");
    TznTreeView* tree = s.Control->GetTreeView();
    TznSelectList* list = MainOf(s.Control)->FirstUnionPart()->GetSelectList();
    // The node's pointer is kept, to check below that an edit leaving the text alone reuses the
    // same item.
    QTreeWidgetItem* rowNode = tree->FindNode(list->Items(1));
    ASSERT_NE(rowNode, nullptr);
    const std::string dump = TreeDump(tree);

    // A criterion and a sort type do not change any node's text, so no node is remade, yet the SQL
    // does take "> 5".
    list->Items(1)->SetCriterionText(0, "> 5");
    list->Items(1)->SetSortTypeText("Descending");
    TShownControl::Settle();
    EXPECT_EQ(tree->FindNode(list->Items(1)), rowNode) << "no node changed, so none is remade";
    EXPECT_EQ(TreeDump(tree), dump);
    EXPECT_NE(s.Control->GetSQL().find("> 5"), std::string::npos);

    // A new expression changes the row node's text, so that node is rebuilt with the list item's
    // expression text.
    list->Items(1)->SetExpressionText("t.b + 1");
    TShownControl::Settle();
    QTreeWidgetItem* edited = tree->FindNode(list->Items(1));
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->text(0).toStdString(), list->Items(1)->GetExpressionText());
    EXPECT_NE(TreeDump(tree), dump);
}

// A reload of a statement with the same nodes keeps the tree's items but points each at the
// new model's object, and leaves expansion and selection as a tree made afresh would: the
// user's collapsed nodes and chosen node belonged to objects that went.
TEST(QueryBuilderTree, AReloadWithTheSameNodesPointsThemAtTheNewObjects) {
    // The two texts differ only by a WHERE criterion, so they produce the same nodes but a new
    // model.
    const std::string before = "select a, b from t where a in (select b from u)";
    const std::string after = "select a, b from t where a in (select b from u) and b > 1";
    TShownControl s;
    s.Load(before);
    TznTreeView* tree = s.Control->GetTreeView();
    // All items in the order the iterator walks them; the list is compared before and after the
    // reload.
    auto items = [&] {
        std::vector<QTreeWidgetItem*> all;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) all.push_back(*it);
        return all;
    };
    const std::vector<QTreeWidgetItem*> kept = items();
    QTreeWidgetItem* from = tree->FindNode(MainOf(s.Control)->FirstUnionPart()->GetFromClause());
    ASSERT_NE(from, nullptr);
    // The user collapses FROM and selects a row node, so the reload has a user state to drop.
    ClickArrow(tree, from);
    ASSERT_FALSE(from->isExpanded());
    QTreeWidgetItem* row =
        tree->FindNode(MainOf(s.Control)->FirstUnionPart()->GetSelectList()->Items(1));
    ASSERT_NE(row, nullptr);
    ClickNode(tree, row);
    ASSERT_EQ(tree->currentItem(), row);

    s.Load(after);
    // The very same item pointers remain, and each now maps to a non-null object of the new model.
    EXPECT_EQ(items(), kept);
    for (QTreeWidgetItem* item : kept) {
        EXPECT_NE(tree->NodeObject(item), nullptr) << item->text(0).toStdString();
    }
    TznSelectList* list = MainOf(s.Control)->FirstUnionPart()->GetSelectList();
    EXPECT_EQ(tree->FindNode(list->Items(1)), row);
    EXPECT_EQ(tree->FindNode(MainOf(s.Control)->FirstUnionPart()->GetFromClause()), from);
    // A control loaded afresh with the same text is the reference for expansion and selection.
    TShownControl fresh;
    fresh.Load(after);
    EXPECT_EQ(TreeDump(tree), TreeDump(fresh.Control->GetTreeView()));
    EXPECT_EQ(tree->selectedItems().size(), fresh.Control->GetTreeView()->selectedItems().size());

    // A click on a kept node reaches its new object.
    ClickNode(tree, row);
    EXPECT_EQ(tree->currentItem(), row);
    EXPECT_EQ(tree->NodeObject(row), list->Items(1));
}

// The column is as wide as Qt's own measure of the shown nodes, so a long text scrolls rather
// than being cut, and it follows what is shown: a collapse, an expansion, a new font, a reload.
TEST(QueryBuilderTree, TheColumnHoldsTheWidestShownNode) {
    TShownControl s;
    const std::string longName = "a_column_whose_name_is_far_wider_than_the_tree_pane";
    s.Load("select a from t where a in (select " + longName + " from u)");
    TznTreeView* tree = s.Control->GetTreeView();
    // After settling, the column must be as wide as the larger of Qt's measure of the shown rows
    // and the header section's own hint.
    auto fitted = [&](const char* when) {
        TShownControl::Settle();
        // Qt's measure of every shown row: its delegate's size plus the row's indent.
        const int measured = static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0);
        EXPECT_EQ(tree->columnWidth(0), std::max(measured, tree->header()->sectionSizeHint(0)))
            << when;
    };
    fitted("loaded");
    QTreeWidgetItem* longNode = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).toStdString() == longName) longNode = *it;
    ASSERT_NE(longNode, nullptr);
    const int wide = tree->columnWidth(0);
    EXPECT_GT(wide, tree->viewport()->width());
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0) << "the long text scrolls";

    // Collapsing the sub-query's node hides the long text: the column narrows; expanding it
    // again widens it.
    QTreeWidgetItem* subQuery = longNode->parent()->parent();
    ClickArrow(tree, subQuery);
    ASSERT_FALSE(subQuery->isExpanded());
    fitted("collapsed");
    EXPECT_LT(tree->columnWidth(0), wide);
    ClickArrow(tree, subQuery);
    fitted("expanded");
    EXPECT_EQ(tree->columnWidth(0), wide);

    // Doubling the point size must widen the column; the default font is restored before the
    // reloads.
    QFont larger = tree->font();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    tree->setFont(larger);
    fitted("larger font");
    EXPECT_GT(tree->columnWidth(0), wide);
    tree->setFont(QFont());

    // A statement with the same nodes but new objects, then one with only short names.
    s.Load("select a from t where a in (select " + longName + " from u where 1 = 1)");
    fitted("reloaded");
    s.Load("select a from t");
    fitted("short names");
    EXPECT_LT(tree->columnWidth(0), wide);
}

// Every query has its tab, in the model's order of queries, and each tab is found by its
// query: after a load of many, after sub-queries are added by edits between others, and
// after some go.
TEST(QueryBuilderControl, TabsFollowTheQueriesOrderAndAreFoundByTheirQuery) {
    TShownControl s;
    // Tabs must match QueryObjects one to one and in order, and FindTab must map each query back
    // to its own sheet.
    auto check = [&](const char* when) {
        TShownControl::Settle();
        const std::vector<TznQueryBuilderControlOwner*> queries = s.Control->QueryObjects();
        TznQueryBuiderPageControl* pages = s.Control->GetPageControl();
        ASSERT_EQ(pages->count(), int(queries.size())) << when;
        for (int i = 0; i < pages->count(); ++i) {
            EXPECT_EQ(pages->SheetAt(i)->GetSubQuery(), queries[i]) << when << " tab " << i;
            EXPECT_EQ(s.Control->FindTab(queries[i]), pages->SheetAt(i)) << when << " tab " << i;
        }
    };
    // Thirty sub-queries in a row, so a load of many tabs is checked.
    std::string text = "select a, b, c from t where a in (select x0 from u0)";
    for (int i = 1; i < 30; ++i)
        text += " and b in (select x" + std::to_string(i) + " from u" + std::to_string(i) + ")";
    s.Load(text);
    check("loaded");
    TznSelectList* list = MainOf(s.Control)->FirstUnionPart()->GetSelectList();
    // A sub-query in the first column is ordered among the existing ones and must get its tab in
    // the right place.
    list->Items(0)->SetExpressionText("(select max(y) from v)");
    check("a sub-query in the first column");
    // A sub-query added through column 2's second criterion slot.
    list->Items(2)->SetCriterionText(1, "in (select z from w)");
    check("a sub-query in a criterion");
    s.Load("select a from t where a in (select x0 from u0) and a in (select x2 from u2)");
    check("fewer");
    s.Load("select a from t");
    check("none");
}

// Hiding the tree suspends rebuilds: a load while hidden keeps the count. Showing it again builds
// the tree for the current query.
TEST(QueryBuilderControl, TreeVisibilityAndAssignedOptions) {
    TShownControl s;
    s.Load("select a from t where a in (select b from u)");
    const int rebuilds = s.Control->GetTreeRebuildCount();
    s.Control->GetTreeOptions().SetTreeVisible(false);
    EXPECT_FALSE(s.Control->GetTreePanel()->isVisible());
    s.Load("select a from t where a in (select b from w)");
    EXPECT_EQ(s.Control->GetTreeRebuildCount(), rebuilds) << "no rebuild while hidden";
    s.Shot("query_builder_tree_hidden");
    s.Control->GetTreeOptions().SetTreeVisible(true);
    EXPECT_TRUE(s.Control->GetTreePanel()->isVisible());
    TznTreeView* tree = s.Control->GetTreeView();
    EXPECT_EQ(TreeDump(tree),
              "Main\n"
              "  FIELDS\n    a\n  FROM\n    t\n"
              "  Select b From w\n    FIELDS\n      b\n    FROM\n      w\n");

    // A whole set of options applied at once through SetTreeOptions counts a single apply.
    TznTreeOptions other;
    other.SetUnionsNodeText("U");
    other.SetFieldsNodeText("F");
    other.SetExpandQueryNodes(false);
    other.SetShowFrom(false);
    const int applies = s.Control->GetApplyCount();
    s.Control->SetTreeOptions(other);
    EXPECT_EQ(s.Control->GetApplyCount(), applies + 1);
    EXPECT_EQ(s.Control->GetTreeOptions().FieldsNodeText(), "F");
    EXPECT_FALSE(s.Control->GetTreeOptions().ShowFrom());
    // The tree shows the new texts and no FROM nodes; the nodes that were there keep their
    // expansion, a new query node is built collapsed.
    EXPECT_EQ(TreeDump(tree), "Main\n  F\n    a\n  Select b From w\n    F\n      b\n");
    // With ExpandQueryNodes off, the new query nodes of this load are built collapsed.
    s.Load("select a from t union select b from u where b in (select c from v)");
    EXPECT_EQ(TreeDump(tree), "Main\n  U +\n    Select a From t +\n      F\n        a\n"
                              "    Select b From u Where b In (Select c From v) +\n"
                              "      F\n        b\n"
                              "  Select c From v +\n    F\n      c\n");
}

// The failing load keeps the previous query and its two tabs. Its message is reported once,
// through ErrorReport.
TEST(QueryBuilderControl, AFailingDeferredLoadKeepsThePreviousQueryAndReportsOnce) {
    TShownControl s(FailingClasses());
    s.Load("select a from t where a in (select b from u)");
    const std::string before = s.Control->GetSQL();
    FailNextLoad = true;
    s.Load("select z from other");
    EXPECT_EQ(s.Control->GetSQL(), before);
    ASSERT_EQ(s.Errors.size(), 1u);
    EXPECT_EQ(s.Errors[0], "the load failed");
    EXPECT_EQ(s.TabTexts().size(), 2);

    // With OnSQLError set, the report goes there with the text that failed.
    std::vector<std::string> reported;
    // Once OnSQLError is set, it receives the failing text and message instead, and Errors stays
    // at one.
    s.Control->OnSQLError = [&](TznQueryBuilderBase*, const std::string& sql,
                                const std::string& error, const std::string&, TznPos&) {
        reported.push_back(sql + " / " + error);
    };
    FailNextLoad = true;
    s.Load("select z from other");
    EXPECT_EQ(s.Control->GetSQL(), before);
    EXPECT_EQ(reported, std::vector<std::string>{"select z from other / the load failed"});
    EXPECT_EQ(s.Errors.size(), 1u);
}

namespace {

// A property dialog in the engine's contract that runs a real nested event loop.
class TModalForm : public QDialog, public TznQBPropertiesForm {
public:
    // The dialog is a child of the control, which it also keeps to hand to TznModalRun.
    TModalForm(TznQueryBuilder* control, std::function<void()> whileOpen)
        : QDialog(control), Control(control), WhileOpen(std::move(whileOpen)) {}

protected:
    void LoadFromObject() override {}
    void SaveToObject() override {}
    // The zero-delay timer runs WhileOpen inside exec's nested event loop, then reject ends it.
    // The result is always Cancel.
    TznModalResult ShowModal() override {
        TznModalRun run(Control);
        QTimer::singleShot(0, this, [this] {
            WhileOpen();
            reject();
        });
        exec();
        return TznModalResult::Cancel;
    }
    void ShowError(const std::string&) override {}

private:
    TznQueryBuilder* Control;
    std::function<void()> WhileOpen;
};

}  // namespace

// While a modal dialog is open, a load stays queued: inside the dialog the old text, the waiting
// flag and the active query hold. After it closes, a settle applies the load.
TEST(QueryBuilderControl, ADeferredLoadWaitsForAnOpenDialog) {
    TShownControl s;
    s.Load("select a from t where a in (select b from u)");
    const std::string before = s.Control->GetSQL();
    TznQueryBuilderControlOwner* held = s.Control->GetActiveSubQuery();
    bool sawOld = false;
    TModalForm form(s.Control, [&] {
        s.Control->SetSQL("select k from other");
        TShownControl::Settle();
        sawOld = s.Control->GetSQL() == before && s.Control->IsLoadWaiting();
        EXPECT_EQ(s.Control->GetActiveSubQuery(), held);
    });
    form.Edit(s.Control->GetMainQuery(), &s.Syntax);
    EXPECT_TRUE(sawOld);
    TShownControl::Settle();
    EXPECT_EQ(s.Control->GetSQL(), "Select k From other");
    EXPECT_FALSE(s.Control->IsLoadWaiting());
}

TEST(QueryBuilderControl, SyntaxProviderGoneResetsTheQuery) {
    auto syntax = std::make_unique<TznSQL92SyntaxProvider>();
    TFakeMetadata metadata;
    QWidget window;
    auto* control = new TznQueryBuilder(&window);
    control->SetSyntaxProvider(syntax.get());
    control->SetMetadataProvider(&metadata);
    window.show();
    control->SetSQL("select a from t where a in (select b from u)");
    TShownControl::Settle();
    EXPECT_EQ(control->GetPageControl()->count(), 2);
    // The control is told before the provider is destroyed, so it drops its pointer while the
    // provider is still valid.
    control->SyntaxProviderGone(syntax.get());
    syntax.reset();
    TShownControl::Settle();
    EXPECT_EQ(control->GetSyntaxProvider(), nullptr);
    // One empty union part, the sub-query and its tab gone.
    EXPECT_EQ(control->QueryObjects().size(), 1u);
    EXPECT_EQ(control->GetPageControl()->count(), 1);
    EXPECT_THROW(control->Parse("select 1"), std::exception);
}

// Each round ends with a load still queued when the control is deleted. The final Settle then runs
// any leftover posted events after every control is gone.
TEST(QueryBuilderControl, CreatingAndDestroyingWithALoadedQueryRepeatedly) {
    for (int i = 0; i < 20; ++i) {
        TShownControl s;
        s.Load(UnionStatement);
        ASSERT_EQ(s.Control->GetPageControl()->count(), 3);
        // A load still queued when the control goes does nothing.
        s.Control->SetSQL("select a from t");
    }
    TShownControl::Settle();
}

// ---- structure tree ----

namespace {

// Null-safe, since GetActivePanel can return null.
TznQueryBuilderSelectListControl* GridOf(TznUnionSubQueryTabSheet* panel) {
    return panel ? panel->findChild<TznQueryBuilderSelectListControl*>() : nullptr;
}

}  // namespace

TEST(QueryBuilderTree, ClickingPartSourceAndRowNodesShowsThePartAndTheRow) {
    TShownControl s(TznQueryModelClasses::Default(), QSize(900, 600));
    s.Load("select a, a2 from t where a in (select b from u) "
           "union select x from (select y, y2 from w) d "
           "union (select c from v union select c2 from v2)");
    TznTreeView* tree = s.Control->GetTreeView();
    TznSubQuery* main = MainOf(s.Control);
    // Four parts in order: the part with the IN, the part with the derived table, and the two
    // parts of the bracketed group.
    const std::vector<TznUnionSubQuery*> parts = main->GetPartOrder();
    ASSERT_EQ(parts.size(), 4u);
    TznSubQuery* derived = nullptr;
    // The derived table's list holds y, y2 and an empty row, 3 items in all, while the IN
    // sub-query holds b and an empty row, 2 items. So a count above 2 picks the derived one.
    for (int i = 0; i < main->GetSubQueryCount(); ++i)
        if (main->GetSubQuery(i)->FirstUnionPart()->GetSelectList()->Count() > 2)
            derived = main->GetSubQuery(i);
    ASSERT_NE(derived, nullptr);
    TznUnionSubQuery* inner = derived->FirstUnionPart();

    // Which node is clicked, and the query, part and grid row (-1: none) it must show.
    struct {
        const char* Id;
        TznQueryBuilderControlOwner* Node;
        TznSubQuery* Query;
        TznUnionSubQuery* Part;
        int Row;
    } cases[] = {
        {"part-in-group", parts[3], main, parts[3], -1},
        {"source-in-group", NodeObjectOf(tree, "v"), main, parts[2], -1},
        {"derived-source", NodeObjectOf(tree, "(Select y, y2 From w) d"), main, parts[1], -1},
        {"second-row", parts[0]->GetSelectList()->Items(1), main, parts[0], 1},
        {"fields-node", parts[1]->GetSelectList(), main, parts[1], -1},
        {"row-of-sub-query", inner->GetSelectList()->Items(1), derived, inner, 1},
        {"first-row", parts[0]->GetSelectList()->Items(0), main, parts[0], 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        QTreeWidgetItem* node = tree->FindNode(c.Node);
        ASSERT_NE(node, nullptr);
        // The user stands on another cell of the grid first: the row node moves to column 1.
        if (TznQueryBuilderSelectListControl* grid = GridOf(s.Control->GetActivePanel()))
            grid->setCurrentIndex(grid->model()->index(0, 2));
        ClickNode(tree, node);
        TShownControl::Settle();
        EXPECT_EQ(s.Control->GetActiveSubQuery(), c.Query);
        EXPECT_EQ(s.Control->GetPageControl()->currentWidget(), s.Control->FindTab(c.Query));
        TznUnionSubQueryTabSheet* panel = s.Control->GetActivePanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetPart(), c.Part);
        EXPECT_TRUE(panel->isVisible());
        // The clicked node stays current, even though showing the part and row moves other
        // selections.
        EXPECT_EQ(tree->currentItem(), node) << "the node the user chose stays selected";
        if (c.Row >= 0) {
            TznQueryBuilderSelectListControl* grid = GridOf(panel);
            ASSERT_NE(grid, nullptr);
            EXPECT_EQ(grid->currentIndex().row(), c.Row);
            EXPECT_EQ(grid->currentIndex().column(), 0);
        }
    }
    s.Shot("query_builder_tree_row_clicked");
}

TEST(QueryBuilderTree, AnEditOnAnotherPartKeepsThatPartShownAndItsCell) {
    TShownControl s(TznQueryModelClasses::Default(), QSize(900, 600));
    s.Load("select a, b from t union select c from u");
    TznTreeView* tree = s.Control->GetTreeView();
    TznSubQuery* main = MainOf(s.Control);
    TznUnionSubQuery* one = main->GetPartOrder()[0];
    TznUnionSubQuery* two = main->GetPartOrder()[1];

    // A row node of part 1 is selected; then the user shows part 2 with its bar button.
    ClickNode(tree, tree->FindNode(one->GetSelectList()->Items(1)));
    EXPECT_EQ(s.Control->GetActivePanel()->GetPart(), one);
    TznUnionNavBar* bar = s.Control->FindTab(main)->GetUnionNavBar();
    QWidget* button = bar->GetButton(TznQueryNavModel::Handle(two));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6));
    TShownControl::Settle();
    ASSERT_EQ(s.Control->GetActivePanel()->GetPart(), two);

    // The user types an alias into part 2's grid: the click selects that row's node, and the
    // change rebuilds the tree, which restores it without showing part 1 again or moving part
    // 2's grid.
    TznQueryBuilderSelectListControl* grid = GridOf(s.Control->GetActivePanel());
    ASSERT_NE(grid, nullptr);
    // The alias cell's view column is sgcAlias - 1, the same index the grid's current column is
    // compared with below.
    const QModelIndex alias = grid->model()->index(0, sgcAlias - 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(alias).center());
    TShownControl::Settle();
    // The editor may be an index widget or only the focused widget, depending on how the grid
    // opened it.
    QWidget* editor = grid->indexWidget(alias);
    if (!editor) editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // Typing cc and pressing Return commits the alias, so the SQL must contain it.
    gui::KeyClicks(editor, "cc");
    gui::KeyClick(editor, Qt::Key_Return);
    TShownControl::Settle();
    EXPECT_NE(s.Control->GetSQL().find("cc"), std::string::npos) << s.Control->GetSQL();
    EXPECT_EQ(s.Control->GetActivePanel()->GetPart(), two);
    EXPECT_TRUE(bar->GetButton(TznQueryNavModel::Handle(two))->isChecked());
    EXPECT_EQ(grid->currentIndex().column(), sgcAlias - 1) << "the grid keeps its cell";
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->NodeObject(tree->currentItem()), two->GetSelectList()->Items(0));
    s.Shot("query_builder_tree_edit_grid_cell");

    // The mend proper: a part-1 node stays selected while part 2 is shown and edited through
    // its operator glyph's menu. The rebuild restores the part-1 node muted: part 2 stays.
    ClickNode(tree, tree->FindNode(one->GetSelectList()->Items(1)));
    ASSERT_EQ(s.Control->GetActivePanel()->GetPart(), one);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, 6));
    TShownControl::Settle();
    ASSERT_EQ(s.Control->GetActivePanel()->GetPart(), two);
    ASSERT_EQ(tree->NodeObject(tree->currentItem()), one->GetSelectList()->Items(1));
    QWidget* glyph = bar->GetOperatorControl(TznQueryNavModel::Handle(two));
    ASSERT_NE(glyph, nullptr);
    const int rebuilds = s.Control->GetTreeRebuildCount();
    // The operator glyph opens a menu, which GetLastMenu hands back. Choosing "Union All" edits
    // the model and rebuilds the tree.
    QTest::mouseClick(glyph, Qt::LeftButton, {}, {8, 8});
    TShownControl::Settle();
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QAction* unionAll = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Union All") unionAll = action;
    ASSERT_NE(unionAll, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(unionAll).center());
    TShownControl::Settle();
    EXPECT_NE(s.Control->GetSQL().find("Union All"), std::string::npos) << s.Control->GetSQL();
    EXPECT_GT(s.Control->GetTreeRebuildCount(), rebuilds);
    // After the rebuild, part two stays shown and its button stays checked, while the part-one
    // node is restored as current.
    EXPECT_EQ(s.Control->GetActivePanel()->GetPart(), two);
    EXPECT_TRUE(bar->GetButton(TznQueryNavModel::Handle(two))->isChecked());
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->NodeObject(tree->currentItem()), one->GetSelectList()->Items(1));
    s.Shot("query_builder_tree_edit_other_part");
}

TEST(QueryBuilderTree, DoubleClickEditsTheNodesObjectAndTheTreeHasNoMenu) {
    TShownControl s;
    s.Load("select a from t union select b from u");
    TznTreeView* tree = s.Control->GetTreeView();
    TznUnionSubQuery* two = MainOf(s.Control)->GetPartOrder()[1];
    std::vector<std::pair<TznPropertiesDialogKind, TznQueryBuilderControlOwner*>> asked;
    // Each request is recorded with its kind and object. The returned dialog closes as soon as it
    // runs.
    s.Control->GetServices().FormMaker = [&](TznPropertiesDialogKind kind,
                                             TznQueryBuilderControlOwner& object) {
        asked.push_back({kind, &object});
        return std::unique_ptr<TznQBPropertiesForm>(
            std::make_unique<TModalForm>(s.Control, [] {}).release());
    };
    auto doubleClick = [&](TznQueryBuilderControlOwner* object) {
        QTreeWidgetItem* node = tree->FindNode(object);
        ASSERT_NE(node, nullptr);
        ClickNode(tree, node);
        const QRect r = tree->visualItemRect(node);
        // The x is at most 8 pixels past the item's left edge, so the double click lands on the
        // node's text even when its rect is wide.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                           QPoint(std::min(r.center().x(), r.left() + 8), r.center().y()));
        TShownControl::Settle();
    };
    // A datasource has a dialog, centred on the window; a FROM clause has none.
    std::vector<TznDatasource*> sources;
    two->GetFromClause()->GetDatasources(sources);
    ASSERT_EQ(sources.size(), 1u);
    doubleClick(sources[0]);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, TznPropertiesDialogKind::DatasourceProperties);
    EXPECT_EQ(asked[0].second, sources[0]);
    EXPECT_EQ(s.Control->GetServices().LastFormPosition, TznFormPosition::poMainFormCenter);
    // A FROM clause has no dialog, so no new request is recorded.
    doubleClick(two->GetFromClause());
    EXPECT_EQ(asked.size(), 1u);

    // A right click on a node pops no menu.
    QTreeWidgetItem* node = tree->FindNode(two);
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).topLeft() + QPoint(8, 4);
    // A right click must leave no recorded menu and no active popup.
    gui::RightClick(tree->viewport(), at);
    TShownControl::Settle();
    EXPECT_EQ(s.Control->GetServices().GetLastMenu(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(QueryBuilderTree, SelectInTreeFollowsTheFocusWithoutDrivingTheModel) {
    TShownControl s;
    s.Load("select a, b from t where d > 1 union select c from u");
    TznTreeView* tree = s.Control->GetTreeView();
    TznUnionSubQuery* one = MainOf(s.Control)->GetPartOrder()[0];
    TznUnionSubQuery* two = MainOf(s.Control)->GetPartOrder()[1];
    ASSERT_EQ(s.Control->GetActivePanel()->GetPart(), one);
    struct {
        const char* Id;
        TznQueryBuilderControlOwner* Object;
        TznQueryBuilderControlOwner* Selected;  // the node that must become current
    } cases[] = {
        {"row-of-other-part", two->GetSelectList()->Items(0), two->GetSelectList()->Items(0)},
        {"output-row", one->GetSelectList()->Items(1), one->GetSelectList()->Items(1)},
        // The criteria-only row has no node: its list's node stands for it.
        {"row-without-node", one->GetSelectList()->Items(2), one->GetSelectList()},
    };
    // Four items: a, b, the criteria-only row for d, and the empty row. Item 2 has no output, so
    // no node of its own.
    ASSERT_EQ(one->GetSelectList()->Count(), 4) << "a, b, the criteria row of d, the empty row";
    ASSERT_FALSE(one->GetSelectList()->Items(2)->GetOutput());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        // SelectInTree moves only the tree's current node: the active part stays one, and the tree
        // is not left busy.
        s.Control->SelectInTree(c.Object);
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->NodeObject(tree->currentItem()), c.Selected);
        EXPECT_EQ(s.Control->GetActivePanel()->GetPart(), one) << "the tree did not drive the model";
        EXPECT_EQ(tree->BusyCount(), 0);
    }
}

// ---- options ----

TEST(QueryBuilderOptions, BorderStylesFrameTreeAndPanes) {
    // Each border style sets one frame shape on the tree panel, the design area panel and the
    // columns pane alike.
    TShownControl s;
    s.Load("select a from t");
    struct {
        TznBorderStyle Style;
        int Shape;
        const char* Name;
    } cases[] = {
        {qbbs3D, QFrame::StyledPanel, "3d"},
        {qbbsFlat, QFrame::Panel, "flat"},
        {qbbsUltraFlat, QFrame::Box, "ultraflat"},
        {qbbsNone, QFrame::NoFrame, "none"},
    };
    s.Control->SetBorderColor(clRed);
    for (const auto& c : cases) {
        s.Control->SetBorderStyle(c.Style);
        TznUnionSubQueryTabSheet* panel = s.Control->GetActivePanel();
        EXPECT_EQ(s.Control->GetInnerTreePanel()->frameShape(), c.Shape) << c.Name;
        EXPECT_EQ(panel->GetWorkAreaPanel()->frameShape(), c.Shape) << c.Name;
        EXPECT_EQ(panel->GetColumnsPane()->frameShape(), c.Shape) << c.Name;
        const QImage shot = s.Shot(QString("query_builder_border_%1").arg(c.Name));
        if (c.Style == qbbsUltraFlat) {
            // The 1-pixel frame is drawn in the border colour.
            const QPoint corner = s.Control->GetInnerTreePanel()->mapTo(&s.Window, QPoint(0, 10));
            EXPECT_EQ(PixelAt(shot, corner.x(), corner.y()), qRgb(255, 0, 0));
        }
    }
}

TEST(QueryBuilderOptions, SizesOfBordersAndSplitters) {
    TShownControl s;
    s.Load("select a from t");
    // A border width of 3 gives the tree panel a left margin of 7 and the active panel a margin of
    // 3.
    s.Control->SetBorderWidth(3);
    int l, t, r, b;
    s.Control->GetTreePanel()->layout()->getContentsMargins(&l, &t, &r, &b);
    EXPECT_EQ(l, 7);
    TznUnionSubQueryTabSheet* panel = s.Control->GetActivePanel();
    panel->layout()->getContentsMargins(&l, &t, &r, &b);
    EXPECT_EQ(l, 3);
    s.Control->SetSplitterHeight(9);
    EXPECT_EQ(panel->GetSplitter()->handleWidth(), 9);
    s.Control->SetTreeSplitterWidth(6);
    EXPECT_EQ(s.Control->GetTreeSplitter()->handleWidth(), 6);
    s.Shot("query_builder_sizes");

    // Hiding the columns pane also hides the splitter handle above it.
    s.Control->SetColumnsPaneVisible(false);
    EXPECT_FALSE(panel->GetColumnsPane()->isVisible());
    EXPECT_FALSE(panel->GetSplitterHandle()->isVisible());
    s.Shot("query_builder_no_columns_pane");
    s.Control->SetColumnsPaneVisible(true);
    EXPECT_TRUE(panel->GetColumnsPane()->isVisible());
}

TEST(QueryBuilderOptions, DefaultColumnsPaneHeight) {
    TShownControl s(TznQueryModelClasses::Default(), QSize(600, 400));
    s.Load("select a from t");
    TznUnionSubQueryTabSheet* panel = s.Control->GetActivePanel();
    // Automatic: 3/8 of the control's height.
    EXPECT_NEAR(panel->GetColumnsPaneHeight(), 400 * 3 / 8, 2);
    // A height of 59 is not kept and reads back as 0.
    s.Control->SetDefColumnsPaneHeight(59);
    EXPECT_EQ(s.Control->GetDefColumnsPaneHeight(), 0);
    // Taller than the control allows: kept as written, shown cut to six eighths of it.
    s.Control->SetDefColumnsPaneHeight(500);
    EXPECT_EQ(s.Control->GetDefColumnsPaneHeight(), 500);
    TShownControl::Settle();
    EXPECT_NEAR(panel->GetColumnsPaneHeight(), 400 * 6 / 8, 2);
    s.Control->SetDefColumnsPaneHeight(120);
    TShownControl::Settle();
    EXPECT_EQ(panel->GetColumnsPaneHeight(), 120);

    // The user drags the splitter up by 40 pixels; another option keeps that height.
    QWidget* handle = panel->GetSplitterHandle();
    const QPoint grip = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, 20));
    QTest::mouseMove(handle, grip - QPoint(0, 40));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 40));
    const int dragged = panel->GetColumnsPaneHeight();
    EXPECT_GT(dragged, 140);
    s.Control->SetTableColor(clBlue);
    s.Control->SetBorderWidth(1);
    TShownControl::Settle();
    EXPECT_EQ(panel->GetColumnsPaneHeight(), dragged) << "dragged height kept";
    s.Shot("query_builder_columns_pane_dragged");
}

TEST(QueryBuilderOptions, UnionNavBarStandsInItsCornerWithAndWithoutScrollBars) {
    TShownControl s;
    s.Load("select a from t");
    TznQueryTabSheet* tab = s.Control->FindTab(s.Control->GetMainQuery());
    TznUnionNavBar* bar = tab->GetUnionNavBar();
    TznQueryBuilderWorkArea* area = s.Control->GetActivePanel()->GetWorkArea();
    // The scroll bar extent is subtracted on the right and at the bottom in both passes, with and
    // without scroll bars shown.
    const int extent = area->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    struct {
        TznUnionNavBarPosition Pos;
        bool Right, Bottom;
    } cases[] = {
        {TznUnionNavBarPosition::unbTopRight, true, false},
        {TznUnionNavBarPosition::unbTopLeft, false, false},
        {TznUnionNavBarPosition::unbBottomRight, true, true},
        {TznUnionNavBarPosition::unbBottomLeft, false, true},
    };
    for (bool scrolled : {false, true}) {
        // A content of 2000 × 2000 forces the scroll bars; a zero minimum size lets them go.
        area->GetContent()->setMinimumSize(scrolled ? QSize(2000, 2000) : QSize(0, 0));
        TShownControl::Settle();
        // Called explicitly so the bar is placed for the new scroll bar state before its geometry
        // is read.
        tab->AlignControls();
        ASSERT_EQ(area->verticalScrollBar()->isVisible(), scrolled);
        // The whole area, scroll bars included, in the tab's coordinates.
        const QRect whole(area->mapTo(tab, QPoint(0, 0)), area->size());
        for (const auto& c : cases) {
            s.Control->SetUnionNavBarPos(c.Pos);
            const QRect g = bar->geometry();
            if (c.Right)
                EXPECT_EQ(g.right(), whole.right() - extent) << int(c.Pos) << scrolled;
            else
                EXPECT_EQ(g.left(), whole.left()) << int(c.Pos) << scrolled;
            if (c.Bottom)
                EXPECT_EQ(g.bottom(), whole.bottom() - extent) << int(c.Pos) << scrolled;
            else
                EXPECT_EQ(g.top(), whole.top()) << int(c.Pos) << scrolled;
            // In every corner, the bar is as wide as its items need and as tall as BarHeight.
            EXPECT_EQ(g.size(), QSize(bar->GetRequiredWidth(), TznUnionNavBar::BarHeight));
        }
    }
}

TEST(QueryBuilderOptions, BackgroundDarknessPaintsTheWorkArea) {
    TShownControl s;
    s.Load("select a from t");
    struct {
        TznBkImageDarkness Darkness;
        const char* Name;
    } cases[] = {{bgidWhite, "white"}, {bgidLight, "light"}, {bgidDark, "dark"}};
    for (const auto& c : cases) {
        s.Control->SetBkImageDarkness(c.Darkness);
        QWidget* content = s.Control->GetActivePanel()->GetWorkArea()->GetContent();
        // The point at x 460 lies right of the picture, so it shows the plain fill.
        content->setMinimumSize(900, 700);  // wider than the picture: the fill shows right of it
        const QImage shot = s.Shot(QString("query_builder_darkness_%1").arg(c.Name));
        const QImage own = content->grab().toImage();
        // The fill colour is ORed with 0xFF000000 to make it opaque, to match the pixel read from
        // the grabbed image.
        EXPECT_EQ(PixelAt(own, 460, 20), BackgroundFillColor(c.Darkness) | 0xFF000000u) << c.Name;
        content->setMinimumSize(0, 0);
    }
}

// The default class is Access. An unknown name falls back to the Access name. An unregistered
// class leaves no painter and an empty name, and drawing then uses DefaultLinkPainter.
TEST(QueryBuilderOptions, LinkPainterProperties) {
    TShownControl s;
    EXPECT_EQ(s.Control->GetLinkPainterClassName(), "TznQueryBuilderLinkPainterAccess");
    s.Control->SetLinkPainterClassName("TznQueryBuilderLinkPainterSimple");
    EXPECT_EQ(s.Control->GetLinkPainterClass(), &TznQueryBuilderLinkPainterSimple::Class());
    s.Control->SetLinkPainterClassName("NoSuchPainter");
    EXPECT_EQ(s.Control->GetLinkPainterClassName(), "TznQueryBuilderLinkPainterAccess");
    static const TznLinkPainterClass unregistered{"Unregistered", nullptr};
    s.Control->SetLinkPainterClass(&unregistered);
    EXPECT_EQ(s.Control->GetLinkPainter(), nullptr);
    EXPECT_EQ(s.Control->GetLinkPainterClassName(), "");
    EXPECT_EQ(&s.Control->GetEffectiveLinkPainter(), &DefaultLinkPainter());
    s.Control->SetLinkPainterClass(&TznQueryBuilderLinkPainterMSSQL::Class());
    EXPECT_EQ(s.Control->GetLinkPainterClassName(), "TznQueryBuilderLinkPainterMSSQL");
}

TEST(QueryBuilderOptions, TabStylesAndScreenshots) {
    TShownControl s;
    s.Load(UnionStatement);
    for (TTabStyle style : {tsButtons, tsFlatButtons, tsTabs}) {
        s.Control->SetTabStyle(style);
        s.Control->SetTabHotTrack(style == tsButtons);
        // Document mode is on for both button styles and off for tsTabs.
        EXPECT_EQ(s.Control->GetPageControl()->documentMode(), style != tsTabs);
        s.Shot(QString("query_builder_tabstyle_%1").arg(int(style)));
        // Every caption fits its tab.
        QTabBar* bar = s.Control->GetPageControl()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            EXPECT_GE(bar->tabRect(i).width(),
                      bar->fontMetrics().horizontalAdvance(bar->tabText(i)));
    }
}

// ---- drag and drop from the design areas ----

TEST(QueryBuilderControl, DragOverTheWorkAreaAsksTheHost) {
    TShownControl s;
    s.Load("select a from t");
    QObject plain;
    QObject fieldList;
    fieldList.setProperty("tessalyFieldList", true);
    EXPECT_FALSE(s.Control->DoDragOver(&plain, 1, 2)) << "no handler: refused";
    TznQueryBuilderControlOwner* sender = nullptr;
    s.Control->OnDragOver = [&](TznQueryBuilderControlOwner* who, QObject*, int x, int y,
                                bool& accept) {
        sender = who;
        accept = x < 100 && y == 2;
    };
    int drops = 0;
    s.Control->OnDragDrop = [&](TznQueryBuilderControlOwner*, QObject*, int, int) { ++drops; };
    EXPECT_TRUE(s.Control->DoDragOver(&plain, 1, 2));
    EXPECT_EQ(sender, s.Control->GetActivePanel()->GetPart());
    EXPECT_FALSE(s.Control->DoDragOver(&plain, 200, 2));
    EXPECT_FALSE(s.Control->DoDragOver(&fieldList, 1, 2));
    s.Control->DoDragDrop(&fieldList, 1, 2);
    s.Control->DoDragDrop(&plain, 1, 2);
    EXPECT_EQ(drops, 1);
}

// ---- menus and the about box ----

TEST(QueryBuilderMenus, MenuFromModelDataRunsItsActions) {
    TShownControl s;
    s.Load("select a from t where a in (select b from u)");
    std::vector<std::string> ran;
    TznQueryBuilderControlOwner* sub = s.Control->QueryObjects().at(1);
    s.Control->ClearPopupMenu();
    auto record = [&](TznMenuItem& item) { ran.push_back(item.Caption); };
    // The flags after the action are default, checked and enabled, as the assertions on the
    // actions show.
    s.Control->AddMenuItem(nullptr, "Open", record, true, false, true, nullptr);
    s.Control->AddMenuItem(nullptr, "Checked", record, false, true, true, nullptr);
    s.Control->AddMenuItem(nullptr, "Disabled", record, false, false, false, nullptr);
    TznMenuItem* more = s.Control->AddMenuItem(nullptr, "More", nullptr, false, false, true, nullptr);
    s.Control->AddMenuItem(more, "Of sub-query", record, false, false, true, sub);
    s.Control->AddAboutMenuItems();
    s.Control->PopupMenuAt({s.Window.x() + 50, s.Window.y() + 50});
    TShownControl::Settle();
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    const QList<QAction*> actions = menu->actions();
    // Six actions: the four added items, a separator, and the about item.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), "Open");
    EXPECT_EQ(menu->defaultAction(), actions[0]);
    EXPECT_TRUE(actions[1]->isChecked());
    EXPECT_FALSE(actions[2]->isEnabled());
    ASSERT_NE(actions[3]->menu(), nullptr);
    EXPECT_TRUE(actions[4]->isSeparator());
    EXPECT_EQ(actions[5]->text(), "About Tessaly...");
    SaveScreenshot(menu->grab().toImage(), "query_builder_menu");

    // Choosing with the mouse runs the action.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[1]).center());
    EXPECT_EQ(ran, std::vector<std::string>{"Checked"});

    // The sub-query's entry does nothing once its object went.
    s.Control->PopupMenuAt({s.Window.x() + 50, s.Window.y() + 50});
    // The sub-menu entry is bound to the sub-query. After a reload removes that object, triggering
    // it runs nothing.
    QAction* ofSub = s.Control->GetServices().GetLastMenu()->actions()[3]->menu()->actions()[0];
    s.Load("select a from t");
    ofSub->trigger();
    EXPECT_EQ(ran.size(), 1u);
}

TEST(QueryBuilderMenus, AboutItemOpensTheAboutBoxWhoseLinksReachTheOpener) {
    TShownControl s;
    std::vector<QString> opened;
    SetUrlOpener([&](const QString& url) { opened.push_back(url); });
    bool purchaseShown = false;
    // trigger below blocks in the about box's modal loop. This timer runs inside it to inspect the
    // box, click the purchase link and the logo, then close it.
    QTimer::singleShot(50, [&] {
        auto* form = qobject_cast<TfZnQBAboutForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), "About Tessaly");
        EXPECT_EQ(form->GetVersionLabel()->text(), "1.1.5.1");
        purchaseShown = form->GetPurchaseLabel()->isVisible() && form->GetPurchaseLink()->isVisible();
        SaveScreenshot(form->grab().toImage(), "about_box");
        QTest::mouseClick(form->GetPurchaseLink(), Qt::LeftButton);
        QTest::mouseClick(form->GetLogo(), Qt::LeftButton);
        QTest::mouseClick(form->GetCloseButton(), Qt::LeftButton);
    });
    s.Control->ClearPopupMenu();
    s.Control->AddAboutMenuItems();
    s.Control->PopupMenuAt({s.Window.x() + 40, s.Window.y() + 40});
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions().last()->trigger();
    // The opener is cleared because its lambda captures locals of this test.
    SetUrlOpener(nullptr);
    EXPECT_TRUE(purchaseShown);
    EXPECT_EQ(opened, (std::vector<QString>{TessalyPurchaseUrl, TessalyHomeUrl}));
}
