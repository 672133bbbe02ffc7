/*
 * Builds the issued note's record and its data-access object for table NFEMITIDA. The record
 * registers two detail lists, the entry-note links and the items. The access object registers the
 * same two tables and, when asked for a detail row, creates the matching row type by table name.
 */
#include "nfemitidasbd.h"

TNFE_DADOS::TNFE_DADOS() {
    AdicionaListaDetalhe(QStringLiteral("NFEMITIDAENTRADA"));
    AdicionaListaDetalhe(QStringLiteral("NFEMITIDAITENS"));
}

TNFEmitidasBD::TNFEmitidasBD(TConexao *db, const TDicionarioClass *dic) : TNotaFiscalBD(QStringLiteral("NFEMITIDA"), db, dic) {
    AdicionaTabelaDetalhe(QStringLiteral("NFEMITIDAENTRADA"));
    AdicionaTabelaDetalhe(QStringLiteral("NFEMITIDAITENS"), QStringLiteral("NEI_CODSEQ"));
    // The note's key is typed; a generated key would go into no column.
    FTipoGeraAutoInc = 0;
    FColunasTotais = {"NFEMITIDAITENS", "NEI_VLRTOTAL", "NEI_VLRISS", "CST_CODIGO", TTipoNotaISS::Emitida,
                      "NFE_VLRSERVICO", "NFE_VLRBASECALCISS", "NFE_VLRISS", "NFE_VLRBASEISSSUBSTRF",
                      "NFE_VLRISSSUBSTITUICAORF", "NFE_VLRPRODUTO", "NFE_VLRTOTAL"};
}

std::unique_ptr<TDadosObj> TNFEmitidasBD::NovoDetalhe(const QString &tabela) {
    if (tabela == "NFEMITIDAENTRADA") return std::make_unique<TNFEMITIDAENTRADA_Dados>();
    if (tabela == "NFEMITIDAITENS") return std::make_unique<TFNFEMITIDAITENS_Dados>();
    // Any other table name yields no object.
    return nullptr;
}
