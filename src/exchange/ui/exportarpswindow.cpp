/*
 * Builds the RPS export form: a taxpayer lookup without the foreign option, a start and end
 * period, a cancelled-notes option, and Export and Close buttons. Clicking Export copies those
 * choices into a TExportaRPS and runs its export. The save dialog is passed in as a replaceable
 * function, so the file choice can be swapped out.
 */
#include "exportarpswindow.h"
#include "exchange/exportarps.h"
#include "foundation/ui/aplicacao.h"
#include "periodo.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TfrmExportaRPS::TfrmExportaRPS(QWidget *parent, TConexao *db) : TfrmTemplateGeral(parent), m_db(db) {
    setObjectName(QStringLiteral("frmExportaRPS"));
    setWindowTitle(QStringLiteral("Exporta RPS"));
    frameContribuinte = new TframeConsultaContribuinte(this);
    // Only Brazilian issuers have RPS.
    frameContribuinte->rbTpExterior->hide();
    frameContribuinte->rbTpJuridica->setText(QStringLiteral("Juridica"));

    auto *periodo = CriaGrupoPeriodo(this, QStringLiteral("Dt. início:"), QStringLiteral("dbDataInicio"), dbDataInicio,
                                     QStringLiteral("Dt. final:"), QStringLiteral("dbDataFinal"), dbDataFinal);

    ckExportarNFSECancelada = new QCheckBox(QStringLiteral("Exportar RPS cancelado"), this);
    ckExportarNFSECancelada->setObjectName(QStringLiteral("ckExportarNFSECancelada"));
    bbVisualizar = new QPushButton(QStringLiteral("&Exportar"), this);
    bbVisualizar->setObjectName(QStringLiteral("bbVisualizar"));
    bbFechar = new QPushButton(QStringLiteral("&Fechar"), this);
    bbFechar->setObjectName(QStringLiteral("bbFechar"));
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(ckExportarNFSECancelada);
    botoes->addStretch();
    botoes->addWidget(bbVisualizar);
    botoes->addWidget(bbFechar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addWidget(frameContribuinte);
    Corpo()->addWidget(periodo);
    Corpo()->addLayout(botoes);

    // The default save dialog opens at the suggested name inside the given folder, filtered to
    // .txt files. Qt returns an empty string when the user cancels. For example, folder C:/dados
    // with suggestion rps.txt starts at C:/dados/rps.txt.
    DiretorioSalvar = [this](const QString &pasta, const QString &sugestao) {
        return QFileDialog::getSaveFileName(this, QString(), QDir(pasta).filePath(sugestao),
                                            QStringLiteral("Arquivo texto (*.txt)"));
    };
    connect(bbVisualizar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { bbVisualizarClick(); }); });
    connect(bbFechar, &QPushButton::clicked, this, &QWidget::close);
}

// Each click reads the form into a fresh local exporter, so nothing carries over between exports.
// The dates go in exactly as the boxes hold them.
void TfrmExportaRPS::bbVisualizarClick() {
    TExportaRPS ex(m_db);
    ex.CnpjCpf = frameContribuinte->Numero();
    ex.Inicio = dbDataInicio->date();
    ex.Fim = dbDataFinal->date();
    ex.ExportarCanceladas = ckExportarNFSECancelada->isChecked();
    ex.EscolheArquivo = DiretorioSalvar;
    ex.Exporta();
}
