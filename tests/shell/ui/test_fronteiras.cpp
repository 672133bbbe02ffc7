/*
 * Checks that an error crossing a window's boundary is shown once as an error, stored in
 * LOGERROSISTEMA and written to the module's error file, while an abort passes silently. The error
 * sources tried are a record window's action, a window factory, the login dialog and the taxpayer
 * lookup frame. It also checks that the help action hands out only web pages or the program's own
 * manual file, as EnderecoWebPermitido and UrlManual decide. Desktop catches open requests in
 * place of the real desktop, and the Fronteira fixture points the windows at the test's own
 * connection with error logging on.
 */
#include "shellfixture.h"
#include "foundation/support/sessao.h"
#include "semnavegador.h"
#include "foundation/apoio.h"
#include "shell/enderecoweb.h"
#include "shell/ui/frameconscontribuinte.h"
#include "shell/ui/loginwindow.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include "shell/ui/templatecadastrowindow.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/records/templatebd.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

using namespace shelltest;

namespace {
// A register whose report action fails the way the test says.
class TfrmUFFalha : public TfrmTemplateCadastroCS {
public:
    // Called by the report action; each test sets it to the failure under test.
    std::function<void()> falha;
    TfrmUFFalha() {
        auto bd = std::make_unique<TTemplateBD>("UF");
        bd->SetTipoGeraAutoInc(0, "UF_SIGLA");
        Inicializa(std::move(bd));
    }
    void RelatorioCadastral() override { falha(); }
};

// Stands in for the desktop: records what it was asked to open.
class Desktop : public QObject {
    Q_OBJECT
public:
    // Every address passed to abre, by the desktop services or by the browser opener, in the order
    // received.
    QList<QUrl> abertos;
    Desktop() {
        // Handlers are installed for the unsafe schemes too, so an address wrongly let through is
        // recorded rather than opened.
        for (const char *e : {"http", "https", "file", "javascript"}) QDesktopServices::setUrlHandler(e, this, "abre");
        // The browser opener is replaced as well and reports success, so the help action takes the
        // address as opened.
        SetAbridorNavegador([this](const QUrl &u) {
            abre(u);
            return true;
        });
    }
    // Both hooks are process-wide, so they are removed to keep them from catching later tests'
    // requests.
    ~Desktop() override {
        for (const char *e : {"http", "https", "file", "javascript"}) QDesktopServices::unsetUrlHandler(e);
        SetAbridorNavegador(nullptr);
    }
public slots:
    void abre(const QUrl &u) { abertos << u; }
};

// The windows' boundaries with the error log on: the module connected to
// the test's database, its LOGERROSISTEMA table and its error file.
class Fronteira : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"UF", "USUARIOS", "GRUPOUSUARIO", "PRIVILEGGRUPO", "PARAMETROS"});
        apoio::criaTabelaLog(amb->db());
        LiberaListaTabelas();
        modulo = std::make_unique<apoio::ModuloConectado>(amb->db());
        SetMainDatabase(&amb->db());   // the windows work on the test's own connection
        // Error logging must be on for registrado's table and file checks to find anything.
        modulo->m.SetFGeraLogErro(true);
        RegistroJanelas::Limpa();
        amb->prompt().clear();
    }
    void TearDown() override {
        RegistroJanelas::Limpa();
        // ExecutorLogin is a static hook; resetting it keeps one test's login executor from
        // reaching the next.
        TfrmPrincipal::ExecutorLogin = nullptr;
        modulo.reset();
        LiberaListaTabelas();
        TesteCadastro::TearDown();
    }
    int linhasLog() { return v("SELECT COUNT(*) FROM LOGERROSISTEMA").toInt(); }
    // The one error shown was recorded in the table and written to the file.
    void registrado(int linhas = 1) {
        // Exactly one message must have been shown and it must be an error; on failure the joined
        // texts show what else appeared.
        ASSERT_EQ(amb->prompt().shown.size(), 1) << amb->prompt().texts().join('|').toStdString();
        EXPECT_EQ(amb->prompt().shown[0].kind, "error");
        const QString mensagem = amb->prompt().last();
        EXPECT_EQ(linhasLog(), linhas);
        QFile f(modulo->m.ArquivoLogErro());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The message must end a line of the file: it follows " : " and is followed by CRLF.
        EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(" : " + mensagem + "\r\n")) << mensagem.toStdString();
        // Clearing the prompt lets a second call in the same test check afresh, while the expected
        // row count grows.
        amb->prompt().clear();
    }
    std::unique_ptr<apoio::ModuloConectado> modulo;
};
} // namespace

TEST_P(Fronteira, ARecordWindowActionErrorIsLoggedAndAnAbortStaysSilent) {
    TfrmUFFalha w;
    w.falha = [] { throw EDatabaseError("relatório quebrou"); };
    w.acRelCadastral->trigger();
    EXPECT_EQ(amb->prompt().last(), "relatório quebrou");
    registrado();

    // Abort raises the silent exception: nothing is shown and the log stays at one row.
    w.falha = [] { Abort(); };
    w.acRelCadastral->trigger();
    EXPECT_TRUE(amb->prompt().shown.isEmpty());
    EXPECT_EQ(linhasLog(), 1);

    // The failed actions left the window usable: it can still enter insert mode, shown in
    // sbPainel[2].
    w.acNovo->trigger();   // the window goes on
    EXPECT_EQ(w.sbPainel[2]->text(), "Inserindo");
}

TEST_P(Fronteira, AWindowThatFailsToOpenIsLoggedNotCalledUnavailable) {
    TfrmPrincipal w;
    // The factory throws instead of building the window, so the action must log that message and
    // add no subwindow.
    RegistroJanelas::Registra("TfrmCadUF", [](QWidget *) -> QWidget * { throw Exception("janela falhou"); });
    w.Acao("acCadUF")->trigger();
    EXPECT_EQ(amb->prompt().last(), "janela falhou");
    registrado();
    EXPECT_TRUE(w.Area()->subWindowList().isEmpty());
}

TEST_P(Fronteira, ALoginThatCannotReadTheUsersIsLoggedAndTheDialogStays) {
    TfrmLogin dlg(1);
    // The table is dropped after the dialog is built, so only the OK click's read fails.
    exec(amb->db(), "DROP TABLE USUARIOS");
    dlg.edUsuario->setText("ANA");
    dlg.edSenha->setText("SEGREDO");
    dlg.bbOk->click();
    registrado();
    // The dialog stays open with no result, and no user is logged into the session.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(SessaoPrograma().CodUsuario, 0);
}

TEST_P(Fronteira, ALookupFrameErrorIsLoggedAndTheFrameStillAnswers) {
    TframeConsultaContribuinte f;   // no CADASTRO table: the lookup fails
    f.SetNumero("12345678000190");
    f.medCnpjCpfExit();
    registrado();
    f.medCnpjCpfExit();   // not left half-way: the next exit looks up again
    registrado(2);
}

// The manual link comes from the database (the city hall's refresh sets it):
// only a web page is handed to the desktop.
TEST_P(Fronteira, TheHelpActionOpensOnlyWebAddresses) {
    // Desktop is built before the main window so its handlers are in place when the help runs.
    Desktop desktop;
    TfrmPrincipal w;
    exec(amb->db(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_LINKMANUAL) "
                    "VALUES ('x', 1, 'https://manual.exemplo.test/iss')");
    w.Acao("acAjuda")->trigger();
    EXPECT_EQ(desktop.abertos, QList<QUrl>{QUrl("https://manual.exemplo.test/iss")});
    EXPECT_TRUE(amb->prompt().shown.isEmpty());
    // A local file address, a script address and a relative path are each refused with the same
    // message naming the link, and none reaches the desktop.
    for (const char *link : {"file:///etc/passwd", "javascript:alert(1)", "manual/index.html"}) {
        exec(amb->db(), "UPDATE PARAMETROS SET PRT_LINKMANUAL = :L", {{"L", link}});
        amb->prompt().clear();
        w.Acao("acAjuda")->trigger();
        EXPECT_EQ(amb->prompt().texts(),
                  QStringList{QString("Houveram problemas ao abrir arquivo que está em:\r\n") + link});
    }
    EXPECT_EQ(desktop.abertos.size(), 1);
}

// With no browser to take the manual's address the user is told so, and given the address.
TEST_P(Fronteira, TheHelpSaysWhenNoBrowserOpensTheManual) {
    SemNavegador semNavegador;
    TfrmPrincipal w;
    exec(amb->db(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_LINKMANUAL) "
                    "VALUES ('x', 1, 'https://manual.exemplo.test/iss')");
    w.Acao("acAjuda")->trigger();
    // Waits until the prompt has shown something, returning whether it did, since the message may
    // come after the trigger returns.
    ASSERT_TRUE(SemNavegador::espera([&] { return !amb->prompt().shown.isEmpty(); }));
    EXPECT_EQ(amb->prompt().texts(), QStringList{"Não foi possível abrir o navegador.\r\nAbra este endereço em um "
                                                 "navegador:\r\nhttps://manual.exemplo.test/iss"});
}

INSTANTIATE_TEST_SUITE_P(Bancos, Fronteira, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

TEST(EnderecoWeb, OnlyAbsoluteHttpAndHttpsAddressesAreOpened) {
    // Accepted only with an http or https scheme and a host; the scheme's case does not matter and
    // surrounding spaces are ignored.
    const struct { const char *endereco; bool aceito; } casos[] = {
        {"http://manual.exemplo.test/iss", true},
        {"https://manual.exemplo.test/iss/index.html?v=2", true},
        {"HTTPS://MANUAL.EXEMPLO.TEST", true},
        {" https://manual.exemplo.test ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"manual/index.html", false},
        {"/srv/manual.pdf", false},
        {"http:/sem-host", false},
        {"ftp://manual.exemplo.test", false},
        {"smb://servidor/manual.pdf", false},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.endereco);
        EXPECT_EQ(EnderecoWebPermitido(c.endereco), c.aceito);
        // With no local manual given, UrlManual is empty exactly when the address is refused.
        EXPECT_EQ(UrlManual(c.endereco, QString()).isEmpty(), !c.aceito);
    }
}

// Besides web pages, the help opens the program's own manual file, and no other.
TEST(EnderecoWeb, TheProgramsOwnManualFileIsTheOnlyLocalOne) {
    QTemporaryDir pasta;
    const QString manual = pasta.filePath("MANUAL.PDF"), outro = pasta.filePath("OUTRO.PDF");
    for (const QString &a : {manual, outro}) {
        QFile f(a);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A local path is taken only when it names the manual file passed second and that file exists;
    // it comes back as a file URL.
    EXPECT_EQ(UrlManual(manual, manual), QUrl::fromLocalFile(manual));
    EXPECT_TRUE(UrlManual(outro, manual).isEmpty());
    // Another file is still refused when given as a file URL instead of a path.
    EXPECT_TRUE(UrlManual(QUrl::fromLocalFile(outro).toString(), manual).isEmpty());
    QFile::remove(manual);
    EXPECT_TRUE(UrlManual(manual, manual).isEmpty());   // missing: nothing to open
}

#include "test_fronteiras.moc"
