/*
 * Holds the embedded Firebird engine in place for the whole process. It does this by mapping the
 * engine library so it can never be unmapped and by keeping one private attachment to a scratch
 * database open. All three functions share one lock and one attachment handle. seguraMotorFirebird
 * acts only once per process, and soltaMotorFirebird releases the attachment before exit.
 */
#include "motorpreso.h"
#include <QDir>
#include <QFile>
#include <firebird/Interface.h>
#include <ibase.h>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace {
std::mutex g_trava;
isc_db_handle g_anexo = 0;
// Set before the attempt, so a failed creation is not retried by later callers.
bool g_feito = false;
} // namespace

void mantemMotorMapeado() {
    // RTLD_NODELETE keeps the library mapped even after every handle to it, the client's included,
    // is closed. The directory is null when it is unknown, and then nothing is opened.
    if (const char *plugins = Firebird::fb_get_master_interface()->getConfigManager()->getDirectory(
            Firebird::IConfigManager::DIR_PLUGINS))
        dlopen((std::string(plugins) + "/libEngine12.so").c_str(), RTLD_NOW | RTLD_NODELETE);
}

void seguraMotorFirebird(const QString &pasta) {
    const std::lock_guard<std::mutex> trava(g_trava);
    if (g_feito) return;
    g_feito = true;
    mantemMotorMapeado();
    ISC_STATUS_ARRAY st;
    isc_tr_handle tr = 0;
    const QByteArray sql = "CREATE DATABASE '" + QFile::encodeName(QDir(pasta).filePath("MOTORPRESO.FDB")) +
                           "' USER 'SYSDBA' PAGE_SIZE 4096";
    // Creating the database also attaches to it, which fills g_anexo. The argument 3 is the SQL
    // dialect.
    if (isc_dsql_execute_immediate(st, &g_anexo, &tr, 0, sql.constData(), 3, nullptr)) {
        // On failure the handle is cleared, so soltaMotorFirebird has nothing to detach.
        g_anexo = 0;
        std::fprintf(stderr, "Não foi possível manter o motor Firebird carregado:\n");
        const ISC_STATUS *v = st;
        char linha[512];
        while (fb_interpret(linha, sizeof linha, &v)) std::fprintf(stderr, "  %s\n", linha);
    }
}

void soltaMotorFirebird() {
    const std::lock_guard<std::mutex> trava(g_trava);
    ISC_STATUS_ARRAY st;
    if (g_anexo) isc_detach_database(st, &g_anexo);
    g_anexo = 0;
}
