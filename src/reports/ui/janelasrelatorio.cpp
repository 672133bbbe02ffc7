#include "janelasrelatorio.h"
#include "relnotaswindows.h"
#include "reports/dmgerarel.h"
#include "reports/funcoesrelatorio.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QMenu>
#include <QToolBar>

void RegistraJanelasRelatorio() {
    InstalaFuncoesRelatorio();
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFAnuladas"), [](QWidget *) { return new TfrmRelNFAnuladas; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFEmitidas"), [](QWidget *) { return new TfrmRelNFEmitidas; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFRecebidas"), [](QWidget *) { return new TfrmRelNFRecebidas; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelSitTribContribuinte"),
                              [](QWidget *) { return new TfrmRelSitTribContribuinte; });
    RegistroJanelas::Registra(QStringLiteral("TfrmRelNFR_SitTribContrib"),
                              [](QWidget *) { return new TfrmRelNFR_SitTribContrib; });
}

// ---- the report module's menus (the stored reports come with the reports) ----

void TdmGeraRel::CriaMenu(int, QMenu *item, const QString &, QObject *, int separador, QMenu *) {
    if (item && separador == 1) item->addSeparator();
}

void TdmGeraRel::CriaPrintViewRelatorios(QMenu *item, const QString &classeJanela, int imagem) {
    if (!item) return;
    item->addSeparator();
    auto *a = new QAction(QStringLiteral("Visualizar/Imprimir relatórios"), item);
    a->setObjectName(QStringLiteral("acPrintViewRelatorios"));
    a->setToolTip(a->text());
    a->setProperty("category", classeJanela);
    a->setProperty("imageIndex", imagem);
    item->addAction(a);
}

void TdmGeraRel::CriaBarraRel(QToolBar *, QObject *, const QString &) {}

void TdmGeraRel::InsereManutencaoPastas(QMenu *item, int imagem) {
    if (!item) return;
    item->addSeparator();
    auto *a = new QAction(QStringLiteral("Importação de relatórios"), item);
    a->setObjectName(QStringLiteral("acImpRelatorios"));
    a->setProperty("imageIndex", imagem);
    item->addAction(a);
}
