#pragma once
#include "reports/criteriosrel.h"
#include "reports/dmgerarel.h"
#include <functional>

class QWidget;

// Runs a stored report as the request says: preview, print, export into
// EXPORTADO or mail from EMAIL. Errors reach the caller as exceptions.
void ExecutaRelatorioArmazenado(const TdmGeraRel::TPedidoRelatorio &pedido, QWidget *pai = nullptr);

// The prompt of the auto-search criteria, one panel each (date range,
// single date, table search or plain text); false when cancelled.
bool PerguntaCriterios(QList<TCriterioRel *> &criterios, QWidget *pai = nullptr);
// Tests replace the prompt and the opening of files and folders.
extern std::function<bool(QList<TCriterioRel *> &)> PerguntaCriteriosTeste;
extern std::function<void(const QString &)> AbreArquivoOuPasta;
// The default opening: the desktop's program for it, or a warning naming the path.
void AbreNoVisualizador(const QString &caminho);
