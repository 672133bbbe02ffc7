#include "backupinterno.h"
#include "foundation/support/excecao.h"
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QXmlStreamWriter>
#include <charconv>
#include <cmath>
#include <cstring>

namespace BackupInterno {

namespace {

QString textoValor(const QVariant &v, TTypeCampo tipo) {
    switch (tipo) {
    case tc_Blob: return QString::fromLatin1(v.toByteArray().toBase64());
    case tc_Memo: {
        const QByteArray b = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        return QString::fromLatin1(b.toBase64());
    }
    case tc_Data: return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    case tc_Time: return v.toTime().toString(QStringLiteral("hhmmss"));
    case tc_DateTime: return v.toDateTime().toString(QStringLiteral("yyyyMMdd hhmmss"));
    case tc_Integer: return QString::number(v.toLongLong());
    case tc_Float:
    case tc_Number:
        if (v.typeId() == QMetaType::QString) return v.toString();
        // 15 digits: what a double holds exactly, so an amount is not written as 1234.5600000000002.
        return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

const char *tipoPacote(TTypeCampo tipo) {
    switch (tipo) {
    case tc_Integer: return "i4";
    case tc_Float:
    case tc_Number: return "r8";
    case tc_Data: return "date";
    case tc_Time: return "time";
    case tc_DateTime: return "dateTime";
    case tc_Blob:
    case tc_Memo: return "bin.hex";
    default: return "string";
    }
}

// The bytes of a packet's rows, put straight into a buffer that grows by
// doubling: millions of small appends to a QByteArray cost more than the rest.
class TSaida {
public:
    explicit TSaida(QByteArray &b) : m_b(b), m_n(b.size()) {}
    ~TSaida() { m_b.truncate(m_n); }
    char *reserva(qsizetype k) {
        if (m_n + k > m_b.size()) m_b.resize(qMax<qsizetype>(2 * m_b.size(), m_n + k + 65536));
        return m_b.data() + m_n;
    }
    void avanca(qsizetype k) { m_n += k; }
    void poe(const char *s, qsizetype k) {
        std::memcpy(reserva(k), s, size_t(k));
        m_n += k;
    }
    void poe(const QByteArray &s) { poe(s.constData(), s.size()); }
    void poe(char c) {
        *reserva(1) = c;
        ++m_n;
    }
    qsizetype tamanho() const { return m_n; }

private:
    QByteArray &m_b;
    qsizetype m_n;
};

// Text as an attribute value, escaped as the XML writer escapes it.
void anexaEscapadoXml(TSaida &out, QStringView s) {
    // Plain ASCII, the common case, is copied in one pass.
    char *p = out.reserva(s.size());
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= 0x80 || c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\t' || c == u'\n' || c == u'\r')
            break;
        p[i] = char(c);
    }
    out.avanca(i);
    for (; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            switch (c) {
            case u'<': out.poe("&lt;", 4); break;
            case u'>': out.poe("&gt;", 4); break;
            case u'&': out.poe("&amp;", 5); break;
            case u'"': out.poe("&quot;", 6); break;
            case u'\t': out.poe("&#9;", 4); break;
            case u'\n': out.poe("&#10;", 5); break;
            case u'\r': out.poe("&#13;", 5); break;
            default: out.poe(char(c));
            }
            continue;
        }
        // The rest of the text as UTF-8, escaping what it still holds.
        qsizetype j = i;
        while (j < s.size() && !QStringView(u"<>&\"\t\n\r").contains(s[j])) ++j;
        out.poe(s.mid(i, j - i).toUtf8());
        i = j - 1;
    }
}

// What XML can't carry goes in the marked form the reader turns back.
void anexaEscapado(TSaida &out, QStringView s) {
    if (precisaCodificar(s)) anexaEscapadoXml(out, codificaTexto(s));
    else anexaEscapadoXml(out, s);
}

// The common values straight as bytes, as textoValor writes them; false for
// what it leaves to textoValor.
bool anexaValor(TSaida &out, const QVariant &v, TTypeCampo tipo) {
    char buf[32];
    switch (tipo) {
    case tc_Integer: {
        bool ok = true;
        const qlonglong x = v.typeId() == QMetaType::Int ? *static_cast<const int *>(v.constData()) : v.toLongLong(&ok);
        if (!ok) return false;
        const auto r = std::to_chars(buf, buf + sizeof buf, x);
        out.poe(buf, r.ptr - buf);
        return true;
    }
    case tc_Float:
    case tc_Number: {
        if (v.typeId() == QMetaType::QString) return false;
        const double d = v.typeId() == QMetaType::Double ? *static_cast<const double *>(v.constData()) : v.toDouble();
        if (!std::isfinite(d)) return false;
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
        if (r.ec != std::errc() || std::memchr(buf, 'e', size_t(r.ptr - buf))) return false;
        out.poe(buf, r.ptr - buf);
        return true;
    }
    case tc_Data: {
        const QDate d = v.toDate();
        if (!d.isValid() || d.year() < 1000 || d.year() > 9999) return false;
        const int x = d.year() * 10000 + d.month() * 100 + d.day();
        const auto r = std::to_chars(buf, buf + sizeof buf, x);
        out.poe(buf, r.ptr - buf);
        return true;
    }
    case tc_Char:
    case tc_Varchar:
        if (v.typeId() != QMetaType::QString) return false;
        anexaEscapado(out, *static_cast<const QString *>(v.constData()));
        return true;
    default: return false;
    }
}

// ---- Data packets --------------------------------------------------------

void escreveCabecalho(QXmlStreamWriter &w, const QStringList &nomes, const QList<TTypeCampo> &tipos,
                      const QList<int> &larguras) {
    w.writeStartDocument(QStringLiteral("1.0"), true);
    w.writeStartElement(QStringLiteral("DATAPACKET"));
    w.writeAttribute(QStringLiteral("Version"), QStringLiteral("2.0"));
    w.writeStartElement(QStringLiteral("METADATA"));
    w.writeStartElement(QStringLiteral("FIELDS"));
    for (int i = 0; i < nomes.size(); ++i) {
        w.writeEmptyElement(QStringLiteral("FIELD"));
        w.writeAttribute(QStringLiteral("attrname"), nomes[i]);
        w.writeAttribute(QStringLiteral("fieldtype"), QString::fromLatin1(tipoPacote(tipos[i])));
        if (tipos[i] == tc_Blob) w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Binary"));
        if (tipos[i] == tc_Memo) w.writeAttribute(QStringLiteral("SUBTYPE"), QStringLiteral("Text"));
        if (larguras[i] > 0) w.writeAttribute(QStringLiteral("WIDTH"), QString::number(larguras[i]));
    }
    w.writeEndElement();
    w.writeEmptyElement(QStringLiteral("PARAMS"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("ROWDATA"));
}

// A packet no reader would take must not pass for part of a backup; nor one
// the XML writer left a character out of (it drops what XML refuses).
// posicao: where the piece begins in its packet.
void verifica(QByteArrayView parte, qint64 posicao, const QXmlStreamWriter *w = nullptr) {
    qsizetype i = primeiroByteInvalidoXml(parte);
    if (i < 0 && w && w->hasError()) i = parte.size();
    if (i >= 0)
        throw Exception(QStringLiteral("O conteúdo gravado não é um XML válido (posição %1); "
                                       "o backup não poderia ser restaurado.")
                            .arg(posicao + i));
}

} // namespace

TPacote::TPacote(QStringList nomes, QList<TTypeCampo> tipos, QList<int> larguras,
                 std::function<bool(QList<QVariant> &)> proxima)
    : m_nomes(std::move(nomes)), m_tipos(std::move(tipos)), m_larguras(std::move(larguras)),
      m_proxima(std::move(proxima)) {}

bool TPacote::parte(QByteArray &out, qsizetype minimo) {
    if (m_fim) return false;
    const qsizetype inicio = out.size();
    if (m_escritos == 0) {
        {
            QXmlStreamWriter w(&out);
            escreveCabecalho(w, m_nomes, m_tipos, m_larguras);
            if (!m_proxima(m_linha)) {
                w.writeEndDocument();
                m_fim = true;
            } else {
                // Empty characters close the open tag; the rows follow straight
                // as bytes, as the writer would write them: through it they cost
                // several times the database read.
                w.writeCharacters(QString());
            }
            verifica(QByteArrayView(out).sliced(inicio), 0, &w);
        }
        for (const QString &n : std::as_const(m_nomes)) m_antes << ' ' + n.toUtf8() + "=\"";
        m_escritos = out.size() - inicio;
        return !m_fim;
    }
    {
        TSaida saida(out);
        // Whole rows only: a piece never ends inside a character.
        do {
            saida.poe("<ROW", 4);
            for (int i = 0; i < m_nomes.size(); ++i) {
                const QVariant &v = m_linha[i];
                if (v.isNull()) continue;
                saida.poe(m_antes[i]);
                if (!anexaValor(saida, v, m_tipos[i])) anexaEscapado(saida, textoValor(v, m_tipos[i]));
                saida.poe('"');
            }
            saida.poe("/>", 2);
            m_fim = !m_proxima(m_linha);
        } while (!m_fim && saida.tamanho() - inicio < minimo);
        if (m_fim) saida.poe("</ROWDATA></DATAPACKET>\n", 24);
    }
    verifica(QByteArrayView(out).sliced(inicio), m_escritos);
    m_escritos += out.size() - inicio;
    return !m_fim;
}

QByteArray escrevePacote(const QStringList &nomes, const QList<TTypeCampo> &tipos, const QList<int> &larguras,
                         const std::function<bool(QList<QVariant> &)> &proxima) {
    QByteArray out;
    TPacote p(nomes, tipos, larguras, proxima);
    while (p.parte(out, qsizetype(1) << 20)) {
    }
    out.squeeze();
    return out;
}

} // namespace BackupInterno
