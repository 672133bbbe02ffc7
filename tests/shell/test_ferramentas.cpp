/*
 * Exercises shell tools against each test database engine. TParametrosBD saves only the parameter
 * columns changed since a read and refuses a conflicting change, while ValidaParametros checks the
 * address and port. ExecutaScript runs a list of lines with a commit interval, and PodeExecutarSQL
 * decides who may run it. Tests without a database cover the script access code kept in settings,
 * GravaLogArquivo and the TLogGerais display hook, and the folder cleanup done by
 * DiretorioEscolhido.
 */
#include "shellfixture.h"
#include "foundation/support/settings.h"
#include "shell/diretoriosalvar.h"
#include "shell/executasql.h"
#include "shell/loggerais.h"
#include "shell/parametros.h"
#include <QFile>
#include <QTemporaryDir>

using namespace shelltest;

namespace {
class Parametros : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        // PARAMETROS starts with no row, which the first save below relies on to insert.
        preparaCadastro({"PARAMETROS", "USUARIOS", "GRUPOUSUARIO", "PRIVILEGGRUPO"});
    }
};

TPRT_DADOS exemplo() {
    TPRT_DADOS d;
    d.PRT_ENDERECONET = "declara.prefeitura.test";
    d.PRT_PORTA = 7070;
    d.PRT_CLIENTESDIVERSO = "99999999999999";
    // Padding, quotes, a semicolon and a comment marker: the save must trim the value, store the
    // rest as typed and keep it out of the SQL trace.
    d.PRT_CHAVEVALIDACAO = "  k'ey\"; --  ";
    d.PRT_LINKBOLETOSEFAZ = "https://sefaz.test/boleto";
    d.PRT_BASE = "01";
    return d;
}
} // namespace

// Two users change the parameters at once: each writes only what he changed,
// so different columns are both kept; the same column goes to the first, and
// the second is refused with nothing written.
TEST_P(Parametros, TwoUsersKeepTheirOwnChangesAndTheSecondOfTheSameColumnIsRefused) {
    TParametrosBD a;
    ASSERT_TRUE(a.Gravar(exemplo()));
    // A second connection to the same database plays the second user.
    auto outra = amb->outra();
    TParametrosBD b(outra.get());
    for (bool mesmaColuna : {false, true}) {
        SCOPED_TRACE(mesmaColuna);
        // Both reads are taken fresh each round, so the second round starts from what the first
        // left, including the address b changed.
        const TPRT_DADOS lidoA = *a.Consultar(), lidoB = *b.Consultar();
        TPRT_DADOS da = lidoA, db = lidoB;
        da.PRT_PORTA = lidoA.PRT_PORTA + 1;
        if (mesmaColuna) db.PRT_PORTA = lidoB.PRT_PORTA + 2;
        else db.PRT_ENDERECONET = lidoB.PRT_ENDERECONET + ".b";
        EXPECT_TRUE(a.Gravar(da, &lidoA));
        // Because b passes the port it read earlier, a change to a different column is saved
        // beside a's port, while a change to the same column is refused and writes nothing.
        EXPECT_EQ(b.Gravar(db, &lidoB), !mesmaColuna);
        const TPRT_DADOS agora = *a.Consultar();
        EXPECT_EQ(agora.PRT_PORTA, da.PRT_PORTA);
        EXPECT_EQ(agora.PRT_ENDERECONET, mesmaColuna ? lidoA.PRT_ENDERECONET : db.PRT_ENDERECONET);
    }
    EXPECT_EQ(v("SELECT COUNT(*) FROM PARAMETROS").toInt(), 1);
}

TEST_P(Parametros, SavesTheEditedColumnsBoundKeepsTheServerOnesAndNeverTracesTheKey) {
    TParametrosBD bd;
    EXPECT_FALSE(bd.Consultar().has_value());

    QTemporaryDir dir;
    SqlTrace::setFile(dir.filePath("logsql.txt"));
    SqlTrace::setActive(true);
    TPRT_DADOS d = exemplo();
    d.PRT_ENDERECODOWZENVO = "https://download.test/novo";
    bd.Gravar(d);   // no row yet: inserted
    // A column set outside the window, which the later save must leave as it is.
    exec(amb->db(), "UPDATE PARAMETROS SET PRT_LINKMANUAL = 'https://manual.test'");

    d.PRT_PORTA = 8080;
    // The update does not write this column, so the value stored by the insert is read back.
    d.PRT_ENDERECODOWZENVO = "outro";   // not the window's to change
    bd.Gravar(d);
    SqlTrace::setActive(false);

    EXPECT_EQ(v("SELECT COUNT(*) FROM PARAMETROS").toInt(), 1);
    const auto lido = bd.Consultar();
    ASSERT_TRUE(lido.has_value());
    EXPECT_EQ(lido->PRT_PORTA, 8080);
    // Surrounding blanks are dropped from the key, while quotes, the semicolon and the dashes are
    // kept.
    EXPECT_EQ(lido->PRT_CHAVEVALIDACAO, "k'ey\"; --");   // trimmed, quotes stored as typed
    EXPECT_EQ(lido->PRT_ENDERECODOWZENVO, "https://download.test/novo");
    EXPECT_EQ(lido->PRT_LINKMANUAL, "https://manual.test");
    EXPECT_EQ(lido->PRT_BASE, "01");

    QFile t(SqlTrace::file());
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    const QByteArray trace = t.readAll();
    EXPECT_TRUE(trace.contains("PARAMETROS"));
    // The statement reaches the trace, but no part of the key's value does.
    EXPECT_FALSE(trace.contains("k'ey"));
}

INSTANTIATE_TEST_SUITE_P(Bancos, Parametros, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

TEST(ParametrosValidacao, AddressRequiredAndPortFrom1To65535) {
    // The port is trimmed before the check, so " 7070 " passes; 0, 65536, a sign, trailing letters
    // and empty text all fail with one message, and a blank address has its own.
    const struct { const char *endereco, *porta, *erro; } casos[] = {
        {"host.test", "1", ""},
        {"host.test", "65535", ""},
        {"host.test", " 7070 ", ""},
        {"host.test", "0", "Porta inválida: informe um número de 1 a 65535."},
        {"host.test", "65536", "Porta inválida: informe um número de 1 a 65535."},
        {"host.test", "-1", "Porta inválida: informe um número de 1 a 65535."},
        {"host.test", "80a", "Porta inválida: informe um número de 1 a 65535."},
        {"host.test", "", "Porta inválida: informe um número de 1 a 65535."},
        {"  ", "7070", "Obrigatório o preenchimento do campo: Endereço"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(c.endereco) + "/" + c.porta);
        EXPECT_EQ(ValidaParametros(QString::fromUtf8(c.endereco), QString::fromUtf8(c.porta)), QString::fromUtf8(c.erro));
    }
    // An address of 81 characters is refused as too long.
    EXPECT_EQ(ValidaParametros(QString(81, 'a'), "7070"), MsgParametros::EnderecoLongo);
}

namespace {
// N is a primary key, so inserting an existing value makes a line fail.
class Script : public TesteBanco {
protected:
    void SetUp() override {
        TesteBanco::SetUp();
        exec(amb->db(), "CREATE TABLE T (N INTEGER NOT NULL PRIMARY KEY)");
    }
    QList<int> linhas() {
        QList<int> r;
        TQuery q(&amb->db());
        q.SetText("SELECT N FROM T ORDER BY N");
        for (q.Open(); !q.Eof(); q.Next()) r << q.AsInteger("N");
        return r;
    }
};
} // namespace

// The fourth line fails (duplicate key): what the commit interval committed stays.
TEST_P(Script, CommitIntervalDecidesWhatSurvivesAFailingLine) {
    const QStringList script = {"INSERT INTO T (N) VALUES (1)", "INSERT INTO T (N) VALUES (2)", "",
                                "INSERT INTO T (N) VALUES (1)", "INSERT INTO T (N) VALUES (5)"};
    const struct { int intervalo; QList<int> ficam; } casos[] = {{1, {1, 2}}, {2, {1, 2}}, {3, {1}}, {1000, {1}}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.intervalo);
        exec(amb->db(), "DELETE FROM T");
        const TResultadoScript r = ExecutaScript(amb->db(), script, c.intervalo);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.LinhaErro, 4);
        EXPECT_TRUE(r.Mensagem.startsWith("Erro ao executar script para o banco de dados\r\nErro linha: 4")) << r.Mensagem.toStdString();
        EXPECT_EQ(linhas(), c.ficam);
        // The failure leaves no transaction open.
        EXPECT_FALSE(amb->db().InTransaction());
    }
}

TEST_P(Script, SkipsCommentLinesAndGivesTheFirstParameterZero) {
    // A line holding a comment is skipped whole, even after a statement, so 7 is never inserted;
    // blank lines are skipped too.
    const QStringList script = {"INSERT INTO T (N) VALUES (7) /* even after a statement */",
                                "/* comment */", "   ", "INSERT INTO T (N) VALUES (:QUALQUER)",
                                "INSERT INTO T (N) VALUES (3)"};
    const TResultadoScript r = ExecutaScript(amb->db(), script, 1000);
    EXPECT_TRUE(r.Ok) << r.Mensagem.toStdString();
    EXPECT_EQ(r.Mensagem, "Script finalizado com sucesso");
    // The named parameter is given 0, and the plain insert gives 3.
    EXPECT_EQ(linhas(), (QList<int>{0, 3}));
}

INSTANTIATE_TEST_SUITE_P(Bancos, Script, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

namespace {
class DireitoScript : public TesteAcesso {};
} // namespace

TEST_P(DireitoScript, OnlyAdministratorsAndGroupsWithAnActiveRowMayRunScripts) {
    // User 1 is in group 0, user 2 in a group with an active row, user 3 in a group whose row is
    // inactive and user 4 in a group never registered; user 9 does not exist.
    for (const char *s : {"INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (2, 'Dois')",
                          "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (3, 'Tres')",
                          "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (1, 'A', 'x', 'S', 0)",
                          "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (2, 'B', 'x', 'S', 2)",
                          "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (3, 'C', 'x', 'S', 3)",
                          "INSERT INTO USUARIOS (USU_CODIGO, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) VALUES (4, 'D', 'x', 'S', 4)",
                          "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_NOMEACTION, PGU_ATIVO, PGU_INCLUSAO, "
                          "PGU_ALTERACAO, PGU_EXCLUSAO) VALUES (2, 1, 'acExecutaSql', 'S', 'S', 'S', 'S')",
                          "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_NOMEACTION, PGU_ATIVO, PGU_INCLUSAO, "
                          "PGU_ALTERACAO, PGU_EXCLUSAO) VALUES (3, 1, 'acExecutaSql', 'N', 'S', 'S', 'S')"})
        exec(amb->db(), s);
    const struct { int usuario; bool pode; } casos[] = {{1, true}, {2, true}, {3, false}, {4, false}, {9, false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.usuario);
        EXPECT_EQ(PodeExecutarSQL(c.usuario), c.pode);
    }
}

INSTANTIATE_TEST_SUITE_P(Bancos, DireitoScript, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

TEST(ScriptSenha, TheAccessCodeIsASettingWithTheOldCodeAsDefault) {
    // Points the settings at empty temporary folders, so the first read finds nothing saved and
    // returns the built-in default, which the saved value then replaces.
    testdb::TempHome home;
    QTemporaryDir cfg;
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", cfg.path().toUtf8());
    EXPECT_EQ(SenhaExecutaSQL(), "pvk7364#");
    TRegistroWin().GravaRegistro("EXECUTASQL", "SENHA", "outra#1");
    EXPECT_EQ(SenhaExecutaSQL(), "outra#1");
    qputenv("XDG_CONFIG_HOME", antes);
}

TEST(LogGerais, SavesItsLinesAndAFailedSaveSaysSoAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString arq = dir.filePath("log.txt");
    // Each line is written as UTF-8 followed by a newline; an empty return means the save worked.
    EXPECT_EQ(GravaLogArquivo(arq, {"linha 1", "ação 2"}), QString());
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "linha 1\nação 2\n");
    f.close();

    // A missing folder makes the save fail, and the message starts with FalhaGravar followed by
    // the path.
    const QString erro = GravaLogArquivo(dir.filePath("nao/existe/log.txt"), {"x"});
    EXPECT_TRUE(erro.startsWith(MsgLogGerais::FalhaGravar + dir.filePath("nao/existe/log.txt"))) << erro.toStdString();

    // The collector shows through whatever window is installed, with its caption.
    QString mostrado;
    // The display is a static hook that receives the whole collector; it is cleared afterwards so
    // no later call reaches this lambda and its local string.
    TLogGerais::SetMostrador([&](const TLogGerais &l) { mostrado = l.Caption + ":" + l.Linhas.join('|'); });
    TLogGerais log;
    log.Caption = "Envio";
    log.Linhas << "a" << "b";
    log.MostraLog();
    TLogGerais::SetMostrador(nullptr);
    EXPECT_EQ(mostrado, "Envio:a|b");
}

TEST(DiretorioSalvar, TheChosenFolderHasNoTrailingSeparatorButTheRootStays) {
    // Surrounding blanks and any number of trailing separators are dropped, but a lone root
    // separator is kept.
    const struct { const char *pasta, *resultado; } casos[] = {
        {"/home/ana/declaracoes", "/home/ana/declaracoes"},
        {"/home/ana/declaracoes/", "/home/ana/declaracoes"},
        {" /mnt/pendrive// ", "/mnt/pendrive"},
        {"/", "/"},
    };
    for (const auto &c : casos) EXPECT_EQ(DiretorioEscolhido(QString::fromUtf8(c.pasta)), QString::fromUtf8(c.resultado));
}
