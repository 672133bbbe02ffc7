#include "esquema.h"
#include "principalteste.h"
#include "documents/despesasregras.h"
#include "documents/ui/despesaswindow.h"
#include "documents/ui/nfitens.h"
#include "foundation/support/rotinas.h"
#include "shell/ui/editoresnulos.h"
#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::valor;

namespace {
void sai(QWidget *w) {
    QFocusEvent f(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &f);
}
} // namespace

class DespesasJanela : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        esquema::insereNotaBasica(c());
    }
    TfrmCadDespesas *abre() {
        acao("acCadDespesas")->trigger();
        QApplication::processEvents();
        QMdiSubWindow *s = principal->Area()->activeSubWindow();
        return s ? qobject_cast<TfrmCadDespesas *>(s->widget()) : nullptr;
    }
    QString coluna(const char *col) {
        return valor(c(), QStringLiteral("SELECT %1 FROM DECLARACAOANUAL").arg(QLatin1String(col))).toString().trimmed();
    }
};

TEST_P(DespesasJanela, RecordsChangesAndDeletesThroughTheMainWindowsAction) {
    TfrmCadDespesas *w = abre();
    ASSERT_NE(w, nullptr);
    TfrmCadDespesas *outra = abre();
    ASSERT_NE(outra, nullptr);
    EXPECT_NE(outra, w);   // a new window each time
    outra->close();
    EXPECT_EQ(w->windowTitle(), "Informações Econômicas (Anual)");
    EXPECT_EQ(w->edtAno->value(), QDate::currentDate().year());
    EXPECT_TRUE(w->rbTpJuridica->isChecked());

    // The year floor: a whole year below it is raised, a value being typed stays.
    w->edtAno->setValue(1750);
    EXPECT_EQ(w->edtAno->value(), 1899);
    w->edtAno->setValue(175);
    EXPECT_EQ(w->edtAno->value(), 175);

    w->acNovo->trigger();
    w->medCnpjCpf->setFocus();
    w->medCnpjCpf->setText(CONTRIB);
    sai(w->medCnpjCpf);
    EXPECT_EQ(w->edRazaoPrestador->text(), "ACME SERVICOS");
    w->edtAno->setValue(2025);
    sai(w->edtAno);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    w->edVlrReceita->SetCentavos(150000);
    w->edNumFuncIni->setText("12,7");
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRRECEITA FROM DECLARACAOANUAL").toDouble(), 1500.0);
    EXPECT_EQ(coluna("DEA_FUNCATIVOSINI"), "12");
    EXPECT_EQ(coluna("DEA_ANO"), "2025");

    w->acAlterar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    w->edVlrDespesa->SetCentavos(705);
    w->acGravar->trigger();
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRDESPESA FROM DECLARACAOANUAL").toDouble(), 7.05)
        << p->texts().join("|").toStdString();

    p->clear();
    p->answers = {PromptAnswer::Yes};
    w->acExcluir->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 0) << p->texts().join("|").toStdString();
}

// The delivered row (stamped with its month's protocol PROT1) shown, F3,
// "Sim" to the question, a change, F5: the change is stored, the row keeps
// its protocol and the month's protocol row stays as it was.
TEST_P(DespesasJanela, AConfirmedChangeOfTheDeliveredRowKeepsItsProtocol) {
    TfrmCadDespesas *w = abre();
    ASSERT_NE(w, nullptr);
    const auto chave = [&] {
        w->acNovo->trigger();
        w->medCnpjCpf->setFocus();
        w->medCnpjCpf->setText(CONTRIB);
        sai(w->medCnpjCpf);
        w->edtAno->setValue(2025);
        sai(w->edtAno);
    };
    chave();
    w->edVlrReceita->SetCentavos(150000);
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    esquema::exec(c(), "UPDATE DECLARACAOANUAL SET PTL_PROTOCOLORECEB = 'PROT1'");
    esquema::insereProtocolo(c(), "PROT1", "S");
    chave();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    p->clear();
    p->answers = {PromptAnswer::Yes};
    w->edVlrReceita->setFocus();
    QTest::keyClick(w->edVlrReceita, Qt::Key_F3);
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando) << p->texts().join("|").toStdString();
    ASSERT_EQ(p->texts().size(), 1);
    EXPECT_TRUE(p->texts().first().startsWith("Informações Anuais com transmissões efetuadas!"));
    w->edVlrDespesa->SetCentavos(705);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRDESPESA FROM DECLARACAOANUAL").toDouble(), 7.05)
        << p->texts().join("|").toStdString();
    EXPECT_EQ(coluna("PTL_PROTOCOLORECEB"), "PROT1");
    EXPECT_EQ(valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM").toString(), "S");
}

TEST_P(DespesasJanela, AMissingYearIsRefusedWithItsMessageAndFocus) {
    TfrmCadDespesas *w = abre();
    ASSERT_NE(w, nullptr);
    w->acNovo->trigger();
    w->medCnpjCpf->setFocus();
    w->medCnpjCpf->setText(CONTRIB);
    sai(w->medCnpjCpf);
    w->edtAno->setValue(w->edtAno->minimum());
    p->clear();
    w->acGravar->trigger();
    EXPECT_EQ(p->texts(), QStringList({msgDEA::ObrigAno}));
    EXPECT_EQ(w->focusWidget(), w->edtAno);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 0);
}

// The declarant's name and the list item's description, filled from a
// code, get room for a name instead of the box's default width.
TEST_P(DespesasJanela, NameBoxesFilledFromACodeHaveRoomForAName) {
    TfrmCadDespesas *w = abre();
    ASSERT_NE(w, nullptr);
    TfrmNFItens item;
    item.show();
    QApplication::processEvents();
    for (QLineEdit *caixa : {w->edRazaoPrestador, item.edDescCNAE})
        EXPECT_GE(caixa->width(), 40 * caixa->fontMetrics().averageCharWidth()) << caixa->objectName().toStdString();
}

// From the keyboard, as a user types a year's information: F2 (also right
// after a save) takes the CNPJ typed next, and 5000 typed after a click into
// the focused "Vlr. de receita" showing 0,00 is stored as 5.000,00.
TEST_P(DespesasJanela, F2AfterASaveAndAClickIntoAZeroAmountKeepWhatIsTyped) {
    TfrmCadDespesas *w = abre();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
    for (const int ano : {2024, 2025}) {
        SCOPED_TRACE(ano);
        teclaNoFoco(Qt::Key_F2);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
        ASSERT_EQ(QApplication::focusWidget(), w->medCnpjCpf);
        QTest::keyClicks(w->medCnpjCpf, CONTRIB);
        EXPECT_EQ(SoNumero(w->medCnpjCpf->text()), CONTRIB);
        w->edtAno->setFocus();
        w->edtAno->setValue(ano);
        teclaNoFoco(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->edVlrReceita);
        ASSERT_EQ(w->edVlrReceita->text(), "0,00");
        QTest::mouseClick(w->edVlrReceita, Qt::LeftButton, {}, w->edVlrReceita->rect().center());
        w->edVlrReceita->setCursorPosition(0);   // where the click left the caret
        QTest::keyClicks(w->edVlrReceita, "5000");
        w->medCnpjCpf->setFocus();
        teclaNoFoco(Qt::Key_F5);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        EXPECT_DOUBLE_EQ(valor(c(), "SELECT DEA_VLRRECEITA FROM DECLARACAOANUAL WHERE DEA_ANO = :P1", {ano}).toDouble(),
                         5000.0);
    }
}

// Tab goes from box to box (not to the radios or the search button "..."),
// so every digit typed lands in a box; a year changed after typing keeps the
// amounts, and a stored row for the new year replaces them only on a yes.
TEST_P(DespesasJanela, TabAndAChangedYearKeepEveryDigitTyped) {
    TfrmCadDespesas *w = abre();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(principal.get()));
    auto digita = [](const QString &t) { QTest::keyClicks(QApplication::focusWidget(), t); };
    // The year typed over the one shown, then Tab.
    auto ano = [&](const char *a) {
        w->edtAno->setFocus();
        w->edtAno->selectAll();
        digita(QString::fromLatin1(a));
        teclaNoFoco(Qt::Key_Tab);
    };
    for (const int ano : {2023, 2025}) {
        SCOPED_TRACE(ano);
        teclaNoFoco(Qt::Key_F2);
        ASSERT_EQ(QApplication::focusWidget(), w->medCnpjCpf);
        digita(CONTRIB);
        teclaNoFoco(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->edtAno) << QApplication::focusWidget()->objectName().toStdString();
        w->edtAno->selectAll();
        digita(QString::number(ano));
        teclaNoFoco(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->edVlrReceita);
        w->edVlrReceita->selectAll();
        digita(ano == 2023 ? "1000" : "1500");
        teclaNoFoco(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), w->edVlrDespesa);
        w->edVlrDespesa->selectAll();
        digita("20");
        EXPECT_EQ(w->edVlrReceita->Centavos(), ano == 2023 ? 100000 : 150000);
        EXPECT_EQ(w->edVlrDespesa->Centavos(), 2000);
        if (ano == 2023) {
            teclaNoFoco(Qt::Key_F5);
            ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        }
    }
    // A year with no row: the amounts typed stay.
    ano("2024");
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    EXPECT_EQ(w->edVlrReceita->Centavos(), 150000);
    EXPECT_EQ(w->edVlrDespesa->Centavos(), 2000);
    // The year that has a row: asked first; no keeps the typing and its year.
    p->clear();
    p->answers = {PromptAnswer::No};
    ano("2023");
    EXPECT_EQ(p->texts(), QStringList({msgDEA::DescartaDigitados}));
    EXPECT_EQ(w->edtAno->value(), 2024);
    EXPECT_EQ(w->edVlrReceita->Centavos(), 150000);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    p->clear();
    p->answers = {PromptAnswer::Yes};
    ano("2023");
    EXPECT_EQ(p->texts(), QStringList({msgDEA::DescartaDigitados}));
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w->edVlrReceita->Centavos(), 100000);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM DECLARACAOANUAL"), 1);
}

INSTANTIATE_TEST_SUITE_P(Bancos, DespesasJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
