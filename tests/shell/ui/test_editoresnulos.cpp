#include "shell/ui/editoresnulos.h"
#include <gtest/gtest.h>

TEST(EditoresNulos, MoneyReadsAndShowsIntegerCents) {
    struct Caso { const char *texto; bool ok; qint64 centavos; };
    const Caso casos[] = {
        {"0", true, 0},          {"1", true, 100},          {"1,5", true, 150},
        {"1.234,56", true, 123456}, {"1234,56", true, 123456}, {"-12,34", true, -1234},
        {"0,005", true, 1},      {"-0,005", true, -1},      {"0,0049", true, 0},
        {"2,675", true, 268},    {"12.34", false, 0},       {"1.23,00", false, 0},
        {"", false, 0},          {"abc", false, 0},         {",", false, 0},
    };
    for (const Caso &c : casos) {
        qint64 v = -999;
        EXPECT_EQ(TMoedaNula::LeCentavos(QString::fromUtf8(c.texto), v), c.ok) << c.texto;
        if (c.ok) { EXPECT_EQ(v, c.centavos) << c.texto; }
    }
    EXPECT_EQ(TMoedaNula::FormataCentavos(123456789), "1.234.567,89");
    EXPECT_EQ(TMoedaNula::FormataCentavos(-5), "-0,05");

    TMoedaNula m;
    EXPECT_TRUE(m.Valor().isNull());
    EXPECT_TRUE(m.ValorBanco().isNull());
    m.SetValor(QVariant(0.1 + 0.2));   // a float column's value
    EXPECT_EQ(m.text(), "0,30");
    EXPECT_EQ(m.Valor().toLongLong(), 30);
    m.SetCentavos(0);
    EXPECT_FALSE(m.Valor().isNull());   // zero is a value, not empty
    m.SetValor(QVariant());
    EXPECT_EQ(m.text(), "");
}

TEST(EditoresNulos, DateAndIntegerMayBeEmpty) {
    TDataNula d;
    EXPECT_TRUE(d.Vazio());
    EXPECT_TRUE(d.Valor().isNull());
    d.SetData(QDate(2024, 2, 29));
    EXPECT_EQ(d.text(), "29/02/2024");
    EXPECT_EQ(d.Data(), QDate(2024, 2, 29));
    d.setText("31022024");   // typed through the mask: not a date
    EXPECT_FALSE(d.Vazio());
    EXPECT_TRUE(d.Valor().isNull());
    EXPECT_FALSE(d.Valido());
    d.SetValor(QVariant());
    EXPECT_TRUE(d.Vazio());
    EXPECT_TRUE(d.Valido());

    TInteiroNulo i;
    EXPECT_TRUE(i.Valor().isNull());
    i.SetValor(0);
    EXPECT_EQ(i.text(), "0");
    EXPECT_EQ(i.Valor().toLongLong(), 0);
    i.SetLimites(1, 99);
    EXPECT_TRUE(i.Valor().isNull());
    EXPECT_FALSE(i.Valido());
    i.SetValor(QVariant());
    EXPECT_EQ(i.text(), "");
}
