#pragma once
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

// Stands for another window: counts the key presses that reach it.
struct TeclasRecebidas : QObject {
    int teclas = 0;
    bool event(QEvent *e) override {
        if (e->type() == QEvent::KeyPress) ++teclas;
        return QObject::event(e);
    }
    void posta() { QCoreApplication::postEvent(this, new QEvent(QEvent::KeyPress)); }
};
