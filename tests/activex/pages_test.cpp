// The two property pages on real widgets over a control stand-in: what each control shows
// for a value read, what a user's click or typing makes the page write, the rules between
// the WHERE/HAVING boxes and the word-wrap box, the dialect list, ranges, the order and the
// checking of every read and write, and a selection without ITessalyX.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <functional>

#include "activex/TessalyXMainProps.h"
#include "activex/TessalyXSQLBuilderProps.h"
#include "tests/activex/pages_test_support.h"

namespace {

// Renders a widget's state the way the rows spell it: checked or unchecked, the spin value, or the
// combo or edit text. "?" marks a widget of another kind, so a wrongly typed row fails visibly.
std::string Shown(QWidget* w) {
    if (auto* c = qobject_cast<QCheckBox*>(w)) return c->isChecked() ? "checked" : "unchecked";
    if (auto* s = qobject_cast<QSpinBox*>(w)) return std::to_string(s->value());
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    return "?";
}

// The user's edit: a click, typed text, or "down"/"up" in a list.
void Edit(QWidget* w, const std::string& how) {
    // A check box edit is a single click, which toggles the box. The row's EditHow is ignored for
    // check boxes, which is why those rows leave it empty.
    if (qobject_cast<QCheckBox*>(w)) return Click(w);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Focus goes to the list first so that the arrow key reaches it. "up" selects the previous
        // entry and anything else the next one.
        c->setFocus();
        return QTest::keyClick(c, how == "up" ? Qt::Key_Up : Qt::Key_Down);
    }
    // Spin boxes and line edits get the EditHow text typed into them.
    TypeInto(w, QString::fromStdString(how));
}

using TF = TFakeTessalyX;
using TOpt = TfmTSYOptions;

// A setter and a getter on TFakeTessalyX, both working with strings. They let one row plant the
// value the page reads and later fetch what the page wrote.
struct TAccess {
    std::function<void(TF&, const std::string&)> Set;
    std::function<std::string(TF&)> Get;
};

// An integer property kept in the fake's Ints map under its name. Values travel as decimal text,
// so a checked pane box is written as "-1".
TAccess Int(const std::string& name) {
    return {[name](TF& f, const std::string& v) { f.Ints[name] = std::stoi(v); },
            [name](TF& f) { return std::to_string(f.Int(name)); }};
}

// A flag of the fake's tree options. "-1" sets true and any other text sets false; reading gives
// "-1" or "0", matching the VARIANT_BOOL values the page writes.
#define TREE_BOOL(N)                                                         \
    TAccess {                                                                \
        [](TF& f, const std::string& v) { f.TreeInner.Set##N(v == "-1"); },  \
            [](TF& f) { return std::string(f.TreeInner.N() ? "-1" : "0"); } \
    }
// A caption of the fake's tree options, passed through as plain text.
#define TREE_TEXT(N)                                                          \
    TAccess {                                                                 \
        [](TF& f, const std::string& v) { f.TreeInner.Set##N(v); },           \
            [](TF& f) { return f.TreeInner.N(); }                             \
    }

// One control checked from end to end. Read is the value planted before activation, and Shows is
// what the control then displays. EditHow is the user's edit, and Written is the property value
// expected after Apply.
struct TRow {
    const char* Id;
    QWidget* (*Control)(TOpt&);
    TAccess Property;
    std::string Read, Shows, EditHow, Written;
};

// Lets each row find its widget on the form of whichever page it is run against. A captureless
// lambda converts to the plain function pointer that TRow holds.
#define CTRL(x) [](TOpt& o) -> QWidget* { return o.x; }

}  // namespace

// Every row's value is planted before the page is made, so the one activation reads them all. For
// example, 25 for ColumnPaneSplitterHeight shows as 20, the spin box's limit, and typing 3 writes
// 3. An empty FromNodeText shows "FROM", and clearing UnionsNodeText writes "UNIONS".
TEST(VisualOptionsPage, EveryControlShowsItsPropertyAndWritesTheUsersEdit) {
    const TRow rows[] = {
        {"tree-pane", CTRL(checkShowTreePane), Int("TreeVisible"), "-1", "checked", "", "0"},
        {"columns-pane", CTRL(checkShowColumnsPane), Int("ColumnsPaneVisible"), "0",
         "unchecked", "", "-1"},
        {"split-vertical", CTRL(editSplitVertical), Int("TreePaneSplitterWidth"), "4", "4",
         "9", "9"},
        {"split-horizontal-clamped", CTRL(editSplitHorizontal),
         Int("ColumnPaneSplitterHeight"), "25", "20", "3", "3"},
        {"border-width", CTRL(editBorderWidth), Int("BorderWidth"), "7", "7", "0", "0"},
        {"border-style", CTRL(cbBorderStyle), Int("BorderStyle"), "2", "Ultraflat style",
         "down", "3"},
        {"darkness", CTRL(cbBkDarkness), Int("BkImageDarkness"), "0", "Light gray on White",
         "down", "1"},
        {"list-style", CTRL(cbAddObjectWindow), Int("AddObjectListStyle"), "3",
         "Report style", "up", "2"},
        {"links", CTRL(cbLinkPainter), Int("LinksStyle"), "1", "MS Access style", "down",
         "2"},
        {"show-fields", CTRL(checkTreeShowFields), TREE_BOOL(ShowFields), "-1", "checked",
         "", "0"},
        {"show-from", CTRL(checkTreeShowObjects), TREE_BOOL(ShowFrom), "0", "unchecked", "",
         "-1"},
        {"fields-text", CTRL(editTreeFields), TREE_TEXT(FieldsNodeText), "Cols", "Cols",
         "Fields", "Fields"},
        // An empty caption falls back to its default, which the page shows and writes.
        {"from-text-empty", CTRL(editTreeObjects), TREE_TEXT(FromNodeText), "", "FROM", "Src",
         "Src"},
        {"unions-text-cleared", CTRL(editTreeUnions), TREE_TEXT(UnionsNodeText), "U", "U",
         "", "UNIONS"},
        {"expand-fields", CTRL(checkExpandFields), TREE_BOOL(ExpandFieldsNodes), "-1",
         "checked", "", "0"},
        {"expand-from", CTRL(checkExpandDatasources), TREE_BOOL(ExpandFromNodes), "0",
         "unchecked", "", "-1"},
        {"expand-queries", CTRL(checkExpandSubqueries), TREE_BOOL(ExpandQueryNodes), "-1",
         "checked", "", "0"},
        {"expand-unions", CTRL(checkExpandUnions), TREE_BOOL(ExpandUnionsNodes), "0",
         "unchecked", "", "-1"},
    };
    ComPtr<TF> fake(new TF);
    for (const TRow& r : rows) r.Property.Set(*fake.Get(), r.Read);
    TPageUnderTest<TfmTSYOptionsPage> page(fake->Identity());
    ASSERT_EQ(page.Activated, S_OK);
    // Filling the controls from the control's values must not count as an edit; only the user's
    // changes make the page dirty.
    EXPECT_EQ(page.Com->IsPageDirty(), S_FALSE) << "reading is no edit";
    for (const TRow& r : rows) EXPECT_EQ(Shown(r.Control(*page.Form())), r.Shows) << r.Id;
    EXPECT_TRUE(SaveShot(page.Holder.get(), "visual_options"));

    for (const TRow& r : rows) Edit(r.Control(*page.Form()), r.EditHow);
    // The row edits make the page dirty. Apply writes them and clears the dirty state again.
    EXPECT_EQ(page.Com->IsPageDirty(), S_OK);
    ASSERT_EQ(page.Com->Apply(), S_OK);
    EXPECT_EQ(page.Com->IsPageDirty(), S_FALSE);
    for (const TRow& r : rows) EXPECT_EQ(r.Property.Get(*fake.Get()), r.Written) << r.Id;
}

// Apply writes every property of this page, changed or not, in the listed order with SQLSyntax
// first. Puts keeps each write as name=value, so the name is cut at '='. When put_BorderWidth
// fails, Apply returns E_FAIL. Only the five writes before it are recorded, and nothing from
// BorderWidth on.
TEST(VisualOptionsPage, WritesInTheControlsOrderAndStopsAtAFailedWrite) {
    ComPtr<TF> fake(new TF);
    TPageUnderTest<TfmTSYOptionsPage> page(fake->Identity());
    ASSERT_EQ(page.Com->Apply(), S_OK);
    std::vector<std::string> names;
    for (const std::string& p : fake->Puts) names.push_back(p.substr(0, p.find('=')));
    EXPECT_EQ(names, (std::vector<std::string>{
                         "SQLSyntax", "TreeVisible", "ColumnsPaneVisible", "TreePaneSplitterWidth",
                         "ColumnPaneSplitterHeight", "BorderWidth", "BorderStyle",
                         "BkImageDarkness", "AddObjectListStyle", "LinksStyle"}));

    fake->Puts.clear();
    fake->FailOn = "put_BorderWidth";
    EXPECT_EQ(page.Com->Apply(), E_FAIL);
    EXPECT_EQ(fake->Puts.size(), 5u) << "nothing after the failed write";
}

// Activation reads in the same control order and stops at the first failed read, returning E_FAIL.
// The border width box stays 0. The border style list is read after it, so it stays at index 0
// although the fake holds 3.
TEST(VisualOptionsPage, AFailedReadLeavesTheRestOfThePageUnfilled) {
    ComPtr<TF> fake(new TF);
    fake->Ints["BorderWidth"] = 5;
    fake->Ints["BorderStyle"] = 3;
    fake->FailOn = "get_BorderWidth";
    TPageUnderTest<TfmTSYOptionsPage> page(fake->Identity());
    EXPECT_EQ(page.Activated, E_FAIL);
    EXPECT_EQ(page.Form()->editBorderWidth->value(), 0);
    EXPECT_EQ(page.Form()->cbBorderStyle->currentIndex(), 0) << "not read after the failure";
}

// DialectToIndex and IndexToDialect map the fourteen dialects to list positions 0 to 13 in both
// directions. A raw value with no entry maps to index 0, and an index outside 0 to 13 maps to
// xsSQL92.
TEST(VisualOptionsPage, ADialectOtherThanSql92IsAcceptedAndReadBackAsSql92) {
    static_assert(sizeof(TtsyxSyntax) == 4);
    // Both mappings over the whole list, and values and indexes without an entry.
    const TtsyxSyntax values[] = {xsSQL92,  xsMSSQL7,   xsMSSQL2000, xsMSSQL2005, xsMySQL3,
                                  xsMySQL40, xsMySQL41, xsMySQL5,    xsPGSQL,     xsSQLite,
                                  xsOracle7, xsOracle8i, xsOracle9i, xsOracle10g};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(DialectToIndex(values[i]), i);
        EXPECT_EQ(IndexToDialect(i), values[i]);
    }
    EXPECT_EQ(DialectToIndex(static_cast<TtsyxSyntax>(13)), 0);
    EXPECT_EQ(IndexToDialect(-1), xsSQL92);
    EXPECT_EQ(IndexToDialect(14), xsSQL92);

    ComPtr<TF> fake(new TF);
    TPageUnderTest<TfmTSYOptionsPage> page(fake->Identity());
    QComboBox* list = page.Form()->cbSQLDialect;
    EXPECT_EQ(list->currentText(), "SQL92");
    list->setFocus();
    // Twelve Down presses from index 0 reach index 12. That is xsOracle9i in values[], and the
    // list shows it as "Oracle 9i".
    for (int i = 0; i < 12; ++i) QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentText(), "Oracle 9i");
    ASSERT_EQ(page.Com->Apply(), S_OK);
    // SQLSyntax is always the first write on Apply, so front() holds the chosen dialect.
    EXPECT_EQ(fake->Puts.front(), "SQLSyntax=52");
    IUnknown* again = fake->Identity();
    // Binding the same control again makes the page read the dialect afresh. After that read the
    // list is expected to show SQL92.
    ASSERT_EQ(page.Com->SetObjects(1, &again), S_OK);
    EXPECT_EQ(list->currentText(), "SQL92");
}

// The spin box clamps the planted 25 to its maximum of 20. Apply writes the clamped 20, so
// activating and applying without any edit still changes the property.
TEST(VisualOptionsPage, AValueOutsideARangeShowsTheBoundAndApplyWritesIt) {
    ComPtr<TF> fake(new TF);
    fake->Ints["BorderWidth"] = 25;
    TPageUnderTest<TfmTSYOptionsPage> page(fake->Identity());
    EXPECT_EQ(page.Form()->editBorderWidth->value(), 20);
    ASSERT_EQ(page.Com->Apply(), S_OK);
    EXPECT_EQ(fake->Int("BorderWidth"), 20);
}

// A select format wrapper offers IDispatch but not ITessalyX. Both pages still activate and apply
// with S_OK, but they read nothing, so the border width box stays 0 although the fake holds 9.
// They also write nothing: the fake records no puts, and the wrapped format keeps its default
// IndentInPart.
TEST(PropertyPages, ASelectionWithoutTheControlInterfaceIsNeitherReadNorWritten) {
    ComPtr<TF> fake(new TF);
    fake->Ints["BorderWidth"] = 9;
    // A select format offers IDispatch but not ITessalyX.
    ComPtr<TtsyxSelectFormat> other = TtsyxSelectFormat::Create(&fake->FormatInner[0]);
    {
        TPageUnderTest<TfmTSYOptionsPage> page(other->Identity());
        EXPECT_EQ(page.Activated, S_OK);
        EXPECT_EQ(page.Form()->editBorderWidth->value(), 0);
        EXPECT_EQ(page.Com->Apply(), S_OK);
        TPageUnderTest<TfmSQLBuilderOptionsPage> sqlPage(other->Identity());
        EXPECT_EQ(sqlPage.Activated, S_OK);
        EXPECT_EQ(sqlPage.Com->Apply(), S_OK);
    }
    EXPECT_TRUE(fake->Puts.empty());
    EXPECT_EQ(fake->FormatInner[0].IndentInPart(), TSQLBuilderSelectFormat().IndentInPart());
    // The wrapper borrows the fake's format, so it is detached before the fake and its formats go
    // away.
    other->Detach();
}

// Margin is the planted SQLFormatRightMargin. With 0 the box is unchecked and the edit is disabled
// but shows 80, so checking the box writes 80. A nonzero margin checks the box, and unchecking it
// writes 0. 200000 is clamped to 100000, which Apply then writes back. 60 is kept as it is.
TEST(SqlBuilderPage, WordWrapAndTheRightMargin) {
    struct TCase {
        const char* Id;
        int Margin;
        bool Checked, EditEnabled;
        int EditShows;
        bool ClickBox;
        int Written;
    };
    const TCase cases[] = {
        {"no-wrap-shows-80", 0, false, false, 80, true, 80},
        {"unchecked-writes-0", 120, true, true, 120, true, 0},
        {"clamped-to-100000", 200000, true, true, 100000, false, 100000},
        {"kept", 60, true, true, 60, false, 60},
    };
    for (const TCase& c : cases) {
        ComPtr<TF> fake(new TF);
        fake->Ints["SQLFormatRightMargin"] = c.Margin;
        TPageUnderTest<TfmSQLBuilderOptionsPage> page(fake->Identity());
        TfmSQLBuilderOptions* f = page.Form();
        EXPECT_EQ(f->checkWordWrap->isChecked(), c.Checked) << c.Id;
        EXPECT_EQ(f->editRightMargin->isEnabled(), c.EditEnabled) << c.Id;
        EXPECT_EQ(f->editRightMargin->value(), c.EditShows) << c.Id;
        if (c.ClickBox) {
            Click(f->checkWordWrap);
            EXPECT_EQ(f->editRightMargin->isEnabled(), !c.EditEnabled) << c.Id;
        }
        ASSERT_EQ(page.Com->Apply(), S_OK) << c.Id;
        EXPECT_EQ(fake->Int("SQLFormatRightMargin"), c.Written) << c.Id;
    }
}

// The member pointers let one case table run against both the WHERE and the HAVING boxes of the
// main query frame, each with its own put and get on ISQLBuilderSelectFormat.
TEST(SqlBuilderPage, WhereAndHavingBoxesFollowEachOtherAndWriteTheirSetting) {
    using F = TSQLFormatFrame;
    struct TSection {
        const char* Name;
        QCheckBox* F::*Top;
        QCheckBox* F::*Rest;
        TznNumberBox* F::*Indent;
        HRESULT (ISQLBuilderSelectFormat::*Put)(TtsyxNewLineAfter);
        HRESULT (ISQLBuilderSelectFormat::*Get)(TtsyxNewLineAfter*);
    };
    const TSection sections[] = {
        {"WHERE", &F::checkNewLineWhereTop, &F::checkNewLineWhereRest, &F::editWhereIndent,
         &ISQLBuilderSelectFormat::put_WhereNewLineAfter,
         &ISQLBuilderSelectFormat::get_WhereNewLineAfter},
        {"HAVING", &F::checkNewLineHavingTop, &F::checkNewLineHavingRest, &F::editHavingIndent,
         &ISQLBuilderSelectFormat::put_HavingNewLineAfter,
         &ISQLBuilderSelectFormat::get_HavingNewLineAfter},
    };
    struct TCase {
        const char* Id;
        TtsyxNewLineAfter Value;
        bool Top, Rest, RestEnabled, IndentEnabled;
        bool UncheckTop;
        TtsyxNewLineAfter Written;
    };
    // The top box is checked for any value except xnlNone. The rest box is checked only for
    // xnlAfterAllLogical, and is enabled whenever top is checked. Indent is enabled only with rest
    // checked. xnlAfterTopmostOr shows as topmost only and is written back as
    // xnlAfterTopmostLogical. Unchecking top clears and disables the other two boxes and writes
    // xnlNone.
    const TCase cases[] = {
        {"all-then-top-unchecked", xnlAfterAllLogical, true, true, true, true, true, xnlNone},
        {"all-kept", xnlAfterAllLogical, true, true, true, true, false, xnlAfterAllLogical},
        {"topmost-or-shown-as-topmost", xnlAfterTopmostOr, true, false, true, false, false,
         xnlAfterTopmostLogical},
        {"topmost", xnlAfterTopmostLogical, true, false, true, false, false,
         xnlAfterTopmostLogical},
        {"none", xnlNone, false, false, false, false, false, xnlNone},
    };
    for (const TSection& s : sections) {
        for (const TCase& c : cases) {
            ComPtr<TF> fake(new TF);
            ISQLBuilderSelectFormat* format = fake->Formats[0].Get();
            // The value goes through the fake's first format before the page exists, so activation
            // reads it into the main query tab.
            ASSERT_EQ((format->*s.Put)(c.Value), S_OK);
            TPageUnderTest<TfmSQLBuilderOptionsPage> page(fake->Identity());
            F* frame = page.Form()->MainQueryFormat;
            std::string id = std::string(s.Name) + " " + c.Id;
            EXPECT_EQ((frame->*s.Top)->isChecked(), c.Top) << id;
            EXPECT_EQ((frame->*s.Rest)->isChecked(), c.Rest) << id;
            EXPECT_EQ((frame->*s.Rest)->isEnabled(), c.RestEnabled) << id;
            EXPECT_EQ((frame->*s.Indent)->isEnabled(), c.IndentEnabled) << id;
            if (c.UncheckTop) {
                Click(frame->*s.Top);
                EXPECT_FALSE((frame->*s.Rest)->isChecked()) << id;
                EXPECT_FALSE((frame->*s.Rest)->isEnabled()) << id;
                EXPECT_FALSE((frame->*s.Indent)->isEnabled()) << id;
            }
            ASSERT_EQ(page.Com->Apply(), S_OK) << id;
            TtsyxNewLineAfter written{};
            (format->*s.Get)(&written);
            EXPECT_EQ(written, c.Written) << id;
        }
    }
}

// Each of the three tabs is bound to its own format. The indents 11, 22 and 33 land in FormatInner
// 0, 1 and 2. The select-item click reaches only format 1 and the join click only format 2, while
// format 0 keeps the defaults of a fresh TSQLBuilderSelectFormat for both.
TEST(SqlBuilderPage, EachTabWritesIntoItsOwnFormat) {
    ComPtr<TF> fake(new TF);
    TPageUnderTest<TfmSQLBuilderOptionsPage> page(fake->Identity());
    TfmSQLBuilderOptions* f = page.Form();
    TSQLFormatFrame* frames[] = {f->MainQueryFormat, f->DerivedQueryFormat, f->ExprQueryFormat};
    const char* indents[] = {"11", "22", "33"};
    for (int i = 0; i < 3; ++i) {
        f->PageControl->setCurrentIndex(i);
        // Handles pending events so that the newly current tab is shown before its widgets get the
        // clicks and the typing.
        QApplication::processEvents();
        if (i == 1) Click(frames[i]->checkNewLineAfterSelectItem);
        if (i == 2) Click(frames[i]->checkNewLineAfterJoin);
        TypeInto(frames[i]->editGlobalIndent, indents[i]);
    }
    f->PageControl->setCurrentIndex(0);
    EXPECT_TRUE(SaveShot(page.Holder.get(), "sql_builder_properties"));
    ASSERT_EQ(page.Com->Apply(), S_OK);
    TSQLBuilderSelectFormat fresh;
    // 11 * (i + 1) gives 11, 22 and 33, the text typed on each tab.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fake->FormatInner[i].IndentGlobal(), 11 * (i + 1));
    EXPECT_TRUE(fake->FormatInner[1].SelectListFormat().NewLineAfterItem());
    EXPECT_EQ(fake->FormatInner[0].SelectListFormat().NewLineAfterItem(),
              fresh.SelectListFormat().NewLineAfterItem());
    EXPECT_NE(fake->FormatInner[2].FromClauseFormat().NewLineAfterJoin(),
              fresh.FromClauseFormat().NewLineAfterJoin());
    EXPECT_EQ(fake->FormatInner[0].FromClauseFormat().NewLineAfterJoin(),
              fresh.FromClauseFormat().NewLineAfterJoin());
}

// The offscreen platform lets the widgets run without a display. The QApplication must exist
// before any test builds a page.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    // runtimeDir lives until main returns, so XDG_RUNTIME_DIR points at an existing directory for
    // every test. If the directory cannot be made, the variable is left as it was.
    if (runtimeDir.isValid()) qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
