// The ways a test clicks the control's tabs and structure tree as a user would, and reads the
// tree back. Tests only: it needs Qt's test library.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "designer/widgets/znQBDragController.h"
#include "designer/widgets/znQueryBuilder.h"

inline void ClickTab(TznQueryBuilder* control, int index) {
    QTabBar* bar = control->GetPageControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// Clicks a node's text, scrolling the narrow pane to it first as the user would.
inline void ClickNode(TznTreeView* tree, QTreeWidgetItem* item) {
    tree->scrollToItem(item);
    QApplication::processEvents();
    QRect r = tree->visualItemRect(item);
    if (r.left() + 12 > tree->viewport()->width()) {
        tree->horizontalScrollBar()->setValue(tree->horizontalScrollBar()->value() + r.left());
        QApplication::processEvents();
        r = tree->visualItemRect(item);
    }
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      QPoint(std::min(r.center().x(), r.left() + 8), r.center().y()));
}

// The structure tree as indented text: one line per node, two spaces a level; a collapsed
// node with children is marked "+".
inline std::string TreeDump(QTreeWidget* tree) {
    std::string out;
    std::vector<std::pair<QTreeWidgetItem*, int>> stack;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        stack.push_back({tree->topLevelItem(i), 0});
    while (!stack.empty()) {
        auto [item, depth] = stack.back();
        stack.pop_back();
        out += std::string(size_t(depth) * 2, ' ') + item->text(0).toStdString() +
               (item->childCount() > 0 && !item->isExpanded() ? " +" : "") + "\n";
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.push_back({item->child(i), depth + 1});
    }
    return out;
}

// The first node with the text, anywhere in the tree.
inline QTreeWidgetItem* NodeWithText(QTreeWidget* tree, const QString& text) {
    const QList<QTreeWidgetItem*> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The model object of the first node with the text.
inline TznQueryBuilderControlOwner* NodeObjectOf(TznTreeView* tree, const QString& text) {
    QTreeWidgetItem* node = NodeWithText(tree, text);
    return node ? tree->NodeObject(node) : nullptr;
}

// Drags a union bar item onto another as a user does: press, pull past the drag threshold,
// move over the target and release there.
inline void DragBarItem(QWidget* source, QWidget* target) {
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    const QPoint start = source->rect().center();
    QTest::mousePress(source, Qt::LeftButton, {}, start);
    QTest::mouseMove(source, start + QPoint(3, 3));
    QTest::mouseMove(source, start + QPoint(12, 12));
    ASSERT_TRUE(TznDragController::Instance().IsDragging());
    QTest::mouseMove(target, target->rect().center());
    QTest::mouseRelease(target, Qt::LeftButton, {}, target->rect().center());
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    EXPECT_FALSE(TznDragController::Instance().IsDragging());
}
