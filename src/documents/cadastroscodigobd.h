/*
 * Declares the record objects of the code registers and one data-access class per register. Each
 * record class lists its table's columns and types in DADOS_TABELA, with one accessor macro per
 * column. TCadastroCodigoBD binds a record class to one table, makes that class for every new
 * master row, and has no detail rows to save. Each subclass supplies only its table name and, for
 * an integer key, the key column. The subclass also decides how the key is produced: typed by the
 * user, or generated.
 */
#pragma once
#include "foundation/records/templatebd.h"

// Record objects of the code registers.
class TCID_DADOS : public TDadosObj {
public:
    // UF_SIGLA ties a city to a row of UF: VerificaExclusaoUF counts cities by it before a state
    // is deleted, and EnviaRegistro stores it trimmed and upper-case.
    DADOS_TABELA({"CID_CODIGO", tc_Integer}, {"CID_DESCRICAO", tc_Varchar}, {"UF_SIGLA", tc_Varchar})
    DADOS_INTEGER(CID_CODIGO)
    DADOS_TEXTO(CID_DESCRICAO)
    DADOS_TEXTO(UF_SIGLA)
};

class TUF_DADOS : public TDadosObj {
public:
    // UF_SIGLA is this table's key, and TUFBD passes no integer key, so the abbreviation is typed
    // rather than generated.
    DADOS_TABELA({"UF_SIGLA", tc_Char}, {"UF_NOME", tc_Varchar})
    DADOS_TEXTO(UF_SIGLA)
    DADOS_TEXTO(UF_NOME)
};

class TCNAE_DADOS : public TDadosObj {
public:
    // CNE_CODIGO is a text key, and TCNAEBD passes no integer key, so item codes are typed in.
    DADOS_TABELA({"CNE_CODIGO", tc_Varchar}, {"CNE_DESCRICAO", tc_Varchar}, {"CNE_ALIQUOTA", tc_Float})
    DADOS_TEXTO(CNE_CODIGO)
    DADOS_TEXTO(CNE_DESCRICAO)
    DADOS_FLOAT(CNE_ALIQUOTA)
};

class TFPS_DADOS : public TDadosObj {
public:
    DADOS_TABELA({"FPS_CODIGO", tc_Integer}, {"FPS_DESCRICAO", tc_Varchar})
    DADOS_INTEGER(FPS_CODIGO)
    DADOS_TEXTO(FPS_DESCRICAO)
};

class TCST_DADOS : public TDadosObj {
public:
    TCST_DADOS();   // a new code: situation 0, generates ISS
    // CST_GERADEBITO is a one-character flag; the constructor starts it at "S".
    DADOS_TABELA({"CST_CODIGO", tc_Integer}, {"CST_DESCRICAO", tc_Varchar}, {"SIT_CODIGO", tc_Integer},
                 {"CDT_TIPOCADASTRO", tc_Integer}, {"DVD_CODIGO", tc_Integer}, {"CST_GERADEBITO", tc_Char})
    DADOS_INTEGER(CST_CODIGO)
    DADOS_TEXTO(CST_DESCRICAO)
    DADOS_INTEGER(SIT_CODIGO)
    DADOS_INTEGER(CDT_TIPOCADASTRO)
    DADOS_INTEGER(DVD_CODIGO)
    DADOS_TEXTO(CST_GERADEBITO)
};

class TPBC_DADOS : public TDadosObj {
public:
    // PBC_CONTA is the typed text key, stored trimmed by EnviaRegistro, which also trims
    // PBC_CODREDUZIDO.
    DADOS_TABELA({"PBC_CONTA", tc_Varchar}, {"PBC_CODREDUZIDO", tc_Varchar}, {"PBC_DESCRICAOBC", tc_Varchar},
                 {"PBC_ATIVO", tc_Varchar}, {"CNE_CODIGO", tc_Integer})
    DADOS_TEXTO(PBC_CONTA)
    DADOS_TEXTO(PBC_CODREDUZIDO)
    DADOS_TEXTO(PBC_DESCRICAOBC)
    DADOS_TEXTO(PBC_ATIVO)
    DADOS_INTEGER(CNE_CODIGO)
};

class TCONTADOR_DADOS : public TDadosObj {
public:
    // The accountant's register keeps a single row: EnviaRegistro writes CTD_CODIGO = 1 on every
    // insert, and CarregaUnico loads whatever rows the table holds.
    DADOS_TABELA({"CTD_CODIGO", tc_Integer}, {"CTD_NOME", tc_Varchar}, {"CTD_APELIDO", tc_Varchar},
                 {"CTD_CODIGOCRC", tc_Varchar}, {"CTD_LOGRADOURO", tc_Varchar}, {"CTD_BAIRRO", tc_Varchar},
                 {"CTD_CIDADE", tc_Varchar}, {"CTD_CEP", tc_Char}, {"CTD_UF", tc_Char}, {"CTD_TELEFONE", tc_Varchar},
                 {"CTD_FAX", tc_Varchar}, {"CTD_EMAIL", tc_Varchar}, {"CTD_TIPOPESSOA", tc_Char},
                 {"CTD_NUMERO", tc_Char}, {"CTD_CNPJCPF", tc_Varchar}, {"CTD_COMPLEMENTO", tc_Varchar})
    DADOS_INTEGER(CTD_CODIGO)
    DADOS_TEXTO(CTD_NOME)
    DADOS_TEXTO(CTD_APELIDO)
    DADOS_TEXTO(CTD_CODIGOCRC)
    DADOS_TEXTO(CTD_LOGRADOURO)
    DADOS_TEXTO(CTD_BAIRRO)
    DADOS_TEXTO(CTD_CIDADE)
    DADOS_TEXTO(CTD_CEP)
    DADOS_TEXTO(CTD_UF)
    DADOS_TEXTO(CTD_TELEFONE)
    DADOS_TEXTO(CTD_FAX)
    DADOS_TEXTO(CTD_EMAIL)
    DADOS_TEXTO(CTD_TIPOPESSOA)
    DADOS_TEXTO(CTD_NUMERO)
    DADOS_TEXTO(CTD_CNPJCPF)
    DADOS_TEXTO(CTD_COMPLEMENTO)
};

// A code register's data-access object: one table, no details. A numeric
// key comes from the key generator (mode 2, proposed by Novo); a text key
// (a state's abbreviation, an item or account code) is typed (mode 0): the
// generator counts from the largest key read as a number, which text keys do not give.
template <class Dados> class TCadastroCodigoBD : public TTemplateBD {
public:
    // An empty chaveInteira means a text key: the generator is switched off (mode 0). Otherwise
    // only the key column is named, and the generation mode stays as the base sets it unless a
    // subclass changes it.
    TCadastroCodigoBD(const QString &tabela, TConexao *db, const TDicionarioClass *dic,
                      const QString &chaveInteira = QString())
        : TTemplateBD(tabela, db, dic) {
        if (chaveInteira.isEmpty()) FTipoGeraAutoInc = 0;
        else FCampoAutoInc = chaveInteira;
    }
    // FLista holds the objects made by NovoMestre, so casting entry i to Dados matches the type it
    // was created as.
    Dados *Registro(int i) const { return FLista.Objeto<Dados>(i); }
    // With no detail table, the detail step writes nothing and reports success so the save carries
    // on.
    bool GravarDadosDetalhes(int) override { return true; }
    // Every new master row is this register's own record type, so its constructor defaults (such
    // as TCST_DADOS's "S") apply to each new row.
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<Dados>(); }
};

// Cities have an integer key, CID_CODIGO, so the key is reduced to digits when typed and named to
// the generator.
class TCidadeBD : public TCadastroCodigoBD<TCID_DADOS> {
public:
    explicit TCidadeBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr)
        : TCadastroCodigoBD(QStringLiteral("CIDADE"), db, dic, QStringLiteral("CID_CODIGO")) {}
};
class TUFBD : public TCadastroCodigoBD<TUF_DADOS> {
public:
    explicit TUFBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr)
        : TCadastroCodigoBD(QStringLiteral("UF"), db, dic) {}
};
class TCNAEBD : public TCadastroCodigoBD<TCNAE_DADOS> {
public:
    explicit TCNAEBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr)
        : TCadastroCodigoBD(QStringLiteral("CNAE"), db, dic) {}
};
class TPrestServBD : public TCadastroCodigoBD<TFPS_DADOS> {
public:
    explicit TPrestServBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr)
        : TCadastroCodigoBD(QStringLiteral("CODFISCALSERVICOS"), db, dic, QStringLiteral("FPS_CODIGO")) {}
};
class TSitTribBD : public TCadastroCodigoBD<TCST_DADOS> {
public:
    explicit TSitTribBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr)
        : TCadastroCodigoBD(QStringLiteral("SITUACAOTRIB"), db, dic, QStringLiteral("CST_CODIGO")) {
        // Situation codes switch to generator mode 2, so Novo proposes the next code instead of
        // waiting for one to be typed.
        FTipoGeraAutoInc = 2;
    }
};
class TPlanoContaBD : public TCadastroCodigoBD<TPBC_DADOS> {
public:
    explicit TPlanoContaBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr)
        : TCadastroCodigoBD(QStringLiteral("PLANOCTABC"), db, dic) {}
};
class TContadorBD : public TCadastroCodigoBD<TCONTADOR_DADOS> {
public:
    explicit TContadorBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr)
        : TCadastroCodigoBD(QStringLiteral("CONTADOR"), db, dic, QStringLiteral("CTD_CODIGO")) {}
    // The accountant has no detail rows, so the detail part of a delete has nothing to remove and
    // reports success.
    bool ExcluirDadosDetalhe(int) override { return true; }
};
