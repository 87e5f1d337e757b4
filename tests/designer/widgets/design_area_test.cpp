// The design area as a user meets it: datasource windows placed, moved, sized, collapsed and
// closed with the mouse; fields dragged onto fields to make links; links selected, deleted and
// edited; drops from outside the designer. Every scenario ends with the standing check: the
// statement built from the model parses again and SQLite prepares it on the demo database.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include "tests/designer/widgets/design_area_fixture.h"

using namespace designtest;

namespace {

const char* const TwoTables =
    "select * from customers c inner join orders o on c.customer_id = o.customer_id";

// Through the window: moves with the left button held, then the release where the mouse ends.
void MouseDrag(QWidget* w, QPoint from, QPoint delta) {
    const QPoint global = w->mapToGlobal(from);
    QWidget* top = w->window();
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 3; ++i) QTest::mouseMove(top, top->mapFromGlobal(global + delta * i / 3));
    QTest::mouseRelease(top, Qt::LeftButton, {}, top->mapFromGlobal(global + delta));
}

QPoint CaptionPoint(TznQueryBuilderDataSourceControl* w) {
    return QPoint(w->width() / 2 - 10, w->Metrics().FrameHeight + 6);
}

TEST(DesignAreaWindows, NewWindowsArePlacedSideBySide) {
    TDesignArea d;
    d.Load(TwoTables);
    ASSERT_EQ(d.Datasources().size(), 2u);
    ASSERT_NE(d.Win(0), nullptr);
    EXPECT_EQ(d.Win(0)->pos(), QPoint(10, 10));
    // The next column that leaves the links room beside the first window: its field names
    // make it wider than the default, so the column right after it may be too close.
    const int step = d.Control->GetDefaultTableWidth() + 60;
    EXPECT_EQ(d.Win(1)->y(), 10);
    EXPECT_EQ((d.Win(1)->x() - 10) % step, 0);
    EXPECT_GT(d.Win(1)->x(), d.Win(0)->geometry().right() + PlacementGapX);
    EXPECT_LE(d.Win(1)->x() - step, d.Win(0)->geometry().right() + PlacementGapX);
    // Automatic size: the default client width or what the names need, every item's row.
    EXPECT_EQ(d.Win(0)->ClientRect().width(),
              std::max(d.Control->GetDefaultTableWidth(), d.Win(0)->NeededClientWidth()));
    auto* list = d.Win(0)->GetFieldsList();
    EXPECT_EQ(list->count(), 5);  // "*" and four fields
    EXPECT_EQ(list->item(0)->text(), "*");
    EXPECT_GE(d.Win(0)->ClientRect().height(), 5 * list->ItemHeight());
    // The model remembers the automatic size.
    EXPECT_EQ(d.Datasource(1)->Width, d.Win(1)->width());
    EXPECT_EQ(d.Datasource(1)->Height, d.Win(1)->height());
    // The third goes below the first in the narrower of the two columns.
    d.Shot("design_area_two_windows");
}

TEST(DesignAreaWindows, MovingAndSizingSnapToTheGrid) {
    TDesignArea d;
    d.Control->GridSize = 2;
    d.Load(TwoTables);
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    // Dragged by the caption to x = 37: the grid of 2 puts it at 36.
    MouseDrag(w, CaptionPoint(w), QPoint(37 - w->x(), 0));
    EXPECT_EQ(w->pos(), QPoint(36, 10));
    // Far to the left and up: it stops at the content origin.
    MouseDrag(w, CaptionPoint(w), QPoint(-300, -300));
    EXPECT_EQ(w->pos(), QPoint(0, 0));
    // Sized by the right edge by an odd amount: the width keeps it.
    const int before = w->width();
    MouseDrag(w, QPoint(w->width() - 2, w->height() / 2), QPoint(7, 0));
    EXPECT_EQ(w->width(), before + 7);
    EXPECT_EQ(w->x(), 0);
    // Without snapping the place is the mouse's.
    d.Control->SnapToGrid = false;
    MouseDrag(w, CaptionPoint(w), QPoint(41, 13));
    EXPECT_EQ(w->pos(), QPoint(41, 13));
}

TEST(DesignAreaWindows, CollapseAndExpandWithTheButton) {
    TDesignArea d;
    d.Load(TwoTables);
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    const QRect caption = CaptionRect(w->width(), w->Metrics());
    const QPoint collapse = CaptionButtonRect(caption, 1, w->Metrics().ButtonSize).center();
    // Made taller by hand, collapsed, expanded: the earlier height comes back.
    w->SetWindowGeometry(QRect(w->pos(), QSize(w->width(), w->height() + 40)));
    const int tall = w->height();
    QTest::mouseClick(w, Qt::LeftButton, {}, collapse);
    EXPECT_TRUE(w->IsCollapsed());
    EXPECT_EQ(w->height(), w->GetMinHeight());
    d.Shot("design_area_collapsed_window");
    QTest::mouseClick(w, Qt::LeftButton, {}, collapse);
    EXPECT_EQ(w->height(), tall);
    // A window never taller than its minimum is fitted to its items.
    TznQueryBuilderDataSourceControl* other = d.Win(1);
    other->SetWindowGeometry(QRect(other->pos(), QSize(other->width(), other->GetMinHeight())));
    ASSERT_TRUE(other->IsCollapsed());
    const QPoint otherButton =
        CaptionButtonRect(CaptionRect(other->width(), other->Metrics()), 1, 14).center();
    QTest::mouseClick(other, Qt::LeftButton, {}, otherButton);
    const int rows = other->GetFieldsList()->count();
    EXPECT_EQ(other->ClientRect().height(), rows * other->GetFieldsList()->ItemHeight());
}

TEST(DesignAreaWindows, CaptionWithoutIconsAndTheMissingOpenButton) {
    TDesignArea d;
    d.Load(TwoTables);
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    const QRect caption = CaptionRect(w->width(), w->Metrics());
    ASSERT_TRUE(w->IconShown());
    EXPECT_GT(w->CaptionTextRect().left(), caption.left() + 1);
    // A table window has no open button: that part of the caption moves the window.
    const QPoint open = CaptionButtonRect(caption, 2, 14).center();
    EXPECT_EQ(w->HitTest(open), whCaption);
    const QPoint start = w->pos();
    MouseDrag(w, open, QPoint(20, 10));
    EXPECT_EQ(w->pos(), start + QPoint(20, 10));
    // Icons off: the text starts at the caption's left edge and a press there moves it.
    d.Control->SetUseTableIcons(false);
    EXPECT_FALSE(w->IconShown());
    EXPECT_EQ(w->CaptionTextRect().left(), caption.left() + 1);
    const QPoint iconZone = IconZoneRect(caption, 14).center();
    EXPECT_EQ(w->HitTest(iconZone), whCaption);
    const QPoint before = w->pos();
    MouseDrag(w, iconZone, QPoint(10, 0));
    EXPECT_EQ(w->pos(), before + QPoint(10, 0));
    d.Shot("design_area_windows_without_icons");
    // Icons on but nothing to draw: no image list, the kind's index -1 or past the list's
    // end. The text then starts at the edge and the zone is caption.
    d.Control->SetUseTableIcons(true);
    TznAddObjectFormOptions& add = d.Control->GetAddObjectFormOptions();
    struct Case {
        const char* id;
        TznImageList* list;
        int tableIndex;
        bool shown;
    };
    const Case cases[] = {
        {"with-list", &d.KindImages, 0, true},
        {"no-list", nullptr, 0, false},
        {"index-none", &d.KindImages, -1, false},
        {"index-past-end", &d.KindImages, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        add.SetImageListSmall(c.list);
        add.SetImageIndexTables(c.tableIndex);
        EXPECT_EQ(w->IconShown(), c.shown);
        const QRect cap = CaptionRect(w->width(), w->Metrics());
        EXPECT_EQ(w->CaptionTextRect().left(), cap.left() + 1 + (c.shown ? 16 : 0));
        EXPECT_EQ(w->HitTest(IconZoneRect(cap, 14).center()), c.shown ? whSysMenu : whCaption);
    }
}

// The window's rectangle goes to the model when the window goes, so a part that drops and
// re-makes its controls (its tab closed and opened again) shows every window where the user
// left it, in content coordinates even when the view was scrolled.
TEST(DesignAreaWindows, ReMadeWindowsComeBackWhereTheyWere) {
    TDesignArea d(QSize(420, 300));
    d.Load(TwoTables);
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    MouseDrag(w, CaptionPoint(w), QPoint(300, 260));
    w->SetWindowGeometry(QRect(w->pos(), w->size() + QSize(30, 24)));
    const QRect moved = w->geometry();
    d.Settle();
    d.Area()->verticalScrollBar()->setValue(d.Area()->verticalScrollBar()->maximum());
    ASSERT_GT(d.Area()->verticalScrollBar()->value(), 0);
    const QRect other = d.Win(1)->geometry();
    d.From->DestroyControls();
    EXPECT_EQ(d.Win(0), nullptr);
    const TznDatasource* ds = d.Datasource(0);
    EXPECT_EQ(QRect(ds->Left, ds->Top, ds->Width, ds->Height), moved);
    d.From->CreateControls();
    d.Settle();
    ASSERT_NE(d.Win(0), nullptr);
    EXPECT_EQ(d.Win(0)->geometry(), moved);
    EXPECT_EQ(d.Win(1)->geometry(), other);
    EXPECT_EQ(d.Area()->LinkItems().size(), 1u);
}

// An option change re-applies the table look and puts every window back to the default width
// (or what its texts need); the height the user gave stays.
TEST(DesignAreaWindows, OptionChangeResetsTheWidth) {
    TDesignArea d;
    d.Load(TwoTables);
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    w->SetWindowGeometry(QRect(w->pos(), QSize(300, w->height() + 40)));
    const int height = w->height();
    d.Control->SetDefaultTableWidth(150);
    d.Settle();
    EXPECT_EQ(w->ClientRect().width(), 150);
    EXPECT_EQ(w->height(), height);
    EXPECT_EQ(d.Datasource(0)->Width, w->width());
    d.Control->SetDefaultTableWidth(40);
    d.Settle();
    EXPECT_EQ(w->ClientRect().width(), w->NeededClientWidth());
    EXPECT_GE(w->width(), DatasourceMinWidth);
}

// Texts wider than the default width: the window takes the width the caption (icon and
// buttons included) and the longest field need, up to the window's limit of 400, where the
// caption is cut with an ellipsis.
TEST(DesignAreaWindows, WindowsGrowWhereTheirTextsWouldBeCut) {
    TDesignArea d(QSize(1000, 500));
    d.Metadata.Fields["select * from customers customers_with_a_long_alias"] = {
        "customer_id", "name", "email", "referred_by"};
    d.Metadata.Fields["select * from orders o"] = {"order_id", "customer_id",
                                                   "a_rather_long_column_name_for_a_list"};
    d.Metadata.Fields["select * from products p"] = {
        "product_id", "a_column_name_so_long_that_no_window_of_four_hundred_pixels_holds_it"};
    d.Metadata.Fields["select * from categories k"] = {"id", "name"};
    d.Load("select * from customers customers_with_a_long_alias, orders o, products p, "
           "categories k");
    ASSERT_EQ(d.Datasources().size(), 4u);
    const QFontMetrics caption(SmallCaptionFont());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TznQueryBuilderDataSourceControl* w = d.Win(i);
        EXPECT_GT(w->ClientRect().width(), d.Control->GetDefaultTableWidth());
        EXPECT_LE(w->width(), DatasourceMaxWidth);
    }
    // The caption is drawn uncut.
    TznQueryBuilderDataSourceControl* longAlias = d.Win(0);
    EXPECT_GE(longAlias->CaptionTextRect().width(),
              caption.horizontalAdvance("customers_with_a_long_alias"));
    // Every field of the orders window fits its row beside the box.
    TznQueryBuilderDatasourceFieldsList* list = d.Win(1)->GetFieldsList();
    const QFontMetrics rows(list->font());
    for (int r = 0; r < list->count(); ++r) {
        const QRect box = FieldCheckBoxRect(list->visualItemRect(list->item(r)));
        EXPECT_LE(box.right() + 5 + rows.horizontalAdvance(list->item(r)->text()),
                  list->viewport()->width())
            << list->item(r)->text().toStdString();
    }
    // Past the limit the window stops at 400.
    EXPECT_EQ(d.Win(2)->width(), DatasourceMaxWidth);
    // A longer alias widens the window so its caption stays whole; a shorter one leaves it.
    TznQueryBuilderDataSourceControl* k = d.Win(3);
    const int before = k->width();
    d.Datasource(3)->SetAlias("categories_by_their_names");
    d.Settle();
    EXPECT_GT(k->width(), before);
    EXPECT_GE(k->CaptionTextRect().width(),
              caption.horizontalAdvance("categories_by_their_names"));
    const int wide = k->width();
    d.Datasource(3)->SetAlias("k");
    d.Settle();
    EXPECT_EQ(k->width(), wide);
    k->SetWindowGeometry(QRect(k->pos(), QSize(before, k->height())));
    // Short texts keep the default width.
    EXPECT_EQ(d.Win(3)->ClientRect().width(), d.Control->GetDefaultTableWidth());
    // Automatic placement keeps the wider windows from covering each other.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            EXPECT_FALSE(d.Win(i)->geometry().intersects(d.Win(j)->geometry())) << i << " " << j;
    d.Shot("design_area_wide_texts");
}

}  // namespace

namespace {

TEST(DesignAreaWindows, CaptionButtonsFollowTheMouse) {
    TDesignArea d;
    d.Load(TwoTables);
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    const QRect caption = CaptionRect(w->width(), w->Metrics());
    const QPoint close = CaptionButtonRect(caption, 0, 14).center();
    QTest::mouseMove(w, close);
    EXPECT_EQ(w->HotHit(), whClose);
    QTest::mousePress(w, Qt::LeftButton, {}, close);
    EXPECT_EQ(w->PushedHit(), whClose);
    d.Shot("design_area_close_button_pushed");
    // Released away from the button: nothing closes.
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(w->width() / 2, 60));
    d.Settle();
    EXPECT_EQ(d.Datasources().size(), 2u);
    EXPECT_EQ(w->PushedHit(), 0);
}

TEST(DesignAreaWindows, WindowMenuAndDialogs) {
    TDesignArea d;
    d.Load(TwoTables);
    std::vector<std::pair<TznPropertiesDialogKind, TznQueryBuilderControlOwner*>> asked;
    d.Control->GetServices().FormMaker = [&](TznPropertiesDialogKind kind,
                                             TznQueryBuilderControlOwner& object) {
        asked.push_back({kind, &object});
        return std::unique_ptr<TznQBPropertiesForm>();
    };
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    // A double click in the caption, on the icon and in the list edits the datasource.
    const QRect caption = CaptionRect(w->width(), w->Metrics());
    QTest::mouseDClick(w, Qt::LeftButton, {}, CaptionPoint(w));
    QTest::mouseDClick(w, Qt::LeftButton, {}, IconZoneRect(caption, 14).center());
    QTest::mouseDClick(w->GetFieldsList()->viewport(), Qt::LeftButton, {}, QPoint(50, 5));
    ASSERT_EQ(asked.size(), 3u);
    for (const auto& a : asked) {
        EXPECT_EQ(a.first, TznPropertiesDialogKind::DatasourceProperties);
        EXPECT_EQ(a.second, d.Datasource(0));
    }
    // A left release on the icon opens the window's menu.
    // once no second click has come within the double-click interval.
    QTest::mouseClick(w, Qt::LeftButton, {}, IconZoneRect(caption, 14).center());
    d.Settle();
    EXPECT_EQ(d.Control->GetServices().GetLastMenu(), nullptr);
    QTRY_VERIFY(d.Control->GetServices().GetLastMenu() != nullptr);
    QMenu* menu = d.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) captions << a->text();
    EXPECT_EQ(captions.mid(0, 3), (QStringList{"Remove", "Edit...", "Autofit Object Height"}));
    EXPECT_EQ(menu->defaultAction()->text(), "Edit...");
    // Autofit Object Height brings a hand-sized window back to its items.
    const int fitted = w->height();
    w->SetWindowGeometry(QRect(w->pos(), QSize(w->width(), fitted + 60)));
    menu->actions()[2]->trigger();
    EXPECT_EQ(w->height(), fitted);
    menu->close();
    // A right click in the caption opens it too; Remove frees the datasource.
    QTest::mouseClick(w, Qt::RightButton, {}, CaptionPoint(w));
    d.Settle();
    menu = d.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    d.Settle();
    EXPECT_EQ(d.Datasources().size(), 1u);
    EXPECT_EQ(d.LinkCount(), 0);
}

TEST(DesignAreaWindows, LinkLabelOpensItsTarget) {
    TDesignArea d;
    d.Load("select * from customers c");
    std::vector<QString> opened;
    SetUrlOpener([&](const QString& url) { opened.push_back(url); });
    QLabel* label = d.Area()->GetLinkLabel();
    EXPECT_EQ(label->text(), LinkLabelText());
    EXPECT_EQ(label->x(), 5);
    EXPECT_EQ(label->geometry().bottom() + 1, d.Area()->viewport()->geometry().bottom() + 1 - 5);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(label->font().bold() && label->font().underline());
    QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
    SetUrlOpener(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], LinkLabelTarget());
    // The label keeps its corner when the area is resized.
    d.Window.resize(d.Window.width(), d.Window.height() - 100);
    d.Settle();
    EXPECT_EQ(label->geometry().bottom() + 1, d.Area()->viewport()->geometry().bottom() + 1 - 5);
}

}  // namespace
