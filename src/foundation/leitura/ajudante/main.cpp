// The helper that runs report SQL on embedded Firebird for the program (see
// leituraajudante.h): started with the private argument, the memory limit
// in MB and the program's process id; the conversation is on descriptor 0.
#include "foundation/leitura/leituraajudante.h"
#include "foundation/support/processoajudante.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 4 || std::strcmp(argv[1], LeituraAjudante::Argumento) != 0) {
        std::fputs("Este programa é iniciado pelo sistema para executar as consultas dos relatórios.\n", stderr);
        return 2;
    }
    LimiteMemoriaLeituraMB = std::atoi(argv[2]);
    // The system's cap: twice the limit the program watches and room for the
    // engine's own (its libraries, its threads' stacks).
    if (!PreparaAjudante(std::atoll(argv[3]), LimiteMemoriaLeituraMB > 0 ? LimiteMemoriaLeituraMB * 2 + 1024 : 0))
        return 0;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    LeituraAjudante::Atende(0);
}
