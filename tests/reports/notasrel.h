#pragma once
#include "esquema.h"
#include <QStringList>
#include <ostream>

// Readable failures.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) {
    *os << "{\n";
    for (const QString &s : l) *os << "  \"" << s.toStdString() << "\"\n";
    *os << "}";
}

// The notes the report tests print: taxpayers with a CNPJ (esquema::CONTRIB),
// a CPF (esquema::TOMADOR) and a foreign number, notes in March 2026 with and
// without items, a complementary one and one to the various-clients number.
namespace notasrel {
inline const QString DUNS = QStringLiteral("123456789");
inline const QString DIVERSOS = QStringLiteral("99999999000191");
void insereDados(TConexao &c);
} // namespace notasrel
