// The add-objects dialog and its options as a user meets them: opened through the control's
// ShowAddObjectDialog on a shown control, driven with real mouse and key events, looked at in
// screenshots. The dialog adds through a small target that builds a FROM clause with the
// engine's own FROM-object parsing, so every scenario ends with the statement parsing again and
// SQLite preparing it on a database with the same schemas.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znAddObjectForm.h"
#include "designer/widgets/znAddObjectOptions.h"
#include "designer/widgets/znProcedureParams.h"
#include "designer/widgets/znQueryBuilder.h"
#include "gui_input.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/stand_in_part.h"
#include "tests/designer/widgets/widgets_test_support.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

// A dialect that lists procedures, and metadata that has some.
class TProcedureSyntax : public TznSQL92SyntaxProvider {
public:
    // Returning true is what puts a Procedures tab in the dialog: the scenes built with this
    // dialect expect the tabs Tables, Views and Procedures, while the plain SQL-92 scene shows
    // only Tables and Views.
    bool SupportsProcedures() const override { return true; }
};

class TMetadata : public TFakeMetadata {
public:
    // Each entry goes into the user or the system list by its System flag, and an empty Schema
    // gives a one-part name.
    std::vector<TObject> Procedures;
    // Both lists are cleared before they are filled, so loading again replaces the procedures
    // instead of appending a second copy of each.
    void LoadProcedures(TznBaseSyntaxProvider* syntax, TSQLDatabaseObjectsList& user,
                        TSQLDatabaseObjectsList& system) override {
        user.Clear();
        system.Clear();
        for (const TObject& o : Procedures) {
            // AddNew appends a fresh object to the chosen list, and the name parts are then added
            // to it, inner part first.
            TSQLDatabaseObject* name = (o.System ? system : user).AddNew();
            name->AddInnerPart(o.Name);
            // The schema is added only when it is given, so {"", "json_each"} is listed as
            // "json_each", while {"main", "json_each"} appears as "main.json_each" under all
            // objects and as "json_each" under the main filter.
            if (!o.Schema.empty()) name->AddOuterPart(o.Schema);
        }
        (void)syntax;
    }
};

// Two schemas and objects without schema; SQLite attaches the schemas as databases.
void FillDemo(TMetadata& m) {
    // sqlite_master is flagged as a system object and must not be listed. Because notes has no
    // schema, the schema filter is disabled in the first scenario.
    m.Tables = {{"sales", "orders"}, {"sales", "customers"}, {"sales", "lines"},
                {"hr", "staff"},     {"", "notes"},          {"", "sqlite_master", true}};
    m.Views = {{"sales", "order_totals"}, {"", "recent"}};
    m.Procedures = {{"", "json_each"}};
}

// Two in-memory databases are attached under the schema names, so that SQLite resolves two-part
// names such as sales.orders and hr.staff. Names without a schema, such as notes and recent,
// resolve in the main database. The columns are those the link conditions in the scenarios refer
// to.
const char* const DemoSchema =
    "attach ':memory:' as sales; attach ':memory:' as hr;"
    "create table sales.orders (id integer, customer_id integer);"
    "create table sales.customers (id integer, name text);"
    "create table sales.lines (id integer, order_id integer);"
    "create table hr.staff (id integer);"
    "create table notes (id integer);"
    "create view sales.order_totals as select id from sales.orders;"
    "create view recent as select id from notes;";

// Each call opens a fresh database and runs the schema script. It only prepares the statement and
// never steps it, so it checks that every name and the syntax resolve, not what rows come back.
void ExpectSQLitePrepares(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, DemoSchema, nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    sqlite3_stmt* statement = nullptr;
    // EXPECT rather than ASSERT, so finalize and close still run after a failed prepare.
    // Finalizing a null statement is a no-op in SQLite.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in: " << sql;
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

using TPart = TStandInPart;

// Adds FROM sources as the union part does, parsing names and calls with the dialect, and
// records each request.
class TTarget : public IznAddObjectTarget {
public:
    explicit TTarget(TznQueryBuilder* control)
        : Control(control), Part(TznQueryBuilderControlOwner::CreateRoot<TPart>(control)) {
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part.get());
        From->LoadFromAST(NewNode<TSQLFromClause>(control->GetSyntaxProvider()));
    }
    // The part is moved into FreeRoot, so it is released through the owner API, and Part is empty
    // afterwards.
    ~TTarget() override { TznQueryBuilderControlOwner::FreeRoot(std::move(Part)); }

    // Records "add <name>" and appends " as <alias>" only for a non-empty alias. For example,
    // sales.orders with no alias records "add sales.orders". The dialect's CreateFromObject turns
    // the dotted name into the source.
    TznDatasource* AddObject(const std::string& name, const std::string& alias) override {
        Calls.push_back("add " + name + (alias.empty() ? "" : " as " + alias));
        return Take(Control->GetSyntaxProvider()->CreateFromObject(name, alias));
    }
    // The text is parsed before anything is recorded, so an unparsable call such as
    // "json_each(1,,)" throws out of here with no entry in Calls. The unparsable procedure case
    // relies on that and expects only a reported error.
    TznDatasource* AddObjectFromText(const std::string& text, const std::string& alias) override {
        std::unique_ptr<TSQLFromSource> node = Control->GetSyntaxProvider()->ParseFromObject(text);
        // The recorded text is the full call, for example "call json_each('[1,2]') as _json_each".
        Calls.push_back("call " + text + " as " + alias);
        // A throwaway object named "x" is created only to get an alias built by the dialect in the
        // same way AddObject builds one. Its alias is then moved onto the parsed call.
        auto made = Control->GetSyntaxProvider()->CreateFromObject("x", alias);
        node->Alias = std::move(made->Alias);
        return Take(std::move(node));
    }
    // Only the last name part is recorded: adding sales.customers records "links customers". The
    // dialog requests links only while its foreign-key box is checked.
    void CreateLinksFromForeignKeys(TznDatasource* datasource) override {
        Calls.push_back("links " + datasource->GetObjectName()->GetName());
    }
    // The statement over what was added; empty when nothing was.
    std::string SQL() {
        // When nothing was added, the empty text makes the scene's destructor skip the parse and
        // SQLite checks.
        std::vector<TznDatasource*> all;
        From->GetDatasources(all);
        if (all.empty()) return {};
        // A parsed dummy statement supplies a SELECT block shaped by the dialect. Its FROM clause,
        // which holds only x, is then replaced by the one built from the added datasources.
        auto statement = Control->GetSyntaxProvider()->ParseSelectStatement("select * from x");
        auto* block = dynamic_cast<TSQLSubQuerySelectExpression*>(statement->GetItems(0));
        std::unique_ptr<TastNode> built = From->BuildAST();
        block->FromClause.reset(dynamic_cast<TSQLFromClause*>(built.release()));
        // The dialect writes first-upper keywords and separates the sources with commas, for
        // example "Select * From notes, sales.customers, sales.orders".
        return statement->GetSQL();
    }

    // One entry per request, in the order the dialog made them: "add", "call" and "links".
    std::vector<std::string> Calls;

private:
    // Each parsed source is wrapped in a datasource created under the FROM clause, which is how
    // SQL() later finds it through GetDatasources.
    TznDatasource* Take(std::unique_ptr<TSQLFromSource> node) {
        auto* datasource = TznQueryBuilderControlOwner::Create<TznDataSourceObject>(From);
        datasource->LoadFromAST(std::move(node));
        return datasource;
    }
    TznQueryBuilder* Control;
    std::unique_ptr<TPart> Part;
    // Owned under Part, so it is not deleted here.
    TznFromClause* From;
};

// One shown top-level window holding a query builder control. Every dialog scenario runs in one of
// these, and its destructor checks whatever the target collected.
struct TAddScene {
    // Held by pointer so that a scene can run with a subclass such as TProcedureSyntax. It is
    // declared before Window, so it outlives the window's children.
    std::unique_ptr<TznSQL92SyntaxProvider> Syntax;
    TMetadata Metadata;
    QWidget Window;
    // A child of Window, but the destructor deletes it explicitly while Syntax and Metadata are
    // still alive.
    TznQueryBuilder* Control;
    std::unique_ptr<TTarget> Target;
    // Messages the control passes to its ErrorReport callback, so scenarios can check whether an
    // error was shown.
    std::vector<QString> Errors;

    // Without an argument the scene uses the plain SQL-92 dialect.
    explicit TAddScene(std::unique_ptr<TznSQL92SyntaxProvider> syntax = nullptr)
        : Syntax(syntax ? std::move(syntax) : std::make_unique<TznSQL92SyntaxProvider>()) {
        FillDemo(Metadata);
        Window.resize(800, 600);
        auto* layout = new QHBoxLayout(&Window);
        Control = new TznQueryBuilder(&Window);
        layout->addWidget(Control);
        Control->SetSyntaxProvider(Syntax.get());
        Control->SetMetadataProvider(&Metadata);
        Control->ErrorReport = [this](const QString& message) { Errors.push_back(message); };
        // The window is shown and waited for, so that the dialog opens on a shown control and the
        // mouse positions map to real geometry.
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        // Made only after the syntax provider is set, because the target's constructor builds its
        // FROM clause with the control's dialect.
        Target = std::make_unique<TTarget>(Control);
        // Scenarios that clear this callback make the control add through its own active union
        // part instead of through the recording target.
        Control->AddObjectTargetProvider = [this] { return Target.get(); };
    }
    // Every scenario ends here: whatever statement was built must parse again with the scene's
    // dialect and must prepare in SQLite against the same schemas.
    ~TAddScene() {
        const std::string sql = Target->SQL();
        if (!sql.empty()) {
            EXPECT_NO_THROW(Syntax->ParseSelectStatement(sql)) << sql;
            ExpectSQLitePrepares(sql);
        }
        // The target goes before the control, because its part was created under that control.
        Target.reset();
        delete Control;
    }
    // Opens the dialog through the control and runs act in it; act closes it.
    void Open(const std::function<void(TznAddObjectForm&)>& act) {
        // singleShot(0) queues act until an event loop runs. That happens inside the modal
        // ShowAddObjectDialog, when the active modal widget is the dialog.
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TznAddObjectForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            opened = true;
            act(*form);
            // If act left the dialog open, Close ends its modal loop so that ShowAddObjectDialog
            // can return.
            if (form->isVisible()) QTest::mouseClick(form->bClose, Qt::LeftButton);
        });
        Control->ShowAddObjectDialog();
        EXPECT_TRUE(opened);
        // Back at zero, which means the control counted the dialog's close for its show.
        EXPECT_EQ(Control->GetModalCount(), 0);
    }
};

// The texts come back in display order, so comparisons check the order as well as the content.
QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}
QStringList Tabs(const QTabWidget* tabs) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    return texts;
}
QStringList Entries(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}
// An exact, case-sensitive match. It returns null, not throwing, so that the callers can assert
// with the missing text.
QListWidgetItem* Find(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}
// The click lands on the item's centre in the viewport, as a user's would. Ctrl as the modifier
// adds the item to the selection instead of replacing it.
void ClickItem(QListWidget* list, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
    QListWidgetItem* item = Find(list, text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualItemRect(item).center());
}
// The tab is clicked on the tab bar, not set programmatically, so the same signals fire as for a
// user.
void ClickTab(QTabWidget* tabs, const QString& caption) {
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == caption) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
            // The new page lays its list out before the user aims at an item.
            QApplication::processEvents();
            return;
        }
    // Reached only when no tab has that caption.
    FAIL() << caption.toStdString();
}
// Picks a filter entry with the keyboard, as on a closed drop-down list.
void ChooseSchema(QComboBox* box, const QString& text) {
    // Focus first so that the keys reach the box. Home goes to the first entry, and each Down
    // moves one entry, changing the filter as it goes. The loop is bounded by the count, so a
    // missing entry ends it and the assertion fails.
    box->setFocus();
    gui::KeyClick(box, Qt::Key_Home);
    for (int i = 0; i < box->count() && box->currentText() != text; ++i)
        gui::KeyClick(box, Qt::Key_Down);
    ASSERT_EQ(box->currentText(), text);
}

}  // namespace

TEST(AddObjectDialog, ShowsTablesAndViewsWithDottedNamesUnderAllObjects) {
    TAddScene scene;
    QStringList tabs, tables, views, schemas;
    QString caption, hint;
    // Each flag starts at the opposite of its expected value, so a callback that never ran fails
    // the checks below.
    bool addEnabled = true, filterEnabled = true, fkChecked = false, isDefault = false;
    scene.Open([&](TznAddObjectForm& form) {
        // Saved for people to look at. Nothing compares the image.
        SaveScreenshot(form.grab().toImage(), "add_object_dialog");
        caption = form.windowTitle();
        hint = form.lHint->text();
        tabs = Tabs(form.pcObjects);
        tables = Texts(form.lTables);
        views = Texts(form.lViews);
        schemas = Entries(form.cbSchemas);
        addEnabled = form.bAdd->isEnabled();
        filterEnabled = form.cbSchemas->isEnabled();
        fkChecked = form.cbAddFK->isChecked();
        isDefault = form.bClose->isDefault();
        EXPECT_EQ(form.pcObjects->currentWidget(), form.tsTables);
        EXPECT_EQ(form.bAdd->text(), "&Add Object");
    });
    EXPECT_EQ(caption, "Add new object");
    EXPECT_EQ(hint, "Select an object and press the \"Add Object\" button to add new object to "
                    "the query");
    EXPECT_EQ(tabs, QStringList({"Tables", "Views"}));
    // In the object tree's order (the dotted texts, case ignored); system objects left out.
    EXPECT_EQ(tables,
              QStringList({"hr.staff", "notes", "sales.customers", "sales.lines", "sales.orders"}));
    EXPECT_EQ(views, QStringList({"recent", "sales.order_totals"}));
    // "(All objects)" comes first, then an empty entry for the objects without a schema, then each
    // schema.
    EXPECT_EQ(schemas, QStringList({"(All objects)", "", "hr", "sales"}));
    EXPECT_FALSE(filterEnabled);  // some objects have no schema
    EXPECT_FALSE(addEnabled);
    EXPECT_TRUE(fkChecked);
    EXPECT_TRUE(isDefault);
    EXPECT_TRUE(scene.Target->Calls.empty());
}

TEST(AddObjectDialog, TheSchemaFilterIsOfferedOnlyWhenEveryObjectHasASchema) {
    struct TCase {
        const char* id;
        std::vector<TFakeMetadata::TObject> tables;
        QStringList entries;
        bool enabled;
    };
    // In "two-schemas", "HR" and "hr" give a single entry spelled "hr", so schemas are grouped
    // ignoring case. One object without a schema, or none at all, disables the filter.
    const TCase cases[] = {
        {"two-schemas", {{"sales", "orders"}, {"HR", "staff"}, {"hr", "jobs"}},
         {"(All objects)", "hr", "sales"}, true},
        {"one-schema", {{"sales", "orders"}}, {"(All objects)", "sales"}, true},
        {"one-without", {{"sales", "orders"}, {"", "notes"}}, {"(All objects)", "", "sales"}, false},
        {"none-has-one", {{"", "notes"}}, {"(All objects)", ""}, false},
        {"nothing", {}, {"(All objects)"}, false},
    };
    // A fresh scene per case, since the lists are filled when the dialog is first shown. Views are
    // cleared so that only the tables decide the entries.
    for (const TCase& c : cases) {
        TAddScene scene;
        scene.Metadata.Tables = c.tables;
        scene.Metadata.Views.clear();
        QStringList entries;
        bool enabled = false;
        scene.Open([&](TznAddObjectForm& form) {
            entries = Entries(form.cbSchemas);
            enabled = form.cbSchemas->isEnabled();
        });
        EXPECT_EQ(entries, c.entries) << c.id;
        EXPECT_EQ(enabled, c.enabled) << c.id;
    }
}

TEST(AddObjectDialog, ASchemaShowsBareNamesAndTheFilterIsKeptOverARefill) {
    TAddScene scene;
    scene.Metadata.Tables = {{"sales", "orders"}, {"sales", "customers"}, {"hr", "staff"}};
    // The view's schema is spelled "SALES" and must still show under the "sales" filter.
    scene.Metadata.Views = {{"SALES", "order_totals"}};
    QStringList sales, views, all;
    scene.Open([&](TznAddObjectForm& form) {
        ChooseSchema(form.cbSchemas, "sales");
        sales = Texts(form.lTables);
        views = Texts(form.lViews);
        SaveScreenshot(form.grab().toImage(), "add_object_dialog_schema");
    });
    // A metadata refresh refills on the next show; the chosen schema stays.
    scene.Metadata.Tables.push_back({"sales", "lines"});
    // The refresh marks the dialog's lists unloaded, so the table added above appears at the next
    // show. The check below confirms that.
    scene.Control->GetMetadataLists().RefreshMetadata();
    EXPECT_FALSE(scene.Control->GetAddObjectFormOptions().ListsLoaded);
    QString kept;
    scene.Open([&](TznAddObjectForm& form) {
        kept = form.cbSchemas->currentText();
        sales = Texts(form.lTables);
        ChooseSchema(form.cbSchemas, "(All objects)");
        all = Texts(form.lTables);
    });
    EXPECT_EQ(views, QStringList({"order_totals"}));  // schemas compare ignoring case
    EXPECT_EQ(kept, "sales");
    EXPECT_EQ(sales, QStringList({"customers", "lines", "orders"}));
    EXPECT_EQ(all, QStringList({"hr.staff", "sales.customers", "sales.lines", "sales.orders"}));
}

TEST(AddObjectDialog, SelectedTablesAreAddedInListOrderEachWithItsLinks) {
    TAddScene scene;
    scene.Open([&](TznAddObjectForm& form) {
        // Picked in another order than the list's.
        ClickItem(form.lTables, "sales.orders");
        ClickItem(form.lTables, "notes", Qt::ControlModifier);
        ClickItem(form.lTables, "sales.customers", Qt::ControlModifier);
        EXPECT_TRUE(form.bAdd->isEnabled());
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
        // The dialog stays open after adding.
        EXPECT_TRUE(form.isVisible());
    });
    EXPECT_EQ(scene.Target->Calls,
              std::vector<std::string>({"add notes", "links notes", "add sales.customers",
                                        "links customers", "add sales.orders", "links orders"}));
    EXPECT_EQ(scene.Target->SQL(), "Select * From notes, sales.customers, sales.orders");
}

TEST(AddObjectDialog, ViewsAndUncheckedLinksAddWithoutLinks) {
    TAddScene scene;
    scene.Open([&](TznAddObjectForm& form) {
        // The box starts checked, so this click turns link creation off for the rest of the run.
        QTest::mouseClick(form.cbAddFK, Qt::LeftButton);
        ClickItem(form.lTables, "hr.staff");
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
        ClickTab(form.pcObjects, "Views");
        ClickItem(form.lViews, "recent");
        ClickItem(form.lViews, "sales.order_totals", Qt::ControlModifier);
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
    });
    EXPECT_EQ(scene.Target->Calls,
              std::vector<std::string>({"add hr.staff", "add recent", "add sales.order_totals"}));
}

TEST(AddObjectDialog, AddFollowsTheSelectionOfTheShownTab) {
    TAddScene scene;
    std::vector<bool> states;
    scene.Open([&](TznAddObjectForm& form) {
        // The expected sequence is: disabled at first, enabled by a table pick, disabled on the
        // empty Views tab, enabled again back on Tables, and disabled after the click on empty
        // space.
        states.push_back(form.bAdd->isEnabled());
        ClickItem(form.lTables, "notes");
        states.push_back(form.bAdd->isEnabled());
        ClickTab(form.pcObjects, "Views");  // nothing selected there
        states.push_back(form.bAdd->isEnabled());
        ClickTab(form.pcObjects, "Tables");
        states.push_back(form.bAdd->isEnabled());
        // A click on empty space clears the selection.
        QTest::mouseClick(form.lTables->viewport(), Qt::LeftButton, {},
                          QPoint(form.lTables->viewport()->width() - 3,
                                 form.lTables->viewport()->height() - 3));
        states.push_back(form.bAdd->isEnabled());
    });
    EXPECT_EQ(states, std::vector<bool>({false, true, false, true, false}));
    EXPECT_TRUE(scene.Target->Calls.empty());
}

TEST(AddObjectDialog, ADoubleClickAddsTheItemAndOnEmptySpaceNothing) {
    TAddScene scene;
    scene.Open([&](TznAddObjectForm& form) {
        // Near the bottom-right corner of the viewport, below the few listed items, so that
        // nothing is hit there.
        const QPoint empty(form.lTables->viewport()->width() - 3,
                           form.lTables->viewport()->height() - 3);
        QTest::mouseClick(form.lTables->viewport(), Qt::LeftButton, {}, empty);
        QTest::mouseDClick(form.lTables->viewport(), Qt::LeftButton, {}, empty);
        // Neither the click nor the double click on empty space may add anything.
        EXPECT_TRUE(scene.Target->Calls.empty());
        QListWidgetItem* item = Find(form.lTables, "sales.lines");
        // A double click starts with the click that selects.
        QTest::mouseClick(form.lTables->viewport(), Qt::LeftButton, {},
                          form.lTables->visualItemRect(item).center());
        QTest::mouseDClick(form.lTables->viewport(), Qt::LeftButton, {},
                           form.lTables->visualItemRect(item).center());
    });
    EXPECT_EQ(scene.Target->Calls,
              std::vector<std::string>({"add sales.lines", "links lines"}));
}

TEST(AddObjectDialog, ASyntaxProviderChangeBetweenShowsGivesFreshLists) {
    // Declared before the scene, so it is destroyed after the scene and the nodes made with it.
    TznSQL92SyntaxProvider other;  // outlives the nodes made with it
    TAddScene scene;
    scene.Open([&](TznAddObjectForm& form) { ClickItem(form.lTables, "sales.orders"); });
    // The control's lists are freed and made anew; the dialog still holds its items.
    scene.Metadata.Tables = {{"sales", "customers"}};
    // The change frees and rebuilds the control's lists while the hidden dialog still holds the
    // items it showed, with sales.orders selected.
    scene.Control->SetSyntaxProvider(&other);
    ASSERT_NE(scene.Control->GetAddObjectForm(), nullptr);
    // Adding from the old items reads only the dialog's own copies.
    scene.Control->GetAddObjectForm()->bAddClick();
    QStringList tables;
    scene.Open([&](TznAddObjectForm& form) {
        tables = Texts(form.lTables);
        ClickItem(form.lTables, "sales.customers");
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
    });
    EXPECT_EQ(tables, QStringList({"sales.customers"}));
    EXPECT_EQ(scene.Target->Calls,
              std::vector<std::string>({"add sales.orders", "links orders",
                                        "add sales.customers", "links customers"}));
    // The scene's own dialect is restored before its teardown checks run.
    scene.Control->SetSyntaxProvider(scene.Syntax.get());
}

TEST(AddObjectDialog, WithoutAMetadataProviderTheDialogIsNotShown) {
    TAddScene scene;
    scene.Control->SetMetadataProvider(nullptr);
    // With no metadata the show throws. The lists stay unloaded, the modal count stays at zero,
    // and the form exists but is never shown.
    EXPECT_THROW(scene.Control->ShowAddObjectDialog(), std::exception);
    EXPECT_FALSE(scene.Control->GetAddObjectFormOptions().ListsLoaded);
    EXPECT_EQ(scene.Control->GetModalCount(), 0);
    ASSERT_NE(scene.Control->GetAddObjectForm(), nullptr);
    EXPECT_FALSE(scene.Control->GetAddObjectForm()->isVisible());
}

TEST(AddObjectDialog, WithoutAUnionPartNothingIsAdded) {
    TAddScene scene;
    // With no target and no statement loaded there is nothing to add to. The click must be ignored
    // silently, with no error reported.
    scene.Control->AddObjectTargetProvider = nullptr;
    scene.Open([&](TznAddObjectForm& form) {
        ClickItem(form.lTables, "notes");
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
    });
    EXPECT_TRUE(scene.Target->Calls.empty());
    EXPECT_TRUE(scene.Errors.empty());
}

// ---- options ----

TEST(AddObjectOptions, AFreshObjectStoresItsLimitsAndOpensTheDialogAt430) {
    TznAddObjectFormOptions options;
    // A fresh options object stores 430 as both limits, while its width and height stay at 294 and
    // 342.
    EXPECT_EQ(options.GetConstraints().GetMinHeight(), 430);
    EXPECT_EQ(options.GetConstraints().GetMinWidth(), 430);
    EXPECT_EQ(options.GetWidth(), 294);
    EXPECT_EQ(options.GetHeight(), 342);
    EXPECT_EQ(options.GetPosition(), TznFormPosition::poMainFormCenter);
    EXPECT_EQ(options.GetListViewStyle(), vsList);
    // Only the limits differ from the published defaults.
    EXPECT_EQ(options.StoredProperties(),
              TznStoredProperties({{"Constraints.MinHeight", "430"}, {"Constraints.MinWidth", "430"}}));
    // Plain constraints keep 342 and 294. Only the options object changes its own limits to 430.
    TznAddObjectSizeConstraints plain;
    EXPECT_EQ(plain.GetMinHeight(), 342);
    EXPECT_EQ(plain.GetMinWidth(), 294);

    TAddScene scene;
    QSize size;
    scene.Open([&](TznAddObjectForm& form) { size = form.size(); });
    // Width 294 and height 342 both lie below the 430 limits, so the dialog is shown at 430 by
    // 430.
    EXPECT_EQ(size, QSize(430, 430));
}

TEST(AddObjectOptions, AssignCopiesEveryPublishedPropertyInOneChange) {
    TznImageList small(QSize(16, 16)), large(QSize(32, 32));
    TznAddObjectFormOptions source;
    source.SetPosition(TznFormPosition::poScreenCenter);
    source.SetListViewStyle(vsIcon);
    source.SetImageListSmall(&small);
    source.SetImageListLarge(&large);
    source.SetImageIndexTables(0);
    source.SetImageIndexViews(1);
    source.SetImageIndexProcs(2);
    source.SetImageIndexQueries(3);
    source.GetConstraints().SetMinWidth(500);
    source.SetWidth(640);
    source.SetHeight(480);
    TznAddObjectFormOptions target;
    int changes = 0;
    target.OnChange = [&](TznUpdatablePersistent*) { ++changes; };
    // Eleven properties differ from the target's, yet Assign raises OnChange exactly once.
    target.Assign(source);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(target.GetPosition(), TznFormPosition::poScreenCenter);
    EXPECT_EQ(target.GetListViewStyle(), vsIcon);
    EXPECT_EQ(target.GetImageListSmall(), &small);
    EXPECT_EQ(target.GetImageListLarge(), &large);
    EXPECT_EQ(target.GetImageIndexTables(), 0);
    EXPECT_EQ(target.GetImageIndexViews(), 1);
    EXPECT_EQ(target.GetImageIndexProcs(), 2);
    EXPECT_EQ(target.GetImageIndexQueries(), 3);
    EXPECT_EQ(target.GetConstraints().GetMinWidth(), 500);
    EXPECT_EQ(target.GetWidth(), 640);
    EXPECT_EQ(target.GetHeight(), 480);
    // Equal stored properties show that nothing published was left out of the copy.
    EXPECT_EQ(target.StoredProperties(), source.StoredProperties());
    // Setting a value it already has is no change.
    target.SetImageIndexQueries(3);
    EXPECT_EQ(changes, 1);
}

TEST(AddObjectOptions, AnImageListThatGoesIsForgotten) {
    TznAddObjectFormOptions options;
    auto small = std::make_unique<TznImageList>(QSize(16, 16));
    options.SetImageListSmall(small.get());
    // The list is destroyed while the options still point at it. Reading it back must give null,
    // not the freed object.
    small.reset();
    EXPECT_EQ(options.GetImageListSmall(), nullptr);
}

TEST(AddObjectOptions, TheDialogFollowsItsOptionsAndTheOptionsReadItsSizeLive) {
    TAddScene scene;
    TznAddObjectFormOptions& options = scene.Control->GetAddObjectFormOptions();
    auto small = std::make_unique<TznImageList>(QSize(16, 16));
    auto large = std::make_unique<TznImageList>(QSize(32, 32));
    // Two one-colour icons in each list: index 0 red for tables, index 1 blue for views.
    for (QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QPixmap s(16, 16), l(32, 32);
        s.fill(colour);
        l.fill(colour);
        small->Add(QIcon(s));
        large->Add(QIcon(l));
    }
    options.SetImageListSmall(small.get());
    options.SetImageListLarge(large.get());
    options.SetImageIndexTables(0);
    options.SetImageIndexViews(1);
    QSize live, resized;
    QListView::ViewMode before = QListView::IconMode, after = QListView::ListMode;
    QSize iconSize;
    bool tableIcon = false;
    scene.Open([&](TznAddObjectForm& form) {
        before = form.lTables->viewMode();
        // The first table item shows the small list's icon at index 0.
        tableIcon = !form.lTables->item(0)->icon().isNull();
        // The user drags the dialog bigger; the options read it back at once.
        form.resize(600, 520);
        live = QSize(options.GetWidth(), options.GetHeight());
        // A change of an option is applied to the open dialog at once.
        options.SetListViewStyle(vsIcon);
        after = form.lTables->viewMode();
        iconSize = form.lTables->iconSize();
        SaveScreenshot(form.grab().toImage(), "add_object_dialog_icons");
        // Setting a size while the dialog exists keeps its live size.
        options.SetWidth(300);
        resized = form.size();
    });
    EXPECT_EQ(before, QListView::ListMode);
    EXPECT_TRUE(tableIcon);
    EXPECT_EQ(live, QSize(600, 520));
    EXPECT_EQ(after, QListView::IconMode);
    EXPECT_EQ(iconSize, QSize(32, 32));
    EXPECT_EQ(resized, QSize(600, 520));
    // Hidden, the size is stored; the next show opens at it.
    EXPECT_EQ(options.GetStoredWidth(), 600);
    EXPECT_EQ(options.GetStoredHeight(), 520);
    QSize reopened;
    scene.Open([&](TznAddObjectForm& form) { reopened = form.size(); });
    EXPECT_EQ(reopened, QSize(600, 520));
    // The control's setter is Assign.
    TznAddObjectFormOptions fresh;
    // Assigning fresh options brings back list style and clears the image lists, which also
    // happens on the control's own options object.
    scene.Control->SetAddObjectFormOptions(fresh);
    EXPECT_EQ(options.GetListViewStyle(), vsList);
    EXPECT_EQ(options.GetImageListSmall(), nullptr);
}

// ---- procedures ----

TEST(ProcedureParameters, TheEditAndTheBracketFollowTheName) {
    TznProcedureParams shortName, longName;
    int editShort = 0, editLong = 0, bracketGap = 0, nameGap = 0;
    std::string call;
    // Runs inside EditParameters' modal loop, after the dialog has laid itself out.
    QTimer::singleShot(0, [&] {
        editShort = shortName.eParams->x();
        // The gap between the end of the name label and the edit. Along with the bracket gap, 4
        // pixels is expected for both.
        nameGap = shortName.eParams->x() - (shortName.lProcName->x() + shortName.lProcName->width());
        bracketGap =
            shortName.lProcBracket->x() - (shortName.eParams->x() + shortName.eParams->width());
        EXPECT_EQ(shortName.eParams->width(), 209);
        EXPECT_TRUE(shortName.lProcName->font().bold());
        SaveScreenshot(shortName.grab().toImage(), "procedure_params");
        QTest::mouseClick(shortName.bOK, Qt::LeftButton);
    });
    // Accepted with an empty edit, so the call text is just the name with empty brackets, "p()".
    ASSERT_EQ(shortName.EditParameters("p"), QDialog::Accepted);
    call = shortName.GetCallText();
    QTimer::singleShot(0, [&] {
        editLong = longName.eParams->x();
        SaveScreenshot(longName.grab().toImage(), "procedure_params_long");
        QTest::mouseClick(longName.bCancel, Qt::LeftButton);
    });
    EXPECT_EQ(longName.EditParameters("a_rather_long_procedure_name_indeed"), QDialog::Rejected);
    EXPECT_EQ(nameGap, 4);
    EXPECT_EQ(bracketGap, 4);
    // With a much longer name, the edit moves right with the label by more than 100 pixels.
    EXPECT_GT(editLong, editShort + 100);
    EXPECT_EQ(call, "p()");
}

TEST(ProcedureParameters, TheCallIsAddedWithItsAliasOrAnUnparsableOneIsReported) {
    struct TCase {
        const char* id;
        const char* typed;
        bool ok;
        std::vector<std::string> calls;
        bool error;
    };
    // "ok" adds the call with the alias "_json_each". "cancel" adds nothing. "unparsable" types
    // "1,,", whose call does not parse, so nothing is recorded and an error is reported.
    const TCase cases[] = {
        {"ok", "'[1,2]'", true, {"call json_each('[1,2]') as _json_each"}, false},
        {"cancel", "'[1]'", false, {}, false},
        {"unparsable", "1,,", true, {}, true},
    };
    for (const TCase& c : cases) {
        // The procedure dialect is needed for the Procedures tab and list to exist.
        TAddScene scene(std::make_unique<TProcedureSyntax>());
        QStringList tabs;
        QString shownName;
        scene.Open([&](TznAddObjectForm& form) {
            tabs = Tabs(form.pcObjects);
            ClickTab(form.pcObjects, "Procedures");
            ClickItem(form.lProcedures, "json_each");
            // Queued before Add is clicked. Add opens the parameters dialog modally, and this
            // callback then runs inside it, types the arguments and closes it.
            QTimer::singleShot(0, [&] {
                auto* params = qobject_cast<TznProcedureParams*>(QApplication::activeModalWidget());
                ASSERT_NE(params, nullptr);
                shownName = params->lProcName->text();
                gui::KeyClicks(params->eParams, c.typed);
                QTest::mouseClick(c.ok ? params->bOK : params->bCancel, Qt::LeftButton);
            });
            QTest::mouseClick(form.bAdd, Qt::LeftButton);
        });
        EXPECT_EQ(tabs, QStringList({"Tables", "Views", "Procedures"})) << c.id;
        // The name label ends in the opening bracket, which the edit and the closing bracket label
        // follow.
        EXPECT_EQ(shownName, "json_each(") << c.id;
        EXPECT_EQ(scene.Target->Calls, c.calls) << c.id;
        EXPECT_EQ(!scene.Errors.empty(), c.error) << c.id;
    }
}

// ---- through the control's own union part ----

TEST(AddObjectDialog, TheActiveUnionPartAddsASecondCopyUnderItsFirstFreeAlias) {
    TAddScene scene;
    scene.Control->AddObjectTargetProvider = nullptr;  // the control's active part
    // Without schema, as the relations name them; SQLite finds them in the attached schema.
    scene.Metadata.Tables = {{"", "notes"}, {"", "customers"}, {"", "orders"}};
    scene.Metadata.Relations = {{"customers", "orders", {"id"}, {"customer_id"}}};
    scene.Control->SetSQL("select * from notes");
    // Waits up to 20 rounds of 5 ms for the control to load the deferred statement.
    for (int i = 0; i < 20 && scene.Control->HasPendingSQL(); ++i) QTest::qWait(5);
    scene.Open([&](TznAddObjectForm& form) {
        ClickItem(form.lTables, "notes");
        // Adding notes twice more, with one already in the query, gives the copies the first free
        // aliases, notes1 and notes2.
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
        ClickItem(form.lTables, "customers");
        // With links on, the declared relation becomes the join condition customers.id =
        // orders.customer_id.
        ClickItem(form.lTables, "orders", Qt::ControlModifier);
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
    });
    const std::string sql = scene.Control->GetSQL();
    EXPECT_NE(sql.find("notes, notes notes1, notes notes2"), std::string::npos) << sql;
    EXPECT_NE(sql.find("customers.id = orders.customer_id"), std::string::npos) << sql;
    // The failure message is only built when the expectation fails, so front() is read only from a
    // non-empty list.
    EXPECT_TRUE(scene.Errors.empty()) << scene.Errors.front().toStdString();
    EXPECT_NO_THROW(scene.Syntax->ParseSelectStatement(sql)) << sql;
    ExpectSQLitePrepares(sql);
}

// Many tables picked at once are added as one change of the query (one notification, one
// rebuild of the structure tree) with their links; an add that runs long shows how far it
// has come, and the bar goes when it is done.
TEST(AddObjectDialog, ManyTablesAreOneChangeAndALongAddShowsItsProgress) {
    // Describing a table takes a while here, as on a slow server.
    class TSlowMetadata : public TMetadata {
    public:
        std::function<void()> OnDescribe;
        std::vector<std::string> OpenDataset(std::string_view text) override {
            if (OnDescribe) OnDescribe();
            // 15 ms per table over 40 tables gives an add that lasts long enough for the progress
            // bar to appear part way.
            QTest::qSleep(15);
            return TMetadata::OpenDataset(text);
        }
    };
    TAddScene scene;
    TSlowMetadata slow;
    constexpr int kCount = 40;
    for (int i = 0; i < kCount; ++i) {
        const std::string name = "t" + std::to_string(i);
        slow.Tables.push_back({"", name});
        // The fake answers describe requests by exact text, so the key must match what the control
        // sends for each table.
        slow.Fields["Select * From " + name] = {"id", "parent_id"};
        // A chain of 39 relations, t0 to t1 up to t38 to t39, each on id and parent_id.
        if (i > 0) slow.Relations.push_back({"t" + std::to_string(i - 1), name, {"id"}, {"parent_id"}});
    }
    scene.Control->SetMetadataProvider(&slow);
    scene.Control->AddObjectTargetProvider = nullptr;  // the control's active part
    int changes = 0;
    // Counts model-change notifications. The counter is reset just before the click, so loading
    // and showing are not counted.
    scene.Control->OnModelChanged = [&] { ++changes; };
    std::vector<bool> barShown;
    scene.Open([&](TznAddObjectForm& form) {
        form.lTables->selectAll();
        ASSERT_TRUE(form.cbAddFK->isChecked());
        // Records, at each table's describe, whether the bar is visible. The first should be false
        // and the last true.
        slow.OnDescribe = [&] {
            barShown.push_back(form.pbAdding->isVisible());
            if (barShown.size() == kCount)
                SaveScreenshot(form.grab().toImage(), "add_object_progress");
        };
        changes = 0;
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
        slow.OnDescribe = nullptr;
        EXPECT_EQ(changes, 1) << "the add is one change of the query";
        EXPECT_FALSE(form.pbAdding->isVisible()) << "gone when the add is done";
    });
    ASSERT_EQ(barShown.size(), std::size_t(kCount));
    EXPECT_FALSE(barShown.front()) << "a short add shows nothing";
    EXPECT_TRUE(barShown.back()) << "a long one shows how far it has come";
    const std::string sql = scene.Control->GetSQL();
    for (int i = 1; i < kCount; ++i) {
        const std::string link = "t" + std::to_string(i - 1) + ".id = t" + std::to_string(i) +
                                 ".parent_id";
        EXPECT_NE(sql.find(link), std::string::npos) << link;
    }
    // The scene's metadata is restored because slow, declared after the scene, is destroyed before
    // the control.
    scene.Control->SetMetadataProvider(&scene.Metadata);
}

TEST(AddObjectDialog, TheDesignAreaMenuOpensItAndTheAddedTableShows) {
    TAddScene scene;
    scene.Control->AddObjectTargetProvider = nullptr;
    scene.Control->SetSQL("select * from notes");
    for (int i = 0; i < 20 && scene.Control->HasPendingSQL(); ++i) QTest::qWait(5);
    TznUnionSubQueryTabSheet* panel = scene.Control->GetActivePanel();
    ASSERT_NE(panel, nullptr);
    QWidget* content = panel->GetWorkArea()->GetContent();
    // Near the bottom-right corner of the design area, away from the notes table, so that the
    // area's own menu opens.
    const QPoint at(content->width() - 10, content->height() - 10);
    gui::RightClick(content, at);
    QMenu* menu = scene.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QAction* addTable = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Add Table") addTable = action;
    ASSERT_NE(addTable, nullptr);
    bool opened = false;
    // Queued before the action fires, so that it runs inside the modal dialog that the action
    // opens.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TznAddObjectForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        opened = true;
        ClickItem(form->lTables, "hr.staff");
        QTest::mouseClick(form->bAdd, Qt::LeftButton);
        QTest::mouseClick(form->bClose, Qt::LeftButton);
    });
    // The menu is closed first, so that the dialog becomes the active modal widget.
    menu->close();
    addTable->trigger();
    EXPECT_TRUE(opened);
    const std::string sql = scene.Control->GetSQL();
    // The added staff table keeps its two-part name after notes in the FROM list.
    EXPECT_EQ(sql, "Select * From notes, hr.staff");
    EXPECT_NO_THROW(scene.Syntax->ParseSelectStatement(sql)) << sql;
    ExpectSQLitePrepares(sql);
    SaveScreenshot(scene.Window.grab().toImage(), "add_object_design_area");
}

// ---- as a user meets the dialog again ----

TEST(AddObjectDialog, ReopensWithNothingSelectedSoAddNeverRepeatsTheLastRun) {
    TAddScene scene;
    scene.Open([&](TznAddObjectForm& form) {
        ClickItem(form.lTables, "sales.orders");
        ClickItem(form.lTables, "sales.customers", Qt::ControlModifier);
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
    });
    // Each with its links.
    ASSERT_EQ(scene.Target->Calls.size(), 4u);
    int selected = -1;
    bool addEnabled = true;
    scene.Open([&](TznAddObjectForm& form) {
        selected = int(form.lTables->selectedItems().size());
        addEnabled = form.bAdd->isEnabled();
        // Clicking the disabled Add must not repeat the earlier run, so the count stays at four.
        QTest::mouseClick(form.bAdd, Qt::LeftButton);
    });
    EXPECT_EQ(selected, 0);
    EXPECT_FALSE(addEnabled);
    EXPECT_EQ(scene.Target->Calls.size(), 4u);
}

TEST(AddObjectDialog, ListsObjectsInTheObjectTreesLocaleAwareOrder) {
    // The control's own lists put BINDER and BINS before BIN_STOCK (byte order of the
    // upper-cased names); the object tree's order ignores case and puts bin_stock first.
    TAddScene scene;
    scene.Metadata.Tables = {{"", "bins"}, {"", "Bin_Stock"}, {"", "bin_stock_2"}, {"", "BINDER"}};
    scene.Metadata.Views = {{"", "zeta"}, {"", "Alpha"}};
    QStringList tables, views;
    scene.Open([&](TznAddObjectForm& form) {
        tables = Texts(form.lTables);
        views = Texts(form.lViews);
    });
    // Case is ignored, and "Bin_Stock" sorts before "bin_stock_2", "BINDER" and "bins".
    EXPECT_EQ(tables, QStringList({"Bin_Stock", "bin_stock_2", "BINDER", "bins"}));
    EXPECT_EQ(views, QStringList({"Alpha", "zeta"}));
}

TEST(ProcedureParameters, TheAliasIsAnUnderscoreAndTheListedCaptionMadeAName) {
    struct TCase {
        const char* schema;  // the filter entry chosen
        const char* listed;
        const char* call;
    };
    // Under all objects the listed caption "main.json_each" gives the alias "_main_json_each".
    // Under the main filter the caption "json_each" gives "_json_each", and either way the call
    // keeps the full name main.json_each.
    const TCase cases[] = {
        {"(All objects)", "main.json_each", "call main.json_each('[1]') as _main_json_each"},
        {"main", "json_each", "call main.json_each('[1]') as _json_each"},
    };
    for (const TCase& c : cases) {
        TAddScene scene(std::make_unique<TProcedureSyntax>());
        scene.Metadata.Tables = {{"main", "t"}};
        scene.Metadata.Views = {};
        scene.Metadata.Procedures = {{"main", "json_each"}};
        scene.Open([&](TznAddObjectForm& form) {
            ChooseSchema(form.cbSchemas, c.schema);
            ClickTab(form.pcObjects, "Procedures");
            ClickItem(form.lProcedures, c.listed);
            QTimer::singleShot(0, [&] {
                auto* params = qobject_cast<TznProcedureParams*>(QApplication::activeModalWidget());
                ASSERT_NE(params, nullptr);
                // The edit is clicked first so that the typed keys reach it.
                QTest::mouseClick(params->eParams, Qt::LeftButton);
                gui::KeyClicks(params->eParams, "'[1]'");
                QTest::mouseClick(params->bOK, Qt::LeftButton);
            });
            QTest::mouseClick(form.bAdd, Qt::LeftButton);
        });
        EXPECT_EQ(scene.Target->Calls, std::vector<std::string>{c.call}) << c.listed;
    }
}
