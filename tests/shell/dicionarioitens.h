#pragma once
#include "foundation/schema/dicionario.h"

namespace shelltest {
// A small register for the history and listing tests: ITEMHIST (two key
// columns, text, money, date, a result-only and a hidden column) and its
// detail ITEMDET.
inline void dicionarioItens(TDicionarioClass &d) {
    d.SetNomeTabela("ITEMHIST", "Itens de teste");
    d.AdicionaCampos("ITEMHIST", "ITH_CODIGO", tc_Integer, 0, "Código", tc_Primary, 0, {}, true);
    d.AdicionaCampos("ITEMHIST", "ITH_SERIE", tc_Varchar, 5, "Série", tc_Primary, 0, {}, true);
    d.AdicionaCampos("ITEMHIST", "ITH_NOME", tc_Varchar, 30, "Nome", tc_Dados, 0, {}, false);
    d.AdicionaCampos("ITEMHIST", "ITH_VALOR", tc_Float, 0, "Valor", tc_Dados, 0, {}, false);
    d.AdicionaCampos("ITEMHIST", "ITH_DATA", tc_Data, 0, "Data", tc_Dados, 0, {}, false);
    d.AdicionaCampos("ITEMHIST", "ITH_OBS", tc_Varchar, 20, "Observação", tc_Dados, 1, {}, false);
    d.AdicionaCampos("ITEMHIST", "ITH_OCULTO", tc_Varchar, 10, "Oculto", tc_Dados, 2, {}, false);
    d.SetNomeTabela("ITEMDET", "Detalhe");
    d.AdicionaCampos("ITEMDET", "IDT_SEQ", tc_Integer, 0, "Sequência", tc_Primary, 0, {}, true);
    d.AdicionaCampos("ITEMDET", "IDT_TEXTO", tc_Varchar, 20, "Texto", tc_Dados, 0, {}, false);
    d.AdicionaCampos("ITEMDET", "IDT_QUANDO", tc_DateTime, 0, "Quando", tc_Dados, 0, {}, false);
}
} // namespace shelltest
