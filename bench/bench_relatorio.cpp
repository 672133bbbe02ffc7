// A long report to PDF through the report layer (run + PDF device) against
// QPdfWriter drawing the same texts at the same places directly, and the
// peak memory of the run.
#include "rodabenchmarks.h"
#include "reports/motor/dispositivos.h"
#include "reports/motor/paginador.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <sys/resource.h>

namespace {

// The report's rows are chosen by linhasParaPaginas so that the output reaches this many pages.
const int Paginas = Tamanho(1000, 3);
// Set when the report run fails its check, so main exits with 1 even if RodaBenchmarks succeeded.
bool g_falhou = false;
// Points at the temporary directory owned by main; both benchmarks write their PDFs there.
QTemporaryDir *g_pasta = nullptr;

// About fifty rows a page on A4: name, number, date and amount per row;
// a header, a footer with the page count, a group per hundred rows.
TRelatorio relatorio(int linhas) {
    TRelatorio r;
    r.Nome = QStringLiteral("Notas emitidas");
    QVector<QVector<QVariant>> l;
    l.reserve(linhas);
    // The name changes every 100 rows (rows 0 to 99 are "Contribuinte 0 ..."), so grouping by NOME
    // makes one group per hundred rows.
    for (int i = 0; i < linhas; ++i)
        l.append(QVector<QVariant>{QStringLiteral("Contribuinte %1 Serviços Ltda").arg(i / 100), i + 1,
                                   QDate(2026, 1, 1).addDays(i % 365), 1234.56 + i});
    r.AdicionaVisao(TVisaoDados::Memoria("Notas", {"NOME", "NOTA", "EMISSAO", "VALOR"}, l));
    r.CabecalhoPagina.Altura = 12;
    TElemento &t = r.CabecalhoPagina.Adiciona(TElemento::Rotulo("titulo", {0, 0, 120, 6}, "Relatório de notas fiscais emitidas"));
    t.Fonte.Negrito = true;
    r.CabecalhoPagina.Adiciona(TElemento::VariavelSistema("data", {150, 0, 40, 5}, TVariavelSistema::Data));
    r.CabecalhoPagina.Adiciona(TElemento::Rotulo("h1", {0, 7, 80, 5}, "Contribuinte"));
    r.CabecalhoPagina.Adiciona(TElemento::Rotulo("h2", {80, 7, 20, 5}, "Nota"));
    r.CabecalhoPagina.Adiciona(TElemento::Rotulo("h3", {105, 7, 30, 5}, "Emissão"));
    r.CabecalhoPagina.Adiciona(TElemento::Rotulo("h4", {140, 7, 50, 5}, "Valor"));
    TGrupo &g = r.AdicionaGrupo("g", "NOME");
    g.Rodape.Altura = 5;
    // The sum restarts at each group, so each group footer shows only its own hundred values.
    g.Rodape.Adiciona(TElemento::Calculado("soma", {140, 0, 50, 5}, TTipoCalculo::Soma, "VALOR", TReinicio::Grupo, "g",
                                           "#,##0.00"));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nome", {0, 0, 80, 5}, "NOME"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("nota", {80, 0, 20, 5}, "NOTA"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("emissao", {105, 0, 30, 5}, "EMISSAO"));
    TElemento &v = r.Detalhe.Adiciona(TElemento::CampoTexto("valor", {140, 0, 50, 5}, "VALOR", "#,##0.00"));
    v.Alinhamento = Qt::AlignRight | Qt::AlignVCenter;
    r.RodapePagina.Adiciona(TElemento::VariavelSistema("pg", {140, 0, 50, 5}, TVariavelSistema::PaginaDeTotal));
    r.RodapePagina.Altura = 6;
    return r;
}

// Rows for the wanted number of pages, found once.
int linhasParaPaginas(int paginas) {
    // Estimates rows per page from a 200-row run, then grows n until the page count is reached;
    // for example, if 200 rows make 5 pages, porPagina is 40 and 1,000 pages start at 40,000 rows;
    // if that gives 990 pages, 400 rows are added and the report is run again.
    TRelatorio r = relatorio(200);
    // max(1, ...) keeps the division away from zero if the sample report comes out with no pages.
    const int porPagina = 200 / std::max(1, ExecutaRelatorio(r).PageCount());
    int n = paginas * porPagina;
    while (true) {
        TRelatorio t = relatorio(n);
        const int p = ExecutaRelatorio(t).PageCount();
        if (p >= paginas) return n;
        n += porPagina * (paginas - p);
    }
}

int linhas() {
    // A function-local static, so the search runs once on first use and both benchmarks get the
    // same row count.
    static const int n = linhasParaPaginas(Paginas);
    return n;
}

long picoKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // ru_maxrss is the process's peak so far (kilobytes on Linux), so it includes everything run
    // before the call.
    return u.ru_maxrss;
}

void BM_RelatorioPDF(benchmark::State &st) {
    const int n = linhas();
    const QString arq = g_pasta->filePath("relatorio.pdf");
    // The timed span covers building the report, running it and writing the PDF.
    for (auto _ : st) {
        QElapsedTimer relogio;
        relogio.start();
        TRelatorio r = relatorio(n);
        const TDocumentoExibicao doc = ExecutaRelatorio(r);
        GravaPDF(doc, arq);
        st.SetIterationTime(relogio.nsecsElapsed() * 1e-9);
        // Checked after the time is recorded; a short document or a missing file stops the runs
        // and marks the process as failed.
        if (doc.PageCount() < Paginas || !QFile::exists(arq)) {
            st.SkipWithError("o relatório não saiu inteiro");
            g_falhou = true;
            break;
        }
    }
    st.counters["paginas"] = Paginas;
    st.counters["pico_MiB"] = double(picoKiB()) / 1024.0;
}

// The same texts at the same places drawn straight on QPdfWriter (taken
// from one run beforehand, outside the timing).
void BM_QPdfWriterDireto(benchmark::State &st) {
    // The report is run once before the loop, and only the drawing of its text items is timed.
    TRelatorio r = relatorio(linhas());
    const TDocumentoExibicao doc = ExecutaRelatorio(r);
    struct T { QRectF area; QString texto; QFont fonte; int alinha; };
    QVector<QVector<T>> paginas;
    for (const auto &p : doc.Paginas) {
        QVector<T> v;
        for (const auto &it : p.Itens)
            if (it.Tipo == TTipoItem::Texto)
                v.append({QRectF(it.Area.topLeft() * 100, it.Area.size() * 100), it.Texto, FonteQt(it.Fonte),
                          int(it.Alinhamento)});
        paginas.append(v);
    }
    const QString arq = g_pasta->filePath("direto.pdf");
    for (auto _ : st) {
        QElapsedTimer relogio;
        relogio.start();
        QPdfWriter w(arq);
        w.setResolution(1200);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&w);
        const double escala = 1200 / 25.4 / 100.0;
        for (int i = 0; i < paginas.size(); ++i) {
            // Every page after the first needs its own newPage; the writer already starts on the
            // first page.
            if (i > 0) w.newPage();
            // save/restore keeps the scale from compounding from one page to the next.
            p.save();
            p.scale(escala, escala);
            for (const T &t : paginas[i]) {
                p.setFont(t.fonte);
                // TextDontClip and TextSingleLine keep each text on one line without cutting it to
                // its area.
                p.drawText(t.area, t.alinha | Qt::TextDontClip | Qt::TextSingleLine, t.texto);
            }
            p.restore();
        }
        p.end();
        st.SetIterationTime(relogio.nsecsElapsed() * 1e-9);
    }
}

} // namespace

BENCHMARK(BM_QPdfWriterDireto)->UseManualTime()->Apply(Alternadas<3>);
BENCHMARK(BM_RelatorioPDF)->UseManualTime()->Apply(Alternadas<3>);

int main(int argc, char **argv) {
    // A platform that is already set is left alone; offscreen is only the default.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The directory is deleted when main returns, after both benchmarks have written into it.
    QTemporaryDir pasta;
    g_pasta = &pasta;
    const int r = RodaBenchmarks(argc, argv,
                                 {{"relatório em PDF (camada de relatórios / QPdfWriter direto)", "BM_RelatorioPDF",
                                   "BM_QPdfWriterDireto", 2.0}},
                                 {}, true);
    // Printed after every run, so it is the peak over the whole process.
    std::printf("memória de pico do processo: %.1f MiB (%d páginas)\n", double(picoKiB()) / 1024.0, Paginas);
    return g_falhou ? 1 : r;
}
