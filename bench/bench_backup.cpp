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

// The size comes from VARDO_BENCH_NOTAS when that is set, else from Tamanho; Qt reads a set but
// non-numeric value as 0, which gives a database with no notes.
const int Notas = qEnvironmentVariableIsSet("VARDO_BENCH_NOTAS") ? qEnvironmentVariableIntValue("VARDO_BENCH_NOTAS")
                                                                  : Tamanho(100000, 20);
// Built once by banco() and shared by every benchmark of the run; the teardown passed to
// RodaBenchmarks resets it, which drops the database.
std::unique_ptr<testdb::Fresh> g_banco;

// Only the first call creates and fills the database; later calls return the same connection, so
// every benchmark backs up and restores the same notes.
TConexao &banco() {
    if (g_banco) return g_banco->conn();
    g_banco = BancoReestruturado();
    TConexao &c = g_banco->conn();
    // The one taxpayer that each note refers to through CAD_CNPJCPF.
    testdb::execSql(c, "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                       " VALUES ('11222333000181', 'EMC', 'ACME SERVIÇOS', 4106902, 'CURITIBA')");
    // All notes go in one transaction through one prepared statement, which is bound again for
    // each note.
    c.StartTransaction();
    QSqlQuery m(c.db());
    m.prepare(QStringLiteral(
        "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF, "
        "NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO, "
        "NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, BD_INTREF, NFE_CODIBGE, NFE_QAMANO, "
        "NFE_QAMMES, USU_CODIGO, NFE_NRLOTE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (int n = 1; n <= Notas; ++n) {
        // The amount cycles with n: n = 1000 gives 1000 % 997 = 3, so v = 103.25, and the ISS
        // below is 5 % of it.
        const double v = 100 + n % 997 + 0.25;
        // The day is 1 + n % 28, so it stays between 1 and 28 and is valid in any month.
        const QDate emissao(2026, 3, 1 + n % 28);
        // The 21 values are in the order of the INSERT's column list.
        const QVariant vals[] = {QStringLiteral("11222333000181"), QStringLiteral("A"), n, emissao, 0,
                                 QStringLiteral("52998224725"), v, v * 0.05, 0.0, 0.0, v, 0.0, v, QStringLiteral("N"),
                                 QStringLiteral(""), 1, 4106902, 2026, 3, 1, 0};
        for (int k = 0; k < int(std::size(vals)); ++k) m.bindValue(k, vals[k]);
        // A failed insert throws and aborts the setup.
        if (!m.exec()) throw EDatabaseError(m.lastError().text());
    }
    c.Commit();
    return c;
}

// Every file lives under AppPaths::base() with a fixed name, so each iteration overwrites the
// previous iteration's file, and later benchmarks find what earlier ones wrote.
QString arquivo(const char *nome) { return AppPaths::base() + QLatin1Char('/') + QLatin1String(nome); }

bool postgres() { return MotorBench() == testdb::Engine::Postgres; }

// The process's resident peak from here on, and its growth since, in MiB: the
// work's own memory, whatever the database holds.
struct PicoMemoria {
    // Returns the number that follows the field name on its /proc/self/status line, which is in
    // kB; if the file cannot be read or the field is missing it returns 0.
    static long kb(const char *campo) {
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly)) return 0;
        for (const QByteArray &l : f.readAll().split('\n'))
            if (l.startsWith(campo)) return l.mid(qstrlen(campo)).trimmed().split(' ').value(0).toLong();
        return 0;
    }
    // Resident size at construction, in kB.
    long antes;
    PicoMemoria() {
        // On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM) to the current
        // one, so the peak counts from here; if the file cannot be opened, the peak still counts
        // from process start.
        QFile zera(QStringLiteral("/proc/self/clear_refs"));
        if (zera.open(QIODevice::WriteOnly)) zera.write("5");
        zera.close();
        antes = kb("VmRSS:");
    }
    // Peak minus starting size: a start of 200,000 kB and a peak of 260,000 kB give 60,000 / 1024
    // ≈ 58.6 MiB.
    double crescimentoMiB() const { return double(kb("VmHWM:") - antes) / 1024.0; }
};

// The tool runs in a process of its own, with the database closed here
// meanwhile (gbak wants it alone).
bool ferramenta(TConexao &c, const QString &programa, const QStringList &args) {
    // The connection is reopened after the tool whatever the tool's outcome, so the caller always
    // gets it back open.
    c.Close();
    QProcess p;
    if (postgres()) {
        // The password goes in PGPASSWORD because pg_dump and pg_restore take none on the command
        // line.
        QProcessEnvironment amb = QProcessEnvironment::systemEnvironment();
        amb.insert(QStringLiteral("PGPASSWORD"), c.Password());
        p.setProcessEnvironment(amb);
    }
    p.start(programa, args);
    // Waits with no timeout; a program that cannot start, crashes or exits nonzero counts as a
    // failure.
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    c.Open();
    return ok;
}

// The server's address as pg_dump and pg_restore take it ("host/port").
QStringList servidorPg(TConexao &c) {
    // "localhost/5433" gives -h localhost -p 5433; a host with no "/" gets port 5432.
    const QStringList hp = c.Host().split(QLatin1Char('/'));
    return {QStringLiteral("-h"), hp.value(0), QStringLiteral("-p"), hp.value(1, QStringLiteral("5432")),
            QStringLiteral("-U"), c.UserName()};
}

bool copiaDoMotor(TConexao &c) {
    // pg_dump writes its custom format (-Fc) with large objects (-b) to notas.dump, and gbak -b
    // writes notas.fbk; BM_MotorRestauracao reads these files.
    if (postgres())
        return ferramenta(c, QStringLiteral("pg_dump"),
                          servidorPg(c) + QStringList{QStringLiteral("-Fc"), QStringLiteral("-b"), QStringLiteral("-f"), arquivo("notas.dump"),
                                                      c.DatabasePath()});
    return ferramenta(c, QStringLiteral("gbak"),
                      {"-b", c.DatabasePath(), arquivo("notas.fbk"), "-user", c.UserName(), "-password", c.Password()});
}

// The inflated and compressed sizes of an entry of an archive, in MiB (0 for a dump).
QPair<double, double> tamanhoEntrada(const QString &f, const char *nome) {
    int erro = 0;
    zip_t *z = zip_open(QFile::encodeName(f).constData(), ZIP_RDONLY, &erro);
    // Both sizes stay 0 when the file is not a zip, such as a pg_dump file, or when the entry is
    // missing.
    if (!z) return {};
    zip_stat_t s;
    QPair<double, double> n;
    if (zip_stat(z, nome, 0, &s) == 0) n = {double(s.size) / 1048576.0, double(s.comp_size) / 1048576.0};
    // Closes the archive without writing anything to it.
    zip_discard(z);
    return n;
}

// Runs trabalho once an iteration, every question answered Yes, its peak of
// memory in pico_MiB; a failure skips the run with the messages shown.
void medeComPico(benchmark::State &st, const char *falha, const std::function<bool()> &trabalho) {
    // The scripted prompt stays installed only for this benchmark; the previous prompt is restored
    // after the loop. p->texts() holds the messages that make up a failure's text.
    auto p = std::make_shared<ScriptedPrompt>();
    const auto anterior = setPrompt(p);
    double pico = 0;
    for (auto _ : st) {
        // Built anew in each iteration, so each iteration's peak counts from its own start.
        const PicoMemoria m;
        if (!trabalho()) {
            // The message must outlive the run (the reporter keeps the pointer).
            static std::string erro;
            erro = (QString::fromUtf8(falha) + ": " + p->texts().join(" | ")).toStdString();
            st.SkipWithError(erro.c_str());
        }
        // The counter reports the highest growth seen over all iterations.
        pico = qMax(pico, m.crescimentoMiB());
    }
    setPrompt(anterior);
    st.counters["pico_MiB"] = pico;
}

void BM_BackupArquivo(benchmark::State &st) {
    TConexao &c = banco();
    medeComPico(st, "backup falhou", [&] {
        TVulXMLBackup b(&c, &dicionarioBench());
        b.FMostraMensagem = false;
        // Both branches write notas.BKP, which BM_RestauracaoArquivo then restores.
        return postgres() ? b.ExportaBackup(arquivo("notas.BKP")) : b.ExportaTabelasParaXML(arquivo("notas.BKP"));
    });
    st.counters["notas"] = Notas;
    // On PostgreSQL the file holds no NFEMITIDA.XML entry, so this counter stays 0.
    st.counters["entrada_MiB"] = tamanhoEntrada(arquivo("notas.BKP"), "NFEMITIDA.XML").first;
}

void BM_RestauracaoArquivo(benchmark::State &st) {
    TConexao &c = banco();
    medeComPico(st, "restauração falhou", [&] {
        // Writes the backup when it is missing, so the restore can also run alone under a
        // benchmark filter; only the first iteration can need it.
        if (!QFile::exists(arquivo("notas.BKP"))) {
            TVulXMLBackup b(&c, &dicionarioBench());
            b.FMostraMensagem = false;
            if (postgres()) b.ExportaBackup(arquivo("notas.BKP"));
            else b.ExportaTabelasParaXML(arquivo("notas.BKP"));
        }
        TVulXMLBackup b(&c, &dicionarioBench());
        return postgres() ? b.ImportaBackup(arquivo("notas.BKP")) : b.ImportaXMLparaTabelas(arquivo("notas.BKP"));
    });
    st.counters["notas"] = Notas;
}

// An archive whose one table entry is a comment inflating to
// VARDO_BENCH_COMENTARIO_MIB MiB (1 GiB at full size) at some 180:1, just
// under the ratio the restore takes: runs of spaces of random length.
struct EntradaComentario {
    // alvo is the target size in bytes, feitos counts the bytes already handed to libzip, pendente
    // holds text made but not yet read, and fim is set once the closing tags are appended.
    qint64 alvo = 0, feitos = 0;
    quint32 semente = 12345;
    QByteArray pendente;
    bool fim = false;
    // The first call also starts the packet and opens the comment; each call adds at most 150 runs
    // of spaces.
    void gera() {
        if (feitos == 0 && pendente.isEmpty())
            pendente = "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS/></METADATA>"
                       "<ROWDATA><!--";
        static const QByteArray espacos(1024, ' ');
        for (int r = 0; r < 150 && feitos + pendente.size() < alvo; ++r) {
            semente = semente * 1664525u + 1013904223u;
            // A run is 310 to 619 spaces and a newline; the fixed seed makes every archive the
            // same.
            pendente.append(QByteArrayView(espacos).first(310 + int((semente >> 8) % 310u))).append('\n');
        }
        // The end can overshoot alvo by up to one run plus the closing tags.
        if (feitos + pendente.size() >= alvo) {
            pendente += "--></ROWDATA></DATAPACKET>";
            fim = true;
        }
    }
    // libzip's callback for the comment entry: it supports only the commands listed under
    // ZIP_SOURCE_SUPPORTS and returns -1 for any other.
    static zip_int64_t fonte(void *dados, void *saida, zip_uint64_t tamanho, zip_source_cmd_t cmd) {
        auto *e = static_cast<EntradaComentario *>(dados);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(saida);
            zip_stat_init(st);
            // Only the time is given, so libzip learns the size by reading to the end.
            st->valid = ZIP_STAT_MTIME;
            st->mtime = time(nullptr);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_READ: {
            while (!e->fim && e->pendente.size() < qsizetype(tamanho)) e->gera();
            const qsizetype n = qMin(e->pendente.size(), qsizetype(tamanho));
            memcpy(saida, e->pendente.constData(), size_t(n));
            e->pendente.remove(0, n);
            e->feitos += n;
            // Once fim is set and pendente is empty, n is 0, which tells libzip the data has
            // ended.
            return n;
        }
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_FREE, -1);
        default: return -1;
        }
    }
};

bool escreveArquivoComentario(const QString &f, qint64 bytes) {
    int erro = 0;
    zip_t *z = zip_open(QFile::encodeName(f).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!z) return false;
    const QByteArray senha = TVulXMLBackup::SenhaArquivo().toUtf8();
    // Static because libzip reads sources only in zip_close and zip_source_buffer, given 0 as its
    // freep, leaves the bytes to the caller, so they must outlive this call.
    static const QByteArray descritor =
        "<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS/></METADATA><ROWDATA>"
        "<ROW LOG_DATAHORA=\"15/12/2026 10:00:000\" LOG_PROJETO=\"BENCH\" LOG_VERSAOSISTEMA=\"1.0.0.0\"/>"
        "</ROWDATA></DATAPACKET>";
    // The generator is read through its address during zip_close below, so it must stay alive
    // until then.
    EntradaComentario entrada;
    entrada.alvo = bytes;
    // Entry 0 is LOG_BACKUP.XML from the fixed descriptor; entry 1 is NFEMITIDA.XML from the
    // generator.
    for (int e = 0; e < 2; ++e) {
        zip_source_t *s = e == 0 ? zip_source_buffer(z, descritor.constData(), zip_uint64_t(descritor.size()), 0)
                                 : zip_source_function(z, &EntradaComentario::fonte, &entrada);
        const zip_int64_t i = zip_file_add(z, e == 0 ? "LOG_BACKUP.XML" : "NFEMITIDA.XML", s, 0);
        if (i < 0) {
            zip_discard(z);
            return false;
        }
        // Each entry is deflated at level 6 and encrypted with the password from
        // TVulXMLBackup::SenhaArquivo.
        zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_DEFLATE, 6);
        zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, senha.constData());
    }
    // The archive is only written here, and the comment is generated here too, so a failed write
    // shows up in this result.
    return zip_close(z) == 0;
}

// The restore of that archive (it empties the notes' table, so it runs last):
// its memory must not follow the comment.
void BM_RestauracaoComentario(benchmark::State &st) {
    TConexao &c = banco();
    // 1024 MiB at full size; mib << 20 turns 1024 into 1,073,741,824 bytes.
    const qint64 mib = qEnvironmentVariableIsSet("VARDO_BENCH_COMENTARIO_MIB")
                           ? qEnvironmentVariableIntValue("VARDO_BENCH_COMENTARIO_MIB")
                           : Tamanho(1024, 4);
    const QString f = arquivo("comentario.BKP");
    if (!escreveArquivoComentario(f, mib << 20)) {
        st.SkipWithError("o arquivo de teste não foi escrito");
        return;
    }
    // The archive is written before the loop, so each iteration measures only the restore.
    medeComPico(st, "restauração falhou", [&] { return TVulXMLBackup(&c, &dicionarioBench()).ImportaXMLparaTabelas(f); });
    const auto [entrada, compactada] = tamanhoEntrada(f, "NFEMITIDA.XML");
    st.counters["entrada_MiB"] = entrada;
    st.counters["arquivo_MiB"] = compactada;
    // The file is removed once its sizes have been read.
    QFile::remove(f);
}

void BM_MotorBackup(benchmark::State &st) {
    TConexao &c = banco();
    // Each iteration overwrites the same dump file.
    for (auto _ : st)
        if (!copiaDoMotor(c)) st.SkipWithError("a cópia pela ferramenta do banco falhou");
}

// The tool restores into a new database: the one in use cannot be replaced.
void BM_MotorRestauracao(benchmark::State &st) {
    TConexao &c = banco();
    std::unique_ptr<testdb::Fresh> copia;
    for (auto _ : st) {
        // Making a missing dump, removing the previous copy and creating a fresh PostgreSQL
        // database all stay out of the timing.
        st.PauseTiming();
        if (!QFile::exists(arquivo(postgres() ? "notas.dump" : "notas.fbk"))) copiaDoMotor(c);
        QFile::remove(arquivo("copia.fdb"));
        // Drops the previous iteration's copy before a new one is made.
        copia.reset();
        if (postgres()) copia = std::make_unique<testdb::Fresh>(testdb::Engine::Postgres);
        st.ResumeTiming();
        // On PostgreSQL the tool closes the copy's connection, not the main one, while pg_restore
        // loads the dump into the copy by name; on Firebird, gbak -c creates copia.fdb from
        // notas.fbk.
        const bool ok = postgres()
            ? ferramenta(copia->conn(), QStringLiteral("pg_restore"),
                         servidorPg(c) + QStringList{QStringLiteral("-d"), copia->name(), arquivo("notas.dump")})
            : ferramenta(c, QStringLiteral("gbak"), {"-c", arquivo("notas.fbk"), arquivo("copia.fdb"), "-user",
                                                     c.UserName(), "-password", c.Password()});
        if (!ok) st.SkipWithError("a restauração pela ferramenta do banco falhou");
    }
    // Removes the last Firebird copy; a PostgreSQL copy goes when copia is destroyed.
    QFile::remove(arquivo("copia.fdb"));
}

} // namespace

BENCHMARK(BM_BackupArquivo)->Apply(Repeticoes<2>);
BENCHMARK(BM_MotorBackup)->Apply(Repeticoes<2>);
BENCHMARK(BM_RestauracaoArquivo)->Apply(Repeticoes<2>);
BENCHMARK(BM_MotorRestauracao)->Apply(Repeticoes<2>);
// Registered last because its restore empties the notes' table, which the other benchmarks need
// filled.
BENCHMARK(BM_RestauracaoComentario)->Apply(Repeticoes<1>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // The teardown resets g_banco, which drops the shared database.
    return RodaBenchmarks(argc, argv,
                          {{"backup (programa / ferramenta do banco)", "BM_BackupArquivo", "BM_MotorBackup", 3.0},
                           {"restauração (programa / ferramenta do banco)", "BM_RestauracaoArquivo", "BM_MotorRestauracao", 3.0}},
                          [] { g_banco.reset(); });
}
