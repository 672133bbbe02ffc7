#pragma once
#include <QString>

// Users' passwords are kept as salted PBKDF2-SHA256 hashes in the text form
// "PBKDF2$SHA256$<iterations>$<salt base64>$<hash base64>". The iteration
// count travels with the hash, so it can grow without breaking stored rows.
namespace SenhaHash {

constexpr int IteracoesPadrao = 60000;

// A new hash of the password with a fresh random salt.
QString Gera(const QString &senha, int iteracoes = IteracoesPadrao);
// True when the stored text is a hash of this form.
bool EhHash(const QString &armazenada);
// True when the password matches the stored hash (false for any other text).
bool Confere(const QString &senha, const QString &armazenada);

} // namespace SenhaHash
