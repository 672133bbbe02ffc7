#pragma once
#include <QString>
#include <QStringView>

// A bank payment slip's digits: the 44-digit bar code and the 47-digit
// typeable line that carries the same data with its check digits. The slip
// prints both as the slip row gives them; these routines check and convert
// them and give the Interleaved 2 of 5 bars.
namespace Boleto {

inline constexpr int TamanhoCodigoBarras = 44;
inline constexpr int TamanhoLinhaDigitavel = 47;

// Check digit of a field of the typeable line: digits weighted 2, 1, 2, ...
// from the right, a product above 9 counts as the sum of its digits; the
// digit is what takes the sum to the next multiple of ten. -1 when the text
// is empty or holds anything but digits.
int Modulo10(QStringView digitos);
// The bar code's general check digit: digits weighted 2 to 9 from the right,
// repeating; 11 minus the remainder by 11, and 1 where that gives 0, 10 or 11.
// -1 when the text is empty or holds anything but digits.
int Modulo11(QStringView digitos);

// The typeable line (47 digits) of a bar code (44 digits); empty when the
// bar code is not 44 digits.
QString LinhaDigitavel(const QString &codigoBarras);
// The bar code (44 digits) a typeable line (47 digits) stands for; empty
// when the line is not 47 digits.
QString CodigoBarras(const QString &linhaDigitavel);

// True when the bar code is 44 digits and its fifth digit is its check digit.
bool ConfereCodigoBarras(const QString &codigoBarras);
// True when the line is 47 digits, its three field digits are right and the
// bar code it stands for checks.
bool ConfereLinhaDigitavel(const QString &linhaDigitavel);

// The line as the slip shows it: 00000.00000  00000.000000  00000.000000  0
// 00000000000000 (two blanks between groups). Anything but 47 digits is
// shown as it is.
QString FormataLinhaDigitavel(const QString &linhaDigitavel);

// Sizes of the printed bar code, in millimetres.
inline constexpr double LarguraEstreitaMm = 0.381;
inline constexpr double RazaoLargaEstreita = 3.0;
inline constexpr double AlturaCodigoMm = 11.906;
// The width of the digits' Interleaved 2 of 5 symbol with narrow bars of
// LarguraEstreitaMm: a digit takes two wide and three narrow elements, the
// start four narrow, the stop a wide and two narrow (an odd count gets a
// leading zero).
double LarguraI2de5Mm(const QString &digitos);

} // namespace Boleto
