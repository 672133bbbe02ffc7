#include "foundation/db/query.h"
#include "foundation/sinalencerramento.h"
#include "testdb.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

// A termination signal reaches the program's event loop instead of shutting
// the embedded engine down under it: the database still answers afterwards.
TEST(SinalEncerramento, TerminationSignalEndsTheProgramNotTheEngine) {
    testdb::Fresh db(testdb::Engine::Firebird);
    TQuery q(&db.conn());
    q.SetText("SELECT 1 FROM RDB$DATABASE");
    q.Open();

    int pedidos = 0;
    InstalaEncerramentoPorSinal([&] { ++pedidos; });
    raise(SIGTERM);
    QElapsedTimer t;
    t.start();
    while (pedidos == 0 && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    InstalaEncerramentoPorSinal([] {});
    EXPECT_EQ(pedidos, 1);

    q.Close();
    q.SetText("SELECT 2 FROM RDB$DATABASE");
    q.Open();
    EXPECT_EQ(q.Field(0).toInt(), 2);
}
