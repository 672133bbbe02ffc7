#pragma once
#include "reports/motor/exibicao.h"
#include "reports/motor/paginador.h"
#include "foundation/ui/janelaespera.h"

class QPrinter;
class QWidget;

// The preview: a modal print-preview dialog over the pages, maximized and
// zoomed to the page width; its print button prints the same pages. Returns
// when the user closes it. A run with no page shows nothing.
void VisualizaRelatorio(const TDocumentoExibicao &doc, QWidget *pai = nullptr);

// Prints the pages on that printer (its page size and orientation are set
// from the report's); false when the printer could not start.
bool ImprimeRelatorio(const TDocumentoExibicao &doc, QPrinter &impressora, const TProgresso &progresso = {});
// Prints on the default printer, without a dialog.
bool ImprimeRelatorio(const TDocumentoExibicao &doc, const TProgresso &progresso = {});

// A progress window with a cancel button for a long run: the callback it
// gives updates it, keeps the window responsive and answers false once
// the user cancelled. The window shows after a short delay only. While it
// lives, the report's queries run so that "Cancelar" (or Esc) stops one
// still running in the engine, and user input reaches only this window:
// a click elsewhere meanwhile is dropped.
class TJanelaProgresso : public TJanelaEspera {
public:
    explicit TJanelaProgresso(const QString &texto, QWidget *pai = nullptr);
    TProgresso Progresso();
};

// Runs the report under its own wait window ("Gerando o relatório..."), gone
// when the run ends: "Cancelar" or Esc stops it, a query still running too.
TDocumentoExibicao GeraRelatorioComEspera(TRelatorio &relatorio, QWidget *pai = nullptr);
