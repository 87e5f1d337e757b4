// Every structure command a user reaches (the union bar's buttons, brackets and glyphs with
// their menus and drags, the design area's menu, the tabs and the structure tree) run in every
// kind of query tab: the main query, a derived table, a WHERE sub-query, a select-list
// sub-query, a derived table of the main query's second part and one nested in it, each a
// union of two parts. The window is shown throughout; after every command
// the control's text parses again and no error was reported. A tab that rebuilt its caption
// from a group not yet whole crashed here.
#ifdef TESSALY_DEMO_DATABASE

#include <gtest/gtest.h>

#include <QTreeWidgetItem>
#include <functional>
#include <string>
#include <vector>

#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQBWindowGeometry.h"
#include "tests/designer/widgets/control_clicks.h"
#include "tests/designer/widgets/demo_window_scene.h"

namespace {

// A union in the main query and in each kind of sub-query, on the demo database; the main
// query's second part holds a derived table with another one inside it.
const char* const TabsStatement =
    "Select c.name, (Select Max(o2.order_id) From orders o2 Union Select Max(p2.product_id) "
    "From products p2) As n "
    "From customers c, (Select k.category_id From categories k Union Select p.category_id From "
    "products p) As q "
    "Where c.customer_id In (Select o.customer_id From orders o Union Select r.referred_by From "
    "customers r) "
    "Union Select t.name, t.supplier_id From (Select s.name, s.supplier_id From suppliers s "
    "Union Select v.name, v.supplier_id From (Select u.name, u.supplier_id From suppliers u "
    "Union Select m.name, m.supplier_id From suppliers m) v) t";

// One tab's query in the scene, with the items a user acts on.
struct TTabScene : TDemoWindowScene {
    TznSubQuery* Query = nullptr;

    TznUnionSubQuery* Part(size_t k) const {
        const auto& order = Query->GetPartOrder();
        return k < order.size() ? order[k] : nullptr;
    }
    size_t PartCount() const { return Query->GetPartOrder().size(); }
    // The k-th bracketed group, depth first.
    TznUnionGroup* Group(int k) const {
        std::vector<TznUnionGroup*> pending{Query};
        std::vector<TznUnionGroup*> groups;
        while (!pending.empty()) {
            TznUnionGroup* at = pending.back();
            pending.pop_back();
            if (at != Query) groups.push_back(at);
            const auto& members = at->GetMembers();
            for (auto it = members.rbegin(); it != members.rend(); ++it)
                if ((*it)->IsGroup()) pending.push_back(static_cast<TznUnionGroup*>(*it));
        }
        return k < int(groups.size()) ? groups[size_t(k)] : nullptr;
    }
    int GroupCount() const {
        int n = 0;
        while (Group(n)) ++n;
        return n;
    }
    QWidget* ButtonOf(size_t k) const { return Button(Query, Part(k)); }
    void Drag(QWidget* source, QWidget* target) { DragBarItem(source, target); }
    void ShowPart(size_t k) {
        ASSERT_NE(ButtonOf(k), nullptr);
        QTest::mouseClick(ButtonOf(k), Qt::LeftButton, {}, QPoint(6, 6));
        Settle();
        ASSERT_EQ(Query->GetActivePart(), Part(k));
    }
    // The bar shows a button for every part and both brackets for every group.
    void ExpectBarInStep() const {
        for (size_t k = 0; k < PartCount(); ++k) EXPECT_NE(ButtonOf(k), nullptr) << "part " << k;
        for (int k = 0; k < GroupCount(); ++k) {
            EXPECT_NE(LeftBracket(Query, Group(k)), nullptr) << "group " << k;
            EXPECT_NE(RightBracket(Query, Group(k)), nullptr) << "group " << k;
        }
    }
};

struct TTabKind {
    const char* Id;
    const char* Marker;  // a text only that sub-query's first part writes; none: the main query
};

const TTabKind TabKinds[] = {
    {"main", nullptr},
    {"derived-table", "categories k"},
    {"where-sub-query", "o.customer_id"},
    {"select-list-sub-query", "orders o2"},
    {"derived-table-of-the-second-part", "suppliers s"},
    {"derived-table-in-a-derived-table", "suppliers u"},
};

TznSubQuery* QueryOfKind(TTabScene& s, const TTabKind& kind) {
    if (!kind.Marker) return s.Main();
    std::vector<TznSubQuery*> pending{s.Main()};
    while (!pending.empty()) {
        TznSubQuery* query = pending.back();
        pending.pop_back();
        for (int i = 0; i < query->GetSubQueryCount(); ++i) {
            TznSubQuery* sub = query->GetSubQuery(i);
            TznUnionSubQuery* first = sub->FirstUnionPart();
            if (first && first->GetSQLText().find(kind.Marker) != std::string::npos) return sub;
            pending.push_back(sub);
        }
    }
    return nullptr;
}

struct TCommand {
    const char* Id;
    std::function<void(TTabScene&)> Run;
};

// The commands in the order they run on one tab; each leaves a structure the next acts on.
const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"bar-enclose-first-part",
         [](TTabScene& s) {
             TznUnionSubQuery* first = s.Part(0);
             s.ChooseFromMenu(s.ButtonOf(0), {"Enclose With Brackets"});
             ASSERT_EQ(s.GroupCount(), 1);
             EXPECT_EQ(first->GetParentGroup(), s.Group(0));
             EXPECT_EQ(s.Query->GetMembers().front(), s.Group(0));
         }},
        {"right-bracket-takes-in-the-next-part",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.RightBracket(s.Query, s.Group(0)), {"Move Backward"});
             EXPECT_EQ(s.Group(0)->GetMemberCount(), 2);
         }},
        {"left-bracket-lets-out-the-first-part",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.LeftBracket(s.Query, s.Group(0)), {"Move Forward"});
             EXPECT_EQ(s.Group(0)->GetMemberCount(), 1);
             EXPECT_EQ(s.Part(0)->GetParentGroup(), s.Query);
         }},
        {"left-bracket-takes-in-the-part-before",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.LeftBracket(s.Query, s.Group(0)), {"Move Backward"});
             EXPECT_EQ(s.Group(0)->GetMemberCount(), 2);
             EXPECT_EQ(s.Query->GetMembers().size(), 1u);
         }},
        {"right-bracket-lets-out-the-last-part",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.RightBracket(s.Query, s.Group(0)), {"Move Forward"});
             EXPECT_EQ(s.Group(0)->GetMemberCount(), 1);
             EXPECT_EQ(s.Part(1)->GetParentGroup(), s.Query);
         }},
        {"bar-enclose-a-part-inside-brackets",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.ButtonOf(0), {"Enclose With Brackets"});
             ASSERT_EQ(s.GroupCount(), 2);
             EXPECT_EQ(s.Group(1)->GetParentGroup(), s.Group(0));
             EXPECT_EQ(s.Part(0)->GetParentGroup(), s.Group(1));
         }},
        {"bar-remove-the-inner-brackets",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.RightBracket(s.Query, s.Group(1)), {"Remove Brackets"});
             ASSERT_EQ(s.GroupCount(), 1);
             EXPECT_EQ(s.Part(0)->GetParentGroup(), s.Group(0));
         }},
        {"bar-remove-brackets",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.LeftBracket(s.Query, s.Group(0)), {"Remove Brackets"});
             EXPECT_EQ(s.GroupCount(), 0);
             EXPECT_EQ(s.PartCount(), 2u);
         }},
        {"bar-new-union-part",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.ButtonOf(1), {"New Union SubQuery"});
             ASSERT_EQ(s.PartCount(), 3u);
             EXPECT_EQ(s.Query->GetActivePart(), s.Part(2));
         }},
        {"bar-move-forward-and-back",
         [](TTabScene& s) {
             TznUnionSubQuery* first = s.Part(0);
             s.ChooseFromMenu(s.ButtonOf(0), {"Move Forward"});
             EXPECT_EQ(s.Part(1), first);
             s.ChooseFromMenu(s.ButtonOf(1), {"Move Backward"});
             EXPECT_EQ(s.Part(0), first);
         }},
        {"drag-last-button-onto-the-first",
         [](TTabScene& s) {
             TznUnionSubQuery* last = s.Part(2);
             s.Drag(s.ButtonOf(2), s.ButtonOf(0));
             EXPECT_EQ(s.Part(0), last);
         }},
        {"glyph-sets-union-all",
         [](TTabScene& s) {
             QWidget* glyph = s.Glyph(s.Query, s.Part(1));
             ASSERT_NE(glyph, nullptr);
             QTest::mouseClick(glyph, Qt::LeftButton, {}, glyph->rect().center());
             s.ClickMenuPath({"Union All"});
             EXPECT_TRUE(s.Part(1)->GetUnionAST()->OperatorAll);
         }},
        {"design-area-enclose-the-shown-part",
         [](TTabScene& s) {
             s.ShowPart(1);
             TznUnionSubQuery* shown = s.Part(1);
             s.DesignAreaMenu({"Union", "Enclose With Brackets"});
             ASSERT_EQ(s.GroupCount(), 1);
             EXPECT_EQ(shown->GetParentGroup(), s.Group(0));
         }},
        {"drag-left-bracket-onto-the-first-button",
         [](TTabScene& s) {
             s.Drag(s.LeftBracket(s.Query, s.Group(0)), s.ButtonOf(0));
             EXPECT_EQ(s.Group(0)->GetMemberCount(), 2);
         }},
        {"drag-right-bracket-onto-the-last-button",
         [](TTabScene& s) {
             s.Drag(s.RightBracket(s.Query, s.Group(0)), s.ButtonOf(2));
             EXPECT_EQ(s.Group(0)->GetMemberCount(), 3);
         }},
        {"design-area-new-part-inside-the-brackets",
         [](TTabScene& s) {
             s.DesignAreaMenu({"Union", "New Union SubQuery"});
             ASSERT_EQ(s.PartCount(), 4u);
             EXPECT_EQ(s.Query->GetActivePart()->GetParentGroup(), s.Group(0));
         }},
        {"design-area-remove-the-shown-part",
         [](TTabScene& s) {
             s.DesignAreaMenu({"Union", "Remove"});
             EXPECT_EQ(s.PartCount(), 3u);
         }},
        {"bar-remove-a-part",
         [](TTabScene& s) {
             s.ChooseFromMenu(s.ButtonOf(0), {"Remove"});
             EXPECT_EQ(s.PartCount(), 2u);
         }},
        {"design-area-adds-a-derived-table-and-its-tab-opens-and-closes",
         [](TTabScene& s) {
             const int subQueries = s.Query->GetSubQueryCount();
             const int tabs = s.Control->GetPageControl()->count();
             s.DesignAreaMenu({"Add Derived Table"});
             ASSERT_EQ(s.Query->GetSubQueryCount(), subQueries + 1);
             ASSERT_EQ(s.Control->GetPageControl()->count(), tabs + 1);
             TznSubQuery* derived = s.Query->GetSubQuery(subQueries);
             // Opened by its tab, with its own bar; then back to the tab under test.
             s.ShowTab(derived);
             EXPECT_EQ(s.Control->GetActiveSubQuery(), derived);
             EXPECT_NE(s.Button(derived, derived->FirstUnionPart()), nullptr);
             s.ShowTab(s.Query);
             // Closing its window removes the derived table and its tab.
             TznQueryBuilderDataSourceControl* window = nullptr;
             for (TznQueryBuilderDataSourceControl* w : s.WorkArea()->Windows())
                 if (w->IsDerivedTable()) window = w;
             ASSERT_NE(window, nullptr);
             const TznDesignMetrics& m = window->Metrics();
             const QRect close =
                 CaptionButtonRect(CaptionRect(window->width(), m), 0, m.ButtonSize);
             ASSERT_EQ(window->HitTest(close.center()), whClose);
             QTest::mouseClick(window, Qt::LeftButton, {}, close.center());
             s.Settle();
             EXPECT_EQ(s.Query->GetSubQueryCount(), subQueries);
             EXPECT_EQ(s.Control->GetPageControl()->count(), tabs);
         }},
        {"tree-shows-the-query-and-each-part",
         [](TTabScene& s) {
             TznTreeView* tree = s.Control->GetTreeView();
             tree->expandAll();
             s.Settle();
             QTreeWidgetItem* node = tree->FindNode(s.Query);
             ASSERT_NE(node, nullptr);
             ClickNode(tree, node);
             s.Settle();
             EXPECT_EQ(s.Control->GetActiveSubQuery(), s.Query);
             for (size_t k = 0; k < s.PartCount(); ++k) {
                 QTreeWidgetItem* partNode = tree->FindNode(s.Part(k));
                 // A query of one part shows the part's content under the query's own node.
                 if (!partNode) continue;
                 ClickNode(tree, partNode);
                 s.Settle();
                 EXPECT_EQ(s.Control->GetActiveSubQuery(), s.Query) << "part " << k;
                 EXPECT_EQ(s.Query->GetActivePart(), s.Part(k)) << "part " << k;
             }
         }},
    };
    return commands;
}

}  // namespace

// The smallest form of the crash: a union in a derived table, its tab shown, and its first
// part put in brackets from the bar's menu. The sub-query ends as the same union in the main
// tab does, and its tab's caption shows the brackets.
TEST(StructureCommands, EnclosingInADerivedTablesTabDoesWhatItDoesInTheMainTab) {
    const std::string unionText =
        "Select k.category_id From categories k Union Select p.category_id From products p";
    std::string enclosedInMain;
    {
        TTabScene s;
        s.Load(unionText);
        s.Query = s.Main();
        ASSERT_TRUE(s.ChooseFromMenu(s.ButtonOf(0), {"Enclose With Brackets"}));
        ASSERT_EQ(s.GroupCount(), 1);
        enclosedInMain = s.Query->GetSQLText();
        EXPECT_EQ(s.ParseError(), "");
    }
    TTabScene s;
    s.Load("Select * From (" + unionText + ") As q");
    ASSERT_EQ(s.Main()->GetSubQueryCount(), 1);
    s.Query = s.Main()->GetSubQuery(0);
    s.ShowTab(s.Query);
    ASSERT_EQ(s.Control->GetActiveSubQuery(), s.Query);
    ASSERT_TRUE(s.ChooseFromMenu(s.ButtonOf(0), {"Enclose With Brackets"}));
    ASSERT_EQ(s.GroupCount(), 1);
    EXPECT_EQ(s.Query->GetSQLText(), enclosedInMain);
    EXPECT_EQ(s.ParseError(), "");
    EXPECT_TRUE(s.Errors.empty());
    s.ExpectBarInStep();
    const int tab = s.TabIndex(s.Query);
    EXPECT_EQ(s.Control->GetPageControl()->tabText(tab).toStdString(),
              s.Control->GetTabCaption(s.Query));
    EXPECT_TRUE(s.Control->GetPageControl()->tabText(tab).startsWith("(Select"))
        << s.Control->GetPageControl()->tabText(tab).toStdString();
}

TEST(StructureCommands, EveryCommandRunsInEveryKindOfTabAndTheTextParsesAfterEach) {
    for (const TTabKind& kind : TabKinds) {
        SCOPED_TRACE(kind.Id);
        TTabScene s;
        s.Load(TabsStatement);
        ASSERT_EQ(s.ParseError(), "");
        ASSERT_EQ(s.Main()->GetSubQueryCount(), 4);
        s.Query = QueryOfKind(s, kind);
        ASSERT_NE(s.Query, nullptr);
        ASSERT_EQ(s.PartCount(), 2u);
        s.ShowTab(s.Query);
        ASSERT_EQ(s.Control->GetActiveSubQuery(), s.Query);
        for (const TCommand& command : Commands()) {
            SCOPED_TRACE(command.Id);
            command.Run(s);
            EXPECT_EQ(s.ParseError(), "");
            EXPECT_TRUE(s.Errors.empty()) << s.Errors.front();
            s.Errors.clear();
            // The tab stays, shown, with its bar in step with the structure.
            EXPECT_EQ(s.Control->GetPageControl()->currentWidget(), s.Control->FindTab(s.Query));
            s.ExpectBarInStep();
            if (HasFatalFailure()) return;
        }
    }
}

#endif  // TESSALY_DEMO_DATABASE
