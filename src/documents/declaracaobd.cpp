#include "declaracaobd.h"

TDeclaracaoBD::TDeclaracaoBD(TConexao *db, const TDicionarioClass *dic)
    : TTemplateBD(QStringLiteral("DECLARACAOMOV"), db, dic) {
    // The key is the taxpayer and the period typed: a generated key would go
    // into no column.
    FTipoGeraAutoInc = 0;
}

