/*
 * Tests the no-movement declaration rules. Month bounds and typed years are checked without a
 * database. Then, for each database engine, the tests run the ordered save checks of
 * VerificaGravacaoDeclaracao and the note lookups that decide whether a month had services
 * provided or taken. Two helpers each insert one zero-valued note for CONTRIB, with TOMADOR as the
 * other party, on a chosen day. The save test reuses one screen state, reading each failure's
 * check number, message and focus before mending that field.
 */
#include "esquema.h"
#include "testdb.h"
#include "documents/declaracaoregras.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;

namespace {
// Issued note of series A for CONTRIB on the given day; only the number and date vary between
// calls.
void notaEmitida(TConexao &c, int numero, const QDate &d) {
    exec(c,
         "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
         " NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO,"
         " NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, USU_CODIGO, BD_INTREF)"
         " VALUES (:P1, 'A', :P2, :P3, 0, :P4, 0, 0, 0, 0, 0, 0, 0, 'N', 1, 0)",
         {CONTRIB, numero, d, TOMADOR});
}
// As notaEmitida, but into NFRECEBIDA, which the services-taken check reads.
void notaRecebida(TConexao &c, int numero, const QDate &d) {
    exec(c,
         "INSERT INTO NFRECEBIDA (CAD_CNPJCPF, NFR_SERIE, NFR_NUMERONF, NFR_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
         " NFR_VLRISS, NFR_VLRBASESBTISSRF, NFR_VLRISSSUBSTITUICAORF, NFR_VLRBASECALCISS, NFR_VLRSERVICO,"
         " NFR_VLRPRODUTO, NFR_VLRTOTAL, NFR_COMPLEMENTAR, USU_CODIGO, BD_INTREF)"
         " VALUES (:P1, 'A', :P2, :P3, 0, :P4, 0, 0, 0, 0, 0, 0, 0, 'N', 1, 0)",
         {CONTRIB, numero, d, TOMADOR});
}
} // namespace

TEST(DeclaracaoPeriodo, MonthBoundsAreDates) {
    struct Caso { int ano, mes; QDate inicio, fim; };
    // Covers 31- and 30-day months, a common February, a leap year divisible by 4, the leap
    // century 2000, the common century 2100 and December's year end.
    const Caso casos[] = {
        {2026, 1, {2026, 1, 1}, {2026, 1, 31}},   {2026, 4, {2026, 4, 1}, {2026, 4, 30}},
        {2026, 2, {2026, 2, 1}, {2026, 2, 28}},   {2028, 2, {2028, 2, 1}, {2028, 2, 29}},
        {2000, 2, {2000, 2, 1}, {2000, 2, 29}},   {2100, 2, {2100, 2, 1}, {2100, 2, 28}},
        {2026, 12, {2026, 12, 1}, {2026, 12, 31}},
    };
    for (const Caso &k : casos) {
        const auto p = LimitesMes(k.ano, k.mes);
        ASSERT_TRUE(p) << k.ano << "/" << k.mes;
        EXPECT_EQ(p->inicio, k.inicio);
        EXPECT_EQ(p->fim, k.fim) << k.ano << "/" << k.mes;
    }
    // Month 0 or 13, and a year of 0 or below, give no period.
    for (const auto &[ano, mes] : {std::pair{2026, 0}, {2026, 13}, {0, 5}, {-1, 5}})
        EXPECT_FALSE(LimitesMes(ano, mes)) << ano << "/" << mes;
    // AnoDigitado trims spaces and turns empty or non-numeric text into 0, which LimitesMes then
    // refuses.
    EXPECT_EQ(AnoDigitado(" 2026 "), 2026);
    EXPECT_EQ(AnoDigitado(""), 0);
    EXPECT_EQ(AnoDigitado("20x6"), 0);
}

using DeclaracaoRegras = esquema::BancoTeste;

TEST_P(DeclaracaoRegras, SaveChecksRunInOrderWithTheirMessages) {
    // The two notes sit on the edges of March and April, so the checks must span exactly one
    // month.
    notaEmitida(c(), 1, QDate(2026, 3, 31));   // last day of March
    notaRecebida(c(), 1, QDate(2026, 4, 1));   // first day of April

    // A default-constructed state fails the first check.
    TTelaDeclaracao t;   // everything wrong; each step mends one field
    struct Passo { int n; QString msg; TFocoDCM foco; std::function<void()> conserta; };
    // Step 5 fails because March holds the issued note of the 31st. Moving to April clears that,
    // but the received note of the 1st then fails step 6 while services taken are also declared
    // absent.
    const std::vector<Passo> passos = {
        {1, "CNPJ/CPF do Contribuinte não informada!", TFocoDCM::Contribuinte, [&] { t.contribuinte = CONTRIB; }},
        {2, "Mês da despesa não informada!", TFocoDCM::Mes, [&] { t.mes = 3; }},
        {3, "Ano da despesa não informado!", TFocoDCM::Ano, [&] { t.ano = " 2026"; }},
        {4, "É necessário ter um tipo Sem Movimento de Serviço Prestado ou Tomado!", TFocoDCM::Nenhum,
         [&] { t.semMovPrest = t.semMovTomad = true; }},
        {5, "O Contribuinte tem movimento para este mês!\r\nVerifique em Notas Fiscais Emitidas!", TFocoDCM::Nenhum,
         [&] { t.mes = 4; }},
        {6, "O Contribuinte tem movimento para este mês!\r\nVerifique em Notas Fiscais Recebidas!", TFocoDCM::Nenhum,
         [&] { t.semMovTomad = false; }},
    };
    for (const Passo &p : passos) {
        const auto f = VerificaGravacaoDeclaracao(t, &c());
        ASSERT_TRUE(f.has_value()) << p.n;
        // verificacao is the one-based check number, so both the order and the identity of each
        // check are compared.
        EXPECT_EQ(f->verificacao, p.n);
        EXPECT_EQ(f->mensagem, p.msg);
        EXPECT_EQ(f->foco, p.foco) << p.n;
        p.conserta();
    }
    // April without services provided: the received note of the 1st does not count.
    EXPECT_FALSE(VerificaGravacaoDeclaracao(t, &c()).has_value());

    // A month without services taken ignores the issued notes of the month.
    t = {CONTRIB, 3, "2026", false, true};
    // March with only services taken declared absent passes despite the issued note of the 31st.
    EXPECT_FALSE(VerificaGravacaoDeclaracao(t, &c()).has_value());
    // Another taxpayer's month is free.
    t = {TOMADOR, 3, "2026", true, true};
    // TOMADOR has no notes of its own.
    EXPECT_FALSE(VerificaGravacaoDeclaracao(t, &c()).has_value());
    // A month that cannot be a month is no month.
    t = {CONTRIB, 13, "2026", true, true};
    // Month 13 fails as check 2, the same as an unset month.
    EXPECT_EQ(VerificaGravacaoDeclaracao(t, &c())->verificacao, 2);
}

TEST_P(DeclaracaoRegras, MovementTestsCoverTheWholeMonthAndNoMore) {
    // Issued notes fall on 29 Feb 2028 and 1 Mar 2026; received notes fall on 28 Feb 2027 and 1
    // Apr 2027.
    notaEmitida(c(), 1, QDate(2028, 2, 29));
    notaEmitida(c(), 2, QDate(2026, 3, 1));
    notaRecebida(c(), 1, QDate(2027, 2, 28));
    notaRecebida(c(), 2, QDate(2027, 4, 1));
    struct Caso { int ano, mes; bool prestado, tomado; };
    const Caso casos[] = {
        {2028, 2, true, false},    // leap February up to the 29th
        {2028, 3, false, false},
        {2026, 2, false, false},   // the 1st of March is not February's
        {2026, 3, true, false},
        {2027, 2, false, true},    // the 28th of a common February
        {2027, 3, false, false},   // the 1st of April is not March's
        {2027, 4, false, true},
    };
    for (const Caso &k : casos) {
        // Both lookups use the same LimitesMes period, and a note counts when its date lies from
        // inicio to fim inclusive, so a 29 February counts for February 2028.
        const auto p = LimitesMes(k.ano, k.mes);
        ASSERT_TRUE(p);
        EXPECT_EQ(VerificaMovimentoPrestado(CONTRIB, *p, &c()), k.prestado) << k.ano << "/" << k.mes;
        EXPECT_EQ(VerificaMovimentoTomado(CONTRIB, *p, &c()), k.tomado) << k.ano << "/" << k.mes;
    }
    // The taxpayer is a bound value, never SQL; a number longer than the column matches nothing.
    const auto fev = *LimitesMes(2028, 2);
    EXPECT_FALSE(VerificaMovimentoPrestado("1' OR '1'='1", fev, &c()));
    EXPECT_FALSE(VerificaMovimentoPrestado(CONTRIB + "0", fev, &c()));
    // DeclaracaoGravada also finds nothing for the injected text.
    EXPECT_FALSE(DeclaracaoGravada("1' OR '1'='1", 2028, 2, &c()).has_value());
}

// The suite runs once per engine, named by NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, DeclaracaoRegras, ::testing::ValuesIn(engines()), esquema::NomeBanco);
