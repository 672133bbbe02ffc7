// The paginator: what a run lays out, in which order and on which page.
#include "relatorioteste.h"
#include "reports/motor/dispositivos.h"
#include <QTemporaryDir>
#include <QFile>
#include <unistd.h>

using namespace relteste;

namespace {

// Notes grouped by taxpayer: count and sum per group, the sum over the run.
TRelatorio relatorioNotas() {
    // Builds a fresh report on each call, so a test may change its page, group or views without
    // touching the other tests. The group footer's count and sum reset per "gContrib" break, while
    // the summary's sum runs over the whole report.
    TRelatorio r;
    r.Nome = QStringLiteral("Notas");
    r.AdicionaVisao(NotasMemoria());
    r.CabecalhoPagina.Altura = 8;
    r.CabecalhoPagina.Adiciona(TElemento::Rotulo("lbTitulo", {0, 0, 80, 6}, QStringLiteral("Relação de notas")));
    TGrupo &g = r.AdicionaGrupo("gContrib", "CONTRIB");
    g.Cabecalho.Altura = 6;
    g.Cabecalho.Adiciona(TElemento::CampoTexto("ghContrib", {0, 0, 40, 5}, "CONTRIB"));
    g.Rodape.Altura = 6;
    g.Rodape.Adiciona(TElemento::Calculado("gfQtd", {0, 0, 20, 5}, TTipoCalculo::Contagem, {}, TReinicio::Grupo,
                                           "gContrib"));
    g.Rodape.Adiciona(TElemento::Calculado("gfSoma", {30, 0, 40, 5}, TTipoCalculo::Soma, "VALOR", TReinicio::Grupo,
                                           "gContrib", "#,##0.00"));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("dNota", {0, 0, 20, 5}, "NOTA"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("dValor", {30, 0, 40, 5}, "VALOR", "#,##0.00"));
    r.Sumario.Altura = 6;
    r.Sumario.Adiciona(TElemento::Rotulo("sRotulo", {0, 0, 25, 5}, QStringLiteral("Total Geral:")));
    r.Sumario.Adiciona(TElemento::Calculado("sSoma", {30, 0, 40, 5}, TTipoCalculo::Soma, "VALOR",
                                            TReinicio::Relatorio, {}, "#,##0.00"));
    return r;
}

// n rows of one column N (1..n).
TVisaoDados linhas(int n) {
    // Each row holds a single value, so the view's one column "N" takes the values 1 to n in
    // order.
    QVector<QVector<QVariant>> l;
    for (int i = 1; i <= n; ++i) l.append(QVector<QVariant>{i});
    return TVisaoDados::Memoria("Linhas", {"N"}, l);
}

// Returns the match numbered ocorrencia (0-based) among items with this name, scanning pages in
// order and items within each page. For example, ocorrencia 2 skips two matches and returns the
// third. It returns nullptr when there are fewer matches, and the pointer stays valid only while
// doc lives.
const TItemExibicao *item(const TDocumentoExibicao &doc, const QString &nome, int ocorrencia = 0) {
    for (const auto &p : doc.Paginas)
        for (const auto &it : p.Itens)
            if (it.Nome == nome && ocorrencia-- == 0) return &it;
    return nullptr;
}

} // namespace

TEST(Paginador, TextsComeInBandOrderWithGroupCountsAndSums) {
    TRelatorio r = relatorioNotas();
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    ASSERT_EQ(doc.PageCount(), 1);
    // Group 111 sums 10,50 + 20,25 + 1.000,00 = 1.030,75 over 3 notes, and group 222 sums 5,00 +
    // 0,10 = 5,10 over 2. The grand total is 1.030,75 + 5,10 = 1.035,85. Each group's header text
    // comes first, then its rows, then its footer's count and sum.
    EXPECT_EQ(doc.Textos(), (QStringList{"Relação de notas", "111", "1", "10,50", "2", "20,25", "3", "1.000,00",
                                         "3", "1.030,75", "222", "7", "5,00", "8", "0,10", "2", "5,10",
                                         "Total Geral:", "1.035,85"}));
    // The raw values stay typed: the field's number, the count as an integer.
    EXPECT_EQ(item(doc, "dValor")->Valor.typeId(), QMetaType::Double);
    // Occurrence 2 is the third dValor, the third row of group 111.
    EXPECT_DOUBLE_EQ(item(doc, "dValor", 2)->Valor.toDouble(), 1000.0);
    EXPECT_EQ(item(doc, "gfQtd")->Valor.toLongLong(), 3);
    EXPECT_DOUBLE_EQ(item(doc, "sSoma")->Valor.toDouble(), 1035.85);
    // Each band lies below the one before.
    EXPECT_LT(item(doc, "ghContrib")->Area.top(), item(doc, "dNota")->Area.top());
    // The third dNota is the last row of group 111, so the first group footer must start below it.
    EXPECT_LT(item(doc, "dNota", 2)->Area.top(), item(doc, "gfQtd")->Area.top());
    EXPECT_DOUBLE_EQ(item(doc, "lbTitulo")->Area.left(), r.Pagina.MargemEsquerda);
}

TEST(Paginador, EmptyMasterGivesNoPageAndNoFile) {
    TRelatorio r = relatorioNotas();
    // Clearing the rows of the only view leaves the master empty.
    r.Visoes[0].Linhas.clear();
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    EXPECT_EQ(doc.PageCount(), 0);
    QTemporaryDir dir;
    // With no pages, writing the PDF must create no file at all, not even an empty one.
    GravaPDF(doc, dir.filePath("VAZIO.PDF"));
    EXPECT_FALSE(QFile::exists(dir.filePath("VAZIO.PDF")));
}

TEST(Paginador, PageNOfMAndTheRunsClockOnEveryPage) {
    TRelatorio r;
    r.Pagina = PaginaPequena(100);   // body 90 mm, footer 5: eight rows of 10 mm a page
    r.AdicionaVisao(linhas(30));
    r.CabecalhoPagina.Altura = 5;
    r.CabecalhoPagina.Adiciona(TElemento::VariavelSistema("data", {0, 0, 20, 5}, TVariavelSistema::Data));
    r.CabecalhoPagina.Adiciona(TElemento::VariavelSistema("hora", {20, 0, 20, 5}, TVariavelSistema::Hora));
    r.Detalhe.Altura = 10;
    r.Detalhe.Adiciona(TElemento::CampoTexto("n", {0, 0, 20, 10}, "N"));
    r.RodapePagina.Altura = 5;
    r.RodapePagina.Adiciona(TElemento::VariavelSistema("pg", {50, 0, 40, 5}, TVariavelSistema::PaginaDeTotal));
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    // With a 5 mm page header and a 5 mm footer, 8 rows of 10 mm fit on each page. The 30 rows
    // split as 8, 8, 8 and 6, which gives 4 pages.
    ASSERT_EQ(doc.PageCount(), 4);
    EXPECT_EQ(TextosDe(doc, "pg"), (QStringList{"Página 1 de 4", "Página 2 de 4", "Página 3 de 4", "Página 4 de 4"}));
    // The time is read from the last page and the date from the first, so both ends of the run
    // must show the same values.
    EXPECT_EQ(TextosDe(doc, "hora").value(3), "9:07");
    EXPECT_EQ(TextosDe(doc, "data").value(0), "05/03/2026");
    // Page 2's texts start with data and hora, so index 2 is its first row, which is row 9 after
    // the 8 rows of page 1.
    EXPECT_EQ(doc.Textos(2).mid(2, 1), QStringList{"9"});   // after the header, page 2 goes on from row 9
    // The footer sits at the foot of the page, the rows above it.
    for (const auto &p : doc.Paginas)
        for (const auto &it : p.Itens) {
            if (it.Nome == "n") {
                // The small epsilon absorbs floating error when a row ends exactly at the 90 mm
                // line.
                EXPECT_LE(it.Area.bottom(), 90.0 + 1e-6);
            } else if (it.Nome == "pg") {
                EXPECT_DOUBLE_EQ(it.Area.top(), 90.0);
            }
        }
}

TEST(Paginador, StretchingMemoGoesOnAcrossPagesWithoutLosingALine) {
    QStringList palavras;
    // The numbers are zero-padded to two digits, so every word has the same length and the words
    // stay distinct.
    for (int i = 1; i <= 60; ++i) palavras << QStringLiteral("palavra%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString texto = palavras.join(' ');
    TRelatorio r;
    r.Pagina = PaginaPequena(60);
    r.AdicionaVisao(TVisaoDados::Memoria("M", {"ID", "OBS"}, {{1, QStringLiteral("curta")}, {2, texto}, {3, "fim"}}));
    r.Detalhe.Altura = 6;
    r.Detalhe.Adiciona(TElemento::CampoTexto("id", {0, 0, 10, 5}, "ID"));
    r.Detalhe.Adiciona(TElemento::Memo("obs", {15, 0, 30, 5}, "OBS"));
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    ASSERT_GE(doc.PageCount(), 2);
    const QStringList obs = TextosDe(doc, "obs");
    // More than 10 obs items shows the long memo was split into separate line items rather than
    // drawn as one block.
    EXPECT_GT(obs.size(), 10);
    EXPECT_EQ(obs.first(), "curta");
    // Joining every item between "curta" and "fim" with single spaces must rebuild the text
    // exactly, so no word is lost or repeated at a page break.
    EXPECT_EQ(obs.mid(1, obs.size() - 2).join(' '), texto);
    EXPECT_EQ(obs.last(), "fim");
    for (const auto &p : doc.Paginas)
        for (const auto &it : p.Itens) {
            // 55 mm is where the body of a 60 mm page ends; nothing may cross it, including the
            // lines of a memo split across pages.
            EXPECT_LE(it.Area.bottom(), 55.0 + 1e-6) << it.Texto.toStdString();
            // Each line's measured width in its own font must fit its area, so the wrapping uses
            // the same measure as the drawing.
            EXPECT_LE(LarguraTexto(it.Fonte, it.Texto), it.Area.width() + 1e-6) << it.Texto.toStdString();
        }
    // The row after the memo starts below its last line.
    const auto &ultima = doc.Paginas.last().Itens;
    ASSERT_GE(ultima.size(), 2);
    EXPECT_EQ(ultima.last().Texto, "fim");
    // The last page ends with row 3's id and "fim", so the item at size-3 is the memo's last line.
    EXPECT_GE(ultima.last().Area.top(), ultima[ultima.size() - 3].Area.bottom() - 1e-6);
}

TEST(Paginador, GroupHeaderNeverStaysAloneAndRepeatsOnTheNextPage) {
    TRelatorio r = relatorioNotas();
    // Page 1 takes the page header, 111's header and rows 1 to 5 (8 + 6 + 25 = 39 mm). Page 2
    // takes the repeated header, rows 6 and 7 and the footer (8 + 6 + 10 + 6 = 30 mm). 222's
    // header would then leave only 4 mm, too little for its 5 mm row.
    r.Pagina = PaginaPequena(50);   // body 40 mm: header 8 + group 6 + five rows
    r.Grupos[0].MantemJunto = true;
    r.Grupos[0].ReimprimeCabecalho = true;
    r.Visoes[0] = TVisaoDados::Memoria("Notas", {"CONTRIB", "NOTA", "VALOR"},
                                        {{"111", 1, 1.0}, {"111", 2, 1.0}, {"111", 3, 1.0}, {"111", 4, 1.0},
                                         {"111", 5, 1.0}, {"111", 6, 1.0}, {"111", 7, 1.0}, {"222", 8, 1.0}});
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    ASSERT_EQ(doc.PageCount(), 3);
    // Page 2 repeats 111's header over its last rows; 222's header moves to
    // page 3 with its row instead of staying alone at the foot of page 2.
    EXPECT_EQ(doc.Textos(2).mid(0, 3), (QStringList{"Relação de notas", "111", "6"}));
    EXPECT_EQ(doc.Textos(3).mid(0, 3), (QStringList{"Relação de notas", "222", "8"}));
    // The repeated header does not reset the count: group 111 still counts all 7 rows across both
    // pages.
    EXPECT_EQ(TextosDe(doc, "gfQtd"), (QStringList{"7", "1"}));
}

TEST(Paginador, CallbacksHideAndComputeTexts) {
    TRelatorio r = relatorioNotas();
    // The taxpayer's heading follows the number's length, as the note reports do.
    TElemento &cab = r.Grupos[0].Cabecalho.Adiciona(TElemento::Rotulo("ghRotulo", {45, 0, 30, 5}, "CNPJ"));
    // The callback reads the current row's CONTRIB, so it runs for each group header printed.
    cab.AoCalcularTexto = [](const TContextoRelatorio &c) {
        return c.Valor("CONTRIB").toString() == "111" ? QStringLiteral("CPF") : QStringLiteral("CNPJ");
    };
    // Rows with VALOR below 1 are hidden. Of the test data, only the 0,10 note falls below.
    r.Detalhe.AoVerificarVisivel = [](const TContextoRelatorio &c) { return c.Valor("VALOR").toDouble() >= 1; };
    // The run fills one page, so a label shown only on page 2 never appears.
    r.Sumario.Elemento("sRotulo")->AoVerificarVisivel = [](const TContextoRelatorio &c) { return c.Pagina() == 2; };
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    EXPECT_EQ(TextosDe(doc, "ghRotulo"), (QStringList{"CPF", "CNPJ"}));
    EXPECT_EQ(TextosDe(doc, "dNota"), (QStringList{"1", "2", "3", "7"}));   // 0,10 hidden
    EXPECT_TRUE(TextosDe(doc, "sRotulo").isEmpty());
    // Group 222 still counts 2 although only note 7 printed, so visibility affects printing but
    // not the totals.
    EXPECT_EQ(TextosDe(doc, "gfQtd"), (QStringList{"3", "2"}));              // a hidden row still counts
}

TEST(Paginador, SubReportPrintsEachMastersDetailRows) {
    TRelatorio r;
    r.AdicionaVisao(TVisaoDados::Memoria("Notas", {"NOTA"}, {{1}, {2}, {3}}));
    auto sub = std::make_shared<TRelatorio>();
    TVisaoDados &itens = sub->AdicionaVisao(TVisaoDados::Memoria(
        "Itens", {"NOTA", "DESCR", "VALOR"}, {{1, "a", 1.0}, {3, "c", 3.0}, {1, "b", 2.0}}));
    // Mestre and Ligacoes filter the sub-report's rows to those whose NOTA equals the current
    // master row's NOTA.
    itens.Mestre = "Notas";
    itens.Ligacoes = {{"NOTA", "NOTA"}};
    sub->CabecalhoPagina.Altura = 4;
    sub->CabecalhoPagina.Adiciona(TElemento::Rotulo("sCab", {0, 0, 20, 4}, "Serviço"));
    sub->Detalhe.Altura = 4;
    sub->Detalhe.Adiciona(TElemento::CampoTexto("sDescr", {0, 0, 20, 4}, "DESCR"));
    sub->Detalhe.Adiciona(TElemento::CampoTexto("sNota", {25, 0, 20, 4}, "NOTA"));   // read from the parent too
    sub->Sumario.Altura = 4;
    sub->Sumario.Adiciona(TElemento::Calculado("sSoma", {0, 0, 20, 4}, TTipoCalculo::Soma, "VALOR", TReinicio::Relatorio,
                                               {}, "0.00"));
    r.Detalhe.Altura = 10;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nota", {0, 0, 10, 5}, "NOTA"));
    r.Detalhe.Adiciona(TElemento::Sub("itens", {10, 5, 80, 5}, sub));
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    // Note 1 gets items a and b in data order, with sum 1 + 2 = 3,00. Note 2 has no items, so its
    // sub-report prints nothing, not even the "Serviço" header. Note 3 gets c with sum 3,00,
    // because the sub-report's summary restarts for each master row.
    EXPECT_EQ(doc.Textos(), (QStringList{"1", "Serviço", "a", "1", "b", "1", "3,00", "2", "3", "Serviço", "c", "3",
                                         "3,00"}));
    // The sub-report's rows are indented by its position.
    EXPECT_DOUBLE_EQ(item(doc, "sDescr")->Area.left(), r.Pagina.MargemEsquerda + 10);
}

TEST(Paginador, UnknownFieldOrViewStopsTheRunWithAMessage) {
    TRelatorio r = relatorioNotas();
    r.Detalhe.Adiciona(TElemento::CampoTexto("x", {0, 0, 10, 5}, "CAMPO_X"));
    try {
        ExecutaRelatorio(r, Opcoes());
        // Reaching here means the run finished despite the unknown field.
        FAIL() << "esperava ERelatorio";
    } catch (const ERelatorio &e) {
        EXPECT_EQ(e.Message(), "O campo \"CAMPO_X\" não existe nos dados do relatório \"Notas\".");
    }
    TRelatorio g = relatorioNotas();
    g.Grupos[0].CampoQuebra = "SEM_CAMPO";
    // An unknown break field fails the same way as an unknown element field.
    EXPECT_THROW(ExecutaRelatorio(g, Opcoes()), ERelatorio);
}

TEST(Paginador, ProgressSeesEachPageAndCanCancel) {
    TRelatorio r;
    r.Pagina = PaginaPequena(100);
    r.AdicionaVisao(linhas(100));
    r.Detalhe.Altura = 10;
    r.Detalhe.Adiciona(TElemento::CampoTexto("n", {0, 0, 20, 10}, "N"));
    int maior = 0;
    TOpcoesExecucao o = Opcoes();
    // Returning false on page 3 asks the run to stop, which must surface as ETarefaCancelada.
    o.Progresso = [&](int pagina, int) { maior = std::max(maior, pagina); return pagina < 3; };
    EXPECT_THROW(ExecutaRelatorio(r, o), ETarefaCancelada);
    // The highest page reported is 3, so the progress callback is not called again after a cancel.
    EXPECT_EQ(maior, 3);
}

TEST(Paginador, ValuesFormatThroughTheProcessFormats) {
    struct Caso { QVariant valor; QString formato; QString esperado; };
    const Caso casos[] = {
        {1234.5, "#,##0.00", "1.234,50"},
        {2.5, "0.00 %", "2,50 %"},
        {-3.0, "#,0.00;-#,0.00", "-3,00"},
        {qint64(42), "", "42"},
        {QDate(2026, 1, 31), "", "31/01/2026"},
        {QDateTime(QDate(2026, 1, 31), QTime(14, 5)), "dd/mm/yyyy hh:nn", "31/01/2026 14:05"},
        {QString("01310100"), "00000-000", "01310-100"},
        {QVariant(), "#,##0.00", ""},
    };
    // The format is streamed with each failure so the failing case can be told apart. A null
    // QVariant gives an empty text even with a numeric format.
    for (const auto &c : casos) EXPECT_EQ(FormataValor(c.valor, c.formato), c.esperado) << c.formato.toStdString();
}

TEST(Paginador, BarCodesDrawInterleavedTwoOfFiveInTheirArea) {
    const QString linha = "34191790010104351004791020150008291070026000";   // a slip's 44 digits
    TRelatorio r;
    r.AdicionaVisao(TVisaoDados::Memoria("V", {"COD"}, {{linha}, {"12A4"}}));
    r.Detalhe.Altura = 15;
    r.Detalhe.Adiciona(TElemento::CodigoDeBarras("cb", {10, 0, 103, 13}, "COD"));
    // Only the 44-character value is shown, which keeps "12A4" from reaching the bar code in the
    // first run.
    r.Detalhe.AoVerificarVisivel = [](const TContextoRelatorio &c) { return c.Valor("COD").toString().size() == 44; };
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    // With one visible row holding one element, the first item of page 1 is the bar code.
    const auto &it = doc.Paginas[0].Itens[0];
    ASSERT_EQ(it.Tipo, TTipoItem::Barras);
    EXPECT_EQ(it.Texto, linha);
    // Start (2 bars), 22 pairs of digits with 5 bars each, stop (2 bars).
    EXPECT_EQ(it.Barras.size(), 2 + 22 * 5 + 2);
    // The element's area shifted by the page margins; every bar must stay inside it, within an
    // epsilon.
    const QRectF area(r.Pagina.MargemEsquerda + 10, r.Pagina.MargemSuperior, 103, 13);
    for (const QRectF &b : it.Barras) EXPECT_TRUE(area.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(b));
    // A text that is not digits cannot be a bar code: the run says so.
    r.Detalhe.AoVerificarVisivel = {};
    try {
        ExecutaRelatorio(r, Opcoes());
        FAIL() << "esperava ERelatorio";
    } catch (const ERelatorio &e) {
        EXPECT_TRUE(e.Message().startsWith("O código de barras \"12A4\" não pode ser gerado")) << e.Message().toStdString();
    }
}

TEST(Paginador, RepeatedHeadersTallerThanThePageStillEnd) {
    // Two repeated group headers that together do not fit under the page
    // header: each page still takes them and one row, and the run ends.
    TRelatorio r;
    // The body is 40 mm, but the page header plus both 20 mm group headers need 48 mm, so no page
    // can hold its headers within the body.
    r.Pagina = PaginaPequena(50);
    r.AdicionaVisao(TVisaoDados::Memoria("V", {"A", "B", "N"}, {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}}));
    r.CabecalhoPagina.Altura = 8;
    for (const char *campo : {"A", "B"}) {
        TGrupo &g = r.AdicionaGrupo(campo, campo);
        g.ReimprimeCabecalho = true;
        g.Cabecalho.Altura = 20;
        g.Cabecalho.Adiciona(TElemento::CampoTexto(QStringLiteral("h") + campo, {0, 0, 10, 5}, campo));
    }
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::CampoTexto("n", {0, 0, 10, 5}, "N"));
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    EXPECT_EQ(TextosDe(doc, "n"), (QStringList{"1", "2", "3"}));
    // A loop that kept starting new pages without placing a row would never end; five pages bounds
    // a run over three rows.
    EXPECT_LE(doc.PageCount(), 5);
}

TEST(Paginador, PageTotalsCountTheRowsPrintedOnThatPage) {
    TRelatorio r;
    // With no page header, 8 rows of 10 mm fit above the 5 mm footer, giving 8, 8, 8 and 6 rows on
    // 4 pages.
    r.Pagina = PaginaPequena(100);   // eight rows of 10 mm a page
    r.AdicionaVisao(linhas(30));
    r.Detalhe.Altura = 10;
    r.Detalhe.Adiciona(TElemento::CampoTexto("n", {0, 0, 20, 10}, "N"));
    // No reset is given, so the sum runs on through every row without restarting at page breaks.
    r.Detalhe.Adiciona(TElemento::Calculado("corrente", {30, 0, 20, 10}, TTipoCalculo::Soma, "N"));
    r.RodapePagina.Altura = 5;
    r.RodapePagina.Adiciona(TElemento::Calculado("qtdPagina", {0, 0, 20, 5}, TTipoCalculo::Contagem, {},
                                                 TReinicio::Pagina));
    r.RodapePagina.Adiciona(TElemento::Calculado("somaPagina", {30, 0, 20, 5}, TTipoCalculo::Soma, "N",
                                                 TReinicio::Pagina));
    const TDocumentoExibicao doc = ExecutaRelatorio(r, Opcoes());
    ASSERT_EQ(doc.PageCount(), 4);
    EXPECT_EQ(TextosDe(doc, "qtdPagina"), (QStringList{"8", "8", "8", "6"}));
    // The sums are 1..8 = 36, 9..16 = 100, 17..24 = 164 and 25..30 = 165.
    EXPECT_EQ(TextosDe(doc, "somaPagina"), (QStringList{"36", "100", "164", "165"}));
    // A running value in the row includes that row.
    EXPECT_EQ(TextosDe(doc, "corrente").mid(0, 3), (QStringList{"1", "3", "6"}));
}

namespace {
// Three reports nested without links, each over n rows: n³ detail lines.
TRelatorio aninhado(int n) {
    // Each level gets its own view of n rows and a detail field named after the level, so each
    // level's texts can be read apart.
    auto nivel = [n](const QString &nome) {
        auto r = std::make_shared<TRelatorio>();
        r->Nome = nome;
        r->AdicionaVisao(linhas(n));
        r->Detalhe.Altura = 4;
        r->Detalhe.Adiciona(TElemento::CampoTexto(nome, {0, 0, 20, 4}, "N"));
        return r;
    };
    std::shared_ptr<TRelatorio> meio = nivel("meio"), fundo = nivel("fundo");
    meio->Detalhe.Altura = 8;
    meio->Detalhe.Adiciona(TElemento::Sub("s2", {5, 4, 80, 4}, fundo));
    // The top level is moved out of the shared object, which is dropped at the end of the
    // statement.
    TRelatorio r = std::move(*nivel("topo"));
    r.Nome = "Contribuintes aninhados";
    r.Detalhe.Altura = 8;
    r.Detalhe.Adiciona(TElemento::Sub("s1", {5, 4, 80, 4}, meio));
    return r;
}
} // namespace

// A definition that multiplies its rows stops at the run's bound with a
// message naming the report and the bound, long before its end, whichever
// bound comes first; within the bounds it runs whole.
TEST(Paginador, ARunThatMultipliesItsRowsStopsAtTheBoundWithAMessage) {
    // The first case stops on pages within 1 GB of memory. The second sets no page bound and stops
    // at 2 MB, and the expected message names the bound that was hit.
    const struct { int paginas; qint64 memoria; QString limite; } casos[] = {
        {40, qint64(1) << 30, "40 páginas"},
        {0, qint64(2) << 20, "2 MB de memória"},
    };
    for (const auto &c : casos) {
        // 60 × 60 × 60 = 216.000 lines of 4 mm.
        TRelatorio r = aninhado(60);   // 216.000 lines, some 4.000 pages
        TOpcoesExecucao o = Opcoes();
        o.LimitePaginas = c.paginas;
        o.LimiteMemoria = c.memoria;
        int paginas = 0;
        // Progress always answers true, so any stop must come from a bound and not from a cancel.
        o.Progresso = [&](int p, int) { paginas = std::max(paginas, p); return true; };
        try {
            ExecutaRelatorio(r, o);
            ADD_FAILURE() << "sem limite: " << c.limite.toStdString();
        } catch (const ETarefaCancelada &) {
            ADD_FAILURE() << "limite tomado por cancelamento";
        } catch (const ERelatorio &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("O relatório \"Contribuintes aninhados\" passou do limite de %1 de uma "
                                                  "geração e foi interrompido. Restrinja os critérios, ou ligue cada "
                                                  "sub-relatório aos dados do relatório em que está.").arg(c.limite));
        }
        // Fewer than 200 pages shows the run stopped near its bound rather than after building
        // everything.
        EXPECT_LT(paginas, 200) << c.limite.toStdString();
    }
    TRelatorio pequeno = aninhado(4);
    TOpcoesExecucao o = Opcoes();
    o.LimitePaginas = 40;
    o.LimiteMemoria = qint64(2) << 20;
    // 4 × 4 × 4 = 64 bottom lines fit within both bounds, so the whole report prints.
    EXPECT_EQ(TextosDe(ExecutaRelatorio(pequeno, o), "fundo").size(), 64);
    // The defaults hold a long report of office size.
    const TOpcoesExecucao padrao;
    // The default bounds must allow at least 10.000 pages and 512 MB.
    EXPECT_GE(padrao.LimitePaginas, 10000);
    EXPECT_GE(padrao.LimiteMemoria, qint64(512) << 20);
}

namespace {
qint64 residentePaginador() {
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The second field of statm is the resident size in pages; multiplying by the page size gives
    // bytes. If the file cannot be opened, the result is 0.
    return QString::fromLatin1(f.readAll()).split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}
} // namespace

// What a run stopped at its bound built goes back to the system: the
// program's memory after the run is near what it was before, run after run.
TEST(Paginador, ARunStoppedAtTheBoundGivesItsMemoryBack) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the checker's allocator keeps what is freed in quarantine, out of the C library's reach";
#endif
    TRelatorio r = aninhado(60);
    TOpcoesExecucao o = Opcoes();
    o.LimitePaginas = 3000;
    const auto roda = [&] {
        try {
            ExecutaRelatorio(r, o);
            ADD_FAILURE() << "sem limite";
        } catch (const ERelatorio &) {
        }
    };
    // The caches of a first run (fonts, measures) stay: a small one fills them.
    TRelatorio pequeno = aninhado(2);
    // Without this warm-up, the caches filled by the first run would count as memory not given
    // back.
    ExecutaRelatorio(pequeno, Opcoes());
    const qint64 antes = residentePaginador();
    for (int i = 0; i < 3; ++i) {
        roda();
        // Each of the three stopped runs must leave resident memory within 32 MB of the baseline,
        // so repeated runs cannot add up.
        EXPECT_LT(residentePaginador() - antes, qint64(32) << 20) << "execução " << i + 1;
    }
}
