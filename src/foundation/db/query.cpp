#include "query.h"
#include "dialeto.h"
#include "textosql.h"
#include "foundation/support/excecao.h"
#include "foundation/support/errobanco.h"
#include <QSqlError>
#include <QSqlField>
#include <QRegularExpression>
#include <cmath>
#include <iterator>
#include <mutex>

TQuery::TQuery(TConexao *db) : m_db(db ? db : GetDatabase()) {}
TQuery::~TQuery() {
    Close();
    solta();
}

void TQuery::SetDatabase(TConexao *db) {
    if (db == m_db) return;
    Close();
    solta();
    m_prepared.clear();
    m_db = db;
}

void TQuery::SetReutilizaPreparo(bool on) {
    m_reuse = on;
    if (!on) {
        Close();
        solta();
        m_prepared.clear();
    }
}

void TQuery::SetText(const QString &sql) {
    Close();
    SQL = sql.split('\n');
}

void TQuery::Devolve() {
    Close();
    solta();
    m_prepared.clear();
}

// Up to this many parameters the names are compared one by one: cheaper
// than hashing them for a statement of a few.
constexpr qsizetype PoucosParams = 12;

// A name as spelled before is found without folding it again.
qsizetype TQuery::indiceParam(const QString &name) const {
    if (m_indiceDobrado.isEmpty()) {
        for (qsizetype i = 0; i < m_params.size(); ++i)
            if (m_params[i].first == name) return i;
        for (qsizetype i = 0; i < m_params.size(); ++i)
            if (m_params[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    if (const auto i = m_indiceParams.constFind(name); i != m_indiceParams.cend()) return *i;
    const auto d = m_indiceDobrado.constFind(name.toCaseFolded());
    if (d == m_indiceDobrado.cend()) return -1;
    m_indiceParams.insert(name, *d);
    return *d;
}

void TQuery::ParamByName(const QString &name, const QVariant &value) {
    const qsizetype i = indiceParam(name);
    if (i >= 0) {
        m_params[i].second = value;
        return;
    }
    m_params.append({name, value});
    if (m_params.size() <= PoucosParams) return;
    if (m_indiceDobrado.isEmpty()) {
        for (qsizetype k = 0; k < m_params.size(); ++k) {
            m_indiceParams.insert(m_params[k].first, k);
            m_indiceDobrado.insert(m_params[k].first.toCaseFolded(), k);
        }
    } else {
        m_indiceParams.insert(name, m_params.size() - 1);
        m_indiceDobrado.insert(name.toCaseFolded(), m_params.size() - 1);
    }
}

QVariant TQuery::Param(const QString &name) const {
    const qsizetype i = indiceParam(name);
    return i < 0 ? QVariant() : m_params[i].second;
}

QStringList TQuery::ParamNames() const {
    QStringList names;
    Positional(Text(), &names, m_db ? m_db->ServerType : BD_FireBird);
    QStringList unique;
    for (const QString &n : names)
        if (!unique.contains(n, Qt::CaseInsensitive)) unique << n;
    return unique;
}

QString TQuery::Positional(const QString &sql, QStringList *names, TBDSuportados engine) {
    return ParametrosPosicionais(sql, engine, names);
}

namespace {
// A text made positional, as run() needs it.
struct TConvertido {
    QString sql;
    QStringList nomes;
    bool dml = false, ddl = false;
};

TConvertido converte(const QString &texto, TBDSuportados engine) {
    static const QRegularExpression ddl(QStringLiteral("^\\s*(CREATE|ALTER|DROP|RECREATE)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dml(QStringLiteral("^\\s*(INSERT|UPDATE|DELETE|MERGE)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    TConvertido c;
    c.sql = TQuery::Positional(texto, &c.nomes, engine);
    c.dml = dml.match(c.sql).hasMatch();
    c.ddl = c.nomes.isEmpty() && ddl.match(c.sql).hasMatch();
    return c;
}

// The program's statements are a few hundred texts run over and over, most
// by a query made for one call (a check, a read): each text is converted
// once per engine, on whatever thread. Bounded: emptied when full.
TConvertido convertido(const QString &texto, TBDSuportados engine) {
    constexpr qsizetype Maximo = 1024;
    static std::mutex trava;
    static QHash<QPair<int, QString>, TConvertido> feitos;
    const QPair<int, QString> chave(int(engine), texto);
    {
        std::lock_guard l(trava);
        if (const auto i = feitos.constFind(chave); i != feitos.cend()) return *i;
    }
    TConvertido c = converte(texto, engine);
    std::lock_guard l(trava);
    if (feitos.size() >= Maximo) feitos.clear();
    feitos.insert(chave, c);
    return c;
}

QString mensagemErro(const QSqlError &e) {
    const QString msg = e.databaseText().trimmed();
    return msg.isEmpty() ? e.text().trimmed() : msg;
}

// A lost link is said in Portuguese, whether a statement or the reading of
// its rows met it.
EDatabaseError erroDoMotor(const TConexao &db, const QSqlError &e) { return db.ErroDoMotor(e, mensagemErro(e)); }
} // namespace

void TQuery::run(bool select) {
    if (!m_db) throw EDatabaseError(QStringLiteral("Sem conexão com o banco de dados."));
    Close();
    if (!m_db->Connected()) m_db->Open();
    // Lines shared with the ones last run compare at once: a statement run
    // again is not joined, converted and matched again.
    if (SQL != m_lastLines) {
        m_lastLines = SQL;
        m_lastText = Text();
        TConvertido c = convertido(m_lastText, m_db->ServerType);
        m_lastNames = std::move(c.nomes);
        m_lastSql = std::move(c.sql);
        m_lastDml = c.dml;
        m_lastDdl = c.ddl;
        m_posParamsDe = -1;
    }
    const QString &text = m_lastText;
    const QStringList names = m_lastNames;
    const QString sql = m_lastSql;
    const bool corre = m_db->ServerType == BD_PostgreSQL;
    if (m_lastDdl) m_db->EsquecePreparadas();
    // Names only come to m_params: the places found stay right until one comes.
    if (m_posParamsDe != m_params.size()) {
        m_posParams.resize(names.size());
        for (int i = 0; i < names.size(); ++i) m_posParams[i] = indiceParam(names[i]);
        m_posParamsDe = m_params.size();
    }
    const bool rastro = SqlTrace::active();
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A SELECT on PostgreSQL streams: its rows are read as they arrive
        // instead of after the whole result came and was held twice.
        const bool soAvanca = m_corrida || m_db->Dialeto().cursorsInterleave() || (select && corre && !m_paginada);
        const bool reuse = m_reuse && m_q && !names.isEmpty() && m_prepared == sql && m_q->isForwardOnly() == soAvanca;
        bool guardada = false;
        if (!reuse) {
            solta();
            m_prepared.clear();
            if (!names.isEmpty()) {
                const std::shared_ptr<TPreparadas> guarda = m_db->Preparadas().lock();
                if (guarda && (m_q = guarda->toma(sql))) {
                    m_q->setForwardOnly(soAvanca);
                    guardada = true;
                }
                m_guarda = guarda;
            }
            if (!m_q) {
                m_q.emplace(m_db->db());
                m_q->setForwardOnly(soAvanca);
            }
        }
        // Watched while it waits on the server; ended before a reconnect.
        std::optional<TEsperaResposta> espera(std::in_place, m_db->AlvoResposta());
        // Statements without parameters run unprepared: PostgreSQL can't prepare DDL.
        bool ok = names.isEmpty() || reuse || guardada ? true : m_q->prepare(sql);
        if (ok && !names.isEmpty()) m_guardavel = sql;
        if (ok && m_reuse && !names.isEmpty()) m_prepared = sql;
        if (ok) {
            QStringList shown;
            for (int i = 0; i < names.size(); ++i) {
                const QString &n = names[i];
                const qsizetype k = m_posParams[i];
                QVariant v = k < 0 ? QVariant() : m_params[k].second;
                // A text value is text on every engine: QPSQL would send a
                // null QString as NULL where QIBASE stores ''. SQL NULL is an
                // invalid QVariant.
                if (v.typeId() == QMetaType::QString && static_cast<const QString *>(v.constData())->isNull())
                    v = QVariant(QStringLiteral(""));
                m_q->bindValue(i, v);
                if (rastro) {
                    const bool secret = n.contains(QLatin1String("SENHA"), Qt::CaseInsensitive) ||
                                        n.contains(QLatin1String("PASSWORD"), Qt::CaseInsensitive) ||
                                        n.contains(QLatin1String("CHAVE"), Qt::CaseInsensitive);
                    shown << n + '=' + (secret ? QStringLiteral("***") : v.toString());
                }
            }
            if (rastro)
                SqlTrace::log(m_db->Name, QStringLiteral("Execute"), text + (shown.isEmpty() ? QString() : " [" + shown.join(", ") + ']'));
            ok = names.isEmpty() ? m_q->exec(sql) : m_q->exec();
        }
        const bool cortada = !ok && espera->Cortada();
        espera.reset();
        if (ok) break;
        const QSqlError e = m_q->lastError();
        if (!names.isEmpty()) m_db->LiberaPreparada(std::move(*m_q));
        m_q.reset();
        m_guardavel.clear();
        m_prepared.clear();
        // The server stopped answering: no reconnect now, it would wait on it too.
        if (cortada) throw m_db->ServidorParou(mensagemErro(e));
        if (attempt == 0 && (guardada || reuse) && m_db->Dialeto().preparoVencido(e)) {
            // Its table changed behind us: every kept statement may be stale.
            m_db->EsquecePreparadas();
            if (!m_db->InTransaction()) continue;
        }
        if (attempt == 0 && !m_db->InTransaction() && m_db->IsConnectionLost(e)) {
            m_db->Reconnect();
            continue;
        }
        throw erroDoMotor(*m_db, e);
    }
    m_rowsAffected = m_lastDml ? m_q->numRowsAffected() : 0;
    m_active = true;
    m_empty = false;
    if (select && m_q->isSelect()) {
        // Once per statement: QIBASE's record() queries the catalogue for
        // every NUMERIC column, far too dear to pay on each row.
        if (m_colunasConhecidas && m_colunasConhecidas->sql == sql && !m_colunasConhecidas->record.isEmpty()) {
            m_record = m_colunasConhecidas->record;
            m_ajustes = m_colunasConhecidas->ajustes;
        } else {
            {
                TEsperaResposta espera(m_db->AlvoResposta());   // QIBASE asks the catalogue
                m_record = m_q->record();
            }
            m_ajustes.clear();
            const TDialeto &d = m_db->Dialeto();
            for (int i = 0; i < m_record.count(); ++i) {
                const QSqlField f = m_record.field(i);
                m_ajustes << (d.isFixedChar(f) ? kFixo : qint8(d.escalaArredondada(f)));
            }
            if (m_colunasConhecidas) *m_colunasConhecidas = {sql, m_record, m_ajustes};
        }
        try {
            fetch();
        } catch (const Exception &) {
            Close();
            throw;
        }
        m_empty = m_eof;
        if (corre && !m_eof && m_q->isForwardOnly()) {
            m_db->RegistraLeitor(this);
            m_lendo = true;
        }
    } else {
        m_eof = true;
    }
}

void TQuery::fetch() {
    if (m_retida) {
        m_eof = ++m_posRetida >= m_linhasRetidas;
        if (m_eof && !m_erroRetido.isEmpty()) throw EDatabaseError(std::exchange(m_erroRetido, QString()));
        return;
    }
    if (!m_q) {
        m_eof = true;
        return;
    }
    bool cortada = false;
    // PostgreSQL streams the rows: the next one may wait on the server.
    m_eof = !Vigiada(m_db->AlvoResposta(), cortada, [this] { return m_q->next(); });
    if (m_eof) {
        // Rows that end in an error (or a stream that was cut) are no end of the rows.
        fimDaLeitura();
        const QSqlError e = m_q->lastError();
        if (cortada || e.type() != QSqlError::NoError) throw m_db->ErroDaChamada(e, mensagemErro(e), cortada);
    }
}

void TQuery::fimDaLeitura() {
    if (m_lendo) m_db->SoltaLeitor(this);
    m_lendo = false;
}

void TQuery::RetemLinhas() {
    m_lendo = false;
    m_retidas.clear();
    m_linhasRetidas = m_posRetida = 0;
    if (!m_eof && m_q) {
        const int n = m_record.count();
        bool cortada = false;
        {
            TEsperaResposta espera(m_db->AlvoResposta());
            do {
                for (int i = 0; i < n; ++i) m_retidas.append(m_q->value(i));
                ++m_linhasRetidas;
            } while (m_q->next());
            cortada = espera.Cortada();
        }
        const QSqlError e = m_q->lastError();
        // Said when these rows are read; the connection is reopened by the statement that comes next.
        if (cortada) m_erroRetido = QString::fromUtf8(ErroBanco::SemServidor);
        else if (e.type() != QSqlError::NoError) m_erroRetido = mensagemErro(e);
    }
    m_retida = true;
}

void TQuery::solta() {
    if (m_q && !m_guardavel.isEmpty())
        if (const std::shared_ptr<TPreparadas> guarda = m_guarda.lock()) guarda->devolve(m_guardavel, std::move(*m_q));
    m_q.reset();
    m_guardavel.clear();
    m_guarda.reset();
}

void TQuery::Open() { run(true); }
void TQuery::ExecSQL() { run(false); }

void TQuery::Close() {
    if (m_reuse && m_q && !m_prepared.isEmpty()) m_q->finish();   // stays prepared
    else solta();
    fimDaLeitura();
    m_retida = false;
    m_retidas.clear();
    m_linhasRetidas = m_posRetida = 0;
    m_erroRetido.clear();
    m_active = false;
    m_eof = true;
    m_empty = false;
    m_record = QSqlRecord();
    m_ajustes.clear();
}

void TQuery::Next() {
    if (!m_eof) fetch();
}

int TQuery::fieldIndex(const QString &name) const {
    for (int i = 0; i < m_record.count(); ++i)
        if (m_record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TQuery::Field(int i) const {
    // m_ajustes has one entry per column: its size is the count, inline.
    const qsizetype colunas = m_ajustes.size();
    if (m_eof || !m_q || i < 0 || i >= colunas) return QVariant();
    return m_retida ? retida(i) : doDriver(i);
}

// Each made where the caller takes it (one return of one variable): a move
// per value cost more than the rest of its way out.
QVariant TQuery::retida(int i) const {
    QVariant v = m_retidas.at(m_posRetida * m_ajustes.size() + i);
    ajusta(i, v);
    return v;
}

QVariant TQuery::doDriver(int i) const {
    QVariant v = m_q->value(i);
    ajusta(i, v);
    return v;
}

// The driver gives a scaled decimal as its integer times 10^-scale, a
// product that misses the double nearest to the stored digits (500.00000 as
// 500.00000000000006). Its integer is found again and divided by 10^scale:
// one correctly rounded division, that nearest double. Beyond 10^15 units
// the product no longer tells its integer, and the driver's value stays.
static void decimalExato(QVariant &v, int escala) {
    static constexpr double potencias[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                           1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    if (escala >= int(std::size(potencias)) || v.typeId() != QMetaType::Double || v.isNull()) return;
    double *d = static_cast<double *>(v.data());
    const double p = potencias[escala], n = std::nearbyint(*d * p);
    if (std::fabs(n) < 1e15) *d = n / p;
}

void TQuery::ajusta(int i, QVariant &v) const {
    const qint8 a = m_ajustes[i];
    if (a > 0) {
        decimalExato(v, a);
    } else if (a == kFixo && v.typeId() == QMetaType::QString && !v.isNull()) {
        // Cut in place: a string the driver does not keep is not copied.
        QString *s = static_cast<QString *>(v.data());
        qsizetype n = s->size();
        while (n > 0 && s->at(n - 1) == u' ') --n;
        s->truncate(n);
    }
}

QVariant TQuery::FieldByName(const QString &name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return Field(i);
}

QString TQuery::AsString(const QString &name) const {
    const QVariant v = FieldByName(name);
    if (v.isNull()) return QString();
    if (v.typeId() == QMetaType::QByteArray) return QString::fromUtf8(v.toByteArray());
    return v.toString();
}
int TQuery::AsInteger(const QString &name) const { return FieldByName(name).toInt(); }
qlonglong TQuery::AsLargeInt(const QString &name) const { return FieldByName(name).toLongLong(); }
double TQuery::AsFloat(const QString &name) const { return FieldByName(name).toDouble(); }
QDateTime TQuery::AsDateTime(const QString &name) const {
    const QVariant v = FieldByName(name);
    if (v.typeId() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return v.toDateTime();
}
