/*
 * Declares the record for an entry note's header (NFENTRADA), the record for one of its item rows
 * (NFENTRADAITEM), and the data-access object that creates both. Each record lists its columns and
 * types with DADOS_TABELA and gets one accessor per column. An item row repeats the header's three
 * key columns (CAD_CNPJCPF, NEO_SERIE, NEO_NUMERO) and adds NOI_CODSEQ. The header's constructor
 * registers the item list that Itens() returns.
 */
#pragma once
#include "notafiscalbd.h"

// One entry note (NFENTRADA) with its items.
class TNEO_DADOS : public TDadosObj {
public:
    TNEO_DADOS();
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"NEO_SERIE", tc_Char}, {"NEO_NUMERO", tc_Integer},
                 {"NEO_DTEMISSAO", tc_Data}, {"FPS_CODIGO", tc_Integer}, {"NEO_CODCONTABIL", tc_Varchar},
                 {"NEO_VLRESTIMADO", tc_Float}, {"PTL_PROTOCOLORECEB", tc_Varchar})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(NEO_SERIE)
    DADOS_INTEGER(NEO_NUMERO)
    DADOS_DATA(NEO_DTEMISSAO)
    DADOS_INTEGER(FPS_CODIGO)
    DADOS_TEXTO(NEO_CODCONTABIL)
    DADOS_FLOAT(NEO_VLRESTIMADO)
    DADOS_TEXTO(PTL_PROTOCOLORECEB)

    TDadosList &Itens() const { return *Detalhe(QStringLiteral("NFENTRADAITEM")); }
};

class TNFEITEM_Dados : public TDadosObj {
public:
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"NEO_SERIE", tc_Char}, {"NEO_NUMERO", tc_Integer},
                 {"NOI_CODSEQ", tc_Integer}, {"NOI_DESCBENSOBJETOS", tc_Varchar}, {"NOI_DESCSERVICOS", tc_Varchar},
                 {"NOI_VLRESTIMADO", tc_Float})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(NEO_SERIE)
    DADOS_INTEGER(NEO_NUMERO)
    DADOS_INTEGER(NOI_CODSEQ)
    DADOS_TEXTO(NOI_DESCBENSOBJETOS)
    DADOS_TEXTO(NOI_DESCSERVICOS)
    DADOS_FLOAT(NOI_VLRESTIMADO)
};

// The entry notes' data-access object: one detail table, the items.
class TNFEntradaBD : public TNotaFiscalBD {
public:
    explicit TNFEntradaBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);

    // There is no range check here; NotaAtual compares the index with FLista.Count() before
    // calling it.
    TNEO_DADOS *Nota(int i) const { return FLista.Objeto<TNEO_DADOS>(i); }

    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TNEO_DADOS>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &tabela) override;
};
