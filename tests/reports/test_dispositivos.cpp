// The devices: each writes its file from the display list, as an outside
// reader sees it.
#include "relatorioteste.h"
#include "reports/motor/dispositivos.h"
#include "desktopbrasileiro.h"
#include "leitoresexternos.h"
#include <QDir>
#include <QFile>
#include <QDomDocument>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <clocale>
#include <cstdio>
#include <string>

using namespace relteste;

namespace {

// n rows of a label, a number and a date, with the page count in the footer.
TDocumentoExibicao documento(int linhas, double alturaPagina = 100) {
    TRelatorio r;
    r.Nome = QStringLiteral("Relatório de teste");
    r.Pagina = PaginaPequena(alturaPagina);
    QVector<QVector<QVariant>> l;
    for (int i = 1; i <= linhas; ++i)
        l.append(QVector<QVariant>{QStringLiteral("Ação nº %1").arg(i), 1000.0 * i + 0.5, QDate(2026, 1, i % 28 + 1)});
    r.AdicionaVisao(TVisaoDados::Memoria("V", {"NOME", "VALOR", "DATA"}, l));
    r.CabecalhoPagina.Altura = 6;
    r.CabecalhoPagina.Adiciona(TElemento::Rotulo("cab", {0, 0, 60, 5}, QStringLiteral("Cabeçalho & <teste>")));
    r.Detalhe.Altura = 6;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nome", {0, 0, 35, 5}, "NOME"));
    TElemento &v = r.Detalhe.Adiciona(TElemento::CampoTexto("valor", {35, 0, 25, 5}, "VALOR", "#,##0.00"));
    v.Alinhamento = Qt::AlignRight | Qt::AlignVCenter;
    r.Detalhe.Adiciona(TElemento::CampoTexto("data", {65, 0, 25, 5}, "DATA"));
    r.Detalhe.Adiciona(TElemento::Linha("linha", {0, 5.5, 90, 0}));
    r.RodapePagina.Altura = 5;
    r.RodapePagina.Adiciona(TElemento::VariavelSistema("pg", {50, 0, 40, 5}, TVariavelSistema::PaginaDeTotal));
    return ExecutaRelatorio(r, Opcoes());
}

// The file one device writes from doc, as bytes.
QByteArray exportado(const TDocumentoExibicao &doc, TTipoExportacao tipo, const QString &arq) {
    Exporta(doc, tipo, arq);
    QFile f(arq);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arq.toStdString();
    return f.readAll();
}

} // namespace

TEST(Dispositivos, PdfReadsBackWithItsTextsOnEachPage) {
    const TDocumentoExibicao doc = documento(20);
    ASSERT_EQ(doc.PageCount(), 2);
    QTemporaryDir dir;
    const QString arq = dir.filePath("Relatorio.PDF");
    GravaPDF(doc, arq);
    const QString texto = TextoPDF(arq);
    const QStringList paginas = texto.split('\f', Qt::SkipEmptyParts);
    ASSERT_GE(paginas.size(), 2) << texto.toStdString();
    EXPECT_TRUE(paginas[0].contains("Cabeçalho & <teste>"));
    EXPECT_TRUE(paginas[0].contains("Ação nº 1 ")) << paginas[0].toStdString();
    EXPECT_TRUE(paginas[0].contains("1.000,50"));
    EXPECT_TRUE(paginas[0].contains("Página 1 de 2"));
    EXPECT_TRUE(paginas[1].contains("Ação nº 20"));
    EXPECT_TRUE(paginas[1].contains("20.000,50"));
    EXPECT_TRUE(paginas[1].contains("Página 2 de 2"));
    // The texts keep their order across the row.
    const QString linha = paginas[0].split('\n').filter("Ação nº 2 ").value(0);
    EXPECT_LT(linha.indexOf("Ação nº 2"), linha.indexOf("2.000,50")) << linha.toStdString();
    EXPECT_LT(linha.indexOf("2.000,50"), linha.indexOf("03/01/2026")) << linha.toStdString();
}

TEST(Dispositivos, FailedWriteKeepsTheOldFileAndSaysSoInPortuguese) {
    const TDocumentoExibicao doc = documento(3);
    QTemporaryDir dir;
    // A cancelled run leaves the older export as it was, and no partial file.
    const QString arq = dir.filePath("R.PDF");
    {
        QFile f(arq);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("antigo");
    }
    EXPECT_THROW(GravaPDF(doc, arq, [](int, int) { return false; }), ETarefaCancelada);
    QFile f(arq);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "antigo");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"R.PDF"});
    // A folder that does not exist.
    try {
        GravaPDF(doc, dir.filePath("nao/existe/R.PDF"));
        FAIL() << "esperava ERelatorio";
    } catch (const ERelatorio &e) {
        EXPECT_TRUE(e.Message().startsWith("Não foi possível gravar o arquivo")) << e.Message().toStdString();
    }
}

TEST(Dispositivos, PicturePagesAreNamedSoTheMailStepFindsThem) {
    EXPECT_EQ(NomePaginaImagem(1), "IMG0001.JPG");
    EXPECT_EQ(NomePaginaImagem(9), "IMG0009.JPG");
    EXPECT_EQ(NomePaginaImagem(10), "IMG0010.JPG");
    EXPECT_EQ(NomePaginaImagem(99), "IMG0099.JPG");
    EXPECT_EQ(NomePaginaImagem(100), "IMG00100.JPG");
    // 101 small pages: one picture each, of the page's size.
    const TDocumentoExibicao doc = documento(101, 22);
    ASSERT_EQ(doc.PageCount(), 101);
    QTemporaryDir dir;
    const QStringList arquivos = GravaJPG(doc, dir.path(), 50);
    ASSERT_EQ(arquivos.size(), 101);
    const QStringList gravados = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(gravados.size(), 101);
    for (const char *n : {"IMG0001.JPG", "IMG0009.JPG", "IMG0010.JPG", "IMG0099.JPG", "IMG00100.JPG", "IMG00101.JPG"})
        EXPECT_TRUE(gravados.contains(n)) << n;
    const QImage img(dir.filePath("IMG00100.JPG"), "JPG");
    EXPECT_EQ(img.width(), qRound(100 * 50 / 25.4));
    EXPECT_EQ(img.height(), qRound(22 * 50 / 25.4));
    // Something was drawn: the page is not blank.
    EXPECT_TRUE(img.convertToFormat(QImage::Format_Grayscale8).allGray());
    int escuros = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) escuros += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(escuros, 20);
}

namespace {
// A member of a zip archive, read by unzip as an outside reader.
QString membroZip(const QString &arquivo, const QString &membro) {
    QProcess p;
    p.start("unzip", {"-p", arquivo, membro});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}
} // namespace

TEST(Dispositivos, SpreadsheetKeepsNumbersAndDatesTyped) {
    const TDocumentoExibicao doc = documento(3);
    QTemporaryDir dir;
    const QString arq = dir.filePath("R.XLSX");
    Exporta(doc, TTipoExportacao::XLSX, arq);
    const QString folha = membroZip(arq, "xl/worksheets/sheet1.xml");
    const QString textos = membroZip(arq, "xl/sharedStrings.xml");
    const QString estilos = membroZip(arq, "xl/styles.xml");
    ASSERT_FALSE(folha.isEmpty());
    // Cells by reference: (type, value).
    QDomDocument d;
    ASSERT_TRUE(d.setContent(folha));
    QMap<QString, QPair<QString, QString>> celulas;
    const QDomNodeList cs = d.elementsByTagName("c");
    for (int i = 0; i < cs.size(); ++i) {
        const QDomElement c = cs.at(i).toElement();
        celulas.insert(c.attribute("r"), {c.attribute("t"), c.firstChildElement("v").text()});
    }
    // Row 1 the heading, row 2 the first detail row; a column for each
    // position a text starts at (the footer's page count makes C).
    EXPECT_EQ(celulas.value("A2").first, "s");
    EXPECT_EQ(celulas.value("B2"), (QPair<QString, QString>{"", "1000.5"}));
    EXPECT_EQ(celulas.value("D2"), (QPair<QString, QString>{"", "46024"}));   // 02/01/2026
    EXPECT_EQ(celulas.value("B4").second, "3000.5");
    EXPECT_TRUE(textos.contains("Ação nº 1"));
    EXPECT_TRUE(textos.contains("Cabeçalho &amp; &lt;teste&gt;"));
    EXPECT_TRUE(estilos.contains("formatCode=\"#,##0.00\"")) << estilos.toStdString();
    EXPECT_TRUE(estilos.contains("formatCode=\"dd/mm/yyyy\"")) << estilos.toStdString();
    EXPECT_EQ(ExtensaoExportacao(TTipoExportacao::XLSX), ".XLSX");

    // A rate shown "2,50 %" stays 2.5 in the sheet: its '%' is a literal there too.
    TDocumentoExibicao taxa = doc;
    taxa.Paginas.resize(1);
    TItemExibicao it;
    it.Area = QRectF(5, 5, 20, 5);
    it.Texto = "2,50 %";
    it.Valor = 2.5;
    it.Formato = "0.00 %";
    taxa.Paginas[0].Itens = {it};
    Exporta(taxa, TTipoExportacao::XLSX, arq);
    EXPECT_TRUE(membroZip(arq, "xl/worksheets/sheet1.xml").contains("<v>2.5</v>"));
    EXPECT_TRUE(membroZip(arq, "xl/styles.xml").contains("formatCode=\"0.00 &quot;%&quot;\""));
}

namespace {

// A number as a strict reader of the file takes it: C locale, no group separator.
bool numeroC(const QString &s) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    c.toDouble(s, &ok);
    return ok;
}

// Every attribute (and value element <v>) of the XML that looks like a
// number must read as a C-locale number; gives the ones that do not, and
// counts the ones checked.
QStringList numerosForaDoC(const QString &xml, const QString &onde, int &vistos) {
    static const QRegularExpression pareceNumero(QStringLiteral("^[-+]?[0-9]+([.,][0-9]+)*([eE][-+]?[0-9]+)?$"));
    QStringList ruins;
    QXmlStreamReader r(xml);
    auto confere = [&](const QString &nome, const QString &valor) {
        if (!pareceNumero.match(valor).hasMatch()) return;
        ++vistos;
        if (!numeroC(valor)) ruins << onde + u':' + nome + u'=' + valor;
    };
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        const QString elemento = r.name().toString();
        for (const QXmlStreamAttribute &a : r.attributes()) confere(elemento + u'@' + a.name().toString(), a.value().toString());
        if (elemento == u"v") confere(elemento, r.readElementText());
    }
    if (r.hasError()) ruins << onde + QStringLiteral(": XML inválido: ") + r.errorString();
    return ruins;
}

} // namespace

TEST(Dispositivos, FilesKeepCLocaleNumbersUnderABrazilianDesktop) {
    DesktopBrasileiro desktop;
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    char teste[16];
    std::snprintf(teste, sizeof teste, "%g", 0.5);
    ASSERT_STREQ(teste, "0,5");   // the trap is set: the C library writes a comma

    TDocumentoExibicao doc = documento(3);
    for (TPaginaExibicao &pg : doc.Paginas)
        for (TItemExibicao &it : pg.Itens) it.Area.translate(0.25, 0.125);   // fractional places
    QTemporaryDir dir;

    // The spreadsheet: every XML part of the archive.
    const QString xlsx = dir.filePath("R.XLSX");
    Exporta(doc, TTipoExportacao::XLSX, xlsx);
    QProcess lista;
    lista.start("unzip", {"-Z1", xlsx});
    ASSERT_TRUE(lista.waitForFinished(30000));
    const QStringList membros = QString::fromUtf8(lista.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(membros.contains("xl/worksheets/sheet1.xml")) << membros.join(' ').toStdString();
    QStringList ruins;
    int vistos = 0;
    // unzip reads a member name as a pattern: "[" stands for itself as "[[]".
    for (const QString &m : membros)
        if (m.endsWith(".xml") || m.endsWith(".rels"))
            ruins += numerosForaDoC(membroZip(xlsx, QString(m).replace("[", "[[]")), m, vistos);
    EXPECT_TRUE(ruins.isEmpty()) << ruins.join('\n').toStdString();
    const QString folha = membroZip(xlsx, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(folha.contains("<pageMargins left=\"0.7\"")) << folha.toStdString();
    EXPECT_GT(vistos, 20);

    // The HTML page: positions in its styles and drawing.
    const QString pagina = QString::fromUtf8(exportado(doc, TTipoExportacao::HTML, dir.filePath("R.HTML")));
    static const QRegularExpression medidaComVirgula(QStringLiteral("[0-9],[0-9]+(mm|pt|px)|=\"-?[0-9]+,[0-9]+\""));
    EXPECT_FALSE(medidaComVirgula.match(pagina).hasMatch()) << medidaComVirgula.match(pagina).captured().toStdString();
    EXPECT_TRUE(pagina.contains("5.25mm")) << pagina.left(2000).toStdString();

    // The RTF file: its measures are whole twips.
    const QString controles = QString::fromLatin1(exportado(doc, TTipoExportacao::RTF, dir.filePath("R.RTF")));
    static const QRegularExpression controleComFracao(QStringLiteral("\\\\[a-z]+-?[0-9]+[.,][0-9]"));
    EXPECT_FALSE(controleComFracao.match(controles).hasMatch()) << controleComFracao.match(controles).captured().toStdString();
    EXPECT_TRUE(controles.contains("\\paperw")) << controles.left(300).toStdString();
}

TEST(Dispositivos, TextDevicesCarryEveryTextInReadingOrder) {
    const TDocumentoExibicao doc = documento(20);
    ASSERT_EQ(doc.PageCount(), 2);
    QTemporaryDir dir;
    const QString html = QString::fromUtf8(exportado(doc, TTipoExportacao::HTML, dir.filePath("R.HTML")));
    EXPECT_EQ(html.count("class=\"pagina\""), 2);
    EXPECT_TRUE(html.contains(">Cabeçalho &amp; &lt;teste&gt;</div>"));
    EXPECT_TRUE(html.contains(">Ação nº 20</div>"));
    EXPECT_TRUE(html.contains(">Página 2 de 2</div>"));
    EXPECT_TRUE(html.contains("<line "));   // the rule under each row

    const QByteArray rtf = exportado(doc, TTipoExportacao::RTF, dir.filePath("R.RTF"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
    EXPECT_EQ(rtf.count("\\page\n"), 1);
    // Accented letters carry their code-page byte for readers that skip \\u.
    EXPECT_TRUE(rtf.contains("A\\u231\\'e7\\u227\\'e3o n\\u186\\'ba 20")) << rtf.constData();
    EXPECT_TRUE(rtf.contains("Cabe\\u231\\'e7alho & <teste>"));
    EXPECT_TRUE(rtf.contains("20.000,50"));

    const QString txt = QString::fromUtf8(exportado(doc, TTipoExportacao::TXT, dir.filePath("R.TXT")));
    const QStringList paginas = txt.split('\f');
    ASSERT_EQ(paginas.size(), 2);
    const QStringList linhas = paginas[0].split("\r\n");
    EXPECT_EQ(linhas.value(0).trimmed(), "Cabeçalho & <teste>");
    const QString l2 = linhas.filter("Ação nº 2 ").value(0);
    EXPECT_LT(l2.indexOf("Ação nº 2"), l2.indexOf("2.000,50"));
    EXPECT_LT(l2.indexOf("2.000,50"), l2.indexOf("03/01/2026"));
    // Right-aligned numbers end in the same column.
    const QString l9 = linhas.filter("Ação nº 9 ").value(0), l10 = linhas.filter("Ação nº 1 ").value(0);
    EXPECT_EQ(l9.indexOf("9.000,50") + 8, l10.indexOf("1.000,50") + 8);
    EXPECT_TRUE(paginas[1].contains("Página 2 de 2"));
}

// A text holding control characters, line breaks or a character outside the
// basic plane: every device writes a file its readers open, each text on its
// own line.
TEST(Dispositivos, ControlCharactersAndLineBreaksNeverReachTheFiles) {
    TDocumentoExibicao doc = documento(1);
    ASSERT_FALSE(doc.Paginas.isEmpty());
    TItemExibicao it;
    it.Tipo = TTipoItem::Texto;
    it.Area = QRectF(5, 60, 80, 5);
    it.Texto = QString::fromUtf8("Conserto\x01 do motor\r\nsegunda\x1B linha\x7F \u0085😀 fim\x0C");
    doc.Paginas[0].Itens.append(it);
    doc.Nome = QString::fromUtf8("Relatório\x02");
    QTemporaryDir dir;
    const QString esperado = QString::fromUtf8("Conserto do motor segunda linha 😀 fim");
    const auto semControles = [](const QByteArray &b, const char *permitidos) {
        for (const char c : b)
            if (uchar(c) < 0x20 && !strchr(permitidos, c)) return false;
        return true;
    };

    const QByteArray html = exportado(doc, TTipoExportacao::HTML, dir.filePath("R.HTML"));
    EXPECT_TRUE(semControles(html, "\n"));
    EXPECT_FALSE(html.contains("\xC2\x85"));
    EXPECT_TRUE(QString::fromUtf8(html).contains(">" + esperado + "</div>"));

    const QByteArray txt = exportado(doc, TTipoExportacao::TXT, dir.filePath("R.TXT"));
    EXPECT_TRUE(semControles(txt, "\r\n\f"));
    EXPECT_EQ(txt.count('\n'), txt.count("\r\n"));
    EXPECT_TRUE(QString::fromUtf8(txt).contains(esperado + "\r\n"));

    const QByteArray rtf = exportado(doc, TTipoExportacao::RTF, dir.filePath("R.RTF"));
    EXPECT_TRUE(semControles(rtf, "\n"));
    EXPECT_TRUE(rtf.contains("Conserto do motor segunda linha \\u-10179?\\u-8704? fim}")) << rtf.constData();

    const QString xlsx = dir.filePath("R.XLSX");
    Exporta(doc, TTipoExportacao::XLSX, xlsx);
    EXPECT_EQ(leitores::unzipTeste(xlsx).toStdString(), "");
    for (const char *parte : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml", "docProps/core.xml"})
        EXPECT_EQ(leitores::xmllint(membroZip(xlsx, parte).toUtf8()).toStdString(), "") << parte;
    EXPECT_TRUE(membroZip(xlsx, "xl/sharedStrings.xml").contains(esperado));

    const QString pdf = dir.filePath("R.PDF");
    GravaPDF(doc, pdf);
    EXPECT_TRUE(TextoPDF(pdf).contains(QStringLiteral("Conserto do motor segunda linha"))) << TextoPDF(pdf).toStdString();
}
