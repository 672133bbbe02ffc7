/*
 * Runs the program update behind a wait window whose "Cancelar" is shown and tied to the update's
 * cancellation. The update environment gets a progress callback that drives the window's bar, and
 * only the window takes input during the update. The window is destroyed before the result is
 * returned, and an Atualizado result also queues the application's quit.
 */
#include "atualizacaojanela.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/support/tarefa.h"
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <memory>

TResultadoAtualizacao AtualizaSistema(QWidget *pai, TAmbienteAtualizacao amb) {
    TCancelamento cancelamento;
    auto janela = std::make_unique<Tfrm_Aguarde>(pai);
    janela->setWindowFlag(Qt::Window);
    janela->Spb_CAncelar->setVisible(true);
    janela->setaMaximo(0, MsgAtualizacao::Andamento, 1);
    // The progress callback captures this raw pointer, so it is only valid until janela.reset()
    // below, after AtualizaPrograma has returned.
    Tfrm_Aguarde *w = janela.get();
    amb.Progresso = [w](qint64 recebido, qint64 total) {
        // Kilobytes: the bar counts in int.
        if (total > 0) {
            // The range gets one extra kilobyte so a partial last one still fits: total 3,000,000
            // bytes gives 0..2930, and 1,500,000 received sets 1464.
            w->ProgressBar1->setRange(0, int(qMin<qint64>(total / 1024 + 1, INT_MAX)));
            w->ProgressBar1->setValue(int(qMin<qint64>(recebido / 1024, INT_MAX)));
            w->Label2->setText(QString::number(recebido / 1024) + QStringLiteral(" KB de ") +
                               QString::number(total / 1024) + QStringLiteral(" KB"));
        } else {
            // With no total known, the bar is stepped by incrementa rather than set.
            w->incrementa();
        }
    };
    w->CancelaTambem(cancelamento);
    amb.Cancelamento = &cancelamento;
    // Held until the function returns, so the restriction covers the whole AtualizaPrograma call.
    const TEntradaPermitida permite(EntradaDe(w));
    if (!amb.AbrePagina) amb.AbrePagina = [](const QUrl &u) { AbreNavegador(u); };
    const TResultadoAtualizacao r = AtualizaPrograma(amb);
    janela.reset();
    // The running program is the old one: it ends once back in the message loop.
    if (r == TResultadoAtualizacao::Atualizado) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return r;
}
