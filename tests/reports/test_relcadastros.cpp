/*
 * Checks the registration reports in two stages: period completion and the type filter run without
 * a database, then a fixture seeds tables with insere and reads each report query through
 * LeLinhas. The fixture's helpers despesa and meses seed expense rows and turn query results into
 * "month/year" strings. Each TEST_P runs once per database engine parameter. Only on Postgres, the
 * last test checks that a read made while the server is stopped ends through Cancelar.
 */
#include "dadosrel.h"
#include "relebanco.h"
#include "reports/relcadastros.h"

using namespace bancorel;
using namespace RelCadastros;

// CompletaPeriodo refuses a period whose start month or start year is zero. A zero end month and
// year are filled from hoje, so {3, 2025, 0, 0} becomes 3/2025 to 7/2026.
TEST(RelCadastrosPeriodo, BlankStartRefusesAndBlankEndIsToday) {
    const QDate hoje(2026, 7, 15);
    TPeriodoDespesas p{QString(), 0, 2026, 3, 2026};
    EXPECT_FALSE(CompletaPeriodo(p, hoje));
    p = {QString(), 3, 0, 3, 2026};
    EXPECT_FALSE(CompletaPeriodo(p, hoje));
    p = {QString(), 3, 2025, 0, 0};
    ASSERT_TRUE(CompletaPeriodo(p, hoje));
    EXPECT_EQ(p.MesFinal, 7);
    EXPECT_EQ(p.AnoFinal, 2026);
    // The checked types are bound values, not quoted text.
    const TConsultaRel r = ConsultaRelacao({"EMC", "E'FM"});
    // Each listed type becomes a numbered placeholder, TIPO1 and TIPO2 here. The quote in E'FM
    // therefore sits only in the bound value.
    EXPECT_TRUE(r.Texto().contains("IN ( :TIPO1, :TIPO2 )"));
    EXPECT_EQ(r.Parametro("TIPO2").toString(), "E'FM");
    EXPECT_EQ(TiposListados({}), "TODOS");
}

class RelCadastros_ : public BancoRel {
protected:
    // Inserts one DESPESAS row for CONTRIB. Any amount not passed is zero.
    void despesa(int ano, int mes, double agua = 0, double aluguel = 0, double func = 0) {
        insere(c(), "DESPESAS", {{"CAD_CNPJCPF", CONTRIB}, {"DCT_ANO", ano}, {"DCT_MES", mes}, {"DCT_VLRAGUA", agua},
                                 {"DCT_VLRALUGUEL", aluguel}, {"DCT_QTFUNCIONARIOS", func}});
    }
    // Rows come back in the query's order as month/year with no leading zero, e.g. "1/2024".
    QStringList meses(TPeriodoDespesas p) {
        QStringList r;
        for (const auto &l : LeLinhas(ConsultaDespesas(p)))
            r << l["DCT_MES"].toString() + "/" + l["DCT_ANO"].toString();
        return r;
    }
};

TEST_P(RelCadastros_, ExpensesOfAPeriodAcrossYears) {
    dadosrel::contribuinte(c(), CONTRIB, "ACME");
    for (auto [a, m] : {std::pair{2023, 10}, {2023, 11}, {2023, 12}, {2024, 1}, {2024, 2}, {2024, 3}}) despesa(a, m);
    // An empty taxpayer means any taxpayer. The range 11/2023 to 2/2024 crosses the year change,
    // so it keeps four months and drops 10/2023 and 3/2024.
    EXPECT_EQ(meses({"", 11, 2023, 2, 2024}), (QStringList{"11/2023", "12/2023", "1/2024", "2/2024"}));
    EXPECT_EQ(meses({CONTRIB, 3, 2024, 3, 2024}), QStringList{"3/2024"});
    EXPECT_TRUE(meses({"", 1, 2025, 2, 2024}).isEmpty());   // start after end
    // TOMADOR has no expense rows, so the same range yields nothing.
    EXPECT_TRUE(meses({TOMADOR, 11, 2023, 2, 2024}).isEmpty());
}

TEST_P(RelCadastros_, ExpenseTotalLeavesTheEmployeeCountOut) {
    dadosrel::contribuinte(c(), CONTRIB, "ACME");
    despesa(2026, 3, 10.0, 500.0, 3);
    const auto l = LeLinhas(ConsultaDespesas({"", 3, 2026, 3, 2026}));
    ASSERT_EQ(l.size(), 1);
    // 10.00 water plus 500.00 rent gives 510,00, and the 3 employees are not added. The query also
    // joins the taxpayer's name.
    EXPECT_EQ(FormatoRel::Centavos(TotalDespesas(l[0])), "510,00");
    EXPECT_EQ(l[0]["CAD_RAZSOCIAL"].toString(), "ACME");
}

// Only CONTRIB's 6201 row is marked principal 'S'. TOMADOR's only activity is 'N', so it is
// excluded both in the full list and when asked for by number.
TEST_P(RelCadastros_, TaxpayerReportListsOnlyThoseWithAPrincipalActivity) {
    dadosrel::contribuinte(c(), CONTRIB, "ACME");
    dadosrel::contribuinte(c(), TOMADOR, "FULANO");
    insere(c(), "CNAE", {{"CNE_CODIGO", "6201"}, {"CNE_DESCRICAO", "SOFTWARE"}});
    insere(c(), "CADATIVIDADE", {{"CAD_CNPJCPF", CONTRIB}, {"CNE_CODIGO", "6201"}, {"CNE_PRINCIPAL", "S"}});
    insere(c(), "CADATIVIDADE", {{"CAD_CNPJCPF", CONTRIB}, {"CNE_CODIGO", "6202"}, {"CNE_PRINCIPAL", "N"}});
    insere(c(), "CADATIVIDADE", {{"CAD_CNPJCPF", TOMADOR}, {"CNE_CODIGO", "6201"}, {"CNE_PRINCIPAL", "N"}});
    const auto todos = LeLinhas(ConsultaContribuinte(""));
    ASSERT_EQ(todos.size(), 1);
    EXPECT_EQ(todos[0]["CNE_DESCRICAO"].toString(), "SOFTWARE");
    EXPECT_TRUE(LeLinhas(ConsultaContribuinte(TOMADOR)).isEmpty());
}

TEST_P(RelCadastros_, RegistrationListsByTypeAndByMunicipalNumber) {
    auto cad = [&](const QString &n, const QString &tipo, const QString &nome, const QString &insc) {
        insere(c(), "CADASTRO", {{"CAD_CNPJCPF", n}, {"CAD_TIPOCADASTRO", tipo}, {"CAD_RAZSOCIAL", nome},
                                 {"CAD_INSCMUNICIPAL", insc}});
    };
    cad("11", "EMC", "ZETA", "3");
    cad("22", "EFM", "ALFA", "1");
    cad("33", "EIM", "BETA", "2");
    cad("44", "EMC", "ALFA EMC", "4");
    auto nomes = [](const QList<TLinhaRel> &ls) {
        QStringList r;
        for (const auto &l : ls) r << l["CAD_RAZSOCIAL"].toString();
        return r;
    };
    // With no types, the expected order is by type then name: EFM's ALFA, EIM's BETA, then EMC's
    // ALFA EMC and ZETA.
    EXPECT_EQ(nomes(LeLinhas(ConsultaRelacao({}))), (QStringList{"ALFA", "BETA", "ALFA EMC", "ZETA"}));
    EXPECT_EQ(nomes(LeLinhas(ConsultaRelacao({"EMC", "EFM"}))), (QStringList{"ALFA", "ALFA EMC", "ZETA"}));
    // This list follows the municipal numbers 1 to 4. A document number narrows it to one row.
    EXPECT_EQ(nomes(LeLinhas(ConsultaTomadorPrestador(""))), (QStringList{"ALFA", "BETA", "ZETA", "ALFA EMC"}));
    EXPECT_EQ(nomes(LeLinhas(ConsultaTomadorPrestador("33"))), QStringList{"BETA"});
    QStringList tipos;
    for (const auto &l : LeLinhas(ConsultaTiposCadastro())) tipos << l["CAD_TIPOCADASTRO"].toString();
    // Each type appears once, in alphabetical order.
    EXPECT_EQ(tipos, (QStringList{"EFM", "EIM", "EMC"}));
    // With the server stopped the read a report window makes as it opens
    // waits in the job service's wait, whose Cancelar ends it.
    if (GetParam() == testdb::Engine::Postgres) {
        TReleBanco rb(c());
        // Parado runs the read while the server is stopped and reports the message it ended with
        // and the milliseconds taken.
        const auto d = rb.Parado([&] { return QString::number(LeLinhas(ConsultaTiposCadastro(), &rb.Conexao()).size()); });
        EXPECT_EQ(d.Mensagem, MsgLeituraCancelada);
        EXPECT_LT(d.Ms, 20000);
        // Once the server is back, the same connection reads all three types again.
        EXPECT_EQ(LeLinhas(ConsultaTiposCadastro(), &rb.Conexao()).size(), 3);
    }
}

BANCOREL_INSTANCIA(RelCadastros_);
