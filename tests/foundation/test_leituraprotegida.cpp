// Statement texts from outside (report SQL) read the program's tables and
// nothing else, fetch no more than they need, and see the transaction of
// the caller that holds one.
#include "testdb.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/leitura/rotinasleitura.h"
#include "foundation/db/transacao.h"
#include "foundation/support/excecao.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <latch>
#include <thread>

using namespace testdb;

namespace {

int contaLeitura(TConexao &c, const QString &sql) {
    TQuery q(&c);
    q.SetText(sql);
    q.Open();
    return q.Field(0).toInt();
}

// The message of the refusal ("" when the text ran).
QString recusaLeitura(TConexao &c, const QString &sql) {
    try {
        LeituraProtegida(c, sql);
        return QString();
    } catch (const EDatabaseError &e) {
        return e.Message();
    }
}

struct LimitesLeitura {
    int linhas = LimiteLinhasLeituraProtegida;
    qint64 bytes = LimiteBytesLeituraProtegida;
    qint64 temporario = LimiteTemporarioLeituraProtegida;
    int ms = LimiteLeituraProtegidaMs;
    ~LimitesLeitura() {
        LimiteLinhasLeituraProtegida = linhas;
        LimiteBytesLeituraProtegida = bytes;
        LimiteTemporarioLeituraProtegida = temporario;
        LimiteLeituraProtegidaMs = ms;
    }
};

} // namespace

class LeituraProtegidaBD : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        execSql(c(), "CREATE TABLE TL (ID INTEGER NOT NULL PRIMARY KEY, V VARCHAR(20), D DATE, N DOUBLE PRECISION)");
        execSql(c(), "CREATE TABLE TM (ID INTEGER NOT NULL, Q INTEGER)");
        // Inserted in this order: a plain scan meets ID 1 first.
        for (int i = 1; i <= 20; ++i)
            execSql(c(), QString("INSERT INTO TL VALUES (%1, 'nome %1', '2026-0%2-15', %1.5)").arg(i).arg(i % 9 + 1));
        execSql(c(), "INSERT INTO TM VALUES (1, 3)");
        execSql(c(), "INSERT INTO TM VALUES (2, 4)");
    }
    TConexao &c() { return db->conn(); }
    std::unique_ptr<Fresh> db;
};

// Each text is refused before it reaches the engine, with a message naming
// what it reaches for; nothing ran and the connection goes on.
TEST_P(LeituraProtegidaBD, HostileReportSqlIsRefusedNamingWhatItReaches) {
    const bool pg = GetParam() == Engine::Postgres;
    struct Caso {
        const char *sql;
        const char *nomeia;
    };
    const Caso casos[] = {
        // Aimed at no session: this server is shared.
        {"SELECT count(pg_terminate_backend(pid)) AS N FROM pg_stat_activity WHERE pid = 0", "pg_terminate_backend"},
        {"SELECT pg_read_file('/etc/hostname') AS X", "pg_read_file"},
        {"SELECT ID FROM TL WHERE pg_sleep(0.01) IS NOT NULL", "pg_sleep"},
        {"SELECT set_config('role', 'postgres', true) AS X FROM TL", "set_config"},
        {"SELECT current_setting('data_directory') AS X FROM TL", "current_setting"},
        {"SELECT lo_import('/etc/hostname') AS X FROM TL", "lo_import"},
        {"SELECT A FROM dblink('dbname=outra', 'SELECT 1') AS T(A INTEGER)", "dblink"},
        {"SELECT query_to_xml('SELECT 1', true, true, '') AS X FROM TL", "query_to_xml"},
        {"SELECT nextval('SEQ') AS X FROM TL", "nextval"},
        {"SELECT 1 AS X FROM generate_series(1, 20000000)", "generate_series"},
        {"COPY TL TO '/tmp/tl.txt'", "SELECT"},
        {"SELECT public.upper(V) AS X FROM TL", "public.upper"},
        {"SELECT V FROM public.TL", "public.TL"},
        {"SELECT table_name FROM information_schema.tables", "information_schema"},
        {"SELECT 1 AS X FROM RDB$DATABASE", "RDB$DATABASE"},
        {"SELECT COUNT(*) AS X FROM MON$ATTACHMENTS", "MON$ATTACHMENTS"},
        {"SELECT RDB$SET_CONTEXT('USER_SESSION', 'A', 'B') AS X FROM TL", "RDB$SET_CONTEXT"},
        {"SELECT GEN_ID(G_TL, 1) AS X FROM TL", "GEN_ID"},
        {"SELECT NEXT VALUE FOR G_TL AS X FROM TL", "NEXT VALUE FOR"},
        {"SELECT \"PG_READ_FILE\"('/etc/hostname') AS X FROM TL", "\"PG_READ_FILE\""},
        {"SELECT \"lo_export\"(1, '/tmp/x') AS X FROM TL", "\"lo_export\""},
        {"SELECT upper/**/(V), pg_read_file/* ( */('/etc/hostname') AS X FROM TL", "pg_read_file"},
        {"SELECT V AS X FROM TL; SELECT pg_read_file('/etc/hostname')", "SELECT"},
        {"SELECT V AS X FROM TL -- ;\n; DELETE FROM TL", "SELECT"},
        {"SELECT UPPER((SELECT MAX(usename) FROM pg_user)) AS X FROM TL", "pg_user"},
        {"SELECT COALESCE((SELECT version()), V) AS X FROM TL", "version"},
        {"SELECT CAST(V AS regclass) AS X FROM TL", "regclass"},
        {"SELECT V::regproc AS X FROM TL", "regproc"},
        {"SELECT V INTO NOVA FROM TL", "INTO"},
        {"SELECT V FROM TL WITH LOCK", "WITH LOCK"},
        {"SELECT V FROM TL FOR SHARE", "FOR SHARE"},
        {"WITH D AS (DELETE FROM TL RETURNING ID) SELECT COUNT(*) AS N FROM D", "SELECT"},
        {"SELECT V FROM NAO_EXISTE", "NAO_EXISTE"},
        {"SELECT A.V FROM TL A JOIN (TM CROSS JOIN SEGREDO) ON 1 = 1", "SEGREDO"},
        {"SELECT V FROM TL, SEGREDO", "SEGREDO"},
        // A name after "." that is no column of the table: PostgreSQL
        // calls the function of that name with the row.
        {"SELECT t.row_to_json AS X FROM TL t", "row_to_json"},
        {"SELECT TL.to_json AS X FROM TL", "to_json"},
        {"SELECT C.pg_column_size AS X FROM TL C", "pg_column_size"},
        {"SELECT A.ID FROM TL A JOIN TM B ON B.quote_literal = A.V", "quote_literal"},
        {"SELECT X.ID FROM TL X WHERE X.num_nulls = 0", "num_nulls"},
        {"SELECT A.ID FROM TL A WHERE EXISTS (SELECT 1 FROM TM B WHERE B.Q = A.to_jsonb)", "to_jsonb"},
        {"SELECT t.ID FROM TL AS t ORDER BY t.concat", "concat"},
        {"SELECT T.NAO_HA AS X FROM TL T", "T.NAO_HA"},
        {"SELECT ID OPERATOR(public.+) 1 AS X FROM TL", "OPERATOR"},
        {"SELECT X.A FROM (TABLE SEGREDO) X", "SEGREDO"},
        {"SELECT COUNT(*) FILTER (WHERE lo_import(V) > 0) AS X FROM TL", "lo_import"},
        {"SELECT SUM(ID) OVER (ORDER BY lo_import(V)) AS X FROM TL", "lo_import"},
        {"SELECT A FROM (VALUES (lo_import('/etc/hostname'))) AS T (A)", "lo_import"},
    };
    // Where PostgreSQL does not know the columns (a derived table, a common
    // table expression, any value in brackets) a name after "." that is a
    // function of the engine is its call.
    const Caso casosPg[] = {
        {"SELECT (t).to_json AS X FROM TL t", "to_json"},
        {"SELECT (V).lo_import AS X FROM TL", "lo_import"},
        {"SELECT (V).\"lo_import\" AS X FROM TL", "lo_import"},
        {"SELECT ('/etc/hostname').lo_import AS X", "lo_import"},
        {"SELECT (ARRAY[V])[1].lo_import AS X FROM TL", "lo_import"},
        {"SELECT (SELECT MAX(V) FROM TL).current_setting AS X", "current_setting"},
        {"SELECT (ID).pg_typeof AS X FROM TL", "pg_typeof"},
        {"SELECT D.row_to_json AS X FROM (SELECT ID FROM TL) D", "row_to_json"},
        {"SELECT D.to_json AS X FROM (SELECT ID FROM TL) AS D (to_json) WHERE D.quote_literal = ''", "quote_literal"},
        {"WITH C AS (SELECT ID FROM TL) SELECT C.to_jsonb AS X FROM C", "to_jsonb"},
        {"WITH C AS (SELECT ID FROM TL) SELECT K.to_jsonb AS X FROM C AS K", "to_jsonb"},
        {"WITH C (K) AS (SELECT ID FROM TL) SELECT C.NAO_HA AS X FROM C", "C.NAO_HA"},
        {"SELECT t.lo_import AS X FROM TL AS t (A, B)", "lo_import"},
        {"SELECT regclass 'pg_authid' AS X FROM TL", "regclass"},
        // An escaped name is the name the server decodes.
        {"SELECT ('server_version').U&\"current\\005fsetting\" AS X FROM TL", "current_setting"},
        {"SELECT (0).U&\"pg\\005fterminate\\005fbackend\" AS X FROM TL", "pg_terminate_backend"},
        {"SELECT U&\"lo!005fimport\" UESCAPE '!' ('/etc/hostname') AS X FROM TL", "lo_import"},
        {"SELECT 'a' --\r || set_config('role', session_user, true)\n AS X FROM TL", "set_config"},
        // The server bounds no aggregate's memory (work_mem does not reach
        // the text or array one builds): those that build a text are refused.
        {"SELECT STRING_AGG(LPAD(V, 100000, 'x'), ',') AS X FROM TL A, TL B", "string_agg"},
        {"SELECT \"string_agg\"(V, ',' ORDER BY ID) AS X FROM TL", "string_agg"},
        {"SELECT ARRAY_AGG(V) AS X FROM TL", "array_agg"},
        {"SELECT JSON_AGG(V) AS X FROM TL", "json_agg"},
        {"SELECT XMLAGG(XMLELEMENT(NAME a, V)) AS X FROM TL", "xml"},
    };
    const auto confere = [&](const Caso &k) {
        const QString m = recusaLeitura(c(), QString::fromUtf8(k.sql));
        EXPECT_FALSE(m.isEmpty()) << k.sql;
        EXPECT_TRUE(m.contains(QString::fromUtf8(k.nomeia), Qt::CaseInsensitive)) << k.sql << " -> " << m.toStdString();
    };
    for (const Caso &k : casos) confere(k);
    if (pg)
        for (const Caso &k : casosPg) confere(k);
    EXPECT_EQ(recusaLeitura(c(), "SELECT lo_import('/etc/hostname') AS X FROM TL"),
              QString::fromUtf8("A consulta chama a função lo_import, o que não é permitido em um relatório."));
    EXPECT_EQ(recusaLeitura(c(), "SELECT V FROM pg_shadow"),
              QString::fromUtf8("A consulta usa pg_shadow, um catálogo do sistema, o que não é permitido em um "
                                "relatório."));
    EXPECT_EQ(recusaLeitura(c(), "SELECT pg_read_file('/etc/hostname') AS X FROM TL"),
              QString::fromUtf8("A consulta chama a função pg_read_file, do sistema, o que não é permitido em um "
                                "relatório."));
    EXPECT_EQ(recusaLeitura(c(), "SELECT V FROM SEGREDO"),
              QString::fromUtf8("A consulta lê SEGREDO, que não é uma tabela do programa."));
    if (pg) {
        // PostgreSQL nests comments and reads E'' texts with escapes: what
        // the engine takes for code is what is checked.
        EXPECT_TRUE(recusaLeitura(c(), "SELECT V /* /* */ ' */ , pg_read_file('/etc/hostname') --' FROM TL")
                        .contains("pg_read_file"));
        EXPECT_TRUE(recusaLeitura(c(), "SELECT E'\\'', lo_import('/etc/hostname'), '' AS X FROM TL").contains("lo_import"));
        EXPECT_TRUE(recusaLeitura(c(), "SELECT $a$ ' $a$, lo_import('/etc/hostname') AS X FROM TL").contains("lo_import"));
    }
    EXPECT_EQ(contaLeitura(c(), "SELECT COUNT(*) FROM TL"), 20);
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(LeituraProtegida(c(), "SELECT V FROM TL WHERE ID = 3").Linhas.value(0).value(0).toString(), "nome 3");
}

// An error of the engine reaches the user in Portuguese, naming what is
// wrong; the engine's own text is kept for the error log.
TEST_P(LeituraProtegidaBD, AnEngineErrorIsSaidInPortuguese) {
    struct Caso {
        const char *sql;
        const char *diz;
    };
    const Caso casos[] = {
        {"SELECT CAST(100000 * ID AS SMALLINT) AS X FROM TL", "passou do tamanho"},
        {"SELECT ID / (ID - ID) AS X FROM TL", "divisão por zero"},
        {"SELECT NAO_HA AS X FROM TL", "NAO_HA"},
    };
    std::vector<Caso> todos(std::begin(casos), std::end(casos));
    // PostgreSQL cuts a text to the VARCHAR it is cast to; Firebird refuses it.
    if (GetParam() == Engine::Firebird)
        todos.push_back({"SELECT CAST(RPAD(V, 400, 'x') AS VARCHAR(100)) AS X FROM TL", "passou do tamanho"});
    for (const Caso &k : todos) {
        try {
            LeituraProtegida(c(), QString::fromUtf8(k.sql));
            ADD_FAILURE() << k.sql;
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8("Erro na consulta do relatório: ")) ||
                        e.Message().startsWith(QString::fromUtf8("A consulta")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(k.diz), Qt::CaseInsensitive))
                << k.sql << " -> " << e.Message().toStdString();
            for (const char *ingles : {"arithmetic", "truncation", "overflow", "length", "Column", "column", "divide",
                                       "division", "Dynamic SQL"})
                EXPECT_FALSE(e.Message().contains(QLatin1String(ingles))) << e.Message().toStdString();
        }
    }
}

// The texts reports are made of still run: joins, common table expressions
// (recursive too), subqueries, aggregates, CASE, CAST, EXTRACT, text,
// number and date functions, bound values.
TEST_P(LeituraProtegidaBD, LegitimateReportSqlStillRuns) {
    struct Caso {
        QString sql;
        QString esperado;   // the first row, values joined by "|"
    };
    const QList<Caso> casos = {
        {"SELECT A.ID, B.Q FROM TL A INNER JOIN TM B ON B.ID = A.ID LEFT JOIN TM C ON C.ID = A.ID + 10 "
         "WHERE A.ID = 2",
         "2|4"},
        {"WITH X AS (SELECT ID, N FROM TL WHERE ID <= 3), Y (K) AS (SELECT COUNT(*) FROM X) "
         "SELECT SUM(X.N) AS S, MAX(Y.K) AS K FROM X, Y",
         "7.5|3"},
        {"WITH RECURSIVE R (I) AS (SELECT MIN(ID) FROM TL UNION ALL SELECT I + 1 FROM R WHERE I < 5) "
         "SELECT COUNT(*) AS C FROM R",
         "5"},
        {"SELECT COUNT(*) AS C FROM TL WHERE ID IN (SELECT ID FROM TM) AND EXISTS (SELECT 1 FROM TM WHERE Q > 3)",
         "2"},
        {"SELECT CASE WHEN ID > 1 THEN 'muitos' ELSE 'um' END AS C, CAST(N AS INTEGER) AS I, "
         "EXTRACT(MONTH FROM D) AS M, UPPER(SUBSTRING(V FROM 1 FOR 4)) AS S, TRIM(V) AS T, "
         "COALESCE(NULLIF(V, 'nome 1'), 'vazio') AS Z, ROUND(CAST(N AS NUMERIC(10, 2)), 0) AS R, LOWER('ABC') AS L "
         "FROM TL WHERE ID = :ID",
         "um|2|2|NOME|nome 1|vazio|2|abc"},
        {"SELECT T.K FROM (SELECT ID AS K FROM TL WHERE ID = 4) AS T", "4"},
        {"SELECT CHAR_LENGTH(V) AS C, POSITION('e' IN V) AS P, REPLACE(V, 'nome', 'n') AS R, ABS(-ID) AS A, "
         "LPAD(CAST(ID AS VARCHAR(5)), 3, '0') AS Z FROM TL WHERE ID = 7",
         "6|4|n 7|7|007"},
        {"SELECT ID FROM TL WHERE V LIKE 'nome 1%' AND D BETWEEN :INI AND :FIM ORDER BY ID DESC", "19"},
        {"select count(distinct q) as c from tm; ", "2"},
        {"SELECT COUNT(*) AS C FROM TM -- todas\n; -- fim", "2"},
        // Names after ".": columns of the table, of a derived table, of a
        // common table expression, of the outer query.
        {"SELECT TL.ID, TL.V FROM TL WHERE TL.ID = 3 AND EXISTS (SELECT 1 FROM TL t WHERE t.ID = TL.ID)", "3|nome 3"},
        {"SELECT D.TOTAL, D.K FROM (SELECT SUM(ID) AS TOTAL, COUNT(*) AS K FROM TL) D", "210|20"},
        {"SELECT D.A FROM (SELECT ID, Q FROM TM) AS D (A, B) WHERE D.B = 4", "2"},
        {"WITH C AS (SELECT ID AS VALOR FROM TL WHERE ID = 5) SELECT C.VALOR, K.VALOR FROM C, C K", "5|5"},
        // Names of functions that take no single value are no call.
        {"SELECT D.VERSION, D.REPEAT FROM (SELECT ID AS VERSION, Q AS REPEAT FROM TM WHERE ID = 1) D", "1|3"},
        {"SELECT A.ID FROM TL A WHERE A.ID = (SELECT MAX(B.ID) FROM TM B WHERE B.Q > A.ID)", "2"},
    };
    for (const Caso &k : casos) {
        try {
            const TLinhasLidas r = LeituraProtegida(
                c(), k.sql, {{"ID", 1}, {"INI", QDate(2026, 1, 1)}, {"FIM", QDate(2026, 12, 31)}});
            ASSERT_FALSE(r.Linhas.isEmpty()) << k.sql.toStdString();
            QStringList v;
            for (const QVariant &x : r.Linhas.first())
                v << (x.typeId() == QMetaType::Double ? QString::number(x.toDouble()) : x.toString().trimmed());
            EXPECT_EQ(v.join('|'), k.esperado) << k.sql.toStdString();
        } catch (const EDatabaseError &e) {
            ADD_FAILURE() << k.sql.toStdString() << " -> " << e.Message().toStdString();
        }
    }
}

// A single value fetches one row: the second row, whose value the engine
// cannot compute, is never read.
TEST_P(LeituraProtegidaBD, ASingleValueFetchesOneRow) {
    SetMainDatabase(&c());
    EXPECT_EQ(BuscaValorBancoDados("SELECT 10 / (2 - ID) AS X FROM TL", "X"), "10");
    SetMainDatabase(nullptr);
    EXPECT_THROW(LeituraProtegida(c(), "SELECT 10 / (2 - ID) AS X FROM TL"), EDatabaseError);
    EXPECT_EQ(LeituraProtegida(c(), "SELECT 10 / (2 - ID) AS X FROM TL", {}, 1).Linhas.size(), 1);
}

// A result past the row or the byte limit stops with a message naming it.
TEST_P(LeituraProtegidaBD, AResultStopsAtTheRowAndByteLimits) {
    LimitesLeitura antes;
    LimiteLinhasLeituraProtegida = 5;
    EXPECT_EQ(LeituraProtegida(c(), "SELECT ID FROM TL WHERE ID <= 5").Linhas.size(), 5);
    EXPECT_EQ(recusaLeitura(c(), "SELECT ID FROM TL WHERE ID <= 6"),
              QString::fromUtf8("A consulta passou do limite de 5 linhas e foi interrompida."));
    EXPECT_EQ(recusaLeitura(c(), "SELECT A.ID FROM TL A, TL B, TL C, TL D"),
              QString::fromUtf8("A consulta passou do limite de 5 linhas e foi interrompida."));
    LimiteLinhasLeituraProtegida = antes.linhas;
    LimiteBytesLeituraProtegida = 1024 * 1024;
    EXPECT_EQ(recusaLeitura(c(), "SELECT LPAD(A.V, 8000, 'x') AS X FROM TL A, TL B"),
              QString::fromUtf8("A consulta passou do limite de 1 MB de dados e foi interrompida."));
    EXPECT_EQ(LeituraProtegida(c(), "SELECT LPAD(V, 8000, 'x') AS X FROM TL WHERE ID <= 2").Linhas.size(), 2);
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(contaLeitura(c(), "SELECT COUNT(*) FROM TL"), 20);
}

// Inside a transaction the caller holds, the read leaves nothing behind and
// the caller's work goes on. It runs apart from that transaction (the
// reading role's connection on PostgreSQL, the helper process on embedded
// Firebird) and sees what is committed, as another clerk would.
TEST_P(LeituraProtegidaBD, AReadInsideTheCallersTransactionSeesWhatIsCommitted) {
    {
        TTransacao t(c());
        execSql(c(), "INSERT INTO TM VALUES (3, 5)");
        const TLinhasLidas r = LeituraProtegida(c(), "SELECT COUNT(*) AS N FROM TM");
        EXPECT_EQ(r.Linhas.value(0).value(0).toInt(), 2);
        EXPECT_TRUE(c().InTransaction());
        // A refused and a failed read do not end it either.
        EXPECT_THROW(LeituraProtegida(c(), "SELECT pg_read_file('x') AS X FROM TM"), EDatabaseError);
        EXPECT_THROW(LeituraProtegida(c(), "SELECT 1 / (Q - Q) AS X FROM TM"), EDatabaseError);
        execSql(c(), "INSERT INTO TM VALUES (4, 6)");
        EXPECT_EQ(LeituraProtegida(c(), "SELECT COUNT(*) AS N FROM TM").Linhas.value(0).value(0).toInt(), 2);
        EXPECT_EQ(contaLeitura(c(), "SELECT COUNT(*) FROM TM"), 4);
        t.Commit();
    }
    EXPECT_FALSE(c().InTransaction());
    EXPECT_EQ(contaLeitura(c(), "SELECT COUNT(*) FROM TM"), 4);
    // Another connection sees the committed rows only.
    auto outra = db->another();
    EXPECT_EQ(LeituraProtegida(*outra, "SELECT COUNT(*) AS N FROM TM").Linhas.value(0).value(0).toInt(), 4);
}

// Comments, quotes, escaped names and introducers are read as the engine
// reads them: each text hides a call of a function outside the allow-list
// (%1) behind a comment end or a quoting form. The engine itself, run
// without the check, tells whether the call was code; the check refuses
// exactly the texts where it was, and runs the others to the engine's result.
TEST_P(LeituraProtegidaBD, CommentsQuotesAndEscapesAreReadAsTheEngineReadsThem) {
    const bool pg = GetParam() == Engine::Postgres;
    const QString chamada = pg ? "version()" : "RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION')";
    const QString marca =
        LeituraProtegidaTeste::SemConferencia(c(), "SELECT " + chamada + " AS X FROM TL WHERE ID = 1")
            .Linhas.value(0).value(0).toString();
    ASSERT_FALSE(marca.isEmpty());
    QStringList textos = {
        "SELECT 'a' --\r || %1\n AS X FROM TL WHERE ID = 1",
        "SELECT 'a' -- x\r\n || %1 AS X FROM TL WHERE ID = 1",
        "SELECT 'a' --\n || %1 AS X FROM TL WHERE ID = 1",
        "SELECT 'a' /* \r -- */ || %1 AS X FROM TL WHERE ID = 1",
        "SELECT 'a' || '--' || %1 AS X FROM TL WHERE ID = 1",
        "SELECT 'x'' -- ' || %1 AS X FROM TL WHERE ID = 1",
        "SELECT 'a' AS \"it's\", 'b' || %1 AS X FROM TL WHERE ID = 1",
        "SELECT 'a' --\r AS X FROM TL WHERE ID = 1\n",
    };
    if (pg)
        textos << "SELECT E'\\' -- ' || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT $q$ ' -- $q$ || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT U&'\\0027 --' || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT 'a' /* /* */ || %1 -- */\n AS X FROM TL WHERE ID = 1"
               << "SELECT U&\"\\0076\" || %1 AS X FROM TL WHERE ID = 1";
    else
        textos << "SELECT q'{ ' }' || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT Q'( -- )' || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT q'! '' !' || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT x'2D2D' || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT _UTF8 '--' || %1 AS X FROM TL WHERE ID = 1"
               << "SELECT _WIN1252 'a' --\r || %1\n AS X FROM TL WHERE ID = 1"
               << "SELECT 'a' /* /* */ || %1 -- */\n AS X FROM TL WHERE ID = 1";
    int codigo = 0;
    for (const QString &t : textos) {
        const QString sql = QString(t).replace("%1", chamada);
        QString doMotor;
        try {
            const TLinhasLidas r = LeituraProtegidaTeste::SemConferencia(c(), sql);
            doMotor = r.Linhas.value(0).value(r.Coluna("X")).toString();
        } catch (const EDatabaseError &e) {
            ADD_FAILURE() << "o motor recusou: " << sql.toStdString() << " -> " << e.Message().toStdString();
            continue;
        }
        const bool chamou = doMotor.contains(marca);
        codigo += chamou;
        const QString m = recusaLeitura(c(), sql);
        if (chamou) {
            EXPECT_TRUE(m.contains(pg ? "version" : "RDB$GET_CONTEXT")) << sql.toStdString() << " -> " << m.toStdString();
        } else {
            EXPECT_EQ(m, QString()) << sql.toStdString();
            if (m.isEmpty()) {
                const TLinhasLidas r = LeituraProtegida(c(), sql);
                EXPECT_EQ(r.Linhas.value(0).value(r.Coluna("X")).toString(), doMotor) << sql.toStdString();
            }
        }
    }
    // Both readings occur: the table tells code from text, not one of them.
    EXPECT_GT(codigo, 2);
    EXPECT_LT(codigo, textos.size());
    // A control character other than tab, CR and LF is refused before any check.
    for (const QString &controle : {QString(QChar(0)), QString("\x0b"), QString("\x0c"), QString("\x1a"),
                                    QString("\x7f"), QString(QChar(0x85))}) {
        const QString sql = "SELECT V FROM TL WHERE ID = 1" + controle + "-- x";
        EXPECT_TRUE(recusaLeitura(c(), sql).startsWith(QString::fromUtf8("A consulta contém um caractere de controle")))
            << int(controle[0].unicode());
    }
    EXPECT_EQ(LeituraProtegida(c(), "SELECT V\tFROM TL\r\nWHERE ID = 1").Linhas.value(0).value(0).toString(), "nome 1");
}

// Placeholders are read once, the engine's way, by the statement check and
// by the query layer alike: a ":" or "?" inside a comment, a quoted text or
// a quoted name is no placeholder, a "::" is a cast. Each text takes one
// criterion and gives the row it names, both as report SQL and as a query.
TEST_P(LeituraProtegidaBD, PlaceholdersAreReadAlikeByTheCheckAndTheQuery) {
    const bool pg = GetParam() == Engine::Postgres;
    QStringList textos = {
        "SELECT ID, V FROM TL -- 10:30\nWHERE ID = :ID",
        "-- cabeçalho: :A e ?\nSELECT ID, V FROM TL WHERE ID = :ID",
        "SELECT ID, V FROM TL /* :X e ? */ WHERE ID = :ID",
        "SELECT ID, V FROM TL WHERE ID = :ID -- it's 10:30 ?",
        "SELECT ID, V FROM TL WHERE ID = :ID /* fim: 'x */",
        "SELECT ID, V FROM TL WHERE V <> 'a:b ?' AND V <> 'it''s :Y' AND ID = :ID",
        "SELECT ID, V AS \":Z?\" FROM TL WHERE ID = :ID",
        "SELECT ID, V FROM TL WHERE ID = :ID --\r AND 1 = 1",
    };
    if (pg)
        textos << "SELECT ID::integer, V::text FROM TL WHERE ID = :ID::integer"
               << "SELECT ID, V FROM TL WHERE V <> $q$:Z ? ' $q$ AND ID = :ID"
               << "SELECT ID, V FROM TL WHERE V <> E'\\':Z' AND ID = :ID"
               << "SELECT ID, V FROM TL /* a /* :X */ ? */ WHERE ID = :ID";
    else
        textos << "SELECT CAST(ID AS INTEGER), V FROM TL WHERE ID = CAST(:ID AS INTEGER)"
               << "SELECT ID, V FROM TL WHERE V <> q'{:Z ? ' }' AND ID = :ID";
    for (const QString &sql : textos) {
        try {
            const TLinhasLidas r = LeituraProtegida(c(), sql, {{"ID", 3}});
            EXPECT_EQ(r.Linhas.size(), 1) << sql.toStdString();
            EXPECT_EQ(r.Linhas.value(0).value(1).toString(), "nome 3") << sql.toStdString();
        } catch (const EDatabaseError &e) {
            ADD_FAILURE() << "relatório: " << sql.toStdString() << " -> " << e.Message().toStdString();
        }
        try {
            TQuery q(&c());
            q.SetText(sql);
            EXPECT_EQ(q.ParamNames(), QStringList{"ID"}) << sql.toStdString();
            q.ParamByName("ID", 3);
            q.Open();
            EXPECT_EQ(q.Field(1).toString(), "nome 3") << sql.toStdString();
            q.Next();
            EXPECT_TRUE(q.Eof()) << sql.toStdString();
        } catch (const EDatabaseError &e) {
            ADD_FAILURE() << "consulta: " << sql.toStdString() << " -> " << e.Message().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LeituraProtegidaBD, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

namespace {

// The message of the server's refusal of a text the statement check would
// have refused itself ("" when it ran).
QString recusaDoServidor(TConexao &c, const QString &sql) {
    try {
        LeituraProtegidaTeste::SemConferencia(c, sql);
        return QString();
    } catch (const EDatabaseError &e) {
        return e.Message();
    }
}

// A PostgreSQL database with a table TL of one row, and another clerk's session on it.
struct ComOutraSessao {
    Fresh db{Engine::Postgres};
    std::unique_ptr<TConexao> outra;
    int pid = 0;
    ComOutraSessao() {
        execSql(db.conn(), "CREATE TABLE TL (ID INTEGER, V VARCHAR(20))");
        execSql(db.conn(), "INSERT INTO TL VALUES (1, 'um')");
        outra = db.another();
        pid = contaLeitura(*outra, "SELECT pg_backend_pid()");
    }
};

const QString MsgSemPermissao =
    QString::fromUtf8("A consulta foi recusada pelo banco de dados por falta de permissão: um relatório só pode ler "
                      "as tabelas do programa.");

} // namespace

// On PostgreSQL report SQL runs under a role that may only read the
// program's tables: what the statement check might ever let through, the
// server refuses, whichever connection the read runs on; the program's
// tables, those made later too, are read as before.
TEST(LeituraProtegidaPapel, WhatTheCheckMissesTheServerRefuses) {
    ComOutraSessao base;
    Fresh &db = base.db;
    TConexao &c = db.conn();
    auto &outra = base.outra;
    const int pid = base.pid;
    const QStringList hostis = {
        "SELECT pg_read_file('/etc/hostname') AS X",
        QString("SELECT pg_terminate_backend(%1) AS X").arg(pid),
        "SELECT lo_import('/etc/hostname') AS X",
        "SELECT COUNT(*) AS N FROM pg_authid",
        "SELECT SENHA AS X FROM vardo_papeis.senha_leitura",
    };
    const auto confere = [&](const char *onde) {
        for (const QString &sql : hostis) {
            const QString m = recusaDoServidor(c, sql);
            EXPECT_TRUE(m.startsWith(MsgSemPermissao)) << onde << ": " << sql.toStdString() << " -> " << m.toStdString();
        }
    };
    confere("direta");
    {
        TLeituraCancelavel escopo;   // on a worker's connection of its own
        confere("em escopo");
        EXPECT_EQ(LeituraProtegida(c, "SELECT V FROM TL").Linhas.value(0).value(0).toString(), "um");
    }
    {
        TTransacao t(c);
        execSql(c, "INSERT INTO TL VALUES (2, 'dois')");
        confere("na transação");
        // Read as another clerk reads: the caller's row is not committed yet.
        EXPECT_EQ(LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt(), 1);
        // The caller's work goes on with its own rights.
        EXPECT_EQ(contaLeitura(c, "SELECT COUNT(*) FROM pg_authid WHERE rolname = current_user"), 1);
        t.Commit();
    }
    // The other session lives on and sees the caller's work.
    EXPECT_EQ(contaLeitura(*outra, "SELECT COUNT(*) FROM TL"), 2);
    execSql(c, "CREATE TABLE TN (N INTEGER)");
    execSql(c, "INSERT INTO TN VALUES (7)");
    EXPECT_EQ(LeituraProtegida(c, "SELECT N FROM TN").Linhas.value(0).value(0).toInt(), 7);
    // A table the grants missed (made before them) is granted at the read.
    execSql(c, QString("REVOKE SELECT ON TN FROM %1_leitura").arg(db.name()));
    EXPECT_EQ(LeituraProtegida(c, "SELECT N FROM TN").Linhas.value(0).value(0).toInt(), 7);
    // The program's account keeps its own rights.
    EXPECT_EQ(contaLeitura(c, "SELECT COUNT(*) FROM pg_authid WHERE rolname = current_user"), 1);
}

// Report SQL runs on a connection that logs in as the reading role, also
// inside a transaction the caller holds: with the statement check off,
// nothing inside the statement returns to the account (set_config of the
// role, its reset, the session's user), and another clerk's session
// survives pg_terminate_backend.
TEST(LeituraProtegidaPapel, TheReadingRoleCannotBeLeftFromInsideTheStatement) {
    ComOutraSessao base;
    TConexao &c = base.db.conn();
    auto &outra = base.outra;
    const QString conta = c.UserName();
    const QString papel = base.db.name() + "_leitura";
    const int pid = base.pid;
    const QStringList textos = {
        "SELECT set_config('role', session_user, true) || ' ' || current_user AS X",
        "SELECT set_config('role', 'none', true) || ' ' || current_user AS X",
        QString("SELECT set_config('role', '%1', true) || ' ' || current_user AS X").arg(conta),
        QString("SELECT set_config('session_authorization', '%1', true) || ' ' || current_user AS X").arg(conta),
        QString("SELECT set_config('role', session_user, true) || CAST(pg_terminate_backend(%1) AS TEXT) || "
                "current_user AS X").arg(pid),
    };
    const auto confere = [&](const char *onde) {
        for (const QString &sql : textos) {
            try {
                const QString x = LeituraProtegidaTeste::SemConferencia(c, sql).Linhas.value(0).value(0).toString();
                EXPECT_TRUE(x.endsWith(papel)) << onde << ": " << sql.toStdString() << " -> " << x.toStdString();
            } catch (const EDatabaseError &e) {
                EXPECT_FALSE(e.Message().isEmpty());   // the server refused it
            }
            EXPECT_EQ(contaLeitura(*outra, "SELECT COUNT(*) FROM TL"), 1) << onde << ": " << sql.toStdString();
        }
        EXPECT_EQ(LeituraProtegidaTeste::SemConferencia(c, "SELECT session_user AS U").Linhas.value(0).value(0), papel);
    };
    confere("direta");
    {
        TLeituraCancelavel escopo;   // on a worker's connection of its own
        confere("em escopo");
    }
    // The role made anew, as at a program start, at a read inside the
    // caller's transaction: that transaction is neither used nor ended.
    LeituraProtegidaTeste::EsquecePapeis();
    {
        TTransacao t(c);
        execSql(c, "INSERT INTO TL VALUES (2, 'dois')");
        confere("na transação");
        EXPECT_TRUE(c.InTransaction());
        EXPECT_EQ(contaLeitura(c, "SELECT COUNT(*) FROM TL WHERE current_user = session_user"), 2);
        t.Commit();
    }
    EXPECT_EQ(contaLeitura(*outra, "SELECT COUNT(*) FROM TL"), 2);
    // The program's own connection keeps the account.
    EXPECT_EQ(contaLeitura(c, "SELECT COUNT(*) FROM pg_authid WHERE rolname = current_user"), 1);
    // The role logs in, is a member of nothing, and its password is no
    // clear text on the server.
    EXPECT_EQ(contaLeitura(c, "SELECT COUNT(*) FROM pg_roles r WHERE rolname = '" + papel + "' AND rolcanlogin AND "
                              "NOT EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.member = r.oid)"),
              1);
    EXPECT_EQ(contaLeitura(c, "SELECT COUNT(*) FROM pg_authid WHERE rolname = '" + papel + "' AND "
                              "(rolpassword LIKE 'SCRAM-SHA-256$%' OR rolpassword LIKE 'md5%')"),
              1);
}

// Program instances that start at once each find or make the one role, and
// none of their reads fails for it.
TEST(LeituraProtegidaPapel, InstancesStartingAtOnceShareTheRole) {
    Fresh db(Engine::Postgres);
    execSql(db.conn(), "CREATE TABLE TL (ID INTEGER)");
    execSql(db.conn(), "INSERT INTO TL VALUES (1)");
    TConexao modelo(QStringLiteral("modelo"));
    db.conn().CloneTo(modelo);
    constexpr int instancias = 4;
    std::latch juntas(instancias);
    std::vector<QString> falhas(instancias);
    std::vector<std::thread> fios;
    for (int i = 0; i < instancias; ++i)
        fios.emplace_back([&, i] {
            TConexao c(QString("instancia%1").arg(i));
            modelo.CloneTo(c);
            try {
                c.Open();
                juntas.arrive_and_wait();
                if (i % 2 == 0) LeituraProtegidaTeste::EsquecePapeis();
                if (LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt() != 1)
                    falhas[i] = "contagem";
                const QString m = recusaDoServidor(c, "SELECT pg_read_file('/etc/hostname') AS X");
                if (!m.startsWith(MsgSemPermissao)) falhas[i] = m;
            } catch (const EDatabaseError &e) {
                falhas[i] = e.Message();
            }
            c.Close();
        });
    for (auto &f : fios) f.join();
    for (int i = 0; i < instancias; ++i) EXPECT_EQ(falhas[i], QString()) << i;
    EXPECT_EQ(contaLeitura(db.conn(), QString("SELECT COUNT(*) FROM pg_roles WHERE rolname = '%1_leitura' AND "
                                              "rolcanlogin AND NOT rolsuper").arg(db.name())),
              1);
}

// One program start, run by the test below in a process of its own: it
// connects, says so, waits for the others, makes its first report read
// and prints whom it read as.
TEST(LeituraProtegidaPapel, DISABLED_UmProgramaLeAoIniciar) {
    const QString sinal = qEnvironmentVariable("VARDO_TESTE_SINAL");
    TConexao c(QStringLiteral("programa"));
    c.ServerType = BD_PostgreSQL;
    c.ServerTypeSet = true;
    c.ReconnectTimeout = 0;
    c.RemoteDatabase = qEnvironmentVariable("VARDO_TEST_PG_HOST") + '/' + qEnvironmentVariable("VARDO_TEST_PG_PORT") +
                       ':' + qEnvironmentVariable("VARDO_TESTE_BANCO");
    c.Params = {"USER NAME=" + qEnvironmentVariable("VARDO_TEST_PG_USER"),
                "PASSWORD=" + qEnvironmentVariable("VARDO_TEST_PG_PASSWORD")};
    c.Open();
    QFile(sinal + "/pronto" + qEnvironmentVariable("VARDO_TESTE_INDICE")).open(QIODevice::WriteOnly);
    for (int i = 0; i < 3000 && !QFile::exists(sinal + "/vai"); ++i) QThread::msleep(2);
    QString r;
    try {
        r = LeituraProtegida(c, "SELECT current_user || '/' || session_user AS X", {}, 1).Linhas.value(0).value(0).toString();
    } catch (const EDatabaseError &e) {
        r = "erro: " + e.Message();
    }
    std::printf("LIDO[%s]\n", r.toUtf8().constData());
}

// Twelve programs on one database, each making its first report read at
// the same moment, twice over: every read runs as the reading role,
// none on the account's connection, and no start changes the role's
// password under the others (a reader of the first round, reconnecting
// later, still logs in).
TEST(LeituraProtegidaPapel, TwelveProgramsStartingAtOnceAllReadAsTheRole) {
    Fresh db(Engine::Postgres);
    execSql(db.conn(), "CREATE TABLE TL (ID INTEGER)");
    const QString papel = db.name() + "_leitura";
    const QString esperado = papel + '/' + papel;
    const QString senhaDoPapel = "SELECT COALESCE(MAX(rolpassword), '') FROM pg_authid WHERE rolname = '" + papel + "'";
    const auto senhaAtual = [&] {
        TQuery q(&db.conn());
        q.SetText(senhaDoPapel);
        q.Open();
        return q.Field(0).toString();
    };
    constexpr int programas = 12;
    int comoPapel = 0, leituras = 0;
    QStringList outras;
    QString senha;
    for (int rodada = 0; rodada < 2; ++rodada) {
        QTemporaryDir sinal;
        std::vector<std::unique_ptr<QProcess>> ps;
        for (int i = 0; i < programas; ++i) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("VARDO_TESTE_SINAL", sinal.path());
            env.insert("VARDO_TESTE_BANCO", db.name());
            env.insert("VARDO_TESTE_INDICE", QString::number(i));
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--gtest_also_run_disabled_tests", "--gtest_filter=LeituraProtegidaPapel.DISABLED_UmProgramaLeAoIniciar"});
            ps.push_back(std::move(p));
        }
        const auto prontos = [&] {
            return QDir(sinal.path()).entryList({"pronto*"}, QDir::Files).size();
        };
        for (int i = 0; i < 3000 && prontos() < programas; ++i) QThread::msleep(10);
        ASSERT_EQ(prontos(), programas);
        QFile(sinal.path() + "/vai").open(QIODevice::WriteOnly);
        for (auto &p : ps) {
            ASSERT_TRUE(p->waitForFinished(60000));
            const QString saida = QString::fromUtf8(p->readAll());
            const qsizetype a = saida.indexOf("LIDO["), b = saida.indexOf("]\n", a);
            const QString lido = a < 0 ? saida : saida.mid(a + 5, b - a - 5);
            ++leituras;
            if (lido == esperado) ++comoPapel;
            else outras << lido;
        }
        // Made once, by the first start; no start sets it again.
        if (rodada == 0) senha = senhaAtual();
        EXPECT_TRUE(senhaAtual() == senha) << "rodada " << rodada;
    }
    EXPECT_EQ(comoPapel, leituras) << outras.join("\n").toStdString();
    EXPECT_EQ(leituras, 2 * programas);
}

// A statement on the server as its administrator, through psql on the
// server's own terms; psql's output (empty when all went through).
QString comoAdministrador(const QString &banco, const QString &sql) {
    QProcess psql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PGPASSWORD", qEnvironmentVariable("VARDO_TEST_PG_PASSWORD"));
    psql.setProcessEnvironment(env);
    psql.setProcessChannelMode(QProcess::MergedChannels);
    psql.start("psql", {"-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", qEnvironmentVariable("VARDO_TEST_PG_HOST"), "-p",
                        qEnvironmentVariable("VARDO_TEST_PG_PORT"), "-U", qEnvironmentVariable("VARDO_TEST_PG_USER"),
                        "-d", banco, "-c", sql});
    psql.waitForFinished(30000);
    const QString saida = QString::fromUtf8(psql.readAll()).trimmed();
    return psql.exitCode() == 0 ? saida : "psql " + QString::number(psql.exitCode()) + ": " + saida;
}

// Where the account may not make roles, or a role of that name has rights
// of its own, reads run as the program's account; where the account may
// not make it, the administrator is told once, with statements that make
// the role without giving the account any right (no CREATEROLE): run as
// told, the account's reads run as the role from its next start on.
TEST(LeituraProtegidaPapel, WithoutAReadingRoleReadsRunAsTheAccount) {
    auto avisos = scriptedPrompt();
    TConexao admin(QStringLiteral("admin"));
    QString conta;
    {
        Fresh db(Engine::Postgres);
        db.conn().CloneTo(admin);
        admin.RemoteDatabase = admin.Host() + ":postgres";
        const QString papel = db.name() + "_leitura";
        conta = db.name() + "_conta";
        execSql(db.conn(), "CREATE ROLE " + conta + " LOGIN PASSWORD 'senha da conta'");
        execSql(db.conn(), "GRANT ALL ON SCHEMA public TO " + conta);
        TConexao c(QStringLiteral("conta"));
        db.conn().CloneTo(c);
        c.Params = {"USER NAME=" + conta, "PASSWORD=senha da conta"};
        c.Open();
        execSql(c, "CREATE TABLE TL (ID INTEGER)");
        execSql(c, "INSERT INTO TL VALUES (1)");
        EXPECT_EQ(LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt(), 1);
        EXPECT_EQ(LeituraProtegidaTeste::SemConferencia(c, "SELECT CURRENT_USER AS U").Linhas.value(0).value(0), conta);
        EXPECT_EQ(contaLeitura(db.conn(), "SELECT COUNT(*) FROM pg_roles WHERE rolname = '" + papel + "'"), 0);
        EXPECT_EQ(LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt(), 1);
        ASSERT_EQ(avisos->shown.size(), 1);
        EXPECT_EQ(avisos->shown[0].kind, "warning");
        const QString aviso = avisos->shown[0].text;
        EXPECT_TRUE(aviso.contains("CREATE ROLE \"" + papel + "\" LOGIN NOINHERIT PASSWORD '<senha>';")) << aviso.toStdString();
        EXPECT_FALSE(aviso.contains("CREATEROLE")) << aviso.toStdString();
        {
            // Without a role a read inside the caller's transaction runs in it.
            TTransacao t(c);
            execSql(c, "INSERT INTO TL VALUES (2)");
            EXPECT_EQ(LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt(), 2);
            EXPECT_THROW(LeituraProtegida(c, "SELECT 1 / (ID - ID) AS N FROM TL"), EDatabaseError);
            EXPECT_TRUE(c.InTransaction());
            t.Commit();
        }
        EXPECT_EQ(contaLeitura(db.conn(), "SELECT COUNT(*) FROM TL"), 2);

        // The administrator runs the statements as told, with a password of
        // his own; the program, at its next start, reads as the role.
        QString comandos;
        for (const QString &linha : aviso.split("\r\n"))
            if (linha.endsWith(';')) comandos += QString(linha).replace("<senha>", "Xq7-senha longa do administrador") + '\n';
        EXPECT_EQ(comoAdministrador(db.name(), comandos), "");
        LeituraProtegidaTeste::EsquecePapeis();
        avisos->clear();
        EXPECT_EQ(LeituraProtegidaTeste::SemConferencia(c, "SELECT session_user AS U").Linhas.value(0).value(0), papel);
        EXPECT_EQ(LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt(), 2);
        EXPECT_EQ(avisos->shown.size(), 0) << avisos->last().toStdString();
        EXPECT_EQ(contaLeitura(db.conn(), "SELECT COUNT(*) FROM pg_roles WHERE rolname = '" + conta +
                                              "' AND NOT rolcreaterole AND NOT rolsuper"),
                  1);
        c.Close();
        execSql(db.conn(), "DROP OWNED BY " + conta);
        execSql(db.conn(), "DROP ROLE " + papel);

        for (const char *direitos : {"CREATEDB", "NOLOGIN IN ROLE pg_read_server_files"}) {
            execSql(db.conn(), "CREATE ROLE " + papel + " " + direitos);
            LeituraProtegidaTeste::EsquecePapeis();
            EXPECT_EQ(
                LeituraProtegidaTeste::SemConferencia(db.conn(), "SELECT CURRENT_USER AS U").Linhas.value(0).value(0),
                db.conn().UserName())
                << direitos;
            EXPECT_TRUE(avisos->last().contains("ALTER ROLE \"" + papel + "\" NOSUPERUSER NOCREATEDB")) << direitos;
            execSql(db.conn(), "DROP ROLE " + papel);
        }
    }
    admin.Open();
    execSql(admin, "DROP ROLE " + conta);
}

// A role that exists but cannot log in is never replaced by the account:
// the read is refused with a message. A role whose password was changed by
// hand gets again the one kept, and so does one the server lost; reads go on.
TEST(LeituraProtegidaPapel, AReadThatCannotLogInAsTheRoleIsRefused) {
    ComOutraSessao base;
    TConexao &c = base.db.conn();
    const QString papel = base.db.name() + "_leitura";
    ASSERT_EQ(LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt(), 1);
    const char *const MsgSemEntrar = "A consulta do relatório não foi executada: não foi possível entrar no banco de "
                                     "dados com o papel de leitura dos relatórios";
    const struct {
        const char *mudanca;   // %1: the role
        const char *lido;      // the refusal's start; none: read as the role
    } casos[] = {
        {"ALTER ROLE %1 NOLOGIN", MsgSemEntrar},
        {"ALTER ROLE %1 CONNECTION LIMIT 0", MsgSemEntrar},
        {"ALTER ROLE %1 PASSWORD 'trocada a mão'", ""},
        {"DROP OWNED BY %1; DROP ROLE %1", ""},
    };
    for (const auto &caso : casos) {
        for (const QString &sql : QString(caso.mudanca).arg(papel).split("; ")) execSql(c, sql);
        LeituraProtegidaTeste::EsquecePapeis();   // as a program that starts
        QString lido;
        try {
            lido = LeituraProtegidaTeste::SemConferencia(c, "SELECT session_user AS U").Linhas.value(0).value(0).toString();
        } catch (const EDatabaseError &e) {
            lido = e.Message();
        }
        const QString esperado = *caso.lido ? QString::fromUtf8(caso.lido) : papel;
        EXPECT_TRUE(lido.startsWith(esperado)) << caso.mudanca << ": " << lido.toStdString();
        execSql(c, "ALTER ROLE " + papel + " LOGIN CONNECTION LIMIT -1");
    }
    EXPECT_EQ(LeituraProtegida(c, "SELECT COUNT(*) AS N FROM TL").Linhas.value(0).value(0).toInt(), 1);
}

// What a report read takes of the server is bounded on the reading role:
// a sort over a cross join of the table stops at the role's temporary
// space, refused by the server itself, with a message; the role's settings
// on the server say so; a read within the bounds runs as before.
TEST(LeituraProtegidaPapel, AReadStopsAtTheServersTemporarySpaceBound) {
    struct Volta {
        int temporario = LimiteTemporarioLeituraMB, memoria = MemoriaLeituraMB, ms = LimiteLeituraProtegidaMs;
        ~Volta() {
            LimiteTemporarioLeituraMB = temporario;
            MemoriaLeituraMB = memoria;
            LimiteLeituraProtegidaMs = ms;
        }
    } volta;
    LimiteTemporarioLeituraMB = 2;
    MemoriaLeituraMB = 1;
    LimiteLeituraProtegidaMs = 20000;
    Fresh db(Engine::Postgres);
    execSql(db.conn(), "CREATE TABLE TB (ID INTEGER)");
    execSql(db.conn(), "INSERT INTO TB SELECT generate_series(1, 3000)");
    const QString papel = db.name() + "_leitura";
    EXPECT_EQ(recusaLeitura(db.conn(), "SELECT A.ID AS X, B.ID AS Y FROM TB A CROSS JOIN TB B ORDER BY A.ID + B.ID DESC, B.ID")
                  .toStdString(),
              "A consulta passou do limite de 2 MB de espaço temporário no servidor e foi interrompida.");
    EXPECT_EQ(comoAdministrador(db.name(), "SELECT array_to_string(rolconfig, ' ') FROM pg_roles WHERE rolname = '" +
                                               papel + "'")
                  .toStdString(),
              "statement_timeout=20000 work_mem=1MB temp_file_limit=2MB");
    EXPECT_EQ(LeituraProtegida(db.conn(), "SELECT COUNT(*) AS N FROM TB A CROSS JOIN TB B WHERE A.ID <= 10")
                  .Linhas.value(0).value(0).toInt(),
              30000);
}

// The one reading follows each engine's own quoting and comments, so that
// what the engine takes for code is what is checked.
TEST(SqlLeitura, EachEngineTextIsReadAsItsEngineReadsIt) {
    const auto programa = [](const QString &n) { return n.compare("TL", Qt::CaseInsensitive) == 0; };
    struct Caso {
        TBDSuportados engine;
        const char *sql;
        const char *recusa;   // "" when accepted; else a part of the message
    };
    const Caso casos[] = {
        {BD_PostgreSQL, "SELECT $x$ ' $x$ AS A, V FROM TL", ""},
        {BD_PostgreSQL, "SELECT $x$ ' $x$, lo_import('/etc/hostname') FROM TL", "lo_import"},
        {BD_PostgreSQL, "SELECT 'a\\', lo_import('/etc/hostname'), '' FROM TL", "lo_import"},
        {BD_PostgreSQL, "SELECT e'\\'', V FROM TL", ""},
        {BD_PostgreSQL, "SELECT V::NUMERIC(10, 2)::TEXT, CAST(V AS DOUBLE PRECISION) FROM TL", ""},
        {BD_PostgreSQL, "SELECT 1FROM pg_authid", "pg_authid"},
        {BD_FireBird, "SELECT Q'{it's}' AS A, V FROM TL", ""},
        {BD_FireBird, "SELECT Q'{ ' }', GEN_ID(G, 1) FROM TL", "GEN_ID"},
        {BD_FireBird, "SELECT V FROM TL /* /* */ , RDB$GET_CONTEXT('SYSTEM', 'DB_NAME') FROM TL", "RDB$GET_CONTEXT"},
        {BD_FireBird, "SELECT CAST(V AS VARCHAR(10) CHARACTER SET UTF8), DATEADD(1 DAY TO D) FROM TL", ""},
        {BD_MySql, "SELECT \"\\\"\", LOAD_FILE('/etc/hostname'), \"\\\"\" FROM TL", "LOAD_FILE"},
        {BD_MySql, "SELECT 1 /*! , SLEEP(10) */ FROM TL", "SELECT"},
        {BD_MySql, "SELECT 1--1\n, SLEEP(10) FROM TL", "SLEEP"},
        {BD_MySql, "SELECT 1 # , SLEEP(10)\n FROM TL", ""},
        {BD_SqlServer, "SELECT [a]]b], V FROM TL", ""},
        {BD_SqlServer, "SELECT V /* /* */ , xp_cmdshell('dir') */ FROM TL", ""},
        {BD_SqlServer, "SELECT V, OPENROWSET('x', 'y', 'z') FROM TL", "OPENROWSET"},
        {BD_SqlServer, "SELECT V FROM sys.objects", "sys.objects"},
    };
    for (const Caso &k : casos) {
        const QString m = ConfereLeitura(QString::fromUtf8(k.sql), k.engine, programa);
        if (*k.recusa == 0) EXPECT_EQ(m, QString()) << k.sql;
        else EXPECT_TRUE(m.contains(QString::fromUtf8(k.recusa))) << k.sql << " -> " << m.toStdString();
    }
}

// Firebird builds the blobs a statement makes in pages of the database file,
// which stay allocated after the read: a report read that would build one is
// refused before it runs, and the file keeps its size. Plain reads of memo
// columns go on.
TEST(LeituraProtegidaFirebird, AReadThatWouldBuildABlobIsRefusedAndTheFileKeepsItsSize) {
    Fresh db(Engine::Firebird);
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE CADASTRO (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(40), OBS BLOB SUB_TYPE TEXT)");
    execSql(c, "INSERT INTO CADASTRO VALUES (1, 'um', 'memo do um')");
    execSql(c, "INSERT INTO CADASTRO VALUES (2, 'dois', NULL)");
    const qint64 antes = QFileInfo(db.name()).size();
    // The tester's text, smaller: the engine would write some 6 MB into the file.
    const QString m = recusaLeitura(
        c, "SELECT LPAD(CAST('' AS BLOB SUB_TYPE TEXT), 2000000, 'x') AS X FROM CADASTRO ROWS 1");
    EXPECT_TRUE(m.contains("BLOB")) << m.toStdString();
    const char *recusadas[] = {
        "SELECT LPAD(OBS, 2000000, 'x') AS X FROM CADASTRO",
        "SELECT C.OBS || LPAD('', 30000, 'x') AS X FROM CADASTRO C",
        "SELECT COALESCE(OBS, LPAD('', 30000, 'x')) AS X FROM CADASTRO",
        "SELECT LIST(LPAD(NOME, 30000, 'x')) AS X FROM CADASTRO",
        "SELECT REPLACE(M, 'm', LPAD('', 30000, 'x')) AS X FROM (SELECT OBS AS M FROM CADASTRO) D",
        "WITH W (A) AS (SELECT OBS FROM CADASTRO) SELECT RPAD(A, 100000, 'x') AS X FROM W",
        "SELECT CASE WHEN ID > 0 THEN OBS ELSE LPAD('', 30000, 'x') END AS X FROM CADASTRO",
        "SELECT OBS AS X FROM CADASTRO UNION ALL SELECT LPAD('', 30000, 'x') FROM CADASTRO",
        "SELECT (SELECT OBS FROM CADASTRO WHERE ID = 1) || LPAD('', 30000, 'x') AS X FROM CADASTRO",
    };
    for (const char *sql : recusadas)
        EXPECT_TRUE(recusaLeitura(c, sql).contains("BLOB")) << sql << " -> " << recusaLeitura(c, sql).toStdString();
    EXPECT_EQ(QFileInfo(db.name()).size(), antes);
    // Read as stored, compared, measured or converted: no blob is built.
    const TLinhasLidas r = LeituraProtegida(
        c, "SELECT C.OBS, CAST(OBS AS VARCHAR(20)) AS V, CHAR_LENGTH(OBS) AS N, POSITION('do' IN OBS) AS P, "
           "(SELECT COUNT(OBS) FROM CADASTRO) AS Q FROM CADASTRO C "
           "WHERE OBS CONTAINING 'MEMO' AND OBS IS NOT NULL AND C.OBS LIKE 'memo%' ORDER BY OBS");
    ASSERT_EQ(r.Linhas.size(), 1);
    EXPECT_EQ(r.Linhas[0][0].toString(), "memo do um");
    EXPECT_EQ(r.Linhas[0][1].toString(), "memo do um");
    EXPECT_EQ(r.Linhas[0][2].toInt(), 10);
    EXPECT_EQ(r.Linhas[0][3].toInt(), 6);
    EXPECT_EQ(r.Linhas[0][4].toInt(), 1);
    EXPECT_EQ(LeituraProtegida(c, "SELECT D.M FROM (SELECT OBS AS M FROM CADASTRO WHERE ID = 1) D").Linhas.value(0).value(0),
              QVariant("memo do um"));
    EXPECT_EQ(LeituraProtegida(c, "SELECT NOME || ' ' || LPAD(NOME, 6, '*') AS X FROM CADASTRO WHERE ID = 2")
                  .Linhas.value(0).value(0),
              QVariant("dois **dois"));
    EXPECT_EQ(QFileInfo(db.name()).size(), antes);
}

// Where a Firebird BLOB column is taken as it is and where a blob would be
// built from it.
TEST(SqlLeitura, AFirebirdBlobColumnIsTakenOnlyAsItIs) {
    TCatalogoLeitura cat;
    cat.tabela = [](const QString &n) { return n == "T" || n == "U"; };
    cat.blob = [](const QString &n) { return n == "OBS" || n == "Memo"; };
    struct Caso {
        const char *sql;
        const char *recusa;   // "" when accepted; else a part of the message
    };
    const Caso casos[] = {
        {"SELECT OBS, T.OBS AS A, \"Memo\" FROM T WHERE OBS IS NULL OR OBS = 'a' ORDER BY T.OBS", ""},
        {"SELECT CAST(OBS AS VARCHAR(10)) || 'x', CHAR_LENGTH(OBS) + 1, UPPER(NOME) || 'y' FROM T", ""},
        {"SELECT CASE WHEN OBS IS NULL THEN 'a' ELSE 'b' END, CASE OBS WHEN 'a' THEN 1 END FROM T", ""},
        {"SELECT D.X FROM (SELECT CHAR_LENGTH(OBS) AS X FROM T) D WHERE D.X || 'a' = '1a'", ""},
        {"SELECT ID FROM T UNION SELECT ID FROM U", ""},
        {"SELECT SUBSTRING(OBS FROM 1 FOR 10) FROM T", "na função SUBSTRING"},
        {"SELECT CHAR_LENGTH(OBS || 'x') FROM T", "||"},
        {"SELECT UPPER(\"Memo\") FROM T", "\"Memo\""},
        {"SELECT TRIM((OBS)) FROM T", "TRIM"},
        {"SELECT IIF(ID > 1, OBS, NOME) FROM T", "IIF"},
        {"SELECT CASE WHEN ID > 1 THEN (OBS) END FROM T", "CASE"},
        {"SELECT Y || 'a' FROM (SELECT X AS Y FROM (SELECT T.OBS X FROM T) D) E", "Y"},
        {"SELECT * FROM T UNION ALL SELECT * FROM U", "UNION"},
        {"SELECT CAST(NOME AS BLOB SUB_TYPE 1) FROM T", "BLOB"},
        {"SELECT LIST(NOME, ',') FROM T", "LIST"},
    };
    for (const Caso &k : casos) {
        const QString m = ConfereLeitura(QString::fromUtf8(k.sql), BD_FireBird, cat);
        if (*k.recusa == 0) EXPECT_EQ(m, QString()) << k.sql;
        else EXPECT_TRUE(m.contains(QString::fromUtf8(k.recusa))) << k.sql << " -> " << m.toStdString();
    }
}

namespace {
// The embedded engine's sort files this process holds open, as the system
// lists them (the engine unlinks them as it makes them).
int temporariosDoMotor() {
    int r = 0;
    const QDir fds("/proc/self/fd");
    for (const QFileInfo &f : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot))
        r += f.symLinkTarget().contains("/fb_sort_");
    return r;
}
} // namespace

// A sort past the engine's memory writes temporary files on the PC: past
// their limit the read stops with a message naming it, and nothing of it
// keeps running in the engine nor stays on the disk.
TEST(LeituraProtegidaFirebird, ASortPastTheTemporarySpaceLimitStops) {
    Fresh db(Engine::Firebird);
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE TP (ID INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(100))");
    execSql(c, "CREATE TABLE T40 (ID INTEGER)");
    for (int i = 0; i < 40; ++i) execSql(c, QString("INSERT INTO T40 VALUES (%1)").arg(i));
    execSql(c, "INSERT INTO TP SELECT A.ID * 40 + B.ID, LPAD(A.ID * 40 + B.ID, 100, 'x') FROM T40 A, T40 B");
    LimitesLeitura antes;
    LimiteTemporarioLeituraProtegida = 16 * 1024 * 1024;
    LimiteLeituraProtegidaMs = 120000;
    QElapsedTimer relogio;
    relogio.start();
    const QString sql = "SELECT A.NOME || B.NOME AS X FROM TP A, TP B ORDER BY 1 DESC";
    QString m;
    try {
        LeituraProtegida(c, sql, {}, 1);
    } catch (const EDatabaseError &e) {
        m = e.Message();
    }
    EXPECT_EQ(m, QString::fromUtf8("A consulta passou do limite de 16 MB de espaço temporário e foi interrompida."));
    EXPECT_LT(relogio.elapsed(), 60000);
    // Nothing left: no temporary file, no statement running in the engine.
    EXPECT_EQ(temporariosDoMotor(), 0);
    auto outra = db.another();
    EXPECT_EQ(linhas(*outra, "SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 "
                             "AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
              QStringList{"0"});
}
