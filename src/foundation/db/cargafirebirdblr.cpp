// The Firebird restore's fast path.
//
// Why: a request compiled from BLR, as the engine's own restore tool sends
// it, stores each row straight from its message, without the SQL layer; a
// restore's rows go in about twice as fast as by EXECUTE BLOCK batches.
// The price is a hand-assembled request on the client library's raw handles.
//
// How to drop it: delete this file and insereBlr's declaration in
// cargafirebirdinterno.h, and take the line that calls it out of
// TCargaFirebird::Insere; every row then goes by SQL, the way
// TFormaCarga::Sql (which the tests run beside this one) already takes.
#include "foundation/db/cargafirebirdinterno.h"
#include <cstring>

namespace CargaFirebird {

// The fastest way in, the one the engine's own restore takes: a request
// compiled from BLR that stores the row each message carries, without the
// SQL layer. Its message has, for each column, the value in the type the
// column was described with and then a null flag. False when that can't be
// built or compiled; the rows then go by SQL.
bool insereBlr(TCargaFirebird::Privado &d, const std::vector<TParametro> &tipos, const QString &tabela,
               const QStringList &colunas, const QList<QList<QVariant>> &linhas) {
    const int n = int(colunas.size());
    QByteArray blr;
    auto b = [&](int x) { blr.append(char(x & 0xFF)); };
    auto w = [&](int x) {
        b(x);
        b(x >> 8);
    };
    // Names as the catalogue keeps unquoted identifiers, as SQL would take them.
    auto nome = [&](const QString &t) {
        const QByteArray a = t.toUpper().toUtf8();
        if (a.isEmpty() || a.size() > 255) return false;
        b(int(a.size()));
        blr.append(a);
        return true;
    };
    b(blr_version5);
    b(blr_begin);
    b(blr_message);
    b(0);
    w(2 * n);
    std::vector<TParametro> campos(tipos.begin(), tipos.end());
    std::vector<size_t> nulo(static_cast<size_t>(n));
    size_t fim = 0;
    auto coloca = [&](size_t alinhamento, size_t tamanho) {
        fim = (fim + alinhamento - 1) / alinhamento * alinhamento;
        const size_t pos = fim;
        fim += tamanho;
        return pos;
    };
    for (int i = 0; i < n; ++i) {
        TParametro &p = campos[size_t(i)];
        switch (p.tipo) {
        case SQL_VARYING: b(blr_varying2); w(p.conjunto); w(p.tamanho); p.pos = coloca(2, 2 + size_t(p.tamanho)); break;
        case SQL_SHORT: b(blr_short); b(p.escala); p.pos = coloca(2, 2); break;
        case SQL_LONG: b(blr_long); b(p.escala); p.pos = coloca(4, 4); break;
        case SQL_INT64: b(blr_int64); b(p.escala); p.pos = coloca(8, 8); break;
        case SQL_FLOAT: b(blr_float); p.pos = coloca(4, 4); break;
        case SQL_DOUBLE: b(blr_double); p.pos = coloca(8, 8); break;
        case SQL_D_FLOAT: b(blr_d_float); p.pos = coloca(8, 8); break;
        case SQL_TYPE_DATE: b(blr_sql_date); p.pos = coloca(4, 4); break;
        case SQL_TYPE_TIME: b(blr_sql_time); p.pos = coloca(4, 4); break;
        case SQL_TIMESTAMP: b(blr_timestamp); p.pos = coloca(4, 8); break;
        case SQL_BLOB: b(blr_quad); b(0); p.pos = coloca(4, 8); break;
        case SQL_BOOLEAN: b(blr_bool); p.pos = coloca(1, 1); break;
        default: return false;
        }
        b(blr_short);
        b(0);
        nulo[size_t(i)] = coloca(2, 2);
    }
    b(blr_receive);
    b(0);
    b(blr_store);
    b(blr_relation);
    if (!nome(tabela)) return false;
    b(0);
    b(blr_begin);
    for (int i = 0; i < n; ++i) {
        b(blr_assignment);
        b(blr_parameter2);
        b(0);
        w(2 * i);
        w(2 * i + 1);
        b(blr_field);
        b(0);
        if (!nome(colunas[i])) return false;
    }
    b(blr_end);
    b(blr_end);
    b(blr_eoc);
    if (blr.size() > 32767 || fim > 32767) return false;

    struct TRequisicao {
        isc_req_handle h = 0;
        ~TRequisicao() {
            ISC_STATUS_ARRAY st;
            if (h) isc_release_request(st, &h);
        }
    } req;
    if (isc_compile_request(d.st, &d.db, &req.h, short(blr.size()), blr.constData())) return false;
    std::vector<char> msg(fim + 8, 0);
    for (const QList<QVariant> &linha : linhas) {
        for (int i = 0; i < n; ++i) {
            const QVariant &v = i < linha.size() ? linha[i] : QVariant();
            const short flag = v.isNull() ? -1 : 0;
            std::memcpy(msg.data() + nulo[size_t(i)], &flag, 2);
            if (!v.isNull()) escreveValor(d, campos[size_t(i)], msg.data() + campos[size_t(i)].pos, v, tabela, colunas[i]);
        }
        isc_start_and_send(d.st, &req.h, &d.tr, 0, short(fim), msg.data(), 0);
        verifica(d.st);
    }
    return true;
}

} // namespace CargaFirebird
