#include "pacote.h"
#include "foundation/support/tarefa.h"
#include "foundation/support/textcodec.h"
#include <QDateTime>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <QStringBuilder>
#include <charconv>
#include <cstring>
#include <optional>
#include <system_error>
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
static bool proibidoNoPacote(char16_t c) { return c == '<' || c == '>' || c == '"' || c == '\r' || c == '\n'; }
// Those, and what no file may hold (a surrogate too: the long way keeps whole pairs).
static bool proibidoNoValor(char16_t c) { return proibidoNoPacote(c) || c == '\t' || CaractereProibido(c); }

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
    // A value is one line of the packet: a line break inside it reads as the
    // space it was between two words.
    auto proibido = [](QChar ch) { return proibidoNoPacote(ch.unicode()) && !ch.isSpace(); };
    if (std::any_of(s.cbegin(), s.cend(), proibido)) s.removeIf(proibido);
    return TextoGravavel(s, TQuebrasTexto::Espaco);
}

namespace {

// The packet kept as lines, for whoever reads or changes it before sending.
struct SaidaLinhas {
    QStringList l;
    QString atual;
    void parte(QStringView s) { atual += s; }
    void fimLinha() { l << std::exchange(atual, QString()); }
    void reserva(qsizetype) {}
    void linhasTabela(const TMemTable &t, TLinhasPacote *) {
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

// Two digits per field, the year in four: what dd/MM/yyyy and hh:mm:ss give.
char *doisDigitos(char *p, int n) {
    *p++ = char('0' + n / 10);
    *p++ = char('0' + n % 10);
    return p;
}

char *escreveData(char *p, const QDate &d) {
    if (!d.isValid() || d.year() < 1 || d.year() > 9999) return nullptr;
    p = doisDigitos(p, d.day());
    *p++ = '/';
    p = doisDigitos(p, d.month());
    *p++ = '/';
    p = doisDigitos(p, d.year() / 100);
    return doisDigitos(p, d.year() % 100);
}

char *escreveHora(char *p, const QTime &h) {
    p = doisDigitos(p, h.hour());
    *p++ = ':';
    p = doisDigitos(p, h.minute());
    *p++ = ':';
    return doisDigitos(p, h.second());
}

// What textoNumero writes while no exponent is involved: fifteen significant
// digits, trailing zeros dropped. When the shortest digits that read back as
// the same double are fifteen or fewer they are those digits (the double's
// error is below half a unit of the fifteenth), and finding them is much
// cheaper than rounding to a precision; longer ones are rounded to fifteen.
char *escreveNumero(char *p, double d) {
    if (d == 0 && !std::signbit(d)) {
        *p = '0';
        return p + 1;
    }
    if (!std::isfinite(d) || d == 0) return nullptr;   // the long way
    // Whole cents, as most amounts are: the cents read back as the same
    // double, so they are its shortest digits.
    if (std::fabs(d) < 1e12) {
        const qlonglong centavos = std::llround(d * 100);
        if (double(centavos) / 100 == d) {
            if (centavos < 0) *p++ = '-';
            const qlonglong a = centavos < 0 ? -centavos : centavos;
            p = std::to_chars(p, p + 20, a / 100).ptr;
            if (const int f = int(a % 100)) {
                *p++ = ',';
                *p++ = char('0' + f / 10);
                if (f % 10) *p++ = char('0' + f % 10);
            }
            return p;
        }
    }
    char sci[40];
    const auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    if (r.ec != std::errc()) return nullptr;
    const char *e = static_cast<const char *>(std::memchr(sci, 'e', r.ptr - sci));
    if (!e) return nullptr;
    int expoente = 0;
    if (std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, expoente).ec != std::errc()) return nullptr;
    char digitos[24];
    int n = 0;
    const char *q = sci;
    const bool negativo = *q == '-';
    if (negativo) ++q;
    for (; q < e; ++q)
        if (*q != '.') digitos[n++] = *q;
    if (n > 15) {
        const auto g = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::general, 15);
        if (g.ec != std::errc() || std::memchr(sci, 'e', g.ptr - sci)) return nullptr;
        for (q = sci; q < g.ptr; ++q) *p++ = *q == '.' ? ',' : *q;
        return p;
    }
    if (expoente < -4 || expoente >= 15) return nullptr;   // %g's exponent form: the long way
    if (negativo) *p++ = '-';
    if (expoente < 0) {
        *p++ = '0';
        *p++ = ',';
        for (int z = -1; z > expoente; --z) *p++ = '0';
        std::memcpy(p, digitos, size_t(n));
        return p + n;
    }
    for (int i = 0; i <= expoente; ++i) *p++ = i < n ? digitos[i] : '0';
    if (n > expoente + 1) {
        *p++ = ',';
        std::memcpy(p, digitos + expoente + 1, size_t(n - expoente - 1));
        p += n - expoente - 1;
    }
    return p;
}

// The most bytes a value takes on the short route: a text in a text column
// its length, anything else there the long way (which makes its own room);
// in any other column the most its kind writes, whatever the value holds.
qsizetype tamanhoMaximo(const ColunaMemoria &c, const QVariant &v, int tipo) {
    switch (c.Tipo) {
    case TipoColuna::Inteiro: return 20;
    case TipoColuna::Numero: return 24;
    case TipoColuna::Data: return 10;
    case TipoColuna::Hora: return 8;
    case TipoColuna::DataHora: return 19;
    case TipoColuna::Texto:
    case TipoColuna::Memo: break;
    }
    return tipo == QMetaType::QString ? static_cast<const QString *>(v.constData())->size() : 0;
}

// The shortest route for the common cases, written at p (which has room for
// tamanhoMaximo bytes); nullptr sends the value through
// textoValorPacote, which stays the reference for every byte.
char *escreveValorDireto(char *p, const ColunaMemoria &c, const QVariant &v, int tipo) {
    switch (c.Tipo) {
    case TipoColuna::Inteiro: {
        const qlonglong n = tipo == QMetaType::Int ? *static_cast<const int *>(v.constData()) : v.toLongLong();
        return std::to_chars(p, p + 24, n).ptr;
    }
    case TipoColuna::Numero:
        return escreveNumero(p, tipo == QMetaType::Double ? *static_cast<const double *>(v.constData()) : v.toDouble());
    case TipoColuna::Data:
        return escreveData(p, tipo == QMetaType::QDate ? *static_cast<const QDate *>(v.constData()) : v.toDate());
    case TipoColuna::Hora: {
        const QTime h = v.toTime();
        return h.isValid() ? escreveHora(p, h) : nullptr;
    }
    case TipoColuna::DataHora: {
        const QDateTime dt = v.toDateTime();
        if (!dt.time().isValid()) return nullptr;
        p = escreveData(p, dt.date());
        if (p && dt.time() != QTime(0, 0)) {
            *p++ = ' ';
            p = escreveHora(p, dt.time());
        }
        return p;
    }
    case TipoColuna::Texto:
    case TipoColuna::Memo: {
        if (tipo != QMetaType::QString) return nullptr;
        const QString &s = *static_cast<const QString *>(v.constData());
        if (std::any_of(s.cbegin(), s.cend(), [](QChar ch) { return proibidoNoValor(ch.unicode()); })) return nullptr;
        return escreveWin1252(p, s);
    }
    }
    return nullptr;
}

// The packet written straight into the request bytes: a month holds tens of
// thousands of rows, and a line per value kept as text costs more than the
// database read itself. Written through a pointer into room made ahead,
// growing by doubling: a resize per piece costs more than the piece.
struct SaidaBytes {
    QByteArray b;
    qsizetype usado = 0;
    // Room for n more bytes at the end of what is written.
    char *espaco(qsizetype n) {
        if (b.size() - usado < n) {
            const qsizetype tamanho = qMax(b.size() * 2, usado + n);
            b.reserve(tamanho);   // exactly: resize alone would round up to a power of two
            b.resize(tamanho);
        }
        return b.data() + usado;
    }
    void ate(const char *fim) { usado = fim - b.constData(); }
    void escreve(const char *p, qsizetype n) {
        char *d = espaco(n);
        std::memcpy(d, p, size_t(n));
        ate(d + n);
    }
    void parte(QStringView s) { ate(escreveWin1252(espaco(s.size()), s)); }
    void fimLinha() { escreve("\r\n", 2); }
    void reserva(qsizetype n) { ate(espaco(n)); }
    QByteArray fim() {
        b.truncate(usado);
        return std::move(b);
    }
    // A value where p points (with room for it), the long way when the
    // short one does not take it; gives where the value ends.
    char *valor(char *p, const ColunaMemoria &c, const QVariant &v, int tipo, qsizetype folga) {
        if (char *fim = escreveValorDireto(p, c, v, tipo)) return fim;
        ate(p);
        const QString texto = textoValorPacote(c, v);
        return escreveWin1252(espaco(texto.size() + folga), texto);
    }
    // A table's rows, taken as written beforehand where they were.
    void linhasTabela(const TMemTable &t, TLinhasPacote *prontas) {
        if (const QByteArray *b = prontas ? prontas->Linhas(t) : nullptr) escreve(b->constData(), b->size());
        else linhasTabela(t);
    }
    void linhasTabela(const TMemTable &t) {
        const qsizetype colunas = t.Colunas.size();
        // What comes before each value, encoded once per table and copied a
        // whole block at a time: the bytes past it are written over next.
        constexpr qsizetype bloco = 32;
        QList<QByteArray> antes;
        QList<qsizetype> tamanhoAntes;
        for (qsizetype c = 0; c < colunas; ++c) {
            QByteArray a = c == 0 ? QByteArray("  <ROW ") : QByteArray();
            appendWin1252(a, t.Colunas[c].Nome);
            a += "=\"";
            tamanhoAntes << a.size();
            if (a.size() < bloco) a.append(bloco - a.size(), '\0');
            antes << a;
        }
        // Room for each value is made before it, for the most it can take
        // (a value on the long way makes its own); a guess for the whole
        // table first, so the buffer seldom grows.
        qsizetype porLinha = 4;
        for (qsizetype c = 0; c < colunas; ++c) {
            const ColunaMemoria &col = t.Colunas[c];
            porLinha += tamanhoAntes[c] + 3 + (col.Tipo == TipoColuna::Texto ? col.Tamanho : tamanhoMaximo(col, QVariant(), 0));
        }
        char *p = espaco(t.Linhas.size() * porLinha + bloco);
        const char *limite = b.constData() + b.size();
        // The text last written in each column and where its bytes went: a
        // text the rows share (a month's keys and codes) is copied from there.
        struct Ultimo {
            const QChar *dados = nullptr;
            qsizetype tamanho = -1, inicio = 0, fim = 0;
        };
        QVarLengthArray<Ultimo, 32> ultimo(colunas);
        constexpr qsizetype fecho = 7;   // the value's end and the row's
        for (const auto &linha : t.Linhas) {
            for (qsizetype c = 0; c < colunas; ++c) {
                const QVariant &v = linha[c];
                const int tipo = TipoDoValor(v);
                const qsizetype maximo = tamanhoMaximo(t.Colunas[c], v, tipo);
                const qsizetype n = tamanhoAntes[c];
                if (limite - p < qMax(n, bloco) + qMax(maximo, bloco) + fecho) {
                    ate(p);
                    p = espaco(qMax(n, bloco) + qMax(maximo, bloco) + fecho);
                    limite = b.constData() + b.size();
                }
                std::memcpy(p, antes[c].constData(), size_t(qMax(n, bloco)));   // the bytes past n are written over
                p += n;
                if (tipo == QMetaType::QString) {
                    const QString &s = *static_cast<const QString *>(v.constData());
                    Ultimo &u = ultimo[c];
                    if (s.constData() == u.dados && s.size() == u.tamanho) {
                        // A short one a block at a time too: what it takes past
                        // its end (written before or not yet) is written over.
                        const qsizetype tamanho = u.fim - u.inicio;
                        std::memmove(p, b.constData() + u.inicio, size_t(tamanho <= bloco ? bloco : tamanho));
                        p += tamanho;
                    } else {
                        const qsizetype inicio = p - b.constData();
                        p = valor(p, t.Colunas[c], v, tipo, fecho);
                        limite = b.constData() + b.size();
                        const qsizetype fim = p - b.constData();
                        // Copied again only where it fits the room made for it.
                        u = fim - inicio <= maximo ? Ultimo{s.constData(), s.size(), inicio, fim} : Ultimo{};
                    }
                } else if (tipo) {
                    p = valor(p, t.Colunas[c], v, tipo, fecho);
                    limite = b.constData() + b.size();
                }
                std::memcpy(p, "\"\r\n", 3);
                p += 3;
            }
            std::memcpy(p, "/>\r\n", 4);
            p += 4;
        }
        ate(p);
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

// Today's local date. Taken of the clock at each call, it asks the system's
// time zone every time (a file's status, each packet); kept per thread until
// the next local midnight, or until the clock goes back.
QDate hoje() {
    thread_local QDate dia;
    thread_local qint64 desde = 0, ate = 0;
    const qint64 agora = QDateTime::currentMSecsSinceEpoch();
    if (!dia.isValid() || agora < desde || agora >= ate) {
        const QDateTime d = QDateTime::currentDateTime();
        dia = d.date();
        desde = d.toMSecsSinceEpoch();
        ate = QDateTime(dia.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    }
    return dia;
}

template <class Saida>
Saida escrevePacote(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                    const QList<const TMemTable *> &datasets, const QStringList &nomes, const TContextoEnvio &ctx,
                    TLinhasPacote *prontas = nullptr) {
    Saida s;
    const QDate dia = ctx.Hoje.isValid() ? ctx.Hoje : hoje();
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
        tag(s, QStringLiteral("MESENVIO"), QString::number(dia.month()));
        tag(s, QStringLiteral("CRCCONTADOR"), ctx.CRCContador);
        tag(s, QStringLiteral("CNPJCGCCONTADOR"), ctx.CNPJContador);
        tag(s, QStringLiteral("EMAILCONTADOR"), ctx.EmailContador);
        tag(s, QStringLiteral("CAD_INSCMUNICIPAL"), ctx.InscricaoMunicipal);
    }
    tag(s, QStringLiteral("CAD_CNPJCPF"), cnpjCpf);
    tag(s, QStringLiteral("ANOENVIO"), QString::number(dia.year()));
    tag(s, QStringLiteral("VERSAO"), ctx.Versao.isEmpty() ? versaoPrograma() : ctx.Versao);
    tag(s, QStringLiteral("GERA_GUIA_COMPLEMENTAR"), ctx.GeraGuiaComplementar);

    const int n = int(qMin(datasets.size(), nomes.size()));
    for (int i = 0; i < n; ++i) {
        const TMemTable *t = datasets[i];
        if (!t) continue;
        linha(s, QString("  <" + nomes[i] + '>'));
        // Written in pieces, as the rows are: a line built first is an allocation or more per column.
        for (const ColunaMemoria &c : t->Colunas) {
            s.parte(u"  <FIELD attrname=\"");
            s.parte(c.Nome);
            s.parte(u"\" fieldtype=\"");
            s.parte(tipoCampo(c.Tipo));
            if (c.Tipo == TipoColuna::Texto) {
                s.parte(u"\" WIDTH=\"");
                s.parte(QString::number(c.Tamanho));
                s.parte(u"\" />");
            } else {
                s.parte(u"\"/>");
            }
            s.fimLinha();
        }
        linha(s, QString("</" + nomes[i] + '>'));
    }
    linha(s, u" </FIELDS>");
    linha(s, u"  <PARAMS CHANGE_LOG=\"1 0 4\"/>");
    linha(s, u"</METADATA><ROWDATA>");
    if (prontas) {
        // The rows written beforehand are most of the packet: room for them
        // at once, or the megabytes written so far are copied at each doubling.
        qsizetype tamanho = 0;
        for (int i = 0; i < n; ++i)
            if (const TMemTable *t = datasets[i]; t && t->Aberta && !t->Colunas.isEmpty())
                if (const QByteArray *b = prontas->Linhas(*t)) tamanho += b->size() + 2 * nomes[i].size() + 16;
        s.reserva(tamanho + 64);
    }
    for (int i = 0; i < n; ++i) {
        const TMemTable *t = datasets[i];
        if (!t || !t->Aberta) continue;
        linha(s, QString("   <" + nomes[i] + '>'));
        if (!t->Colunas.isEmpty()) s.linhasTabela(*t, prontas);   // a row needs at least its first column
        linha(s, QString("   </" + nomes[i] + '>'));
    }
    linha(s, u"</ROWDATA>");
    linha(s, u"</DATAPACKET>");
    return s;
}

} // namespace

struct TLinhasPacote::Escrita {
    TMemTable tabela;   // shares the rows given: they stay as they were while written
    std::unique_ptr<TTrabalhador> trabalhador;   // gone before the table: it waits for the writing
    std::future<QByteArray> futuro;
    std::optional<QByteArray> linhas;
};

TLinhasPacote::TLinhasPacote() = default;
TLinhasPacote::~TLinhasPacote() = default;   // each worker waits for its writing

void TLinhasPacote::Escreve(const TMemTable &t) {
    if (t.Colunas.isEmpty() || t.Linhas.isEmpty()) return;   // nothing worth a thread
    auto e = std::make_unique<Escrita>();
    e->tabela = t;
    try {
        e->trabalhador = std::make_unique<TTrabalhador>();
        e->futuro = e->trabalhador->Executa([&t = std::as_const(e->tabela)] {
            SaidaBytes s;
            s.linhasTabela(t);
            return s.fim();
        });
    } catch (const std::system_error &) {
        return;   // no thread to be had: the rows are written with the packet
    }
    m_escritas.push_back(std::move(e));
}

const QByteArray *TLinhasPacote::Linhas(const TMemTable &t) {
    // The same rows and columns, not equal ones: a table changed since
    // Escreve holds rows of its own, copied on its first change.
    for (const std::unique_ptr<Escrita> &e : m_escritas) {
        const TMemTable &w = e->tabela;
        if (w.Linhas.constData() != t.Linhas.constData() || w.Linhas.size() != t.Linhas.size() ||
            w.Colunas.constData() != t.Colunas.constData() || w.Colunas.size() != t.Colunas.size())
            continue;
        if (!e->linhas) e->linhas = e->futuro.get();
        return &*e->linhas;
    }
    return nullptr;
}

QStringList GeraPacote(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                       const QList<const TMemTable *> &datasets, const QStringList &nomes,
                       const TContextoEnvio &ctx) {
    return escrevePacote<SaidaLinhas>(tipo, cnpjCpf, senha, complementar, datasets, nomes, ctx).l;
}

QByteArray GeraPacoteRequisicao(const QString &tipo, const QString &cnpjCpf, const QString &senha, int complementar,
                                const QList<const TMemTable *> &datasets, const QStringList &nomes,
                                const TContextoEnvio &ctx, TLinhasPacote *prontas) {
    return escrevePacote<SaidaBytes>(tipo, cnpjCpf, senha, complementar, datasets, nomes, ctx, prontas).fim();
}
