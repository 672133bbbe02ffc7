#include "nfentradabd.h"

TNEO_DADOS::TNEO_DADOS() { AdicionaListaDetalhe(QStringLiteral("NFENTRADAITEM")); }

TNFEntradaBD::TNFEntradaBD(TConexao *db, const TDicionarioClass *dic)
    : TNotaFiscalBD(QStringLiteral("NFENTRADA"), db, dic) {
    AdicionaTabelaDetalhe(QStringLiteral("NFENTRADAITEM"), QStringLiteral("NOI_CODSEQ"));
    // The note's key is typed; a generated key would go into no column.
    FTipoGeraAutoInc = 0;
    FColunasTotais = {"NFENTRADAITEM", "NOI_VLRESTIMADO", {}, {}, TTipoNotaISS::Emitida, "NEO_VLRESTIMADO", {}, {}, {}, {}, {}, {}};
}

std::unique_ptr<TDadosObj> TNFEntradaBD::NovoDetalhe(const QString &tabela) {
    return tabela == "NFENTRADAITEM" ? std::make_unique<TNFEITEM_Dados>() : nullptr;
}
