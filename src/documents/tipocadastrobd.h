/*
 * Declares the register's row types: the party (CADASTRO) and its partner, activity and
 * yearly-declaration detail rows. Each row type lists its columns and typed accessors through the
 * DADOS_ macros. The data-access object creates these rows by table name and hands out the party
 * at a list position. The party's detail lists are reached by table name, so Socios, Atividades
 * and Anuais depend on the names its constructor registers.
 */
#pragma once
#include "despesasbd.h"
#include "foundation/records/templatebd.h"

// One party of the register (CADASTRO) with its partner, activities and yearly rows.
class TCAD_DADOS : public TDadosObj {
public:
    TCAD_DADOS();
    // CAD_CODIBGE is the only integer column of the party. The controller stores 0 there when the
    // city code box holds no number.
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"CAD_TIPOCADASTRO", tc_Char}, {"CAD_INSCMUNICIPAL", tc_Varchar},
                 {"CAD_RAZSOCIAL", tc_Varchar}, {"CAD_NOMEFANTASIA", tc_Varchar}, {"CAD_LOGRADOURO", tc_Varchar},
                 {"CAD_NUMERO", tc_Char}, {"CAD_COMPLEMENTO", tc_Varchar}, {"CAD_BAIRRO", tc_Varchar},
                 {"CAD_CODIBGE", tc_Integer}, {"CAD_CIDADE", tc_Varchar}, {"CAD_CEP", tc_Char}, {"CAD_UF", tc_Char},
                 {"CAD_FONE", tc_Varchar}, {"CAD_FAX", tc_Varchar}, {"CAD_EMAIL", tc_Varchar},
                 {"CAD_HOMEPAGE", tc_Varchar})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(CAD_TIPOCADASTRO)
    DADOS_TEXTO(CAD_INSCMUNICIPAL)
    DADOS_TEXTO(CAD_RAZSOCIAL)
    DADOS_TEXTO(CAD_NOMEFANTASIA)
    DADOS_TEXTO(CAD_LOGRADOURO)
    DADOS_TEXTO(CAD_NUMERO)
    DADOS_TEXTO(CAD_COMPLEMENTO)
    DADOS_TEXTO(CAD_BAIRRO)
    DADOS_INTEGER(CAD_CODIBGE)
    DADOS_TEXTO(CAD_CIDADE)
    DADOS_TEXTO(CAD_CEP)
    DADOS_TEXTO(CAD_UF)
    DADOS_TEXTO(CAD_FONE)
    DADOS_TEXTO(CAD_FAX)
    DADOS_TEXTO(CAD_EMAIL)
    DADOS_TEXTO(CAD_HOMEPAGE)

    TDadosList &Socios() const { return *Detalhe(QStringLiteral("CADASTROCOMP")); }
    // Each accessor's table name must be one passed to AdicionaListaDetalhe in the constructor,
    // because the result of Detalhe is dereferenced without a check.
    TDadosList &Atividades() const { return *Detalhe(QStringLiteral("CADATIVIDADE")); }
    TDadosList &Anuais() const { return *Detalhe(QStringLiteral("DECLARACAOANUAL")); }
};

class TCADASTROCOMP_Dados : public TDadosObj {
public:
    // CAD_NUMEROSOC keeps the CAD_ prefix while the other partner columns use CAC_. The
    // controller's partner column list repeats these names exactly.
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"CAC_SOCRESPONSAVEL", tc_Varchar}, {"CAC_CNPJCPFSOCIORESP", tc_Char},
                 {"CAC_LOGRADOUROSOC", tc_Varchar}, {"CAD_NUMEROSOC", tc_Char}, {"CAC_COMPLEMENTOSOC", tc_Varchar},
                 {"CAC_BAIRROSOC", tc_Varchar}, {"CAC_CIDADESOC", tc_Varchar}, {"CAC_UFSOC", tc_Char},
                 {"CAC_CEPSOCIO", tc_Char})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(CAC_SOCRESPONSAVEL)
    DADOS_TEXTO(CAC_CNPJCPFSOCIORESP)
    DADOS_TEXTO(CAC_LOGRADOUROSOC)
    DADOS_TEXTO(CAD_NUMEROSOC)
    DADOS_TEXTO(CAC_COMPLEMENTOSOC)
    DADOS_TEXTO(CAC_BAIRROSOC)
    DADOS_TEXTO(CAC_CIDADESOC)
    DADOS_TEXTO(CAC_UFSOC)
    DADOS_TEXTO(CAC_CEPSOCIO)
};

class TCADATIVIDADE_Dados : public TDadosObj {
public:
    // CNE_PRINCIPAL holds S for the main activity and N for the others, as the controller writes
    // it.
    DADOS_TABELA({"CAD_CNPJCPF", tc_Varchar}, {"CNE_CODIGO", tc_Varchar}, {"CNE_PRINCIPAL", tc_Char})
    DADOS_TEXTO(CAD_CNPJCPF)
    DADOS_TEXTO(CNE_CODIGO)
    DADOS_TEXTO(CNE_PRINCIPAL)
};

// The register loads the yearly information rows with the taxpayer.
using TDECLARACAOANUAL_Dados = TDCT_DADOS;

// The taxpayer register's data-access object.
class TTipoCadBD : public TTemplateBD {
public:
    explicit TTipoCadBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);
    // The controller passes FIndex or FIndexDado here, so a position of -1 must be filtered before
    // the call, as Atual does.
    TCAD_DADOS *Cadastro(int i) const { return FLista.Objeto<TCAD_DADOS>(i); }
    TDadosObj *PreparaReceberDetalhe(int indiceMestre, const QString &tabela) override;
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TCAD_DADOS>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &tabela) override;
};
