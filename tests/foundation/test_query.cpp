#include "testdb.h"
#include "foundation/support/excecao.h"
#include "foundation/db/query.h"
#include <gtest/gtest.h>
#include <QSqlQuery>
#include <cmath>
#include <functional>

using namespace testdb;

class QueryTest : public ::testing::TestWithParam<Engine> {};

namespace {

struct Nota {
    int id;
    QString serie;     // stored in CHAR(3): read back without its padding
    QVariant valor;    // NUMERIC(15,2); invalid for NULL
    QDate emissao;
    QString tomador;
};

} // namespace

// Every row is read with its own typed values: the columns are described once
// per statement, the values come from the current row.
TEST_P(QueryTest, ReadsTypedValuesOfEveryRowAndTrimsFixedChar) {
    Fresh db(GetParam());
    execSql(db.conn(), "CREATE TABLE NOTAS (ID INTEGER NOT NULL PRIMARY KEY, SERIE CHAR(3), VALOR NUMERIC(15,2), "
                    "EMISSAO DATE, TOMADOR VARCHAR(40))");
    const QList<Nota> notas = {
        {1, "A", 1234.56, QDate(2024, 5, 1), "Fulano de Tal"},
        {2, "U", 0.1, QDate(2024, 2, 29), "  espaços à esquerda"},
        {3, "ABC", QVariant(), QDate(1999, 12, 31), "Ação & Cia"},
    };
    TQuery q(&db.conn());
    q.SetText("INSERT INTO NOTAS (ID, SERIE, VALOR, EMISSAO, TOMADOR) VALUES (:ID, :SERIE, :VALOR, :EMISSAO, :TOMADOR)");
    for (const Nota &n : notas) {
        q.ParamByName("ID", n.id);
        q.ParamByName("SERIE", n.serie);
        q.ParamByName("VALOR", n.valor);
        q.ParamByName("EMISSAO", n.emissao);
        q.ParamByName("TOMADOR", n.tomador);
        q.ExecSQL();
    }

    const auto confere = [&](TQuery &q) {
        ASSERT_EQ(q.FieldCount(), 5);
        EXPECT_EQ(q.FieldName(1).toUpper(), "SERIE");
        int lidas = 0;
        for (; !q.Eof(); q.Next(), ++lidas) {
            ASSERT_LT(lidas, notas.size());
            const Nota &n = notas[lidas];
            SCOPED_TRACE(n.id);
            EXPECT_EQ(q.AsInteger("ID"), n.id);
            EXPECT_EQ(q.AsString("SERIE"), n.serie);
            EXPECT_EQ(q.Field(1).toString(), n.serie);
            if (n.valor.isValid()) {
                EXPECT_FALSE(q.IsNull("VALOR"));
                EXPECT_NE(q.FieldByName("VALOR").typeId(), QMetaType::QString);
                EXPECT_LT(std::fabs(q.AsFloat("VALOR") - n.valor.toDouble()), 1e-9);
            } else {
                EXPECT_TRUE(q.IsNull("VALOR"));
            }
            EXPECT_EQ(q.AsDateTime("EMISSAO"), QDateTime(n.emissao, QTime(0, 0)));
            EXPECT_EQ(q.AsString("tomador"), n.tomador);   // VARCHAR keeps its spaces
        }
        EXPECT_EQ(lidas, notas.size());
        EXPECT_FALSE(q.Field(0).isValid());   // past the end there is no value
    };
    q.SetText("SELECT ID, SERIE, VALOR, EMISSAO, TOMADOR FROM NOTAS ORDER BY ID");
    q.Open();
    confere(q);
    {
        // Read straight through, kept prepared and run again: the same rows.
        SCOPED_TRACE("leitura corrida");
        TQuery r(&db.conn());
        r.SetReutilizaPreparo(true);
        r.SetLeituraCorrida(true);
        r.SetText("SELECT ID, SERIE, VALOR, EMISSAO, TOMADOR FROM NOTAS WHERE ID >= :ID ORDER BY ID");
        for (int vez = 0; vez < 2; ++vez) {
            r.ParamByName("ID", 1);
            r.Open();
            confere(r);
        }
    }

    // A second statement on the same object describes its own columns.
    q.SetText("SELECT TOMADOR AS NOME FROM NOTAS WHERE ID = :ID");
    q.ParamByName("ID", 2);
    q.Open();
    ASSERT_EQ(q.FieldCount(), 1);
    EXPECT_EQ(q.AsString("NOME"), notas[1].tomador);
    try {
        q.FieldByName("SERIE");
        FAIL() << "a column of the former statement was found";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), "Campo 'SERIE' não encontrado");
    }
}

// A decimal is read as the number it is: the double nearest to the digits
// stored, never the scaled integer times a power of ten (500.00000 read as
// 500.00000000000006 made an untouched amount look changed).
TEST_P(QueryTest, DecimalsAreReadAsTheNearestDoubleToTheStoredDigits) {
    Fresh db(GetParam());
    execSql(db.conn(), "CREATE TABLE D (ID INTEGER NOT NULL PRIMARY KEY, V NUMERIC(18,5), C NUMERIC(15,2))");
    const QStringList guardados = {"500.00000", "0.10000", "1234.56789", "-0.00001", "9999999999999.99999",
                                   "-8.30000", "0.00300", "1.23000", "70.07000"};
    for (int i = 0; i < guardados.size(); ++i)
        execSql(db.conn(), QStringLiteral("INSERT INTO D (ID, V, C) VALUES (%1, %2, %3)")
                               .arg(i).arg(guardados[i], guardados[i].left(guardados[i].indexOf('.') + 3)));
    const auto confere = [&](TQuery &q) {
        int i = 0;
        for (; !q.Eof(); q.Next(), ++i) {
            SCOPED_TRACE(guardados[i].toStdString());
            const QVariant v = q.FieldByName("V"), c = q.FieldByName("C");
            EXPECT_EQ(v.typeId(), QMetaType::Double);
            EXPECT_EQ(v.toDouble(), guardados[i].toDouble());
            EXPECT_EQ(q.AsFloat("C"), guardados[i].left(guardados[i].indexOf('.') + 3).toDouble());
            EXPECT_EQ(c.typeId(), QMetaType::Double);
        }
        EXPECT_EQ(i, guardados.size());
    };
    TQuery q(&db.conn());
    q.SetText("SELECT ID, V, C FROM D ORDER BY ID");
    q.Open();
    confere(q);
    TQuery r(&db.conn());
    r.SetLeituraCorrida(true);
    r.SetText("SELECT ID, V, C FROM D ORDER BY ID");
    r.Open();
    r.RetemLinhas();
    confere(r);
}

// A parameter is found by its name in any case: setting it again replaces its
// value, and a name the text does not use binds nothing.
TEST_P(QueryTest, ParameterNamesMatchWithoutRegardToCase) {
    Fresh db(GetParam());
    execSql(db.conn(), "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10))");
    TQuery q(&db.conn());
    q.SetText("INSERT INTO T (ID, S) VALUES (:Id, :s)");
    q.ParamByName("id", 1);
    q.ParamByName("S", "um");
    q.ParamByName("ID", 2);
    q.ParamByName("OUTRO", 9);
    EXPECT_EQ(q.Param("iD").toInt(), 2);
    EXPECT_FALSE(q.Param("NENHUM").isValid());
    q.ExecSQL();
    q.ClearParams();
    EXPECT_FALSE(q.Param("ID").isValid());
    q.ParamByName("ID", 3);
    q.ParamByName("s", "três");
    q.ExecSQL();
    TQuery r(&db.conn());
    r.SetText("SELECT ID, S FROM T ORDER BY ID");
    QStringList lidas;
    for (r.Open(); !r.Eof(); r.Next()) lidas << QString::number(r.AsInteger("ID")) + '=' + r.AsString("S");
    EXPECT_EQ(lidas, QStringList({"2=um", "3=três"}));

    // Run again with the same text: a name not given binds NULL, also after
    // it was given and cleared, and one first given after a run is taken.
    TQuery n(&db.conn());
    n.SetText("INSERT INTO T (ID, S) VALUES (:ID, :S)");
    n.ParamByName("ID", 4);
    n.ExecSQL();
    n.ParamByName("id", 5);
    n.ParamByName("s", "cinco");
    n.ExecSQL();
    n.ClearParams();
    n.ParamByName("Id", 6);
    n.ExecSQL();
    lidas.clear();
    r.SetText("SELECT ID, S FROM T WHERE ID > 3 ORDER BY ID");
    for (r.Open(); !r.Eof(); r.Next())
        lidas << QString::number(r.AsInteger("ID")) + '=' + (r.IsNull("S") ? QStringLiteral("NULL") : r.AsString("S"));
    EXPECT_EQ(lidas, QStringList({"4=NULL", "5=cinco", "6=NULL"}));

    // A statement of many names finds them as well, in any case.
    TQuery muitos(&db.conn());
    QStringList marcas;
    for (int i = 0; i < 20; ++i) marcas << QStringLiteral(":P%1").arg(i);
    muitos.SetText("SELECT COUNT(*) FROM T WHERE ID IN (" + marcas.join(", ") + ")");
    for (int i = 0; i < 20; ++i) muitos.ParamByName(QStringLiteral("p%1").arg(i), 100 + i);
    muitos.ParamByName("P5", 5);
    muitos.ParamByName("p19", 6);
    EXPECT_EQ(muitos.Param("P19").toInt(), 6);
    muitos.Open();
    EXPECT_EQ(muitos.Field(0).toInt(), 2);
}

// A statement kept prepared over many runs (a collective send keeps its
// reads for every taxpayer) whose table another user changed meanwhile is
// prepared again, not refused: the server no longer runs its old plan.
TEST_P(QueryTest, AKeptStatementWhoseTableChangedIsPreparedAgain) {
    if (GetParam() != Engine::Postgres) GTEST_SKIP() << "only PostgreSQL keeps statements prepared over transactions";
    Fresh db(GetParam());
    execSql(db.conn(), "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, S VARCHAR(10))");
    execSql(db.conn(), "INSERT INTO T (ID, S) VALUES (1, 'um')");
    TQuery q(&db.conn());
    q.SetReutilizaPreparo(true);
    q.SetText("SELECT * FROM T WHERE ID = :ID");
    q.ParamByName("ID", 1);
    q.Open();
    EXPECT_EQ(q.AsString("S"), "um");
    q.Close();
    {
        const std::unique_ptr<TConexao> outra = db.another();
        execSql(*outra, "ALTER TABLE T ADD N INTEGER");
        execSql(*outra, "UPDATE T SET N = 7");
    }
    q.ParamByName("ID", 1);
    q.Open();
    EXPECT_EQ(q.AsString("S"), "um");
    EXPECT_EQ(q.AsInteger("N"), 7);
}

// IsEmpty tells whether the result had any row, wherever the reading stands.
TEST_P(QueryTest, IsEmptyMeansNoRowAtAll) {
    Fresh db(GetParam());
    execSql(db.conn(), "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
    execSql(db.conn(), "INSERT INTO T (ID) VALUES (1)");
    execSql(db.conn(), "INSERT INTO T (ID) VALUES (2)");
    const struct {
        const char *sql;
        bool vazio;
        int linhas;
    } casos[] = {
        {"SELECT ID FROM T WHERE ID > 5", true, 0},
        {"SELECT ID FROM T WHERE ID = 1", false, 1},
        {"SELECT ID FROM T", false, 2},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.sql);
        TQuery q(&db.conn());
        EXPECT_FALSE(q.IsEmpty());   // nothing open
        q.SetText(c.sql);
        q.Open();
        EXPECT_EQ(q.IsEmpty(), c.vazio);
        int linhas = 0;
        for (; !q.Eof(); q.Next()) {
            ++linhas;
            EXPECT_FALSE(q.IsEmpty());
        }
        EXPECT_EQ(linhas, c.linhas);
        q.Next();   // reading on past the end changes nothing
        EXPECT_EQ(q.IsEmpty(), c.vazio);
        q.Close();
        EXPECT_FALSE(q.IsEmpty());
    }
}

// A reading goes on, every row in order, whatever else runs on the connection
// meanwhile: another reading, a change, a transaction, the bare driver.
TEST_P(QueryTest, ReadingSurvivesOtherStatementsOnTheConnection) {
    Fresh db(GetParam());
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, SERIE CHAR(3))");
    execSql(c, "CREATE TABLE U (ID INTEGER NOT NULL PRIMARY KEY)");
    const int total = 300;
    {
        TQuery ins(&c);
        ins.SetText("INSERT INTO T (ID, SERIE) VALUES (:ID, :SERIE)");
        for (int i = 1; i <= total; ++i) {
            ins.ParamByName("ID", i);
            ins.ParamByName("SERIE", QString::number(i % 7));
            ins.ExecSQL();
        }
    }
    const std::pair<const char *, std::function<void(int)>> casos[] = {
        {"outra leitura", [&](int) {
             TQuery o(&c);
             o.SetText("SELECT ID FROM T WHERE ID > 5 ORDER BY ID");
             o.Open();
             EXPECT_EQ(o.AsInteger("ID"), 6);   // left half read: it too is cut by the next one
         }},
        {"gravação", [&](int id) {
             TQuery o(&c);
             o.SetText("INSERT INTO U (ID) VALUES (:ID)");
             o.ParamByName("ID", id);
             o.ExecSQL();
         }},
        {"transação", [&](int) {
             c.StartTransaction();
             c.Commit();
         }},
        {"driver", [&](int) {
             QSqlQuery o(c.db());
             EXPECT_TRUE(o.exec("SELECT COUNT(*) FROM U"));
         }},
    };
    for (const auto &[nome, interrompe] : casos) {
        SCOPED_TRACE(nome);
        execSql(c, "DELETE FROM U");
        TQuery q(&c);
        q.SetText("SELECT ID, SERIE FROM T ORDER BY ID");
        q.Open();
        int esperado = 1;
        for (; !q.Eof(); q.Next(), ++esperado) {
            ASSERT_EQ(q.AsInteger("ID"), esperado);
            ASSERT_EQ(q.AsString("SERIE"), QString::number(esperado % 7));
            if (esperado == 1 || esperado == 120) interrompe(esperado);
        }
        EXPECT_EQ(esperado, total + 1);
    }
}

// A reading that fails half-way raises the error, where it stops being read
// or later: it never ends quietly as if the rows were all there.
TEST_P(QueryTest, ErrorHalfWayThroughTheRowsIsRaised) {
    if (GetParam() == Engine::MariaDb) GTEST_SKIP() << "MariaDB divides by zero into NULL";
    Fresh db(GetParam());
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)");
    {
        TQuery ins(&c);
        ins.SetText("INSERT INTO T (ID) VALUES (:ID)");
        for (int i = 1; i <= 400; ++i) {
            ins.ParamByName("ID", i);
            ins.ExecSQL();
        }
    }
    for (const bool interrompida : {false, true}) {
        SCOPED_TRACE(interrompida ? "interrompida" : "corrida");
        TQuery q(&c);
        q.SetText("SELECT ID, 1000 / (ID - 300) AS R FROM T ORDER BY ID");
        int lidas = 0;
        try {
            q.Open();
            for (; !q.Eof(); q.Next()) {
                ++lidas;
                if (interrompida && lidas == 10) execSql(c, "DELETE FROM T WHERE ID < 0");
            }
            FAIL() << "lidas " << lidas << " linhas, sem erro";
        } catch (const EDatabaseError &e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
        EXPECT_LT(lidas, 300);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, QueryTest, ::testing::ValuesIn(engines(true)),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// On PostgreSQL each prepare and each deallocation is a round trip of its
// own: a statement with parameters stays prepared on the connection between
// uses, and is prepared again when the table changes under it or the
// connection is reopened.
TEST(QueryPostgresTest, ParameterisedStatementsStayPreparedUntilTheTableOrConnectionChanges) {
    Fresh db(Engine::Postgres);
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(10))");
    execSql(c, "INSERT INTO T VALUES (1, 'um')");
    const auto preparadas = [&] {
        TQuery q(&c);
        q.SetText("SELECT COUNT(*) AS N FROM pg_prepared_statements");
        q.Open();
        return q.AsInteger("N");
    };
    const auto le = [&](int colunas) {
        TQuery q(&c);
        q.SetText("SELECT * FROM T WHERE ID = :ID");
        q.ParamByName("ID", 1);
        q.Open();
        EXPECT_EQ(q.AsString("NOME"), "um");
        EXPECT_EQ(q.FieldCount(), colunas);
        // The same text while the first one is still open gets a statement of its own.
        TQuery outra(&c);
        outra.SetText(q.Text());
        outra.ParamByName("ID", 2);
        outra.Open();
        EXPECT_TRUE(outra.IsEmpty());
    };
    for (int vez = 0; vez < 3; ++vez) le(2);
    EXPECT_EQ(preparadas(), 1);

    TQuery ddl(&c);
    ddl.SetText("ALTER TABLE T ADD EXTRA INTEGER");
    ddl.ExecSQL();
    le(3);
    // Changed behind the layer's back (another program, a restore): the
    // statement fails once and is prepared afresh.
    execSql(c, "ALTER TABLE T DROP COLUMN EXTRA");
    le(2);

    c.Close();
    c.Open();
    le(2);
    EXPECT_EQ(preparadas(), 1);
}
