/*
 * A window that builds one payment slip for a taxpayer, month and year and then emits it. Imprimir
 * checks the criteria with BoletoDados::Confere and reads the debts. It stores the slip row built
 * from the first debt in m_boleto before handing over to the template's Imprimir. ExecutaSQL and
 * Emite work only from that stored row, and Emite prefers a template stored in dmBoleto over the
 * built-in layout.
 */
#include "boletowindow.h"
#include "designboleto.h"
#include "reports/layoutsrel2.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QAction>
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
    // Each item carries its month number, 1 to 12, as data, which Imprimir reads instead of the
    // index.
    for (int m = 1; m <= 12; ++m) cbMes->addItem(Formats::LongMonthName(m), m);
    speAno = new QSpinBox(this);
    speAno->setObjectName(QStringLiteral("speAno"));
    speAno->setRange(0, 9999);
    // Zero, the minimum, shows as a blank, so a cleared year reaches Confere as 0.
    speAno->setSpecialValueText(QStringLiteral(" "));
    const QDate hoje = QDate::currentDate();
    cbMes->setCurrentIndex(hoje.month() - 1);
    speAno->setValue(hoje.year());
    GradeCriterios()->addWidget(new QLabel(QStringLiteral("Mês:"), this), 1, 0);
    GradeCriterios()->addWidget(cbMes, 1, 1);
    GradeCriterios()->addWidget(new QLabel(QStringLiteral("Ano:"), this), 1, 2);
    GradeCriterios()->addWidget(speAno, 1, 3);
    bbImprimir->setVisible(false);
    Dialogos = DialogosBoleto(this);
    // Builds a shortcut action that fires only while the focus is inside this window; its step
    // runs through ExecutaAcao and only when dmBoleto exists.
    auto atalho = [this](const char *nome, const char *tecla, void (*passo)(TdmBoleto &, const TDialogosBoleto &)) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(nome));
        a->setShortcut(QKeySequence(QString::fromLatin1(tecla)));
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(a, &QAction::triggered, this, [this, passo] {
            ExecutaAcao([&] {
                if (dmBoleto) passo(*dmBoleto, Dialogos);
            });
        });
        addAction(a);
        return a;
    };
    acDesignBoleto = atalho("acDesignBoleto", "Ctrl+Alt+R",
                            [](TdmBoleto &dm, const TDialogosBoleto &d) { dm.CriaDesignBoleto(d); });
    acLoadRelatorio = atalho("acLoadRelatorio", "Ctrl+Alt+L",
                             [](TdmBoleto &dm, const TDialogosBoleto &d) { dm.LoadRelatorio(d); });
    // After each change of taxpayer the frame calls rbTpJuridicaClick again and puts the cursor
    // back in the number field, the same state showEvent sets.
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
    // An empty combo gives month 0, which Confere then judges.
    const int mes = cbMes->currentIndex() < 0 ? 0 : cbMes->currentData().toInt(), ano = speAno->value();
    const TRecusa r = Confere(cnpj, mes, ano);
    if (r.Recusado()) {
        prompt().information(r.Mensagem);
        // The refused field gets the focus: Inscricao goes to the number field, Mes to the month,
        // any other case to the year.
        QWidget *foco = r.Campo == TCampo::Inscricao ? static_cast<QWidget *>(frameConsultaContribuinte->medCnpjCpf)
                        : r.Campo == TCampo::Mes     ? static_cast<QWidget *>(cbMes)
                                                     : static_cast<QWidget *>(speAno);
        foco->setFocus();
        return;
    }
    // Printer output reads LeMovReceber and other output reads LeLancamentos; only the first row
    // becomes the slip.
    const QList<TLinhaRel> debitos = impressora ? LeMovReceber(cnpj, mes, ano) : LeLancamentos(cnpj, mes, ano);
    if (debitos.isEmpty()) {
        prompt().information(MsgSemBoleto);
        return;
    }
    m_boleto = MontaBoleto(debitos.first(), cnpj);
    TfrmTemplateRelatorioVardoMENS::Imprimir(impressora);
}

// Runs no query and reports success only when Imprimir built a slip row.
bool TfrmGeraBoleto::ExecutaSQL() { return !m_boleto.isEmpty(); }

int TfrmGeraBoleto::Emite(bool impressora) {
    // A stored template the report layer reads prints the slip; else the built-in layout.
    if (dmBoleto)
        if (std::unique_ptr<TRelatorio> r = dmBoleto->RelatorioBoleto(m_boleto)) return EmiteRelatorio(*r, impressora);
    // Reached when dmBoleto is null or RelatorioBoleto returns no report.
    TRelatorio r = LayoutsRel2::Boleto(m_boleto);
    return EmiteRelatorio(r, impressora);
}
