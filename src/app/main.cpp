#include "exchange/cityhallexchange.h"
#include "exchange/dmconexao.h"
#include "exchange/threadenvio.h"
#include "exchange/regrasretorno.h"
#include "exchange/respostapendente.h"
#include "foundation/db/conexao.h"
#include "foundation/instancia.h"
#include "foundation/logerro.h"
#include "foundation/support/prompt.h"
#include "shell/atualizacao.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "exchange/ui/janelastroca.h"
#include "exchange/ui/reciboretencaowindow.h"
#include "exchange/ui/servicostroca.h"
#include "import/ui/importacaodados.h"
#include "reports/ui/janelasrelatorio.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/janelasinicio.h"
#include "reports/dmboleto.h"
#include "reports/dmgerarel.h"
#include "shell/ui/cadusuariowindow.h"
#include "shell/ui/backupjanela.h"
#include "shell/ui/ferramentaswindow.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QMenu>
#include <QPushButton>
#include <memory>

int main(int argc, char **argv) {
    TAplicacao app(argc, argv);
    // The title comes first: the main window's caption is built from it.
    app.setApplicationName(QStringLiteral("|::.. Sistema Zenvo "));
    // Qt's own texts in Portuguese and the program's icon: TAplicacao.
    InstalaJanelasInicio();

    auto dm = std::make_unique<TdmConexao>(app.arguments());
    bool iniciou = false;
    try {
        iniciou = dm->DataModuleCreate();
    } catch (const std::exception &e) {
        TAplicacao::TrataExcecao(e);
    }
    // A folder that cannot be written is a failed start, not a second copy.
    if (dm->FPastaSemGravacao) return 1;
    // A second start whose first copy did not come forward says why it ends.
    if (dm->FOutraInstancia && dm->Instancia()) {
        const QString motivo = dm->Instancia()->MotivoRecusa();
        if (!motivo.isEmpty()) {
            prompt().error(motivo);
            return 1;
        }
    }
    if (!iniciou || !dm->FConectado) return 0;

    auto boleto = std::make_unique<TdmBoleto>();
    auto geraRel = std::make_unique<TdmGeraRel>();
    dm->FinalizaSplash();
    RegistraJanelasUsuarios();
    RegistraJanelasFerramentas();
    RegistraJanelasDocumentos();
    RegistraJanelasTroca();
    RegistraJanelasRelatorio();
    RegistraJanelasImportacao();
    RegistraJanelasBackup();
    InstalaRelatoriosCadastros();
    // The withholding receipts print and link reports under the window's name.
    TfrmReciboRetencao::InserePermissaoRelatorios = [](TfrmReciboRetencao &w) {
        if (dmGeraRel) dmGeraRel->InserePermissaoRelatorios(w.mnOpcoes, w.objectName(), 32);
    };
    TfrmReciboRetencao::Impressao = [](TfrmReciboRetencao &w) {
        if (dmGeraRel) dmGeraRel->GeradorPrintPreview(w.objectName(), &w);
    };
    // The stored reports of the main menu, under the group's rights, and the way to the report explorer.
    TfrmPrincipal::RegistraExtensao([](TfrmPrincipal &w) {
        QMenu *relatorios = w.Menu(QStringLiteral("imRelatorio"));
        if (!relatorios || !dmGeraRel) return;
        dmGeraRel->InstalaMenuPrincipal(relatorios, &w, [&w] { w.AplicaDireitos(); });
    });
    // The start-up version check asks the city-hall server without blocking the window.
    SetConsultaVersao([](QObject *contexto, const TFimConsultaVersao &fim) {
        CityHallExchange troca;
        try {
            troca.configuraparaenvio();
        } catch (const std::exception &e) {
            fim({}, LogErro::MensagemExcecao(e));
            return;
        }
        auto *t = new TransporteTroca(contexto);
        static_cast<ParametrosTroca &>(*t) = troca;
        QObject::connect(t, &TransporteTroca::concluida, t, [t, fim](const QByteArray &r) {
            t->deleteLater();
            fim(retorno::linhasDe(r), QString());
        });
        QObject::connect(t, &TransporteTroca::falhou, t, [t, fim](const QString &motivo) {
            t->deleteLater();
            fim({}, motivo);
        });
        t->inicia(textoRequisicao(CityHallExchange::RequisicaoVersaoAtual()));
    });
    // Before an update without a download address the server tables are refreshed, in their window.
    SetAtualizaTabelasSistema([] {
        TfrmBuscadadosPref w;
        w.btnAtualizar->setEnabled(false);
        w.btnFechar->setEnabled(false);
        w.show();
        w.btnAtualizarClick();
    });
    auto principal = std::make_unique<TfrmPrincipal>();
    // A later start is told whether this copy's window came forward.
    if (TInstanciaUnica *i = dm->Instancia()) i->TemJanela = [p = principal.get()] { return p->isVisible(); };
    // "[VERSAO_INVALIDA]" in a transmission offers the same update as the start-up check.
    TThreadEnvio::AtualizaPrograma = [p = principal.get()] { p->Atualiza(); };
    QObject::connect(dm.get(), &TdmTemplateConexao::MostrarSolicitado, principal.get(), &TfrmPrincipal::TrazParaFrente);
    // The login runs inside the window's start; cancelling it ends the program.
    int r = 0;
    if (principal->Inicializa(app.arguments())) {
        principal->showMaximized();
        // A city hall's reply whose store never committed is said before any other work.
        envio::AvisaRespostasPendentes(GetDatabase());
        r = app.exec();
    }
    TThreadEnvio::AtualizaPrograma = nullptr;
    if (TInstanciaUnica *i = dm->Instancia()) i->TemJanela = nullptr;
    principal.reset();
    FreeUniqueAguarde();
    return r;
}
