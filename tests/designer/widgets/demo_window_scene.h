// The query builder control in a shown top-level window on a private copy of the demo shop
// database (the data layer's SQLite connection and metadata provider), with the ways a user
// reaches the structure commands: a tab's union bar items and their menus, the design area's
// menu with its "Union" submenu, and the tabs. Shared by the structure command table and the
// random session.
#pragma once

#ifdef TESSALY_DEMO_DATABASE

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <string>
#include <vector>

#include "activex/znADOMetaProvider.h"
#include "designer/model/znQuery.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znUnionSubQuery.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"
#include "designer/widgets/znQueryNavModel.h"
#include "designer/widgets/znUnionNavBar.h"
#include "gui_input.h"
#include "tests/designer/widgets/control_window.h"
#include "tests/designer/widgets/demo_database_copy.h"

struct TDemoWindowScene {
    TADOConnection Connection;
    TznADOMetadataProvider Metadata;
    TznSQL92SyntaxProvider Syntax;
    QWidget Window;
    TznQueryBuilder* Control;
    std::vector<std::string> Errors;

    // Within the offscreen screen (800 x 600): drops find their target by screen position.
    explicit TDemoWindowScene(QSize size = {780, 560}) {
        Connection.SetConnectionString("Data Source=" + DemoCopy());
        Metadata.SetConnection(&Connection);
        Control = PlaceQueryBuilder(Window, size, &Syntax, &Metadata);
        Control->ErrorReport = [this](const QString& m) { Errors.push_back(m.toStdString()); };
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }
    ~TDemoWindowScene() {
        if (QMenu* menu = Control->GetServices().GetLastMenu()) menu->close();
        delete Control;
    }
    static void Settle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    void Load(const std::string& sql) {
        Control->SetSQL(sql);
        Settle();
    }
    TznSubQuery* Main() const { return dynamic_cast<TznSubQuery*>(Control->GetMainQuery()); }
    // The text parses again; empty when it does, else the parser's message with the text.
    std::string ParseError() {
        std::string sql;
        try {
            sql = Control->GetSQL();
        } catch (const std::exception& e) {
            return std::string("the control gives no text: ") + e.what();
        }
        if (sql.empty()) return "no text";
        try {
            Syntax.ParseSelectStatement(sql);
        } catch (const std::exception& e) {
            return std::string(e.what()) + " in: " + sql;
        }
        return {};
    }

    // ---- tabs ----
    int TabIndex(const TznSubQuery* query) const {
        return Control->GetPageControl()->indexOf(Control->FindTab(query));
    }
    // Scrolls the tab bar with its arrow buttons until the tab shows, then clicks it.
    void ClickTab(int index) {
        QTabBar* bar = Control->GetPageControl()->tabBar();
        for (int tries = 0; tries < 50; ++tries) {
            const QRect tab = bar->tabRect(index);
            QRect view = bar->rect();
            QToolButton* toLeft = nullptr;
            QToolButton* toRight = nullptr;
            for (QToolButton* b : bar->findChildren<QToolButton*>()) {
                if (!b->isVisible()) continue;
                if (b->arrowType() == Qt::LeftArrow) toLeft = b;
                if (b->arrowType() == Qt::RightArrow) toRight = b;
                view.setRight(std::min(view.right(), b->geometry().left() - 1));
            }
            QToolButton* arrow = tab.left() < view.left()     ? toLeft
                                 : tab.right() > view.right() ? toRight
                                                              : nullptr;
            if (!arrow) break;
            QTest::mouseClick(arrow, Qt::LeftButton);
            Settle();
        }
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        Settle();
    }
    void ShowTab(const TznSubQuery* query) { ClickTab(TabIndex(query)); }
    TznUnionNavBar* Bar(const TznSubQuery* query) const {
        TznQueryTabSheet* tab = Control->FindTab(query);
        return tab ? tab->GetUnionNavBar() : nullptr;
    }

    // ---- union bar items ----
    static TznNavMember Handle(TznQueryBase* member) { return TznQueryNavModel::Handle(member); }
    // The bar item of a member: the button of a part, a group's brackets, a glyph.
    template <class TItem>
    QWidget* BarItem(const TznSubQuery* query, TznQueryBase* member,
                     TItem* (TznUnionNavBar::*item)(TznNavMember) const) const {
        TznUnionNavBar* bar = Bar(query);
        return bar ? (bar->*item)(Handle(member)) : nullptr;
    }
    QWidget* Button(const TznSubQuery* query, TznUnionSubQuery* part) const {
        return BarItem(query, part, &TznUnionNavBar::GetButton);
    }
    QWidget* LeftBracket(const TznSubQuery* query, TznUnionGroup* group) const {
        return BarItem(query, group, &TznUnionNavBar::GetLeftBracket);
    }
    QWidget* RightBracket(const TznSubQuery* query, TznUnionGroup* group) const {
        return BarItem(query, group, &TznUnionNavBar::GetRightBracket);
    }
    QWidget* Glyph(const TznSubQuery* query, TznQueryBase* member) const {
        return BarItem(query, member, &TznUnionNavBar::GetOperatorControl);
    }

    // ---- menus ----
    QMenu* OpenMenu() const {
        QMenu* menu = Control->GetServices().GetLastMenu();
        return menu && menu->isVisible() ? menu : nullptr;
    }
    // Clicks the entries of path in the open menu, each in the submenu the one before opened.
    // False (with a failure) when an entry is missing or disabled.
    bool ClickMenuPath(const std::vector<QString>& path) {
        Settle();
        QMenu* menu = OpenMenu();
        if (!menu) {
            ADD_FAILURE() << "no menu open";
            return false;
        }
        for (const QString& caption : path) {
            QAction* found = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == caption) found = action;
            if (!found || !found->isEnabled()) {
                ADD_FAILURE() << "no enabled entry " << caption.toStdString();
                menu->close();
                return false;
            }
            // A picked entry closes and frees the menu: its submenu is taken first.
            QMenu* sub = found->menu();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(found).center());
            Settle();
            if (sub) {
                if (!QTest::qWaitFor([sub] { return sub->isVisible(); }, 2000)) {
                    ADD_FAILURE() << "submenu " << caption.toStdString() << " does not open";
                    return false;
                }
                menu = sub;
            }
        }
        Settle();
        return true;
    }
    // Right-clicks an item and picks the entries of path from its menu.
    bool ChooseFromMenu(QWidget* item, const std::vector<QString>& path) {
        if (!item) {
            ADD_FAILURE() << "no item to open a menu on";
            return false;
        }
        gui::RightClick(item, item->rect().center());
        return ClickMenuPath(path);
    }

    // ---- design area ----
    TznQueryBuilderWorkArea* WorkArea() const {
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        return panel && panel->isVisible() ? panel->GetWorkArea() : nullptr;
    }
    // A point of the design area's view where nothing stands: no window, no bar, no label.
    static QPoint EmptyPoint(TznQueryBuilderWorkArea* area) {
        QWidget* view = area->viewport();
        QWidget* top = view->window();
        for (int y = view->height() - 40; y > 10; y -= 17)
            for (int x = view->width() / 2; x > 10; x -= 23) {
                const QPoint at(x, y);
                QWidget* hit = top->childAt(view->mapTo(top, at));
                if (hit == view || hit == area->GetContent()) return at;
            }
        return {view->width() / 2, view->height() - 40};
    }
    bool DesignAreaMenu(const std::vector<QString>& path) {
        TznQueryBuilderWorkArea* area = WorkArea();
        if (!area) {
            ADD_FAILURE() << "no design area shown";
            return false;
        }
        gui::RightClick(area->viewport(), EmptyPoint(area));
        return ClickMenuPath(path);
    }
};

#endif  // TESSALY_DEMO_DATABASE
