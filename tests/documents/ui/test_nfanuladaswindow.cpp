/*
 * Tests the window that records cancelled or lost notes and its dialog that cancels a range of
 * numbers. The fixture derives from BancoTeste rather than PrincipalTeste: SetUp installs the
 * default dictionary, adds user 0, sets the session's user and action and registers the document
 * windows, and TearDown clears the dictionary. Fields are filled through digita(), which sets the
 * text and then sends a focus-out so the window reacts as if the user tabbed away. Modal dialogs
 * are answered by timer callbacks that poll activeModalWidget() and re-arm themselves, so they run
 * while the dialog is shown, before the triggering call returns. Results are read from NFANULADA
 * and the prompts recorded in p.
 */
#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "documents/ui/nfanuladaswindow.h"
#include "foundation/support/globais.h"
#include "foundation/support/rotinas.h"
#include "foundation/ui/aguardewindow.h"
#include "shell/ui/principalwindow.h"
#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::valor;

namespace {
// setText alone does not trigger the window's exit handling; the Tab-reason focus-out does.
void digita(QLineEdit *e, const QString &texto) {
    e->setText(texto);
    QFocusEvent f(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(e, &f);
}
} // namespace

class NFAnuladasJanela : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        // Undone in TearDown, so no later test keeps this fixture's dictionary.
        SetDicionarioPadrao(dic());
        esquema::insereNotaBasica(c());
        // User 0 exists and is active; RangeNeedsTheInsertRight shows this user gets the insert
        // right.
        exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
                  "VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;
        SessaoPrograma().NomeAcao = "acNFCanceladas_Extraviadas";
        RegistraJanelasDocumentos();
    }
    void TearDown() override {
        SetDicionarioPadrao(nullptr);
        BancoTeste::TearDown();
    }
    // Starts a new record, then fills taxpayer, series A and the number; a number already stored
    // makes the window show that note instead (see the Consultando check after typing 31 again).
    void digitaNota(TfrmNFCanceladas_Extraviadas &w, const QString &numero) {
        w.acNovo->trigger();
        digita(w.medCnpjCpf, CONTRIB);
        digita(w.edSerie, "A");
        digita(w.edNota, numero);
    }
};

TEST_P(NFAnuladasJanela, MainWindowActionOpensAWindowThatRecordsChangesAndDeletes) {
    TfrmPrincipal principal;
    principal.show();
    principal.Acao("acNFCanceladas_Extraviadas")->trigger();
    // The action opens exactly one subwindow, holding the window under test.
    ASSERT_EQ(principal.Area()->subWindowList().size(), 1);
    auto *w = qobject_cast<TfrmNFCanceladas_Extraviadas *>(principal.Area()->subWindowList().first()->widget());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "|::.. Notas Fiscais Canceladas / Extraviadas");

    digitaNota(*w, "31");
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Inserindo);
    w->rbExtraviada->click();
    w->dtCancelamento->setDate(QDate(2026, 3, 2));
    // 250 characters typed; the stored observation has 200.
    w->mmObservacao->setPlainText(QString(250, QChar(u'x')));   // the box keeps 200
    w->acGravar->trigger();
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA WHERE NFA_NUMERONF = 31 AND NFA_TIPOANULACAO = 'EXTRAVIADA'"
                         " AND NFA_DTANULACAO = :P1 AND USU_CODIGO = 0",
                    {QDateTime(QDate(2026, 3, 2), QTime())}),
              1);
    EXPECT_EQ(valor(c(), "SELECT NFA_OBSERVACAO FROM NFANULADA").toString().size(), 200);
    // A stored note shows its taxpayer's name, and the caption follows it.
    EXPECT_EQ(w->edRazaoSoc->text(), "ACME SERVICOS");
    // Once a note is stored, the caption carries its taxpayer's name.
    EXPECT_EQ(w->windowTitle(), "|::.. Notas Fiscais Canceladas  [ ACME SERVICOS ]");

    // Typing in the observation edits it; the reason follows the radio button.
    w->mmObservacao->setFocus();
    // One Backspace puts the window in Alterando and leaves 199 characters for the save.
    QTest::keyClick(w->mmObservacao, Qt::Key_Backspace);
    EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
    w->rbCancelada->click();
    w->acGravar->trigger();
    EXPECT_EQ(valor(c(), "SELECT NFA_TIPOANULACAO FROM NFANULADA").toString().trimmed(), "CANCELADA");
    EXPECT_EQ(valor(c(), "SELECT NFA_OBSERVACAO FROM NFANULADA").toString().size(), 199);

    // An issued note of that number is refused at the save.
    esquema::insereEmitidaSimples(c(), "A", 32);
    digitaNota(*w, "32");
    w->acGravar->trigger();
    EXPECT_TRUE(p->last().startsWith("Para poder Cancelar esta Nota")) << p->last().toStdString();
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 1);

    w->acCancelar->trigger();
    // Typing 31 again finds the stored note, so the window is back in Consultando before the
    // delete.
    digitaNota(*w, "31");
    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando);
    w->acExcluir->trigger();
    EXPECT_EQ(p->last(), "Deseja realmente Excluir este registro?");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 0);
    principal.Area()->closeAllSubWindows();
}

TEST_P(NFAnuladasJanela, RangeDialogCancelsARangeAndShowsTheFirstNote) {
    // Notes 12 and 14 are already cancelled and fall inside the range tried below.
    esquema::insereAnulada(c(), "A", 12);
    esquema::insereAnulada(c(), "A", 14);
    TfrmNFCanceladas_Extraviadas w;
    w.show();
    // Without the note typed the range is not offered.
    w.acOpcoes->trigger();
    EXPECT_EQ(p->last(), "Necessário Informar Contribuinte, Série e Nº da Nota!");

    digitaNota(w, "10");
    w.dtCancelamento->setDate(QDate(2026, 3, 9));
    QStringList titulos, inicio;
    int cliques = 0;
    // Polls every 10 ms until the range dialog is modal; the first pass records its title, first
    // number and date, then each pass sets the end number and presses OK, re-arming while the
    // dialog stays open.
    std::function<void()> responde = [&] {
        auto *d = qobject_cast<TfrmCancelaIntervaloNotas *>(QApplication::activeModalWidget());
        if (!d) return QTimer::singleShot(10, responde);
        if (cliques == 0) {
            titulos << d->windowTitle();
            inicio << d->edNotaIni->text() << d->dtCancelamento->date().toString("dd/MM/yyyy");
        }
        // First with no end number: refused, the dialog stays; then 15.
        d->edNotaFim->setText(cliques++ == 0 ? "" : "15");
        d->btOk->click();
        if (d->isVisible()) QTimer::singleShot(0, responde);
    };
    QTimer::singleShot(0, responde);
    w.acOpcoes->trigger();

    EXPECT_EQ(titulos, QStringList({"Cancela Intervalo de Notas - Modelo []"}));
    EXPECT_EQ(inicio, QStringList({"10", "09/03/2026"}));
    EXPECT_EQ(p->texts(), QStringList({"Necessário Informar Contribuinte, Série e Nº da Nota!",
                                       "Obrigatório o preenchimento do campo:\rNota Final",
                                       "As Notas com Nº: 12 - 14\r\n já Existem!",
                                       "Cancelamento de Notas Efetuado com Sucesso!"}));
    // Range 10 to 15 with 12 and 14 already stored gives 10, 11, 13 and 15: four new rows, six in
    // all.
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA WHERE NFA_NUMERONF IN (10, 11, 13, 15)"
                         " AND NFA_TIPOANULACAO = 'CANCELADA' AND NFA_DTANULACAO = :P1",
                    {QDateTime(QDate(2026, 3, 9), QTime())}),
              4);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 6);
    // The window shows note 10 as it was recorded.
    EXPECT_EQ(w.Controle().FTipoAcao(), ta_Consultando);
    EXPECT_EQ(w.edNota->text(), "10");
    EXPECT_TRUE(w.rbCancelada->isChecked());
}

// The range is recorded in the name of the user the owner window gives, not
// of whoever the program's session names at that moment.
TEST_P(NFAnuladasJanela, RangeIsRecordedInTheNameOfTheOwnerWindowsUser) {
    exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, USU_EMAIL) "
              "VALUES (7, 'B', 'B', 'x', 'S', 0, '')");
    // The dialog gets user 7 while the session names user 0; the rows must carry 7.
    TfrmCancelaIntervaloNotas d(CONTRIB, "A", 7);
    d.NotaInicial = 40;
    d.Data = QDate(2026, 3, 9);
    d.show();
    d.edNotaFim->setText("41");
    d.btOk->click();
    EXPECT_EQ(p->last(), "Cancelamento de Notas Efetuado com Sucesso!");
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA WHERE USU_CODIGO = 7 AND NFA_NUMERONF IN (40, 41)"), 2);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 2);
}

// The title names the range and the (empty) model in full, and the gauge
// stands full when the range is recorded.
TEST_P(NFAnuladasJanela, TheRangeDialogShowsItsWholeTitleAndEndsWithAFullGauge) {
    TfrmCancelaIntervaloNotas d(CONTRIB, "A", 0);
    d.NotaInicial = 40;
    d.show();
    EXPECT_EQ(d.windowTitle(), "Cancela Intervalo de Notas - Modelo []");
    // Room for the title bar's buttons beside the text.
    EXPECT_GE(d.width(), d.fontMetrics().horizontalAdvance(d.windowTitle()) + 120);
    d.edNotaFim->setText("42");
    d.btOk->click();
    EXPECT_EQ(p->last(), "Cancelamento de Notas Efetuado com Sucesso!");
    // The gauge ends at its maximum once the two notes are written.
    EXPECT_EQ(d.pbCancela->value(), d.pbCancela->maximum());
}

// A range of many numbers is confirmed first; the wait window's "Cancelar"
// undoes the whole range and leaves the dialog open.
TEST_P(NFAnuladasJanela, ALargeRangeIsConfirmedAndItsCancelUndoesTheWholeRange) {
    TfrmNFCanceladas_Extraviadas w;
    w.show();
    digitaNota(w, "1");
    // Counts passes of responde; three are expected: No, Yes, then closing the dialog.
    int passo = 0;
    bool aguardeVisto = false;
    // What the wait window shows after "Cancelar": its text, its bar, its button.
    struct TVisto { QString texto; int barra; bool cancelar; };
    QList<TVisto> depois;
    int noCancelar = 0;
    QPointer<Tfrm_Aguarde> aguarde;
    // Records while the wait window is visible and its Cancelado() is false, re-arming each turn
    // until the window is gone.
    std::function<void()> observa = [&] {
        if (!aguarde) return;
        if (aguarde->isVisible() && !aguarde->Cancelado())
            depois << TVisto{aguarde->Label1->text(), aguarde->ProgressBar1->value(), aguarde->Spb_CAncelar->isVisible()};
        QTimer::singleShot(0, observa);
    };
    // Stopped once some numbers are written, so there is something to undo.
    std::function<void()> cancela = [&] {
        aguarde = qobject_cast<Tfrm_Aguarde *>(QApplication::activeModalWidget());
        if (aguarde && aguarde->ProgressBar1->value() >= 50) {
            aguardeVisto = true;
            noCancelar = aguarde->ProgressBar1->value();
            aguarde->Spb_CAncelar->click();
            QTimer::singleShot(0, observa);
        } else {
            QTimer::singleShot(10, cancela);
        }
    };
    std::function<void()> responde = [&] {
        auto *d = qobject_cast<TfrmCancelaIntervaloNotas *>(QApplication::activeModalWidget());
        if (!d) return QTimer::singleShot(10, responde);
        // Numbers 1 to 20000 make 20,000 notes, enough to ask for confirmation.
        d->edNotaFim->setText("20000");
        switch (passo++) {
        // A No means nothing is written and the dialog stays, so responde runs again.
        case 0: p->answers = {PromptAnswer::No}; break;   // not confirmed: nothing runs
        case 1:
            p->answers = {PromptAnswer::Yes};
            QTimer::singleShot(0, cancela);
            break;
        // The third pass closes the dialog with its cancel button, ending the action.
        default: d->btCancela->click(); return;
        }
        d->btOk->click();
        if (d->isVisible()) QTimer::singleShot(0, responde);
    };
    QTimer::singleShot(0, responde);
    w.acOpcoes->trigger();

    const QString pergunta =
        "O intervalo informado tem 20.000 notas (Nº 1 a 20000).\r\nDeseja realmente cancelar todas elas?";
    EXPECT_EQ(passo, 3);
    EXPECT_TRUE(aguardeVisto);
    // The undo is on screen: its text, no "Cancelar", the bar going back from where it stopped to empty.
    QList<int> barras;
    for (const TVisto &v : depois) {
        EXPECT_EQ(v.texto, msgNFA::Desfazendo);
        EXPECT_FALSE(v.cancelar);
        // Keeps only changes of value, so a bar stopped at, say, 60 and undone could give 60, 30,
        // 0.
        if (barras.isEmpty() || barras.last() != v.barra) barras << v.barra;
    }
    ASSERT_GE(barras.size(), 2);
    EXPECT_LE(barras.first(), noCancelar + 100);
    // Reversed and sorted ascending means the bar never rose while the notes were being undone.
    EXPECT_TRUE(std::is_sorted(barras.rbegin(), barras.rend()));
    EXPECT_EQ(barras.last(), 0);
    // The question came once per OK that ran the range, then the interruption message.
    EXPECT_EQ(p->texts(), QStringList({pergunta, pergunta, msgNFA::Interrompido}));
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM NFANULADA"), 0);
    // The undo leaves no row and no open transaction.
    EXPECT_FALSE(c().InTransaction());
}

TEST_P(NFAnuladasJanela, RangeNeedsTheInsertRight) {
    // A user the database does not know has no rights.
    SessaoPrograma().CodUsuario = 7;
    TfrmNFCanceladas_Extraviadas semDireito;
    EXPECT_FALSE(semDireito.acOpcoes->isEnabled());
    EXPECT_FALSE(semDireito.btCancelaIntervaloNotas->isEnabled());
    SessaoPrograma().CodUsuario = 0;
    TfrmNFCanceladas_Extraviadas comDireito;
    EXPECT_TRUE(comDireito.acOpcoes->isEnabled());
}

// Runs every test once for each engine engines() returns, named by NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, NFAnuladasJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
