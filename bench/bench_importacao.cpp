// Importing a file of issued notes, one item line after each note line, the
// whole way (validation pass, checks, look-ups, a savepoint per line, one
// transaction), against the same rows written with bare prepared INSERTs
// through the driver in one transaction.
#include "bancobench.h"
#include "foundation/support/sessao.h"
#include "rodabenchmarks.h"
#include "foundation/db/query.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/globais.h"
#include "import/importacao.h"
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>

namespace {

// 100,000 notes at full size, each written as one note row and one item row.
const int Notas = Tamanho(100000, 3);
const QString Contrib = QStringLiteral("11222333000181");
const QString Tomador = QStringLiteral("52998224725");

std::unique_ptr<testdb::Fresh> g_banco;

// The database is made on first use; the two taxpayers, tax situation 1 and CNAE 101 it adds are
// what the import's look-ups find. It also registers the routines' dictionary and sets this
// connection as the main database, global state that main's teardown undoes.
TConexao &banco() {
    if (!g_banco) {
        g_banco = BancoReestruturado();
        TConexao &c = g_banco->conn();
        testdb::execSql(c, "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('" + Contrib
                               + "', 'EMC', 'ACME SERVICOS')");
        testdb::execSql(c, "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('" + Tomador
                               + "', 'EMC', 'FULANO')");
        testdb::execSql(c, "INSERT INTO SITUACAOTRIB VALUES (1, 'Tributado', 0, 0, 'S', 1)");
        testdb::execSql(c, "INSERT INTO CNAE VALUES ('101', 'Consultoria', 5)");
        RegistraDicionarioRotinas(&dicionarioBench());
        SetMainDatabase(&c);
    }
    return g_banco->conn();
}

// Note n's amounts: total, ISS at 5 %.
double total(int n) { return 100 + n % 900; }
// n = 905 gives a total of 100 + 5 = 105 and an ISS of 5.25.
double iss(int n) { return total(n) * 5 / 100; }

// Two '#'-separated lines per note, one starting with 20 for the note and one with 21 for its
// item, so the file holds Notas × 2 lines.
QStringList arquivo() {
    QStringList l;
    l.reserve(Notas * 2);
    for (int n = 1; n <= Notas; ++n) {
        const QString t = QString::number(total(n), 'f', 2), i = QString::number(iss(n), 'f', 2);
        // One .arg call fills %3, %4 and %5 with taker, ISS and total, and %5 appears three times
        // in the line.
        l << QStringLiteral("20#%1#A#%2#%3#10/03/2026#1#%4#%5#0#0#%5#0#%5#N#4106902")
                 .arg(Contrib)
                 .arg(n)
                 .arg(Tomador, i, t);
        l << QStringLiteral("21#%1#A#%2#1#Consultoria#5#%3#%4#101#1").arg(Contrib).arg(n).arg(i, t);
    }
    return l;
}

// Both tables must hold exactly Notas rows: one note and one item per number.
bool confere(benchmark::State &st, TConexao &c) {
    if (ContaLinhas(c, "NFEMITIDA") != Notas || ContaLinhas(c, "NFEMITIDAITENS") != Notas) {
        st.SkipWithError("linhas gravadas não conferem");
        return false;
    }
    return true;
}

void BM_Importacao(benchmark::State &st) {
    TConexao &c = banco();
    // The file is built once, outside the timing; each iteration imports a fresh copy, so every
    // run gets the same lines.
    const QStringList original = arquivo();
    for (auto _ : st) {
        LimpaNotasEmitidas(c);
        QStringList linhas = original;
        QElapsedTimer relogio;
        relogio.start();
        TImportacao run(c, linhas, TLayoutImportacao::V220, QLatin1Char('#'));
        const TResultadoImportacao r = run.Executa();
        const double s = relogio.nsecsElapsed() * 1e-9;
        // The run fails unless everything was written and no line was skipped; the message gives
        // the first three log lines and the error.
        if (!r.gravado || r.contadores.Ignorados != 0) {
            // Static because the reporter keeps the pointer after this block ends.
            static std::string erro;
            erro = ("a importação não gravou tudo: " + r.log.mid(0, 3).join(" | ") + r.erro).toStdString();
            st.SkipWithError(erro.c_str());
            break;
        }
        if (!confere(st, c)) break;
        st.SetIterationTime(s);
    }
    st.counters["notas"] = Notas;
}

void BM_Driver_InsertsPreparados(benchmark::State &st) {
    TConexao &c = banco();
    for (auto _ : st) {
        LimpaNotasEmitidas(c);
        QElapsedTimer relogio;
        relogio.start();
        c.StartTransaction();
        QSqlQuery m(c.db()), d(c.db());
        m.prepare(QStringLiteral(
            "INSERT INTO NFEMITIDA(CAD_CNPJCPF, USU_CODIGO, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_QAMMES, "
            "NFE_QAMANO, FPS_CODIGO, PDT_CNPJCPF, NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, "
            "NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO, NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, "
            "PTL_PROTOCOLORECEB, NFE_CODIBGE, BD_INTREF) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?)"));
        d.prepare(QStringLiteral(
            "INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ, "
            "NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO, CST_CODIGO) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QDate emissao(2026, 3, 10);
        for (int n = 1; n <= Notas; ++n) {
            // The 20 values follow the INSERT's column order; the user code comes from the
            // program's session, as the import's would.
            const QVariant vals[] = {Contrib, SessaoPrograma().CodUsuario, QStringLiteral("A"), n, emissao, 3, 2026,
                                     1, Tomador, total(n), iss(n), 0.0, 0.0, total(n), 0.0, total(n),
                                     QStringLiteral("N"), QStringLiteral(" "), 4106902, 0};
            for (int k = 0; k < int(std::size(vals)); ++k) m.bindValue(k, vals[k]);
            if (!m.exec()) st.SkipWithError("INSERT da nota falhou");
            const QVariant item[] = {Contrib, QStringLiteral("A"), n, QStringLiteral("1"), 1,
                                     QStringLiteral("Consultoria"), 5.0, iss(n), total(n), QStringLiteral("101"), 1};
            for (int k = 0; k < int(std::size(item)); ++k) d.bindValue(k, item[k]);
            if (!d.exec()) st.SkipWithError("INSERT do item falhou");
        }
        // Notes and items are committed together, as the import writes them in one transaction.
        c.Commit();
        const double s = relogio.nsecsElapsed() * 1e-9;
        if (!confere(st, c)) break;
        st.SetIterationTime(s);
    }
    st.counters["notas"] = Notas;
}

} // namespace

// Runs taking turns, so that a slow spell of the disk falls on both sides.
BENCHMARK(BM_Driver_InsertsPreparados)->UseManualTime()->Apply(Alternadas<3>);
// Taking turns with the driver side, so a slow spell falls on both.
BENCHMARK(BM_Importacao)->UseManualTime()->Apply(Alternadas<3>);

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    return RodaBenchmarks(argc, argv,
                          {{"importação de notas com itens (importação / INSERTs do driver)", "BM_Importacao",
                            "BM_Driver_InsertsPreparados", 3.0}},
                          [] {
                              // The main-database pointer is cleared before the database it points
                              // to is dropped.
                              SetMainDatabase(nullptr);
                              g_banco.reset();
                          },
                          true);
}
