#include "janelastroca.h"
#include "enviointernetwindow.h"
#include "exportarpswindow.h"
#include "leituraprotocolowindow.h"
#include "loterpswindow.h"
#include "reciboretencaowindow.h"
#include "servicostroca.h"
#include "exchange/dmconexao.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"

// Only windows that do their work are registered: an action whose window is
// missing tells the user so instead of opening an empty one.
void RegistraJanelasTroca() {
    using RegistroJanelas::Registra;
    // "Recebimento do arquivo magnético enviado": a new window owned by the main one, shown modally.
    Registra(QStringLiteral("TfrmLeituraProtocolo"), [](QWidget *principal) { return new TfrmLeituraProtocolo(principal); });
    // "Transmitir declaração": one MDI child at a time, on the program's exchange (once there is one).
    if (dmConexao) Registra(QStringLiteral("TfrmEnvioInternet"), [](QWidget *) { return new TfrmEnvioInternet; });
    Registra(QStringLiteral("TfrmBuscadadosPref"), [](QWidget *) { return new TfrmBuscadadosPref; });
    Registra(QStringLiteral("TfrmExportaRPS"), [](QWidget *) { return new TfrmExportaRPS; });
    Registra(QStringLiteral("TfmGeracaoLoteRPS"), [](QWidget *) { return new TfmGeracaoLoteRPS; });
    Registra(QStringLiteral("TfrmReciboRetencao"), [](QWidget *) { return new TfrmReciboRetencao; });
    // The main window fills the refresh's rename map once per process.
    static bool mapa = false;
    if (!mapa) {
        mapa = true;
        TfrmPrincipal::RegistraExtensao([](TfrmPrincipal &) {
            if (dmConexao && dmConexao->EstruturasComparar.isEmpty())
                for (const TEstruturaZUP_VARDO &e : RenomeacoesPrincipal())
                    dmConexao->Adiciona_Estruturas_Comparar(e.TabelaServidor, e.TabelaLocal, e.CampoServidor, e.CampoLocal);
        });
    }
}
