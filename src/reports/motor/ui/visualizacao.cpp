#include "visualizacao.h"
#include "reports/motor/dispositivos.h"
#include "foundation/db/cancelamentobd.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aguardewindow.h"
#include <QApplication>
#include <QFile>
#include <QGraphicsView>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollBar>
#include <memory>

namespace {
void preparaImpressora(const TDocumentoExibicao &doc, QPrinter &impressora) {
    impressora.setDocName(doc.Nome);
    impressora.setFullPage(true);
    const TConfigPagina &c = doc.Pagina;
    const QPageSize tamanho(QSizeF(c.Largura, c.Altura), QPageSize::Millimeter, c.Papel, QPageSize::FuzzyMatch);
    impressora.setPageLayout(QPageLayout(tamanho,
                                         c.Orientacao == TConfigPagina::Paisagem ? QPageLayout::Landscape
                                                                                  : QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

// The pages on a started printer; false when the printer failed.
bool desenha(const TDocumentoExibicao &doc, QPrinter &impressora, const TProgresso &progresso) {
    QPainter p;
    if (!p.begin(&impressora)) return false;
    const double pxPorMm = impressora.resolution() / 25.4;
    for (int i = 0; i < doc.Paginas.size(); ++i) {
        // Asked before each page: once the last one is drawn the print is
        // done, and a late cancel must not call it cancelled.
        if (progresso && !progresso(i + 1, int(doc.Paginas.size()))) {
            impressora.abort();
            // A print into a file would still close the pages drawn so far
            // into one: a cancelled print leaves no file.
            p.end();
            if (!impressora.outputFileName().isEmpty()) QFile::remove(impressora.outputFileName());
            throw RelatorioCancelado();
        }
        if (i > 0 && !impressora.newPage()) return false;
        DesenhaPagina(p, doc.Paginas[i], pxPorMm);
    }
    return p.end();
}
} // namespace

void VisualizaRelatorio(const TDocumentoExibicao &doc, QWidget *pai) {
    if (doc.Paginas.isEmpty()) return;
    QPrinter impressora(QPrinter::HighResolution);
    preparaImpressora(doc, impressora);
    QPrintPreviewDialog dlg(&impressora, pai);
    dlg.setWindowTitle(doc.Nome);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&doc](QPrinter *p) { desenha(doc, *p, {}); });
    if (auto *w = dlg.findChild<QPrintPreviewWidget *>()) {
        w->fitToWidth();
        // Zooming to the width keeps the view's centre, which opened the
        // preview on the empty middle of the page: it starts at the top
        // until the user scrolls.
        if (auto *vista = w->findChild<QGraphicsView *>()) {
            QScrollBar *barra = vista->verticalScrollBar();
            auto rolou = std::make_shared<bool>(false);
            QObject::connect(barra, &QAbstractSlider::actionTriggered, &dlg, [rolou] { *rolou = true; });
            QObject::connect(barra, &QAbstractSlider::rangeChanged, &dlg, [barra, rolou] {
                QMetaObject::invokeMethod(barra, [barra, rolou] {
                    if (!*rolou) barra->setValue(barra->minimum());
                }, Qt::QueuedConnection);
            });
        }
    }
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    dlg.exec();
}

bool ImprimeRelatorio(const TDocumentoExibicao &doc, QPrinter &impressora, const TProgresso &progresso) {
    if (doc.Paginas.isEmpty()) return true;
    preparaImpressora(doc, impressora);
    return desenha(doc, impressora, progresso);
}

bool ImprimeRelatorio(const TDocumentoExibicao &doc, const TProgresso &progresso) {
    QPrinter impressora(QPrinter::HighResolution);
    return ImprimeRelatorio(doc, impressora, progresso);
}

// Shows after half a second.
TJanelaProgresso::TJanelaProgresso(const QString &texto, QWidget *pai) : TJanelaEspera(texto, pai, 500) {}

TDocumentoExibicao GeraRelatorioComEspera(TRelatorio &relatorio, QWidget *pai) {
    TJanelaProgresso progresso(QStringLiteral("Gerando o relatório..."), pai);
    return ExecutaRelatorio(relatorio, {QDateTime(), progresso.Progresso()});
}

TProgresso TJanelaProgresso::Progresso() {
    QProgressDialog *d = Dialogo();
    return [d](int pagina, int total) {
        if (total > 0 && d->maximum() != total) d->setMaximum(total);
        d->setLabelText(total > 0 ? QStringLiteral("Página %1 de %2").arg(pagina).arg(total)
                                  : QStringLiteral("Gerando página %1").arg(pagina));
        if (total > 0) d->setValue(pagina);
        ProcessaEventos();
        return !d->wasCanceled();
    };
}
