#include "esquema.h"
#include "foundation/support/sessao.h"
#include "principalteste.h"
#include "janelaprocurafalsa.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "documents/ui/tipocadastrowindow.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::exec;
using esquema::valor;

namespace {
const QStringList CLASSES = {"TfrmCadCidade", "TfrmCadUF", "TfrmCadCNAE", "TfrmCadCodigoPrestacaoServico",
                             "TfrmCadSituacaoTributaria", "TfrmPlanoConta", "TfrmCadContador"};

void digita(QLineEdit *e, const QString &t) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, t);
}
QString digitos(const QLineEdit *e) {
    QString s;
    for (QChar c : e->text())
        if (c.isDigit()) s += c;
    return s;
}
// The accountant's required boxes, but the number and the phone.
void digitaContador(TfrmCadContador *w, const QString &nome) {
    digita(w->edNome, nome);
    digita(w->edCRC, "PR-1");
    digita(w->edtLogradouro, "Rua");
    digita(w->edtBairro, "Centro");
    digita(w->edtCidade, "Curitiba");
    w->edtUF->setCurrentIndex(0);
}
} // namespace

// The windows open from the main window's actions, in its MDI area.
class CodigoJanela : public PrincipalTeste {
protected:
    template <class T> T *abre(const char *nome, const QString &classe) {
        acao(QLatin1String(nome))->trigger();
        QApplication::processEvents();
        return qobject_cast<T *>(FormAberto(classe));
    }
    // Closed and gone, so the action creates a new one.
    static void fecha(QWidget *w) {
        w->close();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void tecla(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
};

TEST_P(CodigoJanela, EachRegisterOpensOnceAndSavesWhatIsTyped) {
    exec(c(), "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
    exec(c(), "INSERT INTO UF VALUES ('PR', 'Paraná')");
    exec(c(), "INSERT INTO SITUACAOTRIB (CST_CODIGO, CST_DESCRICAO, SIT_CODIGO, CDT_TIPOCADASTRO, DVD_CODIGO, "
              "CST_GERADEBITO) VALUES (5, 'Isento', 1, 0, 0, 'N')");
    const QStringList acoes = {"Cidades1", "acCadUF", "acCNAE", "acCadCodigoPrestacaoServico",
                               "acCadSituacaoTributaria", "acPlanoConta", "acCadContador"};
    for (int i = 0; i < CLASSES.size(); ++i) {
        SCOPED_TRACE(CLASSES[i].toStdString());
        acao(acoes[i])->trigger();
        QWidget *a = FormAberto(CLASSES[i]);
        acao(acoes[i])->trigger();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(FormAberto(CLASSES[i]), a);      // single instance
        EXPECT_EQ(QString::fromLatin1(a->metaObject()->className()), CLASSES[i]);
        EXPECT_TRUE(qobject_cast<TfrmTemplateCadastroCS *>(a));
    }
    EXPECT_EQ(principal->Area()->subWindowList().size(), CLASSES.size());

    // The key typed with leading zeros shows that record.
    auto *cid = qobject_cast<TfrmCadCidade *>(FormAberto("TfrmCadCidade"));
    ASSERT_NE(cid, nullptr);
    acao("Cidades1")->trigger();
    cid->acNovo->trigger();
    digita(cid->cboCodCidade, "004106902");
    cid->edtDescCidade->setFocus();
    EXPECT_EQ(cid->cboCodCidade->text(), "4106902");
    EXPECT_EQ(cid->edtDescCidade->text(), "CURITIBA");
    EXPECT_EQ(cid->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(cid->windowTitle(), "|::.. Cadastro de Cidades ---- [CURITIBA]");
    EXPECT_EQ(cid->edUF->text(), "Paraná");

    // The key's button is Consultar: the chosen code is shown.
    auto *cst = qobject_cast<TfrmCadSituacaoTributaria *>(FormAberto("TfrmCadSituacaoTributaria"));
    ASSERT_NE(cst, nullptr);
    TJanelaProcuraFalsa::Instala();
    TJanelaProcuraFalsa::Escolhe("CST_CODIGO", "5");
    cst->edCodigo->findChild<QAction *>("edCodigoButton")->trigger();
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos.value(0).tabela, "SITUACAOTRIB");
    EXPECT_EQ(cst->edCodigo->text(), "5");
    EXPECT_EQ(cst->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(cst->windowTitle(), "CST - Código Situação Tributária ---- [Isento]");

    // A service-list item: '.' typed in the rate is a decimal comma.
    auto *cnae = qobject_cast<TfrmCadCNAE *>(FormAberto("TfrmCadCNAE"));
    ASSERT_NE(cnae, nullptr);
    acao("acCNAE")->trigger();
    cnae->ceCodigo->setFocus();
    tecla(Qt::Key_F2);
    EXPECT_EQ(QApplication::focusWidget(), cnae->ceAliquota);
    digita(cnae->ceCodigo, "0107");
    cnae->edDescricao->setFocus();
    QTest::keyClicks(cnae->edDescricao, "Informatica");
    // Letters do not go in; a rate that is not a number is refused with
    // its message and nothing is lost.
    digita(cnae->ceAliquota, "2x.5.1");
    EXPECT_EQ(cnae->ceAliquota->text(), "2,5,1");
    tecla(Qt::Key_F5);
    EXPECT_EQ(p->last(), "'2,5,1' não é um valor válido") << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE"), 0);
    EXPECT_EQ(cnae->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(cnae->edDescricao->toPlainText(), "Informatica");
    digita(cnae->ceAliquota, "2.5");
    EXPECT_EQ(cnae->ceAliquota->text(), "2,5");
    tecla(Qt::Key_F5);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE WHERE CNE_CODIGO = '0107' AND CNE_ALIQUOTA = 2.5"), 1)
        << p->texts().join("|").toStdString();
    EXPECT_EQ(cnae->Controle().FTipoAcao(), ta_Consultando);
    for (const QString &k : CLASSES) fecha(FormAberto(k));

    // Typed into an empty window, the key shows its record; changing the
    // description keeps the rate as stored, not as shown.
    exec(c(), "UPDATE CNAE SET CNE_ALIQUOTA = 2.55");
    cnae = abre<TfrmCadCNAE>("acCNAE", "TfrmCadCNAE");
    ASSERT_NE(cnae, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), cnae->ceCodigo);
    digita(cnae->ceCodigo, "0107");
    cnae->edDescricao->setFocus();
    ASSERT_EQ(cnae->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(cnae->ceAliquota->text(), "2,6");
    cnae->edDescricao->moveCursor(QTextCursor::End);
    QTest::keyClicks(cnae->edDescricao, " e redes");
    ASSERT_EQ(cnae->Controle().FTipoAcao(), ta_Alterando);
    tecla(Qt::Key_F5);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE WHERE CNE_DESCRICAO = 'Informatica e redes' AND CNE_ALIQUOTA = 2.55"),
              1) << p->texts().join("|").toStdString();
}

TEST_P(CodigoJanela, CityAsksForAMissingStateAndOpensTheStatesRegister) {
    exec(c(), "INSERT INTO UF VALUES ('SC', 'Santa Catarina')");
    auto *w = abre<TfrmCadCidade>("Cidades1", "TfrmCadCidade");
    ASSERT_NE(w, nullptr);
    // Consulted or empty, the city's controls stay shut; Novo opens them.
    EXPECT_FALSE(w->edtDescCidade->isEnabled());
    w->acNovo->trigger();
    ASSERT_TRUE(w->edtDescCidade->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), w->edtDescCidade);
    EXPECT_EQ(w->cboCodCidade->text().toInt(), w->Controle().FNovaChave());
    EXPECT_EQ(w->windowTitle(), "|::.. Cadastro de Cidades");
    digita(w->cboCodCidade, "4205407");
    digita(w->edtDescCidade, "FLORIANOPOLIS");

    // The state's button searches the states: the chosen one and its name come in.
    TJanelaProcuraFalsa::Instala();
    TJanelaProcuraFalsa::Escolhe("UF_SIGLA", "SC");
    w->ceSiglaUFButton->trigger();
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos.value(0).tabela, "UF");
    EXPECT_EQ(w->ceSiglaUF->text(), "SC");
    EXPECT_EQ(w->edUF->text(), "Santa Catarina");
    w->edUF->clear();

    // A known state shows its name.
    digita(w->ceSiglaUF, "sc");
    EXPECT_EQ(w->ceSiglaUF->text(), "SC");
    w->edtDescCidade->setFocus();
    EXPECT_EQ(w->edUF->text(), "Santa Catarina");

    // An unknown one: No keeps the typed abbreviation, the name empty, the focus on it.
    p->clear();
    p->answers = {PromptAnswer::No};
    digita(w->ceSiglaUF, "pr");
    w->edtDescCidade->setFocus();
    ASSERT_EQ(p->shown.size(), 1);
    EXPECT_EQ(p->last(), "Sigla da UF não cadastrado no sistema!\rDeseja Cadastrar?");
    EXPECT_TRUE(w->edUF->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), w->ceSiglaUF);
    EXPECT_EQ(FormAberto("TfrmCadUF"), nullptr);

    // Saving asks again on leaving; after No the city is stored with it.
    p->answers = {PromptAnswer::No};
    tecla(Qt::Key_F5);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CIDADE WHERE CID_CODIGO = 4205407 AND UF_SIGLA = 'PR' "
                         "AND CID_DESCRICAO = 'FLORIANOPOLIS'"), 1) << p->texts().join("|").toStdString();
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_FALSE(w->ceSiglaUF->isEnabled());
    EXPECT_EQ(w->windowTitle(), "|::.. Cadastro de Cidades ---- [FLORIANOPOLIS]");

    // Yes opens the states register through the main window's action.
    w->acAlterar->trigger();
    ASSERT_TRUE(w->ceSiglaUF->isEnabled());
    p->answers = {PromptAnswer::Yes};
    digita(w->ceSiglaUF, "RS");
    w->edtDescCidade->setFocus();
    QApplication::processEvents();
    auto *uf = qobject_cast<TfrmCadUF *>(FormAberto("TfrmCadUF"));
    ASSERT_NE(uf, nullptr);
    EXPECT_EQ(SessaoPrograma().NomeAcao, "acCadUF");
    EXPECT_EQ(principal->Area()->activeSubWindow()->widget(), uf);

    // There the state is typed and saved; its name is required.
    uf->acNovo->trigger();
    EXPECT_EQ(QApplication::focusWidget(), uf->edSigla);
    digita(uf->edSigla, "rs");
    uf->edNome->setFocus();
    p->clear();
    tecla(Qt::Key_F5);
    EXPECT_EQ(p->last(), "Favor preencher os campo(s) em Amarelo \"Campo(s) Obrigatório(s)\"");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM UF WHERE UF_SIGLA = 'RS'"), 0);
    digita(uf->edNome, "Rio Grande do Sul");
    tecla(Qt::Key_F5);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM UF WHERE UF_SIGLA = 'RS'"), 1) << p->texts().join("|").toStdString();
    EXPECT_EQ(uf->windowTitle(), "|::.. Cadastro de Estados ---- [Rio Grande do Sul]");
}

TEST_P(CodigoJanela, AccountantMaskFollowsThePersonTypeAndTheNumberIsChecked) {
    for (const char *s : {"PR", "SC"}) exec(c(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES (:P1, 'X')", {s});
    auto *w = abre<TfrmCadContador>("acCadContador", "TfrmCadContador");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->acNovo->isVisible());
    EXPECT_TRUE(w->acNovo->shortcut().isEmpty());
    EXPECT_EQ(w->edtUF->count(), 2);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Done);

    // Label and mask follow the type; the box gives back the digits alone.
    const struct {
        QRadioButton *botao;
        const char *rotulo, *digitado, *numero;
    } casos[] = {{w->rbTpFisica, "CPF:", "529.982.247-25x9", "52998224725"},
                 {w->rbTpJuridica, "CNPJ:", "11444777000161", "11444777000161"}};
    for (const auto &k : casos) {
        k.botao->click();
        EXPECT_EQ(w->lbCnpjCpf->text(), k.rotulo);
        digita(w->medCnpjCpf, k.digitado);
        EXPECT_EQ(digitos(w->medCnpjCpf), k.numero) << k.rotulo;
    }
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);   // typing started the one row

    // Bad check digits: Yes keeps the number to be typed again, No empties it.
    p->clear();
    p->answers = {PromptAnswer::Yes};
    digita(w->medCnpjCpf, "11444777000199");
    w->edNome->setFocus();
    EXPECT_EQ(p->last(), "CNPJ inválido!\r\nDeseja redigitar?");
    EXPECT_EQ(QApplication::focusWidget(), w->medCnpjCpf);
    EXPECT_EQ(digitos(w->medCnpjCpf), "11444777000199");
    w->rbTpFisica->click();
    p->answers = {PromptAnswer::No};
    digita(w->medCnpjCpf, "52998224700");
    w->edNome->setFocus();
    EXPECT_EQ(p->last(), "CPF inválido!\r\nDeseja redigitar?");
    EXPECT_TRUE(digitos(w->medCnpjCpf).isEmpty());

    // The house number takes digits only; the state is chosen, not typed.
    digita(w->edNumero, "12a 3");
    EXPECT_EQ(w->edNumero->text(), "12 3");
    w->edtUF->setFocus();
    QTest::keyClicks(w->edtUF, "S");
    EXPECT_EQ(w->edtUF->currentIndex(), -1);

    // Saved with code 1, its digits and its person type; the first empty field stops it.
    p->clear();
    digita(w->medCnpjCpf, "52998224725");
    digitaContador(w, " Contador ");
    w->edNome->setFocus();
    tecla(Qt::Key_F5);
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo:\rTelefone");
    EXPECT_EQ(p->shown.last().kind, "information");
    EXPECT_EQ(QApplication::focusWidget(), w->edtTelefone);
    EXPECT_EQ(w->edNome->text(), "Contador");
    digita(w->edtTelefone, "4133334444");
    tecla(Qt::Key_F5);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CONTADOR WHERE CTD_CODIGO = 1 AND CTD_CNPJCPF = '52998224725' "
                         "AND CTD_TIPOPESSOA = 'F' AND CTD_NUMERO = '123' AND CTD_UF = 'PR' AND CTD_TELEFONE = '4133334444'"),
              1) << p->texts().join("|").toStdString();
    EXPECT_EQ(w->edNumero->text(), "123");

    // Opened again, the row is shown with its type's mask.
    fecha(w);
    w = abre<TfrmCadContador>("acCadContador", "TfrmCadContador");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_TRUE(w->rbTpFisica->isChecked());
    EXPECT_EQ(w->lbCnpjCpf->text(), "CPF:");
    EXPECT_EQ(digitos(w->medCnpjCpf), "52998224725");
    EXPECT_EQ(w->edtUF->currentText(), "PR");
}

// A wrong check digit left in the number box when saving: "Sim" (retype)
// ends the save, by key or by button, and nothing is stored.
TEST_P(CodigoJanela, RetypingTheAccountantsNumberAskedByTheSaveEndsTheSave) {
    exec(c(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('PR', 'X')");
    auto *w = abre<TfrmCadContador>("acCadContador", "TfrmCadContador");
    ASSERT_NE(w, nullptr);
    digitaContador(w, "Contador");
    digita(w->edNumero, "1");
    digita(w->edtTelefone, "4133334444");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    const std::function<void()> grava[] = {[] { tecla(Qt::Key_F5); },
                                           [w] { QTest::mouseClick(w->ToolBar2->widgetForAction(w->acGravar), Qt::LeftButton); }};
    for (const auto &g : grava) {
        digita(w->medCnpjCpf, "11444777000162");
        p->clear();
        p->answers = {PromptAnswer::Yes};
        g();
        EXPECT_EQ(p->texts(), QStringList({"CNPJ inválido!\r\nDeseja redigitar?"}));
        EXPECT_EQ(QApplication::focusWidget(), w->medCnpjCpf);
        EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
        EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CONTADOR"), 0);
    }
    digita(w->medCnpjCpf, "11444777000161");
    p->clear();
    tecla(Qt::Key_F5);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CONTADOR WHERE CTD_CNPJCPF = '11444777000161'"), 1)
        << p->texts().join("|").toStdString();
}

TEST_P(CodigoJanela, InTheMainWindowEscClosesOnlyAnOpenListAndCtrlF4TheRegister) {
    exec(c(), "INSERT INTO UF VALUES ('PR', 'Paraná')");
    exec(c(), "INSERT INTO UF VALUES ('SP', 'São Paulo')");
    auto *w = abre<TfrmCadContador>("acCadContador", "TfrmCadContador");
    ASSERT_NE(w, nullptr);
    // The window just opened has the keyboard, so Ctrl+F4 and typing reach it.
    QApplication::processEvents();
    EXPECT_TRUE(w->isAncestorOf(QApplication::focusWidget()));
    w->edtUF->setFocus();
    w->edtUF->showPopup();
    QApplication::processEvents();
    ASSERT_TRUE(QApplication::activePopupWidget());
    tecla(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(QApplication::activePopupWidget());
    ASSERT_EQ(FormAberto("TfrmCadContador"), w);

    // The phone takes a mobile's nine digits after the area code, and no letters.
    w->edtTelefone->setFocus();
    QTest::keyClicks(w->edtTelefone, "(041) 9a9988-7766");
    EXPECT_EQ(w->edtTelefone->text().remove(QRegularExpression("[^0-9]")), "041999887766");
    EXPECT_FALSE(w->edtTelefone->text().contains('a'));

    w->edNome->setFocus();
    p->answers = {PromptAnswer::No};   // the typed phone is dropped
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(FormAberto("TfrmCadContador"), nullptr);
}

// F2 then Esc leaves a new record nobody typed into without a question; a
// record typed into is still asked about.
TEST_P(CodigoJanela, EscOnAnUntouchedNewRecordClosesWithoutAsking) {
    const auto processa = [] {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    QApplication::setActiveWindow(principal.get());
    for (const char *nome : {"acCadUnico", "Cidades1", "acNFEmitidas", "acNFCanceladas_Extraviadas"}) {
        SCOPED_TRACE(nome);
        acao(QLatin1String(nome))->trigger();
        processa();
        QMdiSubWindow *s = principal->Area()->activeSubWindow();
        ASSERT_NE(s, nullptr);
        auto *w = qobject_cast<TfrmTemplateCadastroCS *>(s->widget());
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isAncestorOf(QApplication::focusWidget()));
        tecla(Qt::Key_F2);
        processa();
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
        p->clear();
        tecla(Qt::Key_Escape);
        processa();
        EXPECT_EQ(p->texts(), QStringList());
        EXPECT_TRUE(principal->Area()->subWindowList().isEmpty());
    }

    auto *w = abre<TfrmTemplateTipoCadastro>("acCadUnico", "TfrmTemplateTipoCadastro");
    ASSERT_NE(w, nullptr);
    tecla(Qt::Key_F2);
    processa();
    w->edRazaoSoc->setFocus();
    QTest::keyClicks(w->edRazaoSoc, "ACME");
    p->answers = {PromptAnswer::Cancel};
    tecla(Qt::Key_Escape);
    processa();
    EXPECT_EQ(p->texts(), QStringList({MsgCadastro::Pendentes}));
    EXPECT_EQ(FormAberto("TfrmTemplateTipoCadastro"), w);
    EXPECT_EQ(w->edRazaoSoc->text(), "ACME");
}

INSTANTIATE_TEST_SUITE_P(Bancos, CodigoJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
