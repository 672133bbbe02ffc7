#pragma once
#include "foundation/db/conexao.h"
#include "foundation/schema/dicionariobase.h"
#include "testdb.h"
#include <QStringList>

// The built-in dictionary, built once for the test program.
inline const TDicionarioBase &dicionarioTeste() {
    static const TDicionarioBase d;
    return d;
}

// Creates the named dictionary tables in a fresh test database (columns and
// their types only; enough for the exchange's statements).
inline void criaTabelasTeste(TConexao &db, const QStringList &tabelas) {
    testdb::criaTabelasDicionario(db, dicionarioTeste(), tabelas, false);
}
