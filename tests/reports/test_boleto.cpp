#include "reports/boleto.h"
#include "reports/motor/barras.h"
#include <cmath>
#include <gtest/gtest.h>

using namespace Boleto;

namespace {
// A bank's published example: the typeable line and the bar code it stands for.
const QString LINHA = QStringLiteral("00190500954014481606906809350314337370000000100");
const QString CODIGO = QStringLiteral("00193373700000001000500940144816060680935031");
} // namespace

TEST(BoletoDigitos, CheckDigitsOfKnownFields) {
    // The three fields of the published line carry these digits.
    const std::pair<const char *, int> m10[] = {
        {"001905009", 5}, {"4014481606", 9}, {"0680935031", 4},
        {"0", 0}, {"5", 9},   // 5 x 2 = 10 counts as 1
        {"99", 2},            // 18 counts as 9, plus 9
    };
    for (const auto &[d, dv] : m10) EXPECT_EQ(Modulo10(QString::fromLatin1(d)), dv) << d;
    const std::pair<const char *, int> m11[] = {
        {"0019373700000001000500940144816060680935031", 3},
        {"0680935031", 8},    // 201 by 11 leaves 3
        {"1", 9},
        {"6", 1},             // 11 - 1 = 10 becomes 1
        {"0", 1},             // 11 - 0 = 11 becomes 1
    };
    for (const auto &[d, dv] : m11) EXPECT_EQ(Modulo11(QString::fromLatin1(d)), dv) << d;
    for (const char *ruim : {"", "12a4", " 123", "1.2"}) {
        EXPECT_EQ(Modulo10(QString::fromLatin1(ruim)), -1) << ruim;
        EXPECT_EQ(Modulo11(QString::fromLatin1(ruim)), -1) << ruim;
    }
}

TEST(BoletoDigitos, TypeableLineAndBarCodeConvertBothWays) {
    EXPECT_EQ(CodigoBarras(LINHA), CODIGO);
    EXPECT_EQ(LinhaDigitavel(CODIGO), LINHA);
    EXPECT_TRUE(ConfereCodigoBarras(CODIGO));
    EXPECT_TRUE(ConfereLinhaDigitavel(LINHA));
    EXPECT_EQ(FormataLinhaDigitavel(LINHA), "00190.50095  40144.816069  06809.350314  3  37370000000100");

    // Wrong lengths and letters give nothing rather than a shifted code.
    for (const QString &ruim : {QString(), LINHA.left(46), LINHA + '0', QString(LINHA).replace(10, 1, 'x')}) {
        EXPECT_TRUE(CodigoBarras(ruim).isEmpty()) << ruim.toStdString();
        EXPECT_FALSE(ConfereLinhaDigitavel(ruim)) << ruim.toStdString();
    }
    EXPECT_TRUE(LinhaDigitavel(CODIGO.left(43)).isEmpty());
    // What is not a typeable line is shown as it comes.
    EXPECT_EQ(FormataLinhaDigitavel("123"), "123");
}

TEST(BoletoDigitos, EveryMistypedDigitIsCaught) {
    // A single changed digit anywhere in the line breaks a field digit or the
    // general one; in the bar code it breaks the general digit.
    for (int i = 0; i < LINHA.size(); ++i) {
        QString l = LINHA;
        l[i] = QChar('0' + (l[i].unicode() - '0' + 1) % 10);
        EXPECT_FALSE(ConfereLinhaDigitavel(l)) << "posição " << i;
    }
    for (int i = 0; i < CODIGO.size(); ++i) {
        QString c = CODIGO;
        c[i] = QChar('0' + (c[i].unicode() - '0' + 7) % 10);
        EXPECT_FALSE(ConfereCodigoBarras(c)) << "posição " << i;
    }
}

// The slip's bars: narrow 0.381 mm and wide three times that, a wide
// and a narrow kind only.
TEST(BoletoDigitos, InterleavedTwoOfFiveBarsAtTheSlipSizes) {
    const double largura = LarguraI2de5Mm(CODIGO);
    EXPECT_NEAR(largura, 405 * 0.381, 1e-9);
    const QVector<QRectF> barras = BarrasCodigo(TTipoBarras::Interleaved2de5, CODIGO, QRectF(0, 0, largura, 10));
    // start: two narrow bars; 44 digits: five bars each; stop: wide and narrow
    ASSERT_EQ(barras.size(), 2 + 44 * 5 / 2 + 2);
    for (const QRectF &b : barras) {
        const bool estreita = std::abs(b.width() - 0.381) < 1e-6, larga = std::abs(b.width() - 1.143) < 1e-6;
        EXPECT_TRUE(estreita || larga) << b.width();
    }
    EXPECT_NEAR(barras.last().right(), largura, 1e-6);
}
