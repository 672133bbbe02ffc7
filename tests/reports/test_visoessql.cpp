// Views over SQL on each engine: values always bound, details read per
// master row, column names found whatever case the engine gives them.
#include "relatorioteste.h"
#include "foundation/db/query.h"
#include "testdb.h"

using namespace relteste;
using namespace testdb;

class VisoesSQL : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        execSql(c(), "CREATE TABLE NOTA (NOTA_ID INTEGER NOT NULL, CONTRIB VARCHAR(14), VALOR DOUBLE PRECISION, "
                     "EMISSAO DATE)");
        execSql(c(), "CREATE TABLE ITEM (NOTA_ID INTEGER NOT NULL, DESCR VARCHAR(40), VALOR DOUBLE PRECISION)");
        for (const char *s : {"INSERT INTO NOTA VALUES (1, '111', 10.5, '2026-01-05')",
                              "INSERT INTO NOTA VALUES (2, '111', 20.25, '2026-01-06')",
                              "INSERT INTO NOTA VALUES (3, '222', 5, '2026-02-01')",
                              "INSERT INTO ITEM VALUES (1, 'Consultoria', 7.5)",
                              "INSERT INTO ITEM VALUES (1, 'Projeto', 3)",
                              "INSERT INTO ITEM VALUES (3, 'Obra', 5)"})
            execSql(c(), s);
    }
    TConexao &c() { return db->conn(); }
    std::unique_ptr<Fresh> db;
};

TEST_P(VisoesSQL, MasterAndItemQueriesRunWithBoundValues) {
    TRelatorio r;
    r.Nome = "Notas";
    // A value that would break the statement were it pasted into the text.
    r.AdicionaVisao(TVisaoDados::Consulta("Notas",
                                          "SELECT NOTA_ID, CONTRIB, VALOR, EMISSAO FROM NOTA "
                                          "WHERE EMISSAO BETWEEN :DTINICIO AND :DTFINAL AND CONTRIB <> :NAO "
                                          "ORDER BY NOTA_ID",
                                          {{"DTINICIO", QDate(2026, 1, 1)}, {"DTFINAL", QDate(2026, 12, 31)},
                                           {"NAO", "x' OR '1'='1"}},
                                          &c()));
    auto sub = std::make_shared<TRelatorio>();
    TVisaoDados &itens = sub->AdicionaVisao(TVisaoDados::Consulta(
        "Itens", "SELECT DESCR, VALOR FROM ITEM WHERE NOTA_ID = :NOTA_ID ORDER BY DESCR", {}, &c()));
    itens.Mestre = "Notas";
    itens.Ligacoes = {{"NOTA_ID", "NOTA_ID"}};
    sub->Detalhe.Altura = 4;
    sub->Detalhe.Adiciona(TElemento::CampoTexto("descr", {0, 0, 40, 4}, "descr"));   // any case
    r.Detalhe.Altura = 6;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nota", {0, 0, 10, 5}, "NOTA_ID"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("emissao", {10, 0, 25, 5}, "EMISSAO"));
    r.Detalhe.Adiciona(TElemento::Sub("itens", {40, 6, 80, 0}, sub));
    r.Sumario.Altura = 5;
    r.Sumario.Adiciona(TElemento::Calculado("total", {0, 0, 30, 5}, TTipoCalculo::Soma, "VALOR", TReinicio::Relatorio,
                                            {}, "#,##0.00"));
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    EXPECT_EQ(doc.Textos(), (QStringList{"1", "05/01/2026", "Consultoria", "Projeto", "2", "06/01/2026", "3",
                                         "01/02/2026", "Obra", "35,75"}));
    EXPECT_EQ(TextosDe(doc, "emissao").size(), 3);
}

TEST_P(VisoesSQL, StoredViewThatWritesIsRefusedAndChangesNothing) {
    TRelatorio r;
    r.Nome = "Apaga";
    TVisaoDados &v = r.AdicionaVisao(TVisaoDados::Consulta("V", "DELETE FROM NOTA", {}, &c()));
    v.SomenteConsulta = true;
    r.Detalhe.Altura = 5;
    try {
        ExecutaRelatorio(r, Opcoes());
        ADD_FAILURE() << "esperava ERelatorio";
    } catch (const ERelatorio &e) {
        EXPECT_EQ(e.Message(), "A consulta da visão de dados \"V\" não é uma única instrução SELECT: "
                               "um relatório só pode ler dados.");
    }
    TQuery q(&c());
    q.SetText("SELECT COUNT(*) FROM NOTA");
    q.Open();
    EXPECT_EQ(q.Field(0).toInt(), 3);
}

INSTANTIATE_TEST_SUITE_P(Bancos, VisoesSQL, ::testing::ValuesIn(engines()),
                         [](const ::testing::TestParamInfo<Engine> &i) { return engineName(i.param).toStdString(); });
