/*
 * A report window that takes a taxpayer's number and a month and year, checks them, reads the
 * statement data and prints or previews it. bbVisualizarClick runs Extrato::Confere on the
 * criterion built by Criterio; a refusal shows its message and puts the focus on the field it
 * names, and only a clean criterion goes on to the base class. ExecutaSQL fills m_dados through
 * Extrato::Le, and Emite lays out whatever m_dados holds, so a statement reflects the last
 * successful read.
 */
#include "extratowindow.h"
#include "reports/layoutsrel2.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

TfrmRelDeclaracaoServicos::TfrmRelDeclaracaoServicos(QWidget *parent)
    : TfrmTemplateRelatorio(QStringLiteral("Relatório de declaração"), parent) {
    setObjectName(QStringLiteral("frmRelDeclaracaoServicos"));
    frameConsultaContribuinte = new TframeConsultaContribuinte(this);
    frameConsultaContribuinte->setObjectName(QStringLiteral("frameConsultaContribuinte"));
    GradeCriterios()->addWidget(frameConsultaContribuinte, 0, 0);
    auto *periodo = new QGroupBox(QStringLiteral(" Período "), this);
    auto *h = new QHBoxLayout(periodo);
    speMes = new QSpinBox(periodo);
    speMes->setObjectName(QStringLiteral("speMes"));
    // The box accepts 0 to 99, so it does not hold the month to 1–12 by itself.
    speMes->setRange(0, 99);
    speAno = new QSpinBox(periodo);
    speAno->setObjectName(QStringLiteral("speAno"));
    speAno->setRange(0, 9999);
    h->addWidget(new QLabel(QStringLiteral("Mês:"), periodo));
    h->addWidget(speMes);
    h->addWidget(new QLabel(QStringLiteral("Ano:"), periodo));
    h->addWidget(speAno);
    h->addStretch();
    GradeCriterios()->addWidget(periodo, 1, 0);
}

void TfrmRelDeclaracaoServicos::showEvent(QShowEvent *e) {
    TfrmTemplateRelatorio::showEvent(e);
    // Each time the window is shown it resets to the legal-entity search and to today's month and
    // year, replacing any period typed before it was hidden.
    frameConsultaContribuinte->rbTpJuridicaClick();
    frameConsultaContribuinte->medCnpjCpf->setFocus();
    const QDate hoje = QDate::currentDate();
    speMes->setValue(hoje.month());
    speAno->setValue(hoje.year());
}

Extrato::TCriterio TfrmRelDeclaracaoServicos::Criterio() const {
    // Built fresh from the widgets on each call, so the check and the read both see the values as
    // they stand at that moment.
    return {SoNumero(frameConsultaContribuinte->Numero()), speMes->value(), speAno->value()};
}

void TfrmRelDeclaracaoServicos::bbVisualizarClick() {
    const Extrato::TRecusa r = Extrato::Confere(Criterio());
    if (r.Recusado()) {
        prompt().information(r.Mensagem);
        // A refusal naming the taxpayer focuses the CNPJ/CPF box, one naming the month focuses the
        // month box, and any other field falls to the year box.
        QWidget *foco = r.Campo == Extrato::TCampo::Contribuinte ? static_cast<QWidget *>(frameConsultaContribuinte->medCnpjCpf)
                        : r.Campo == Extrato::TCampo::Mes        ? static_cast<QWidget *>(speMes)
                                                                 : static_cast<QWidget *>(speAno);
        foco->setFocus();
        return;
    }
    TfrmTemplateRelatorio::bbVisualizarClick();
}

bool TfrmRelDeclaracaoServicos::ExecutaSQL() {
    // A false result from Le shows the no-taxpayer message and returns false, leaving the earlier
    // m_dados in place.
    if (!Extrato::Le(Criterio(), m_dados)) {
        prompt().information(Extrato::MsgSemContribuinte);
        return false;
    }
    return true;
}

int TfrmRelDeclaracaoServicos::Emite(bool impressora) {
    TRelatorio r = LayoutsRel2::Extrato(m_dados, Cabecalho());
    return EmiteRelatorio(r, impressora);
}
