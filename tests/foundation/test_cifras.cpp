/*
 * Exercises the cipher helpers. TRC6 is checked against published vectors, key and IV rules, its
 * own text encoding and its chained modes. TCriptografia stores configuration values as encoded,
 * block-padded RC6 ciphertext and warns through the prompt on damaged input. TCryptoSenha and
 * TCrypto turn passwords into letters. ChavesCifra holds process-wide keys that one test changes,
 * so tests that expect exact stored values call restauraPadroes first. The prompt is swapped for a
 * scripted one so warnings can be counted.
 */
#include <gtest/gtest.h>
#include "foundation/support/cifras.h"
#include "foundation/support/inifile.h"
#include "foundation/support/prompt.h"
#include <QTemporaryDir>

namespace {

// The prompt is built once, but setPrompt runs on every call, so it is reinstalled even if another
// test set a different prompt in between; callers clear it before each check.
ScriptedPrompt &scripted() {
    static std::shared_ptr<ScriptedPrompt> p = [] {
        auto s = std::make_shared<ScriptedPrompt>();
        setPrompt(s);
        return s;
    }();
    setPrompt(p);
    return *p;
}

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// The RC6 designers' published test vectors for 128-, 192- and 256-bit keys.
struct Rc6Vetor { const char *key, *plain, *cipher; };
// Each row holds a key, a plaintext and a ciphertext in hex. The key's byte length (16, 24 or 32)
// picks the key size below.
const Rc6Vetor kRc6Vetores[] = {
    {"00000000000000000000000000000000", "00000000000000000000000000000000", "8fc3a53656b1f778c129df4e9848a41e"},
    {"0123456789abcdef0112233445566778", "02132435465768798a9bacbdcedfe0f1", "524e192f4715c6231f51f6367ea43f18"},
    {"000000000000000000000000000000000000000000000000", "00000000000000000000000000000000", "6cd61bcb190b30384e8a3f168690ae82"},
    {"0123456789abcdef0112233445566778899aabbccddeeff0", "02132435465768798a9bacbdcedfe0f1", "688329d019e505041e52e92af95291d4"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000", "8f5fbd0510d15fa893fa3fda6e857ec2"},
    {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe", "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"},
};

TEST(RC6, PublishedVectorsEncipherAndDecipher) {
    for (const auto &v : kRc6Vetores) {
        const QByteArray key = hex(v.key);
        TRC6 rc6;
        // For example, a 48-hex-digit key decodes to 24 bytes and gets Med192; anything that is
        // neither 16 nor 24 bytes falls to Large256.
        rc6.KeySize = key.size() == 16 ? TRC6::Small128 : key.size() == 24 ? TRC6::Med192 : TRC6::Large256;
        rc6.InitialiseString(key);
        QByteArray b = hex(v.plain);
        // EncBlock and DecBlock work in place on one 16-byte block, so decrypting the same buffer
        // must give the plaintext back.
        rc6.EncBlock(reinterpret_cast<uint8_t *>(b.data()));
        EXPECT_EQ(b.toHex(), QByteArray(v.cipher)) << v.key;
        rc6.DecBlock(reinterpret_cast<uint8_t *>(b.data()));
        EXPECT_EQ(b.toHex(), QByteArray(v.plain)) << v.key;
    }
}

// A 12-byte key must act like the same bytes padded with four zeros to 16. The rest of x and y is
// zero-filled, so both blocks start equal.
TEST(RC6, ShortKeyIsPaddedWithZeros) {
    TRC6 a, b;
    a.InitialiseString("ABCDEFGHIJKL");
    b.InitialiseString(QByteArray("ABCDEFGHIJKL") + QByteArray(4, '\0'));
    uint8_t x[16] = {1, 2, 3}, y[16] = {1, 2, 3};
    a.EncBlock(x);
    b.EncBlock(y);
    EXPECT_EQ(0, memcmp(x, y, 16));
}

// Three bytes become four characters, two become three and one becomes two, with no '=' fill. '='
// is outside the alphabet, so decoding it throws.
TEST(RC6, EncodingUsesItsOwnAlphabetWithoutPadding) {
    EXPECT_EQ(TRC6::EncodeString("abc"), "MK7X");
    EXPECT_EQ(TRC6::EncodeString("ab"), "MK6");
    EXPECT_EQ(TRC6::EncodeString("a"), "ME");
    EXPECT_EQ(TRC6::EncodeString(QByteArray("\x00\x01\xff", 3)), "++5z");
    for (const QByteArray &s : {QByteArray("a"), QByteArray("ab"), QByteArray("abc"), QByteArray("\xff\xfe\x00\x10", 4)})
        EXPECT_EQ(TRC6::DecodeString(TRC6::EncodeString(s)), s);
    EXPECT_THROW(TRC6::DecodeString("MK7X="), EConvertError);
}

// From these checks, a key must have 1 to 156 bytes, and CBC refuses to encrypt until an IV is
// loaded.
TEST(RC6, KeyAndIvChecks) {
    TRC6 rc6;
    EXPECT_THROW(rc6.EncryptString("x"), EKeyError);
    EXPECT_THROW(rc6.InitialiseString(""), EKeyError);
    EXPECT_THROW(rc6.InitialiseString(QByteArray(157, 'k')), EKeyError);
    rc6.InitialiseString(QByteArray(156, 'k'));
    rc6.CipherMode = TRC6::CBC;
    EXPECT_THROW(rc6.EncryptString("x"), EKeyError);
    rc6.LoadIVString("iv");
    EXPECT_NO_THROW(rc6.EncryptString("x"));
}

// Encryption and decryption use separate objects with the same key and IV, so decryption does not
// lean on the encryptor's chaining state. The text spans more than two blocks, so each chained
// mode must differ from ECB.
TEST(RC6, ChainedModesRoundTripAndDiffer) {
    const QByteArray texto = "um texto de mais de dois blocos para os modos encadeados";
    QByteArray ecb;
    for (auto modo : {TRC6::ECB, TRC6::CBC, TRC6::CFB, TRC6::OFB}) {
        TRC6 enc, dec;
        for (TRC6 *r : {&enc, &dec}) {
            r->CipherMode = modo;
            r->InitialiseString("chave");
            r->LoadIVString("vetor");
        }
        const QByteArray c = enc.EncryptString(texto);
        if (modo == TRC6::ECB) ecb = c; else EXPECT_NE(c, ecb);
        EXPECT_EQ(dec.DecryptString(c), texto) << modo;
    }
}

// Values as CONFIGBD.INI stores them (computed independently from the algorithm's steps).
TEST(TCriptografia, StoredFormIsByteExact) {
    // The expected texts hold only under the default keys, which ChavesCifra keeps globally and
    // another test replaces.
    ChavesCifra::restauraPadroes();
    TCriptografia c;
    const struct { QString plain; QString cipher; } casos[] = {
        {"SYSDBA", "G0A1v44P1uq1vxnsai5LuU"},
        {"masterkey", "Yd-GcMf4Nc7Toj6GQ2XUOk"},
        {"123456789012345", "CKlCLpiVh7-oqN6nT2IuCk"},
        {"1234567890123456", "xwdof2Di2p4oMDsOGsBb--2EZ3r8ZmbHsAU6Hs1Td8w"},
        {QString::fromUtf8("Sença"), "Aqor+O1j7dTep6rpX0Cpx+"},
    };
    for (const auto &k : casos) {
        EXPECT_EQ(c.Criptografa(k.plain), k.cipher) << k.plain.toStdString();
        EXPECT_EQ(c.DescCriptografa(k.cipher), k.plain);
    }
    EXPECT_EQ(c.Criptografa(""), "");
    EXPECT_EQ(c.DescCriptografa(""), "");
}

TEST(TCriptografia, LengthsFollowTheBlockPadding) {
    TCriptografia c;
    for (int n : {1, 15, 16, 31, 32, 47, 48, 100}) {
        const QString v(n, QChar('x'));
        // Padding always adds at least one byte. With n=15 that gives 16 bytes, so (64+2)/3=22
        // characters; with n=16 it gives 32 bytes, so (128+2)/3=43 characters.
        const int bytes = 16 * (n / 16 + 1);
        EXPECT_EQ(c.Criptografa(v).size(), (4 * bytes + 2) / 3) << n;
        EXPECT_EQ(c.DescCriptografa(c.Criptografa(v)), v);
    }
}

TEST(TCriptografia, DamagedTextWarnsAndGivesEmpty) {
    TCriptografia c;
    auto &p = scripted();
    const QString bom = c.Criptografa("segredo");
    const QString danificados[] = {
        bom + "=",            // a character outside the alphabet
        bom.left(10),          // fewer than 16 bytes
        bom + "ab",            // not a whole number of blocks
        QString::fromUtf8("çççççççççççççççççççççç"),
    };
    for (const QString &d : danificados) {
        // Cleared for each case, so exactly one warning must come from each damaged text.
        p.clear();
        EXPECT_EQ(c.DescCriptografa(d), "") << d.toStdString();
        ASSERT_EQ(p.shown.size(), 1);
        EXPECT_EQ(p.shown[0].kind, "warning");
        EXPECT_EQ(p.shown[0].text, "Erro ao descriptografar!");
    }
}

// A final byte of 0, 17 or 200 lies outside the 1..16 padding range. Decryption then drops one
// byte and keeps 15, rather than failing.
TEST(TCriptografia, LastByteOutsidePaddingRangeDropsOneByte) {
    TRC6 rc6;
    rc6.InitialiseString("ZEPHYRCLOAK");
    for (char last : {char(0), char(17), char(200)}) {
        QByteArray block("ABCDEFGHIJKLMNO");
        block.append(last);
        rc6.EncBlock(reinterpret_cast<uint8_t *>(block.data()));
        EXPECT_EQ(rc6.DecryptString(TRC6::EncodeString(block)), "ABCDEFGHIJKLMNO");
    }
}

// A key passed to Criptografa sticks to that object for later calls. A new object uses the global
// key, which a CIFRAS/CHAVECONFIGBD setting replaces without touching the password key. Defaults
// are restored at the end for later tests.
TEST(TCriptografia, KeyArgumentStaysForLaterCallsAndKeyIsASetting) {
    TCriptografia a;
    const QString comOutra = a.Criptografa("usuario", "OUTRA");
    EXPECT_EQ(a.Criptografa("usuario"), comOutra);
    ChavesCifra::restauraPadroes();
    EXPECT_NE(TCriptografia().Criptografa("usuario"), comOutra);

    QTemporaryDir dir;
    TIniFile ini(dir.filePath("c.ini"));
    ini.WriteString("CIFRAS", "CHAVECONFIGBD", "OUTRA");
    ChavesCifra::carrega(ini);
    EXPECT_EQ(TCriptografia().Criptografa("usuario"), comOutra);
    EXPECT_EQ(ChavesCifra::senha(), "KLAMBUDGER");
    ChavesCifra::restauraPadroes();
    EXPECT_EQ(ChavesCifra::configuracao(), "ZEPHYRCLOAK");
}

TEST(TCriptografia, TextOutsideTheStoredCodePageIsRefused) {
    TCriptografia c;
    // Characters the stored code page cannot hold raise an exception instead of being encrypted
    // lossily.
    EXPECT_THROW(c.Criptografa(QString::fromUtf8("senha€ok✓")), Exception);
}

// Letters as the users table stores them (computed independently from the algorithm's steps).
TEST(TCryptoSenha, StoredFormIsByteExactAndRoundTrips) {
    ChavesCifra::restauraPadroes();
    TCryptoSenha s;
    // Each character becomes two letters: "a" gives two, "SENHA" gives ten. A trailing CR LF is
    // ignored when decoding.
    const struct { QString senha, letras; } casos[] = {
        {"123456", "lpffpepahglk"},
        {"SENHA", "nnkkgnooch"},
        {"a", "op"},
        {QString::fromUtf8("Ação"), "mphkpopm"},
    };
    for (const auto &k : casos) {
        EXPECT_EQ(s.Criptografa(k.senha), k.letras);
        EXPECT_EQ(s.Descriptografa(k.letras), k.senha);
        EXPECT_EQ(s.Descriptografa(k.letras + "\r\n"), k.senha);
    }
}

// Calls carry no state, so a repeat, or a new object, gives the same letters.
TEST(TCryptoSenha, ResultDoesNotDependOnEarlierCalls) {
    TCryptoSenha s;
    const QString primeira = s.Criptografa("123456");
    s.Criptografa("outra senha bem mais longa");
    s.Descriptografa("abcdefghijklmnop");
    EXPECT_EQ(s.Criptografa("123456"), primeira);
    EXPECT_EQ(s.Criptografa(""), "");
    EXPECT_EQ(s.Descriptografa(""), "");
    EXPECT_EQ(TCryptoSenha().Criptografa("123456"), primeira);
}

TEST(TCrypto, KeyRulesAndBadLetters) {
    EXPECT_EQ(TCrypto::CryptPC128("", "abc"), "dnbgbi");   // empty key -> the default key
    // Only the first 16 characters of a key count, so a 19-character key acts as its first 16.
    EXPECT_EQ(TCrypto::CryptPC128("ABCDEFGHIJKLMNOPQRS", "abc"), TCrypto::CryptPC128("ABCDEFGHIJKLMNOP", "abc"));
    EXPECT_EQ(TCrypto::CryptPC128("ABCDEFGHIJKLMNOP", "abc"), "ojokfl");
    // Letters outside a..p count as 0: a wrong password, not an error; an odd letter is ignored.
    TCryptoSenha s;
    // 'z' is outside a..p and counts as 0, giving a different password rather than an error. A
    // thirteenth, unpaired letter is dropped.
    EXPECT_NE(s.Descriptografa("lpffpepahglz"), "123456");
    EXPECT_EQ(s.Descriptografa("lpffpepahglkx"), "123456");
    TCrypto c;
    // An input with a NUL character makes Execute throw.
    c.Input = QString("a") + QChar(0) + "b";
    EXPECT_THROW(c.Execute(), Exception);
}

} // namespace
