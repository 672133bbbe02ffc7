/*
 * Tests TReciboRetencao on every database engine: listing a taxpayer's received notes of a month,
 * then sending the selected notes' retention receipts to ServidorTeste and storing the numbers it
 * returns. Each test starts on a fresh database holding six notes of one taxpayer with dates
 * around March 2024, plus a scripted prompt that records every message shown. ServidorTeste is
 * given the reply or action for each connection in turn. The tests then check the requests
 * received, the RECIBORETENCAO rows, and each listed row's Numero and Status. BuscaNotas must fill
 * r->Notas before seleciona, linha or GeraRecibos can find any row.
 */
#include "servidorteste.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/cityhallexchange.h"
#include "exchange/reciboretencao.h"
#include "foundation/db/query.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include "foundation/db/transacao.h"
#include <gtest/gtest.h>
#include <chrono>
#include <future>
#include <thread>

using namespace testdb;

namespace {

// CONTRIB owns the received notes being listed; PREST is the provider registered in CADASTRO,
// whose name every listed row is expected to carry as RazSocial.
const QString CONTRIB = QStringLiteral("11222333000181");
const QString PREST = QStringLiteral("44555666000199");

// A reply of 500 bytes or more without a receipt number.
QByteArray semNumero(const QString &mensagem) {
    // The 560 spaces keep the encoded reply at 500 bytes or more whatever the message, and the
    // test below expects the quoted message to become the row's Status.
    return toWin1252("<MENSAGEM>\r\n\"" + mensagem + "\"\r\n" + QString(560, ' ') + "\r\n");
}

// r is declared last, so it is destroyed before troca and db, the objects it was built from.
class ReciboTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasTeste(db->conn(), {"PARAMETROS", "CONTADOR", "CADASTRO", "NFRECEBIDA", "NFRECEBIDAITENS", "RECIBORETENCAO"});
        // The address is stored with spaces around it, and the sends below still reach
        // ServidorTeste, so they depend on that padding being tolerated.
        exec(QString("INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA) VALUES (' 127.0.0.1 ', %1)").arg(servidor.porta()));
        exec("INSERT INTO CONTADOR (CTD_CODIGO, CTD_CODIGOCRC, CTD_CNPJCPF, CTD_EMAIL) VALUES (1, 'CRC', '52998224725', 'a@b.br')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('" + PREST + "', 'EIM', 'PRESTADORA')");
        // Notes 1 to 4 fall in March. Note 5 is the day after March ends and note 6 is the last
        // day of February in a leap year, so the month's bounds are tested from both sides.
        for (auto [n, data] : {std::pair{1, "2024-03-01"}, {2, "2024-03-15"}, {3, "2024-03-31"}, {4, "2024-03-20"},
                               {5, "2024-04-01"}, {6, "2024-02-29"}})
            exec(QString("INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, PDT_CNPJCPF) "
                         "VALUES ('%1', 'A', %2, '%3', '%4')").arg(CONTRIB).arg(n).arg(data, PREST));
        // Only note 1 has an item, and its description "Obra" is expected in the first request.
        exec("INSERT INTO NFRECEBIDAITENS (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NRI_CODSERVICO, NRI_CODSEQ, PDT_CNPJCPF, "
             "NRI_DESCSERVICO, NRI_VLRTOTAL) VALUES ('" + CONTRIB + "', 'A', 1, 'S', 1, '" + PREST + "', 'Obra', 100)");
        p = testdb::scriptedPrompt();
        troca.SetConexoes(&db->conn(), &db->conn());
        // Reply timeout in milliseconds for every exchange of the test.
        troca.TempoRespostaMs = 5000;
        r = std::make_unique<TReciboRetencao>(troca, &db->conn());
        r->CnpjCpf = CONTRIB;
        r->Mes = 3;
        r->Ano = 2024;
    }
    void exec(const QString &sql) { execSql(db->conn(), sql); }
    // Throws when the note is not in the list, so asking for an unlisted note fails the test
    // instead of touching another row.
    TLinhaRecibo &linha(qint64 nf) {
        for (TLinhaRecibo &l : r->Notas)
            if (l.NumeroNF == nf) return l;
        throw std::runtime_error("no row");
    }
    // Clears every row first, so only the notes named are sent, whatever an earlier call selected.
    void seleciona(std::initializer_list<int> nfs) {
        for (TLinhaRecibo &l : r->Notas) l.Enviar = "N";
        for (int n : nfs) linha(n).Enviar = "S";
    }
    // Each row is read as "note=receipt number", ordered by note, so the comparisons below do not
    // depend on the engine's row order.
    QStringList recibos() {
        TQuery q(&db->conn());
        q.SetText("SELECT NFR_NUMERONF, RRT_NUMERO FROM RECIBORETENCAO ORDER BY NFR_NUMERONF");
        q.Open();
        QStringList s;
        for (; !q.Eof(); q.Next()) s << q.AsString("NFR_NUMERONF") + "=" + q.AsString("RRT_NUMERO");
        return s;
    }
    ServidorTeste servidor;
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    CityHallExchange troca;
    std::unique_ptr<TReciboRetencao> r;
};

TEST_P(ReciboTest, MonthListAndItsMessages) {
    ASSERT_EQ(r->BuscaNotas(), TReciboRetencao::Busca::Listadas);
    QList<qint64> nfs;
    for (const auto &l : r->Notas) {
        nfs << l.NumeroNF;
        EXPECT_EQ(l.Status, "Não enviado");
        EXPECT_EQ(l.Enviar, "N");
        EXPECT_EQ(l.RazSocial, "PRESTADORA");
    }
    EXPECT_EQ(nfs, QList<qint64>({1, 2, 3, 4}));   // the 31st is in, the 1st of April is not
    r->Mes = 2;
    ASSERT_EQ(r->BuscaNotas(), TReciboRetencao::Busca::Listadas);   // 29/02 of a leap year
    EXPECT_EQ(r->Notas.size(), 1);
    r->Mes = 5;
    // May has no notes: the result is SemNotas and the prompt names the taxpayer.
    EXPECT_EQ(r->BuscaNotas(), TReciboRetencao::Busca::SemNotas);
    EXPECT_EQ(p->last(), "Contribuinte com a Inscrição " + CONTRIB + " não tem nenhuma Nota Recebida neste Mês!");
    // A CnpjCpf of only a space counts as no taxpayer at all.
    r->CnpjCpf = " ";
    EXPECT_EQ(r->BuscaNotas(), TReciboRetencao::Busca::SemContribuinte);
    EXPECT_EQ(p->last(), "É necessário informar um Contribuinte!");
}

TEST_P(ReciboTest, ProvisionalNumbersThenTheServersOnes) {
    ASSERT_EQ(r->BuscaNotas(), TReciboRetencao::Busca::Listadas);
    seleciona({1, 2});
    servidor.roteiro({{ServidorTeste::Acao::Responde, RespostasPrefeitura::ReciboRetencao(101)},
                      {ServidorTeste::Acao::Responde, RespostasPrefeitura::ReciboRetencao(102)}});
    QStringList passos;
    r->GeraRecibos([&](int pos, int max) { passos << QString("%1/%2").arg(pos).arg(max); });
    // With two notes selected, the callback is expected five times with a maximum of 4, from 0/4
    // to 4/4.
    EXPECT_EQ(passos, QStringList({"0/4", "1/4", "2/4", "3/4", "4/4"}));
    const auto req = servidor.requisicoes();
    ASSERT_EQ(req.size(), 2);
    const QString r1 = fromWin1252(req[0]), r2 = fromWin1252(req[1]);
    EXPECT_TRUE(r1.contains("RECIBORETENCAO")) << r1.left(300).toStdString();
    EXPECT_TRUE(r1.contains("RRT_NUMERO=\"-1\"")) << r1.toStdString();
    EXPECT_TRUE(r1.contains("Obra"));
    EXPECT_TRUE(r2.contains("RRT_NUMERO=\"-2\""));
    EXPECT_EQ(recibos(), QStringList({"1=101", "2=102"}));
    EXPECT_EQ(linha(1).Numero, 101);
    EXPECT_EQ(linha(2).Status, "Enviado");
    EXPECT_TRUE(p->shown.isEmpty());

    // Selected again while numbered: it keeps its number and sends no receipt row.
    seleciona({1});
    // The server would hand out 777, but the stored receipts must stay as they were and the
    // request must carry no RRT_NUMERO attribute.
    servidor.responde(RespostasPrefeitura::ReciboRetencao(777));
    r->GeraRecibos();
    EXPECT_EQ(recibos(), QStringList({"1=101", "2=102"}));
    EXPECT_FALSE(fromWin1252(servidor.requisicoes().last()).contains("RRT_NUMERO=\""));

    // Re-issue: a new provisional number, listed as not sent, then numbered again.
    p->clear();
    seleciona({1});
    // Re-issuing gives note 1 a provisional -1 again, resets its Numero to 0 and shows the prompt
    // checked below.
    r->ReemiteRecibos();
    EXPECT_EQ(recibos(), QStringList({"1=-1", "2=102"}));
    EXPECT_EQ(linha(1).Numero, 0);
    EXPECT_EQ(linha(1).Status, "Não enviado");
    EXPECT_EQ(p->last(), "Selecione as notas que você deseja reeviar.\r\nDepois clique em Gerar Recibo para "
                         "reenviar as notas selecionadas!");
    seleciona({1});
    servidor.responde(RespostasPrefeitura::ReciboRetencao(130));
    r->GeraRecibos();
    EXPECT_EQ(recibos(), QStringList({"1=130", "2=102"}));
}

TEST_P(ReciboTest, EachRowShowsItsOwnExchangeAndTheLoopGoesOnAfterAFailure) {
    ASSERT_EQ(r->BuscaNotas(), TReciboRetencao::Busca::Listadas);
    seleciona({1, 2, 3, 4});
    // Four rows get four different answers in turn: a short text without a number, a closed
    // connection, a padded reply with only a message, and a numbered receipt.
    servidor.roteiro({{ServidorTeste::Acao::Responde, "Contribuinte bloqueado\r\n\r\n"},
                      {ServidorTeste::Acao::Fecha, {}},
                      {ServidorTeste::Acao::Responde, semNumero("Nota sem retenção")},
                      {ServidorTeste::Acao::Responde, RespostasPrefeitura::ReciboRetencao(300)}});
    r->GeraRecibos();
    // One connection per row shows that the failure on note 2 did not end the loop.
    EXPECT_EQ(servidor.conexoes(), 4);
    EXPECT_EQ(linha(1).Numero, 0);
    EXPECT_EQ(linha(1).Status, "Contribuinte bloqueado");
    EXPECT_EQ(linha(2).Numero, 0);
    // Only the closed connection gives the "Problemas no arquivo [" status and the single
    // "Problemas no servidor!" error; the text replies just become the row's status.
    EXPECT_TRUE(linha(2).Status.startsWith("Problemas no arquivo [")) << linha(2).Status.toStdString();
    EXPECT_EQ(linha(3).Numero, 0);
    EXPECT_EQ(linha(3).Status, "Nota sem retenção");
    EXPECT_EQ(linha(4).Numero, 300);
    EXPECT_EQ(linha(4).Status, "Enviado");
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].kind, "error");
    EXPECT_EQ(p->shown[0].text, "Problemas no servidor!");
    // Unnumbered notes keep their provisional receipts for the next run.
    EXPECT_EQ(recibos(), QStringList({"1=-1", "2=-2", "3=-3", "4=300"}));
}

// Another user numbers the same note at the same moment: his provisional
// receipt is committed while this one's insert of the same number waits.
// The refusal is not shown: his receipt serves, once, and is sent.
TEST_P(ReciboTest, NoteNumberedMeanwhileByAnotherUserKeepsHisReceipt) {
    // The receipts' key, as the real table has it.
    exec("CREATE UNIQUE INDEX UQ_RECIBORETENCAO ON RECIBORETENCAO (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, RRT_NUMERO)");
    ASSERT_EQ(r->BuscaNotas(), TReciboRetencao::Busca::Listadas);
    seleciona({2});
    std::promise<void> inserido;
    auto pronto = inserido.get_future();
    std::thread outro([&] {
        bool avisado = false;
        try {
            // A second connection stands for the other user, so its transaction is separate from
            // the one GeraRecibos uses.
            auto c = db->another("outro_recibo");
            {
                TTransacao t(*c);
                // Inserts the same key the send will use for note 2, provisional number -1, and
                // leaves it uncommitted, so the unique index makes the send's insert wait.
                execSql(*c, "INSERT INTO RECIBORETENCAO (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, PDT_CNPJCPF, RRT_NUMERO,"
                            " RRT_DATA, RRT_CANCELADO, PTL_PROTOCOLORECEB) VALUES ('" + CONTRIB + "', 'A', 2, '" + PREST +
                                "', -1, '2024-03-15', 'N', '0')");
                // Tells the main thread the row is in place; from here on only a commit or a
                // failure can follow.
                inserido.set_value();
                avisado = true;
                // Long enough for this user's insert to be waiting on it.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                t.Commit();
            }
            c->Close();
        } catch (...) {
            // Passes on a failure only if it came before set_value, because a promise that already
            // holds a value cannot also take an exception.
            if (!avisado) inserido.set_exception(std::current_exception());
        }
    });
    // Waits for the other insert, or rethrows its failure, before the send starts.
    pronto.get();
    servidor.responde(RespostasPrefeitura::ReciboRetencao(102));
    r->GeraRecibos();
    outro.join();
    EXPECT_TRUE(p->shown.isEmpty()) << p->last().toStdString();
    // Only one receipt row exists, numbered by the server, and the request carries one RRT_NUMERO,
    // so the other user's receipt was used rather than a second one.
    EXPECT_EQ(recibos(), QStringList({"2=102"}));
    ASSERT_EQ(servidor.requisicoes().size(), 1);
    EXPECT_EQ(fromWin1252(servidor.requisicoes()[0]).count("RRT_NUMERO=\""), 1);
    EXPECT_EQ(linha(2).Status, "Enviado");
}

// Runs every test once per engine that engines() lists, each named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, ReciboTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

} // namespace
