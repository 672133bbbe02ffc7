// The report preview and the printer, offscreen.
#include "relatorioteste.h"
#include "reports/motor/ui/visualizacao.h"
#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace relteste;

namespace {
TDocumentoExibicao tresPaginas() {
    TRelatorio r;
    r.Nome = "Prévia";
    r.Pagina = PaginaPequena(40);
    QVector<QVector<QVariant>> l;
    for (int i = 1; i <= 15; ++i) l.append(QVector<QVariant>{QStringLiteral("Linha %1").arg(i)});
    r.AdicionaVisao(TVisaoDados::Memoria("V", {"T"}, l));
    r.Detalhe.Altura = 6;
    r.Detalhe.Adiciona(TElemento::CampoTexto("t", {0, 0, 60, 5}, "T"));
    return ExecutaRelatorio(r, Opcoes());
}
} // namespace

TEST(Visualizacao, PreviewIsModalFitsTheWidthAndShowsEveryPage) {
    const TDocumentoExibicao doc = tresPaginas();
    ASSERT_EQ(doc.PageCount(), 3);
    bool visto = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        visto = true;
        EXPECT_EQ(dlg->windowTitle(), "Prévia");
        EXPECT_TRUE(dlg->windowState() & Qt::WindowMaximized);
        auto *w = dlg->findChild<QPrintPreviewWidget *>();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->zoomMode(), QPrintPreviewWidget::FitToWidth);
        EXPECT_EQ(w->pageCount(), 3);
        dlg->close();
    });
    VisualizaRelatorio(doc);
    EXPECT_TRUE(visto);
    // Nothing to show: no dialog at all.
    VisualizaRelatorio(TDocumentoExibicao{});
}

TEST(Visualizacao, PrinterGetsEveryPageAndProgressCanCancel) {
    const TDocumentoExibicao doc = tresPaginas();
    QTemporaryDir dir;
    QPrinter impressora(QPrinter::HighResolution);
    impressora.setOutputFormat(QPrinter::PdfFormat);
    impressora.setOutputFileName(dir.filePath("impresso.pdf"));
    ASSERT_TRUE(ImprimeRelatorio(doc, impressora));
    EXPECT_EQ(impressora.docName(), "Prévia");
    const QString texto = TextoPDF(dir.filePath("impresso.pdf"));
    EXPECT_EQ(texto.split('\f', Qt::SkipEmptyParts).size(), 3) << texto.toStdString();
    EXPECT_TRUE(texto.contains("Linha 15"));

    // The progress window's cancel button stops a print between pages.
    TJanelaProgresso janela("Imprimindo...");
    TProgresso p = janela.Progresso();
    EXPECT_TRUE(p(1, 3));
    janela.Dialogo()->cancel();
    QPrinter outra(QPrinter::HighResolution);
    outra.setOutputFormat(QPrinter::PdfFormat);
    outra.setOutputFileName(dir.filePath("cancelado.pdf"));
    EXPECT_THROW(ImprimeRelatorio(doc, outra, p), ETarefaCancelada);
    EXPECT_TRUE(janela.Cancelado());
    EXPECT_FALSE(QFile::exists(dir.filePath("cancelado.pdf"))) << TextoPDF(dir.filePath("cancelado.pdf")).toStdString();
}

// While a stored report runs under its wait window, user input reaches only
// that window: a click on the main window in the first half second (before
// the wait window shows) is dropped, not kept for after the report; the wait
// window's "Cancelar" still stops the run.
TEST(Visualizacao, InputToOtherWindowsIsDroppedWhileAReportRuns) {
    QWidget principal;
    auto *botao = new QPushButton("Outra coisa", &principal);
    principal.show();
    int cliques = 0;
    QObject::connect(botao, &QPushButton::clicked, [&] { ++cliques; });
    TRelatorio lento = ComEventoTexto("Espera", "var t = Date.now(); while (Date.now() - t < 1500) {} return 'y';");
    QTimer::singleShot(200, botao, [botao] { QTest::mouseClick(botao, Qt::LeftButton); });
    EXPECT_EQ(GeraRelatorioComEspera(lento, &principal).Textos(), QStringList{"y"});
    QApplication::processEvents();
    EXPECT_EQ(cliques, 0);
    // The wait window itself takes its input: Esc there stops the run.
    TRelatorio semFim = ComEventoTexto("Espera", "while (true) {}");
    QTimer::singleShot(1500, &principal, [] {
        if (QWidget *w = QApplication::activeModalWidget())
            QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_THROW(GeraRelatorioComEspera(semFim, &principal), ETarefaCancelada);
    // Outside a wait, the main window works as ever.
    QTest::mouseClick(botao, Qt::LeftButton);
    EXPECT_EQ(cliques, 1);
}
