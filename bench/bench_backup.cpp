// Backup and restore of a database of 100,000 issued notes as an archive
// (every table to data packets in a zip; every table replaced in one
// transaction), against Firebird's own gbak backup and restore of the same
// database. VARDO_BENCH_NOTAS sets another size.
#include "bancobench.h"
#include "rodabenchmarks.h"
#include "foundation/backupdados.h"
#include "foundation/db/query.h"
#include "foundation/support/apppaths.h"
#include <QSqlError>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

namespace {

const int Notas = qEnvironmentVariableIsSet("VARDO_BENCH_NOTAS") ? qEnvironmentVariableIntValue("VARDO_BENCH_NOTAS")
                                                                  : Tamanho(100000, 20);
std::unique_ptr<testdb::Fresh> g_banco;

TConexao &banco() {
    if (g_banco) return g_banco->conn();
    g_banco = BancoReestruturado();
    TConexao &c = g_banco->conn();
    testdb::execSql(c, "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                       " VALUES ('11222333000181', 'EMC', 'ACME SERVIÇOS', 4106902, 'CURITIBA')");
    c.StartTransaction();
    QSqlQuery m(c.db());
    m.prepare(QStringLiteral(
        "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF, "
        "NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO, "
        "NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, BD_INTREF, NFE_CODIBGE, NFE_QAMANO, "
        "NFE_QAMMES, USU_CODIGO, NFE_NRLOTE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int n = 1; n <= Notas; ++n) {
        const double v = 100 + n % 997 + 0.25;
        const QDate emissao(2026, 3, 1 + n % 28);
        const QVariant vals[] = {QStringLiteral("11222333000181"), QStringLiteral("A"), n, emissao, 0,
                                 QStringLiteral("52998224725"), v, v * 0.05, 0.0, 0.0, v, 0.0, v, QStringLiteral("N"),
                                 QStringLiteral(""), 1, 4106902, 2026, 3, 1, 0};
        for (int k = 0; k < int(std::size(vals)); ++k) m.bindValue(k, vals[k]);
        if (!m.exec()) throw EDatabaseError(m.lastError().text());
    }
    c.Commit();
    return c;
}

QString arquivo(const char *nome) { return AppPaths::base() + QLatin1Char('/') + QLatin1String(nome); }

// gbak runs in a process of its own, with the database closed here meanwhile.
bool gbak(TConexao &c, const QStringList &args) {
    c.Close();
    QProcess p;
    p.start(QStringLiteral("gbak"), args + QStringList{QStringLiteral("-user"), c.UserName(),
                                                         QStringLiteral("-password"), c.Password()});
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    c.Open();
    return ok;
}

void BM_BackupArquivo(benchmark::State &st) {
    TConexao &c = banco();
    for (auto _ : st) {
        TVulXMLBackup b(&c, &dicionarioBench());
        b.FMostraMensagem = false;
        if (!b.ExportaTabelasParaXML(arquivo("notas.BKP"))) st.SkipWithError("backup falhou");
    }
    st.counters["notas"] = Notas;
}

void BM_RestauracaoArquivo(benchmark::State &st) {
    TConexao &c = banco();
    for (auto _ : st) {
        if (!QFile::exists(arquivo("notas.BKP"))) {
            TVulXMLBackup b(&c, &dicionarioBench());
            b.FMostraMensagem = false;
            b.ExportaTabelasParaXML(arquivo("notas.BKP"));
        }
        if (!TVulXMLBackup(&c, &dicionarioBench()).ImportaXMLparaTabelas(arquivo("notas.BKP")))
            st.SkipWithError("restauração falhou");
    }
    st.counters["notas"] = Notas;
}

void BM_GbakBackup(benchmark::State &st) {
    TConexao &c = banco();
    for (auto _ : st)
        if (!gbak(c, {"-b", c.DatabasePath(), arquivo("notas.fbk")})) st.SkipWithError("gbak -b falhou");
}

// gbak restores into a new database: the one in use cannot be replaced.
void BM_GbakRestauracao(benchmark::State &st) {
    TConexao &c = banco();
    for (auto _ : st) {
        st.PauseTiming();
        if (!QFile::exists(arquivo("notas.fbk"))) gbak(c, {"-b", c.DatabasePath(), arquivo("notas.fbk")});
        QFile::remove(arquivo("copia.fdb"));
        st.ResumeTiming();
        if (!gbak(c, {"-c", arquivo("notas.fbk"), arquivo("copia.fdb")})) st.SkipWithError("gbak -c falhou");
    }
    QFile::remove(arquivo("copia.fdb"));
}

} // namespace

BENCHMARK(BM_BackupArquivo)->Apply(Repeticoes<2>);
BENCHMARK(BM_GbakBackup)->Apply(Repeticoes<2>);
BENCHMARK(BM_RestauracaoArquivo)->Apply(Repeticoes<2>);
BENCHMARK(BM_GbakRestauracao)->Apply(Repeticoes<2>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RodaBenchmarks(argc, argv,
                          {{"backup (arquivo / gbak)", "BM_BackupArquivo", "BM_GbakBackup", 3.0},
                           {"restauração (arquivo / gbak)", "BM_RestauracaoArquivo", "BM_GbakRestauracao", 3.0}},
                          [] { g_banco.reset(); });
}
