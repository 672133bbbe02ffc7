/*
 * Registers the report module's windows by class name with RegistroJanelas; each factory ignores
 * its parent and builds a new window. It also hooks stored reports into every register window
 * built on TfrmTemplateCadastroCS. Each such window gets a stored-report menu, a print/preview
 * action, a permission action and a report bar. All of them read the window's current record
 * through one parameter source. Two TdmGeraRel builders add the print/preview and report-import
 * actions to a menu.
 */
#include "janelasrelatorio.h"
#include "relnotaswindows.h"
#include "boletowindow.h"
#include "extratowindow.h"
#include "issbancowindow.h"
#include "recibowindows.h"
#include "relcadastroswindows.h"
#include "reports/dmgerarel.h"
#include "exploradorwindow.h"
#include "foundation/ui/aplicacao.h"
#include <QApplication>
#include <QMdiArea>
#include "reports/funcoesrelatorio.h"
#include "shell/ui/registrojanelas.h"
#include "shell/ui/templatecadastrowindow.h"
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QToolBar>

void RegistraJanelasRelatorio() {
    // The report functions are installed before any window is registered.
    InstalaFuncoesRelatorio();
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFAnuladas"), [](QWidget *) { return new TfrmRelNFAnuladas; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFEmitidas"), [](QWidget *) { return new TfrmRelNFEmitidas; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFRecebidas"), [](QWidget *) { return new TfrmRelNFRecebidas; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelSitTribContribuinte"),
                              [](QWidget *) { return new TfrmRelSitTribContribuinte; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFR_SitTribContrib"),
                              [](QWidget *) { return new TfrmRelNFR_SitTribContrib; });
    RegistraJanelasRelatorio2();
}

// The receipts, the statement, the register and expense reports, the slip
// and the bank ISS entry.
void RegistraJanelasRelatorio2() {
    using RegistroJanelas::Registra;
    Registra(QStringLiteral("TfrmReciboNF"), [](QWidget *) { return new TfrmReciboNF; });
    Registra(QStringLiteral("TfmReciboEntregaColetivo"), [](QWidget *) { return new TfmReciboEntregaColetivo; });
    Registra(QStringLiteral("TfrmRelDeclaracaoServicos"), [](QWidget *) { return new TfrmRelDeclaracaoServicos; });
    Registra(QStringLiteral("TFrmReldespesas"), [](QWidget *) { return new TFrmReldespesas; });
    Registra(QStringLiteral("TfrmRelContribuinte"), [](QWidget *) { return new TfrmRelContribuinte; });
    Registra(QStringLiteral("TfrmRelTomadorPrestador"), [](QWidget *) { return new TfrmRelTomadorPrestador; });
    Registra(QStringLiteral("TfrmRelRelacaoCadastros"), [](QWidget *) { return new TfrmRelRelacaoCadastros; });
    Registra(QStringLiteral("TfrmGeraBoleto"), [](QWidget *) { return new TfrmGeraBoleto; });
    Registra(QStringLiteral("TfrmEmissaoISSBanco"), [](QWidget *) { return new TfrmEmissaoISSBanco; });
}

// ---- the report module's menus (the stored reports come with the reports) ----

void InstalaRelatoriosCadastros() {
    // The static flag makes every call after the first return at once, so the per-window callback
    // is registered only once.
    static bool instalado = false;
    if (instalado) return;
    instalado = true;
    TfrmTemplateCadastroCS::RegistraRelatorios([](TfrmTemplateCadastroCS &w) {
        // Without dmGeraRel the window gets no report menu, actions or bar.
        if (!dmGeraRel) return;
        const QString classe = w.property("classeRelatorio").toString();
        // The window hands its record to each report run from it.
        const TdmGeraRel::TFonteParametros registro = [janela = QPointer<TfrmTemplateCadastroCS>(&w)] {
            return janela ? janela->ParametrosRel() : std::nullopt;
        };
        // Folder 0 with separator 1: a separator is added, then the stored reports, rebuilt each
        // time the menu opens.
        dmGeraRel->CriaMenu(0, w.imRelatarios, classe, &w, 1, nullptr, registro);
        dmGeraRel->CriaPrintViewRelatorios(w.imRelatarios, classe, 30, registro);
        // Where the window's reports are chosen, beside where they are run.
        dmGeraRel->InserePermissaoRelatorios(w.imRelatarios, classe, 32);
        dmGeraRel->CriaBarraRel(w.ToolBarraRel, &w, classe, registro);
    });
}

// Adds a separator and the "Visualizar/Imprimir relatórios" action, with the window class kept in
// its "category" property. The connection's lambda holds copies of classeJanela and registro,
// which the inner [&] passes to GeradorPrintPreview for the active window.
void TdmGeraRel::CriaPrintViewRelatorios(QMenu *item, const QString &classeJanela, int imagem,
                                         const TFonteParametros &registro) {
    if (!item) return;
    item->addSeparator();
    auto *a = new QAction(QStringLiteral("Visualizar/Imprimir relatórios"), item);
    a->setObjectName(QStringLiteral("acPrintViewRelatorios"));
    a->setToolTip(a->text());
    a->setProperty("category", classeJanela);
    a->setProperty("imageIndex", imagem);
    QObject::connect(a, &QAction::triggered, a, [this, classeJanela, registro] {
        ExecutaAcao([&] { GeradorPrintPreview(classeJanela, QApplication::activeWindow(), registro); });
    });
    item->addAction(a);
}

// Adds a separator and the report-import action. Triggering it opens the folder maintenance of
// stored reports inside the main area.
void TdmGeraRel::InsereManutencaoPastas(QMenu *item, int imagem) {
    if (!item) return;
    item->addSeparator();
    auto *a = new QAction(QStringLiteral("Importação de relatórios"), item);
    a->setObjectName(QStringLiteral("acImpRelatorios"));
    a->setProperty("imageIndex", imagem);
    QObject::connect(a, &QAction::triggered, a, [item] {
        ExecutaAcao([item] { ManutencaoPastasRelatorios(AreaPrincipal()); });
    });
    item->addAction(a);
}
