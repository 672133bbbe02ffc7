// Backup and restore of a database of 100,000 issued notes the way the
// program does them (on Firebird an archive: every table to data packets in a
// zip, every table replaced in one transaction; on PostgreSQL its pg_dump and
// pg_restore runs), against the engine's own tool backing up and restoring the
// same database bare: gbak on Firebird, pg_dump/pg_restore on PostgreSQL.
// VARDO_BENCH_NOTAS sets another size.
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
#include <zip.h>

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

bool postgres() { return MotorBench() == testdb::Engine::Postgres; }

// The process's resident peak from here on, and its growth since, in MiB: the
// work's own memory, whatever the database holds.
struct PicoMemoria {
    static long kb(const char *campo) {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (l.startsWith(campo)) return l.mid(qstrlen(campo)).trimmed().split(' ').value(0).toLong();
        return 0;
    }
    long antes;
    PicoMemoria() {
        QFile zera(QStringLiteral("/proc/self/clear_refs"));
        if (zera.open(QIODevice::WriteOnly)) zera.write("5");
        zera.close();
        antes = kb("VmRSS:");
    }
    double crescimentoMiB() const { return double(kb("VmHWM:") - antes) / 1024.0; }
};

// The tool runs in a process of its own, with the database closed here
// meanwhile (gbak wants it alone).
bool ferramenta(TConexao &c, const QString &programa, const QStringList &args) {
    c.Close();
    QProcess p;
    if (postgres()) {
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert(QStringLiteral("PGPASSWORD"), c.Password());
        p.setProcessEnvironment(amb);
    }
    p.start(programa, args);
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    c.Open();
    return ok;
}

// The server's address as pg_dump and pg_restore take it ("host/port").
QStringList servidorPg(TConexao &c) {
    const QStringList hp = c.Host().split(QLatin1Char('/'));
    return {QStringLiteral("-h"), hp.value(0), QStringLiteral("-p"), hp.value(1, QStringLiteral("5432")),
            QStringLiteral("-U"), c.UserName()};
}

bool copiaDoMotor(TConexao &c) {
    if (postgres())
        return ferramenta(c, QStringLiteral("pg_dump"),
                          servidorPg(c) + QStringList{QStringLiteral("-Fc"), QStringLiteral("-b"), QStringLiteral("-f"), arquivo("notas.dump"),
                                                      c.DatabasePath()});
    return ferramenta(c, QStringLiteral("gbak"),
                      {"-b", c.DatabasePath(), arquivo("notas.fbk"), "-user", c.UserName(), "-password", c.Password()});
}

// The inflated size of an entry of the archive (0 for a dump).
qint64 tamanhoEntrada(const char *nome) {
    int erro = 0;
    zip_t *z = zip_open(QFile::encodeName(arquivo("notas.BKP")).constData(), ZIP_RDONLY, &erro);
    if (!z) return 0;
    zip_stat_t s;
    const qint64 n = zip_stat(z, nome, 0, &s) == 0 ? qint64(s.size) : 0;
    zip_discard(z);
    return n;
}

void BM_BackupArquivo(benchmark::State &st) {
    TConexao &c = banco();
    auto p = std::make_shared<ScriptedPrompt>();
    const auto anterior = setPrompt(p);
    double pico = 0;
    for (auto _ : st) {
        const PicoMemoria m;
        TVulXMLBackup b(&c, &dicionarioBench());
        b.FMostraMensagem = false;
        if (!(postgres() ? b.ExportaBackup(arquivo("notas.BKP")) : b.ExportaTabelasParaXML(arquivo("notas.BKP")))) {
            // The message must outlive the run (the reporter keeps the pointer).
            static std::string erro;
            erro = ("backup falhou: " + p->texts().join(" | ")).toStdString();
            st.SkipWithError(erro.c_str());
        }
        pico = qMax(pico, m.crescimentoMiB());
    }
    setPrompt(anterior);
    st.counters["notas"] = Notas;
    st.counters["pico_MiB"] = pico;
    st.counters["entrada_MiB"] = double(tamanhoEntrada("NFEMITIDA.XML")) / 1048576.0;
}

void BM_RestauracaoArquivo(benchmark::State &st) {
    TConexao &c = banco();
    double pico = 0;
    for (auto _ : st) {
        if (!QFile::exists(arquivo("notas.BKP"))) {
            TVulXMLBackup b(&c, &dicionarioBench());
            b.FMostraMensagem = false;
            if (postgres()) b.ExportaBackup(arquivo("notas.BKP"));
            else b.ExportaTabelasParaXML(arquivo("notas.BKP"));
        }
        const PicoMemoria m;
        TVulXMLBackup b(&c, &dicionarioBench());
        if (!(postgres() ? b.ImportaBackup(arquivo("notas.BKP")) : b.ImportaXMLparaTabelas(arquivo("notas.BKP"))))
            st.SkipWithError("restauração falhou");
        pico = qMax(pico, m.crescimentoMiB());
    }
    st.counters["notas"] = Notas;
    st.counters["pico_MiB"] = pico;
}

void BM_MotorBackup(benchmark::State &st) {
    TConexao &c = banco();
    for (auto _ : st)
        if (!copiaDoMotor(c)) st.SkipWithError("a cópia pela ferramenta do banco falhou");
}

// The tool restores into a new database: the one in use cannot be replaced.
void BM_MotorRestauracao(benchmark::State &st) {
    TConexao &c = banco();
    std::unique_ptr<testdb::Fresh> copia;
    for (auto _ : st) {
        st.PauseTiming();
        if (!QFile::exists(arquivo(postgres() ? "notas.dump" : "notas.fbk"))) copiaDoMotor(c);
        QFile::remove(arquivo("copia.fdb"));
        copia.reset();
        if (postgres()) copia = std::make_unique<testdb::Fresh>(testdb::Engine::Postgres);
        st.ResumeTiming();
        const bool ok = postgres()
            ? ferramenta(copia->conn(), QStringLiteral("pg_restore"),
                         servidorPg(c) + QStringList{QStringLiteral("-d"), copia->name(), arquivo("notas.dump")})
            : ferramenta(c, QStringLiteral("gbak"), {"-c", arquivo("notas.fbk"), arquivo("copia.fdb"), "-user",
                                                     c.UserName(), "-password", c.Password()});
        if (!ok) st.SkipWithError("a restauração pela ferramenta do banco falhou");
    }
    QFile::remove(arquivo("copia.fdb"));
}

} // namespace

BENCHMARK(BM_BackupArquivo)->Apply(Repeticoes<2>);
BENCHMARK(BM_MotorBackup)->Apply(Repeticoes<2>);
BENCHMARK(BM_RestauracaoArquivo)->Apply(Repeticoes<2>);
BENCHMARK(BM_MotorRestauracao)->Apply(Repeticoes<2>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RodaBenchmarks(argc, argv,
                          {{"backup (programa / ferramenta do banco)", "BM_BackupArquivo", "BM_MotorBackup", 3.0},
                           {"restauração (programa / ferramenta do banco)", "BM_RestauracaoArquivo", "BM_MotorRestauracao", 3.0}},
                          [] { g_banco.reset(); });
}
