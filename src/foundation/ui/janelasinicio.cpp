#include "janelasinicio.h"
#include "procura.h"
#include "aguardewindow.h"
#include "janelaespera.h"
#include "configbdwindow.h"
#include "promptjanelas.h"
#include "reestruturawindow.h"
#include "sobrewindow.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/tarefa.h"
#include "foundation/db/conexaopropria.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWindow>
#include <QPalette>
#include <QToolTip>

void InstalaJanelasInicio() {
    setPrompt(std::make_shared<TPromptJanelas>());
    TfrmConfigBD::Instala();
    TfrmReestruturaBase::Instala();
    InstalaJanelaProcura();
    TdmTemplateConexao::Janelas j;
    j.MostraSplash = [] {
        auto *s = new TfrmSobre;
        s->SetpTipoAbertura(0);
        s->show();
        s->repaint();
        // Lets the window system show it before the connection holds the
        // thread; input meanwhile is dropped.
        ProcessaEventos();
    };
    j.FechaSplash = [] {
        if (TfrmSobre *s = frmSobre(); s && s->pTipoAbertura() == 0) {
            s->hide();
            s->close();
        }
    };
    j.AjustaDicas = [] {
        QPalette p = QToolTip::palette();
        p.setColor(QPalette::ToolTipBase, QApplication::palette().color(QPalette::ToolTipBase));
        QToolTip::setPalette(p);
    };
    j.Espera = [](const QString &texto) {
        static bool cursor = false;
        if (!texto.isEmpty() && !cursor) QApplication::setOverrideCursor(Qt::WaitCursor);
        if (texto.isEmpty() && cursor) QApplication::restoreOverrideCursor();
        cursor = !texto.isEmpty();
        Aguarde(texto);
        // The work that follows holds the thread: the window is painted now,
        // once the window system has mapped it (a short wait at most).
        if (Tfrm_Aguarde *a = texto.isEmpty() ? nullptr : AguardeCompartilhado()) {
            QElapsedTimer t;
            t.start();
            while (a->windowHandle() && !a->windowHandle()->isExposed() && t.elapsed() < 500) {
                ProcessaEventos();
                QThread::msleep(10);
            }
            a->repaint();
            ProcessaEventos();
        }
    };
    TdmTemplateConexao::SetJanelas(j);
    InstalaEsperaBanco();
}

void InstalaEsperaBanco() {
    // A wait on the database that no window announced (a rights check, a
    // read behind a command): after a moment a small window says so, and
    // its "Cancelar" (or Esc) ends the work; quick work shows nothing.
    TTrabalhoBanco::DefineEsperaPadrao([]() -> std::shared_ptr<void> {
        // A job with a wait window of its own (a restore, an import) ends its
        // waits through it: a second window would offer a second Cancelar.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (dynamic_cast<Tfrm_Aguarde *>(w) && w->isVisible()) return {};
        return std::make_shared<TJanelaEspera>(QStringLiteral("Aguardando a resposta do banco de dados..."),
                                               QApplication::activeWindow(), 700);
    });
}
