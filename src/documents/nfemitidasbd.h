/*
 * Declares the issued note's row types and its data-access object. TNFE_DADOS is the master row of
 * NFEMITIDA and reaches its two detail lists by table name: the entry-note links and the items.
 * Both detail row types repeat the note's key columns CAD_CNPJCPF, NFE_SERIE and NFE_NUMERONF,
 * which tie each row to its note. TNFEmitidasBD creates these types when the base class asks for a
 * master or detail row, and casts a listed row back to TNFE_DADOS.
 */
#pragma once
#include "notafiscalbd.h"

// One issued note (NFEMITIDA) with its entry-note links and its items.
class TNFE_DADOS : public TDadosObj {
public:
    TNFE_DADOS();
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"NFE_SERIE", tc_Char}, {"NFE_NUMERONF", tc_Integer},
                 {"NFE_DTEMISSAO", tc_Data}, {"FPS_CODIGO", tc_Integer}, {"PDT_CNPJCPF", tc_Varchar},
                 {"NFE_VLRBASECALCISS", tc_Float}, {"NFE_VLRISS", tc_Float}, {"NFE_VLRBASEISSSUBSTRF", tc_Float},
                 {"NFE_VLRISSSUBSTITUICAORF", tc_Float}, {"NFE_VLRSERVICO", tc_Float}, {"NFE_VLRPRODUTO", tc_Float},
                 {"NFE_VLRTOTAL", tc_Float}, {"PTL_PROTOCOLORECEB", tc_Varchar}, {"USU_CODIGO", tc_Integer},
                 {"NFE_COMPLEMENTAR", tc_Char}, {"NFE_CODIBGE", tc_Integer}, {"NFE_QAMMES", tc_Integer},
                 {"NFE_QAMANO", tc_Integer}, {"NFE_NRLOTE", tc_Integer})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(NFE_SERIE)
    DADOS_INTEGER(NFE_NUMERONF)
    DADOS_DATA(NFE_DTEMISSAO)
    DADOS_INTEGER(FPS_CODIGO)
    DADOS_TEXTO(PDT_CNPJCPF)
    DADOS_FLOAT(NFE_VLRBASECALCISS)
    DADOS_FLOAT(NFE_VLRISS)
    DADOS_FLOAT(NFE_VLRBASEISSSUBSTRF)
    DADOS_FLOAT(NFE_VLRISSSUBSTITUICAORF)
    DADOS_FLOAT(NFE_VLRSERVICO)
    DADOS_FLOAT(NFE_VLRPRODUTO)
    DADOS_FLOAT(NFE_VLRTOTAL)
    DADOS_TEXTO(PTL_PROTOCOLORECEB)
    DADOS_INTEGER(USU_CODIGO)
    DADOS_TEXTO(NFE_COMPLEMENTAR)
    DADOS_INTEGER(NFE_CODIBGE)
    DADOS_INTEGER(NFE_QAMMES)
    DADOS_INTEGER(NFE_QAMANO)
    DADOS_INTEGER(NFE_NRLOTE)

    TDadosList &Entradas() const { return *Detalhe(QStringLiteral("NFEMITIDAENTRADA")); }
    // Both accessors dereference what Detalhe returns, so they rely on the constructor registering
    // lists under exactly these table names.
    TDadosList &Itens() const { return *Detalhe(QStringLiteral("NFEMITIDAITENS")); }
};

// One link from the note to an entry note: the note's own key plus the entry note's series and
// number.
class TNFEMITIDAENTRADA_Dados : public TDadosObj {
public:
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"NFE_SERIE", tc_Char}, {"NFE_NUMERONF", tc_Integer},
                 {"NEO_SERIE", tc_Char}, {"NEO_NUMERO", tc_Integer})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(NFE_SERIE)
    DADOS_INTEGER(NFE_NUMERONF)
    DADOS_TEXTO(NEO_SERIE)
    DADOS_INTEGER(NEO_NUMERO)
};

// One item of the note; its NEI_CODSERVICO together with NEI_CODSEQ is the pair the save checks
// require to be unique within a note and not already stored for it.
class TFNFEMITIDAITENS_Dados : public TDadosObj {
public:
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"NFE_SERIE", tc_Char}, {"NFE_NUMERONF", tc_Integer},
                 {"NEI_CODSERVICO", tc_Char}, {"NEI_CODSEQ", tc_Integer}, {"NEI_DESCSERVICO", tc_Varchar},
                 {"NEI_ALIQISS", tc_Float}, {"NEI_VLRISS", tc_Float}, {"NEI_VLRTOTAL", tc_Float},
                 {"ATV_CODIGO", tc_Varchar}, {"CST_CODIGO", tc_Integer})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(NFE_SERIE)
    DADOS_INTEGER(NFE_NUMERONF)
    DADOS_TEXTO(NEI_CODSERVICO)
    DADOS_INTEGER(NEI_CODSEQ)
    DADOS_TEXTO(NEI_DESCSERVICO)
    DADOS_FLOAT(NEI_ALIQISS)
    DADOS_FLOAT(NEI_VLRISS)
    DADOS_FLOAT(NEI_VLRTOTAL)
    DADOS_TEXTO(ATV_CODIGO)
    DADOS_INTEGER(CST_CODIGO)
};

// The issued notes' data-access object.
class TNFEmitidasBD : public TNotaFiscalBD {
public:
    explicit TNFEmitidasBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);

    // The static_cast is sound only because every master row comes from NovoMestre below.
    TNFE_DADOS *Nota(int i) const { return FLista.Objeto<TNFE_DADOS>(i); }

    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TNFE_DADOS>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &tabela) override;
};
