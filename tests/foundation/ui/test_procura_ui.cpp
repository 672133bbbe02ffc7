/*
 * Tests the search window against each database engine: paging, filtering, sorting, choosing
 * columns, the record counter and navigator, the user's stored grid layout, column widths and
 * typed spreadsheet export. Each parameterised test builds a fresh database, fills CADASTRO
 * through preparaCadastros, and acts inside the window through a naJanela lambda. It then checks
 * what ExecutarProcura reports once that window has closed. What a search window restores depends
 * on the session's CodUsuario: the filter rows, the check box and the layout come back only for
 * the same user. Each test sets CodUsuario back to 0 and clears the main database at its end.
 */
#include "testdb.h"
#include "foundation/support/sessao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/procura.h"
#include "foundation/ui/rotinasjanela.h"
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "registrosteste.h"
#include "titulosgrade.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include "najanelamodal.h"
#include <QTest>
#include <QVBoxLayout>
#include <QValidator>
#include <functional>

using namespace testdb;

using namespace testrecords;

namespace {
// Each naJanela in these tests is followed by a call to ExecutarProcura, and the lambda acts on
// the window that call opens.
void naJanela(std::function<void(TfrmProcurar *)> f) { NaJanelaModal<TfrmProcurar>(std::move(f)); }
// 250 registers on the main connection, and the search window installed.
void preparaCadastros(Fresh &db) {
    // The matching SetMainDatabase(nullptr) at the end of each test leaves no connection set for
    // the next test.
    SetMainDatabase(&db.conn());
    CriaTabelas(db.conn(), {"CADASTRO", "REGPROCURA", "REGPROCURADET"}, true);
    // The 250 inserts run in a single transaction and are committed before the window reads them.
    db->StartTransaction();
    // Codes are zero-padded to 14 digits and names to 3, so i = 17 gives "00000000000017" and
    // "Empresa 017"; text order then matches numeric order, which the sort and filter checks rely
    // on.
    for (int i = 0; i < 250; ++i)
        InsereCadastro(db.conn(), QString("%1").arg(i, 14, 10, QChar('0')), QString("Empresa %1").arg(i, 3, 10, QChar('0')));
    db->Commit();
    InstalaJanelaProcura();
}
// Finds the model column holding a field by its name, so checks still hold after the columns are
// reordered or chosen; it gives -1 when the field is not shown.
int coluna(TfrmProcurar *w, const QString &nome) {
    for (int c = 0; c < w->Modelo->columnCount(); ++c)
        if (w->Modelo->Coluna(c).NomeCampo == nome) return c;
    return -1;
}
QString celula(TfrmProcurar *w, int linha, const QString &nome) {
    return w->Modelo->data(w->Modelo->index(linha, coluna(w, nome)), Qt::DisplayRole).toString();
}
}

// Instantiated at the end of the file once per engine from engines(), named by engineName.
class ProcuraUiTest : public ::testing::TestWithParam<Engine> {};

// A pre-filled code box entered by a click comes selected: the code typed
// replaces the one there instead of being appended to it. A click in the box
// already focused places the caret, to mend the code in place.
TEST(CaixaCodigo, AClickIntoAPrefilledCodeBoxSelectsItSoTypingReplacesIt) {
    // Tests SelecionaAoEntrar. Focus starts in the other box so that the first click is an entry
    // into the code box, not a click inside a box that already has focus.
    QWidget w;
    auto *antes = new QLineEdit(&w);
    auto *codigo = new QLineEdit(QStringLiteral("4106902"), &w);
    SelecionaAoEntrar(codigo);
    auto *l = new QVBoxLayout(&w);
    l->addWidget(antes);
    l->addWidget(codigo);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    antes->setFocus();
    // A point near the right edge: when the click only places the caret, the caret lands after the
    // last digit.
    const QPoint fim(codigo->width() - 4, codigo->height() / 2);
    QTest::mouseClick(codigo, Qt::LeftButton, {}, fim);
    ASSERT_TRUE(codigo->hasFocus());
    QTest::keyClicks(codigo, "3550308");
    EXPECT_EQ(codigo->text(), "3550308");
    // The box already has focus, so this click only places the caret and does not select; "1" is
    // appended, giving "35503081".
    QTest::mouseClick(codigo, Qt::LeftButton, {}, fim);
    QTest::keyClicks(codigo, "1");
    EXPECT_EQ(codigo->text(), "35503081");
}

TEST_P(ProcuraUiTest, FiltersSortsChoosesColumnsAndReturnsTheRow) {
    TempHome home;
    Fresh db(GetParam());
    preparaCadastros(db);
    // The stored filter, box and layout belong to this user number; later windows with users 4 and
    // 5 must not see them.
    SessaoPrograma().CodUsuario = 3;
    // Cleared so that Prompt().last() below reports this test's message.
    Prompt().clear();
    TProcurarBD p(&Dic(), &db.conn());
    const int razao = p.Dicionario().GetIndexCampo("CADASTRO", "CAD_RAZSOCIAL");

    naJanela([&](TfrmProcurar *w) {
        EXPECT_EQ(w->windowTitle(), "Procurar Cadastro Único");
        EXPECT_FALSE(w->bbOk->isEnabled());              // first search: nothing until asked
        EXPECT_EQ(w->Modelo->rowCount(), 0);
        w->cbTrazDados->setChecked(true);
        w->Buscar();
        // With 250 rows, one read must give at least one page and fewer than all; fetchMore then
        // adds exactly one more page.
        const int lidas = w->Modelo->rowCount();          // a page read, the rest on demand
        EXPECT_GE(lidas, TModeloProcura::Pagina);
        EXPECT_LT(lidas, 250);
        EXPECT_TRUE(w->Modelo->canFetchMore(QModelIndex()));
        w->Modelo->fetchMore(QModelIndex());
        EXPECT_EQ(w->Modelo->rowCount(), lidas + TModeloProcura::Pagina);

        // Filter row 0 on the company name. Ten rows (010 to 019) match, although the operator is
        // "=" and the case differs from "Empresa".
        w->DefineFiltro(0, razao, "=", "empresa 01");
        w->Buscar();
        EXPECT_EQ(w->Modelo->rowCount(), 10);            // Empresa 010 .. 019
        const int cnpj = coluna(w, "CAD_CNPJCPF");
        // The first call on a column sorts it ascending and a second call on the same column sorts
        // it descending, as the two checks below show.
        w->OrdenaColuna(cnpj);                          // ascending
        EXPECT_EQ(celula(w, 0, "CAD_CNPJCPF"), "00000000000010");
        w->OrdenaColuna(cnpj);                          // descending
        EXPECT_EQ(celula(w, 0, "CAD_CNPJCPF"), "00000000000019");

        // Integer fields take digits only.
        w->AdicionaLinha();
        // A second filter row on an integer field; its value editor is the line edit in column 2
        // of that row.
        w->DefineFiltro(1, p.IndiceCampo("CAD_CODIBGE"), "=", "");
        auto *valor = qobject_cast<QLineEdit *>(w->DBCtrlGrid1->cellWidget(1, 2));
        QString t = "12a";
        int pos = 0;
        EXPECT_EQ(valor->validator()->validate(t, pos), QValidator::Invalid);
        // Leaving the value box gives a number its normal form.
        w->DefineFiltro(1, p.IndiceCampo("CAD_CODIBGE"), "=", "0012");
        // The normal form is applied when editingFinished is emitted, so "0012" becomes "12".
        emit valor->editingFinished();
        EXPECT_EQ(valor->text(), "12");
        // One filter row remains, and the reopened window below finds "empresa 01" in row 0.
        w->ExcluiLinha();
        EXPECT_EQ(w->DBCtrlGrid1->rowCount(), 1);

        // Column chooser: none checked is refused; then two columns in chooser order.
        w->AbreColunas();
        w->Colunas->SpeedButton3->click();
        EXPECT_FALSE(w->ConfirmaColunas());
        EXPECT_EQ(Prompt().last(), "É necessário ter um campo selecionado.");
        // After the refusal the chooser stays open, so the user can correct the choice.
        EXPECT_TRUE(w->Colunas->isVisible());
        for (int i = 0; i < w->Colunas->CheckListBox1->count(); ++i) {
            QListWidgetItem *it = w->Colunas->CheckListBox1->item(i);
            // Items are matched by the field name kept in UserRole, not by their visible caption.
            const QString n = it->data(Qt::UserRole).toString();
            if (n == "CAD_CNPJCPF" || n == "CAD_RAZSOCIAL") it->setCheckState(Qt::Checked);
        }
        EXPECT_TRUE(w->ConfirmaColunas());
        EXPECT_EQ(w->Modelo->columnCount(), 2);
        EXPECT_EQ(w->Modelo->Coluna(1).NomeCampo, "CAD_RAZSOCIAL");

        // The ten rows are still sorted descending (019, 018, 017, ...), so row 2 holds 017, which
        // is what ExecutarProcura returns below.
        w->dbGrProcurar->setCurrentIndex(w->Modelo->index(2, 0));   // a click on the third row
        w->Confirma(false);
    });
    // Confirmed with a row, so ExecutarProcura succeeds and QyProcura holds that row's fields.
    ASSERT_TRUE(p.ExecutarProcura("CADASTRO", "", false));
    EXPECT_EQ(p.QyProcura.AsString("CAD_CNPJCPF"), "00000000000017");
    EXPECT_EQ(p.QyProcura.AsString("CAD_RAZSOCIAL"), "Empresa 017");

    // The same user gets the filter row, the box and the columns back.
    naJanela([&](TfrmProcurar *w) {
        EXPECT_TRUE(w->cbTrazDados->isChecked());
        ASSERT_EQ(w->DBCtrlGrid1->rowCount(), 1);
        EXPECT_EQ(qobject_cast<QLineEdit *>(w->DBCtrlGrid1->cellWidget(0, 2))->text(), "empresa 01");
        // The search runs at once with the stored filter because cbTrazDados was stored checked.
        EXPECT_EQ(w->Modelo->rowCount(), 10);            // first search with the stored filter
        EXPECT_EQ(w->Modelo->columnCount(), 2);
        // bbTodos takes every row shown, so all ten filtered rows end up in Selecionados.
        w->bbTodos->click();
    });
    ASSERT_TRUE(p.ExecutarProcura("CADASTRO", "", false));
    EXPECT_EQ(p.QyProcura.Selecionados.size(), 10);

    SessaoPrograma().CodUsuario = 4;                              // another user: none of it
    // User 4 gets an empty filter value and the dictionary's full column set.
    naJanela([&](TfrmProcurar *w) {
        EXPECT_EQ(qobject_cast<QLineEdit *>(w->DBCtrlGrid1->cellWidget(0, 2))->text(), "");
        EXPECT_GT(w->Modelo->columnCount(), 2);
    });
    // Closed without confirming a row, so ExecutarProcura reports false.
    EXPECT_FALSE(p.ExecutarProcura("CADASTRO", "", false));
    SessaoPrograma().CodUsuario = 0;
    SetMainDatabase(nullptr);
}

TEST_P(ProcuraUiTest, NavigatorCounterAndTheUsersGridLayout) {
    TempHome home;
    Fresh db(GetParam());
    preparaCadastros(db);
    SessaoPrograma().CodUsuario = 5;
    Prompt().clear();
    TProcurarBD p(&Dic(), &db.conn());
    const int razao = p.Dicionario().GetIndexCampo("CADASTRO", "CAD_RAZSOCIAL");
    // Captured inside the first window and compared with the layout the later windows restore.
    QList<TColunaLayout> gravado;

    naJanela([&](TfrmProcurar *w) {
        // Before any search the label reads 0 of 0, and every navigator button below starts
        // disabled.
        EXPECT_EQ(w->lblRegistro->text(), "Registro(s) 0  de 0");   // first search: no rows
        // Headers read as words (no mnemonic marks); the navigator shows icons.
        for (int c = 0; c < w->DBCtrlGrid1->columnCount(); ++c)
            EXPECT_FALSE(w->DBCtrlGrid1->horizontalHeaderItem(c)->text().contains('&'));
        const std::pair<QToolButton *, const char *> dicas[] = {
            {w->btPrimeiro, "Ir para o primeiro registro"}, {w->btRetroceder, "Retroceder 10 registros"},
            {w->btAnterior, "Ir para o registro anterior"}, {w->btProximo, "Ir para o próximo registro"},
            {w->btAvancar, "Avançar 10 registros"},         {w->btUltimo, "Ir para o último registro"}};
        for (const auto &[b, dica] : dicas) {
            EXPECT_EQ(b->toolTip(), QString::fromUtf8(dica));
            EXPECT_FALSE(b->icon().isNull());
            EXPECT_FALSE(b->isEnabled());
        }

        w->cbTrazDados->setChecked(true);
        w->Buscar();
        // The total counts all 250 matching rows, even though only a page has been read into the
        // model.
        EXPECT_EQ(w->lblRegistro->text(), "Registro(s) 1  de 250");   // counted, not just the page read
        EXPECT_EQ(titulosCortados(*w->dbGrProcurar), QStringList());
        EXPECT_LT(w->Modelo->rowCount(), 250);
        EXPECT_FALSE(w->btAnterior->isEnabled());
        // Traced from record 1: next gives 2, +10 gives 12, -10 gives 2, -10 again stops at 1,
        // previous at 1 stays, last gives 250, +10 at the end stays, previous gives 249, and first
        // gives 1.
        const std::pair<std::function<void()>, const char *> passos[] = {
            {[w] { w->btProximo->click(); }, "Reg. 2/250"},     {[w] { w->btAvancar->click(); }, "Reg. 12/250"},
            {[w] { w->btRetroceder->click(); }, "Reg. 2/250"},  {[w] { w->btRetroceder->click(); }, "Reg. 1/250"},
            {[w] { w->btAnterior->click(); }, "Reg. 1/250"},    {[w] { w->btUltimo->click(); }, "Reg. 250/250"},
            {[w] { w->btAvancar->click(); }, "Reg. 250/250"},   {[w] { w->btAnterior->click(); }, "Reg. 249/250"},
            {[w] { w->btPrimeiro->click(); }, "Reg. 1/250"}};
        for (const auto &[passo, texto] : passos) {
            passo();
            EXPECT_EQ(w->lblRegistro->text(), texto);
        }
        // Going to the last record made the model read every row.
        EXPECT_EQ(w->Modelo->rowCount(), 250);
        w->Navega(-1);                                   // already first: stays
        EXPECT_EQ(w->lblRegistro->text(), "Reg. 1/250");

        w->DefineFiltro(0, razao, "=", "empresa 01");
        w->Buscar();
        EXPECT_EQ(w->lblRegistro->text(), "Registro(s) 1  de 10");
        // Logical index of the first visual column: the column of the active filter is shown
        // first.
        EXPECT_EQ(w->Modelo->Coluna(w->dbGrProcurar->horizontalHeader()->logicalIndex(0)).NomeCampo,
                  "CAD_RAZSOCIAL");                     // the filter's column comes first

        // The user moves a column and widens another: stored at once.
        QHeaderView *h = w->dbGrProcurar->horizontalHeader();
        // Moves the CNPJ column to visual position 3. LayoutAtual lists columns in visual order,
        // so gravado[3] is that field.
        h->moveSection(h->visualIndex(coluna(w, "CAD_CNPJCPF")), 3);
        w->dbGrProcurar->setColumnWidth(coluna(w, "CAD_CIDADE"), 233);
        gravado = w->LayoutAtual();
        // TProcurarBD already holds the changed layout while the window is still open, with no
        // confirm needed.
        EXPECT_EQ(p.LayoutGrade(), gravado);
        EXPECT_EQ(gravado[3].Campo, "CAD_CNPJCPF");
    });
    // Nothing was confirmed, so ExecutarProcura returns false; the same holds after each window
    // below.
    EXPECT_FALSE(p.ExecutarProcura("CADASTRO", "", false));

    // Next time: order, widths and titles come back.
    naJanela([&](TfrmProcurar *w) {
        // The stored filter and the checked box bring back the ten-row search on opening.
        EXPECT_EQ(w->lblRegistro->text(), "Registro(s) 1  de 10");
        EXPECT_EQ(w->LayoutAtual(), gravado);
        EXPECT_EQ(w->dbGrProcurar->columnWidth(coluna(w, "CAD_CIDADE")), 233);
    });
    EXPECT_FALSE(p.ExecutarProcura("CADASTRO", "", false));
    // A title is changed outside the window through GravaLayoutGrade; the next window shows it as
    // the column header.
    QList<TColunaLayout> titulos = gravado;
    titulos[0].Titulo = "Nome da empresa";
    p.GravaLayoutGrade(titulos);
    naJanela([&](TfrmProcurar *w) {
        EXPECT_EQ(w->Modelo->headerData(coluna(w, "CAD_RAZSOCIAL"), Qt::Horizontal, Qt::DisplayRole).toString(),
                  "Nome da empresa");
    });
    EXPECT_FALSE(p.ExecutarProcura("CADASTRO", "", false));

    SessaoPrograma().CodUsuario = 6;                              // another user: the dictionary's layout
    // value(3) gives an empty layout entry if there are fewer than four columns, so the check
    // cannot go out of range.
    naJanela([&](TfrmProcurar *w) { EXPECT_NE(w->LayoutAtual().value(3).Campo, "CAD_CNPJCPF"); });
    EXPECT_FALSE(p.ExecutarProcura("CADASTRO", "", false));
    SessaoPrograma().CodUsuario = 0;
    SetMainDatabase(nullptr);
}

// The grid's columns are as wide as their values, not a fixed 100 pixels.
TEST_P(ProcuraUiTest, ColumnsShowTheirValuesWhole) {
    // The column width must be at least the pixel width of the long company name, and no header
    // may be cut.
    TempHome home;
    Fresh db(GetParam());
    SetMainDatabase(&db.conn());
    CriaTabelas(db.conn(), {"CADASTRO", "REGPROCURA", "REGPROCURADET"}, true);
    InsereCadastro(db.conn(), "11222333000181", "Serviços Técnicos Especializados Ltda");
    InstalaJanelaProcura();
    Prompt().clear();
    TProcurarBD p(&Dic(), &db.conn());
    naJanela([&](TfrmProcurar *w) {
        w->cbTrazDados->setChecked(true);
        w->Buscar();
        ASSERT_EQ(w->Modelo->rowCount(), 1);
        const int razao = coluna(w, "CAD_RAZSOCIAL");
        ASSERT_GE(razao, 0);
        EXPECT_GE(w->dbGrProcurar->columnWidth(razao),
                  w->dbGrProcurar->fontMetrics().horizontalAdvance(celula(w, 0, "CAD_RAZSOCIAL")));
        EXPECT_EQ(titulosCortados(*w->dbGrProcurar), QStringList());
    });
    EXPECT_FALSE(p.ExecutarProcura("CADASTRO", "", false));
    SetMainDatabase(nullptr);
}

// The search's "Exportar" to a spreadsheet takes each value as what it is:
// a date a date, an amount a number, not the text the grid shows.
TEST_P(ProcuraUiTest, TheExportedSheetHoldsDatesAsDatesAndAmountsAsNumbers) {
    // The model is fed directly from a query, without a window, to check each cell's type in the
    // exported spreadsheet.
    TempHome home;
    Fresh db(GetParam());
    SetMainDatabase(&db.conn());
    CriaTabelas(db.conn(), {"CADASTRO"}, true);
    InsereCadastro(db.conn(), "11222333000181", "Empresa");
    TResultadoProcura r(&db.conn());
    r.Open({"SELECT CAST('2026-03-10' AS DATE) AS EMISSAO, CAST(9876543210.99 AS NUMERIC(18,2)) AS VALOR,",
            "CAD_RAZSOCIAL FROM CADASTRO"},
           {});
    TFieldProcura emissao, valor, razao;
    // The date and amount fields get explicit types; the name keeps the default type and is
    // exported as text.
    emissao.NomeCampo = "EMISSAO", emissao.DescCampo = "Emissão", emissao.TipoCampo = tc_Data;
    valor.NomeCampo = "VALOR", valor.DescCampo = "Valor", valor.TipoCampo = tc_Float;
    razao.NomeCampo = "CAD_RAZSOCIAL", razao.DescCampo = "Razão";
    TModeloProcura modelo;
    modelo.Define(&r, {emissao, valor, razao});
    // No view drives fetching here, so the first page is read by hand before the row count is
    // checked.
    modelo.fetchMore(QModelIndex());
    ASSERT_EQ(modelo.rowCount(), 1);
    QTableView grade;
    grade.setModel(&modelo);
    QTemporaryDir dir;
    // ExportaGridArquivo returns the path of the file it wrote, which is opened and read as XML.
    QFile f(ExportaGridArquivo(&grade, dir.filePath("procura.xls"), TipoExportacao::Excel));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(xml.contains(QRegularExpression("Type=\"DateTime\">2026-03-10T00:00:00"))) << xml.toStdString();
    // The amount is written as the raw number with a dot and no grouping, not as the grid's
    // display text.
    EXPECT_TRUE(xml.contains(QRegularExpression("Type=\"Number\">9876543210\\.99<"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QRegularExpression("Type=\"String\">Empresa<"))) << xml.toStdString();
    SetMainDatabase(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, ProcuraUiTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
