/*
 * Database helpers built on TConexao and TQuery. Every routine gets its connection through conn(),
 * which falls back to GetDatabase() and throws EDatabaseError when neither exists. The transaction
 * routines open and close the connection's levels and warn on misuse. The value routines coerce a
 * QVariant to the column type found in a dictionary or the catalogue, so the lookups
 * (ExisteRegistro, GeraProximoCodigo) bind typed parameters built by AplicaCondicoes.
 * InsereComProximoCodigo retries inserts on duplicate keys, a process-wide cache keeps table lists
 * per engine and database until LiberaListaTabelas, and TQySistema accumulates statement text and
 * runs it as a read or a write.
 */
#include "rotinasbd.h"
#include "dialeto.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "transacao.h"
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlField>
#include <QSqlRecord>

// Returns the given connection or, for null, the main one. It throws instead of returning a null
// reference, so every caller may dereference the result.
static TConexao &conn(TConexao *db) {
    TConexao *c = db ? db : GetDatabase();
    if (!c) throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados."));
    return *c;
}

// The new query is bound to the resolved connection; like conn(), this throws when no connection
// is available.
std::unique_ptr<TQuery> CriaQuery(TConexao *db) { return std::make_unique<TQuery>(&conn(db)); }

void ConfigQuery(TQuery &q, TConexao *db) { q.SetDatabase(&conn(db)); }

void CriaConexao(TConexao &db, const QString &engineName, const QString &remoteDatabase, const QString &user,
                 const QString &password, const QString &extraParam) {
    // Closes first so the new settings apply on the next open. Params starts with the user and the
    // password; a matching engine then appends its own extra (if it has one) and extraParam. An
    // unknown engine name leaves ServerType unset, ReadCommitted untouched and extraParam out.
    db.Close();
    db.Name = QStringLiteral("sdbConexao");
    db.LoginPrompt = false;
    db.RemoteDatabase = remoteDatabase;
    db.Params = {QStringLiteral("USER NAME=") + user, QStringLiteral("PASSWORD=") + password};
    // Names compare upper case, so "firebird" matches FIREBIRD and yields Params USER NAME=…,
    // PASSWORD=…, SQL DIALECT=3, extraParam.
    const QString e = engineName.toUpper();
    struct { const char *name; TBDSuportados type; const char *extra; } const table[] = {
        {"INTERBASE", BD_Interbase, "SQL DIALECT=3"}, {"SQLSERVER", BD_SqlServer, "MAX CURSORS=100"},
        {"MYSQL", BD_MySql, nullptr}, {"ORACLE", BD_Oracle, nullptr},
        {"FIREBIRD", BD_FireBird, "SQL DIALECT=3"}, {"POSTGRESQL", BD_PostgreSQL, nullptr}};
    for (const auto &t : table) {
        if (e != QLatin1String(t.name)) continue;
        db.ServerType = t.type;
        db.ServerTypeSet = true;
        if (t.extra) db.Params << QString::fromLatin1(t.extra);
        db.ReadCommitted = true;
        db.Params << extraParam;
        return;
    }
}

void ClonaConexao(const TConexao &src, TConexao &dst) { src.CloneTo(dst); }

// ---- transactions ----

static const char *const kJaExiste =
    "Já existe uma transação aberta para esse lançamento!\r\nO sistema utilizará esta transação para finalizar\r\nIDERRO %1";
static const char *const kNaoHaFinalizar =
    "Não há transação em aberto para ser finalizada!\r\nO sistema abrirá uma nova transação para ser finalizada!\r\nIDERRO %1";
static const char *const kNaoHaCancelar = "Não há transação em aberto para ser cancelada!\r\nIDERRO %1";

// Each IniciaTransacao opens a level of the connection's guards: inside an
// open transaction (kept, as the warning says) a savepoint, so the matching
// FinalizaTransacao ends only that level and never commits the caller's work.
static void inicia(TConexao &db, const char *code) {
    if (db.InTransaction()) prompt().warning(QString::fromUtf8(kJaExiste).arg(QLatin1String(code)));
    db.AbreNivel();
}

// There are three cases: no transaction, an open level, or a transaction with no level. codeCommit
// and codeRollback fill the IDERRO of the two warnings.
static void finaliza(TConexao &db, bool commit, const char *codeCommit, const char *codeRollback) {
    if (!db.InTransaction()) {
        // A rollback with nothing open only warns; nothing is sent to the database.
        if (!commit) {
            prompt().warning(QString::fromUtf8(kNaoHaCancelar).arg(QLatin1String(codeRollback)));
            return;
        }
        prompt().warning(QString::fromUtf8(kNaoHaFinalizar).arg(QLatin1String(codeCommit)));
        // A commit with nothing open warns, then starts and commits an empty transaction, so the
        // caller's finish still reaches the database.
        db.StartTransaction();
        db.Commit();
        return;
    }
    if (db.Niveis() > 0) {
        // Ends only the innermost level (index Niveis() - 1), committing or rolling back that
        // level alone.
        db.FechaNivel(db.Niveis() - 1, commit);
        return;
    }
    // A transaction started without a level: its starter ends it here.
    if (commit) db.Commit(); else db.Rollback();
}

// Each overload passes its own IDERRO codes. The TQuery overloads use the query's connection, or
// the main one when the query has none.
void IniciaTransacao() { inicia(conn(nullptr), "001"); }
void IniciaTransacao(TQuery &q) { inicia(conn(q.Database()), "002"); }
void IniciaTransacao(TConexao &db) { inicia(db, "003"); }
void FinalizaTransacao(bool commit) { finaliza(conn(nullptr), commit, "004", "001"); }
void FinalizaTransacao(TQuery &q, bool commit) { finaliza(conn(q.Database()), commit, "005", "002"); }
void FinalizaTransacao(TConexao &db, bool commit) { finaliza(db, commit, "007", "004"); }

// ---- lookups ----

bool IdentificadorValido(const QString &name) {
    // A letter or underscore, then letters, digits, underscores or $. A dot, space or quote fails,
    // so qualified or quoted names are refused. The static compiles the pattern once.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return re.match(name).hasMatch();
}

// Called before a name is spliced into SQL text, so a bad name throws before any statement is
// built.
void ExigeIdentificador(const QString &name) {
    if (!IdentificadorValido(name))
        throw EDatabaseError(QStringLiteral("Nome de tabela ou campo inválido: %1").arg(name));
}

// A null QVariant that carries the column's metatype, so the bound NULL is typed. Text and any
// unlisted type get a null QString.
static QVariant nuloDoTipo(TTypeCampo tipo) {
    switch (tipo) {
    case tc_Integer: return QVariant(QMetaType(QMetaType::Int));
    case tc_Float: case tc_Number: return QVariant(QMetaType(QMetaType::Double));
    case tc_Data: return QVariant(QMetaType(QMetaType::QDate));
    case tc_Time: return QVariant(QMetaType(QMetaType::QTime));
    case tc_DateTime: return QVariant(QMetaType(QMetaType::QDateTime));
    case tc_Blob: return QVariant(QMetaType(QMetaType::QByteArray));
    default: return QVariant(QMetaType(QMetaType::QString));
    }
}

static bool ehTexto(TTypeCampo tipo) { return tipo == tc_Char || tipo == tc_Varchar || tipo == tc_Memo; }

// Null input, blank text for a column that is neither text nor blob, and an invalid date or
// datetime all become typed nulls before any conversion. For example, "  " for tc_Integer gives a
// null Int instead of throwing.
QVariant ValorDoTipo(const QVariant &value, TTypeCampo type, const QString &column) {
    if (value.isNull()) return nuloDoTipo(type);
    if (!ehTexto(type) && type != tc_Blob) {
        const int t = value.typeId();
        if ((t == QMetaType::QString || t == QMetaType::QByteArray) && value.toString().trimmed().isEmpty())
            return nuloDoTipo(type);
        // An invalid date is no date.
        if ((t == QMetaType::QDateTime && !value.toDateTime().isValid()) || (t == QMetaType::QDate && !value.toDate().isValid()))
            return nuloDoTipo(type);
    }
    // The record objects' own conversion: it refuses what the column can't hold.
    const QVariant v = ConverteValorCampo(value, type, column);
    // ConverteValorCampo returns an untyped null for null or empty dates and blobs; here that
    // becomes the column's typed null.
    if (v.isNull()) return nuloDoTipo(type);
    switch (type) {
    case tc_Integer: return v.toInt();
    case tc_Char: case tc_Varchar: case tc_Memo: return v.toString();
    case tc_Float: case tc_Number: return v.toDouble();
    // ConverteValorCampo gives a QDateTime for all three date types, so only the part the column
    // holds is kept here.
    case tc_Data: return v.toDateTime().date();
    case tc_Time: return v.toDateTime().time();
    case tc_DateTime: return v.toDateTime();
    case tc_Blob: return v.toByteArray();   // raw bytes, no re-encoding
    }
    return v;
}

// An Exception carrying the class name EConvertError. ConverteValorCampo throws it, and
// valorDaColuna catches it to mark a condition as unmatchable.
static Exception erroConversao(const QVariant &v, const QString &nome) {
    return Exception(QStringLiteral("Valor '%1' inválido para o campo %2").arg(v.toString(), nome),
                     QStringLiteral("EConvertError"));
}

// A value that already is what the column holds comes back as it is, with
// no conversion made (a save sets thousands of them).
static bool jaDoTipo(const QVariant &v, TTypeCampo tipo) {
    // Date, time and blob columns always go through conversion.
    if (v.isNull()) return false;
    switch (tipo) {
    case tc_Integer: return v.typeId() == QMetaType::Int;
    case tc_Char: case tc_Varchar: case tc_Memo: return v.typeId() == QMetaType::QString;
    case tc_Float: case tc_Number: return v.typeId() == QMetaType::Double;
    default: return false;
    }
}

// Null becomes 0 for integers, 0.0 for floats and an empty QString for text. For dates and blobs
// it becomes an untyped null QVariant.
QVariant ConverteValorCampo(const QVariant &v, TTypeCampo tipo, const QString &nome) {
    if (jaDoTipo(v, tipo)) return v;
    const int t = v.typeId();
    const bool texto = t == QMetaType::QString || t == QMetaType::QByteArray;
    switch (tipo) {
    case tc_Integer: {
        if (v.isNull()) return 0;
        // Floating values round with qRound, so 2.5 gives 3 instead of failing the integer parse.
        if (t == QMetaType::Double || t == QMetaType::Float) return qRound(v.toDouble());
        bool ok;
        // Text is trimmed first, so " 42 " gives 42, while "4.2" or "abc" fails and throws.
        const int n = texto ? v.toString().trimmed().toInt(&ok) : v.toInt(&ok);
        if (!ok) throw erroConversao(v, nome);
        return n;
    }
    case tc_Char: case tc_Varchar: case tc_Memo:
        if (v.isNull()) return QString();
        if (t == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
        return v.toString();
    case tc_Float: case tc_Number: {
        if (v.isNull()) return 0.0;
        bool ok;
        double d;
        if (texto) {
            QString s = v.toString().trimmed();
            // The C locale is tried first ("1234.5"). On failure, dots are dropped as thousand
            // separators and the comma becomes the decimal point, so "1.234,5" becomes "1234.5".
            // remove() and replace() change s itself.
            d = QLocale::c().toDouble(s, &ok);
            if (!ok) d = QLocale::c().toDouble(s.remove('.').replace(',', '.'), &ok);
        } else {
            d = v.toDouble(&ok);
        }
        if (!ok) throw erroConversao(v, nome);
        return d;
    }
    case tc_Data: case tc_Time: case tc_DateTime: {
        if (v.isNull()) return QVariant();
        QDateTime dt;
        // A date alone is taken at midnight, and a time alone is placed on the date 1899-12-30.
        if (t == QMetaType::QDateTime) dt = v.toDateTime();
        else if (t == QMetaType::QDate) dt = QDateTime(v.toDate(), QTime(0, 0));
        else if (t == QMetaType::QTime) dt = QDateTime(QDate(1899, 12, 30), v.toTime());
        else if (texto) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            // Formats are tried in order, day-first before ISO, and the first valid parse wins, so
            // a text with slashes is always read as day/month/year.
            for (const char *f : {"dd/MM/yyyy hh:mm:ss", "dd/MM/yyyy hh:mm", "dd/MM/yyyy", "yyyy-MM-dd hh:mm:ss",
                                  "yyyy-MM-ddThh:mm:ss", "yyyy-MM-dd"}) {
                dt = QDateTime::fromString(s, QLatin1String(f));
                if (dt.isValid()) break;
            }
            // A bare "hh:mm:ss" text becomes a time on the same base date used for QTime values.
            if (!dt.isValid()) {
                const QTime h = QTime::fromString(s, QStringLiteral("hh:mm:ss"));
                if (h.isValid()) dt = QDateTime(QDate(1899, 12, 30), h);
            }
            if (!dt.isValid()) throw erroConversao(v, nome);
        } else {
            // Any other variant type, such as a bool or an int, cannot become a date and throws.
            throw erroConversao(v, nome);
        }
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
    case tc_Blob:
        if (v.isNull()) return QVariant();
        // Text becomes its UTF-8 bytes; a byte array passes through unchanged.
        if (t == QMetaType::QString) return v.toString().toUtf8();
        return v.toByteArray();
    }
    return v;
}

namespace {
// The process-wide default dictionary. It is not owned here, so the pointed-to object must stay
// alive while TipoColuna may use it.
const TTiposColuna *g_tiposPadrao = nullptr;
}
const TTiposColuna *TiposColunaPadrao() { return g_tiposPadrao; }
void SetTiposColunaPadrao(const TTiposColuna *t) { g_tiposPadrao = t; }

// Maps the driver's field metatype. Anything unmatched, a bool for instance, counts as tc_Varchar.
static TTypeCampo tipoDoCatalogo(const QSqlField &f) {
    switch (f.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::LongLong: case QMetaType::ULongLong: return tc_Integer;
    case QMetaType::Double: case QMetaType::Float: return tc_Float;
    case QMetaType::QDate: return tc_Data;
    case QMetaType::QTime: return tc_Time;
    case QMetaType::QDateTime: return tc_DateTime;
    case QMetaType::QByteArray: return tc_Blob;
    default: return tc_Varchar;
    }
}

bool TipoColuna(TConexao &db, const QString &table, const QString &column, TTypeCampo &type,
                const TTiposColuna *dic) {
    // The dictionary's declared type wins; the catalogue is asked only when there is no entry and
    // the connection is open.
    if (!dic) dic = TiposColunaPadrao();
    if (dic && dic->TipoDeclarado(table, column, type)) return true;
    if (!db.Connected()) return false;
    // Unquoted names are kept upper case by some engines, lower case by others (PostgreSQL).
    QSqlRecord r = db.db().record(table);
    if (r.isEmpty()) r = db.db().record(table.toLower());
    if (r.isEmpty()) r = db.db().record(table.toUpper());
    // QSqlRecord::indexOf compares field names case-insensitively, so the column's case does not
    // matter here.
    const int i = r.indexOf(column);
    if (i < 0) return false;
    type = tipoDoCatalogo(r.field(i));
    return true;
}

namespace {
// The value as the column holds it: the driver would turn a text bound to an
// integer column into 0 (Firebird) or refuse it (PostgreSQL). False when the
// column cannot hold it.
bool valorDaColuna(TConexao &c, const QString &table, const QString &field, const QVariant &value, QVariant &valor) {
    // The default for a column whose type is unknown: the value as text (null as a null QString).
    // It returns true, so the condition still applies.
    valor = value.isNull() ? QVariant(QString()) : QVariant(value.toString());
    TTypeCampo tipo;
    if (!TipoColuna(c, table, field, tipo)) return true;
    try {
        // A value that does not convert makes the condition unmatchable instead of letting the
        // exception escape.
        valor = ValorDoTipo(value, tipo, field);
    } catch (const Exception &) {
        return false;
    }
    // Nothing equals NULL (and Firebird binds a NULL against a NOT NULL column as 0).
    return !(valor.isNull() && !ehTexto(tipo));
}
} // namespace

// Each condition gets the parameter COND<i> by its index, so its name cannot clash with VALOR in
// ExisteRegistro. The line is added and bound even when the value cannot be held, which keeps the
// SQL well formed; only the result reports that nothing can match. Two conditions give "WHERE A =
// :COND0" and "AND B = :COND1" (or "AND" for both when primeiraCondicao is false).
bool AplicaCondicoes(TQuery &q, TConexao &db, const QString &table, const TCondicoesCampo &condicoes,
                     bool primeiraCondicao) {
    bool podeAchar = true;
    for (qsizetype i = 0; i < condicoes.size(); ++i) {
        const QString campo = condicoes[i].first.trimmed();
        // A bad name throws before this condition adds anything to the SQL.
        ExigeIdentificador(campo);
        QVariant valor;
        if (!valorDaColuna(db, table, campo, condicoes[i].second, valor)) podeAchar = false;
        const QString param = QStringLiteral("COND%1").arg(i);
        q.SQL << (primeiraCondicao && i == 0 ? QStringLiteral("WHERE ") : QStringLiteral("AND ")) + campo +
                     QStringLiteral(" = :") + param;
        q.ParamByName(param, valor);
    }
    return podeAchar;
}

bool ExisteRegistro(const QString &table, const QString &field, const QVariant &value, TConexao *db,
                    const TCondicoesCampo &extra) {
    ExigeIdentificador(table);
    ExigeIdentificador(field);
    TConexao &c = conn(db);
    QVariant valor;
    // A value the column cannot hold means no row can exist, so no query is run.
    if (!valorDaColuna(c, table, field, value, valor)) return false;
    TQuery q(&c);
    // The count is read by its alias QTREG; any extra conditions are appended after the WHERE line
    // as AND lines.
    q.SQL << QStringLiteral("SELECT COUNT( ") + field + QStringLiteral(" ) AS QTREG FROM ") + table;
    q.SQL << QStringLiteral("WHERE ") + field + QStringLiteral(" = :VALOR");
    q.ParamByName(QStringLiteral("VALOR"), valor);
    // A failing extra condition also means no match, decided before the query opens.
    if (!AplicaCondicoes(q, c, table, extra, false)) return false;
    q.Open();
    return q.AsInteger(QStringLiteral("QTREG")) > 0;
}

// Builds MAX or MIN over the filtered rows. The result is read by position, so the alias names do
// not matter.
int GeraProximoCodigo(const QString &table, const QString &field, const TCondicoesCampo &condicoes, bool negative,
                      TConexao *db) {
    ExigeIdentificador(table);
    ExigeIdentificador(field);
    TConexao &c = conn(db);
    TQuery q(&c);
    if (!negative) q.SQL << QStringLiteral("SELECT Max( ") + field + QStringLiteral(" )as maior FROM ") + table;
    else q.SQL << QStringLiteral("SELECT Min( ") + field + QStringLiteral(" ) AS menor FROM ") + table;
    // When a condition value cannot be held by its column, no row matches, so the start code is
    // returned without querying.
    if (!AplicaCondicoes(q, c, table, condicoes)) return negative ? -1 : 1;   // no row can meet them
    q.Open();
    const QVariant v = q.Field(0);
    if (!negative) {
        // For example, a max of 7 gives 8, while no rows or a max of -3 give 1, which keeps the
        // positive codes apart from the negative provisional ones.
        if (v.isNull() || v.toLongLong() <= 0) return 1;
        return int(v.toLongLong() + 1);
    }
    // For example, a min of -4 gives -5, while no rows or a min of 2 give -1.
    if (v.isNull() || v.toLongLong() > 0) return -1;
    return int(v.toLongLong() - 1);
}

int InsereComProximoCodigo(const QString &table, const QString &field, const std::function<void(int)> &insere,
                           const TCondicoesCampo &condicoes, TConexao *db, bool negative) {
    TConexao &c = conn(db);
    // Codes taken by users saving at the same time are few; a bound keeps a
    // key that is refused for another reason from looping.
    constexpr int tentativas = 50;
    int codigo = 0;
    for (int i = 1;; ++i) {
        // A snapshot that cannot see the other user's row still moves on
        // (down, for the provisional codes).
        const int proximo = GeraProximoCodigo(table, field, condicoes, negative, &c);
        // codigo only moves away from zero across tries. For example, try 1 reads a max of 7 and
        // uses 8; if 8 is taken and the snapshot still reads 7, try 2 uses max(9, 8) = 9.
        codigo = negative ? std::min(codigo - 1, proximo) : std::max(codigo + 1, proximo);
        if (i > 1) {
            // A user saving in a tight loop reads the same maximum as the one
            // whose insert is in flight and would lose to him every time: a
            // short random pause lets him pass. No step: codes stay without gaps.
            QThread::msleep(QRandomGenerator::global()->bounded(1u + unsigned(std::min(i, 10))));
        }
        // Each try runs inside its own TTransacao, which is committed only when insere returns
        // without throwing.
        TTransacao t(c);
        try {
            insere(codigo);
            t.Commit();
            return codigo;
        } catch (const EDatabaseError &e) {
            // Only a duplicate-key error, as the connection's dialect reads e.Code, is retried;
            // any other error propagates unchanged.
            if (!c.Dialeto().chaveDuplicada(e.Code)) throw;
            // On the 50th try with a taken code, the error is rethrown with the table's message
            // and the engine's original code.
            if (i >= tentativas) throw EDatabaseError(MsgChaveExiste(table), e.Code);
        }
    }
}

namespace {
// Holds one list per engine and remote database, as leTabelas read it. Entries are never
// refreshed; LiberaListaTabelas clears them all at once.
struct TableCache {
    QHash<QString, QStringList> lists; // keyed by engine and database
};
// A function-local static, built on first use and shared by every connection.
TableCache &cache() { static TableCache c; return c; }
// The key is the engine's enum value, '|', and RemoteDatabase, so two connections to the same
// database share one list.
QString cacheKey(const TConexao &c) { return QString::number(int(c.ServerType)) + '|' + c.RemoteDatabase; }
}

static QStringList leTabelas(TConexao &c) {
    // Opens the connection when it is closed, so reading the list may connect.
    if (!c.Connected()) c.Open();
    QStringList r;
    // On PostgreSQL the ordinary tables (relkind 'r') come from pg_class joined to their owner in
    // pg_user; names starting with pg_ are excluded.
    if (c.ServerType == BD_PostgreSQL) {
        TQuery q(&c);
        q.SQL << "select relname " << "     from pg_class, pg_user "
              << "     where relowner = usesysid and relkind in ('r') " << "     and not relname like 'pg_%' "
              << "     order by relname ";
        q.Open();
        for (; !q.Eof(); q.Next()) r << q.Field(0).toString();
        return r;
    }
    // Every other engine uses the driver's list of user tables.
    r = c.db().tables(QSql::Tables);
    return r;
}

bool TabelaCriadaBanco(TConexao *db, const QString &table) {
    TConexao &c = conn(db);
    const QString key = cacheKey(c);
    auto &lists = cache().lists;
    // Fills the cache for this connection first, so the GetTabelasBanco call below reads the kept
    // list.
    if (!lists.contains(key)) lists.insert(key, leTabelas(c));
    // Both sides compare upper case, and GetTabelasBanco drops any "schema." prefix, so
    // "public.cliente" matches "cliente".
    const QString t = GetConvTabela(table.trimmed());
    for (const QString &name : GetTabelasBanco(&c))
        if (name.toUpper() == t) return true;
    return false;
}

void LiberaListaTabelas() { cache().lists.clear(); }

QStringList GetTabelasBanco(TConexao *db, bool fromKeptList) {
    TConexao &c = conn(db);
    QStringList list;
    const QString key = cacheKey(c);
    if (fromKeptList && cache().lists.contains(key)) list = cache().lists.value(key);
    else list = leTabelas(c);
    // Only names with a dot change: the part after the first dot, in upper case. Other names keep
    // their case.
    for (QString &e : list) {
        const int dot = e.indexOf('.');
        if (dot >= 0) e = e.mid(dot + 1).toUpper();
    }
    return list;
}

// Reads the column names from an empty result (WHERE 1=2). When that fails, it retries without the
// filter, which fetches rows.
QStringList GetFieldsInterno(const QString &table, TConexao *db) {
    ExigeIdentificador(table);
    TQuery q(&conn(db));
    q.SQL << QStringLiteral("SELECT * FROM ") + table << QStringLiteral(" WHERE ( 1=2 ) ");
    try {
        q.Open();
    } catch (const EDatabaseError &) {
        // On PostgreSQL a failed statement aborts the open transaction, so a retry would fail as
        // well; the error is rethrown instead.
        if (q.Database()->InTransaction() && q.Database()->ServerType == BD_PostgreSQL) throw;
        q.SQL.clear();
        q.SQL << QStringLiteral("SELECT * FROM ") + table;
        q.Open();
    }
    QStringList r;
    for (int i = 0; i < q.FieldCount(); ++i) r << q.FieldName(i);
    return r;
}

bool VerificaSeCampoExiste(const QString &table, const QString &field, TConexao *db) {
    // Names compare trimmed and upper case on both sides.
    const QString f = field.trimmed().toUpper();
    for (const QString &n : GetFieldsInterno(table, db))
        if (n.trimmed().toUpper() == f) return true;
    return false;
}

// The format comes from the connection's dialect.
QString GetDataFormatada(TConexao *db) { return conn(db).Dialeto().dateFormat(); }

QString GetNomeModulo() { return QStringLiteral("Zenvo"); }

// Scans the action types from ta_Inserindo to ta_ExclusaoDetalhe and matches their names
// case-insensitively; returns -1 when none matches.
int GetStatusRegistro(const QString &text) {
    for (int i = ta_Inserindo; i <= ta_ExclusaoDetalhe; ++i)
        if (TipoAcaoNome(TTipoAcao(i)).compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Table names are compared upper case; TabelaCriadaBanco depends on this.
QString GetConvTabela(const QString &table) { return table.toUpper(); }

// ---- TQySistema ----

TQySistema::TQySistema() : m_q(nullptr) {}
TQySistema::~TQySistema() { m_q.Close(); m_q.SQL.clear(); }

// Rebinds only when the connection actually changes.
void TQySistema::SetDatabase(TConexao *db) {
    if (db != m_q.Database()) m_q.SetDatabase(db);
}

void TQySistema::SetLimpa() { m_texto.clear(); }

// Appends to the accumulated text instead of replacing it, so SetLimpa must come first for a new
// statement. A text equal to the whole current text is ignored, so setting the same statement
// twice does not double it. The query is closed before its text changes.
void TQySistema::SetSQL(const QString &text) {
    if (text == m_texto) return;
    m_texto += text;
    m_q.Close();
    m_q.SetText(m_texto);
}

void TQySistema::SetPar(const QString &name, const QVariant &value) { m_q.ParamByName(name, value); }

// A non-empty statement replaces the text; an empty one runs whatever earlier SetSQL calls built.
TQuery &TQySistema::Executa(const QString &statement, TConexao *db, bool withTransaction) {
    if (db) SetDatabase(db);
    if (!statement.isEmpty()) {
        SetLimpa();
        SetSQL(statement);
    }
    // Falls back to the main connection when none was set.
    if (!m_q.Database()) m_q.SetDatabase(GetDatabase());
    // Chooses the action by the text's first word, upper case. SELECT opens the query, UPDATE,
    // DELETE and INSERT execute it, and any other first word runs nothing.
    const QString up = m_texto.toUpper();
    if (up.startsWith(QLatin1String("SELECT"))) {
        m_q.Open();
    } else if (up.startsWith(QLatin1String("UPDATE")) || up.startsWith(QLatin1String("DELETE")) ||
               up.startsWith(QLatin1String("INSERT"))) {
        if (withTransaction) {
            // The write runs through EmTransacao on the query's own connection.
            EmTransacao(conn(m_q.Database()), [this] { m_q.ExecSQL(); });
        } else {
            m_q.ExecSQL();
        }
    }
    return m_q;
}
