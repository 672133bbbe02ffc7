#pragma once
#include <QEvent>
#include <QFocusEvent>

// The user left a control for another control of the program: a focus that
// went to a message box, another window or a menu is no exit.
inline bool SaiuDoControle(const QEvent *e) {
    if (e->type() != QEvent::FocusOut) return false;
    const Qt::FocusReason r = static_cast<const QFocusEvent *>(e)->reason();
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}
