/*
 * Drives the send window TfrmEnvioInternet through its collective and individual pages against a
 * scripted server, and checks the grid, the status field, the prompts and the links it opens. The
 * fixture adds two CADASTRO rows beside CONTRIB and calls declaracao for all three taxpayers. It
 * then shows a fresh window and swaps the browser opener for a recorder that fills abertos. Each
 * test queues server replies with servidor.roteiro before clicking a send button. The send runs
 * events inside that click, so timers started before it act while the send is still in progress.
 */
#include "envioteste.h"
#include "semnavegador.h"
#include "exchange/ui/enviointernetwindow.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/ui/frameconscontribuinte.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace envioteste;

namespace {

// Second and third taxpayers; the grid lists CONTRIB, B and C in that order, so rows 0, 1 and 2
// map to them in the tests below.
const QString B = QStringLiteral("33444555000166");
const QString C = QStringLiteral("44555666000177");
// Status backgrounds the tests expect: kVerde for a transmitted month and kVermelho for one not
// transmitted, in both the grid and edStatus.
const QColor kVerde(192, 220, 192), kVermelho(255, 100, 100);

class TransmissaoJanelaTest : public EnvioBase {
protected:
    void SetUp() override {
        EnvioBase::SetUp();
        // Two extra taxpayers of type EMC, so a collective consultation has three rows to list.
        for (const auto &[c, n] : {std::pair{B, QString("BETA")}, std::pair{C, QString("GAMA")}})
            exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:P1, 'EMC', :P2)", {c, n});
        // Runs declaracao for the month under test for each taxpayer; the collective grid then
        // shows three rows.
        for (const QString &c : {CONTRIB, B, C}) declaracao("S", "S", QString(), c);
        w = std::make_unique<TfrmEnvioInternet>(nullptr, &troca);
        w->show();
        // Replaces the real browser: every URL the window asks to open lands in abertos, and true
        // is returned, so no browser starts.
        SetAbridorNavegador([this](const QUrl &u) { abertos << u; return true; });
    }
    void TearDown() override {
        // Cleared before the window goes, because the recorder captures this and would outlive the
        // fixture otherwise.
        SetAbridorNavegador(nullptr);
        w.reset();
        EnvioBase::TearDown();
    }
    // The two replies one accepted taxpayer consumes: the kAtivo situation, then a declaration
    // answer for that CNPJ. Concatenating three of these scripts a three-row send.
    static QList<ServidorTeste::Passo> aceita(const QString &cnpj) {
        return {{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao(true, cnpj)}};
    }
    // Reads a grid cell through the view's model, so the tests check what the grid would show, not
    // the window's row list.
    QVariant celula(int linha, int coluna, int role = Qt::DisplayRole) {
        QAbstractItemModel *m = w->wwDBGrid1->model();
        return m->data(m->index(linha, coluna), role);
    }
    // Background colour of a row's Status cell, compared with kVerde/kVermelho.
    QColor cor(int linha) { return celula(linha, TModeloGradeEnvio::Status, Qt::BackgroundRole).value<QColor>(); }

    std::unique_ptr<TfrmEnvioInternet> w;
    QList<QUrl> abertos;
};

} // namespace

TEST_P(TransmissaoJanelaTest, CollectiveSendOfThreeTaxpayersThroughThePagesAndTheGrid) {
    EXPECT_EQ(w->pcPaginas->currentWidget(), w->tsPrincipal);
    EXPECT_TRUE(w->rbIndividual->isChecked());
    EXPECT_FALSE(w->btnVoltarPrincipal->isVisibleTo(w.get()));
    // Choosing the collective mode disables the taxpayer field and shows the all-taxpayers
    // caption.
    w->rbColetiva->setChecked(true);
    EXPECT_FALSE(w->frameContribuinte->medCnpjCpf->isEnabled());
    EXPECT_EQ(w->frameContribuinte->edRazaoPrestador->text(), "Todos os contribuintes");
    w->btnAvancar->click();
    ASSERT_EQ(w->pcPaginas->currentWidget(), w->tsColetiva);
    EXPECT_FALSE(w->btEnviarInternetColetivo->isEnabled());
    EXPECT_TRUE(w->ckRetificar->isChecked());

    // Index 2 of the month combo is March: the file name and prompt in the tests below read "3"
    // and "03/2024" for it.
    w->cbMesColetivo->setCurrentIndex(2);
    w->edAnoColetivo->setText("2024");
    // Runs the consultation that fills the grid for the chosen month and year.
    w->BitBtn3->click();
    QAbstractItemModel *m = w->wwDBGrid1->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(TModeloGradeEnvio::RAZAOSOCIAL, Qt::Horizontal).toString(), "Nome fantasia");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(celula(i, TModeloGradeEnvio::Status).toString(), "Não Transmitido");
        // Every listed row starts marked to be sent.
        EXPECT_EQ(celula(i, TModeloGradeEnvio::TRANSMITE, Qt::CheckStateRole).toInt(), Qt::Checked);
        EXPECT_EQ(cor(i), kVermelho);
    }
    EXPECT_TRUE(w->btEnviarInternetColetivo->isEnabled());

    // While the send runs: progress shown, the window refuses to close and takes no other command.
    servidor.roteiro(aceita(CONTRIB) + aceita(B) + aceita(C));
    // fechou starts true so that a close which was never attempted would fail the check below.
    bool fechou = true, progresso = false, bloqueada = false;
    // Zero-delay timer: it fires from the events the send processes inside the click, so these
    // reads happen mid-send.
    QTimer::singleShot(0, [&] {
        // The test expects a maximum of 4 for these three rows.
        progresso = w->pgbEnvio->isVisible() && w->pgbEnvio->maximum() == 4;
        bloqueada = !w->pcPaginas->isEnabled() && w->EnvioEmAndamento();
        fechou = w->close();
        w->reject();   // Esc
    });
    // Returns only after the whole send, including the queued timer's attempts to close and
    // reject.
    w->btEnviarInternetColetivo->click();
    EXPECT_FALSE(fechou);
    EXPECT_TRUE(progresso);
    EXPECT_TRUE(bloqueada);
    // Neither close() nor reject() during the send hid the window.
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->pgbEnvio->isVisible());
    EXPECT_TRUE(w->pcPaginas->isEnabled());
    EXPECT_EQ(p->texts(), QStringList{"Os arquivos selecionados foram transmitidos com sucesso!"});
    ASSERT_EQ(m->rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(celula(i, TModeloGradeEnvio::Status).toString(), "Transmitido");
        EXPECT_EQ(cor(i), kVerde);
    }
    // With nothing left untransmitted, the collective send button is disabled again.
    EXPECT_FALSE(w->btEnviarInternetColetivo->isEnabled());
    // One protocol row per transmitted taxpayer.
    EXPECT_EQ(valor("SELECT COUNT(*) FROM PROTORECEBIQAM"), "3");

    // The next consultation lists the months as transmitted, with the slip's link.
    w->BitBtn3->click();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(celula(1, TModeloGradeEnvio::Link).toString(), "Imprimir Boleto");
    // All three rows are transmitted here, and the filter leaves none of them.
    w->ckFiltrar->setChecked(true);
    EXPECT_EQ(m->rowCount(), 0);
    w->ckFiltrar->setChecked(false);
    // A double click opens the slip of a transmitted row only.
    w->wwDBGrid1DblClick(m->index(1, 0));
    ASSERT_EQ(abertos.size(), 1);
    EXPECT_TRUE(abertos[0].toString().startsWith("https://sefaz.exemplo/boleto?cnpj_cpf_contribuinte=" + B));
    // Edits the window's row directly, so the row reads as not transmitted without another
    // consultation.
    w->Linhas()[2].Status = "Não Transmitido";
    w->wwDBGrid1DblClick(m->index(2, 0));
    EXPECT_EQ(abertos.size(), 1);
    // A click on the "Envia" title unmarks every row, another marks them again.
    w->wwDBGrid1->setCurrentIndex(m->index(0, 0));
    // Emitted by hand on the TRANSMITE section, as a header click would; all rows start marked, so
    // one click unmarks them all.
    emit w->wwDBGrid1->horizontalHeader()->sectionClicked(TModeloGradeEnvio::TRANSMITE);
    for (const TLinhaEnvio &l : w->Linhas()) EXPECT_EQ(l.TRANSMITE, "N");
    // Outside a send the window closes normally.
    EXPECT_TRUE(w->close());
}

// The server's reason for refusing a row reads whole in the grid after the send.
TEST_P(TransmissaoJanelaTest, ARefusedRowShowsItsWholeReason) {
    w->rbColetiva->setChecked(true);
    w->btnAvancar->click();
    w->cbMesColetivo->setCurrentIndex(2);
    w->edAnoColetivo->setText("2024");
    w->BitBtn3->click();
    const QString motivo = "Cadastro bloqueado pela prefeitura: regularize a inscricao municipal antes de transmitir";
    // B gets a single reply carrying the refusal reason and no declaration step, then C's two
    // replies follow, so the send goes on past the refused row.
    servidor.roteiro(aceita(CONTRIB) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde,
                                                                    situacao("S", "S", "ATIVO", motivo)}} + aceita(C));
    w->btEnviarInternetColetivo->click();
    ASSERT_EQ(celula(1, TModeloGradeEnvio::Status).toString(), motivo);
    const QTableView *g = w->wwDBGrid1;
    // The Status column is widened to at least the reason's pixel width in the grid's font, so
    // nothing is cut.
    EXPECT_GE(g->columnWidth(TModeloGradeEnvio::Status), g->fontMetrics().horizontalAdvance(motivo));
}

TEST_P(TransmissaoJanelaTest, IndividualPageShowsTheMonthsStatusAndSends) {
    w->btnAvancar->click();
    ASSERT_EQ(w->pcPaginas->currentWidget(), w->tsIndividual);
    // No taxpayer: said, and nothing reaches the server.
    w->btnEnviar->click();
    EXPECT_EQ(p->last(), "É necessário selecionar um contribuinte!");
    w->frameContribuinte->SetNumero(CONTRIB);
    w->edAno->setText("2024");
    w->cbMes->setCurrentIndex(2);
    // Choosing the month alone refreshes the status field, before any send.
    EXPECT_EQ(w->edStatus->text(), "Não Transmitido");
    EXPECT_EQ(w->edStatus->palette().color(QPalette::Base), kVermelho);
    // The slip button appears only once the month is transmitted.
    EXPECT_FALSE(w->btnGerarBoleto->isVisibleTo(w.get()));

    p->clear();
    // One taxpayer's two replies: situation, then declaration.
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao()}});
    w->btnEnviar->click();
    EXPECT_EQ(w->edStatus->text(), "Transmitido");
    EXPECT_EQ(w->edStatus->palette().color(QPalette::Base), kVerde);
    EXPECT_TRUE(w->btnGerarBoleto->isVisibleTo(w.get()));
    // A successful individual send shows no message; the joined texts are printed if one appears.
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join('|').toStdString();
    w->btnGerarBoleto->click();
    ASSERT_EQ(abertos.size(), 1);
    EXPECT_TRUE(abertos[0].toString().startsWith("https://sefaz.exemplo/boleto?cnpj_cpf_contribuinte=" + CONTRIB));

    // A month without documents refuses at the gate.
    w->cbMes->setCurrentIndex(4);
    EXPECT_EQ(w->edStatus->text(), "Sem Declaração ou Sem Movimentação!");
    w->btnEnviar->click();
    EXPECT_EQ(p->last(), "Sem Declaração ou Sem Movimentação!");

    // Save to folder: the month's file; a folder dialog left unconfirmed writes nothing.
    QTemporaryDir pasta;
    w->cbMes->setCurrentIndex(2);
    // An empty path stands for a folder dialog the user cancelled; the folder must stay empty.
    w->EscolhePasta = [] { return QString(); };
    w->btnSalvarIndividual->click();
    EXPECT_TRUE(QDir(pasta.path()).isEmpty());
    w->EscolhePasta = [&] { return pasta.path(); };
    p->clear();
    w->btnSalvarIndividual->click();
    // File name is the CNPJ, then month 3 and year 2024 from cbMes index 2 and edAno.
    EXPECT_TRUE(QFile::exists(pasta.filePath(CONTRIB + "32024.xml")));
    EXPECT_EQ(p->texts(), QStringList{"Dado(s) Gerado(s) com sucesso no diretório: " + pasta.path()});
}

// A long refusal reads from its start, whole on hover; a silent server is said to be awaited and can be cancelled.
TEST_P(TransmissaoJanelaTest, TheStatusReadsFromItsStartAndAWaitForTheServerIsSaid) {
    w->btnAvancar->click();
    w->frameContribuinte->SetNumero(CONTRIB);
    w->edAno->setText("2024");
    w->cbMes->setCurrentIndex(2);
    const QString longa = "Contribuinte com pendencias no cadastro municipal: regularize a inscricao junto a "
                          "prefeitura antes de transmitir a declaracao deste mes.";
    // Only the situation reply is scripted: the refusal ends the send before any declaration
    // request.
    servidor.roteiro({{ServidorTeste::Acao::Responde, situacao("S", "S", "ATIVO", longa)}});
    w->btnEnviar->click();
    ASSERT_EQ(w->edStatus->text(), longa);
    // Cursor at 0 so a text wider than the field shows its beginning.
    EXPECT_EQ(w->edStatus->cursorPosition(), 0);
    EXPECT_EQ(w->edStatus->toolTip(), longa);

    // "Gerar Boleto" with no browser to take the slip's page: said, with the page's address.
    {
        SemNavegador semNavegador;
        // Drops the fixture's recorder, so the click goes to the window's own opener under
        // SemNavegador.
        SetAbridorNavegador(nullptr);
        p->clear();
        w->btnGerarBoletoClick();
        // The failure message arrives after the click returns, so the test waits for it instead of
        // checking at once.
        ASSERT_TRUE(SemNavegador::espera([&] { return !p->shown.isEmpty(); }));
        EXPECT_TRUE(p->last().startsWith("Não foi possível abrir o navegador.\r\n")) << p->last().toStdString();
        EXPECT_TRUE(p->last().contains("https://sefaz.exemplo/boleto?cnpj_cpf_contribuinte=" + CONTRIB));
    }

    // The server takes the request and never answers: the dialog says so, and its cancel ends the wait.
    troca.TempoRespostaMs = 120000;
    servidor.roteiro({{ServidorTeste::Acao::Silencio, {}}});
    const QString aguardando = QString::fromUtf8("Aguardando resposta do servidor… (Cancelar)");
    bool viuEspera = false;
    // Polls every 20 ms from the events the send processes, and clicks the progress dialog's
    // button once the waiting label shows.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (w->pgbEnvio->isVisible() && w->pgbEnvio->labelText() == aguardando) {
            viuEspera = true;
            vigia.stop();
            if (auto *cancelar = w->pgbEnvio->findChild<QPushButton *>()) cancelar->click();
        }
    });
    vigia.start(20);
    p->clear();
    w->btnEnviar->click();
    // Stopped after the click returns in case the label never appeared.
    vigia.stop();
    EXPECT_TRUE(viuEspera);
    EXPECT_EQ(w->edStatus->text(), "Envio dos dados cancelado pelo usuário!");
    EXPECT_TRUE(p->texts().contains("Envio dos dados cancelado pelo usuário!")) << p->texts().join('|').toStdString();
    // The waiting text is gone once the cancel is handled.
    EXPECT_NE(w->pgbEnvio->labelText(), aguardando);
    // The window no longer counts a send as in progress after the cancel.
    EXPECT_FALSE(w->EnvioEmAndamento());
}

// While the send waits for the server, user input reaches only its progress
// window: a click and a key on another window, and closing that window, are
// dropped, not kept for after the send; the progress window's "Cancelar"
// gets through and ends the held exchange.
TEST_P(TransmissaoJanelaTest, InputToOtherWindowsIsDroppedWhileTheSendWaits) {
    // A separate top-level window with a button and a text field, used to check that input
    // elsewhere is swallowed during the send.
    QWidget principal;
    auto *botao = new QPushButton("Outra coisa", &principal);
    auto *texto = new QLineEdit(&principal);
    auto *layout = new QVBoxLayout(&principal);
    layout->addWidget(botao);
    layout->addWidget(texto);
    principal.show();
    int cliques = 0;
    QObject::connect(botao, &QPushButton::clicked, [&] { ++cliques; });

    w->btnAvancar->click();
    w->frameContribuinte->SetNumero(CONTRIB);
    w->edAno->setText("2024");
    w->cbMes->setCurrentIndex(2);
    troca.TempoRespostaMs = 120000;
    servidor.roteiro({{ServidorTeste::Acao::Silencio, {}}});
    const QString aguardando = QString::fromUtf8("Aguardando resposta do servidor… (Cancelar)");
    bool viuEspera = false, fechouNaEspera = true, abertaNaEspera = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!w->pgbEnvio->isVisible() || w->pgbEnvio->labelText() != aguardando) return;
        vigia.stop();
        viuEspera = true;
        // Real synthesized mouse and key events, unlike the direct click() calls elsewhere, so
        // input blocking applies to them.
        QTest::mouseClick(botao, Qt::LeftButton);
        QTest::keyClicks(texto, "x");
        fechouNaEspera = principal.close();
        abertaNaEspera = principal.isVisible();
        // The cancel is clicked with a synthesized mouse event too: input to the progress window
        // must still get through.
        if (auto *cancelar = w->pgbEnvio->findChild<QPushButton *>()) QTest::mouseClick(cancelar, Qt::LeftButton);
    });
    vigia.start(20);
    p->clear();
    w->btnEnviar->click();
    vigia.stop();
    // Delivers anything still queued; had the click or key been deferred rather than dropped, it
    // would land now and fail the checks below.
    QApplication::processEvents();
    ASSERT_TRUE(viuEspera);
    EXPECT_EQ(cliques, 0);
    EXPECT_TRUE(texto->text().isEmpty()) << texto->text().toStdString();
    EXPECT_FALSE(fechouNaEspera);   // refused, not said done
    EXPECT_TRUE(abertaNaEspera);
    EXPECT_TRUE(principal.isVisible());
    EXPECT_EQ(w->edStatus->text(), envio::Cancelado);
    EXPECT_FALSE(w->EnvioEmAndamento());
    // Outside the send, the other window works as ever.
    QTest::mouseClick(botao, Qt::LeftButton);
    // The same synthesized click, once the send is over, reaches the button.
    EXPECT_EQ(cliques, 1);
}

// A delivered month changed afterwards: choosing it leaves the complementary
// slip box as the user has it, and the send asks whether the slip was paid.
TEST_P(TransmissaoJanelaTest, ResendOfAChangedMonthAsksAboutTheComplementarySlip) {
    w->btnAvancar->click();
    w->frameContribuinte->SetNumero(CONTRIB);
    w->edAno->setText("2024");
    w->cbMes->setCurrentIndex(2);
    // A first, accepted send makes the month transmitted before it is marked changed below.
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao()}});
    w->btnEnviar->click();
    ASSERT_EQ(w->edStatus->text(), "Transmitido");
    exec("UPDATE PROTORECEBIQAM SET PTL_ATUALIZADO = 'N'");   // as saving a changed note does

    // Exact prompt texts, compared with what the send shows in order.
    const QString paga = "A guia transmitida anteriormente para essa competência (03/2024) já foi paga?";
    const QString mesmoAssim = "Não é aconselhável desmarcar essa opção pois já houve transmissão para essa "
                               "competência (03/2024).\rDeseja mesmo assim proceder com a transmissão?";
    // One scenario: its name for the trace, the scripted answers, whether a request must reach the
    // server, and the GERA_GUIA_COMPLEMENTAR value expected in it.
    struct Caso {
        const char *nome;
        QList<PromptAnswer> respostas;
        bool envia;
        QString guia;
    };
    // No then No refuses the send; No then Yes sends with N; Yes alone sends with S, and the
    // second question is never asked.
    const QList<Caso> casos = {
        {"não quer seguir", {PromptAnswer::No, PromptAnswer::No}, false, ""},
        {"sem guia", {PromptAnswer::No, PromptAnswer::Yes}, true, "N"},
        {"guia paga", {PromptAnswer::Yes}, true, "S"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Reset every pass, since the previous case's successful send leaves the month transmitted
        // again.
        exec("UPDATE PROTORECEBIQAM SET PTL_ATUALIZADO = 'N'");
        // Leaving the month and coming back makes the window read its status afresh.
        w->cbMes->setCurrentIndex(3);
        w->cbMes->setCurrentIndex(2);
        EXPECT_EQ(w->edStatus->text(), "Não Transmitido");
        EXPECT_FALSE(w->ckGuiaComplementar->isChecked());
        p->clear();
        p->answers = c.respostas;
        const int antes = servidor.requisicoes().size();
        servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao()}});
        w->btnEnviar->click();
        EXPECT_EQ(p->texts().mid(0, c.respostas.size()),
                  c.respostas.size() == 1 ? QStringList{paga} : QStringList({paga, mesmoAssim}));
        EXPECT_EQ(w->ckGuiaComplementar->isChecked(), c.guia == "S");
        // An accepted send adds two requests (situation and declaration); a refused one adds none.
        ASSERT_EQ(servidor.requisicoes().size(), antes + (c.envia ? 2 : 0));
        if (c.envia) {
            // The last request is the declaration, and it carries the guia flag that matches the
            // answer given.
            EXPECT_TRUE(QString::fromLatin1(servidor.requisicoes().last())
                            .contains("<GERA_GUIA_COMPLEMENTAR>\r\n" + c.guia + "\r\n</GERA_GUIA_COMPLEMENTAR>"));
            EXPECT_EQ(w->edStatus->text(), "Transmitido");
        }
        w->ckGuiaComplementar->setChecked(false);
    }
}

// Runs the suite on Firebird only, each instance named after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, TransmissaoJanelaTest, ::testing::Values(testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
