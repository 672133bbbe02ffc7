#include "esquema.h"
#include "principalteste.h"
#include "documents/ui/declaracaowindow.h"
#include "documents/ui/declaramovperiodoswindow.h"
#include "foundation/ui/rotinasjanela.h"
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
const QString CPF = QStringLiteral("11144477735");
} // namespace

class DeclaraMovPeriodosJanela : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO CADASTRO (CAD_CNPJCPF, CAD_TIPOCADASTRO, CAD_RAZSOCIAL, CAD_CODIBGE, CAD_CIDADE)"
                  " VALUES (:P1, 'EMC', 'BELTRANO', 4106902, 'CURITIBA')", {CPF});
        esquema::insereEmitidaSimples(c(), "A", 1);
    }
    // Opened from the single declaration window's option.
    TfrmDeclaraMovPeriodos *abre() {
        acao("acCadDeclaracaoMov")->trigger();
        QApplication::processEvents();
        auto *dcm = qobject_cast<TfrmCadDeclaracaoMov *>(FormAberto("TfrmCadDeclaracaoMov"));
        if (!dcm) return nullptr;
        dcm->acDeclaracaoVariosSemMov->trigger();
        QApplication::processEvents();
        QMdiSubWindow *s = principal->Area()->subWindowList().last();
        return qobject_cast<TfrmDeclaraMovPeriodos *>(s->widget());
    }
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
    EXPECT_EQ(w->edtMes->currentData().toInt(), QDate::currentDate().month());
    EXPECT_EQ(w->edtAno->value(), QDate::currentDate().year());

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
    emit g->cellDoubleClicked(1, 0);
    EXPECT_EQ(p->texts(), QStringList({msgDMP::NotasCinza}));
    g->setCurrentCell(0, 0);
    emit g->horizontalHeader()->sectionClicked(TfrmDeclaraMovPeriodos::ColunaFlag);
    EXPECT_EQ(g->item(0, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Checked);
    EXPECT_EQ(g->item(1, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Unchecked);
    emit w->gridSemMovTomad->cellDoubleClicked(1, 0);
    w->btnGravar->click();
    EXPECT_EQ(linha(CPF), "S N") << p->texts().join("|").toStdString();
    EXPECT_EQ(linha(CONTRIB), "N S");

    // A change: the taken flag of ACME cleared and saved.
    emit w->gridSemMovTomad->cellDoubleClicked(1, 0);
    w->btnGravar->click();
    EXPECT_EQ(linha(CONTRIB), "N N");
    EXPECT_EQ(w->gridSemMovTomad->item(1, TfrmDeclaraMovPeriodos::ColunaFlag)->checkState(), Qt::Unchecked);

    // Esc closes it.
    QPointer<TfrmDeclaraMovPeriodos> janela = w;
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &esc);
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
    const int janelas = int(principal->Area()->subWindowList().size());
    w->edtMes->setCurrentIndex(w->edtMes->findData(3));
    w->edtAno->setValue(2026);
    w->btConsultar->click();
    QTableWidget *g = w->gridSemMovPrest;
    ASSERT_EQ(g->rowCount(), 2);
    for (QTableWidget *t : {w->gridSemMovPrest, w->gridSemMovTomad})
        for (int c = 0; c < t->columnCount(); ++c)
            EXPECT_GE(t->horizontalHeader()->sectionSize(c), t->horizontalHeader()->sectionSizeHint(c))
                << t->horizontalHeaderItem(c)->text().toStdString();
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
    exec(c(), "UPDATE CADASTRO SET CAD_RAZSOCIAL = :P1 WHERE CAD_CNPJCPF = :P2", {nome, CPF});
    TfrmDeclaraMovPeriodos *w = abre();
    ASSERT_NE(w, nullptr);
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
        EXPECT_LE(t->columnViewportPosition(notas) + t->columnWidth(notas), t->viewport()->width());
        EXPECT_GE(t->columnWidth(1), t->horizontalHeader()->sectionSizeHint(1));
        ASSERT_TRUE(t->item(0, 1)->text().startsWith(QStringLiteral("PRESTADORA DE SERVICOS DE CONTABILIDADE")));
        EXPECT_EQ(t->item(0, 1)->toolTip(), t->item(0, 1)->text());
    }
}

INSTANTIATE_TEST_SUITE_P(Bancos, DeclaraMovPeriodosJanela, ::testing::ValuesIn(engines()), esquema::NomeBanco);
