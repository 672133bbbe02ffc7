#include "teclasrecebidas.h"
#include "apoiojanela.h"
#include "testdb.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/reestruturawindow.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace testdb;
using apoio::conta;
using apoio::JanelaReestrutura;

namespace {

bool paginaVisivel(TfrmReestruturaBase &w, QWidget *pagina) {
    return w.PageControl1->isTabVisible(w.PageControl1->indexOf(pagina));
}

class ReestruturaJanelaTest : public apoio::BancoTest {};

} // namespace

// The window as it opens: captions, pages by engine, the comparison rows.
TEST_P(ReestruturaJanelaTest, OpensWithTheComparisonAndItsPages) {
    TDicionarioBase dic;
    TReestruturaBase r;
    r.Prepara(&c(), &dic, tipo());
    ASSERT_TRUE(r.Compara());
    TfrmReestruturaBase w(r);
    const bool pg = GetParam() == Engine::Postgres;
    EXPECT_EQ(w.windowTitle(), "Reestrutura base");
    EXPECT_EQ(w.size(), QSize(688, 550));
    EXPECT_EQ(w.PageControl1->currentWidget(), w.tsEstruturacao);
    EXPECT_TRUE(paginaVisivel(w, w.tsEstruturacao));
    EXPECT_TRUE(paginaVisivel(w, w.tsLog));
    EXPECT_FALSE(paginaVisivel(w, w.tsIndices));
    EXPECT_FALSE(paginaVisivel(w, w.tsScripts));
    EXPECT_EQ(paginaVisivel(w, w.tsManutencao), pg);
    EXPECT_EQ(!w.btn_excluir->isHidden(), pg);
    EXPECT_TRUE(w.btn_fechar->isHidden());
    EXPECT_EQ(w.bbProsseguir->text(), "&Prosseguir");
    EXPECT_EQ(w.btn_iniciar->text(), "&Reestruturar");
    EXPECT_EQ(w.btn_fechar->text(), "  &Fechar");
    ASSERT_EQ(w.cxGridEstrutura->topLevelItemCount(), 49);
    const QTreeWidgetItem *it = w.cxGridEstrutura->topLevelItem(0);
    EXPECT_EQ(it->text(1), "Tabela não encontrada");
    EXPECT_EQ(it->text(2), "Estrutura diferente");
    EXPECT_EQ(w.cxGridEstrutura->headerItem()->text(0), "Descrição tabelas");

    // Alt+F3 shows the "Índices" page and hides it again.
    w.AlternaIndices();
    EXPECT_TRUE(paginaVisivel(w, w.tsIndices));
    w.AlternaIndices();
    EXPECT_FALSE(paginaVisivel(w, w.tsIndices));

    // "&Prosseguir" before any run leaves the window cancelled.
    w.bbProsseguir->click();
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(r.Executado);
}

// Shown, the window runs the restructuring by itself once; a later activation
// does not run it again. The run ends with its message and the tables OK.
TEST_P(ReestruturaJanelaTest, FirstActivationRunsOnce) {
    TDicionarioBase dic;
    TReestruturaBase r;
    r.Prepara(&c(), &dic, tipo());
    ASSERT_TRUE(r.Compara());
    TfrmReestruturaBase w(r);
    int execucoes = 0;
    // What the user sees while the third table is being created.
    bool prosseguirDurante = true;
    int progressoDurante = -1;
    QString primeiraDurante;
    auto status = r.avisos.Status;
    r.avisos.Status = [&](const QString &s) {
        if (s == "Criando/Reestruturando " + r.cdsEstrutura.first().NomeTabela) ++execucoes;
        if (s == "Criando/Reestruturando " + r.cdsEstrutura.at(2).NomeTabela) {
            prosseguirDurante = w.bbProsseguir->isEnabled();
            progressoDurante = w.ProgressBar1->value();
            primeiraDurante = w.cxGridEstrutura->topLevelItem(0)->text(2);
        }
        status(s);
    };
    EXPECT_FALSE(w.bbProsseguir->isEnabled());
    w.show();
    for (int i = 0; i < 200 && !r.Executado; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(r.Executado);
    EXPECT_TRUE(r.Sucesso) << w.Memo1->toPlainText().toStdString();
    EXPECT_EQ(w.lblStatus->text(), "Banco de dados reestruturado com sucesso!");
    EXPECT_EQ(w.ProgressBar1->value(), 49);
    EXPECT_FALSE(prosseguirDurante);
    EXPECT_EQ(progressoDurante, 2);
    EXPECT_EQ(primeiraDurante, "Estrutura OK");
    EXPECT_TRUE(w.bbProsseguir->isEnabled());
    EXPECT_EQ(w.cxGridEstrutura->topLevelItem(0)->text(2), "Estrutura OK");
    EXPECT_EQ(w.PageControl1->currentWidget(), w.tsEstruturacao);
    w.FormActivate();
    QApplication::processEvents();
    EXPECT_EQ(execucoes, 1);
    w.bbProsseguir->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM INDEXTABELA"), 1);
}

// A table that fails puts the "Log" page in front and the run is not a success,
// even when the user goes on; the maintenance box also ends on the "Log" page.
TEST_P(ReestruturaJanelaTest, FailureShowsTheLogAndIsNotConfirmed) {
    TDicionarioClass dic;
    apoio::tabelasComFalha(dic);
    JanelaReestrutura janela;
    TReestruturaBase r;
    EXPECT_FALSE(r.Execute(&c(), &dic, false, tipo()));
    EXPECT_EQ(janela.vezes, 1);
    EXPECT_TRUE(r.Executado);
    EXPECT_EQ(r.Log.value(0), "*** TABDOIS****");

    TReestruturaBase r2;
    r2.Prepara(&c(), &dic, tipo());
    ASSERT_TRUE(r2.Compara());
    TfrmReestruturaBase w(r2);
    w.btn_iniciarClick();
    EXPECT_EQ(w.PageControl1->currentWidget(), w.tsLog);
    EXPECT_TRUE(w.Memo1->toPlainText().startsWith("*** TABDOIS****\n"));

    TDicionarioClass bom;
    bom.SetNomeTabela("TABTRES", "Tres");
    bom.AdicionaCampos("TABTRES", "TRES_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    TReestruturaBase r3;
    r3.Prepara(&c(), &bom, tipo());
    ASSERT_TRUE(r3.Compara());
    TfrmReestruturaBase w3(r3);
    w3.chkManutencao->setChecked(true);
    w3.btn_iniciarClick();
    EXPECT_TRUE(r3.Sucesso);
    EXPECT_EQ(w3.PageControl1->currentWidget(), w3.tsLog);
}

// Through the installed window: an empty database is restructured in the
// window; then nothing differs and no window is shown.
TEST_P(ReestruturaJanelaTest, InstalledWindowOnlyWhenSomethingDiffers) {
    TDicionarioBase dic;
    JanelaReestrutura janela;
    {
        TReestruturaBase r;
        ASSERT_TRUE(r.Execute(&c(), &dic, false, tipo())) << r.Log.join('\n').toStdString();
        EXPECT_EQ(janela.vezes, 1);
    }
    EXPECT_EQ(AguardeCompartilhado(), nullptr);
    TReestruturaBase r;
    EXPECT_TRUE(r.Execute(&c(), &dic, false, tipo()));
    EXPECT_FALSE(r.HaDiferenca());
    EXPECT_EQ(janela.vezes, 1);
}

// Cancelling the wait window stops the comparison: no window, nothing created.
TEST_P(ReestruturaJanelaTest, CancelInTheWaitWindow) {
    TDicionarioBase dic;
    JanelaReestrutura janela;
    QTimer cancela;
    QObject::connect(&cancela, &QTimer::timeout, [] {
        if (Tfrm_Aguarde *a = AguardeCompartilhado(); a && a->Spb_CAncelar->isVisible()) a->Spb_CAncelar->click();
    });
    cancela.start(0);
    TReestruturaBase r;
    EXPECT_FALSE(r.Execute(&c(), &dic, false, tipo()));
    EXPECT_LT(r.cdsEstrutura.size(), 49);
    EXPECT_EQ(janela.vezes, 0);
    EXPECT_EQ(AguardeCompartilhado(), nullptr);
    EXPECT_TRUE(GetTabelasBanco(&c(), false).filter("VERSAORELEASE", Qt::CaseInsensitive).isEmpty());
}

// The run paints between tables; input meant for other windows meanwhile is
// dropped, not run in the middle of it.
TEST_P(ReestruturaJanelaTest, InputToOtherWindowsIsDroppedWhileTheTablesAreMade) {
    TeclasRecebidas alvo;
    TDicionarioBase dic;
    TReestruturaBase r;
    r.Prepara(&c(), &dic, tipo());
    int postadas = 0;
    r.avisos.Progresso = [&](int, int) {
        ++postadas;
        alvo.posta();
    };
    ASSERT_TRUE(r.Compara());
    ASSERT_TRUE(r.ReestruturaBase()) << r.Log.join('\n').toStdString();
    ASSERT_GT(postadas, 2);
    // At most the last one, posted after the run's last pass, is still queued.
    QCoreApplication::processEvents();
    EXPECT_LE(alvo.teclas, 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ReestruturaJanelaTest, ::testing::ValuesIn(engines()),
                         [](const auto &i) { return engineName(i.param).toStdString(); });

// PostgreSQL: the index page's removal of secondary indexes and primary keys.
TEST(ReestruturaJanelaPg, RemovesIndexesAndPrimaryKeysOfASchema) {
    Fresh db(Engine::Postgres);
    TDicionarioBase dic;
    TReestruturaBase r;
    r.Prepara(&db.conn(), &dic, BD_PostgreSQL);
    ASSERT_TRUE(r.Compara());
    ASSERT_TRUE(r.ReestruturaBase()) << r.Log.join('\n').toStdString();
    const QString pks = "SELECT COUNT(*) FROM pg_constraint c JOIN pg_namespace n ON n.oid = c.connamespace "
                        "WHERE c.contype = 'p' AND n.nspname = 'public'";
    const QString secundarios =
        "SELECT COUNT(*) FROM pg_indexes i JOIN pg_class c ON c.relname = i.indexname "
        "JOIN pg_index x ON x.indexrelid = c.oid WHERE i.schemaname = 'public' AND NOT x.indisprimary";
    int comChave = 0;
    for (const TTabelas &t : dic.Tabelas()) comChave += !t.CamposPK.isEmpty();
    ASSERT_EQ(conta(db.conn(), pks), comChave);
    ASSERT_EQ(conta(db.conn(), secundarios), 1);
    TfrmReestruturaBase w(r);
    apoio::PromptRoteiro g;
    w.btn_excluir->click();   // cancelled input: nothing happens
    EXPECT_EQ(conta(db.conn(), secundarios), 1);
    g.p->inputs = {"public"};
    w.btn_excluir->click();
    EXPECT_EQ(conta(db.conn(), secundarios), 0);
    EXPECT_EQ(conta(db.conn(), "SELECT COUNT(*) FROM INDEXTABELA"), 0);
    EXPECT_EQ(w.lblStatus->text(), "Excluindo Índices! Aguarde alguns minutos.");
    g.p->inputs = {"outro"};
    w.Button1->click();
    EXPECT_EQ(conta(db.conn(), pks), comChave);
    g.p->inputs = {"public"};
    w.Button1->click();
    EXPECT_EQ(conta(db.conn(), pks), 0);
    // "cria Primarys Key" puts the keys and the index back.
    r.Cds_IndicesTabela.clear();
    for (const TTabelas &t : dic.Tabelas())
        r.Cds_IndicesTabela << TLinhaIndice{t.NomeTabela, QString(), t.Indices.value(0).NomeIndice, QString(), 0};
    w.Button2->click();
    EXPECT_EQ(conta(db.conn(), pks), comChave);
    EXPECT_EQ(conta(db.conn(), secundarios), 1);
}
