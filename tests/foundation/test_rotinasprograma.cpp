/*
 * Tests for program-level routines: command-line switches, version text, paths and folders,
 * running external programs, host name and address, mail through an external client, the
 * field-size log, and two database routines run once per engine. The mail tests replace the client
 * with a shell script that records its arguments in a temporary folder, so the exact argument list
 * and exit code can be checked. Prompts are captured with the scripted prompt, and TempHome puts
 * the log under a temporary home folder. Global settings such as the mail program, the registered
 * dictionary and LogTamanhoRegistrado are reset by the tests that change them.
 */
#include "testdb.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/textcodec.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// Prints QString values as quoted UTF-8 text in gtest messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace testdb;

namespace {
QString u(const char *s) { return QString::fromUtf8(s); }



// Returns the file's text read as UTF-8, or an empty string when the file cannot be opened.
QString leArquivo(const QString &caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// A stand-in for the mail client: records its arguments, one per line, in
// args.txt (whole once it is there); with `espera`, stays open until a file
// "libera" appears in the folder (20 s at most), as a mail window does until
// it is closed; writes "fim" and exits with the given code.
QString clienteEmailFalso(const QTemporaryDir &dir, int saida, bool espera = false) {
    const QString script = dir.filePath("email.sh");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    // The arguments go to args.tmp and are then moved to args.txt, so a test waiting for args.txt
    // never sees a half-written list.
    QString corpo = QString("#!/bin/sh\ncd '%1' || exit 9\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
                            "mv args.tmp args.txt\n")
                        .arg(dir.path());
    // 400 rounds of 0.05 s make the 20-second cap.
    if (espera) corpo += "i=0\nwhile [ ! -e libera ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i + 1)); done\n";
    corpo += QString("touch fim\nexit %1\n").arg(saida);
    f.write(corpo.toUtf8());
    f.close();
    // Only the owner may read, write and run the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

bool esperaArquivo(const QTemporaryDir &dir, const QString &nome) {
    // qWaitFor keeps processing events while it polls, for up to 30 s, so signals from finished
    // processes are handled during the wait.
    return QTest::qWaitFor([&] { return QFile::exists(dir.filePath(nome)); }, 30000);
}

TEST(RotinasPrograma, CommandLineSwitchesAreExact) {
    const QStringList args{"/opt/prog/vardomensal", "logsql", "/LOGSQL", "LOGERRO"};
    // Switches must match a whole argument with its case, so "logsql" and "/LOGSQL" do not count.
    // The program path in the first entry is matched as well.
    EXPECT_FALSE(VerificaParametro(args, "LOGSQL"));
    EXPECT_TRUE(VerificaParametro(args, "LOGERRO"));
    EXPECT_TRUE(VerificaParametro(args, "/opt/prog/vardomensal"));
    // The one-argument form checks the program's own command line.
    EXPECT_FALSE(VerificaParametro("UM-PARAMETRO-QUE-NAO-HA"));
}

TEST(RotinasPrograma, VersionAndProgramName) {
    // PegaVersao(0) is the four-part version of the build; types 3 and 1 give its first three and
    // first two parts.
    EXPECT_EQ(PegaVersao(0), VARDO_VERSION);
    EXPECT_EQ(PegaVersao(0).count('.'), 3);
    EXPECT_EQ(PegaVersao(3), PegaVersao(0).section('.', 0, 2));
    EXPECT_EQ(PegaVersao(1), PegaVersao(0).section('.', 0, 1));
    EXPECT_EQ(PegaVersao(0, QCoreApplication::applicationFilePath()), PegaVersao(0));
    QTemporaryDir dir;
    QFile(dir.filePath("outro")).open(QIODevice::WriteOnly);
    // A file with no version data gives "Não disponível" for each type tried.
    for (int tipo : {0, 1, 3})
        EXPECT_EQ(PegaVersao(tipo, dir.filePath("outro")), u("Não disponível"));

    // The name is cut at its first dot, so "x.exe.bak" gives "x", and both kinds of path separator
    // are understood.
    EXPECT_EQ(ExecutavelSemExtensao("C:\\Programa\\Setup.EXE"), "Setup");
    EXPECT_EQ(ExecutavelSemExtensao("/opt/prog/vardomensal"), "vardomensal");
    EXPECT_EQ(ExecutavelSemExtensao("x.exe.bak"), "x");
    EXPECT_EQ(RetornaExecutavelSemExtensao(), "test_foundation");
}

TEST(RotinasPrograma, FoldersAndFiles) {
    const struct { const char *in, *out; } casos[] = {
        {"C:\\Dados\\", "C:\\Dados"}, {"C:\\Dados", "C:\\Dados"}, {"C:\\", "C:\\"}, {"", ""},
        {"/", "/"}, {"/opt/dados/", "/opt/dados"}, {"/opt/dados//", "/opt/dados/"},
    };
    // DiretorioSemBarra drops one trailing separator but keeps a bare root such as "C:\" or "/".
    for (const auto &c : casos) EXPECT_EQ(DiretorioSemBarra(c.in), c.out) << c.in;

    QTemporaryDir dir;
    // Four of these names match *.xml without regard to case, counting the hidden file and, below,
    // a folder.
    for (const char *n : {"a.xml", "b.XML", "c.txt", ".d.xml"}) QFile(dir.filePath(n)).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("sub.xml");
    EXPECT_EQ(ContarArquivos(dir.path(), "*.xml"), 4);   // entries of any kind, any letter case
    const QString antes = QDir::currentPath();
    // ZapFiles removes matching files, hidden ones included, leaves the folder sub.xml in place
    // and does not change the working directory.
    ZapFiles(dir.filePath("*.xml"));
    EXPECT_EQ(QDir::currentPath(), antes);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.xml")));
    EXPECT_FALSE(QFile::exists(dir.filePath(".d.xml")));
    EXPECT_FALSE(QFile::exists(dir.filePath("b.XML")));
    EXPECT_TRUE(QFile::exists(dir.filePath("c.txt")));
    EXPECT_TRUE(QDir(dir.filePath("sub.xml")).exists());
    ZapFiles(dir.filePath("nada/*.xml"));   // a missing folder is no error
}

TEST(RotinasPrograma, RunsProgramsWithArgumentListsAndWaits) {
    QTemporaryDir dir;
    // ExecutaEAguarda returns the exit code, or -1 when the program cannot be started.
    EXPECT_EQ(ExecutaEAguarda("sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(ExecutaEAguarda("/nao/existe/programa", {}), -1);
    // Arguments never pass through a shell.
    const QString alvo = dir.filePath("criado");
    // echo receives both texts literally, so neither touch runs and the file is never created.
    EXPECT_EQ(ExecutaEAguarda("echo", {"x; touch " + alvo, "$(touch " + alvo + ")"}), 0);
    EXPECT_FALSE(QFile::exists(alvo));
}

TEST(RotinasPrograma, MachineNameAndAddress) {
    EXPECT_FALSE(GetHostNome().isEmpty());
    // The host name is not empty and fits in 255 characters.
    EXPECT_LE(GetHostNome().size(), 255);
    const QString ip = GetIP();
    // With a network the address is dotted IPv4 text; without one it is empty.
    if (NetConnected()) EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(ip).hasMatch()) << ip.toStdString();
    else EXPECT_EQ(ip, "");
}

TEST(RotinasPrograma, MailGoesToTheClientAsAnArgumentList) {
    QTemporaryDir dir;
    SetProgramaEmail(clienteEmailFalso(dir, 0));
    auto p = testdb::scriptedPrompt();
    // Body and attachments are given as key=value entries. attachment3 does not appear in the
    // expected arguments, with no attachment2 given.
    const int r = SendEMail("contador@exemplo.com.br", u("Declaração"),
                            {"body=Segue anexo; $(rm -rf /)", "attachment0=" + dir.filePath("a.xml"),
                             "attachment1=" + dir.filePath("b.pdf"), "attachment3=" + dir.filePath("c.pdf")});
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(esperaArquivo(dir, "fim"));
    EXPECT_TRUE(p->shown.isEmpty());
    // The expected order is --utf8, then the subject, the body, one --attach per path, and the
    // address last. The body's shell text reaches the client unchanged.
    EXPECT_EQ(leArquivo(dir.filePath("args.txt")).split('\n', Qt::SkipEmptyParts),
              QStringList({"--utf8", "--subject", u("Declaração"), "--body", "Segue anexo; $(rm -rf /)", "--attach",
                           dir.filePath("a.xml"), "--attach", dir.filePath("b.pdf"), "contador@exemplo.com.br"}));

    // An address that would read as an option is refused before anything starts.
    QFile::remove(dir.filePath("args.txt"));
    // The address starts with "-", so the call returns non-zero with the generic message and no
    // process writes args.txt.
    EXPECT_NE(SendEMail("--attach=/etc/passwd", "x", {}), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("args.txt")));
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].text, u("Erro ao tentar iniciar o aplicativo de e-mail!"));

    p->clear();
    SetProgramaEmail("/nao/existe/xdg-email");
    // A missing client gives -1 and one message.
    EXPECT_EQ(SendEMail("a@b.c", "", {}), -1);
    EXPECT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->last(), u("Erro ao tentar iniciar o aplicativo de e-mail!"));
    // Clears the mail program setting so later tests start without one.
    SetProgramaEmail(QString());
}

// The desktop's launcher may stay until the mail window is closed: the call
// comes back while the client is open, and a failure the launcher reports
// when it ends is shown then.
TEST(RotinasPrograma, TheMailClientIsNotWaitedFor) {
    const QString semCliente = u("Erro ao tentar iniciar o aplicativo de e-mail!");
    struct Caso { int saida; QString mensagem; };
    // Exit code 3 brings the generic message; code 4 adds the advice to close an open mail client.
    const QList<Caso> casos = {
        {3, semCliente},
        {4, semCliente + u("\rSe o seu aplicativo de e-mail estiver aberto, feche-o e tente novamente.")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.saida);
        QTemporaryDir dir;
        SetProgramaEmail(clienteEmailFalso(dir, c.saida, true));
        auto p = testdb::scriptedPrompt();
        // SendEMail returns 0 while the script still waits for libera, which shows the call did
        // not wait for the client.
        EXPECT_EQ(SendEMail("a@b.c", "x", {}), 0);
        EXPECT_FALSE(QFile::exists(dir.filePath("fim"))) << "the call waited for the mail client";
        EXPECT_TRUE(p->shown.isEmpty());
        ASSERT_TRUE(esperaArquivo(dir, "args.txt"));
        // Creating libera lets the script finish with the exit code of the case.
        QFile(dir.filePath("libera")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(esperaArquivo(dir, "fim"));
        // The message appears only after the client ends, while qWaitFor processes events.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !p->shown.isEmpty(); }, 30000));
        EXPECT_EQ(p->shown.size(), 1);
        EXPECT_EQ(p->last(), c.mensagem);
    }
    SetProgramaEmail(QString());
}

TEST(RotinasPrograma, SizeLogLinesAndFlag) {
    TempHome home;
    TDicionarioClass dic;
    // The dictionary gives CID_NOME 3 characters and CID_UF 2; CID_CODIGO is an integer key.
    dic.SetNomeTabela("CIDADE", "Cidades");
    dic.AdicionaCampos("CIDADE", "CID_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("CIDADE", "CID_UF", tc_Char, 2, "", tc_Dados, 0, {}, false);
    dic.AdicionaCampos("CIDADE", "CID_NOME", tc_Varchar, 3, "", tc_Dados, 0, {}, false);
    // The routines read this dictionary through a global registration, which is cleared at the end
    // of the test.
    RegistraDicionarioRotinas(&dic);
    LogTamanhoRegistrado = false;

    // A text that fits comes back unchanged and writes nothing.
    EXPECT_EQ(DelimitaTamanhoString(true, "CIDADE", "CID_NOME", "abc"), "abc");
    EXPECT_FALSE(QFile::exists(ArquivoLogErros()));
    EXPECT_FALSE(LogTamanhoRegistrado);
    // With false the text is cut silently, and no log file is created.
    EXPECT_EQ(DelimitaTamanhoString(false, "CIDADE", "CID_NOME", "abcdef"), "abc");
    EXPECT_FALSE(QFile::exists(ArquivoLogErros()));
    // The cut keeps 3 characters, " ab", which come back trimmed as "ab". This call and the next
    // each write one log line.
    EXPECT_EQ(DelimitaTamanhoString(true, "CIDADE", "CID_NOME", " abcd"), "ab");
    EXPECT_EQ(DelimitaTamanhoString(true, "CIDADE", "CID_UF", u("São Paulo")), "Sã");
    // Integer fields, and tables missing from the dictionary, are not cut.
    EXPECT_EQ(DelimitaTamanhoString(true, "CIDADE", "CID_CODIGO", "123456"), "123456");
    EXPECT_EQ(DelimitaTamanhoString(true, "OUTRA", "X", "123456"), "123456");
    EXPECT_TRUE(LogTamanhoRegistrado);

    QFile f(ArquivoLogErros());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions())
        << "the log is the owner's alone";
    // The log is read as Windows-1252 with CRLF line ends. Its two lines are the two logged cuts
    // above, each starting with a date and optionally a time.
    const QString texto = fromWin1252(f.readAll());
    const QStringList linhas = texto.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 2);
    const QRegularExpression re(u("^\\d\\d/\\d\\d/\\d{4}( \\d\\d:\\d\\d:\\d\\d)? Tabela \\[CIDADE\\] Campo \"CID_NOME\": "
                                  "texto informado é maior que o tamanho do campo$"));
    EXPECT_TRUE(re.match(linhas[0]).hasMatch()) << linhas[0].toStdString();
    EXPECT_TRUE(linhas[1].endsWith(u("Tabela [CIDADE] Campo \"CID_UF\": texto informado é maior que o tamanho do campo")));
    RegistraDicionarioRotinas(nullptr);
    LogTamanhoRegistrado = false;
}

TEST(RotinasPrograma, SizeLogFailureReachesTheCaller) {
    TempHome home;
    // A plain file named LOG, where the log folder would go, makes writing the log fail.
    QFile(QDir(home.path()).filePath("LOG")).open(QIODevice::WriteOnly);   // a file where the folder should be
    LogTamanhoRegistrado = false;
    // The failure reaches the caller as Exception, and the flag stays false.
    EXPECT_THROW(RegistraLogTamanho("T", "C"), Exception);
    EXPECT_FALSE(LogTamanhoRegistrado);
}

class RotinasProgramaBd : public ::testing::TestWithParam<Engine> {};

TEST_P(RotinasProgramaBd, ServerTimeFallsBackToTheLocalClock) {
    Fresh db(GetParam());
    // Times are compared with a 60-second margin, since the clocks are read a moment apart.
    const QDateTime antes = QDateTime::currentDateTime();
    // Firebird reads EMPRESA, which a fresh database lacks: the local clock.
    const QDateTime t = DataHoraServidor(&db.conn());
    EXPECT_LE(qAbs(t.secsTo(antes)), 60);
    if (GetParam() == Engine::Firebird) {
        execSql(db.conn(), "CREATE TABLE EMPRESA (EMP_CODIGO INTEGER)");
        EXPECT_LE(qAbs(DataHoraServidor(&db.conn()).secsTo(antes)), 60);
    }
    TConexao fechada;
    // A connection that was never opened also falls back to the local clock.
    EXPECT_LE(qAbs(DataHoraServidor(&fechada).secsTo(antes)), 60);
}

TEST_P(RotinasProgramaBd, MonetaryCorrectionFromIndexTables) {
    Fresh db(GetParam());
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE MOEDA (MOD_CODIGO VARCHAR(10))");
    execSql(c, "CREATE TABLE MOVINDICES (MOD_CODIGO VARCHAR(10), MOV_DATA DATE, MOV_VLRALIQUOTA DOUBLE PRECISION)");
    execSql(c, "CREATE TABLE PARAMETRO (MOD_CODCORRECAO VARCHAR(10))");
    execSql(c, "INSERT INTO MOEDA (MOD_CODIGO) VALUES ('UFM')");
    execSql(c, "INSERT INTO MOVINDICES VALUES ('UFM', '2024-01-01', 100)");
    execSql(c, "INSERT INTO MOVINDICES VALUES ('UFM', '2024-06-01', 110)");
    execSql(c, "INSERT INTO MOVINDICES VALUES ('UFM', '2024-12-01', 121)");
    execSql(c, "INSERT INTO MOVINDICES VALUES ('IPC', '2024-01-01', 50)");

    // ValorIndice takes the last index on or before the date, that day included. Before the first
    // entry, or for an unknown currency, it gives 0.
    EXPECT_EQ(ValorIndice("UFM", QDate(2024, 7, 15), &c), 110);
    EXPECT_EQ(ValorIndice("UFM", QDate(2024, 6, 1), &c), 110);
    EXPECT_EQ(ValorIndice("UFM", QDate(2023, 12, 31), &c), 0);
    EXPECT_EQ(ValorIndice("XYZ", QDate(2024, 7, 15), &c), 0);

    // 121/100 of 1000,01 less the instalment: 210,0021 -> 210,00
    EXPECT_DOUBLE_EQ(BuscaValorCorrecao("UFM", &c, 1000.01, QDate(2024, 12, 20), QDate(2024, 3, 1)), 210.0);
    // Index fell: no negative correction.
    EXPECT_EQ(BuscaValorCorrecao("UFM", &c, 1000, QDate(2024, 3, 1), QDate(2024, 12, 20)), 0);
    // No index at or before the due date.
    EXPECT_EQ(BuscaValorCorrecao("UFM", &c, 1000, QDate(2024, 12, 20), QDate(2023, 1, 1)), 0);

    // A currency not in MOEDA takes the system's correction currency; without one: message, silent abort.
    auto p = testdb::scriptedPrompt();
    // IPC is not in MOEDA and PARAMETRO has no row, so the information message is shown and EAbort
    // is thrown.
    EXPECT_THROW(BuscaValorCorrecao("IPC", &c, 1000, QDate(2024, 12, 20), QDate(2024, 3, 1)), EAbort);
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].kind, "information");
    EXPECT_EQ(p->shown[0].text, u("Necessário informar a Moeda no menu Apoio - Parâmetros.\r\n"
                                  "Para poder fazer o cálculo do valor da Correção!"));
    execSql(c, "INSERT INTO PARAMETRO VALUES ('UFM')");
    // With UFM as the correction currency, IPC uses UFM's indexes: 100 * 121/100 - 100 = 21.
    EXPECT_DOUBLE_EQ(BuscaValorCorrecao("IPC", &c, 100, QDate(2024, 12, 20), QDate(2024, 3, 1)), 21.0);
}

INSTANTIATE_TEST_SUITE_P(Engines, RotinasProgramaBd, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

} // namespace
