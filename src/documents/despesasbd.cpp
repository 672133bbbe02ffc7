#include "despesasbd.h"

TCadDespesasBD::TCadDespesasBD(TConexao *db, const TDicionarioClass *dic)
    : TTemplateBD(QStringLiteral("DECLARACAOANUAL"), db, dic) {
    // The key is the taxpayer and the year typed.
    FTipoGeraAutoInc = 0;
}
