/*
 * Tests the fixed-width RPS record builders and the TExportaRPS export. RegistrosRPS::Tipo1, Tipo2
 * and Cancelada turn a TLinhaRPS or a cancellation triple into strings of 1369, 1239 and 39
 * characters, which are checked field by field at 1-based positions. TExportaRPS::GravaLinhas
 * writes such strings to a file, each followed by CR LF. The parameterized fixture gives each
 * database engine a fresh database, pins the clock through Agora and the target path through
 * EscolheArquivo, then runs Exporta over the Inicio..Fim window and checks the files and the
 * scripted prompt's messages.
 */
#include "desktopbrasileiro.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/exportarps.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

// One row that hits truncation, accents, lower case, stray punctuation and half-cent rounding at
// once; the expected strings in the tests below are traced from these values.
TLinhaRPS linhaExemplo() {
    TLinhaRPS l;
    l.CstCodigo = "1";
    l.AtvCodigo = "1.05";
    l.Serie = "a";
    l.NumeroNF = 1234567890123;   // longer than its field: keeps the rightmost digits
    l.DtEmissao = QDate(2024, 3, 7);
    l.EmissorInscMunicipal = "IM-77";
    l.EmissorCnpjCpf = "11222333000181";
    l.TomadorInscMunicipal = "";
    l.TomadorRazaoSocial = QString::fromUtf8("  Açúcar & Cia? Ltda ");
    l.TomadorCnpjCpf = "52998224725";
    l.Logradouro = QString::fromUtf8("Praça São João");
    l.Numero = "12";
    l.Complemento = QString::fromUtf8("straße");
    l.Cidade = QString::fromUtf8("Maceió");
    l.Bairro = QString(70, 'b');   // longer than its field: keeps the first characters
    l.CodIbge = "2704302";
    l.Uf = "al";
    l.Cep = "57000000";
    l.Email = "x@y.br";
    l.Fone = "8233334444";
    l.NfeCodIbge = "2704302";
    l.DescServico = QString::fromUtf8("Manutenção");
    // Written with four implied decimals, 5 becomes 50000 at position 1144, while VlrServico
    // 1234.5 uses two and becomes 123450.
    l.AliqIss = 5;
    l.VlrIss = 61.725;          // 6172.5 cents: half away from zero
    l.VlrServico = 1234.5;
    l.VlrBaseCalcIss = -0.005;  // negative half rounds away from zero too
    l.VlrIssSubstituicaoRF = 0;
    return l;
}

// pos is 1-based as in the layout, so lookups use mid(pos - 1, largura).
struct Campo { int pos, largura; const char *esperado; };
// Builds the expected text of a zero-filled numeric span of width n.
QString z(int n) { return QString(n, '0'); }

} // namespace

TEST(RegistrosRPS, Type1FieldsByPosition) {
    DesktopBrasileiro desktop;   // numbers in files must not follow it
    // Fails rather than passes quietly when the pt_BR locale cannot be set, since the point is to
    // prove the output ignores it.
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    const QString r = RegistrosRPS::Tipo1(linhaExemplo());
    ASSERT_EQ(r.size(), 1369);
    // "  Açúcar & Cia? Ltda " shows leading spaces dropped, accents stripped, case raised and '?'
    // made a space; "straße" becomes "STRA E ", since ß gives one space, not SS; position 327 is
    // "2" after a 14-digit issuer CNPJ and 472 is "1" after the 11-digit taker CPF.
    const QList<Campo> campos = {
        {1, 1, "1"}, {2, 3, "1  "}, {5, 5, "1.05 "}, {10, 1, "2"}, {11, 1, "0"}, {12, 12, "234567890123"},
        {24, 5, "A    "}, {29, 5, "1    "}, {34, 8, "20240307"}, {297, 1, "1"}, {298, 15, "IM-77          "},
        {313, 14, "11222333000181"}, {327, 1, "2"}, {328, 15, "               "},
        {343, 24, "ACUCAR & CIA  LTDA      "}, {458, 14, "52998224725   "}, {472, 1, "1"},
        {473, 16, "PRACA SAO JOAO  "}, {598, 10, "12        "}, {608, 7, "STRA E "}, {668, 8, "MACEIO  "},
        {778, 7, "2704302"}, {785, 2, "AL"}, {787, 10, "57000000  "}, {797, 7, "X@Y.BR "},
        {877, 20, "8233334444          "}, {1142, 2, "00"}, {1144, 15, "000000000050000"},
        {1174, 15, "000000000006173"}, {1219, 15, "000000000123450"}, {1234, 15, "000000000123450"},
        {1264, 1, "N"}, {1265, 15, "000000000000000"}, {1355, 15, "000000000000000"},
    };
    for (const Campo &c : campos)
        EXPECT_EQ(r.mid(c.pos - 1, c.largura).toStdString(), c.esperado) << "position " << c.pos;
    // Positions 42 to 296 hold no data and must stay blank.
    EXPECT_EQ(r.mid(41, 255), QString(255, ' '));
    // The 70-character Bairro keeps only its first 60 letters, upper-cased.
    EXPECT_EQ(r.mid(718 - 1, 60), QString(60, 'B'));
    EXPECT_EQ(r.mid(896, 245), QString(245, ' '));
    EXPECT_EQ(r.mid(1158, 15), z(15));
    EXPECT_EQ(r.mid(1188, 30), z(30));
    EXPECT_EQ(r.mid(1248, 15), z(15));

    // With ClientesDiversos set, the taker name becomes "CLIENTES DIVERSOS", and an 11-digit
    // issuer turns position 327 into "1".
    TLinhaRPS diversos = linhaExemplo();
    diversos.ClientesDiversos = true;
    diversos.EmissorCnpjCpf = "52998224725";
    const QString d = RegistrosRPS::Tipo1(diversos);
    EXPECT_EQ(d.mid(342, 18), "CLIENTES DIVERSOS ");
    EXPECT_EQ(d.mid(326, 1), "1");
}

TEST(RegistrosRPS, Type2AndCancelledFieldsByPosition) {
    const QString r = RegistrosRPS::Tipo2(linhaExemplo());
    ASSERT_EQ(r.size(), 1239);
    // The negative base of -0.005 rounds to -1 cent and is right-aligned, so the minus sign sits
    // among the leading zeros as "0000000000000-1".
    const QList<Campo> campos = {
        {1, 1, "2"}, {2, 15, "000000000123450"}, {107, 5, "1.05 "}, {112, 15, "0000000000000-1"},
        {127, 15, "000000000050000"}, {142, 15, "000000000006173"}, {157, 15, "000000000123450"},
        {172, 15, "000000000000000"}, {187, 1, "N"}, {188, 15, "000000000000000"}, {233, 12, "MANUTENCAO  "},
        {1233, 7, "2704302"},
    };
    for (const Campo &c : campos)
        EXPECT_EQ(r.mid(c.pos - 1, c.largura).toStdString(), c.esperado) << "position " << c.pos;
    EXPECT_EQ(r.mid(16, 90), z(90));
    EXPECT_EQ(r.mid(202, 30), z(30));

    // Worked example: "1", the 14-digit CNPJ, series "A" padded to 5, number 98 zero-filled to 15,
    // then a fixed "0001" tail: 1 + 14 + 5 + 15 + 4 = 39.
    const QString c = RegistrosRPS::Cancelada({"11222333000181", "a", 98});
    EXPECT_EQ(c, "111222333000181A    0000000000000980001");
    EXPECT_EQ(c.size(), 39);
}

TEST(RegistrosRPS, EmptyRowKeepsEveryLength) {
    const TLinhaRPS vazia;
    EXPECT_EQ(RegistrosRPS::Tipo1(vazia).size(), 1369);
    EXPECT_EQ(RegistrosRPS::Tipo2(vazia).size(), 1239);
    // An invalid default date leaves the eight date positions 34 to 41 blank instead of writing
    // digits.
    EXPECT_EQ(RegistrosRPS::Tipo1(vazia).mid(33, 8), QString(8, ' '));
    // Letters whose upper case is longer (ß -> SS, ŉ -> ʼN) still take one place each.
    TLinhaRPS l;
    // 200 ß would upper-case to 400 characters; the fixed length proves truncation counts source
    // characters.
    l.TomadorRazaoSocial = QString(200, QChar(0xDF));
    l.DescServico = QString(1200, QChar(0x149));
    EXPECT_EQ(RegistrosRPS::Tipo1(l).size(), 1369);
    EXPECT_EQ(RegistrosRPS::Tipo2(l).size(), 1239);
}

// A control character or a line break in a value would break the
// fixed-width records: the layout's own rule (Formatar) makes each a space,
// so the file keeps two lines per item, each of its length.
TEST(RegistrosRPS, ControlCharactersAndLineBreaksNeverReachTheFile) {
    TLinhaRPS l = linhaExemplo();
    l.TomadorRazaoSocial = QString::fromUtf8("Açúcar\x01 & Cia\r\nLtda");
    l.DescServico = QString::fromUtf8("Conserto\x1B do motor\r\nsegunda linha\tfim\x7F");
    const QString t1 = RegistrosRPS::Tipo1(l), t2 = RegistrosRPS::Tipo2(l);
    EXPECT_EQ(t1.size(), 1369);
    EXPECT_EQ(t2.size(), 1239);
    // Worked example: \x01 becomes one space and \r\n two, giving "ACUCAR  & CIA  LTDA" padded to
    // 24.
    EXPECT_EQ(t1.mid(343 - 1, 24), QStringLiteral("ACUCAR  & CIA  LTDA     "));
    QTemporaryDir dir;
    const QString f = dir.filePath("rps.txt");
    TExportaRPS::GravaLinhas(f, {t1, t2});
    QFile a(f);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QByteArray b = a.readAll();
    // Each record is followed by CR LF, hence 4 extra bytes, and the only two '\n' are those
    // terminators.
    EXPECT_EQ(b.size(), 1369 + 1239 + 4);
    EXPECT_EQ(b.count('\n'), 2);
    EXPECT_FALSE(std::any_of(b.cbegin(), b.cend(), [](char c) { return uchar(c) < 0x20 && c != '\r' && c != '\n'; }));
}

// Each test runs once per engine returned by engines(), on its own fresh database.
class ExportaRPSTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasTeste(db->conn(), {"PARAMETROS", "CADASTRO", "NFEMITIDA", "NFEMITIDAITENS", "NFANULADA"});
        // PRT_CLIENTESDIVERSO names the generic taker 99999999999, so note 2 is exported as
        // "CLIENTES DIVERSOS".
        exec("INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 1, '99999999999')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_INSCMUNICIPAL) "
             "VALUES ('11222333000181', 'EMC', 'EMISSOR A', 'IMA')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('52998224725', 'EIM', 'JOSÉ')");
        exec("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('99999999999', 'EIM', 'GEN')");
        // Note 3 of issuer 1 falls outside March and must not appear; issuer 2 reuses series A and
        // number 1 to show notes are keyed by issuer too.
        nota("11222333000181", "A", 1, "2024-03-05", "52998224725", 100);
        nota("11222333000181", "A", 2, "2024-03-06", "99999999999", 50);
        nota("44555666000199", "A", 1, "2024-03-05", "52998224725", 70);
        nota("11222333000181", "A", 3, "2024-04-01", "52998224725", 10);   // outside the period
        item("11222333000181", "A", 1, 1, "Conserto");
        item("11222333000181", "A", 1, 2, "Peças");
        exec("INSERT INTO NFANULADA (CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF, NFA_DTANULACAO) "
             "VALUES ('11222333000181', 'B', 4, '2024-03-10')");
        exec("INSERT INTO NFANULADA (CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF, NFA_DTANULACAO) "
             "VALUES ('44555666000199', 'B', 5, '2024-03-10')");
        p = scriptedPrompt();
        ex = std::make_unique<TExportaRPS>(&db->conn());
        ex->Inicio = QDate(2024, 3, 1);
        ex->Fim = QDate(2024, 3, 31);
        // A fixed clock makes the timestamp 20240402090807 in both suggested file names
        // predictable.
        ex->Agora = [] { return QDateTime(QDate(2024, 4, 2), QTime(9, 8, 7)); };
        // Records the suggested name and places the file in the temporary directory; a test that
        // returns an empty path makes Exporta stop without writing.
        ex->EscolheArquivo = [this](const QString &, const QString &sugestao) {
            sugerido = sugestao;
            return dir.filePath(sugestao);
        };
    }
    void exec(const QString &sql) { execSql(db->conn(), sql); }
    void nota(const QString &emi, const QString &s, int n, const QString &data, const QString &tom, double vlr) {
        exec(QString("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, PDT_CNPJCPF, "
                     "NFE_VLRSERVICO, NFE_VLRISS) VALUES ('%1', '%2', %3, '%4', '%5', %6, 0)")
                 .arg(emi, s).arg(n).arg(data, tom).arg(vlr));
    }
    void item(const QString &emi, const QString &s, int n, int seq, const QString &desc) {
        exec(QString("INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ, "
                     "NEI_DESCSERVICO, NEI_ALIQISS, ATV_CODIGO, CST_CODIGO) VALUES ('%1', '%2', %3, 'S', %4, '%5', 2, '107', 1)")
                 .arg(emi, s).arg(n).arg(seq).arg(desc));
    }
    // Returns an empty array when the file cannot be opened, so a missing file fails the
    // comparison instead of throwing.
    QByteArray le(const QString &f) {
        QFile a(f);
        return a.open(QIODevice::ReadOnly) ? a.readAll() : QByteArray();
    }
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TExportaRPS> ex;
    QTemporaryDir dir;
    QString sugerido;
};

TEST_P(ExportaRPSTest, WritesTwoRecordsPerNoteItemInWindows1252) {
    ex->ExportarCanceladas = true;
    ASSERT_TRUE(ex->Exporta());
    EXPECT_EQ(sugerido, "RPS_V008_20240402090807.txt");
    // Splitting on '\n' leaves a final empty element after the last CR LF, hence 9 parts for 8
    // records.
    const QList<QByteArray> linhas = le(ex->ArquivoRPS).split('\n');
    // Issuer 1's note 1 with two items, its note 2 without items, issuer 2's note: 4 rows, 8 records.
    ASSERT_EQ(linhas.size(), 9);
    EXPECT_TRUE(linhas.last().isEmpty());
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(linhas[i].endsWith('\r'));
        // Even-indexed records are Tipo1 (1369) and odd ones Tipo2 (1239), so each row yields a
        // Tipo1 followed by its Tipo2.
        EXPECT_EQ(linhas[i].size() - 1, i % 2 ? 1239 : 1369) << i;
    }
    // Record 3 is the Tipo2 of note 1's second item, whose "Peças" is written as "PECAS".
    EXPECT_EQ(linhas[3].mid(232, 5), "PECAS");
    EXPECT_EQ(linhas[4].mid(342, 17), "CLIENTES DIVERSOS");
    EXPECT_EQ(linhas[6].mid(312, 14), "44555666000199");
    EXPECT_EQ(p->last(), "Arquivo exportado com sucesso\r\n" + QDir::toNativeSeparators(ex->ArquivoRPS));
    EXPECT_EQ(QFileInfo(ex->ArquivoCanceladas).fileName(), "CNFSE_V001_20240402090807.txt");
    EXPECT_EQ(le(ex->ArquivoCanceladas),
              "111222333000181B    0000000000000040001\r\n144555666000199B    0000000000000050001\r\n");
}

TEST_P(ExportaRPSTest, IssuerFilterIsBoundAndEmptyPeriodOrCancelledDialogWriteNothing) {
    ex->CnpjCpf = "44555666000199";
    ex->ExportarCanceladas = true;
    // The CNPJ filter limits both the RPS file and the cancellation file to issuer 2's records.
    ASSERT_TRUE(ex->Exporta());
    EXPECT_EQ(le(ex->ArquivoRPS).count('\n'), 2);
    EXPECT_EQ(le(ex->ArquivoCanceladas), "144555666000199B    0000000000000050001\r\n");

    // A value that would change the statement if it were spliced matches nothing.
    ex->CnpjCpf = "x' OR '1'='1";
    EXPECT_FALSE(ex->Exporta());
    EXPECT_EQ(p->last(), "Nenhuma emissão de NF não localizada nesse período");

    ex->CnpjCpf.clear();
    // An empty path from the dialog cancels silently: Exporta returns false, shows no message and
    // creates no file.
    ex->EscolheArquivo = [](const QString &, const QString &) { return QString(); };
    const int antes = int(QDir(dir.path()).entryList(QDir::Files).size());
    p->clear();
    EXPECT_FALSE(ex->Exporta());
    EXPECT_TRUE(p->shown.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), antes);

    // An unwritable target is a clear error, and the old file stays whole.
    const QString alvo = dir.filePath("velho.txt");
    TExportaRPS::GravaLinhas(alvo, {"antigo"});
    ex->EscolheArquivo = [&](const QString &, const QString &) { return dir.filePath("nao/existe/x.txt"); };
    try {
        ex->Exporta();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith("Não foi possível gravar o arquivo ")) << e.Message().toStdString();
    }
    EXPECT_EQ(le(alvo), "antigo\r\n");
}

// Names each instance after its engine so failures show which database ran.
INSTANTIATE_TEST_SUITE_P(Engines, ExportaRPSTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
