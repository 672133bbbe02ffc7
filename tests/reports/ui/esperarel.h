#pragma once
// Pressing on a report's wait window from an offscreen test.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace relteste {

// Presses on the report's wait window once it shows: a timer looks for it
// until then. The timer is the caller's (delete it if the window never came).
inline QTimer *AoAbrirEspera(std::function<void(QProgressDialog *)> aperta, bool &apareceu) {
    auto *t = new QTimer;
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [t, &apareceu, aperta] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QProgressDialog *>(w);
            if (!d || !d->isVisible()) continue;
            apareceu = true;
            t->stop();
            t->deleteLater();
            aperta(d);
            return;
        }
    });
    t->start();
    return t;
}

inline void ApertaCancelar(QProgressDialog *d) {
    for (QPushButton *b : d->findChildren<QPushButton *>())
        if (b->text() == "Cancelar") b->click();
}

} // namespace relteste
