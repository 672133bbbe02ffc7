#include "janelaespera.h"
#include "aguardewindow.h"
#include "foundation/db/cancelamentobd.h"
#include "foundation/support/tarefa.h"
#include <QProgressDialog>
#include <QPushButton>

TJanelaEspera::TJanelaEspera(const QString &texto, QWidget *pai, int atrasoMs)
    : m_leitura(std::make_unique<TLeituraCancelavel>()),
      m_dlg(std::make_unique<QProgressDialog>(texto, QStringLiteral("Cancelar"), 0, 0, pai)) {
    TLeituraCancelavel *leitura = m_leitura.get();
    QProgressDialog *d = m_dlg.get();
    // The work ends a moment after its cancel (the engine stops the
    // statement, a worker lets go): until then the window stays, saying so,
    // so the screen is not left frozen and silent.
    const auto cancelando = [d] {
        d->setLabelText(QStringLiteral("Cancelando... Aguarde o fim da operação."));
        if (auto *b = d->findChild<QPushButton *>()) b->setEnabled(false);
        const QPoint onde = d->pos();   // shown again where it was, not centred anew
        d->show();
        d->move(onde);
    };
    QObject::connect(d, &QProgressDialog::canceled, d, [leitura, cancelando] {
        leitura->Cancela();
        cancelando();
    });
    // Esc rejects the dialog, which only hides it: it cancels as the button does.
    QObject::connect(d, &QDialog::rejected, d, [d, leitura, cancelando] {
        leitura->Cancela();
        d->cancel();
        cancelando();
    });
    d->setWindowTitle(QStringLiteral("Aguarde..."));
    d->setWindowModality(Qt::WindowModal);
    d->setAutoClose(false);
    d->setAutoReset(false);
    // Shows after the delay even while nothing reports progress (a query
    // still running): the first value starts that clock.
    d->setMinimumDuration(atrasoMs);
    d->setValue(0);
    // Its widgets, its Esc shortcut and its window take input.
    m_entrada = std::make_unique<TEntradaPermitida>(EntradaDe(d));
}

TJanelaEspera::~TJanelaEspera() = default;

bool TJanelaEspera::Cancelado() const { return m_dlg->wasCanceled(); }
