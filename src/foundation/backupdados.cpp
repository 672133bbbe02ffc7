#include "backupdados.h"
#include "rotinasprograma.h"
#include "foundation/db/cargafirebird.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/db/transacao.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include "foundation/support/settings.h"
#include <QCoreApplication>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>
#include <optional>
#include <charconv>
#include <cstring>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <list>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

const char *const kDescritor = "LOG_BACKUP";
const char *const kSemImagem = "PRODSERVICOIMAGEM";
const char *const kConcluida = "Exportação das tabelas concluída!";
const char *const kRestaurado = "Backup restaurado com sucesso!";
const char *const kProblemas = "Problemas ao restaurar o backup!";
const char *const kArquivoInvalido = "O arquivo escolhido não é um backup válido ou a senha do backup não confere.";
const char *const kNomeInvalido = "O arquivo de backup contém um nome de arquivo não permitido: ";
const char *const kTabelasFalhas = "As tabelas abaixo não puderam ser copiadas e ficaram fora do backup:";
const char *const kErroGravar = "Não foi possível gravar o arquivo de backup ";
const char *const kErroImportar = "Erro ao importar as tabelas";
const char *const kAusentesNoBanco = "As tabelas abaixo não existem no banco de dados:";
const char *const kVerificaEstrutura =
    "Verifique a estrutura das tabelas (\"Verificar estrutura de tabelas\" na configuração da conexão) "
    "e restaure o backup novamente.";
const char *const kAusentesNoBackup = "O backup não contém as tabelas abaixo, que ficarão como estão no banco de dados:";
const char *const kRestaurarAssim = "Deseja restaurar o backup mesmo assim?";
const char *const kImportando = "Importando backup de arquivos!";
const char *const kCancelada = "Restauração do backup cancelada. O banco de dados não foi alterado.";
// Rows written between two looks at the cancel button.
constexpr qsizetype kLinhasPorBloco = 5000;

// Thrown when the user cancels a restore; the open transaction goes with it.
struct TRestauracaoCancelada {};

// Set while an interactive backup or restore runs.
int g_emAndamento = 0;
struct TEmAndamento {
    TEmAndamento() { ++g_emAndamento; }
    ~TEmAndamento() { --g_emAndamento; }
};

QString S(const char *t) { return QString::fromUtf8(t); }
QString nl() { return QStringLiteral("\r\n"); }

// ---- Values as text ------------------------------------------------------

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

// yyyyMMdd / hhmmss digits as numbers; -1 when a character is not a digit.
int digitos(QStringView s, int de, int n) {
    if (s.size() < de + n) return -1;
    int v = 0;
    for (int i = de; i < de + n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

QDate dataTexto(QStringView s) {
    const int a = digitos(s, 0, 4), m = digitos(s, 4, 2), d = digitos(s, 6, 2);
    return a < 0 || m < 0 || d < 0 ? QDate() : QDate(a, m, d);
}

// "hhmmss" or "hh:mm:ss"; an empty text is midnight when vazioMeiaNoite.
QTime horaTexto(QStringView h, bool vazioMeiaNoite) {
    if (h.isEmpty()) return vazioMeiaNoite ? QTime(0, 0) : QTime();
    QString limpo;
    if (h.contains(u':')) {
        limpo = h.toString();
        limpo.remove(u':');
        h = limpo;
    }
    const int hh = digitos(h, 0, 2), mm = digitos(h, 2, 2), ss = digitos(h, 4, 2);
    return hh < 0 || mm < 0 || ss < 0 ? QTime() : QTime(hh, mm, ss);
}

// The typed value of a text read back; ok false when it does not fit the type.
QVariant valorTexto(QStringView s, TTypeCampo tipo, bool *ok) {
    *ok = true;
    const bool texto = tipo == tc_Char || tipo == tc_Varchar || tipo == tc_Memo;
    if (s.isEmpty() && !texto && tipo != tc_Blob) return QVariant();
    switch (tipo) {
    case tc_Integer: return s.toLongLong(ok);
    case tc_Float:
    case tc_Number: {
        static const QLocale c = QLocale::c();
        return c.toDouble(s, ok);
    }
    case tc_Data: {
        const QDate d = dataTexto(s);
        *ok = d.isValid();
        return d;
    }
    case tc_Time: {
        const qsizetype b = s.indexOf(u' ');
        const QTime t = horaTexto(b >= 0 ? s.mid(b + 1) : s, false);
        *ok = t.isValid();
        return t;
    }
    case tc_DateTime: {
        const QDate d = dataTexto(s);
        const QTime t = horaTexto(s.mid(qMin<qsizetype>(9, s.size())), true);
        *ok = d.isValid() && t.isValid();
        return QDateTime(d, t);
    }
    case tc_Blob: {
        auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        *ok = bool(r);
        return r.decoded;
    }
    case tc_Memo: {
        // Written in Base64; a packet of another writer may hold the plain text.
        auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return r ? QString::fromUtf8(r.decoded) : s.toString();
    }
    default: return s.isEmpty() ? QStringLiteral("") : s.toString();
    }
}

// The bytes of a packet's rows, put straight into a buffer that grows by
// doubling: millions of small appends to a QByteArray cost more than the rest.
class TSaida {
public:
    explicit TSaida(QByteArray &b) : m_b(b), m_n(b.size()) {}
    ~TSaida() {
        m_b.truncate(m_n);
        m_b.squeeze();
    }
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

private:
    QByteArray &m_b;
    qsizetype m_n;
};

// Text as an attribute value, escaped as the XML writer escapes it.
void anexaEscapado(TSaida &out, QStringView s) {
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

QByteArray escrevePacote(const QStringList &nomes, const QList<TTypeCampo> &tipos, const QList<int> &larguras,
                         const std::function<bool(QList<QVariant> &)> &proxima) {
    QByteArray out;
    QList<QVariant> linha;
    {
        QXmlStreamWriter w(&out);
        escreveCabecalho(w, nomes, tipos, larguras);
        if (!proxima(linha)) {
            w.writeEndDocument();
            return out;
        }
        // The rows are written here straight as bytes, as the writer would
        // write them: through it they cost several times the database read.
        // Empty characters close the open tag; the writer is gone before the
        // rows are added.
        w.writeCharacters(QString());
    }
    QList<QByteArray> antes;
    for (const QString &n : nomes) antes << ' ' + n.toUtf8() + "=\"";
    {
        TSaida saida(out);
        do {
            saida.poe("<ROW", 4);
            for (int i = 0; i < nomes.size(); ++i) {
                const QVariant &v = linha[i];
                if (v.isNull()) continue;
                saida.poe(antes[i]);
                if (!anexaValor(saida, v, tipos[i])) anexaEscapado(saida, textoValor(v, tipos[i]));
                saida.poe('"');
            }
            saida.poe("/>", 2);
        } while (proxima(linha));
        saida.poe("</ROWDATA></DATAPACKET>\n", 24);
    }
    return out;
}

// The rows of one table, typed, in the columns it takes.
struct TCarga {
    QString tabela;
    QStringList colunas;
    QList<QList<QVariant>> linhas;
    QString valor(int linha, const QString &coluna) const {
        return linhas.value(linha).value(int(colunas.indexOf(coluna))).toString();
    }
};

// Whether a column of the packet is taken, and as what type.
using TAceitaColuna = std::function<bool(const QString &coluna, TTypeCampo &tipo)>;

// The columns of a packet as they are met, with their types.
struct TLeitorCarga {
    TCarga c;
    const TAceitaColuna &aceita;
    QList<TTypeCampo> tipos;
    QHash<QString, int> slot;   // every column met: its place in the rows, -1 when left out

    int slotDe(QStringView nome) {
        const QString n = nome.toString();
        const auto it = slot.constFind(n);
        if (it != slot.constEnd()) return *it;
        int k = -1;
        TTypeCampo tipo = tc_Varchar;
        if (aceita(n, tipo)) {
            k = int(c.colunas.size());
            c.colunas << n;
            tipos << tipo;
        }
        slot.insert(n, k);
        return k;
    }
    [[noreturn]] void recusa(int k, QStringView texto) const {
        throw Exception(S(kArquivoInvalido) + nl() + c.tabela + '.' + c.colunas[k] + ": " + texto.left(40).toString());
    }
    void poe(QList<QVariant> &l, int k, QStringView texto) {
        if (k < 0) return;
        bool ok = true;
        QVariant v = valorTexto(texto, tipos[k], &ok);
        if (!ok) recusa(k, texto);
        if (k >= l.size()) l.resize(k + 1);
        l[k] = std::move(v);
    }
};

bool espaco(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }
bool digito(char ch) { return ch >= '0' && ch <= '9'; }

// A number as this program writes it: -?d+(.d+)?(e[+-]?d+)?; the value
// itself when the whole text is one, else nullopt.
std::optional<double> numeroSimples(const char *v, qsizetype n) {
    qsizetype i = v[0] == '-' ? 1 : 0;
    const qsizetype inicio = i;
    while (i < n && digito(v[i])) ++i;
    if (i == inicio) return std::nullopt;
    if (i < n && v[i] == '.') {
        const qsizetype d = ++i;
        while (i < n && digito(v[i])) ++i;
        if (i == d) return std::nullopt;
    }
    if (i < n && (v[i] == 'e' || v[i] == 'E')) {
        ++i;
        if (i < n && (v[i] == '+' || v[i] == '-')) ++i;
        const qsizetype d = i;
        while (i < n && digito(v[i])) ++i;
        if (i == d) return std::nullopt;
    }
    double x = 0;
    if (i != n) return std::nullopt;
    const auto r = std::from_chars(v, v + n, x);
    if (r.ec != std::errc() || r.ptr != v + n) return std::nullopt;
    return x;
}

// The rows of a piece of a packet's ROWDATA, read by leCargaDireta.
struct TPedacoCarga {
    enum { Desiste, Lido, Recusa } estado = Desiste;
    QList<QList<QVariant>> linhas;
    int coluna = -1;   // Recusa: the column and its text
    QString texto;
    TPedacoCarga &recusa(int k, const QString &t) {
        estado = Recusa;
        coluna = k;
        texto = t;
        return *this;
    }
};

// ROW elements with attribute values only, from p to e; the columns are
// looked up in L under that lock, as pieces run at once.
TPedacoCarga linhasDiretas(const char *p, const char *const e, TLeitorCarga &L, QMutex &colunas) {
    TPedacoCarga r;
    auto pula = [&] {
        const char *antes = p;
        while (p < e && espaco(*p)) ++p;
        return p != antes;
    };
    auto segue = [&](const char *t, qsizetype n) {
        if (e - p < n || memcmp(p, t, size_t(n)) != 0) return false;
        p += n;
        return true;
    };
    // Attribute names met, by their bytes: their slot and a number of their own.
    struct TNome { QByteArray nome; int slot, id; TTypeCampo tipo; };
    QList<TNome> nomes;
    QList<int> ordem;          // the previous row's names, by position: rows repeat them
    QList<qsizetype> visto;    // by name number: the last row that had it
    QByteArray valor;
    qsizetype linha = 0;
    int largura = 0;          // the slots this piece knows
    while (true) {
        pula();
        if (p == e) {
            r.estado = TPedacoCarga::Lido;
            return r;
        }
        if (!segue("<ROW", 4) || p == e || (!espaco(*p) && *p != '/')) return r;
        ++linha;
        QList<QVariant> l(largura);
        for (int pos = 0;; ++pos) {
            const bool separado = pula();
            if (segue("/>", 2)) break;
            if (!separado || p == e) return r;
            const char *nome = p;
            if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_')) return r;
            while (p < e && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || digito(*p) || *p == '_' ||
                             *p == '-' || *p == '.'))
                ++p;
            const QByteArrayView nomeV(nome, p - nome);
            pula();
            if (!segue("=", 1)) return r;
            pula();
            if (p == e || (*p != '"' && *p != '\'')) return r;
            const char aspas = *p++;
            const char *v = p;
            bool entidade = false, alto = false;
            while (p < e && *p != aspas) {
                const uchar ch = uchar(*p);
                if (ch < 0x20 || ch == '<') return r;
                entidade |= ch == '&';
                alto |= ch >= 0x80;
                ++p;
            }
            if (p == e) return r;
            qsizetype n = p - v;
            ++p;
            if (entidade) {
                // The five entities of XML and character references.
                valor.resize(0);
                for (const char *q = v; q < v + n;) {
                    if (*q != '&') {
                        valor += *q++;
                        continue;
                    }
                    const char *fim = static_cast<const char *>(memchr(q, ';', size_t(v + n - q)));
                    if (!fim) return r;
                    const QByteArrayView ent(q + 1, fim - q - 1);
                    if (ent == "amp") valor += '&';
                    else if (ent == "lt") valor += '<';
                    else if (ent == "gt") valor += '>';
                    else if (ent == "quot") valor += '"';
                    else if (ent == "apos") valor += '\'';
                    else if (ent.size() > 1 && ent[0] == '#') {
                        const bool hexa = ent[1] == 'x';
                        const char *ini = ent.data() + (hexa ? 2 : 1);
                        uint cp = 0;
                        const auto fc = std::from_chars(ini, ent.data() + ent.size(), cp, hexa ? 16 : 10);
                        if (fc.ec != std::errc() || fc.ptr != ent.data() + ent.size() || ini == fc.ptr) return r;
                        const bool valido = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                                            (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
                        if (!valido) return r;
                        const char32_t c32 = cp;
                        valor += QString::fromUcs4(&c32, 1).toUtf8();
                        alto |= cp >= 0x80;
                    } else {
                        return r;
                    }
                    q = fim + 1;
                }
                v = valor.constData();
                n = valor.size();
            }
            // The column: the previous row's at this position, or looked up.
            int id = -1;
            if (pos < ordem.size() && nomes[ordem[pos]].nome == nomeV) {
                id = ordem[pos];
            } else {
                for (const TNome &t : nomes)
                    if (t.nome == nomeV) id = t.id;
                if (id < 0) {
                    id = int(nomes.size());
                    QMutexLocker trava(&colunas);
                    const int k = L.slotDe(QString::fromLatin1(nomeV));
                    nomes.append({nomeV.toByteArray(), k, id, k >= 0 ? L.tipos[k] : tc_Varchar});
                    largura = qMax(largura, k + 1);
                    visto.append(0);
                }
                if (pos >= ordem.size()) ordem.resize(pos + 1);
                ordem[pos] = id;
            }
            if (visto[id] == linha) return r;   // a repeated attribute
            visto[id] = linha;
            const int k = nomes[id].slot;
            if (k < 0) continue;
            if (k >= l.size()) l.resize(k + 1);
            // Numbers and dates straight from the bytes; the rest as text.
            const TTypeCampo tipo = nomes[id].tipo;
            if (n > 0 && !alto) {
                if (tipo == tc_Integer && n <= 18) {
                    qlonglong x = 0;
                    const auto fc = std::from_chars(v, v + n, x);
                    if (fc.ec == std::errc() && fc.ptr == v + n && (digito(v[0]) || v[0] == '-')) {
                        l[k] = x;
                        continue;
                    }
                } else if (tipo == tc_Float || tipo == tc_Number) {
                    if (const auto x = numeroSimples(v, n)) {
                        l[k] = *x;
                        continue;
                    }
                } else if (tipo == tc_Data && n == 8) {
                    int a = 0, m = 0, d = 0;
                    if (std::from_chars(v, v + 4, a).ptr == v + 4 && std::from_chars(v + 4, v + 6, m).ptr == v + 6 &&
                        std::from_chars(v + 6, v + 8, d).ptr == v + 8 && digito(v[0]) && digito(v[4]) &&
                        digito(v[6])) {
                        const QDate data(a, m, d);
                        if (!data.isValid()) return r.recusa(k, QString::fromLatin1(v, n));
                        l[k] = data;
                        continue;
                    }
                }
            }
            QString texto;
            if (alto) {
                texto = QString::fromUtf8(v, n);
                for (const QChar ch : std::as_const(texto))
                    if (ch.unicode() >= 0xFFFD) return r;   // bad UTF-8 or a non-character
            } else {
                texto = QString::fromLatin1(v, n);
            }
            if ((tipo == tc_Char || tipo == tc_Varchar) && n > 0) {
                l[k] = std::move(texto);
                continue;
            }
            bool ok = true;
            l[k] = valorTexto(texto, tipo, &ok);
            if (!ok) return r.recusa(k, texto);
        }
        r.linhas << std::move(l);
    }
}


// The packets this program writes, read without the general XML reader: a
// plain header, then ROW elements whose values are attributes. False, with
// nothing decided, at anything else (child elements, comments, odd
// characters, bad UTF-8, a truncated tail): the general reader then takes
// the whole packet and gives its verdict. A value that does not fit its
// column is refused here as there.
bool leCargaDireta(const QByteArray &xml, TLeitorCarga &L) {
    const qsizetype rowdata = xml.indexOf("<ROWDATA>");
    if (rowdata < 0) return false;
    const qsizetype corpo = rowdata + 9;
    for (qsizetype i = 0; i < corpo; ++i)
        if (uchar(xml[i]) >= 0x80) return false;
    {
        QXmlStreamReader r(QByteArray::fromRawData(xml.constData(), corpo));
        int fundo = 0, campo = 0;
        bool achou = false;
        while (!achou && !r.atEnd()) {
            r.readNext();
            // Another encoding or declared entities: the general reader's business.
            if (r.isDTD() || (r.isStartDocument() && !r.documentEncoding().isEmpty() &&
                              r.documentEncoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0))
                return false;
            if (r.isEndElement()) {
                if (campo > 0) --campo;
                --fundo;
                continue;
            }
            if (!r.isStartElement()) continue;
            ++fundo;
            const QStringView n = r.name();
            if (campo > 0) ++campo;
            else if (n.compare(QLatin1String("FIELD"), Qt::CaseInsensitive) == 0) {
                L.slotDe(r.attributes().value(QLatin1String("attrname")));
                campo = 1;
            } else if (fundo == 1 && n != QLatin1String("DATAPACKET")) {
                return false;
            } else if (n.compare(QLatin1String("ROWDATA"), Qt::CaseInsensitive) == 0) {
                if (fundo != 2 || n != QLatin1String("ROWDATA") || r.characterOffset() != corpo) return false;
                achou = true;
            } else if (n.compare(QLatin1String("ROW"), Qt::CaseInsensitive) == 0 ||
                       n.compare(QLatin1String("RECORD"), Qt::CaseInsensitive) == 0) {
                return false;
            }
        }
        if (!achou || r.hasError()) return false;
    }

    // The tail: the ends of ROWDATA and of the packet, then nothing.
    const qsizetype fimLinhas = xml.lastIndexOf("</ROWDATA");
    if (fimLinhas < corpo) return false;
    {
        const char *p = xml.constData() + fimLinhas + 9;
        const char *const e = xml.constData() + xml.size();
        auto pula = [&] { while (p < e && espaco(*p)) ++p; };
        auto segue = [&](const char *t, qsizetype n) {
            if (e - p < n || memcmp(p, t, size_t(n)) != 0) return false;
            p += n;
            return true;
        };
        pula();
        if (!segue(">", 1)) return false;
        pula();
        if (!segue("</DATAPACKET", 12)) return false;
        pula();
        if (!segue(">", 1)) return false;
        pula();
        if (p != e) return false;
    }
    // A big packet is read in pieces at once, each from a ROW on.
    const qsizetype tamanho = fimLinhas - corpo;
    const int pedacos = int(std::clamp<qsizetype>(tamanho / (1 << 19), 1,
                                                  qBound(1u, std::thread::hardware_concurrency(), 4u)));
    QList<qsizetype> limites{corpo};
    for (int t = 1; t < pedacos; ++t) {
        const qsizetype de = qMax(limites.last(), corpo + tamanho * t / pedacos);
        const qsizetype i = QByteArrayView(xml.constData(), fimLinhas).indexOf(QByteArrayView("<ROW"), de);
        limites << (i < 0 ? fimLinhas : i);
    }
    limites << fimLinhas;
    QList<TPedacoCarga> lidos(pedacos);
    QMutex colunas;
    auto le = [&](int t) {
        try {
            lidos[t] = linhasDiretas(xml.constData() + limites[t], xml.constData() + limites[t + 1], L, colunas);
        } catch (...) {
            lidos[t] = {};   // the general reader then gives the verdict
        }
    };
    std::vector<std::thread> outros;
    for (int t = 1; t < pedacos; ++t) outros.emplace_back(le, t);
    le(0);
    for (auto &o : outros) o.join();
    for (const TPedacoCarga &d : lidos)
        if (d.estado == TPedacoCarga::Desiste) return false;
    for (const TPedacoCarga &d : lidos)
        if (d.estado == TPedacoCarga::Recusa) L.recusa(d.coluna, d.texto);
    qsizetype total = 0;
    for (const TPedacoCarga &d : lidos) total += d.linhas.size();
    L.c.linhas.reserve(total);
    for (TPedacoCarga &d : lidos) {
        for (auto &l : d.linhas) {
            if (l.size() < L.c.colunas.size()) l.resize(L.c.colunas.size());
            L.c.linhas << std::move(l);
        }
        d.linhas.clear();
    }
    return true;
}

// Reads a packet straight into typed rows (no text kept between): row values
// as attributes or as child elements, NULL as an omitted one. Throws on bad
// XML and on a value that does not fit its column.
TCarga leCarga(const QByteArray &xml, const QString &arquivo, const QString &tabela, const TAceitaColuna &aceita) {
    {
        TLeitorCarga direto{{tabela, {}, {}}, aceita, {}, {}};
        if (leCargaDireta(xml, direto)) return std::move(direto.c);
    }
    TLeitorCarga L{{tabela, {}, {}}, aceita, {}, {}};
    TCarga &c = L.c;
    QXmlStreamReader r(xml);
    bool dados = false;
    QList<QString> ultimaOrdem;   // the previous row's attribute names: rows repeat them
    QList<int> ultimoSlot;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const QStringView n = r.name();
        if (n.compare(QLatin1String("FIELD"), Qt::CaseInsensitive) == 0) {
            L.slotDe(r.attributes().value(QLatin1String("attrname")));
            r.skipCurrentElement();
        } else if (n.compare(QLatin1String("ROWDATA"), Qt::CaseInsensitive) == 0) {
            dados = true;
        } else if (dados && (n.compare(QLatin1String("ROW"), Qt::CaseInsensitive) == 0 ||
                             n.compare(QLatin1String("RECORD"), Qt::CaseInsensitive) == 0)) {
            QList<QVariant> l(c.colunas.size());
            const QXmlStreamAttributes atributos = r.attributes();
            for (qsizetype i = 0; i < atributos.size(); ++i) {
                const QXmlStreamAttribute &a = atributos[i];
                if (i >= ultimaOrdem.size() || ultimaOrdem[i] != a.name()) {
                    if (i >= ultimaOrdem.size()) {
                        ultimaOrdem.resize(i + 1);
                        ultimoSlot.resize(i + 1);
                    }
                    ultimaOrdem[i] = a.name().toString();
                    ultimoSlot[i] = L.slotDe(a.name());
                }
                L.poe(l, ultimoSlot[i], a.value());
            }
            while (r.readNextStartElement()) {
                const int k = L.slotDe(r.name());
                L.poe(l, k, r.readElementText());
            }
            c.linhas << std::move(l);
        }
    }
    if (r.hasError() || !dados)
        throw Exception(S(kArquivoInvalido) + nl() + arquivo +
                        (r.hasError() ? nl() + QStringLiteral("conteúdo danificado (linha %1, coluna %2)")
                                                   .arg(r.lineNumber())
                                                   .arg(r.columnNumber())
                                      : QString()));
    for (auto &l : c.linhas)
        if (l.size() < c.colunas.size()) l.resize(c.colunas.size());
    return std::move(c);
}

// ---- The zip archive -----------------------------------------------------

struct Zip {
    zip_t *z = nullptr;
    ~Zip() { if (z) zip_discard(z); }
};

// libzip's own texts are English (and "No error" when a read just came up
// short): the user reads what went wrong in Portuguese.
QString textoErroZip(int codigo) {
    switch (codigo) {
    case ZIP_ER_CRC: return QStringLiteral("o conteúdo do arquivo está danificado (a verificação CRC não confere)");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("os dados compactados estão danificados");
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD: return QStringLiteral("a senha do arquivo não confere");
    case ZIP_ER_NOZIP: return QStringLiteral("o arquivo não é um arquivo compactado (zip)");
    case ZIP_ER_INCONS: return QStringLiteral("a estrutura do arquivo compactado está danificada");
    case ZIP_ER_EOF: return QStringLiteral("o arquivo termina antes do esperado (está incompleto)");
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN: return QStringLiteral("não foi possível abrir o arquivo");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return QStringLiteral("erro ao ler o arquivo");
    case ZIP_ER_MEMORY: return QStringLiteral("memória insuficiente");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE: return QStringLiteral("erro ao gravar o arquivo");
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME: return QStringLiteral("não foi possível criar o arquivo na pasta escolhida");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("o arquivo usa um formato de compactação não suportado");
    case ZIP_ER_OK: return QStringLiteral("o arquivo está incompleto ou danificado");
    default: return QStringLiteral("erro no arquivo compactado (código %1)").arg(codigo);
    }
}
QString erroZip(zip_t *z) { return textoErroZip(zip_error_code_zip(zip_get_error(z))); }
QString erroZip(zip_file_t *f) { return textoErroZip(zip_error_code_zip(zip_file_get_error(f))); }

bool nomeSeguro(const QString &n) {
    return !n.isEmpty() && !n.contains('/') && !n.contains('\\') && !n.contains(QLatin1String("..")) &&
           !n.contains(QChar(0));
}

// Every entry of the archive, read and checked (password, CRC, names).
QList<QPair<QString, QByteArray>> leArquivo(const QString &arquivo) {
    int erro = 0;
    Zip a;
    a.z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    if (!a.z) throw Exception(S(kArquivoInvalido) + nl() + arquivo + nl() + textoErroZip(erro));
    const QByteArray senha = TVulXMLBackup::SenhaArquivo().toUtf8();
    zip_set_default_password(a.z, senha.constData());
    QList<QPair<QString, QByteArray>> r;
    const zip_int64_t n = zip_get_num_entries(a.z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(a.z, i, 0, &st) != 0) throw Exception(S(kArquivoInvalido) + nl() + erroZip(a.z));
        const QString nome = QString::fromUtf8(st.name);
        if (!nomeSeguro(nome)) throw Exception(S(kNomeInvalido) + nome);
        zip_file_t *f = zip_fopen_index(a.z, i, 0);
        if (!f) throw Exception(S(kArquivoInvalido) + nl() + erroZip(a.z));
        QByteArray b;
        b.resize(qsizetype(st.size));
        const zip_int64_t lidos = zip_fread(f, b.data(), st.size);
        // One read past the end: that is where the library checks the CRC.
        char alem = 0;
        const zip_int64_t resto = lidos == zip_int64_t(st.size) ? zip_fread(f, &alem, 1) : -1;
        const QString ez = erroZip(f);
        zip_fclose(f);
        if (lidos != zip_int64_t(st.size) || resto != 0) throw Exception(S(kArquivoInvalido) + nl() + ez);
        r.append({nome, b});
    }
    return r;
}

// Writes the archive; the file is the owner's only (0600) from the start. An
// older file of that name is replaced only when the new archive is complete.
void gravaArquivo(const QString &arquivo, const QList<QPair<QString, QByteArray>> &entradas) {
    const QByteArray nome = QFile::encodeName(arquivo);
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        if (fd >= 0) ::close(fd);
        throw Exception(S(kErroGravar) + arquivo);
    }
    ::close(fd);
    int erro = 0;
    Zip a;
    a.z = zip_open(nome.constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!a.z) throw Exception(S(kErroGravar) + arquivo);
    const QByteArray senha = TVulXMLBackup::SenhaArquivo().toUtf8();
    for (const auto &[n, dados] : entradas) {
        zip_source_t *s = zip_source_buffer(a.z, dados.constData(), zip_uint64_t(dados.size()), 0);
        const zip_int64_t i = s ? zip_file_add(a.z, n.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (s) zip_source_free(s);
            throw Exception(S(kErroGravar) + arquivo + nl() + erroZip(a.z));
        }
        // The fastest deflate: about eight times quicker than the default on the
        // packets, for an archive about a third larger.
        if (zip_set_file_compression(a.z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1) != 0 ||
            zip_file_set_encryption(a.z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, senha.constData()) != 0)
            throw Exception(S(kErroGravar) + arquivo + nl() + erroZip(a.z));
    }
    if (zip_close(a.z) != 0) throw Exception(S(kErroGravar) + arquivo + nl() + erroZip(a.z));
    a.z = nullptr;
    QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
}

TEscolheArquivoBackup &escolha() {
    static TEscolheArquivoBackup f;
    return f;
}

void executa(QSqlQuery &q) {
    if (q.exec()) return;
    QString msg = q.lastError().databaseText().trimmed();
    if (msg.isEmpty()) msg = q.lastError().text().trimmed();
    throw EDatabaseError(msg, q.lastError().nativeErrorCode().toInt());
}

void prepara(QSqlQuery &q, const QString &sql) {
    if (!q.prepare(sql)) throw EDatabaseError(q.lastError().databaseText().trimmed() + ' ' + q.lastError().text());
}

// The rows go in through a statement prepared straight on the driver: they
// were read and typed already, and the statement text is the program's own.
void insereLinhas(TConexao &db, const QString &tabela, const QStringList &colunas,
                  const QList<QList<QVariant>> &linhas) {
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(tabela, colunas.join(','), QStringList(colunas.size(), QStringLiteral("?")).join(','));
    SqlTrace::log(db.Name, QStringLiteral("Execute"),
                  sql + QStringLiteral(" [") + QString::number(linhas.size()) + QStringLiteral(" linhas]"));
    QSqlQuery q(db.db());
    prepara(q, sql);
    for (const QList<QVariant> &linha : linhas) {
        for (int k = 0; k < linha.size(); ++k) q.bindValue(k, linha[k]);
        executa(q);
    }
}

// The columns of a table from the catalogue: reading the table itself, even
// for no row, makes Firebird walk the record versions a restore left behind.
QStringList colunasTabela(TConexao &db, const QString &tabela) {
    ExigeIdentificador(tabela);
    const QSqlRecord r = db.db().record(tabela);
    if (r.isEmpty()) return GetFieldsInterno(tabela, &db);
    QStringList nomes;
    for (int i = 0; i < r.count(); ++i) nomes << r.fieldName(i).trimmed();
    return nomes;
}

QString entradaTabela(const QString &nome) {
    return nome.endsWith(QLatin1String(".XML"), Qt::CaseInsensitive) ? nome.left(nome.size() - 4).toUpper()
                                                                      : QString();
}

} // namespace

// ---- TVulXMLBackup -------------------------------------------------------

TVulXMLBackup::TVulXMLBackup(TConexao *db, const TDicionarioClass *dic)
    : m_db(db ? db : GetDatabase()), m_dic(dic ? dic : DicionarioPadrao()) {}

QString TVulXMLBackup::NomeSugerido(const QDateTime &quando, const QString &executavel) {
    return QStringLiteral("BKP_6_") + executavel + '_' + quando.toString(QStringLiteral("dd-MM-yy_hh-mm")) +
           QStringLiteral(".BKP");
}

QString TVulXMLBackup::DataHoraDescritor(const QDateTime &quando) {
    return (quando.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QString::number(quando.time().second()))
        .left(20);
}

QString TVulXMLBackup::SenhaArquivo() {
    return TRegistroWin().BuscaRegistro(QStringLiteral("Backup"), QStringLiteral("SenhaArquivo"), "tavernsplicked");
}

QString TVulXMLBackup::LeArquivo() {
    const QString ini = AppPaths::file(QStringLiteral("CONFIGBD.INI"));
    // A missing configuration is not created for this: the answer then holds for this time only.
    const bool temIni = QFileInfo::exists(ini);
    auto valida = [](const QString &p) { return !p.isEmpty() && QFileInfo(p).isAbsolute() && QFileInfo(p).isDir(); };
    QString pasta = temIni ? TIniFile(ini).ReadString(QStringLiteral("BACKUP"), QStringLiteral("CAMINHO")).trimmed()
                           : QString();
    while (!valida(pasta)) {
        QString resposta = AppPaths::base();
        if (!prompt().input(QStringLiteral("Diretório do Backup?"), QStringLiteral("Confirme ou altere o diretório do Backup"),
                            resposta))
            resposta = AppPaths::base();
        resposta = resposta.trimmed();
        if (QFileInfo(resposta).isAbsolute() && !QFileInfo::exists(resposta) &&
            prompt().yesNo(QStringLiteral("O diretório ") + resposta + QStringLiteral(" não existe. Deseja criá-lo?")))
            QDir().mkpath(resposta);
        if (!valida(resposta)) {
            prompt().warning(QStringLiteral("Diretório Inválido!"));
            continue;
        }
        pasta = resposta;
        if (temIni) {
            TIniFile(ini).WriteString(QStringLiteral("BACKUP"), QStringLiteral("CAMINHO"), resposta);
            const QString lido = TIniFile(ini).ReadString(QStringLiteral("BACKUP"), QStringLiteral("CAMINHO")).trimmed();
            if (valida(lido)) pasta = lido;
        }
    }
    return pasta;
}

void TVulXMLBackup::progresso(int i, int n, const QString &texto) {
    if (Progresso) Progresso(i, n, texto);
    else QCoreApplication::processEvents();
}

bool TVulXMLBackup::ExportaTabelasParaXML(const QString &arquivo) {
    QList<QPair<QString, QByteArray>> entradas;
    {
        const QDateTime agora = QDateTime::currentDateTime();
        const QList<QVariant> desc{DataHoraDescritor(agora),
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName(), PegaVersao(0)};
        bool feito = false;
        entradas.append({QString::fromLatin1(kDescritor) + QStringLiteral(".XML"),
                         escrevePacote({"LOG_DATAHORA", "LOG_PROJETO", "LOG_VERSAOSISTEMA"},
                                       {tc_Varchar, tc_Varchar, tc_Varchar}, {20, 20, 20},
                                       [&](QList<QVariant> &l) {
                                           if (feito) return false;
                                           l = desc;
                                           return feito = true;
                                       })});
    }
    const QStringList tabelas = GetTabelasBanco(m_db, false);
    QStringList falhas;
    // Every table is read in one transaction, on Firebird a snapshot: rows
    // others commit meanwhile can't leave a child without its parent, which
    // would make the archive one that can't be restored.
    std::optional<TTransacao> leitura;
    if (!m_db->InTransaction()) leitura.emplace(*m_db);
    for (int t = 0; t < tabelas.size(); ++t) {
        const QString tabela = tabelas[t].toUpper();
        progresso(t, int(tabelas.size()), QStringLiteral("Tabela ") + tabela);
        if (tabela == QLatin1String(kSemImagem)) continue;
        try {
            ExigeIdentificador(tabela);
            TQuery q(m_db);
            q.SetText(QStringLiteral("SELECT * FROM ") + tabelas[t]);
            q.Open();
            QStringList nomes;
            QList<TTypeCampo> tipos;
            QList<int> larguras;
            for (int i = 0; i < q.FieldCount(); ++i) {
                nomes << q.FieldName(i).toUpper();
                const int c = m_dic ? m_dic->GetIndexCampo(tabela, nomes.last()) : -1;
                tipos << (c >= 0 ? m_dic->GetTypeCampo(tabela, c) : tc_Varchar);
                larguras << (c >= 0 ? m_dic->GetTamanhoCampo(tabela, c) : 0);
            }
            entradas.append({tabela + QStringLiteral(".XML"),
                             escrevePacote(nomes, tipos, larguras, [&](QList<QVariant> &l) {
                                 if (q.Eof()) return false;
                                 l.clear();
                                 for (int i = 0; i < q.FieldCount(); ++i) l << q.Field(i);
                                 q.Next();
                                 return true;
                             })});
        } catch (const Exception &e) {
            falhas << tabela + QStringLiteral(": ") + e.Message();
        }
    }
    leitura.reset();
    progresso(int(tabelas.size()), int(tabelas.size()), QString());
    const bool existia = QFileInfo::exists(arquivo);
    try {
        gravaArquivo(arquivo, entradas);
    } catch (const Exception &e) {
        if (!existia) QFile::remove(arquivo);
        prompt().error(e.Message());
        return false;
    }
    // A backup that lacks a table must not pass for a whole one.
    if (!falhas.isEmpty()) {
        prompt().warning(S(kTabelasFalhas) + nl() + falhas.join(nl()));
        return false;
    }
    if (FMostraMensagem) prompt().information(S(kConcluida));
    return true;
}

void TVulXMLBackup::verificaCancelamento() const {
    if (Cancelado && Cancelado()) throw TRestauracaoCancelada();
}

bool TVulXMLBackup::ImportaXMLparaTabelas(const QString &arquivo) {
    // 1. Read and check everything, values included, before the database is touched.
    QList<TCarga> lidas;
    TCarga descritor;
    QStringList noArquivo, faltamNoBanco, faltamNoArquivo;
    try {
        bool temDescritor = false;
        const QStringList existentes = GetTabelasBanco(m_db, false);
        for (const auto &[nome, dados] : leArquivo(arquivo)) {
            const QString tabela = entradaTabela(nome);
            if (tabela == QLatin1String(kDescritor)) {
                descritor = leCarga(dados, nome, tabela, [](const QString &, TTypeCampo &) { return true; });
                temDescritor = true;
            } else if (!tabela.isEmpty() && m_dic && m_dic->GetIndexArrayTab(tabela) >= 0) {
                const QString t = m_dic->GetNomeTabelaA(tabela).toUpper();
                if (!noArquivo.contains(t)) noArquivo << t;
                // A table the database lacks is still read, so a damaged file is refused.
                const bool existe = existentes.contains(t, Qt::CaseInsensitive);
                const QStringList vivas = existe ? colunasTabela(*m_db, t) : QStringList();
                TCarga c = leCarga(dados, nome, t, [&](const QString &col, TTypeCampo &tipo) {
                    if (!vivas.contains(col, Qt::CaseInsensitive) || !m_dic->GetExistsCampo(t, col)) return false;
                    tipo = m_dic->GetTypeCampo(t, col);
                    return true;
                });
                if (existe) lidas << std::move(c);
                else faltamNoBanco << t;
            }
        }
        // Without a table of ours it is no backup of this system.
        if (!temDescritor || descritor.linhas.isEmpty() || noArquivo.isEmpty())
            throw Exception(S(kArquivoInvalido) + nl() + arquivo);
        // PRODSERVICOIMAGEM is never written, so it is never missed.
        for (const QString &t : existentes) {
            if (!m_dic || m_dic->GetIndexArrayTab(t) < 0) continue;
            const QString nome = m_dic->GetNomeTabelaA(t).toUpper();
            if (nome != QLatin1String(kSemImagem) && !noArquivo.contains(nome) && !faltamNoArquivo.contains(nome))
                faltamNoArquivo << nome;
        }
    } catch (const Exception &e) {
        prompt().error(e.Message());
        return false;
    }
    // A table that can't be written would leave its rows out while the rest is replaced.
    if (!faltamNoBanco.isEmpty()) {
        faltamNoBanco.sort();
        prompt().error(S(kErroImportar) + nl() + S(kAusentesNoBanco) + nl() + faltamNoBanco.join(nl()) + nl() +
                       S(kVerificaEstrutura));
        return false;
    }
    // 2. Parents before children, so the rows meet their keys; deletes run the other way.
    QStringList ordem;
    QHash<QString, int> pos;
    for (int i = 0; i < lidas.size(); ++i) pos.insert(lidas[i].tabela, i);
    std::function<void(const QString &, int)> visita = [&](const QString &t, int fundo) {
        if (ordem.contains(t) || fundo > 64) return;
        for (int i = 0; i < m_dic->GetQtTabelaForeinKey(t); ++i) {
            const QString pai = m_dic->GetpFTabelaForeinKey(t, i).Tabela.toUpper();
            if (pai != t && pos.contains(pai)) visita(pai, fundo + 1);
        }
        if (!ordem.contains(t)) ordem << t;
    };
    for (const TCarga &c : lidas) visita(c.tabela, 0);
    QList<TCarga> cargas;
    for (const QString &t : ordem) cargas << std::move(lidas[pos.value(t)]);
    lidas.clear();

    auto d = [&](const char *campo) { return descritor.valor(0, QString::fromLatin1(campo)); };
    if (!prompt().yesNo(QStringLiteral("Backup criado em ") + d("LOG_DATAHORA") +
                        QStringLiteral(" para o sistema ") + d("LOG_PROJETO") + QStringLiteral(" versão ") +
                        d("LOG_VERSAOSISTEMA") + QStringLiteral(".") + nl() +
                        QStringLiteral("Deseja restaurar esse backup?")))
        return false;
    // A partial archive (entries removed, another version) would leave a mixed database: only on request.
    if (!faltamNoArquivo.isEmpty()) {
        faltamNoArquivo.sort();
        if (!prompt().yesNo(S(kAusentesNoBackup) + nl() + faltamNoArquivo.join(nl()) + nl() + S(kRestaurarAssim),
                            QString(), false))
            return false;
    }

    // 3. One transaction for every table: a failure or a cancel leaves the database as it was.
    // On Firebird the rows go in through the client library, in a transaction
    // of its own that it rolls back itself on a failure.
    bool ok = false, commitFalhou = false, cancelada = false;
    QString tabelaAtual;
    const bool direto = !m_db->InTransaction() && TCargaFirebird::Disponivel(*m_db);
    try {
        std::unique_ptr<TCargaFirebird> carga;
        std::optional<TTransacao> tr;
        if (direto) carga = std::make_unique<TCargaFirebird>(*m_db);
        else tr.emplace(*m_db);
        for (int i = int(cargas.size()) - 1; i >= 0; --i) {
            tabelaAtual = cargas[i].tabela;
            // The wait window shows up before the deletes, which take a while on big tables.
            progresso(0, int(cargas.size()), S(kImportando));
            verificaCancelamento();
            const QString sql = QStringLiteral("DELETE FROM ") + tabelaAtual;
            if (carga) {
                carga->Executa(sql);
            } else {
                TQuery q(m_db);
                q.SetText(sql);
                q.ExecSQL();
            }
        }
        for (int i = 0; i < cargas.size(); ++i) {
            const TCarga &c = cargas[i];
            tabelaAtual = c.tabela;
            const QString texto = QStringLiteral("Importando tabela: ") + c.tabela;
            progresso(i, int(cargas.size()), texto);
            verificaCancelamento();
            if (c.colunas.isEmpty() || c.linhas.isEmpty()) continue;
            for (qsizetype de = 0; de < c.linhas.size(); de += kLinhasPorBloco) {
                if (de > 0) {
                    progresso(i, int(cargas.size()), texto);
                    verificaCancelamento();
                }
                const QList<QList<QVariant>> bloco =
                    de == 0 && c.linhas.size() <= kLinhasPorBloco ? c.linhas : c.linhas.mid(de, kLinhasPorBloco);
                if (carga) carga->Insere(c.tabela, c.colunas, bloco);
                else insereLinhas(*m_db, c.tabela, c.colunas, bloco);
            }
        }
        tabelaAtual.clear();
        progresso(int(cargas.size()), int(cargas.size()), QString());
        verificaCancelamento();
        commitFalhou = !carga;
        if (carga) carga->Commit();
        else tr->Commit();
        commitFalhou = false;
        ok = true;
    } catch (const TRestauracaoCancelada &) {
        cancelada = true;
    } catch (const Exception &e) {
        progresso(int(cargas.size()), int(cargas.size()), QString());
        prompt().error(S(kProblemas) + nl() + (tabelaAtual.isEmpty() ? QString() : tabelaAtual + ": ") + e.Message());
    }
    if (cancelada) progresso(int(cargas.size()), int(cargas.size()), QString());
    // A commit refused by Firebird through the driver leaves its transaction
    // open in the engine, out of the driver's reach: a new attachment ends it,
    // undoing its work.
    if (commitFalhou && (m_db->ServerType == BD_FireBird || m_db->ServerType == BD_Interbase)) {
        try {
            m_db->Reconnect();
        } catch (const Exception &) {
        }
    }
    LiberaListaTabelas();
    if (ok) prompt().information(S(kRestaurado));
    if (cancelada) prompt().information(S(kCancelada));
    return ok;
}

// ---- PostgreSQL ----------------------------------------------------------

QString TVulXMLBackup::ProgramaPostgres(int modo) {
    const QString nome = modo == 0 ? QStringLiteral("pg_dump") : QStringLiteral("pg_restore");
    const QString local = QStandardPaths::findExecutable(nome, {AppPaths::base()});
    return local.isEmpty() ? QStandardPaths::findExecutable(nome) : local;
}

namespace {
// Host and port of the connection ("host/port" or "host,port").
QStringList argsConexao(const TConexao &db) {
    QString host = db.Host();
    QString porta;
    for (QChar sep : {QChar('/'), QChar(',')}) {
        const int p = host.indexOf(sep);
        if (p > 0) { porta = host.mid(p + 1); host = host.left(p); }
    }
    QStringList a;
    if (!host.isEmpty()) a << QStringLiteral("--host=") + host;
    if (porta.toInt() > 0) a << QStringLiteral("--port=") + QString::number(porta.toInt());
    a << QStringLiteral("--username=") + db.UserName() << QStringLiteral("-w");
    return a;
}
} // namespace

QStringList TVulXMLBackup::ArgumentosDump(const QString &arquivo) const {
    return argsConexao(*m_db) + QStringList{QStringLiteral("--format=custom"), QStringLiteral("--blobs"),
                                            QStringLiteral("--clean"), QStringLiteral("--file=") + arquivo,
                                            QStringLiteral("--dbname=") + m_db->DatabasePath()};
}

// --single-transaction with --exit-on-error: a failed restore changes nothing.
QStringList TVulXMLBackup::ArgumentosRestauracao(const QString &arquivo) const {
    return argsConexao(*m_db) + QStringList{QStringLiteral("--dbname=") + m_db->DatabasePath(),
                                            QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                            QStringLiteral("--single-transaction"),
                                            QStringLiteral("--exit-on-error"), arquivo};
}

bool TVulXMLBackup::rodaPostgres(int modo, const QStringList &args, QString *erro) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), m_db->Password());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray saida;
    QEventLoop laco;
    QObject::connect(&p, &QProcess::readyRead, [&] {
        saida += p.readAll();
        if (saida.size() > 8192) saida = saida.right(8192);
    });
    QObject::connect(&p, &QProcess::finished, &laco, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &laco, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) laco.quit();
    });
    // "Cancelar" stops the program: a restore runs in one transaction, which
    // the server undoes when the program's connection goes.
    bool cancelado = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, &laco, [&] {
        if (!cancelado && Cancelado && Cancelado()) {
            cancelado = true;
            p.kill();
        }
    });
    p.start(ProgramaPostgres(modo), args);
    // The window keeps drawing while the program runs.
    if (p.state() != QProcess::NotRunning) {
        vigia.start(100);
        laco.exec();
    }
    saida += p.readAll();
    if (cancelado) throw TRestauracaoCancelada();
    if (p.error() == QProcess::FailedToStart) {
        *erro = p.errorString();
        return false;
    }
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok) *erro = QString::fromLocal8Bit(saida).trimmed().right(1000);
    return ok;
}

namespace {
bool programaPresente(int modo) {
    if (!TVulXMLBackup::ProgramaPostgres(modo).isEmpty()) return true;
    const QString nome = modo == 0 ? QStringLiteral("pg_dump") : QStringLiteral("pg_restore");
    prompt().warning(QStringLiteral("Não foi possível localizar o arquivo ") + nl() + AppPaths::file(nome) + nl() +
                     QStringLiteral("Para prosseguir copie o programa para o diretório do sistema "));
    return false;
}
} // namespace

bool TVulXMLBackup::ExportaBackup(const QString &arquivo) {
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QString erro;
    progresso(0, 1, QStringLiteral("Criando backup do banco de dados!"));
    const bool ok = rodaPostgres(0, ArgumentosDump(arquivo), &erro);
    progresso(1, 1, QString());
    if (ok && QFileInfo::exists(arquivo)) {
        QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
        prompt().information(QStringLiteral("Backup criado no diretório ") + nl() + arquivo);
        return true;
    }
    prompt().warning(QStringLiteral("Problemas ao criar backup ") + nl() + arquivo +
                     (erro.isEmpty() ? QString() : nl() + erro));
    return false;
}

bool TVulXMLBackup::ImportaBackup(const QString &arquivo) {
    QString erro;
    progresso(0, 1, S(kImportando));
    if (!QFileInfo::exists(arquivo)) erro = QStringLiteral("Arquivo não encontrado.");
    bool ok = false;
    try {
        ok = erro.isEmpty() && rodaPostgres(1, ArgumentosRestauracao(arquivo), &erro);
    } catch (const TRestauracaoCancelada &) {
        progresso(1, 1, QString());
        prompt().information(S(kCancelada));
        return false;
    }
    progresso(1, 1, QString());
    if (ok) {
        LiberaListaTabelas();
        prompt().information(QStringLiteral("Backup restaurado com sucesso"));
        return true;
    }
    prompt().warning(QStringLiteral("Problemas ao restaurar backup ") + nl() + arquivo + nl() + erro);
    return false;
}

// ---- The interactive operations ------------------------------------------

void SetEscolheArquivoBackup(TEscolheArquivoBackup f) { escolha() = std::move(f); }

QString EscolheArquivoBackup(bool salvar, const QString &titulo, const QString &pasta, const QString &sugestao) {
    return escolha() ? escolha()(salvar, titulo, pasta, sugestao) : QString();
}

bool BackupEmAndamento() { return g_emAndamento > 0; }

void CriaBackupInterativo(TConexao *db, TProgressoBackup progresso) {
    const TEmAndamento andamento;
    TVulXMLBackup b(db);
    b.Progresso = std::move(progresso);
    b.FDiretorioBackup = TVulXMLBackup::LeArquivo();
    TConexao &c = db ? *db : *GetDatabase();
    const QString nome = TVulXMLBackup::NomeSugerido(QDateTime::currentDateTime(), RetornaExecutavelSemExtensao());
    if (c.ServerType == BD_PostgreSQL) {
        if (!programaPresente(0)) {
            prompt().information(QStringLiteral("Não foi possível prosseguir com o backup"));
            return;
        }
        const QString pasta = AppPaths::folder(QStringLiteral("BACKUP"));
        const QString f = EscolheArquivoBackup(true, QStringLiteral("Arquivo de Backup"), pasta, nome);
        if (f.isEmpty()) {
            prompt().information(QStringLiteral("Necessário informar o diretório do backup "));
            return;
        }
        b.ExportaBackup(f);
        return;
    }
    const QString f = EscolheArquivoBackup(true, QStringLiteral("Arquivo de Backup"), b.FDiretorioBackup, nome);
    if (!f.isEmpty()) b.ExportaTabelasParaXML(f);
}

int RestauraBackupPostgres(TConexao *db, TProgressoBackup progresso, std::function<bool()> cancelado) {
    if (!programaPresente(1)) return -1;
    // Where the dump's save dialog opens.
    const QString f = EscolheArquivoBackup(false, QStringLiteral("Arquivo de backup"),
                                           AppPaths::folder(QStringLiteral("BACKUP")), QString());
    if (f.isEmpty()) {
        prompt().information(QStringLiteral("Necessário informar o arquivo de backup"));
        return 0;
    }
    TVulXMLBackup b(db);
    b.Progresso = std::move(progresso);
    b.Cancelado = std::move(cancelado);
    return b.ImportaBackup(f) ? 1 : -1;
}

void RestauraBackupInterativo(TConexao *db, TProgressoBackup progresso, std::function<bool()> cancelado) {
    const TEmAndamento andamento;
    TConexao &c = db ? *db : *GetDatabase();
    if (c.ServerType == BD_PostgreSQL) {
        RestauraBackupPostgres(&c, std::move(progresso), std::move(cancelado));
        return;
    }
    // Where the archive backups are written.
    const QString pasta = TVulXMLBackup::LeArquivo();
    const QString f = EscolheArquivoBackup(false, QStringLiteral("Arquivo de backup"), pasta, QString());
    if (f.isEmpty()) return;
    TVulXMLBackup b(&c);
    b.Progresso = std::move(progresso);
    b.Cancelado = std::move(cancelado);
    b.ImportaXMLparaTabelas(f);
}
