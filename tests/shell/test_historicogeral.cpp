/*
 * Tests THistoricoGeral, which lists a table's or a single record's changes from
 * PRINCHISTORICOGERAL, newest first and up to a count. Each listed entry carries dictionary
 * captions, the user's name and an action word, and each change is described from the
 * HISTORICOGERAL and PRINCHISTORICODETALHE rows. SetUp builds the dictionary's ITEMHIST table and
 * a user; criaHistorico adds the history tables only where a test wants them, because one test
 * checks their absence. retornaValor is tested on its own for how stored values are shown.
 */
#include "dicionarioitens.h"
#include "historicoteste.h"
#include "shell/historicogeral.h"
#include "foundation/records/dadosobj.h"
#include "foundation/records/templatebd.h"
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
class Historico : public TesteAcesso {
protected:
    void SetUp() override {
        TesteAcesso::SetUp();
        dicionarioItens(dic);
        criaTabelasDicionario(amb->db(), dic, {"ITEMHIST"});
        exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME) VALUES (7, 'Maria')");
        // Records 1/A and 1/Z share the first key, so the record filter must compare both keys.
        for (auto [c, s] : {std::pair{1, "A"}, {1, "Z"}, {2, "B"}})
            exec(amb->db(), "INSERT INTO ITEMHIST (ITH_CODIGO, ITH_SERIE) VALUES (:C, :S)", {{"C", c}, {"S", s}});
    }
    void criaHistorico() {
        criaTabelasHistorico(amb->db());
        // id, table, first key value, second key value, action, sequence
        struct P { int id; const char *tab; const char *v1; QVariant v2; int acao, seq; };
        // Each entry's day of March equals its ID, so newest first means descending ID; actions 0,
        // 1 and 3 map to inclusion, change and exclusion, action 9 to no known action, and entry 5
        // belongs to another table.
        for (const P &p : {P{1, "ITEMHIST", "1", "A", 0, 0}, P{2, "ITEMHIST", "1", QVariant(), 1, 5},
                           P{3, "ITEMHIST", "2", "B", 9, 0}, P{4, "ITEMHIST", "1", "Z", 3, 0},
                           P{5, "OUTRA", "1", "A", 1, 0}})
            exec(amb->db(),
                 "INSERT INTO PRINCHISTORICOGERAL (ID, PH_TABELA, PH_PK, PH_PK2, PH_VALOR, PH_VALOR2, PH_DATA, PH_USUARIO, "
                 "PH_ACAO, PH_SEQ) VALUES (:ID, :T, 'ITH_CODIGO', 'ITH_SERIE', :V1, :V2, :D, 7, :A, :S)",
                 {{"ID", p.id}, {"T", p.tab}, {"V1", p.v1}, {"V2", p.v2.toString()},
                  {"D", QDateTime(QDate(2024, 3, p.id), QTime(10, 0))}, {"A", p.acao}, {"S", p.seq}});
        // The insert binds an empty string for a missing second key, so the column is nulled here
        // to give entry 2 a real NULL.
        exec(amb->db(), "UPDATE PRINCHISTORICOGERAL SET PH_VALOR2 = NULL WHERE ID = 2");
        // Sequence 5 is entry 2's own, so these columns are captioned with the table's
        // description; sequence 4 matches the changed detail row and is captioned with that
        // detail.
        for (auto [seq, campo, de, para] :
             {std::tuple{5, "ITH_NOME", "Velho", "Novo"}, {5, "ITH_DATA", "45000.75", "05/04/2024"}, {4, "IDT_TEXTO", "a", "b"}})
            exec(amb->db(), "INSERT INTO HISTORICOGERAL (ID, HG_SEQ, HG_CAMPO, HG_DE, HG_PARA) VALUES (2, :S, :C, :D, :P)",
                 {{"S", seq}, {"C", campo}, {"D", de}, {"P", para}});
        // Two inserted detail rows of one sequence, then a changed one.
        for (auto [valor, acao, seq] : {std::tuple{"7", 0, 3}, {"8", 0, 3}, {"9", 1, 4}})
            exec(amb->db(), "INSERT INTO PRINCHISTORICODETALHE (ID, PD_TABELA, PD_PK, PD_PK2, PD_VALOR, PD_ACAO, PD_SEQ) "
                            "VALUES (2, 'ITEMDET', 'IDT_SEQ', '', :V, :A, :S)",
                 {{"V", valor}, {"A", acao}, {"S", seq}});
    }
    static QList<int> ids(const QList<THistoricoAlteracao> &l) {
        QList<int> r;
        for (const auto &h : l) r << h.ID;
        return r;
    }
    TDicionarioClass dic;
};
} // namespace

TEST_P(Historico, ListsTheTableOrTheRecordNewestFirstWithinTheCount) {
    criaHistorico();
    TTemplateBD bd("ITEMHIST", &amb->db(), &dic);
    THistoricoGeral h(&bd);

    const auto todos = h.buscardadosHistorico(15);
    EXPECT_EQ(ids(todos), QList<int>({4, 3, 2, 1}));   // another table's change is not listed
    EXPECT_EQ(ids(h.buscardadosHistorico(2)), QList<int>({4, 3}));
    EXPECT_TRUE(h.buscardadosHistorico(0).isEmpty());

    // The oldest entry: the table's description and raw name, the user's name looked up from code
    // 7, and key captions taken from the dictionary.
    const THistoricoAlteracao &a = todos.last();
    EXPECT_EQ(a.PH_TABELA, "Itens de teste");
    EXPECT_EQ(a.PH_TABELA1, "ITEMHIST");
    EXPECT_EQ(a.PH_USUARIO, "Maria");
    EXPECT_EQ(a.PH_ACAO, "Inclusão");
    EXPECT_EQ(a.PH_PK, "Código");
    EXPECT_EQ(a.PH_VALOR, "1");
    EXPECT_EQ(a.PH_PK2, "Série");
    EXPECT_EQ(a.PH_VALOR2, "A");
    EXPECT_EQ(a.PH_DATA, QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    EXPECT_EQ(todos[0].PH_ACAO, "Exclusão");
    EXPECT_EQ(todos[1].PH_ACAO, "Indefinido");
    EXPECT_EQ(todos[2].PH_ACAO, "Alteração");

    // The record 1/A: its own changes and the one whose second key is null.
    for (const char *serie : {"B", "A"}) {
        auto o = std::make_unique<TDadosObj>();
        o->setTabela("ITEMHIST", &dic);
        o->SetValueCampo("ITH_CODIGO", 1);
        o->SetValueCampo("ITH_SERIE", serie);
        // IndiceRegistro ends on the 1/A object, the last one added.
        h.IndiceRegistro = bd.FLista.Add(std::move(o));
    }
    // Entry 2 is listed for 1/A even though its second key is null; the entries for 1/Z and 2/B
    // are left out.
    EXPECT_EQ(ids(h.buscardadosHistorico(15)), QList<int>({2, 1}));
}

TEST_P(Historico, DescribesColumnChangesAndDetailRows) {
    criaHistorico();
    TTemplateBD bd("ITEMHIST", &amb->db(), &dic);
    THistoricoGeral h(&bd);
    const auto l = h.buscardadosHistorico(15);
    ASSERT_EQ(l.size(), 4);
    // The day serial is shown as a date, both inserted detail rows of sequence 3 join into one
    // line, and the changed detail row puts its value in the label.
    EXPECT_EQ(h.Detalhes(l[2]),
              QStringList({"(Itens de teste) Alterado campo Nome de Velho para Novo",
                           "(Itens de teste) Alterado campo Data de 15/03/2023 para 05/04/2024",
                           "Inclusão de Detalhe Detalhe com Sequência:7 Sequência:8",
                           "(Detalhe 9 ) Alterado campo Texto de a para b"}));
    // Entry 4 has no column or detail rows, so it describes nothing.
    EXPECT_TRUE(h.Detalhes(l[3]).isEmpty());
}

TEST_P(Historico, WithoutHistoryTablesShowsNothing) {
    TTemplateBD bd("ITEMHIST", &amb->db(), &dic);
    THistoricoGeral h(&bd);
    EXPECT_FALSE(h.TabelasExistem());
    EXPECT_TRUE(h.buscardadosHistorico(15).isEmpty());
    // Finding no history tables still leaves no transaction open.
    EXPECT_FALSE(amb->db().InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Bancos, Historico, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

TEST(HistoricoValor, FormatsDatesAndKeepsTheRest) {
    TCampos data, quando, texto;
    data.TipoCampo = tc_Data;
    quando.TipoCampo = tc_DateTime;
    texto.TipoCampo = tc_Varchar;
    struct C { const TCampos &campo; QString valor, esperado; };
    // Day serials counted from 30/12/1899 are shown as dates: 45000 is 15/03/2023, with the
    // fraction dropped whether it uses a dot or a comma. ISO dates are reformatted, unreadable
    // text is kept as it is, and text fields are never converted.
    for (const C &c : {C{data, "", ""}, C{data, "05/04/2024", "05/04/2024"}, C{data, "2024-04-05", "05/04/2024"},
                       C{data, "45000.75", "15/03/2023"}, C{data, "45000,75", "15/03/2023"},
                       C{quando, "05/04/2024 13:20:00", "05/04/2024 13:20:00"}, C{quando, "45000", "15/03/2023"},
                       C{data, "sem data", "sem data"}, C{texto, "05/04/2024", "05/04/2024"}, C{texto, "45000", "45000"}})
        EXPECT_EQ(THistoricoGeral::retornaValor(c.campo, c.valor), c.esperado) << c.valor.toStdString();
}
