#include "textcodec.h"
#include <QStringDecoder>
#include <algorithm>
#include <array>

namespace {

// Byte of every UTF-16 unit that Windows-1252 holds, -1 for the rest. Built
// from the decoder so both directions agree.
const std::array<qint16, 0x10000> &tabelaWin1252() {
    static const std::array<qint16, 0x10000> tabela = [] {
        std::array<qint16, 0x10000> t;
        t.fill(-1);
        for (int b = 0; b < 256; ++b) {
            const QString s = fromWin1252(QByteArray(1, char(b)));
            if (s.size() == 1 && s[0] != QChar::ReplacementCharacter) t[s[0].unicode()] = qint16(b);
        }
        return t;
    }();
    return tabela;
}

} // namespace

// The library encoder writes 0x1A for a character it cannot map, a control
// byte that XML forbids; "?" is what the city hall and a reader expect.
char *escreveWin1252(char *p, QStringView s) {
    const char16_t *u = s.utf16();
    const qsizetype n = s.size();
    const std::array<qint16, 0x10000> *t = nullptr;   // built only when text leaves ASCII
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        if (!t) t = &tabelaWin1252();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) ++i;   // one "?" per character
        const qint16 b = (*t)[c];
        *p++ = b < 0 ? '?' : char(b);
    }
    return p;
}

void appendWin1252(QByteArray &out, QStringView s) {
    const qsizetype inicio = out.size();
    out.resize(inicio + s.size());
    out.truncate(escreveWin1252(out.data() + inicio, s) - out.constData());
}

QByteArray toWin1252(const QString &s) {
    QByteArray out(0, Qt::Uninitialized);
    out.reserve(s.size());
    appendWin1252(out, s);
    return out;
}

QString fromWin1252(const QByteArray &b) {
    QStringDecoder dec("windows-1252", QStringConverter::Flag::Stateless);
    return dec.decode(b);
}

bool representavelWin1252(const QString &s) {
    const auto &t = tabelaWin1252();
    for (const QChar c : s)
        if (t[c.unicode()] < 0) return false;
    return true;
}

QString decodeImportText(const QByteArray &b) {
    QByteArray body = b;
    if (body.startsWith("\xEF\xBB\xBF")) body = body.mid(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString s = utf8.decode(body);
    if (!utf8.hasError()) return s;
    return fromWin1252(body);
}

namespace {
// Length of the character at i (2 for a whole surrogate pair), 0 when the
// rule refuses it.
int tamanhoPermitido(QStringView s, qsizetype i) {
    const char16_t c = s[i].unicode();
    if (c >= 0x20 && c < 0x7F) return 1;   // the usual case, first
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) return 2;
    return CaractereProibido(c) ? 0 : 1;
}
bool quebra(char16_t c) { return c == '\t' || c == '\n' || c == '\r'; }
// Vertical tab (a pasted line break), form feed, the field separators and NEL.
bool separador(char16_t c) { return c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1F) || c == 0x85; }
} // namespace

qsizetype PrimeiroCaractereProibido(QStringView s) {
    for (qsizetype i = 0; i < s.size();) {
        const int n = tamanhoPermitido(s, i);
        if (n == 0) return i;
        i += n;
    }
    return -1;
}

QString TextoGravavel(const QString &s, TQuebrasTexto quebras) {
    const bool umaLinha = quebras == TQuebrasTexto::Espaco;
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const int n = tamanhoPermitido(s, i);
        if (n == 0 || (umaLinha && quebra(s[i].unicode()))) break;
        i += n - 1;
    }
    if (i == s.size()) return s;   // nothing to change: no copy
    QString r = s.left(i);
    r.reserve(s.size());
    while (i < s.size()) {
        const char16_t c = s[i].unicode();
        if (umaLinha && quebra(c)) {
            r += QLatin1Char(' ');
            i += (c == '\r' && i + 1 < s.size() && s[i + 1] == QLatin1Char('\n')) ? 2 : 1;
            continue;
        }
        const int n = tamanhoPermitido(s, i);
        if (n > 0) r += QStringView(s).mid(i, n);
        // A line, page or field separator stood between two words: a space
        // keeps them apart. Other codes are noise inside a word.
        else if (separador(c) && !r.isEmpty() && !r.back().isSpace() && i + 1 < s.size() && !s[i + 1].isSpace())
            r += QLatin1Char(' ');
        i += std::max(n, 1);
    }
    return r;
}
