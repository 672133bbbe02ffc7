#include "janelastroca.h"
#include "leituraprotocolowindow.h"
#include "servicostroca.h"
#include "shell/ui/registrojanelas.h"

void RegistraJanelasTroca() {
    using RegistroJanelas::Registra;
    // "Recebimento do arquivo magnético enviado": a new window owned by the main one, shown modally.
    Registra(QStringLiteral("TfrmLeituraProtocolo"), [](QWidget *principal) { return new TfrmLeituraProtocolo(principal); });
    // The rest are new top-level windows: the main window decides how each is shown.
    Registra(QStringLiteral("TfrmBuscadadosPref"), [](QWidget *) { return new TfrmBuscadadosPref; });
    Registra(QStringLiteral("TfrmEnvioInternet"), [](QWidget *) { return new TfrmEnvioInternet; });
    Registra(QStringLiteral("TfrmReciboRetencao"), [](QWidget *) { return new TfrmReciboRetencao; });
    Registra(QStringLiteral("TfmGeracaoLoteRPS"), [](QWidget *) { return new TfmGeracaoLoteRPS; });
    Registra(QStringLiteral("TfrmExportaRPS"), [](QWidget *) { return new TfrmExportaRPS; });
}
