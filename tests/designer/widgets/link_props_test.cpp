// The link property dialog as a user meets it: opened through the link's Edit command on a
// shown control (what a double click on the link line runs), driven with real mouse and key
// events and looked at in screenshots. Each scenario ends with the statement parsing again and
// SQLite preparing it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>

#include "designer/widgets/znLinkProps.h"
#include "gui_input.h"
#include "tests/designer/widgets/dialog_scene.h"
#include "tests/designer/widgets/widgets_test_support.h"

using dialogtest::TScene;
using dialogtest::WhenModal;

namespace {

using TAction = std::function<void(TznLinkPropsForm&)>;

// Clicks BitBtn1 with the mouse; every scenario that ends with it expects its edits to reach the
// statement, so it acts as the dialog's OK.
void ClickOK(TznLinkPropsForm& form) { QTest::mouseClick(form.BitBtn1, Qt::LeftButton); }
// Clicks BitBtn2; the scenarios that end with it expect the statement exactly as it was before the
// dialog opened.
void ClickCancel(TznLinkPropsForm& form) { QTest::mouseClick(form.BitBtn2, Qt::LeftButton); }
void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }
// Replaces the whole expression text as a user would, with focus, select all, delete, then typing.
void TypeExpression(TznLinkPropsForm& form, const QString& text) {
    // Clicking first puts the keyboard focus in the field, so the key events below reach it as
    // they would reach a real user's typing.
    QTest::mouseClick(form.eExpression, Qt::LeftButton);
    // Ctrl+A selects the old text and Delete clears it. Without them the typed text would be added
    // to the old condition, for example "a.x = b.y + 1" would stay in front.
    gui::KeyClick(form.eExpression, Qt::Key_A, Qt::ControlModifier);
    gui::KeyClick(form.eExpression, Qt::Key_Delete);
    gui::KeyClicks(form.eExpression, text);
}
// Picks an operator from the closed box with the arrow keys, as a keyboard user does.
void ChooseOperator(TznLinkPropsForm& form, const QString& op) {
    // Focus comes first so the arrow keys go to the closed box rather than to whatever widget held
    // focus.
    form.cbOperator->setFocus();
    // Home starts the walk from the first item whatever operator is current. From "=" a choice of
    // ">=" then takes two Down presses, through ">".
    gui::KeyClick(form.cbOperator, Qt::Key_Home);
    // At most ten steps, more than the six operators the box holds, so an operator that is not in
    // the list ends the loop instead of stepping forever.
    for (int i = 0; i < 10 && form.cbOperator->currentText() != op; ++i)
        gui::KeyClick(form.cbOperator, Qt::Key_Down);
    // On failure this assertion returns only from this helper; the calling scenario goes on and
    // its statement check then shows the wrong result.
    ASSERT_EQ(form.cbOperator->currentText(), op);
}

// Opens the link's dialog through its Edit command and runs act in it.
bool EditLink(TScene& scene, TznLink* link, const TAction& act, const QString& shot = {}) {
    // Set only inside the modal handler, so the caller can tell whether the dialog really
    // appeared.
    bool opened = false;
    // The handler is set up before EditProperties is called, because the act has to run while the
    // dialog opened by that call is showing.
    WhenModal([&](QWidget* modal) {
        // The cast yields null when the modal window is some other widget; the assertion then
        // leaves only this lambda, with opened still false.
        auto* form = qobject_cast<TznLinkPropsForm*>(modal);
        ASSERT_NE(form, nullptr);
        opened = true;
        // The screenshot is taken before act, so it shows the dialog as it first opens, not after
        // the scenario's edits.
        if (!shot.isEmpty()) SaveScreenshot(form->grab().toImage(), shot);
        act(*form);
    });
    link->EditProperties(TznFormPosition::poMainFormCenter);
    // Once EditProperties returns, no modal window may remain, which catches an act that leaves
    // the dialog or a message box open.
    EXPECT_EQ(scene.Control->GetModalCount(), 0);
    return opened;
}

}  // namespace

TEST(LinkDialog, AComparisonOfTwoColumnsOpensInTheSimplePanel) {
    // One inner join between two bare columns, with the left table aliased as x.
    TScene scene("select * from a x inner join b on x.id = b.y");
    QString caption, left, right, leftCol, rightCol, op;
    QStringList operators;
    // Each flag starts opposite to its expected value, so a callback that never ran fails every
    // check below instead of passing by default.
    bool simple = false, expression = true, editable = true, leftEnabled = false;
    // Zero fails the lower bound, for the same reason.
    int height = 0;
    EditLink(
        scene, scene.Links().at(0),
        [&](TznLinkPropsForm& form) {
            caption = form.windowTitle();
            left = form.eLeftObj->text();
            right = form.eRightObj->text();
            leftCol = form.eLeftCol->text();
            rightCol = form.eRightCol->text();
            op = form.cbOperator->currentText();
            // The whole list is copied so that both the operators offered and their order are
            // checked.
            for (int i = 0; i < form.cbOperator->count(); ++i)
                operators << form.cbOperator->itemText(i);
            simple = form.pSimple->isVisible();
            expression = form.pExpression->isVisible();
            editable = form.cbOperator->isEditable();
            leftEnabled = form.cbAllFromLeft->isEnabled();
            height = form.height();
            // The object and column names of the left side can be read but not edited.
            EXPECT_TRUE(form.eLeftObj->isReadOnly() && form.eLeftCol->isReadOnly());
            // The simple panel opens with the keyboard on the operator, the one thing it lets the
            // user change.
            EXPECT_EQ(form.focusWidget(), form.cbOperator);
            // Cancel leaves the statement untouched; only what was read is checked afterwards.
            ClickCancel(form);
        },
        "link_dialog_simple");
    EXPECT_EQ(caption, "Link Properties");
    EXPECT_EQ(left, "x");  // an aliased side shows its alias
    EXPECT_EQ(right, "b");
    EXPECT_EQ(leftCol, "id");
    EXPECT_EQ(rightCol, "y");
    EXPECT_EQ(op, "=");
    EXPECT_EQ(operators, QStringList({"=", ">", ">=", "<", "<=", "<>"}));
    EXPECT_TRUE(simple);
    EXPECT_FALSE(expression);
    EXPECT_FALSE(editable);  // the operator cannot be typed
    EXPECT_TRUE(leftEnabled);
    // The two bounds together check that the dialog is sized to the simple panel.
    EXPECT_GE(height, 200);
    EXPECT_LT(height, 271);  // fitted to the simple panel
}

TEST(LinkDialog, EachColumnStandsUnderItsOwnObjectInTheConditionsOrder) {
    struct TCase {
        const char* statement;
        QStringList shown;  // left object, left column, operator, right column, right object
        bool leftBox, rightBox;
    };
    // Each case lists the five boxes from left to right, the order in which the condition itself
    // is written.
    const TCase cases[] = {
        {"select * from a inner join b on a.x = b.y", {"a", "x", "=", "y", "b"}, false, false},
        {"select * from a inner join b on b.y >= a.x", {"b", "y", ">=", "x", "a"}, false, false},
        // a keeps all its rows: the box under a, which the panels show on the right.
        {"select * from a left join b on b.y = a.x", {"b", "y", "=", "x", "a"}, false, true},
        {"select * from a x inner join b on b.y = x.t", {"b", "y", "=", "t", "x"}, false, false},
    };
    // A fresh scene for each case, so no edit or dialog state carries over from the case before.
    for (const TCase& c : cases) {
        TScene scene(c.statement);
        QStringList shown;
        bool leftBox = false, rightBox = false;
        EditLink(
            scene, scene.Links().at(0),
            [&](TznLinkPropsForm& form) {
                shown << form.eLeftObj->text() << form.eLeftCol->text()
                      << form.cbOperator->currentText() << form.eRightCol->text()
                      << form.eRightObj->text();
                // In the left join case a keeps all its rows and stands on the right of the
                // panels, so only the right box is checked.
                leftBox = form.cbAllFromLeft->isChecked();
                rightBox = form.cbAllFromRight->isChecked();
                ClickCancel(form);
            },
            "link_dialog_reversed");
        EXPECT_EQ(shown, c.shown) << c.statement;
        EXPECT_EQ(leftBox, c.leftBox) << c.statement;
        EXPECT_EQ(rightBox, c.rightBox) << c.statement;
    }
}

TEST(LinkDialog, OtherConditionsOpenInTheExpressionPanel) {
    struct TCase {
        const char* statement;
        const char* shown;
    };
    // A null text means the condition must open in the simple panel; "<>" is one of the listed
    // operators.
    const TCase cases[] = {
        {"select * from a inner join b on a.x = b.y + 1", "a.x = b.y + 1"},
        {"select * from a inner join b on (a.x = b.y or a.t = b.v)", "(a.x = b.y Or a.t = b.v)"},
        {"select * from a inner join b on a.x <> b.x", nullptr},  // in the list: simple
    };
    for (const TCase& c : cases) {
        TScene scene(c.statement);
        bool expression = false;
        QString text;
        EditLink(scene, scene.Links().at(0), [&](TznLinkPropsForm& form) {
            expression = form.pExpression->isVisible();
            text = form.eExpression->text();
            // The focus moves to the expression field only when the expression panel is the one
            // shown.
            if (expression) {
                EXPECT_EQ(form.focusWidget(), form.eExpression);
            }
            ClickCancel(form);
        }, c.shown ? "link_dialog_expression" : QString());
        // The expression panel shows exactly when a text is expected for the case.
        EXPECT_EQ(expression, c.shown != nullptr) << c.statement;
        if (c.shown) {
            // The shown text is the builder's own writing of the condition, so "or" in the
            // statement comes back as "Or".
            EXPECT_EQ(text.toStdString(), c.shown);
        }
    }
}

TEST(LinkDialog, WhatTheUserDoesIsWhatTheStatementSays) {
    struct TCase {
        const char* id;
        const char* statement;
        int link;
        TAction act;
        const char* expected;
    };
    // Each case opens the given link, runs the user's actions and compares the rebuilt statement.
    const TCase cases[] = {
        {"choose-operator", "select * from a inner join b on a.x = b.y", 0,
         [](auto& f) {
             ChooseOperator(f, ">=");
             ClickOK(f);
         },
         "Select * From a Inner Join b On a.x >= b.y"},
        {"both-boxes-full", "select * from a inner join b on a.x = b.y", 0,
         [](auto& f) {
             // Checking both boxes keeps all rows of both sides, which the statement writes as a
             // full join.
             Click(f.cbAllFromLeft);
             Click(f.cbAllFromRight);
             ClickOK(f);
         },
         "Select * From a Full Join b On a.x = b.y"},
        {"left-box", "select * from a inner join b on a.x = b.y", 0,
         [](auto& f) {
             Click(f.cbAllFromLeft);
             ClickOK(f);
         },
         "Select * From a Left Join b On a.x = b.y"},
        {"right-box", "select * from a inner join b on a.x = b.y", 0,
         [](auto& f) {
             Click(f.cbAllFromRight);
             ClickOK(f);
         },
         "Select * From a Right Join b On a.x = b.y"},
        {"no-box-inner", "select * from a full join b on a.x = b.y", 0,
         [](auto& f) {
             // From a full join both boxes start checked; clicking each one clears it and the join
             // becomes inner.
             Click(f.cbAllFromLeft);
             Click(f.cbAllFromRight);
             ClickOK(f);
         },
         "Select * From a Inner Join b On a.x = b.y"},
        {"edited-expression", "select * from a inner join b on a.x = b.y + 1", 0,
         [](auto& f) {
             TypeExpression(f, "a.x = b.y + 2 and a.t < b.v");
             ClickOK(f);
         },
         "Select * From a Inner Join b On a.x = b.y + 2 And a.t < b.v"},
        {"edited-to-simple", "select * from a inner join b on a.x = b.y + 1", 0,
         [](auto& f) {
             // An expression that is again a comparison of two columns is kept in the order typed,
             // b first.
             TypeExpression(f, "b.v = a.t");
             ClickOK(f);
         },
         "Select * From a Inner Join b On b.v = a.t"},
        {"expression-and-box", "select * from a inner join b on a.x = b.y + 1", 0,
         [](auto& f) {
             // The typed condition and the box are both applied on one OK: a left join on the new
             // condition.
             TypeExpression(f, "a.x > b.y");
             Click(f.cbAllFromLeft);
             ClickOK(f);
         },
         "Select * From a Left Join b On a.x > b.y"},
        {"return-is-ok", "select * from a inner join b on a.x = b.y + 1", 0,
         [](auto& f) {
             TypeExpression(f, "a.x = b.x");
             // Return in the expression field presses the default button, so the edit is saved as
             // with OK.
             gui::KeyClick(f.eExpression, Qt::Key_Return);
         },
         "Select * From a Inner Join b On a.x = b.x"},
        // A reversed link: the panels show b first, as the condition does.
        {"reversed-operator", "select * from a inner join b on b.y = a.x", 0,
         [](auto& f) {
             ChooseOperator(f, ">=");
             ClickOK(f);
         },
         "Select * From a Inner Join b On b.y >= a.x"},
        {"reversed-left-box", "select * from a inner join b on b.y = a.x", 0,
         [](auto& f) {
             // The left panel shows b, as the condition names it first, so its box keeps b's rows;
             // b is the second table of the join, which makes it a right join.
             Click(f.cbAllFromLeft);
             ClickOK(f);
         },
         "Select * From a Right Join b On b.y = a.x"},
        {"reversed-right-box", "select * from a left join b on b.y = a.x", 0,
         [](auto& f) {
             // The right box stands under a, which the left join already checks; clicking clears
             // it and the join becomes inner.
             Click(f.cbAllFromRight);
             ClickOK(f);
         },
         "Select * From a Inner Join b On b.y = a.x"},
        {"cancel", "select * from a inner join b on a.x = b.y", 0,
         [](auto& f) {
             // Cancel throws away both the new operator and the checked box.
             ChooseOperator(f, "<>");
             Click(f.cbAllFromLeft);
             ClickCancel(f);
         },
         "Select * From a Inner Join b On a.x = b.y"},
        {"escape", "select * from a inner join b on a.x = b.y + 1", 0,
         [](auto& f) {
             TypeExpression(f, "a.x = 0");
             // Escape closes the dialog without saving the typed expression.
             gui::KeyClick(&f, Qt::Key_Escape);
         },
         "Select * From a Inner Join b On a.x = b.y + 1"},
    };
    for (const TCase& c : cases) {
        TScene scene(c.statement);
        // Links().at throws on a bad index, so a case naming a missing link fails here rather than
        // reading past the list.
        const bool opened = EditLink(scene, scene.Links().at(size_t(c.link)), c.act);
        EXPECT_TRUE(opened) << c.id;
        EXPECT_EQ(scene.Build(), c.expected) << c.id;
    }
}

TEST(LinkDialog, AnEditedConditionMovesTheLinkToTheSidesItNowJoins) {
    // The second link joined b and c; edited to join a and c, its sides follow the condition.
    TScene edited("select * from a inner join b on a.id = b.id inner join c on b.x = c.x + 0");
    // "c.x + 0" is not a bare column on each side, so this link opens in the expression panel
    // where a new condition can be typed.
    TznLink* second = edited.Links().at(1);
    EditLink(edited, second, [](TznLinkPropsForm& form) {
        TypeExpression(form, "a.y = c.y");
        ClickOK(form);
    });
    // The new condition compares two bare columns, so the link becomes simple again and takes its
    // field names from it.
    EXPECT_TRUE(second->IsSimple());
    EXPECT_EQ(second->GetLeftDatasource(), edited.Datasource(0));
    EXPECT_EQ(second->GetRightDatasource(), edited.Datasource(2));
    EXPECT_EQ(second->GetLeftFieldName(), "y");
    EXPECT_EQ(second->GetRightFieldName(), "y");
    EXPECT_EQ(edited.Build(),
              "Select * From a Inner Join b On a.id = b.id Inner Join c On a.y = c.y");
}

TEST(LinkDialog, AnUnparsableExpressionKeepsTheDialogOpenAndSavesNothing) {
    TScene scene("select * from a inner join b on a.x = b.y + 1");
    // The statement is built before the edit, so any change the failed OK might have made shows up
    // in the comparison.
    const std::string before = scene.Build();
    QString message, kept;
    bool stillOpen = false;
    int changes = 0;
    // Counts model changes; zero afterwards shows the refused OK changed nothing at all.
    scene.Control->OnModelChanged = [&] { ++changes; };
    EditLink(scene, scene.Links().at(0), [&](TznLinkPropsForm& form) {
        TypeExpression(form, "a.x = = b.y");
        // Set up before OK, because pressing OK on the bad text is what raises the message box;
        // the handler reads it and dismisses it with Return.
        WhenModal([&](QWidget* box) {
            auto* messageBox = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(messageBox, nullptr);
            message = messageBox->text();
            SaveScreenshot(messageBox->grab().toImage(), "link_dialog_parse_error");
            gui::KeyClick(messageBox, Qt::Key_Return);
        });
        ClickOK(form);
        // Read after the message box is gone: the dialog must still be showing, with the user's
        // text left for correction.
        stillOpen = form.isVisible();
        kept = form.eExpression->text();
        ClickCancel(form);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(kept, "a.x = = b.y");
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(message.contains("=")) << message.toStdString();  // names the token
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(scene.Build(), before);
}

TEST(LinkDialog, AWhereLinkHasOneSidedBoxesOnlyWhereTheDialectWritesOuterJoinsThere) {
    {
        TScene scene("select * from a, b where a.x = b.y", true);
        TznLink* link = scene.Links().at(0);
        // The rest of this block holds only for a condition written in the WHERE clause.
        ASSERT_TRUE(link->IsInWhere());
        bool enabled = true;
        EditLink(scene, link, [&](TznLinkPropsForm& form) {
            // With the default dialect neither box can be used for a WHERE link.
            enabled = form.cbAllFromLeft->isEnabled() || form.cbAllFromRight->isEnabled();
            Click(form.cbAllFromLeft);  // a disabled box ignores the click
            ClickOK(form);
        }, "link_dialog_where_disabled");
        EXPECT_FALSE(enabled);
        // Neither side of the link was marked as keeping all rows, although its left box was
        // clicked.
        EXPECT_FALSE(link->LeftAllRows || link->RightAllRows);
        EXPECT_EQ(scene.Build(), "Select * From a, b Where a.x = b.y");
    }
    {
        TScene scene("select * from a, b where a.x = b.y", true,
                     std::make_unique<dialogtest::TWhereOuterJoinSyntax>());
        TznLink* link = scene.Links().at(0);
        // Each flag again starts opposite to its expected value, so a callback that never ran
        // fails.
        bool enabled = false, leftAfterRight = true, rightAfterLeft = false;
        EditLink(scene, link, [&](TznLinkPropsForm& form) {
            enabled = form.cbAllFromLeft->isEnabled() && form.cbAllFromRight->isEnabled();
            // After left then right only the right box stays checked: in this dialect one side at
            // most keeps all rows.
            Click(form.cbAllFromLeft);
            Click(form.cbAllFromRight);
            leftAfterRight = form.cbAllFromLeft->isChecked();
            rightAfterLeft = form.cbAllFromRight->isChecked();
            ClickOK(form);
        }, "link_dialog_where_enabled");
        EXPECT_TRUE(enabled);
        EXPECT_FALSE(leftAfterRight);
        EXPECT_TRUE(rightAfterLeft);
        EXPECT_TRUE(link->RightAllRows);
        EXPECT_FALSE(link->LeftAllRows);
        // The outer-join mark is this dialect's own writing, which neither the SQL-92 grammar
        // nor SQLite reads: the standing check belongs to the SQL-92 scenes.
        EXPECT_EQ(scene.Build(), "Select * From a, b Where a.x(+) = b.y");
        scene.StandingCheck = false;
    }
}

TEST(LinkDialog, TheSidePanelsShareTheWidthAsTheUserResizesIt) {
    TScene scene("select * from a inner join b on a.x = b.y");
    EditLink(scene, scene.Links().at(0), [&](TznLinkPropsForm& form) {
        form.resize(600, form.height());
        // Lets the event loop deliver the resize, so the panels are laid out again before their
        // widths are read.
        QTest::qWait(1);
        const int width = form.pObjects->width();
        // The object panels split the width in two, the right one reaching the far edge.
        EXPECT_EQ(form.pLeftObj->width(), width / 2);
        EXPECT_EQ(form.pRightObj->x() + form.pRightObj->width(), width);
        const int simple = form.pSimple->width();
        // Each column takes half the simple panel less half the operator's width, which keeps the
        // operator in the middle.
        EXPECT_EQ(form.pLeftCol->width(), simple / 2 - form.pOperator->width() / 2);
        EXPECT_EQ(form.pRightCol->x() + form.pRightCol->width(), simple);
        SaveScreenshot(form.grab().toImage(), "link_dialog_wide");
        ClickCancel(form);
    });
}

// Every name of an edited expression must bind to a datasource of the query and, where that
// datasource's field list is known, to one of its fields; otherwise the dialog says which
// name, stays open with the text, and nothing changes.
TEST(LinkDialog, AnExpressionNamingWhatTheQueryLacksIsRefusedWithTheDialogOpen) {
    struct {
        const char* Typed;
        const char* Said;  // part of the message; none when accepted
        const char* Built;
    } cases[] = {
        {"zz.q = b.x", "\"zz.q\" names no datasource", nullptr},
        {"c.x = b.x", "\"c.x\" names no datasource", nullptr},
        {"a.nosuch = b.x", "has no field \"nosuch\"", nullptr},
        {"a.x = b.x And b.nosuch > 1", "\"b.nosuch\"", nullptr},
        {"nosuch = b.x", "\"nosuch\" is a field of no datasource", nullptr},
        {"(a.x = b.x Or zz.q = 1)", "\"zz.q\"", nullptr},
        {"a.x = b.y", nullptr, "Select * From a Inner Join b On a.x = b.y"},
        {"A.X = B.Y + 1", nullptr, "Select * From a Inner Join b On a.X = b.Y + 1"},
        {"t = v", nullptr, "Select * From a Inner Join b On a.t = b.v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        // The bare names "t" and "v" resolve below, so each side's field list is known in this
        // scene.
        TScene scene("select * from a inner join b on a.x = b.y + 1", false, nullptr, true);
        const std::string before = scene.Build();
        QString message, kept;
        bool stillOpen = false;
        int changes = 0;
        scene.Control->OnModelChanged = [&] { ++changes; };
        EditLink(scene, scene.Links().at(0), [&](TznLinkPropsForm& form) {
            TypeExpression(form, c.Typed);
            // The handler is set only when a refusal is expected; an accepted text closes the
            // dialog without a message box.
            if (c.Said) {
                WhenModal([&](QWidget* box) {
                    auto* messageBox = qobject_cast<QMessageBox*>(box);
                    ASSERT_NE(messageBox, nullptr);
                    message = messageBox->text();
                    gui::KeyClick(messageBox, Qt::Key_Return);
                });
            }
            // Enter in the expression presses OK, the dialog's default button.
            gui::KeyClick(form.eExpression, Qt::Key_Return);
            stillOpen = form.isVisible();
            kept = form.eExpression->text();
            // Accepted texts have already closed the dialog, so Cancel is needed only when the
            // refusal left it open.
            if (stillOpen) ClickCancel(form);
        });
        if (c.Said) {
            EXPECT_TRUE(stillOpen);
            // The refused text stays in the field exactly as typed.
            EXPECT_EQ(kept, c.Typed);
            EXPECT_TRUE(message.contains(c.Said)) << message.toStdString();
            EXPECT_EQ(changes, 0);
            EXPECT_EQ(scene.Build(), before);
        } else {
            EXPECT_FALSE(stillOpen);
            // Accepted names take the query's spelling of each datasource and keep the field as
            // typed ("A.X" becomes "a.X"), and a bare field is qualified by the datasource that
            // has it.
            EXPECT_EQ(scene.Build(), c.Built);
        }
    }
}

// Alt and a caption's underlined letter reach every box and caption of the dialog, and Tab
// walks the boxes in the order they stand: the objects, the columns and the operator, then OK
// and Cancel.
TEST(LinkDialog, CaptionsAndBoxesHaveAcceleratorsAndTabFollowsTheLayout) {
    TScene scene("select * from a inner join b on a.x = b.y");
    std::vector<QString> walk;
    EditLink(scene, scene.Links().at(0), [&](TznLinkPropsForm& form) {
        SaveScreenshot(form.grab().toImage(), "link_dialog_accelerators");
        auto focused = [&] {
            QWidget* w = form.focusWidget();
            return w ? w->objectName() : QString();
        };
        // Each letter with Alt must land on the named box, whatever widget held the focus before.
        const std::pair<Qt::Key, const char*> keys[] = {
            {Qt::Key_L, "eLeftObj"},  {Qt::Key_R, "eRightObj"},  {Qt::Key_C, "eLeftCol"},
            {Qt::Key_M, "eRightCol"}, {Qt::Key_O, "cbOperator"},
        };
        for (const auto& [key, name] : keys) {
            gui::WindowKeyClick(&form, key, Qt::AltModifier);
            EXPECT_EQ(focused(), name);
        }
        // The Tab walk starts from the left object box.
        gui::WindowKeyClick(&form, Qt::Key_L, Qt::AltModifier);
        // Ten presses over nine stops; the tenth shows that Tab wraps round to the first box.
        for (int i = 0; i < 10; ++i) {
            walk.push_back(focused());
            gui::KeyClick(form.focusWidget(), Qt::Key_Tab);
        }
        // The boxes' own letters check them; Enter then presses OK.
        gui::WindowKeyClick(&form, Qt::Key_A, Qt::AltModifier);
        gui::WindowKeyClick(&form, Qt::Key_F, Qt::AltModifier);
        // A box's accelerator clicks it as a button does, released a moment later.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form.cbAllFromLeft->isChecked() && form.cbAllFromRight->isChecked(); },
            2000));
        // Return on any focused box presses OK, saving both checked boxes as a full join.
        gui::KeyClick(form.focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(walk, (std::vector<QString>{"eLeftObj", "cbAllFromLeft", "eRightObj",
                                          "cbAllFromRight", "eLeftCol", "cbOperator", "eRightCol",
                                          "BitBtn1", "BitBtn2", "eLeftObj"}));
    EXPECT_EQ(scene.Build(), "Select * From a Full Join b On a.x = b.y");
}

TEST(LinkDialog, TheExpressionCaptionReachesTheExpression) {
    TScene scene("select * from a inner join b on a.x = b.y + 1");
    QString focused;
    EditLink(scene, scene.Links().at(0), [&](TznLinkPropsForm& form) {
        // The focus is first moved elsewhere, so reaching the expression proves the accelerator
        // moved it.
        QTest::mouseClick(form.eLeftObj, Qt::LeftButton);
        gui::WindowKeyClick(&form, Qt::Key_E, Qt::AltModifier);
        focused = form.focusWidget() ? form.focusWidget()->objectName() : QString();
        // End puts the cursor after the existing text, so the typing appends " + 1" instead of
        // replacing it.
        gui::KeyClick(form.eExpression, Qt::Key_End);
        gui::KeyClicks(form.eExpression, " + 1");
        gui::KeyClick(form.eExpression, Qt::Key_Return);
    });
    EXPECT_EQ(focused, "eExpression");
    EXPECT_EQ(scene.Build(), "Select * From a Inner Join b On a.x = b.y + 1 + 1");
}
