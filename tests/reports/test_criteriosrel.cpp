/*
 * Tests how report criteria become SQL and how they are stored. GeraCondicoes turns a list of
 * TCriterioRel (field conditions plus OU and parenthesis items) into a WHERE fragment with :Pn
 * binds, filling "$" and "#$" markers from a parameter list when the flag allows it.
 * AplicaCondicoes places that fragment at the top level of a query. AjustaAutoProcura and
 * ExpressaoInicial decide what the prompt starts with, and EscolhePainel, AlvoProcura and
 * ValidaAlvoProcura pick the input panel and check a lookup target against the dictionary.
 * GravaCriterios and LeCriterios round-trip criteria through the report XML.
 */
#include "reports/criteriosrel.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/excecao.h"
#include <QDate>
#include <gtest/gtest.h>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Builds a field criterion on alias C; every other member keeps its default.
TCriterioRel campo(const QString &nome, const QString &tipo, TOperadorBusca op, const QString &valor,
                   bool auto_ = false) {
    TCriterioRel c;
    c.TabelaAlias = QStringLiteral("C");
    c.Campo = nome;
    c.TipoDados = tipo;
    c.Operador = op;
    c.Valor = valor;
    c.AutoProcura = auto_;
    return c;
}

// Builds a non-field item (OU or a parenthesis) that sets only its type.
TCriterioRel item(TTipoCriterio t) {
    TCriterioRel c;
    c.Tipo = t;
    return c;
}

// Prints each bind as name=typeName:value, or NULL. This lets the table check the variant type as
// well as the value, for example qlonglong for a typed literal against int from the parameter
// list.
QString valores(const TCondicoesRel &r) {
    QStringList s;
    for (const auto &[n, v] : r.Valores)
        s << n + u'=' + (v.isNull() ? QStringLiteral("NULL") : QString::fromLatin1(v.typeName()) + u':' + v.toString());
    return s.join(u' ');
}

// One row of the table: usaParametros is the flag given to GeraCondicoes, parametros the
// register's values, and sql and binds the expected fragment and printed binds.
struct Caso {
    const char *nome;
    QList<TCriterioRel> criterios;
    bool usaParametros;
    QList<TParametros> parametros;
    const char *sql;
    const char *binds;
};

} // namespace

// One table of what the generator makes of the criteria, the markers and the flag.
TEST(CriteriosRel, GeraCondicoes) {
    using O = TOperadorBusca;
    // The 15 is stored as an int, which is why the "$" cases expect "int:15" while literals expect
    // "qlonglong".
    const QList<TParametros> registro15 = {{QStringLiteral("CDT_NUMERO"), QStringLiteral("tc_Integer"), 15}};
    // The apostrophe shows that a register value travels only as a bind and never enters the SQL
    // text.
    const QList<TParametros> nome = {{QStringLiteral("CDT_NOME"), QStringLiteral("tc_Varchar"), QStringLiteral("O'Hara")}};
    // A lone "$" takes its value from the list only when the flag is on, but "$x" uses the list
    // even with the flag off. With no entry a number becomes 0 and a text becomes empty. Names
    // match ignoring case and the last match wins (1, 2, 3 gives 3). LIKE appends % to a typed
    // value but not to a "$" value. A criterion left out does not consume a pending OU, so A OR C
    // is produced.
    const QList<Caso> casos = {
        {"igual numero", {campo("CDT_NUMERO", "dtInteger", O::Igual, "15")}, false, {}, "C.CDT_NUMERO = :P1", "P1=qlonglong:15"},
        {"$ do registro, sem aspas no texto", {campo("CDT_NUMERO", "dtInteger", O::Igual, "$")}, true, registro15,
         "C.CDT_NUMERO = :P1", "P1=int:15"},
        {"$ com a flag desligada fica de fora", {campo("CDT_NUMERO", "dtInteger", O::Igual, "$")}, false, registro15, "", ""},
        {"$ com outros caracteres usa a lista mesmo com a flag desligada",
         {campo("CDT_NUMERO", "dtInteger", O::Igual, "$x")}, false, registro15, "C.CDT_NUMERO = :P1", "P1=int:15"},
        {"$ sem entrada: zero para número", {campo("CDT_NUMERO", "dtInteger", O::Igual, "$")}, true, {},
         "C.CDT_NUMERO = :P1", "P1=int:0"},
        {"$ sem entrada: texto vazio", {campo("CDT_NOME", "dtString", O::Igual, "$")}, true, {}, "C.CDT_NOME = :P1", "P1=QString:"},
        {"$ em texto é ligado, apóstrofo e tudo", {campo("CDT_NOME", "dtString", O::Igual, "$")}, true, nome,
         "C.CDT_NOME = :P1", "P1=QString:O'Hara"},
        {"$ não ganha curinga no LIKE", {campo("CDT_NOME", "dtString", O::Como, "$")}, true, nome, "C.CDT_NOME LIKE :P1",
         "P1=QString:O'Hara"},
        {"o último parâmetro de mesmo nome vale",
         {campo("CDT_NUMERO", "dtInteger", O::Igual, "$")}, true,
         {{"CDT_NUMERO", "", 1}, {"cdt_numero", "", 2}, {"CDT_NUMERO", "", 3}}, "C.CDT_NUMERO = :P1", "P1=int:3"},
        {"LIKE ganha curinga", {campo("CDT_NOME", "dtString", O::Como, "ANA")}, false, {}, "C.CDT_NOME LIKE :P1", "P1=QString:ANA%"},
        {"auto-procura vazia fica de fora", {campo("CDT_NOME", "dtString", O::Igual, "", true)}, false, {}, "", ""},
        {"vazio entra mesmo sem valor", {campo("CDT_NOME", "dtString", O::Vazio, "", true)}, false, {},
         "(C.CDT_NOME IS NULL OR C.CDT_NOME = '')", ""},
        {"não vazio em número", {campo("CDT_NUMERO", "dtInteger", O::NaoVazio, "")}, false, {}, "C.CDT_NUMERO IS NOT NULL", ""},
        {"entre datas", {campo("NFE_DATA", "dtDate", O::Entre, "01/02/2026,28/02/2026")}, false, {},
         "C.NFE_DATA BETWEEN :P1 AND :P2", "P1=QDate:2026-02-01 P2=QDate:2026-02-28"},
        {"fora do intervalo", {campo("NFE_VALOR", "dtDouble", O::NaoEntre, "\"1,5\" 10")}, false, {},
         "C.NFE_VALOR NOT BETWEEN :P1 AND :P2", "P1=double:1.5 P2=double:10"},
        {"na lista", {campo("UF", "dtString", O::NaLista, "SP, RJ \"MATO GROSSO\"")}, false, {}, "C.UF IN (:P1, :P2, :P3)",
         "P1=QString:SP P2=QString:RJ P3=QString:MATO GROSSO"},
        {"sem diferenciar maiúsculas", {[] { auto c = campo("CDT_NOME", "dtString", O::Igual, "ana"); c.DiferenciaMaiusculas = false; return c; }()},
         false, {}, "UPPER(C.CDT_NOME) = :P1", "P1=QString:ANA"},
        {"mostrar todos fica de fora", {[] { auto c = campo("CDT_NOME", "dtString", O::Igual, "X"); c.MostraTodos = true; return c; }()},
         false, {}, "", ""},
        {"# fica de fora com a flag desligada", {campo("CDT_NUMERO", "dtInteger", O::Igual, "#CONTRIBUINTE.CDT_NUMERO")},
         false, {}, "", ""},
        {"#$ entra com a flag e sem auto-procura", {campo("CDT_NUMERO", "dtInteger", O::Igual, "#$CONTRIBUINTE.CDT_NUMERO")},
         true, registro15, "C.CDT_NUMERO = :P1", "P1=int:15"},
        {"# de fora não consome o OU pendente",
         {campo("A", "dtInteger", O::Igual, "1"), item(TTipoCriterio::Ou), campo("B", "dtInteger", O::Igual, "#T.B"),
          campo("C", "dtInteger", O::Igual, "3")},
         false, {}, "C.A = :P1 OR C.C = :P2", "P1=qlonglong:1 P2=qlonglong:3"},
        {"OU é OR e o resto AND",
         {campo("A", "dtInteger", O::Igual, "1"), campo("B", "dtInteger", O::Igual, "2"), item(TTipoCriterio::Ou),
          campo("C", "dtInteger", O::Maior, "3")},
         false, {}, "C.A = :P1 AND C.B = :P2 OR C.C > :P3", "P1=qlonglong:1 P2=qlonglong:2 P3=qlonglong:3"},
        {"parênteses",
         {campo("A", "dtInteger", O::Igual, "1"), item(TTipoCriterio::AbreParentese), campo("B", "dtInteger", O::Igual, "2"),
          item(TTipoCriterio::Ou), campo("C", "dtInteger", O::Igual, "3"), item(TTipoCriterio::FechaParentese)},
         false, {}, "C.A = :P1 AND (C.B = :P2 OR C.C = :P3)", "P1=qlonglong:1 P2=qlonglong:2 P3=qlonglong:3"},
        {"parênteses vazios somem",
         {campo("A", "dtInteger", O::Igual, "1"), item(TTipoCriterio::AbreParentese), campo("B", "dtInteger", O::Igual, "", true),
          item(TTipoCriterio::FechaParentese), campo("C", "dtInteger", O::Igual, "3")},
         false, {}, "C.A = :P1 AND C.C = :P2", "P1=qlonglong:1 P2=qlonglong:3"},
        {"parêntese aberto é fechado",
         {item(TTipoCriterio::AbreParentese), campo("A", "dtInteger", O::Igual, "1")}, false, {}, "(C.A = :P1)", "P1=qlonglong:1"},
    };
    for (const Caso &c : casos) {
        // Names the failing case, since every row runs in this one test.
        SCOPED_TRACE(c.nome);
        const TCondicoesRel r = GeraCondicoes(c.criterios, c.usaParametros, c.parametros);
        EXPECT_EQ(r.Sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(valores(r), QString::fromUtf8(c.binds));
    }
}

// Each value cannot be read as its column's type: an injected OR in an integer, 31 February, Entre
// with a single date, and amounts that are not finite or (1e300) too large. Each must throw an
// Exception whose message names the field.
TEST(CriteriosRel, ValorQueNaoEDoTipoDaUmaMensagem) {
    using O = TOperadorBusca;
    for (const auto &c : {campo("CDT_NUMERO", "dtInteger", O::Igual, "1 OR 1=1"), campo("NFE_DATA", "dtDate", O::Igual, "31/02/2026"),
                          campo("NFE_DATA", "dtDate", O::Entre, "01/01/2026"),
                          // An amount is finite and fits an amount column.
                          campo("NFE_VLRTOTAL", "dtDouble", O::Igual, "nan"),
                          campo("NFE_VLRTOTAL", "dtCurrency", O::Maior, "inf"),
                          campo("NFE_VLRTOTAL", "dtDouble", O::Menor, "-infinity"),
                          campo("NFE_VLRTOTAL", "dtDouble", O::Igual, "1e300")}) {
        try {
            GeraCondicoes({c}, false, {});
            // Reached only when the value was accepted.
            ADD_FAILURE() << c.Valor.toStdString();
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(c.Campo)) << e.Message().toStdString();
        }
    }
}

TEST(CriteriosRel, AutoProcuraSegueAFlag) {
    using O = TOperadorBusca;
    QList<TCriterioRel> cs = {campo("A", "dtInteger", O::Igual, "$"), campo("B", "dtInteger", O::Igual, "5")};
    // With the flag off, a "$" criterion becomes a prompt and the typed one does not.
    AjustaAutoProcura(cs, false);
    EXPECT_TRUE(cs[0].AutoProcura);
    EXPECT_FALSE(cs[1].AutoProcura);
    EXPECT_EQ(ExpressaoInicial(cs[0], false), QString());   // the prompt starts empty, not with "$"
    AjustaAutoProcura(cs, true);                            // loaded again from a register window
    EXPECT_FALSE(cs[0].AutoProcura);
    EXPECT_EQ(ExpressaoInicial(cs[0], true), QStringLiteral("$"));
    // A "#$" lookup keeps its marker as the prompt's starting text even with the flag off.
    TCriterioRel procura = campo("A", "dtInteger", O::Igual, "#$T.A", true);
    EXPECT_EQ(ExpressaoInicial(procura, false), QStringLiteral("#$T.A"));
    // The prompt's answer replaces the marker: 15 gives the same condition; empty leaves it out.
    cs[0].AutoProcura = true;
    cs[0].Valor = QStringLiteral("15");
    EXPECT_EQ(GeraCondicoes({cs[0]}, false, {}).Sql, QStringLiteral("C.A = :P1"));
    cs[0].Valor.clear();
    EXPECT_EQ(GeraCondicoes({cs[0]}, false, {}).Sql, QString());
}

TEST(CriteriosRel, PainelEAlvoDaProcura) {
    using O = TOperadorBusca;
    using P = TPainelBusca;
    // A date with Entre gets the period panel. Other date operators get the single date panel,
    // except NaLista, which gets the default.
    EXPECT_EQ(EscolhePainel("dtDate", O::Entre, ""), P::Periodo);
    EXPECT_EQ(EscolhePainel("dtDate", O::NaoEntre, ""), P::DataSimples);
    EXPECT_EQ(EscolhePainel("dtDate", O::Vazio, ""), P::DataSimples);
    EXPECT_EQ(EscolhePainel("dtDate", O::NaLista, ""), P::Padrao);
    // A value starting with "#" picks the lookup panel whatever the type or operator.
    EXPECT_EQ(EscolhePainel("dtDate", O::Entre, "#T.C"), P::Procura);
    EXPECT_EQ(EscolhePainel("dtInteger", O::Igual, "#T.C"), P::Procura);
    EXPECT_EQ(EscolhePainel("dtString", O::Igual, "X"), P::Padrao);

    // The target is split at the dot after "#" or "#$". A missing table or column part gives no
    // target.
    auto a = AlvoProcura("#CONTRIBUINTE.CDT_NUMERO");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Tabela, "CONTRIBUINTE");
    EXPECT_EQ(a->Coluna, "CDT_NUMERO");
    a = AlvoProcura("#$CONTRIBUINTE.CDT_NUMERO");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Tabela, "CONTRIBUINTE");
    EXPECT_FALSE(AlvoProcura("#CONTRIBUINTE"));
    EXPECT_FALSE(AlvoProcura("#.CDT_NUMERO"));

    // A dictionary with one table and its key column, enough to tell known names from unknown
    // ones.
    TDicionarioClass dic;
    dic.SetNomeTabela("CONTRIBUINTE", "Contribuintes");
    dic.AdicionaCampos("CONTRIBUINTE", "CDT_NUMERO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    EXPECT_EQ(ValidaAlvoProcura("#CONTRIBUINTE.CDT_NUMERO", dic), QString());
    EXPECT_EQ(ValidaAlvoProcura("#CONTRIBUINTE", dic),
              QStringLiteral("Nome da tabela de procura não definida na personalização do relatório!"));
    // A table name carrying ";" and an unknown column are both refused as not existing.
    EXPECT_TRUE(ValidaAlvoProcura("#USUARIO;DROP.X", dic).contains("não existe"));
    EXPECT_TRUE(ValidaAlvoProcura("#CONTRIBUINTE.SENHA", dic).contains("não existe"));
}

// WHERE goes before ORDER BY or GROUP BY, and a trailing semicolon is dropped. An existing WHERE
// and the new conditions are each wrapped in parentheses, so the original OR cannot absorb them.
// ORDER BY inside a quoted literal is ignored. A UNION is wrapped whole as the derived table
// CRITERIOS.
TEST(CriteriosRel, CondicoesEntramNoNivelDeCimaDaConsulta) {
    const QString c = QStringLiteral("C.A = :P1");
    const std::initializer_list<std::pair<const char *, const char *>> casos = {
        {"SELECT * FROM T C", "SELECT * FROM T C WHERE C.A = :P1"},
        {"SELECT * FROM T C ORDER BY C.B;", "SELECT * FROM T C WHERE C.A = :P1 ORDER BY C.B"},
        {"SELECT * FROM T C WHERE C.X = 1 OR C.Y = 2 ORDER BY C.B",
         "SELECT * FROM T C WHERE (C.X = 1 OR C.Y = 2) AND (C.A = :P1) ORDER BY C.B"},
        {"SELECT C.A, COUNT(*) FROM T C WHERE C.X IN (SELECT Y FROM U WHERE Z = 'ORDER BY') GROUP BY C.A",
         "SELECT C.A, COUNT(*) FROM T C WHERE (C.X IN (SELECT Y FROM U WHERE Z = 'ORDER BY')) AND (C.A = :P1) GROUP BY C.A"},
        {"select a from t union select a from u", "SELECT * FROM (select a from t union select a from u) CRITERIOS WHERE C.A = :P1"},
    };
    for (const auto &[sql, esperado] : casos) EXPECT_EQ(AplicaCondicoes(sql, c), QString::fromUtf8(esperado)) << sql;
    // Empty conditions leave the statement exactly as given.
    EXPECT_EQ(AplicaCondicoes("SELECT 1 FROM T", ""), QStringLiteral("SELECT 1 FROM T"));
}

TEST(CriteriosRel, CriteriosGravadosComORelatorio) {
    using O = TOperadorBusca;
    // The second value holds &, < and a quote to prove that writing escapes them and reading
    // restores them.
    QList<TCriteriosVisao> cs = {{"Notas", {campo("NFE_DATA", "dtDate", O::Entre, "01/01/2026,31/01/2026", true),
                                            item(TTipoCriterio::Ou), campo("CDT_NOME", "dtString", O::Como, "A&<\"", false)}}};
    cs[0].Criterios[0].Mandatorio = true;
    cs[0].Criterios[2].DiferenciaMaiusculas = false;
    // Criteria are written into the existing view element of the given XML.
    const QByteArray xml = GravaCriterios("<relatorio versao=\"1\"><visao nome=\"Notas\"/></relatorio>", cs);
    EXPECT_TRUE(xml.contains("<visao nome=\"Notas\""));
    const QList<TCriteriosVisao> lidos = LeCriterios(GravaCriterios(xml, cs));   // written twice: not doubled
    ASSERT_EQ(lidos.size(), 1);
    ASSERT_EQ(lidos[0].Criterios.size(), 3);
    const TCriterioRel &a = lidos[0].Criterios[0];
    EXPECT_EQ(a.Operador, O::Entre);
    EXPECT_EQ(a.TipoDados, "dtDate");
    EXPECT_TRUE(a.AutoProcura && a.Mandatorio);
    EXPECT_EQ(lidos[0].Criterios[1].Tipo, TTipoCriterio::Ou);
    EXPECT_EQ(lidos[0].Criterios[2].Valor, QStringLiteral("A&<\""));
    EXPECT_FALSE(lidos[0].Criterios[2].DiferenciaMaiusculas);
    // XML that does not parse yields an empty list rather than an exception.
    EXPECT_TRUE(LeCriterios("quebrado <").isEmpty());
}
