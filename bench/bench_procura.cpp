// The search window's first page over 100,000 CADASTRO rows (its settings,
// saved searches, statement and first page of rows), against the bare
// driver reading the same first page with the same SELECT, on the
// benchmarks' engine.
#include "testdb.h"
#include "rodabenchmarks.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/procura.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Enough rows that the search has far more than one page to return.
const int Linhas = Tamanho(100000, 150);

std::unique_ptr<testdb::Fresh> g_banco;

// Creates CADASTRO and the two saved-search tables, but fills only CADASTRO, in one transaction.
testdb::Fresh &banco() {
    if (!g_banco) {
        g_banco = std::make_unique<testdb::Fresh>(MotorBench());
        testdb::Fresh &f = *g_banco;
        testdb::criaTabelasDicionario(f.conn(), dicionarioBench(), {"CADASTRO", "REGPROCURA", "REGPROCURADET"});
        f.conn().StartTransaction();
        QSqlQuery ins(f.conn().db());
        ins.prepare("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CIDADE, CAD_UF) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < Linhas; ++i) {
            // The CNPJ is i padded to 14 digits, for example i = 7 gives "00000000000007", so
            // every key is unique.
            ins.bindValue(0, QString("%1").arg(i, 14, 10, QChar('0')));
            ins.bindValue(1, "EMC");
            ins.bindValue(2, QString("Empresa de serviços %1").arg(i));
            ins.bindValue(3, "Cidade");
            ins.bindValue(4, "SP");
            if (!ins.exec()) throw EDatabaseError(ins.lastError().text());
        }
        f.conn().Commit();
    }
    return *g_banco;
}

void BM_JanelaPrimeiraPagina(benchmark::State &st) {
    TConexao &c = banco().conn();
    TProcurarBD p(&dicionarioBench(), &c);
    TModeloProcura modelo;
    auto avisos = std::make_shared<ScriptedPrompt>();
    const auto anterior = setPrompt(avisos);
    for (auto _ : st) {
        // The form is configured again in every iteration, so reading the settings and saved
        // searches is part of the timed work.
        p.CriarConfigurarFormProcurar("CADASTRO");
        p.TrazDados = true;
        p.Modo = 99;
        if (!p.MontaSqlProcura()) st.SkipWithError("busca falhou");
        QList<TFieldProcura> cols;
        // Only fields with Visibilidade 0 become model columns.
        for (const TFieldProcura &f : p.Campos)
            if (f.Visibilidade == 0) cols << f;
        modelo.Define(&p.QyProcura, cols);
        // A single fetchMore loads the first page into the model.
        modelo.fetchMore(QModelIndex());
        // Reading a cell of the last loaded row keeps the page load from being optimized away.
        benchmark::DoNotOptimize(modelo.data(modelo.index(modelo.rowCount() - 1, 2), Qt::DisplayRole));
    }
    // The previous prompt is restored before the checks, so the messages collected during the runs
    // stay in avisos for inspection.
    setPrompt(anterior);
    // The search must have run as the user sees it: no message, a full page.
    if (!avisos->shown.isEmpty()) {
        // Static so that the text outlives the run, because SkipWithError keeps only the pointer.
        static std::string erro;
        erro = ("a busca mostrou: " + avisos->texts().join(" | ")).toStdString();
        st.SkipWithError(erro.c_str());
    } else if (modelo.rowCount() != TModeloProcura::Pagina + 1) {
        st.SkipWithError("a primeira página não veio inteira");
    }
    st.counters["linhas"] = modelo.rowCount();
}

void BM_Driver_PrimeiraPagina(benchmark::State &st) {
    TConexao &c = banco().conn();
    TProcurarBD p(&dicionarioBench(), &c);
    p.CriarConfigurarFormProcurar("CADASTRO");
    // The statement is built once, outside the timing, from the same form setup the window uses,
    // with its lines joined by newlines.
    const QString sql = p.MontaSql().Linhas.join('\n');
    const QSqlDatabase bd = c.db();
    int n = 0;
    for (auto _ : st) {
        QSqlQuery q(bd);
        q.setForwardOnly(true);
        if (!q.exec(sql)) throw EDatabaseError(q.lastError().text());
        const int colunas = q.record().count();
        // Stops after Pagina + 1 rows, or earlier if the result ends; n keeps the count from the
        // last iteration.
        for (n = 0; n < TModeloProcura::Pagina + 1 && q.next(); ++n)
            for (int i = 0; i < colunas; ++i) benchmark::DoNotOptimize(q.value(i));
    }
    st.counters["linhas"] = n;
}

} // namespace

BENCHMARK(BM_Driver_PrimeiraPagina)->Apply(PorTempoAlternado<1>);
BENCHMARK(BM_JanelaPrimeiraPagina)->Apply(PorTempoAlternado<1>);

int main(int argc, char **argv) {
    // The offscreen platform lets the widget application start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RodaBenchmarks(argc, argv, {{"primeira página da busca (janela / driver)", "BM_JanelaPrimeiraPagina", "BM_Driver_PrimeiraPagina", 3.0}},
                          [] { g_banco.reset(); }, true);
}
