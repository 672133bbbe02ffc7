#pragma once
#include <QString>

// Run a statement text handed in (report functions) on the main connection,
// as a protected read (leituraprotegida.h): only a single SELECT or WITH
// statement is accepted.
QString BuscaValorBancoDados(const QString &statement, const QString &field);
QString BuscaMemoBancoDados(const QString &statement, const QString &field);
