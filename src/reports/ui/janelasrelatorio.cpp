#include "janelasrelatorio.h"
#include "reports/dmgerarel.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QMenu>
#include <QToolBar>

// Class, object name, caption (the class's own caption where it has one).
#define VARDO_DEFINE_RELATORIO(Classe, caption)                                                                        \
    Classe::Classe(QWidget *parent) : TfrmTemplateGeral(parent) {                                                      \
        setObjectName(QString::fromLatin1(#Classe).mid(1));                                                            \
        setWindowTitle(QString::fromUtf8(caption));                                                                    \
        Corpo()->setContentsMargins(9, 9, 9, 9);                                                                       \
        setMinimumSize(480, 320);                                                                                      \
    }

VARDO_DEFINE_RELATORIO(TfrmRelContribuinte, "Relatório de contribuintes")
VARDO_DEFINE_RELATORIO(TfrmRelTomadorPrestador, "Relatório de tomadores e prestadores")
VARDO_DEFINE_RELATORIO(TfrmRelRelacaoCadastros, "Relação de cadastros")
VARDO_DEFINE_RELATORIO(TfrmRelSitTribContribuinte, "Situação tributária do contribuinte")
VARDO_DEFINE_RELATORIO(TfrmRelNFR_SitTribContrib, "Notas recebidas por situação tributária")
VARDO_DEFINE_RELATORIO(TfrmRelNFEmitidas, "Notas fiscais emitidas")
VARDO_DEFINE_RELATORIO(TfrmRelNFRecebidas, "Notas fiscais recebidas")
VARDO_DEFINE_RELATORIO(TfrmRelNFAnuladas, "Notas fiscais anuladas")
VARDO_DEFINE_RELATORIO(TFrmReldespesas, "Relatório de despesas")
VARDO_DEFINE_RELATORIO(TfrmReciboNF, "Recibo de entrega")
VARDO_DEFINE_RELATORIO(TfmReciboEntregaColetivo, "Recibo de entrega coletivo")
VARDO_DEFINE_RELATORIO(TfrmRelDeclaracaoServicos, "Declaração de serviços")
VARDO_DEFINE_RELATORIO(TfrmGeraBoleto, "|::.. Boleto")
VARDO_DEFINE_RELATORIO(TfrmEmissaoISSBanco, "Emissão de ISS banco")

void RegistraJanelasRelatorio() {
#define VARDO_REGISTRA(Classe) RegistroJanelas::Registra(QStringLiteral(#Classe), [](QWidget *) -> QWidget * { return new Classe; });
    VARDO_REGISTRA(TfrmRelContribuinte)
    VARDO_REGISTRA(TfrmRelTomadorPrestador)
    VARDO_REGISTRA(TfrmRelRelacaoCadastros)
    VARDO_REGISTRA(TfrmRelSitTribContribuinte)
    VARDO_REGISTRA(TfrmRelNFR_SitTribContrib)
    VARDO_REGISTRA(TfrmRelNFEmitidas)
    VARDO_REGISTRA(TfrmRelNFRecebidas)
    VARDO_REGISTRA(TfrmRelNFAnuladas)
    VARDO_REGISTRA(TFrmReldespesas)
    VARDO_REGISTRA(TfrmReciboNF)
    VARDO_REGISTRA(TfmReciboEntregaColetivo)
    VARDO_REGISTRA(TfrmRelDeclaracaoServicos)
    VARDO_REGISTRA(TfrmGeraBoleto)
    VARDO_REGISTRA(TfrmEmissaoISSBanco)
#undef VARDO_REGISTRA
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
