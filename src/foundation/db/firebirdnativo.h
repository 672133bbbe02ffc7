#pragma once
// Small pieces of the Firebird client library's C interface shared by the
// code that works on the attachment Qt opened.
#include "foundation/support/excecao.h"
#include <QStringList>
#include <cstdlib>
#include <ibase.h>
#include <new>

namespace fbnativo {

constexpr unsigned short kDialeto = 3;

// The engine's text of a status vector (one line per part).
inline QString textoErro(const ISC_STATUS *st) {
    char buf[1024];
    const ISC_STATUS *pv = st;
    QStringList partes;
    while (fb_interpret(buf, sizeof buf, &pv)) partes << QString::fromUtf8(buf);
    return partes.join(QStringLiteral("\n"));
}

inline bool falhou(const ISC_STATUS *st) { return st[0] == 1 && st[1] > 0; }

// The engine's code is kept (the first GDS code; isc_sqlcode for older callers).
inline void verifica(const ISC_STATUS *st) {
    if (falhou(st)) throw EDatabaseError(textoErro(st), int(isc_sqlcode(st)));
}

struct TXsqlda {
    XSQLDA *da = nullptr;
    explicit TXsqlda(int n) { aloca(n); }
    ~TXsqlda() { std::free(da); }
    TXsqlda(const TXsqlda &) = delete;
    TXsqlda &operator=(const TXsqlda &) = delete;
    void aloca(int n) {
        std::free(da);
        da = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(n > 1 ? n : 1)));
        if (!da) throw std::bad_alloc();
        da->version = SQLDA_VERSION1;
        da->sqln = short(n > 1 ? n : 1);
    }
};

// A prepared statement, freed with its object.
struct TComando {
    isc_stmt_handle h = 0;
    TComando() = default;
    TComando(const TComando &) = delete;
    TComando &operator=(const TComando &) = delete;
    ~TComando() {
        if (h) {
            ISC_STATUS_ARRAY st;
            isc_dsql_free_statement(st, &h, DSQL_drop);
        }
    }
};

} // namespace fbnativo
