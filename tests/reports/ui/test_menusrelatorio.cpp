#include "testdb.h"
#include "reports/dmgerarel.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

class MenusRelatorioTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        TDicionarioBase base;
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA"});
        execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 1, 'Fiscal', 0)");
        execSql(db->conn(), "INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) VALUES (6, 1, 7, 'Notas do mês')");
        p = scriptedPrompt();
        rel = std::make_unique<TdmGeraRel>();
    }
    void TearDown() override {
        rel.reset();
        SetMainDatabase(nullptr);
    }
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TdmGeraRel> rel;
};

} // namespace

TEST_P(MenusRelatorioTest, PermissionDialogLinksAReportToTheWindowMenuAndToolbar) {
    QMenu opcoes;
    rel->InserePermissaoRelatorios(&opcoes, "TfrmX", 32);
    QAction *perm = opcoes.findChild<QAction *>("acManutencaoTelaPorRelatorios");
    ASSERT_NE(perm, nullptr);
    EXPECT_EQ(perm->text(), QStringLiteral("Permissão de relatórios"));

    // Mark the folder and its report, then "Ok".
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Relatórios da Aplicação"));
        auto *tree = d->findChild<QTreeWidget *>("tvRelatorios");
        QTreeWidgetItem *pasta = tree->topLevelItem(0);
        EXPECT_EQ(pasta->text(0), QStringLiteral("Fiscal"));
        pasta->setCheckState(0, Qt::Checked);
        pasta->child(0)->setCheckState(0, Qt::Checked);
        d->findChild<QPushButton *>("btnOk")->click();
    });
    perm->trigger();

    QMenu menu;
    rel->CriaMenu(0, &menu, "TfrmX", &menu, 1);
    QAction *relatorio = menu.findChild<QAction *>("acREL7");
    ASSERT_NE(relatorio, nullptr);
    EXPECT_EQ(relatorio->text(), QStringLiteral("Notas do mês"));
    QAction *pdf = menu.findChild<QAction *>("acRelImprimir2PDF7TB");
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->text(), QStringLiteral("Exportar PDF"));

    QToolBar barra;
    rel->CriaBarraRel(&barra, &barra, "TfrmX");
    const auto botoes = barra.findChildren<QToolButton *>();
    bool achou = false;
    for (auto *b : botoes) achou |= b->text() == QStringLiteral("Notas do mês");
    EXPECT_TRUE(achou);

    // Running goes through the module's runner.
    TdmGeraRel::TPedidoRelatorio pedido;
    rel->ExecutaRelatorio = [&](const TdmGeraRel::TPedidoRelatorio &r) { pedido = r; };
    pdf->trigger();
    EXPECT_EQ(pedido.Item, 7);
    EXPECT_EQ(pedido.Pasta, 1);
    EXPECT_EQ(pedido.Tipo, 1);
    EXPECT_EQ(pedido.Janela, QStringLiteral("TfrmX"));
}

TEST_P(MenusRelatorioTest, PrintViewDialogListsTheWindowsReports) {
    // No links: the three buttons are disabled.
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->findChild<QPushButton *>("btnVisualizar")->isEnabled());
        EXPECT_FALSE(d->findChild<QPushButton *>("btnImprimir")->isEnabled());
        EXPECT_FALSE(d->findChild<QToolButton *>("btnOutlook")->isEnabled());
        d->findChild<QPushButton *>("btnFechar")->click();
    });
    rel->GeradorPrintPreview("TfrmX");

    execSql(db->conn(), "INSERT INTO GRELTELA (GRP_PASTAID, GRI_ITEMID, GRT_NOMEFORM, MOD_CODIGO) VALUES (1, 7, 'TfrmX', 6)");
    TdmGeraRel::TPedidoRelatorio pedido;
    rel->ExecutaRelatorio = [&](const TdmGeraRel::TPedidoRelatorio &r) { pedido = r; };
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->findChild<QPushButton *>("btnImprimir")->click();
    });
    rel->GeradorPrintPreview("TfrmX");
    EXPECT_EQ(pedido.Item, 7);
    EXPECT_TRUE(pedido.Imprimir);
    EXPECT_EQ(pedido.Nome, QStringLiteral("Notas do mês"));
}

INSTANTIATE_TEST_SUITE_P(Engines, MenusRelatorioTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
