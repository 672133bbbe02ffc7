/*
 * Tests the entry-note window, opened through the main window's action, once for each database
 * engine. The fixture seeds a basic note setup and service fiscal code 14. respondeItem answers
 * the modal item dialog by polling on single-shot timers. It therefore has to be armed before the
 * action that opens the dialog is triggered. The tests walk a note through insert, item change,
 * the F10 same-series insert, delete and the permission-dependent item removal, then check the
 * order of the save's own checks.
 */
#include "esquema.h"
#include "principalteste.h"
#include "notajanela.h"
#include "documents/ui/insereitemnfentrada.h"
#include "documents/ui/nfentradawindow.h"
#include "foundation/support/formats.h"
#include "foundation/support/rotinas.h"
#include "shell/detalhe.h"
#include "shell/ui/editoresnulos.h"
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using notajanela::digita;

namespace {
// Answers the next item dialog, once it is open: the two texts and the
// value typed, then Gravar.
void respondeItem(const QString &bens, const QString &valor, int tentativas = 300) {
    // Each try waits 10 ms, so the default 300 tries poll for about 3 seconds before failing. The
    // dialog's own event loop runs this timer, which is why the call must come before the trigger.
    QTimer::singleShot(10, [=] {
        auto *d = qobject_cast<TfrmInsereItemNFEntrada *>(QApplication::activeModalWidget());
        if (!d) {
            if (tentativas > 0) respondeItem(bens, valor, tentativas - 1);
            else ADD_FAILURE() << "no item dialog";
            return;
        }
        d->mmDescBens->setPlainText(bens);
        d->mmDescServ->setPlainText("Servico");
        d->cedTotVlrEst->setText(valor);
        d->btOk->click();
        // A refused OK must fail the test, not leave it waiting.
        if (d->isVisible()) {
            ADD_FAILURE() << "the item dialog stayed open";
            d->reject();
        }
    });
}
} // namespace

class NFEntradaJanela : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CODFISCALSERVICOS VALUES (14, 'Conserto')");
    }
    // Opens a new window through the action named acNFEntrada.
    TfrmNFEntrada *abre() { return abreJanela<TfrmNFEntrada>(QStringLiteral("acNFEntrada")); }
    qlonglong itens() { return conta(c(), "SELECT COUNT(*) FROM NFENTRADAITEM"); }
    // Joins every prompt text recorded so far with "|", so a failed assertion shows what the
    // window said.
    QString erros() { return p->texts().join("|"); }
};

TEST_P(NFEntradaJanela, RecordsChangesAndDeletesAnEntryNote) {
    TfrmNFEntrada *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "|::.. Notas Fiscais de Entrada");
    EXPECT_EQ(w->acInserirMesmaSerie->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(w->acInserirItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_2));

    w->acNovo->trigger();
    digita(w->medCnpjCpf, CONTRIB);
    digita(w->edSerie, "A");
    digita(w->edNota, "55");
    EXPECT_EQ(w->edRazaoPrestador->text(), "ACME SERVICOS");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo) << erros().toStdString();
    digita(w->ceCadPrestServ, "14");
    EXPECT_EQ(w->edPrestServ->text(), "Conserto");
    // Armed first: the trigger on the next line blocks in the modal dialog until this answer
    // clicks Gravar.
    respondeItem("Mesa", "1.234,50");
    w->acInserirItem->trigger();
    respondeItem("Cadeira", "10");
    w->acInserirItem->trigger();
    ASSERT_EQ(w->cdsEntradaItem->Visiveis(), 2) << erros().toStdString();
    EXPECT_EQ(w->gridItemNFEntrada->model()->index(0, 2).data().toString(), "1.234,50");
    // The note total is the sum of the items: 1.234,50 + 10,00 = 1.244,50, that is 124450 cents.
    EXPECT_EQ(w->cedTotVlrEst->Centavos(), 124450);
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << erros().toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA WHERE NEO_NUMERO = 55"), 1);
    EXPECT_EQ(itens(), 2);

    // Changed: the first item's value through the dialog.
    w->gridItemNFEntrada->setCurrentIndex(w->gridItemNFEntrada->model()->index(0, 0));
    respondeItem("Mesa nova", "100,00");
    w->acAlterarItem->trigger();
    // The changed total is 100,00 + 10,00 = 110,00, or 11000 cents, and the change puts the note
    // into ta_Alterando.
    EXPECT_EQ(w->cedTotVlrEst->Centavos(), 11000);
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << erros().toStdString();
    EXPECT_EQ(Formats::ParaCentavos(esquema::valor(c(), "SELECT NEO_VLRESTIMADO FROM NFENTRADA").toDouble()), 11000);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADAITEM WHERE NOI_DESCBENSOBJETOS = 'Mesa nova'"), 1);

    // F10: same taxpayer and series, a new number starts a new note.
    w->acInserirMesmaSerie->trigger();
    EXPECT_TRUE(w->edNota->text().isEmpty());
    EXPECT_EQ(w->edSerie->text(), "A");
    // The new note starts with no items; only the taxpayer and series are carried over.
    EXPECT_EQ(w->cdsEntradaItem->Visiveis(), 0);
    digita(w->edNota, "56");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    digita(w->ceCadPrestServ, "14");
    respondeItem("Armario", "5,00");
    w->acInserirItem->trigger();
    w->acGravar->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA"), 2) << erros().toStdString();

    // Deleted with its items.
    p->answers = {PromptAnswer::Yes};
    w->acExcluir->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA"), 1) << erros().toStdString();
    // Note 56, which has one item, is the one deleted, so note 55's two items remain.
    EXPECT_EQ(itens(), 2);

    // Removing an item changes the note: not offered to a user who may not change it.
    w->acPrimeiro->trigger();
    ASSERT_EQ(w->cdsEntradaItem->Visiveis(), 2);
    EXPECT_TRUE(w->acExcluirItem->isEnabled());
    esquema::usuarioQueNaoAltera(c(), "acNFEntrada");
    // Reloads the permitted actions so the new user restriction takes effect on the enabled state.
    w->Controle().BuscaAcoesporUsuario();
    EXPECT_FALSE(w->acExcluirItem->isEnabled());
}

TEST_P(NFEntradaJanela, ASaveWithoutItemsOpensTheItemDialogAndSavesNothing) {
    TfrmNFEntrada *w = abre();
    ASSERT_NE(w, nullptr);
    w->acNovo->trigger();
    digita(w->medCnpjCpf, CONTRIB);
    digita(w->edSerie, "B");
    digita(w->edNota, "1");
    w->ceCadPrestServ->setText("abc");   // letters only: the save's own check
    w->acGravar->trigger();
    EXPECT_EQ(p->last(), "Obrigatório o preenchimento do campo:\rCódigo Fiscal de Prestação de Serviço");
    digita(w->ceCadPrestServ, "14");
    respondeItem("Mesa", "3,00");
    w->acGravar->trigger();
    // A save without items opens the item dialog answered at the line above, refuses to store, and
    // keeps the item that was typed.
    EXPECT_EQ(p->last(), "Não é Permitido Gravar uma NF sem Itens!");
    EXPECT_EQ(w->cdsEntradaItem->Visiveis(), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA"), 0);
    // The third save now has an item and stores the note.
    w->acGravar->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFENTRADA"), 1) << erros().toStdString();
}

// One run per engine; NomeBanco names each instance.
INSTANTIATE_TEST_SUITE_P(Bancos, NFEntradaJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
