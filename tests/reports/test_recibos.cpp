#include "dadosrel.h"
#include "reports/recibos.h"
#include "reports/extrato.h"
#include "foundation/support/formats.h"
#include "exchange/estadoenvio.h"

using namespace bancorel;
using namespace Recibos;

// Values reach the statements as parameters, never as text.
TEST(RecibosConsulta, ValuesAreBoundNotGlued) {
    const QString prot = QStringLiteral("X' OR '1'='1");
    const TCriterioRecibo c{CONTRIB, 2026, 3, prot};
    for (const TConsultaRel &q : {ConsultaDeclarante(c), ConsultaEmitidas(c), ConsultaRecebidas(c)}) {
        EXPECT_FALSE(q.Texto().contains(prot)) << q.Texto().toStdString();
        EXPECT_EQ(q.Parametro("PROTOCOLO").toString(), prot);
    }
    EXPECT_EQ(ConsultaEmitidas(c).Parametro("DTINICIO").toDate(), QDate(2026, 3, 1));
    EXPECT_EQ(ConsultaEmitidas(c).Parametro("DTFIM").toDate(), QDate(2026, 4, 1));
    EXPECT_EQ(ConsultaAnual(c).Parametro("DEA_ANO").toInt(), 2025);
    EXPECT_FALSE(ConsultaProtocolos(prot).Texto().contains(prot));
    // The collective receipt's no-movement list reads the month's protocols
    // through a subquery with the month bound, not a list of quoted texts.
    const TConsultaRel sm = ConsultaSemMovimentoColetivo(3, 2026);
    EXPECT_TRUE(sm.Texto().contains("IN (SELECT PROTORECEBIQAM.PTL_PROTOCOLORECEB"));
    EXPECT_EQ(sm.Parametro("MES").toInt(), 3);
    EXPECT_EQ(sm.Parametro("ANO").toInt(), 2026);
}

TEST(RecibosTextos, MonthHeadingsAndNoMovementDescriptions) {
    EXPECT_EQ(MesReferencia(3, 2024), "Março de 2024");
    EXPECT_EQ(TituloAnual(2024), "INFORMAÇÕES ECONÔMICAS ( REFERENTES AO ANO ANTERIOR - 2023 )");
    struct { const char *p, *t, *esperado; } casos[] = {
        {"S", "S", "CONTRIBUINTE DECLAROU NÃO TER PRESTADO/TOMADO SERVIÇOS NO MÊS"},
        {"S", "N", "CONTRIBUINTE DECLAROU NÃO TER PRESTADO SERVIÇOS NO MÊS"},
        {"", "S", "CONTRIBUINTE DECLAROU NÃO TER TOMADO SERVIÇOS NO MÊS"},
        {"N", "", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(DescricaoSemMovimento(QString::fromUtf8(c.p), QString::fromUtf8(c.t)), QString::fromUtf8(c.esperado));
}

class Recibos_ : public BancoRel {};

TEST_P(Recibos_, ProtocolListShowsOnlyOfficialDeliveriesOldestFirst) {
    dadosrel::mesDeMarco(c());
    QStringList prot;
    for (const auto &l : LeLinhas(ConsultaProtocolos(" " + CONTRIB + " "))) prot << l["PTL_PROTOCOLORECEB"].toString();
    EXPECT_EQ(prot, (QStringList{"P-FEV", "P-MAR"}));
    EXPECT_TRUE(LeLinhas(ConsultaProtocolos(TOMADOR)).isEmpty());
}

TEST_P(Recibos_, ReceiptSumsIssByTaxSituation) {
    dadosrel::mesDeMarco(c());
    const TDadosRecibo d = LeRecibo({CONTRIB, 2026, 3, "P-MAR"});
    EXPECT_EQ(d.Declarante["CAD_RAZSOCIAL"].toString(), "ACME SERVICOS");
    EXPECT_EQ(d.Declarante["NFA_QUANTIDADE"].toInt(), 2);
    // Two notes of March; the April note under the same protocol stays out.
    EXPECT_EQ(d.Emitidas["NFE_QUANTIDADE"].toInt(), 2);
    EXPECT_EQ(FormatoRel::Valor(d.Emitidas["NFE_VLRTOTAL"]), "300,00");
    EXPECT_EQ(IssCst(d.Emitidas, 10), 100);
    EXPECT_EQ(IssCst(d.Emitidas, 11), 250);
    EXPECT_EQ(IssCst(d.Emitidas, 12), 400);
    // CST 15 has no tax-situation row: it is in no column.
    EXPECT_EQ(IssCst(d.Emitidas, 15), 0);
    // Declared ISS: situations that generate debit in the kind's group
    // (10 does not generate debit, 15 has no row).
    EXPECT_EQ(IssDeclaradoEmitidas(d.Emitidas), 650);
    EXPECT_EQ(d.Recebidas["NFR_QUANTIDADE"].toInt(), 1);
    EXPECT_EQ(IssDeclaradoRecebidas(d.Recebidas), 300);   // 23 does not generate debit
    EXPECT_EQ(IssSubstituicao(d.Recebidas), 300);
    EXPECT_TRUE(TextoEmitidas(d).isEmpty());
    EXPECT_TRUE(TextoRecebidas(d).isEmpty());
    ASSERT_EQ(d.Anual.size(), 1);
    EXPECT_EQ(d.Anual[0]["DEA_ANO"].toInt(), 2025);
}

TEST_P(Recibos_, MonthWithoutNotesSaysWhy) {
    dadosrel::mesDeMarco(c());
    // February: no notes; no-movement row only for services provided.
    TDadosRecibo d = LeRecibo({CONTRIB, 2026, 2, "P-FEV"});
    EXPECT_EQ(d.Emitidas["NFE_QUANTIDADE"].toInt(), 0);
    EXPECT_EQ(IssDeclaradoEmitidas(d.Emitidas), 0);   // empty sums count as 0,00
    EXPECT_EQ(FormatoRel::Valor(d.Emitidas["NFE_VLRTOTAL"]), "0,00");
    EXPECT_EQ(TextoEmitidas(d), SemEmitidos);
    EXPECT_EQ(TextoRecebidas(d), SemRecebidos);
    ASSERT_EQ(d.Anual.size(), 1);
    exec(c(), "DELETE FROM DECLARACAOANUAL");
    EXPECT_TRUE(LeRecibo({CONTRIB, 2026, 2, "P-FEV"}).Anual.isEmpty());

    dadosrel::semMovimento(c(), CONTRIB, 2026, 2, "S", "N");
    exec(c(), "UPDATE PROTORECEBIQAM SET PTL_EMISSORNFSE = 'S' WHERE PTL_PROTOCOLORECEB = 'P-FEV'");
    d = LeRecibo({CONTRIB, 2026, 2, "P-FEV"});
    EXPECT_EQ(TextoEmitidas(d), SemPrestados + EmissorNfse);
    EXPECT_EQ(TextoRecebidas(d), SemRecebidos + EmissorNfse);
}

TEST_P(Recibos_, UnregisteredTaxpayerIsNamedSo) {
    dadosrel::protocolo(c(), "99888777000166", "P-X", 2026, 3);
    const TDadosRecibo d = LeRecibo({"99888777000166", 2026, 3, "P-X"});
    EXPECT_EQ(d.Declarante["CAD_RAZSOCIAL"].toString(), NaoCadastrado);
    EXPECT_EQ(d.Declarante["CAD_CNPJCPF"].toString(), "99888777000166");
}

TEST_P(Recibos_, CollectiveReceiptListsCurrentOfficialDeliveriesOfRegisteredTaxpayers) {
    dadosrel::mesDeMarco(c());
    dadosrel::contador(c(), "12345678909", "JOAO CONTADOR");
    dadosrel::contribuinte(c(), "22333444000150", "BETA LTDA");
    dadosrel::contribuinte(c(), "33444555000112", "GAMA LTDA");
    dadosrel::protocolo(c(), "22333444000150", "P-BETA", 2026, 3, "OFICIAL", "N");    // outdated
    dadosrel::protocolo(c(), "33444555000112", "P-GAMA", 2026, 3, "OFICIAL", QVariant());
    dadosrel::protocolo(c(), "99888777000166", "P-SEMCAD", 2026, 3);                   // not registered
    dadosrel::semMovimento(c(), "22333444000150", 2026, 3, "S", "S", "P-BETA");
    dadosrel::semMovimento(c(), "33444555000112", 2026, 3, "S", "S", "P-GAMA");
    dadosrel::recebida(c(), CONTRIB, 17, QDate(2026, 4, 2), 40.0, "P-MAR");   // another month, same protocol
    dadosrel::itemRecebido(c(), CONTRIB, 17, 1, 21, 40.0, 2.0);

    TDadosColetivo d;
    ASSERT_TRUE(LeColetivo(3, 2026, d));
    QStringList prot;
    for (const auto &l : d.Protocolos) prot << l["PTL_PROTOCOLORECEB"].toString();
    EXPECT_EQ(prot, (QStringList{"P-MAR", "P-GAMA"}));
    // The ISS declared of the month's notes stamped with the protocol, as
    // the individual receipt counts it (the April note under the same
    // protocol stays out): own ISS 11 and 12, withheld 21.
    EXPECT_EQ(FormatoRel::Valor(d.Protocolos[0]["VALOR_ISS"]), "6,50");
    EXPECT_EQ(IssDeclaradoEmitidas(LeRecibo({CONTRIB, 2026, 3, "P-MAR"}).Emitidas), 650);
    EXPECT_EQ(FormatoRel::Valor(d.Protocolos[0]["VALOR_ISS_RETIDO"]), "3,00");
    EXPECT_EQ(FormatoRel::Valor(d.Protocolos[1]["VALOR_ISS"]), "0,00");
    ASSERT_EQ(d.SemMovimento.size(), 1);
    EXPECT_EQ(d.SemMovimento[0]["CAD_RAZSOCIAL"].toString(), "GAMA LTDA");
    EXPECT_EQ(d.MesReferencia, "Março de 2026");
    ASSERT_EQ(d.Contadores.size(), 1);
    EXPECT_EQ(d.Contadores[0]["CTD_NOME"].toString(), "JOAO CONTADOR");

    // A month without deliveries, or no month at all, has nothing to print.
    EXPECT_FALSE(LeColetivo(5, 2026, d));
    EXPECT_FALSE(LeColetivo(0, 2026, d));
}

TEST_P(Recibos_, CollectiveReceiptWithoutAccountantStillListsTheMonth) {
    dadosrel::mesDeMarco(c());
    TDadosColetivo d;
    ASSERT_TRUE(LeColetivo(3, 2026, d));
    ASSERT_EQ(d.Contadores.size(), 1);
    EXPECT_TRUE(d.Contadores[0].isEmpty());
    EXPECT_EQ(d.Protocolos.size(), 1);
}

// "ISS declared" is one rule, from the tax-situation table's flags: the
// individual receipt, the collective one and the statement say the same,
// whatever the codes (3 serves both kinds; 21 is a received-note code).
TEST_P(Recibos_, IssDeclaredIsTheSameOnBothReceiptsAndTheStatement) {
    dadosrel::mesDeMarco(c());
    dadosrel::situacao(c(), 3, "Tributada - prestador e tomador", "S", 3);
    dadosrel::itemEmitido(c(), CONTRIB, 2, 3, 3, 100.0, 6.19);
    dadosrel::itemEmitido(c(), CONTRIB, 2, 4, 21, 10.0, 0.33);   // a withheld code on an issued note: not its own ISS
    dadosrel::itemRecebido(c(), CONTRIB, 7, 3, 3, 20.0, 0.70);
    const qint64 proprio = 250 + 400 + 619, retido = 300 + 70;

    const TDadosRecibo d = LeRecibo({CONTRIB, 2026, 3, "P-MAR"});
    EXPECT_EQ(IssDeclaradoEmitidas(d.Emitidas), proprio);
    EXPECT_EQ(IssDeclaradoRecebidas(d.Recebidas), retido);

    TDadosColetivo col;
    ASSERT_TRUE(LeColetivo(3, 2026, col));
    ASSERT_EQ(col.Protocolos.size(), 1);
    EXPECT_EQ(Formats::ParaCentavos(col.Protocolos[0]["VALOR_ISS"].toDouble()), proprio);
    EXPECT_EQ(Formats::ParaCentavos(col.Protocolos[0]["VALOR_ISS_RETIDO"].toDouble()), retido);

    Extrato::TDados e;
    ASSERT_TRUE(Extrato::Le({CONTRIB, 3, 2026}, e));
    EXPECT_EQ(Extrato::Totaliza(e.Emitidas, true).Iss, proprio);
    EXPECT_EQ(Extrato::Totaliza(e.Recebidas, false).Iss, retido);
}

// A first delivery's protocol row keeps the type the server sent; the
// receipts list only "OFICIAL" rows, whatever the month's notes and the
// tax-situation codes (hand-made ones here: 1 to 4, all situation 1).
TEST_P(Recibos_, FirstDeliveryIsListedOnlyWhenTheServerTypedItOfficial) {
    dadosrel::contribuinte(c(), CONTRIB, "ACME SERVICOS");
    dadosrel::contribuinte(c(), TOMADOR, "TOMADORA LTDA", "EFM");
    dadosrel::contador(c(), "12345678909", "JOAO CONTADOR");
    for (int cst = 1; cst <= 4; ++cst) dadosrel::situacao(c(), cst, "Tributada integralmente", "S", 1);
    dadosrel::emitida(c(), CONTRIB, 101, QDate(2026, 12, 14), 12345.67, "PRT-1", TOMADOR);
    dadosrel::itemEmitido(c(), CONTRIB, 101, 1, 1, 12345.67, 617.28);
    dadosrel::semMovimento(c(), CONTRIB, 2026, 12, "N", "S", "PRT-1");
    dadosrel::protocolo(c(), CONTRIB, "PRT-1", 2026, 12, "ORIGINAL", "S", QDate(2024, 4, 3));

    TDadosColetivo col;
    EXPECT_TRUE(LeLinhas(ConsultaProtocolos(CONTRIB)).isEmpty());
    EXPECT_FALSE(LeColetivo(12, 2026, col));

    exec(c(), "UPDATE PROTORECEBIQAM SET PTL_TIPOPROTOCOLO = 'OFICIAL'");
    ASSERT_EQ(LeLinhas(ConsultaProtocolos(CONTRIB)).size(), 1);
    const TDadosRecibo d = LeRecibo({CONTRIB, 2026, 12, "PRT-1"});
    EXPECT_EQ(d.Emitidas["NFE_QUANTIDADE"].toInt(), 1);
    EXPECT_EQ(IssDeclaradoEmitidas(d.Emitidas), 61728);
    EXPECT_EQ(TextoRecebidas(d), SemTomados);
    ASSERT_TRUE(LeColetivo(12, 2026, col));
    ASSERT_EQ(col.Protocolos.size(), 1);
    EXPECT_EQ(FormatoRel::Valor(col.Protocolos[0]["VALOR_ISS"]), "617,28");
    EXPECT_EQ(FormatoRel::Valor(col.Protocolos[0]["VALOR_ISS_RETIDO"]), "0,00");
    EXPECT_EQ(col.SemMovimento.size(), 1);
}

BANCOREL_INSTANCIA(Recibos_);

// The receipt's slip link carries the selected row's protocol, encoded.
TEST_P(Recibos_, SlipLinkUsesTheChosenProtocol) {
    dadosrel::mesDeMarco(c());
    insere(c(), "PARAMETROS", {{"PRT_LINKBOLETOSEFAZ", "https://sefaz.exemplo/boleto"}, {"PRT_BASE", "CWB"}});
    EXPECT_EQ(Montalinksefaz(CONTRIB, "P-FEV&x=1").toString(QUrl::FullyEncoded),
              "https://sefaz.exemplo/boleto?cnpj_cpf_contribuinte=11222333000181&base=CWB"
              "&protocolo_recebimento=P-FEV%26x%3D1");
    exec(c(), "UPDATE PARAMETROS SET PRT_LINKBOLETOSEFAZ = 'file:///etc/passwd'");
    QString erro;
    EXPECT_FALSE(Montalinksefaz(CONTRIB, "P-FEV", nullptr, &erro).isValid());
    EXPECT_FALSE(erro.isEmpty());
}
