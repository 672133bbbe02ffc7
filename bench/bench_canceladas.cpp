// Cancelling a range of 10,000 note numbers the way the range dialog does
// (checks, one transaction, the recorded and issued numbers read once, one
// prepared INSERT per number), against the same rows written with bare
// prepared INSERTs in one transaction. VARDO_BENCH_NOTAS sets another size.
#include "testdb.h"
#include "bancobench.h"
#include "rodabenchmarks.h"
#include "documents/nfanuladasregras.h"
#include "foundation/db/conexao.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/support/excecao.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <cstdio>

namespace {

// VARDO_BENCH_NOTAS overrides the size; a non-numeric value reads as 0.
const int Notas = qEnvironmentVariableIsSet("VARDO_BENCH_NOTAS") ? qEnvironmentVariableIntValue("VARDO_BENCH_NOTAS")
                                                                  : Tamanho(10000, 20);
const QString Contrib = QStringLiteral("11222333000181");
const QString Serie = QStringLiteral("A");
const QDate Data(2026, 3, 9);
const QString Observacao = QStringLiteral("Talão extraviado");

std::unique_ptr<testdb::Fresh> g_banco;
// Any failed run sets this, which makes main return 1 whatever RodaBenchmarks returned.
bool g_falhou = false;

// The database is made on first use; the taxpayer and user 1 it adds are the ones each cancelled
// number refers to.
TConexao &banco() {
    if (!g_banco) {
        g_banco = BancoReestruturado();
        TConexao &c = g_banco->conn();
        testdb::execSql(c, "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                           " VALUES ('" + Contrib + "', 'EMC', 'ACME SERVICOS', 4106902, 'CURITIBA')");
        testdb::execSql(c, "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL)"
                           " VALUES (1, 'BENCH', 'BENCH', 'x', 'S', 0, '')");
    }
    return g_banco->conn();
}

// A run counts only if NFANULADA holds exactly Notas rows, one for each number cancelled.
bool confere(benchmark::State &st, TConexao &c) {
    if (ContaLinhas(c, "NFANULADA") == Notas) return true;
    st.SkipWithError("linhas gravadas não conferem");
    g_falhou = true;
    return false;
}


void BM_CancelaIntervalo(benchmark::State &st) {
    TConexao &c = banco();
    // The range runs from number "1" to Notas as text, so every run cancels the same numbers
    // 1..Notas.
    const TIntervaloNotas i{Contrib, Serie, QStringLiteral("1"), QString::number(Notas), Data, false, Observacao, 1};
    for (auto _ : st) {
        // Emptied before the timer starts, so each run inserts into an empty table.
        EsvaziaTabela(c, "NFANULADA");
        QElapsedTimer relogio;
        relogio.start();
        try {
            // A true result from VerificaIntervalo is taken as a refusal and fails the run.
            if (VerificaIntervalo(i)) throw Exception(QStringLiteral("intervalo recusado"));
            // The progress callback does nothing, so reporting costs no time.
            CancelaIntervaloNotas(i, &c, [](qlonglong) {});
        } catch (const std::exception &) {
            st.SkipWithError("o cancelamento do intervalo falhou");
            g_falhou = true;
            break;
        }
        // The time is read before confere, so the row count is not timed.
        const double s = relogio.nsecsElapsed() * 1e-9;
        if (!confere(st, c)) break;
        st.SetIterationTime(s);
    }
    st.counters["notas"] = Notas;
}

void BM_InsertsPreparados(benchmark::State &st) {
    TConexao &c = banco();
    for (auto _ : st) {
        EsvaziaTabela(c, "NFANULADA");
        QElapsedTimer relogio;
        relogio.start();
        c.StartTransaction();
        QSqlQuery q(c.db());
        q.prepare(QStringLiteral(
            "INSERT INTO NFANULADA (CAD_CNPJCPF, USU_CODIGO, NFA_SERIE, NFA_NUMERONF, NFA_TIPOANULACAO, NFA_DTANULACAO, "
            "NFA_OBSERVACAO, PTL_PROTOCOLORECEB, BD_INTREF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The fixed values are built once outside the loop; the date goes in as a QDateTime at
        // midnight.
        const QVariant contrib(Contrib), serie(Serie), tipo(QStringLiteral("CANCELADA")), data(QDateTime(Data, QTime())),
            obs(Observacao), protocolo(QStringLiteral(" "));
        bool ok = true;
        // The loop stops at the first failed INSERT.
        for (int n = 1; n <= Notas && ok; ++n) {
            q.bindValue(0, contrib);
            q.bindValue(1, 1);
            q.bindValue(2, serie);
            q.bindValue(3, n);
            q.bindValue(4, tipo);
            q.bindValue(5, data);
            q.bindValue(6, obs);
            q.bindValue(7, protocolo);
            q.bindValue(8, 0);
            ok = q.exec();
        }
        // Releases the statement's result before the commit.
        q.finish();
        c.Commit();
        const double s = relogio.nsecsElapsed() * 1e-9;
        if (!ok) {
            st.SkipWithError("INSERT falhou");
            g_falhou = true;
            break;
        }
        if (!confere(st, c)) break;
        st.SetIterationTime(s);
    }
    st.counters["notas"] = Notas;
}

} // namespace

// Both sides take turns, so a slow spell of the disk falls on both.
BENCHMARK(BM_InsertsPreparados)->UseManualTime()->Apply(Alternadas<3>);
BENCHMARK(BM_CancelaIntervalo)->UseManualTime()->Apply(Alternadas<3>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Returns 1 when any run failed, else RodaBenchmarks' result; the teardown drops the database.
    const int r = RodaBenchmarks(argc, argv,
                                 {{"cancelamento de intervalo (regra / INSERTs do driver)", "BM_CancelaIntervalo",
                                   "BM_InsertsPreparados", 2.0}},
                                 [] { g_banco.reset(); }, true);
    return g_falhou ? 1 : r;
}
