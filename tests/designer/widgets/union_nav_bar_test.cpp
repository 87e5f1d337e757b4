// The union navigation bar as a user drives it: the control's bar over a loaded union, real
// mouse presses, moves and releases through the designer's drag controller, menus clicked in
// their Qt form, and the result read back as a compact dump of the visible items and as the
// control's SQL text. The drag rules are also checked alone, straight on the pure functions
// over the control's navigation model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQueryBuilder.h"
#include "designer/widgets/znQueryNavModel.h"
#include "designer/widgets/znUnionNavBar.h"
#include "gui_input.h"
#include "tests/designer/widgets/control_clicks.h"
#include "tests/designer/widgets/widgets_test_support.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// A, (B union all C), D: the shape most cases start from.
const char* const FourParts =
    "Select a From ta Union (Select b From tb Union All Select c From tc) Union Select d From td";

std::string OneLine(const std::string& text) {
    TznSQL92SyntaxProvider syntax;
    return syntax.ParseSelectStatement(text)->GetSQL();
}

// Parts of a union have no dialog of their own in SQL-92; this dialect gives them one that
// records which part it was asked to edit and closes at once.
std::vector<TznQueryBuilderControlOwner*> gEditedParts;

struct TRecordingPartForm : TznQBPropertiesForm {
    void LoadFromObject() override { gEditedParts.push_back(GetEditedObject()); }
    void SaveToObject() override {}
    TznModalResult ShowModal() override { return TznModalResult::Cancel; }
    void ShowError(const std::string&) override {}
};

struct TPartDialogSyntax : TznSQL92SyntaxProvider {
    TznPropertiesFormClass GetPropertiesFormClass(TznQueryBuilderControlOwner* object) const override {
        if (!dynamic_cast<TznUnionSubQuery*>(object)) return nullptr;
        return [](TznQueryBuilderControlOwner*) -> std::unique_ptr<TznQBPropertiesForm> {
            return std::make_unique<TRecordingPartForm>();
        };
    }
};

// The control, shown: the statement loads into its model, whose parts and groups make the
// items of the main tab's bar through the control's factory; the bar reads them through the
// control's navigation model.
struct TBarScene {
    TPartDialogSyntax Syntax;
    TFakeMetadata Metadata;
    QWidget Window;
    TznQueryBuilder* Control;
    TznUnionNavBar* Bar = nullptr;
    IznUnionNavModel* Model = nullptr;

    explicit TBarScene(const std::string& text, QSize size = {700, 420}) {
        gEditedParts.clear();
        Window.resize(size);
        Control = new TznQueryBuilder(&Window);
        Control->resize(size);
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
        Control->ErrorReport = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Control->SetSQL(text);
        Settle();
        Bar = Control->FindTab(Control->GetMainQuery())->GetUnionNavBar();
        Model = Bar->GetModel();
        EXPECT_NE(dynamic_cast<TznQueryNavModel*>(Model), nullptr);
    }
    ~TBarScene() { TznDragController::Instance().Cancel(); }
    std::string Sql() const { return Control->GetSQL(); }
    std::string Dump() const { return Bar->DumpItems().toStdString(); }
    // The union part whose panel the tab shows.
    TznNavMember ShownPart() const {
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        return panel && panel->isVisible()
                   ? TznQueryNavModel::Handle(dynamic_cast<TznQueryBase*>(panel->GetPart()))
                   : nullptr;
    }

    // The k-th part, and the k-th bracketed group, in visual order.
    TznNavMember Part(int k) const { return Nth(k, false); }
    TznNavMember Group(int k) const { return Nth(k, true); }
    TznNavMember Nth(int k, bool group) const {
        std::vector<TznNavMember> seen;
        for (TznNavMember m : FlattenUnionItems(*Model, Model->GetRoot())) {
            if (Model->IsGroup(m) != group || std::find(seen.begin(), seen.end(), m) != seen.end())
                continue;
            if (k-- == 0) return m;
            seen.push_back(m);
        }
        return nullptr;
    }
    // "Q1": the button of the second part; "(0", ")0": the brackets of the first group;
    // "u3": the glyph of the fourth part.
    QWidget* Item(const std::string& name) const {
        const int k = std::stoi(name.substr(1));
        switch (name[0]) {
            case 'Q':
                return Bar->GetButton(Part(k));
            case '(':
                return Bar->GetLeftBracket(Group(k));
            case ')':
                return Bar->GetRightBracket(Group(k));
            case 'u':
                return Bar->GetOperatorControl(Part(k));
        }
        return nullptr;
    }
    void Drag(QWidget* source, QWidget* target) {
        DragBarItem(source, target);
        Settle();
    }
    // Opens an item's context menu and clicks the entry with that caption.
    void ChooseFromMenu(QWidget* item, const QString& caption) {
        ASSERT_NE(item, nullptr);
        gui::RightClick(item, item->rect().center());
        ClickMenuEntry(caption);
    }
    void ClickMenuEntry(const QString& caption) {
        Settle();
        QMenu* menu = Control->GetServices().GetLastMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->isVisible());
        for (QAction* action : menu->actions())
            if (action->text() == caption) {
                ASSERT_TRUE(action->isEnabled()) << caption.toStdString();
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                Settle();
                return;
            }
        ADD_FAILURE() << "no entry " << caption.toStdString();
    }
};

// ---- the rules alone ----

TEST(UnionNavRules, FlattenPutsAGroupAtItsOpeningAndClosingPositions) {
    TBarScene s("Select a From ta Union ((Select b From tb Union Select c From tc) Union "
                "Select d From td) Union Select e From te");
    const TznNavMember outer = s.Group(0), inner = s.Group(1);
    const std::vector<TznNavMember> expected{s.Part(0), outer,     inner,     s.Part(1), s.Part(2),
                                             inner,     s.Part(3), outer,     s.Part(4)};
    EXPECT_EQ(FlattenUnionItems(*s.Model, s.Model->GetRoot()), expected);
    EXPECT_EQ(s.Dump(), "Q u ( ( Q u Q ) u Q ) u Q");
}

TEST(UnionNavRules, AcceptTable) {
    // A, (B, C), D, (E, F): parts 0..5, groups 0 and 1.
    TBarScene s("Select a From ta Union (Select b From tb Union Select c From tc) Union "
                "Select d From td Union (Select e From te Union Select f From tf)");
    using K = TznNavItemKind;
    struct TCase {
        const char* Id;
        K TargetKind;
        int Target;  // part or group index
        K SourceKind;
        int Source;
        bool Accept;
    };
    const TCase cases[] = {
        {"button-on-button", K::Button, 0, K::Button, 3, true},
        {"button-on-itself", K::Button, 0, K::Button, 0, true},
        {"own-left-on-button", K::Button, 2, K::LeftBracket, 0, true},
        {"own-right-on-button", K::Button, 1, K::RightBracket, 0, true},
        {"later-left-on-button", K::Button, 0, K::LeftBracket, 0, true},
        {"earlier-left-on-button", K::Button, 3, K::LeftBracket, 0, false},
        {"earlier-right-on-button", K::Button, 3, K::RightBracket, 0, true},
        {"later-right-on-button", K::Button, 0, K::RightBracket, 0, false},
        {"left-of-other-level-on-button", K::Button, 1, K::LeftBracket, 1, false},
        {"glyph-on-button", K::Button, 0, K::Other, 0, false},
        {"button-on-left", K::LeftBracket, 0, K::Button, 5, true},
        {"left-on-itself", K::LeftBracket, 0, K::LeftBracket, 0, true},
        {"later-left-on-left", K::LeftBracket, 0, K::LeftBracket, 1, true},
        {"earlier-left-on-left", K::LeftBracket, 1, K::LeftBracket, 0, false},
        {"sibling-right-on-left", K::LeftBracket, 1, K::RightBracket, 0, false},
        {"button-on-right", K::RightBracket, 1, K::Button, 0, true},
        {"earlier-right-on-right", K::RightBracket, 1, K::RightBracket, 0, true},
        {"later-right-on-right", K::RightBracket, 0, K::RightBracket, 1, false},
        {"sibling-left-on-right", K::RightBracket, 0, K::LeftBracket, 1, false},
        {"other-on-right", K::RightBracket, 0, K::Other, 0, false},
    };
    auto ref = [&](K kind, int index) {
        if (kind == K::Other) return TznNavItem{K::Other, s.Part(index)};
        return TznNavItem{kind, kind == K::Button ? s.Part(index) : s.Group(index)};
    };
    for (const TCase& c : cases)
        EXPECT_EQ(NavAcceptsDrop(*s.Model, ref(c.TargetKind, c.Target), ref(c.SourceKind, c.Source)),
                  c.Accept)
            << c.Id;

    // A bracket of the enclosing group onto a nested group's bracket.
    TBarScene n("Select a From ta Union ((Select b From tb Union Select c From tc) Union "
                "Select d From td)");
    const TznNavMember outer = n.Group(0), inner = n.Group(1);
    EXPECT_TRUE(NavAcceptsDrop(*n.Model, {K::LeftBracket, inner}, {K::RightBracket, outer}));
    EXPECT_TRUE(NavAcceptsDrop(*n.Model, {K::RightBracket, inner}, {K::LeftBracket, outer}));
    EXPECT_FALSE(NavAcceptsDrop(*n.Model, {K::LeftBracket, outer}, {K::RightBracket, inner}));
}

TEST(UnionNavRules, DropsPickTheModelsMoves) {
    TBarScene s(FourParts);
    using K = TznNavItemKind;
    using M = TznNavMoveKind;
    const TznNavMember a = s.Part(0), b = s.Part(1), d = s.Part(3), g = s.Group(0);
    EXPECT_EQ(NavDropMove(*s.Model, {K::Button, a}, {K::Button, a}), TznNavMove{});
    EXPECT_EQ(NavDropMove(*s.Model, {K::Button, a}, {K::Button, d}),
              (TznNavMove{M::InsertBefore, a, d}));
    EXPECT_EQ(NavDropMove(*s.Model, {K::Button, d}, {K::Button, a}),
              (TznNavMove{M::InsertAfter, d, a}));
    EXPECT_EQ(NavDropMove(*s.Model, {K::Button, a}, {K::LeftBracket, g}),
              (TznNavMove{M::TakeInAtStart, g, a}));
    EXPECT_EQ(NavDropMove(*s.Model, {K::Button, b}, {K::LeftBracket, g}),
              (TznNavMove{M::ReleaseBefore, g, b}));
    EXPECT_EQ(NavDropMove(*s.Model, {K::LeftBracket, g}, {K::Button, a}),
              (TznNavMove{M::MoveInAtStart, g, a}));
    EXPECT_EQ(NavDropMove(*s.Model, {K::RightBracket, g}, {K::Button, d}),
              (TznNavMove{M::MoveInAtEnd, g, d}));
    EXPECT_EQ(NavDropMove(*s.Model, {K::RightBracket, g}, {K::Other, d}), TznNavMove{});
}

// ---- the shown bar ----

// Drags on a bar, from the statement to the bar's dump and the SQL text.
struct TDragCase {
    const char* Id;
    const char* Statement;
    const char* Source;  // empty: no drag
    const char* Target;
    const char* Dump;
    const char* Sql;  // empty: the statement unchanged
};
const char* const TwoGroups =
    "Select a From ta Union (Select b From tb Union Select c From tc) Union "
    "(Select d From td Union Select e From te)";
const TDragCase DragCases[] = {
    {"one-select", "Select a From ta", "", "", "Q", ""},
    {"groups-shown", FourParts, "", "", "Q u ( Q ua Q ) u Q", ""},
    {"left-bracket-on-A", FourParts, "(0", "Q0", "( Q u Q ua Q ) u Q",
     "(Select a From ta Union Select b From tb Union All Select c From tc) Union Select d "
     "From td"},
    {"right-bracket-on-D", FourParts, ")0", "Q3", "Q u ( Q ua Q u Q )",
     "Select a From ta Union (Select b From tb Union All Select c From tc Union Select d "
     "From td)"},
    {"left-bracket-on-B", FourParts, "(0", "Q1", "Q u Q ua ( Q ) u Q",
     "Select a From ta Union Select b From tb Union All (Select c From tc) Union Select d From "
     "td"},
    {"right-bracket-on-C", FourParts, ")0", "Q2", "Q u ( Q ) ua Q u Q",
     "Select a From ta Union (Select b From tb) Union All Select c From tc Union Select d "
     "From td"},
    {"button-before-button", FourParts, "Q3", "Q0", "Q u Q u ( Q ua Q )",
     "Select d From td Union Select a From ta Union (Select b From tb Union All Select c "
     "From tc)"},
    {"button-after-button", FourParts, "Q0", "Q3", "( Q ua Q ) u Q u Q",
     "(Select b From tb Union All Select c From tc) Union Select d From td Union Select a "
     "From ta"},
    {"button-into-group", FourParts, "Q3", "Q2", "Q u ( Q u Q ua Q )",
     "Select a From ta Union (Select b From tb Union Select d From td Union All Select c "
     "From tc)"},
    // Out of its group a part takes its operator along, here between it and the part it now
    // stands before.
    {"button-out-of-group", FourParts, "Q2", "Q0", "Q ua Q u ( Q ) u Q",
     "Select c From tc Union All Select a From ta Union (Select b From tb) Union Select d From "
     "td"},
    {"button-on-left-from-before", FourParts, "Q0", "(0", "( Q u Q ua Q ) u Q",
     "(Select a From ta Union Select b From tb Union All Select c From tc) Union Select d "
     "From td"},
    {"button-on-left-from-after", FourParts, "Q3", "(0", "Q u Q u ( Q ua Q )",
     "Select a From ta Union Select d From td Union (Select b From tb Union All Select c "
     "From tc)"},
    {"button-on-right-from-after", FourParts, "Q3", ")0", "Q u ( Q ua Q u Q )",
     "Select a From ta Union (Select b From tb Union All Select c From tc Union Select d "
     "From td)"},
    {"button-on-right-from-inside", FourParts, "Q1", ")0", "Q u ( Q ) ua Q u Q",
     "Select a From ta Union (Select c From tc) Union All Select b From tb Union Select d From "
     "td"},
    {"left-on-later-left", TwoGroups, "(1", "(0", "Q u ( ( Q u Q ) u Q u Q )",
     "Select a From ta Union ((Select b From tb Union Select c From tc) Union Select d From "
     "td Union Select e From te)"},
    {"refused-right-bracket-on-A", FourParts, ")0", "Q0", "Q u ( Q ua Q ) u Q", ""},
    {"refused-left-bracket-on-D", FourParts, "(0", "Q3", "Q u ( Q ua Q ) u Q", ""},
    {"refused-on-glyph", FourParts, "Q0", "u3", "Q u ( Q ua Q ) u Q", ""},
};
TEST(UnionNavBar, DragsBetweenItemsMoveMembersAsTheRulesSay) {
    for (const TDragCase& c : DragCases) {
        SCOPED_TRACE(c.Id);
        TBarScene s(c.Statement);
        // A press on a button shows its part first; the drop alone is counted below.
        if (auto* button = qobject_cast<TznUnionButton*>(*c.Source ? s.Item(c.Source) : nullptr))
            s.Model->SetActivePart(button->GetPart());
        Settle();
        const int layouts = s.Bar->GetLayoutCount();
        if (*c.Source) s.Drag(s.Item(c.Source), s.Item(c.Target));
        EXPECT_EQ(s.Dump(), c.Dump);
        EXPECT_EQ(s.Sql(), OneLine(*c.Sql ? c.Sql : c.Statement));
        // Whatever the bar builds parses again to itself.
        EXPECT_EQ(OneLine(s.Sql()), s.Sql());
        if (*c.Sql) {
            EXPECT_EQ(s.Bar->GetLayoutCount(), layouts + 1) << "one layout per drop";
        }
        // Items stand left to right without gaps, and the bar is exactly as wide as they are.
        int x = s.Bar->contentsRect().left();
        for (QWidget* item : s.Bar->VisibleItems()) {
            EXPECT_EQ(item->x(), x);
            x += item->width();
        }
        EXPECT_EQ(s.Bar->width(), s.Bar->GetRequiredWidth());
    }
}


TEST(UnionNavBar, OneSelectIsOneButtonAndTheGlyphBeforeABracketIsTheGroups) {
    TBarScene one("Select a From ta");
    TznUnionButton* q = one.Bar->GetButton(one.Part(0));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(one.Bar->GetRequiredWidth(), 4 + q->width());
    EXPECT_EQ(q->text(), "Q");
    EXPECT_TRUE(q->font().bold());
    EXPECT_EQ(q->font().family(), "Arial");
    EXPECT_EQ(q->font().pointSize(), 13);

    TBarScene s(FourParts);
    TznUnionOperator* groupGlyph = s.Bar->GetOperatorControl(s.Group(0));
    ASSERT_NE(groupGlyph, nullptr);
    const std::vector<QWidget*> items = s.Bar->VisibleItems();
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[1], groupGlyph);
    EXPECT_EQ(items[2], s.Bar->GetLeftBracket(s.Group(0)));
    // Buttons at the top, brackets at full height, glyphs centred.
    const QRect client = s.Bar->contentsRect();
    EXPECT_EQ(items[0]->y(), client.top());
    EXPECT_EQ(items[2]->geometry().height(), client.height());
    EXPECT_EQ(items[2]->width(), TznBracket::BracketWidth);
    EXPECT_EQ(groupGlyph->geometry().center().y(), client.center().y());
    EXPECT_EQ(groupGlyph->size(), QSize(16, 16));
    EXPECT_EQ(groupGlyph->GetHint(), "union");
    EXPECT_EQ(s.Bar->GetOperatorControl(s.Part(2))->GetHint(), "union all");
    EXPECT_FALSE(s.Bar->GetOperatorControl(s.Part(1))->isVisibleTo(s.Bar)) << "first of its group";
    SaveScreenshot(s.Bar->grab().toImage(), "union_nav_bar_four_parts");
}

TEST(UnionNavBar, FourPixelsStartNoDragAndFiveDo) {
    TBarScene s(FourParts);
    QWidget* b = s.Item("Q1");
    const QPoint start(8, 8);
    for (QPoint step : {QPoint(4, 0), QPoint(0, 4), QPoint(-4, -4)}) {
        QTest::mousePress(b, Qt::LeftButton, {}, start);
        QTest::mouseMove(b, start + step);
        EXPECT_FALSE(TznDragController::Instance().IsDragging()) << step.x() << "," << step.y();
        QTest::mouseRelease(b, Qt::LeftButton, {}, start + step);
        EXPECT_EQ(static_cast<TznUnionButton*>(b)->GetPressPoint().x(), -10);
    }
    QTest::mousePress(b, Qt::LeftButton, {}, start);
    QTest::mouseMove(b, start + QPoint(0, 5));
    EXPECT_TRUE(TznDragController::Instance().IsDragging());
    EXPECT_EQ(TznDragController::Instance().GetSource(), b);
    gui::WindowKeyClick(b, Qt::Key_Escape);
    QTest::mouseRelease(b, Qt::LeftButton, {}, start + QPoint(0, 5));
    EXPECT_EQ(s.Sql(), OneLine(FourParts));

    // A bracket follows the drag controller's threshold.
    QWidget* left = s.Item("(0");
    const int d = QApplication::startDragDistance();
    QTest::mousePress(left, Qt::LeftButton, {}, {5, 5});
    QTest::mouseMove(left, QPoint(5, 5 + d - 1));
    EXPECT_FALSE(TznDragController::Instance().IsDragging());
    QTest::mouseMove(left, QPoint(5, 5 + d));
    EXPECT_TRUE(TznDragController::Instance().IsDragging());
    EXPECT_EQ(TznDragController::Instance().GetSource(), left);
    gui::WindowKeyClick(left, Qt::Key_Escape);
    QTest::mouseRelease(left, Qt::LeftButton, {}, {5, 5 + d});
}

TEST(UnionNavBar, PressShowsThePartWithOneButtonDownAndADoubleClickEditsIt) {
    TBarScene s(FourParts);
    auto down = [&] {
        int count = 0;
        for (const TznUnionButton* b : s.Bar->findChildren<TznUnionButton*>())
            count += b->isChecked();
        return count;
    };
    EXPECT_EQ(s.Dump(), "Q u ( Q ua Q ) u Q");
    EXPECT_EQ(s.Model->GetActivePart(), s.Part(0));
    EXPECT_EQ(s.ShownPart(), s.Part(0));
    EXPECT_TRUE(s.Bar->GetButton(s.Part(0))->isChecked());
    for (int k : {2, 3, 1, 0}) {
        QWidget* b = s.Item("Q" + std::to_string(k));
        QTest::mousePress(b, Qt::LeftButton, {}, {6, 6});
        EXPECT_EQ(s.Model->GetActivePart(), s.Part(k)) << "active on the press already";
        EXPECT_EQ(s.ShownPart(), s.Part(k)) << "shown on the press already";
        QTest::mouseRelease(b, Qt::LeftButton, {}, {6, 6});
        Settle();
        EXPECT_EQ(down(), 1);
        EXPECT_TRUE(static_cast<TznUnionButton*>(b)->isChecked());
    }
    // A click on the button that is down leaves it down.
    TznUnionButton* first = s.Bar->GetButton(s.Part(0));
    first->click();
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(s.Bar->GetDownButton(), first);
    EXPECT_EQ(down(), 1);
    // A double click opens the part's dialog, centred on the main window.
    QTest::mouseDClick(s.Item("Q2"), Qt::LeftButton, {}, {6, 6});
    Settle();
    ASSERT_EQ(gEditedParts.size(), 1u);
    EXPECT_EQ(TznQueryNavModel::Handle(dynamic_cast<TznQueryBase*>(gEditedParts[0])), s.Part(2));
    EXPECT_EQ(s.Control->GetServices().LastFormPosition, TznFormPosition::poMainFormCenter);
    // A drop keeps the shown part and its button down.
    QTest::mouseClick(s.Item("Q2"), Qt::LeftButton, {}, {6, 6});
    const TznNavMember c = s.Part(2);
    s.Drag(s.Item("Q2"), s.Item("Q0"));
    EXPECT_EQ(s.ShownPart(), c);
    EXPECT_TRUE(s.Bar->GetButton(c)->isChecked());
    EXPECT_EQ(down(), 1);
    SaveScreenshot(s.Window.grab().toImage(), "union_nav_bar_control");
}

TEST(UnionNavBar, GlyphMenuTicksTheOperatorWithItsAllFlagAndSetsIt) {
    TBarScene s("Select a From ta Union All Select b From tb");
    auto* glyph = static_cast<TznUnionOperator*>(s.Item("u1"));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetCaption(), "ua");
    const QImage before = glyph->grab().toImage();

    // A release with Ctrl held opens nothing; a plain one opens the operators.
    QTest::mouseClick(glyph, Qt::LeftButton, Qt::ControlModifier, {8, 8});
    Settle();
    EXPECT_EQ(s.Control->GetServices().GetLastMenu(), nullptr);
    QTest::mouseClick(glyph, Qt::LeftButton, {}, {8, 8});
    Settle();
    QMenu* menu = s.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QStringList ticked, entries;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        entries << a->text();
        if (a->isChecked()) ticked << a->text();
    }
    EXPECT_EQ(entries.mid(0, 2), (QStringList{"Union", "Union All"}));
    EXPECT_EQ(ticked, QStringList{"Union All"});
    SaveScreenshot(menu->grab().toImage(), "union_nav_bar_operator_menu");
    s.ClickMenuEntry("Union");

    EXPECT_EQ(s.Sql(), OneLine("Select a From ta Union Select b From tb"));
    EXPECT_EQ(glyph->GetCaption(), "u");
    EXPECT_EQ(glyph->GetHint(), "union");
    EXPECT_NE(glyph->grab().toImage(), before) << "the picture follows the operator";
    EXPECT_EQ(s.Dump(), "Q u Q");
}

TEST(UnionNavBar, ButtonAndBracketMenusRunTheModelsCommands) {
    TBarScene s(FourParts);
    // A's "Move Forward" takes it into the group that follows.
    s.ChooseFromMenu(s.Item("Q0"), "Move Forward");
    EXPECT_EQ(s.Dump(), "( Q u Q ua Q ) u Q");
    // ")" "Move Backward" takes D in at the end; "(" "Move Forward" lets A out again.
    s.ChooseFromMenu(s.Item(")0"), "Move Backward");
    EXPECT_EQ(s.Dump(), "( Q u Q ua Q u Q )");
    s.ChooseFromMenu(s.Item("(0"), "Move Forward");
    EXPECT_EQ(s.Dump(), "Q u ( Q ua Q u Q )");
    EXPECT_EQ(s.Sql(), OneLine("Select a From ta Union (Select b From tb Union All Select c From "
                               "tc Union Select d From td)"));
    // Removing the brackets frees the group's items; a new part gets a button of its own.
    s.ChooseFromMenu(s.Item("(0"), "Remove Brackets");
    EXPECT_EQ(s.Dump(), "Q u Q ua Q u Q");
    s.ChooseFromMenu(s.Item("Q3"), "New Union SubQuery");
    EXPECT_EQ(s.Dump(), "Q u Q ua Q u Q u Q");
    EXPECT_EQ(s.Model->GetActivePart(), s.Part(4));
    EXPECT_EQ(s.ShownPart(), s.Part(4));
    EXPECT_TRUE(s.Bar->GetButton(s.Part(4))->isChecked());
    s.ChooseFromMenu(s.Item("Q1"), "Enclose With Brackets");
    EXPECT_EQ(s.Dump(), "Q u ( Q ) ua Q u Q u Q");
    // Removing the last part shows the one before it.
    s.ChooseFromMenu(s.Item("Q4"), "Remove");
    EXPECT_EQ(s.Dump(), "Q u ( Q ) ua Q u Q");
    EXPECT_EQ(s.Model->GetActivePart(), s.Part(3));
    EXPECT_EQ(s.ShownPart(), s.Part(3));
    EXPECT_TRUE(s.Bar->GetButton(s.Part(3))->isChecked());
    EXPECT_EQ(OneLine(s.Sql()), s.Sql());
}

TEST(UnionNavBar, WideBarStaysInsideTheWorkAreaInEveryCorner) {
    // The control's own tab carries a bar of twenty parts.
    std::string text = "Select c0 From t0";
    for (int i = 1; i < 20; ++i)
        text += (i % 3 ? " Union Select c" : " Union All Select c") + std::to_string(i) +
                " From t" + std::to_string(i);
    TBarScene s(text, {1100, 500});
    TznQueryBuilder* control = s.Control;
    TznQueryTabSheet* tab = control->FindTab(control->GetMainQuery());
    ASSERT_NE(tab, nullptr);
    TznUnionNavBar* bar = s.Bar;
    ASSERT_EQ(bar->VisibleItems().size(), 39u);
    TznQueryBuilderWorkArea* area = control->GetActivePanel()->GetWorkArea();
    for (bool scrolled : {false, true}) {
        area->GetContent()->setMinimumSize(scrolled ? QSize(3000, 3000) : QSize(0, 0));
        Settle();
        tab->AlignControls();
        ASSERT_EQ(area->verticalScrollBar()->isVisible(), scrolled);
        const QRect whole(area->mapTo(tab, QPoint(0, 0)), area->size());
        for (auto pos : {TznUnionNavBarPosition::unbTopRight, TznUnionNavBarPosition::unbTopLeft,
                         TznUnionNavBarPosition::unbBottomRight,
                         TznUnionNavBarPosition::unbBottomLeft}) {
            control->SetUnionNavBarPos(pos);
            bar->AlignControls();
            EXPECT_TRUE(whole.contains(bar->geometry())) << int(pos) << " " << scrolled;
            EXPECT_EQ(bar->width(), bar->GetRequiredWidth());
            // The bar stays clear of the scroll bars that are showing.
            if (scrolled) {
                const QRect vbar(area->verticalScrollBar()->mapTo(tab, QPoint(0, 0)),
                                 area->verticalScrollBar()->size());
                EXPECT_FALSE(vbar.intersects(bar->geometry())) << int(pos);
            }
        }
        SaveScreenshot(s.Window.grab().toImage(),
                       scrolled ? "union_nav_bar_wide_scrolled" : "union_nav_bar_wide");
    }
}

}  // namespace

namespace {

TEST(UnionNavBar, ItemsOutOfViewAreHiddenWidgetsYetPlacedAndCounted) {
    // Sixty parts: the bar is three times as wide as the control.
    std::string text = "Select c0 From t0";
    for (int i = 1; i < 60; ++i)
        text += " Union Select c" + std::to_string(i) + " From t" + std::to_string(i);
    TBarScene s(text);
    TznQueryBuilder* control = s.Control;
    TznQueryTabSheet* tab = control->FindTab(control->GetMainQuery());
    ASSERT_NE(tab, nullptr);
    // Every item the model shows is placed and counted; its widget shows exactly when it lies
    // in the part of the bar the tab shows.
    // The bar is as wide as the tab lets it be and scrolls its items between its buttons.
    auto check = [&](const char* where) {
        const std::vector<QWidget*> items = s.Bar->VisibleItems();
        EXPECT_EQ(items.size(), 119u) << where;
        const QRect view = QRect(-s.Bar->pos(), tab->size()) & s.Bar->ItemArea();
        int width = 4, inView = 0, x = s.Bar->ItemArea().left() - s.Bar->GetScrollOffset();
        for (QWidget* item : items) {
            EXPECT_EQ(item->x(), x) << where;
            x += item->width();
            width += item->width();
            const bool in = item->geometry().intersects(view);
            EXPECT_EQ(item->isVisible(), in) << where;
            inView += in;
        }
        EXPECT_TRUE(s.Bar->IsScrolling()) << where;
        EXPECT_EQ(s.Bar->width(), s.Bar->GetAvailableWidth()) << where;
        EXPECT_EQ(s.Bar->GetRequiredWidth(), width) << where;
        EXPECT_GT(inView, 0) << where;
        EXPECT_LT(inView, 60) << where;
    };
    check("top right");
    EXPECT_EQ(s.Dump().substr(0, 7), "Q u Q u");

    // The first part goes last: its glyph shows, and the second part's, now first and out of
    // view, is hidden by the model and stays hidden when it comes into view.
    const TznNavMember first = s.Part(0), second = s.Part(1), last = s.Part(59);
    s.Model->InsertAfter(last, first);
    Settle();
    EXPECT_EQ(s.Part(0), second);
    EXPECT_TRUE(s.Bar->IsItemShown(s.Bar->GetOperatorControl(first)));
    EXPECT_TRUE(s.Bar->GetOperatorControl(first)->isVisible());
    EXPECT_FALSE(s.Bar->IsItemShown(s.Bar->GetOperatorControl(second)));
    check("moved");

    control->SetUnionNavBarPos(TznUnionNavBarPosition::unbTopLeft);
    s.Bar->AlignControls();
    Settle();
    check("top left");
    EXPECT_FALSE(s.Bar->GetOperatorControl(second)->isVisible());
    EXPECT_EQ(s.Bar->VisibleItems().front(), s.Bar->GetButton(second));
    // An item that came into view is a real button: the one before the active part's.
    const std::vector<QWidget*> items = s.Bar->VisibleItems();
    const auto active =
        std::find(items.begin(), items.end(), s.Bar->GetButton(s.Model->GetActivePart()));
    ASSERT_TRUE(active != items.end() && active - items.begin() >= 2);
    auto* button = qobject_cast<TznUnionButton*>(*(active - 2));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mousePress(button, Qt::LeftButton, {}, {6, 6});
    QTest::mouseRelease(button, Qt::LeftButton, {}, {6, 6});
    Settle();
    EXPECT_EQ(s.Model->GetActivePart(), button->GetPart());
    EXPECT_EQ(s.ShownPart(), button->GetPart());
}

}  // namespace

namespace {

// Where the tab may put its bar: the active part's design area less the room of its scroll
// bars, showing or not.
QRect ReferenceOf(TznQueryTabSheet* tab, TznQueryBuilderWorkArea* area) {
    QWidget* viewport = area->viewport();
    QRect reference(viewport->mapTo(tab, QPoint(0, 0)), viewport->size());
    const int extent = tab->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (!area->verticalScrollBar()->isVisible()) reference.setRight(reference.right() - extent);
    if (!area->horizontalScrollBar()->isVisible()) reference.setBottom(reference.bottom() - extent);
    return reference;
}

// Whether the item shows whole between the bar's scroll buttons.
bool ShowsWhole(TznUnionNavBar* bar, QWidget* item) {
    return item && item->isVisible() && bar->ItemArea().contains(item->geometry());
}

std::string UnionOfParts(int parts) {
    std::string text = "Select c0 From t0";
    for (int i = 1; i < parts; ++i)
        text += " Union Select c" + std::to_string(i) + " From t" + std::to_string(i);
    return text;
}

}  // namespace

// Unions of 150 and 1,000 parts: the bar stays inside its reference rectangle in every corner,
// the active part's button shows, the scroll buttons reach the last part and back, and the
// structure tree's part nodes show their parts, the bar following.
TEST(UnionNavBar, ALargeUnionsBarStaysInsideItsCornerAndScrollsToEveryPart) {
    for (const int parts : {150, 1000}) {
        SCOPED_TRACE(parts);
        TBarScene s(UnionOfParts(parts), {900, 520});
        TznQueryBuilder* control = s.Control;
        TznQueryTabSheet* tab = control->FindTab(control->GetMainQuery());
        ASSERT_NE(tab, nullptr);
        TznUnionNavBar* bar = s.Bar;
        TznQueryBuilderWorkArea* area = control->GetActivePanel()->GetWorkArea();
        const TznNavMember first = s.Part(0), last = s.Part(parts - 1);
        ASSERT_EQ(s.Model->GetActivePart(), first);
        for (auto pos :
             {TznUnionNavBarPosition::unbTopRight, TznUnionNavBarPosition::unbTopLeft,
              TznUnionNavBarPosition::unbBottomRight, TznUnionNavBarPosition::unbBottomLeft}) {
            control->SetUnionNavBarPos(pos);
            bar->AlignControls();
            Settle();
            const QRect reference = ReferenceOf(tab, area);
            EXPECT_TRUE(reference.contains(bar->geometry()))
                << int(pos) << ": " << bar->geometry().x() << "," << bar->geometry().width();
            EXPECT_TRUE(bar->IsScrolling());
            EXPECT_TRUE(ShowsWhole(bar, bar->GetButton(first))) << int(pos);
            EXPECT_FALSE(bar->GetButton(last)->isVisible());
        }
        control->SetUnionNavBarPos(TznUnionNavBarPosition::unbTopRight);
        bar->AlignControls();
        Settle();
        const QString size = QString::number(parts);
        const QString scale =
            QStringLiteral("_x") + QString::number(qRound(qApp->devicePixelRatio()));
        SaveScreenshot(s.Window.grab().toImage(), "union_nav_bar_" + size + "_parts" + scale);

        // The scroll button on the right brings the last part's button into view.
        QToolButton* on = bar->GetScrollOnButton();
        ASSERT_TRUE(on->isVisible());
        EXPECT_FALSE(bar->GetScrollBackButton()->isEnabled());
        for (int i = 0; i < 4 * parts && on->isEnabled(); ++i) {
            QTest::mouseClick(on, Qt::LeftButton);
            Settle();
        }
        EXPECT_TRUE(ShowsWhole(bar, bar->GetButton(last)));
        EXPECT_FALSE(bar->GetButton(first)->isVisible());
        SaveScreenshot(bar->grab().toImage(), "union_nav_bar_" + size + "_parts_end" + scale);
        // The last part is a click away, and its button stays in view as the active one.
        QTest::mouseClick(bar->GetButton(last), Qt::LeftButton, {}, {6, 6});
        Settle();
        EXPECT_EQ(s.Model->GetActivePart(), last);
        EXPECT_EQ(s.ShownPart(), last);
        EXPECT_TRUE(ShowsWhole(bar, bar->GetButton(last)));
        EXPECT_TRUE(
            ReferenceOf(tab, control->GetActivePanel()->GetWorkArea()).contains(bar->geometry()));

        // Back to the first with the other button.
        QToolButton* back = bar->GetScrollBackButton();
        for (int i = 0; i < 4 * parts && back->isEnabled(); ++i) {
            QTest::mouseClick(back, Qt::LeftButton);
            Settle();
        }
        EXPECT_TRUE(ShowsWhole(bar, bar->GetButton(first)));

        // A part's node in the structure tree shows the part; the bar brings its button into
        // view.
        TznTreeView* tree = control->GetTreeView();
        const QList<QTreeWidgetItem*> nodes =
            tree->findItems(QStringLiteral("Select c%1 From t%1").arg(parts / 2),
                            Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(nodes.size(), 1);
        for (QTreeWidgetItem* up = nodes.front()->parent(); up; up = up->parent())
            up->setExpanded(true);
        tree->scrollToItem(nodes.front());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(nodes.front()).center());
        Settle();
        const TznNavMember middle = s.Part(parts / 2);
        EXPECT_EQ(s.Model->GetActivePart(), middle);
        EXPECT_TRUE(ShowsWhole(bar, bar->GetButton(middle)));
    }
}
