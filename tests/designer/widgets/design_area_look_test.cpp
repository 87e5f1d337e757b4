// What the design area shows and what a user's check box toggles send on: the field list's
// checks (a user's toggle goes to the select list, the model's setting does not), the link
// styles with focused and unfocused links, outer joins and cardinality marks, and windows of
// each look (icons on and off, collapsed, derived table) in screenshots to look at.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <cctype>
#include <cstdlib>

#include "designer/widgets/znQBColors.h"
#include "gui_input.h"
#include "tests/designer/widgets/design_area_fixture.h"

using namespace designtest;

namespace {

struct TCheck {
    TznDatasource* Datasource;
    std::string Field;
    bool Checked;
};

// Records the toggles that reach the select list while it lives.
struct TCheckRecorder {
    std::vector<TCheck> Calls;
    TCheckRecorder() {
        SetFieldCheckHandler([this](TznDatasource& d, const std::string& field, bool checked) {
            Calls.push_back({&d, field, checked});
        });
    }
    ~TCheckRecorder() { SetFieldCheckHandler(nullptr); }
};

// Where a user clicks to toggle an item's box.
QPoint CheckBoxPoint(TznQueryBuilderDatasourceFieldsList* list, int row) {
    return FieldCheckBoxRect(list->visualItemRect(list->item(row))).center();
}

TEST(DesignAreaFieldChecks, UserTogglesReachTheSelectListModelChecksDoNot) {
    TDesignArea d;
    TCheckRecorder record;
    d.Load("select * from customers c");
    auto* list = d.Win(0)->GetFieldsList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(list, 2));
    ASSERT_EQ(record.Calls.size(), 1u);
    EXPECT_EQ(record.Calls[0].Datasource, d.Datasource(0));
    EXPECT_EQ(record.Calls[0].Field, "name");
    EXPECT_TRUE(record.Calls[0].Checked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    // "*" stands for all columns: an empty field name.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(list, 0));
    ASSERT_EQ(record.Calls.size(), 2u);
    EXPECT_EQ(record.Calls[1].Field, "");
    // Space on the current item toggles it back.
    list->setCurrentRow(2);
    gui::KeyClick(list, Qt::Key_Space);
    ASSERT_EQ(record.Calls.size(), 3u);
    EXPECT_EQ(record.Calls[2].Field, "name");
    EXPECT_FALSE(record.Calls[2].Checked);
    // The model's own setting never runs the user's toggle.
    d.Win(0)->SetItemChecked(3, true);
    EXPECT_EQ(list->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(record.Calls.size(), 3u);
    // While a parsed text waits for its load, a press does nothing.
    d.Control->SetSQL("select 1 from customers");
    ASSERT_TRUE(d.Control->HasPendingSQL());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(list, 4));
    EXPECT_EQ(list->item(4)->checkState(), Qt::Unchecked);
    EXPECT_EQ(record.Calls.size(), 3u);
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

TEST(DesignAreaFieldChecks, ChecksEditTheSelectList) {
    TDesignArea d;
    d.LoadWithSelectList("select c.email from customers c");
    auto* list = d.Win(0)->GetFieldsList();
    // The select list's marks: email is output.
    EXPECT_EQ(list->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Unchecked);
    // Checking name adds an output row: the statement selects it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(list, 2));
    d.Settle();
    EXPECT_NE(Upper(d.SQL()).find("C.NAME"), std::string::npos) << d.SQL();
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    // Unchecking takes it away again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(list, 2));
    d.Settle();
    EXPECT_EQ(Upper(d.SQL()).find("C.NAME"), std::string::npos) << d.SQL();
    // "*" adds the all-columns row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CheckBoxPoint(list, 0));
    d.Settle();
    EXPECT_NE(Upper(d.SQL()).find("C.*"), std::string::npos) << d.SQL();
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    d.Shot("design_area_checked_fields");
}

TEST(DesignAreaFieldChecks, RowRectanglesForLinkEnds) {
    TDesignArea d;
    d.Load("select * from customers c");
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    auto* list = w->GetFieldsList();
    const QRect row = list->visualItemRect(list->item(2));
    const int frame = w->Metrics().FrameWidth;
    const int width = w->ClientRect().width();
    // Case is ignored, as the dialect compares unquoted names.
    EXPECT_EQ(w->GetFieldRect("NAME", false), (TznEdgeRect{0, row.top(), width, row.bottom() + 1}));
    EXPECT_EQ(w->GetFieldRect("name", true),
              (TznEdgeRect{-frame, row.top(), width + frame, row.bottom() + 1}));
    EXPECT_EQ(w->GetFieldRect("", false),
              (TznEdgeRect{0, -w->Metrics().SmallCaptionHeight, width, 0}));
    EXPECT_EQ(w->GetFieldRect("nothing", true), TznEdgeRect{});
}

TEST(DesignAreaLook, LinkStylesFocusedAndNot) {
    TDesignArea d;
    d.Metadata.Relations = {{"customers", "orders", {"customer_id"}, {"customer_id"}}};
    d.Load(
        "select * from customers c left outer join orders o on c.customer_id = o.customer_id "
        "inner join products p on o.order_id = p.product_id "
        "full outer join categories k on k.category_id = p.category_id");
    ASSERT_EQ(d.LinkCount(), 3);
    // Spread the windows so every line has room; they keep their fitted sizes.
    const QPoint places[] = {{20, 20}, {230, 150}, {430, 20}, {640, 200}};
    for (int i = 0; i < 4; ++i)
        d.Win(i)->SetWindowGeometry(QRect(places[i], d.Win(i)->size()));
    TznLink* outer = d.Link(0);
    ASSERT_TRUE(outer->LeftAllRows || outer->RightAllRows) << "a left outer join keeps all rows";
    struct {
        const char* Name;
        TznMarkStyle Marks;
    } styles[] = {
        {"TznQueryBuilderLinkPainterSimple", msAccess},
        {"TznQueryBuilderLinkPainterMSSQL", msAccess},
        {"TznQueryBuilderLinkPainterAccess", msAccess},
        {"TznQueryBuilderLinkPainterAccess", msEnterpriseManager},
    };
    TznQueryBuilderLinkControl* item = TDesignArea::ItemOf(outer);
    ASSERT_NE(item, nullptr);
    for (const auto& s : styles) {
        d.Control->SetLinkPainterClassName(s.Name);
        if (auto* access =
                dynamic_cast<TznQueryBuilderLinkPainterAccess*>(d.Control->GetLinkPainter()))
            access->SetMarkStyle(s.Marks);
        for (bool focused : {false, true}) {
            d.Area()->SetSelectedControl(focused ? item : nullptr);
            const QString name = QString("design_area_links_%1_%2_%3")
                                     .arg(QString(s.Name).mid(26))
                                     .arg(int(s.Marks))
                                     .arg(focused ? "focused" : "plain");
            const QImage shot = d.Shot(name);
            // Each style draws the line: the stub of the first link is dark.
            const QImage content = d.ContentImage();
            const TznLinkLayout& l = item->GetLayout();
            const QPoint stub = l.Place.Bounds.topLeft() + (l.Points[0] + l.Points[1]) / 2;
            EXPECT_LT(qGray(PixelAt(content, stub.x(), stub.y())), 120) << name.toStdString();
        }
    }
}

// A derived table's window follows what its query gives: a change of the sub-query lists the
// columns it selects now and fits the window to them; a reload of a table's fields does the
// same for a table window, keeping its marks.
TEST(DesignAreaFieldChecks, WindowsFollowTheirSourcesColumns) {
    TDesignArea d;
    const std::string derivedKey =
        "select * from (Select o.order_id, o.customer_id From orders o) q";
    d.Metadata.Fields[derivedKey] = {"order_id", "customer_id"};
    d.LoadWithSelectList(
        "select c.name from customers c inner join (select o.order_id, o.customer_id from "
        "orders o) q on c.customer_id = q.customer_id");
    auto* query = dynamic_cast<TznDataSourceQuery*>(d.Datasource(1));
    ASSERT_NE(query, nullptr);
    TznQueryBuilderDataSourceControl* derived = d.Win(1);
    ASSERT_EQ(derived->GetFieldsList()->count(), 3);
    d.Metadata.Fields[derivedKey] = {"order_id", "customer_id", "ordered_on"};
    query->Changed();
    d.Settle();
    auto* list = derived->GetFieldsList();
    ASSERT_EQ(list->count(), 4);
    EXPECT_EQ(list->item(3)->text(), "ordered_on");
    EXPECT_EQ(derived->ClientRect().height(), 4 * list->ItemHeight()) << "fitted to the rows";
    // A table's fields loaded again: the list is rebuilt and c.name keeps its mark.
    d.Metadata.Fields["select * from customers c"] = {"customer_id", "name", "email", "phone"};
    d.Datasource(0)->LoadFieldList();
    auto* customers = d.Win(0)->GetFieldsList();
    ASSERT_EQ(customers->count(), 5);
    EXPECT_EQ(customers->item(4)->text(), "phone");
    EXPECT_EQ(customers->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(customers->item(1)->checkState(), Qt::Unchecked);
}

TEST(DesignAreaLook, WindowsOfEachKind) {
    TDesignArea d;
    d.Metadata.Fields["select * from (Select o.order_id, o.customer_id From orders o) q"] = {
        "order_id", "customer_id"};
    d.Load(
        "select * from customers c inner join (select o.order_id, o.customer_id from "
        "orders o) q on c.customer_id = q.customer_id inner join products p on "
        "p.product_id = q.order_id");
    ASSERT_EQ(d.Datasources().size(), 3u);
    TznQueryBuilderDataSourceControl* derived = d.Win(1);
    ASSERT_TRUE(derived->IsDerivedTable());
    EXPECT_EQ(
        derived->HitTest(
            CaptionButtonRect(CaptionRect(derived->width(), derived->Metrics()), 2, 14).center()),
        whMaxButton);
    // The third collapsed.
    TznQueryBuilderDataSourceControl* collapsed = d.Win(2);
    collapsed->CollapseOrExpand();
    ASSERT_TRUE(collapsed->IsCollapsed());
    d.Area()->SetSelectedControl(d.Win(0));
    d.Shot("design_area_windows_with_icons");
    // Each kind's picture from the options' small list: tables index 0, derived tables 3.
    auto iconColour = [](TznQueryBuilderDataSourceControl* w) {
        const QImage image = w->grab().toImage();
        const TznDesignMetrics& m = w->Metrics();
        return QColor(image.pixel(m.FrameWidth + 8, m.FrameHeight + 8));
    };
    EXPECT_EQ(iconColour(d.Win(0)), QColor(Qt::darkBlue));
    EXPECT_EQ(iconColour(derived), QColor(Qt::darkMagenta));
    d.Control->GetAddObjectFormOptions().SetImageIndexQueries(2);
    derived->RepaintFrame();
    EXPECT_EQ(iconColour(derived), QColor(200, 110, 0)) << "the index is read when painting";
    d.Control->GetAddObjectFormOptions().SetImageIndexQueries(3);
    d.Control->SetUseTableIcons(false);
    d.Shot("design_area_windows_no_icons");
    d.Control->SetUseTableIcons(true);
    // The open button of the derived table shows its tab.
    auto* query = dynamic_cast<TznDataSourceQuery*>(d.Datasource(1));
    ASSERT_NE(query, nullptr);
    ASSERT_NE(query->GetSubQuery(), nullptr);
    const QPoint open =
        CaptionButtonRect(CaptionRect(derived->width(), derived->Metrics()), 2, 14).center();
    QTest::mouseClick(derived, Qt::LeftButton, {}, open);
    d.Settle();
    EXPECT_EQ(d.Control->GetActiveSubQuery(), query->GetSubQuery());
    d.Control->SetActiveSubQuery(d.Control->GetMainQuery());
}

// The table colour fills a field list behind its rows and below the last one, on a light
// colour and on a dark one: the list paints that background itself.
TEST(DesignAreaLook, FieldListsAreFilledWithTheTableColour) {
    TDesignArea d;
    d.Load("select * from categories k, orders o");
    for (const TColor colour : {TColor::FromRGB(255, 240, 150), TColor::FromRGB(20, 40, 90)}) {
        d.Control->SetTableColor(colour);
        for (int i = 0; i < 2; ++i) {
            TznQueryBuilderDataSourceControl* w = d.Win(i);
            w->resize(w->width(), w->height() + 40);
        }
        d.Settle();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            TznQueryBuilderDataSourceControl* w = d.Win(i);
            QWidget* rows = w->GetFieldsList()->viewport();
            const QImage image = w->grab().toImage().scaled(w->size());
            const QPoint below = rows->mapTo(w, QPoint(4, rows->height() - 4));
            const QPoint besideFirst = rows->mapTo(w, QPoint(1, 2));
            EXPECT_EQ(QColor(image.pixel(below)), QColor(ResolveColor(colour)));
            EXPECT_EQ(QColor(image.pixel(besideFirst)), QColor(ResolveColor(colour)));
        }
    }
}

// A field list gets its rows and shows without leaving a zero-delay timer of its own
// waiting, alone or as a load makes windows (looked at before the event loop turns): the
// thread keeps its timers in one list that each stop of a timer searches, and with a timer
// waiting for every window a load of n windows took n² steps to make them and to fire the
// timers afterwards.
TEST(DesignAreaFieldLists, RowsAndShowingLeaveNoTimerWaiting) {
    auto waiting = [](QObject* list) {
        int count = 0;
        for (const auto& timer : QAbstractEventDispatcher::instance()->registeredTimers(list))
            if (timer.interval == 0) ++count;
        return count;
    };
    {
        TznQueryBuilderDatasourceFieldsList list(nullptr);
        list.SetFieldNames({"id", "name"}, true);
        ASSERT_EQ(list.count(), 3);
        EXPECT_EQ(waiting(&list), 0) << "rows given to a list not shown yet";
        list.show();
        EXPECT_EQ(waiting(&list), 0) << "the list shown";
        EXPECT_EQ(list.FieldNameAt(2), "name");
        EXPECT_EQ(list.item(2)->checkState(), Qt::Unchecked);
    }
    TDesignArea d(QSize(900, 640), false);
    d.Control->SetSQL(
        "select * from customers c inner join orders o on o.customer_id = c.customer_id "
        "inner join products p on p.product_id = o.order_id");
    d.Control->LoadPendingSQL();
    const auto lists = d.Window.findChildren<TznQueryBuilderDatasourceFieldsList*>();
    ASSERT_EQ(lists.size(), 3);
    for (TznQueryBuilderDatasourceFieldsList* list : lists) {
        EXPECT_TRUE(list->isVisible());
        EXPECT_GT(list->count(), 3);
        EXPECT_EQ(waiting(list), 0);
    }
}

}  // namespace

namespace {

// A dark palette as a desktop's dark theme gives one.
QPalette DarkPalette() {
    QPalette p;
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, QColor(53, 53, 53)},      {QPalette::WindowText, QColor(220, 220, 220)},
        {QPalette::Base, QColor(35, 35, 35)},        {QPalette::Text, QColor(220, 220, 220)},
        {QPalette::Button, QColor(60, 60, 60)},      {QPalette::ButtonText, QColor(220, 220, 220)},
        {QPalette::Highlight, QColor(42, 130, 218)}, {QPalette::HighlightedText, QColor(20, 20, 20)},
        {QPalette::Light, QColor(90, 90, 90)},       {QPalette::Midlight, QColor(75, 75, 75)},
        {QPalette::Mid, QColor(40, 40, 40)},         {QPalette::Dark, QColor(25, 25, 25)},
        {QPalette::Shadow, QColor(10, 10, 10)},      {QPalette::BrightText, QColor(255, 80, 80)},
    };
    for (const auto& [role, colour] : roles) p.setColor(role, colour);
    return p;
}

}  // namespace

// The captions are drawn in the palette's colours: on a light and on a dark palette each band
// is the palette's own (the inactive one dark on the dark palette), and the caption text
// stands out on every part of its band.
TEST(DesignAreaLook, CaptionColoursFollowThePaletteAndStayLegible) {
    const struct {
        const char* id;
        QPalette palette;
        bool dark;
    } palettes[] = {{"light", QApplication::style()->standardPalette(), false},
                    {"dark", DarkPalette(), true}};
    for (const auto& c : palettes) {
        SCOPED_TRACE(c.id);
        // The whole application on the palette, as a desktop's theme sets it.
        struct TPaletteScope {
            QPalette Before = QApplication::palette();
            explicit TPaletteScope(const QPalette& p) { QApplication::setPalette(p); }
            ~TPaletteScope() { QApplication::setPalette(Before); }
        } scope(c.palette);
        TDesignArea d;
        d.Load("select * from customers c, orders o");
        d.Area()->SetSelectedControl(d.Win(0));
        d.Settle();
        for (const bool active : {true, false}) {
            const TznCaptionColors colors = CaptionColors(c.palette, active);
            EXPECT_GE(ContrastRatio(colors.Text, colors.Band), 4.5) << active;
            EXPECT_GE(ContrastRatio(colors.Text, colors.BandEnd), 4.5) << active;
            EXPECT_EQ(colors.Band, c.palette.color(active ? QPalette::Highlight : QPalette::Mid));
            // What is painted: the top row of the caption band, left and right of its middle.
            TznQueryBuilderDataSourceControl* w = d.Win(active ? 0 : 1);
            const QImage image = w->grab().toImage().scaled(w->size());
            const QRect caption = CaptionRect(w->width(), w->Metrics());
            const QColor left(image.pixel(caption.left() + caption.width() / 4, caption.top()));
            const QColor right(image.pixel(caption.left() + caption.width() * 3 / 4, caption.top()));
            auto near = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <= 30;
            };
            const QColor band1 = colors.Band, band2 = colors.BandEnd;
            auto at = [&](double t) {
                return QColor(int(band1.red() + (band2.red() - band1.red()) * t),
                              int(band1.green() + (band2.green() - band1.green()) * t),
                              int(band1.blue() + (band2.blue() - band1.blue()) * t));
            };
            EXPECT_TRUE(near(left, at(0.25))) << active << " " << left.name().toStdString();
            EXPECT_TRUE(near(right, at(0.75))) << active << " " << right.name().toStdString();
            if (c.dark && !active) {
                EXPECT_LT(left.lightness(), 128) << "a light inactive band on a dark palette";
            }
        }
        d.Shot(QStringLiteral("caption_colours_") + c.id);
    }
}
