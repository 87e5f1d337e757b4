// The keyboard's menu request in the designer: the Menu key and Shift+F10 send the focused
// element the context-menu request a window system sends for the Menu key, so each element
// opens the menu its right click opens, at its own place (the selected window or link, the
// current field, cell or row) rather than at the pointer.
#pragma once

#include <QPoint>

class QContextMenuEvent;
class QWidget;

// Inside root, the Menu key and Shift+F10 ask the focus widget for its context menu (a
// keyboard request, passed up to its parents while they ignore it). Roots must not nest.
void EnableKeyboardMenus(QWidget* root);

// Whether a context-menu request came from the keyboard.
bool IsKeyboardMenuRequest(const QContextMenuEvent& event);
