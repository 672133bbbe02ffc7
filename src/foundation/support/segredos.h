#pragma once
#include <QString>

// Secrets the process knows (database password, user passwords, the
// transmission key): every log text (error file, error row, SQL trace) goes
// out with them replaced by "****".
namespace Segredos {
void Registra(const QString &segredo);
QString Oculta(QString texto);
} // namespace Segredos
