// Building the declaration packet of a busy month (5,000 issued notes of 5
// items, 1,000 received notes of 3 items) against the bare driver reading
// the same rows, only the columns the packet takes, with QSqlQuery::value(i).
#include "exchange/leitorpacote.h"
#include "exchange/pacote.h"
#include "exchange/tabelasteste.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/db/query.h"
#include "testdb.h"
#include "rodabenchmarks.h"
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Each emitted note gets 5 items and each received note 3, so the full size holds 5,000 + 25,000 +
// 1,000 + 3,000 = 34,000 rows.
const int NotasEmitidas = Tamanho(5000, 10), NotasRecebidas = Tamanho(1000, 5);
// The one list drives table creation, the driver's queries, the tables loaded into the packet and
// the names passed to GeraPacoteRequisicao, so all of them see the same tables in the same order.
const QStringList kTabelas = {"NFEMITIDA", "NFEMITIDAITENS", "NFRECEBIDA", "NFRECEBIDAITENS"};

// Released at the end of main: a database left to static destruction would
// close after the application object and crash the exit.
std::unique_ptr<testdb::Fresh> db;

// The first call creates the four tables and fills them inside a single transaction; later calls
// return the filled database unchanged.
testdb::Fresh &banco() {
    if (db) return *db;
    db = std::make_unique<testdb::Fresh>(MotorBench());
    TConexao &c = db->conn();
    criaTabelasTeste(c, kTabelas);
    c.StartTransaction();
    TQuery n(&c), i(&c);
    // The same placeholder appears more than once: :N fills both the note number and BD_INTREF,
    // and :V fills all three value columns.
    n.SetText("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF, "
              "NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO, "
              "NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, BD_INTREF, NFE_CODIBGE, NFE_QAMANO, NFE_QAMMES, USU_CODIGO) "
              "VALUES ('12345678000195', 'A', :N, :D, 1, '98765432100', :V, :I, 0, 0, :V, 0, :V, 'N', :N, 3550308, 2024, 5, 1)");
    i.SetText("INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ, "
              "NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO) "
              "VALUES ('12345678000195', 'A', :N, '1.01', :S, 'Desenvolvimento de sistemas & suporte', 5, :I, :V, '6201-5', 0)");
    // For k = 1, v = 101.25: the note is worth 506.25 with 25.3125 of ISS, and each of its five
    // items is worth 101.25 with 5.0625 of ISS, so the items add up to the note.
    for (int k = 1; k <= NotasEmitidas; ++k) {
        const double v = 100.0 + k % 997 + 0.25;
        n.ParamByName("N", k);
        n.ParamByName("D", QDate(2024, 5, 1 + k % 28));
        n.ParamByName("V", v * 5);
        n.ParamByName("I", v * 0.25);
        n.ExecSQL();
        // NEI_CODSEQ starts again at 1 for each note, so (note, seq) pairs are unique.
        for (int s = 1; s <= 5; ++s) {
            i.ParamByName("N", k);
            i.ParamByName("S", s);
            i.ParamByName("I", v * 0.05);
            i.ParamByName("V", v);
            i.ExecSQL();
        }
    }
    // The same two TQuery objects are reused with new text; the received notes differ only in
    // number and item sequence.
    n.SetText("INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF, "
              "NFR_VLRISS, NFR_VLRBASESBTISSRF, NFR_VLRISSSUBSTITUICAORF, NFR_VLRBASECALCISS, NFR_VLRSERVICO, "
              "NFR_VLRPRODUTO, NFR_VLRTOTAL, NFR_COMPLEMENTAR, BD_INTREF, NFR_CODIBGE, USU_CODIGO) "
              "VALUES ('12345678000195', 'U', :N, '2024-05-10', 1, '55566677000188', 10, 0, 0, 200, 200, 0, 200, 'N', :N, 3550308, 1)");
    i.SetText("INSERT INTO NFRECEBIDAITENS (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NRI_CODSERVICO, NRI_CODSEQ, "
              "PDT_CNPJCPF, NRI_DESCSERVICO, NRI_ALIQISS, NRI_VLRISS, NRI_VLRTOTAL, CST_CODIGO, ATV_CODIGO) "
              "VALUES ('12345678000195', 'U', :N, '7.02', :S, '55566677000188', 'Obra', 5, 3.33, 66.67, 0, '4120-4')");
    for (int k = 1; k <= NotasRecebidas; ++k) {
        n.ParamByName("N", k);
        n.ExecSQL();
        for (int s = 1; s <= 3; ++s) {
            i.ParamByName("N", k);
            i.ParamByName("S", s);
            i.ExecSQL();
        }
    }
    c.Commit();
    return *db;
}

// The columns the packet takes, as the send reads them; the least the
// driver reads for it too.
QString consultaColunas(const QString &t) {
    // The column list comes from the dictionary's empty dataset for the table, so the driver side
    // and the packet side read exactly the same columns.
    QStringList colunas;
    for (const ColunaMemoria &c : DatasetVazio(dicionarioTeste(), t).Colunas) colunas << c.Nome;
    // Every row was inserted under this CNPJ, so the filter keeps all of them while still giving
    // the SELECT the shape a real send uses.
    return "SELECT " + colunas.join(", ") + " FROM " + t + " WHERE CAD_CNPJCPF = '12345678000195'";
}

void BM_Driver_LeituraMes(benchmark::State &state) {
    const QSqlDatabase bd = banco().conn().db();
    // The four statements are built before the loop so that only the reading is timed.
    QStringList consultas;
    for (const QString &t : kTabelas) consultas << consultaColunas(t);
    int linhas = 0;
    for (auto _ : state) {
        linhas = 0;
        // Sums the rows of all four tables; the counter reports the total from the last iteration.
        for (const QString &sql : consultas) linhas += LeituraDriver(bd, sql);
    }
    state.counters["linhas"] = linhas;
}

void BM_PacoteMes(benchmark::State &state) {
    TConexao &c = banco().conn();
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Everything the packet needs is rebuilt each iteration, so reading, loading and packing
        // are all timed.
        QList<TMemTable> tabelas;
        TLinhasPacote prontas;   // each table's rows written once it is read, as the send does
        for (const QString &t : kTabelas) {
            TMemTable m = DatasetVazio(dicionarioTeste(), t);
            TQuery q(&c);
            q.SetLeituraCorrida(true);   // as the send reads its tables: the columns the packet takes
            q.SetText(consultaColunas(t));
            q.Open();
            m.CarregaDe(q);
            // Each table's rows go into prontas as soon as the table is loaded, before the next
            // table is read.
            prontas.Escreve(m);
            tabelas << m;
        }
        // Pointers are taken only after tabelas stops growing, so no append can move the tables
        // they point to.
        QList<const TMemTable *> lista;
        for (const TMemTable &m : tabelas) lista << &m;
        // Only the packet's size is kept, and it becomes the bytes counter.
        bytes = GeraPacoteRequisicao(kTipoDeclaracao, "12345678000195", "pw", 0, lista, kTabelas, TContextoEnvio(), &prontas).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = double(bytes);
}

} // namespace

BENCHMARK(BM_Driver_LeituraMes)->Apply(PorTempoAlternado<2>);
BENCHMARK(BM_PacoteMes)->Apply(PorTempoAlternado<2>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The lambda releases the database.
    return RodaBenchmarks(argc, argv, {{"pacote do mês (pacote / leitura pelo driver)", "BM_PacoteMes", "BM_Driver_LeituraMes", 1.5}},
                          [] { db.reset(); }, true);
}
