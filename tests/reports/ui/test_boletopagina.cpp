/*
 * Checks the rendered bank slip against outside tools. zbarimg must read the drawn bar code back
 * as the row's digits. pdftotext must find the formatted typeable line, amount, documents, date
 * and phone in the written PDF, and a path that cannot be written must fail with a message. slip()
 * gives one fixed row, and roda runs a tool and returns its standard output.
 */
#include "reports/boleto.h"
#include "reports/ui/boletopagina.h"
#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// CNPJ, CPF and phone are given as bare digits, so the PDF check proves the page itself formats
// them (for example 11222333000181 as 11.222.333/0001-81).
TLinhaRel slip() {
    return {{"MRC_BOLETOLINHADIG", "00190500954014481606906809350314337370000000100"},
            {"MRC_BOLETOCODBARRAS", "00193373700000001000500940144816060680935031"},
            {"MRC_VLRPARCELA", 1234.5}, {"MRC_MESDIVIDA", 3}, {"MRC_DTVENCIMENTO", QDate(2026, 4, 10)},
            {"MRC_NOSSONUMERO", "12345"}, {"EMP_RAZAOSOC", "PREFEITURA DE TESTE"}, {"EMP_FONE", "4133334444"},
            {"NOME", "ACME SERVICOS"}, {"CNPJ", "11222333000181"}, {"CTB_CPFSOCIORESP", "52998224725"}};
}

QString roda(const QString &programa, const QStringList &args) {
    QProcess p;
    p.start(programa, args);
    // A tool that never ends, or cannot start, gives "<sem resposta>", so the comparison fails
    // instead of hanging the test.
    if (!p.waitForFinished(60000)) return QStringLiteral("<sem resposta>");
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

// An outside reader decodes the printed bars back to the row's digits.
TEST(BoletoPagina, BarCodeDecodesToTheSlipDigits) {
    QTemporaryDir dir;
    const QString png = dir.filePath("boleto.png");
    ASSERT_TRUE(BoletoPagina::Imagem(slip(), 300).save(png));
    // --raw prints only the decoded data, and -Si25.enable turns on interleaved 2 of 5 decoding.
    const QString lido = roda("zbarimg", {"--quiet", "--raw", "-Si25.enable", png}).trimmed();
    EXPECT_EQ(lido, "00193373700000001000500940144816060680935031");
}

TEST(BoletoPagina, PdfCarriesTheTypeableLineAndFields) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("boleto.pdf");
    QString erro;
    ASSERT_TRUE(BoletoPagina::GravaPdf(pdf, slip(), &erro)) << erro.toStdString();
    // The reader turns runs of blanks into one.
    const QString t = roda("pdftotext", {"-layout", pdf, "-"}).simplified();
    for (const char *esperado : {"00190.50095  40144.816069  06809.350314  3  37370000000100", "1.234,50",
                                 "AUTENTICAÇÃO MECÂNICA/ FICHA DE COMPENSAÇÃO", "11.222.333/0001-81",
                                 "529.982.247-25", "10/04/2026", "(41) 3333-4444", "QUALQUER BANCO ATÉ O VENCIMENTO"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(esperado).simplified())) << esperado << "\n" << t.toStdString();
    // A folder that can not be written gives the reason, not a crash.
    EXPECT_FALSE(BoletoPagina::GravaPdf(dir.filePath("nao/existe.pdf"), slip(), &erro));
    // The failure is reported through erro, whose text starts with the fixed message.
    EXPECT_TRUE(erro.startsWith("Não foi possível gravar o arquivo")) << erro.toStdString();
}
