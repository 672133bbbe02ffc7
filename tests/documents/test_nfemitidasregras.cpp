/*
 * Tests the save rules for issued notes on each database engine, plus two pure helpers that need
 * no database. The database tests first seed rows with exec and insereNota. They then call the
 * rule functions with the connection c() and check the result or the rows left behind. The rules
 * cover the ordered checks of VerificaGravacaoNFEmitida, the look-up of periods declared without
 * movement, and the cancelled-note and protocol look-ups by typed series and number. They also
 * cover duplicate item keys and the marking of a protocol's rows.
 */
#include "esquema.h"
#include "testdb.h"
#include "documents/nfemitidasregras.h"
#include "foundation/support/excecao.h"
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::exec;

namespace {
using esquema::CONTRIB;
using esquema::insereProtocolo;
using esquema::TOMADOR;

// Inserts a bare note of CONTRIB to TOMADOR dated 2026-03-10 with every amount zero; the protocol
// passed in is what ProtocoloNotaEmitida later returns for that series and number.
void insereNota(TConexao &c, const QString &serie, int numero, const QString &protocolo) {
    exec(c,
         "INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF,"
         " NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO,"
         " NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, PTL_PROTOCOLORECEB, USU_CODIGO, BD_INTREF)"
         " VALUES (:P1, :P2, :P3, :P4, 0, :P5, 0, 0, 0, 0, 0, 0, 0, 'N', :P6, 1, 0)",
         {CONTRIB, serie, numero, QDate(2026, 3, 10), TOMADOR, protocolo});
}
} // namespace

using NFEmitidaRegras = esquema::BancoTeste;

// VerificaGravacaoNFEmitida reports only the first failing check, so mending field n exposes check
// n+1; only check 9 sets abreItem, and checks 10 and 11 turn mostraDados off.
TEST_P(NFEmitidaRegras, SaveChecksRunInOrderWithTheirMessages) {
    // Declaration without movement for March and a cancelled note A/7.
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 3, 'S', 'N', NULL)", {CONTRIB});
    // Cancelled note A/7 only fires check 11 once the date has left the declared March, and
    // renumbering to 8 clears it.
    exec(c(), "INSERT INTO NFANULADA VALUES (:P1, 1, 'A', 7, 'CANCELADA', :P2, 'x', ' ', 0)",
         {CONTRIB, QDate(2026, 3, 1)});

    TTelaNFEmitida t;               // everything wrong; each step mends one field
    // Blanking the taxpayer receiving the note makes check 2 fire once the issuer is filled in.
    t.tomador = "";
    // A total of -1 fails check 8, while the mended value 0 passes here.
    t.totalNota = -1;
    // n is the expected check number, dados the expected mostraDados, and conserta the change that
    // mends that check.
    struct Passo { int n; QString msg; TFocoNF foco; bool dados; std::function<void()> conserta; };
    const std::vector<Passo> passos = {
        {1, "Obrigatório o preenchimento do campo:\rCNPJ/CPF do Contribuinte/Emissor", TFocoNF::Contribuinte, true,
         [&] { t.contribuinte = CONTRIB; }},
        {2, "Obrigatório o preenchimento do campo:\rCNPJ/CPF", TFocoNF::Tomador, true,
         [&] { t.tomador = "11.222.333/0001-81"; }},
        {3, "Não é permitido o mesmo emissor e receptor na mesma nota!", TFocoNF::Nenhum, true,
         [&] { t.tomador = TOMADOR; }},
        {4, "Obrigatório o preenchimento do campo:\rSérie", TFocoNF::Serie, true, [&] { t.serie = "A"; }},
        {5, "Obrigatório o preenchimento do campo:\rNº da Nota", TFocoNF::Numero, true, [&] { t.numero = "7"; }},
        {6, "Obrigatório o preenchimento do campo:\rData Emissão", TFocoNF::Emissao, true,
         [&] { t.emissao = QDate(2026, 3, 15); }},
        {7, "Obrigatório o preenchimento do campo:\rLocal da Prestação de Serviço", TFocoNF::LocalPrestacao, true,
         [&] { t.localPrestacao = "4106902"; }},
        {8, "Obrigatório o preenchimento do campo:\rTotal da Nota", TFocoNF::TotalNota, true, [&] { t.totalNota = 0; }},
        {9, "Não é Permitido Gravar uma NF sem Itens!", TFocoNF::Nenhum, true,
         [&] { t.itens = {{"1", 1, true}}; }},
        {10,
         "Este contribuinte possui uma declaração sem movimento de serviços prestados para este período.\r\n"
         "Para emitir esta Nota Fiscal é necessário excluir esta declaração!",
         TFocoNF::Nenhum, false, [&] { t.emissao = QDate(2026, 4, 1); }},
        {11, "Consta uma nota fiscal cancelada com mesmo número e série.\rPara lançar é necessário excluir a mesma.",
         TFocoNF::Nenhum, false, [&] { t.numero = "8"; }},
    };
    // Each round first asserts the failure, then mends it, so the next round sees the next check.
    for (const Passo &p : passos) {
        const auto f = VerificaGravacaoNFEmitida(t, &c());
        ASSERT_TRUE(f.has_value()) << p.n;
        EXPECT_EQ(f->verificacao, p.n);
        EXPECT_EQ(f->mensagem, p.msg);
        EXPECT_EQ(f->foco, p.foco) << p.n;
        EXPECT_EQ(f->mostraDados, p.dados) << p.n;
        EXPECT_EQ(f->abreItem, p.n == 9);
        p.conserta();
    }
    EXPECT_FALSE(VerificaGravacaoNFEmitida(t, &c()).has_value());

    // The zero date counts as no date.
    t.emissao = QDate(1899, 12, 30);
    EXPECT_EQ(VerificaGravacaoNFEmitida(t, &c())->verificacao, 6);
}

// Only rows whose first flag is 'S' block: month 5 ('N','S') passes, month 6 ('S','S') blocks, and
// the year and taxpayer must match too.
TEST_P(NFEmitidaRegras, OnlyServicesProvidedWithoutMovementBlock) {
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 5, 'N', 'S', NULL)", {CONTRIB});
    exec(c(), "INSERT INTO DECLARACAOMOV VALUES (:P1, 2026, 6, 'S', 'S', NULL)", {CONTRIB});
    EXPECT_FALSE(VerificaMovimento(CONTRIB, QDate(2026, 5, 20), &c()));
    EXPECT_TRUE(VerificaMovimento(CONTRIB, QDate(2026, 6, 1), &c()));
    EXPECT_FALSE(VerificaMovimento(CONTRIB, QDate(2025, 6, 1), &c()));
    EXPECT_FALSE(VerificaMovimento(TOMADOR, QDate(2026, 6, 1), &c()));
}

TEST_P(NFEmitidaRegras, TypedSeriesAndNumberNeverBecomeSql) {
    exec(c(), "INSERT INTO NFANULADA VALUES (:P1, 1, 'A', 7, 'CANCELADA', :P2, 'x', ' ', 0)",
         {CONTRIB, QDate(2026, 3, 1)});
    insereNota(c(), "B", 3, "PROT1");
    EXPECT_TRUE(ExisteNotaAnulada(CONTRIB, "A", "7", &c()));
    EXPECT_FALSE(ExisteNotaAnulada(CONTRIB, "A' OR '1'='1", "7", &c()));
    EXPECT_FALSE(ExisteNotaAnulada(CONTRIB, "A", "7 OR 1=1", &c()));
    EXPECT_EQ(ProtocoloNotaEmitida(CONTRIB, "B", "3", &c()), QString("PROT1"));
    EXPECT_EQ(ProtocoloNotaEmitida(CONTRIB, "B", "", &c()), QString("PROT1"));
    EXPECT_EQ(ProtocoloNotaEmitida(CONTRIB, "", "3", &c()), QString("PROT1"));
    EXPECT_FALSE(ProtocoloNotaEmitida(CONTRIB, "", "", &c()).has_value());
    EXPECT_FALSE(ProtocoloNotaEmitida(CONTRIB, "B' OR ''='", "", &c()).has_value());
    EXPECT_FALSE(ProtocoloNotaEmitida(CONTRIB, "B", "3 OR 1=1", &c()).has_value());
    // The table still holds its single cancelled note after all the look-ups.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 1);
}

TEST_P(NFEmitidaRegras, DuplicateItemKeysRefuseTheSave) {
    insereNota(c(), "A", 1, "");
    exec(c(),
         "INSERT INTO NFEMITIDAITENS VALUES (:P1, 'A', 1, '1', 1, 'x', 5, 0.5, 10, '0101', 1)", {CONTRIB});
    // The items flagged false are not compared with stored rows, so the stored 1/1 does not clash
    // with the first item here.
    TTelaNFEmitida t{CONTRIB, TOMADOR, "A", "1", QDate(2026, 3, 10), "1", 1000, {{"1", 1, false}, {"2", 2, true}}, false};
    EXPECT_FALSE(VerificaGravacaoNFEmitida(t, &c()).has_value());

    // "2 " trims to "2", which collides with the second item's code 2 and sequence 2, so check 12
    // fires.
    t.itens.append({"2 ", 2, true});
    auto f = VerificaGravacaoNFEmitida(t, &c());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->verificacao, 12);
    EXPECT_TRUE(f->mensagem.startsWith("Existem itens da NF com o mesmo código e sequência (Cód.serv. 2, seq. 2)"));

    // Another user stored item 1/1 while this window added its own 1/1.
    t.itens = {{"1", 1, true}};
    f = VerificaGravacaoNFEmitida(t, &c());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->verificacao, 13);
    EXPECT_TRUE(f->mensagem.contains("A nota não foi gravada."));
}

TEST_P(NFEmitidaRegras, MarkingAProtocolTouchesOnlyItsRows) {
    insereNota(c(), "A", 1, "PROT1");
    insereProtocolo(c(), "PROT1", "S");
    insereProtocolo(c(), "PROT1", QVariant());
    insereProtocolo(c(), "PROT2", "S");
    // Sets PTL_ATUALIZADO to 'N' on both PROT1 rows, including the one whose flag was null, and
    // leaves PROT2 as 'S'.
    DesatualizaProtocolo("PROT1", &c());
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT1' AND PTL_ATUALIZADO = 'N'"), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT2' AND PTL_ATUALIZADO = 'S'"), 1);
    // "." still counts as transmitted: the next edit asks again.
    exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = '.'");
    EXPECT_TRUE(Transmitida(ProtocoloNotaEmitida(CONTRIB, "A", "1", &c())));
    // A blank protocol counts as not transmitted.
    exec(c(), "UPDATE NFEMITIDA SET PTL_PROTOCOLORECEB = ' '");
    EXPECT_FALSE(Transmitida(ProtocoloNotaEmitida(CONTRIB, "A", "1", &c())));
}

// Runs each TEST_P above once per engine in engines(), naming each run with NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, NFEmitidaRegras, ::testing::ValuesIn(engines()), esquema::NomeBanco);

// Both parts are trimmed. The series takes at most three characters and the number only digits up
// to 999999999, so "-1" and "1000000000" are refused; n is checked only when the key is valid.
TEST(NFEmitidaChave, TypedSeriesAndNumberThatCanMatchAStoredNote) {
    const struct {
        const char *serie, *numero;
        bool valida;
        qlonglong n;
    } casos[] = {{"A", " 7 ", true, 7},          {" AB1 ", "999999999", true, 999999999},
                 {"ABCD", "7", false, 0},        {"A", "1000000000", false, 0},
                 {"A", "-1", false, 0},          {"A", "7 OR 1=1", false, 0}};
    for (const auto &k : casos) {
        qlonglong n = 0;
        EXPECT_EQ(ChaveNotaValida(k.serie, k.numero, n), k.valida) << k.serie << "/" << k.numero;
        if (k.valida) { EXPECT_EQ(n, k.n) << k.numero; }
    }
}

TEST(NFEmitidaItens, ProposedCodeIsTheLargestIntegerPlusOne) {
    // An empty list gives 1. " 7 " counts as 7 after trimming, and a non-integer code such as "A1"
    // is skipped, so {"2","A1"} gives 3.
    EXPECT_EQ(ProximoCodigoItem({}), 1);
    EXPECT_EQ(ProximoCodigoItem({"1", " 7 ", "3"}), 8);
    EXPECT_EQ(ProximoCodigoItem({"2", "A1"}), 3);
}
