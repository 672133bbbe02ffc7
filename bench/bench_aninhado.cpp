// A stored report of three sub-reports nested without links, each over the
// taxpayer list (304 taxpayers: 28 million detail lines): the run must stop
// at its bound with the message naming the report, and the process's peak
// memory stays near that bound. The baseline is the bound itself.
#include "rodabenchmarks.h"
#include "reports/motor/paginador.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <sys/resource.h>

namespace {

const int Contribuintes = Tamanho(304, 12);
bool g_falhou = false;

long picoKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TVisaoDados cadastro(const QString &nome) {
    QVector<QVector<QVariant>> l;
    for (int i = 0; i < Contribuintes; ++i)
        l.append(QVector<QVariant>{QStringLiteral("%1").arg(11222333000100LL + i * 100, 14, 10, QChar('0')),
                                   QStringLiteral("Contribuinte %1 Comércio e Serviços Ltda").arg(i + 1)});
    return TVisaoDados::Memoria(nome, {"CAD_CNPJCPF", "CAD_NOME"}, l);
}

std::shared_ptr<TRelatorio> nivel(const QString &nome, const std::shared_ptr<TRelatorio> &dentro) {
    auto r = std::make_shared<TRelatorio>();
    r->Nome = nome;
    r->CortaTextos = true;
    r->AdicionaVisao(cadastro(QStringLiteral("Cadastro") + nome));
    r->Detalhe.Altura = dentro ? 10 : 5;
    r->Detalhe.Adiciona(TElemento::CampoTexto("cnpj" + nome, {0, 0, 40, 5}, "CAD_CNPJCPF"));
    r->Detalhe.Adiciona(TElemento::CampoTexto("nome" + nome, {42, 0, 40, 5}, "CAD_NOME"));
    if (dentro) r->Detalhe.Adiciona(TElemento::Sub("sub" + nome, {5, 5, 150, 5}, dentro));
    return r;
}

void BM_SubRelatoriosAninhados(benchmark::State &st) {
    for (auto _ : st) {
        std::shared_ptr<TRelatorio> r = nivel("1", nivel("2", nivel("3", nullptr)));
        r->Nome = QStringLiteral("Contribuintes aninhados");
        QElapsedTimer relogio;
        relogio.start();
        QString fim = QStringLiteral("gerado inteiro");
        int paginas = 0;
        try {
            paginas = ExecutaRelatorio(*r).PageCount();
        } catch (const ERelatorio &e) {
            fim = e.Message();
        }
        st.SetIterationTime(relogio.nsecsElapsed() * 1e-9);
        // At full size the run must stop at the bound; a tiny one ends whole.
        const bool limite = fim.contains(QStringLiteral("passou do limite"));
        if (BenchMiudo() ? paginas == 0 : !limite) {
            st.SkipWithError(fim.toStdString().c_str());
            g_falhou = true;
            break;
        }
        std::printf("%s\n", qPrintable(fim));
    }
    st.counters["pico_MiB"] = double(picoKiB()) / 1024.0;
    st.counters["limite_MiB"] = double(TOpcoesExecucao().LimiteMemoria >> 20);
}

} // namespace

BENCHMARK(BM_SubRelatoriosAninhados)->UseManualTime()->Apply(Repeticoes<1>);

int main(int argc, char **argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int r = RodaBenchmarks(argc, argv, {});
    std::printf("memória de pico do processo: %.1f MiB (limite das páginas de uma geração: %lld MiB)\n",
                double(picoKiB()) / 1024.0, TOpcoesExecucao().LimiteMemoria >> 20);
    return g_falhou ? 1 : r;
}
