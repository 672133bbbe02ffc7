/*
 * Holds the two credential ciphers and their keys. TCriptografia encrypts configuration values
 * with RC6 in ECB, with padding and a Base64-like text form over its own alphabet. TCrypto runs a
 * PC1 stream cipher that writes each byte as two letters from "a" to "p", and TCryptoSenha wraps
 * it with the password key. Both read their keys from the ChavesCifra globals when constructed,
 * and carrega may replace those globals from the configuration file. Text becomes Windows-1252
 * bytes before ciphering and is converted back afterwards.
 */
#include "cifras.h"
#include "inifile.h"
#include "prompt.h"
#include "textcodec.h"
#include <algorithm>
#include <cstring>

// ---- keys -----------------------------------------------------------------

namespace {
const QString kChaveConfigPadrao = QStringLiteral("ZEPHYRCLOAK");
const QString kChaveSenhaPadrao = QStringLiteral("KLAMBUDGER");
// Process-wide current keys. Cipher objects read them only in their constructors, so a change
// affects only objects made afterwards.
QString g_chaveConfig = kChaveConfigPadrao;
QString g_chaveSenha = kChaveSenhaPadrao;

const char kMsgErroDescriptografar[] = "Erro ao descriptografar!";

// The stored forms are single-byte Windows-1252; a character outside it would be lost.
QByteArray bytesCifraveis(const QString &s) {
    // Throws rather than let a character be dropped by the single-byte conversion.
    if (!representavelWin1252(s))
        throw Exception(QStringLiteral("O texto contém caracteres que não podem ser cifrados."));
    return toWin1252(s);
}
}

namespace ChavesCifra {
QString configuracao() { return g_chaveConfig; }
QString senha() { return g_chaveSenha; }
void setConfiguracao(const QString &chave) { g_chaveConfig = chave; }
void setSenha(const QString &chave) { g_chaveSenha = chave; }
void restauraPadroes() {
    g_chaveConfig = kChaveConfigPadrao;
    g_chaveSenha = kChaveSenhaPadrao;
}
void carrega(const TIniFile &ini) {
    if (ini.ValueExists("CIFRAS", "CHAVECONFIGBD")) g_chaveConfig = ini.ReadString("CIFRAS", "CHAVECONFIGBD");
    if (ini.ValueExists("CIFRAS", "CHAVESENHA")) g_chaveSenha = ini.ReadString("CIFRAS", "CHAVESENHA");
}
}

// ---- RC6 ------------------------------------------------------------------

namespace {
constexpr uint32_t P32 = 0xB7E15163u;
constexpr uint32_t Q32 = 0x9E3779B9u;
// Twenty rounds use 2 * 20 + 4 = 44 round keys, the size of S.
constexpr int kRounds = 20;

// The count is masked to 0..31; a count of 0 returns v unchanged, since a 32-bit shift by 32 is
// undefined.
inline uint32_t rotl(uint32_t v, uint32_t n) { n &= 31; return n ? (v << n) | (v >> (32 - n)) : v; }
inline uint32_t rotr(uint32_t v, uint32_t n) { n &= 31; return n ? (v >> n) | (v << (32 - n)) : v; }

// Little-endian: bytes 01 02 03 04 give 0x04030201.
inline uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void put32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}

// The index order differs from standard Base64, so standard decoders cannot read this text form.
const char kAlfabeto[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Inverse of kAlfabeto: '+' is 0, '0' is 2, 'A' is 12 and 'a' is 38; any other character gives -1.
int valorBase64(char c) {
    if (c == '+') return 0;
    if (c == '-') return 1;
    if (c >= '0' && c <= '9') return c - '0' + 2;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 12;
    if (c >= 'a' && c <= 'z') return c - 'a' + 38;
    return -1;
}
}

void TRC6::InitialiseString(const QByteArray &key) {
    if (key.isEmpty() || key.size() > 156)
        throw EKeyError(QStringLiteral("RC6: Key must be between 1 and 156 bytes"));
    uint8_t bloco[256] = {};
    std::memcpy(bloco, key.constData(), size_t(key.size()));
    // Only the first b bytes of the zero-filled block are used: with Small128, a 10-byte key
    // becomes those 10 bytes plus 6 zeros, and key bytes after the 16th are ignored.
    const int b = KeySize == Small128 ? 16 : KeySize == Med192 ? 24 : 32;
    const int c = b / 4;
    uint32_t L[8];
    for (int i = 0; i < c; ++i) L[i] = le32(bloco + 4 * i);
    S[0] = P32;
    for (int k = 1; k < 44; ++k) S[k] = S[k - 1] + Q32;
    uint32_t A = 0, B = 0;
    int s = 0, t = 0;
    // With 44 round keys and c ≤ 8, this mixes 3 × 44 = 132 times.
    for (int k = 0; k < 3 * std::max(44, c); ++k) {
        A = S[s] = rotl(S[s] + A + B, 3);
        B = L[t] = rotl(L[t] + A + B, A + B);
        s = (s + 1) % 44;
        t = (t + 1) % c;
    }
    m_keySet = true;
}

void TRC6::LoadIVString(const QByteArray &text) {
    IV.fill(0);
    // Folds any length into 16 bytes by XOR: a 20-byte text XORs its bytes 16..19 into IV[0..3].
    for (int k = 0; k < text.size(); ++k) IV[k % 16] ^= uint8_t(text[k]);
    m_ivSet = true;
}

void TRC6::CheckKeys() const {
    if (!m_keySet) throw EKeyError(QStringLiteral("RC6: Key not set"));
    // ECB never reads the IV, so only the other modes require it.
    if (CipherMode != ECB && !m_ivSet) throw EKeyError(QStringLiteral("RC6: IV not set"));
}

void TRC6::EncBlock(uint8_t blk[16]) const {
    uint32_t A = le32(blk), B = le32(blk + 4), C = le32(blk + 8), D = le32(blk + 12);
    B += S[0];
    D += S[1];
    for (int k = 1; k <= kRounds; ++k) {
        const uint32_t t = rotl(B * (2 * B + 1), 5);
        const uint32_t u = rotl(D * (2 * D + 1), 5);
        A = rotl(A ^ t, u) + S[2 * k];
        C = rotl(C ^ u, t) + S[2 * k + 1];
        // Rotates the registers: (A, B, C, D) becomes (B, C, D, A).
        const uint32_t a = A; A = B; B = C; C = D; D = a;
    }
    A += S[42];
    C += S[43];
    put32(blk, A); put32(blk + 4, B); put32(blk + 8, C); put32(blk + 12, D);
}

void TRC6::DecBlock(uint8_t blk[16]) const {
    uint32_t A = le32(blk), B = le32(blk + 4), C = le32(blk + 8), D = le32(blk + 12);
    C -= S[43];
    A -= S[42];
    for (int k = kRounds; k >= 1; --k) {
        // Undoes the rotation first, then the round steps in reverse, so each round mirrors
        // EncBlock.
        const uint32_t d = D; D = C; C = B; B = A; A = d;
        const uint32_t u = rotl(D * (2 * D + 1), 5);
        const uint32_t t = rotl(B * (2 * B + 1), 5);
        C = rotr(C - S[2 * k + 1], t) ^ u;
        A = rotr(A - S[2 * k], u) ^ t;
    }
    D -= S[1];
    B -= S[0];
    put32(blk, A); put32(blk + 4, B); put32(blk + 8, C); put32(blk + 12, D);
}

// IV is updated in place and is not reset between strings, so in CBC, CFB and OFB each string
// continues the previous chain.
void TRC6::EncryptBlockMode(uint8_t blk[16]) {
    switch (CipherMode) {
    case ECB:
        EncBlock(blk);
        break;
    case CBC:
        for (int i = 0; i < 16; ++i) blk[i] ^= IV[i];
        EncBlock(blk);
        std::memcpy(IV.data(), blk, 16);
        break;
    case CFB: {
        uint8_t e[16];
        std::memcpy(e, IV.data(), 16);
        EncBlock(e);
        for (int i = 0; i < 16; ++i) blk[i] ^= e[i];
        std::memcpy(IV.data(), blk, 16);
        break;
    }
    case OFB:
        // OFB encrypts the IV itself to get the keystream; encryption and decryption are the same
        // step.
        EncBlock(IV.data());
        for (int i = 0; i < 16; ++i) blk[i] ^= IV[i];
        break;
    }
}

void TRC6::DecryptBlockMode(uint8_t blk[16]) {
    switch (CipherMode) {
    case ECB:
        DecBlock(blk);
        break;
    case CBC: {
        uint8_t c[16];
        // The ciphertext is saved before the in-place decryption because it becomes the next IV.
        std::memcpy(c, blk, 16);
        DecBlock(blk);
        for (int i = 0; i < 16; ++i) blk[i] ^= IV[i];
        std::memcpy(IV.data(), c, 16);
        break;
    }
    case CFB: {
        uint8_t e[16], c[16];
        std::memcpy(c, blk, 16);
        std::memcpy(e, IV.data(), 16);
        EncBlock(e);
        for (int i = 0; i < 16; ++i) blk[i] ^= e[i];
        std::memcpy(IV.data(), c, 16);
        break;
    }
    case OFB:
        EncBlock(IV.data());
        for (int i = 0; i < 16; ++i) blk[i] ^= IV[i];
        break;
    }
}

QByteArray TRC6::EncryptString(const QByteArray &plain) {
    CheckKeys();
    // Empty input returns empty, with no padding block.
    if (plain.isEmpty()) return QByteArray();
    QByteArray buf = plain;
    // Always adds 1..16 bytes, each equal to the count: 5 bytes get 11 bytes of 11, and 16 bytes
    // get a whole extra block of 16s.
    const int n = 16 - int(plain.size() % 16);
    buf.append(n, char(n));
    auto *p = reinterpret_cast<uint8_t *>(buf.data());
    for (qsizetype off = 0; off < buf.size(); off += 16) EncryptBlockMode(p + off);
    return StringMode == smEncode ? EncodeString(buf) : buf;
}

QByteArray TRC6::DecryptString(const QByteArray &cipher) {
    CheckKeys();
    if (cipher.isEmpty()) return QByteArray();
    QByteArray buf = StringMode == smEncode ? DecodeString(cipher) : cipher;
    // In smEncode, the 22 characters of one block decode to 16 bytes; shorter input cannot hold a
    // block.
    if (buf.size() < 16) throw EInputError(QStringLiteral("RC6: Input not valid - too short"));
    // Only a hand-edited value can end in a partial block.
    if (buf.size() % 16 != 0) throw EInputError(QStringLiteral("RC6: Input not valid - partial block"));
    auto *p = reinterpret_cast<uint8_t *>(buf.data());
    for (qsizetype off = 0; off < buf.size(); off += 16) DecryptBlockMode(p + off);
    const int L = uint8_t(buf.back());
    // A last byte of 1..16 removes that many bytes; any other value removes one byte.
    buf.chop(L >= 1 && L <= 16 ? L : 1);
    return buf;
}

// Three bytes become four characters; a trailing 1 or 2 bytes become 2 or 3 characters, with no
// padding characters. For example, 16 bytes give 20 + 2 = 22 characters.
QByteArray TRC6::EncodeString(const QByteArray &bytes) {
    QByteArray out;
    out.reserve((bytes.size() * 4 + 2) / 3);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; i += 3) {
        const int resto = int(std::min<qsizetype>(3, n - i));
        const uint32_t v = uint32_t(p[i]) << 16 | uint32_t(resto > 1 ? p[i + 1] : 0) << 8 | (resto > 2 ? p[i + 2] : 0);
        out += kAlfabeto[(v >> 18) & 63];
        out += kAlfabeto[(v >> 12) & 63];
        if (resto > 1) out += kAlfabeto[(v >> 6) & 63];
        if (resto > 2) out += kAlfabeto[v & 63];
    }
    return out;
}

QByteArray TRC6::DecodeString(const QByteArray &text) {
    QByteArray out;
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        const int v = valorBase64(ch);
        if (v < 0) throw EConvertError(QStringLiteral("RC6: Error converting from Base64 - invalid character"));
        // acc may lose its high bits when it overflows, but only the low bits + 8 bits are ever
        // read.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    // Leftover bits under 8 are dropped: 22 characters give 132 bits, so 16 bytes with 4 bits
    // discarded.
    return out;
}

// ---- configuration cipher ---------------------------------------------------

TCriptografia::TCriptografia() {
    m_rc6.CipherMode = TRC6::ECB;
    m_rc6.KeySize = TRC6::Small128;
    m_rc6.StringMode = TRC6::smEncode;
    // An empty or over-156-byte configuration key makes InitialiseString throw from this
    // constructor.
    InicializaChave(ChavesCifra::configuracao());
}

void TCriptografia::InicializaChave(const QString &chave) {
    // The same bytes serve as IV and as key.
    const QByteArray k = toWin1252(chave);
    m_rc6.LoadIVString(k);
    m_rc6.InitialiseString(k);
}

QString TCriptografia::Criptografa(const QString &texto, const QString &chave) {
    if (!chave.isEmpty()) InicializaChave(chave);
    // The encoded text uses only ASCII from kAlfabeto, so Latin-1 maps it one to one.
    return QString::fromLatin1(m_rc6.EncryptString(bytesCifraveis(texto)));
}

QString TCriptografia::DescCriptografa(const QString &texto, const QString &chave) {
    try {
        if (!chave.isEmpty()) InicializaChave(chave);
        return fromWin1252(m_rc6.DecryptString(texto.toLatin1()));
    } catch (const std::exception &) {
        prompt().warning(QString::fromUtf8(kMsgErroDescriptografar));
        return QString();
    }
}

// ---- PC1 --------------------------------------------------------------------

namespace {
// PC1 state; reset for every text, so results never depend on earlier calls.
struct Pc1 {
    // The constructor fills K with up to 16 key bytes and leaves the rest zero; W, E, X, n and M
    // are the running state of code().
    uint8_t K[16] = {};
    uint16_t W[8] = {};
    uint16_t E = 0, X = 0, n = 0, M = 0;

    explicit Pc1(const QByteArray &key) {
        std::memcpy(K, key.constData(), size_t(std::min<qsizetype>(16, key.size())));
    }
    // One step: mixes W[n], X and E through fixed multipliers, stores the new X, W[n] and E,
    // advances n, and returns a 16-bit value.
    uint16_t code() {
        uint16_t d = X + n;
        uint16_t a = W[n];
        uint16_t c = 0x015A;
        std::swap(a, E);
        std::swap(a, d);
        if (a != 0) a = uint16_t(a * 0x4E35);
        std::swap(a, c);
        if (a != 0) {
            a = uint16_t(a * E);
            c = uint16_t(a + c);
        }
        std::swap(a, E);
        a = uint16_t(a * 0x4E35);
        d = uint16_t(c + d);
        a = uint16_t(a + 1);
        X = d;
        W[n] = a;
        ++n;
        return uint16_t(a ^ d);
    }
    // Loads the 8 words of W from K pairs chained by XOR and XORs the 8 outputs of code into M. n
    // returns to 0, while X and E carry over, so each byte's mask depends on every earlier byte.
    void assemble() {
        W[0] = uint16_t(K[0] * 256 + K[1]);
        M = code();
        for (int k = 1; k < 8; ++k) {
            W[k] = uint16_t(W[k - 1] ^ (K[2 * k] * 256 + K[2 * k + 1]));
            M ^= code();
        }
        n = 0;
    }
    // For example, M = 0x1234 gives mask 0x12 ^ 0x34 = 0x26.
    uint8_t mascara() const { return uint8_t((M >> 8) ^ (M & 0xFF)); }
};

QByteArray chavePc1(const QByteArray &key) {
    // An empty key is replaced by a fixed built-in key; longer keys keep their first 16 bytes.
    if (key.isEmpty()) return QByteArrayLiteral("Brumelt");
    return key.left(16);
}

const char kLetras[] = "abcdefghijklmnop";
// Characters outside 'a'..'p' count as 0.
int valorLetra(char c) { return c >= 'a' && c <= 'p' ? c - 'a' : 0; }
}

QByteArray TCrypto::CryptPC128(const QByteArray &key, const QByteArray &plain) {
    Pc1 st(chavePc1(key));
    QByteArray out;
    out.reserve(plain.size() * 2);
    for (char ch : plain) {
        const uint8_t p = uint8_t(ch);
        st.assemble();
        // Mixing each plain byte into K after taking its mask makes later masks depend on the
        // text; DecryptPC128 keeps the same order so the states match.
        for (uint8_t &k : st.K) k ^= p;
        const uint8_t q = p ^ st.mascara();
        out += kLetras[q >> 4];
        // Byte 0x4A becomes "e" (4) followed by "k" (10).
        out += kLetras[q & 15];
    }
    return out;
}

QByteArray TCrypto::DecryptPC128(const QByteArray &key, const QByteArray &letters) {
    QByteArray in = letters;
    // Only the first '\r' and the first '\n' are removed, such as one trailing line break.
    const qsizetype cr = in.indexOf('\r');
    if (cr >= 0) in.remove(cr, 1);
    const qsizetype lf = in.indexOf('\n');
    if (lf >= 0) in.remove(lf, 1);
    Pc1 st(chavePc1(key));
    QByteArray out;
    // A lone last letter is ignored.
    for (qsizetype i = 0; i + 1 < in.size(); i += 2) {
        const uint8_t q = uint8_t(16 * valorLetra(in[i]) + valorLetra(in[i + 1]));
        st.assemble();
        const uint8_t p = q ^ st.mascara();
        for (uint8_t &k : st.K) k ^= p;
        out += char(p);
    }
    const qsizetype zero = out.indexOf('\0');
    // The result ends at the first zero byte.
    if (zero >= 0) out.truncate(zero);
    return out;
}

void TCrypto::Execute() {
    if (TypeCipher != tcPC128)
        throw Exception(QStringLiteral("Modo de cifra não disponível."));
    // The key is cut to 16 characters; chavePc1 cuts the bytes to 16 again.
    if (Key.size() > 16) Key = Key.left(16);
    const QByteArray key = toWin1252(Key);
    if (Action == atCrypto) {
        const QByteArray in = bytesCifraveis(Input);
        // The cipher treats its buffers as zero-terminated.
        if (in.contains('\0')) throw Exception(QStringLiteral("O texto contém caracteres que não podem ser cifrados."));
        Output = QString::fromLatin1(CryptPC128(key, in));
    } else {
        Output = fromWin1252(DecryptPC128(key, Input.toLatin1()));
    }
}

TCryptoSenha::TCryptoSenha() {
    // The password key is read once, here; later ChavesCifra changes do not reach this object.
    m_crypto.Key = ChavesCifra::senha();
    m_crypto.TypeCipher = TCrypto::tcPC128;
}

QString TCryptoSenha::Criptografa(const QString &senha) {
    m_crypto.Action = TCrypto::atCrypto;
    m_crypto.Input = senha;
    // Execute throws on characters that cannot be represented or on a zero character, and the
    // exception propagates to the caller.
    m_crypto.Execute();
    return m_crypto.Output;
}

QString TCryptoSenha::Descriptografa(const QString &letras) {
    m_crypto.Action = TCrypto::atDCrypto;
    m_crypto.Input = letras;
    m_crypto.Execute();
    return m_crypto.Output;
}
