/*
 * Runs a report layout and sends its pages to a test destination, the preview or the printer.
 */
#include "saidarel2.h"
#include "foundation/support/prompt.h"
#include "reports/motor/paginador.h"
#include "reports/motor/ui/visualizacao.h"

namespace SaidaRel2 {

namespace {
TDestino &destino() {
    // Empty until SetDestino is called; while empty, Emite uses the preview or the printer.
    static TDestino d;
    return d;
}
} // namespace

void SetDestino(TDestino d) { destino() = std::move(d); }

int Emite(TRelatorio &relatorio, bool impressora, QWidget *pai) {
    const TDocumentoExibicao doc = ExecutaRelatorio(relatorio);
    if (doc.PageCount() == 0) return 0;
    if (destino()) destino()(doc, impressora);
    else if (!impressora) VisualizaRelatorio(doc, pai);
    else if (!ImprimeRelatorio(doc)) prompt().error(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    return doc.PageCount();
}

} // namespace SaidaRel2
