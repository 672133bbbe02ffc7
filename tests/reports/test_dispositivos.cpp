// The devices: each writes its file from the display list, as an outside
// reader sees it.
#include "relatorioteste.h"
#include "reports/motor/dispositivos.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
    EXPECT_THROW(GravaPDF(doc, arq, [](int, int) { return false; }), ERelatorioCancelado);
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
