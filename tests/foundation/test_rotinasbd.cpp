/*
 * Database tests for the rotinasbd routines, run once per engine from testdb::engines(), each on a
 * fresh database. MainDb makes the test connection the main database that the free functions use
 * when given none. It also clears the cached table list on entry and exit, so no state leaks
 * between tests. The tests cover transaction guards, next-code generation with bound conditions,
 * and inserts that retry on duplicate keys against another connection and against two threads.
 * They also cover table and column lookups, TQySistema statement building and the single-select
 * routines. SmallRoutines needs no database and runs once.
 */
#include "testdb.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/leitura/rotinasleitura.h"
#include "foundation/leitura/sqlleitura.h"
#include "foundation/db/transacao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace testdb;

namespace {
// Routines called without a connection use the main database, and the table list is cached across
// calls, so both are set and reset around each test.
struct MainDb {
    explicit MainDb(TConexao &c) { SetMainDatabase(&c); LiberaListaTabelas(); }
    ~MainDb() { SetMainDatabase(nullptr); LiberaListaTabelas(); }
};
// Counts the rows of a table through the given connection, to check what was stored or undone.
int count(TConexao &c, const QString &table) {
    TQuery q(&c);
    q.SetText("SELECT COUNT(*) AS N FROM " + table);
    q.Open();
    return q.AsInteger("N");
}
} // namespace

class RotinasBdTest : public ::testing::TestWithParam<Engine> {};

TEST_P(RotinasBdTest, TransactionGuardsWarnAndCarryOn) {
    Fresh db(GetParam());
    MainDb main(db.conn());
    execSql(db.conn(), "CREATE TABLE TG (ID INTEGER NOT NULL PRIMARY KEY)");
    auto p = testdb::scriptedPrompt();
    TQuery q(&db.conn());

    struct Case { std::function<void()> run; QString code; bool commitsNew; };
    const QString ja = "Já existe uma transação aberta para esse lançamento!\r\nO sistema utilizará esta transação para finalizar\r\nIDERRO ";
    const QString fin = "Não há transação em aberto para ser finalizada!\r\nO sistema abrirá uma nova transação para ser finalizada!\r\nIDERRO ";
    const QString can = "Não há transação em aberto para ser cancelada!\r\nIDERRO ";
    // Each case misuses the transaction routines once. The routine shows a single warning carrying
    // an IDERRO code and carries on instead of throwing; the code tells the overload and the kind
    // of misuse apart.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        {[&] { IniciaTransacao(); IniciaTransacao(); }, ja + "001"},
        {[&] { IniciaTransacao(); IniciaTransacao(q); }, ja + "002"},
        {[&] { IniciaTransacao(); IniciaTransacao(db.conn()); }, ja + "003"},
        {[&] { FinalizaTransacao(true); }, fin + "004"},
        {[&] { FinalizaTransacao(false); }, can + "001"},
        {[&] { FinalizaTransacao(q, true); }, fin + "005"},
        {[&] { FinalizaTransacao(q, false); }, can + "002"},
        {[&] { FinalizaTransacao(db.conn(), true); }, fin + "007"},
        {[&] { FinalizaTransacao(db.conn(), false); }, can + "004"},
    };
    for (const auto &c : cases) {
        p->clear();
        c.first();
        ASSERT_EQ(p->shown.size(), 1) << c.second.toStdString();
        EXPECT_EQ(p->shown[0].kind, "warning");
        EXPECT_EQ(p->shown[0].text, c.second);
        // Any transaction a case left open is rolled back, so the next case starts without one and
        // shows only its own warning.
        if (db->InTransaction()) db->Rollback();
    }

    // The kept transaction is ended by the call that matches its start, not the nested one.
    p->clear();
    IniciaTransacao();
    execSql(db.conn(), "INSERT INTO TG (ID) VALUES (1)");
    // This begin finds a transaction open, warns and keeps it. The matching end leaves it open,
    // and the outer FinalizaTransacao commits the row, as the count of 1 confirms.
    IniciaTransacao(db.conn());
    FinalizaTransacao(db.conn(), true);
    EXPECT_TRUE(db->InTransaction());
    FinalizaTransacao(true);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(count(db.conn(), "TG"), 1);
}

TEST_P(RotinasBdTest, GeraProximoCodigoAndExisteRegistro) {
    Fresh db(GetParam());
    MainDb main(db.conn());
    execSql(db.conn(), "CREATE TABLE TC (COD INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40))");
    // GeraProximoCodigo returns MAX + 1, or MIN - 1 when the fourth argument is true; on an empty
    // table these are 1 and -1.
    EXPECT_EQ(GeraProximoCodigo("TC", "COD"), 1);
    EXPECT_EQ(GeraProximoCodigo("TC", "COD", {}, true), -1);
    execSql(db.conn(), "INSERT INTO TC (COD, NOME) VALUES (41, 'O''Hara')");
    execSql(db.conn(), "INSERT INTO TC (COD, NOME) VALUES (-3, 'x')");
    execSql(db.conn(), "INSERT INTO TC (COD, NOME) VALUES (-1, 'y')");
    // With codes 41, -3 and -1 stored, the results are 42 upward and -4 downward.
    EXPECT_EQ(GeraProximoCodigo("TC", "COD"), 42);
    EXPECT_EQ(GeraProximoCodigo("TC", "COD", {}, true), -4);
    // Conditions are bound values: a quote is part of the value, not of the statement.
    EXPECT_EQ(GeraProximoCodigo("TC", "COD", {{"NOME", "x"}}, true), -4);
    // Conditions filter the aggregate: NOME O'Hara matches code 41 and gives 42, while a value
    // that matches no row falls back to 1.
    EXPECT_EQ(GeraProximoCodigo("TC", "COD", {{"NOME", "O'Hara"}}), 42);
    EXPECT_EQ(GeraProximoCodigo("TC", "COD", {{"NOME", "x' OR '1'='1"}}), 1);
    EXPECT_EQ(GeraProximoCodigo("TC", "COD", {{"COD", "abc"}}, true), -1);   // no integer matches
    // Condition keys are column names placed in the statement, so a key that is not a column makes
    // the engine throw EDatabaseError.
    EXPECT_THROW(GeraProximoCodigo("TC", "COD", {{"NOME = NOME OR 1", 1}}), EDatabaseError);

    EXPECT_TRUE(ExisteRegistro("TC", "NOME", "O'Hara"));
    EXPECT_FALSE(ExisteRegistro("TC", "NOME", "x' OR '1'='1"));
    // The extra conditions are combined with the searched field: 'x' exists with COD -3 but not
    // with COD -1.
    EXPECT_TRUE(ExisteRegistro("TC", "NOME", "x", nullptr, {{"COD", -3}}));
    EXPECT_FALSE(ExisteRegistro("TC", "NOME", "x", nullptr, {{"COD", -1}}));
    EXPECT_TRUE(ExisteRegistro("TC", "COD", 41, nullptr, {{"NOME", "O'Hara"}, {"COD", "41"}}));
    EXPECT_FALSE(ExisteRegistro("TC", "COD", 41, nullptr, {{"NOME", "O'Hara' OR '1'='1"}}));
    // A table name that is not a single table, or a condition key that is not a column, fails in
    // the engine with EDatabaseError.
    EXPECT_THROW(ExisteRegistro("TC; DROP TABLE TC", "NOME", "x"), EDatabaseError);
    EXPECT_THROW(ExisteRegistro("TC", "NOME", "x", nullptr, {{"1=1 OR NOME", "x"}}), EDatabaseError);
}

// Another user stores the very code this one is about to insert, committed
// just before it: the save moves on to a free code, and when it never finds
// one it says so in the program's words, not the engine's.
TEST_P(RotinasBdTest, InsereComProximoCodigoRetriesAndRefusesInItsOwnWords) {
    Fresh db(GetParam());
    MainDb main(db.conn());
    execSql(db.conn(), "CREATE TABLE TC (COD INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40))");
    // A second connection to the same database plays the other user.
    const auto outra = db.another();
    int tomados = 0, limite = 0;
    // For the first `limite` calls, the other connection stores the same code just before this one
    // inserts it, so this insert fails on the primary key. tomados counts those rows.
    const auto insere = [&](int cod) {
        if (tomados < limite) {
            ++tomados;
            execSql(*outra, QString("INSERT INTO TC (COD, NOME) VALUES (%1, 'B')").arg(cod));
        }
        TQuery q(&db.conn());
        q.SetText("INSERT INTO TC (COD, NOME) VALUES (:COD, 'A')");
        q.ParamByName("COD", cod);
        q.ExecSQL();
    };
    auto nome = [&](int cod) {
        TQuery q(&db.conn());
        q.SetText("SELECT NOME FROM TC WHERE COD = :COD");
        q.ParamByName("COD", cod);
        q.Open();
        return q.Eof() ? QString() : q.AsString("NOME");
    };

    for (const bool negativo : {false, true}) {
        SCOPED_TRACE(negativo ? "negativo" : "positivo");
        tomados = 0;
        limite = 5;
        // Five codes are taken in turn, so the routine moves on at least five times and stores
        // this user's row under a code beyond them.
        const int cod = InsereComProximoCodigo("TC", "COD", insere, {}, nullptr, negativo);
        EXPECT_EQ(tomados, 5);
        EXPECT_EQ(nome(cod), "A");
        EXPECT_EQ(negativo ? cod < -5 : cod > 5, true) << cod;

        // Every code taken first: the program's refusal, nothing of this user stored.
        tomados = 0;
        // With a limit this large every try is taken first, so the routine gives up after a
        // bounded number of tries and throws Exception with its own message.
        limite = 1000000;
        const int antes = count(db.conn(), "TC");
        try {
            InsereComProximoCodigo("TC", "COD", insere, {}, nullptr, negativo);
            ADD_FAILURE() << "stored";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message().toStdString(), "Chave já existe ( Tabela TC )");
        }
        // Only the other user's rows were added, and no transaction is left open after the
        // refusal.
        EXPECT_EQ(count(db.conn(), "TC"), antes + tomados);
        EXPECT_FALSE(db->InTransaction());
    }

    // Inside a transaction the caller holds, a refused try undoes only itself.
    execSql(db.conn(), "DELETE FROM TC");
    {
        // TTransacao holds the caller's transaction, which is committed explicitly below.
        TTransacao t(db.conn());
        execSql(db.conn(), "INSERT INTO TC (COD, NOME) VALUES (100, 'meu')");
        tomados = 0;
        limite = 3;
        const int cod = InsereComProximoCodigo("TC", "COD", insere);
        // Row 100 is visible inside this transaction, so tries start above it and the three taken
        // codes push the result past 103.
        EXPECT_GT(cod, 103);
        t.Commit();
        EXPECT_EQ(nome(cod), "A");
    }
    // Row 100, inserted before the refused tries, survived to the commit. The total of 5 is that
    // row, the three rows of the other user and this user's row.
    EXPECT_EQ(nome(100), "meu");
    EXPECT_EQ(count(db.conn(), "TC"), 5);
}

// Two users saving new rows in a tight loop at the same moment, each on his
// own connection: every row is stored under a code of its own, none refused.
TEST_P(RotinasBdTest, InsereComProximoCodigoTwoUsersAtOnceStoreEveryRow) {
    Fresh db(GetParam());
    MainDb main(db.conn());
    execSql(db.conn(), "CREATE TABLE TC (COD INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40))");
    constexpr int porUsuario = 60;
    std::atomic<bool> largada{false};
    std::vector<std::string> erros(2);
    auto usuario = [&](int u) {
        try {
            // Each thread opens its own connection, then spins until largada is set, so both loops
            // start together.
            auto c = db.another(QString("usuario%1").arg(u));
            while (!largada.load()) std::this_thread::yield();
            for (int i = 0; i < porUsuario; ++i)
                InsereComProximoCodigo("TC", "COD", [&](int cod) {
                    TQuery q(c.get());
                    q.SetText("INSERT INTO TC (COD, NOME) VALUES (:COD, :NOME)");
                    q.ParamByName("COD", cod);
                    q.ParamByName("NOME", QString::number(u));
                    q.ExecSQL();
                }, {}, c.get());
            c->Close();
        } catch (const std::exception &e) {
            // Exceptions are caught inside the thread, since one escaping a std::thread ends the
            // process. Each thread writes only its own slot in erros.
            erros[u] = e.what();
        }
    };
    std::thread a(usuario, 0), b(usuario, 1);
    largada = true;
    a.join();
    b.join();
    // Both slots still empty means no insert was refused, and the count shows that every row was
    // stored.
    EXPECT_EQ(erros, std::vector<std::string>(2));
    EXPECT_EQ(count(db.conn(), "TC"), 2 * porUsuario);
}

TEST_P(RotinasBdTest, TableAndFieldLookups) {
    Fresh db(GetParam());
    MainDb main(db.conn());
    execSql(db.conn(), "CREATE TABLE USUARIOS (USU_CODIGO INTEGER NOT NULL PRIMARY KEY, USU_NOME VARCHAR(20))");
    // TabelaCriadaBanco compares names without regard to case and answers from a list cached on
    // first use.
    EXPECT_TRUE(TabelaCriadaBanco("usuarios"));
    EXPECT_FALSE(TabelaCriadaBanco("EMPRESA"));
    // The kept list is not refreshed by a later CREATE.
    execSql(db.conn(), "CREATE TABLE EMPRESA (EMP_CODIGO INTEGER)");
    EXPECT_FALSE(TabelaCriadaBanco("EMPRESA"));
    // LiberaListaTabelas drops the cache, so the next lookup reads the tables again.
    LiberaListaTabelas();
    EXPECT_TRUE(TabelaCriadaBanco("EMPRESA"));
    EXPECT_TRUE(GetTabelasBanco(&db.conn(), false).contains("USUARIOS", Qt::CaseInsensitive));

    // Field names are trimmed and compared without regard to case.
    EXPECT_TRUE(VerificaSeCampoExiste("USUARIOS", " usu_nome "));
    EXPECT_FALSE(VerificaSeCampoExiste("USUARIOS", "USU_SENHA"));
}

TEST_P(RotinasBdTest, QySistemaRunsOnlyKnownStatements) {
    Fresh db(GetParam());
    MainDb main(db.conn());
    execSql(db.conn(), "CREATE TABLE TQ (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))");
    // TQySistema builds a statement from pieces added with SetSQL and binds parameters by name
    // with SetPar.
    TQySistema qs;
    qs.SetDatabase(&db.conn());
    qs.SetSQL("INSERT INTO TQ (ID, V) ");
    qs.SetSQL("INSERT INTO TQ (ID, V) "); // same piece twice: appended once
    qs.SetSQL("VALUES (:ID, :V) ");
    EXPECT_EQ(qs.Texto(), "INSERT INTO TQ (ID, V) VALUES (:ID, :V) ");
    qs.SetPar("ID", 7);
    qs.SetPar("V", "sete");
    // An empty text runs the built statement. With these arguments the insert ends committed: no
    // transaction remains and the row is counted.
    qs.Executa(QString(), nullptr, true);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(count(db.conn(), "TQ"), 1);

    // Executa with text runs only statements it recognizes and returns the query. This lower-case
    // select runs, while the next two texts give an inactive query.
    TQuery &r = qs.Executa("select V from TQ where ID = 7");
    ASSERT_TRUE(r.Active());
    EXPECT_EQ(r.AsString("V"), "sete");
    EXPECT_FALSE(qs.Executa(" SELECT V FROM TQ").Active());
    EXPECT_FALSE(qs.Executa("EXECUTE BLOCK AS BEGIN END").Active());
}

TEST_P(RotinasBdTest, StatementTextRoutinesTakeOnlyOneSelect) {
    Fresh db(GetParam());
    MainDb main(db.conn());
    execSql(db.conn(), "CREATE TABLE TV (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))");
    execSql(db.conn(), "INSERT INTO TV (ID, V) VALUES (1, 'a')");
    execSql(db.conn(), "INSERT INTO TV (ID, V) VALUES (2, NULL)");
    // BuscaValorBancoDados gives the field of the first row, with NULL read as an empty string.
    EXPECT_EQ(BuscaValorBancoDados("SELECT V FROM TV WHERE ID = 1", "V"), "a");
    EXPECT_EQ(BuscaValorBancoDados("SELECT V FROM TV WHERE ID = 2", "V"), "");
    // BuscaMemoBancoDados joins every row with a CRLF after each, so 'a' and NULL give
    // "a\r\n\r\n"; no rows give an empty string.
    EXPECT_EQ(BuscaMemoBancoDados("SELECT V FROM TV ORDER BY ID", "V"), "a\r\n\r\n");
    EXPECT_EQ(BuscaMemoBancoDados("SELECT V FROM TV WHERE ID = 9", "V"), "");
    // Anything other than one SELECT throws EDatabaseError, and the count below shows that neither
    // DELETE removed a row.
    EXPECT_THROW(BuscaValorBancoDados("DELETE FROM TV", "V"), EDatabaseError);
    EXPECT_THROW(BuscaValorBancoDados("SELECT V FROM TV; DELETE FROM TV", "V"), EDatabaseError);
    EXPECT_EQ(count(db.conn(), "TV"), 2);
}

// Each instantiated test name ends with the engine name.
INSTANTIATE_TEST_SUITE_P(Engines, RotinasBdTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

TEST(RotinasBd, SmallRoutines) {
    EXPECT_EQ(GetNomeModulo(), "Zenvo");
    // GetConvTabela upper-cases the name. GetStatusRegistro maps an enum name to its value and an
    // unknown name to -1.
    EXPECT_EQ(GetConvTabela("nfEmitida"), "NFEMITIDA");
    EXPECT_EQ(GetStatusRegistro("ta_Excluindo"), int(ta_Excluindo));
    EXPECT_EQ(GetStatusRegistro("nada"), -1);
    // EhSelectUnico accepts a WITH query and one trailing semicolon, and ignores a semicolon
    // inside a string literal.
    EXPECT_TRUE(EhSelectUnico("with x as (select 1 from t) select * from x;"));
    EXPECT_TRUE(EhSelectUnico("SELECT ';' FROM T"));
    EXPECT_FALSE(EhSelectUnico("UPDATE T SET A=1"));

    TConexao c;
    // The server type is chosen from its name without regard to case. The parameter list holds the
    // user, the password and the dialect, then the extra text, and the database text splits at the
    // colon into host and path.
    CriaConexao(c, "firebird", "srv:/data/VARDO.FDB", "SYSDBA", "segredo", "");
    EXPECT_EQ(c.ServerType, BD_FireBird);
    EXPECT_EQ(c.Params, QStringList({"USER NAME=SYSDBA", "PASSWORD=segredo", "SQL DIALECT=3", ""}));
    EXPECT_EQ(c.Host(), "srv");
    EXPECT_EQ(c.DatabasePath(), "/data/VARDO.FDB");
    // The SqlServer type puts MAX CURSORS before the extra parameter.
    CriaConexao(c, "SqlServer", "h:db", "u", "p", "X=1");
    EXPECT_EQ(c.ServerType, BD_SqlServer);
    EXPECT_EQ(c.Params.mid(2), QStringList({"MAX CURSORS=100", "X=1"}));
    TConexao d;
    // CloneTo copies the parameters and gives the copy the name sdbConexao.
    c.CloneTo(d);
    EXPECT_EQ(d.Name, "sdbConexao");
    EXPECT_EQ(d.Params, c.Params);
    EXPECT_EQ(GetDataFormatada(&c), "YYYY-MM-DD");
}
