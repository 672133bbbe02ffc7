/*
 * Unit tests that pin the text, number and check-digit helpers of the rotinas support module with
 * exact expected values, without a database. Most tests run a table of input and output cases
 * through one helper and tag each failure with its input. The scripted prompt from testdb records
 * the messages that Round_ and VerificarVersaoMaior show. Tests therefore create it before the
 * call that should warn and then inspect its shown list.
 */
#include "testdb.h"
#include <gtest/gtest.h>
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/textcodec.h"

// Lets gtest print a QString as quoted UTF-8 text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Builds a QString from UTF-8 bytes, for the literals that hold accented letters.
QString u(const char *s) { return QString::fromUtf8(s); }


TEST(Rotinas, DigitAndLetterFilters) {
    EXPECT_EQ(SoNumero("11.222.333/0001-81"), "11222333000181");
    EXPECT_EQ(SoNumero(""), "");
    EXPECT_EQ(SoNumero(u("a١2")), "2");   // only ASCII digits
    // IsDigit and IsCaractere look only at the first character: "7x" passes, "x7" fails, and an
    // empty string gives false.
    EXPECT_TRUE(IsDigit("7x"));
    EXPECT_FALSE(IsDigit("x7"));
    EXPECT_FALSE(IsDigit(""));
    EXPECT_TRUE(IsCaractere("Zé"));
    // "é" alone fails while "Zé" passes on its Z, so an accented letter is not counted as a
    // letter.
    EXPECT_FALSE(IsCaractere(u("é")));
    EXPECT_FALSE(IsCaractere(""));
}

TEST(Rotinas, SoValor) {
    // Every expected SoValor output has a comma and at least two decimals. The sign and thousands
    // dots are dropped, so "-12,3" gives "12,30" and "1.234,5" gives "1234,50". Later commas are
    // dropped, so "1,2,3" gives "1,23". "0,125" keeps its third decimal rather than being rounded.
    const struct { const char *in, *out; } casos[] = {
        {"1.234,5", "1234,50"}, {"abc", "0,00"}, {"", "0,00"}, {"-12,3", "12,30"}, {",5", "0,50"},
        {"R$ 10,", "10,00"}, {"1,2,3", "1,23"}, {",,5", "0,50"}, {"0,125", "0,125"}, {"a,5", "5,00"},
    };
    for (const auto &c : casos) EXPECT_EQ(SoValor(c.in), c.out) << c.in;
}

TEST(Rotinas, CpfAndCnpjCheckDigits) {
    // Worked check digits. For CPF 00000000191, weights 10..2 give 1*2 = 2, remainder 2, digit
    // 11-2 = 9; weights 11..2 give 1*3+9*2 = 21, remainder 10, digit 1. For CNPJ 20000000000107,
    // weights 5,4,3,2,9..2 give 2*5+1*2 = 12, remainder 1, digit 0; then 2*6+1*3 = 15, remainder
    // 4, digit 7.
    const struct { const char *num; bool cpf, cnpj; } casos[] = {
        {"123.456.789-09", true, false},
        {"52998224725", true, false},
        {"12345678900", false, false},        // wrong second digit
        {"12345678919", false, false},        // wrong first digit
        {"111.111.111-11", false, false},     // digits compute, but all equal
        {"00000000000", false, false},
        {"00000000191", true, false},
        {"1234567890", false, false},         // short
        {"123456789O9", false, false},        // letter O
        {"11.222.333/0001-81", false, true},
        {"11444777000161", false, true},
        {"11222333000180", false, false},
        {"11222333000191", false, false},
        {"00000000000000", false, true},      // no equal-digit rule for CNPJ
        {"20000000000107", false, true},      // first digit from remainder 1
        {"50000000000160", false, true},      // second digit from remainder 1
        {"20000000000117", false, false},     // remainder 1 taken as digit 1
        {"11 222 333 0001 81", false, true},
        {"", false, false},
    };
    // Every number goes through both validators, so each row also pins that a CPF is not taken as
    // a CNPJ and the reverse.
    for (const auto &c : casos) {
        EXPECT_EQ(TestCPF(c.num), c.cpf) << c.num;
        EXPECT_EQ(TestCGC(c.num), c.cnpj) << c.num;
    }
    QString t = "123.456.789-09";
    EXPECT_TRUE(Validate(t, 1));
    EXPECT_EQ(t, "12345678909");   // separators removed in place
    QString livre = "12/3";
    EXPECT_TRUE(Validate(livre, 5));  // any other kind: no length test
}

TEST(Rotinas, ExtractDelimitedAndPadding) {
    // ExtractDelimited counts fields from 1. An empty field between adjacent delimiters keeps its
    // place, and index 0 or an index past the end gives an empty string.
    EXPECT_EQ(ExtractDelimited(1, "a;;c", ";"), "a");
    EXPECT_EQ(ExtractDelimited(2, "a;;c", ";"), "");
    EXPECT_EQ(ExtractDelimited(3, "a;;c", ";"), "c");
    EXPECT_EQ(ExtractDelimited(4, "a;;c", ";"), "");
    EXPECT_EQ(ExtractDelimited(0, "a;;c", ";"), "");
    // Each character of the delimiter argument separates fields on its own, so both "|" and ";"
    // split here.
    EXPECT_EQ(ExtractDelimited(2, "a|b;c", ";|"), "b");
    EXPECT_EQ(ExtractDelimited(3, "a;b;", ";"), "");
    // PreencheComZeros pads on the left to n + 1 characters and never truncates: "5" with n = 3
    // becomes "0005", while "12" with n = 1 stays as it is.
    const struct { const char *in; int n; const char *out; } zeros[] = {
        {"7", 1, "07"}, {"12", 1, "12"}, {"", 1, "00"}, {"5", 3, "0005"}, {"123", 3, "0123"},
    };
    for (const auto &z : zeros) {
        QString t = z.in;
        EXPECT_EQ(PreencheComZeros(t, z.n), z.out);
        // The argument is changed in place as well as returned.
        EXPECT_EQ(t, z.out);
    }
}

TEST(Rotinas, Formatar) {
    // Formatar upper-cases, strips accents and trims, then fits the text to width w.
    // Left-justified keeps the leftmost characters and pads on the right with the upper-cased
    // fill, so "abc" gives "ABCXX". Right-justified keeps the rightmost characters ("12345" to
    // "345") and pads on the left with spaces whatever the fill. Characters outside the accepted
    // set become blanks.
    const struct { const char *in; int w; bool esq; char fill; const char *out; } casos[] = {
        {"ação", 6, true, '0', "ACAO00"},
        {"12345", 3, false, ' ', "345"},
        {"7", 4, false, '-', "   7"},
        {"abc", 5, true, 'x', "ABCXX"},
        {"  São Paulo \t", 12, true, ' ', "SAO PAULO   "},
        {"é?ß×Å", 5, true, '0', "E    "},      // outside the accepted set: blanks
        {"a-b/c;d", 7, true, ' ', "A-B/C;D"},
        {"ñüç", 2, true, ' ', "NU"},
        {"", 3, false, '\0', "   "},
    };
    for (const auto &c : casos)
        EXPECT_EQ(Formatar(u(c.in), c.w, c.esq, QChar(c.fill)), u(c.out)) << c.in;
}

TEST(Rotinas, TextReplacementAndUpperCase) {
    // TrocaCaracteres replaces every character listed in the third argument with the second
    // argument; an empty replacement deletes them.
    EXPECT_EQ(TrocaCaracteres("a.b-c/d", "", ".-/"), "abcd");
    EXPECT_EQ(TrocaCaracteres("ab", "b", "ab"), "bb");
    EXPECT_EQ(TrocaCaracteres("ab", "c", "ab"), "cc");    // list order: a->c then b->c
    // Plain and accented vowels are upper-cased, but ç is left as it was, per the expected text.
    EXPECT_EQ(UpperCaseAcento(u("ação é ótima, ü")), u("AçÃO É ÓTIMA, Ü"));
}

TEST(Rotinas, DisplayMasks) {
    EXPECT_EQ(FormataCNPJCPF("J", "11222333000181"), "11.222.333/0001-81");
    EXPECT_EQ(FormataCNPJCPF("F", "12345678909"), "123.456.789-09");
    EXPECT_EQ(FormataCEP("12345678"), "12345-678");
    // Ten digits are read as area code plus eight digits, and the area code is shown with three
    // digits, so the number with or without its leading 0 gives the same result.
    EXPECT_EQ(FormataFone("1234567890"), "(012) 3456-7890");
    EXPECT_EQ(FormataFone("01234567890"), "(012) 3456-7890");
    // FormataMinutosEmHoras shows at least two hour digits, groups thousands with a dot (60000
    // minutes is 1000 h) and drops the sign. HoraTotal keeps the sign even under an hour, and
    // rounds 59.7 minutes to 1:00.
    EXPECT_EQ(FormataMinutosEmHoras(75), "01:15");
    EXPECT_EQ(FormataMinutosEmHoras(60000), "1.000:00");
    EXPECT_EQ(FormataMinutosEmHoras(-75), "01:15");
    EXPECT_EQ(HoraTotal(75), "1:15");
    EXPECT_EQ(HoraTotal(-90), "-1:30");
    EXPECT_EQ(HoraTotal(-30), "-0:30");
    EXPECT_EQ(HoraTotal(59.7), "1:00");
    EXPECT_EQ(HoraTotal(90000), "1.500:00");
    // Months are numbered from 1; month 0 gives an empty string.
    EXPECT_EQ(RetornaMesExtenso(3), u("Março"));
    EXPECT_EQ(RetornaMesExtenso(0), "");
}

TEST(Rotinas, AmountsInWords) {
    // The strings pin the exact phrasing. "de" comes before the currency only for one million and
    // one billion, and "de real" follows the cents when there are no whole reais.
    const struct { double v; const char *out; } casos[] = {
        {1234.56, "um mil e duzentos e trinta e quatro reais, cinquenta e seis centavos"},
        {1, "um real"},
        {0.5, "cinquenta centavos de real"},
        {0.01, "um centavo de real"},
        {2000000, "dois milhões reais"},
        {1000000, "um milhão de reais"},
        {0, "zero reais"},
        {100, "cem reais"},
        {101, "cento e um reais"},
        {1001.01, "um mil e um reais, um centavo"},
        {21000, "vinte e um mil reais"},
        {1000000000, "um bilhão de reais"},
        {2001003004.9, "dois bilhões, um milhão, três mil e quatro reais, noventa centavos"},
        {313, "trezentos e treze reais"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(VExtenso(c.v, "Real", "Reais", "Centavo", "Centavos"), u(c.out)) << c.v;
}

TEST(Rotinas, NumbersInWords) {
    // VExtensoSemMoeda leaves a trailing space except after "milhão". An amount with cents puts "
    // , " between the whole part and the cents.
    EXPECT_EQ(VExtensoSemMoeda("M", 0), "zero ");
    EXPECT_EQ(VExtensoSemMoeda("M", 1), "um ");
    EXPECT_EQ(VExtensoSemMoeda("F", 1), "uma ");
    EXPECT_EQ(VExtensoSemMoeda("F", 222), "duzentas e vinte e duas ");
    EXPECT_EQ(VExtensoSemMoeda("M", 1000000), u("um milhão"));
    EXPECT_EQ(VExtensoSemMoeda("M", 2.5), "dois , cinquenta ");
    EXPECT_EQ(VExtensoSemMoeda("m", 2), "duas ");   // gender compared exactly
}

TEST(Rotinas, RoundingHalfAwayFromZero) {
    // Round_ rounds half away from zero for both signs. 1.005, which binary floating point holds
    // slightly below its written value, still gives 1.01.
    EXPECT_EQ(Round_(2, 2.345), 2.35);
    EXPECT_EQ(Round_(2, -2.345), -2.35);
    EXPECT_EQ(Round_(0, 2.5), 3);
    EXPECT_EQ(Round_(0, -2.5), -3);
    EXPECT_EQ(Round_(2, 1.005), 1.01);
    // Asking for twelve places yields the ten-place value.
    EXPECT_EQ(Round_(12, 0.123456789012345), 0.1234567890);
    EXPECT_EQ(Round_(3, 7), 7);
    EXPECT_EQ(Round_(2, 0), 0);
    EXPECT_EQ(Round_(0, 0.3), 0);
    EXPECT_EQ(Round_(1, -0.05), -0.1);
    auto p = testdb::scriptedPrompt();
    // A negative place count shows one error prompt and returns 0.
    EXPECT_EQ(Round_(-1, 5.5), 0);
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].kind, "error");
    EXPECT_EQ(p->shown[0].text, u("O número máximo de casas decimais a serem arredondadas é 10, contate o suporte técnico!"));
}

TEST(Rotinas, CorrectedValueAndMonthCount) {
    // CalcVlrCorrigido returns a currency string. Payment before the due date, or less than a
    // whole day after it, adds nothing, and a negative amount is shown in parentheses.
    const QDateTime venc(QDate(2024, 1, 10), QTime(0, 0));
    EXPECT_EQ(CalcVlrCorrigido(1000, 1.5, 2, venc, venc.addDays(10)), "$1.035,00");
    EXPECT_EQ(CalcVlrCorrigido(1000, 1.5, 2, venc, venc.addDays(-3)), "$1.000,00");
    EXPECT_EQ(CalcVlrCorrigido(1000, 1.5, 2, venc, venc.addSecs(12 * 3600)), "$1.000,00");   // 0.5 day -> 0
    EXPECT_EQ(CalcVlrCorrigido(-50, 0, 0, venc, venc), "($50,00)");

    // From November 2024 to February 2025 is 3 months, and from January 2023 to January 2025 is
    // 24; a start in a later year gives 0.
    EXPECT_EQ(CalculaQtMeses(2024, 11, QDate(2025, 2, 15)), 3);
    EXPECT_EQ(CalculaQtMeses(2025, 2, QDate(2025, 2, 1)), 0);
    EXPECT_EQ(CalculaQtMeses(2025, 5, QDate(2025, 2, 1)), 8);
    EXPECT_EQ(CalculaQtMeses(2026, 1, QDate(2025, 2, 1)), 0);
    EXPECT_EQ(CalculaQtMeses(2023, 1, QDate(2025, 1, 1)), 24);
}

TEST(Rotinas, VersionComparison) {
    const struct { const char *a, *b; bool maior; } casos[] = {
        {"4.0.7.1", "4.0.7", true},  {"4.0.10.0", "4.0.9.9", true}, {"4.0.9.9", "4.0.10.0", false},
        {"1.0.0.0", "1.0.0.0", false}, {"2.0.0.0", "10.0.0.0", false}, {" 1.2.0.0", "1.1.9.9", true},
    };
    auto p = testdb::scriptedPrompt();
    for (const auto &c : casos) EXPECT_EQ(VerificarVersaoMaior(c.a, c.b), c.maior) << c.a << " " << c.b;
    EXPECT_TRUE(p->shown.isEmpty());
    // A part that is not a number shows one error prompt, and the comparison answers false.
    EXPECT_FALSE(VerificarVersaoMaior("4.0.x.1", "4.0.7.1"));
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_TRUE(p->shown[0].text.startsWith(u("Erro ao validar versão/release\r\n")));
    EXPECT_FALSE(VerificarVersaoMaior("4.0.7", "4.0.7"));   // empty against empty: warned
    EXPECT_EQ(p->shown.size(), 2);
}

TEST(Rotinas, EmailTagLookupAndStream) {
    // An address passes only with a dot after the "@", so "a.b@c" fails.
    EXPECT_TRUE(ConsistenciaEmail("a@b.c"));
    EXPECT_FALSE(ConsistenciaEmail("a.b@c"));
    EXPECT_FALSE(ConsistenciaEmail(""));

    QVariant v = "antes";
    // ConsultaValor finds the first entry that, trimmed, equals the upper-cased name in angle
    // brackets. It takes the entry after it as is, spaces included, so the later "<VERSAO>" is
    // never reached.
    ConsultaValor({"x", " <VERSAO> ", " 4.0.7 ", "<VERSAO>", "9"}, "versao", v);
    EXPECT_EQ(v.toString(), " 4.0.7 ");
    v = "antes";
    // A lower-case tag does not match, and a tag with no entry after it leaves the variant
    // unchanged.
    ConsultaValor({"<versao>", "4.0.7"}, "versao", v);
    EXPECT_EQ(v.toString(), "antes");
    ConsultaValor({"<VERSAO>"}, "versao", v);
    EXPECT_EQ(v.toString(), "antes");

    // The source holds Windows-1252 bytes. Reading two bytes first shows that EncodeStreamUTF8
    // converts from the start of the device rather than its position, and leaves the result
    // positioned at its end.
    QBuffer src;
    src.setData(toWin1252(u("Ação – ok")));
    src.open(QIODevice::ReadOnly);
    src.read(2);
    auto out = EncodeStreamUTF8(src);
    EXPECT_EQ(out->data(), u("Ação – ok").toUtf8());
    EXPECT_EQ(out->pos(), out->size());
}

} // namespace
