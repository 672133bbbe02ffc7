#include "boletowindow.h"
#include "reports/layoutsrel2.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

TfrmGeraBoleto::TfrmGeraBoleto(QWidget *parent) : TfrmTemplateRelatorioVardoMENS(QStringLiteral("|::.. Boleto"), parent) {
    setObjectName(QStringLiteral("frmGeraBoleto"));
    frameConsultaContribuinte = new TframeConsultaContribuinte(this);
    frameConsultaContribuinte->setObjectName(QStringLiteral("frameConsultaContribuinte"));
    GradeCriterios()->addWidget(frameConsultaContribuinte, 0, 0, 1, 4);
    cbMes = new QComboBox(this);
    cbMes->setObjectName(QStringLiteral("cbMes"));
    for (int m = 1; m <= 12; ++m) cbMes->addItem(Formats::LongMonthName(m), m);
    speAno = new QSpinBox(this);
    speAno->setObjectName(QStringLiteral("speAno"));
    speAno->setRange(0, 9999);
    speAno->setSpecialValueText(QStringLiteral(" "));
    const QDate hoje = QDate::currentDate();
    cbMes->setCurrentIndex(hoje.month() - 1);
    speAno->setValue(hoje.year());
    GradeCriterios()->addWidget(new QLabel(QStringLiteral("Mês:"), this), 1, 0);
    GradeCriterios()->addWidget(cbMes, 1, 1);
    GradeCriterios()->addWidget(new QLabel(QStringLiteral("Ano:"), this), 1, 2);
    GradeCriterios()->addWidget(speAno, 1, 3);
    bbImprimir->setVisible(false);
    connect(frameConsultaContribuinte, &TframeConsultaContribuinte::Alterado, this, [this] {
        frameConsultaContribuinte->rbTpJuridicaClick();
        frameConsultaContribuinte->medCnpjCpf->setFocus();
    });
}

void TfrmGeraBoleto::showEvent(QShowEvent *e) {
    TfrmTemplateRelatorioVardoMENS::showEvent(e);
    frameConsultaContribuinte->rbTpJuridicaClick();
    frameConsultaContribuinte->medCnpjCpf->setFocus();
}

void TfrmGeraBoleto::Imprimir(bool impressora) {
    using namespace BoletoDados;
    const QString cnpj = frameConsultaContribuinte->Numero().trimmed();
    const int mes = cbMes->currentIndex() < 0 ? 0 : cbMes->currentData().toInt(), ano = speAno->value();
    const TRecusa r = Confere(cnpj, mes, ano);
    if (r.Recusado()) {
        prompt().information(r.Mensagem);
        QWidget *foco = r.Campo == TCampo::Inscricao ? static_cast<QWidget *>(frameConsultaContribuinte->medCnpjCpf)
                        : r.Campo == TCampo::Mes     ? static_cast<QWidget *>(cbMes)
                                                     : static_cast<QWidget *>(speAno);
        foco->setFocus();
        return;
    }
    const QList<TLinhaRel> debitos = impressora ? LeMovReceber(cnpj, mes, ano) : LeLancamentos(cnpj, mes, ano);
    if (debitos.isEmpty()) {
        prompt().information(MsgSemBoleto);
        return;
    }
    m_boleto = MontaBoleto(debitos.first(), cnpj);
    TfrmTemplateRelatorioVardoMENS::Imprimir(impressora);
}

bool TfrmGeraBoleto::ExecutaSQL() { return !m_boleto.isEmpty(); }

int TfrmGeraBoleto::Emite(bool impressora) {
    TRelatorio r = LayoutsRel2::Boleto(m_boleto);
    return EmiteRelatorio(r, impressora);
}
