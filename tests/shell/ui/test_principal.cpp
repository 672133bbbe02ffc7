#include "shellfixture.h"
#include "shell/acoesprincipal.h"
#include "foundation/apppaths.h"
#include "foundation/settings.h"
#include "shell/senhahash.h"
#include "shell/ui/loginwindow.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

using namespace shelltest;

namespace {
class Principal : public TesteAcesso {
protected:
    void SetUp() override {
        TesteAcesso::SetUp();
        RegistroJanelas::Limpa();
    }
    void TearDown() override {
        TfrmPrincipal::ExecutorLogin = nullptr;
        RegistroJanelas::Limpa();
    }
    // The login dialog answered by typing user and password and pressing OK.
    static void loginCom(const QString &u, const QString &s, int *vezes = nullptr) {
        TfrmPrincipal::ExecutorLogin = [u, s, vezes](TfrmLogin &d) {
            d.show();
            for (int i = 0; i < 3 && d.result() == 0 && d.isVisible(); ++i) {
                d.edUsuario->setText(u);
                d.edSenha->setText(s);
                d.bbOk->click();
                if (vezes) ++*vezes;
            }
            return d.result();
        };
    }
};
} // namespace

TEST_P(Principal, EveryActionIsInItsMenuWithCaptionTagAndShortcut) {
    TfrmPrincipal w;
    QStringList grupos;
    for (QAction *m : w.menuBar()->actions()) if (m->isVisible()) grupos << m->text();
    EXPECT_EQ(grupos, QStringList({"Cadastros", "Movimentos", "Relatórios", "Apoio", "Janelas", "Sobre"}));
    for (const TAcaoPrincipal &d : AcoesPrincipal()) {
        QAction *a = w.Acao(d.Nome);
        ASSERT_TRUE(a) << d.Nome.toStdString();
        EXPECT_EQ(a->iconText(), d.Caption);
        EXPECT_EQ(a->property("tag").toInt(), d.Tag);
        EXPECT_EQ(a->isVisible(), !d.Oculta) << d.Nome.toStdString();
        if (!d.Grupo.isEmpty()) { EXPECT_TRUE(w.Menu(d.Grupo)->actions().contains(a)) << d.Nome.toStdString(); }
    }
    EXPECT_EQ(w.Acao("acCadUsuario")->text(), "&Usuário");
    EXPECT_EQ(w.Acao("acExecutaSql")->shortcut(), QKeySequence("Shift+Ctrl+S"));
    EXPECT_EQ(w.Acao("acACESSO_GERADOR_RELATORIO")->property("tag").toInt(), 10);
    EXPECT_EQ(w.Acoes().size(), AcoesPrincipal().size() + AcoesPermissao().size());
    EXPECT_EQ(w.BarraTarefas()->actions().count(), 18);
}

TEST_P(Principal, ActionsOpenRegisteredWindowsOrSayTheyAreNotAvailable) {
    TfrmPrincipal w;
    int criadas = 0;
    RegistroJanelas::Registra("TfrmCadUF", [&criadas](QWidget *) { ++criadas; return new QWidget; });
    w.Acao("acCadUF")->trigger();
    EXPECT_EQ(NomeAcaoAtual, "acCadUF");
    w.Acao("acCadUF")->trigger();
    EXPECT_EQ(criadas, 1);   // single instance
    EXPECT_EQ(w.Area()->subWindowList().size(), 1);
    w.Area()->subWindowList().first()->showMinimized();
    w.Acao("acCadUF")->trigger();
    EXPECT_FALSE(w.Area()->subWindowList().first()->isMinimized());
    w.Area()->subWindowList().first()->close();
    QApplication::processEvents();
    w.Acao("acCadUF")->trigger();
    EXPECT_EQ(criadas, 2);   // closed: the next request creates a new one

    RegistroJanelas::Registra("TfrmNFEmitidas", [](QWidget *) { return new QWidget; });
    w.Acao("acNFEmitidas")->trigger();
    w.Acao("acNFEmitidas")->trigger();
    EXPECT_EQ(w.Area()->subWindowList().size(), 3);   // a new note window each time

    amb->prompt().clear();
    for (const char *n : {"acCadUnico", "acParametros", "acCriaBackup", "acRelDespesas", "acLeituraProtocolo"})
        w.Acao(n)->trigger();
    EXPECT_EQ(amb->prompt().texts(), QStringList(5, QString::fromUtf8(MsgJanelaIndisponivel)));
    EXPECT_EQ(NomeAcaoAtual, "acLeituraProtocolo");
}

TEST_P(Principal, HelpAddressIsTheParametersLinkElseTheRegistryElseTheManualFile) {
    EXPECT_EQ(EnderecoManual(), AppPaths::file("MANUAL.PDF"));
    TRegistroWin().GravaRegistro("AJUDA", "LINKMANUAL", "https://manual.exemplo.test/iss");
    EXPECT_EQ(EnderecoManual(), "https://manual.exemplo.test/iss");
    exec(amb->db(), "INSERT INTO PARAMETROS (PRT_CODIGO, PRT_LINKMANUAL) VALUES (1, '   ')");
    EXPECT_EQ(EnderecoManual(), "https://manual.exemplo.test/iss");   // a blank link does not count
    exec(amb->db(), "UPDATE PARAMETROS SET PRT_LINKMANUAL = ' /srv/manual.pdf '");
    EXPECT_EQ(EnderecoManual(), "/srv/manual.pdf");
    exec(amb->db(), "DROP TABLE PARAMETROS");
    EXPECT_EQ(EnderecoManual(), "https://manual.exemplo.test/iss");   // no table: the next source
}

TEST_P(Principal, LoginRowsEnableAndDisableActions) {
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (4, 'EVA', :S, 'S', 2)",
         {{"S", SenhaHash::Gera("E", 1000)}});
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (5, 'LIA', :S, 'S', 3)",
         {{"S", SenhaHash::Gera("L", 1000)}});
    auto priv = [this](int c, const char *n, const char *ativo) {
        exec(amb->db(), "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_NOMEACTION, PGU_ATIVO, PGU_INCLUSAO, "
                        "PGU_ALTERACAO, PGU_EXCLUSAO) VALUES (2, :C, :N, :A, 'S', 'S', 'S')",
             {{"C", c}, {"N", n}, {"A", ativo}});
    };
    priv(1, "acNFEmitidas", "N");
    priv(2, "acParametros", "S");
    priv(3, "acSair", "N");   // tag -1: never governed

    TfrmPrincipal w;
    loginCom("eva", "E");
    ASSERT_TRUE(w.Inicializa({"prog"}));
    EXPECT_EQ(w.TextoStatusUsuario(), "eva");
    EXPECT_FALSE(w.Acao("acNFEmitidas")->isEnabled());
    EXPECT_TRUE(w.Acao("acCadContador")->isEnabled());
    EXPECT_TRUE(w.Acao("acSair")->isEnabled());
    EXPECT_TRUE(w.Acao("acParametros")->isEnabled());
    EXPECT_FALSE(w.Acao("acGeracaoLoteRPS")->isVisible());

    // Change of user to a group without rows: everything as laid out again.
    loginCom("LIA", "L");
    w.Acao("acAlteraUsuario")->trigger();
    EXPECT_EQ(CodUsuarioLogado, 5);
    EXPECT_TRUE(w.Acao("acNFEmitidas")->isEnabled());
    EXPECT_EQ(w.TextoStatusUsuario(), "LIA");
}

TEST_P(Principal, ThreeFailedLoginsEndTheProgramAndTheNfeSwitchShowsRps) {
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (4, 'EVA', :S, 'S', 2)",
         {{"S", SenhaHash::Gera("E", 1000)}});
    {
        TfrmPrincipal w;
        int vezes = 0;
        loginCom("EVA", "X", &vezes);
        EXPECT_FALSE(w.Inicializa({"prog"}));
        EXPECT_EQ(vezes, 3);
    }
    TfrmPrincipal w;
    loginCom("EVA", "E");
    ASSERT_TRUE(w.Inicializa({"prog", "nfe"}));
    EXPECT_TRUE(w.Acao("acGeracaoLoteRPS")->isVisible());
    EXPECT_TRUE(w.Acao("acGeracaoLoteRPS")->isEnabled());
    TfrmPrincipal w2;
    ASSERT_TRUE(w2.Inicializa({"prog", "x", "NFE"}));
    EXPECT_FALSE(w2.Acao("acGeracaoLoteRPS")->isVisible());
}

TEST_P(Principal, ChangeOfPasswordWithAnotherConfirmationWarnsAndKeepsTheOldPassword) {
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (4, 'EVA', :S, 'S', 2)",
         {{"S", SenhaHash::Gera("E", 1000)}});
    auto senha = [this] { return v("SELECT USU_SENHA FROM USUARIOS WHERE USU_CODIGO = 4").toString(); };
    TfrmLogin d(2);
    d.show();
    d.edUsuario->setText("EVA");
    d.edSenha->setText("E");
    d.edNovaSenha->setText("NOVA");
    d.edConfSenha->setText("NOVO");
    amb->prompt().clear();
    d.bbOk->click();
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Redigite a nova senha, senha não confere!"}));
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(SenhaHash::Confere("E", senha()));
    // Enter in the confirmation checks it again, then confirms.
    d.edConfSenha->setText("NOVA");
    QTest::keyClick(d.edConfSenha, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(SenhaHash::Confere("NOVA", senha()));
}

TEST_P(Principal, ExitAsksAndOffersTheBackup) {
    TfrmPrincipal w;
    int backups = 0;
    RegistroJanelas::RegistraOperacao("TVulXMLBackup.Criar", [&backups](QWidget *) { ++backups; });
    w.show();
    amb->prompt().answers = {PromptAnswer::No};
    EXPECT_FALSE(w.close());
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Confirma a saída do sistema?"}));
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    w.Acao("acCriaBackup")->setEnabled(false);   // disabled by the group: the offer does nothing
    EXPECT_TRUE(w.close());
    EXPECT_EQ(backups, 0);
    EXPECT_EQ(amb->prompt().texts(),
              QStringList({"Confirma a saída do sistema?", "Deseja efetuar o Backup antes de Sair do Sistema?"}));
    TfrmPrincipal w2;
    w2.show();
    amb->prompt().answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    EXPECT_TRUE(w2.close());
    EXPECT_EQ(backups, 1);
}

INSTANTIATE_TEST_SUITE_P(Bancos, Principal, ::testing::Values(testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
