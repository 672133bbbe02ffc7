/*
 * Tests the RPS batch writer. The static LoteRPS helpers turn batch numbers, dates, money and text
 * into the lines of the file. TGeracaoLoteRPS selects an issuer's waiting notes from the database,
 * writes them to one XML file in Pasta and stamps each written note with the batch number. The
 * fixture builds a fresh database per engine, with notes that each fall into one selection case.
 * It fixes the clock through Agora and captures prompts through a scripted prompt, so file names,
 * batch numbers and messages are the same on every run.
 */
#include "desktopbrasileiro.h"
#include "tabelasteste.h"
#include "testdb.h"
#include "exchange/loterps.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "leitoresexternos.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

// The issuer whose notes are batched; OUTRO owns a note with the same series and number, so the
// selection has to filter by issuer as well.
const QString EMISSOR = QStringLiteral("11222333000181");
const QString OUTRO = QStringLiteral("44555666000199");

// Reads a whole file and gives an empty array when it cannot be opened, so a missing golden file
// fails the comparison instead of stopping the test.
QByteArray le(const QString &f) {
    QFile a(f);
    return a.open(QIODevice::ReadOnly) ? a.readAll() : QByteArray();
}
// Golden files sit under the exchange test directory that the VARDO_TESTS_DIR macro gives at
// compile time.
QString golden(const char *nome) { return QDir(QStringLiteral(VARDO_TESTS_DIR "/exchange")).filePath(QString("golden/") + nome); }

} // namespace

TEST(LoteRPSLinhas, NumbersDatesAndEscaping) {
    DesktopBrasileiro desktop;   // numbers in files must not follow it
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    // The batch number goes to the minute: 2024-03-07 21:05 gives 203072105, and seconds never
    // enter it, which the same-minute collision test below relies on.
    EXPECT_EQ(LoteRPS::NumeroLote(QDateTime(QDate(2024, 3, 7), QTime(21, 5))), "203072105");
    EXPECT_EQ(LoteRPS::DataXML(QDate(2024, 1, 9)), "2024-01-09T00:00:00");
    // Money is written with a dot and two decimals whatever the locale, halves going away from
    // zero: 0.005 gives 0.01, -0.005 gives -0.01, and 2.675, stored a little below that in binary,
    // still gives 2.68.
    const QList<QPair<double, const char *>> valores = {
        {1234.5, "1234.50"}, {-12, "-12.00"}, {0.005, "0.01"}, {-0.005, "-0.01"}, {0, "0.00"}, {2.675, "2.68"}};
    for (const auto &[v, t] : valores) EXPECT_EQ(LoteRPS::Valor(v).toStdString(), t) << v;
    // The five XML special characters become entities, Latin letters such as ã stay as they are,
    // and the euro sign becomes a numeric reference.
    EXPECT_EQ(LoteRPS::Escapa(QString::fromUtf8("A&B <c> \"d\" 'e' São € ")),
              QString::fromUtf8("A&amp;B &lt;c&gt; &quot;d&quot; &apos;e&apos; São &#8364; "));
}

// A description holding a control character, a line break or a character
// outside the basic plane still gives a batch every XML reader opens, one
// element per line.
TEST(LoteRPSLinhas, ControlCharactersAndLineBreaksNeverReachTheFile) {
    TNotaLoteRPS n;
    n.CadCnpjCpf = "11222333000181";
    n.Serie = "A";
    n.NumeroNF = "1";
    n.DtEmissao = QDate(2024, 3, 5);
    n.PdtCnpjCpf = "52998224725";
    // \x01 and \x1F are dropped while the plain space between them stays, so the name comes out as
    // José &amp; Filhos.
    n.RazaoSocial = QString::fromUtf8("José\x01 \x1F& Filhos");
    // The CRLF and the tab each turn into one space, giving Sala 1 Fundos B.
    n.Complemento = QString::fromUtf8("Sala 1\r\nFundos\tB");
    // The emoji lies outside the basic plane and must come out as one reference, &#128512;, rather
    // than one per surrogate; \x01 and \x7F vanish.
    n.Itens << TItemLoteRPS{10, 0.5, 5, "1.05", QString::fromUtf8("Conserto\x01 do motor\r\nsegunda linha 😀 \x7F\u0085fim")};
    // Cabecalho, Rps and Rodape each give the lines of their part of the file, and Bytes joins
    // them with a CRLF after every line.
    QStringList linhas = LoteRPS::Cabecalho("203072105", n, 1, QDate(2024, 3, 7));
    linhas << LoteRPS::Rps(n) << LoteRPS::Rodape();
    const QByteArray b = LoteRPS::Bytes(linhas);
    EXPECT_EQ(leitores::xmllint(b).toStdString(), "");
    EXPECT_EQ(b.count("\r\n"), linhas.size());   // no line of its own for a break inside a value
    EXPECT_TRUE(b.contains("<Discriminacao>Conserto do motor segunda linha &#128512; fim</Discriminacao>\r\n")) << b.constData();
    // The file is single-byte encoded: é is the one byte E9, not a UTF-8 pair.
    EXPECT_TRUE(b.contains("<RazaoSocial>Jos\xE9 &amp; Filhos</RazaoSocial>\r\n"));
    EXPECT_TRUE(b.contains("<Complemento>Sala 1 Fundos B</Complemento>\r\n"));
}

// Each instance runs against one engine from engines(). SetUp builds a new database and a new
// generator, so no stamp from one test reaches another.
class LoteRPSTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        criaTabelasTeste(db->conn(), {"CADASTRO", "CIDADE", "NFEMITIDA", "NFEMITIDAITENS"});
        exec("INSERT INTO CIDADE (CID_CODIGO, CID_DESCRICAO, UF_SIGLA) VALUES (2704302, 'Maceió', 'AL')");
        cad(EMISSOR, "Emissor Ltda", "IM-1", "Maceió");
        cad(OUTRO, "Outro emissor", "IM-2", "");
        cad("52998224725", "José & <Filhos>", "", "Maceió");
        cad("33444555000166", "Tomadora SA", "IM-9", "Recife");
        // The last argument is written into NFE_NRLOTE as SQL text: 0 marks a note waiting for a
        // batch, NULL leaves the field empty and 7 is a batch already given.
        nota(EMISSOR, "A", 1, "2024-03-05", "52998224725", "0");
        nota(EMISSOR, "A", 2, "2024-03-06", "33444555000166", "0");   // no items
        nota(EMISSOR, "A", 3, "2024-03-06", "77777777777", "0");      // taker not registered: left out
        nota(EMISSOR, "A", 4, "2024-03-06", "52998224725", "NULL");   // no batch field: not selected
        nota(EMISSOR, "A", 5, "2024-03-06", "52998224725", "7");      // already batched
        nota(OUTRO, "A", 1, "2024-03-05", "52998224725", "0");        // same series and number, other issuer
        item(EMISSOR, 1, 1, "Conserto & <revisão>", 1234.5, 61.725, 5);
        item(EMISSOR, 1, 2, "Estorno", -12, 0, 2);
        item(OUTRO, 1, 1, "Do outro emissor", 99, 1, 1);
        // Captures the messages the generator shows; last() is the latest and shown holds them
        // all.
        p = testdb::scriptedPrompt();
        g = std::make_unique<TGeracaoLoteRPS>(&db->conn());
        // The padding checks that the issuer is trimmed: the file name below holds the bare
        // number.
        g->CnpjCpf = " " + EMISSOR + " ";
        g->De = QDate(2024, 3, 1);
        g->Ate = QDate(2024, 3, 31);
        g->Pasta = dir.path();
        // With this fixed clock the batch number is 204020908 and the date in the file name is
        // 20240402.
        g->Agora = [] { return QDateTime(QDate(2024, 4, 2), QTime(9, 8, 7)); };
    }
    void exec(const QString &sql) { execSql(db->conn(), sql); }
    // Every registered party gets the same address; only the number, name, municipal registration
    // and city vary.
    void cad(const QString &c, const QString &nome, const QString &im, const QString &cidade) {
        exec(QString("INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_INSCMUNICIPAL, CAD_CIDADE, "
                     "CAD_LOGRADOURO, CAD_NUMERO, CAD_BAIRRO, CAD_UF, CAD_CEP) VALUES ('%1', 'EMC', '%2', '%3', '%4', "
                     "'Rua Um', '10', 'Centro', 'AL', '57000000')")
                 .arg(c, nome, im, cidade));
    }
    void nota(const QString &emi, const QString &s, int n, const QString &data, const QString &tom, const QString &lote) {
        exec(QString("INSERT INTO NFEMITIDA (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NFE_DTEMISSAO, PDT_CNPJCPF, NFE_NRLOTE) "
                     "VALUES ('%1', '%2', %3, '%4', '%5', %6)")
                 .arg(emi, s).arg(n).arg(data, tom, lote));
    }
    void item(const QString &emi, int n, int seq, const QString &desc, double total, double iss, double aliq) {
        exec(QString("INSERT INTO NFEMITIDAITENS (CAD_CNPJCPF, NFE_SERIE, NFE_NUMERONF, NEI_CODSERVICO, NEI_CODSEQ, "
                     "NEI_DESCSERVICO, NEI_VLRTOTAL, NEI_VLRISS, NEI_ALIQISS, ATV_CODIGO, CST_CODIGO) "
                     "VALUES ('%1', 'A', %2, 'S', %3, '%4', %5, %6, %7, '1.05', 1)")
                 .arg(emi).arg(n).arg(seq).arg(desc).arg(total).arg(iss).arg(aliq));
    }
    // Lists each note as the first two digits of its issuer, its number and its batch, e.g.
    // 11/1=204020908; a NULL batch leaves nothing after the =.
    QStringList lotes() {
        TQuery q(&db->conn());
        q.SetText("SELECT CAD_CNPJCPF, NFE_NUMERONF, NFE_NRLOTE FROM NFEMITIDA ORDER BY CAD_CNPJCPF, NFE_NUMERONF");
        q.Open();
        QStringList r;
        for (; !q.Eof(); q.Next())
            r << q.AsString("CAD_CNPJCPF").left(2) + "/" + q.AsString("NFE_NUMERONF") + "=" + q.AsString("NFE_NRLOTE");
        return r;
    }
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TGeracaoLoteRPS> g;
    QTemporaryDir dir;
};

TEST_P(LoteRPSTest, BatchMatchesTheGoldenFileAndStampsOnlyItsNotes) {
    DesktopBrasileiro desktop;   // numbers in files must not follow it
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    ASSERT_EQ(g->Gera(), TGeracaoLoteRPS::Resultado::Gerado);
    // The file name is the generation date, then the trimmed issuer, then the batch number.
    EXPECT_EQ(QFileInfo(g->Arquivo).fileName(), "20240402" + EMISSOR + "204020908.xml");
    // The user is told where the file went.
    EXPECT_EQ(p->last(), "Arquivo gerado com sucesso.\r\nArquivo: 20240402" + EMISSOR + "204020908.xml\r\nPasta: " +
                             QDir::toNativeSeparators(dir.path()));
    const QByteArray feito = le(g->Arquivo);
    // With VARDO_GRAVA_GOLDEN set, this run's output overwrites the golden file before the
    // comparison, so the comparison then passes by construction.
    if (qEnvironmentVariableIsSet("VARDO_GRAVA_GOLDEN")) {
        QFile f(golden("loterps.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(feito);
    }
    EXPECT_EQ(feito, le(golden("loterps.xml")));
    // Well-formed despite "&" and "<" in the values.
    QXmlStreamReader x(feito);
    while (!x.atEnd()) x.readNext();
    EXPECT_FALSE(x.hasError()) << x.errorString().toStdString();
    // Notes 1 and 2 get the batch, 2 even without items; 3, 4, 5 and the other issuer's note keep
    // the value they had.
    EXPECT_EQ(lotes(), QStringList({"11/1=204020908", "11/2=204020908", "11/3=0", "11/4=", "11/5=7", "44/1=0"}));

    // Generated again: nothing is left waiting.
    p->clear();
    // Stamping is what takes the notes out of the next selection, so a second run finds nothing to
    // export.
    EXPECT_EQ(g->Gera(), TGeracaoLoteRPS::Resultado::SemDados);
    EXPECT_EQ(p->last(), "Não existem dados para exportar.");
}

TEST_P(LoteRPSTest, ASecondBatchInTheSameMinuteDoesNotReplaceTheFirst) {
    ASSERT_EQ(g->Gera(), TGeracaoLoteRPS::Resultado::Gerado);
    const QByteArray primeiro = le(g->Arquivo);
    // Note 6 arrives within the same minute, so the next run computes 204020908 again and must
    // refuse instead of overwriting.
    nota(EMISSOR, "A", 6, "2024-03-07", "52998224725", "0");
    EXPECT_EQ(g->Gera(), TGeracaoLoteRPS::Resultado::LoteExistente);
    EXPECT_TRUE(p->last().startsWith("Já existe um lote com o número 204020908")) << p->last().toStdString();
    // The first batch's file is still byte for byte what it was.
    EXPECT_EQ(le(dir.filePath("20240402" + EMISSOR + "204020908.xml")), primeiro);
    EXPECT_TRUE(lotes().contains("11/6=0"));
    // One minute later the number moves to 204020909, and the waiting note goes into that new
    // batch.
    g->Agora = [] { return QDateTime(QDate(2024, 4, 2), QTime(9, 9, 0)); };
    EXPECT_EQ(g->Gera(), TGeracaoLoteRPS::Resultado::Gerado);
    EXPECT_TRUE(lotes().contains("11/6=204020909"));
}

TEST_P(LoteRPSTest, RefusalsAndAFailedWriteLeaveTheNotesWaiting) {
    // A value that is blank after trimming counts as no issuer.
    g->CnpjCpf = "   ";
    EXPECT_EQ(g->Gera(), TGeracaoLoteRPS::Resultado::SemEmissor);
    EXPECT_EQ(p->last(), "Informe um emissor para este lote.");
    g->CnpjCpf = EMISSOR;
    // A start or end on 1899-12-29 or 1899-12-30, or a start after the end, is refused with the
    // same message.
    for (auto [de, ate] : {std::pair{QDate(1899, 12, 29), QDate(2024, 3, 1)}, {QDate(2024, 3, 1), QDate(1899, 12, 30)},
                           {QDate(2024, 3, 31), QDate(2024, 3, 1)}}) {
        g->De = de;
        g->Ate = ate;
        EXPECT_EQ(g->Gera(), TGeracaoLoteRPS::Resultado::SemPeriodo);
        EXPECT_EQ(p->last(), "Informe um período.");
    }
    g->De = QDate(2024, 3, 1);
    g->Ate = QDate(2024, 3, 31);
    // A folder that does not exist makes the write fail; Gera reports this by throwing, not
    // through the prompt.
    g->Pasta = dir.filePath("nao/existe");
    p->clear();
    try {
        g->Gera();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith("Não foi possível gravar o arquivo ")) << e.Message().toStdString();
    }
    EXPECT_TRUE(p->shown.isEmpty());
    // After the failed write no note carries a batch and no transaction is left open, so stamping
    // never outlives a file that was not written.
    EXPECT_EQ(lotes(), QStringList({"11/1=0", "11/2=0", "11/3=0", "11/4=", "11/5=7", "44/1=0"}));
    EXPECT_FALSE(db->conn().InTransaction());
}

// Runs the suite once per engine, each instance named after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, LoteRPSTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
