/*
 * Tests two report data sources against a database. BoletoDados::Confere checks a slip request's
 * boxes, LeLancamentos and LeMovReceber read debit rows only when their tables have the columns
 * needed, and MontaBoleto joins one debit row with the taxpayer's name and the EMPRESA name.
 * IssBanco::TEntrada is driven in the order a user would drive it: Avancar, then Lancar for a
 * month, then SetReceita and SetAliquota on its rows, then Finalizar, which writes MOVPLANOCTABC
 * and locks the entry. Both fixtures derive from BancoRel and are instantiated by
 * BANCOREL_INSTANCIA.
 */
#include "dadosrel.h"
#include "reports/boletodados.h"
#include "reports/issbanco.h"

using namespace bancorel;

// Each call leaves exactly one box blank and expects that box's message. Only the call with all
// three filled is not refused.
TEST(BoletoCriterios, BlankBoxesInOrder) {
    using namespace BoletoDados;
    EXPECT_EQ(Confere(" ", 3, 2026).Mensagem, MsgInscricao);
    EXPECT_EQ(Confere(CONTRIB, 0, 2026).Mensagem, MsgMes);
    EXPECT_EQ(Confere(CONTRIB, 3, 0).Mensagem, MsgAno);
    EXPECT_FALSE(Confere(CONTRIB, 3, 2026).Recusado());
}

// An empty subclass that gives the parameterized tests below their own suite name.
class BoletoDados_ : public BancoRel {};

TEST_P(BoletoDados_, DebitTablesAreReadOnlyWhenTheyHaveTheColumns) {
    using namespace BoletoDados;
    dadosrel::contribuinte(c(), CONTRIB, "ACME SERVICOS");
    // This database's debit table has no taxpayer column and there is no
    // MOVRECEBER: no slip, and no database error.
    EXPECT_TRUE(LeLancamentos(CONTRIB, 3, 2026).isEmpty());
    EXPECT_TRUE(LeMovReceber(CONTRIB, 3, 2026).isEmpty());

    // The table now has the columns LeMovReceber needs, so the same read that gave nothing above
    // finds rows.
    exec(c(), "CREATE TABLE MOVRECEBER (CAD_CNPJCPF VARCHAR(14), MRC_ANODIVIDA INTEGER, MRC_MESDIVIDA INTEGER,"
              " MRC_VLRPARCELA DOUBLE PRECISION, MRC_BOLETOLINHADIG VARCHAR(60), MRC_BOLETOCODBARRAS VARCHAR(60))");
    // MRC_BOLETOLINHADIG is left unset; the row is matched by taxpayer, year 2026 and month 3.
    insere(c(), "MOVRECEBER", {{"CAD_CNPJCPF", CONTRIB}, {"MRC_ANODIVIDA", 2026}, {"MRC_MESDIVIDA", 3},
                               {"MRC_VLRPARCELA", 1.0}, {"MRC_BOLETOCODBARRAS", "00193373700000001000500940144816060680935031"}});
    insere(c(), "EMPRESA", {{"EMP_CODIGO", 1}, {"EMP_RAZAOSOC", "PREFEITURA"}});
    EXPECT_TRUE(LeMovReceber(CONTRIB, 4, 2026).isEmpty());   // another month
    const auto l = LeMovReceber(CONTRIB, 3, 2026);
    ASSERT_EQ(l.size(), 1);
    // The expected name comes from the taxpayer inserted above, and EMP_RAZAOSOC comes from the
    // EMPRESA row with code 1.
    const TLinhaRel b = MontaBoleto(l[0], CONTRIB);
    EXPECT_EQ(b["NOME"].toString(), "ACME SERVICOS");
    EXPECT_EQ(b["EMP_RAZAOSOC"].toString(), "PREFEITURA");
    EXPECT_EQ(b["CNPJ"].toString(), CONTRIB);
    EXPECT_EQ(b["MRC_BOLETOCODBARRAS"].toString(), "00193373700000001000500940144816060680935031");
}

class IssBanco_ : public BancoRel {
protected:
    // Two accounts are created. The second is inactive ("N"), and its 55-character description is
    // expected back cut to 46.
    void plano() {
        for (auto [conta, desc, ativo] : {std::tuple{"1.1", "RENDAS DE TARIFAS", "S"},
                                          {"1.2", "RENDAS DE SERVICOS COM UMA DESCRICAO MUITO LONGA DEMAIS", "N"}})
            insere(c(), "PLANOCTABC", {{"PBC_CONTA", conta}, {"PBC_DESCRICAOBC", desc}, {"PBC_ATIVO", ativo}});
    }
};

TEST_P(IssBanco_, NewMonthListsEveryAccountAndComputesIss) {
    plano();
    IssBanco::TEntrada e;
    // Without a taxpayer Avancar answers MsgSelecione; with one it answers empty.
    EXPECT_EQ(e.Avancar(), IssBanco::MsgSelecione);
    e.Contribuinte = CONTRIB;
    EXPECT_TRUE(e.Avancar().isEmpty());
    EXPECT_EQ(IssBanco::TEntrada::Titulo("BANCO X"), "|::.. Emissão de ISS Banco [BANCO X]");
    e.Lancar(2026, 3);
    ASSERT_EQ(e.Linhas.size(), 2);   // the inactive account too
    EXPECT_EQ(e.Linhas[1].Descricao.size(), 46);
    EXPECT_TRUE(e.Editavel);
    // Amounts are in cents and rates in hundredths of a percent: 100000 × 250 / 10000 = 2500. The
    // row's ISS is recomputed whichever setter comes last.
    e.SetReceita(0, 100000);   // 1000,00 at 2,5 % -> 25,00
    e.SetAliquota(0, 250);
    EXPECT_EQ(e.Linhas[0].Iss, 2500);
    // 1000 × 300 / 10000 = 30, so the total is 2500 + 30 = 2530.
    e.SetAliquota(1, 300);     // 10,00 at 3 % -> 0,30
    e.SetReceita(1, 1000);
    EXPECT_EQ(e.Linhas[1].Iss, 30);
    EXPECT_EQ(e.SomaTotal(), 2530);

    QString erro;
    ASSERT_TRUE(e.Finalizar(erro)) << erro.toStdString();
    EXPECT_FALSE(e.Editavel);
    // A second "Lançar" shows what was written; the lock stays.
    IssBanco::TEntrada f;
    f.Contribuinte = CONTRIB;
    // A new entry for the same taxpayer and month loads the rows that were written instead of
    // blank ones.
    f.Lancar(2026, 3);
    ASSERT_EQ(f.Linhas.size(), 2);
    EXPECT_EQ(f.Linhas[0].Receita, 100000);
    EXPECT_EQ(f.SomaTotal(), 2530);
    e.Lancar(2026, 4);
    EXPECT_FALSE(e.Editavel);
    // Writing again updates by the key instead of adding rows.
    f.SetReceita(0, 200000);
    ASSERT_TRUE(f.Finalizar(erro));
    f.Lancar(2026, 3);
    EXPECT_EQ(f.SomaTotal(), 5030);
    EXPECT_EQ(LeLinhas({{"SELECT COUNT(*) AS N FROM MOVPLANOCTABC"}, {}})[0]["N"].toInt(), 2);
}

TEST_P(IssBanco_, FailedWriteRollsBackAndKeepsTheRows) {
    plano();
    IssBanco::TEntrada e;
    e.Contribuinte = CONTRIB;
    e.Lancar(2026, 3);
    e.SetReceita(0, 5000);
    // Thirty digits overflow the account column, so the second row's write fails after the first
    // was sent.
    e.Linhas[1].Conta = QString(30, '9');   // longer than the column: the second row fails
    QString erro;
    EXPECT_FALSE(e.Finalizar(erro));
    // The message is MsgProblemas, a CRLF, then at least one character of the database's detail.
    EXPECT_TRUE(erro.startsWith(IssBanco::MsgProblemas + "\r\n")) << erro.toStdString();
    EXPECT_GT(erro.size(), IssBanco::MsgProblemas.size() + 2);
    EXPECT_FALSE(e.Editavel);
    EXPECT_EQ(e.Linhas.size(), 2);
    EXPECT_EQ(e.Linhas[0].Receita, 5000);
    // The count of 0 shows the first row's write was rolled back with the failed one.
    EXPECT_EQ(LeLinhas({{"SELECT COUNT(*) AS N FROM MOVPLANOCTABC"}, {}})[0]["N"].toInt(), 0);
}

BANCOREL_INSTANCIA(BoletoDados_);
BANCOREL_INSTANCIA(IssBanco_);
