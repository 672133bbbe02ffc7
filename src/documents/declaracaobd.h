/*
 * Declares DECLARACAOMOV's row type (taxpayer, year, month, two no-movement flags and the receipt
 * protocol) and its one-table access object. The object's NovoMestre makes each new master row a
 * TDCM_DADOS, which Declaracao then reads back by index.
 */
#pragma once
#include "foundation/records/templatebd.h"

// One declaration of a month without movement (DECLARACAOMOV).
class TDCM_DADOS : public TDadosObj {
public:
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"DCM_ANO", tc_Integer}, {"DCM_MES", tc_Integer},
                 {"DCM_SEMMOVPRESTADOS", tc_Char}, {"DCM_SEMMOVTOMADOS", tc_Char}, {"PTL_PROTOCOLORECEB", tc_Varchar})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_INTEGER(DCM_ANO)
    DADOS_INTEGER(DCM_MES)
    DADOS_TEXTO(DCM_SEMMOVPRESTADOS)
    DADOS_TEXTO(DCM_SEMMOVTOMADOS)
    DADOS_TEXTO(PTL_PROTOCOLORECEB)
};

// The declarations' data-access object: one table, no details.
class TDeclaracaoBD : public TTemplateBD {
public:
    explicit TDeclaracaoBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);

    TDCM_DADOS *Declaracao(int i) const { return FLista.Objeto<TDCM_DADOS>(i); }

    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TDCM_DADOS>(); }
};
