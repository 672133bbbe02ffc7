#include "esquema.h"
#include "documents/cadastroscodigobd.h"
#include "documents/cadastroscodigocontrole.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::exec;

using CodigoTela = esquema::BancoTeste;

TEST_P(CodigoTela, CityKeyLookupSaveAndDelete) {
    exec(c(), "INSERT INTO UF VALUES ('PR', 'Paraná')");
    TCidadeBD bd(&c(), dic());
    TCadastroCodigoControle t(bd, *RegistroCodigo("TfrmCadCidade"));
    t.Novo(77);
    EXPECT_EQ(t.chave, "77");
    EXPECT_EQ(t.legenda, "|::.. Cadastro de Cidades");
    t.chave = "abc";
    t.SairChave();
    EXPECT_EQ(p->last(), "Código Somente com Números!");
    t.chave = "004106902";
    t.SairChave();
    EXPECT_EQ(t.chave, "4106902");
    EXPECT_EQ(t.FTipoAcao, ta_Inserindo);
    t.valores = {{"CID_DESCRICAO", "CURITIBA"}, {"UF_SIGLA", "pr"}};
    ASSERT_TRUE(t.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(t.legenda, "|::.. Cadastro de Cidades ---- [CURITIBA]");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE WHERE CID_CODIGO = 4106902 AND UF_SIGLA = 'PR'"), 1);

    // A second window finds it by the typed key, leading zeros and letters aside.
    TCidadeBD bd2(&c(), dic());
    TCadastroCodigoControle t2(bd2, *RegistroCodigo("TfrmCadCidade"));
    t2.Novo(0);
    t2.chave = "0041x06902";
    t2.SairChave();
    EXPECT_EQ(t2.FTipoAcao, ta_Consultando);
    EXPECT_EQ(t2.valores.value("CID_DESCRICAO").toString(), "CURITIBA");
    // Leaving the key while only consulting looks nothing up.
    t2.chave = "1";
    t2.SairChave();
    EXPECT_EQ(t2.valores.value("CID_DESCRICAO").toString(), "CURITIBA");
    t2.chave = "4106902";

    // The state is in use; the city goes (no neighbourhood table here).
    TUFBD bdUF(&c(), dic());
    TCadastroCodigoControle uf(bdUF, *RegistroCodigo("TfrmCadUF"));
    uf.Novo(0);
    uf.chave = "PR";
    uf.SairChave();
    ASSERT_EQ(uf.FTipoAcao, ta_Consultando);
    EXPECT_EQ(uf.legenda, "|::.. Cadastro de Estados ---- [Paraná]");
    EXPECT_FALSE(uf.Excluir());
    EXPECT_EQ(p->last(), "Esse registro esta vinculado aos registros de \"Cidade\", não será possível sua exclusão.");
    EXPECT_TRUE(t2.Excluir());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE"), 0);
    EXPECT_TRUE(uf.Excluir());
}

TEST_P(CodigoTela, RequiredFieldsPerRegister) {
    TUFBD bdUF(&c(), dic());
    TCadastroCodigoControle uf(bdUF, *RegistroCodigo("TfrmCadUF"));
    uf.Novo(5);
    EXPECT_EQ(uf.chave, "");                       // no key proposed for a state
    uf.chave = "sc";
    EXPECT_FALSE(uf.Gravar());
    EXPECT_EQ(p->last(), "Favor preencher os campo(s) em Amarelo \"Campo(s) Obrigatório(s)\"");

    TPlanoContaBD bdPC(&c(), dic());
    TCadastroCodigoControle pc(bdPC, *RegistroCodigo("TfrmPlanoConta"));
    pc.Novo(1);
    pc.chave = " 1.1 ";
    pc.valores = {{"PBC_DESCRICAOBC", "Banco"}};
    EXPECT_FALSE(pc.Gravar());
    EXPECT_EQ(p->shown.last().kind, "warning");
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo:\rCódigo Reduzido");
    pc.valores["PBC_CODREDUZIDO"] = " 11 ";
    ASSERT_TRUE(pc.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PLANOCTABC WHERE PBC_CONTA = '1.1' AND PBC_CODREDUZIDO = '11'"
                         " AND CNE_CODIGO = 0"), 1);

    TSitTribBD bdCST(&c(), dic());
    TCadastroCodigoControle cst(bdCST, *RegistroCodigo("TfrmCadSituacaoTributaria"));
    cst.Novo(9);
    cst.valores = {{"CST_DESCRICAO", "Nova"}};
    ASSERT_TRUE(cst.Gravar());
    EXPECT_EQ(cst.legenda, "CST - Código Situação Tributária ---- [Nova]");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM SITUACAOTRIB WHERE CST_CODIGO = 9 AND SIT_CODIGO = 0"), 1);
}

TEST_P(CodigoTela, AccountantHasOneRow) {
    TContadorBD bd(&c(), dic());
    TCadastroCodigoControle t(bd, *RegistroCodigo("TfrmCadContador"));
    t.CarregaUnico();
    EXPECT_EQ(t.FTipoAcao, ta_Done);
    t.FTipoAcao = ta_Inserindo;                    // typing into the empty window
    t.valores = {{"CTD_NOME", " Contador "}, {"CTD_CODIGOCRC", "PR-1"}, {"CTD_CNPJCPF", "52998224725"},
                 {"CTD_LOGRADOURO", "Rua"}, {"CTD_BAIRRO", "Centro"}, {"CTD_CIDADE", "Curitiba"},
                 {"CTD_UF", "PR"}, {"CTD_TIPOPESSOA", "F"}, {"CTD_NUMERO", "s/n"}};
    EXPECT_FALSE(t.Gravar());
    EXPECT_EQ(p->shown.last().kind, "information");
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo:\rTelefone");
    t.valores["CTD_TELEFONE"] = "4133334444";
    ASSERT_TRUE(t.Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CONTADOR WHERE CTD_CODIGO = 1 AND CTD_NOME = 'Contador'"
                         " AND CTD_NUMERO = '0'"), 1);

    TContadorBD bd2(&c(), dic());
    TCadastroCodigoControle t2(bd2, *RegistroCodigo("TfrmCadContador"));
    t2.CarregaUnico();
    EXPECT_EQ(t2.FTipoAcao, ta_Consultando);
    EXPECT_EQ(t2.valores.value("CTD_CODIGOCRC").toString(), "PR-1");
}

INSTANTIATE_TEST_SUITE_P(Bancos, CodigoTela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
