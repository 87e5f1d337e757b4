// The property pages on the real control, created by registration through the container:
// the pages it lists, EditProperties and verb 0 with and without a host frame, the modal
// platform frame driven by mouse and keys, and the formatted SQL after each tab's apply.
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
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
