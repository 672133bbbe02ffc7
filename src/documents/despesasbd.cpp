#include "despesasbd.h"

TCadDespesasBD::TCadDespesasBD(TConexao *db, const TDicionarioClass *dic)
    : TTemplateBD(QStringLiteral("DECLARACAOANUAL"), db, dic) {
    // The key is the taxpayer and the year typed.
    FTipoGeraAutoInc = 0;
    // Only the question tells a delivered row is changed: its protocol stays.
    FDesatualizaEntregue = false;
}
