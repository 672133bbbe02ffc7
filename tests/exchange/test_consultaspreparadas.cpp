#include "testdb.h"
#include "exchange/consultaspreparadas.h"
#include "foundation/db/transacao.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>

using namespace testdb;

class ConsultasPreparadasTest : public ::testing::TestWithParam<Engine> {};

namespace {

// The rows of a series as "number:series:value", read through the cache.
QStringList linhas(TConsultasPreparadas &c, const QString &serie) {
    TQuery &q = c.Consulta("SELECT NUMERO, SERIE, VALOR FROM NOTAS WHERE SERIE = :S ORDER BY NUMERO");
    q.ParamByName("S", serie);
    QStringList l;
    for (q.Open(); !q.Eof(); q.Next())
        l << q.AsString("NUMERO") + ':' + q.AsString("SERIE") + ':' + QString::number(q.AsFloat("VALOR"), 'f', 2);
    q.Close();
    return l;
}

} // namespace

// One statement per taxpayer-month, each month in a transaction of its own:
// after a commit or a rollback and a renewal the same text reads the rows as
// they are now, with the columns of its first run (fixed CHAR still trimmed),
// and another text has its own columns.
TEST_P(ConsultasPreparadasTest, SameTextAcrossTransactionsReadsCurrentRows) {
    Fresh db(GetParam());
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE NOTAS (NUMERO INTEGER NOT NULL, SERIE CHAR(3), VALOR NUMERIC(15,2))");
    TConsultasPreparadas consultas(&c);
    auto insere = [&](int numero, const QString &serie, double valor) {
        TQuery &q = consultas.Consulta("INSERT INTO NOTAS (NUMERO, SERIE, VALOR) VALUES (:N, :S, :V)");
        q.ParamByName("N", numero);
        q.ParamByName("S", serie);
        q.ParamByName("V", valor);
        q.ExecSQL();
    };
    {
        TTransacao t(c);
        insere(1, "A", 10.5);
        EXPECT_EQ(linhas(consultas, "A"), QStringList{"1:A:10.50"});
        t.Commit();
    }
    consultas.Renova();
    {
        TTransacao t(c);
        insere(2, "A", 20);
        EXPECT_EQ(linhas(consultas, "A"), QStringList({"1:A:10.50", "2:A:20.00"}));
        t.Rollback();
    }
    consultas.Renova();
    {
        TTransacao t(c);
        insere(3, "B", 30.25);
        EXPECT_EQ(linhas(consultas, "A"), QStringList{"1:A:10.50"});
        EXPECT_EQ(linhas(consultas, "B"), QStringList{"3:B:30.25"});
        TQuery &q = consultas.Consulta("SELECT SERIE FROM NOTAS WHERE NUMERO = :N");
        q.ParamByName("N", 3);
        q.Open();
        EXPECT_EQ(q.FieldCount(), 1);
        EXPECT_EQ(q.AsString("SERIE"), "B");
        EXPECT_THROW(q.FieldByName("VALOR"), EDatabaseError);
        q.Close();
        t.Commit();
    }
    // Outside any transaction too.
    consultas.Renova();
    EXPECT_EQ(linhas(consultas, "B"), QStringList{"3:B:30.25"});
}

INSTANTIATE_TEST_SUITE_P(Engines, ConsultasPreparadasTest, ::testing::ValuesIn(engines(true)),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
