#include "servidorparado.h"
#include "foundation/support/sessao.h"
#include "shell/detalhe.h"
#include "shell/grupousuariobd.h"
#include "shell/templatecadastro.h"
#include "foundation/records/dadosobj.h"
#include "foundation/support/excecao.h"
#include "foundation/db/dialeto.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/records/templatebd.h"
#include "foundation/db/rotinasbd.h"
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
// A window without widgets: its "controls" are plain fields.
struct Tela : ITelaCadastro {
    TTemplateCadastro *ctl = nullptr;
    TTemplateBD *bd = nullptr;
    QVariantMap campos;            // column -> value shown
    QStringList obrigatorios;      // columns that must be filled
    TDetalheDataset *grade = nullptr;
    int limpezas = 0;
    void LimpaTela() override { campos.clear(); ++limpezas; if (grade) grade->Limpa(); }
    void MostraRegistro(int i) override {
        TDadosObj *o = bd->FLista.GetObject(i);
        for (const QString &c : campos.keys()) campos[c] = o->GetValueCampo(c);
        if (grade) grade->Carrega(o->Detalhe(grade->Tabela()));
    }
    void EnviaRegistro() override {
        TDadosObj *o = ctl->RegistroParaEnviar();
        for (auto it = campos.begin(); it != campos.end(); ++it) o->SetValueCampo(it.key(), it.value());
        if (grade) grade->Envia(*bd, bd->FIndex, bd->GetNomeTabelaMestre());
    }
    QStringList CamposObrigatoriosVazios() override {
        QStringList l;
        for (const QString &c : obrigatorios) if (campos.value(c).toString().trimmed().isEmpty()) l << c;
        return l;
    }
    // The focused box's exit check and the window's own save checks.
    std::function<bool()> saida;
    std::function<void()> antes;
    bool recusaAlterar = false;
    bool ConfirmaEdicaoFoco() override { return !saida || saida(); }
    void antesDeGravar() override { if (antes) antes(); }
    std::function<std::optional<TRecusa>()> confere;
    std::optional<TRecusa> confereGravacao() override { return confere ? confere() : std::nullopt; }
    bool AntesDeAlterar() override { return !recusaAlterar; }
    // The key edit shows a new generated key.
    QString campoChave;
    void MostraNovaChave(int k) override { if (!campoChave.isEmpty()) campos[campoChave] = k; }
    // As the register windows do: the record's detail rows go with it.
    void ExcluirRegistroDetalhe() override {
        TDadosObj *m = bd->FLista.GetObject(ctl->FIndexDado());
        for (const QString &tab : m->TabelasDetalhe())
            for (TDadosObj *d : m->Detalhe(tab)->Itens()) d->SetFStatus(ta_Excluindo);
    }
    QStringList recusas;           // what the status bar said
    void SemPermissao(const QString &t) override { recusas << t; }
    // The controller of this screen over b (which outlives the screen).
    TTemplateCadastro &abre(TTemplateBD &b, TSessao &sessao = SessaoPrograma()) {
        bd = &b;
        dono = std::make_unique<TTemplateCadastro>(&b, this, sessao);
        ctl = dono.get();
        return *ctl;
    }
    // ... showing the stored UF 'MG' as a record to look at.
    TTemplateCadastro &mostraMG(TTemplateBD &b) {
        b.SetTipoGeraAutoInc(0, "UF_SIGLA");
        TTemplateCadastro &c = abre(b);
        EXPECT_TRUE(b.Consultar("UF_SIGLA", "MG"));
        c.BuscarRegistros(0);
        c.SetFTipoAcao(ta_Consultando);
        return c;
    }
    std::unique_ptr<TTemplateCadastro> dono;
};

class Cadastro : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"UF", "USUARIOS", "GRUPOUSUARIO", "PRIVILEGGRUPO"});
    }
};
} // namespace

TEST_P(Cadastro, InsertEditSaveCancelDeleteAndNavigate) {
    TTemplateBD bd("UF");
    bd.SetTipoGeraAutoInc(0, "UF_SIGLA");
    Tela t;
    TTemplateCadastro &c = t.abre(bd);
    t.obrigatorios = {"UF_SIGLA", "UF_NOME"};
    EXPECT_EQ(c.FTipoAcao(), ta_Done);
    EXPECT_EQ(c.TextoPosicao(), "Reg. 0/0");
    EXPECT_TRUE(c.Acoes().Novo);
    EXPECT_FALSE(c.Acoes().Gravar);

    // F2, a required field left empty, then F5.
    c.Novo();
    EXPECT_EQ(c.TextoEstado(), "Inserindo");
    EXPECT_TRUE(c.Acoes().Gravar && c.Acoes().Cancelar && !c.Acoes().Novo);
    t.campos = {{"UF_SIGLA", "SP"}, {"UF_NOME", ""}};
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().last(), "Obrigatório o preenchimento do campo:\r\nUF_NOME");
    t.campos["UF_NOME"] = "São Paulo";
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(c.TextoEstado(), "Consultando");
    EXPECT_EQ(c.TextoPosicao(), "Reg. 1/1");
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'SP'").toString(), "São Paulo");

    c.Novo();
    t.campos = {{"UF_SIGLA", "RJ"}, {"UF_NOME", "Rio"}};
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(c.TextoPosicao(), "Reg. 2/2");

    // F3 and F6: the record comes back as stored.
    c.Alterar();
    EXPECT_EQ(c.TextoEstado(), "Alterando");
    t.campos["UF_NOME"] = "Outro";
    c.Cancelar();
    EXPECT_EQ(c.TextoEstado(), "Consultando");
    EXPECT_EQ(t.campos["UF_NOME"].toString(), "Rio");

    // Navigation with pending changes asks; the first/last jumps too.
    c.AtualizaTipoAcao();
    EXPECT_EQ(c.FTipoAcao(), ta_Alterando);
    t.campos["UF_NOME"] = "Rio de Janeiro";
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::Yes};
    EXPECT_TRUE(c.Primeiro());
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Existem alterações pendentes!\r\nDeseja salvar as alterações?"}));
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'RJ'").toString(), "Rio de Janeiro");
    EXPECT_EQ(c.TextoPosicao(), "Reg. 1/2");
    EXPECT_FALSE(c.Acoes().Anterior);
    EXPECT_TRUE(c.Acoes().Proximo);
    EXPECT_TRUE(c.Proximos10());   // stops at the last
    EXPECT_EQ(c.TextoPosicao(), "Reg. 2/2");
    EXPECT_TRUE(c.Anteriores10());
    EXPECT_EQ(c.TextoPosicao(), "Reg. 1/2");

    // A failed save (duplicate key) keeps the edit: moving on asks again and stays.
    c.Novo();
    t.campos = {{"UF_SIGLA", "SP"}, {"UF_NOME", "Duplicado"}};
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(c.FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(bd.FLista.Count(), 2);   // as before the save
    amb->prompt().answers = {PromptAnswer::Yes};
    EXPECT_FALSE(c.Ultimo());
    EXPECT_EQ(c.FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(bd.FLista.Count(), 2);
    c.Cancelar();
    EXPECT_EQ(c.FTipoAcao(), ta_Done);
    EXPECT_EQ(bd.FLista.Count(), 2);   // the abandoned insert leaves nothing to save later

    // F4 asks; No keeps the record.
    c.BuscarRegistros(0);
    c.SetFTipoAcao(ta_Consultando);
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::No};
    c.Excluir();
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Deseja realmente Excluir este registro?"}));
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 2);
    amb->prompt().answers = {PromptAnswer::Yes};
    c.Excluir();
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 1);
    EXPECT_EQ(c.TextoPosicao(), "Reg. 1/1");
    amb->prompt().answers = {PromptAnswer::Yes};
    c.Excluir();
    EXPECT_EQ(c.FTipoAcao(), ta_Done);
    EXPECT_EQ(c.TextoPosicao(), "Reg. 0/0");
    EXPECT_EQ(c.TextoEstado(), "");
}

TEST_P(Cadastro, RefusedChecksStopTheActionAndKeepWhatWasTyped) {
    TTemplateBD bd("UF");
    bd.SetTipoGeraAutoInc(0, "UF_SIGLA");
    Tela t;
    TTemplateCadastro &c = t.abre(bd);
    int saidas = 0;
    bool aceita = false;
    t.saida = [&] { ++saidas; return aceita; };

    // Every command runs the focused box's check first; a refusal (the user
    // retypes) ends it before anything changes.
    EXPECT_FALSE(c.NovoDaTela());
    c.Novo();
    c.Consultar();
    EXPECT_EQ(saidas, 3);
    EXPECT_EQ(c.FTipoAcao(), ta_Done);
    EXPECT_TRUE(amb->prompt().texts().isEmpty());
    aceita = true;
    c.Novo();
    aceita = false;
    saidas = 0;

    // Save: the focused box's check runs first and its refusal stops it.
    t.campos = {{"UF_SIGLA", "SP"}, {"UF_NOME", "São Paulo"}};
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(saidas, 1);
    EXPECT_EQ(c.FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 0);

    // Closing, "Sim" to save, a save check refuses: the window stays, the record as typed.
    aceita = true;
    t.antes = [&] {
        amb->prompt().warning("Obrigatório o preenchimento do campo:\r\nNome");
        throw EAbort();
    };
    amb->prompt().answers = {PromptAnswer::Yes};
    EXPECT_FALSE(c.PodeFechar());
    EXPECT_EQ(c.FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(t.campos.value("UF_SIGLA").toString(), "SP");
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 0);
    t.antes = nullptr;
    amb->prompt().answers = {PromptAnswer::Yes};
    EXPECT_TRUE(c.PodeFechar());
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'SP'").toString(), "São Paulo");

    // Navigation stops on a refusal before asking anything.
    c.Novo();
    t.campos = {{"UF_SIGLA", "RJ"}, {"UF_NOME", "Rio"}};
    ASSERT_TRUE(c.Gravar());
    ASSERT_TRUE(c.Primeiro());
    ASSERT_TRUE(c.AtualizaTipoAcao());
    t.campos["UF_NOME"] = "Sao Paulo";
    aceita = false;
    amb->prompt().clear();
    EXPECT_FALSE(c.Proximo());
    EXPECT_TRUE(amb->prompt().texts().isEmpty());
    EXPECT_EQ(c.FIndexDado(), 0);
    EXPECT_EQ(c.FTipoAcao(), ta_Alterando);

    // The shown record is neither changed nor deleted past a refusal.
    amb->prompt().answers = {PromptAnswer::Yes};
    c.Excluir();
    EXPECT_FALSE(c.PodeFechar());
    EXPECT_TRUE(amb->prompt().texts().isEmpty());
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 2);

    // Leaving the record: Cancel stays on the edit, No drops it.
    aceita = true;
    amb->prompt().answers = {PromptAnswer::Cancel};
    EXPECT_FALSE(c.DeixaRegistro());
    EXPECT_EQ(t.campos.value("UF_NOME").toString(), "Sao Paulo");
    amb->prompt().answers = {PromptAnswer::No};
    EXPECT_TRUE(c.DeixaRegistro());
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(t.campos.value("UF_NOME").toString(), "São Paulo");

    // A change the window refuses: AtualizaTipoAcao says the record is not edited.
    t.recusaAlterar = true;
    EXPECT_FALSE(c.AtualizaTipoAcao());
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
}

TEST_P(Cadastro, RightsComeFromTheActionThatOpenedTheWindow) {
    entraComDireitosUF("N", "S", "N");
    TTemplateBD bd("UF");
    bd.SetTipoGeraAutoInc(0, "UF_SIGLA");
    Tela t;
    TTemplateCadastro &c = t.abre(bd);
    EXPECT_EQ(c.Direitos(), (TDireitosJanela{false, true, false}));
    EXPECT_FALSE(c.Acoes().Novo);
    SessaoPrograma().NomeAcao = "acParametros";   // another action runs meanwhile
    ASSERT_TRUE(bd.Consultar("UF_SIGLA", "MG"));
    c.BuscarRegistros(0);
    c.SetFTipoAcao(ta_Consultando);
    c.Cancelar();
    EXPECT_EQ(c.Direitos(), (TDireitosJanela{false, true, false}));
    EXPECT_TRUE(c.Acoes().Alterar);
    EXPECT_FALSE(c.Acoes().Excluir);
    // A path of the window's own that starts an insert needs the insert right,
    // as a new record from the screen (F9/F10) does.
    c.SetFTipoAcao(ta_Inserindo);
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
    EXPECT_FALSE(c.NovoDaTela());
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(c.FIndexDado(), 0);
    t.campos = {{"UF_SIGLA", "ES"}, {"UF_NOME", "Espírito Santo"}};
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 1);
}

// Two sessions in one process: each window's cycle keeps its own session's
// user and action, whatever the other or the program's session does.
TEST_P(Cadastro, TwoSessionsSideBySideKeepTheirOwnUserAndAction) {
    entraComDireitosUF("N", "S", "N");   // user 1 may only change UFs; user 0 may do anything
    TSessao bia, adm;
    bia.CodUsuario = 1;
    bia.NomeAcao = "acCadUF";
    adm.CodUsuario = 0;
    adm.NomeAcao = "acParametros";
    SessaoPrograma().CodUsuario = 1;
    SessaoPrograma().NomeAcao = "acParametros";
    TTemplateBD bdBia("UF"), bdAdm("UF");
    Tela tBia, tAdm;
    TTemplateCadastro &cBia = tBia.abre(bdBia, bia);
    TTemplateCadastro &cAdm = tAdm.abre(bdAdm, adm);
    EXPECT_EQ(cBia.NomeAcao(), "acCadUF");
    EXPECT_EQ(cAdm.NomeAcao(), "acParametros");
    EXPECT_EQ(cBia.Direitos(), (TDireitosJanela{false, true, false}));
    EXPECT_EQ(cAdm.Direitos(), (TDireitosJanela{true, true, true}));

    // The program's session changes user; each cycle reads its rights again
    // for its own user.
    SessaoPrograma().CodUsuario = 0;
    EXPECT_FALSE(cBia.TemDireito(TTemplateCadastro::TOperacao::Inclusao));
    SessaoPrograma().CodUsuario = 1;
    EXPECT_TRUE(cAdm.TemDireito(TTemplateCadastro::TOperacao::Inclusao));
    EXPECT_EQ(tBia.recusas, QStringList{MsgCadastro::SemPermissaoIncluir});
    EXPECT_TRUE(tAdm.recusas.isEmpty());
}

// Each state change asks for its right when it happens, read then: a right
// taken away while the window is open counts at once.
TEST_P(Cadastro, EveryStateChangeChecksItsRight) {
    entraComDireitosUF("S", "S", "S");
    auto direitos = [this](const char *inc, const char *alt, const char *exc) {
        exec(amb->db(), "UPDATE PRIVILEGGRUPO SET PGU_INCLUSAO = :I, PGU_ALTERACAO = :A, PGU_EXCLUSAO = :E",
             {{"I", inc}, {"A", alt}, {"E", exc}});
    };
    TTemplateBD bd("UF");
    bd.SetTipoGeraAutoInc(0, "UF_SIGLA");
    Tela t;
    TTemplateCadastro &c = t.abre(bd);
    auto mostra = [&] {
        ASSERT_TRUE(bd.Consultar("UF_SIGLA", "MG"));
        c.BuscarRegistros(0);
        c.SetFTipoAcao(ta_Consultando);
        t.recusas.clear();
        amb->prompt().clear();
    };
    auto nome = [this] { return v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'MG'").toString(); };

    // New: neither F2 nor a key typed into the empty window starts an insert.
    direitos("N", "S", "S");
    c.Novo();
    EXPECT_EQ(c.FTipoAcao(), ta_Done);
    EXPECT_FALSE(c.AtualizaTipoAcao());
    EXPECT_EQ(t.recusas, QStringList(2, MsgCadastro::SemPermissaoIncluir));

    // Change: F3 and a typed key leave the record as stored.
    mostra();
    direitos("S", "N", "S");
    t.campos = {{"UF_SIGLA", ""}, {"UF_NOME", ""}};
    c.Alterar();
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
    EXPECT_FALSE(c.AtualizaTipoAcao());
    EXPECT_EQ(t.campos.value("UF_NOME").toString(), "Minas");
    EXPECT_EQ(t.recusas, QStringList(2, MsgCadastro::SemPermissaoAlterar));

    // Save: the change started with the right, which went before F5.
    direitos("S", "S", "S");
    ASSERT_TRUE(c.AtualizaTipoAcao());
    t.campos["UF_NOME"] = "Gerais";
    direitos("S", "N", "S");
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().last(), MsgCadastro::DireitoAlterar);
    EXPECT_EQ(nome(), "Minas");
    // ... and an insert likewise.
    c.Cancelar();
    direitos("S", "S", "S");
    c.Novo();
    ASSERT_EQ(c.FTipoAcao(), ta_Inserindo);
    t.campos = {{"UF_SIGLA", "ES"}, {"UF_NOME", "Espírito Santo"}};
    direitos("N", "S", "S");
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().last(), MsgCadastro::DireitoIncluir);
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 1);
    c.Cancelar();

    // Delete: the right went after the window showed the record; nothing is asked or deleted.
    mostra();
    direitos("S", "S", "N");
    amb->prompt().answers = {PromptAnswer::Yes};
    c.Excluir();
    EXPECT_TRUE(amb->prompt().texts().isEmpty());
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 1);
    EXPECT_EQ(t.recusas, QStringList({MsgCadastro::SemPermissaoExcluir}));
    EXPECT_FALSE(c.Acoes().Excluir);
    // With the right it goes.
    direitos("S", "S", "S");
    amb->prompt().answers = {PromptAnswer::Yes};
    c.Excluir();
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 0);
}

// A window's rights read at a command that fails grants nothing: the
// command stops with the failure said, the window's actions go off, and a
// later command reads them again.
TEST_P(Cadastro, ARightsReadThatFailsAtACommandGrantsNothing) {
    entraComDireitosUF("S", "S", "S");
    TTemplateBD bd("UF");
    Tela t;
    TTemplateCadastro &c = t.mostraMG(bd);
    ASSERT_TRUE(c.Acoes().Alterar);
    auto renomeia = [&](const char *de, const char *para) { renomeiaColunaDireitos(amb->db(), de, para); };
    renomeia("PGU_ALTERACAO", "PGU_ALTERACAO_X");
    QString dito;
    try {
        c.Alterar();
    } catch (const Exception &e) {
        dito = e.Message();
    }
    EXPECT_TRUE(dito.startsWith("Não foi possível ler os direitos de acesso do usuário:")) << dito.toStdString();
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(c.Direitos(), TDireitosJanela{});
    EXPECT_FALSE(c.Acoes().Novo || c.Acoes().Alterar || c.Acoes().Excluir);
    // A save's own read likewise: nothing written.
    renomeia("PGU_ALTERACAO_X", "PGU_ALTERACAO");
    c.Alterar();
    ASSERT_EQ(c.FTipoAcao(), ta_Alterando);
    t.campos["UF_NOME"] = "Gerais";
    renomeia("PGU_ALTERACAO", "PGU_ALTERACAO_X");
    EXPECT_FALSE(c.Gravar());
    EXPECT_TRUE(amb->prompt().last().contains("Não foi possível ler os direitos de acesso do usuário:"))
        << amb->prompt().last().toStdString();
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'MG'").toString(), "Minas");
    EXPECT_FALSE(c.Acoes().Alterar);
    // Read again at the next command.
    renomeia("PGU_ALTERACAO_X", "PGU_ALTERACAO");
    c.Cancelar();
    EXPECT_EQ(c.Direitos(), (TDireitosJanela{true, true, true}));
    EXPECT_TRUE(c.Acoes().Alterar);
}

// A save is one unit of work: the rights read again and the window's checks
// that read run inside its transaction, before the send; what they refuse is
// said once it has ended. The checks of the screen alone come first.
TEST_P(Cadastro, TheSaveChecksItsRightsAndReadsInsideItsTransaction) {
    entraComDireitosUF("S", "S", "S");
    auto direitos = [this](const char *inc) {
        exec(amb->db(), "UPDATE PRIVILEGGRUPO SET PGU_INCLUSAO = :I", {{"I", inc}});
    };
    TTemplateBD bd("UF");
    bd.SetTipoGeraAutoInc(0, "UF_SIGLA");
    Tela t;
    TTemplateCadastro &c = t.abre(bd);
    t.obrigatorios = {"UF_NOME"};
    QList<bool> emTransacao;   // one per run of the window's checks
    bool recusa = true;
    int depois = 0;
    t.confere = [&]() -> std::optional<ITelaCadastro::TRecusa> {
        emTransacao << amb->db().InTransaction();
        if (!recusa) return std::nullopt;
        return ITelaCadastro::TRecusa{"Recusada pela janela", [&] {
                                          EXPECT_FALSE(amb->db().InTransaction());
                                          ++depois;
                                      }};
    };
    c.Novo();
    ASSERT_EQ(c.FTipoAcao(), ta_Inserindo);
    t.campos = {{"UF_SIGLA", "ES"}, {"UF_NOME", ""}};

    // The right went while the screen still lacks a field: the field first.
    direitos("N");
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().last(), "Obrigatório o preenchimento do campo:\r\nUF_NOME");
    t.campos["UF_NOME"] = "Espírito Santo";
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().last(), MsgCadastro::DireitoIncluir);
    EXPECT_EQ(t.recusas, QStringList{MsgCadastro::SemPermissaoIncluir});
    EXPECT_TRUE(emTransacao.isEmpty());

    // With the right the window's checks run inside the transaction.
    direitos("S");
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(emTransacao, QList<bool>{true});
    EXPECT_EQ(amb->prompt().last(), "Recusada pela janela");
    EXPECT_EQ(depois, 1);
    EXPECT_EQ(c.FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF WHERE UF_SIGLA = 'ES'").toInt(), 0);

    recusa = false;
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'ES'").toString(), "Espírito Santo");
    EXPECT_FALSE(amb->db().InTransaction());
}

TEST_P(Cadastro, MasterWithDetailGridSavedChangedAndSavedAgain) {
    SessaoPrograma().NomeAcao = "acGrupoUsuario";
    TTemplateBD bd("GRUPOUSUARIO");
    bd.SetTipoGeraAutoInc(1, "GUS_CODIGO");
    bd.AdicionaTabelaDetalhe("PRIVILEGGRUPO", "PGU_CODIGO");
    TDetalheDataset grade("PRIVILEGGRUPO", {"GUS_CODIGO", "PGU_CODIGO", "PGU_ATIVO", "PGU_NOMEACTION", "PGU_DESCACTION",
                                            "PGU_INCLUSAO", "PGU_ALTERACAO", "PGU_EXCLUSAO", "PGU_TAGACTION"});
    grade.CampoAutoInc = "PGU_CODIGO";
    Tela t;
    t.grade = &grade;
    TTemplateCadastro &c = t.abre(bd);
    auto linha = [](const char *acao) {
        return QVariantMap{{"PGU_ATIVO", "S"}, {"PGU_NOMEACTION", acao}, {"PGU_DESCACTION", acao}, {"PGU_INCLUSAO", "S"},
                           {"PGU_ALTERACAO", "S"}, {"PGU_EXCLUSAO", "S"}, {"PGU_TAGACTION", 0}};
    };
    c.Novo();
    EXPECT_EQ(c.FNovaChave(), 1);
    t.campos = {{"GUS_CODIGO", c.VerificaCodigo("")}, {"GUS_DESCRICAO", "Fiscais"}};
    grade.Adiciona(linha("acCadUF"));
    grade.Adiciona(linha("acParametros"));
    grade.Adiciona(linha("acNFEmitidas"));
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 1").toInt(), 3);
    ASSERT_EQ(grade.Visiveis(), 3);
    for (const auto &l : grade.Linhas()) EXPECT_EQ(l.DBSTATUS, ta_Consultando);

    // Remove the middle row, change the last, add one: saved and the grid reloaded.
    c.Alterar();
    grade.DetalheExcluirTela(1);
    EXPECT_EQ(grade.Visiveis(), 2);
    const auto vistas = grade.LinhasVisiveis();
    ASSERT_EQ(vistas.size(), 2);
    EXPECT_EQ(vistas[1]->Valores.value("PGU_NOMEACTION").toString(), "acNFEmitidas");
    grade.Altera(1, "PGU_ATIVO", "N");
    grade.Adiciona(linha("acSobre"));
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 1").toInt(), 3);
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acParametros'").toInt(), 0);
    EXPECT_EQ(v("SELECT PGU_ATIVO FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acNFEmitidas'").toString(), "N");
    ASSERT_EQ(grade.Linhas().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(grade.Linhas()[i].DBINDEX, i);
        EXPECT_EQ(grade.Linhas()[i].DBSTATUS, ta_Consultando);
    }

    // Changed again after the removal: the rows point at the right objects.
    c.Alterar();
    grade.Altera(2, "PGU_DESCACTION", "Sobre o sistema");
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT PGU_DESCACTION FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acSobre'").toString(), "Sobre o sistema");
    EXPECT_EQ(v("SELECT PGU_DESCACTION FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acCadUF'").toString(), "acCadUF");

    // A row typed and removed before saving never reaches a detail object.
    c.Alterar();
    const int n = grade.Adiciona(linha("acAjuda"));
    grade.DetalheExcluirTela(n);
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 1").toInt(), 3);

    // A row whose key was edited stays as stored; the rest is saved and the
    // warning is shown after.
    c.Alterar();
    t.campos["GUS_DESCRICAO"] = "Fiscais do ISS";
    grade.Altera(0, "PGU_CODIGO", 9);
    amb->prompt().clear();
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(amb->prompt().texts(),
              QStringList{"A tabela PRIVILEGGRUPO,campo PGU_CODIGO não possui integridade de sua chave primária!"});
    EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO").toString(), "Fiscais do ISS");
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_CODIGO = 9").toInt(), 0);
}

namespace {
const QStringList ColunasPrivilegio{"GUS_CODIGO", "PGU_CODIGO", "PGU_ATIVO", "PGU_NOMEACTION", "PGU_TAGACTION"};
QVariantMap privilegio(const QString &acao, const QVariant &tag = 0) {
    return {{"PGU_ATIVO", "S"}, {"PGU_NOMEACTION", acao}, {"PGU_TAGACTION", tag}};
}
// Every record object in memory: which object, its values and its state.
QStringList retrato(const TTemplateBD &bd) {
    auto obj = [](const TDadosObj *o, const QStringList &colunas) {
        QString l = QString::number(quintptr(o), 16);
        for (const QString &c : colunas) l += '|' + o->GetValueCampo(c).toString();
        return l + QStringLiteral("|%1|%2").arg(int(o->Status())).arg(o->BD_INTREF());
    };
    QStringList r;
    for (const TDadosObj *m : bd.FLista.Itens()) {
        r << obj(m, {"GUS_CODIGO", "GUS_DESCRICAO"});
        for (const TDadosObj *d : m->Detalhe("PRIVILEGGRUPO")->Itens()) r << "  " + obj(d, ColunasPrivilegio);
    }
    return r;
}
// Group 1, "Fiscais", with a granted row per action, coded 1, 2, ...
void grupoFiscais(TConexao &db, const QStringList &acoes) {
    exec(db, "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Fiscais')");
    for (int i = 0; i < acoes.size(); ++i)
        exec(db, "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_ATIVO, PGU_NOMEACTION, PGU_DESCACTION, "
                 "PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION) VALUES (1, :C, 'S', :A, :A, 'S', 'S', 'S', 0)",
             {{"C", i + 1}, {"A", acoes[i]}});
}
// The group-rights screen: a group with its grid of privileges. Its detail
// objects are typed, so a value is converted as it is copied.
struct TelaGrupo {
    TGrupoUsuarioBD bd;
    TDetalheDataset grade{"PRIVILEGGRUPO", ColunasPrivilegio};
    Tela t;
    TTemplateCadastro &c = abre();
    TTemplateCadastro &abre() {
        bd.SetTipoGeraAutoInc(1, "GUS_CODIGO");
        bd.FDetalhes[0].OrderBy = "PGU_CODIGO";
        grade.CampoAutoInc = "PGU_CODIGO";
        t.grade = &grade;
        return t.abre(bd);
    }
    // Group 1 shown as stored; its records in memory as retrato gives them.
    QStringList mostraGrupo1() {
        t.campos = {{"GUS_CODIGO", 0}, {"GUS_DESCRICAO", ""}};
        EXPECT_TRUE(bd.Consultar("GUS_CODIGO", 1));
        c.BuscarRegistros(0);
        c.SetFTipoAcao(ta_Consultando);
        return retrato(bd);
    }
};
} // namespace

// A detail row the engine refuses in the middle of the save, after the
// master's change, a removed row and a changed one were written: nothing
// stays in the database, the records in memory are the ones from before the
// save, and the grid keeps what was typed, so the corrected save sends it all.
TEST_P(Cadastro, SaveRefusedMidwayLeavesTheRecordsAsBefore) {
    grupoFiscais(amb->db(), {"acCadUF", "acParametros", "acNFEmitidas"});
    SessaoPrograma().NomeAcao = "acGrupoUsuario";
    TelaGrupo g;
    auto &[bd, grade, t, c] = g;
    const QStringList antes = g.mostraGrupo1();
    ASSERT_EQ(antes.size(), 4);

    c.Alterar();
    t.campos["GUS_DESCRICAO"] = "Fiscais do ISS";
    grade.DetalheExcluirTela(1);                       // acParametros
    grade.Altera(1, "PGU_ATIVO", "N");                 // acNFEmitidas
    grade.Adiciona(privilegio(QString(60, u'x')));     // longer than the column
    amb->prompt().clear();
    EXPECT_FALSE(c.Gravar());
    ASSERT_EQ(amb->prompt().texts().size(), 1);
    EXPECT_TRUE(amb->prompt().last().startsWith(MsgTemplate::FalhaGravacao)) << amb->prompt().last().toStdString();
    EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO").toString(), "Fiscais");
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_ATIVO = 'S'").toInt(), 3);
    EXPECT_EQ(retrato(bd), antes);
    EXPECT_EQ(c.FTipoAcao(), ta_Alterando);
    EXPECT_EQ(t.campos.value("GUS_DESCRICAO").toString(), "Fiscais do ISS");
    ASSERT_EQ(grade.Linhas().size(), 4);
    EXPECT_EQ(grade.Linhas()[1].DBSTATUS, ta_Excluindo);
    EXPECT_EQ(grade.Linhas()[2].DBSTATUS, ta_Alterando);
    EXPECT_EQ(grade.Linhas()[3].DBSTATUS, ta_Inserindo);

    grade.Altera(2, "PGU_NOMEACTION", "acSobre");
    ASSERT_TRUE(c.Gravar()) << amb->prompt().texts().join('|').toStdString();
    EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO").toString(), "Fiscais do ISS");
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acParametros'").toInt(), 0);
    EXPECT_EQ(v("SELECT PGU_ATIVO FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acNFEmitidas'").toString(), "N");
    EXPECT_EQ(v("SELECT PGU_CODIGO FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acSobre'").toInt(), 4);
    EXPECT_EQ(grade.Visiveis(), 3);
}

// A delete the database refuses (a user still belongs to the group) leaves
// the group and its detail rows as they were: no mark is left behind for the
// next save to delete the rows with.
TEST_P(Cadastro, RefusedDeleteLeavesTheRecordAndItsDetailsUnmarked) {
    grupoFiscais(amb->db(), {"acCadUF", "acParametros"});
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                    "VALUES (1, 'B', 'B', 'x', 'S', 1, '')");
    SessaoPrograma().NomeAcao = "acGrupoUsuario";
    TelaGrupo g;
    auto &[bd, grade, t, c] = g;
    const QStringList antes = g.mostraGrupo1();
    ASSERT_EQ(antes.size(), 3);

    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::Yes};
    c.Excluir();
    ASSERT_EQ(amb->prompt().texts().size(), 2);
    EXPECT_TRUE(amb->prompt().last().startsWith(MsgTemplate::Integridade)) << amb->prompt().last().toStdString();
    EXPECT_EQ(retrato(bd), antes);
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO").toInt(), 2);

    c.Alterar();
    t.campos["GUS_DESCRICAO"] = "Fiscais do ISS";
    ASSERT_TRUE(c.Gravar()) << amb->prompt().texts().join('|').toStdString();
    EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO").toString(), "Fiscais do ISS");
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO").toInt(), 2);
}

// A grid value its column cannot hold refuses the save, naming the value and
// the field, whether the row is new or changed; nothing of the record is saved.
TEST_P(Cadastro, GridValueThatDoesNotFitRefusesTheSave) {
    SessaoPrograma().NomeAcao = "acGrupoUsuario";
    TelaGrupo g;
    auto &[bd, grade, t, c] = g;
    const QString recusa = MsgTemplate::FalhaGravacao + "Valor 'dez' inválido para o campo PGU_TAGACTION";

    // A new row, in a new record.
    c.Novo();
    t.campos = {{"GUS_CODIGO", c.VerificaCodigo("")}, {"GUS_DESCRICAO", "Fiscais"}};
    grade.Adiciona(privilegio("acCadUF"));
    grade.Adiciona(privilegio("acSobre", "dez"));
    amb->prompt().clear();
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().texts(), QStringList({recusa}));
    EXPECT_EQ(v("SELECT COUNT(*) FROM GRUPOUSUARIO").toInt(), 0);
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO").toInt(), 0);
    EXPECT_EQ(bd.FLista.Count(), 0);

    grade.Altera(1, "PGU_TAGACTION", 10);
    ASSERT_TRUE(c.Gravar()) << amb->prompt().texts().join('|').toStdString();
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO").toInt(), 2);

    // A changed row, with the master changed too.
    c.Alterar();
    t.campos["GUS_DESCRICAO"] = "Outros";
    grade.Altera(0, "PGU_TAGACTION", "dez");
    amb->prompt().clear();
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().texts(), QStringList({recusa}));
    EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO").toString(), "Fiscais");
    EXPECT_EQ(v("SELECT PGU_TAGACTION FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acCadUF'").toInt(), 0);
}

// A generated key (MAX + 1 or the key counter) that another user stored
// meanwhile: the record, with its details, goes under the next key, silently.
// A key the user typed himself is refused as taken.
TEST_P(Cadastro, GeneratedKeyTakenMeanwhileGoesUnderTheNextOne) {
    criaTabelasDicionario(amb->db(), dic, {"INTREF"});
    SessaoPrograma().NomeAcao = "acGrupoUsuario";
    auto outra = std::make_unique<TConexao>(QStringLiteral("outroUsuario"));
    ClonaConexao(amb->db(), *outra);
    outra->Open();
    for (const quint8 modo : {1, 2}) {
        SCOPED_TRACE(int(modo));
        exec(amb->db(), "DELETE FROM PRIVILEGGRUPO");
        exec(amb->db(), "DELETE FROM GRUPOUSUARIO");
        exec(amb->db(), "DELETE FROM INTREF");
        TTemplateBD bd("GRUPOUSUARIO");
        bd.SetTipoGeraAutoInc(modo, "GUS_CODIGO");
        bd.AdicionaTabelaDetalhe("PRIVILEGGRUPO", "PGU_CODIGO");
        TDetalheDataset grade("PRIVILEGGRUPO", {"GUS_CODIGO", "PGU_CODIGO", "PGU_ATIVO", "PGU_NOMEACTION", "PGU_TAGACTION"});
        grade.CampoAutoInc = "PGU_CODIGO";
        Tela t;
        t.grade = &grade;
        t.campoChave = "GUS_CODIGO";
        TTemplateCadastro &c = t.abre(bd);
        c.Novo();
        const int proposta = c.FNovaChave();
        ASSERT_EQ(proposta, 1);
        t.campos = {{"GUS_CODIGO", proposta}, {"GUS_DESCRICAO", "Fiscais"}};
        grade.Adiciona({{"PGU_ATIVO", "S"}, {"PGU_NOMEACTION", "acCadUF"}, {"PGU_TAGACTION", 0}});
        exec(*outra, "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Do outro')");
        amb->prompt().clear();
        ASSERT_TRUE(c.Gravar()) << amb->prompt().texts().join('|').toStdString();
        EXPECT_TRUE(amb->prompt().texts().isEmpty()) << amb->prompt().texts().join('|').toStdString();
        EXPECT_EQ(t.campos.value("GUS_CODIGO").toInt(), 2);
        EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO WHERE GUS_CODIGO = 2").toString(), "Fiscais");
        EXPECT_EQ(v("SELECT PGU_NOMEACTION FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2").toString(), "acCadUF");
        EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO").toInt(), 1);

        c.Novo();
        t.campos = {{"GUS_CODIGO", 1}, {"GUS_DESCRICAO", "Digitado"}};
        EXPECT_FALSE(c.Gravar());
        EXPECT_EQ(amb->prompt().texts(), QStringList({"Chave já existe ( Tabela GRUPOUSUARIO )"}));
        EXPECT_EQ(c.FTipoAcao(), ta_Inserindo);
        c.Cancelar();
    }
}

// A save refused because another user changed the record: the window
// leaves the edit on the record as stored now, and a new edit of it saves.
TEST_P(Cadastro, CancelAfterAnotherUsersChangeShowsTheStoredRecord) {
    criaTabelasDicionario(amb->db(), dic, {"NFEMITIDA"}, false);
    exec(amb->db(), "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, BD_INTREF, PTL_PROTOCOLORECEB) "
                    "VALUES ('12345678000195', 'A', 10, 5, 'original')");
    SessaoPrograma().NomeAcao = "acNFEmitidas";
    TTemplateBD bd("NFEMITIDA");
    bd.SetTipoGeraAutoInc(0, QString());
    Tela t;
    TTemplateCadastro &c = t.abre(bd);
    t.campos = {{"PTL_PROTOCOLORECEB", QString()}};
    ASSERT_TRUE(bd.Consultar("NFE_NUMERONF", 10));
    c.BuscarRegistros(0);
    c.SetFTipoAcao(ta_Consultando);
    EXPECT_EQ(t.campos.value("PTL_PROTOCOLORECEB").toString(), "original");

    auto outra = std::make_unique<TConexao>(QStringLiteral("outroUsuario"));
    ClonaConexao(amb->db(), *outra);
    outra->Open();
    {
        TTemplateBD b("NFEMITIDA", outra.get());
        ASSERT_TRUE(b.Consultar("NFE_NUMERONF", 10));
        b.Mestre(0)->SetFStatus(ta_Alterando);
        b.Mestre(0)->SetValueCampo("PTL_PROTOCOLORECEB", "do outro");
        ASSERT_TRUE(b.Gravar());
    }

    c.Alterar();
    t.campos["PTL_PROTOCOLORECEB"] = "recusado";
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Registro já alterado por outro usuário"}));
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(t.campos.value("PTL_PROTOCOLORECEB").toString(), "do outro");

    c.Alterar();
    t.campos["PTL_PROTOCOLORECEB"] = "corrigido";
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT PTL_PROTOCOLORECEB FROM NFEMITIDA").toString(), "corrigido");
    EXPECT_EQ(v("SELECT BD_INTREF FROM NFEMITIDA").toInt(), 7);

    // Deleted by the other user meanwhile: the record leaves the window.
    exec(*outra, "DELETE FROM NFEMITIDA");
    c.Alterar();
    t.campos["PTL_PROTOCOLORECEB"] = "sem registro";
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(c.FTipoAcao(), ta_Done);
    EXPECT_EQ(c.TextoPosicao(), "Reg. 0/0");
}

// Two clerks on one register without a row version: each save writes only
// what its clerk changed. Afterwards the window shows the row as stored, and
// a save refused over the same column leaves the edit with the stored row.
TEST_P(Cadastro, AfterASaveOrARefusalTheWindowShowsTheStoredRow) {
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                    "VALUES (50, 'Ana', 'ana', 'x', 'S', 0, 'ana@a')");
    TTemplateBD bd("USUARIOS");
    bd.SetTipoGeraAutoInc(0, QString());
    Tela t;
    TTemplateCadastro &c = t.abre(bd);
    t.campos = {{"USU_NOME", QString()}, {"USU_EMAIL", QString()}};
    ASSERT_TRUE(bd.Consultar("USU_CODIGO", 50));
    c.BuscarRegistros(0);
    c.SetFTipoAcao(ta_Consultando);

    auto outra = std::make_unique<TConexao>(QStringLiteral("outroUsuario"));
    ClonaConexao(amb->db(), *outra);
    outra->Open();
    const auto outroGrava = [&](const char *campo, const char *valor) {
        TTemplateBD b("USUARIOS", outra.get());
        ASSERT_TRUE(b.Consultar("USU_CODIGO", 50));
        b.Mestre(0)->SetFStatus(ta_Alterando);
        b.Mestre(0)->SetValueCampo(campo, valor);
        ASSERT_TRUE(b.Gravar());
    };
    const auto guardado = [&](const char *campo) { return bd.Mestre(c.FIndexDado())->GetValueCampo(campo).toString(); };

    // Different columns: both stay, and this window shows the other's too.
    outroGrava("USU_EMAIL", "outro@a");
    c.Alterar();
    t.campos["USU_NOME"] = "Ana Maria";
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT USU_EMAIL FROM USUARIOS WHERE USU_CODIGO = 50").toString(), "outro@a");
    EXPECT_EQ(guardado("USU_EMAIL"), "outro@a");
    EXPECT_EQ(t.campos.value("USU_EMAIL").toString(), "outro@a");
    c.Alterar();
    EXPECT_EQ(t.campos.value("USU_EMAIL").toString(), "outro@a");
    c.Cancelar();

    // The same column: refused, and the window leaves the edit on the stored
    // row, listing beside it what was typed; not taken back ("Não").
    outroGrava("USU_NOME", "Ana do outro");
    outroGrava("USU_EMAIL", "novo@a");
    c.Alterar();
    t.campos["USU_NOME"] = "Ana recusada";
    amb->prompt().answers = {PromptAnswer::No};
    EXPECT_FALSE(c.Gravar());
    ASSERT_EQ(amb->prompt().texts().size(), 2);
    EXPECT_EQ(amb->prompt().texts()[0], "Registro já alterado por outro usuário");
    EXPECT_TRUE(amb->prompt().texts()[1].startsWith(MsgCadastro::Digitado));
    EXPECT_TRUE(amb->prompt().texts()[1].contains(": Ana recusada\r\n")) << amb->prompt().texts()[1].toStdString();
    EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
    EXPECT_EQ(guardado("USU_NOME"), "Ana do outro");
    EXPECT_EQ(t.campos.value("USU_NOME").toString(), "Ana do outro");
    EXPECT_EQ(t.campos.value("USU_EMAIL").toString(), "novo@a");
    c.Alterar();
    t.campos["USU_NOME"] = "Ana corrigida";
    ASSERT_TRUE(c.Gravar());
    EXPECT_EQ(v("SELECT USU_NOME FROM USUARIOS WHERE USU_CODIGO = 50").toString(), "Ana corrigida");
    EXPECT_EQ(v("SELECT USU_EMAIL FROM USUARIOS WHERE USU_CODIGO = 50").toString(), "novo@a");

    // Taken back ("Sim"): the change starts again with the typed name over
    // the row as stored now, and its save keeps the other's e-mail.
    outroGrava("USU_NOME", "Ana de novo do outro");
    outroGrava("USU_EMAIL", "ultimo@a");
    c.Alterar();
    t.campos["USU_NOME"] = "Ana retomada";
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::Yes};
    EXPECT_FALSE(c.Gravar());
    EXPECT_EQ(amb->prompt().texts().size(), 2);
    EXPECT_EQ(c.FTipoAcao(), ta_Alterando);
    EXPECT_EQ(t.campos.value("USU_NOME").toString(), "Ana retomada");
    EXPECT_EQ(t.campos.value("USU_EMAIL").toString(), "ultimo@a");
    ASSERT_TRUE(c.Gravar()) << amb->prompt().texts().join("|").toStdString();
    EXPECT_EQ(v("SELECT USU_NOME FROM USUARIOS WHERE USU_CODIGO = 50").toString(), "Ana retomada");
    EXPECT_EQ(v("SELECT USU_EMAIL FROM USUARIOS WHERE USU_CODIGO = 50").toString(), "ultimo@a");
}

INSTANTIATE_TEST_SUITE_P(Bancos, Cadastro, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

namespace {
// The register over a server behind the stalling relay: PostgreSQL's test
// cluster, or a Firebird server of the test's own.
class CadastroServidorParado : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        servidor = std::make_unique<TServidorParado>(*amb, GetParam());
        TConexao &d = servidor->Direta();
        SetDicionarioPadrao(&dic);
        criaTabelasAcesso(d);
        criaTabelasDicionario(d, dic, {"UF"});
        exec(d, "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'G')");
        exec(d, "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_ATIVO, GUS_CODIGO) VALUES (1, 'B', 'S', 1)");
        exec(d, "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_ATIVO, PGU_NOMEACTION, PGU_INCLUSAO, "
                "PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION) VALUES (1, 1, 'S', 'acCadUF', 'S', 'S', 'S', 0)");
        exec(d, "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('MG', 'Minas')");
        SessaoPrograma().CodUsuario = 1;
        SessaoPrograma().NomeAcao = "acCadUF";
    }
    void TearDown() override {
        servidor.reset();
        TesteCadastro::TearDown();
    }
    std::unique_ptr<TServidorParado> servidor;
};
} // namespace

// A window's rights read at a command on a server that stops answering:
// Cancelar in the wait, or the watch's cut when no one cancels, ends the
// command with the failure said, the window where it was and its actions
// off; the next command, once the server answers, reads them again.
TEST_P(CadastroServidorParado, ACommandsRightsReadCancelledOrCutGrantsNothing) {
    TReleBanco &rb = servidor->Rele();
    TTemplateBD bd("UF", &rb.Conexao(), &dic);
    Tela t;
    TTemplateCadastro &c = t.mostraMG(bd);
    ASSERT_TRUE(c.Acoes().Alterar);
    for (const int cancelMs : {300, -1}) {
        SCOPED_TRACE(cancelMs);
        const auto d = rb.Parado(
            [&] {
                c.Alterar();
                return QStringLiteral("começou a alteração");
            },
            cancelMs);
        EXPECT_TRUE(d.Mensagem.startsWith("Não foi possível ler os direitos de acesso do usuário:")) << d.Mensagem.toStdString();
        if (cancelMs >= 0) {
            EXPECT_TRUE(d.Mensagem.contains(MsgLeituraCancelada)) << d.Mensagem.toStdString();
        }
        EXPECT_LT(d.Ms, 30000);
        EXPECT_EQ(c.FTipoAcao(), ta_Consultando);
        EXPECT_EQ(c.Direitos(), TDireitosJanela{});
        EXPECT_FALSE(c.Acoes().Novo || c.Acoes().Alterar || c.Acoes().Excluir);
        c.Alterar();
        EXPECT_EQ(c.FTipoAcao(), ta_Alterando);
        EXPECT_EQ(c.Direitos(), (TDireitosJanela{true, true, true}));
        c.Cancelar();
        ASSERT_EQ(c.FTipoAcao(), ta_Consultando);
    }
    EXPECT_EQ(valor(servidor->Direta(), "SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'MG'").toString(), "Minas");
}

INSTANTIATE_TEST_SUITE_P(Servidores, CadastroServidorParado,
                         ::testing::Values(testdb::Engine::Postgres, testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
