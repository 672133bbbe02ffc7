#pragma once
#include <QString>

// Check digits and text filters the registers and notes need.
namespace doc {
QString SoNumero(const QString &texto);
bool TestCPF(const QString &texto);
bool TestCGC(const QString &texto);
bool ConsistenciaEmail(const QString &texto);
// Digits read as an integer and written back (leading zeros dropped).
QString RetiraZerosEsquerda(const QString &digitos);
}
