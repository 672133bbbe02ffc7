/*
 * Tests the user and group registers on each database engine the harness lists. It covers the
 * field checks on a user's save, seeding of missing rights, the rights tree's load and save,
 * login, and how a group's rights limit a register window. The fixture helpers grupo and usuario
 * write rows through the data-access objects, so each test starts from what those objects store.
 * Session values set through SessaoPrograma are set before each register controller is built. The
 * concurrency tests load one tree on each of two connections, save them in turn and check which
 * changes survive and which are refused.
 */
#include "shellfixture.h"
#include "foundation/support/sessao.h"
#include "shell/acoesprincipal.h"
#include "shell/direitos.h"
#include "shell/grupousuariobd.h"
#include "shell/login.h"
#include "shell/privilegiogrupos.h"
#include "foundation/records/gravacaoguardada.h"
#include "shell/senhahash.h"
#include "shell/templatecadastro.h"
#include "shell/usuariobd.h"
#include "foundation/records/dadosobj.h"
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
// A register screen without widgets over the UF table.
struct TelaUF : ITelaCadastro {
    // Set after the controller is built, because the controller takes this screen in its
    // constructor; EnviaRegistro dereferences it, so it must be set before any save.
    TTemplateCadastro *ctl = nullptr;
    void LimpaTela() override {}
    void MostraRegistro(int) override {}
    // Fills the record the controller asks for with one fixed UF row, the row that would be
    // written if the insert were allowed.
    void EnviaRegistro() override {
        TDadosObj *o = ctl->RegistroParaEnviar();
        o->SetValueCampo("UF_SIGLA", "PR");
        o->SetValueCampo("UF_NOME", "Paraná");
    }
};

class UsuariosGrupos : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        // Every table the register, login and rights code touches here, prepared afresh for each
        // test.
        preparaCadastro({"UF", "USUARIOS", "USUARIOSLOG", "GRUPOUSUARIO", "PRIVILEGGRUPO", "PRIVILEGGRUPOMOD",
                         "PRIVILEGUSUARIO"});
    }
    // A group saved through its data-access object with rows (action, active, insert, alter, delete).
    void grupo(int codigo, const QList<QStringList> &linhas) {
        TGrupoUsuarioBD bd;
        // The returned slot index addresses the new record, and FIndex set to it below selects the
        // record Gravar writes.
        const int i = bd.PreparaReceberDados();
        auto *g = bd.Grupo(i);
        g->setTabela("GRUPOUSUARIO");
        g->setGUS_CODIGO(codigo);
        g->setGUS_DESCRICAO("Fiscais");
        g->SetFStatus(ta_Inserindo);
        bd.FIndex = i;
        int pgu = 0;
        for (const QStringList &l : linhas) {
            // Each row becomes a PRIVILEGGRUPO detail of the group record, saved with it by the
            // same Gravar.
            auto *p = static_cast<TPRIVILEGGRUPO_Dados *>(bd.PreparaReceberDetalhe(i, "PRIVILEGGRUPO"));
            p->setTabela("PRIVILEGGRUPO");
            p->SetFStatus(ta_Inserindo);
            p->setGUS_CODIGO(codigo);
            // PGU_CODIGO numbers the rows 1, 2, 3… in the order given.
            p->setPGU_CODIGO(++pgu);
            p->setPGU_NOMEACTION(l[0]);
            // The description is the action name itself, which the tree test later checks is left
            // untouched.
            p->setPGU_DESCACTION(l[0]);
            p->setPGU_ATIVO(l[1]);
            p->setPGU_INCLUSAO(l[2]);
            p->setPGU_ALTERACAO(l[3]);
            p->setPGU_EXCLUSAO(l[4]);
            // The optional sixth column is the tag, 0 when absent; reports are given 1.
            p->setPGU_TAGACTION(l.size() > 5 ? l[5].toInt() : 0);
        }
        ASSERT_TRUE(bd.Gravar());
    }
    // A user saved through its data-access object, its password as the register stores it.
    void usuario(int codigo, const QString &login, const QString &senha, const QString &ativo, int grupo) {
        TUsuarioBD bd;
        const int i = bd.PreparaReceberDados();
        auto *u = bd.Usuario(i);
        u->setTabela("USUARIOS");
        u->setUSU_CODIGO(codigo);
        u->setUSU_NOME(login + " da Silva");
        // The login is stored uppercased, while the login test types it lowercase.
        u->setUSU_LOGIN(login.toUpper());
        // An empty previous text, so the stored value is the hash of the typed password.
        u->setUSU_SENHA(SenhaParaGravar(senha, QString()));
        u->setUSU_ATIVO(ativo);
        u->setGUS_CODIGO(grupo);
        u->SetFStatus(ta_Inserindo);
        bd.FIndex = i;
        ASSERT_TRUE(bd.Gravar());
    }
};
} // namespace

TEST(UsuarioRegras, SaveChecksInOrderAndThePasswordRules) {
    // The baseline passes every check; its confirmation differs from the password only in case.
    const TTelaUsuario ok{"7", "Ana", "ANA", "segredo", "SEGREDO", "1", "ana@exemplo.com.br", false};
    struct Caso { const char *nome; std::function<void(TTelaUsuario &)> muda; QString campo; };
    // Each case edits a copy of the baseline and names the field expected first. For example,
    // "code" also clears the name yet expects Codigo, so the code is checked before the name, and
    // a blank code counts as empty.
    const QList<Caso> casos = {
        {"valid", [](TTelaUsuario &) {}, ""},
        {"code", [](TTelaUsuario &t) { t.Codigo = " "; t.Nome.clear(); }, "Codigo"},
        {"name", [](TTelaUsuario &t) { t.Nome.clear(); t.Login.clear(); }, "Nome"},
        {"login", [](TTelaUsuario &t) { t.Login.clear(); }, "Login"},
        {"new user without password", [](TTelaUsuario &t) { t.Senha.clear(); t.ConfirmaSenha.clear(); }, "Senha"},
        {"shown user keeps its hash", [](TTelaUsuario &t) { t.Senha.clear(); t.ConfirmaSenha.clear(); t.TemSenhaGravada = true; }, ""},
        {"confirmation differs", [](TTelaUsuario &t) { t.ConfirmaSenha = "segred0"; t.TemSenhaGravada = true; }, "ConfirmaSenha"},
        {"group", [](TTelaUsuario &t) { t.Grupo.clear(); }, "Grupo"},
        {"e-mail", [](TTelaUsuario &t) { t.Email = "ana@"; }, "Email"},
        {"no e-mail", [](TTelaUsuario &t) { t.Email.clear(); }, ""},
    };
    for (const Caso &c : casos) {
        TTelaUsuario t = ok;
        c.muda(t);
        const auto r = VerificaUsuario(t);
        // VerificaUsuario gives an optional (field, message) pair; no value means the user may be
        // saved.
        EXPECT_EQ(r ? r->first : QString(), c.campo) << c.nome;
    }
    // The message is a fixed prefix, a carriage return, then the field's label.
    EXPECT_EQ(VerificaUsuario([&] { TTelaUsuario t = ok; t.Login.clear(); return t; }())->second,
              "Obrigatório o preenchimento do campo:\rLogin");
    // The typed password replaces the stored text with its hash; none typed keeps it.
    const QString h = SenhaParaGravar(" segredo ", "PBKDF2$antigo");
    EXPECT_TRUE(SenhaHash::Confere("SEGREDO", h));
    EXPECT_FALSE(h.contains("segredo", Qt::CaseInsensitive));
    // A password made only of spaces counts as none typed.
    EXPECT_EQ(SenhaParaGravar("  ", "PBKDF2$antigo"), "PBKDF2$antigo");
}

TEST(GrupoRegras, SeedingAddsOnlyMissingGovernedActionsInactive) {
    // Group 3 holds acCadUF uppercased with a trailing space; the acParametros row belongs to
    // group 4.
    const QList<QVariantMap> existentes = {{{"GUS_CODIGO", 3}, {"PGU_NOMEACTION", "ACCADUF "}},
                                           {{"GUS_CODIGO", 4}, {"PGU_NOMEACTION", "acParametros"}}};
    // Only the rows group 3 lacks among the governed actions are returned.
    const QList<QVariantMap> novas = LinhasDireitosFaltantes(existentes, 3);
    QStringList nomes;
    for (const QVariantMap &m : novas) {
        nomes << m.value("PGU_NOMEACTION").toString();
        EXPECT_EQ(m.value("PGU_ATIVO"), "N");
        // New rows carry -1 as their PGU_CODIGO.
        EXPECT_EQ(m.value("PGU_CODIGO"), -1);
        EXPECT_EQ(m.value("GUS_CODIGO"), 3);
    }
    EXPECT_FALSE(nomes.contains("acCadUF"));       // the group has it, in another case
    EXPECT_TRUE(nomes.contains("acParametros"));   // another group's row does not count
    EXPECT_FALSE(nomes.contains("acSair"));        // not governed
    EXPECT_FALSE(nomes.contains("acACESSO_GERADOR_RELATORIO"));
    // Descriptions and tags come from the governed list: the report action is tagged 1, the
    // register window 0.
    for (const QVariantMap &m : novas)
        if (m.value("PGU_NOMEACTION") == "acRelNFEmissao") {
            EXPECT_EQ(m.value("PGU_DESCACTION"), "Rel. Nota fiscal emitida");
            EXPECT_EQ(m.value("PGU_TAGACTION"), 1);
        } else if (m.value("PGU_NOMEACTION") == "acCadUsuario") {
            EXPECT_EQ(m.value("PGU_DESCACTION"), "Cadastro de Usuário");
            EXPECT_EQ(m.value("PGU_TAGACTION"), 0);
        }
    // Feeding the result back yields nothing, so seeding twice adds no duplicate.
    EXPECT_TRUE(LinhasDireitosFaltantes(existentes + novas, 3).isEmpty());
}

TEST_P(UsuariosGrupos, AUserOfAGroupWithoutTheInsertRightCannotInsert) {
    // Columns are action, active, insert, alter, delete: acCadUF is active without the insert
    // right.
    grupo(1, {{"acCadUF", "S", "N", "S", "S"}});
    usuario(5, "ana", "segredo", "S", 1);
    SessaoPrograma().CodUsuario = 5;
    SessaoPrograma().NomeAcao = "acCadUF";
    TTemplateBD bd("UF");
    bd.SetTipoGeraAutoInc(0, "UF_SIGLA");
    TelaUF tela;
    TTemplateCadastro c(&bd, &tela);
    tela.ctl = &c;
    // Traced from the row above, insert N, alter S and delete S give {false, true, true}, in that
    // order.
    EXPECT_EQ(c.Direitos(), (TDireitosJanela{false, true, true}));
    EXPECT_FALSE(c.Acoes().Novo);
    // With no insert right, typing into an empty window leaves the action at ta_Done instead of
    // starting an insert.
    EXPECT_FALSE(c.AtualizaTipoAcao());   // typing into the empty window starts no insert
    EXPECT_EQ(c.FTipoAcao(), ta_Done);
    EXPECT_FALSE(c.Gravar());
    // The refused Gravar wrote nothing.
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 0);

    // The administrators' group 0 keeps every right.
    SessaoPrograma().CodUsuario = 0;
    // A new controller is built after the session changes, so it reads user 0.
    TTemplateCadastro adm(&bd, &tela);
    EXPECT_TRUE(adm.Acoes().Novo);
}

TEST_P(UsuariosGrupos, TheTreeStoresWhatItShowsAndItsRowsDriveTheLogin) {
    grupo(2, {{"acCadUF", "S", "S", "S", "S"},
              {"acParametros", "N", "S", "S", "S"},   // inactive: its rights show unticked
              {"acNFEmitidas", "", "S", "S", "S"},    // empty: shows unticked
              {"acRelNFEmissao", "S", "N", "N", "N", "1"}});
    usuario(6, "bia", "segredo", "S", 2);
    TPrivilegiosGrupo t;
    // Loads the stored rows of group 2 from the test database.
    t.Carrega(2, -1, &amb->db());
    // One tree entry per stored row of the group.
    ASSERT_EQ(t.Acoes().size(), 4);
    // Looks entries up by name because the tree orders them by tag, not by insertion.
    auto idx = [&](const char *n) {
        for (int i = 0; i < t.Acoes().size(); ++i)
            if (t.Acoes()[i].Nome() == n) return i;
        ADD_FAILURE() << n;
        return 0;
    };
    const int uf = idx("acCadUF"), par = idx("acParametros"), nfe = idx("acNFEmitidas"), rel = idx("acRelNFEmissao");
    EXPECT_EQ(t.Acoes().last().Tag, 1);   // reports after windows
    EXPECT_FALSE(t.Acoes()[par].Marcado(TPrivilegiosGrupo::Inserir));
    // An empty active letter counts as inactive, like N.
    EXPECT_FALSE(t.Acoes()[nfe].Marcado(TPrivilegiosGrupo::Consultar));

    t.MarcaDireito(uf, TPrivilegiosGrupo::Excluir, false);
    t.MarcaDireito(par, TPrivilegiosGrupo::Inserir, true);   // inactive: stays unticked
    EXPECT_FALSE(t.Acoes()[par].Marcado(TPrivilegiosGrupo::Inserir));
    t.MarcaDireito(nfe, TPrivilegiosGrupo::Consultar, true);   // activates, no other right
    t.MarcaAcao(rel, false);
    // Stored results traced below: acCadUF loses only delete; acParametros was stored N,S,S,S and
    // comes back all N, since an inactive row's letters were not shown; acNFEmitidas becomes
    // active alone; the unticked report clears all.
    t.Grava(&amb->db());

    auto linha = [&](const char *n) {
        // Reads the four letters of one group-2 row, each by its own query.
        return QStringList{v("SELECT PGU_ATIVO FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2 AND PGU_NOMEACTION = :N", {{"N", n}}).toString(),
                           v("SELECT PGU_INCLUSAO FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2 AND PGU_NOMEACTION = :N", {{"N", n}}).toString(),
                           v("SELECT PGU_ALTERACAO FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2 AND PGU_NOMEACTION = :N", {{"N", n}}).toString(),
                           v("SELECT PGU_EXCLUSAO FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2 AND PGU_NOMEACTION = :N", {{"N", n}}).toString()};
    };
    EXPECT_EQ(linha("acCadUF"), QStringList({"S", "S", "S", "N"}));
    EXPECT_EQ(linha("acParametros"), QStringList({"N", "N", "N", "N"}));
    EXPECT_EQ(linha("acNFEmitidas"), QStringList({"S", "N", "N", "N"}));
    EXPECT_EQ(linha("acRelNFEmissao"), QStringList({"N", "N", "N", "N"}));
    // Saving rewrote rows in place, neither adding nor removing any.
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2").toInt(), 4);
    EXPECT_EQ(v("SELECT PGU_DESCACTION FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acCadUF'").toString(), "acCadUF");

    // What the next login enables, and what the windows allow.
    const QHash<QString, bool> e = EstadosAcoesLogin(
        6, {"acCadUF", "acParametros", "acNFEmitidas", "acRelNFEmissao", "acCadUsuario"}, &amb->db());
    EXPECT_TRUE(e.value("acCadUF"));
    EXPECT_FALSE(e.value("acParametros"));
    EXPECT_TRUE(e.value("acNFEmitidas"));
    EXPECT_FALSE(e.value("acRelNFEmissao"));
    EXPECT_FALSE(e.contains("acCadUsuario"));   // no row: keeps its laid-out state
    // acCadUF now allows insert and alter but not delete, as saved above.
    EXPECT_EQ(DireitosJanela(6, "acCadUF", {}, &amb->db()), (TDireitosJanela{true, true, false}));
    // An inactive action gives a default TDireitosJanela.
    EXPECT_EQ(DireitosJanela(6, "acParametros", {}, &amb->db()), (TDireitosJanela{}));
}

TEST_P(UsuariosGrupos, AFailedTreeSaveChangesNothing) {
    grupo(2, {{"acCadUF", "S", "S", "S", "S"}, {"acParametros", "S", "S", "S", "S"}});
    TPrivilegiosGrupo t;
    t.Carrega(2, -1, &amb->db());
    // Positional indices: acCadUF loads first and acParametros second, both tagged 0.
    t.MarcaDireito(0, TPrivilegiosGrupo::Excluir, false);
    t.MarcaAcao(1, false);
    // The table now refuses inactive rows: the second row fails after the
    // first one was already replaced.
    exec(amb->db(), "ALTER TABLE PRIVILEGGRUPO ADD CONSTRAINT CK_TESTE_ATIVO CHECK (PGU_ATIVO <> 'N')");
    EXPECT_ANY_THROW(t.Grava(&amb->db()));
    // Both rows still hold active S and delete S, so the first row's replacement was undone with
    // the failing second.
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 2 AND PGU_ATIVO = 'S' AND PGU_EXCLUSAO = 'S'").toInt(), 2);
}

TEST_P(UsuariosGrupos, UsersLogInWithTheirRegisteredPasswordUnlessInactive) {
    // caio is inactive; both users are in group 0.
    usuario(7, "caio", "segredo", "N", 0);
    usuario(8, "dora", "outra", "S", 0);
    TLoginBD l(0, &amb->db());
    // The lowercase login finds the uppercased stored one and reports inactive instead of invalid.
    EXPECT_EQ(l.Confirma("caio", "segredo"), TLoginBD::TResultado::Inativo);
    EXPECT_EQ(amb->prompt().last(), "Usuário inativo no sistema");
    EXPECT_NE(SessaoPrograma().CodUsuario, 7);
    EXPECT_EQ(l.Confirma("dora", "errada"), TLoginBD::TResultado::Invalido);
    // Only an accepted login sets the session's user code.
    EXPECT_EQ(l.Confirma("dora", "outra"), TLoginBD::TResultado::Aceito);
    EXPECT_EQ(SessaoPrograma().CodUsuario, 8);
}

TEST_P(UsuariosGrupos, MissingFlagsAndGroupDescriptions) {
    // A flag row for user 9 whose name differs in case and suffix from acACESSO_GERADOR_RELATORIO.
    exec(amb->db(), "INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONDESC, PGU_ACTIONATIVO) "
                    "VALUES (9, 'ACACESSO_GERADOR_RELATORIO_ANTIGO', 'x', 'S')");
    const QList<TFlagUsuario> f = FlagsFaltantes(9, &amb->db());
    // That row counts as the acACESSO_GERADOR_RELATORIO flag, so exactly one flag is not missing.
    EXPECT_EQ(f.size(), AcoesPermissao().size() - 1);
    for (const TFlagUsuario &x : f) EXPECT_NE(x.Nome, "acACESSO_GERADOR_RELATORIO");
    // User 10 has no rows, so every flag is missing, listed from acACESSO_GERADOR_RELATORIO.
    EXPECT_EQ(FlagsFaltantes(10, &amb->db()).first().Nome, "acACESSO_GERADOR_RELATORIO");
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (4, 'Auditores')");
    EXPECT_EQ(DescricaoGrupo(4, &amb->db()), "Auditores");
    // Group 0 yields an empty description though no row for it was inserted here, while an unknown
    // group yields no value at all.
    EXPECT_EQ(DescricaoGrupo(0, &amb->db()), "");
    EXPECT_FALSE(DescricaoGrupo(5, &amb->db()));
}

// At the save a group typed and never checked, or removed meanwhile, is
// refused on its field; the field checks come first.
TEST_P(UsuariosGrupos, TheSaveRefusesAGroupThatDoesNotExist) {
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (4, 'Auditores')");
    const QString semGrupo = "Grupo|" + MsgUsuario::GrupoInexistente;
    // Each case is group, login, and expected "field|message". " 0 " passes despite its spaces, a
    // non-number is refused like a missing group, and an empty login is reported before the group
    // is looked up.
    const QString casos[][3] = {{"4", "ANA", ""},       {" 0 ", "ANA", ""}, {"5", "ANA", semGrupo},
                                {"x", "ANA", semGrupo}, {"5", "", "Login|Obrigatório o preenchimento do campo:\rLogin"}};
    for (const auto &[grupo, login, esperado] : casos) {
        const auto r = VerificaUsuarioAoGravar({"7", "Ana", login, "segredo", "SEGREDO", grupo, "", false}, &amb->db());
        EXPECT_EQ(r ? r->first + '|' + r->second : QString(), esperado) << grupo.toStdString();
    }
}

// One instance per engine, named after it.
INSTANTIATE_TEST_SUITE_P(Bancos, UsuariosGrupos, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

namespace {
// Two administrators on one group's rights: both load the tree, the other one
// saves first, then this one. Rows: name, then the stored letters of active,
// insert, alter, delete.
class DireitosConcorrentes : public UsuariosGrupos {
protected:
    void SetUp() override {
        UsuariosGrupos::SetUp();
        // Stops before opening the second connection when the base SetUp has already failed.
        if (HasFatalFailure()) return;
        outra = amb->outra();
    }
    void TearDown() override {
        outra.reset();   // before the database goes
        UsuariosGrupos::TearDown();
    }
    // An inactive row as a new base seeds it keeps its other letters ticked.
    void semeia(const char *parametros = "NNNN") {
        // Clears every group's rows, so each case starts from the same four rows of group 1.
        exec(amb->db(), "DELETE FROM PRIVILEGGRUPO");
        int pgu = 0;
        // PGU_CODIGO 1..4 follows this order, which is the order guardado lists them in.
        for (const auto &[nome, letras] : {std::pair{"acExecutaSql", "SSSS"}, {"acParametros", parametros},
                                             {"acCadUF", "SSSS"}, {"acCadContador", "NSSS"}})
            exec(amb->db(),
                 "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_NOMEACTION, PGU_DESCACTION, PGU_TAGACTION, "
                 "PGU_ATIVO, PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO) VALUES (1, :P, :N, :N, 0, :A, :I, :L, :E)",
                 {{"P", ++pgu}, {"N", nome}, {"A", QString(letras[0])}, {"I", QString(letras[1])},
                  {"L", QString(letras[2])}, {"E", QString(letras[3])}});
    }
    // What the engine holds, read on the other administrator's connection.
    QStringList guardado() {
        // Each row comes back as its columns joined by '|', as the expected strings show.
        return testdb::linhas(*outra, "SELECT PGU_NOMEACTION, PGU_ATIVO, PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO "
                                      "FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 1 ORDER BY PGU_CODIGO");
    }
    static int acao(const TPrivilegiosGrupo &t, const char *nome) {
        for (int i = 0; i < t.Acoes().size(); ++i)
            if (t.Acoes()[i].Nome() == nome) return i;
        // An unknown name fails the test but returns entry 0 so the case can go on.
        ADD_FAILURE() << nome;
        return 0;
    }
    std::unique_ptr<TConexao> outra;
};
} // namespace

TEST_P(DireitosConcorrentes, ASaveWritesOnlyTheChangedRightsAndRefusesACrossedRow) {
    using T = TPrivilegiosGrupo;
    // The seeded row left inactive with its letters ticked is cleared by
    // either save, and clearing it refuses neither.
    const QString todos = "acExecutaSql|S|S|S|S", uf = "acCadUF|S|S|S|S", contador = "acCadContador|N|N|N|N";
    // In the expected rows the contador row reads N|N|N|N after any successful save, since a save
    // clears the letters of an inactive row. Only in "linha excluída", where no save went through,
    // it keeps N|S|S|S. "mesmo direito" shows that touching the same row is refused even when both
    // made the same change.
    struct Caso {
        const char *nome;
        std::function<void(T &)> outro;   // on the other connection, saved before this one
        std::function<void(T &)> meu;
        QString recusa;                   // empty: saved
        QStringList esperado;
        const char *parametros = "NNNN";  // as seeded
    } casos[] = {
        // A revokes "Executar SQL", B (still showing it ticked) grants "Parâmetros".
        {"revoga e concede", [](T &t) { t.MarcaAcao(acao(t, "acExecutaSql"), false); },
         [](T &t) { t.MarcaAcao(acao(t, "acParametros"), true); }, "",
         {"acExecutaSql|N|N|N|N", "acParametros|S|S|S|S", uf, contador}},
        // The same where the other save cleared the letters of an inactive
        // row this one then grants: those letters were never shown.
        {"revoga e concede, linha semeada", [](T &t) { t.MarcaAcao(acao(t, "acExecutaSql"), false); },
         [](T &t) { t.MarcaAcao(acao(t, "acParametros"), true); }, "",
         {"acExecutaSql|N|N|N|N", "acParametros|S|S|S|S", uf, contador}, "NSSS"},
        {"mesma linha", [](T &t) { t.MarcaAcao(acao(t, "acExecutaSql"), false); },
         [](T &t) {
             t.MarcaAcao(acao(t, "acParametros"), true);
             t.MarcaDireito(acao(t, "acExecutaSql"), T::Excluir, false);
         },
         "Registro já alterado por outro usuário", {"acExecutaSql|N|N|N|N", "acParametros|N|N|N|N", uf, contador}},
        {"mesmo direito", [](T &t) { t.MarcaDireito(acao(t, "acCadUF"), T::Inserir, false); },
         [](T &t) { t.MarcaDireito(acao(t, "acCadUF"), T::Inserir, false); },
         "Registro já alterado por outro usuário", {todos, "acParametros|N|N|N|N", "acCadUF|S|N|S|S", contador}},
        {"linha excluída", nullptr, [](T &t) { t.MarcaDireito(acao(t, "acCadUF"), T::Excluir, false); },
         "Registro excluído por outro usuário", {todos, "acParametros|N|N|N|N", "acCadContador|N|S|S|S"}},
    };
    // Both trees load before either saves, so this connection's tree holds what the other save
    // then changes.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        semeia(c.parametros);
        T meu, dele;
        meu.Carrega(1, -1, &amb->db());
        dele.Carrega(1, -1, outra.get());
        // With no other edit, the other connection deletes the acCadUF row instead.
        if (c.outro) {
            c.outro(dele);
            dele.Grava(outra.get());
        } else {
            exec(*outra, "DELETE FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acCadUF'");
        }
        c.meu(meu);
        QString recusa;
        // Only ERegistroAlterado is caught, so any other failure still fails the test.
        try {
            meu.Grava(&amb->db());
        } catch (const ERegistroAlterado &e) {
            recusa = e.Message();
        }
        EXPECT_EQ(recusa, c.recusa);
        EXPECT_EQ(guardado(), c.esperado);
        // After a refusal nothing of this save is stored, as "mesma linha" shows with acParametros
        // still N.
        if (recusa.isEmpty()) continue;
        // Reloaded, the tree shows what is stored and its next save goes through.
        meu.Carrega(1, -1, &amb->db());
        // The Executar SQL entry shows ticked only when its stored row still grants everything.
        EXPECT_FALSE(meu.Acoes()[acao(meu, "acExecutaSql")].Marcado(T::Consultar) && c.esperado[0] != todos);
        meu.MarcaAcao(acao(meu, "acParametros"), true);
        // The reloaded tree matches what is stored, so this save is not refused.
        meu.Grava(&amb->db());
        EXPECT_EQ(guardado()[1], "acParametros|S|S|S|S");
    }
}

INSTANTIATE_TEST_SUITE_P(Bancos, DireitosConcorrentes, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

// A user changing his own password while an administrator sets him another:
// the change is checked against the password the login read.
TEST_P(UsuariosGrupos, AnOwnPasswordChangeKeepsTheOneAnAdministratorSetMeanwhile) {
    usuario(8, "dora", "outra", "S", 0);
    TLoginBD l(0, &amb->db());
    ASSERT_EQ(l.Confirma("dora", "outra"), TLoginBD::TResultado::Aceito);
    // The administrator's new hash is written on a second connection after the login has read the
    // old one.
    auto outra = amb->outra();
    exec(*outra, "UPDATE USUARIOS SET USU_SENHA = :S WHERE USU_CODIGO = 8", {{"S", SenhaParaGravar("do administrador", {})}});
    // Refused because the stored password no longer matches what this login read.
    EXPECT_FALSE(l.GravaNovaSenha("minha"));
    EXPECT_EQ(amb->prompt().last(), "Erro ao atualizar senha do usuário!\r\nRegistro já alterado por outro usuário");
    // A fresh login reads the administrator's password.
    TLoginBD depois(0, outra.get());
    EXPECT_EQ(depois.Confirma("dora", "do administrador"), TLoginBD::TResultado::Aceito);
    // Nothing changed since the login read it: the user's own change is stored.
    EXPECT_TRUE(depois.GravaNovaSenha("minha"));
    // A new login on the first connection sees the stored change.
    EXPECT_EQ(TLoginBD(0, &amb->db()).Confirma("dora", "minha"), TLoginBD::TResultado::Aceito);
}

// The groups register loads the group's rights as its detail rows: its save
// of the description while another administrator changes a right in the tree
// writes the description only, and his right stays.
TEST_P(DireitosConcorrentes, AGroupsDescriptionSaveKeepsARightChangedMeanwhile) {
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Fiscais')");
    semeia();
    TGrupoUsuarioBD bd(&amb->db());
    // Loads group 1 and then its rights as detail rows, before the other administrator's change,
    // so those detail rows are stale.
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", 1));
    bd.BuscarDadosDetalhe(0);
    TPrivilegiosGrupo dele;
    dele.Carrega(1, -1, outra.get());
    dele.MarcaAcao(acao(dele, "acExecutaSql"), false);
    dele.Grava(outra.get());
    // Only the group record is marked altered, and FIndex selects it for Gravar.
    bd.Mestre(0)->SetFStatus(ta_Alterando);
    bd.Mestre(0)->SetValueCampo("GUS_DESCRICAO", "Fiscais de rua");
    bd.FIndex = 0;
    EXPECT_TRUE(bd.Gravar());
    EXPECT_EQ(valor(*outra, "SELECT GUS_DESCRICAO FROM GRUPOUSUARIO WHERE GUS_CODIGO = 1").toString(), "Fiscais de rua");
    // The other connection's revoke survives because the unchanged detail rows were not written
    // back.
    EXPECT_EQ(guardado()[0], "acExecutaSql|N|N|N|N");
}
