/*
 * Splits a city hall reply into lines, takes values out of it, and reshapes number text. A value
 * is read either from between quotes or from the line after a tag line. None of these functions
 * keeps state. Run in turn, TrocaVirgulaPorPonto and then ApenasVirgulaDaCentena turn "1.234,56"
 * into "1.234.56" and then into "1234.56".
 */
#include "regrasretorno.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/textcodec.h"

namespace retorno {

QStringList linhas(const QString &texto) {
    QStringList out;
    int inicio = 0;
    const int n = texto.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (c == '\r' || c == '\n') {
            out << texto.mid(inicio, i - inicio);
            // A CR followed by an LF ends a single line, so "a\r\nb" gives "a" and "b", with no
            // empty line between them.
            if (c == '\r' && i + 1 < n && texto[i + 1] == '\n') ++i;
            inicio = i + 1;
        }
    }
    // Text that ends with a line end adds no empty last line: "a\n" gives only "a".
    if (inicio < n) out << texto.mid(inicio);
    return out;
}

QStringList linhasDe(const QByteArray &bytes) { return linhas(fromWin1252(bytes)); }

QString pegaApenasoValor(const QString &linha) {
    const int p1 = linha.indexOf('"');
    if (p1 < 0) return QString();
    const int p2 = linha.indexOf('"', p1 + 1);
    if (p2 < 0) return linha.mid(p1 + 1);
    return linha.mid(p1 + 1, p2 - p1 - 1);
}

QString ConsultaValoresLinhas(const QStringList &ls, const QString &nome) {
    const QString tag = '<' + nome.toUpper() + '>';
    // The first pass finds a case-insensitive match. The second goes on from there to a line
    // exactly equal to the uppercase tag, so with "<protocolo>" and then "<PROTOCOLO>" the value
    // comes from the line after the second.
    int i = 0;
    while (i < ls.size() && ls[i].compare(tag, Qt::CaseInsensitive) != 0) ++i;
    while (i < ls.size() && ls[i] != tag) ++i;
    if (i + 1 >= ls.size()) return QString();
    return pegaApenasoValor(ls[i + 1]);
}

QVariant ConsultaValor(const QStringList &ls, const QString &nome) {
    QVariant v;
    ::ConsultaValor(ls, nome, v);
    return v;
}

// Only the first character is checked, so "7a" counts as a digit.
bool IsDigit(const QString &t) { return !t.isEmpty() && t[0] >= '0' && t[0] <= '9'; }

QString SoNumero(const QString &t) { return ::SoNumero(t); }

QString TrocaVirgulaPorPonto(const QString &t) {
    const int n = t.trimmed().size();
    QString out = t;
    // Only positions within the trimmed length are changed.
    for (int i = 0; i < n && i < out.size(); ++i)
        if (out[i] == ',') out[i] = '.';
    return out;
}

QString ApenasVirgulaDaCentena(const QString &t) {
    const int n = t.trimmed().size();
    int k = 0;
    for (int i = 0; i < n && i < t.size(); ++i)
        if (t[i] == '.') ++k;
    if (k <= 1) return t;
    QString out;
    int tirar = k - 1;
    for (const QChar c : t) {
        if (c == '.' && tirar > 0) { --tirar; continue; }
        out += c;
    }
    return out;
}

QString trimRight(const QString &s) {
    int n = s.size();
    while (n > 0 && s[n - 1].unicode() <= ' ') --n;
    return s.left(n);
}

} // namespace retorno
