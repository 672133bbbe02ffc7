// A cancel never holds the thread that waits: when the database server or
// the link to it stops answering, the engine's cancel (a round trip to that
// server) blocks, and the wait must still end after its grace.
#include "relepausavel.h"
#include "testdb.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/support/excecao.h"
#include "foundation/support/tarefa.h"
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace testdb;

// A token's cancel returns at once and the wait reads the cancel at once,
// even while an action the work put in reach has not returned.
TEST(Cancelamento, AnActionThatBlocksHoldsNeitherTheCancelNorTheWait) {
    TCancelamento token;
    std::atomic<bool> solta{false}, rodou{false};
    TTrabalhador t;
    std::future<void> futuro;
    // The action lets go in the end: a cancel it holds then fails on the
    // clock instead of hanging the run.
    std::thread guarda([&] {
        for (int i = 0; i < 400 && !solta; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        solta = true;
    });
    {
        auto alcance = token.Alcanca([&] {
            rodou = true;
            while (!solta) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        futuro = t.Executa([&] {
            while (!token.Cancelado()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        QElapsedTimer relogio;
        relogio.start();
        token.Cancela();
        EXPECT_LT(relogio.elapsed(), 2000);
        TEspera espera;
        espera.Cancelamento = &token;
        EXPECT_EQ(t.Aguarda(futuro, espera), TFimEspera::Cancelada);
        EXPECT_LT(relogio.elapsed(), 10000);
        for (int i = 0; i < 400 && !rodou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(rodou);
        solta = true;   // the reach ends once the running action returns
    }
    guarda.join();
}

// A report read on PostgreSQL through a link that stops forwarding: the
// statement waits for a reply that never comes, and so does the engine's
// cancel. Cancelar still ends the wait after its grace, with the read
// cancelled, and the program goes on.
TEST(Cancelamento, CancelarEndsAReadWhoseServerStoppedAnswering) {
    if (!available(Engine::Postgres) && !qEnvironmentVariableIsSet("CI")) GTEST_SKIP() << "sem PostgreSQL";
    Fresh db(Engine::Postgres);
    execSql(db.conn(), "CREATE TABLE TL (ID INTEGER, V VARCHAR(20))");
    execSql(db.conn(), "INSERT INTO TL VALUES (1, 'um')");
    TRelePausavel rele(qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432").toInt());
    TConexao viaRele(QStringLiteral("viarele"));
    db.conn().CloneTo(viaRele);
    viaRele.RemoteDatabase = QStringLiteral("127.0.0.1/%1:%2").arg(rele.Porta()).arg(db.name());
    viaRele.Open();
    // Whatever happens, the relay lets go in the end: a wait held by the
    // cancel then fails on the clock instead of hanging the run.
    std::atomic<bool> fim{false};
    std::thread guarda([&] {
        for (int i = 0; i < 1200 && !fim; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rele.Solta();
    });
    QElapsedTimer relogio;
    QString desfecho;
    {
        TLeituraCancelavel escopo;
        EXPECT_EQ(LeituraProtegida(viaRele, "SELECT V FROM TL").Linhas.value(0).value(0).toString(), "um");
        rele.Para();
        QTimer::singleShot(300, [&] {
            relogio.start();
            escopo.Cancela();
        });
        try {
            LeituraProtegida(viaRele, "SELECT V FROM TL");
            desfecho = "lida";
        } catch (const ETarefaCancelada &) {
            desfecho = "cancelada";
        } catch (const Exception &e) {
            desfecho = e.Message();
        }
    }
    const qint64 ms = relogio.elapsed();
    fim = true;
    guarda.join();
    EXPECT_EQ(desfecho, "cancelada");
    // The grace is 3 s; room for a loaded machine, far below the guard's 60 s.
    EXPECT_LT(ms, 20000);
    // The program's own connection goes on.
    EXPECT_EQ(linhas(db.conn(), "SELECT COUNT(*) FROM TL"), QStringList{"1"});
}
