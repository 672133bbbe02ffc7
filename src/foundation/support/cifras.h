#pragma once
#include "excecao.h"
#include "formats.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class TIniFile;

// Keys of the two stored credential formats. They are settings whose
// defaults are the keys that CONFIGBD.INI values and stored passwords were
// written with; changing one makes those values unreadable.
namespace ChavesCifra {
QString configuracao();                 // CONFIGBD.INI user and password
QString senha();                        // users' passwords (old stored form)
void setConfiguracao(const QString &chave);
void setSenha(const QString &chave);
void restauraPadroes();
// Section "CIFRAS", keys "CHAVECONFIGBD" and "CHAVESENHA"; missing keys keep the current value.
void carrega(const TIniFile &ini);
}

class EKeyError : public Exception {
public:
    explicit EKeyError(const QString &m) : Exception(m, QStringLiteral("EKeyError")) {}
};
class EInputError : public Exception {
public:
    explicit EInputError(const QString &m) : Exception(m, QStringLiteral("EInputError")) {}
};

// RC6 (32-bit words, 20 rounds, 16-byte blocks) with whole-string padding
// and its own Base64 text form.
class TRC6 {
public:
    enum TCipherMode { ECB, CBC, CFB, OFB };
    enum TKeySize { Small128, Med192, Large256 };
    enum TStringMode { smEncode, smNormal };

    TCipherMode CipherMode = ECB;
    TKeySize KeySize = Small128;
    TStringMode StringMode = smEncode;

    void InitialiseString(const QByteArray &key);
    void LoadIVString(const QByteArray &text);
    // In smEncode the cipher side is the encoded text; in smNormal raw bytes.
    QByteArray EncryptString(const QByteArray &plain);
    QByteArray DecryptString(const QByteArray &cipher);

    static QByteArray EncodeString(const QByteArray &bytes);
    static QByteArray DecodeString(const QByteArray &text);   // throws EConvertError

    // One block through the core (the published algorithm, for test vectors).
    void EncBlock(uint8_t block[16]) const;
    void DecBlock(uint8_t block[16]) const;

private:
    void CheckKeys() const;
    void EncryptBlockMode(uint8_t block[16]);
    void DecryptBlockMode(uint8_t block[16]);

    std::array<uint32_t, 44> S{};
    std::array<uint8_t, 16> IV{};
    bool m_keySet = false;
    bool m_ivSet = false;
};

// The configuration cipher of CONFIGBD.INI values: RC6, ECB, 128-bit key.
class TCriptografia {
public:
    TCriptografia();
    void InicializaChave(const QString &chave);
    // A non-empty key replaces the current one for later calls too.
    QString Criptografa(const QString &texto, const QString &chave = QString());
    // On any failure shows "Erro ao descriptografar!" and gives an empty text.
    QString DescCriptografa(const QString &texto, const QString &chave = QString());
private:
    TRC6 m_rc6;
};

// PC1 with a 128-bit key and output as letters "a".."p".
class TCrypto {
public:
    enum TActionType { atCrypto, atDCrypto };
    enum TTypeCipher { tcHexadecimal, tcDecimal, tcUnix, tcInterbase, tcPC128 };

    QString Input;
    QString Output;
    QString Key;
    TActionType Action = atCrypto;
    TTypeCipher TypeCipher = tcPC128;

    // Only the PC1 mode is implemented; the others are unused by the system.
    void Execute();

    static QByteArray CryptPC128(const QByteArray &key, const QByteArray &plain);
    static QByteArray DecryptPC128(const QByteArray &key, const QByteArray &letters);
};

// The password cipher of the users' old stored passwords.
class TCryptoSenha {
public:
    TCryptoSenha();
    QString Criptografa(const QString &senha);
    QString Descriptografa(const QString &letras);
private:
    TCrypto m_crypto;
};
