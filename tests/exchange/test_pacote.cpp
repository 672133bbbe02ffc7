/*
 * Tests the packet writer, which turns in-memory tables into the DATAPACKET text sent to the
 * server, and the reader, which loads such a packet back. GeraPacote builds the packet as a list
 * of lines, and textoRequisicao turns those lines into request bytes. GeraPacoteRequisicao writes
 * the same bytes directly and can reuse rows that TLinhasPacote wrote beforehand; many tests
 * demand that the two paths give equal bytes. Column lists come from the test dictionary through
 * DatasetVazio, and TMemTable::CarregaDe fills tables from a query on each database engine. The
 * reading tests go through DocumentoXml and atualizaVardoMensal20 into the tables that
 * CriaTabelasDeMemoria makes.
 */
#include "desktopbrasileiro.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/leitorpacote.h"
#include "exchange/pacote.h"
#include "exchange/regrasretorno.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/db/query.h"
#include "foundation/support/textcodec.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace testdb;

namespace {

// A fixed sending context: Mes and Ano become the header's MESNF and ANONF, and Hoje, 2024-06-03,
// gives MESENVIO 6 and ANOENVIO 2024, so the header never depends on the day the test runs.
TContextoEnvio contexto() {
    TContextoEnvio c;
    c.Mes = 5;
    c.Ano = 2024;
    c.CRCContador = "CRC123";
    c.CNPJContador = "11122233344";
    c.EmailContador = "conta@dor.br";
    c.InscricaoMunicipal = "9876";
    c.GeraGuiaComplementar = "N";
    c.Hoje = QDate(2024, 6, 3);
    c.Versao = "1.2.3.4";
    return c;
}

// Puts a CRLF after every line, the last one included, so the comparisons also check line ends as
// the request bytes carry them.
QString texto(const QStringList &l) { return l.join("\r\n") + "\r\n"; }

// The declaration header written for contexto() with issuer 12345678000195 and password pw; each
// value stands on a line of its own between its opening and closing tag.
const char *kCabecalhoDeclaracao =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<DATAPACKET Version=\"2.0\">\r\n<METADATA>\r\n <FIELDS>\r\n"
    "<TIPOREGISTRO>\r\nVARDOMENSAL20\r\n</TIPOREGISTRO>\r\n"
    "<SENHA_TRANSMISSAO>\r\npw\r\n</SENHA_TRANSMISSAO>\r\n"
    "<INSCRICAO>\r\n12345678000195\r\n</INSCRICAO>\r\n"
    "<TIPO_TRANSMISSAO>\r\nCOMPLEMENTAR\r\n</TIPO_TRANSMISSAO>\r\n"
    "<MESNF>\r\n5\r\n</MESNF>\r\n<ANONF>\r\n2024\r\n</ANONF>\r\n<MESENVIO>\r\n6\r\n</MESENVIO>\r\n"
    "<CRCCONTADOR>\r\nCRC123\r\n</CRCCONTADOR>\r\n<CNPJCGCCONTADOR>\r\n11122233344\r\n</CNPJCGCCONTADOR>\r\n"
    "<EMAILCONTADOR>\r\nconta@dor.br\r\n</EMAILCONTADOR>\r\n<CAD_INSCMUNICIPAL>\r\n9876\r\n</CAD_INSCMUNICIPAL>\r\n"
    "<CAD_CNPJCPF>\r\n12345678000195\r\n</CAD_CNPJCPF>\r\n<ANOENVIO>\r\n2024\r\n</ANOENVIO>\r\n"
    "<VERSAO>\r\n1.2.3.4\r\n</VERSAO>\r\n<GERA_GUIA_COMPLEMENTAR>\r\nN\r\n</GERA_GUIA_COMPLEMENTAR>\r\n";

} // namespace

TEST(Pacote, GoldenDeclarationWithPresentAbsentEmptyAndColumnlessDatasets) {
    DesktopBrasileiro desktop;   // the comma of numbers is the protocol's, not the desktop's
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    // One column of each kind, so the FIELDS part shows each kind's type name: only text carries a
    // WIDTH, and the memo is declared as bin.hex.
    TMemTable notas("A", {{"CAD_CNPJCPF", TipoColuna::Texto, 14},
                          {"NUM", TipoColuna::Inteiro, 0},
                          {"DT", TipoColuna::Data, 0},
                          {"VLR", TipoColuna::Numero, 0},
                          {"OBS", TipoColuna::Memo, 0}});
    int l = notas.Append();
    // Quotes and angle brackets are removed from a value, not escaped: this becomes 123.
    notas.SetValor(l, 0, "\"12<3>\"");
    notas.SetValor(l, 1, 7);
    notas.SetValor(l, 2, QDate(2024, 5, 9));
    notas.SetValor(l, 3, 1234.5);
    // & and ' stay as they are inside the attribute, and the CRLF becomes one space.
    notas.SetValor(l, 4, "Silva & Filho's\r\nlinha 2");
    // A row whose values are all null is still written, each attribute empty.
    notas.Append();   // all null
    // A table with columns but no rows is declared and gets an empty block in ROWDATA.
    TMemTable vazio("B", {{"X", TipoColuna::Inteiro, 0}});
    // A table without columns is declared as an empty element, and its row gives no ROW.
    TMemTable semColunas("C", {});
    semColunas.Append();
    TMemTable fechado("D", {{"Y", TipoColuna::Numero, 0}});
    fechado.Append();
    // A closed table keeps its FIELDS entry but gets no block in ROWDATA.
    fechado.Aberta = false;

    // The nullptr in second place drops NFEMITIDA from both parts. With the 1 passed after the
    // password the header reads COMPLEMENTAR, and with the receipt test's 0 it reads NORMAL.
    const QStringList p = GeraPacote(kTipoDeclaracao, "12345678000195", "pw", 1,
                                     {&notas, nullptr, &vazio, &semColunas, &fechado},
                                     {"NFANULADA", "NFEMITIDA", "NFRECEBIDA", "DESPESAS", "TOMADOR"}, contexto());
    const QString esperado = QString::fromUtf8(kCabecalhoDeclaracao) +
        "  <NFANULADA>\r\n"
        "  <FIELD attrname=\"CAD_CNPJCPF\" fieldtype=\"string\" WIDTH=\"14\" />\r\n"
        "  <FIELD attrname=\"NUM\" fieldtype=\"i4\"/>\r\n"
        "  <FIELD attrname=\"DT\" fieldtype=\"date\"/>\r\n"
        "  <FIELD attrname=\"VLR\" fieldtype=\"r8\"/>\r\n"
        "  <FIELD attrname=\"OBS\" fieldtype=\"bin.hex\"/>\r\n"
        "</NFANULADA>\r\n"
        "  <NFRECEBIDA>\r\n  <FIELD attrname=\"X\" fieldtype=\"i4\"/>\r\n</NFRECEBIDA>\r\n"
        "  <DESPESAS>\r\n</DESPESAS>\r\n"
        "  <TOMADOR>\r\n  <FIELD attrname=\"Y\" fieldtype=\"r8\"/>\r\n</TOMADOR>\r\n"
        " </FIELDS>\r\n  <PARAMS CHANGE_LOG=\"1 0 4\"/>\r\n</METADATA><ROWDATA>\r\n"
        "   <NFANULADA>\r\n"
        "  <ROW CAD_CNPJCPF=\"123\"\r\nNUM=\"7\"\r\nDT=\"09/05/2024\"\r\nVLR=\"1234,5\"\r\nOBS=\"Silva & Filho's linha 2\"\r\n/>\r\n"
        "  <ROW CAD_CNPJCPF=\"\"\r\nNUM=\"\"\r\nDT=\"\"\r\nVLR=\"\"\r\nOBS=\"\"\r\n/>\r\n"
        "   </NFANULADA>\r\n"
        "   <NFRECEBIDA>\r\n   </NFRECEBIDA>\r\n"
        "   <DESPESAS>\r\n   </DESPESAS>\r\n"
        "</ROWDATA>\r\n</DATAPACKET>\r\n";
    EXPECT_EQ(texto(p), esperado);
}

// The withholding receipt header leaves out the note month and year, the sending month and the
// accountant's fields. Empty values such as the password still get their own empty line.
TEST(Pacote, WithholdingReceiptHeaderIsShorter) {
    TContextoEnvio c = contexto();
    c.GeraGuiaComplementar.clear();
    const QStringList p = GeraPacote(kTipoReciboRetencao, "98765432100", "", 0, {}, {}, c);
    const QString esperado =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\">\r\n<METADATA>\r\n <FIELDS>\r\n"
        "<TIPOREGISTRO>\r\nRECIBORETENCAO\r\n</TIPOREGISTRO>\r\n"
        "<SENHA_TRANSMISSAO>\r\n\r\n</SENHA_TRANSMISSAO>\r\n"
        "<INSCRICAO>\r\n98765432100\r\n</INSCRICAO>\r\n"
        "<TIPO_TRANSMISSAO>\r\nNORMAL\r\n</TIPO_TRANSMISSAO>\r\n"
        "<CAD_CNPJCPF>\r\n98765432100\r\n</CAD_CNPJCPF>\r\n<ANOENVIO>\r\n2024\r\n</ANOENVIO>\r\n"
        "<VERSAO>\r\n1.2.3.4\r\n</VERSAO>\r\n<GERA_GUIA_COMPLEMENTAR>\r\n\r\n</GERA_GUIA_COMPLEMENTAR>\r\n"
        " </FIELDS>\r\n  <PARAMS CHANGE_LOG=\"1 0 4\"/>\r\n</METADATA><ROWDATA>\r\n</ROWDATA>\r\n</DATAPACKET>\r\n";
    EXPECT_EQ(texto(p), esperado);
}

TEST(Pacote, HeaderLineBreaksAndForeignCharactersCannotBreakTheText) {
    TContextoEnvio c = contexto();
    // Line breaks are removed from header values, so the injected tag stays inside EMAILCONTADOR
    // and adds no header line; its angle brackets are kept there.
    c.EmailContador = "conta@dor.br\r\n<SENHA_TRANSMISSAO>";
    c.InscricaoMunicipal = "98\r76\n";
    TMemTable notas("A", {{"OBS", TipoColuna::Texto, 20}});
    notas.SetValor(notas.Append(), 0, QString::fromUtf8("Ω ✓ ção"));
    const QStringList p = GeraPacote(kTipoDeclaracao, "12345678000195", QString::fromUtf8("pwΩ"), 1, {&notas},
                                     {"NFANULADA"}, c);
    // The line count equals that of a packet built from the plain context, so the removed breaks
    // added no lines.
    EXPECT_EQ(p.size(), GeraPacote(kTipoDeclaracao, "1", "pw", 1, {&notas}, {"NFANULADA"}, contexto()).size());
    const QByteArray b = textoRequisicao(p);
    EXPECT_TRUE(b.contains("<EMAILCONTADOR>\r\nconta@dor.br<SENHA_TRANSMISSAO>\r\n</EMAILCONTADOR>\r\n"));
    EXPECT_TRUE(b.contains("<CAD_INSCMUNICIPAL>\r\n9876\r\n</CAD_INSCMUNICIPAL>\r\n"));
    // Characters the request encoding cannot hold become ?: pwΩ gives pw?, while ç and ã in the
    // row become the single bytes E7 and E3.
    EXPECT_TRUE(b.contains("<SENHA_TRANSMISSAO>\r\npw?\r\n"));
    EXPECT_TRUE(b.contains("<ROW OBS=\"? ? \xE7\xE3o\"\r\n"));
    // No ASCII substitute byte stands in for a character that cannot be encoded.
    EXPECT_FALSE(b.contains('\x1A'));
}

TEST(Pacote, DictionaryColumnsGiveTheFieldLines) {
    const TMemTable nfe = DatasetVazio(dicionarioTeste(), "NFEMITIDA");
    // The test dictionary gives NFEMITIDA 20 columns, ending with USU_CODIGO.
    ASSERT_EQ(nfe.Colunas.size(), 20);
    EXPECT_EQ(nfe.Colunas.last().Nome, "USU_CODIGO");
    const TMemTable itens = DatasetVazio(dicionarioTeste(), "NFENTRADAITENS");   // table NFENTRADAITEM
    EXPECT_EQ(itens.Colunas.size(), 7);
    const QStringList p = GeraPacote(kTipoDeclaracao, "1", "", 0, {&nfe}, {"NFEMITIDA"}, contexto());
    // Dictionary text columns carry their sizes into WIDTH, 14 for the CNPJ and 3 for the series,
    // while numbers, dates and values get no width.
    EXPECT_TRUE(p.contains("  <FIELD attrname=\"CAD_CNPJCPF\" fieldtype=\"string\" WIDTH=\"14\" />"));
    EXPECT_TRUE(p.contains("  <FIELD attrname=\"NFE_NUMERONF\" fieldtype=\"i4\"/>"));
    EXPECT_TRUE(p.contains("  <FIELD attrname=\"NFE_SERIE\" fieldtype=\"string\" WIDTH=\"3\" />"));
    EXPECT_TRUE(p.contains("  <FIELD attrname=\"NFE_DTEMISSAO\" fieldtype=\"date\"/>"));
    EXPECT_TRUE(p.contains("  <FIELD attrname=\"NFE_VLRTOTAL\" fieldtype=\"r8\"/>"));
}

TEST(Pacote, NumbersAreWrittenWithACommaAndNeverInExponentForm) {
    const ColunaMemoria vlr{"VLR", TipoColuna::Numero, 0};
    struct Caso { double v; const char *texto; };
    // 0.1 + 0.2 is written 0,3, not with the binary tail of its 17-digit form, while 1e20 and
    // 1.5e-7 are written out digit by digit instead of in exponent form.
    const QList<Caso> casos = {{1234.5, "1234,5"}, {0.1 + 0.2, "0,3"}, {-2.5, "-2,5"}, {0, "0"},
                               {0.00001, "0,00001"}, {1.5e-7, "0,00000015"}, {1e20, "100000000000000000000"}};
    for (const Caso &c : casos) EXPECT_EQ(textoValorPacote(vlr, c.v), QString(c.texto)) << c.v;
}

// The request bytes are written without going through lines of text; every
// kind of value must come out as the lines would give it.
TEST(Pacote, RequestBytesMatchTheLinesForEveryKindOfValue) {
    // One column of each kind, plus a name with non-ASCII letters, which is written in the same
    // single-byte encoding as the values.
    TMemTable t("A", {{"TXT", TipoColuna::Texto, 30},
                      {"NUM", TipoColuna::Inteiro, 0},
                      {"VLR", TipoColuna::Numero, 0},
                      {"DT", TipoColuna::Data, 0},
                      {"HR", TipoColuna::Hora, 0},
                      {"DTHR", TipoColuna::DataHora, 0},
                      {"OBS", TipoColuna::Memo, 0},
                      {QString::fromUtf8("AÇÃO"), TipoColuna::Texto, 5}});
    // The second row holds lone and reversed surrogates, the smallest int, a negative zero and a
    // three-digit year; the third row is all null.
    const QList<QVariantList> linhas = {
        {QString::fromUtf8("Açaí € Ω 😀 fim"), 7, 1234.5, QDate(2024, 5, 9), QTime(8, 5, 3),
         QDateTime(QDate(2024, 5, 9), QTime(0, 0)), QString::fromUtf8("a\"b<c>d\r\ne 😀<"), "x"},
        {QStringView(u"alto \xD800 baixo \xDC00 par \xD83D<\xDE00").toString(), -2147483647 - 1, -0.0, QDate(999, 1, 2),
         QTime(23, 59, 59), QDateTime(QDate(2024, 12, 31), QTime(23, 0, 1)), "", QVariant()},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
    };
    for (const QVariantList &valores : linhas) {
        const int l = t.Append();
        for (int c = 0; c < valores.size(); ++c) t.SetValor(l, c, valores[c]);
    }
    // Values a table can hold without a conversion: a date in a text column,
    // a number in a whole-number column, an invalid date.
    int l = t.Append();
    // Assigned straight into Linhas, bypassing SetValor, so the cells keep kinds that differ from
    // their columns', an infinity and invalid date-time values included.
    t.Linhas[l] = {12345, 7.9, std::numeric_limits<double>::infinity(), QDate(), QTime(), QDateTime(),
                   QDate(2024, 1, 2), 3.5};
    // Numbers around the points where a writer may switch to an exponent or
    // round to another number of digits.
    const QList<double> numeros = {0.1 + 0.2, 100.1, 5.005, 1e-5, 1.5e-7, 0.0001, 0.00012345678901234567, 1e14,
                                   1e15, 1e16, 1e20, 123456789012345.6, 999999999999999.9, 0.99999999999999994,
                                   9.9999999999999995e-5, -1234567.891, 1.7976931348623157e308, 5e-324,
                                   0.01, -0.05, 0.125, 999999999999.99, 1e12 + 0.01, 4503599627370495.5,
                                   std::numeric_limits<double>::quiet_NaN()};
    for (double d : numeros) t.SetValor(t.Append(), 2, d);
    for (int k = 0; k < 3000; ++k) {   // cents and arbitrary fractions at many magnitudes
        // k % 23 - 8 runs the scale from 10^-8 to 10^14; for example k = 10 gives 10 * 1.01 / 100
        // * 10^2 = 10.1.
        t.SetValor(t.Append(), 2, k * 1.01 / 100.0 * std::pow(10.0, k % 23 - 8));
        t.SetValor(t.Append(), 2, -k * 0.37);
    }
    // A table with no columns but one row, and the nullptr beside it, must also come out the same
    // on both paths.
    TMemTable vazio("B", {});
    vazio.Append();
    const QList<const TMemTable *> datasets = {&t, nullptr, &vazio};
    const QStringList nomes = {QString::fromUtf8("NOTAÇÃO"), "X", "B"};
    TContextoEnvio c = contexto();
    c.EmailContador = QString::fromUtf8("conta@dor.br\r\n<ç>");
    // The path through lines and textoRequisicao is the reference that the direct writer has to
    // match byte for byte.
    const QByteArray esperado = textoRequisicao(GeraPacote(kTipoDeclaracao, "1", QString::fromUtf8("pwΩ"), 1, datasets, nomes, c));
    const QByteArray b = GeraPacoteRequisicao(kTipoDeclaracao, "1", QString::fromUtf8("pwΩ"), 1, datasets, nomes, c);
    EXPECT_EQ(b, esperado);
    // The euro sign becomes the single byte 80, while Ω and the emoji each give one ?; quotes,
    // brackets and the line break leave the memo, and a datetime at midnight is written as the
    // date alone.
    EXPECT_TRUE(b.contains("<ROW TXT=\"A\xE7\x61\xED \x80 ? ? fim\"\r\nNUM=\"7\"\r\nVLR=\"1234,5\"\r\nDT=\"09/05/2024\"\r\n"
                           "HR=\"08:05:03\"\r\nDTHR=\"09/05/2024\"\r\nOBS=\"abcd e ?\"\r\nA\xC7\xC3O=\"x\"\r\n/>\r\n"));
    // A three-digit year is padded to four digits, and a datetime with a time keeps it after the
    // date.
    EXPECT_TRUE(b.contains("DT=\"02/01/0999\"\r\nHR=\"23:59:59\"\r\nDTHR=\"31/12/2024 23:00:01\"\r\n"));
    // The line order of a packet with several tables is the same too.
    const QList<const TMemTable *> duas = {&t, &t};
    EXPECT_EQ(GeraPacoteRequisicao(kTipoReciboRetencao, "1", "", 0, duas, {"A", "B"}, c),
              textoRequisicao(GeraPacote(kTipoReciboRetencao, "1", "", 0, duas, {"A", "B"}, c)));
}

// Rows that share one string (as a month's keys do once loaded) are written
// as the reference writes them, whichever way the value goes, beside a
// column whose name is longer than what precedes a value is copied by.
TEST(Pacote, RowsSharingAStringAreWrittenAsTheReference) {
    TMemTable t("A", {{"TXT", TipoColuna::Texto, 30},
                      {"UMA_COLUNA_DE_NOME_BEM_MAIS_LONGO_QUE_OS_OUTROS", TipoColuna::Memo, 0},
                      {"NUM", TipoColuna::Inteiro, 0}});
    // The same three QString objects go into several rows, so those rows share one implicitly
    // shared string buffer.
    const QString proibido = "a\"b", simples = QString::fromUtf8("Açaí"), numero = "12";
    // Row three puts a QVariant built from the int type alone into NUM, and the check below
    // expects it as an empty NUM; the last row sets a null and an empty QString side by side.
    const QList<QVariantList> linhas = {
        {proibido, simples, numero}, {proibido, simples, numero}, {simples, proibido, QVariant(QMetaType::fromType<int>())},
        {simples, proibido, numero}, {proibido, QVariant(), numero}, {QString(), QString(""), 7}};
    for (const QVariantList &valores : linhas) t.Linhas << QVector<QVariant>(valores.cbegin(), valores.cend());
    // A text in a number column is written longer than it is.
    TMemTable numeros("B", {{"VLR", TipoColuna::Numero, 0}});
    // The text 1e300 is read as a number and written in full digits, beginning
    // 10000000000000000525 as the nearest double to 1e300 does, far longer than the five
    // characters it came from.
    const QString grande = "1e300";
    for (int l = 0; l < 200; ++l) numeros.Linhas << QVector<QVariant>{grande};
    const QList<const TMemTable *> datasets = {&t, &numeros};
    const TContextoEnvio c = contexto();
    const QByteArray b = GeraPacoteRequisicao(kTipoDeclaracao, "1", "pw", 1, datasets, {"A", "B"}, c);
    EXPECT_EQ(b, textoRequisicao(GeraPacote(kTipoDeclaracao, "1", "pw", 1, datasets, {"A", "B"}, c)));
    EXPECT_TRUE(b.contains("<ROW TXT=\"ab\"\r\nUMA_COLUNA_DE_NOME_BEM_MAIS_LONGO_QUE_OS_OUTROS=\"A\xE7\x61\xED\"\r\n"
                           "NUM=\"12\"\r\n/>\r\n  <ROW TXT=\"ab\"\r\n"));
    EXPECT_TRUE(b.contains("OUTROS=\"ab\"\r\nNUM=\"\"\r\n/>\r\n"));
    EXPECT_EQ(b.count("<ROW VLR=\"10000000000000000525"), 200);
}

// Rows written beforehand, each table on a thread of its own, give the same
// packet; a table moved since is still theirs, one changed since is written
// again as it is now, also when its row count stayed the same.
TEST(Pacote, RowsWrittenBeforehandGiveTheSameBytes) {
    DesktopBrasileiro desktop;
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    const QList<ColunaMemoria> colunas = {{"TXT", TipoColuna::Texto, 30}, {"NUM", TipoColuna::Inteiro, 0},
                                          {"VLR", TipoColuna::Numero, 0}, {"DT", TipoColuna::Data, 0},
                                          {"OBS", TipoColuna::Memo, 0}};
    TMemTable notas("A", colunas), itens("B", colunas), alterada("C", colunas), vazia("D", colunas),
        retocada("E", colunas);
    // One shared key with quotes and angle brackets goes into every row and comes out as Açaí 1.
    const QString chave = QString::fromUtf8("Açaí \"<1>\"");
    for (int k = 0; k < 3000; ++k)
        for (TMemTable *t : {&notas, &itens, &alterada, &retocada})
            t->Linhas << QVector<QVariant>{chave, k, k * 1.25 + 0.01, QDate(2024, 5, 1 + k % 28),
                                           k % 3 ? QVariant() : QVariant(QString::number(k))};
    TLinhasPacote prontas;
    // Each table's rows are written into prontas before any change below; Linhas later tells
    // whether that copy still matches the table.
    for (const TMemTable *t : {&notas, &itens, &alterada, &vazia, &retocada}) prontas.Escreve(*t);
    // Moving the table keeps the rows the copy was written from, so the moved table is still
    // found.
    const TMemTable movida = std::move(itens);
    // A changed value and a dropped row make alterada's copy stale.
    alterada.SetValor(1500, 1, 7);
    alterada.Linhas.removeLast();
    retocada.Linhas[2999][1] = 424242;   // its rows only: its columns stay the ones handed over
    EXPECT_NE(prontas.Linhas(notas), nullptr);
    EXPECT_NE(prontas.Linhas(movida), nullptr);
    EXPECT_EQ(prontas.Linhas(alterada), nullptr);
    // A table with no rows has no copy to give.
    EXPECT_EQ(prontas.Linhas(vazia), nullptr);
    EXPECT_EQ(prontas.Linhas(retocada), nullptr);
    const QList<const TMemTable *> datasets = {&notas, nullptr, &movida, &alterada, &vazia, &retocada};
    const QStringList nomes = {"A", "X", "B", "C", "D", "E"};
    const TContextoEnvio c = contexto();
    // With prontas the bytes must equal both a fresh direct write and the lines path, so stale
    // copies have to be written again from the tables as they are now.
    const QByteArray b = GeraPacoteRequisicao(kTipoDeclaracao, "1", "pw", 1, datasets, nomes, c, &prontas);
    EXPECT_EQ(b, GeraPacoteRequisicao(kTipoDeclaracao, "1", "pw", 1, datasets, nomes, c));
    EXPECT_EQ(b, textoRequisicao(GeraPacote(kTipoDeclaracao, "1", "pw", 1, datasets, nomes, c)));
    // 3000 rows each from notas, movida and retocada, plus 2999 from alterada, make 11999; vazia
    // adds none.
    EXPECT_EQ(b.count("<ROW TXT="), 4 * 3000 - 1);
    // 424242 shows that retocada was written as it is now and not from its copy.
    EXPECT_TRUE(b.contains("NUM=\"424242\""));
    EXPECT_TRUE(b.contains("<ROW TXT=\"A\xE7\x61\xED 1\"\r\nNUM=\"7\"\r\n"));
}

// Each character that would break the packet, alone in a value: a value with
// several of them hides a writer that misses one. A line break or separator
// between two words becomes a space, so the words stay apart.
TEST(Pacote, EachForbiddenCharacterAloneIsKeptOutOfAValue) {
    // The packet's own characters, and control characters no file may hold.
    const struct { const char *proibido, *txt, *obs; } casos[] = {
        {"\"", "ab", "c"}, {"<", "ab", "c"}, {">", "ab", "c"}, {"\r", "a b", " c"}, {"\n", "a b", " c"},
        {"\x01", "ab", "c"}, {"\x1F", "a b", "c"}, {"\x0B", "a b", "c"}, {"\x7F", "ab", "c"}, {"\u0085", "a b", "c"},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.proibido);
        TMemTable t("A", {{"TXT", TipoColuna::Texto, 30}, {"OBS", TipoColuna::Memo, 0}});
        const int l = t.Append();
        t.SetValor(l, 0, QString("a") + caso.proibido + "b");
        t.SetValor(l, 1, QString(caso.proibido) + "c");
        const QList<const TMemTable *> datasets = {&t};
        const TContextoEnvio c = contexto();
        const QByteArray b = GeraPacoteRequisicao(kTipoDeclaracao, "1", "pw", 1, datasets, {"A"}, c);
        EXPECT_EQ(b, textoRequisicao(GeraPacote(kTipoDeclaracao, "1", "pw", 1, datasets, {"A"}, c)));
        EXPECT_TRUE(b.contains(QByteArray("<ROW TXT=\"") + caso.txt + "\"\r\nOBS=\"" + caso.obs + "\"\r\n/>\r\n")) << b.constData();
    }
}

TEST(Pacote, EveryDatasetHasItsColumnsInTheFixedOrder) {
    // Column names per dataset in the order DatasetVazio gives them from the test dictionary;
    // CONTADOR and RECIBORETENCAO are not checked here.
    const QMap<QString, QString> esperado = {
        {"NFANULADA", "CAD_CNPJCPF USU_CODIGO NFA_SERIE NFA_NUMERONF NFA_TIPOANULACAO NFA_DTANULACAO NFA_OBSERVACAO "
                      "PTL_PROTOCOLORECEB BD_INTREF"},
        {"NFEMITIDA", "CAD_CNPJCPF NFE_SERIE NFE_NUMERONF NFE_DTEMISSAO FPS_CODIGO PDT_CNPJCPF NFE_VLRBASECALCISS "
                      "NFE_VLRISS NFE_VLRBASEISSSUBSTRF NFE_VLRISSSUBSTITUICAORF NFE_VLRSERVICO NFE_VLRPRODUTO "
                      "NFE_VLRTOTAL NFE_COMPLEMENTAR PTL_PROTOCOLORECEB BD_INTREF NFE_CODIBGE NFE_QAMANO NFE_QAMMES "
                      "USU_CODIGO"},
        {"NFRECEBIDA", "CAD_CNPJCPF NFR_SERIE NFR_NUMERONF NFR_DTEMISSAO FPS_CODIGO PDT_CNPJCPF NFR_VLRISS "
                       "NFR_VLRBASESBTISSRF NFR_VLRISSSUBSTITUICAORF NFR_VLRBASECALCISS NFR_VLRSERVICO NFR_VLRPRODUTO "
                       "NFR_VLRTOTAL NFR_COMPLEMENTAR PTL_PROTOCOLORECEB BD_INTREF NFR_CODIBGE USU_CODIGO"},
        {"DESPESAS", "CAD_CNPJCPF USU_CODIGO DCT_ANO DCT_MES DCT_VLRAGUA DCT_VLRENERGELETRICA DCT_VLRTELEFONIA "
                     "DCT_VLRSERVCONTABEIS DCT_VLRALUGUEL DCT_VLRMATCONSUMO DCT_VLRMANUTEQUIP DCT_VLRCOMBUSTIVEIS "
                     "DCT_QTFUNCIONARIOS DCT_VLRSALARIOSFUNC DCT_VLRENCARGOSSOCIAIS DCT_VLRRETIRADASOCIOS "
                     "DCT_VLRINVESTIMENTOS DCT_VLRPUBLICIDADE DCT_VLRIMPOSTOS DCT_VLROUTRASDESPESAS PTL_PROTOCOLORECEB"},
        {"TOMADOR", "CAD_CNPJCPF CAD_TIPOCADASTRO CAD_INSCMUNICIPAL CAD_RAZSOCIAL CAD_NOMEFANTASIA CAD_LOGRADOURO "
                    "CAD_NUMERO CAD_COMPLEMENTO CAD_BAIRRO CAD_CODIBGE CAD_CIDADE CAD_CEP CAD_UF CAD_FONE CAD_FAX "
                    "CAD_EMAIL CAD_HOMEPAGE"},
        {"MOVPLANOCTABC", "CAD_CNPJCPF PBC_CONTA MBC_ANO MBC_MES MBC_VLRRECEITA MBC_ALIQISS MBC_VLRISS PTL_PROTOCOLORECEB"},
        {"DECLARACAOMOV", "CAD_CNPJCPF DCM_ANO DCM_MES DCM_SEMMOVPRESTADOS DCM_SEMMOVTOMADOS PTL_PROTOCOLORECEB"},
        {"NFEMITIDAITENS", "CAD_CNPJCPF NFE_SERIE NFE_NUMERONF NEI_CODSERVICO NEI_CODSEQ NEI_DESCSERVICO NEI_ALIQISS "
                           "NEI_VLRISS NEI_VLRTOTAL ATV_CODIGO CST_CODIGO"},
        {"NFRECEBIDAITENS", "CAD_CNPJCPF NFR_SERIE NFR_NUMERONF NRI_CODSERVICO NRI_CODSEQ PDT_CNPJCPF NRI_DESCSERVICO "
                            "NRI_ALIQISS NRI_VLRISS NRI_VLRTOTAL CST_CODIGO ATV_CODIGO"},
        {"NFENTRADA", "CAD_CNPJCPF NEO_SERIE NEO_NUMERO NEO_DTEMISSAO FPS_CODIGO NEO_CODCONTABIL NEO_VLRESTIMADO"},
        {"NFENTRADAITENS", "CAD_CNPJCPF NEO_SERIE NEO_NUMERO NOI_CODSEQ NOI_DESCBENSOBJETOS NOI_DESCSERVICOS "
                           "NOI_VLRESTIMADO"},
        {"DECLARACAOANUAL", "CAD_CNPJCPF DEA_ANO DEA_VLRRECEITA DEA_VLRDESPESA DEA_FUNCATIVOSINI DEA_FUNCATIVOSFIM "
                            "DEA_VLRATIVO DEA_VLRPASSIVO DEA_VLRPATRIMONIOLIQ DEA_VLRCAPITALSOCIAL PTL_PROTOCOLORECEB"},
    };
    QStringList elementos;
    // The 14 packet elements come in this fixed order.
    for (const DatasetPacote &d : DatasetsDeclaracao()) elementos << d.Elemento;
    EXPECT_EQ(elementos, QStringList({"NFANULADA", "NFEMITIDA", "NFRECEBIDA", "DESPESAS", "TOMADOR", "CONTADOR",
                                      "MOVPLANOCTABC", "DECLARACAOMOV", "RECIBORETENCAO", "NFEMITIDAITENS",
                                      "NFRECEBIDAITENS", "NFENTRADA", "NFENTRADAITENS", "DECLARACAOANUAL"}));
    for (auto it = esperado.cbegin(); it != esperado.cend(); ++it) {
        QStringList nomes;
        for (const ColunaMemoria &c : DatasetVazio(dicionarioTeste(), it.key()).Colunas) nomes << c.Nome;
        EXPECT_EQ(nomes.join(' '), it.value()) << it.key().toStdString();
    }
}

namespace {

// A declaration of every dataset as the dictionary gives it, one row in some.
struct Declaracao {
    QList<TMemTable> tabelas;
    QStringList nomes;
    Declaracao() {
        for (const DatasetPacote &d : DatasetsDeclaracao()) {
            // An element with no table of its own gets a table without columns under the element's
            // name.
            tabelas << (d.Tabela.isEmpty() ? TMemTable(d.Elemento, {}) : DatasetVazio(dicionarioTeste(), d.Elemento));
            nomes << d.Elemento;
        }
    }
    // Finds a table by its element name through the parallel nomes list.
    TMemTable &t(const QString &nome) { return tabelas[nomes.indexOf(nome)]; }
    void set(const QString &tab, int l, const QString &col, const QVariant &v) {
        TMemTable &m = t(tab);
        m.SetValor(l, m.IndiceColuna(col), v);
    }
    QList<const TMemTable *> lista() const {
        QList<const TMemTable *> out;
        // RECIBORETENCAO goes in as nullptr, so it takes no part in the packet.
        for (const TMemTable &m : tabelas) out << (m.Nome == "RECIBORETENCAO" ? nullptr : &m);
        return out;
    }
};

// Hands the reader the 14 tables from CriaTabelasDeMemoria by position, with index 5 replaced by
// nullptr unless semContador is false.
QList<TMemTable *> tabelasLeitor(TTabelasMemoria &m, bool semContador = true) {
    QList<TMemTable *> out;
    for (int i = 0; i < 14; ++i) out << ((semContador && i == 5) ? nullptr : m[i].get());
    return out;
}

// Reads this month's error log, LOGERRO plus yyyyMM, under the application base path. When the
// file exists it also checks that neither group nor others may read it; an absent or unreadable
// log gives an empty string.
QString logDoMes() {
    QFile f(QDir(AppPaths::base()).filePath("LOG/LOGERROS" + QDate::currentDate().toString("yyyyMM") + ".TXT"));
    if (f.exists()) {
        EXPECT_EQ(f.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions())
            << "the log is the owner's alone";
    }
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(Pacote, ReadingAPacketBack) {
    TempHome home;
    Declaracao d;
    int l = d.t("NFEMITIDA").Append();
    for (const auto &[c, v] : QList<QPair<QString, QVariant>>{
             {"CAD_CNPJCPF", "12345678000195"}, {"NFE_SERIE", "A1"}, {"NFE_NUMERONF", 15},
             {"NFE_DTEMISSAO", QDate(2024, 5, 2)}, {"FPS_CODIGO", 3}, {"PDT_CNPJCPF", "98765432100"},
             {"NFE_VLRBASECALCISS", 1000.0}, {"NFE_VLRISS", 50.25}, {"NFE_VLRBASEISSSUBSTRF", 0.0},
             {"NFE_VLRISSSUBSTITUICAORF", 0.0}, {"NFE_VLRSERVICO", 1000.0}, {"NFE_VLRPRODUTO", 0.0},
             {"NFE_VLRTOTAL", 1234.56}, {"NFE_COMPLEMENTAR", "N"}, {"PTL_PROTOCOLORECEB", ""}, {"BD_INTREF", 1},
             {"NFE_CODIBGE", 3550308}, {"NFE_QAMANO", 2024}, {"NFE_QAMMES", 5}, {"USU_CODIGO", 1}})
        d.set("NFEMITIDA", l, c, v);
    l = d.t("NFEMITIDA").Append();   // second note without its IBGE code
    d.set("NFEMITIDA", l, "CAD_CNPJCPF", "12345678000195");
    d.set("NFEMITIDA", l, "NFE_SERIE", "B");
    d.set("NFEMITIDA", l, "NFE_NUMERONF", 16);
    l = d.t("TOMADOR").Append();
    d.set("TOMADOR", l, "CAD_CNPJCPF", "98765432100");
    d.set("TOMADOR", l, "CAD_RAZSOCIAL", QString(90, 'R'));   // the reader's column is 70
    d.set("TOMADOR", l, "CAD_EMAIL", "a&b@c.br");
    d.set("TOMADOR", l, "CAD_CODIBGE", 3550308);
    l = d.t("DECLARACAOANUAL").Append();
    d.set("DECLARACAOANUAL", l, "CAD_CNPJCPF", "12345678000195");
    d.set("DECLARACAOANUAL", l, "DEA_ANO", 2023);

    // Built from every dataset in the fixed order, so the reader meets each element, the empty
    // ones included.
    QStringList pacote = GeraPacote(kTipoDeclaracao, "12345678000195", "", 0, d.lista(), d.nomes, contexto());
    // A ROW under an element the reader does not know is ignored.
    pacote.insert(pacote.indexOf("</ROWDATA>"), "<OUTRA><ROW CAD_CNPJCPF=\"1\"/></OUTRA>");
    DocumentoXml doc;
    // The request bytes are split back into lines and loaded into the document, and Ativa parses
    // them.
    CarregaXMLcomSStringList(doc, retorno::linhasDe(textoRequisicao(pacote)));
    doc.Ativa();
    TTabelasMemoria m = CriaTabelasDeMemoria();
    // Fills the reader tables from the parsed root for issuer 12345678000195.
    atualizaVardoMensal20(doc.Raiz(), tabelasLeitor(m), "12345678000195", "0");

    const TMemTable &nfe = *m[0];
    ASSERT_EQ(nfe.QtLinhas(), 2);
    // The reader adds columns of its own: CDT_NUMERO takes the issuer's CNPJ, and CDT_TIPOCADASTRO
    // is 0 for notes, 2 for the annual declaration and empty for the taker.
    EXPECT_EQ(nfe.Texto(0, "CDT_NUMERO"), "12345678000195");
    EXPECT_EQ(nfe.Valor(0, "CDT_TIPOCADASTRO").toInt(), 0);
    EXPECT_EQ(nfe.Texto(0, "NFE_NUMERONF"), "15");
    EXPECT_EQ(nfe.Valor(0, "NFE_DTEMISSAO").toDate(), QDate(2024, 5, 2));
    EXPECT_DOUBLE_EQ(nfe.Valor(0, "NFE_VLRTOTAL").toDouble(), 1234.56);
    EXPECT_EQ(nfe.Valor(0, "NFE_CODIBGE").toInt(), 3550308);
    EXPECT_EQ(nfe.Valor(0, "NFE_QAMMES").toInt(), 5);
    // The row with empty values keeps what came before the first bad one.
    EXPECT_EQ(nfe.Texto(1, "NFE_SERIE"), "B");
    EXPECT_FALSE(nfe.Valor(1, "NFE_DTEMISSAO").isValid());
    // The row that stopped at a bad value is logged, with the element name at the end of its log
    // line.
    EXPECT_TRUE(logDoMes().contains("at_zenvo_20: ")) << logDoMes().toStdString();
    EXPECT_TRUE(logDoMes().contains(" NFEMITIDA\r\n"));

    const TMemTable &tom = *m[4];
    ASSERT_EQ(tom.QtLinhas(), 1);
    EXPECT_EQ(tom.Texto(0, "CAD_CNPJCPF"), "98765432100");
    EXPECT_EQ(tom.Texto(0, "CAD_RAZSOCIAL"), QString(70, 'R'));
    EXPECT_EQ(tom.Texto(0, "CAD_EMAIL"), "aEb@c.br");   // what the server's files rely on
    EXPECT_FALSE(tom.Valor(0, "CDT_TIPOCADASTRO").isValid());
    const TMemTable &anual = *m[13];
    ASSERT_EQ(anual.QtLinhas(), 1);
    EXPECT_EQ(anual.Valor(0, "CDT_TIPOCADASTRO").toInt(), 2);
    EXPECT_EQ(anual.Valor(0, "DEA_ANO").toInt(), 2023);
    // Table 5, handed over as nullptr, and table 1 receive no rows.
    EXPECT_EQ(m[5]->QtLinhas(), 0);
    EXPECT_EQ(m[1]->QtLinhas(), 0);
}

TEST(Pacote, IllFormedTextGivesAClearError) {
    DocumentoXml doc;
    // An unescaped < inside an attribute makes parsing fail, and the message names the line where
    // it sits.
    CarregaXMLcomSStringList(doc, {"<A>", "<ROW X=\"1<2\"/>", "</A>"});
    try {
        doc.Ativa();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith("XML inválido na linha 2")) << e.Message().toStdString();
    }
    DocumentoXml cortado;
    // A cut document whose elements are never closed is refused as well.
    CarregaXMLcomSStringList(cortado, {"\u00EF\u00BB\u00BF<A>", "<B>"});
    EXPECT_THROW(cortado.Ativa(), Exception);
    // Nesting without end is refused before it can exhaust the stack.
    DocumentoXml fundo;
    // 100000 nested openings; the depth limit of 256 stops parsing long before that.
    fundo.Texto = QString("<A>").repeated(100000);
    try {
        fundo.Ativa();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains("aninhados em mais de 256")) << e.Message().toStdString();
    }
    DocumentoXml fone;
    CarregaXMLcomSStringList(fone, {"<A><ROW CAD_FONE=\"<11>2222\" CAD_EMAIL=\"x\"/></A>"});
    // For this line with CAD_FONE, loading removes every angle bracket, the tags' included, and
    // ends the line with a bare LF.
    EXPECT_EQ(fone.Texto, "AROW CAD_FONE=\"112222\" CAD_EMAIL=\"x\"//A\n");
}

class PacoteBanco : public ::testing::TestWithParam<Engine> {};

// Values come to the packet converted to the dictionary's kinds, so the
// bytes do not depend on the driver.
TEST_P(PacoteBanco, SameBytesOnEveryEngine) {
    // Kept across the engine instances, so a later engine can compare its bytes with an earlier
    // one's.
    static QMap<Engine, QByteArray> porMotor;
    Fresh db(GetParam());
    criaTabelasTeste(db.conn(), {"NFEMITIDA"});
    TQuery q(&db.conn());
    q.SetText("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, FPS_CODIGO, PDT_CNPJCPF, "
              "NFE_VLRBASECALCISS, NFE_VLRISS, NFE_VLRBASEISSSUBSTRF, NFE_VLRISSSUBSTITUICAORF, NFE_VLRSERVICO, "
              "NFE_VLRPRODUTO, NFE_VLRTOTAL, NFE_COMPLEMENTAR, BD_INTREF, USU_CODIGO) VALUES "
              "('12345678000195', 'A', 1, :D, 0, '98765432100', 100.1, 5.005, 0, 0, 100.1, 0, 100.1, 'N', 1, 1)");
    q.ParamByName("D", QDate(2024, 5, 31));
    q.ExecSQL();
    TMemTable nfe = DatasetVazio(dicionarioTeste(), "NFEMITIDA");
    q.SetText("SELECT * FROM NFEMITIDA");
    q.Open();
    // CarregaDe converts each value to the dictionary column's kind, so 100.1 and 5.005 come out
    // as 100,1 and 5,005 whatever type the driver returned.
    nfe.CarregaDe(q);
    const QByteArray b = textoRequisicao(GeraPacote(kTipoDeclaracao, "12345678000195", "", 0, {&nfe}, {"NFEMITIDA"}, contexto()));
    EXPECT_TRUE(b.contains("  <ROW CAD_CNPJCPF=\"12345678000195\"\r\nNFE_SERIE=\"A\"\r\nNFE_NUMERONF=\"1\"\r\n"
                           "NFE_DTEMISSAO=\"31/05/2024\"\r\nFPS_CODIGO=\"0\"\r\nPDT_CNPJCPF=\"98765432100\"\r\n"
                           "NFE_VLRBASECALCISS=\"100,1\"\r\nNFE_VLRISS=\"5,005\"\r\n"))
        << b.toStdString();
    // Columns left out of the insert are null and are written as empty attributes.
    EXPECT_TRUE(b.contains("PTL_PROTOCOLORECEB=\"\"\r\nBD_INTREF=\"1\"\r\nNFE_CODIBGE=\"\"\r\n"));
    porMotor[GetParam()] = b;
    // Once two or more engines have run, the first and last by key order must agree; a single
    // engine has nothing to compare with.
    if (porMotor.size() > 1) { EXPECT_EQ(porMotor.first(), porMotor.last()); }
}

// A month's rows repeat their keys and codes, and leave columns null: loaded
// and written, they give what the reference writer gives, row by row.
TEST_P(PacoteBanco, RepeatedTextsAndNullsAreLoadedAndWrittenAsTheReference) {
    Fresh db(GetParam());
    criaTabelasTeste(db.conn(), {"NFEMITIDAITENS"});
    TQuery q(&db.conn());
    q.SetText("INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ, "
              "NEI_DESCSERVICO, NEI_ALIQISS, NEI_VLRISS, NEI_VLRTOTAL, ATV_CODIGO) "
              "VALUES ('12345678000195', 'A', 1, '1.01', :S, :D, 5, 0.05, 1.005, :A)");
    // Rows 1 to 3 repeat the description, rows 1, 2 and 4 repeat the activity code, and row 3
    // leaves it null.
    const QList<QVariantList> linhas = {{1, "Obra \"<a>\"", "6201-5"}, {2, "Obra \"<a>\"", "6201-5"},
                                        {3, "Obra \"<a>\"", QVariant()}, {4, "Suporte", "6201-5"}};
    for (const QVariantList &l : linhas) {
        q.ParamByName("S", l[0]);
        q.ParamByName("D", l[1]);
        q.ParamByName("A", l[2]);
        q.ExecSQL();
    }
    TMemTable t = DatasetVazio(dicionarioTeste(), "NFEMITIDAITENS");
    QStringList colunas;
    for (const ColunaMemoria &c : t.Colunas) colunas << c.Nome;
    // Selects the dictionary's columns by name in its order, sorted by sequence, so row l lines up
    // with linhas[l].
    q.SetText("SELECT " + colunas.join(", ") + " FROM NFEMITIDAITENS ORDER BY NEI_CODSEQ");
    q.Open();
    t.CarregaDe(q);
    ASSERT_EQ(t.QtLinhas(), 4);
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(t.Texto(l, "CAD_CNPJCPF"), "12345678000195") << l;
        EXPECT_EQ(t.Texto(l, "NEI_DESCSERVICO"), linhas[l][1].toString()) << l;
        EXPECT_EQ(t.Valor(l, "ATV_CODIGO"), linhas[l][2]) << l;
    }
    const QByteArray b = GeraPacoteRequisicao(kTipoDeclaracao, "1", "pw", 0, {&t}, {"NFEMITIDAITENS"}, contexto());
    EXPECT_EQ(b, textoRequisicao(GeraPacote(kTipoDeclaracao, "1", "pw", 0, {&t}, {"NFEMITIDAITENS"}, contexto())));
    // Quotes and brackets are dropped from each repeated description, so Obra "<a>" comes out as
    // Obra a three times.
    EXPECT_EQ(b.count("NEI_DESCSERVICO=\"Obra a\"\r\n"), 3);
    EXPECT_EQ(b.count("ATV_CODIGO=\"6201-5\"\r\n"), 3);
    // 1.005 comes out as 1,005 in all four rows.
    EXPECT_EQ(b.count("NEI_VLRTOTAL=\"1,005\"\r\n"), 4);
}

TEST_P(PacoteBanco, LoadingGivesTheColumnKindsAndKeepsTheRowsReadBeforeABadValue) {
    Fresh db(GetParam());
    criaTabelasTeste(db.conn(), {"NFEMITIDA"});
    TQuery q(&db.conn());
    q.SetText("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, NFE_VLRTOTAL, BD_INTREF, "
              "USU_CODIGO) VALUES ('12345678000195', :S, :N, '2024-05-31', 100.1, 1, 1)");
    for (const auto &[serie, numero] : QList<QPair<QString, int>>{{"12", 15}, {"ABC", 16}}) {
        q.ParamByName("S", serie);
        q.ParamByName("N", numero);
        q.ExecSQL();
    }
    // A one-character text, a number read as text, the same database column as datetime and as
    // date under a lowercase name, and a column the query lacks.
    TMemTable t("T", {{"NFE_SERIE", TipoColuna::Texto, 1},
                      {"NFE_NUMERONF", TipoColuna::Texto, 0},
                      {"NFE_DTEMISSAO", TipoColuna::DataHora, 0},
                      {"nfe_dtemissao", TipoColuna::Data, 0},
                      {"NFE_VLRTOTAL", TipoColuna::Numero, 0},
                      {"BD_INTREF", TipoColuna::Inteiro, 0},
                      {"NFE_CODIBGE", TipoColuna::Inteiro, 0},
                      {"AUSENTE", TipoColuna::Texto, 5}});
    q.SetText("SELECT * FROM NFEMITIDA ORDER BY NFE_NUMERONF");
    q.Open();
    t.CarregaDe(q);
    ASSERT_EQ(t.QtLinhas(), 2);
    const QVector<QVariant> &l = t.Linhas[0];
    EXPECT_EQ(l[0], QVariant(QString("1")));   // cut to the column's size
    EXPECT_EQ(l[1], QVariant(QString("15")));
    EXPECT_EQ(l[2], QVariant(QDateTime(QDate(2024, 5, 31), QTime(0, 0))));
    // The lowercase name is still filled from NFE_DTEMISSAO.
    EXPECT_EQ(l[3], QVariant(QDate(2024, 5, 31)));
    EXPECT_DOUBLE_EQ(l[4].toDouble(), 100.1);
    EXPECT_EQ(l[5], QVariant(1));
    // Equal values are not enough: the kind must be the column's, whatever the driver gives.
    const QList<int> tipos = {QMetaType::QString, QMetaType::QString, QMetaType::QDateTime, QMetaType::QDate,
                              QMetaType::Double, QMetaType::Int};
    for (int c = 0; c < tipos.size(); ++c) EXPECT_EQ(l[c].typeId(), tipos[c]) << c;
    EXPECT_FALSE(l[6].isValid());   // null in the database
    EXPECT_FALSE(l[7].isValid());   // not in the query

    // An integer column fed the series: 12 converts, ABC does not.
    TMemTable inteiros("T", {{"NFE_SERIE", TipoColuna::Inteiro, 0}});
    // Closing and reopening runs the query again from its first row.
    q.Close();
    q.Open();
    try {
        inteiros.CarregaDe(q);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8("'ABC' não é um valor válido para o campo NFE_SERIE"));
    }
    ASSERT_GE(inteiros.QtLinhas(), 1);
    // Rows converted before the failure stay in the table.
    EXPECT_EQ(inteiros.Linhas[0][0], QVariant(12));
    // The bad value's cell holds nothing rather than a value of another kind.
    for (int l = 1; l < inteiros.QtLinhas(); ++l) EXPECT_FALSE(inteiros.Linhas[l][0].isValid()) << l;
}

// Runs the suite once per engine, each instance named after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, PacoteBanco, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
