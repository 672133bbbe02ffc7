// The helper that runs a report's code for the program (see scriptrel.h):
// started with the private argument, the memory limit in MB and the
// program's process id; the conversation is on descriptor 0.
#include "reports/motor/scriptrel.h"
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 4 || std::strcmp(argv[1], AjudanteScript::Argumento) != 0) {
        std::fputs("Este programa é iniciado pelo sistema para executar o código dos relatórios.\n", stderr);
        return 2;
    }
    // Goes with the program, whatever ends it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(std::atoll(argv[3]))) return 0;
    ::dup2(2, 1);   // nothing the engine prints reaches the conversation
    // The code's console.log and the engine's warnings are the report's
    // business, not the user's terminal's.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
#if !defined(__SANITIZE_ADDRESS__)
    // The system's cap: the address space the engine has now plus twice the
    // limit the program watches; past it an allocation fails here, in the
    // helper, never in the program.
    const long limiteMB = std::atol(argv[2]);
    if (limiteMB > 0) {
        long paginas = 0;
        if (FILE *f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &paginas) != 1) paginas = 0;
            std::fclose(f);
        }
        const rlim_t teto = rlim_t(paginas) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(limiteMB) * 2 * 1024 * 1024 +
                            rlim_t(256) * 1024 * 1024;
        const rlimit r{teto, teto};
        ::setrlimit(RLIMIT_AS, &r);
    }
#endif
    AjudanteScript::Atende(0);
}
