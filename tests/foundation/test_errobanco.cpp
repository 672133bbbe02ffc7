#include "relepausavel.h"
#include "testdb.h"
#include "foundation/db/query.h"
#include "foundation/support/errobanco.h"
#include "foundation/support/excecao.h"
#include "foundation/db/rotinasbd.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

using namespace testdb;

namespace {
using namespace ErroBanco;

// The error of a connection that fails to open.
EDatabaseError falhaAoAbrir(TConexao &c) {
    try {
        c.Open();
    } catch (const EDatabaseError &e) {
        return e;
    }
    ADD_FAILURE() << "the connection opened";
    return EDatabaseError(QString());
}

// The user reads the line alone; the engine's text goes with it for the log.
void confere(const EDatabaseError &e, const char *linha) {
    EXPECT_EQ(e.Message().toStdString(), linha) << e.TextoMotor.toStdString();
    EXPECT_EQ(LinhaErroBanco(e.TextoMotor), QString::fromUtf8(linha)) << e.TextoMotor.toStdString();
}
} // namespace

TEST(ErroBanco, CommonEngineTextsAreSaidWithAPortugueseLineAlone) {
    const struct { const char *motor; const char *linha; } casos[] = {
        {"Database already opened with engine instance, incompatible with current", EmUso},
        {"I/O error during \"open\" operation for file \"/d/VARDO.FDB\"\nError while trying to open file\n"
         "Device or resource busy", EmUso},
        {"I/O error during \"open\" operation for file \"/d/VARDO.FDB\"\nError while trying to open file\n"
         "No such file or directory", SemBase},
        // the denied file names the same open error: access wins over "not found"
        {"I/O error during \"open\" operation for file \"/d/VARDO.FDB\"\nError while trying to open file\n"
         "Permission denied", SemAcesso},
        {"Your user name and password are not defined. Ask your database administrator to set up a Firebird login.",
         Senha},
        // wrapped in a connection failure, the password is still the cause
        {"connection to server at \"10.0.0.5\", port 5432 failed: FATAL:  password authentication failed for user "
         "\"iss\"", Senha},
        {"Access denied for user 'iss'@'localhost' (using password: YES)", Senha},
        {"Unable to complete network request to host \"10.0.0.5\".\nFailed to establish a connection.", SemServidor},
        {"Can't connect to MySQL server on '10.0.0.5' (111)", SemServidor},
        // a server engine misses a database by name, not a file by path
        {"Unknown database 'vardo'", SemBaseServidor},
        {"Cannot open database \"VARDO\" requested by the login. The login failed.", SemBaseServidor},
    };
    for (const auto &c : casos) {
        const QString motor = QString::fromUtf8(c.motor);
        SCOPED_TRACE(c.motor);
        EXPECT_EQ(LinhaErroBanco(motor), QString::fromUtf8(c.linha));
        EXPECT_EQ(TraduzErroBanco(motor).toStdString(), c.linha);
        const EDatabaseError e = ErroBancoTraduzido(motor, 335544344);
        EXPECT_EQ(e.Message().toStdString(), c.linha);
        EXPECT_EQ(e.TextoMotor, motor);
        EXPECT_EQ(e.Code, 335544344);
        // said once, however many layers pass it on
        EXPECT_EQ(TraduzErroBanco(e.Message()), e.Message());
        EXPECT_EQ(ErroBancoTraduzido(e.Message()).TextoMotor, QString());
    }
    // Anything else is left as the engine (or the program) said it.
    for (const QString &outro : {QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_UF\""),
                                QStringLiteral("A base de dados BASE.FDB é inválida!"), QString()}) {
        EXPECT_EQ(LinhaErroBanco(outro), QString());
        EXPECT_EQ(TraduzErroBanco(outro), outro);
        EXPECT_EQ(ErroBancoTraduzido(outro).Message(), outro);
        EXPECT_EQ(ErroBancoTraduzido(outro).TextoMotor, QString());
    }
}

// The engines' real texts, not our guesses of them.
TEST(ErroBanco, RealEngineFailuresAreRecognised) {
    QTemporaryDir pasta;
    TConexao fb(QStringLiteral("fbfalta"));
    CriaConexao(fb, QStringLiteral("FireBird"), QDir(pasta.path()).filePath("VARDOFALTA.FDB"), QStringLiteral("SYSDBA"),
                QStringLiteral("masterkey"), QString());
    confere(falhaAoAbrir(fb), SemBase);

    Fresh pg(Engine::Postgres);
    TConexao semBase(QStringLiteral("pgfalta"));
    CriaConexao(semBase, QStringLiteral("PostgreSQL"), pg->Host() + ":vardo_base_que_nao_existe", pg->UserName(),
                pg->Password(), QString());
    confere(falhaAoAbrir(semBase), SemBaseServidor);

    TConexao semServidor(QStringLiteral("pgrecusa"));
    CriaConexao(semServidor, QStringLiteral("PostgreSQL"), QStringLiteral("127.0.0.1/1:vardo"), pg->UserName(),
                pg->Password(), QString());
    confere(falhaAoAbrir(semServidor), SemServidor);
}

// A save with the server gone (it stopped, the link closed) gets the
// Portuguese line, without libpq's English: whether the statement failed
// inside a transaction or its reconnection was refused.
TEST(ErroBanco, ASaveWithTheServerGoneIsSaidInPortuguese) {
    Fresh pg(Engine::Postgres);
    {
        TQuery q(&pg.conn());
        q.SetText("CREATE TABLE GRAVA (ID INTEGER)");
        q.ExecSQL();
    }
    for (const bool emTransacao : {false, true}) {
        SCOPED_TRACE(emTransacao ? "in a transaction" : "alone");
        auto rele = std::make_unique<TRelePausavel>(qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432").toInt());
        const std::unique_ptr<TConexao> t = pg.viaRele(rele->Porta());
        if (emTransacao) t->StartTransaction();
        rele.reset();   // the server is gone: the link closes, a new one is refused
        try {
            TQuery q(t.get());
            q.SetText("INSERT INTO GRAVA (ID) VALUES (1)");
            q.ExecSQL();
            ADD_FAILURE() << "saved";
        } catch (const EDatabaseError &e) {
            confere(e, SemServidor);
        }
    }
}
