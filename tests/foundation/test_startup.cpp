#include "apoio.h"
#include "foundation/support/sessao.h"
#include "testdb.h"
#include "foundation/support/apppaths.h"
#include "foundation/configbd.h"
#include "foundation/db/conexao.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/errobanco.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/inifile.h"
#include "foundation/instancia.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QScopeGuard>
#include <atomic>
#include <future>
#include <thread>

using namespace testdb;
using apoio::PromptRoteiro;

namespace {

// Dialog answers, one per call: true confirms (after the edit), false cancels.
struct DialogoRoteiro {
    QList<bool> respostas;
    QList<TDadosConfigBD> vistos;
    std::function<void(TDadosConfigBD &)> edita;
    DialogoRoteiro() {
        TConfigBD::SetDialogo([this](TConfigBD &, TDadosConfigBD &d) {
            vistos << d;
            if (respostas.isEmpty()) return false;
            const bool ok = respostas.takeFirst();
            if (ok && edita) edita(d);
            return ok;
        });
    }
    ~DialogoRoteiro() { TConfigBD::SetDialogo({}); }
};

struct SplashContado {
    int mostrado = 0, fechado = 0;
    QStringList eventos;   // the wait's texts (and whether the embedded database file was there) and the splash
    SplashContado() {
        TdmTemplateConexao::Janelas j;
        j.MostraSplash = [this] {
            ++mostrado;
            eventos << "splash";
        };
        j.Espera = [this](const QString &texto) {
            eventos << (texto.isEmpty() ? QString("espera fim")
                                        : "espera " + texto +
                                              (QFileInfo::exists(AppPaths::file("VARDO.FDB")) ? " com arquivo" : " sem arquivo"));
        };
        j.FechaSplash = [this] { ++fechado; };
        TdmTemplateConexao::SetJanelas(j);
    }
    ~SplashContado() { TdmTemplateConexao::SetJanelas({}); }
};

// The module with its start-up steps recorded (and optionally failing).
class ModuloTeste : public TdmTemplateConexao {
public:
    ModuloTeste(const QStringList &args, const QString &pastaInstancia)
        : TdmTemplateConexao(QStringList{"/opt/vardo/vardomensal"} + args) {
        SetInstancia(pastaInstancia, "teste");
        sdbConexao.ReconnectTimeout = 0;
    }
    QStringList passos;
    bool versaoMaisNova = false, versaoMaisAntiga = false;
    std::function<void()> falhaDicionario;
    void ConstroiDicionario() override {
        passos << "dicionario";
        if (falhaDicionario) falhaDicionario();
    }
    bool VerificarAlteracaoVersao(int modo) override {
        passos << QString("versao%1").arg(modo);
        return modo == 0 ? versaoMaisNova : versaoMaisAntiga;
    }
    void AtualizaVersaoRelease(bool) override { passos << "atualizaversao"; }
    bool VerificaEstrutura() override { passos << "estrutura"; return true; }
    void AtualizaBase() override { passos << "atualizabase"; }
    void CriaProcurarEChave() override { passos << "procurar"; }
};

QString pastaUnica() {
    static QTemporaryDir d;
    const QString p = d.path() + "/" + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QDir().mkpath(p);
    return p;
}

void escreveConfig(const QString &home, const QString &secao, const QString &corpo) {
    QFile f(QDir(home).filePath("CONFIGBD.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QString("[BANCODEDADOSATUAL]\r\nBD=%1\r\n[%1]\r\n%2").arg(secao, corpo).toUtf8());
}

} // namespace

TEST(Startup, NewInstallationCreatesTheEmbeddedDatabaseAndStarts) {
    TempHome home;
    PromptRoteiro pr;
    DialogoRoteiro dlg;
    dlg.respostas = {true};
    SplashContado splash;
    {
        ModuloTeste m({}, pastaUnica());
        ASSERT_TRUE(m.DataModuleCreate());
        EXPECT_TRUE(m.FConectado);
        EXPECT_TRUE(m.sdbConexao.Connected());
        EXPECT_TRUE(m.sdbConexao.IsEmbedded());
        EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath("VARDO.FDB")));
        EXPECT_EQ(pr.conta("question"), 1);   // "create it?"
        EXPECT_EQ(splash.mostrado, 1);
        // The wait from the answer on, before the file is made, until the splash.
        EXPECT_EQ(splash.eventos, QStringList({"espera Criando a base de dados... sem arquivo", "espera fim", "splash"}));
        // No version table: the schema is checked; its row is not added (the
        // table list is not refreshed); then the version acceptance.
        EXPECT_EQ(m.passos, QStringList({"dicionario", "estrutura", "atualizabase", "versao1", "procurar"}));
        EXPECT_TRUE(m.FVersaoAlterada);
        TIniFile ini(QDir(home.path()).filePath("CONFIGBD.INI"));
        EXPECT_EQ(ini.ReadString("FireBird", "Release"), QStringLiteral(VARDO_VERSION));
        EXPECT_EQ(GetDatabase(), &m.sdbConexao);
    }
    EXPECT_EQ(GetDatabase(), nullptr);
}

TEST(Startup, CommandLineSwitchesAreExactAndTheFileWins) {
    const struct {
        QStringList args;
        const char *arquivo;   // GERALOGSQL / GERALOGERRO in the file, or null: no file
        bool sql, erro;
    } casos[] = {
        {{"logsql", "logerro"}, nullptr, false, false},
        {{"x", "LOGSQL"}, nullptr, true, false},
        {{"LOGERRO"}, nullptr, false, true},
        {{"LOGSQL", "LOGERRO"}, "N", false, false},
        {{}, "S", true, true},
    };
    for (const auto &c : casos) {
        TempHome home;
        PromptRoteiro pr;
        DialogoRoteiro dlg;   // cancels
        SCOPED_TRACE(c.args.join(' ').toStdString() + " / " + (c.arquivo ? c.arquivo : "-"));
        if (c.arquivo)
            escreveConfig(home.path(), "FireBird",
                          QString("Caminho=%1\r\nGERALOGSQL=%2\r\nGERALOGERRO=%2\r\n")
                              .arg(QDir(home.path()).filePath("VARDONAO.FDB"), c.arquivo));
        pr.p->defaultYes = false;   // don't create the database
        ModuloTeste m(c.args, pastaUnica());
        EXPECT_FALSE(m.DataModuleCreate());
        EXPECT_EQ(m.GeraLogSQl(), c.sql);
        EXPECT_EQ(SqlTrace::active(), c.sql);
        EXPECT_EQ(m.GeraLogErro(), c.erro);
        if (c.args.contains("LOGERRO")) { EXPECT_TRUE(QFileInfo(QDir(home.path()).filePath("LOG")).isDir()); }
        if (c.erro) { EXPECT_TRUE(QFileInfo(m.ArquivoLogErro()).fileName().startsWith("ERROR")); }
        // Cancelled or failed: no search object without the start's end; the search and key set-up still runs.
        EXPECT_EQ(m.passos, QStringList({"procurar"}));
        SqlTrace::setActive(false);
    }
}

TEST(Startup, FirebirdFileNameMustBeginWithVardo) {
    const struct { const char *nome; bool aceito; } casos[] = {
        {"vardo.fdb", false}, {"BASE.FDB", false}, {"VARDOX.FDB", true}, {"VARDO.FDB", true}};
    for (const auto &c : casos) {
        TempHome home;
        PromptRoteiro pr;
        DialogoRoteiro dlg;   // the second dialog (after a failure) cancels
        SplashContado splash;
        SCOPED_TRACE(c.nome);
        const QString caminho = QDir(home.path()).filePath(c.nome);
        escreveConfig(home.path(), "FireBird", "Host=\r\nCaminho=" + caminho + "\r\n");
        ModuloTeste m({}, pastaUnica());
        EXPECT_EQ(m.DataModuleCreate(), c.aceito);
        if (c.aceito) continue;
        EXPECT_EQ(pr.conta("question"), 0);   // no offer to create a wrongly named file
        EXPECT_EQ(pr.p->texts().filter("Erro ao efetuar").value(0),
                  QString("Erro ao efetuar a conexão com o banco de dados\r\nA base de dados %1 é inválida!\r\n"
                          "Caminho Base: %2").arg(c.nome, caminho));
        ASSERT_EQ(dlg.vistos.size(), 1);
        EXPECT_TRUE(dlg.vistos[0].PaginaErro);
        EXPECT_EQ(dlg.vistos[0].FPermissaoConfigBD, 2);
        EXPECT_TRUE(dlg.vistos[0].MemoErro.contains("inválida"));
        EXPECT_FALSE(m.FConectado);
        EXPECT_EQ(splash.mostrado, 0);
        EXPECT_FALSE(QFileInfo::exists(caminho));
    }
}

TEST(Startup, RefusedCreationBringsTheDialogBackToCorrectThePath) {
    TempHome home;
    PromptRoteiro pr;
    pr.p->answers = {PromptAnswer::No, PromptAnswer::Yes};   // first: don't create; then create
    DialogoRoteiro dlg;
    dlg.respostas = {true};
    const QString corrigido = QDir(home.path()).filePath("dados/VARDO2.FDB");
    dlg.edita = [&](TDadosConfigBD &d) { d.Caminho = corrigido; };
    SplashContado splash;
    const QString primeiro = QDir(home.path()).filePath("VARDO1.FDB");
    escreveConfig(home.path(), "FireBird", "Host=\r\nCaminho=" + primeiro + "\r\n");
    ModuloTeste m({}, pastaUnica());
    ASSERT_TRUE(m.DataModuleCreate());
    ASSERT_EQ(dlg.vistos.size(), 1);
    EXPECT_TRUE(dlg.vistos[0].PaginaErro);
    EXPECT_EQ(dlg.vistos[0].Caminho, primeiro);   // shown for correction
    // The refusal is explained in Portuguese; the engine was never asked for the missing file.
    EXPECT_EQ(pr.conta("error"), 1);
    EXPECT_TRUE(dlg.vistos[0].MemoErro.startsWith("A base de dados " + primeiro + " não existe."))
        << dlg.vistos[0].MemoErro.toStdString();
    EXPECT_FALSE(QFileInfo::exists(primeiro));
    EXPECT_EQ(m.FConfigBD->FModoConfigBD, 2);
    EXPECT_TRUE(m.FConectado);
    EXPECT_TRUE(QFileInfo::exists(corrigido));
    EXPECT_EQ(TIniFile(QDir(home.path()).filePath("CONFIGBD.INI")).ReadString("FireBird", "Caminho"), corrigido);
}

// An empty or damaged configuration is a first start: the dialog offers the
// embedded database, nothing is tried at 127.0.0.1 and the file is not touched
// unless the user confirms.
TEST(Startup, AnEmptyOrGarbageConfigurationOpensTheFirstStartDialog) {
    const QByteArray casos[] = {QByteArray(),
                                QByteArray("lixo sem formato\n\x01\x02=\n[BANCODEDADOSATUAL]\nBD=Paradox\n"),
                                QByteArray("\xff\xfe\x00G\x00A\x00R\x00B")};
    for (const QByteArray &conteudo : casos) {
        SCOPED_TRACE(conteudo.toHex().toStdString());
        TempHome home;
        PromptRoteiro pr;
        DialogoRoteiro dlg;   // cancels
        const QString arquivo = QDir(home.path()).filePath("CONFIGBD.INI");
        {
            QFile f(arquivo);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(conteudo);
        }
        ModuloTeste m({}, pastaUnica());
        EXPECT_FALSE(m.DataModuleCreate());
        ASSERT_EQ(dlg.vistos.size(), 1);
        const TDadosConfigBD &d = dlg.vistos[0];
        EXPECT_FALSE(d.PaginaErro);
        EXPECT_EQ(d.Bancos.value(d.IndiceBanco), "FireBird");
        EXPECT_EQ(d.Host, "");
        EXPECT_EQ(d.Caminho, QDir(home.path()).filePath("VARDO.FDB"));
        EXPECT_EQ(pr.conta("error"), 0);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), conteudo);
    }

    // Confirmed: the program starts on the embedded database and the lines it
    // does not know are still in the file.
    TempHome home;
    PromptRoteiro pr;
    DialogoRoteiro dlg;
    dlg.respostas = {true};
    SplashContado splash;
    const QString arquivo = QDir(home.path()).filePath("CONFIGBD.INI");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("linha estranha\n[OUTRO]\nCHAVE=valor\n");
    }
    ModuloTeste m({}, pastaUnica());
    ASSERT_TRUE(m.DataModuleCreate());
    EXPECT_TRUE(m.sdbConexao.IsEmbedded());
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(texto.startsWith("linha estranha")) << texto.toStdString();
    EXPECT_EQ(TIniFile(arquivo).ReadString("OUTRO", "CHAVE"), "valor");
    EXPECT_EQ(TIniFile(arquivo).ReadString("BANCODEDADOSATUAL", "BD"), "FireBird");
}

TEST(Startup, ASecondInstanceAsksTheFirstToComeForwardAndReadsNothing) {
    TempHome home;
    PromptRoteiro pr;
    DialogoRoteiro dlg;
    const QString pasta = pastaUnica();
    TInstanciaUnica primeira(pasta, "teste");
    ASSERT_TRUE(primeira.Inicia());
    int pedidos = 0;
    QEventLoop laco;
    QObject::connect(&primeira, &TInstanciaUnica::MostrarSolicitado, &laco, [&] { ++pedidos; laco.quit(); });

    ModuloTeste m({"LOGSQL"}, pasta);
    EXPECT_FALSE(m.DataModuleCreate());
    EXPECT_TRUE(m.FOutraInstancia);
    EXPECT_TRUE(dlg.vistos.isEmpty());
    EXPECT_TRUE(pr.p->shown.isEmpty());
    EXPECT_TRUE(m.passos.isEmpty());   // no search object for a second instance
    EXPECT_FALSE(m.FConectado);
    QTimer::singleShot(3000, &laco, &QEventLoop::quit);
    if (pedidos == 0) laco.exec();
    EXPECT_EQ(pedidos, 1);
    SqlTrace::setActive(false);

    // Another user's (another folder's) program is not disturbed.
    TInstanciaUnica outra(pastaUnica(), "teste");
    EXPECT_TRUE(outra.Inicia());
}

// A second start learns whether the first one's window came forward; when it
// did not (a first copy without a window, or one that does not answer) the
// second says why it ends instead of ending silently.
TEST(Startup, ASecondStartSaysWhyItEndsWhenTheFirstDoesNotComeForward) {
    const QString pasta = pastaUnica();
    const QString recusa = "O sistema já está em execução a partir desta pasta:\r\n" + QDir::toNativeSeparators(pasta) +
                           "\r\nA cópia já aberta não mostrou a sua janela. Aguarde que ela termine o que está "
                           "fazendo, ou encerre-a, e inicie o sistema novamente.";
    // The first copy answers from a thread of its own, as another process
    // would. Its start and its end reach this thread through the standard
    // library (a promise, a join), whose order the race checker sees.
    {
        std::atomic<bool> temJanela{true};
        std::atomic<int> pedidos{0};
        std::atomic<bool> parar{false};
        std::promise<bool> iniciou;
        std::thread fio([&] {
            QEventLoop laco;   // first: the thread's event dispatcher, for the server's socket
            TInstanciaUnica primeira(pasta, "teste");
            primeira.TemJanela = [&] { return temJanela.load(); };
            QObject::connect(&primeira, &TInstanciaUnica::MostrarSolicitado, [&] { ++pedidos; });
            iniciou.set_value(primeira.Inicia());
            QTimer vigia;
            QObject::connect(&vigia, &QTimer::timeout, [&] {
                if (parar) laco.quit();
            });
            vigia.start(10);
            laco.exec();
        });
        const auto fim = qScopeGuard([&] {
            parar = true;
            fio.join();
        });
        ASSERT_TRUE(iniciou.get_future().get());
        for (const bool janela : {true, false}) {
            SCOPED_TRACE(janela);
            temJanela = janela;
            TInstanciaUnica segunda(pasta, "teste");
            EXPECT_FALSE(segunda.Inicia());
            EXPECT_EQ(segunda.Respondeu(), janela);
            EXPECT_EQ(segunda.MotivoRecusa(), janela ? QString() : recusa);
        }
        EXPECT_EQ(pedidos.load(), 2);
    }

    // A first copy that does not answer (busy on this very thread).
    TInstanciaUnica ocupada(pasta, "teste");
    ASSERT_TRUE(ocupada.Inicia());
    TInstanciaUnica segunda(pasta, "teste");
    EXPECT_FALSE(segunda.Inicia());
    EXPECT_EQ(segunda.MotivoRecusa(), recusa);
    EXPECT_EQ(ocupada.MotivoRecusa(), QString());
}

// A program folder that cannot be written is no second copy: it is named and
// the per-user folder offered; declined, the start ends as a failure.
TEST(Startup, AProgramFolderThatCannotBeWrittenIsNamedAndThePerUserFolderOffered) {
    PromptRoteiro pr;
    DialogoRoteiro dlg;   // the configuration is cancelled: the start got that far
    QTemporaryDir raiz;
    // A folder under a plain file cannot be made or written, not even by root.
    QFile arquivo(raiz.filePath("arquivo"));
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.close();
    const QString pasta = raiz.filePath("arquivo/programa");
    const QByteArray dadosAntes = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", raiz.filePath("dados").toUtf8());
    const QString doUsuario = raiz.filePath("dados/vardomensal");
    {
        TempHome home;
        pr.p->answers = {PromptAnswer::No};
        ModuloTeste m({}, pasta);
        EXPECT_FALSE(m.DataModuleCreate());
        EXPECT_FALSE(m.FOutraInstancia);
        EXPECT_TRUE(m.FPastaSemGravacao);
        ASSERT_EQ(pr.p->shown.size(), 2);
        EXPECT_EQ(pr.p->shown[0].text, "Não é possível gravar na pasta do programa:\r\n" + pasta +
                                           "\r\n\r\nDeseja usar a pasta do usuário?\r\n" + doUsuario);
        EXPECT_EQ(pr.p->shown[1].kind, "error");
        EXPECT_TRUE(pr.p->shown[1].text.contains(pasta));
        EXPECT_TRUE(dlg.vistos.isEmpty());
    }
    {
        TempHome home;
        pr.p->shown.clear();
        pr.p->answers = {PromptAnswer::Yes};
        ModuloTeste m({}, pasta);
        m.DataModuleCreate();
        EXPECT_FALSE(m.FPastaSemGravacao);
        EXPECT_FALSE(m.FOutraInstancia);
        EXPECT_EQ(AppPaths::base(), doUsuario);
        EXPECT_TRUE(QFileInfo::exists(QDir(doUsuario).filePath("teste.lock")));
        EXPECT_EQ(dlg.vistos.size(), 1);   // went on to its configuration, in the per-user folder
    }
    qputenv("XDG_DATA_HOME", dadosAntes);
}

// The lock guards a program folder: a copy installed elsewhere starts on its
// own, a second start on the same folder does not.
TEST(Startup, CopiesInOtherProgramFoldersStartOnTheirOwn) {
    PromptRoteiro pr;
    DialogoRoteiro dlg;   // each start cancels its connection dialog
    TempHome a;
    ModuloTeste primeira({}, QString());
    primeira.DataModuleCreate();
    EXPECT_FALSE(primeira.FOutraInstancia);
    EXPECT_TRUE(QFileInfo::exists(QDir(a.path()).filePath("teste.lock")));
    {
        ModuloTeste mesma({}, QString());
        EXPECT_FALSE(mesma.DataModuleCreate());
        EXPECT_TRUE(mesma.FOutraInstancia);
    }
    TempHome b;
    ModuloTeste outra({}, QString());
    outra.DataModuleCreate();
    EXPECT_FALSE(outra.FOutraInstancia);
    EXPECT_EQ(dlg.vistos.size(), 2);   // both copies went on to their configuration
}

TEST(Startup, TheLockIsFreedWhenTheFirstEnds) {
    const QString pasta = pastaUnica();
    {
        TInstanciaUnica a(pasta, "x");
        ASSERT_TRUE(a.Inicia());
        TInstanciaUnica b(pasta, "x");
        EXPECT_FALSE(b.Inicia());
    }
    TInstanciaUnica c(pasta, "x");
    EXPECT_TRUE(c.Inicia());
}

TEST(Startup, VersionDecidesRestructureAndRefusal) {
    struct Caso {
        const char *nome;
        QStringList args;
        bool maisNova, maisAntiga, flag;
        bool aceito;
        QStringList passos;
    };
    const Caso casos[] = {
        {"igual", {}, false, false, false, true, {"dicionario", "versao0", "versao1", "procurar"}},
        {"mais nova", {}, true, false, false, true,
         {"dicionario", "versao0", "estrutura", "atualizaversao", "atualizabase", "versao1", "procurar"}},
        {"mais nova SEMVERSAO", {"SEMVERSAO"}, true, false, false, true, {"dicionario", "versao0", "procurar"}},
        {"flag", {}, false, false, true, true,
         {"dicionario", "estrutura", "atualizaversao", "atualizabase", "versao1", "procurar"}},
        {"mais antiga", {}, false, true, false, false, {"dicionario", "versao0", "versao1"}},
        {"mais antiga SEMVERSAO", {"SEMVERSAO"}, false, true, false, true, {"dicionario", "versao0", "procurar"}},
    };
    for (const Caso &c : casos) {
        TempHome home;
        PromptRoteiro pr;
        SplashContado splash;
        SCOPED_TRACE(c.nome);
        const QString caminho = QDir(home.path()).filePath("VARDO.FDB");
        QString erro;
        ASSERT_TRUE(CriaBancoFirebird(caminho, "SYSDBA", "", &erro)) << erro.toStdString();
        {
            TConexao t;
            CriaConexao(t, "FireBird", caminho, "SYSDBA", "x", "");
            t.Open();
            TQuery q(&t);
            q.SetText("CREATE TABLE VERSAORELEASE (VSR_CODIGO INTEGER)");
            q.ExecSQL();
        }
        escreveConfig(home.path(), "FireBird",
                      "Host=\r\nCaminho=" + caminho + (c.flag ? "\r\nReestruturaBD=S\r\n" : "\r\n"));
        ModuloTeste m(c.args, pastaUnica());
        m.versaoMaisNova = c.maisNova;
        m.versaoMaisAntiga = c.maisAntiga;
        EXPECT_EQ(m.DataModuleCreate(), c.aceito);
        EXPECT_EQ(m.passos, c.passos);
        EXPECT_EQ(m.FConectado, c.aceito);
        EXPECT_EQ(m.FRecusado, !c.aceito);
        EXPECT_EQ(splash.mostrado, c.aceito ? 1 : 0);
        if (!c.aceito) {
            EXPECT_TRUE(pr.p->last().startsWith("Sua versão é inferior a última versão executada!\r\n"));
        }
        LiberaListaTabelas();
    }
}

TEST(Startup, AFailureAfterConnectingEndsTheStartLoggedAndShown) {
    TempHome home;
    PromptRoteiro pr;
    DialogoRoteiro dlg;
    dlg.respostas = {true};
    SplashContado splash;
    ModuloTeste m({"LOGERRO"}, pastaUnica());
    m.falhaDicionario = [] { throw EDatabaseError("tabela VULTABELAS ilegível"); };
    EXPECT_FALSE(m.DataModuleCreate());
    EXPECT_FALSE(m.FConectado);
    EXPECT_EQ(m.passos, QStringList({"dicionario"}));
    EXPECT_EQ(splash.mostrado, 0);
    EXPECT_EQ(pr.p->shown.last().kind, "error");
    EXPECT_EQ(pr.p->last(), "tabela VULTABELAS ilegível");
    QFile f(m.ArquivoLogErro());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(" : tabela VULTABELAS ilegível\r\n"));
}

class StartupMotor : public ::testing::TestWithParam<Engine> {};

// A server database named in the file: PostgreSQL is never subject to the file-name test.
TEST_P(StartupMotor, ConnectsWithTheConfiguredServer) {
    Fresh db(GetParam());
    TempHome home;
    PromptRoteiro pr;
    SplashContado splash;
    TConfigBD cfg;
    apoio::configuraPara(cfg, db.conn());
    ASSERT_TRUE(cfg.GravarConfigBDIni());
    ModuloTeste m({}, pastaUnica());
    ASSERT_TRUE(m.DataModuleCreate()) << pr.p->texts().join('|').toStdString();
    EXPECT_EQ(m.sdbConexao.ServerType, db->ServerType);
    TQuery q(&m.sdbConexao);
    q.SetText(db->ServerType == BD_PostgreSQL ? "SELECT current_database() AS N" : "SELECT 1 AS N FROM RDB$DATABASE");
    q.Open();
    EXPECT_FALSE(q.Eof());
    EXPECT_EQ(splash.mostrado, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, StartupMotor, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// Closing the program stamps the logout into exactly the session row the login opened.
TEST_P(StartupMotor, ShutdownStampsTheSessionRow) {
    Fresh db(GetParam());
    TempHome home;
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE USUARIOSLOG (USU_CODSEQ INTEGER NOT NULL, USU_EXECUTAVEL VARCHAR(60) NOT NULL, "
              "USU_CODIGO INTEGER NOT NULL, USU_DTHORALOGOUT TIMESTAMP)");
    q.ExecSQL();
    const QString exe = AppPaths::executableName();
    for (const auto &[seq, prog, usu] : {std::tuple{5, exe, 3}, std::tuple{5, QString("outro"), 3},
                                         std::tuple{5, exe, 4}, std::tuple{6, exe, 3}}) {
        q.SetText("INSERT INTO USUARIOSLOG (USU_CODSEQ, USU_EXECUTAVEL, USU_CODIGO) VALUES (:S, :E, :U)");
        q.ParamByName("S", seq);
        q.ParamByName("E", prog);
        q.ParamByName("U", usu);
        q.ExecSQL();
    }
    {
        TdmTemplateConexao m{QStringList{"vardomensal"}};
        db->CloneTo(m.sdbConexao);
        m.sdbConexao.Open();
        m.FConectado = true;
        m.FQySistema = std::make_unique<TQySistema>();
        m.FQySistema->SetDatabase(&m.sdbConexao);
        SessaoPrograma().SeqSessao = 5;
        SessaoPrograma().CodUsuario = 3;
    }
    SessaoPrograma().CodUsuario = 0;
    EXPECT_EQ(SessaoPrograma().SeqSessao, 0);
    q.SetText("SELECT USU_CODSEQ, USU_EXECUTAVEL, USU_CODIGO FROM USUARIOSLOG WHERE USU_DTHORALOGOUT IS NOT NULL");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsInteger("USU_CODSEQ"), 5);
    EXPECT_EQ(q.AsString("USU_EXECUTAVEL"), exe);
    EXPECT_EQ(q.AsInteger("USU_CODIGO"), 3);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// A missing embedded database the user declines to create: the engine is not
// reached, and the error box and the dialog's error page say so in Portuguese.
TEST(Startup, AMissingDatabaseIsExplainedInPortuguese) {
    TempHome home;
    PromptRoteiro pr;
    pr.p->answers = {PromptAnswer::No};
    DialogoRoteiro dlg;   // cancels
    const QString caminho = QDir(home.path()).filePath("VARDOFALTA.FDB");
    escreveConfig(home.path(), "FireBird", "Host=\r\nCaminho=" + caminho + "\r\n");
    ModuloTeste m({}, pastaUnica());
    EXPECT_FALSE(m.DataModuleCreate());
    const QString erro = pr.p->texts().filter("Erro ao efetuar").value(0);
    EXPECT_TRUE(erro.startsWith("Erro ao efetuar a conexão com o banco de dados\r\nA base de dados " + caminho +
                                " não existe."))
        << erro.toStdString();
    ASSERT_EQ(dlg.vistos.size(), 1);
    EXPECT_TRUE(dlg.vistos[0].MemoErro.contains("VARDOFALTA.FDB não existe."));
    EXPECT_FALSE(QFileInfo::exists(caminho));
}

namespace {

// psql on the test server as its administrator: the outside reader of what the program made.
QString psql(const QString &sql) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", qEnvironmentVariable("VARDO_TEST_PG_PASSWORD"));
    p.setProcessEnvironment(env);
    p.start("psql", {"-h", qEnvironmentVariable("VARDO_TEST_PG_HOST"), "-p",
                     qEnvironmentVariable("VARDO_TEST_PG_PORT", "5432"), "-U",
                     qEnvironmentVariable("VARDO_TEST_PG_USER", "postgres"), "-d", "postgres", "-XAtq", "-c", sql});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// A first start on PostgreSQL whose database is not on the server: as on
// Firebird the program offers to create it, and does where the account may
// (UTF8, its name any text); an account that may not is told the statement
// the server's administrator runs, and nothing is created.
TEST(Startup, AMissingPostgresDatabaseIsCreatedWhereTheAccountMayAndNamedForTheAdministratorWhereNot) {
    Fresh servidor(Engine::Postgres);
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QString base = "Vardo \"Escritório\" " + id;
    const QString conta = "vardo_sem_" + id;
    psql("CREATE ROLE " + conta + " LOGIN PASSWORD 'x' NOCREATEDB");
    struct Caso {
        const char *nome;
        QString usuario, senha;
        bool criada;
    };
    for (const Caso &c : {Caso{"pode criar", servidor->UserName(), servidor->Password(), true},
                          Caso{"não pode", conta, "x", false}}) {
        SCOPED_TRACE(c.nome);
        TempHome home;
        PromptRoteiro pr;
        pr.p->answers = {PromptAnswer::Yes};
        DialogoRoteiro dlg;   // a failure's dialog is cancelled
        SplashContado splash;
        TConfigBD cfg;
        apoio::configuraPara(cfg, servidor.conn());
        cfg.FCaminho = base;
        cfg.FUser = c.usuario;
        cfg.FPassWord = c.senha;
        ASSERT_TRUE(cfg.GravarConfigBDIni());
        {
            ModuloTeste m({}, pastaUnica());
            EXPECT_EQ(m.DataModuleCreate(), c.criada) << pr.p->texts().join('|').toStdString();
            EXPECT_EQ(pr.conta("question"), 1);
            EXPECT_TRUE(pr.p->texts().contains("A base de dados " + base +
                                               " não existe.\r\nDeseja criar uma base de dados vazia?"))
                << pr.p->texts().join('|').toStdString();
            if (c.criada) {
                TQuery q(&m.sdbConexao);
                q.SetText("SELECT current_database() AS N");
                q.Open();
                EXPECT_EQ(q.AsString("N"), base);
            } else {
                const QString erro = pr.p->texts().filter("Erro ao efetuar").value(0);
                EXPECT_TRUE(erro.endsWith("A conta " + conta +
                                          " não tem permissão para criar bases de dados no servidor.\r\n"
                                          "Peça ao administrador do banco de dados que execute:\r\n"
                                          "CREATE DATABASE \"Vardo \"\"Escritório\"\" " + id + "\" OWNER \"" + conta +
                                          "\" ENCODING 'UTF8' TEMPLATE template0;"))
                    << erro.toStdString();
            }
        }
        const QString lida = psql("SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = '" +
                                  QString(base).replace("'", "''") + "'");
        EXPECT_EQ(lida, c.criada ? "UTF8" : "");
        if (c.criada) {
            // The second case finds it missing again.
            psql("DROP DATABASE \"" + QString(base).replace("\"", "\"\"") + "\"");
        }
    }
    psql("DROP ROLE " + conta);
}
