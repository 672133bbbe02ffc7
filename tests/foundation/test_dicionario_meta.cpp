/*
 * Tests how TDicionarioBase extends its 49 built-in tables from the meta-tables VULTABELAS,
 * VULCAMPOS and VULRELACIONAMENTOS, once for each database engine. Each test starts on a fresh
 * database and fills the meta-tables through the helpers in the anonymous namespace. It then calls
 * AtualizaDicionarioBase with an empty or a given document code and reads the result back through
 * the dictionary's getters. The last test goes through the connection module's start-up step
 * instead. That step makes the module's dictionary the shared one that DicionarioPadrao returns
 * and DelimitaTamanhoString consults, and LiberaListaTabelas clears it around each round.
 */
#include "testdb.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/excecao.h"
#include "foundation/db/query.h"
#include <gtest/gtest.h>

using namespace testdb;

namespace {

// Runs one statement that gives no rows, here the CREATE TABLEs and the single relationship row.
void exec(TConexao &db, const QString &sql) {
    TQuery q(&db);
    q.SetText(sql);
    q.ExecSQL();
}

// One row, every value bound by the column's own name.
void insere(TConexao &db, const QString &tabela, const QStringList &colunas, const QVariantList &valores) {
    TQuery q(&db);
    // For columns {"A", "B"} the text is "INSERT INTO T (A, B) VALUES (:A, :B)", so each parameter
    // carries its column's name and is bound by it below.
    q.SetText("INSERT INTO " + tabela + " (" + colunas.join(", ") + ") VALUES (:" + colunas.join(", :") + ")");
    // valores.value(i) yields an empty QVariant when the value list is shorter than the column
    // list, instead of reading past its end.
    for (int i = 0; i < colunas.size(); ++i) q.ParamByName(colunas[i], valores.value(i));
    q.ExecSQL();
}

// One VULTABELAS row. doc is the document code and interna the "S"/"N" flag, and the load checks
// both when it decides whether to take the table.
void tabela(TConexao &db, int cod, const QString &nome, const QString &desc, int doc, const QString &interna) {
    insere(db, "VULTABELAS", {"TAB_CODIGO", "TAB_NOME", "TAB_DESCRICAO", "DOC_CODIGO", "TAB_INTERNA"},
           {cod, nome, desc, doc, interna});
}

// One VULCAMPOS row. papel is the role text and notNull the flag, which reads as true only for an
// upper-case "S". tabEst and cmpEst name the referenced table and field and stay empty for fields
// without one.
void campo(TConexao &db, int tab, int cod, const QString &nome, const QString &tipo, int tam, const QString &desc,
           const QString &papel, const QString &notNull, const QString &tabEst = QString(),
           const QString &cmpEst = QString()) {
    insere(db, "VULCAMPOS",
           {"CMP_CODIGO", "TAB_CODIGO", "CMP_NOME", "CMP_TIPO", "CMP_TAMANHO", "CMP_DESCRICAO", "CMP_TIPOINDICE",
            "CMP_NOTNULL", "CMP_TABEST", "CMP_CMPEST"},
           {cod, tab, nome, tipo, tam, desc, papel, notNull, tabEst, cmpEst});
}

// Meta-tables describing: a new table with every kind of field, a re-declared
// built-in table, and tables the start-up must not load.
void criaMetaTabelas(TConexao &db) {
    // Without these tables the load raises EDatabaseError (third test), and the start-up step
    // skips the extension when VULTABELAS is absent (last test).
    exec(db, "CREATE TABLE VULTABELAS (TAB_CODIGO INTEGER NOT NULL PRIMARY KEY, TAB_NOME VARCHAR(60), "
             "TAB_DESCRICAO VARCHAR(100), DOC_CODIGO INTEGER, TAB_INTERNA CHAR(1))");
    exec(db, "CREATE TABLE VULCAMPOS (CMP_CODIGO INTEGER NOT NULL PRIMARY KEY, TAB_CODIGO INTEGER, "
             "CMP_NOME VARCHAR(60), CMP_TIPO VARCHAR(30), CMP_TAMANHO INTEGER, CMP_DESCRICAO VARCHAR(200), "
             "CMP_TIPOINDICE VARCHAR(40), CMP_NOTNULL CHAR(1), CMP_TABEST VARCHAR(60), CMP_CMPEST VARCHAR(60))");
    // Relationship rows link a child field to a parent field by table and field codes.
    exec(db, "CREATE TABLE VULRELACIONAMENTOS (REL_CODIGO INTEGER NOT NULL PRIMARY KEY, REL_TABFILHA INTEGER, "
             "REL_CMPFILHA INTEGER, REL_TABPAI INTEGER, REL_CMPPAI INTEGER)");
    // On an empty document code only NOVATAB is added, with PAITAB behind it as its parent, and
    // cadastro is merged into the built-in CADASTRO. VAZIA has no fields, DOCZERO and PAITAB are
    // document 0, EXTERNA is not internal, table 7's name is not a plain identifier, and DOC2TAB
    // is document 2 and not internal.
    tabela(db, 1, "NOVATAB", "Nova tabela", 1, "S");
    tabela(db, 2, "cadastro", "Cadastro Meta", 1, "S");
    tabela(db, 3, "VAZIA", "Sem campos", 1, "S");
    tabela(db, 4, "DOCZERO", "Documento zero", 0, "S");
    tabela(db, 5, "EXTERNA", "Não interna", 1, "N");
    tabela(db, 6, "PAITAB", "Pai", 0, "S");
    tabela(db, 7, "RUIM; DROP TABLE CADASTRO", "Nome inválido", 1, "S");
    tabela(db, 8, "DOC2TAB", "Documento dois", 2, "N");

    // NOVATAB's fields cover each case the load sorts. Fields 10, 11, 12, 14, 15 and 16 are kept.
    // Field 13 is dropped as a foreign key with no referenced table, 17 as a primary/foreign key
    // with no relationship row, and 18 because its name is not a plain identifier.
    campo(db, 1, 10, "NT_CODIGO", "Inteiro", 0, "Código", "Chave Primária", "S");
    campo(db, 1, 11, "NT_NOME", "Texto", 40, "Nome", "Normal", "S");
    campo(db, 1, 12, "CAD_CNPJCPF", "Texto", 14, "Contribuinte", "Chave Estrangeira", "N", "CADASTRO", "CAD_CNPJCPF");
    campo(db, 1, 13, "NT_SEMREF", "Inteiro", 0, "Sem tabela", "Chave Estrangeira", "S", "", "");
    campo(db, 1, 14, "NT_PAI", "Inteiro", 0, "Pai", "Chave Primária/Estrangeira", "S");
    // Decimal maps to tc_Float, and the 150-character description is kept as its first 100. The
    // lower-case "s" leaves NotNull false.
    campo(db, 1, 15, "NT_VALOR", "Decimal", 0, QString(150, QChar('x')), "Normal", "s");
    // An unknown type and an unknown role fall back to tc_Varchar and tc_Dados.
    campo(db, 1, 16, "NT_OUTRO", "Desconhecido", 10, "Outro", "Inventado", "S");
    campo(db, 1, 17, "NT_PFKSEMREL", "Inteiro", 0, "Sem relação", "Chave Primária/Estrangeira", "S");
    campo(db, 1, 18, "NT_X; DROP", "Inteiro", 0, "Nome inválido", "Normal", "S");
    // These merge into the built-in CADASTRO. CAD_RAZSOCIAL replaces the built-in field of that
    // name (size 150, NotNull off), and CAD_EXTRA is appended as field 17, after the 17 built-in
    // ones.
    campo(db, 2, 20, "CAD_RAZSOCIAL", "Texto", 150, "Razão", "Normal", "N");
    campo(db, 2, 21, "CAD_EXTRA", "Data", 0, "Extra", "Normal", "N");
    campo(db, 4, 40, "DZ_COD", "Inteiro", 0, "Código", "Chave Primária", "S");
    campo(db, 5, 50, "EX_COD", "Inteiro", 0, "Código", "Chave Primária", "S");
    campo(db, 6, 60, "PT_COD", "Inteiro", 0, "Código", "Chave Primária", "S");
    campo(db, 7, 70, "R_COD", "Inteiro", 0, "Código", "Chave Primária", "S");
    // Document 2's table is loaded only when its code is asked for. In the second test, D2_HORA's
    // Hora type then reads back as tc_Time.
    campo(db, 8, 80, "D2_COD", "Inteiro", 0, "Código", "Chave Primária", "S");
    campo(db, 8, 81, "D2_HORA", "Hora", 0, "Hora", "Normal", "N");
    // Links child table 1 field 14 (NT_PAI) to parent table 6 field 60 (PT_COD). This row brings
    // PAITAB in as an empty table and gives NOVATAB its second parent link.
    exec(db, "INSERT INTO VULRELACIONAMENTOS (REL_CODIGO, REL_TABFILHA, REL_CMPFILHA, REL_TABPAI, REL_CMPPAI) "
             "VALUES (1, 1, 14, 6, 60)");
}

} // namespace

// Parameterised on the engine, so the same meta-table contents are checked on each database that
// engines() lists.
class DicionarioMetaTest : public ::testing::TestWithParam<Engine> {};

TEST_P(DicionarioMetaTest, ExtendsFromInternalTablesOfEveryDocument) {
    Fresh db(GetParam());
    criaMetaTabelas(db.conn());
    TDicionarioBase d;
    d.AtualizaDicionarioBase(QString(), &db.conn());

    // NOVATAB appended, then its parent PAITAB (not loaded itself) as an empty table.
    ASSERT_EQ(d.GetQtTabelas(), 51);
    // Indexes 0 to 48 hold the built-ins, so the first added table lands at 49 and the parent
    // pulled in after it lands at 50.
    EXPECT_EQ(d.GetpFTabela(49).NomeTabela, "NOVATAB");
    EXPECT_EQ(d.GetpFTabela(50).NomeTabela, "PAITAB");
    EXPECT_EQ(d.GetQtCampos("PAITAB"), 0);
    EXPECT_EQ(d.GetDescTabela("PAITAB"), "");
    // A skipped table is absent rather than present and empty: GetIndexArrayTab answers -1.
    for (const char *fora : {"VAZIA", "DOCZERO", "EXTERNA", "DOC2TAB"})
        EXPECT_EQ(d.GetIndexArrayTab(fora), -1) << fora;

    const TTabelas t = d.GetpFTabela(49);
    EXPECT_EQ(t.DescTabela, "Nova tabela");
    QStringList nomes;
    for (const TCampos &c : t.Campos) nomes << c.NomeCampo;
    // The kept fields keep their meta-table order, and the dropped ones leave no gap.
    EXPECT_EQ(nomes, QStringList({"NT_CODIGO", "NT_NOME", "CAD_CNPJCPF", "NT_PAI", "NT_VALOR", "NT_OUTRO"}));
    EXPECT_EQ(t.Campos[1].TipoCampo, tc_Varchar);
    EXPECT_EQ(t.Campos[1].Tamanho, 40);
    EXPECT_TRUE(t.Campos[1].NotNull);
    EXPECT_FALSE(t.Campos[2].NotNull);
    EXPECT_EQ(t.Campos[4].TipoCampo, tc_Float);
    EXPECT_EQ(t.Campos[4].DescCampo.size(), 100);
    EXPECT_FALSE(t.Campos[4].NotNull);  // "s" is not "S"
    EXPECT_EQ(t.Campos[5].TipoCampo, tc_Varchar);
    EXPECT_EQ(t.Campos[5].TipoIndice, tc_Dados);
    // Both the plain primary key and the primary/foreign key NT_PAI count as key fields.
    ASSERT_EQ(t.CamposPK.size(), 2);
    EXPECT_EQ(t.CamposPK[1].NomeCampo, "NT_PAI");
    ASSERT_EQ(t.TabelasPai.size(), 2);
    // Parent links are named by parent table plus position. CADASTRO0 comes from field 12's own
    // reference, and PAITAB1 from the relationship row.
    EXPECT_EQ(t.TabelasPai[0].NomeRelacionamento, "CADASTRO0");
    EXPECT_EQ(t.TabelasPai[1].NomeRelacionamento, "PAITAB1");
    EXPECT_EQ(t.TabelasPai[1].CamposFK[0].Campo, "NT_PAI");
    EXPECT_EQ(t.TabelasPai[1].CamposFK[0].CampoRef, "PT_COD");

    // The built-in CADASTRO merged: renamed case, new caption, field overwritten, one appended.
    EXPECT_EQ(d.GetIndexArrayTab("CADASTRO"), 2);
    // The lookup is by the upper-case name, but the stored name keeps the meta-table's spelling,
    // and the meta caption replaces the built-in one.
    EXPECT_EQ(d.GetNomeTabelaA("CADASTRO"), "cadastro");
    EXPECT_EQ(d.GetDescTabela("CADASTRO"), "Cadastro Meta");
    // 17 built-in fields plus the appended CAD_EXTRA.
    ASSERT_EQ(d.GetQtCampos("CADASTRO"), 18);
    const TCampos razao = d.Getcampo("CADASTRO", "CAD_RAZSOCIAL");
    EXPECT_EQ(razao.Tamanho, 150);
    EXPECT_EQ(razao.DescCampo, "Razão");
    EXPECT_FALSE(razao.NotNull);
    EXPECT_EQ(d.GetpFCampos("CADASTRO", 17).NomeCampo, "CAD_EXTRA");
    EXPECT_EQ(d.GetpFCampos("CADASTRO", 17).TipoCampo, tc_Data);
    // The merge adds no key field.
    EXPECT_EQ(d.GetQtCamposPrimario("CADASTRO"), 1);
    // NOVATAB's reference through CAD_CNPJCPF also shows on the parent side, as the 14th entry
    // after the built-in children.
    ASSERT_EQ(d.GetQtTabelaFK("CADASTRO"), 14);
    EXPECT_EQ(d.GetpFTabelaFK("CADASTRO", 13).Tabela, "NOVATAB");
    EXPECT_EQ(d.GetpFTabelaFK("CADASTRO", 13).TipoIndice, tc_ForeinKey);
}

TEST_P(DicionarioMetaTest, DocumentCodeSelectsThatDocumentsTables) {
    Fresh db(GetParam());
    criaMetaTabelas(db.conn());
    TDicionarioBase d;
    // With a code, the load takes that document's tables: DOC2TAB is taken although it is marked
    // "N", and document 1's NOVATAB is not.
    d.AtualizaDicionarioBase("2", &db.conn());
    ASSERT_EQ(d.GetQtTabelas(), 50);
    EXPECT_EQ(d.GetpFTabela(49).NomeTabela, "DOC2TAB");
    EXPECT_EQ(d.GetTypeCampo("DOC2TAB", "D2_HORA"), tc_Time);
    EXPECT_EQ(d.GetIndexArrayTab("NOVATAB"), -1);
}

TEST_P(DicionarioMetaTest, MissingMetaTableRaisesAndKeepsBuiltIns) {
    Fresh db(GetParam());
    TDicionarioBase d;
    // With no meta-tables at all the load raises, and the built-in tables stay as they were.
    EXPECT_THROW(d.AtualizaDicionarioBase(QString(), &db.conn()), EDatabaseError);
    EXPECT_EQ(d.GetQtTabelas(), 49);
}

// Start-up dictionary build: the module's dictionary becomes the shared one, extended
// only when VULTABELAS exists, and is released at shutdown.
TEST_P(DicionarioMetaTest, StartUpStepBuildsTheSharedDictionary) {
    Fresh db(GetParam());
    // Runs twice on the same database: first without meta-tables, where the start-up keeps 49
    // tables, then with them, where it reaches 51.
    for (const bool comMeta : {false, true}) {
        if (comMeta) criaMetaTabelas(db.conn());
        // Clears any shared dictionary left by an earlier round or test, so this round starts
        // without one.
        LiberaListaTabelas();
        TdmTemplateConexao modulo(QStringList{"/opt/vardo/vardomensal"});
        // The module takes the test database's connection settings and opens its own connection
        // before ConstroiDicionario reads from it.
        db.conn().CloneTo(modulo.sdbConexao);
        modulo.sdbConexao.Open();
        modulo.ConstroiDicionario();
        ASSERT_TRUE(modulo.FDicionario);
        EXPECT_EQ(DicionarioPadrao(), modulo.FDicionario.get());
        EXPECT_EQ(modulo.FDicionario->GetQtTabelas(), comMeta ? 51 : 49);
        // While the shared dictionary is set, "SPX" is cut to UF_SIGLA's length of two characters.
        EXPECT_EQ(DelimitaTamanhoString(false, "UF", "UF_SIGLA", "SPX"), "SP");
        // Releasing the steps drops the module's dictionary and the shared pointer with it.
        // Afterwards the same call returns the text unchanged.
        modulo.LiberaEtapas();
        EXPECT_FALSE(modulo.FDicionario);
        EXPECT_EQ(DicionarioPadrao(), nullptr);
        EXPECT_EQ(DelimitaTamanhoString(false, "UF", "UF_SIGLA", "SPX"), "SPX");
    }
    // Leaves no shared dictionary behind for later tests.
    LiberaListaTabelas();
}

// Each instance is named by engineName of its engine.
INSTANTIATE_TEST_SUITE_P(Engines, DicionarioMetaTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
