/*
 * Tests that TReestruturaBase brings a database's schema in line with a dictionary, on each engine
 * from engines(true). A run either goes through Execute, which compares, calls the window hook and
 * returns whether it succeeded, or calls Prepara, Compara and ReestruturaBase in that order. The
 * tests check the result against the live catalogue through colunas and against rows read back.
 * The window, wait and error-log hooks are static on TReestruturaBase, so each test that sets one
 * clears it again before the next test runs.
 */
#include "apoio.h"
#include "testdb.h"
#include "foundation/db/dialeto.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/versao.h"
#include <gtest/gtest.h>

using namespace testdb;
using apoio::conta;

namespace {

// Reads a table's columns from the live catalogue with the dialect's own query. Each row goes into
// a map keyed by upper-cased field name, which colunaBase turns into a TColunaBase. The result is
// keyed by column name, so a repeated name keeps only its last row.
QMap<QString, TColunaBase> colunas(TConexao &c, const QString &tabela) {
    TQuery q(&c);
    q.SetText(c.Dialeto().sqlColunas());
    q.ParamByName("TABELA", tabela);
    q.Open();
    QMap<QString, TColunaBase> r;
    for (; !q.Eof(); q.Next()) {
        QVariantMap row;
        // Upper-casing the keys lets colunaBase read the row the same way whatever case the engine
        // reports names in.
        for (int i = 0; i < q.FieldCount(); ++i) row.insert(q.FieldName(i).toUpper(), q.Field(i));
        const TColunaBase b = c.Dialeto().colunaBase(row);
        r.insert(b.Nome, b);
    }
    return r;
}

// Counts the windows the restructuring would show, and runs them headless.
struct JanelaContada {
    // How many times the restructuring asked for its window; a second run that finds nothing to do
    // must leave this unchanged.
    int vezes = 0;
    JanelaContada() {
        // The hook captures this, so it counts only while the object lives; it runs the
        // restructuring at once instead of showing anything.
        TReestruturaBase::SetJanela([this](TReestruturaBase &r) {
            ++vezes;
            return r.ReestruturaBase();
        });
    }
    // The hook is static, so it must be cleared here; left set, a later test would call a lambda
    // whose object is gone.
    ~JanelaContada() { TReestruturaBase::SetJanela({}); }
};

class ReestruturaTest : public apoio::BancoTest {};

} // namespace

// An empty database gets every table with its columns, types, sizes, not-null
// flags and primary keys; a second comparison finds nothing.
TEST_P(ReestruturaTest, EmptyDatabaseGetsWholeSchema) {
    TDicionarioBase dic;
    JanelaContada janela;
    TReestruturaBase r;
    r.FPreencheTabelasCriadas = true;   // as the program's own restructuring
    // The failing run's log goes into the assertion message, so a broken engine shows which
    // statement failed.
    ASSERT_TRUE(r.Execute(&c(), &dic, false, tipo())) << r.Log.join('\n').toStdString();
    EXPECT_EQ(janela.vezes, 1);
    EXPECT_TRUE(r.Sucesso);
    // One structure row for each dictionary table; this count changes whenever the dictionary
    // gains or loses a table.
    ASSERT_EQ(r.cdsEstrutura.size(), 49);
    for (const TLinhaEstrutura &l : r.cdsEstrutura) {
        EXPECT_EQ(l.StatusTabela, "Tabela encontrada") << l.NomeTabela.toStdString();
        EXPECT_EQ(l.StatusEstrutura, "Estrutura OK");
        EXPECT_EQ(l.criarindices, "S");
    }
    const QStringList vivas = GetTabelasBanco(&c(), false);
    for (const TTabelas &t : dic.Tabelas()) {
        SCOPED_TRACE(t.NomeTabela.toStdString());
        EXPECT_TRUE(vivas.contains(t.NomeTabela, Qt::CaseInsensitive));
        const auto cols = colunas(c(), t.NomeTabela);
        ASSERT_EQ(cols.size(), t.Campos.size());
        for (const TCampos &f : t.Campos) {
            const TColunaBase b = cols.value(f.NomeCampo);
            EXPECT_EQ(b.Requerido, f.NotNull) << f.NomeCampo.toStdString();
            // Only character columns have their size compared: the sizes of other types are not
            // checked here.
            if (f.TipoCampo == tc_Char || f.TipoCampo == tc_Varchar) { EXPECT_EQ(b.Tamanho, f.Tamanho); }
        }
    }
    // Primary keys hold, composite ones too.
    execSql(c(), "INSERT INTO INTREF (EMP_ID, ITF_NOMETABELA, ITF_SEQUENCIA, ITF_VALOR) VALUES (1, 'X', 0, 5)");
    // Differs from the first row only in ITF_SEQUENCIA, so it is accepted; the next row repeats
    // the first row's key and must be refused.
    execSql(c(), "INSERT INTO INTREF (EMP_ID, ITF_NOMETABELA, ITF_SEQUENCIA, ITF_VALOR) VALUES (1, 'X', 1, 5)");
    EXPECT_THROW(execSql(c(), "INSERT INTO INTREF (EMP_ID, ITF_NOMETABELA, ITF_SEQUENCIA, ITF_VALOR) VALUES (1, 'X', 0, 6)"),
                 EDatabaseError);
    // The dictionary's secondary index was made and registered.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM INDEXTABELA"), 1);
    // The new database can register its accountant: the 27 states with their names.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM UF"), 27);
    EXPECT_EQ(conta(c(), "SELECT COUNT(DISTINCT UF_NOME) FROM UF"), 27);
    {
        TQuery q(&c());
        q.SetText("SELECT UF_NOME FROM UF WHERE UF_SIGLA = :S");
        q.ParamByName("S", "SP");
        q.Open();
        EXPECT_EQ(q.AsString("UF_NOME"), QString::fromUtf8("São Paulo"));
    }
    // Only the states: every other table starts empty.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE"), 0);

    // A table that already exists is left as it is: its rows are not added again.
    execSql(c(), "DELETE FROM UF");
    // A fresh object with the same fill flag. UF is empty but exists, so it must not be filled
    // again.
    TReestruturaBase again;
    again.FPreencheTabelasCriadas = true;
    EXPECT_TRUE(again.Execute(&c(), &dic, false, tipo()));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM UF"), 0);
    EXPECT_EQ(janela.vezes, 1) << "nothing left to restructure";
    EXPECT_FALSE(again.HaDiferenca());
}

// An older database: a table missing, a column missing, a column narrower than
// the dictionary. The upgrade keeps every row.
TEST_P(ReestruturaTest, OlderDatabaseIsUpgradedWithoutLosingRows) {
    TDicionarioBase dic;
    {
        TReestruturaBase r;
        // Builds a current schema without Execute and without a window hook, as a starting point
        // to damage by hand.
        r.Prepara(&c(), &dic, tipo());
        ASSERT_TRUE(r.Compara());
        ASSERT_TRUE(r.ReestruturaBase()) << r.Log.join('\n').toStdString();
    }
    execSql(c(), "DROP TABLE UF");
    execSql(c(), "DROP TABLE USUARIOS");
    // USUARIOS is remade with no primary key, lacking the dictionary's later columns and with
    // USU_SENHA at 20 characters, against 200 in the dictionary.
    execSql(c(), "CREATE TABLE USUARIOS (USU_CODIGO INTEGER NOT NULL, USU_NOME VARCHAR(40) NOT NULL, "
              "USU_LOGIN CHAR(10) NOT NULL, USU_SENHA CHAR(20) NOT NULL)");
    execSql(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA) VALUES (1, 'Ana', 'ana', 'abcdefabcdefabcdefab')");
    execSql(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA) VALUES (2, 'Rui', 'rui', 'x')");
    // The schema was changed outside the layer, so the table list is released before the next run
    // compares against it.
    LiberaListaTabelas();

    JanelaContada janela;
    TReestruturaBase r;
    r.FCamposAdicionais = true;
    ASSERT_TRUE(r.Execute(&c(), &dic, false, tipo())) << r.Log.join('\n').toStdString();
    EXPECT_EQ(janela.vezes, 1);
    // Finds the field status recorded for a USUARIOS column; returns an empty string when the run
    // recorded nothing for that column.
    auto status = [&](const QString &t) {
        for (const TLinhaCampo &l : r.cdsCampos)
            if (l.NomeTabela == "USUARIOS" && l.NomeCampo == t) return l.StatusRegistro;
        return QString();
    };
    EXPECT_EQ(status("USU_SENHA"), "TAMANHODIF");
    EXPECT_EQ(status("USU_ATIVO"), "Novo");

    const TTabelas *usu = dic.Tabela("USUARIOS");
    const auto cols = colunas(c(), "USUARIOS");
    EXPECT_EQ(cols.size(), usu->Campos.size());
    // Widened from 20 to 200 and still NOT NULL, without losing the 20 characters already stored
    // in the first row.
    EXPECT_EQ(cols.value("USU_SENHA").Tamanho, 200);
    EXPECT_TRUE(cols.value("USU_SENHA").Requerido);
    EXPECT_TRUE(colunas(c(), "UF").size() > 0);
    TQuery q(&c());
    q.SetText("SELECT USU_CODIGO, USU_SENHA FROM USUARIOS ORDER BY USU_CODIGO");
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.AsString("USU_SENHA"), "abcdefabcdefabcdefab");
    q.Next();
    EXPECT_EQ(q.AsInteger("USU_CODIGO"), 2);
    // A required column added to rows that exist got its default.
    for (const TCampos &f : usu->Campos)
        if (f.NotNull && f.TipoCampo == tc_Integer && !cols.value(f.NomeCampo).Nome.isEmpty()) {
            // Checks only integer NOT NULL columns that now exist; each one added to existing rows
            // must have been filled, not left NULL.
            EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM USUARIOS WHERE " + f.NomeCampo + " IS NULL"), 0);
        }

    // After the upgrade there are no field or index differences left, so the window is not asked
    // for again.
    TReestruturaBase again;
    EXPECT_TRUE(again.Execute(&c(), &dic, false, tipo()));
    EXPECT_EQ(janela.vezes, 1);
    EXPECT_TRUE(again.cdsCampos.isEmpty());
    EXPECT_TRUE(again.Cds_IndicesTabela.isEmpty());
}

// A table that fails is rolled back and logged; the others stay committed, and
// the run is reported as failed.
TEST_P(ReestruturaTest, FailedTableIsNotReportedOk) {
    TDicionarioClass dic;
    // Adds the dictionary tables whose second one, TABDOIS, is made to fail; TABTRES is added
    // after it to show the run goes on.
    apoio::tabelasComFalha(dic);
    dic.SetNomeTabela("TABTRES", "Tres");
    dic.AdicionaCampos("TABTRES", "TRES_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    TReestruturaBase r;
    // Execute returns false on a failed table even though it ran to the end and the other tables
    // were created.
    EXPECT_FALSE(r.Execute(&c(), &dic, false, tipo()));
    EXPECT_TRUE(r.Executado);
    EXPECT_FALSE(r.Sucesso);
    ASSERT_EQ(r.cdsEstrutura.size(), 3);
    EXPECT_EQ(r.cdsEstrutura[0].StatusEstrutura, "Estrutura OK");
    EXPECT_EQ(r.cdsEstrutura[1].StatusTabela, "Tabela não encontrada");
    EXPECT_EQ(r.cdsEstrutura[1].StatusEstrutura, "Estrutura diferente");
    EXPECT_EQ(r.cdsEstrutura[2].StatusEstrutura, "Estrutura OK");
    ASSERT_GE(r.Log.size(), 3);
    // The failing table's header opens the log once, not once per retry or statement.
    EXPECT_EQ(r.Log[0], "*** TABDOIS****");
    EXPECT_EQ(r.Log.count("*** TABDOIS****"), 1);
    const QStringList vivas = GetTabelasBanco(&c(), false);
    EXPECT_TRUE(vivas.contains("TABUM", Qt::CaseInsensitive));
    // The failed table was rolled back: it is not in the database, while the tables before and
    // after it are.
    EXPECT_FALSE(vivas.contains("TABDOIS", Qt::CaseInsensitive));
    EXPECT_TRUE(vivas.contains("TABTRES", Qt::CaseInsensitive));
}

// Cancelling the comparison records nothing: the result is false.
TEST_P(ReestruturaTest, CancelledComparison) {
    TDicionarioBase dic;
    int passos = 0;
    TCancelamento cancelamento;
    // The wait hook has three parts: the first gives the cancellation the run checks, the second
    // is called at each step, and the third is left empty.
    TReestruturaBase::SetEspera({[&](const QString &, int) { return &cancelamento; },
                                 [&] {
                                     // Cancels on the third step, so three structure rows are
                                     // recorded before the run stops.
                                     if (++passos == 3) cancelamento.Cancela();
                                 },
                                 {}});
    TReestruturaBase r;
    EXPECT_FALSE(r.Execute(&c(), &dic, false, tipo()));
    // Cleared at once, as the lambdas hold references to this test's locals.
    TReestruturaBase::SetEspera({});
    EXPECT_EQ(r.cdsEstrutura.size(), 3);
    // None of the dictionary's tables was created: every table the database lists is unknown to
    // the dictionary.
    for (const QString &t : GetTabelasBanco(&c(), false)) EXPECT_EQ(dic.Tabela(t), nullptr) << t.toStdString();
}

// Runs each ReestruturaTest once per engine, with the engine's name as the test name suffix.
INSTANTIATE_TEST_SUITE_P(Engines, ReestruturaTest, ::testing::ValuesIn(engines(true)),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// PostgreSQL: the dictionary's foreign keys become deferred constraints; one
// the catalogue already holds is not made again; one that fails is logged in
// the run's log and in the error log, and the run goes on.
TEST(ReestruturaPg, ForeignKeysFromTheDictionary) {
    Fresh db(Engine::Postgres);
    TDicionarioClass dic;
    dic.SetNomeTabela("PAI", "Pai");
    dic.AdicionaCampos("PAI", "PAI_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("PAI", "PAI_NOME", tc_Varchar, 20, "", tc_Dados, 0, {}, false);
    dic.SetNomeTabela("FILHO", "Filho");
    dic.AdicionaCampos("FILHO", "FIL_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("FILHO", "PAI_CODIGO", tc_Integer, 0, "", tc_Dados, 0, {}, false);
    // The only foreign key that is both named and valid; it becomes a deferrable, initially
    // deferred constraint.
    dic.AdicionaForeignFK("FILHO", "PAI", {"PAI_CODIGO"}, {"PAI_CODIGO"}, true, "FK_FILHO_PAI");
    dic.SetNomeTabela("OUTRO", "Outro");
    dic.AdicionaCampos("OUTRO", "OUT_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("OUTRO", "PAI_NOME", tc_Varchar, 20, "", tc_Dados, 0, {}, false);
    // PAI_NOME is not a key of PAI: the database refuses this one.
    dic.AdicionaForeignFK("OUTRO", "PAI", {"PAI_NOME"}, {"PAI_NOME"}, true, "FK_OUTRO_PAI");
    // Without a constraint name nothing is made.
    dic.AdicionaForeignFK("OUTRO", "FILHO", {"OUT_CODIGO"}, {"FIL_CODIGO"}, true);
    QStringList registrados;
    // Collects the messages sent to the error log in place of the program's own handler; cleared
    // right after the run.
    TReestruturaBase::SetRegistroErro([&](const std::exception &, const QString &m) { registrados << m; });
    TReestruturaBase r;
    r.Prepara(&db.conn(), &dic, BD_PostgreSQL);
    ASSERT_TRUE(r.Compara());
    EXPECT_TRUE(r.ReestruturaBase()) << r.Log.join('\n').toStdString();
    TReestruturaBase::SetRegistroErro({});
    // Only the refused key is logged; the nameless one never reaches the database, so it raises no
    // error.
    EXPECT_EQ(registrados, QStringList{"OUTRO - Erro criando foreinkey no banco"});
    EXPECT_FALSE(r.Log.isEmpty());
    EXPECT_EQ(conta(db.conn(), "SELECT COUNT(*) FROM pg_constraint WHERE contype = 'f'"), 1);
    // PostgreSQL folds unquoted names to lower case, hence the lower-case name in the catalogue
    // query.
    EXPECT_EQ(conta(db.conn(), "SELECT COUNT(*) FROM pg_constraint WHERE conname = 'fk_filho_pai' AND condeferred"), 1);
    // Empty because the catalogue already holds FK_FILHO_PAI; OUTRO's refused key is absent, so
    // its statement is built again.
    EXPECT_EQ(r.CriaContraintForeinKey("FILHO"), QString());
    EXPECT_EQ(r.CriaContraintForeinKey("OUTRO"),
              "ALTER TABLE OUTRO ADD CONSTRAINT FK_OUTRO_PAI FOREIGN KEY ( PAI_NOME )  REFERENCES PAI ( PAI_NOME )  "
              "ON DELETE NO ACTION  ON UPDATE NO ACTION  DEFERRABLE  INITIALLY DEFERRED  ; \n");
    // The key holds at commit.
    db->StartTransaction();
    // Parent 99 does not exist, yet the insert passes because the check is deferred until commit.
    execSql(db.conn(), "INSERT INTO FILHO (FIL_CODIGO, PAI_CODIGO) VALUES (1, 99)");
    EXPECT_THROW(db->Commit(), EDatabaseError);
    // Rolls back only if the failed commit left the transaction open, so the database is not
    // dropped inside one.
    if (db->InTransaction()) db->Rollback();
}

// PostgreSQL: a dictionary sequence is created, registered and made the key's
// default; later runs do not make it again and move it past the rows typed in.
TEST(ReestruturaPg, SequencesFromTheDictionary) {
    Fresh db(Engine::Postgres);
    // The registry of sequences is created by hand, as the dictionary here holds no such table.
    execSql(db.conn(), "CREATE TABLE SEQUENCETABELA (ST_NOME VARCHAR(60), ST_TABELA VARCHAR(60), ST_CAMPO VARCHAR(60))");
    TDicionarioClass dic;
    dic.SetNomeTabela("TABSEQ", "Com sequência");
    dic.AdicionaCampos("TABSEQ", "SEQ_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("TABSEQ", "SEQ_NOME", tc_Varchar, 20, "", tc_Dados, 0, {}, false);
    TSequence s;
    s.NomeSequence = "SQ_TABSEQ";
    s.Tabela = "TABSEQ";
    s.Campo = "SEQ_CODIGO";
    s.ValorPadrao = true;
    dic.AdicionaSequence(s);
    {
        TReestruturaBase r;
        r.Prepara(&db.conn(), &dic, BD_PostgreSQL);
        EXPECT_EQ(r.MontaSqlCriarSequence(s),
                  "CREATE SEQUENCE SQ_TABSEQ   INCREMENT  1  MINVALUE  1  MAXVALUE 9223372036854775807   START  1   "
                  "CACHE 1; ALTER TABLE TABSEQ ALTER COLUMN SEQ_CODIGO SET DEFAULT nextval( 'SQ_TABSEQ'::regclass);");
        // True while the sequence is still to be made; false once the run has created and
        // registered it.
        EXPECT_TRUE(r.verificaSequenceAdicionada());
        ASSERT_TRUE(r.Compara());
        ASSERT_TRUE(r.ReestruturaBase()) << r.Log.join('\n').toStdString();
        EXPECT_TRUE(r.Log.isEmpty()) << r.Log.join('\n').toStdString();
        EXPECT_FALSE(r.verificaSequenceAdicionada());
    }
    EXPECT_EQ(conta(db.conn(), "SELECT COUNT(*) FROM SEQUENCETABELA WHERE ST_NOME = 'SQ_TABSEQ' AND ST_TABELA = 'TABSEQ'"), 1);
    // The key gets its value from nextval, so the first row takes 1.
    execSql(db.conn(), "INSERT INTO TABSEQ (SEQ_NOME) VALUES ('a')");
    EXPECT_EQ(conta(db.conn(), "SELECT MAX(SEQ_CODIGO) FROM TABSEQ"), 1);
    // A key typed in directly does not move the sequence, which would otherwise hand out 2 next.
    execSql(db.conn(), "INSERT INTO TABSEQ (SEQ_CODIGO, SEQ_NOME) VALUES (50, 'b')");
    LiberaListaTabelas();
    TReestruturaBase r;
    r.Prepara(&db.conn(), &dic, BD_PostgreSQL);
    ASSERT_TRUE(r.Compara());
    // No structural difference is found, yet the run below still moves the sequence past the
    // highest key.
    EXPECT_FALSE(r.HaDiferenca());
    ASSERT_TRUE(r.ReestruturaBase());
    EXPECT_TRUE(r.Log.isEmpty()) << r.Log.join('\n').toStdString();
    execSql(db.conn(), "INSERT INTO TABSEQ (SEQ_NOME) VALUES ('c')");
    // With 50 the highest key, the sequence is set past it and the next row takes 51 instead of
    // colliding.
    EXPECT_EQ(conta(db.conn(), "SELECT SEQ_CODIGO FROM TABSEQ WHERE SEQ_NOME = 'c'"), 51);
}
