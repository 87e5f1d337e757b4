// The property pages on the real control, created by registration through the container:
// the pages it lists, EditProperties and verb 0 with and without a host frame, the modal
// platform frame driven by mouse and keys, and the formatted SQL after each tab's apply.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>

#include "gui_input.h"
#include "tests/activex/control_test_support.h"
#include "tests/platform/db/db_test_support.h"

namespace {

using namespace controltest;

constexpr CLSID kVisualOptions = MakeGuid("{D3B6E71D-AA52-47C5-96BE-0111FD0F9863}");
constexpr CLSID kSqlBuilderOptions = MakeGuid("{18676109-8C48-454F-9A81-20FFAF508C55}");

// Runs call (which opens the modal frame) while work drives the frame from the event loop;
// work must close it. Returns call's result; frameSeen tells whether a frame came up.
HRESULT WithModalFrame(const std::function<HRESULT()>& call,
                       const std::function<void(QDialog&)>& work, bool& frameSeen) {
    frameSeen = false;
    // Owned here, so a frame that never comes leaves no pending call behind.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* frame = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!frame) return;
        frameSeen = true;
        // On a display the frame gets its size and the keyboard a moment after it shows; a click
        // or a key before would miss it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitFor(
            [frame] {
                const QWindow* window = frame->windowHandle();
                return frame->isActiveWindow() && window &&
                       window->geometry().size() == frame->size();
            },
            5000));
        work(*frame);
        if (frame->isVisible()) frame->reject();  // never leave the test hanging
    });
    timer.start(0);
    return call();
}

QPushButton* Button(QDialog& frame, QDialogButtonBox::StandardButton which) {
    return frame.findChild<QDialogButtonBox*>()->button(which);
}

void TypeIn(QWidget* edit, const QString& text) {
    edit->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton);
    gui::KeyClick(edit, Qt::Key_A, Qt::ControlModifier);
    gui::KeyClicks(edit, text);
}

class ControlPages : public TControlFixture {};

}  // namespace

TEST_F(ControlPages, TheControlListsItsTwoPagesInOrder) {
    auto pages = Host->As<ISpecifyPropertyPages>();
    ASSERT_TRUE(pages);
    CAUUID list;
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 2u);
    EXPECT_EQ(list.pElems[0], kVisualOptions);
    EXPECT_EQ(list.pElems[1], kSqlBuilderOptions);
    CoTaskMemFree(list.pElems);
}

TEST_F(ControlPages, ASiteWithAFrameOfItsOwnShowsIt) {
    Host->Site().PropertyFrame = [] { return S_OK; };
    auto embedded = Host->As<IOleEmbeddedControl>();
    bool frameSeen = true;
    EXPECT_EQ(WithModalFrame([&] { return X->EditProperties(); }, [](QDialog&) {}, frameSeen),
              S_OK);
    EXPECT_FALSE(frameSeen);
    EXPECT_EQ(WithModalFrame([&] { return embedded->DoVerb(0); }, [](QDialog&) {}, frameSeen),
              S_OK);
    EXPECT_FALSE(frameSeen);
    EXPECT_EQ(Host->Site().PropertyFrameCalls, 2);
}

TEST_F(ControlPages, WithoutAHostFrameThePlatformFrameShowsBothPagesApplyOkAndCancel) {
    ASSERT_EQ(X->put_BorderWidth(3), S_OK);
    bool frameSeen = false;
    HRESULT hr = WithModalFrame(
        [&] { return X->EditProperties(); },
        [&](QDialog& frame) {
            auto* tabs = frame.findChild<QTabWidget*>();
            ASSERT_EQ(tabs->count(), 2);
            EXPECT_EQ(tabs->tabText(0), "Visual Options");
            EXPECT_EQ(tabs->tabText(1), "SQL Builder Properties");
            auto* border = frame.findChild<QSpinBox*>("editBorderWidth");
            ASSERT_TRUE(border);
            EXPECT_EQ(border->value(), 3);
            Screenshot(&frame, "control_property_frame.png");
            EXPECT_FALSE(Button(frame, QDialogButtonBox::Apply)->isEnabled());
            TypeIn(border, "7");
            ASSERT_TRUE(Button(frame, QDialogButtonBox::Apply)->isEnabled());
            QTest::mouseClick(Button(frame, QDialogButtonBox::Apply), Qt::LeftButton);
            std::int32_t width = 0;
            X->get_BorderWidth(&width);
            EXPECT_EQ(width, 7) << "Apply writes while the frame stays open";
            EXPECT_TRUE(frame.isVisible());
            TypeIn(border, "9");
            QTest::mouseClick(Button(frame, QDialogButtonBox::Ok), Qt::LeftButton);
            EXPECT_FALSE(frame.isVisible());
        },
        frameSeen);
    EXPECT_EQ(hr, S_OK) << LastErrorDescription();
    EXPECT_TRUE(frameSeen);
    std::int32_t width = 0;
    X->get_BorderWidth(&width);
    EXPECT_EQ(width, 9);

    // Verb 0 opens the same frame; Cancel writes nothing.
    auto embedded = Host->As<IOleEmbeddedControl>();
    hr = WithModalFrame(
        [&] { return embedded->DoVerb(0); },
        [&](QDialog& frame) {
            TypeIn(frame.findChild<QSpinBox*>("editBorderWidth"), "2");
            QTest::mouseClick(Button(frame, QDialogButtonBox::Cancel), Qt::LeftButton);
        },
        frameSeen);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(frameSeen);
    X->get_BorderWidth(&width);
    EXPECT_EQ(width, 9);
    EXPECT_EQ(Host->Site().PropertyFrameCalls, 2) << "the site was asked first each time";
}

// The property frame on a screen too small for its pages (a large scale): it fits the
// screen's available area, OK, Cancel and Apply on it, and the pages scroll, so the keyboard
// walking down the first page brings its last box into view.
TEST_F(ControlPages, ThePropertyFrameFitsTheScreen) {
    bool frameSeen = false;
    const HRESULT hr = WithModalFrame(
        [&] { return X->EditProperties(); },
        [&](QDialog& frame) {
            const QRect available = frame.screen()->availableGeometry();
            const QRect outer = frame.frameGeometry();
            EXPECT_TRUE(available.contains(outer))
                << outer.width() << "x" << outer.height() << " at " << outer.x() << "," << outer.y()
                << " on " << available.width() << "x" << available.height();
            for (const auto which :
                 {QDialogButtonBox::Ok, QDialogButtonBox::Cancel, QDialogButtonBox::Apply}) {
                QPushButton* button = Button(frame, which);
                const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
                EXPECT_TRUE(available.contains(shown)) << button->text().toStdString();
            }
            auto* last = frame.findChild<QCheckBox*>("checkExpandUnions");
            ASSERT_NE(last, nullptr);
            for (int i = 0; i < 60 && QApplication::focusWidget() != last; ++i)
                gui::KeyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), last);
            QTest::qWait(20);
            QWidget* viewport = last->parentWidget();
            while (viewport && !qobject_cast<QScrollArea*>(viewport->parentWidget()))
                viewport = viewport->parentWidget();
            ASSERT_NE(viewport, nullptr) << "the page is in no scroll area";
            const QRect box(last->mapTo(viewport, QPoint(0, 0)), last->size());
            EXPECT_TRUE(viewport->rect().contains(box)) << box.y() << " of " << viewport->height();
            const std::string name = "control_property_frame_x" +
                                     std::to_string(qRound(frame.devicePixelRatioF())) + ".png";
            Screenshot(&frame, name.c_str());
        },
        frameSeen);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(frameSeen);
}

TEST_F(ControlPages, EachTabOfTheSqlPageWritesIntoItsOwnFormat) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()), S_OK);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL, "select c.name, c.id from customers c"), S_OK)
        << LastErrorDescription();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Str(&ITessalyX::get_FormattedSQL, X.Get()).find("customers") !=
                     std::string::npos; },
        2000));
    std::string before = Str(&ITessalyX::get_FormattedSQL, X.Get());
    bool frameSeen = false;
    HRESULT hr = WithModalFrame(
        [&] { return X->EditProperties(); },
        [&](QDialog& frame) {
            auto* tabs = frame.findChild<QTabWidget*>();
            tabs->setCurrentIndex(1);
            QWidget* main = frame.findChild<QWidget*>("MainQueryFormat");
            QWidget* derived = frame.findChild<QWidget*>("DerivedQueryFormat");
            ASSERT_TRUE(main && derived);
            auto* mainItems = main->findChild<QCheckBox*>("checkNewLineAfterSelectItem");
            ASSERT_FALSE(mainItems->isChecked());
            QTest::mouseClick(mainItems, Qt::LeftButton, {}, QPoint(8, mainItems->height() / 2));
            Screenshot(&frame, "control_sql_builder_page.png");
            QTest::mouseClick(Button(frame, QDialogButtonBox::Ok), Qt::LeftButton);
        },
        frameSeen);
    ASSERT_EQ(hr, S_OK) << LastErrorDescription();
    ASSERT_TRUE(frameSeen);
    QApplication::processEvents();
    std::string after = Str(&ITessalyX::get_FormattedSQL, X.Get());
    EXPECT_NE(after, before);
    std::size_t comma = after.find("c.name,");
    ASSERT_NE(comma, std::string::npos) << after;
    EXPECT_TRUE(after[comma + 7] == '\r' || after[comma + 7] == '\n') << after;

    ComPtr<ISQLBuilderSelectFormat> main, derived;
    ASSERT_EQ(X->get_SQLFormatMain(main.Out()), S_OK);
    ASSERT_EQ(X->get_SQLFormatFrom(derived.Out()), S_OK);
    VARIANT_BOOL mainItems = 0, derivedItems = 0;
    main->get_SelectNewLineAfterItem(&mainItems);
    derived->get_SelectNewLineAfterItem(&derivedItems);
    EXPECT_EQ(mainItems, VARIANT_TRUE);
    EXPECT_EQ(derivedItems, VARIANT_FALSE) << "the other tabs' formats are untouched";
}



// Every number the pages edit: the control takes exactly the range the page's spin edit
// offers, and refuses one step beyond either end with one text, through both bindings.
TEST_F(ControlPages, TheControlTakesExactlyTheRangesThePagesOffer) {
    struct TSpin {
        const char* Frame;  // the layout frame holding it, or null for the page itself
        const char* Spin;
        std::string Path;   // the property, "Object.Member" inside an option object
        int Low = 0, High = 0;
    };
    std::vector<TSpin> spins = {
        {nullptr, "editSplitVertical", "TreePaneSplitterWidth"},
        {nullptr, "editSplitHorizontal", "ColumnPaneSplitterHeight"},
        {nullptr, "editBorderWidth", "BorderWidth"},
        {nullptr, "editRightMargin", "SQLFormatRightMargin"},
    };
    const std::pair<const char*, const char*> frames[] = {{"MainQueryFormat", "SQLFormatMain"},
                                                          {"DerivedQueryFormat", "SQLFormatFrom"},
                                                          {"ExprQueryFormat", "SQLFormatExpression"}};
    for (const auto& [frame, format] : frames)
        for (const auto& [spin, member] :
             {std::pair{"editGlobalIndent", "IndentGlobal"}, {"editPartIndent", "IndentInPart"},
              {"editWhereIndent", "WhereIndentInNestedConditions"},
              {"editHavingIndent", "HavingIndentInNestedConditions"}})
            spins.push_back({frame, spin, std::string(format) + "." + member});
    bool frameSeen = false;
    WithModalFrame([&] { return X->EditProperties(); },
                   [&](QDialog& frame) {
                       for (TSpin& s : spins) {
                           QWidget* scope = s.Frame ? frame.findChild<QWidget*>(s.Frame) : &frame;
                           ASSERT_TRUE(scope) << s.Frame;
                           auto* spin = scope->findChild<QSpinBox*>(s.Spin);
                           ASSERT_TRUE(spin) << s.Spin;
                           s.Low = spin->minimum();
                           s.High = spin->maximum();
                       }
                       frame.reject();
                   },
                   frameSeen);
    ASSERT_TRUE(frameSeen);
    for (const TSpin& s : spins) {
        SCOPED_TRACE(s.Path);
        std::string path = s.Path;
        ComPtr<IDispatch> object(Host->Dispatch());
        if (std::size_t dot = path.find('.'); dot != std::string::npos) {
            TLateResult r;
            LateGet(Host->Dispatch(), DispIdOf(Host->Dispatch(), Utf16FromUtf8(path.substr(0, dot)).c_str()), r);
            ASSERT_EQ(r.Value.vt, VT_DISPATCH);
            object = ComPtr<IDispatch>(r.Value.pdispVal);
            path = path.substr(dot + 1);
        }
        const DISPID id = DispIdOf(object.Get(), Utf16FromUtf8(path).c_str());
        // The right margin's 0 is "no wrapping", the page's unchecked box.
        const std::string allowed = (path == "SQLFormatRightMargin" ? "0 or " : "") +
                                    std::to_string(s.Low) + " to " + std::to_string(s.High);
        for (int v : {s.Low, s.High}) {
            TLateResult put;
            LatePut(object.Get(), id, TVariant::I4(v), put);
            EXPECT_EQ(put.Hr, S_OK) << v;
        }
        for (std::int64_t v : {std::int64_t(s.Low) - 1, std::int64_t(s.High) + 1,
                               std::int64_t(2147483647)}) {
            TLateResult put, got;
            LatePut(object.Get(), id, TVariant::I4(static_cast<std::int32_t>(v)), put);
            EXPECT_EQ(put.Hr, DISP_E_EXCEPTION) << v;
            EXPECT_EQ(put.Excep.scode, E_INVALIDARG) << v;
            EXPECT_EQ(put.Excep.bstrDescription ? Utf8FromBstr(put.Excep.bstrDescription) : "",
                      "Invalid value " + std::to_string(v) + " for " + path + ": it must be " +
                          allowed);
            LateGet(object.Get(), id, got);
            EXPECT_EQ(Show(got.Value), Show(TVariant::I4(s.High))) << "the refused write changed nothing";
        }
    }
}

namespace {

// The control's numbers and captions the pages write, in one line.
std::string PageValues(ITessalyX* x) {
    std::int32_t border = 0, vertical = 0, horizontal = 0, margin = 0, part = 0;
    VARIANT_BOOL columns = 0;
    x->get_BorderWidth(&border);
    x->get_TreePaneSplitterWidth(&vertical);
    x->get_ColumnPaneSplitterHeight(&horizontal);
    x->get_SQLFormatRightMargin(&margin);
    x->get_ColumnsPaneVisible(&columns);
    ComPtr<ISQLBuilderSelectFormat> main;
    x->get_SQLFormatMain(main.Out());
    main->get_IndentInPart(&part);
    return std::to_string(border) + " " + std::to_string(vertical) + " " +
           std::to_string(horizontal) + " " + std::to_string(margin) + " " +
           std::to_string(columns) + " " + std::to_string(part);
}

// The message box the frame shows over itself; its text, after closing it as a user does.
QString CloseFramesMessage(QDialog& frame) {
    QMessageBox* box = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (QMessageBox* b : frame.findChildren<QMessageBox*>())
                if (b->isVisible()) box = b;
            return box != nullptr;
        },
        2000));
    if (!box) return {};
    // A window manager gives a new window the keyboard; the bare X server of the tests has
    // none, so the test does what it would.
    box->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->isActiveWindow(); }, 2000));
    const QString text = box->text();
    Screenshot(&frame, "control_page_number_refused.png");
    Screenshot(box, "control_page_number_refused_box.png");
    gui::KeyClick(box, Qt::Key_Return);
    return text;
}

}  // namespace

// A number box shows what was typed, also outside its range and after the focus left it; OK
// then refuses it, naming the box and its range, keeps the frame open and writes nothing (not
// even the other boxes' changes); a number in range is applied as shown.
TEST_F(ControlPages, ANumberOutsideItsRangeIsRefusedAndWhatIsShownIsApplied) {
    struct {
        int Tab;
        const char* Frame;  // the layout frame holding it, or none
        const char* Box;
        QString Typed;
        QString Shown;
        const char* Said;
    } cases[] = {
        {0, nullptr, "editBorderWidth", "99999999999", "99999999999",
         "Border width: 99999999999 is not a number from 0 to 20"},
        {0, nullptr, "editBorderWidth", "-5", "-5",
         "Border width: -5 is not a number from 0 to 20"},
        // More digits than any number: the box takes no more than it can hold.
        {0, nullptr, "editBorderWidth", "12345678901234567890", "123456789012345", "from 0 to 20"},
        {0, nullptr, "editSplitVertical", "0", "0",
         "splitter witdth: 0 is not a number from 1 to 20"},
        {0, nullptr, "editSplitHorizontal", "", "", "give a number from 1 to 20"},
        {1, nullptr, "editRightMargin", "-5", "-5", "from 20 to 100000"},
        {1, nullptr, "editRightMargin", "5", "5", "Maximum characters in line: 5 is not"},
        {1, "MainQueryFormat", "editPartIndent", "101", "101",
         "Part Indent: 101 is not a number "
         "from 0 to 100"},
    };
    ASSERT_EQ(X->put_SQLFormatRightMargin(90), S_OK);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Box) + " " + c.Typed.toStdString());
        const std::string before = PageValues(X.Get());
        QString shownAfterTab, said;
        bool stayedOpen = false;
        bool frameSeen = false;
        WithModalFrame(
            [&] { return X->EditProperties(); },
            [&](QDialog& frame) {
                frame.findChild<QTabWidget*>()->setCurrentIndex(c.Tab);
                if (c.Tab == 0) {
                    // Another change of the page, which the refusal must not let through.
                    auto* columns = frame.findChild<QCheckBox*>("checkShowColumnsPane");
                    QTest::mouseClick(columns, Qt::LeftButton, {},
                                      QPoint(8, columns->height() / 2));
                }
                QWidget* scope = c.Frame ? frame.findChild<QWidget*>(c.Frame) : &frame;
                auto* box = scope->findChild<QSpinBox*>(c.Box);
                ASSERT_TRUE(box && box->isEnabled());
                QTest::mouseClick(box, Qt::LeftButton);
                gui::KeyClick(box, Qt::Key_A, Qt::ControlModifier);
                gui::KeyClick(box, Qt::Key_Delete);
                gui::KeyClicks(box, c.Typed);
                gui::KeyClick(box, Qt::Key_Tab);  // the focus leaves the box
                shownAfterTab = box->text();
                QTest::mouseClick(Button(frame, QDialogButtonBox::Ok), Qt::LeftButton);
                said = CloseFramesMessage(frame);
                stayedOpen = frame.isVisible();
                EXPECT_EQ(box->text(), c.Shown) << "the box still shows what was refused";
                QTest::mouseClick(Button(frame, QDialogButtonBox::Cancel), Qt::LeftButton);
            },
            frameSeen);
        ASSERT_TRUE(frameSeen);
        EXPECT_EQ(shownAfterTab, c.Shown);
        EXPECT_TRUE(said.contains(c.Said)) << said.toStdString();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(PageValues(X.Get()), before) << "nothing written";
    }
    // In range: what the box shows is what OK writes.
    bool frameSeen = false;
    WithModalFrame([&] { return X->EditProperties(); },
                   [&](QDialog& frame) {
                       auto* box = frame.findChild<QSpinBox*>("editBorderWidth");
                       TypeIn(box, "12");
                       gui::KeyClick(box, Qt::Key_Return);  // Enter presses OK
                   },
                   frameSeen);
    std::int32_t width = 0;
    X->get_BorderWidth(&width);
    EXPECT_EQ(width, 12);
}

// The formatted SQL of a fresh control is what it is after OK on the layout page left as it
// was shown: the page shows each condition's line-break setting as the control holds it.
TEST_F(ControlPages, AFreshControlFormatsAsAfterOkOnAnUnchangedPage) {
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_ConnectionString, dbtest::SqliteConnectionString()),
              S_OK);
    ASSERT_EQ(X->Connect(), S_OK) << LastErrorDescription();
    const int loads = Sink().Count(DISPID_OnSQLChanged);
    ASSERT_EQ(PutStr(X.Get(), &ITessalyX::put_SQL,
                     "select d.name, count(*) from (select c.name, c.customer_id from customers c "
                     "where c.customer_id > 0 and c.name <> 'x') d where d.customer_id in "
                     "(select o.customer_id from orders o where o.order_id > 1 and o.order_id < "
                     "100) and d.name <> 'y' group by d.name having count(*) > 0 and "
                     "d.name <> 'z'"),
              S_OK)
        << LastErrorDescription();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sink().Count(DISPID_OnSQLChanged) > loads; }, 3000));
    const std::string fresh = Str(&ITessalyX::get_FormattedSQL, X.Get());
    bool frameSeen = false, topShown = false;
    WithModalFrame([&] { return X->EditProperties(); },
                   [&](QDialog& frame) {
                       frame.findChild<QTabWidget*>()->setCurrentIndex(1);
                       QWidget* main = frame.findChild<QWidget*>("MainQueryFormat");
                       topShown = main->findChild<QCheckBox*>("checkNewLineWhereTop")->isChecked();
                       // An unrelated box ticked and unticked: the page is changed, its values are
                       // not.
                       auto* items = main->findChild<QCheckBox*>("checkNewLineAfterSelectItem");
                       for (int i = 0; i < 2; ++i)
                           QTest::mouseClick(items, Qt::LeftButton, {},
                                             QPoint(8, items->height() / 2));
                       QTest::mouseClick(Button(frame, QDialogButtonBox::Ok), Qt::LeftButton);
                   },
                   frameSeen);
    ASSERT_TRUE(frameSeen);
    QApplication::processEvents();
    EXPECT_TRUE(topShown);
    EXPECT_EQ(Str(&ITessalyX::get_FormattedSQL, X.Get()), fresh);
    // Automation reads what the page showed.
    for (auto get : {&ITessalyX::get_SQLFormatMain, &ITessalyX::get_SQLFormatFrom,
                     &ITessalyX::get_SQLFormatExpression}) {
        ComPtr<ISQLBuilderSelectFormat> format;
        ASSERT_EQ((X.Get()->*get)(format.Out()), S_OK);
        TtsyxNewLineAfter where = xnlNone, having = xnlNone;
        format->get_WhereNewLineAfter(&where);
        format->get_HavingNewLineAfter(&having);
        EXPECT_EQ(where, xnlAfterTopmostLogical);
        EXPECT_EQ(having, xnlAfterTopmostLogical);
    }
    // The top-level And breaks the line.
    EXPECT_NE(fresh.find("And\r\n"), std::string::npos) << fresh;
}

// A node caption cleared, or given blanks only, on the page comes back as its default, on the
// tree and through automation.
TEST_F(ControlPages, AnEmptyNodeCaptionFallsBackToItsDefault) {
    bool frameSeen = false;
    WithModalFrame([&] { return X->EditProperties(); },
                   [&](QDialog& frame) {
                       auto* fields = frame.findChild<QLineEdit*>("editTreeFields");
                       QTest::mouseClick(fields, Qt::LeftButton);
                       gui::KeyClick(fields, Qt::Key_A, Qt::ControlModifier);
                       gui::KeyClick(fields, Qt::Key_Delete);
                       TypeIn(frame.findChild<QLineEdit*>("editTreeUnions"), "   ");
                       TypeIn(frame.findChild<QLineEdit*>("editTreeObjects"), "Sources");
                       QTest::mouseClick(Button(frame, QDialogButtonBox::Ok), Qt::LeftButton);
                   },
                   frameSeen);
    ASSERT_TRUE(frameSeen);
    ComPtr<ITessalyTreeOptions> tree;
    ASSERT_EQ(X->get_TreeOptions(tree.Out()), S_OK);
    TBStr fields, unions, objects;
    tree->get_FieldsNodeText(fields.Out());
    tree->get_UnionsNodeText(unions.Out());
    tree->get_FromNodeText(objects.Out());
    EXPECT_EQ(fields.Utf8(), "Expressions");
    EXPECT_EQ(unions.Utf8(), "Union");
    EXPECT_EQ(objects.Utf8(), "Sources");
    // The structure tree's nodes carry those captions.
    QStringList captions;
    for (QTreeWidget* t : Host->Widget()->findChildren<QTreeWidget*>())
        for (QTreeWidgetItemIterator it(t); *it; ++it) captions << (*it)->text(0);
    EXPECT_TRUE(captions.contains("Expressions")) << captions.join(",").toStdString();
    EXPECT_TRUE(captions.contains("Sources")) << captions.join(",").toStdString();
    EXPECT_FALSE(captions.contains("")) << "no unlabelled node";
}
