// The shown control as the criteria-grid tests drive it: a statement set as text, the active
// union part's grid and design area, a user's typing into a cell's real editor, and the
// standing check every scenario ends with (the SQL parses again and SQLite prepares it on the
// demo database). The fake metadata lists the demo database's own columns, so the control's
// SQL also runs there and its rows can be compared with a hand-written statement's.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znQBSelectListGrid.h"
#include "designer/widgets/znQueryBuilder.h"
#include "gui_input.h"
#include "tests/designer/widgets/control_window.h"
#include "tests/designer/widgets/design_area_fixture.h"
#include "tests/designer/widgets/widgets_test_support.h"
#include "tests/sqlengine/fake_metadata.h"

namespace gridtest {

using TRows = std::vector<std::vector<std::string>>;

// The rows a statement returns on the demo database, as texts; sorted unless the order is
// part of the result.
inline TRows DemoRows(const std::string& sql, bool keepOrder = false) {
    static const std::string script = designtest::DemoScript();
    TRows rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in: " << sql;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const unsigned char* text = sqlite3_column_text(statement, c);
            row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!keepOrder) std::sort(rows.begin(), rows.end());
    return rows;
}

struct TGridScene {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    QWidget Window;
    TznQueryBuilder* Control = nullptr;
    std::vector<QString> Errors;
    bool CheckOnEnd = true;

    explicit TGridScene(QSize size = QSize(1000, 700)) {
        const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
            {"customers", {"customer_id", "name", "email", "referred_by"}},
            {"orders", {"order_id", "customer_id", "ordered_on"}},
            {"order_lines", {"order_id", "line_no", "product_id", "quantity"}},
            {"products", {"product_id", "category_id", "supplier_id", "name", "price"}},
        };
        // The provider is asked with the source as written, alias included.
        for (const auto& [table, fields] : tables)
            for (const char* alias : {"", " c", " o", " l", " p"})
                Metadata.Fields["select * from " + table + alias] = fields;
        for (const auto& [table, fields] : tables) Metadata.Tables.push_back({"", table});
        Control = PlaceQueryBuilder(Window, size, &Syntax, &Metadata);
        Control->ErrorReport = [this](const QString& m) { Errors.push_back(m); };
        // Active before the first click: an activation arriving later moves the focus.
        EXPECT_TRUE(gui::ShowActive(&Window));
    }
    ~TGridScene() {
        if (CheckOnEnd) StandingCheck();
        delete Control;
    }
    static void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void Load(const std::string& text) {
        Control->SetSQL(text);
        Settle();
    }
    std::string SQL() { return Control->GetSQL(); }
    void StandingCheck() {
        const std::string sql = SQL();
        EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        designtest::ExpectDemoPrepares(sql);
    }
    TznQueryBuilderSelectListControl* Grid() const {
        TznUnionSubQueryTabSheet* panel = Control->GetActivePanel();
        return panel ? panel->findChild<TznQueryBuilderSelectListControl*>() : nullptr;
    }
    TznSelectList& List() const { return Grid()->GridModel()->List(); }
    QString Header(int section) const {
        return Grid()->model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QString Cell(int gridCol, int gridRow) const {
        return QString::fromStdString(Grid()->GridModel()->Cell(gridCol, gridRow));
    }
    // The centre of a cell (grid coordinates) in the viewport, scrolled into view.
    QPoint CellCenter(int gridCol, int gridRow) const {
        TznQueryBuilderSelectListControl* grid = Grid();
        const QModelIndex at = grid->model()->index(gridRow - 1, gridCol - 1);
        grid->scrollTo(at);
        return grid->visualRect(at).center();
    }
    // Clicks the cell; the editor that opened there, if any.
    TznQueryBuilderSelectListInplaceEdit* Click(int gridCol, int gridRow) {
        TznQueryBuilderSelectListControl* grid = Grid();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(gridCol, gridRow));
        Settle();
        return grid->GetEditor();
    }
    // Clicks the cell, replaces its editor's text by typing and presses Enter.
    void Type(int gridCol, int gridRow, const QString& text) {
        TznQueryBuilderSelectListInplaceEdit* editor = Click(gridCol, gridRow);
        ASSERT_NE(editor, nullptr) << "no editor at column " << gridCol << ", row " << gridRow;
        gui::KeyClick(editor, Qt::Key_A, Qt::ControlModifier);
        gui::KeyClick(editor, Qt::Key_Delete);
        gui::KeyClicks(editor, text);
        gui::KeyClick(editor, Qt::Key_Return);
        Settle();
    }
};

}  // namespace gridtest
