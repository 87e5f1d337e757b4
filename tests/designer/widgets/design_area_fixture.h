// A design area on the shown control with a FROM clause in it: a union part stands in the main
// query's tab (the control makes its panel and work area through its factory), the FROM clause
// of a parsed statement is loaded into the part, and the control's factory makes the
// datasource windows and link items. The built statement (the parsed one with the model's
// FROM) is what the standing check parses again and SQLite prepares on the demo database.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znLink.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/model/znSelectList.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znQBDatasourceControl.h"
#include "designer/widgets/znQBFieldsList.h"
#include "designer/widgets/znQBLinkControl.h"
#include "designer/widgets/znQBWorkArea.h"
#include "designer/widgets/znQueryBuilder.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/widgets/widgets_test_support.h"
#include "tests/sqlengine/fake_metadata.h"
#include "tests/designer/widgets/control_window.h"

namespace designtest {

// A union part as the model's tests stand one up: its control 0 is its panel.
class TPart : public TznQueryBuilderControlOwner {
public:
    explicit TPart(TznQueryBuilderControlOwner* owner) : TznQueryBuilderControlOwner(owner) {}
    TznModelObjectClass GetModelObjectClass() const override {
        return TznModelObjectClass::UnionSubQuery;
    }
    int PropertiesEdited = 0;
    int MenusAsked = 0;
    TznPopupMenu* GetPopupMenu() override {
        ++MenusAsked;
        return nullptr;
    }

protected:
    int GetControlCount() override { return 1; }
    std::unique_ptr<IznModelControl> CreateControl(int index) override {
        return CreateControlFromFactory(index);
    }
};

inline std::string DemoScript() {
    const std::filesystem::path path =
        std::filesystem::path(TESSALY_SOURCE_DIR) / "resources/demo/shop.sql";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// SQLite prepares the statement on the demo database. A block whose select list is empty, the
// user's to fill, is no statement a database runs.
inline void ExpectDemoPrepares(const std::string& sql) {
    if (sql.find("Select From") != std::string::npos) return;
    static const std::string script = DemoScript();
    ASSERT_FALSE(script.empty());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in: " << sql;
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Four 16 by 16 kind pictures, a colour each (table, view, procedure, derived table), as a
// host gives the add-objects options its small images.
inline void FillKindImages(TznImageList& list) {
    const QColor colours[4] = {Qt::darkBlue, Qt::darkGreen, QColor(200, 110, 0), Qt::darkMagenta};
    for (const QColor& colour : colours) {
        QPixmap picture(list.GetSize());
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.fillRect(QRect(QPoint(1, 1), list.GetSize() - QSize(2, 2)), colour);
        p.end();
        list.Add(QIcon(picture));
    }
}

struct TDesignArea {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    QWidget Window;
    TznQueryBuilder* Control = nullptr;
    TPart* Part = nullptr;
    TznFromClause* From = nullptr;
    TznSelectList* Select = nullptr;  // only when loaded with one
    std::unique_ptr<TSQLSelectStatement> Statement;
    std::vector<QString> Errors;
    TznImageList KindImages{QSize(16, 16)};

    // With standIn, a union part of the test's own stands in the main query's tab; without, the
    // control's text makes the query and its parts.
    explicit TDesignArea(QSize size = QSize(900, 640), bool standIn = true) {
        const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
            {"customers", {"customer_id", "name", "email", "referred_by"}},
            {"orders", {"order_id", "customer_id", "ordered_on"}},
            {"products", {"product_id", "category_id", "supplier_id", "name", "price"}},
            {"categories", {"category_id", "name"}},
        };
        // The provider is asked with the source as written, alias included.
        for (const auto& [table, fields] : tables)
            for (const char* alias : {"", " c", " o", " p", " k", " c2"})
                Metadata.Fields["select * from " + table + alias] = fields;
        Metadata.Tables = {{"", "customers"}, {"", "orders"}, {"", "products"}, {"", "categories"}};
        Control = PlaceQueryBuilder(Window, size, &Syntax, &Metadata);
        Control->ErrorReport = [this](const QString& m) { Errors.push_back(m); };
        Control->GetTreeOptions().SetTreeVisible(false);
        FillKindImages(KindImages);
        TznAddObjectFormOptions& add = Control->GetAddObjectFormOptions();
        add.SetImageListSmall(&KindImages);
        add.SetImageIndexTables(0);
        add.SetImageIndexViews(1);
        add.SetImageIndexProcs(2);
        add.SetImageIndexQueries(3);
        Control->SetColumnsPaneVisible(false);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        if (standIn) {
            Part = TznQueryBuilderControlOwner::Create<TPart>(Control->GetMainQuery());
            Part->CreateControls();
        }
        Settle();
    }
    ~TDesignArea() {
        if (From) StandingCheck();
        Statement.reset();
        if (Part) Part->Free();
        delete Control;
    }

    // Loads the FROM clause (and the links of its ON conditions) of a statement.
    void Load(const std::string& text) {
        Statement = Control->Parse(text);
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part);
        From->CreateControls();
        From->LoadFromAST(std::move(Block()->FromClause));
        From->ExtractLinks();
        Settle();
    }
    // The same, with the select items in the part's select list, which the field checks edit.
    void LoadWithSelectList(const std::string& text) {
        Load(text);
        Select = TznQueryBuilderControlOwner::Create<TznSelectList>(Part);
        Select->LoadSelectItems(std::move(Block()->SelectItems));
        Settle();
    }
    TSQLSubQuerySelectExpression* Block() const {
        return dynamic_cast<TSQLSubQuerySelectExpression*>(Statement->GetItems(0));
    }
    // The statement with the FROM the model builds now.
    std::string SQL() {
        if (Select) Block()->SelectItems = Select->BuildSelectItems();
        std::unique_ptr<TastNode> built = From->BuildAST();
        Block()->FromClause.reset(dynamic_cast<TSQLFromClause*>(built.release()));
        return Statement->GetSQL();
    }
    void StandingCheck() {
        const std::string sql = SQL();
        EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        ExpectDemoPrepares(sql);
    }

    TznQueryBuilderWorkArea* Area() const { return Control->GetActivePanel()->GetWorkArea(); }
    QWidget* Content() const { return Area()->GetContent(); }
    std::vector<TznDatasource*> Datasources() const {
        std::vector<TznDatasource*> all;
        if (From) From->GetDatasources(all);
        return all;
    }
    TznDatasource* Datasource(int i) const { return Datasources().at(size_t(i)); }
    static TznQueryBuilderDataSourceControl* WindowOf(TznDatasource* d) {
        auto* handle = dynamic_cast<TznDatasourceControlHandle*>(d->GetControl(0));
        return handle ? handle->GetWindow() : nullptr;
    }
    TznQueryBuilderDataSourceControl* Win(int i) const { return WindowOf(Datasource(i)); }
    int LinkCount() const {
        int n = 0;
        std::vector<TznDatasourceGroup*> groups{From};
        while (!groups.empty()) {
            TznDatasourceGroup* g = groups.back();
            groups.pop_back();
            n += g->GetLinkCount();
            for (int i = 0; i < g->GetItemCount(); ++i)
                if (auto* sub = dynamic_cast<TznDatasourceGroup*>(g->GetItem(i)))
                    groups.push_back(sub);
        }
        return n;
    }
    TznLink* Link(int i) const { return From->GetLink(i); }
    static TznQueryBuilderLinkControl* ItemOf(TznLink* link) {
        auto* handle = dynamic_cast<TznLinkControlHandle*>(link->GetLinkControl());
        return handle ? handle->GetItem() : nullptr;
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    QImage Shot(const QString& name) {
        Settle();
        QImage image = Window.grab().toImage();
        SaveScreenshot(image, name);
        return image;
    }
    // The content as painted now, in content coordinates.
    QImage ContentImage() {
        Settle();
        return Content()->grab().toImage();
    }
};

// A field list's row centre in its viewport's coordinates (where its mouse input goes).
inline QPoint RowCenter(TznQueryBuilderDatasourceFieldsList* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

// A press, a few moves and a release as a user drags from one widget to another in the same
// window, all through the window: the release goes to the widget holding the mouse, and the
// drag controller follows the moves through the application's event filter.
inline void DragBetween(QWidget* from, QPoint fromPoint, QWidget* to, QPoint toPoint) {
    // Window coordinates, taken first: widgets under the way may come and go meanwhile.
    QWidget* top = from->window();
    const QPoint start = top->mapFromGlobal(from->mapToGlobal(fromPoint));
    const QPoint end = top->mapFromGlobal(to->mapToGlobal(toPoint));
    QTest::mousePress(top, Qt::LeftButton, {}, start);
    QTest::mouseMove(top, start + QPoint(3, 0));
    QTest::mouseMove(top, start + QPoint(8, 2));
    QTest::mouseMove(top, end);
    QTest::mouseRelease(top, Qt::LeftButton, {}, end);
    QApplication::processEvents();
}

}  // namespace designtest
