#include "nfanuladasbd.h"

TNFAnuladasBD::TNFAnuladasBD(TConexao *db, const TDicionarioClass *dic) : TTemplateBD(QStringLiteral("NFANULADA"), db, dic) {
    // The key is typed; a generated key would go into no column.
    FTipoGeraAutoInc = 0;
}

