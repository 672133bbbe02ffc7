/*
 * Tests the report windows that the main window's actions open: the messages their criteria checks
 * give, the documents they produce and, for the delivery receipt, its grid and slip link. Every
 * test runs once per database engine. The fixture records browser requests instead of opening them
 * and seeds a taxpayer and a company row. The roda helper arms a self-retrying timer that closes
 * the print preview or printer dialog once it is modal, then clicks the button. It keeps the
 * window's document only when the run made pages and a new generation time.
 */
#include "dadosrel.h"
#include "relatorioteste.h"
#include "titulosgrade.h"
#include "reports/motor/dispositivos.h"
#include "foundation/ui/rotinasjanela.h"
#include "reports/ui/boletowindow.h"
#include "reports/ui/extratowindow.h"
#include "reports/ui/janelasrelatorio.h"
#include "reports/ui/recibowindows.h"
#include "reports/ui/relcadastroswindows.h"
#include "shell/ui/frameconscontribuinte.h"
#include "ui/principalteste.h"
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace {
// The report windows open from the main window's actions; the preview (or
// the printer dialog) each run shows is closed as soon as it is up.
class Rel2Janelas : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        RegistraJanelasRelatorio();
        // Each requested URL is kept in abertos and reported as opened, so the slip button can be
        // checked without starting a browser.
        SetAbridorNavegador([this](const QUrl &u) {
            abertos.append(u);
            return true;
        });
        // The company's EMP_RAZAOSOC appears in the printed receipt, and its EMP_SITE is appended
        // to the outdated-receipt message checked below.
        dadosrel::contribuinte(c(), bancorel::CONTRIB, "ACME SERVICOS");
        bancorel::insere(c(), "EMPRESA", {{"EMP_CODIGO", 1}, {"EMP_RAZAOSOC", "PREFEITURA DE TESTE"}, {"EMP_FANTASIA", "P"},
                                          {"EMP_LOGRADOURO", "R"}, {"EMP_BAIRRO", "B"}, {"EMP_CIDADE", "C"},
                                          {"EMP_CEP", "80000000"}, {"EMP_CGC", "1"}, {"UF_SIGLA", "PR"},
                                          {"EMP_SITE", "www.teste.gov.br"}});
    }
    void TearDown() override {
        // The opener lambda captures this, so it is cleared before the fixture goes away;
        // otherwise a later call would write into a destroyed list.
        SetAbridorNavegador(nullptr);
        PrincipalTeste::TearDown();
    }
    // Returns the first T found under the main window after triggering, or null. A missing action
    // is only reported here; each caller's ASSERT_TRUE on the result stops the test.
    template <typename T> T *abre(const char *acaoNome) {
        QAction *a = acao(QString::fromLatin1(acaoNome));
        EXPECT_TRUE(a) << acaoNome;
        if (a) a->trigger();
        return principal->findChild<T *>();
    }
    // Calling the exit handler directly runs the same lookup as leaving the box, which fills the
    // window from the typed number.
    void numero(TframeConsultaContribuinte *f, const QString &n) {
        f->SetNumero(n);
        f->medCnpjCpfExit();
    }
    // Clicks the button; the pages the run made, if it made any.
    void roda(TfrmTemplateRelatorioBase *w, QPushButton *b) {
        // Shared with the queued retries: once the click returns it is set false, so a retry still
        // pending cannot close a dialog from a later run or test.
        auto ativo = std::make_shared<bool>(true);
        auto fecha = std::make_shared<std::function<void()>>();
        // The retry holds itself weakly: a strong self-reference would never be freed.
        std::weak_ptr<std::function<void()>> fraco = fecha;
        *fecha = [ativo, fraco] {
            // The click has returned, so this run's dialog is gone and the chain stops here.
            if (!*ativo) return;
            QWidget *m = QApplication::activeModalWidget();
            // Only preview and printer dialogs are closed. With any other modal widget, or none
            // yet, the check is retried in 10 ms while the function is still alive.
            if (m && (m->inherits("QPrintPreviewDialog") || m->inherits("QPrintDialog"))) m->close();
            else if (auto f = fraco.lock()) QTimer::singleShot(10, *f);
        };
        // A zero delay fires on the first event-loop pass, which the modal dialog opened by the
        // click spins.
        QTimer::singleShot(0, *fecha);
        // The previous document's time lets a run that made no new document (e.g. a refused one)
        // be told from a fresh one.
        const QDateTime antes = w->UltimoDocumento().Gerado;
        b->click();
        *ativo = false;
        // Example: a refused run leaves Gerado equal to antes, so nothing is appended even if the
        // last run's page count was above zero.
        if (w->PaginasUltimaExecucao() > 0 && w->UltimoDocumento().Gerado != antes) docs.append(w->UltimoDocumento());
    }
    // Documents collected by roda, in click order; tests index them as docs[0], docs[1].
    QList<TDocumentoExibicao> docs;
    // URLs passed to the browser opener.
    QList<QUrl> abertos;
};
} // namespace

TEST_P(Rel2Janelas, DeliveryReceiptFromItsAction) {
    using bancorel::CONTRIB;
    // Three protocols: February official, March retified and a long March official one. The grid
    // is expected to list two of them.
    dadosrel::protocolo(c(), CONTRIB, "P-FEV", 2026, 2, "OFICIAL", "S", QDate(2026, 3, 2));
    dadosrel::protocolo(c(), CONTRIB, "P-OLD", 2026, 3, "RETIFICADO", "S", QDate(2026, 4, 1));
    const QString marco = "P-MAR-20260403-0001234567";   // a long protocol shows whole in its column
    dadosrel::protocolo(c(), CONTRIB, marco, 2026, 3, "OFICIAL", "N", QDate(2026, 4, 3));
    // PARAMETROS supplies the slip link base that the button opens.
    bancorel::insere(c(), "PARAMETROS", {{"PRT_LINKBOLETOSEFAZ", "https://sefaz.exemplo/boleto"}, {"PRT_BASE", "CWB"},
                                         {"PRT_ENDERECONET", "127.0.0.1"}, {"PRT_PORTA", 1},
                                         {"PRT_ENDERECODOWZENVO", "x"}, {"PRT_OBRIGAATUALIZACAO", "N"}});
    auto *w = abre<TfrmReciboNF>("acReciboNF");
    ASSERT_TRUE(w);
    // With no taxpayer loaded, the slip button stays hidden.
    EXPECT_FALSE(w->btnboletosefaz->isVisibleTo(w));
    // An empty grid: the buttons do nothing.
    roda(w, w->bbVisualizar);
    EXPECT_TRUE(docs.isEmpty());
    EXPECT_TRUE(p->shown.isEmpty());

    numero(w->frameConsultaContribuinteZenvo1, CONTRIB);
    // Rows are expected in order P-FEV, then marco; P-OLD is left out.
    ASSERT_EQ(w->grdDadosReceb->rowCount(), 2);   // the replaced delivery is not listed
    EXPECT_EQ(w->grdDadosReceb->item(0, 2)->text(), "P-FEV");
    // An empty list means no column title is cut short.
    EXPECT_EQ(titulosCortados(*w->grdDadosReceb), QStringList());
    EXPECT_GE(w->grdDadosReceb->columnWidth(2), w->grdDadosReceb->fontMetrics().horizontalAdvance(marco));
    EXPECT_TRUE(w->btnboletosefaz->isVisibleTo(w));
    // The outdated delivery is red and its receipt refused with the site.
    EXPECT_EQ(w->grdDadosReceb->item(1, 2)->foreground().color(), QColor(Qt::red));
    // Row 1 holds marco, the red row; the receipt is refused and no document is kept.
    w->grdDadosReceb->selectRow(1);
    roda(w, w->bbVisualizar);
    // The message is MsgDesatualizado followed by EMP_SITE from SetUp.
    EXPECT_EQ(p->last(), Recibos::MsgDesatualizado + "www.teste.gov.br");
    EXPECT_TRUE(docs.isEmpty());
    // The slip link carries the selected row's protocol.
    w->btnboletosefaz->click();
    ASSERT_EQ(abertos.size(), 1);
    EXPECT_TRUE(abertos[0].toString().endsWith("protocolo_recebimento=" + marco)) << abertos[0].toString().toStdString();

    // Row 0 is the February protocol, hence "Fevereiro de 2026" in the receipt.
    w->grdDadosReceb->selectRow(0);
    roda(w, w->bbVisualizar);
    ASSERT_EQ(docs.size(), 1);
    const QStringList t = docs[0].Textos();
    for (const QString &e : {QString("Recibo de entrega"), QString("PREFEITURA DE TESTE"), Recibos::TituloRecibo,
                             QString("Fevereiro de 2026"), Recibos::SemEmitidos, QString("P-FEV")})
        EXPECT_TRUE(t.contains(e)) << e.toStdString();
    // The button is usable again after the run.
    EXPECT_TRUE(w->bbVisualizar->isEnabled());
    // Exported to PDF it reads back.
    QTemporaryDir dir;
    GravaPDF(docs[0], dir.filePath("recibo.pdf"));
    EXPECT_TRUE(relteste::TextoPDF(dir.filePath("recibo.pdf")).contains("Número do Recibo:"));

    // A taxpayer without official protocols says so and hides the slip button.
    numero(w->frameConsultaContribuinteZenvo1, "");
    dadosrel::contribuinte(c(), "22333444000150", "BETA");
    numero(w->frameConsultaContribuinteZenvo1, "22333444000150");
    EXPECT_EQ(p->last(), Recibos::MsgSemDadosContribuinte);
    EXPECT_FALSE(w->btnboletosefaz->isVisibleTo(w));
}

// The window widens when a taxpayer with long protocols is typed in, so the
// last column ("Complementar") shows whole beside them.
TEST_P(Rel2Janelas, DeliveryReceiptWidensToALongProtocolTypedInLater) {
    // CONTRIB gets a short protocol, BETA a long one; each taxpayer has exactly one row.
    dadosrel::protocolo(c(), bancorel::CONTRIB, "P1", 2026, 2);
    dadosrel::contribuinte(c(), "22333444000150", "BETA");
    dadosrel::protocolo(c(), "22333444000150", "P-20260403-0001234567-99887766", 2026, 3);
    auto *w = abre<TfrmReciboNF>("acReciboNF");
    ASSERT_TRUE(w);
    QTableWidget *g = w->grdDadosReceb;
    // Whole in the grid, and the grid whole inside the window's frame.
    auto ultimaInteira = [g, w] {
        const QHeaderView *h = g->horizontalHeader();
        const int u = h->count() - 1;
        const int fim = h->sectionViewportPosition(u) + h->sectionSizeHint(u);
        QWidget *moldura = w->parentWidget();
        return fim <= g->viewport()->width() &&
               g->viewport()->mapTo(moldura, QPoint(fim, 0)).x() <= moldura->contentsRect().right();
    };
    // Short protocol first, long second, so the widening happens after the window is already laid
    // out.
    for (const QString &n : {QString(bancorel::CONTRIB), QString("22333444000150")}) {
        SCOPED_TRACE(n.toStdString());
        numero(w->frameConsultaContribuinteZenvo1, n);
        // Lets pending resize and layout events settle before measuring.
        QApplication::processEvents();
        ASSERT_EQ(g->rowCount(), 1);
        EXPECT_GE(g->columnWidth(2), g->fontMetrics().horizontalAdvance(g->item(0, 2)->text()));
        EXPECT_TRUE(ultimaInteira());
        EXPECT_EQ(titulosCortados(*g), QStringList());
    }
}

TEST_P(Rel2Janelas, CollectiveReceiptNeedsAMonthWithDeliveries) {
    dadosrel::protocolo(c(), bancorel::CONTRIB, "P-MAR", 2026, 3);
    auto *w = abre<TfmReciboEntregaColetivo>("acRelReciboColetivo");
    ASSERT_TRUE(w);
    // Without a month the collective receipt gives its no-data message.
    roda(w, w->bbVisualizar);   // no month chosen
    EXPECT_EQ(p->last(), Recibos::MsgSemDadosColetivo);
    EXPECT_TRUE(docs.isEmpty());
    // The test expects index 2 with year 2026 to select the March of P-MAR.
    w->cbMes->setCurrentIndex(2);
    w->speAno->setValue(2026);
    // The print button also goes through roda, which closes the printer dialog.
    roda(w, w->bbImprimir);
    ASSERT_EQ(docs.size(), 1);
    EXPECT_TRUE(docs[0].Textos().contains("P-MAR"));
    EXPECT_TRUE(docs[0].Textos().contains("Março de 2026"));
}

TEST_P(Rel2Janelas, StatementChecksItsCriteria) {
    auto *w = abre<TfrmRelDeclaracaoServicos>("acRelDeclaracaoServicos");
    ASSERT_TRUE(w);
    // The month starts at the current month.
    EXPECT_EQ(w->speMes->value(), QDate::currentDate().month());
    roda(w, w->bbVisualizar);
    // The preview checks the taxpayer first.
    EXPECT_EQ(p->last(), Extrato::MsgContribuinte);
    // "Imprimir" goes without the checks: no taxpayer, no statement.
    roda(w, w->bbImprimir);
    EXPECT_EQ(p->last(), Extrato::MsgSemContribuinte);
    w->frameConsultaContribuinte->SetNumero(bancorel::CONTRIB);
    // Month 13 is out of range; year 0 is then rejected separately.
    w->speMes->setValue(13);
    roda(w, w->bbVisualizar);
    EXPECT_EQ(p->last(), Extrato::MsgMes);
    w->speMes->setValue(3);
    w->speAno->setValue(0);
    roda(w, w->bbVisualizar);
    EXPECT_EQ(p->last(), Extrato::MsgAno);
    EXPECT_TRUE(docs.isEmpty());
    w->speAno->setValue(2026);
    // With all criteria valid but no notes, the statement still prints, showing the "none" texts.
    roda(w, w->bbVisualizar);
    ASSERT_EQ(docs.size(), 1);
    const QStringList t = docs[0].Textos();
    for (const QString &e : {QString("ACME SERVICOS"), Recibos::SemEmitidos, Recibos::SemRecebidos, Extrato::SemCancelados,
                             Recibos::SemInformacoes})
        EXPECT_TRUE(t.contains(e)) << e.toStdString();
}

TEST_P(Rel2Janelas, RegisterAndExpenseWindows) {
    auto *d = abre<TFrmReldespesas>("acRelDespesas");
    ASSERT_TRUE(d);
    // A zero start year is refused.
    d->edtAnoInicial->setValue(0);
    roda(d, d->bbVisualizar);
    EXPECT_EQ(p->last(), RelCadastros::MsgDataInicio);
    d->edtAnoInicial->setValue(2020);
    // A zero end year is replaced by the current year, and the run then reports no expenses.
    d->edtAnoFinal->setValue(0);
    roda(d, d->bbVisualizar);
    EXPECT_EQ(p->last(), RelCadastros::MsgSemDespesas);
    EXPECT_EQ(d->edtAnoFinal->value(), QDate::currentDate().year());   // a blank end is today's

    auto *r = abre<TfrmRelRelacaoCadastros>("acRelRelacaoCadastros");
    ASSERT_TRUE(r);
    // The combo holds a single registration type, marked before the run.
    ASSERT_EQ(r->ccbTipoCadastros->count(), 1);
    r->MarcaTipo("EMC", true);
    roda(r, r->bbVisualizar);
    ASSERT_EQ(docs.size(), 1);
    EXPECT_TRUE(docs[0].Textos().contains("EMC"));
    EXPECT_TRUE(docs[0].Textos().contains("ACME SERVICOS"));

    auto *cb = abre<TfrmRelContribuinte>("acRelContribuinte");
    ASSERT_TRUE(cb);
    roda(cb, cb->bbVisualizar);
    // The contribution report gives a message and no document, so the next report's document is
    // docs[1].
    EXPECT_EQ(p->last(), RelCadastros::MsgSemCnae);
    auto *tp = abre<TfrmRelTomadorPrestador>("acRelTomadorPrestador");
    ASSERT_TRUE(tp);
    roda(tp, tp->bbVisualizar);
    ASSERT_EQ(docs.size(), 2);
    EXPECT_TRUE(docs[1].Textos().contains("ACME SERVICOS"));
}

TEST_P(Rel2Janelas, PaymentSlipWindowSaysWhatIsMissing) {
    auto *w = abre<TfrmGeraBoleto>("acImprimeBoleto");
    ASSERT_TRUE(w);
    // Printing is hidden in this window; only preview is offered.
    EXPECT_FALSE(w->bbImprimir->isVisibleTo(w));
    roda(w, w->bbVisualizar);
    // Messages follow the check order: registration, then year, then no slip.
    EXPECT_EQ(p->last(), BoletoDados::MsgInscricao);
    w->frameConsultaContribuinte->SetNumero(bancorel::CONTRIB);
    w->speAno->setValue(0);
    roda(w, w->bbVisualizar);
    EXPECT_EQ(p->last(), BoletoDados::MsgAno);
    w->speAno->setValue(2026);
    roda(w, w->bbVisualizar);
    EXPECT_EQ(p->last(), BoletoDados::MsgSemBoleto);
    // Called directly with the printer flag, it gives the same message as the preview.
    w->Imprimir(true);   // the receivables table is not in this database
    EXPECT_EQ(p->last(), BoletoDados::MsgSemBoleto);
    EXPECT_TRUE(docs.isEmpty());
}

// One instance per engine from testdb::engines(), each named by esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, Rel2Janelas, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
