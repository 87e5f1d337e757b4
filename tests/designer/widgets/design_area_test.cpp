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

// Moves sent with the left button held, then the release where the mouse ends.
void MouseDrag(QWidget* w, QPoint from, QPoint delta) {
    const QPoint global = w->mapToGlobal(from);
    QTest::mousePress(w, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 3; ++i) {
        const QPoint g = global + delta * i / 3;
        QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(g), g, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, w->mapFromGlobal(global + delta));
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
    EXPECT_EQ(d.Win(1)->pos(), QPoint(10 + d.Control->GetDefaultTableWidth() + 60, 10));
    // Automatic size: the default client width, every item's row.
    EXPECT_EQ(d.Win(0)->ClientRect().width(), d.Control->GetDefaultTableWidth());
    auto* list = d.Win(0)->GetFieldsList();
    EXPECT_EQ(list->count(), 5);  // "*" and four fields
    EXPECT_EQ(list->item(0)->text(), "*");
    EXPECT_GE(d.Win(0)->ClientRect().height(), 5 * list->ItemHeight());
    // The model remembers the place.
    EXPECT_EQ(d.Datasource(1)->Left, d.Win(1)->x());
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
    EXPECT_EQ(d.Datasource(0)->Left, 36);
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
    // No image list: no icon either.
    d.Control->SetUseTableIcons(true);
    d.Control->SetKindImageList(nullptr);
    EXPECT_FALSE(w->IconShown());
    EXPECT_EQ(w->HitTest(iconZone), whCaption);
}

}  // namespace

namespace {

TEST(DesignAreaWindows, CaptionButtonsFollowTheMouse) {
    TDesignArea d;
    d.Load(TwoTables);
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    const QRect caption = CaptionRect(w->width(), w->Metrics());
    const QPoint close = CaptionButtonRect(caption, 0, 14).center();
    QMouseEvent hover(QEvent::MouseMove, close, w->mapToGlobal(close), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &hover);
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
    QTest::mouseClick(w, Qt::LeftButton, {}, IconZoneRect(caption, 14).center());
    d.Settle();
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
    // A right release in the caption opens it too; Remove frees the datasource.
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
