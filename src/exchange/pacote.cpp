#include "pacote.h"
#include "foundation/support/textcodec.h"
#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <QStringBuilder>
#include <charconv>
#include <cstring>
#include <utility>

QString versaoPrograma() { return QStringLiteral(VARDO_VERSION); }

// A line break inside a value would split it into lines the server reads as tags.
void adicionaTag(QStringList &linhas, const QString &nome, const QString &valor) {
    QString v = valor;
    v.remove('\r').remove('\n');
    linhas << '<' + nome + '>' << v << "</" + nome + '>';
}

QByteArray textoRequisicao(const QStringList &linhas) {
    qsizetype n = 0;
    for (const QString &l : linhas) n += l.size() + 2;
    QByteArray b;
    b.reserve(n);
    for (const QString &l : linhas) {
        appendWin1252(b, l);
        b.append("\r\n", 2);
    }
    return b;
}

static QString tipoCampo(TipoColuna t) {
    switch (t) {
    case TipoColuna::Texto: return QStringLiteral("string");
    case TipoColuna::Inteiro: return QStringLiteral("i4");
    case TipoColuna::Numero: return QStringLiteral("r8");
    case TipoColuna::Data: return QStringLiteral("date");
    case TipoColuna::Memo: return QStringLiteral("bin.hex");
    case TipoColuna::Hora: return QStringLiteral("time");
    case TipoColuna::DataHora: return QStringLiteral("dateTime");
    }
    return QString();
}

// As many digits as needed (15 significant), never in exponent form, which
// would lose a small value or write a form the comma reader does not expect.
static QString textoNumero(double d) {
    QString s = QString::number(d, 'g', 15);
    if (s.contains('e')) {
        const int expoente = int(std::floor(std::log10(std::fabs(d))));
        s = QString::number(d, 'f', qBound(0, 14 - expoente, 340));
        if (s.contains('.')) {
            while (s.endsWith('0')) s.chop(1);
            if (s.endsWith('.')) s.chop(1);
        }
    }
    return s.replace('.', ',');
}

// A quote or angle bracket would end the attribute; a line break the line.
static bool proibidoNoValor(char16_t c) { return c == '<' || c == '>' || c == '"' || c == '\r' || c == '\n'; }

QString textoValorPacote(const ColunaMemoria &c, const QVariant &v) {
    if (!v.isValid() || v.isNull()) return QString();
    QString s;
    switch (c.Tipo) {
    case TipoColuna::Inteiro: s = QString::number(v.toLongLong()); break;
    case TipoColuna::Numero: s = textoNumero(v.toDouble()); break;
    case TipoColuna::Data: s = v.toDate().toString(QStringLiteral("dd/MM/yyyy")); break;
    case TipoColuna::Hora: s = v.toTime().toString(QStringLiteral("hh:mm:ss")); break;
    case TipoColuna::DataHora: {
        const QDateTime dt = v.toDateTime();
        s = dt.date().toString(QStringLiteral("dd/MM/yyyy"));
        if (dt.time() != QTime(0, 0)) s += ' ' + dt.time().toString(QStringLiteral("hh:mm:ss"));
        break;
    }
    default: s = v.toString(); break;
    }
    auto proibido = [](QChar ch) { return proibidoNoValor(ch.unicode()); };
    if (std::any_of(s.cbegin(), s.cend(), proibido)) s.removeIf(proibido);
    return s;
}

namespace {

// The packet kept as lines, for whoever reads or changes it before sending.
struct SaidaLinhas {
    QStringList l;
    QString atual;
    void parte(QStringView s) { atual += s; }
    void fimLinha() { l << std::exchange(atual, QString()); }
    void linhasTabela(const TMemTable &t) {
        for (const auto &linha : t.Linhas) {
            for (int c = 0; c < t.Colunas.size(); ++c) {
                const ColunaMemoria &col = t.Colunas[c];
                const QString v = textoValorPacote(col, linha[c]);
                if (c == 0) l << (QLatin1String("  <ROW ") % col.Nome % QLatin1String("=\"") % v % QLatin1Char('"'));
                else l << (col.Nome % QLatin1String("=\"") % v % QLatin1Char('"'));
            }
            l << QStringLiteral("/>");
        }
    }
};

// Appending through resize and a copy: QByteArray::append takes the general
// insert path, dear at a few million small pieces.
inline void anexa(QByteArray &b, const char *p, qsizetype n) {
    const qsizetype antes = b.size();
    b.resize(antes + n);
    std::memcpy(b.data() + antes, p, size_t(n));
}

void anexaInteiro(QByteArray &b, qlonglong n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    anexa(b, buf, r.ptr - buf);
}

// Two digits per field, the year in four: what dd/MM/yyyy and hh:mm:ss give.
char *doisDigitos(char *p, int n) {
    *p++ = char('0' + n / 10);
    *p++ = char('0' + n % 10);
    return p;
}

bool anexaData(QByteArray &b, const QDate &d) {
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return false;
    char buf[10];
    char *p = doisDigitos(buf, d.day());
    *p++ = '/';
    p = doisDigitos(p, d.month());
    *p++ = '/';
    p = doisDigitos(p, d.year() / 100);
    p = doisDigitos(p, d.year() % 100);
    anexa(b, buf, p - buf);
    return true;
}

void anexaHora(QByteArray &b, const QTime &h) {
    char buf[8];
    char *p = doisDigitos(buf, h.hour());
    *p++ = ':';
    p = doisDigitos(p, h.minute());
    *p++ = ':';
    p = doisDigitos(p, h.second());
    anexa(b, buf, p - buf);
}

// The shortest route for the common cases; anything else goes through
// textoValorPacote, which stays the reference for every byte.
bool anexaValorDireto(QByteArray &b, const ColunaMemoria &c, const QVariant &v) {
    switch (c.Tipo) {
    case TipoColuna::Inteiro:
        anexaInteiro(b, v.toLongLong());
        return true;
    case TipoColuna::Numero: {
        // Fifteen significant digits, as textoNumero writes them while no
        // exponent is involved; zero, infinities and exponents go the long way.
        const double d = v.toDouble();
        if (!std::isfinite(d) || d == 0) return false;
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
        if (r.ec != std::errc() || std::memchr(buf, 'e', r.ptr - buf)) return false;
        if (char *ponto = static_cast<char *>(std::memchr(buf, '.', r.ptr - buf))) *ponto = ',';
        anexa(b, buf, r.ptr - buf);
        return true;
    }
    case TipoColuna::Data:
        return anexaData(b, v.toDate());
    case TipoColuna::Hora: {
        const QTime h = v.toTime();
        if (!h.isValid()) return false;
        anexaHora(b, h);
        return true;
    }
    case TipoColuna::DataHora: {
        const QDateTime dt = v.toDateTime();
        if (!dt.time().isValid() || !anexaData(b, dt.date())) return false;
        if (dt.time() != QTime(0, 0)) {
            b.append(' ');
            anexaHora(b, dt.time());
        }
        return true;
    }
    case TipoColuna::Texto:
    case TipoColuna::Memo: {
        if (v.typeId() != QMetaType::QString) return false;
        const QString &s = *static_cast<const QString *>(v.constData());
        if (std::any_of(s.cbegin(), s.cend(), [](QChar ch) { return proibidoNoValor(ch.unicode()); })) return false;
        appendWin1252(b, s);
        return true;
    }
    }
    return false;
}

// The packet written straight into the request bytes: a month holds tens of
// thousands of rows, and a line per value kept as text costs more than the
// database read itself.
struct SaidaBytes {
    QByteArray b;
    void parte(QStringView s) { appendWin1252(b, s); }
    void fimLinha() { b.append("\r\n", 2); }
    void linhasTabela(const TMemTable &t) {
        const qsizetype colunas = t.Colunas.size();
        // What comes before each value, encoded once per table.
        QList<QByteArray> antes;
        qsizetype porLinha = 4;
        for (qsizetype c = 0; c < colunas; ++c) {
            QByteArray a = c == 0 ? QByteArray("  <ROW ") : QByteArray();
            appendWin1252(a, t.Colunas[c].Nome);
            a += "=\"";
            porLinha += a.size() + 3 + 12;
            antes << a;
        }
        b.reserve(b.size() + porLinha * t.Linhas.size());
        for (const auto &linha : t.Linhas) {
            for (qsizetype c = 0; c < colunas; ++c) {
                anexa(b, antes[c].constData(), antes[c].size());
                const QVariant &v = linha[c];
                if (v.isValid() && !v.isNull() && !anexaValorDireto(b, t.Colunas[c], v))
                    appendWin1252(b, textoValorPacote(t.Colunas[c], v));
                anexa(b, "\"\r\n", 3);
            }
            anexa(b, "/>\r\n", 4);
        }
    }
};

template <class Saida>
void linha(Saida &s, QStringView texto) {
    s.parte(texto);
    s.fimLinha();
}

// The three lines of a header value, kept in one place for both outputs.
template <class Saida>
void tag(Saida &s, const QString &nome, const QString &valor) {
    QStringList l;
    adicionaTag(l, nome, valor);
    for (const QString &t : l) linha(s, t);
}

template <class Saida>
Saida escrevePacote(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                    const QList<const TMemTable *> &datasets, const QStringList &nomes, const TContextoEnvio &ctx) {
    Saida s;
    const QDate hoje = ctx.Hoje.isValid() ? ctx.Hoje : QDate::currentDate();
    const bool declaracao = tipo == kTipoDeclaracao;
    linha(s, u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>");
    linha(s, u"<DATAPACKET Version=\"2.0\">");
    linha(s, u"<METADATA>");
    linha(s, u" <FIELDS>");
    tag(s, QStringLiteral("TIPOREGISTRO"), tipo);
    tag(s, QStringLiteral("SENHA_TRANSMISSAO"), senha);
    tag(s, QStringLiteral("INSCRICAO"), cnpjCpf);
    tag(s, QStringLiteral("TIPO_TRANSMISSAO"), complementar ? QStringLiteral("COMPLEMENTAR") : QStringLiteral("NORMAL"));
    if (declaracao) {
        tag(s, QStringLiteral("MESNF"), QString::number(ctx.Mes));
        tag(s, QStringLiteral("ANONF"), QString::number(ctx.Ano));
        tag(s, QStringLiteral("MESENVIO"), QString::number(hoje.month()));
        tag(s, QStringLiteral("CRCCONTADOR"), ctx.CRCContador);
        tag(s, QStringLiteral("CNPJCGCCONTADOR"), ctx.CNPJContador);
        tag(s, QStringLiteral("EMAILCONTADOR"), ctx.EmailContador);
        tag(s, QStringLiteral("CAD_INSCMUNICIPAL"), ctx.InscricaoMunicipal);
    }
    tag(s, QStringLiteral("CAD_CNPJCPF"), cnpjCpf);
    tag(s, QStringLiteral("ANOENVIO"), QString::number(hoje.year()));
    tag(s, QStringLiteral("VERSAO"), ctx.Versao.isEmpty() ? versaoPrograma() : ctx.Versao);
    tag(s, QStringLiteral("GERA_GUIA_COMPLEMENTAR"), ctx.GeraGuiaComplementar);

    const int n = int(qMin(datasets.size(), nomes.size()));
    for (int i = 0; i < n; ++i) {
        const TMemTable *t = datasets[i];
        if (!t) continue;
        linha(s, QString("  <" + nomes[i] + '>'));
        for (const ColunaMemoria &c : t->Colunas) {
            QString f = "  <FIELD attrname=\"" + c.Nome + "\" fieldtype=\"" + tipoCampo(c.Tipo) + '"';
            f += c.Tipo == TipoColuna::Texto ? " WIDTH=\"" + QString::number(c.Tamanho) + "\" />" : QStringLiteral("/>");
            linha(s, f);
        }
        linha(s, QString("</" + nomes[i] + '>'));
    }
    linha(s, u" </FIELDS>");
    linha(s, u"  <PARAMS CHANGE_LOG=\"1 0 4\"/>");
    linha(s, u"</METADATA><ROWDATA>");
    for (int i = 0; i < n; ++i) {
        const TMemTable *t = datasets[i];
        if (!t || !t->Aberta) continue;
        linha(s, QString("   <" + nomes[i] + '>'));
        if (!t->Colunas.isEmpty()) s.linhasTabela(*t);   // a row needs at least its first column
        linha(s, QString("   </" + nomes[i] + '>'));
    }
    linha(s, u"</ROWDATA>");
    linha(s, u"</DATAPACKET>");
    return s;
}

} // namespace

QStringList GeraPacote(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                       const QList<const TMemTable *> &datasets, const QStringList &nomes,
                       const TContextoEnvio &ctx) {
    return escrevePacote<SaidaLinhas>(tipo, cnpjCpf, senha, complementar, datasets, nomes, ctx).l;
}

QByteArray GeraPacoteRequisicao(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                                const QList<const TMemTable *> &datasets, const QStringList &nomes,
                                const TContextoEnvio &ctx) {
    return escrevePacote<SaidaBytes>(tipo, cnpjCpf, senha, complementar, datasets, nomes, ctx).b;
}
