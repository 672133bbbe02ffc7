/*
 * Tests for error logging: rows in LOGERROSISTEMA, the handler's message box, the ERROR file under
 * LOG in the temporary home, masking of registered secrets, the ExecutaAcao boundary, file-name
 * formats, the SQL trace switch, application-level exception handling and reconnection. The
 * parametrised suite runs once per engine, each with a fresh database, temporary home and scripted
 * prompt. The helpers linhas and le read the table and files back for the checks. Tests that
 * create the log table after a module already looked for it call LiberaListaTabelas so the next
 * module starts from an empty kept list.
 */
#include "apoio.h"
#include "foundation/support/sessao.h"
#include "testdb.h"
#include "foundation/support/apppaths.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/errobanco.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/logerro.h"
#include "foundation/support/prompt.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/support/segredos.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/support/tarefa.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <stdexcept>

using namespace testdb;
using apoio::ModuloConectado;
using apoio::PromptRoteiro;
using apoio::criaTabelaLog;

namespace {

// One LOGERROSISTEMA row; usuario is USU_CODIGO and modulo6 is MOD_CODIGO.
struct Linha { int id; QString erro, info, modulo, maquina; int usuario, modulo6; };

// Returns every row ordered by LES_ID, so index 0 is the first row written; an empty table gives
// an empty list.
QList<Linha> linhas(TConexao &c) {
    TQuery q(&c);
    q.SetText("SELECT * FROM LOGERROSISTEMA ORDER BY LES_ID");
    q.Open();
    QList<Linha> r;
    for (; !q.Eof(); q.Next())
        r << Linha{q.AsInteger("LES_ID"), q.AsString("LES_ERRO"), q.AsString("LES_ERROINF"), q.AsString("LES_MODULO"),
                   q.AsString("LES_MAQUINA"), q.AsInteger("USU_CODIGO"), q.AsInteger("MOD_CODIGO")};
    return r;
}

// Reads the whole file as UTF-8; a file that cannot be opened reads as an empty string, so a
// missing log fails the content checks instead of throwing.
QString le(const QString &arquivo) {
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// A fresh database, program folder and prompt; the kept table list goes after.
class LogErroTest : public ::testing::TestWithParam<Engine> {
protected:
    // TearDown runs before the members are destroyed, so the kept table list is released while the
    // fresh database still exists.
    void TearDown() override { LiberaListaTabelas(); }
    Fresh db{GetParam()};
    TempHome home;
    PromptRoteiro pr;
};

// A 300-character message is stored cut to 250 while the 2000-character detail is stored whole;
// ids start at 1, and an empty detail is stored as an empty string.
TEST_P(LogErroTest, RowIsCutTo250AndDetailKeptWhole) {
    criaTabelaLog(db.conn());
    ModuloConectado mc(db.conn());
    SessaoPrograma().CodUsuario = 7;
    const QString longa = QString(300, 'x');
    const QString detalhe = QString(2000, 'd');
    mc.m.GravaLogErroSistema(nullptr, longa, detalhe);
    mc.m.GravaLogErroSistema(nullptr, "segunda", QString());
    // The session's user code is global, so it is put back to 0 for the tests that follow.
    SessaoPrograma().CodUsuario = 0;

    const auto r = linhas(db.conn());
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].id, 1);
    EXPECT_EQ(r[1].id, 2);
    EXPECT_EQ(r[0].erro, QString(250, 'x'));
    EXPECT_EQ(r[0].info, detalhe);
    EXPECT_EQ(r[1].info, "");
    EXPECT_EQ(r[0].usuario, 7);
    EXPECT_EQ(r[0].modulo6, 6);
    EXPECT_EQ(r[0].modulo, AppPaths::executableName() + "/" + VARDO_VERSION);
    EXPECT_TRUE(r[0].maquina.contains('/'));
}

TEST_P(LogErroTest, TheHandlerShowsRecordsAndWritesTheFile) {
    criaTabelaLog(db.conn());
    ModuloConectado mc(db.conn());
    mc.m.SetFGeraLogErro(true);
    // The EDatabaseError is shown once as an error; the EAbort below adds no box, row or file
    // line.
    mc.m.ApplicationEvents1Exception(EDatabaseError("violação de chave"));
    mc.m.ApplicationEvents1Exception(EAbort());   // silent: nothing at all

    ASSERT_EQ(pr.p->shown.size(), 1);
    EXPECT_EQ(pr.p->shown[0].kind, "error");
    EXPECT_EQ(pr.p->last(), "violação de chave");
    const auto r = linhas(db.conn());
    ASSERT_EQ(r.size(), 1);
    // The row text is "Exception <class> \r\n<message>#<message>", and the detail holds the
    // callers list.
    EXPECT_EQ(r[0].erro, "Exception EDatabaseError \r\nviolação de chave#violação de chave");
    EXPECT_TRUE(r[0].info.startsWith("List of callers:\r\n")) << r[0].info.toStdString();
    EXPECT_GT(r[0].info.count("\r\n"), 1);

    const QString arquivo = mc.m.ArquivoLogErro();
    // The file name is ERROR plus the 15-digit stamp checked in FileNamesAndLineFormat.
    EXPECT_TRUE(QRegularExpression("/LOG/ERROR\\d{15}\\.log$").match(arquivo).hasMatch()) << arquivo.toStdString();
    const QString texto = le(arquivo);
    // The file line is date and time, program, host/machine, user code 0 and the message,
    // separated by " : " and ending in CRLF.
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d : [^:]+ : [^ ]+/[^ ]+ : 0 : "
                                   "violação de chave\r\n$")
                    .match(texto)
                    .hasMatch())
        << texto.toStdString();
}

// A database error the user reads in Portuguese keeps the engine's own
// words for support: in the row's detail (from the handler and from a
// caller that records it without a detail) and on the error file's line.
TEST_P(LogErroTest, TheEnginesOwnWordsGoToTheLogAndNotToTheUser) {
    criaTabelaLog(db.conn());
    ModuloConectado mc(db.conn());
    mc.m.SetFGeraLogErro(true);
    const QString motor = "server closed the connection unexpectedly\n\tThis probably means the server terminated "
                          "abnormally";
    // The translated error carries the user-facing text; the engine's original words must still
    // reach the row detail and the file.
    const EDatabaseError erro = ErroBancoTraduzido(motor);
    mc.m.ApplicationEvents1Exception(erro);
    mc.m.GravaLogErroSistema(&erro, "Error INTREF-1 ");

    const QString linha = QString::fromUtf8(ErroBanco::SemServidor);
    EXPECT_EQ(pr.p->texts(), QStringList{linha});
    const auto r = linhas(db.conn());
    ASSERT_EQ(r.size(), 2);
    // left(TamanhoErro) mirrors the cut applied to the row's text.
    EXPECT_EQ(r[0].erro, ("Exception EDatabaseError \r\n" + linha + '#' + linha).left(LogErro::TamanhoErro));
    // A caller passing its own text gets "text#message" in the row.
    EXPECT_EQ(r[1].erro, "Error INTREF-1 #" + linha);
    for (const Linha &l : r) EXPECT_TRUE(l.info.startsWith(motor + "\r\nList of callers:\r\n")) << l.info.toStdString();
    const QString arquivo = le(mc.m.ArquivoLogErro());
    // In the file line, the engine's "\n\t" between the two sentences becomes a single space after
    // " # ".
    EXPECT_TRUE(arquivo.endsWith(" : 0 : " + linha + " # server closed the connection unexpectedly This probably "
                                 "means the server terminated abnormally\r\n"))
        << arquivo.toStdString();
}

TEST_P(LogErroTest, NoRowBeforeConnectingOrWithoutTheTable) {
    {
        // With no log table, writing a row and the reconnect hook must both complete without
        // throwing.
        ModuloConectado sem(db.conn());   // no table yet
        sem.m.GravaLogErroSistema(nullptr, "sem tabela");
        sem.m.sdbConexaoAfterReconnect(&sem.m.sdbConexao);
        LiberaListaTabelas();
    }
    criaTabelaLog(db.conn());
    ModuloConectado mc(db.conn());
    // While FConectado is false, the handler still shows the message and writes the file (creating
    // LOG), but writes no row.
    mc.m.FConectado = false;   // the dialog is still open
    mc.m.SetFGeraLogErro(true);
    mc.m.ApplicationEvents1Exception(Exception("antes de conectar"));
    EXPECT_TRUE(linhas(db.conn()).isEmpty());
    EXPECT_EQ(pr.p->last(), "antes de conectar");
    EXPECT_TRUE(le(mc.m.ArquivoLogErro()).contains(" : antes de conectar\r\n"));
    EXPECT_TRUE(QDir(home.path()).exists("LOG"));

    mc.m.FConectado = true;
    // Once connected, the reconnect hook records a fixed row with an empty detail.
    mc.m.sdbConexaoAfterReconnect(&mc.m.sdbConexao);
    const auto r = linhas(db.conn());
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].erro, "Sistema perdeu conexão e reconectou ");
    EXPECT_EQ(r[0].info, "");
}

// A row that can't be written goes to the error file: no loop, no second box.
TEST_P(LogErroTest, AFailingInsertFallsBackToTheFile) {
    // Without LES_ERRO the insert fails; the handler must not throw or show a second box, and
    // writes one file line instead.
    criaTabelaLog(db.conn(), false);   // no LES_ERRO column
    ModuloConectado mc(db.conn());
    EXPECT_NO_THROW(mc.m.ApplicationEvents1Exception(Exception("original")));
    EXPECT_EQ(pr.p->shown.size(), 1);
    const QStringList arquivos = QDir(QDir(home.path()).filePath("LOG")).entryList({"ERROR*.log"});
    ASSERT_EQ(arquivos.size(), 1);
    const QString texto = le(QDir(QDir(home.path()).filePath("LOG")).filePath(arquivos[0]));
    EXPECT_TRUE(texto.contains("Exception Exception \r\noriginal#original")) << texto.toStdString();
    // Exactly two CRLFs prove the failed insert added no extra entry to the file.
    EXPECT_EQ(texto.count("\r\n"), 2);   // the message's own line break and the line's end
}

TEST_P(LogErroTest, SecretsNeverReachTheRowOrTheFile) {
    criaTabelaLog(db.conn());
    ModuloConectado mc(db.conn());
    mc.m.SetFGeraLogErro(true);
    // A registered secret is replaced by **** in the row and never appears in the file.
    Segredos::Registra("SenhaDoBanco#1");
    mc.m.ApplicationEvents1Exception(EDatabaseError("login falhou para SenhaDoBanco#1"));
    const auto r = linhas(db.conn());
    ASSERT_EQ(r.size(), 1);
    EXPECT_FALSE(r[0].erro.contains("SenhaDoBanco#1"));
    EXPECT_TRUE(r[0].erro.contains("login falhou para ****"));
    EXPECT_FALSE(le(mc.m.ArquivoLogErro()).contains("SenhaDoBanco#1"));
}

// The windows' action boundary: a silent abort ends the action quietly; any
// other exception (ours, the library's, not even an exception class) is shown,
// recorded in the table and written to the file, and goes no further.
TEST_P(LogErroTest, TheActionBoundaryRecordsWhatItCatchesAndLetsNothingThrough) {
    criaTabelaLog(db.conn());
    ModuloConectado mc(db.conn());
    mc.m.SetFGeraLogErro(true);

    // ExecutaAcao returns true only when the action completes; an Abort returns false with nothing
    // shown or recorded.
    EXPECT_TRUE(ExecutaAcao([] {}));
    EXPECT_FALSE(ExecutaAcao([] { Abort(); }));
    EXPECT_TRUE(pr.p->shown.isEmpty());
    EXPECT_TRUE(linhas(db.conn()).isEmpty());

    EXPECT_FALSE(ExecutaAcao([] { throw EDatabaseError("tabela travada"); }));
    EXPECT_FALSE(ExecutaAcao([] { throw std::out_of_range("índice fora"); }));
    // A thrown non-exception value is shown and recorded as "Erro desconhecido".
    EXPECT_FALSE(ExecutaAcao([] { throw 42; }));

    // Work the user cancelled is no error: told as information, not recorded;
    // so is work stopped by its token's cancel between its steps.
    EXPECT_FALSE(ExecutaAcao([] { throw ETarefaCancelada(MsgLeituraCancelada); }));
    // Confere after Cancela ends the action as a cancellation, told to the user as information and
    // not recorded.
    EXPECT_FALSE(ExecutaAcao([] {
        TCancelamento t;
        t.Cancela();
        t.Confere();
    }));

    EXPECT_EQ(pr.p->texts(), QStringList({"tabela travada", "índice fora", "Erro desconhecido", MsgLeituraCancelada,
                                          "Operação cancelada pelo usuário."}));
    // Three errors are shown as errors and recorded as three rows; the two cancellations are
    // information only.
    EXPECT_EQ(pr.conta("error"), 3);
    EXPECT_EQ(pr.conta("information"), 2);
    const auto r = linhas(db.conn());
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].erro, "Exception EDatabaseError \r\ntabela travada#tabela travada");
    EXPECT_TRUE(r[1].erro.endsWith("#índice fora")) << r[1].erro.toStdString();
    EXPECT_TRUE(r[0].info.startsWith("List of callers:\r\n"));
    const QString arquivo = le(mc.m.ArquivoLogErro());
    for (const char *m : {" : tabela travada\r\n", " : índice fora\r\n", " : Erro desconhecido\r\n"})
        EXPECT_TRUE(arquivo.contains(QString::fromUtf8(m))) << m;
}

// One instance per engine, named by engineName so results read per engine.
INSTANTIATE_TEST_SUITE_P(Engines, LogErroTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

TEST(LogErro, FileNamesAndLineFormat) {
    TempHome home;
    const QDateTime t(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
    // The stamp is two-digit year, month, day, hour, minute, second and three-digit milliseconds:
    // 24 03 05 07 08 09 012.
    EXPECT_EQ(LogErro::Carimbo(t), "240305070809012");
    EXPECT_EQ(LogErro::ArquivoErro(t), QDir(home.path()).filePath("LOG/ERROR240305070809012.log"));
    EXPECT_EQ(LogErro::ArquivoSQL(t), QDir(home.path()).filePath("LOG/SQL240305070809012.log"));
    EXPECT_EQ(LogErro::LinhaArquivo(t, "vardomensal", "10.0.0.2/pc", 3, "falhou"),
              "05/03/2024 07:08:09 : vardomensal : 10.0.0.2/pc : 3 : falhou");
}

TEST(LogErro, SqlTraceSwitchNamesItsFile) {
    TempHome home;
    TdmTemplateConexao m{QStringList{"vardomensal"}};
    // The module's switch turns the global SqlTrace on and off, and names the trace file LOG/SQL
    // plus the stamp.
    m.SetFGeraLogSQl(true);
    EXPECT_TRUE(SqlTrace::active());
    EXPECT_TRUE(QRegularExpression("/LOG/SQL\\d{15}\\.log$").match(SqlTrace::file()).hasMatch());
    m.SetFGeraLogSQl(false);
    EXPECT_FALSE(SqlTrace::active());
}

// What the application object does with an exception that left an event handler.
TEST(LogErro, UnhandledExceptionsGoToTheModuleOrAMessage) {
    PromptRoteiro pr;
    // With no module, TrataExcecao only shows the message, and a user cancel is shown as
    // information.
    TAplicacao::TrataExcecao(std::runtime_error("sem módulo"));
    EXPECT_EQ(pr.p->last(), "sem módulo");
    TAplicacao::TrataExcecao(ETarefaCancelada());   // the user's own cancel is no error
    EXPECT_EQ(pr.p->shown.last().kind, "information");
    TempHome home;
    TdmTemplateConexao m{QStringList{"vardomensal"}};
    m.SetFGeraLogErro(true);
    TAplicacao::TrataExcecao(Exception("com módulo"));
    TAplicacao::TrataExcecao(EAbort());
    // Three boxes: "sem módulo", the cancel and "com módulo"; EAbort adds none.
    EXPECT_EQ(pr.p->shown.size(), 3);
    EXPECT_TRUE(le(m.ArquivoLogErro()).contains(" : com módulo\r\n"));
}

// A server that drops the connection: outside a transaction the statement is
// retried on a new connection and the reconnection is recorded; inside one it
// fails (the transaction's work is gone) with a clear error.
TEST(LogErro, LostConnectionReconnectsRetriesOutsideATransactionAndIsRecorded) {
    // PostgreSQL only, since the connection is dropped with pg_terminate_backend.
    Fresh db(Engine::Postgres);
    TempHome home;
    PromptRoteiro pr;
    criaTabelaLog(db.conn());
    EXPECT_EQ(TdmTemplateConexao(QStringList{"vardomensal"}).sdbConexao.ReconnectTimeout, 1000);
    ModuloConectado mc(db.conn());
    // The fixture's clone took the test connection's (empty) hook; the module's own is the one under test.
    mc.m.sdbConexao.AfterReconnect = [&](TConexao *c) { mc.m.sdbConexaoAfterReconnect(c); };
    // Reads the module connection's backend pid and terminates it from the test connection, so the
    // next statement on the module finds the connection gone.
    auto derruba = [&] {
        TQuery pid(&mc.m.sdbConexao);
        pid.SetText("SELECT pg_backend_pid() AS PID");
        pid.Open();
        TQuery kill(&db.conn());
        kill.SetText("SELECT pg_terminate_backend(:PID)");
        kill.ParamByName("PID", pid.AsInteger("PID"));
        kill.Open();
    };

    derruba();
    TQuery q(&mc.m.sdbConexao);
    q.SetText("SELECT 7 AS N");
    // Outside a transaction the statement is retried on a new connection, returns 7 and leaves one
    // reconnection row.
    ASSERT_NO_THROW(q.Open());
    EXPECT_EQ(q.AsInteger("N"), 7);
    auto r = linhas(db.conn());
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].erro, "Sistema perdeu conexão e reconectou ");

    // Inside a transaction the dropped connection makes Open throw, and no second reconnection row
    // is written.
    mc.m.sdbConexao.StartTransaction();
    derruba();
    q.SetText("SELECT 8 AS N");
    EXPECT_THROW(q.Open(), EDatabaseError);
    EXPECT_EQ(linhas(db.conn()).size(), 1);
    // Closes the module's connection and releases the kept table list before the database goes
    // away.
    mc.m.sdbConexao.Close();
    LiberaListaTabelas();
}
