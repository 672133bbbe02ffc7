/*
 * Checks that each engine's TDialeto, made by TDialeto::create, writes column types, DDL
 * statements and readings of live catalog rows exactly as expected. The tests are table-driven:
 * one case row per engine or statement, compared with exact strings. The builders' doubled and
 * trailing spaces are part of each expected text, so any change to padding in TDialeto breaks
 * these tests even when the SQL would still be valid. Statement builders with different signatures
 * are wrapped in lambdas that all return a QStringList, so one loop can run every case.
 */
#include "foundation/db/dialeto.h"
#include <gtest/gtest.h>

namespace {

// Fills only the attributes the dialects read for DDL. An empty ValorDefault means the dictionary
// gives no default: CREATE then writes none, while ALTER adds a default of its own for required
// columns, as in A's "DEFAULT 0 NOT NULL".
TCampos campo(const char *nome, TTypeCampo tipo, int tam, bool notNull, const char *def = "") {
    TCampos c;
    c.NomeCampo = nome;
    c.TipoCampo = tipo;
    c.Tamanho = tam;
    c.NotNull = notNull;
    c.ValorDefault = def;
    return c;
}

// A is the required integer used by most cases. B10 and B60 are the same nullable column B at two
// sizes; B60 is the target size in the widen cases.
const TCampos A = campo("A", tc_Integer, 0, true);
const TCampos B10 = campo("B", tc_Varchar, 10, false);
const TCampos B60 = campo("B", tc_Varchar, 60, false);

} // namespace

// Type text of every dictionary type on every engine.
TEST(DialetoDDL, TypeTextPerEngine) {
    // tipos is indexed by the TTypeCampo value itself, so its ten entries must follow the enum
    // order from tc_Integer to tc_Number.
    struct Caso { TBDSuportados e; QStringList tipos; };
    // Both Firebird-family engines use this text twice: once for the blob type at position 5 and
    // once for the memo type at position 8.
    const QString blobFb = " BLOB SUB_TYPE 1 SEGMENT SIZE 80";
    const Caso casos[] = {
        {BD_Interbase, {" INTEGER ", " CHAR(80) ", " VARCHAR(80) ", " Numeric(18,5) ", " DATE ", blobFb, " TIME ",
                        " TIMESTAMP ", blobFb, " Numeric( 20, 5 ) "}},
        {BD_FireBird, {" INTEGER ", " CHAR(80) ", " VARCHAR(80) ", " Numeric(18,5) ", " DATE ", blobFb, " TIME ",
                       " TIMESTAMP ", blobFb, " Numeric( 20, 5 ) "}},
        {BD_MySql, {" INTEGER ", " CHAR(80) ", " VARCHAR(80) ", " Double(20,5) ", " DATE ", " LONGBLOB ", " TIME ",
                    " DATETIME ", " LONGTEXT ", " Numeric( 20, 5 ) "}},
        {BD_Oracle, {" Number(11) ", " CHAR(80) ", " VARCHAR(80) ", " Number(20,5) ", " DATE ", " LONG ",
                     " TIMESTAMP ", " DATE ", " LONG ", " Numeric( 20, 5 ) "}},
        {BD_SqlServer, {" INTEGER ", " CHAR(80) ", " VARCHAR(80) ", " Numeric(20,5) ", " DATETIME ", " TEXT ",
                        " DATETIME ", " DATETIME ", " TEXT ", " Numeric( 20, 5 ) "}},
        {BD_PostgreSQL, {" INTEGER ", " CHAR(80) ", " VARCHAR(80) ", " Numeric(20,5) ", " DATE ", " BYTEA ", " TIME ",
                         " TIMESTAMP ", " TEXT ", " Numeric( 20, 5 ) "}},
    };
    // Each engine gets a fresh dialect, held through the pointer that create returns.
    for (const Caso &c : casos) {
        const auto d = TDialeto::create(c.e);
        // The same size, 80, is passed for every type, but only CHAR and VARCHAR show it. The
        // numeric texts are fixed per engine, for example Numeric(18,5) on Firebird against
        // Numeric(20,5) on PostgreSQL.
        for (int t = tc_Integer; t <= tc_Number; ++t)
            EXPECT_EQ(d->tipoCampo(TTypeCampo(t), 80), c.tipos[t]) << GetDescBancoDados(c.e).toStdString() << " " << t;
        // A value outside the enum yields an empty string, not an exception.
        EXPECT_EQ(d->tipoCampo(TTypeCampo(99), 80), QString());
    }
}

// Generated statements, engine by engine, from a table of cases.
TEST(DialetoDDL, StatementTexts) {
    // D and Dopt differ only in NotNull, which shows whether an engine-specific date default is
    // added. M is a required memo without a default. Q's default holds a quote, so it tests the
    // doubling to 'o''k'.
    const TCampos CNN = campo("C", tc_Char, 1, true);
    const TCampos D = campo("D", tc_Data, 0, true);
    const TCampos Dopt = campo("D", tc_Data, 0, false);
    const TCampos M = campo("M", tc_Memo, 80, true);
    const TCampos Cdef = campo("S", tc_Char, 1, true, "N");
    const TCampos Q = campo("Q", tc_Varchar, 10, false, "o'k");
    // With the index name given, montaSqlIndice uses it as is.
    TTabIndices ind;
    ind.CamposIndice = {"A", "B"};
    ind.NomeIndice = "indB301";
    // Single-statement builders are wrapped in a one-element list. So CREATE with no fields
    // expects {""}, while ALTER with no fields expects an empty list.
    struct Caso { const char *nome; TBDSuportados e; std::function<QStringList(const TDialeto &)> f; QStringList esperado; };
    // The field list is captured by value, so each case owns its fields after the factory lambda
    // returns.
    auto criar = [](QList<TCampos> cs) { return [cs](const TDialeto &d) { return QStringList{d.montaSqlCriar("T", cs)}; }; };
    auto alterar = [](QList<TCampos> cs) { return [cs](const TDialeto &d) { return d.montaSqlAlterar("T", cs); }; };
    auto alarga = [](TCampos c, bool req) {
        return [c, req](const TDialeto &d) { return QStringList{d.montaSqlAumentaTamanho("T", c, req)}; };
    };
    // Each case gets both statements: the unique index and then the constraint. On PostgreSQL the
    // index text is empty.
    auto pk = [](const TDialeto &d) {
        return QStringList{d.montaSqlChavePrimaria("T", {"A", "B"}), d.montaSqlConstraint("T", {"A", "B"})};
    };
    // Example, "add firebird": A is required with no default, so it gets DEFAULT 0 NOT NULL, and B
    // is nullable. Firebird and MySQL join the columns into one ALTER, while SQL Server, Oracle
    // and PostgreSQL return one statement per column. PostgreSQL also writes NOT NULL before
    // DEFAULT, and a required memo without a default is added as nullable.
    const Caso casos[] = {
        {"create firebird", BD_FireBird, criar({A, B60}), {"CREATE TABLE T ( A INTEGER  NOT NULL, B VARCHAR(60)  )"}},
        {"create mysql: ENGINE, NULL", BD_MySql, criar({A, B60}),
         {"CREATE TABLE T ( A INTEGER  NOT NULL, B VARCHAR(60)  NULL ) ENGINE=InnoDB"}},
        {"create with dictionary defaults", BD_FireBird, criar({Cdef, Q}),
         {"CREATE TABLE T ( S CHAR(1)  DEFAULT 'N' NOT NULL, Q VARCHAR(10)  DEFAULT 'o''k' )"}},
        {"create sqlserver", BD_SqlServer, criar({A, B10}), {"CREATE TABLE T ( A INTEGER  NOT NULL, B VARCHAR(10)  NULL )"}},
        {"create postgres", BD_PostgreSQL, criar({A, M}), {"CREATE TABLE T ( A INTEGER  NOT NULL, M TEXT  NOT NULL )"}},
        {"no fields, no statement", BD_FireBird, criar({}), {""}},
        {"add firebird: one statement, required with default", BD_FireBird, alterar({A, B10}),
         {"ALTER TABLE T Add  A INTEGER  DEFAULT 0 NOT NULL,  Add  B VARCHAR(10) "}},
        {"add mysql", BD_MySql, alterar({A, B10}),
         {"ALTER TABLE T Add  A INTEGER  DEFAULT 0 NOT NULL,  Add  B VARCHAR(10)  NULL"}},
        {"add sqlserver: one per column", BD_SqlServer, alterar({A, B10}),
         {"ALTER TABLE T Add  A INTEGER  DEFAULT 0 NOT NULL", "ALTER TABLE T Add  B VARCHAR(10)  NULL"}},
        {"add oracle: one per column", BD_Oracle, alterar({A, B10}),
         {"ALTER TABLE T Add  A Number(11)  DEFAULT 0 NOT NULL", "ALTER TABLE T Add  B VARCHAR(10) "}},
        {"add postgres", BD_PostgreSQL, alterar({A, CNN, Dopt}),
         {"ALTER TABLE T Add  A INTEGER  NOT NULL DEFAULT 0", "ALTER TABLE T Add  C CHAR(1)  NOT NULL DEFAULT ' '",
          "ALTER TABLE T Add  D DATE "}},
        {"add date defaults firebird", BD_FireBird, alterar({D}), {"ALTER TABLE T Add  D DATE  DEFAULT '12/30/1899' NOT NULL"}},
        {"add date defaults oracle", BD_Oracle, alterar({D}), {"ALTER TABLE T Add  D DATE  DEFAULT '1899/12/30' NOT NULL"}},
        {"add date defaults postgres", BD_PostgreSQL, alterar({D}), {"ALTER TABLE T Add  D DATE  NOT NULL DEFAULT '1899-12-30'"}},
        {"add required blob without default: nullable", BD_FireBird, alterar({M}),
         {"ALTER TABLE T Add  M BLOB SUB_TYPE 1 SEGMENT SIZE 80"}},
        {"add nothing", BD_FireBird, alterar({}), {}},
        {"widen postgres", BD_PostgreSQL, alarga(B60, false), {" ALTER TABLE T  ALTER COLUMN B TYPE VARCHAR( 60 );"}},
        {"widen firebird", BD_FireBird, alarga(B60, false), {"ALTER TABLE T ALTER COLUMN B TYPE VARCHAR(60) "}},
        {"widen mysql keeps NOT NULL", BD_MySql, alarga(B60, true), {"ALTER TABLE T MODIFY B VARCHAR(60)  NOT NULL"}},
        {"widen mysql nullable", BD_MySql, alarga(B60, false), {"ALTER TABLE T MODIFY B VARCHAR(60)  NULL"}},
        {"widen sqlserver", BD_SqlServer, alarga(B60, true), {"ALTER TABLE T ALTER COLUMN B VARCHAR(60) NOT NULL"}},
        {"widen oracle", BD_Oracle, alarga(B60, true), {"ALTER TABLE T MODIFY ( B VARCHAR(60) )"}},
        {"primary key firebird", BD_FireBird, pk,
         {"CREATE UNIQUE INDEX inT ON T ( A, B )", "ALTER TABLE T ADD CONSTRAINT inctT PRIMARY KEY (  A, B )"}},
        {"primary key postgres: constraint only", BD_PostgreSQL, pk,
         {"", "ALTER TABLE T ADD CONSTRAINT inctT PRIMARY KEY (  A, B )"}},
        {"secondary index", BD_SqlServer, [ind](const TDialeto &d) { return QStringList{d.montaSqlIndice("T", ind)}; },
         {"CREATE INDEX indB301 ON T ( A, B )"}},
    };
    // The dialect is a temporary that lives until the comparison ends. The case name labels any
    // failure.
    for (const Caso &c : casos) EXPECT_EQ(c.f(*TDialeto::create(c.e)), c.esperado) << c.nome;
}

// Firebird rows carry numeric type codes, while the other engines carry type names. Every row must
// come back with the name trimmed and upper-cased, so "a " becomes "A".
TEST(DialetoDDL, LiveTypeNames) {
    struct Caso { TBDSuportados e; QVariantMap row; const char *tipo; int tam; };
    const Caso casos[] = {
        {BD_FireBird, {{"NOME", "a "}, {"TIPO", 37}, {"TAMANHO", 40}, {"NAONULO", 1}}, "String", 40},
        {BD_FireBird, {{"NOME", "a"}, {"TIPO", 16}, {"ESCALA", -5}, {"TAMANHO", 0}}, "BCD", 0},
        {BD_FireBird, {{"NOME", "a"}, {"TIPO", 261}, {"SUBTIPO", 1}}, "Memo", 0},
        {BD_FireBird, {{"NOME", "a"}, {"TIPO", 35}}, "DateTime", 0},
        {BD_PostgreSQL, {{"NOME", "a"}, {"TIPO", "character varying"}, {"TAMANHO", 20}}, "String", 20},
        {BD_PostgreSQL, {{"NOME", "a"}, {"TIPO", "timestamp without time zone"}}, "DateTime", 0},
        {BD_PostgreSQL, {{"NOME", "a"}, {"TIPO", "time without time zone"}}, "Time", 0},
        {BD_MySql, {{"NOME", "a"}, {"TIPO", "longtext"}, {"TAMANHO", 4294967295LL}}, "Memo", 0},
        {BD_MySql, {{"NOME", "a"}, {"TIPO", "double"}}, "Float", 0},
        {BD_SqlServer, {{"NOME", "a"}, {"TIPO", "datetime"}}, "DateTime", 0},
        {BD_Oracle, {{"NOME", "A"}, {"TIPO", "NUMBER"}, {"ESCALA", 0}}, "Integer", 0},
        {BD_Oracle, {{"NOME", "A"}, {"TIPO", "VARCHAR2"}, {"TAMANHO", 60}}, "String", 60},
    };
    for (const Caso &c : casos) {
        // colunaBase reads only the keys present in the map. Rows without TAMANHO or ESCALA still
        // yield a type.
        const TColunaBase b = TDialeto::create(c.e)->colunaBase(c.row);
        EXPECT_EQ(b.Nome, "A");
        EXPECT_EQ(b.Tipo, c.tipo) << c.row.value("TIPO").toString().toStdString();
        // The size is kept only for string types. The longtext row gives 0 even though its TAMANHO
        // is very large.
        EXPECT_EQ(b.Tamanho, c.tam);
    }
}
