#include "foundation/textcodec.h"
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
