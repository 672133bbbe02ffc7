/*
 * Drives the window that records, per taxpayer and month, whether nothing was provided or taken,
 * reaching it through the declaration window as a user would, once for each database engine. The
 * fixture adds a second taxpayer with no notes beside CONTRIB, and abre() opens the window from
 * the declaration window's option. Each test picks March 2026, queries, ticks flag cells by
 * signals or real mouse clicks and presses Gravar, then reads the stored DECLARACAOMOV row through
 * linha(). Other checks cover column widths, closing with Esc or Fechar, and saves after another
 * connection changed the row.
 */
#include "esquema.h"
#include "principalteste.h"
#include "documents/ui/declaracaowindow.h"
#include "documents/ui/declaramovperiodoswindow.h"
#include "foundation/records/templatebd.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/templatecadastro.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::valor;

namespace {
// The taxpayer the fixture adds; with CONTRIB it makes two grid rows, this one in row 0 and
// CONTRIB in row 1.
const QString CPF = QStringLiteral("11144477735");
} // namespace

class DeclaraMovPeriodosJanela : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        esquema::insereNotaBasica(c());
        // A taxpayer with no notes of its own, so its flag cell can be ticked, unlike CONTRIB's
        // grey one.
        exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                  " VALUES (:P1, 'EMC', 'BELTRANO', 4106902, 'CURITIBA')", {CPF});
        // Issued note A/1; the first test expects CONTRIB's row to show the notes checkmark
        // because of it.
        esquema::insereEmitidaSimples(c(), "A", 1);
    }
    // Opened from the single declaration window's option.
    TfrmDeclaraMovPeriodos *abre() {
        // processEvents lets the triggered action open its subwindow before FormAberto looks for
        // it; a null return means the declaration window never opened.
        acao("acCadDeclaracaoMov")->trigger();
        QApplication::processEvents();
        auto *dcm = qobject_cast<TfrmCadDeclaracaoMov *>(FormAberto("TfrmCadDeclaracaoMov"));
        if (!dcm) return nullptr;
        dcm->acDeclaracaoVariosSemMov->trigger();
        QApplication::processEvents();
        // Taking the last subwindow relies on the period window being the one just added by the
        // option.
        QMdiSubWindow *s = principal->Area()->subWindowList().last();
        return qobject_cast<TfrmDeclaraMovPeriodos *>(s->widget());
    }
    // Joins the provided and taken flags of March 2026, so "S N" means provided ticked and taken
    // not; every test selects that month so this row is the one saved.
    QString linha(const QString &cnpj) {
        return valor(c(), "SELECT DCM_SEMMOVPRESTADOS || ' ' || DCM_SEMMOVTOMADOS FROM DECLARACAOMOV"
                          " WHERE CAD_CNPJCPF = :P1 AND DCM_ANO = 2026 AND DCM_MES = 3", {cnpj})
            .toString();
    }
};

TEST_P(DeclaraMovPeriodosJanela, RecordsAndChangesFromTheDeclarationWindow) {
    TfrmDeclaraMovPeriodos *w = abre();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Declaração Sem Movimento no Período");
    // Before any choice the month and year default to today's.
    EXPECT_EQ(w->edtMes->currentData().toInt(), QDate::currentDate().month());
    EXPECT_EQ(w->edtAno->value(), QDate::currentDate().year());

    // findData selects March by the item's data, not by its position in the list.
    w->edtMes->setCurrentIndex(w->edtMes->findData(3));
    w->edtAno->setValue(2026);
    w->btConsultar->click();
    QTableWidget *g = w->gridSemMovPrest;
    ASSERT_EQ(g->rowCount(), 2);
    EXPECT_EQ(g->item(1, 0)->text(), CONTRIB);
    EXPECT_EQ(g->item(1, TfrmDeclaraMovPeriodos::ColunaNotas)->checkState(), Qt::Checked);
    // The taxpayer with notes has a grey flag cell, the other the window colour.
    EXPECT_EQ(g->item(1, TfrmDeclaraMovPeriodos::ColunaFlag)->background().color(), w->palette().color(QPalette::Dark));
    EXPECT_EQ(g->item(0, TfrmDeclaraMovPeriodos::ColunaFlag)->background().color(), w->palette().color(QPalette::Base));

    p->clear();
    // CONTRIB's flag is grey because it has notes, so a double click only shows NotasCinza and
    // changes nothing.
    emit g->cellDoubleClicked(1, 0);
    EXPECT_EQ(p->texts(), QStringList({msgDMP::NotasCinza}));
    g->setCurrentCell(0, 0);
    // With the CPF row current, a header click ticks that row and leaves CONTRIB's grey flag
    // unchecked.
    emit g->horizontalHeader()->sectionClicked(TfrmDeclaraMovPeriodos::ColunaFlag);
    EXPECT_EQ(g->item(0, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Checked);
    EXPECT_EQ(g->item(1, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Unchecked);
    emit w->gridSemMovTomad->cellDoubleClicked(1, 0);
    w->btnGravar->click();
    // CPF: provided ticked by the header click, taken not, giving "S N"; CONTRIB: only the taken
    // flag ticked at the line above, giving "N S".
    EXPECT_EQ(linha(CPF), "S N") << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(CONTRIB), "N S");

    // A change: the taken flag of ACME cleared and saved.
    emit w->gridSemMovTomad->cellDoubleClicked(1, 0);
    // The second Gravar updates the row already stored: CONTRIB's taken flag goes from S to N and
    // the grid keeps it unchecked.
    w->btnGravar->click();
    EXPECT_EQ(linha(CONTRIB), "N N");
    EXPECT_EQ(w->gridSemMovTomad->item(1, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Unchecked);

    // Esc closes it.
    QPointer<TfrmDeclaraMovPeriodos> janela = w;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
    // Three rounds, each delivering posted DeferredDelete events, give deleteLater calls time to
    // run.
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(janela.isNull() || !janela->isVisible());
}

// One click ticks a row, Gravar says it saved, and Fechar leaves no empty
// frame behind.
TEST_P(DeclaraMovPeriodosJanela, OneClickTicksGravarConfirmsAndFecharTakesTheFrame) {
    TfrmDeclaraMovPeriodos *w = abre();
    ASSERT_NE(w, nullptr);
    // Counted with this window open, so after Fechar exactly one subwindow should be gone.
    const int janelas = int(principal->Area()->subWindowList().size());
    w->edtMes->setCurrentIndex(w->edtMes->findData(3));
    w->edtAno->setValue(2026);
    w->btConsultar->click();
    QTableWidget *g = w->gridSemMovPrest;
    ASSERT_EQ(g->rowCount(), 2);
    // Each column is at least as wide as its size hint, so no header text is cut.
    for (QTableWidget *t : {w->gridSemMovPrest, w->gridSemMovTomad})
        for (int c = 0; c < t->columnCount(); ++c)
            EXPECT_GE(t->horizontalHeader()->sectionSize(c), t->horizontalHeader()->sectionSizeHint(c))
                << t->horizontalHeaderItem(c)->text().toStdString();
    // Clicks go to the viewport at the flag cell's centre, through the real mouse path rather than
    // a signal.
    const QRect r = g->visualItemRect(g->item(0, TfrmDeclaraMovPeriodos::ColunaFlag));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(g->item(0, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Checked);
    // A double click on the flag (a click, then the second press) turns it
    // once, not twice.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(g->item(0, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Unchecked);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());

    p->clear();
    w->btnGravar->click();
    // Only the Gravadas confirmation is shown; the stored row is printed if that fails.
    EXPECT_EQ(p->texts(), QStringList({msgDMP::Gravadas})) << linha(CPF).toStdString();
    EXPECT_EQ(linha(CPF), "S N");

    w->btFechar->click();
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(principal->Area()->subWindowList().size(), janelas - 1);
    for (QMdiSubWindow *s : principal->Area()->subWindowList()) EXPECT_NE(s->widget(), nullptr);
}

// A taxpayer's long name takes only the room the other columns leave, so the
// flags to tick stay in view; the whole name shows on hover.
TEST_P(DeclaraMovPeriodosJanela, ALongNameLeavesTheFlagsInView) {
    const QString nome = QStringLiteral("PRESTADORA DE SERVICOS DE CONTABILIDADE E ASSESSORIA EMPRESARIAL DO VALE "
                                        "DO ITAJAI E REGIAO LTDA EPP");
    // Gives the CPF row a name far longer than the columns' room.
    exec(c(), "UPDATE CADASTRO SET CAD_RAZSOCIAL = :P1 WHERE CAD_CNPJCPF = :P2", {nome, CPF});
    TfrmDeclaraMovPeriodos *w = abre();
    ASSERT_NE(w, nullptr);
    // A fixed 900x600 subwindow makes the viewport width stable for the checks below.
    w->parentWidget()->resize(900, 600);
    QApplication::processEvents();
    w->edtMes->setCurrentIndex(w->edtMes->findData(3));
    w->edtAno->setValue(2026);
    w->btConsultar->click();
    QApplication::processEvents();
    for (QTableWidget *t : {w->gridSemMovPrest, w->gridSemMovTomad}) {
        SCOPED_TRACE(t->objectName().toStdString());
        ASSERT_EQ(t->rowCount(), 2);
        const int notas = TfrmDeclaraMovPeriodos::ColunaNotas;
        // The right edge of the notes column lies inside the viewport, so the name column did not
        // push it out of view.
        EXPECT_LE(t->columnViewportPosition(notas) + t->columnWidth(notas), t->viewport()->width());
        EXPECT_GE(t->columnWidth(1), t->horizontalHeader()->sectionSizeHint(1));
        ASSERT_TRUE(t->item(0, 1)->text().startsWith(QStringLiteral("PRESTADORA DE SERVICOS DE CONTABILIDADE")));
        // The cut name stays readable as a tooltip holding the whole text.
        EXPECT_EQ(t->item(0, 1)->toolTip(), t->item(0, 1)->text());
    }
}

// A declaration of a transmitted month, shown before the month's send
// stamped it (on its own connection, guarded by the values it read, as the
// send does): the user's mark is saved over the stamp, and the new delivery is
// outdated. Another user's change of the row (outdated meanwhile) still
// refuses the save; what the user marked is listed, and taken back over the
// row as stored now it saves on the next Gravar.
TEST_P(DeclaraMovPeriodosJanela, ASendsStampCostsNoMarksAndAnotherUsersChangeKeepsThem) {
    TfrmDeclaraMovPeriodos *w = abre();
    ASSERT_NE(w, nullptr);
    w->edtMes->setCurrentIndex(w->edtMes->findData(3));
    w->edtAno->setValue(2026);
    // A second connection whose updates stand for another session changing the row after this
    // window read it.
    const std::unique_ptr<TConexao> outra = esquema::OutraConexao(GetParam());
    const QString onde = "WHERE CAD_CNPJCPF = :P1 AND DCM_ANO = 2026 AND DCM_MES = 3";
    // envio marks the send case; retoma is the answer given to the question that offers to take
    // the marks back.
    const struct {
        const char *nome;
        bool envio;
        PromptAnswer retoma;
    } casos[] = {{"envio", true, PromptAnswer::No}, {"outro, retomado", false, PromptAnswer::Yes},
                 {"outro, largado", false, PromptAnswer::No}};
    for (const auto &k : casos) {
        SCOPED_TRACE(k.nome);
        // Each case starts over from the same stored row: S N, stamped PROT1, with its protocol
        // row at "S".
        exec(c(), "DELETE FROM DECLARACAOMOV");
        exec(c(), "DELETE FROM PROTORECEBIQAM");
        exec(c(), "INSERT INTO DECLARACAOMOV (CAD_CNPJCPF, DCM_ANO, DCM_MES, DCM_SEMMOVPRESTADOS, DCM_SEMMOVTOMADOS,"
                  " PTL_PROTOCOLORECEB) VALUES (:P1, 2026, 3, 'S', 'N', 'PROT1')",
             {CPF});
        esquema::insereProtocolo(c(), "PROT1", "S");
        // The window reads the row before the other connection changes it.
        w->btConsultar->click();
        ASSERT_EQ(w->gridSemMovTomad->rowCount(), 2);
        if (k.envio) {
            // The send updates only while the row still holds the values it read (S, N, PROT1),
            // then stamps PROT2 and adds its protocol row.
            exec(*outra,
                 "UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = 'PROT2' " + onde +
                     " AND DCM_SEMMOVPRESTADOS = 'S' AND DCM_SEMMOVTOMADOS = 'N' AND PTL_PROTOCOLORECEB = 'PROT1'",
                 {CPF});
            esquema::insereProtocolo(*outra, "PROT2", "S");
        } else {
            // Another user's change: the protocol becomes "." whatever the row held.
            exec(*outra, "UPDATE DECLARACAOMOV SET PTL_PROTOCOLORECEB = '.' " + onde, {CPF});
        }
        // Ticks the CPF's taken flag, turning the stored S N into S S if saved.
        emit w->gridSemMovTomad->cellDoubleClicked(0, 0);
        p->clear();
        // The one answer queued for the question the save may ask.
        p->answers = {k.retoma};
        w->btnGravar->click();
        const QString protocolo = valor(c(), "SELECT PTL_PROTOCOLORECEB FROM DECLARACAOMOV " + onde, {CPF}).toString();
        QTableWidgetItem *marca = w->gridSemMovTomad->item(0, TfrmDeclaraMovPeriodos::ColunaFlag);
        // The send's stamp is not a conflict: the mark is saved (S S), the protocol drops to "."
        // and PROT2 is marked outdated with "N".
        if (k.envio) {
            EXPECT_EQ(p->texts(), QStringList({msgDMP::Gravadas})) << p->texts().join("|").toStdString();
            EXPECT_EQ(linha(CPF), "S S");
            EXPECT_EQ(protocolo.trimmed(), ".");
            EXPECT_EQ(valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM WHERE PTL_PROTOCOLORECEB = 'PROT2'")
                          .toString(),
                      "N");
            continue;
        }
        // Any other change refuses the save: JaAlterado, then a listing that starts with the typed
        // taxpayer and ends asking to take the marks back.
        ASSERT_EQ(p->texts().size(), 2) << p->texts().join("|").toStdString();
        EXPECT_EQ(p->texts()[0], MsgTemplate::JaAlterado);
        EXPECT_TRUE(p->texts()[1].startsWith(MsgCadastro::Digitado + "\r\n" + CPF)) << p->texts()[1].toStdString();
        EXPECT_TRUE(p->texts()[1].endsWith(MsgCadastro::RetomaDigitado));
        EXPECT_EQ(linha(CPF), "S N");
        // The stored row is untouched; the mark stays ticked only if the user said yes.
        EXPECT_EQ(marca->checkState(), k.retoma == PromptAnswer::Yes ? Qt::Checked : Qt::Unchecked);
        p->clear();
        w->btnGravar->click();
        EXPECT_EQ(p->texts(), QStringList({msgDMP::Gravadas}));
        // The next Gravar saves over the row as stored now: S S after yes, S N after no.
        EXPECT_EQ(linha(CPF), k.retoma == PromptAnswer::Yes ? "S S" : "S N");
    }
}

// Runs every test once for each engine engines() returns, naming each run with NomeBanco.
INSTANTIATE_TEST_SUITE_P(Bancos, DeclaraMovPeriodosJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
