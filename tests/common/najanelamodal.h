#pragma once
// For GUI tests: runs f on the modal window of type J once it is shown, and
// closes it afterwards. Work that waits off the thread before the window
// shows (its first search) lets the thread's events run meanwhile, so the
// window is looked for again for a while before the test fails.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

template <class J>
void NaJanelaModal(std::function<void(J *)> f, int tentativas = 500) {
    QTimer::singleShot(tentativas == 500 ? 0 : 10, [f, tentativas] {
        auto *w = qobject_cast<J *>(QApplication::activeModalWidget());
        if (!w) {
            if (tentativas > 0) NaJanelaModal<J>(f, tentativas - 1);
            else ADD_FAILURE() << "janela de procura não aberta";
            return;
        }
        f(w);
        if (w->isVisible()) w->reject();
    });
}
