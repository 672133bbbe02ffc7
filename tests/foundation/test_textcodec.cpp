/*
 * Tests the text codec helpers. One test checks which strings fit the Windows-1252 code page.
 * Another checks that encoding writes '?' for any character the code page cannot hold, and that
 * every byte whose decoding is representable comes back unchanged. A third checks that
 * TextoGravavel drops control characters, noncharacters and lone surrogate halves, either keeping
 * line breaks and tabs or turning them into spaces. It also checks that PrimeiroCaractereProibido
 * agrees with that cleaning.
 */
#include "foundation/support/textcodec.h"
#include <gtest/gtest.h>

TEST(TextCodec, RepresentavelWin1252) {
    const struct { const char *texto; bool cabe; } casos[] = {
        {"", true},
        {"Ação – “ok” €", true},   // the dash, quotes and euro live in 0x80..0x9F
        {"ÿŸ", true},
        {"Μ", false},              // Greek capital mu, the capital of µ
        {"ok ☺", false},
    };
    // The case text is streamed into the failure message so a failing case names itself.
    for (const auto &c : casos) EXPECT_EQ(representavelWin1252(QString::fromUtf8(c.texto)), c.cabe) << c.texto;
}

TEST(TextCodec, ToWin1252WritesAQuestionMarkForWhatItCannotHold) {
    const struct { const char *texto; QByteArray bytes; } casos[] = {
        {"Ação €", "A\xE7\xE3o \x80"},
        {"Ω ✓", "? ?"},
        {"a😀b", "a?b"},   // one mark for a character outside the basic plane
        {"", ""},
    };
    for (const auto &c : casos) {
        const QByteArray b = toWin1252(QString::fromUtf8(c.texto));
        EXPECT_EQ(b, c.bytes) << c.texto;
        // The replacement is always '?', so no output may contain the 0x1A byte.
        EXPECT_FALSE(b.contains('\x1A')) << c.texto;
    }
    // Every byte the decoder gives a character for comes back as itself.
    for (int i = 0; i < 256; ++i) {
        const QString s = fromWin1252(QByteArray(1, char(i)));
        // Only bytes whose decoded text is representable must round-trip; the others are skipped
        // rather than checked.
        if (representavelWin1252(s)) {
            EXPECT_EQ(toWin1252(s), QByteArray(1, char(i))) << i;
        }
    }
}

TEST(TextCodec, TextoGravavelKeepsOutWhatNoFileMayHold) {
    const QString emoji = QString::fromUtf8("😀");
    // Each case gives the input, the result with line breaks kept (the default), and the result
    // with TQuebrasTexto::Espaco.
    const struct { QString texto, mantem, espaco; } casos[] = {
        {QStringLiteral("Ação comum"), QStringLiteral("Ação comum"), QStringLiteral("Ação comum")},
        {QStringLiteral("a\x01" "b\x1F" "c\x7F" "d"), QStringLiteral("ab cd"), QStringLiteral("ab cd")},
        {QString::fromUtf16(u"a\u0085b\u009Fc"), QStringLiteral("a bc"), QStringLiteral("a bc")},    // C1 codes
        // a pasted line break between two words keeps them apart, once
        {QStringLiteral("EQUIPAMENTOS\x0B" "INDUSTRIAIS\x0C \x1C" "LTDA\x0B"),
         QStringLiteral("EQUIPAMENTOS INDUSTRIAIS LTDA"), QStringLiteral("EQUIPAMENTOS INDUSTRIAIS LTDA")},
        {QString::fromUtf16(u"a\uFFFEb\uFFFF"), QStringLiteral("ab"), QStringLiteral("ab")},
        {QStringLiteral("linha 1\r\nlinha 2\nfim\r"), QStringLiteral("linha 1\r\nlinha 2\nfim\r"),
         QStringLiteral("linha 1 linha 2 fim ")},
        {QStringLiteral("a\tb"), QStringLiteral("a\tb"), QStringLiteral("a b")},
        {QStringLiteral("x") + emoji + QStringLiteral("y"), QStringLiteral("x") + emoji + QStringLiteral("y"),
         QStringLiteral("x") + emoji + QStringLiteral("y")},                                  // a whole pair stays
        {QStringLiteral("x") + emoji.left(1) + QStringLiteral("y") + emoji.right(1), QStringLiteral("xy"),
         QStringLiteral("xy")},                                                               // broken halves go
        {QString(), QString(), QString()},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(TextoGravavel(c.texto), c.mantem) << c.texto.toStdString();
        EXPECT_EQ(TextoGravavel(c.texto, TQuebrasTexto::Espaco), c.espaco) << c.texto.toStdString();
        // A negative index means nothing forbidden was found, which must hold exactly when default
        // cleaning leaves the text unchanged.
        EXPECT_EQ(PrimeiroCaractereProibido(c.texto) < 0, c.texto == c.mantem) << c.texto.toStdString();
    }
    // In "ab\x02" the control character sits at index 2, after two allowed characters.
    EXPECT_EQ(PrimeiroCaractereProibido(QStringLiteral("ab\x02")), 2);
}
