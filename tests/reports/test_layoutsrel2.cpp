/*
 * Tests that the LayoutsRel2 builders lay out receipts, collective receipts, statements, expense
 * lists, register lists and a payment slip as expected. Each database test seeds rows with the
 * dadosrel helpers, insere and exec, reads them back with the Recibos, Extrato or RelCadastros
 * readers, builds a TRelatorio, runs it with ExecutaRelatorio and checks the run's texts with
 * emOrdem. Layout itself is checked by item areas on the first page, by an empty caixas::Problemas
 * list, by text read back from a written PDF and by a bar code decoded with
 * relteste::LeCodigoBarras. The slip test at the end uses a hand-built row and no fixture.
 */
#include "caixastexto.h"
#include "dadosrel.h"
#include "relatorioteste.h"
#include "reports/layoutsrel2.h"
#include "reports/relcadastros.h"
#include "reports/motor/dispositivos.h"
#include <QImage>
#include <QRegularExpression>
#include <QPainter>
#include <QTemporaryDir>

using namespace bancorel;

namespace {
// Shared header for every layout; the receipt test expects its first and third strings printed,
// and the long-name test copies it and overrides titulo and empresa.
const TCabecalhoRel CAB{"Titulo da janela", "Vardo-Mensal Versão: 1", "PREFEITURA DE TESTE"};

// Runs the report with the test options and returns its texts in document order, one entry per
// printed item.
QStringList textos(TRelatorio r) { return ExecutaRelatorio(r, relteste::Opcoes()).Textos(); }

// Every expected text, in this order, somewhere in the run.
void emOrdem(const QStringList &t, const QStringList &esperados) {
    // Search start: each match moves it one past the found index, so each expected text must come
    // later than the previous one. Example: with t = {A, B, A} and esperados {A, A}, the first A
    // is found at 0, the second search starts at 1 and finds 2.
    qsizetype de = 0;
    for (const QString &e : esperados) {
        // indexOf matches whole entries exactly, so trailing spaces in an expected text (as in
        // "Valor das receitas  ") must be printed too, and a repeated value such as "3,00" needs
        // one distinct occurrence per mention.
        const qsizetype i = t.indexOf(e, de);
        // A failing ASSERT inside this helper returns from emOrdem only; the calling test goes on.
        // The message lists the whole run joined by " | " to show what printed instead.
        ASSERT_GE(i, 0) << "faltou ou fora de ordem: " << e.toStdString() << "\n" << t.join(" | ").toStdString();
        de = i + 1;
    }
}
} // namespace

// Empty subclass of BancoRel, giving these parameterised tests their own suite name.
class LayoutsRel2_ : public BancoRel {};

TEST_P(LayoutsRel2_, ReceiptPrintsHeadingsValuesAndTotals) {
    dadosrel::mesDeMarco(c());
    dadosrel::contador(c(), "12345678909", "JOAO CONTADOR");
    const QStringList t = textos(LayoutsRel2::Recibo(Recibos::LeRecibo({CONTRIB, 2026, 3, "P-MAR"}), CAB));
    // Stored digits print masked: the accountant's 12345678909 shows as 123.456.789-09.
    emOrdem(t, {"Titulo da janela", "PREFEITURA DE TESTE", Recibos::TituloRecibo, "Mês de Referência:",
                "Março de 2026", "IDENTIFICAÇÃO DO DECLARANTE", "11.222.333/0001-81", "ACME SERVICOS", "80010-000",
                "IDENTIFICAÇÃO DO RESPONSÁVEL PELAS INFORMAÇÕES", "123.456.789-09", "JOAO CONTADOR", "80020-000",
                "SERVIÇOS PRESTADOS NO MÊS", "Quantidade de NFs declaradas", "2", "Valor total das NFs declaradas",
                "300,00", "Valor total do ISS declarado", "6,50", "VALOR DOS ISS POR SITUAÇÃO TRIBUTÁRIA", "CST 10",
                "1,00", "CST 11", "2,50", "CST 12", "4,00", "CST 15", "0,00", "SERVIÇOS TOMADOS NO MÊS",
                "Valor total do ISS declarado", "3,00", "CST 21", "3,00", "CST 23", "1,50",
                "ISS devido por substituição tributária a recolher", "3,00",
                "INFORMAÇÕES ECONÔMICAS ( REFERENTES AO ANO ANTERIOR - 2025 )", "Nº func. no início do ano", "3",
                "Valor das receitas  ", "12.345,67", "Declaração recebida via internet", "em 03/04/2026, às 14:30:00",
                "Número do Recibo:", "P-MAR",
                "QUANTIDADE DE NOTAS FISCAIS CANCELADAS/EXTRAVIADAS INFORMADAS NA DECLARAÇÃO:", "2"});
    // A month with notes prints neither empty-section text.
    EXPECT_FALSE(t.contains(Recibos::SemEmitidos));
    EXPECT_FALSE(t.contains(Recibos::SemInformacoes));
}

TEST_P(LayoutsRel2_, ReceiptOfAMonthWithoutNotesPrintsItsTexts) {
    dadosrel::mesDeMarco(c());
    // With the annual declaration gone, the economic section prints Recibos::SemInformacoes
    // instead of its table.
    exec(c(), "DELETE FROM DECLARACAOANUAL");
    dadosrel::semMovimento(c(), CONTRIB, 2026, 2, "S", "N");
    const QStringList t = textos(LayoutsRel2::Recibo(Recibos::LeRecibo({CONTRIB, 2026, 2, "P-FEV"}), CAB));
    emOrdem(t, {"Fevereiro de 2026", "SERVIÇOS PRESTADOS NO MÊS", Recibos::SemPrestados, "SERVIÇOS TOMADOS NO MÊS",
                Recibos::SemRecebidos, "INFORMAÇÕES ECONÔMICAS ( REFERENTES AO ANO ANTERIOR - 2025 )",
                Recibos::SemInformacoes, "P-FEV"});
    // These absences show the empty-section texts replace the tables rather than sitting beside
    // them.
    EXPECT_FALSE(t.contains("Quantidade de NFs declaradas"));
    EXPECT_FALSE(t.contains("CST 10"));
    EXPECT_FALSE(t.contains("Nº func. no início do ano"));
}

TEST_P(LayoutsRel2_, CollectiveReceiptListsDeliveriesAndNoMovement) {
    dadosrel::mesDeMarco(c());
    dadosrel::contador(c(), "12345678909", "JOAO CONTADOR");
    // A second taxpayer with protocol P-GAMA and a no-movement record for March, so it should
    // appear both among the delivered declarations, with 0,00 values, and in the no-movement
    // section.
    dadosrel::contribuinte(c(), "33444555000112", "GAMA LTDA");
    dadosrel::protocolo(c(), "33444555000112", "P-GAMA", 2026, 3, "OFICIAL", QVariant());
    dadosrel::semMovimento(c(), "33444555000112", 2026, 3, "S", "N", "P-GAMA");
    Recibos::TDadosColetivo d;
    // LeColetivo takes month before year, unlike the key passed to LeRecibo.
    ASSERT_TRUE(Recibos::LeColetivo(3, 2026, d));
    const QStringList t = textos(LayoutsRel2::Coletivo(d, CAB));
    emOrdem(t, {Recibos::TituloColetivo, "Março de 2026", "IDENTIFICAÇÃO DO RESPONSÁVEL PELAS INFORMAÇÕES",
                "123.456.789-09", "JOAO CONTADOR", "DECLARAÇÕES TRANSMITIDAS PELO RESPONSÁVEL ACIMA", "ISS Próprio a",
                "Pagar", "11.222.333/0001-81", "ACME SERVICOS", "6,50", "3,00", "03/04/2026", "P-MAR",
                "33.444.555/0001-12", "GAMA LTDA", "0,00", "0,00", "P-GAMA",
                "DECLARAÇÕES SEM MOVIMENTO FEITAS PELO RESPONSÁVEL ACIMA", "33.444.555/0001-12", "GAMA LTDA",
                "CONTRIBUINTE DECLAROU NÃO TER PRESTADO SERVIÇOS NO MÊS"});
}

TEST_P(LayoutsRel2_, StatementPrintsNotesItemsAndTotalsOncePerAccountant) {
    dadosrel::mesDeMarco(c());
    dadosrel::contador(c(), "12345678909", "JOAO");
    // A second accountant, code 2, so the statement is expected to repeat its whole body once per
    // accountant.
    insere(c(), "CONTADOR", {{"CTD_CODIGO", 2}, {"CTD_NOME", "MARIA"}});
    Extrato::TDados d;
    ASSERT_TRUE(Extrato::Le({CONTRIB, 3, 2026}, d));
    const QStringList t = textos(LayoutsRel2::Extrato(d, CAB));
    // Texts of one statement body in print order; the expectation below uses it once after each
    // accountant's name.
    const QStringList umExtrato = {
        "SERVIÇOS PRESTADOS NO MÊS", "Nº Nota", "1", "A",
        "05/03/2026", "4106902", "100,00", "529.982.247-25", "1 - SERVICO 1", "1.05", "10", "50,00", "5,00 %",
        "1,00", "2 - SERVICO 2", "2,50", "VALORES TOTAIS POR SITUAÇÃO TRIBUTÁRIA", "10 - Isento", "11 - Tributado",
        "12 - Fora", "150,00", "4,00", "Valor Total dos Serviços Prestados", "300,00",
        "Valor Total das Notas Fiscais Emitidas", "300,00", "Valor do ISS próprio a recolher", "6,50",
        "SERVIÇOS TOMADOS NO MÊS", "CPF/CNPJ Prestador", "7", "Valor do ISS retido a recolher:", "3,00",
        "NOTAS FISCAIS CANCELADAS/EXTRAVIADAS", "8", "20/03/2026", "CANCELADA",
        "INFORMAÇÕES ECONÔMICAS ( REFERENTES AO ANO ANTERIOR - 2025 )", "12.345,67"};
    const QStringList inicio = {"IDENTIFICAÇÃO DO DECLARANTE", "11.222.333/0001-81",
                                "IDENTIFICAÇÃO DO RESPONSÁVEL PELAS INFORMAÇÕES"};
    // The title block prints once; only the declarant block, the accountant's name and the body
    // repeat.
    emOrdem(t, QStringList{"PREFEITURA DE TESTE", Extrato::Titulo, "Março de 2026"} + inicio + QStringList{"JOAO"} +
                   umExtrato + inicio + QStringList{"MARIA"} + umExtrato);

    // The note's total and the taker's number beside it do not run together.
    TRelatorio r = LayoutsRel2::Extrato(d, CAB);
    const TDocumentoExibicao doc = ExecutaRelatorio(r, relteste::Opcoes());
    ASSERT_FALSE(doc.Paginas.isEmpty());
    const QVector<TItemExibicao> &itens = doc.Paginas.first().Itens;
    // The taker's document number, which sits on the same row as the note's total.
    const auto numero = std::find_if(itens.begin(), itens.end(), [](const TItemExibicao &i) { return i.Texto == "529.982.247-25"; });
    ASSERT_NE(numero, itens.end());
    const TItemExibicao *total = nullptr;
    // Picks the rightmost "100,00" whose top is within 0.5 of the number's and whose right edge is
    // no more than 1 past the number's left edge, so only a total on the same row and to the left
    // of the number counts.
    for (const TItemExibicao &i : itens)
        if (i.Texto == "100,00" && qAbs(i.Area.top() - numero->Area.top()) < 0.5 && i.Area.right() <= numero->Area.left() + 1 &&
            (!total || i.Area.right() > total->Area.right()))
            total = &i;
    ASSERT_TRUE(total);
    // Requires a gap of at least 4 units: a total ending at 300 with the number starting at 305
    // passes, at 302 it fails.
    EXPECT_GE(numero->Area.left() - total->Area.right(), 4.0);
}

TEST_P(LayoutsRel2_, StatementOfAnEmptyMonthSaysSoInEachSection) {
    dadosrel::mesDeMarco(c());
    Extrato::TDados d;
    // Le still succeeds for a month with no data; each section then prints its own empty text.
    ASSERT_TRUE(Extrato::Le({CONTRIB, 1, 2026}, d));
    const QStringList t = textos(LayoutsRel2::Extrato(d, CAB));
    emOrdem(t, {"Janeiro de 2026", "ACME SERVICOS", "SERVIÇOS PRESTADOS NO MÊS", Recibos::SemEmitidos,
                "SERVIÇOS TOMADOS NO MÊS", Recibos::SemRecebidos, "NOTAS FISCAIS CANCELADAS/EXTRAVIADAS",
                Extrato::SemCancelados, "Nº func. no início do ano"});
    // The totals block is left out when nothing was issued.
    EXPECT_FALSE(t.contains("Valor Total dos Serviços Prestados"));
}

TEST_P(LayoutsRel2_, ExpensesGroupByTaxpayerAndMonthWithTotals) {
    dadosrel::contribuinte(c(), CONTRIB, "ACME");
    dadosrel::contribuinte(c(), TOMADOR, "FULANO");
    insere(c(), "DESPESAS", {{"CAD_CNPJCPF", CONTRIB}, {"DCT_ANO", 2026}, {"DCT_MES", 3}, {"DCT_VLRAGUA", 10.0},
                             {"DCT_VLRALUGUEL", 500.0}, {"DCT_QTFUNCIONARIOS", 3.0}, {"PTL_PROTOCOLORECEB", "P-MAR"}});
    insere(c(), "DESPESAS", {{"CAD_CNPJCPF", TOMADOR}, {"DCT_ANO", 2026}, {"DCT_MES", 2}, {"DCT_VLRIMPOSTOS", 7.5}});
    // The filter's first field is empty and both rows, months 2 and 3 of 2026, are expected back.
    const auto linhas = LeLinhas(RelCadastros::ConsultaDespesas({"", 1, 2026, 3, 2026}));
    const QStringList t = textos(LayoutsRel2::Despesas(linhas, CAB));
    // The label follows the number's length: the 14-digit CNPJ prints under "CNPJ", TOMADOR's 11
    // digits under "CPF" as 529.982.247-25. Total Despesas sums water and rent, 10,00 + 500,00 =
    // 510,00, and leaves out the employee count 3,00.
    emOrdem(t, {"CNPJ", "11.222.333/0001-81", "ACME", "Mês/Ano:", "03/2026", "Protocolo de Recebimento", "P-MAR",
                "Água", "10,00", "Quantidade de Funcionários", "3,00", "Aluguel", "500,00", "Total Despesas", "510,00",
                "CPF", "529.982.247-25", "FULANO", "02/2026", "Impostos", "7,50", "Total Despesas", "7,50"});
}

TEST_P(LayoutsRel2_, RegisterListsPrintTheirBlocks) {
    dadosrel::contribuinte(c(), CONTRIB, "ACME");
    // A register of type EFM with a nine-digit number; the expectations below show it as
    // 12-345-6789 in the taker/provider list and as 123.456.789 in the register list.
    insere(c(), "CADASTRO", {{"CAD_CNPJCPF", "123456789"}, {"CAD_TIPOCADASTRO", "EFM"}, {"CAD_RAZSOCIAL", "EXTERIOR CO"},
                             {"CAD_INSCMUNICIPAL", "1"}, {"CAD_FONE", "11987654321"}, {"CAD_FAX", "4133334444"}});
    // Phones print as the register windows show them, a mobile's nine digits whole.
    exec(c(), "UPDATE CADASTRO SET CAD_FONE = '1132105500', CAD_FAX = '11987654321' WHERE CAD_CNPJCPF = '" + CONTRIB + "'");
    insere(c(), "EMPRESA", {{"EMP_CODIGO", 1}, {"EMP_RAZAOSOC", "PREFEITURA X"}});
    insere(c(), "CNAE", {{"CNE_CODIGO", "6201"}, {"CNE_DESCRICAO", "SOFTWARE"}});
    insere(c(), "CADATIVIDADE", {{"CAD_CNPJCPF", CONTRIB}, {"CNE_CODIGO", "6201"}, {"CNE_PRINCIPAL", "S"}});

    // Ten digits print as (11) 3210-5500 and eleven as (11) 98765-4321.
    emOrdem(textos(LayoutsRel2::Contribuinte(LeLinhas(RelCadastros::ConsultaContribuinte("")), CAB)),
            {"CNPJ:", "Razão Social:", "11.222.333/0001-81", "ACME", "CEP", "80010-000", "Fone:", "Fax:",
             "(11) 3210-5500", "(11) 98765-4321", "CNAE:", "6201 - SOFTWARE"});
    emOrdem(textos(LayoutsRel2::TomadorPrestador(LeLinhas(RelCadastros::ConsultaTomadorPrestador("")), CAB)),
            {"DUNS NUMBER:", "EXTERIOR CO", "12-345-6789", "Fone:", "Fax:", "(11) 98765-4321", "(41) 3333-4444", "CNPJ:",
             "ACME", "11.222.333/0001-81", "Fone:", "Fax:", "(11) 3210-5500", "(11) 98765-4321"});
    // The third argument is printed as the listed type; CONTRIB appears with type EMC.
    emOrdem(textos(LayoutsRel2::Relacao(LeLinhas(RelCadastros::ConsultaRelacao({})), "TODOS", CAB)),
            {"PREFEITURA X", "RELAÇÃO DE CADASTROS", "Tipo de Cadastros Listados:", "TODOS", "EFM", "123.456.789",
             "EXTERIOR CO", "EMC", "11.222.333/0001-81", "ACME"});
}

// The receipt goes to PDF and reads back as it was laid out.
TEST_P(LayoutsRel2_, ReceiptPdfReadsBack) {
    dadosrel::mesDeMarco(c());
    TRelatorio r = LayoutsRel2::Recibo(Recibos::LeRecibo({CONTRIB, 2026, 3, "P-MAR"}), CAB);
    const TDocumentoExibicao doc = ExecutaRelatorio(r, relteste::Opcoes());
    // The whole March receipt fits on one page.
    EXPECT_EQ(doc.PageCount(), 1);
    QTemporaryDir dir;
    GravaPDF(doc, dir.filePath("recibo.pdf"));
    const QString t = relteste::TextoPDF(dir.filePath("recibo.pdf"));
    for (const char *e : {"RECIBO DE ENTREGA DA DECLARAÇÃO MENSAL E ANUAL DE SERVIÇOS - ZENVO", "Março de 2026",
                          "ISS devido por substituição tributária a recolher", "P-MAR"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(e))) << e << "\n" << t.toStdString();
}

// Every fixed report of these layouts with 100-character names, addresses
// and cities: each text stays in its own column, none over another or off
// the page.
TEST_P(LayoutsRel2_, HundredCharacterNamesStayInTheirColumns) {
    // The 28-character phrase repeated four times gives 112 characters, cut to exactly 100.
    const QString longo = QString("NOME MUITO LONGO DE EMPRESA ").repeated(4).left(100);
    ASSERT_EQ(longo.size(), 100);
    dadosrel::mesDeMarco(c());
    // Each column as long as it may be.
    exec(c(), QString("UPDATE CADASTRO SET CAD_RAZSOCIAL = '%1', CAD_NOMEFANTASIA = '%1', CAD_LOGRADOURO = '%1', "
                      "CAD_CIDADE = '%1', CAD_EMAIL = '%1', CAD_BAIRRO = '%2', CAD_COMPLEMENTO = '%3'")
                  .arg(longo, longo.left(70), longo.left(50)));
    // City hall, accountant and CNAE fields are filled to 70, 60, 40 or 100 characters as well.
    exec(c(), QString("UPDATE EMPRESA SET EMP_RAZAOSOC = '%1'").arg(longo.left(70)));
    dadosrel::contador(c(), "12345678909", longo.left(60));
    exec(c(), QString("UPDATE CONTADOR SET CTD_LOGRADOURO = '%1', CTD_BAIRRO = '%2', CTD_CIDADE = '%2'")
                  .arg(longo.left(60), longo.left(40)));
    // A second taxpayer with the 100-character name, so the collective receipt and the lists carry
    // two long rows.
    dadosrel::contribuinte(c(), "33444555000112", longo);
    dadosrel::protocolo(c(), "33444555000112", "P-GAMA", 2026, 3, "OFICIAL", QVariant());
    dadosrel::semMovimento(c(), "33444555000112", 2026, 3, "S", "N", "P-GAMA");
    insere(c(), "DESPESAS", {{"CAD_CNPJCPF", CONTRIB}, {"DCT_ANO", 2026}, {"DCT_MES", 3}, {"DCT_VLRAGUA", 10.0}});
    insere(c(), "CNAE", {{"CNE_CODIGO", "6201"}, {"CNE_DESCRICAO", longo}});
    insere(c(), "CADATIVIDADE", {{"CAD_CNPJCPF", CONTRIB}, {"CNE_CODIGO", "6201"}, {"CNE_PRINCIPAL", "S"}});
    Recibos::TDadosColetivo coletivo;
    ASSERT_TRUE(Recibos::LeColetivo(3, 2026, coletivo));
    Extrato::TDados extrato;
    ASSERT_TRUE(Extrato::Le({CONTRIB, 3, 2026}, extrato));
    // The header's title and city hall name are long too, testing the heading band as well as the
    // body.
    TCabecalhoRel cab = CAB;
    cab.titulo = longo;
    cab.empresa = longo;
    // Seven layouts, each labelled so a failure names its report.
    const QList<QPair<const char *, TRelatorio>> relatorios = {
        {"coletivo", LayoutsRel2::Coletivo(coletivo, cab)},
        {"extrato", LayoutsRel2::Extrato(extrato, cab)},
        {"recibo", LayoutsRel2::Recibo(Recibos::LeRecibo({CONTRIB, 2026, 3, "P-MAR"}), cab)},
        {"despesas", LayoutsRel2::Despesas(LeLinhas(RelCadastros::ConsultaDespesas({"", 1, 2026, 3, 2026})), cab)},
        {"contribuinte", LayoutsRel2::Contribuinte(LeLinhas(RelCadastros::ConsultaContribuinte("")), cab)},
        {"tomador", LayoutsRel2::TomadorPrestador(LeLinhas(RelCadastros::ConsultaTomadorPrestador("")), cab)},
        {"relacao", LayoutsRel2::Relacao(LeLinhas(RelCadastros::ConsultaRelacao({})), longo, cab)},
    };
    for (auto [nome, r] : relatorios) {
        const TDocumentoExibicao doc = ExecutaRelatorio(r, relteste::Opcoes());
        ASSERT_GT(doc.PageCount(), 0) << nome;
        // Joining with newlines makes a failure list every problem found, not just the first.
        EXPECT_EQ(caixas::Problemas(doc).join('\n').toStdString(), "") << nome;
        // The names are still there, cut where their column ends.
        EXPECT_TRUE(doc.Textos().filter(QRegularExpression("^NOME MUITO LONGO.*…$")).size() > 0) << nome;
    }
}

// Instantiates the parameterised suite above.
BANCOREL_INSTANCIA(LayoutsRel2_);

// The slip's bar code, drawn as every device draws it, decodes back to the
// row's digits with an outside reader; the typeable line prints in groups.
TEST(BoletoLayout, BarCodeDecodesAndTypeableLinePrints) {
    // Hand-built slip row; no database is needed, so this is a plain TEST.
    const TLinhaRel b = {{"MRC_BOLETOLINHADIG", "00190500954014481606906809350314337370000000100"},
                         {"MRC_BOLETOCODBARRAS", "00193373700000001000500940144816060680935031"},
                         {"MRC_VLRPARCELA", 1234.5}, {"MRC_MESDIVIDA", 3}, {"MRC_DTVENCIMENTO", QDate(2026, 4, 10)},
                         {"EMP_RAZAOSOC", "PREFEITURA DE TESTE"}, {"EMP_FONE", "4133334444"}, {"NOME", "ACME"},
                         {"CNPJ", "11222333000181"}, {"CTB_CPFSOCIORESP", "52998224725"}};
    TRelatorio r = LayoutsRel2::Boleto(b);
    const TDocumentoExibicao doc = ExecutaRelatorio(r, relteste::Opcoes());
    ASSERT_EQ(doc.PageCount(), 1);
    const QStringList t = doc.Textos();
    // The city hall's 4133334444 must print masked and exactly once.
    EXPECT_TRUE(t.filter("FONE: (41) 3333-4444").size() == 1) << t.join(" | ").toStdString();
    // The month 3 prints as "03" and 1234.5 as "1.234,50". The 47-digit typeable line prints in
    // groups of 10, 11, 11, 1 and 14 digits, the first three split by a dot after their fifth
    // digit and all separated by two spaces.
    emOrdem(t, {"PREFEITURA DE TESTE", "QUALQUER BANCO ATÉ O VENCIMENTO",
                "10/04/2026", "03", "1.234,50", "AUTENTICAÇÃO MECÂNICA/ FICHA DE COMPENSAÇÃO",
                "00190.50095  40144.816069  06809.350314  3  37370000000100"});

    // The drawn bars must decode to exactly the row's 44-digit MRC_BOLETOCODBARRAS.
    EXPECT_EQ(relteste::LeCodigoBarras(doc), "00193373700000001000500940144816060680935031");

    // Long names of the city hall and the taxpayer stay in their boxes.
    TLinhaRel longo = b;
    // 70 and 100 characters, the same lengths as the long-name test above, checked against the
    // slip's boxes.
    longo["EMP_RAZAOSOC"] = QString("PREFEITURA MUNICIPAL DE UM NOME LONGO ").repeated(2).left(70);
    longo["NOME"] = QString("NOME MUITO LONGO DE EMPRESA ").repeated(4).left(100);
    TRelatorio rl = LayoutsRel2::Boleto(longo);
    EXPECT_EQ(caixas::Problemas(ExecutaRelatorio(rl, relteste::Opcoes())).join('\n').toStdString(), "");
}
