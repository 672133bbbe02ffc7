/*
 * Makes and checks salted PBKDF2-SHA256 password hashes as '$'-separated text. Gera draws a
 * 16-byte salt, derives a 32-byte key and writes the prefix, iteration count, salt and key in
 * base64. Confere splits that text, rejects any malformed part, derives again with the stored
 * count and salt, and compares in constant time.
 */
#include "senhahash.h"
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace {
const QString kPrefixo = QStringLiteral("PBKDF2$SHA256$");
constexpr int kTamSal = 16;
constexpr int kTamHash = 32;

QByteArray deriva(const QString &senha, const QByteArray &sal, int iteracoes) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, senha.toUtf8(), sal, iteracoes, kTamHash);
}

// Same time whatever the first differing byte.
bool iguais(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    for (qsizetype i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}
} // namespace

namespace SenhaHash {

QString Gera(const QString &senha, int iteracoes) {
    QByteArray sal(kTamSal, Qt::Uninitialized);
    // Four 32-bit words fill the 16 salt bytes, so kTamSal must stay a multiple of 4.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(sal.data()), kTamSal / 4);
    return kPrefixo + QString::number(iteracoes) + u'$' + QString::fromLatin1(sal.toBase64()) + u'$' +
           QString::fromLatin1(deriva(senha, sal, iteracoes).toBase64());
}

bool EhHash(const QString &armazenada) { return armazenada.trimmed().startsWith(kPrefixo); }

bool Confere(const QString &senha, const QString &armazenada) {
    const QString t = armazenada.trimmed();
    if (!t.startsWith(kPrefixo)) return false;
    const QStringList p = t.mid(kPrefixo.size()).split(u'$');
    // Exactly three parts are accepted: iterations, salt and hash. An extra '$' fails.
    if (p.size() != 3) return false;
    bool ok = false;
    const int iteracoes = p[0].toInt(&ok);
    // The cap keeps a stored count from asking for an unbounded derivation.
    if (!ok || iteracoes < 1 || iteracoes > 10000000) return false;
    const QByteArray sal = QByteArray::fromBase64(p[1].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(p[2].toLatin1());
    if (sal.isEmpty() || hash.size() != kTamHash) return false;
    return iguais(deriva(senha, sal, iteracoes), hash);
}

} // namespace SenhaHash
