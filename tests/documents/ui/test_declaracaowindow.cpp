/*
 * Exercises the no-movement declaration window, opened from the main window's action, on every
 * test database engine. The fixture seeds a taxpayer and a CPF register row. It reads a period's
 * two stored flags back as one string, such as "S N". The helpers act like the user: they change a
 * box and then send it a Tab focus-out, which is what runs the window's lookups. The tests cover
 * saving, changing and deleting; required-field checks and the search fill; the many-taxpayers
 * option and its registry; and F2 from the keyboard right after a save.
 */
#include "esquema.h"
#include "principalteste.h"
#include "janelaprocurafalsa.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "documents/ui/declaracaowindow.h"
#include "foundation/support/rotinas.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/acoesprincipal.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::valor;

namespace {
// SetUp stores this number as a register of type 'EMC'; the search test picks it and saves
// February 2028 under it.
const QString CPF = QStringLiteral("11144477735");

// What the user does: changes the box, then moves on with Tab.
void sai(QWidget *w) {
    // The event goes straight to the widget, so its leave handling runs at once whichever widget
    // would take the focus next.
    QFocusEvent f(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &f);
}
void digita(QLineEdit *e, const QString &t) {
    e->setFocus();
    // The text arrives in one piece, unlike the per-key typing in the F2 test; the lookup is left
    // to the focus-out that follows.
    e->setText(t);
    sai(e);
}
void periodo(TfrmCadDeclaracaoMov *w, int mes, int ano) {
    // The month box holds 1 to 12 as item data behind the month names, so findData(3) selects
    // index 2, "Março"; month and year are each left in turn so both change handlers run.
    w->edtMes->setCurrentIndex(w->edtMes->findData(mes));
    sai(w->edtMes);
    w->edtAno->setValue(ano);
    sai(w->edtAno);
}
} // namespace

// The window opens from the main window's action, in its MDI area.
class DeclaracaoJanela : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        // The rows seeded here give CONTRIB the name "ACME SERVICOS" that the first test expects.
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                  " VALUES (:P1, 'EMC', 'BELTRANO', 4106902, 'CURITIBA')", {CPF});
    }
    TfrmCadDeclaracaoMov *abre() {
        // Processing events lets the action finish opening before the form is looked up by class
        // name; a second call must return the same window.
        acao("acCadDeclaracaoMov")->trigger();
        QApplication::processEvents();
        return qobject_cast<TfrmCadDeclaracaoMov *>(FormAberto("TfrmCadDeclaracaoMov"));
    }
    QString linha(const QString &cnpj, int mes, int ano = 2026) {
        // Yields the two flags joined by a space, provided services first, and an empty string
        // when the period has no row.
        return valor(c(), "SELECT DCM_SEMMOVPRESTADOS || ' ' || DCM_SEMMOVTOMADOS FROM DECLARACAOMOV"
                          " WHERE CAD_CNPJCPF = :P1 AND DCM_ANO = :P2 AND DCM_MES = :P3", {cnpj, ano, mes})
            .toString();
    }
};

TEST_P(DeclaracaoJanela, RecordsChangesAndDeletesThroughTheMainWindowsAction) {
    TfrmCadDeclaracaoMov *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(abre(), w);   // single instance
    EXPECT_EQ(w->windowTitle(), "Declaração Sem Movimento");
    EXPECT_TRUE(w->chkSemMovPrest->isChecked());
    EXPECT_TRUE(w->chkSemMovTomad->isChecked());
    ASSERT_EQ(w->edtMes->count(), 12);
    EXPECT_EQ(w->edtMes->itemText(2), "Março");
    EXPECT_EQ(w->edtMes->itemData(11).toInt(), 12);
    // A new window starts on the current month and year.
    EXPECT_EQ(w->edtMes->currentData().toInt(), QDate::currentDate().month());
    EXPECT_EQ(w->edtAno->value(), QDate::currentDate().year());

    w->acNovo->trigger();
    digita(w->medCnpjCpf, CONTRIB);
    EXPECT_EQ(w->edRazaoPrestador->text(), "ACME SERVICOS");
    periodo(w, 3, 2026);
    // Both boxes start checked, so this click leaves the taken-services flag at N and the row
    // stores "S N".
    w->chkSemMovTomad->click();
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(CONTRIB, 3), "S N");

    // A click on a box edits the shown declaration.
    w->chkSemMovTomad->click();
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    w->acGravar->trigger();
    EXPECT_EQ(linha(CONTRIB, 3), "S S") << p->texts().join("|").toStdString();

    // Leaving the month on an empty period starts a declaration keeping the screen.
    w->chkSemMovPrest->click();
    // March is shown with provided services unchecked but not saved; April has no row, so an
    // insert starts that keeps the taxpayer and the unchecked box, and going back to March reloads
    // the stored "S S".
    periodo(w, 4, 2026);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_FALSE(w->chkSemMovPrest->isChecked());
    EXPECT_EQ(w->edRazaoPrestador->text(), "ACME SERVICOS");
    periodo(w, 3, 2026);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_TRUE(w->chkSemMovPrest->isChecked());

    p->clear();
    // Yes answers the delete confirmation, the only prompt expected.
    p->answers = {PromptAnswer::Yes};
    w->acExcluir->trigger();
    EXPECT_EQ(p->texts(), QStringList({MsgCadastro::ConfirmaExcluir}));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOMOV"), 0);
}

TEST_P(DeclaracaoJanela, ChecksFocusTheirFieldAndTheSearchFillsTheTaxpayer) {
    TfrmCadDeclaracaoMov *w = abre();
    ASSERT_NE(w, nullptr);
    w->acNovo->trigger();
    periodo(w, 2, 2028);
    w->edtAno->setFocus();
    p->clear();
    // With no taxpayer the save stops on its message and moves the focus to the taxpayer box, even
    // though it started on the year.
    w->acGravar->trigger();
    EXPECT_EQ(p->texts(), QStringList({msgDCM::ObrigContribuinte}));
    EXPECT_EQ(w->focusWidget(), w->medCnpjCpf);

    // The search fills a CPF with its mask; F5 right after looks the month up and saves it.
    TJanelaProcuraFalsa::Instala();
    TJanelaProcuraFalsa::Escolhe("CAD_CNPJCPF", CPF);
    w->ceContribEmis->click();
    // The search is narrowed by register type, matching the 'EMC' row inserted in SetUp.
    EXPECT_TRUE(TJanelaProcuraFalsa::pedidos.value(0).condicao.contains("CAD_TIPOCADASTRO"));
    EXPECT_TRUE(w->rbTpFisica->isChecked());
    EXPECT_EQ(w->medCnpjCpf->text(), "111.444.777-35");
    EXPECT_EQ(w->edRazaoPrestador->text(), "BELTRANO");
    w->chkSemMovPrest->click();
    w->chkSemMovTomad->click();
    p->clear();
    w->acGravar->trigger();
    // With both boxes unchecked the save is refused; re-checking taken services gives "N S".
    EXPECT_EQ(p->texts(), QStringList({msgDCM::ObrigTipo}));
    w->chkSemMovTomad->click();
    w->acGravar->trigger();
    EXPECT_EQ(linha(CPF, 2, 2028), "N S") << p->texts().join("|").toStdString();

    // Another register type typed in is refused and the box emptied.
    w->acNovo->trigger();
    w->rbTpFisica->click();
    p->clear();
    // TOMADOR belongs to another register type, so the lookup refuses it and empties the box.
    digita(w->medCnpjCpf, esquema::TOMADOR);
    EXPECT_EQ(p->texts(), QStringList({ConsultaContribuinte::MsgSoClientes}));
    EXPECT_TRUE(w->medCnpjCpf->text().remove(QRegularExpression("[^0-9]")).isEmpty());
}

TEST_P(DeclaracaoJanela, ManyTaxpayersOptionOpensItsWindowOnlyOnceItExists) {
    TfrmCadDeclaracaoMov *w = abre();
    ASSERT_NE(w, nullptr);
    p->clear();
    // With the registry empty the option has no window to open and shows the unavailable message.
    RegistroJanelas::Limpa();
    w->acDeclaracaoVariosSemMov->trigger();
    EXPECT_EQ(p->texts(), QStringList({QString::fromUtf8(MsgJanelaIndisponivel)}));

    RegistroJanelas::Registra(TfrmCadDeclaracaoMov::ClasseVarios, [](QWidget *) {
        auto *v = new QWidget;
        v->setObjectName("varios");
        return v;
    });
    const int antes = principal->Area()->subWindowList().size();
    w->acDeclaracaoVariosSemMov->trigger();
    const auto janelas = principal->Area()->subWindowList();
    ASSERT_EQ(janelas.size(), antes + 1);
    EXPECT_EQ(janelas.last()->widget()->objectName(), "varios");
    // It goes with the window that opened it.
    QPointer<QMdiSubWindow> varios = janelas.last();
    w->close();
    // Three rounds of events and deferred deletes let the close and the deletion of the child
    // window finish before the pointer is checked.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(varios.isNull());
}

// F2 right after a save, from the keyboard: the taxpayer box is emptied while
// it holds the focus and takes the CNPJ typed next from its first place.
TEST_P(DeclaracaoJanela, F2AfterASaveTakesTheTaxpayerTypedNext) {
    TfrmCadDeclaracaoMov *w = abre();
    ASSERT_NE(w, nullptr);
    // Key presses only reach the focus widget once the main window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
    // Saved from the taxpayer box, then from a check box; each save is followed by F2.
    for (const int mes : {3, 4, 5}) {
        SCOPED_TRACE(mes);
        teclaNoFoco(Qt::Key_F2);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
        ASSERT_EQ(QApplication::focusWidget(), w->medCnpjCpf);
        QTest::keyClicks(w->medCnpjCpf, CONTRIB);
        // Comparing only the digits shows the whole CNPJ landed from the mask's first place.
        EXPECT_EQ(SoNumero(w->medCnpjCpf->text()), CONTRIB);
        periodo(w, mes, 2026);
        (mes == 4 ? static_cast<QWidget *>(w->chkSemMovTomad) : w->medCnpjCpf)->setFocus();
        teclaNoFoco(Qt::Key_F5);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        EXPECT_EQ(linha(CONTRIB, mes), "S S");
    }
}

INSTANTIATE_TEST_SUITE_P(Bancos, DeclaracaoJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
