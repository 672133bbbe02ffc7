#include "janelastroca.h"
#include "leituraprotocolowindow.h"

void RegistraJanelasTroca(const std::function<void(const QString &, FabricaJanelaTroca)> &registra) {
    // "Recebimento do arquivo magnético enviado": a new window owned by the main one, shown modally.
    registra(QStringLiteral("TfrmLeituraProtocolo"), [](QWidget *principal) { return new TfrmLeituraProtocolo(principal); });
}
