// Creating the whole built-in schema on an empty database (embedded Firebird or PostgreSQL)
// through the restructuring (comparison, per-table transactions, keys and
// indexes registered in INDEXTABELA), against the bare driver running the
// same CREATE statements as one plain script in one transaction.
#include "testdb.h"
#include "rodabenchmarks.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "foundation/support/excecao.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/db/query.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The statements the restructuring makes for an empty database, in its order.
QStringList script(TConexao &c) {
    TReestruturaBase r;
    r.Prepara(&c, &dicionarioBench(), int(c.ServerType));
    QStringList s;
    for (const TTabelas &t : dicionarioBench().Tabelas()) {
        for (const QString &x : {r.MontaSqlCriar(t.NomeTabela), c.ServerType == BD_PostgreSQL
                                                                  ? QString()
                                                                  : r.MontaSQLChavePrimaria(t.NomeTabela),
                                 r.MontaSQLConstraint(t.NomeTabela)})
            if (!x.isEmpty()) s << x;
        for (int i = 0; i < t.Indices.size(); ++i) s << r.MontaSQLIndiceSecundario(t.NomeTabela, i);
    }
    return s;
}

void BM_Driver_Script(benchmark::State &st) {
    for (auto _ : st) {
        testdb::Fresh db(MotorBench());
        const QStringList sqls = script(db.conn());
        QSqlDatabase bd = db->db();
        QElapsedTimer t;
        t.start();
        bd.transaction();
        QSqlQuery q(bd);
        for (const QString &s : sqls)
            if (!q.exec(s)) throw EDatabaseError(q.lastError().text() + '\n' + s);
        if (!bd.commit()) throw EDatabaseError(bd.lastError().text());
        st.SetIterationTime(t.nsecsElapsed() / 1e9);
        st.counters["comandos"] = double(sqls.size());
    }
}

void BM_Reestruturacao(benchmark::State &st) {
    for (auto _ : st) {
        testdb::Fresh db(MotorBench());
        QElapsedTimer t;
        t.start();
        TReestruturaBase r;
        if (!r.Execute(&db.conn(), &dicionarioBench(), false, int(db->ServerType))) st.SkipWithError("reestruturação falhou");
        st.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}

} // namespace

BENCHMARK(BM_Driver_Script)->UseManualTime()->Apply(Alternadas<5>);
BENCHMARK(BM_Reestruturacao)->UseManualTime()->Apply(Alternadas<5>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RodaBenchmarks(argc, argv, {{"esquema inteiro (reestruturação / script pelo driver)", "BM_Reestruturacao", "BM_Driver_Script", 1.5}}, {}, true);
}
