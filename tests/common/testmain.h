#pragma once
#include "foundation/support/prompt.h"
#include "foundation/support/tarefa.h"
#include "testdb.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#if defined(__SANITIZE_THREAD__)
#include "foundation/db/motorfirebird.h"
#include "motorpreso.h"
#include <dlfcn.h>
#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

// QProcess starts a program through clone() sharing this process's memory
// (vfork's way). The checker takes that for a fork and sets up its child
// state in the shared memory, that is in this process: the starting thread
// stops counting its lock releases, and every later access of another
// thread to what it wrote under a lock reads as a race. The child gets its
// own copy of the memory here, as after fork(); it still runs only until
// its exec, the parent waiting.
extern "C" int clone(int (*corpo)(void *), void *pilha, int opcoes, void *arg, ...) {
    va_list extras;
    va_start(extras, arg);
    pid_t *tidPai = va_arg(extras, pid_t *);
    void *tls = va_arg(extras, void *);
    pid_t *tidFilho = va_arg(extras, pid_t *);
    va_end(extras);
    using Clone = int (*)(int (*)(void *), void *, int, void *, ...);
    static const auto seguinte = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((opcoes & CLONE_VM) && (opcoes & CLONE_VFORK)) opcoes &= ~CLONE_VM;
    return seguinte(corpo, pilha, opcoes, arg, tidPai, tls, tidFilho);
}

// libstdc++'s timed mutex waits through pthread_mutex_clocklock, which the
// checker does not intercept: it saw the unlock of a lock it never saw taken.
// The same wait on the real-time clock goes through the checker.
extern "C" int pthread_mutex_clocklock(pthread_mutex_t *trava, clockid_t relogio, const struct timespec *ate) {
    timespec agora{}, real{};
    ::clock_gettime(relogio, &agora);
    ::clock_gettime(CLOCK_REALTIME, &real);
    const long long falta = std::max(0LL, (ate->tv_sec - agora.tv_sec) * 1000000000LL + (ate->tv_nsec - agora.tv_nsec));
    const long long fim = real.tv_nsec + falta;
    const timespec ateReal{real.tv_sec + time_t(fim / 1000000000LL), long(fim % 1000000000LL)};
    return ::pthread_mutex_timedlock(trava, &ateReal);
}

// The engine is kept mapped from the start (motorpreso.h). The private root
// comes first, as in the program: the client fixes its root at its first
// look at the configuration, and an engine on the system's settings locks
// the file for itself, so the report helper could not attach.
inline void mantemMotorFirebird() {
    ConfiguraMotorFirebirdEmbutido();
    mantemMotorMapeado();
}

// The attachment that keeps the engine loaded (motorpreso.h) goes at the run's end.
class SoltaMotorFirebird : public ::testing::Environment {
public:
    void TearDown() override { soltaMotorFirebird(); }
};
#endif

// Runs every test of the program under one application object of type App.
// Message boxes are answered by a script unless a test installs its own. The
// whole run gets its own program folder and XDG folders, so nothing is
// written beside the binaries or in the user's home.
template <class App>
int executaTestes(int argc, char **argv) {
#if defined(__SANITIZE_THREAD__)
    mantemMotorFirebird();
    // Read by the processes started from here on, not by this one: the
    // report helper's end on a text that overflows the engine's stack is
    // meant, a plain SIGSEGV as in the program, not a report.
    qputenv("TSAN_OPTIONS", qgetenv("TSAN_OPTIONS") + ":handle_segv=0");
#endif
    QTemporaryDir pasta(QDir::tempPath() + "/vardorun-XXXXXX");
    if (!pasta.isValid()) {
        std::fprintf(stderr, "Não foi possível criar a pasta temporária dos testes: %s\n",
                     qPrintable(pasta.errorString()));
        return 2;
    }
    for (const char *var : {"VARDO_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString p = QDir(pasta.path()).filePath(QString::fromLatin1(var).toLower());
        QDir().mkpath(p);
        qputenv(var, QFile::encodeName(p));
    }
    // The runtime folder must be private to the user, as the temporary folder is.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(pasta.path()));
    App app(argc, argv);
    setPrompt(std::make_shared<ScriptedPrompt>());
    testdb::vigiaTransacoes();
    // A job's call handed back that nothing waits for fails instead of hanging.
    TTrabalhador::VigiaChamador(60000);
    ::testing::InitGoogleTest(&argc, argv);
#if defined(__SANITIZE_THREAD__)
    ::testing::AddGlobalTestEnvironment(new SoltaMotorFirebird);
#endif
    return RUN_ALL_TESTS();
}
