/*
 * Checks the Formats routines that write and read numbers, money, dates, edit masks and phone
 * numbers the Brazilian way, with a comma for decimals and a dot for thousands. Most tests are
 * tables of cases, each fed through one routine and compared with the expected text or value, with
 * the case named when it fails. The rounding tests pin where the general cent rule and the
 * extended rule part, and how each treats values out of range. The locale test changes the
 * process-wide default QLocale and restores it at its end.
 */
#include <gtest/gtest.h>
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include <limits>

// Lets googletest show a QString that fails a comparison as quoted text instead of its default
// dump.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace Formats;

namespace {

TEST(Formats, NumberMasks) {
    // In a mask, '.' marks the decimal point and ',' asks for thousands grouping, while the output
    // uses ',' and '.'. '0' forces a digit, '#' prints one only when significant, quoted text is
    // copied, and ';' splits the positive, negative and zero sections. So 999.995 rounds to
    // 1000,00 and then gains its grouping dot, -0.004 rounds to zero and loses its sign, and 0.001
    // rounds to zero and takes the 'zero' section.
    const struct { const char *mask; double v; const char *out; } casos[] = {
        {"#,##0.00", 1234.5, "1.234,50"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -0.004, "0,00"},          // rounds to zero: no minus sign
        {"#,##0.00", -1234.5, "-1.234,50"},
        {"#,##0.00", 2.345, "2,35"},           // half away from zero on the decimal form
        {"#,##0.00", -2.345, "-2,35"},
        {"#,##0.00", 1.005, "1,01"},
        {"#,##0.00", 999.995, "1.000,00"},
        {"0.00 %", 12.345, "12,35 %"},
        {"0.00", 5, "5,00"},
        {"#.##", 5, "5"},
        {"#.##", 0, ""},
        {"#.00", 0.5, ",50"},
        {"#.", 2.5, "3"},
        {"#,#00", 5, "05"},
        {"#,#00", 1000, "1.000"},
        {"#,##0", 999999, "999.999"},
        {"00", 7, "07"},
        {"0", 123456, "123456"},
        {"#0.00#############", 1234.5, "1234,50"},
        {"#0.00#############", 0.125, "0,125"},
        {"$#,0.00;($#,0.00)", 1234.5, "$1.234,50"},
        {"$#,0.00;($#,0.00)", -1234.5, "($1.234,50)"},
        {"0.00;-0.00;'zero'", 0, "zero"},
        {"0.00;-0.00;'zero'", 0.001, "zero"},
        {"'R$ '#,##0.00", 10, "R$ 10,00"},
        {"0.0", 0.05, "0,1"},
        {"0.0", -0.05, "-0,1"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.v), QString::fromUtf8(c.out)) << c.mask << " " << c.v;
}

TEST(Formats, FloatToStrIsShortestWithComma) {
    // Gives the shortest text at 15 significant digits, so 0.1 + 0.2 shows as 0,3. Very large and
    // very small values switch to an exponent written as E20 or E-5, with no plus sign or leading
    // zeros.
    EXPECT_EQ(FloatToStr(0), "0");
    EXPECT_EQ(FloatToStr(1234.5), "1234,5");
    EXPECT_EQ(FloatToStr(-0.1), "-0,1");
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0,3");   // 15 significant digits
    EXPECT_EQ(FloatToStr(1e20), "1E20");
    EXPECT_EQ(FloatToStr(1.5e-5), "1,5E-5");
}

TEST(Formats, StrictNumberReaders) {
    // The comma is the only decimal separator, so dots, thousands groups, a second comma, trailing
    // letters and a space between sign and digits are refused. Blanks around the number, a leading
    // '+', a missing integer or fraction part and an exponent are accepted.
    const struct { const char *t; bool ok; double v; } casos[] = {
        {"1234,5", true, 1234.5}, {" -0,25 ", true, -0.25}, {"+3", true, 3}, {",5", true, 0.5},
        {"5,", true, 5}, {"1,5E3", true, 1500}, {"1.234,5", false, 0}, {"1.5", false, 0},
        {"", false, 0}, {",", false, 0}, {"abc", false, 0}, {"1,2,3", false, 0}, {"12a", false, 0},
        {"- 1", false, 0},
    };
    for (const auto &c : casos) {
        // Preset so a refusal can be told apart. The value is checked only on success.
        double v = -99;
        EXPECT_EQ(TryStrToFloat(c.t, v), c.ok) << c.t;
        if (c.ok) { EXPECT_DOUBLE_EQ(v, c.v) << c.t; }
    }
    // The rejected text is quoted in the EConvertError message.
    try {
        StrToFloat("1.5");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'1.5' não é um valor numérico válido."));
    }
    EXPECT_EQ(StrToFloatDef("x", 7.5), 7.5);
    EXPECT_EQ(StrToInt(" -42 "), -42);
    EXPECT_THROW(StrToInt("4,2"), EConvertError);
    // An eleven-digit integer does not fit and is refused.
    EXPECT_THROW(StrToInt("99999999999"), EConvertError);
    EXPECT_EQ(StrToIntDef("", 3), 3);
}

TEST(Formats, RoundingInIntegerUnits) {
    // ParaCentavos rounds half away from zero on the decimal form: 1.005 gives 101 even though the
    // double lies just below it. ArredondaEscalado does the same at any number of places, so
    // 0.00005 at four places gives 1. It throws when the scaled value cannot be held, as with
    // 1e30.
    EXPECT_EQ(ParaCentavos(2.345), 235);
    EXPECT_EQ(ParaCentavos(-2.345), -235);
    EXPECT_EQ(ParaCentavos(1.005), 101);
    EXPECT_EQ(ParaCentavos(0.125), 13);
    EXPECT_EQ(ParaCentavos(-0.004), 0);
    EXPECT_EQ(ParaCentavos(1e9 + 0.015), 100000000002);
    EXPECT_EQ(ArredondaEscalado(2.5, 0), 3);
    EXPECT_EQ(ArredondaEscalado(-2.5, 0), -3);
    EXPECT_EQ(ArredondaEscalado(0.000049, 4), 0);
    EXPECT_EQ(ArredondaEscalado(0.00005, 4), 1);
    EXPECT_THROW(ArredondaEscalado(1e30, 2), EConvertError);
    // These return doubles and are compared exactly: 235 cents gives 2.35, and 0.1 + 0.2 rounded
    // to two places gives 0.3.
    EXPECT_EQ(DeCentavos(235), 2.35);
    EXPECT_EQ(DeCentavos(-5), -0.05);
    EXPECT_EQ(ArredondaDecimal(2.345, 2), 2.35);
    EXPECT_EQ(ArredondaDecimal(0.1 + 0.2, 2), 0.3);
}

// The general rule rounds the digits a value prints with; the note-item rule
// rounds its 18-significant-digit form. They part where the double lies just
// below a half cent.
TEST(Formats, TwoCentsRulesEachRoundHalvesAwayFromZero) {
    // geral is the expected ParaCentavos result and estendido the expected ParaCentavosEstendido
    // one.
    struct Caso { double valor; qint64 geral, estendido; };
    const Caso casos[] = {
        {1.005, 101, 100},          {-1.005, -101, -100},     {2.675, 268, 267},
        {12.345, 1235, 1235},       {0.125, 13, 13},          {-0.125, -13, -13},
        {1e-9, 0, 0},               {98765432.1, 9876543210, 9876543210},
        {0.1 + 0.2, 30, 30},        {0.0, 0, 0},
        // Written with 18 digits these lie below the half cent (0,154999999999999999);
        // 17 digits would already show the half (0,155) and round up.
        {0.155, 16, 15},            {0.185, 19, 18},          {0.215, 22, 21},
        {0.245, 25, 24},            {0.435, 44, 43},          {-0.435, -44, -43},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(ParaCentavos(c.valor), c.geral);
        EXPECT_EQ(ParaCentavosEstendido(c.valor), c.estendido);
    }
    // Out of range: the general rule refuses, the box rule keeps the limit.
    EXPECT_THROW(ParaCentavos(1e30), EConvertError);
    // Unlike ParaCentavos, the extended rule saturates at the qint64 limits and turns NaN into 0.
    EXPECT_EQ(ParaCentavosEstendido(1e30), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ParaCentavosEstendido(-1e30), std::numeric_limits<qint64>::min());
    EXPECT_EQ(ParaCentavosEstendido(std::numeric_limits<double>::quiet_NaN()), 0);
}

// The one rule for numbers from outside: finite and within an amount column.
TEST(Formats, NumbersFromOutsideAreFiniteAndFitAnAmount) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Caso { double valor; bool valido; };
    // The bound is an absolute value below 1e15: 999999999999999.5 passes, while 1e15 itself, the
    // infinities and NaN fail.
    const Caso casos[] = {
        {0.0, true},   {-1234.56, true},           {999999999999999.5, true}, {-999999999999999.5, true},
        {1e15, false}, {-1e15, false},             {1e300, false},            {inf, false},
        {-inf, false}, {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(ValorExternoValido(c.valor), c.valido);
        // A valid value comes back unchanged. Otherwise EConvertError is thrown, quoting the
        // second argument, as the "inf" case below shows.
        if (c.valido) EXPECT_EQ(ExigeValorExterno(c.valor, "x"), c.valor);
        else EXPECT_THROW(ExigeValorExterno(c.valor, "x"), EConvertError);
    }
    try {
        ExigeValorExterno(inf, "inf");
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'inf' não é um valor numérico válido."));
    }
}

TEST(Formats, MoneyTextReadsAsTheUserSeesIt) {
    // Dots are accepted only as thousands separators: groups of exactly three after a first group
    // of one to three digits, so "1234.567" and "12.34" fail. Extra decimals round half away from
    // zero on the text itself, so "2,675" gives 268 and "0,0049" gives 0. Exponents and 16-digit
    // amounts are refused.
    struct Caso { const char *texto; bool ok; qint64 centavos; };
    const Caso casos[] = {
        {"1.234,56", true, 123456}, {"1234,56", true, 123456}, {"1234", true, 123400},
        {"-1,5", true, -150},       {"1.234.567,89", true, 123456789}, {" 12 ", true, 1200},
        {"0", true, 0},             {",5", true, 50},          {"0,005", true, 1},
        {"-0,005", true, -1},       {"0,0049", true, 0},       {"2,675", true, 268},
        {"12.34", false, 0},        {"1.23,00", false, 0},     {"1234.567", false, 0},
        {".123", false, 0},         {"1.", false, 0},          {"1,2,3", false, 0},
        {"--1", false, 0},          {"1e3", false, 0},         {"", false, 0},
        {"-", false, 0},            {",", false, 0},           {"abc", false, 0},
        {"1234567890123456", false, 0},
    };
    for (const Caso &c : casos) {
        qint64 v = -999;
        // On a refusal v must still be -999: the reader writes its output only on success.
        EXPECT_EQ(LeCentavos(QString::fromUtf8(c.texto), v), c.ok) << c.texto;
        EXPECT_EQ(v, c.ok ? c.centavos : -999) << c.texto;
    }
    qint64 v = 0;
    // Only ASCII digits count.
    EXPECT_FALSE(LeCentavos(QString::fromUtf8("\u0661\u0662"), v));   // digits of another script
    EXPECT_EQ(FormataCentavos(123456789), "1.234.567,89");
    EXPECT_EQ(FormataCentavos(-5), "-0,05");
    // What is shown reads back as the same amount.
    for (qint64 c : {0LL, 7LL, -123456LL, 99999999999999LL}) {
        ASSERT_TRUE(LeCentavos(FormataCentavos(c), v)) << c;
        EXPECT_EQ(v, c);
    }
}

TEST(Formats, PersonTypeFollowsTheNumbersLength) {
    using T = TTipoPessoa;
    struct Caso { const char *numero; T tipo, semExterior; };
    // The type follows the length after trimming. Nine characters is a foreign number, or a person
    // when the second argument is false. Twelve or more is a company. Any shorter count, 0, 10 and
    // 11 included, is a person.
    const Caso casos[] = {
        {"52998224725", T::Fisica, T::Fisica},             // CPF
        {"11222333000181", T::Juridica, T::Juridica},      // CNPJ
        {"123456789", T::Exterior, T::Fisica},             // foreign company number
        {" 123456789 ", T::Exterior, T::Fisica},
        {"1234567890", T::Fisica, T::Fisica},              // a CPF being typed
        {"112223330001", T::Juridica, T::Juridica},        // a CNPJ being typed
        {"12345678", T::Fisica, T::Fisica},
        {"", T::Fisica, T::Fisica},
        {"123456789012345", T::Juridica, T::Juridica},
    };
    for (const Caso &c : casos) {
        EXPECT_EQ(TipoPessoaPorNumero(c.numero), c.tipo) << c.numero;
        EXPECT_EQ(TipoPessoaPorNumero(c.numero, false), c.semExterior) << c.numero;
    }
}

TEST(Formats, DateTimeMasks) {
    // The 45 ms make ZZZ print 045, and hour 14 prints as 02 under am/pm.
    const QDateTime dt(QDate(2024, 3, 5), QTime(14, 7, 9, 45));   // a Tuesday
    // mm or MM right after an hour field means minutes, and month otherwise. n is minutes and ZZZ
    // milliseconds. "sss" reads as ss then s, giving 09 then 9. Day and month names are
    // Portuguese, and c and "ddddd t" give the short date with the time.
    const struct { const char *mask; const char *out; } casos[] = {
        {"dd/mm/yyyy", "05/03/2024"},
        {"d/m/yy", "5/3/24"},
        {"hh:mm:ss", "14:07:09"},
        {"h:n:s", "14:7:9"},
        {"YYMMDDHHMMSSZZZ", "240305140709045"},
        {"DD/MM/YYYY hh:mm:sss", "05/03/2024 14:07:099"},
        {"ddd dddd", "Ter Terça"},
        {"mmm mmmm", "Mar Março"},
        {"dd 'de' mmmm 'de' yyyy", "05 de Março de 2024"},
        {"hh:mm am/pm", "02:07 pm"},
        {"c", "05/03/2024 14:07:09"},
        {"ddddd t", "05/03/2024 14:07:09"},
    };
    for (const auto &c : casos) EXPECT_EQ(FormatDateTime(c.mask, dt), QString::fromUtf8(c.out)) << c.mask;
    // At midnight the time part is left out.
    EXPECT_EQ(DateTimeToStr(QDateTime(QDate(2024, 12, 31), QTime(0, 0))), "31/12/2024");
    EXPECT_EQ(TimeToStr(QTime(8, 0, 1)), "08:00:01");
    EXPECT_EQ(LongMonthName(3), QString::fromUtf8("Março"));
    // Day names count Sunday as 1, so 7 is Saturday. Month 13 has no name.
    EXPECT_EQ(LongDayName(7), QString::fromUtf8("Sábado"));
    EXPECT_EQ(ShortMonthName(13), "");
}

TEST(Formats, StrictDateReaders) {
    // Dates are read as day/month/year with slashes, one- or two-digit day and month, and blanks
    // around.
    EXPECT_EQ(StrToDate("05/03/2024"), QDate(2024, 3, 5));
    EXPECT_EQ(StrToDate(" 5/3/2024 "), QDate(2024, 3, 5));
    EXPECT_EQ(StrToDate("29/02/2024"), QDate(2024, 2, 29));
    const int ano = QDate::currentDate().year();
    // The current year's last two digits read back as the current year.
    EXPECT_EQ(StrToDate(QString("01/01/%1").arg(ano % 100, 2, 10, QChar('0'))).year(), ano);
    // Refused here: 29 February in a year that is not a leap year, other separators or orders, a
    // missing part, a five-digit year, day 32 and trailing text.
    for (const char *ruim : {"29/02/2023", "2024-03-05", "03/2024", "32/01/2024", "05/03/20245", "", "5.3.2024", "05/03/2024x"}) {
        QDate d;
        EXPECT_FALSE(TryStrToDate(ruim, d)) << ruim;
    }
    try {
        StrToDate("31/02/2024");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'31/02/2024' não é uma data válida."));
    }
    // StrToTime accepts a one-digit hour and rejects hour 25. StrToDateTime reads a date alone as
    // midnight but throws on a time part it cannot read.
    EXPECT_EQ(StrToTime("8:05"), QTime(8, 5));
    EXPECT_THROW(StrToTime("25:00"), EConvertError);
    EXPECT_EQ(StrToDateTime("05/03/2024 14:07:09"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    EXPECT_EQ(StrToDateTime("05/03/2024"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_THROW(StrToDateTime("05/03/2024 14h"), EConvertError);
}

TEST(Formats, EditMasks) {
    // A mask is "pattern;keep;blank": '0' is a digit, 'L' a letter, '>' upper case, other
    // characters are literals, and the blank fills positions the text does not reach. With keep 0
    // the text holds only the typed characters, so "1230" becomes "12:30". With keep 1 the text
    // already has the literals, so "12:3" becomes "12:3_".
    const struct { QString mask; const char *text, *out; } casos[] = {
        {MascaraCNPJ, "11222333000181", "11.222.333/0001-81"},
        {MascaraCPF, "12345678909", "123.456.789-09"},
        {MascaraCEP, "12345678", "12345-678"},
        {MascaraCEP, "123", "123__-___"},
        {MascaraFone, "01234567890", "(012) 3456-7890"},
        {MascaraEditCPF, "123", "123.___.___-__"},
        {"!>LL-000;0;*", "ab12", "AB-12*"},
        {"00/00/0000;1;_", "05/03/2024", "05/03/2024"},
        {"00:00;0;_", "1230", "12:30"}, {"00:00;1;_", "12:3", "12:3_"},
    };
    for (const auto &c : casos) EXPECT_EQ(FormatMaskText(c.mask, c.text), QString::fromUtf8(c.out)) << c.mask.toStdString();
}

TEST(Formats, EnvironmentWarningOnlyWhenSeparatorsDiffer) {
    // The Brazilian locale already uses ',' and '.', so there is no warning. The US locale gets
    // one line for each separator that differs, each ending in CRLF.
    EXPECT_EQ(AvisoSeparadoresSistema(QLocale(QLocale::Portuguese, QLocale::Brazil)), "");
    const QString aviso = AvisoSeparadoresSistema(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(aviso.startsWith(QString::fromUtf8("Formato de número com separador decimal [ . ], configure para [ , ] e/ou \r\n"
                                                   "Formato de número com separador de milhar [ , ], configure para [ . ] \r\n")))
        << aviso.toStdString();
    // InicializaAmbiente changes the process-wide default QLocale, so the earlier one is kept here
    // and restored, leaving later tests unaffected.
    const QLocale antes;
    InicializaAmbiente();
    EXPECT_EQ(QLocale().decimalPoint(), ",");
    EXPECT_EQ(QLocale().groupSeparator(), ".");
    QLocale::setDefault(antes);
}

} // namespace

TEST(Formats, PhonesShowTheirAreaCodeAndNumber) {
    // Ten digits give a two-digit area code and an eight-digit number. Eleven digits with a 9
    // after the area code give a mobile number. A leading 0 widens the area code to three digits.
    // Anything else, such as eleven digits with an 8 after the area code, a short number or empty
    // text, comes back unchanged.
    const std::pair<const char *, const char *> casos[] = {
        {"4133334444", "(41) 3333-4444"},     {"41999887766", "(41) 99988-7766"},
        {"04133334444", "(041) 3333-4444"},   {"041999887766", "(041) 99988-7766"},
        {"41899887766", "41899887766"},       {"333344", "333344"},
        {"", ""},
    };
    for (const auto &[digitos, mostrado] : casos)
        EXPECT_EQ(Formats::FormataFone(QString::fromLatin1(digitos)), QString::fromUtf8(mostrado)) << digitos;
}
