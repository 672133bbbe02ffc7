#pragma once
#include "foundation/records/templatebd.h"

// A taxpayer's yearly economic information (DECLARACAOANUAL). The
// transmission's protocol is not published: it travels with the row's
// further columns, so a re-saved row keeps it.
class TDCT_DADOS : public TDadosObj {
public:
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"DEA_ANO", tc_Integer}, {"DEA_VLRRECEITA", tc_Float},
                 {"DEA_VLRDESPESA", tc_Float}, {"DEA_FUNCATIVOSINI", tc_Integer}, {"DEA_FUNCATIVOSFIM", tc_Integer},
                 {"DEA_VLRATIVO", tc_Float}, {"DEA_VLRPASSIVO", tc_Float}, {"DEA_VLRPATRIMONIOLIQ", tc_Float},
                 {"DEA_VLRCAPITALSOCIAL", tc_Float})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_INTEGER(DEA_ANO)
    DADOS_FLOAT(DEA_VLRRECEITA)
    DADOS_FLOAT(DEA_VLRDESPESA)
    DADOS_INTEGER(DEA_FUNCATIVOSINI)
    DADOS_INTEGER(DEA_FUNCATIVOSFIM)
    DADOS_FLOAT(DEA_VLRATIVO)
    DADOS_FLOAT(DEA_VLRPASSIVO)
    DADOS_FLOAT(DEA_VLRPATRIMONIOLIQ)
    DADOS_FLOAT(DEA_VLRCAPITALSOCIAL)
};

// The yearly information's data-access object: one table, no details.
class TCadDespesasBD : public TTemplateBD {
public:
    explicit TCadDespesasBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);
    TDCT_DADOS *Anual(int i) const { return FLista.Objeto<TDCT_DADOS>(i); }
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TDCT_DADOS>(); }
    bool GravarDadosDetalhes(int) override { return true; }
};
