// Links in the design area as a user makes and handles them: a field dragged onto a field of
// another window, the line drawn between the rows, selection by a press near the line, Delete
// with and without modifiers, the link menu and dialog; and windows removed with their links.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "designer/widgets/znLinkProps.h"
#include "gui_input.h"
#include "tests/designer/widgets/design_area_fixture.h"

using namespace designtest;

namespace {

const char* const TwoTablesLinked =
    "select * from customers c inner join orders o on c.customer_id = o.customer_id";

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// The stub of a link's left end, in content coordinates: from the window edge 16 pixels out.
QPoint LeftStubMiddle(TznQueryBuilderLinkControl* item) {
    const TznLinkLayout& l = item->GetLayout();
    return l.Place.Bounds.topLeft() + (l.Points[0] + l.Points[1]) / 2;
}

struct TLinked : TDesignArea {
    TznLink* Made = nullptr;
    // Two windows without a link, then c.customer_id dragged onto o.customer_id.
    void MakeLink() {
        Load("select * from customers c, orders o");
        ASSERT_EQ(LinkCount(), 0);
        auto* from = Win(0)->GetFieldsList();
        auto* to = Win(1)->GetFieldsList();
        DragBetween(from->viewport(), RowCenter(from, 1), to->viewport(), RowCenter(to, 2));
        Settle();
        ASSERT_EQ(LinkCount(), 1) << "the drop made no link";
        Made = Link(0);
    }
};

TEST(DesignAreaLinks, DraggingAFieldOntoAFieldMakesAJoin) {
    TLinked d;
    d.MakeLink();
    EXPECT_EQ(d.Made->GetLeftFieldName(), "customer_id");
    EXPECT_EQ(d.Made->GetRightFieldName(), "customer_id");
    const std::string sql = Upper(d.SQL());
    EXPECT_NE(sql.find("JOIN"), std::string::npos) << sql;
    EXPECT_NE(sql.find(" ON C.CUSTOMER_ID = O.CUSTOMER_ID"), std::string::npos) << sql;
    // The line runs between the two rows: dark pixels on the stub leaving the left window.
    TznQueryBuilderLinkControl* item = TDesignArea::ItemOf(d.Made);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->IsLaidOut());
    const QImage content = d.ContentImage();
    const QPoint stub = LeftStubMiddle(item);
    EXPECT_LT(qGray(PixelAt(content, stub.x(), stub.y())), 100);
    EXPECT_GT(qGray(PixelAt(content, stub.x(), stub.y() - 6)), 150) << "only the line is dark";
    // The stub is at the row's height.
    const TznEdgeRect row = d.Win(0)->GetFieldRect("customer_id", true);
    EXPECT_EQ(stub.y(), d.Win(0)->y() + d.Win(0)->ClientRect().top() + (row.Top + row.Bottom) / 2);
    d.Shot("design_area_link_made_by_drag");
}

TEST(DesignAreaLinks, DropsAndDragsThatMakeNothing) {
    struct {
        const char* Id;
        int FromRow;  // -1: below the last item
        int ToRow;    // -1: below the last item
    } cases[] = {
        {"onto-star", 1, 0},
        {"onto-empty-space", 1, -1},
        {"from-star", 0, 2},
        {"from-below-last-item", -1, 2},
    };
    for (const auto& c : cases) {
        TDesignArea d;
        d.Load("select * from customers c, orders o");
        auto* from = d.Win(0)->GetFieldsList();
        auto* to = d.Win(1)->GetFieldsList();
        // Room below the items of both lists.
        d.Win(0)->SetWindowGeometry(QRect(d.Win(0)->pos(), QSize(d.Win(0)->width(), 200)));
        d.Win(1)->SetWindowGeometry(QRect(d.Win(1)->pos(), QSize(d.Win(1)->width(), 200)));
        auto point = [](TznQueryBuilderDatasourceFieldsList* list, int row) {
            return row >= 0 ? RowCenter(list, row) : QPoint(20, list->viewport()->height() - 10);
        };
        DragBetween(from->viewport(), point(from, c.FromRow), to->viewport(), point(to, c.ToRow));
        d.Settle();
        EXPECT_EQ(d.LinkCount(), 0) << c.Id;
        EXPECT_TRUE(d.Errors.empty()) << c.Id;
    }
}

TEST(DesignAreaLinks, APressNearTheLineSelectsItAndDeleteRemovesIt) {
    TLinked d;
    d.MakeLink();
    TznQueryBuilderLinkControl* item = TDesignArea::ItemOf(d.Made);
    const QPoint stub = LeftStubMiddle(item);
    // 7 pixels from the horizontal stretch: the area, not the link.
    QTest::mouseClick(d.Content(), Qt::LeftButton, {}, stub + QPoint(0, 7));
    EXPECT_NE(d.Area()->SelectedControl(), item);
    EXPECT_TRUE(d.Area()->hasFocus()) << "a press focuses the area";
    QTest::mouseClick(d.Content(), Qt::LeftButton, {}, stub + QPoint(0, 6));
    EXPECT_EQ(d.Area()->SelectedControl(), item);
    EXPECT_TRUE(item->IsFocused());
    // Selecting a window moves the selection off the link.
    QTest::mouseClick(d.Win(1)->GetFieldsList()->viewport(), Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(d.Area()->SelectedControl(), d.Win(1));
    QTest::mouseClick(d.Content(), Qt::LeftButton, {}, stub);
    ASSERT_EQ(d.Area()->SelectedControl(), item);
    // Delete with Ctrl or Shift does nothing; plain Delete frees the link.
    gui::KeyClick(d.Area(), Qt::Key_Delete, Qt::ControlModifier);
    gui::KeyClick(d.Area(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(d.LinkCount(), 1);
    gui::KeyClick(d.Area(), Qt::Key_Delete);
    d.Settle();
    EXPECT_EQ(d.LinkCount(), 0);
    EXPECT_EQ(d.Area()->SelectedControl(), nullptr) << "the gone link is no longer selected";
    EXPECT_TRUE(d.Area()->LinkItems().empty());
    EXPECT_EQ(Upper(d.SQL()).find(" ON "), std::string::npos);
}

TEST(DesignAreaLinks, LinkMenuAndDialog) {
    TLinked d;
    d.MakeLink();
    std::vector<TznPropertiesDialogKind> asked;
    d.Control->GetServices().FormMaker = [&](TznPropertiesDialogKind kind,
                                             TznQueryBuilderControlOwner& object) {
        EXPECT_EQ(&object, d.Made);
        asked.push_back(kind);
        return std::unique_ptr<TznQBPropertiesForm>();
    };
    TznQueryBuilderLinkControl* item = TDesignArea::ItemOf(d.Made);
    const QPoint stub = LeftStubMiddle(item);
    // A double click on the line asks for the link's dialog.
    QTest::mouseDClick(d.Content(), Qt::LeftButton, {}, stub);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], TznPropertiesDialogKind::LinkProperties);
    // The context menu: "Remove", "Edit..." (default), then the closing items.
    gui::RightClick(d.Content(), stub);
    d.Settle();
    QMenu* menu = d.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "Remove");
    EXPECT_EQ(actions[1]->text(), "Edit...");
    EXPECT_EQ(menu->defaultAction(), actions[1]);
    actions[1]->trigger();
    EXPECT_EQ(asked.size(), 2u);
    menu->close();
    // Remove frees the link.
    gui::RightClick(d.Content(), stub);
    d.Settle();
    menu = d.Control->GetServices().GetLastMenu();
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
    d.Settle();
    EXPECT_EQ(d.LinkCount(), 0);
    // Away from any line the menu is the union part's.
    const int before = d.Part->MenusAsked;
    gui::RightClick(d.Content(), QPoint(500, 400));
    EXPECT_EQ(d.Part->MenusAsked, before + 1);
}

TEST(DesignAreaLinks, ClosingAWindowRemovesItsDatasourceAndLinks) {
    // The close button, and Delete in the field list of the selected window.
    for (bool byKey : {false, true}) {
        TDesignArea d;
        d.Load(
            "select * from customers c inner join orders o on c.customer_id = o.customer_id "
            "inner join products p on p.product_id = o.order_id");
        ASSERT_EQ(d.LinkCount(), 2);
        TznQueryBuilderDataSourceControl* w = d.Win(1);
        QPointer<TznQueryBuilderDataSourceControl> watch(w);
        if (byKey) {
            auto* list = w->GetFieldsList();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              RowCenter(list, 1) + QPoint(30, 0));
            ASSERT_EQ(d.Area()->SelectedControl(), w);
            gui::KeyClick(list, Qt::Key_Delete, Qt::ShiftModifier);
            d.Settle();
            ASSERT_EQ(d.Datasources().size(), 3u) << "Shift+Delete removes nothing";
            gui::KeyClick(list, Qt::Key_Delete);
        } else {
            const QRect caption = CaptionRect(w->width(), w->Metrics());
            QTest::mouseClick(w, Qt::LeftButton, {}, CaptionButtonRect(caption, 0, 14).center());
        }
        // The release is deferred to the event loop, which QTest runs after each event.
        d.Settle();
        EXPECT_TRUE(watch.isNull()) << byKey;
        ASSERT_EQ(d.Datasources().size(), 2u) << byKey;
        EXPECT_EQ(d.LinkCount(), 0) << byKey;
        EXPECT_TRUE(d.Area()->LinkItems().empty()) << byKey;
        EXPECT_EQ(Upper(d.SQL()).find("ORDERS"), std::string::npos) << byKey;
    }
}

TEST(DesignAreaLinks, QueuedReleaseAfterTheDatasourceWentElsewhere) {
    TDesignArea d;
    d.Load("select * from customers c inner join orders o on c.customer_id = o.customer_id");
    TznQueryBuilderDataSourceControl* w = d.Win(0);
    TznDatasource* first = d.Datasource(0);
    // A deferred load that frees the datasource is queued before the release...
    d.Control->GetServices().PostDeferred([first] { first->Free(); });
    w->DeferredRelease();
    w->DeferredRelease();
    d.Settle();
    EXPECT_EQ(d.Datasources().size(), 1u);
    EXPECT_TRUE(d.Errors.empty());
    // ...and after it: the release frees, the queued work finds nothing left to free.
    TznDatasource* second = d.Datasource(0);
    const std::uint64_t id = d.Control->ObjectId(second);
    d.Win(0)->DeferredRelease();
    d.Control->GetServices().PostDeferred([&d, id] {
        if (TznQueryBuilderControlOwner* o = d.Control->ObjectById(id)) o->Free();
    });
    d.Settle();
    EXPECT_TRUE(d.Datasources().empty());
    EXPECT_TRUE(d.Errors.empty());
    d.From->Free();
    d.From = nullptr;
}

TEST(DesignAreaLinks, ReleaseQueuedBesideTheControlsOwnDeferredLoad) {
    // The control's load of a new text and a window's release, queued in either order; the
    // window may be gone (with everything the load replaced) before its release runs.
    for (bool loadFirst : {true, false}) {
        SCOPED_TRACE(loadFirst ? "load-first" : "release-first");
        TDesignArea d;
        d.Load(TwoTablesLinked);
        QPointer<TznQueryBuilderDataSourceControl> window(d.Win(1));
        if (loadFirst) d.Control->SetSQL("select name from customers");
        window->DeferredRelease();
        if (!loadFirst) d.Control->SetSQL("select name from customers");
        ASSERT_TRUE(d.Control->HasPendingSQL());
        d.Settle();
        EXPECT_TRUE(window.isNull());
        EXPECT_FALSE(d.Control->HasPendingSQL());
        EXPECT_TRUE(d.Errors.empty());
        EXPECT_LE(d.Datasources().size(), 1u);
        EXPECT_EQ(d.LinkCount(), 0);
    }
}

TEST(DesignAreaLinks, ScrollingMovesWindowsAndLinksTogether) {
    TLinked d;
    d.MakeLink();
    TznQueryBuilderDataSourceControl* far = d.Win(1);
    far->SetWindowGeometry(QRect(1400, 900, far->width(), far->height()));
    d.Settle();
    QScrollBar* h = d.Area()->horizontalScrollBar();
    QScrollBar* v = d.Area()->verticalScrollBar();
    ASSERT_GT(h->maximum(), 0);
    ASSERT_GT(v->maximum(), 0);
    TznQueryBuilderLinkControl* item = TDesignArea::ItemOf(d.Made);
    const QRect bounds = item->GetBounds();
    const QPoint windowInView = d.Win(0)->mapTo(d.Area()->viewport(), QPoint(0, 0));
    const QPoint label = d.Area()->GetLinkLabel()->pos();
    h->setValue(100);
    v->setValue(50);
    d.Settle();
    EXPECT_EQ(d.Win(0)->mapTo(d.Area()->viewport(), QPoint(0, 0)), windowInView - QPoint(100, 50));
    EXPECT_EQ(d.Win(0)->pos(), QPoint(10, 10)) << "places are content coordinates";
    EXPECT_EQ(item->GetBounds(), bounds) << "the link moves with the content";
    EXPECT_EQ(d.Area()->GetLinkLabel()->pos(), label) << "the label stays at its corner";
    d.Shot("design_area_scrolled");
}

TEST(DesignAreaDrops, OutsideDropsReachTheHostInContentCoordinates) {
    TDesignArea d;
    d.Load("select * from customers c");
    d.Content()->setMinimumSize(2000, 2000);
    d.Settle();
    d.Area()->horizontalScrollBar()->setValue(30);
    d.Area()->verticalScrollBar()->setValue(40);
    struct TCall {
        TznQueryBuilderControlOwner* Sender;
        int X, Y;
    };
    std::vector<TCall> over, dropped;
    d.Control->OnDragOver = [&](TznQueryBuilderControlOwner* s, QObject*, int x, int y,
                                bool& accept) {
        over.push_back({s, x, y});
        accept = true;
    };
    d.Control->OnDragDrop = [&](TznQueryBuilderControlOwner* s, QObject*, int x, int y) {
        dropped.push_back({s, x, y});
    };
    QWidget* viewport = d.Area()->viewport();
    QMimeData mime;
    mime.setData(TessalyObjectMimeType, "customers");
    const QPoint at(120, 90);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at + QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(at + QPoint(5, 5)), Qt::CopyAction, &mime, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    ASSERT_EQ(over.size(), 2u);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(over[0].Sender, d.Part);
    EXPECT_EQ(dropped[0].Sender, d.Part);
    EXPECT_EQ(QPoint(over[0].X, over[0].Y), at + QPoint(30, 40));
    EXPECT_EQ(QPoint(dropped[0].X, dropped[0].Y), at + QPoint(35, 45));
    // Other data is not offered to the host; a field list as source is refused.
    QMimeData text;
    text.setText("customers");
    QDragEnterEvent plain(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_EQ(over.size(), 2u);
    EXPECT_FALSE(d.Control->DoDragOver(d.Win(0)->GetFieldsList(), 10, 10));
}

}  // namespace

namespace {

TEST(DesignAreaLinks, DoubleClickOpensTheLinkDialog) {
    TLinked d;
    d.MakeLink();
    TznQueryBuilderLinkControl* item = TDesignArea::ItemOf(d.Made);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        shown = qobject_cast<TznLinkPropsForm*>(modal) != nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    QTest::mouseDClick(d.Content(), Qt::LeftButton, {}, LeftStubMiddle(item));
    EXPECT_TRUE(shown);
    EXPECT_EQ(d.LinkCount(), 1) << "a cancelled dialog changes nothing";
}

TEST(DesignAreaLinks, FocusLeavingTheAreaClearsTheSelection) {
    TLinked d;
    d.MakeLink();
    TznQueryBuilderLinkControl* item = TDesignArea::ItemOf(d.Made);
    QTest::mouseClick(d.Content(), Qt::LeftButton, {}, LeftStubMiddle(item));
    ASSERT_EQ(d.Area()->SelectedControl(), item);
    // Focus going to a window of the same area keeps a selection (the window's).
    d.Win(0)->GetFieldsList()->setFocus();
    d.Settle();
    EXPECT_EQ(d.Area()->SelectedControl(), d.Win(0));
    QTest::mouseClick(d.Content(), Qt::LeftButton, {}, LeftStubMiddle(item));
    ASSERT_EQ(d.Area()->SelectedControl(), item);
    // Focus going to a widget outside the area clears it.
    QWidget* outside = d.Control->GetPageControl()->tabBar();
    outside->setFocusPolicy(Qt::StrongFocus);
    outside->setFocus();
    d.Settle();
    EXPECT_EQ(d.Area()->SelectedControl(), nullptr);
}

}  // namespace

// Links made and freed in any order: the area lists the live ones in the order they were made
// (a freed one never again), and a point on a link finds the last made there.
TEST(DesignAreaLinks, FreedLinksLeaveTheListAndTheRestKeepTheirOrder) {
    TDesignArea d;
    const int tables = 60;
    // One demo table under sixty names, each joined to the one before.
    auto name = [](int i) { return "x" + std::to_string(i); };
    std::string text = "select * from categories x0";
    for (int i = 0; i < tables; ++i)
        d.Metadata.Fields["select * from categories " + name(i)] = {"category_id", "name"};
    for (int i = 1; i < tables; ++i)
        text += " inner join categories " + name(i) + " on " + name(i - 1) + ".category_id = " +
                name(i) + ".category_id";
    d.Load(text);
    d.Settle();
    std::vector<TznQueryBuilderLinkControl*> live = d.Area()->LinkItems();
    ASSERT_EQ(live.size(), size_t(tables - 1));
    // Two of every three go, from the last made backwards, then from the first forwards.
    std::vector<TznQueryBuilderLinkControl*> freed;
    for (size_t i = live.size(); i-- > 30;)
        if (i % 3 != 1) freed.push_back(live[i]);
    for (size_t i = 0; i < 30; ++i)
        if (i % 3 != 1) freed.push_back(live[i]);
    for (TznQueryBuilderLinkControl* item : freed) {
        std::erase(live, item);
        item->GetLink()->Delete();
        d.Settle();
        ASSERT_EQ(d.Area()->LinkItems(), live);
    }
    EXPECT_EQ(d.LinkCount(), int(live.size()));
    for (TznQueryBuilderLinkControl* item : live) {
        const QPoint stub = LeftStubMiddle(item);
        TznQueryBuilderLinkControl* top = nullptr;
        for (TznQueryBuilderLinkControl* other : live)
            if (other->IsVisible() && other->HitTest(stub)) top = other;
        EXPECT_EQ(d.Area()->LinkAt(stub), top);
        EXPECT_NE(top, nullptr);
    }
}
