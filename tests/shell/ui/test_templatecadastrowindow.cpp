#include "historicoteste.h"
#include "relebanco.h"
#include "shell/direitos.h"
#include "foundation/db/conexaopropria.h"
#include "foundation/ui/janelasinicio.h"
#include <QProgressDialog>
#include <atomic>
#include <thread>
#include "botaomenu.h"
#include "titulosgrade.h"
#include "foundation/support/sessao.h"
#include "shellfixture.h"
#include "shell/ui/historicowindow.h"
#include "shell/ui/localizawindow.h"
#include "shell/detalhe.h"
#include "shell/ui/editoresnulos.h"
#include "shell/ui/frameconscontribuinte.h"
#include "shell/ui/tagscomponentes.h"
#include "shell/ui/templatecadastrowindow.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/records/templatebd.h"
#include "foundation/ui/aplicacao.h"
#include "foundation/ui/procura.h"
#include "foundation/ui/rotinasjanela.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QLabel>
#include <QRadioButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include "najanelamodal.h"

using namespace shelltest;

namespace {
// A small register over UF, built the way the program's registers are.
class TfrmCadUFTeste : public TfrmTemplateCadastroCS {
public:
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
        Inicializa(std::move(bd));
    }
};

// Groups with their privileges in a detail grid.
class TfrmCadGrupoTeste : public TfrmTemplateCadastroCS {
public:
    QLineEdit *edCodigo, *edDescricao;
    QLineEdit *edFixo;   // tag -2: never cleared
    QTableView *gridPrivilegios;
    TDetalheDataset *cdsPrivilegioGrupo;
    explicit TfrmCadGrupoTeste(QWidget *parent = nullptr) : TfrmTemplateCadastroCS(parent) {
        auto *f = new QFormLayout(tbPrincipal);
        edCodigo = new QLineEdit(tbPrincipal);
        edDescricao = new QLineEdit(tbPrincipal);
        edFixo = new QLineEdit(tbPrincipal);
        gridPrivilegios = new QTableView(tbPrincipal);
        f->addRow("Código", edCodigo);
        f->addRow("Descrição", edDescricao);
        f->addRow("Fixo", edFixo);
        f->addRow(gridPrivilegios);
        Tags::SetTag(edFixo, Tags::NuncaLimpa);
        Tags::SetObrigatorio(edDescricao, "Descrição");
        Tags::SetTag(gridPrivilegios, Tags::Habilita);
        Vincula(edCodigo, "GUS_CODIGO");
        Vincula(edDescricao, "GUS_DESCRICAO");
        auto bd = std::make_unique<TTemplateBD>("GRUPOUSUARIO");
        bd->SetTipoGeraAutoInc(1, "GUS_CODIGO");
        bd->AdicionaTabelaDetalhe("PRIVILEGGRUPO", "PGU_CODIGO");
        cdsPrivilegioGrupo = AdicionaDetalhe(gridPrivilegios, "PRIVILEGGRUPO",
                                             {"GUS_CODIGO", "PGU_CODIGO", "PGU_ATIVO", "PGU_NOMEACTION", "PGU_DESCACTION",
                                              "PGU_INCLUSAO", "PGU_ALTERACAO", "PGU_EXCLUSAO", "PGU_TAGACTION"},
                                             {}, "PGU_CODIGO");
        Inicializa(std::move(bd));
    }
    // What the window's "add privilege" button does.
    void adiciona(const char *acao) {
        cdsPrivilegioGrupo->Adiciona({{"PGU_ATIVO", "S"}, {"PGU_NOMEACTION", acao}, {"PGU_DESCACTION", acao},
                                      {"PGU_INCLUSAO", "S"}, {"PGU_ALTERACAO", "S"}, {"PGU_EXCLUSAO", "S"},
                                      {"PGU_TAGACTION", 0}});
    }
    // A cell typed in the grid (what its editor commits).
    void celula(int linha, const QString &coluna, const QVariant &v) {
        auto *m = gridPrivilegios->model();
        m->setData(m->index(linha, int(cdsPrivilegioGrupo->Colunas().indexOf(coluna))), v);
    }
};

// Types into the focused control of the active window, as a user does.
void tecla(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget *f = QApplication::focusWidget();
    ASSERT_TRUE(f);
    QTest::keyClick(f, k, m);
}
void digita(QLineEdit *e, const QString &t) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, t);
}

// Runs f on the search window once it is shown modally.
void naProcura(std::function<void(TfrmProcurar *)> f) { NaJanelaModal<TfrmProcurar>(std::move(f)); }

class JanelaCadastro : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"UF", "USUARIOS", "GRUPOUSUARIO", "PRIVILEGGRUPO", "REGPROCURA", "REGPROCURADET", "CADASTRO",
                         "PARAMETROS"});
        InstalaJanelaProcura();
        area = std::make_unique<QMdiArea>();
        area->resize(900, 700);
        area->show();
        QApplication::setActiveWindow(area.get());
    }
    void TearDown() override {
        area.reset();
        TesteCadastro::TearDown();
    }
    template <class T> T *abre() {
        auto *w = new T;
        w->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *s = area->addSubWindow(w);
        s->setAttribute(Qt::WA_DeleteOnClose);
        s->show();
        area->setActiveSubWindow(s);
        QApplication::processEvents();
        return w;
    }
    std::unique_ptr<QMdiArea> area;
};
} // namespace

TEST_P(JanelaCadastro, InsertEditSaveCancelDeleteQueryThroughTheKeys) {
    auto *w = abre<TfrmCadUFTeste>();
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
    EXPECT_EQ(w->edNome->palette().color(QPalette::Base), QApplication::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(w->edSigla->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    digita(w->edNome, "Sao Paulo");
    // Filled, the box is no longer painted as missing.
    EXPECT_EQ(w->edNome->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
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
    tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Existem alterações pendentes!\r\nDeseja salvar as alterações?"}));
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'RJ'").toString(), "Rio de Janeiro");
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/2");
    EXPECT_EQ(w->edSigla->text(), "SP");
    EXPECT_FALSE(w->acAnterior->isEnabled());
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
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 1);
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/1");
    EXPECT_EQ(w->edSigla->text(), "SP");

    // F7: the search dialog; the chosen row is shown.
    exec(amb->db(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('MG', 'Minas Gerais')");
    naProcura([](TfrmProcurar *p) {
        p->cbTrazDados->setChecked(true);
        p->Buscar();
        for (int r = 0; r < p->Modelo->rowCount(); ++r)
            for (int c = 0; c < p->Modelo->columnCount(); ++c)
                if (p->Modelo->data(p->Modelo->index(r, c), Qt::DisplayRole).toString() == "MG")
                    p->dbGrProcurar->setCurrentIndex(p->Modelo->index(r, c));
        p->Confirma(false);
    });
    tecla(Qt::Key_F7);
    EXPECT_EQ(w->edNome->text(), "Minas Gerais");
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/1");
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");

    // Enter moves to the next control and changes nothing.
    QApplication::setActiveWindow(area.get());   // the search dialog had it
    w->edSigla->setFocus();
    tecla(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->edNome);
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");

    // A key typed into a new record that exists shows that record.
    tecla(Qt::Key_F2);
    digita(w->edSigla, "SP");
    w->ExitBuscaDadosCampoCodigo(w->edSigla);
    EXPECT_EQ(w->edNome->text(), "Sao Paulo");
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");
    tecla(Qt::Key_F2);
    digita(w->edSigla, "MG");
    w->ExitBuscaDadosCampoCodigo(w->edSigla);
    EXPECT_EQ(w->edNome->text(), "Minas Gerais");

    // Closing with pending changes asks; Cancel keeps the window.
    digita(w->edNome, "Minas");
    amb->prompt().answers = {PromptAnswer::Cancel};
    EXPECT_FALSE(w->close());
    amb->prompt().answers = {PromptAnswer::No};
    EXPECT_TRUE(w->close());
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'MG'").toString(), "Minas Gerais");
}

// A long name reads from its start once the user leaves its box and when a
// record brings it; the box being typed in keeps its cursor where typing is.
TEST_P(JanelaCadastro, ALongNameShowsItsStartOnceLeftOrLoaded) {
    ASSERT_TRUE(TAplicacao::PreparaJanelas());
    const QString longo = QStringLiteral("ESTADO COM UM NOME DE QUARENTA LETRAS XY");
    auto *w = abre<TfrmCadUFTeste>();
    w->edSigla->setFocus();
    tecla(Qt::Key_F2);
    digita(w->edSigla, "AA");
    digita(w->edNome, "Antes");
    tecla(Qt::Key_F5);
    tecla(Qt::Key_F2);
    digita(w->edSigla, "ZZ");
    digita(w->edNome, longo);
    EXPECT_EQ(w->edNome->cursorPosition(), longo.size());
    tecla(Qt::Key_Tab);
    ASSERT_FALSE(w->edNome->hasFocus());
    EXPECT_EQ(w->edNome->cursorPosition(), 0);
    tecla(Qt::Key_F5);
    ASSERT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'ZZ'").toString(), longo);
    QApplication::processEvents();
    EXPECT_EQ(w->edNome->cursorPosition(), 0);   // the saved record shown again
    w->edSigla->setFocus();
    tecla(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(w->edSigla->text(), "AA");
    tecla(Qt::Key_Down, Qt::ControlModifier);
    ASSERT_EQ(w->edNome->text(), longo);
    EXPECT_EQ(w->edNome->cursorPosition(), 0);
}

// F2..F5 the user's rights refuse say so in the status bar and change nothing.
// The missing-field tint of a refused save goes with the cancel (F6), even on
// boxes still empty.
TEST_P(JanelaCadastro, CancelTakesTheMissingFieldTintAway) {
    auto *w = abre<TfrmCadUFTeste>();
    const QColor tinta = QApplication::palette().color(QPalette::ToolTipBase);
    w->edSigla->setFocus();
    tecla(Qt::Key_F2);
    tecla(Qt::Key_F5);
    ASSERT_EQ(w->edNome->palette().color(QPalette::Base), tinta);
    tecla(Qt::Key_F6);
    EXPECT_NE(w->sbPainel[2]->text(), "Inserindo");
    for (QLineEdit *e : {w->edSigla, w->edNome}) EXPECT_NE(e->palette().color(QPalette::Base), tinta) << e->objectName().toStdString();
}

TEST_P(JanelaCadastro, RefusedKeysSayWhyInTheStatusBar) {
    entraComDireitosUF("N", "N", "N");
    auto *w = abre<TfrmCadUFTeste>();
    ASSERT_TRUE(w->FTemplateBD()->Consultar("UF_SIGLA", "MG"));
    w->Controle().BuscarRegistros(0);
    w->Controle().SetFTipoAcao(ta_Consultando);
    w->edNome->setFocus();
    amb->prompt().answers = {PromptAnswer::Yes, PromptAnswer::Yes};
    const struct { Qt::Key tecla; const QString &texto; } casos[] = {
        {Qt::Key_F2, MsgCadastro::SemPermissaoIncluir},
        {Qt::Key_F3, MsgCadastro::SemPermissaoAlterar},
        {Qt::Key_F4, MsgCadastro::SemPermissaoExcluir},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.tecla);
        w->sbPainel[0]->clear();
        tecla(c.tecla);
        EXPECT_EQ(w->sbPainel[0]->text(), c.texto);
        EXPECT_TRUE(w->sbPainel[0]->text().contains("sem permissão"));
        EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");
    }
    // F5 of a change whose right went while it was typed.
    exec(amb->db(), "UPDATE PRIVILEGGRUPO SET PGU_ALTERACAO = 'S'");
    tecla(Qt::Key_F3);
    digita(w->edNome, "Gerais");
    ASSERT_EQ(w->sbPainel[2]->text(), "Alterando");
    exec(amb->db(), "UPDATE PRIVILEGGRUPO SET PGU_ALTERACAO = 'N'");
    tecla(Qt::Key_F5);
    EXPECT_EQ(w->sbPainel[0]->text(), MsgCadastro::SemPermissaoAlterar);
    EXPECT_EQ(amb->prompt().last(), MsgCadastro::DireitoAlterar);
    EXPECT_EQ(v("SELECT UF_NOME FROM UF").toString(), "Minas");
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 1);
}

TEST_P(JanelaCadastro, ShortcutsReachOnlyTheActiveChild) {
    auto *a = abre<TfrmCadUFTeste>();
    auto *b = abre<TfrmCadUFTeste>();
    b->edSigla->setFocus();
    ASSERT_EQ(area->activeSubWindow()->widget(), b);
    tecla(Qt::Key_F2);
    EXPECT_EQ(b->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(a->Controle().FTipoAcao(), ta_Done);
    area->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(a->parentWidget()));
    a->edNome->setFocus();
    QApplication::processEvents();
    amb->prompt().answers = {PromptAnswer::No};
    tecla(Qt::Key_F6);
    EXPECT_EQ(b->Controle().FTipoAcao(), ta_Inserindo);
    tecla(Qt::Key_Escape);   // closes the active one only
    QApplication::processEvents();
    EXPECT_EQ(area->subWindowList().size(), 1);
    EXPECT_EQ(area->subWindowList().first()->widget(), b);
}

TEST_P(JanelaCadastro, FocusedBoxExitCheckRunsBeforeSaveAndNavigation) {
    auto *w = abre<TfrmCadUFTeste>();
    int verificacoes = 0;
    // The name box refuses a '?', as a box's exit check refuses a bad value.
    w->RegistraSaida(w->edNome, [&] {
        ++verificacoes;
        if (!w->edNome->text().contains(u'?')) return true;
        amb->prompt().warning("Nome inválido");
        w->edNome->setFocus();
        return false;
    });
    w->edSigla->setFocus();
    tecla(Qt::Key_F2);
    digita(w->edSigla, "SP");
    digita(w->edNome, "Sao?");
    tecla(Qt::Key_F5);   // still in the box: its check runs and refuses
    EXPECT_EQ(verificacoes, 1);
    EXPECT_EQ(amb->prompt().last(), "Nome inválido");
    EXPECT_EQ(v("SELECT COUNT(*) FROM UF").toInt(), 0);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(QApplication::focusWidget(), w->edNome);
    digita(w->edNome, "Sao Paulo");
    tecla(Qt::Key_F5);
    EXPECT_EQ(verificacoes, 2);
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'SP'").toString(), "Sao Paulo");

    tecla(Qt::Key_F2);
    digita(w->edSigla, "RJ");
    digita(w->edNome, "Rio");
    tecla(Qt::Key_F5);
    EXPECT_EQ(verificacoes, 3);
    // Navigation: a refused box stops it before the pending-changes question.
    digita(w->edNome, "Rio?");
    amb->prompt().clear();
    tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(amb->prompt().texts(), QStringList({"Nome inválido"}));
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 2/2");
    EXPECT_EQ(w->edNome->text(), "Rio?");
    // Nothing typed since the check accepted the box: it does not run again.
    digita(w->edNome, "Rio de Janeiro");
    amb->prompt().answers = {PromptAnswer::Yes};
    tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(verificacoes, 5);
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'RJ'").toString(), "Rio de Janeiro");
    EXPECT_EQ(w->sbPainel[1]->text(), "Reg. 1/2");
}

TEST_P(JanelaCadastro, CtrlF4ClosesAndEscOnAnOpenListClosesOnlyTheList) {
    auto *w = abre<TfrmCadUFTeste>();
    auto *lista = new QComboBox(w->tbPrincipal);
    lista->addItems({"Um", "Dois"});
    static_cast<QFormLayout *>(w->tbPrincipal->layout())->addRow("Lista", lista);
    w->InstalaTeclas(lista);
    lista->show();
    lista->setFocus();
    lista->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(QApplication::activePopupWidget());
    tecla(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(QApplication::activePopupWidget());
    ASSERT_EQ(area->subWindowList().size(), 1);
    EXPECT_TRUE(w->isVisible());

    w->edSigla->setFocus();
    tecla(Qt::Key_F4, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

// A window key that does nothing now (Ctrl+End, Ctrl+Home with no record
// shown) must not reach the focused list as its own key: the list would jump
// to its last entry and the untouched window would start an insert.
TEST_P(JanelaCadastro, NavigationKeysWithNoRecordLeaveTheFocusedListAlone) {
    auto *w = abre<TfrmCadUFTeste>();
    auto *lista = new QComboBox(w->tbPrincipal);
    lista->addItems({"Um", "Dois", "Tres"});
    static_cast<QFormLayout *>(w->tbPrincipal->layout())->addRow("Lista", lista);
    w->InstalaTeclas(lista);
    lista->show();
    lista->setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(w->acUltimo->isEnabled());
    for (Qt::Key k : {Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Down}) {
        tecla(k, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(lista->currentIndex(), 0) << k;
    }
    EXPECT_NE(w->sbPainel[2]->text(), "Inserindo");
}

// The record window's menu buttons ("Opções"...) go flat once their menu is
// gone and the mouse is elsewhere, as an item that opened a window leaves them.
TEST_P(JanelaCadastro, MenuButtonsLeaveNoFrameAfterTheirMenu) {
    auto *w = abre<TfrmCadUFTeste>();
    QCursor::setPos(w->mapToGlobal(QPoint(w->width() / 2, w->height() - 5)));
    for (QToolButton *b : {w->tbCadastro, w->tbNavegar, w->tbOpcoes, w->tbRelatorios}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(ficaSobMouseAposMenu(b));
    }
}

TEST_P(JanelaCadastro, DetailGridSavedChangedAndSavedAgainWithARemovedRow) {
    SessaoPrograma().NomeAcao = "acGrupoUsuario";
    auto *w = abre<TfrmCadGrupoTeste>();
    w->edFixo->setText("fica");
    w->edDescricao->setFocus();
    tecla(Qt::Key_F2);
    EXPECT_EQ(w->edCodigo->text(), "1");   // the generated key is shown
    digita(w->edDescricao, "Fiscais");
    w->adiciona("acCadUF");
    w->adiciona("acParametros");
    w->adiciona("acNFEmitidas");
    w->edDescricao->setFocus();
    tecla(Qt::Key_F5);
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 1").toInt(), 3);
    EXPECT_EQ(w->gridPrivilegios->model()->rowCount(), 3);
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");

    // A cell changed in the grid edits the record; a row removed disappears
    // from the grid and, once saved, from the table.
    w->celula(2, "PGU_ATIVO", "N");
    EXPECT_EQ(w->sbPainel[2]->text(), "Alterando");
    w->gridPrivilegios->setCurrentIndex(w->gridPrivilegios->model()->index(1, 0));
    w->DetalheExcluirTela(w->gridPrivilegios);
    EXPECT_EQ(w->gridPrivilegios->model()->rowCount(), 2);
    w->adiciona("acSobre");
    w->edDescricao->setFocus();
    tecla(Qt::Key_F5);
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE GUS_CODIGO = 1").toInt(), 3);
    EXPECT_EQ(v("SELECT COUNT(*) FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acParametros'").toInt(), 0);
    EXPECT_EQ(v("SELECT PGU_ATIVO FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acNFEmitidas'").toString(), "N");
    // The grid was reloaded from the saved record: its rows point at the right objects.
    ASSERT_EQ(w->gridPrivilegios->model()->rowCount(), 3);
    for (const auto &l : w->cdsPrivilegioGrupo->Linhas()) EXPECT_EQ(l.DBSTATUS, ta_Consultando);

    tecla(Qt::Key_F3);
    w->celula(2, "PGU_DESCACTION", "Sobre o sistema");
    tecla(Qt::Key_F5);
    EXPECT_EQ(v("SELECT PGU_DESCACTION FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acSobre'").toString(), "Sobre o sistema");
    EXPECT_EQ(v("SELECT PGU_DESCACTION FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acCadUF'").toString(), "acCadUF");
    EXPECT_EQ(v("SELECT PGU_DESCACTION FROM PRIVILEGGRUPO WHERE PGU_NOMEACTION = 'acNFEmitidas'").toString(), "acNFEmitidas");

    // Habilitar switches tag-100 controls; a tag-100 grid becomes read-only.
    w->Habilitar(false);
    EXPECT_FALSE(w->edDescricao->isEnabled());
    EXPECT_EQ(w->gridPrivilegios->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(w->gridPrivilegios->model()->flags(w->gridPrivilegios->model()->index(0, 0)) & Qt::ItemIsEditable);
    w->Habilitar(true);
    EXPECT_TRUE(w->edDescricao->isEnabled());
    EXPECT_TRUE(w->edCodigo->isEnabled());   // not tag 100: left alone

    // F2 clears the screen and the grid, but not a tag -2 control.
    tecla(Qt::Key_F2);
    EXPECT_EQ(w->edDescricao->text(), "");
    EXPECT_EQ(w->gridPrivilegios->model()->rowCount(), 0);
    EXPECT_EQ(w->edFixo->text(), "fica");
    EXPECT_EQ(w->edCodigo->text(), "2");
}

TEST_P(JanelaCadastro, LookupFrameFindsIssuersOnly) {
    auto cad = [&](const char *n, const char *nome, const char *tipo) {
        exec(amb->db(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES (:N, :T, :R)",
             {{"N", n}, {"T", tipo}, {"R", nome}});
    };
    cad("12345678000190", "Empresa Emissora", "EMC");
    cad("12345678901", "Fulano de Tal", "EMC");
    cad("98765432000155", "Outra Empresa", "TOM");
    cad("55555555000155", "Diversos Registrado", "EMC");
    exec(amb->db(), "INSERT INTO PARAMETROS (PRT_ENDERECONET, PRT_PORTA, PRT_CLIENTESDIVERSO) VALUES ('x', 1, '44444444000144')");
    TframeConsultaContribuinte f;
    f.show();
    EXPECT_EQ(f.gbContribuinte->title(), " Contribuinte / Emissor ");
    EXPECT_TRUE(f.rbTpJuridica->isChecked());
    EXPECT_EQ(f.medCnpjCpf->palette().color(QPalette::Base), QColor(240, 251, 255));

    f.SetNumero("12345678000190");
    f.medCnpjCpfExit();
    EXPECT_EQ(f.Nome(), "Empresa Emissora");
    EXPECT_EQ(f.medCnpjCpf->text(), "12.345.678/0001-90");

    // An 11-digit number switches to Física and the CPF mask.
    f.rbTpFisica->click();
    f.SetNumero("12345678901");
    f.medCnpjCpfExit();
    EXPECT_TRUE(f.rbTpFisica->isChecked());
    EXPECT_EQ(f.medCnpjCpf->text(), "123.456.789-01");
    EXPECT_EQ(f.Nome(), "Fulano de Tal");

    // Another register type is refused and the box emptied.
    f.rbTpJuridica->click();
    f.SetNumero("98765432000155");
    amb->prompt().clear();
    f.medCnpjCpfExit();
    EXPECT_EQ(amb->prompt().texts(),
              QStringList({"Só é possível informar pessoas Jurídicas ou Físicas \r  que são de dentro do Município e são Clientes."}));
    EXPECT_EQ(f.Numero(), "");

    // The miscellaneous-clients number.
    f.SetNumero("44444444000144");
    f.medCnpjCpfExit();
    EXPECT_EQ(f.Nome(), "CLIENTES DIVERSOS");
    exec(amb->db(), "UPDATE PARAMETROS SET PRT_CLIENTESDIVERSO = '55555555000155'");
    f.SetNumero("55555555000155");
    f.medCnpjCpfExit();
    EXPECT_EQ(f.Nome(), "Diversos Registrado");   // the register's name wins

    // The search dialog offers issuers only; the chosen one fills the frame.
    int linhas = -1;
    naProcura([&](TfrmProcurar *p) {
        p->cbTrazDados->setChecked(true);
        p->Buscar();
        linhas = p->Modelo->rowCount();
        for (int r = 0; r < p->Modelo->rowCount(); ++r)
            for (int c = 0; c < p->Modelo->columnCount(); ++c)
                if (p->Modelo->data(p->Modelo->index(r, c), Qt::DisplayRole).toString() == "Fulano de Tal")
                    p->dbGrProcurar->setCurrentIndex(p->Modelo->index(r, c));
        p->Confirma(false);
    });
    f.ceContribEmis->click();
    EXPECT_EQ(linhas, 3);
    EXPECT_EQ(f.Numero(), "12345678901");
    EXPECT_EQ(f.Nome(), "Fulano de Tal");
    EXPECT_TRUE(f.rbTpFisica->isChecked());
    // Cancelling the dialog changes nothing.
    naProcura([](TfrmProcurar *p) { p->reject(); });
    f.ceContribEmis->click();
    EXPECT_EQ(f.Nome(), "Fulano de Tal");
}

// The frame's rules apply however its number box is left, also with a
// number that does not fill the box's mask (11 digits under "Jurídica"):
// Tab, a click on another box or Enter. An issuer's CPF switches to "Física"
// and shows the name; a CPF registered as another type is refused.
TEST_P(JanelaCadastro, LookupFrameChecksRunHoweverTheNumberBoxIsLeft) {
    exec(amb->db(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('11144477735', 'EMC', 'Fulano Emissor')");
    exec(amb->db(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL) VALUES ('22233344405', 'EFM', 'Beltrano')");
    QWidget janela;
    auto *f = new TframeConsultaContribuinte(&janela);
    auto *outra = new QLineEdit(&janela);
    auto *v = new QVBoxLayout(&janela);
    v->addWidget(f);
    v->addWidget(outra);
    janela.show();
    QApplication::setActiveWindow(&janela);
    enum class Saida { Tab, Clique, Enter };
    for (const Saida s : {Saida::Tab, Saida::Clique, Saida::Enter}) {
        SCOPED_TRACE(int(s));
        const auto digitaESai = [&](const char *numero) {
            f->rbTpJuridica->click();
            f->medCnpjCpf->setFocus();
            f->medCnpjCpf->selectAll();
            QTest::keyClicks(f->medCnpjCpf, QLatin1String(numero));
            ASSERT_FALSE(f->medCnpjCpf->hasAcceptableInput());
            switch (s) {
            case Saida::Tab: QTest::keyClick(f->medCnpjCpf, Qt::Key_Tab); break;
            case Saida::Clique: QTest::mouseClick(outra, Qt::LeftButton); break;
            case Saida::Enter: QTest::keyClick(f->medCnpjCpf, Qt::Key_Return); break;
            }
            QApplication::processEvents();
        };
        amb->prompt().clear();
        digitaESai("11144477735");
        EXPECT_TRUE(f->rbTpFisica->isChecked());
        EXPECT_EQ(f->medCnpjCpf->text(), "111.444.777-35");
        EXPECT_EQ(f->Nome(), "Fulano Emissor");
        EXPECT_EQ(amb->prompt().texts(), QStringList());

        digitaESai("22233344405");
        EXPECT_EQ(amb->prompt().texts(),
                  QStringList({"Só é possível informar pessoas Jurídicas ou Físicas \r  que são de dentro do Município e são Clientes."}));
        EXPECT_EQ(f->Numero(), "");
        EXPECT_TRUE(f->medCnpjCpf->hasFocus());
    }
}

// F2 then F6 leaves the window empty: "Primeiro" (Ctrl+Home) still goes to
// the first record, as "Último" goes to the last.
TEST_P(JanelaCadastro, AnEmptyWindowAfterACancelledNewRecordStillGoesToTheFirst) {
    auto *w = abre<TfrmCadUFTeste>();
    w->edSigla->setFocus();
    for (const auto &[sigla, nome] : {std::pair{"SP", "Sao Paulo"}, std::pair{"RJ", "Rio"}}) {
        tecla(Qt::Key_F2);
        digita(w->edSigla, sigla);
        digita(w->edNome, nome);
        tecla(Qt::Key_F5);
    }
    ASSERT_EQ(w->sbPainel[1]->text(), "Reg. 2/2");
    tecla(Qt::Key_F2);
    tecla(Qt::Key_F6);
    ASSERT_EQ(w->edSigla->text(), "");
    EXPECT_TRUE(w->acPrimeiro->isEnabled());
    EXPECT_TRUE(w->acUltimo->isEnabled());
    tecla(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->edSigla->text(), "SP");
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");
}

// While a stored record is altered its key box looks read-only, also one
// coloured by its own style sheet, and typing into it says why nothing
// happens; the cancel gives the box back as it was.
TEST_P(JanelaCadastro, TheLockedKeyBoxLooksReadOnlyAndSaysWhy) {
    auto *w = abre<TfrmCadUFTeste>();
    const QString folha = QStringLiteral("background-color: rgb(240, 250, 255);");
    w->edSigla->setStyleSheet(folha);
    w->edSigla->setFocus();
    tecla(Qt::Key_F2);
    digita(w->edSigla, "SP");
    digita(w->edNome, "Sao Paulo");
    tecla(Qt::Key_F5);
    const auto fundo = [](QLineEdit *e) {
        const QImage i = e->grab().toImage();
        return i.pixelColor(i.width() - 6, i.height() / 2);
    };
    ASSERT_EQ(fundo(w->edSigla), QColor(240, 250, 255));
    tecla(Qt::Key_F3);
    ASSERT_EQ(w->sbPainel[2]->text(), "Alterando");
    EXPECT_TRUE(w->edSigla->isReadOnly());
    EXPECT_EQ(fundo(w->edSigla), QApplication::palette().color(QPalette::Window));
    const QString dica = QStringLiteral("A chave do registro não pode ser alterada.");
    EXPECT_EQ(w->edSigla->toolTip(), dica);
    QTest::mouseClick(w->edSigla, Qt::LeftButton);
    ASSERT_TRUE(w->edSigla->hasFocus());
    EXPECT_EQ(fundo(w->edSigla), QApplication::palette().color(QPalette::Window));
    QTest::keyClicks(w->edSigla, "RJ");
    EXPECT_EQ(w->edSigla->text(), "SP");
    EXPECT_EQ(w->sbPainel[0]->text(), dica);
    tecla(Qt::Key_F6);
    EXPECT_FALSE(w->edSigla->isReadOnly());
    EXPECT_EQ(w->edSigla->styleSheet(), folha);
    EXPECT_EQ(w->edSigla->toolTip(), QString());
    EXPECT_EQ(w->sbPainel[0]->text(), QString());
    EXPECT_EQ(fundo(w->edSigla), QColor(240, 250, 255));
}

// Ctrl+A only selects: in a shown record it starts no edit, and the key typed
// over the selection lands whole in the key box.
TEST_P(JanelaCadastro, CtrlAInAShownRecordOnlySelectsAndTheKeyTypedNextLands) {
    auto *w = abre<TfrmCadUFTeste>();
    exec(amb->db(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('MG', 'Minas Gerais')");
    ASSERT_TRUE(w->FTemplateBD()->Consultar("UF_SIGLA", "MG"));
    w->Controle().BuscarRegistros(0);
    w->Controle().SetFTipoAcao(ta_Consultando);
    ASSERT_EQ(w->edNome->text(), "Minas Gerais");
    // Ctrl+A as a keyboard sends it (with its control character) and as a bare key.
    for (const QString &texto : {QStringLiteral("\x01"), QString()}) {
        for (QLineEdit *e : {w->edSigla, w->edNome}) {
            SCOPED_TRACE(e->objectName().toStdString());
            e->setFocus();
            e->deselect();
            QKeyEvent k(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, texto);
            QApplication::sendEvent(e, &k);
            QKeyEvent s(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, texto);
            QApplication::sendEvent(e, &s);
            EXPECT_EQ(e->selectedText(), e->text());
            EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");
            EXPECT_FALSE(w->acGravar->isEnabled());
        }
    }
    w->edSigla->setFocus();
    QTest::keyClick(w->edSigla, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w->edSigla, "RJ");
    EXPECT_EQ(w->edSigla->text(), "RJ");
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");
    EXPECT_TRUE(amb->prompt().texts().isEmpty());
}

// The mouse wheel over a list or a spin box of a record window does not
// change it: rolling the page over a closed "UF" list changed the record.
TEST_P(JanelaCadastro, TheWheelDoesNotChangeAListOrASpinBox) {
    auto *w = abre<TfrmCadUFTeste>();
    w->edSigla->setFocus();
    auto *lista = new QComboBox(w->tbPrincipal);
    lista->addItems({"PR", "SC", "SP"});
    auto *numero = new QSpinBox(w->tbPrincipal);
    static_cast<QFormLayout *>(w->tbPrincipal->layout())->addRow("Lista", lista);
    static_cast<QFormLayout *>(w->tbPrincipal->layout())->addRow("Numero", numero);
    w->InstalaTeclas(lista);
    w->InstalaTeclas(numero);
    lista->show();
    numero->show();
    tecla(Qt::Key_F2);
    digita(w->edSigla, "SP");
    digita(w->edNome, "Sao Paulo");
    tecla(Qt::Key_F5);
    ASSERT_EQ(w->sbPainel[2]->text(), "Consultando");
    lista->setCurrentIndex(1);
    numero->setValue(5);
    for (QWidget *alvo : {static_cast<QWidget *>(lista), static_cast<QWidget *>(numero->findChild<QLineEdit *>())}) {
        for (const int passo : {-120, 120, -120}) {
            const QPointF dentro(alvo->width() / 2.0, alvo->height() / 2.0);
            QWheelEvent roda(dentro, alvo->mapToGlobal(dentro), QPoint(), QPoint(0, passo), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(alvo, &roda);
        }
    }
    EXPECT_EQ(lista->currentIndex(), 1);
    EXPECT_EQ(numero->value(), 5);
    EXPECT_EQ(w->sbPainel[2]->text(), "Consultando");
}

// A new record gives back the input controls a fiscal lock had taken away.
TEST_P(JanelaCadastro, NewRecordUnlocksTheInputControls) {
    auto *w = abre<TfrmCadUFTeste>();
    w->BloqueiaParaFiscalSemPermissao(false);
    EXPECT_FALSE(w->edSigla->isEnabled());
    EXPECT_FALSE(w->edNome->isEnabled());
    EXPECT_FALSE(w->acAlterar->isEnabled());
    w->acNovo->trigger();
    EXPECT_TRUE(w->edSigla->isEnabled());
    EXPECT_TRUE(w->edNome->isEnabled());
    EXPECT_EQ(w->sbPainel[2]->text(), "Inserindo");
}

TEST_P(JanelaCadastro, HistoryAndListingOpenFromTheRecordWindow) {
    criaTabelasHistorico(amb->db());
    for (auto [sigla, nome] : {std::pair{"SP", "São Paulo"}, {"RJ", "Rio"}})
        exec(amb->db(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES (:S, :N)", {{"S", sigla}, {"N", nome}});
    exec(amb->db(), "INSERT INTO PRINCHISTORICOGERAL (ID, PH_TABELA, PH_PK, PH_PK2, PH_VALOR, PH_DATA, PH_USUARIO, PH_ACAO, "
                    "PH_SEQ) VALUES (1, 'UF', 'UF_SIGLA', '', 'SP', :D, 0, 1, 2)",
         {{"D", QDateTime(QDate(2024, 6, 1), QTime(9, 30))}});
    exec(amb->db(), "INSERT INTO HISTORICOGERAL (ID, HG_SEQ, HG_CAMPO, HG_DE, HG_PARA) VALUES (1, 2, 'UF_NOME', 'S. Paulo', 'São Paulo')");

    auto *w = abre<TfrmCadUFTeste>();
    w->edSigla->setFocus();
    setMdiArea(area.get());
    tecla(Qt::Key_F11, Qt::AltModifier);
    QApplication::processEvents();
    setMdiArea(nullptr);
    TfrmHistoricoPrincipal *h = nullptr;
    for (QMdiSubWindow *s : area->subWindowList())
        if (!h) h = qobject_cast<TfrmHistoricoPrincipal *>(s->widget());
    ASSERT_TRUE(h);
    // In the work area it keeps the size it chose.
    EXPECT_GE(h->width(), 760);
    EXPECT_EQ(amb->prompt().texts(), QStringList());
    EXPECT_EQ(h->windowTitle(), "Histórico");
    EXPECT_EQ(h->spQtd->value(), 15);
    // The window says that this program writes no history, so an empty list is no fault.
    EXPECT_TRUE(h->lbSemGravacao->isVisible());
    EXPECT_TRUE(h->lbSemGravacao->text().startsWith("Este programa não grava histórico de alterações"));
    ASSERT_EQ(h->wwDBGrid3->rowCount(), 1);
    EXPECT_EQ(h->wwDBGrid3->item(0, 1)->text(), "A");
    EXPECT_EQ(h->wwDBGrid3->item(0, 2)->text(), "Alteração");
    EXPECT_EQ(h->wwDBGrid3->item(0, 5)->text(), "SP");
    // Headings ("Ação", "Código Alteração") and the date show whole.
    EXPECT_EQ(titulosCortados(*h->wwDBGrid3), QStringList());
    for (int c = 0; c < h->wwDBGrid3->columnCount(); ++c)
        EXPECT_GE(h->wwDBGrid3->columnWidth(c), static_cast<QAbstractItemView *>(h->wwDBGrid3)->sizeHintForColumn(c)) << c;
    ASSERT_EQ(h->gridAlt->rowCount(), 1);
    EXPECT_TRUE(h->gridAlt->item(0, 0)->text().endsWith(" Alterado campo " + dic.Getcampo("UF", "UF_NOME").DescCampo +
                                                        " de S. Paulo para São Paulo"));
    h->spQtd->setValue(0);
    EXPECT_EQ(h->wwDBGrid3->rowCount(), 0);
    h->close();
    QApplication::processEvents();

    // The listing: one filter row, a search on the name, then closed.
    bool visto = false;
    QTimer::singleShot(0, [&] {
        auto *l = qobject_cast<TfrmLocaliza *>(QApplication::activeModalWidget());
        if (!l) { ADD_FAILURE() << "listagem não aberta"; return; }
        visto = true;
        EXPECT_EQ(l->windowTitle(), "Monte seu relatório de " + dic.GetDescTabela("UF"));
        ASSERT_EQ(l->Filtros().size(), 1);
        TframeLocaliza *f = l->Filtros().first();
        f->cmbCampo->setCurrentIndex(f->cmbCampo->findData("UF.UF_NOME"));
        f->cmbOperacao->setCurrentIndex(f->cmbOperacao->findText("Iniciando"));
        auto *valor = qobject_cast<QLineEdit *>(f->Valor());
        ASSERT_TRUE(valor);
        valor->setText("rio");
        l->btnBuscar->click();
        EXPECT_EQ(l->grdResultado->rowCount(), 1);
        EXPECT_EQ(l->lblTotal->text(), "Total de 1 registro.");
        l->btnLimpar->click();
        l->btnBuscar->click();
        EXPECT_EQ(l->grdResultado->rowCount(), 2);
        EXPECT_EQ(l->lblTotal->text(), "Total de 2 registros.");
        l->btnCancelar->click();
    });
    w->acRelCadastral->trigger();
    EXPECT_TRUE(visto);
    EXPECT_EQ(amb->prompt().texts().join("|").toStdString(), "");
}

// A name pasted with control characters is saved without them, whichever
// listener of the box took the edit first; one already stored shows as it is.
TEST_P(JanelaCadastro, APasteIntoABoxDropsControlCharacters) {
    auto *w = abre<TfrmCadUFTeste>();
    QString visto;
    QObject::connect(w->edNome, &QLineEdit::textEdited, w, [&](const QString &t) { visto = t; });
    w->edSigla->setFocus();
    tecla(Qt::Key_F2);
    digita(w->edSigla, "SP");
    w->edNome->setFocus();
    QGuiApplication::clipboard()->setText(QString("S") + QChar(1) + "ao" + QChar(0x0B) + " Pa" + QChar(0x1B) + "ulo" +
                                          QChar(0x7F));
    QTest::keySequence(w->edNome, QKeySequence::Paste);
    QApplication::processEvents();
    EXPECT_EQ(w->edNome->text(), "Sao Paulo");
    EXPECT_EQ(visto, "Sao Paulo");
    EXPECT_EQ(w->edNome->cursorPosition(), 9);
    tecla(Qt::Key_F5);
    EXPECT_EQ(v("SELECT UF_NOME FROM UF WHERE UF_SIGLA = 'SP'").toString(), "Sao Paulo");
}

INSTANTIATE_TEST_SUITE_P(Bancos, JanelaCadastro, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });

// The rights a record window reads at each command, with the server stopped:
// no window announced that wait, so one comes up by itself after a moment,
// and its Cancelar ends the check with the cancel's message.
TEST(EsperaBancoParado, AWaitNoWindowAnnouncedShowsOneWhoseCancelarEndsIt) {
    Ambiente amb(testdb::Engine::Postgres);
    criaTabelasAcesso(amb.db());
    TReleBanco rb(amb.db());
    InstalaEsperaBanco();
    const TDireitosJanela lidos = DireitosJanela(1, "acCadastro", {}, &rb.Conexao());
    bool vista = false;
    QObject contexto;
    QTimer ronda;
    QObject::connect(&ronda, &QTimer::timeout, &contexto, [&vista] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QProgressDialog *>(w); d && d->isVisible()) {
                vista = true;
                if (auto *b = d->findChild<QPushButton *>()) b->click();
            }
    });
    ronda.start(100);
    std::atomic<bool> fim{false};
    std::thread guarda([&] {   // a server that resumes: a hang fails on the clock
        for (int i = 0; i < TReleBanco::RetomaAposMs / 50 && !fim; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rb.Rele().Retoma();
    });
    rb.Rele().Para();
    QElapsedTimer relogio;
    relogio.start();
    QString mensagem;
    try {
        DireitosJanela(1, "acCadastro", {}, &rb.Conexao());
    } catch (const Exception &e) {
        mensagem = e.Message();
    }
    const qint64 ms = relogio.elapsed();
    fim = true;
    guarda.join();
    rb.Rele().Retoma();
    ronda.stop();
    TTrabalhoBanco::DefineEsperaPadrao({});
    EXPECT_TRUE(vista);
    EXPECT_EQ(mensagem, MsgLeituraCancelada);
    EXPECT_LT(ms, 20000);
    EXPECT_EQ(DireitosJanela(1, "acCadastro", {}, &rb.Conexao()), lidos);
}
