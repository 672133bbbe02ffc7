/*
 * Declares the received note's header record and item record as column lists with typed accessors,
 * and the data-access object that pairs them. The header's Itens() reaches the item list its
 * constructor registers, and the object's NovoMestre and NovoDetalhe overrides return these two
 * record types.
 */
#pragma once
#include "notafiscalbd.h"

// One received note (NFRECEBIDA) with its items; the issuer (PDT_CNPJCPF) is
// part of the key.
class TNFR_DADOS : public TDadosObj {
public:
    // Registers the items list by name; Itens() dereferences what Detalhe returns for that name,
    // so the registration must happen here.
    TNFR_DADOS();
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"USU_CODIGO", tc_Integer}, {"NFR_SERIE", tc_Char},
                 {"NFR_NUMERONF", tc_Integer}, {"PDT_CNPJCPF", tc_Varchar}, {"NFR_DTEMISSAO", tc_Data},
                 {"NFR_VLRTOTAL", tc_Float}, {"NFR_VLRSERVICO", tc_Float}, {"NFR_VLRISS", tc_Float},
                 {"FPS_CODIGO", tc_Integer}, {"PTL_PROTOCOLORECEB", tc_Varchar}, {"NFR_VLRBASECALCISS", tc_Float},
                 {"NFR_VLRBASESBTISSRF", tc_Float}, {"NFR_VLRISSSUBSTITUICAORF", tc_Float},
                 {"NFR_VLRPRODUTO", tc_Float}, {"NFR_COMPLEMENTAR", tc_Char}, {"NFR_CODIBGE", tc_Integer})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_INTEGER(USU_CODIGO)
    DADOS_TEXTO(NFR_SERIE)
    DADOS_INTEGER(NFR_NUMERONF)
    DADOS_TEXTO(PDT_CNPJCPF)
    DADOS_DATA(NFR_DTEMISSAO)
    DADOS_FLOAT(NFR_VLRTOTAL)
    DADOS_FLOAT(NFR_VLRSERVICO)
    DADOS_FLOAT(NFR_VLRISS)
    DADOS_INTEGER(FPS_CODIGO)
    DADOS_TEXTO(PTL_PROTOCOLORECEB)
    DADOS_FLOAT(NFR_VLRBASECALCISS)
    DADOS_FLOAT(NFR_VLRBASESBTISSRF)
    DADOS_FLOAT(NFR_VLRISSSUBSTITUICAORF)
    DADOS_FLOAT(NFR_VLRPRODUTO)
    DADOS_TEXTO(NFR_COMPLEMENTAR)
    DADOS_INTEGER(NFR_CODIBGE)

    TDadosList &Itens() const { return *Detalhe(QStringLiteral("NFRECEBIDAITENS")); }
};

class TNRECITEM_Dados : public TDadosObj {
public:
    // Each item row repeats the note's key (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF and PDT_CNPJCPF),
    // and NRI_CODSEQ, the detail key the data-access object registers, tells one note's items
    // apart.
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"NFR_SERIE", tc_Char}, {"NFR_NUMERONF", tc_Integer},
                 {"NRI_CODSERVICO", tc_Char}, {"NRI_CODSEQ", tc_Integer}, {"NRI_DESCSERVICO", tc_Varchar},
                 {"NRI_ALIQISS", tc_Float}, {"NRI_VLRISS", tc_Float}, {"NRI_VLRTOTAL", tc_Float},
                 {"CST_CODIGO", tc_Integer}, {"ATV_CODIGO", tc_Varchar}, {"PDT_CNPJCPF", tc_Varchar})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(NFR_SERIE)
    DADOS_INTEGER(NFR_NUMERONF)
    DADOS_TEXTO(NRI_CODSERVICO)
    DADOS_INTEGER(NRI_CODSEQ)
    DADOS_TEXTO(NRI_DESCSERVICO)
    DADOS_FLOAT(NRI_ALIQISS)
    DADOS_FLOAT(NRI_VLRISS)
    DADOS_FLOAT(NRI_VLRTOTAL)
    DADOS_INTEGER(CST_CODIGO)
    DADOS_TEXTO(ATV_CODIGO)
    DADOS_TEXTO(PDT_CNPJCPF)
};

// The received notes' data-access object: one detail table, the items.
class TNFRecebidaBD : public TNotaFiscalBD {
public:
    explicit TNFRecebidaBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);

    // Casts the i-th entry of the loaded list to the header type that NovoMestre makes; callers
    // keep i inside the loaded range.
    TNFR_DADOS *Nota(int i) const { return FLista.Objeto<TNFR_DADOS>(i); }

    // Every header row the object creates is a TNFR_DADOS, which is what the cast in Nota relies
    // on.
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TNFR_DADOS>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &tabela) override;
};
