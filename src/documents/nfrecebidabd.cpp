/*
 * Builds the received notes' data-access object on table NFRECEBIDA, with the items as its one
 * detail table, and hands out an item record only for that table.
 */
#include "nfrecebidabd.h"

TNFR_DADOS::TNFR_DADOS() { AdicionaListaDetalhe(QStringLiteral("NFRECEBIDAITENS")); }

TNFRecebidaBD::TNFRecebidaBD(TConexao *db, const TDicionarioClass *dic)
    : TNotaFiscalBD(QStringLiteral("NFRECEBIDA"), db, dic) {
    AdicionaTabelaDetalhe(QStringLiteral("NFRECEBIDAITENS"), QStringLiteral("NRI_CODSEQ"));
    // The note's key is typed; a generated key would go into no column.
    FTipoGeraAutoInc = 0;
    // In TColunasTotaisNF order: items table, item total, item ISS and CST, then the header's
    // service, base, ISS, substitution base and ISS, products and note total.
    FColunasTotais = {"NFRECEBIDAITENS", "NRI_VLRTOTAL", "NRI_VLRISS", "CST_CODIGO", TTipoNotaISS::Recebida,
                      "NFR_VLRSERVICO", "NFR_VLRBASECALCISS", "NFR_VLRISS", "NFR_VLRBASESBTISSRF",
                      "NFR_VLRISSSUBSTITUICAORF", "NFR_VLRPRODUTO", "NFR_VLRTOTAL"};
}

std::unique_ptr<TDadosObj> TNFRecebidaBD::NovoDetalhe(const QString &tabela) {
    return tabela == "NFRECEBIDAITENS" ? std::make_unique<TNRECITEM_Dados>() : nullptr;
}
