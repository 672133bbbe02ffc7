#pragma once
#include "foundation/conexao.h"
#include "foundation/dicionariobase.h"
#include "testdb.h"
#include <QStringList>

// Creates the named dictionary tables in a fresh test database (columns and
// their types only; enough for the exchange's statements).
inline void criaTabelasTeste(TConexao &db, const QStringList &tabelas) {
    static const TDicionarioBase dic;
    testdb::criaTabelasDicionario(db, dic, tabelas, false);
}
