#pragma once
#include <functional>

// The Firebird client catches SIGTERM and SIGINT once a database is attached
// and shuts its engine down, leaving the program running without a database.
// Called after connecting, this takes the two signals over: encerra runs on
// the calling thread's event loop, so the program ends in its own order
// (windows closed, logout stamp written) and the engine shuts down at exit.
void InstalaEncerramentoPorSinal(std::function<void()> encerra);
