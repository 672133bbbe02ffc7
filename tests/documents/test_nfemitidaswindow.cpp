/*
 * Drives the issued-notes window and the code-register windows through their own widgets, on each
 * engine. digita types into a box and then sends focus-out, so the box's exit handlers run as if
 * it were left. respondeItem arms a zero-delay timer that fills in and accepts the modal item
 * dialog opened by the next acInserirItem. The fixture installs the data dictionary and removes it
 * on teardown. It also adds CNAE 0107 at rate 5 and links TOMADOR to activity 0107.
 */
#include "esquema.h"
#include "documents/ui/caixavalor.h"
#include "documents/ui/nfemitidaswindow.h"
#include "documents/ui/nfitens.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;

namespace {
// setText alone runs no exit logic; the synthetic FocusOut does the look-ups and formatting that
// leaving the box would do.
void digita(QLineEdit *e, const QString &texto) {
    e->setText(texto);
    QFocusEvent f(QEvent::FocusOut);
    QApplication::sendEvent(e, &f);
}
// Answers the next item dialog: CST, total, description, then Gravar.
void respondeItem(int cst, const QString &total, const QString &descricao) {
    // Must be called before trigger. The modal dialog's event loop runs the timer; ASSERT_NE
    // inside the lambda only leaves the lambda.
    QTimer::singleShot(0, [=] {
        auto *d = qobject_cast<TfrmNFItens *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->cbCST->setCurrentIndex(d->cbCST->findData(cst));
        d->mmDescricao->setPlainText(descricao);
        // Runs the activity exit before the total is set, then calculaISS works out the item's ISS
        // from the typed total.
        d->ceCNAEExit();
        d->ceVlrTotal->setText(total);
        d->calculaISS();
        d->btOk->click();
    });
}
} // namespace

class NFEmitidasJanela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        SetDicionarioPadrao(dic());
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
        exec(c(), "INSERT INTO CADATIVIDADE VALUES (:P1, '0107', 'S')", {TOMADOR});
    }
    // Clears the dictionary so later tests do not use this test's instance.
    void TearDown() override {
        SetDicionarioPadrao(nullptr);
        BancoTeste::TearDown();
    }
};

// At rate 5, 246,90 gives 12,345, shown as 12,35, and 0,30 gives 0,015, which becomes 0,02. Their
// sum is the 12,37 of the note's ISS, and the total is 246,90 + 0,30 = 247,20.
TEST_P(NFEmitidasJanela, RecordsANoteWithTwoItemsThroughTheItemDialog) {
    TfrmNFEmitidas w;
    w.show();
    w.acNovo->trigger();
    digita(w.medCnpjCpf, CONTRIB);
    EXPECT_EQ(w.edRazaoPrestador->text(), "ACME SERVICOS");
    w.rbTpFisica1->click();
    digita(w.medCnpjCpf1, TOMADOR);
    EXPECT_EQ(w.edRazaoTomador->text(), "FULANO");
    EXPECT_EQ(w.edCidade->text(), "CURITIBA");
    digita(w.edt_serie, "A");
    digita(w.edNota, "101");

    respondeItem(1, "246,90", "Consultoria");
    w.acInserirItem->trigger();
    respondeItem(1, "0,30", "Suporte");
    w.acInserirItem->trigger();
    ASSERT_EQ(w.gridNFEmitidaItens->rowCount(), 2);
    EXPECT_EQ(w.gridNFEmitidaItens->item(0, 6)->text(), "12,35");
    EXPECT_EQ(w.gridNFEmitidaItens->item(1, 0)->text(), "2");
    EXPECT_EQ(w.cedISS->text(), "12,37");
    EXPECT_EQ(w.cedTotNota->text(), "247,20");

    w.acGravar->trigger();
    // A successful save returns the window to consulting mode; on failure the prompts are printed.
    EXPECT_EQ(w.Controle().FTipoAcao, ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDA WHERE NFE_NUMERONF = 101 AND NFE_VLRISS = 12.37"), 1);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFEMITIDAITENS WHERE NFE_NUMERONF = 101 AND ATV_CODIGO = '0107'"), 2);
}

TEST_P(NFEmitidasJanela, RegisteredForTheMainWindow) {
    RegistraJanelasDocumentos();
    // Cria returns an owned widget here, so each unique_ptr deletes its own.
    std::unique_ptr<QWidget> a(RegistroJanelas::Cria("TfrmNFEmitidas", nullptr));
    std::unique_ptr<QWidget> b(RegistroJanelas::Cria("TfrmNFEmitidas", nullptr));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());   // the action opens a new window each time
    EXPECT_EQ(a->windowTitle(), "Notas fiscais emitidas");
}

INSTANTIATE_TEST_SUITE_P(Bancos, NFEmitidasJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);

#include "documents/ui/cadastroscodigowindow.h"
#include "foundation/ui/rotinasjanela.h"

using CodigoJanela = esquema::BancoTeste;

TEST_P(CodigoJanela, CodeRegistersOpenOnceAndLookUpTheTypedKey) {
    SetDicionarioPadrao(dic());
    RegistraJanelasDocumentos();
    exec(c(), "INSERT INTO CIDADE VALUES (4106902, 'CURITIBA', 'PR')");
    const QStringList classes = {"TfrmCadCidade", "TfrmCadUF", "TfrmCadCNAE", "TfrmCadCodigoPrestacaoServico",
                                 "TfrmCadSituacaoTributaria", "TfrmPlanoConta", "TfrmCadContador"};
    for (const QString &k : classes) {
        SCOPED_TRACE(k.toStdString());
        // CriaForm reuses an open form of class k, so the second call returns the first widget and
        // FormAberto finds it.
        QWidget *a = CriaForm(k, [&k] { return RegistroJanelas::Cria(k, nullptr); });
        QWidget *b = CriaForm(k, [&k] { return RegistroJanelas::Cria(k, nullptr); });
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a, b);                           // single instance
        EXPECT_EQ(FormAberto(k), a);
    }
    auto *cid = qobject_cast<TfrmCadastroCodigo *>(FormAberto("TfrmCadCidade"));
    ASSERT_NE(cid, nullptr);
    cid->acNovo->trigger();
    // Leading zeros are dropped from the key before the look-up fills the description and the
    // title.
    digita(cid->Chave(), "004106902");
    EXPECT_EQ(cid->Chave()->text(), "4106902");
    EXPECT_EQ(cid->Campo("CID_DESCRICAO")->text(), "CURITIBA");
    EXPECT_EQ(cid->windowTitle(), "|::.. Cadastro de Cidades ---- [CURITIBA]");

    auto *cnae = qobject_cast<TfrmCadastroCodigo *>(FormAberto("TfrmCadCNAE"));
    cnae->acNovo->trigger();
    digita(cnae->Chave(), "0107");
    cnae->Campo("CNE_DESCRICAO")->setText("Informatica");
    cnae->Campo("CNE_ALIQUOTA")->setText("2.5");
    cnae->acGravar->trigger();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE WHERE CNE_CODIGO = '0107' AND CNE_ALIQUOTA = 2.5"), 1)
        << p->texts().join("|").toStdString();
    // The forms stay open after CriaForm, so each one is deleted here.
    for (const QString &k : classes) delete FormAberto(k);
    SetDicionarioPadrao(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Bancos, CodigoJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
