#pragma once
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

// The focus went to a frame around the control: a click on a toolbar button
// or an empty part of the window gives it to the MDI frame, which hands it
// straight back. The user stayed in the control.
inline bool FocoNaMoldura(const QObject *controle) {
    const auto *w = qobject_cast<const QWidget *>(controle);
    const QWidget *novo = QApplication::focusWidget();
    return w && novo && novo != w && novo->isAncestorOf(w);
}

// The user left a control for another control of the program: a focus that
// went to a message box, another window or a menu is no exit.
inline bool SaiuDoControle(const QObject *controle, const QEvent *e) {
    if (e->type() != QEvent::FocusOut || FocoNaMoldura(controle)) return false;
    const Qt::FocusReason r = static_cast<const QFocusEvent *>(e)->reason();
    return r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason;
}

// The user moved on from a control (Tab, a click, a shortcut): a focus the
// program moved or a dialog took is no exit.
inline bool SaiuPeloUsuario(const QObject *controle, const QEvent *e) {
    if (e->type() != QEvent::FocusOut || FocoNaMoldura(controle)) return false;
    switch (static_cast<const QFocusEvent *>(e)->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason: return true;
    default: return false;
    }
}
