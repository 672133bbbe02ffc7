/*
 * Filters digits out of text and validates CPF and CNPJ numbers. valida strips separators and
 * checks the length and that only digits remain. digito computes one mod-11 check digit from a
 * weight table. TestCPF and TestCGC compare the two computed digits with the last two typed ones.
 * A loose e-mail check and a leading-zero trim complete the file.
 */
#include "documento.h"

namespace doc {

QString SoNumero(const QString &texto) {
    QString r;
    for (QChar c : texto)
        if (c >= '0' && c <= '9') r += c;
    return r;
}

namespace {
// Removes the separators; kind 0 CNPJ (14), 1 CPF (11, not all equal digits).
bool valida(QString &t, int tipo) {
    t.remove('.').remove('-').remove('/').remove(' ');
    if (tipo == 0 && t.size() != 14) return false;
    if (tipo == 1) {
        if (t.size() != 11) return false;
        // A CPF made of one repeated digit, such as 11111111111, would pass the mod-11 test, so it
        // is refused here.
        if (t == QString(11, t.at(0)) && t.at(0).isDigit()) return false;
    }
    for (QChar c : t)
        if (c < '0' || c > '9') return false;
    return true;
}
int digito(const QString &t, const int *pesos, int n) {
    int soma = 0;
    for (int i = 0; i < n; ++i) soma += (t.at(i).unicode() - '0') * pesos[i];
    // A remainder of 0 or 1 gives 11 or 10, and both become 0: a sum of 100 leaves remainder 1, so
    // 11 - 1 = 10, which gives digit 0.
    const int d = 11 - soma % 11;
    return d >= 10 ? 0 : d;
}
} // namespace

bool TestCPF(const QString &texto) {
    QString t = texto;
    if (!valida(t, 1)) return false;
    const int p1[] = {10, 9, 8, 7, 6, 5, 4, 3, 2};
    const int p2[] = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
    return digito(t, p1, 9) == t.at(9).unicode() - '0' && digito(t, p2, 10) == t.at(10).unicode() - '0';
}

bool TestCGC(const QString &texto) {
    QString t = texto;
    if (!valida(t, 0)) return false;
    const int p1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    const int p2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    return digito(t, p1, 12) == t.at(12).unicode() - '0' && digito(t, p2, 13) == t.at(13).unicode() - '0';
}

bool ConsistenciaEmail(const QString &texto) {
    const int a = texto.indexOf('@');
    return a >= 0 && texto.indexOf('.', a + 1) > a;
}

QString RetiraZerosEsquerda(const QString &digitos) {
    int i = 0;
    while (i < digitos.size() - 1 && digitos.at(i) == '0') ++i;
    return digitos.mid(i);
}

} // namespace doc
