/*
 * Drives the exchange windows through their widgets against a fresh Firebird database and a local
 * test server whose port is written into PARAMETROS, so the windows' requests reach it. One test
 * opens each window from the main window's actions. The fixture's tests seed taxpayers and notes,
 * script the server's reply with responde or roteiro, click buttons, and then read the widgets,
 * the scripted prompt's last message and the tables. Modal dialogs are inspected and closed from a
 * zero-delay timer, so the check runs while the dialog is up.
 */
#include "servidorteste.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/cityhallexchange.h"
#include "exchange/ui/exportarpswindow.h"
#include "exchange/ui/janelastroca.h"
#include "exchange/ui/leituraprotocolowindow.h"
#include "exchange/ui/loterpswindow.h"
#include "exchange/ui/reciboretencaowindow.h"
#include "exchange/ui/servicostroca.h"
#include "foundation/db/query.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include "shell/ui/frameconscontribuinte.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testdb;

// The three RPS windows open as MDI subwindows with no prompt shown, and acBuscaDadosPref opens
// the refresh window modally with its title. RegistroJanelas is cleared before and after, so
// registrations do not carry into other tests.
TEST(JanelasEx3, EachWindowOpensFromItsMainWindowAction) {
    TempHome home;
    RegistroJanelas::Limpa();
    RegistraJanelasTroca();
    auto scripted = scriptedPrompt();
    TfrmPrincipal principal;
    principal.show();
    for (const char *acao : {"acExportaRPS", "acGeracaoLoteRPS", "acReciboRetencao"}) {
        QAction *a = principal.Acao(acao);
        ASSERT_TRUE(a) << acao;
        a->setEnabled(true);   // the NFE switch and the rights enable them in the program
        a->trigger();
    }
    // Any prompt here means an action did not open its window, and the message printed says why.
    EXPECT_TRUE(scripted->shown.isEmpty()) << scripted->last().toStdString();
    QStringList abertas;
    for (QMdiSubWindow *s : principal.Area()->subWindowList())
        abertas << QString::fromLatin1(s->widget()->metaObject()->className());
    // Sorting makes the check independent of the order in which the subwindows were added.
    abertas.sort();
    EXPECT_EQ(abertas, QStringList({"TfmGeracaoLoteRPS", "TfrmExportaRPS", "TfrmReciboRetencao"}));

    bool modal = false;
    QString titulo;
    // The zero-delay lambda fires once the modal loop is running, so it sees the dialog as the
    // active modal widget and closes it, which lets trigger return.
    QTimer::singleShot(0, [&] {   // inside the dialog's own loop
        auto *w = principal.findChild<TfrmBuscadadosPref *>();
        modal = w && QApplication::activeModalWidget() == w;
        titulo = w ? w->windowTitle() : QString();
        if (w) w->close();
    });
    principal.Acao("acBuscaDadosPref")->trigger();
    EXPECT_TRUE(modal);
    EXPECT_EQ(titulo, "Atualizar tabelas do sistema");
    RegistroJanelas::Limpa();
}

namespace {

// Each test gets a temp home, a fresh Firebird database with the listed tables, a test server and
// an exchange object that reads and writes through one connection. Members are constructed in
// declaration order, so servidor exists before SetUp reads its port.
class JanelasEx3Db : public ::testing::Test {
protected:
    void SetUp() override {
        criaTabelasTeste(db.conn(), {"PARAMETROS", "CONTADOR", "CADASTRO", "CNAE", "CIDADE", "NFEMITIDA", "NFEMITIDAITENS",
                                     "NFANULADA", "NFRECEBIDA", "NFRECEBIDAITENS", "RECIBORETENCAO", "SITUACAOTRIB",
                                     "CODFISCALSERVICOS", "PLANOCTABC"});
        exec(QString("INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA) VALUES ('127.0.0.1', %1)").arg(servidor.porta()));
        // The EMC row is the taxpayer the windows are given, and the EIM row is the provider the
        // notes below name in PDT_CNPJCPF.
        exec("INSERT INTO CONTADOR (CTD_CODIGO, CTD_CNPJCPF, CTD_EMAIL) VALUES (1, '52998224725', 'a@b.br')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('11222333000181', 'EMC', 'ACME')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('44555666000199', 'EIM', 'PREST')");
        p = scriptedPrompt();
        troca.SetConexoes(&db.conn(), &db.conn());
        // Five seconds bounds each wait on the server; the cancel test raises it to keep a request
        // pending.
        troca.TempoRespostaMs = 5000;
    }
    void exec(const QString &sql) { execSql(db.conn(), sql); }
    TempHome home;
    Fresh db{Engine::Firebird};
    ServidorTeste servidor;
    CityHallExchange troca;
    std::shared_ptr<ScriptedPrompt> p;
};

} // namespace

// A refresh clears the memo's earlier text, logs each table and ends with Fim do processo. It
// fills the gauge and writes the three CNAE rows of the canned reply.
TEST_F(JanelasEx3Db, RefreshButtonWritesTheTablesAndShowsItsProgress) {
    const TMapaRenomeacao mapa = RenomeacoesPrincipal();
    TfrmBuscadadosPref w(nullptr, &troca, &db.conn(), &mapa);
    w.mmAtualizacao->setPlainText("anterior");
    servidor.responde(RespostasPrefeitura::Atualizacao());
    w.btnAtualizar->click();
    const QString memo = w.mmAtualizacao->toPlainText();
    EXPECT_FALSE(memo.contains("anterior"));
    EXPECT_TRUE(memo.contains("Atualizado tabela CNAE"));
    EXPECT_TRUE(memo.endsWith("Fim do processo"));
    // A gauge at its maximum shows that every step of the refresh ran.
    EXPECT_EQ(w.pbAtualizacao->value(), w.pbAtualizacao->maximum());
    EXPECT_TRUE(w.btnAtualizar->isEnabled());
    EXPECT_EQ(p->last(), "Recebimento dos dados finalizado!");
    TQuery q(&db.conn());
    q.SetText("SELECT COUNT(*) FROM CNAE");
    q.Open();
    EXPECT_EQ(q.Field(0).toInt(), 3);
}

// Against a server that takes the request and never answers, the window's
// Cancelar (or closing it) ends the wait at once; nothing is written. A
// click on another window meanwhile is dropped.
TEST_F(JanelasEx3Db, RefreshWindowCancelsAServerThatNeverAnswers) {
    const TMapaRenomeacao mapa = RenomeacoesPrincipal();
    TfrmBuscadadosPref w(nullptr, &troca, &db.conn(), &mapa);
    w.show();
    auto *cancelar = w.findChild<QPushButton *>("btnCancelar");
    ASSERT_TRUE(cancelar);
    EXPECT_EQ(cancelar->text(), "Cancelar");
    EXPECT_FALSE(cancelar->isEnabled());
    // Two minutes is far longer than the test, so only Cancelar or a close can end the wait.
    troca.TempoRespostaMs = 120000;
    w.pbAtualizacao->setMaximum(6);   // where an earlier refresh left the gauge
    w.pbAtualizacao->setValue(6);
    QPushButton outra("Outra coisa");
    outra.show();
    int cliquesOutra = 0;
    QObject::connect(&outra, &QPushButton::clicked, [&] { ++cliquesOutra; });
    for (const bool porFechar : {false, true}) {
        // Silencio makes the server accept the connection and never reply, so each round needs its
        // own script.
        servidor.roteiro({{ServidorTeste::Acao::Silencio, {}}});
        // A rise in the connection count shows that the request reached the server.
        const int antes = servidor.conexoes();
        p->clear();
        // These start opposite to the expected values, so a timer that never fires fails the
        // checks.
        bool atualizar = true, fechar = true, fechou = true;
        int medidor = -1;
        QTimer espera;
        QObject::connect(&espera, &QTimer::timeout, [&] {
            // Polls every 20 ms until the request is held and Cancelar is enabled, so the button
            // states read are those of the wait.
            if (servidor.conexoes() == antes || !cancelar->isEnabled()) return;   // the server holds the request
            espera.stop();
            atualizar = w.btnAtualizar->isEnabled();
            fechar = w.btnFechar->isEnabled();
            medidor = w.pbAtualizacao->value();
            // The click lands while the wait runs; cliquesOutra staying at 0 shows it was dropped.
            QTest::mouseClick(&outra, Qt::LeftButton);
            if (porFechar) fechou = w.close();
            else cancelar->click();
        });
        espera.start(20);
        // This returns only after the wait ends, which here happens when the timer cancels or
        // closes.
        w.btnAtualizar->click();
        EXPECT_FALSE(espera.isActive()) << porFechar;
        EXPECT_FALSE(atualizar);
        EXPECT_FALSE(fechar);
        EXPECT_EQ(medidor, 0);   // the wait does not show the last refresh's end
        EXPECT_EQ(fechou, !porFechar);   // a close asked meanwhile: the window stays to show the outcome
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(p->texts(), QStringList{"Atualização cancelada pelo usuário: nenhuma tabela foi alterada."});
        EXPECT_TRUE(w.btnAtualizar->isEnabled());
        EXPECT_TRUE(w.btnFechar->isEnabled());
        EXPECT_FALSE(cancelar->isEnabled());
        EXPECT_EQ(cliquesOutra, 0);
    }
    // No reply file in the home folder shows that neither round wrote anything.
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath("Retorno.XML")));
    EXPECT_TRUE(w.close());
}

// The export window proposes an RPS_V008_ name and writes nothing when the folder choice is
// cancelled, then one file when given a path. The batch window refuses without an issuer, then
// writes one xml.
TEST_F(JanelasEx3Db, ExportAndBatchWindowsCollectTheirInput) {
    // Note 7, dated 2024-03-05, falls inside the March period both windows are given.
    exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, PDT_CNPJCPF, NFE_VLRSERVICO, NFE_NRLOTE) "
         "VALUES ('11222333000181', 'A', 7, '2024-03-05', '44555666000199', 10, 0)");
    QTemporaryDir dir;
    TfrmExportaRPS ex(nullptr, &db.conn());
    EXPECT_EQ(ex.windowTitle(), "Exporta RPS");
    ex.frameContribuinte->SetNumero("11222333000181");
    ex.dbDataInicio->setDate(QDate(2024, 3, 1));
    ex.dbDataFinal->setDate(QDate(2024, 3, 31));
    QString sugestao;
    // Replaces the save dialog and records the file name the window suggests.
    ex.DiretorioSalvar = [&](const QString &, const QString &s) {
        sugestao = s;
        return QString();   // cancelled
    };
    ex.bbVisualizar->click();
    EXPECT_TRUE(sugestao.startsWith("RPS_V008_"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // The second round saves under the suggested name inside the temporary folder.
    ex.DiretorioSalvar = [&](const QString &, const QString &s) { return dir.filePath(s); };
    ex.bbVisualizar->click();
    EXPECT_TRUE(p->last().startsWith("Arquivo exportado com sucesso\r\n")) << p->last().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    TfmGeracaoLoteRPS lote(nullptr, &db.conn());
    // The batch writes into the same folder as the export; the *.xml filter below finds exactly
    // one file.
    lote.Pasta = dir.path();
    lote.btGerar->click();
    EXPECT_EQ(p->last(), "Informe um emissor para este lote.");
    lote.frameContribuinte->SetNumero("11222333000181");
    lote.dtpDe->setDate(QDate(2024, 3, 1));
    lote.dtpAte->setDate(QDate(2024, 3, 31));
    lote.btGerar->click();
    const QStringList lotes = QDir(dir.path()).entryList({"*.xml"}, QDir::Files);
    ASSERT_EQ(lotes.size(), 1);
    // The success text names the file and the folder, joined by CRLF.
    EXPECT_EQ(p->last(), "Arquivo gerado com sucesso.\r\nArquivo: " + lotes[0] + "\r\nPasta: " + dir.path());
}

// Page 0 needs a taxpayer, and March 2024 lists the two received notes. A receipt for the checked
// row gets number 55 and Enviado in black. A double click shows its one item, and printing is not
// yet available.
TEST_F(JanelasEx3Db, ReceiptWindowListsGeneratesAndShowsTheItems) {
    for (int n : {1, 2})
        exec(QString("INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF) "
                     "VALUES ('11222333000181', 'A', %1, '2024-03-10', '44555666000199')").arg(n));
    exec("INSERT INTO NFRECEBIDAITENS (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NRI_CODSERVICO, NRI_CODSEQ, PDT_CNPJCPF, "
         "NRI_DESCSERVICO, NRI_VLRTOTAL) VALUES ('11222333000181', 'A', 2, 'S', 1, '44555666000199', 'Obra', 100)");
    TfrmReciboRetencao w(nullptr, &troca, &db.conn());
    w.show();
    EXPECT_EQ(w.Paginas->currentIndex(), 0);
    // The month box starts on the current month, index 0 being January.
    EXPECT_EQ(w.cbMes->currentIndex(), QDate::currentDate().month() - 1);
    w.btProximo->click();
    EXPECT_EQ(p->last(), "É necessário informar um Contribuinte!");
    w.frameConsultaContribuinte2->SetNumero("11222333000181");
    // Index 2 is March, which matches the notes' date of 2024-03-10.
    w.cbMes->setCurrentIndex(2);
    w.spAno->setValue(2024);
    w.btProximo->click();
    ASSERT_EQ(w.Paginas->currentIndex(), 1);
    ASSERT_EQ(w.gridSemMovPrest->rowCount(), 2);
    // Column 6 holds the sending status, drawn in blue while the note is not sent.
    EXPECT_EQ(w.gridSemMovPrest->item(0, 6)->text(), "Não enviado");
    EXPECT_EQ(w.gridSemMovPrest->item(0, 6)->foreground().color(), QColor(Qt::blue));

    // Only row 1 is checked; the double click below finds one item there, so it is note 2, the one
    // with an item.
    w.gridSemMovPrest->item(1, 0)->setCheckState(Qt::Checked);
    // The canned reply carries receipt number 55, which lands in column 1 of the checked row.
    servidor.responde(RespostasPrefeitura::ReciboRetencao(55));
    w.btGeraRecibo->click();
    EXPECT_TRUE(w.btGeraRecibo->isEnabled());
    EXPECT_EQ(w.gridSemMovPrest->item(1, 1)->text(), "55");
    EXPECT_EQ(w.gridSemMovPrest->item(1, 6)->text(), "Enviado");
    EXPECT_EQ(w.gridSemMovPrest->item(1, 6)->foreground().color(), QColor(Qt::black));

    int itens = -1;
    // The detail dialog is read and closed from the timer, inside its own loop.
    QTimer::singleShot(0, [&] {
        auto *d = w.findChild<TfrmDetalheReciboRetencao *>();
        itens = d ? d->gridItens->rowCount() : -2;
        if (d) d->close();
    });
    // Emits the signal a double click on row 1, column 2 would send.
    emit w.gridSemMovPrest->cellDoubleClicked(1, 2);
    EXPECT_EQ(itens, 1);

    p->clear();
    w.btImpressao->click();
    EXPECT_EQ(p->last(), "Esta janela ainda não está disponível nesta versão do sistema.");
}

// The name found from a number shows from its start in a box wide enough for
// most names; the buttons and bars at the foot of the exchange windows keep
// clear of the log above them and of the window's edges.
TEST_F(JanelasEx3Db, NamesShowWholeAndTheFootStripIsNotSqueezed) {
    ASSERT_TRUE(TAplicacao::PreparaJanelas());
    const QString nome = "PRESTADORA DE SERVIÇOS DE CONTABILIDADE E ASSESSORIA LTDA";
    TfmGeracaoLoteRPS lote(nullptr, &db.conn());
    lote.show();
    // Lets the layout settle, so widths and positions are final before they are measured.
    QApplication::processEvents();
    QLineEdit *caixa = lote.frameContribuinte->edRazaoPrestador;
    caixa->setText(nome);   // as the lookup of the number fills it
    EXPECT_EQ(caixa->cursorPosition(), 0);
    // The box has room for at least 40 average-width characters.
    EXPECT_GE(caixa->width(), 40 * caixa->fontMetrics().averageCharWidth());

    const TMapaRenomeacao mapa = RenomeacoesPrincipal();
    TfrmBuscadadosPref atualiza(nullptr, &troca, &db.conn(), &mapa);
    TfrmLeituraProtocolo leitura(nullptr, &db.conn());
    struct Caso {
        QDialog *janela;
        QWidget *log;
        QList<QWidget *> pe;
    };
    // Each case lists its foot widgets from top to bottom, and each is checked against the one
    // above it.
    for (const Caso &c : {Caso{&atualiza, atualiza.mmAtualizacao, {atualiza.btnFechar, atualiza.pbAtualizacao}},
                          Caso{&leitura, leitura.mmLog, {leitura.BitBtn1}}}) {
        SCOPED_TRACE(c.janela->windowTitle().toStdString());
        c.janela->show();
        QApplication::processEvents();
        // Maps a widget's rectangle into the dialog's coordinates, so widgets with different
        // parents can be compared.
        const auto area = [&c](QWidget *w) { return QRect(w->mapTo(c.janela, QPoint(0, 0)), w->size()); };
        int acima = area(c.log).bottom();
        for (QWidget *w : c.pe) {
            const QRect r = area(w);
            // Each widget sits more than 2 px below the one above, and more than 3 px inside the
            // bottom and right edges.
            EXPECT_GT(r.top(), acima + 2) << w->objectName().toStdString();
            EXPECT_LT(r.bottom(), c.janela->height() - 3) << w->objectName().toStdString();
            EXPECT_LT(r.right(), c.janela->width() - 3) << w->objectName().toStdString();
            // The next foot widget must sit below this one.
            acima = r.bottom();
        }
    }
}
