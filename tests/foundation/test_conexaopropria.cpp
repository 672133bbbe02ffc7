// A worker's own connection: opened on the worker, in reach of the job's
// cancel token, closed on the worker, and kept by a worker given up.
#include "relepausavel.h"
#include "testdb.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/tarefa.h"
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace testdb;

namespace {
// Far longer than any test: it ends only when the engine cancels it.
const QString kSemFim = QStringLiteral("WITH RECURSIVE R (I) AS (SELECT 0 * COUNT(*) FROM TP UNION ALL "
                                       "SELECT I + 1 FROM R WHERE I < 1000) SELECT COUNT(*) AS X FROM R A, R B, R C, R D");

// A fresh database with the one-row table kSemFim reads.
std::unique_ptr<Fresh> baseComTP(Engine e) {
    auto db = std::make_unique<Fresh>(e);
    execSql(db->conn(), "CREATE TABLE TP (ID INTEGER)");
    execSql(db->conn(), "INSERT INTO TP VALUES (1)");
    return db;
}
} // namespace

// A lost connection opened again is another connection to the engine, with
// another cancel key: the job's cancel still stops the statement it runs,
// in the engine, well before the wait would give the worker up.
TEST(ConexaoPropria, ACancelReachesTheStatementAlsoAfterAReconnect) {
    for (Engine e : engines()) {
        SCOPED_TRACE(engineName(e).toStdString());
        const auto base = baseComTP(e);
        Fresh &db = *base;
        auto token = std::make_shared<TCancelamento>();
        auto propria = std::make_shared<TConexaoPropria>(db.conn(), token);
        const auto trabalhador = TConexaoPropria::Trabalhador(propria);
        std::atomic<bool> rodando{false};
        auto futuro = trabalhador->Executa([p = propria.get(), &rodando] {
            TConexao &c = p->Conexao();
            c.ReconnectTimeout = 0;
            c.Reconnect();
            rodando = true;
            TQuery q(&c);
            q.SetText(kSemFim);
            q.Open();
        });
        std::thread cancela([&] {
            for (int i = 0; i < 2000 && !rodando; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            token->Cancela();
        });
        TEspera espera;
        espera.Cancelamento = token.get();
        espera.GracaMs = 30000;
        EXPECT_EQ(trabalhador->Aguarda(futuro, espera), TFimEspera::Cancelada);
        cancela.join();
        ASSERT_FALSE(trabalhador->Abandonado()) << "the engine never got the cancel";
        EXPECT_THROW(futuro.get(), EDatabaseError);
    }
}

// A report read cancelled while the engine runs it: the cancel reaches the
// connection the statement runs on (on PostgreSQL the reading role's, not
// the worker's own), so the engine itself shows nothing of it running once
// the read is over, rather than a statement given up and left to run.
TEST(ConexaoPropria, ACancelledReportReadLeavesNothingRunningInTheEngine) {
    for (Engine e : engines()) {
        SCOPED_TRACE(engineName(e).toStdString());
        const auto base = baseComTP(e);
        Fresh &db = *base;
        const auto outra = db.another();
        const QString rodando =
            e == Engine::Postgres
                ? "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND state = 'active' "
                  "AND backend_type = 'client backend' AND pid <> pg_backend_pid()"
                : "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION";
        {
            TLeituraCancelavel escopo;
            std::thread cancela([&escopo] {
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                escopo.Cancela();
            });
            EXPECT_THROW(LeituraProtegida(db.conn(), kSemFim), ETarefaCancelada);
            cancela.join();
        }
        EXPECT_EQ(linhas(*outra, rodando), QStringList{"0"});
    }
}

// A worker given up while its statement waits on a link that stopped
// forwarding keeps its connection when the caller lets go of everything:
// once the link moves again the statement ends there, on the very
// connection it began on, which then closes on that worker. The worker made
// next opens a connection of its own meanwhile.
TEST(ConexaoPropria, AWorkerGivenUpKeepsItsConnectionAndTheNextOpensAFreshOne) {
    if (!available(Engine::Postgres) && !qEnvironmentVariableIsSet("CI")) GTEST_SKIP() << "sem PostgreSQL";
    Fresh db(Engine::Postgres);
    TRelePausavel rele(qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432").toInt());
    TConexao viaRele(QStringLiteral("viarele"));
    db.conn().CloneTo(viaRele);
    viaRele.RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(rele.Porta()).arg(db.name());
    // Whatever happens, the relay lets go in the end: a wait held by it
    // then fails on the clock instead of hanging the run.
    std::atomic<bool> fim{false};
    std::thread guarda([&] {
        for (int i = 0; i < 1200 && !fim; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rele.Solta();
    });
    const auto pid = [](TConexao &c) { return linhas(c, "SELECT pg_backend_pid()").value(0); };
    const auto aguarda = [](TTrabalhador &t, std::future<QString> &f, TCancelamento *token) {
        TEspera espera;
        espera.Cancelamento = token;
        espera.GracaMs = 500;
        return t.Aguarda(f, espera);
    };

    auto token = std::make_shared<TCancelamento>();
    auto propria = std::make_shared<TConexaoPropria>(viaRele, token);
    const std::weak_ptr<TConexaoPropria> vigia = propria;
    auto trabalhador = TConexaoPropria::Trabalhador(propria);
    // The job holds no reference of its own: the worker's is the one.
    auto antes = trabalhador->Executa([p = propria.get(), pid] { return pid(p->Conexao()); });
    ASSERT_EQ(aguarda(*trabalhador, antes, token.get()), TFimEspera::Pronta);
    const QString primeiro = antes.get();
    ASSERT_FALSE(primeiro.isEmpty());

    rele.Para();
    auto parada = trabalhador->Executa([p = propria.get(), pid] { return pid(p->Conexao()); });
    std::thread cancela([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        token->Cancela();   // its round trip waits on the stalled link too
    });
    EXPECT_EQ(aguarda(*trabalhador, parada, token.get()), TFimEspera::Cancelada);
    cancela.join();
    ASSERT_TRUE(trabalhador->Abandonado());
    trabalhador.reset();
    propria.reset();
    EXPECT_FALSE(vigia.expired()) << "the connection went with the caller";

    auto outroToken = std::make_shared<TCancelamento>();
    auto nova = std::make_shared<TConexaoPropria>(db.conn(), outroToken);
    const auto outro = TConexaoPropria::Trabalhador(nova);
    auto depois = outro->Executa([p = nova.get(), pid] { return pid(p->Conexao()); });
    ASSERT_EQ(aguarda(*outro, depois, outroToken.get()), TFimEspera::Pronta);
    EXPECT_NE(depois.get(), primeiro);

    rele.Retoma();
    ASSERT_EQ(parada.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(parada.get(), primeiro);
    QElapsedTimer relogio;
    relogio.start();
    while (!vigia.expired() && relogio.elapsed() < 30000) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(vigia.expired()) << "the worker given up never closed its connection";
    fim = true;
    guarda.join();
}
