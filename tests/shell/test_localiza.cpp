/*
 * Tests TLocaliza, which builds a listing from the item dictionary, turns user filter rows into
 * SQL lines with bound parameters, runs them, and keeps each user's field choices and grid layout.
 * Filter rows made by the local helper go through MontaConsulta with a dialect, giving a
 * TConsultaLocaliza (SQL lines plus Params). Executa runs that on a connection and returns a
 * TResultadoLocaliza with Campos, Legendas and Linhas. The LocalizaBanco fixture repeats the
 * database tests on each test engine over four seeded ITEMHIST rows. CarregaEscolha and
 * GravaEscolha also change which fields the same TLocaliza offers for filtering.
 */
#include "dicionarioitens.h"
#include "shellfixture.h"
#include "shell/localiza.h"
#include "foundation/db/dialeto.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
// Expected select list: ITH_OBS is selected although the filter lists leave it out, and ITH_OCULTO
// appears in neither.
const QString Lista = "ITEMHIST.ITH_CODIGO,ITEMHIST.ITH_SERIE,ITEMHIST.ITH_NOME,ITEMHIST.ITH_VALOR,ITEMHIST.ITH_DATA,"
                      "ITEMHIST.ITH_OBS";
using F = TFiltroLocaliza;
using Cx = TCaixaValor;
// Builds one filter row. cond joins it to the previous row and defaults to "E"; caixa is the kind
// of value box, which decides how the value is matched and bound.
F filtro(const char *campo, const char *op, QVariant v, Cx caixa, const char *cond = "E") {
    F f;
    f.Campo = campo;
    f.Operacao = op;
    f.Valor = std::move(v);
    f.Caixa = caixa;
    f.Condicao = cond;
    return f;
}
} // namespace

TEST(Localiza, FieldListsFollowVisibility) {
    TDicionarioClass dic;
    dicionarioItens(dic);
    TLocaliza loc({"itemhist"}, &dic);
    QStringList filtro;
    // Valor() is the table-qualified name. ITH_OBS is missing here even though it is in the
    // result, so filter visibility differs from result visibility.
    for (const auto &c : loc.CamposFiltro()) filtro << c.Valor() + "/" + c.Legenda;
    EXPECT_EQ(filtro, QStringList({"ITEMHIST.ITH_CODIGO/Código", "ITEMHIST.ITH_SERIE/Série", "ITEMHIST.ITH_NOME/Nome",
                                   "ITEMHIST.ITH_VALOR/Valor", "ITEMHIST.ITH_DATA/Data"}));
    EXPECT_EQ(loc.Titulo(), "Monte seu relatório de Itens de teste");
    // Singular for 0 and 1, plural from 2 on.
    EXPECT_EQ(TLocaliza::TextoTotal(0), "Total de 0 registro.");
    EXPECT_EQ(TLocaliza::TextoTotal(1), "Total de 1 registro.");
    EXPECT_EQ(TLocaliza::TextoTotal(2), "Total de 2 registros.");
}

TEST(Localiza, ConditionsBecomeTextAndBoundValues) {
    TDicionarioClass dic;
    dicionarioItens(dic);
    // The table is named in upper case here and in lower case in the first test; both resolve to
    // the same dictionary table.
    TLocaliza loc({"ITEMHIST"}, &dic);
    using P = QList<QPair<QString, QVariant>>;
    struct Caso {
        const char *nome;
        QList<F> filtros;
        QStringList condicoes;
        P params;
    };
    const QDate d(2024, 5, 1);
    // An "=" row with an empty value is dropped, but "%" with an empty value still filters, with
    // pattern "%". "%%" upper-cases the value and wraps it ("ana" becomes "%ANA%"), and an integer
    // is cast to text first. Parameter numbers count only the emitted rows. All rows share one
    // parenthesis opened after AND, and the first row's condition is ignored.
    const QList<Caso> casos = {
        {"nenhum", {}, {}, {}},
        {"valor vazio", {filtro("ITEMHIST.ITH_NOME", "=", "", Cx::Texto)}, {}, {}},
        {"igual", {filtro("ITEMHIST.ITH_NOME", "=", "O'Brien", Cx::Texto)}, {"AND ( ITEMHIST.ITH_NOME=:pr_0 )"}, {{"pr_0", "O'Brien"}}},
        {"diferente", {filtro("ITEMHIST.ITH_CODIGO", "<>", 3, Cx::Inteiro)}, {"AND ( ITEMHIST.ITH_CODIGO<>:pr_0 )"}, {{"pr_0", 3}}},
        {"menor", {filtro("ITEMHIST.ITH_VALOR", "<=", 10.5, Cx::Numero)}, {"AND ( ITEMHIST.ITH_VALOR<=:pr_0 )"}, {{"pr_0", 10.5}}},
        {"maior data", {filtro("ITEMHIST.ITH_DATA", ">=", d, Cx::Data)}, {"AND ( ITEMHIST.ITH_DATA>=:pr_0 )"}, {{"pr_0", d}}},
        {"contendo", {filtro("ITEMHIST.ITH_NOME", "%%", "ana", Cx::Texto)}, {"AND ( UPPER(ITEMHIST.ITH_NOME) LIKE :pr_0 )"}, {{"pr_0", "%ANA%"}}},
        {"contendo inteiro", {filtro("ITEMHIST.ITH_CODIGO", "%%", 1, Cx::Inteiro)},
         {"AND ( UPPER(CAST( ITEMHIST.ITH_CODIGO AS VARCHAR(20) )) LIKE :pr_0 )"}, {{"pr_0", "%1%"}}},
        {"iniciando vazio", {filtro("ITEMHIST.ITH_NOME", "%", "", Cx::Texto)}, {"AND ( UPPER(ITEMHIST.ITH_NOME) LIKE :pr_0 )"}, {{"pr_0", "%"}}},
        {"E", {filtro("ITEMHIST.ITH_NOME", "=", "a", Cx::Texto), filtro("ITEMHIST.ITH_SERIE", "=", "b", Cx::Texto, "E")},
         {"AND ( ITEMHIST.ITH_NOME=:pr_0", "AND ITEMHIST.ITH_SERIE=:pr_1 )"}, {{"pr_0", "a"}, {"pr_1", "b"}}},
        {"OU", {filtro("ITEMHIST.ITH_NOME", "=", "a", Cx::Texto), filtro("ITEMHIST.ITH_NOME", "=", "b", Cx::Texto, "OU")},
         {"AND ( ITEMHIST.ITH_NOME=:pr_0", "OR ITEMHIST.ITH_NOME=:pr_1 )"}, {{"pr_0", "a"}, {"pr_1", "b"}}},
        // A skipped row uses no number; the OU of the first row joins nothing.
        {"pulado", {filtro("ITEMHIST.ITH_NOME", "=", "a", Cx::Texto, "OU"), filtro("ITEMHIST.ITH_SERIE", "=", "", Cx::Texto, "OU"),
                    filtro("ITEMHIST.ITH_CODIGO", "=", 2, Cx::Inteiro, "OU"), filtro("ITEMHIST.ITH_SERIE", "=", "c", Cx::Texto)},
         {"AND ( ITEMHIST.ITH_NOME=:pr_0", "OR ITEMHIST.ITH_CODIGO=:pr_1", "AND ITEMHIST.ITH_SERIE=:pr_2 )"},
         {{"pr_0", "a"}, {"pr_1", 2}, {"pr_2", "c"}}},
    };
    const auto pg = TDialeto::create(BD_PostgreSQL);
    for (const Caso &c : casos) {
        const TConsultaLocaliza q = loc.MontaConsulta(c.filtros, *pg);
        // The first four SQL lines are the fixed select, list, FROM and WHERE 1 = 1, so conditions
        // start at index 4; the Firebird check below uses mid(4) for that reason.
        EXPECT_EQ(q.SQL, QStringList({"SELECT ", Lista, " FROM ITEMHIST", "WHERE 1 = 1"}) + c.condicoes) << c.nome;
        EXPECT_EQ(q.Params, c.params) << c.nome;
    }
    // Firebird gives a text parameter the column's size unless it is cast.
    const auto fb = TDialeto::create(BD_FireBird);
    // Each cast takes the bound text's length: "ABCDEFGH" gives VARCHAR(8), "%ANA%" gives
    // VARCHAR(5). The integer parameter gets no cast.
    EXPECT_EQ(loc.MontaConsulta({filtro("ITEMHIST.ITH_SERIE", "=", "ABCDEFGH", Cx::Texto),
                                 filtro("ITEMHIST.ITH_NOME", "%%", "ana", Cx::Texto, "OU"),
                                 filtro("ITEMHIST.ITH_CODIGO", "=", 3, Cx::Inteiro)},
                                *fb)
                  .SQL.mid(4),
              QStringList({"AND ( ITEMHIST.ITH_SERIE=CAST(:pr_0 AS VARCHAR(8))",
                           "OR UPPER(ITEMHIST.ITH_NOME) LIKE CAST(:pr_1 AS VARCHAR(5))", "AND ITEMHIST.ITH_CODIGO=:pr_2 )"}));
}

TEST(Localiza, RefusesFieldsAndOperationsTheListsDoNotOffer) {
    TDicionarioClass dic;
    dicionarioItens(dic);
    TLocaliza loc({"ITEMHIST"}, &dic);
    // Three refusals: a field the filter list does not offer, a field name with SQL text appended,
    // and an operation that is not offered. The message is matched on "de filtro inválid" so that
    // both gender endings pass.
    for (const F &f : {filtro("ITEMHIST.ITH_OCULTO", "=", "x", Cx::Texto), filtro("ITEMHIST.ITH_NOME; DROP TABLE X", "=", "x", Cx::Texto),
                       filtro("ITEMHIST.ITH_NOME", "= 1 OR 1", "x", Cx::Texto)}) {
        try {
            loc.MontaConsulta({f}, *TDialeto::create(BD_FireBird));
            // Reached only when MontaConsulta did not throw.
            ADD_FAILURE() << f.Campo.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains("de filtro inválid")) << e.Message().toStdString();
        }
    }
}

namespace {
class LocalizaBanco : public TesteBanco {
protected:
    // Code 12 and the names Ana and Mariana are chosen so that "contains" and "begins with"
    // filters select different sets. ITH_OCULTO is filled, yet it is never listed.
    void SetUp() override {
        TesteBanco::SetUp();
        dicionarioItens(dic);
        criaTabelasDicionario(amb->db(), dic, {"ITEMHIST"});
        struct L { int cod; const char *serie, *nome; double valor; QDate data; };
        for (const L &l : {L{1, "A", "Ana", 10.0, {2024, 1, 10}}, L{2, "A", "Bruno", 20.0, {2024, 2, 10}},
                           L{3, "B", "Carla", 30.0, {2024, 3, 10}}, L{12, "B", "Mariana", 40.0, {2024, 4, 10}}})
            exec(amb->db(),
                 "INSERT INTO ITEMHIST (ITH_CODIGO, ITH_SERIE, ITH_NOME, ITH_VALOR, ITH_DATA, ITH_OBS, ITH_OCULTO) "
                 "VALUES (:C, :S, :N, :V, :D, 'obs', 'x')",
                 {{"C", l.cod}, {"S", l.serie}, {"N", l.nome}, {"V", l.valor}, {"D", l.data}});
    }
    // A fresh TLocaliza per call; after Executa no transaction may stay open. Column 0 is
    // ITH_CODIGO, the first field in the list, and sorting makes the result independent of row
    // order.
    QList<int> codigos(const QList<F> &filtros) {
        TLocaliza loc({"ITEMHIST"}, &dic);
        const TResultadoLocaliza r = loc.Executa(loc.MontaConsulta(filtros, amb->db().Dialeto()), &amb->db());
        EXPECT_FALSE(amb->db().InTransaction());
        QList<int> l;
        for (const auto &linha : r.Linhas) l << linha.value(0).toInt();
        std::sort(l.begin(), l.end());
        return l;
    }
    TDicionarioClass dic;
};
} // namespace

TEST_P(LocalizaBanco, RunsTheListingWithItsConditions) {
    TLocaliza loc({"ITEMHIST"}, &dic);
    const TResultadoLocaliza r = loc.Executa(loc.MontaConsulta({}, amb->db().Dialeto()), &amb->db());
    EXPECT_EQ(r.Campos, QStringList({"ITH_CODIGO", "ITH_SERIE", "ITH_NOME", "ITH_VALOR", "ITH_DATA", "ITH_OBS"}));
    EXPECT_EQ(r.Legendas, QStringList({"Código", "Série", "Nome", "Valor", "Data", "Observação"}));
    ASSERT_EQ(r.Linhas.size(), 4);

    // "%AN%" matches Ana and Mariana (1, 12); "MA%" matches only Mariana; "%1%" over the cast code
    // matches 1 and 12.
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_NOME", "%%", "an", Cx::Texto)}), QList<int>({1, 12}));
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_NOME", "%", "ma", Cx::Texto)}), QList<int>({12}));
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_CODIGO", "%%", 1, Cx::Inteiro)}), QList<int>({1, 12}));
    // Values 10 and 20 are <= 20.0; the dates from 2024-03-10 on belong to codes 3 and 12.
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_VALOR", "<=", 20.0, Cx::Numero)}), QList<int>({1, 2}));
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_DATA", ">=", QDate(2024, 3, 10), Cx::Data)}), QList<int>({3, 12}));
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_SERIE", "<>", "A", Cx::Texto)}), QList<int>({3, 12}));
    // OU: either; with AND after it, AND binds first: (A and 1) or (B and 3).
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_NOME", "=", "Ana", Cx::Texto),
                       filtro("ITEMHIST.ITH_NOME", "=", "Carla", Cx::Texto, "OU")}),
              QList<int>({1, 3}));
    // Code 1 passes A and 1, code 3 passes B and 3, and code 2 fails code = 1.
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_SERIE", "=", "A", Cx::Texto), filtro("ITEMHIST.ITH_CODIGO", "=", 1, Cx::Inteiro),
                       filtro("ITEMHIST.ITH_SERIE", "=", "B", Cx::Texto, "OU"), filtro("ITEMHIST.ITH_CODIGO", "=", 3, Cx::Inteiro)}),
              QList<int>({1, 3}));
    // A value longer than the column matches nothing, and differs from all.
    EXPECT_TRUE(codigos({filtro("ITEMHIST.ITH_SERIE", "=", "ABCDEFGH", Cx::Texto)}).isEmpty());
    // A value too long for the column still compares as different from every row, so all four rows
    // return.
    EXPECT_EQ(codigos({filtro("ITEMHIST.ITH_SERIE", "<>", "ABCDEFGH", Cx::Texto)}), QList<int>({1, 2, 3, 12}));
    EXPECT_TRUE(codigos({filtro("ITEMHIST.ITH_SERIE", "%%", "ABCDEFGH", Cx::Texto)}).isEmpty());
    // A quote in a value is data, not SQL.
    EXPECT_TRUE(codigos({filtro("ITEMHIST.ITH_NOME", "=", "x' OR '1'='1", Cx::Texto)}).isEmpty());
}

TEST_P(LocalizaBanco, AFailedListingLeavesNoTransactionOpen) {
    TLocaliza loc({"ITEMHIST"}, &dic);
    TConsultaLocaliza c = loc.MontaConsulta({}, amb->db().Dialeto());
    // SQL[2] is the FROM line; naming a missing table makes Executa throw. The listing that
    // follows must still return all four rows.
    c.SQL[2] = " FROM SEMTABELA";
    EXPECT_ANY_THROW(loc.Executa(c, &amb->db()));
    EXPECT_FALSE(amb->db().InTransaction());
    EXPECT_EQ(loc.Executa(loc.MontaConsulta({}, amb->db().Dialeto()), &amb->db()).Linhas.size(), 4);
}

// One instance of LocalizaBanco per engine in testdb::engines(), each named by the engine.
INSTANTIATE_TEST_SUITE_P(Bancos, LocalizaBanco, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

TEST_P(LocalizaBanco, FieldsLeftOutAreKeptPerUserAndMainTableAndLeaveTheFilterLists) {
    auto marcados = [](const QList<TItemEscolha> &l) {
        QStringList r;
        for (const auto &i : l) r << i.Campo + (i.Marcado ? "+" : "-");
        return r;
    };
    auto filtro = [](const TLocaliza &l) {
        QStringList r;
        for (const auto &c : l.CamposFiltro()) r << c.Campo;
        return r;
    };
    TLocaliza loc({"ITEMHIST"}, &dic);
    // No table yet: every field ticked.
    QList<TItemEscolha> itens = loc.CarregaEscolha(7, &amb->db());
    // With no stored rows for user 7, every filterable field starts ticked. ITH_OBS is not among
    // them.
    EXPECT_EQ(marcados(itens), QStringList({"ITH_CODIGO+", "ITH_SERIE+", "ITH_NOME+", "ITH_VALOR+", "ITH_DATA+"}));
    EXPECT_EQ(itens[2].Legenda, "Nome");

    itens[2].Marcado = false;
    itens[4].Marcado = false;
    // GravaEscolha also updates this object's filter list at once; each unticked field becomes one
    // row marked CC_NAOFILTROBUSCA = 'S', two here.
    loc.GravaEscolha(itens, 7, &amb->db());
    EXPECT_EQ(filtro(loc), QStringList({"ITH_CODIGO", "ITH_SERIE", "ITH_VALOR"}));
    // Gone from the filter lists, still in the result.
    EXPECT_TRUE(loc.MontaConsulta({}, amb->db().Dialeto()).SQL.join(' ').contains("ITEMHIST.ITH_NOME"));
    EXPECT_EQ(v("SELECT COUNT(*) FROM CAMPOSCONSULTAPADRAO WHERE USU_CODIGO = 7 AND CC_TABELAPRINCIPAL = 'ITEMHIST' "
                "AND CC_NAOFILTROBUSCA = 'S'").toInt(), 2);

    // Another user, or the same one next time.
    TLocaliza outro({"ITEMHIST"}, &dic);
    EXPECT_EQ(marcados(outro.CarregaEscolha(8, &amb->db())).join(','), "ITH_CODIGO+,ITH_SERIE+,ITH_NOME+,ITH_VALOR+,ITH_DATA+");
    // Loading user 8 sets the filter list from that user's rows, so all five fields are offered.
    EXPECT_EQ(filtro(outro).size(), 5);
    QList<TItemEscolha> doOutro = outro.CarregaEscolha(8, &amb->db());
    doOutro[1].Marcado = false;
    outro.GravaEscolha(doOutro, 8, &amb->db());
    TLocaliza depois({"ITEMHIST"}, &dic);
    EXPECT_EQ(marcados(depois.CarregaEscolha(7, &amb->db())).join(','), "ITH_CODIGO+,ITH_SERIE+,ITH_NOME-,ITH_VALOR+,ITH_DATA-");
    EXPECT_EQ(filtro(depois), QStringList({"ITH_CODIGO", "ITH_SERIE", "ITH_VALOR"}));

    // A save replaces the user's rows, numbered on from the highest.
    itens = depois.CarregaEscolha(7, &amb->db());
    itens[4].Marcado = true;
    depois.GravaEscolha(itens, 7, &amb->db());
    EXPECT_EQ(v("SELECT CC_NOMECAMPO FROM CAMPOSCONSULTAPADRAO WHERE USU_CODIGO = 7").toString(), "ITH_NOME");
    EXPECT_EQ(v("SELECT ID_CAMPOSCONSULTAPADRAO FROM CAMPOSCONSULTAPADRAO WHERE USU_CODIGO = 7").toInt(), 4);
    EXPECT_EQ(v("SELECT CC_NOMECAMPO FROM CAMPOSCONSULTAPADRAO WHERE USU_CODIGO = 8").toString(), "ITH_SERIE");

    // Nothing ticked: refused, nothing changed.
    for (auto &i : itens) i.Marcado = false;
    // GravaEscolha throws MsgLocaliza::CampoSelecionado. Afterwards only user 7's ITH_NOME row and
    // user 8's ITH_SERIE row remain, and the filter list still reflects the last save.
    try {
        depois.GravaEscolha(itens, 7, &amb->db());
        ADD_FAILURE() << "aceitou nenhum campo";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), MsgLocaliza::CampoSelecionado);
    }
    EXPECT_EQ(v("SELECT COUNT(*) FROM CAMPOSCONSULTAPADRAO").toInt(), 2);
    EXPECT_EQ(filtro(depois), QStringList({"ITH_CODIGO", "ITH_SERIE", "ITH_VALOR", "ITH_DATA"}));
}

TEST_P(LocalizaBanco, GridLayoutIsKeptPerUserAndTable) {
    TLocaliza loc({"ITEMHIST"}, &dic);
    EXPECT_TRUE(loc.LeGrade(7).isEmpty());
    // A width of 0 is stored like any other, so three columns come back, in the saved order.
    loc.GravaGrade(7, {{"ITH_NOME", 150}, {"ITH_CODIGO", 40}, {"ITH_OBS", 0}});
    const QList<TColunaLocaliza> g = loc.LeGrade(7);
    ASSERT_EQ(g.size(), 3);
    EXPECT_EQ(g[0].Campo + QString::number(g[0].Largura) + g[1].Campo + QString::number(g[1].Largura), "ITH_NOME150ITH_CODIGO40");
    EXPECT_EQ(loc.SecaoGrade(7), "ITEMHIST_GRIDMANU_7");
    EXPECT_TRUE(loc.LeGrade(8).isEmpty());
    // Layouts are kept by table and user, under a section such as ITEMHIST_GRIDMANU_7, so a
    // different user or table reads nothing.
    EXPECT_TRUE(TLocaliza({"UF"}, &dic).LeGrade(7).isEmpty());
    // A later save replaces the whole layout.
    loc.GravaGrade(7, {{"ITH_SERIE", 60}});
    ASSERT_EQ(loc.LeGrade(7).size(), 1);

    // Stored fields first in their order; a vanished one is skipped, a new one goes last.
    const QStringList campos{"A", "B", "C", "D"};
    struct Caso { QList<TColunaLocaliza> grade; QList<int> ordem; };
    // OrdemGrade returns indexes into campos. For C,A it gives 2,0, followed by the unlisted B,D
    // in their own order. For X,D,D it drops X and the repeated D, giving 3 and then 0,1,2.
    for (const Caso &c : {Caso{{}, {0, 1, 2, 3}}, Caso{{{"C", 1}, {"A", 1}}, {2, 0, 1, 3}},
                          Caso{{{"X", 1}, {"D", 1}, {"D", 9}}, {3, 0, 1, 2}}})
        EXPECT_EQ(TLocaliza::OrdemGrade(campos, c.grade), c.ordem);
}
