/*
 * Tests the refresh of reference tables from the city hall. The first test checks the rename map
 * from the server's table and column names to local ones. The parameterised tests run once per
 * database engine. Each builds a fresh database, seeds parameters, the accountant and old
 * reference rows, and points a TAtualizaTabelas at a local ServidorTeste whose reply the test
 * scripts. After BuscaDadosPrefeitura they check the request text, the rows left behind, the
 * updated, ignored and refused table lists, the log and progress callbacks, the prompts shown and
 * the monthly error log file.
 */
#include "servidorteste.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/atualizatabelas.h"
#include "exchange/cityhallexchange.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

// Readable failures for lists of rows.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '[' << l.join(" / ").toStdString() << ']'; }
QT_END_NAMESPACE

using namespace testdb;

// Each map row joins server table, local table, server column and local column; row 0 concatenates
// to ATIVIDFISCAL + CNAE + ATF_CODIGO + CNE_CODIGO, so the server's ATIVIDFISCAL.ATF_CODIGO is
// stored as CNAE.CNE_CODIGO.
TEST(Renomeacao, TheMainWindowRowsAndExactLookups) {
    const TMapaRenomeacao m = RenomeacoesPrincipal();
    ASSERT_EQ(m.size(), 8);
    EXPECT_EQ(m[0].TabelaServidor + m[0].TabelaLocal + m[0].CampoServidor + m[0].CampoLocal,
              "ATIVIDFISCALCNAEATF_CODIGOCNE_CODIGO");
    EXPECT_EQ(m[3].TabelaLocal + "." + m[3].CampoLocal, "PLANOCTABC.CNE_CODIGO");
    EXPECT_EQ(m[7].CampoServidor + ">" + m[7].CampoLocal, "PAR_ENDERECODOWZENVO>PRT_ENDERECODOWZENVO");
    // A blank column and the column PAR_BASE both match against table PARAMETRO. Changing the case
    // of either the table or the column gives false, so the lookup compares exact text. An empty
    // column with CIDADE also gives false.
    EXPECT_TRUE(VerificaTrocaTBLeCamposZUP_QAM(m, "  ", "PARAMETRO"));
    EXPECT_TRUE(VerificaTrocaTBLeCamposZUP_QAM(m, "PAR_BASE", "PARAMETRO"));
    EXPECT_FALSE(VerificaTrocaTBLeCamposZUP_QAM(m, "PAR_BASE", "parametro"));   // exact case
    EXPECT_FALSE(VerificaTrocaTBLeCamposZUP_QAM(m, "par_base", "PARAMETRO"));
    EXPECT_FALSE(VerificaTrocaTBLeCamposZUP_QAM(m, "", "CIDADE"));
    // r is seeded with non-empty values, so the first call proves that a column with no map row
    // leaves r as it was. The second call proves that a matching column overwrites r with its map
    // row, giving CNE_ALIQUOTA as the local column.
    TEstruturaZUP_VARDO r{"a", "b", "c", "d"};
    BuscaCamposNovos(m, "NADA", "PARAMETRO", r);
    EXPECT_EQ(r.TabelaServidor, "a");
    BuscaCamposNovos(m, "ATF_ALIQUOTA", "ATIVIDFISCAL", r);
    EXPECT_EQ(r.CampoLocal, "CNE_ALIQUOTA");
}

namespace {

// Tables the fixture creates in every fresh database. USUARIOS is included so that a reply naming
// it can be shown to leave its row untouched.
const QStringList kTabelas = {"PARAMETROS", "CONTADOR", "UF", "CIDADE", "CNAE", "SITUACAOTRIB", "CODFISCALSERVICOS",
                              "PLANOCTABC", "USUARIOS"};

// Fixture parameterised by engine. SetUp seeds one consistent starting state and wires the
// refresher's callbacks into memo and progresso, so every test reads what the class reported
// without a window.
class AtualizaTabelasTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // A new database for each test, so rows written by one test never reach the next.
        db = std::make_unique<Fresh>(GetParam());
        // The program keeps a table list read before a new database got its tables.
        LiberaListaTabelas();
        // With the cached list just cleared, CNAE must read as absent here. A true result would
        // mean the check is looking at a list kept from another test's database.
        EXPECT_FALSE(TabelaCriadaBanco(&db->conn(), "CNAE"));
        testdb::criaTabelasDicionario(db->conn(), dicionarioTeste(), kTabelas, true);
        // The address and port point at the local ServidorTeste, so BuscaDadosPrefeitura reaches
        // it. BASE1 and the S flag are the old values the tests later expect to change or to stay.
        exec(QString("INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CHAVEVALIDACAO, PRT_BASE, "
                     "PRT_ENDERECODOWZENVO, PRT_OBRIGAATUALIZACAO) VALUES ('127.0.0.1', %1, 'chave', 'BASE1', 'antigo', 'S')")
                 .arg(servidor.porta()));
        // The accountant's CPF and e-mail are what the refresh request must end with. The last
        // test blanks this CPF to stop the refresh before any connection is made.
        exec("INSERT INTO CONTADOR (CTD_CODIGO, CTD_NOME, CTD_CODIGOCRC, CTD_LOGRADOURO, CTD_BAIRRO, CTD_CIDADE, CTD_UF, "
             "CTD_TELEFONE, CTD_TIPOPESSOA, CTD_CNPJCPF, CTD_EMAIL) VALUES (1, 'Ana', 'CRC1', 'Rua', 'Centro', 'Maceió', "
             "'AL', '82', 'F', '52998224725', 'ana@x.br')");
        // One old CNAE row and one old CIDADE row. A refresh that writes a table replaces them; a
        // refused table must still hold them afterwards.
        exec("INSERT INTO CNAE (CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA) VALUES ('OLD', 'Antiga', 1)");
        exec("INSERT INTO CIDADE (CID_CODIGO, CID_DESCRICAO, UF_SIGLA) VALUES (1, 'Velha', 'XX')");
        // User 1 is the only row USUARIOS may hold after a reply that carries a USUARIOS block.
        exec("INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO) "
             "VALUES (1, 'QUOLT', 'QUOLT', 'h', 'S', 1)");
        // Prompts shown during the refresh are captured into p->shown instead of being displayed.
        // Answers can be queued there before a call.
        p = testdb::scriptedPrompt();
        // Both connections of the exchange use the same test database, so the tests can read what
        // it wrote through db.
        troca.SetConexoes(&db->conn(), &db->conn());
        // Caps each wait for the server at five seconds. The cancel case raises this so that only
        // the user's cancel can end that wait.
        troca.TempoRespostaMs = 5000;
        // Built after troca is configured, with the fixture's own rename map.
        at = std::make_unique<TAtualizaTabelas>(troca, &db->conn(), mapa);
        // mid(20) drops the first 20 characters of each log line, so memo holds only the message
        // text the tests compare, such as "Fim do processo".
        at->Log = [this](const QString &l) { memo << l.mid(20); };
        // Each progress call is stored as "pos/max"; with the stock reply the first entry is "0/6"
        // and the last "6/6".
        at->Progresso = [this](int pos, int max) { progresso << QString("%1/%2").arg(pos).arg(max); };
    }
    // Clears the table list again, so the next test's fresh database is not judged by this one's
    // tables.
    void TearDown() override { LiberaListaTabelas(); }
    void exec(const QString &sql) { execSql(db->conn(), sql); }
    QStringList linhas(const QString &sql) { return testdb::linhas(db->conn(), sql); }
    // Reads this month's error log from the LOG folder. The name is LOGERROS plus the date as
    // yyyyMM, so March 2024 gives LOGERROS202403.TXT. A missing file reads as an empty string, so
    // the contains checks fail instead of crashing.
    QString logErros() {
        QFile f(AppPaths::folder("LOG") + "/LOGERROS" + QDate::currentDate().toString("yyyyMM") + ".TXT");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Declared before the server, the database and the refresher, so it is destroyed after all of
    // them.
    TempHome home;
    ServidorTeste servidor;
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    CityHallExchange troca;
    TMapaRenomeacao mapa = RenomeacoesPrincipal();
    std::unique_ptr<TAtualizaTabelas> at;
    QStringList memo, progresso;
};

// With the stock reply, every reference table is rewritten from the server's rows. PARAMETROS is
// updated in place and the run closes with the success message.
TEST_P(AtualizaTabelasTest, FixtureReplyRefreshesTheReferenceTablesAndTheParameters) {
    servidor.responde(RespostasPrefeitura::Atualizacao());
    ASSERT_TRUE(at->BuscaDadosPrefeitura());
    // The request travels in Windows-1252 and is decoded before the text is compared.
    const QString req = fromWin1252(servidor.requisicoes().value(0));
    EXPECT_TRUE(req.startsWith("<TIPOREGISTRO>\r\nATUALIZACAO_DADOS\r\n</TIPOREGISTRO>\r\n<VERSAO>\r\n"));
    EXPECT_TRUE(req.endsWith("<CNPJ_CONTADOR>\r\n52998224725\r\n</CNPJ_CONTADOR>\r\n<EMAILCONTADOR>\r\nana@x.br\r\n"
                             "</EMAILCONTADOR>\r\n"));
    // ATIVIDFISCAL lands in CNAE, ATF_* in CNE_*; "12,5" is 12.5; the apostrophe stays.
    EXPECT_EQ(linhas("SELECT CNE_CODIGO, CNE_DESCRICAO, CNE_ALIQUOTA FROM CNAE ORDER BY CNE_CODIGO"),
              QStringList({"1.05|Licenciamento de programas de computação|2.5",
                           "17.01|Assessoria ou consultoria|5", "7.02|Execução de obras d'água e esgoto|12.5"}));
    EXPECT_EQ(linhas("SELECT CID_CODIGO, CID_DESCRICAO FROM CIDADE ORDER BY CID_CODIGO"),
              QStringList({"2611606|Recife", "2704302|Maceió", "3550308|São Paulo"}));
    EXPECT_EQ(linhas("SELECT COUNT(*) FROM SITUACAOTRIB"), QStringList{"3"});
    EXPECT_EQ(linhas("SELECT COUNT(*) FROM CODFISCALSERVICOS"), QStringList{"2"});
    // Updated in place, the server's columns only.
    EXPECT_EQ(linhas("SELECT PRT_ENDERECONET, PRT_CHAVEVALIDACAO, PRT_BASE, PRT_LINKBOLETOSEFAZ, PRT_OBRIGAATUALIZACAO, "
                     "PRT_ENDERECODOWZENVO FROM PARAMETROS"),
              QStringList{"127.0.0.1|chave|BASE2|http://127.0.0.1/boleto|N|http://127.0.0.1/atualizacao"});
    // Atualizadas lists local table names in the order the refresh wrote them, with PARAMETROS
    // last.
    EXPECT_EQ(at->Atualizadas, QStringList({"CIDADE", "CNAE", "SITUACAOTRIB", "CODFISCALSERVICOS", "PARAMETROS"}));
    EXPECT_TRUE(memo.contains("Atualizado tabela CNAE"));
    EXPECT_EQ(memo.first(), "Início do processo");
    EXPECT_EQ(memo.last(), "Fim do processo");
    EXPECT_EQ(progresso.first(), "0/6");
    EXPECT_EQ(progresso.last(), "6/6");
    // Exactly two prompts: the import result, then the closing message.
    ASSERT_EQ(p->shown.size(), 2);
    EXPECT_EQ(p->shown[0].text, "Importação concluída com êxito.");
    EXPECT_EQ(p->shown[1].text, "Recebimento dos dados finalizado!");
    // The received reply is kept in Retorno.XML. Finding the accented Maceió shows it was written
    // readable as UTF-8.
    QFile retorno(AppPaths::file("Retorno.XML"));
    ASSERT_TRUE(retorno.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(retorno.readAll()).contains("Maceió"));
}

// The reply mixes three things: a USUARIOS block, a table unknown to the map, and PARAMETRO
// columns other than the mapped ones. It also includes a CIDADE row with an extra column whose
// value is SQL text.
TEST_P(AtualizaTabelasTest, TablesAndColumnsOutsideTheReferenceListsAreRefusedAndLogged) {
    servidor.responde(RespostasPrefeitura::Atualizacao(
        {"<USUARIOS>", "<ROW USU_CODIGO=\"9\" USU_NOME=\"X\" USU_LOGIN=\"X\" USU_SENHA=\"s\" USU_ATIVO=\"S\" GUS_CODIGO=\"1\"/>",
         "</USUARIOS>", "<TABELA_DESCONHECIDA>", "<ROW A=\"1\"/>", "</TABELA_DESCONHECIDA>",
         "<PARAMETRO>", "<ROW PRT_ENDERECONET=\"10.9.9.9\" PRT_CHAVEVALIDACAO=\"roubada\" PAR_BASE=\"\" PAR_OBRIGAATUALIZACAO=\"N\"/>",
         "</PARAMETRO>",
         "<CIDADE>", "<ROW CID_CODIGO=\"5\" CID_DESCRICAO=\"Nova\" UF_SIGLA=\"AL\" CID_X=\"1); DROP TABLE CNAE; --\"/>",
         "</CIDADE>"},
        4));
    ASSERT_TRUE(at->BuscaDadosPrefeitura());
    // The USUARIOS block was ignored, not merged, so user 9 never appears.
    EXPECT_EQ(linhas("SELECT USU_CODIGO FROM USUARIOS"), QStringList{"1"});
    // Address, key and base keep their old values. Only PAR_OBRIGAATUALIZACAO, mapped to
    // PRT_OBRIGAATUALIZACAO, took the server's N. The empty PAR_BASE did not blank PRT_BASE
    // either.
    EXPECT_EQ(linhas("SELECT PRT_ENDERECONET, PRT_CHAVEVALIDACAO, PRT_BASE, PRT_OBRIGAATUALIZACAO FROM PARAMETROS"),
              QStringList{"127.0.0.1|chave|BASE1|N"});
    // CIDADE was still rewritten from its good row, leaving out the refused CID_X column. CNAE
    // still holds its single old row, so the SQL text in that value was never run.
    EXPECT_EQ(linhas("SELECT CID_CODIGO FROM CIDADE"), QStringList{"5"});
    EXPECT_EQ(linhas("SELECT COUNT(*) FROM CNAE"), QStringList{"1"});
    // Ignored whole tables are listed here. Recusadas, for tables whose writes failed, stays empty
    // because no write failed.
    EXPECT_EQ(at->Ignoradas, QStringList({"USUARIOS", "TABELA_DESCONHECIDA"}));
    EXPECT_TRUE(at->Recusadas.isEmpty());
    EXPECT_EQ(p->shown.value(0).text, "Importação concluída com êxito.");
    const QString log = logErros();
    for (const char *t : {"Tabela USUARIOS recusada", "Tabela TABELA_DESCONHECIDA recusada",
                          "Coluna PRT_ENDERECONET da tabela PARAMETROS recusada",
                          "Coluna PRT_CHAVEVALIDACAO da tabela PARAMETROS recusada", "Coluna CID_X da tabela CIDADE recusada"})
        EXPECT_TRUE(log.contains(QString::fromUtf8(t))) << t;
    // The log names the refused columns but never their values.
    EXPECT_FALSE(log.contains("roubada"));
}

// A row that lacks a column, a duplicate key or a value of the wrong type:
// the table keeps what it held, and the user is told which tables were refused.
TEST_P(AtualizaTabelasTest, ATableWithAFailingRowKeepsItsRowsAndIsNamedAsRefused) {
    // An old SITUACAOTRIB row that must survive the failed refresh of that table.
    exec("INSERT INTO SITUACAOTRIB (CST_CODIGO, CST_DESCRICAO, CDT_TIPOCADASTRO, DVD_CODIGO, CST_GERADEBITO, SIT_CODIGO) "
         "VALUES (11, 'Antiga', 1, 1, 'S', 1)");
    // UF is valid. CIDADE has a row without UF_SIGLA between two valid rows. ATIVIDFISCAL repeats
    // the key 1.05. SITUACAOTRIB has a non-numeric code.
    servidor.responde(RespostasPrefeitura::Atualizacao(
        {"<UF>", "<ROW UF_SIGLA=\"AL\" UF_NOME=\"Alagoas\"/>", "<ROW UF_SIGLA=\"PE\" UF_NOME=\"Pernambuco\"/>", "</UF>",
         "<CIDADE>", "<ROW CID_CODIGO=\"5\" CID_DESCRICAO=\"Nova\" UF_SIGLA=\"AL\"/>", "<ROW CID_CODIGO=\"6\" CID_DESCRICAO=\"Curta\"/>",
         "<ROW CID_CODIGO=\"7\" CID_DESCRICAO=\"Depois\" UF_SIGLA=\"AL\"/>", "</CIDADE>",
         "<ATIVIDFISCAL>", "<ROW ATF_CODIGO=\"1.05\" ATF_DESCRICAO=\"A\" ATF_ALIQUOTA=\"2\"/>",
         "<ROW ATF_CODIGO=\"1.05\" ATF_DESCRICAO=\"Repetida\" ATF_ALIQUOTA=\"3\"/>", "</ATIVIDFISCAL>",
         "<SITUACAOTRIB>", "<ROW CST_CODIGO=\"x\" CST_DESCRICAO=\"Código não numérico\" CDT_TIPOCADASTRO=\"1\" DVD_CODIGO=\"1\" "
         "CST_GERADEBITO=\"S\" SIT_CODIGO=\"1\"/>", "</SITUACAOTRIB>"},
        4));
    ASSERT_TRUE(at->BuscaDadosPrefeitura());
    // States are reference data the refresh writes.
    EXPECT_EQ(linhas("SELECT UF_SIGLA, UF_NOME FROM UF ORDER BY UF_SIGLA"), QStringList({"AL|Alagoas", "PE|Pernambuco"}));
    // CIDADE keeps its old row even though rows 5 and 7 were valid: one failing row refuses the
    // whole table.
    EXPECT_EQ(linhas("SELECT CID_CODIGO, CID_DESCRICAO FROM CIDADE"), QStringList{"1|Velha"});
    EXPECT_EQ(linhas("SELECT CNE_CODIGO FROM CNAE"), QStringList{"OLD"});
    EXPECT_EQ(linhas("SELECT CST_CODIGO, CST_DESCRICAO FROM SITUACAOTRIB"), QStringList{"11|Antiga"});
    EXPECT_EQ(at->Atualizadas, QStringList{"UF"});
    // Refused tables are named by their local names, so the ATIVIDFISCAL block is reported as
    // CNAE.
    EXPECT_EQ(at->Recusadas, QStringList({"CIDADE", "CNAE", "SITUACAOTRIB"}));
    const QString log = logErros();
    // The incomplete row is logged with the attributes it did carry.
    EXPECT_TRUE(log.contains("Registro incompleto da tabela CIDADE não gravado: CID_CODIGO=\"6\" CID_DESCRICAO=\"Curta\""));
    for (const char *t : {"CIDADE", "CNAE", "SITUACAOTRIB"})
        EXPECT_TRUE(log.contains(QString("Tabela %1 não atualizada: seus dados anteriores foram mantidos.").arg(t))) << t;
    EXPECT_TRUE(log.contains("Valor inválido \"x\""));
    EXPECT_TRUE(memo.contains("Tabela CIDADE não atualizada: seus dados anteriores foram mantidos."));
    // A warning that names the refused tables, followed by the usual closing message.
    ASSERT_EQ(p->shown.size(), 2);
    EXPECT_EQ(p->shown[0].kind, "warning");
    EXPECT_EQ(p->shown[0].text, "Importação concluída, mas as tabelas abaixo foram recusadas e mantiveram seus dados "
                                "anteriores:\r\nCIDADE, CNAE, SITUACAOTRIB\r\nOs motivos estão no log da atualização.");
    EXPECT_EQ(p->shown[1].text, "Recebimento dos dados finalizado!");
    // No transaction is left open after tables were refused.
    EXPECT_FALSE(db->conn().InTransaction());
}

// Four stopping points are each checked to leave CNAE as it was: a bad accountant, a closed port,
// a truncated reply and a cancel. A final run then succeeds.
TEST_P(AtualizaTabelasTest, NoAccountantNoServerOrABrokenReplyChangeNothing) {
    const QStringList antes = linhas("SELECT CNE_CODIGO FROM CNAE");
    // A blank accountant CPF stops the refresh before any connection, as the zero connection count
    // shows.
    exec("UPDATE CONTADOR SET CTD_CNPJCPF = ' '");
    EXPECT_FALSE(at->BuscaDadosPrefeitura());
    EXPECT_EQ(p->last(), "As informações do contador não foram preenchidas corretamente.\rPara prosseguir com a "
                         "atualização é necessário corrigir essas informações.");
    EXPECT_EQ(servidor.conexoes(), 0);
    exec("UPDATE CONTADOR SET CTD_CNPJCPF = '52998224725'");

    // A port with no listener: one error prompt, and the log still closes with "Fim do processo".
    exec(QString("UPDATE PARAMETROS SET PRT_PORTA = %1").arg(ServidorTeste::portaFechada()));
    p->clear();
    EXPECT_FALSE(at->BuscaDadosPrefeitura());
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].kind, "error");
    EXPECT_TRUE(p->last().startsWith("Problemas ao conectar e/ou parâmetros não preenchidos!\r\n")) << p->last().toStdString();
    EXPECT_EQ(memo.last(), "Fim do processo");

    exec(QString("UPDATE PARAMETROS SET PRT_PORTA = %1").arg(servidor.porta()));
    // The reply declares one table but ends inside its first row. The read error is shown before
    // the closing message, and nothing is written.
    servidor.responde("<QTDTABELAS>\r\n1\r\n<CNAE>\r\n<ROW CNE_CODIGO=\"1\"\r\n");   // cut short
    p->clear();
    EXPECT_FALSE(at->BuscaDadosPrefeitura());
    ASSERT_EQ(p->shown.size(), 2);
    EXPECT_TRUE(p->shown[0].text.startsWith("Erro ao ler o arquivo recebido!\r\n")) << p->shown[0].text.toStdString();
    EXPECT_EQ(p->shown[1].text, "Recebimento dos dados finalizado!");
    EXPECT_EQ(linhas("SELECT CNE_CODIGO FROM CNAE"), antes);

    // A server that takes the request and never answers: the user's cancel
    // ends the wait; it is no error and nothing is written.
    servidor.roteiro({{ServidorTeste::Acao::Silencio, {}}});
    // Sixty seconds, so that the 200 ms cancel and not the timeout is what ends the wait.
    troca.TempoRespostaMs = 60000;
    p->clear();
    // The lambda runs from the event loop, so it can only fire if the wait inside
    // BuscaDadosPrefeitura keeps processing events.
    QTimer::singleShot(200, [this] { at->Cancela(); });
    EXPECT_FALSE(at->BuscaDadosPrefeitura());
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].kind, "information");
    EXPECT_EQ(p->shown[0].text, "Atualização cancelada pelo usuário: nenhuma tabela foi alterada.");
    EXPECT_EQ(linhas("SELECT CNE_CODIGO FROM CNAE"), antes);
    // After the call the exchange no longer points at the refresher's cancel flag.
    EXPECT_EQ(troca.Cancelamento, nullptr);
    // The next refresh is not cancelled by the last one's flag.
    servidor.responde(RespostasPrefeitura::Atualizacao());
    p->clear();
    EXPECT_TRUE(at->BuscaDadosPrefeitura());
    EXPECT_EQ(p->shown.value(0).text, "Importação concluída com êxito.");
}

// One instance per engine, named by engineName so that each failure shows which engine it ran on.
INSTANTIATE_TEST_SUITE_P(Engines, AtualizaTabelasTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

} // namespace
