#include "envioteste.h"
#include "exchange/respostapendente.h"
#include "foundation/support/apppaths.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cstdio>

using namespace envioteste;

namespace {

const char *kPontoFilho = "VARDO_TESTE_ENVIO_PONTO";
const char *kBancoFilho = "VARDO_TESTE_ENVIO_BANCO";
const char *kPastaFilho = "VARDO_TESTE_ENVIO_PASTA";

// The files of the program's LOG folder named by the pattern.
QStringList arquivosNoLog(const QString &padrao) {
    const QDir log(AppPaths::file(QStringLiteral("LOG")));
    QStringList r;
    for (const QString &n : log.entryList({padrao}, QDir::Files, QDir::Name)) r << log.filePath(n);
    return r;
}

// A month of the taxpayer without movement, sent in a process of its own that
// is killed (SIGKILL) at a point of the reply's store: the next start is this
// process.
class RespostaPendenteTest : public EnvioBase {
protected:
    void SetUp() override {
        EnvioBase::SetUp();
        declaracao("S", "S");
    }
    int protocolos() { return valor("SELECT COUNT(*) FROM PROTORECEBIQAM").toInt(); }

    // ponto: "confirma" (the reply stored, before its commit) or "gravada"
    // (committed). The child is this program running its disabled test below.
    void enviaEMata(const char *ponto) {
        servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao()}});
        // The embedded engine's file takes one process at a time.
        db->conn().Close();
        QProcess filho;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kPontoFilho, ponto);
        env.insert(kBancoFilho, QString::number(int(db->conn().ServerType)) + '\n' + db->conn().RemoteDatabase + '\n' +
                               db->conn().Params.join('\n'));
        env.insert(kPastaFilho, home.path());
        filho.setProcessEnvironment(env);
        filho.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=RespostaPendenteFilho.DISABLED_EnviaAteOPonto"});
        ASSERT_TRUE(filho.waitForStarted(30000));
        QByteArray saida;
        QElapsedTimer relogio;
        relogio.start();
        while (!saida.contains("PAUSADO\n") && filho.state() == QProcess::Running && relogio.elapsed() < 120000) {
            filho.waitForReadyRead(500);
            saida += filho.readAllStandardOutput();
        }
        filho.kill();   // SIGKILL: nothing of the child runs after this
        filho.waitForFinished(30000);
        saida += filho.readAllStandardOutput();
        // The child's own run folder, which its kill left behind.
        const qsizetype at = saida.indexOf("PASTA ");
        if (at >= 0) {
            const QString pasta = QString::fromLocal8Bit(saida.mid(at + 6, saida.indexOf('\n', at) - at - 6));
            if (QFileInfo(pasta).fileName().startsWith("vardorun-")) QDir(pasta).removeRecursively();
        }
        db->conn().Open();
        ASSERT_TRUE(saida.contains("PAUSADO\n")) << saida.toStdString() << filho.readAllStandardError().toStdString();
        EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);
    }
};

} // namespace

// Run by the tests below in a process of their own: the send of March 2024,
// paused for ever at the point named (the parent kills it there).
TEST(RespostaPendenteFilho, DISABLED_EnviaAteOPonto) {
    const QByteArray ponto = qgetenv(kPontoFilho);
    if (ponto.isEmpty()) GTEST_SKIP();
    std::printf("PASTA %s\n", QFileInfo(qEnvironmentVariable("VARDO_HOME")).path().toLocal8Bit().constData());
    std::fflush(stdout);
    AppPaths::setBaseForTests(qEnvironmentVariable(kPastaFilho));
    const QStringList banco = qEnvironmentVariable(kBancoFilho).split('\n');
    ASSERT_GE(banco.size(), 2);
    TConexao c(QStringLiteral("filho"));
    c.ServerType = TBDSuportados(banco[0].toInt());
    c.ServerTypeSet = true;
    c.RemoteDatabase = banco[1];
    c.Params = banco.mid(2);
    c.ReconnectTimeout = 0;
    c.Open();
    CityHallExchange troca(&c, &c);
    troca.TempoRespostaMs = 60000;
    const auto pausa = [] {
        std::printf("PAUSADO\n");
        std::fflush(stdout);
        for (;;) QThread::sleep(60);
    };
    if (ponto == "confirma") {
        troca.Aceita.Confirma = [pausa] {
            pausa();
            return true;
        };
    } else {
        troca.Aceita.Gravada = [pausa](const QString &erro) {
            if (erro.isEmpty()) pausa();
        };
    }
    TEnvioDeclaracao envio(troca);
    envio.FCNPJ = envioteste::CONTRIB;
    envio.FMes = 3;
    envio.FAno = 2024;
    envio.FSenhaTransmissao = "segredo";
    envio.FInscricaoMunicipal = "4455";
    envio.FGeraGuiaComplementar = "N";
    const TResultadoEnvio r = envio.EnviaContribuinte();
    std::printf("FIM %s\n", qPrintable(r.Status + r.Mensagem));
}

// Killed after the city hall gave its protocol and before the store
// committed: the reply is on the disk, whole and private, and the next start
// says it with its protocol and month until the month holds the protocol.
TEST_P(RespostaPendenteTest, AReplyWhoseStoreAKillCutIsFoundAndSaidAtTheNextStart) {
    enviaEMata("confirma");
    if (HasFatalFailure()) return;
    EXPECT_EQ(protocolos(), 0);
    EXPECT_EQ(PesquisaSeExisteRegistro(envioteste::CONTRIB, 3, 2024, false, &db->conn()).Estado, 0);
    const QStringList arquivos = arquivosNoLog("RETORNO_*.TXT");
    ASSERT_EQ(arquivos.size(), 1);
    EXPECT_TRUE(arquivosNoLog("*.tmp").isEmpty());
    QFile f(arquivos[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), respostaDeclaracao());
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

    for (int inicio = 0; inicio < 2; ++inicio) {
        SCOPED_TRACE(inicio);
        p->clear();
        EXPECT_EQ(envio::AvisaRespostasPendentes(&db->conn()), 1);
        ASSERT_EQ(p->shown.size(), 1);
        EXPECT_EQ(p->shown[0].kind, "warning");
        const QString t = p->shown[0].text;
        EXPECT_TRUE(t.startsWith("A prefeitura recebeu a declaração do contribuinte " + envioteste::CONTRIB +
                                 " de 03/2024 e deu o protocolo PRT-77, mas o protocolo não foi gravado"))
            << t.toStdString();
        EXPECT_TRUE(t.contains("guardada em " + arquivos[0])) << t.toStdString();
        EXPECT_TRUE(t.contains("retificação")) << t.toStdString();
    }

    // Another PC (or this one, later) stores the month with that protocol: the reply is done with.
    exec("INSERT INTO PROTORECEBIQAM (PTL_DATA, PTL_HORA, PTL_PROTOCOLORECEB, CAD_CNPJCPF, PTL_QAMANO, PTL_QAMMES,"
         " PTL_TIPOPROTOCOLO, PTL_COMPLEMENTAR, PTL_EMISSORNFSE, PTL_ATUALIZADO)"
         " VALUES (:P1, :P2, 'PRT-77', :P3, 2024, 3, 'OFICIAL', 'N', 'N', 'S')",
         {QDate(2024, 4, 3), QTime(10, 11, 12), envioteste::CONTRIB});
    p->clear();
    EXPECT_EQ(envio::AvisaRespostasPendentes(&db->conn()), 0);
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_TRUE(arquivosNoLog("RETORNO_*").isEmpty());
}

// Killed once the store committed: nothing is left to find.
TEST_P(RespostaPendenteTest, AStoreThatCommittedLeavesNoReplyBehind) {
    enviaEMata("gravada");
    if (HasFatalFailure()) return;
    EXPECT_EQ(protocolos(), 1);
    EXPECT_EQ(PesquisaSeExisteRegistro(envioteste::CONTRIB, 3, 2024, false, &db->conn()).Estado, 2);
    EXPECT_TRUE(arquivosNoLog("RETORNO_*").isEmpty());
    p->clear();
    EXPECT_EQ(envio::AvisaRespostasPendentes(&db->conn()), 0);
    EXPECT_TRUE(p->shown.isEmpty());
}

// What the month holds decides whether a reply left is still to be said:
// its own protocol, or a delivery the city hall received after it, is done
// with (the file goes); an earlier delivery, the other kind of declaration or
// another month is not (the file stays).
TEST_P(RespostaPendenteTest, AReplyLeftIsSaidUntilItsMonthHoldsItOrALaterDelivery) {
    struct Caso {
        const char *nome;
        QString protocolo;
        QDate data;
        QTime hora;
        QString complementar;
        int mes;
        bool pendente;
    };
    const QDate d(2024, 4, 3);
    const QTime h(10, 11, 12);
    for (const Caso &c : {Caso{"nada gravado", QString(), d, h, "N", 3, true},
                          Caso{"o mesmo protocolo", "PRT-77", d, h, "N", 3, false},
                          Caso{"entrega posterior", "PRT-90", d, QTime(10, 11, 13), "N", 3, false},
                          Caso{"entrega no mesmo segundo", "PRT-90", d, h, "N", 3, false},
                          Caso{"entrega anterior", "PRT-50", d, QTime(10, 11, 11), "N", 3, true},
                          Caso{"complementar", "PRT-77", d, h, "S", 3, true},
                          Caso{"outro mês", "PRT-77", d, h, "N", 2, true}}) {
        SCOPED_TRACE(c.nome);
        exec("DELETE FROM PROTORECEBIQAM");
        if (!c.protocolo.isEmpty())
            exec("INSERT INTO PROTORECEBIQAM (PTL_DATA, PTL_HORA, PTL_PROTOCOLORECEB, CAD_CNPJCPF, PTL_QAMANO,"
                 " PTL_QAMMES, PTL_TIPOPROTOCOLO, PTL_COMPLEMENTAR, PTL_EMISSORNFSE, PTL_ATUALIZADO)"
                 " VALUES (:P1, :P2, :P3, :P4, 2024, :P5, 'OFICIAL', :P6, 'N', 'S')",
                 {c.data, c.hora, c.protocolo, envioteste::CONTRIB, c.mes, c.complementar});
        QString erro;
        const QString arquivo = envio::GuardaRespostaAceita(respostaDeclaracao(), envioteste::CONTRIB, 3, 2024, &erro);
        ASSERT_FALSE(arquivo.isEmpty()) << erro.toStdString();
        const QList<envio::TRespostaPendente> r = envio::RespostasPendentes(&db->conn(), &erro);
        EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
        EXPECT_EQ(QFile::exists(arquivo), c.pendente);
        ASSERT_EQ(r.size(), c.pendente ? 1 : 0);
        if (c.pendente) {
            EXPECT_EQ(r[0].Arquivo, arquivo);
            EXPECT_EQ(r[0].Protocolo, "PRT-77");
            EXPECT_EQ(r[0].CNPJ, envioteste::CONTRIB);
            EXPECT_EQ(r[0].Mes, 3);
            EXPECT_EQ(r[0].Ano, 2024);
        }
        QFile::remove(arquivo);
    }
    // A reply whose protocol section cannot be read, and a database that
    // cannot be read: said all the same, never dropped.
    QString erro;
    const QString ilegivel = envio::GuardaRespostaAceita(respostaDeclaracao(false), envioteste::CONTRIB, 3, 2024, &erro);
    ASSERT_FALSE(ilegivel.isEmpty());
    exec("DROP TABLE PROTORECEBIQAM");
    const QString legivel = envio::GuardaRespostaAceita(respostaDeclaracao(), envioteste::CONTRIB, 3, 2024, &erro);
    p->clear();
    EXPECT_EQ(envio::AvisaRespostasPendentes(&db->conn()), 2);
    ASSERT_EQ(p->shown.size(), 2);
    for (const ScriptedPrompt::Shown &s : p->shown) {
        EXPECT_TRUE(s.text.contains(" de 03/2024 e deu o protocolo PRT-77")) << s.text.toStdString();
        EXPECT_TRUE(s.text.contains("Não foi possível conferir o banco de dados")) << s.text.toStdString();
    }
    EXPECT_TRUE(QFile::exists(ilegivel));
    EXPECT_TRUE(QFile::exists(legivel));
}

INSTANTIATE_TEST_SUITE_P(Motores, RespostaPendenteTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
