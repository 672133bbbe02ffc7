/*
 * Builds the RPS batch form: a taxpayer lookup without the foreign option, a De/Até period, a
 * Gerar button and a progress bar. On Gerar, it copies those values into a TGeracaoLoteRPS, lets
 * it report progress into the bar, and moves focus to the field that the result points at.
 */
#include "loterpswindow.h"
#include "exchange/loterps.h"
#include "foundation/ui/aplicacao.h"
#include "periodo.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

TfmGeracaoLoteRPS::TfmGeracaoLoteRPS(QWidget *parent, TConexao *db) : TfrmTemplateGeral(parent), m_db(db) {
    setObjectName(QStringLiteral("fmGeracaoLoteRPS"));
    setWindowTitle(QStringLiteral("Geração lote RPS"));
    frameContribuinte = new TframeConsultaContribuinte(this);
    frameContribuinte->rbTpExterior->hide();
    auto *periodo = CriaGrupoPeriodo(this, QStringLiteral("De:"), QStringLiteral("dtpDe"), dtpDe, QStringLiteral("Até:"),
                                     QStringLiteral("dtpAte"), dtpAte);
    btGerar = new QPushButton(QStringLiteral("Gerar"), this);
    btGerar->setObjectName(QStringLiteral("btGerar"));
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setValue(0);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btGerar);
    Corpo()->setContentsMargins(9, 9, 9, 9);
    Corpo()->addWidget(frameContribuinte);
    Corpo()->addWidget(periodo);
    Corpo()->addLayout(botoes);
    Corpo()->addWidget(Gauge);
    connect(btGerar, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btGerarClick(); }); });
}

void TfmGeracaoLoteRPS::btGerarClick() {
    TGeracaoLoteRPS g(m_db);
    g.CnpjCpf = frameContribuinte->Numero();
    g.De = dtpDe->date();
    g.Ate = dtpAte->date();
    g.Pasta = Pasta;
    g.Progresso = [this](int pos, int max) {
        // The maximum is kept at 1 or more because a 0..0 QProgressBar shows a busy animation.
        // With max 0 and pos 0, the bar shows 0 of 1 instead.
        Gauge->setMaximum(qMax(1, max));
        Gauge->setValue(pos);
    };
    // A missing issuer sends focus to the CNPJ/CPF box, and a missing period sends it to the start
    // date. Any other result leaves focus where it is.
    switch (g.Gera()) {
    case TGeracaoLoteRPS::Resultado::SemEmissor: frameContribuinte->medCnpjCpf->setFocus(); break;
    case TGeracaoLoteRPS::Resultado::SemPeriodo: dtpDe->setFocus(); break;
    default: break;
    }
}
