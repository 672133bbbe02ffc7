#include "backupinterno.h"
#include "foundation/support/excecao.h"
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QMutex>
#include <QTime>
#include <QXmlStreamReader>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace BackupInterno {

namespace {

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

// A text column's value as it was stored: a marked text comes back from its
// escapes (ok false when they are broken), any other as it reads.
QVariant textoGravado(QString s, bool *ok) {
    *ok = decodificaTexto(s);
    return s;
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
    default: return textoGravado(s.isEmpty() ? QStringLiteral("") : s.toString(), ok);
    }
}

// The columns of a packet as they are met, with their types.
struct TLeitorCarga {
    TCarga c;
    const TAceitaColuna &aceita;
    const TConfereCampo &confere;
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
    // A column the header declares: checked, then taken as one met.
    void campo(const QXmlStreamAttributes &a) {
        const QString nome = a.value(QLatin1String("attrname")).toString();
        if (confere)
            confere(nome, a.value(QLatin1String("fieldtype")).toString(), a.value(QLatin1String("SUBTYPE")).toString());
        slotDe(nome);
    }
    [[noreturn]] void recusa(int k, QStringView texto) const {
        throw EConteudoBackup(c.tabela + '.' + c.colunas[k] + ": " + texto.left(40).toString());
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
                bool ok = true;
                l[k] = textoGravado(std::move(texto), &ok);
                if (!ok) return r.recusa(k, l[k].toString());
                continue;
            }
            bool ok = true;
            l[k] = valorTexto(texto, tipo, &ok);
            if (!ok) return r.recusa(k, texto);
        }
        r.linhas << std::move(l);
    }
}


// XML taken from the entry at a time, and the rows of one block at most.
constexpr qint64 kPasso = qint64(4) << 20;
constexpr qsizetype kLinhasPorBloco = 5000;

// Appends up to kPasso bytes of d to b; false at its end (or a failed read).
bool leMais(QIODevice &d, QByteArray &b) {
    const qsizetype antes = b.size();
    b.resize(antes + kPasso);
    const qint64 n = d.read(b.data() + antes, kPasso);
    b.resize(antes + qMax<qint64>(n, 0));
    return n > 0;
}

// The rows of xml from de to ate, in pieces at once when there are many,
// each from a ROW on; handed to recebe. False when a piece gives up.
bool linhasEmPedacos(const QByteArray &xml, qsizetype de, qsizetype ate, TLeitorCarga &L, QMutex &colunas,
                     const TRecebeLinhas &recebe) {
    const qsizetype tamanho = ate - de;
    const int pedacos = int(std::clamp<qsizetype>(tamanho / (1 << 19), 1,
                                                  qBound(1u, std::thread::hardware_concurrency(), 4u)));
    QList<qsizetype> limites{de};
    for (int t = 1; t < pedacos; ++t) {
        const qsizetype inicio = qMax(limites.last(), de + tamanho * t / pedacos);
        const qsizetype i = QByteArrayView(xml.constData(), ate).indexOf(QByteArrayView("<ROW"), inicio);
        limites << (i < 0 ? ate : i);
    }
    limites << ate;
    QList<TPedacoCarga> lidos(pedacos);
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
    // Even with no row: the receiver may look at its cancel button.
    recebe(L.c);
    L.c.linhas.clear();
    return true;
}

// The packets this program writes, read without the general XML reader: a
// plain header, then ROW elements whose values are attributes, read as the
// entry inflates. False at anything else (child elements, comments, odd
// characters, bad UTF-8, a truncated tail): the general reader then takes
// the packet and gives its verdict. A value that does not fit its column is
// refused here as there.
bool leCargaDireta(QIODevice &d, TLeitorCarga &L, const TRecebeLinhas &recebe) {
    QByteArray xml;
    qsizetype rowdata = -1;
    while ((rowdata = xml.indexOf("<ROWDATA>")) < 0)
        if (xml.size() > 4 * kPasso || !leMais(d, xml)) return false;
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
                L.campo(r.attributes());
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
    xml.remove(0, corpo);
    QMutex colunas;
    for (bool fim = false; !fim;) {
        fim = !leMais(d, xml);
        // Up to the last ROW begun, whose end may still be to come; up to the
        // next tag over a run of anything else (spaces); all at the end.
        qsizetype ate = fim ? xml.lastIndexOf("</ROWDATA") : xml.lastIndexOf("<ROW");
        if (fim && ate < 0) return false;
        if (!fim && ate <= 0) {
            // A row still coming; whatever else runs long is the general reader's.
            if (xml.startsWith("<ROW") || (xml.startsWith('<') && xml.size() <= kPasso)) continue;
            if (xml.startsWith('<')) return false;
            ate = xml.indexOf('<');
            if (ate < 0) ate = xml.size();
        }
        if (!linhasEmPedacos(xml, 0, ate, L, colunas, recebe)) return false;
        xml.remove(0, ate);
    }
    // The tail: the ends of ROWDATA and of the packet, then nothing.
    const char *p = xml.constData() + 9;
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
    return p == e;
}


// The entry's bytes on their way to the general XML reader, which holds a
// whole token (a comment, a run of text, a tag) before it hands it out: a
// comment's text is left out, a run of spaces past the limit is cut, and a
// tag or text longer than the limit stops the reading (erro says why). The
// rest passes as it came.
class TFiltroXml : public QIODevice {
public:
    TFiltroXml(QIODevice &origem, qint64 limite) : m_origem(origem), m_limite(limite) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    QString erro;

protected:
    qint64 writeData(const char *, qint64) override { return -1; }
    qint64 readData(char *dados, qint64 max) override {
        while (m_saida.size() - m_lido == 0) {
            if (!erro.isEmpty() || m_fim) return m_fim && erro.isEmpty() ? 0 : -1;
            m_saida.resize(0);
            m_lido = 0;
            char b[1 << 14];
            const qint64 n = m_origem.read(b, sizeof b);
            if (n <= 0) {
                m_fim = true;
                // A mark begun and never ended goes to the reader, which refuses it.
                m_saida += m_marca;
                m_marca.clear();
                if (n < 0) return -1;
                continue;
            }
            for (qint64 i = 0; i < n && erro.isEmpty(); ++i) poe(b[i]);
            if (!erro.isEmpty()) return -1;
        }
        const qint64 n = qMin<qint64>(max, m_saida.size() - m_lido);
        std::memcpy(dados, m_saida.constData() + m_lido, size_t(n));
        m_lido += n;
        return n;
    }

private:
    enum Estado { Texto, Marca, Tag, Comentario, Cdata, Instrucao, Declaracao };
    void longo() {
        erro = QStringLiteral("Um valor ou marcação do arquivo passa de %1 MB, fora de proporção com uma tabela "
                              "exportada.")
                   .arg(m_limite >> 20);
    }
    // Counts what a token holds so far; false (erro set) past the limit.
    bool conta() {
        if (++m_tamanho <= m_limite) return true;
        longo();
        return false;
    }
    void poe(char ch) {
        switch (m_estado) {
        case Texto:
            if (ch == '<') {
                m_estado = Marca;
                m_marca = "<";
                return;
            }
            if (espaco(ch) && m_soEspacos) {
                // A run of spaces is cut at the limit: it holds no value.
                if (++m_tamanho <= m_limite) m_saida += ch;
                return;
            }
            m_soEspacos = false;
            if (conta()) m_saida += ch;
            return;
        case Marca: {
            // Which mark begins: the first characters tell.
            m_marca += ch;
            static const QByteArray comentario = "<!--", cdata = "<![CDATA[";
            if (m_marca == comentario) {
                m_saida += m_marca;
                m_marca.clear();
                entra(Comentario);
                return;
            }
            if (m_marca == cdata) {
                m_saida += m_marca;
                m_marca.clear();
                m_estado = Cdata;   // its text counts with the run around it
                m_tracos = 0;
                return;
            }
            if (comentario.startsWith(m_marca) || cdata.startsWith(m_marca)) return;
            m_saida += m_marca;
            const bool instrucao = m_marca.startsWith("<?"), declaracao = m_marca.startsWith("<!");
            // The mark's first characters are the token's too.
            const qint64 tamanho = m_marca.size();
            m_marca.clear();
            entra(instrucao ? Instrucao : declaracao ? Declaracao : Tag);
            m_tamanho = tamanho;
            if (m_estado == Tag) tag(ch);
            return;
        }
        case Tag:
            if (!conta()) return;
            m_saida += ch;
            tag(ch);
            return;
        case Comentario:
            // Left out, but for "--": the reader must still see that it ends
            // the comment or breaks it.
            if (ch == '-') {
                ++m_tracos;
                return;
            }
            if (m_tracos >= 2) {
                m_saida += "--";
                if (ch == '>') {
                    m_saida += '>';
                    texto();
                    return;
                }
                m_saida += ch;
            }
            m_tracos = 0;
            return;
        case Cdata:
            if (!conta()) return;
            m_saida += ch;
            m_soEspacos = false;
            if (ch == '>' && m_tracos >= 2) m_estado = Texto;
            m_tracos = ch == ']' ? m_tracos + 1 : 0;
            return;
        case Instrucao:
            if (!conta()) return;
            m_saida += ch;
            if (ch == '>' && m_tracos) texto();
            m_tracos = ch == '?';
            return;
        case Declaracao:
            if (!conta()) return;
            m_saida += ch;
            if (m_aspas) {
                if (ch == m_aspas) m_aspas = 0;
            } else if (ch == '"' || ch == '\'') {
                m_aspas = ch;
            } else if (ch == '[') {
                ++m_colchetes;
            } else if (ch == ']') {
                --m_colchetes;
            } else if (ch == '>' && m_colchetes <= 0) {
                texto();
            }
            return;
        }
    }
    // Where a tag's character leaves it: quotes hide its end.
    void tag(char ch) {
        if (m_aspas) {
            if (ch == m_aspas) m_aspas = 0;
        } else if (ch == '"' || ch == '\'') {
            m_aspas = ch;
        } else if (ch == '>') {
            texto();
        }
    }
    void entra(Estado e) {
        m_estado = e;
        m_tamanho = 0;
        m_aspas = 0;
        m_tracos = 0;
        m_colchetes = 0;
    }
    void texto() {
        entra(Texto);
        m_soEspacos = true;
    }

    QIODevice &m_origem;
    const qint64 m_limite;
    QByteArray m_saida, m_marca;
    qint64 m_lido = 0, m_tamanho = 0;
    Estado m_estado = Texto;
    bool m_soEspacos = true, m_fim = false;
    char m_aspas = 0;
    int m_tracos = 0, m_colchetes = 0;
};
} // namespace

// The types a packet declares, as this program and the other writers of the
// format name them. A text column takes what reads as text; numbers, dates
// and bytes only their own.
bool tipoDeclaradoServe(TTypeCampo coluna, const QString &tipo, const QString &subtipo) {
    static const QStringList numeros{"i1", "i2", "i4", "i8", "ui1", "ui2", "ui4", "ui8", "r4", "r8", "fixed", "fixedfmt"};
    static const QStringList textos{"string", "string.uni", "widestring"};
    static const QStringList datas{"date", "datetime", "sqldatetime"};
    const QString t = tipo.toLower();
    switch (coluna) {
    case tc_Integer:
    case tc_Float:
    case tc_Number: return numeros.contains(t);
    case tc_Data:
    case tc_DateTime: return datas.contains(t);
    case tc_Time: return t == QLatin1String("time") || t == QLatin1String("datetime") || t == QLatin1String("sqldatetime");
    case tc_Blob: return t == QLatin1String("bin.hex");
    case tc_Memo:
        return textos.contains(t) ||
               (t == QLatin1String("bin.hex") && !subtipo.startsWith(QLatin1String("Binary"), Qt::CaseInsensitive));
    default: return textos.contains(t) || numeros.contains(t) || datas.contains(t) || t == QLatin1String("time");
    }
}

// Reads a packet as it inflates into typed rows, handed to recebe a block at
// a time: row values as attributes or as child elements, NULL as an omitted
// one. Throws on bad XML and on a value that does not fit its column.
bool leCarga(QIODevice &xml, bool direta, const QString &tabela, const QStringList &colunas,
             const TAceitaColuna &aceita, const TRecebeLinhas &recebe, const TConfereCampo &confere) {
    TCarga carga;
    carga.tabela = tabela;
    TLeitorCarga L{std::move(carga), aceita, confere, {}, {}};
    for (const QString &c : colunas) L.slotDe(c);
    if (direta) return leCargaDireta(xml, L, recebe);
    TCarga &c = L.c;
    TFiltroXml filtro(xml, limiteEntradas().valor);
    QXmlStreamReader r(&filtro);
    bool dados = false;
    QList<QString> ultimaOrdem;   // the previous row's attribute names: rows repeat them
    QList<int> ultimoSlot;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        const QStringView n = r.name();
        if (n.compare(QLatin1String("FIELD"), Qt::CaseInsensitive) == 0) {
            L.campo(r.attributes());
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
            if (c.linhas.size() >= kLinhasPorBloco) {
                for (auto &l : c.linhas)
                    if (l.size() < c.colunas.size()) l.resize(c.colunas.size());
                recebe(c);
                c.linhas.clear();
            }
        }
    }
    if (!filtro.erro.isEmpty()) throw EConteudoBackup(filtro.erro);
    if (r.hasError()) {
        throw EConteudoBackup(QStringLiteral("Conteúdo danificado (linha %1, coluna %2).")
                                  .arg(r.lineNumber())
                                  .arg(r.columnNumber()));
    }
    if (!dados) throw EConteudoBackup(QStringLiteral("O conteúdo não é uma tabela exportada."));
    for (auto &l : c.linhas)
        if (l.size() < c.colunas.size()) l.resize(c.colunas.size());
    if (!c.linhas.isEmpty()) recebe(c);
    return true;
}

} // namespace BackupInterno
