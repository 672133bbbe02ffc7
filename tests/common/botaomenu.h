#pragma once
#include <QMenu>
#include <QTest>
#include <QToolButton>

// Opens a tool button's menu and hides it again, the button left marked as
// under the mouse as when its menu took the mouse; says whether the button
// still thinks the mouse is over it (a hover frame left behind).
inline bool ficaSobMouseAposMenu(QToolButton *b) {
    b->menu()->popup(b->mapToGlobal(QPoint(0, b->height())));
    QTest::qWait(20);
    b->setAttribute(Qt::WA_UnderMouse, true);
    b->menu()->hide();
    QTest::qWait(50);
    return b->underMouse();
}
