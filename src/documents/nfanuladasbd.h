/*
 * Declares the NFANULADA row type, whose column list and typed accessors come from the DADOS
 * macros, and the data-access object that builds such rows for its record list and hands them out
 * by index.
 */
#pragma once
#include "foundation/records/templatebd.h"

// One cancelled or lost note (NFANULADA).
class TNFA_DADOS : public TDadosObj {
public:
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"USU_CODIGO", tc_Integer}, {"NFA_SERIE", tc_Char},
                 {"NFA_NUMERONF", tc_Integer}, {"NFA_TIPOANULACAO", tc_Char}, {"NFA_DTANULACAO", tc_Data},
                 {"NFA_OBSERVACAO", tc_Varchar}, {"PTL_PROTOCOLORECEB", tc_Varchar})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_INTEGER(USU_CODIGO)
    DADOS_TEXTO(NFA_SERIE)
    DADOS_INTEGER(NFA_NUMERONF)
    DADOS_TEXTO(NFA_TIPOANULACAO)
    DADOS_DATA(NFA_DTANULACAO)
    DADOS_TEXTO(NFA_OBSERVACAO)
    DADOS_TEXTO(PTL_PROTOCOLORECEB)
};

// The cancelled and lost notes' data-access object.
class TNFAnuladasBD : public TTemplateBD {
public:
    explicit TNFAnuladasBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);

    // Casts list entry i to the row type without checking the index; NotaAtual in the controller
    // bounds it by FLista.Count().
    TNFA_DADOS *Nota(int i) const { return FLista.Objeto<TNFA_DADOS>(i); }

    // Every new master row is a TNFA_DADOS, which is what lets the controller cast the rows to
    // send with static_cast.
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TNFA_DADOS>(); }
};
