#include "teclasrecebidas.h"
#include "servidoratualizacao.h"
#include "shellfixture.h"
#include "shell/acoesprincipal.h"
#include "shell/atualizacao.h"
#include "foundation/support/tarefa.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace shelltest;

namespace {

const QByteArray kAntigo = "#!/bin/sh\necho antigo\n";
const QByteArray kNovo = QByteArray("#!/bin/sh\necho novo\n") + QByteArray(200000, 'x');

QByteArray sha(const QByteArray &b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

QByteArray le(const QString &f) {
    QFile a(f);
    return a.open(QIODevice::ReadOnly) ? a.readAll() : QByteArray();
}

// A program folder with the running program in it.
struct Pasta {
    QTemporaryDir dir;
    QString exe = dir.filePath("vardomensal");
    Pasta() {
        QFile f(exe);
        f.open(QIODevice::WriteOnly);
        f.write(kAntigo);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    }
    QStringList conteudo() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

TBaixaAtualizacao baixador(const QUrl &url, const QString &exe) {
    TBaixaAtualizacao b;
    b.Endereco = url;
    b.Executavel = exe;
    b.CertificadosConfiaveis = {ServidorAtualizacao::Certificado()};
    b.TempoInatividadeMs = 10000;
    return b;
}

} // namespace

TEST(Atualizacao, ReplacesTheProgramOnlyAfterTheWholeCheckedDownload) {
    for (const bool comSha : {true, false}) {
        SCOPED_TRACE(comSha);
        ServidorAtualizacao srv(true);
        srv.responde("/v/prog", {200, kNovo});
        if (comSha) srv.responde("/v/prog.sha256", {200, sha(kNovo) + "  prog\n"});
        Pasta p;
        qint64 ultimo = 0;
        TBaixaAtualizacao b = baixador(srv.url("/v/prog"), p.exe);
        b.Progresso = [&](qint64 r, qint64) { ultimo = r; };
        ASSERT_EQ(b.Executa(), TResultadoAtualizacao::Atualizado) << b.Motivo.toStdString();
        EXPECT_EQ(le(p.exe), kNovo);
        EXPECT_EQ(ultimo, kNovo.size());
        // Runs as the old one did; no download left behind.
        EXPECT_TRUE(QFile::permissions(p.exe) & QFile::ExeOwner);
        EXPECT_FALSE(QFile::permissions(p.exe) & QFile::WriteGroup);
        EXPECT_EQ(p.conteudo(), QStringList{"vardomensal"});
        EXPECT_EQ(srv.caminhosPedidos(), (QStringList{"/v/prog.sha256", "/v/prog"}));
    }
}

TEST(Atualizacao, NoFailureReportsSuccessAndNoneLeavesTheDownloadOrTouchesTheProgram) {
    struct Caso {
        const char *nome;
        std::function<void(ServidorAtualizacao &)> arma;
        bool tls = true;
        bool confia = true;
        bool exeEhPasta = false;
        const char *trecho;   // in the reason given
    };
    const QList<Caso> casos = {
        {"plain http", [](ServidorAtualizacao &s) { s.responde("/prog", {200, kNovo}); }, false, true, false,
         "conexão segura (https)"},
        {"status 500", [](ServidorAtualizacao &s) { s.responde("/prog", {500, "erro"}); }, true, true, false,
         "HTTP 500"},
        {"not found", [](ServidorAtualizacao &) {}, true, true, false, "HTTP 404"},
        {"short body", [](ServidorAtualizacao &s) { s.responde("/prog", {200, kNovo.left(1000), kNovo.size()}); },
         true, true, false, "prog"},
        {"empty body", [](ServidorAtualizacao &s) { s.responde("/prog", {200, QByteArray()}); }, true, true, false,
         "vazio"},
        {"checksum differs",
         [](ServidorAtualizacao &s) {
             s.responde("/prog", {200, kNovo});
             s.responde("/prog.sha256", {200, sha("outro") + "  prog"});
         },
         true, true, false, "SHA-256"},
        {"checksum file garbled",
         [](ServidorAtualizacao &s) {
             s.responde("/prog", {200, kNovo});
             s.responde("/prog.sha256", {200, "<html>oops</html>"});
         },
         true, true, false, "inválido"},
        {"checksum file fails",
         [](ServidorAtualizacao &s) {
             s.responde("/prog", {200, kNovo});
             s.responde("/prog.sha256", {503, "tente depois"});
         },
         true, true, false, "HTTP 503"},
        {"untrusted certificate", [](ServidorAtualizacao &s) { s.responde("/prog", {200, kNovo}); }, true, false,
         false, "prog"},
        {"rename fails", [](ServidorAtualizacao &s) { s.responde("/prog", {200, kNovo}); }, true, true, true,
         "Favor atualizar manualmente!"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorAtualizacao srv(c.tls);
        c.arma(srv);
        Pasta p;
        if (c.exeEhPasta) {
            // A program name the new file cannot be renamed over.
            QFile::remove(p.exe);
            QDir().mkpath(p.exe);
            QFile f(p.exe + "/dentro");
            f.open(QIODevice::WriteOnly);
        }
        const QStringList antes = p.conteudo();
        TBaixaAtualizacao b = baixador(srv.url("/prog"), p.exe);
        if (!c.confia) b.CertificadosConfiaveis.clear();
        const TResultadoAtualizacao r = b.Executa();
        EXPECT_NE(r, TResultadoAtualizacao::Atualizado);
        EXPECT_TRUE(b.Motivo.contains(QString::fromUtf8(c.trecho))) << b.Motivo.toStdString();
        EXPECT_EQ(p.conteudo(), antes);
        if (!c.exeEhPasta) {
            EXPECT_EQ(le(p.exe), kAntigo);
        }
        if (!c.tls) {
            // Nothing was even asked of a plain-http server; the address is named for a manual download.
            EXPECT_EQ(r, TResultadoAtualizacao::EnderecoInseguro);
            EXPECT_EQ(srv.pedidos(), 0);
            EXPECT_TRUE(b.Motivo.contains(srv.url("/prog").toString()));
        }
    }
}

TEST(Atualizacao, CancelDuringTheDownloadKeepsTheProgram) {
    ServidorAtualizacao srv(true);
    srv.responde("/prog", {200, kNovo});
    Pasta p;
    TCancelamento cancelamento;
    TBaixaAtualizacao b = baixador(srv.url("/prog"), p.exe);
    b.Progresso = [&](qint64 r, qint64) {
        if (r > 0) cancelamento.Cancela();
    };
    b.Cancelamento = &cancelamento;
    EXPECT_EQ(b.Executa(), TResultadoAtualizacao::Cancelado);
    EXPECT_EQ(le(p.exe), kAntigo);
    EXPECT_EQ(p.conteudo(), QStringList{"vardomensal"});
}

// A cancel from another thread reaches a download the server holds up (it
// never answers): the download ends then, not at the inactivity limit, and
// leaves nothing behind.
TEST(Atualizacao, ACancelReachesADownloadTheServerHoldsUp) {
    QTcpServer mudo;
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    Pasta p;
    TBaixaAtualizacao b = baixador(QUrl(QString("https://127.0.0.1:%1/prog").arg(mudo.serverPort())), p.exe);
    b.TempoInatividadeMs = 120000;
    TCancelamento cancelamento;
    b.Cancelamento = &cancelamento;
    cancelamento.CancelaApos(300);
    QElapsedTimer relogio;
    relogio.start();
    EXPECT_EQ(b.Executa(), TResultadoAtualizacao::Cancelado);
    EXPECT_LT(relogio.elapsed(), 60000);
    EXPECT_EQ(le(p.exe), kAntigo);
    EXPECT_EQ(p.conteudo(), QStringList{"vardomensal"});
}

// The download waits on the window's thread: input meant for other windows
// meanwhile is dropped, not run in the middle of it.
TEST(Atualizacao, InputToOtherWindowsIsDroppedDuringTheDownload) {
    TeclasRecebidas alvo;
    ServidorAtualizacao srv(true);
    // Big enough to come in several parts: the key is posted while more is to come.
    srv.responde("/prog", {200, kNovo + QByteArray(8 << 20, 'y')});
    Pasta p;
    TBaixaAtualizacao b = baixador(srv.url("/prog"), p.exe);
    int partes = 0;
    b.Progresso = [&](qint64, qint64) {
        if (partes++ == 0) alvo.posta();
    };
    EXPECT_EQ(b.Executa(), TResultadoAtualizacao::Atualizado);
    ASSERT_GT(partes, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(alvo.teclas, 0);
}

TEST(Atualizacao, AnUnwritableProgramFolderIsSaidBeforeAnyDownload) {
    ServidorAtualizacao srv(true);
    srv.responde("/prog", {200, kNovo});
    // Not even root creates files in /proc.
    TBaixaAtualizacao b = baixador(srv.url("/prog"), "/proc/vardomensal");
    EXPECT_EQ(b.Executa(), TResultadoAtualizacao::PastaSemGravacao);
    EXPECT_TRUE(b.Motivo.startsWith(MsgAtualizacao::PastaSemGravacao + "/proc")) << b.Motivo.toStdString();
    EXPECT_EQ(srv.pedidos(), 0);
}

TEST(Atualizacao, VersionReplyGivesTheManualAddressAndTheOutdatedFlag) {
    const QString padrao = QString::fromUtf8(EnderecoManualPadrao);
    struct Caso {
        QStringList linhas;
        QString link;
        bool desatualizada;
    };
    const QList<Caso> casos = {
        {{"<LINKMANUAL>", "\"https://manual.test/x\"", "</LINKMANUAL>", "<CODIGO>", "\"1\"", "</CODIGO>"},
         "https://manual.test/x", true},
        {{"<CODIGO>", "1", "</CODIGO>"}, padrao, true},
        {{"<LINKMANUAL>", "  \"\" ", "</LINKMANUAL>", "<CODIGO>", "0", "</CODIGO>"}, padrao, false},
        {{"<LINKMANUAL>", "https://m.test", "</LINKMANUAL>"}, "https://m.test", false},
        {{}, padrao, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.linhas.join('|').toStdString());
        const TRespostaVersao r = InterpretaRespostaVersao(c.linhas);
        EXPECT_EQ(r.LinkManual, c.link);
        EXPECT_EQ(r.Desatualizada, c.desatualizada);
    }
}

namespace {
class AtualizacaoBanco : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"PARAMETROS", "USUARIOS"});
        exec(amb->db(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_LINKMANUAL) VALUES ('x', 1, 'antigo')");
    }
    void TearDown() override {
        SetConsultaVersao({});
        SetAtualizaTabelasSistema({});
        TesteCadastro::TearDown();
    }
};
} // namespace

TEST_P(AtualizacaoBanco, VersionCheckStoresTheManualAndOffersTheUpdateWithoutBlocking) {
    QStringList resposta{"<LINKMANUAL>", "\"https://manual.test\"", "</LINKMANUAL>", "<CODIGO>", "1", "</CODIGO>"};
    // The transport answers later, from the event loop, as the network does.
    SetConsultaVersao([&](QObject *ctx, const TFimConsultaVersao &fim) {
        QTimer::singleShot(10, ctx, [fim, resposta] { fim(resposta, QString()); });
    });
    QObject janela;
    int atualizou = 0;
    amb->prompt().answers = {PromptAnswer::Yes};
    VerificaVersao(&janela, [&] { ++atualizou; });
    EXPECT_EQ(v("SELECT PRT_LINKMANUAL FROM PARAMETROS").toString(), "antigo");   // returned at once
    EXPECT_TRUE(QTest::qWaitFor([&] { return atualizou == 1; }, 5000));
    EXPECT_EQ(v("SELECT PRT_LINKMANUAL FROM PARAMETROS").toString(), "https://manual.test");
    EXPECT_EQ(amb->prompt().texts(), QStringList{MsgAtualizacao::Desatualizada});

    // "No" runs nothing; a window gone before the reply gets nothing.
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::No};
    VerificaVersao(&janela, [&] { ++atualizou; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return amb->prompt().shown.size() == 1; }, 5000));
    {
        QObject fechada;
        VerificaVersao(&fechada, [&] { ++atualizou; });
    }
    QTest::qWait(50);
    EXPECT_EQ(atualizou, 1);
}

TEST_P(AtualizacaoBanco, VersionCheckFailureIsShownAndStoresNothing) {
    TrataRespostaVersao({}, "Conexão recusada", [] { FAIL(); });
    EXPECT_EQ(amb->prompt().texts(), QStringList{MsgAtualizacao::ProblemasConectar + "Conexão recusada"});
    EXPECT_EQ(v("SELECT PRT_LINKMANUAL FROM PARAMETROS").toString(), "antigo");
}

TEST_P(AtualizacaoBanco, UpdateTakesTheAddressFromTheParametersAfterTheOfferedRefresh) {
    ServidorAtualizacao srv(true);
    srv.responde("/prog", {200, kNovo});
    Pasta p;
    TAmbienteAtualizacao a;
    a.Executavel = p.exe;
    a.CertificadosConfiaveis = {ServidorAtualizacao::Certificado()};

    // The column's default "S" is no address. Refresh declined: the invalid-address message, nothing fetched.
    EXPECT_EQ(v("SELECT PRT_ENDERECODOWZENVO FROM PARAMETROS").toString(), "S");
    amb->prompt().answers = {PromptAnswer::No};
    EXPECT_EQ(AtualizaPrograma(a), TResultadoAtualizacao::SemEndereco);
    EXPECT_EQ(amb->prompt().texts(), (QStringList{MsgAtualizacao::AtualizarTabelas, MsgAtualizacao::CaminhoInvalido}));
    EXPECT_EQ(srv.pedidos(), 0);

    // The refresh fills the address; the success message comes once the program is in place.
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::Yes};
    SetAtualizaTabelasSistema([&] {
        exec(amb->db(), "UPDATE PARAMETROS SET PRT_ENDERECODOWZENVO = :E", {{"E", srv.url("/prog").toString()}});
    });
    EXPECT_EQ(AtualizaPrograma(a), TResultadoAtualizacao::Atualizado);
    EXPECT_EQ(amb->prompt().texts(), (QStringList{MsgAtualizacao::AtualizarTabelas, MsgAtualizacao::Sucesso}));
    EXPECT_EQ(le(p.exe), kNovo);

    // A failure says what happened to the download, never claims success, and speaks Portuguese.
    const quint16 fechada = [] {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort();
    }();
    struct Falha {
        const char *nome;
        std::function<void()> arma;
        QString trecho, fim;
    };
    const QList<Falha> falhas{
        {"erro do servidor", [&] { srv.responde("/prog", {500, "x"}); }, "HTTP 500", MsgAtualizacao::NadaBaixado},
        {"servidor fora do ar",
         [&] {
             exec(amb->db(), "UPDATE PARAMETROS SET PRT_ENDERECODOWZENVO = :E",
                  {{"E", "https://127.0.0.1:" + QString::number(fechada) + "/prog"}});
         },
         "o servidor recusou a conexão", MsgAtualizacao::NadaBaixado},
        {"arquivo incompleto",
         [&] {
             exec(amb->db(), "UPDATE PARAMETROS SET PRT_ENDERECODOWZENVO = :E", {{"E", srv.url("/prog").toString()}});
             srv.responde("/prog", {200, kNovo.left(1000), kNovo.size()});
         },
         "prog", MsgAtualizacao::TemporarioRemovido},
    };
    for (const Falha &f : falhas) {
        SCOPED_TRACE(f.nome);
        amb->prompt().clear();
        f.arma();
        EXPECT_EQ(AtualizaPrograma(a), TResultadoAtualizacao::Falhou);
        ASSERT_EQ(amb->prompt().shown.size(), 1);
        EXPECT_EQ(amb->prompt().shown[0].kind, "error");
        const QString m = amb->prompt().last();
        EXPECT_TRUE(m.startsWith(MsgAtualizacao::NaoAtualizou)) << m.toStdString();
        EXPECT_TRUE(m.contains(f.trecho)) << m.toStdString();
        EXPECT_TRUE(m.endsWith(f.fim)) << m.toStdString();
        EXPECT_EQ(le(p.exe), kNovo);   // the program in use stays as it was
    }

    // An http address is refused by name; an unwritable folder offers the download page.
    amb->prompt().clear();
    exec(amb->db(), "UPDATE PARAMETROS SET PRT_ENDERECODOWZENVO = 'http://baixa.test/prog'");
    EXPECT_EQ(AtualizaPrograma(a), TResultadoAtualizacao::EnderecoInseguro);
    EXPECT_TRUE(amb->prompt().last().contains("http://baixa.test/prog"));
    amb->prompt().clear();
    exec(amb->db(), "UPDATE PARAMETROS SET PRT_ENDERECODOWZENVO = :E", {{"E", srv.url("/prog").toString()}});
    a.Executavel = "/proc/vardomensal";
    QUrl aberta;
    a.AbrePagina = [&](const QUrl &u) { aberta = u; };
    amb->prompt().answers = {PromptAnswer::Yes};
    EXPECT_EQ(AtualizaPrograma(a), TResultadoAtualizacao::PastaSemGravacao);
    EXPECT_EQ(aberta, srv.url("/prog"));
    EXPECT_FALSE(amb->prompt().texts().contains(MsgAtualizacao::Sucesso));
}

INSTANTIATE_TEST_SUITE_P(Bancos, AtualizacaoBanco, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
