// The Menu key and Shift+F10 as shortcuts of a root widget. The xcb platform sends its own
// request for the Menu key before the key itself; the menu it opens is a popup by then, which
// takes the key, so no second menu follows.
#include "designer/widgets/znQBKeyboardMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

namespace {

void RequestMenu(QWidget* root) {
    if (QApplication::activePopupWidget()) return;
    QWidget* focus = QApplication::focusWidget();
    if (!root || !focus || !(focus == root || root->isAncestorOf(focus)) || !focus->isEnabled())
        return;
    // Where Qt puts a keyboard request: the text cursor, or the middle of a widget without one.
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at),
                              QApplication::keyboardModifiers());
    QApplication::sendEvent(focus, &request);
}

}  // namespace

void EnableKeyboardMenus(QWidget* root) {
    if (!root) return;
    const QPointer<QWidget> guarded(root);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(keys, root);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(false);
        QObject::connect(shortcut, &QShortcut::activated, root,
                         [guarded] { RequestMenu(guarded.data()); });
    }
}

bool IsKeyboardMenuRequest(const QContextMenuEvent& event) {
    return event.reason() == QContextMenuEvent::Keyboard;
}
