/*
 * Tests the monthly statement code. Confere checks a TCriterio and reports the first refused field
 * with its message. Le fills a TDados for a contributor, month and year from the test database,
 * and returns false when it can produce nothing. Totaliza sums one side's notes, and the Texto
 * functions give each section's text when it has nothing to list. The database tests run on each
 * engine the Extrato_ fixture is instantiated with, and they seed data through the dadosrel
 * helpers before calling Le.
 */
#include "dadosrel.h"
#include "reports/extrato.h"
#include "reports/recibos.h"

using namespace bancorel;
using namespace Extrato;

TEST(ExtratoCriterios, ChecksInOrderWithTheirMessages) {
    // Each row expects the first check that fails, in the order contributor, month, year. A blank
    // or spaces-only contributor is reported even when month and year are valid, and months 0 and
    // 13 are reported before a bad year. Years 0 and -1 are refused, and only the all-valid row
    // yields TCampo::Nenhum with an empty message.
    struct { TCriterio c; TCampo campo; QString msg; } casos[] = {
        {{"", 0, 0}, TCampo::Contribuinte, MsgContribuinte},
        {{"  ", 3, 2026}, TCampo::Contribuinte, MsgContribuinte},
        {{CONTRIB, 0, 0}, TCampo::Mes, MsgMes},
        {{CONTRIB, 13, 2026}, TCampo::Mes, MsgMes},
        {{CONTRIB, 12, 0}, TCampo::Ano, MsgAno},
        {{CONTRIB, 1, -1}, TCampo::Ano, MsgAno},
        {{CONTRIB, 1, 2026}, TCampo::Nenhum, QString()},
    };
    for (const auto &k : casos) {
        const TRecusa r = Confere(k.c);
        // The month and year streamed after the check identify the failing row, since the rows
        // themselves are not printed.
        EXPECT_EQ(r.Campo, k.campo) << k.c.Mes << "/" << k.c.Ano;
        EXPECT_EQ(r.Mensagem, k.msg);
    }
}

class Extrato_ : public BancoRel {};

TEST_P(Extrato_, MonthWithNotesGroupsItemsAndTotalsTheDebit) {
    dadosrel::mesDeMarco(c());
    dadosrel::contador(c(), "12345678909", "JOAO CONTADOR");
    TDados d;
    ASSERT_TRUE(Le({CONTRIB, 3, 2026}, d));
    ASSERT_EQ(d.Mestres.size(), 1);
    EXPECT_EQ(d.Mestres[0]["CTD_NOME"].toString(), "JOAO CONTADOR");
    EXPECT_EQ(d.Empresa, "PREFEITURA DE TESTE");
    ASSERT_EQ(d.Emitidas.size(), 2);   // April's note is another month
    EXPECT_EQ(d.Emitidas[0].Itens.size(), 2);
    EXPECT_EQ(d.Emitidas[1].Itens.size(), 2);
    // Services: every item; notes: once per note; ISS: items whose situation
    // generates debit (10 does not; 15 has no situation row).
    const TTotais e = Totaliza(d.Emitidas, true);
    EXPECT_EQ(e.Servicos, 30000);
    EXPECT_EQ(e.Notas, 30000);
    EXPECT_EQ(e.Iss, 650);
    const TTotais r = Totaliza(d.Recebidas, false);
    EXPECT_EQ(r.Servicos, 8000);
    EXPECT_EQ(r.Iss, 300);
    // Every situation of the side is listed, those without items empty.
    QStringList cst;
    for (const auto &l : d.CstEmitidas)
        cst << l["CST_CODIGO"].toString() + "=" + FormatoRel::Valor(l["NEI_VLRTOTAL"]) + "/" + FormatoRel::Valor(l["NEI_VLRISS"]);
    EXPECT_EQ(cst, (QStringList{"10=50,00/1,00", "11=50,00/2,50", "12=150,00/4,00"}));
    cst.clear();
    for (const auto &l : d.CstRecebidas)
        cst << l["CST_CODIGO"].toString() + "=" + FormatoRel::Valor(l["NEI_VLRISS"]);
    EXPECT_EQ(cst, (QStringList{"12=0,00", "21=3,00", "22=0,00", "23=1,50"}));
    EXPECT_EQ(d.Anuladas.size(), 2);
    ASSERT_EQ(d.Anual.size(), 1);
    EXPECT_EQ(FormatoRel::Valor(d.Anual[0]["DEA_VLRRECEITA"]), "12.345,67");
    // When the month has movement these texts come out empty, so the empty-section wording appears
    // only when there is nothing to list.
    EXPECT_TRUE(TextoEmitidas(d).isEmpty());
    EXPECT_TRUE(TextoAnuladas(d).isEmpty());
}

TEST_P(Extrato_, AccountantRowsDecideHowManyStatements) {
    dadosrel::mesDeMarco(c());
    TDados d;
    // No accountant: the statement still prints, with that box empty.
    ASSERT_TRUE(Le({CONTRIB, 3, 2026}, d));
    ASSERT_EQ(d.Mestres.size(), 1);
    EXPECT_TRUE(d.Mestres[0]["CTD_NOME"].isNull());
    EXPECT_EQ(d.Mestres[0]["CAD_RAZSOCIAL"].toString(), "ACME SERVICOS");
    dadosrel::contador(c(), "12345678909", "JOAO");
    insere(c(), "CONTADOR", {{"CTD_CODIGO", 2}, {"CTD_NOME", "MARIA"}});
    // The same TDados is refilled. The size of 2 shows that Le replaces Mestres rather than adding
    // to it, one row per accountant row.
    ASSERT_TRUE(Le({CONTRIB, 3, 2026}, d));
    ASSERT_EQ(d.Mestres.size(), 2);
    EXPECT_EQ(d.Mestres[1]["CTD_NOME"].toString(), "MARIA");
    // A taxpayer that is not registered gives no statement.
    EXPECT_FALSE(Le({TOMADOR, 3, 2026}, d));
}

TEST_P(Extrato_, EmptyMonthSaysSoInEachSection) {
    dadosrel::mesDeMarco(c());
    TDados d;
    ASSERT_TRUE(Le({CONTRIB, 1, 2026}, d));
    EXPECT_EQ(TextoEmitidas(d), Recibos::SemEmitidos);
    EXPECT_EQ(TextoRecebidas(d), Recibos::SemRecebidos);
    EXPECT_EQ(TextoAnuladas(d), SemCancelados);
    // After semMovimento records January with the flags "S" and "N", only the issued section
    // changes its wording, to Recibos::SemPrestados; the received section still uses SemRecebidos.
    dadosrel::semMovimento(c(), CONTRIB, 2026, 1, "S", "N");
    ASSERT_TRUE(Le({CONTRIB, 1, 2026}, d));
    EXPECT_EQ(TextoEmitidas(d), Recibos::SemPrestados);
    EXPECT_EQ(TextoRecebidas(d), Recibos::SemRecebidos);
}

BANCOREL_INSTANCIA(Extrato_);
