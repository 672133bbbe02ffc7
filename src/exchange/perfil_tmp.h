/*
 * Scoped timers that add elapsed wall-clock or thread CPU milliseconds, per name, into one
 * process-wide map, which prints its totals to stderr in key order when destroyed at program exit.
 * Each timer starts at construction and adds at destruction under the shared mutex, so a name sums
 * many scopes and threads.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <mutex>
#include <sys/resource.h>
/* User plus system CPU time of the calling thread only, in milliseconds: 1 s user and 250000 µs
   system give 1250. */
inline double cpuThreadMs() { rusage r; getrusage(RUSAGE_THREAD, &r); return r.ru_utime.tv_sec*1e3 + r.ru_utime.tv_usec/1e3 + r.ru_stime.tv_sec*1e3 + r.ru_stime.tv_usec/1e3; }
inline double cpuThreadUserMs() { rusage r; getrusage(RUSAGE_THREAD, &r); return r.ru_utime.tv_sec*1e3 + r.ru_utime.tv_usec/1e3; }
/* Only the pointer n is kept, so the name it points to must outlive the timer; totals go under "n
   cpu" and "n cpu-user". */
struct CpuTmp { const char *n; double c0 = cpuThreadMs(), u0 = cpuThreadUserMs(); explicit CpuTmp(const char *n) : n(n) {} ~CpuTmp(); };
struct PerfilTmp {
    std::map<std::string, double> ms; std::mutex m;
    ~PerfilTmp() { for (auto &[k, v] : ms) std::fprintf(stderr, "PERFIL %-20s %9.1f ms\n", k.c_str(), v); }
    static PerfilTmp &i() { static PerfilTmp p; return p; }
};
struct MedeTmp {
    const char *n; std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    explicit MedeTmp(const char *n) : n(n) {}
    ~MedeTmp() { auto d = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::lock_guard g(PerfilTmp::i().m); PerfilTmp::i().ms[n] += d; }
};
inline CpuTmp::~CpuTmp() { double c = cpuThreadMs() - c0, u = cpuThreadUserMs() - u0; std::lock_guard g(PerfilTmp::i().m); PerfilTmp::i().ms[std::string(n) + " cpu"] += c; PerfilTmp::i().ms[std::string(n) + " cpu-user"] += u; }
