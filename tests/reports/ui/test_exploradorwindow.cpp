#include "testdb.h"
#include "reports/dmgerarel.h"
#include "reports/exploradorrel.h"
#include "reports/ui/exploradorwindow.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testdb;

namespace {

class ExploradorWindowTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        db = std::make_unique<Fresh>(GetParam());
        SetMainDatabase(&db->conn());
        TDicionarioBase base;
        criaTabelasDicionario(db->conn(), base, {"GRELITEM", "GRELPASTA", "GRELTELA", "INTREF", "PRIVILEGUSUARIO"});
        execSql(db->conn(), "INSERT INTO GRELPASTA (MOD_CODIGO, GRP_PASTAID, GRP_DESCRICAO, GRP_PASTAPAIID) VALUES (6, 1, 'Fiscal', 0)");
        execSql(db->conn(), "INSERT INTO GRELITEM (MOD_CODIGO, GRP_PASTAID, GRI_ITEMID, GRI_DESCRICAO) VALUES (6, 1, 7, 'Notas')");
        p = scriptedPrompt();
        rel = std::make_unique<TdmGeraRel>();
    }
    void TearDown() override {
        area.closeAllSubWindows();
        QApplication::processEvents();
        rel.reset();
        SetMainDatabase(nullptr);
    }
    QAction *acao(TfrmExploradorRelatorios *e, const char *nome) { return e->findChild<QAction *>(nome); }
    std::unique_ptr<Fresh> db;
    std::shared_ptr<ScriptedPrompt> p;
    std::unique_ptr<TdmGeraRel> rel;
    QMdiArea area;
};

} // namespace

TEST_P(ExploradorWindowTest, OneExplorerRunsRenamesDeletesAndEmptiesTheBin) {
    ManutencaoPastasRelatorios(&area);
    ManutencaoPastasRelatorios(&area);
    ASSERT_EQ(area.subWindowList().size(), 1);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Explorar Relatórios"));
    // Without the designer right: no new report, no design, no import.
    EXPECT_FALSE(acao(e, "acNovoRelatorio")->isVisible());
    EXPECT_FALSE(acao(e, "imImportar")->isVisible());

    e->SelecionaPasta(1);
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 1);
    // Running from here turns the record parameters off.
    UsaParametrosRel = true;
    TdmGeraRel::TPedidoRelatorio pedido;
    rel->ExecutaRelatorio = [&](const TdmGeraRel::TPedidoRelatorio &r) { pedido = r; };
    acao(e, "acImprimir")->trigger();
    EXPECT_FALSE(UsaParametrosRel);
    EXPECT_EQ(pedido.Item, 7);
    EXPECT_TRUE(pedido.Imprimir);

    p->inputs << QStringLiteral("Notas do mês");
    e->Itens()->setFocus();
    acao(e, "acRenomear")->trigger();
    EXPECT_EQ(e->Itens()->topLevelItem(0)->text(0), QStringLiteral("Notas do mês"));

    acao(e, "acApagar")->trigger();   // answered Yes: to the bin
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 0);
    e->SelecionaPasta(PastaLixeira);
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 1);
    acao(e, "acEsvaziarLixeira")->trigger();
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 0);
    EXPECT_TRUE(ItensDaPasta(PastaLixeira).isEmpty());

    // Closed, the next request opens a new one.
    area.closeAllSubWindows();
    QApplication::processEvents();
    EXPECT_EQ(TfrmExploradorRelatorios::Aberto(), nullptr);
    ManutencaoPastasRelatorios(&area);
    EXPECT_NE(TfrmExploradorRelatorios::Aberto(), nullptr);
}

TEST_P(ExploradorWindowTest, FullSettingsImportATemplateIntoTheFolder) {
    execSql(db->conn(), "INSERT INTO PRIVILEGUSUARIO (USU_CODIGO, PGU_ACTIONNOME, PGU_ACTIONDESC, PGU_ACTIONATIVO) VALUES (0, 'acACESSO_GERADOR_RELATORIO', 'Gerador', 'S')");
    CodUsuarioLogado = 0;
    ManutencaoPastasRelatorios(&area);
    TfrmExploradorRelatorios *e = TfrmExploradorRelatorios::Aberto();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(acao(e, "imImportar")->isVisible());
    QTemporaryDir t;
    const QString arquivo = t.filePath("Resumo.mensal.rtm");
    TfrmExploradorRelatorios::EscolheArquivo = [&](QWidget *) { return arquivo; };
    e->SelecionaPasta(1);
    // A template of the older program is refused and nothing is stored.
    QFile velho(arquivo);
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    velho.write("object ppReport1: TppReport\r\n");
    velho.close();
    acao(e, "imImportar")->trigger();
    EXPECT_TRUE(p->last().contains("não pode ser convertido")) << p->last().toStdString();
    EXPECT_EQ(e->Itens()->topLevelItemCount(), 1);
    p->clear();
    ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    velho.write("<relatorio versao=\"1\"/>");
    velho.close();
    acao(e, "imImportar")->trigger();
    EXPECT_EQ(p->shown.value(0).text, QStringLiteral("Arquivo importado com sucesso!"));
    EXPECT_EQ(e->PastaAtual(), 1);
    ASSERT_EQ(e->Itens()->topLevelItemCount(), 2);
    EXPECT_EQ(e->Itens()->topLevelItem(0)->text(0), QStringLiteral("Notas"));
    EXPECT_EQ(e->Itens()->topLevelItem(1)->text(0), QStringLiteral("Resumo.mensal"));
}

INSTANTIATE_TEST_SUITE_P(Engines, ExploradorWindowTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });
