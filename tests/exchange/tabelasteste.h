#pragma once
#include "foundation/conexao.h"
#include "foundation/dicionariobase.h"
#include "foundation/query.h"
#include <QStringList>

// Creates the named dictionary tables in a fresh test database (just the
// columns and their types; enough for the exchange's statements).
inline void criaTabelasTeste(TConexao &db, const QStringList &tabelas) {
    static const TDicionarioBase dic;
    const bool pg = db.ServerType == BD_PostgreSQL;
    for (const QString &t : tabelas) {
        QStringList cols;
        for (int i = 0; i < dic.GetQtCampos(t); ++i) {
            const TCampos c = dic.GetpFCampos(t, i);
            QString tipo;
            switch (c.TipoCampo) {
            case tc_Integer: tipo = "INTEGER"; break;
            case tc_Char: tipo = QString("CHAR(%1)").arg(c.Tamanho); break;
            case tc_Varchar: tipo = QString("VARCHAR(%1)").arg(c.Tamanho); break;
            case tc_Float:
            case tc_Number: tipo = "DOUBLE PRECISION"; break;
            case tc_Data: tipo = "DATE"; break;
            case tc_Time: tipo = "TIME"; break;
            case tc_DateTime: tipo = "TIMESTAMP"; break;
            case tc_Memo: tipo = pg ? "TEXT" : "BLOB SUB_TYPE TEXT"; break;
            case tc_Blob: tipo = pg ? "BYTEA" : "BLOB"; break;
            }
            cols << c.NomeCampo + ' ' + tipo;
        }
        TQuery q(&db);
        q.SetText("CREATE TABLE " + t + " (" + cols.join(", ") + ")");
        q.ExecSQL();
    }
}
