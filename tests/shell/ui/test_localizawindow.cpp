/*
 * Tests the search window over a UF table seeded with two rows: the layout of its filter panel,
 * the chooser that leaves fields out of the filters, and the column order and widths of the result
 * grid. Both the chooser's ticks and the grid layout are kept per user: a second window for the
 * same CodUsuario gets them back, while switching CodUsuario to 5 brings back the defaults.
 */
#include "shellfixture.h"
#include "foundation/support/sessao.h"
#include "foundation/ui/procura.h"
#include "shell/ui/localizawindow.h"
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {
class JanelaLocaliza : public TesteCadastro {
protected:
    void SetUp() override {
        TesteCadastro::SetUp();
        preparaCadastro({"UF", "USUARIOS"});
        exec(amb->db(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('SP', 'São Paulo')");
        exec(amb->db(), "INSERT INTO UF (UF_SIGLA, UF_NOME) VALUES ('RJ', 'Rio de Janeiro')");
    }
    // Finds the chooser entry by the field name stored under Qt::UserRole + 1, not by its shown
    // text; null when no entry holds that field.
    static QListWidgetItem *item(TfrmLocaliza &w, const QString &campo) {
        for (int i = 0; i < w.frmList->CheckListBox1->count(); ++i)
            if (w.frmList->CheckListBox1->item(i)->data(Qt::UserRole + 1).toString() == campo)
                return w.frmList->CheckListBox1->item(i);
        return nullptr;
    }
    // Reads the headers in visual order, mapping each visual position through logicalIndex, so a
    // moved column appears where the user put it.
    static QStringList cabecalho(TfrmLocaliza &w) {
        QStringList r;
        QHeaderView *h = w.grdResultado->horizontalHeader();
        for (int v = 0; v < h->count(); ++v) r << w.grdResultado->horizontalHeaderItem(h->logicalIndex(v))->text();
        return r;
    }
};
} // namespace

// The filter labels show their key letter, not a literal '&', and the
// filter panel opens wide enough for the whole filter.
TEST_P(JanelaLocaliza, FilterLabelsAndPanelShowTheWholeFilter) {
    TfrmLocaliza w;
    w.Prepara({"UF"});
    w.show();
    QApplication::processEvents();
    TframeLocaliza *f = w.Filtros().first();
    for (QLabel *l : f->findChildren<QLabel *>()) {
        // Only labels with a mnemonic need a buddy; link labels are skipped since their '&'
        // belongs to the markup.
        if (!l->text().contains(u'&') || l->text().contains("href")) continue;
        EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
    }
    for (QWidget *c : {static_cast<QWidget *>(f->cmbOperacao), static_cast<QWidget *>(f->cmb_condicao),
                       static_cast<QWidget *>(f->lblAdicionar)}) {
        // Each control must be at least its minimum hint wide and fully visible, not clipped by
        // the panel.
        EXPECT_GE(c->width(), c->minimumSizeHint().width()) << c->objectName().toStdString();
        EXPECT_FALSE(c->visibleRegion().isEmpty()) << c->objectName().toStdString();
        EXPECT_EQ(c->visibleRegion().boundingRect().width(), c->width()) << c->objectName().toStdString();
    }
    w.reject();
}

TEST_P(JanelaLocaliza, ChooserLeavesAFieldOutOfTheFiltersForThisUserOnly) {
    TfrmLocaliza w;
    w.Prepara({"UF"});
    EXPECT_EQ(w.btnConfigura->toolTip(), "Configure filtros de pesquisa");
    EXPECT_EQ(w.frmList->windowTitle(), "Campos visíveis");
    QListWidgetItem *nome = item(w, "UF_NOME");
    ASSERT_TRUE(nome);
    EXPECT_EQ(nome->checkState(), Qt::Checked);
    ASSERT_NE(w.Filtros().first()->cmbCampo->findData("UF.UF_NOME"), -1);

    // Nothing ticked: said, and the chooser stays open.
    w.frmList->show();
    // This button clears every tick, so OK finds nothing chosen.
    w.frmList->SpeedButton3->click();
    w.frmList->SPBOK->click();
    EXPECT_EQ(amb->prompt().texts(), QStringList{MsgLocaliza::CampoSelecionado});
    EXPECT_TRUE(w.frmList->isVisible());

    // This button ticks every field again, so unticking UF_NOME leaves it the only field out.
    w.frmList->SpeedButton2->click();
    nome->setCheckState(Qt::Unchecked);
    w.frmList->SPBOK->click();
    EXPECT_FALSE(w.frmList->isVisible());
    ASSERT_EQ(w.Filtros().size(), 1);
    EXPECT_EQ(w.Filtros().first()->cmbCampo->findData("UF.UF_NOME"), -1);
    w.btnBuscar->click();
    EXPECT_TRUE(cabecalho(w).contains(dic.Getcampo("UF", "UF_NOME").DescCampo));   // still a result column
    w.reject();

    TfrmLocaliza mesmo;
    mesmo.Prepara({"UF"});
    EXPECT_EQ(item(mesmo, "UF_NOME")->checkState(), Qt::Unchecked);
    EXPECT_EQ(mesmo.Filtros().first()->cmbCampo->findData("UF.UF_NOME"), -1);
    // User 5 has no saved choice, so the default with every field ticked comes back.
    SessaoPrograma().CodUsuario = 5;
    TfrmLocaliza outro;
    outro.Prepara({"UF"});
    EXPECT_EQ(item(outro, "UF_NOME")->checkState(), Qt::Checked);
    EXPECT_NE(outro.Filtros().first()->cmbCampo->findData("UF.UF_NOME"), -1);
}

TEST_P(JanelaLocaliza, GridColumnOrderAndWidthsComeBackForTheSameUser) {
    QStringList padrao, arrumado;
    {
        TfrmLocaliza w;
        w.Prepara({"UF"});
        w.btnBuscar->click();
        ASSERT_GE(w.grdResultado->columnCount(), 2);
        padrao = cabecalho(w);
        QHeaderView *h = w.grdResultado->horizontalHeader();
        // Moves the second column to the front and sets it to 211 wide so the layout differs from
        // the default.
        h->moveSection(1, 0);
        h->resizeSection(h->logicalIndex(0), 211);
        arrumado = cabecalho(w);
        w.reject();   // closing keeps the layout
    }
    ASSERT_NE(padrao, arrumado);
    TfrmLocaliza w;
    w.Prepara({"UF"});
    w.btnBuscar->click();
    EXPECT_EQ(cabecalho(w), arrumado);
    QHeaderView *h = w.grdResultado->horizontalHeader();
    EXPECT_EQ(h->sectionSize(h->logicalIndex(0)), 211);
    // A search keeps it too.
    w.btnBuscar->click();
    EXPECT_EQ(cabecalho(w), arrumado);
    w.reject();

    SessaoPrograma().CodUsuario = 5;
    TfrmLocaliza outro;
    outro.Prepara({"UF"});
    outro.btnBuscar->click();
    EXPECT_EQ(cabecalho(outro), padrao);
    outro.reject();
    // Saving and restoring the layout shows no message.
    EXPECT_TRUE(amb->prompt().texts().isEmpty()) << amb->prompt().texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Bancos, JanelaLocaliza, ::testing::ValuesIn(testdb::engines()),
                         [](const auto &i) { return testdb::engineName(i.param).toStdString(); });
