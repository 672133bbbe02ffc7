/*
 * Exercises the user and user-group registration windows end to end through the main window, once
 * for each database engine the suite is instantiated with. The fixture prepares the tables,
 * registers the windows and shows the main window. Each test opens a register by triggering one of
 * the main window's actions, drives its controls, and checks the prompts raised and the rows
 * stored. Static hooks (ExecutorArvore, ExecutorLogin, AbreEmail) replace the rights tree dialog,
 * the login dialog and the mail opener so a test can act inside them. TearDown resets every hook
 * to nullptr so none carries into the next test.
 */
#include "shellfixture.h"
#include "foundation/support/sessao.h"
#include "shell/grupousuariobd.h"
#include "shell/senhahash.h"
#include "foundation/support/rotinas.h"
#include "shell/usuariobd.h"
#include "shell/ui/cadgrupousuariowindow.h"
#include "shell/ui/cadusuariowindow.h"
#include "shell/ui/loginwindow.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

using namespace shelltest;

namespace {
class JanelasUsuarios : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        // Only these tables are prepared; every query and window used below touches nothing else.
        preparaCadastro({"UF", "USUARIOS", "USUARIOSLOG", "GRUPOUSUARIO", "PRIVILEGGRUPO", "PRIVILEGGRUPOMOD",
                         "PRIVILEGUSUARIO", "INTREF", "REGPROCURA", "REGPROCURADET", "PARAMETROS"});
        // The registry is emptied before registering, so windows registered by an earlier test do
        // not remain.
        RegistroJanelas::Limpa();
        RegistraJanelasUsuarios();
        principal = std::make_unique<TfrmPrincipal>();
        principal->show();
        // The main window is made active so that its MDI area reports the subwindow just opened as
        // the active one, which abre relies on.
        QApplication::setActiveWindow(principal.get());
    }
    void TearDown() override {
        // Hooks are cleared before the main window is destroyed and the registry emptied, so no
        // lambda capturing this test's locals outlives it.
        TfrmPrincipal::ExecutorLogin = nullptr;
        TfrmCadGrupoUsuario::ExecutorArvore = nullptr;
        TfrmCadUsuario::AbreEmail = nullptr;
        principal.reset();
        RegistroJanelas::Limpa();
        TesteCadastro::TearDown();
    }
    // Triggers the named action and processes events so the subwindow is created and activated.
    // Returns its widget cast to T, or nullptr when no subwindow is active or the widget is of
    // another type; callers assert on it.
    template <class T> T *abre(const char *acao) {
        principal->Acao(acao)->trigger();
        QApplication::processEvents();
        QMdiSubWindow *s = principal->Area()->activeSubWindow();
        return s ? qobject_cast<T *>(s->widget()) : nullptr;
    }
    std::unique_ptr<TfrmPrincipal> principal;
};
} // namespace

TEST_P(JanelasUsuarios, AGroupAndAUserRecordedThroughTheMainWindowGovernTheNextLogin) {
    // The group, its rights seeded by the button and set in the tree.
    auto *g = abre<TfrmCadGrupoUsuario>("acGrupoUsuario");
    ASSERT_TRUE(g);
    g->acNovo->trigger();
    const QString codigo = g->edCodigo->text();
    ASSERT_FALSE(codigo.isEmpty());
    // The first click comes before any description is typed, so the save is refused and the tree
    // hook is never reached.
    g->SpeedButton1->click();   // an empty description abandons the save: no tree
    EXPECT_EQ(amb->prompt().last(), MsgGrupo::Descricao);
    EXPECT_EQ(v("SELECT COUNT(*) FROM GRUPOUSUARIO").toInt(), 0);
    g->edDesc->setText("Atendentes");
    EXPECT_EQ(g->windowTitle(), "|::.. Grupo de Usuários  [ Atendentes ]");
    bool abriu = false;
    // Runs in place of showing the rights tree, so the test can tick nodes and save from inside it
    // before the button's click returns.
    TfrmCadGrupoUsuario::ExecutorArvore = [&](TfrmPrivilegioGruposTreeview &t) {
        abriu = true;
        EXPECT_EQ(t.edtGrupousuarios->text(), codigo + " - Atendentes");
        ASSERT_EQ(t.fcPrivilegios->topLevelItemCount(), 2);
        EXPECT_EQ(t.fcPrivilegios->topLevelItem(1)->text(0), "Relatórios");
        // Seeded inactive: nothing ticked below the top nodes.
        EXPECT_EQ(t.Node("Cadastro de Usuário")->checkState(0), Qt::Unchecked);
        EXPECT_EQ(t.Node("Rel. Nota fiscal emitida")->childCount(), 0);
        // Ticking a top node ticks its active children; ticking one child ticks its parent, as the
        // Contador checks show.
        t.MarcarDesmarcarNodes(t.Node("Cadastro de Usuário"), true);
        t.MarcarDesmarcarNodes(t.Node("Contador", "Consultar"), true);
        t.MarcarDesmarcarNodes(t.Node("Parâmetros", "Inserir"), true);   // inactive: stays unticked
        EXPECT_EQ(t.Node("Parâmetros", "Inserir")->checkState(0), Qt::Unchecked);
        EXPECT_EQ(t.Node("Contador", "Consultar")->checkState(0), Qt::Checked);
        EXPECT_EQ(t.Node("Contador")->checkState(0), Qt::Checked);
        EXPECT_EQ(t.Node("Contador", "Inserir")->checkState(0), Qt::Unchecked);
        t.btnGravarClick();
        EXPECT_EQ(t.result(), QDialog::Accepted);
    };
    g->SpeedButton1->click();
    ASSERT_TRUE(abriu);
    EXPECT_EQ(amb->prompt().last(), MsgGrupo::Finalizada);
    const QVariantMap pg{{"G", codigo.toInt()}};
    EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO WHERE GUS_CODIGO = :G", pg).toString(), "Atendentes");
    // Saving the group seeds one rights row per governed action (more than 20), but only the two
    // nodes ticked in the tree end up active.
    EXPECT_GT(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = :G", pg).toInt(), 20);
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = :G AND PGU_ATIVO = 'S'", pg).toInt(), 2);
    EXPECT_EQ(v("SELECT PGU_INCLUSAO FROM PRIVILEGGRUPO WHERE GUS_CODIGO = :G AND PGU_NOMEACTION = 'acParametros'", pg)
                  .toString(), "N");

    // The user of that group.
    auto *u = abre<TfrmCadUsuario>("acCadUsuario");
    ASSERT_TRUE(u);
    u->acNovo->trigger();
    u->edNome->setText("Eva Lima");
    EXPECT_EQ(u->windowTitle(), "|::.. Usuário  [ Eva Lima ]");
    u->edLogin->setText("EVA");
    u->edSenha->setText("SEGREDO");
    // The confirmation differs from the password, so the save is refused. The one row counted is
    // the first user already in the table (code 0, shown in the next test).
    u->edConfirmaSenha->setText("SEGREDA");
    u->cbCodGrupo->setText(codigo);
    EXPECT_TRUE(u->cbCodGrupoExit());
    EXPECT_EQ(u->edNomeGrupo->text(), "Atendentes");
    u->edEmail->setText("eva@exemplo.com.br");
    u->acGravarExecute();
    EXPECT_EQ(amb->prompt().last(), MsgUsuario::ConfirmacaoSenha);
    EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOS").toInt(), 1);
    u->edConfirmaSenha->setText("SEGREDO");
    u->acGravarExecute();
    ASSERT_EQ(v("SELECT COUNT(*) FROM USUARIOS").toInt(), 2);
    const QString hash = v("SELECT USU_SENHA FROM USUARIOS WHERE USU_LOGIN = 'EVA'").toString();
    // The column holds a hash, not the typed password; it is checked only through
    // SenhaHash::Confere.
    EXPECT_TRUE(SenhaHash::Confere("SEGREDO", hash));
    EXPECT_EQ(v("SELECT GUS_CODIGO FROM USUARIOS WHERE USU_LOGIN = 'EVA'").toInt(), codigo.toInt());
    EXPECT_EQ(v("SELECT USU_ATIVO FROM USUARIOS WHERE USU_LOGIN = 'EVA'").toString(), "S");
    // Shown again after the save: the password boxes are empty, and saving
    // without typing one keeps the stored hash.
    EXPECT_EQ(u->edSenha->text(), "");
    // Editing without typing a password must leave the stored hash byte for byte, as checked two
    // lines below.
    u->acAlterarExecute();
    u->edEmail->setText("eva.lima@exemplo.com.br");
    u->acGravarExecute();
    EXPECT_EQ(v("SELECT USU_EMAIL FROM USUARIOS WHERE USU_LOGIN = 'EVA'").toString(), "eva.lima@exemplo.com.br");
    EXPECT_EQ(v("SELECT USU_SENHA FROM USUARIOS WHERE USU_LOGIN = 'EVA'").toString(), hash);

    // The flags: every permission-only action arrives inactive; the title toggles them all.
    u->AtualizaClick();
    // Refreshing the flags lists all 35 permission-only actions as inactive for the new user.
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGUSUARIO WHERE PGU_ACTIONATIVO = 'N'").toInt(), 35);
    // Clicking the grid title of column 1 flips every flag at once, so after the save all 35 rows
    // read 'S'.
    u->wwDBGrid2TitleButtonClick(1);
    u->acGravarExecute();
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGUSUARIO WHERE PGU_ACTIONATIVO = 'S'").toInt(), 35);
    // All registers are closed before the login so none stays open under the new session.
    principal->Area()->closeAllSubWindows();
    QApplication::processEvents();

    // Eva's next login: only what the tree ticked, plus what is not governed.
    TfrmPrincipal::ExecutorLogin = [](TfrmLogin &d) {
        d.show();
        d.edUsuario->setText("eva");
        d.edSenha->setText("segredo");
        d.bbOk->click();
        return d.result();
    };
    // After the login, each action is enabled or disabled from the group rights: the ticked ones
    // and the ungoverned acSair are on, the rest off.
    principal->ChamaLogin(1);
    EXPECT_NE(SessaoPrograma().CodUsuario, 0);
    EXPECT_TRUE(principal->Acao("acCadUsuario")->isEnabled());
    EXPECT_TRUE(principal->Acao("acCadContador")->isEnabled());
    EXPECT_FALSE(principal->Acao("acGrupoUsuario")->isEnabled());
    EXPECT_FALSE(principal->Acao("acParametros")->isEnabled());
    EXPECT_FALSE(principal->Acao("acRelNFEmissao")->isEnabled());
    EXPECT_TRUE(principal->Acao("acSair")->isEnabled());
}

TEST_P(JanelasUsuarios, CodeAndGroupBoxesAndTheEmailLink) {
    auto *u = abre<TfrmCadUsuario>("acCadUsuario");
    ASSERT_TRUE(u);
    u->acNovo->trigger();
    // A non-numeric code is refused with a prompt, and the exit returns false.
    u->edCodigo->setText("abc");
    EXPECT_FALSE(u->edCodigoExit());
    EXPECT_EQ(amb->prompt().last(), MsgCodigoSoNumeros);
    u->edCodigo->setText("007");
    EXPECT_TRUE(u->edCodigoExit());
    // Leading zeros are dropped when leaving the box: "007" becomes "7".
    EXPECT_EQ(u->edCodigo->text(), "7");
    // Code 0 loads the first user for consulting, but its password box stays empty.
    u->edCodigo->setText("0");   // the first user: shown, its hash not
    EXPECT_TRUE(u->edCodigoExit());
    EXPECT_EQ(u->edNome->text(), "A");
    EXPECT_EQ(u->edSenha->text(), "");
    EXPECT_EQ(u->Controle().FTipoAcao(), ta_Consultando);
    // Group 0 needs no row; an unknown group is refused and the question answered No.
    u->cbCodGrupo->setText("0");
    EXPECT_TRUE(u->cbCodGrupoExit());
    // The queued answer No replies to the question raised for the unknown group, which leaves the
    // box emptied.
    amb->prompt().answers = {PromptAnswer::No};
    u->cbCodGrupo->setText("99");
    EXPECT_FALSE(u->cbCodGrupoExit());
    EXPECT_EQ(amb->prompt().last(), MsgUsuario::GrupoNaoCadastrado);
    EXPECT_EQ(u->cbCodGrupo->text(), "");
    QUrl aberto;
    TfrmCadUsuario::AbreEmail = [&](const QUrl &x) { aberto = x; };
    u->edEmail->setText("ana@exemplo.com.br");
    // A left press on the e-mail label goes to the AbreEmail hook as a mailto URL with the typed
    // address and a fixed subject.
    QMouseEvent clique(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(u->urlEmail, &clique);
    EXPECT_EQ(aberto.scheme(), "mailto");
    EXPECT_EQ(aberto.path(), "ana@exemplo.com.br");
    EXPECT_TRUE(aberto.query(QUrl::FullyDecoded).contains("Atendimento CRM! Cadastro de Usuário."));
}

// The group box is checked when the user leaves it, as typed; a save with a
// group that is not registered is refused.
TEST_P(JanelasUsuarios, AGroupTypedIsCheckedOnLeavingAndAtTheSave) {
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Atendentes')");
    auto *u = abre<TfrmCadUsuario>("acCadUsuario");
    ASSERT_TRUE(u);
    u->acNovo->trigger();
    // Types into a box and leaves it with Tab, so the focus-out checks run as they do for a real
    // user.
    auto sai = [](QLineEdit *e, const QString &texto) {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, texto);
        QTest::keyClick(e, Qt::Key_Tab);
    };
    sai(u->edNome, "Rui");
    sai(u->edLogin, "RUI");
    sai(u->edSenha, "S3");
    sai(u->edConfirmaSenha, "S3");
    sai(u->cbCodGrupo, "1");
    EXPECT_EQ(u->edNomeGrupo->text(), "Atendentes");
    // A registered group fills its description without raising any prompt.
    EXPECT_TRUE(amb->prompt().texts().isEmpty());
    // A group that does not exist: asked, emptied, the old description gone with it.
    amb->prompt().answers = {PromptAnswer::No};
    sai(u->cbCodGrupo, "5");
    EXPECT_EQ(amb->prompt().last(), MsgUsuario::GrupoNaoCadastrado);
    EXPECT_EQ(u->cbCodGrupo->text(), "");
    EXPECT_EQ(u->edNomeGrupo->text(), "");
    // The refused group keeps the focus on its box, so the user must correct it before moving on.
    EXPECT_EQ(QApplication::focusWidget(), u->cbCodGrupo);

    // A group that never went through the check (put by the program, or not a
    // number) does not reach the table.
    for (const char *grupo : {"5", "x"}) {
        SCOPED_TRACE(grupo);
        u->cbCodGrupo->setText(grupo);
        u->edEmail->setFocus();
        // The prompts are cleared so last() reflects this save only.
        amb->prompt().clear();
        u->acGravarExecute();
        EXPECT_EQ(amb->prompt().last(), MsgUsuario::GrupoInexistente);
        EXPECT_EQ(QApplication::focusWidget(), u->cbCodGrupo);
        EXPECT_EQ(v("SELECT COUNT(*) FROM USUARIOS WHERE USU_LOGIN = 'RUI'").toInt(), 0);
    }
    // With a registered group the same save goes through.
    u->cbCodGrupo->setText("1");
    u->acGravarExecute();
    EXPECT_EQ(v("SELECT GUS_CODIGO FROM USUARIOS WHERE USU_LOGIN = 'RUI'").toInt(), 1);
}

// An existing code typed into the empty window and left with Tab shows its
// group, as in the other registers: a save then inserts nothing.
TEST_P(JanelasUsuarios, AnExistingGroupCodeTypedAndLeftShowsTheGroup) {
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Atendentes')");
    auto *g = abre<TfrmCadGrupoUsuario>("acGrupoUsuario");
    ASSERT_TRUE(g);
    g->edCodigo->setFocus();
    QTest::keyClicks(g->edCodigo, "1");
    QTest::keyClick(g->edCodigo, Qt::Key_Tab);
    // An existing code typed and left loads the record for consulting, not for insertion.
    EXPECT_EQ(g->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(g->edDesc->text(), "Atendentes");
    EXPECT_EQ(g->sbPainel[2]->text(), "Consultando");
    // F5 is sent to whatever has the focus; afterwards the table still holds just the one row with
    // its original description.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(v("SELECT COUNT(*) FROM GRUPOUSUARIO").toInt(), 1);
    EXPECT_EQ(v("SELECT GUS_DESCRICAO FROM GRUPOUSUARIO").toString(), "Atendentes");
}

// A new code typed and left starts a new record; the user given that up with
// "Cancelar" starts again from the key, not from the box he was sent to.
TEST_P(JanelasUsuarios, ANewRecordGivenUpLeavesTheFocusOnTheKey) {
    auto *g = abre<TfrmCadGrupoUsuario>("acGrupoUsuario");
    ASSERT_TRUE(g);
    g->edCodigo->setFocus();
    QTest::keyClicks(g->edCodigo, "7");
    QTest::keyClick(g->edCodigo, Qt::Key_Tab);
    ASSERT_EQ(g->Controle().FTipoAcao(), ta_Inserindo);
    // The new record has no description yet, so the save is refused and the focus moves to the
    // description box.
    g->acGravarExecute();
    EXPECT_EQ(QApplication::focusWidget(), g->edDesc);
    // Cancelling empties the key and returns the focus to it, not to the description box.
    g->acCancelar->trigger();
    EXPECT_EQ(g->edCodigo->text(), "");
    EXPECT_EQ(QApplication::focusWidget(), g->edCodigo);
    EXPECT_EQ(v("SELECT COUNT(*) FROM GRUPOUSUARIO").toInt(), 0);
}

TEST_P(JanelasUsuarios, TheGroupsWindowPointsToTheRightsButton) {
    auto *g = abre<TfrmCadGrupoUsuario>("acGrupoUsuario");
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->lbPrivilegios->isVisible());
    // The label quotes the rights button's caption exactly, so the two stay in step.
    EXPECT_TRUE(g->lbPrivilegios->text().contains("\"" + g->SpeedButton1->text() + "\""));
}

// Another administrator changed a right this tree changes: nothing is
// written, the tree shows the rights as stored now, and its next save goes.
TEST_P(JanelasUsuarios, ARightChangedMeanwhileIsRefusedAndTheTreeShowsTheStoredOnes) {
    exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, 'Fiscais')");
    // Group 1 gets two rights rows: row 1 fully granted, row 2 fully denied.
    for (const char *linha : {"1, 'acCadUsuario', 'Cadastro de Usuário', 'S', 'S', 'S', 'S'",
                              "2, 'acParametros', 'Parâmetros', 'N', 'N', 'N', 'N'"})
        exec(amb->db(), QStringLiteral("INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_NOMEACTION, PGU_DESCACTION, "
                                       "PGU_ATIVO, PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION) VALUES (1, %1, 0)")
                            .arg(QString::fromUtf8(linha)));
    // The tree is built straight from the group code and description and reads the stored rights
    // at this point.
    TfrmPrivilegioGruposTreeview t(1, "Fiscais");
    auto outra = amb->outra();
    // A second connection revokes row 1 after the tree has read it, standing for another
    // administrator.
    exec(*outra, "UPDATE PRIVILEGGRUPO SET PGU_ATIVO = 'N', PGU_INCLUSAO = 'N', PGU_ALTERACAO = 'N', PGU_EXCLUSAO = 'N' "
                 "WHERE PGU_CODIGO = 1");
    t.MarcarDesmarcarNodes(t.Node("Cadastro de Usuário", "Excluir"), false);
    t.MarcarDesmarcarNodes(t.Node("Parâmetros"), true);
    // The save is refused as a whole: neither the stale row 1 nor the untouched row 2 is written,
    // and the tree is reloaded from the stored rows.
    t.btnGravarClick();
    EXPECT_EQ(amb->prompt().last(), "Registro já alterado por outro usuário");
    EXPECT_NE(t.result(), QDialog::Accepted);
    EXPECT_EQ(t.Node("Cadastro de Usuário")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(t.Node("Parâmetros")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(valor(*outra, "SELECT PGU_ATIVO FROM PRIVILEGGRUPO WHERE PGU_CODIGO = 2").toString(), "N");
    // The progress bar is empty again, as before the save.
    EXPECT_EQ(t.gugProcesso->text(), "");

    // The tree now matches the stored rows, so this save goes through, writing row 2 and leaving
    // row 1 as the other connection set it.
    t.MarcarDesmarcarNodes(t.Node("Parâmetros"), true);
    t.btnGravarClick();
    EXPECT_EQ(t.result(), QDialog::Accepted);
    EXPECT_EQ(valor(*outra, "SELECT PGU_ATIVO FROM PRIVILEGGRUPO WHERE PGU_CODIGO = 2").toString(), "S");
    EXPECT_EQ(valor(*outra, "SELECT PGU_ATIVO FROM PRIVILEGGRUPO WHERE PGU_CODIGO = 1").toString(), "N");
}

// Runs each test once per engine from testdb::engines(), naming each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Bancos, JanelasUsuarios, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
