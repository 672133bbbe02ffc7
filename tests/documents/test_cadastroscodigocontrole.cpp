/*
 * Tests the code-keyed register controller on each engine by driving a fake screen. TelaCodigo
 * keeps the editor values in a map by column and owns the register's database object. It wires
 * that object to a TTemplateCadastro and to the TCadastroCodigoControle registered under the
 * window's class name. Tests call novo, sai (leaving the key field), grava and the controller's
 * Excluir. They then check the prompt's messages, the action state, the caption and the rows
 * written.
 */
#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/cadastroscodigobd.h"
#include "documents/cadastroscodigocontrole.h"
#include "foundation/support/excecao.h"
#include "shell/templatecadastro.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::exec;
using Saida = TCadastroCodigoControle::TSaidaChave;

namespace {
// A code register's screen as the values of its bound editors, by column,
// driven through the record-editing cycle the way the window drives it.
class TelaCodigo : public ITelaCadastro {
public:
    // Declaration order matters: bd is built before ctl and cod, which take it, and ctl is built
    // before cod. The object takes ownership of the raw pointer. RegistroCodigo(classe) is
    // dereferenced, so the class name must be registered.
    TelaCodigo(TTemplateBD *bd, const QString &classe)
        : bd(bd), ctl(bd, this), cod(ctl, *RegistroCodigo(classe)), legenda(cod.Def.legenda) {}

    std::unique_ptr<TTemplateBD> bd;
    QVariantMap tela;
    TTemplateCadastro ctl;
    TCadastroCodigoControle cod;
    QString legenda;

    QString chave() const { return tela.value(cod.Def.chave).toString(); }
    void novo() {
        ctl.Novo();
        // When the register generates its own key and the proposal is above zero, the proposal
        // goes into the key editor. The state register proposes none, so its key stays empty.
        if (bd->FTipoGeraAutoInc != 0 && ctl.FNovaChave() > 0) tela[cod.Def.chave] = QString::number(ctl.FNovaChave());
        legenda = cod.Legenda(nullptr);
    }
    // Passes a copy because SairChave rewrites the typed text: "004106902" comes back as
    // "4106902". On Achou the key already on screen is kept; otherwise the rewritten text is
    // shown.
    Saida sai(const QString &digitado) {
        QString texto = digitado;
        const Saida r = cod.SairChave(texto);
        tela[cod.Def.chave] = r == Saida::Achou ? tela.value(cod.Def.chave) : QVariant(texto);
        // Only a new key refreshes the caption here; a found row updates it through
        // MostraRegistro.
        if (r == Saida::Novo) legenda = cod.Legenda(nullptr);
        return r;
    }
    // antesDeGravar throws EAbort when fields are missing. Catching it makes a refused save report
    // false, like a failed one.
    bool grava() {
        try {
            return ctl.Gravar();
        } catch (const EAbort &) {
            return false;
        }
    }

    void LimpaTela() override { tela.clear(); }
    void MostraRegistro(int i) override {
        const TDadosObj *o = bd->Mestre(i);
        tela.clear();
        // Values are stored as trimmed strings, so numeric columns show as text, as a screen
        // editor would.
        for (const TColunaDados &c : o->Colunas()) tela.insert(c.Nome, o->GetValueCampo(c.Nome).toString().trimmed());
        legenda = cod.Legenda(o);
    }
    // The controller calls the lambda to copy the screen into the record. While inserting, the
    // auto-increment key first goes through VerificaCodigo. Columns the record lacks are skipped.
    void EnviaRegistro() override {
        cod.EnviaRegistro([this] {
            const bool inserindo = ctl.FTipoAcao() == ta_Inserindo;
            TDadosObj *o = ctl.RegistroParaEnviar();
            for (auto it = tela.cbegin(); it != tela.cend(); ++it) {
                QVariant v = it.value();
                if (inserindo && it.key() == bd->FCampoAutoInc && bd->FTipoGeraAutoInc != 0)
                    v = ctl.VerificaCodigo(v.toString());
                if (o->TemPropriedade(it.key())) o->SetValueCampo(it.key(), v);
            }
        });
    }
    void antesDeGravar() override {
        // The controller reads each required field from the screen map. A failure aborts the save
        // before anything is written.
        if (!cod.VerificaCampos([this](const QString &c) { return tela.value(c).toString(); })) throw EAbort();
    }
    // The controller checks the shown key against the tables that reference it. A refusal produces
    // the "vinculado" message the tests expect.
    bool AntesDeExcluir() override { return cod.AntesDeExcluir(chave()); }
};
} // namespace

class CodigoTela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        // User 0 must exist for the session to use it. Each test starts with empty tables, so the
        // row is inserted every time.
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;   // group 0: every right
    }
};

TEST_P(CodigoTela, CityKeyLookupSaveAndDelete) {
    exec(c(), "INSERT INTO UF VALUES ('PR', 'Paraná')");
    TelaCodigo t(new TCidadeBD(&c(), dic()), "TfrmCadCidade");
    t.novo();
    ASSERT_GT(t.ctl.FNovaChave(), 0);
    EXPECT_EQ(t.chave(), QString::number(t.ctl.FNovaChave()));
    EXPECT_EQ(t.legenda, "|::.. Cadastro de Cidades");
    // Letters alone make the key invalid and raise a warning instead of a lookup.
    EXPECT_EQ(t.sai("abc"), Saida::Invalida);
    EXPECT_EQ(p->shown.last().kind, "warning");
    EXPECT_EQ(p->last(), "Código Somente com Números!");
    // Leading zeros are dropped, and an unknown key switches the screen to inserting.
    EXPECT_EQ(t.sai("004106902"), Saida::Novo);
    EXPECT_EQ(t.chave(), "4106902");
    EXPECT_EQ(t.ctl.FTipoAcao(), ta_Inserindo);
    t.tela["CID_DESCRICAO"] = "CURITIBA";
    // Typed in lower case but stored as 'PR', as the count below checks.
    t.tela["UF_SIGLA"] = "pr";
    ASSERT_TRUE(t.grava()) << p->texts().join("|").toStdString();
    EXPECT_EQ(t.legenda, "|::.. Cadastro de Cidades ---- [CURITIBA]");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE WHERE CID_CODIGO = 4106902 AND UF_SIGLA = 'PR'"), 1);

    // A second window finds it by the typed key, leading zeros and letters aside.
    TelaCodigo t2(new TCidadeBD(&c(), dic()), "TfrmCadCidade");
    t2.novo();
    EXPECT_EQ(t2.sai("0041x06902"), Saida::Achou);
    EXPECT_EQ(t2.ctl.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(t2.tela.value("CID_DESCRICAO").toString(), "CURITIBA");
    // Leaving the key while only consulting looks nothing up.
    EXPECT_EQ(t2.sai("1"), Saida::Nada);
    EXPECT_EQ(t2.tela.value("CID_DESCRICAO").toString(), "CURITIBA");
    // Puts back the key the earlier "1" replaced on screen.
    t2.tela["CID_CODIGO"] = "4106902";

    // Editing keeps the key the row was found by, whatever the edit holds.
    t2.ctl.Alterar();
    t2.tela["CID_CODIGO"] = "1";
    t2.tela["CID_DESCRICAO"] = "CURITIBA PR";
    ASSERT_TRUE(t2.grava()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE WHERE CID_CODIGO = 4106902 AND CID_DESCRICAO = 'CURITIBA PR'"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE"), 1);

    // The state is in use: refused before the question. The city goes (no
    // neighbourhood table here).
    TelaCodigo uf(new TUFBD(&c(), dic()), "TfrmCadUF");
    uf.novo();
    EXPECT_EQ(uf.chave(), "");                     // a state's key is typed, not proposed
    EXPECT_EQ(uf.sai("PR"), Saida::Achou);
    EXPECT_EQ(uf.legenda, "|::.. Cadastro de Estados ---- [Paraná]");
    p->clear();
    // Refused with one message and no confirmation question, so no answer needs to be scripted.
    uf.ctl.Excluir();
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->last(), "Esse registro esta vinculado aos registros de \"Cidade\", não será possível sua exclusão.");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM UF"), 1);
    EXPECT_FALSE(uf.cod.LegendaAposExcluir().has_value());   // the state is still shown
    // Scripts the confirmation, so the next delete goes ahead.
    p->answers = {PromptAnswer::Yes};
    t2.ctl.Excluir();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE"), 0);
    EXPECT_EQ(t2.ctl.FTipoAcao(), ta_Done);
    EXPECT_EQ(t2.cod.LegendaAposExcluir(), QString("|::.. Cadastro de Cidades"));
    p->answers = {PromptAnswer::Yes};
    uf.ctl.Excluir();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM UF"), 0);
}

TEST_P(CodigoTela, CityUsedByANeighbourhoodStays) {
    exec(c(), "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
    exec(c(), "CREATE TABLE BAIRRO (BAI_CODIGO INTEGER, CID_CODIGO INTEGER)");
    // Drops BAIRRO when the test leaves, even after a failed assertion. BancoLimpo also drops it
    // before the next test.
    struct Remove {
        TConexao &c;
        ~Remove() { exec(c, "DROP TABLE BAIRRO"); }
    } remove{c()};
    exec(c(), "INSERT INTO BAIRRO VALUES (1, 4106902)");
    TelaCodigo t(new TCidadeBD(&c(), dic()), "TfrmCadCidade");
    t.novo();
    ASSERT_EQ(t.sai("4106902"), Saida::Achou);
    t.ctl.Excluir();
    EXPECT_EQ(p->last(), "Esse registro esta vinculado aos registros de \"Bairro\", não será possível sua exclusão.");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE"), 1);
    // With no neighbourhood pointing at the city, the delete reaches the question and proceeds.
    exec(c(), "DELETE FROM BAIRRO");
    p->answers = {PromptAnswer::Yes};
    t.ctl.Excluir();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE"), 0);
}

TEST_P(CodigoTela, RequiredFieldsPerRegister) {
    TelaCodigo uf(new TUFBD(&c(), dic()), "TfrmCadUF");
    uf.novo();
    uf.tela["UF_SIGLA"] = "sc";
    EXPECT_FALSE(uf.grava());
    EXPECT_EQ(p->last(), "Favor preencher os campo(s) em Amarelo \"Campo(s) Obrigatório(s)\"");
    EXPECT_EQ(uf.ctl.FTipoAcao(), ta_Inserindo);
    uf.tela["UF_NOME"] = "Santa Catarina";
    ASSERT_TRUE(uf.grava()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM UF WHERE UF_SIGLA = 'SC'"), 1);

    TelaCodigo pc(new TPlanoContaBD(&c(), dic()), "TfrmPlanoConta");
    pc.novo();
    // Padding is trimmed on save, as the count below matching '1.1' and '11' shows.
    pc.tela["PBC_CONTA"] = " 1.1 ";
    pc.tela["PBC_DESCRICAOBC"] = "Banco";
    EXPECT_FALSE(pc.grava());
    EXPECT_EQ(p->shown.last().kind, "warning");
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo:\rCódigo Reduzido");
    pc.tela["PBC_CODREDUZIDO"] = " 11 ";
    ASSERT_TRUE(pc.grava()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PLANOCTABC WHERE PBC_CONTA = '1.1' AND PBC_CODREDUZIDO = '11'"
                         " AND CNE_CODIGO = 0"), 1);

    TelaCodigo cst(new TSitTribBD(&c(), dic()), "TfrmCadSituacaoTributaria");
    cst.novo();
    // The proposed code is remembered, so the count below can find the saved row by it.
    const int codigo = cst.ctl.FNovaChave();
    ASSERT_GT(codigo, 0);
    EXPECT_FALSE(cst.grava());
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo:\rDescrição");
    cst.tela["CST_DESCRICAO"] = "Nova";
    ASSERT_TRUE(cst.grava()) << p->texts().join("|").toStdString();
    EXPECT_EQ(cst.legenda, "CST - Código Situação Tributária ---- [Nova]");
    // This register's caption drops the record after any delete, refused or not.
    EXPECT_EQ(cst.cod.LegendaAposExcluir(), QString("CST - Código Situação Tributária"));
    // The columns the screen never filled are saved as 0, and CST_GERADEBITO as 'S'.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM SITUACAOTRIB WHERE CST_CODIGO = :P1 AND SIT_CODIGO = 0 AND "
                         "CDT_TIPOCADASTRO = 0 AND DVD_CODIGO = 0 AND CST_GERADEBITO = 'S'", {codigo}), 1);
}

TEST_P(CodigoTela, AccountantHasOneRow) {
    TelaCodigo t(new TContadorBD(&c(), dic()), "TfrmCadContador");
    // With the table empty there is nothing to load, so the screen stays idle until typing starts
    // an insertion.
    t.cod.CarregaUnico();
    EXPECT_EQ(t.ctl.FTipoAcao(), ta_Done);
    t.ctl.AtualizaTipoAcao();                      // typing into the empty window
    ASSERT_EQ(t.ctl.FTipoAcao(), ta_Inserindo);
    t.tela = {{"CTD_NOME", " Contador "}, {"CTD_CODIGOCRC", "PR-1 "}, {"CTD_CNPJCPF", "52998224725"},
              {"CTD_LOGRADOURO", "Rua"}, {"CTD_BAIRRO", "Centro"}, {"CTD_CIDADE", "Curitiba"},
              {"CTD_UF", "PR"}, {"CTD_TIPOPESSOA", "F"}, {"CTD_NUMERO", "s/n"}};
    EXPECT_FALSE(t.grava());
    EXPECT_EQ(p->shown.last().kind, "information");
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo:\rTelefone");
    t.tela["CTD_TELEFONE"] = "4133334444";
    ASSERT_TRUE(t.grava()) << p->texts().join("|").toStdString();
    // The name and CRC are stored trimmed, the only row gets code 1, and the number "s/n" is
    // stored as '0'.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CONTADOR WHERE CTD_CODIGO = 1 AND CTD_NOME = 'Contador'"
                         " AND CTD_CODIGOCRC = 'PR-1' AND CTD_NUMERO = '0'"), 1);

    TelaCodigo t2(new TContadorBD(&c(), dic()), "TfrmCadContador");
    t2.cod.CarregaUnico();
    EXPECT_EQ(t2.ctl.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(t2.tela.value("CTD_CODIGOCRC").toString(), "PR-1");
    t2.ctl.Alterar();
    // Stored as '12', as the count below checks.
    t2.tela["CTD_NUMERO"] = "12 A";
    ASSERT_TRUE(t2.grava()) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CONTADOR WHERE CTD_CODIGO = 1 AND CTD_NUMERO = '12'"), 1);
}

TEST_P(CodigoTela, AccountantNumberQuestion) {
    // PRT_CLIENTESDIVERSO gives the number that the fifth case accepts.
    exec(c(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 1, '99999999999')");
    const struct {
        bool juridica;
        const char *numero, *pergunta;
    } casos[] = {{true, "11.444.777/0001-61", ""},
                 {true, "11444777000199", "CNPJ inválido!\r\nDeseja redigitar?"},
                 {false, "529.982.247-25", ""},
                 {false, "52998224700", "CPF inválido!\r\nDeseja redigitar?"},
                 {false, "99999999999", ""},           // the miscellaneous-clients number
                 {true, "", ""}};
    // An empty text means no question. The streamed number identifies the failing case.
    for (const auto &k : casos)
        EXPECT_EQ(TCadastroCodigoControle::PerguntaCnpjCpf(k.juridica, k.numero, &c()), QString::fromUtf8(k.pergunta))
            << k.numero;
}

// engines() is called without the MariaDB flag. NomeBanco names each instantiation after its
// engine.
INSTANTIATE_TEST_SUITE_P(Bancos, CodigoTela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
