// The note reports' pages, read off the display list, on every engine.
#include "caixastexto.h"
#include "notasrel.h"
#include "relatorioteste.h"
#include "reports/funcoesrelatorio.h"
#include "reports/layoutsnotas.h"
#include "reports/motor/dispositivos.h"
#include "reports/motor/paginador.h"
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using esquema::CONTRIB;
using esquema::TOMADOR;
using relteste::TextosDe;

namespace {
// Builds the criteria for March 2026. The contributor is optional, the second field stays empty
// and the type defaults to all notes.
TCriteriosNotas marco(const QString &contribuinte = {}, TTipoNotas tipo = TTipoNotas::Todas) {
    return {contribuinte, {}, QDate(2026, 3, 1), QDate(2026, 3, 31), tipo};
}
// These header texts are shared by all tests; the cancelled-notes test shows that the third one is
// not printed in that layout.
const TCabecalhoRel kCab{"Caption da janela", "Vardo-Mensal Versão: 1.1.0.0", "PREFEITURA"};
} // namespace

class LayoutsNotas : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        notasrel::insereDados(c());
    }
    // Each helper below builds the master view from its query, lays it out and runs it with the
    // shared test options. The result is a display document whose texts are read by element name.
    TDocumentoExibicao roda(TRelatorio r) { return ExecutaRelatorio(r, relteste::Opcoes()); }
    TDocumentoExibicao anuladas(const TCriteriosNotas &k) {
        return roda(LayoutNFAnuladas(VisaoMestre(SqlNFAnuladas(k)), kCab));
    }
    TDocumentoExibicao emitidas(const TCriteriosNotas &k) {
        return roda(LayoutNFEmitidas(VisaoMestre(SqlNFEmitidas(k)), k, kCab));
    }
    TDocumentoExibicao recebidas(const TCriteriosNotas &k) {
        return roda(LayoutNFRecebidas(VisaoMestre(SqlNFRecebidas(k)), k, kCab));
    }
    TDocumentoExibicao resumo(bool recebidas, const TCriteriosNotas &k) {
        // The flag picks both the query and the received or issued form of the layout, so the two
        // always agree.
        return roda(LayoutResumoNotas(recebidas, VisaoMestre(recebidas ? SqlResumoRecebidas(k) : SqlResumoEmitidas(k)),
                                      kCab));
    }
};

TEST_P(LayoutsNotas, CancelledNotesByTaxpayerWithTheThreeNumberCases) {
    const auto doc = anuladas(marco());
    // A single "Carta" page holds every cancelled note of the month.
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.Pagina.Papel, "Carta");
    const QStringList t = doc.Textos();
    for (const char *h : {"Caption da janela", "CNPJ", "Razão Social", "Série", "Nº Nota", "Dt.Anulação", "Status",
                          "Motivo", "05/03/2026", "9:07", "Página 1 de 1"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(h))) << h;
    EXPECT_FALSE(t.contains("PREFEITURA"));   // the hidden header lines
    // There are three groups, one per contributor, each labelled by its kind of number (CNPJ, DUNS
    // or CPF) and each number formatted in its own way.
    EXPECT_EQ(TextosDe(doc, "lbCnpjCpf"),
              QStringList({"CNPJ do Contribuinte", "DUNS NUMBER", "CPF do Contribuinte"}));
    EXPECT_EQ(TextosDe(doc, "dbCnpjCpf"), QStringList({"11.222.333/0001-81", "12-345-6789", "529.982.247-25"}));
    EXPECT_EQ(TextosDe(doc, "dbRazaoSocial"), QStringList({"ACME SERVICOS", "GLOBAL INC", "FULANO"}));
    // Four notes fall into three groups as 2 + 1 + 1, matching the per-group counts below.
    EXPECT_EQ(TextosDe(doc, "dbNumero"), QStringList({"10", "11", "3", "1"}));
    EXPECT_EQ(TextosDe(doc, "dbDtAnulacao").first(), "05/03/2026");
    EXPECT_EQ(TextosDe(doc, "dbStatus"), QStringList({"CANCELADA", "EXTRAVIADA", "CANCELADA", "CANCELADA"}));
    EXPECT_EQ(TextosDe(doc, "dbMotivo").first(), QString::fromUtf8("Erro de digitação"));
    EXPECT_EQ(TextosDe(doc, "lbTotalNotas").size(), 3);
    EXPECT_EQ(TextosDe(doc, "calcTotalNotas"), QStringList({"2", "1", "1"}));

    EXPECT_EQ(TextosDe(anuladas(marco(TOMADOR)), "dbNumero"), QStringList({"1"}));
    // A month without notes yields no page at all rather than an empty one.
    EXPECT_EQ(anuladas({{}, {}, QDate(2025, 1, 1), QDate(2025, 1, 31), TTipoNotas::Todas}).PageCount(), 0);
}

TEST_P(LayoutsNotas, IssuedNotesWithItemsGroupTotalsAndGrandTotal) {
    const auto doc = emitidas(marco());
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.Pagina.Orientacao, TConfigPagina::Paisagem);
    EXPECT_EQ(doc.Nome, "Caption da janela");
    EXPECT_EQ(TextosDe(doc, "lbRelatorio"),
              QStringList({QString::fromUtf8(
                  "|::.. Relatório de Notas Fiscais Emitidas - Período de 01/03/2026 até 31/03/2026")}));
    // Two cases only: the foreign number prints as a CPF.
    EXPECT_EQ(TextosDe(doc, "lbCnpjCpf"),
              QStringList({"CNPJ do Contribuinte:", "CPF do Contribuinte:", "CPF do Contribuinte:"}));
    // Unlike the cancelled report, this one formats the DUNS number as a CPF: 123.456.789.
    EXPECT_EQ(TextosDe(doc, "dbCnpjCpf"), QStringList({"11.222.333/0001-81", "123.456.789", "529.982.247-25"}));
    EXPECT_EQ(TextosDe(doc, "titulo1").size(), 3);
    for (const char *h : {"Série Tipo", "Nota ", "Emissão", "Vlr.Nota", "Vlr.Serviço", "Vlr.ISS a Pagar",
                          "Vlr.ISS Retido", "Tomador", "Razão Social:"})
        EXPECT_TRUE(doc.Textos().contains(QString::fromUtf8(h))) << h;
    // Four note rows are spread across three groups, and each row shows the other party of the
    // note.
    EXPECT_EQ(TextosDe(doc, "dbParte"), QStringList({"FULANO", "CLIENTES DIVERSOS", "FULANO", "ACME SERVICOS"}));
    EXPECT_EQ(TextosDe(doc, "dbVlrNota"), QStringList({"1.000,00", "200,00", "300,00", "1.234,50"}));
    EXPECT_EQ(TextosDe(doc, "dbVlrISS"), QStringList({"50,00", "10,00", "15,00", "2,47"}));
    EXPECT_EQ(TextosDe(doc, "dbVlrISSRetido"), QStringList({"0,00", "4,00", "0,00", "0,00"}));
    // The items of each note under it; the note without items has none.
    EXPECT_EQ(TextosDe(doc, "itemServico"),
              QStringList({"1.01 - Consultoria", "1.02 - Treinamento", "7.02 - Obra", "1.01 - Consultoria"}));
    EXPECT_EQ(TextosDe(doc, "itemDebito"), QStringList({QString::fromUtf8("Gera Débito"),
                                                        QString::fromUtf8("Não Gera Débito"),
                                                        QString::fromUtf8("Gera Débito"),
                                                        QString::fromUtf8("Gera Débito")}));
    EXPECT_EQ(TextosDe(doc, "itemAliquota"), QStringList({"5,00 %", "2,50 %", "5,00 %", "0,20 %"}));
    EXPECT_EQ(TextosDe(doc, "itemValor"), QStringList({"600,00", "400,00", "300,00", "1.234,50"}));
    const QStringList t = doc.Textos();
    // Comparing indexes checks placement: the first party comes before its first item, and the
    // second item comes before the next note's party.
    EXPECT_LT(t.indexOf("FULANO"), t.indexOf("1.01 - Consultoria"));
    EXPECT_LT(t.indexOf("1.02 - Treinamento"), t.indexOf("CLIENTES DIVERSOS"));

    EXPECT_EQ(TextosDe(doc, "calcTotalNotas"), QStringList({"2", "1", "1"}));
    // Group totals come from the items, not the note rows. Group 1 is 600,00 + 400,00 = 1.000,00,
    // which leaves out the 200,00 note without items, and its ISS is 40,00 rather than the rows'
    // 50,00 + 10,00. The grand totals add the groups: 1.000,00 + 300,00 + 1.234,50 = 2.534,50 and
    // 40,00 + 15,00 + 2,47 = 57,47.
    EXPECT_EQ(TextosDe(doc, "calcTotalContribuinte"), QStringList({"1.000,00", "300,00", "1.234,50"}));
    EXPECT_EQ(TextosDe(doc, "calcISSContribuinte"), QStringList({"40,00", "15,00", "2,47"}));
    EXPECT_EQ(TextosDe(doc, "lbTotalGeral"), QStringList({"Total Geral:"}));
    EXPECT_EQ(TextosDe(doc, "calcTotalGeral"), QStringList({"2.534,50"}));
    EXPECT_EQ(TextosDe(doc, "calcISSGeral"), QStringList({"57,47"}));

    // Only the complementary note, which has no items: its sums count as zero.
    const auto compl_ = emitidas(marco({}, TTipoNotas::Complementares));
    // Filtering to complementary notes leaves note 2 alone. Having no items, its sums print 0,00
    // instead of being left blank.
    EXPECT_EQ(TextosDe(compl_, "dbNumero"), QStringList({"2"}));
    EXPECT_EQ(TextosDe(compl_, "calcTotalContribuinte"), QStringList({"0,00"}));
    EXPECT_EQ(TextosDe(compl_, "calcTotalGeral"), QStringList({"0,00"}));
    EXPECT_EQ(TextosDe(emitidas(marco({}, TTipoNotas::Normais)), "dbNumero"), QStringList({"1", "7", "5"}));
}

TEST_P(LayoutsNotas, ReceivedNotesWithTheForeignNumberCase) {
    // A note whose ISS is all withheld keeps 0,00 as its own ISS; a provider
    // with a long name.
    esquema::exec(c(), "UPDATE NFRECEBIDA SET NFR_VLRISS = 0 WHERE NFR_NUMERONF = 1");
    const QString longo = "PRESTADORA DE SERVICOS DE CONSULTORIA EM TECNOLOGIA DA INFORMACAO E TREINAMENTO LTDA";
    esquema::exec(c(), "UPDATE CADASTRO SET CAD_RAZSOCIAL = :P1 WHERE CAD_CNPJCPF = :P2", {longo, TOMADOR});
    const auto doc = recebidas(marco());
    ASSERT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.Pagina.Papel, "Carta");
    EXPECT_EQ(TextosDe(doc, "lbRelatorio"),
              QStringList({QString::fromUtf8(
                  "|::.. Relatório de Notas Fiscais Recebidas - Período de 01/03/2026 até 31/03/2026")}));
    // This layout shows date and time in one field, so the separate time field must be absent.
    EXPECT_EQ(TextosDe(doc, "sysData"), QStringList({"05/03/2026 09:07:00"}));   // date and time together
    EXPECT_TRUE(TextosDe(doc, "sysHora").isEmpty());
    EXPECT_EQ(TextosDe(doc, "lbCnpjCpf"), QStringList({"CNPJ do Contribuinte:", "DUNS NUMBER:"}));
    EXPECT_EQ(TextosDe(doc, "dbCnpjCpf"), QStringList({"11.222.333/0001-81", "12-345-6789"}));
    for (const char *h : {"Série Tipo", "Nº Nota", "Emissão", "Vlr.Nota", "Vlr.Serviço", "Vlr.ISS a Pagar",
                          "Prestador"})
        EXPECT_TRUE(doc.Textos().contains(QString::fromUtf8(h))) << h;
    // The long name wraps within the right margin, whole; the note's items come below it.
    const QStringList partes = TextosDe(doc, "dbParte");
    ASSERT_GE(partes.size(), 4);
    EXPECT_EQ(partes.mid(0, partes.size() - 2).join(' '), longo);
    EXPECT_EQ(partes.mid(partes.size() - 2), QStringList({"CLIENTES DIVERSOS", "ACME SERVICOS"}));
    // This is the right limit of the printable area, and 1e-6 absorbs floating-point error in the
    // comparisons.
    const double direita = doc.Pagina.LarguraEfetiva() - doc.Pagina.MargemDireita;
    double baseNome = 0;
    for (const auto &pg : doc.Paginas)
        for (const auto &it : pg.Itens) {
            if (it.Nome != "dbParte") continue;
            EXPECT_LE(it.Area.right(), direita + 1e-6);
            // Both the item's box and its measured text width must stay within the limit, so text
            // that overflows its own box is caught as well.
            EXPECT_LE(it.Area.left() + LarguraTexto(it.Fonte, it.Texto), direita + 1e-6) << it.Texto.toStdString();
            // Tracks the lowest bottom among the wrapped name pieces; the note's first item must
            // not start above it.
            if (it.Texto != "CLIENTES DIVERSOS" && it.Texto != "ACME SERVICOS") baseNome = std::max(baseNome, it.Area.bottom());
        }
    for (const auto &pg : doc.Paginas)
        for (const auto &it : pg.Itens)
            if (it.Nome == "itemServico" && it.Texto == "1.01 - Consultoria") {
                EXPECT_GE(it.Area.top(), baseNome - 1e-6);
            }
    // "Vlr.ISS a Pagar": each row the ISS its footer adds up (the items'), 0,00
    // for the note without items; nothing under "Vlr.Serviço".
    EXPECT_EQ(TextosDe(doc, "dbVlrISS"), QStringList({"25,00", "0,00", "3,00"}));
    EXPECT_TRUE(TextosDe(doc, "dbVlrServico").isEmpty());
    EXPECT_EQ(TextosDe(doc, "itemServico"), QStringList({"1.01 - Consultoria", "7.02 - Obra"}));
    EXPECT_EQ(TextosDe(doc, "itemDebito"),
              QStringList({QString::fromUtf8("Gera Débito"), QString::fromUtf8("Não Gera Débito")}));
    EXPECT_EQ(TextosDe(doc, "calcTotalNotas"), QStringList({"2", "1"}));
    EXPECT_EQ(TextosDe(doc, "calcTotalContribuinte"), QStringList({"500,00", "60,00"}));
    EXPECT_EQ(TextosDe(doc, "calcISSContribuinte"), QStringList({"25,00", "3,00"}));
    EXPECT_EQ(TextosDe(doc, "calcTotalGeral"), QStringList({"560,00"}));
    EXPECT_EQ(TextosDe(doc, "calcISSGeral"), QStringList({"28,00"}));
}

TEST_P(LayoutsNotas, SummariesByTaxpayer) {
    const auto emi = resumo(false, marco());
    EXPECT_EQ(TextosDe(emi, "lbRelatorio"),
              QStringList({QString::fromUtf8("|::.. Resumo NF emitida por situação tributária e contribuinte")}));
    // There is only one title row, and its text follows the kind of number. With the taker
    // filtered it reads CPF, and with the DUNS contributor it reads DUNS NUMBER. The received and
    // issued forms word the CNPJ title differently.
    EXPECT_EQ(TextosDe(emi, "titulo1"), QStringList({"CNPJ Contrib."}));
    for (const char *h : {"Razão Social", "Série", "Dt. Emissão", "Valor ISS", "Nº Nota"})
        EXPECT_TRUE(emi.Textos().contains(QString::fromUtf8(h))) << h;
    EXPECT_EQ(TextosDe(emi, "dbCnpjCpf"), QStringList({"11.222.333/0001-81", "11.222.333/0001-81", "12-345-6789",
                                                       "529.982.247-25"}));
    EXPECT_EQ(TextosDe(emi, "dbRazaoSocial"), QStringList({"ACME SERVICOS", "ACME SERVICOS", "GLOBAL INC", "FULANO"}));
    EXPECT_EQ(TextosDe(emi, "dbVlrISS"), QStringList({"50,00", "10,00", "15,00", "2,47"}));
    EXPECT_EQ(TextosDe(emi, "lbValorTotal").size(), 3);
    // The summary adds the notes' own ISS, so the first contributor gets 50,00 + 10,00 = 60,00,
    // where the issued report's group showed 40,00 from the items.
    EXPECT_EQ(TextosDe(emi, "calcValorTotal"), QStringList({"60,00", "15,00", "2,47"}));
    EXPECT_EQ(TextosDe(emi, "calcQuantidade"), QStringList({"2", "1", "1"}));
    EXPECT_EQ(TextosDe(resumo(false, marco(TOMADOR)), "titulo1"), QStringList({"CPF Contrib."}));

    const auto rec = resumo(true, marco(notasrel::DUNS));
    EXPECT_EQ(TextosDe(rec, "lbRelatorio"),
              QStringList({QString::fromUtf8("|::.. Resumo NF recebida por situação tributária e contribuinte")}));
    EXPECT_EQ(TextosDe(rec, "titulo1"), QStringList({"DUNS NUMBER"}));
    EXPECT_EQ(TextosDe(rec, "dbRazaoSocial"), QStringList({"GLOBAL INC"}));
    EXPECT_EQ(TextosDe(resumo(true, marco(CONTRIB)), "titulo1"), QStringList({"CNPJ Contribuinte"}));
    EXPECT_EQ(TextosDe(resumo(true, marco(CONTRIB)), "calcQuantidade"), QStringList({"2"}));

    // A received note whose ISS is all withheld: its items' ISS, as the
    // received-notes report shows it (0,00 for the note without items).
    esquema::exec(c(), "UPDATE NFRECEBIDA SET NFR_VLRISS = 0 WHERE NFR_NUMERONF = 1");
    esquema::exec(c(), "UPDATE NFRECEBIDAITENS SET NRI_VLRISS = 50 WHERE NFR_NUMERONF = 1");
    const auto retido = resumo(true, marco(CONTRIB));
    // Row order is not asserted, so the ISS values are sorted before comparing. The note whose ISS
    // is all withheld now shows its items' 50,00, and the note without items shows 0,00.
    QStringList iss = TextosDe(retido, "dbVlrISS");
    std::sort(iss.begin(), iss.end());
    EXPECT_EQ(iss, QStringList({"0,00", "50,00"}));
    EXPECT_EQ(TextosDe(retido, "calcValorTotal"), QStringList({"50,00"}));
}

// A user-designed report's event code calls the report functions by name.
TEST_P(LayoutsNotas, EventCodeCallsTheReportFunctions) {
    // The functions are installed for event code only around this run and are removed right after
    // it.
    InstalaFuncoesRelatorio();
    TRelatorio r;
    r.AdicionaVisao(VisaoMestre(SqlNFEmitidas(marco(CONTRIB))));
    TElemento e = TElemento::CampoTexto("mes", QRectF(0, 0, 60, 5), "NFE_NUMERONF");
    // Texto is the note number, which the script multiplies as a number: notes 1 and 2 give months
    // 3 and 6, Março and Junho. Each month is followed by the taker's name, read through
    // BuscaValorBancoDados.
    e.EventoTexto = "return RetornaMesExtenso(Texto * 3) + ' ' + "
                    "BuscaValorBancoDados(\"SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = '" + TOMADOR +
                    "'\", 'CAD_RAZSOCIAL');";
    r.Detalhe.Adiciona(e);
    r.Detalhe.Altura = 5;
    const auto doc = roda(r);
    DesinstalaFuncoesRelatorio();
    EXPECT_EQ(TextosDe(doc, "mes"), QStringList({QString::fromUtf8("Março FULANO"), "Junho FULANO"}));
}


// Every note report with 100-character names of taxpayers, takers and
// providers and a long title: each text stays in its own column, none over
// another or off the page.
TEST_P(LayoutsNotas, HundredCharacterNamesStayInTheirColumns) {
    // The 28-character phrase repeated four times makes 112 characters, which are cut to 100.
    const QString longo = QString("NOME MUITO LONGO DE EMPRESA ").repeated(4).left(100);
    // The long text goes into every registered name, every cancellation remark and all three
    // header texts.
    esquema::exec(c(), "UPDATE CADASTRO SET CAD_RAZSOCIAL = :P1", {longo});
    esquema::exec(c(), "UPDATE NFANULADA SET NFA_OBSERVACAO = :P1", {longo});
    const TCabecalhoRel cab{longo, longo, longo};
    const auto k = marco();
    const QList<QPair<const char *, TDocumentoExibicao>> docs = {
        {"anuladas", roda(LayoutNFAnuladas(VisaoMestre(SqlNFAnuladas(k)), cab))},
        {"emitidas", roda(LayoutNFEmitidas(VisaoMestre(SqlNFEmitidas(k)), k, cab))},
        {"recebidas", roda(LayoutNFRecebidas(VisaoMestre(SqlNFRecebidas(k)), k, cab))},
        {"resumo emitidas", roda(LayoutResumoNotas(false, VisaoMestre(SqlResumoEmitidas(k)), cab))},
        {"resumo recebidas", roda(LayoutResumoNotas(true, VisaoMestre(SqlResumoRecebidas(k)), cab))},
    };
    for (const auto &[nome, doc] : docs) {
        ASSERT_GT(doc.PageCount(), 0) << nome;
        // Every problem that caixas::Problemas reports is joined into one string, so a failure
        // prints them all.
        EXPECT_EQ(caixas::Problemas(doc).join('\n').toStdString(), "") << nome;
    }
}

// A note of almost ten billion: every amount of every note report prints
// whole with its separators (smaller if need be) or "###", never cut and
// never written another way; the PDF reads the same.
TEST_P(LayoutsNotas, LargeAmountsPrintWholeOrMarked) {
    // A total near ten billion and an ISS near half a billion are set on note 1 of both sides and
    // on its items. That way every amount column, sum and summary sees them.
    const double total = 9876543210.99, iss = 493827160.55;
    esquema::exec(c(), "UPDATE NFEMITIDA SET NFE_VLRTOTAL = :P1, NFE_VLRSERVICO = :P2, NFE_VLRISS = :P3, "
                       "NFE_VLRISSSUBSTITUICAORF = :P4 WHERE NFE_NUMERONF = 1", {total, total, iss, iss});
    esquema::exec(c(), "UPDATE NFEMITIDAITENS SET NEI_VLRTOTAL = :P1, NEI_VLRISS = :P2 WHERE NFE_NUMERONF = 1 "
                       "AND NEI_CODSEQ = 1", {total, iss});
    esquema::exec(c(), "UPDATE NFRECEBIDA SET NFR_VLRTOTAL = :P1, NFR_VLRISS = :P2 WHERE NFR_NUMERONF = 1", {total, iss});
    esquema::exec(c(), "UPDATE NFRECEBIDAITENS SET NRI_VLRTOTAL = :P1, NRI_VLRISS = :P2 WHERE NFR_NUMERONF = 1",
                  {total, iss});
    const auto k = marco();
    const QList<QPair<const char *, TDocumentoExibicao>> docs = {
        {"emitidas", emitidas(k)},
        {"recebidas", recebidas(k)},
        {"resumo emitidas", resumo(false, k)},
        {"resumo recebidas", resumo(true, k)},
    };
    const QStringList quantias{"dbVlrNota", "dbVlrServico", "dbVlrISS", "dbVlrISSRetido", "itemISS", "itemValor",
                               "calcTotalContribuinte", "calcISSContribuinte", "calcTotalGeral", "calcISSGeral",
                               "calcValorTotal"};
    // Matches either a whole amount, optionally negative, with dot-separated thousands and two
    // decimals after a comma, or a run of '#' characters only. It is static so it is compiled
    // once.
    static const QRegularExpression inteira(QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d\\d$|^#+$"));
    QTemporaryDir dir;
    for (const auto &[nome, doc] : docs) {
        const QStringList t = doc.Textos();
        int vistos = 0;
        for (const QString &campo : quantias)
            for (const QString &v : TextosDe(doc, campo)) {
                EXPECT_TRUE(inteira.match(v).hasMatch()) << nome << " " << campo.toStdString() << ": " << v.toStdString();
                ++vistos;
            }
        // At least one amount per report must have been checked, so a renamed field cannot let the
        // test pass silently.
        EXPECT_GT(vistos, 0) << nome;
        // The note's own ISS, whole, with its separators.
        EXPECT_TRUE(t.contains("493.827.160,55")) << nome;
        EXPECT_EQ(caixas::Problemas(doc).join('\n').toStdString(), "") << nome;
        const QString pdf = dir.filePath(QString::fromLatin1(nome) + ".pdf");
        GravaPDF(doc, pdf);
        // The PDF text must carry the ISS with its separators, never with its digits run together.
        // It must also contain no digit followed by an ellipsis, which would mark a cut number.
        const QString lido = relteste::TextoPDF(pdf);
        EXPECT_TRUE(lido.contains("493.827.160,55")) << nome << lido.toStdString();
        EXPECT_FALSE(lido.contains("493827160")) << nome;
        EXPECT_FALSE(lido.contains(QRegularExpression(QStringLiteral("\\d…|\\d\\.\\.\\."))))
            << nome << lido.toStdString();
    }
    // Only the first two reports, issued and received, list the note's total under dbVlrNota.
    for (const int d : {0, 1}) {
        EXPECT_TRUE(docs[d].second.Textos().contains("9.876.543.210,99")) << docs[d].first;
        EXPECT_TRUE(TextosDe(docs[d].second, "dbVlrNota").contains("9.876.543.210,99")) << docs[d].first;
    }
}

// Runs each layout test once per engine that testdb::engines() returns.
INSTANTIATE_TEST_SUITE_P(Bancos, LayoutsNotas, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
