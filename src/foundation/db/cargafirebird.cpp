/*
 * Loads rows into a Firebird or InterBase database through the client library, bypassing Qt's
 * query layer. Everything runs in one transaction of its own, started without an undo log. The
 * constructor borrows the attachment Qt's driver already holds, registers the transaction with the
 * TConexao and starts it. Insere prepares a one-row INSERT and, for the PedidoCompilado form,
 * first tries insereBlr. Otherwise it groups rows into EXECUTE BLOCK statements and sends the
 * leftover rows one at a time. escreveValor writes each value in the engine's binary layout into a
 * buffer described by an XSQLDA. Commit or Rollback ends the transaction and releases the
 * connection's claim; the destructor rolls back whatever was not committed.
 */
#include "foundation/db/cargafirebirdinterno.h"
#include "foundation/db/firebirdnativo.h"
#include "foundation/support/excecao.h"
#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QTime>
#include <cmath>
#include <cstring>
#include <ibase.h>
#include <limits>
#include <vector>

using fbnativo::TComando;
using fbnativo::TXsqlda;

using namespace CargaFirebird;

// The statement handle goes into c.h, and the statement is prepared in the load's transaction.
// saida may be nullptr when no output description is needed. The status is checked after each
// call.
void TCargaFirebird::Privado::prepara(TComando &c, const QByteArray &sql, XSQLDA *saida) {
    isc_dsql_allocate_statement(st, &db, &c.h);
    verifica(st);
    isc_dsql_prepare(st, &tr, &c.h, 0, sql.constData(), kDialeto, saida);
    verifica(st);
}

// A segment's length is an unsigned short, so data goes in pieces of at most 32768 bytes; 70000
// bytes are sent as 32768, 32768 and 4464. A failed put cancels the blob with a separate status
// array, so st still holds the original error for verifica. Empty data creates and closes a blob
// with no segments.
ISC_QUAD TCargaFirebird::Privado::blob(const QByteArray &dados) {
    ISC_QUAD id{};
    isc_blob_handle b = 0;
    isc_create_blob2(st, &db, &tr, &b, &id, 0, nullptr);
    verifica(st);
    for (qsizetype p = 0; p < dados.size();) {
        const unsigned short n = static_cast<unsigned short>(qMin<qsizetype>(32768, dados.size() - p));
        if (isc_put_segment(st, &b, n, dados.constData() + p)) {
            ISC_STATUS_ARRAY s2;
            isc_cancel_blob(s2, &b);
            verifica(st);
        }
        p += n;
    }
    isc_close_blob(st, &b);
    verifica(st);
    return id;
}

// True only for the Firebird or InterBase server types on an open QIBASE connection whose handle
// is a nonzero isc_db_handle.
bool TCargaFirebird::Disponivel(const TConexao &db) {
    if (db.ServerType != BD_FireBird && db.ServerType != BD_Interbase) return false;
    const QSqlDatabase q = db.db();
    if (!q.isOpen() || !q.driver()) return false;
    const QVariant h = q.driver()->handle();
    // The Firebird driver hands its attachment out as the client library's handle.
    return q.driverName() == QLatin1String("QIBASE") && h.metaType() == QMetaType::fromType<isc_db_handle>() &&
           h.value<isc_db_handle>() != 0;
}

TCargaFirebird::TCargaFirebird(TConexao &db, TFormaCarga forma) : d(std::make_unique<Privado>()) {
    // The load cannot start without a usable attachment; the constructor throws before claiming
    // the connection.
    if (!Disponivel(db)) throw EDatabaseError(QStringLiteral("Conexão Firebird indisponível para a carga."));
    const QVariant h = db.db().driver()->handle();
    d->db = h.value<isc_db_handle>();
    d->forma = forma;
    // The connection counts this transaction as its open one (and refuses another meanwhile).
    db.AbreTransacaoPropria();
    d->conexao = &db;
    // A bulk load keeps no undo log: a failure rolls the whole transaction back.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait,
                               isc_tpb_no_auto_undo};
    isc_start_transaction(d->st, &d->tr, 1, &d->db, short(sizeof tpb), tpb);
    // A status vector starting 1 with a nonzero code marks a failed start. The connection's claim
    // is released before the status check reports the error, so the connection is not left with a
    // transaction marked as open.
    if (d->st[0] == 1 && d->st[1] > 0) db.FechaTransacaoPropria(false);
    verifica(d->st);
}

// After a successful Commit the transaction handle is zero, so Rollback does nothing. Errors are
// swallowed so the destructor never throws.
TCargaFirebird::~TCargaFirebird() {
    try {
        Rollback();
    } catch (const Exception &) {
    }
}

void TCargaFirebird::Executa(const QString &sql) {
    const QByteArray s = sql.toUtf8();
    // Runs a statement without parameters in the load's transaction.
    isc_dsql_execute_immediate(d->st, &d->db, &d->tr, 0, s.constData(), kDialeto, nullptr);
    verifica(d->st);
}

namespace {

[[noreturn]] void valorInvalido(const QString &tabela, const QString &coluna, const QVariant &v) {
    throw EDatabaseError(tabela + '.' + coluna + QStringLiteral(": valor inválido para a coluna: ") + v.toString());
}

// Firebird scales are negative, so the value is multiplied by 10 to the power of -escala and
// rounded half away from zero. For example, 12.345 at scale -2 becomes 1234.5 and then 1235. The
// 9.2e18 bound keeps the rounded value within qint64. At scale 0 only doubles are rounded; other
// types go through toLongLong.
qint64 inteiroEscalado(const QVariant &v, short escala, bool *ok) {
    if (escala == 0) {
        if (v.typeId() == QMetaType::Double) {
            const double x = v.toDouble();
            *ok = std::isfinite(x) && std::fabs(x) < 9.2e18;
            return *ok ? std::llround(x) : 0;
        }
        return v.toLongLong(ok);
    }
    const double x = v.toDouble(ok) * std::pow(10.0, -escala);
    *ok = *ok && std::isfinite(x) && std::fabs(x) < 9.2e18;
    return *ok ? std::llround(x) : 0;
}

// A whole number, scaled as the column keeps it, in the engine's type T.
template <class T>
void poeInteiro(char *dado, const QVariant &v, short escala, const QString &tabela, const QString &coluna) {
    bool ok = true;
    const qint64 x = inteiroEscalado(v, escala, &ok);
    // The value must fit the target type. For example, 40000 fails for an SQL_SHORT column.
    if (!ok || x < std::numeric_limits<T>::min() || x > std::numeric_limits<T>::max()) valorInvalido(tabela, coluna, v);
    const T y = T(x);
    std::memcpy(dado, &y, sizeof y);
}

// Bytes as they are, text as UTF-8 (the database's character set).
QByteArray bytesDe(const QVariant &v) {
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
}

// The engine's day (from 17 Nov 1858) and time (tenths of a millisecond).
ISC_DATE diaFirebird(const QDate &d) { return ISC_DATE(d.toJulianDay() - 2400001); }
// For example, 01:00:00 is 3,600,000 ms, which is stored as 36,000,000.
ISC_TIME horaFirebird(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }

// A floating number in the engine's type T.
template <class T>
void poeReal(char *dado, const QVariant &v, const QString &tabela, const QString &coluna) {
    bool ok = true;
    // Only the conversion itself is checked. A double narrowed to float may lose precision.
    const T x = T(v.toDouble(&ok));
    if (!ok) valorInvalido(tabela, coluna, v);
    std::memcpy(dado, &x, sizeof x);
}

} // namespace

namespace CargaFirebird {

// One value in the engine's format at `dado`, as the parameter's type asks.
void escreveValor(TCargaFirebird::Privado &d, const TParametro &p, char *dado, const QVariant &v,
                  const QString &tabela, const QString &coluna) {
    switch (p.tipo) {
    case SQL_VARYING: {
        const QByteArray b = bytesDe(v);
        // The limit is in UTF-8 bytes, not characters, so accented text can exceed a column sized
        // in characters. The value is stored as a two-byte length followed by the bytes.
        if (b.size() > p.tamanho)
            throw EDatabaseError(tabela + '.' + coluna +
                                 QStringLiteral(": texto maior que a coluna admite (%1 de %2 bytes).")
                                     .arg(b.size())
                                     .arg(p.tamanho));
        const short len = short(b.size());
        std::memcpy(dado, &len, 2);
        std::memcpy(dado + 2, b.constData(), size_t(b.size()));
        break;
    }
    case SQL_SHORT: poeInteiro<short>(dado, v, p.escala, tabela, coluna); break;
    case SQL_LONG: poeInteiro<ISC_LONG>(dado, v, p.escala, tabela, coluna); break;
    case SQL_INT64: poeInteiro<ISC_INT64>(dado, v, p.escala, tabela, coluna); break;
    case SQL_FLOAT: poeReal<float>(dado, v, tabela, coluna); break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT: poeReal<double>(dado, v, tabela, coluna); break;
    case SQL_TYPE_DATE: {
        // A date-time value supplies its date part.
        const QDate dt = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (!dt.isValid()) valorInvalido(tabela, coluna, v);
        const ISC_DATE x = diaFirebird(dt);
        std::memcpy(dado, &x, sizeof x);
        break;
    }
    case SQL_TYPE_TIME: {
        const QTime t = v.typeId() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        if (!t.isValid()) valorInvalido(tabela, coluna, v);
        const ISC_TIME x = horaFirebird(t);
        std::memcpy(dado, &x, sizeof x);
        break;
    }
    case SQL_TIMESTAMP: {
        // A plain date becomes the start of that day.
        const QDateTime t = v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        if (!t.isValid()) valorInvalido(tabela, coluna, v);
        ISC_TIMESTAMP x;
        x.timestamp_date = diaFirebird(t.date());
        x.timestamp_time = horaFirebird(t.time());
        std::memcpy(dado, &x, sizeof x);
        break;
    }
    case SQL_BLOB: {
        // The blob is written in the load's transaction as soon as the value is seen; the
        // parameter carries only its id.
        const ISC_QUAD id = d.blob(bytesDe(v));
        std::memcpy(dado, &id, sizeof id);
        break;
    }
    case SQL_BOOLEAN: {
        const FB_BOOLEAN x = v.toBool() ? FB_TRUE : FB_FALSE;
        std::memcpy(dado, &x, sizeof x);
        break;
    }
    // Types outside this list, such as array columns, stop the load with the engine's type code in
    // the message.
    default:
        throw EDatabaseError(tabela + '.' + coluna +
                             QStringLiteral(": tipo de coluna não suportado na restauração (%1).").arg(p.tipo));
    }
}

} // namespace CargaFirebird

namespace {

// A prepared INSERT (or a block of them) with its parameters laid out in one
// buffer; text goes as VARYING of the column's size.
struct TInsercao {
    TComando c;
    TXsqlda entrada{1};
    std::vector<TParametro> ps;
    std::vector<char> buffer;
    std::vector<short> nulos;
    // Bytes a row takes in the message.
    size_t bytesLinha = 0;

    // SQL_TEXT parameters are sent as VARYING, so short text needs no padding. Setting bit 1 marks
    // every parameter nullable, so its indicator is read. Each offset is rounded up to a multiple
    // of 8, and each slot takes at least 8 bytes. For example, VARCHAR(10) (12 bytes) sits at 0
    // and an INTEGER at 16, so a row takes 24 bytes.
    void prepara(TCargaFirebird::Privado &d, const QString &sql, int parametros) {
        d.prepara(c, sql.toUtf8(), nullptr);
        entrada.aloca(parametros);
        isc_dsql_describe_bind(d.st, &c.h, 1, entrada.da);
        verifica(d.st);
        // A mismatch means the statement text did not produce one marker per column.
        if (entrada.da->sqld != parametros) throw EDatabaseError(QStringLiteral("Parâmetros inesperados na inclusão: ") + sql.left(200));
        ps.assign(size_t(parametros), {});
        size_t total = 0;
        for (int i = 0; i < parametros; ++i) {
            XSQLVAR &v = entrada.da->sqlvar[i];
            TParametro &p = ps[size_t(i)];
            p.tipo = short(v.sqltype & ~1);
            if (p.tipo == SQL_TEXT) p.tipo = SQL_VARYING;
            p.escala = v.sqlscale;
            p.tamanho = v.sqllen;
            p.conjunto = v.sqlsubtype;
            v.sqltype = short(p.tipo | 1);
            size_t bytes = size_t(v.sqllen);
            if (p.tipo == SQL_VARYING) bytes += 2;
            total = (total + 7) & ~size_t(7);
            p.pos = total;
            total += qMax<size_t>(bytes, 8);
        }
        bytesLinha = total;
        // The vectors are not resized after this point, so the sqldata and sqlind pointers stored
        // below stay valid.
        buffer.assign(total + 8, 0);
        nulos.assign(size_t(parametros), 0);
        for (int i = 0; i < parametros; ++i) {
            entrada.da->sqlvar[i].sqldata = buffer.data() + ps[size_t(i)].pos;
            entrada.da->sqlvar[i].sqlind = &nulos[size_t(i)];
        }
    }

    // The row's values into the parameters from `primeiro` on.
    void preenche(TCargaFirebird::Privado &d, int primeiro, const QList<QVariant> &linha, const QString &tabela,
                  const QStringList &colunas) {
        const int n = int(colunas.size());
        for (int i = 0; i < n; ++i) {
            // Columns beyond a short row's length are sent as NULL.
            const QVariant &v = i < linha.size() ? linha[i] : QVariant();
            const size_t k = size_t(primeiro + i);
            // An indicator of -1 means NULL, and the buffer slot is left as it is.
            nulos[k] = v.isNull() ? -1 : 0;
            if (!v.isNull()) escreveValor(d, ps[k], buffer.data() + ps[k].pos, v, tabela, colunas[i]);
        }
    }

    void executa(TCargaFirebird::Privado &d) {
        isc_dsql_execute(d.st, &d.tr, &c.h, kDialeto, entrada.da);
        verifica(d.st);
    }
};

} // namespace


void TCargaFirebird::Insere(const QString &tabela, const QStringList &colunas, const QList<QList<QVariant>> &linhas) {
    // Table and column names are pasted into the SQL text exactly as given.
    if (colunas.isEmpty() || linhas.isEmpty()) return;
    const int n = int(colunas.size());
    QStringList marcas;
    for (int i = 0; i < n; ++i) marcas << QStringLiteral("?");
    const QString lista = colunas.join(',');
    TInsercao uma;
    uma.prepara(*d, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabela, lista, marcas.join(',')), n);
    // When insereBlr declines, the rows take the statement path below.
    if (d->forma == TFormaCarga::PedidoCompilado && insereBlr(*d, uma.ps, tabela, colunas, linhas)) return;

    // Many rows go in one EXECUTE BLOCK, kept under the engine's 64 KB limits
    // of statement text and message; the rest one by one, as are all of them
    // when the engine refuses the block.
    auto textoBloco = [&](int linhasBloco) {
        // Row b's column k becomes parameter Pb_k, typed as that column.
        QStringList parametros, insercoes;
        for (int b = 0; b < linhasBloco; ++b) {
            QStringList valores;
            for (int k = 0; k < n; ++k) {
                const QString p = QStringLiteral("P%1_%2").arg(b).arg(k);
                parametros << p + QStringLiteral(" TYPE OF COLUMN ") + tabela + '.' + colunas[k] + QStringLiteral(" = ?");
                valores << ':' + p;
            }
            insercoes << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);").arg(tabela, lista, valores.join(','));
        }
        return QStringLiteral("EXECUTE BLOCK (") + parametros.join(',') + QStringLiteral(") AS BEGIN ") +
               insercoes.join(' ') + QStringLiteral(" END");
    };
    // A row's share of the text, with room for longer parameter numbers.
    const qsizetype porLinha = textoBloco(1).toUtf8().size() + 8 * n;
    // One row's parameter bytes plus two bytes of null indicator per column.
    const size_t mensagem = uma.bytesLinha + 2 * size_t(n);
    // The block size is the smaller of the two 60000-byte quotients, clamped to between 1 and 64
    // rows. For example, 2000 text bytes and 1000 message bytes per row give min(30, 60), which is
    // 30 rows.
    const int bloco = int(std::clamp<qsizetype>(
        qMin<qsizetype>(60000 / qMax<qsizetype>(porLinha, 1), qsizetype(60000 / qMax<size_t>(mensagem, 1))), 1, 64));
    qsizetype r = 0;
    if (bloco > 1 && linhas.size() >= bloco) {
        TInsercao varias;
        bool preparado = true;
        // A block the engine refuses to prepare sends all rows singly; errors during execution
        // still propagate.
        try {
            varias.prepara(*d, textoBloco(bloco), n * bloco);
        } catch (const EDatabaseError &) {
            preparado = false;
        }
        // Only whole blocks go here. For 150 rows with blocks of 64, two blocks take 128 rows and
        // the loop below inserts the remaining 22.
        for (; preparado && r + bloco <= linhas.size(); r += bloco) {
            for (int b = 0; b < bloco; ++b) varias.preenche(*d, b * n, linhas[r + b], tabela, colunas);
            varias.executa(*d);
        }
    }
    for (; r < linhas.size(); ++r) {
        uma.preenche(*d, 0, linhas[r], tabela, colunas);
        uma.executa(*d);
    }
}

void TCargaFirebird::Commit() {
    // With no open transaction it does nothing. The claim is released only after the commit's
    // status check.
    if (!d->tr) return;
    isc_commit_transaction(d->st, &d->tr);
    verifica(d->st);
    d->conexao->FechaTransacaoPropria(true);
}

void TCargaFirebird::Rollback() {
    if (!d->tr) return;
    // The claim is released before the status check, so a failed rollback still frees the
    // connection.
    isc_rollback_transaction(d->st, &d->tr);
    // Failed or not, the engine ends it with the attachment: no longer the connection's.
    d->conexao->FechaTransacaoPropria(false);
    verifica(d->st);
}
