/*
 * Drives TTipoCadastroControle directly, with no window, once for each engine from engines().
 * SetUp seeds a city, two CNAE rows and a PARAMETROS row, and builds the controller over a
 * TTipoCadBD on the test connection and dictionary. The first test inserts a legal party step by
 * step: number check, city lookup, partner check, activities, required-field and principal checks,
 * then the save. It then reopens the party by number in a second controller, edits it, and deletes
 * it once no yearly rows remain. The second test covers the miscellaneous-client number and a
 * foreign party with city code 0, and reads the messages back through p.
 */
#include "esquema.h"
#include "documents/tipocadastrocontrole.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;

class CadastroTela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        exec(c(), "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
        exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
        exec(c(), "INSERT INTO CNAE VALUES ('0108', 'Consultoria', 3)");
        // PRT_CLIENTESDIVERSO holds the number the second test types; the controller refuses that
        // number for type EMC and accepts it for EIM.
        exec(c(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 1, '99999999999')");
        bd = std::make_unique<TTipoCadBD>(&c(), dic());
        tela = std::make_unique<TTipoCadastroControle>(*bd);
        // Replaces the search dialog: each call hands out the next queued entry of escolhas in
        // order, and an empty queue yields std::nullopt.
        tela->ProcuraItemLista = [this]() -> std::optional<TItemLista> {
            if (escolhas.isEmpty()) return std::nullopt;
            return escolhas.takeFirst();
        };
    }
    std::unique_ptr<TTipoCadBD> bd;
    std::unique_ptr<TTipoCadastroControle> tela;
    QList<TItemLista> escolhas;
};

TEST_P(CadastroTela, RegistersAPartyWithPartnerAndActivities) {
    tela->tipo = "EMC";
    tela->Novo();
    tela->pessoa = TTipoPessoa::Juridica;
    tela->numero = "11222333000182";          // wrong check digit: typed again
    p->answers = {PromptAnswer::No};
    tela->meCNPJCPFExit();
    EXPECT_EQ(p->last(), "CNPJ inválido!\r\nDeseja redigitar?");
    EXPECT_TRUE(tela->numero.isEmpty());
    tela->numero = CONTRIB;
    tela->meCNPJCPFExit();
    EXPECT_EQ(tela->FTipoAcao, ta_Inserindo);
    EXPECT_EQ(tela->pessoa, TTipoPessoa::Juridica);
    EXPECT_EQ(tela->tipo, "EMC");

    tela->razaoSocial = "ACME SERVICOS";
    // The code is typed with a leading zero; after the exit it keeps that text and the city name
    // comes from the CIDADE row seeded in SetUp.
    tela->codIBGE = "04106902";
    tela->ceCodIBGEExit();
    EXPECT_EQ(tela->codIBGE, "04106902");
    EXPECT_EQ(tela->cidade, "CURITIBA");
    tela->SetSocio({{"CAC_SOCRESPONSAVEL", "FULANO"}, {"CAC_CNPJCPFSOCIORESP", "52998224726"}});
    p->answers = {PromptAnswer::No};
    // dbCNPJSocExit returns true even after showing the invalid-CPF prompt, so the message is the
    // only sign of the bad number.
    EXPECT_TRUE(tela->dbCNPJSocExit(TTipoPessoa::Fisica));
    EXPECT_EQ(p->last(), "CPF inválido!\r\nDeseja redigitar?");
    tela->SetSocio({{"CAC_CNPJCPFSOCIORESP", TOMADOR}});
    EXPECT_TRUE(tela->dbCNPJSocExit(TTipoPessoa::Fisica));

    // The second entry repeats the first, so the second InserirAtividade shows "CNAE já Existe!"
    // and adds nothing, and the third adds 0108, giving two activities.
    escolhas = {{"0107", "Informatica", 5}, {"0107", "Informatica", 5}, {"0108", "Consultoria", 3}};
    tela->InserirAtividade();
    tela->InserirAtividade();
    EXPECT_EQ(p->last(), "CNAE já Existe!");
    tela->InserirAtividade();
    EXPECT_EQ(tela->QtdAtivSelecionados(), 1);    // only the first is ticked

    EXPECT_FALSE(tela->Gravar());               // a client needs its registration
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo: Inscrição Municipal");
    tela->inscMunicipal = "12345";
    // Visiveis()[1] is the 0108 row; marking it principal makes two principals, so Gravar refuses
    // again.
    tela->atividades.Altera(tela->atividades.Visiveis()[1], {{"CNE_PRINCIPAL", "S"}});
    EXPECT_FALSE(tela->Gravar());
    EXPECT_EQ(p->last(), "Selecione apenas uma Atividade Principal!");
    tela->atividades.Altera(tela->atividades.Visiveis()[1], {{"CNE_PRINCIPAL", "N"}});
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    // The code typed as "04106902" is stored as the integer 4106902.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CODIBGE = 4106902 AND CAD_TIPOCADASTRO = 'EMC'"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP WHERE CAC_CNPJCPFSOCIORESP = :P1", {TOMADOR}), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE WHERE CAD_CNPJCPF = :P1", {CONTRIB}), 2);

    // Typing the number again while inserting shows the stored party.
    TTipoCadBD bd2(&c(), dic());
    // A second controller over its own TTipoCadBD; it starts as EIM, but the stored type EMC
    // replaces it once the number is found.
    TTipoCadastroControle t2(bd2);
    t2.tipo = "EIM";
    t2.Novo();
    t2.numero = CONTRIB;
    t2.pessoa = TTipoPessoa::Juridica;
    t2.meCNPJCPFExit();
    EXPECT_EQ(t2.FTipoAcao, ta_Consultando);
    EXPECT_EQ(t2.razaoSocial, "ACME SERVICOS");
    EXPECT_EQ(t2.tipo, "EMC");
    ASSERT_EQ(t2.atividades.Visiveis().size(), 2);
    EXPECT_EQ(t2.atividades.Valor(0, "CNE_DESCRICAO").toString(), "Informatica");
    // Removing an activity from a consulted record switches it to ta_Alterando, and saving leaves
    // one CADATIVIDADE row.
    t2.ExcluirAtividade(1);
    EXPECT_EQ(t2.FTipoAcao, ta_Alterando);
    ASSERT_TRUE(t2.Gravar());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE"), 1);

    // Yearly rows keep the party; without them it goes with its partner and activities.
    exec(c(), "INSERT INTO DECLARACAOANUAL VALUES (:P1, 2025, 1, 1, 1, 1, 1, 1, 1, 1, NULL)", {CONTRIB});
    // With one DECLARACAOANUAL row for the number, Excluir returns false and leaves CADASTRO
    // untouched.
    EXPECT_FALSE(t2.Excluir());
    EXPECT_EQ(p->last(), msgCad::TemDeclaracaoAnual);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 1);
    exec(c(), "DELETE FROM DECLARACAOANUAL");
    EXPECT_TRUE(t2.Excluir());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO"), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTROCOMP"), 0);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADATIVIDADE"), 0);
}

TEST_P(CadastroTela, MiscellaneousClientsAndForeignParties) {
    tela->tipo = "EMC";
    tela->Novo();
    // This equals PRT_CLIENTESDIVERSO, which is refused while the type is EMC.
    tela->numero = "99999999999";
    tela->meCNPJCPFExit();
    EXPECT_EQ(p->last(), "Tipo Cadastro inválido para contribuinte Cliente Diversos.");
    tela->tipo = "EIM";
    p->clear();
    tela->meCNPJCPFExit();                       // no check digits for that number
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_EQ(tela->FTipoAcao, ta_Inserindo);

    tela->Novo();
    tela->tipo = "EFM";
    tela->numero = "123456789";
    tela->pessoa = TTipoPessoa::Exterior;
    // With Exterior chosen, the exit keeps that person kind and runs no CNPJ or CPF digit check on
    // the 9-digit number.
    tela->meCNPJCPFExit();
    EXPECT_EQ(tela->pessoa, TTipoPessoa::Exterior);
    tela->codIBGE = "0";                         // a foreign city is typed by hand
    p->clear();
    tela->ceCodIBGEExit();
    EXPECT_TRUE(p->shown.isEmpty());
    tela->cidade = "NEW YORK";
    tela->razaoSocial = "ACME INC";
    ASSERT_TRUE(tela->Gravar()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CADASTRO WHERE CAD_CNPJCPF = '123456789' AND CAD_CODIBGE = 0"), 1);

    tela->codIBGE = "77";
    tela->pessoa = TTipoPessoa::Fisica;
    // 77 has no CIDADE row, so a Fisica party gets "Municipio não cadastrado!".
    tela->ceCodIBGEExit();
    EXPECT_EQ(p->last(), "Municipio não cadastrado!");
}

// Each engine gets its own instance of the suite, named by esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, CadastroTela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
