// Reading 20,000 issued notes (texts, fixed CHARs, money in NUMERIC columns,
// dates) through TQuery, against the bare driver reading the same rows with
// QSqlQuery::value(i), on the benchmarks' engine.
#include "testdb.h"
#include "rodabenchmarks.h"
#include "foundation/support/excecao.h"
#include "foundation/db/query.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Both benchmarks compare their last read's row count with this number; a mismatch skips the run
// with an error.
const int Notas = Tamanho(20000, 20);
const QString Consulta = QStringLiteral("SELECT * FROM NFEMITIDA");

// Filled once by banco() and shared by both benchmarks; main hands RodaBenchmarks a lambda that
// resets it.
std::unique_ptr<testdb::Fresh> g_banco;

// The first call creates NFEMITIDA from the bench dictionary, inserts Notas rows with one prepared
// statement inside a single transaction, and commits; later calls return the same connection
// without touching the data.
TConexao &banco() {
    if (g_banco) return g_banco->conn();
    g_banco = std::make_unique<testdb::Fresh>(MotorBench());
    TConexao &c = g_banco->conn();
    testdb::criaTabelasDicionario(c, dicionarioBench(), {"NFEMITIDA"}, false);
    c.StartTransaction();
    QSqlQuery ins(c.db());
    ins.prepare(QStringLiteral(
        "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF, "
        "NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO, "
        "NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, BD_INTREF, NFE_CODIBGE, NFE_QAMANO, "
        "NFE_QAMMES, USU_CODIGO, NFE_NRLOTE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int n = 1; n <= Notas; ++n) {
        // Keeps the amounts between 100.25 and 1096.25: n = 1 gives 101.25 and n = 997 gives
        // 100.25; the ISS column takes 5% of it.
        const double v = 100.0 + n % 997 + 0.25;
        // The day 1 + n % 28 stays between 1 and 28, so every date is valid in May; the protocol
        // is "2024" plus n padded to eight digits, so n = 42 gives "202400000042".
        const QVariant vals[] = {QStringLiteral("12345678000195"), QStringLiteral("A"), n, QDate(2024, 5, 1 + n % 28), 1,
                                 QStringLiteral("98765432100"), v, v * 0.05, 0.0, 0.0, v, 0.0, v, QStringLiteral("N"),
                                 QStringLiteral("2024%1").arg(n, 8, 10, QChar('0')), n, 3550308, 2024, 5, 1, 0};
        // Binding is by position, so the array must keep the order of the 21 columns in the
        // INSERT.
        for (int k = 0; k < int(std::size(vals)); ++k) ins.bindValue(k, vals[k]);
        if (!ins.exec()) throw EDatabaseError(ins.lastError().text());
    }
    c.Commit();
    return c;
}

void BM_Driver_LeituraNotas(benchmark::State &st) {
    const QSqlDatabase bd = banco().db();
    int linhas = 0;
    // Each iteration reads the whole table; only the last iteration's count is kept for the check
    // below.
    for (auto _ : st) {
        linhas = LeituraDriver(bd, Consulta);
    }
    if (linhas != Notas) st.SkipWithError("linhas lidas não conferem");
    st.counters["linhas"] = linhas;
}

void BM_TQuery_LeituraNotas(benchmark::State &st) {
    TConexao &c = banco();
    int linhas = 0;
    for (auto _ : st) {
        // A new TQuery each iteration, so the cost of setting up and opening it is timed along
        // with the reading.
        TQuery q(&c);
        q.SetText(Consulta);
        q.Open();
        const int colunas = q.FieldCount();
        linhas = 0;
        for (; !q.Eof(); q.Next()) {
            // Every field of every row is requested and kept from being optimized away, matching
            // the driver side, which reads each value(i).
            for (int i = 0; i < colunas; ++i) benchmark::DoNotOptimize(q.Field(i));
            ++linhas;
        }
    }
    if (linhas != Notas) st.SkipWithError("linhas lidas não conferem");
    st.counters["linhas"] = linhas;
}

} // namespace

BENCHMARK(BM_Driver_LeituraNotas)->Apply(PorTempoAlternado<2>);
BENCHMARK(BM_TQuery_LeituraNotas)->Apply(PorTempoAlternado<2>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The single pair names the TQuery run against the driver run it is compared with; the lambda
    // releases the database.
    return RodaBenchmarks(argc, argv, {{"leitura de notas (TQuery / driver)", "BM_TQuery_LeituraNotas", "BM_Driver_LeituraNotas", 1.3}},
                          [] { g_banco.reset(); }, true);
}
