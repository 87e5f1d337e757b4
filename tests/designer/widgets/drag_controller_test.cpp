// The designer's in-process drag: a source widget starts it past the threshold, the mouse is
// followed over registered targets with the accept or refuse cursor, the release drops, Escape
// cancels, and a source that goes during the drag ends it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <memory>

#include "designer/widgets/znQBDragController.h"
#include "gui_input.h"

namespace {

// Builds a 400x200 window with two 150x150 labels side by side and registers the target with the
// shared drag controller; the target accepts a point only when its x is below 75, its left half,
// and each drop call counts itself and keeps its point.
struct TDragScene {
    QWidget Window;
    QLabel* Source;
    QLabel* Target;
    int Drops = 0;
    QPoint DropAt;

    TDragScene() {
        Window.resize(400, 200);
        auto* layout = new QHBoxLayout(&Window);
        Source = new QLabel("source", &Window);
        Target = new QLabel("target", &Window);
        Source->setMinimumSize(150, 150);
        Target->setMinimumSize(150, 150);
        layout->addWidget(Source);
        layout->addWidget(Target);
        Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
        // The target takes drops in its left half only.
        TznDragController::Instance().RegisterTarget(
            Target, [](QObject*, QPoint p) { return p.x() < 75; },
            [this](QObject*, QPoint p) {
                ++Drops;
                DropAt = p;
            });
    }
    // The controller is one shared instance, so a drag a test leaves running is cancelled before
    // the scene's widgets go.
    ~TDragScene() { TznDragController::Instance().Cancel(); }
    void MoveTo(QWidget* over, QPoint local) { QTest::mouseMove(over, local); }
    // A drag starts with the left button pressed on its source.
    bool Start(QWidget* source) {
        // The press always lands on Source at (20, 20), even when another widget starts the drag;
        // no press is sent while a drag runs, so a second Start reaches the controller alone.
        if (!TznDragController::Instance().IsDragging())
            QTest::mousePress(Source, Qt::LeftButton, {}, {20, 20});
        return TznDragController::Instance().Start(source);
    }
};

}  // namespace

TEST(DragController, ThresholdFollowsTheStartDistance) {
    // With d as the start distance, say 10, a move from (10,10) to (19,10) is not past the
    // threshold, (20,10) is, and so is (10,0), a move of d upwards.
    const int d = QApplication::startDragDistance();
    EXPECT_FALSE(TznDragController::PastThreshold({10, 10}, {10 + d - 1, 10}));
    EXPECT_TRUE(TznDragController::PastThreshold({10, 10}, {10 + d, 10}));
    EXPECT_TRUE(TznDragController::PastThreshold({10, 10}, {10, 10 - d}));
}

TEST(DragController, CursorShowsAcceptAndRefuseAndTheReleaseDrops) {
    TDragScene scene;
    TznDragController& drag = TznDragController::Instance();
    ASSERT_TRUE(scene.Start(scene.Source));
    // The second Start, made while the first drag runs, must fail.
    EXPECT_FALSE(scene.Start(scene.Source)) << "one drag at a time";

    scene.MoveTo(scene.Target, {20, 30});
    EXPECT_EQ(drag.GetCurrentTarget(), scene.Target);
    EXPECT_TRUE(drag.GetAccepting());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::DragMoveCursor);

    // At x = 120 the point is in the target's right half, so the accept test refuses it and the
    // cursor turns to the forbidden shape.
    scene.MoveTo(scene.Target, {120, 30});
    EXPECT_FALSE(drag.GetAccepting());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ForbiddenCursor);
    // Over Source, which is no registered target, there is no current target.
    scene.MoveTo(scene.Source, {20, 30});
    EXPECT_EQ(drag.GetCurrentTarget(), nullptr);

    scene.MoveTo(scene.Target, {30, 40});
    QTest::mouseRelease(scene.Target, Qt::LeftButton, {}, {30, 40});
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_EQ(scene.Drops, 1);
    EXPECT_EQ(scene.DropAt, QPoint(30, 40));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A release where the target refuses drops nothing.
    ASSERT_TRUE(scene.Start(scene.Source));
    // In a fresh drag, a release at x = 120 is refused: Drops stays 1 and LastDropped is false.
    scene.MoveTo(scene.Target, {120, 40});
    QTest::mouseRelease(scene.Target, Qt::LeftButton, {}, {120, 40});
    EXPECT_EQ(scene.Drops, 1);
    EXPECT_FALSE(drag.LastDropped());
}

TEST(DragController, EscapeCancelsAndAGoneSourceEndsTheDrag) {
    TDragScene scene;
    TznDragController& drag = TznDragController::Instance();
    ASSERT_TRUE(scene.Start(scene.Source));
    scene.MoveTo(scene.Target, {20, 30});
    // Escape goes through the window; the release after it finds no drag, so nothing drops.
    gui::WindowKeyClick(scene.Target, Qt::Key_Escape);
    EXPECT_FALSE(drag.IsDragging());
    QTest::mouseRelease(scene.Target, Qt::LeftButton, {}, {20, 30});
    EXPECT_EQ(scene.Drops, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A throwaway label is the source here; deleting it mid-drag must end the drag, clear the
    // source and give back the cursor.
    auto* doomed = new QLabel("doomed", &scene.Window);
    ASSERT_TRUE(scene.Start(doomed));
    scene.MoveTo(scene.Target, {20, 30});
    delete doomed;
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_EQ(drag.GetSource(), nullptr);
    QTest::mouseRelease(scene.Target, Qt::LeftButton, {}, {20, 30});
    EXPECT_EQ(scene.Drops, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
