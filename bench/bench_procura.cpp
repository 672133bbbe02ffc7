// The search window's first page over 100,000 CADASTRO rows, against a bare
// SELECT of the same first page, on embedded Firebird.
#include "testdb.h"
#include "rodabenchmarks.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/procura.h"
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QSqlQuery>

namespace {

std::unique_ptr<testdb::Fresh> g_banco;

testdb::Fresh &banco() {
    if (!g_banco) {
        g_banco = std::make_unique<testdb::Fresh>(testdb::Engine::Firebird);
        testdb::Fresh &f = *g_banco;
        testdb::criaTabelasDicionario(f.conn(), dicionarioBench(), {"CADASTRO"});
        f.conn().StartTransaction();
        QSqlQuery ins(f.conn().db());
        ins.prepare("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CIDADE, CAD_UF) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < 100000; ++i) {
            ins.bindValue(0, QString("%1").arg(i, 14, 10, QChar('0')));
            ins.bindValue(1, "EMC");
            ins.bindValue(2, QString("Empresa de serviços %1").arg(i));
            ins.bindValue(3, "Cidade");
            ins.bindValue(4, "SP");
            ins.exec();
        }
        f.conn().Commit();
    }
    return *g_banco;
}

void BM_JanelaPrimeiraPagina(benchmark::State &st) {
    TConexao &c = banco().conn();
    TProcurarBD p(&dicionarioBench(), &c);
    TModeloProcura modelo;
    for (auto _ : st) {
        p.CriarConfigurarFormProcurar("CADASTRO");
        p.TrazDados = true;
        p.Modo = 99;
        if (!p.MontaSqlProcura()) st.SkipWithError("busca falhou");
        QList<TFieldProcura> cols;
        for (const TFieldProcura &f : p.Campos)
            if (f.Visibilidade == 0) cols << f;
        modelo.Define(&p.QyProcura, cols);
        modelo.fetchMore(QModelIndex());
        benchmark::DoNotOptimize(modelo.data(modelo.index(modelo.rowCount() - 1, 2), Qt::DisplayRole));
    }
    st.counters["linhas"] = modelo.rowCount();
}

void BM_SelectPrimeiraPagina(benchmark::State &st) {
    TConexao &c = banco().conn();
    TProcurarBD p(&dicionarioBench(), &c);
    p.CriarConfigurarFormProcurar("CADASTRO");
    const QString sql = p.MontaSql().Linhas.join('\n');
    int n = 0;
    for (auto _ : st) {
        QSqlQuery q(c.db());
        q.setForwardOnly(true);
        q.exec(sql);
        n = 0;
        while (n < TModeloProcura::Pagina + 1 && q.next()) {
            benchmark::DoNotOptimize(q.value(2));
            ++n;
        }
    }
    st.counters["linhas"] = n;
}

} // namespace

BENCHMARK(BM_SelectPrimeiraPagina)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JanelaPrimeiraPagina)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RodaBenchmarks(argc, argv, [] { g_banco.reset(); });
}
