/*
 * Two report windows for delivery receipts. In TfrmReciboNF, a change in the taxpayer frame lists
 * that number's protocols in the grid and in m_protocolos, kept index for index. The boleto button
 * is shown only when some protocol is found. Preview, print and boleto all act on the selected
 * row. ExecutaSQL fills m_dados, which Emite lays out, so ExecutaSQL must run before Emite.
 * TfmReciboEntregaColetivo does the same with a month and year instead of a row.
 */
#include "recibowindows.h"
#include "reports/layoutsrel2.h"
#include "exchange/estadoenvio.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTime>

// Every signal handler below runs its work through ExecutaAcao rather than calling it directly.
TfrmReciboNF::TfrmReciboNF(QWidget *parent) : TfrmTemplateRelatorioVardoMENS(QStringLiteral("Recibo de entrega"), parent) {
    setObjectName(QStringLiteral("frmReciboNF"));
    frameConsultaContribuinteZenvo1 = new TframeConsultaContribuinte(this);
    frameConsultaContribuinteZenvo1->setObjectName(QStringLiteral("frameConsultaContribuinteZenvo1"));
    frameConsultaContribuinteZenvo1->gbContribuinte->setTitle(QStringLiteral(" Declarante "));
    frameConsultaContribuinteZenvo1->lbRazaoPrestador->setText(QStringLiteral("Nome declarante"));
    GradeCriterios()->addWidget(frameConsultaContribuinteZenvo1, 0, 0, 1, 2);

    // The six columns are in the same order as the texts built in consultaRecibo.
    grdDadosReceb = new QTableWidget(0, 6, this);
    grdDadosReceb->setObjectName(QStringLiteral("grdDadosReceb"));
    grdDadosReceb->setHorizontalHeaderLabels({QStringLiteral("Ano"), QStringLiteral("Mês"), QStringLiteral("Protocolo"),
                                              QStringLiteral("Data"), QStringLiteral("Hora"),
                                              QStringLiteral("Complementar")});
    grdDadosReceb->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDadosReceb->setSelectionMode(QAbstractItemView::SingleSelection);
    grdDadosReceb->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every column as wide as its heading and its values (a protocol number
    // is long); the last one takes what is left.
    grdDadosReceb->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grdDadosReceb->horizontalHeader()->setStretchLastSection(true);
    // The form is not visible yet, so this call only sets the grid's minimum width and returns
    // before any frame resize.
    larguraGrade();
    GradeCriterios()->addWidget(grdDadosReceb, 1, 0, 1, 2);

    btnboletosefaz = new QPushButton(QStringLiteral("Gerar boleto"), this);
    btnboletosefaz->setObjectName(QStringLiteral("btnboletosefaz"));
    btnboletosefaz->setAutoDefault(false);
    // Stays hidden until numeroSaiu finds at least one protocol.
    btnboletosefaz->setVisible(false);
    GradeCriterios()->addWidget(btnboletosefaz, 2, 1, Qt::AlignRight);

    // Each Alterado from the frame starts a new protocol search.
    connect(frameConsultaContribuinteZenvo1, &TframeConsultaContribuinte::Alterado, this,
            [this] { ExecutaAcao([this] { numeroSaiu(); }); });
    connect(grdDadosReceb, &QTableWidget::cellDoubleClicked, this,
            [this] { ExecutaAcao([this] { bbVisualizarClick(); }); });
    connect(btnboletosefaz, &QPushButton::clicked, this, [this] { ExecutaAcao([this] { btnboletosefazClick(); }); });
}

// The window as wide as the grid's columns (within the screen), so none is cut.
void TfrmReciboNF::larguraGrade() {
    QHeaderView *h = grdDadosReceb->horizontalHeader();
    h->resizeSections(QHeaderView::ResizeToContents);
    // The width is both frame borders plus a vertical scrollbar, plus the columns. The last column
    // uses its size hint because stretching makes its actual size whatever is left. Example: frame
    // 1, scrollbar 17, columns 40+60+200+80+60 and a last hint of 100 give 2+17+540 = 559.
    int largura = 2 * grdDadosReceb->frameWidth() + grdDadosReceb->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < h->count(); ++c) largura += c + 1 < h->count() ? h->sectionSize(c) : h->sectionSizeHint(c);
    // Open already, the window (with its frame in the MDI area) grows by what
    // the grid now lacks: its layout alone would cut the grid's right side.
    const int falta = qMin(largura, 1000) - grdDadosReceb->width();
    grdDadosReceb->setMinimumWidth(qMin(largura, 1000));
    // When hidden, or when the grid is already wide enough, only the minimum width changes.
    if (!isVisible() || falta <= 0) return;
    auto *s = qobject_cast<QMdiSubWindow *>(parentWidget());
    // Inside an MDI area the subwindow frame is resized; otherwise the form itself is.
    QWidget *moldura = s ? static_cast<QWidget *>(s) : this;
    int nova = moldura->width() + falta;
    // Keeps the right edge inside the area's viewport. Example: nova 859, viewport 800, x 100
    // gives 700.
    if (s && s->mdiArea()) nova = qMin(nova, s->mdiArea()->viewport()->width() - s->x());
    // qMax ensures the window never shrinks, even when the viewport limit is below its current
    // width.
    moldura->resize(qMax(nova, moldura->width()), moldura->height());
}

QString TfrmReciboNF::Site() {
    // Read once, when first needed.
    if (!m_siteLido) {
        TConsultaRel site;
        site.linhas << "SELECT EMP_SITE FROM EMPRESA ";
        const auto l = LeLinhas(site);
        if (!l.isEmpty()) m_site = l.first().value("EMP_SITE").toString().trimmed();
        // Set even when EMPRESA returns no row, so an empty site is not queried again.
        m_siteLido = true;
    }
    return m_site;
}

void TfrmReciboNF::showEvent(QShowEvent *e) {
    TfrmTemplateRelatorioVardoMENS::showEvent(e);
    // On every show the frame's rbTpJuridicaClick runs and the focus goes to medCnpjCpf.
    frameConsultaContribuinteZenvo1->rbTpJuridicaClick();
    frameConsultaContribuinteZenvo1->medCnpjCpf->setFocus();
}

void TfrmReciboNF::numeroSaiu() {
    const QString n = frameConsultaContribuinteZenvo1->Numero().trimmed();
    // With a blank number nothing is searched, and the grid and button keep their previous state.
    if (n.isEmpty()) return;
    const bool achou = consultaRecibo(n);
    btnboletosefaz->setVisible(achou);
    if (!achou) prompt().information(Recibos::MsgSemDadosContribuinte);
}

bool TfrmReciboNF::consultaRecibo(const QString &cnpj) {
    // Replaces the previous list. Selecionado relies on grid row r matching m_protocolos[r].
    m_protocolos = LeLinhas(Recibos::ConsultaProtocolos(cnpj));
    grdDadosReceb->setRowCount(int(m_protocolos.size()));
    for (int r = 0; r < m_protocolos.size(); ++r) {
        const TLinhaRel &l = m_protocolos[r];
        const QStringList textos = {l.value("PTL_QAMANO").toString(), l.value("PTL_QAMMES").toString(),
                                    l.value("PTL_PROTOCOLORECEB").toString(),
                                    Formats::DateToStr(l.value("PTL_DATA").toDate()),
                                    Formats::TimeToStr(l.value("PTL_HORA").toTime()),
                                    l.value("PTL_COMPLEMENTAR").toString()};
        // A delivery outdated by later changes is listed in red.
        const bool desatualizado = l.value("PTL_ATUALIZADO").toString().trimmed() == QLatin1String("N");
        for (int c = 0; c < textos.size(); ++c) {
            auto *it = new QTableWidgetItem(textos[c]);
            if (desatualizado) it->setForeground(Qt::red);
            grdDadosReceb->setItem(r, c, it);
        }
    }
    // Selecting the first row means Selecionado has a row right after the search.
    if (!m_protocolos.isEmpty()) grdDadosReceb->selectRow(0);
    larguraGrade();
    return !m_protocolos.isEmpty();
}

TLinhaRel TfrmReciboNF::Selecionado() const {
    const int r = grdDadosReceb->currentRow();
    // With no current row, or a row past the list, an empty TLinhaRel is returned.
    return (r >= 0 && r < m_protocolos.size()) ? m_protocolos[r] : TLinhaRel();
}

void TfrmReciboNF::bbVisualizarClick() {
    // With an empty grid the preview is skipped.
    if (grdDadosReceb->rowCount() == 0) return;
    TfrmTemplateRelatorioVardoMENS::bbVisualizarClick();
}

void TfrmReciboNF::Imprimir(bool impressora) {
    if (grdDadosReceb->rowCount() == 0) return;
    // An outdated selected protocol blocks printing. The message is followed by the company site
    // from Site().
    if (Selecionado().value("PTL_ATUALIZADO").toString().trimmed() == QLatin1String("N")) {
        prompt().information(Recibos::MsgDesatualizado + Site());
        return;
    }
    TfrmTemplateRelatorioVardoMENS::Imprimir(impressora);
}

bool TfrmReciboNF::ExecutaSQL() {
    const TLinhaRel l = Selecionado();
    // The receipt is keyed by the frame's number passed through SoNumero, plus the selected row's
    // year, month and protocol.
    m_dados = Recibos::LeRecibo({SoNumero(frameConsultaContribuinteZenvo1->Numero()), l.value("PTL_QAMANO").toInt(),
                                 l.value("PTL_QAMMES").toInt(), l.value("PTL_PROTOCOLORECEB").toString()});
    return true;
}

int TfrmReciboNF::Emite(bool impressora) {
    // Built from m_dados, so it reflects the last ExecutaSQL.
    TRelatorio r = LayoutsRel2::Recibo(m_dados, Cabecalho());
    return EmiteRelatorio(r, impressora);
}

void TfrmReciboNF::btnboletosefazClick() {
    const TLinhaRel l = Selecionado();
    // With no selected protocol nothing happens.
    if (l.isEmpty()) return;
    QString erro;
    const QUrl u = Montalinksefaz(frameConsultaContribuinteZenvo1->Numero(), l.value("PTL_PROTOCOLORECEB").toString(),
                                  nullptr, &erro);
    if (!u.isValid()) {
        prompt().warning(erro);
        return;
    }
    AbreNavegador(u);
}

// ---- collective ----

TfmReciboEntregaColetivo::TfmReciboEntregaColetivo(QWidget *parent)
    : TfrmTemplateRelatorioVardoMENS(QStringLiteral("Recibo de Entrega Coletivo"), parent) {
    setObjectName(QStringLiteral("fmReciboEntregaColetivo"));
    cbMes = new QComboBox(this);
    cbMes->setObjectName(QStringLiteral("cbMes"));
    // Month m sits at index m-1, which is why ExecutaSQL adds 1.
    for (int m = 1; m <= 12; ++m) cbMes->addItem(Formats::LongMonthName(m));
    // No month is chosen at first, so currentIndex stays -1 until the user picks one.
    cbMes->setCurrentIndex(-1);
    speAno = new QSpinBox(this);
    speAno->setObjectName(QStringLiteral("speAno"));
    speAno->setRange(0, 9999);
    speAno->setValue(QDate::currentDate().year());
    GradeCriterios()->addWidget(new QLabel(QStringLiteral("Relatório referente ao mês de: "), this), 0, 0);
    GradeCriterios()->addWidget(cbMes, 0, 1);
    GradeCriterios()->addWidget(new QLabel(QStringLiteral("Ano:"), this), 0, 2);
    GradeCriterios()->addWidget(speAno, 0, 3);
}

bool TfmReciboEntregaColetivo::ExecutaSQL() {
    // When LeColetivo finds nothing, the message is shown and false is returned.
    if (!Recibos::LeColetivo(cbMes->currentIndex() + 1, speAno->value(), m_dados)) {
        prompt().information(Recibos::MsgSemDadosColetivo);
        return false;
    }
    return true;
}

int TfmReciboEntregaColetivo::Emite(bool impressora) {
    // Uses the m_dados filled by the last successful ExecutaSQL.
    TRelatorio r = LayoutsRel2::Coletivo(m_dados, Cabecalho());
    return EmiteRelatorio(r, impressora);
}
