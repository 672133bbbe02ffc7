/*
 * Check-digit and conversion routines for payment-slip digits. LinhaDigitavel and CodigoBarras
 * move the same digits between the 44-digit bar code and the 47-digit line, inserting or dropping
 * the three Modulo10 field digits. ConfereLinhaDigitavel converts a line back, checks the bar
 * code's Modulo11 digit and rebuilds the line to compare it. Bad input gives -1, empty text or
 * false, never an exception.
 */
#include "boleto.h"

namespace Boleto {

namespace {

bool soDigitos(QStringView s) {
    // Empty text is rejected, so the modulus routines return -1 rather than a digit computed from
    // nothing.
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The bar code without its check digit (position 5).
QString semDigitoGeral(const QString &codigo) { return codigo.left(4) + codigo.mid(5); }

} // namespace

int Modulo10(QStringView digitos) {
    if (!soDigitos(digitos)) return -1;
    int soma = 0, peso = 2;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        int p = (digitos[i].unicode() - '0') * peso;
        // A product above 9 counts as the sum of its digits: a digit 7 at weight 2 gives 14, which
        // counts as 5.
        soma += p > 9 ? p / 10 + p % 10 : p;
        peso = peso == 2 ? 1 : 2;
    }
    // The outer % 10 turns a sum that is already a multiple of ten into 0 rather than 10: a sum of
    // 30 gives 0, a sum of 27 gives 3.
    return (10 - soma % 10) % 10;
}

int Modulo11(QStringView digitos) {
    if (!soDigitos(digitos)) return -1;
    int soma = 0, peso = 2;
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        soma += (digitos[i].unicode() - '0') * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int dv = 11 - soma % 11;
    // The raw value lies between 1 and 11: a remainder of 1 gives 10 and a remainder of 0 gives
    // 11, and both become 1.
    return (dv == 0 || dv == 10 || dv == 11) ? 1 : dv;
}

QString LinhaDigitavel(const QString &codigoBarras) {
    if (codigoBarras.size() != TamanhoCodigoBarras || !soDigitos(codigoBarras)) return QString();
    // bank and currency, then the free field (positions 20 to 44) in three
    // checked pieces, the general digit, and due factor with the value.
    const QString livre = codigoBarras.mid(19);
    // c1 has 9 digits, c2 and c3 have 10 each; adding their three check digits, the general digit
    // and the 14 digits of due factor and value gives 10+11+11+1+14 = 47.
    const QString c1 = codigoBarras.left(4) + livre.left(5);
    const QString c2 = livre.mid(5, 10);
    const QString c3 = livre.mid(15, 10);
    return c1 + QString::number(Modulo10(c1)) + c2 + QString::number(Modulo10(c2)) + c3 +
           QString::number(Modulo10(c3)) + codigoBarras.mid(4, 1) + codigoBarras.mid(5, 14);
}

QString CodigoBarras(const QString &linhaDigitavel) {
    if (linhaDigitavel.size() != TamanhoLinhaDigitavel || !soDigitos(linhaDigitavel)) return QString();
    const QString &l = linhaDigitavel;
    // Positions in the line: 0-3 bank and currency, 4-8 free part 1, 9 its check digit, 10-19 part
    // 2, 20 its digit, 21-30 part 3, 31 its digit, 32 the general digit, 33-46 due factor and
    // value. The digits at 9, 20 and 31 are dropped.
    return l.left(4) + l.mid(32, 1) + l.mid(33, 14) + l.mid(4, 5) + l.mid(10, 10) + l.mid(21, 10);
}

bool ConfereCodigoBarras(const QString &codigoBarras) {
    if (codigoBarras.size() != TamanhoCodigoBarras || !soDigitos(codigoBarras)) return false;
    return Modulo11(semDigitoGeral(codigoBarras)) == codigoBarras.at(4).unicode() - '0';
}

bool ConfereLinhaDigitavel(const QString &linhaDigitavel) {
    const QString codigo = CodigoBarras(linhaDigitavel);
    // Rebuilding the line and comparing it is what catches a wrong field digit, because
    // CodigoBarras throws those digits away.
    return !codigo.isEmpty() && ConfereCodigoBarras(codigo) && LinhaDigitavel(codigo) == linhaDigitavel;
}

QString FormataLinhaDigitavel(const QString &l) {
    if (l.size() != TamanhoLinhaDigitavel || !soDigitos(l)) return l;
    const QString dois = QStringLiteral("  ");
    return l.left(5) + '.' + l.mid(5, 5) + dois + l.mid(10, 5) + '.' + l.mid(15, 6) + dois + l.mid(21, 5) + '.' +
           l.mid(26, 6) + dois + l.mid(32, 1) + dois + l.mid(33);
}

double LarguraI2de5Mm(const QString &digitos) {
    // An odd count is raised to even to account for the leading zero: 44 digits stay 44, 5 become
    // 6.
    const qsizetype n = digitos.size() + digitos.size() % 2;
    // Each digit takes 2 wide bars of 3 modules plus 3 narrow ones, 9 modules; start 4, stop 3+2.
    // For 44 digits: 44*9+4+5 = 405 modules, times 0.381 is about 154.3 mm.
    const double modulos = double(n) * (2 * RazaoLargaEstreita + 3) + 4 + RazaoLargaEstreita + 2;
    return modulos * LarguraEstreitaMm;
}

} // namespace Boleto
