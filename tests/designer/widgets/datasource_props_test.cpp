// The datasource property dialog as a user meets it: opened through the datasource's Edit
// command on a shown control, typed into and closed with real key and mouse events, looked at in
// screenshots. Each scenario ends with the statement parsing again and SQLite preparing it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "designer/model/znDatasources.h"
#include "designer/model/znSQL92SynProvider.h"
#include "designer/widgets/znDatasourceProps.h"
#include "designer/widgets/znQueryBuilder.h"
#include "gui_input.h"
#include "sqlengine/znStatements.h"
#include "tests/designer/model/stand_in_part.h"
#include "tests/designer/widgets/widgets_test_support.h"
#include "tests/sqlengine/fake_metadata.h"

namespace {

// A stand-in union part: what the datasources find as their part.
using TPart = TStandInPart;

// SQLite prepares the statement on a database holding the tables the cases use.
void ExpectSQLitePrepares(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db,
                           "create table a (id integer, t integer);"
                           "create table b (id integer, v integer);",
                           nullptr, nullptr, &error),
              SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << " in: " << sql;
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A shown control whose first SELECT block's FROM lives in the model under a stand-in part.
struct TDialogScene {
    TznSQL92SyntaxProvider Syntax;
    TFakeMetadata Metadata;
    QWidget Window;
    TznQueryBuilder* Control;
    std::unique_ptr<TSQLSelectStatement> Statement;
    std::unique_ptr<TPart> Part;
    TznFromClause* From = nullptr;

    explicit TDialogScene(const std::string& text) {
        Window.resize(640, 480);
        auto* layout = new QHBoxLayout(&Window);
        Control = new TznQueryBuilder(&Window);
        layout->addWidget(Control);
        Control->SetSyntaxProvider(&Syntax);
        Control->SetMetadataProvider(&Metadata);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        Part = TznQueryBuilderControlOwner::CreateRoot<TPart>(Control);
        Statement = Control->Parse(text);
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part.get());
        From->LoadFromAST(std::move(Block()->FromClause));
        From->ExtractLinks();
    }
    ~TDialogScene() {
        const std::string sql = Build();
        EXPECT_NO_THROW(Syntax.ParseSelectStatement(sql)) << sql;
        ExpectSQLitePrepares(sql);
        Statement.reset();
        TznQueryBuilderControlOwner::FreeRoot(std::move(Part));
        delete Control;
    }
    TSQLSubQuerySelectExpression* Block() const {
        return dynamic_cast<TSQLSubQuerySelectExpression*>(Statement->GetItems(0));
    }
    std::string Build() {
        std::unique_ptr<TastNode> built = From->BuildAST();
        Block()->FromClause.reset(dynamic_cast<TSQLFromClause*>(built.release()));
        std::string sql = Statement->GetSQL();
        // Take the FROM back into the model so the scene can be built again.
        From = TznQueryBuilderControlOwner::Create<TznFromClause>(Part.get());
        From->LoadFromAST(std::move(Block()->FromClause));
        From->ExtractLinks();
        return sql;
    }
    TznDatasource* Datasource(int index) {
        std::vector<TznDatasource*> all;
        From->GetDatasources(all);
        return all.at(size_t(index));
    }
};

// Runs step on the modal widget once the event loop shows it.
void WhenModal(std::function<void(QWidget*)> step) {
    QTimer::singleShot(0, [step = std::move(step)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        step(modal);
    });
}

// What a user does in the open dialog.
using TAction = std::function<void(TznDatasourcePropsForm&)>;

void TypeAlias(TznDatasourcePropsForm& form, const QString& text) {
    QTest::mouseDClick(form.eAlias, Qt::LeftButton);
    gui::KeyClick(form.eAlias, Qt::Key_A, Qt::ControlModifier);
    gui::KeyClick(form.eAlias, Qt::Key_Delete);
    gui::KeyClicks(form.eAlias, text);
}

// Opens the dialog of the datasource as its Edit command does, runs the user's actions there
// and gives what the dialog's Edit answered (whether the datasource was written).
struct TOpenResult {
    bool Opened = false;
    bool ClosedWithOK = false;
};

TOpenResult EditDatasource(TDialogScene& scene, int index, const TAction& act,
                           const QString& shot) {
    TOpenResult result;
    TznDatasource* datasource = scene.Datasource(index);
    WhenModal([&](QWidget* modal) {
        auto* form = qobject_cast<TznDatasourcePropsForm*>(modal);
        ASSERT_NE(form, nullptr);
        result.Opened = true;
        if (!shot.isEmpty()) SaveScreenshot(form->grab().toImage(), shot);
        act(*form);
    });
    std::unique_ptr<TznQBPropertiesForm> form = scene.Control->GetUIServices().CreatePropertiesForm(
        TznPropertiesDialogKind::DatasourceProperties, *datasource,
        TznFormPosition::poMainFormCenter);
    if (!form) return result;
    result.ClosedWithOK = form->Edit(datasource, &scene.Syntax);
    return result;
}

void ClickOK(TznDatasourcePropsForm& form) { QTest::mouseClick(form.BitBtn1, Qt::LeftButton); }
void ClickCancel(TznDatasourcePropsForm& form) {
    QTest::mouseClick(form.BitBtn2, Qt::LeftButton);
}

}  // namespace

TEST(DatasourceDialog, ShowsTheSourceReadOnlyAndTheAliasSelected) {
    TDialogScene scene("select * from a x, b");
    QString shown, alias, caption;
    bool readOnly = false, aliasFocused = false;
    TOpenResult r = EditDatasource(
        scene, 0,
        [&](TznDatasourcePropsForm& form) {
            caption = form.windowTitle();
            shown = form.eObj->text();
            readOnly = form.eObj->isReadOnly();
            alias = form.eAlias->text();
            aliasFocused = form.eAlias->hasFocus() || form.focusWidget() == form.eAlias;
            EXPECT_GE(form.width(), 357);
            // Typing into the object box changes nothing.
            QTest::mouseClick(form.eObj, Qt::LeftButton);
            gui::KeyClicks(form.eObj, "zz");
            EXPECT_EQ(form.eObj->text(), "a");
            ClickCancel(form);
        },
        "datasource_dialog");
    EXPECT_TRUE(r.Opened);
    EXPECT_FALSE(r.ClosedWithOK);
    EXPECT_EQ(caption, "Datasource Properties");
    EXPECT_EQ(shown, "a");
    EXPECT_TRUE(readOnly);
    EXPECT_EQ(alias, "x");
    EXPECT_TRUE(aliasFocused);
}

TEST(DatasourceDialog, AliasEditsAsTheUserClosesTheDialog) {
    struct TCase {
        const char* statement;
        int datasource;
        TAction act;
        bool ok;
        const char* expected;
    };
    const TCase cases[] = {
        {"select * from a x, b", 0, ClickOK, true, "Select * From a x, b"},
        {"select * from a x, b", 0,
         [](auto& f) {
             TypeAlias(f, "");
             ClickOK(f);
         },
         true, "Select * From a, b"},
        {"select * from a, b", 1,
         [](auto& f) {
             TypeAlias(f, "my b");
             ClickOK(f);
         },
         true, "Select * From a, b \"my b\""},
        {"select * from a x, b", 0,
         [](auto& f) {
             TypeAlias(f, "y");
             ClickOK(f);
         },
         true, "Select * From a y, b"},
        // Only its own name: a change of case is this datasource's business.
        {"select * from a x, b", 0,
         [](auto& f) {
             TypeAlias(f, "X");
             ClickOK(f);
         },
         true, "Select * From a X, b"},
        {"select * from a x, b", 0,
         [](auto& f) {
             TypeAlias(f, "y");
             ClickCancel(f);
         },
         false, "Select * From a x, b"},
        {"select * from a x, b", 0,
         [](auto& f) {
             TypeAlias(f, "y");
             gui::KeyClick(&f, Qt::Key_Escape);
         },
         false, "Select * From a x, b"},
        {"select * from a x, b", 0,
         [](auto& f) {
             TypeAlias(f, "y");
             gui::KeyClick(f.eAlias, Qt::Key_Return);
         },
         true, "Select * From a y, b"},
    };
    for (const TCase& c : cases) {
        TDialogScene scene(c.statement);
        const TOpenResult r = EditDatasource(scene, c.datasource, c.act, QString());
        EXPECT_TRUE(r.Opened) << c.expected;
        EXPECT_EQ(r.ClosedWithOK, c.ok) << c.expected;
        EXPECT_EQ(scene.Build(), c.expected);
    }
}

TEST(DatasourceDialog, AnUnchangedAliasLeavesTheDatasourceUntouched) {
    TDialogScene scene("select * from a x, b");
    TznDatasource* a = scene.Datasource(0);
    TSQLFromSource* node = a->GetFromSource();
    TastNode* aliasNode = node->Alias.get();
    EditDatasource(scene, 0, ClickOK, QString());
    // Same node, same alias node: SetAlias was not asked to do anything.
    EXPECT_EQ(a->GetFromSource(), node);
    EXPECT_EQ(node->Alias.get(), aliasNode);
    EXPECT_EQ(a->GetAlias(), "x");
}

TEST(DatasourceDialog, AnAliasAnotherDatasourceAnswersToIsRefusedWithTheDialogOpen) {
    struct TCase {
        const char* statement;
        int datasource;
        const char* alias;
    };
    const TCase cases[] = {
        {"select * from a x, b", 1, "x"},
        {"select * from a x, b", 1, "X"},  // the dialect folds case of plain names
        {"select * from a, b", 1, "A"},    // the own name of an unaliased table
        {"select * from a, b y", 0, "Y"},
        // Cleared, the alias leaves the table's own name, which the other copy answers to.
        {"select * from a left join a x on x.id = a.t", 1, ""},
        {"select * from a x, a", 0, ""},
    };
    for (const TCase& c : cases) {
        TDialogScene scene(c.statement);
        const std::string before = scene.Build();
        QString message, keptText;
        bool stillOpen = false;
        const TOpenResult r = EditDatasource(
            scene, c.datasource,
            [&](TznDatasourcePropsForm& form) {
                TypeAlias(form, c.alias);
                // The refusal comes as a message box, which the user closes.
                WhenModal([&](QWidget* box) {
                    auto* messageBox = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(messageBox, nullptr);
                    message = messageBox->text();
                    SaveScreenshot(messageBox->grab().toImage(), "datasource_dialog_refused");
                    gui::KeyClick(messageBox, Qt::Key_Return);
                });
                ClickOK(form);
                stillOpen = form.isVisible();
                keptText = form.eAlias->text();
                ClickCancel(form);
            },
            QString());
        EXPECT_FALSE(r.ClosedWithOK) << c.alias;
        EXPECT_TRUE(stillOpen) << c.alias;
        EXPECT_EQ(keptText, c.alias);
        EXPECT_TRUE(message.contains("already used")) << message.toStdString();
        EXPECT_EQ(scene.Build(), before) << c.alias;
    }
}

TEST(DatasourceDialog, ARefusedAliasCanBeCorrectedInTheSameDialog) {
    TDialogScene scene("select * from a, b");
    const TOpenResult r = EditDatasource(
        scene, 1,
        [&](TznDatasourcePropsForm& form) {
            TypeAlias(form, "a");
            WhenModal([](QWidget* box) { gui::KeyClick(box, Qt::Key_Return); });
            ClickOK(form);
            TypeAlias(form, "bb");
            ClickOK(form);
        },
        QString());
    EXPECT_TRUE(r.ClosedWithOK);
    EXPECT_EQ(scene.Build(), "Select * From a, b bb");
}

TEST(DatasourceDialog, BlanksOnlyAreNoAlias) {
    TDialogScene scene("select * from a, b");
    QString message;
    const TOpenResult r = EditDatasource(
        scene, 0,
        [&](TznDatasourcePropsForm& form) {
            TypeAlias(form, "   ");
            WhenModal([&](QWidget* box) {
                message = qobject_cast<QMessageBox*>(box)->text();
                gui::KeyClick(box, Qt::Key_Return);
            });
            ClickOK(form);
            ClickCancel(form);
        },
        QString());
    EXPECT_FALSE(r.ClosedWithOK);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(scene.Build(), "Select * From a, b");
}

TEST(DatasourceDialog, TheEditCommandOpensItCentredOnTheWindowAndCountsTheModalRun) {
    TDialogScene scene("select * from a x, b");
    TznDatasource* b = scene.Datasource(1);
    bool modal = false;
    QPoint centre;
    WhenModal([&](QWidget* w) {
        auto* form = qobject_cast<TznDatasourcePropsForm*>(w);
        ASSERT_NE(form, nullptr);
        modal = scene.Control->GetModalCount() == 1;
        centre = form->frameGeometry().center();
        TypeAlias(*form, "bee");
        ClickOK(*form);
    });
    b->EditProperties(TznFormPosition::poMainFormCenter);
    EXPECT_TRUE(modal);
    const QPoint wanted = scene.Control->GetServices().LastFormCenter;
    EXPECT_EQ(wanted, scene.Window.geometry().center());
    // Showing may settle the size by a pixel or two.
    EXPECT_LE((centre - wanted).manhattanLength(), 6) << centre.x() << "," << centre.y() << " "
                                                      << wanted.x() << "," << wanted.y();
    EXPECT_EQ(scene.Control->GetModalCount(), 0);
    EXPECT_EQ(scene.Build(), "Select * From a x, b bee");
}

// An alias is one name a person reads on one line: a NUL (which ends it for every C-string
// reader), a line break, a tab or another control character is refused with a message, the
// dialog staying open with the text, and nothing changes.
TEST(DatasourceDialog, AnAliasWithAControlCharacterIsRefused) {
    const QString cases[] = {
        QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
        QStringLiteral("a\nb"),
        QStringLiteral("a\tb"),
        QStringLiteral("\r"),
        QStringLiteral("a") + QChar(0x7F),
    };
    for (const QString& alias : cases) {
        SCOPED_TRACE(alias.toStdString());
        TDialogScene scene("select * from a x, b");
        const std::string before = scene.Build();
        QString message, kept;
        bool stillOpen = false;
        const TOpenResult r = EditDatasource(
            scene, 1,
            [&](TznDatasourcePropsForm& form) {
                // Pasted, as such characters come.
                QApplication::clipboard()->setText(alias);
                QTest::mouseClick(form.eAlias, Qt::LeftButton);
                gui::KeyClick(form.eAlias, Qt::Key_A, Qt::ControlModifier);
                gui::KeyClick(form.eAlias, Qt::Key_V, Qt::ControlModifier);
                WhenModal([&](QWidget* box) {
                    auto* messageBox = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(messageBox, nullptr);
                    message = messageBox->text();
                    gui::KeyClick(messageBox, Qt::Key_Return);
                });
                gui::KeyClick(form.eAlias, Qt::Key_Return);
                stillOpen = form.isVisible();
                kept = form.eAlias->text();
                if (stillOpen) ClickCancel(form);
            },
            QString());
        EXPECT_FALSE(r.ClosedWithOK);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(kept, alias);
        EXPECT_TRUE(message.contains("control character")) << message.toStdString();
        EXPECT_EQ(scene.Build(), before);
    }
}

// Alt and a caption's underlined letter reach both fields (Alt+A does not type an "a" into
// the alias), and Tab walks them in their order, then OK and Cancel.
TEST(DatasourceDialog, CaptionsHaveAcceleratorsAndTabFollowsTheLayout) {
    TDialogScene scene("select * from a x, b");
    std::vector<QString> walk;
    QString afterObject, afterAlias;
    const TOpenResult r = EditDatasource(
        scene, 0,
        [&](TznDatasourcePropsForm& form) {
            auto focused = [&] {
                QWidget* w = form.focusWidget();
                return w ? w->objectName() : QString();
            };
            gui::WindowKeyClick(&form, Qt::Key_O, Qt::AltModifier);
            afterObject = focused();
            for (int i = 0; i < 5; ++i) {
                walk.push_back(focused());
                gui::KeyClick(form.focusWidget(), Qt::Key_Tab);
            }
            gui::WindowKeyClick(&form, Qt::Key_A, Qt::AltModifier);
            afterAlias = focused();
            gui::KeyClicks(form.eAlias, "zz");
            gui::KeyClick(form.eAlias, Qt::Key_Return);
        },
        "datasource_dialog_accelerators");
    EXPECT_EQ(afterObject, "eObj");
    EXPECT_EQ(walk, (std::vector<QString>{"eObj", "eAlias", "BitBtn1", "BitBtn2", "eObj"}));
    EXPECT_EQ(afterAlias, "eAlias");
    EXPECT_TRUE(r.ClosedWithOK);
    EXPECT_EQ(scene.Build(), "Select * From a zz, b");
}
