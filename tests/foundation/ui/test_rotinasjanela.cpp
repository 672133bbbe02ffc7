/*
 * Tests the window routines: CriaForm and FormAberto keep one MDI sub-window per class name and
 * control its size, placement and stored geometry. ExportaGridArquivo writes a grid to HTML, a
 * spreadsheet XML or PDF. Further tests cover value access on edit controls and
 * PreencheComboBoxValue filling a combo box from a table. MDI tests create a ComMdi, which
 * installs its area with setMdiArea and removes it in its destructor. They call processa after
 * closing sub-windows, so the deferred deletion has run before FormAberto or the window list is
 * checked. Export tests check their files with Qt's DOM parser and with external readers run
 * through leitores (xmllint, pdftotext, pdfinfo, python).
 */
#include "testdb.h"
#include "leitoresexternos.h"
#include "foundation/support/excecao.h"
#include "foundation/db/query.h"
#include "foundation/ui/rotinasjanela.h"
#include "foundation/ui/templategeralwindow.h"
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDomDocument>
#include <QFile>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include "foundation/support/formats.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

// Makes googletest print QString values as quoted text in failure messages instead of raw bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace testdb;

namespace {

// Runs deferred deletions and then the event queue, three times over, so that a closed sub-window
// and its widget are gone before the next check.
void processa() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// While it lives, CriaForm places windows in this 800 x 600 area; the destructor unsets the area
// before the area itself is destroyed.
struct ComMdi {
    QMdiArea area;
    ComMdi() { setMdiArea(&area); area.resize(800, 600); area.show(); }
    ~ComMdi() { setMdiArea(nullptr); }
};

TEST(CriaForm, OneWindowPerClassRestoredAndBroughtToFront) {
    ComMdi mdi;
    int criadas = 0;
    // Counts factory calls, to show that a second CriaForm for an open class reuses the window
    // instead of building one.
    auto fabrica = [&] { ++criadas; return new QLabel("janela"); };
    QWidget *a = CriaForm("TfrmTeste", fabrica);
    CriaForm("TfrmOutra", [] { return new QLabel("outra"); });
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mdi.area.subWindowList().size(), 2);

    QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(a->parentWidget());
    ASSERT_NE(sub, nullptr);
    // Minimising first shows that reusing the open window also restores it and makes it the active
    // sub-window.
    sub->showMinimized();
    EXPECT_EQ(CriaForm("TfrmTeste", fabrica), a);
    EXPECT_EQ(criadas, 1);
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_EQ(mdi.area.activeSubWindow(), sub);
    EXPECT_EQ(mdi.area.subWindowList().size(), 2);
    // No override cursor may be left set after the window is created.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Once the frame is closed and deleted, FormAberto no longer finds the class, and the next
    // CriaForm builds a new window.
    sub->close();
    processa();
    EXPECT_EQ(FormAberto("TfrmTeste"), nullptr);
    QWidget *b = CriaForm("TfrmTeste", fabrica);
    EXPECT_EQ(criadas, 2);
    EXPECT_EQ(FormAberto("TfrmTeste"), b);
    for (auto *s : mdi.area.subWindowList()) s->close();
    processa();
}

TEST(CriaForm, AWindowKeepsTheSizeItChoseWithinTheWorkArea) {
    ComMdi mdi;
    struct Caso { QSize pedido; QSize esperado; };
    // The area is 800 x 600: a larger window is cut to it, and so is one
    // that chose nothing (or an empty size) but asks for more than the area.
    for (const Caso &c : {Caso{QSize(520, 380), QSize(520, 380)}, Caso{QSize(2000, 1500), QSize()},
                          Caso{QSize(-1, -1), QSize()}, Caso{QSize(0, 0), QSize()}}) {
        // The content asks for at least 1200 x 1000, more than the area, so every case tests the
        // limit against the area's viewport.
        QWidget *w = CriaForm("TfrmTamanho", [&] {
            auto *j = new QScrollArea;
            j->setWidgetResizable(true);
            auto *conteudo = new QLabel("janela");
            conteudo->setMinimumSize(1200, 1000);
            j->setWidget(conteudo);
            // A valid requested size is applied; otherwise the minimum is cleared so that only the
            // content's own size counts.
            if (c.pedido.isValid()) j->resize(c.pedido);
            else j->setMinimumSize(0, 0);
            return j;
        });
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        ASSERT_NE(sub, nullptr);
        // Only the 520 x 380 case fits, so only that case checks the widget's exact size; the
        // others check that the frame fits the viewport.
        if (c.esperado.isValid()) {
            EXPECT_EQ(w->size(), c.esperado);
        }
        EXPECT_LE(sub->width(), mdi.area.viewport()->width());
        EXPECT_LE(sub->height(), mdi.area.viewport()->height());
        sub->close();
        processa();
    }
}

// A window opened beside another one (a register opened from a note) is
// placed where the whole of it shows, not pushed past the area's right edge.
TEST(CriaForm, AWindowOpenedBesideAnotherShowsWhole) {
    // A 450 x 500 window opened after a 520 x 380 one must lie wholly inside the viewport
    // rectangle.
    ComMdi mdi;
    const auto janela = [](QSize tamanho) {
        return [tamanho] {
            auto *j = new QLabel("janela");
            j->resize(tamanho);
            return j;
        };
    };
    CriaForm("TfrmNota", janela(QSize(520, 380)));
    QWidget *w = CriaForm("TfrmCadastro", janela(QSize(450, 500)));
    processa();
    auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(mdi.area.viewport()->rect().contains(sub->geometry())) << sub->x() << "," << sub->y();
    for (auto *s : mdi.area.subWindowList()) s->close();
    processa();
}

// A window that keeps its place in CONFIGTELA.INI opens again, in the same
// run or the next, as large as it was when closed: the place it keeps is
// its frame's in the area, not its own inside the frame.
TEST(CriaForm, AWindowOpensAgainAsLargeAsItWasClosed) {
    // TempHome keeps the CONFIGTELA.INI written here out of the real home directory.
    TempHome home;
    ComMdi mdi;
    struct Janela : TfrmTemplateGeral {
        Janela() {
            auto *grade = new QTableView(this);
            Corpo()->addWidget(grade);
            resize(520, 380);
        }
    };
    const auto abre = [] {
        QWidget *w = CriaForm("TfrmGuardaTamanho", [] { return new Janela; });
        processa();
        return qobject_cast<QMdiSubWindow *>(w->parentWidget());
    };
    QMdiSubWindow *sub = abre();
    ASSERT_NE(sub, nullptr);
    // The frame is moved and grown by 60 x 50, so its stored geometry differs from the size the
    // window asks for itself.
    const QSize primeira = sub->size();
    sub->move(30, 40);
    sub->resize(primeira + QSize(60, 50));
    processa();
    const QRect fechada = sub->geometry();
    sub->close();
    processa();
    // The window is reopened twice and must match the closed frame both times, so reopening does
    // not change the stored geometry.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        sub = abre();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->geometry(), fechada);
        sub->close();
        processa();
    }
    // Closed maximised, it opens maximised; its normal place is the one kept.
    sub = abre();
    // The window is closed while maximised; when it is reopened, showNormal must give back the
    // geometry stored before it was maximised.
    sub->showMaximized();
    processa();
    sub->close();
    processa();
    sub = abre();
    EXPECT_TRUE(sub->isMaximized());
    sub->showNormal();
    processa();
    EXPECT_EQ(sub->geometry(), fechada);
    sub->close();
    processa();
}

TEST(CriaForm, FailedCreationPropagatesAndResetsTheCursor) {
    ComMdi mdi;
    // A throwing factory lets the exception through to the caller and still leaves no cursor, no
    // registered class and no sub-window.
    EXPECT_THROW(CriaForm("TfrmFalha", []() -> QWidget * { throw Exception("falhou"); }), Exception);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(FormAberto("TfrmFalha"), nullptr);
    EXPECT_TRUE(mdi.area.subWindowList().isEmpty());
}

TEST(RotinasJanela, AWindowClosedByItsOwnButtonTakesItsFrame) {
    QMdiArea area;
    // Closing either the inner widget or its frame, with both set to delete on close, must leave
    // the area without sub-windows.
    for (bool pelaMoldura : {false, true}) {
        auto *w = new QWidget;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *s = area.addSubWindow(w);
        s->setAttribute(Qt::WA_DeleteOnClose);
        s->show();
        AtivaSubJanela(s);
        if (pelaMoldura) s->close();
        else w->close();
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
        EXPECT_TRUE(area.subWindowList().isEmpty()) << pelaMoldura;
    }
}

TEST(RotinasJanela, KeyStatesOfUnknownKeysReadUp) {
    // Neither key is held down during the test run, so both read as up.
    EXPECT_FALSE(tbKeyIsDown(0x41));   // 'A': not a modifier
    EXPECT_FALSE(tbKeyIsDown(0x10));   // nothing pressed in the test run
}

// As the search grid shows them: amounts and dates formatted, the values
// kept for editing.
struct Formatado : QIdentityProxyModel {
    // Formats only the display role: doubles through MascaraValor (1234.5 shows as "1.234,50" in
    // the HTML below) and dates through DateToStr. Other roles pass through raw, which lets the
    // spreadsheet export read typed values.
    QVariant data(const QModelIndex &i, int role) const override {
        const QVariant v = QIdentityProxyModel::data(i, role);
        if (role != Qt::DisplayRole) return v;
        if (v.typeId() == QMetaType::Double) return Formats::FormatFloat(Formats::MascaraValor, v.toDouble());
        if (v.typeId() == QMetaType::QDate) return Formats::DateToStr(v.toDate());
        return v;
    }
};
// Keeps the proxy and the view together and alive for as long as a test uses the view.
struct VistaFormatada {
    Formatado formatado;
    QTableView view;
    explicit VistaFormatada(QAbstractItemModel *m) {
        formatado.setSourceModel(m);
        view.setModel(&formatado);
    }
};

// Column 1 is hidden so that the exports can be checked to leave it out. The second row's code is
// stored as the double 1234.5 to test typed cells.
struct Grade {
    QStandardItemModel modelo{0, 3};
    QTableView view;
    Grade() {
        modelo.setHorizontalHeaderLabels({"Código", "Interno", "Nome"});
        modelo.appendRow({new QStandardItem("1"), new QStandardItem("x"), new QStandardItem("Ação & <Cia>")});
        auto *n = new QStandardItem;
        n->setData(1234.5, Qt::DisplayRole);
        modelo.appendRow({n, new QStandardItem("y"), new QStandardItem("Beta")});
        view.setModel(&modelo);
        view.setColumnHidden(1, true);
    }
};

TEST(RotinasJanela, ExportsVisibleColumnsWithATitleRow) {
    Grade g;
    QTemporaryDir dir;

    // A name with no extension gets ".html"; "p.htm" below keeps its own extension.
    const QString h = ExportaGridArquivo(&g.view, dir.filePath("procura"), TipoExportacao::Html);
    EXPECT_EQ(h, dir.filePath("procura.html"));
    QFile fh(h);
    ASSERT_TRUE(fh.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(fh.readAll());
    EXPECT_TRUE(texto.contains("<tr><th>Código</th><th>Nome</th></tr>"));
    // Cell text is HTML-escaped, so "&", "<" and ">" cannot break the markup.
    EXPECT_TRUE(texto.contains("<tr><td>1</td><td>Ação &amp; &lt;Cia&gt;</td></tr>"));
    EXPECT_FALSE(texto.contains("Interno"));
    EXPECT_EQ(ExportaGridArquivo(&g.view, dir.filePath("p.htm"), TipoExportacao::Html), dir.filePath("p.htm"));

    const QString x = ExportaGridArquivo(&g.view, dir.filePath("procura.xls"), TipoExportacao::Excel);
    QFile fx(x);
    ASSERT_TRUE(fx.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&fx, true));
    // Rows and cells are looked up in the spreadsheet namespace. Three rows are expected: the
    // title row plus two data rows.
    const QDomNodeList rows = doc.elementsByTagNameNS("urn:schemas-microsoft-com:office:spreadsheet", "Row");
    ASSERT_EQ(rows.size(), 3);
    auto celulas = [&](int r) {
        QStringList s;
        const QDomNodeList d = rows.at(r).toElement().elementsByTagNameNS("urn:schemas-microsoft-com:office:spreadsheet", "Data");
        for (int i = 0; i < d.size(); ++i)
            s << d.at(i).toElement().attributeNS("urn:schemas-microsoft-com:office:spreadsheet", "Type") + ":" + d.at(i).toElement().text();
        return s;
    };
    EXPECT_EQ(celulas(0), QStringList({"String:Código", "String:Nome"}));
    // The double is written as a Number cell; the text cells are Strings.
    EXPECT_EQ(celulas(2), QStringList({"Number:1234.5", "String:Beta"}));

    const QString p = ExportaGridArquivo(&g.view, dir.filePath("procura.pdf"), TipoExportacao::Pdf);
    QFile fp(p);
    ASSERT_TRUE(fp.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fp.read(5) == "%PDF-");

    // A path in a folder that does not exist makes the export throw Exception instead of failing
    // silently.
    EXPECT_THROW(ExportaGridArquivo(&g.view, dir.filePath("nao/existe/a.xls"), TipoExportacao::Excel), Exception);
}

// What a user typed or pasted may hold control characters: every file keeps
// the words apart, its readers accept it, numbers stay numbers in the
// spreadsheet and the file gets the chosen type's extension.
TEST(RotinasJanela, ExportsCleanFilesOfTheChosenType) {
    QStandardItemModel modelo(0, 2);
    modelo.setHorizontalHeaderLabels({"Nome", "Valor"});
    // Holds vertical tab, unit separator and SOH. In the exported text the inner two become spaces
    // and the trailing one leaves nothing.
    modelo.appendRow({new QStandardItem(QStringLiteral("INDÚSTRIA\x0B" "EQUIPAMENTOS\x1F" "LTDA\x01")), new QStandardItem});
    modelo.setData(modelo.index(0, 1), 1234.5);
    // As the search grid: the amount shown formatted, its value kept for editing.
    VistaFormatada g(&modelo);
    QTableView &view = g.view;
    QTemporaryDir dir;

    const QString h = ExportaGridArquivo(&view, dir.filePath("procura"), TipoExportacao::Html);
    QFile fh(h);
    ASSERT_TRUE(fh.open(QIODevice::ReadOnly));
    const QByteArray html = fh.readAll();
    // The HTML takes the formatted display text, "1.234,50".
    EXPECT_TRUE(html.contains("<td>INDÚSTRIA EQUIPAMENTOS LTDA</td><td>1.234,50</td>")) << html.constData();

    const QString x = ExportaGridArquivo(&view, dir.filePath("planilha"), TipoExportacao::Excel);
    EXPECT_EQ(x, dir.filePath("planilha.xls"));
    QFile fx(x);
    ASSERT_TRUE(fx.open(QIODevice::ReadOnly));
    const QByteArray xml = fx.readAll();
    // xmllint returns an empty string when the file parses.
    EXPECT_EQ(leitores::xmllint(xml), QString());
    EXPECT_TRUE(xml.contains("INDÚSTRIA EQUIPAMENTOS LTDA"));
    // The spreadsheet takes the raw value 1234.5 rather than the formatted display text.
    EXPECT_TRUE(xml.contains("Type=\"Number\">1234.5<")) << xml.constData();

    EXPECT_EQ(ExportaGridArquivo(&view, dir.filePath("relatorio"), TipoExportacao::Pdf), dir.filePath("relatorio.pdf"));
    // No byte below 0x20 other than tab, line feed and carriage return may be left in the HTML or
    // the XML.
    for (const QByteArray &b : {html, xml})
        for (const char c : b) EXPECT_FALSE(uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') << int(c);
}

// The issued notes' 37 columns: the PDF reads (landscape, the columns that
// do not fit go on to further pages, every value whole on one line under
// its title) and the spreadsheet keeps amounts to the cent under
// "#,##0.00" and dates as dates.
TEST(RotinasJanela, AWideGridExportsReadablyWithTypedAmountsAndDates) {
    // Each row sets an amount in column 3, a date in column 5 and an integer in column 7; all
    // other cells are text.
    const int n = 37;
    QStandardItemModel modelo(0, n);
    QStringList titulos;
    for (int c = 0; c < n; ++c) titulos << QStringLiteral("Coluna%1").arg(c + 1, 2, 10, QLatin1Char('0'));
    modelo.setHorizontalHeaderLabels(titulos);
    for (const double v : {1000000.50, 1234.56}) {
        QList<QStandardItem *> linha;
        for (int c = 0; c < n; ++c) linha << new QStandardItem(QStringLiteral("TEXTO%1").arg(c + 1));
        modelo.appendRow(linha);
        const int r = modelo.rowCount() - 1;
        modelo.setData(modelo.index(r, 3), v);
        modelo.setData(modelo.index(r, 5), QDate(2026, 3, 10));
        modelo.setData(modelo.index(r, 7), 42);
    }
    VistaFormatada g(&modelo);
    QTableView &view = g.view;
    QTemporaryDir dir;

    const QString pdf = ExportaGridArquivo(&view, dir.filePath("notas.pdf"), TipoExportacao::Pdf);
    QByteArray saida;
    ASSERT_EQ(leitores::roda("pdftotext", {"-layout", pdf, "-"}, {}, &saida), QString());
    const QString texto = QString::fromUtf8(saida);
    // More than one form feed in pdftotext's output means the columns went on to further pages.
    EXPECT_GT(texto.count(QChar('\f')), 1) << "as páginas seguintes levam as colunas que não cabem";
    for (const QString &t : titulos) EXPECT_TRUE(texto.contains(t)) << t.toStdString();
    for (const char *v : {"1.000.000,50", "1.234,56", "10/03/2026", "TEXTO37"})
        EXPECT_TRUE(texto.contains(QString::fromLatin1(v))) << v << "\n" << texto.toStdString();
    ASSERT_EQ(leitores::roda("pdfinfo", {pdf}, {}, &saida), QString());
    // 842 x 595 points is A4 in landscape.
    EXPECT_TRUE(QString::fromUtf8(saida).contains(QRegularExpression("Page size:\\s+842 x 595"))) << saida.constData();

    const QString xls = ExportaGridArquivo(&view, dir.filePath("notas.xls"), TipoExportacao::Excel);
    QFile fx(xls);
    ASSERT_TRUE(fx.open(QIODevice::ReadOnly));
    const QByteArray xml = fx.readAll();
    EXPECT_EQ(leitores::xmllint(xml), QString());
    // The sheet as a reader of the format takes it: type, style and value per cell.
    ASSERT_EQ(leitores::roda(leitores::python(),
                             {"-c", "import sys, xml.etree.ElementTree as E\n"
                                    "ns = '{urn:schemas-microsoft-com:office:spreadsheet}'\n"
                                    "r = E.parse(sys.argv[1]).getroot()\n"
                                    "estilos = {s.get(ns + 'ID'): s.find(ns + 'NumberFormat').get(ns + 'Format')"
                                    " for s in r.iter(ns + 'Style')}\n"
                                    "for row in r.iter(ns + 'Row'):\n"
                                    "    cs = list(row.iter(ns + 'Cell'))\n"
                                    "    for i in (3, 5, 7):\n"
                                    "        d = cs[i].find(ns + 'Data')\n"
                                    "        sys.stdout.write('%s|%s|%s\\t' % (d.get(ns + 'Type'), "
                                    "estilos.get(cs[i].get(ns + 'StyleID'), ''), d.text))\n"
                                    "    sys.stdout.write('\\n')\n",
                              xls},
                             {}, &saida),
              QString());
    // The script prints type, number format and value for cells 3, 5 and 7 of each row; the title
    // row makes three lines.
    const QStringList linhas = QString::fromUtf8(saida).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(linhas.size(), 3);
    // Amounts get the "#,##0.00" format, dates "dd/mm/yyyy", and the integer is a Number with no
    // format.
    EXPECT_EQ(linhas[1], "Number|#,##0.00|1000000.5\tDateTime|dd/mm/yyyy|2026-03-10T00:00:00.000\tNumber||42\t");
    EXPECT_EQ(linhas[2], "Number|#,##0.00|1234.56\tDateTime|dd/mm/yyyy|2026-03-10T00:00:00.000\tNumber||42\t");
}

TEST(RotinasJanela, EditControlValues) {
    QDateTimeEdit dt;
    QDateEdit de;
    QLineEdit le, mascara, livre;
    QSpinBox sb;
    QLabel outro("fica");
    const QDateTime quando(QDate(2024, 3, 5), QTime(14, 7, 9));
    InsereValorComponente(&dt, quando);
    InsereValorComponente(&de, quando);
    InsereValorComponente(&le, 42);
    InsereValorComponente(&sb, "17");
    // A QLabel is left unchanged by InsereValorComponente and keeps "fica".
    InsereValorComponente(&outro, "muda");
    mascara.setInputMask("000.000.000-00;_");
    // Through the mask "000.000.000-00;_", six digits read back as "123.456".
    InsereValorComponente(&mascara, "123456");

    QVariant v;
    retornaValorComponente(&dt, v);
    EXPECT_EQ(v.toDateTime(), quando);
    retornaValorComponente(&de, v);
    // A QDateEdit gives back a QDate, not a date-time.
    EXPECT_EQ(v.typeId(), QMetaType::QDate);
    EXPECT_EQ(v.toDate(), quando.date());
    retornaValorComponente(&le, v);
    EXPECT_EQ(v.toString(), "42");
    retornaValorComponente(&sb, v);
    EXPECT_EQ(v.toString(), "17");
    retornaValorComponente(&mascara, v);
    EXPECT_EQ(v.toString(), "123.456");
    EXPECT_EQ(outro.text(), "fica");
    // For an unsupported widget, retornaValorComponente leaves the given variant as it was.
    v = "antes";
    retornaValorComponente(&outro, v);
    EXPECT_EQ(v.toString(), "antes");
}

class ComboBd : public ::testing::TestWithParam<Engine> {};


TEST_P(ComboBd, FillsDisplayAndValueFromATable) {
    Fresh db(GetParam());
    TConexao &c = db.conn();
    execSql(c, "CREATE TABLE ESTADO (EST_SIGLA CHAR(2), EST_NOME VARCHAR(40), PAI_CODIGO INTEGER)");
    execSql(c, "CREATE TABLE VAZIA (EST_SIGLA CHAR(2), EST_NOME VARCHAR(40))");
    execSql(c, "INSERT INTO ESTADO VALUES ('SP', 'São Paulo', 1)");
    execSql(c, "INSERT INTO ESTADO VALUES ('AC', 'Acre', 1)");
    execSql(c, "INSERT INTO ESTADO VALUES ('XX', 'Exterior', 2)");

    QComboBox cb;
    cb.addItem("antigo", "A");
    // The filter field and value are both "1", so all three rows come back, sorted by display name
    // (Acre, Exterior, São Paulo); the clear flag drops "antigo".
    PreencheComboBoxValue(&cb, "ESTADO", "EST_NOME", "EST_SIGLA", "1", "1", {}, true, &c);
    ASSERT_EQ(cb.count(), 3);
    EXPECT_EQ(cb.itemText(0), "Acre");
    EXPECT_EQ(cb.itemData(0).toString(), "AC");
    EXPECT_EQ(cb.itemText(2), QString::fromUtf8("São Paulo"));

    // With clear set to false the one matching row is appended (3 + 1 = 4). A value field written
    // in lower case with spaces around it is still accepted.
    PreencheComboBoxValue(&cb, "ESTADO", "EST_SIGLA", " est_sigla ", "PAI_CODIGO", 2, {}, false, &c);
    ASSERT_EQ(cb.count(), 4);
    EXPECT_EQ(cb.itemText(3), "XX");
    EXPECT_EQ(cb.itemData(3).toString(), "XX");

    // The extra condition narrows the PAI_CODIGO = 1 rows to Acre only.
    PreencheComboBoxValue(&cb, "ESTADO", "EST_NOME", "EST_SIGLA", "PAI_CODIGO", 1, {{"EST_SIGLA", "AC"}}, true, &c);
    ASSERT_EQ(cb.count(), 1);
    EXPECT_EQ(cb.itemText(0), "Acre");
    // A value holding a quote is compared as it is, with or without the filter column.
    PreencheComboBoxValue(&cb, "ESTADO", "EST_NOME", "EST_SIGLA", "", {}, {{"EST_NOME", "Acre' OR 'a'='a"}}, true, &c);
    // The quoted text matches no name, so the result is empty and the box keeps its single
    // previous item.
    EXPECT_EQ(cb.count(), 1);
    PreencheComboBoxValue(&cb, "ESTADO", "EST_NOME", "EST_SIGLA", "", {}, {{"EST_NOME", "Exterior"}}, true, &c);
    ASSERT_EQ(cb.count(), 1);
    EXPECT_EQ(cb.itemText(0), "Exterior");

    // An empty result keeps what the box had, even with the clear flag.
    PreencheComboBoxValue(&cb, "VAZIA", "EST_NOME", "EST_SIGLA", "1", "1", {}, true, &c);
    EXPECT_EQ(cb.count(), 1);

    // Names that are not plain table or column names, such as a table name with a statement after
    // it, an expression as the filter field, or an expression as a condition column, throw
    // Exception and leave the box as it was.
    EXPECT_THROW(PreencheComboBoxValue(&cb, "ESTADO; DROP TABLE ESTADO", "EST_NOME", "EST_SIGLA", "", {}, {}, true, &c),
                 Exception);
    EXPECT_THROW(PreencheComboBoxValue(&cb, "ESTADO", "EST_NOME", "EST_SIGLA", "1 OR 1", "1", {}, true, &c), Exception);
    EXPECT_THROW(PreencheComboBoxValue(&cb, "ESTADO", "EST_NOME", "EST_SIGLA", "", {}, {{"1=1 OR EST_NOME", "x"}}, true, &c),
                 Exception);
    EXPECT_EQ(cb.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ComboBd, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

} // namespace
