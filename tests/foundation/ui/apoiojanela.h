#pragma once
// Window pieces several foundation tests share.
#include "foundation/apoio.h"
#include "foundation/ui/reestruturawindow.h"
#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QTimer>

namespace apoio {

// The installed restructure window (with its wait window) and a user who
// presses "&Prosseguir" in each one once its run has finished; vezes counts them.
struct JanelaReestrutura {
    int vezes = 0;
    QTimer usuario;
    JanelaReestrutura() {
        TfrmReestruturaBase::Instala();
        QObject::connect(&usuario, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *f = qobject_cast<TfrmReestruturaBase *>(w);
                if (!f || !f->isVisible() || f->property("visto").toBool()) continue;
                if (!f->Iniciado() || !f->btn_iniciar->isEnabled()) continue;
                f->setProperty("visto", true);
                ++vezes;
                f->bbProsseguir->click();
            }
        });
        usuario.start(5);
    }
    ~JanelaReestrutura() {
        TReestruturaBase::SetJanela({});
        TReestruturaBase::SetEspera({});
    }
};

// The visible widgets of a shown window that do not fit inside it (a strip cut
// off at its bottom or side), and the layout's own need when it exceeds the size.
inline QStringList cortados(QWidget &janela) {
    janela.show();
    QApplication::processEvents();
    QStringList r;
    if (janela.layout() && janela.layout()->minimumSize().height() > janela.height())
        r << QStringLiteral("layout %1 > %2").arg(janela.layout()->minimumSize().height()).arg(janela.height());
    for (QWidget *w : janela.findChildren<QWidget *>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        // Children of scrolled views move inside their viewport by design.
        bool rolado = false;
        for (QWidget *p = w->parentWidget(); p && p != &janela; p = p->parentWidget())
            if (p->inherits("QAbstractScrollArea") || p->inherits("QTabBar")) rolado = true;
        if (rolado) continue;
        const QRect g(w->mapTo(&janela, QPoint(0, 0)), w->size());
        if (!janela.rect().contains(g))
            r << QStringLiteral("%1(%2) %3,%4 %5x%6")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                     .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    return r;
}

} // namespace apoio
