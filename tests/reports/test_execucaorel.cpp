/*
 * Tests the report export helpers against a temporary folder: preparing export file names,
 * renaming HTM pages, wording the prompt shown after an export, cleaning report names, and listing
 * mail attachments. Each case writes one-byte files with cria and reads the folder back, sorted by
 * name, through arquivos, so each check compares an exact file list.
 */
#include "reports/execucaorel.h"
#include "reports/motor/dispositivos.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Lets gtest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {
void cria(const QString &arquivo) {
    QFile f(arquivo);
    // An assertion in a void helper only returns from cria; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}
QStringList arquivos(const QString &pasta) { return QDir(pasta).entryList(QDir::Files, QDir::Name); }
} // namespace

TEST(ExecucaoRel, ExportFolderKeepsOnlyTheNewestFileOfEachType) {
    QTemporaryDir t;
    const QString pasta = t.filePath("EXPORTADO");   // created when missing
    const QString a = PreparaArquivoExportacao(pasta, "Notas", int(TTipoExportacao::PDF));
    EXPECT_EQ(a, pasta + "/Notas.PDF");
    cria(a);
    cria(pasta + "/Notas.TXT");
    // Preparing a second PDF removes the earlier Notas.PDF, while the TXT of another type stays.
    const QString b = PreparaArquivoExportacao(pasta, "Outro", int(TTipoExportacao::PDF));
    cria(b);
    EXPECT_EQ(arquivos(pasta), QStringList({"Notas.TXT", "Outro.PDF"}));

    cria(pasta + "/pagina.HTM");
    cria(pasta + "/Rel.HTML");
    // pagina.HTM becomes pagina.HTML; a file that already ends in .HTML is left as it is.
    AjustaArquivosHtm(pasta);
    EXPECT_EQ(arquivos(pasta), QStringList({"Notas.TXT", "Outro.PDF", "Rel.HTML", "pagina.HTML"}));

    bool abrePasta = false;
    // With 1 the prompt offers to view the file and leaves abrePasta false; with 0 it offers to
    // open the folder and sets abrePasta.
    EXPECT_EQ(PerguntaExportacao(1, b, abrePasta),
              "Relatório gerado com sucesso no diretório \r\n" + b + "\r\nDeseja visualizar agora?");
    EXPECT_FALSE(abrePasta);
    EXPECT_TRUE(PerguntaExportacao(0, b, abrePasta).endsWith("Deseja abrir o diretório?"));
    EXPECT_TRUE(abrePasta);
    // A graphic run is named by its pictures.
    EXPECT_EQ(ArquivosGerados({pasta + "/IMG0001.JPG"}), pasta + "/IMG0001.JPG");
    // Three pictures yield the first path, then "a", then the last file name.
    EXPECT_EQ(ArquivosGerados({pasta + "/IMG0001.JPG", pasta + "/IMG0002.JPG", pasta + "/IMG0003.JPG"}),
              pasta + "/IMG0001.JPG a IMG0003.JPG");
}

TEST(ExecucaoRel, ReportNamesCannotLeaveTheFolder) {
    for (const auto &[nome, esperado] : std::initializer_list<std::pair<const char *, const char *>>{
             {"Notas do mês", "Notas do mês"}, {"../../etc/passwd", "_._etc_passwd"}, {"a/b\\c", "a_b_c"},
             {"..", "Relatorio"}, {"", "Relatorio"}, {".oculto", "oculto"}})
        EXPECT_EQ(NomeArquivoRelatorio(QString::fromUtf8(nome)), QString::fromUtf8(esperado)) << nome;
}

TEST(ExecucaoRel, MailAttachesThePagesOfThisRunInOrder) {
    QTemporaryDir t;
    const QString pasta = t.path();
    // Pages 13 and 14 from the longer run must be cleared, or they would be attached to the later
    // 12-page run.
    for (int p = 1; p <= 14; ++p) cria(pasta + "/" + NomePaginaImagem(p));   // a longer, older run
    LimpaPaginasJpg(pasta);
    EXPECT_TRUE(arquivos(pasta).isEmpty());
    for (int p = 1; p <= 12; ++p) cria(pasta + "/" + NomePaginaImagem(p));
    const QStringList anexos = AnexosEmail(2, QString(), pasta);
    ASSERT_EQ(anexos.size(), 12);
    // Attachment numbers start at 0 and page numbers at 1, so attachment8 is IMG0009.
    EXPECT_EQ(anexos[0], "attachment0=" + pasta + "/IMG0001.JPG");
    EXPECT_EQ(anexos[8], "attachment8=" + pasta + "/IMG0009.JPG");
    EXPECT_EQ(anexos[11], "attachment11=" + pasta + "/IMG0012.JPG");
    // A missing page ends the list there.
    QFile::remove(pasta + "/IMG0003.JPG");
    EXPECT_EQ(AnexosEmail(2, QString(), pasta).size(), 2);
    // PDF: the file when it exists.
    EXPECT_TRUE(AnexosEmail(1, pasta + "/R.PDF", pasta).isEmpty());
    cria(pasta + "/R.PDF");
    EXPECT_EQ(AnexosEmail(1, pasta + "/R.PDF", pasta), QStringList({"attachment0=" + pasta + "/R.PDF"}));

    EXPECT_FALSE(EnderecoEmailAceito(""));
    EXPECT_FALSE(EnderecoEmailAceito("fulano.exemplo.com"));
    EXPECT_TRUE(EnderecoEmailAceito("fulano@exemplo.com"));
}
