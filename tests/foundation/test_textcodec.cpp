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
        EXPECT_FALSE(b.contains('\x1A')) << c.texto;
    }
    // Every byte the decoder gives a character for comes back as itself.
    for (int i = 0; i < 256; ++i) {
        const QString s = fromWin1252(QByteArray(1, char(i)));
        if (representavelWin1252(s)) {
            EXPECT_EQ(toWin1252(s), QByteArray(1, char(i))) << i;
        }
    }
}
