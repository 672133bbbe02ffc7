#include "janelastroca.h"
#include "enviointernetwindow.h"
#include "exchange/dmconexao.h"
#include "leituraprotocolowindow.h"
#include "servicostroca.h"
#include "shell/ui/registrojanelas.h"

// Only windows that do their work are registered: an action whose window is
// missing tells the user so instead of opening an empty one.
void RegistraJanelasTroca() {
    using RegistroJanelas::Registra;
    // "Recebimento do arquivo magnético enviado": a new window owned by the main one, shown modally.
    Registra(QStringLiteral("TfrmLeituraProtocolo"), [](QWidget *principal) { return new TfrmLeituraProtocolo(principal); });
    // "Transmitir declaração": one MDI child at a time, on the program's exchange (once there is one).
    if (dmConexao) Registra(QStringLiteral("TfrmEnvioInternet"), [](QWidget *) { return new TfrmEnvioInternet; });
    // The program update offered on "[VERSAO_INVALIDA]" (unset: the question is asked, nothing runs).
    // TThreadEnvio::AtualizaPrograma = [] { /* the program update */ };
    // The server-table refresh, once its exchange is installed.
    if (TfrmBuscadadosPref::Atualizacao)
        Registra(QStringLiteral("TfrmBuscadadosPref"), [](QWidget *) { return new TfrmBuscadadosPref; });
}
