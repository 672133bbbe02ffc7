// The helper that runs a report's code for the program (see scriptrel.h):
// started with the private argument, the memory limit in MB and the
// program's process id; the conversation is on descriptor 0.
#include "reports/motor/scriptrel.h"
#include "foundation/support/processoajudante.h"
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 4 || std::strcmp(argv[1], AjudanteScript::Argumento) != 0) {
        std::fputs("Este programa é iniciado pelo sistema para executar o código dos relatórios.\n", stderr);
        return 2;
    }
    // The system's cap: twice the limit the program watches and some room;
    // past it an allocation fails here, in the helper, never in the program.
    const long limiteMB = std::atol(argv[2]);
    if (!PreparaAjudante(std::atoll(argv[3]), limiteMB > 0 ? limiteMB * 2 + 256 : 0)) return 0;
    // The code's console.log and the engine's warnings are the report's
    // business, not the user's terminal's.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QCoreApplication app(argc, argv);
    AjudanteScript::Atende(0);
}
