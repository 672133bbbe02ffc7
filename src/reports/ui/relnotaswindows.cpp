/*
 * Builds the fixed note report windows: cancelled, issued and received notes, and the two
 * summaries by taxpayer. Each constructor puts the taxpayer frame in grid row 0 and its other
 * criteria below it. Criterios reads them back into a TCriteriosNotas, ExecutaSQL opens qyConsulta
 * with the matching SQL through abre, and Emite lays out the open query. The windows with a date
 * check call periodo.Checa in bbVisualizarClick before the base's run.
 */
#include "relnotaswindows.h"
#include "reports/relnotas.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {
TframeConsultaContribuinte *frame(TfrmTemplateRelatorioBase *w, const QString &titulo = {},
                                  const QString &rotuloNome = {}) {
    auto *f = new TframeConsultaContribuinte(w);
    if (!titulo.isEmpty()) f->gbContribuinte->setTitle(titulo);
    if (!rotuloNome.isEmpty()) f->lbRazaoPrestador->setText(rotuloNome);
    w->GradeCriterios()->addWidget(f, 0, 0, 1, 2);
    return f;
}

TCampoParte *parte(TfrmTemplateRelatorioBase *w, int linha, const QString &rotulo) {
    auto *p = new TCampoParte(w);
    auto *r = new QLabel(rotulo, w);
    // The label's mnemonic and clicks go to the part's number box.
    r->setBuddy(p->edtCnpjCpf);
    w->GradeCriterios()->addWidget(r, linha, 0);
    w->GradeCriterios()->addWidget(p, linha, 1);
    return p;
}

// Opens the query; no row shows the window's message and ends the run.
void abre(TQuery &q, const TConsultaRel &consulta, const QString &semDados) {
    consulta.Aplica(q);
    q.Open();
    if (q.Eof()) {
        q.Close();
        prompt().information(semDados);
        // The run ends here, so an ExecutaSQL that calls abre returns true only when the query has
        // rows.
        Abort();
    }
}
} // namespace

// ---- cancelled and lost notes ----

TfrmRelNFAnuladas::TfrmRelNFAnuladas(QWidget *parent)
    : TfrmTemplateRelatorioVardoMENS(QStringLiteral("Relatório de NF anuladas"), parent) {
    setObjectName(QStringLiteral("frmRelNFAnuladas"));
    setProperty("helpContext", 8);
    frameConsultaContribuinte = frame(this);
    // The two date pickers go in row 1, directly under the frame.
    periodo.Cria(GradeCriterios(), 1, QStringLiteral("Dt início:"), QStringLiteral("Dt. final:"), this);
}

TCriteriosNotas TfrmRelNFAnuladas::Criterios() const {
    // There is no second party and every note type is included, so this report filters only by
    // taxpayer and dates.
    return {frameConsultaContribuinte->Numero(), {}, periodo.dtpInicio->date(), periodo.dtpFinal->date(),
            TTipoNotas::Todas};
}

void TfrmRelNFAnuladas::bbVisualizarClick() {
    // Checa receives the messages for the start and end pickers. The base's click, and with it the
    // query, runs only after Checa returns.
    periodo.Checa(QStringLiteral("O campo data início inválido"), QStringLiteral("O campo data final inválido"));
    TfrmTemplateRelatorioVardoMENS::bbVisualizarClick();
}

bool TfrmRelNFAnuladas::ExecutaSQL() {
    abre(qyConsulta, SqlNFAnuladas(Criterios()), TextosRelNotas::SemAnuladas);
    return true;
}

// ---- issued notes ----

TfrmRelNFEmitidas::TfrmRelNFEmitidas(QWidget *parent)
    : TfrmTemplateRelatorioVardoMENS(QStringLiteral("Relatório de notas fiscais emitidas"), parent) {
    setObjectName(QStringLiteral("frmRelNFEmitidas"));
    setProperty("helpContext", 6);
    frameConsultaContribuinte = frame(this);
    // The criteria stack in rows 0 to 3: the frame, the note type, the receiver's number, then the
    // period.
    rgTipoNota = new TRadioTipoNotas(QStringLiteral(" Tipo de notas fiscais "), this);
    GradeCriterios()->addWidget(rgTipoNota, 1, 0, 1, 2);
    edtTomador = parte(this, 2, QStringLiteral("Contribuinte / Recebedor:"));
    periodo.Cria(GradeCriterios(), 3, QStringLiteral("Dt. início:"), QStringLiteral("Dt. final:"), this);
}

TCriteriosNotas TfrmRelNFEmitidas::Criterios() const {
    return {frameConsultaContribuinte->Numero(), edtTomador->Numero(), periodo.dtpInicio->date(),
            periodo.dtpFinal->date(), rgTipoNota->Tipo()};
}

void TfrmRelNFEmitidas::bbVisualizarClick() {
    periodo.Checa(QStringLiteral("O campo data início não pode estar em branco"),
                  QStringLiteral("O campo data final não pode estar em branco"));
    TfrmTemplateRelatorioVardoMENS::bbVisualizarClick();
}

bool TfrmRelNFEmitidas::ExecutaSQL() {
    abre(qyConsulta, SqlNFEmitidas(Criterios()), TextosRelNotas::SemEmitidas);
    return true;
}

// ---- received notes ----

TfrmRelNFRecebidas::TfrmRelNFRecebidas(QWidget *parent)
    : TfrmTemplateRelatorioVardoMENS(QStringLiteral("Relatório de nota fiscal recebida"), parent) {
    setObjectName(QStringLiteral("frmRelNFRecebidas"));
    setProperty("helpContext", 7);
    frameConsultaContribuinte = frame(this, QStringLiteral(" Declarante"), QStringLiteral("Nome declarante:"));
    // The declarant may be of any registration type: this window's own exit
    // check replaces the frame's (the search button keeps the frame's).
    frameConsultaContribuinte->SubstituiSaida([this] { ExecutaAcao([this] { medCnpjCpfExit(); }); });
    rgTipoNota = new TRadioTipoNotas(QStringLiteral("Tipo de notas fiscais"), this);
    GradeCriterios()->addWidget(rgTipoNota, 1, 0, 1, 2);
    edtPrestador = parte(this, 2, QStringLiteral("Contribuinte / Tomador:"));
    periodo.Cria(GradeCriterios(), 3, QStringLiteral("Dt. início:"), QStringLiteral("Dt. final:"), this);
}

// Looks the typed number up with NomeCadastro; an empty number or no match leaves the frame
// untouched.
void TfrmRelNFRecebidas::medCnpjCpfExit() {
    const QString numero = frameConsultaContribuinte->Numero().trimmed();
    if (numero.isEmpty()) return;
    const auto nome = NomeCadastro(numero);
    if (!nome) return;
    // A number shorter than 12 characters sets Fisica, so an 11-character number gives Fisica and
    // a 14-character one gives Juridica. The number is set again after the type, and the name
    // found fills the name box.
    frameConsultaContribuinte->SetTipo(numero.size() < 12 ? ConsultaContribuinte::TTipoPessoa::Fisica
                                                          : ConsultaContribuinte::TTipoPessoa::Juridica);
    frameConsultaContribuinte->SetNumero(numero);
    frameConsultaContribuinte->edRazaoPrestador->setText(*nome);
}

TCriteriosNotas TfrmRelNFRecebidas::Criterios() const {
    return {frameConsultaContribuinte->Numero(), edtPrestador->Numero(), periodo.dtpInicio->date(),
            periodo.dtpFinal->date(), rgTipoNota->Tipo()};
}

void TfrmRelNFRecebidas::bbVisualizarClick() {
    periodo.Checa(QStringLiteral("O campo data início é inválido"), QStringLiteral("O campo data final é inválido"));
    TfrmTemplateRelatorioVardoMENS::bbVisualizarClick();
}

bool TfrmRelNFRecebidas::ExecutaSQL() {
    abre(qyConsulta, SqlNFRecebidas(Criterios()), TextosRelNotas::SemRecebidas);
    return true;
}

// ---- the summaries by taxpayer ----

TfrmRelResumoNotas::TfrmRelResumoNotas(bool recebidas, const QString &caption, QWidget *parent)
    : TfrmTemplateRelatorioVardoMENS(caption, parent), m_recebidas(recebidas) {
    // The received summary retitles the frame for the declarant; the issued summary keeps the
    // frame's own texts.
    frameConsultaContribuinte = recebidas ? frame(this, QStringLiteral(" Declarante "), QStringLiteral("Nome declarante:"))
                                          : frame(this);
    // Only the start label differs by flag, and only in its punctuation.
    periodo.Cria(GradeCriterios(), 1, recebidas ? QStringLiteral("Dt início:") : QStringLiteral("Dt. início:"),
                 QStringLiteral("Dt. final:"), this);
}

TCriteriosNotas TfrmRelResumoNotas::Criterios() const {
    // As in the cancelled report, only the taxpayer and the dates filter, with every note type
    // included.
    return {frameConsultaContribuinte->Numero(), {}, periodo.dtpInicio->date(), periodo.dtpFinal->date(),
            TTipoNotas::Todas};
}

bool TfrmRelResumoNotas::ExecutaSQL() {
    // m_recebidas, fixed by the subclass, picks the received or the issued summary SQL; both share
    // the empty-result message.
    abre(qyConsulta, m_recebidas ? SqlResumoRecebidas(Criterios()) : SqlResumoEmitidas(Criterios()),
         TextosRelNotas::SemResumo);
    return true;
}

TfrmRelSitTribContribuinte::TfrmRelSitTribContribuinte(QWidget *parent)
    : TfrmRelResumoNotas(false, QStringLiteral("Resumo NF emitida por situação tributária e contribuinte"), parent) {
    setObjectName(QStringLiteral("frmRelSitTribContribuinte"));
}

TfrmRelNFR_SitTribContrib::TfrmRelNFR_SitTribContrib(QWidget *parent)
    : TfrmRelResumoNotas(true, QStringLiteral("Resumo NF recebida por situação tributária e contribuinte"), parent) {
    setObjectName(QStringLiteral("frmRelNFR_SitTribContrib"));
}

// ---- the reports ----

int TfrmRelNFAnuladas::Emite(bool impressora) {
    // VisaoMestre reads the rows of the query that ExecutaSQL left open.
    TRelatorio r = LayoutNFAnuladas(VisaoMestre(qyConsulta), Cabecalho());
    return EmiteRelatorio(r, impressora);
}

int TfrmRelNFEmitidas::Emite(bool impressora) {
    // The criteria also go to the layout, read again from the widgets.
    TRelatorio r = LayoutNFEmitidas(VisaoMestre(qyConsulta), Criterios(), Cabecalho());
    return EmiteRelatorio(r, impressora);
}

int TfrmRelNFRecebidas::Emite(bool impressora) {
    TRelatorio r = LayoutNFRecebidas(VisaoMestre(qyConsulta), Criterios(), Cabecalho());
    return EmiteRelatorio(r, impressora);
}

int TfrmRelResumoNotas::Emite(bool impressora) {
    TRelatorio r = LayoutResumoNotas(m_recebidas, VisaoMestre(qyConsulta), Cabecalho());
    return EmiteRelatorio(r, impressora);
}
