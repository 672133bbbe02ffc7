#include "janelastroca.h"
#include "leituraprotocolowindow.h"
#include "servicostroca.h"
#include "shell/ui/registrojanelas.h"

// Only windows that do their work are registered: an action whose window is
// missing tells the user so instead of opening an empty one.
void RegistraJanelasTroca() {
    using RegistroJanelas::Registra;
    // "Recebimento do arquivo magnético enviado": a new window owned by the main one, shown modally.
    Registra(QStringLiteral("TfrmLeituraProtocolo"), [](QWidget *principal) { return new TfrmLeituraProtocolo(principal); });
    // The server-table refresh, once its exchange is installed.
    if (TfrmBuscadadosPref::Atualizacao)
        Registra(QStringLiteral("TfrmBuscadadosPref"), [](QWidget *) { return new TfrmBuscadadosPref; });
}
