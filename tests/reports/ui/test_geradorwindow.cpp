/*
 * GUI tests for the report designer window, run once per database engine through a parameterized
 * fixture. Each test starts from a fresh database holding the report dictionary tables, a user
 * right, and two related data tables with a few rows. A scripted prompt stands in for the user's
 * answers and records what was asked. Tests drive the window either through its public methods or
 * with simulated clicks and keys, then check the query model, the SQL shown, previews, exported
 * files and stored reports. Small helpers find widgets by object name or text, click item-view
 * check boxes where the style draws them, and capture message boxes or answer the link dialog from
 * timers that run inside the modal loop.
 */
#include "testdb.h"
#include "foundation/support/sessao.h"
#include "relatorioteste.h"
#include "esperarel.h"
#include "reports/dicionariorel.h"
#include "reports/dmgerarel.h"
#include "reports/ui/execucaorelatorio.h"
#include "reports/ui/geradorwindow.h"
#include "reports/motor/definicaoxml.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/promptjanelas.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testdb;

// Lets GoogleTest print QString values in failure messages as quoted UTF-8 text instead of raw
// bytes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Parameterized by Engine, so every TEST_P below runs once for each engine in engines().
class GeradorTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // Each test gets its own fresh database, which is made the main one before any dictionary
        // or report code runs.
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        TDicionarioBase base;
        // The designer's dictionary tables must exist before AtualizaDicionarioRelatorio writes
        // the descriptions into them below.
        criaTabelasDicionario(db->conn(), base,
                              {"GRELITEM", "GRELPASTA", "GRELTELA", "GRELTABELA", "GRELCAMPO", "GRELRELACIONAMENTO", "INTREF",
                               "PRIVILEGUSUARIO"});
        // The designer reads its user's right at each save and preview.
        execSql(db->conn(), "INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONDESC, PGU_ACTIONATIVO) "
                            "VALUES (0, 'acACESSO_GERADOR_RELATORIO', 'Gerador', 'S')");
        // Code 0 matches USU_CODIGO in the privilege row above, so the designer finds its access
        // right granted ('S').
        SessaoPrograma().CodUsuario = 0;
        // Two related tables, as the data dictionary describes them.
        TDicionarioClass dic;
        dic.SetNomeTabela("CONTRIB", "Contribuintes");
        dic.AdicionaCampos("CONTRIB", "CDT_NUMERO", tc_Integer, 0, "Número", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("CONTRIB", "CDT_NOME", tc_Varchar, 40, "Nome", tc_Dados, 0, {}, false);
        dic.SetNomeTabela("NOTAS", "Notas");
        dic.AdicionaCampos("NOTAS", "NFE_NUMERO", tc_Integer, 0, "Nota", tc_Primary, 0, {}, true);
        dic.AdicionaCampos("NOTAS", "CDT_NUMERO", tc_Integer, 0, "Contribuinte", tc_Dados, 0, {}, false);
        dic.AdicionaCampos("NOTAS", "NFE_VALOR", tc_Float, 0, "Valor", tc_Dados, 0, {}, false);
        // This foreign key from NOTAS.CDT_NUMERO to CONTRIB.CDT_NUMERO is the relation that later
        // becomes the INNER JOIN between the two tables.
        dic.AdicionaForeignFK("NOTAS", "CONTRIB", {"CDT_NUMERO"}, {"CDT_NUMERO"});
        ASSERT_TRUE(AtualizaDicionarioRelatorio(dic, &db->conn()));
        // The dictionary only describes the tables; the real tables are created here, after the
        // dictionary update succeeded.
        execSql(db->conn(), "CREATE TABLE CONTRIB (CDT_NUMERO INTEGER, CDT_NOME VARCHAR(40))");
        execSql(db->conn(), "CREATE TABLE NOTAS (NFE_NUMERO INTEGER, CDT_NUMERO INTEGER, NFE_VALOR NUMERIC(15,2))");
        // Contributor 15 has notes 1 and 2 (100.50 + 20.25 = 120.75); contributor 16 has only note
        // 3 (7.00).
        execSql(db->conn(), "INSERT INTO CONTRIB VALUES (15, 'Padaria Central')");
        execSql(db->conn(), "INSERT INTO CONTRIB VALUES (16, 'Oficina Boa')");
        execSql(db->conn(), "INSERT INTO NOTAS VALUES (1, 15, 100.50)");
        execSql(db->conn(), "INSERT INTO NOTAS VALUES (2, 15, 20.25)");
        execSql(db->conn(), "INSERT INTO NOTAS VALUES (3, 16, 7.00)");
        // Answers and typed inputs are queued on this prompt per test; its shown, last and texts
        // members are what the tests check.
        p = scriptedPrompt();
        rel = std::make_unique<TdmGeraRel>();
        // Replaced by a lambda that ignores its path, so an export that would open the written
        // file or folder does nothing here.
        AbreArquivoOuPasta = [](const QString &) {};
    }
    void TearDown() override {
        // Clears the criteria hook so the lambda one test sets cannot answer for the next test.
        PerguntaCriteriosTeste = nullptr;
        // The report module is destroyed while the main database is still set, and only then is
        // the database detached.
        rel.reset();
        SetMainDatabase(nullptr);
    }
    // Members are destroyed in reverse order: rel, then the prompt, the temporary home, and the
    // database last.
    std::unique_ptr<Fresh> db;
    // Temporary home directory; exported PDFs land under its EXPORTADO folder.
    TempHome home;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TdmGeraRel> rel;
};

// Clicks the check box of a cell as the user does: press and release on
// the box the style draws.
void clicaCaixa(QAbstractItemView *v, const QModelIndex &i) {
    // The option must carry the same features and text the view draws with, because the style
    // places the check indicator from them.
    QStyleOptionViewItem o;
    o.initFrom(v->viewport());
    o.rect = v->visualRect(i);
    o.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    o.text = i.data().toString();
    o.widget = v;
    // The indicator rectangle is asked of the view's own style, so the click hits the box whatever
    // style the platform uses.
    const QRect caixa = v->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, v);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, caixa.center());
}

// Finds a child by object name; a missing one is recorded as a non-fatal failure naming it, and
// the null is returned for the caller to assert on.
template <class T> T *filho(QWidget *w, const QString &nome) {
    T *r = w->findChild<T *>(nome);
    EXPECT_NE(r, nullptr) << nome.toStdString();
    return r;
}

// Returns the first push button whose text matches exactly, in findChildren order.
QPushButton *botao(QWidget *w, const QString &texto) {
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == texto) return b;
    ADD_FAILURE() << texto.toStdString();
    return nullptr;
}

// Looks only at toolbars inside the "tsDesenho" page, so a same-named action elsewhere in the
// window is not picked.
QAction *acaoDesenho(QWidget *w, const QString &texto) {
    for (QToolBar *t : w->findChild<QWidget *>("tsDesenho")->findChildren<QToolBar *>())
        for (QAction *a : t->actions())
            if (a->text() == texto) return a;
    ADD_FAILURE() << texto.toStdString();
    return nullptr;
}

// The message box the action shows, as the user sees it (closed at once).
struct Caixa {
    QMessageBox::Icon icone = QMessageBox::NoIcon;
    QString texto;
};
// A modal message box runs its own event loop inside acao, and the 50 ms timer keeps firing in
// that loop; each visible box found is recorded and accepted, so the last one seen is what is
// returned.
Caixa caixaDe(const std::function<void()> &acao) {
    Caixa c;
    // The timer lives on the stack, so polling stops as soon as acao returns.
    QTimer t;
    t.setInterval(50);
    QObject::connect(&t, &QTimer::timeout, [&c] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible()) {
                c = {b->icon(), b->text()};
                b->accept();
            }
    });
    t.start();
    acao();
    return c;
}

} // namespace

TEST_P(GeradorTest, TickingFieldsAndCriteriaBoxesKeepsTheListsAndFeedsTheQuery) {
    TfrmGeradorRelatorios g(0, 0, true);
    g.show();
    g.Abas()->setCurrentWidget(g.findChild<QWidget *>("tsDados"));
    auto *tabelas = filho<QListWidget>(&g, "lbTabelas");
    auto *campos = filho<QTreeWidget>(&g, "tvCampos");
    ASSERT_TRUE(tabelas && campos);
    // Exactly one entry contains "CONTRIB"; the NOTAS entry does not.
    const auto achadas = tabelas->findItems("CONTRIB", Qt::MatchContains);
    ASSERT_EQ(achadas.size(), 1);
    tabelas->setCurrentItem(achadas[0]);
    QTest::mouseClick(botao(&g, "Adicionar tabela"), Qt::LeftButton);
    ASSERT_EQ(campos->topLevelItemCount(), 1);
    // Fields appear in dictionary order under the table, so child 1 is CDT_NOME (child 0 is
    // CDT_NUMERO).
    QTreeWidgetItem *nome = campos->topLevelItem(0)->child(1);
    ASSERT_NE(nome, nullptr);
    ASSERT_EQ(nome->data(0, Qt::UserRole).toString(), "CDT_NOME");

    // The item being ticked outlives its own change (the tree used to be
    // rebuilt inside it, and the program died there).
    const QPersistentModelIndex marcado = campos->model()->index(1, 0, campos->model()->index(0, 0));
    clicaCaixa(campos, marcado);
    QApplication::processEvents();
    ASSERT_TRUE(marcado.isValid());
    EXPECT_EQ(marcado.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_EQ(g.Consulta().Campos.size(), 1);
    EXPECT_EQ(g.Consulta().Campos[0].Campo, "CDT_NOME");
    // Ticking the field also refreshes the SQL text shown on the page.
    EXPECT_EQ(filho<QPlainTextEdit>(&g, "mmSQL")->toPlainText(), "SELECT CONTRIB.CDT_NOME\nFROM CONTRIB");
    // A second click on the same box unticks it and takes the field out of the query.
    clicaCaixa(campos, marcado);
    QApplication::processEvents();
    ASSERT_TRUE(marcado.isValid());
    EXPECT_TRUE(g.Consulta().Campos.isEmpty());

    // A criterion's boxes in the grid: ticked in place, read into the query.
    campos->setCurrentItem(campos->topLevelItem(0)->child(0));
    // The criterion is made from the tree's current item, here CDT_NUMERO.
    QTest::mouseClick(botao(&g, "Critério"), Qt::LeftButton);
    auto *criterios = filho<QTableWidget>(&g, "grCriterios");
    ASSERT_EQ(criterios->rowCount(), 1);
    ASSERT_TRUE(g.Consulta().Criterios[0].AutoProcura);
    // Columns 3 and 4 hold the two criterion boxes; one click on each turns AutoProcura from true
    // to false and Mandatorio on.
    for (int coluna : {3, 4}) {
        const QPersistentModelIndex caixa = criterios->model()->index(0, coluna);
        clicaCaixa(criterios, caixa);
        QApplication::processEvents();
        ASSERT_TRUE(caixa.isValid());
    }
    EXPECT_FALSE(g.Consulta().Criterios[0].AutoProcura);
    EXPECT_TRUE(g.Consulta().Criterios[0].Mandatorio);
}

TEST_P(GeradorTest, ANewTextIsReplacedByTypingAndAColumnIsPickedFromTheQuery) {
    TfrmGeradorRelatorios g(0, 0, true);
    g.AdicionaTabela("CONTRIB");
    g.AdicionaCampo("CONTRIB", "CDT_NUMERO");
    g.AdicionaCampo("CONTRIB", "CDT_NOME");
    g.show();
    g.Abas()->setCurrentWidget(g.findChild<QWidget *>("tsDesenho"));
    // The window must be active so the simulated keys reach the line edit.
    QApplication::setActiveWindow(&g);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    // Selects the detail band with no element, so the element added next goes into that band.
    g.SelecionaElemento({TTipoBanda::Detalhe, -1}, -1);

    // The user clicks into the text box of the new element and types.
    acaoDesenho(&g, "Texto")->trigger();
    auto *texto = filho<QLineEdit>(&g, "edTexto");
    ASSERT_NE(texto, nullptr);
    ASSERT_EQ(texto->text(), "Texto");
    // Focus is taken away first so the click below is the one that gives the box focus, which
    // replaces the default text.
    texto->clearFocus();
    QTest::mouseClick(texto, Qt::LeftButton, {}, QPoint(texto->width() - 4, texto->height() / 2));
    QApplication::processEvents();
    // Typing after that first click yields exactly "Total geral", showing "Texto" was replaced and
    // not appended to.
    QTest::keyClicks(texto, "Total geral");
    QTest::keyClick(texto, Qt::Key_Return);
    ASSERT_NE(g.ElementoSelecionado(), nullptr);
    EXPECT_EQ(g.ElementoSelecionado()->Texto, "Total geral");
    // Once edited, the text is the user's: a later click edits it in place.
    QTest::mouseClick(texto, Qt::LeftButton, {}, QPoint(texto->width() - 4, texto->height() / 2));
    QApplication::processEvents();
    QTest::keyClicks(texto, "!");
    QTest::keyClick(texto, Qt::Key_Return);
    EXPECT_EQ(g.ElementoSelecionado()->Texto, "Total geral!");

    // A field's column comes from a list of the query's columns.
    acaoDesenho(&g, "Campo")->trigger();
    auto *coluna = filho<QComboBox>(&g, "cbCampo");
    ASSERT_NE(coluna, nullptr);
    QStringList oferecidas;
    for (int i = 0; i < coluna->count(); ++i) oferecidas << coluna->itemText(i);
    // The list offers the query's columns in the order the fields were added.
    EXPECT_EQ(oferecidas, QStringList({"CDT_NUMERO", "CDT_NOME"}));
    // The column is picked through the popup as the user does, not by setting the index, so the
    // combo's activation path is exercised.
    coluna->showPopup();
    QAbstractItemView *lista = coluna->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lista->window()));
    const QRect linha = lista->visualRect(lista->model()->index(1, 0));
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, linha.center());
    QApplication::processEvents();
    ASSERT_NE(g.ElementoSelecionado(), nullptr);
    EXPECT_EQ(g.ElementoSelecionado()->Campo, "CDT_NOME");
    EXPECT_EQ(coluna->currentText(), "CDT_NOME");
}

TEST_P(GeradorTest, AReportDesignedFromScratchRunsFromItsMenuEntry) {
    TfrmGeradorRelatorios g(0, 0, true);
    g.AdicionaTabela("CONTRIB");
    g.AdicionaTabela("NOTAS");   // the join comes from the dictionary's relation
    // Adding NOTAS after CONTRIB produces one join from the dictionary's relation, with no
    // question asked.
    ASSERT_EQ(g.Consulta().Juncoes.size(), 1);
    for (const auto &[t, c] : std::initializer_list<std::pair<const char *, const char *>>{
             {"CONTRIB", "CDT_NUMERO"}, {"CONTRIB", "CDT_NOME"}, {"NOTAS", "NFE_NUMERO"}, {"NOTAS", "NFE_VALOR"}})
        g.AdicionaCampo(t, c);
    g.AdicionaOrdem("CONTRIB", "CDT_NUMERO");
    g.AdicionaOrdem("NOTAS", "NFE_NUMERO");
    g.AdicionaCriterio("CONTRIB", "CDT_NUMERO", TOperadorBusca::Igual, QString(), true, true);
    // The criterion's data type is derived from the field's tc_Integer dictionary type.
    EXPECT_EQ(g.Consulta().Criterios[0].TipoDados, "dtInteger");
    // The criterion does not appear in the text of Sql(); only fields, join and order do.
    EXPECT_EQ(g.Consulta().Sql(),
              "SELECT CONTRIB.CDT_NUMERO, CONTRIB.CDT_NOME, NOTAS.NFE_NUMERO, NOTAS.NFE_VALOR\nFROM CONTRIB\n"
              "INNER JOIN NOTAS ON NOTAS.CDT_NUMERO = CONTRIB.CDT_NUMERO\nORDER BY CONTRIB.CDT_NUMERO, NOTAS.NFE_NUMERO");
    EXPECT_EQ(g.findChild<QPlainTextEdit *>("mmSQL")->toPlainText(), g.Consulta().Sql());

    g.AdicionaElemento({TTipoBanda::Titulo, -1}, TElemento::Rotulo("titulo", {0, 0, 100, 8}, "Notas por contribuinte"));
    // The first group added is group 0, which the group header and footer bands below refer to.
    g.AdicionaGrupo("CDT_NUMERO");
    g.AdicionaElemento({TTipoBanda::CabecalhoGrupo, 0}, TElemento::CampoTexto("nome", {0, 0, 80, 5}, "CDT_NOME"));
    g.AdicionaElemento({TTipoBanda::Detalhe, -1}, TElemento::CampoTexto("nota", {0, 0, 20, 5}, "NFE_NUMERO"));
    g.AdicionaElemento({TTipoBanda::Detalhe, -1}, TElemento::CampoTexto("valor", {30, 0, 30, 5}, "NFE_VALOR", "#,##0.00"));
    // A sum of NFE_VALOR that restarts with each group, formatted "#,##0.00".
    g.AdicionaElemento({TTipoBanda::RodapeGrupo, 0},
                       TElemento::Calculado("soma", {30, 0, 30, 5}, TTipoCalculo::Soma, "NFE_VALOR", TReinicio::Grupo, "grupo1", "#,##0.00"));
    // Moving on the canvas snaps to whole millimetres.
    g.MoveElementoSelecionado(QRectF(30.4, 0.6, 29.7, 5.2));
    EXPECT_EQ(g.ElementoSelecionado()->Area, QRectF(30, 1, 30, 5));

    // Answers the criteria question with contributor 15 and returns true to go on; the hook stays
    // set for the PDF export below.
    PerguntaCriteriosTeste = [](QList<TCriterioRel *> &cs) {
        cs[0]->Valor = "15";
        return true;
    };
    EXPECT_EQ(g.Visualiza(), 1);
    // Salva returns the stored report's id, which names its menu actions.
    const int id = g.Salva("Notas por contribuinte");
    EXPECT_GT(id, 0);

    // The main menu lists it; its PDF export asks the criterion and writes the file.
    QMenu menu;
    rel->CriaMenu(0, &menu, QString(), &menu, 1);
    // The PDF export action's object name carries the report id.
    QAction *pdf = menu.findChild<QAction *>(QStringLiteral("acRelImprimir2PDF%1TB").arg(id));
    ASSERT_NE(pdf, nullptr);
    // Queued for a question the export may put to the user; p->last() is printed if the file is
    // not written.
    p->answers << PromptAnswer::No;
    pdf->trigger();
    // The file is named after the report, with a .PDF extension, in the temporary home's EXPORTADO
    // folder.
    const QString arquivo = QDir(home.path()).filePath("EXPORTADO/Notas por contribuinte.PDF");
    ASSERT_TRUE(QFile::exists(arquivo)) << p->last().toStdString();
    QProcess t;
    // pdftotext writes the PDF's text to standard output ("-"), keeping its layout.
    t.start("pdftotext", {"-layout", arquivo, "-"});
    t.waitForFinished(30000);
    const QString texto = QString::fromUtf8(t.readAllStandardOutput());
    EXPECT_TRUE(texto.contains("Padaria Central"));
    // 120,75 is contributor 15's group sum, 100.50 + 20.25, formatted with a comma for decimals;
    // contributor 16 is filtered out by the criterion.
    EXPECT_TRUE(texto.contains("120,75"));
    EXPECT_FALSE(texto.contains("Oficina Boa"));

    // Opened again, the design comes back as saved.
    TfrmGeradorRelatorios de(0, id, true);
    EXPECT_EQ(de.Consulta().Tabelas, QStringList({"CONTRIB", "NOTAS"}));
    EXPECT_EQ(de.Consulta().Criterios.size(), 1);
    EXPECT_NE(de.Relatorio().Elemento("soma"), nullptr);
}

// The preview tab runs under the wait window: a query still running stops at
// "Cancelar", told as information (a failing query stays an error), and the
// designer goes on with its definition as it was.
TEST_P(GeradorTest, APreviewStillQueryingStopsAtCancelarAndIsNoError) {
    // The real window prompt is used so the wait window and message boxes are actual widgets; the
    // scripted prompt is restored before the last check.
    setPrompt(std::make_shared<TPromptJanelas>());
    TfrmGeradorRelatorios g(0, 0, true);
    g.show();
    // An engine-specific query that runs long enough for the wait window to appear.
    const QString lenta = relteste::ConsultaLenta(GetParam());
    g.Consulta().SqlManual = lenta;
    g.AdicionaElemento({TTipoBanda::Detalhe, -1}, TElemento::CampoTexto("x", {0, 0, 60, 5}, "X"));
    QWidget *previa = g.findChild<QWidget *>("tsVisualizar");

    bool apareceu = false;
    // Arms a timer that presses "Cancelar" in the wait window and sets apareceu; if the window
    // never showed, the timer was not used up and is deleted here.
    QTimer *t = relteste::AoAbrirEspera(relteste::ApertaCancelar, apareceu);
    // Switching to the preview tab is what starts the preview.
    Caixa c = caixaDe([&] { g.Abas()->setCurrentWidget(previa); });
    EXPECT_TRUE(apareceu);
    if (!apareceu) delete t;
    EXPECT_EQ(c.texto, "Geração do relatório \"Novo relatório\" cancelada pelo usuário.");
    EXPECT_EQ(c.icone, QMessageBox::Information);
    EXPECT_EQ(g.Consulta().SqlManual, lenta);
    EXPECT_NE(g.Relatorio().Elemento("x"), nullptr);

    // Going back to another tab first makes the next setCurrentWidget an actual change, since Qt
    // signals no tab change when the tab is already current.
    g.Abas()->setCurrentIndex(0);
    // A column that does not exist makes the query fail, which is shown as an error naming that
    // column.
    g.Consulta().SqlManual = "SELECT NAO_HA AS X FROM CONTRIB";
    c = caixaDe([&] { g.Abas()->setCurrentWidget(previa); });
    EXPECT_TRUE(c.texto.contains("NAO_HA", Qt::CaseInsensitive)) << c.texto.toStdString();
    EXPECT_EQ(c.icone, QMessageBox::Critical);

    setPrompt(p);
    g.Consulta().SqlManual = "SELECT CDT_NOME AS X FROM CONTRIB ORDER BY CDT_NUMERO";
    EXPECT_EQ(g.Visualiza(), 1);
    // With a valid query the preview succeeds and the scripted prompt records nothing shown.
    EXPECT_TRUE(p->shown.isEmpty()) << p->last().toStdString();
}

TEST_P(GeradorTest, RestrictedDesignerShowsOnlyTheLayout) {
    // A false third argument builds the restricted designer, with only the layout and preview
    // tabs.
    TfrmGeradorRelatorios g(0, 0, false);
    QStringList abas;
    for (int i = 0; i < g.Abas()->count(); ++i) abas << g.Abas()->tabText(i);
    EXPECT_EQ(abas, QStringList({"Desenho", "Visualizar"}));
}

// Closing with changes not saved (a field ticked, an element in a band, the
// report's code typed) asks as the record windows do: Sim saves and closes
// (a name not given keeps it open), Não closes without saving, Cancelar stays.
// A design as loaded or just saved closes unasked.
TEST_P(GeradorTest, ClosingWithUnsavedChangesAsksToSave) {
    // One row per scenario: what is changed, the answers queued, the names typed, whether the
    // window ends up closed, and how many reports are stored.
    struct Caso {
        const char *mudanca;
        QList<PromptAnswer> respostas;
        QStringList nome;     // the name typed when saving (none: cancelled)
        bool fecha;
        int salvos;           // reports stored afterwards
    };
    // For example, "banda" with Yes but no name typed cancels the save, so the window stays open
    // and nothing is stored; "salva" is saved right after the change, so closing asks nothing.
    const Caso casos[] = {
        {"campo", {PromptAnswer::Cancel}, {}, false, 0},
        {"campo", {PromptAnswer::No}, {}, true, 0},
        {"banda", {PromptAnswer::Yes}, {"Meu relatório"}, true, 1},
        {"banda", {PromptAnswer::Yes}, {}, false, 0},
        {"código", {PromptAnswer::Yes}, {"Meu relatório"}, true, 1},
        {"nenhuma", {}, {}, true, 0},
        {"salva", {}, {}, true, 1},
    };
    const QString pendentes = "Existem alterações pendentes!\r\nDeseja salvar as alterações?";
    for (const Caso &c : casos) {
        const QString mudanca = QString::fromUtf8(c.mudanca);
        SCOPED_TRACE(c.mudanca);
        // Stored reports are deleted each round, so the count checked below is only this case's.
        execSql(db->conn(), "DELETE FROM GRELITEM");
        // Created on the heap and watched through QPointer because a window that closes is
        // deleted, and the pointer then becomes null.
        QPointer<TfrmGeradorRelatorios> g = new TfrmGeradorRelatorios(0, 0, true);
        g->show();
        if (mudanca == "campo" || mudanca == "salva") {
            g->AdicionaTabela("CONTRIB");
            g->AdicionaCampo("CONTRIB", "CDT_NOME");
        } else if (mudanca == "banda") {
            g->Abas()->setCurrentWidget(g->findChild<QWidget *>("tsDesenho"));
            g->SelecionaElemento({TTipoBanda::Detalhe, -1}, -1);
            acaoDesenho(g, "Texto")->trigger();
        } else if (mudanca == "código") {
            QWidget *aba = g->findChild<QWidget *>("tsCodigo");
            g->Abas()->setCurrentWidget(aba);
            QPlainTextEdit *modulo = nullptr;
            // The module editor is the last plain text edit on the code tab that is not mmCodigo.
            for (auto *e : aba->findChildren<QPlainTextEdit *>())
                if (e->objectName() != u"mmCodigo") modulo = e;
            ASSERT_NE(modulo, nullptr);
            QTest::keyClicks(modulo, "var total = 0;");
        }
        if (mudanca == "salva") g->Salva("Salvo antes");
        p->clear();
        p->answers = c.respostas;
        p->inputs = c.nome;
        const bool fechou = g->close();
        // Runs any pending deferred deletes, so g.isNull() tells whether close destroyed the
        // window.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(fechou, c.fecha);
        EXPECT_EQ(g.isNull(), c.fecha);
        const QStringList perguntas = p->texts().filter(pendentes);
        // The save question appears once when answers were queued for it, and not at all when none
        // were.
        EXPECT_EQ(perguntas.size(), c.respostas.isEmpty() ? 0 : 1) << p->texts().join('|').toStdString();
        EXPECT_EQ(linhas(db->conn(), "SELECT GRI_DESCRICAO FROM GRELITEM").size(), c.salvos);
        // Deletes a window that stayed open; when it was already destroyed the pointer is null and
        // nothing happens.
        delete g;
    }
}

// Each instantiation is named after its engine in the test names.
INSTANTIATE_TEST_SUITE_P(Engines, GeradorTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

namespace {
// The issued notes and the taxpayers, the notes linked to them twice (the
// issuer and the taker), as the data dictionary describes them.
void notasETomadores(TConexao &c) {
    // NFEMITIDA has two foreign keys to CADASTRO, one through CAD_CNPJCPF and one through
    // PDT_CNPJCPF, so the two tables are related in two ways.
    TDicionarioClass dic;
    dic.SetNomeTabela("CADASTRO", "Cadastro Único");
    dic.AdicionaCampos("CADASTRO", "CAD_CNPJCPF", tc_Varchar, 14, "CNPJ/CPF", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("CADASTRO", "CAD_RAZSOCIAL", tc_Varchar, 60, "Razão social", tc_Dados, 0, {}, false);
    dic.SetNomeTabela("NFEMITIDA", "NF Emitida");
    dic.AdicionaCampos("NFEMITIDA", "CAD_CNPJCPF", tc_Varchar, 14, "CNPJ/CPF", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("NFEMITIDA", "NFE_NUMERONF", tc_Integer, 0, "Número", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("NFEMITIDA", "PDT_CNPJCPF", tc_Varchar, 14, "CNPJ/CPF Tomador", tc_ForeinKey, 0, {}, true);
    dic.AdicionaForeignFK("NFEMITIDA", "CADASTRO", {"CAD_CNPJCPF"}, {"CAD_CNPJCPF"});
    dic.AdicionaForeignFK("NFEMITIDA", "CADASTRO", {"PDT_CNPJCPF"}, {"CAD_CNPJCPF"});
    ASSERT_TRUE(AtualizaDicionarioRelatorio(dic, &c));
    execSql(c, "CREATE TABLE CADASTRO (CAD_CNPJCPF VARCHAR(14), CAD_RAZSOCIAL VARCHAR(60))");
    execSql(c, "CREATE TABLE NFEMITIDA (CAD_CNPJCPF VARCHAR(14), NFE_NUMERONF INTEGER, PDT_CNPJCPF VARCHAR(14))");
    execSql(c, "INSERT INTO CADASTRO VALUES ('11222333000181', 'ACME SERVICOS')");
    execSql(c, "INSERT INTO CADASTRO VALUES ('52998224725', 'FULANO DE TAL')");
    // The single note 7 links to ACME SERVICOS through CAD_CNPJCPF and to FULANO DE TAL through
    // PDT_CNPJCPF.
    execSql(c, "INSERT INTO NFEMITIDA VALUES ('11222333000181', 7, '52998224725')");
}

// Answers the link dialog when it opens: the row whose text has that part
// (empty: Cancelar); gives the rows it offered.
std::shared_ptr<QStringList> escolheLigacao(const QString &parte) {
    // Shared so the caller can read the offered rows after the timer has filled them.
    auto oferecidas = std::make_shared<QStringList>();
    // A zero timeout fires in the next event loop to run, which is the dialog's modal loop, so
    // this must be called just before the AdicionaTabela that opens the dialog.
    QTimer::singleShot(0, [parte, oferecidas] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Anything other than the link dialog is a failure; a foreign dialog is rejected so the
        // test does not hang.
        if (!d || d->objectName() != "dlgLigacao") {
            ADD_FAILURE() << "sem a pergunta da ligação";
            if (d) d->reject();
            return;
        }
        auto *lista = d->findChild<QListWidget *>("lbLigacoes");
        for (int i = 0; i < lista->count(); ++i) {
            *oferecidas << lista->item(i)->text();
            // When several rows contain the part, the last one becomes current, since the loop
            // keeps going after a match.
            if (!parte.isEmpty() && lista->item(i)->text().contains(parte)) lista->setCurrentRow(i);
        }
        if (parte.isEmpty()) d->reject();
        else d->accept();
    });
    return oferecidas;
}
} // namespace

// A table linked twice to the query (the note's issuer and taker) asks
// which link: one of them, or each as its own use of the table; the join
// list removes a join. The statement reads the engine's rows.
TEST_P(GeradorTest, ATableLinkedTwiceAsksWhichLinkAndAJoinCanBeRemoved) {
    notasETomadores(db->conn());
    // This local lambda hides the free linhas for this test; each row's fields are trimmed and
    // joined with '|'.
    auto linhas = [&](const QString &sql) {
        TQuery q(&db->conn());
        q.SetText(sql);
        QStringList r;
        for (q.Open(); !q.Eof(); q.Next()) {
            QStringList l;
            for (int i = 0; i < q.FieldCount(); ++i) l << q.Field(i).toString().trimmed();
            r << l.join('|');
        }
        return r;
    };
    {
        TfrmGeradorRelatorios g(0, 0, true);
        g.AdicionaTabela("NFEMITIDA");
        // Rejecting the link dialog leaves CADASTRO out of the query.
        escolheLigacao(QString());   // Cancelar: the table stays out
        g.AdicionaTabela("CADASTRO");
        EXPECT_EQ(g.Consulta().Tabelas, QStringList{"NFEMITIDA"});
        const auto oferecidas = escolheLigacao("PDT_CNPJCPF");
        g.AdicionaTabela("CADASTRO");
        // The dialog offers each dictionary link with its field caption, then the option to use
        // the table once per link.
        EXPECT_EQ(*oferecidas, (QStringList{"CADASTRO.CAD_CNPJCPF = NFEMITIDA.CAD_CNPJCPF (CNPJ/CPF)",
                                            "CADASTRO.CAD_CNPJCPF = NFEMITIDA.PDT_CNPJCPF (CNPJ/CPF Tomador)",
                                            "Cada ligação como um uso próprio da tabela"}));
        g.AdicionaCampo("NFEMITIDA", "NFE_NUMERONF");
        g.AdicionaCampo("CADASTRO", "CAD_RAZSOCIAL");
        EXPECT_EQ(g.Consulta().Sql(), "SELECT NFEMITIDA.NFE_NUMERONF, CADASTRO.CAD_RAZSOCIAL\nFROM NFEMITIDA\n"
                                      "INNER JOIN CADASTRO ON CADASTRO.CAD_CNPJCPF = NFEMITIDA.PDT_CNPJCPF");
        // Joined through the taker's link, note 7 reads FULANO DE TAL.
        EXPECT_EQ(linhas(g.Consulta().Sql()), QStringList{"7|FULANO DE TAL"});
        EXPECT_GT(g.Visualiza(), 0);
    }
    TfrmGeradorRelatorios g(0, 0, true);
    g.AdicionaTabela("NFEMITIDA");
    // Picks the third offer: CADASTRO joins through the first link and a second use, CADASTRO2,
    // through the second.
    escolheLigacao(QStringLiteral("uso próprio"));
    g.AdicionaTabela("CADASTRO");
    g.AdicionaCampo("NFEMITIDA", "NFE_NUMERONF");
    g.AdicionaCampo("CADASTRO", "CAD_RAZSOCIAL");
    // The second use's field is selected under the alias CADASTRO2 and renamed
    // CADASTRO2_CAD_RAZSOCIAL, so the two razão social columns keep different names.
    g.AdicionaCampo("CADASTRO2", "CAD_RAZSOCIAL");
    const QString sql = "SELECT NFEMITIDA.NFE_NUMERONF, CADASTRO.CAD_RAZSOCIAL, CADASTRO2.CAD_RAZSOCIAL AS "
                        "CADASTRO2_CAD_RAZSOCIAL\nFROM NFEMITIDA\n"
                        "INNER JOIN CADASTRO ON CADASTRO.CAD_CNPJCPF = NFEMITIDA.CAD_CNPJCPF\n"
                        "INNER JOIN CADASTRO CADASTRO2 ON CADASTRO2.CAD_CNPJCPF = NFEMITIDA.PDT_CNPJCPF";
    EXPECT_EQ(g.Consulta().Sql(), sql);
    EXPECT_EQ(linhas(sql), QStringList{"7|ACME SERVICOS|FULANO DE TAL"});
    EXPECT_EQ(ColunasDados(g.Consulta(), {}), (QStringList{"NFE_NUMERONF", "CAD_RAZSOCIAL", "CADASTRO2_CAD_RAZSOCIAL"}));
    // The second use is kept with the report.
    const QList<TConsultaDesenho> lidas = LeConsultas(GravaConsultas("<relatorio/>", {g.Consulta()}));
    ASSERT_EQ(lidas.size(), 1);
    EXPECT_EQ(lidas[0].Sql(), sql);
    // The join list removes a join the user does not want.
    auto *juncoes = filho<QListWidget>(&g, "lbJuncoes");
    ASSERT_EQ(juncoes->count(), 2);
    // Row 0 is the issuer's join, the only link of the first use of CADASTRO.
    juncoes->setCurrentRow(0);
    filho<QPushButton>(&g, "btRemoveJuncao")->click();
    // The issuer's use of the table had only that link: it goes with it.
    EXPECT_TRUE(p->last().contains("a tabela CADASTRO fica sem ligação"));
    ASSERT_EQ(g.Consulta().Juncoes.size(), 1);
    EXPECT_EQ(juncoes->count(), 1);
    EXPECT_EQ(g.Consulta().Juncoes[0].Tabela1 + g.Consulta().Juncoes[0].Tabela2, "NFEMITIDACADASTRO2");
    EXPECT_EQ(g.Consulta().Tabelas, QStringList({"NFEMITIDA", "CADASTRO2"}));
}

// "Remover junção" between the notes and their taxpayers: asked, naming the
// table; "Não" keeps everything; "Sim" takes the taxpayers out, so the
// preview, the SQL shown and the report saved and read back give one row per
// note. A table with no relation to the query is not added.
TEST_P(GeradorTest, RemovingTheLinkTakesItsTableAndTheSavedQueryGivesOneRowPerNote) {
    // A contributor with no notes, added beyond the fixture's rows.
    execSql(db->conn(), "INSERT INTO CONTRIB VALUES (17, 'Loja Sem Nota')");
    TfrmGeradorRelatorios g(0, 0, true);
    g.AdicionaTabela("NOTAS");
    g.AdicionaTabela("CONTRIB");
    g.AdicionaCampo("NOTAS", "NFE_NUMERO");
    g.AdicionaCampo("CONTRIB", "CDT_NOME");
    // A criterion on CONTRIB, which must leave with that table.
    g.AdicionaCriterio("CONTRIB", "CDT_NOME", TOperadorBusca::Igual, QString(), false, false);
    g.AdicionaElemento({TTipoBanda::Detalhe, -1}, TElemento::CampoTexto("nota", {0, 0, 20, 5}, "NFE_NUMERO"));
    auto *juncoes = filho<QListWidget>(&g, "lbJuncoes");
    ASSERT_EQ(juncoes->count(), 1);
    juncoes->setCurrentRow(0);
    // With "Não" the join, the table and the list stay as they were.
    p->answers << PromptAnswer::No;
    filho<QPushButton>(&g, "btRemoveJuncao")->click();
    EXPECT_EQ(p->last(), "Sem esta junção a tabela CONTRIB fica sem ligação com as outras tabelas do relatório e sai "
                         "dele, com seus campos, critérios e ordem. Remover a junção?");
    EXPECT_EQ(g.Consulta().Tabelas, QStringList({"NOTAS", "CONTRIB"}));
    EXPECT_EQ(juncoes->count(), 1);

    // With "Sim" CONTRIB leaves with its field and criterion, so only NOTAS remains.
    p->answers << PromptAnswer::Yes;
    juncoes->setCurrentRow(0);
    filho<QPushButton>(&g, "btRemoveJuncao")->click();
    EXPECT_EQ(g.Consulta().Tabelas, QStringList{"NOTAS"});
    EXPECT_EQ(juncoes->count(), 0);
    EXPECT_TRUE(g.Consulta().Criterios.isEmpty());
    const QString sql = g.findChild<QPlainTextEdit *>("mmSQL")->toPlainText();
    EXPECT_EQ(sql, "SELECT NOTAS.NFE_NUMERO\nFROM NOTAS");
    EXPECT_EQ(g.Visualiza(), 1);
    const int id = g.Salva("Notas");

    // What is stored, read back, runs one row per note.
    TQuery q(&db->conn());
    // The stored definition is XML kept in GRI_TEMPLATE of the new report's row.
    q.SetText(QStringLiteral("SELECT GRI_TEMPLATE FROM GRELITEM WHERE GRI_ITEMID = %1").arg(id));
    q.Open();
    const QByteArray xml = q.Field(0).toString().toUtf8();
    const std::unique_ptr<TRelatorio> lido = DefinicaoDeXML(xml);
    ASSERT_EQ(lido->Visoes.size(), 1);
    EXPECT_FALSE(lido->Visoes[0].SQL.contains("JOIN"));
    // Without the join the stored query returns one row per note: notes 1, 2 and 3.
    EXPECT_EQ(linhas(db->conn(), lido->Visoes[0].SQL).size(), 3);
    TfrmGeradorRelatorios de(0, id, true);
    EXPECT_EQ(de.Consulta().Tabelas, QStringList{"NOTAS"});

    // An older design with a table without a join: the preview is refused,
    // naming it, and "Remover tabela" takes it out.
    de.Consulta().Tabelas << "CONTRIB";
    p->clear();
    // ExecutaAcao returns false when the action is refused, and the prompt names the unlinked
    // table.
    EXPECT_FALSE(ExecutaAcao([&] { de.Visualiza(); }));
    EXPECT_EQ(p->last(), MsgTabelaSemLigacao({"CONTRIB"}));
    auto *campos = filho<QTreeWidget>(&de, "tvCampos");
    // Adding an order on CONTRIB rebuilds the field tree, now with both tables.
    de.AdicionaOrdem("CONTRIB", "CDT_NOME");   // shows the tables again
    ASSERT_EQ(campos->topLevelItemCount(), 2);
    // While a table has no link, the SQL box shows the refusal message instead of a statement.
    EXPECT_EQ(de.findChild<QPlainTextEdit *>("mmSQL")->toPlainText(), MsgTabelaSemLigacao({"CONTRIB"}));
    // Selects a field of CONTRIB, the second table in the tree, so "Remover tabela" acts on that
    // table.
    campos->setCurrentItem(campos->topLevelItem(1)->child(0));
    p->answers << PromptAnswer::Yes;
    filho<QPushButton>(&de, "btRemoveTabela")->click();
    EXPECT_EQ(p->last(), "Remover do relatório a tabela CONTRIB, com seus campos, critérios e ordem?");
    EXPECT_EQ(de.Consulta().Tabelas, QStringList{"NOTAS"});
    // The order added on CONTRIB goes with the table, so none is left.
    EXPECT_TRUE(de.Consulta().Ordem.isEmpty());
    EXPECT_EQ(de.Visualiza(), 1);

    // A table the dictionary relates to nothing in the query stays out.
    execSql(db->conn(), "INSERT INTO GRELTABELA (MOD_CODIGO, NOMETABELA, NOMEALIAS) VALUES (6, 'AVULSA', 'Avulsa')");
    p->clear();
    // The refusal leaves the query's tables as they were.
    EXPECT_FALSE(ExecutaAcao([&] { g.AdicionaTabela("AVULSA"); }));
    EXPECT_EQ(p->last(), MsgTabelaSemRelacao("AVULSA"));
    EXPECT_EQ(g.Consulta().Tabelas, QStringList{"NOTAS"});
}
