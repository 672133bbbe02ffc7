#include "testdb.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/db/rotinasbd.h"
#include <gtest/gtest.h>

using namespace testdb;

class ConexaoTest : public ::testing::TestWithParam<Engine> {};

TEST_P(ConexaoTest, BindsValuesAndTrimsFixedChar) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T1 (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(5), V VARCHAR(20))");
    q.ExecSQL();
    q.SetText("INSERT INTO T1 (ID, C, V) VALUES (:ID, :C, :V)");
    q.ParamByName("ID", 1);
    q.ParamByName("C", "ab");
    q.ParamByName("V", "o'Brien \\ ; DROP");
    q.ExecSQL();
    q.SetText("SELECT ID, C, V FROM T1 WHERE V = :V");
    q.ParamByName("V", "o'Brien \\ ; DROP");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsInteger("id"), 1);
    EXPECT_EQ(q.AsString("C"), "ab");
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_P(ConexaoTest, TransactionRollbackAndSavepoint) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T2 (ID INTEGER NOT NULL PRIMARY KEY)");
    q.ExecSQL();
    db->StartTransaction();
    q.SetText("INSERT INTO T2 (ID) VALUES (1)");
    q.ExecSQL();
    db->Savepoint("SP1");
    EXPECT_THROW(q.ExecSQL(), EDatabaseError); // duplicate key
    db->RollbackToSavepoint("SP1");
    q.SetText("INSERT INTO T2 (ID) VALUES (2)");
    q.ExecSQL();
    db->Commit();
    q.SetText("SELECT COUNT(*) AS N FROM T2");
    q.Open();
    EXPECT_EQ(q.AsInteger("N"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, ConexaoTest, ::testing::ValuesIn(engines(true)),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

TEST(QueryText, PositionalPlaceholders) {
    QStringList names;
    EXPECT_EQ(TQuery::Positional("SELECT ':X' , a::int FROM T WHERE A=:A AND B = :b_2", &names, BD_FireBird),
              "SELECT ':X' , a::int FROM T WHERE A=? AND B = ?");
    EXPECT_EQ(names, QStringList({"A", "b_2"}));
}

// A loop over one query that runs other statements must keep its rows.
TEST_P(ConexaoTest, OpenQuerySurvivesOtherStatements) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T3 (ID INTEGER NOT NULL PRIMARY KEY)");
    q.ExecSQL();
    for (int i = 1; i <= 5; ++i) {
        q.SetText("INSERT INTO T3 (ID) VALUES (:ID)");
        q.ParamByName("ID", i);
        q.ExecSQL();
    }
    TQuery outer(&db.conn());
    outer.SetText("SELECT ID FROM T3 ORDER BY ID");
    outer.Open();
    int seen = 0;
    for (; !outer.Eof(); outer.Next()) {
        TQuery inner(&db.conn());
        inner.SetText("SELECT COUNT(*) AS N FROM T3 WHERE ID <= :ID");
        inner.ParamByName("ID", outer.AsInteger("ID"));
        inner.Open();
        EXPECT_EQ(inner.AsInteger("N"), outer.AsInteger("ID"));
        ++seen;
    }
    EXPECT_EQ(seen, 5);
}

// An empty text is stored as '' on every engine; NULL only when asked for.
TEST_P(ConexaoTest, EmptyTextIsNotNull) {
    Fresh db(GetParam());
    TQuery q(&db.conn());
    q.SetText("CREATE TABLE T4 (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(10))");
    q.ExecSQL();
    q.SetText("INSERT INTO T4 (ID, V) VALUES (:ID, :V)");
    q.ParamByName("ID", 1);
    q.ParamByName("V", QString());
    q.ExecSQL();
    q.ParamByName("ID", 2);
    q.ParamByName("V", QVariant());
    q.ExecSQL();
    q.SetText("SELECT ID FROM T4 WHERE V IS NULL");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsInteger("ID"), 2);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// The configured extra parameter reaches the driver as its connect options;
// what the driver cannot take is refused by name, before any connection.
TEST(ConexaoOpcoes, ExtraParameterBecomesTheDriversConnectOptions) {
    const struct {
        TBDSuportados motor;
        const char *extra;
        const char *opcoes;   // null: refused
    } casos[] = {
        {BD_PostgreSQL, "", ""},
        {BD_PostgreSQL, "SSLMODE=require", "sslmode=require"},
        {BD_PostgreSQL, "application_name=vardo; connect_timeout=5", "application_name=vardo;connect_timeout=5"},
        {BD_PostgreSQL, "host=outro", nullptr},
        {BD_PostgreSQL, "application_name=duas palavras", nullptr},
        {BD_PostgreSQL, "sslmode", nullptr},
        {BD_FireBird, "isc_dpb_sql_role_name=LEITOR", "ISC_DPB_SQL_ROLE_NAME=LEITOR"},
        {BD_FireBird, "PAGE SIZE=8192", nullptr},
        {BD_MySql, "MYSQL_OPT_CONNECT_TIMEOUT=10", "MYSQL_OPT_CONNECT_TIMEOUT=10"},
        {BD_MySql, "MYSQL_OPT_LOCAL_INFILE=1", nullptr},
        {BD_SqlServer, "SQL_ATTR_LOGIN_TIMEOUT=15", "SQL_ATTR_LOGIN_TIMEOUT=15"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(std::string(GetDescBancoDados(c.motor).toStdString()) + " " + c.extra);
        TConexao t;
        CriaConexao(t, GetDescBancoDados(c.motor), "h:base", "u", "segredo", c.extra);
        if (c.opcoes) {
            EXPECT_EQ(t.OpcoesConexao(), QString(c.opcoes));
            continue;
        }
        try {
            t.OpcoesConexao();
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith("O parâmetro de conexão \"" + QString(c.extra).section(';', 0, 0).trimmed() +
                                               "\" não é aceito pelo banco de dados"))
                << e.Message().toStdString();
            EXPECT_FALSE(e.Message().contains("segredo"));
        }
    }
}

TEST_P(ConexaoTest, TheExtraParameterIsAppliedWhenConnecting) {
    Fresh db(GetParam());
    TConexao t;
    db->CloneTo(t);
    if (GetParam() == Engine::Postgres) {
        t.Params << "application_name=vardo_teste";
        t.Open();
        TQuery q(&t);
        q.SetText("SELECT current_setting('application_name') AS N");
        q.Open();
        EXPECT_EQ(q.AsString("N"), "vardo_teste");
        return;
    }
    t.Params << "PAGE SIZE=8192";
    EXPECT_THROW(t.Open(), EDatabaseError);
    EXPECT_FALSE(t.Connected());
}
