// The embedded engine's private root and the end of a process that uses it:
// a termination signal ends the process as it would any other, nothing
// committed is lost and the root goes; a root left by a process killed
// outright goes at the next start, and a live process's root stays.
#include "testdb.h"
#include "foundation/db/motorfirebird.h"
#include "foundation/support/excecao.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>

using namespace testdb;

namespace {

const char *const kModoFilho = "VARDO_TESTE_RAIZ_MODO";
const char *const kBancoFilho = "VARDO_TESTE_RAIZ_BANCO";

// This program again, running the disabled test below in the mode given.
class Filho {
public:
    explicit Filho(const QString &modo, const QString &banco = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kModoFilho, modo);
        env.insert(kBancoFilho, banco);
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=RaizFirebirdFilho.DISABLED_Atua"});
    }
    ~Filho() {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(30000);
        }
        // The run folder of a child that was killed (a normal end removes it).
        const QString pasta = valor("PASTA ");
        if (QFileInfo(pasta).fileName().startsWith("vardorun-")) QDir(pasta).removeRecursively();
    }
    // Waits (up to two minutes) until the child has written the text.
    bool espera(const QByteArray &texto) {
        QElapsedTimer relogio;
        relogio.start();
        while (!saida.contains(texto) && p.state() != QProcess::NotRunning && relogio.elapsed() < 120000) {
            p.waitForReadyRead(200);
            saida += p.readAllStandardOutput();
        }
        saida += p.readAllStandardOutput();
        return saida.contains(texto);
    }
    bool termina(int sinal, int prazoMs = 60000) {
        ::kill(p.processId(), sinal);
        const bool fim = p.waitForFinished(prazoMs);
        saida += p.readAllStandardOutput() + p.readAllStandardError();
        return fim;
    }
    // The text after the last line that starts with chave.
    QString valor(const char *chave) const {
        const qsizetype at = saida.lastIndexOf("\n" + QByteArray(chave));
        if (at < 0) return {};
        const qsizetype inicio = at + 1 + qsizetype(qstrlen(chave));
        return QString::fromLocal8Bit(saida.mid(inicio, saida.indexOf('\n', inicio) - inicio));
    }
    QProcess p;
    QByteArray saida = "\n";
};

bool existe(const QString &caminho) { return QFileInfo::exists(caminho) || QFileInfo(caminho).isSymLink(); }

} // namespace

// Run by the tests below in a process of their own. "raiz": makes the root
// and waits; "grava": rows committed one by one, each said once committed;
// "ocupado": twenty rows so, then a statement that keeps the engine busy for
// ever without looking at a shutdown (a regular expression that backtracks).
TEST(RaizFirebirdFilho, DISABLED_Atua) {
    const QByteArray modo = qgetenv(kModoFilho);
    if (modo.isEmpty()) GTEST_SKIP();
    std::printf("PASTA %s\n", QFileInfo(qEnvironmentVariable("VARDO_HOME")).path().toLocal8Bit().constData());
    std::fflush(stdout);
    TConexao c(QStringLiteral("filho"));
    const bool grava = modo == "grava" || modo == "ocupado";
    if (grava) {
        c.ServerType = BD_FireBird;
        c.ServerTypeSet = true;
        c.RemoteDatabase = qEnvironmentVariable(kBancoFilho);
        c.ReconnectTimeout = 0;
        c.Open();
    } else {
        ASSERT_TRUE(ConfiguraMotorFirebirdEmbutido());
    }
    std::printf("RAIZ %s\n", RaizMotorFirebirdPropria().toLocal8Bit().constData());
    std::fflush(stdout);
    QElapsedTimer relogio;
    relogio.start();
    for (int n = 1; relogio.elapsed() < 120000; ++n) {
        if (!grava) {
            QThread::msleep(100);
            continue;
        }
        if (modo == "ocupado" && n > 20) {
            std::printf("OCUPADO\n");
            std::fflush(stdout);
            linhas(c, "SELECT N FROM SINAL_TESTE WHERE '" + QString(27, 'a') + "b' SIMILAR TO '(a|aa|a)*'");
            FAIL() << "the statement ended";
        }
        try {
            c.StartTransaction();
            execSql(c, QStringLiteral("INSERT INTO SINAL_TESTE (N) VALUES (%1)").arg(n));
            c.Commit();
        } catch (const Exception &e) {
            std::printf("ERRO %s\n", e.Message().toLocal8Bit().constData());
            std::fflush(stdout);
            FAIL() << e.Message().toStdString();
        }
        std::printf("GRAVADA %d\n", n);
        std::fflush(stdout);
    }
}

// The process ends by the signal within a bound: the engine's orderly
// shutdown when it can, else (the engine busy in a statement that never
// looks at it, or the shutdown stuck under load) at the shutdown's bound.
TEST(RaizFirebird, ATerminationSignalEndsTheProcessKeepsWhatItCommittedAndTakesItsRoot) {
    Fresh db(Engine::Firebird);
    execSql(db.conn(), "CREATE TABLE SINAL_TESTE (N INTEGER NOT NULL PRIMARY KEY)");
    struct Caso {
        int sinal;
        const char *modo, *pronto;
    };
    for (const Caso &caso : {Caso{SIGTERM, "grava", "GRAVADA 20\n"}, Caso{SIGINT, "grava", "GRAVADA 20\n"},
                             Caso{SIGTERM, "ocupado", "OCUPADO\n"}}) {
        SCOPED_TRACE(std::string(caso.modo) + " " + std::to_string(caso.sinal));
        Filho f(QString::fromLatin1(caso.modo), db.name());
        // Saving, as a clerk does, or reading, when the signal comes.
        ASSERT_TRUE(f.espera(caso.pronto)) << f.saida.toStdString();
        const QString raiz = f.valor("RAIZ ");
        ASSERT_TRUE(raiz.contains("vardofb-") && existe(raiz + "/firebird.conf")) << f.saida.toStdString();
        if (QByteArray(caso.modo) == "ocupado") QThread::msleep(500);   // the statement well inside the engine
        // The bound is 20 s; the rest is room for a loaded machine.
        ASSERT_TRUE(f.termina(caso.sinal, 90000)) << "the process went on after the signal\n" << f.saida.toStdString();
        EXPECT_EQ(f.p.exitStatus(), QProcess::CrashExit) << f.saida.toStdString();
        EXPECT_FALSE(existe(raiz)) << raiz.toStdString();
        // Every row the child saw committed is there, and another process
        // on the file goes on: a process gone in the middle of the engine's
        // work could leave the shared lock table held for ever.
        auto contagem = std::async(std::launch::async, [&db] {
            const auto c = db.another();
            return linhas(*c, "SELECT COUNT(*) FROM SINAL_TESTE").value(0).toInt();
        });
        if (contagem.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the database file stayed locked after the process ended";
            std::_Exit(1);   // the engine cannot be left in order now
        }
        const int gravadas = f.valor("GRAVADA ").toInt(), guardadas = contagem.get();
        EXPECT_GE(guardadas, gravadas);
        EXPECT_LE(guardadas, gravadas + 1);
        execSql(db.conn(), "DELETE FROM SINAL_TESTE");
    }
}

TEST(RaizFirebird, ARootWhoseProcessWasKilledGoesAtTheNextStartAndALiveOnesStays) {
    ASSERT_TRUE(ConfiguraMotorFirebirdEmbutido());
    const QString propria = RaizMotorFirebirdPropria();
    Filho morto(QStringLiteral("raiz")), vivo(QStringLiteral("raiz"));
    ASSERT_TRUE(morto.espera("RAIZ ") && vivo.espera("RAIZ ")) << morto.saida.toStdString() << vivo.saida.toStdString();
    const QString raizMorto = morto.valor("RAIZ "), raizVivo = vivo.valor("RAIZ ");
    ASSERT_TRUE(morto.termina(SIGKILL));
    ASSERT_TRUE(existe(raizMorto + "/firebird.conf")) << "a kill leaves the root";
    const QString motor = QFileInfo(raizMorto + "/plugins").canonicalFilePath();
    ASSERT_FALSE(motor.isEmpty());

    // The next start.
    Filho proximo(QStringLiteral("raiz"));
    ASSERT_TRUE(proximo.espera("RAIZ ")) << proximo.saida.toStdString();
    EXPECT_FALSE(existe(raizMorto)) << raizMorto.toStdString();
    for (const QString &viva : {raizVivo, proximo.valor("RAIZ "), propria})
        EXPECT_TRUE(existe(viva + "/firebird.conf") && existe(viva + "/intl/libfbintl.so")) << viva.toStdString();
    // What the root's links lead to is the system engine's, never touched.
    EXPECT_TRUE(QFileInfo::exists(motor + "/libEngine12.so"));

    // The same sweep run by hand takes nothing live either.
    ApagaRaizesAbandonadas(QFileInfo(propria).path());
    for (const QString &viva : {raizVivo, propria}) EXPECT_TRUE(existe(viva + "/firebird.conf")) << viva.toStdString();

    // Until its process is gone.
    ASSERT_TRUE(vivo.termina(SIGKILL));
    ApagaRaizesAbandonadas(QFileInfo(propria).path());
    EXPECT_FALSE(existe(raizVivo));
    EXPECT_TRUE(existe(propria + "/firebird.conf"));
}
