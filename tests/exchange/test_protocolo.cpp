#include "servidorteste.h"
#include "testdb.h"
#include "exchange/cityhallexchange.h"
#include "exchange/regrasretorno.h"
#include "foundation/support/globais.h"
#include "foundation/db/query.h"
#include "foundation/support/tarefa.h"
#include "foundation/support/textcodec.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <memory>
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>

using namespace testdb;

namespace {

// A reply of exactly n bytes: the given lines, then a filler line.
QByteArray respostaDeTamanho(const QString &linhas, int n) {
    QByteArray b = toWin1252(linhas);
    const int falta = n - b.size() - 2;
    EXPECT_GE(falta, 0);
    b += QByteArray(falta, 'x') + "\r\n";
    EXPECT_EQ(b.size(), n);
    return b;
}

// The exchange against a test server, with PARAMETROS pointing at it.
class ProtocoloTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home = new TempHome;
        db = new Fresh(Engine::Firebird);
        execSql(db->conn(), "CREATE TABLE PARAMETROS (PRT_ENDERECONET VARCHAR(80), PRT_PORTA INTEGER)");
        execSql(db->conn(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA) VALUES ('0', 0)");
    }
    static void TearDownTestSuite() {
        delete db;
        delete home;
    }
    void SetUp() override { apontaPara(servidor.porta()); }
    void apontaPara(quint16 porta) {
        TQuery q(&db->conn());
        q.SetText("UPDATE PARAMETROS SET PRT_ENDERECONET = :H, PRT_PORTA = :P");
        q.ParamByName("H", "  127.0.0.1 ");
        q.ParamByName("P", int(porta));
        q.ExecSQL();
    }
    CityHallExchange novaTroca() {
        CityHallExchange t(&db->conn(), &db->conn());
        t.TempoConexaoMs = 2000;
        t.TempoRespostaMs = 400;
        return t;
    }
    // An exchange straight to the test server, for Troca.
    CityHallExchange trocaDireta(int tempoRespostaMs) {
        CityHallExchange t;
        t.Host = "127.0.0.1";
        t.Port = servidor.porta();
        t.TempoRespostaMs = tempoRespostaMs;
        return t;
    }
    void enviaDeclaracao(CityHallExchange &t) {
        t.GeraArquivoXml("12345678000195", {}, {}, true, QString(), "senha", kTipoDeclaracao, 0);
    }
    static inline TempHome *home = nullptr;
    static inline Fresh *db = nullptr;
    ServidorTeste servidor;
};

} // namespace

TEST_F(ProtocoloTest, PlainRequestKindsHaveTheirExactBytes) {
    struct Caso { QStringList linhas; QByteArray esperado; };
    const QList<Caso> casos = {
        {CityHallExchange::RequisicaoSituacaoCadastral("s3nh@", "12345678000195", "CRC-1", "11122233344", "a@b.br",
                                                       "Insc ção", "1.2.3.4"),
         "<TIPOREGISTRO>\r\nSITUACAOCADASTRAL\r\n</TIPOREGISTRO>\r\n<SENHA_TRANSMISSAO>\r\ns3nh@\r\n</SENHA_TRANSMISSAO>\r\n"
         "<CAD_CNPJCPF>\r\n12345678000195\r\n</CAD_CNPJCPF>\r\n<INSCRICAO>\r\n12345678000195\r\n</INSCRICAO>\r\n"
         "<CRCCONTADOR>\r\nCRC-1\r\n</CRCCONTADOR>\r\n<CNPJCGCCONTADOR>\r\n11122233344\r\n</CNPJCGCCONTADOR>\r\n"
         "<EMAILCONTADOR>\r\na@b.br\r\n</EMAILCONTADOR>\r\n<CAD_INSCMUNICIPAL>\r\nInsc \xE7\xE3o\r\n</CAD_INSCMUNICIPAL>\r\n"
         "<VERSAO>\r\n1.2.3.4\r\n</VERSAO>\r\n"},
        {CityHallExchange::RequisicaoAtualizacaoDados("11122233344", "a@b.br", "1.2.3.4"),
         "<TIPOREGISTRO>\r\nATUALIZACAO_DADOS\r\n</TIPOREGISTRO>\r\n<VERSAO>\r\n1.2.3.4\r\n</VERSAO>\r\n"
         "<CNPJ_CONTADOR>\r\n11122233344\r\n</CNPJ_CONTADOR>\r\n<EMAILCONTADOR>\r\na@b.br\r\n</EMAILCONTADOR>\r\n"},
        {CityHallExchange::RequisicaoVersaoAtual(" 1.2.3.4 "),
         "<TIPOREGISTRO>\r\nVERSAOATUAL\r\n</TIPOREGISTRO>\r\n<VERSAO>\r\n1.2.3.4\r\n</VERSAO>\r\n"},
    };
    for (const Caso &c : casos) {
        servidor.roteiro({{ServidorTeste::Acao::Responde, "<CODIGO>\r\n1\r\n"}});
        auto t = novaTroca();
        const QStringList r = t.EnviaRequisicao(c.linhas);
        EXPECT_EQ(r, QStringList({"<CODIGO>", "1"}));
        ASSERT_FALSE(servidor.requisicoes().isEmpty());
        EXPECT_EQ(servidor.requisicoes().last(), c.esperado);
    }
    EXPECT_EQ(servidor.conexoes(), 3);   // one connection per exchange
}

TEST_F(ProtocoloTest, ReplySizeDecidesItsKind) {
    const QString comProtocolo = "<PROTOCOLORECEBIMENTO>\r\n\"P-77\"\r\n<PTL_EMISSORNFSE>\r\n\"S\"\r\n"
                                 "<MENSAGEM>\r\n\"recusada\"\r\n";
    const QString semProtocolo = "<PROTOCOLORECEBIMENTO>\r\n\"\"\r\n<MENSAGEM>\r\n\"sem movimento\"\r\n";
    struct Caso { QString linhas; int tamanho; QString status; QString protocolo; };
    const QList<Caso> casos = {
        {"Senha inválida\r\n", 499, QString(), QString()},   // status text (checked below)
        {comProtocolo, 500, "Erro - recusada", "P-77"},
        {comProtocolo, 1150, "Erro - recusada", "P-77"},
        {semProtocolo, 1151, "Erro - sem movimento", ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tamanho);
        const QByteArray r = respostaDeTamanho(c.linhas, c.tamanho);
        servidor.responde(r);
        auto t = novaTroca();
        t.FStatusEnvio = "anterior";
        enviaDeclaracao(t);
        EXPECT_FALSE(t.FErroEnvio);
        if (c.tamanho < 500) {
            EXPECT_EQ(t.FStatusEnvio, fromWin1252(r).trimmed());
            EXPECT_TRUE(t.FProtocoloRecebimento.isEmpty());
        } else {
            EXPECT_EQ(t.FStatusEnvio, c.status);
            EXPECT_EQ(t.FProtocoloRecebimento, c.protocolo);
        }
    }
}

TEST_F(ProtocoloTest, ShortStatusLosesOnlyTrailingBreaks) {
    servidor.responde(toWin1252("Contribuinte não encontrado\r\nlinha 2 \r\n\r\n"));
    auto t = novaTroca();
    enviaDeclaracao(t);
    EXPECT_EQ(t.FStatusEnvio, "Contribuinte não encontrado\r\nlinha 2");
    EXPECT_TRUE(t.FMensagemServidor.isEmpty());
}

TEST_F(ProtocoloTest, WithholdingReceiptReplyGivesTheNextNumber) {
    servidor.responde(respostaDeTamanho("<PROTOCOLORECEBIMENTO>\r\n\"P1\"\r\n<PROXIMONUMRECIBO>\r\n\"  42 \"\r\n", 2000));
    auto t = novaTroca();
    EXPECT_EQ(t.ProximoNumRecibo, 0);
    t.GeraArquivoXml("12345678000195", {}, {}, true, QString(), QString(), kTipoReciboRetencao, 0);
    EXPECT_FALSE(t.FErroEnvio);
    EXPECT_EQ(t.ProximoNumRecibo, 42);

    // Another exchange keeps the number its own reply gave.
    servidor.responde(respostaDeTamanho("<PROXIMONUMRECIBO>\r\n\"7\"\r\n", 600));
    auto outra = novaTroca();
    outra.GeraArquivoXml("1", {}, {}, true, QString(), QString(), kTipoReciboRetencao, 0);
    EXPECT_EQ(outra.ProximoNumRecibo, 7);
    EXPECT_EQ(t.ProximoNumRecibo, 42);

    // A blank number keeps the last one; a non-number is an error of the exchange.
    servidor.responde(respostaDeTamanho("<PROXIMONUMRECIBO>\r\n\" \"\r\n", 600));
    t.GeraArquivoXml("1", {}, {}, true, QString(), QString(), kTipoReciboRetencao, 0);
    EXPECT_EQ(t.ProximoNumRecibo, 42);
    servidor.responde(respostaDeTamanho("<PROXIMONUMRECIBO>\r\n\"4x\"\r\n", 600));
    t.GeraArquivoXml("1", {}, {}, true, QString(), QString(), kTipoReciboRetencao, 0);
    EXPECT_TRUE(t.FErroEnvio);
    EXPECT_TRUE(t.FStatusEnvio.startsWith("Problemas no arquivo ["));
    EXPECT_EQ(t.ProximoNumRecibo, 42);
}

TEST_F(ProtocoloTest, MisbehavingServerGivesAClearStatusWithinTheTimeOut) {
    using A = ServidorTeste::Acao;
    QByteArray cortado = ServidorTeste::quadro(QByteArray(100, 'a'));
    cortado.chop(40);
    QByteArray mentiroso(4, '\0');
    mentiroso[2] = 0x03;   // says 768 bytes
    mentiroso += "curto";
    struct Caso { const char *nome; ServidorTeste::Passo passo; const char *texto; };
    const QList<Caso> casos = {
        {"sem resposta", {A::Silencio, {}}, "tempo esgotado aguardando a resposta"},
        {"fecha sem responder", {A::Fecha, {}}, "o servidor fechou a conexão"},
        {"quadro cortado", {A::Bruto, cortado}, "resposta incompleta (resposta: 60 de 100 bytes)"},
        {"tamanho errado", {A::BrutoEEspera, mentiroso}, "tempo esgotado aguardando a resposta do servidor (resposta: 5 de 768"},
        {"lixo", {A::Bruto, "HTTP/1.1 400 Bad Request\r\n\r\n"}, "tamanho inválido"},
        {"cabeçalho cortado", {A::Bruto, QByteArray("\0\0", 2)}, "cabeçalho: 2 de 4"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        servidor.roteiro({c.passo});
        auto t = novaTroca();
        t.FProtocoloRecebimento = "antes";
        QElapsedTimer relogio;
        relogio.start();
        enviaDeclaracao(t);
        EXPECT_LT(relogio.elapsed(), 3000);
        EXPECT_TRUE(t.FErroEnvio);
        EXPECT_TRUE(t.FStatusEnvio.startsWith("Problemas no arquivo [")) << t.FStatusEnvio.toStdString();
        EXPECT_TRUE(t.FStatusEnvio.endsWith("]"));
        EXPECT_TRUE(t.FStatusEnvio.contains(QString::fromUtf8(c.texto))) << t.FStatusEnvio.toStdString();
        EXPECT_EQ(t.FProtocoloRecebimento, "antes");
        EXPECT_TRUE(t.FMensagemServidor.isEmpty());
    }
}

TEST_F(ProtocoloTest, RefusedConnectionAndMissingAddress) {
    apontaPara(ServidorTeste::portaFechada());
    auto t = novaTroca();
    enviaDeclaracao(t);
    EXPECT_TRUE(t.FErroEnvio);
    EXPECT_EQ(t.FStatusEnvio.left(22), "Problemas no arquivo [");
    EXPECT_TRUE(t.FStatusEnvio.contains("conexão recusada")) << t.FStatusEnvio.toStdString();

    apontaPara(0);
    enviaDeclaracao(t);
    EXPECT_TRUE(t.FStatusEnvio.contains("porta do servidor não informados")) << t.FStatusEnvio.toStdString();

    // The next good exchange clears the error flag.
    apontaPara(servidor.porta());
    servidor.responde("ok");
    enviaDeclaracao(t);
    EXPECT_FALSE(t.FErroEnvio);
    EXPECT_EQ(t.FStatusEnvio, "ok");
}

TEST_F(ProtocoloTest, SaveModeWritesTheFileAndTouchesNoField) {
    QTemporaryDir dir;
    const QString arq = dir.filePath("decl.xml");
    auto t = novaTroca();
    t.FStatusEnvio = "antes";
    t.FErroEnvio = true;
    t.GeraArquivoXml("123", {}, {}, false, arq, "pw", kTipoReciboRetencao, 1);
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    EXPECT_TRUE(b.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<DATAPACKET"));
    EXPECT_TRUE(b.endsWith("</ROWDATA>\r\n</DATAPACKET>\r\n"));
    EXPECT_EQ(t.FStatusEnvio, "antes");
    EXPECT_TRUE(t.FErroEnvio);
    EXPECT_EQ(servidor.conexoes(), 0);
    EXPECT_TRUE(QDir(home->path() + "/Dados").exists());
}

TEST_F(ProtocoloTest, ForeignCharactersTravelAndAreSavedAsQuestionMarks) {
    QTemporaryDir dir;
    const QString arq = dir.filePath("decl.xml");
    const QString senha = QString::fromUtf8("Ω✓ç");
    auto t = novaTroca();
    t.GeraArquivoXml("123", {}, {}, false, arq, senha, kTipoDeclaracao, 0);
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray salvo = f.readAll();
    EXPECT_TRUE(salvo.contains("<SENHA_TRANSMISSAO>\r\n??\xE7\r\n")) << salvo.left(300).toStdString();

    servidor.responde("ok");
    t.GeraArquivoXml("123", {}, {}, true, QString(), senha, kTipoDeclaracao, 0);
    ASSERT_EQ(t.FStatusEnvio, "ok");
    ASSERT_EQ(servidor.requisicoes().size(), 1);
    const QByteArray enviado = servidor.requisicoes().first();
    EXPECT_TRUE(enviado.contains("<SENHA_TRANSMISSAO>\r\n??\xE7\r\n"));
    EXPECT_FALSE(enviado.contains('\x1A'));
}

// Time-outs count inactivity: traffic that keeps moving, however slowly,
// completes after longer than the time-out; a line on which nothing moves
// ends with the time-out's message. Every pause of the server is far from the
// time-out, either way, so a loaded machine does not change the outcome.
TEST_F(ProtocoloTest, SlowSteadyTrafficCompletesAndAStallEnds) {
    using A = ServidorTeste::Acao;
    const QByteArray resposta = QByteArray(1500, 'r');
    const QByteArray grande(32 * 1024 * 1024, 'g');
    const QByteArray enorme(16 * 1024 * 1024, 'e');
    struct Caso {
        const char *nome;
        ServidorTeste::Passo passo;
        QByteArray requisicao;
        int tempoMs;
        const char *erro;   // null: completes with `resposta`
    };
    // 16 pieces 200 ms apart: 3 s in all.
    const ServidorTeste::Passo goteja{A::Goteja, resposta, 100, 200};
    // The rest would come a minute later; the server stops waiting when the client leaves.
    const ServidorTeste::Passo trava{A::Trava, resposta, 800, 60000};
    // 13 reads 400 ms apart, over 5 s in all, then the rest at once: the
    // last few MB wait in the system's buffers, where the client sees no
    // progress, and a loaded machine (or a sanitizer) reads them slowly;
    // read at a pace, they would take as long as the time-out.
    ServidorTeste::Passo leDevagar{A::Responde, resposta};
    leDevagar.lePedaco = 2 * 1024 * 1024;
    leDevagar.leIntervaloMs = 400;
    leDevagar.leLento = 26 * 1024 * 1024;
    // Without a time-out the client would see the server close after a minute.
    const ServidorTeste::Passo naoLe{A::NaoLe, {}, 0, 60000};
    const QList<Caso> casos = {
        {"resposta gotejada", goteja, "pedido", 2000, nullptr},
        {"resposta parada no meio", trava, "pedido", 2000,
         "tempo esgotado aguardando a resposta do servidor (resposta: 796 de 1500 bytes)"},
        {"envio lento", leDevagar, grande, 4000, nullptr},
        {"envio parado", naoLe, enorme, 1000, "tempo esgotado enviando ao servidor ("},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorTeste proprio;   // NaoLe keeps its server busy
        proprio.roteiro({c.passo});
        CityHallExchange t;
        t.Host = "127.0.0.1";
        t.Port = proprio.porta();
        t.TempoRespostaMs = c.tempoMs;
        QElapsedTimer relogio;
        relogio.start();
        try {
            const QByteArray r = t.Troca(c.requisicao);
            EXPECT_TRUE(c.erro == nullptr) << "completed";
            EXPECT_EQ(r, resposta);
            EXPECT_EQ(proprio.requisicoes().value(0).size(), c.requisicao.size());
            EXPECT_GT(relogio.elapsed(), c.tempoMs);   // the whole exchange outlasted the time-out
        } catch (const Exception &e) {
            EXPECT_TRUE(c.erro != nullptr) << e.Message().toStdString();
            if (c.erro) {
                EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.erro))) << e.Message().toStdString();
            }
            // Not before the time-out (a coarse timer may fire up to 5 % early).
            EXPECT_GE(relogio.elapsed(), c.tempoMs * 9 / 10);
        }
    }
}

TEST_F(ProtocoloTest, CancelEndsARunningExchangeAtOnce) {
    std::atomic<bool> cancelar{false};
    servidor.roteiro({{ServidorTeste::Acao::Goteja, respostaDeTamanho("<MENSAGEM>\r\n\"x\"\r\n", 2000), 100, 200}});
    auto t = novaTroca();
    t.TempoRespostaMs = 5000;
    t.Cancelamento = &cancelar;
    // The event loop keeps running during the exchange: this timer is how a cancel button gets its click.
    QTimer::singleShot(400, [&] { cancelar = true; });
    QElapsedTimer relogio;
    relogio.start();
    enviaDeclaracao(t);
    EXPECT_LT(relogio.elapsed(), 400 + 1000);   // the reply alone would take 4 s
    EXPECT_TRUE(t.FErroEnvio);
    EXPECT_EQ(t.FStatusEnvio, "Problemas no arquivo [troca com o servidor cancelada pelo usuário]");
    EXPECT_TRUE(t.FMensagemServidor.isEmpty());

    // The flag also refuses to start; cleared, the module works again.
    enviaDeclaracao(t);
    EXPECT_TRUE(t.FStatusEnvio.contains("cancelada pelo usuário"));
    cancelar = false;
    servidor.responde("ok");
    enviaDeclaracao(t);
    EXPECT_EQ(t.FStatusEnvio, "ok");
}

TEST_F(ProtocoloTest, AWorkerThreadExchangesWhileTheGuiThreadStaysFreeToCancel) {
    using A = ServidorTeste::Acao;
    servidor.roteiro({{A::Goteja, QByteArray(300, 'r'), 100, 100}, {A::Silencio, {}}});
    std::atomic<bool> cancelar{false};
    CityHallExchange t = trocaDireta(5000);
    t.Cancelamento = &cancelar;
    QByteArray resposta;
    QString erro;
    auto noTrabalhador = [&] {
        std::unique_ptr<QThread> w(QThread::create([&] {
            try {
                resposta = t.Troca("pedido");
            } catch (const Exception &e) {
                erro = e.Message();
            }
        }));
        w->start();
        int voltas = 0;   // the GUI thread's loop keeps turning meanwhile
        while (!w->wait(20)) {
            QCoreApplication::processEvents();
            ++voltas;
        }
        return voltas;
    };
    EXPECT_GT(noTrabalhador(), 5);
    EXPECT_EQ(resposta, QByteArray(300, 'r'));
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();

    QTimer::singleShot(300, [&] { cancelar = true; });
    QElapsedTimer relogio;
    relogio.start();
    noTrabalhador();
    EXPECT_LT(relogio.elapsed(), 300 + 1000);
    EXPECT_EQ(erro, "troca com o servidor cancelada pelo usuário");
}

// A send's cancel token reaches its running exchange wherever that runs: on
// a worker of the job service (the exchange's wait there), or on the network
// worker that the send's worker waits for (the registration check). No flag is set: the token alone ends it, and the
// caller's one wait ends without giving the worker up.
TEST_F(ProtocoloTest, TheCancelTokenEndsAnExchangeOnAWorkerOrTheNetworkWorker) {
    TTrabalhador rede;
    for (const bool pelaRede : {false, true}) {
        SCOPED_TRACE(pelaRede ? "network worker" : "worker");
        servidor.roteiro({{ServidorTeste::Acao::Silencio, {}}});
        TCancelamento cancelamento;
        CityHallExchange t = trocaDireta(120000);
        t.Cancelador = &cancelamento;
        TTrabalhador trabalhador;
        auto futuro = trabalhador.Executa([&]() -> QString {
            try {
                if (pelaRede) rede.Executa([&] { return t.Troca("pedido"); }).get();
                else t.Troca("pedido");
            } catch (const Exception &e) {
                return e.Message();
            }
            return QString();
        });
        // Once the server holds the request.
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (servidor.requisicoes().isEmpty()) return;
            vigia.stop();
            cancelamento.Cancela();
        });
        vigia.start(20);
        TEspera espera;
        espera.Cancelamento = &cancelamento;
        espera.GracaMs = 20000;   // the reply's time-out is far beyond it: only the token ends the exchange
        EXPECT_EQ(trabalhador.Aguarda(futuro, espera), TFimEspera::Cancelada);
        ASSERT_FALSE(trabalhador.Abandonado());
        EXPECT_EQ(futuro.get(), "troca com o servidor cancelada pelo usuário");
        EXPECT_TRUE(cancelamento.Sinal());
    }
}

TEST(RegrasRetorno, QuotedValueRule) {
    struct Caso { QString linha; QString valor; };
    const QList<Caso> casos = {
        {"texto antes \"12\" depois \"x\"", "12"},
        {"sem aspas", ""},
        {"so uma \"aspa e resto", "aspa e resto"},
        {"\"\"", ""},
        {"", ""},
        {"<ROW A=\"1\"/>", "1"},
    };
    for (const Caso &c : casos) EXPECT_EQ(retorno::pegaApenasoValor(c.linha), c.valor) << c.linha.toStdString();

    const QByteArray r = "<protocolo>\r\n\"minusculo\"\r\n<PROTOCOLO>\r\n\"P1\"\r<X>\n<PROTOCOLO>\r\n\"P2\"\r\n<SO>";
    CityHallExchange t;
    EXPECT_EQ(t.ConsultaValores(r, "protocolo"), "P1");   // first upper-case occurrence after the first match
    EXPECT_EQ(t.FRetornoServidor.size(), 8);
    EXPECT_EQ(t.ConsultaValores("<protocolo>\r\n\"a\"\r\n", "PROTOCOLO"), "");   // never in upper case
    EXPECT_EQ(t.ConsultaValores("<SO>", "SO"), "");                              // tag on the last line
    EXPECT_EQ(t.ConsultaValores(" <X>\r\n\"1\"\r\n", "X"), "");                  // whole line, no blanks removed
    EXPECT_EQ(t.FRetornoServidor, QStringList({" <X>", "\"1\""}));
}

TEST(RegrasRetorno, WholeLineRule) {
    const QStringList ls = {"<versao>", "x", "  <VERSAO>  ", " \"4.0.7\" ", "<ULTIMA>"};
    EXPECT_EQ(retorno::ConsultaValor(ls, "versao").toString(), " \"4.0.7\" ");
    EXPECT_FALSE(retorno::ConsultaValor(ls, "falta").isValid());
    EXPECT_FALSE(retorno::ConsultaValor(ls, "ultima").isValid());
    EXPECT_EQ(retorno::ConsultaValor(ls, "falta").toInt(), 0);
}

TEST(RegrasRetorno, LineEnds) {
    EXPECT_EQ(retorno::linhas("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(retorno::linhas("a\r\n\r\n"), QStringList({"a", ""}));
    EXPECT_EQ(retorno::linhas(""), QStringList());
}

TEST(RegrasRetorno, NumberTextRoutines) {
    EXPECT_TRUE(retorno::IsDigit("7a"));
    EXPECT_FALSE(retorno::IsDigit("a7"));
    EXPECT_FALSE(retorno::IsDigit(""));
    EXPECT_EQ(retorno::SoNumero("12.345.678/0001-95"), "12345678000195");
    EXPECT_EQ(retorno::SoNumero(""), "");
    struct Caso { QString entrada, virgula, centena; };
    const QList<Caso> casos = {
        {"1.234,56", "1.234.56", "1.234,56"},
        {"1.234.567.89", "1.234.567.89", "1234567.89"},
        {"12,5", "12.5", "12,5"},
        {"  1,2 ", "  1,2 ", "  1,2 "},   // only the first trimmed-length characters count
        {"3.5", "3.5", "3.5"},
        {"", "", ""},
    };
    for (const Caso &c : casos) {
        EXPECT_EQ(retorno::TrocaVirgulaPorPonto(c.entrada), c.virgula) << c.entrada.toStdString();
        EXPECT_EQ(retorno::ApenasVirgulaDaCentena(c.entrada), c.centena) << c.entrada.toStdString();
    }
    EXPECT_EQ(retorno::ApenasVirgulaDaCentena(retorno::TrocaVirgulaPorPonto("1.234,56")), "1234.56");
}
