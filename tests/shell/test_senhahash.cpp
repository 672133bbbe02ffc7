/*
 * Checks that SenhaHash::Gera makes salted PBKDF2-SHA256 texts that carry their iteration count,
 * and that Confere accepts only the exact password against a well-formed text.
 */
#include "shell/senhahash.h"
#include <gtest/gtest.h>

TEST(SenhaHash, HashesAreSaltedAndCheckOnlyTheirPassword) {
    const QString a = SenhaHash::Gera("QUOLT", 1000);
    const QString b = SenhaHash::Gera("QUOLT", 1000);
    EXPECT_NE(a, b);   // a fresh salt each time
    EXPECT_TRUE(a.startsWith("PBKDF2$SHA256$1000$"));
    EXPECT_TRUE(SenhaHash::EhHash(a));
    EXPECT_TRUE(SenhaHash::Confere("QUOLT", a));
    EXPECT_TRUE(SenhaHash::Confere("QUOLT", b));
    // Case matters: the lowercase password fails.
    EXPECT_FALSE(SenhaHash::Confere("quolt", a));
    EXPECT_FALSE(SenhaHash::Confere("", a));
    EXPECT_LE(SenhaHash::Gera("1234567890").size(), 200);   // fits USU_SENHA
}

TEST(SenhaHash, MalformedOrOldStoredTextsNeverMatch) {
    const QString bom = SenhaHash::Gera("X", 1000);
    // A good hash with its count changed to 1001 or its tail cut must fail too, so both the stored
    // count and the full digest take part in the check.
    for (const QString &s : {QString(), QString("bkfjgmlnaohp"), QString("PBKDF2$SHA256$"),
                             QString("PBKDF2$SHA256$abc$AAAA$AAAA"), QString("PBKDF2$SHA256$0$AAAA$AAAA"),
                             QString(bom).replace("$1000$", "$1001$"), bom.left(bom.size() - 4)}) {
        EXPECT_FALSE(SenhaHash::Confere("X", s)) << s.toStdString();
    }
    EXPECT_FALSE(SenhaHash::EhHash("bkfjgmlnaohp"));
}
