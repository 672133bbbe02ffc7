#pragma once
// Window pieces several foundation tests share.
#include "apoio.h"
#include "foundation/ui/reestruturawindow.h"
#include <QApplication>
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

} // namespace apoio
