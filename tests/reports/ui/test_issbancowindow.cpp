/*
 * Drives the bank ISS issue window from start to finish on each test database engine. The fixture
 * registers the report windows, inserts one taxpayer and two active chart accounts, and opens the
 * window through its action. The test then walks the wizard in order: taxpayer lookup, period,
 * launching the account grid, editing revenue and rate, totalling, and finishing behind a
 * confirmation. After each step it checks the page, the grid, the total label and the rows written
 * to MOVPLANOCTABC.
 */
#include "reports/ui/issbancowindow.h"
#include "reports/ui/janelasrelatorio.h"
#include "shell/ui/frameconscontribuinte.h"
#include "ui/principalteste.h"
#include "shell/ui/editoresnulos.h"
#include <QComboBox>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>

namespace {
class IssBancoJanela : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        RegistraJanelasRelatorio();
        esquema::exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES "
                           "('11222333000181', 'EMC', 'BANCO TESTE')");
        // Each pair binds to :P1 twice, so the account number is also its reduced code. These two
        // active accounts are what the grid lists after btnLancar, which is why the test expects
        // exactly two rows, in this order.
        for (auto [conta, desc] : {std::pair{"1.1", "RENDAS DE TARIFAS"}, {"1.2", "RENDAS DE SERVICOS"}})
            esquema::exec(c(), "INSERT INTO PLANOCTABC (PBC_CONTA, PBC_CODREDUZIDO, PBC_DESCRICAOBC, PBC_ATIVO, CNE_CODIGO)"
                               " VALUES (:P1, :P1, :P2, 'S', 0)",
                          {conta, desc});
    }
    // Triggers the action and looks the window up among the main window's children. If no window
    // was created it returns null, which the test asserts against before going on.
    TfrmEmissaoISSBanco *abre() {
        acao("acEmissaoISSBanco")->trigger();
        return principal->findChild<TfrmEmissaoISSBanco *>();
    }
};
} // namespace

TEST_P(IssBancoJanela, WizardFromTheActionEntersAndWritesTheMonth) {
    TfrmEmissaoISSBanco *w = abre();
    ASSERT_TRUE(w);
    // Without a taxpayer the wizard stays on its first page.
    w->btnAvancar->click();
    EXPECT_EQ(p->last(), IssBanco::MsgSelecione);
    EXPECT_EQ(w->paginas->currentIndex(), 0);

    w->frameConsultaContribuinte->SetNumero("11222333000181");
    // The exit handler is called by hand, as leaving the field would call it. The title check
    // below shows the name it read from CADASTRO.
    w->frameConsultaContribuinte->medCnpjCpfExit();
    EXPECT_EQ(w->windowTitle(), "|::.. Emissão de ISS Banco [BANCO TESTE]");
    w->btnAvancar->click();
    ASSERT_EQ(w->paginas->currentIndex(), 1);

    w->cbMes->setCurrentIndex(2);
    w->speAno->setValue(2026);
    w->btnLancar->click();
    ASSERT_EQ(w->grdContas->rowCount(), 2);
    EXPECT_EQ(w->grdContas->item(1, TfrmEmissaoISSBanco::ColDescricao)->text(), "RENDAS DE SERVICOS");
    // Account cells are read-only, while the amount columns accept edits until the period is
    // finished.
    EXPECT_FALSE(w->grdContas->item(0, TfrmEmissaoISSBanco::ColConta)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(w->grdContas->item(0, TfrmEmissaoISSBanco::ColReceita)->flags() & Qt::ItemIsEditable);
    // Revenue 1000,00 at 2,5 %: the ISS cell follows at once.
    w->grdContas->item(0, TfrmEmissaoISSBanco::ColReceita)->setData(Qt::UserRole, qint64(100000));
    w->grdContas->item(0, TfrmEmissaoISSBanco::ColAliquota)->setData(Qt::UserRole, qint64(250));
    // Amounts live in Qt::UserRole as hundredths and the rate as hundredths of a percent: 100000 ×
    // 250 / 10000 = 2500, shown as 25,00. The text updates on setData alone, with no button
    // pressed.
    EXPECT_EQ(w->grdContas->item(0, TfrmEmissaoISSBanco::ColIss)->text(), "25,00");
    w->btnCalcular->click();
    // btnCalcular sums the ISS column. Only row 0 has amounts, so the total equals its 25,00.
    EXPECT_EQ(w->lbTotal->text(), "25,00");
    // Typed in the grid, "." enters the decimal comma: 10.5 is 10,50.
    QTableWidgetItem *receita2 = w->grdContas->item(1, TfrmEmissaoISSBanco::ColReceita);
    w->grdContas->setCurrentItem(receita2);
    w->grdContas->editItem(receita2);
    // The editor is a TMoedaNula created inside the grid while the cell is being edited, so it is
    // found as a child of the grid.
    auto *editor = w->grdContas->findChild<TMoedaNula *>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "10.5");
    EXPECT_EQ(editor->text(), "10,5");
    w->grdContas->setCurrentCell(0, TfrmEmissaoISSBanco::ColConta);   // leaving the cell commits it
    // 10,50 is stored as 1050 hundredths, the same unit as the revenue set on row 0.
    EXPECT_EQ(receita2->data(Qt::UserRole).toLongLong(), 1050);

    // Declining the confirmation writes nothing and leaves the grid editable, so a refused finish
    // changes no state.
    p->answers = {PromptAnswer::No};
    w->btnFinalizar->click();
    EXPECT_EQ(esquema::conta(c(), "SELECT COUNT(*) FROM MOVPLANOCTABC"), 0);
    EXPECT_TRUE(w->grdContas->item(0, TfrmEmissaoISSBanco::ColReceita)->flags() & Qt::ItemIsEditable);
    p->answers = {PromptAnswer::Yes};
    w->btnFinalizar->click();
    // With Yes, one MOVPLANOCTABC row is written per grid row, and account 1.1 keeps its 25,00 of
    // ISS.
    EXPECT_EQ(p->shown.last().text, IssBanco::PerguntaFinalizar);
    EXPECT_EQ(esquema::conta(c(), "SELECT COUNT(*) FROM MOVPLANOCTABC"), 2);
    EXPECT_NEAR(esquema::valor(c(), "SELECT MBC_VLRISS FROM MOVPLANOCTABC WHERE PBC_CONTA = '1.1'").toDouble(), 25.0, 1e-4);
    // Finished: the amounts are read-only for the window's life.
    EXPECT_FALSE(w->grdContas->item(0, TfrmEmissaoISSBanco::ColReceita)->flags() & Qt::ItemIsEditable);
    // Going back returns to the taxpayer page even after finishing.
    w->btnVoltar->click();
    EXPECT_EQ(w->paginas->currentIndex(), 0);
}

// Runs the whole suite once for each engine from testdb::engines(), with names from
// esquema::NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, IssBancoJanela, ::testing::ValuesIn(testdb::engines()), esquema::NomeBanco);
