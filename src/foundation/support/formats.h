#pragma once
#include "excecao.h"
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

// A text that is not a number or a date of the process formats.
class EConvertError : public Exception {
public:
    explicit EConvertError(const QString &m) : Exception(m, QStringLiteral("EConvertError")) {}
};

// The process formats, fixed whatever the desktop's locale: dates dd/MM/yyyy,
// time hh:mm:ss, decimal ',', thousands '.', Portuguese month and day names.
// Nothing else formats numbers or dates for the user.
namespace Formats {

inline constexpr QChar DecimalSeparator = QLatin1Char(',');
inline constexpr QChar ThousandSeparator = QLatin1Char('.');
inline constexpr QChar DateSeparator = QLatin1Char('/');
inline constexpr QChar TimeSeparator = QLatin1Char(':');
inline const QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
inline const QString LongTimeFormat = QStringLiteral("hh:mm:ss");

// Index 1..12 (months) and 1..7 (days, Sunday first); 0 and out of range give "".
QString ShortMonthName(int m);
QString LongMonthName(int m);
QString ShortDayName(int d);
QString LongDayName(int d);

// Edit masks (body;save literals;blank character).
inline const QString MascaraCNPJ = QStringLiteral("00\\.000\\.000\\/0000-00;0;_");
inline const QString MascaraCPF = QStringLiteral("000\\.000\\.000\\-00;0;_");
inline const QString MascaraCEP = QStringLiteral("00000-000;0;_");
inline const QString MascaraFone = QStringLiteral("(999) #999-9999;0;_");
// A phone's digits as shown: "(41) 3333-4444", "(41) 99999-4444", and with
// the trunk zero "(041) 3333-4444", "(041) 99999-4444"; other lengths as given.
QString FormataFone(const QString &digitos);
// The document windows' CNPJ/CPF boxes (the boxes hold the digits alone).
inline const QString MascaraEditCNPJ = QStringLiteral("##.###.###/####-##;0;");
inline const QString MascaraEditCPF = QStringLiteral("###.###.###-##;0;");

// Person type of a CNPJ/CPF box. It is not stored: it follows from the
// document number's length (trimmed). More than 11 characters is a CNPJ, 9 a
// foreign company number where the box offers that type, any other length a
// CPF, so that a number is never laid into a mask shorter than itself.
enum class TTipoPessoa { Juridica, Fisica, Exterior };
TTipoPessoa TipoPessoaPorNumero(const QString &numero, bool aceitaExterior = true);

// ---- numbers ----
// Number mask: up to three sections "positive;negative;zero". '0' digit,
// '#' optional digit, '.' decimal point, ',' anywhere in the integer part
// turns on grouping, '...' and "..." literals, other characters literal.
// Rounds half away from zero on the value's shortest decimal form.
QString FormatFloat(const QString &mask, double value);
// The mask every amount shown to the user goes through.
inline const QString MascaraValor = QStringLiteral("#,##0.00");
// Shortest text that reads back as the same double (15 significant digits at most).
QString FloatToStr(double value);
QString IntToStr(qint64 value);

// Strict readers: blanks around, a sign, digits, one ',' and an exponent; no
// thousands separator, no '.'. Throw EConvertError with a Portuguese message.
double StrToFloat(const QString &text);
bool TryStrToFloat(const QString &text, double &value);
double StrToFloatDef(const QString &text, double def);
qint64 StrToInt64(const QString &text);
int StrToInt(const QString &text);
bool TryStrToInt(const QString &text, int &value);
int StrToIntDef(const QString &text, int def);

// ---- rounding (never by printing a double) ----
// value × 10^decimals rounded half away from zero, as an integer. Throws
// EConvertError when it does not fit in 64 bits.
qint64 ArredondaEscalado(double value, int decimals);
// The double nearest to units / 10^decimals.
double DeEscalado(qint64 units, int decimals);
// value rounded to decimals (0..15) half away from zero.
double ArredondaDecimal(double value, int decimals);

// ---- money: integer cents ----
// Two rules turn a double into cents, both rounding halves away from zero on
// decimal digits:
// - ParaCentavos rounds the digits the value prints with (its shortest
//   form), as every amount and the general rounding do: 1.005 gives 101.
// - ParaCentavosEstendido rounds the magnitude written with 18 significant
//   digits, the extended precision the note-item boxes keep: the double
//   1.005 is 1.00499999999999989..., so it gives 100. A non-finite value
//   gives 0 and one beyond 64 bits the nearest limit.
inline qint64 ParaCentavos(double value) { return ArredondaEscalado(value, 2); }
qint64 ParaCentavosEstendido(double value);
inline double DeCentavos(qint64 cents) { return DeEscalado(cents, 2); }
// An amount as the user types it: a sign, digits with '.' between groups of
// three ("1.234,56") or without ("1234,56", "1234"), one ',' and decimals;
// more decimals than two round half away from zero on their digits. False
// when the text is not an amount (cents untouched).
bool LeCentavos(const QString &text, qint64 &cents);
// Cents in the "#,##0.00" form.
QString FormataCentavos(qint64 cents);

// ---- numbers read from outside ----
// One rule for every number a file, a reply or a parameter brings in
// (receipt files, the city hall's replies, import files, report
// parameters): it is finite and fits an amount column, that is below
// 10^15 in magnitude, the 15 integer digits LeCentavos reads, whose cents
// the 64-bit rounding holds.
inline constexpr double LimiteValorExterno = 1e15;
bool ValorExternoValido(double value);
// value when ValorExternoValido, else EConvertError naming text as
// StrToFloat does ("'…' não é um valor numérico válido.").
double ExigeValorExterno(double value, const QString &text);
// ---- dates ----
// Date-time mask: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (m right after an
// h is minutes), yy yyyy, h hh, n nn, s ss, z zzz, t tt, c, am/pm a/p,
// '/' and ':' as the process separators, quoted literals.
QString FormatDateTime(const QString &mask, const QDateTime &dt);
QString DateToStr(const QDate &d);
QString TimeToStr(const QTime &t);
// Date and time; only the date when the time is midnight.
QString DateTimeToStr(const QDateTime &dt);

// Strict readers: day/month/year (2-digit years in a 50-year window around
// today), hour:minute[:second]. Throw EConvertError on anything else.
QDate StrToDate(const QString &text);
bool TryStrToDate(const QString &text, QDate &value);
QTime StrToTime(const QString &text);
QDateTime StrToDateTime(const QString &text);
bool TryStrToDateTime(const QString &text, QDateTime &value);

// ---- edit masks ----
// Lays the text into an edit mask the way a masked edit shows it: with save
// literals 0 each input position takes the next character of the text; with
// 1 the text already carries the literals. Missing characters show the
// blank character.
QString FormatMaskText(const QString &editMask, const QString &text);

// ---- environment ----
// The warning for a desktop whose number separators differ from the process
// formats; empty when they agree.
QString AvisoSeparadoresSistema(const QLocale &sistema);
// Fixes the process formats (Qt's default locale becomes pt_BR, whose
// formats are these) and warns through prompt() when the desktop differs.
void InicializaAmbiente();

} // namespace Formats
