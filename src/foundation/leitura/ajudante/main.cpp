// The helper that runs report SQL on embedded Firebird for the program (see
// leituraajudante.h): started with the private argument, the memory limit
// in MB and the program's process id; the conversation is on descriptor 0.
#include "foundation/leitura/leituraajudante.h"
#include "foundation/support/processoajudante.h"
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

int main(int argc, char **argv) {
    if (argc != 4 || std::strcmp(argv[1], LeituraAjudante::Argumento) != 0) {
        std::fputs("Este programa é iniciado pelo sistema para executar as consultas dos relatórios.\n", stderr);
        return 2;
    }
    LimiteMemoriaLeituraMB = std::atoi(argv[2]);
    // The program's end comes as SIGTERM, taken by the helper's own watch
    // (blocked here, before the engine starts any thread): killed, the helper
    // could leave one of the engine's shared locks held.
    sigset_t termino;
    sigemptyset(&termino);
    sigaddset(&termino, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &termino, nullptr);
    // The system's cap: twice the limit the program watches and room for the
    // engine's own (its libraries, its threads' stacks).
    if (!PreparaAjudante(std::atoll(argv[3]), LimiteMemoriaLeituraMB > 0 ? LimiteMemoriaLeituraMB * 2 + 1024 : 0,
                         SIGTERM))
        return 0;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    LeituraAjudante::Atende(0);
}
