#include "shellfixture.h"
#include "botaomenu.h"
#include "foundation/support/sessao.h"
#include "shell/direitos.h"
#include "foundation/ui/apoiojanela.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/acoesprincipal.h"
#include "shell/atualizacao.h"
#include "shell/enderecoweb.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/settings.h"
#include "shell/senhahash.h"
#include "shell/ui/fundotela.h"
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
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

using namespace shelltest;

namespace {
class Principal : public TesteAcesso {
protected:
    void SetUp() override {
        TesteAcesso::SetUp();
        RegistroJanelas::Limpa();
        for (int g : {2, 3})
            exec(amb->db(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (:G, 'Grupo')", {{"G", g}});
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
    // The main menu is the top bar of menu buttons, each with its mnemonic; no menu bar.
    EXPECT_TRUE(w.findChildren<QMenuBar *>().isEmpty());
    QStringList grupos;
    auto *barra = w.findChild<QToolBar *>("tbMenuPrincipal");
    ASSERT_TRUE(barra);
    for (QAction *a : barra->actions())
        if (a->isVisible())
            if (auto *b = qobject_cast<QToolButton *>(barra->widgetForAction(a))) grupos << b->text();
    EXPECT_EQ(grupos, QStringList({"&Cadastros", "&Movimentos", "&Relatórios", "&Apoio", "&Janelas", "&Sobre"}));
    // Every visible menu item has a mnemonic of its own within its menu.
    for (const TGrupoMenu &g : GruposMenuPrincipal()) {
        QStringList letras;
        for (QAction *a : w.Menu(g.Nome)->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const int i = a->text().indexOf('&');
            ASSERT_GE(i, 0) << a->text().toStdString();
            const QString letra = a->text().mid(i + 1, 1).toLower();
            EXPECT_FALSE(letras.contains(letra)) << g.Nome.toStdString() << ": " << a->text().toStdString();
            letras << letra;
        }
    }
    EXPECT_EQ(w.Acao("acAjuda")->shortcut(), QKeySequence(Qt::Key_F1));
    // While a child window is in front its own Alt+letters win over the main menu's.
    auto *cadastros = w.findChild<QToolButton *>("tbimCadastros");
    ASSERT_TRUE(cadastros);
    EXPECT_EQ(cadastros->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    RegistroJanelas::Registra("TfrmNFEmitidas", [](QWidget *) { return new QWidget; });
    w.show();
    w.Acao("acNFEmitidas")->trigger();
    EXPECT_TRUE(cadastros->shortcut().isEmpty());
    w.Area()->closeAllSubWindows();
    QApplication::processEvents();
    EXPECT_EQ(cadastros->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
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
    EXPECT_EQ(SessaoPrograma().NomeAcao, "acCadUF");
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
    EXPECT_EQ(SessaoPrograma().NomeAcao, "acLeituraProtocolo");
}

// Over the whole action list: an action opens its window when the class is
// registered, and says it is not available otherwise; never an empty window.
TEST_P(Principal, EveryWindowActionOpensItsWindowOrSaysItIsNotAvailable) {
    for (const bool registradas : {false, true}) {
        SCOPED_TRACE(registradas ? "registered" : "none registered");
        RegistroJanelas::Limpa();
        QStringList abertas;
        TfrmPrincipal w;
        for (const TAcaoPrincipal &d : AcoesPrincipal()) {
            if (d.Classe.isEmpty() || d.Modo == TModoAbertura::Nenhum || d.Nome == "acSobre") continue;
            if (registradas)
                RegistroJanelas::Registra(d.Classe, [&abertas, c = d.Classe](QWidget *) {
                    abertas << c;
                    return new QWidget;   // not a dialog: a modal one would wait here
                });
        }
        for (const TAcaoPrincipal &d : AcoesPrincipal()) {
            if (d.Classe.isEmpty() || d.Modo == TModoAbertura::Nenhum || d.Nome == "acSobre") continue;
            SCOPED_TRACE(d.Nome.toStdString());
            amb->prompt().clear();
            const int antes = abertas.size();
            w.Acao(d.Nome)->trigger();
            if (registradas) {
                EXPECT_EQ(abertas.size(), antes + 1);
                EXPECT_EQ(abertas.value(antes), d.Classe);
                EXPECT_TRUE(amb->prompt().texts().isEmpty());
            } else {
                EXPECT_EQ(amb->prompt().texts(), QStringList{QString::fromUtf8(MsgJanelaIndisponivel)});
            }
        }
        if (!registradas) { EXPECT_TRUE(w.Area()->subWindowList().isEmpty()); }
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t != &w && t->isVisible() && !qobject_cast<QMenu *>(t)) t->close();
    }
}

TEST_P(Principal, MaximizeAllMaximisesEveryChildAndTheFrameComesBackMaximised) {
    TfrmPrincipal w;
    RegistroJanelas::Registra("TfrmNFEmitidas", [](QWidget *) { return new QWidget; });
    w.showMaximized();
    w.Acao("acNFEmitidas")->trigger();
    w.Acao("acNFEmitidas")->trigger();
    ASSERT_EQ(w.Area()->subWindowList().size(), 2);
    w.Acao("acMinimizaTodas")->trigger();
    for (QMdiSubWindow *s : w.Area()->subWindowList()) EXPECT_TRUE(s->isMinimized());
    w.Acao("acMaximizaTodas")->trigger();
    // The frame shows one child at a time: the one in front is maximised, and
    // so is the next one brought forward.
    for (QMdiSubWindow *s : w.Area()->subWindowList()) EXPECT_FALSE(s->isMinimized());
    ASSERT_TRUE(w.Area()->activeSubWindow());
    EXPECT_TRUE(w.Area()->activeSubWindow()->isMaximized());
    w.Area()->activateNextSubWindow();
    EXPECT_TRUE(w.Area()->activeSubWindow()->isMaximized());

    // A second start brings the frame forward as it was: maximised.
    w.showMinimized();
    w.TrazParaFrente();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isMaximized());
}

// A menu-bar button whose menu was used shows no hover frame once the mouse is elsewhere.
TEST_P(Principal, AMenuBarButtonLeavesNoFrameAfterItsMenu) {
    TfrmPrincipal w;
    w.show();
    auto *b = w.findChild<QToolButton *>("tbimCadastros");
    ASSERT_TRUE(b && b->menu());
    QCursor::setPos(w.mapToGlobal(QPoint(w.width() / 2, w.height() / 2)));
    EXPECT_FALSE(ficaSobMouseAposMenu(b));
}

TEST_P(Principal, HelpAddressIsTheParametersLinkElseTheRegistryElseTheBuiltInManual) {
    EXPECT_EQ(EnderecoManual(), QString::fromUtf8(EnderecoManualPadrao));
    EXPECT_TRUE(EnderecoWebPermitido(EnderecoManual()));
    TRegistroWin().GravaRegistro("AJUDA", "LINKMANUAL", "https://manual.exemplo.test/iss");
    EXPECT_EQ(EnderecoManual(), "https://manual.exemplo.test/iss");
    exec(amb->db(), "INSERT INTO PARAMETROS (PRT_CODIGO, PRT_LINKMANUAL) VALUES (1, '   ')");
    EXPECT_EQ(EnderecoManual(), "https://manual.exemplo.test/iss");   // a blank link does not count
    exec(amb->db(), "UPDATE PARAMETROS SET PRT_LINKMANUAL = ' /srv/manual.pdf '");
    EXPECT_EQ(EnderecoManual(), "/srv/manual.pdf");
    exec(amb->db(), "DROP TABLE PARAMETROS");
    EXPECT_EQ(EnderecoManual(), "https://manual.exemplo.test/iss");   // no table: the next source
}

// The help opens web addresses only, at the topic of the window in front (F1).
TEST_P(Principal, HelpOpensOnlyWebAddressesAtTheTopicOfTheWindowInFront) {
    const struct { const char *link; bool aberto; } casos[] = {
        {"https://manual.exemplo.test/iss", true}, {"HTTP://manual.exemplo.test/", true},
        {"/srv/manual.pdf", false},                {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},            {"ftp://manual.exemplo.test/", false},
        {"https://", false},                       {"MANUAL.PDF", false}};
    QList<QUrl> abertos;
    SetAbridorNavegador([&abertos](const QUrl &u) { abertos << u; return true; });
    TfrmPrincipal w;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.link);
        abertos.clear();
        amb->prompt().clear();
        TRegistroWin().GravaRegistro("AJUDA", "LINKMANUAL", c.link);
        w.Acao("acAjuda")->trigger();
        EXPECT_EQ(abertos.size(), c.aberto ? 1 : 0);
        if (!c.aberto) {
            EXPECT_EQ(amb->prompt().texts(),
                      QStringList{"Houveram problemas ao abrir arquivo que está em:\r\n" + QString(c.link)});
        }
    }
    // A window in front with a tag: the manual opens at that tag's topic.
    TRegistroWin().GravaRegistro("AJUDA", "LINKMANUAL", "https://manual.exemplo.test/iss");
    RegistroJanelas::Registra("TfrmNFEmitidas", [](QWidget *) {
        auto *j = new QWidget;
        j->setProperty("tag", 26);
        return j;
    });
    w.show();
    w.Acao("acNFEmitidas")->trigger();
    abertos.clear();
    w.Acao("acAjuda")->trigger();
    SetAbridorNavegador(nullptr);
    ASSERT_EQ(abertos.size(), 1);
    EXPECT_EQ(abertos[0].fragment(), "topico18");
    EXPECT_EQ(abertos[0].host(), "manual.exemplo.test");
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
    // The SQL runner only for groups whose row names it.
    EXPECT_FALSE(w.Acao("acExecutaSql")->isEnabled());
    priv(4, "acExecutaSql", "S");
    loginCom("eva", "E");
    w.Acao("acAlteraUsuario")->trigger();
    EXPECT_TRUE(w.Acao("acExecutaSql")->isEnabled());

    // Change of user to a group without rows: everything as laid out again.
    loginCom("LIA", "L");
    w.Acao("acAlteraUsuario")->trigger();
    EXPECT_EQ(SessaoPrograma().CodUsuario, 5);
    EXPECT_TRUE(w.Acao("acNFEmitidas")->isEnabled());
    EXPECT_EQ(w.TextoStatusUsuario(), "LIA");
}

// The rights read failing at login (here a column it needs renamed away)
// opens nothing: every governed entry and the stored reports stay off, the
// failure is said with a new read offered, and a new login reads again.
TEST_P(Principal, ALoginWhoseRightsReadFailsOpensNothing) {
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (4, 'EVA', :S, 'S', 2)",
         {{"S", SenhaHash::Gera("E", 1000)}});
    auto renomeia = [&](const char *de, const char *para) { renomeiaColunaDireitos(amb->db(), de, para); };
    renomeia("PGU_ATIVO", "PGU_ATIVO_X");
    TfrmPrincipal w;
    loginCom("eva", "E");
    amb->prompt().answers = {PromptAnswer::Yes, PromptAnswer::No};   // one more read, then give up
    ASSERT_TRUE(w.Inicializa({"prog"}));
    EXPECT_EQ(SessaoPrograma().CodUsuario, 4);
    const QStringList ditos = amb->prompt().texts();
    ASSERT_EQ(ditos.size(), 2);
    for (const QString &t : ditos) {
        EXPECT_TRUE(t.startsWith("Não foi possível ler os direitos de acesso do usuário:")) << t.toStdString();
        EXPECT_TRUE(t.endsWith(MsgDireitos::TentarNovamente)) << t.toStdString();
    }
    for (const char *a : {"acCadUsuario", "acGrupoUsuario", "acParametros", "acCriaBackup", "acNFEmitidas",
                          "acCadContador", "acExecutaSql"})
        EXPECT_FALSE(w.Acao(a)->isEnabled()) << a;
    EXPECT_TRUE(w.Acao("acSair")->isEnabled());
    EXPECT_TRUE(w.Acao("acAlteraUsuario")->isEnabled());

    // The database whole again, a new login reads the rights.
    renomeia("PGU_ATIVO_X", "PGU_ATIVO");
    amb->prompt().clear();
    loginCom("eva", "E");
    w.Acao("acAlteraUsuario")->trigger();
    EXPECT_TRUE(amb->prompt().texts().isEmpty());
    EXPECT_TRUE(w.Acao("acNFEmitidas")->isEnabled());
    EXPECT_TRUE(w.Acao("acCadContador")->isEnabled());
}

// A user whose group is not registered (a typo in the users window, a group
// removed) logs in with a warning and no governed entry at all.
TEST_P(Principal, AUserOfAnUnregisteredGroupLogsInWithoutRights) {
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (6, 'RUI', :S, 'S', 5)",
         {{"S", SenhaHash::Gera("R", 1000)}});
    TfrmPrincipal w;
    loginCom("rui", "R");
    ASSERT_TRUE(w.Inicializa({"prog"}));
    EXPECT_EQ(SessaoPrograma().CodUsuario, 6);
    EXPECT_EQ(amb->prompt().last(), MsgDireitos::GrupoAusente(5));
    for (const char *a : {"acCadUsuario", "acGrupoUsuario", "acParametros", "acCriaBackup", "acRestauraBackup",
                          "acNFEmitidas", "acExecutaSql"})
        EXPECT_FALSE(w.Acao(a)->isEnabled()) << a;
    EXPECT_TRUE(w.Acao("acSair")->isEnabled());
    EXPECT_TRUE(w.Acao("acAlteraUsuario")->isEnabled());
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

// On a new database the login comes up in front with the keys, the cursor
// in its first box, and Enter there confirms the filled-in defaults.
TEST_P(Principal, TheFirstLoginTakesTheKeysAndEnterConfirms) {
    QWidget antes;   // the window in front until now (the database's creation)
    antes.show();
    QApplication::setActiveWindow(&antes);
    TfrmPrincipal w;
    w.setGeometry(0, 0, 500, 300);   // not shown yet: its place is no guide
    bool ativa = false;
    QString foco;
    QPoint centro;
    TfrmPrincipal::ExecutorLogin = [&](TfrmLogin &d) {
        d.show();
        QApplication::processEvents();
        centro = d.geometry().center();
        ativa = QApplication::activeWindow() == &d;
        QWidget *f = QApplication::focusWidget();
        foco = f ? f->objectName() : QString();
        if (f && f->window() == &d) QTest::keyClick(f, Qt::Key_Return);
        return d.result();
    };
    EXPECT_TRUE(w.ChamaLogin(0));
    EXPECT_TRUE(ativa);
    EXPECT_EQ(foco, "edUsuario");
    // Centred on the screen, not on the main window that is still hidden.
    const QPoint tela = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((centro - tela).manhattanLength(), 4) << centro.x() << "," << centro.y();
}

TEST_P(Principal, ExitAsksAndOffersTheBackup) {
    {
        // Without the backup there is nothing to offer.
        TfrmPrincipal w0;
        w0.show();
        amb->prompt().answers = {PromptAnswer::Yes, PromptAnswer::Yes};
        EXPECT_TRUE(w0.close());
        EXPECT_EQ(amb->prompt().texts(), QStringList({"Confirma a saída do sistema?"}));
        amb->prompt().clear();
    }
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

TEST_P(Principal, TheShellsDialogsShowAllTheirControls) {
    for (const int modo : {0, 1, 2}) {
        SCOPED_TRACE(modo);
        TfrmLogin d(modo);
        EXPECT_EQ(apoio::cortados(d), QStringList());
        EXPECT_EQ(d.bbCancelar->text(), "Cancelar");
    }
    TfrmPrincipal w;
    TfrmConfigFundoTela fundo(static_cast<TMdiFundo *>(w.Area()), &w);
    EXPECT_EQ(apoio::cortados(fundo), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Bancos, Principal, ::testing::Values(testdb::Engine::Firebird),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

// Two seconds after the start the version is asked for once, without blocking the window.
TEST_P(Principal, VersionCheckRunsOnceAfterTheStartAndAFailureIsOnlyShown) {
    exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (4, 'EVA', :S, 'S', 2)",
         {{"S", SenhaHash::Gera("E", 1000)}});
    int pedidos = 0;
    SetConsultaVersao([&](QObject *ctx, const TFimConsultaVersao &fim) {
        ++pedidos;
        QTimer::singleShot(10, ctx, [fim] { fim({}, "Conexão recusada"); });
    });
    TfrmPrincipal w;
    EXPECT_FALSE(w.Timer1->isActive());
    loginCom("EVA", "E");
    ASSERT_TRUE(w.Inicializa({"prog"}));
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_TRUE(w.Timer1->isSingleShot());
    EXPECT_EQ(w.Timer1->interval(), 2000);
    EXPECT_EQ(pedidos, 0);
    w.Timer1Timer();
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(pedidos, 1);
    EXPECT_TRUE(amb->prompt().shown.isEmpty());   // the reply comes later
    EXPECT_TRUE(QTest::qWaitFor([&] { return !amb->prompt().shown.isEmpty(); }, 5000));
    EXPECT_EQ(amb->prompt().texts(), QStringList{MsgAtualizacao::ProblemasConectar + "Conexão recusada"});
    SetConsultaVersao({});
}
