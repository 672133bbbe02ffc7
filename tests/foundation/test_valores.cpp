// Values reach the database as their column's type: a value a column can't
// hold stops a save or a load with a message, and finds nothing in a lookup.
#include "testdb.h"
#include "foundation/support/sessao.h"
#include "apoio.h"
#include "foundation/records/dadosobj.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/records/procurarbd.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/records/templatebd.h"
#include <gtest/gtest.h>

using namespace testdb;

namespace {

// Function-local static: one dictionary is built on first use and shared by every test, by
// SetDicionarioPadrao and by the template classes below, so all of them read the same table
// definitions.
const TDicionarioBase &Dic() {
    static const TDicionarioBase d;
    return d;
}

// A group whose description the class (wrongly) publishes as a number.
class TGrupoNumerico : public TDadosObj {
public:
    // Both columns are declared tc_Integer, so loading a row converts GUS_DESCRICAO to an integer.
    // '12' becomes 12, and text such as 'Fiscais' can't be converted.
    DADOS_TABELA({"GUS_CODIGO", tc_Integer}, {"GUS_DESCRICAO", tc_Integer})
};

// Reads GRUPOUSUARIO, but each master it builds is a TGrupoNumerico, so the object's own declared
// types decide how a loaded value is converted.
class TGrupoNumericoBD : public TTemplateBD {
public:
    explicit TGrupoNumericoBD(TConexao *db) : TTemplateBD("GRUPOUSUARIO", db, &Dic()) {}
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TGrupoNumerico>(); }
};

// A privilege whose action name the class publishes as a number.
class TPrivilegioNumerico : public TDadosObj {
public:
    DADOS_TABELA({"PGU_NOMEACTION", tc_Integer})
};

// Adds PRIVILEGGRUPO as a detail table, keyed by PGU_CODIGO. The numerico switch lets one instance
// first load its details as plain objects and then reload them as TPrivilegioNumerico.
class TGrupoComDetalheBD : public TTemplateBD {
public:
    explicit TGrupoComDetalheBD(TConexao *db) : TTemplateBD("GRUPOUSUARIO", db, &Dic()) {
        AdicionaTabelaDetalhe("PRIVILEGGRUPO", "PGU_CODIGO");
    }
    // False while the first load runs, so the action name is taken as text. The test sets it to
    // true only before the reload that must fail.
    bool numerico = false;
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &) override {
        if (numerico) return std::make_unique<TPrivilegioNumerico>();
        return std::make_unique<TDadosObj>();
    }
};

class ValoresTest : public apoio::BancoTest {
protected:
    // The connection and dictionary are set globally after the base setup, because the free
    // functions used below, such as ExisteRegistro, take neither as an argument.
    // LiberaListaTabelas runs here and in TearDown, so no table list carries over from one test or
    // engine to the next.
    void SetUp() override {
        BancoTest::SetUp();
        SetMainDatabase(&c());
        SetDicionarioPadrao(&Dic());
        LiberaListaTabelas();
    }
    // Clears the globals so that a later suite does not see this test's connection or dictionary.
    void TearDown() override {
        SetMainDatabase(nullptr);
        SetDicionarioPadrao(nullptr);
        LiberaListaTabelas();
    }
    // comChave is passed through unchanged. The NFEMITIDA and CNAE tests pass false.
    void cria(const QStringList &tabelas, bool comChave = true) { criaTabelasDicionario(c(), Dic(), tabelas, comChave); }
    int conta(const QString &sql) { return apoio::conta(c(), sql); }
};

// Each bad value gets its own PromptRoteiro and TTemplateBD, so exactly one message is expected
// per case, and the row count is checked against an empty table each time.
TEST_P(ValoresTest, SaveOfAValueItsColumnCantHoldStopsAndWritesNothing) {
    cria({"NFEMITIDA"}, false);
    struct Caso { const char *coluna; QVariant valor; QString mostrado; };
    const QList<Caso> casos = {
        {"NFE_CODIBGE", "abc", "abc"},                      // text in an integer column
        {"NFE_DTEMISSAO", "31/02/2024", "31/02/2024"},      // a date that doesn't exist
        {"NFE_VLRTOTAL", "doze", "doze"},                   // text in a money column
    };
    for (const Caso &k : casos) {
        apoio::PromptRoteiro p;
        TTemplateBD bd("NFEMITIDA", &c(), &Dic());
        // The object in the slot PreparaReceberDados prepares is fetched as a TDadosObj and then
        // bound to NFEMITIDA, so its values are checked against that table's columns.
        auto *o = bd.FLista.Objeto<TDadosObj>(bd.PreparaReceberDados());
        o->setTabela("NFEMITIDA", &Dic());
        // The other columns get valid values, so the only bad value in each case is the one in
        // k.coluna.
        o->SetValueCampo("CAD_CNPJCPF", "12345678000195");
        o->SetValueCampo("NFE_SERIE", "A");
        o->SetValueCampo("NFE_NUMERONF", 10);
        o->SetValueCampo("NFE_QAMANO", "");   // empty goes as null, as before
        o->SetValueCampo(k.coluna, k.valor);
        o->SetFStatus(ta_Inserindo);
        EXPECT_THROW(bd.Gravar(), EAbort) << k.coluna;
        ASSERT_EQ(p.p->shown.size(), 1) << k.coluna;
        EXPECT_EQ(p.p->shown[0].kind, "warning");
        // The message shows the value as given, then the column. For example, "doze" in
        // NFE_VLRTOTAL gives "Valor 'doze' inválido para o campo NFE_VLRTOTAL".
        EXPECT_EQ(p.p->shown[0].text, QString("Falha na gravação do registro\r\nValor '%1' inválido para o campo %2")
                                          .arg(k.mostrado, k.coluna));
        EXPECT_EQ(conta("SELECT COUNT(*) FROM NFEMITIDA"), 0) << k.coluna;
        // The object keeps its inserting status after the refusal, and no transaction is left open
        // on the connection.
        EXPECT_EQ(o->Status(), ta_Inserindo);
        EXPECT_FALSE(c().InTransaction());
    }

    // Valid values in the same columns save, and the empty integer is null.
    TTemplateBD bd("NFEMITIDA", &c(), &Dic());
    // These are the same columns with values that convert: " 3550308 " with spaces around it, a
    // day/month/year date, and "1.234,50" with a dot for thousands and a comma for decimals.
    auto *o = bd.FLista.Objeto<TDadosObj>(bd.PreparaReceberDados());
    o->setTabela("NFEMITIDA", &Dic());
    for (const auto &[n, v] : QList<QPair<QString, QVariant>>{{"CAD_CNPJCPF", "12345678000195"}, {"NFE_SERIE", "A"},
                                                              {"NFE_NUMERONF", "10"}, {"NFE_CODIBGE", " 3550308 "},
                                                              {"NFE_DTEMISSAO", "28/02/2024"}, {"NFE_VLRTOTAL", "1.234,50"},
                                                              {"NFE_QAMANO", ""}})
        o->SetValueCampo(n, v);
    o->SetFStatus(ta_Inserindo);
    // Uses ASSERT, so the count below is never checked after a failed save.
    ASSERT_TRUE(bd.Gravar());
    // 1.234,50 is checked as lying between 1234.4 and 1234.6 rather than as an exact match,
    // because a money column may hold a rounded floating value.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_CODIBGE = 3550308 AND NFE_QAMANO IS NULL "
                    "AND NFE_VLRTOTAL > 1234.4 AND NFE_VLRTOTAL < 1234.6"), 1);
}

TEST_P(ValoresTest, LoadOfAValueItsObjectCantHoldStopsAndKeepsWhatWasShown) {
    cria({"GRUPOUSUARIO", "PRIVILEGGRUPO"});
    // Row 1 holds '12', which TGrupoNumerico can convert. Row 2 holds 'Fiscais', which it cannot.
    execSql(c(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (1, '12')");
    execSql(c(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (2, 'Fiscais')");
    const QString falha = "Falha na leitura do registro\r\nValor '%1' inválido para o campo %2";

    TGrupoNumericoBD bd(&c());
    apoio::PromptRoteiro p;
    // The first lookup succeeds and leaves one master in FLista, holding 12.
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", 1));
    EXPECT_EQ(bd.Mestre(0)->GetValueCampo("GUS_DESCRICAO").toInt(), 12);

    // A new record: refused, and no half-filled object stays in the list.
    EXPECT_THROW(bd.Consultar("GUS_CODIGO", 2), EAbort);
    // The joined texts must equal a single message, so the failure is reported exactly once.
    EXPECT_EQ(p.p->texts().join('|').toStdString(), falha.arg("Fiscais", "GUS_DESCRICAO").toStdString());
    // Still 1: the object started for row 2 is not left in the list.
    EXPECT_EQ(bd.FLista.Count(), 1);

    // The record already shown, changed underneath: refused, its values kept.
    execSql(c(), "UPDATE GRUPOUSUARIO SET GUS_DESCRICAO = 'Auditores' WHERE GUS_CODIGO = 1");
    // Row 1 now holds text. Its lookup is refused, and the object already in the list still holds
    // 12, so a failed conversion never overwrites values already loaded.
    EXPECT_THROW(bd.Consultar("GUS_CODIGO", 1), EAbort);
    ASSERT_EQ(bd.FLista.Count(), 1);
    EXPECT_EQ(bd.Mestre(0)->GetValueCampo("GUS_DESCRICAO").toInt(), 12);

    // A detail row: the list loaded before stays as it was.
    execSql(c(), "INSERT INTO PRIVILEGGRUPO (GUS_CODIGO, PGU_CODIGO, PGU_ATIVO, PGU_NOMEACTION, PGU_DESCACTION, "
                 "PGU_INCLUSAO, PGU_ALTERACAO, PGU_EXCLUSAO, PGU_TAGACTION) VALUES (2, 1, 'S', 'acNotas', 'Notas', 'S', 'S', 'S', 0)");
    // numerico is still false, so the first detail load takes 'acNotas' as text and succeeds.
    TGrupoComDetalheBD det(&c());
    ASSERT_TRUE(det.Consultar("GUS_CODIGO", 2));
    TDadosList *lista = det.Mestre(0)->Detalhe("PRIVILEGGRUPO");
    ASSERT_EQ(lista->Count(), 1);
    TDadosObj *antes = lista->GetObject(0);
    // From now on, a reload builds TPrivilegioNumerico, for which 'acNotas' can't be converted.
    det.numerico = true;
    // Clears the messages so that only the detail failure is counted.
    p.p->clear();
    EXPECT_THROW(det.BuscarDadosDetalhe(0), EAbort);
    EXPECT_EQ(p.p->texts().join('|').toStdString(), falha.arg("acNotas", "PGU_NOMEACTION").toStdString());
    ASSERT_EQ(lista->Count(), 1);
    // The same pointer shows the detail list was neither emptied nor refilled by the failed
    // reload.
    EXPECT_EQ(lista->GetObject(0), antes);
}

TEST_P(ValoresTest, TextLookedUpInAnIntegerKeyFindsNothing) {
    cria({"GRUPOUSUARIO"});
    // Rows 0 and 7 are the ones a loose conversion would hit: "abc", "" and a null value all give
    // 0 through QVariant::toInt, and "7x" begins with 7.
    execSql(c(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (0, 'Zero')");
    execSql(c(), "INSERT INTO GRUPOUSUARIO (GUS_CODIGO, GUS_DESCRICAO) VALUES (7, 'Sete')");
    // A table the dictionary doesn't know: the catalogue gives the type.
    execSql(c(), "CREATE TABLE AVULSA (COD INTEGER NOT NULL PRIMARY KEY, NOME VARCHAR(10))");
    // AVULSA holds COD 0 and NOME '7'. The checks after the loop use both.
    execSql(c(), "INSERT INTO AVULSA (COD, NOME) VALUES (0, '7')");

    // Each value is tried through every lookup path: ExisteRegistro on a dictionary table and on a
    // catalogue-only table, both TProcurarBD searches, and Consultar.
    for (const QVariant &v : {QVariant("abc"), QVariant(""), QVariant("7x"), QVariant()}) {
        const std::string s = v.toString().toStdString();
        EXPECT_FALSE(ExisteRegistro("GRUPOUSUARIO", "GUS_CODIGO", v)) << s;
        EXPECT_FALSE(ExisteRegistro("AVULSA", "COD", v)) << s;
        TProcurarBD p(&Dic(), &c());
        EXPECT_FALSE(p.ExecutarProcura("GRUPOUSUARIO", "GUS_CODIGO", v, "", "")) << s;
        EXPECT_FALSE(p.ExecutarProcuraJOIN("GRUPOUSUARIO", "GRUPOUSUARIO.GUS_CODIGO", v, "", "", "")) << s;
        TTemplateBD bd("GRUPOUSUARIO", &c(), &Dic());
        EXPECT_FALSE(bd.Consultar("GUS_CODIGO", v)) << s;
        // A lookup that finds nothing leaves no object behind in FLista.
        EXPECT_EQ(bd.FLista.Count(), 0);
    }
    EXPECT_FALSE(c().InTransaction());
    // Spaces are trimmed, so " 7 " finds row 7. "0" finds the zero row, which shows the misses
    // above are not caused by a zero that can't be found.
    EXPECT_TRUE(ExisteRegistro("GRUPOUSUARIO", "GUS_CODIGO", " 7 "));
    EXPECT_TRUE(ExisteRegistro("AVULSA", "COD", "0"));
    EXPECT_TRUE(ExisteRegistro("AVULSA", "NOME", 7));   // a number against text compares as text
    TTemplateBD bd("GRUPOUSUARIO", &c(), &Dic());
    // A numeric string in the key finds the row and loads its description.
    ASSERT_TRUE(bd.Consultar("GUS_CODIGO", "7"));
    EXPECT_EQ(bd.Mestre(0)->GetValueCampo("GUS_DESCRICAO").toString(), "Sete");
}

// CNAE's code is text; PLANOCTABC refers to it with an integer column.
TEST_P(ValoresTest, ReferenceCheckComparesTheChildColumnsType) {
    // CNAE holds two codes: one that is not a number and one made of digits only. PLANOCTABC
    // refers to them with the integers 0 and 6201501.
    cria({"CNAE", "PLANOCTABC", "CADATIVIDADE", "NFRECEBIDAITENS"}, false);
    execSql(c(), "INSERT INTO CNAE (CNE_CODIGO) VALUES ('62.01-5')");
    execSql(c(), "INSERT INTO CNAE (CNE_CODIGO) VALUES ('6201501')");
    execSql(c(), "INSERT INTO PLANOCTABC (PBC_CONTA, CNE_CODIGO) VALUES ('1.1', 0)");
    execSql(c(), "INSERT INTO PLANOCTABC (PBC_CONTA, CNE_CODIGO) VALUES ('1.2', 6201501)");

    apoio::PromptRoteiro p;
    TTemplateBD bd("CNAE", &c(), &Dic());
    ASSERT_TRUE(bd.Consultar("CNE_CODIGO", "6201501"));
    bd.Mestre(0)->SetFStatus(ta_Excluindo);
    // Deleting '6201501' is refused, because the PLANOCTABC row holding the integer 6201501 refers
    // to it. The message names the referring table.
    EXPECT_FALSE(bd.Excluir());
    EXPECT_EQ(p.p->texts(), QStringList({"Impossível excluir registro integridade referencial!\r\nTabela: PLANOCTABC"}));

    // A code no integer can hold is referred to by no row of PLANOCTABC.
    p.p->clear();
    TTemplateBD outro("CNAE", &c(), &Dic());
    // '62.01-5' converts to no integer, so it must not be compared as 0 and matched against the
    // PLANOCTABC row holding 0.
    ASSERT_TRUE(outro.Consultar("CNE_CODIGO", "62.01-5"));
    outro.Mestre(0)->SetFStatus(ta_Excluindo);
    EXPECT_TRUE(outro.Excluir());
    EXPECT_TRUE(p.p->shown.isEmpty()) << p.p->last().toStdString();
    // Only the code '62.01-5' was deleted, and both PLANOCTABC rows stay.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM CNAE"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM PLANOCTABC"), 2);
}

INSTANTIATE_TEST_SUITE_P(Engines, ValoresTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// ---- search filters ---------------------------------------------------------------

TEST(FiltroProcura, OnlyKnownOperatorsAndJoiningWordsBuild) {
    // Built without a connection: here only the SQL text from MontaSql is checked. A filter's
    // Campo holds the field index as text.
    TProcurarBD p(&Dic());
    p.CriarConfigurarFormProcurar("USUARIOS");
    const int cod = p.IndiceCampo("USU_CODIGO");
    struct Caso { QString op, cond; bool aceito; };
    // Accepted: the four comparison operators, an empty operator, AND, OR, or an empty word.
    // Refused: an operator carrying extra SQL, LIKE, a condition carrying extra SQL, and lowercase
    // "and".
    const QList<Caso> casos = {
        {"=", "AND", true}, {"<>", "OR", true}, {"<=", "", true}, {">=", "AND", true}, {"", "OR", true},
        {"= 1 OR 1 = 1 --", "AND", false}, {"LIKE", "AND", false}, {"=", "OR 1=1 OR", false}, {"=", "and", false},
    };
    for (const Caso &k : casos) {
        p.Filtros.clear();
        // Two filters are added so that a joining word appears between them in the built SQL.
        for (int i = 0; i < 2; ++i) {
            TFiltroProcura &f = p.AdicionaFiltro();
            f.Campo = QString::number(cod);
            f.Valor = "5";
            f.Operacao = k.op;
            f.Condicao = k.cond;
        }
        const TSqlProcura s = p.MontaSql();
        const std::string caso = (k.op + " | " + k.cond).toStdString();
        EXPECT_EQ(s.Erro.isEmpty(), k.aceito) << caso;
        if (k.aceito) continue;
        EXPECT_TRUE(s.Erro == QString("Operação de filtro inválida: '%1'").arg(k.op) ||
                    s.Erro == QString("Condição de filtro inválida: '%1'").arg(k.cond)) << s.Erro.toStdString();
        // A refused filter's text must not reach the built lines at all. Reporting the error alone
        // is not enough.
        EXPECT_FALSE(s.Linhas.join('\n').contains("1 = 1 --")) << caso;
        EXPECT_FALSE(s.Linhas.join('\n').contains("1=1")) << caso;
    }
}

class FiltroProcuraBD : public apoio::BancoTest {};

TEST_P(FiltroProcuraBD, StoredRowWithAnUnknownOperatorIsLeftOut) {
    criaTabelasDicionario(c(), Dic(), {"CADASTRO", "REGPROCURA", "REGPROCURADET"});
    // USU_CODIGO is 3 in every inserted row, and CodUsuario is 3 only while the form loads, then
    // reset, because the program session is shared across tests.
    SessaoPrograma().CodUsuario = 3;
    const QString ins = "INSERT INTO REGPROCURADET (RGP_NOMETABELA, RGP_CODIGOSEQ, RGD_CAMPOCOD, RGP_CAMPO, RGP_OPERACAO, "
                        "RGP_CONDICAO, USU_CODIGO, RGP_VALOR) VALUES ('CADASTRO', %1, 0, '0', '%2', '%3', 3, 'x')";
    execSql(c(), ins.arg(1).arg("=", "AND"));
    execSql(c(), ins.arg(2).arg("= 1 OR 1 = 1 --", "AND"));
    execSql(c(), ins.arg(3).arg("<>", "OR 1 = 1"));
    // Row 2 has a bad operator and row 3 a bad condition. Row 4's lowercase "or" comes back as
    // "OR" below, while a lowercase word set directly on a filter is refused by MontaSql.
    execSql(c(), ins.arg(4).arg(">=", "or"));
    apoio::PromptRoteiro p;
    TProcurarBD procura(&Dic(), &c());
    procura.CriarConfigurarFormProcurar("CADASTRO");
    SessaoPrograma().CodUsuario = 0;
    ASSERT_EQ(procura.Filtros.size(), 2);
    EXPECT_EQ(procura.Filtros[0].RGP_CODIGOSEQ, 1);
    EXPECT_EQ(procura.Filtros[1].Condicao, "OR");
    // Exactly one message per refused row, and none for row 4.
    EXPECT_EQ(p.p->texts(), QStringList({"Operação de filtro inválida: '= 1 OR 1 = 1 --'",
                                         "Condição de filtro inválida: 'OR 1 = 1'"}));
    EXPECT_TRUE(procura.MontaSql().Erro.isEmpty());
    // The refused rows stay stored as they were.
    EXPECT_EQ(apoio::conta(c(), "SELECT COUNT(*) FROM REGPROCURADET"), 4);
}

INSTANTIATE_TEST_SUITE_P(Engines, FiltroProcuraBD, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

} // namespace
