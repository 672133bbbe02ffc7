#include "nfanuladasbd.h"
#include "nfemitidasregras.h"

TNFAnuladasBD::TNFAnuladasBD(TConexao *db, const TDicionarioClass *dic) : TTemplateBD(QStringLiteral("NFANULADA"), db, dic) {
    // The key is typed; a generated key would go into no column.
    FTipoGeraAutoInc = 0;
}

bool TNFAnuladasBD::GravarDadosDetalhes(int) {
    // No detail tables: only the protocol mark rides on the row's transaction.
    if (!FProtocoloDesatualizar.isEmpty()) {
        MarcaProtocoloDesatualizado(FProtocoloDesatualizar, Database());
        FProtocoloDesatualizar.clear();
    }
    return true;
}
