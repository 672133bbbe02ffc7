#include "janelastroca.h"
#include "leituraprotocolowindow.h"
#include "servicostroca.h"

void RegistraJanelasTroca(const std::function<void(const QString &, FabricaJanelaTroca)> &registra) {
    // "Recebimento do arquivo magnético enviado": a new window owned by the main one, shown modally.
    registra(QStringLiteral("TfrmLeituraProtocolo"), [](QWidget *principal) { return new TfrmLeituraProtocolo(principal); });
    // The rest are new top-level windows: the main window decides how each is shown.
    registra(QStringLiteral("TfrmBuscadadosPref"), [](QWidget *) { return new TfrmBuscadadosPref; });
    registra(QStringLiteral("TfrmEnvioInternet"), [](QWidget *) { return new TfrmEnvioInternet; });
    registra(QStringLiteral("TfrmReciboRetencao"), [](QWidget *) { return new TfrmReciboRetencao; });
    registra(QStringLiteral("TfmGeracaoLoteRPS"), [](QWidget *) { return new TfmGeracaoLoteRPS; });
    registra(QStringLiteral("TfrmExportaRPS"), [](QWidget *) { return new TfrmExportaRPS; });
}
