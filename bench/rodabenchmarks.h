#pragma once
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

// The built-in dictionary, built once for the program.
inline const TDicionarioBase &dicionarioBench() {
    static const TDicionarioBase d;
    return d;
}

// The body of every benchmark program's main, after its Qt application: a
// scripted prompt so no dialog waits, the runs, then `fim`, which releases
// what the program holds while the application still exists.
inline int RodaBenchmarks(int &argc, char **argv, const std::function<void()> &fim = {}) {
    setPrompt(std::make_shared<ScriptedPrompt>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (fim) fim();
    return 0;
}
