#include "leituraprotegida.h"
#include "leituraajudante.h"
#include "leituraprotegidainterna.h"
#include "foundation/db/cargafirebird.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/firebirdnativo.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/segredos.h"
#include "foundation/support/tarefa.h"
#include <QCryptographicHash>
#include <QCoreApplication>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <QElapsedTimer>
#include <QSet>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <libpq-fe.h>
#include <map>
#include <unordered_map>
#include <mutex>
#include <optional>
#include <vector>

int LimiteLeituraProtegidaMs = 60000;
int LimiteLinhasLeituraProtegida = 1000000;
qint64 LimiteBytesLeituraProtegida = qint64(256) * 1024 * 1024;
int LimiteTemporarioLeituraMB = 512;
int MemoriaLeituraMB = 16;
qint64 LimiteTemporarioLeituraProtegida = qint64(1024) * 1024 * 1024;

int TLinhasLidas::Coluna(const QString &nome) const {
    for (int i = 0; i < Colunas.size(); ++i)
        if (Colunas[i].compare(nome, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// ---- messages ----

namespace {

// The program's own refusals, which go out as they are.
class ERecusaLeitura : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

[[noreturn]] void somenteLeitura() {
    throw ERecusaLeitura(QStringLiteral("A consulta tentou alterar o banco de dados, o que não é permitido: "
                                        "um relatório só pode ler dados."));
}

[[noreturn]] void tempoEsgotado() {
    const int segundos = qMax(1, (LimiteLeituraProtegidaMs + 999) / 1000);
    throw ERecusaLeitura(QStringLiteral("A consulta passou do tempo limite de %1 segundo%2 e foi interrompida.")
                             .arg(segundos)
                             .arg(segundos > 1 ? QStringLiteral("s") : QString()));
}

[[noreturn]] void limiteLinhas() {
    throw ERecusaLeitura(QStringLiteral("A consulta passou do limite de %1 linhas e foi interrompida.")
                             .arg(Formats::FormatFloat(QStringLiteral("#,##0"), LimiteLinhasLeituraProtegida)));
}

// "de dados", "de espaço temporário".
[[noreturn]] void limiteMb(qint64 bytes, const QString &deQue) {
    const qint64 mb = qMax<qint64>(1, bytes / (1024 * 1024));
    throw ERecusaLeitura(QStringLiteral("A consulta passou do limite de %1 MB %2 e foi interrompida.")
                             .arg(Formats::FormatFloat(QStringLiteral("#,##0"), double(mb)), deQue));
}

[[noreturn]] void limiteTemporario() {
    limiteMb(qint64(LimiteTemporarioLeituraMB) * 1024 * 1024, QStringLiteral("de espaço temporário no servidor"));
}
[[noreturn]] void limiteBytes() { limiteMb(LimiteBytesLeituraProtegida, QStringLiteral("de dados")); }

qint64 tamanhoValor(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::QString: return qint64(v.toString().size()) * 2;
    case QMetaType::QByteArray: return v.toByteArray().size();
    default: return 8;
    }
}

// What one statement has read so far, against its limits.
struct TContagem {
    int primeiras = 0;
    qint64 bytes = 0;
    QElapsedTimer relogio;

    explicit TContagem(int p) : primeiras(p) { relogio.start(); }
    // Before fetching: whether the rows asked for are all in.
    bool bastam(qsizetype linhas) const { return primeiras > 0 && linhas >= primeiras; }
    // A row fetched after those already kept.
    void outraLinha(qsizetype linhas) const {
        if (primeiras <= 0 && linhas >= LimiteLinhasLeituraProtegida) limiteLinhas();
    }
    void soma(qint64 n) {
        bytes += n;
        if (bytes > LimiteBytesLeituraProtegida) limiteBytes();
    }
    void confereTempo() const {
        if (LimiteLeituraProtegidaMs > 0 && relogio.elapsed() > LimiteLeituraProtegidaMs) tempoEsgotado();
    }
};

// The server refused what the statement reaches (PostgreSQL's
// insufficient_privilege): under the reading role a function or a relation
// a report has no right to.
class ESemPermissao : public ERecusaLeitura {
public:
    explicit ESemPermissao(const QString &servidor)
        : ERecusaLeitura(QStringLiteral("A consulta foi recusada pelo banco de dados por falta de permissão: um "
                                        "relatório só pode ler as tabelas do programa.\r\n") + servidor, 42501) {}
};

// What the engine's error says, in the user's words: the common faults of
// a report's SQL by name, any other as a refusal. The engine's English goes
// to the error log only.
QString motivoConsulta(const QString &texto) {
    struct Caso {
        const char *padrao;   // on the engine's text, without case; its first group names what
        const char *motivo;
    };
    static const Caso casos[] = {
        {R"re(Column unknown\s*-?\s*(\S+))re", "a coluna %1 não existe"},
        {R"re(column "?([^"\s]+)"? does not exist)re", "a coluna %1 não existe"},
        {R"re(Table unknown\s*-?\s*(\S+))re", "a tabela %1 não existe"},
        {R"re(relation "?([^"\s]+)"? does not exist)re", "a tabela %1 não existe"},
        {R"re(Token unknown[^\n]*\n-?([^\n]+))re", "erro de sintaxe perto de %1"},
        {R"re(syntax error at or near "?([^"\n]+)"?)re", "erro de sintaxe perto de %1"},
        {R"re(()(divide by zero|division by zero))re", "uma divisão por zero"},
        {R"re(()(requested length too large|string truncation|numeric overflow|value too long|out of range))re",
         "um valor passou do tamanho que o seu tipo permite (um texto mais longo que o VARCHAR indicado, ou um "
         "número grande demais)"},
        {R"re(()(conversion error|invalid input syntax|Invalid token|malformed))re",
         "um valor não pôde ser convertido para o tipo pedido"},
    };
    for (const Caso &c : casos) {
        const QRegularExpression re(QString::fromUtf8(c.padrao),
                                    QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(texto);
        if (!m.hasMatch()) continue;
        const QString motivo = QString::fromUtf8(c.motivo);
        return motivo.contains(QLatin1String("%1")) ? motivo.arg(m.captured(1).trimmed()) : motivo;
    }
    return QStringLiteral("o banco de dados recusou a instrução");
}

[[noreturn]] void erroConsulta(const QString &texto, int codigo) {
    throw EDatabaseError(QStringLiteral("Erro na consulta do relatório: %1. Revise a consulta; o texto do banco de "
                                        "dados foi gravado no registro de erros.")
                             .arg(motivoConsulta(texto)),
                         codigo, texto);
}

// The parameters in the order of the placeholders (NULL for one not given).
QList<QVariant> valoresPosicionais(const QStringList &nomes, const QList<QPair<QString, QVariant>> &parametros) {
    QList<QVariant> r;
    for (const QString &n : nomes) {
        QVariant v;
        for (const auto &p : parametros)
            if (p.first.compare(n, Qt::CaseInsensitive) == 0) v = p.second;
        // A text is text on every engine, the empty one too (not NULL).
        if (v.typeId() == QMetaType::QString && v.toString().isNull()) v = QStringLiteral("");
        r << v;
    }
    return r;
}

// ---- Firebird: a read-only transaction of our own on Qt's attachment ----

using namespace fbnativo;

bool temCodigo(const ISC_STATUS *st, ISC_STATUS codigo) {
    for (int k = 0; k < ISC_STATUS_LENGTH - 1 && st[k] != isc_arg_end;) {
        if (st[k] == isc_arg_gds && st[k + 1] == codigo) return true;
        k += st[k] == isc_arg_cstring ? 3 : 2;
    }
    return false;
}

// The embedded engine's temporary files (a sort's, a record buffer's), in
// bytes on the disk: the engine unlinks each as it makes it, so they are
// found among the process's open files.
qint64 temporariosFirebird() {
    qint64 r = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &nome : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        char alvo[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(nome)).constData(), alvo, sizeof alvo - 1);
        if (n <= 0) continue;
        const QString a = QFile::decodeName(QByteArray(alvo, int(n)));
        if (!a.endsWith(QLatin1String(" (deleted)")) || !a.section(u'/', -1).startsWith(QLatin1String("fb_"))) continue;
        struct stat st;
        if (::fstat(nome.toInt(), &st) == 0) r += qint64(st.st_blocks) * 512;
    }
    return r;
}

// While it lives, a read's limit is cancelled when the engine's temporary
// files pass LimiteTemporarioLeituraProtegida (as it was when it began).
// One thread looks, a few times a second, for every read of the process.
class TVigiaTemporario {
public:
    explicit TVigiaTemporario(TCancelamento &limite);
    ~TVigiaTemporario();
    TVigiaTemporario(const TVigiaTemporario &) = delete;
    TVigiaTemporario &operator=(const TVigiaTemporario &) = delete;
    bool Passou() const { return m_passou; }

private:
    struct Vigias;
    static Vigias &vigias();
    static void roda();
    TCancelamento &m_limite;
    const qint64 m_bytes = LimiteTemporarioLeituraProtegida;
    std::atomic<bool> m_passou{false};
};

struct TVigiaTemporario::Vigias {
    std::mutex trava;
    std::condition_variable sinal;
    std::set<TVigiaTemporario *> ativas;
    bool rodando = false;
};

// Never destroyed: its thread lives with the process.
TVigiaTemporario::Vigias &TVigiaTemporario::vigias() {
    static Vigias *v = new Vigias;
    return *v;
}

void TVigiaTemporario::roda() {
    Vigias &v = vigias();
    std::unique_lock l(v.trava);
    for (;;) {
        v.sinal.wait(l, [&] { return !v.ativas.empty(); });
        // A look a few times a second while reads run: a short one ends first.
        if (v.sinal.wait_for(l, std::chrono::milliseconds(200), [&] { return v.ativas.empty(); })) continue;
        l.unlock();
        const qint64 usado = temporariosFirebird();
        l.lock();
        // Cancelled under the lock: a read that ended meanwhile is gone from the set.
        for (TVigiaTemporario *a : v.ativas)
            if (a->m_bytes > 0 && usado > a->m_bytes && !a->m_passou.exchange(true)) a->m_limite.Cancela();
    }
}

TVigiaTemporario::TVigiaTemporario(TCancelamento &limite) : m_limite(limite) {
    if (m_bytes <= 0) return;
    Vigias &v = vigias();
    std::lock_guard l(v.trava);
    const bool primeira = v.ativas.empty();
    v.ativas.insert(this);
    if (!v.rodando) {
        v.rodando = true;
        std::thread(roda).detach();
    }
    if (primeira) v.sinal.notify_all();
}

TVigiaTemporario::~TVigiaTemporario() {
    Vigias &v = vigias();
    std::lock_guard l(v.trava);
    v.ativas.erase(this);
}

// The limits of a read on a Firebird connection: limite is cancelled when
// its time runs out or the engine's temporary files pass theirs, and its
// cancel reaches the engine while they live.
struct TLimitesFb {
    TCancelamento::Alcance alcance;
    std::unique_ptr<TVigiaTemporario> vigia;
    // The engine stopped the statement at a limit: which one.
    [[noreturn]] void passou() const {
        if (vigia && vigia->Passou())
            limiteMb(LimiteTemporarioLeituraProtegida, QStringLiteral("de espaço temporário"));
        tempoEsgotado();
    }
};

[[nodiscard]] TLimitesFb limita(TCancelamento &limite, TConexao &db) {
    TLimitesFb r{AlcancaComando(limite, db), std::make_unique<TVigiaTemporario>(limite)};
    limite.CancelaApos(LimiteLeituraProtegidaMs);
    return r;
}

[[nodiscard]] TLimitesFb limitaAnexo(TCancelamento &limite, isc_db_handle anexo) {
    TLimitesFb r{AlcancaAnexoFirebird(limite, anexo), std::make_unique<TVigiaTemporario>(limite)};
    limite.CancelaApos(LimiteLeituraProtegidaMs);
    return r;
}

struct TLeituraFb {
    ISC_STATUS_ARRAY st{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    TComando c;
    const TCancelamento *limite = nullptr;   // cancelled at a limit
    const TLimitesFb *limites = nullptr;
    TContagem *contagem = nullptr;

    ~TLeituraFb() {
        if (c.h) {
            ISC_STATUS_ARRAY s;
            isc_dsql_free_statement(s, &c.h, DSQL_drop);
            c.h = 0;
        }
        if (tr) {
            ISC_STATUS_ARRAY s;
            isc_rollback_transaction(s, &tr);
        }
    }

    void confere() {
        if (!falhou(st)) return;
        if (temCodigo(st, isc_read_only_trans)) somenteLeitura();
        if (limite && limite->Cancelado() && temCodigo(st, isc_cancelled)) limites->passou();
        erroConsulta(textoErro(st), int(st[1]));
    }

    QByteArray blob(ISC_QUAD id) {
        isc_blob_handle b = 0;
        isc_open_blob2(st, &db, &tr, &b, &id, 0, nullptr);
        confere();
        QByteArray r;
        char buf[32768];
        for (;;) {
            unsigned short lidos = 0;
            const ISC_STATUS s = isc_get_segment(st, &b, &lidos, sizeof buf, buf);
            if (s == 0 || s == isc_segment) {
                r.append(buf, lidos);
                if (contagem && contagem->bytes + r.size() > LimiteBytesLeituraProtegida) {
                    ISC_STATUS_ARRAY s2;
                    isc_close_blob(s2, &b);
                    limiteBytes();
                }
                continue;
            }
            if (s == isc_segstr_eof) break;
            ISC_STATUS_ARRAY s2;
            isc_close_blob(s2, &b);
            confere();
        }
        isc_close_blob(st, &b);
        confere();
        return r;
    }
};

constexpr short kUtf8 = 4, kOctetos = 1;

ISC_DATE diaFb(const QDate &d) { return ISC_DATE(d.toJulianDay() - 2400001); }
ISC_TIME horaFb(const QTime &t) { return ISC_TIME(t.msecsSinceStartOfDay()) * 10; }
QDate dataDeFb(ISC_DATE d) { return QDate::fromJulianDay(qint64(d) + 2400001); }
QTime horaDeFb(ISC_TIME t) { return QTime::fromMSecsSinceStartOfDay(int(t / 10)); }

template <class T> QByteArray bytesDe(const T &x) { return QByteArray(reinterpret_cast<const char *>(&x), sizeof x); }

// A bound value as the client declares it; the engine converts it to the
// parameter's own type.
void declaraParametro(XSQLVAR &x, const QVariant &v, QByteArray &dado, short &nulo) {
    const short tipo = short(x.sqltype & ~1);
    nulo = v.isNull() || !v.isValid() ? -1 : 0;
    if (nulo) {
        dado = QByteArray(qMax<int>(x.sqllen, 8) + 2, '\0');
        x.sqltype = short(tipo | 1);
        return;
    }
    x.sqlscale = 0;
    const int t = v.typeId();
    if (t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::LongLong || t == QMetaType::ULongLong ||
        t == QMetaType::Short || t == QMetaType::UShort) {
        dado = bytesDe(ISC_INT64(v.toLongLong()));
        x.sqltype = SQL_INT64 | 1;
        x.sqlsubtype = 0;
        x.sqllen = short(dado.size());
        return;
    }
    switch (t) {
    case QMetaType::Double:
    case QMetaType::Float:
        dado = bytesDe(v.toDouble());
        x.sqltype = SQL_DOUBLE | 1;
        break;
    case QMetaType::QDate:
        if (!v.toDate().isValid()) {
            nulo = -1;
            dado = bytesDe(ISC_DATE(0));
        } else {
            dado = bytesDe(diaFb(v.toDate()));
        }
        x.sqltype = SQL_TYPE_DATE | 1;
        break;
    case QMetaType::QTime:
        dado = bytesDe(horaFb(v.toTime()));
        x.sqltype = SQL_TYPE_TIME | 1;
        break;
    case QMetaType::QDateTime: {
        const QDateTime d = v.toDateTime();
        ISC_TIMESTAMP ts{};
        if (d.isValid()) {
            ts.timestamp_date = diaFb(d.date());
            ts.timestamp_time = horaFb(d.time());
        } else {
            nulo = -1;
        }
        dado = bytesDe(ts);
        x.sqltype = SQL_TIMESTAMP | 1;
        break;
    }
    case QMetaType::Bool:
        dado = bytesDe(FB_BOOLEAN(v.toBool() ? FB_TRUE : FB_FALSE));
        x.sqltype = SQL_BOOLEAN | 1;
        break;
    default: {
        // Text goes as VARYING: its length first, then the bytes.
        const QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        if (b.size() > 32000) throw EDatabaseError(QStringLiteral("Valor grande demais para um parâmetro da consulta."));
        const short n = short(b.size());
        dado = bytesDe(n) + b;
        x.sqltype = SQL_VARYING | 1;
        x.sqlsubtype = v.typeId() == QMetaType::QByteArray && (tipo == SQL_TEXT || tipo == SQL_VARYING) ? x.sqlsubtype
                                                                                                           : kUtf8;
        x.sqllen = short(qMax<qsizetype>(1, b.size()));
        return;
    }
    }
    x.sqlsubtype = 0;
    x.sqllen = short(dado.size());
}

QMetaType tipoQt(const XSQLVAR &x) {
    switch (x.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG: return x.sqlscale < 0 ? QMetaType::fromType<double>() : QMetaType::fromType<int>();
    case SQL_INT64: return x.sqlscale < 0 ? QMetaType::fromType<double>() : QMetaType::fromType<qlonglong>();
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return QMetaType::fromType<double>();
    case SQL_TYPE_DATE: return QMetaType::fromType<QDate>();
    case SQL_TYPE_TIME: return QMetaType::fromType<QTime>();
    case SQL_TIMESTAMP: return QMetaType::fromType<QDateTime>();
    case SQL_BOOLEAN: return QMetaType::fromType<bool>();
    case SQL_BLOB: return x.sqlsubtype == 1 ? QMetaType::fromType<QString>() : QMetaType::fromType<QByteArray>();
    case SQL_TEXT:
    case SQL_VARYING: return x.sqlsubtype == kOctetos ? QMetaType::fromType<QByteArray>() : QMetaType::fromType<QString>();
    default: return QMetaType();
    }
}

template <class T> T le(const char *d) {
    T x;
    std::memcpy(&x, d, sizeof x);
    return x;
}

QVariant inteiro(qint64 v, short escala, bool largo) {
    if (escala < 0) return double(v) / std::pow(10.0, -escala);
    return largo ? QVariant(qlonglong(v)) : QVariant(int(v));
}

QVariant valorFb(TLeituraFb &f, const XSQLVAR &x) {
    if ((x.sqltype & 1) && *x.sqlind < 0) return QVariant(tipoQt(x));
    const char *d = x.sqldata;
    switch (x.sqltype & ~1) {
    case SQL_TEXT: {
        const QByteArray b(d, x.sqllen);
        if (x.sqlsubtype == kOctetos) return b;
        QString s = QString::fromUtf8(b);
        int n = int(s.size());
        while (n > 0 && s[n - 1] == u' ') --n;
        s.truncate(n);
        return s;
    }
    case SQL_VARYING: {
        const QByteArray b(d + 2, le<short>(d));
        if (x.sqlsubtype == kOctetos) return b;
        return QString::fromUtf8(b);
    }
    case SQL_SHORT: return inteiro(le<short>(d), x.sqlscale, false);
    case SQL_LONG: return inteiro(le<ISC_LONG>(d), x.sqlscale, false);
    case SQL_INT64: return inteiro(le<ISC_INT64>(d), x.sqlscale, true);
    case SQL_FLOAT: return double(le<float>(d));
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return le<double>(d);
    case SQL_TYPE_DATE: return dataDeFb(le<ISC_DATE>(d));
    case SQL_TYPE_TIME: return horaDeFb(le<ISC_TIME>(d));
    case SQL_TIMESTAMP: {
        const auto ts = le<ISC_TIMESTAMP>(d);
        return QDateTime(dataDeFb(ts.timestamp_date), horaDeFb(ts.timestamp_time));
    }
    case SQL_BOOLEAN: return le<FB_BOOLEAN>(d) != FB_FALSE;
    case SQL_BLOB: {
        const QByteArray b = f.blob(le<ISC_QUAD>(d));
        if (x.sqlsubtype == 1) return QString::fromUtf8(b);
        return b;
    }
    default: return QVariant();
    }
}

size_t bytesSaida(const XSQLVAR &x) {
    switch (x.sqltype & ~1) {
    case SQL_VARYING: return size_t(x.sqllen) + 2;
    default: return size_t(qMax<short>(x.sqllen, 8));
    }
}

TLinhasLidas leFirebird(isc_db_handle anexo, const QString &positional, const QList<QVariant> &valores,
                        TContagem &cont) {
    TLeituraFb f;
    f.contagem = &cont;
    f.db = anexo;
    // Read-only: the engine itself refuses any write, a procedure's included.
    static const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version,
                               isc_tpb_nowait};
    isc_start_transaction(f.st, &f.tr, 1, &f.db, short(sizeof tpb), tpb);
    f.confere();
    isc_dsql_allocate_statement(f.st, &f.db, &f.c.h);
    f.confere();
    TXsqlda saida(20);
    const QByteArray sql = positional.toUtf8();
    isc_dsql_prepare(f.st, &f.tr, &f.c.h, 0, sql.constData(), kDialeto, saida.da);
    f.confere();
    // The engine says what the statement is: only a plain SELECT reads.
    static const char item[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    isc_dsql_sql_info(f.st, &f.c.h, sizeof item, item, sizeof info, info);
    f.confere();
    int tipo = -1;
    if (info[0] == isc_info_sql_stmt_type) {
        const short len = short(isc_vax_integer(info + 1, 2));
        tipo = int(isc_vax_integer(info + 3, len));
    }
    if (tipo != isc_info_sql_stmt_select) throw EDatabaseError(MsgSomenteSelect);
    if (saida.da->sqld > saida.da->sqln) {
        saida.aloca(saida.da->sqld);
        isc_dsql_describe(f.st, &f.c.h, 1, saida.da);
        f.confere();
    }

    TXsqlda entrada(qMax(1, int(valores.size())));
    isc_dsql_describe_bind(f.st, &f.c.h, 1, entrada.da);
    f.confere();
    if (entrada.da->sqld > entrada.da->sqln) {
        entrada.aloca(entrada.da->sqld);
        isc_dsql_describe_bind(f.st, &f.c.h, 1, entrada.da);
        f.confere();
    }
    const int nEntrada = entrada.da->sqld;
    std::vector<QByteArray> dadosEntrada(size_t(qMax(nEntrada, 0)));
    std::vector<short> nulosEntrada(size_t(qMax(nEntrada, 0)), 0);
    for (int i = 0; i < nEntrada; ++i) {
        XSQLVAR &x = entrada.da->sqlvar[i];
        declaraParametro(x, valores.value(i), dadosEntrada[size_t(i)], nulosEntrada[size_t(i)]);
        x.sqldata = dadosEntrada[size_t(i)].data();
        x.sqlind = &nulosEntrada[size_t(i)];
    }

    const int nSaida = saida.da->sqld;
    auto dadosSaida = std::vector<std::vector<char>>(size_t(nSaida));
    std::vector<short> nulosSaida(size_t(nSaida), 0);
    TLinhasLidas r;
    for (int i = 0; i < nSaida; ++i) {
        XSQLVAR &x = saida.da->sqlvar[i];
        r.Colunas << QString::fromUtf8(x.aliasname, x.aliasname_length);
        dadosSaida[size_t(i)].assign(bytesSaida(x), 0);
        x.sqldata = dadosSaida[size_t(i)].data();
        x.sqlind = &nulosSaida[size_t(i)];
        x.sqltype = short(x.sqltype | 1);
    }

    TCancelamento limite;
    const TLimitesFb limites = limitaAnexo(limite, anexo);
    f.limite = &limite;
    f.limites = &limites;
    isc_dsql_execute(f.st, &f.tr, &f.c.h, kDialeto, nEntrada > 0 ? entrada.da : nullptr);
    f.confere();
    // Row by row: what is not asked for is never fetched.
    while (!cont.bastam(r.Linhas.size())) {
        const ISC_STATUS s = isc_dsql_fetch(f.st, &f.c.h, kDialeto, saida.da);
        if (s == 100) break;
        f.confere();
        cont.outraLinha(r.Linhas.size());
        QVector<QVariant> linha(nSaida);
        for (int i = 0; i < nSaida; ++i) {
            linha[i] = valorFb(f, saida.da->sqlvar[i]);
            cont.soma(tamanhoValor(linha[i]));
        }
        r.Linhas.append(std::move(linha));
        cont.confereTempo();
    }
    return r;
}

// ---- the other engines, through Qt ----

void executa(TConexao &db, const QString &sql) {
    TQuery q(&db);
    q.SetText(sql);
    q.ExecSQL();
}

// ---- PostgreSQL: the reading role ----
//
// Every clerk shares one account of the database, often one with every
// right. Report SQL runs on a connection that logs in as a role of its own
// that may only read the program's tables and is a member of nothing, so
// that a function the statement check ever misses runs without the
// account's rights and nothing in the statement can return to them. The
// role is made (or found) at the first read of each database after the
// program starts, outside any transaction, one program at a time (an
// advisory lock of the database); its grants and its bounds on the server
// are renewed then. Its password is made once, at random, and kept in the
// database where only the account reads it (a schema of its own, out of the
// program's tables): every program finds the same one and none sets it
// under another. A read inside the caller's transaction runs on the role's
// connection too: it sees what is committed, as another clerk would, and
// leaves the caller's transaction as it was. A read that cannot log in as
// the role is refused; only where the account may not make the role (nor
// find its password) reads run as the account, and the administrator is
// told so.

// What is kept of each database: by engine, connection name and database.
QString chaveBanco(const TConexao &db) {
    return QString::number(int(db.ServerType)) + u'|' + db.Name + u'|' + db.RemoteDatabase;
}

struct TPapel {
    QString nome;     // empty when none can be used
    QString senha;
    QString esquema;  // the program's schema, quoted
};
std::mutex g_travaPapel;
QHash<QString, TPapel> g_papeis;   // per database
QHash<QString, QString> g_avisos;  // per database: what the administrator is yet to be told

// Where the role's password is kept, and the lock that lets one program at
// a time make or mend the role.
const QString kEsquemaSenha = EsquemaSenhaLeitura;
const QString kTabelaSenha = EsquemaSenhaLeitura + QStringLiteral(".senha_leitura");
constexpr int kTravaPapel = 0x56524450;

QString aspas(const QString &nome) { return u'"' + QString(nome).replace(u'"', QStringLiteral("\"\"")) + u'"'; }

void registraAviso(const TConexao &db, const QString &linha) {
    qWarning().noquote() << linha;
    if (SqlTrace::active()) SqlTrace::log(db.Name, QStringLiteral("Aviso"), linha);
}

QString papelDoBanco(const QString &banco) {
    QString r;
    for (const QChar c : banco.toLower())
        r += (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ? c : u'_';
    if (r.isEmpty() || !r[0].isLetter()) r.prepend(QStringLiteral("bd_"));
    // Two names that differ only where a character was replaced get roles of their own.
    if (r != banco || r.size() > 40)
        r = r.left(40) + u'_' +
            QString::fromLatin1(QCryptographicHash::hash(banco.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    return r + QStringLiteral("_leitura");
}

// sql in a savepoint of the caller's transaction (or a transaction of its
// own): a failure undoes only it. false, and the server's error, on one.
bool tenta(TConexao &db, const QString &sql, EDatabaseError *erro = nullptr) {
    try {
        TTransacao t(db);
        executa(db, sql);
        t.Commit();
        return true;
    } catch (const EDatabaseError &e) {
        if (erro) *erro = e;
        return false;
    }
}

// Inside a transaction: the role made, mended or granted by one program at
// a time, until the transaction ends.
void travaPapel(TConexao &db, const QString &papel) {
    executa(db, QStringLiteral("SET LOCAL lock_timeout = '30s'"));
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT pg_advisory_xact_lock(%1, hashtext(:PAPEL))").arg(kTravaPapel));
    q.ParamByName(QStringLiteral("PAPEL"), papel);
    q.Open();
}

// SELECT on the schema's tables, those made later by this account too.
// The schema, quoted (empty when it could not be read).
QString concedeLeitura(TConexao &db, const QString &papel) {
    const QString p = aspas(papel);
    QString esquema, banco;
    try {
        TQuery q(&db);
        q.SetText(QStringLiteral("SELECT current_schema(), current_database()"));
        q.Open();
        esquema = aspas(q.Field(0).toString());
        banco = aspas(q.Field(1).toString());
    } catch (const Exception &e) {
        registraAviso(db, QStringLiteral("Leitura de relatórios: %1").arg(e.Message()));
        return esquema;
    }
    for (const QString &sql : {QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(banco, p),
                               QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(esquema, p),
                               QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(esquema, p),
                               QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA %1 GRANT SELECT ON TABLES TO %2")
                                   .arg(esquema, p)}) {
        EDatabaseError e(QString{});
        if (!tenta(db, sql, &e)) registraAviso(db, QStringLiteral("Leitura de relatórios: %1: %2").arg(sql, e.Message()));
    }
    return esquema;
}

// The role's settings that bound what a read takes of the server.
QList<QPair<QString, QString>> limitesPapel() {
    return {{QStringLiteral("statement_timeout"), QString::number(qMax(0, LimiteLeituraProtegidaMs))},
            {QStringLiteral("work_mem"), QString::number(qMax(1, MemoriaLeituraMB)) + QStringLiteral("MB")},
            {QStringLiteral("temp_file_limit"), QString::number(qMax(1, LimiteTemporarioLeituraMB)) + QStringLiteral("MB")}};
}

QString comandosLimites(const QString &papel, const QStringList &nomes = {}) {
    QString r;
    for (const auto &[nome, valor] : limitesPapel())
        if (nomes.isEmpty() || nomes.contains(nome))
            r += QStringLiteral("ALTER ROLE %1 SET %2 = '%3';\r\n").arg(aspas(papel), nome, valor);
    return r;
}

// The bounds set on the role where they differ; where the account may not
// set one (temp_file_limit takes a superuser), the administrator is told.
void limitaPapel(TConexao &db, const QString &chave, const QString &papel) {
    QSet<QString> atuais;
    {
        TQuery q(&db);
        q.SetText(QStringLiteral("SELECT unnest(rolconfig) FROM pg_catalog.pg_roles WHERE rolname = :PAPEL"));
        q.ParamByName(QStringLiteral("PAPEL"), papel);
        q.Open();
        for (; !q.Eof(); q.Next()) atuais.insert(q.Field(0).toString());
    }
    QStringList faltam;
    QString erro;
    for (const auto &[nome, valor] : limitesPapel()) {
        if (atuais.contains(nome + u'=' + valor)) continue;
        EDatabaseError e(QString{});
        if (!tenta(db, QStringLiteral("ALTER ROLE %1 SET %2 = '%3'").arg(aspas(papel), nome, valor), &e)) {
            faltam << nome;
            erro = e.Message();
        }
    }
    if (faltam.isEmpty()) return;
    registraAviso(db, QStringLiteral("Leitura de relatórios: limites do papel %1 não definidos: %2").arg(papel, erro));
    const QString aviso =
        QStringLiteral("O papel de leitura dos relatórios %1 não tem todos os seus limites no servidor (%2), porque "
                       "a conta %3 não pode defini-los: um relatório poderia ocupar o disco ou a memória do servidor."
                       "\r\n\r\nO administrador do banco de dados deve executar:\r\n\r\n%4")
            .arg(aspas(papel), faltam.join(QStringLiteral(", ")), db.UserName(), comandosLimites(papel, faltam));
    std::lock_guard l(g_travaPapel);
    g_avisos.insert(chave, aviso);
}

// Why the role cannot be used, for the administrator's message.
enum class TSemPapel { NaoCria, NaoLeSenha, OutrosDireitos };

// What the administrator is told once where the account may not make the
// role or keep its password: statements that make it without giving the
// account any right more (in particular not CREATEROLE, with which an
// account may give itself the server's own rights).
QString avisoSemPapel(TConexao &db, const QString &papel, TSemPapel motivo, bool papelExiste) {
    const QString conta = aspas(db.UserName());
    const QString p = aspas(papel);
    const QString porque[] = {
        QStringLiteral("ela não pode criar o papel de leitura dos relatórios nem definir a senha dele no PostgreSQL"),
        QStringLiteral("ela não pode ler a senha do papel de leitura dos relatórios"),
        QStringLiteral("o papel de leitura dos relatórios tem outros direitos ou é membro de outro papel")};
    const QString inicio =
        QStringLiteral("Os relatórios deste banco de dados estão lendo os dados com os direitos da conta %1, porque "
                       "%2: o SQL de um relatório poderia alcançar mais do que as tabelas do programa."
                       "\r\n\r\nPara que os relatórios leiam com o papel %3, só de leitura, o administrador do banco "
                       "de dados deve executar, conectado a este banco de dados")
            .arg(db.UserName(), porque[int(motivo)], p);
    if (motivo == TSemPapel::NaoLeSenha)
        return inicio + QStringLiteral(":\r\n\r\nGRANT USAGE ON SCHEMA %1 TO %2;\r\nGRANT SELECT ON %3 TO %2;")
                            .arg(kEsquemaSenha, conta, kTabelaSenha);
    if (motivo == TSemPapel::OutrosDireitos)
        return inicio + QStringLiteral(" (e retirar o papel de todo papel de que ele seja membro):\r\n\r\n"
                                       "ALTER ROLE %1 NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS;")
                            .arg(p);
    return inicio +
           QStringLiteral(
               ", trocando <senha> por uma senha longa e aleatória (a mesma nas duas linhas):\r\n\r\n"
               "%8 ROLE %1 LOGIN NOINHERIT PASSWORD '<senha>';\r\n"
               "CREATE SCHEMA IF NOT EXISTS %3 AUTHORIZATION %2;\r\n"
               "CREATE TABLE IF NOT EXISTS %4 (PAPEL VARCHAR(63) NOT NULL PRIMARY KEY, SENHA VARCHAR(200) NOT NULL);\r\n"
               "ALTER TABLE %4 OWNER TO %2;\r\n"
               "REVOKE ALL ON %4 FROM PUBLIC;\r\n"
               "INSERT INTO %4 (PAPEL, SENHA) VALUES ('%5', '<senha>');\r\n%7\r\n"
               "A senha fica só nessa tabela, que apenas a conta %6 lê; o programa concede ao papel a leitura das "
               "tabelas do programa e não precisa de nenhum outro direito.")
               .arg(p, conta, kEsquemaSenha, kTabelaSenha, QString(papel).replace(u'\'', QStringLiteral("''")),
                    db.UserName(), comandosLimites(papel),
                    papelExiste ? QStringLiteral("ALTER") : QStringLiteral("CREATE"));
}

void avisaSemPapel(TConexao &db, const QString &chave, const QString &papel, TSemPapel motivo, bool papelExiste,
                   const QString &erro) {
    registraAviso(db, QStringLiteral("Leitura de relatórios sem papel próprio (%1): %2").arg(papel, erro));
    const QString aviso = avisoSemPapel(db, papel, motivo, papelExiste);
    std::lock_guard l(g_travaPapel);
    g_avisos.insert(chave, aviso);
}

// The role's password set through the account; the server gets only its hash.
void defineSenha(TConexao &db, const QString &papel, const QString &senha, const QString &clausulas) {
    PGconn *c = ConexaoPg(db);
    if (!c) throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados."));
    char *hash = PQencryptPasswordConn(c, senha.toUtf8().constData(), papel.toUtf8().constData(), nullptr);
    if (!hash) throw EDatabaseError(QString::fromUtf8(PQerrorMessage(c)).trimmed());
    const QString h = QString::fromLatin1(hash);
    PQfreemem(hash);
    Segredos::Registra(h);
    TTransacao t(db);
    executa(db, QStringLiteral("ALTER ROLE %1 %2PASSWORD '%3'").arg(aspas(papel), clausulas, QString(h).replace(u'\'', QStringLiteral("''"))));
    t.Commit();
}

QString senhaAleatoria() {
    QByteArray bruto(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bruto.data()), int(bruto.size() / 4));
    return QString::fromLatin1(bruto.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Where the password is kept: whether the table exists and the account may read it.
struct TGuardaSenha {
    bool existe = false;
    bool legivel = false;
};

TGuardaSenha guardaSenha(TConexao &db) {
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT has_schema_privilege(n.oid, 'USAGE') AND has_table_privilege(c.oid, 'SELECT') "
                             "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE n.nspname = :ESQUEMA AND c.relname = 'senha_leitura'"));
    q.ParamByName(QStringLiteral("ESQUEMA"), kEsquemaSenha);
    q.Open();
    if (q.Eof()) return {};
    return {true, q.Field(0).toBool()};
}

QString senhaGuardada(TConexao &db, const QString &papel) {
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT SENHA FROM %1 WHERE PAPEL = :PAPEL").arg(kTabelaSenha));
    q.ParamByName(QStringLiteral("PAPEL"), papel);
    q.Open();
    return q.Eof() ? QString() : q.Field(0).toString();
}

// The table made by the account, read by it alone; false where it may not.
bool criaGuardaSenha(TConexao &db, EDatabaseError &erro) {
    TTransacao t(db);
    for (const QString &sql :
         {QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + kEsquemaSenha,
          QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(kEsquemaSenha),
          QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (PAPEL VARCHAR(63) NOT NULL PRIMARY KEY, SENHA VARCHAR(200) NOT NULL)")
              .arg(kTabelaSenha),
          QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(kTabelaSenha)})
        if (!tenta(db, sql, &erro)) return false;
    t.Commit();
    return true;
}

// The role this database's reads run as; no name where the account may not
// make it or find its password (the administrator is told). Outside a
// transaction, one program at a time; chave names the caller's database.
// repara: the role's password set again from the one kept (a login with it
// failed). A failure that another try may not meet throws.
TPapel preparaPapel(TConexao &db, const QString &chave, bool repara) {
    TPapel r;
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT current_database()"));
    q.Open();
    const QString papel = papelDoBanco(q.Field(0).toString());
    q.Close();
    TTransacao t(db);
    travaPapel(db, papel);
    // A role of that name with rights of its own, or a member of another
    // role, is not ours to use.
    TDireitosPapel direitos = DireitosDoPapel(db, papel);
    const bool criado = direitos == TDireitosPapel::Ausente;
    if (criado) {
        EDatabaseError e(QString{});
        // duplicate_object, or unique_violation: made meanwhile by a program
        // that does not take the lock.
        if (!tenta(db, QStringLiteral("CREATE ROLE %1 LOGIN NOINHERIT").arg(aspas(papel)), &e) && e.Code != 42710 &&
            e.Code != 23505) {
            if (e.Code != 42501) throw e;
            avisaSemPapel(db, chave, papel, TSemPapel::NaoCria, false, e.Message());
            return r;
        }
        direitos = DireitosDoPapel(db, papel);
    }
    if (direitos != TDireitosPapel::Nenhum) {
        avisaSemPapel(db, chave, papel, TSemPapel::OutrosDireitos, true,
                      QStringLiteral("o papel %1 tem outros direitos.").arg(papel));
        return r;
    }
    TGuardaSenha guarda = guardaSenha(db);
    if (guarda.existe && !guarda.legivel) {
        avisaSemPapel(db, chave, papel, TSemPapel::NaoLeSenha, true, QStringLiteral("a senha do papel não pode ser lida."));
        return r;
    }
    QString senha = guarda.existe ? senhaGuardada(db, papel) : QString();
    if (senha.isEmpty()) {
        EDatabaseError e(QString{});
        if (!guarda.existe && !criaGuardaSenha(db, e)) {
            if (e.Code != 42501) throw e;
            // What this transaction made goes with it.
            avisaSemPapel(db, chave, papel, TSemPapel::NaoCria, !criado, e.Message());
            return r;
        }
        senha = senhaAleatoria();
        Segredos::Registra(senha);
        try {
            defineSenha(db, papel, senha, QStringLiteral("LOGIN NOINHERIT "));
        } catch (const EDatabaseError &e) {
            if (e.Code != 42501) throw;
            avisaSemPapel(db, chave, papel, TSemPapel::NaoCria, !criado, e.Message());
            return r;
        }
        TQuery grava(&db);
        grava.SetText(QStringLiteral("INSERT INTO %1 (PAPEL, SENHA) VALUES (:PAPEL, :SENHA) "
                                     "ON CONFLICT (PAPEL) DO UPDATE SET SENHA = EXCLUDED.SENHA").arg(kTabelaSenha));
        grava.ParamByName(QStringLiteral("PAPEL"), papel);
        grava.ParamByName(QStringLiteral("SENHA"), senha);
        grava.ExecSQL();
    } else {
        Segredos::Registra(senha);
        // A role made anew (the server lost it) gets the password kept.
        if (repara || criado) {
            // Only the account's own wish: where it may not, the login fails as before.
            try {
                defineSenha(db, papel, senha, QString());
            } catch (const EDatabaseError &e) {
                registraAviso(db, QStringLiteral("Leitura de relatórios: a senha do papel %1 não foi redefinida: %2")
                                      .arg(papel, e.Message()));
            }
        }
    }
    limitaPapel(db, chave, papel);
    r.esquema = concedeLeitura(db, papel);
    t.Commit();
    r.nome = papel;
    r.senha = senha;
    return r;
}

// f on the caller's connection, or where the caller holds a transaction
// (which a failed statement would end) on a connection of its own, opened
// for it.
void foraDaTransacao(TConexao &db, const std::function<void(TConexao &)> &f) {
    if (!db.InTransaction()) {
        f(db);
        return;
    }
    static std::atomic<int> serie{0};
    TConexao propria(QStringLiteral("papelLeitura%1").arg(++serie));
    db.CloneTo(propria);
    propria.AfterReconnect = nullptr;
    propria.Open();
    f(propria);
    propria.Close();
}

const QString MsgSemPapel = QStringLiteral("A consulta do relatório não foi executada: não foi possível preparar "
                                           "o papel de leitura dos relatórios no banco de dados.\r\n");

// The role of the database, found or made at its first read; repara: made
// again and its password set again from the one kept. A failure that
// another read may not meet is refused and not kept.
TPapel papelDe(TConexao &db, bool repara = false) {
    if (db.ServerType != BD_PostgreSQL) return TPapel{};
    const QString chave = chaveBanco(db);
    if (!repara) {
        std::lock_guard l(g_travaPapel);
        const auto it = g_papeis.constFind(chave);
        if (it != g_papeis.cend()) return *it;
    }
    TPapel papel;
    try {
        foraDaTransacao(db, [&](TConexao &c) { papel = preparaPapel(c, chave, repara); });
    } catch (const Exception &e) {
        registraAviso(db, QStringLiteral("Leitura de relatórios: %1").arg(e.Message()));
        throw ERecusaLeitura(MsgSemPapel + e.Message());
    }
    std::lock_guard l(g_travaPapel);
    g_papeis.insert(chave, papel);
    return papel;
}

QString papelLeitura(TConexao &db) { return papelDe(db).nome; }

// The administrator hears once that reads run with the account's rights,
// from the application's thread, where a message can be shown.
void avisaAdministrador(const TConexao &db) {
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || !TConexao::ComTransacaoAberta().isEmpty()) return;
    QString aviso;
    {
        std::lock_guard l(g_travaPapel);
        aviso = g_avisos.take(chaveBanco(db));
    }
    if (!aviso.isEmpty()) prompt().warning(aviso);
}

// This thread's connections that log in as the reading role, by database.
thread_local std::unordered_map<QString, std::unique_ptr<TConexao>> g_leitores;

// The connection a read runs on: one that logs in as the reading role,
// opened on this thread at its first read, also where the caller holds a
// transaction (whose statements could leave a role taken there); the
// caller's own only where the database has no role (the administrator was
// told). A login that fails is tried again with the password read anew,
// then with the role's password set again from it; then the read is refused.
TConexao &conexaoDeLeitura(TConexao &db) {
    if (db.ServerType != BD_PostgreSQL) return db;
    const QString chave = chaveBanco(db);
    auto it = g_leitores.find(chave);
    if (it != g_leitores.end() && it->second->Connected()) return *it->second;
    if (it != g_leitores.end()) g_leitores.erase(it);
    QString papelNome, erro;
    for (int tentativa = 0; tentativa < 3; ++tentativa) {
        if (tentativa > 0) {
            std::lock_guard l(g_travaPapel);
            g_papeis.remove(chave);
        }
        const TPapel papel = papelDe(db, tentativa == 2);
        if (papel.nome.isEmpty()) return db;
        papelNome = papel.nome;
        static std::atomic<int> serie{0};
        auto c = std::make_unique<TConexao>(QStringLiteral("leituraRelatorio%1").arg(++serie));
        db.CloneTo(*c);
        c->AfterReconnect = nullptr;
        QStringList params;
        for (const QString &p : c->Params)
            if (!p.startsWith(QLatin1String("USER NAME="), Qt::CaseInsensitive) &&
                !p.startsWith(QLatin1String("PASSWORD="), Qt::CaseInsensitive))
                params << p;
        c->Params = params << QStringLiteral("USER NAME=") + papel.nome << QStringLiteral("PASSWORD=") + papel.senha;
        try {
            c->Open();
            if (!papel.esquema.isEmpty()) executa(*c, QStringLiteral("SET search_path TO ") + papel.esquema);
            return *g_leitores.emplace(chave, std::move(c)).first->second;
        } catch (const EDatabaseError &e) {
            erro = e.Message();
            registraAviso(db, QStringLiteral("Leitura de relatórios: o papel %1 não entrou: %2").arg(papel.nome, erro));
        }
    }
    throw ERecusaLeitura(QStringLiteral("A consulta do relatório não foi executada: não foi possível entrar no "
                                        "banco de dados com o papel de leitura dos relatórios (%1).\r\n%2")
                             .arg(papelNome, erro));
}

void esqueceLeitor(const TConexao &db) { g_leitores.erase(chaveBanco(db)); }

bool leituraProibida(const EDatabaseError &e, TBDSuportados engine) {
    switch (engine) {
    case BD_PostgreSQL: return e.Code == 25006;   // read_only_sql_transaction
    case BD_MySql: return e.Code == 1792;         // ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION
    default: return false;
    }
}

[[noreturn]] void erroQt(const QSqlError &e) {
    QString msg = e.databaseText().trimmed();
    if (msg.isEmpty()) msg = e.text().trimmed();
    throw EDatabaseError(msg, e.nativeErrorCode().toInt());
}

TLinhasLidas leQt(TConexao &db, const QString &positional, const QList<QVariant> &valores, TContagem &cont) {
    const TBDSuportados engine = db.ServerType;
    // Declared first so that it goes last: the prepared statement is freed
    // after the transaction ended, never inside an aborted one.
    QSqlQuery q(db.db());
    q.setForwardOnly(true);   // rows come as they are read, not all at once
    TLinhasLidas r;
    // MySQL makes a transaction read-only only as it starts it.
    const bool mysqlPropria = engine == BD_MySql && !db.InTransaction();
    std::optional<TTransacao> t;
    struct FimMysql {
        TConexao *db = nullptr;
        ~FimMysql() {
            if (!db) return;
            try {
                executa(*db, QStringLiteral("ROLLBACK"));
            } catch (const Exception &) {
            }
        }
    } fimMysql;
    // Firebird inside the caller's transaction: a limit cancels whatever
    // the attachment runs.
    TCancelamento limite;
    std::optional<TLimitesFb> alcance;
    // The rows not read are let go before the transaction or savepoint ends.
    struct Termina {
        QSqlQuery &q;
        ~Termina() { q.finish(); }
    };
    try {
        if (mysqlPropria) {
            executa(db, QStringLiteral("START TRANSACTION READ ONLY"));
            fimMysql.db = &db;
        } else {
            // Inside the caller's transaction this is a savepoint, rolled
            // back at the end: the read sees the caller's rows and leaves nothing.
            t.emplace(db);
        }
        if (engine == BD_PostgreSQL) {
            executa(db, db.Dialeto().transacaoSomenteLeitura());
            // Texts are read as the statement's check read them.
            executa(db, QStringLiteral("SET LOCAL standard_conforming_strings = on"));
            if (LimiteLeituraProtegidaMs > 0)
                executa(db, QStringLiteral("SET LOCAL statement_timeout = %1").arg(LimiteLeituraProtegidaMs));
        }
        if (TCargaFirebird::Disponivel(db)) alcance = limita(limite, db);
        // Where the engine would send every row at once, it sends no more
        // than are wanted.
        QString texto = positional;
        if (engine == BD_PostgreSQL || engine == BD_MySql) {
            const qint64 maximo = cont.primeiras > 0 ? cont.primeiras : qint64(LimiteLinhasLeituraProtegida) + 1;
            texto = QStringLiteral("SELECT * FROM (\n%1\n) VARDO_LEITURA LIMIT %2").arg(positional).arg(maximo);
        }
        // Prepared: the engines take one statement only.
        if (!q.prepare(texto)) erroQt(q.lastError());
        for (int i = 0; i < valores.size(); ++i) q.bindValue(i, valores[i]);
        if (SqlTrace::active()) SqlTrace::log(db.Name, QStringLiteral("Execute"), texto);
        Termina termina{q};
        if (!q.exec()) erroQt(q.lastError());
        const QSqlRecord rec = q.record();
        QList<bool> fixo;
        for (int i = 0; i < rec.count(); ++i) {
            r.Colunas << rec.fieldName(i);
            fixo << db.Dialeto().isFixedChar(rec.field(i));
        }
        while (!cont.bastam(r.Linhas.size()) && q.next()) {
            cont.outraLinha(r.Linhas.size());
            QVector<QVariant> linha(rec.count());
            for (int i = 0; i < rec.count(); ++i) {
                QVariant v = q.value(i);
                if (fixo[i] && v.typeId() == QMetaType::QString && !v.isNull()) {
                    QString s = v.toString();
                    int n = int(s.size());
                    while (n > 0 && s[n - 1] == u' ') --n;
                    s.truncate(n);
                    v = s;
                }
                cont.soma(tamanhoValor(v));
                linha[i] = v;
            }
            r.Linhas.append(std::move(linha));
            cont.confereTempo();
        }
        if (q.lastError().type() != QSqlError::NoError) erroQt(q.lastError());
    } catch (const ERecusaLeitura &) {
        throw;
    } catch (const EDatabaseError &e) {
        if (leituraProibida(e, engine)) somenteLeitura();
        if (engine == BD_PostgreSQL && e.Code == 57014) tempoEsgotado();   // query_canceled
        if (engine == BD_PostgreSQL && e.Code == 53400) limiteTemporario();   // the role's temp_file_limit
        if (engine == BD_PostgreSQL && e.Code == 42501) throw ESemPermissao(e.Message());
        if (alcance && limite.Cancelado()) alcance->passou();
        erroConsulta(e.Message(), e.Code);
    }
    return r;
}

TLinhasLidas leDireto(TConexao &db, const QString &positional, const QList<QVariant> &valores, int primeiras) {
    TContagem cont(primeiras);
    // A transaction of its own unless the caller holds one: then the read
    // runs in it, through the driver that holds it.
    if (TCargaFirebird::Disponivel(db) && !db.InTransaction())
        return leFirebird(AnexoFirebird(db), positional, valores, cont);
    TConexao &leitor = conexaoDeLeitura(db);
    try {
        return leQt(leitor, positional, valores, cont);
    } catch (const ESemPermissao &) {
        // A table made since the grants, by another account: granted now
        // and read once more.
        if (&leitor == &db) throw;
        bool concedida = true;
        try {
            const QString papel = papelLeitura(db);
            foraDaTransacao(db, [&](TConexao &c) {
                TTransacao t(c);
                travaPapel(c, papel);
                concedeLeitura(c, papel);
                t.Commit();
            });
        } catch (const Exception &e) {
            registraAviso(db, QStringLiteral("Leitura de relatórios: %1").arg(e.Message()));
            concedida = false;
        }
        if (!concedida) throw;
        TContagem outra(primeiras);
        return leQt(leitor, positional, valores, outra);
    } catch (const ERecusaLeitura &) {
        throw;
    } catch (const EDatabaseError &) {
        // A reading connection that was lost is opened again at the next read.
        if (&leitor != &db && !leitor.Connected()) esqueceLeitor(db);
        throw;
    }
}

} // namespace

TLinhasLidas LeituraFirebirdAnexo(isc_db_handle anexo, const QString &positional, const QList<QVariant> &valores,
                                  int primeiras) {
    TContagem cont(primeiras);
    return leFirebird(anexo, positional, valores, cont);
}

void LeituraTempoEsgotado() { tempoEsgotado(); }

// ---- reads that can be cancelled ----

struct TLeituraCancelavel::Dados {
    // The scope's token, kept by the workers' connections: a worker given up outlives the scope.
    std::shared_ptr<TCancelamento> cancelamento;
    std::atomic<bool> pronta{true};   // no read in flight
    // A worker per connection of the caller, owning a connection of its own;
    // one that could not open is not tried again.
    struct Lado {
        std::shared_ptr<TConexaoPropria> propria;
        std::unique_ptr<TTrabalhador> trabalhador;
        bool semConexao = false;
    };
    std::map<const TConexao *, Lado> lados;
    // Embedded Firebird: one helper process for the scope's reads, talked to
    // from a worker of its own; a cancel kills it.
    std::shared_ptr<TAjudanteLeitura> ajudante;
    std::unique_ptr<TTrabalhador> trabalhadorAjudante;
    TCancelamento::Alcance alcanceAjudante;

    explicit Dados(std::shared_ptr<TCancelamento> c) : cancelamento(std::move(c)) {}

    // Its last read ended in order: it may end in order too.
    bool ajudanteOcioso = true;

    ~Dados() {
        if (!ajudante) return;
        if (!ajudanteOcioso) ajudante->Mata();
        // While its worker, the thread that started it, still lives.
        else ajudante->Termina();
    }

    TLinhasLidas leAjudante(const TBancoAjudante &banco, const QString &positional, const QList<QVariant> &valores,
                            int primeiras) {
        if (!ajudante) {
            ajudante = std::make_shared<TAjudanteLeitura>();
            trabalhadorAjudante = std::make_unique<TTrabalhador>();
            alcanceAjudante = cancelamento->Alcanca([a = ajudante] { a->Mata(); });
        }
        if (cancelamento->Cancelado()) throw ETarefaCancelada(MsgLeituraCancelada);
        auto futuro = trabalhadorAjudante->Executa(
            [a = ajudante, banco, positional, valores, primeiras] { return a->Le(banco, positional, valores, primeiras); });
        TEspera espera;
        espera.Cancelamento = cancelamento.get();
        espera.GracaMs = 3000;
        pronta = false;
        ajudanteOcioso = false;
        const TFimEspera fim = trabalhadorAjudante->Aguarda(futuro, espera);
        pronta = true;
        if (fim != TFimEspera::Pronta || cancelamento->Cancelado()) throw ETarefaCancelada(MsgLeituraCancelada);
        ajudanteOcioso = true;
        return futuro.get();
    }

    struct Lido {
        std::optional<TLinhasLidas> linhas;
        bool semConexao = false;
    };

    // nullopt: no connection of its own could be opened. The read runs on
    // the worker while the calling thread waits in the job service's wait;
    // a cancel reaches the engine, and a statement the engine does not stop
    // within a moment is given up with its worker.
    std::optional<TLinhasLidas> le(TConexao &origem, const QString &positional, const QList<QVariant> &valores,
                                   int primeiras) {
        Lado &lado = lados[&origem];
        if (lado.semConexao) return std::nullopt;
        if (!lado.trabalhador) {
            lado.propria = std::make_shared<TConexaoPropria>(origem, cancelamento);
            lado.trabalhador = TConexaoPropria::Trabalhador(lado.propria);
        }
        auto futuro = lado.trabalhador->Executa([propria = lado.propria, cancelamento = cancelamento, positional,
                                                 valores, primeiras] {
            Lido lido;
            TConexao *c = nullptr;
            try {
                c = &propria->Conexao();
            } catch (const Exception &) {
                lido.semConexao = true;
                return lido;
            }
            // The cancel reaches the connection the statement runs on; one
            // that came before is seen here, one after reaches the engine.
            const TConexaoPropria::Mira mira(*propria, conexaoDeLeitura(*c));
            if (cancelamento->Cancelado()) return lido;
            lido.linhas = leDireto(*c, positional, valores, primeiras);
            return lido;
        });
        TEspera espera;
        espera.Cancelamento = cancelamento.get();
        espera.GracaMs = 3000;
        pronta = false;
        const TFimEspera fim = lado.trabalhador->Aguarda(futuro, espera);
        pronta = true;
        if (fim != TFimEspera::Pronta || cancelamento->Cancelado()) throw ETarefaCancelada(MsgLeituraCancelada);
        Lido lido = futuro.get();
        lado.semConexao = lido.semConexao;
        if (lido.semConexao) return std::nullopt;
        return std::move(lido.linhas);
    }
};

namespace {
// The scope's state for these reads, made at its first one.
TLeituraCancelavel::Dados &dadosDe(TLeituraCancelavel &escopo) {
    std::shared_ptr<TLeituraCancelavel::Dados> &d = escopo.DadosDasLeituras();
    if (!d) d = std::make_shared<TLeituraCancelavel::Dados>(escopo.Cancelamento());
    return *d;
}

// The program's tables and views: the relations of the database's own
// schema, kept per database and read again when a name is not among them;
// their columns, and the engine's function names, likewise.
std::mutex g_travaTabelas;
QHash<QString, QHash<QString, QString>> g_tabelas;   // upper case -> the catalogue's name
QHash<QString, QHash<QString, QSet<QString>>> g_colunas;
QHash<QString, QSet<QString>> g_funcoes;

QHash<QString, QString> leTabelasPrograma(const TConexao &db) {
    QHash<QString, QString> r;
    const QSqlDatabase d = db.db();
    // Qt names a relation of another schema with its schema: not ours.
    for (const QString &t : d.tables(QSql::Tables) + d.tables(QSql::Views))
        if (!t.contains(u'.')) r.insert(t.trimmed().toUpper(), t);
    return r;
}

bool tabelaDoPrograma(const TConexao &db, const QString &nome, bool &relida) {
    const QString chave = chaveBanco(db);
    const QString u = nome.toUpper();
    {
        std::lock_guard l(g_travaTabelas);
        const auto it = g_tabelas.constFind(chave);
        if (it != g_tabelas.cend() && (it->contains(u) || relida)) return it->contains(u);
    }
    auto lidas = leTabelasPrograma(db);
    relida = true;
    const bool tem = lidas.contains(u);
    std::lock_guard l(g_travaTabelas);
    g_tabelas.insert(chave, std::move(lidas));
    return tem;
}

bool colunaDoPrograma(const TConexao &db, const QString &tabela, const QString &coluna, QSet<QString> &relidas) {
    const QString chave = chaveBanco(db);
    const QString ut = tabela.toUpper(), uc = coluna.toUpper();
    QString nome;
    {
        std::lock_guard l(g_travaTabelas);
        const auto it = g_colunas.constFind(chave);
        if (it != g_colunas.cend() && it->contains(ut) && (it->value(ut).contains(uc) || relidas.contains(ut)))
            return it->value(ut).contains(uc);
        nome = g_tabelas.value(chave).value(ut, tabela);
    }
    QSet<QString> lidas;
    const QSqlDatabase d = db.db();
    const QSqlRecord rec = d.record(d.driver()->escapeIdentifier(nome, QSqlDriver::TableName));
    for (int i = 0; i < rec.count(); ++i) lidas.insert(rec.fieldName(i).trimmed().toUpper());
    relidas.insert(ut);
    const bool tem = lidas.contains(uc);
    std::lock_guard l(g_travaTabelas);
    g_colunas[chave].insert(ut, std::move(lidas));
    return tem;
}

// Names of the functions of a PostgreSQL database, of any schema, that
// take a single value (the only ones "x.name" can call).
bool funcaoDoMotor(TConexao &db, const QString &nome) {
    const QString chave = chaveBanco(db);
    {
        std::lock_guard l(g_travaTabelas);
        const auto it = g_funcoes.constFind(chave);
        if (it != g_funcoes.cend()) return it->contains(nome);
    }
    QSet<QString> lidas;
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT DISTINCT proname FROM pg_catalog.pg_proc "
                             "WHERE pronargs >= 1 AND pronargs - pronargdefaults <= 1"));
    q.Open();
    for (; !q.Eof(); q.Next()) lidas.insert(q.Field(0).toString());
    const bool tem = lidas.contains(nome);
    std::lock_guard l(g_travaTabelas);
    g_funcoes.insert(chave, std::move(lidas));
    return tem;
}

// Firebird: the names of the BLOB columns of the program's tables and
// views, read for each check (a column added since is one too).
QSet<QString> colunasBlob(TConexao &db) {
    QSet<QString> r;
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT DISTINCT RF.RDB$FIELD_NAME FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F "
                             "ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                             "WHERE F.RDB$FIELD_TYPE = 261 AND COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0"));
    q.Open();
    for (; !q.Eof(); q.Next()) r.insert(q.Field(0).toString().trimmed());
    return r;
}

thread_local bool g_semConferencia = false;   // tests only

} // namespace

TLinhasLidas LeituraProtegidaTeste::SemConferencia(TConexao &db, const QString &sql) {
    struct Volta {
        ~Volta() { g_semConferencia = false; }
    } volta;
    g_semConferencia = true;
    return LeituraProtegida(db, sql);
}

TDireitosPapel DireitosDoPapel(TConexao &db, const QString &papel) {
    TQuery q(&db);
    q.SetText(QStringLiteral("SELECT r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR "
                             "r.rolbypassrls OR EXISTS (SELECT 1 FROM pg_catalog.pg_auth_members m "
                             "WHERE m.member = r.oid) FROM pg_catalog.pg_roles r WHERE r.rolname = :PAPEL"));
    q.ParamByName(QStringLiteral("PAPEL"), papel);
    q.Open();
    if (q.Eof()) return TDireitosPapel::Ausente;
    return q.Field(0).toBool() ? TDireitosPapel::Proprios : TDireitosPapel::Nenhum;
}

void RenovaPapelLeitura(TConexao &db) {
    if (db.ServerType != BD_PostgreSQL) return;
    {
        std::lock_guard l(g_travaPapel);
        g_papeis.remove(chaveBanco(db));
    }
    // A role that cannot be made now is made at the next read, or that read is refused.
    try {
        papelLeitura(db);
    } catch (const Exception &) {
    }
}

void LeituraProtegidaTeste::EsquecePapeis() {
    g_leitores.clear();
    std::lock_guard l(g_travaPapel);
    g_papeis.clear();
    g_avisos.clear();
}

TLinhasLidas LeituraProtegida(TConexao &db, const QString &sql, const QList<QPair<QString, QVariant>> &parametros,
                              int primeiras) {
    const QString controle = CaractereDeControle(sql);
    if (!controle.isEmpty()) throw EDatabaseError(controle);
    const bool pg = db.ServerType == BD_PostgreSQL;
    // PostgreSQL: the check names what a text the server would not read reaches.
    if (!pg && !EhSelectUnico(sql, db.ServerType)) throw EDatabaseError(MsgSomenteSelect);
    TLeituraCancelavel *escopo = TLeituraCancelavel::Atual();
    if (escopo && escopo->Cancelada()) throw ETarefaCancelada(MsgLeituraCancelada);
    if (!db.Connected()) db.Open();
    // The role is found or made here, on the caller's thread, where the
    // administrator can be told that there is none.
    if (pg && !db.InTransaction()) {
        papelDe(db);
        avisaAdministrador(db);
    }
    bool relida = false;
    QSet<QString> relidas;
    TCatalogoLeitura catalogo;
    catalogo.tabela = [&](const QString &nome) { return tabelaDoPrograma(db, nome, relida); };
    catalogo.coluna = [&](const QString &tabela, const QString &coluna) {
        return colunaDoPrograma(db, tabela, coluna, relidas);
    };
    if (db.ServerType == BD_PostgreSQL) catalogo.funcao = [&](const QString &nome) { return funcaoDoMotor(db, nome); };
    std::optional<QSet<QString>> blobs;
    if (db.ServerType == BD_FireBird || db.ServerType == BD_Interbase)
        catalogo.blob = [&](const QString &nome) {
            if (!blobs) blobs = colunasBlob(db);
            return blobs->contains(nome);
        };
    const QString motivo = g_semConferencia ? QString() : ConfereLeitura(sql, db.ServerType, catalogo);
    if (!motivo.isEmpty()) throw EDatabaseError(motivo);
    QStringList nomes;
    // PostgreSQL gets the very text the check read.
    const QString positional =
        pg ? ComandoServidorPg(sql, &nomes) : ParametrosPosicionais(TextoDaInstrucao(sql, db.ServerType), db.ServerType, &nomes);
    const QList<QVariant> valores = valoresPosicionais(nomes, parametros);
    // Embedded Firebird: in a helper process, whatever the text does to the
    // engine; also inside a transaction the caller holds, which it then
    // neither uses nor ends (it reads what is committed, as on PostgreSQL).
    if (db.IsEmbedded()) {
        const TBancoAjudante banco = TBancoAjudante::De(db);
        if (escopo && dadosDe(*escopo).pronta) return dadosDe(*escopo).leAjudante(banco, positional, valores, primeiras);
        return AjudanteDaThread().Le(banco, positional, valores, primeiras);
    }
    // A read the scope's events start while another is in flight runs here.
    if (escopo && dadosDe(*escopo).pronta && !db.InTransaction() && ComandoCancelavel(db))
        if (auto r = dadosDe(*escopo).le(db, positional, valores, primeiras)) return std::move(*r);
    return leDireto(db, positional, valores, primeiras);
}
