#include "esperatrava.h"
#include <QHash>
#include <QMutex>
#include <cstdarg>
#include <vector>

namespace {
QMutex g_trava;
QHash<isc_db_handle, int> g_segundos;

// The client library's transaction element: the length is read as an int,
// written here full width so either reading holds.
struct TElemento {
    isc_db_handle *anexo;
    long tamanho;
    const char *parametros;
};

std::vector<char> parametrosComEspera(int segundos) {
    const unsigned s = unsigned(segundos);
    // The library's own defaults (concurrency, write, wait) and the bound.
    return {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait, isc_tpb_lock_timeout, 4,
            char(s & 0xff), char((s >> 8) & 0xff), char((s >> 16) & 0xff), char((s >> 24) & 0xff)};
}
} // namespace

void DefineEsperaTravaFirebird(isc_db_handle anexo, int segundos) {
    QMutexLocker l(&g_trava);
    if (segundos > 0) g_segundos.insert(anexo, segundos);
    else g_segundos.remove(anexo);
}

// Takes the place of the client library's start for the whole program (the
// Qt driver's calls included): a start without parameters on a registered
// attachment gets the bound; any other goes on as it came.
extern "C" ISC_STATUS ISC_EXPORT_VARARG isc_start_transaction(ISC_STATUS *st, isc_tr_handle *tr, short n, ...) {
    std::vector<TElemento> elementos(n > 0 ? size_t(n) : 0);
    std::vector<std::vector<char>> proprios;
    proprios.reserve(elementos.size());
    va_list ap;
    va_start(ap, n);
    for (TElemento &e : elementos) {
        e.anexo = va_arg(ap, isc_db_handle *);
        e.tamanho = va_arg(ap, int);
        e.parametros = va_arg(ap, const char *);
    }
    va_end(ap);
    {
        QMutexLocker l(&g_trava);
        for (TElemento &e : elementos) {
            if (e.tamanho != 0 || !e.anexo) continue;
            const int s = g_segundos.value(*e.anexo, 0);
            if (s <= 0) continue;
            proprios.push_back(parametrosComEspera(s));
            e.parametros = proprios.back().data();
            e.tamanho = long(proprios.back().size());
        }
    }
    return isc_start_multiple(st, tr, n, elementos.data());
}
