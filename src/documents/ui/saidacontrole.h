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

// The user moved on from a control (Tab, a click, a shortcut): a focus the
// program moved or a dialog took is no exit.
inline bool SaiuPeloUsuario(const QEvent *e) {
    if (e->type() != QEvent::FocusOut) return false;
    switch (static_cast<const QFocusEvent *>(e)->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason: return true;
    default: return false;
    }
}
