#include "memtable.h"
#include "foundation/support/excecao.h"
#include "foundation/db/query.h"
#include <QDateTime>
#include <QRegularExpression>
#include <new>

int TMemTable::IndiceColuna(const QString &nome) const {
    for (int i = 0; i < Colunas.size(); ++i)
        if (Colunas[i].Nome.compare(nome, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant TMemTable::Valor(int linha, const QString &coluna) const {
    const int c = IndiceColuna(coluna);
    if (c < 0 || linha < 0 || linha >= Linhas.size()) return QVariant();
    return Linhas[linha][c];
}

QString TMemTable::Texto(int linha, const QString &coluna) const { return Valor(linha, coluna).toString(); }

QList<int> TMemTable::Indices(const QStringList &colunas) const {
    QList<int> r;
    for (const QString &c : colunas) r << IndiceColuna(c);
    return r;
}

QString TMemTable::Chave(int linha, const QList<int> &colunas) const {
    // Built in place: a key per row of a month's notes and items, twice.
    QString k;
    k.reserve(64);
    for (qsizetype i = 0; i < colunas.size(); ++i) {
        if (i) k += QChar(0x1f);
        const QVariant &v = Valor(linha, colunas[i]);
        if (TipoDoValor(v) == QMetaType::QString) k += QStringView(*static_cast<const QString *>(v.constData())).trimmed();
        else k += v.toString().trimmed();
    }
    return k;
}

int TMemTable::Append() {
    Linhas.append(QVector<QVariant>(Colunas.size()));
    return int(Linhas.size()) - 1;
}

void TMemTable::SetValor(int linha, int coluna, const QVariant &valor) {
    Linhas[linha][coluna] = Converte(Colunas[coluna], valor);
}

void TMemTable::SetTexto(int linha, int coluna, const QString &texto) { SetValor(linha, coluna, QVariant(texto)); }

namespace {

// d/M/yy[yy] [h:m[:s]]: the date, and the time (midnight when absent).
bool partesData(const QString &t, QDate *d, QTime *h, bool *soData) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{2,4})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(t);
    if (!m.hasMatch()) return false;
    int ano = m.captured(3).toInt();
    if (m.captured(3).size() <= 2) ano += ano < 50 ? 2000 : 1900;
    *d = QDate(ano, m.captured(2).toInt(), m.captured(1).toInt());
    if (!d->isValid()) return false;
    *h = QTime(0, 0);
    if (m.capturedLength(4) > 0) {
        *h = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.capturedLength(6) ? m.captured(6).toInt() : 0);
        if (!h->isValid()) return false;
    }
    if (soData) *soData = m.capturedLength(4) == 0;
    return true;
}

} // namespace

bool TMemTable::TextoParaData(const QString &t, QDateTime *out, bool *soData) {
    QDate d;
    QTime h;
    if (!partesData(t, &d, &h, soData)) return false;
    *out = QDateTime(d, h);
    return true;
}

bool TMemTable::TextoParaData(const QString &t, QDate *out) {
    // No date and time in local time: that asks the system's time zone.
    QDate d;
    QTime h;
    if (!partesData(t, &d, &h, nullptr)) return false;
    *out = d;
    return true;
}

bool TMemTable::TextoParaHora(const QString &t, QTime *out) {
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const auto m = re.match(t);
    if (!m.hasMatch()) return false;
    const QTime h(m.captured(1).toInt(), m.captured(2).toInt(), m.capturedLength(3) ? m.captured(3).toInt() : 0);
    if (!h.isValid()) return false;
    *out = h;
    return true;
}

bool TMemTable::TextoParaNumero(const QString &t, double *out) {
    QString s = t.trimmed();
    if (s.isEmpty() || s.contains('.')) return false;
    s.replace(',', '.');
    bool ok = false;
    *out = s.toDouble(&ok);
    return ok;
}

static Exception erroConversao(const QString &texto, const ColunaMemoria &c) {
    return Exception("'" + texto + "' não é um valor válido para o campo " + c.Nome);
}

QVariant TMemTable::Converte(const ColunaMemoria &c, const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QVariant();
    const bool ehTexto = v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
    switch (c.Tipo) {
    case TipoColuna::Texto: {
        QString s = v.toString();
        if (c.Tamanho > 0 && s.size() > c.Tamanho) s.truncate(c.Tamanho);
        return s;
    }
    case TipoColuna::Memo:
        return v.toString();
    case TipoColuna::Inteiro: {
        if (ehTexto) {
            const QString s = v.toString().trimmed();
            bool ok = false;
            const qlonglong n = s.toLongLong(&ok);
            if (!ok || n < INT_MIN || n > INT_MAX) throw erroConversao(s, c);
            return QVariant(int(n));
        }
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        if (!ok || n < INT_MIN || n > INT_MAX) throw erroConversao(v.toString(), c);
        return QVariant(int(n));
    }
    case TipoColuna::Numero: {
        double d = 0;
        if (ehTexto) {
            if (!TextoParaNumero(v.toString(), &d)) throw erroConversao(v.toString(), c);
            return d;
        }
        bool ok = false;
        d = v.toDouble(&ok);
        if (!ok) throw erroConversao(v.toString(), c);
        return d;
    }
    case TipoColuna::Data:
    case TipoColuna::DataHora:
    case TipoColuna::Hora: {
        QDateTime dt;
        if (ehTexto) {
            const QString s = v.toString();
            bool soData = false;
            if (TextoParaData(s, &dt, &soData)) {
            } else if (c.Tipo == TipoColuna::Hora) {
                QTime h;
                if (!TextoParaHora(s, &h)) throw erroConversao(s, c);
                return h;
            } else {
                throw erroConversao(s, c);
            }
        } else if (v.typeId() == QMetaType::QDate) {
            dt = QDateTime(v.toDate(), QTime(0, 0));
        } else if (v.typeId() == QMetaType::QTime) {
            if (c.Tipo == TipoColuna::Hora) return v.toTime();
            throw erroConversao(v.toString(), c);
        } else {
            dt = v.toDateTime();
            if (!dt.isValid()) throw erroConversao(v.toString(), c);
        }
        if (c.Tipo == TipoColuna::Data) return dt.date();
        if (c.Tipo == TipoColuna::Hora) return dt.time();
        return dt;
    }
    }
    return v;
}

// What a driver mostly gives is already of the column's kind; such a value is
// kept as it came, which is what Converte would give back.
static bool jaNoTipo(const ColunaMemoria &c, const QVariant &v, int tipo) {
    switch (c.Tipo) {
    case TipoColuna::Texto:
        return tipo == QMetaType::QString && (c.Tamanho <= 0 || static_cast<const QString *>(v.constData())->size() <= c.Tamanho);
    case TipoColuna::Memo: return tipo == QMetaType::QString;
    case TipoColuna::Inteiro: return tipo == QMetaType::Int;
    case TipoColuna::Numero: return tipo == QMetaType::Double;
    case TipoColuna::Data: return tipo == QMetaType::QDate && static_cast<const QDate *>(v.constData())->isValid();
    default: return false;
    }
}

// A value that does not convert leaves its cell empty, as the cells after it.
static void converteNoLugar(const ColunaMemoria &c, QVariant &v) {
    try {
        v = TMemTable::Converte(c, v);
    } catch (...) {
        v = QVariant();
        throw;
    }
}

// v holds a string, which becomes a share of s: made again in place where
// the variant holds it itself (as it holds a string), since an assignment is
// a call into Qt per value.
static void passaAUsar(QVariant &v, const QString &s) {
    if (v.data_ptr().is_shared) {
        *static_cast<QString *>(v.data()) = s;
        return;
    }
    QString *t = static_cast<QString *>(const_cast<void *>(v.constData()));
    t->~QString();
    new (t) QString(s);
}

// b holds a string.
static bool mesmoTexto(const QVariant &a, const QVariant &b) {
    return TipoDoValor(a) == QMetaType::QString &&
           *static_cast<const QString *>(a.constData()) == *static_cast<const QString *>(b.constData());
}

void TMemTable::CarregaDe(TQuery &q) {
    // Column positions resolved once, not per row.
    QList<QPair<int, int>> origem;   // memory column, query column
    QStringList campos;              // each name taken once: the record copies a field per call
    for (int f = 0; f < q.FieldCount(); ++f) campos << q.FieldName(f);
    for (int c = 0; c < Colunas.size(); ++c)
        for (int f = 0; f < campos.size(); ++f)
            if (campos[f].compare(Colunas[c].Nome, Qt::CaseInsensitive) == 0) { origem.append({c, f}); break; }
    // A text equal to the one above it shares that row's string: the keys
    // and codes of a month repeat on every row, and each string kept is an
    // allocation made now and freed with the table.
    const QVariant *anterior = nullptr;
    for (; !q.Eof(); q.Next()) {
        QVariant *valores = Linhas.emplaceBack(Colunas.size()).data();
        for (const auto &[c, f] : origem) {
            // Made in its place over the empty value there, which holds
            // nothing to free: a move per value is dear in a month's rows.
            QVariant &v = *new (valores + c) QVariant(q.Field(f));
            const int tipo = TipoDoValor(v);
            if (!tipo) v = QVariant();
            else if (!jaNoTipo(Colunas[c], v, tipo)) converteNoLugar(Colunas[c], v);
            else if (tipo == QMetaType::QString && anterior && mesmoTexto(anterior[c], v))
                passaAUsar(v, *static_cast<const QString *>(anterior[c].constData()));
        }
        anterior = valores;
    }
}
