// Stored definitions: our own XML, read back to the same report; the older
// program's templates and broken files are refused with a message.
#include "desktopbrasileiro.h"
#include "relatorioteste.h"
#include "testdb.h"
#include "foundation/leitura/leituraprotegida.h"
#include "foundation/leitura/sqlleitura.h"
#include "reports/funcoesrelatorio.h"
#include "reports/motor/definicaoxml.h"
#include "reports/motor/dispositivos.h"
#include "reports/motor/scriptrel.h"
#include "reports/motor/eventosscript.h"
#include "fuzzdefinicao.h"
#include "leitoresexternos.h"
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

using namespace relteste;

namespace {

// A report with every kind of element, a group, a sub-report and scripts.
TRelatorio completo() {
    TRelatorio r;
    r.Nome = QStringLiteral("Completo <&> \"ç\"");
    r.Pagina = TConfigPagina::Carta(TConfigPagina::Paisagem);
    r.Pagina.MargemEsquerda = 12.5;
    r.Script = QStringLiteral("function dobro(x) { return x * 2; }");
    r.AdicionaVisao(TVisaoDados::Memoria("Notas", {"CONTRIB", "NOTA", "VALOR", "DATA"},
                                         {{"111", 1, 10.5, QDate(2026, 1, 2)}, {"111", 2, 0.25, QDate(2026, 1, 3)},
                                          {"222", 3, 7.0, QVariant()}}));
    TVisaoDados &sql = r.AdicionaVisao(TVisaoDados::Consulta("Itens", "SELECT * FROM ITENS WHERE NOTA = :NOTA",
                                                             {{"DT", QDate(2026, 2, 1)}, {"N", 5}}));
    sql.Mestre = "Notas";
    sql.Ligacoes = {{"NOTA", "NOTA"}};
    r.CabecalhoPagina.Altura = 10;
    TElemento &t = r.CabecalhoPagina.Adiciona(TElemento::Rotulo("lbTitulo", {0, 0, 100, 6}, "Título\r\nsegunda"));
    t.Fonte.Negrito = t.Fonte.Italico = true;
    t.Fonte.Tamanho = 12;
    r.CabecalhoPagina.Adiciona(TElemento::VariavelSistema("pg", {150, 0, 40, 5}, TVariavelSistema::PaginaDeTotal));
    r.CabecalhoPagina.Adiciona(TElemento::Linha("ln", {0, 9, 190, 0}, 0.5));
    TElemento &f = r.CabecalhoPagina.Adiciona(TElemento::FormaGeometrica("caixa", {0, 0, 190, 9}, TTipoForma::Elipse));
    f.CorFundo = QColor(200, 200, 200);
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::red);
    r.CabecalhoPagina.Adiciona(TElemento::Figura("logo", {100, 0, 8, 4}, img));
    TGrupo &g = r.AdicionaGrupo("gContrib", "CONTRIB");
    g.MantemJunto = g.ReimprimeCabecalho = true;
    g.Cabecalho.Altura = 5;
    g.Cabecalho.Adiciona(TElemento::CampoTexto("ghContrib", {0, 0, 30, 5}, "CONTRIB", "000\\.000"));
    g.Rodape.Altura = 5;
    g.Rodape.Adiciona(TElemento::Calculado("gfSoma", {0, 0, 30, 5}, TTipoCalculo::Maximo, "VALOR", TReinicio::Grupo,
                                           "gContrib", "#,##0.00"));
    r.Detalhe.Altura = 5;
    TElemento &v = r.Detalhe.Adiciona(TElemento::CampoTexto("valor", {0, 0, 30, 5}, "VALOR", "#,##0.00"));
    v.Alinhamento = Qt::AlignRight | Qt::AlignVCenter;
    v.EventoTexto = QStringLiteral("return Texto + ' / ' + dobro(Campo('VALOR'));");
    TElemento &d = r.Detalhe.Adiciona(TElemento::CampoTexto("data", {40, 0, 30, 5}, "DATA"));
    d.EventoVisivel = QStringLiteral("return Campo('CONTRIB') == '111';");
    r.Detalhe.Adiciona(TElemento::Memo("obs", {80, 0, 50, 5}, "CONTRIB"));
    TElemento &b = r.Detalhe.Adiciona(TElemento::CodigoDeBarras("barras", {140, 0, 50, 5}, {}));
    b.Texto = "12345678";
    b.BarrasComTexto = true;
    auto sub = std::make_shared<TRelatorio>();
    sub->Detalhe.Altura = 4;
    sub->Detalhe.Adiciona(TElemento::Rotulo("sub", {0, 0, 10, 4}, "x"));
    r.Detalhe.Adiciona(TElemento::Sub("subItens", {0, 5, 100, 0}, sub));
    r.Sumario.Altura = 5;
    r.Sumario.Visivel = false;
    return r;
}

} // namespace

TEST(DefinicaoXML, SavedDefinitionReadsBackToTheSameReport) {
    DesktopBrasileiro desktop;   // numbers in files must not follow it
    ASSERT_TRUE(desktop.ok) << "locale pt_BR.UTF-8 ausente";
    const TRelatorio r = completo();
    const QByteArray xml = DefinicaoParaXML(r);
    QDomDocument dom;
    ASSERT_TRUE(dom.setContent(xml));
    EXPECT_EQ(dom.documentElement().tagName(), "relatorio");
    EXPECT_EQ(dom.documentElement().attribute("versao"), "1");
    const auto lido = DefinicaoDeXML(xml);
    EXPECT_EQ(DefinicaoParaXML(*lido), xml);
    // What the file keeps, field by field where a writer/reader pair could
    // both forget it.
    EXPECT_EQ(lido->Nome, r.Nome);
    EXPECT_EQ(lido->Pagina.Orientacao, TConfigPagina::Paisagem);
    EXPECT_DOUBLE_EQ(lido->Pagina.MargemEsquerda, 12.5);
    EXPECT_EQ(lido->Visoes[0].Linhas[0][3], QVariant(QDate(2026, 1, 2)));
    EXPECT_TRUE(lido->Visoes[0].Linhas[2][3].isNull());
    EXPECT_EQ(lido->Visoes[1].Parametros.value(0).second, QVariant(QDate(2026, 2, 1)));
    EXPECT_EQ(lido->Visoes[1].Ligacoes.value(0), (QPair<QString, QString>{"NOTA", "NOTA"}));
    EXPECT_EQ(lido->Elemento("lbTitulo")->Texto, "Título\r\nsegunda");
    EXPECT_TRUE(lido->Elemento("lbTitulo")->Fonte.Italico);
    EXPECT_EQ(lido->Elemento("caixa")->CorFundo, QColor(200, 200, 200));
    EXPECT_EQ(lido->Elemento("logo")->Imagem.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(lido->Elemento("valor")->Alinhamento, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(lido->Grupos[0].ReimprimeCabecalho);
    ASSERT_TRUE(lido->Elemento("subItens")->SubRelatorio);
    EXPECT_FALSE(lido->Sumario.Visivel);
    // Views read from a stored definition may only read.
    EXPECT_TRUE(lido->Visoes[1].SomenteConsulta);
}

// A control character pasted into a text, a name or a value would make the
// saved definition unreadable: it is dropped (a separator code becomes a
// space), line breaks and tabs kept.
TEST(DefinicaoXML, ControlCharactersNeverReachTheSavedFile) {
    TRelatorio r = completo();
    r.Nome = QStringLiteral("Notas\x01 do m\x1F" "es");
    r.Script = QStringLiteral("// linha 1\r\n\tvar x = 1;\x0B\n");
    r.Elemento("lbTitulo")->Texto = QStringLiteral("T\x02ítulo\r\nsegunda\x7F");
    r.Elemento("valor")->Formato = QStringLiteral("#,##0.00\x03");
    r.Visoes[0].Linhas[0][0] = QStringLiteral("11\x1B" "1");
    const QByteArray xml = DefinicaoParaXML(r);
    EXPECT_EQ(leitores::xmllint(xml).toStdString(), "");
    const auto lido = DefinicaoDeXML(xml);
    EXPECT_EQ(lido->Nome, "Notas do m es");   // a field separator parts the words
    EXPECT_EQ(lido->Script, "// linha 1\r\n\tvar x = 1;\n");
    EXPECT_EQ(lido->Elemento("lbTitulo")->Texto, QString::fromUtf8("Título\r\nsegunda"));
    EXPECT_EQ(lido->Elemento("valor")->Formato, "#,##0.00");
    EXPECT_EQ(lido->Visoes[0].Linhas[0][0], QVariant("111"));
}

TEST(DefinicaoXML, StoredReportRunsItsEventCode) {
    TRelatorio r = completo();
    r.Visoes.removeLast();   // the SQL view needs a database
    r.Detalhe.Elementos.removeLast();
    const auto lido = DefinicaoDeXML(DefinicaoParaXML(r));
    const TDocumentoExibicao doc = ExecutaRelatorio(*lido, Opcoes());
    EXPECT_EQ(TextosDe(doc, "valor"), (QStringList{"10,50 / 21", "0,25 / 0.5", "7,00 / 14"}));
    EXPECT_EQ(TextosDe(doc, "data"), (QStringList{"02/01/2026", "03/01/2026"}));
    EXPECT_EQ(TextosDe(doc, "barras"), (QStringList{"12345678", "12345678", "12345678"}));
}

TEST(DefinicaoXML, OlderTemplatesAndBrokenFilesAreRefusedWithAMessage) {
    const QString antigo = "Este relatório foi gravado no formato do gerador de relatórios anterior e não pode ser "
                           "convertido.\r\nCrie-o novamente no editor de relatórios.";
    struct Caso { QByteArray dados; QString inicio; };
    const Caso casos[] = {
        {"object ppReport1: TppReport\r\n  AutoStop = False\r\nend\r\n", antigo},
        {"  \r\nOBJECT PPREPORT: TppReport", antigo},
        {QByteArray("TPF0\x09TppReport\x00\x01", 16), antigo},
        {"<relatorio versao=\"2\" nome=\"x\"/>", "A definição do relatório foi gravada por uma versão mais nova"},
        {"<relatorio nome=\"x\"/>", "A definição do relatório não informa a sua versão."},
        {"<relatorio versao=\"1\"><banda tipo=\"detalhe\" altura=\"x\"/></relatorio>",
         "A definição do relatório tem um valor inválido em \"altura\" da banda Detalhe: \"x\""},
        {"<relatorio versao=\"1\"><banda", "A definição do relatório está danificada"},
        {"<html/>", "O arquivo não contém uma definição de relatório."},
    };
    for (const auto &c : casos) {
        try {
            DefinicaoDeXML(c.dados);
            ADD_FAILURE() << "aceitou: " << c.dados.toStdString();
        } catch (const ERelatorio &e) {
            EXPECT_TRUE(e.Message().startsWith(c.inicio)) << e.Message().toStdString();
        }
    }
    EXPECT_TRUE(FormatoAntigoDefinicao("TPF0"));
    EXPECT_FALSE(FormatoAntigoDefinicao(DefinicaoParaXML(TRelatorio())));
}

namespace {

// A report whose detail holds a sub-report, niveis deep.
QByteArray encaixado(int niveis) {
    QByteArray abre, fecha;
    for (int i = 0; i < niveis; ++i) {
        abre += "<relatorio versao=\"1\"><banda tipo=\"detalhe\" altura=\"5\"><elemento tipo=\"subrelatorio\" "
                "nome=\"s\" largura=\"10\" altura=\"5\">";
        fecha.prepend("</elemento></banda></relatorio>");
    }
    return "<?xml version=\"1.0\"?>" + abre + "<relatorio versao=\"1\"/>" + fecha;
}

// A flat report of n labels, each with bytes of text.
QByteArray plano(int n, int bytes = 1) {
    const QByteArray rotulo = "<elemento tipo=\"rotulo\" nome=\"r\" largura=\"10\" altura=\"5\"><texto>" +
                              QByteArray(bytes, 'x') + "</texto></elemento>";
    return "<relatorio versao=\"1\"><banda tipo=\"detalhe\" altura=\"5\">" + rotulo.repeated(n) + "</banda></relatorio>";
}

} // namespace

// A template from outside is measured flat before any tree is built: nesting
// that would overflow the stack, and size or element counts that would take
// gigabytes, are refused naming what is too large. Real shapes still load.
TEST(DefinicaoXML, TemplatesPastTheBoundsAreRefusedBeforeTheyAreParsed) {
    struct Caso { const char *nome; QByteArray dados; QString inicio; };
    const Caso casos[] = {
        {"8000 niveis", encaixado(8000), "O modelo de relatório tem níveis encaixados demais: mais de 64"},
        {"30 niveis", encaixado(30), "O modelo de relatório tem níveis encaixados demais"},
        {"60 mil elementos", plano(30000), "O modelo de relatório tem elementos demais: mais de 50000"},
        {"9 MB", plano(2000, 4800), "O modelo de relatório é grande demais: 9,"},
    };
    for (const Caso &c : casos) {
        try {
            DefinicaoDeXML(c.dados);
            ADD_FAILURE() << "aceitou " << c.nome;
        } catch (const ERelatorio &e) {
            EXPECT_TRUE(e.Message().startsWith(c.inicio)) << c.nome << ": " << e.Message().toStdString();
        }
    }
    // Twenty sub-reports deep and thousands of elements are still a report.
    std::unique_ptr<TRelatorio> r = DefinicaoDeXML(encaixado(20));
    int niveis = 0;
    for (const TRelatorio *s = r.get(); s && !s->Detalhe.Elementos.isEmpty(); s = s->Detalhe.Elementos[0].SubRelatorio.get())
        ++niveis;
    EXPECT_EQ(niveis, 20);
    EXPECT_EQ(DefinicaoDeXML(plano(12000))->Detalhe.Elementos.size(), 12000);
}

// Read off the caller's thread, a template comes back whole; a cancel stops
// the read with the cancel's message instead of a report.
TEST(DefinicaoXML, ATemplateIsReadOffTheThreadAndACancelStopsIt) {
    const QByteArray xml = DefinicaoParaXML(completo());
    EXPECT_EQ(DefinicaoParaXML(*DefinicaoDeXMLEmEspera(xml)), xml);
    const std::atomic<bool> cancelado{true};
    for (const QByteArray &dados : {xml, plano(12000)})
        EXPECT_THROW(DefinicaoDeXML(dados, &cancelado), ETarefaCancelada);
    TLeituraCancelavel escopo;
    escopo.Cancela();
    EXPECT_THROW(DefinicaoDeXMLEmEspera(plano(12000)), ETarefaCancelada);
}

// A stored report's text stays in its element: a long name is cut with "…"
// inside its 60 mm (the fixed layouts' rule) and no longer runs over the
// number and the amount beside it; a short one prints as it is. Read back
// from the PDF by an outside reader.
TEST(DefinicaoXML, AStoredReportCutsALongTextToItsElement) {
    const QString longo = QStringLiteral("Comércio de Materiais de Construção e Ferragens Irmãos Albuquerque Nogueira "
                                         "Ltda Filial Centro");
    TRelatorio r;
    r.AdicionaVisao(TVisaoDados::Memoria("Notas", {"NOME", "NUMERO", "VALOR"},
                                         {{longo, 12345, 10.5}, {"Padaria Central", 678, 7.25}}));
    r.Detalhe.Altura = 6;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nome", {0, 0, 60, 5}, "NOME"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("numero", {62, 0, 20, 5}, "NUMERO"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("valor", {85, 0, 30, 5}, "VALOR", "#,##0.00"));
    std::unique_ptr<TRelatorio> guardado = DefinicaoDeXML(DefinicaoParaXML(r));
    const TDocumentoExibicao doc = ExecutaRelatorio(*guardado, Opcoes());
    const QStringList nomes = TextosDe(doc, "nome");
    ASSERT_EQ(nomes.size(), 2);
    EXPECT_TRUE(nomes[0].endsWith(QStringLiteral("…"))) << nomes[0].toStdString();
    EXPECT_TRUE(longo.startsWith(nomes[0].chopped(1)));
    EXPECT_LE(LarguraTexto(TFonte(), nomes[0]), 60.0);
    EXPECT_EQ(nomes[1], QStringLiteral("Padaria Central"));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("notas.pdf");
    GravaPDF(doc, pdf);
    QStringList linhas = TextoPDF(pdf).split(u'\n');
    linhas.removeIf([](const QString &l) { return l.trimmed().isEmpty(); });   // the page's form feed
    ASSERT_EQ(linhas.size(), 2) << TextoPDF(pdf).toStdString();
    EXPECT_EQ(linhas[0].simplified(), nomes[0] + QStringLiteral(" 12345 10,50"));
    EXPECT_EQ(linhas[1].simplified(), QStringLiteral("Padaria Central 678 7,25"));
}

// The page cuts a long name; the data files carry it whole, as they carry
// numbers and dates: the spreadsheet (read by openpyxl), the HTML (read by
// a parser), the RTF and the text file. The PDF shows the cut.
TEST(DefinicaoXML, AStoredReportsDataFilesCarryTheWholeText) {
    const QString longo = QStringLiteral("INDÚSTRIA E COMÉRCIO DE EQUIPAMENTOS HIDRÁULICOS E PNEUMÁTICOS "
                                         "SANTA RITA LTDA - Filial Centro Norte");
    ASSERT_EQ(longo.size(), 100);
    TRelatorio r;
    r.AdicionaVisao(TVisaoDados::Memoria("Notas", {"NOME", "VALOR"}, {{longo, 10.5}}));
    r.Detalhe.Altura = 6;
    r.Detalhe.Adiciona(TElemento::CampoTexto("nome", {0, 0, 60, 5}, "NOME"));
    r.Detalhe.Adiciona(TElemento::CampoTexto("valor", {62, 0, 30, 5}, "VALOR", "#,##0.00"));
    std::unique_ptr<TRelatorio> guardado = DefinicaoDeXML(DefinicaoParaXML(r));
    const TDocumentoExibicao doc = ExecutaRelatorio(*guardado, Opcoes());
    const QString cortado = TextosDe(doc, "nome").value(0);
    ASSERT_TRUE(cortado.endsWith(QStringLiteral("…"))) << cortado.toStdString();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("R.PDF"), xlsx = dir.filePath("R.XLSX"), html = dir.filePath("R.HTML"),
                  rtf = dir.filePath("R.RTF"), txt = dir.filePath("R.TXT");
    GravaPDF(doc, pdf);
    GravaXLSX(doc, xlsx);
    GravaHTML(doc, html);
    GravaRTF(doc, rtf);
    GravaTXT(doc, txt);
    EXPECT_EQ(TextoPDF(pdf).simplified(), cortado + QStringLiteral(" 10,50"));
    QString erro;
    EXPECT_EQ(leitores::celulasXlsx(xlsx, &erro), longo + QStringLiteral("\t10.5\n")) << erro.toStdString();
    EXPECT_TRUE(leitores::textoHtml(html).split(u'\n').contains(longo)) << leitores::textoHtml(html).toStdString();
    QFile t(txt);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(t.readAll()).simplified(), longo + QStringLiteral(" 10,50"));
    QFile f(rtf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray corpo = f.readAll();
    EXPECT_TRUE(corpo.contains("SANTA RITA LTDA - Filial Centro Norte")) << corpo.toStdString();
    EXPECT_FALSE(corpo.contains("\\u8230")) << "reticências no RTF";
}

// Amounts, counts and system values of a stored report stay inside their
// element too, and are never cut into another-looking number: the font
// shrinks, and where even that does not fit the element shows "#" marks.
// No word of the PDF prints over another (read back by pdftotext).
TEST(DefinicaoXML, AStoredReportsValuesNeverPrintOverTheirNeighbours) {
    const struct { double largura; bool inteiro; } casos[] = {{14, true}, {40, true}, {6, false}};
    for (const auto &c : casos) {
        TRelatorio r;
        r.Nome = "Somas";
        r.AdicionaVisao(TVisaoDados::Memoria("Notas", {"VALOR"}, {{1000000.0}, {1335.06}}));
        r.Detalhe.Altura = 6;
        r.Detalhe.Adiciona(TElemento::Rotulo("item", {0, 0, 20, 5}, "Item"));
        r.Sumario.Altura = 6;
        r.Sumario.Adiciona(TElemento::Rotulo("rotulo", {0, 0, 20, 5}, "Total geral:"));
        TElemento &soma = r.Sumario.Adiciona(TElemento::Calculado("soma", {20, 0, c.largura, 5}, TTipoCalculo::Soma,
                                                                  "VALOR", TReinicio::Relatorio, {}, "#,##0.00"));
        soma.Alinhamento = Qt::AlignRight | Qt::AlignVCenter;
        r.Sumario.Adiciona(TElemento::VariavelSistema("data", {22 + c.largura, 0, c.largura / 2, 5},
                                                      TVariavelSistema::Data));
        r.Sumario.Adiciona(TElemento::Rotulo("depois", {24 + c.largura * 1.5, 0, 30, 5}, "Fim"));
        std::unique_ptr<TRelatorio> guardado = DefinicaoDeXML(DefinicaoParaXML(r));
        const TDocumentoExibicao doc = ExecutaRelatorio(*guardado, Opcoes());
        const QString texto = TextosDe(doc, "soma").value(0);
        if (c.inteiro) EXPECT_EQ(texto, "1.001.335,06") << c.largura;
        else EXPECT_TRUE(!texto.isEmpty() && texto.count(u'#') == texto.size()) << texto.toStdString();
        QTemporaryDir dir;
        const QString pdf = dir.filePath("R.PDF");
        GravaPDF(doc, pdf);
        const QVector<TPalavraPDF> palavras = PalavrasPDF(pdf);
        ASSERT_FALSE(palavras.isEmpty());
        EXPECT_EQ(PalavrasSobrepostas(palavras), QStringList()) << c.largura;
        QStringList lidas;
        for (const auto &p : palavras) lidas << p.texto;
        EXPECT_TRUE(lidas.contains(texto)) << lidas.join(' ').toStdString();
        // The spreadsheet keeps the amount whole and typed.
        const QString xlsx = dir.filePath("R.XLSX");
        GravaXLSX(doc, xlsx);
        EXPECT_TRUE(leitores::celulasXlsx(xlsx).contains(QStringLiteral("Total geral:\t1001335.06"))) << c.largura;
    }
}

TEST(DefinicaoXML, OnlyASingleReadingStatementCountsAsReadOnly) {
    struct Caso { QString sql; bool aceita; };
    const Caso casos[] = {
        {"SELECT * FROM NFEMITIDA WHERE CAD_CNPJCPF = :C", true},
        {"  select 1 from rdb$database;  ", true},
        {"WITH X AS (SELECT 1 AS A) SELECT A FROM X", true},
        {"SELECT 'a;b' AS T, \"X;\" FROM T -- ; comentário", true},
        {"SELECT 1; DELETE FROM USUARIO", false},
        {"DELETE FROM USUARIO", false},
        {"UPDATE USUARIO SET USU_SENHA = ''", false},
        {"WITH D AS (DELETE FROM USUARIO RETURNING *) SELECT * FROM D", false},
        {"SELECT 'aberto", false},
        {"/* SELECT */ DROP TABLE USUARIO", false},
        {"", false},
    };
    for (const auto &c : casos) EXPECT_EQ(EhSelectUnico(c.sql), c.aceita) << c.sql.toStdString();
}

TEST(DefinicaoXML, ScriptEnginesGetEveryRegisteredFunction) {
    AdicionaRegistradorScript("teste", [](QJSEngine &m) {
        m.globalObject().setProperty("Soma2", m.evaluate("(function(a, b) { return a + b; })"));
        m.globalObject().setProperty("Recusa", m.evaluate("(function() { throw new Error('Recusado.'); })"));
    });
    auto motor = CriaMotorScript();
    EXPECT_EQ(motor->evaluate("Soma2(2, 3)").toInt(), 5);
    EXPECT_TRUE(RegistradoresScript().contains("teste"));
    // A report's event code sees them too; an error in it stops the run with a message.
    TRelatorio r;
    r.AdicionaVisao(TVisaoDados::Memoria("V", {"A"}, {{QVariant(1)}}));
    r.Detalhe.Altura = 5;
    TElemento &e = r.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x"));
    e.EventoTexto = "return Soma2(Campo('A'), 40);";
    EXPECT_EQ(ExecutaRelatorio(r, Opcoes()).Textos(), QStringList{"41"});
    e.EventoTexto = "return naoExiste();";
    const QString erro = ErroDe(r);
    EXPECT_TRUE(erro.startsWith("Erro no código do relatório (linha 1): ")) << erro.toStdString();
    // What a report function refuses reaches the user in its own words, not
    // behind the engine's English error name.
    e.EventoTexto = "var x = 1;\nthrow new Error('Valor recusado.');";
    EXPECT_TRUE(ErroDe(r).startsWith("Erro no código do relatório (linha 2): Valor recusado.")) << ErroDe(r).toStdString();
    // A function's refusal names the line that called it.
    e.EventoTexto = "var x = 1;\n\nreturn Recusa();";
    EXPECT_TRUE(ErroDe(r).startsWith("Erro no código do relatório (linha 3): Recusado.")) << ErroDe(r).toStdString();
    RemoveRegistradorScript("teste");
    EXPECT_TRUE(CriaMotorScript()->evaluate("typeof Soma2").toString() == "undefined");
}

// Geometry that is not a finite number in a sane range never reaches the
// paginator (a page margin of nan never finished): the loader names the part.
TEST(DefinicaoXML, GeometryOutOfASaneRangeIsRefusedNamingThePart) {
    // One attribute of the part: the page, a band (by type), an element or
    // its font (by the element's name).
    auto altera = [](const QString &parte, const QString &nome, const QString &atributo, const QString &valor) {
        QDomDocument d;
        d.setContent(fuzzdef::Semente());
        const QString tag = parte == "fonte" ? "elemento" : parte;
        const QDomNodeList nos = d.elementsByTagName(tag);
        for (int i = 0; i < nos.size(); ++i) {
            QDomElement e = nos.at(i).toElement();
            if (!nome.isEmpty() && e.attribute(parte == "banda" ? "tipo" : "nome") != nome) continue;
            if (parte == "fonte") e = e.firstChildElement("fonte");
            e.setAttribute(atributo, valor);
            break;
        }
        return d.toByteArray();
    };
    auto recusa = [](const QByteArray &xml) {
        try {
            DefinicaoDeXML(xml);
            return QStringLiteral("(aceita)");
        } catch (const ERelatorio &e) {
            return e.Message();
        }
    };
    // Where the value is and the range the message gives.
    struct Caso { QString parte, nome, atributo, valor, onde, faixa; };
    const Caso casos[] = {
        {"pagina", "", "margemEsquerda", "nan", "da página", "0 a 1000"},
        {"pagina", "", "margemSuperior", "-inf", "da página", "0 a 1000"},
        {"pagina", "", "largura", "1e308", "da página", "10 a 5000"},
        {"elemento", "valor", "x", "inf", "do elemento \"valor\"", "-5000 a 5000"},
        {"elemento", "obs", "altura", "-3", "do elemento \"obs\"", "0 a 5000"},
        {"elemento", "ln", "espessura", "nan", "do elemento \"ln\"", "0 a 100"},
        {"fonte", "titulo", "tamanho", "0", "da fonte do elemento \"titulo\"", "1 a 500"},
        {"banda", "sumario", "altura", "NaN", "da banda Sumário", "0 a 5000"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(recusa(altera(c.parte, c.nome, c.atributo, c.valor)),
                  QStringLiteral("A definição do relatório tem um valor inválido em \"%1\" %2: \"%3\" (aceito de %4).")
                      .arg(c.atributo, c.onde, c.valor, c.faixa));
    EXPECT_EQ(recusa(altera("pagina", "", "margemDireita", "200")),
              "A definição do relatório tem margens que não deixam espaço na página.");
    EXPECT_FALSE(ExecutaRelatorio(*DefinicaoDeXML(fuzzdef::Semente()), Opcoes()).Paginas.isEmpty());
}

// A brief, fixed run of the loader's fuzzing (bench/fuzz_run.sh runs it for
// longer): every mutation is loaded or refused with a message, and what
// loads paginates to its end.
TEST(DefinicaoXML, MutatedDefinitionsLoadOrAreRefused) {
    const QByteArray semente = fuzzdef::Semente();
    std::mt19937 g(20261213);
    QByteArray atual = semente;
    for (int i = 0; i < 300; ++i) {
        atual = fuzzdef::Muta(i % 8 == 0 ? semente : atual, g);
        ASSERT_TRUE(fuzzdef::Exercita(atual)) << atual.toStdString();
    }
}

// Event code that never ends is interrupted at the time limit, and the user
// is told which report and which event; the next run works.
TEST(DefinicaoXML, EndlessEventCodeIsInterruptedNamingReportAndEvent) {
    const int antes = LimiteScriptRelatorioMs;
    LimiteScriptRelatorioMs = 300;
    auto roda = [](const QString &modulo, const QString &evento) {
        TRelatorio r;
        r.Nome = "Laço";
        r.Script = modulo;
        r.AdicionaVisao(TVisaoDados::Memoria("V", {"A"}, {{QVariant(1)}}));
        r.Detalhe.Altura = 5;
        r.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x")).EventoTexto = evento;
        try {
            return ExecutaRelatorio(r, Opcoes()).Textos().join(",");
        } catch (const ERelatorio &e) {
            return e.Message();
        }
    };
    EXPECT_EQ(roda({}, "while (true) {}"), "O código do relatório \"Laço\" passou do tempo limite de 1 segundo no evento "
                                           "texto do elemento \"r\" e foi interrompido.");
    EXPECT_EQ(roda("for (;;) {}", "return 'y';"), "O código do relatório \"Laço\" passou do tempo limite de 1 segundo "
                                                  "no evento módulo do relatório e foi interrompido.");
    LimiteScriptRelatorioMs = antes;   // a loaded machine may pause a short run longer than the test's limit
    EXPECT_EQ(roda({}, "return 'y';"), "y");
}

// A stored report's module runs at every generation, whatever the report
// holds: with no event, with no rows, in a sub-report. Code that never
// ends, fails or ignores the interrupt stops the first run with the usual
// message.
TEST(DefinicaoXML, HostileModuleCodeStopsTheFirstRunWithAMessage) {
    const int antes = LimiteScriptRelatorioMs;
    LimiteScriptRelatorioMs = 500;
    const QString tempo = "O código do relatório \"Módulo\" passou do tempo limite de 1 segundo no evento módulo do "
                          "relatório e foi interrompido.";
    const struct { QString modulo, fim; } modulos[] = {
        {"while(true){}", tempo},
        {"function f(){try{f()}finally{f()}} f();", tempo},
        {"throw 1", "Erro no código do relatório (linha 1): "},
    };
    const auto semEvento = [](TRelatorio &r) {
        r.AdicionaVisao(TVisaoDados::Memoria("V", {"A"}, {{QVariant(1)}}));
        r.Detalhe.Altura = 5;
        r.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x"));
    };
    const struct { const char *forma; std::function<void(TRelatorio &, const QString &)> monta; } formas[] = {
        {"sem evento", [&](TRelatorio &r, const QString &m) { semEvento(r); r.Script = m; }},
        {"sem linhas", [](TRelatorio &r, const QString &m) {
             r.AdicionaVisao(TVisaoDados::Memoria("V", {"A"}, {}));
             r.Detalhe.Altura = 5;
             r.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x")).EventoTexto = "return 'y';";
             r.Script = m;
         }},
        {"sem bandas", [](TRelatorio &r, const QString &m) { r.Script = m; }},
        {"no sub-relatório", [&](TRelatorio &r, const QString &m) {
             semEvento(r);
             auto sub = std::make_shared<TRelatorio>();
             sub->Nome = "Módulo";
             semEvento(*sub);
             sub->Script = m;
             r.Detalhe.Adiciona(TElemento::Sub("s", {0, 0, 10, 5}, sub));
         }},
    };
    for (const auto &f : formas)
        for (const auto &m : modulos) {
            TRelatorio r;
            r.Nome = "Módulo";
            f.monta(r, m.modulo);
            // As the explorer loads it from the database.
            std::unique_ptr<TRelatorio> lido = DefinicaoDeXML(DefinicaoParaXML(r));
            const QString fim = ErroDe(*lido);
            EXPECT_TRUE(fim.startsWith(m.fim)) << f.forma << ": " << m.modulo.toStdString() << " -> " << fim.toStdString();
        }
    LimiteScriptRelatorioMs = antes;
    // A value thrown by an event is an error too, at its line.
    TRelatorio r = ComEventoTexto("Evento", "var a = 1;\nthrow 'falhou';");
    EXPECT_EQ(ErroDe(r), "Erro no código do relatório (linha 2): falhou\r\nvar a = 1;\nthrow 'falhou';");
}

// An error names the user's own line, also when the engine finds it only
// at the end of the code (an unfinished statement), and whatever line ends
// the designer left after it.
TEST(DefinicaoXML, ACodeErrorNamesTheUsersLine) {
    const struct { QString evento; int linha; } casos[] = {
        {"return (1", 1},
        {"return (1\n", 1},
        {"return (1\r\n\r\n", 1},
        {"}", 1},
        {"var a = 1;\nreturn (a\n", 2},
        {"var a = 1;\nreturn naoExiste();\n", 2},
    };
    for (const auto &c : casos) {
        TRelatorio r = ComEventoTexto("Linhas", c.evento);
        std::unique_ptr<TRelatorio> lido = DefinicaoDeXML(DefinicaoParaXML(r));
        const QString erro = ErroDe(*lido);
        EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro no código do relatório (linha %1): ").arg(c.linha)))
            << c.evento.toStdString() << " -> " << erro.toStdString();
    }
}

// What the code prints to the console reaches no terminal the user sees.
TEST(DefinicaoXML, TheCodesConsoleGoesNowhere) {
    QTemporaryDir dir;
    QFile saida(dir.filePath("stderr"));
    ASSERT_TRUE(saida.open(QIODevice::ReadWrite));
    const int antes = ::dup(2);
    ::dup2(saida.handle(), 2);
    TRelatorio r = ComEventoTexto("Console", "console.log('marca-console'); console.error('marca-console'); "
                                             "console.warn('marca-console'); return 'y';");
    const QString texto = ExecutaRelatorio(r, Opcoes()).Textos().join(",");
    ::dup2(antes, 2);
    ::close(antes);
    EXPECT_EQ(texto, "y");
    saida.seek(0);
    EXPECT_FALSE(saida.readAll().contains("marca-console"));
}

// "Cancelar" on the wait window must reach code that never ends: the code
// runs on a thread of its own while the report's thread handles its events,
// so a cancel from those events (or from another thread) interrupts it at
// once, long before the time limit. The user is told which report and
// event, as information; the next run works.
TEST(DefinicaoXML, ACancelInterruptsEndlessEventCode) {
    ASSERT_GE(LimiteScriptRelatorioMs, 30000);
    auto roda = [](const QString &modulo, const QString &visivel, const QString &texto, bool deOutraThread) {
        TRelatorio r;
        r.Nome = "Laço";
        r.Script = modulo;
        r.AdicionaVisao(TVisaoDados::Memoria("V", {"A"}, {{QVariant(1)}, {QVariant(2)}}));
        r.Detalhe.Altura = 5;
        TElemento &e = r.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x"));
        e.EventoVisivel = visivel;
        e.EventoTexto = texto;
        TLeituraCancelavel escopo;
        CancelaDepois cancela(escopo, 1000, deOutraThread);
        QElapsedTimer relogio;
        relogio.start();
        QString mensagem = "(sem erro)";
        try {
            ExecutaRelatorio(r, Opcoes());
        } catch (const Exception &e) {
            mensagem = e.Message();
            EXPECT_TRUE(CanceladaPeloUsuario(e)) << mensagem.toStdString();
        }
        EXPECT_LT(relogio.elapsed(), 20000);   // the time limit is 30 s
        return mensagem;
    };
    struct Caso { QString modulo, visivel, texto, evento; bool deOutraThread; };
    const Caso casos[] = {
        {{}, {}, "while (true) {}", "texto do elemento \"r\"", false},
        {{}, "for (;;) {}", "return 'y';", "visibilidade do elemento \"r\"", true},
        {"while (true) {}", {}, "return 'y';", "módulo do relatório", false},
        // Code that reads the report meanwhile stops the same way.
        {{}, {}, "var s = ''; while (true) { s = Campo('A') + Pagina(); }", "texto do elemento \"r\"", false},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(roda(c.modulo, c.visivel, c.texto, c.deOutraThread),
                  "Geração do relatório \"Laço\" cancelada pelo usuário no evento " + c.evento + ".");
    TRelatorio r;
    r.AdicionaVisao(TVisaoDados::Memoria("V", {"A"}, {{QVariant(1)}}));
    r.Detalhe.Altura = 5;
    r.Detalhe.Adiciona(TElemento::Rotulo("r", {0, 0, 10, 5}, "x")).EventoTexto = "return 'y' + Campo('A');";
    EXPECT_EQ(ExecutaRelatorio(r, Opcoes()).Textos(), QStringList{"y1"});
}

// Code that does not yield to the engine's interrupt (a recursion that
// re-enters in its finally or its catch) is never waited for: the run ends
// at the time limit and on a cancel within about a second all the same.
// Code that grows an array or a string without end ends at the memory
// limit. Each time the next run works.
TEST(DefinicaoXML, HostileEventCodeEndsAtTheLimitOnCancelAndWithinMemory) {
    const int antesTempo = LimiteScriptRelatorioMs;
    const int antesMemoria = LimiteMemoriaScriptRelatorioMB;
    auto roda = [](const QString &texto, int cancelaMs, qint64 &ms) {
        TRelatorio r = ComEventoTexto("Hostil", texto);
        TLeituraCancelavel escopo;
        std::optional<CancelaDepois> cancela;
        if (cancelaMs > 0) cancela.emplace(escopo, cancelaMs, false);
        QElapsedTimer relogio;
        relogio.start();
        QString mensagem = "(sem erro)";
        try {
            mensagem = ExecutaRelatorio(r, Opcoes()).Textos().join(",");
        } catch (const Exception &e) {
            mensagem = e.Message();
        }
        ms = relogio.elapsed();
        return mensagem.toStdString();
    };
    const QString naoCede[] = {
        "function f(){try{f()}finally{f()}} f(); return Texto;",
        "function f(){try{f()}catch(e){f()}} f(); return Texto;",
    };
    const QString cresce[] = {
        "var a = []; while (true) a.push({n: a.length, t: 'x' + a.length});",
        "var s = ''; while (true) { s += 'x'.repeat(1000000); s.charCodeAt(s.length - 1); }",
    };
    const QString evento = " no evento texto do elemento \"r\"";
    qint64 ms = 0;
    // At the limit (lowered), with a second's grace for code that ignores it;
    // the clock is generous for a loaded machine and the sanitizers.
    LimiteScriptRelatorioMs = 500;
    for (const QString &c : naoCede) {
        EXPECT_EQ(roda(c, 0, ms), ("O código do relatório \"Hostil\" passou do tempo limite de 1 segundo" + evento +
                                   " e foi interrompido.").toStdString()) << c.toStdString();
        EXPECT_LT(ms, 10000) << c.toStdString();
    }
    // On a cancel, long before the limit.
    LimiteScriptRelatorioMs = 60000;
    for (const QString &c : naoCede) {
        EXPECT_EQ(roda(c, 500, ms), ("Geração do relatório \"Hostil\" cancelada pelo usuário" + evento + ".").toStdString())
            << c.toStdString();
        EXPECT_LT(ms, 10000) << c.toStdString();
    }
    // Growth ends at the memory limit, long before the time limit.
    LimiteMemoriaScriptRelatorioMB = 64;
    for (const QString &c : cresce) {
        EXPECT_EQ(roda(c, 0, ms), ("O código do relatório \"Hostil\" passou do limite de memória de 64 MB" + evento +
                                   " e foi interrompido.").toStdString()) << c.toStdString();
        EXPECT_LT(ms, 40000) << c.toStdString();
    }
    LimiteScriptRelatorioMs = antesTempo;
    LimiteMemoriaScriptRelatorioMB = antesMemoria;
    EXPECT_EQ(roda("return 'y';", 0, ms), "y");
}

namespace {
// A line of /proc/self/status, in kB.
qint64 StatusKB(const char *campo) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith(campo)) return l.mid(int(qstrlen(campo))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The process's threads and the child processes it has not reaped.
qsizetype Threads() { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); }
QByteArray Filhos() {
    QByteArray r;
    for (const QString &t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/children");
        if (f.open(QIODevice::ReadOnly)) r += f.readAll().trimmed();
    }
    return r;
}

// The run's texts, or the message that stopped it.
QString RodaEvento(const QString &nome, const QString &texto, int cancelaMs = 0) {
    TRelatorio r = ComEventoTexto(nome, texto);
    TLeituraCancelavel escopo;
    std::optional<CancelaDepois> cancela;
    if (cancelaMs > 0) cancela.emplace(escopo, cancelaMs, false);
    try {
        return ExecutaRelatorio(r, Opcoes()).Textos().join(",");
    } catch (const Exception &e) {
        return e.Message();
    }
}
} // namespace

// Code that ignores the engine's interrupt, never ends, recurses or grows
// leaves nothing behind once its run is over: no thread still spinning, no
// process, and the program's memory back where it was.
TEST(DefinicaoXML, HostileCodeLeavesNoThreadProcessOrMemoryBehind) {
    const int antesTempo = LimiteScriptRelatorioMs;
    const int antesMemoria = LimiteMemoriaScriptRelatorioMB;
    // Each limit lowered where it is the end awaited (a loaded machine may
    // take longer to grow 64 MB; a sanitizer's recursion grows faster).
    struct Caso { QString codigo; int limiteMs, memoriaMB, cancelaMs; QString fim; };
    const QString evento = " no evento texto do elemento \"r\"";
    const Caso casos[] = {
        {"function f(){try{f()}finally{f()}} f(); return Texto;", 500, 512, 0,
         "O código do relatório \"Hostil\" passou do tempo limite de 1 segundo" + evento + " e foi interrompido."},
        {"function f(){try{f()}catch(e){f()}} f(); return Texto;", 60000, 512, 300,
         "Geração do relatório \"Hostil\" cancelada pelo usuário" + evento + "."},
        {"while (true) {}", 500, 512, 0,
         "O código do relatório \"Hostil\" passou do tempo limite de 1 segundo" + evento + " e foi interrompido."},
        {"function f(n) { return f(n + 1) + 1; } return f(0);", 60000, 512, 0, "Erro no código do relatório (linha 1): "},
        {"var s = ''; while (true) { s += 'x'.repeat(1000000); s.charCodeAt(s.length - 1); }", 60000, 64, 0,
         "O código do relatório \"Hostil\" passou do limite de memória de 64 MB" + evento + " e foi interrompido."},
        // Growth between calls to the program, which never leave it idle.
        {"var a = []; while (true) a.push(Campo('A') + 'x'.repeat(100000));", 60000, 64, 0,
         "O código do relatório \"Hostil\" passou do limite de memória de 64 MB" + evento + " e foi interrompido."},
    };
    LimiteScriptRelatorioMs = 500;
    RodaEvento("Hostil", casos[0].codigo);   // what the first run loads for good
    const qint64 rss = StatusKB("VmRSS:");
    const qsizetype threads = Threads();
    for (int volta = 0; volta < 2; ++volta)
        for (const Caso &c : casos) {
            LimiteScriptRelatorioMs = c.limiteMs;
            LimiteMemoriaScriptRelatorioMB = c.memoriaMB;
            const QString fim = RodaEvento("Hostil", c.codigo, c.cancelaMs);
            EXPECT_TRUE(fim.startsWith(c.fim)) << c.codigo.toStdString() << ": " << fim.toStdString();
        }
    EXPECT_LT(StatusKB("VmRSS:") - rss, 50 * 1024);
    EXPECT_EQ(Threads(), threads);
    EXPECT_EQ(Filhos(), QByteArray());
    LimiteScriptRelatorioMs = antesTempo;
    LimiteMemoriaScriptRelatorioMB = antesMemoria;
    EXPECT_EQ(RodaEvento("Hostil", "return 'y';"), "y");
}

// The helper that runs a report's code starts with the conversation and
// the standard descriptors only and a small environment: none of the
// program's open files (the embedded database, the engine's lock files, any
// other) and none of its variables reach the code's process.
TEST(DefinicaoXML, TheCodeHelperInheritsNoOpenFileAndASmallEnvironment) {
    testdb::Fresh db(testdb::Engine::Firebird);
    testdb::execSql(db.conn(), "CREATE TABLE TX (ID INTEGER)");
    QTemporaryDir pasta;
    const QByteArray outro = QFile::encodeName(pasta.path() + "/aberto.dat");
    const int aberto = ::open(outro.constData(), O_RDWR | O_CREAT, 0600);   // kept across exec, as the engine's are
    ASSERT_GE(aberto, 0);
    qputenv("VARDO_TESTE_HERANCA", "segredo do programa");
    // The targets of a process's descriptors, and its environment.
    const auto descritores = [](const QString &pid) {
        QStringList r;
        for (const QString &fd : QDir("/proc/" + pid + "/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char alvo[4096];
            const ssize_t n = ::readlink(QFile::encodeName("/proc/" + pid + "/fd/" + fd).constData(), alvo, sizeof alvo);
            if (n > 0) r << fd + " -> " + QFile::decodeName(QByteArray(alvo, int(n)));
        }
        return r;
    };
    std::atomic<bool> fim{false};
    QStringList doAjudante;
    QList<QByteArray> ambiente;
    std::thread olha([&] {
        while (!fim) {
            const QString pid = QString::fromLatin1(Filhos().split(' ').first());
            // Read once it runs the helper's own program, past its start.
            if (!pid.isEmpty() && QFileInfo("/proc/" + pid + "/exe").symLinkTarget().endsWith(AjudanteScript::Executavel)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                doAjudante = descritores(pid);
                QFile e("/proc/" + pid + "/environ");
                if (e.open(QIODevice::ReadOnly)) ambiente = e.readAll().split('\0');
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const int antesTempo = LimiteScriptRelatorioMs;
    LimiteScriptRelatorioMs = 1000;
    RodaEvento("Heranca", "while (true) {}");
    LimiteScriptRelatorioMs = antesTempo;
    fim = true;
    olha.join();
    QStringList arquivosDoPrograma;
    for (const QString &d : descritores("self")) {
        const QString alvo = d.section(" -> ", 1);
        if (QFileInfo(alvo).isFile()) arquivosDoPrograma << alvo;
    }
    ::close(aberto);
    qunsetenv("VARDO_TESTE_HERANCA");
    ASSERT_FALSE(doAjudante.isEmpty());
    EXPECT_TRUE(arquivosDoPrograma.contains(QFileInfo(QFile::decodeName(outro)).canonicalFilePath()));
    EXPECT_TRUE(arquivosDoPrograma.contains(QFileInfo(db.name()).canonicalFilePath()));
    for (const QString &d : doAjudante) {
        const int fd = d.section(" -> ", 0, 0).toInt();
        EXPECT_FALSE(fd > 2 && arquivosDoPrograma.contains(d.section(" -> ", 1))) << d.toStdString();
    }
    // Names only: the values may be secrets.
    QByteArrayList nomes;
    for (const QByteArray &v : ambiente) nomes << v.left(v.indexOf('='));
    for (const QByteArray &n : nomes) EXPECT_FALSE(n.startsWith("VARDO_")) << n.toStdString();
    EXPECT_LE(nomes.size(), 16) << nomes.join(' ').toStdString();
}

// A report function never builds a text past its limit: the code stops
// with a message naming it (even code that catches the error), long before
// the program's memory grows; a text within the limit is built as ever.
TEST(DefinicaoXML, AReportFunctionNeverBuildsATextPastItsLimit) {
    InstalaFuncoesRelatorio();
    const QString evento = "O código do relatório \"Grande\" foi interrompido no evento texto do elemento \"r\": ";
    const struct { QString codigo, fim; } casos[] = {
        {"var s = 'x'.repeat(32768); return ReplaceString(s, 'x', s);",
         evento + "o texto de ReplaceString passaria do limite de 16 MB."},
        {"var s = 'x'.repeat(32768); try { ReplaceString(s, 'x', s); } catch (e) {} return 'y';",
         evento + "o texto de ReplaceString passaria do limite de 16 MB."},
        {"return AnsiUpperCase('ß'.repeat(3000000)).length;",
         evento + "o texto de AnsiUpperCase passaria do limite de 16 MB."},
        {"return ReplaceString('abcb', 'b', 'xy') + AnsiUpperCase('ção');", "axycxyÇÃO"},
    };
    // The peak of the program's memory from here on (clear_refs 5 resets it).
    QFile picos("/proc/self/clear_refs");
    ASSERT_TRUE(picos.open(QIODevice::WriteOnly) && picos.write("5") == 1);
    picos.close();
    const qint64 antes = StatusKB("VmRSS:");
    for (const auto &c : casos) EXPECT_EQ(RodaEvento("Grande", c.codigo).toStdString(), c.fim.toStdString());
    EXPECT_LT(StatusKB("VmHWM:") - antes, 256 * 1024);
    DesinstalaFuncoesRelatorio();
}

// The helper that runs the code lost in mid-run (killed from outside, or a
// crash of its engine): the run stops with a message, the program goes on,
// and the next run starts a new one.
TEST(DefinicaoXML, ALostCodeHelperStopsTheRunWithAMessage) {
    std::atomic<bool> fim{false};
    std::thread mata([&fim] {
        while (!fim) {
            const QByteArray filhos = Filhos();
            if (!filhos.isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ::kill(filhos.split(' ').first().toInt(), SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const QString fimRun = RodaEvento("Perdido", "while (true) {}");
    fim = true;
    mata.join();
    // (A slow machine may still be starting it.)
    EXPECT_TRUE(fimRun.startsWith("O código do relatório \"Perdido\" parou de forma inesperada no evento "))
        << fimRun.toStdString();
    EXPECT_EQ(RodaEvento("Perdido", "return 'y';"), "y");
}
