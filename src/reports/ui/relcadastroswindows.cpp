/*
 * Builds the windows of the registration reports: expenses over a month range, one taxpayer,
 * takers and providers, and the list of registrations by checked type. Each window puts its
 * criteria in the base's grid. ExecutaSQL turns them into a query and keeps the rows in m_linhas.
 * Emite then passes those rows, with the header, to a LayoutsRel2 layout. The base calls
 * ExecutaSQL and then Emite in one run, and skips Emite when leLinhas finds no rows.
 */
#include "relcadastroswindows.h"
#include "reports/layoutsrel2.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>

namespace {
// Clicks the frame's juridica option through its own handler, which puts the frame in that mode,
// then moves the focus to its number box. The windows call this after the base's showEvent, so it
// happens on every show.
void focaNumero(TframeConsultaContribuinte *f) {
    f->rbTpJuridicaClick();
    f->medCnpjCpf->setFocus();
}

// Reads the report's rows; none: the window's message, and nothing prints.
bool leLinhas(QList<TLinhaRel> &linhas, const TConsultaRel &consulta, const QString &semDados) {
    // The list is replaced, not appended to, so rows from an earlier run never remain.
    linhas = LeLinhas(consulta);
    if (linhas.isEmpty()) prompt().information(semDados);
    return !linhas.isEmpty();
}

TframeConsultaContribuinte *frame(QWidget *dono) {
    // The frame is parented to the window, so Qt deletes it with the window.
    auto *f = new TframeConsultaContribuinte(dono);
    f->setObjectName(QStringLiteral("frameConsultaContribuinte"));
    return f;
}
} // namespace

// ---- expenses ----

TFrmReldespesas::TFrmReldespesas(QWidget *parent)
    : TfrmTemplateRelatorioVardoMENS(QStringLiteral("Relatório de despesas no período"), parent) {
    setObjectName(QStringLiteral("FrmReldespesas"));
    frameConsultaContribuinte = frame(this);
    // The frame takes row 0 across both columns, above the two period groups in row 1.
    GradeCriterios()->addWidget(frameConsultaContribuinte, 0, 0, 1, 2);
    const QDate hoje = QDate::currentDate();
    // Builds one period group: a month combo whose items carry the month number 1..12 as data, and
    // a year spin box. The group goes in grid row 1 at the given column, and the new widgets are
    // written back through the pointer references.
    auto grupo = [&](const QString &titulo, QComboBox *&mes, QSpinBox *&ano, const char *nMes, const char *nAno,
                     bool inicial, int coluna) {
        auto *g = new QGroupBox(titulo, this);
        auto *h = new QHBoxLayout(g);
        mes = new QComboBox(g);
        mes->setObjectName(QLatin1String(nMes));
        for (int m = 1; m <= 12; ++m)
            mes->addItem(Formats::LongMonthName(m) + (inicial && m <= 2 ? QStringLiteral(" ") : QString()), m);
        // Index 0 is January, so in March the combo starts at index 2.
        mes->setCurrentIndex(hoje.month() - 1);
        ano = new QSpinBox(g);
        ano->setObjectName(QLatin1String(nAno));
        ano->setRange(0, 9999);
        ano->setSpecialValueText(QStringLiteral(" "));
        ano->setValue(hoje.year());
        h->addWidget(mes);
        h->addWidget(ano);
        GradeCriterios()->addWidget(g, 1, coluna);
    };
    grupo(QStringLiteral("Mês/Ano inicial "), edtMesInicial, edtAnoInicial, "edtMesInicial", "edtAnoInicial", true, 0);
    grupo(QStringLiteral("Mês/Ano final "), edtMesFinal, edtAnoFinal, "edtMesFinal", "edtAnoFinal", false, 1);
}

void TFrmReldespesas::showEvent(QShowEvent *e) {
    TfrmTemplateRelatorioVardoMENS::showEvent(e);
    focaNumero(frameConsultaContribuinte);
}

// Reads the five criteria straight from the widgets: months from the item data, years from the
// spin boxes. It therefore sees whatever bbVisualizarClick wrote back.
RelCadastros::TPeriodoDespesas TFrmReldespesas::Periodo() const {
    return {frameConsultaContribuinte->Numero(), edtMesInicial->currentData().toInt(), edtAnoInicial->value(),
            edtMesFinal->currentData().toInt(), edtAnoFinal->value()};
}

void TFrmReldespesas::bbVisualizarClick() {
    RelCadastros::TPeriodoDespesas p = Periodo();
    // CompletaPeriodo may fill in the final month and year using today's date. When it returns
    // false, the window shows MsgDataInicio and skips the run, leaving the focus on the start
    // month.
    if (!RelCadastros::CompletaPeriodo(p, QDate::currentDate())) {
        prompt().information(RelCadastros::MsgDataInicio);
        edtMesInicial->setFocus();
        return;
    }
    // The completed end goes back into the widgets because ExecutaSQL calls Periodo again. The
    // index is the month minus one, so month 12 is index 11.
    edtMesFinal->setCurrentIndex(p.MesFinal - 1);
    edtAnoFinal->setValue(p.AnoFinal);
    TfrmTemplateRelatorioVardoMENS::bbVisualizarClick();
}

bool TFrmReldespesas::ExecutaSQL() {
    return leLinhas(m_linhas, RelCadastros::ConsultaDespesas(Periodo()), RelCadastros::MsgSemDespesas);
}

int TFrmReldespesas::Emite(bool impressora) {
    // Lays out the rows read by ExecutaSQL, with the header that PreencheCabecalho filled at the
    // start of the run.
    TRelatorio r = LayoutsRel2::Despesas(m_linhas, Cabecalho());
    return EmiteRelatorio(r, impressora);
}

// ---- taxpayer, takers and providers ----

TfrmRelCadastroBase::TfrmRelCadastroBase(const QString &caption, QWidget *parent) : TfrmTemplateRelatorio(caption, parent) {
    frameConsultaContribuinte = frame(this);
    GradeCriterios()->addWidget(frameConsultaContribuinte, 0, 0);
}

void TfrmRelCadastroBase::showEvent(QShowEvent *e) {
    TfrmTemplateRelatorio::showEvent(e);
    focaNumero(frameConsultaContribuinte);
}

TfrmRelContribuinte::TfrmRelContribuinte(QWidget *parent)
    : TfrmRelCadastroBase(QStringLiteral("Relatório de contribuinte"), parent) {
    setObjectName(QStringLiteral("frmRelContribuinte"));
}

bool TfrmRelContribuinte::ExecutaSQL() {
    return leLinhas(m_linhas, RelCadastros::ConsultaContribuinte(frameConsultaContribuinte->Numero()), RelCadastros::MsgSemCnae);
}

int TfrmRelContribuinte::Emite(bool impressora) {
    TRelatorio r = LayoutsRel2::Contribuinte(m_linhas, Cabecalho());
    return EmiteRelatorio(r, impressora);
}

TfrmRelTomadorPrestador::TfrmRelTomadorPrestador(QWidget *parent)
    : TfrmRelCadastroBase(QStringLiteral("Relatório de tomador / Prestador"), parent) {
    setObjectName(QStringLiteral("frmRelTomadorPrestador"));
}

bool TfrmRelTomadorPrestador::ExecutaSQL() {
    return leLinhas(m_linhas, RelCadastros::ConsultaTomadorPrestador(frameConsultaContribuinte->Numero()), RelCadastros::MsgSemContribuinte);
}

int TfrmRelTomadorPrestador::Emite(bool impressora) {
    TRelatorio r = LayoutsRel2::TomadorPrestador(m_linhas, Cabecalho());
    return EmiteRelatorio(r, impressora);
}

// ---- list of registrations ----

TfrmRelRelacaoCadastros::TfrmRelRelacaoCadastros(QWidget *parent)
    : TfrmTemplateRelatorioVardoMENS(QStringLiteral("::.. Relação de Cadastros"), parent) {
    setObjectName(QStringLiteral("frmRelRelacaoCadastros"));
    ccbTipoCadastros = new QComboBox(this);
    ccbTipoCadastros->setObjectName(QStringLiteral("ccbTipoCadastros"));
    // The standard model is owned by the combo and holds checkable items, so the combo lists the
    // registration types with check marks.
    ccbTipoCadastros->setModel(new QStandardItemModel(ccbTipoCadastros));
    GradeCriterios()->addWidget(new QLabel(QStringLiteral("Tipo de Cadastro:"), this), 0, 0);
    GradeCriterios()->addWidget(ccbTipoCadastros, 0, 1);
}

void TfrmRelRelacaoCadastros::showEvent(QShowEvent *e) {
    TfrmTemplateRelatorioVardoMENS::showEvent(e);
    auto *m = static_cast<QStandardItemModel *>(ccbTipoCadastros->model());
    // The list is rebuilt from the database on every show, so all marks are cleared each time the
    // window appears.
    m->clear();
    for (const TLinhaRel &l : LeLinhas(RelCadastros::ConsultaTiposCadastro())) {
        // The trimmed type is the text that TiposMarcados returns and that MarcaTipo compares
        // against.
        auto *it = new QStandardItem(l.value("CAD_TIPOCADASTRO").toString().trimmed());
        it->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        it->setData(Qt::Unchecked, Qt::CheckStateRole);
        m->appendRow(it);
    }
}

// Collects the texts of the checked rows in row order; the list is empty when nothing is checked.
QStringList TfrmRelRelacaoCadastros::TiposMarcados() const {
    QStringList r;
    auto *m = static_cast<QStandardItemModel *>(ccbTipoCadastros->model());
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->item(i)->checkState() == Qt::Checked) r << m->item(i)->text();
    return r;
}

// Every row whose text equals tipo exactly gets the mark; an unknown type changes nothing.
void TfrmRelRelacaoCadastros::MarcaTipo(const QString &tipo, bool marcado) {
    auto *m = static_cast<QStandardItemModel *>(ccbTipoCadastros->model());
    for (int i = 0; i < m->rowCount(); ++i)
        if (m->item(i)->text() == tipo) m->item(i)->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
}

bool TfrmRelRelacaoCadastros::ExecutaSQL() {
    return leLinhas(m_linhas, RelCadastros::ConsultaRelacao(TiposMarcados()), RelCadastros::MsgSemContribuinte);
}

int TfrmRelRelacaoCadastros::Emite(bool impressora) {
    // The checked types also go to the layout, through TiposListados, alongside the rows.
    TRelatorio r = LayoutsRel2::Relacao(m_linhas, RelCadastros::TiposListados(TiposMarcados()),
                                        Cabecalho());
    return EmiteRelatorio(r, impressora);
}
