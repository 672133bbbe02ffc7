#pragma once
#include "reports/motor/definicao.h"
#include "reports/motor/exibicao.h"
#include <functional>

class QWidget;

// Runs a fixed report's layout and sends its pages to the preview or the
// printer; the pages produced (0 when the run gave none).
namespace SaidaRel2 {

int Emite(TRelatorio &relatorio, bool impressora, QWidget *pai);

// Tests take the pages here instead of the modal preview or the printer.
using TDestino = std::function<void(const TDocumentoExibicao &doc, bool impressora)>;
void SetDestino(TDestino destino);

} // namespace SaidaRel2
