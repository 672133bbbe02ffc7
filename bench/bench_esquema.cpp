// Creating the whole built-in schema on an empty embedded Firebird database
// through the restructuring (comparison, per-table transactions, keys and
// indexes registered in INDEXTABELA), against the same CREATE statements run
// as one plain script in one transaction through the same driver.
#include "testdb.h"
#include "rodabenchmarks.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>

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

struct Medida {
    double total = 0;
    int vezes = 0;
    double media() const { return vezes ? total / vezes : 0; }
} g_script, g_reestrutura;

void BM_ScriptPlano(benchmark::State &st) {
    for (auto _ : st) {
        testdb::Fresh db(testdb::Engine::Firebird);
        const QStringList sqls = script(db.conn());
        QElapsedTimer t;
        t.start();
        db->StartTransaction();
        TQuery q(&db.conn());
        for (const QString &s : sqls) {
            q.SetText(s);
            q.ExecSQL();
        }
        db->Commit();
        const double s = t.nsecsElapsed() / 1e9;
        st.SetIterationTime(s);
        g_script.total += s;
        ++g_script.vezes;
        st.counters["comandos"] = double(sqls.size());
    }
}

void BM_Reestruturacao(benchmark::State &st) {
    for (auto _ : st) {
        testdb::Fresh db(testdb::Engine::Firebird);
        QElapsedTimer t;
        t.start();
        TReestruturaBase r;
        if (!r.Execute(&db.conn(), &dicionarioBench(), false, BD_FireBird)) st.SkipWithError("reestruturação falhou");
        const double s = t.nsecsElapsed() / 1e9;
        st.SetIterationTime(s);
        g_reestrutura.total += s;
        ++g_reestrutura.vezes;
    }
    if (g_script.vezes) st.counters["razao_script"] = g_reestrutura.media() / g_script.media();
}

} // namespace

BENCHMARK(BM_ScriptPlano)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Reestruturacao)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RodaBenchmarks(argc, argv);
}
