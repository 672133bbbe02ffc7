#pragma once
#include "shellfixture.h"

namespace shelltest {
// The three history tables, with the columns the viewer reads (another
// writer creates and fills them; the program only reads them).
inline void criaTabelasHistorico(TConexao &db) {
    for (const char *s :
         {"CREATE TABLE PRINCHISTORICOGERAL (ID INTEGER, PH_TABELA VARCHAR(60), PH_PK VARCHAR(60), PH_PK2 VARCHAR(60), "
          "PH_VALOR VARCHAR(100), PH_VALOR2 VARCHAR(100), PH_DATA TIMESTAMP, PH_USUARIO INTEGER, PH_ACAO INTEGER, PH_SEQ INTEGER)",
          "CREATE TABLE PRINCHISTORICODETALHE (ID INTEGER, PD_TABELA VARCHAR(60), PD_PK VARCHAR(60), PD_PK2 VARCHAR(60), "
          "PD_VALOR VARCHAR(100), PD_VALOR2 VARCHAR(100), PD_ACAO INTEGER, PD_SEQ INTEGER)",
          "CREATE TABLE HISTORICOGERAL (ID INTEGER, HG_SEQ INTEGER, HG_CAMPO VARCHAR(60), HG_DE VARCHAR(200), HG_PARA VARCHAR(200))"})
        exec(db, s);
}
} // namespace shelltest
