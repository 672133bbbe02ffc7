/*
 * Drives a UF register window built on TfrmTemplateCadastroCS through its keyboard shortcuts, once
 * per test database engine, and checks status bar texts, action states, prompts and stored rows.
 * Before each test the fixture creates the dictionary tables and a user row, then shows an MDI
 * area. Helpers open windows as sub-windows, send keys to the focused widget, and script the modal
 * search dialog with a zero-delay timer. The first test runs insert, save, cancel, edit,
 * navigation, delete, search and close in one sequence, so each step starts from the state the
 * step before left.
 */
#include "shellfixture.h"
#include "shell/detalhe.h"
#include "shell/ui/editoresnulos.h"
#include "shell/ui/tagscomponentes.h"
#include "shell/ui/templatecadastrowindow.h"
#include "foundation/dicionariobase.h"
#include "foundation/templatebd.h"
#include "foundation/ui/procura.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QToolButton>
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace shelltest;

namespace {
// A small register over UF, built the way the program's registers are.
class TfrmCadUFTeste : public TfrmTemplateCadastroCS {
public:
    // Both editors are marked required and bound to UF columns in the constructor; the tests type
    // into them and compare their text with the table.
    QLineEdit *edSigla, *edNome;
    explicit TfrmCadUFTeste(QWidget *parent = nullptr) : TfrmTemplateCadastroCS(parent) {
        setWindowTitle(QStringLiteral("Estados"));
        auto *f = new QFormLayout(tbPrincipal);
        edSigla = new QLineEdit(tbPrincipal);
        edSigla->setObjectName("edSigla");
        edNome = new QLineEdit(tbPrincipal);
        edNome->setObjectName("edNome");
        auto *l1 = new QLabel(QStringLiteral("&Sigla:"), tbPrincipal);
        l1->setBuddy(edSigla);
        auto *l2 = new QLabel(QStringLiteral("&Nome:"), tbPrincipal);
        l2->setBuddy(edNome);
        f->addRow(l1, edSigla);
        f->addRow(l2, edNome);
        Tags::SetObrigatorio(edSigla);
        Tags::SetObrigatorio(edNome);
        Vincula(edSigla, "UF_SIGLA");
        Vincula(edNome, "UF_NOME");
        auto bd = std::make_unique<TTemplateBD>("UF");
        bd->SetTipoGeraAutoInc(0, "UF_SIGLA");
        // The window takes ownership of the table object here, after both editors are bound.
        Inicializa(std::move(bd));
    }
};

// Types into the focused control of the active window, as a user does.
void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget *f = QApplication::focusWidget();
    // ASSERT_TRUE in a void helper returns only from this helper, so a missing focus widget fails
    // the test while the caller keeps running.
    ASSERT_TRUE(f);
    QTest::keyClick(f, k, m);
}
void digita(QLineEdit *e, const QString &t) {
    e->setFocus();
    // Selecting all first makes the typed text replace the current value, so "Rio" becomes "Rio de
    // Janeiro" rather than "RioRio de Janeiro".
    e->selectAll();
    QTest::keyClicks(e, t);
}

// Runs f on the search window once it is shown modally.
void naProcura(std::function<void(TfrmProcurar *)> f) {
    // The zero-delay timer fires inside the dialog's own modal event loop, so this must be called
    // before the key that opens the dialog, because that key blocks until the dialog closes.
    QTimer::singleShot(0, [f] {
        auto *w = qobject_cast<TfrmProcurar *>(QApplication::activeModalWidget());
        if (!w) { ADD_FAILURE() << "janela de procura não aberta"; return; }
        f(w);
        // Rejecting a dialog that f left open ends the modal loop, so the blocked key call
        // returns.
        if (w->isVisible()) w->reject();
    });
}

// Each test runs once for every engine in testdb::engines().
class JanelaCadastro : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override {
        amb = std::make_unique<Ambiente>(GetParam());
        SetDicionarioPadrao(&dic);
        criaTabelasDicionario(amb->db(), dic,
                              {"UF", "USUARIOS", "GRUPOUSUARIO", "PRIVILEGGRUPO", "REGPROCURA", "REGPROCURADET"});
        exec(amb->db(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                        "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        // User code 0 matches the USUARIOS row inserted just above.
        CodUsuarioLogado = 0;
        NomeAcaoAtual = "acCadUF";
        InstalaJanelaProcura();
        area = std::make_unique<QMdiArea>();
        area->resize(900, 700);
        area->show();
        // Making the area the active window lets QApplication::focusWidget report the sub-window's
        // editors, which tecla depends on.
        QApplication::setActiveWindow(area.get());
    }
    void TearDown() override {
        // The area and its sub-windows are destroyed while the test dictionary is still installed
        // as the default.
        area.reset();
        SetDicionarioPadrao(nullptr);
    }
    template <class T> T *abre() {
        auto *w = new T;
        // Both the widget and its sub-window delete on close, so a closed window leaves
        // subWindowList, which the second test counts.
        w->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *s = area->addSubWindow(w);
        s->setAttribute(Qt::WA_DeleteOnClose);
        s->show();
        area->setActiveSubWindow(s);
        // Pending activation and focus events are processed before the caller sends keys.
        QApplication::processEvents();
        return w;
    }
    QVariant v(const QString &sql) { return valor(amb->db(), sql); }
    TDicionarioBase dic;
    std::unique_ptr<Ambiente> amb;
    std::unique_ptr<QMdiArea> area;
};
} // namespace

TEST_P(JanelaCadastro, InsertEditSaveCancelDeleteQueryThroughTheKeys) {
    auto *w = abre<TfrmCadUFTeste>();
    // Panel 1 shows position/count and panel 2 shows the edit state; an empty table gives "Reg.
    // 0/0" and no state.
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 0/0");
    EXPECT_EQ(w->sbPainel[2]->text(), "");
    EXPECT_TRUE(w->acNovo->isEnabled());
    EXPECT_FALSE(w->acGravar->isEnabled());
    EXPECT_EQ(w->tbCadastro->text(), "&Cadastro");
    EXPECT_EQ(w->acProximo->text(), "Próximo ");
    EXPECT_EQ(w->acAnterior->statusTip(), "Registro Anterior");
    EXPECT_EQ(w->acFechar->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));

    // F2, F5 with the name empty: the required-field message, the field painted.
    w->edSigla->setFocus();
    tecla(Qt::Key_F2);
    EXPECT_EQ(w->sbPainel[2]->text(), "Inserindo");
    digita(w->edSigla, "SP");
    tecla(Qt::Key_F5);
    EXPECT_EQ(amb->prompt().last(), "Obrigatório o preenchimento do campo:\r\nNome");
    // The missing required field is painted with the tooltip base colour, while the filled one
    // keeps the normal base colour.
    EXPECT_EQ(w->edNome->palette().color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(w->edSigla->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    digita(w->edNome, "Sao Paulo");
    tecla(Qt::Key_F5);
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'SP'").toString(), "Sao Paulo");
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/1");

    // Typing into an empty window starts an insert on its own.
    tecla(Qt::Key_F2);
    digita(w->edSigla, "RJ");
    digita(w->edNome, "Rio");
    tecla(Qt::Key_F5);
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 2/2");

    // F3 then F6: the stored values come back.
    tecla(Qt::Key_F3);
    EXPECT_EQ(w->sbPainel[2]->text(), "Alterando");
    digita(w->edNome, "Outro");
    tecla(Qt::Key_F6);
    EXPECT_EQ(w->edNome->text(), "Rio");
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");

    // Typing into a shown record edits it; Ctrl+Home asks and saves.
    digita(w->edNome, "Rio de Janeiro");
    EXPECT_EQ(w->sbPainel[2]->text(), "Alterando");
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::Yes};
    // With a pending edit, Ctrl+Home prompts; Yes saves RJ and then moves to the first record, SP,
    // at 1/2, where the previous action is disabled.
    tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Existem alterações pendentes!\r\nDeseja salvar as alterações?"}));
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'RJ'").toString(), "Rio de Janeiro");
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/2");
    EXPECT_EQ(w->edSigla->text(), "SP");
    EXPECT_FALSE(w->acAnterior->isEnabled());
    // Ctrl+Down moves to RJ, the last of two records, so the next action is disabled.
    tecla(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(w->edSigla->text(), "RJ");
    EXPECT_FALSE(w->acProximo->isEnabled());

    // F4 asks; No keeps the record, Yes deletes it.
    amb->prompt().clear();
    amb->prompt().answers = {PromptAnswer::No};
    tecla(Qt::Key_F4);
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Deseja realmente Excluir este registro?"}));
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 2);
    amb->prompt().answers = {PromptAnswer::Yes};
    tecla(Qt::Key_F4);
    // Deleting RJ leaves one row, and SP is shown as 1/1.
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 1);
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/1");
    EXPECT_EQ(w->edSigla->text(), "SP");

    // F7: the search dialog; the chosen row is shown.
    exec(amb->db(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('MG', 'Minas Gerais')");
    naProcura([](TfrmProcurar *p) {
        p->cbTrazDados->setChecked(true);
        // Every cell of the result is scanned, and the one whose text is "MG" becomes current
        // before confirming.
        p->Buscar();
        for (int r = 0; r < p->Modelo->rowCount(); ++r)
            for (int c = 0; c < p->Modelo->columnCount(); ++c)
                if (p->Modelo->data(p->Modelo->index(r, c), Qt::DisplayRole).toString() == "MG")
                    p->dbGrProcurar->setCurrentIndex(p->Modelo->index(r, c));
        p->Confirma(false);
    });
    tecla(Qt::Key_F7);
    EXPECT_EQ(w->edNome->text(), "Minas Gerais");
    // After the search the window reports a single record, the chosen row.
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/1");
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");

    // Closing with pending changes asks; Cancel keeps the window.
    digita(w->edNome, "Minas");
    amb->prompt().answers = {PromptAnswer::Cancel};
    // Cancel makes close() return false; No then lets the window close without saving, so the
    // table keeps "Minas Gerais".
    EXPECT_FALSE(w->close());
    amb->prompt().answers = {PromptAnswer::No};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'MG'").toString(), "Minas Gerais");
}

TEST_P(JanelaCadastro, ShortcutsReachOnlyTheActiveChild) {
    auto *a = abre<TfrmCadUFTeste>();
    auto *b = abre<TfrmCadUFTeste>();
    b->edSigla->setFocus();
    ASSERT_EQ(area->activeSubWindow()->widget(), b);
    tecla(Qt::Key_F2);
    // F2 sent while b has focus puts only b into insert mode.
    EXPECT_EQ(b->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(a->Controle().FTipoAcao(), ta_Done);
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    a->edNome->setFocus();
    QApplication::processEvents();
    // A No answer is queued in case the key raises a prompt.
    amb->prompt().answers = {PromptAnswer::No};
    // F6 now goes to a, so b stays in insert mode.
    tecla(Qt::Key_F6);
    EXPECT_EQ(b->Controle().FTipoAcao(), ta_Inserindo);
    tecla(Qt::Key_Escape);   // closes the active one only
    QApplication::processEvents();
    EXPECT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(area->subWindowList().first()->widget(), b);
}

// The name generator labels each instantiation with its engine name.
INSTANTIATE_TEST_SUITE_P(Bancos, JanelaCadastro, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
