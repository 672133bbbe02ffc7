/*
 * Tests the report dictionary code against a real database, once for each engine. The code under
 * test rebuilds the report tables from a TDicionarioClass, hands out folder and item ids, and
 * imports templates. The tests also cover the designer query: where its columns come from, the
 * order of its joins, removing links and tables, and refusing tables that have no join. SetUp
 * gives each test a fresh database holding the report tables, plus a two-table dictionary whose
 * foreign key spans two fields. Each test calls the code on db->conn() and reads the rows back as
 * '|'-joined strings. The last, plain test needs no database.
 */
#include "testdb.h"
#include "reports/armazemrel.h"
#include "reports/dicionariorel.h"
#include "reports/projetorel.h"
#include "reports/motor/definicao.h"
#include "reports/motor/definicaoxml.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace testdb;

// Lets gtest print QString values as quoted text when an EXPECT_EQ on them fails.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class DicionarioRelTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // A new database for every test, so rows written by one test never reach the next.
        db = std::make_unique<Fresh>(GetParam());
        // Creates the six tables the report code reads and writes, as described by base.
        criaTabelasDicionario(db->conn(), base,
                              {"GRELTABELA", "GRELCAMPO", "GRELRELACIONAMENTO", "GRELITEM", "GRELPASTA", "INTREF"});
        // A small dictionary: a parent keyed by two fields and a child pointing at it.
        dic.SetNomeTabela("PAI", "Tabela pai");
        // PAI_A and PAI_B together form PAI's primary key, which the foreign key below references.
        dic.AdicionaCampos("PAI", "PAI_A", tc_Integer, 0, "A", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("PAI", "PAI_B", tc_Char, 2, "B", tc_Primary, 0, {}, true);
        dic.SetNomeTabela("Filha", "Tabela filha");
        // The 70-character alias checks truncation: the rebuild test expects 60 characters of it
        // in GRELCAMPO.
        dic.AdicionaCampos("Filha", "FIL_NOME", tc_Varchar, 40, QString(70, u'x'), tc_Dados, 0, {}, false);
        dic.AdicionaCampos("Filha", "FIL_OBS", tc_Memo, 80, "Obs", tc_Dados, 0, {}, false);
        dic.AdicionaCampos("Filha", "FIL_A", tc_Integer, 0, "", tc_Dados, 0, {}, false);
        dic.AdicionaCampos("Filha", "FIL_B", tc_Char, 2, "", tc_Dados, 0, {}, false);
        // A two-field key: the rebuild writes one GRELRELACIONAMENTO row per field pair, with the
        // child's name upper-cased as FILHA.
        dic.AdicionaForeignFK("Filha", "PAI", {"FIL_A", "FIL_B"}, {"PAI_A", "PAI_B"});
    }
    // Each row of the result comes back as its fields joined with '|', the shape all expected
    // values below use.
    QStringList linhas(const QString &sql) { return testdb::linhas(db->conn(), sql); }
    // Module 6 is the default because the rebuild and import write their rows as module 6.
    void insereItem(int pasta, int item, int modulo = 6) {
        execSql(db->conn(), QStringLiteral("INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID) VALUES (%1, %2, %3)")
                                .arg(modulo).arg(pasta).arg(item));
    }
    std::unique_ptr<Fresh> db;
    TDicionarioBase base;
    TDicionarioClass dic;
};

} // namespace

TEST_P(DicionarioRelTest, RebuildWritesTablesFieldsAndOneRelationRowPerPair) {
    // VELHA belongs to module 6 and must be replaced; OUTRO belongs to module 7 and must survive
    // the rebuild.
    execSql(db->conn(), "INSERT INTO GRELTABELA (MOD_CODIGO, NOMETABELA, NOMEALIAS) VALUES (6, 'VELHA', 'x')");
    execSql(db->conn(), "INSERT INTO GRELTABELA (MOD_CODIGO, NOMETABELA, NOMEALIAS) VALUES (7, 'OUTRO', 'y')");
    insereItem(-1, 1);      // the module's recycle bin goes
    insereItem(-1, 2, 7);   // another module's stays
    // An item of module 6 in a real folder (3) stays; only the recycle bin, folder -1, is emptied.
    insereItem(3, 4);
    ASSERT_TRUE(AtualizaDicionarioRelatorio(dic, &db->conn()));

    EXPECT_EQ(linhas("SELECT MOD_CODIGO, NOMETABELA, NOMEALIAS FROM GRELTABELA ORDER BY MOD_CODIGO, NOMETABELA"),
              QStringList({"6|Filha|Tabela filha", "6|PAI|Tabela pai", "7|OUTRO|y"}));
    const QStringList campos = linhas(
        "SELECT NOMETABELA, NOMECAMPO, ALIASCAMPO, TIPODADOS, SELECIONAVEL, PROCURAVEL, ORDENAVEL, AUTOPROCURA, MANDATORIO "
        "FROM GRELCAMPO WHERE MOD_CODIGO = 6 ORDER BY NOMETABELA, NOMECAMPO");
    // Types map as tc_Integer to dtInteger, tc_Char to dtChar, tc_Varchar to dtString and tc_Memo
    // to dtMemo. Every flag is T, and an empty alias stays empty.
    EXPECT_EQ(campos, QStringList({"Filha|FIL_A||dtInteger|T|T|T|T|T", "Filha|FIL_B||dtChar|T|T|T|T|T",
                                   "Filha|FIL_NOME|" + QString(60, u'x') + "|dtString|T|T|T|T|T",
                                   "Filha|FIL_OBS|Obs|dtMemo|T|T|T|T|T", "PAI|PAI_A|A|dtInteger|T|T|T|T|T",
                                   "PAI|PAI_B|B|dtChar|T|T|T|T|T"}));
    EXPECT_EQ(linhas("SELECT NOMETABELA1, NOMETABELA2, NOMECAMPO1, NOMECAMPO2, TIPORELACIONAMENTO, OPERADORES "
                     "FROM GRELRELACIONAMENTO ORDER BY NOMECAMPO1"),
              QStringList({"FILHA|PAI|FIL_A|PAI_A|dajtInner|=", "FILHA|PAI|FIL_B|PAI_B|dajtInner|="}));
    EXPECT_EQ(linhas("SELECT MOD_CODIGO, GRP_PASTAID, GRI_ITEMID FROM GRELITEM ORDER BY GRI_ITEMID"),
              QStringList({"7|-1|2", "6|3|4"}));

    // A second rebuild gives the same rows, not twice as many.
    ASSERT_TRUE(AtualizaDicionarioRelatorio(dic, &db->conn()));
    // Six fields in all, not twelve: the rebuild replaces module 6's rows instead of appending to
    // them.
    EXPECT_EQ(linhas("SELECT COUNT(*) FROM GRELCAMPO").first(), "6");
}

TEST_P(DicionarioRelTest, FailedRebuildKeepsPreviousRowsAndSaysSo) {
    ASSERT_TRUE(AtualizaDicionarioRelatorio(dic, &db->conn()));
    // The copy has a seventh field, so a second rebuild that committed would leave seven GRELCAMPO
    // rows.
    TDicionarioClass longo = dic;
    longo.AdicionaCampos("PAI", "PAI_C", tc_Integer, 0, "", tc_Dados, 0, {}, false);
    // Without the relation table the rebuild cannot finish.
    execSql(db->conn(), "DROP TABLE GRELRELACIONAMENTO");
    // The scripted prompt records messages instead of showing them, so the test can check the one
    // error shown.
    auto p = scriptedPrompt();
    EXPECT_FALSE(AtualizaDicionarioRelatorio(longo, &db->conn()));
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->shown[0].kind, "error");
    EXPECT_TRUE(p->shown[0].text.startsWith("Erro ao atualizar tabela de geracão de relatórios\r\n"));
    // Still six, so the field rows the failed rebuild wrote were undone along with the rest.
    EXPECT_EQ(linhas("SELECT COUNT(*) FROM GRELCAMPO").first(), "6");
}

TEST_P(DicionarioRelTest, IdsAreUniqueOverTheTableAndTemplateImportStoresTheBytes) {
    // With GRELITEM empty the first folder id is 1.
    EXPECT_EQ(ProximoIdPasta(base, &db->conn()), 1);
    // Item 9 belongs to module 7, yet the import below gets 10: ids run over the whole table.
    insereItem(1, 9, 7);   // any module counts
    const QByteArray modelo = "<relatorio versao=\"1\">Olá</relatorio>";
    // Only the last extension goes: "notas.do.mes.rtm" gives "notas.do.mes".
    const int id = ImportaRelatorio(modelo, 1, RetiraExtensao("notas.do.mes.rtm"), base, &db->conn());
    EXPECT_EQ(id, 10);
    // The size is the template's byte count, in which "á" takes two bytes as UTF-8.
    EXPECT_EQ(linhas("SELECT GRI_DESCRICAO, GRI_TIPOITEM, GRI_ATIVO, GRI_TAMANHO, MOD_CODIGO FROM GRELITEM WHERE GRI_ITEMID = 10"),
              QStringList({"notas.do.mes|1|S|" + QString::number(modelo.size()) + "|6"}));
    EXPECT_EQ(linhas("SELECT GRI_TEMPLATE FROM GRELITEM WHERE GRI_ITEMID = 10").first(), QString::fromUtf8(modelo));
    // A name with no dot gives an empty string.
    EXPECT_EQ(RetiraExtensao("semponto"), QString());
    EXPECT_EQ(ProximoIdItem(base, &db->conn()), 11);
}

TEST_P(DicionarioRelTest, ImportNeverCommitsTheCallersTransaction) {
    insereItem(1, 1);
    {
        TTransacao t(db->conn());
        insereItem(1, 2);
        // On the same connection the import sees the uncommitted item 2, so it gets 3.
        EXPECT_EQ(ImportaRelatorio("x", 1, "n", base, &db->conn()), 3);
        // The rollback must take both item 2 and the imported item 3, which it can only do if the
        // import left the transaction open.
        t.Rollback();
    }
    EXPECT_EQ(linhas("SELECT GRI_ITEMID FROM GRELITEM"), QStringList({"1"}));
}

TEST_P(DicionarioRelTest, ConcurrentCreationGivesDistinctIds) {
    // A second connection to the same database, so the ids are drawn by two sessions.
    auto outra = db->another();
    std::set<int> ids;
    for (int i = 0; i < 5; ++i) {
        ids.insert(ImportaRelatorio("a", 1, "a", base, &db->conn()));
        ids.insert(ImportaRelatorio("b", 2, "b", base, outra.get()));
    }
    // Ten inserts and ten distinct ids: no id was handed to both connections.
    EXPECT_EQ(ids.size(), 10u);
}

// An element's column list: the fixed view named (every fixed view when none
// has the name), else the ticked fields, else every field of the tables;
// each column once, whatever its case.
TEST_P(DicionarioRelTest, TheDesignersColumnsComeFromTheFixedViewsTheTickedFieldsOrTheTables) {
    // The designer reads its fields from GRELCAMPO, so the dictionary rows must exist first.
    ASSERT_TRUE(AtualizaDicionarioRelatorio(dic, &db->conn()));
    TConsultaDesenho consulta;
    consulta.Tabelas = {"PAI", "Filha"};
    // With no ticked fields and no fixed views, every field of each table is listed, in table
    // order and then dictionary order.
    EXPECT_EQ(ColunasDados(consulta, {}, {}, &db->conn()),
              QStringList({"PAI_A", "PAI_B", "FIL_NOME", "FIL_OBS", "FIL_A", "FIL_B"}));
    // "fil_nome" repeats FIL_NOME in another case and is dropped; the first spelling wins.
    consulta.Campos = {{"Filha", "FIL_NOME"}, {"PAI", "PAI_A"}, {"Filha", "fil_nome"}};
    EXPECT_EQ(ColunasDados(consulta, {}, {}, &db->conn()), QStringList({"FIL_NOME", "PAI_A"}));

    auto fixa = [](const QString &nome, const QStringList &campos) {
        TVisaoFixa v;
        v.Dados.Nome = nome;
        for (const QString &c : campos) v.Campos.append({c, c.toLower()});
        return v;
    };
    const QList<TVisaoFixa> fixas = {fixa("Boleto", {"VALOR", "VENCTO"}), fixa("Itens", {"vencto", "ITEM"})};
    // The view name matches regardless of case ("itens" and "Itens"), and its columns keep their
    // own spelling.
    EXPECT_EQ(ColunasDados(consulta, fixas, "itens", &db->conn()), QStringList({"vencto", "ITEM"}));
    // No view has the name, so all views' columns are listed; "vencto" is dropped as a repeat of
    // VENCTO.
    EXPECT_EQ(ColunasDados(consulta, fixas, "Outra", &db->conn()), QStringList({"VALOR", "VENCTO", "ITEM"}));
    EXPECT_EQ(ColunasDados(consulta, fixas, {}, &db->conn()), QStringList({"VALOR", "VENCTO", "ITEM"}));
}

// The notes and their taxpayers: removing the link takes the taxpayers out of
// the query with what it read of them; what is stored and read back runs
// with one row per note, never one per note and taxpayer. A query left with
// a table without a join is refused, not run as a cross join.
TEST_P(DicionarioRelTest, RemovingALinkRemovesTheTableItBroughtAndNoQueryMultipliesRows) {
    TDicionarioClass notas;
    notas.SetNomeTabela("CADASTRO", "Cadastro Único");
    notas.AdicionaCampos("CADASTRO", "CAD_CNPJCPF", tc_Varchar, 14, "CNPJ/CPF", tc_Primary, 0, {}, true);
    notas.AdicionaCampos("CADASTRO", "CAD_RAZSOCIAL", tc_Varchar, 60, "Razão social", tc_Dados, 0, {}, false);
    notas.SetNomeTabela("NFEMITIDA", "NF Emitida");
    notas.AdicionaCampos("NFEMITIDA", "CAD_CNPJCPF", tc_Varchar, 14, "CNPJ/CPF", tc_Primary, 0, {}, true);
    notas.AdicionaCampos("NFEMITIDA", "NFE_NUMERONF", tc_Integer, 0, "Número", tc_Primary, 0, {}, true);
    notas.AdicionaForeignFK("NFEMITIDA", "CADASTRO", {"CAD_CNPJCPF"}, {"CAD_CNPJCPF"});
    ASSERT_TRUE(AtualizaDicionarioRelatorio(notas, &db->conn()));
    // Real tables, so the built SQL can run and its rows can be counted.
    execSql(db->conn(), "CREATE TABLE CADASTRO (CAD_CNPJCPF VARCHAR(14), CAD_RAZSOCIAL VARCHAR(60))");
    execSql(db->conn(), "CREATE TABLE NFEMITIDA (CAD_CNPJCPF VARCHAR(14), NFE_NUMERONF INTEGER)");
    // BETA has no notes, so an inner join leaves it out.
    for (const char *c : {"('11222333000181', 'ACME')", "('52998224725', 'FULANO')", "('11444777000161', 'BETA')"})
        execSql(db->conn(), QStringLiteral("INSERT INTO CADASTRO VALUES ") + c);
    for (const char *n : {"('11222333000181', 1)", "('11222333000181', 2)", "('52998224725', 3)"})
        execSql(db->conn(), QStringLiteral("INSERT INTO NFEMITIDA VALUES ") + n);

    TConsultaDesenho c;
    c.Tabelas = {"NFEMITIDA"};
    // The single proposed join links the existing NFEMITIDA to CADASTRO through CAD_CNPJCPF, as
    // the dictionary's foreign key says.
    c.Juncoes = PropoeJuncoes(c, "CADASTRO", {}, &db->conn());
    ASSERT_EQ(c.Juncoes.size(), 1);
    c.Tabelas << "CADASTRO";
    // A field, an order entry and a criterion read CADASTRO, so removing the link must take them
    // out as well.
    c.Campos = {{"NFEMITIDA", "NFE_NUMERONF"}, {"CADASTRO", "CAD_RAZSOCIAL"}};
    c.Ordem = {{"CADASTRO", "CAD_RAZSOCIAL"}, {"NFEMITIDA", "NFE_NUMERONF"}};
    TCriterioRel criterio;
    criterio.TabelaAlias = "CADASTRO";
    criterio.Campo = "CAD_RAZSOCIAL";
    c.Criterios = {criterio};
    // Ordered by name and then note number; each note appears once and BETA not at all.
    EXPECT_EQ(linhas(c.Sql()), QStringList({"1|ACME", "2|ACME", "3|FULANO"}));

    // SoltasSemJuncao only reports what removing join 0 would leave unreached; the next line
    // actually removes it.
    EXPECT_EQ(c.SoltasSemJuncao(0), QStringList{"CADASTRO"});
    EXPECT_EQ(c.RemoveJuncao(0), QStringList{"CADASTRO"});
    EXPECT_EQ(c.Tabelas, QStringList{"NFEMITIDA"});
    EXPECT_TRUE(c.Juncoes.isEmpty());
    EXPECT_TRUE(c.Criterios.isEmpty());
    ASSERT_EQ(c.Campos.size(), 1);
    ASSERT_EQ(c.Ordem.size(), 1);
    EXPECT_EQ(c.Ordem[0].Tabela, "NFEMITIDA");

    // Stored and read back as the designer and the report's run read it.
    TRelatorio rel;
    // Writes the design into rel and returns the XML that LeConsultas and DefinicaoDeXML read
    // back.
    const QByteArray xml = ModeloDesenho(rel, c, {});
    const QList<TConsultaDesenho> lidas = LeConsultas(xml);
    ASSERT_EQ(lidas.size(), 1);
    EXPECT_EQ(lidas[0].Tabelas, QStringList{"NFEMITIDA"});
    const std::unique_ptr<TRelatorio> lido = DefinicaoDeXML(xml);
    ASSERT_EQ(lido->Visoes.size(), 1);
    EXPECT_FALSE(lido->Visoes[0].SQL.contains("JOIN"));
    // Three rows, one per note, as NFEMITIDA alone gives.
    EXPECT_EQ(linhas(lido->Visoes[0].SQL).size(), 3);

    // A table without a join (an older design) is refused where the query is
    // built or saved; a comparison of designs still reads it.
    TConsultaDesenho solta = lidas[0];
    // CADASTRO is added without a join, as an older design could hold it.
    solta.Tabelas << "CADASTRO";
    solta.Campos << TCampoConsulta{"CADASTRO", "CAD_RAZSOCIAL"};
    EXPECT_EQ(solta.SemLigacao(), QStringList{"CADASTRO"});
    // Both building the SQL and saving the design must throw the same message naming the loose
    // table.
    for (const std::function<void()> &f : std::initializer_list<std::function<void()>>{
             [&] { solta.Sql(); }, [&] { ModeloDesenho(rel, solta, {}); }}) {
        try {
            f();
            ADD_FAILURE() << "consulta sem junção aceita";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), MsgTabelaSemLigacao({"CADASTRO"}));
        }
    }
    // Passing false skips the check, and after this call rel holds no views.
    EXPECT_NO_THROW(ModeloDesenho(rel, solta, {}, false));
    EXPECT_TRUE(rel.Visoes.isEmpty());
    // Removing the loose table mends it.
    EXPECT_EQ(solta.RemoveTabela("CADASTRO"), QStringList{"CADASTRO"});
    // Once the loose table is gone the query runs again with one row per note.
    EXPECT_EQ(linhas(solta.Sql()).size(), 3);
}

// Tables are joined in an order their links allow, whatever order they were
// added in; removing a link takes every table it leaves unreached.
TEST(ConsultaDesenho, TablesJoinThroughTheirLinksAndALinkTakesWhatItAloneReached) {
    TConsultaDesenho c;
    c.Tabelas = {"A", "B", "C", "D"};
    // Each join reads as table, field, reached table, reached field; C joins A, B joins C and D
    // joins A.
    c.Juncoes = {{"C", "X", "A", "X"}, {"B", "Y", "C", "Y"}, {"D", "Z", "A", "Z"}};
    // The joins follow reachability from A (C, then B through C, then D), not the order the tables
    // were added in.
    EXPECT_EQ(c.Sql(), "SELECT *\nFROM A\nINNER JOIN C ON C.X = A.X\nINNER JOIN B ON B.Y = C.Y\nINNER JOIN D ON D.Z = A.Z");
    EXPECT_EQ(c.SoltasSemJuncao(1), QStringList{"B"});
    // B is reached only through C, so removing the C–A join leaves both unreached.
    EXPECT_EQ(c.SoltasSemJuncao(0), QStringList({"B", "C"}));
    // Removing table C takes C first and then B, which only C reached.
    EXPECT_EQ(c.SoltasSemTabela("C"), QStringList({"C", "B"}));
    EXPECT_EQ(c.SoltasSemTabela("D"), QStringList{"D"});
    EXPECT_EQ(c.RemoveJuncao(0), QStringList({"B", "C"}));
    EXPECT_EQ(c.Tabelas, QStringList({"A", "D"}));
    EXPECT_EQ(c.Sql(), "SELECT *\nFROM A\nINNER JOIN D ON D.Z = A.Z");
}

// Runs every fixture test once for each engine from engines(), each named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, DicionarioRelTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
