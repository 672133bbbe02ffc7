// Saving 10,000 issued notes of 5 items each the way the issued-notes window
// does (screen values typed, items through the item dialog, Gravar: checks,
// copy into the note, one transaction per note), against the same rows
// written with bare prepared INSERTs in one transaction. A third run writes
// the bare rows with one commit per note: what the per-save transaction
// alone costs. Only the saves are timed; the typing around them is not.
// Both bare runs also make, per note and inside its transaction, the reads a
// note's save cannot go without by its rules, as the same statements by the
// bare driver, prepared: the user's rights read again (a right taken away
// while the window is open counts at once) and the month declared without
// services with the cancelled note of that number (a note is refused over
// either). The save reads nothing else; the note's key needs no read, the
// table's primary key refuses a taken one.
#include "testdb.h"
#include "foundation/support/sessao.h"
#include "bancobench.h"
#include "rodabenchmarks.h"
#include "documents/issregras.h"
#include "documents/nfemitidascontrole.h"
#include "foundation/db/conexao.h"
#include "foundation/support/formats.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <ctime>

namespace {

// VARDO_BENCH_NOTAS gives another count (a profile needs fewer).
const int Notas = qEnvironmentVariableIsSet("VARDO_BENCH_NOTAS") ? qEnvironmentVariableIntValue("VARDO_BENCH_NOTAS")
                                                                 : Tamanho(10000, 3);
constexpr int Itens = 5;
const QString Contrib = QStringLiteral("11222333000181");
const QString Tomador = QStringLiteral("52998224725");
const QDate Emissao(2026, 3, 10);
constexpr int CodIBGE = 4106902;

// The calling thread's CPU seconds: what the saves cost this process,
// apart from the waits on the server (a loaded machine stretches those).
double CpuDaThread() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Released at the end of main: a database left to static destruction would
// close after the application object.
std::unique_ptr<testdb::Fresh> g_banco;

TConexao &banco() {
    if (!g_banco) {
        g_banco = BancoReestruturado();
        TConexao &c = g_banco->conn();
        testdb::execSql(c, "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                " VALUES ('" + Contrib + "', 'EMC', 'ACME SERVICOS', 4106902, 'CURITIBA')");
        testdb::execSql(c, "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                " VALUES ('" + Tomador + "', 'EIM', 'FULANO', 4106902, 'CURITIBA')");
        testdb::execSql(c, "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
        testdb::execSql(c, "INSERT INTO SITUACAOTRIB VALUES (1, 'Tributado', 0, 0, 'S', 1)");
        // A user of the administrators' group: every right.
        testdb::execSql(c, "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL)"
                " VALUES (1, 'BENCH', 'BENCH', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 1;
        SetMainDatabase(&c);
    }
    return g_banco->conn();
}

// The values of item i (1..5) of note n; both sides write these.
struct TValores {
    QString descricao;
    double total, aliquota, iss;
};
TValores item(int n, int i) {
    const double total = 100.0 + (n * 7 + i * 13) % 900 + i * 0.25;
    const double aliquota = 2 + i % 4;
    return {QStringLiteral("Serviço de manutenção %1").arg(i), total, aliquota, ISSItem(total, aliquota)};
}

bool confere(benchmark::State &st, TConexao &c) {
    if (ContaLinhas(c, "NFEMITIDA") != Notas || ContaLinhas(c, "NFEMITIDAITENS") != Notas * Itens) {
        st.SkipWithError("linhas gravadas não conferem");
        return false;
    }
    return true;
}

void BM_TelaNFEmitidas_Gravar(benchmark::State &st) {
    TConexao &c = banco();
    auto p = std::make_shared<ScriptedPrompt>();
    const auto anterior = setPrompt(p);
    double digitacao = 0, cpuGravacao = 0;
    for (auto _ : st) {
        LimpaNotasEmitidas(c);
        TNFEmitidasBD bd(&c, &dicionarioBench());
        TNFEmitidasControle tela(bd);
        int nota = 0, proximo = 0;
        tela.DialogoItem = [&](TItemNF &i, const QString &) {
            const TValores v = item(nota, ++proximo);
            i = TItemNF{i.codigo, v.descricao, 1, QStringLiteral("0107"), v.aliquota, v.total, v.iss};
            return true;
        };
        QElapsedTimer relogio, total;
        double gravacao = 0;
        bool ok = true;
        total.start();
        for (nota = 1; nota <= Notas && ok; ++nota) {
            // Typed as a user does: the first note from an empty window, the
            // others with F10 (same taxpayer and taker), then number and items.
            if (nota == 1) {
                tela.Novo();
                tela.contribuinte = Contrib;
                tela.medCnpjCpfExit();
                tela.tomador = Tomador;
                tela.pessoaTomador = TTipoPessoa::Fisica;
                tela.medCnpjCpf1Exit();
                tela.serie = QStringLiteral("A");
                tela.edt_serieExit();
            } else {
                tela.NovaSerie();
            }
            tela.numero = QString::number(nota);
            tela.edNotaExit();
            tela.emissao = Emissao;
            proximo = 0;
            for (int i = 0; i < Itens; ++i) tela.InserirItem();
            relogio.start();
            const double cpu0 = CpuDaThread();
            ok = tela.Gravar();
            cpuGravacao += CpuDaThread() - cpu0;
            gravacao += relogio.nsecsElapsed() * 1e-9;
        }
        digitacao += total.nsecsElapsed() * 1e-9 - gravacao;
        if (!ok || !p->shown.isEmpty()) {
            // The message must outlive the run (the reporter keeps the pointer).
            static std::string erro;
            erro = ("a gravação mostrou: " + p->texts().join(" | ")).toStdString();
            st.SkipWithError(erro.c_str());
            break;
        }
        if (!confere(st, c)) break;
        st.SetIterationTime(gravacao);
    }
    setPrompt(anterior);
    st.counters["notas"] = Notas;
    st.counters["digitacao_ms"] = digitacao / double(st.iterations()) * 1e3;
    st.counters["cpu_ms"] = cpuGravacao / double(st.iterations()) * 1e3;
}

// The note row and its items as the window's save writes them.
void insereCru(benchmark::State &st, TConexao &c, bool commitPorNota) {
    QSqlQuery m(c.db()), d(c.db()), direitos(c.db()), impedimento(c.db());
    direitos.setForwardOnly(true);
    impedimento.setForwardOnly(true);
    const QVariant contrib(Contrib), tomador(Tomador), serie(QStringLiteral("A")), atividade(QStringLiteral("0107"));
    // Firebird's driver ties a prepared statement to the transaction it was
    // prepared in: there a new transaction needs them prepared again.
    const bool preparaPorTransacao = c.ServerType == BD_FireBird;
    const auto prepara = [&] {
        m.prepare(QStringLiteral(
            "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF, "
            "NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO, "
            "NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, BD_INTREF, NFE_CODIBGE, NFE_QAMANO, "
            "NFE_QAMMES, USU_CODIGO, NFE_NRLOTE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        d.prepare(QStringLiteral(
            "INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ, "
            "NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        direitos.prepare(QStringLiteral("SELECT U.GUS_CODIGO, G.GUS_CODIGO AS GRUPO FROM USUARIOS U LEFT JOIN "
                                        "GRUPOUSUARIO G ON G.GUS_CODIGO = U.GUS_CODIGO WHERE U.USU_CODIGO = ?"));
        impedimento.prepare(QStringLiteral(
            "SELECT 10 AS IMPEDIMENTO FROM DECLARACAOMOV WHERE CAD_CNPJCPF = ? AND DCM_SEMMOVPRESTADOS = ? "
            "AND DCM_MES = ? AND DCM_ANO = ? UNION ALL SELECT 11 FROM NFANULADA "
            "WHERE CAD_CNPJCPF = ? AND NFA_SERIE = ? AND NFA_NUMERONF = ? ORDER BY 1"));
    };
    // The reads the save's rules ask for: an administrator and nothing that refuses the note.
    const auto confere = [&](int n) {
        direitos.bindValue(0, SessaoPrograma().CodUsuario);
        if (!direitos.exec() || !direitos.next() || direitos.value(0).toInt() != 0) st.SkipWithError("direitos não conferem");
        direitos.finish();
        const QVariant vals[] = {contrib, QStringLiteral("S"), Emissao.month(), Emissao.year(), contrib, serie, n};
        for (int k = 0; k < int(std::size(vals)); ++k) impedimento.bindValue(k, vals[k]);
        if (!impedimento.exec() || impedimento.next()) st.SkipWithError("a nota seria recusada");
        impedimento.finish();
    };
    c.StartTransaction();
    prepara();
    for (int n = 1; n <= Notas; ++n) {
        confere(n);
        qint64 servicos = 0, iss = 0;
        TValores v[Itens];
        for (int i = 0; i < Itens; ++i) {
            v[i] = item(n, i + 1);
            servicos += Formats::ParaCentavosEstendido(v[i].total);
            iss += Formats::ParaCentavosEstendido(v[i].iss);
        }
        const QVariant vals[] = {contrib, serie, n, Emissao, 0, tomador, Formats::DeCentavos(servicos), Formats::DeCentavos(iss), 0.0, 0.0,
                                 Formats::DeCentavos(servicos), 0.0, Formats::DeCentavos(servicos), QStringLiteral("N"), QStringLiteral(""), 1,
                                 CodIBGE, Emissao.year(), Emissao.month(), SessaoPrograma().CodUsuario, 0};
        for (int k = 0; k < int(std::size(vals)); ++k) m.bindValue(k, vals[k]);
        if (!m.exec()) st.SkipWithError("INSERT da nota falhou");
        for (int i = 0; i < Itens; ++i) {
            d.bindValue(0, contrib);
            d.bindValue(1, serie);
            d.bindValue(2, n);
            d.bindValue(3, QString::number(i + 1));
            d.bindValue(4, (n - 1) * Itens + i + 1);
            d.bindValue(5, v[i].descricao);
            d.bindValue(6, v[i].aliquota);
            d.bindValue(7, v[i].iss);
            d.bindValue(8, v[i].total);
            d.bindValue(9, atividade);
            d.bindValue(10, 1);
            if (!d.exec()) st.SkipWithError("INSERT do item falhou");
        }
        if (commitPorNota && n < Notas) {
            c.Commit();
            c.StartTransaction();
            if (preparaPorTransacao) prepara();
        }
    }
    c.Commit();
}

void insercoes(benchmark::State &st, bool commitPorNota) {
    TConexao &c = banco();
    double cpu = 0;
    for (auto _ : st) {
        LimpaNotasEmitidas(c);
        QElapsedTimer relogio;
        relogio.start();
        const double cpu0 = CpuDaThread();
        insereCru(st, c, commitPorNota);
        cpu += CpuDaThread() - cpu0;
        const double s = relogio.nsecsElapsed() * 1e-9;
        if (!confere(st, c)) break;
        st.SetIterationTime(s);
    }
    st.counters["notas"] = Notas;
    st.counters["cpu_ms"] = cpu / double(st.iterations()) * 1e3;
}

void BM_Driver_InsertsPreparados(benchmark::State &st) { insercoes(st, false); }
void BM_Driver_InsertsCommitPorNota(benchmark::State &st) { insercoes(st, true); }

} // namespace

// Each run is minutes of synchronous writes: runs taking turns, so that a
// slow spell of the disk falls on both sides.
BENCHMARK(BM_Driver_InsertsPreparados)->UseManualTime()->Apply(Alternadas<3>);
BENCHMARK(BM_Driver_InsertsCommitPorNota)->UseManualTime()->Apply(Alternadas<3>);
// Typing 10,000 notes takes minutes; two runs are enough.
BENCHMARK(BM_TelaNFEmitidas_Gravar)->UseManualTime()->Apply(Alternadas<2>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RodaBenchmarks(argc, argv,
                          // The window commits each note: the bare inserts with a commit per note are its
                          // limit; one transaction for all shows what those commits cost.
                          {{"gravação das notas pela tela (tela / INSERTs do driver, um commit por nota)", "BM_TelaNFEmitidas_Gravar",
                            "BM_Driver_InsertsCommitPorNota", 1.5},
                           {"gravação das notas pela tela (tela / INSERTs do driver, uma transação)", "BM_TelaNFEmitidas_Gravar",
                            "BM_Driver_InsertsPreparados", 0}},
                          [] {
                              SetMainDatabase(nullptr);
                              g_banco.reset();
                          },
                          true);
}
