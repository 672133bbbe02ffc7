/*
 * Tests the TMoedaNula money box, the TfrmNFItens item dialog and VerificaItemNF. The local digita
 * sends one key press per character, so the box's key filtering applies, unlike setText. The
 * dialog fixture seeds three tax situations, activity 0107 with rate 5, and that activity as the
 * principal one of one taxpayer. Each dialog is set up through its fields (OutraParte, TipoNota,
 * Modo, Item, proposed code) before Prepara fills its lists and boxes from them.
 */
#include "esquema.h"
#include "janelaprocurafalsa.h"
#include "testdb.h"
#include "documents/ui/nfitens.h"
#include "foundation/records/dadosobj.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "shell/ui/editoresnulos.h"
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::exec;

namespace {
void digita(QWidget *w, const QString &texto) {
    for (QChar c : texto) {
        // Key code 0 with the character as the text: the box acts on the text alone.
        QKeyEvent p(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &p);
    }
}
} // namespace

TEST(CaixaValor, ItemBoxKeepsTwoDecimalsAndShowsZeroEmpty) {
    TMoedaNula c;
    c.SetZeroVazio(true);
    c.SetAceitaNegativo(false);
    // The third decimal digit is refused, leaving 0,30.
    digita(&c, "0,305");
    EXPECT_EQ(c.text(), "0,30");
    c.clear();
    // The letter and the minus are dropped while negatives are off. 1.234,5 then reads as 123450
    // cents.
    digita(&c, "1.234,5a-");
    EXPECT_EQ(c.text(), "1.234,5");
    EXPECT_EQ(c.Centavos(), 123450);
    // 12,345 rounds to 1235 cents, shown as 12,35.
    c.SetCentavos(Formats::ParaCentavosEstendido(12.345));
    EXPECT_EQ(c.Centavos(), 1235);
    EXPECT_EQ(c.text(), "12,35");
    c.SetCentavos(123456780);
    EXPECT_EQ(c.text(), "1.234.567,80");
    // With SetZeroVazio(true), zero shows as empty text yet still reads as 0 cents.
    c.SetCentavos(0);
    EXPECT_EQ(c.text(), "");
    EXPECT_EQ(c.Centavos(), 0);
    // Once negatives are allowed the leading minus is kept: -3,5 reads as -350 cents.
    c.SetAceitaNegativo(true);
    digita(&c, "-3,5");
    EXPECT_EQ(c.Centavos(), -350);
}

class ItemDialogo : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        // Which of these situations the dialog lists depends on the note kind, as the tests below
        // check.
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (1, 'Tributado', 0, 0, 'S', 1)");
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (2, 'Retido', 0, 0, 'S', 2)");
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (7, 'Nova', 0, 0, 'S', 0)");
        exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
        exec(c(), "INSERT INTO CADATIVIDADE VALUES ('52998224725', '0107', 'S')");
    }
};

TEST_P(ItemDialogo, NewItemTakesThePrincipalActivityAndComputesTheISS) {
    TfrmNFItens d;
    d.OutraParte = "52998224725";
    d.setCodigoProposto("3");
    // Prepara must come after OutraParte and the proposed code are set, because it reads them.
    d.Prepara();
    d.show();
    EXPECT_EQ(d.cbCST->count(), 1);                  // issued: situations 1 and 3 only
    EXPECT_EQ(d.cbCST->itemText(0), "1-Tributado");
    EXPECT_EQ(d.ceCNAE->text(), "0107");
    EXPECT_EQ(d.edDescCNAE->text(), "Informatica");
    EXPECT_EQ(d.ceAliquota->Centavos(), 0);        // the rate comes when the activity is left
    d.ceCNAEExit();
    // Leaving the activity box loads its rate: 5 is held in hundredths, as 500.
    EXPECT_EQ(d.ceAliquota->Centavos(), 500);
    d.ceVlrTotal->setText("246,90");
    d.calculaISS();
    // 246,90 × 5% = 12,345, which shows as 12,35.
    EXPECT_EQ(d.ceVlrISS->text(), "12,35");

    d.btOk->click();                                 // no CST yet
    EXPECT_EQ(p->last(), "CST - Código Situação Tributária não informado!");
    EXPECT_TRUE(d.isVisible());
    d.cbCST->setCurrentIndex(0);
    d.btOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Item.codigo, "3");
    EXPECT_EQ(d.Item.descricao, " ");                // a blank description is one space
    EXPECT_EQ(d.Item.cst, 1);
    EXPECT_EQ(d.Item.atividade, "0107");
    EXPECT_DOUBLE_EQ(d.Item.total, 246.90);
    EXPECT_DOUBLE_EQ(d.Item.aliquota, 5);
    EXPECT_DOUBLE_EQ(d.Item.iss, 12.35);
}

TEST_P(ItemDialogo, OkChecksInOrder) {
    TfrmNFItens d;
    d.TipoNota = 'R';
    d.OutraParte = "11222333000181";                  // no principal activity
    d.Prepara();
    d.show();
    EXPECT_EQ(d.cbCST->count(), 1);
    EXPECT_EQ(d.cbCST->itemText(0), "2-Retido");
    EXPECT_EQ(d.ceCNAE->text(), "");
    d.btOk->click();
    EXPECT_EQ(p->last(), "Código do serviço não informado!");
    d.edCodigo->setText("1");
    d.btOk->click();
    EXPECT_EQ(p->last(), "CST - Código Situação Tributária não informado!");
    d.cbCST->setCurrentIndex(0);
    d.btOk->click();
    EXPECT_EQ(p->last(), "Código Item da Lista não informado!");
    // An unknown activity asks; the typed code stays and can be accepted.
    d.ceCNAE->setText("999");
    p->answers = {PromptAnswer::No};
    // No declines the registration, so the description stays empty while the typed code is kept.
    d.ceCNAEExit();
    EXPECT_EQ(p->last(), "Item da Lista não cadastrado!\r\nDeseja Cadastrar?");
    EXPECT_EQ(d.edDescCNAE->text(), "");
    d.btOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Item.atividade, "999");
    EXPECT_EQ(d.Item.cst, 2);
}

TEST_P(ItemDialogo, AnAmountBoxThatDoesNotReadKeepsTheDialogOpen) {
    TfrmNFItens d;
    d.TipoNota = 'R';
    d.OutraParte = "11222333000181";
    d.Prepara();
    d.show();
    d.edCodigo->setText("1");
    d.cbCST->setCurrentIndex(0);
    d.ceCNAE->setText("0107");
    // With a comma as the decimal mark, "1.23" does not read as an amount, so OK shows the message
    // and stays open.
    d.ceVlrTotal->setText("1.23");
    d.btOk->click();
    EXPECT_EQ(p->last(), TMoedaNula::MensagemValorInvalido("1.23"));
    EXPECT_NE(d.result(), QDialog::Accepted);
    // The rejected text is kept in the box so it can be corrected.
    EXPECT_EQ(d.ceVlrTotal->text(), "1.23");
    d.ceVlrTotal->setText("1.234,5");
    d.btOk->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.Item.total, 1234.5);
}

TEST_P(ItemDialogo, ChangingAnItemShowsItsValuesWithAReadOnlyCode) {
    TfrmNFItens d;
    d.Modo = "ta_Alterando";
    // A rate of 2,5 on a total of 10 gives the ISS of 0,25. The empty activity is shown as "0".
    d.Item = TItemNF{"4", "Consultoria", 7, "", 2.5, 10, 0.25};
    d.Prepara();
    // In change mode the code box is read-only.
    EXPECT_TRUE(d.edCodigo->isReadOnly());
    EXPECT_EQ(d.edCodigo->text(), "4");
    EXPECT_EQ(d.cbCST->currentIndex(), -1);           // situation 0 is in no list
    EXPECT_EQ(d.ceCNAE->text(), "0");
    EXPECT_EQ(d.mmDescricao->toPlainText(), "Consultoria");
    EXPECT_EQ(d.ceVlrISS->Centavos(), 25);
    EXPECT_EQ(d.ceAliquota->Centavos(), 250);
}

TEST_P(ItemDialogo, ServiceListSearchFillsTheActivityAndItsRate) {
    SetDicionarioPadrao(dic());
    // The fake search window answers the search; Escolhe picks the row it returns.
    TJanelaProcuraFalsa::Instala();
    exec(c(), "INSERT INTO CNAE VALUES ('0200', 'Outro', 2)");
    TfrmNFItens d;
    d.OutraParte = "11222333000181";
    d.Prepara();
    TJanelaProcuraFalsa::Escolhe("CNE_CODIGO", "0200");
    d.btCNAE->click();
    EXPECT_EQ(TJanelaProcuraFalsa::pedidos.value(0).tabela, "CNAE");
    EXPECT_EQ(d.ceCNAE->text(), "0200");
    EXPECT_EQ(d.edDescCNAE->text(), "Outro");
    // The chosen activity brings its rate, 2, held as 200.
    EXPECT_EQ(d.ceAliquota->Centavos(), 200);
    // Resets the global search factory and dictionary so later tests get the defaults.
    TProcurarBD::SetFabricaJanela(nullptr);
    SetDicionarioPadrao(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bancos, ItemDialogo, ::testing::ValuesIn(engines()), esquema::NomeBanco);

TEST(ItemNF, BlankDescriptionBecomesOneSpace) {
    TItemNF i{"1", "  ", 1, "0107"};
    // No error comes back, and the blank description is rewritten in place to one space.
    EXPECT_FALSE(VerificaItemNF(i).has_value());
    EXPECT_EQ(i.descricao, " ");
}
