#pragma once
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "testdb.h"
#include <benchmark/benchmark.h>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtGlobal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The built-in dictionary, built once for the program.
inline const TDicionarioBase &dicionarioBench() {
    static const TDicionarioBase d;
    return d;
}

// The baseline of every read: the bare driver taking each column of each row
// with value(i). Gives the number of rows. The connection is the driver's,
// taken of ours once, outside the timing.
inline int LeituraDriver(const QSqlDatabase &bd, const QString &sql) {
    QSqlQuery q(bd);
    q.setForwardOnly(true);
    if (!q.exec(sql)) throw EDatabaseError(q.lastError().text());
    const int colunas = q.record().count();
    int linhas = 0;
    while (q.next()) {
        for (int i = 0; i < colunas; ++i) benchmark::DoNotOptimize(q.value(i));
        ++linhas;
    }
    return linhas;
}

// With VARDO_BENCH_TINY set every program runs once at a tiny size: CI does
// so that no benchmark rots. The times of such a run mean nothing.
inline bool BenchMiudo() {
    static const bool miudo = qEnvironmentVariableIsSet("VARDO_BENCH_TINY");
    return miudo;
}
inline int Tamanho(int real, int miudo) { return BenchMiudo() ? miudo : real; }

// The engine of the database benchmarks: VARDO_BENCH_MOTOR=postgres picks the
// PostgreSQL server of VARDO_TEST_PG_*, anything else embedded Firebird.
inline testdb::Engine MotorBench() {
    static const testdb::Engine m =
        qgetenv("VARDO_BENCH_MOTOR") == "postgres" ? testdb::Engine::Postgres : testdb::Engine::Firebird;
    return m;
}

// How often a benchmark runs, given with Apply: `Vezes` iterations, or as
// many as fill `Segundos` seconds; always once in a tiny run.
template <int Vezes>
void Repeticoes(benchmark::internal::Benchmark *b) {
    b->Unit(benchmark::kMillisecond)->Iterations(BenchMiudo() ? 1 : Vezes);
}
// `Vezes` runs of one iteration each, for a program that runs its
// benchmarks' runs interleaved (RodaBenchmarks' `alternadas`): the measured
// side and its base take turns, so that a slow spell of the machine falls
// on both instead of on whichever ran then.
template <int Vezes>
void Alternadas(benchmark::internal::Benchmark *b) {
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(BenchMiudo() ? 1 : Vezes);
}
// As many iterations as fill `Segundos` seconds in all, in `Vezes` runs that
// take turns with the other benchmarks' (see Alternadas).
template <int Segundos, int Vezes = 6>
void PorTempoAlternado(benchmark::internal::Benchmark *b) {
    b->Unit(benchmark::kMillisecond);
    if (BenchMiudo()) b->Iterations(1);
    else b->MinTime(double(Segundos) / Vezes)->Repetitions(Vezes);
}

// A ratio the program reports: the mean time of `medido` over the mean time
// of `base` (the bare driver or the engine's tool), beside its target. A
// target of 0 marks a ratio shown for information only.
struct TRazao {
    std::string nome, medido, base;
    double alvo;
};

namespace bench_detalhe {

// The console table without colours (the output goes to logs), plus the mean
// real time of each benchmark (manual time where it sets it) by its function
// name, and whether any run failed.
class TColetor : public benchmark::ConsoleReporter {
public:
    TColetor() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> media;
    bool falhou = false;
    std::map<std::string, int> vezes;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred) {
                falhou = true;
                continue;
            }
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            // Repetitions (--benchmark_repetitions) are averaged.
            const std::string &nome = r.run_name.function_name;
            const int n = ++vezes[nome];
            media[nome] += (r.real_accumulated_time / double(r.iterations) - media[nome]) / n;
        }
    }
};

} // namespace bench_detalhe

// The body of every benchmark program's main, after its Qt application: a
// temporary program folder, a scripted prompt so no dialog waits, the runs,
// the ratios, then `fim`, which releases what the program holds while the
// application still exists. Non-zero when a run failed. With `alternadas`
// the runs of all its benchmarks go in one shuffled order.
inline int RodaBenchmarks(int &argc, char **argv, const std::vector<TRazao> &razoes,
                          const std::function<void()> &fim = {}, bool alternadas = false) {
    testdb::TempHome pasta;
    setPrompt(std::make_shared<ScriptedPrompt>());
    // See Alternadas.
    std::vector<char *> args(argv, argv + argc);
    char intercala[] = "--benchmark_enable_random_interleaving=true";
    if (alternadas) args.insert(args.begin() + 1, intercala);
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    bench_detalhe::TColetor coletor;
    benchmark::RunSpecifiedBenchmarks(&coletor);
    benchmark::Shutdown();
    for (const TRazao &r : razoes) {
        char alvo[32] = "sem alvo";
        if (r.alvo > 0) std::snprintf(alvo, sizeof alvo, "alvo <= %.2f", r.alvo);
        const auto m = coletor.media.find(r.medido), b = coletor.media.find(r.base);
        if (m == coletor.media.end() || b == coletor.media.end() || b->second <= 0) {
            std::printf("razão %s: sem medida (%s)\n", r.nome.c_str(), alvo);
            continue;
        }
        const double x = m->second / b->second;
        const char *nota = BenchMiudo() ? " [tamanho mínimo: não vale como medida]"
                           : r.alvo > 0 && x > r.alvo ? " ACIMA DO ALVO"
                                                      : "";
        std::printf("razão %s: %.2f (%s)%s\n", r.nome.c_str(), x, alvo, nota);
    }
    std::fflush(stdout);
    if (fim) fim();
    return coletor.falhou ? 1 : 0;
}
