#include "envioteste.h"
#include "relepausavel.h"
#include "exchange/threadenvio.h"
#include "foundation/db/transacao.h"
#include "foundation/support/apppaths.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

using namespace envioteste;

namespace {

const QString B = QStringLiteral("33444555000166");
const QString C = QStringLiteral("44555666000177");
const QString kFalha2 = "2 arquivo(s) não foram enviados!\r\nVerifique o status dos registros de coloração vermelha.";
const QString kFalha1 = "1 arquivo não foi enviado!\r\nVerifique o status do registro de coloração vermelha.";

// Three declaring taxpayers, each with a March 2024 declaration without movement.
class TransmissaoTest : public EnvioBase {
protected:
    void SetUp() override {
        EnvioBase::SetUp();
        exec("UPDATE CADASTRO SET CAD_INSCMUNICIPAL = '4455' WHERE CAD_CNPJCPF = :P1", {CONTRIB});
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:P1, 'EMC', 'BETA')", {B});
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:P1, 'EMC', 'GAMA')", {C});
        mesDosTres();
    }
    void mesDosTres() {
        limpaMes();
        for (const QString &c : {CONTRIB, B, C}) declaracao("S", "S", QString(), c);
    }
    // A server answer to one taxpayer: registration allowed, declaration received.
    static QList<ServidorTeste::Passo> aceita(const QString &cnpj) {
        return {{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, respostaDeclaracao(true, cnpj)}};
    }
    std::unique_ptr<TThreadEnvio> loop(bool coletivo = true) {
        auto t = std::make_unique<TThreadEnvio>(troca);
        t->Coletivo = coletivo;
        t->Linhas = &grade;
        t->FMes = 3;
        t->FAno = 2024;
        t->FCNPJ = CONTRIB;
        t->FNomeContribuinte = "ACME";
        return t;
    }
    // The collective send of the month's grid, as consulted, against that server script.
    std::unique_ptr<TThreadEnvio> coletivoDoMes(const QList<ServidorTeste::Passo> &roteiro) {
        grade.clear();
        ConsultaColetiva(grade, 3, 2024, false, false, &db->conn());
        servidor.roteiro(roteiro);
        p->clear();
        auto t = loop();
        t->Visiveis = LinhasVisiveis(grade, TFiltroGrade::ComTransmitido);
        return t;
    }
    QStringList status() const {
        QStringList l;
        for (const TLinhaEnvio &r : grade) l << r.Status;
        return l;
    }
    int protocolos() { return valor("SELECT COUNT(*) FROM PROTORECEBIQAM").toInt(); }
    // The status of a month the city hall took (protocol PRT-77) and that was not stored.
    static bool naoGravado(const QString &status) {
        return status.startsWith("Não Transmitido - A prefeitura recebeu a declaração (protocolo PRT-77), mas o protocolo "
                                 "não foi gravado [");
    }
    // Another user holds the taxpayer's declaration row: the reply's stamp waits on it.
    std::unique_ptr<TConexao> travaDeclaracao() {
        auto outra = db->another();
        outra->StartTransaction();
        TQuery q(outra.get());
        q.SetText("UPDATE DECLARACAOMOV SET DCM_SEMMOVPRESTADOS = DCM_SEMMOVPRESTADOS WHERE CAD_CNPJCPF = :C");
        q.ParamByName("C", CONTRIB);
        q.ExecSQL();
        return outra;
    }
    // Whether a statement of another connection waits on a lock.
    bool esperaTrava() {
        return valor(GetParam() == Engine::Postgres
                         ? "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()"
                         : "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                           "AND MON$SQL_TEXT CONTAINING 'DECLARACAOMOV' AND MON$SQL_TEXT STARTING WITH 'UPDATE'")
                   .toInt() > 0;
    }
    // The replies the city hall took that were not stored, as kept in the program's LOG folder.
    static QStringList respostasGuardadas() {
        const QDir log(AppPaths::folder(QStringLiteral("LOG")));
        QStringList r;
        for (const QString &n : log.entryList({QStringLiteral("RETORNO_*")}, QDir::Files)) r << log.filePath(n);
        return r;
    }
    // Said once, as a warning: the protocol, where the reply is kept and what to do.
    void avisouNaoGravado(const QString &arquivo) {
        int avisos = 0;
        for (const ScriptedPrompt::Shown &s : p->shown) {
            if (!s.text.startsWith("A prefeitura recebeu a declaração do contribuinte " + CONTRIB + " de 03/2024")) continue;
            ++avisos;
            EXPECT_EQ(s.kind, "warning");
            EXPECT_TRUE(s.text.contains("protocolo PRT-77")) << s.text.toStdString();
            EXPECT_TRUE(s.text.contains("guardada em " + arquivo)) << s.text.toStdString();
            EXPECT_TRUE(s.text.contains("retificação")) << s.text.toStdString();
        }
        EXPECT_EQ(avisos, 1) << p->texts().join(" | ").toStdString();
    }
    // The reply was kept byte for byte in one file, and nothing of it was stored.
    void guardouSemGravar(const QByteArray &resposta) {
        const QStringList arquivos = respostasGuardadas();
        ASSERT_EQ(arquivos.size(), 1);
        QFile f(arquivos[0]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), resposta);
        EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        avisouNaoGravado(arquivos[0]);
        EXPECT_EQ(protocolos(), 0);
        EXPECT_EQ(PesquisaSeExisteRegistro(CONTRIB, 3, 2024, false, &db->conn()).Estado, 0);
    }

    QList<TLinhaEnvio> grade;
};

} // namespace

TEST_P(TransmissaoTest, ConsultationListsTheMonthOfEveryDeclaringTaxpayer) {
    exec("UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = 'P9' WHERE CAD_CNPJCPF = :P1", {B});   // B: state 2
    exec("DELETE FROM DECLARACAOMOV WHERE CAD_CNPJCPF = :P1", {C});                          // C: state 3
    EXPECT_EQ(ConsultaColetiva(grade, 3, 2024, false, false, &db->conn()), 2);
    ASSERT_EQ(grade.size(), 2);
    EXPECT_EQ(grade[0].CAD_CNPJCPF, CONTRIB);
    EXPECT_EQ(grade[0].Status, "Não Transmitido");
    EXPECT_EQ(grade[0].CAD_INSCMUNICIPAL, "4455");
    EXPECT_EQ(grade[1].CAD_CNPJCPF, B);
    EXPECT_EQ(grade[1].Status, "Transmitido");
    EXPECT_EQ(grade[1].Link, "Imprimir Boleto");
    // A second consultation adds no row twice; the filter leaves the transmitted month out.
    EXPECT_EQ(ConsultaColetiva(grade, 3, 2024, false, false, &db->conn()), 2);
    EXPECT_EQ(grade.size(), 2);
    grade.clear();
    EXPECT_EQ(ConsultaColetiva(grade, 3, 2024, false, true, &db->conn()), 1);
    EXPECT_EQ(grade.size(), 1);
    // A month with notes but no declaration of either side gets its explanatory status.
    exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_COMPLEMENTAR)"
         " VALUES (:P1, 'A', 1, :P2, 'N')", {C, QDate(2024, 3, 5)});
    grade.clear();
    EXPECT_EQ(ConsultaColetiva(grade, 3, 2024, false, false, &db->conn()), 3);
    EXPECT_EQ(grade.value(2).Status,
              "Contribuinte não possui nota fiscal recebida e não declarou sem movimentação de serviços tomados.");
    grade.clear();
    EXPECT_EQ(ConsultaColetiva(grade, 4, 2024, false, false, &db->conn()), 0);
    EXPECT_TRUE(grade.isEmpty());
}

TEST_P(TransmissaoTest, CollectiveSendKeepsEachRowsStatusAndGivesTheSummary) {
    const QByteArray bloqueado = situacao("S", "S", "ATIVO", "Cadastro bloqueado");
    struct Caso {
        const char *nome;
        QList<ServidorTeste::Passo> roteiro;
        QStringList status;
        QString resumo;
        int protocolos;
    };
    const QList<Caso> casos = {
        {"todos", aceita(CONTRIB) + aceita(B) + aceita(C), {"Transmitido", "Transmitido", "Transmitido"},
         "Os arquivos selecionados foram transmitidos com sucesso!", 3},
        {"um recusado", aceita(CONTRIB) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, bloqueado}} + aceita(C),
         {"Transmitido", "Cadastro bloqueado", "Transmitido"}, kFalha1, 2},
        {"dois falham", QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, kAtivo},
                                                    {ServidorTeste::Acao::Responde, "Erro na base\r\n"},
                                                    {ServidorTeste::Acao::Responde, bloqueado}} + aceita(C),
         {"Erro na base", "Cadastro bloqueado", "Transmitido"}, kFalha2, 1},
        // A taxpayer rolled back in the middle leaves the next one's statements working.
        {"incompleta no meio",
         aceita(CONTRIB) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, kAtivo},
                                                       {ServidorTeste::Acao::Responde, respostaDeclaracao(false, B)}} +
             aceita(C),
         {"Transmitido",
          envio::ProtocoloNaoGravado("PRT-77", "Resposta do servidor incompleta: sem a seção <PROTORECEBIQAM>; nada foi "
                                               "gravado e o mês continua a transmitir"),
          "Transmitido"},
         kFalha1, 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        mesDosTres();
        auto t = coletivoDoMes(c.roteiro);
        QList<QPair<int, int>> progresso;
        QList<int> alteradas;
        t->Progresso = [&](int pos, int max) { progresso.append({pos, max}); };
        t->LinhaAlterada = [&](int l) { alteradas << l; };
        EXPECT_EQ(t->Execute(), 3);
        EXPECT_EQ(status(), c.status);
        // A reply the city hall took and that was not stored is said first.
        QStringList textos = p->texts();
        if (c.status.join(' ').contains("(protocolo ")) {
            EXPECT_TRUE(textos.takeFirst().startsWith("A prefeitura recebeu a declaração do contribuinte " + B));
        }
        EXPECT_EQ(textos, QStringList{c.resumo});
        EXPECT_EQ(protocolos(), c.protocolos);
        EXPECT_EQ(progresso.first(), qMakePair(1, 4));
        EXPECT_TRUE(progresso.contains(qMakePair(4, 4)));
        EXPECT_EQ(progresso.last(), qMakePair(0, 0));
        EXPECT_EQ(alteradas, QList<int>({0, 1, 2}));
        EXPECT_FALSE(db->conn().InTransaction());
        EXPECT_FALSE(t->EmExecucao());
    }
    // The request carries each row's own taxpayer and registration.
    EXPECT_TRUE(QString::fromLatin1(servidor.requisicoes().first()).contains("<CAD_INSCMUNICIPAL>\r\n4455\r\n"));
}

// Nothing is said while the month read ahead holds its transaction: a
// clerk reading a message must not hold the send's rows. The next
// taxpayer's month is large, so its reading is still on when the city
// hall's incomplete reply for the one before is said; the message waits for
// it, and that month's reading is then used at its turn.
TEST_P(TransmissaoTest, AMessageOfTheSendWaitsForTheMonthReadAhead) {
    {
        TTransacao tr(db->conn());
        TQuery q(&db->conn());
        q.SetText("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_VLRSERVICO, NFE_VLRPRODUTO,"
                  " NFE_VLRTOTAL, NFE_COMPLEMENTAR) VALUES (:C, 'A', :N, :D, 10, 0, 10, 'N')");
        for (int n = 1; n <= 3000; ++n) {
            q.ParamByName("C", C);
            q.ParamByName("N", n);
            q.ParamByName("D", QDate(2024, 3, 5));
            q.ExecSQL();
        }
        tr.Commit();
    }
    exec("UPDATE DECLARACAOMOV SET DCM_SEMMOVPRESTADOS = 'N' WHERE CAD_CNPJCPF = :P1", {C});
    auto t = coletivoDoMes(aceita(CONTRIB) +
                           QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, kAtivo},
                                                       {ServidorTeste::Acao::Responde, respostaDeclaracao(false, B)},
                                                       {ServidorTeste::Acao::Responde, kAtivo}});
    t->Execute();
    EXPECT_EQ(status().value(0), envio::Transmitido);
    EXPECT_TRUE(status().value(1).startsWith("Não Transmitido - A prefeitura recebeu a declaração (protocolo PRT-77)"))
        << status().value(1).toStdString();
    EXPECT_EQ(status().value(2), envio::Divergencia);
    EXPECT_EQ(t->LogGeral.filter(", Nº da Nota: 3000").size(), 1);
    EXPECT_TRUE(p->texts().value(0).startsWith("A prefeitura recebeu a declaração do contribuinte " + B))
        << p->texts().join('|').toStdString();
    EXPECT_FALSE(db->conn().InTransaction());
}

// The registration check travels while the month is read; a refusal keeps
// nothing the reading found or would say (a note that diverges, a missing
// accountant), as when the month is read only after the check.
// The send's worker asks its questions of the thread that waits for it,
// which shows them and hands the answer back: a suspended registration is
// asked about once, on that thread, and No leaves that month untransmitted.
TEST_P(TransmissaoTest, TheSendsQuestionIsAskedOnTheWaitingThreadAndItsAnswerKept) {
    auto t = coletivoDoMes(aceita(CONTRIB) +
                           QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, situacao("N", "S", "SUSPENSO", "")}} +
                           aceita(C));
    p->answers = {PromptAnswer::No};
    QList<QThread *> onde;
    ScriptedPrompt::setVigia([&](const QString &) { onde << QThread::currentThread(); });
    struct Volta {
        ~Volta() { ScriptedPrompt::setVigia(nullptr); }
    } volta;
    t->Execute();
    EXPECT_EQ(status(), QStringList({"Transmitido", "Não Transmitido - cadastro SUSPENSO", "Transmitido"}));
    EXPECT_EQ(p->texts().value(0), "O cadastro " + B + " está SUSPENSO, deseja mesmo assim transmitir?");
    EXPECT_EQ(onde.value(0), QThread::currentThread());
    EXPECT_EQ(protocolos(), 2);
}

TEST_P(TransmissaoTest, ARefusedRegistrationCheckKeepsNothingOfTheMonthsReading) {
    const QByteArray bloqueado = situacao("S", "S", "ATIVO", "Cadastro bloqueado");
    const QString semCrc = QStringLiteral("O Crc do contador não foi definido em Apoio/Contador!");
    struct Caso {
        const char *nome;
        bool semContador;
        QList<ServidorTeste::Passo> roteiro;
        QStringList status;
        bool achado;     // B's note without items is in the findings
        bool avisou;     // the missing CRC was said
    };
    const QString divergencia = envio::Divergencia;
    const QList<Caso> casos = {
        {"recusado", false, aceita(CONTRIB) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, bloqueado}} + aceita(C),
         {"Transmitido", "Cadastro bloqueado", "Transmitido"}, false, false},
        {"aceito", false, aceita(CONTRIB) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, kAtivo}} + aceita(C),
         {"Transmitido", divergencia, "Transmitido"}, true, false},
        {"sem contador, recusado", true, QList<ServidorTeste::Passo>(3, {ServidorTeste::Acao::Responde, bloqueado}),
         {"Cadastro bloqueado", "Cadastro bloqueado", "Cadastro bloqueado"}, false, false},
        {"sem contador, aceito", true, QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, bloqueado},
                                                                  {ServidorTeste::Acao::Responde, kAtivo},
                                                                  {ServidorTeste::Acao::Responde, bloqueado}},
         {"Cadastro bloqueado", "Não Transmitido", "Cadastro bloqueado"}, true, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        mesDosTres();
        exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_VLRSERVICO, NFE_VLRPRODUTO,"
             " NFE_VLRTOTAL, NFE_COMPLEMENTAR) VALUES (:P1, 'A', 7, :P2, 10, 0, 10, 'N')", {B, QDate(2024, 3, 5)});
        exec("UPDATE DECLARACAOMOV SET DCM_SEMMOVPRESTADOS = 'N' WHERE CAD_CNPJCPF = :P1", {B});
        exec("UPDATE CONTADOR SET CTD_CODIGOCRC = :P1", {c.semContador ? QString() : QStringLiteral("CRC9")});
        auto t = coletivoDoMes(c.roteiro);
        t->Execute();
        EXPECT_EQ(status(), c.status);
        EXPECT_EQ(t->LogGeral.join('\n').contains("CPF/CNPJ: " + B + ", Nº da Nota: 7"), c.achado)
            << t->LogGeral.join('\n').toStdString();
        EXPECT_EQ(p->texts().contains(semCrc), c.avisou) << p->texts().join('|').toStdString();
        EXPECT_FALSE(db->conn().InTransaction());
    }
    exec("UPDATE CONTADOR SET CTD_CODIGOCRC = 'CRC9'");
}

// The next row's month is read while a packet travels, and its check leaves
// once that packet's reply came: the server still sees one exchange at a
// time, in the rows' order, and a month read ahead tells its findings once,
// at its turn. A row not picked is passed over by the reading ahead too.
TEST_P(TransmissaoTest, TheNextMonthIsReadWhileAPacketTravels) {
    mesDosTres();
    exec("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_VLRSERVICO, NFE_VLRPRODUTO,"
         " NFE_VLRTOTAL, NFE_COMPLEMENTAR) VALUES (:P1, 'A', 7, :P2, 10, 0, 10, 'N')", {C, QDate(2024, 3, 5)});
    exec("UPDATE DECLARACAOMOV SET DCM_SEMMOVPRESTADOS = 'N' WHERE CAD_CNPJCPF = :P1", {C});
    const QString nota = "CPF/CNPJ: " + C + ", Nº da Nota: 7";
    struct Caso {
        const char *nome;
        QString marcaB;   // B's TRANSMITE
        QList<ServidorTeste::Passo> roteiro;
        QStringList pedidos;   // type and taxpayer of each request, in order
        QStringList status;
    };
    const QString sit = QStringLiteral("SITUACAOCADASTRAL "), pac = QStringLiteral("VARDOMENSAL20 ");
    // Each month's packet as the save to a folder writes it: a packet built
    // with its reading ahead goes the same.
    QTemporaryDir pasta;
    ASSERT_TRUE(coletivoDoMes({})->SalvaEmDiretorio(pasta.path()));
    QMap<QString, QByteArray> salvos;
    for (const QString &x : {CONTRIB, B}) {
        QFile f(pasta.filePath(x + "32024.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << x.toStdString();
        salvos[x] = f.readAll();
    }
    const QList<Caso> casos = {
        {"todos", "S", aceita(CONTRIB) + aceita(B) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, kAtivo}},
         {sit + CONTRIB, pac + CONTRIB, sit + B, pac + B, sit + C}, {"Transmitido", "Transmitido", envio::Divergencia}},
        {"o do meio fora", "N", aceita(CONTRIB) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, kAtivo}},
         {sit + CONTRIB, pac + CONTRIB, sit + C}, {"Transmitido", "Não Transmitido", envio::Divergencia}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        exec("UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = NULL");
        exec("UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = NULL");
        exec("DELETE FROM PROTORECEBIQAM");
        const qsizetype antes = servidor.requisicoes().size();
        auto t = coletivoDoMes(c.roteiro);
        ASSERT_EQ(grade.size(), 3);
        grade[1].TRANSMITE = c.marcaB;
        t->Execute();
        EXPECT_EQ(status(), c.status);
        QStringList pedidos;
        for (const QByteArray &r : servidor.requisicoes().mid(antes)) {
            QString quem;
            for (const QString &x : {CONTRIB, B, C})
                if (r.contains(x.toLatin1())) quem = x;
            pedidos << QString::fromLatin1(ServidorTeste::valorTag(r, "TIPOREGISTRO")) + ' ' + quem;
            if (pedidos.last().startsWith(pac)) {
                EXPECT_EQ(r, salvos.value(quem)) << quem.toStdString();
            }
        }
        EXPECT_EQ(pedidos, c.pedidos);
        EXPECT_EQ(t->LogGeral.join('\n').count(nota), 1) << t->LogGeral.join('\n').toStdString();
        EXPECT_FALSE(db->conn().InTransaction());
    }
}

// A month read ahead whose reading failed says so at its turn, once its
// check passed, as a month read then; the rows around it go on.
TEST_P(TransmissaoTest, AReadingAheadThatFailedIsSaidAtItsTurn) {
    grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "4455", 3, 2024, "Não Transmitido", "", ""},
             TLinhaEnvio{"S", B, "BETA", "", 13, 2024, "Não Transmitido", "", ""},
             TLinhaEnvio{"S", C, "GAMA", "", 3, 2024, "Não Transmitido", "", ""}};
    servidor.roteiro(aceita(CONTRIB) + QList<ServidorTeste::Passo>{{ServidorTeste::Acao::Responde, kAtivo}} + aceita(C));
    auto t = loop();
    t->Visiveis = {0, 1, 2};
    EXPECT_EQ(t->Execute(), 2);
    EXPECT_EQ(grade[0].Status, "Transmitido");
    EXPECT_EQ(grade[2].Status, "Transmitido");
    const QStringList ditos = p->texts();
    ASSERT_FALSE(ditos.isEmpty());
    EXPECT_TRUE(ditos.first().startsWith(envio::ErroAoEnviar)) << ditos.join('|').toStdString();
    EXPECT_TRUE(ditos.first().contains("13/2024")) << ditos.join('|').toStdString();
    EXPECT_EQ(servidor.conexoes(), 5);
    EXPECT_EQ(protocolos(), 2);
    EXPECT_FALSE(db->conn().InTransaction());
}

TEST_P(TransmissaoTest, RowsThatAreNotPickedAreNotSent) {
    grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "", 3, 2024, "Transmitido", "", ""},
             TLinhaEnvio{"N", B, "BETA", "", 3, 2024, "Não Transmitido", "", ""},
             TLinhaEnvio{"S", C, "GAMA", "", 3, 2024,
                         "Contribuinte não possui nota fiscal emitida e não declarou sem movimentação de serviços prestados.", "", ""}};
    // Explanatory statuses never show among the rows a collective send walks.
    EXPECT_EQ(LinhasVisiveis(grade, TFiltroGrade::ComTransmitido), QList<int>({0, 1}));
    EXPECT_EQ(LinhasVisiveis(grade, TFiltroGrade::NaoTransmitido), QList<int>({1}));
    EXPECT_EQ(LinhasVisiveis(grade, TFiltroGrade::SemTransmissao), QList<int>({1, 2}));
    // Resend off, the transmitted row skipped and the other unmarked: nothing goes, nothing is said.
    auto t = loop();
    t->Retificar = false;
    t->Visiveis = LinhasVisiveis(grade, TFiltroGrade::ComTransmitido);
    EXPECT_EQ(t->Execute(), 0);
    EXPECT_EQ(servidor.conexoes(), 0);
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join('|').toStdString();
    // Resend on: the transmitted month goes again.
    servidor.roteiro(aceita(CONTRIB));
    t->Retificar = true;
    EXPECT_EQ(t->Execute(), 1);
    EXPECT_EQ(servidor.conexoes(), 2);
    EXPECT_EQ(grade[0].Status, "Transmitido");
    // The unlisted explanatory row marked "S" counts as not sent.
    EXPECT_EQ(p->texts(), QStringList{kFalha1});
}

TEST_P(TransmissaoTest, CancelEndsTheRunningExchangeAndMarksTheRemainingRows) {
    ConsultaColetiva(grade, 3, 2024, false, false, &db->conn());
    const QByteArray lenta = respostaDeclaracao(true, B);
    servidor.roteiro(aceita(CONTRIB) + QList<ServidorTeste::Passo>{
                                           {ServidorTeste::Acao::Responde, kAtivo},
                                           {ServidorTeste::Acao::Goteja, lenta, int(lenta.size() / 40) + 1, 200}});
    auto t = loop();
    t->Visiveis = LinhasVisiveis(grade, TFiltroGrade::ComTransmitido);
    QElapsedTimer relogio;
    qint64 cancelouEm = 0;
    // Cancel once the second taxpayer's reply has started to trickle in.
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (servidor.requisicoes().size() >= 4 && !cancelouEm) {
            cancelouEm = relogio.elapsed();
            t->Cancela();
        }
    });
    vigia.start();
    relogio.start();
    t->Execute();
    const qint64 fim = relogio.elapsed();
    ASSERT_GT(cancelouEm, 0);
    EXPECT_LT(fim - cancelouEm, 1000);
    EXPECT_EQ(status(), QStringList({"Transmitido", envio::Cancelado, envio::Cancelado}));
    EXPECT_EQ(servidor.conexoes(), 4);   // the third taxpayer never reached the server
    // The first taxpayer is kept, nothing of the cancelled exchange is.
    EXPECT_EQ(protocolos(), 1);
    EXPECT_EQ(PesquisaSeExisteRegistro(B, 3, 2024, false, &db->conn()).Estado, 0);
    EXPECT_FALSE(db->conn().InTransaction());
    EXPECT_EQ(p->texts(), QStringList({envio::Cancelado, kFalha2}));
}

// A cancel reaches the statement the send's connection runs in the engine,
// but the city hall took the month already: its store still gets a while.
// When another user's lock holds it past that, the stamp stops, the user is
// told the protocol and what to do, the reply is kept in a file, the other
// rows are cancelled, the send's connections close (no worker is left
// waiting on the lock) and nothing is written; the other user's change goes on.
TEST_P(TransmissaoTest, CancelStopsTheSendsStatementWaitingInTheEngine) {
    auto t = coletivoDoMes(aceita(CONTRIB) + aceita(B) + aceita(C));
    // The other user's transaction is open by design while the send speaks;
    // the send's own must not be.
    ScriptedPrompt::setVigia([](const QString &texto) {
        QStringList abertas = TConexao::ComTransacaoAberta();
        abertas.removeAll(QStringLiteral("outra"));
        EXPECT_TRUE(abertas.isEmpty()) << abertas.join(", ").toStdString() << ": " << texto.toStdString();
    });
    struct Volta {
        ~Volta() { vigiaTransacoes(); }
    } volta;
    auto outra = travaDeclaracao();
    const QString conectados =
        GetParam() == Engine::Postgres ? "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database()"
                                       : "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$SYSTEM_FLAG = 0";
    const int antes = valor(conectados).toInt();
    bool esperou = false, cancelou = false;
    QElapsedTimer relogio;
    relogio.start();
    qint64 cancelouEm = 0;
    QTimer vigia;
    vigia.setInterval(50);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (cancelou) return;
        esperou = esperaTrava();
        // Without the wait ever showing, the cancel still ends the test.
        if (esperou || relogio.elapsed() > 120000) {
            cancelou = true;
            cancelouEm = relogio.elapsed();
            t->Cancela();
        }
    });
    vigia.start();
    t->Execute();
    vigia.stop();
    const qint64 aposCancelar = relogio.elapsed() - cancelouEm;
    ASSERT_TRUE(esperou) << "the send's stamp did not wait on the lock";
    // The store's while after the cancel is 5 s: the send ends soon after it.
    EXPECT_GE(aposCancelar, 4000);
    EXPECT_LT(aposCancelar, 30000);
    EXPECT_TRUE(naoGravado(status().value(0))) << status().value(0).toStdString();
    EXPECT_EQ(status().mid(1), QStringList({envio::Cancelado, envio::Cancelado}));
    for (const QString &m : p->texts()) EXPECT_FALSE(m.startsWith(envio::ErroAoEnviar)) << m.toStdString();
    EXPECT_TRUE(p->texts().contains(envio::Cancelado));
    // The send's workers ended: only this test's connections remain (the
    // server takes a moment to see a connection closed).
    QElapsedTimer fechando;
    fechando.start();
    while (valor(conectados).toInt() != antes && fechando.elapsed() < 5000) QThread::msleep(20);
    EXPECT_EQ(valor(conectados).toInt(), antes);
    outra->Commit();
    guardouSemGravar(respostaDeclaracao(true, CONTRIB));
    EXPECT_FALSE(db->conn().InTransaction());
}

// Cancelar pressed once the city hall's reply is in: the month is the city
// hall's already, so its protocol is stored when the database lets it (here
// another user's lock, released a moment after the cancel), and the row
// says so; the rows not reached are cancelled.
TEST_P(TransmissaoTest, ACancelAfterTheCityHallTookTheMonthStillStoresItsProtocol) {
    auto t = coletivoDoMes(aceita(CONTRIB) + aceita(B) + aceita(C));
    auto outra = travaDeclaracao();
    bool cancelou = false;
    QTimer vigia, solta;
    solta.setSingleShot(true);
    // Undone, not committed: a committed change of the row would be a conflict the store must refuse.
    QObject::connect(&solta, &QTimer::timeout, [&] { outra->Rollback(); });
    vigia.setInterval(50);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (cancelou || !esperaTrava()) return;
        cancelou = true;
        t->Cancela();
        solta.start(1000);
    });
    vigia.start();
    t->Execute();
    vigia.stop();
    ASSERT_TRUE(cancelou) << "the send's stamp did not wait on the lock";
    EXPECT_EQ(status(), QStringList({envio::Transmitido, envio::Cancelado, envio::Cancelado}));
    EXPECT_EQ(protocolos(), 1);
    EXPECT_EQ(PesquisaSeExisteRegistro(CONTRIB, 3, 2024, false, &db->conn()).Estado, 2);
    EXPECT_TRUE(respostasGuardadas().isEmpty());
    EXPECT_TRUE(p->texts().contains(envio::Cancelado));
    EXPECT_FALSE(db->conn().InTransaction());
}

// The database refuses the reply's store after the city hall took the month
// (no cancel): the user is told the protocol and what to do instead of a
// driver's error, and the reply is kept in a file.
TEST_P(TransmissaoTest, AReplyTheDatabaseRefusesIsSaidWithItsProtocolAndKeptInAFile) {
    grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "4455", 3, 2024, "Não Transmitido", "", ""}};
    const QByteArray resposta = respostaDeclaracao(true, CONTRIB);
    // The protocol row can no longer be written while the city hall answers.
    retemResposta(kAtivo, resposta, [&] { exec("ALTER TABLE PROTORECEBIQAM ADD PTL_OBRIGATORIA INTEGER NOT NULL"); });
    p->clear();
    auto t = loop(false);
    t->Execute();
    ASSERT_TRUE(erroRetida.isEmpty()) << erroRetida.toStdString();
    EXPECT_TRUE(naoGravado(t->StatusIndividual)) << t->StatusIndividual.toStdString();
    for (const QString &m : p->texts()) EXPECT_FALSE(m.contains("Problemas no arquivo")) << m.toStdString();
    guardouSemGravar(resposta);
}

// The database link of the send stops answering while the send writes the
// reply: its statement waits for ever, and so does the engine's cancel sent
// over that link. Cancelar still ends the send after its grace, its rows
// cancelled, the program going on. What the user is then told holds when
// the server comes back: the store given up writes nothing afterwards.
class TransmissaoParadaTest : public TransmissaoTest {
protected:
    void cancelaComOBancoParado(bool servidorVolta) {
        if (GetParam() != Engine::Postgres) GTEST_SKIP() << "o Firebird embutido não passa pela rede";
        TRelePausavel rele(qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432").toInt());
        TConexao viaRele(QStringLiteral("viarele"));
        db->conn().CloneTo(viaRele);
        viaRele.RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(rele.Porta()).arg(db->name());
        viaRele.Open();
        troca.SetConexoes(&viaRele, &viaRele);
        grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "4455", 3, 2024, "Não Transmitido", "", ""}};
        // The link stalls while the city hall's reply is held back.
        retemResposta(kAtivo, respostaDeclaracao(true, CONTRIB), [&] { rele.Para(); });
        std::atomic<bool> fim{false};
        std::thread guarda([&] {
            for (int i = 0; i < 1800 && !fim; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            rele.Solta();
        });
        auto t = loop(false);
        QElapsedTimer relogio;
        QTimer cancela;
        cancela.setSingleShot(true);
        // Cancelar once the city hall's reply is in: its exchange ended after the link stalled.
        troca.AguardandoResposta = [&](bool esperando) {
            if (!esperando && !vigiaRetida.isActive() && !cancela.isActive() && !relogio.isValid())
                cancela.start(300);
        };
        QObject::connect(&cancela, &QTimer::timeout, [&] {
            relogio.start();
            t->Cancela();
        });
        t->Execute();
        troca.AguardandoResposta = nullptr;
        const qint64 ms = relogio.isValid() ? relogio.elapsed() : -1;
        if (servidorVolta) {
            // The server resumes: the store given up goes on from where it
            // waited, and must end without writing.
            rele.Retoma();
            const QString ocupadas = "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                     "pid <> pg_backend_pid() AND state <> 'idle'";
            QElapsedTimer espera;
            espera.start();
            while ((valor(ocupadas).toInt() > 0 || espera.elapsed() < 1000) && protocolos() == 0 &&
                   espera.elapsed() < 20000)
                QThread::msleep(50);
        }
        fim = true;
        guarda.join();
        ASSERT_GE(ms, 0) << "the send ended before the cancel";
        // The send's grace is 10 s: room for a loaded machine, far below the guard's 90 s.
        EXPECT_LT(ms, 45000);
        // The city hall took the month: that is what the user is told, not a cancel.
        EXPECT_TRUE(naoGravado(t->StatusIndividual)) << t->StatusIndividual.toStdString();
        troca.SetConexoes(&db->conn(), &db->conn());
        guardouSemGravar(respostaDeclaracao(true, CONTRIB));
    }
};

TEST_P(TransmissaoParadaTest, CancelEndsTheSendWhenItsDatabaseStopsAnswering) { cancelaComOBancoParado(false); }
TEST_P(TransmissaoParadaTest, AStoreGivenUpWritesNothingWhenTheServerComesBack) { cancelaComOBancoParado(true); }

// The wait for a reply's store is given up while the store is held just
// before its commit, by neither the engine nor a stopped server (so nothing
// cuts it there): released afterwards, the worker asks whether its wait was
// given up, and commits nothing of what the user was told is not stored.
TEST_P(TransmissaoTest, AStoreWhoseWaitWasGivenUpBeforeItsCommitCommitsNothing) {
    grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "4455", 3, 2024, "Não Transmitido", "", ""}};
    servidor.roteiro(aceita(CONTRIB));
    // Shared with the worker, which outlives the wait given up.
    struct Retencao {
        std::atomic<bool> chegou{false}, voltou{false};
        QSemaphore solta;
    };
    const auto r = std::make_shared<Retencao>();
    troca.Aceita.Confirma = [r] {
        r->chegou = true;
        r->solta.tryAcquire(1, 120000);
        r->voltou = true;
        return true;
    };
    struct Solta {
        Retencao &r;
        CityHallExchange &t;
        ~Solta() {
            r.solta.release();
            t.Aceita.Confirma = nullptr;
            vigiaTransacoes();
        }
    } solta{*r, troca};
    // The worker given up holds its transaction by design while the user is told.
    ScriptedPrompt::setVigia(nullptr);
    auto t = loop(false);
    bool cancelou = false;
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (cancelou || !r->chegou) return;
        cancelou = true;
        t->Cancela();
    });
    vigia.start();
    t->Execute();
    vigia.stop();
    ASSERT_TRUE(cancelou) << "the store never reached its commit";
    EXPECT_FALSE(r->voltou) << "the store was not held when its wait was given up";
    EXPECT_TRUE(naoGravado(t->StatusIndividual)) << t->StatusIndividual.toStdString();
    r->solta.release();
    QElapsedTimer espera;
    espera.start();
    while (!r->voltou && espera.elapsed() < 20000) QThread::msleep(20);
    ASSERT_TRUE(r->voltou);
    // Then the worker ends its transaction, one way or the other.
    while (!TConexao::ComTransacaoAberta().isEmpty() && espera.elapsed() < 40000) QThread::msleep(20);
    EXPECT_TRUE(TConexao::ComTransacaoAberta().isEmpty());
    EXPECT_EQ(protocolos(), 0);
    EXPECT_EQ(PesquisaSeExisteRegistro(CONTRIB, 3, 2024, false, &db->conn()).Estado, 0);
}

// The send works on a connection of its own: the user's connection can
// write meanwhile, and undoing the user's work does not undo the send's.
TEST_P(TransmissaoTest, TheSendWorksOnAConnectionOfItsOwn) {
    grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "4455", 3, 2024, "Não Transmitido", "", ""}};
    retemResposta(kAtivo, respostaDeclaracao(true, CONTRIB), [&] {
        db->conn().StartTransaction();
        exec("UPDATE CADASTRO SET CAD_RAZSOCIAL = 'ACME LTDA' WHERE CAD_CNPJCPF = :P1", {CONTRIB});
    });
    auto t = loop(false);
    EXPECT_EQ(t->Execute(), 1);
    EXPECT_EQ(erroRetida, "");
    EXPECT_EQ(t->StatusIndividual, "Transmitido");
    ASSERT_TRUE(db->conn().InTransaction());
    db->conn().Rollback();
    EXPECT_EQ(valor("SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = '" + CONTRIB + "'"), "ACME");
    EXPECT_EQ(protocolos(), 1);
    EXPECT_EQ(PesquisaSeExisteRegistro(CONTRIB, 3, 2024, false, &db->conn()).Estado, 2);
}

TEST_P(TransmissaoTest, IndividualSendAndResend) {
    grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "4455", 3, 2024, "Não Transmitido", "", ""}};
    // A first send says nothing: its result is the status field.
    servidor.roteiro(aceita(CONTRIB));
    auto t = loop(false);
    EXPECT_EQ(t->Execute(), 1);
    EXPECT_EQ(t->StatusIndividual, "Transmitido");
    EXPECT_TRUE(t->MostraBoleto);
    EXPECT_TRUE(p->texts().isEmpty()) << p->texts().join('|').toStdString();

    // Transmitted already: without "Retificar" nothing is sent; with it, sent again and said so.
    t = loop(false);
    t->Retificar = false;
    const int antes = servidor.conexoes();
    EXPECT_EQ(t->Execute(), 0);
    EXPECT_EQ(servidor.conexoes(), antes);
    servidor.roteiro(aceita(CONTRIB));
    t = loop(false);
    t->StatusIndividual = "Transmitido";
    EXPECT_EQ(t->Execute(), 1);
    EXPECT_EQ(p->texts(), QStringList{"Arquivo enviado com sucesso!"});
    EXPECT_TRUE(t->MostraBoleto);

    // A resend refused before the server must not report "0 arquivo(s) não foram enviados!".
    p->clear();
    exec("UPDATE CONTADOR SET CTD_CODIGOCRC = ''");
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}});
    t = loop(false);
    t->StatusIndividual = "Transmitido";
    t->Execute();
    EXPECT_EQ(p->texts(), QStringList{"O Crc do contador não foi definido em Apoio/Contador!"});
    exec("UPDATE CONTADOR SET CTD_CODIGOCRC = 'CRC9'");

    // A server message is shown as an error and the field says the transmission failed.
    p->clear();
    mesDosTres();
    const QByteArray comAviso = QString::fromLatin1(respostaDeclaracao()).replace("<MENSAGEM>\r\n\"\"", "<MENSAGEM>\r\n\"Guia vencida\"").toLatin1();
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, comAviso}});
    t = loop(false);
    t->Execute();
    EXPECT_EQ(t->StatusIndividual, "Ocorreu um erro durante a Transmissão!");
    EXPECT_EQ(p->shown.value(0).kind, "error");
    EXPECT_EQ(p->last(), "Guia vencida");
    EXPECT_FALSE(t->MostraBoleto);

    // Nothing to send: no taxpayer, or a month without documents.
    for (const auto &[cnpj, mes, msg] : {std::tuple{QString(" "), 3, QString("Inscrição do contribuinte não informada!")},
                                         std::tuple{CONTRIB, 5, QString("Não existe movimento para esse mês e ano!")}}) {
        p->clear();
        t = loop(false);
        t->FCNPJ = cnpj;
        t->FMes = mes;
        EXPECT_EQ(t->Execute(), 0);
        EXPECT_EQ(p->texts(), QStringList{msg});
    }
}

TEST_P(TransmissaoTest, OutdatedVersionOffersTheUpdateInsteadOfTheSummary) {
    ConsultaColetiva(grade, 3, 2024, false, false, &db->conn());
    grade[1].TRANSMITE = grade[2].TRANSMITE = "N";
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo},
                      {ServidorTeste::Acao::Responde, "[VERSAO_INVALIDA] Atualize para 9.9\r\n"}});
    int atualizou = 0;
    auto t = loop();
    t->Visiveis = LinhasVisiveis(grade, TFiltroGrade::ComTransmitido);
    t->Atualiza = [&] { ++atualizou; };
    p->answers = {PromptAnswer::Yes};
    t->Execute();
    EXPECT_EQ(grade[0].Status, " Atualize para 9.9");
    EXPECT_EQ(p->texts(), QStringList{"Você está utilizando uma versão inferior a permitida, deseja atualizar?"});
    EXPECT_EQ(atualizou, 1);
    // The program's own hook is the default.
    TThreadEnvio::AtualizaPrograma = [&] { atualizou += 10; };
    mesDosTres();
    servidor.roteiro({{ServidorTeste::Acao::Responde, kAtivo}, {ServidorTeste::Acao::Responde, "[VERSAO_INVALIDA]\r\n"}});
    t = loop(false);
    t->Execute();
    TThreadEnvio::AtualizaPrograma = nullptr;
    EXPECT_EQ(atualizou, 11);
    EXPECT_EQ(t->StatusIndividual, "");
}

TEST_P(TransmissaoTest, TransmissionKeyAskedWhenNoneIsStored) {
    exec("UPDATE PARAMETROS SET PRT_CHAVEVALIDACAO = NULL");
    grade = {TLinhaEnvio{"S", CONTRIB, "ACME", "4455", 3, 2024, "Não Transmitido", "", ""}};
    // "Fechar" on the password dialog abandons silently.
    auto t = loop(false);
    int pedidos = 0;
    t->PedeSenha = [&](QString &) { ++pedidos; return false; };
    EXPECT_EQ(t->Execute(), 0);
    EXPECT_EQ(pedidos, 1);
    EXPECT_EQ(servidor.conexoes(), 0);
    EXPECT_TRUE(p->texts().isEmpty());
    // Without a dialog the prompt service asks for it, masked; the typed key is sent.
    servidor.roteiro(aceita(CONTRIB));
    p->inputs = {"digitada"};
    t = loop(false);
    EXPECT_EQ(t->Execute(), 1);
    EXPECT_EQ(t->StatusIndividual, "Transmitido");
    EXPECT_TRUE(QString::fromLatin1(servidor.requisicoes().first()).contains("<SENHA_TRANSMISSAO>\r\ndigitada\r\n"));
}

TEST_P(TransmissaoTest, SaveToFolderWritesOneFilePerRow) {
    ConsultaColetiva(grade, 3, 2024, false, false, &db->conn());
    exec("DELETE FROM DECLARACAOMOV WHERE CAD_CNPJCPF = :P1", {C});
    QTemporaryDir pasta;
    auto t = loop();
    EXPECT_TRUE(t->SalvaEmDiretorio(pasta.path()));
    for (const QString &c : {CONTRIB, B}) EXPECT_TRUE(QFile::exists(pasta.filePath(c + "32024.xml"))) << c.toStdString();
    EXPECT_FALSE(QFile::exists(pasta.filePath(C + "32024.xml")));
    EXPECT_EQ(status(), QStringList({"Salvo em " + pasta.path(), "Salvo em " + pasta.path(), "Não Transmitido - Sem movimento"}));
    EXPECT_EQ(p->texts(), QStringList{"Dado(s) Gerado(s) com sucesso no diretório: " + pasta.path()});
    EXPECT_EQ(servidor.conexoes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, TransmissaoTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
INSTANTIATE_TEST_SUITE_P(Engines, TransmissaoParadaTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
